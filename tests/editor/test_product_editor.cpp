// The product editor's own parts that need no views: construction, number
// formats and the suspend/resume state.
#include <cstring>
#include <string>

#include "EditorFixture.h"
#include "editor/APVelmoranEditor.h"

namespace {

// Exercises an editor that is built on the fixture's effect and opcode table but never opened, so
// each result comes from its closed state. Tests that look up controls by name first call
// loadDescriptions, then findNamedRecords, and only then format values. The knob mode is state
// shared by all editors, so the test that changes it also puts it back.
const DescriptionLocator kProductLocator{2001, 2001, 2001, "ui.bin"};

// Inherits the base constructors unchanged and re-exports findNamedRecords as public, so tests can
// run the lookup step without opening the editor.
class ProductEditor : public APVelmoranEditor
{
public:
    using APVelmoranEditor::APVelmoranEditor;
    using APVelmoranEditor::findNamedRecords;
    int vstParameters() const { return m_nVstParameters; }
};

using ProductEditorTest = EditorTest;

TEST_F(ProductEditorTest, ConstructionAutomatesTheHostParametersWithLinearKnobs)
{
    auto* editor = new ProductEditor(effect.get(), opcodes.get(), &kProductLocator);
    EXPECT_EQ(effect->getEditor(), editor);
    EXPECT_EQ(editor->vstParameters(), 19);
    EXPECT_EQ(editor->knobMode(), 2);
    EXPECT_EQ(editor->isGateDisplayEnabled(), 0);
    EXPECT_TRUE(editor->loadDescriptions());
    EXPECT_TRUE(messages.empty());
}

// The host's knob mode holds for every editor of the module: an editor
// made afterwards (another instance, on whatever thread) does not put its
// own linear default in its place, and without the host's word each
// editor keeps its default.
TEST_F(ProductEditorTest, AnEditorsConstructionLeavesTheHostsKnobMode)
{
    // The mode is read through a static call and outlives the editors made here, so the last line
    // restores it for later tests.
    const vst::VstInt32 saved = vst::AEffGUIEditor::getKnobMode();
    auto* first = new ProductEditor(effect.get(), opcodes.get(), &kProductLocator);
    ASSERT_TRUE(first->setKnobMode(0));
    // A null effect leaves the fixture's effect with its first editor, and lets this one live on
    // the stack.
    const ProductEditor second(nullptr, opcodes.get(), &kProductLocator);
    EXPECT_EQ(first->knobMode(), 0) << "circular, as the host asked";
    EXPECT_EQ(second.knobMode(), 0);
    // Withdraws the host's choice, so knobMode falls back to the editor's own default, 2.
    first->setKnobMode(vst::AEffGUIEditor::kNoKnobMode);
    EXPECT_EQ(first->knobMode(), 2);
    first->setKnobMode(saved);
}

TEST_F(ProductEditorTest, TimeFormatHasThreeRanges)
{
    struct Case
    {
        float value;
        const char* text;
    };
    // Two decimals below 100, one from 100, none from 1000, each rounded: 1999.5 gives "2000 ms".
    // Negative values stay in the first range, and 3e9 exceeds a 32-bit signed integer.
    const Case cases[] = {
        {85.456f, "85.46 ms"}, {99.99f, "99.99 ms"},    {100.0f, "100.0 ms"}, {250.0f, "250.0 ms"},
        {999.9f, "999.9 ms"},  {1000.0f, "1000 ms"},    {1500.4f, "1500 ms"}, {1999.5f, "2000 ms"},
        {-5.0f, "-5.00 ms"},   {3e9f, "3000000000 ms"},
    };
    for (const Case& c : cases) {
        char text[APVelmoranEditor::kValueTextSize];
        APVelmoranEditor::formatTime(c.value, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.value;
    }
}

TEST_F(ProductEditorTest, EditFieldsFormatTheirUnits)
{
    auto* editor = new ProductEditor(effect.get(), opcodes.get(), &kProductLocator);
    ASSERT_TRUE(editor->loadDescriptions());
    // formatValue receives only an index, so the named controls must be matched to their records
    // first.
    editor->findNamedRecords();
    struct Case
    {
        const char* control;
        float value;
        const char* text;
    };
    // The control decides the format, not the value: 4.0 reads "4.00" in EditCRatio but "4.0" on
    // KnobCRatio.
    const Case cases[] = {
        {"EditAGRelease", 85.456f, "85.46 ms"},
        {"EditAGRelease", 250.0f, "250.0 ms"},
        {"EditCRelease", 1500.4f, "1500 ms"},
        {"EditLRelease", 1999.5f, "2000 ms"},
        {"EditAGHold", 10.0f, "10.00 ms"},
        {"EditCRatio", 4.0f, "4.00"},
        {"EditERatio", 2.555f, "2.56"},
        {"EditCThresh", -12.29f, "-12.29 dB"},
        {"EditAGThresh", -40.0f, "-40.00 dB"},
        {"EditCMakeUp", 3.28f, "3.28 dB"},
        {"EditEThresh", -40.0f, "-40.00 dB"},
        {"EditLThresh", -10.0f, "-10.00 dB"},
        {"EditAGAttack", 1.35f, "1.35 ms"},
        {"EditCAttack", 0.69f, "0.69 ms"},
        {"KnobCRatio", 4.0f, "4.0"},
        {"MeterLimit", 1.0f, "1.0"},
    };
    for (const Case& c : cases) {
        const int index = editor->findRecordIndex(c.control);
        // Without this stop, a missing KnobCRatio would still pass, since index -1 also formats
        // with one decimal.
        ASSERT_GE(index, 0) << c.control;
        char text[APVelmoranEditor::kValueTextSize];
        editor->formatValue(c.value, text, index);
        EXPECT_STREQ(text, c.text) << c.control;
    }
    char text[APVelmoranEditor::kValueTextSize];
    editor->formatValue(4.0f, text, -1);
    EXPECT_STREQ(text, "4.0");
    editor->formatValue(4.0f, nullptr, 0); // no text to write: nothing happens
}

TEST_F(ProductEditorTest, SuspendAndResumeGateTheIndicator)
{
    auto* editor = new ProductEditor(effect.get(), opcodes.get(), &kProductLocator);
    ASSERT_TRUE(editor->loadDescriptions());
    // Entry 19 is the first after the 19 host parameters (0 to 18); a nonzero value makes any
    // reset to 0 visible below.
    opcodes->setValue(19, -6.0f);
    editor->onResume();
    EXPECT_EQ(editor->isGateDisplayEnabled(), 1);
    editor->onSuspend();
    EXPECT_EQ(editor->isGateDisplayEnabled(), 0);
    // While closed the meters are not the editor's to reset.
    EXPECT_EQ(opcodes->getValue(19), -6.0f);
}

TEST_F(ProductEditorTest, ClosedEditorIgnoresValuesAndIdle)
{
    auto* editor = new ProductEditor(effect.get(), opcodes.get(), &kProductLocator);
    ASSERT_TRUE(editor->loadDescriptions());
    // Cleared first, so a request raised by idle would show.
    opcodes->meterRequest.store(false);
    // Index 21 lies past the host parameters, while -1 and 1000 probe both ends of the range.
    editor->setParameter(21, 2.0f);
    editor->setParameter(-1, 0.5f);
    editor->setParameter(1000, 0.5f);
    editor->idle();
    EXPECT_FALSE(opcodes->meterRequest.load());
    EXPECT_EQ(opcodes->editorReading.load(), 0);
}

} // namespace
