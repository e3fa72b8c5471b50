#include "plugin/APVelmoranPlugIn.h"

#include <atomic>
#include <bit>
#include <cstdint>
#include <new>
#include <thread>

#include "editor/APVelmoranEditor.h"
#include "platform/Text.h"
#include "plugin/APVelmoranOpcodes.h"
#include "processing/APVelmoranAlgo.h"
#include "processing/APVelmoranParameters.h"

using namespace vst;

namespace {

using namespace velmoran;

// The order in which changed values reach the algorithm: the automatic
// release follows the make-up gain, the soft clipper's switch comes before
// the limiter's ceiling and release.
constexpr VstInt32 kPushOrder[] = {
    kGateOn,    kGateThreshold, kGateAttack,  kGateRelease,  kGateHold,        kCompOn, kCompThreshold,
    kCompRatio, kCompAttack,    kCompRelease, kCompMakeUp,   kCompAutoRelease, kExpOn,  kExpThreshold,
    kExpRatio,  kLimitOn,       kSoftClipOn,  kLimitCeiling, kLimitRelease,
};
static_assert(sizeof kPushOrder / sizeof kPushOrder[0] == kParameterCount);

} // namespace

APVelmoranPlugIn::APVelmoranPlugIn(audioMasterCallback master) : CPluginBasis(master, kNumPrograms, kNumParams)
{
    setUniqueID(kUniqueId);
}

APVelmoranPlugIn::~APVelmoranPlugIn()
{
    ready.store(false);
    algo.reset();
}

bool APVelmoranPlugIn::createEditor()
{
    if (!opcodes)
        opcodes = std::make_unique<APVelmoranOpcodes>(kNumEntries);
    const DescriptionLocator locator{2001, 2001, 2001, "ui.bin"};
    // The editor registers itself with this object, which owns it from then on.
    auto* created = new APVelmoranEditor(this, opcodes.get(), &locator);
    created->loadDescriptions();
    initPrograms();
    return true;
}

void APVelmoranPlugIn::suspend()
{
    // Hosts suspend on bypass, on sample-rate changes and in some on
    // transport stop: after the resume the stages start from rest, as after
    // a rebuild, with every value handed over again by the next pass (the
    // automatic release, for one, has moved the compressor's coefficient).
    if (algo) {
        algo->restart();
        if (opcodes)
            opcodes->markAllChanged();
    }
    if (auto* e = productEditor())
        e->onSuspend();
}

void APVelmoranPlugIn::resume()
{
    if (configurationChanged())
        rebuildAlgorithm();
    if (algo) {
        algo->reserveLatency();
        algo->prepare();
    }
    if (auto* e = productEditor())
        e->onResume();
}

void APVelmoranPlugIn::editorSampleRateChanged(float rate)
{
    if (auto* e = productEditor())
        e->sampleRateChanged(rate);
}

VstInt32 APVelmoranPlugIn::getStageLatency()
{
    if (!opcodes)
        return 0;
    auto on = [this](VstInt32 index) { return APVelmoranAlgo::isOn(opcodes->getValue(index)); };
    // The algorithm takes the rate as a whole number of hertz.
    const auto rate = static_cast<float>(static_cast<VstInt32>(sampleRate));
    return APVelmoranAlgo::stageLatency(rate, on(kGateOn), on(kCompOn), on(kLimitOn));
}

APVelmoranEditor* APVelmoranPlugIn::productEditor() const
{
    return static_cast<APVelmoranEditor*>(editor.get());
}

CEditorCalls* APVelmoranPlugIn::editorCalls() const
{
    return productEditor();
}

bool APVelmoranPlugIn::getEffectName(char* name)
{
    platform::copyText(name, "Velmoran", kVstMaxEffectNameLen);
    return true;
}

bool APVelmoranPlugIn::getVendorString(char* text)
{
    platform::copyText(text, "Quillmark International", kVstMaxVendorStrLen);
    return true;
}

