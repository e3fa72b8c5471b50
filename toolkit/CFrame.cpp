/*
 * Runs the top of the view tree: it routes window events to views, gathers the areas they
 * invalidate and redraws those. In idleAt the window dispatches its events to the platform
 * functions, which convert device pixels to frame coordinates; then tooltips run, and drawDirty
 * paints into the back buffer and shows the changed parts. A modal view stands outside the list of
 * children and, while set, comes before them for clicks, wheel and hover. Focus, hover and modal
 * view are plain pointers that forgetView must clear when a view goes.
 */
#include "toolkit/CFrame.h"

#include "toolkit/CDrawContext.h"
#include "toolkit/CTooltipSupport.h"

#include <chrono>

// The frame's own origin is (0, 0): r from (10, 10) to (210, 110) becomes 200 × 100. setSize runs
// before the window is made, so that the back buffer comes first; if it fails, there is no context
// and drawDirty does nothing.
CFrame::CFrame(const CRect& r, void* systemWindow, CFrameEditor* owner, const CScaleTransform& transform)
    : CViewContainer(CRect(0, 0, r.width(), r.height()), this), editor(owner), scale(transform)
{
    setAttachedFlag(true);
    setSize(size.width(), size.height());
    if (systemWindow) {
        const CRect pixels = getDeviceSize();
        window = createPlatformWindow(systemWindow, static_cast<int>(pixels.width()), static_cast<int>(pixels.height()),
                                      nullptr);
    }
}

CFrame::~CFrame()
{
    // Views are torn down while the frame is still whole, so that their
    // removed() may still talk to it.
    if (modalView)
        setModalView(nullptr);
    focusView = nullptr;
    hoverView = nullptr;
    removeAll(true);
    tooltips.reset();
    // The window may be the one whose event this frame's end unwinds from.
    if (window)
        window.release()->dispose();
}

void CFrame::destroy()
{
    // The flag turns away further platform events, and the null editor keeps late edits and idle
    // calls from reaching the owner. forget() may delete the frame, so nothing may follow it.
    destroyed = true;
    editor = nullptr;
    forget(); // the owner's reference; a delivery in progress holds its own
}

bool CFrame::openTopLevelWindow(const char* title)
{
    const CRect pixels = getDeviceSize();
    if (window)
        window.release()->dispose();
    window = createPlatformWindow(nullptr, static_cast<int>(pixels.width()), static_cast<int>(pixels.height()), title);
    redraw();
    return window != nullptr;
}

