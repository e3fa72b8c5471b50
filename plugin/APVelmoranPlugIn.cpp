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

using namespace vst;

namespace {

// The order in which changed values reach the algorithm: the automatic
// release (10) follows the make-up gain, the soft clipper's switch comes
// before the limiter's ceiling and release.
constexpr VstInt32 kPushOrder[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 10, 12, 13, 14, 15, 18, 16, 17};

enum MeterEntry : VstInt32
{
    kCompReduction = 19,
    kExpGain = 20,
    kGateState = 21,
    kLimitFlag = 22,
};

} // namespace

APVelmoranPlugIn::APVelmoranPlugIn(audioMasterCallback audioMaster)
    : CPluginBasis(audioMaster, kNumPrograms, kNumParams)
{
    setUniqueID(kUniqueId);
}

APVelmoranPlugIn::~APVelmoranPlugIn()
{
    ready.store(false);
    delete algo;
    algo = nullptr;
}

bool APVelmoranPlugIn::createEditor()
{
    if (!opcodes)
        opcodes = new APVelmoranOpcodes(kNumEntries);
    const DescriptionLocator locator{2001, 2001, 2001, "ui.bin"};
    // The editor registers itself with this object, which owns it from then on.
    auto* created = new APVelmoranEditor(this, opcodes, &locator);
    created->loadDescriptions();
    initPrograms();
    return true;
}

void APVelmoranPlugIn::suspend()
{
    if (algo)
        algo->reset();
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

APVelmoranEditor* APVelmoranPlugIn::productEditor() const
{
    return static_cast<APVelmoranEditor*>(editor);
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
    delete algo;
    algo = nullptr;

    ++rebuildCount;
    createAlgorithm(inputChannels, static_cast<VstInt32>(sampleRate), outputChannels);
    if (algo) {
        setInitialDelay(algo->getLatency());
        pushParameters();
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
    APVelmoranAlgo* candidate = nullptr;
    try {
        candidate = new APVelmoranAlgo(inputs, rate, outputs, blockSize);
    } catch (const std::bad_alloc&) {
        candidate = nullptr;
    }
    if (candidate && !candidate->isValid()) {
        delete candidate;
        candidate = nullptr;
    }
    algo = candidate;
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
        algo->setParameter(indices[k], values[k]);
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
    opcodes->setValue(kLimitFlag, algo->takeLimiterFlag());
    if (auto* e = productEditor()) {
        e->setParameter(kGateState, opcodes->getValue(kGateState));
        e->setParameter(kLimitFlag, opcodes->getValue(kLimitFlag));
    }
    opcodes->meterRequest.store(false, std::memory_order_release);
}

AudioEffect* createEffectInstance(audioMasterCallback audioMaster)
{
    // Nothing may escape to the host: a failed construction is no plug-in.
    APVelmoranPlugIn* effect = nullptr;
    try {
        effect = new APVelmoranPlugIn(audioMaster);
        effect->initialize();
        return effect;
    } catch (...) {
        delete effect;
        return nullptr;
    }
}
