/*
 * Fills in the AEffect record that a host holds and turns its C entry points into virtual calls on
 * the object behind it. The constructor stores the object's address in the record, and the entry
 * points that need the object fetch it back with self() and swallow any exception. Host opcodes
 * arrive at dispatchEntry, go through the virtual dispatcher and end in small virtual methods
 * whose base versions do little or nothing. effClose also deletes the object, so the record must
 * not be used after it.
 */
#include "vst/AudioEffect.h"

#include "vst/AEffEditor.h"

namespace vst {

AudioEffect::AudioEffect(audioMasterCallback master, VstInt32 programs, VstInt32 params)
    : numPrograms(programs), numParams(params), audioMaster(master)
{
    cEffect.magic = kEffectMagic;
    cEffect.dispatcher = &AudioEffect::dispatchEntry;
    cEffect.process = &AudioEffect::processEntry;
    cEffect.setParameter = &AudioEffect::setParameterEntry;
    cEffect.getParameter = &AudioEffect::getParameterEntry;
    cEffect.numPrograms = programs;
    cEffect.numParams = params;
    // Starting values only: a derived class replaces the channel counts and the ID through the
    // setters.
    cEffect.numInputs = 1;
    cEffect.numOutputs = 2;
    cEffect.ioRatio = 1.0f;
    cEffect.object = this;
    cEffect.uniqueID = fourCharCode('N', 'o', 'E', 'f');
    cEffect.version = 1;
    cEffect.processReplacing = &AudioEffect::processReplacingEntry;
    cEffect.processDoubleReplacing = &AudioEffect::processDoubleReplacingEntry;
}

// Defined here because destroying the unique_ptr needs the complete AEffEditor type, which the
// header only declares.
AudioEffect::~AudioEffect() = default;

void AudioEffect::setEditor(AEffEditor* newEditor)
{
    // Resetting the pointer to the editor it already holds would delete that editor and keep a
    // dangling address. A null argument destroys the current editor and lowers the flag.
    if (newEditor != editor.get())
        editor.reset(newEditor);
    setFlag(effFlagsHasEditor, newEditor != nullptr);
}

void AudioEffect::setFlag(VstInt32 flag, bool state)
{
    if (state)
        cEffect.flags |= flag;
    else
        cEffect.flags &= ~flag;
}

VstIntPtr AudioEffect::callHost(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    return audioMaster ? audioMaster(&cEffect, opcode, index, value, ptr, opt) : 0;
}

// The base versions leave the output buffers as the host passed them.
void AudioEffect::processReplacing(float**, float**, VstInt32) {}
void AudioEffect::processDoubleReplacing(double**, double**, VstInt32) {}
void AudioEffect::setParameter(VstInt32, float) {}
float AudioEffect::getParameter(VstInt32)
{
    return 0.0f;
}

void AudioEffect::setParameterAutomated(VstInt32 index, float value)
{
    // The parameter changes before the host is told, so a host that reads it back during the
    // callback meets the new state.
    setParameter(index, value);
    callHost(audioMasterAutomate, index, 0, nullptr, value);
}

void AudioEffect::setProgram(VstInt32 program)
{
    curProgram = program;
}

void AudioEffect::setProgramName(char*) {}

void AudioEffect::getProgramName(char* name)
{
    *name = 0;
}

void AudioEffect::getParameterLabel(VstInt32, char* label)
{
    *label = 0;
}

void AudioEffect::getParameterDisplay(VstInt32, char* text)
{
    *text = 0;
}

void AudioEffect::getParameterName(VstInt32, char* text)
{
    *text = 0;
}

VstInt32 AudioEffect::getChunk(void**, bool)
{
    return 0;
}

VstInt32 AudioEffect::setChunk(void*, VstInt32, bool)
{
    return 0;
}

VstIntPtr AudioEffect::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    // With 23 parameters, index 22 is valid and 23 is not. For an invalid index the text opcodes
    // below leave the host's buffer untouched.
    const bool validParam = index >= 0 && index < numParams;
    switch (opcode) {
    case effOpen:
        open();
        return 0;
    case effClose:
        close();
        return 0;
    case effSetProgram:
        // The range is checked at full width before the cast, so a large value cannot be cut down
        // to a valid program number.
        if (value >= 0 && value < numPrograms)
            setProgram(static_cast<VstInt32>(value));
        return 0;
    case effGetProgram:
        return getProgram();
    case effSetProgramName:
        if (ptr)
            setProgramName(static_cast<char*>(ptr));
        return 0;
    case effGetProgramName:
        if (ptr)
            getProgramName(static_cast<char*>(ptr));
        return 0;
    case effGetParamLabel:
        if (ptr && validParam)
            getParameterLabel(index, static_cast<char*>(ptr));
        return 0;
    case effGetParamDisplay:
        if (ptr && validParam)
            getParameterDisplay(index, static_cast<char*>(ptr));
        return 0;
    case effGetParamName:
        if (ptr && validParam)
            getParameterName(index, static_cast<char*>(ptr));
        return 0;
    case effSetSampleRate:
        setSampleRate(opt);
        return 0;
    case effSetBlockSize:
        setBlockSize(static_cast<VstInt32>(value));
        return 0;
    case effMainsChanged:
        if (value)
            resume();
        else
            suspend();
        return 0;
    case effEditGetRect:
        // The rectangle's address is written through ptr, so a null ptr is refused before the
        // editor sees it.
        if (editor && ptr)
            return editor->getRect(static_cast<ERect**>(ptr)) ? 1 : 0;
        return 0;
    case effEditOpen:
        return editor && editor->open(ptr) ? 1 : 0;
    case effEditClose:
        if (editor)
            editor->close();
        return 0;
    case effEditIdle:
        if (editor)
            editor->idle();
        return 0;
    case effIdentify:
        return fourCharCode('N', 'v', 'E', 'f');
    case effGetChunk:
        // A non-zero index asks for a single preset rather than the whole bank. The result goes
        // back to the host unchanged, and the base getChunk answers 0 for no data.
        return ptr ? getChunk(static_cast<void**>(ptr), index != 0) : 0;
    case effSetChunk:
        // A size that does not fit the interface's 32-bit sizes is no chunk of ours.
        if (value < 0 || value > 0x7fffffff)
            return 0;
        return setChunk(ptr, static_cast<VstInt32>(value), index != 0);
    default:
        return 0;
    }
}

