/*
 * Formats a control's value as text and paints it over a background. draw passes the value through
 * formatValue, hands the result to drawText, then records the drawn value and clears the dirty
 * flag. The setters only store what those two methods read and mark the view dirty, so a change
 * shows at the next draw.
 */
#include "toolkit/CParamDisplay.h"

#include "platform/Text.h"
#include "toolkit/CBitmap.h"
#include "toolkit/CDrawContext.h"

#include <array>
#include <cstdio>

CParamDisplay::CParamDisplay(const CRect& r, CBitmap* bitmap, long s)
    : CControl(r, nullptr, 0, bitmap), font(kNormalFontSmall), style(s)
{
}

void CParamDisplay::setStringConvert(StringConvert convert)
{
    stringConvert = convert;
    setDirty(true);
}

// Does not clear a plain function set through the other overload. formatValue tries the plain one
// first, so this one takes effect only while that one is null.
void CParamDisplay::setStringConvert(StringConvertWithData convert, void* data)
{
    stringConvertWithData = convert;
    userData = data;
    setDirty(true);
}

void CParamDisplay::setFont(CFontRef f)
{
    // Null selects kNormalFontVerySmall, not the kNormalFontSmall the constructor starts with.
    font = f ? f : kNormalFontVerySmall;
    setDirty(true);
}
void CParamDisplay::setFontColor(const CColor& c)
{
    fontColor = c;
    setDirty(true);
}
void CParamDisplay::setBackColor(const CColor& c)
{
    backColor = c;
    setDirty(true);
}
void CParamDisplay::setFrameColor(const CColor& c)
{
    frameColor = c;
    setDirty(true);
}
void CParamDisplay::setShadowColor(const CColor& c)
{
    shadowColor = c;
    setDirty(true);
}
void CParamDisplay::setHoriAlign(CHoriTxtAlign align)
{
    horiTxtAlign = align;
    setDirty(true);
}
void CParamDisplay::setStyle(long s)
{
    style = s;
    setDirty(true);
}
void CParamDisplay::setBackOffset(const CPoint& p)
{
    backOffset = p;
    setDirty(true);
}
void CParamDisplay::setTextTransparency(bool state)
{
    textTransparencyEnabled = state;
    setDirty(true);
}

void CParamDisplay::formatValue(float v, char* text, std::size_t capacity) const
{
    if (!text || capacity == 0)
        return;
    // The functions may write up to the documented size; give them room of
    // their own and copy back what fits.
    std::array<char, kParamDisplayTextSize> buffer{};
    // Without either function, 0.5 becomes "0.50".
    if (stringConvert)
        stringConvert(v, buffer.data());
    else if (stringConvertWithData)
        stringConvertWithData(v, buffer.data(), userData);
    else
        std::snprintf(buffer.data(), buffer.size(), "%2.2f", v);
    // Ends the text even if a function filled the buffer to its last byte.
    buffer.back() = 0;
    platform::copyText(text, buffer.data(), capacity);
}

void CParamDisplay::draw(CDrawContext* context)
{
    std::array<char, kParamDisplayTextSize> text{};
    formatValue(value, text.data(), text.size());
    drawText(context, text.data());
    oldValue = value;
    setDirty(false);
}

void CParamDisplay::drawText(CDrawContext* context, const char* text)
{
    // Skips all painting here, yet draw still clears the dirty flag afterwards.
    if (style & kNoDrawStyle)
        return;
    // A bitmap takes the place of the back colour and also suppresses the plain frame below, but
    // not the 3D edges.
    if (background) {
        background->draw(context, size, backOffset);
    } else if (!getTransparency() && !textTransparencyEnabled) {
        context->setFillColor(backColor);
        context->fillRect(size);
    }
    if (style & (k3DIn | k3DOut)) {
        // Sunken puts frameColor on the left and top and backColor on the right and bottom; raised
        // swaps them. With both bits set k3DIn wins, and kNoFrame has no effect on these edges.
        const CColor light = (style & k3DIn) ? backColor : frameColor;
        const CColor dark = (style & k3DIn) ? frameColor : backColor;
        context->setLineWidth(1);
        context->setFrameColor(dark);
        context->drawLine(CPoint(size.left, size.bottom - 1), CPoint(size.left, size.top));
        context->drawLine(CPoint(size.left, size.top), CPoint(size.right - 1, size.top));
        context->setFrameColor(light);
        context->drawLine(CPoint(size.right - 1, size.top), CPoint(size.right - 1, size.bottom - 1));
        context->drawLine(CPoint(size.right - 1, size.bottom - 1), CPoint(size.left, size.bottom - 1));
    } else if (!(style & kNoFrame) && frameColor.alpha != 0 && !background) {
        context->setLineWidth(1);
        context->setFrameColor(frameColor);
        context->drawRect(size);
    }
    if ((style & kNoTextStyle) || !text || !*text)
        return;
    context->setFont(font);
    CRect textRect = size;
    textRect.inset(2, 0);
    // The shadow is drawn first, one unit right and down, so that the text lands on top of it.
    if (style & kShadowText) {
        CRect shadowRect = textRect;
        shadowRect.offset(1, 1);
        context->setFontColor(shadowColor);
        context->drawString(text, shadowRect, horiTxtAlign);
    }
    context->setFontColor(fontColor);
    context->drawString(text, textRect, horiTxtAlign);
}
