// The host's audio thread and main thread on one plug-in at the same time:
// automation, program changes and state loads while audio runs, with block
// lengths that change and sometimes exceed the block size. The audio side
// checks that every parameter push hands the algorithm a whole program.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "../plugin/TestHost.h"
#include "platform/Text.h"
#include "plugin/APVelmoranOpcodes.h"
#include "processing/APVelmoranAlgo.h"
#include "tests/support/ChannelBuffers.h"
#include "toolkit/CKnob.h"
#include "vst/AEffGUIEditor.h"

using namespace vst;

namespace {

constexpr int kParams = 19;
constexpr int kProgramBytes = 140;
using Values = std::array<float, kParams>;

// Keeps the last value each setter received; the audio thread writes it, the
// check runs on the audio thread as well.
class RecordingAlgo : public APVelmoranAlgo
{
public:
    using APVelmoranAlgo::APVelmoranAlgo;
    void setParameter(int index, float x) override
    {
        if (index >= 0 && index < kParams) {
            received[index] = x;
            receivedMask |= 1u << index;
        }
        // A slow setter widens the window in which a program load can meet
        // a push half-way.
        std::this_thread::yield();
        APVelmoranAlgo::setParameter(index, x);
    }
    Values received{};
    unsigned receivedMask = 0; // a new algorithm has not had every value yet
};

class StressPlugIn : public APVelmoranPlugIn
{
public:
    using APVelmoranPlugIn::APVelmoranPlugIn;

    void createAlgorithm(VstInt32 inputs, VstInt32 rate, VstInt32 outputs) override
    {
        auto made = std::make_unique<RecordingAlgo>(inputs, rate, outputs, blockSize);
        recording = made.get();
        algo = std::move(made);
    }

    void pushParameters() override
    {
        APVelmoranPlugIn::pushParameters();
        if (!checking.load(std::memory_order_acquire) || !recording)
            return;
        ++pushes;
        // Values a push leaves behind are either all of program A or all of B.
        const Values& r = recording->received;
        // A program stored back from the parameters may differ from its
        // image in the last bits, so each value counts for the nearer one.
        bool isA = true, isB = true;
        for (int i = 0; i < kParams; ++i) {
            const bool nearerA = std::fabs(r[i] - programA[i]) < std::fabs(r[i] - programB[i]);
            isA = isA && nearerA;
            isB = isB && !nearerA;
        }
        if (!isA && !isB && recording->receivedMask == (1u << kParams) - 1)
            ++halfPrograms;
    }

    RecordingAlgo* recording = nullptr;
    Values programA{}, programB{};
    std::atomic<bool> checking{false};
    long pushes = 0;
    long halfPrograms = 0;
};

// Two program images that differ in every value.
std::vector<std::uint8_t> programImage(bool second)
{
    std::vector<std::uint8_t> bytes(kProgramBytes, 0);
    for (int i = 0; i < kParams; ++i) {
        float x = second ? 0.75f : 0.25f;
        if (i == 0 || i == 5 || i == 10 || i == 12 || i == 15 || i == 18)
            x = second ? 1.0f : 0.0f;
        std::uint32_t bits;
        std::memcpy(&bits, &x, 4);
        for (int k = 0; k < 4; ++k)
            bytes[i * 4 + k] = static_cast<std::uint8_t>(bits >> (24 - 8 * k));
    }
    platform::copyText(reinterpret_cast<char*>(bytes.data() + 76), second ? "B" : "A", bytes.size() - 76);
    return bytes;
}

Values physicalValues(const std::vector<std::uint8_t>& image)
{
    testhost::Instance probe;
    std::vector<std::uint8_t> copy = image;
    probe.dispatch(effSetChunk, 1, static_cast<VstIntPtr>(copy.size()), copy.data());
    Values v{};
    for (int i = 0; i < kParams; ++i)
        v[i] = probe->getOpcodes()->getValue(i);
    return v;
}

} // namespace

