// The toolkit at a scale: the transform between view coordinates and device
// pixels, shapes, bitmaps and text drawn through it, and a frame whose
// window positions are divided back.
#include "ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace toolkit_test;

namespace {

// Checks that drawing at a scale factor lands on exact device pixels while callers keep working in
// view coordinates. The first tests pin down the arithmetic of CScaleTransform, and the later ones
// rely on it to predict where rectangles, lines, bitmaps, text and views appear. scaledFrame()
// supplies a black frame, and an offscreen context built on that frame takes over its scale.
// Results are read back in device pixels, so the expected positions are view coordinates times the
// factor, rounded half up.
std::unique_ptr<CFrame> scaledFrame(CCoord width, CCoord height, double factor)
{
    auto frame = std::make_unique<CFrame>(CRect(0, 0, width, height), nullptr, nullptr, CScaleTransform(factor));
    frame->setBackgroundColor(kBlackCColor);
    return frame;
}

// Halves go towards positive infinity, not away from zero: at 1.5, 3 becomes 4.5 and gives 5, but
// -3 becomes -4.5 and gives -4. The negative rows catch a rounding such as std::round, which would
// give -5.
TEST(ScaleTransform, MapsCoordinatesToDeviceEdgesRoundingHalfUp)
{
    struct Case
    {
        double factor;
        CCoord x, device;
    };
    const Case cases[] = {
        {1.0, -3, -3},   {1.0, 0, 0},   {1.0, 403, 403}, {1.5, -3, -4}, {1.5, -2, -3}, {1.5, -1, -1},
        {1.5, 0, 0},     {1.5, 1, 2},   {1.5, 2, 3},     {1.5, 3, 5},   {1.5, 49, 74}, {1.5, 403, 605},
        {1.5, 371, 557}, {2.0, -3, -6}, {2.0, 403, 806}, {2.5, 1, 3},   {2.5, 3, 8},   {4.0, 7, 28},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CScaleTransform(c.factor).toDevice(c.x), c.device) << c.factor << " " << c.x;
    const CScaleTransform t(1.5);
    // The four edges are mapped one by one, not an origin plus a scaled size: 1, 2, 3, 4 become
    // 1.5, 3, 4.5, 6 and round to 2, 3, 5, 6. Rectangles that share an edge therefore share the
    // device edge as well.
    EXPECT_EQ(t.toDevice(CRect(1, 2, 3, 4)), CRect(2, 3, 5, 6));
    EXPECT_EQ(t.toDevice(CPoint(3, -1)), CPoint(5, -1));
}

// toLocal() must return the coordinate whose device span holds the pixel. At 1.5, pixel 4 gives 2,
// because 2 starts at 3 and 3 starts at 5. Pixel -2 also gives -2, whose span is -3 and -2;
// dividing and truncating towards zero would give -1, which starts after that pixel.
TEST(ScaleTransform, EveryDevicePixelBelongsToOneCoordinatesPixel)
{
    for (double factor : {1.0, 1.5, 2.0, 2.5, 3.0, 4.0}) {
        const CScaleTransform t(factor);
        SCOPED_TRACE(factor);
        for (CCoord d = -60; d <= 60; ++d) {
            const CCoord x = t.toLocal(d);
            EXPECT_LE(t.toDevice(x), d) << d;
            EXPECT_LT(d, t.toDevice(x + 1)) << d;
        }
        for (CCoord x = -40; x <= 40; ++x) {
            // The round trip works because device edges strictly increase for factors of at least
            // 1. A smaller factor would put two coordinates on the same edge.
            EXPECT_EQ(t.toLocal(t.toDevice(x)), x);
            // A length spans at most toDevice(length) pixels wherever it starts.
            for (CCoord length : {1, 2, 3, 49})
                EXPECT_LE(t.toDevice(x + length) - t.toDevice(x), t.toDevice(length));
        }
    }
}

TEST(ScaleTransform, CoversDeviceRectanglesAndRefusesUnusableFactors)
{
    const CScaleTransform t(1.5);
    // coverOf() rounds outwards to whole coordinates. Coordinate 402 owns device columns 603 and
    // 604, so a rectangle ending at 605 and one ending at 604, which cuts it in half, both reach
    // 403.
    EXPECT_EQ(t.coverOf(CRect(0, 0, 605, 557)), CRect(0, 0, 403, 371));
    EXPECT_EQ(t.coverOf(CRect(0, 0, 604, 556)), CRect(0, 0, 403, 371));
    // Pixel 3 is half of coordinate 2, which spans 3 and 4, so a single pixel yields that whole
    // coordinate. A rectangle without width must stay empty instead of growing to one.
    EXPECT_EQ(t.coverOf(CRect(3, 3, 4, 4)), CRect(2, 2, 3, 3));
    EXPECT_TRUE(t.coverOf(CRect(5, 5, 5, 9)).isEmpty());
    EXPECT_EQ(t.deviceWidth(1), 2);
    EXPECT_EQ(CScaleTransform(2.0).deviceWidth(2), 4);
    EXPECT_EQ(t.deviceFontSize(9), 14);

    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // The refused values lie below 1, above 4 or between half steps, or are not finite. The
    // constructor does not report them but falls back to the identity, so a caller who has to know
    // must ask isUsable().
    for (double factor : {0.0, -1.0, 0.5, 0.999, 1.25, 1.75, 4.5, 7.0, nan, inf, -inf}) {
        EXPECT_FALSE(CScaleTransform::isUsable(factor)) << factor;
        EXPECT_TRUE(CScaleTransform(factor).isIdentity()) << factor;
    }
    for (double factor : {1.0, 1.5, 2.0, 3.0, 4.0})
        EXPECT_EQ(CScaleTransform(factor).getFactor(), factor);
}

// The colours along one row of an image, as straight RGBA.
std::vector<CColor> row(const CPixelImage& image, int y)
{
    std::vector<CColor> colours;
    colours.reserve(static_cast<std::size_t>(image.getWidth()));
    for (int x = 0; x < image.getWidth(); ++x)
        colours.push_back(pixelOf(image, x, y));
    return colours;
}

TEST(ScaledDrawing, RectanglesCoverTheirDevicePixelsAndNeighboursTile)
{
    const auto frame = scaledFrame(10, 4, 1.5);
    COffscreenContext context(frame.get(), 10, 4, kBlackCColor);
    ASSERT_EQ(context.getImage()->getWidth(), 15);
    ASSERT_EQ(context.getImage()->getHeight(), 6);
    EXPECT_EQ(context.getWidth(), 10);
    // Half-transparent, so that a pixel painted twice would show it.
    context.setFillColor(CColor{255, 0, 0, 128});
    context.fillRect(CRect(0, 0, 3, 4));
    context.setFillColor(CColor{0, 0, 255, 128});
    context.fillRect(CRect(3, 0, 7, 4));
    const auto colours = row(*context.getImage(), 2);
    // The blended colours are sampled from the image, so the test does not depend on how the
    // half-transparent blend rounds. Column 5 is the first one of the blue rectangle, and the four
    // checks below reject a sample that is black or mixed.
    const CColor red = colours[0], blue = colours[5];
    EXPECT_GT(red.red, 100);
    EXPECT_EQ(red.blue, 0);
    EXPECT_GT(blue.blue, 100);
    EXPECT_EQ(blue.red, 0);
    for (int x = 0; x < 15; ++x) {
        // 3 ends at device column 5 (4.5 rounded up), 7 at 11 (10.5).
        const CColor expected = x < 5 ? red : (x < 11 ? blue : kBlackCColor);
        EXPECT_EQ(colours[static_cast<std::size_t>(x)], expected) << x;
    }
}

TEST(ScaledDrawing, AOnePixelLineOrStrokeIsABandOneScaledPixelWide)
{
    const auto frame = scaledFrame(10, 10, 2.0);
    COffscreenContext context(frame.get(), 10, 10, kBlackCColor);
    const CPixelImage& image = *context.getImage();
    context.setFrameColor(kWhiteCColor);
    context.setLineWidth(1);
    // The end point's own pixel belongs to the line: x from 1 to 8 covers device columns 2 to 17,
    // and y 3 covers rows 6 and 7. A stroke left one device pixel thick would leave one of those
    // rows black.
    context.drawLine(CPoint(1, 3), CPoint(8, 3));
    for (int x = 0; x < 20; ++x) {
        for (int y = 4; y <= 9; ++y) {
            const bool inLine = x >= 2 && x <= 17 && (y == 6 || y == 7);
            EXPECT_EQ(pixelOf(image, x, y), inLine ? kWhiteCColor : kBlackCColor) << x << "," << y;
        }
    }
    COffscreenContext boxed(frame.get(), 10, 10, kBlackCColor);
    boxed.setFrameColor(kWhiteCColor);
    boxed.setLineWidth(1);
    boxed.drawRect(CRect(2, 2, 8, 8));
    // Row 10 crosses the box between its top and bottom strokes. The right edge 8 is exclusive, so
    // that side is drawn at coordinate 7, which is columns 14 and 15.
    const auto across = row(*boxed.getImage(), 10);
    for (int x = 0; x < 20; ++x) {
        const bool onSide = x == 4 || x == 5 || x == 14 || x == 15;
        EXPECT_EQ(across[static_cast<std::size_t>(x)], onSide ? kWhiteCColor : kBlackCColor) << x;
    }
    EXPECT_EQ(pixelOf(*boxed.getImage(), 10, 4), kWhiteCColor);
    EXPECT_EQ(pixelOf(*boxed.getImage(), 10, 5), kWhiteCColor);
    // Row 6 is the first below the top stroke, which fills rows 4 and 5, so it shows that the
    // inside stays unfilled.
    EXPECT_EQ(pixelOf(*boxed.getImage(), 10, 6), kBlackCColor);
}

TEST(ScaledDrawing, BitmapsDrawnForTheScaleAreCopiedAsTheyAre)
{
    // Four distinct pixels of a picture drawn at 2: the bitmap is 2 × 1.
    const CColor colours[4] = {kRedCColor, kGreenCColor, kBlueCColor, kYellowCColor};
    // The lower row mirrors the upper one, so swapped rows or a flipped picture would show.
    const auto png = makePng(4, 2, false, [&](int x, int y) { return y == 0 ? colours[x] : colours[3 - x]; });
    CBitmap bitmap(png.data(), png.size(), CScaleTransform(2.0));
    EXPECT_EQ(bitmap.getWidth(), 2);
    EXPECT_EQ(bitmap.getHeight(), 1);
    EXPECT_EQ(bitmap.getScale().getFactor(), 2.0);
    const auto frame = scaledFrame(6, 3, 2.0);
    COffscreenContext context(frame.get(), 6, 3, kBlackCColor);
    // The target starts at device (2, 2) and takes the four columns 2 to 5 and both rows. Exact
    // colours at each pixel rule out any resampling.
    bitmap.draw(&context, CRect(1, 1, 3, 2));
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(pixelOf(*context.getImage(), 2 + x, 2), colours[x]) << x;
        EXPECT_EQ(pixelOf(*context.getImage(), 2 + x, 3), colours[3 - x]) << x;
    }
    EXPECT_EQ(pixelOf(*context.getImage(), 6, 2), kBlackCColor);
    // From the bitmap's second pixel on: two device columns in.
    COffscreenContext shifted(frame.get(), 6, 3, kBlackCColor);
    // The offset is in view coordinates, so 1 skips two source columns. Device (0, 0) then shows
    // colours[2], and (1, 1) shows the last pixel of the mirrored row, colours[0].
    bitmap.draw(&shifted, CRect(0, 0, 1, 1), CPoint(1, 0));
    EXPECT_EQ(pixelOf(*shifted.getImage(), 0, 0), kBlueCColor);
    EXPECT_EQ(pixelOf(*shifted.getImage(), 1, 1), kRedCColor);
    EXPECT_EQ(pixelOf(*shifted.getImage(), 2, 0), kBlackCColor);
}

