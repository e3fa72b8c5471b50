// Creation, identity, suspend/resume, the rebuild rules, speaker
// arrangements, the processing pass's hand-over of values and meters, and
// what the plug-in does with host values it cannot use.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "TestHost.h"
#include "platform/Text.h"
#include "processing/APVelmoranAlgo.h"

using namespace vst;
using testhost::Buffers;
using testhost::Instance;

namespace {

// Arrangement storage for n channels on the stack, as hosts pass it.
struct Arrangement
{
    // The storage is one VstSpeakerArrangement whatever the count, so a count such as 1 << 30
    // describes more speakers than there is memory behind it.
    explicit Arrangement(VstInt32 channels)
    {
        a.type = 1;
        a.numChannels = channels;
    }
    VstSpeakerArrangement a{};
};

// The input arrangement travels as an integer in the value argument and the output arrangement as
// the pointer. Both live on this function's stack, so the plug-in may use them during the call but
// not keep their addresses.
void setArrangement(Instance& plugin, VstInt32 inputs, VstInt32 outputs, VstIntPtr expected)
{
    Arrangement in(inputs), out(outputs);
    EXPECT_EQ(plugin.dispatch(effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&in.a), &out.a), expected)
        << inputs << " in, " << outputs << " out";
}

// Logs the setter calls it receives, in order.
class LoggingAlgo : public APVelmoranAlgo
{
public:
    using APVelmoranAlgo::APVelmoranAlgo;
    // Notes the call first and then forwards it, so the algorithm still receives its values and
    // processes as usual.
    void setParameter(int index, float x) override
    {
        calls.push_back({index, x});
        APVelmoranAlgo::setParameter(index, x);
    }
    struct Call
    {
        int index;
        float value;
    };
    std::vector<Call> calls;
};

class LoggingPlugIn : public APVelmoranPlugIn
{
public:
    using APVelmoranPlugIn::APVelmoranPlugIn;
    void createAlgorithm(VstInt32 inputs, VstInt32 rate, VstInt32 outputs) override
    {
        auto made = std::make_unique<LoggingAlgo>(inputs, rate, outputs, blockSize);
        logging = made.get();
        algo = std::move(made);
    }
    LoggingAlgo* logging = nullptr; // the algorithm algo holds
};

} // namespace

TEST(Lifecycle, IdentityRightAfterCreation)
{
    Instance plugin;
    ASSERT_NE(plugin.get(), nullptr);
    const AEffect* e = plugin.effect();
    EXPECT_EQ(e->magic, kEffectMagic);
    EXPECT_EQ(e->uniqueID, 0x514C4D36);
    EXPECT_EQ(e->numInputs, 6);
    EXPECT_EQ(e->numOutputs, 6);
    EXPECT_EQ(e->numParams, 19);
    EXPECT_EQ(e->numPrograms, 10);
    EXPECT_EQ(e->version, 1);
    EXPECT_EQ(e->initialDelay, 0);
    // Compared as a whole, so an additional flag fails the test as much as a missing one.
    EXPECT_EQ(e->flags, effFlagsCanReplacing | effFlagsProgramChunks | effFlagsHasEditor);
    EXPECT_EQ(plugin.dispatch(effGetProgram), 0);
    // Creation alone builds no algorithm; that waits for the first resume, when the host has had
    // its chance to set rate, block size and arrangement.
    EXPECT_EQ(plugin->getAlgorithm(), nullptr);
    EXPECT_FALSE(plugin->isReady());

    char text[64] = {};
    EXPECT_EQ(plugin.dispatch(effGetEffectName, 0, 0, text), 1);
    EXPECT_STREQ(text, "Velmoran");
    EXPECT_EQ(plugin.dispatch(effGetVendorString, 0, 0, text), 1);
    EXPECT_STREQ(text, "Quillmark International");
    EXPECT_EQ(plugin.dispatch(effGetProductString, 0, 0, text), 0);
    EXPECT_EQ(plugin.dispatch(effGetVstVersion), 2400);
    EXPECT_EQ(plugin.dispatch(effGetPlugCategory), kPlugCategEffect);
    EXPECT_EQ(plugin.dispatch(effGetVendorVersion), 0);
    EXPECT_EQ(plugin.dispatch(effGetTailSize), 0);
    EXPECT_EQ(plugin.dispatch(effSetBypass, 0, 1), 0);
    char query[] = "receiveVstMidiEvent";
    EXPECT_EQ(plugin.dispatch(effCanDo, 0, 0, query), 0);
    // With 19 parameters, 18 is the last valid index.
    EXPECT_EQ(plugin.dispatch(effCanBeAutomated, 18), 1);
}

