// The processing frame: silence and idling, the chain's switches, the values
// its setters hand the stages, the hand-back to the host buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "processing/APVelmoranAlgo.h"
#include "tests/support/ChannelBuffers.h"

namespace {

constexpr int kRate = 44100;
constexpr int kBlock = 512;

// Counts the frame's calls into the algorithm.
class CountingAlgo : public APVelmoranAlgo
{
public:
    CountingAlgo(int channels = 2) : APVelmoranAlgo(channels, kRate, channels, kBlock) {}
    void reset() override
    {
        ++resets;
        APVelmoranAlgo::reset();
    }
    void prepare() override
    {
        ++prepares;
        APVelmoranAlgo::prepare();
    }
    int resets = 0;
    int prepares = 0;
};

// A sine per channel at level; the outputs hold -7 until written.
struct Block : testaudio::Block
{
    Block(int channels, int frames, float level) : testaudio::Block(channels, frames, 0.0f, -7.0f)
    {
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < frames; ++i)
                in[c][i] = level * std::sin(0.05f * static_cast<float>(i + 1) * static_cast<float>(c + 1));
    }
};

void switchAll(APVelmoranAlgo& algo, float on)
{
    for (int index : {0, 5, 12, 15, 18})
        algo.setParameter(index, on);
}

} // namespace

TEST(Frame, AllStagesOffOutputEqualsInput)
{
    APVelmoranAlgo algo(6, kRate, 6, kBlock);
    ASSERT_TRUE(algo.isValid());
    switchAll(algo, 0.0f);
    algo.prepare();
    for (int frames : {1, 7, kBlock}) {
        Block b(6, frames, 0.8f);
        algo.process(b.in.get(), b.out.get(), frames);
        EXPECT_EQ(b.out, b.in) << frames;
    }
}

TEST(Frame, LongSilenceResetsOnceAndThenPassesInputThrough)
{
    CountingAlgo algo;
    algo.prepare();
    algo.prepares = 0;
    Block silence(2, kBlock, 0.0f);
    // 4410 samples is the limit at 44.1 kHz: the ninth block of 512 passes it.
    for (int block = 0; block < 20; ++block) {
        algo.process(silence.in.get(), silence.out.get(), kBlock);
        EXPECT_EQ(algo.resets, block >= 8 ? 1 : 0) << "block " << block;
        EXPECT_EQ(algo.isIdle(), block >= 8);
    }
    // Within the silence bound, but not zero: still silent, copied unchanged.
    Block whisper(2, kBlock, 1e-9f);
    algo.process(whisper.in.get(), whisper.out.get(), kBlock);
    EXPECT_EQ(whisper.out, whisper.in);
    EXPECT_EQ(algo.resets, 1);

    Block signal(2, kBlock, 0.5f);
    algo.process(signal.in.get(), signal.out.get(), kBlock);
    EXPECT_FALSE(algo.isIdle());
    EXPECT_EQ(algo.prepares, 1) << "the returning signal is processed after prepare";
}

// Just above the silence bound is signal, however long it lasts.
TEST(Frame, LevelJustAboveTheSilenceBoundNeverIdles)
{
    for (float level : {2e-9f, -2e-9f}) {
        SCOPED_TRACE(level);
        CountingAlgo algo;
        algo.prepare();
        Block b(2, kBlock, 0.0f);
        for (auto& channel : b.in)
            std::fill(channel.begin(), channel.end(), level);
        // 20 blocks are 10240 samples, more than twice the 4410 of the limit.
        for (int block = 0; block < 20; ++block) {
            algo.process(b.in.get(), b.out.get(), kBlock);
            ASSERT_FALSE(algo.isIdle()) << "block " << block;
        }
        EXPECT_EQ(algo.resets, 0);
    }
}