void APVelmoranPlugIn::rebuildAlgorithm()
{
    if (ready.exchange(false)) {
        // Wait for a pass that started before `ready` fell; `processing` is
        // read afresh on every check.
        while (processing.load(std::memory_order_acquire))
            std::this_thread::yield();
    }
    algo.reset();

    ++rebuildCount;
    createAlgorithm(inputChannels, static_cast<VstInt32>(sampleRate), outputChannels);
    if (algo) {
        setInitialDelay(algo->getLatency());
        pushParameters();
        chainInputs = inputChannels;
        chainOutputs = outputChannels;
        ready.store(true);
    }
    if (opcodes)
        opcodes->markAllChanged();
}

void APVelmoranPlugIn::createAlgorithm(VstInt32 inputs, VstInt32 rate, VstInt32 outputs)
{
    if (!configurationIsValid())
        return;
    // A construction that cannot have its memory leaves the plug-in not
    // ready; the host's outputs stay untouched until a later rebuild.
    std::unique_ptr<APVelmoranAlgo> candidate;
    try {
        candidate = std::make_unique<APVelmoranAlgo>(inputs, rate, outputs, blockSize);
    } catch (const std::bad_alloc&) {
        candidate.reset();
    }
    if (candidate && candidate->isValid())
        algo = std::move(candidate);
}

void APVelmoranPlugIn::processBlock(float** inputs, float** outputs, VstInt32 frames)
{
    pushParameters();
    algo->process(inputs, outputs, frames);
    publishMeters();
}

void APVelmoranPlugIn::pushParameters()
{
    if (!opcodes || !algo)
        return;
    if (opcodes->loading.load(std::memory_order_acquire) > 0 ||
        opcodes->changedCount.load(std::memory_order_acquire) <= 0)
        return;

    // A program load may begin while this pass reads: the changed values are
    // gathered first and handed on only if no load began or ended meanwhile,
    // so the algorithm never receives half a program. Otherwise the flags
    // stay up and the next pass takes the whole program.
    const std::uint32_t generation = opcodes->loadGeneration.load(std::memory_order_acquire);
    VstInt32 indices[kNumParams];
    float values[kNumParams];
    int n = 0;
    for (const VstInt32 index : kPushOrder)
        if (opcodes->isChanged(index)) {
            indices[n] = index;
            values[n++] = opcodes->getValue(index);
        }
    // The read-modify-write orders the value reads before it (its release
    // half), so an unchanged generation means no load overlapped them.
    if (opcodes->loadGeneration.fetch_add(0, std::memory_order_acq_rel) != generation ||
        opcodes->loading.load(std::memory_order_acquire) > 0)
        return;

    for (int k = 0; k < n; ++k) {
        // The value taken is the one gathered; a newer one stored since
        // raises the flag again and goes with the next pass.
        const float taken = opcodes->takeValue(indices[k]);
        if (std::bit_cast<std::uint32_t>(taken) != std::bit_cast<std::uint32_t>(values[k]))
            opcodes->markChanged(indices[k]);
        // A stage is built for its parameter's range only: a value from
        // beyond it (kept as the host sent it) reaches the stage limited.
        algo->setParameter(indices[k], opcodes->reachableValue(indices[k], values[k]));
    }
}

void APVelmoranPlugIn::publishMeters()
{
    if (!opcodes || !algo)
        return;
    if (opcodes->editorReading.load(std::memory_order_acquire) > 0 ||
        !opcodes->meterRequest.load(std::memory_order_acquire))
        return;
    opcodes->setValue(kCompReduction, algo->getCompressorReduction());
    opcodes->setValue(kGateState, algo->getGateState());
    opcodes->setValue(kExpGain, algo->getExpanderGain());
    opcodes->setValue(kLimitActive, algo->takeLimiterFlag());
    if (auto* e = productEditor()) {
        e->setParameter(kGateState, opcodes->getValue(kGateState));
        e->setParameter(kLimitActive, opcodes->getValue(kLimitActive));
    }
    opcodes->meterRequest.store(false, std::memory_order_release);
}

AudioEffect* createEffectInstance(audioMasterCallback audioMaster)
{
    // Nothing may escape to the host: a failed construction is no plug-in.
    // From the answer on, the object is the host's: its close deletes it.
    try {
        auto effect = std::make_unique<APVelmoranPlugIn>(audioMaster);
        effect->initialize();
        return effect.release();
    } catch (...) {
        return nullptr;
    }
}
