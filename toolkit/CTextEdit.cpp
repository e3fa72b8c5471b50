/*
 * Edits a line of UTF-8 text in place, working on a copy so that the shown text survives until the
 * edit is committed. takeFocus fills the copy, onKeyDown changes it at the caret, and
 * commitTextEdit or cancelTextEdit ends the session. The textEditing flag guards each of these
 * steps, and losing the focus counts as a commit. The caret is a byte offset that has to stay on a
 * character boundary and within the typed text.
 */
#include "toolkit/CTextEdit.h"

#include "platform/Text.h"
#include "toolkit/CDrawContext.h"
#include "toolkit/CFrame.h"

#include <cstring>

CTextEdit::CTextEdit(const CRect& r, CControlListener* l, long t, const char* initial, CBitmap* bitmap, long s)
    : CParamDisplay(r, bitmap, s)
{
    listener = l;
    tag = t;
    // setText is virtual, but during construction this runs CTextEdit's own version, not that of a
    // derived class.
    setText(initial);
}

void CTextEdit::setText(const char* newText)
{
    platform::copyText(text.data(), newText, text.size());
    setDirty(true);
}

void CTextEdit::getText(char* out) const
{
    platform::copyText(out, text.data(), kTextEditSize);
}

void CTextEdit::setTextEditConvert(EditConvert convert)
{
    editConvert = convert;
}

void CTextEdit::setTextEditConvert(EditConvertWithData convert, void* data)
{
    editConvertWithData = convert;
    editUserData = data;
}

