// Our loudness of a programme against the library's own measure of it: the
// channels are K-weighted and gated by us, so the integrated loudness, the
// loudness range, the album's loudness and the points over time must come
// out as one multi-channel state of the library gives them, whatever the
// blocks the frames arrive in and whatever the sample rate.
#include "tools/velmoran/Loudness.h"
#include "tools/velmoran/Programme.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// The programme material with a silent stretch (under the absolute gate), a
// quieter one (-14 dB: under the integrated loudness's relative gate, not
// under the range's) and a quiet one (under both), interleaved.
std::vector<float> material(int channels, int rate, double seconds, float gain)
{
    auto planar = tool::makeProgrammePlanar(channels, rate, seconds);
    std::vector<float> out(planar[0].size() * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < planar[0].size(); ++i) {
        const double t = double(i) / rate;
        const float scale = t > 5 && t < 8 ? 0.0f : t > 10 && t < 14 ? 0.2f : t > 14 && t < 17 ? 0.03f : 1.0f;
        for (std::size_t c = 0; c < planar.size(); ++c)
            out[i * planar.size() + c] = gain * scale * planar[c][i];
    }
    return out;
}

struct LibraryState
{
    ebur128_state* st;
    LibraryState(int channels, int rate, int mode = EBUR128_MODE_I | EBUR128_MODE_LRA)
        : st(ebur128_init(static_cast<unsigned>(channels), static_cast<unsigned long>(rate), mode))
    {
        const int map51[6] = {EBUR128_LEFT,   EBUR128_RIGHT,         EBUR128_CENTER,
                              EBUR128_UNUSED, EBUR128_LEFT_SURROUND, EBUR128_RIGHT_SURROUND};
        for (unsigned c = 0; c < static_cast<unsigned>(channels); ++c)
            ebur128_set_channel(st, c, channels == 6 ? map51[c] : EBUR128_CENTER);
    }
    LibraryState(int channels, int rate, const std::vector<float>& frames) : LibraryState(channels, rate)
    {
        add(frames.data(), frames.size() / static_cast<std::size_t>(channels));
    }
    ~LibraryState() { ebur128_destroy(&st); }
    LibraryState(const LibraryState&) = delete;
    LibraryState& operator=(const LibraryState&) = delete;
    void add(const float* frames, std::size_t n) { ebur128_add_frames_float(st, frames, n); }
    double integrated() const
    {
        double v = 0;
        ebur128_loudness_global(st, &v);
        return v;
    }
    double range() const
    {
        double v = 0;
        ebur128_loudness_range(st, &v);
        return v;
    }
};

// Equal within 1e-6 LU; a filter ringing down in silence leaves energies
// far under the absolute gate (-70 LUFS), which both sides may round to
// zero at their own point.
void expectSameLoudness(double ours, double library)
{
    if (library < -200)
        EXPECT_LT(ours, -200);
    else
        EXPECT_NEAR(ours, library, 1e-6);
}