// effMainsChanged with value 1 resumes and with 0 suspends. The second resume finds the
// configuration of the first build unchanged and keeps the algorithm.
TEST(Lifecycle, ResumeBuildsOnceWhileNothingChanges)
{
    Instance plugin;
    plugin.dispatch(effMainsChanged, 0, 1);
    ASSERT_TRUE(plugin->isReady());
    EXPECT_EQ(plugin->getRebuildCount(), 1);
    plugin.dispatch(effMainsChanged, 0, 0);
    plugin.dispatch(effMainsChanged, 0, 1);
    EXPECT_EQ(plugin->getRebuildCount(), 1);
}

namespace {

// A 220 Hz tone on every channel, from sample `from` on.
void fillTone(Buffers& b, long from)
{
    for (auto& channel : b.in)
        for (size_t i = 0; i < channel.size(); ++i)
            channel[i] = 0.8f * static_cast<float>(std::sin(
                                    2.0 * M_PI * 220.0 * static_cast<double>(from + static_cast<long>(i)) / 44100.0));
}

void processInBlocks(Instance& plugin, Buffers& b, int block)
{
    const int total = static_cast<int>(b.in[0].size());
    for (int offset = 0; offset < total; offset += block) {
        float* in[6];
        float* out[6];
        for (int c = 0; c < 6; ++c) {
            in[c] = b.in[c].data() + offset;
            out[c] = b.out[c].data() + offset;
        }
        plugin.process(in, out, std::min(block, total - offset));
    }
}

} // namespace

// After suspend and resume the plug-in continues exactly as a freshly built
// one would on the same audio: nothing from before the suspend comes out and
// every gain starts from rest (program 7 runs every stage, the automatic
// release among them).
TEST(Lifecycle, SuspendAndResumeStartTheStagesFromRest)
{
    constexpr int kBlock = 256;
    constexpr int kBefore = 10 * kBlock + 100;
    constexpr int kAfter = 12 * kBlock;
    auto start = [&](Instance& plugin) {
        plugin.dispatch(effSetBlockSize, 0, kBlock);
        plugin.dispatch(effSetProgram, 0, 7);
        plugin.dispatch(effMainsChanged, 0, 1);
    };
    Instance suspended;
    start(suspended);
    Buffers before(kBefore);
    fillTone(before, 0);
    processInBlocks(suspended, before, kBlock);
    suspended.dispatch(effMainsChanged, 0, 0);
    suspended.dispatch(effMainsChanged, 0, 1);
    EXPECT_EQ(suspended->getRebuildCount(), 1);
    Buffers after(kAfter);
    fillTone(after, kBefore);
    processInBlocks(suspended, after, kBlock);

    Instance fresh;
    start(fresh);
    Buffers expected(kAfter);
    fillTone(expected, kBefore);
    processInBlocks(fresh, expected, kBlock);
    for (int c = 0; c < 6; ++c)
        for (int i = 0; i < kAfter; ++i)
            ASSERT_EQ(after.out[c][i], expected.out[c][i]) << "channel " << c << ", sample " << i;
}

