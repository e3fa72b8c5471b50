// The built module against a host that breaks the interface's habits:
// buffers announced one way and given another, parameter values beyond
// 0 … 1 (set, or held in a chunk), texts without their terminating NUL.
// Whatever the host does, the module keeps its memory and its audio sound.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "host/Effect.h"
#include "host/Module.h"
#include "processing/APVelmoranParameters.h"
#include "tests/support/ChannelBuffers.h"

using namespace vst;

namespace {

std::shared_ptr<host::Module> velmoranModule()
{
    std::string path = VELMORAN_MODULE_PATH;
#ifdef _WIN32
    // The build hands a Unix path; wine finds it on its drive Z:.
    if (!path.empty() && path[0] == '/')
        path = "Z:" + path;
#endif
    return host::Module::load(path);
}

// Bytes that end where a page the process may not touch begins: a read
// past them faults in every build, not only under AddressSanitizer.
class FencedBytes
{
public:
    FencedBytes(const char* bytes, std::size_t n)
    {
#ifdef _WIN32
        SYSTEM_INFO system;
        GetSystemInfo(&system);
        pageSize = system.dwPageSize;
        void* pages = VirtualAlloc(nullptr, 2 * pageSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
        DWORD before = 0;
        if (!pages || !VirtualProtect(static_cast<char*>(pages) + pageSize, pageSize, PAGE_NOACCESS, &before))
            return;
#else
        pageSize = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        void* pages = mmap(nullptr, 2 * pageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pages == MAP_FAILED || mprotect(static_cast<char*>(pages) + pageSize, pageSize, PROT_NONE) != 0)
            return;
#endif
        base = static_cast<char*>(pages);
        data = base + pageSize - n;
        std::memcpy(data, bytes, n);
    }
    ~FencedBytes()
    {
#ifdef _WIN32
        if (base)
            VirtualFree(base, 0, MEM_RELEASE);
#else
        if (base)
            munmap(base, 2 * pageSize);
#endif
    }
    FencedBytes(const FencedBytes&) = delete;
    FencedBytes& operator=(const FencedBytes&) = delete;

    char* get() const
    {
        return data;
    }

private:
    std::size_t pageSize = 0;
    char* base = nullptr;
    char* data = nullptr;
};

// Six channels of audio that moves between loud and quiet, so that every
// stage has work: the gate opens and closes, the compressor and the
// expander move their gains, the limiter and the clipper take the peaks.
class Audio
{
public:
    explicit Audio(int frames) : in(6, frames), out(6, frames) {}
    // The next block of the material.
    void next()
    {
        for (std::size_t i = 0; i < in[0].size(); ++i, ++t) {
            const double envelope = (t / 4800) % 2 ? 1.2 : 0.02;
            for (int c = 0; c < 6; ++c)
                in[c][i] = static_cast<float>(envelope * std::sin(0.03 * static_cast<double>(t) * (c + 1)));
        }
    }
    // The largest magnitude of the outputs; infinity when a sample is not finite.
    float peak(int channels = 6) const
    {
        float largest = 0.0f;
        for (int c = 0; c < channels; ++c)
            for (float x : out[c]) {
                if (!std::isfinite(x))
                    return std::numeric_limits<float>::infinity();
                largest = std::max(largest, std::fabs(x));
            }
        return largest;
    }

