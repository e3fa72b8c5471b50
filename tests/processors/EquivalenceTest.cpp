// The optimised stages against the straightforward readings in Reference.h:
// the same samples and meter values, bit for bit, over awkward block sizes,
// programme material, parameter changes between blocks and in-place runs.
#include "KernelSets.h"
#include "Reference.h"
#include "Signals.h"

#include "processors/Compress.h"
#include "processors/Expand.h"
#include "processors/Gate.h"
#include "processors/Limit.h"
#include "processors/SoftClip.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using Process = std::function<void(float** in, float** out, int n)>;

// A run cycles through one list until the material is used up. The first list adds up to 108
// frames a round, with lengths on both sides of the 30-sample evaluation interval given to
// Compress and Expand, so evaluation points fall at the start, inside and at the end of blocks.
const std::vector<int> kBlockPatterns[] = {
    {1, 2, 3, 5, 7, 29, 30, 31},
    {255, 256, 257, 511, 1},
    {4096, 17},
    {1000},
};

// Long enough for parameter changes even with the largest blocks: the pattern of 4096 and 17 still
// gives 19 blocks, the last one shortened to fit.
constexpr int kFrames = 40000;

// Runs both over the material in blocks of the pattern; between blocks
// onBlock(blockIndex) may change parameters of both and compare meters.
void expectSameOutput(int channels, std::uint64_t seed, const std::vector<int>& blocks, bool inPlace,
                      const Process& fast, const Process& slow, const std::function<void(int)>& onBlock)
{
    // The material stays untouched as the source for both sides. Each block is copied out of it,
    // because an in-place run overwrites its input.
    const auto x = signals::material(channels, kFrames, seed);
    std::vector<std::vector<float>> fastIn(channels), fastOut(channels), slowIn(channels), slowOut(channels);
    std::vector<float*> fi(channels), fo(channels), si(channels), so(channels);
    int k = 0;
    for (int b = 0; k < kFrames; ++b) {
        // The last block is cut to what is left. With the pattern of 255, 256, 257, 511 and 1, 31
        // rounds cover 39680 frames, then 255 more, and the next block shrinks from 256 to 65.
        const int n = std::min<int>(blocks[b % blocks.size()], kFrames - k);
        // Called before the block is processed, so a meter compared here shows the state the
        // previous block left, and on block 0 the state of new stages.
        onBlock(b);
        for (int c = 0; c < channels; ++c) {
            fastIn[c].assign(x[c].begin() + k, x[c].begin() + k + n);
            slowIn[c] = fastIn[c];
            // The filler makes a sample that just one side leaves unwritten show up as a
            // difference. In an in-place run the fast side has its input there instead.
            fastOut[c].assign(n, -123.0f);
            slowOut[c].assign(n, -123.0f);
            // The pointers are taken again for each block, after the assigns, since a vector that
            // grows for a longer block may move its storage.
            fi[c] = fastIn[c].data();
            // Only the fast side ever works in place. The reference keeps separate input and
            // output, so its reading cannot be disturbed by its own writes.
            fo[c] = inPlace ? fastIn[c].data() : fastOut[c].data();
            si[c] = slowIn[c].data();
            so[c] = slowOut[c].data();
        }
        fast(fi.data(), fo.data(), n);
        slow(si.data(), so.data(), n);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                if (!signals::same(fo[c][i], so[c][i])) {
                    // The first difference ends this run, as FAIL returns from the function; the
                    // caller goes on with its next run. The frame printed counts from the start of
                    // the material, not of the block.
                    FAIL() << "channel " << c << " frame " << k + i << ": " << fo[c][i] << " vs reference " << so[c][i];
                }
        k += n;
    }
}

// Calls the body eight times, four patterns by two modes, with seeds 1 to 8 in a fixed order:
// pattern one gets 1 and 2, pattern two 3 and 4, and so on. Odd seeds run apart and even ones in
// place, so the trace of a failure also tells its seed.
template <typename Body> void forEachRun(Body body)
{
    int seed = 1;
    for (const auto& blocks : kBlockPatterns)
        for (bool inPlace : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "pattern starting " << blocks[0] << (inPlace ? ", in place" : ""));
            body(blocks, inPlace, seed++);
        }
}