// Each stage with a delay line alone, and all of them: loud audio, suspend,
// resume, then silence. What comes out must be silence; before, the gate's
// and the limiter's lines replayed the audio from before the suspend.
TEST(Lifecycle, SuspendClearsEveryDelayLine)
{
    struct Case
    {
        const char* name;
        std::vector<VstInt32> switches; // switch parameters turned on
    } cases[] = {{"gate", {0}}, {"compressor", {5}}, {"limiter", {15}}, {"all", {0, 5, 12, 15, 18}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Instance plugin;
        plugin.dispatch(effSetBlockSize, 0, 512);
        for (VstInt32 index : {0, 5, 12, 15, 18})
            plugin.effect()->setParameter(plugin.effect(), index, 0.0f);
        for (VstInt32 index : c.switches)
            plugin.effect()->setParameter(plugin.effect(), index, 1.0f);
        plugin.dispatch(effMainsChanged, 0, 1);
        Buffers loud(2048);
        fillTone(loud, 0);
        processInBlocks(plugin, loud, 512);
        ASSERT_NE(loud.out[0][2047], 0.0f);
        plugin.dispatch(effMainsChanged, 0, 0);
        plugin.dispatch(effMainsChanged, 0, 1);
        Buffers silence(512, 6, 0.0f, -7.0f);
        processInBlocks(plugin, silence, 512);
        int replayed = 0;
        for (const auto& channel : silence.out)
            replayed +=
                static_cast<int>(std::count_if(channel.begin(), channel.end(), [](float x) { return x != 0.0f; }));
        EXPECT_EQ(replayed, 0) << "samples from before the suspend";
    }
}

// The counts run 1, 1, 2, 3. The first resume builds, and 44100 is the rate already in force, so
// it changes nothing. 48000 rebuilds inside the call, but the configuration that resume compares
// against is still the one from the first resume, so the next resume builds once more.
TEST(Lifecycle, SampleRateRebuildsAtOnceAndOnTheNextResume)
{
    Instance plugin;
    plugin.dispatch(effMainsChanged, 0, 1);
    plugin.dispatch(effMainsChanged, 0, 0);
    plugin.dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
    EXPECT_EQ(plugin->getRebuildCount(), 1) << "same rate";
    plugin.dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    EXPECT_EQ(plugin->getRebuildCount(), 2);
    plugin.dispatch(effMainsChanged, 0, 1);
    EXPECT_EQ(plugin->getRebuildCount(), 3) << "the last configuration still holds the old rate";
}

// The latency query answers the delay of the stages switched on now, with
// or without an algorithm, and an impulse through the algorithm comes out
// exactly that many samples late; the latency reported to the host stays 0.
TEST(Lifecycle, LatencyQueryAnswersTheDelayOfTheStagesOn)
{
    struct Rate
    {
        float hz;
        int stage; // each of gate, compressor, limiter
    };
    for (Rate rate : {Rate{44100.0f, 87}, Rate{48000.0f, 95}, Rate{96000.0f, 191}}) {
        for (int mask = 0; mask < 8; ++mask) {
            const bool gateOn = mask & 1, compOn = mask & 2, limitOn = mask & 4;
            SCOPED_TRACE(testing::Message()
                         << rate.hz << " Hz, gate " << gateOn << ", compressor " << compOn << ", limiter " << limitOn);
            Instance plugin;
            plugin.dispatch(effSetSampleRate, 0, 0, nullptr, rate.hz);
            AEffect* e = plugin.effect();
            const float on[] = {gateOn ? 1.0f : 0.0f, compOn ? 1.0f : 0.0f, 0.0f, limitOn ? 1.0f : 0.0f, 1.0f};
            const VstInt32 switches[] = {0, 5, 12, 15, 18}; // the expander off, the soft clipper on
            for (int k = 0; k < 5; ++k)
                e->setParameter(e, switches[k], on[k]);
            const int expected = rate.stage * (gateOn + compOn + limitOn);
            EXPECT_EQ(plugin.dispatch(effVendorSpecific, CPluginBasis::kLatencyQuery), expected) << "before resume";
            plugin.dispatch(effMainsChanged, 0, 1);
            EXPECT_EQ(plugin.dispatch(effVendorSpecific, CPluginBasis::kLatencyQuery), expected);
            EXPECT_EQ(e->initialDelay, 0);

            Buffers b(1024);
            for (auto& channel : b.in)
                channel[3] = 0.5f;
            plugin.process(b.in.get(), b.out.get(), 1024);
            const auto& out = b.out[0];
            const auto peak =
                std::max_element(out.begin(), out.end(), [](float x, float y) { return std::fabs(x) < std::fabs(y); });
            EXPECT_EQ(peak - out.begin(), 3 + expected);
            EXPECT_GT(std::fabs(*peak), 0.1f);
        }
    }
}

// A host that announced 256 frames passes one block of 1024 in the middle of
// a tone: the output equals that of the same tone in blocks of 256, sample
// for sample, and nothing is rebuilt (a rebuild would lose the look-ahead
// audio and start every gain over).
TEST(Lifecycle, LongBlockGoesInSlicesOfTheBlockSize)
{
    constexpr int kBlock = 256;
    constexpr int kTotal = 16 * kBlock;
    auto run = [&](const std::vector<int>& lengths, Instance& plugin) {
        plugin.dispatch(effSetBlockSize, 0, kBlock);
        plugin.dispatch(effSetProgram, 0, 7); // every stage on
        plugin.dispatch(effMainsChanged, 0, 1);
        Buffers b(kTotal);
        for (int c = 0; c < 6; ++c)
            for (int i = 0; i < kTotal; ++i)
                b.in[c][i] = 0.8f * static_cast<float>(std::sin(2.0 * M_PI * 220.0 * i / 44100.0));
        int offset = 0;
        for (int n : lengths) {
            float* in[6];
            float* out[6];
            for (int c = 0; c < 6; ++c) {
                in[c] = b.in[c].data() + offset;
                out[c] = b.out[c].data() + offset;
            }
            plugin.process(in, out, n);
            offset += n;
        }
        EXPECT_EQ(offset, kTotal);
        return b.out;
    };
    Instance announced;
    const auto expected = run(std::vector<int>(kTotal / kBlock, kBlock), announced);
    std::vector<int> lengths(4, kBlock);
    lengths.push_back(4 * kBlock);
    lengths.push_back(kBlock + 7); // a last slice shorter than the block size
    lengths.resize(lengths.size() + 6, kBlock);
    lengths.push_back(kBlock - 7);
    Instance slicedPlugin;
    const auto sliced = run(lengths, slicedPlugin);
    EXPECT_EQ(slicedPlugin->getRebuildCount(), 1);
    EXPECT_EQ(slicedPlugin->getBlockSize(), kBlock);
    for (int c = 0; c < 6; ++c)
        for (int i = 0; i < kTotal; ++i)
            ASSERT_EQ(sliced[c][i], expected[c][i]) << "channel " << c << ", sample " << i;
}

// Also a block longer than the block size: process calls never build.
TEST(Lifecycle, OutputsUntouchedBeforeAnyAlgorithm)
{
    Instance plugin;
    for (int frames : {32, 4096}) {
        Buffers b(frames, 6, 0.5f, -7.0f);
        plugin.process(b.in.get(), b.out.get(), frames);
        for (const auto& channel : b.out)
            for (float x : channel)
                ASSERT_EQ(x, -7.0f) << frames;
    }
    EXPECT_EQ(plugin->getRebuildCount(), 0);
    EXPECT_FALSE(plugin->isReady());
}

TEST(Lifecycle, TwoChannelArrangementWritesOnlyTheFirstTwoOutputs)
{
    Instance plugin;
    setArrangement(plugin, 2, 2, 1);
    plugin.dispatch(effMainsChanged, 0, 1);
    ASSERT_TRUE(plugin->isReady());
    Buffers b(64, 6, 0.1f, -7.0f);
    plugin.process(b.in.get(), b.out.get(), 64);
    for (int c = 0; c < 6; ++c) {
        bool untouched = true;
        for (float x : b.out[c])
            untouched = untouched && x == -7.0f;
        EXPECT_EQ(untouched, c >= 2) << "channel " << c;
    }
}

// The answer 0 covers three outcomes. Eight inputs leave the former six in place. Two inputs with
// one output are taken on the input side, and the output side follows with two. A count that is
// zero, negative or huge changes neither side.
TEST(Lifecycle, RefusedArrangements)
{
    Instance plugin;
    setArrangement(plugin, 8, 8, 0);
    plugin.dispatch(effMainsChanged, 0, 1);
    EXPECT_EQ(plugin->getInputChannelCount(), 6) << "eight inputs keep the previous arrangement";

    setArrangement(plugin, 2, 1, 0);
    EXPECT_EQ(plugin->getInputChannelCount(), 2);
    EXPECT_EQ(plugin->getOutputChannelCount(), 2) << "the output becomes a copy of the input";

    // Counts no module can hold change nothing at all.
    for (VstInt32 bad : {0, -1, -100000, 1 << 30}) {
        // The bad count is tried on either side with a valid 2 on the other, so a half-applied
        // request would show in the channel count checked at the end.
        setArrangement(plugin, bad, 2, 0);
        setArrangement(plugin, 2, bad, 0);
    }
    EXPECT_EQ(plugin.dispatch(effSetSpeakerArrangement, 0, 0, nullptr), 0);
    EXPECT_EQ(plugin->getInputChannelCount(), 2);
}

// The message is a pair of four-character codes, one in index and one in value, with the wheel
// distance in the float argument. No editor is open here to take it, and an unknown pair gets the
// same answer.
TEST(Lifecycle, WheelMessageWithoutHandlerAnswersZero)
{
    Instance plugin;
    EXPECT_EQ(plugin.dispatch(effVendorSpecific, fourCharCode('s', 't', 'C', 'A'), fourCharCode('W', 'h', 'e', 'e'),
                              nullptr, 1.0f),
              0);
    EXPECT_EQ(plugin.dispatch(effVendorSpecific, 1, 2), 0);
}

// Meters are published once per request: the editor's idle asks, and so may
// a host that shows meters without the editor.
TEST(Lifecycle, MetersArePublishedOncePerRequest)
{
    Instance plugin;
    plugin.dispatch(effMainsChanged, 0, 1);
    COpcodesBasis* table = plugin->getOpcodes();
    Buffers b(256, 6, 0.9f);
    plugin.process(b.in.get(), b.out.get(), 256);
    EXPECT_FALSE(table->meterRequest.load()) << "the first pass answers the request made at creation";
    EXPECT_TRUE(table->isChanged(19));
    table->takeValue(19);
    plugin.process(b.in.get(), b.out.get(), 256);
    EXPECT_FALSE(table->isChanged(19)) << "no request, no new meter values";
    EXPECT_EQ(plugin.dispatch(effVendorSpecific, CPluginBasis::kMeterRequest), 1);
    plugin.process(b.in.get(), b.out.get(), 256);
    EXPECT_TRUE(table->isChanged(19));
    EXPECT_FALSE(table->meterRequest.load());
}

// The picture request fills the host's buffer only while the editor is
// open, only with a usable buffer, and never beyond the picture, whatever
// capacity the host claims.
TEST(Lifecycle, PictureRequestCopiesTheOpenEditorOnly)
{
    Instance plugin;
    // The picture is 403 by 371 pixels of 4 bytes, 598052 bytes in all. The 64 guard bytes behind
    // it reveal a copy that runs on past the end.
    constexpr std::size_t kPicture = 403u * 371u * 4u, kGuard = 64;
    std::vector<unsigned char> buffer(kPicture + kGuard, 0xab);
    // Checks from the given offset to the end of the buffer: from 0 it covers picture and guard,
    // from kPicture the guard alone.
    auto untouched = [&](std::size_t from) {
        return std::all_of(buffer.begin() + static_cast<std::ptrdiff_t>(from), buffer.end(),
                           [](unsigned char b) { return b == 0xab; });
    };
    auto ask = [&](VstIntPtr capacity, void* ptr) {
        return plugin.dispatch(effVendorSpecific, CPluginBasis::kPictureRequest, capacity, ptr);
    };
    const auto size = static_cast<VstIntPtr>(kPicture);
    EXPECT_EQ(ask(size, buffer.data()), 0) << "a closed editor";
    // Opened with a null parent window, which the plug-in must accept for the requests below to
    // have a picture to copy.
    ASSERT_EQ(plugin.dispatch(effEditOpen), 1);
    struct Refusal
    {
        const char* what;
        VstIntPtr capacity;
        bool nullBuffer;
    };
    // Refusal is all or nothing: one missing byte is enough for the answer 0, and no part of the
    // picture may be written.
    const Refusal refusals[] = {
        {"no buffer", size, true},
        {"negative capacity", -1, false},
        {"most negative capacity", std::numeric_limits<VstIntPtr>::min(), false},
        {"no capacity", 0, false},
        {"one byte short", size - 1, false},
        {"one row short", size - 403 * 4, false},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(ask(r.capacity, r.nullBuffer ? nullptr : buffer.data()), 0);
        EXPECT_TRUE(untouched(0));
    }
    // The largest capacity claims far more memory than the buffer has, so the amount copied has to
    // come from the picture's own size.
    for (VstIntPtr capacity : {size, size + 1, std::numeric_limits<VstIntPtr>::max()}) {
        SCOPED_TRACE(capacity);
        // Filled again for each capacity, so bytes copied in the round before cannot pass for a
        // new copy.
        std::fill(buffer.begin(), buffer.end(), 0xab);
        ASSERT_EQ(ask(capacity, buffer.data()), 1);
        EXPECT_TRUE(untouched(kPicture)) << "written beyond the picture";
        // Byte 3 is the last byte of the first pixel and kPicture - 1 that of the last pixel. As
        // 255 differs from the fill of 0xab, the pair also proves that the copy reached both ends.
        EXPECT_EQ(buffer[3], 255) << "the background is opaque";
        EXPECT_EQ(buffer[kPicture - 1], 255);
    }
    plugin.dispatch(effEditClose);
    std::fill(buffer.begin(), buffer.end(), 0xab);
    EXPECT_EQ(ask(size, buffer.data()), 0) << "a closed editor";
    EXPECT_TRUE(untouched(0));
}

// Changed values reach the algorithm in one fixed order, each once and with
// the table's value, and a push clears what it took.
TEST(Lifecycle, ChangedValuesArePushedInTheFixedOrder)
{
    Instance plugin([](audioMasterCallback host) -> APVelmoranPlugIn* {
        auto* created = new LoggingPlugIn(host);
        created->initialize();
        return created;
    });
    plugin.dispatch(effMainsChanged, 0, 1);
    LoggingAlgo* algo = static_cast<LoggingPlugIn*>(plugin.get())->logging;
    ASSERT_NE(algo, nullptr);
    COpcodesBasis* table = plugin->getOpcodes();
    const std::vector<int> order = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 10, 12, 13, 14, 15, 18, 16, 17};
    Buffers b(64, 6, 0.1f);

    // The rebuild marked every entry changed; the second round marks them
    // again on the running algorithm.
    for (const char* round : {"after the rebuild", "after marking every entry"}) {
        SCOPED_TRACE(round);
        algo->calls.clear();
        plugin.process(b.in.get(), b.out.get(), 64);
        std::vector<int> pushed;
        for (const LoggingAlgo::Call& call : algo->calls) {
            pushed.push_back(call.index);
            EXPECT_EQ(call.value, table->getValue(call.index)) << "index " << call.index;
        }
        EXPECT_EQ(pushed, order);
        for (int index : order)
            EXPECT_FALSE(table->isChanged(index)) << "index " << index;

        algo->calls.clear();
        plugin.process(b.in.get(), b.out.get(), 64);
        EXPECT_TRUE(algo->calls.empty()) << "nothing changed since the last push";
        table->markAllChanged();
    }
}

