// The product's about box: a clickable area of the editor whose click shows
// the about bitmap over the whole editor (the splash view, the frame's modal
// view, which then takes every click); a click on the bitmap takes it away
// (unSplash: the box keeps its place and size) and the editor works as
// before. The box draws nothing of its own: at its place the editor shows
// whatever lies beneath it.
//
// Hit test: while the bitmap is shown every point hits; otherwise a point
// within the box's mouse area with the left button down.
//
// Threads: main thread only.
#pragma once

#include "toolkit/CSplashScreen.h"

class CAboutBox : public CSplashScreen
{
public:
    // toDisplay: where the bitmap is shown (the whole editor), from offset
    // in the bitmap. bitmap may be null (nothing is shown then, but the box
    // still takes its clicks).
    CAboutBox(const CRect& size, CControlListener* listener, long tag, CBitmap* bitmap, const CRect& toDisplay,
              const CPoint& offset);

    bool hitTest(const CPoint& where, const long buttons = -1) override;

    bool isShown() const { return value != 0.0f; }

    CLASS_METHODS_NOCOPY(CAboutBox, CSplashScreen)
};
