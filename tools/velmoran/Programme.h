// The built-in programme signal: drum-like transients, a sustained tone, a
// quiet noise floor between phrases and hot peaks above full scale, with
// different material on each of up to six channels so that linking shows.
// Deterministic: the same arguments give the same samples.
#pragma once

#include <string>
#include <vector>

namespace tool {

// The kinds of bench material: the programme below; tone bursts held above
// any threshold and ceiling the programs set, so that every stage works all
// the time (sustained); loud white noise (noise); the programme with a
// second of digital silence every few seconds, long enough for the module
// to idle (silence-gaps).
enum class Material
{
    programme,
    sustained,
    noise,
    silenceGaps,
};

// The name on the command line, and back (false for an unknown name).
const char* materialName(Material material);
bool parseMaterial(const std::string& name, Material& material);

// Interleaved samples, channels × (seconds × sampleRate) of them.
std::vector<float> makeProgramme(int channels, int sampleRate, double seconds);

// Planar view of the same material, one vector per channel.
std::vector<std::vector<float>> makeProgrammePlanar(int channels, int sampleRate, double seconds);

// Planar material of the given kind; deterministic like the programme.
std::vector<std::vector<float>> makeMaterialPlanar(Material material, int channels, int sampleRate, double seconds);

} // namespace tool
