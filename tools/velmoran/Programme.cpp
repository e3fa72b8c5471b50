#include "tools/velmoran/Programme.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace tool {

namespace {

// A small fixed-seed generator: the material must not change between runs.
class Noise
{
public:
    explicit Noise(std::uint32_t seed) : m_state(seed ? seed : 1) {}
    float next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return static_cast<float>(static_cast<std::int32_t>(m_state)) * (1.0f / 2147483648.0f);
    }

private:
    std::uint32_t m_state;
};

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kPhrase = 4.0;        // seconds of playing
constexpr double kRest = 1.5;          // seconds of noise floor after each phrase
constexpr double kBeat = 0.25;         // seconds between drum hits (120 bpm eighths)
constexpr double kNoiseFloor = 0.0005; // about -66 dBFS

// Envelope of the playing phrases: 1 while playing, 0 in the rests, with short fades.
double phraseGain(double t)
{
    const double period = kPhrase + kRest;
    const double u = std::fmod(t, period);
    const double fade = 0.01;
    if (u < fade)
        return u / fade;
    if (u < kPhrase - fade)
        return 1.0;
    if (u < kPhrase)
        return (kPhrase - u) / fade;
    return 0.0;
}

double kick(double sinceHit)
{
    const double freq = 50.0 + 110.0 * std::exp(-sinceHit * 30.0);
    return std::sin(kTwoPi * freq * sinceHit) * std::exp(-sinceHit * 9.0);
}

} // namespace

std::vector<float> makeProgramme(int channels, int sampleRate, double seconds)
{
    const auto frames = static_cast<std::size_t>(std::max(0.0, seconds) * sampleRate);
    std::vector<float> out(frames * static_cast<std::size_t>(channels));
    std::vector<Noise> noise;
    noise.reserve(static_cast<std::size_t>(std::max(channels, 0)));
    for (int c = 0; c < channels; ++c)
        noise.emplace_back(0x9E3779B9u * static_cast<std::uint32_t>(c + 1));
    Noise snare(12345);

    for (std::size_t i = 0; i < frames; ++i) {
        const double t = double(i) / sampleRate;
        const double playing = phraseGain(t);
        const double sinceBeat = std::fmod(t, kBeat);
        const int beat = static_cast<int>(t / kBeat);
        const double snareNoise = snare.next();
        // Every fourth bar of a phrase hits hard enough to pass full scale.
        const bool hot = (beat % 16) == 12;
        for (int c = 0; c < channels; ++c) {
            double s = 0;
            switch (c % 6) {
            case 0: // kick on every other beat, snare on the off-beats
            case 1: {
                const double k = (beat % 2 == 0) ? kick(sinceBeat) : 0.0;
                const double sn = (beat % 2 == 1) ? snareNoise * std::exp(-sinceBeat * 25.0) : 0.0;
                s = 0.8 * k + (c == 0 ? 0.5 : 0.6) * sn;
                if (hot)
                    s *= 1.9;
                break;
            }
            case 2: // a sustained chord that swells slowly
            case 3: {
                const double swell = 0.35 + 0.25 * std::sin(kTwoPi * 0.2 * t);
                const double detune = c == 2 ? 1.0 : 1.003;
                s = swell * (0.5 * std::sin(kTwoPi * 220.0 * detune * t) + 0.3 * std::sin(kTwoPi * 277.18 * t) +
                             0.2 * std::sin(kTwoPi * 329.63 * detune * t));
                break;
            }
            case 4: { // bass notes that follow the kick, with a hot accent
                const double note = (beat / 4) % 2 == 0 ? 55.0 : 73.42;
                s = 0.6 * std::sin(kTwoPi * note * t) * (0.6 + 0.4 * std::exp(-sinceBeat * 6.0));
                if (hot)
                    s *= 2.2;
                break;
            }
            default: { // speech-like bursts of shaped noise, quieter
                const double syllable = 0.5 + 0.5 * std::sin(kTwoPi * 3.7 * t);
                s = 0.25 * syllable * syllable * noise[static_cast<std::size_t>(c)].next();
                break;
            }
            }
            const double floorNoise = kNoiseFloor * noise[static_cast<std::size_t>(c)].next();
            out[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] =
                static_cast<float>(playing * s + floorNoise);
        }
    }
    return out;
}

