// The native Windows button of a CVstWButton: a child window of the class
// "BUTTON" on the frame's window, with a common-controls tooltip. Its clicks
// come to the frame's window as WM_COMMAND, which the frame hands to the
// button (CVstWButton::handleCommand).
//
// Ownership: the peer owns the button window, the tooltip window and the
// font it made, and destroys them with itself.
// Scale: the window takes the button's place and its font the size they
// have at the frame's scale, in the window's device pixels.
// Threads: main thread only.
#pragma once

#include "controls/CButtonPeer.h"
#include "toolkit/CScaleTransform.h"

#include <windows.h>

class CNativeButtonPeer : public CButtonPeer
{
public:
    // parent: the frame's window; title: host (ANSI) text; tooltip: UTF-8;
    // scale: the frame's.
    CNativeButtonPeer(CVstWButton& button, HWND parent, const char* title, long style, long tag, const char* tooltip,
                      const CScaleTransform& scale = CScaleTransform());
    ~CNativeButtonPeer() override;
    CNativeButtonPeer(const CNativeButtonPeer&) = delete;
    CNativeButtonPeer& operator=(const CNativeButtonPeer&) = delete;

    bool isValid() const { return window != nullptr; }
    HWND nativeWindow() const { return window; }
    HWND tooltipWindow() const { return tooltip; }

    bool drawnByToolkit() const override { return false; }
    void draw(CDrawContext*, const CRect&, const CButtonFace&) override {}
    void showState(bool pushed) override;
    void showCheck(bool checked) override;
    void setFont(const char* face, int height, int width) override;
    void setEnabled(bool on) override;
    void setVisible(bool visible) override;
    void releaseFocus() override;

    // The native style bits of a button style.
    static DWORD styleBits(long style);
    // Characters of the tooltip text, with the terminating zero.
    static constexpr int kTooltipCapacity = 512;

private:
    void addTooltip(const char* text);
    void refresh();

    CVstWButton& button;
    CScaleTransform scale;
    HWND window = nullptr;
    HWND tooltip = nullptr;
    HFONT font = nullptr;
};
