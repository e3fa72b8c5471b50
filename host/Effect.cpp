/*
 * Drives one VST 2.4 instance for the host: it calls the module's entry point, checks the record
 * that comes back and turns typed methods into dispatcher opcodes or calls through the record's
 * function pointers. Calls in the other direction enter hostCallback, which finds the owning
 * object in a lock-guarded registry, or through a thread-local pointer while the instance is being
 * created, and passes them to answer(). Construction leaves the effect open and told its rate and
 * block size, but suspended. resume() and suspend() bracket processing, and the destructor unwinds
 * in order: editor, processing, effect.
 */
#include "host/Effect.h"

#include "platform/Text.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace host {

namespace {

// Modules write names and displays well beyond the interface's nominal sizes;
// every text buffer handed to one is this large and zeroed beforehand.
constexpr int kTextBuffer = 512;

// The instance whose entry-point call is running on this thread: modules call
// back (version, sample rate) before the host can tag their record.
thread_local Effect* t_creating = nullptr;

// Which host object each live record belongs to. The record's reserved field
// is not trusted for this: the module owns the memory it lies in.
std::mutex g_registryLock;
// An entry exists from the moment the record passes the magic check until effClose has returned,
// so callbacks made during opening and closing still find their object.
std::vector<std::pair<const vst::AEffect*, Effect*>> g_registry;

void enrol(const vst::AEffect* effect, Effect* owner)
{
    std::lock_guard<std::mutex> lock(g_registryLock);
    g_registry.emplace_back(effect, owner);
}

void withdraw(const vst::AEffect* effect)
{
    std::lock_guard<std::mutex> lock(g_registryLock);
    // Compares addresses and does not read the record, so it works after effClose, when the module
    // may have freed it.
    std::erase_if(g_registry, [effect](const auto& entry) { return entry.first == effect; });
}

// The lock covers the lookup alone. The observer and answer() run after it is released, so they
// may create or destroy other effects without deadlock.
Effect* ownerOf(const vst::AEffect* effect)
{
    std::lock_guard<std::mutex> lock(g_registryLock);
    for (const auto& [record, owner] : g_registry)
        if (record == effect)
            return owner;
    return nullptr;
}

} // namespace

Effect::Effect(std::shared_ptr<Module> module, float sampleRate, int blockSize)
    : m_module(std::move(module)), m_sampleRate(sampleRate), m_blockSize(blockSize)
{
    // The record does not exist in the host yet, so callbacks made inside the entry point can
    // reach this object through the thread-local pointer alone.
    t_creating = this;
    vst::AEffect* effect = m_module->entry()(&Effect::hostCallback);
    t_creating = nullptr;
    if (!effect)
        throw HostError("the module created no effect: " + m_module->path());
    // Checked before m_effect is set: a record without the magic is not sent any opcode, not even
    // effClose.
    if (effect->magic != vst::kEffectMagic)
        throw HostError("the module's effect record has no VST magic: " + m_module->path());
    m_effect = effect;
    m_effect->resvd1 = reinterpret_cast<vst::VstIntPtr>(this); // the interface's custom
    enrol(m_effect, this);
    // The counts size the host's buffers and loops: a damaged record must not
    // make the host allocate without bound.
    const bool plausible = effect->numInputs >= 0 && effect->numInputs <= kMaxChannels && effect->numOutputs >= 0 &&
                           effect->numOutputs <= kMaxChannels && effect->numParams >= 0 &&
                           effect->numParams <= kMaxCount && effect->numPrograms >= 0 &&
                           effect->numPrograms <= kMaxCount;
    if (!plausible) {
        // The text is built before effClose, because the module may free the record while closing
        // and the counts could not be read afterwards.
        const std::string counts =
            std::to_string(effect->numInputs) + " inputs, " + std::to_string(effect->numOutputs) + " outputs, " +
            std::to_string(effect->numParams) + " parameters, " + std::to_string(effect->numPrograms) + " programs";
        // A constructor that throws does not run the destructor, so the effect is closed and
        // withdrawn here. m_effect must still be set at this point, or dispatch would send
        // nothing.
        dispatch(vst::effClose);
        withdraw(m_effect);
        m_effect = nullptr;
        throw HostError("the module's effect record has implausible counts (" + counts + "): " + m_module->path());
    }
    // The effect is opened before it is told anything else. The rate travels in the float argument
    // and the block size in the value argument.
    dispatch(vst::effOpen);
    dispatch(vst::effSetSampleRate, 0, 0, nullptr, m_sampleRate);
    dispatch(vst::effSetBlockSize, 0, m_blockSize);
}