long CFrame::steadyMilliseconds()
{
    using namespace std::chrono;
    return static_cast<long>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void CFrame::idle()
{
    idleAt(steadyMilliseconds());
}

// nowMs must come from the clock of steadyMilliseconds, since updateHover gives the tooltips that
// time too. inIdle stops a handler that calls idle() from starting a second pass inside this one.
void CFrame::idleAt(long nowMs)
{
    if (inIdle || destroyed)
        return;
    const Delivery delivery(this);
    inIdle = true;
    if (window && !window->dispatchEvents(*this))
        window.release()->dispose(); // the display went away; carry on headless
    // An event handler may have called destroy(), so the flag is read again. Drawing comes after
    // the events, so that what they changed shows in the same pass.
    if (!destroyed) {
        if (tooltips)
            tooltips->onIdle(nowMs);
        drawDirty();
    }
    inIdle = false;
}

void CFrame::doIdleStuff()
{
    if (editor)
        editor->doIdleStuff();
}

void CFrame::invalidRect(const CRect& rect)
{
    CRect r = rect;
    r.bound(size);
    if (r.isEmpty())
        return;
    // Overlapping or touching rectangles merge, so that the region stays a
    // short list of disjoint parts.
    bool merged = true;
    // A union enlarges r, which may now touch rectangles already passed, so the search starts
    // over. It ends because every merge removes one entry.
    while (merged) {
        merged = false;
        for (std::size_t i = 0; i < regionCount; ++i) {
            // Growing by one pixel makes neighbours count: (0, 0, 10, 10) and a new (10, 0, 20,
            // 10) become (0, 0, 20, 10).
            CRect grown = region[i];
            grown.inset(-1, -1);
            if (grown.rectOverlap(r)) {
                r.unite(region[i]);
                region[i] = region[--regionCount];
                merged = true;
                break;
            }
        }
    }
    // A full list collapses into one rectangle around everything: more is redrawn, but no area is
    // lost and the array cannot overflow.
    if (regionCount == kMaxRegionRects) {
        for (std::size_t i = 1; i < regionCount; ++i)
            r.unite(region[i]);
        r.unite(region[0]);
        regionCount = 0;
    }
    region[regionCount++] = r;
}

// origin is the container's position in the frame: with origin (100, 50), a child at (5, 5, 25,
// 25) is reported as (105, 55, 125, 75). A dirty child adds its whole rectangle and is not
// searched further; an invisible one is skipped with all it contains.
void CFrame::collectDirty(CViewContainer* container, CPoint origin)
{
    for (long i = 0; i < container->getNbViews(); ++i) {
        CView* child = container->getView(i);
        if (!child->isVisible())
            continue;
        CRect r = child->getViewSize();
        r.offset(origin.h, origin.v);
        if (child->isDirty())
            invalidRect(r);
        else if (child->isContainer())
            collectDirty(static_cast<CViewContainer*>(child), CPoint(r.left, r.top));
    }
}

// Within a rectangle the tree is painted first, then the modal view, then the tooltip, so that the
// later ones lie on top.
void CFrame::drawDirty()
{
    if (!context)
        return;
    if (CView::isDirty())
        invalidRect(size);
    collectDirty(this, CPoint(0, 0));
    if (modalView && modalView->isDirty())
        invalidRect(modalView->getViewSize());
    viewDrawsNow = 0;
    if (regionCount == 0) {
        lastViewDraws = 0;
        lastRedrawRects = 0;
        return;
    }
    CRect bounds;
    // Take the list first: views may invalidate again while drawing.
    std::array<CRect, kMaxRegionRects> parts = region;
    const std::size_t count = regionCount;
    regionCount = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const CRect& r = parts[i];
        context->setOffset(CPoint(0, 0));
        context->resetClipRect();
        drawRect(context.get(), r);
        if (modalView && modalView->isVisible() && modalView->getViewSize().rectOverlap(r)) {
            CRect clip = modalView->getViewSize();
            clip.bound(r);
            context->setClipRect(clip);
            modalView->drawRect(context.get(), r);
            ++viewDrawsNow;
        }
        if (tooltips && tooltips->isShowing() && tooltips->getOverlayRect().rectOverlap(r)) {
            context->setClipRect(r);
            tooltips->drawOverlay(context.get(), r);
        }
        context->resetClipRect();
        if (window)
            window->present(*backBuffer, scale.toDevice(r));
        bounds.unite(r);
    }
    if (window)
        window->flush();
    lastRedrawBounds = bounds;
    lastRedrawRects = static_cast<long>(count);
    lastViewDraws = viewDrawsNow;
    totalViewDraws += viewDrawsNow;
}

// Answers false, with the old size and buffer kept, when the size is empty or too large or no
// image can be made. The limit also holds after scaling: 10000 at factor 2 is 20000, above 16384.
bool CFrame::setSize(CCoord width, CCoord height)
{
    if (width <= 0 || height <= 0 || width > drawBackend::kMaxImageSide || height > drawBackend::kMaxImageSide)
        return false;
    const CCoord deviceWidth = scale.toDevice(width), deviceHeight = scale.toDevice(height);
    if (deviceWidth > drawBackend::kMaxImageSide || deviceHeight > drawBackend::kMaxImageSide)
        return false;
    if (backBuffer && backBuffer->getWidth() == deviceWidth && backBuffer->getHeight() == deviceHeight) {
        size = CRect(0, 0, width, height);
        mouseableArea = size;
        return true;
    }
    auto image = drawBackend::createImage(static_cast<int>(deviceWidth), static_cast<int>(deviceHeight));
    if (!image)
        return false;
    // Context and device refer to the old buffer, so they go before it is replaced.
    context.reset();
    device.reset();
    backBuffer = std::move(image);
    device = drawBackend::createDevice(*backBuffer);
    context = std::make_unique<CDrawContext>(device.get(), backBuffer.get(), scale);
    size = CRect(0, 0, width, height);
    mouseableArea = size;
    regionCount = 0;
    if (window)
        window->setSize(static_cast<int>(deviceWidth), static_cast<int>(deviceHeight));
    redraw();
    return true;
}

void CFrame::drawBackgroundRect(CDrawContext* ctx, const CRect& rect)
{
    // A transparent frame starts from nothing rather than from what the
    // back buffer held before.
    if (getTransparency() || background)
        ctx->clearRect(rect);
    CViewContainer::drawBackgroundRect(ctx, rect);
}

