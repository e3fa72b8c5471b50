// The whole frame against a straightforward reading of it built from the
// plain stages of tests/processors/Reference.h: silence, idling and the
// stages' return to rest, the non-finite guard, the chain on copies and the
// hand-back to the host, bit for bit. Channel layouts as hosts give them
// (every channel live, six buffers with two live, in place, outputs over
// other inputs), stage combinations, parameter changes and awkward block
// lengths; each kernel table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "processing/APVelmoranAlgo.h"
#include "processing/APVelmoranParameters.h"
#include "tests/processors/KernelSets.h"
#include "tests/processors/Reference.h"
#include "tests/processors/Signals.h"

namespace {

constexpr int kBlock = 512;

float finite(float x)
{
    return std::isfinite(x) ? x : 0.0f;
}

// x + 0.5 truncated, as the switch setters read it (the values here are
// ordinary 0 and 1).
int toSwitch(float x)
{
    const float r = x + 0.5f;
    return static_cast<int>(r);
}

// The frame read plainly: every step as the algorithm describes it, on
// copies, one sample at a time in the stages.
struct ReferenceFrame
{
    ReferenceFrame(int channelCount, int sampleRate)
        : channels(channelCount), rate(sampleRate), silenceLimit(rate / 10),
          gate(channelCount, float(rate), 1, 10, 10, 0.8f), comp(channelCount, float(rate), 10, 100, 30, 0.8f),
          exp(channelCount, float(rate), 100, 1, 30, 0.8f), limit(channelCount, float(rate), 1),
          clean(channelCount, std::vector<float>(kBlock)), work(channelCount, std::vector<float>(kBlock))
    {
    }

    // At rest every stage is as a new build given the values set so far.
    void rest()
    {
        gate = reference::Gate(channels, float(rate), 1, 10, 10, 0.8f);
        comp = reference::Compress(channels, float(rate), 10, 100, 30, 0.8f);
        exp = reference::Expand(channels, float(rate), 100, 1, 30, 0.8f);
        limit = reference::Limit(channels, float(rate), 1);
        for (int index = 0; index < velmoran::kParameterCount; ++index)
            if (set[index])
                apply(index, values[index]);
    }

    // What the gate meter reads: idling, nothing passes.
    float gateState() const { return idle ? 0.0f : gate.state; }

    void setParameter(int index, float x)
    {
        set[index] = true;
        values[index] = x;
        apply(index, x);
    }

    void apply(int index, float x)
    {
        using namespace velmoran;
        switch (index) {
        case kGateOn:
            gateOn = toSwitch(x);
            break;
        case kGateThreshold:
            gate.setThreshold(x);
            break;
        case kGateAttack:
            gate.setAttack(x);
            break;
        case kGateRelease:
            gate.setRelease(x);
            break;
        case kGateHold:
            gate.setHold(x);
            break;
        case kCompOn:
            compOn = toSwitch(x);
            break;
        case kCompThreshold:
            comp.setThreshold(x);
            break;
        case kCompRatio:
            comp.setRatio(x);
            break;
        case kCompAttack:
            comp.setAttack(x);
            break;
        case kCompRelease:
            comp.setRelease(x);
            break;
        case kCompAutoRelease:
            comp.autoRelease = toSwitch(x) != 0;
            break;
        case kCompMakeUp:
            comp.setMakeUpGain(x);
            break;
        case kExpOn:
            expOn = toSwitch(x);
            break;
        case kExpThreshold:
            exp.setThreshold(x);
            break;
        case kExpRatio:
            exp.setRatio(x);
            break;
        case kLimitOn:
            limitOn = toSwitch(x);
            break;
        case kLimitCeiling:
            limit.setCeiling(x - 0.025f);
            break;
        case kLimitRelease:
            limit.setRelease(x);
            break;
        case kSoftClipOn:
            softClipOn = toSwitch(x);
            break;
        default:
            break;
        }
    }

    void process(float** in, float** out, int n)
    {
        for (int offset = 0; offset < n; offset += kBlock) {
            const int m = std::min(kBlock, n - offset);
            std::vector<float*> i(channels), o(channels);
            for (int c = 0; c < channels; ++c)
                i[c] = in[c] + offset, o[c] = out[c] + offset;
            slice(i.data(), o.data(), m);
        }
    }

    bool sound(float** in, int i) const
    {
        for (int c = 0; c < channels; ++c)
            if (!(in[c][i] >= -1e-9f && in[c][i] <= 1e-9f))
                return true;
        return false;
    }

