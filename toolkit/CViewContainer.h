// A view holding other views. Children's rectangles are relative to the
// container's top-left corner; the container owns its children (one
// reference each) and forgets them when they are removed or it is deleted.
#pragma once

#include "toolkit/CGeometry.h"
#include "toolkit/CView.h"

#include <vector>

class CViewContainer : public CView
{
public:
    CViewContainer(const CRect& size, CFrame* frame, CBitmap* background = nullptr);
    ~CViewContainer() override;

    // Takes over the caller's reference. A view can be in one container
    // only: adding a view that already has a container, or a null view, is
    // refused (the caller keeps its reference then).
    virtual bool addView(CView* view);
    virtual bool addView(CView* view, const CRect& mouseableArea, bool mouseEnabled = true);
    // withForget drops the container's reference (usually deleting the view).
    virtual bool removeView(CView* view, bool withForget = true);
    virtual bool removeAll(bool withForget = true);
    // deep: also inside child containers.
    bool isChild(const CView* view, bool deep = false) const;
    long getNbViews() const { return static_cast<long>(children.size()); }
    CView* getView(long index) const;
    // The topmost visible child at where (container coordinates of this
    // container's parent, like the container's own size), or none.
    CView* getViewAt(const CPoint& where, bool deep = false) const;

    void setBackgroundColor(const CColor& color);
    CColor getBackgroundColor() const { return backgroundColor; }
    void setBackgroundOffset(const CPoint& offset);
    const CPoint& getBackgroundOffset() const { return backgroundOffset; }

    void draw(CDrawContext* context) override;
    void drawRect(CDrawContext* context, const CRect& updateRect) override;
    virtual void drawBackgroundRect(CDrawContext* context, const CRect& rect);

    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const long& buttons) override;
    bool onWheel(const CPoint& where, const float& distance, const long& buttons) override;

    bool attached(CView* parent) override;
    bool removed(CView* parent) override;

    // Called for a view leaving the tree under this container: drops any
    // pointer to it that the container keeps for mouse tracking.
    virtual void forgetView(const CView* view);
    CView* getMouseDownView() const { return mouseDownView; }

    bool isContainer() const override { return true; }
    CLASS_METHODS_NOCOPY(CViewContainer, CView)

protected:
    // The frame that children receive (the frame itself for CFrame).
    virtual CFrame* frameForChildren() { return parentFrame; }
    void drawChildren(CDrawContext* context, const CRect& updateRect);
    // Unlinks a child taken off the list; its reference is the caller's.
    void releaseChild(CView* view);

    std::vector<CShared<CView>> children;
    CView* mouseDownView = nullptr;
    CColor backgroundColor = kBlackCColor;
    CPoint backgroundOffset;
    bool backgroundColorSet = false;
};
