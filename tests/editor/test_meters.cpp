// The meter views: the gain-reduction bar (scale mapping, needle movement,
// bar arithmetic, pixels) and the gate's three-lamp indicator (states,
// enabling, out-of-range states, pixels), on small synthetic bitmaps drawn
// into headless frames.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>

#include "editor/AnalogFeel.h"
#include "editor/CChannelStripCombiVuMeter.h"
#include "editor/CVuMeterAnalogComp.h"
#include "platform/SystemColor.h"
#include "tests/toolkit/ToolkitTestSupport.h"
#include "toolkit/Toolkit.h"

namespace {

// Seen wherever a view has drawn nothing, so comparing with it shows both stray pixels and views
// that refuse to draw.
constexpr CColor kFrameBackground{10, 20, 30, 255};
// Fills the bare target images. It matches none of the scale, lamp or base colours, so a pixel
// that differs from it was drawn.
constexpr CColor kMarker{255, 0, 255, 255};

CColor buttonFace()
{
    // Asked of the platform at run time instead of being a constant, because the face colour can
    // differ from one system to another.
    const platform::SystemColor c = platform::buttonFaceColor();
    return CColor{c.red, c.green, c.blue, 255};
}

// A bitmap whose straight RGBA pixels come from pixel(x, y).
CShared<CBitmap> makeBitmap(int width, int height, const std::function<CColor(int, int)>& pixel)
{
    auto bitmap = makeShared<CBitmap>(width, height);
    CPixelImage* image = bitmap->getImage();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const CColor c = pixel(x, y);
            // The stride is in bytes, so dividing by 4 gives the 32-bit pixels in a row, which may
            // be more than the width. The channels are packed with alpha on top, and the image
            // stores them premultiplied.
            image->pixels()[y * (image->getStride() / 4) + x] = pixelBlend::toPremultiplied(
                (std::uint32_t{c.alpha} << 24) | (std::uint32_t{c.red} << 16) | (std::uint32_t{c.green} << 8) | c.blue);
        }
    // The pixels were written behind the image's back, so it has to be told that its contents are
    // new.
    image->markChanged();
    return bitmap;
}

using toolkit_test::pixelOf;

// Comparing colours as text makes a failed check print the four channels.
std::string text(const CColor& c)
{
    return std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue) + "," +
           std::to_string(c.alpha);
}

std::unique_ptr<CFrame> headlessFrame(CCoord width, CCoord height)
{
    // A frame without a window: the tests drive it by calling idle, which redraws the dirty views,
    // and read the pixels back.
    auto frame = std::make_unique<CFrame>(CRect(0, 0, width, height), nullptr, nullptr);
    frame->setBackgroundColor(kFrameBackground);
    return frame;
}

// The bar's scales as the product sizes them: every column its own colour,
// so that a pixel tells which bitmap and which source column it came from.
// Row 0 is fully transparent, so the button face shows through there; row 1
// is half transparent, so a redraw that does not start from the face again
// would darken it.
CColor onColour(int x)
{
    // Red runs from 200 to 249 and starts over every 50 columns, which keeps it within a byte:
    // columns 0, 50 and 100 all get 200.
    return CColor{static_cast<std::uint8_t>(200 + x % 50), 120, 20, 255};
}
CColor offColour(int x)
{
    // Green grows with the column, from 60 to 166 over 107 columns. Blue 90 against 20 keeps this
    // scale apart from the lit one in any column.
    return CColor{40, static_cast<std::uint8_t>(60 + x), 90, 255};
}
CColor scaleRow(CColor c, int y)
{
    // Rows 2 and up are opaque, so the tests sample row 5 to read a scale's pure colour.
    c.alpha = y == 0 ? 0 : (y == 1 ? 128 : 255);
    return c;
}
CShared<CBitmap> onScale(int width = 107, int height = 10)
{
    return makeBitmap(width, height, [](int x, int y) { return scaleRow(onColour(x), y); });
}
CShared<CBitmap> offScale(int width = 107, int height = 10)
{
    return makeBitmap(width, height, [](int x, int y) { return scaleRow(offColour(x), y); });
}

// Lamp strip: three 21-pixel lamps in their own colours and a last column
// of its own; the base is grey throughout.
constexpr CColor kLampColour[3] = {{220, 40, 40, 255}, {240, 200, 30, 255}, {40, 210, 60, 255}};
// Column 63 is left over after three lamps of 21 pixels. Its own colour gives it away if a drawing
// ever copies it.
constexpr CColor kStripTail{90, 90, 250, 255};
constexpr CColor kBaseColour{70, 70, 70, 255};
CShared<CBitmap> lampStrip()
{
    // Columns 0 to 20 give lamp 0, 21 to 41 lamp 1 and 42 to 62 lamp 2. Column 63 would give index
    // 3, past the end of the array, hence the test before the lookup.
    return makeBitmap(64, 10, [](int x, int) { return x < 63 ? kLampColour[x / 21] : kStripTail; });
}
CShared<CBitmap> lampBase()
{
    return makeBitmap(64, 10, [](int, int) { return kBaseColour; });
}