    // Silence is counted per slice for idling, per sample for the return
    // to rest; more than the limit of either and the stages rest.
    void slice(float** in, float** out, int n)
    {
        int first = 0;
        while (first < n && !sound(in, first))
            ++first;
        if (first == n) {
            silentSamples += n;
            quiet += n;
            if (silentSamples > silenceLimit && !idle) {
                rest();
                idle = true;
            }
            run(in, out, 0, n);
            return;
        }
        silentSamples = 0;
        int last = n - 1; // before the output overwrites an in-place input
        while (!sound(in, last))
            --last;
        const bool fromRest = idle || quiet + first > silenceLimit;
        quiet = n - 1 - last;
        if (fromRest) {
            run(in, out, 0, first);
            if (!idle)
                rest();
            idle = false;
            run(in, out, first, n - first);
        } else {
            run(in, out, 0, n);
        }
    }

    void run(float** whole, float** wholeOut, int from, int n)
    {
        std::vector<float*> inAt(channels), outAt(channels);
        for (int c = 0; c < channels; ++c)
            inAt[c] = whole[c] + from, outAt[c] = wholeOut[c] + from;
        float** in = inAt.data();
        float** out = outAt.data();
        if (idle || !(gateOn || compOn || expOn || softClipOn || limitOn)) {
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < n; ++i)
                    out[c][i] = finite(in[c][i]);
            return;
        }
        std::vector<float*> x(channels), y(channels);
        for (int c = 0; c < channels; ++c) {
            for (int i = 0; i < n; ++i)
                clean[c][i] = finite(in[c][i]);
            x[c] = clean[c].data();
            y[c] = work[c].data();
        }
        float** cur = x.data();
        if (gateOn)
            gate.process(cur, y.data(), cur, n), cur = y.data();
        if (compOn)
            comp.process(cur, y.data(), n), cur = y.data();
        if (expOn)
            exp.process(cur, y.data(), n), cur = y.data();
        if (softClipOn)
            reference::softClip(cur, y.data(), channels, n), cur = y.data();
        if (limitOn)
            limit.process(cur, y.data(), n), cur = y.data();
        for (int c = 0; c < channels; ++c)
            std::memmove(out[c], cur[c], sizeof(float) * static_cast<std::size_t>(n));
    }

    int channels;
    int rate;
    int silenceLimit;
    int silentSamples = 0;
    long long quiet = 0; // consecutive silent samples up to now
    bool idle = false;
    bool set[velmoran::kParameterCount] = {};
    float values[velmoran::kParameterCount] = {};
    reference::Gate gate;
    reference::Compress comp;
    reference::Expand exp;
    reference::Limit limit;
    int gateOn = 1, compOn = 1, expOn = 0, limitOn = 0, softClipOn = 0;
    std::vector<std::vector<float>> clean, work;
};

// How the host hands over its buffers.
enum class Buffers
{
    separate, // inputs and outputs apart
    inPlace,  // each output is its input
    crossed,  // output c is input c + 1 (the last one its own), so writing one clobbers another's input
    shifted,  // output c is input c moved by shift samples, so each lies partly over its own input
};

struct Layout
{
    const char* name;
    int channels;
    int live; // channels beyond carry +0 only, now and then a -0 or a denormal
    Buffers buffers;
    int shift = 0; // shifted: out[c] = in[c] + shift
};

// Programme material with loud passages (beyond full scale, for the
// limiter and the soft clipper), silences long enough to idle, and a few
// non-finite samples.
std::vector<std::vector<float>> makeMaterial(const Layout& layout, int frames, std::uint64_t seed)
{
    auto x = signals::material(layout.live, frames, seed);
    x.resize(static_cast<std::size_t>(layout.channels), std::vector<float>(static_cast<std::size_t>(frames), 0.0f));
    for (int c = 0; c < layout.live; ++c)
        for (int i = 0; i < frames; ++i) {
            if ((i / 9000) % 4 == 1)
                x[c][i] *= 3.0f;
            if ((i / 9000) % 7 == 5)
                x[c][i] = 0.0f; // 9000 silent frames: more than a tenth of a second
        }
    if (layout.live > 0) {
        x[0][31000] = std::numeric_limits<float>::quiet_NaN();
        x[layout.live - 1][47001] = std::numeric_limits<float>::infinity();
    }
    for (int c = layout.live; c < layout.channels; ++c) {
        x[c][20000 + 311 * c] = -0.0f;
        x[c][52000 + 97 * c] = 1e-40f;
    }
    return x;
}

