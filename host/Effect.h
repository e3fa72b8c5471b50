// One effect instance of a loaded module, driven as a DAW drives it: every
// call goes through the AEffect record (dispatcher, parameter and process
// entries), never through the module's own code.
//
// Threads: the tool calls everything from one thread, except process, which
// a live host (velmoran gui) calls on an audio thread of its own while the
// editor calls run on the main thread. The host callback may be entered from
// any thread the module runs; the automation record is guarded.
#pragma once

#include "host/Module.h"
#include "vst/VendorCalls.h"
#include "vst/aeffect.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace host {

struct AutomationEvent
{
    int index;
    float value; // normalized
};

// One call the module made to the host, as it arrived.
struct HostCall
{
    vst::VstInt32 opcode;
    vst::VstInt32 index;
    vst::VstIntPtr value;
    float opt;
};

struct EditorSize
{
    int width;
    int height;
};

class Effect
{
public:
    // What the host callback answers to the module; set before creation.
    static constexpr int kHostVstVersion = 2400;
    // Records beyond these are taken for damaged.
    static constexpr int kMaxChannels = 256;
    static constexpr int kMaxCount = 1 << 16;
    static constexpr vst::VstIntPtr kMaxChunk = vst::VstIntPtr(1) << 28;
    // An editor rectangle beyond this on either side is taken for damaged.
    static constexpr int kMaxEditorSide = 16384;
    // The vendor-specific call by which our module copies the open editor's
    // picture (straight-alpha RGBA rows) into the host's buffer; other modules
    // answer 0 to it.
    static constexpr vst::VstInt32 kPictureRequest = vendorCall::kPictureRequest;
    // The content-scale request hosts send for screens of high density:
    // effVendorSpecific with these two codes, the factor in the float.
    static constexpr vst::VstInt32 kScaleRequestIndex = vst::fourCharCode('P', 'r', 'e', 'S');
    static constexpr vst::VstInt32 kScaleRequestValue = vst::fourCharCode('A', 'e', 'C', 's');

    // Calls the entry point and opens the effect (effOpen), with the sample rate
    // and block size the callback reports and the effect is told. Throws
    // HostError when the entry point answers null, a record without the magic
    // or with counts beyond the limits below.
    explicit Effect(std::shared_ptr<Module> module, float sampleRate = 48000.0f, int blockSize = 512);
    ~Effect();
    Effect(const Effect&) = delete;
    Effect& operator=(const Effect&) = delete;

    // Identity, from the record and the dispatcher.
    vst::AEffect* raw() const { return m_effect; }
    const Module& module() const { return *m_module; }
    std::int32_t uniqueId() const { return m_effect->uniqueID; }
    std::int32_t version() const { return m_effect->version; }
    int numParams() const { return m_effect->numParams; }
    int numPrograms() const { return m_effect->numPrograms; }
    int numInputs() const { return m_effect->numInputs; }
    int numOutputs() const { return m_effect->numOutputs; }
    std::int32_t flags() const { return m_effect->flags; }
    int initialDelay() const { return m_effect->initialDelay; }
    bool hasFlag(std::int32_t flag) const { return (m_effect->flags & flag) != 0; }
    std::string effectName();
    std::string vendorString();
    std::string productString();
    int vendorVersion();
    int vstVersion();
    int plugCategory();

    // Parameters. Indices are passed as given: callers check them against numParams().
    std::string parameterName(int index);
    std::string parameterLabel(int index);
    std::string parameterDisplay(int index);
    float getParameter(int index);
    void setParameter(int index, float normalized);
    // Physical value as text; false when the module does not take text.
    bool string2parameter(int index, const std::string& text);

    // Programs.
    int program();
    void setProgram(int program);
    std::string programName();
    void setProgramName(const std::string& name);

    // Opaque state. An empty result means the module gave none (or claimed
    // more than kMaxChunk bytes).
    std::vector<std::uint8_t> getChunk(bool programOnly);
    bool setChunk(const std::vector<std::uint8_t>& bytes, bool programOnly);

    // State and processing.
    void setSampleRate(float rate);
    void setBlockSize(int frames);
    void resume();  // mains on, then start of processing
    void suspend(); // end of processing, then mains off
    bool resumed() const { return m_resumed; }
    float sampleRate() const { return m_sampleRate; }
    int blockSize() const { return m_blockSize; }
    // Tells the module how many channels are in use, as a DAW does for a
    // track narrower than the module (before resume). Answers the module's answer.
    bool setSpeakerArrangement(int inputs, int outputs);
    // numInputs() input and numOutputs() output channel pointers.
    void process(float** inputs, float** outputs, int frames);

    // The editor, as a DAW drives it: each call is safe on a module without
    // one (it answers no size, refuses to open, and the rest do nothing).
    bool hasEditor() const { return hasFlag(vst::effFlagsHasEditor); }
    // effEditGetRect: the editor's size, or none when the module has no
    // editor, gives no rectangle or one that is empty, inverted or larger
    // than kMaxEditorSide.
    std::optional<EditorSize> editorSize();
    // effEditOpen with the parent window (an X11 window id in the pointer on
    // Linux; null asks our module for a frame without a window). False when
    // the module has no editor or refuses.
    bool openEditor(void* parent);
    bool editorOpen() const { return m_editorOpen; }
    // The editor's scale, asked before editorSize and openEditor as hosts
    // ask it (kScaleRequestIndex); answers whether the module takes it.
    bool requestEditorScale(float factor);
    // effEditIdle, only while the editor is open.
    void idleEditor();
    // effEditClose, only while the editor is open; the destructor closes an
    // editor left open before the effect.
    void closeEditor();
    // The open editor's picture through kPictureRequest: width × height RGBA
    // pixels, rows of width × 4 bytes. Empty when the editor is closed, has
    // no usable size or the module does not answer the call.
    std::vector<std::uint8_t> editorPicture(EditorSize& size);

    // Every call the module makes to the host, from the thread that makes it
    // (the audio thread too). Set it while no other thread runs the effect;
    // calls made before it is set are not seen.
    void observeCalls(std::function<void(const HostCall&)> observer);

    // What the module reported through audioMasterAutomate, oldest first.
    std::vector<AutomationEvent> automation() const;
    void clearAutomation();

    vst::VstIntPtr dispatch(vst::VstInt32 opcode, vst::VstInt32 index = 0, vst::VstIntPtr value = 0,
                            void* ptr = nullptr, float opt = 0.0f);

private:
    static vst::VstIntPtr hostCallback(vst::AEffect* effect, vst::VstInt32 opcode, vst::VstInt32 index,
                                       vst::VstIntPtr value, void* ptr, float opt);
    vst::VstIntPtr answer(vst::VstInt32 opcode, vst::VstInt32 index, vst::VstIntPtr value, void* ptr, float opt);
    std::string text(vst::VstInt32 opcode, vst::VstInt32 index);

    std::shared_ptr<Module> m_module;
    vst::AEffect* m_effect = nullptr;
    float m_sampleRate;
    int m_blockSize;
    bool m_resumed = false;
    bool m_editorOpen = false;
    std::function<void(const HostCall&)> m_observer;
    mutable std::mutex m_automationLock;
    std::vector<AutomationEvent> m_automation;
};

} // namespace host
