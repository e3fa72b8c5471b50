#include "toolkit/CSplashScreen.h"

#include "toolkit/CBitmap.h"
#include "toolkit/CDrawContext.h"
#include "toolkit/CFrame.h"

CDefaultSplashScreenView::CDefaultSplashScreenView(const CRect& r, CControlListener* l, CBitmap* bitmap,
                                                   const CPoint& o)
    : CControl(r, l, 0, bitmap), offset(o)
{
}

void CDefaultSplashScreenView::draw(CDrawContext* context)
{
    if (background)
        background->draw(context, size, offset);
    oldValue = value;
    setDirty(false);
}

CMouseEventResult CDefaultSplashScreenView::onMouseDown(CPoint&, const long& buttons)
{
    if (!(buttons & kLButton))
        return kMouseEventNotHandled;
    value = 1;
    notifyListener();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

CSplashScreen::CSplashScreen(const CRect& r, CControlListener* l, long t, CBitmap* bitmap, const CRect& display,
                             const CPoint& o)
    : CControl(r, l, t, nullptr), toDisplay(display), displayOffset(o),
      modalView(CShared<CView>::adopt(new CDefaultSplashScreenView(display, this, bitmap, o)))
{
    value = 0;
}

CSplashScreen::~CSplashScreen()
{
    if (parentFrame && parentFrame->getModalView() == modalView.get())
        parentFrame->setModalView(nullptr);
}

void CSplashScreen::draw(CDrawContext*)
{
    // The box itself shows nothing: what is seen at its place is whatever
    // lies beneath it.
    oldValue = value;
    setDirty(false);
}

bool CSplashScreen::hitTest(const CPoint& where, const long buttons)
{
    return CControl::hitTest(where, buttons) && (buttons == -1 || (buttons & kLButton));
}

CMouseEventResult CSplashScreen::onMouseDown(CPoint&, const long& buttons)
{
    if (!(buttons & kLButton))
        return kMouseEventNotHandled;
    value = value != 0 ? 0.0f : 1.0f;
    if (value != 0) {
        if (parentFrame && parentFrame->setModalView(modalView.get())) {
            notifyListener();
        } else {
            value = 0; // nothing is shown, so the box stays off
        }
    }
    setDirty(true);
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

bool CSplashScreen::removed(CView* parent)
{
    if (parentFrame && parentFrame->getModalView() == modalView.get())
        parentFrame->setModalView(nullptr);
    return CControl::removed(parent);
}

void CSplashScreen::valueChanged(CControl* control)
{
    if (control != modalView.get())
        return;
    unSplash();
    notifyListener();
}

void CSplashScreen::unSplash()
{
    value = 0;
    setDirty(true);
    if (parentFrame && parentFrame->getModalView() == modalView.get())
        parentFrame->setModalView(nullptr);
}
