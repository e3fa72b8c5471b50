// Bitmaps and drawing: PNG decoding with and without alpha, the resource
// hook, offscreen contexts, text, and a headless render compared with a
// reference image.
#include "ToolkitTestSupport.h"

#include "platform/Text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <ios>
#include <iterator>

using namespace toolkit_test;

namespace {

TEST(Bitmap, DecodesPngWithAndWithoutAlpha)
{
    struct Case
    {
        const char* name;
        bool alpha;
        CColor source;
        // Each channel is scaled by alpha: 200 × 128 / 255 is about 100, or 0x64, and likewise 100
        // gives 0x32 and 50 gives 0x19. With alpha 0 the colour is lost entirely and the whole
        // pixel is 0.
        std::uint32_t premultiplied; // ARGB as stored
    };
    const Case cases[] = {
        {"RGB is opaque", false, CColor{200, 100, 50, 255}, 0xffc86432u},
        {"RGBA opaque", true, CColor{200, 100, 50, 255}, 0xffc86432u},
        {"RGBA half transparent is premultiplied", true, CColor{200, 100, 50, 128}, 0x80643219u},
        {"RGBA fully transparent", true, CColor{200, 100, 50, 0}, 0x00000000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto png = makePng(3, 2, c.alpha, [&](int, int) { return c.source; });
        CBitmap bitmap(png.data(), png.size());
        ASSERT_TRUE(bitmap.isLoaded());
        EXPECT_EQ(bitmap.getWidth(), 3);
        EXPECT_EQ(bitmap.getHeight(), 2);
        // The last pixel of the last row, so the image has to be decoded to its end.
        EXPECT_EQ(bitmap.getImage()->pixelAt(2, 1), c.premultiplied);
    }
}

// The one conversion every picture goes through: rounded to nearest both
// ways, so that a premultiplied word taken out to straight colour (PNG
// export, the editor's picture) and back is the same word, for every alpha.
TEST(PixelBlend, StraightAndPremultipliedRoundTripExactly)
{
    struct Case
    {
        std::uint32_t straight, premultiplied;
    };
    const Case cases[] = {
        {0xffc86432u, 0xffc86432u}, // opaque stays as it is
        {0x80c86432u, 0x80643219u}, // 200 × 128 / 255 = 100.4, 50 × 128 / 255 = 25.1
        {0x01ffffffu, 0x01010101u},
        {0x00c86432u, 0x00000000u}, // no colour without alpha
    };
    for (const Case& c : cases)
        EXPECT_EQ(pixelBlend::toPremultiplied(c.straight), c.premultiplied) << std::hex << c.straight;
    // Straight colour itself does not survive half alpha (200 → 100 → 199.2);
    // the premultiplied words do, below.
    EXPECT_EQ(pixelBlend::toStraight(0x80643219u), 0x80c76432u);
    EXPECT_EQ(pixelBlend::toStraight(0x00000000u), 0x00000000u);
    for (std::uint32_t a = 0; a < 256; ++a)
        for (std::uint32_t v = 0; v <= a; ++v) {
            const std::uint32_t word = (a << 24) | (v << 16) | ((a - v) << 8) | (v / 2);
            ASSERT_EQ(pixelBlend::toPremultiplied(pixelBlend::toStraight(word)), word) << std::hex << word;
        }
}

TEST(Bitmap, BlendsByItsAlphaUnlessNoAlphaIsSet)
{
    const auto half = makePng(4, 4, true, [](int, int) { return CColor{255, 255, 255, 128}; });
    const auto solid = makePng(4, 4, false, [](int, int) { return CColor{255, 255, 255, 255}; });
    struct Case // NOLINT(clang-analyzer-optin.performance.Padding): fields in the order the table reads
    {
        const char* name;
        // A reference, so rows share the two images above. Those have to stay declared before the
        // table and live as long as it does.
        const std::vector<unsigned char>& png;
        bool noAlpha;
        int fade;              // drawAlphaBlend's alpha, or -1 for draw()
        // White over black gives the alpha itself as grey. Where both alphas apply they multiply:
        // 128 × 128 / 255 is about 64.
        std::uint8_t expected; // grey level over black
    };
    const Case cases[] = {
        {"alpha blends", half, false, -1, 128},
        {"noAlpha draws opaque", half, true, -1, 255},
        {"an opaque bitmap faded", solid, false, 64, 64},
        {"a translucent bitmap faded", half, false, 128, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CBitmap bitmap(c.png.data(), c.png.size());
        bitmap.setNoAlpha(c.noAlpha);
        EXPECT_EQ(bitmap.getNoAlpha(), c.noAlpha);
        COffscreenContext context(nullptr, 4, 4, kBlackCColor);
        // -1 can stand for plain draw() because no unsigned char alpha has that value.
        if (c.fade < 0)
            bitmap.draw(&context, CRect(0, 0, 4, 4));
        else
            bitmap.drawAlphaBlend(&context, CRect(0, 0, 4, 4), CPoint(0, 0), static_cast<unsigned char>(c.fade));
        const CColor got = pixelOf(*context.getImage(), 1, 1);
        // One channel is enough for a grey, and a step of 1 either way allows for different
        // rounding in the blend.
        EXPECT_NEAR(got.red, c.expected, 1);
        // The background is opaque, and drawing something translucent on it must not make it less
        // so.
        EXPECT_EQ(got.alpha, 255);
    }
}

TEST(Bitmap, RefusesBytesThatAreNoPng)
{
    // A valid image, from which the last two rows of the table are cut. The failures there come
    // from the missing bytes and not from a bad start.
    const auto good = makePng(8, 8, true, [](int x, int) {
        return CColor{static_cast<std::uint8_t>(x * 30), 0, 0, 255};
    });
    struct Case
    {
        const char* name;
        std::vector<unsigned char> bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"text", {'h', 'e', 'l', 'l', 'o'}},
        {"truncated", std::vector<unsigned char>(good.begin(), good.begin() + static_cast<long>(good.size() / 2))},
        {"header only", std::vector<unsigned char>(good.begin(), good.begin() + 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CBitmap bitmap(c.bytes.data(), c.bytes.size());
        EXPECT_FALSE(bitmap.isLoaded());
        EXPECT_EQ(bitmap.getWidth(), 0);
        COffscreenContext context(nullptr, 4, 4);
        bitmap.draw(&context, CRect(0, 0, 4, 4)); // draws nothing, and does not fail
    }
    // A size without data: the null pointer has to be noticed before any of the 100 bytes is read.
    CBitmap none(nullptr, 100);
    EXPECT_FALSE(none.isLoaded());
}

TEST(Bitmap, ComesFromTheResourceLoader)
{
    // Static, because the loader captures nothing and can reach only such variables. It also keeps
    // the bytes in place while the bitmaps are made from the pointer handed out.
    static std::vector<unsigned char> stored;
    stored = makePng(5, 7, true, [](int, int) { return kRedCColor; });
    // The loader is shared by all bitmaps of the process. It is put back before the checks, so
    // other tests find what they had.
    const CBitmapResourceLoader saved = CBitmap::getResourceLoader();
    CBitmap::setResourceLoader([](long id, const void** data, std::size_t* size) {
        if (id != 1001)
            return false;
        *data = stored.data();
        *size = stored.size();
        return true;
    });
    CBitmap found(1001);
    CBitmap missing(1002);
    // With no loader set, even the id that was found a moment ago has to give an empty bitmap.
    CBitmap::setResourceLoader(nullptr);
    CBitmap withoutLoader(1001);
    CBitmap::setResourceLoader(saved);

    EXPECT_TRUE(found.isLoaded());
    EXPECT_EQ(found.getWidth(), 5);
    EXPECT_EQ(found.getHeight(), 7);
    EXPECT_EQ(found.getResourceId(), 1001);
    EXPECT_FALSE(missing.isLoaded());
    EXPECT_FALSE(withoutLoader.isLoaded());
}

TEST(Bitmap, ReferenceCountDeletesWithTheLastForget)
{
    // A local class cannot use ordinary locals of the function around it, so the destructor's
    // counter is static.
    static int deleted = 0;
    struct Watched : CBitmap
    {
        Watched() : CBitmap(2, 2) {}
        ~Watched() override { ++deleted; }
    };
    auto* bitmap = new Watched;
    // A new object starts with one reference, its creator's. Two remember() calls make three, and
    // it takes three forget() calls to delete it.
    EXPECT_EQ(bitmap->getNbReference(), 1);
    bitmap->remember();
    bitmap->remember();
    EXPECT_EQ(bitmap->getNbReference(), 3);
    // The analyzer does not follow the count and takes the first forget for the last.
    // NOLINTBEGIN(clang-analyzer-cplusplus.NewDelete,clang-analyzer-cplusplus.NewDeleteLeaks)
    bitmap->forget();
    bitmap->forget();
    EXPECT_EQ(deleted, 0);
    bitmap->forget();
    EXPECT_EQ(deleted, 1);
    // NOLINTEND(clang-analyzer-cplusplus.NewDelete,clang-analyzer-cplusplus.NewDeleteLeaks)
}

TEST(Drawing, BitmapsDrawFromTheirOffsetAndClipToTheirSize)
{
    // Left half red, right half blue.
    const auto png = makePng(10, 4, false, [](int x, int) { return x < 5 ? kRedCColor : kBlueCColor; });
    CBitmap bitmap(png.data(), png.size());
    COffscreenContext context(nullptr, 20, 4, kBlackCColor);
    // Columns 5 to 9 of the bitmap are blue and land on 0 to 4. The target is 20 wide, but from
    // column 5 on nothing is left to draw, so the black stays: no repeat and no stretching.
    bitmap.draw(&context, CRect(0, 0, 20, 4), CPoint(5, 0)); // only 5 columns left in the bitmap
    EXPECT_EQ(pixelOf(*context.getImage(), 0, 0), kBlueCColor);
    EXPECT_EQ(pixelOf(*context.getImage(), 4, 0), kBlueCColor);
    EXPECT_EQ(pixelOf(*context.getImage(), 5, 0), kBlackCColor);
    // The context's offset moves everything drawn.
    context.setOffset(CPoint(10, 0));
    // The rectangle starts at 0 but lands at column 10. The bitmap is read from its own start
    // again, hence red.
    bitmap.draw(&context, CRect(0, 0, 2, 4));
    EXPECT_EQ(pixelOf(*context.getImage(), 10, 2), kRedCColor);
}

TEST(Drawing, OffscreenCopiesOntoAnotherContext)
{
    COffscreenContext back(nullptr, 10, 10, kBlackCColor);
    COffscreenContext part(nullptr, 4, 4, kGreenCColor);
    part.setFillColor(kRedCColor);
    part.fillRect(CRect(0, 0, 2, 4));
    // The copy's top left goes to 3, 3. So 6, 6 shows its pixel 3, 3, which is green, and 8, 8
    // lies outside and keeps the black.
    part.copyFrom(&back, CRect(3, 3, 7, 7));
    EXPECT_EQ(pixelOf(*back.getImage(), 3, 3), kRedCColor);
    EXPECT_EQ(pixelOf(*back.getImage(), 6, 6), kGreenCColor);
    EXPECT_EQ(pixelOf(*back.getImage(), 8, 8), kBlackCColor);
    // A clear background lets what is below show through.
    COffscreenContext clear(nullptr, 4, 4, kTransparentCColor);
    clear.copyFrom(&back, CRect(3, 3, 7, 7));
    EXPECT_EQ(pixelOf(*back.getImage(), 6, 6), kGreenCColor);
    // Sizes the back end cannot make give an empty context, not a failure.
    COffscreenContext tooBig(nullptr, 100000, 2);
    EXPECT_FALSE(tooBig.isValid());
    // Drawing into the empty context must simply do nothing; getting past this line is the check.
    tooBig.fillRect(CRect(0, 0, 2, 2));
}

// Fills and clears set the pixels inside the clip (in the context's own
// coordinates, moved by its offset) and leave every pixel beyond it as it was.
TEST(Drawing, FillsAndClearsStayInsideTheClip)
{
    struct Case
    {
        const char* name;
        bool clear;
        CColor color;
        std::uint32_t inside; // ARGB as stored; 0 for "changed, by blending"
    };
    const Case cases[] = {
        {"an opaque fill", false, CColor{200, 100, 50, 255}, 0xffc86432u},
        {"a translucent fill", false, CColor{255, 255, 255, 128}, 0},
        {"a clear", true, kBlackCColor, 0x00000000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        COffscreenContext context(nullptr, 12, 10, kGreenCColor);
        const std::uint32_t background = context.getImage()->pixelAt(0, 0);
        context.setOffset(CPoint(2, 1));
        context.setClipRect(CRect(1, 1, 5, 4)); // pixels 3...6 × 2...4
        context.setFillColor(c.color);
        if (c.clear)
            context.clearRect(CRect(0, 0, 8, 8));
        else
            context.fillRect(CRect(0, 0, 8, 8));
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 12; ++x) {
                const std::uint32_t p = context.getImage()->pixelAt(x, y);
                if (x >= 3 && x < 7 && y >= 2 && y < 5) {
                    if (c.inside)
                        EXPECT_EQ(p, c.inside) << x << "," << y;
                    else
                        EXPECT_NE(p, background) << x << "," << y;
                } else {
                    EXPECT_EQ(p, background) << x << "," << y;
                }
            }
    }
}

TEST(Drawing, TextUsesTheVerySmallArialInItsColour)
{
    COffscreenContext context(nullptr, 80, 20, kBlackCColor);
    context.setFont(kNormalFontVerySmall);
    EXPECT_STREQ(kNormalFontVerySmall->name, "Arial");
    EXPECT_EQ(kNormalFontVerySmall->size, 9);
    const CCoord width = context.getStringWidth("-12.50 dB");
    // A range and not one number, since the width depends on the font found on the machine.
    EXPECT_GT(width, 25);
    EXPECT_LT(width, 60);
    context.setFontColor(kWhiteCColor);
    context.drawString("-12.50 dB", CRect(0, 0, 80, 20), kLeftText);
    int lit = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 80; ++x) {
            const CColor c = pixelOf(*context.getImage(), x, y);
            // Counts only clearly lit pixels, so faint antialiased edges do not trip the position
            // checks.
            if (c.red > 128) {
                ++lit;
                EXPECT_LT(x, width + 2) << "text beyond its width";
                EXPECT_TRUE(y >= 4 && y < 16) << "text not centred vertically";
            }
        }
    // Without this the test would pass when no text is drawn at all, as the checks in the loop
    // would not run.
    EXPECT_GT(lit, 20);
}

// A view may own its font description; when it goes and another is made at
// the same address (or the description changes in place), text must take
// the new font, not one the device made for the old description.
TEST(Drawing, FontsAreKnownByWhatTheyDescribeNotByTheirAddress)
{
    COffscreenContext context(nullptr, 200, 40, kBlackCColor);
    // A writable buffer that the description points to. The face can then change while both
    // addresses stay the same.
    char face[24] = "Arial";
    CFontDesc owned{face, 10, kNormalFace};
    context.setFont(&owned);
    context.setFontColor(kWhiteCColor);
    // Clears the area first, since otherwise the ink of earlier calls would be counted too, then
    // draws and returns the number of lit pixels.
    auto inkOf = [&](const char* text) {
        context.setFillColor(kBlackCColor);
        context.fillRect(CRect(0, 0, 200, 40));
        context.drawString(text, CRect(0, 0, 200, 40), kLeftText);
        int lit = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 200; ++x)
                lit += pixelOf(*context.getImage(), x, y).red > 128;
        return lit;
    };
    const CCoord smallWidth = context.getStringWidth("MMMM");
    const int smallInk = inkOf("MMMM");
    // Changed in place with no new setFont(), so the context has to notice by itself. Twice the
    // size should double the width and raise the ink about fourfold; the limits of 1.5 and 2 leave
    // room for hinting.
    owned.size = 20;
    EXPECT_GT(context.getStringWidth("MMMM"), smallWidth * 3 / 2) << "measured with the old size";
    EXPECT_GT(inkOf("MMMM"), smallInk * 2) << "drawn with the old size";
    // Another face at the same address: a monospaced i is far wider.
    owned.size = 10;
    const CCoord proportional = context.getStringWidth("iiii");
    platform::copyText(face, "DejaVu Sans Mono", sizeof face);
    EXPECT_GT(context.getStringWidth("iiii"), proportional * 3 / 2) << "measured with the old face";
    platform::copyText(face, "Arial", sizeof face);
    // Back to the first description, the width has to be exactly the first one again.
    EXPECT_EQ(context.getStringWidth("MMMM"), smallWidth);
}

// A small scene of knob, meter and a translucent bitmap, compared with the
// picture it made when it was checked by eye.
std::unique_ptr<CFrame> referenceScene()
{
    auto frame = headlessFrame(40, 30);
    CBitmap* on = solidBitmap(6, 26, kGreenCColor);
    CBitmap* off = solidBitmap(6, 26, CColor{80, 0, 0, 255});
    auto* meter = new CVuMeter(CRect(2, 2, 8, 28), on, off, 10);
    meter->setValue(0.5f);
    frame->addView(meter);
    auto* knob = new CKnob(CRect(10, 2, 36, 28), nullptr, 0, nullptr, nullptr);
    knob->setValue(0.75f);
    frame->addView(knob);
    // Half transparent and placed partly over the knob and partly over the background, so the
    // picture also covers blending. It is added last and is therefore drawn on top.
    CBitmap* glass = solidBitmap(8, 8, CColor{0, 0, 255, 128});
    auto* pane = new CView(CRect(30, 20, 38, 28));
    pane->setBackground(glass);
    frame->addView(pane);
    // The views hold references of their own, so the test's can go before anything is drawn.
    for (CBitmap* b : {on, off, glass})
        b->forget();
    // Draws the scene into the back buffer. Callers read or save it without another idle().
    frame->idle();
    return frame;
}

TEST(Drawing, HeadlessRenderMatchesTheReferenceImage)
{
    auto frame = referenceScene();
    // When the variable is set, the picture is also saved to that path, before the comparison and
    // whatever its outcome. The test still compares with the stored reference afterwards.
    if (const char* out = std::getenv("VELMORAN_WRITE_REFERENCE"))
        frame->writePng(out);
    // No pixel may be off by more than 24 of 255 in any channel. As the count has to be exactly 0,
    // the -1 for an unusable reference fails as well.
    EXPECT_EQ(pixelsBeyondReference(*frame->getBackBuffer(), VELMORAN_TOOLKIT_DATA "/reference_scene.png", 24), 0)
        << "pixels beyond the tolerance (-1: reference missing or of another size)";
}

TEST(Drawing, HeadlessFrameWritesAPng)
{
    auto frame = referenceScene();
    const std::string path = ::testing::TempDir() + "/velmoran_toolkit_scene.png";
    // Has to succeed for the rest to make sense, as the file is read back and decoded below.
    ASSERT_TRUE(frame->writePng(path.c_str()));
    std::ifstream file(path, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    CBitmap back(bytes.data(), bytes.size());
    EXPECT_EQ(back.getWidth(), 40);
    EXPECT_EQ(back.getHeight(), 30);
    // A path that cannot be opened has to be reported as false.
    EXPECT_FALSE(frame->writePng("/nonexistent-directory/x.png"));
}

} // namespace