TEST(Stress, MainThreadCallsWhileAudioRuns)
{
    const std::vector<std::uint8_t> imageA = programImage(false), imageB = programImage(true);
    testhost::record() = testhost::HostRecord{};
    auto* plugin = new StressPlugIn(testhost::hostCallback);
    plugin->initialize();
    plugin->programA = physicalValues(imageA);
    plugin->programB = physicalValues(imageB);
    AEffect* e = plugin->getAeffect();
    auto dispatch = [e](VstInt32 op, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0) {
        return e->dispatcher(e, op, index, value, ptr, opt);
    };
    dispatch(effSetBlockSize, 0, 256);
    dispatch(effMainsChanged, 0, 1);

    std::atomic<bool> stop{false};
    std::atomic<bool> pauseAudio{false};
    std::atomic<bool> audioPaused{false};
    std::atomic<long> blocks{0};
    std::thread audio([&] {
        constexpr int kMax = 1024;
        testaudio::Block buffers(6, kMax);
        float** inPtr = buffers.in.get();
        float** outPtr = buffers.out.get();
        const int lengths[] = {256, 17, 1, 255, 128, 512, 3, 256, 1000};
        long n = 0;
        while (!stop.load()) {
            if (pauseAudio.load()) {
                audioPaused.store(true);
                std::this_thread::yield();
                continue;
            }
            audioPaused.store(false);
            const int frames = lengths[n % 9];
            for (int c = 0; c < 6; ++c)
                for (int i = 0; i < frames; ++i)
                    buffers.in[c][i] =
                        (n % 13 == 0) ? 0.0f : 0.9f * std::sin(0.02f * static_cast<float>(i + n) * (c + 1));
            e->processReplacing(e, inPtr, outPtr, frames);
            ++n;
            blocks.store(n);
        }
        audioPaused.store(true);
    });

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    auto running = [&] { return std::chrono::steady_clock::now() < deadline; };

    // Whole programs only: every push must hand over all of A or all of B.
    std::vector<std::uint8_t> bank(1400);
    for (int p = 0; p < 10; ++p)
        std::memcpy(bank.data() + p * kProgramBytes, (p % 2 ? imageB : imageA).data(), kProgramBytes);
    dispatch(effSetChunk, 0, 1400, bank.data());
    // The check starts once the audio thread has taken the bank's program.
    for (const long seen = blocks.load(); blocks.load() < seen + 3;)
        std::this_thread::yield();
    plugin->checking.store(true);
    const auto checkEnd = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    for (int i = 0; i < 20000 && std::chrono::steady_clock::now() < checkEnd; ++i) {
        // Room between loads, so that some passes find no load under way.
        if (i % 4 == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        switch (i % 3) {
        case 0: {
            std::vector<std::uint8_t> image = i % 2 ? imageB : imageA;
            dispatch(effSetChunk, 1, kProgramBytes, image.data());
            break;
        }
        case 1:
            dispatch(effSetProgram, 0, i % 10);
            break;
        default:
            dispatch(effSetChunk, 0, 1400, bank.data());
            break;
        }
    }
    plugin->checking.store(false);

    // Everything else a main thread does while audio runs.
    char text[64];
    for (int i = 0; i < 20000 && running(); ++i) {
        const int index = i % kParams;
        e->setParameter(e, index, static_cast<float>(i % 101) / 100.0f);
        dispatch(effGetParamDisplay, index, 0, text);
        if (i % 5 == 0) {
            platform::copyText(text, i % 2 ? "-12,5" : "on");
            dispatch(effString2Parameter, index, 0, text);
        }
        if (i % 7 == 0) {
            void* chunk = nullptr;
            dispatch(effGetChunk, i % 2, 0, &chunk);
        }
        if (i % 11 == 0)
            dispatch(effSetChunk, 0, 1400, bank.data());
        // The editor's path: automation goes through the host callback.
        if (i % 13 == 0)
            plugin->setParameterAutomated(index, 0.5f);
        if (i % 500 == 0) {
            // Configuration changes only between suspend and resume, with no
            // processing, as the interface allows.
            pauseAudio.store(true);
            while (!audioPaused.load())
                std::this_thread::yield();
            dispatch(effMainsChanged, 0, 0);
            dispatch(effSetSampleRate, 0, 0, nullptr, i % 1000 ? 48000.0f : 44100.0f);
            dispatch(effSetBlockSize, 0, 128 + (i % 3) * 128);
            dispatch(effMainsChanged, 0, 1);
            pauseAudio.store(false);
        }
    }
    stop.store(true);
    audio.join();

    std::printf("%ld blocks processed, %ld pushes checked for whole programs\n", blocks.load(), plugin->pushes);
    EXPECT_GT(blocks.load(), 100);
    EXPECT_GT(plugin->pushes, 0);
    EXPECT_EQ(plugin->halfPrograms, 0) << "of " << plugin->pushes << " pushes";
    dispatch(effClose);
}

// Some hosts change the sample rate while audio runs, against the interface's
// contract. The rebuild it triggers on the main thread must wait for a pass
// in progress before the algorithm goes, and a pass must never start on the
// one being replaced. (The shell's plain configuration fields are not meant
// for this, so ThreadSanitizer would rightly report them: it runs the test
// above only.)
TEST(Stress, RebuildWhileAudioRuns)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "configuration fields are shared here against the contract";
#endif
    testhost::Instance plugin;
    AEffect* e = plugin.effect();
    plugin.dispatch(effSetBlockSize, 0, 256);
    plugin.dispatch(effMainsChanged, 0, 1);
    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0};
    std::thread audio([&] {
        testaudio::Block buffers(6, 256, 0.3f);
        float** inPtr = buffers.in.get();
        float** outPtr = buffers.out.get();
        while (!stop.load()) {
            e->processReplacing(e, inPtr, outPtr, 64 + static_cast<int>(blocks.load() % 193));
            blocks.fetch_add(1);
        }
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    int rebuilds = 0;
    while (std::chrono::steady_clock::now() < deadline && rebuilds < 2000) {
        plugin.dispatch(effSetSampleRate, 0, 0, nullptr, rebuilds % 2 ? 44100.0f : 48000.0f);
        ++rebuilds;
    }
    stop.store(true);
    audio.join();
    std::printf("%d rebuilds against %ld blocks\n", rebuilds, blocks.load());
    EXPECT_EQ(plugin->getRebuildCount(), rebuilds + 1);
    EXPECT_TRUE(plugin->isReady());
}

namespace {

// Holds the audio thread inside its pass until the test lets it go.
class HeldPassPlugIn : public APVelmoranPlugIn
{
public:
    using APVelmoranPlugIn::APVelmoranPlugIn;
    void processBlock(float** inputs, float** outputs, VstInt32 frames) override
    {
        if (holdNext.exchange(false)) {
            inside.store(true);
            while (!release.load())
                std::this_thread::yield();
        }
        APVelmoranPlugIn::processBlock(inputs, outputs, frames);
    }
    std::atomic<bool> holdNext{false}, inside{false}, release{false};
};

} // namespace

// A rebuild from the main thread waits for the pass in progress and only then
// replaces the algorithm the pass is using.
TEST(Stress, RebuildWaitsForThePassInProgress)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "configuration fields are shared here against the contract";
#endif
    testhost::record() = testhost::HostRecord{};
    auto* plugin = new HeldPassPlugIn(testhost::hostCallback);
    plugin->initialize();
    AEffect* e = plugin->getAeffect();
    e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0.0f);
    ASSERT_EQ(plugin->getRebuildCount(), 1);

    testaudio::Block buffers(6, 64, 0.5f);
    float** inPtr = buffers.in.get();
    float** outPtr = buffers.out.get();
    plugin->holdNext.store(true);
    std::thread audio([&] { e->processReplacing(e, inPtr, outPtr, 64); });
    while (!plugin->inside.load())
        std::this_thread::yield();

    std::atomic<bool> rebuilt{false};
    std::thread main([&] {
        e->dispatcher(e, effSetSampleRate, 0, 0, nullptr, 48000.0f);
        rebuilt.store(true);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(rebuilt.load()) << "the rebuild went ahead while a pass was using the algorithm";
    EXPECT_EQ(plugin->getRebuildCount(), 1);
    plugin->release.store(true);
    audio.join();
    main.join();
    EXPECT_TRUE(rebuilt.load());
    EXPECT_EQ(plugin->getRebuildCount(), 2);
    EXPECT_TRUE(plugin->isReady());
    e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
}

// The editor opens and closes on the main thread while the audio thread runs
// and publishes meters into it (and a host automates from the audio thread):
// the audio side's calls into the editor never meet views being destroyed.
TEST(Stress, EditorOpensAndClosesWhileTheAudioThreadPublishesMeters)
{
    testhost::Instance plugin;
    plugin.dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    plugin.dispatch(effSetBlockSize, 0, 256);
    plugin.dispatch(effMainsChanged, 0, 1);
    AEffect* e = plugin.effect();
    // Every stage on, so that every meter entry moves.
    for (int i : {0, 5, 12, 15})
        e->setParameter(e, i, 1.0f);

    std::atomic<bool> stop{false};
    std::thread audio([&] {
        testhost::Buffers buffers(256, 6);
        int n = 0;
        while (!stop.load()) {
            for (int c = 0; c < 6; ++c) {
                for (int k = 0; k < 256; ++k)
                    buffers.in[c][k] = ((n + k) / 64) % 2 ? 0.9f : 0.0001f;
            }
            e->processReplacing(e, buffers.in.get(), buffers.out.get(), 256);
            e->setParameter(e, 6, static_cast<float>(n % 100) / 100.0f);
            ++n;
        }
    });
    for (int round = 0; round < 60; ++round) {
        ASSERT_EQ(plugin.dispatch(effEditOpen), 1);
        for (int k = 0; k < 5; ++k) {
            plugin.dispatch(effEditIdle);
            std::this_thread::yield();
        }
        plugin.dispatch(effEditClose);
    }
    stop.store(true);
    audio.join();
}

namespace {

VstIntPtr versionOnlyHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

} // namespace

// Hosts that scan or load plug-ins on several threads make instances at
// once: a construction writes nothing that every instance shares (the
// host's knob mode, which every editor follows, among it), so neither
// thread's instance disturbs the other's, and the mode a host set holds.
TEST(Stress, InstancesMadeOnTwoThreadsAtOnce)
{
    testhost::Instance first;
    ASSERT_EQ(first.dispatch(effSetEditKnobMode, 0, kCircularMode), 1);
    std::atomic<bool> go{false};
    auto make = [&go] {
        while (!go.load())
            std::this_thread::yield();
        for (int round = 0; round < 3; ++round) {
            AudioEffect* made = createEffectInstance(versionOnlyHost);
            ASSERT_NE(made, nullptr);
            AEffect* e = made->getAeffect();
            e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
        }
    };
    std::thread a(make), b(make);
    go.store(true);
    a.join();
    b.join();
    auto* editor = dynamic_cast<vst::AEffGUIEditor*>(first->getEditor());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->knobMode(), kCircularMode);
    first.dispatch(effSetEditKnobMode, 0, vst::AEffGUIEditor::kNoKnobMode);
}
