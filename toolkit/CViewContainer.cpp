#include "toolkit/CViewContainer.h"

#include "toolkit/CBitmap.h"
#include "toolkit/CDrawContext.h"
#include "toolkit/CFrame.h"

#include <algorithm>

CViewContainer::CViewContainer(const CRect& r, CFrame* frame, CBitmap* bitmap) : CView(r)
{
    // Set before any child is added, since addView() passes frameForChildren() on to the child
    // even while this container is not attached yet.
    parentFrame = frame;
    setBackground(bitmap);
}

CViewContainer::~CViewContainer()
{
    // Children go without a removed() call: the container is being
    // destroyed, so what they would ask of it is half gone. The list is
    // empty before the first of them goes.
    std::vector<CShared<CView>> going;
    going.swap(children);
    for (const CShared<CView>& child : going)
        child->setParentLinks(nullptr, nullptr);
}

bool CViewContainer::addView(CView* view)
{
    if (!view || view == this || view->getParentView() || isChild(view, true))
        return false;
    children.push_back(CShared<CView>::adopt(view));
    view->setParentLinks(this, frameForChildren());
    if (isAttached() || (static_cast<CView*>(frameForChildren()) == this))
        view->attached(this);
    view->setDirty(true);
    return true;
}

bool CViewContainer::addView(CView* view, const CRect& area, bool enabled)
{
    if (!addView(view))
        return false;
    view->setMouseableArea(area);
    view->setMouseEnabled(enabled);
    return true;
}

void CViewContainer::releaseChild(CView* view)
{
    CFrame* frame = frameForChildren();
    if (frame)
        frame->forgetView(view);
    else
        forgetView(view);
    if (view->isAttached())
        view->removed(this);
    // Its place must be drawn again without it.
    if (frame && isAttached()) {
        CRect r = view->getViewSize();
        frame->invalidRect(view->localToFrame(r));
    }
    view->setParentLinks(nullptr, nullptr);
}

bool CViewContainer::removeView(CView* view, bool withForget)
{
    auto it = std::find(children.begin(), children.end(), view);
    if (it == children.end())
        return false;
    CShared<CView> held = std::move(*it);
    children.erase(it);
    releaseChild(view);
    if (!withForget)
        held.release(); // the caller's reference now
    return true;
}

bool CViewContainer::removeAll(bool withForget)
{
    while (!children.empty()) {
        CShared<CView> held = std::move(children.back());
        children.pop_back();
        releaseChild(held.get());
        if (!withForget)
            held.release(); // the caller's reference now
    }
    return true;
}

bool CViewContainer::isChild(const CView* view, bool deep) const
{
    for (const CShared<CView>& child : children) {
        if (child == view)
            return true;
        if (deep && child->isContainer() && static_cast<const CViewContainer*>(child.get())->isChild(view, true))
            return true;
    }
    return false;
}

CView* CViewContainer::getView(long index) const
{
    if (index < 0 || index >= getNbViews())
        return nullptr;
    return children[static_cast<std::size_t>(index)].get();
}

CView* CViewContainer::getViewAt(const CPoint& where, bool deep) const
{
    CPoint local = where;
    if (static_cast<const CView*>(parentFrame) != this)
        local.offset(-size.left, -size.top);
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        CView* child = it->get();
        if (!child->isVisible() || !child->getViewSize().pointInside(local))
            continue;
        if (deep && child->isContainer())
            if (CView* inner = static_cast<CViewContainer*>(child)->getViewAt(local, true))
                return inner;
        return child;
    }
    return nullptr;
}

void CViewContainer::setBackgroundColor(const CColor& color)
{
    backgroundColor = color;
    backgroundColorSet = true;
    setDirty(true);
}

void CViewContainer::setBackgroundOffset(const CPoint& offset)
{
    backgroundOffset = offset;
    setDirty(true);
}

void CViewContainer::drawBackgroundRect(CDrawContext* context, const CRect& rect)
{
    // rect is in this container's own coordinates.
    if (background) {
        // The part of the bitmap shown moves with rect, so a partial redraw matches a full one:
        // rect.left 30 with an offset of 5 reads from column 35.
        CPoint src(rect.left + backgroundOffset.h, rect.top + backgroundOffset.v);
        background->draw(context, rect, src);
    } else if (!getTransparency()) {
        context->setFillColor(backgroundColor);
        context->fillRect(rect);
    }
}

void CViewContainer::draw(CDrawContext* context)
{
    drawRect(context, size);
}

