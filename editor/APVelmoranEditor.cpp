/*
 * Adds the product's meters, time and level formats, reset button and suspend/resume reactions to
 * the document-driven base editor. Each creation pass looks up named records, builds three meters
 * over their rectangles and hands them to the base pass, after which the limiter lamp can be
 * found. Values then arrive two ways: idle takes both reduction entries from the table, while
 * setParameter brings single changes, the gate state and limiter activity possibly from the audio
 * thread. The frame owns the views, so the pointers here are only borrowed and are cleared on
 * close. The atomic lamp pointer and display flag are what other threads may read.
 */
#include "editor/APVelmoranEditor.h"

#include <cstdio>

#include "editor/CChannelStripCombiVuMeter.h"
#include "editor/CVuMeterAnalogComp.h"
#include "parameters/COpcodesBasis.h"
#include "processing/APVelmoranParameters.h"
#include "toolkit/Toolkit.h"
#include "vst/AudioEffect.h"

namespace {

using namespace velmoran;

// Bitmaps of the meters.
enum BitmapId : int
{
    kReductionLit = 1004,
    kReductionDark = 1005,
    kGateLamps = 1006,
    kGateDark = 1007,
};

// The record's size holds left, top, width and height, so {10, 20, 100, 8} becomes the rectangle
// 10, 20, 110, 28. Normalizing puts the edges in order if an extent is negative.
CRect recordRect(const ControlRecord& r)
{
    CRect rect(r.size[0], r.size[1], r.size[0] + r.size[2], r.size[1] + r.size[3]);
    rect.normalize();
    return rect;
}

} // namespace

// The order must match EditField: formatValue finds a position in this list and switches on it as
// the enum value.
const char* const APVelmoranEditor::kEditFieldNames[kNumEditFields] = {
    "EditAGThresh", "EditAGAttack", "EditAGRelease", "EditCRelease", "EditLRelease", "EditAGHold",  "EditCThresh",
    "EditCRatio",   "EditCAttack",  "EditCMakeUp",   "EditEThresh",  "EditERatio",   "EditLThresh",
};

APVelmoranEditor::APVelmoranEditor(vst::AudioEffect* owner, COpcodesBasis* table, const DescriptionLocator* locator)
    : CEditorBasis(owner, table, locator)
{
    for (int& i : editFieldIndex)
        i = -1;
    // Linear: knobs follow straight mouse movement, unless the host asks
    // for another mode (which no construction may undo).
    setDefaultKnobMode(2);
    m_nVstParameters = kParameterCount;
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
    // Indices come first, as everything below uses them to reach into the records and the control
    // list.
    findNamedRecords();
    limitLamp.store(nullptr);
    compMeter = expMeter = nullptr;
    gateMeter = nullptr;
    const ControlRecord* all = getRecords();
    CBitmap* lit = bitmaps.getBitmap(kReductionLit);
    CBitmap* dark = bitmaps.getBitmap(kReductionDark);
    auto makeBar = [&](int index) -> CVuMeterAnalogComp* {
        if (index < 0 || !frame)
            return nullptr;
        const CRect r = recordRect(all[index]);
        auto made = makeShared<CVuMeterAnalogComp>(r, lit, dark, static_cast<long>(r.width()), 16);
        // Until addView succeeds the local handle keeps its reference, so a refused bar is dropped
        // on return. Only an accepted one is released to the frame.
        if (!frame->addView(made.get()))
            return nullptr;
        CVuMeterAnalogComp* bar = made.release(); // the frame's now
        bar->setScale(kGainReductionScale, kGainReductionScaleCount);
        bar->setValue(0.0f);
        bar->setTransparency(true);
        return bar;
    };
    compMeter = makeBar(meterReduction1Index);
    expMeter = makeBar(meterReduction2Index);
    if (meterAutoGateIndex >= 0 && frame) {
        CBitmap* lamps = bitmaps.getBitmap(kGateLamps);
        const ControlRecord& r = all[meterAutoGateIndex];
        // Only the position comes from the record; the extent is the lamp bitmap's. A record at
        // 40, 30 with a 60 by 12 bitmap gives 40, 30, 100, 42, and without a bitmap the rectangle
        // is empty.
        const CRect lampRect(r.size[0], r.size[1], r.size[0] + (lamps ? lamps->getWidth() : 0),
                             r.size[1] + (lamps ? lamps->getHeight() : 0));
        // The meter receives the descriptor by address, hence a member, which outlasts this call,
        // and not a local.
        gateDescriptor =
            CGainMeterDescriptor{kGateLevelTable, -60.0f, kGateLevelCount, lamps, bitmaps.getBitmap(kGateDark)};
        auto made = makeShared<CChannelStripCombiVuMeter>(lampRect, &gateDescriptor);
        gateMeter = frame->addView(made.get()) ? made.release() : nullptr; // the frame's
    }
    if (meterReduction1Index >= 0)
        controls[meterReduction1Index] = compMeter;
    if (meterReduction2Index >= 0)
        controls[meterReduction2Index] = expMeter;
    // Among the controls, so that the creation pass gives it its tooltip.
    if (gateMeter) {
        gateMeter->setTag(meterAutoGateIndex);
        controls[meterAutoGateIndex] = gateMeter;
    }
    // Runs after the meters are in the control list and before the lamp lookup, because the lamp
    // is a control this pass makes.
    const bool created = CEditorBasis::createControls();
    if (auto* lamp = dynamic_cast<CVuMeter*>(findControl("MeterLimit"))) {
        lamp->setDecreaseStepValue(1.0f); // dark at once when the limiter lets go
        limitLamp.store(lamp);
    }
    if (gateMeter)
        gateMeter->setState(2.0f);
    return created;
}