Effect::~Effect()
{
    if (!m_effect)
        return;
    closeEditor();
    if (m_resumed)
        suspend();
    // The address is kept for withdraw, which comes after effClose so that callbacks made while
    // closing are still answered. m_module is released after this body, so the module's code stays
    // loaded throughout.
    const vst::AEffect* record = m_effect;
    dispatch(vst::effClose);
    withdraw(record);
}

vst::VstIntPtr Effect::dispatch(vst::VstInt32 opcode, vst::VstInt32 index, vst::VstIntPtr value, void* ptr, float opt)
{
    // Without a record or dispatcher the answer is 0, the same as a module gives for an opcode it
    // does not know, so callers need no separate case.
    if (!m_effect || !m_effect->dispatcher)
        return 0;
    return m_effect->dispatcher(m_effect, opcode, index, value, ptr, opt);
}

std::string Effect::text(vst::VstInt32 opcode, vst::VstInt32 index)
{
    char buffer[kTextBuffer] = {};
    dispatch(opcode, index, 0, buffer);
    // A module that fills all 512 bytes leaves no terminator, so the last byte is forced to zero.
    // One that ignores the opcode leaves the zeroed buffer alone, which gives an empty string.
    buffer[kTextBuffer - 1] = 0;
    return buffer;
}

std::string Effect::effectName()
{
    return text(vst::effGetEffectName, 0);
}
std::string Effect::vendorString()
{
    return text(vst::effGetVendorString, 0);
}
std::string Effect::productString()
{
    return text(vst::effGetProductString, 0);
}
int Effect::vendorVersion()
{
    return static_cast<int>(dispatch(vst::effGetVendorVersion));
}
int Effect::vstVersion()
{
    return static_cast<int>(dispatch(vst::effGetVstVersion));
}
int Effect::plugCategory()
{
    return static_cast<int>(dispatch(vst::effGetPlugCategory));
}

std::string Effect::parameterName(int index)
{
    return text(vst::effGetParamName, index);
}
std::string Effect::parameterLabel(int index)
{
    return text(vst::effGetParamLabel, index);
}
std::string Effect::parameterDisplay(int index)
{
    return text(vst::effGetParamDisplay, index);
}

float Effect::getParameter(int index)
{
    // Goes through the record's own entry, not the dispatcher. m_effect needs no null check
    // because a constructor that returns has set it.
    return m_effect->getParameter ? m_effect->getParameter(m_effect, index) : 0.0f;
}

// The value is passed on unclamped, and a record without this entry ignores the call.
void Effect::setParameter(int index, float normalized)
{
    if (m_effect->setParameter)
        m_effect->setParameter(m_effect, index, normalized);
}

bool Effect::string2parameter(int index, const std::string& value)
{
    // The dispatcher takes a non-const pointer, so the module gets a terminated copy it may write
    // to, not the caller's string.
    std::vector<char> buffer(value.begin(), value.end());
    buffer.push_back(0);
    return dispatch(vst::effString2Parameter, index, 0, buffer.data()) != 0;
}

int Effect::program()
{
    return static_cast<int>(dispatch(vst::effGetProgram));
}
void Effect::setProgram(int program)
{
    // The program number goes in the value argument, unlike parameter numbers, which go in the
    // index. It is not range-checked here; captureProgram does that before calling.
    dispatch(vst::effSetProgram, 0, program);
}
std::string Effect::programName()
{
    return text(vst::effGetProgramName, 0);
}

void Effect::setProgramName(const std::string& name)
{
    char buffer[vst::kVstMaxProgNameLen] = {};
    platform::copyText(buffer, name.c_str());
    dispatch(vst::effSetProgramName, 0, 0, buffer);
}

std::vector<std::uint8_t> Effect::getChunk(bool programOnly)
{
    void* data = nullptr;
    // Index 1 asks for the current program, 0 for the whole bank. The module points data at its
    // own memory and answers the size; the bytes are copied at once so the result does not depend
    // on how long that memory lasts.
    vst::VstIntPtr size = dispatch(vst::effGetChunk, programOnly ? 1 : 0, 0, &data);
    if (size <= 0 || size > kMaxChunk || !data)
        return {};
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    return std::vector<std::uint8_t>(bytes, bytes + size);
}

bool Effect::setChunk(const std::vector<std::uint8_t>& bytes, bool programOnly)
{
    // The module may keep the pointer only for the call; it gets its own copy.
    std::vector<std::uint8_t> copy = bytes;
    // An empty chunk is sent as a null pointer with size 0. The result reflects the module's
    // answer, which applyPreset ignores because many modules answer 0 to a chunk they took.
    return dispatch(vst::effSetChunk, programOnly ? 1 : 0, static_cast<vst::VstIntPtr>(copy.size()),
                    copy.empty() ? nullptr : copy.data()) != 0;
}

