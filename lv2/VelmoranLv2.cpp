// The LV2 front end: two plug-ins (stereo and 5.1) over the same plug-in
// object the VST module exposes, held with no VST host behind it. Port
// values enter the parameter table as the host's typed values do
// (string2parameter: the physical value limited to its range), so the
// stages receive them exactly as from the VST interface and the same
// pass (push, process, meters) runs.
//
// Threads: instantiate, activate, deactivate and cleanup on the host's
// instantiation thread; connect_port and run on its audio thread. run takes
// no lock and allocates nothing: the algorithm and the buffers for
// unconnected ports are made in instantiate.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include "lv2/Lv2Ports.h"
#include "plugin/APVelmoranPlugIn.h"

namespace {

using namespace velmoran;
using namespace velmoran::lv2;

constexpr int kMaxLv2Channels = 6;

int optionBlockSize(const LV2_Feature* const* features)
{
    const LV2_URID_Map* map = nullptr;
    const LV2_Options_Option* options = nullptr;
    for (int k = 0; features && features[k]; ++k) {
        if (!features[k]->URI)
            continue;
        if (!std::strcmp(features[k]->URI, LV2_URID__map))
            map = static_cast<const LV2_URID_Map*>(features[k]->data);
        else if (!std::strcmp(features[k]->URI, LV2_OPTIONS__options))
            options = static_cast<const LV2_Options_Option*>(features[k]->data);
    }
    if (!map || !map->map || !options)
        return 0;
    const LV2_URID maxKey = map->map(map->handle, LV2_BUF_SIZE__maxBlockLength);
    const LV2_URID nominalKey = map->map(map->handle, LV2_BUF_SIZE__nominalBlockLength);
    const LV2_URID intType = map->map(map->handle, LV2_ATOM__Int);
    int maxBlock = 0, nominal = 0;
    for (const LV2_Options_Option* o = options; o->key != 0; ++o) {
        if (o->type != intType || o->size != sizeof(std::int32_t) || !o->value)
            continue;
        std::int32_t v = 0;
        std::memcpy(&v, o->value, sizeof v);
        if (o->key == maxKey)
            maxBlock = v;
        else if (o->key == nominalKey)
            nominal = v;
    }
    return maxBlock > 0 ? maxBlock : nominal;
}

class Lv2Instance
{
public:
    Lv2Instance(int channelCount, double rate, int frames) : channels(channelCount), block(frames)
    {
        plugin.reset(static_cast<APVelmoranPlugIn*>(createEffectInstance(nullptr)));
        if (!plugin || !plugin->getOpcodes())
            return;
        plugin->setBlockSize(block);
        if (channels != CPluginBasis::kMaxChannels) {
            vst::VstSpeakerArrangement arrangement{};
            arrangement.type = -2; // a count, no layout
            arrangement.numChannels = channels;
            plugin->setSpeakerArrangement(&arrangement, &arrangement);
        }
        plugin->setSampleRate(static_cast<float>(rate));
        plugin->resume();
        for (auto& b : silentInput)
            b.assign(static_cast<std::size_t>(block), 0.0f);
        for (auto& b : discardedOutput)
            b.assign(static_cast<std::size_t>(block), 0.0f);
        for (auto& bits : seen)
            bits = kNeverSeen;
    }

    bool usable() const { return plugin && plugin->isReady(); }

    void connect(std::uint32_t port, void* data)
    {
        if (port < kParameterCount)
            controls[port] = static_cast<const float*>(data);
        else if (port < kLatencyPort)
            meters[port - kFirstMeterPort] = static_cast<float*>(data);
        else if (port == kLatencyPort)
            latency = static_cast<float*>(data);
        else if (port < audioOutputPort(channels, 0))
            inputs[port - audioInputPort(0)] = static_cast<const float*>(data);
        else if (port < portCount(channels))
            outputs[port - audioOutputPort(channels, 0)] = static_cast<float*>(data);
    }

    // Nothing may escape to the host.
    void activate()
    {
        try {
            plugin->resume();
        } catch (...) {
        }
    }
    void deactivate()
    {
        try {
            plugin->suspend();
        } catch (...) {
        }
    }

