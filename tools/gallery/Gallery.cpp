/*
 * Builds a demonstration frame for the toolkit: pictures are painted by code, turned into bitmaps
 * and handed to the controls that show them. makeBitmaps comes first, passing each paint routine
 * to drawBitmap and gathering the results in one Bitmaps object. Either populate, which lays out
 * one set of controls at fixed places, or populateGrid, which repeats five kinds of control in
 * cells, then puts those bitmaps on a frame. Both depend on sizes set by the painting code, such
 * as the 49-pixel strip images and the 12-pixel handles, so a change to a picture must be followed
 * there.
 */
#include "tools/gallery/Gallery.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <vector>

namespace gallery {

namespace {

// The picture takes a detour through PNG bytes: paint runs on an offscreen context, the image is
// encoded, and the bitmap is built from the encoded data. The result is empty if the context is
// not valid or the encoding fails.
CShared<CBitmap> drawBitmap(long width, long height, const CColor& ground,
                            const std::function<void(CDrawContext&)>& paint)
{
    COffscreenContext context(nullptr, width, height, ground);
    if (!context.isValid())
        return {};
    paint(context);
    std::vector<unsigned char> png;
    if (!drawBackend::encodePng(*context.getImage(), png))
        return {};
    return makeShared<CBitmap>(png.data(), png.size());
}

void paintBackground(CDrawContext& c)
{
    for (CCoord y = 0; y < kFrameHeight; y += 4) {
        // The bands grow lighter downwards, from 40 at the top to 69 in the last one at y = 368
        // (40 + 368 * 30 / 371, fraction dropped). Blue lies 10 higher, at most 79, so the values
        // fit into eight bits.
        const auto shade = static_cast<std::uint8_t>(40 + y * 30 / kFrameHeight);
        c.setFillColor(CColor{shade, shade, static_cast<std::uint8_t>(shade + 10), 255});
        c.fillRect(CRect(0, y, kFrameWidth, y + 4));
    }
    c.setFrameColor(CColor{90, 90, 110, 255});
    c.setLineWidth(1);
    c.drawRect(CRect(10, 10, 150, 160));
    c.drawRect(CRect(150, 10, 393, 180));
    c.setFontColor(CColor{200, 200, 210, 255});
    c.setFont(kNormalFontSmall);
    c.drawString("Velmoran toolkit gallery", CRect(10, 340, 340, 360), kLeftText);
}

void paintStrip(CDrawContext& c)
{
    for (int k = 0; k < kAnimImages; ++k) {
        // Image k must start at exactly k * 49, because the animated knobs are created with 49 as
        // the height of one image.
        const CCoord top = k * 49;
        c.setFillColor(CColor{70, 70, 80, 255});
        c.setFrameColor(CColor{20, 20, 20, 255});
        c.setLineWidth(2);
        c.drawEllipse(CRect(4, top + 4, 45, top + 45), kDrawFilledAndStroked);
        // The pointer sweeps 270 degrees clockwise: 225 at image 0, 90 at image 15, -45 at image
        // 30. Dividing by kAnimImages - 1 puts the last image right on the end of the sweep. The
        // sine is subtracted below because y grows downwards, so image 0 points to (13, top + 35)
        // and image 15 to (24, top + 8).
        const double a = 1.25 * std::numbers::pi - 1.5 * std::numbers::pi * k / (kAnimImages - 1);
        c.setFrameColor(CColor{255, 190, 60, 255});
        c.setLineWidth(3);
        c.drawLine(CPoint(24, top + 24), CPoint(24 + static_cast<CCoord>(std::lround(std::cos(a) * 16)),
                                                top + 24 - static_cast<CCoord>(std::lround(std::sin(a) * 16))));
    }
}

void paintLeds(CDrawContext& c, long width, long height, bool on, bool vertical)
{
    for (int k = 0; k < kLeds; ++k) {
        // Lit segments 8 and 9, the last two of the ten, are red.
        const CColor lit = k >= 8 ? CColor{255, 40, 40, 255} : CColor{40, 230, 60, 255};
        c.setFillColor(on ? lit : CColor{40, 50, 40, 255});
        // Vertical segments count from the bottom: at height 100, segment 0 spans 91 to 99 and
        // segment 9 spans 1 to 9. The pixel trimmed at both ends leaves a gap of 2 between
        // neighbours.
        const CRect r = vertical
                            ? CRect(0, height - (k + 1) * height / kLeds + 1, width, height - k * height / kLeds - 1)
                            : CRect(k * width / kLeds + 1, 0, (k + 1) * width / kLeds - 1, height);
        c.fillRect(r);
    }
}

} // namespace

std::unique_ptr<Bitmaps> makeBitmaps()
{
    auto b = std::make_unique<Bitmaps>();
    b->background = drawBitmap(kFrameWidth, kFrameHeight, kBlackCColor, paintBackground);
    b->strip = drawBitmap(49, 49 * kAnimImages, kTransparentCColor, paintStrip);
    b->hHandle = drawBitmap(12, 20, CColor{220, 220, 230, 255}, [](CDrawContext& c) {
        c.setFrameColor(kBlackCColor);
        c.drawLine(CPoint(6, 2), CPoint(6, 17));
    });
    b->vHandle = drawBitmap(20, 12, CColor{220, 220, 230, 255}, [](CDrawContext& c) {
        c.setFrameColor(kBlackCColor);
        c.drawLine(CPoint(2, 6), CPoint(17, 6));
    });
    // The size is given twice, for the bitmap and for the segments. The two must agree, or the
    // segments would not fill the picture.
    b->ledOn = drawBitmap(10, 100, kTransparentCColor, [](CDrawContext& c) { paintLeds(c, 10, 100, true, true); });
    b->ledOff = drawBitmap(10, 100, kTransparentCColor, [](CDrawContext& c) { paintLeds(c, 10, 100, false, true); });
    b->hLedOn = drawBitmap(100, 10, kTransparentCColor, [](CDrawContext& c) { paintLeds(c, 100, 10, true, false); });
    b->hLedOff = drawBitmap(100, 10, kTransparentCColor, [](CDrawContext& c) { paintLeds(c, 100, 10, false, false); });
    b->about = drawBitmap(kFrameWidth, kFrameHeight, CColor{20, 30, 60, 255}, [](CDrawContext& c) {
        c.setFontColor(kWhiteCColor);
        c.setFont(kNormalFontBig);
        c.drawString("Velmoran", CRect(0, 150, kFrameWidth, 180));
        c.setFont(kNormalFontVerySmall);
        c.drawString("click to close", CRect(0, 190, kFrameWidth, 205));
    });
    return b;
}

Controls populate(CFrame* frame, Bitmaps& b, CControlListener* listener)
{
    Controls c;
    frame->setBackground(b.background.get());

    // Without a bitmap of its own the knob shows the frame background at its
    // place, as the editor's knobs do.
    c.knob = new CKnob(kKnobRect, listener, kTagKnob, b.background.get(), nullptr, kKnobRect.getTopLeft());
    c.knob->setTransparency(true);
    c.knob->setInsetValue(6);
    // An array and not a pointer, so that sizeof counts the text with its closing zero, 13 bytes.
    const char tip[] = "Drag to turn";
    c.knob->setAttribute(kCViewTooltipAttribute, sizeof tip, tip);
    frame->addView(c.knob);

    c.animKnob = new CAnimKnob(kAnimKnobRect, listener, kTagAnimKnob, kAnimImages, 49, b.strip.get());
    c.animKnob->setTransparency(true);
    frame->addView(c.animKnob);

    // The limits are positions of the handle's left edge in frame coordinates: 160 to 300 - 12 =
    // 288, which keeps the whole handle inside the slider. The handle bitmap must not be empty, as
    // its width is read here.
    c.hSlider = new CHorizontalSlider(kHSliderRect, listener, kTagHSlider, kHSliderRect.left,
                                      kHSliderRect.right - b.hHandle->getWidth(), b.hHandle.get(), b.background.get(),
                                      kHSliderRect.getTopLeft(), kLeft);
    frame->addView(c.hSlider);

    c.vSlider = new CVerticalSlider(kVSliderRect, listener, kTagVSlider, kVSliderRect.top,
                                    kVSliderRect.bottom - b.vHandle->getHeight(), b.vHandle.get(), b.background.get(),
                                    kVSliderRect.getTopLeft(), kBottom);
    frame->addView(c.vSlider);

    c.display = new CParamDisplay(kDisplayRect);
    c.display->setTag(kTagDisplay);
    c.display->setFont(kNormalFontVerySmall);
    c.display->setFontColor(CColor{255, 230, 150, 255});
    c.display->setBackColor(CColor{10, 10, 20, 255});
    c.display->setFrameColor(CColor{120, 120, 140, 255});
    // Turns -12.5 into "-12.50 dB". The display must pass a buffer of at least 64 bytes, the bound
    // used here.
    c.display->setStringConvert([](float v, char* text) { std::snprintf(text, 64, "%.2f dB", v); });
    frame->addView(c.display);

    c.textEdit = new CTextEdit(kTextEditRect, listener, kTagTextEdit, "text");
    c.textEdit->setFont(kNormalFontVerySmall);
    c.textEdit->setFontColor(kWhiteCColor);
    c.textEdit->setBackColor(CColor{30, 30, 50, 255});
    c.textEdit->setFrameColor(CColor{120, 120, 140, 255});
    frame->addView(c.textEdit);

    c.meter = new CVuMeter(kMeterRect, b.ledOn.get(), b.ledOff.get(), kLeds, kVertical);
    frame->addView(c.meter);
    c.hMeter = new CVuMeter(kHMeterRect, b.hLedOn.get(), b.hLedOff.get(), kLeds, kHorizontal);
    frame->addView(c.hMeter);

    c.splash = new CSplashScreen(kSplashRect, listener, kTagSplash, b.about.get(),
                                 CRect(0, 0, kFrameWidth, kFrameHeight), CPoint(0, 0));
    frame->addView(c.splash);
    return c;
}

// A row holds 403 / 50 = 8 cells while the kinds repeat every 5, so the second row starts with i =
// 8, a display. Seven full rows, 56 controls, fit into the frame's height. The tags are the plain
// indices, not values of Tag.
void populateGrid(CFrame* frame, Bitmaps& b, CControlListener* listener, int count)
{
    frame->setBackground(b.background.get());
    constexpr CCoord cell = 50;
    const int columns = static_cast<int>(kFrameWidth / cell);
    for (int i = 0; i < count; ++i) {
        const CCoord x = (i % columns) * cell, y = (i / columns) * cell;
        const CRect r(x, y, x + 49, y + 49);
        CView* view = nullptr;
        switch (i % 5) {
        case 0:
            view = new CKnob(r, listener, i, b.background.get(), nullptr, r.getTopLeft());
            break;
        case 1:
            view = new CAnimKnob(r, listener, i, kAnimImages, 49, b.strip.get());
            break;
        case 2: {
            const CRect s(x, y + 15, x + 49, y + 35);
            // The 12 repeats the width makeBitmaps gives hHandle.
            view = new CHorizontalSlider(s, listener, i, s.left, s.right - 12, b.hHandle.get(), b.background.get(),
                                         s.getTopLeft());
            break;
        }
        case 3: {
            auto* d = new CParamDisplay(CRect(x, y + 15, x + 49, y + 33));
            d->setFont(kNormalFontVerySmall);
            d->setValue(static_cast<float>(i));
            view = d;
            break;
        }
        default:
            view = new CVuMeter(CRect(x + 20, y, x + 30, y + 49), b.ledOn.get(), b.ledOff.get(), kLeds, kVertical);
            break;
        }
        view->setTransparency(true);
        frame->addView(view);
    }
}

} // namespace gallery
