// Velmoran6.dll as a Windows host sees it, through our host library built
// for Windows (LoadLibraryW / GetProcAddress): entry points, identity,
// parameters, programs, chunks, processing and the module's resources.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "host/Effect.h"
#include "host/Module.h"
#include "tests/module/ModuleChecks.h"
#include "tests/support/ChannelBuffers.h"

using namespace vst;

namespace {

// The build hands a Unix path; wine finds it on its drive Z:.
std::string dllPath()
{
    // A path such as /opt/a.dll becomes Z:/opt/a.dll; an empty path, or one that does not start
    // with a slash, is returned as it is.
    std::string path = VELMORAN_DLL_PATH;
    if (!path.empty() && path[0] == '/')
        path = "Z:" + path;
    return path;
}

// Each byte becomes one wide character without any decoding, so the result is right only for a
// path in plain ASCII.
std::wstring wide(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

// Answers 0 to every opcode, the version query among them, which is how a host without a version
// looks to the module.
VstIntPtr refusingHost(AEffect*, VstInt32, VstInt32, VstIntPtr, void*, float)
{
    return 0;
}

using Frames = testaudio::Block;

host::Effect open(float rate = 48000.0f, int block = 512)
{
    return host::Effect(host::Module::load(dllPath()), rate, block);
}

} // namespace

TEST(WindowsModule, BothEntryPointsRefuseAHostWithoutVersion)
{
    HMODULE module = LoadLibraryW(wide(dllPath()).c_str());
    ASSERT_NE(module, nullptr) << GetLastError();
    for (const char* name : {"VSTPluginMain", "MAIN"}) {
        // GetProcAddress returns a generic function pointer; the step through void (*)() keeps
        // compilers from warning about a cast between unlike function types.
        auto entry = reinterpret_cast<AEffect* (*)(audioMasterCallback)>(
            reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
        ASSERT_NE(entry, nullptr) << name;
        EXPECT_EQ(entry(refusingHost), nullptr) << name;
        EXPECT_EQ(entry(nullptr), nullptr) << name;
    }
    // Export names are case-sensitive, so finding "MAIN" above says nothing about "main", which
    // must be absent.
    EXPECT_EQ(GetProcAddress(module, "main"), nullptr);
}

TEST(WindowsModule, IdentityAsTheHostSeesIt)
{
    host::Effect effect = open(44100.0f, 512);
    EXPECT_EQ(effect.module().entryName(), "VSTPluginMain");
    modulechecks::expectIdentity(effect);
}

TEST(WindowsModule, ParametersFromTheDocumentInTheResources)
{
    // The parameter definitions come from the enciphered document: names,
    // labels and quantized values prove the resource was found and read.
    host::Effect effect = open();
    for (int i = 0; i < effect.numParams(); ++i)
        EXPECT_FALSE(effect.parameterName(i).empty()) << i;
    EXPECT_EQ(effect.parameterLabel(1), "dB");
    // The display has two decimals, so the input carries enough digits to land on 100.00 after
    // rounding.
    effect.setParameter(9, 0.18367347f);
    EXPECT_EQ(effect.parameterDisplay(9), "100.00");
    for (int i : {10, 18}) {
        effect.setParameter(i, 0.0f);
        EXPECT_EQ(effect.parameterDisplay(i), "Off");
        effect.setParameter(i, 1.0f);
        EXPECT_EQ(effect.parameterDisplay(i), "On");
    }
    // Typed values read with a point or a comma, whatever the locale.
    ASSERT_TRUE(effect.string2parameter(9, "123,5"));
    EXPECT_EQ(effect.parameterDisplay(9), "123.50");
    ASSERT_TRUE(effect.string2parameter(9, "250.5"));
    EXPECT_EQ(effect.parameterDisplay(9), "250.50");
}

TEST(WindowsModule, ProgramsAndChunks)
{
    host::Effect effect = open();
    std::vector<std::string> names;
    for (int p = 0; p < effect.numPrograms(); ++p) {
        // Each program is selected first, since programName() reads the current one.
        effect.setProgram(p);
        EXPECT_EQ(effect.program(), p);
        names.push_back(effect.programName());
        EXPECT_FALSE(names.back().empty()) << p;
    }
    // Two different names show that setProgram() really changes what programName() reads.
    EXPECT_NE(names[0], names[1]);
    // The new name belongs to program 3, which is why the second instance selects 3 before it
    // compares.
    effect.setProgram(3);
    effect.setProgramName("Renamed on Windows");
    EXPECT_EQ(effect.programName(), "Renamed on Windows");

    const std::vector<std::uint8_t> bank = effect.getChunk(false);
    const std::vector<std::uint8_t> program = effect.getChunk(true);
    // 1400 bytes are ten times the 140 of a single program's chunk, in line with the ten programs
    // the module reports.
    EXPECT_EQ(bank.size(), 1400u);
    EXPECT_EQ(program.size(), 140u);

    // Another instance takes the bank and shows the same program state.
    effect.setParameter(6, 0.25f);
    // Read back instead of taken as 0.25, so the comparison with the other instance holds even if
    // the module quantizes what it is given.
    const float value = effect.getParameter(6);
    const std::vector<std::uint8_t> changed = effect.getChunk(false);
    host::Effect other = open();
    // The module answers 0 to every chunk it is handed, as the interface
    // allows; what counts is what it took.
    other.setChunk(changed, false);
    other.setProgram(3);
    EXPECT_EQ(other.programName(), "Renamed on Windows");
    EXPECT_FLOAT_EQ(other.getParameter(6), value);
    EXPECT_EQ(other.getChunk(false), changed);
    // A chunk of the wrong size changes nothing.
    other.setChunk(std::vector<std::uint8_t>(1399, 0), false);
    EXPECT_EQ(other.getChunk(false), changed);
}

TEST(WindowsModule, AllStagesOffPassesAudioThrough)
{
    host::Effect effect = open(48000.0f, 256);
    modulechecks::expectAllStagesOffPassesAudioThrough(effect);
}

TEST(WindowsModule, ProcessesInPlaceTheSameEachTime)
{
    // A hot signal through the first factory program, in place: finite,
    // changed by the chain, and the same from a second instance.
    auto run = [] {
        host::Effect effect = open(48000.0f, 128);
        effect.resume();
        Frames f(6, 128);
        std::vector<float> all;
        bool changed = false;
        for (int block = 0; block < 200; ++block) {
            for (int c = 0; c < 6; ++c)
                for (int i = 0; i < 128; ++i)
                    f.in[c][i] = 3.0f * std::sin(0.05f * static_cast<float>(block * 128 + i) * (c + 1));
            const std::vector<std::vector<float>> before = f.in.data;
            effect.process(f.in.get(), f.in.get(), 128);
            changed = changed || f.in.data != before;
            for (int c = 0; c < 6; ++c)
                all.insert(all.end(), f.in[c].begin(), f.in[c].end());
        }
        EXPECT_TRUE(changed);
        return all;
    };
    const std::vector<float> first = run();
    for (float x : first)
        ASSERT_TRUE(std::isfinite(x));
    EXPECT_EQ(run(), first);
}

TEST(WindowsModule, CarriesItsResourcesAsWin32Resources)
{
    HMODULE module = LoadLibraryExW(wide(dllPath()).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    HRSRC document = FindResourceW(module, MAKEINTRESOURCEW(2001), L"BINARY");
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(SizeofResource(module, document) % 16, 0u);
    EXPECT_GT(SizeofResource(module, document), 1000u);
    for (int id = 1001; id <= 1012; ++id) {
        HRSRC png = FindResourceW(module, MAKEINTRESOURCEW(id), L"PNG");
        ASSERT_NE(png, nullptr) << id;
        const auto* bytes = static_cast<const unsigned char*>(LockResource(LoadResource(module, png)));
        ASSERT_NE(bytes, nullptr);
        EXPECT_EQ(std::memcmp(bytes, "\x89PNG", 4), 0) << id;
    }
    EXPECT_EQ(FindResourceW(module, MAKEINTRESOURCEW(1013), L"PNG"), nullptr);
    FreeLibrary(module);
}

TEST(WindowsModule, VersionInformation)
{
    const std::wstring path = wide(dllPath());
    DWORD ignored = 0;
    // The version functions read the file by its path, so the module need not be loaded. A size of
    // 0 means there is no version information.
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<unsigned char> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, info.data()));
    // Looks up one string of the version block and returns an empty string if it is missing, so a
    // missing entry fails the comparison instead of crashing. VerQueryValueW hands back a pointer
    // into info, hence the copy into a wstring.
    auto text = [&](const wchar_t* name) {
        // The subblock names the language and code page of the string table: 0409 is US English
        // and 04B0 is 1200, Unicode. Strings stored under another pair would not be found.
        std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
        wchar_t* value = nullptr;
        UINT length = 0;
        if (!VerQueryValueW(info.data(), key.c_str(), reinterpret_cast<void**>(&value), &length) || !value)
            return std::wstring();
        return std::wstring(value);
    };
    EXPECT_EQ(text(L"ProductName"), L"Velmoran");
    EXPECT_EQ(text(L"OriginalFilename"), L"Velmoran6.dll");
    EXPECT_FALSE(text(L"FileDescription").empty());
    EXPECT_EQ(text(L"ProductVersion"), L"1.0.0");
}
