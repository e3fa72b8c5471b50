#include "editor/APVelmoranEditor.h"

#include <cstdio>

#include "plugin/COpcodesBasis.h"
#include "vst/AudioEffect.h"

const char* const APVelmoranEditor::kEditFieldNames[kNumEditFields] = {
    "EditAGThresh", "EditAGAttack", "EditAGRelease", "EditCRelease", "EditLRelease", "EditAGHold",  "EditCThresh",
    "EditCRatio",   "EditCAttack",  "EditCMakeUp",   "EditEThresh",  "EditERatio",   "EditLThresh",
};

APVelmoranEditor::APVelmoranEditor(vst::AudioEffect* owner, COpcodesBasis* table, const DescriptionLocator* locator)
    : CEditorBasis(owner, table, locator)
{
    for (int& i : editFieldIndex)
        i = -1;
    setKnobMode(2); // linear: knobs follow straight mouse movement
    m_nVstParameters = kNumHostParameters;
    if (effect)
        effect->setEditor(this);
}

APVelmoranEditor::~APVelmoranEditor() = default;

void APVelmoranEditor::findNamedRecords()
{
    for (int f = 0; f < kNumEditFields; ++f)
        editFieldIndex[f] = findRecordIndex(kEditFieldNames[f]);
    resetButtonIndex = findRecordIndex("ButtonGlobalReset");
    meterReduction1Index = findRecordIndex("MeterReduction1");
    meterReduction2Index = findRecordIndex("MeterReduction2");
    meterAutoGateIndex = findRecordIndex("MeterAutoGate");
}

bool APVelmoranEditor::createControls()
{
    findNamedRecords();
    // The meters and the creation pass arrive with the toolkit.
    return CEditorBasis::createControls();
}

void APVelmoranEditor::idle()
{
    if (!controlsCreated || !opcodes)
        return;
    CEditorBasis::idle();
}

void APVelmoranEditor::setParameter(vst::VstInt32 index, float value)
{
    if (!controlsCreated || !opcodes)
        return;
    CEditorBasis::setParameter(index, value);
}

void APVelmoranEditor::formatTime(float value, char* text, int capacity)
{
    if (!text || capacity <= 0)
        return;
    if (value < 100.0f)
        std::snprintf(text, static_cast<std::size_t>(capacity), "%.2f ms", static_cast<double>(value));
    else if (value < 1000.0f)
        std::snprintf(text, static_cast<std::size_t>(capacity), "%.1f ms", static_cast<double>(value));
    else if (value + 0.5f < 2147483648.0f)
        // NOLINTNEXTLINE(bugprone-incorrect-roundings): value is at least 1000 here
        std::snprintf(text, static_cast<std::size_t>(capacity), "%d ms", static_cast<int>(value + 0.5f));
    else
        std::snprintf(text, static_cast<std::size_t>(capacity), "%.0f ms", static_cast<double>(value));
}

void APVelmoranEditor::formatValue(float value, char* text, int controlIndex)
{
    CEditorBasis::formatValue(value, text, controlIndex);
    if (!text || controlIndex < 0)
        return;
    int field = 0;
    while (field < kNumEditFields && editFieldIndex[field] != controlIndex)
        ++field;
    const double v = value;
    switch (field) {
    case kEditAGThresh:
    case kEditCThresh:
    case kEditCMakeUp:
    case kEditEThresh:
    case kEditLThresh:
        std::snprintf(text, kValueTextSize, "%.2f dB", v);
        break;
    case kEditAGAttack:
    case kEditCAttack:
        std::snprintf(text, kValueTextSize, "%.2f ms", v);
        break;
    case kEditCRatio:
    case kEditERatio:
        std::snprintf(text, kValueTextSize, "%.2f", v);
        break;
    case kEditAGRelease:
    case kEditAGHold:
    case kEditCRelease:
    case kEditLRelease:
        formatTime(value, text, kValueTextSize);
        break;
    default:
        break;
    }
}

void APVelmoranEditor::onSuspend()
{
    gateDisplayEnabled = 0;
    if (!controlsCreated || !opcodes)
        return;
    // The gate indicator and the lamp arrive with the toolkit.
    opcodes->setValue(19, 0.0f);
    opcodes->setValue(20, 0.0f);
    opcodes->setValue(22, 0.0f);
}

void APVelmoranEditor::onResume()
{
    gateDisplayEnabled = 1;
}