void APVelmoranEditor::close()
{
    // Nothing is deleted here, as the views were the frame's. gateDisplayEnabled stays as it is,
    // so a reopened editor still knows whether the plug-in is suspended.
    CEditorBasis::close();
    limitLamp.store(nullptr);
    compMeter = expMeter = nullptr;
    gateMeter = nullptr;
}

void APVelmoranEditor::idle()
{
    if (!controlsCreated || !opcodes)
        return;
    // A switched-off stage keeps the reduction it last had in its entry:
    // its bar shows none.
    const float reduction = opcodes->takeValue(kCompReduction);
    // Both entries are taken before the bars are checked, so they are consumed even when a bar is
    // missing or its stage is off.
    const float gain = opcodes->takeValue(kExpGain);
    if (compMeter)
        compMeter->setValue(opcodes->getValue(kCompOn) != 0.0f ? reduction : 0.0f);
    if (expMeter)
        expMeter->setValue(opcodes->getValue(kExpOn) != 0.0f ? gain : 0.0f);
    CEditorBasis::idle();
}

void APVelmoranEditor::setParameter(vst::VstInt32 index, float value)
{
    if (!opcodes)
        return;
    // Handled ahead of the thread check below, because these two entries must reach their views
    // directly from the audio thread as well.
    if (index == kGateState || index == kLimitActive) {
        // The meter hand-over of the audio thread: values and dirty flags.
        if (!enterForeignCall())
            return;
        if (index == kGateState) {
            // Sent with every meter pass: only a new state is drawn.
            if (gateMeter && gateMeter->setState(value))
                gateMeter->setDirty(true);
        } else {
            CControl* lamp = limitLamp.load();
            if (lamp && opcodes->getValue(kLimitOn) != 0.0f)
                lamp->setValue(value);
            // The base's handling is left out on any other thread; there the lamp's value is all
            // that changes.
            if (onEditorThread())
                CEditorBasis::setParameter(index, value);
        }
        leaveForeignCall();
        return;
    }
    if (!onEditorThread()) {
        CEditorBasis::setParameter(index, value); // kept for the next idle
        return;
    }
    if (!controlsCreated)
        return;
    switch (index) {
    case kGateOn:
        CEditorBasis::setParameter(index, value);
        if (gateMeter) {
            const bool wasEnabled = gateMeter->isEnabled();
            // Needs both the switch and a resumed plug-in: a value of 1 arriving while suspended
            // still disables the meter, and onResume enables it later from the stored entry.
            if (value > 0.5f && gateDisplayEnabled.load() != 0)
                gateMeter->enable();
            else
                gateMeter->disable();
            if (gateMeter->isEnabled() != wasEnabled)
                gateMeter->setDirty(true); // shown now, not with the next meter values
        }
        break;
    case kCompOn:
        CEditorBasis::setParameter(index, value);
        // Clears the bar at once instead of waiting for the next idle.
        if (value < 0.5f && compMeter)
            compMeter->setValue(0.0f);
        break;
    case kExpOn:
        CEditorBasis::setParameter(index, value);
        if (value < 0.5f && expMeter)
            expMeter->setValue(0.0f);
        break;
    case kLimitOn:
        CEditorBasis::setParameter(index, value);
        if (value < 0.5f) {
            if (CControl* lamp = limitLamp.load())
                lamp->setValue(0.0f);
        }
        break;
    // Meter values stop here and are not passed to the base; while the stage is off they are
    // ignored, so the bar stays at zero.
    case kCompReduction:
        if (compMeter && opcodes->getValue(kCompOn) != 0.0f)
            compMeter->setValue(value);
        break;
    case kExpGain:
        if (expMeter && opcodes->getValue(kExpOn) != 0.0f)
            expMeter->setValue(value);
        break;
    default:
        CEditorBasis::setParameter(index, value);
        break;
    }
}

