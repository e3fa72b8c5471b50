#include "toolkit/CView.h"

#include "toolkit/CBitmap.h"
#include "toolkit/CDrawContext.h"
#include "toolkit/CFrame.h"

#include <algorithm>

CView::CView(const CRect& r) : size(r), mouseableArea(r) {}

CView::CView(const CView& other)
    : CReferenceCounter(other), size(other.size), mouseableArea(other.mouseableArea), background(other.background),
      dirty(true), mouseEnabled(other.mouseEnabled), transparencyEnabled(other.transparencyEnabled),
      visible(other.visible), attributes(other.attributes)
{
}

CView::~CView() = default;

void CView::draw(CDrawContext* context)
{
    if (background && context)
        background->draw(context, size);
    setDirty(false);
}

void CView::drawRect(CDrawContext* context, const CRect& /*updateRect*/)
{
    draw(context);
}

CMouseEventResult CView::onMouseDown(CPoint&, const long&)
{
    return kMouseEventNotImplemented;
}
CMouseEventResult CView::onMouseUp(CPoint&, const long&)
{
    return kMouseEventNotImplemented;
}
CMouseEventResult CView::onMouseMoved(CPoint&, const long&)
{
    return kMouseEventNotImplemented;
}
CMouseEventResult CView::onMouseEntered(CPoint&, const long&)
{
    return kMouseEventNotImplemented;
}
CMouseEventResult CView::onMouseExited(CPoint&, const long&)
{
    return kMouseEventNotImplemented;
}
bool CView::onWheel(const CPoint&, const float&, const long&)
{
    return false;
}
long CView::onKeyDown(CKeyCode&)
{
    return -1;
}
long CView::onKeyUp(CKeyCode&)
{
    return -1;
}

bool CView::hitTest(const CPoint& where, const long /*buttons*/)
{
    // Tests the mouseable area, not size. setViewSize leaves that area alone, so moving a view
    // calls for setMouseableArea as well.
    return mouseableArea.pointInside(where);
}

bool CView::attached(CView* parent)
{
    parentView = parent;
    attachedFlag = true;
    setDirty(true);
    return true;
}

bool CView::removed(CView* /*parent*/)
{
    // The parent links stay set, so an override can still reach parentFrame after calling this.
    attachedFlag = false;
    return true;
}

void CView::setViewSize(const CRect& rect, bool invalidate)
{
    // What the old rectangle covered must be drawn again too.
    if (parentFrame && attachedFlag) {
        // localToFrame changes its argument, hence the copy. This has to happen before size is
        // replaced, and is done even when invalidate is false.
        CRect old = size;
        parentFrame->invalidRect(localToFrame(old));
    }
    size = rect;
    if (invalidate)
        setDirty(true);
}

void CView::setVisible(bool state)
{
    if (visible == state)
        return;
    visible = state;
    if (parentFrame && attachedFlag) {
        CRect r = size;
        // The frame's area is invalidated rather than the view marked dirty, since hiding a view
        // means drawing what lies beneath it.
        parentFrame->invalidRect(localToFrame(r));
    }
}

void CView::setBackground(CBitmap* bitmap)
{
    if (bitmap == background.get())
        return;
    background = bitmap;
    setDirty(true);
}

CFrameEditor* CView::getEditor() const
{
    return parentFrame ? parentFrame->getEditor() : nullptr;
}

CPoint& CView::localToFrame(CPoint& point) const
{
    // Adds the origin of each container below the frame; the view's own origin is not added, as
    // the point is already in container coordinates. In a container at (100, 50), the point (3, 4)
    // becomes (103, 54).
    for (const CView* p = parentView; p && p != static_cast<const CView*>(parentFrame); p = p->parentView)
        point.offset(p->size.left, p->size.top);
    return point;
}

CPoint& CView::frameToLocal(CPoint& point) const
{
    for (const CView* p = parentView; p && p != static_cast<const CView*>(parentFrame); p = p->parentView)
        point.offset(-p->size.left, -p->size.top);
    return point;
}

CRect& CView::localToFrame(CRect& rect) const
{
    // Converting the zero point yields the total shift; the rectangle moves by it and keeps its
    // dimensions.
    CPoint origin(0, 0);
    localToFrame(origin);
    rect.offset(origin.h, origin.v);
    return rect;
}

bool CView::setAttribute(CViewAttributeID id, long inSize, const void* inData)
{
    // A null pointer is accepted with size 0, which stores an empty attribute that still counts as
    // present.
    if (inSize < 0 || (inSize > 0 && !inData))
        return false;
    const auto* bytes = static_cast<const unsigned char*>(inData);
    for (auto& a : attributes)
        if (a.id == id) {
            // Replacing in place keeps one entry per identifier, which the lookups rely on by
            // stopping at the first match.
            a.data.assign(bytes, bytes + inSize);
            return true;
        }
    attributes.push_back({id, std::vector<unsigned char>(bytes, bytes + inSize)});
    return true;
}

bool CView::getAttributeSize(CViewAttributeID id, long& outSize) const
{
    for (const auto& a : attributes)
        if (a.id == id) {
            outSize = static_cast<long>(a.data.size());
            return true;
        }
    return false;
}

bool CView::getAttribute(CViewAttributeID id, long inSize, void* outData, long& outSize) const
{
    for (const auto& a : attributes)
        if (a.id == id) {
            // Data is never cut to fit: a buffer that is too small fails and leaves outSize
            // unchanged. Ask getAttributeSize first.
            if (!outData || inSize < static_cast<long>(a.data.size()))
                return false;
            std::copy(a.data.begin(), a.data.end(), static_cast<unsigned char*>(outData));
            outSize = static_cast<long>(a.data.size());
            return true;
        }
    return false;
}

bool CView::removeAttribute(CViewAttributeID id)
{
    auto it = std::find_if(attributes.begin(), attributes.end(), [id](const Attribute& a) { return a.id == id; });
    if (it == attributes.end())
        return false;
    attributes.erase(it);
    return true;
}
