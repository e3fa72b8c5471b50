// The vendor-specific calls the module answers besides the host interface,
// in one place for the module and for our command-line host. Each is a
// dispatcher call effVendorSpecific with the code as its index; other
// modules may give the same codes another meaning, so a host asks only a
// module with kUniqueId. All of them come from the host's main thread.
#pragma once

#include "vst/aeffect.h"

namespace vendorCall {

// The module's unique ID, 'QLM6' (0x514C4D36).
inline constexpr vst::VstInt32 kUniqueId = vst::fourCharCode('Q', 'L', 'M', '6');

// 'QLMm' (0x514C4D6D): a host without an open editor asks for the meter
// entries of the next pass. Value, pointer and opt unused; answers 1.
inline constexpr vst::VstInt32 kMeterRequest = vst::fourCharCode('Q', 'L', 'M', 'm');

// 'QLMl' (0x514C4D6C): the delay in samples, at the current sample rate,
// that the stages switched on now put on the audio (the gate, the
// compressor and the limiter each add their look-ahead line). The latency
// reported to the host stays 0, which saved sessions rely on; hosts and
// users that want to compensate ask here. Value, pointer and opt unused;
// answers before the first resume too.
inline constexpr vst::VstInt32 kLatencyQuery = vst::fourCharCode('Q', 'L', 'M', 'l');

// 'QLMr' (0x514C4D72): the sample rates setSampleRate accepts, which itself
// answers nothing: value 0 asks for the lowest, 1 for the highest, in whole
// Hz; anything else answers 0.
inline constexpr vst::VstInt32 kSampleRateRange = vst::fourCharCode('Q', 'L', 'M', 'r');

// 'VlPx' (0x566C5078): the open editor's picture. Value is the buffer's
// capacity in bytes, ptr the buffer, which receives straight-alpha RGBA rows
// of the editor rectangle's width x 4 bytes. Answers 1 when it was filled;
// 0 for a closed editor, a null buffer, a capacity below the picture or
// negative.
inline constexpr vst::VstInt32 kPictureRequest = vst::fourCharCode('V', 'l', 'P', 'x');

} // namespace vendorCall