// The bar, made and configured the way the product editor makes it.
CVuMeterAnalogComp* productBar(CCoord x, CCoord y, const CShared<CBitmap>& on, const CShared<CBitmap>& off,
                               long width = 107)
{
    // The width doubles as the step count, so one step of the bar is one pixel.
    auto* bar = new CVuMeterAnalogComp(CRect(x, y, x + width, y + 10), on.get(), off.get(), width, 16);
    // Set before the value, so that the level is mapped through the scale. A width below 28 leaves
    // the bar without one.
    bar->setScale(kGainReductionScale, kGainReductionScaleCount);
    bar->setValue(0);
    bar->setTransparency(true);
    return bar;
}

// An indicator on the given bitmaps with the product's table.
CChannelStripCombiVuMeter* indicator(CCoord x, CCoord y, const CShared<CBitmap>& strip, const CShared<CBitmap>& base)
{
    // The descriptor lives only until this function returns, so the view has to take what it needs
    // from it while it is being constructed.
    const CGainMeterDescriptor d{kGateLevelTable, -60.0f, kGateLevelCount, strip.get(), base.get()};
    return new CChannelStripCombiVuMeter(CRect(x, y, x + 64, y + 10), &d);
}

// Which lamps of an indicator at x, y the frame shows lit (bit k: lamp k),
// or -1 when a pixel is neither a lamp nor the base.
int litLamps(const CFrame& frame, int x, int y)
{
    // Samples columns 10, 31 and 52 in row 5, well inside each lamp, so a shifted or half-drawn
    // lamp does not pass by chance at an edge. The last lamp alone gives 0b100.
    int lit = 0;
    for (int k = 0; k < 3; ++k) {
        const CColor c = pixelOf(frame, x + k * 21 + 10, y + 5);
        if (c == kLampColour[k])
            lit |= 1 << k;
        else if (!(c == kBaseColour))
            return -1;
    }
    // The last column belongs to no lamp, so it must show the base in any state; otherwise the
    // answer is -1 even if the three lamps look right.
    return pixelOf(frame, x + 63, y + 5) == kBaseColour ? lit : -1;
}

// ---------------------------------------------------------------------------
// The gain-reduction bar

TEST(GainReductionBar, MapsLevelsThroughTheScale)
{
    // The mapping needs no bitmaps, so the bar can be made without them and stay outside a frame.
    CVuMeterAnalogComp bar(CRect(0, 0, 107, 10), nullptr, nullptr, 107, 16);
    EXPECT_EQ(bar.mapLevel(-12.0f), -12.0f) << "without a scale the level passes unchanged";
    bar.setScale(kGainReductionScale, kGainReductionScaleCount);
    ASSERT_EQ(bar.getScaleCount(), 28);
    struct Case
    {
        float level;
        float position;
    };
    // Levels outside the scale are held at its ends, and NaN counts as 0 dB, no reduction. Inside,
    // -6 lies half way between -5 (0.74) and -7 (0.65): 0.65 + 1 / 2 × 0.09 = 0.695.
    const Case cases[] = {
        // The ends hold.
        {0.0f, 1.0f},
        {3.0f, 1.0f},
        {std::numeric_limits<float>::infinity(), 1.0f},
        {-40.0f, 0.0f},
        {-50.0f, 0.0f},
        {-std::numeric_limits<float>::infinity(), 0.0f},
        {std::numeric_limits<float>::quiet_NaN(), 1.0f},
        // Points of the scale.
        {-0.5f, 0.96f},
        {-5.0f, 0.74f},
        {-7.0f, 0.65f},
        {-11.25f, 0.485f},
        {-20.0f, 0.267f},
        {-37.5f, 0.038f},
        // Between points: p(k+1) + (x - l(k+1)) / (l(k) - l(k+1)) × (p(k) - p(k+1)).
        {-0.25f, 0.98f},
        {-6.0f, 0.695f},                         // -5 … -7 is one segment
        {-2.5f, 0.835f},                         // -2 … -3
        {-10.5f, 0.51f - 0.5f / 1.25f * 0.025f}, // -10 … -11.25
        {-21.25f, 0.2435f},                      // -20 … -22.5
        {-39.0f, 0.038f * 1.0f / 2.5f},          // -37.5 … -40
        {-0.1f, 0.96f + 0.4f / 0.5f * 0.04f},    // just below 0 dB
        {-39.999f, 0.038f * 0.001f / 2.5f},      // just above -40 dB
    };
    // The small tolerance allows for rounding in the interpolation; it is far below one pixel of a
    // 107-pixel bar.
    for (const Case& c : cases)
        EXPECT_NEAR(bar.mapLevel(c.level), c.position, 1e-5f) << c.level << " dB";
}