void APVelmoranEditor::valueChanged(CControl* control)
{
    if (!control || !effect)
        return;
    // The index test matters: without a reset button the index is -1, which would match a control
    // whose tag is -1.
    if (resetButtonIndex >= 0 && control->getTag() == resetButtonIndex) {
        resetAll();
        return;
    }
    CEditorBasis::valueChanged(control);
}

void APVelmoranEditor::resetAll()
{
    if (!effect || !opcodes)
        return;
    const long now = CFrame::steadyMilliseconds();
    // As one load: the audio thread takes all the defaults in the same pass.
    opcodes->beginLoading();
    // Bounded by both counts, so a table shorter than the host's parameter list is not overrun.
    // The touches take normalized values, not physical ones.
    for (int i = 0; i < m_nVstParameters && i < opcodes->getCount(); ++i)
        touches.change(i, opcodes->getDefaultNormalized(i), now);
    opcodes->endLoading();
}

// For example 12.5 gives "12.50 ms", 250.3 gives "250.3 ms" and 1234.6 gives "1235 ms". Values too
// large for an int, and NaN, which fails every comparison, take the last branch and are never
// cast.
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
    // The base's text is already written and stands for controls that are no edit field. Negative
    // indices must leave here, since fields without a record hold -1 and would match in the
    // search.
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
    // Set before the early return, so the state is also recorded while no editor is open.
    gateDisplayEnabled = 0;
    if (!controlsCreated || !opcodes)
        return;
    if (gateMeter) {
        gateMeter->disable();
        gateMeter->setDirty(true);
    }
    // The entries are zeroed rather than the bars, which follow when idle next takes them.
    opcodes->setValue(kCompReduction, 0.0f);
    opcodes->setValue(kExpGain, 0.0f);
    if (CControl* lamp = limitLamp.load())
        lamp->setValue(0.0f);
    opcodes->setValue(kLimitActive, 0.0f);
}

void APVelmoranEditor::onResume()
{
    gateDisplayEnabled = 1;
    if (!controlsCreated || !opcodes)
        return;
    if (gateMeter) {
        // The switch may have changed during suspension, so the table decides. The meter is
        // redrawn either way.
        if (opcodes->getValue(kGateOn) != 0.0f)
            gateMeter->enable();
        gateMeter->setDirty(true);
    }
}