// The bitmap has scale 1 here. At 1.5 its two pixels fill three columns: the edge between them is
// toDevice(1) = 2, so red gets columns 0 and 1 and blue gets column 2. Comparing exact colours
// excludes blending at that edge.
TEST(ScaledDrawing, ABitmapOfAnotherScaleIsCopiedPixelForPixel)
{
    const auto png = makePng(2, 1, false, [](int x, int) { return x == 0 ? kRedCColor : kBlueCColor; });
    CBitmap bitmap(png.data(), png.size());
    for (double factor : {1.5, 2.0}) {
        SCOPED_TRACE(factor);
        const auto frame = scaledFrame(2, 1, factor);
        COffscreenContext context(frame.get(), 2, 1, kBlackCColor);
        bitmap.draw(&context, CRect(0, 0, 2, 1));
        const CScaleTransform t(factor);
        const CPixelImage& image = *context.getImage();
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                EXPECT_EQ(pixelOf(image, x, y), x < t.toDevice(1) ? kRedCColor : kBlueCColor) << x << "," << y;
    }
    // The copy is made once per scale and the picture stays the bitmap's.
    const CScaleTransform two(2.0);
    // Equal pointers show that a second request reuses the copy. At the identity no copy is needed
    // and the bitmap's own image comes back.
    const CPixelImage* copy = bitmap.imageFor(two);
    EXPECT_EQ(bitmap.imageFor(two), copy);
    EXPECT_EQ(bitmap.imageFor(CScaleTransform()), bitmap.getImage());
}