TEST(GainReductionBar, ScaleNeedsRoomForItsPoints)
{
    struct Case
    {
        long stepCount;
        int points;
        int installed;
    };
    // The boundary is one step for each point: 28 steps take the 28 points, 27 take none. A scale
    // that does not fit is refused as a whole, not shortened.
    const Case cases[] = {
        {107, 28, 28}, {28, 28, 28}, {27, 28, 0}, {20, 28, 0}, {0, 28, 0}, {-5, 28, 0}, {107, 0, 0}, {107, -1, 0},
    };
    for (const Case& c : cases) {
        CVuMeterAnalogComp bar(CRect(0, 0, 107, 10), nullptr, nullptr, c.stepCount, 16);
        bar.setScale(kGainReductionScale, c.points);
        EXPECT_EQ(bar.getScaleCount(), c.installed) << c.stepCount << " steps, " << c.points << " points";
    }
    CVuMeterAnalogComp bar(CRect(0, 0, 107, 10), nullptr, nullptr, 107, 16);
    // A null table installs nothing, even with a positive count.
    bar.setScale(nullptr, 5);
    EXPECT_EQ(bar.getScaleCount(), 0);
    EXPECT_TRUE(bar.isTypeOf("CVuMeterAnalogComp"));
    EXPECT_TRUE(bar.isTypeOf("CControl"));
    EXPECT_TRUE(bar.isTypeOf("CView"));
    // CVuMeter is the beginning of the class's own name, but not one of its types: names have to
    // match in full.
    EXPECT_FALSE(bar.isTypeOf("CVuMeter"));
    EXPECT_STREQ(bar.getClassName(), "CVuMeterAnalogComp");
}

TEST(GainReductionBar, AnalogFeelFallsByATenthAndRisesByATwentieth)
{
    struct Case
    {
        const char* what;
        float start;
        float target;
        int steps; // redraws until the target is reached
    };
    const Case cases[] = {
        {"deepening reduction", 1.0f, 0.0f, 10}, {"easing reduction", 0.0f, 1.0f, 20}, {"half way down", 1.0f, 0.5f, 5},
        {"small step down", 0.5f, 0.45f, 1},     {"small step up", 0.5f, 0.53f, 1},    {"no change", 0.7f, 0.7f, 0},
    };
    for (const Case& c : cases) {
        AnalogFeel feel;
        // Without this first call the loop below would measure nothing, since a new follower jumps
        // straight to whatever it is given.
        EXPECT_EQ(feel.follow(c.start), c.start) << c.what << ": the first value shows at once";
        int steps = 0;
        float shown = c.start;
        // The tolerance absorbs the error that builds up from repeated steps of 0.1 and 0.05. The
        // limit of 100 ends the loop if the target is never reached.
        while (std::fabs(shown - c.target) > 1e-6f && steps < 100) {
            const float before = shown;
            shown = feel.follow(c.target);
            // For any movement one of the two differences is negative and passes by itself, so
            // each check limits one direction only: 0.1 down, 0.05 up.
            EXPECT_LE(before - shown, 0.1f + 1e-6f) << c.what;
            EXPECT_LE(shown - before, 0.05f + 1e-6f) << c.what;
            ++steps;
        }
        EXPECT_EQ(steps, c.steps) << c.what;
    }
    AnalogFeel feel;
    feel.follow(1.0f);
    // The follower stands at 1 here. Without the reset the next call for 0 would move by only a
    // tenth, to 0.9.
    feel.reset();
    EXPECT_TRUE(feel.isFirst());
    EXPECT_EQ(feel.follow(0.0f), 0.0f) << "after a reset the next value shows at once";
}

TEST(GainReductionBar, BarTakesTenRedrawsDownAndTwentyBack)
{
    auto frame = headlessFrame(120, 20);
    const CShared<CBitmap> on = onScale();
    const CShared<CBitmap> off = offScale();
    auto* bar = productBar(5, 5, on, off);
    frame->addView(bar);
    // The first redraw shows the value at once, which puts the bar at rest at 0 dB. The movements
    // counted below start from there.
    frame->idle();
    ASSERT_EQ(bar->getBarPosition(), 107) << "0 dB: no reduction";

    auto redrawsUntil = [&](CCoord position) {
        int redraws = 0;
        while (bar->getBarPosition() != position && redraws < 100) {
            // The comparison takes getValue as a position on the scale, 1 for 0 dB and 0 for -40
            // dB, not as decibels. So 0.5 tells which of the two targets was set last, and that
            // one is sent again.
            bar->setValue(bar->getValue() < 0.5f ? -40.0f : 0.0f); // the editor sets it on every idle
            frame->idle();
            ++redraws;
        }
        return redraws;
    };
    bar->setValue(-40.0f);
    // -40 dB maps to 0, so the needle goes from 1 to 0 by a tenth for each redraw.
    EXPECT_EQ(redrawsUntil(0), 10);
    EXPECT_FALSE(bar->isDirty()) << "at rest";
    bar->setValue(-40.0f);
    EXPECT_FALSE(bar->isDirty()) << "the same value again changes no pixel";
    frame->idle();
    // With nothing dirty, idle has drawn no view at all.
    EXPECT_EQ(frame->getLastViewDraws(), 0);

    bar->setValue(0.0f);
    // The same distance upwards goes by a twentieth for each redraw and takes twice as long.
    EXPECT_EQ(redrawsUntil(107), 20);
    EXPECT_FALSE(bar->isDirty());

    // The bar keeps moving on its own between values.
    bar->setValue(-40.0f);
    // No value is set inside this loop. The bar has to keep itself dirty after each redraw until
    // it reaches its target, or it would stop after the first step.
    for (int i = 0; i < 10; ++i)
        frame->idle();
    EXPECT_EQ(bar->getBarPosition(), 0);
}

