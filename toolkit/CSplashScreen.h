// A clickable area that shows a bitmap over the frame: a left click makes
// the splash view (the bitmap in its display rectangle) the frame's modal
// view; a click on that view takes it away again (unSplash). The splash
// screen owns its splash view; the value is 1 while it is shown.
#pragma once

#include "toolkit/CControl.h"

class CDefaultSplashScreenView : public CControl
{
public:
    CDefaultSplashScreenView(const CRect& size, CControlListener* listener, CBitmap* background, const CPoint& offset);
    CDefaultSplashScreenView(const CDefaultSplashScreenView& other) = default;

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;

    CLASS_METHODS(CDefaultSplashScreenView, CControl)

protected:
    CPoint offset;
};

class CSplashScreen : public CControl, public CControlListener
{
public:
    CSplashScreen(const CRect& size, CControlListener* listener, long tag, CBitmap* background, const CRect& toDisplay,
                  const CPoint& offset);
    ~CSplashScreen() override;

    CSplashScreen(const CSplashScreen&) = delete;
    CSplashScreen& operator=(const CSplashScreen&) = delete;

    void draw(CDrawContext* context) override;
    bool hitTest(const CPoint& where, const long buttons = -1) override;
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    bool removed(CView* parent) override;

    // The splash view reports its click here.
    void valueChanged(CControl* control) override;
    // Takes the splash view off the frame; value ← 0.
    virtual void unSplash();

    CView* getSplashView() const { return modalView.get(); }
    const CRect& getDisplayRect() const { return toDisplay; }
    const CPoint& getDisplayOffset() const { return displayOffset; }

    CLASS_METHODS_NOCOPY(CSplashScreen, CControl)

protected:
    CRect toDisplay;
    CPoint displayOffset;
    CShared<CView> modalView;
};