// Host values the plug-in cannot use never corrupt memory, throw or build an
// algorithm that cannot work: each is refused and changes nothing.
TEST(HostInput, UnusableConfigurationIsRefused)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // A fresh instance per rate, so every refusal is checked against the starting rate of 44100.
    // The finite positive values lie outside 1000 to 768000, two of them by a single hertz.
    for (float rate : {nan, inf, -inf, 0.0f, -44100.0f, 999.0f, 768001.0f, 1e30f}) {
        Instance plugin;
        plugin.dispatch(effSetSampleRate, 0, 0, nullptr, rate);
        EXPECT_EQ(plugin->getSampleRate(), 44100.0f) << rate;
    }
    // The largest block size is 1 << 20, so one frame more is the first size refused at the upper
    // end. A refusal keeps the initial 1024.
    for (VstIntPtr size : {VstIntPtr(0), VstIntPtr(-1), VstIntPtr((1 << 20) + 1), VstIntPtr(1) << 40}) {
        Instance plugin;
        plugin.dispatch(effSetBlockSize, 0, size);
        EXPECT_EQ(plugin->getBlockSize(), 1024) << size;
    }
    Instance plugin;
    plugin.dispatch(effSetSampleRate, 0, 0, nullptr, 1000.0f);
    plugin.dispatch(effSetSampleRate, 0, 0, nullptr, 768000.0f);
    EXPECT_EQ(plugin->getSampleRate(), 768000.0f) << "the ends of the range are accepted";
}

