/*
 * Drives real shared objects through host::Effect and checks both directions of the interface:
 * typed calls going into a module and callbacks coming back out of it. The probe modules are
 * steered through effVendorSpecific, whose index picks an action: 1 automates a parameter, 2, 3
 * and 4 return the rate, block size and version the host answered, 5 sets a mode, and 6 and 7
 * report idles received and whether the editor is open. State lives in the Effect and its module
 * instance, so the tests build their own, and several steps inside a test depend on the calls
 * before them.
 */
#include "host/Effect.h"
#include "tests/host/HostTestSupport.h"

using namespace hosttest;

namespace {

// A module that fails to load throws here, which fails the calling test. Returning a pointer lets
// a test keep two instances alive side by side.
std::unique_ptr<host::Effect> probe(const char* path = PROBE_MODULE, float rate = 48000, int block = 512)
{
    return std::make_unique<host::Effect>(host::Module::load(path), rate, block);
}

// The rate and block size differ from the defaults of probe(), so a callback answering with fixed
// values would fail.
TEST(HostEffect, CallbackAnswersVersionRateAndBlockSize)
{
    auto effect = probe(PROBE_MODULE, 44100, 256);
    // The module asked while its entry function was still running, so the callback has to answer
    // before the host has received an AEffect from it.
    EXPECT_EQ(effect->dispatch(vst::effVendorSpecific, 4), 2400); // asked during the entry point
    EXPECT_EQ(effect->dispatch(vst::effVendorSpecific, 2), 44100);
    EXPECT_EQ(effect->dispatch(vst::effVendorSpecific, 3), 256);
    // The module asks again on each action 2 or 3, so the new values show that the callback reads
    // the current settings and not those from construction.
    effect->setSampleRate(96000);
    effect->setBlockSize(64);
    EXPECT_EQ(effect->dispatch(vst::effVendorSpecific, 2), 96000);
    EXPECT_EQ(effect->dispatch(vst::effVendorSpecific, 3), 64);

    // Each live instance is answered for itself.
    auto other = probe(PROBE_MODULE, 22050, 128);
    EXPECT_EQ(other->dispatch(vst::effVendorSpecific, 2), 22050);
    // Asking the older instance after the newer one was built shows that the answer does not come
    // from whichever Effect was created last.
    EXPECT_EQ(effect->dispatch(vst::effVendorSpecific, 2), 96000);
    // Value 0 names the parameter and opt carries its new setting; the event must land in the list
    // of the calling instance alone.
    other->dispatch(vst::effVendorSpecific, 1, 0, nullptr, 0.5f);
    EXPECT_TRUE(effect->automation().empty());
    EXPECT_EQ(other->automation().size(), 1u);
}

TEST(HostEffect, RecordsAutomationInOrder)
{
    auto effect = probe();
    // Parameter 1 is automated twice in a row, and both events must be kept: three actions give
    // three entries, with no merging by index.
    effect->dispatch(vst::effVendorSpecific, 1, 1, nullptr, 0.0f);
    effect->dispatch(vst::effVendorSpecific, 1, 1, nullptr, 1.0f);
    effect->dispatch(vst::effVendorSpecific, 1, 0, nullptr, 0.25f);
    auto events = effect->automation();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].index, 1);
    EXPECT_EQ(events[0].value, 0.0f);
    EXPECT_EQ(events[1].value, 1.0f);
    EXPECT_EQ(events[2].index, 0);
    EXPECT_EQ(events[2].value, 0.25f);
    effect->clearAutomation();
    EXPECT_TRUE(effect->automation().empty());
}

TEST(HostEffect, TypedCallsReachTheModule)
{
    auto effect = probe();
    EXPECT_EQ(effect->uniqueId(), vst::fourCharCode('T', 's', 'P', 'r'));
    EXPECT_EQ(effect->effectName(), "Probe");
    EXPECT_EQ(effect->parameterName(1), "Mute/Off");
    EXPECT_EQ(effect->parameterLabel(0), "dB");
    // The text goes in as "-6" and comes back as "-6.00", so the module must have parsed and
    // formatted a number, not echoed the string.
    EXPECT_TRUE(effect->string2parameter(0, "-6"));
    EXPECT_EQ(effect->parameterDisplay(0), "-6.00");
    effect->setParameter(1, 1.0f);
    EXPECT_EQ(effect->parameterDisplay(1), "On");
    effect->setProgram(1);
    EXPECT_EQ(effect->program(), 1);
    EXPECT_EQ(effect->programName(), "half");
    effect->setProgramName("a name longer than the twenty-four bytes a program name has");
    // One byte of the field is the terminating NUL, so a longer name comes back with 23
    // characters.
    EXPECT_EQ(effect->programName().size(), vst::kVstMaxProgNameLen - 1u);
}

