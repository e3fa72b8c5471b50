// Checks of a loaded module that the Linux module and the Windows DLL must
// pass alike, written once for both test programs.
#pragma once

#include <gtest/gtest.h>

#include <cmath>

#include "host/Effect.h"
#include "tests/support/ChannelBuffers.h"

namespace modulechecks {

// What a host reads of the plug-in before anything else.
inline void expectIdentity(host::Effect& effect)
{
    EXPECT_EQ(effect.uniqueId(), 0x514C4D36);
    EXPECT_EQ(effect.numInputs(), 6);
    EXPECT_EQ(effect.numOutputs(), 6);
    EXPECT_EQ(effect.numParams(), 19);
    EXPECT_EQ(effect.numPrograms(), 10);
    EXPECT_EQ(effect.version(), 1);
    EXPECT_TRUE(effect.hasFlag(vst::effFlagsCanReplacing));
    EXPECT_TRUE(effect.hasFlag(vst::effFlagsProgramChunks));
    EXPECT_TRUE(effect.hasFlag(vst::effFlagsHasEditor));
    EXPECT_EQ(effect.effectName(), "Velmoran");
    EXPECT_EQ(effect.vendorString(), "Quillmark International");
    EXPECT_EQ(effect.vstVersion(), 2400);
    EXPECT_EQ(effect.plugCategory(), 1);
    EXPECT_EQ(effect.program(), 0);
}

// Every stage switched off: the output is the input, sample for sample.
// effect runs at blocks of 256.
inline void expectAllStagesOffPassesAudioThrough(host::Effect& effect)
{
    for (int sw : {0, 5, 12, 15, 18})
        effect.setParameter(sw, 0.0f);
    effect.resume();
    testaudio::Block f(6, 256);
    for (int block = 0; block < 4; ++block) {
        for (int c = 0; c < 6; ++c)
            for (int i = 0; i < 256; ++i)
                f.in[c][i] = 0.5f * std::sin(0.01f * static_cast<float>((block * 256 + i) * (c + 1)));
        effect.process(f.in.get(), f.out.get(), 256);
        ASSERT_EQ(f.out, f.in) << "block " << block;
    }
}

} // namespace modulechecks
