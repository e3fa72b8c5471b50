// The button drawn with the toolkit, where the desktop offers no native
// button to put on the frame's window (Linux): a push button, check box or
// radio button in the light desktop look, with hover, pressed, checked and
// disabled faces. The button hands the mouse to itself through the toolkit;
// the tooltip is the button's tooltip attribute, which the frame's tooltip
// support shows.
#pragma once

#include "controls/CButtonPeer.h"

class CDrawnButtonPeer : public CButtonPeer
{
public:
    // Sets the button's tooltip attribute from tooltip (UTF-8, cut to 511
    // bytes at a character boundary); an empty text sets none.
    CDrawnButtonPeer(CVstWButton& button, const char* tooltip);

    bool drawnByToolkit() const override { return true; }
    void draw(CDrawContext* context, const CRect& rect, const CButtonFace& face) override;

    // The drawn look reads the state from the face at every draw.
    void showState(bool) override {}
    void showCheck(bool) override {}
    void setFont(const char*, int, int) override {}
    void setEnabled(bool) override {}
    void setVisible(bool) override {}
    void releaseFocus() override {}

    // The side of the check box and the radio circle, pixels.
    static constexpr CCoord kMarkSize = 13;
    // Space between the mark and the title, pixels.
    static constexpr CCoord kMarkGap = 4;

private:
    void drawPush(CDrawContext* context, const CRect& rect, const CButtonFace& face) const;
    void drawMark(CDrawContext* context, const CRect& rect, const CButtonFace& face) const;
};