// A host that asks which rates are accepted learns the rates setSampleRate
// takes: both ends are accepted, a hertz beyond either is refused.
TEST(HostInput, SampleRateRangeAnswersWhatSetSampleRateAccepts)
{
    Instance plugin;
    // Value 0 asks for the lower end and 1 for the upper; any further value, such as 2, is
    // answered with 0.
    const VstIntPtr low = plugin.dispatch(effVendorSpecific, CPluginBasis::kSampleRateRange, 0);
    const VstIntPtr high = plugin.dispatch(effVendorSpecific, CPluginBasis::kSampleRateRange, 1);
    EXPECT_EQ(plugin.dispatch(effVendorSpecific, CPluginBasis::kSampleRateRange, 2), 0);
    ASSERT_GT(low, 0);
    ASSERT_GT(high, low);
    struct Case
    {
        float rate;
        bool accepted;
    };
    const Case cases[] = {{float(low), true}, {float(high), true}, {float(low) - 1, false}, {float(high) + 1, false}};
    for (const auto& c : cases) {
        Instance fresh;
        // Starts from a rate other than the default, so a refusal has to keep the rate accepted
        // last and cannot pass by falling back to 44100.
        fresh.dispatch(effSetSampleRate, 0, 0, nullptr, 22050.0f);
        fresh.dispatch(effSetSampleRate, 0, 0, nullptr, c.rate);
        EXPECT_EQ(fresh->getSampleRate(), c.accepted ? c.rate : 22050.0f) << c.rate;
    }
}

