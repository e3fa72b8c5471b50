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
#include "processing/APVelmoranParameters.h"
#include "resources/ModuleResources.h"

namespace {

// Looks up the embedded document and runs it through the cipher in memory. A missing resource
// gives an empty string rather than a failure here, so it is the caller's checks that notice it.
std::string decipheredDocument(const DescriptionKey& key)
{
    const resources::Resource* r = resources::findResource(2001, "BINARY");
    if (!r)
        return {};
    // The length is passed along with the pointer because enciphered bytes may include zeros, and
    // a string built from the pointer alone would end at the first one.
    std::istringstream in(
        std::string(reinterpret_cast<const char*>(resources::loadResource(r)), resources::sizeofResource(r)));
    std::ostringstream out;
    CDescriptionCipher(key).decipher(in, out);
    return out.str();
}

// The parsed document as most tests use it. Construction does all the work: decipher with the
// product key, parse, then copy the records out. If the reader throws, the exception leaves the
// constructor and fails the test, so no test goes on with half-filled lists.
struct Document
{
    XmlParser reader;
    std::vector<ParameterRecord> parameters;
    std::vector<ControlRecord> controls;

    Document()
    {
        std::istringstream text(decipheredDocument(kDescriptionKey));
        reader.parse(text);
        // The reader fills these arrays through a raw pointer, so the vector needs real elements
        // before the call; reserving capacity would not do.
        parameters.resize(static_cast<std::size_t>(reader.getParameterCount()));
        reader.getParameters(parameters.data(), reader.getParameterCount());
        controls.resize(static_cast<std::size_t>(reader.getControlCount()));
        reader.getControls(controls.data(), reader.getControlCount());
    }
};

// The table's conversions, step by step in single precision.
struct Conversion
{
    // steps is the number of steps across the range, and 0 marks a continuous parameter. For 10 to
    // 500 in steps of 0.001 the width is 490, steps is about 490000 and inverseRange is 1/490.
    float min, max, step, inverseRange, steps;

