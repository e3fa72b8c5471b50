// A Win32 window that shows a frame: a child of the host's parent window
// (or a top-level window for tools), of a window class of the module's own.
// It paints on WM_PAINT from the frame's back buffer, the one offscreen
// image it was last shown, and its window procedure hands mouse, keys,
// focus and WM_COMMAND (the native buttons' clicks) to the frame.
//
// Threads: the host's user-interface thread, which owns the window and
// runs its message loop. The host's loop delivers the window's messages;
// dispatchEvents pumps messages itself only for a top-level window.
#pragma once

#include "toolkit/CPlatformWindow.h"

#include <windows.h>

namespace toolkit::win32 {

class Win32Window final : public CPlatformWindow
{
public:
    // parent null: a top-level window with title.
    Win32Window(HWND parent, int width, int height, const char* title);
    ~Win32Window() override;

    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    bool isValid() const { return window != nullptr; }

    bool dispatchEvents(CPlatformWindowEvents& sink) override;
    void present(const CPixelImage& image, const CRect& rect) override;
    void flush() override;
    void takeKeyboardFocus() override;
    void releaseKeyboardFocus() override;
    void setSize(int width, int height) override;
    std::uintptr_t getNativeHandle() const override { return reinterpret_cast<std::uintptr_t>(window); }
    bool closeRequested() const override { return closing; }
    // Inside the window procedure (the frame's end unwinds from one of its
    // events) the window is hidden and deleted once the procedure returns.
    void dispose() override;

private:
    static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void paint();
    void blit(HDC dc, const CRect& rect);
    void trackLeave();
    HBRUSH brushBehind(HWND child);

    HWND window = nullptr;
    HWND parentWindow = nullptr;
    HWND focusBefore = nullptr; // where the keyboard was before an edit took it
    CPlatformWindowEvents* sink = nullptr;
    const CPixelImage* shown = nullptr; // the frame's back buffer, which outlives the window
    // Brushes of the colours behind the native check boxes and radio
    // buttons, so that they sit on the panel they are drawn on.
    struct Backdrop
    {
        COLORREF color = 0;
        HBRUSH brush = nullptr;
    };
    Backdrop backdrops[8] = {};
    bool tracking = false;
    bool closing = false;
    int delivering = 0;    // window procedure calls in progress
    bool disposed = false; // the owner is gone: deleted when delivering is 0
    int width;
    int height;
};

} // namespace toolkit::win32
