// A number field: shows the physical value of its parameter as the text of
// the editor's number format, lets the user type a new number and exchanges
// normalized values (0 … 1 over min … max) with the editor.
//
// The control's value holds the physical value, limited to min … max;
// setValue and getValue speak normalized values. getValue reads the field's
// text, so that it answers what the user typed (limited); a text that is no
// number reads as 0. Numbers are read with a comma as the decimal point and
// independently of the process locale. A click into the field selects the
// number without its unit, so that typing replaces it. When the user
// finishes typing, the typed number is held within min … max and rewritten
// with the field's own value format, so that it keeps the precision the
// field shows ("-12,37" becomes "-12.37 dB", "600" in a field up to 500 ms
// "500.0 ms"), and the number is taken over into the value before the
// listener hears of it. Finishing without having typed changes nothing.
//
// Value texts: the format functions (setStringConvert) get a buffer of
// kParamDisplayTextSize (256) bytes, and the field keeps up to 255 bytes of
// their text, so long formats (a range in the millions, units) are shown
// whole and never overflow. With no function set the text stays empty, and
// drawing falls back to "%2.2f".
//
// Threads: main thread only (the editor sets number fields from its
// parameter updates, never from the audio thread).
#pragma once

#include "toolkit/CTextEdit.h"

class CNumberEdit : public CTextEdit
{
public:
    CNumberEdit(const CRect& size, CControlListener* listener, long tag, const char* text, CBitmap* background,
                long style);
    CNumberEdit(const CNumberEdit& other);
    ~CNumberEdit() override = default;

    void draw(CDrawContext* context) override;

    void setStringConvert(StringConvert f) override;
    void setStringConvert(StringConvertWithData f, void* userData) override;

    // normalized → physical value, limited; the text shows it formatted.
    void setValue(float normalized) override;
    // The number in the field's text, limited, normalized. A range of zero
    // width answers 0.
    float getValue() const override;
    // A text set from outside (the committed typing among them) is also
    // taken over into the value, limited.
    void setText(const char* text) override;

    // Reads the text into the value, limited; answers the physical value.
    virtual float takeTextValue();
    // The physical value, limited; the text shows it formatted.
    virtual void setPhysicalValue(float v);
    // Reads the text into the value (not limited) and ends any typing.
    virtual void commitText();
    // v bounded to min … max (a value that is no number gives min).
    virtual float limit(float v) const;

    float getPhysicalValue() const { return value; }

    CLASS_METHODS(CNumberEdit, CTextEdit)

protected:
    // The number the text holds, 0 when none.
    static float readNumber(const char* text);
    float normalize(float physical) const;
    // Formats the value with the set function and makes it the field's text.
    void showValue();
    // The number of the text, without the unit after it.
    void initialSelection(const char* text, std::size_t& begin, std::size_t& end) const override;
    // The text-edit conversion: the typed number, limited, in the field's
    // format.
    void convertTyped(const char* input, char* output) const;
    static void convertTypedOf(char* input, char* output, void* field);
};