TEST(Frame, ShortSilenceChangesNothingAndTheCountStartsAgain)
{
    CountingAlgo algo;
    Block silence(2, kBlock, 0.0f);
    Block signal(2, kBlock, 0.5f);
    for (int round = 0; round < 3; ++round) {
        for (int block = 0; block < 8; ++block) // 4096 samples: below the limit
            algo.process(silence.in.get(), silence.out.get(), kBlock);
        algo.process(signal.in.get(), signal.out.get(), kBlock);
    }
    EXPECT_EQ(algo.resets, 0);
    EXPECT_FALSE(algo.isIdle());
}

TEST(Frame, SoftClipperAloneHasNoLatency)
{
    APVelmoranAlgo algo(1, kRate, 1, kBlock);
    switchAll(algo, 0.0f);
    algo.setParameter(18, 1.0f);
    algo.prepare();
    Block b(1, kBlock, 0.0f);
    b.in[0][5] = 0.5f;
    algo.process(b.in.get(), b.out.get(), kBlock);
    EXPECT_GT(b.out[0][5], 0.0f);
    EXPECT_EQ(b.out[0][4], 0.0f);
    EXPECT_EQ(b.out[0][6], 0.0f);
    EXPECT_EQ(algo.getLatency(), 0);
}

// The ceiling the limiter receives sits 0.025 dB below the parameter: a
// steady full-scale tone settles with its peaks exactly there.
TEST(Frame, LimiterAloneHoldsTheTonesPeakJustBelowTheParameter)
{
    APVelmoranAlgo algo(2, kRate, 2, kBlock);
    switchAll(algo, 0.0f);
    algo.setParameter(15, 1.0f);
    algo.setParameter(16, -6.0f);
    algo.prepare();
    // 441 Hz: a hundred samples a period, so that samples fall on the crests;
    // the second channel runs a radian behind, below the first's peaks.
    const double step = 2.0 * std::acos(-1.0) * 441.0 / kRate;
    Block b(2, kBlock, 0.0f);
    float settledPeak = 0.0f;
    long t = 0;
    for (int block = 0; block * kBlock < kRate; ++block) {
        for (int i = 0; i < kBlock; ++i, ++t)
            for (int c = 0; c < 2; ++c)
                b.in[c][i] = static_cast<float>(std::sin(step * static_cast<double>(t) + static_cast<double>(c)));
        algo.process(b.in.get(), b.out.get(), kBlock);
        if (t > kRate / 2)
            for (const auto& channel : b.out)
                for (float x : channel)
                    settledPeak = std::max(settledPeak, std::fabs(x));
    }
    EXPECT_NEAR(settledPeak, std::pow(10.0, (-6.0 - 0.025) / 20.0), 2e-6);
}

TEST(Frame, OnlyTheAlgorithmsOutputChannelsAreWritten)
{
    APVelmoranAlgo algo(2, kRate, 2, kBlock);
    Block b(6, 64, 0.3f);
    algo.process(b.in.get(), b.out.get(), 64);
    for (int c = 2; c < 6; ++c)
        for (float x : b.out[c])
            ASSERT_EQ(x, -7.0f) << "channel " << c;
}

// Non-finite samples from upstream are silence to the chain: the result is
// that of the same block with zeros in their place, and nothing after it is
// poisoned.
TEST(Frame, NonFiniteInputIsSilenceToTheChain)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (float allOn : {0.0f, 1.0f}) {
        APVelmoranAlgo poisoned(2, kRate, 2, kBlock), reference(2, kRate, 2, kBlock);
        for (APVelmoranAlgo* algo : {&poisoned, &reference}) {
            switchAll(*algo, allOn);
            algo->prepare();
        }
        for (int block = 0; block < 6; ++block) {
            Block a(2, kBlock, 1.2f), b(2, kBlock, 1.2f);
            if (block == 1)
                for (int i : {0, 17, 300, kBlock - 1}) {
                    a.in[i % 2][i] = i % 3 ? nan : (i % 2 ? inf : -inf);
                    b.in[i % 2][i] = 0.0f;
                }
            poisoned.process(a.in.get(), a.out.get(), kBlock);
            reference.process(b.in.get(), b.out.get(), kBlock);
            ASSERT_EQ(a.out, b.out) << "block " << block << (allOn ? " all on" : " all off");
        }
    }
}

