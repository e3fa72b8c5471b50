#include "controls/CVstWButton.h"

#include "platform/Text.h"
#include "platform/TextConversion.h"

#include <cstring>

namespace {

constexpr const char* kDefaultFace = "Tahoma";
constexpr int kDefaultHeight = 12;

bool showsStateFor(long style)
{
    return style != CVstWButton::kCheckBox && style != CVstWButton::kRadioButton && style != CVstWButton::kKickButton;
}

bool showsCheckFor(long style)
{
    return style == CVstWButton::kCheckBox || style == CVstWButton::kRadioButton;
}

} // namespace

// The font description points into this object's own fontFace array, whose text is filled in by
// the body. The title is converted before the peer is created because the peer is given the
// converted text.
CVstWButton::CVstWButton(const CRect& r, CControlListener* l, CFrame* frame, long t, const char* text, long s,
                         const char* tooltip)
    : CControl(r, l, t, nullptr), ownerFrame(frame), style(s), showState(showsStateFor(s)),
      showCheck(showsCheckFor(s)), font{fontFace.data(), kDefaultHeight, kNormalFace}
{
    platform::utf8ToHostText(text, title.data(), title.size());
    platform::copyText(fontFace.data(), kDefaultFace, fontFace.size());
    value = 0.0f;
    peer = createButtonPeer(*this, frame, title.data(), style, tooltip);
}

// The font description is rebuilt around the copy's own fontFace; copying it whole would leave its
// name pointing into the other button. The peer is not shared either: the copy creates its own and
// then hands it the copied state.
CVstWButton::CVstWButton(const CVstWButton& other)
    : CControl(other), ownerFrame(other.ownerFrame), style(other.style), showState(other.showState),
      showCheck(other.showCheck), enabled(other.enabled), title(other.title),
      fontFace(other.fontFace), font{fontFace.data(), other.font.size, other.font.style}, fontWidth(other.fontWidth)
{
    // The copy's tooltip is the original's attribute, copied with the view.
    std::array<char, 512> tooltip{};
    long got = 0;
    if (!getAttribute(kCViewTooltipAttribute, static_cast<long>(tooltip.size()), tooltip.data(), got))
        tooltip[0] = 0;
    tooltip.back() = 0;
    peer = createButtonPeer(*this, ownerFrame, title.data(), style, tooltip.data());
    syncPeer();
}

void CVstWButton::syncPeer()
{
    peer->setFont(fontFace.data(), font.size, fontWidth);
    peer->setEnabled(enabled);
    if (showState)
        peer->showState(shownOn(value));
    if (showCheck)
        peer->showCheck(shownOn(value));
    peer->setVisible(isAttached());
}

void CVstWButton::setPeer(std::unique_ptr<CButtonPeer> newPeer)
{
    if (!newPeer)
        return;
    peer = std::move(newPeer);
    // A press begun on the old peer must not be completed on the new one, where its release would
    // count as a click.
    tracking = inside = hot = false;
    syncPeer();
    setDirty(true);
}

CVstWButton::~CVstWButton() = default;

bool CVstWButton::shownOn(float v)
{
    // (int)v != 0, without the undefined conversion of a value beyond int.
    return v >= 1.0f || v <= -1.0f;
}

CButtonFace CVstWButton::getFace() const
{
    CButtonFace face;
    face.kind = style == kCheckBox ? CButtonFace::kCheckBox
                                   : (style == kRadioButton ? CButtonFace::kRadio : CButtonFace::kPush);
    face.title = title.data();
    face.font = &font;
    face.enabled = enabled;
    // A pressed button counts as hot even if no enter event has set the flag.
    face.hot = enabled && (hot || (tracking && inside));
    const bool held = enabled && tracking && inside;
    // A push button with value 1 looks pressed without the mouse, even while disabled; a kick
    // button looks pressed only while held.
    face.pressed = held || (showState && shownOn(value));
    face.checked = showCheck && shownOn(value);
    return face;
}

void CVstWButton::draw(CDrawContext* context)
{
    // A native peer paints its own window, so here only the redraw bookkeeping is left to do.
    if (peer->drawnByToolkit())
        peer->draw(context, size, getFace());
    oldValue = value;
    setDirty(false);
}