// The proof that our interface definitions match what real modules were built
// against: they load, report sane identities and process audio.
TEST(HostEffect, ThirdPartyModulesProcessAudio)
{
    for (const std::string path : {kZamComp, kZamCompX2, kLspCompressor, kLspLimiter}) {
        SCOPED_TRACE(path);
        if (!hostable(path))
            continue;
        host::Effect effect(host::Module::load(path), 48000, 512);
        EXPECT_GE(effect.numInputs(), 1);
        EXPECT_GE(effect.numOutputs(), 1);
        EXPECT_GT(effect.numParams(), 0);
        EXPECT_FALSE(effect.effectName().empty());
        EXPECT_FALSE(effect.parameterName(0).empty());
        // A mono module gets one channel, others two. One second at 48000 makes 93 full blocks of
        // 512 and a last one of 384 frames, so a short block is covered too.
        auto out = processPlain(effect, burst(std::min(2, effect.numInputs()), 48000, 48000), 512);
        double energy = 0;
        for (float s : out[0]) {
            ASSERT_TRUE(std::isfinite(s));
            energy += double(s) * s;
        }
        // The first burst channel holds an energy of about 3240 (0.81 / 2 * 48000 / 6), so this
        // bound rejects silence yet leaves ample room for gain reduction.
        EXPECT_GT(energy, 1.0);
    }
}

TEST(HostEffect, OwnModuleLoadsWithItsIdentity)
{
    const std::string path = ownModule();
    if (path.empty())
        GTEST_SKIP() << "Velmoran6.so does not load yet";
    host::Effect effect(host::Module::load(path), 48000, 512);
    EXPECT_EQ(effect.uniqueId(), vst::fourCharCode('Q', 'L', 'M', '6'));
    EXPECT_EQ(effect.numInputs(), 6);
    EXPECT_EQ(effect.numOutputs(), 6);
    EXPECT_EQ(effect.numParams(), 19);
    EXPECT_EQ(effect.numPrograms(), 10);
    EXPECT_EQ(effect.vstVersion(), 2400);
    // Six channels match the six inputs, so processPlain leaves the speaker arrangement alone. The
    // 4800 frames end in a partial block of 192.
    auto out = processPlain(effect, burst(6, 4800, 48000), 512);
    for (const auto& channel : out)
        for (float s : channel)
            ASSERT_TRUE(std::isfinite(s));
}

// A module without an editor answers no size, refuses to open, and the other
// editor calls do nothing.
TEST(HostEffect, EditorCallsOnAModuleWithoutOne)
{
    auto effect = probe();
    EXPECT_FALSE(effect->hasEditor());
    EXPECT_FALSE(effect->editorSize());
    EXPECT_FALSE(effect->openEditor(nullptr));
    EXPECT_FALSE(effect->editorOpen());
    // Neither call has a result to check; the test only needs them to return without an editor
    // behind them.
    effect->idleEditor();
    effect->closeEditor();
    host::EditorSize size{0, 0};
    EXPECT_TRUE(effect->editorPicture(size).empty());
}