    explicit Conversion(const ParameterRecord& r) : min(r.min), max(r.max), step(r.step)
    {
        const float width = max - min;
        inverseRange = width == 1.0f ? 1.0f : 1.0f / width;
        steps = step > 0.0f ? width / step : 0.0f;
    }
    // Maps 0..1 to the physical range. A stepped parameter is rounded to a whole number of steps
    // first; a continuous one is scaled directly.
    float denormalize(float x) const
    {
        if (steps > 0.0f) {
            // Adding 0.5 before the floor rounds to the nearest step, with halves going up. For a
            // switch, 0.5 gives floor(1.0) = 1 and 0.49 gives 0. The product is formed in single
            // precision and only then widened, which matters for the exact result.
            const double k = std::floor(static_cast<double>(steps * x) + 0.5);
            // With range 10 to 500 and step 0.001, x = 0.18367347 comes to step 90000. The float
            // nearest 0.001 is slightly above it, so the result is 100.00001 and not a round 100.
            float v = static_cast<float>(k) * step + min;
            // Where the range starts at 0, a magnitude short of one step by more than 1e-6 becomes
            // plain 0. The margin keeps a value that rounding left just below a full step from
            // being wiped out.
            if (min == 0.0f && std::fabs(v) - step < -1e-6f)
                v = 0.0f;
            return v;
        }
        return (max - min) * x + min;
    }
    // Multiplies by the rounded reciprocal. Dividing by the width can differ in the last bit, and
    // the bit-for-bit test on program zero depends on that bit.
    float normalize(float v) const { return (v - min) * inverseRange; }
};

// Comparing bit patterns is stricter than comparing floats: 0 and -0 are equal as floats but
// differ here. The copy through memcpy avoids reading a float through a pointer of another type.
std::uint32_t bitsOf(float f)
{
    std::uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

// Value i of factory program p, from the module's factory text.
float factoryValue(int p, int i)
{
    // A program takes 140 bytes, each written as two hex digits, hence the factor 2. Value 2 of
    // program 1 starts at character (140 + 8) * 2 = 296.
    const char* hex = kFactoryProgramText + (p * 140 + i * 4) * 2;
    // The eight digits are read as one number, most significant byte first, so no byte swap is
    // needed on any host before the bits are copied into the float.
    const std::uint32_t b = static_cast<std::uint32_t>(std::stoul(std::string(hex, 8), nullptr, 16));
    float f;
    std::memcpy(&f, &b, 4);
    return f;
}

using velmoran::isSwitch;
using velmoran::kEntryNames;

TEST(ProductDocument, DeciphersToTheSourceTextPaddedWithZeros)
{
    std::ifstream file(VELMORAN_SOURCE_DIR "/resources/ui.xml", std::ios::binary);
    ASSERT_TRUE(file);
    std::ostringstream source;
    source << file.rdbuf();
    const std::string text = decipheredDocument(kDescriptionKey);
    // This has to stop the test before the next line: the sizes are unsigned, and a text shorter
    // than the source would make the subtraction wrap to a huge number.
    ASSERT_GE(text.size(), source.str().size());
    EXPECT_LT(text.size() - source.str().size(), 16u);
    EXPECT_EQ(text.substr(0, source.str().size()), source.str());
    // The search starts right after the source text, so only the padding is examined. With no
    // padding it starts at the end, finds nothing and passes.
    EXPECT_EQ(text.find_first_not_of('\0', source.str().size()), std::string::npos);
}

TEST(ProductDocument, WrongKeyIsRejectedByTheReader)
{
    DescriptionKey wrong = kDescriptionKey;
    // Flips a single bit in one key word, so the test shows that even the smallest change to the
    // key is noticed.
    wrong.words[2] ^= 0x00010000u;
    std::istringstream text(decipheredDocument(wrong));
    XmlParser reader;
    EXPECT_THROW(reader.parse(text), DescriptionError);
}

// The code names the entries by one enumeration (APVelmoranParameters.h):
// the document defines the same entries under the same names at the same
// indices, host parameters first, then the meters, and the switches the
// code shows as "On"/"Off" are exactly the host parameters with a step of
// 1 from 0 to 1.
TEST(ProductDocument, DefinesTheEntriesTheCodeNames)
{
    Document d;
    // Fatal on a mismatch, because the loop indexes the parameters by the entry count.
    ASSERT_EQ(d.parameters.size(), static_cast<std::size_t>(velmoran::kEntryCount));
    for (int i = 0; i < velmoran::kEntryCount; ++i) {
        SCOPED_TRACE(kEntryNames[i]);
        const ParameterRecord& r = d.parameters[static_cast<std::size_t>(i)];
        EXPECT_STREQ(r.name, kEntryNames[i]);
        EXPECT_EQ(r.index, i);
        EXPECT_EQ(r.size, 4);
        // Conversion divides by max - min, so an empty range would break it.
        EXPECT_LT(r.min, r.max);
        EXPECT_GE(r.defaultValue, r.min);
        EXPECT_LE(r.defaultValue, r.max);
        if (i < velmoran::kParameterCount) {
            EXPECT_EQ(r.style, 0) << "host parameters are automatable";
            // Comparing the two truth values checks both directions: a switch must have this range
            // and step, and a parameter with this range and step must be a switch.
            EXPECT_EQ(isSwitch(i), r.step == 1.0f && r.min == 0.0f && r.max == 1.0f);
        } else {
            EXPECT_GT(r.style, 0) << "meter entries are written by the processing side";
        }
    }
    EXPECT_EQ(d.parameters[velmoran::kGateState].max, 2.0f);
    EXPECT_TRUE(d.parameters[0].utf8);
}

TEST(ProductDocument, KeepsTheFixedRangeFacts)
{
    Document d;
    ASSERT_EQ(d.parameters.size(), 23u);
    for (int s = 0; s < velmoran::kParameterCount; ++s) {
        if (!isSwitch(s))
            continue;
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
    // The declared length includes the terminating zero. Checking it first guards factoryValue,
    // which indexes the text without a bounds check of its own.
    ASSERT_EQ(std::strlen(kFactoryProgramText) + 1, static_cast<std::size_t>(kFactoryProgramTextLength));
    for (int i = 0; i < 19; ++i) {
        const Conversion c(d.parameters[i]);
        const float x = factoryValue(0, i);
        // denormalize snaps to steps, so a stepped value survives only if it already lies on a
        // step and both conversions round exactly as expected.
        EXPECT_EQ(bitsOf(c.normalize(c.denormalize(x))), bitsOf(x))
            << kEntryNames[i] << ": " << x << " -> " << c.denormalize(x);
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
            // The limits are inclusive and have no tolerance, so a rounding error of one bit past
            // either end fails.
            EXPECT_GE(v, d.parameters[i].min) << "program " << p << " " << kEntryNames[i];
            EXPECT_LE(v, d.parameters[i].max) << "program " << p << " " << kEntryNames[i];
        }
    }
}

TEST(ProductDocument, NamesTheBitmapsAndTheBackground)
{
    Document d;
    std::vector<std::int32_t> ids(static_cast<std::size_t>(d.reader.getResourceCount()));
    d.reader.getResourceIds(ids.data(), static_cast<int>(ids.size()));
    std::vector<std::int32_t> expected;
    for (int id = 1001; id <= 1012; ++id)
        expected.push_back(id);
    // Compares the order as well as the values: the reader must list 1001 to 1012 ascending, with
    // no repeats.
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
    // Once a User record has been seen the flag stays set, so any other type after it fails.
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
        const std::string name = std::string("Edit") + kEntryNames[p];
        // A parameter without an edit field is passed over here;
        // TemplateControlsHaveTheirKindsAndSizes is what demands a field for every host parameter
        // that is not a switch.
        if (const ControlRecord* r = find(name.c_str())) {
            EXPECT_EQ(r->parameter, p) << name;
        }
    }
}

// Returns the first record of that name, or null. The pointer refers into the document's own list,
// so it must not outlive the Document.
const ControlRecord* findControl(const Document& d, const std::string& name)
{
    for (const ControlRecord& c : d.controls) {
        if (name == c.name)
            return &c;
    }
    return nullptr;
}

TEST(ProductDocument, TemplateControlsHaveTheirKindsAndSizes)
{
    Document d;
    ASSERT_GE(d.controls.size(), 19u);
    for (int p = 0; p < 19; ++p) {
        const ControlRecord& c = d.controls[static_cast<std::size_t>(p)];
        SCOPED_TRACE(c.name);
        const std::string name = kEntryNames[p];
        if (isSwitch(p)) {
            EXPECT_STREQ(c.type, "WinCheckBox");
            EXPECT_EQ(c.size[3], 16);
            EXPECT_NE(c.ButtonText[0], 0);
            continue;
        }
        // Times get a logarithmic travel, so the short ones have room.
        const bool time = name.ends_with("Attack") || name.ends_with("Release") || name.ends_with("Hold");
        EXPECT_STREQ(c.type, time ? "AnimKnob_Log" : "AnimKnob");
        if (time) {
            EXPECT_GT(c.base, 1.0f);
        }
        EXPECT_EQ(c.size[2], 49);
        EXPECT_EQ(c.size[3], 49);
        EXPECT_EQ(c.background, 1002);
        // Its number field.
        const ControlRecord* field = findControl(d, "Edit" + name);
        ASSERT_NE(field, nullptr);
        EXPECT_STREQ(field->type, "edit");
        EXPECT_EQ(field->size[2], 49);
        EXPECT_EQ(field->size[3], 15);
        EXPECT_EQ(field->background, 1003);
    }
    // A width of -1 means the size is not checked. In the last three columns -1 is a real
    // expectation and is compared with the record.
    struct Fixed
    {
        const char* name;
        const char* type;
        int width, height, parameter, background, handle;
    };
    const Fixed fixed[] = {
        {"MeterReduction1", "User", 107, 10, -1, -1, -1},
        {"MeterReduction2", "User", 107, 10, -1, -1, -1},
        {"MeterAutoGate", "User", 64, 10, -1, -1, -1},
        {"MeterLimit", "MeterLED", 20, 10, 22, 1009, 1008},
        {"ButtonGlobalReset", "WinKickButton", -1, -1, -1, -1, -1},
        {"About", "AboutBox", 42, 12, -1, 1011, 1010},
        {"ProgramChooser", "ProgramMenu", 85, 15, -1, 1012, -1},
    };
    for (const Fixed& f : fixed) {
        SCOPED_TRACE(f.name);
        const ControlRecord* c = findControl(d, f.name);
        ASSERT_NE(c, nullptr);
        EXPECT_STREQ(c->type, f.type);
        if (f.width > 0) {
            EXPECT_EQ(c->size[2], f.width);
            EXPECT_EQ(c->size[3], f.height);
        }
        EXPECT_EQ(c->parameter, f.parameter);
        EXPECT_EQ(c->background, f.background);
        EXPECT_EQ(c->handle, f.handle);
    }
    // The result can be used without a null check because the loop above has already ended the
    // test if MeterLimit is absent.
    EXPECT_STREQ(findControl(d, "MeterLimit")->style, "horizontal");
}

TEST(ProductDocument, TemplateFitsTheBackgroundWithoutOverlaps)
{
    Document d;
    for (std::size_t i = 0; i < d.controls.size(); ++i) {
        const std::int32_t* a = d.controls[i].size;
        SCOPED_TRACE(d.controls[i].name);
        EXPECT_GT(a[2], 0);
        EXPECT_GT(a[3], 0);
        EXPECT_GE(a[0], 0);
        EXPECT_GE(a[1], 0);
        EXPECT_LE(a[0] + a[2], 403);
        EXPECT_LE(a[1] + a[3], 371);
        // Starting at i + 1 visits each pair once and keeps a control from being compared with
        // itself.
        for (std::size_t j = i + 1; j < d.controls.size(); ++j) {
            const std::int32_t* b = d.controls[j].size;
            // Two rectangles are apart if one ends at or before the other's start on either axis.
            // Touching edges are allowed: a control at 0 with width 49 and a neighbour at 49 pass.
            const bool apart = a[0] + a[2] <= b[0] || b[0] + b[2] <= a[0] || a[1] + a[3] <= b[1] || b[1] + b[3] <= a[1];
            EXPECT_TRUE(apart) << "overlaps " << d.controls[j].name;
        }
    }
}

TEST(ProductDocument, EveryControlHasAPlainTooltipWithItsRange)
{
    Document d;
    for (const ControlRecord& c : d.controls) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.hasToolTip);
        const std::string tip = c.ToolTip;
        // Plain ASCII after the escapes: a slash or backslash pair that
        // turned into an accented letter shows up here.
        for (char ch : tip)
            EXPECT_TRUE(ch == '\n' || (ch >= 0x20 && ch < 0x7f)) << "byte " << static_cast<int>(ch);
        EXPECT_NE(tip.find('\n'), std::string::npos);
        // Controls without a parameter, and those showing a meter entry, have no host range to
        // quote, so only the general tooltip checks apply to them.
        if (c.parameter < 0 || c.parameter >= 19)
            continue;
        const ParameterRecord& q = d.parameters[static_cast<std::size_t>(c.parameter)];
        // rfind with position 0 can match only at the very start, which makes this a test for the
        // prefix.
        EXPECT_EQ(tip.rfind(std::string(q.name) + " - ", 0), 0u) << tip;
        char range[96];
        if (isSwitch(c.parameter))
            std::snprintf(range, sizeof range, "Off or on");
        else
            std::snprintf(range, sizeof range, "%g to %g%s%s", static_cast<double>(q.min), static_cast<double>(q.max),
                          q.label[0] ? " " : "", q.label);
        // The newline in front requires the range to begin a line of its own; text may still
        // follow it.
        EXPECT_NE(tip.find(std::string("\n") + range), std::string::npos) << tip << " lacks " << range;
    }
}

// The table of resources/PARAMETERS.md, made again from the document and
// the factory bank: the text must not drift from what the module carries.
std::string programName(int p)
{
    // The name follows the 19 floats, which take 19 * 4 = 76 bytes, and fills the remaining 64 of
    // the 140. It ends at the first zero byte, or after 64 characters if there is none.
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

// Builds the lines in two groups: one per parameter with its range, step and default, then a
// header with the program names and one row per host parameter with its value in each program.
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
        // %g keeps six significant digits, so the float nearest 0.001 prints as 0.001. Changing a
        // format here means changing the text of PARAMETERS.md too.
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
        // This local hides the imported function of the same name and decides from the document's
        // own range and step.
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
    // Each expected line must occur somewhere as a whole line, down to its spaces. Order is not
    // compared, and other text may stand between the lines.
    for (const std::string& expected : expectedTableLines(d.parameters)) {
        EXPECT_NE(std::find(present.begin(), present.end(), expected), present.end()) << expected;
    }
}

} // namespace
