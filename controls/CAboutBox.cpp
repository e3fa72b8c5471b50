/*
 * Leaves construction to CSplashScreen and, while value is non-zero, lets every point hit,
 * whatever the buttons or the mouse area.
 */
#include "controls/CAboutBox.h"

CAboutBox::CAboutBox(const CRect& r, CControlListener* l, long t, CBitmap* bitmap, const CRect& display,
                     const CPoint& o)
    : CSplashScreen(r, l, t, bitmap, display, o)
{
}

bool CAboutBox::hitTest(const CPoint& where, const long buttons)
{
    if (value != 0.0f)
        return true;
    return mouseableArea.pointInside(where) && (buttons & kLButton) != 0;
}