AudioEffect* AudioEffect::self(AEffect* e)
{
    // The constructor stored an AudioEffect pointer, so casting back to that same type is exact
    // even if a derived class has several bases.
    return e ? static_cast<AudioEffect*>(e->object) : nullptr;
}

VstIntPtr AudioEffect::dispatchEntry(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    AudioEffect* effect = self(e);
    if (!effect)
        return 0;
    try {
        VstIntPtr result = effect->dispatcher(opcode, index, value, ptr, opt);
        // The record is a member of the object and disappears with it. The object must therefore
        // have been created with new, and nothing may touch e or effect after the delete.
        if (opcode == effClose) {
            // The host's close ends the object's life.
            delete effect;
            return 1;
        }
        return result;
    } catch (...) {
        return 0;
    }
}

void AudioEffect::processEntry(AEffect*, float**, float**, VstInt32)
{
    // Accumulating processing is not offered.
}

void AudioEffect::processReplacingEntry(AEffect* e, float** inputs, float** outputs, VstInt32 frames)
{
    AudioEffect* effect = self(e);
    if (!effect)
        return;
    // An exception must not unwind into the host's C code. The outputs then keep whatever was
    // written before the throw.
    try {
        effect->processReplacing(inputs, outputs, frames);
    } catch (...) {
    }
}

void AudioEffect::processDoubleReplacingEntry(AEffect* e, double** inputs, double** outputs, VstInt32 frames)
{
    AudioEffect* effect = self(e);
    if (!effect)
        return;
    try {
        effect->processDoubleReplacing(inputs, outputs, frames);
    } catch (...) {
    }
}

void AudioEffect::setParameterEntry(AEffect* e, VstInt32 index, float value)
{
    AudioEffect* effect = self(e);
    if (!effect)
        return;
    try {
        effect->setParameter(index, value);
    } catch (...) {
    }
}

float AudioEffect::getParameterEntry(AEffect* e, VstInt32 index)
{
    AudioEffect* effect = self(e);
    if (!effect)
        return 0.0f;
    try {
        return effect->getParameter(index);
    } catch (...) {
        return 0.0f;
    }
}

} // namespace vst