TEST(ScaledDrawing, TextTakesTheScaledFontAndMeasuresInViewCoordinates)
{
    // Gives the number of rows from the first to the last one that holds a bright pixel. The text
    // is white on black, so any one channel would do, and the threshold leaves out faint edges.
    auto inkHeight = [](const CPixelImage& image) {
        int top = image.getHeight(), bottom = -1;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (pixelOf(image, x, y).red > 128) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        return bottom - top + 1;
    };
    COffscreenContext one(nullptr, 80, 20, kBlackCColor);
    const auto frame = scaledFrame(80, 20, 2.0);
    COffscreenContext two(frame.get(), 80, 20, kBlackCColor);
    for (CDrawContext* c : {static_cast<CDrawContext*>(&one), static_cast<CDrawContext*>(&two)}) {
        c->setFont(kNormalFont);
        c->setFontColor(kWhiteCColor);
        c->drawString("Threshold", CRect(0, 0, 80, 20), kLeftText);
    }
    // The range around 2 is wide because glyph heights are whole pixels: 9 rows may well become 17
    // or 19 instead of 18.
    const double ratio = double(inkHeight(*two.getImage())) / double(inkHeight(*one.getImage()));
    EXPECT_GT(ratio, 1.7);
    EXPECT_LT(ratio, 2.3);
    // Widths stay in view coordinates, near the width at 1.
    EXPECT_NEAR(two.getStringWidth("Threshold"), one.getStringWidth("Threshold"), 2);
}

