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
    // The same text again (a host sending every parameter on every block)
    // shows nothing new.
    std::array<char, kTextEditSize> next{};
    platform::copyText(next.data(), newText, next.size());
    if (std::strcmp(next.data(), text.data()) == 0)
        return;
    text = next;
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

CMouseEventResult CTextEdit::onMouseDown(CPoint& where, const long& buttons)
{
    if (!(buttons & kLButton))
        return kMouseEventNotHandled;
    if (!textEditing) {
        if (parentFrame)
            parentFrame->setFocusView(this);
        else
            takeFocus();
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    if (buttons & kDoubleClick) {
        selectWordAt(offsetAt(where.h, true));
        setDirty(true);
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    const std::size_t at = offsetAt(where.h);
    caret = at;
    if (!(buttons & kShift))
        anchor = at;
    dragging = true;
    setDirty(true);
    return kMouseEventHandled;
}

CMouseEventResult CTextEdit::onMouseMoved(CPoint& where, const long& buttons)
{
    if (!dragging || !textEditing || !(buttons & kLButton))
        return kMouseEventNotHandled;
    const std::size_t at = offsetAt(where.h);
    if (at != caret) {
        caret = at;
        setDirty(true);
    }
    return kMouseEventHandled;
}

CMouseEventResult CTextEdit::onMouseUp(CPoint& /*where*/, const long& /*buttons*/)
{
    dragging = false;
    return kMouseEventHandled;
}

void CTextEdit::initialSelection(const char* t, std::size_t& begin, std::size_t& end) const
{
    begin = 0;
    end = std::strlen(t);
}

void CTextEdit::takeFocus()
{
    if (textEditing)
        return;
    textEditing = true;
    editText = text;
    textAtStart = text;
    initialSelection(editText.data(), anchor, caret);
    dragging = false;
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
    if (std::strcmp(editText.data(), textAtStart.data()) == 0) {
        // Nothing typed: nothing changes and nobody is told.
        cancelTextEdit();
        return;
    }
    textEditing = false;
    std::array<char, kTextEditSize> input = editText;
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
    setDirty(true); // out of its editing look, even when the text stays
    releaseFocus();
    beginEdit();
    notifyListener();
    endEdit();
}

void CTextEdit::cancelTextEdit()
{
    if (!textEditing)
        return;
    textEditing = false;
    dragging = false;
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
        bytes[n++] = static_cast<char>(0xc0 | (character >> 6));
        bytes[n++] = static_cast<char>(0x80 | (character & 0x3f));
    }
    deleteSelection();
    const std::size_t length = std::strlen(editText.data());
    if (length + n >= editText.size())
        return;
    std::memmove(&editText[caret + n], &editText[caret], length - caret + 1);
    std::memcpy(&editText[caret], bytes, n);
    caret += n;
    anchor = caret;
}

void CTextEdit::deleteSelection()
{
    const std::size_t from = getSelectionStart(), to = getSelectionEnd();
    if (from == to)
        return;
    const std::size_t length = std::strlen(editText.data());
    std::memmove(&editText[from], &editText[to], length - to + 1);
    caret = anchor = from;
}

namespace {

bool isContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xc0) == 0x80;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

} // namespace

std::size_t CTextEdit::offsetAt(CCoord x, bool under) const
{
    const std::size_t length = std::strlen(editText.data());
    CDrawContext* context = parentFrame ? parentFrame->getBackContext() : nullptr;
    if (!context)
        return length;
    context->setFont(font);
    // The text starts where draw puts it.
    const CCoord origin = size.left + 2;
    std::array<char, kTextEditSize> head{};
    std::size_t nearest = 0, before = 0;
    CCoord nearestDistance = x > origin ? x - origin : origin - x;
    for (std::size_t i = 1; i <= length; ++i) {
        if (i < length && isContinuationByte(editText[i]))
            continue;
        std::memcpy(head.data(), editText.data(), i);
        head[i] = 0;
        const CCoord edge = origin + context->getStringWidth(head.data());
        const CCoord distance = x > edge ? x - edge : edge - x;
        if (distance < nearestDistance) {
            nearest = i;
            nearestDistance = distance;
        }
        if (edge > x)
            break; // the boundaries only move further away
        if (i < length)
            before = i;
    }
    return under ? before : nearest;
}

void CTextEdit::selectWordAt(std::size_t offset)
{
    // A word: a run of characters that are not blank, or a run of blanks.
    const std::size_t length = std::strlen(editText.data());
    if (length == 0) {
        caret = anchor = 0;
        return;
    }
    std::size_t at = offset < length ? offset : length - 1;
    const bool blank = isBlank(editText[at]);
    std::size_t from = at, to = at;
    while (from > 0 && isBlank(editText[from - 1]) == blank)
        --from;
    while (to < length && isBlank(editText[to]) == blank)
        ++to;
    anchor = from;
    caret = to;
}

