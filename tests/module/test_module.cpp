// The module as a host sees it: entry points, identity, the rebuild on
// resume and audio through the processing frame.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <memory>
#include <vector>

#include "host/Effect.h"
#include "host/Module.h"
#include "processing/APVelmoranParameters.h"
#include "tests/module/ModuleChecks.h"
#include "tests/support/ChannelBuffers.h"
#include "vst/VendorCalls.h"

using namespace vst;

namespace {

// Loads the built module and checks it from outside, through its exported entry points and through
// host::Effect. Two callbacks play the host: one answers 0 to all opcodes, for which the entry
// points return null, the other answers 2400 to audioMasterVersion and gets an instance. Frames
// owns the channel buffers and the pointer arrays the process calls take. firstAnswer drives one
// instance from program choice through resume and one block to effClose, and returns plain copies
// that can be compared once the instance is closed.
VstIntPtr refusingHost(AEffect*, VstInt32, VstInt32, VstIntPtr, void*, float)
{
    return 0;
}

using Frames = testaudio::Block;

} // namespace

namespace {

VstIntPtr versionHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

// What a host learns from an effect right after the entry point answers,
// and the first samples of an impulse through program 7.
struct FirstAnswer
{
    VstInt32 magic, uniqueID, numInputs, numOutputs, numParams, numPrograms, flags, version;
    std::vector<float> impulse;
    bool operator==(const FirstAnswer&) const = default;
};

FirstAnswer firstAnswer(AEffect* e)
{
    FirstAnswer a{e->magic,   e->uniqueID, e->numInputs, e->numOutputs, e->numParams, e->numPrograms, e->flags,
                  e->version, {}};
    e->dispatcher(e, effSetProgram, 0, 7, nullptr, 0.0f);
    e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0.0f);
    Frames f(6, 1024);
    for (auto& channel : f.in)
        channel[10] = 0.9f;
    e->processReplacing(e, f.in.get(), f.out.get(), 1024);
    a.impulse = f.out[0];
    e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
    return a;
}

} // namespace

// Hosts look for "VSTPluginMain", older ones for "MAIN" or, on Linux, "main":
// each is there and each gives the same effect.
TEST(Module, AllThreeEntryPointsAnswerAlike)
{
    // RTLD_NOW makes an unresolved symbol fail here instead of at a later call. RTLD_LOCAL keeps
    // the module's names, "main" among them, out of the global symbol lookup.
    void* handle = dlopen(VELMORAN_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    std::vector<FirstAnswer> answers;
    for (const char* name : {"VSTPluginMain", "MAIN", "main"}) {
        SCOPED_TRACE(name);
        auto entry = reinterpret_cast<AEffect* (*)(audioMasterCallback)>(dlsym(handle, name));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry(refusingHost), nullptr);
        EXPECT_EQ(entry(nullptr), nullptr);
        AEffect* e = entry(versionHost);
        ASSERT_NE(e, nullptr);
        answers.push_back(firstAnswer(e));
    }
    EXPECT_EQ(answers[0].uniqueID, 0x514C4D36);
    EXPECT_NE(answers[0].impulse, std::vector<float>(1024, 0.0f));
    // The defaulted comparison covers the eight integers and all 1024 samples, without tolerance.
    EXPECT_EQ(answers[1], answers[0]) << "MAIN";
    EXPECT_EQ(answers[2], answers[0]) << "main";
    // Left loaded, as hosts do: what the module's own start-up allocated
    // stays reachable from it.
}

TEST(Module, IdentityAsTheHostSeesIt)
{
    host::Effect effect(host::Module::load(VELMORAN_MODULE_PATH), 44100.0f, 512);
    modulechecks::expectIdentity(effect);
}

TEST(Module, AllStagesOffPassesAudioThrough)
{
    host::Effect effect(host::Module::load(VELMORAN_MODULE_PATH), 48000.0f, 256);
    modulechecks::expectAllStagesOffPassesAudioThrough(effect);
}

TEST(Module, ProcessesInPlaceBuffers)
{
    host::Effect effect(host::Module::load(VELMORAN_MODULE_PATH), 48000.0f, 128);
    effect.resume();
    Frames f(6, 128);
    for (int c = 0; c < 6; ++c)
        for (int i = 0; i < 128; ++i)
            f.in[c][i] = (i % 7) * 0.1f - 0.3f;
    effect.process(f.in.get(), f.in.get(), 128);
    for (int c = 0; c < 6; ++c)
        for (float x : f.in[c])
            ASSERT_TRUE(std::isfinite(x));
}

