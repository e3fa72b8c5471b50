// The base of every view. A view's rectangle (size) is in the coordinates of
// its container; mouse positions reach it in the same coordinates. Views are
// reference counted and belong to the container they are added to.
//
// Dirty flags: setDirty(true) (or invalid()) asks for a redraw on the frame's
// next idle; a view's draw() ends by marking itself clean. The flag is
// atomic because the editor may mark views dirty from the audio thread.
#pragma once

#include "toolkit/CGeometry.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

class CBitmap;
class CDrawContext;
class CFrame;
class CFrameEditor;
class CViewContainer;

using CViewAttributeID = unsigned long;
// Tooltip text of a view: UTF-8, the size includes the terminating zero.
inline constexpr CViewAttributeID kCViewTooltipAttribute = 0x74746970; // "ttip"

// Type test, class name and copy for one class; parent is its base class.
#define CLASS_METHODS(name, parent)                                                                                    \
    bool isTypeOf(const char* s) const override                                                                        \
    {                                                                                                                  \
        return std::strcmp(s, #name) == 0 || parent::isTypeOf(s);                                                      \
    }                                                                                                                  \
    const char* getClassName() const override                                                                          \
    {                                                                                                                  \
        return #name;                                                                                                  \
    }                                                                                                                  \
    CView* newCopy() const override                                                                                    \
    {                                                                                                                  \
        return new name(*this);                                                                                        \
    }

#define CLASS_METHODS_NOCOPY(name, parent)                                                                             \
    bool isTypeOf(const char* s) const override                                                                        \
    {                                                                                                                  \
        return std::strcmp(s, #name) == 0 || parent::isTypeOf(s);                                                      \
    }                                                                                                                  \
    const char* getClassName() const override                                                                          \
    {                                                                                                                  \
        return #name;                                                                                                  \
    }                                                                                                                  \
    CView* newCopy() const override                                                                                    \
    {                                                                                                                  \
        return nullptr;                                                                                                \
    }

class CView : public CReferenceCounter
{
public:
    explicit CView(const CRect& size);
    CView(const CView& other);
    CView& operator=(const CView&) = delete;
    ~CView() override;

    virtual void draw(CDrawContext* context);
    // Draws the part of the view within updateRect (container coordinates);
    // plain views draw themselves whole and rely on the clip.
    virtual void drawRect(CDrawContext* context, const CRect& updateRect);

    virtual CMouseEventResult onMouseDown(CPoint& where, const long& buttons);
    virtual CMouseEventResult onMouseUp(CPoint& where, const long& buttons);
    virtual CMouseEventResult onMouseMoved(CPoint& where, const long& buttons);
    virtual CMouseEventResult onMouseEntered(CPoint& where, const long& buttons);
    virtual CMouseEventResult onMouseExited(CPoint& where, const long& buttons);
    virtual bool onWheel(const CPoint& where, const float& distance, const long& buttons);
    // Answers 1 when handled, -1 otherwise (the host's convention).
    virtual long onKeyDown(CKeyCode& keyCode);
    virtual long onKeyUp(CKeyCode& keyCode);

    virtual bool hitTest(const CPoint& where, const long buttons = -1);

    // Called when the view enters or leaves a container that is on a frame.
    virtual bool attached(CView* parent);
    virtual bool removed(CView* parent);
    bool isAttached() const { return attachedFlag; }

    // Keyboard focus, given by the frame.
    virtual void takeFocus() {}
    virtual void looseFocus() {}
    virtual bool wantsFocus() const { return false; }
    // A command message of the frame's window (Win32's WM_COMMAND, first
    // parameter) offered to every view until one answers that it was its own.
    virtual bool onPlatformCommand(std::uintptr_t) { return false; }

    virtual void setDirty(bool state = true) { dirty.store(state, std::memory_order_relaxed); }
    virtual bool isDirty() const { return dirty.load(std::memory_order_relaxed); }
    void invalid() { setDirty(true); }

    virtual void setViewSize(const CRect& rect, bool invalidate = true);
    CRect& getViewSize(CRect& rect) const
    {
        rect = size;
        return rect;
    }
    const CRect& getViewSize() const { return size; }
    CCoord getWidth() const { return size.width(); }
    CCoord getHeight() const { return size.height(); }
    virtual void setMouseableArea(const CRect& rect) { mouseableArea = rect; }
    CRect& getMouseableArea(CRect& rect) const
    {
        rect = mouseableArea;
        return rect;
    }
    const CRect& getMouseableArea() const { return mouseableArea; }

    virtual void setMouseEnabled(bool state = true) { mouseEnabled = state; }
    bool getMouseEnabled() const { return mouseEnabled; }
    virtual void setTransparency(bool state) { transparencyEnabled = state; }
    bool getTransparency() const { return transparencyEnabled; }
    virtual void setVisible(bool state);
    bool isVisible() const { return visible; }

    // The view keeps a reference on its background.
    virtual void setBackground(CBitmap* bitmap);
    CBitmap* getBackground() const { return background.get(); }

    CFrame* getFrame() const { return parentFrame; }
    CView* getParentView() const { return parentView; }
    // The editor of the frame the view is on, or none.
    CFrameEditor* getEditor() const;

    // Converts between this view's container coordinates and the frame's.
    CPoint& localToFrame(CPoint& point) const;
    CPoint& frameToLocal(CPoint& point) const;
    CRect& localToFrame(CRect& rect) const;

    // Attributes: copies of inSize bytes under an identifier.
    bool setAttribute(CViewAttributeID id, long inSize, const void* inData);
    bool getAttributeSize(CViewAttributeID id, long& outSize) const;
    bool getAttribute(CViewAttributeID id, long inSize, void* outData, long& outSize) const;
    bool removeAttribute(CViewAttributeID id);

    virtual bool isTypeOf(const char* s) const { return std::strcmp(s, "CView") == 0; }
    virtual const char* getClassName() const { return "CView"; }
    virtual CView* newCopy() const { return new CView(*this); }
    virtual bool isContainer() const { return false; }

    // Set by containers; not for general use.
    void setParentLinks(CView* parent, CFrame* frame)
    {
        parentView = parent;
        parentFrame = frame;
    }
    void setAttachedFlag(bool state) { attachedFlag = state; }

protected:
    CRect size;
    CRect mouseableArea;
    CFrame* parentFrame = nullptr;
    CView* parentView = nullptr;
    CShared<CBitmap> background;

private:
    struct Attribute
    {
        CViewAttributeID id;
        std::vector<unsigned char> data;
    };
    std::atomic<bool> dirty{true};
    bool mouseEnabled = true;
    bool transparencyEnabled = false;
    bool visible = true;
    bool attachedFlag = false;
    std::vector<Attribute> attributes;
};
