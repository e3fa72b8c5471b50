// The product-independent plug-in shell: host parameter access through the
// parameter table, the program store and chunk persistence, speaker
// arrangements, and the rules that decide when the algorithm is rebuilt.
//
// Threads: processReplacing and everything it calls run on the host's audio
// thread, which never rebuilds, allocates or waits; every other call comes
// from the host's main thread. `ready` and `processing` coordinate the
// two without a lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "editor/CEditorPrograms.h"
#include "plugin/APVelmoranOpcodes.h"
#include "vst/AudioEffectX.h"
#include "vst/VendorCalls.h"

class CEditorCalls;

class CPluginBasis : public vst::AudioEffectX, public CEditorPrograms
{
public:
    using VstInt32 = vst::VstInt32;
    using VstIntPtr = vst::VstIntPtr;

    // Limits of what a host may configure. Below kMinSampleRate the delay
    // lines would be shorter than the stages need; above kMaxSampleRate and
    // kMaxBlockSize the algorithm would take unbounded memory.
    static constexpr float kMinSampleRate = 1000.0f;     // Hz
    static constexpr float kMaxSampleRate = 768000.0f;   // Hz
    static constexpr VstInt32 kMaxBlockSize = 1 << 20;   // frames
    static constexpr VstInt32 kMaxChannels = 6;          // host inputs and outputs
    static constexpr VstInt32 kHostProgramNameSize = 24; // host buffer, NUL included
    // The vendor-specific calls the shell answers (VendorCalls.h says what
    // each takes and answers).
    static constexpr VstInt32 kMeterRequest = vendorCall::kMeterRequest;
    static constexpr VstInt32 kLatencyQuery = vendorCall::kLatencyQuery;
    static constexpr VstInt32 kPictureRequest = vendorCall::kPictureRequest;
    static constexpr VstInt32 kSampleRateRange = vendorCall::kSampleRateRange;

    CPluginBasis(vst::audioMasterCallback audioMaster, VstInt32 programs, VstInt32 params);
    ~CPluginBasis() override;

    // --- host interface overrides -----------------------------------------
    void setSampleRate(float rate) override;
    void setBlockSize(VstInt32 size) override;
    // [audio thread]
    void processReplacing(float** inputs, float** outputs, VstInt32 frames) override;

    // Parameters (CPluginBasisParameters.cpp).
    void setParameter(VstInt32 index, float value) override;
    float getParameter(VstInt32 index) override;
    void setParameterAutomated(VstInt32 index, float value) override;
    void getParameterLabel(VstInt32 index, char* label) override;
    void getParameterDisplay(VstInt32 index, char* text) override;
    void getParameterName(VstInt32 index, char* text) override;
    bool string2parameter(VstInt32 index, char* text) override;

    // Programs and chunks (CPluginBasisPrograms.cpp).
    void setProgram(VstInt32 program) override;
    void setProgramName(char* name) override;
    void getProgramName(char* name) override;
    VstInt32 getChunk(void** data, bool isPreset) override;
    VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset) override;

    bool setSpeakerArrangement(vst::VstSpeakerArrangement* input, vst::VstSpeakerArrangement* output) override;
    bool getVendorString(char* text) override;
    VstIntPtr vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt) override;
    VstInt32 getPlugCategory() override;

    // --- the shell's own operations ---------------------------------------
    // [audio thread] One processing pass; the shell's version does nothing.
    virtual void processBlock(float** inputs, float** outputs, VstInt32 frames);
    // Copies the name of program into text, cut to the host's 24-byte buffer.
    // The editor's program chooser reads the names here.
    void copyProgramName(char* text, VstInt32 program) override;
    // The editor forwards key-down events here; not handled.
    virtual bool keyDown(vst::VstKeyCode& key);
    // Runs createEditor; answers true.
    virtual bool initialize();
    virtual void initPrograms();
    // Replaces the algorithm for the current configuration.
    virtual void rebuildAlgorithm();
    // Creates the parameter table and the editor, and initialises the programs.
    virtual bool createEditor();
    virtual void storeProgram(VstInt32 program);
    virtual void loadProgram(VstInt32 program);
    virtual void loadFactoryPrograms();
    virtual VstInt32 getInputChannelCount();
    virtual VstInt32 getOutputChannelCount();
    // Answers whether resume must rebuild; records the configuration.
    virtual bool configurationChanged();
    virtual float swapFloat(float value);
    virtual void swapWords(void* buffer, VstInt32 bytes);

    // Reads a factory table (hexadecimal text, length in characters with the
    // terminating NUL) into the bank; a text of the wrong length is ignored.
    void loadFactoryText(const char* text, VstInt32 length);

    COpcodesBasis* getOpcodes() const { return opcodes.get(); }
    bool isReady() const { return ready.load(); }

protected:
    // The algorithm's life is the product's; the shell only decides when.
    bool configurationIsValid() const;
    // Stores a typed physical value, limited to the entry's range.
    void storeLimited(VstInt32 index, float value);
    // Tells the editor that a program was chosen, renamed or loaded.
    void programsChanged();
    // The editor's side of the calls beyond the host interface, from the
    // product that made the editor; null here, where there is none.
    virtual CEditorCalls* editorCalls() const { return nullptr; }
    // [audio thread, while `ready`] The host's channel pointers are there
    // for every channel of the running chain.
    bool hostBuffersCoverChain(float** inputs, float** outputs) const;
    // Hands a new sample rate to the product's editor.
    virtual void editorSampleRateChanged(float rate);
    // The answer to kLatencyQuery; the shell's stages delay nothing.
    virtual VstInt32 getStageLatency() { return 0; }

    VstInt32 paramCount = 19;        // host parameters: exchanged normalized
    VstInt32 programParamCount = 19; // parameters stored per program
    VstInt32 programCount = 10;
    VstInt32 programNameSlot = 19;                 // position of the name among a program's fields
    VstInt32 programNameSize = 64;                 // bytes of a program name field
    VstInt32 programSize = 0;                      // bytes of one stored program (140)
    std::unique_ptr<std::uint8_t[]> programMemory; // bank image
    std::unique_ptr<std::uint8_t*[]> programTable; // per program, addresses of its fields
    std::unique_ptr<APVelmoranOpcodes> opcodes;    // the parameter table
    VstInt32 lastBlockSize = 0;
    VstInt32 inputChannels = 6;
    VstInt32 outputChannels = 6;
    // The channels the running algorithm reads and writes; set by the
    // rebuild before `ready` rises, read by the audio thread after it has.
    VstInt32 chainInputs = 0;
    VstInt32 chainOutputs = 0;
    float lastSampleRate = 0.0f;
    bool arrangementSet = false;
    std::atomic<bool> ready{false};          // an algorithm exists and may be used
    std::atomic<bool> processing{false};     // a pass is running on the audio thread
    vst::OwnedArrangement inputArrangement;  // the accepted input arrangement
    vst::OwnedArrangement outputArrangement; // the accepted output arrangement
};