std::vector<std::vector<float>> makeProgrammePlanar(int channels, int sampleRate, double seconds)
{
    std::vector<float> interleaved = makeProgramme(channels, sampleRate, seconds);
    const std::size_t frames = channels > 0 ? interleaved.size() / static_cast<std::size_t>(channels) : 0;
    std::vector<std::vector<float>> planar(static_cast<std::size_t>(channels), std::vector<float>(frames));
    for (std::size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            planar[static_cast<std::size_t>(c)][i] = interleaved[i * static_cast<std::size_t>(channels) + c];
    return planar;
}

const char* materialName(Material material)
{
    switch (material) {
    case Material::programme:
        return "programme";
    case Material::sustained:
        return "sustained";
    case Material::noise:
        return "noise";
    case Material::silenceGaps:
        return "silence-gaps";
    }
    return "";
}

bool parseMaterial(const std::string& name, Material& material)
{
    for (Material m : {Material::programme, Material::sustained, Material::noise, Material::silenceGaps})
        if (name == materialName(m)) {
            material = m;
            return true;
        }
    return false;
}

namespace {

// Bursts of 300 ms, each a tone whose peak lies between -3 and -0.4 dBFS
// (above the thresholds and ceilings of every factory program), joined by
// 40 ms at -9 dBFS so that the gains release a little and fall again.
std::vector<std::vector<float>> makeSustained(int channels, int sampleRate, std::size_t frames)
{
    constexpr double kBurst = 0.3, kLink = 0.04;
    constexpr double kPeaks[] = {0.95, 0.71, 0.88, 0.78};
    const auto burst = static_cast<std::size_t>(kBurst * sampleRate);
    const auto period = burst + static_cast<std::size_t>(kLink * sampleRate);
    std::vector<std::vector<float>> out(static_cast<std::size_t>(channels), std::vector<float>(frames));
    for (int c = 0; c < channels; ++c) {
        double phase = 0.0;
        for (std::size_t i = 0; i < frames; ++i) {
            const std::size_t n = i / period;
            const bool inBurst = i % period < burst;
            // A different pitch per burst and channel, 110 Hz to about 1.2 kHz.
            const double freq = 110.0 * (1.0 + static_cast<double>((n * 7 + static_cast<std::size_t>(c) * 3) % 10));
            phase += kTwoPi * freq / sampleRate;
            if (phase > kTwoPi)
                phase -= kTwoPi;
            const double level = inBurst ? kPeaks[(n + static_cast<std::size_t>(c)) % 4] : 0.355;
            out[static_cast<std::size_t>(c)][i] = static_cast<float>(level * std::sin(phase));
        }
    }
    return out;
}

} // namespace

std::vector<std::vector<float>> makeMaterialPlanar(Material material, int channels, int sampleRate, double seconds)
{
    const auto frames = static_cast<std::size_t>(std::max(0.0, seconds) * sampleRate);
    channels = std::max(channels, 0);
    switch (material) {
    case Material::sustained:
        return makeSustained(channels, sampleRate, frames);
    case Material::noise: {
        std::vector<std::vector<float>> out(static_cast<std::size_t>(channels), std::vector<float>(frames));
        for (int c = 0; c < channels; ++c) {
            Noise noise(0x85EBCA6Bu * static_cast<std::uint32_t>(c + 1));
            for (float& x : out[static_cast<std::size_t>(c)])
                x = 0.9f * noise.next();
        }
        return out;
    }
    case Material::silenceGaps: {
        // One second of zeros every four, as between the songs of a set.
        auto out = makeProgrammePlanar(channels, sampleRate, seconds);
        const auto gap = static_cast<std::size_t>(sampleRate);
        for (auto& channel : out)
            for (std::size_t start = 3 * gap; start < channel.size(); start += 4 * gap)
                std::fill(channel.begin() + static_cast<std::ptrdiff_t>(start),
                          channel.begin() + static_cast<std::ptrdiff_t>(std::min(channel.size(), start + gap)), 0.0f);
        return out;
    }
    case Material::programme:
        break;
    }
    return makeProgrammePlanar(channels, sampleRate, seconds);
}

} // namespace tool