namespace {

using Planar = std::vector<std::vector<float>>; // six channels

// A stereo passage on a six-input module (the other four inputs silent)
// that moves every stage, loud at its end; sound from its first frame.
Planar passage(int frames)
{
    Planar x(6, std::vector<float>(static_cast<std::size_t>(frames), 0.0f));
    const float levels[] = {0.9f, 0.05f, 1.6f, 0.003f, 0.3f, 0.7f};
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
            x[c][i] = levels[(i / 3100) % 6] * (0.6f * std::sin(0.029f * static_cast<float>(i * (c + 1))) +
                                                0.4f * std::sin(0.0041f * static_cast<float>(i) + 0.5f));
    return x;
}

Planar silence(int frames)
{
    return Planar(6, std::vector<float>(static_cast<std::size_t>(frames), 0.0f));
}

// What the effect gives for x, in host blocks of the announced size.
Planar render(host::Effect& effect, const Planar& x)
{
    const int frames = static_cast<int>(x[0].size());
    const int block = effect.blockSize();
    Planar in = x, out = silence(frames);
    std::vector<float*> i(6), o(6);
    for (int at = 0; at < frames; at += block) {
        for (int c = 0; c < 6; ++c)
            i[c] = in[c].data() + at, o[c] = out[c].data() + at;
        effect.process(i.data(), o.data(), std::min(block, frames - at));
    }
    return out;
}

// Frames [start, start + count) of every channel; all from start by default.
Planar from(const Planar& x, int start, int count = -1)
{
    Planar y;
    for (const auto& channel : x)
        y.emplace_back(channel.begin() + start, count < 0 ? channel.end() : channel.begin() + start + count);
    return y;
}

} // namespace

// A bounce must not depend on what was played before the last stop: hosts
// that export without suspending the plug-in (Qtractor, for one) give it
// the stop as digital silence. After a tenth of a second of it the module
// renders the passage as a fresh instance does, sample for sample, however
// long the silence was and wherever it ended.
TEST(Module, BouncesAfterAStopEqualAFreshInstances)
{
    auto module = host::Module::load(VELMORAN_MODULE_PATH);
    const Planar x = passage(22000);
    for (int program : {7, 0, 9}) {
        SCOPED_TRACE(testing::Message() << "program " << program);
        auto open = [&] {
            auto effect = std::make_unique<host::Effect>(module, 44100.0f, 512);
            effect->setProgram(program);
            effect->resume();
            return effect;
        };
        const Planar fresh = render(*open(), x);
        auto session = open();
        EXPECT_EQ(render(*session, x), fresh);
        for (int stop : {22050, 4411, 11025 + 37}) {
            render(*session, silence(stop));
            EXPECT_EQ(render(*session, x), fresh) << "after " << stop << " frames of silence";
        }
        for (int pause : {4411, 6007}) {
            Planar later = silence(pause);
            for (int c = 0; c < 6; ++c)
                later[c].insert(later[c].end(), x[c].begin(), x[c].end());
            EXPECT_EQ(from(render(*open(), later), pause), fresh) << pause << " silent frames before the passage";
        }
    }
}

// Once the module idles in silence, the meter entries a host reads say what
// the stages do there: no reduction, the gate closed, no limiting.
TEST(Module, MetersAtRestInSilence)
{
    host::Effect effect(host::Module::load(VELMORAN_MODULE_PATH), 44100.0f, 512);
    effect.setProgram(7);
    effect.setParameter(velmoran::kGateHold, 1.0f); // the longest hold: open through the silence
    ASSERT_TRUE(effect.string2parameter(velmoran::kCompRatio, "4"));
    effect.resume();
    // The readings after x: the module publishes them after the first block
    // that follows the request.
    auto meters = [&](const Planar& x) {
        const int frames = static_cast<int>(x[0].size());
        render(effect, from(x, 0, frames - 512));
        effect.dispatch(vst::effVendorSpecific, vendorCall::kMeterRequest);
        render(effect, from(x, frames - 512, 512));
        return std::vector<float>{effect.getParameter(velmoran::kCompReduction),
                                  effect.getParameter(velmoran::kExpGain), effect.getParameter(velmoran::kGateState),
                                  effect.getParameter(velmoran::kLimitActive)};
    };
    const std::vector<float> playing = meters(passage(43 * 512));
    EXPECT_LT(playing[0], -1.0f);
    EXPECT_EQ(playing[2], 2.0f);
    EXPECT_EQ(playing[3], 1.0f);
    const std::vector<float> stopping = meters(silence(2048));
    EXPECT_LT(stopping[0], -1.0f) << "still releasing";
    EXPECT_EQ(stopping[2], 2.0f) << "holding";
    EXPECT_EQ(meters(silence(4096)), (std::vector<float>{0.0f, 0.0f, 0.0f, 0.0f}));
}
