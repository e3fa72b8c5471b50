/*
 * Puts a Windows button control in the place of a toolkit button and forwards state, font,
 * enabling and visibility to it as window messages and calls. The factory at the end chooses
 * between this peer and a drawn one, depending on whether the frame has a window and the control
 * could be created. Window creation may fail, so the methods check the handle before using it.
 * Positions and font sizes go through the frame's scale on their way to Windows.
 */
#include "controls/win32/CNativeButtonPeer.h"

#include "controls/CDrawnButtonPeer.h"
#include "controls/CVstWButton.h"
#include "platform/win32/CommonControls.h"
#include "platform/win32/ModuleInstance.h"
#include "toolkit/CFrame.h"

#include <commctrl.h>

#include <array>

namespace {

HINSTANCE instance()
{
    return static_cast<HINSTANCE>(platform::win32::moduleInstance());
}

} // namespace

DWORD CNativeButtonPeer::styleBits(long style)
{
    // These are the styles that do not check themselves: Windows reports the click, and the mark
    // changes when showCheck() sends it.
    switch (style) {
    case CVstWButton::kCheckBox:
        return WS_CHILD | WS_VISIBLE | BS_CHECKBOX;
    case CVstWButton::kRadioButton:
        return WS_CHILD | WS_VISIBLE | BS_RADIOBUTTON;
    default:
        return WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON;
    }
}

// The peer is built while the button's own constructor is still running, so it may use only what
// the button has already set up, such as its view size. A failed window creation leaves the handle
// null, which isValid() reports.
CNativeButtonPeer::CNativeButtonPeer(CVstWButton& b, HWND parent, const char* title, long style, long tag,
                                     const char* tooltipText, const CScaleTransform& frameScale)
    : button(b), scale(frameScale)
{
    const CRect r = scale.toDevice(button.getViewSize());
    // The control identifier is the tag; WM_COMMAND carries its low 16 bits.
    window = CreateWindowExA(0, "BUTTON", title ? title : "", styleBits(style), static_cast<int>(r.left),
                             static_cast<int>(r.top), static_cast<int>(r.width()), static_cast<int>(r.height()), parent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(tag & 0xffff)), instance(), nullptr);
    if (window && tooltipText && *tooltipText)
        addTooltip(tooltipText);
}

CNativeButtonPeer::~CNativeButtonPeer()
{
    // The tooltip subclassed the button: it goes first.
    if (tooltip)
        DestroyWindow(tooltip);
    if (window)
        DestroyWindow(window);
    // WM_SETFONT does not hand the font over to the control, so it is deleted here, after the
    // window that used it is gone.
    if (font)
        DeleteObject(font);
}

void CNativeButtonPeer::addTooltip(const char* text)
{
    platform::win32::initCommonControls();
    const unsigned recordSize = platform::win32::toolRecordSize();
    if (recordSize == 0)
        return; // no usable common controls: a button without a tooltip
    std::array<wchar_t, kTooltipCapacity> wide{};
    // The length −1 includes the terminating zero in the conversion. A text that does not fit
    // makes the call return 0, so it gets no tooltip instead of a shortened one.
    if (MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), kTooltipCapacity - 1) <= 0)
        return;
    tooltip = CreateWindowExW(0, TOOLTIPS_CLASSW, L"", WS_POPUP, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                              CW_USEDEFAULT, nullptr, nullptr, instance(), nullptr);
    if (!tooltip)
        return;
    TTTOOLINFOW tool{};
    tool.cbSize = recordSize;
    // Lets the tooltip watch the button's mouse messages itself, so no messages need to be relayed
    // to it.
    tool.uFlags = TTF_SUBCLASS;
    tool.hwnd = window;
    tool.uId = 0;
    tool.rect = RECT{0, 0, 100, 100};
    tool.hinst = instance();
    tool.lpszText = wide.data();
    if (!SendMessageW(tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool))) {
        // A tooltip without its tool would never show; clearing the handle keeps the destructor
        // from destroying it a second time.
        DestroyWindow(tooltip);
        tooltip = nullptr;
    }
}

void CNativeButtonPeer::refresh()
{
    // Callers must have checked the handle: InvalidateRect with a null window would invalidate all
    // windows. UpdateWindow then paints at once instead of waiting for the message loop.
    InvalidateRect(window, nullptr, TRUE);
    UpdateWindow(window);
}

void CNativeButtonPeer::showState(bool pushed)
{
    if (!window)
        return;
    // Changes the highlight without causing a click notification, so showing a value does not lead
    // back into CVstWButton::click().
    SendMessageW(window, BM_SETSTATE, pushed ? TRUE : FALSE, 0);
    refresh();
}

void CNativeButtonPeer::showCheck(bool checked)
{
    if (!window)
        return;
    SendMessageW(window, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
    refresh();
}

void CNativeButtonPeer::setFont(const char* face, int height, int width)
{
    if (!window)
        return;
    std::array<wchar_t, LF_FACESIZE> wide{};
    MultiByteToWideChar(CP_UTF8, 0, face ? face : "", -1, wide.data(), LF_FACESIZE - 1);
    // A width of 0 lets Windows choose it from the face's proportions. The new font is made before
    // the old one is given up, so a failure leaves the button with its current font.
    HFONT made = CreateFontW(scale.deviceFontSize(height), scale.deviceFontSize(width), 0, 0, FW_NORMAL, FALSE, FALSE,
                             FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                             DEFAULT_PITCH, wide.data());
    if (!made)
        return;
    SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(made), TRUE);
    // The button no longer uses the font before.
    if (font)
        DeleteObject(font);
    font = made;
}

void CNativeButtonPeer::setEnabled(bool on)
{
    if (window)
        EnableWindow(window, on ? TRUE : FALSE);
}

void CNativeButtonPeer::setVisible(bool visible)
{
    if (!window)
        return;
    if (visible) {
        // Placed where the button is on the frame, now that it is attached.
        CRect r = button.getViewSize();
        // Order matters: the rectangle is first moved into frame coordinates and only then scaled
        // to device pixels.
        button.localToFrame(r);
        r = scale.toDevice(r);
        SetWindowPos(window, nullptr, static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.width()),
                     static_cast<int>(r.height()), SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // SW_SHOWNA shows the window without activating it, so the window the user is working in stays
    // active.
    ShowWindow(window, visible ? SW_SHOWNA : SW_HIDE);
}

void CNativeButtonPeer::releaseFocus()
{
    // A clicked Windows button takes the keyboard focus. It is given up only if this button holds
    // it, so focus held by another window is left alone.
    if (window && GetFocus() == window)
        SetFocus(nullptr);
}

std::unique_ptr<CButtonPeer> createButtonPeer(CVstWButton& button, CFrame* frame, const char* title, long style,
                                              const char* tooltip)
{
    // A frame without a window (headless) has no parent for a native
    // button: the toolkit draws it there.
    CPlatformWindow* window = frame ? frame->getPlatformWindow() : nullptr;
    if (window) {
        auto peer = std::make_unique<CNativeButtonPeer>(button, reinterpret_cast<HWND>(window->getNativeHandle()),
                                                        title, style, button.getTag(), tooltip, frame->getScale());
        // If the control could not be created, this peer is discarded and the drawn one below
        // takes over.
        if (peer->isValid())
            return peer;
    }
    return std::make_unique<CDrawnButtonPeer>(button, tooltip);
}
