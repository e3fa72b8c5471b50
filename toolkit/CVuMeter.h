// An LED meter: nbLed LEDs over the view, lit from the bottom (vertical) or
// from the left (horizontal) by the value's share of the range. The lit part
// comes from the on bitmap, the rest from the off bitmap, each at the same
// place in its bitmap. A falling value is shown falling by at most the
// decrease step per redraw (the meter stays dirty until it has caught up);
// a rising one is shown at once.
#pragma once

#include "toolkit/CControl.h"
#include "toolkit/CSlider.h" // kHorizontal, kVertical

class CVuMeter : public CControl
{
public:
    CVuMeter(const CRect& size, CBitmap* onBitmap, CBitmap* offBitmap, long nbLed, long style = kVertical);
    CVuMeter(const CVuMeter& other);
    ~CVuMeter() override;

    void draw(CDrawContext* context) override;

    // Share of the range (0 … 1) the shown value falls per redraw.
    virtual void setDecreaseStepValue(float step) { decreaseValue = step > 0 ? step : 0; }
    float getDecreaseStepValue() const { return decreaseValue; }
    void setNbLed(long n) { nbLed = n > 0 ? n : 1; }
    long getNbLed() const { return nbLed; }
    void setOnBitmap(CBitmap* bitmap);
    void setOffBitmap(CBitmap* bitmap);
    long getStyle() const { return style; }
    // LEDs lit by the last redraw.
    long getLitCount() const { return litCount; }

    CLASS_METHODS(CVuMeter, CControl)

protected:
    CShared<CBitmap> onBitmap;
    CShared<CBitmap> offBitmap;
    long nbLed;
    long style;
    float decreaseValue = 0.1f;
    long litCount = 0;
};