// Null takes the current modal view away. Until then a second view is refused, as is one that
// already has a parent. There is no forget() here for the view let go, so that is left to the
// caller.
bool CFrame::setModalView(CView* view)
{
    if (view && modalView)
        return false;
    if (view && (view->getParentView() || view == this))
        return false;
    if (modalView) {
        CView* old = modalView;
        modalView = nullptr;
        CViewContainer::forgetView(old);
        if (focusView == old)
            focusView = nullptr;
        if (hoverView == old)
            hoverView = nullptr;
        if (tooltips)
            tooltips->viewRemoved(old);
        old->removed(this);
        old->setParentLinks(nullptr, nullptr);
        invalidRect(old->getViewSize());
    }
    if (view) {
        modalView = view;
        view->setParentLinks(this, this);
        view->attached(this);
        view->setDirty(true);
        // Whatever was dragged or hovered below loses the mouse.
        mouseDownView = nullptr;
    }
    return true;
}

// focusView changes before the callbacks, so looseFocus() already meets the new state. It may
// itself move the focus, which is why the member and not the argument is read afterwards.
void CFrame::setFocusView(CView* view)
{
    if (view == focusView)
        return;
    CView* old = focusView;
    focusView = view;
    if (old)
        old->looseFocus();
    if (focusView) {
        focusView->takeFocus();
        if (window)
            window->takeKeyboardFocus();
    } else if (window) {
        window->releaseKeyboardFocus();
    }
}

long CFrame::getKnobMode() const
{
    return editor ? editor->knobMode() : 0;
}

void CFrame::beginEdit(long tag)
{
    if (editor)
        editor->beginEdit(static_cast<int>(tag));
}

void CFrame::endEdit(long tag)
{
    if (editor)
        editor->endEdit(static_cast<int>(tag));
}

// Takes ownership. Without the test, resetting to the pointer already held would delete the object
// and keep the pointer.
void CFrame::setTooltipSupport(CTooltipSupport* support)
{
    if (support == tooltips.get())
        return;
    tooltips.reset(support);
}

CMouseEventResult CFrame::onMouseDown(CPoint& where, const long& buttons)
{
    if (tooltips)
        tooltips->onMouseDown();
    // A click outside the focused view ends its editing.
    if (focusView) {
        CPoint local = where;
        focusView->frameToLocal(local);
        if (!focusView->hitTest(local, buttons))
            setFocusView(nullptr);
    }
    if (modalView) {
        if (!modalView->isVisible() || !modalView->getMouseEnabled() || !modalView->hitTest(where, buttons))
            return kMouseEventHandled; // the modal view swallows clicks elsewhere
        // Kept alive across its handler, which may remove it.
        const CShared<CView> view(modalView);
        CPoint p = where;
        const CMouseEventResult result = view->onMouseDown(p, buttons);
        // The handler may have closed the modal view; only one still in place may receive the
        // drag.
        if (result == kMouseEventHandled && modalView == view.get())
            mouseDownView = view.get();
        return result;
    }
    return CViewContainer::onMouseDown(where, buttons);
}

CMouseEventResult CFrame::onMouseUp(CPoint& where, const long& buttons)
{
    return CViewContainer::onMouseUp(where, buttons);
}

CMouseEventResult CFrame::onMouseMoved(CPoint& where, const long& buttons)
{
    if (mouseDownView) {
        const CMouseEventResult result = CViewContainer::onMouseMoved(where, buttons);
        doIdleStuff();
        return result;
    }
    // A modal view (a list that follows the pointer) sees the moves too.
    if (modalView && modalView->isVisible()) {
        CPoint p = where;
        modalView->onMouseMoved(p, buttons);
    }
    updateHover(where);
    return kMouseEventHandled;
}

// While a modal view is set, no other view can be hovered. Exit is sent before enter, and
// hoverView changes between the two; the tooltips hear of the move even when the view is the same
// or null.
void CFrame::updateHover(const CPoint& where)
{
    CView* view =
        modalView ? (modalView->getViewSize().pointInside(where) ? modalView : nullptr) : getViewAt(where, true);
    if (view != hoverView) {
        CPoint p = where;
        if (hoverView)
            hoverView->onMouseExited(p, 0);
        hoverView = view;
        if (hoverView) {
            CPoint local = where;
            hoverView->frameToLocal(local);
            hoverView->onMouseEntered(local, 0);
        }
    }
    if (tooltips)
        tooltips->onMouseMoved(view, where, steadyMilliseconds());
}