// The rectangle is read with suspicion: none, inverted, empty or beyond any
// screen is no size at all.
TEST(HostEffect, EditorRectangleFromTheModule)
{
    struct Case
    {
        // Passed to the probe by action 5 to choose the rectangle it answers.
        int mode;
        bool usable;
    };
    const Case cases[] = {{0, true}, {1, false}, {2, false}, {3, false}, {4, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // A new instance per mode keeps a size from an earlier case from being reused.
        auto effect = probe(PROBE_EDITOR_MODULE);
        ASSERT_TRUE(effect->hasEditor());
        effect->dispatch(vst::effVendorSpecific, 5, c.mode);
        const auto size = effect->editorSize();
        // This has to be an ASSERT: the optional is dereferenced below when the case is usable.
        ASSERT_EQ(size.has_value(), c.usable);
        if (c.usable) {
            EXPECT_EQ(size->width, 320);
            EXPECT_EQ(size->height, 200);
        }
        // Opened, an editor without a usable size gives no picture.
        ASSERT_TRUE(effect->openEditor(nullptr));
        host::EditorSize shown{0, 0};
        EXPECT_EQ(effect->editorPicture(shown).empty(), !c.usable);
    }
}

// Open hands the parent over, idle reaches only an open editor, close once;
// the picture comes through the vendor call as the module wrote it.
TEST(HostEffect, EditorOpenIdlePictureClose)
{
    auto effect = probe(PROBE_EDITOR_MODULE);
    // Asks the module for its own count, so it shows which idles really arrived, not which ones
    // the host was asked for.
    auto idles = [&] { return effect->dispatch(vst::effVendorSpecific, 6); };
    effect->idleEditor();
    EXPECT_EQ(idles(), 0) << "idle reached a closed editor";
    host::EditorSize size{0, 0};
    EXPECT_TRUE(effect->editorPicture(size).empty());

    ASSERT_TRUE(effect->openEditor(nullptr));
    EXPECT_TRUE(effect->openEditor(nullptr)) << "a second open is no new editor";
    // The module still reports one open editor after two open calls.
    EXPECT_EQ(effect->dispatch(vst::effVendorSpecific, 7), 1);
    effect->idleEditor();
    effect->idleEditor();
    EXPECT_EQ(idles(), 2);
    // Checked after two idles, so that the event below can be tied to the third.
    EXPECT_TRUE(effect->automation().empty());
    effect->idleEditor();
    ASSERT_EQ(effect->automation().size(), 1u) << "the third idle reports an edit";
    const auto rgba = effect->editorPicture(size);
    ASSERT_EQ(size.width, 320);
    ASSERT_EQ(size.height, 200);
    ASSERT_EQ(rgba.size(), 320u * 200u * 4u);
    // (150 * 320 + 77) * 4 is byte 192308. Red carries the column and green the row, so swapped
    // axes or a wrong row stride would give other values here.
    const std::size_t at = (std::size_t(150) * 320 + 77) * 4; // row 150, column 77
    EXPECT_EQ(rgba[at], 77);
    EXPECT_EQ(rgba[at + 1], 150);
    EXPECT_EQ(rgba[at + 2], 3);
    EXPECT_EQ(rgba[at + 3], 255);

    effect->closeEditor();
    EXPECT_FALSE(effect->editorOpen());
    EXPECT_EQ(effect->dispatch(vst::effVendorSpecific, 7), 0);
    // The editor is closed again, so this idle must not be counted and the total stays at the
    // three delivered while it was open.
    effect->idleEditor();
    EXPECT_EQ(idles(), 3);
    EXPECT_TRUE(effect->editorPicture(size).empty());

    // A module that refuses to open leaves the editor closed.
    effect->dispatch(vst::effVendorSpecific, 5, 5);
    EXPECT_FALSE(effect->openEditor(nullptr));
    EXPECT_FALSE(effect->editorOpen());
}

// Every callback reaches the observer with what the module passed.
TEST(HostEffect, ObserverSeesEveryCallback)
{
    auto effect = probe();
    std::vector<host::HostCall> calls;
    // The lambda refers to calls, which is destroyed before effect; it is replaced further down
    // while both are still alive.
    effect->observeCalls([&](const host::HostCall& call) { calls.push_back(call); });
    effect->dispatch(vst::effVendorSpecific, 1, 1, nullptr, 0.75f);
    // Action 2 makes the module ask for the sample rate, so the observer sees that request and not
    // the vendor call that caused it.
    effect->dispatch(vst::effVendorSpecific, 2);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].opcode, vst::audioMasterAutomate);
    EXPECT_EQ(calls[0].index, 1);
    EXPECT_EQ(calls[0].opt, 0.75f);
    EXPECT_EQ(calls[1].opcode, vst::audioMasterGetSampleRate);
    // An observer that throws does not unwind into the module.
    effect->observeCalls([](const host::HostCall&) { throw std::runtime_error("observer"); });
    // The exception stops at the callback, and the module receives 0 in place of the rate of
    // 48000.
    EXPECT_EQ(effect->dispatch(vst::effVendorSpecific, 2), 0);
}

} // namespace