// At 1.5 the view's edges 20, 10, 50, 40 fall on device 30, 15, 75, 60. The pixel checks probe
// both sides of the left and right edges, where an error of one pixel would show.
TEST(ScaledFrame, HasTheScaledPictureAndDividesWindowPositionsBack)
{
    for (double factor : {1.5, 2.0}) {
        SCOPED_TRACE(factor);
        const CScaleTransform t(factor);
        const auto frame = scaledFrame(100, 60, factor);
        EXPECT_EQ(frame->getWidth(), 100);
        EXPECT_EQ(frame->getBackBuffer()->getWidth(), t.toDevice(100));
        EXPECT_EQ(frame->getBackBuffer()->getHeight(), t.toDevice(60));
        EXPECT_EQ(frame->getDeviceSize(), CRect(0, 0, t.toDevice(100), t.toDevice(60)));
        auto* view = new CountingView(CRect(20, 10, 50, 40), kRedCColor);
        frame->addView(view);
        frame->idle();
        // Drawn at its scaled place, and only there.
        EXPECT_EQ(pixelOf(*frame, static_cast<int>(t.toDevice(20)), static_cast<int>(t.toDevice(10))), kRedCColor);
        EXPECT_EQ(pixelOf(*frame, static_cast<int>(t.toDevice(20) - 1), static_cast<int>(t.toDevice(10))),
                  kBlackCColor);
        EXPECT_EQ(pixelOf(*frame, static_cast<int>(t.toDevice(50) - 1), static_cast<int>(t.toDevice(40) - 1)),
                  kRedCColor);
        EXPECT_EQ(pixelOf(*frame, static_cast<int>(t.toDevice(50)), static_cast<int>(t.toDevice(40) - 1)),
                  kBlackCColor);
        // The window's pixel just left of the view is not the view's.
        frame->platformMouseDown(CPoint(t.toDevice(20) - 1, t.toDevice(10)), kLButton);
        frame->platformMouseUp(CPoint(t.toDevice(20) - 1, t.toDevice(10)), 0);
        EXPECT_EQ(view->clicks, 0);
        // One row below the view's top edge still belongs to coordinate 10: at 1.5, row 16 lies
        // between 15 and 17, and at 2, row 21 lies between 20 and 22. The view must therefore be
        // told (20, 10) at either factor.
        frame->platformMouseDown(CPoint(t.toDevice(20), t.toDevice(10) + 1), kLButton);
        EXPECT_EQ(view->clicks, 1);
        EXPECT_EQ(view->lastClick, CPoint(20, 10));
        frame->platformMouseUp(CPoint(t.toDevice(20), t.toDevice(10) + 1), 0);
        // Redraws are counted in view coordinates.
        view->setDirty(true);
        frame->idle();
        EXPECT_EQ(frame->getLastRedrawBounds(), CRect(20, 10, 50, 40));
    }
}

TEST(ScaledFrame, OffscreensTakeTheFramesScale)
{
    const auto frame = scaledFrame(20, 20, 2.0);
    frame->idle();
    COffscreenContext part(frame.get(), 4, 3, kGreenCColor);
    EXPECT_EQ(part.getImage()->getWidth(), 8);
    EXPECT_EQ(part.getImage()->getHeight(), 6);
    // The copy goes from the offscreen into the context passed in, at the given view rectangle. At
    // 2 that is device columns 10 to 17 and rows 10 to 15, whose corners and outer neighbours are
    // checked below.
    part.copyFrom(frame->getBackContext(), CRect(5, 5, 9, 8));
    EXPECT_EQ(pixelOf(*frame, 10, 10), kGreenCColor);
    EXPECT_EQ(pixelOf(*frame, 17, 15), kGreenCColor);
    EXPECT_EQ(pixelOf(*frame, 18, 15), kBlackCColor);
    EXPECT_EQ(pixelOf(*frame, 9, 10), kBlackCColor);
}

} // namespace
