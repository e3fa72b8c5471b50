// The product's editor: the generic document-driven editor plus the
// product's meters (two gain-reduction bars, the gate indicator, the limiter
// lamp), the number formats of its edit fields, the reset button and the
// reactions to suspend and resume.
#pragma once

#include "editor/CEditorBasis.h"
#include "editor/CMyGainMeterView.h"

class CVuMeterAnalogComp;
class CChannelStripCombiVuMeter;

class APVelmoranEditor : public CEditorBasis
{
public:
    // The edit fields in the order formatValue tests them.
    enum EditField
    {
        kEditAGThresh,
        kEditAGAttack,
        kEditAGRelease,
        kEditCRelease,
        kEditLRelease,
        kEditAGHold,
        kEditCThresh,
        kEditCRatio,
        kEditCAttack,
        kEditCMakeUp,
        kEditEThresh,
        kEditERatio,
        kEditLThresh,
        kNumEditFields
    };
    static const char* const kEditFieldNames[kNumEditFields];

    APVelmoranEditor(vst::AudioEffect* effect, COpcodesBasis* opcodes, const DescriptionLocator* locator);
    ~APVelmoranEditor() override;

    void close() override;
    void idle() override;
    // [main thread; audio thread for entries 21 and 22, which only store the
    // gate state and the limiter lamp's value and mark them dirty]
    void setParameter(vst::VstInt32 index, float value) override;
    void formatValue(float value, char* text, int controlIndex) override;
    // [main thread] The reset button sets every host parameter to its
    // default; anything else goes the base's way.
    void valueChanged(CControl* control) override;
    // [main thread] Every host parameter to its default at once, each value
    // in a touch of its own; the touches overlap and end together once the
    // host has had time to sample them.
    void resetAll();

    // [main thread] The plug-in's suspend and resume.
    void onSuspend();
    void onResume();

    int isGateDisplayEnabled() const { return gateDisplayEnabled.load(); }
    CVuMeterAnalogComp* getCompMeter() const { return compMeter; }
    CVuMeterAnalogComp* getExpMeter() const { return expMeter; }
    CChannelStripCombiVuMeter* getGateMeter() const { return gateMeter; }
    CControl* getLimitLamp() const { return limitLamp.load(); }
    // The three-way time format: below 100 "%.2f ms", below 1000 "%.1f ms",
    // else whole milliseconds.
    static void formatTime(float value, char* text, int capacity);

protected:
    bool createControls() override;
    // Record indices of the named records, found again at each creation pass.
    void findNamedRecords();

    std::atomic<int> gateDisplayEnabled{0}; // 1 while the plug-in is resumed; read by setParameter on any thread
    int editFieldIndex[kNumEditFields];
    int resetButtonIndex = -1;
    int meterReduction1Index = -1;
    int meterReduction2Index = -1;
    int meterAutoGateIndex = -1;
    CVuMeterAnalogComp* compMeter = nullptr;        // owned by the frame
    CVuMeterAnalogComp* expMeter = nullptr;         // owned by the frame
    CChannelStripCombiVuMeter* gateMeter = nullptr; // owned by the frame
    // The "MeterLimit" lamp; the audio thread reads it after controlsCreated.
    std::atomic<CControl*> limitLamp{nullptr};
    CGainMeterDescriptor gateDescriptor{};
};