// Every case runs with each kernel table.
class Equivalence : public kernelSets::EachSet
{
};

} // namespace

// ValuesIn makes one instance of each TEST_P below for every entry of kIsas, so a new entry there
// is covered without a change here.
INSTANTIATE_TEST_SUITE_P(Kernels, Equivalence, ::testing::ValuesIn(kernels::kIsas), kernelSets::paramName);

TEST_P(Equivalence, Compress)
{
    struct Settings
    {
        float threshold, ratio, attack, release, makeUp;
        int autoRelease;
    };
    // The rows mix ordinary values with edges: a threshold of 0, zero attack and release times, a
    // negative make-up gain, a ratio of 100, and automatic release both on and off.
    const Settings settings[] = {
        {-20, 4, 10, 100, 0, 1},    {-40, 2, 1, 50, 6, 0},    {0, 8, 0, 0, -3, 1},
        {-60, 20, 30, 1000, 12, 1}, {-70, 1.5f, 5, 10, 0, 0}, {-6.5f, 100, 0.1f, 3000, 0, 1},
    };
    for (float sampleRate : {44100.0f, 48000.0f, 96000.0f}) {
        for (int channels : {1, 2, 6}) {
            SCOPED_TRACE(::testing::Message() << sampleRate << " Hz, " << channels << " channels");
            forEachRun([&](const std::vector<int>& blocks, bool inPlace, int seed) {
                // Both sides must get the same constructor arguments, and both are new for each
                // run, so no detector or gain state carries over from another pattern.
                Compress fast(channels, sampleRate, 10, 100, 30, 0.8f);
                reference::Compress slow(channels, sampleRate, 10, 100, 30, 0.8f);
                auto onBlock = [&](int b) {
                    if (b % 7 == 0) {
                        // The seed shifts the starting row. With seed 1, block 0 takes row 1,
                        // block 7 row 2 and block 35 row 0. The shift matters for long blocks: 19
                        // blocks reach just three rows in one run, and the other seeds bring in
                        // the rest.
                        const Settings& s = settings[(b / 7 + seed) % std::size(settings)];
                        fast.setThreshold(s.threshold), slow.setThreshold(s.threshold);
                        fast.setRatio(s.ratio), slow.setRatio(s.ratio);
                        fast.setAttack(s.attack), slow.setAttack(s.attack);
                        fast.setRelease(s.release), slow.setRelease(s.release);
                        fast.setMakeUpGain(s.makeUp), slow.setMakeUpGain(s.makeUp);
                        // The stage takes an int where the reference has a plain bool field, hence
                        // the comparison with zero.
                        fast.setAutoRelease(s.autoRelease), slow.autoRelease = s.autoRelease != 0;
                    }
                    // Three and seven share no factor, so the meter is compared at varying
                    // distances from a parameter change, and on every 21st block directly after
                    // the setters.
                    if (b % 3 == 0) {
                        ASSERT_TRUE(signals::same(fast.getGainReductionDb(), slow.getGainReductionDb())) << b;
                    }
                };
                expectSameOutput(
                    channels, seed, blocks, inPlace, [&](float** i, float** o, int n) { fast.process(i, o, n); },
                    [&](float** i, float** o, int n) { slow.process(i, o, n); }, onBlock);
            });
        }
    }
}

