// The toolkit gallery: one of each control on a frame of the editor's size,
// with bitmaps drawn at run time. Used by the gallery program, the toolkit's
// tests and its benchmark.
#pragma once

#include "toolkit/Toolkit.h"

#include <memory>

namespace gallery {

inline constexpr CCoord kFrameWidth = 403;
inline constexpr CCoord kFrameHeight = 371;

enum Tag : long
{
    kTagKnob = 1,
    kTagAnimKnob,
    kTagHSlider,
    kTagVSlider,
    kTagDisplay,
    kTagTextEdit,
    kTagMeter,
    kTagHMeter,
    kTagSplash,
};

// Places of the controls, in frame coordinates.
inline const CRect kKnobRect{20, 20, 69, 69};
inline const CRect kAnimKnobRect{90, 20, 139, 69};
inline const CRect kHSliderRect{160, 34, 300, 54};
inline const CRect kVSliderRect{320, 20, 340, 140};
inline const CRect kDisplayRect{20, 100, 140, 118};
inline const CRect kTextEditRect{20, 130, 140, 148};
inline const CRect kMeterRect{160, 70, 170, 170};
inline const CRect kHMeterRect{180, 160, 280, 170};
inline const CRect kSplashRect{350, 330, 395, 365};

inline constexpr int kAnimImages = 31;
inline constexpr int kLeds = 10;

// The generated bitmaps; the holder keeps one reference on each.
struct Bitmaps
{
    CShared<CBitmap> background; // frame size, opaque
    CShared<CBitmap> strip;      // kAnimImages images of 49 × 49, with alpha
    CShared<CBitmap> hHandle;    // 12 × 20
    CShared<CBitmap> vHandle;    // 20 × 12
    CShared<CBitmap> ledOn;      // 10 × 100
    CShared<CBitmap> ledOff;
    CShared<CBitmap> hLedOn; // 100 × 10
    CShared<CBitmap> hLedOff;
    CShared<CBitmap> about; // frame size
};

// Each bitmap is drawn with the toolkit and goes through PNG encoding and
// decoding, like the module's own resources.
std::unique_ptr<Bitmaps> makeBitmaps();

struct Controls
{
    CKnob* knob = nullptr;
    CAnimKnob* animKnob = nullptr;
    CHorizontalSlider* hSlider = nullptr;
    CVerticalSlider* vSlider = nullptr;
    CParamDisplay* display = nullptr;
    CTextEdit* textEdit = nullptr;
    CVuMeter* meter = nullptr;
    CVuMeter* hMeter = nullptr;
    CSplashScreen* splash = nullptr;
};

// Sets the frame's background and adds one of each control.
Controls populate(CFrame* frame, Bitmaps& bitmaps, CControlListener* listener);

// Fills the frame with count controls in a grid (knobs, sliders, displays,
// meters and animated knobs in turn), for measuring redraws.
void populateGrid(CFrame* frame, Bitmaps& bitmaps, CControlListener* listener, int count);

} // namespace gallery
