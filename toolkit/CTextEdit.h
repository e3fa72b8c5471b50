// A text field: shows its text like a parameter display and edits it in
// place when clicked. While editing it holds the keyboard focus and draws a
// caret; Return (or Enter, Tab, or a click elsewhere) commits — the typed
// text goes through the text-edit conversion, becomes the field's text and
// is reported to the listener — and Escape cancels, restoring the text.
#pragma once

#include "toolkit/CParamDisplay.h"

#include <array>

class CTextEdit : public CParamDisplay
{
public:
    // Conversions get the typed text (modifiable, kTextEditSize bytes) and
    // write the text to keep into output (kTextEditSize bytes).
    using EditConvert = void (*)(char* input, char* output);
    using EditConvertWithData = void (*)(char* input, char* output, void* userData);
    static constexpr std::size_t kTextEditSize = 256;

    CTextEdit(const CRect& size, CControlListener* listener, long tag, const char* text = nullptr,
              CBitmap* background = nullptr, long style = 0);
    CTextEdit(const CTextEdit& other) = default;

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    long onKeyDown(CKeyCode& keyCode) override;
    void takeFocus() override;
    void looseFocus() override;
    bool wantsFocus() const override { return true; }

    // At most 255 bytes are kept.
    virtual void setText(const char* text);
    // out must hold kTextEditSize bytes.
    virtual void getText(char* out) const;
    const char* getText() const { return text.data(); }

    virtual void setTextEditConvert(EditConvert convert);
    virtual void setTextEditConvert(EditConvertWithData convert, void* userData);

    bool isTextEditing() const { return textEditing; }
    // The text being typed and the caret (a byte offset into it).
    const char* getEditText() const { return editText.data(); }
    std::size_t getCaret() const { return caret; }
    // End the editing: commit converts, keeps and reports the typed text;
    // cancel keeps the text from before. Both give up the focus.
    void commitTextEdit();
    void cancelTextEdit();

    CLASS_METHODS(CTextEdit, CParamDisplay)

protected:
    void releaseFocus();
    void insertCharacter(long character);

    std::array<char, kTextEditSize> text{};
    std::array<char, kTextEditSize> editText{};
    std::size_t caret = 0;
    bool textEditing = false;
    EditConvert editConvert = nullptr;
    EditConvertWithData editConvertWithData = nullptr;
    void* editUserData = nullptr;
};
