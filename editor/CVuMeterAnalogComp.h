// A horizontal gain-reduction bar: the dark scale (off bitmap) from the left
// edge to the bar position, the lit scale (on bitmap) from there to the right
// edge, so a deepening reduction grows the lit part leftwards from the right.
// The value is a bar position, 0 (full reduction) … 1 (none); with a scale
// installed, setValue takes a level in dB and maps it through the scale.
// The shown position moves at a limited rate (AnalogFeel).
//
// Every redraw composes the whole bar in an offscreen context of the view's
// size (made when attached, dropped when removed) and copies it onto the
// frame at once; nothing is allocated while drawing.
//
// [main thread] All of it: the editor sets the bars on the user-interface
// thread only.
#pragma once

#include "editor/AnalogFeel.h"
#include "toolkit/CControl.h"
#include "toolkit/CDrawContext.h"

#include <memory>
#include <vector>

struct CMeterScalePoint
{
    float position; // 0 … 1 of the bar
    float level;    // dB
};

// The gain-reduction scale of both bars: levels descending from 0 dB to
// -40 dB (-6 dB has no point of its own).
inline constexpr int kGainReductionScaleCount = 28;
extern const CMeterScalePoint kGainReductionScale[kGainReductionScaleCount];

class CVuMeterAnalogComp : public CControl
{
public:
    // The only orientation drawn: horizontal, anchored at the right edge.
    // Other codes are kept and drawn the same way.
    static constexpr long kStyleHorizontalRight = 16;

    // stepCount: the number of bar positions and the capacity of the scale
    // (the editor passes the width in pixels). Both bitmaps are referenced;
    // either may be null (without an on bitmap nothing is drawn).
    CVuMeterAnalogComp(const CRect& size, CBitmap* onBitmap, CBitmap* offBitmap, long stepCount, long style);
    CVuMeterAnalogComp(const CVuMeterAnalogComp&) = delete;
    CVuMeterAnalogComp& operator=(const CVuMeterAnalogComp&) = delete;
    ~CVuMeterAnalogComp() override;

    // Value ← mapLevel(v) with a scale installed, else v. Marks the view
    // dirty unless the bar already rests at that value (then a redraw would
    // change no pixel).
    void setValue(float v) override;
    // Installs a copy of n points (levels descending); ignored when n is
    // above the step count, n is not positive or points is null.
    virtual void setScale(const CMeterScalePoint* points, int n);
    // The bar position of a level in dB, linear between the scale's points
    // and held at its ends; NaN maps to the first point (no reduction).
    // Without a scale the level is answered unchanged.
    virtual float mapLevel(float level) const;

    void draw(CDrawContext* context) override;
    bool attached(CView* parent) override;
    bool removed(CView* parent) override;

    long getStepCount() const { return stepCount; }
    long getStyle() const { return style; }
    // Points installed by setScale, 0 without a scale.
    int getScaleCount() const { return hasScale ? scaleCount : 0; }
    // The bar position in pixels of the on bitmap after the last redraw.
    CCoord getBarPosition() const { return barRect.left; }
    const AnalogFeel& getFeel() const { return feel; }
    bool hasOffscreen() const { return offscreen != nullptr; }

    CLASS_METHODS_NOCOPY(CVuMeterAnalogComp, CControl)

protected:
    // The bar position (0 … 1) limited to the range; NaN counts as minimum.
    float boundedValue() const;

    CShared<CBitmap> onBitmap;
    CShared<CBitmap> offBitmap;
    long stepCount;
    int scaleCount = 0;
    long style;
    bool hasScale = false;
    std::vector<CMeterScalePoint> scale; // room for stepCount + 1 points
    CRect barRect;                       // where the on bitmap goes, view-relative (0, 0 is the top left)
    CRect restRect;                      // where the off bitmap goes
    AnalogFeel feel;
    CColor faceColor{240, 240, 240, 255}; // the desktop button face, read when attached
    std::unique_ptr<COffscreenContext> offscreen;
};