    testaudio::ChannelBuffers in, out;
    long t = 0;
};

} // namespace

// A host that narrows the arrangement while suspended and goes on
// processing without a resume hands only as many pointers as it announced:
// the chain still has the channels it was built with, and refuses the
// block rather than follow a null pointer. The next resume builds the
// chain for the new count.
TEST(HostileHost, PointersAreCountedByTheRunningChainUntilTheNextResume)
{
    host::Effect effect(velmoranModule(), 48000.0f, 256);
    effect.resume();
    effect.suspend();
    ASSERT_TRUE(effect.setSpeakerArrangement(2, 2));
    Audio audio(256);
    audio.next();
    float* in[6] = {audio.in.pointers[0], audio.in.pointers[1], nullptr, nullptr, nullptr, nullptr};
    float* out[6] = {audio.out.pointers[0], audio.out.pointers[1], nullptr, nullptr, nullptr, nullptr};
    for (auto& channel : audio.out)
        std::fill(channel.begin(), channel.end(), 7.0f);
    effect.process(in, out, 256);
    for (int c = 0; c < 2; ++c)
        for (float x : audio.out[c])
            ASSERT_EQ(x, 7.0f) << "the block was not for the chain of six channels";

    effect.resume();
    effect.process(in, out, 256);
    EXPECT_NE(audio.out[0], std::vector<float>(256, 7.0f)) << "after the resume the chain has two channels";
    EXPECT_LT(audio.peak(2), 2.0f);
}

namespace {

// Normalized values no host should send; they arrive all the same, from
// the host's own arithmetic or from a damaged preset.
constexpr float kHostileValues[] = {
    -1.0f, -0.02f, 1.02f, 2.0f, 3.0e38f, -3.0e38f, std::numeric_limits<float>::quiet_NaN(),
};

enum class Path
{
    setParameter,
    programChunk,
};

void apply(host::Effect& effect, Path path, int index, float value, const std::vector<std::uint8_t>& chunk)
{
    if (path == Path::setParameter) {
        effect.setParameter(index, value);
        return;
    }
    // The program image holds the values big-endian, parameter 0 first.
    std::vector<std::uint8_t> bytes = chunk;
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    for (int k = 0; k < 4; ++k)
        bytes[4 * static_cast<std::size_t>(index) + static_cast<std::size_t>(k)] =
            static_cast<std::uint8_t>(bits >> (24 - 8 * k));
    effect.setChunk(bytes, true);
}

} // namespace

// Every parameter at every hostile value, set by the host and held in a
// program chunk, with every stage running: the audio stays finite and
// bounded, and once the value is back the next block is sound again.
TEST(HostileHost, ValuesBeyondTheRangeNeverMakeTheAudioNonFinite)
{
    for (const Path path : {Path::setParameter, Path::programChunk}) {
        for (int index = 0; index < 19; ++index) {
            SCOPED_TRACE(::testing::Message() << (path == Path::setParameter ? "setParameter" : "chunk") << ", "
                                              << "parameter " << index);
            host::Effect effect(velmoranModule(), 48000.0f, 256);
            effect.setProgram(7); // every stage on
            const std::vector<std::uint8_t> chunk = effect.getChunk(true);
            ASSERT_EQ(chunk.size(), 140u);
            const float original = effect.getParameter(index);
            effect.resume();
            Audio audio(256);
            for (const float value : kHostileValues) {
                SCOPED_TRACE(::testing::Message() << "value " << value);
                apply(effect, path, index, value, chunk);
                for (int block = 0; block < 12; ++block) {
                    audio.next();
                    effect.process(audio.in.get(), audio.out.get(), 256);
                    ASSERT_LT(audio.peak(), 16.0f) << "block " << block << " while the value holds";
                }
                if (path == Path::setParameter)
                    effect.setParameter(index, original);
                else
                    effect.setChunk(chunk, true);
                audio.next();
                effect.process(audio.in.get(), audio.out.get(), 256);
                ASSERT_LT(audio.peak(), 16.0f) << "the block after the value came back";
            }
        }
    }
}

// What reaches the stages lies within the parameter's range: a value
// beyond it sounds exactly as the host's nearer end of the range.
TEST(HostileHost, AValueBeyondTheRangeSoundsAsTheNearerEnd)
{
    struct Case
    {
        float beyond, end;
    };
    const Case cases[] = {{-1.0f, 0.0f}, {-0.02f, 0.0f},  {1.02f, 1.0f},
                          {2.0f, 1.0f},  {3.0e38f, 1.0f}, {-3.0e38f, 0.0f}};
    for (int index = 0; index < 19; ++index) {
        host::Effect hostile(velmoranModule(), 48000.0f, 256), plain(velmoranModule(), 48000.0f, 256);
        for (host::Effect* e : {&hostile, &plain})
            e->setProgram(7); // every stage on
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << "parameter " << index << " at " << c.beyond);
            hostile.setParameter(index, c.beyond);
            plain.setParameter(index, c.end);
            Audio a(256), b(256);
            // From rest, with every value handed over again.
            for (host::Effect* e : {&hostile, &plain}) {
                e->suspend();
                e->resume();
            }
            for (int block = 0; block < 8; ++block) {
                a.next();
                b.next();
                hostile.process(a.in.get(), a.out.get(), 256);
                plain.process(b.in.get(), b.out.get(), 256);
                ASSERT_EQ(a.out, b.out) << "block " << block;
            }
        }
    }
}