// The guard after the chain clears only what is not finite: the largest
// finite magnitudes, which the open gate passes on as they came, leave as
// they came.
TEST(Frame, TheLargestFiniteSamplesComeThroughTheGuard)
{
    const float largest = std::numeric_limits<float>::max();
    const float values[] = {largest, -largest, 0x1p127f, -0x1.fffffcp127f};
    APVelmoranAlgo algo(2, kRate, 2, kBlock);
    switchAll(algo, 0.0f);
    algo.setParameter(0, 1.0f); // the gate alone, open to everything above -60 dB
    algo.prepare();
    std::vector<float> heard;
    for (int block = 0; block < 2; ++block) {
        Block b(2, kBlock, 0.5f);
        if (block == 0)
            for (int k = 0; k < 4; ++k)
                b.in[k % 2][100 + 50 * k] = values[k];
        algo.process(b.in.get(), b.out.get(), kBlock);
        for (const auto& channel : b.out)
            for (float x : channel)
                if (std::fabs(x) > 1.0f)
                    heard.push_back(x);
    }
    std::vector<float> expected(std::begin(values), std::end(values));
    std::ranges::sort(expected);
    std::ranges::sort(heard);
    EXPECT_EQ(heard, expected);
}

// Values no stage is built for, handed to the setters directly (the plug-in
// limits what it hands on; another caller need not): a stage whose state
// goes non-finite starts again from rest, the block keeps only finite
// samples, and once the value is sound again the chain is sound again.
// With the soft clipper and the limiter off, infinities reach the guard as
// well as NaNs.
TEST(Frame, AStageWhoseStateWentNonFiniteStartsFromRest)
{
    struct Case
    {
        int index;
        float broken, sound;
    };
    const float huge = 3.0e38f;
    const Case cases[] = {
        {7, -1.0f, 4.0f},    // the compressor's ratio
        {8, -1.0f, 10.0f},   // the compressor's attack, ms
        {13, huge, -40.0f},  // the expander's threshold, dB
        {14, -huge, 2.0f},   // the expander's ratio
        {2, -huge, 1.0f},    // the gate's attack, ms
        {16, huge, -0.3f},   // the limiter's ceiling, dB
        {17, -1.0f, 100.0f}, // the limiter's release, ms
        {11, huge, 0.0f},    // the compressor's make-up, dB
    };
    for (const bool clipped : {true, false})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.index) + (clipped ? ", clipped" : ", not clipped"));
            APVelmoranAlgo algo(2, kRate, 2, kBlock);
            switchAll(algo, 1.0f);
            if (!clipped) {
                algo.setParameter(15, 0.0f); // the limiter
                algo.setParameter(18, 0.0f); // the soft clipper
            }
            algo.prepare();
            algo.setParameter(c.index, c.broken);
            for (int block = 0; block < 8; ++block) {
                Block b(2, kBlock, 1.2f);
                algo.process(b.in.get(), b.out.get(), kBlock);
                for (const auto& channel : b.out)
                    for (float x : channel)
                        ASSERT_TRUE(std::isfinite(x)) << "block " << block;
            }
            algo.setParameter(c.index, c.sound);
            float peak = 0.0f;
            for (int block = 0; block < 8; ++block) {
                Block b(2, kBlock, 0.5f);
                algo.process(b.in.get(), b.out.get(), kBlock);
                for (const auto& channel : b.out)
                    for (float x : channel) {
                        ASSERT_TRUE(std::isfinite(x)) << "block " << block << " after the value came back";
                        peak = std::max(peak, std::fabs(x));
                    }
            }
            EXPECT_GT(peak, 0.05f) << "the audio comes through again";
        }
}

