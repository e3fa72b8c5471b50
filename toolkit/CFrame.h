// The root view: owns every view of an editor, its back buffer (one
// offscreen image for the whole frame) and, when given a parent window, a
// native child window that shows it. idle() hands pending window events to
// the views and redraws only what is dirty; without a window the frame is
// headless and renders into its back buffer all the same.
//
// A frame has a scale, fixed when it is made: its size and every view stay
// in view coordinates, while the back buffer and the window have the scaled
// size in device pixels. The frame draws through the scale and divides the
// window's mouse positions back by it, so views behave alike at every scale.
#pragma once

#include "toolkit/CFrameEditor.h"
#include "toolkit/CPlatformWindow.h"
#include "toolkit/CScaleTransform.h"
#include "toolkit/CViewContainer.h"

#include <array>
#include <memory>

class CDrawContext;
class CTooltipSupport;

class CFrame : public CViewContainer, public CPlatformWindowEvents
{
public:
    // systemWindow: the host's parent window (an X11 window id), or null for
    // a headless frame. The frame's origin is always 0, 0; size is in view
    // coordinates, the window gets the scaled size. editor, which may be null,
    // must outlive the frame.
    CFrame(const CRect& size, void* systemWindow, CFrameEditor* editor,
           const CScaleTransform& scale = CScaleTransform());
    ~CFrame() override;

    CFrame(const CFrame&) = delete;
    CFrame& operator=(const CFrame&) = delete;

    // [main thread] Ends the frame for its owner, who must not touch it
    // again: it is deleted at once, or, when this comes from within one of
    // its own event deliveries or idle passes (an editor closed by its host
    // inside a callback of a control), as soon as the outermost of them
    // returns. From the call on the frame asks no editor, takes no event of
    // its window and draws nothing. A frame made with new or make_unique
    // may end this way; one its owner deletes itself must not be in a
    // delivery then.
    void destroy();

    CFrameEditor* getEditor() const { return editor; }
    // For tools: a top-level window instead of a child one.
    bool openTopLevelWindow(const char* title);
    bool hasWindow() const { return window != nullptr; }
    CPlatformWindow* getPlatformWindow() const { return window.get(); }

    // [main thread] Events, tooltips, then the redraw of what is dirty.
    virtual void idle();
    virtual void idleAt(long nowMs);
    // Redraws what is dirty now, without looking at events.
    virtual void drawDirty();
    // The toolkit's idle routine during long mouse operations; the editor
    // limits it to one call per 100 ms.
    void doIdleStuff();

    // Everything is drawn again on the next idle.
    void redraw() { invalidRect(size); }
    // rect in frame coordinates is drawn again on the next idle.
    void invalidRect(const CRect& rect);
    // The size in view coordinates; back buffer and window follow, scaled.
    bool setSize(CCoord width, CCoord height);
    const CScaleTransform& getScale() const { return scale; }
    // The back buffer's (and window's) size in device pixels.
    CRect getDeviceSize() const { return scale.toDevice(size); }

    // A modal view takes every mouse event (moves without a button too) and
    // is drawn above all others. It is not owned by the frame. Setting one
    // while another is set fails.
    bool setModalView(CView* view);
    CView* getModalView() const { return modalView; }

    void setFocusView(CView* view);
    CView* getFocusView() const { return focusView; }

    // Knob mode of the editor (circular 0, relative circular 1, linear 2);
    // circular without an editor.
    long getKnobMode() const;
    // A control's edit begins and ends; the editor tells the host.
    void beginEdit(long tag);
    void endEdit(long tag);

    // Takes ownership of the tooltip support (replacing any before).
    void setTooltipSupport(CTooltipSupport* support);
    CTooltipSupport* getTooltipSupport() const { return tooltips.get(); }

    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const long& buttons) override;
    bool onWheel(const CPoint& where, const float& distance, const long& buttons) override;
    long onKeyDown(CKeyCode& keyCode) override;
    void drawBackgroundRect(CDrawContext* context, const CRect& rect) override;
    void forgetView(const CView* view) override;

    // The back buffer and a PNG of it (headless rendering), in device pixels.
    const CPixelImage* getBackBuffer() const { return backBuffer.get(); }
    CDrawContext* getBackContext() const { return context.get(); }
    bool writePng(const char* path) const;

    // Statistics of the redraws: views drawn by the last idle and in all.
    long getLastViewDraws() const { return lastViewDraws; }
    long getTotalViewDraws() const { return totalViewDraws; }
    CRect getLastRedrawBounds() const { return lastRedrawBounds; }
    // Separate rectangles the last redraw drew (overlapping ones merge).
    long getLastRedrawRects() const { return lastRedrawRects; }
    void countViewDraw() { ++viewDrawsNow; }

    // CPlatformWindowEvents: positions in device pixels of the window.
    void platformMouseDown(const CPoint& where, long buttons) override;
    void platformMouseMoved(const CPoint& where, long buttons) override;
    void platformMouseUp(const CPoint& where, long buttons) override;
    void platformMouseExited() override;
    void platformWheel(const CPoint& where, float distance, long buttons) override;
    bool platformKeyDown(CKeyCode& key) override;
    void platformExpose(const CRect& rect) override;
    void platformFocusLost() override;
    void platformCommand(std::uintptr_t command) override;

    CLASS_METHODS_NOCOPY(CFrame, CViewContainer)

    static long steadyMilliseconds();

protected:
    CFrame* frameForChildren() override { return this; }

private:
    // Holds the frame across one event delivery or idle pass, so that an
    // owner's destroy inside it leaves the frame whole until it unwinds.
    // Its end may delete the frame: nothing of the frame is touched after.
    using Delivery = CShared<CFrame>;

    void collectDirty(CViewContainer* container, CPoint origin);
    void updateHover(const CPoint& where);

    static constexpr std::size_t kMaxRegionRects = 16;

    CFrameEditor* editor;
    CScaleTransform scale;
    std::unique_ptr<CPlatformWindow> window; // ended with dispose, never deleted
    std::unique_ptr<CPixelImage> backBuffer;
    std::unique_ptr<CDrawDevice> device;
    std::unique_ptr<CDrawContext> context;
    CView* modalView = nullptr;
    CView* focusView = nullptr;
    CView* hoverView = nullptr;
    std::unique_ptr<CTooltipSupport> tooltips;
    std::array<CRect, kMaxRegionRects> region{};
    std::size_t regionCount = 0;
    bool inIdle = false;
    bool destroyed = false;
    long viewDrawsNow = 0;
    long lastViewDraws = 0;
    long totalViewDraws = 0;
    CRect lastRedrawBounds;
    long lastRedrawRects = 0;
};
