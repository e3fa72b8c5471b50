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
    static constexpr CCoord kLineHeight = 14;

    void hide();
    // Calls f with each line of the text (split at line breaks).
    template <class F> void forEachLine(F f) const
    {
        std::array<char, 512> line{};
        std::size_t n = 0;
        for (std::size_t i = 0;; ++i) {
            const char c = i < text.size() ? text[i] : 0;
            if (c == '\n' || c == 0) {
                line[n] = 0;
                f(line.data());
                n = 0;
                if (c == 0)
                    return;
            } else if (c != '\r' && n + 1 < line.size()) {
                line[n++] = c;
            }
        }
    }

    CFrame* frame;
    long delay;
    CView* view = nullptr;
    CPoint mouse;
    long since = 0;
    bool showing = false;
    CRect overlay;
    std::array<char, 512> text{};
};
