// A text field: shows its text like a parameter display and edits it in
// place when clicked. While editing it holds the keyboard focus and draws a
// caret and a selection: a click into the field selects its text
// (initialSelection), typing replaces the selection, a click while editing
// places the caret and a drag or Shift extends the selection, a double
// click selects a word; arrows, Home/End (Shift extends), Backspace, Delete
// and Ctrl+A work as in any single-line field. Return (or Enter, or a click
// elsewhere) commits — the typed text goes through the text-edit
// conversion, becomes the field's text and is reported to the listener —
// and Escape cancels, restoring the text. Tab commits and moves the focus
// to the next field of the same container (Shift+Tab: the one before). A
// commit of an untouched text is no change: nothing is converted, kept or
// reported.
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
    CMouseEventResult onMouseMoved(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const long& buttons) override;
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
    // The text being typed, the caret (a byte offset into it) and the
    // selection, the bytes between the anchor and the caret.
    const char* getEditText() const { return editText.data(); }
    std::size_t getCaret() const { return caret; }
    std::size_t getSelectionStart() const { return caret < anchor ? caret : anchor; }
    std::size_t getSelectionEnd() const { return caret < anchor ? anchor : caret; }
    // The colour behind selected text.
    void setSelectionColor(const CColor& c)
    {
        selectionColor = c;
        setDirty(true);
    }
    CColor getSelectionColor() const { return selectionColor; }
    // End the editing: commit converts, keeps and reports the typed text;
    // cancel keeps the text from before. Both give up the focus.
    void commitTextEdit();
    void cancelTextEdit();

    CLASS_METHODS(CTextEdit, CParamDisplay)

protected:
    // What a click into the field selects, as byte offsets into text: all
    // of it.
    virtual void initialSelection(const char* text, std::size_t& begin, std::size_t& end) const;
    void releaseFocus();
    void insertCharacter(long character);
    void deleteSelection();
    // The character boundary of the edit text nearest to x (the view's
    // coordinates), as the editing text is drawn; under: the start of the
    // character under x instead.
    std::size_t offsetAt(CCoord x, bool under = false) const;
    void selectWordAt(std::size_t offset);
    // The next (or previous) view of the same container that takes the
    // focus, or none.
    CView* neighbourField(bool backwards) const;

    std::array<char, kTextEditSize> text{};
    std::array<char, kTextEditSize> editText{};
    std::array<char, kTextEditSize> textAtStart{}; // the text when editing began
    std::size_t caret = 0;
    std::size_t anchor = 0;
    bool dragging = false;
    CColor selectionColor{52, 101, 164, 255};
    bool textEditing = false;
    EditConvert editConvert = nullptr;
    EditConvertWithData editConvertWithData = nullptr;
    void* editUserData = nullptr;
};
