// The product's own description document, as the module carries it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "description/DescriptionCipher.h"
#include "description/DescriptionKey.h"
#include "description/XmlParser.h"
#include "plugin/FactoryPrograms.h"
#include "resources/ModuleResources.h"

namespace {

std::string decipheredDocument(const DescriptionKey& key)
{
    const resources::Resource* r = resources::findResource(2001, "BINARY");
    if (!r)
        return {};
    std::istringstream in(
        std::string(reinterpret_cast<const char*>(resources::loadResource(r)), resources::sizeofResource(r)));
    std::ostringstream out;
    CDescriptionCipher(key).decipher(in, out);
    return out.str();
}

struct Document
{
    XmlParser reader;
    std::vector<ParameterRecord> parameters;
    std::vector<ControlRecord> controls;

    Document()
    {
        std::istringstream text(decipheredDocument(kDescriptionKey));
        reader.parse(text);
        parameters.resize(static_cast<std::size_t>(reader.getParameterCount()));
        reader.getParameters(parameters.data(), reader.getParameterCount());
        controls.resize(static_cast<std::size_t>(reader.getControlCount()));
        reader.getControls(controls.data(), reader.getControlCount());
    }
};

// The table's conversions, step by step in single precision.
struct Conversion
{
    float min, max, step, inverseRange, steps;