TEST(HostInput, UnusableProcessCallsChangeNothing)
{
    Instance plugin;
    plugin.dispatch(effMainsChanged, 0, 1);
    Buffers b(16, 6, 0.5f, -7.0f);
    plugin.process(b.in.get(), b.out.get(), 0);
    plugin.process(b.in.get(), b.out.get(), -5);
    plugin.process(nullptr, b.out.get(), 16);
    plugin.process(b.in.get(), nullptr, 16);
    float* holes[6] = {b.in.pointers[0], nullptr,          b.in.pointers[2],
                       b.in.pointers[3], b.in.pointers[4], b.in.pointers[5]};
    plugin.process(holes, b.out.get(), 16);
    for (const auto& channel : b.out)
        for (float x : channel)
            ASSERT_EQ(x, -7.0f);
    EXPECT_EQ(plugin->getRebuildCount(), 1);
}

TEST(HostInput, OutOfRangeIndicesAreIgnored)
{
    Instance plugin;
    char text[256];
    // The table has 23 entries, 19 parameters and 4 meters, so 19 is the first index that is no
    // parameter and 23 the first that is no entry.
    for (VstInt32 index : {-1, -1000, 19, 23, 1 << 30}) {
        text[0] = 'x';
        plugin.dispatch(effGetParamName, index, 0, text);
        plugin.dispatch(effGetParamLabel, index, 0, text);
        plugin.dispatch(effGetParamDisplay, index, 0, text);
        EXPECT_EQ(plugin.dispatch(effString2Parameter, index, 0, text), 0);
        EXPECT_EQ(plugin.dispatch(effCanBeAutomated, index), 0);
        if (index != 19) { // 19 to 22 are the meter entries, readable by hosts
            plugin.effect()->setParameter(plugin.effect(), index, 0.5f);
            EXPECT_EQ(plugin.effect()->getParameter(plugin.effect(), index), 0.0f) << index;
        }
    }
    // Programs run from 0 to 9, so 10 is the first refused at the upper end, and the current
    // program stays 0.
    for (VstIntPtr program : {VstIntPtr(-1), VstIntPtr(10), VstIntPtr(1) << 40}) {
        plugin.dispatch(effSetProgram, 0, program);
        EXPECT_EQ(plugin.dispatch(effGetProgram), 0);
    }
}

