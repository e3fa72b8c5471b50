// An effect with the product's name, a parameter table and a message-box
// capture for the editor tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "parameters/COpcodesBasis.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "vst/AudioEffectX.h"

class NamedEffect : public vst::AudioEffectX
{
public:
    NamedEffect() : AudioEffectX(nullptr, 10, 19) {}
    bool getEffectName(char* name) override
    {
        platform::copyText(name, "Velmoran", vst::kVstMaxEffectNameLen);
        return true;
    }
};

class EditorTest : public testing::Test
{
protected:
    void SetUp() override { platform::setMessageBoxHook(&EditorTest::capture, this); }
    void TearDown() override { platform::setMessageBoxHook(nullptr, nullptr); }

    static void capture(const char* caption, const char* text, void* user)
    {
        static_cast<EditorTest*>(user)->messages.emplace_back(caption, text);
    }

    // The effect owns the editor; the table outlives both.
    std::unique_ptr<COpcodesBasis> opcodes = std::make_unique<COpcodesBasis>(23);
    std::unique_ptr<NamedEffect> effect = std::make_unique<NamedEffect>();
    std::vector<std::pair<std::string, std::string>> messages;
};
