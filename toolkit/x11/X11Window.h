// An xcb window that shows a frame: a child of the host's parent window (or
// a top-level window for tools). Each window has its own connection, so
// that editors of several plug-in instances never share event queues;
// events are read without waiting when the frame asks for them.
#pragma once

#include "toolkit/CPlatformWindow.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <vector>

namespace toolkit::x11 {

class X11Window final : public CPlatformWindow
{
public:
    // parent 0: a top-level window on the default screen.
    X11Window(xcb_connection_t* connection, int screenNumber, xcb_window_t parent, int width, int height,
              const char* title);
    ~X11Window() override;

    X11Window(const X11Window&) = delete;
    X11Window& operator=(const X11Window&) = delete;

    bool isValid() const { return window != 0; }

    bool dispatchEvents(CPlatformWindowEvents& sink) override;
    void present(const CPixelImage& image, const CRect& rect) override;
    void flush() override;
    void takeKeyboardFocus() override;
    void releaseKeyboardFocus() override;
    void setSize(int width, int height) override;
    std::uintptr_t getNativeHandle() const override { return window; }
    bool closeRequested() const override { return closing; }

private:
    void loadKeyboardMapping();
    std::uint32_t keysymFor(xcb_keycode_t code, bool shifted) const;
    void dispatch(xcb_generic_event_t* event, CPlatformWindowEvents& sink);
    // kDoubleClick when this press completes a double click, else 0.
    long doubleClickBit(const xcb_button_press_event_t* event);

    xcb_connection_t* connection;
    xcb_screen_t* screen = nullptr;
    xcb_window_t window = 0;
    xcb_window_t parentWindow = 0; // the host's window; the root for a top-level window
    bool focusTaken = false;
    xcb_gcontext_t gc = 0;
    xcb_atom_t deleteWindowAtom = 0;
    bool closing = false;
    bool directPixels = false; // 24-bit TrueColor in 32-bit LSB pixels: no conversion
    int width;
    int height;
    std::uint32_t maxRequestBytes = 0;
    std::vector<std::uint32_t> rowBuffer; // one presented rectangle, sized once per window size
    xcb_keycode_t minKeycode = 0;
    int keysymsPerCode = 0;
    std::vector<std::uint32_t> keysyms;
    struct PressSeen
    {
        xcb_button_t button = 0;
        xcb_timestamp_t time = 0;
        std::int16_t x = 0;
        std::int16_t y = 0;
    } lastPress;
};

} // namespace toolkit::x11
