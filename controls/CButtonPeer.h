// What shows a CVstWButton on screen. The button keeps the state (value,
// style, title, font, enabled) and tells its peer of every change; the peer
// shows it: on Linux the toolkit draws the button (CDrawnButtonPeer), and a
// Windows build puts a native button window and tooltip window in its place.
//
// Ownership: the button owns its peer and deletes it with itself; the peer
// owns everything it makes (native windows, tooltip windows, fonts) and
// frees it in its destructor, so that nothing of a button outlives it or
// piles up with every open of the editor.
//
// Threads: main thread only.
#pragma once

#include "toolkit/CGeometry.h"

#include <memory>

class CDrawContext;
class CFrame;
class CVstWButton;

// The look of a button at one moment, as the toolkit draws it.
struct CButtonFace
{
    enum Kind
    {
        kPush, // push and kick buttons
        kCheckBox,
        kRadio,
    };

    Kind kind = kPush;
    const char* title = "";
    CFontRef font = nullptr;
    bool pressed = false; // held down by the mouse, or a push button latched on
    bool checked = false; // the check mark of a check box or radio button
    bool hot = false;     // the mouse rests on it
    bool enabled = true;
};

class CButtonPeer
{
public:
    virtual ~CButtonPeer() = default;

    // True when the toolkit draws the button and hands it the mouse; a
    // native button window draws itself and reports its clicks through the
    // frame (CVstWButton::handleCommand).
    virtual bool drawnByToolkit() const = 0;
    // Draws face into rect (the button's size); only for drawn peers.
    virtual void draw(CDrawContext* context, const CRect& rect, const CButtonFace& face) = 0;

    // The native button's pushed state and check mark.
    virtual void showState(bool pushed) = 0;
    virtual void showCheck(bool checked) = 0;
    // A font of the given face (UTF-8), height and width (0: the face's own)
    // for the native button; the peer owns it and replaces any before.
    virtual void setFont(const char* face, int height, int width) = 0;
    virtual void setEnabled(bool on) = 0;
    virtual void setVisible(bool visible) = 0;
    // After a click the keyboard focus leaves the button.
    virtual void releaseFocus() = 0;
};

// The peer of this build for button (which it may keep a reference to for
// its life): frame is the frame the button goes on (the native button's
// parent window), title its text, style one of CVstWButton::Style, tooltip
// UTF-8 (empty: none).
std::unique_ptr<CButtonPeer> createButtonPeer(CVstWButton& button, CFrame* frame, const char* title, long style,
                                              const char* tooltip);