TEST_P(Equivalence, Expand)
{
    // Six rows, moved on every five blocks below. They include a ratio of 1, where the curve asks
    // for practically no gain change.
    const std::pair<float, float> settings[] = {{-20, 2}, {-40, 4}, {-60, 1}, {-10, 1.5f}, {-80, 10}, {-46.99f, 2}};
    for (float sampleRate : {44100.0f, 96000.0f}) {
        for (int channels : {1, 2, 6}) {
            SCOPED_TRACE(::testing::Message() << sampleRate << " Hz, " << channels << " channels");
            forEachRun([&](const std::vector<int>& blocks, bool inPlace, int seed) {
                Expand fast(channels, sampleRate, 100, 1, 30, 0.8f);
                reference::Expand slow(channels, sampleRate, 100, 1, 30, 0.8f);
                auto onBlock = [&](int b) {
                    if (b % 5 == 0) {
                        auto [t, r] = settings[(b / 5 + seed) % std::size(settings)];
                        fast.setThreshold(t), slow.setThreshold(t);
                        fast.setRatio(r), slow.setRatio(r);
                    }
                    // Read on every block and after the setters, so a setter that disturbed the
                    // meter on one side alone would show as well.
                    ASSERT_TRUE(signals::same(fast.getGainDb(), slow.getGainDb())) << b;
                };
                expectSameOutput(
                    channels, seed, blocks, inPlace, [&](float** i, float** o, int n) { fast.process(i, o, n); },
                    [&](float** i, float** o, int n) { slow.process(i, o, n); }, onBlock);
            });
        }
    }
}

TEST_P(Equivalence, Gate)
{
    struct Settings
    {
        float threshold, attack, release, hold;
    };
    // Zero attack and zero hold are included, and holds up to 200, so that some holds run across
    // many of the short blocks.
    const Settings settings[] = {
        {-60, 1, 10, 50}, {-40, 0, 100, 0}, {-20, 5, 1, 200}, {-75, 0.1f, 500, 10}, {-66.99f, 1, 10, 1}};
    for (float sampleRate : {44100.0f, 48000.0f}) {
        for (int channels : {1, 2, 6}) {
            SCOPED_TRACE(::testing::Message() << sampleRate << " Hz, " << channels << " channels");
            forEachRun([&](const std::vector<int>& blocks, bool inPlace, int seed) {
                Gate fast(channels, sampleRate, 1, 10, 10, 0.8f);
                reference::Gate slow(channels, sampleRate, 1, 10, 10, 0.8f);
                auto onBlock = [&](int b) {
                    if (b % 6 == 0) {
                        const Settings& s = settings[(b / 6 + seed) % std::size(settings)];
                        fast.setThreshold(s.threshold), slow.setThreshold(s.threshold);
                        fast.setAttack(s.attack), slow.setAttack(s.attack);
                        fast.setRelease(s.release), slow.setRelease(s.release);
                        fast.setHold(s.hold), slow.setHold(s.hold);
                    }
                    // The state is compared as well as the samples, because two gates can be in
                    // different states and still give equal output for a while.
                    ASSERT_EQ(fast.getState(), slow.state) << b;
                };
                // The gate takes a second set of input pointers, here the same as the first. In an
                // in-place run all three sets therefore name the same buffers, and the stage must
                // have read a sample from both inputs before it writes over it.
                expectSameOutput(
                    channels, seed, blocks, inPlace, [&](float** i, float** o, int n) { fast.process(i, o, i, n); },
                    [&](float** i, float** o, int n) { slow.process(i, o, i, n); }, onBlock);
            });
        }
    }
}

TEST_P(Equivalence, Limit)
{
    // The ceilings go from -40 up to 3, above full scale, and one row has a release of 0.
    const std::pair<float, float> settings[] = {{-0.025f, 1}, {-6, 10}, {-20, 100}, {0, 1}, {-40, 0}, {3, 50}};
    for (float sampleRate : {44100.0f, 48000.0f, 96000.0f}) {
        for (int channels : {1, 2, 6}) {
            SCOPED_TRACE(::testing::Message() << sampleRate << " Hz, " << channels << " channels");
            forEachRun([&](const std::vector<int>& blocks, bool inPlace, int seed) {
                Limit fast(channels, sampleRate, 1);
                reference::Limit slow(channels, sampleRate, 1);
                auto onBlock = [&](int b) {
                    if (b % 4 == 0) {
                        auto [ceiling, release] = settings[(b / 4 + seed) % std::size(settings)];
                        fast.setCeiling(ceiling), slow.setCeiling(ceiling);
                        fast.setRelease(release), slow.setRelease(release);
                    }
                    // The flag is taken exactly once per block on each side. Keep the reads
                    // paired: an extra one on one side could put the two out of step if taking the
                    // flag clears it.
                    ASSERT_EQ(fast.takeLimitFlag(), slow.takeLimitFlag()) << b;
                };
                expectSameOutput(
                    channels, seed, blocks, inPlace, [&](float** i, float** o, int n) { fast.process(i, o, n); },
                    [&](float** i, float** o, int n) { slow.process(i, o, n); }, onBlock);
            });
        }
    }
}