void Effect::setSampleRate(float rate)
{
    // Stored before the dispatch, so a module that asks the host for the rate while handling the
    // opcode gets the new value. setBlockSize keeps the same order.
    m_sampleRate = rate;
    dispatch(vst::effSetSampleRate, 0, 0, nullptr, rate);
}

void Effect::setBlockSize(int frames)
{
    m_blockSize = frames;
    dispatch(vst::effSetBlockSize, 0, frames);
}

namespace {

// An arrangement record with room for the given number of speakers; the
// declared record holds eight.
class Arrangement
{
public:
    explicit Arrangement(int channels)
    {
        const std::size_t bytes = offsetof(vst::VstSpeakerArrangement, speakers) +
                                  sizeof(vst::VstSpeakerProperties) * static_cast<std::size_t>(std::max(channels, 8));
        // Rounds up to whole records, so the vector supplies correctly aligned storage. Up to 8
        // channels need one record; 9 to 16 need two, the second serving purely as room for the
        // extra speakers.
        m_storage.resize((bytes + sizeof(vst::VstSpeakerArrangement) - 1) / sizeof(vst::VstSpeakerArrangement));
        auto* arrangement = get();
        arrangement->type = -2; // user-defined: a count, no layout
        arrangement->numChannels = channels;
    }
    vst::VstSpeakerArrangement* get() { return m_storage.data(); }

private:
    std::vector<vst::VstSpeakerArrangement> m_storage;
};

} // namespace

bool Effect::setSpeakerArrangement(int inputs, int outputs)
{
    if (inputs < 0 || outputs < 0 || inputs > kMaxChannels || outputs > kMaxChannels)
        return false;
    Arrangement in(inputs), out(outputs);
    // The input record's address travels as an integer in the value argument and the output
    // record's as the pointer. Both locals outlive the call.
    return dispatch(vst::effSetSpeakerArrangement, 0, reinterpret_cast<vst::VstIntPtr>(in.get()), out.get()) != 0;
}

// Repeated calls send nothing, so the module sees one mains-on for each mains-off. suspend() sends
// the two opcodes in reverse order.
void Effect::resume()
{
    if (m_resumed)
        return;
    dispatch(vst::effMainsChanged, 0, 1);
    dispatch(vst::effStartProcess);
    m_resumed = true;
}

void Effect::suspend()
{
    if (!m_resumed)
        return;
    dispatch(vst::effStopProcess);
    dispatch(vst::effMainsChanged, 0, 0);
    m_resumed = false;
}

// The caller supplies one pointer per channel in the record and keeps frames within the announced
// block size, which is not compared here.
void Effect::process(float** inputs, float** outputs, int frames)
{
    if (frames <= 0)
        return;
    // Both the flag and the pointer are required; a record that has the flag but no entry falls
    // through to the older one.
    if (hasFlag(vst::effFlagsCanReplacing) && m_effect->processReplacing) {
        m_effect->processReplacing(m_effect, inputs, outputs, frames);
        return;
    }
    // The old entry adds to the outputs.
    for (int c = 0; c < m_effect->numOutputs; ++c)
        std::memset(outputs[c], 0, sizeof(float) * static_cast<std::size_t>(frames));
    // With neither entry present, the outputs stay at the silence just written.
    if (m_effect->process)
        m_effect->process(m_effect, inputs, outputs, frames);
}

std::optional<EditorSize> Effect::editorSize()
{
    if (!hasEditor())
        return std::nullopt;
    vst::ERect* rect = nullptr;
    dispatch(vst::effEditGetRect, 0, 0, &rect);
    // Some modules answer 0 and still fill the pointer; the rectangle decides.
    if (!rect)
        return std::nullopt;
    // For example, left 0, right 800, top 0 and bottom 600 give 800 × 600. An inverted rectangle
    // gives a negative side and is refused below.
    const int width = rect->right - rect->left;
    const int height = rect->bottom - rect->top;
    // The upper bound also limits editorPicture's buffer: 16384 × 16384 × 4 bytes is 1 GiB at
    // most.
    if (width <= 0 || height <= 0 || width > kMaxEditorSide || height > kMaxEditorSide)
        return std::nullopt;
    return EditorSize{width, height};
}

bool Effect::openEditor(void* parent)
{
    // An editor that is already open answers true without a second effEditOpen.
    if (!hasEditor() || m_editorOpen)
        return m_editorOpen;
    m_editorOpen = dispatch(vst::effEditOpen, 0, 0, parent) != 0;
    return m_editorOpen;
}

