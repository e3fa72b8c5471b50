// Helpers shared by the tests of host/ and tools/: third-party modules that
// may be installed, and a scratch directory per test.
#pragma once

#include "host/Effect.h"
#include "tests/support/ChannelBuffers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace hosttest {

// Debian's VST 2.4 modules (lsp-plugins-vst, zam-plugins); tests skip when absent.
inline const char* const kZamComp = "/usr/lib/vst/ZamComp-vst.so";
inline const char* const kZamCompX2 = "/usr/lib/vst/ZamCompX2-vst.so";
inline const char* const kLspCompressor = "/usr/lib/vst/lsp-plugins/compressor-stereo.so";
inline const char* const kLspLimiter = "/usr/lib/vst/lsp-plugins/limiter-stereo.so";

inline bool present(const std::string& path)
{
    return std::filesystem::exists(path);
}

// LSP's modules leave thread-local blocks of a library they load themselves,
// which LeakSanitizer reports at exit without a name to suppress; under the
// sanitizers they are left to the normal build (and to the tool's tests,
// which run them in the tool's own process).
inline bool hostable(const std::string& path)
{
#if defined(__SANITIZE_ADDRESS__)
    if (path.find("/lsp-plugins/") != std::string::npos)
        return false;
#endif
    return present(path);
}

// Our own module, when the build has it and it loads; else empty.
inline std::string ownModule()
{
#ifdef VELMORAN_MODULE
    try {
        host::Effect effect(host::Module::load(VELMORAN_MODULE));
        return VELMORAN_MODULE;
    } catch (const std::exception&) {
        return {};
    }
#else
    return {};
#endif
}

// The folder in the temporary folder that holds this process's scratch
// directories.
inline std::filesystem::path scratchRoot()
{
    return std::filesystem::temp_directory_path() / ("velmoran-test-" + std::to_string(::getpid()));
}

// Removes the scratch folder when a test ends, passed or failed (also when it
// stopped at a fatal failure or an exception): each test runs in a process
// of its own under ctest, so every run would leave one behind.
class ScratchCleanup : public ::testing::EmptyTestEventListener
{
public:
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        std::error_code ignored;
        std::filesystem::remove_all(scratchRoot(), ignored);
    }
};

// Installed once per test program, before its tests run.
inline const bool kScratchCleanupInstalled = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new ScratchCleanup);
    return true;
}();

// A fresh, empty directory for the running test; it goes when the test ends.
inline std::filesystem::path scratchDir()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name)
        if (c == '/')
            c = '_';
    auto dir = scratchRoot() / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// Planar test material: a decaying sine burst per channel, different per channel.
inline std::vector<std::vector<float>> burst(int channels, int frames, int sampleRate)
{
    std::vector<std::vector<float>> out(static_cast<std::size_t>(channels), std::vector<float>(frames));
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i) {
            const double t = double(i) / sampleRate;
            out[c][i] = static_cast<float>(0.9 * std::exp(-3.0 * t) * std::sin(2 * M_PI * (220.0 + 110 * c) * t));
        }
    return out;
}

// Runs planar material through an effect in blocks, the plain way.
inline std::vector<std::vector<float>> processPlain(host::Effect& effect, const std::vector<std::vector<float>>& in,
                                                    int block)
{
    const int channels = static_cast<int>(in.size());
    const int frames = channels ? static_cast<int>(in[0].size()) : 0;
    testaudio::ChannelBuffers inBuf(std::max(effect.numInputs(), channels), block);
    testaudio::ChannelBuffers outBuf(std::max(effect.numOutputs(), 1), block);
    std::vector<std::vector<float>> out(static_cast<std::size_t>(channels), std::vector<float>(frames));
    effect.setBlockSize(block);
    if (channels < effect.numInputs())
        effect.setSpeakerArrangement(channels, channels);
    effect.resume();
    for (int start = 0; start < frames; start += block) {
        const int n = std::min(block, frames - start);
        for (int c = 0; c < channels; ++c)
            std::copy(in[c].begin() + start, in[c].begin() + start + n, inBuf[c].begin());
        for (auto& b : outBuf)
            std::fill(b.begin(), b.end(), 0.0f);
        effect.process(inBuf.get(), outBuf.get(), n);
        for (int c = 0; c < channels && c < effect.numOutputs(); ++c)
            std::copy(outBuf[c].begin(), outBuf[c].begin() + n, out[c].begin() + start);
    }
    return out;
}

} // namespace hosttest
