// The built-in programme signal: drum-like transients, a sustained tone, a
// quiet noise floor between phrases and hot peaks above full scale, with
// different material on each of up to six channels so that linking shows.
// Deterministic: the same arguments give the same samples.
#pragma once

#include <vector>

namespace tool {

// Interleaved samples, channels × (seconds × sampleRate) of them.
std::vector<float> makeProgramme(int channels, int sampleRate, double seconds);

// Planar view of the same material, one vector per channel.
std::vector<std::vector<float>> makeProgrammePlanar(int channels, int sampleRate, double seconds);

} // namespace tool
