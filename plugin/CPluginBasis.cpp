#include "plugin/CPluginBasis.h"

#include <cmath>
#include <thread>

#include "platform/Text.h"
#include "plugin/APVelmoranOpcodes.h"
#include "vst/AEffGUIEditor.h"
#include "vst/CEditorCalls.h"

using namespace vst;

CPluginBasis::CPluginBasis(audioMasterCallback master, VstInt32 programs, VstInt32 params)
    : AudioEffectX(master, programs, params)
{
    setNumInputs(kMaxChannels);
    setNumOutputs(kMaxChannels);
    canProcessReplacing();
    programsAreChunks();
    if (!inputArrangement.allocate(kMaxChannels) || !outputArrangement.allocate(kMaxChannels))
        throw std::bad_alloc();
    inputArrangement->type = 1;
    outputArrangement->type = 1;
}

// The table goes first, then the program store and the arrangements; the
// base destroys the editor last.
CPluginBasis::~CPluginBasis()
{
    opcodes.reset();
}

bool CPluginBasis::initialize()
{
    createEditor();
    return true;
}

bool CPluginBasis::createEditor()
{
    return false;
}

void CPluginBasis::rebuildAlgorithm() {}

void CPluginBasis::processBlock(float**, float**, VstInt32) {}

bool CPluginBasis::keyDown(VstKeyCode&)
{
    return false;
}

void CPluginBasis::setSampleRate(float rate)
{
    // Rates outside what the delay lines are designed for are refused whole.
    if (!std::isfinite(rate) || rate < kMinSampleRate || rate > kMaxSampleRate)
        return;
    lastSampleRate = sampleRate;
    if (rate != sampleRate) {
        sampleRate = rate;
        rebuildAlgorithm();
    }
    if (editor)
        editorSampleRateChanged(rate);
}

void CPluginBasis::setBlockSize(VstInt32 size)
{
    if (size <= 0 || size > kMaxBlockSize)
        return;
    if (size != blockSize) {
        lastBlockSize = blockSize;
        blockSize = size;
    }
}

void CPluginBasis::processReplacing(float** inputs, float** outputs, VstInt32 frames)
{
    if (frames <= 0 || !inputs || !outputs)
        return;

    // A block longer than the block size needs nothing here: the algorithm
    // takes it in slices of the size it was built for, with the same output
    // as the same audio in blocks of that size. A rebuild here would lose
    // the audio in the look-ahead delay lines and restart every gain.
    //
    // `processing` goes up before `ready` is tested: a rebuild that clears
    // `ready` afterwards is bound to see the pass and wait for it.
    processing.store(true, std::memory_order_seq_cst);
    if (ready.load(std::memory_order_seq_cst) && hostBuffersCoverChain(inputs, outputs))
        processBlock(inputs, outputs, frames);
    processing.store(false, std::memory_order_release);
}

bool CPluginBasis::hostBuffersCoverChain(float** inputs, float** outputs) const
{
    // An arrangement announced since the chain was built takes effect with
    // the next resume; until then the chain reads and writes its own count.
    for (VstInt32 c = 0; c < chainInputs; ++c)
        if (!inputs[c])
            return false;
    for (VstInt32 c = 0; c < chainOutputs; ++c)
        if (!outputs[c])
            return false;
    return true;
}

bool CPluginBasis::setSpeakerArrangement(VstSpeakerArrangement* input, VstSpeakerArrangement* output)
{
    if (!input || !output)
        return false;
    // A count the module cannot hold is no arrangement at all: nothing changes.
    if (input->numChannels <= 0 || output->numChannels < 0 || output->numChannels > kMaxArrangementChannels)
        return false;
    bool accepted = false;
    if (input->numChannels <= cEffect.numInputs)
        accepted = inputArrangement.match(input);
    if (output->numChannels == inputArrangement->numChannels && output->numChannels <= cEffect.numOutputs) {
        if (!outputArrangement.match(output))
            accepted = false;
    } else {
        outputArrangement.match(inputArrangement.get());
        accepted = false;
    }
    inputChannels = getInputChannelCount();
    outputChannels = getOutputChannelCount();
    arrangementSet = true;
    return accepted;
}

VstInt32 CPluginBasis::getInputChannelCount()
{
    return inputArrangement ? inputArrangement->numChannels : 0;
}

VstInt32 CPluginBasis::getOutputChannelCount()
{
    return outputArrangement ? outputArrangement->numChannels : 0;
}

bool CPluginBasis::configurationChanged()
{
    const VstInt32 nIn = getInputChannelCount();
    const VstInt32 nOut = getOutputChannelCount();
    if (ready.load() && nIn == inputChannels && nOut == outputChannels && !arrangementSet &&
        sampleRate == lastSampleRate && blockSize == lastBlockSize)
        return false;
    arrangementSet = false;
    inputChannels = nIn;
    outputChannels = nOut;
    lastSampleRate = sampleRate;
    lastBlockSize = blockSize;
    return true;
}

bool CPluginBasis::configurationIsValid() const
{
    return inputChannels > 0 && inputChannels <= kMaxChannels && outputChannels > 0 && outputChannels <= kMaxChannels &&
           std::isfinite(sampleRate) && sampleRate >= kMinSampleRate && sampleRate <= kMaxSampleRate && blockSize > 0 &&
           blockSize <= kMaxBlockSize;
}

bool CPluginBasis::getVendorString(char*)
{
    return false;
}

VstIntPtr CPluginBasis::vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    // The host's mouse-wheel message.
    if (editor && index == fourCharCode('s', 't', 'C', 'A') && value == fourCharCode('W', 'h', 'e', 'e'))
        return editor->onWheel(opt) ? 1 : 0;
    // The scale hosts ask for on screens of high density; the factor comes
    // in opt.
    if (editor && index == fourCharCode('P', 'r', 'e', 'S') && value == fourCharCode('A', 'e', 'C', 's'))
        return editor->setScaleFactor(opt) ? 1 : 0;
    if (opcodes && index == kMeterRequest) {
        opcodes->meterRequest.store(true, std::memory_order_release);
        return 1;
    }
    if (index == kLatencyQuery)
        return getStageLatency();
    if (index == kPictureRequest) {
        auto* view = editorCalls();
        if (!view || !ptr || value <= 0)
            return 0;
        return view->copyPicture(static_cast<unsigned char*>(ptr), static_cast<std::size_t>(value)) ? 1 : 0;
    }
    if (index == kSampleRateRange) {
        if (value == 0)
            return static_cast<VstIntPtr>(kMinSampleRate);
        if (value == 1)
            return static_cast<VstIntPtr>(kMaxSampleRate);
    }
    return 0;
}

VstInt32 CPluginBasis::getPlugCategory()
{
    return kPlugCategEffect;
}

void CPluginBasis::editorSampleRateChanged(float) {}
