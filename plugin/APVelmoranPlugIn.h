// The Velmoran plug-in: the algorithm, the hand-over of parameter values to
// it and of meter values from it, the editor, the names and the host texts
// of the parameters.
#pragma once

#include <memory>

#include "plugin/CPluginBasis.h"
#include "processing/APVelmoranAlgo.h"
#include "processing/APVelmoranParameters.h"

class APVelmoranEditor;

class APVelmoranPlugIn : public CPluginBasis
{
public:
    static constexpr VstInt32 kUniqueId = vendorCall::kUniqueId;
    static constexpr VstInt32 kNumPrograms = 10;
    static constexpr VstInt32 kNumParams = velmoran::kParameterCount;
    static constexpr VstInt32 kNumEntries = velmoran::kEntryCount; // the parameters, then four meters

    explicit APVelmoranPlugIn(vst::audioMasterCallback audioMaster);
    ~APVelmoranPlugIn() override;

    void suspend() override;
    void resume() override;
    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;

    // Host texts of the parameters (APVelmoranPlugInParameters.cpp).
    void getParameterDisplay(VstInt32 index, char* text) override;
    void getParameterName(VstInt32 index, char* text) override;
    bool string2parameter(VstInt32 index, char* text) override;

    // [audio thread]
    void processBlock(float** inputs, float** outputs, VstInt32 frames) override;
    void rebuildAlgorithm() override;
    bool createEditor() override;

    virtual void createAlgorithm(VstInt32 inputs, VstInt32 sampleRate, VstInt32 outputs);
    // [audio thread] Hands changed parameter values to the algorithm.
    virtual void pushParameters();
    // [audio thread] Copies the meters into the table when the editor asked.
    virtual void publishMeters();

    APVelmoranAlgo* getAlgorithm() const { return algo.get(); }
    // Algorithms built so far; for diagnostics and tests.
    int getRebuildCount() const { return rebuildCount; }

protected:
    void editorSampleRateChanged(float rate) override;
    CEditorCalls* editorCalls() const override;
    // The stages whose switches the table holds on now, at the rate the
    // algorithm is (or would be) built for.
    VstInt32 getStageLatency() override;

    std::unique_ptr<APVelmoranAlgo> algo; // absent until the first rebuild

private:
    APVelmoranEditor* productEditor() const;

    int rebuildCount = 0;
};

// Answers the plug-in object or null; never throws.
vst::AudioEffect* createEffectInstance(vst::audioMasterCallback audioMaster);