TEST(Loudness, AgreesWithTheLibrarysOwnStateAtEveryRateAndChannelCount)
{
    struct Case
    {
        int channels;
        int rate;
    };
    // Stereo at the rates files come in (a step of 100 ms rounded as the
    // library rounds it at 11025 Hz), and every channel count at 48 kHz.
    const Case cases[] = {{1, 48000}, {2, 48000}, {4, 48000}, {6, 48000}, {2, 8000},   {1, 8000},
                          {2, 11025}, {1, 44100}, {2, 44100}, {2, 96000}, {2, 192000}, {6, 44100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " channels at " + std::to_string(c.rate) + " Hz");
        const std::vector<float> a = material(c.channels, c.rate, 20.0, 1.0f);
        const std::vector<float> b = material(c.channels, c.rate, 12.0, 0.25f);
        const auto width = static_cast<std::size_t>(c.channels);
        const std::size_t framesA = a.size() / width;

        // In blocks of 512, with the points a plot takes, each against the
        // library's momentary and short-term loudness at the same frame.
        int points = 0;
        LibraryState inStep(c.channels, c.rate, EBUR128_MODE_S);
        std::size_t fed = 0;
        tool::ProgrammeLoudness together(c.channels, c.rate, [&](double seconds, double momentary, double shortTerm) {
            const auto upTo = static_cast<std::size_t>(std::lround(seconds * c.rate)) + 1;
            inStep.add(a.data() + fed * width, upTo - fed);
            fed = upTo;
            double m = 0, s = 0;
            ebur128_loudness_momentary(inStep.st, &m);
            ebur128_loudness_shortterm(inStep.st, &s);
            expectSameLoudness(momentary, m);
            expectSameLoudness(shortTerm, s);
            ++points;
        });
        for (std::size_t at = 0; at < framesA; at += 512)
            together.add(a.data() + at * width, std::min<std::size_t>(512, framesA - at));
        // In blocks of an odd size.
        tool::ProgrammeLoudness odd(c.channels, c.rate);
        for (std::size_t at = 0; at < framesA; at += 97)
            odd.add(a.data() + at * width, std::min<std::size_t>(97, framesA - at));
        const LibraryState library(c.channels, c.rate, a);
        EXPECT_EQ(points, static_cast<int>(framesA / static_cast<std::size_t>((c.rate + 5) / 10)));
        for (const tool::ProgrammeLoudness* p : {&together, &odd}) {
            EXPECT_NEAR(p->integrated(), library.integrated(), 1e-6);
            EXPECT_NEAR(p->range(), library.range(), 1e-6);
        }
        EXPECT_GT(library.range(), 3.0); // the gates have had work to do

        // The album: both programmes' blocks gated together, also once the
        // first has let go of all but them.
        tool::ProgrammeLoudness second(c.channels, c.rate);
        second.add(b.data(), b.size() / width);
        const LibraryState libraryB(c.channels, c.rate, b);
        ebur128_state* both[] = {library.st, libraryB.st};
        double album = 0;
        ebur128_loudness_global_multiple(both, 2, &album);
        EXPECT_NEAR(tool::ProgrammeLoudness::album({&odd, &second}), album, 1e-6);
        const double integrated = odd.integrated(), range = odd.range();
        odd.keepOnlyForAlbum();
        EXPECT_NEAR(tool::ProgrammeLoudness::album({&odd, &second}), album, 1e-6);
        EXPECT_EQ(odd.integrated(), integrated);
        EXPECT_EQ(odd.range(), range);
    }
}

// Programmes shorter than a gating block (400 ms) have no integrated
// loudness (minus infinity), shorter than a short-term one (3 s) no range;
// around those lengths, and with the samples in blocks that straddle them,
// the figures are the library's.
TEST(Loudness, ShortProgrammesAsTheLibraryMeasuresThem)
{
    const int rate = 48000;
    const std::vector<float> frames = material(2, rate, 4.0, 1.0f);
    for (const double seconds : {0.0, 0.001, 0.1, 0.399, 0.4, 0.45, 1.0, 2.9, 3.0, 3.2}) {
        SCOPED_TRACE(std::to_string(seconds) + " s");
        const auto n = static_cast<std::size_t>(std::lround(seconds * rate));
        tool::ProgrammeLoudness ours(2, rate);
        for (std::size_t at = 0; at < n; at += 3000)
            ours.add(frames.data() + at * 2, std::min<std::size_t>(3000, n - at));
        LibraryState library(2, rate);
        library.add(frames.data(), n);
        if (seconds < 0.4) {
            EXPECT_EQ(ours.integrated(), -INFINITY);
        } else {
            EXPECT_NEAR(ours.integrated(), library.integrated(), 1e-6);
        }
        EXPECT_EQ(library.integrated() == -HUGE_VAL, ours.integrated() == -INFINITY);
        EXPECT_NEAR(ours.range(), library.range(), 1e-6);
        if (seconds < 3.0) {
            EXPECT_EQ(ours.range(), 0.0);
        }
    }
}