bool Effect::requestEditorScale(float factor)
{
    // Only an answer of exactly 1 counts as taken; other nonzero values are treated as a refusal.
    return dispatch(vst::effVendorSpecific, kScaleRequestIndex, kScaleRequestValue, nullptr, factor) == 1;
}

void Effect::idleEditor()
{
    if (m_editorOpen)
        dispatch(vst::effEditIdle);
}

void Effect::closeEditor()
{
    // Makes a repeated close harmless, so the destructor can call this unconditionally.
    if (!m_editorOpen)
        return;
    dispatch(vst::effEditClose);
    m_editorOpen = false;
}

std::vector<std::uint8_t> Effect::editorPicture(EditorSize& size)
{
    if (!m_editorOpen)
        return {};
    const std::optional<EditorSize> rect = editorSize();
    if (!rect)
        return {};
    // Written before the module is asked, so size may be set although the result is empty. Callers
    // should test the returned vector.
    size = *rect;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(rect->width) * static_cast<std::size_t>(rect->height) * 4u);
    if (dispatch(vst::effVendorSpecific, kPictureRequest, static_cast<vst::VstIntPtr>(rgba.size()), rgba.data()) != 1)
        return {};
    return rgba;
}

void Effect::observeCalls(std::function<void(const HostCall&)> observer)
{
    m_observer = std::move(observer);
}

std::vector<AutomationEvent> Effect::automation() const
{
    // Returns a copy made under the lock, so the caller can walk it while the module reports more
    // from another thread.
    std::lock_guard<std::mutex> lock(m_automationLock);
    return m_automation;
}

void Effect::clearAutomation()
{
    std::lock_guard<std::mutex> lock(m_automationLock);
    m_automation.clear();
}

vst::VstIntPtr Effect::hostCallback(vst::AEffect* effect, vst::VstInt32 opcode, vst::VstInt32 index,
                                    vst::VstIntPtr value, void* ptr, float opt)
{
    Effect* self = nullptr;
    if (effect)
        self = ownerOf(effect);
    if (!self)
        self = t_creating;
    // Answered before an owner is required, since modules ask for the version very early. The
    // observer therefore does not see these calls.
    if (opcode == vst::audioMasterVersion)
        return kHostVstVersion;
    if (!self)
        return 0;
    // Nothing the host does may unwind through the module's frames.
    try {
        // The observer runs before the answer is worked out; if it throws, answer() is skipped and
        // the module gets 0.
        if (self->m_observer)
            self->m_observer(HostCall{opcode, index, value, opt});
        return self->answer(opcode, index, value, ptr, opt);
    } catch (...) {
        return 0;
    }
}

vst::VstIntPtr Effect::answer(vst::VstInt32 opcode, vst::VstInt32 index, vst::VstIntPtr, void* ptr, float opt)
{
    switch (opcode) {
    case vst::audioMasterAutomate: {
        // Automation may arrive on the audio thread while the main thread reads the list. Entries
        // accumulate until clearAutomation.
        std::lock_guard<std::mutex> lock(m_automationLock);
        m_automation.push_back({index, opt});
        return 1;
    }
    case vst::audioMasterCurrentId:
        // During the entry-point call m_effect is still null, so the id is 0.
        return m_effect ? m_effect->uniqueID : 0;
    case vst::audioMasterGetSampleRate:
        // The answer is an integer, so a fractional rate loses its fraction: 44100.5 is reported
        // as 44100.
        return static_cast<vst::VstIntPtr>(m_sampleRate);
    case vst::audioMasterGetBlockSize:
        return m_blockSize;
    case vst::audioMasterGetVendorString:
        platform::copyText(static_cast<char*>(ptr), "Velmoran", vst::kVstMaxVendorStrLen);
        return ptr ? 1 : 0;
    case vst::audioMasterGetProductString:
        platform::copyText(static_cast<char*>(ptr), "velmoran host", vst::kVstMaxProductStrLen);
        return ptr ? 1 : 0;
    case vst::audioMasterGetVendorVersion:
        return 1;
    case vst::audioMasterGetCurrentProcessLevel:
        return 4; // offline: the tool renders files, not a live stream
    // NOLINTNEXTLINE(bugprone-branch-clone): equal answers, each with its own meaning
    case vst::audioMasterGetAutomationState:
        return 1; // automation off
    case vst::audioMasterGetLanguage:
        return 1; // English
    // These notifications are acknowledged but change nothing in the host.
    case vst::audioMasterBeginEdit:
    case vst::audioMasterEndEdit:
    case vst::audioMasterIdle:
    case vst::audioMasterUpdateDisplay:
        return 1;
    default:
        return 0;
    }
}

} // namespace host