CView* CTextEdit::neighbourField(bool backwards) const
{
    auto* container = dynamic_cast<CViewContainer*>(getParentView());
    if (!container)
        return nullptr;
    const long n = container->getNbViews();
    long self = -1;
    for (long i = 0; i < n && self < 0; ++i)
        if (container->getView(i) == this)
            self = i;
    if (self < 0)
        return nullptr;
    for (long k = 1; k < n; ++k) {
        const long i = backwards ? (self - k + n) % n : (self + k) % n;
        CView* view = container->getView(i);
        if (view && view->wantsFocus() && view->isVisible() && view->getMouseEnabled())
            return view;
    }
    return nullptr;
}

long CTextEdit::onKeyDown(CKeyCode& key)
{
    if (!textEditing)
        return -1;
    const std::size_t length = std::strlen(editText.data());
    const bool shift = (key.modifier & kModifierShift) != 0;
    const bool shortcut = (key.modifier & (kModifierControl | kModifierCommand)) != 0;
    // The caret moves; without Shift the selection collapses onto it.
    auto moveTo = [this, shift](std::size_t to) {
        caret = to;
        if (!shift)
            anchor = to;
    };
    switch (key.virt) {
    case kVKeyReturn:
    case kVKeyEnter:
        commitTextEdit();
        return 1;
    case kVKeyTab:
        // Moving the focus commits this field (looseFocus) first.
        if (CView* next = neighbourField(shift); next && parentFrame)
            parentFrame->setFocusView(next);
        else
            commitTextEdit();
        return 1;
    case kVKeyEscape:
        cancelTextEdit();
        return 1;
    case kVKeyBack:
        if (getSelectionStart() != getSelectionEnd()) {
            deleteSelection();
        } else if (caret > 0) {
            std::size_t from = caret - 1;
            while (from > 0 && isContinuationByte(editText[from]))
                --from;
            std::memmove(&editText[from], &editText[caret], length - caret + 1);
            caret = anchor = from;
        }
        break;
    case kVKeyDelete:
        if (getSelectionStart() != getSelectionEnd()) {
            deleteSelection();
        } else if (caret < length) {
            std::size_t to = caret + 1;
            while (to < length && isContinuationByte(editText[to]))
                ++to;
            std::memmove(&editText[caret], &editText[to], length - to + 1);
        }
        break;
    case kVKeyLeft:
        if (!shift && getSelectionStart() != getSelectionEnd()) {
            moveTo(getSelectionStart());
        } else {
            std::size_t to = caret;
            while (to > 0 && isContinuationByte(editText[--to])) {
            }
            moveTo(to);
        }
        break;
    case kVKeyRight:
        if (!shift && getSelectionStart() != getSelectionEnd()) {
            moveTo(getSelectionEnd());
        } else {
            std::size_t to = caret;
            while (to < length && isContinuationByte(editText[++to])) {
            }
            moveTo(to);
        }
        break;
    case kVKeyHome:
        moveTo(0);
        break;
    case kVKeyEnd:
        moveTo(length);
        break;
    default:
        if (shortcut && (key.character == 'a' || key.character == 'A')) {
            anchor = 0;
            caret = length;
        } else if (key.character >= 0x20 && key.character <= 0xff && key.character != 0x7f && !shortcut) {
            insertCharacter(key.character);
        } else if (key.virt == kVKeySpace) {
            insertCharacter(' ');
        } else {
            return -1;
        }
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
    style &= ~kNoTextStyle;
    horiTxtAlign = kLeftText;
    drawText(context, editText.data());
    style = savedStyle;
    horiTxtAlign = savedAlign;
    context->setLineWidth(1);
    context->setFrameColor(fontColor);
    context->drawRect(size);
    context->setFont(font);
    // Where a byte offset of the text lies, as the text is drawn.
    auto edgeOf = [this, context](std::size_t offset) {
        std::array<char, kTextEditSize> head{};
        std::memcpy(head.data(), editText.data(), offset);
        return size.left + 2 + context->getStringWidth(head.data());
    };
    const std::size_t from = getSelectionStart(), to = getSelectionEnd();
    if (from != to) {
        // The selected text on the selection colour, inside the frame: the
        // same text drawn again, clipped to the selection, so that its
        // glyphs stay where they are.
        CRect band(edgeOf(from), size.top + 1, edgeOf(to), size.bottom - 1);
        band.bound(CRect(size.left + 1, size.top + 1, size.right - 1, size.bottom - 1));
        CRect savedClip;
        context->getClipRect(savedClip);
        CRect clip = band;
        clip.bound(savedClip);
        context->setFillColor(selectionColor);
        context->fillRect(band);
        context->setClipRect(clip);
        CRect textRect = size;
        textRect.inset(2, 0);
        context->setFontColor(fontColor);
        context->drawString(editText.data(), textRect, kLeftText);
        context->setClipRect(savedClip);
    } else {
        const CCoord x = edgeOf(caret);
        context->drawLine(CPoint(x, size.top + 2), CPoint(x, size.bottom - 3));
    }
    oldValue = value;
    setDirty(false);
}