TEST(HostInput, VeryLongBlocksAreProcessedInSlices)
{
    Instance plugin;
    plugin.dispatch(effMainsChanged, 0, 1);
    const int frames = (1 << 20) + 3;
    Buffers b(frames, 6, 0.0f, -7.0f);
    plugin.process(b.in.get(), b.out.get(), frames);
    EXPECT_EQ(plugin->getBlockSize(), 1024);
    EXPECT_EQ(plugin->getRebuildCount(), 1);
    EXPECT_NE(b.out[0][frames - 1], -7.0f) << "the last slice is processed too";
}

// A host that announces a larger block size and processes without the
// resume that would rebuild: the algorithm keeps taking slices of the size
// it was built for, and the resume then rebuilds for the new size.
TEST(HostInput, BlockSizeRaisedWithoutResumeKeepsTheBuiltSize)
{
    Instance plugin;
    plugin.dispatch(effSetBlockSize, 0, 64);
    plugin.dispatch(effMainsChanged, 0, 1);
    plugin.dispatch(effSetBlockSize, 0, 4096);
    Buffers b(4096, 6, 0.5f, -7.0f);
    plugin.process(b.in.get(), b.out.get(), 4096);
    EXPECT_EQ(plugin->getAlgorithm()->getBlockSize(), 64);
    EXPECT_NE(b.out[5][4095], -7.0f);
    plugin.dispatch(effMainsChanged, 0, 0);
    plugin.dispatch(effMainsChanged, 0, 1);
    EXPECT_EQ(plugin->getRebuildCount(), 2);
    EXPECT_EQ(plugin->getAlgorithm()->getBlockSize(), 4096);
}