struct Setting
{
    int index;
    float value;
};

void apply(APVelmoranAlgo& fast, ReferenceFrame& slow, const std::vector<Setting>& settings)
{
    for (const Setting& s : settings)
        fast.setParameter(s.index, s.value), slow.setParameter(s.index, s.value);
}

using namespace velmoran;

// The stages on in each case, and what changes every few blocks.
struct Chain
{
    const char* name;
    std::vector<Setting> start;
    std::vector<std::vector<Setting>> changes;
};

const Chain kChains[] = {
    {"compressor",
     {{kGateOn, 0},
      {kCompOn, 1},
      {kCompThreshold, -12.29f},
      {kCompRatio, 2.72f},
      {kCompAttack, 1},
      {kCompMakeUp, 3.28f}},
     {{{kCompThreshold, -30}, {kCompMakeUp, 0}}, {{kCompAutoRelease, 0}, {kCompRatio, 8}}, {{kCompThreshold, -12}}}},
    {"limiter",
     {{kGateOn, 0}, {kCompOn, 0}, {kLimitOn, 1}, {kLimitCeiling, -5.79f}, {kLimitRelease, 73.5f}},
     {{{kLimitCeiling, -1}}, {{kLimitCeiling, -20}, {kLimitRelease, 5}}, {{kLimitCeiling, 0}}}},
    {"gate",
     {{kGateOn, 1}, {kCompOn, 0}, {kGateThreshold, -31.21f}},
     {{{kGateThreshold, -50}, {kGateHold, 50}}, {{kGateThreshold, -20}, {kGateAttack, 0}}}},
    {"expander and soft clipper",
     {{kGateOn, 0}, {kCompOn, 0}, {kExpOn, 1}, {kExpThreshold, -40}, {kExpRatio, 2.55f}, {kSoftClipOn, 1}},
     {{{kExpThreshold, -20}, {kExpRatio, 10}}, {{kSoftClipOn, 0}}, {{kSoftClipOn, 1}}}},
    {"all five",
     {{kGateOn, 1},
      {kGateThreshold, -47.49f},
      {kGateHold, 111.1f},
      {kCompOn, 1},
      {kCompMakeUp, 5.75f},
      {kExpOn, 1},
      {kExpRatio, 2.82f},
      {kLimitOn, 1},
      {kLimitCeiling, -10},
      {kSoftClipOn, 1}},
     {{{kCompThreshold, -40}, {kCompRatio, 4}}, {{kLimitCeiling, -3}}, {{kCompOn, 0}}, {{kCompOn, 1}, {kGateOn, 0}}}},
    {"all off", {{kGateOn, 0}, {kCompOn, 0}}, {{{kSoftClipOn, 1}}, {{kSoftClipOn, 0}}}},
};

const Layout kLayouts[] = {
    {"two channels", 2, 2, Buffers::separate},
    {"six inputs, two live", 6, 2, Buffers::separate},
    {"six inputs, two live, in place", 6, 2, Buffers::inPlace},
    {"six live, in place", 6, 6, Buffers::inPlace},
    {"six live, crossed", 6, 6, Buffers::crossed},
    {"one channel, in place", 1, 1, Buffers::crossed},
};

const std::vector<int> kBlockPatterns[] = {
    {512}, {1, 95, 96, 97, 300, 512, 7}, {1500, 64}, // longer than the block size: slices
};

constexpr int kFrames = 72000;