bool CFrame::onWheel(const CPoint& where, const float& distance, const long& buttons)
{
    // Outside the modal view the wheel counts as handled, so that nothing beneath it scrolls.
    if (modalView)
        return modalView->hitTest(where, buttons) ? modalView->onWheel(where, distance, buttons) : true;
    return CViewContainer::onWheel(where, distance, buttons);
}

long CFrame::onKeyDown(CKeyCode& keyCode)
{
    long result = -1;
    if (focusView)
        result = focusView->onKeyDown(keyCode);
    if (result == -1 && modalView)
        result = modalView->onKeyDown(keyCode);
    return result;
}

void CFrame::forgetView(const CView* view)
{
    if (focusView == view)
        focusView = nullptr;
    if (hoverView == view)
        hoverView = nullptr;
    if (modalView == view)
        setModalView(nullptr);
    if (tooltips)
        tooltips->viewRemoved(view);
    // Views inside a removed container go with it.
    if (view && view->isContainer()) {
        // The focused or hovered view may sit deep inside the container, so isChild is asked to
        // search below the first level; a pointer left behind would dangle once the container is
        // deleted.
        auto* c = static_cast<const CViewContainer*>(view);
        if (focusView && c->isChild(focusView, true))
            focusView = nullptr;
        if (hoverView && c->isChild(hoverView, true))
            hoverView = nullptr;
        if (tooltips)
            for (long i = 0; i < c->getNbViews(); ++i)
                tooltips->viewRemoved(c->getView(i));
    }
    CViewContainer::forgetView(view);
}

bool CFrame::writePng(const char* path) const
{
    return backBuffer && drawBackend::writePng(*backBuffer, path);
}

// The position arrives in device pixels. The Delivery is made before a handler can run, since one
// may call destroy() and the frame must last until this call returns.
void CFrame::platformMouseDown(const CPoint& where, long buttons)
{
    if (destroyed)
        return;
    const Delivery delivery(this);
    CPoint p = scale.toLocal(where);
    onMouseDown(p, buttons);
}

void CFrame::platformMouseMoved(const CPoint& where, long buttons)
{
    if (destroyed)
        return;
    const Delivery delivery(this);
    CPoint p = scale.toLocal(where);
    onMouseMoved(p, buttons);
}

void CFrame::platformMouseUp(const CPoint& where, long buttons)
{
    if (destroyed)
        return;
    const Delivery delivery(this);
    CPoint p = scale.toLocal(where);
    onMouseUp(p, buttons);
}

void CFrame::platformMouseExited()
{
    if (destroyed)
        return;
    const Delivery delivery(this);
    if (hoverView) {
        CPoint p;
        hoverView->onMouseExited(p, 0);
        hoverView = nullptr;
    }
    if (tooltips)
        tooltips->onMouseExited();
}

void CFrame::platformWheel(const CPoint& where, float distance, long buttons)
{
    if (destroyed)
        return;
    const Delivery delivery(this);
    onWheel(scale.toLocal(where), distance, buttons);
}

bool CFrame::platformKeyDown(CKeyCode& key)
{
    if (destroyed)
        return false;
    const Delivery delivery(this);
    // Only 1 counts as used; 0 and -1 both answer false.
    return onKeyDown(key) == 1;
}

// rect is in device pixels, hence the bound to the buffer's sides and not to size. No view draws
// here.
void CFrame::platformExpose(const CRect& rect)
{
    if (destroyed)
        return;
    // The back buffer still holds the picture; show it again.
    if (window && backBuffer) {
        CRect r = rect;
        r.bound(CRect(0, 0, backBuffer->getWidth(), backBuffer->getHeight()));
        if (!r.isEmpty()) {
            window->present(*backBuffer, r);
            window->flush();
        }
    }
}

namespace {

// Goes depth first, a view before its children, until one answers true. The walk then ends at
// once, so it does not go on through a list that the command may have changed.
bool offerCommand(CViewContainer* container, std::uintptr_t command)
{
    for (long i = 0; i < container->getNbViews(); ++i) {
        CView* child = container->getView(i);
        if (child->onPlatformCommand(command))
            return true;
        if (child->isContainer() && offerCommand(static_cast<CViewContainer*>(child), command))
            return true;
    }
    return false;
}

} // namespace

void CFrame::platformCommand(std::uintptr_t command)
{
    if (destroyed)
        return;
    const Delivery delivery(this);
    offerCommand(this, command);
}

void CFrame::platformFocusLost()
{
    // Keep the edit open: hosts move the focus around freely, and the text
    // is committed by Return or by a click elsewhere.
}