void CVstWButton::setValue(float v)
{
    // The same value again (a host sending every parameter on every block)
    // shows nothing new.
    if (v == value)
        return;
    value = v;
    if (showState)
        peer->showState(shownOn(value));
    if (showCheck)
        peer->showCheck(shownOn(value));
    // A native button shows the change itself; the drawn one on the next
    // redraw.
    setDirty(peer->drawnByToolkit());
}

void CVstWButton::click()
{
    // The test is against exactly 0, not against what is shown: a value of 0.7 looks released, yet
    // the next click sets it to 0.
    value = value == 0.0f ? 1.0f : 0.0f;
    peer->releaseFocus();
    if (showState)
        peer->showState(shownOn(value));
    if (showCheck)
        peer->showCheck(shownOn(value));
    setDirty(true);
    // The value and the peer are already updated here, so a listener that reads the button during
    // the notification finds the new state.
    beginEdit();
    notifyListener();
    endEdit();
}

bool CVstWButton::handleCommand(std::uintptr_t command)
{
    if ((command & 0xffffu) != static_cast<std::uintptr_t>(tag))
        return false;
    // With tag 7, command 0x00000007 is a click, while 0x00060007 carries notification 6: it is
    // claimed as this button's but toggles nothing.
    if (((command >> 16) & 0xffffu) == 0)
        click();
    return true;
}

CMouseEventResult CVstWButton::onMouseDown(CPoint& where, const long& buttons)
{
    // With a native peer the mouse is left alone here, since its clicks come in through
    // handleCommand().
    if (!peer->drawnByToolkit() || !(buttons & kLButton))
        return kMouseEventNotHandled;
    if (!enabled)
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents; // swallowed, as by a disabled button
    tracking = true;
    inside = size.pointInside(where);
    setDirty(true);
    return kMouseEventHandled;
}

CMouseEventResult CVstWButton::onMouseMoved(CPoint& where, const long&)
{
    if (!tracking)
        return kMouseEventHandled;
    const bool now = size.pointInside(where);
    // Redraws only when the pointer crosses the edge, not on each movement. Coming back inside
    // before the release arms the click again.
    if (now != inside) {
        inside = now;
        setDirty(true);
    }
    return kMouseEventHandled;
}

CMouseEventResult CVstWButton::onMouseUp(CPoint& where, const long&)
{
    if (!tracking)
        return kMouseEventHandled;
    // Cleared before click(), so the listener no longer sees the button as held.
    tracking = false;
    setDirty(true);
    // The hover look stays the frame's to end: it tells the button when the
    // mouse leaves.
    if (size.pointInside(where) && enabled)
        click();
    return kMouseEventHandled;
}

CMouseEventResult CVstWButton::onMouseEntered(CPoint&, const long&)
{
    if (!hot) {
        hot = true;
        setDirty(true);
    }
    return kMouseEventHandled;
}

CMouseEventResult CVstWButton::onMouseExited(CPoint&, const long&)
{
    if (hot) {
        hot = false;
        setDirty(true);
    }
    return kMouseEventHandled;
}

bool CVstWButton::attached(CView* parent)
{
    // The base class goes first because showing a native peer works out its place on the frame,
    // which needs the button to be attached.
    const bool result = CControl::attached(parent);
    peer->setVisible(true);
    return result;
}

bool CVstWButton::removed(CView* parent)
{
    peer->setVisible(false);
    // Removal cancels a press in progress, so a later release cannot click.
    hot = tracking = inside = false;
    return CControl::removed(parent);
}

void CVstWButton::setFont(const char* face, int height, int width)
{
    // Writing into fontFace is enough to change the face, as font already points there. A null or
    // empty face keeps the current one.
    if (face && *face)
        platform::utf8ToHostText(face, fontFace.data(), fontFace.size());
    if (height > 0)
        font.size = height;
    fontWidth = width > 0 ? width : 0;
    peer->setFont(fontFace.data(), font.size, fontWidth);
    setDirty(true);
}

void CVstWButton::setEnabled(bool on)
{
    if (on == enabled)
        return;
    enabled = on;
    // Drops a press in progress; otherwise enabling the button again before the release would
    // still let it click.
    if (!enabled)
        tracking = inside = false;
    peer->setEnabled(enabled);
    setDirty(true);
}