// A call longer than the block size is taken in slices of the block size,
// each with its own silence test: silence that crosses the idle limit inside
// the long call, and the signal that returns in it, give the same samples
// and the same resets as the slices given one by one.
TEST(Frame, LongCallEqualsItsSlices)
{
    constexpr int kLong = 12 * kBlock + 100;
    auto signalAt = [](int i, int c) {
        // Silence from 700 to 6000 (longer than the 4410 of the limit).
        if (i >= 700 && i < 6000)
            return 0.0f;
        return 0.7f * std::sin(0.01f * static_cast<float>(i) * static_cast<float>(c + 1));
    };
    Block whole(2, kLong, 0.0f), sliced(2, kLong, 0.0f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < kLong; ++i)
            whole.in[c][i] = sliced.in[c][i] = signalAt(i, c);
    CountingAlgo a, b;
    for (CountingAlgo* algo : {&a, &b}) {
        switchAll(*algo, 1.0f);
        algo->prepare();
    }
    a.process(whole.in.get(), whole.out.get(), kLong);
    for (int offset = 0; offset < kLong; offset += kBlock) {
        float* in[2] = {sliced.in[0].data() + offset, sliced.in[1].data() + offset};
        float* out[2] = {sliced.out[0].data() + offset, sliced.out[1].data() + offset};
        b.process(in, out, std::min(kBlock, kLong - offset));
    }
    EXPECT_EQ(a.resets, 1);
    EXPECT_EQ(a.resets, b.resets);
    EXPECT_EQ(a.prepares, b.prepares);
    EXPECT_EQ(whole.out, sliced.out);
    EXPECT_EQ(a.getBlockSize(), kBlock);
}

namespace {

// An algorithm that reports a latency, as a chain with a compensated
// look-ahead would: the bypass then needs a ring of that length.
class LatentAlgo : public APVelmoranAlgo
{
public:
    explicit LatentAlgo(int samples) : APVelmoranAlgo(2, kRate, 2, kBlock), latency(samples) {}
    int getLatency() override { return latency; }
    int bypassRoom() const { return bypass.getCapacity(); }
    int bypassDelay() { return bypass.getLatency(); }
    int latency;
};

} // namespace

// The bypass's ring is had on the main thread when the latency is known
// (reserveLatency, on resume), for that latency only; prepare, which the
// audio thread also runs, sets the delay within the room it finds.
TEST(Frame, BypassHasRoomForTheLatencyOnlyOnceReserved)
{
    struct Case
    {
        int latency;
        int room; // after reserveLatency
    };
    for (Case c : {Case{0, 0}, Case{87, 87}, Case{kRate + 5, kRate}}) {
        SCOPED_TRACE(c.latency);
        LatentAlgo algo(c.latency);
        ASSERT_TRUE(algo.isValid());
        EXPECT_EQ(algo.bypassRoom(), 0);
        algo.prepare(); // no room yet: no delay either
        EXPECT_EQ(algo.bypassDelay(), 0);
        EXPECT_TRUE(algo.reserveLatency());
        EXPECT_EQ(algo.bypassRoom(), c.room);
        algo.prepare();
        EXPECT_EQ(algo.bypassDelay(), c.room);
    }
}

// With a latency the bypass runs on behind the chain without touching what
// the chain gives the host.
TEST(Frame, BypassRunningOffLeavesTheChainsOutput)
{
    APVelmoranAlgo plain(2, kRate, 2, kBlock);
    LatentAlgo latent(87);
    latent.reserveLatency();
    for (APVelmoranAlgo* algo : {&plain, static_cast<APVelmoranAlgo*>(&latent)}) {
        switchAll(*algo, 1.0f);
        algo->prepare();
    }
    for (int block = 0; block < 4; ++block) {
        Block a(2, kBlock, 0.9f), b(2, kBlock, 0.9f);
        plain.process(a.in.get(), a.out.get(), kBlock);
        latent.process(b.in.get(), b.out.get(), kBlock);
        ASSERT_EQ(a.out, b.out) << "block " << block;
    }
}