    // [audio thread]
    void run(std::uint32_t frames)
    {
        takeControls();
        const bool metered = meters[0] || meters[1] || meters[2] || meters[3];
        bool complete = true;
        for (int c = 0; c < channels; ++c)
            complete = complete && inputs[c] && outputs[c];
        // With every buffer the host's, the run goes whole to the plug-in,
        // as a VST host's block does; buffers of our own bound the slices.
        const std::uint32_t slice =
            complete ? static_cast<std::uint32_t>(CPluginBasis::kMaxBlockSize) : static_cast<std::uint32_t>(block);
        for (std::uint32_t done = 0; done < frames;) {
            const std::uint32_t n = frames - done < slice ? frames - done : slice;
            float* in[kMaxLv2Channels];
            float* out[kMaxLv2Channels];
            for (int c = 0; c < channels; ++c) {
                // The plug-in reads its inputs only; the cast is the VST
                // signature's.
                in[c] = inputs[c] ? const_cast<float*>(inputs[c]) + done : silentInput[c].data();
                out[c] = outputs[c] ? outputs[c] + done : discardedOutput[c].data();
            }
            if (metered)
                plugin->vendorSpecific(CPluginBasis::kMeterRequest, 0, nullptr, 0.0f);
            plugin->processReplacing(in, out, static_cast<std::int32_t>(n));
            done += n;
        }
        auto* table = plugin->getOpcodes();
        for (std::uint32_t m = 0; m < kMeterPortCount; ++m)
            if (meters[m])
                *meters[m] = table->getValue(static_cast<int>(kFirstMeterPort + m));
        if (latency)
            *latency = static_cast<float>(plugin->vendorSpecific(CPluginBasis::kLatencyQuery, 0, nullptr, 0.0f));
    }

private:
    static constexpr std::uint32_t kNeverSeen = 0x7fc0dead; // a NaN no port reading leaves behind

    // Changed port values into the table. A value that is not a number
    // changes nothing; one outside the range is limited to it; a switch is
    // on from 0.5, as the host's normalized value is.
    void takeControls()
    {
        auto* table = plugin->getOpcodes();
        for (int i = 0; i < kParameterCount; ++i) {
            if (!controls[i])
                continue;
            const float v = *controls[i];
            const auto bits = std::bit_cast<std::uint32_t>(v);
            if (bits == seen[i])
                continue;
            seen[i] = bits;
            if (!std::isfinite(v))
                continue;
            const ParameterRecord* r = table->getRecord(i);
            float x = v < r->min ? r->min : (v > r->max ? r->max : v);
            if (isSwitch(i))
                x = x < 0.5f ? 0.0f : 1.0f;
            if (std::bit_cast<std::uint32_t>(table->getValue(i)) != std::bit_cast<std::uint32_t>(x))
                table->setValue(i, x);
        }
    }

    std::unique_ptr<APVelmoranPlugIn> plugin;
    const int channels;
    const int block; // frames of the buffers below
    const float* controls[kParameterCount] = {};
    float* meters[kMeterPortCount] = {};
    float* latency = nullptr;
    const float* inputs[kMaxLv2Channels] = {};
    float* outputs[kMaxLv2Channels] = {};
    std::uint32_t seen[kParameterCount] = {}; // bits of each port's value last taken
    std::vector<float> silentInput[kMaxLv2Channels];
    std::vector<float> discardedOutput[kMaxLv2Channels];
};

template <int Channels>
LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const* features)
{
    // Rates outside what the delay lines are designed for cannot work.
    if (!std::isfinite(rate) || rate < CPluginBasis::kMinSampleRate || rate > CPluginBasis::kMaxSampleRate)
        return nullptr;
    int block = optionBlockSize(features);
    if (block <= 0)
        block = kDefaultMaxBlock;
    if (block > CPluginBasis::kMaxBlockSize)
        block = CPluginBasis::kMaxBlockSize;
    try {
        auto instance = std::make_unique<Lv2Instance>(Channels, rate, block);
        return instance->usable() ? instance.release() : nullptr;
    } catch (...) {
        return nullptr;
    }
}

Lv2Instance* self(LV2_Handle handle)
{
    return static_cast<Lv2Instance*>(handle);
}

void connectPort(LV2_Handle handle, std::uint32_t port, void* data)
{
    self(handle)->connect(port, data);
}

void activate(LV2_Handle handle)
{
    self(handle)->activate();
}

void run(LV2_Handle handle, std::uint32_t frames)
{
    self(handle)->run(frames);
}

void deactivate(LV2_Handle handle)
{
    self(handle)->deactivate();
}

void cleanup(LV2_Handle handle)
{
    delete self(handle);
}

const void* extensionData(const char*)
{
    return nullptr;
}

const LV2_Descriptor kDescriptors[] = {
    {kStereoUri, instantiate<2>, connectPort, activate, run, deactivate, cleanup, extensionData},
    {kSurroundUri, instantiate<6>, connectPort, activate, run, deactivate, cleanup, extensionData},
};

} // namespace

extern "C" __attribute__((visibility("default"))) const LV2_Descriptor* lv2_descriptor(std::uint32_t index)
{
    return index < sizeof kDescriptors / sizeof kDescriptors[0] ? &kDescriptors[index] : nullptr;
}