TEST_P(Equivalence, SoftClipOverProgrammeMaterial)
{
    for (int channels : {1, 6}) {
        forEachRun([&](const std::vector<int>& blocks, bool inPlace, int seed) {
            SoftClip fast(channels);
            // The reference is a free function that keeps nothing between calls, and there are no
            // parameters to change, so the block callback is empty.
            expectSameOutput(
                channels, seed, blocks, inPlace, [&](float** i, float** o, int n) { fast.process(i, o, n); },
                [&](float** i, float** o, int n) { reference::softClip(i, o, channels, n); }, [](int) {});
        });
    }
}

// Every magnitude whose cube the shaping takes, and the special values,
// through the four-sample path and the one-sample tail.
TEST_P(Equivalence, SoftClipOverEveryBentMagnitude)
{
    SoftClip clip(1);
    const float start = 0.59f, end = 1.5f;
    // For positive floats, adding one to the bit pattern gives the next larger float. The loop
    // below thus skips no value from 0.59 to 1.5, about 11 million magnitudes, each with both
    // signs. The copy through memcpy avoids reading a float through an integer pointer.
    std::uint32_t bits;
    std::memcpy(&bits, &start, 4);
    std::vector<float> in, out;
    for (float m = start; m <= end; ++bits, std::memcpy(&m, &bits, 4)) {
        in.push_back(m);
        in.push_back(-m);
    }
    for (float v : {0.0f, -0.0f, INFINITY, -INFINITY, NAN, 1e-40f, -1e-40f, 1e30f})
        in.push_back(v);
    in.push_back(0.7f); // an odd count leaves a tail
    // Apart, and in place (the samples near a rounding midpoint are shaped
    // again from inputs the kernel kept).
    for (bool inPlace : {false, true}) {
        // Copied afresh for each pass: the in-place pass takes its input from this vector, which
        // the pass before has overwritten. The original input stays intact for computing the
        // expected values.
        out = in;
        float* i = in.data();
        float* o = out.data();
        clip.process(inPlace ? &o : &i, &o, int(in.size()));
        std::size_t mismatches = 0;
        for (std::size_t k = 0; k < in.size(); ++k) {
            const float x = in[k];
            // The reference shape is given positive magnitudes only, and the sign is put back
            // outside. Zeros of either sign and NaN fail both comparisons, so they are expected to
            // come out as they went in.
            const float expected = x > 0 ? reference::softClipShape(x) : (x < 0 ? -reference::softClipShape(-x) : x);
            // The count goes up only on a mismatch, and just the first five are printed. Without
            // that limit a wrong kernel could print millions of lines; the total is checked after
            // the loop.
            if (!signals::same(out[k], expected) && mismatches++ < 5)
                ADD_FAILURE() << (inPlace ? "in place, " : "") << "input " << x << " (" << std::hexfloat << x
                              << "): " << out[k] << " vs " << expected;
        }
        EXPECT_EQ(mismatches, 0u);
    }
}

