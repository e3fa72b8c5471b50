// Everything of the view toolkit in one include.
#pragma once

#include "toolkit/CAnimKnob.h"
#include "toolkit/CBitmap.h"
#include "toolkit/CControl.h"
#include "toolkit/CControlListener.h"
#include "toolkit/CDrawContext.h"
#include "toolkit/CFrame.h"
#include "toolkit/CGeometry.h"
#include "toolkit/CKnob.h"
#include "toolkit/CParamDisplay.h"
#include "toolkit/CSlider.h"
#include "toolkit/CSplashScreen.h"
#include "toolkit/CTextEdit.h"
#include "toolkit/CTooltipSupport.h"
#include "toolkit/CView.h"
#include "toolkit/CViewContainer.h"
#include "toolkit/CVuMeter.h"
