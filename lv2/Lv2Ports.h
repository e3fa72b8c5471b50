// Velmoran's LV2 identity and port layout, shared by the plug-in, the UI,
// the generator of the bundle's Turtle and the tests. The URIs are stored
// in hosts' sessions: they never change. They lie below the reserved
// .example domain, which nobody else can own, so no other plug-in can
// claim them.
//
// Constants only: usable from any thread.
#pragma once

#include <cstdint>

#include "processing/APVelmoranParameters.h"

namespace velmoran::lv2 {

inline constexpr char kStereoUri[] = "http://quillmark.example/velmoran/stereo";
inline constexpr char kSurroundUri[] = "http://quillmark.example/velmoran/surround";
inline constexpr char kUiUri[] = "http://quillmark.example/velmoran/ui";
// Factory program p is the preset kPresetPrefix followed by p (0 … 9).
inline constexpr char kPresetPrefix[] = "http://quillmark.example/velmoran/preset/";

inline constexpr char kPluginBinary[] = "velmoran_lv2.so";
inline constexpr char kUiBinary[] = "velmoran_lv2_ui.so";

// Ports, the same in both plug-ins up to the audio: the 19 parameters by
// their table index, the four meters by theirs, the latency, then the audio
// inputs and outputs.
inline constexpr std::uint32_t kFirstMeterPort = kParameterCount;
inline constexpr std::uint32_t kMeterPortCount = kEntryCount - kParameterCount;
inline constexpr std::uint32_t kLatencyPort = kEntryCount;
inline constexpr std::uint32_t kFirstAudioPort = kLatencyPort + 1;

constexpr std::uint32_t audioInputPort(int channel)
{
    return kFirstAudioPort + static_cast<std::uint32_t>(channel);
}
constexpr std::uint32_t audioOutputPort(int channels, int channel)
{
    return kFirstAudioPort + static_cast<std::uint32_t>(channels + channel);
}
constexpr std::uint32_t portCount(int channels)
{
    return kFirstAudioPort + 2u * static_cast<std::uint32_t>(channels);
}

// The longest run the plug-in prepares for when the host announces no
// block size (ffmpeg's filter, for one). Longer runs are still taken whole.
inline constexpr int kDefaultMaxBlock = 4096;

} // namespace velmoran::lv2