// Host samples that are not ordinary: NaN, infinities, denormals, huge
// values. The stages need not make sense of them, but they must treat them
// exactly as the plain readings do (a NaN poisons the detector state there
// too); checked on fresh stages per kind, after some ordinary material.
TEST_P(Equivalence, SpecialSampleValues)
{
    const float specials[] = {NAN, INFINITY, -INFINITY, 1e-40f, -1e-45f, 3e38f, -0.0f};
    for (float special : specials) {
        SCOPED_TRACE(special);
        const int channels = 2;
        auto material = [&](float** in, int k0, int n) {
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < n; ++i) {
                    const int k = k0 + i;
                    // Channel 0 gets the special value at frames 350, 1050 and so on, channel 1
                    // one frame later. The first block of 301 is therefore ordinary throughout,
                    // and the sine runs on across blocks because it uses the absolute frame.
                    in[c][i] = (k % 700 == 350 + c) ? special : 0.3f * std::sin(0.01f * float(k) + float(c));
                }
        };
        Compress comp(channels, 44100, 10, 100, 30, 0.8f);
        reference::Compress rcomp(channels, 44100, 10, 100, 30, 0.8f);
        Expand exp(channels, 44100, 100, 1, 30, 0.8f);
        reference::Expand rexp(channels, 44100, 100, 1, 30, 0.8f);
        Gate gate(channels, 44100, 1, 10, 10, 0.8f);
        reference::Gate rgate(channels, 44100, 1, 10, 10, 0.8f);
        Limit limit(channels, 44100, 1);
        reference::Limit rlimit(channels, 44100, 1);
        SoftClip clip(channels);
        limit.setCeiling(-3), rlimit.setCeiling(-3);
        gate.setThreshold(-20), rgate.setThreshold(-20);
        // Blocks of 301 are one more than a multiple of both 30 and 10, so the evaluation points
        // move by one sample from block to block.
        for (int k = 0; k < 6000; k += 301) {
            testaudio::ChannelBuffers a(channels, 301), b(channels, 301);
            material(a.get(), k, 301);
            material(b.get(), k, 301);
            // The five stages form a chain, each working in place on what the one before left. The
            // order must be the same on both sides, since a special value may reach later stages
            // already changed.
            gate.process(a.get(), a.get(), a.get(), 301), rgate.process(b.get(), b.get(), b.get(), 301);
            comp.process(a.get(), a.get(), 301), rcomp.process(b.get(), b.get(), 301);
            exp.process(a.get(), a.get(), 301), rexp.process(b.get(), b.get(), 301);
            clip.process(a.get(), a.get(), 301), reference::softClip(b.get(), b.get(), channels, 301);
            limit.process(a.get(), a.get(), 301), rlimit.process(b.get(), b.get(), 301);
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < 301; ++i)
                    ASSERT_TRUE(signals::same(a[c][i], b[c][i]))
                        << "frame " << k + i << ": " << a[c][i] << " vs " << b[c][i];
            // Meters and the flag are compared too, as a difference in them need not show in the
            // samples of this block.
            ASSERT_TRUE(signals::same(comp.getGainReductionDb(), rcomp.getGainReductionDb()));
            ASSERT_TRUE(signals::same(exp.getGainDb(), rexp.getGainDb()));
            ASSERT_EQ(limit.takeLimitFlag(), rlimit.takeLimitFlag());
        }
    }
}