// Files of a batch may differ in rate and channel count: the album gates
// every file's blocks together all the same.
TEST(Loudness, AlbumOverFilesOfDifferentRatesAndChannelCounts)
{
    struct File
    {
        int channels, rate;
        double seconds;
        float gain;
    };
    const File files[] = {{2, 48000, 6.0, 1.0f}, {1, 8000, 4.0, 0.5f}, {6, 96000, 3.0, 0.1f}, {2, 44100, 0.3, 1.0f}};
    std::vector<std::unique_ptr<tool::ProgrammeLoudness>> ours;
    std::vector<std::unique_ptr<LibraryState>> library;
    std::vector<const tool::ProgrammeLoudness*> ourAlbum;
    std::vector<ebur128_state*> libraryAlbum;
    for (const File& f : files) {
        const std::vector<float> frames = material(f.channels, f.rate, f.seconds, f.gain);
        ours.push_back(std::make_unique<tool::ProgrammeLoudness>(f.channels, f.rate));
        ours.back()->add(frames.data(), frames.size() / static_cast<std::size_t>(f.channels));
        library.push_back(std::make_unique<LibraryState>(f.channels, f.rate, frames));
        ourAlbum.push_back(ours.back().get());
        libraryAlbum.push_back(library.back()->st);
        double album = 0;
        ebur128_loudness_global_multiple(libraryAlbum.data(), libraryAlbum.size(), &album);
        SCOPED_TRACE(std::to_string(ourAlbum.size()) + " files");
        EXPECT_NEAR(tool::ProgrammeLoudness::album(ourAlbum), album, 1e-6);
    }
    // The quietest file counts: without it the album is louder.
    EXPECT_LT(tool::ProgrammeLoudness::album(ourAlbum),
              tool::ProgrammeLoudness::album({ourAlbum[0], ourAlbum[1], ourAlbum[3]}) - 0.1);
}

// The true peak passes over the slices that cannot raise it and feeds the
// others to the library on their own: the highest point must be the one a
// state of the library finds over the whole stream, to the bit, also where
// the highest points come late and lie between the samples.
TEST(Loudness, TheTruePeakIsTheLibrarysOverTheWholeStream)
{
    struct Case
    {
        int channels, rate;
        bool between; // the library finds the points between the samples
    };
    // The library oversamples 4 times under 96 kHz, twice under 192 kHz,
    // not at all from there on.
    const Case cases[] = {{2, 44100, true}, {6, 44100, true}, {2, 48000, true},  {6, 48000, true},
                          {1, 8000, true},  {2, 96000, true}, {2, 192000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " channels at " + std::to_string(c.rate) + " Hz");
        std::vector<float> frames = material(c.channels, c.rate, 20.0, 0.25f);
        // Late, a tone at a quarter of the rate 45 degrees off its
        // crests, louder between its samples than the programme, and
        // louder in every slice than in the one before (-10 to -3 dB).
        const auto width = static_cast<std::size_t>(c.channels);
        const std::size_t start = frames.size() / width - 5 * static_cast<std::size_t>(c.rate);
        for (std::size_t i = start; i < frames.size() / width; ++i) {
            const double swell = 0.3 + 0.4 * double(i - start) / (5.0 * c.rate);
            frames[i * width + width - 1] = static_cast<float>(swell * std::sin(M_PI / 2 * double(i) + M_PI / 4));
        }

        tool::PeakMeter ours(c.channels, c.rate);
        for (std::size_t at = 0; at < frames.size() / width; at += 700)
            ours.add(frames.data() + at * width, std::min<std::size_t>(700, frames.size() / width - at));
        LibraryState library(c.channels, c.rate, EBUR128_MODE_TRUE_PEAK | EBUR128_MODE_SAMPLE_PEAK);
        library.add(frames.data(), frames.size() / width);
        double truePeak = 0, samplePeak = 0;
        for (unsigned ch = 0; ch < width; ++ch) {
            double p = 0;
            ebur128_true_peak(library.st, ch, &p);
            truePeak = std::max(truePeak, p);
            ebur128_sample_peak(library.st, ch, &p);
            samplePeak = std::max(samplePeak, p);
        }
        EXPECT_EQ(truePeak > samplePeak * 1.3, c.between);
        EXPECT_EQ(ours.truePeakDb(), 20 * std::log10(std::max(truePeak, samplePeak)));
        EXPECT_EQ(ours.samplePeakDb(), 20 * std::log10(samplePeak));
    }
}

} // namespace
