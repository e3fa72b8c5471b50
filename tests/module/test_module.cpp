// The module as a host sees it: entry points, identity, the rebuild on
// resume and audio through the processing frame.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <vector>

#include "host/Effect.h"
#include "host/Module.h"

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

struct Frames
{
    // The pointers refer into in and out, so neither may be resized after construction, and a
    // copied Frames would still point at the buffers of its source.
    Frames(int channels, int frames)
        : in(channels, std::vector<float>(frames)), out(channels, std::vector<float>(frames))
    {
        for (int c = 0; c < channels; ++c) {
            inPtr.push_back(in[c].data());
            outPtr.push_back(out[c].data());
        }
    }
    std::vector<std::vector<float>> in, out;
    std::vector<float*> inPtr, outPtr;
};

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
    // Read before the dispatcher calls, because effClose below ends the instance and e may not be
    // used after it.
    FirstAnswer a{e->magic,   e->uniqueID, e->numInputs, e->numOutputs, e->numParams, e->numPrograms, e->flags,
                  e->version, {}};
    e->dispatcher(e, effSetProgram, 0, 7, nullptr, 0.0f);
    e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0.0f);
    Frames f(6, 1024);
    for (auto& channel : f.in)
        channel[10] = 0.9f;
    e->processReplacing(e, f.inPtr.data(), f.outPtr.data(), 1024);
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
    EXPECT_EQ(effect.uniqueId(), 0x514C4D36);
    EXPECT_EQ(effect.numInputs(), 6);
    EXPECT_EQ(effect.numOutputs(), 6);
    EXPECT_EQ(effect.numParams(), 19);
    EXPECT_EQ(effect.numPrograms(), 10);
    EXPECT_EQ(effect.version(), 1);
    EXPECT_TRUE(effect.hasFlag(effFlagsCanReplacing));
    EXPECT_TRUE(effect.hasFlag(effFlagsProgramChunks));
    EXPECT_TRUE(effect.hasFlag(effFlagsHasEditor));
    EXPECT_EQ(effect.effectName(), "Velmoran");
    EXPECT_EQ(effect.vendorString(), "Quillmark International");
    EXPECT_EQ(effect.vstVersion(), 2400);
    EXPECT_EQ(effect.plugCategory(), 1);
    EXPECT_EQ(effect.program(), 0);
}

TEST(Module, AllStagesOffPassesAudioThrough)
{
    host::Effect effect(host::Module::load(VELMORAN_MODULE_PATH), 48000.0f, 256);
    // The switches go to 0 before resume, so the very first block already has to equal its input;
    // a fade from processed to dry sound would fail the exact comparison below.
    for (int sw : {0, 5, 12, 15, 18})
        effect.setParameter(sw, 0.0f);
    effect.resume();
    Frames f(6, 256);
    for (int block = 0; block < 4; ++block) {
        // The phase runs on across blocks (frame 0 of block 2 is sample 512), and channel c runs
        // at c + 1 times the base rate, so swapped channels would not compare equal.
        for (int c = 0; c < 6; ++c)
            for (int i = 0; i < 256; ++i)
                f.in[c][i] = 0.5f * std::sin(0.01f * static_cast<float>((block * 256 + i) * (c + 1)));
        effect.process(f.inPtr.data(), f.outPtr.data(), 256);
        ASSERT_EQ(f.out, f.in) << "block " << block;
    }
}

TEST(Module, ProcessesInPlaceBuffers)
{
    host::Effect effect(host::Module::load(VELMORAN_MODULE_PATH), 48000.0f, 128);
    effect.resume();
    Frames f(6, 128);
    for (int c = 0; c < 6; ++c)
        for (int i = 0; i < 128; ++i)
            f.in[c][i] = (i % 7) * 0.1f - 0.3f;
    // The same pointers serve as input and output, so writing a sample replaces the input at that
    // place.
    effect.process(f.inPtr.data(), f.inPtr.data(), 128);
    for (int c = 0; c < 6; ++c)
        for (float x : f.in[c])
            ASSERT_TRUE(std::isfinite(x));
}
