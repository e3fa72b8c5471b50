// A text view of a control's value: a background (bitmap from an offset, or
// the back colour), an optional frame and the value as text, produced by a
// value-to-text function or "%2.2f".
#pragma once

#include "toolkit/CControl.h"

enum CParamDisplayStyle : long
{
    kShadowText = 1 << 2,
    k3DIn = 1 << 3,
    k3DOut = 1 << 4,
    kNoTextStyle = 1 << 11,
    kNoDrawStyle = 1 << 12,
    kNoFrame = 1 << 13,
};

// Texts handed to the functions hold at least this many bytes.
inline constexpr int kParamDisplayTextSize = 256;

class CParamDisplay : public CControl
{
public:
    using StringConvert = void (*)(float value, char* text);
    using StringConvertWithData = void (*)(float value, char* text, void* userData);

    CParamDisplay(const CRect& size, CBitmap* background = nullptr, long style = 0);
    CParamDisplay(const CParamDisplay& other) = default;

    void draw(CDrawContext* context) override;

    virtual void setStringConvert(StringConvert convert);
    virtual void setStringConvert(StringConvertWithData convert, void* userData);
    StringConvert getStringConvert() const { return stringConvert; }
    StringConvertWithData getStringConvertWithData() const { return stringConvertWithData; }
    void* getUserData() const { return userData; }

    virtual void setFont(CFontRef f);
    CFontRef getFont() const { return font; }
    virtual void setFontColor(const CColor& c);
    CColor getFontColor() const { return fontColor; }
    virtual void setBackColor(const CColor& c);
    CColor getBackColor() const { return backColor; }
    virtual void setFrameColor(const CColor& c);
    CColor getFrameColor() const { return frameColor; }
    virtual void setShadowColor(const CColor& c);
    CColor getShadowColor() const { return shadowColor; }
    virtual void setHoriAlign(CHoriTxtAlign align);
    CHoriTxtAlign getHoriAlign() const { return horiTxtAlign; }
    virtual void setStyle(long s);
    long getStyle() const { return style; }
    // Where the background bitmap is drawn from (the editor background seen
    // at the view's place).
    virtual void setBackOffset(const CPoint& p);
    const CPoint& getBackOffset() const { return backOffset; }
    // With text transparency on, no back colour is painted.
    virtual void setTextTransparency(bool state);
    bool getTextTransparency() const { return textTransparencyEnabled; }

    // The text the display shows for value (bounded to size bytes).
    void formatValue(float value, char* text, std::size_t size) const;

    CLASS_METHODS(CParamDisplay, CControl)

protected:
    // Background, frame and text in the display's style.
    virtual void drawText(CDrawContext* context, const char* text);

    StringConvert stringConvert = nullptr;
    StringConvertWithData stringConvertWithData = nullptr;
    void* userData = nullptr;
    CFontRef font;
    CColor fontColor = kWhiteCColor;
    CColor backColor = kBlackCColor;
    CColor frameColor = kBlackCColor;
    CColor shadowColor = kGreyCColor;
    CHoriTxtAlign horiTxtAlign = kCenterText;
    long style;
    CPoint backOffset;
    bool textTransparencyEnabled = false;
};
