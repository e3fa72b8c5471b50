#include "controls/CNumberEdit.h"

#include "platform/DecimalText.h"

#include <array>
#include <cmath>

CNumberEdit::CNumberEdit(const CRect& r, CControlListener* l, long t, const char* initial, CBitmap* bitmap, long s)
    : CTextEdit(r, l, t, initial, bitmap, s)
{
    setTextEditConvert(&CNumberEdit::convertTypedOf, this);
}

CNumberEdit::CNumberEdit(const CNumberEdit& other) : CTextEdit(other)
{
    // The copy is idle, whatever the original was doing, and converts with
    // its own format.
    textEditing = false;
    setTextEditConvert(&CNumberEdit::convertTypedOf, this);
}

void CNumberEdit::setStringConvert(StringConvert f)
{
    CTextEdit::setStringConvert(f);
}

void CNumberEdit::setStringConvert(StringConvertWithData f, void* data)
{
    CTextEdit::setStringConvert(f, data);
}

float CNumberEdit::readNumber(const char* text)
{
    float v = 0.0f;
    if (!platform::readDecimal(text, v))
        v = 0.0f;
    return v;
}

float CNumberEdit::limit(float v) const
{
    if (v > vmax)
        return vmax;
    if (!(v >= vmin))
        return vmin; // below, or not a number
    return v;
}

float CNumberEdit::normalize(float physical) const
{
    // In double, rounded once: the nearest float to the exact share.
    const double range = double(vmax) - vmin;
    // Undoes the scaling of setValue(): over −20 … 20, 0.25 is stored as −10, and (−10 + 20) / 40
    // gives 0.25 again.
    return range != 0 ? static_cast<float>((double(physical) - vmin) / range) : 0.0f;
}

void CNumberEdit::showValue()
{
    // Zero-filled, so without a format function the text becomes empty.
    std::array<char, kParamDisplayTextSize> buffer{};
    if (stringConvert)
        stringConvert(value, buffer.data());
    else if (stringConvertWithData)
        stringConvertWithData(value, buffer.data(), userData);
    buffer.back() = 0;
    // The base version is called because the override would parse the formatted text back: 12.37
    // shown as "12.4" would change the stored value to 12.4.
    CTextEdit::setText(buffer.data());
}

void CNumberEdit::setValue(float normalized)
{
    value = limit((vmax - vmin) * normalized + vmin);
    showValue();
}

void CNumberEdit::setPhysicalValue(float v)
{
    value = limit(v);
    showValue();
}

float CNumberEdit::getValue() const
{
    return normalize(limit(readNumber(text.data())));
}

void CNumberEdit::setText(const char* newText)
{
    CTextEdit::setText(newText);
    value = limit(readNumber(text.data()));
}

float CNumberEdit::takeTextValue()
{
    value = limit(readNumber(text.data()));
    return value;
}

void CNumberEdit::commitText()
{
    // Stored before the edit is ended, so code run by commitTextEdit() already finds the typed
    // number in value.
    value = readNumber(text.data());
    if (isTextEditing())
        commitTextEdit();
}

void CNumberEdit::initialSelection(const char* t, std::size_t& begin, std::size_t& end) const
{
    begin = 0;
    while (t[begin] == ' ')
        ++begin;
    end = begin;
    if (t[end] == '-' || t[end] == '+')
        ++end;
    while ((t[end] >= '0' && t[end] <= '9') || t[end] == '.' || t[end] == ',')
        ++end;
    if (end == begin || (end == begin + 1 && (t[begin] == '-' || t[begin] == '+')))
        CTextEdit::initialSelection(t, begin, end); // no number: all of it
}

void CNumberEdit::convertTyped(const char* input, char* output) const
{
    // The shown precision is the format's: what the user typed beyond it
    // is rounded as the field would show it, and no further.
    formatValue(limit(readNumber(input)), output, kTextEditSize);
}

void CNumberEdit::convertTypedOf(char* input, char* output, void* field)
{
    static_cast<const CNumberEdit*>(field)->convertTyped(input, output);
}

void CNumberEdit::draw(CDrawContext* context)
{
    if (isTextEditing()) {
        CTextEdit::draw(context);
        return;
    }
    // Outside editing, the stored value is formatted afresh instead of drawing the field's text.
    std::array<char, kParamDisplayTextSize> shown{};
    formatValue(value, shown.data(), shown.size());
    drawText(context, shown.data());
    oldValue = value;
    setDirty(false);
}