TEST(GainReductionBar, FirstRedrawShowsTheValueAtOnce)
{
    for (float level : {-40.0f, -6.0f, -60.0f}) {
        auto frame = headlessFrame(120, 20);
        const CShared<CBitmap> on = onScale();
        auto* bar = productBar(5, 5, on, {});
        // Set before the bar joins the frame, so the first redraw already has this level to show.
        // -60 lies below the scale and has to land at 0 like -40.
        bar->setValue(level);
        frame->addView(bar);
        frame->idle();
        // The expected bar is worked out from the mapped position. For -6 dB that is 0.695: 107 ×
        // 0.695 + 0.5 = 74.9, cut to 74.
        const float position = bar->mapLevel(level);
        // NOLINTNEXTLINE(bugprone-incorrect-roundings): the bar's own half-up rounding of a non-negative share
        EXPECT_EQ(bar->getBarPosition(),
                  static_cast<CCoord>(static_cast<float>(static_cast<long>(107 * position + 0.5f)) / 107 * 107))
            << level;
        // The needle is already at its target, so no further redraw is asked for.
        EXPECT_FALSE(bar->isDirty()) << level;
    }
}

TEST(GainReductionBar, BarPositionSnapsToStepsOfTheOnBitmap)
{
    // b = trunc(trunc(steps × share + 0.5) / steps × W), W the on bitmap's
    // width; share is the position with a scale, max - value without one.
    struct Case
    {
        long stepCount;
        int bitmapWidth;
        bool scale;
        float value;
        CCoord bar;
    };
    // For 20 steps over 40 pixels and a value of 0.25 the share is 0.75: trunc(20 × 0.75 + 0.5) =
    // 15, and 15 / 20 × 40 = 30. With 0 steps and 0.5 the result equals that of a single step:
    // trunc(0.5 + 0.5) = 1, the full width.
    const Case cases[] = {
        // The product's bar: 107 steps over 107 pixels.
        {107, 107, true, 0.0f, 107},
        {107, 107, true, -6.0f, 74},   // 0.695 × 107 = 74.4 → 74
        {107, 107, true, -0.25f, 105}, // 0.98 × 107 = 104.86 → 105
        {107, 107, true, -40.0f, 0},
        {107, 107, true, 6.0f, 107},
        // Steps coarser than pixels: 10 steps over 107 pixels.
        {28, 107, true, -6.0f, 72}, // trunc(28 × 0.695 + 0.5) = 19; 19 / 28 × 107 = 72.6
        // Narrower than the scale's 28 points: the scale is ignored and the
        // raw value drawn.
        {20, 20, false, 0.0f, 20},
        {20, 20, false, -10.0f, 20}, // gain-reduction levels are ≤ 0: limited to 0, no reduction
        {20, 20, false, -40.0f, 20},
        {20, 20, false, 0.25f, 15},
        {20, 40, false, 0.25f, 30},
        {20, 20, false, 1.0f, 0},
        {20, 20, false, 7.0f, 0},
        {20, 20, false, std::numeric_limits<float>::quiet_NaN(), 20},
        // Degenerate step counts still draw inside the bitmap.
        {0, 20, false, 0.5f, 20},
        {-3, 20, false, 0.0f, 20},
    };
    for (const Case& c : cases) {
        auto frame = headlessFrame(120, 20);
        const CShared<CBitmap> on = onScale(c.bitmapWidth);
        auto* bar = new CVuMeterAnalogComp(CRect(5, 5, 5 + c.bitmapWidth, 15), on.get(), nullptr, c.stepCount, 16);
        // Offered in each case, also where there are too few steps. The check that follows makes
        // sure the case runs with or without the scale as its row says.
        bar->setScale(kGainReductionScale, kGainReductionScaleCount);
        ASSERT_EQ(bar->getScaleCount(), c.scale ? 28 : 0);
        bar->setValue(c.value);
        frame->addView(bar);
        frame->idle();
        EXPECT_EQ(bar->getBarPosition(), c.bar) << c.stepCount << " steps over " << c.bitmapWidth << ", " << c.value;
    }
}

