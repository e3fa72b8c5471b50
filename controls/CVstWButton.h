// A desktop button as a control: push button, check box, radio button or
// kick button. Its value is 0 or 1, and every click toggles it (0 → 1,
// anything else → 0) and reports it: begin edit, the listener's
// valueChanged, end edit.
//
//   style            shows the value as      showsState  showsCheck
//   kPushButton (0)  pushed while 1 (latch)  true        false
//   kCheckBox (1)    its check mark          false       true
//   kRadioButton (2) its check mark          false       true
//   kKickButton (3)  nothing                 false       false
//   any other        as kPushButton          true        false
//
// A shown state or mark is the value truncated towards zero, so setValue
// (0.7) shows a push button released while the value stays 0.7.
//
// What the user sees comes from the button's peer (CButtonPeer): on Linux
// the toolkit draws it (hover, pressed, checked and disabled looks; a click
// is a press and a release inside, and leaving before the release cancels
// it); a native peer puts a desktop button window in its place and reports
// its clicks through handleCommand. The button owns its peer, its font
// description and its texts, so nothing of it outlives it.
//
// Threads: main thread only.
#pragma once

#include "controls/CButtonPeer.h"
#include "toolkit/CControl.h"

#include <array>
#include <cstdint>
#include <memory>

class CVstWButton : public CControl
{
public:
    enum Style
    {
        kPushButton = 0,
        kCheckBox = 1,
        kRadioButton = 2,
        kKickButton = 3,
    };
    static constexpr std::size_t kTitleSize = 256;   // bytes with the NUL
    static constexpr std::size_t kFontFaceSize = 64; // bytes with the NUL

    // frame: the frame the button goes on (a native peer's parent window);
    // title and tooltip are UTF-8 and may be null.
    CVstWButton(const CRect& size, CControlListener* listener, CFrame* frame, long tag, const char* title, long style,
                const char* tooltipUtf8);
    CVstWButton(const CVstWButton& other);
    CVstWButton& operator=(const CVstWButton&) = delete;
    ~CVstWButton() override;

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseEntered(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseExited(CPoint& where, const long& buttons) override;

    // The value as given; the state and check mark follow it (truncated).
    void setValue(float v) override;
    // Shown while attached to a frame, hidden while not.
    bool attached(CView* parent) override;
    bool removed(CView* parent) override;

    // A command of the frame window (a native button's notification): the
    // low 16 bits name the control, the next 16 the notification (0: a
    // click). Answers whether it named this button; a click toggles the
    // value and reports it.
    virtual bool handleCommand(std::uintptr_t command);
    bool onPlatformCommand(std::uintptr_t command) override { return handleCommand(command); }
    // face (UTF-8, cut to 63 bytes), pixel height (0 or less keeps the one
    // before) and width (0: the face's own proportions).
    virtual void setFont(const char* face, int height, int width);
    // A disabled button shows so and takes no clicks.
    virtual void setEnabled(bool on);

    bool showsState() const { return showState; }
    bool showsCheck() const { return showCheck; }
    bool isEnabled() const { return enabled; }
    long getStyle() const { return style; }
    const char* getTitle() const { return title.data(); }
    CFontRef getFont() const { return &font; }
    // The look the button has now.
    CButtonFace getFace() const;
    CButtonPeer* getPeer() const { return peer.get(); }
    // Puts another peer in place of the build's own (a host without native
    // buttons, tests); the old one goes at once, the new one is told the
    // button's state. A null peer is refused.
    void setPeer(std::unique_ptr<CButtonPeer> newPeer);

    CLASS_METHODS(CVstWButton, CControl)

protected:
    // The click: toggle, show, report.
    void click();
    // Tells the peer everything it shows: font, enabled, state, visibility.
    void syncPeer();
    // The value as the native button shows it: truncated towards zero.
    static bool shownOn(float v);

    CFrame* ownerFrame;
    long style;
    bool showState;
    bool showCheck;
    bool enabled = true;
    bool hot = false;      // the mouse rests on the button
    bool tracking = false; // a press began on the button
    bool inside = false;   // ... and the mouse is still on it
    std::array<char, kTitleSize> title{};
    std::array<char, kFontFaceSize> fontFace{};
    CFontDesc font;
    int fontWidth = 0;
    std::unique_ptr<CButtonPeer> peer;
};
