// Tooltips: when the mouse rests on a view with a tooltip attribute for the
// delay, the text is shown in a small box drawn above all views; moving to
// another view, a click or leaving the frame hides it. The frame owns the
// support once it is made (see the constructor).
#pragma once

#include "toolkit/CGeometry.h"

#include <array>

class CDrawContext;
class CFrame;
class CView;

class CTooltipSupport
{
public:
    // Registers itself with frame, which owns and deletes it from then on.
    explicit CTooltipSupport(CFrame* frame, long delayMs = 1000);
    virtual ~CTooltipSupport() = default;

    CTooltipSupport(const CTooltipSupport&) = delete;
    CTooltipSupport& operator=(const CTooltipSupport&) = delete;

    // where in frame coordinates; view is the view under the mouse or none.
    void onMouseMoved(CView* view, const CPoint& where, long nowMs);
    void onMouseDown();
    void onMouseExited();
    void onIdle(long nowMs);
    void viewRemoved(const CView* view);

    void drawOverlay(CDrawContext* context, const CRect& updateRect);
    bool isShowing() const { return showing; }
    const CRect& getOverlayRect() const { return overlay; }
    const char* getText() const { return text.data(); }
    long getDelay() const { return delay; }

private:
    void hide();

    CFrame* frame;
    long delay;
    CView* view = nullptr;
    CPoint mouse;
    long since = 0;
    bool showing = false;
    CRect overlay;
    std::array<char, 512> text{};
};