TEST(GainReductionBar, PaintsDarkScaleLeftOfTheBarAndLitScaleRightOfIt)
{
    const CColor face = buttonFace();
    for (float level : {0.0f, -3.0f, -6.0f, -12.0f, -20.0f, -40.0f}) {
        auto frame = headlessFrame(120, 20);
        const CShared<CBitmap> on = onScale();
        const CShared<CBitmap> off = offScale();
        // Placed away from the frame's corner, and with different x and y, so that mixing up frame
        // and bitmap coordinates shows in the columns compared below.
        auto* bar = productBar(7, 4, on, off);
        bar->setValue(level);
        frame->addView(bar);
        frame->idle();
        // The edge is read from the bar, not computed; the arithmetic has its own test. At 0 dB it
        // is 107 and all columns are dark, at -40 dB it is 0 and all are lit.
        const CCoord b = bar->getBarPosition();
        for (int x = 0; x < 107; ++x) {
            const CColor expected = x < b ? offColour(x) : onColour(x);
            ASSERT_EQ(text(pixelOf(*frame, 7 + x, 4 + 5)), text(expected)) << level << " dB, column " << x;
            // Where both scales are transparent the button face shows.
            ASSERT_EQ(text(pixelOf(*frame, 7 + x, 4)), text(face)) << level << " dB, column " << x;
        }
        // Redraws compose from the face again: the half-transparent row
        // stays as the first redraw left it.
        CColor halfRow[107];
        for (int x = 0; x < 107; ++x)
            halfRow[x] = pixelOf(*frame, 7 + x, 5);
        // The half-transparent row has to be neither the bare face nor the pure scale colour. This
        // proves a real blend, without which the comparison after the redraws would say little.
        EXPECT_NE(text(halfRow[0]), text(face));
        EXPECT_NE(text(halfRow[0]), text(b > 0 ? offColour(0) : onColour(0)));
        for (int redraw = 0; redraw < 3; ++redraw) {
            // The bar is at rest and would not be drawn again by itself, so each extra redraw has
            // to be forced.
            bar->setDirty();
            frame->idle();
        }
        for (int x = 0; x < 107; ++x)
            ASSERT_EQ(text(pixelOf(*frame, 7 + x, 5)), text(halfRow[x])) << level << " dB, column " << x;
        // The frame around the bar is left alone.
        EXPECT_EQ(pixelOf(*frame, 6, 9), kFrameBackground);
        // The bar covers columns 7 to 113 and rows 4 to 13, so these checks look at the first
        // pixel beyond each side.
        EXPECT_EQ(pixelOf(*frame, 114, 9), kFrameBackground);
        EXPECT_EQ(pixelOf(*frame, 50, 3), kFrameBackground);
        EXPECT_EQ(pixelOf(*frame, 50, 14), kFrameBackground);
    }
}

TEST(GainReductionBar, MissingBitmapsDrawWhatTheyCan)
{
    const CColor face = buttonFace();
    struct Case
    {
        bool on;
        bool off;
        CColor left;  // column 10, left of the bar at -12 dB
        CColor right; // column 100, right of it
    };
    // At -12 dB the edge is at column 50, so column 10 is in the dark part and column 100 in the
    // lit part. Without the dark scale the left part shows the button face.
    const Case cases[] = {
        {false, false, kFrameBackground, kFrameBackground}, // nothing to draw with
        {false, true, kFrameBackground, kFrameBackground},  // the lit scale is what a bar needs
        {true, false, face, onColour(100)},
        {true, true, offColour(10), onColour(100)},
    };
    for (const Case& c : cases) {
        auto frame = headlessFrame(120, 20);
        const CShared<CBitmap> on = c.on ? onScale() : CShared<CBitmap>();
        const CShared<CBitmap> off = c.off ? offScale() : CShared<CBitmap>();
        auto* bar = productBar(0, 0, on, off);
        bar->setValue(-12.0f);
        frame->addView(bar);
        frame->idle();
        EXPECT_EQ(text(pixelOf(*frame, 10, 5)), text(c.left)) << c.on << c.off;
        EXPECT_EQ(text(pixelOf(*frame, 100, 5)), text(c.right)) << c.on << c.off;
        // A bar that cannot draw still counts as drawn; if it stayed dirty, the frame would try
        // again on each idle.
        EXPECT_FALSE(bar->isDirty());
    }
}

// ---------------------------------------------------------------------------
// Both views

// Each view is drawn straight into a larger image (no frame clip to hide
// stray pixels): everything outside its rectangle must stay as it was.
TEST(MeterViews, DrawOnlyIntoTheirRectangle)
{
    const CShared<CBitmap> on = onScale();
    const CShared<CBitmap> off = offScale();
    const CShared<CBitmap> strip = lampStrip();
    const CShared<CBitmap> base = lampBase();
    auto frame = headlessFrame(200, 60);
    CView* views[] = {productBar(30, 12, on, off), indicator(60, 40, strip, base)};
    static_cast<CVuMeterAnalogComp*>(views[0])->setValue(-20.0f);
    for (CView* view : views) {
        // The view must be attached before the direct draw, because it composes in an offscreen
        // that exists only while it is attached.
        frame->addView(view);
        COffscreenContext target(frame.get(), 200, 60, kMarker);
        view->draw(&target);
        const CRect r = view->getViewSize();
        // Any pixel that lost the marker colour was drawn. The conditional expression picks one of
        // the two counters, and the increment applies to that one.
        long inside = 0, outside = 0;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 200; ++x)
                if (!(pixelOf(*target.getImage(), x, y) == kMarker))
                    ++(r.pointInside(CPoint(x, y)) ? inside : outside);
        EXPECT_EQ(outside, 0) << view->getClassName() << " drew outside its rectangle";
        // The bar must account for all 107 × 10 pixels, including the row where its scales are
        // transparent, since the button face is painted beneath them.
        EXPECT_EQ(inside, r.width() * r.height()) << view->getClassName() << " covers its rectangle";
    }
}

