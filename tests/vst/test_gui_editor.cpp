// The interface layer's editor base as the frame's editor: idle, keys, knob
// mode, edits to the host with the control's tag.
#include "tests/toolkit/ToolkitTestSupport.h"
#include "vst/AEffGUIEditor.h"
#include "vst/AudioEffect.h"

#include <gtest/gtest.h>

using namespace toolkit_test;

namespace {

std::vector<std::pair<vst::VstInt32, vst::VstInt32>> hostCalls; // opcode, index

vst::VstIntPtr recordingHost(vst::AEffect*, vst::VstInt32 opcode, vst::VstInt32 index, vst::VstIntPtr, void*, float)
{
    hostCalls.emplace_back(opcode, index);
    return 0;
}

// A minimal editor: makes its frame in open and deletes it in close.
struct Editor : vst::AEffGUIEditor
{
    explicit Editor(vst::AudioEffect* owner) : vst::AEffGUIEditor(owner) {}
    bool open(void* ptr) override
    {
        vst::AEffGUIEditor::open(ptr);
        frame = std::make_unique<CFrame>(CRect(0, 0, 60, 40), nullptr, this);
        view = new CountingView(CRect(0, 0, 10, 10), kRedCColor);
        frame->addView(view);
        return true;
    }
    void close() override
    {
        frame.reset();
        vst::AEffGUIEditor::close();
    }
    void idle() override
    {
        ++idles;
        vst::AEffGUIEditor::idle();
    }
    CountingView* view = nullptr;
    int idles = 0;
};

struct EditorBase : ::testing::Test
{
    void SetUp() override { hostCalls.clear(); }
    vst::AudioEffect effect{recordingHost, 1, 1};
    Editor* editor = new Editor(&effect); // owned by the effect
};

TEST_F(EditorBase, IdleRedrawsTheFramesDirtyViews)
{
    editor->idle(); // closed: nothing to do
    ASSERT_TRUE(editor->open(nullptr));
    editor->idle();
    EXPECT_EQ(editor->view->draws, 1);
    editor->idle();
    EXPECT_EQ(editor->view->draws, 1) << "nothing dirty, nothing drawn";
    editor->view->setDirty();
    editor->idle();
    EXPECT_EQ(editor->view->draws, 2);
    editor->close();
    EXPECT_EQ(editor->getFrame(), nullptr);
    editor->idle();
}

TEST_F(EditorBase, EditsReachTheHostWithTheControlsTag)
{
    ASSERT_TRUE(editor->open(nullptr));
    auto* knob = new CKnob(CRect(20, 0, 60, 40), nullptr, 17, nullptr, nullptr);
    editor->getFrame()->addView(knob);
    press(*editor->getFrame(), CPoint(40, 20));
    release(*editor->getFrame(), CPoint(40, 20), 0);
    const std::vector<std::pair<vst::VstInt32, vst::VstInt32>> expected = {{vst::audioMasterBeginEdit, 17},
                                                                           {vst::audioMasterEndEdit, 17}};
    EXPECT_EQ(hostCalls, expected);
    editor->close();
}

// The host sets the mode once for the module: the frame of every editor
// follows it. A frame without an editor has nobody to ask and is circular.
TEST_F(EditorBase, KnobModeIsSharedByEveryEditorsFrame)
{
    const vst::VstInt32 saved = vst::AEffGUIEditor::getKnobMode();
    CFrame first(CRect(0, 0, 10, 10), nullptr, editor);
    EXPECT_EQ(first.getKnobMode(), kCircularMode) << "the base's own default";
    ASSERT_TRUE(editor->setKnobMode(kLinearMode));
    EXPECT_EQ(vst::AEffGUIEditor::getKnobMode(), kLinearMode);
    Editor second(nullptr);
    CFrame other(CRect(0, 0, 10, 10), nullptr, &second);
    EXPECT_EQ(other.getKnobMode(), kLinearMode);
    EXPECT_EQ(first.getKnobMode(), kLinearMode);
    CFrame alone(CRect(0, 0, 10, 10), nullptr, nullptr);
    EXPECT_EQ(alone.getKnobMode(), kCircularMode);
    editor->setKnobMode(saved);
}

TEST_F(EditorBase, KeysFromTheHostReachTheFocusedTextField)
{
    ASSERT_TRUE(editor->open(nullptr));
    Recorder recorder;
    auto* edit = new CTextEdit(CRect(20, 0, 60, 20), &recorder, 3, "");
    editor->getFrame()->addView(edit);
    // Keys in the host's form; the editor hands them to the frame.
    vst::VstKeyCode unused{'x', 0, 0};
    EXPECT_FALSE(editor->onKeyDown(unused)) << "no field has the focus";
    press(*editor->getFrame(), CPoint(30, 10));
    for (char c : {'4', '2'}) {
        vst::VstKeyCode key{c, 0, 0};
        EXPECT_TRUE(editor->onKeyDown(key));
    }
    vst::VstKeyCode enter{0, kVKeyReturn, 0};
    EXPECT_TRUE(editor->onKeyDown(enter));
    EXPECT_STREQ(edit->getText(), "42");
    EXPECT_EQ(recorder.changes.size(), 1u);
    editor->close();
}

TEST_F(EditorBase, ToolkitIdleRoutineRunsAtMostEvery100ms)
{
    ASSERT_TRUE(editor->open(nullptr));
    const int before = editor->idles;
    for (int i = 0; i < 5; ++i)
        editor->doIdleStuff();
    EXPECT_EQ(editor->idles, before + 1);
    editor->close();
}

TEST_F(EditorBase, DestroyingTheEditorDeletesAFrameLeftOpen)
{
    ASSERT_TRUE(editor->open(nullptr));
    // The effect deletes the editor with the frame still there; sanitizer
    // builds see a leak or a double delete here if it goes wrong.
    SUCCEED();
}

} // namespace
