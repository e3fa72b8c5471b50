#include "host/Effect.h"
#include "tests/host/HostTestSupport.h"

using namespace hosttest;

namespace {

std::unique_ptr<host::Effect> probe(const char* path = PROBE_MODULE, float rate = 48000, int block = 512)
{
    return std::make_unique<host::Effect>(host::Module::load(path), rate, block);
}

TEST(HostEffect, CallbackAnswersVersionRateAndBlockSize)
{
    auto effect = probe(PROBE_MODULE, 44100, 256);
    EXPECT_EQ(effect->dispatch(vst::effVendorSpecific, 4), 2400); // asked during the entry point
    EXPECT_EQ(effect->dispatch(vst::effVendorSpecific, 2), 44100);
    EXPECT_EQ(effect->dispatch(vst::effVendorSpecific, 3), 256);
    effect->setSampleRate(96000);
    effect->setBlockSize(64);
    EXPECT_EQ(effect->dispatch(vst::effVendorSpecific, 2), 96000);
    EXPECT_EQ(effect->dispatch(vst::effVendorSpecific, 3), 64);

    // Each live instance is answered for itself.
    auto other = probe(PROBE_MODULE, 22050, 128);
    EXPECT_EQ(other->dispatch(vst::effVendorSpecific, 2), 22050);
    EXPECT_EQ(effect->dispatch(vst::effVendorSpecific, 2), 96000);
    other->dispatch(vst::effVendorSpecific, 1, 0, nullptr, 0.5f);
    EXPECT_TRUE(effect->automation().empty());
    EXPECT_EQ(other->automation().size(), 1u);
}

TEST(HostEffect, RecordsAutomationInOrder)
{
    auto effect = probe();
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
    EXPECT_TRUE(effect->string2parameter(0, "-6"));
    EXPECT_EQ(effect->parameterDisplay(0), "-6.00");
    effect->setParameter(1, 1.0f);
    EXPECT_EQ(effect->parameterDisplay(1), "On");
    effect->setProgram(1);
    EXPECT_EQ(effect->program(), 1);
    EXPECT_EQ(effect->programName(), "half");
    effect->setProgramName("a name longer than the twenty-four bytes a program name has");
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
        auto out = processPlain(effect, burst(std::min(2, effect.numInputs()), 48000, 48000), 512);
        double energy = 0;
        for (float s : out[0]) {
            ASSERT_TRUE(std::isfinite(s));
            energy += double(s) * s;
        }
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
    auto out = processPlain(effect, burst(6, 4800, 48000), 512);
    for (const auto& channel : out)
        for (float s : channel)
            ASSERT_TRUE(std::isfinite(s));
}

} // namespace