TEST(MeterViews, OffscreenLivesWhileAttached)
{
    const CShared<CBitmap> on = onScale();
    const CShared<CBitmap> strip = lampStrip();
    const CShared<CBitmap> base = lampBase();
    auto frame = headlessFrame(200, 60);
    auto* bar = productBar(0, 0, on, {});
    auto* lamps = indicator(0, 20, strip, base);
    EXPECT_FALSE(bar->hasOffscreen());
    EXPECT_FALSE(lamps->hasOffscreen());
    // An extra reference for each view, so that the test may go on using them between the rounds.
    // It is given back further down, before the frame goes.
    bar->remember();
    lamps->remember();
    // More than one round shows that a view can be attached again after removal and then gets a
    // new offscreen.
    for (int round = 0; round < 3; ++round) {
        frame->addView(bar);
        frame->addView(lamps);
        EXPECT_TRUE(bar->hasOffscreen()) << round;
        EXPECT_TRUE(lamps->hasOffscreen()) << round;
        frame->idle();
        frame->removeView(bar, false);
        frame->removeView(lamps, false);
        EXPECT_FALSE(bar->hasOffscreen()) << round;
        EXPECT_FALSE(lamps->hasOffscreen()) << round;
    }
    // Detached views draw nothing (they have nowhere to compose).
    COffscreenContext target(frame.get(), 200, 60, kMarker);
    bar->draw(&target);
    lamps->draw(&target);
    EXPECT_EQ(target.getDrawCount(), 0);
    // The last reference goes with the frame this time, without removed().
    frame->addView(bar);
    frame->addView(lamps);
    // Gives up the references taken above while the views are attached, which leaves the frame to
    // release the last ones.
    bar->forget();
    lamps->forget();
    frame.reset();
    // One reference left means only the local handle holds the bitmap: the views have let go
    // although removed() was not called.
    for (const CBitmap* b : {on.get(), strip.get(), base.get()})
        EXPECT_EQ(b->getNbReference(), 1);
}

// ---------------------------------------------------------------------------
// The gate indicator

