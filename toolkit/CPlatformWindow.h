// The narrow window interface under the frame: a native window that shows
// the frame's back buffer and hands its input events to the frame. The X11
// back end lives in toolkit/x11, the Win32 one in toolkit/win32.
// Events reach the frame on the host's user-interface thread only: from
// dispatchEvents, which the frame calls on the host's idle calls (X11), or
// from the window procedure while the host's message loop runs (Win32), so
// no thread of our own is needed.
#pragma once

#include "toolkit/CDrawDevice.h"
#include "toolkit/CGeometry.h"

#include <cstdint>
#include <memory>

class CPlatformWindowEvents
{
public:
    virtual ~CPlatformWindowEvents() = default;

    // Positions are in window pixels; buttons combine CButton bits.
    virtual void platformMouseDown(const CPoint& where, long buttons) = 0;
    virtual void platformMouseMoved(const CPoint& where, long buttons) = 0;
    virtual void platformMouseUp(const CPoint& where, long buttons) = 0;
    virtual void platformMouseExited() = 0;
    // distance: +1 per wheel step away from the user.
    virtual void platformWheel(const CPoint& where, float distance, long buttons) = 0;
    virtual bool platformKeyDown(CKeyCode& key) = 0;
    virtual void platformExpose(const CRect& rect) = 0;
    virtual void platformFocusLost() = 0;
    // A command message of the window (WM_COMMAND's first parameter: a
    // native child's identifier and notification). Only Win32 has them.
    virtual void platformCommand(std::uintptr_t) {}
};

class CPlatformWindow
{
public:
    virtual ~CPlatformWindow() = default;

    // Delivers the events that are already pending; never waits. Answers
    // false when the connection to the display is gone.
    virtual bool dispatchEvents(CPlatformWindowEvents& sink) = 0;
    // Shows rect of image (window pixels, image the window's size).
    virtual void present(const CPixelImage& image, const CRect& rect) = 0;
    virtual void flush() = 0;
    virtual void takeKeyboardFocus() = 0;
    // Hands the keyboard back to the host's window once editing ends.
    virtual void releaseKeyboardFocus() = 0;
    virtual void setSize(int width, int height) = 0;
    // The native window handle (an X11 window id, an HWND).
    virtual std::uintptr_t getNativeHandle() const = 0;
    // A top-level window whose close box was used.
    virtual bool closeRequested() const = 0;
    // Ends the window for its owner: at once, or, when this comes from
    // within the window's own delivery of an event (Win32's window
    // procedure), once that delivery returns. The sink hears nothing more.
    virtual void dispose() { delete this; }
};

// Made by the platform library. parent is the host's window handle; null
// makes a top-level window with title (for tools). Answers null when there
// is no display or the parent is not usable.
std::unique_ptr<CPlatformWindow> createPlatformWindow(void* parent, int width, int height, const char* title);

// [main thread] The scale the desktop asks user interfaces to take (X11:
// the Xft.dpi resource over 96), or 0 when it asks none or there is no
// display. Asks the display each time.
double platformDisplayScale();