// One sample far beyond any audio, whose square no float holds, from a host
// that scaled wrongly once, then quiet audio: each stage alone forgets the
// sample within its release, and the quiet audio leaves as from a twin that
// never had it (the gate closes again, the compressor lets go, the expander
// expands again).
TEST(HostileHost, AHugeSampleIsForgottenWithinTheStagesRelease)
{
    struct Setting
    {
        int index;
        const char* text;
    };
    struct Case
    {
        const char* stage;
        std::vector<Setting> settings;
        // Of the quiet audio: where the stage from rest does its work (the
        // limiter and the clipper leave such audio as it is).
        float level;
    };
    const Case cases[] = {
        {"gate", {{velmoran::kGateOn, "On"}, {velmoran::kGateThreshold, "-40"}}, 0.003f}, // -50 dB
        {"compressor",
         {{velmoran::kCompOn, "On"}, {velmoran::kCompThreshold, "-30"}, {velmoran::kCompAutoRelease, "Off"}},
         0.1f},
        {"expander", {{velmoran::kExpOn, "On"}, {velmoran::kExpThreshold, "-40"}, {velmoran::kExpRatio, "2"}}, 0.003f},
        {"limiter", {{velmoran::kLimitOn, "On"}, {velmoran::kLimitCeiling, "-10"}}, 0.1f}, // under it, over -60 dB
        {"soft clipper", {{velmoran::kSoftClipOn, "On"}}, 0.1f},
    };
    const float huges[] = {1.0e20f, -3.0e38f};
    constexpr int kFrames = 256;
    constexpr int kQuietBlocks = 300; // 1.6 s, beyond every release
    for (const Case& c : cases)
        for (const float huge : huges) {
            SCOPED_TRACE(::testing::Message() << c.stage << ", a sample of " << huge);
            host::Effect spiked(velmoranModule(), 48000.0f, kFrames), twin(velmoranModule(), 48000.0f, kFrames);
            for (host::Effect* e : {&spiked, &twin}) {
                for (int index : {velmoran::kGateOn, velmoran::kCompOn, velmoran::kExpOn, velmoran::kLimitOn,
                                  velmoran::kSoftClipOn})
                    ASSERT_TRUE(e->string2parameter(index, "Off"));
                for (const Setting& s : c.settings)
                    ASSERT_TRUE(e->string2parameter(s.index, s.text));
                e->resume();
            }
            Audio a(kFrames), b(kFrames);
            for (int block = 0; block <= kQuietBlocks; ++block) {
                for (auto* audio : {&a, &b})
                    for (int ch = 0; ch < 6; ++ch)
                        for (int i = 0; i < kFrames; ++i)
                            audio->in[ch][i] = c.level * std::sin(0.03f * static_cast<float>(block * kFrames + i) *
                                                                  static_cast<float>(ch + 1));
                if (block == 0)
                    a.in[0][100] = huge;
                spiked.process(a.in.get(), a.out.get(), kFrames);
                twin.process(b.in.get(), b.out.get(), kFrames);
            }
            // How far the two last quiet blocks lie apart; their gains (output
            // peak over the level) for the message.
            float apart = 0.0f, spikedPeak = 0.0f, twinPeak = 0.0f;
            for (int ch = 0; ch < 6; ++ch)
                for (int i = 0; i < kFrames; ++i) {
                    apart = std::max(apart, std::fabs(a.out[ch][i] - b.out[ch][i]));
                    spikedPeak = std::max(spikedPeak, std::fabs(a.out[ch][i]));
                    twinPeak = std::max(twinPeak, std::fabs(b.out[ch][i]));
                }
            // Within 1 % of the level: the expander's slow gain keeps the
            // last traces of any loud sample, 1e18 as much as this one.
            EXPECT_LE(apart, 0.01f * c.level) << "the last quiet block's gain: " << spikedPeak / c.level
                                              << " after the sample, " << twinPeak / c.level << " without it";
        }
}

// A host's program name of the interface's 24 bytes without a NUL: the
// module reads no further than the interface allows (23 characters and
// the NUL it adds itself).
TEST(HostileHost, AnUnterminatedProgramNameIsReadWithinTheInterfacesLimit)
{
    host::Effect effect(velmoranModule());
    const std::string name = "ABCDEFGHIJKLMNOPQRSTUVWX";
    ASSERT_EQ(name.size(), static_cast<std::size_t>(kVstMaxProgNameLen));
    FencedBytes fenced(name.data(), name.size());
    ASSERT_NE(fenced.get(), nullptr);
    effect.dispatch(effSetProgramName, 0, 0, fenced.get());
    EXPECT_EQ(effect.programName(), name.substr(0, kVstMaxProgNameLen - 1));
}

// A typed parameter text without a NUL: read no further than the
// module's own parameter texts are long.
TEST(HostileHost, AnUnterminatedParameterTextIsReadWithinItsBound)
{
    host::Effect effect(velmoranModule());
    struct Case
    {
        int index;
        std::string text;
        float physical; // what the parameter then holds, in its unit
    };
    std::string number = "-12.5";
    number.resize(kParameterTextCapacity, ' ');
    std::string word = "on";
    word.resize(kParameterTextCapacity, 'n');
    const Case cases[] = {
        {6, number, -12.5f},                                 // the compressor's threshold, dB
        {15, word, 0.0f},                                    // the limiter's switch: no word of its own
        {6, std::string(kParameterTextCapacity, '7'), 0.0f}, // beyond the range: its maximum
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        FencedBytes fenced(c.text.data(), c.text.size());
        ASSERT_NE(fenced.get(), nullptr);
        EXPECT_EQ(effect.dispatch(effString2Parameter, c.index, 0, fenced.get()), 1);
        EXPECT_EQ(std::stof(effect.parameterDisplay(c.index) == "Off" ? "0" : effect.parameterDisplay(c.index)),
                  c.physical);
    }
}