TEST(GateIndicator, ShowsOneLampForEachStateAndNoneOtherwise)
{
    struct Case // NOLINT(clang-analyzer-optin.performance.Padding): fields in the order the table reads
    {
        const char* what;
        bool set;
        float state;
        bool enabled;
        int getState;
        int lit; // bit k: lamp k
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The range has to be checked on the float, before it becomes an integer. Cutting -0.5 would
    // give the valid state 0, and converting NaN or 1e30 is undefined. 1.75 passes and is cut to
    // 1.
    const Case cases[] = {
        {"as made: open", false, 0, true, 2, 0b100},
        {"closed", true, 0.0f, true, 0, 0b001},
        {"moving", true, 1.0f, true, 1, 0b010},
        {"open", true, 2.0f, true, 2, 0b100},
        {"the whole part counts", true, 1.75f, true, 1, 0b010},
        {"just below 3", true, 2.999f, true, 2, 0b100},
        {"disabled, open", true, 2.0f, false, 2, 0},
        {"disabled, closed", true, 0.0f, false, 0, 0},
        {"3", true, 3.0f, true, -1, 0},
        {"huge", true, 1e30f, true, -1, 0},
        {"-1", true, -1.0f, true, -1, 0},
        {"slightly negative", true, -0.5f, true, -1, 0},
        {"hugely negative", true, -1e30f, true, -1, 0},
        {"NaN", true, nan, true, -1, 0},
        {"infinite", true, inf, true, -1, 0},
        {"minus infinite", true, -inf, true, -1, 0},
    };
    for (const Case& c : cases) {
        const CShared<CBitmap> strip = lampStrip();
        const CShared<CBitmap> base = lampBase();
        auto frame = headlessFrame(80, 20);
        auto* lamps = indicator(8, 5, strip, base);
        frame->addView(lamps);
        EXPECT_TRUE(lamps->isValid());
        // Rows with set false skip this call, so they show the state the constructor left: 2, the
        // open lamp.
        if (c.set)
            lamps->setState(c.state);
        if (!c.enabled)
            lamps->disable();
        // One idle is enough even though setState marks nothing dirty: a view just added is drawn
        // anyway.
        frame->idle();
        // Disabling changes only the drawing. The state is still reported, as in the disabled
        // rows, where it stays 2 or 0 with no lamp lit.
        EXPECT_EQ(lamps->getState(), c.getState) << c.what;
        EXPECT_EQ(lamps->isEnabled(), c.enabled) << c.what;
        EXPECT_EQ(litLamps(*frame, 8, 5), c.lit) << c.what;
        EXPECT_EQ(pixelOf(*frame, 7, 10), kFrameBackground) << c.what;
        // The indicator covers columns 8 to 71, so 7 and 72 are its neighbours on either side.
        EXPECT_EQ(pixelOf(*frame, 72, 10), kFrameBackground) << c.what;
    }
}

// A subclass (or a stray write) may leave a state the lamps do not have;
// the drawing still lights nothing outside the three lamps.
struct StateWriter : CChannelStripCombiVuMeter
{
    using CChannelStripCombiVuMeter::CChannelStripCombiVuMeter;
    // Writes the stored state directly and so goes around the range check that setState makes.
    void force(std::int16_t s) { state.store(s); }
};

TEST(GateIndicator, DrawingLightsNoLampForAStoredStateOutsideTheThree)
{
    // Takes in the nearest values on both sides of the valid 0 to 2 and both ends of the 16-bit
    // type, where multiplying by a lamp width could go furthest astray.
    for (std::int16_t s : {3, 4, -1, -2, 100, 32767, -32768}) {
        const CShared<CBitmap> strip = lampStrip();
        const CShared<CBitmap> base = lampBase();
        const CGainMeterDescriptor d{kGateLevelTable, -60.0f, kGateLevelCount, strip.get(), base.get()};
        auto frame = headlessFrame(80, 20);
        auto* lamps = new StateWriter(CRect(8, 5, 72, 15), &d);
        frame->addView(lamps);
        // Forced before the first idle, so the first redraw already meets the invalid state.
        lamps->force(s);
        frame->idle();
        // State 3, taken as a lamp, would start at column 63 of the strip, in the tail colour.
        // litLamps answers -1 for that, so 0 really means untouched base.
        EXPECT_EQ(litLamps(*frame, 8, 5), 0) << s;
    }
}

TEST(GateIndicator, StateAndEnablingWaitForTheEditorToMarkItDirty)
{
    const CShared<CBitmap> strip = lampStrip();
    const CShared<CBitmap> base = lampBase();
    auto frame = headlessFrame(80, 20);
    auto* lamps = indicator(8, 5, strip, base);
    frame->addView(lamps);
    frame->idle();
    ASSERT_EQ(litLamps(*frame, 8, 5), 0b100);
    lamps->setState(0.0f);
    // Replaces the 0 stored one line earlier, so the lamp expected after the redraw is the middle
    // one, for state 1.
    lamps->setLevel(1.0f); // the level is the state
    lamps->disable();
    lamps->enable();
    // None of the four calls asks for a redraw. Whoever changes the state must also call setDirty,
    // or the old lamp stays on screen.
    EXPECT_FALSE(lamps->isDirty());
    frame->idle();
    EXPECT_EQ(litLamps(*frame, 8, 5), 0b100) << "nothing redrawn yet";
    lamps->setDirty();
    frame->idle();
    EXPECT_EQ(litLamps(*frame, 8, 5), 0b010);
    lamps->disable();
    lamps->setDirty();
    frame->idle();
    EXPECT_EQ(litLamps(*frame, 8, 5), 0);
    lamps->enable();
    lamps->setDirty();
    frame->idle();
    // The state has survived the disabled phase: lamp 1 comes back although setState was not
    // called again.
    EXPECT_EQ(litLamps(*frame, 8, 5), 0b010);
}

TEST(GateIndicator, IsValidOnlyWithItsTableAndBothBitmaps)
{
    const CShared<CBitmap> strip = lampStrip();
    const CShared<CBitmap> base = lampBase();
    struct Case
    {
        const char* what;
        bool descriptor;
        bool table;
        bool strip;
        bool base;
        bool valid;
    };
    const Case cases[] = {
        {"complete", true, true, true, true, true},         {"no descriptor", false, true, true, true, false},
        {"no table", true, false, true, true, false},       {"no lamp strip", true, true, false, true, false},
        {"no base bitmap", true, true, true, false, false},
    };
    for (const Case& c : cases) {
        const CGainMeterDescriptor d{c.table ? kGateLevelTable : nullptr, -60.0f, kGateLevelCount,
                                     c.strip ? strip.get() : nullptr, c.base ? base.get() : nullptr};
        auto frame = headlessFrame(80, 20);
        // A null descriptor is accepted. The view is still made and can be added and drawn, but it
        // is not valid and shows nothing.
        auto* lamps = new CChannelStripCombiVuMeter(CRect(8, 5, 72, 15), c.descriptor ? &d : nullptr);
        EXPECT_EQ(lamps->isValid(), c.valid) << c.what;
        // The starting state does not depend on validity: it is 2 in all five cases.
        EXPECT_EQ(lamps->getState(), 2) << c.what;
        if (c.valid) {
            EXPECT_EQ(lamps->getCount(), 12);
            EXPECT_EQ(lamps->getFloorLevel(), -60.0f);
            ASSERT_EQ(lamps->getLevels().size(), 12U);
            // The last level sits at position 64, the full width of the strip.
            EXPECT_EQ(lamps->getLevels()[11].position, 64);
        }
        // Two references are the local handle and the view. An invalid view takes none, not even
        // on a strip it was given.
        EXPECT_EQ(strip->getNbReference(), c.valid ? 2 : 1) << c.what << ": only a valid view keeps the bitmaps";
        frame->addView(lamps);
        frame->idle();
        if (!c.valid) {
            EXPECT_EQ(pixelOf(*frame, 20, 10), kFrameBackground) << c.what << " draws nothing";
        }
        // Destroying the frame destroys the view, and each bitmap must be back to the one local
        // reference.
        frame.reset();
        EXPECT_EQ(strip->getNbReference(), 1) << c.what;
        EXPECT_EQ(base->getNbReference(), 1) << c.what;
    }
    CChannelStripCombiVuMeter* lamps = indicator(0, 0, strip, base);
    EXPECT_TRUE(lamps->isTypeOf("CMyGainMeterView"));
    EXPECT_TRUE(lamps->isTypeOf("CView"));
    EXPECT_STREQ(lamps->getClassName(), "CChannelStripCombiVuMeter");
    // This indicator never joined a frame, so nobody else releases it and the test has to.
    lamps->forget();
}

TEST(GateIndicator, LevelTableRisesFromTheFloorAcrossTheStrip)
{
    // Starts at the floor given in the descriptors. The comparisons are strict, so the first entry
    // must already lie above -60 dB and right of column 0.
    float level = -60.0f;
    int position = 0;
    for (const CGainMeterLevel& entry : kGateLevelTable) {
        EXPECT_GT(entry.level, level);
        EXPECT_GT(entry.position, position);
        level = entry.level;
        position = entry.position;
    }
    // After the loop both variables hold the last entry, so the table has to end at 0 dB on the
    // strip's right edge.
    EXPECT_EQ(level, 0.0f);
    EXPECT_EQ(position, 64);
}

TEST(GateIndicator, AudioThreadMayStoreStatesWhileTheFrameRedraws)
{
    // The editor's meter hand-over stores the state and marks the view dirty
    // on the audio thread; sanitizer builds check the pair.
    const CShared<CBitmap> strip = lampStrip();
    const CShared<CBitmap> base = lampBase();
    auto frame = headlessFrame(80, 20);
    auto* lamps = indicator(8, 5, strip, base);
    frame->addView(lamps);
    std::atomic<bool> done{false};
    std::thread audio([&] {
        for (int i = 0; i < 20000; ++i) {
            // i % 7 - 2 runs from -2 to 4, so three of seven values light a lamp and the other
            // four must leave all of them dark.
            lamps->setState(static_cast<float>(i % 7) - 2.0f); // also out of range
            lamps->setDirty();
        }
        // A known last state, stored and marked dirty before done is set, so the final check does
        // not depend on where the loop happened to stop.
        lamps->setState(1.0f);
        lamps->setDirty();
        done = true;
    });
    while (!done) {
        frame->idle();
        const int lit = litLamps(*frame, 8, 5);
        // The valid answers are no lamp or exactly one. A 3, 5 or 6 would mean that one redraw
        // mixed two states, and -1 that a foreign colour was drawn.
        ASSERT_TRUE(lit == 0 || lit == 1 || lit == 2 || lit == 4) << lit;
    }
    audio.join();
    // The last setDirty may have come after the loop's final redraw, so one more is needed before
    // checking for state 1.
    frame->idle();
    EXPECT_EQ(litLamps(*frame, 8, 5), 0b010);
}

// ---------------------------------------------------------------------------
// A picture of both, for looking at: bars at six levels over a dB ruler
// of lamps, and the indicator in each of its looks.
TEST(MeterViews, RenderAPicture)
{
    const CShared<CBitmap> on = onScale();
    const CShared<CBitmap> off = offScale();
    const CShared<CBitmap> strip = lampStrip();
    const CShared<CBitmap> base = lampBase();
    auto frame = headlessFrame(260, 110);
    const float levels[] = {0.0f, -3.0f, -6.0f, -12.0f, -20.0f, -40.0f};
    CVuMeterAnalogComp* bars[6];
    for (int i = 0; i < 6; ++i) {
        // Rows are 16 apart for views 10 high, which leaves a gap of 6. The sixth bar ends at row
        // 100, inside the 110-pixel frame.
        bars[i] = productBar(10, 10 + i * 16, on, off);
        bars[i]->setValue(levels[i]);
        frame->addView(bars[i]);
    }
    struct Look
    {
        float state;
        bool enabled;
        int lit;
    };
    // The last two looks both stay dark for different reasons: one is disabled in a valid state,
    // the other enabled with a state no lamp has.
    const Look looks[] = {{0, true, 0b001}, {1, true, 0b010}, {2, true, 0b100}, {2, false, 0}, {9, true, 0}};
    CChannelStripCombiVuMeter* lamps[5];
    for (int i = 0; i < 5; ++i) {
        lamps[i] = indicator(180, 10 + i * 16, strip, base);
        lamps[i]->setState(looks[i].state);
        if (!looks[i].enabled)
            lamps[i]->disable();
        frame->addView(lamps[i]);
    }
    // The levels were set before this first redraw, so the bars stand at their final positions at
    // once and a single idle completes the picture.
    frame->idle();
    const std::string path = ::testing::TempDir() + "velmoran_meters.png";
    ASSERT_TRUE(frame->writePng(path.c_str()));
    std::printf("picture: %s\n", path.c_str());

    // For -20 dB the position is 0.267: 107 × 0.267 + 0.5 = 29.07, cut to 29.
    const CCoord expectedBars[] = {107, 88, 74, 50, 29, 0};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(bars[i]->getBarPosition(), expectedBars[i]) << levels[i];
        const int y = 10 + i * 16 + 5;
        const int b = static_cast<int>(expectedBars[i]);
        // Checks the last dark column before the edge and, below, the first lit one after it. At
        // -40 dB there is no dark column and at 0 dB no lit one, so each check is skipped where
        // its column does not exist.
        if (b > 0) {
            EXPECT_EQ(pixelOf(*frame, 10 + b - 1, y), offColour(b - 1)) << levels[i];
        }
        if (b < 107) {
            EXPECT_EQ(pixelOf(*frame, 10 + b, y), onColour(b)) << levels[i];
        }
    }
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(litLamps(*frame, 180, 10 + i * 16), looks[i].lit) << i;
}

} // namespace