CMouseEventResult CTextEdit::onMouseDown(CPoint& /*where*/, const long& buttons)
{
    if (!(buttons & kLButton))
        return kMouseEventNotHandled;
    // A click while already editing is consumed, but neither restarts the edit nor moves the
    // caret.
    if (!textEditing) {
        if (parentFrame)
            parentFrame->setFocusView(this);
        else
            takeFocus();
    }
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

void CTextEdit::takeFocus()
{
    // Taking the focus again must not overwrite what has been typed so far.
    if (textEditing)
        return;
    textEditing = true;
    editText = text;
    caret = std::strlen(editText.data());
    setDirty(true);
}

void CTextEdit::looseFocus()
{
    if (textEditing)
        commitTextEdit();
}

void CTextEdit::releaseFocus()
{
    // Checked so that a view that has meanwhile been given the focus does not lose it.
    if (parentFrame && parentFrame->getFocusView() == this)
        parentFrame->setFocusView(nullptr);
}

void CTextEdit::commitTextEdit()
{
    if (!textEditing)
        return;
    // Cleared before releaseFocus: should the frame answer by calling looseFocus, that finds the
    // edit ended and does not commit a second time.
    textEditing = false;
    std::array<char, kTextEditSize> input = editText;
    // Starts zeroed, so a conversion that writes nothing yields an empty text. The conversion
    // without user data wins if both are set.
    std::array<char, kTextEditSize> output{};
    input.back() = 0;
    if (editConvert)
        editConvert(input.data(), output.data());
    else if (editConvertWithData)
        editConvertWithData(input.data(), output.data(), editUserData);
    else
        output = input;
    output.back() = 0;
    setText(output.data());
    releaseFocus();
    // The new text is stored by now, so a listener calling getText receives the converted text.
    beginEdit();
    notifyListener();
    endEdit();
}

void CTextEdit::cancelTextEdit()
{
    if (!textEditing)
        return;
    // text was never touched during the edit, so dropping the flag is enough to bring it back; the
    // listener is not called.
    textEditing = false;
    setDirty(true);
    releaseFocus();
}

void CTextEdit::insertCharacter(long character)
{
    // Latin-1 characters from the keyboard, kept as UTF-8.
    char bytes[2];
    std::size_t n = 0;
    if (character < 0x80) {
        bytes[n++] = static_cast<char>(character);
    } else {
        // Two bytes suffice up to 0xff, the limit onKeyDown sets. For example, 0xe9 becomes 0xc3
        // 0xa9.
        bytes[n++] = static_cast<char>(0xc0 | (character >> 6));
        bytes[n++] = static_cast<char>(0x80 | (character & 0x3f));
    }
    const std::size_t length = std::strlen(editText.data());
    // One byte stays reserved for the terminating zero: at length 254 an ASCII character still
    // fits, a two-byte one is dropped whole.
    if (length + n >= editText.size())
        return;
    // The + 1 moves the terminating zero along with the tail.
    std::memmove(&editText[caret + n], &editText[caret], length - caret + 1);
    std::memcpy(&editText[caret], bytes, n);
    caret += n;
}

long CTextEdit::onKeyDown(CKeyCode& key)
{
    if (!textEditing)
        return -1;
    const std::size_t length = std::strlen(editText.data());
    // UTF-8 continuation bytes have the form 10xxxxxx; skipping them makes the caret and deletions
    // work on whole characters.
    auto isContinuation = [this](std::size_t i) { return (static_cast<unsigned char>(editText[i]) & 0xc0) == 0x80; };
    switch (key.virt) {
    case kVKeyReturn:
    case kVKeyEnter:
    case kVKeyTab:
        commitTextEdit();
        return 1;
    case kVKeyEscape:
        cancelTextEdit();
        return 1;
    case kVKeyBack:
        if (caret > 0) {
            // With "a" followed by 0xc3 0xa9 and the caret at 3, from goes from 2 to 1, so both
            // bytes go and the caret ends at 1.
            std::size_t from = caret - 1;
            while (from > 0 && isContinuation(from))
                --from;
            std::memmove(&editText[from], &editText[caret], length - caret + 1);
            caret = from;
        }
        break;
    case kVKeyDelete:
        if (caret < length) {
            std::size_t to = caret + 1;
            while (to < length && isContinuation(to))
                ++to;
            std::memmove(&editText[caret], &editText[to], length - to + 1);
        }
        break;
    case kVKeyLeft:
        while (caret > 0) {
            --caret;
            if (!isContinuation(caret))
                break;
        }
        break;
    case kVKeyRight:
        while (caret < length) {
            ++caret;
            if (caret == length || !isContinuation(caret))
                break;
        }
        break;
    case kVKeyHome:
        caret = 0;
        break;
    case kVKeyEnd:
        caret = length;
        break;
    default:
        if (key.character >= 0x20 && key.character <= 0xff && key.character != 0x7f &&
            !(key.modifier & kModifierControl))
            insertCharacter(key.character);
        else if (key.virt == kVKeySpace)
            insertCharacter(' ');
        else
            return -1;
        break;
    }
    setDirty(true);
    return 1;
}

void CTextEdit::draw(CDrawContext* context)
{
    if (!textEditing) {
        drawText(context, text.data());
        oldValue = value;
        setDirty(false);
        return;
    }
    // Editing: the typed text, left-aligned so that the caret stays put
    // while typing, inside a frame in the font colour.
    const long savedStyle = style;
    const CHoriTxtAlign savedAlign = horiTxtAlign;
    // Typed text has to be visible even if the field's style hides its text; style and alignment
    // are put back after drawing.
    style &= ~kNoTextStyle;
    horiTxtAlign = kLeftText;
    drawText(context, editText.data());
    style = savedStyle;
    horiTxtAlign = savedAlign;
    context->setLineWidth(1);
    context->setFrameColor(fontColor);
    context->drawRect(size);
    context->setFont(font);
    std::array<char, kTextEditSize> head{};
    // Copies just the bytes before the caret; the zeroed rest of head ends the string, whose width
    // then gives the caret's position.
    std::memcpy(head.data(), editText.data(), caret);
    const CCoord x = size.left + 2 + context->getStringWidth(head.data());
    context->drawLine(CPoint(x, size.top + 2), CPoint(x, size.bottom - 3));
    oldValue = value;
    setDirty(false);
}