    explicit Conversion(const ParameterRecord& r) : min(r.min), max(r.max), step(r.step)
    {
        const float width = max - min;
        inverseRange = width == 1.0f ? 1.0f : 1.0f / width;
        steps = step > 0.0f ? width / step : 0.0f;
    }
    float denormalize(float x) const
    {
        if (steps > 0.0f) {
            const double k = std::floor(static_cast<double>(steps * x) + 0.5);
            float v = static_cast<float>(k) * step + min;
            if (min == 0.0f && std::fabs(v) - step < -1e-6f)
                v = 0.0f;
            return v;
        }
        return (max - min) * x + min;
    }
    float normalize(float v) const { return (v - min) * inverseRange; }
};

std::uint32_t bitsOf(float f)
{
    std::uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

// Value i of factory program p, from the module's factory text.
float factoryValue(int p, int i)
{
    const char* hex = kFactoryProgramText + (p * 140 + i * 4) * 2;
    const std::uint32_t b = static_cast<std::uint32_t>(std::stoul(std::string(hex, 8), nullptr, 16));
    float f;
    std::memcpy(&f, &b, 4);
    return f;
}

const char* const kHostNames[19] = {"AGOn",   "AGThresh", "AGAttack", "AGRelease",    "AGHold",  "COn", "CThresh",
                                    "CRatio", "CAttack",  "CRelease", "CAutoRelease", "CMakeUp", "EOn", "EThresh",
                                    "ERatio", "LOn",      "LThresh",  "LRelease",     "SoftClip"};
const int kSwitches[] = {0, 5, 10, 12, 15, 18};

TEST(ProductDocument, DeciphersToTheSourceTextPaddedWithZeros)
{
    std::ifstream file(VELMORAN_SOURCE_DIR "/resources/ui.xml", std::ios::binary);
    ASSERT_TRUE(file);
    std::ostringstream source;
    source << file.rdbuf();
    const std::string text = decipheredDocument(kDescriptionKey);
    ASSERT_GE(text.size(), source.str().size());
    EXPECT_LT(text.size() - source.str().size(), 16u);
    EXPECT_EQ(text.substr(0, source.str().size()), source.str());
    EXPECT_EQ(text.find_first_not_of('\0', source.str().size()), std::string::npos);
}

TEST(ProductDocument, WrongKeyIsRejectedByTheReader)
{
    DescriptionKey wrong = kDescriptionKey;
    wrong.words[2] ^= 0x00010000u;
    std::istringstream text(decipheredDocument(wrong));
    XmlParser reader;
    EXPECT_THROW(reader.parse(text), DescriptionError);
}

TEST(ProductDocument, DefinesTheHostParametersThenTheMeters)
{
    Document d;
    ASSERT_EQ(d.parameters.size(), 23u);
    for (int i = 0; i < 19; ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(d.parameters[i].name, kHostNames[i]);
        EXPECT_EQ(d.parameters[i].style, 0);
        EXPECT_EQ(d.parameters[i].index, i);
        EXPECT_EQ(d.parameters[i].size, 4);
        EXPECT_LT(d.parameters[i].min, d.parameters[i].max);
        EXPECT_GE(d.parameters[i].defaultValue, d.parameters[i].min);
        EXPECT_LE(d.parameters[i].defaultValue, d.parameters[i].max);
    }
    for (int i = 19; i < 23; ++i)
        EXPECT_GT(d.parameters[i].style, 0) << i;
    EXPECT_TRUE(d.parameters[0].utf8);
}

TEST(ProductDocument, KeepsTheFixedRangeFacts)
{
    Document d;
    ASSERT_EQ(d.parameters.size(), 23u);
    for (int s : kSwitches) {
        SCOPED_TRACE(s);
        EXPECT_EQ(d.parameters[s].min, 0.0f);
        EXPECT_EQ(d.parameters[s].max, 1.0f);
        EXPECT_EQ(d.parameters[s].step, 1.0f);
    }
    EXPECT_EQ(d.parameters[6].max, 0.0f);
    EXPECT_EQ(d.parameters[9].min, 10.0f);
    EXPECT_EQ(d.parameters[9].max, 500.0f);
    EXPECT_EQ(d.parameters[9].step, 0.001f);
    EXPECT_EQ(d.parameters[12].defaultValue, 0.0f);
    EXPECT_STREQ(d.parameters[14].label, "");
    EXPECT_STREQ(d.parameters[7].label, "");
    // The release example: 0.18367347 gives 100.00001 ms.
    EXPECT_FLOAT_EQ(Conversion(d.parameters[9]).denormalize(0.18367347f), 100.00001f);
}

TEST(ProductDocument, ProgramZeroSurvivesDenormalizeThenNormalizeBitForBit)
{
    Document d;
    ASSERT_EQ(d.parameters.size(), 23u);
    ASSERT_EQ(std::strlen(kFactoryProgramText) + 1, static_cast<std::size_t>(kFactoryProgramTextLength));
    for (int i = 0; i < 19; ++i) {
        const Conversion c(d.parameters[i]);
        const float x = factoryValue(0, i);
        EXPECT_EQ(bitsOf(c.normalize(c.denormalize(x))), bitsOf(x))
            << kHostNames[i] << ": " << x << " -> " << c.denormalize(x);
    }
}

TEST(ProductDocument, EveryFactoryProgramLandsInsideTheRanges)
{
    Document d;
    ASSERT_EQ(d.parameters.size(), 23u);
    for (int p = 0; p < 10; ++p) {
        for (int i = 0; i < 19; ++i) {
            const Conversion c(d.parameters[i]);
            const float v = c.denormalize(factoryValue(p, i));
            EXPECT_GE(v, d.parameters[i].min) << "program " << p << " " << kHostNames[i];
            EXPECT_LE(v, d.parameters[i].max) << "program " << p << " " << kHostNames[i];
        }
    }
}

TEST(ProductDocument, NamesTheBitmapsAndTheBackground)
{
    Document d;
    std::vector<std::int32_t> ids(static_cast<std::size_t>(d.reader.getResourceCount()));
    d.reader.getResourceIds(ids.data(), static_cast<int>(ids.size()));
    std::vector<std::int32_t> expected;
    for (int id = 1001; id <= 1010; ++id)
        expected.push_back(id);
    EXPECT_EQ(ids, expected);
    EXPECT_EQ(d.reader.getBackgroundId(), 1001);
}

TEST(ProductDocument, HoldsTheNamedRecordsInTheirPlaces)
{
    Document d;
    auto find = [&d](const char* name) -> const ControlRecord* {
        for (const ControlRecord& c : d.controls) {
            if (std::strcmp(c.name, name) == 0)
                return &c;
        }
        return nullptr;
    };
    for (const char* name : {"MeterLimit", "EditAGThresh", "EditAGAttack", "EditAGRelease", "EditAGHold", "EditCThresh",
                             "EditCRatio", "EditCAttack", "EditCRelease", "EditCMakeUp", "EditEThresh", "EditERatio",
                             "EditLThresh", "EditLRelease", "ButtonGlobalReset"}) {
        EXPECT_NE(find(name), nullptr) << name;
    }
    for (const char* name : {"MeterReduction1", "MeterReduction2", "MeterAutoGate"}) {
        const ControlRecord* r = find(name);
        ASSERT_NE(r, nullptr) << name;
        EXPECT_STREQ(r->type, "User");
    }
    // Records that make no control come after every record that does.
    bool user = false;
    for (const ControlRecord& c : d.controls) {
        if (std::strcmp(c.type, "User") == 0) {
            user = true;
        } else {
            EXPECT_FALSE(user) << c.name << " follows a User record";
        }
    }
    // The control of host parameter p is record p, and every record's index
    // is its position.
    for (std::size_t i = 0; i < d.controls.size(); ++i) {
        EXPECT_EQ(d.controls[i].index, static_cast<std::int32_t>(i));
        if (i < 19) {
            EXPECT_EQ(d.controls[i].parameter, static_cast<std::int32_t>(i)) << d.controls[i].name;
        }
    }
    // Edit fields show the parameter their name says.
    for (int p = 1; p < 19; ++p) {
        const std::string name = std::string("Edit") + kHostNames[p];
        if (const ControlRecord* r = find(name.c_str())) {
            EXPECT_EQ(r->parameter, p) << name;
        }
    }
}

// The table of resources/PARAMETERS.md, made again from the document and
// the factory bank: the text must not drift from what the module carries.
std::string programName(int p)
{
    const char* hex = kFactoryProgramText + (p * 140 + 76) * 2;
    std::string name;
    for (int k = 0; k < 64; ++k) {
        const char c = static_cast<char>(std::stoul(std::string(hex + 2 * k, 2), nullptr, 16));
        if (c == 0)
            break;
        name.push_back(c);
    }
    return name;
}

std::vector<std::string> expectedTableLines(const std::vector<ParameterRecord>& parameters)
{
    std::vector<std::string> lines;
    char line[512];
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        const ParameterRecord& p = parameters[i];
        char step[32];
        if (p.step > 0.0f)
            std::snprintf(step, sizeof step, "%g", static_cast<double>(p.step));
        else
            std::snprintf(step, sizeof step, "continuous");
        std::snprintf(line, sizeof line, "| %zu | `%s` | %s | %g | %g | %s | %g |", i, p.name,
                      p.label[0] ? p.label : "\u2014", static_cast<double>(p.min), static_cast<double>(p.max), step,
                      static_cast<double>(p.defaultValue));
        lines.emplace_back(line);
    }
    std::string header = "| parameter |";
    for (int p = 0; p < 10; ++p)
        header += " " + std::to_string(p) + " \"" + programName(p) + "\" |";
    lines.push_back(header);
    for (int i = 0; i < 19; ++i) {
        const ParameterRecord& q = parameters[static_cast<std::size_t>(i)];
        const Conversion c(q);
        const bool isSwitch = q.min == 0.0f && q.max == 1.0f && q.step == 1.0f;
        std::string row = std::string("| `") + q.name + "` |";
        for (int p = 0; p < 10; ++p) {
            const float v = c.denormalize(factoryValue(p, i));
            if (isSwitch) {
                row += v < 0.5f ? " Off |" : " On |";
            } else {
                std::snprintf(line, sizeof line, " %.2f%s%s |", static_cast<double>(v), q.label[0] ? " " : "", q.label);
                row += line;
            }
        }
        lines.push_back(row);
    }
    return lines;
}

TEST(ProductDocument, ParameterTableOfTheReadmeIsCurrent)
{
    Document d;
    ASSERT_EQ(d.parameters.size(), 23u);
    std::ifstream file(VELMORAN_SOURCE_DIR "/resources/PARAMETERS.md");
    ASSERT_TRUE(file);
    std::vector<std::string> present;
    for (std::string line; std::getline(file, line);)
        present.push_back(line);
    for (const std::string& expected : expectedTableLines(d.parameters)) {
        EXPECT_NE(std::find(present.begin(), present.end(), expected), present.end()) << expected;
    }
}

} // namespace