// One sample beyond any audio, then quiet material long enough for the
// detectors to let go of it: its square, at most the ceiling of 1e36
// (whether the true square fits a float or overflows), goes on exactly as
// the plain readings take it, on fresh stages per value.
TEST_P(Equivalence, AHugeSampleCountsAsTheCeilingOfTheSquare)
{
    // The square of 1e18 is about the ceiling itself, that of 1.5e18 is 2.25e36, above it but
    // still a finite float, and those of 1e20 and 3e38 overflow.
    for (float huge : {1.0e18f, -1.5e18f, 1.0e20f, 3.0e38f}) {
        SCOPED_TRACE(huge);
        const int channels = 2;
        Compress comp(channels, 44100, 10, 100, 30, 0.8f);
        reference::Compress rcomp(channels, 44100, 10, 100, 30, 0.8f);
        Expand exp(channels, 44100, 100, 1, 30, 0.8f);
        reference::Expand rexp(channels, 44100, 100, 1, 30, 0.8f);
        Gate gate(channels, 44100, 1, 10, 10, 0.8f);
        reference::Gate rgate(channels, 44100, 1, 10, 10, 0.8f);
        // The quiet sine has an amplitude of 0.003, about -50 dB, which lies below all the
        // thresholds set here. Once the huge sample has faded from a detector, its level crosses
        // the threshold, and the frame where that happens must match.
        gate.setThreshold(-40), rgate.setThreshold(-40);
        comp.setThreshold(-30), rcomp.setThreshold(-30);
        exp.setThreshold(-40), rexp.setThreshold(-40);
        exp.setRatio(2), rexp.setRatio(2);
        for (int k = 0; k < 12000; k += 300) {
            // Each stage on its own: what one let through does not hide what the next does.
            for (int stage = 0; stage < 3; ++stage) {
                testaudio::ChannelBuffers a(channels, 300), b(channels, 300);
                for (int c = 0; c < channels; ++c)
                    for (int i = 0; i < 300; ++i)
                        a[c][i] = b[c][i] = 0.003f * std::sin(0.01f * float(k + i) + float(c));
                // Only the first block has the huge sample, in channel 1 alone. The stages keep
                // their state over the 39 blocks that follow, so the whole decay is compared.
                if (k == 0)
                    a[1][50] = b[1][50] = huge;
                if (stage == 0)
                    gate.process(a.get(), a.get(), a.get(), 300), rgate.process(b.get(), b.get(), b.get(), 300);
                else if (stage == 1)
                    comp.process(a.get(), a.get(), 300), rcomp.process(b.get(), b.get(), 300);
                else
                    exp.process(a.get(), a.get(), 300), rexp.process(b.get(), b.get(), 300);
                for (int c = 0; c < channels; ++c)
                    for (int i = 0; i < 300; ++i)
                        ASSERT_TRUE(signals::same(a[c][i], b[c][i]))
                            << "stage " << stage << ", frame " << k + i << ": " << a[c][i] << " vs " << b[c][i];
            }
            ASSERT_TRUE(signals::same(comp.getGainReductionDb(), rcomp.getGainReductionDb()));
            ASSERT_TRUE(signals::same(exp.getGainDb(), rexp.getGainDb()));
        }
    }
}

// Evaluation intervals other than the frame's 30 and 10, down to none at all.
TEST_P(Equivalence, OtherEvaluationIntervals)
{
    // An interval of 1 evaluates at every sample, and 7 does not divide either block length used
    // below, 13 or 300. With 0 and -3 there is no evaluation.
    for (int interval : {1, 2, 7, 0, -3}) {
        SCOPED_TRACE(interval);
        Compress comp(2, 44100, 10, 100, interval, 0.8f);
        reference::Compress rcomp(2, 44100, 10, 100, interval, 0.8f);
        Expand exp(2, 44100, 100, 1, interval, 0.8f);
        reference::Expand rexp(2, 44100, 100, 1, interval, 0.8f);
        Gate gate(2, 44100, 1, 10, interval, 0.8f);
        reference::Gate rgate(2, 44100, 1, 10, interval, 0.8f);
        gate.setHold(5), rgate.setHold(5);
        exp.setThreshold(-40), rexp.setThreshold(-40);
        // Here the fast side runs in place from the gate on, while the reference gate writes to a
        // separate buffer. After the gate, both sides work on the output buffer alone, so each
        // stage hears the one before it.
        expectSameOutput(
            2, 77, {13, 300}, true,
            [&](float** i, float** o, int n) {
                gate.process(i, o, i, n);
                comp.process(o, o, n);
                exp.process(o, o, n);
            },
            [&](float** i, float** o, int n) {
                rgate.process(i, o, i, n);
                rcomp.process(o, o, n);
                rexp.process(o, o, n);
            },
            [](int) {});
    }
}