// Hosts may run with the user's locale; typed numbers read the same under a
// decimal-comma locale, where the C library's own reading would stop at the
// point.
TEST(HostInput, TypedNumbersReadTheSameUnderADecimalCommaLocale)
{
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "no de_DE.UTF-8 locale on this machine";
    Instance plugin;
    COpcodesBasis* table = plugin->getOpcodes();
    struct Case
    {
        const char* text;
        float expected;
    } cases[] = {{"-12.5", -12.5f}, {"-12,5", -12.5f}, {" +3.25 dB", 3.25f}, {"1e1", 10.0f}, {"x", 0.0f}};
    for (const Case& c : cases) {
        // A writable copy, because the dispatcher takes a void pointer without const.
        char text[32];
        platform::copyText(text, c.text, sizeof text);
        // With "-12.5", entry 11 is limited to 0 and entry 6 takes -12.5; with "+3.25 dB" it is
        // 3.25 and 0. The text "x" is answered with 1 as well and sets 0 in both.
        ASSERT_EQ(plugin.dispatch(effString2Parameter, 11, 0, text), 1);
        // Make-up gain runs 0 ... 24 dB: the reading is limited to it.
        EXPECT_EQ(table->getValue(11), std::clamp(c.expected, 0.0f, 24.0f)) << c.text;
        ASSERT_EQ(plugin.dispatch(effString2Parameter, 6, 0, text), 1);
        EXPECT_EQ(table->getValue(6), std::clamp(c.expected, -60.0f, 0.0f)) << c.text;
    }
    std::setlocale(LC_NUMERIC, previous.c_str());
}