namespace {

using Signal = std::vector<std::vector<float>>; // per channel

// Every stage on, with settings that the passage below moves.
void switchOnAndSet(APVelmoranAlgo& algo)
{
    switchAll(algo, 1.0f);
    const float settings[][2] = {{1, -40.0f}, {4, 20.0f},   {6, -24.0f}, {7, 4.0f},   {8, 1.0f},  {9, 40.0f},
                                 {11, 6.0f},  {13, -35.0f}, {14, 2.0f},  {16, -3.0f}, {17, 20.0f}};
    for (const auto& s : settings)
        algo.setParameter(static_cast<int>(s[0]), s[1]);
}

// Loud stretches for the compressor, the limiter and the soft clipper,
// quiet ones below the expander's threshold and the gate's, a pause shorter
// than the silence limit; sound from its first sample on.
Signal passage(int channels, int frames)
{
    Signal x(static_cast<std::size_t>(channels), std::vector<float>(static_cast<std::size_t>(frames)));
    const float levels[] = {0.9f, 0.05f, 1.6f, 0.003f, 0.3f, 0.0f, 0.7f};
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i) {
            const float level = levels[(i / 2900) % 7];
            x[c][i] = level * (0.6f * std::sin(0.031f * static_cast<float>(i) * static_cast<float>(c + 1)) +
                               0.4f * std::sin(0.0037f * static_cast<float>(i * (c + 2)) + 0.5f));
        }
    return x;
}

Signal silence(int channels, int frames)
{
    return Signal(static_cast<std::size_t>(channels), std::vector<float>(static_cast<std::size_t>(frames), 0.0f));
}

Signal join(const std::vector<Signal>& parts)
{
    Signal all(parts[0].size());
    for (const Signal& part : parts)
        for (std::size_t c = 0; c < all.size(); ++c)
            all[c].insert(all[c].end(), part[c].begin(), part[c].end());
    return all;
}

// The algorithm's output for x in host blocks of the given length.
Signal render(APVelmoranAlgo& algo, const Signal& x, int block)
{
    Signal in = x;
    Signal out = silence(static_cast<int>(x.size()), static_cast<int>(x[0].size()));
    const int frames = static_cast<int>(x[0].size());
    std::vector<float*> i(x.size()), o(x.size());
    for (int at = 0; at < frames; at += block) {
        for (std::size_t c = 0; c < x.size(); ++c)
            i[c] = in[c].data() + at, o[c] = out[c].data() + at;
        algo.process(i.data(), o.data(), std::min(block, frames - at));
    }
    return out;
}

Signal freshRender(const Signal& x, int block)
{
    APVelmoranAlgo fresh(static_cast<int>(x.size()), kRate, static_cast<int>(x.size()), kBlock);
    switchOnAndSet(fresh);
    fresh.prepare();
    return render(fresh, x, block);
}

// Frames [from, from + count) of every channel.
Signal part(const Signal& x, int from, int count)
{
    Signal y(x.size());
    for (std::size_t c = 0; c < x.size(); ++c)
        y[c].assign(x[c].begin() + from, x[c].begin() + from + count);
    return y;
}

} // namespace

