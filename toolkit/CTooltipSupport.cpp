/*
 * Times, places and draws a single tooltip box for the view under the mouse. Mouse events record
 * the view and the time it was entered; onIdle compares that time with the delay, fetches the text
 * and computes the box, and drawOverlay paints it. The view pointer is only borrowed, so
 * viewRemoved has to be called before a view goes away.
 */
#include "toolkit/CTooltipSupport.h"

#include "platform/Text.h"
#include "toolkit/CDrawContext.h"
#include "toolkit/CFrame.h"

CTooltipSupport::CTooltipSupport(CFrame* f, long delayMs) : frame(f), delay(delayMs < 0 ? 0 : delayMs)
{
    // Without a frame nothing is registered, and onIdle never shows a box.
    if (frame)
        frame->setTooltipSupport(this);
}

void CTooltipSupport::hide()
{
    if (showing && frame)
        frame->invalidRect(overlay);
    showing = false;
}

void CTooltipSupport::onMouseMoved(CView* v, const CPoint& where, long nowMs)
{
    // Recorded even within the same view, so the box opens at the latest position, while the delay
    // keeps running from the moment of entry.
    mouse = where;
    if (v == view)
        return;
    hide();
    view = v;
    since = nowMs;
}

void CTooltipSupport::onMouseDown()
{
    hide();
    // No tooltip until the mouse moves to another view.
    view = nullptr;
}

void CTooltipSupport::onMouseExited()
{
    hide();
    view = nullptr;
}

void CTooltipSupport::viewRemoved(const CView* v)
{
    if (v && v == view) {
        hide();
        view = nullptr;
    }
}

void CTooltipSupport::onIdle(long nowMs)
{
    if (showing || !view || !frame || nowMs - since < delay)
        return;
    long textSize = 0;
    // The size counts the terminating zero, so 1 means an empty text.
    if (!view->getAttributeSize(kCViewTooltipAttribute, textSize) || textSize <= 1)
        return;
    std::array<char, 512> buffer{};
    long got = 0;
    if (textSize > static_cast<long>(buffer.size())) {
        // Longer texts than the box holds are cut, not refused.
        std::vector<char> whole(static_cast<std::size_t>(textSize));
        // getAttribute refuses a buffer smaller than the data, so a long text is fetched whole
        // before it is cut.
        if (!view->getAttribute(kCViewTooltipAttribute, textSize, whole.data(), got))
            return;
        whole.back() = 0;
        platform::copyText(text.data(), whole.data(), text.size());
    } else {
        if (!view->getAttribute(kCViewTooltipAttribute, static_cast<long>(buffer.size()), buffer.data(), got))
            return;
        buffer.back() = 0;
        platform::copyText(text.data(), buffer.data(), text.size());
    }
    // One line of the box per line of the text.
    CCoord width = 0;
    int lines = 0;
    CDrawContext* ctx = frame->getBackContext();
    if (ctx)
        ctx->setFont(kNormalFontSmall);
    // Measures the member text, which must therefore be filled by now. Without a context each line
    // counts as 100 wide.
    forEachLine([&](const char* line) {
        ++lines;
        const CCoord w = ctx ? ctx->getStringWidth(line) : 100;
        width = w > width ? w : width;
    });
    // Room for the margins drawOverlay leaves: 4 on each side, 2 above and below. Two lines, the
    // wider 60, give a box of 68 by 32.
    width += 8;
    const CCoord height = kLineHeight * lines + 4;
    const CRect bounds = frame->getViewSize();
    CRect r(mouse.h + 8, mouse.v + 16, mouse.h + 8 + width, mouse.v + 16 + height);
    // Keep the box inside the frame.
    if (r.right > bounds.right)
        r.offset(bounds.right - r.right, 0);
    // Flips the box above the mouse, its bottom 4 above the pointer: with the mouse at 190, a
    // frame bottom of 200 and one line, it spans 168 to 186.
    if (r.bottom > bounds.bottom)
        r.offset(0, mouse.v - 4 - r.bottom);
    // Left and top are corrected last, so a box too large for the frame still shows the start of
    // its text.
    if (r.left < 0)
        r.offset(-r.left, 0);
    if (r.top < 0)
        r.offset(0, -r.top);
    overlay = r;
    showing = true;
    frame->invalidRect(overlay);
}

void CTooltipSupport::drawOverlay(CDrawContext* context, const CRect& /*updateRect*/)
{
    if (!showing || !context)
        return;
    context->setFillColor(CColor{255, 255, 225, 255});
    context->setFrameColor(kBlackCColor);
    context->setLineWidth(1);
    context->drawRect(overlay, kDrawFilledAndStroked);
    context->setFont(kNormalFontSmall);
    context->setFontColor(kBlackCColor);
    CCoord top = overlay.top + 2;
    forEachLine([&](const char* line) {
        context->drawString(line, CRect(overlay.left + 4, top, overlay.right - 4, top + kLineHeight), kLeftText);
        top += kLineHeight;
    });
}
