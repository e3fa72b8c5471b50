// The artwork generator: what it draws equals the committed bitmaps, the
// layout it reads is clean, its texts are legible, and the pictures carry
// what the editor expects at the places it expects them.
#include "tools/artwork/Artwork.h"
#include "tools/artwork/Document.h"
#include "tools/artwork/Image.h"
#include "tools/artwork/Palette.h"
#include "tools/artwork/Preview.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace artwork;

namespace {

// Compares the artwork generator's output with the committed bitmaps and checks sampled pixels,
// contrast, layout messages, field texts and the command-line tool. Tests that need the product's
// document or pictures share one parsed document and one set of drawn bitmaps, which
// productDocument and productArtwork make on first use and which are only read afterwards, so the
// tests can run in any order. Pixel checks look a bitmap up by id, turn it into RGBA bytes and
// sample these with at(). Two tests use a temporary directory named after the process: one draws
// from an altered copy of the document, the other runs the tool as a separate process.
const std::string kSource = VELMORAN_SOURCE_DIR;

// Parses ui.xml once, on the first call, and hands out the same object from then on. A load
// failure is therefore reported in whichever test happens to call first.
const Document& productDocument()
{
    static const Document document = [] {
        Document d;
        std::string error;
        // EXPECT, because ASSERT returns without a value and would not compile in a lambda that
        // returns a Document.
        EXPECT_TRUE(d.load(kSource + "/resources/ui.xml", error)) << error;
        return d;
    }();
    return document;
}

// The bitmaps at kScales[k].
const Artwork& productArtwork(std::size_t k = 0)
{
    // The first call draws the bitmaps for the whole of kScales, in its order, so k indexes both.
    // The vector does not change afterwards, which keeps the returned references valid. Callers
    // that leave k out use unscaled ids and sizes, so the first scale has to be the plain one.
    static const std::vector<Artwork> art = [] {
        std::vector<Artwork> all;
        for (const Scale& scale : kScales)
            all.push_back(drawArtwork(productDocument(), VELMORAN_VERSION, scale));
        return all;
    }();
    return art[k];
}

struct Pixel
{
    int r, g, b, a;
};

// Rows follow each other without padding, four bytes a pixel: x 10, y 5 in a picture 64 wide
// starts at byte (5 * 64 + 10) * 4 = 1320. Nothing checks the range, so width must be the
// picture's real width and x and y must lie inside it.
Pixel at(const std::vector<std::uint8_t>& rgba, int width, int x, int y)
{
    const std::uint8_t* p = rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// WCAG 2 relative luminance and contrast ratio.
double luminance(Rgb c)
{
    // Undoes the sRGB curve, which is a straight line near black and a power above it; the weights
    // below hold for linear light only.
    auto channel = [](std::uint8_t v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
}

// The order of the two colours does not matter. Equal colours give 1, black on white gives 1.05 /
// 0.05 = 21.
double contrast(Rgb a, Rgb b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(Artwork, DrawsWhatIsCommittedAtEveryScaleWithinFontTolerance)
{
    // Text goes through the installed FreeType and fonts, so a few edge
    // pixels may differ between machines; shapes and colours may not.
    for (std::size_t k = 0; k < std::size(kScales); ++k) {
        const Scale& scale = kScales[k];
        SCOPED_TRACE(scale.factor);
        const Artwork& art = productArtwork(k);
        // The loop reads art.bitmaps and kBitmaps with the same index, so their lengths must agree
        // first.
        ASSERT_EQ(art.bitmaps.size(), std::size(kBitmaps));
        for (std::size_t i = 0; i < art.bitmaps.size(); ++i) {
            const Bitmap& drawn = art.bitmaps[i];
            SCOPED_TRACE(drawn.id);
            EXPECT_EQ(drawn.id, kBitmaps[i].id + scale.idOffset);
            EXPECT_EQ(drawn.image.width(), scaledLength(kBitmaps[i].width, scale.factor));
            EXPECT_EQ(drawn.image.height(), scaledLength(kBitmaps[i].height, scale.factor));
            int width = 0, height = 0;
            std::vector<std::uint8_t> committed;
            ASSERT_TRUE(Image::readPng(kSource + "/resources/bitmaps/" + std::to_string(drawn.id) + ".png", width,
                                       height, committed));
            ASSERT_EQ(width, drawn.image.width());
            ASSERT_EQ(height, drawn.image.height());
            const std::vector<std::uint8_t> now = drawn.image.rgba();
            // The comparison below indexes both buffers with one n; a shorter committed picture
            // would be read past its end.
            ASSERT_EQ(now.size(), committed.size());
            std::size_t far = 0;
            int worstOfAll = 0;
            double sum = 0;
            for (std::size_t n = 0; n < now.size(); n += 4) {
                int worst = 0;
                for (int c = 0; c < 4; ++c) {
                    const int d = std::abs(static_cast<int>(now[n + c]) - committed[n + c]);
                    worst = std::max(worst, d);
                    sum += d;
                }
                worstOfAll = std::max(worstOfAll, worst);
                // A pixel counts once, by its worst channel, however many of its channels are off.
                if (worst > 24)
                    ++far;
            }
            const std::size_t pixels = now.size() / 4;
            // Pictures without text must match closely everywhere.
            const int base = kBitmaps[i].id;
            // Tested on the id without the scale's offset, so the same pictures get the font
            // tolerance at each scale.
            const bool hasText = base == 1001 || base == 1010 || base == 1011;
            // The allowance grows with the area, and the 2 keeps small pictures from having none:
            // 42 by 12 is 504 pixels, and 504 / 1000 + 2 gives 2.
            EXPECT_LE(far, hasText ? pixels / 1000 + 2 : 0) << "pixels that differ by more than 24";
            if (!hasText) {
                EXPECT_LE(worstOfAll, 3);
            }
            // Divides by the number of bytes, not pixels. This catches a slight shift of the whole
            // picture that stays below the limit of 24.
            EXPECT_LT(sum / static_cast<double>(now.size()), 1.0) << "mean difference per channel";
        }
    }
}

TEST(Artwork, LayoutOfTheDocumentIsCleanAtEveryScale)
{
    for (std::size_t k = 0; k < std::size(kScales); ++k) {
        // drawArtwork collects layout problems as texts instead of failing. Each becomes a failure
        // of its own, so one run lists them together.
        for (const std::string& issue : productArtwork(k).issues)
            ADD_FAILURE() << kScales[k].factor << ": " << issue;
    }
}

TEST(Artwork, EveryKnobImageStandsAlikeInItsCellAtEveryScale)
{
    // The editor takes image k from device row toDevice(49 k): each image
    // must be drawn from there, or the knob would jump by part of a pixel
    // as it turns.
    for (std::size_t k = 0; k < std::size(kScales); ++k) {
        const double f = kScales[k].factor;
        SCOPED_TRACE(f);
        const Image& strip = *productArtwork(k).find(1002 + kScales[k].idOffset);
        const std::vector<std::uint8_t> px = strip.rgba();
        const int w = strip.width();
        int firstTop = -1, firstLeft = -1;
        for (int frame = 0; frame < kKnobImages; ++frame) {
            // Both edges are scaled from the unscaled multiple, not by adding up a rounded cell
            // height. At 1.5 cell 1 starts at 73.5 before rounding and cell 2 at exactly 147, so
            // cells may differ by a row but the error does not build up.
            const int top = scaledLength(frame * kKnobSize, f), bottom = scaledLength((frame + 1) * kKnobSize, f);
            // The ring's outer edge: the first row and column with ink.
            int inkTop = -1, inkLeft = w;
            for (int y = top; y < bottom; ++y) {
                for (int x = 0; x < w; ++x) {
                    // Only pixels more than half opaque count as ink, which leaves out the faint
                    // fringe of a smoothed edge.
                    if (at(px, w, x, y).a > 128) {
                        if (inkTop < 0)
                            inkTop = y - top;
                        // Rows are visited downwards, so the first hit settles the top, but the
                        // leftmost pixel may lie in a later row and needs the minimum over the
                        // cell.
                        inkLeft = std::min(inkLeft, x);
                    }
                }
            }
            // Frame 0 is the reference for the others. If it were empty, inkTop would still be -1
            // and the check for a clear first row would fail.
            if (frame == 0) {
                firstTop = inkTop;
                firstLeft = inkLeft;
                EXPECT_GE(inkTop, 1) << "the cell's first row is clear";
            }
            EXPECT_EQ(inkTop, firstTop) << "frame " << frame;
            EXPECT_EQ(inkLeft, firstLeft) << "frame " << frame;
            // Nothing in the cell's last row: a view one row taller than
            // the cell shows the next cell's first row, which is clear.
            for (int x = 0; x < w; ++x)
                EXPECT_LT(at(px, w, x, bottom - 1).a, 8) << "frame " << frame << " column " << x;
        }
    }
}

TEST(Artwork, LayoutFaultsAreFound)
{
    // A knob moved onto its neighbour and a field pushed out of the window.
    const fs::path dir = fs::temp_directory_path() / ("velmoran-artwork-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::string text;
    {
        std::FILE* f = std::fopen((kSource + "/resources/ui.xml").c_str(), "rb");
        ASSERT_NE(f, nullptr);
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
            text.append(buffer, n);
        std::fclose(f);
    }
    // Changes the first match only. A failed ASSERT leaves just this lambda, but the test is
    // marked as failed, so a literal that no longer matches ui.xml shows up here; update it
    // together with the document.
    auto replace = [&text](const std::string& from, const std::string& to) {
        const std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    };
    // The size attribute starts with x: this knob moves 26 pixels left, and the field below moves
    // 46 to the right.
    replace("name=\"KnobAGAttack\" size=\"66,42,", "name=\"KnobAGAttack\" size=\"40,42,");
    replace("name=\"EditLRelease\" size=\"334,319,", "name=\"EditLRelease\" size=\"380,319,");
    const fs::path path = dir / "ui.xml";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    Document d;
    std::string error;
    ASSERT_TRUE(d.load(path.string(), error)) << error;
    const Artwork art = drawArtwork(d, "1.0.0");
    // Compares whole messages, so the wording of drawArtwork's issues is part of what this test
    // fixes.
    auto reported = [&art](const std::string& what) {
        for (const std::string& issue : art.issues) {
            if (issue == what)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(reported("KnobAGThresh overlaps KnobAGAttack"));
    EXPECT_TRUE(reported("\"Attack\" runs into KnobAGThresh") || reported("\"Threshold\" runs into \"Attack\""));
    EXPECT_TRUE(reported("EditLRelease is outside the window"));
    EXPECT_TRUE(reported("EditLRelease is not inside the panel of Limiter"));
    fs::remove_all(dir);
}

TEST(Artwork, TextsStandOutFromTheirGround)
{
    // 4.5 is the WCAG AA minimum for text of normal size.
    for (const palette::TextOnGround& t : palette::kTexts)
        EXPECT_GE(contrast(t.text, t.ground), 4.5) << t.what;
    // The number fields draw the document's fgColor on the field picture.
    int fields = 0;
    for (const ControlRecord& c : productDocument().controls()) {
        if (std::string(c.type) != "edit")
            continue;
        ++fields;
        int r = -1, g = -1, b = -1, a = -1;
        ASSERT_EQ(std::sscanf(c.fgColor, "%d,%d,%d,%d", &r, &g, &b, &a), 4) << c.name;
        const Rgb text{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)};
        // contrast() ignores alpha, so its result holds only for opaque text.
        EXPECT_EQ(a, 255) << c.name;
        EXPECT_GE(contrast(text, palette::kFieldFill), 4.5) << c.name;
    }
    // Without this count the loop would pass even if no control had the type "edit". Adjust it
    // when a number field is added or removed.
    EXPECT_EQ(fields, 13);
}

TEST(Artwork, KnobTurnsClockwiseFromSevenToFiveOClock)
{
    const Image& strip = *productArtwork().find(1002);
    const std::vector<std::uint8_t> px = strip.rgba();
    const int w = strip.width();
    // Angle 0 of cos and sin points to 3 o'clock and y grows downwards, hence the 90 degrees taken
    // off and the clockwise turn. The cell's centre is 24.5, and the last 0.5 turns a position
    // into the index of the pixel around it: 90 degrees gives x = round(44.8) = 45 and y = 24.
    auto isArc = [&](int frame, double clockDegrees) {
        // A point on the ring, clockDegrees clockwise from 12 o'clock.
        const double a = (clockDegrees - 90.0) * M_PI / 180.0;
        const int x = static_cast<int>(std::lround(24.5 + 20.8 * std::cos(a) - 0.5));
        const int y = frame * kKnobSize + static_cast<int>(std::lround(24.5 + 20.8 * std::sin(a) - 0.5));
        const Pixel p = at(px, w, x, y);
        EXPECT_GT(p.a, 200) << "frame " << frame << " at " << clockDegrees;
        return p.b > p.r + 60; // the arc is blue, the track grey
    };
    struct Case
    {
        int frame;
        bool lit;
        double clockDegrees;
    };
    // The travel runs from 210 degrees over 12 o'clock to 150, which is 300 degrees. So 270 lies
    // 60 degrees in, a fifth, and 90 lies 240 in, four fifths. Each row pairs a frame before the
    // arc reaches the point with one after it.
    const Case cases[] = {
        {1, false, 220},  {5, true, 220},  // just after 7 o'clock
        {10, false, 270}, {45, true, 270}, // 9 o'clock: a fifth of the travel
        {45, false, 90},  {90, true, 90},  // 3 o'clock: four fifths
        {85, false, 140}, {90, true, 140}, // just before 5 o'clock
    };
    for (const Case& c : cases)
        EXPECT_EQ(isArc(c.frame, c.clockDegrees), c.lit) << "frame " << c.frame << " at " << c.clockDegrees;
    // Outside the knob every frame is clear.
    for (int frame = 0; frame < kKnobImages; ++frame) {
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{48, 0}, std::pair{0, 48}, std::pair{48, 48}})
            EXPECT_EQ(at(px, w, x, frame * kKnobSize + y).a, 0) << frame;
    }
}

TEST(Artwork, GateLampsLightClosedMovingOpenInTheirCells)
{
    const std::vector<std::uint8_t> lit = productArtwork().find(1006)->rgba();
    const std::vector<std::uint8_t> dark = productArtwork().find(1007)->rgba();
    // Columns 10, 31 and 52 are the middles of three cells 21 pixels wide; column 63 is left over.
    const Pixel closed = at(lit, 64, 10, 5), moving = at(lit, 64, 31, 5), open = at(lit, 64, 52, 5);
    EXPECT_GT(closed.r, closed.g + 80);
    EXPECT_GT(moving.r, 180);
    EXPECT_GT(moving.g, 120);
    EXPECT_LT(moving.b, 100);
    EXPECT_GT(open.g, open.r + 80);
    for (int cell = 0; cell < 3; ++cell) {
        const Pixel on = at(lit, 64, cell * kLampWidth + 10, 5), off = at(dark, 64, cell * kLampWidth + 10, 5);
        EXPECT_GT(on.r + on.g + on.b, off.r + off.g + off.b + 100) << cell;
    }
    // Outside the lamps, and in the last column, the two are the same housing.
    for (int y = 0; y < 10; ++y) {
        // The two edge columns of each cell, 0 to 20, 21 to 41 and 42 to 62, some of their
        // neighbours, and the spare column 63.
        for (int x : {0, 1, 20, 21, 41, 42, 62, 63}) {
            const Pixel a = at(lit, 64, x, y), b = at(dark, 64, x, y);
            EXPECT_TRUE(a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a) << x << "," << y;
        }
    }
}

TEST(Artwork, TheBackgroundShowsTheBadgeWhereTheAboutBoxIs)
{
    const ControlRecord* about = productDocument().find("About");
    ASSERT_NE(about, nullptr);
    // The loops below and the row width given to at() rely on these 42 by 12 pixels.
    EXPECT_EQ(about->size[2], 42);
    EXPECT_EQ(about->size[3], 12);
    const std::vector<std::uint8_t> back = productArtwork().find(1001)->rgba();
    const std::vector<std::uint8_t> badge = productArtwork().find(1010)->rgba();
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 42; ++x) {
            const Pixel b = at(badge, 42, x, y);
            if (b.a != 255)
                continue; // the rounded corners show the panel
            const Pixel w = at(back, kWindowWidth, about->size[0] + x, about->size[1] + y);
            EXPECT_LE(std::abs(w.r - b.r) + std::abs(w.g - b.g) + std::abs(w.b - b.b), 6) << x << "," << y;
        }
    }
    // The background is opaque everywhere.
    for (std::size_t k = 3; k < back.size(); k += 4)
        ASSERT_EQ(back[k], 255) << "pixel " << k / 4;
}

TEST(Artwork, ScaleTicksStandWhereTheBarEdgeIsAtTheirLevel)
{
    struct Case
    {
        float level;
        float position;
        int column; // of a 107-pixel bar
    };
    // The scale is full from 0 dB up, empty from -40 down, and not linear: the first 10 dB take
    // almost half the bar. The column is the position times 107, rounded: 0.51 * 107 = 54.57 gives
    // 55.
    const Case cases[] = {
        {1.0f, 1.0f, 107},   {0.0f, 1.0f, 107},    {-0.25f, 0.98f, 105}, {-5.0f, 0.74f, 79}, {-6.0f, 0.695f, 74},
        {-10.0f, 0.51f, 55}, {-20.0f, 0.267f, 29}, {-30.0f, 0.14f, 15},  {-40.0f, 0.0f, 0},  {-50.0f, 0.0f, 0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(reductionPosition(c.level), c.position, 1e-6f) << c.level;
        EXPECT_EQ(reductionColumn(reductionPosition(c.level), 107), c.column) << c.level;
    }
    // The dB numbers' ticks in the background, one pixel under each bar.
    const std::vector<std::uint8_t> back = productArtwork().find(1001)->rgba();
    for (const char* name : {"MeterReduction1", "MeterReduction2"}) {
        const ControlRecord* bar = productDocument().find(name);
        ASSERT_NE(bar, nullptr);
        const int y = bar->size[1] + bar->size[3] + 2;
        // The columns of 0, -5, -10, -20, -30 and -40 dB from the table above. 0 dB gives 107, one
        // past the bar, so its tick stands in the last column, 106.
        for (int column : {106, 79, 55, 29, 15, 0}) {
            const Pixel p = at(back, kWindowWidth, bar->size[0] + column, y);
            EXPECT_EQ(p.r, palette::kTick.r) << name << " column " << column;
        }
        // Column 40 lies between the ticks at 29 and 55, so plain panel here shows that the ticks
        // are separate marks and not one line.
        const Pixel between = at(back, kWindowWidth, bar->size[0] + 40, y);
        EXPECT_EQ(between.r, palette::kPanel.r) << name;
    }
}

TEST(Artwork, FieldTextsFollowTheEditorFormats)
{
    struct Case
    {
        const char* field;
        float value;
        const char* text;
    };
    // Decimals drop as the number grows: two for 85.456, one for 250, none for 1999.5. The ratio
    // has no unit.
    const Case cases[] = {
        {"EditAGRelease", 85.456f, "85.46 ms"}, {"EditCRelease", 250.0f, "250.0 ms"},
        {"EditLRelease", 1999.5f, "2000 ms"},   {"EditCRatio", 4.0f, "4.00"},
        {"EditCThresh", -12.0f, "-12.00 dB"},   {"EditAGAttack", 1.0f, "1.00 ms"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fieldText(c.field, c.value), c.text) << c.field;
}

// Returns the tool's exit code, or -1 if the shell did not end normally. Arguments are put in
// single quotes, so spaces pass but an argument must not contain a single quote itself. The tool's
// error output is discarded.
int runTool(const std::vector<std::string>& args)
{
    std::string command = VELMORAN_ARTWORK;
    for (const std::string& a : args)
        command += " '" + a + "'";
    command += " 2>/dev/null";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Artwork, ToolWritesEveryBitmapAndThePreview)
{
    const fs::path dir = fs::temp_directory_path() / ("velmoran-artwork-tool-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string document = kSource + "/resources/ui.xml";
    ASSERT_EQ(runTool({"--document", document, "--version", VELMORAN_VERSION, "--out", dir.string(), "--preview",
                       (dir / "preview.png").string()}),
              0);
    for (const Scale& scale : kScales) {
        for (const BitmapSize& b : kBitmaps) {
            const int id = b.id + scale.idOffset;
            int width = 0, height = 0;
            std::vector<std::uint8_t> rgba;
            ASSERT_TRUE(Image::readPng((dir / (std::to_string(id) + ".png")).string(), width, height, rgba)) << id;
            EXPECT_EQ(width, scaledLength(b.width, scale.factor)) << id;
            EXPECT_EQ(height, scaledLength(b.height, scale.factor)) << id;
        }
    }
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
    ASSERT_TRUE(Image::readPng((dir / "preview.png").string(), width, height, rgba));
    EXPECT_EQ(width, kWindowWidth);
    EXPECT_EQ(height, kWindowHeight);

    // Exit code 2 stands for an incomplete command line, here without --version and --out. The
    // next call has its options but names a document that does not exist, which gives 1.
    EXPECT_EQ(runTool({"--document", document}), 2);
    EXPECT_EQ(runTool({"--document", (dir / "missing.xml").string(), "--version", "1", "--out", dir.string()}), 1);
    fs::remove_all(dir);
}

} // namespace