void CViewContainer::drawRect(CDrawContext* context, const CRect& updateRect)
{
    if (!context)
        return;
    // Children and the background draw in this container's coordinates.
    const bool isRoot = static_cast<CView*>(parentFrame) == this;
    const CPoint saved = context->getOffset();
    CRect saveClip;
    // Read before the offset moves and put back after it is restored, so the clip is set again
    // under the offset it was read under.
    context->getClipRect(saveClip);
    CRect local = updateRect;
    // With size from 10 to 110 and an update from 0 to 50, 10 to 50 remains, which becomes 0 to 40
    // after the shift.
    local.bound(size);
    if (!isRoot) {
        local.offset(-size.left, -size.top);
        context->setOffset(CPoint(saved.h + size.left, saved.v + size.top));
    }
    if (!local.isEmpty()) {
        context->setClipRect(local);
        drawBackgroundRect(context, local);
        drawChildren(context, local);
    }
    context->setOffset(saved);
    context->setClipRect(saveClip);
    setDirty(false);
}

void CViewContainer::drawChildren(CDrawContext* context, const CRect& updateRect)
{
    CRect clip;
    context->getClipRect(clip);
    for (const CShared<CView>& child : children) {
        if (!child->isVisible() || !child->getViewSize().rectOverlap(updateRect))
            continue;
        CRect childClip = child->getViewSize();
        childClip.bound(clip);
        context->setClipRect(childClip);
        child->drawRect(context, updateRect);
        if (parentFrame)
            parentFrame->countViewDraw();
    }
    context->setClipRect(clip);
}

CMouseEventResult CViewContainer::onMouseDown(CPoint& where, const long& buttons)
{
    CPoint local = where;
    if (static_cast<CView*>(parentFrame) != this)
        local.offset(-size.left, -size.top);
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        CView* child = it->get();
        if (!child->isVisible() || !child->getMouseEnabled() || !child->hitTest(local, buttons))
            continue;
        CPoint p = local;
        // The child may remove views (even itself) in its handler; keep it
        // alive across the call.
        const CShared<CView> held(child);
        const CMouseEventResult result = child->onMouseDown(p, buttons);
        const bool stillHere = child->getParentView() == this;
        if (stillHere && result == kMouseEventHandled)
            mouseDownView = child;
        if (result != kMouseEventNotImplemented && result != kMouseEventNotHandled)
            return result;
    }
    return kMouseEventNotHandled;
}

CMouseEventResult CViewContainer::onMouseUp(CPoint& where, const long& buttons)
{
    CView* view = mouseDownView;
    if (!view)
        return kMouseEventNotHandled;
    mouseDownView = nullptr;
    CPoint local = where;
    if (static_cast<CView*>(parentFrame) != this)
        local.offset(-size.left, -size.top);
    const CShared<CView> held(view);
    view->onMouseUp(local, buttons);
    return kMouseEventHandled;
}

CMouseEventResult CViewContainer::onMouseMoved(CPoint& where, const long& buttons)
{
    CView* view = mouseDownView;
    if (!view)
        return kMouseEventNotHandled;
    CPoint local = where;
    if (static_cast<CView*>(parentFrame) != this)
        local.offset(-size.left, -size.top);
    const CShared<CView> held(view);
    const CMouseEventResult result = view->onMouseMoved(local, buttons);
    if (result == kMouseEventNotHandled || result == kMouseEventNotImplemented)
        mouseDownView = nullptr;
    return kMouseEventHandled;
}

bool CViewContainer::onWheel(const CPoint& where, const float& distance, const long& buttons)
{
    CPoint local = where;
    if (static_cast<CView*>(parentFrame) != this)
        local.offset(-size.left, -size.top);
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        CView* child = it->get();
        if (child->isVisible() && child->getMouseEnabled() && child->hitTest(local, buttons))
            return child->onWheel(local, distance, buttons);
    }
    return false;
}

bool CViewContainer::attached(CView* parent)
{
    CView::attached(parent);
    for (const CShared<CView>& child : children) {
        child->setParentLinks(this, parentFrame);
        child->attached(this);
    }
    return true;
}

bool CViewContainer::removed(CView* parent)
{
    for (const CShared<CView>& child : children)
        if (child->isAttached())
            child->removed(this);
    mouseDownView = nullptr;
    return CView::removed(parent);
}

void CViewContainer::forgetView(const CView* view)
{
    if (mouseDownView == view)
        mouseDownView = nullptr;
    for (const CShared<CView>& child : children)
        if (child->isContainer())
            static_cast<CViewContainer*>(child.get())->forgetView(view);
}