// Runs both frames over the layout's material; false (with a failure
// recorded) at the first sample that differs. The reference always works on
// buffers of its own: what the host must find in its outputs does not depend
// on where it put them.
void expectSameFrames(const Chain& chain, const Layout& layout, const std::vector<int>& blocks, std::uint64_t seed)
{
    const int rate = 48000;
    const int channels = layout.channels;
    APVelmoranAlgo fast(channels, rate, channels, kBlock);
    ReferenceFrame slow(channels, rate);
    fast.prepare();
    apply(fast, slow, chain.start);
    const auto x = makeMaterial(layout, kFrames, seed);
    // The frame's host buffers: channels + 1 of them, so that the crossed
    // layout can shift by one, each with room for the shifted layout's
    // outputs on either side.
    const int pad = std::abs(layout.shift);
    std::vector<std::vector<float>> fastStore(channels + 1), slowIn(channels), slowOut(channels);
    std::vector<float*> fi(channels), fo(channels), si(channels), so(channels);
    int k = 0;
    for (int b = 0; k < kFrames; ++b) {
        const int n = std::min<int>(blocks[static_cast<std::size_t>(b) % blocks.size()], kFrames - k);
        if (b % 9 == 8 && !chain.changes.empty())
            apply(fast, slow, chain.changes[static_cast<std::size_t>(b / 9) % chain.changes.size()]);
        for (int c = 0; c <= channels; ++c) {
            fastStore[c].assign(static_cast<std::size_t>(n) + 2 * static_cast<std::size_t>(pad), -123.0f);
            if (c < channels) {
                std::copy_n(x[c].begin() + k, n, fastStore[c].begin() + pad);
                slowIn[c].assign(x[c].begin() + k, x[c].begin() + k + n);
                slowOut[c].assign(static_cast<std::size_t>(n), -321.0f);
                si[c] = slowIn[c].data(), so[c] = slowOut[c].data();
            }
        }
        for (int c = 0; c < channels; ++c) {
            fi[c] = fastStore[c].data() + pad;
            int target = c, shift = 0;
            switch (layout.buffers) {
            case Buffers::separate:
            case Buffers::inPlace:
                break;
            case Buffers::crossed:
                target = c + 1 < channels ? c + 1 : c;
                break;
            case Buffers::shifted:
                shift = layout.shift;
                break;
            }
            fo[c] = fastStore[target].data() + pad + shift;
        }
        std::vector<std::vector<float>> fastOut;
        if (layout.buffers == Buffers::separate) {
            // Distinct outputs for every channel.
            fastOut.assign(channels, std::vector<float>(static_cast<std::size_t>(n), -321.0f));
            for (int c = 0; c < channels; ++c)
                fo[c] = fastOut[c].data();
        }
        fast.process(fi.data(), fo.data(), n);
        slow.process(si.data(), so.data(), n);
        for (int c = 0; c < channels; ++c) {
            // The crossed layout's last two outputs share a buffer: the last
            // channel's is what it holds.
            if (c + 1 < channels && fo[c] == fo[c + 1])
                continue;
            for (int i = 0; i < n; ++i)
                if (!signals::same(fo[c][i], so[c][i])) {
                    ADD_FAILURE() << "channel " << c << " frame " << k + i << ": " << fo[c][i] << " vs reference "
                                  << so[c][i];
                    return;
                }
        }
        ASSERT_TRUE(signals::same(fast.getCompressorReduction(), slow.comp.getGainReductionDb())) << "block " << b;
        ASSERT_TRUE(signals::same(fast.getExpanderGain(), slow.exp.getGainDb())) << "block " << b;
        ASSERT_EQ(fast.getGateState(), slow.gateState()) << "block " << b;
        ASSERT_EQ(fast.takeLimiterFlag(), float(slow.limit.takeLimitFlag())) << "block " << b;
        k += n;
    }
}

class FrameEquivalence : public kernelSets::EachSet
{
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Kernels, FrameEquivalence, ::testing::ValuesIn(kernels::kIsas), kernelSets::paramName);

// Every chain in each of the layouts with every block pattern, up to the
// first difference.
template <std::size_t N> void expectEveryChain(const Layout (&layouts)[N], std::uint64_t seed)
{
    for (const Chain& chain : kChains)
        for (const Layout& layout : layouts)
            for (const auto& blocks : kBlockPatterns) {
                SCOPED_TRACE(std::string(chain.name) + ", " + layout.name + ", blocks from " +
                             std::to_string(blocks[0]));
                expectSameFrames(chain, layout, blocks, seed++);
                if (::testing::Test::HasFailure())
                    return;
            }
}

TEST_P(FrameEquivalence, EveryChainLayoutAndBlockPattern)
{
    expectEveryChain(kLayouts, 11);
}

// Hosts may hand each output over its own input a few samples on or back:
// the frame must not overwrite input it has not read yet, neither within a
// block (writing the host's outputs directly, copying the input forward)
// nor across the slices of a long call.
TEST_P(FrameEquivalence, OutputsOverlappingTheirOwnInputAtAnOffset)
{
    const Layout layouts[] = {
        {"two live, one back", 2, 2, Buffers::shifted, -1},     {"two live, one on", 2, 2, Buffers::shifted, 1},
        {"six live, 37 back", 6, 6, Buffers::shifted, -37},     {"six live, 37 on", 6, 6, Buffers::shifted, 37},
        {"six, two live, 300 on", 6, 2, Buffers::shifted, 300}, {"one, 7 back", 1, 1, Buffers::shifted, -7},
    };
    expectEveryChain(layouts, 101);
}