// After more silence than the limit (4410 samples here) every stage is at
// rest and takes up the sound at its first sample, as a fresh build does:
// the evaluation intervals start again there, whatever block the sound
// comes back in and however many silent samples went before (none of the
// counts below is a multiple of the gate's 10 or the compressor's 30).
TEST(Frame, SoundAfterSilencePastTheLimitRendersAsAFreshBuild)
{
    const int frames = 20300; // the passage and its tail
    const Signal x = passage(2, frames);
    for (int block : {kBlock, 300, 1}) {
        const Signal fresh = freshRender(x, block);
        for (int pause : {4411, 4999, 9013}) {
            SCOPED_TRACE(testing::Message() << "blocks of " << block << ", " << pause << " silent frames before");
            APVelmoranAlgo algo(2, kRate, 2, kBlock);
            switchOnAndSet(algo);
            algo.prepare();
            const Signal out = render(algo, join({silence(2, pause), x}), block);
            EXPECT_EQ(part(out, 0, pause), silence(2, pause));
            ASSERT_EQ(part(out, pause, frames), fresh);
        }
    }
}

// Play, stop, play the same passage again, twice: each bounce is the same,
// sample for sample, and the fresh build's, although the stages, the
// automatic release and the evaluation grid had all moved before. A
// setting changed while stopped counts as in a fresh build with it: with
// the automatic release switched off, the release is the one set, not the
// last the automatic release chose.
TEST(Frame, RepeatedBouncesAfterAStopAreIdentical)
{
    const int frames = 20300;
    const Signal x = passage(2, frames);
    const Signal fresh = freshRender(x, kBlock);
    APVelmoranAlgo algo(2, kRate, 2, kBlock);
    switchOnAndSet(algo);
    algo.prepare();
    EXPECT_EQ(render(algo, x, kBlock), fresh);
    render(algo, silence(2, 6000), kBlock);
    EXPECT_EQ(render(algo, x, kBlock), fresh) << "second bounce";
    render(algo, silence(2, 7001), 300);
    EXPECT_EQ(render(algo, x, kBlock), fresh) << "third bounce";

    render(algo, silence(2, 5003), kBlock);
    algo.setParameter(10, 0.0f);
    APVelmoranAlgo manual(2, kRate, 2, kBlock);
    switchOnAndSet(manual);
    manual.setParameter(10, 0.0f);
    manual.prepare();
    EXPECT_EQ(render(algo, x, kBlock), render(manual, x, kBlock)) << "automatic release switched off";
}

// Idling, the meters read what the stages do in silence: no reduction on
// either bar, the gate closed, the limiter's lamp off, and a flag the
// limiter raised before the silence is not kept for a later read.
TEST(Frame, MetersAtRestOnceIdle)
{
    APVelmoranAlgo algo(2, kRate, 2, kBlock);
    switchOnAndSet(algo);
    algo.setParameter(4, 500.0f); // the gate holds open through the silence
    algo.setParameter(16, -12.0f);
    algo.prepare();
    Block loud(2, kBlock, 1.5f), quiet(2, kBlock, 0.0f);
    for (int block = 0; block < 40; ++block)
        algo.process(loud.in.get(), loud.out.get(), kBlock);
    EXPECT_EQ(algo.getGateState(), 2.0f);
    EXPECT_EQ(algo.takeLimiterFlag(), 1.0f);
    algo.process(loud.in.get(), loud.out.get(), kBlock); // raises the flag again, left unread
    for (int block = 0; block < 8; ++block)              // 4096 samples, below the limit
        algo.process(quiet.in.get(), quiet.out.get(), kBlock);
    ASSERT_FALSE(algo.isIdle());
    EXPECT_LT(algo.getCompressorReduction(), -1.0f) << "still releasing";
    EXPECT_LT(algo.getExpanderGain(), -1.0f) << "the silence lies below the expander's threshold";
    EXPECT_EQ(algo.getGateState(), 2.0f) << "holding";
    algo.process(quiet.in.get(), quiet.out.get(), kBlock);
    ASSERT_TRUE(algo.isIdle());
    EXPECT_EQ(algo.getCompressorReduction(), 0.0f);
    EXPECT_EQ(algo.getExpanderGain(), 0.0f);
    EXPECT_EQ(algo.getGateState(), 0.0f);
    EXPECT_EQ(algo.takeLimiterFlag(), 0.0f);
}
