// Our loudness of a programme against the library's own measure of it: the
// channels are filtered by states of their own and gated by us, so the
// integrated loudness, the loudness range and the album's loudness must
// come out as one multi-channel state of the library gives them, whatever
// the blocks the frames arrive in.
#include "tools/velmoran/Loudness.h"
#include "tools/velmoran/Programme.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The programme material with a silent stretch (under the absolute gate), a
// quieter one (-14 dB: under the integrated loudness's relative gate, not
// under the range's) and a quiet one (under both), interleaved.
std::vector<float> material(int channels, double seconds, float gain)
{
    constexpr int kRate = 48000;
    auto planar = tool::makeProgrammePlanar(channels, kRate, seconds);
    std::vector<float> out(planar[0].size() * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < planar[0].size(); ++i) {
        const double t = double(i) / kRate;
        const float scale = t > 5 && t < 8 ? 0.0f : t > 10 && t < 14 ? 0.2f : t > 14 && t < 17 ? 0.03f : 1.0f;
        for (std::size_t c = 0; c < planar.size(); ++c)
            out[i * planar.size() + c] = gain * scale * planar[c][i];
    }
    return out;
}

struct LibraryState
{
    ebur128_state* st;
    LibraryState(int channels, const std::vector<float>& frames)
        : st(ebur128_init(static_cast<unsigned>(channels), 48000, EBUR128_MODE_I | EBUR128_MODE_LRA))
    {
        const int map51[6] = {EBUR128_LEFT,   EBUR128_RIGHT,         EBUR128_CENTER,
                              EBUR128_UNUSED, EBUR128_LEFT_SURROUND, EBUR128_RIGHT_SURROUND};
        for (unsigned c = 0; c < static_cast<unsigned>(channels); ++c)
            ebur128_set_channel(st, c, channels == 6 ? map51[c] : EBUR128_CENTER);
        ebur128_add_frames_float(st, frames.data(), frames.size() / static_cast<std::size_t>(channels));
    }
    ~LibraryState() { ebur128_destroy(&st); }
    LibraryState(const LibraryState&) = delete;
    LibraryState& operator=(const LibraryState&) = delete;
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

TEST(Loudness, ChannelsMeasuredApartAgreeWithTheLibrarysOwnState)
{
    for (int channels : {1, 2, 4, 6}) {
        SCOPED_TRACE(std::to_string(channels) + " channels");
        const std::vector<float> a = material(channels, 20.0, 1.0f);
        const std::vector<float> b = material(channels, 12.0, 0.25f);
        const auto width = static_cast<std::size_t>(channels);
        const std::size_t framesA = a.size() / width;

        // Every channel at once in blocks of 512, with the points a plot takes.
        int points = 0;
        tool::ProgrammeLoudness together(channels, 48000, [&](double, double, double) { ++points; });
        for (std::size_t at = 0; at < framesA; at += 512)
            together.add(a.data() + at * width, std::min<std::size_t>(512, framesA - at));
        // Each channel apart, in blocks of another size each.
        tool::ProgrammeLoudness apart(channels, 48000);
        for (std::size_t c = 0; c < apart.measuredChannels(); ++c) {
            const std::size_t block = 97 + 700 * c;
            for (std::size_t at = 0; at < framesA; at += block)
                apart.addChannel(c, a.data() + at * width, std::min(block, framesA - at));
        }
        const LibraryState library(channels, a);
        EXPECT_EQ(points, static_cast<int>(framesA / 4800));
        EXPECT_EQ(apart.measuredChannels(), static_cast<std::size_t>(channels == 6 ? 5 : channels));
        for (const tool::ProgrammeLoudness* p : {&together, &apart}) {
            EXPECT_NEAR(p->integrated(), library.integrated(), 1e-6);
            EXPECT_NEAR(p->range(), library.range(), 1e-6);
        }
        EXPECT_GT(library.range(), 3.0); // the gates have had work to do

        // The album: both programmes' blocks gated together, also once the
        // first has let go of all but them.
        tool::ProgrammeLoudness second(channels, 48000);
        second.add(b.data(), b.size() / width);
        const LibraryState libraryB(channels, b);
        ebur128_state* both[] = {library.st, libraryB.st};
        double album = 0;
        ebur128_loudness_global_multiple(both, 2, &album);
        EXPECT_NEAR(tool::ProgrammeLoudness::album({&apart, &second}), album, 1e-6);
        const double integrated = apart.integrated(), range = apart.range();
        apart.keepOnlyForAlbum();
        EXPECT_NEAR(tool::ProgrammeLoudness::album({&apart, &second}), album, 1e-6);
        EXPECT_EQ(apart.integrated(), integrated);
        EXPECT_EQ(apart.range(), range);
    }
}

} // namespace
