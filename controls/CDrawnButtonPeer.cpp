/*
 * Paints push buttons, check boxes and radio buttons with toolkit primitives. The peer keeps no
 * state: each draw gets a complete CButtonFace, picks the push or the mark routine by its kind,
 * turns its flags into a Palette and paints background, shape and title in that order, each over
 * the last. The window's face colour is asked of the platform at every draw, while the other
 * colours are fixed. The constructor only hands the tooltip to the button, and the factory at the
 * end supplies this peer on builds other than Windows.
 */
#include "controls/CDrawnButtonPeer.h"

#include "controls/CVstWButton.h"
#include "platform/SystemColor.h"
#include "platform/TextConversion.h"
#include "toolkit/CDrawContext.h"

#include <array>
#include <cstring>

namespace {

// The tooltip texts of the desktop's tooltip windows hold 512 characters.
constexpr std::size_t kTooltipCapacity = 512;

// The colours of one face: the light desktop look, its accent blue for the
// mouse, the window's face colour behind check boxes and radio buttons.
struct Palette
{
    // The palettes below are filled by position, so the order of these four fields must stay.
    CColor fill;
    CColor border;
    // Colour of the tick or the radio dot; drawPush does not use it.
    CColor mark;
    CColor text;
};

constexpr CColor rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    return CColor{r, g, b, 255};
}

CColor faceColor()
{
    const platform::SystemColor c = platform::buttonFaceColor();
    return rgb(c.red, c.green, c.blue);
}

// A push button's body: a little darker than the window's face.
CColor bodyColor()
{
    const CColor face = faceColor();
    // The product is computed as int, so it does not overflow eight bits: 240 * 15 = 3600, and
    // 3600 / 16 = 225.
    auto shade = [](std::uint8_t c) { return static_cast<std::uint8_t>(c * 15 / 16); };
    return rgb(shade(face.red), shade(face.green), shade(face.blue));
}

constexpr CColor kAccent = rgb(0, 120, 215);
constexpr CColor kAccentDeep = rgb(0, 84, 153);
constexpr CColor kAccentFill = rgb(229, 241, 251);
constexpr CColor kAccentPressedFill = rgb(204, 228, 247);
constexpr CColor kText = rgb(0, 0, 0);
constexpr CColor kDisabledText = rgb(131, 131, 131);

// The order of the tests is the priority: disabled beats pressed, and pressed beats hot. A button
// held down under the mouse therefore looks pressed, and a disabled one ignores the mouse.
Palette pushPalette(const CButtonFace& face)
{
    if (!face.enabled)
        return {rgb(204, 204, 204), rgb(191, 191, 191), kDisabledText, kDisabledText};
    if (face.pressed)
        return {kAccentPressedFill, kAccentDeep, kText, kText};
    if (face.hot)
        return {kAccentFill, kAccent, kText, kText};
    return {bodyColor(), rgb(173, 173, 173), kText, kText};
}

// Same priority as pushPalette. checked plays no part here; it only decides whether drawMark adds
// the tick or dot. Hovering changes border and mark but leaves the fill white.
Palette markPalette(const CButtonFace& face)
{
    if (!face.enabled)
        return {kWhiteCColor, rgb(204, 204, 204), rgb(204, 204, 204), kDisabledText};
    if (face.pressed)
        return {kAccentPressedFill, kAccentDeep, kAccentDeep, kText};
    if (face.hot)
        return {kWhiteCColor, kAccent, kAccent, kText};
    return {kWhiteCColor, rgb(51, 51, 51), rgb(51, 51, 51), kText};
}

// Works on its own copy, so the caller's palette keeps its alpha.
CColor withAlpha(CColor c, std::uint8_t alpha)
{
    c.alpha = alpha;
    return c;
}

} // namespace

CDrawnButtonPeer::CDrawnButtonPeer(CVstWButton& button, const char* tooltip)
{
    // A null or empty text leaves the button's attribute untouched.
    if (!tooltip || !*tooltip)
        return;
    std::array<char, kTooltipCapacity> text{};
    const std::size_t n = platform::utf8ToHostText(tooltip, text.data(), text.size());
    // The size includes the terminating zero: four bytes of text are passed as 5. A conversion
    // that yields nothing sets no attribute.
    if (n > 0)
        button.setAttribute(kCViewTooltipAttribute, static_cast<long>(n + 1), text.data());
}

void CDrawnButtonPeer::draw(CDrawContext* context, const CRect& rect, const CButtonFace& face)
{
    if (!context || rect.isEmpty())
        return;
    if (face.kind == CButtonFace::kPush)
        drawPush(context, rect, face);
    else
        drawMark(context, rect, face);
}

void CDrawnButtonPeer::drawPush(CDrawContext* context, const CRect& r, const CButtonFace& face) const
{
    const Palette p = pushPalette(face);
    // The window's face shows at the rounded corners.
    context->setFillColor(faceColor());
    context->fillRect(r);
    // The body is one pixel smaller on each side, which leaves a ring of face colour for the
    // border to go on.
    CRect body = r;
    body.inset(1, 1);
    context->setFillColor(p.fill);
    context->fillRect(body);
    // A one-pixel border with softened corners.
    context->setLineWidth(1);
    context->setFrameColor(p.border);
    // The right and bottom edges lie outside the rectangle, so the last pixels are one less: a
    // button from 0 to 80 has its right border at 79.
    const CCoord right = r.right - 1, bottom = r.bottom - 1;
    // The four sides stop one pixel short of each corner; the corners are drawn separately below.
    context->drawLine(CPoint(r.left + 1, r.top), CPoint(right - 1, r.top));
    context->drawLine(CPoint(r.left + 1, bottom), CPoint(right - 1, bottom));
    context->drawLine(CPoint(r.left, r.top + 1), CPoint(r.left, bottom - 1));
    context->drawLine(CPoint(right, r.top + 1), CPoint(right, bottom - 1));
    // At alpha 96 of 255 the corners take about 38 % of the border colour, and the face colour
    // beneath shows through, which makes them look rounded.
    context->setFrameColor(withAlpha(p.border, 96));
    for (const CPoint& corner :
         {CPoint(r.left, r.top), CPoint(right, r.top), CPoint(r.left, bottom), CPoint(right, bottom)})
        context->drawLine(corner, corner);
    if (face.title && *face.title) {
        context->setFont(face.font);
        context->setFontColor(p.text);
        // Two more pixels are kept free on the left and right: a button 80 wide has a body of 78
        // and 74 for the title.
        CRect text = body;
        text.inset(2, 0);
        context->drawString(face.title, text, kCenterText);
    }
}

void CDrawnButtonPeer::drawMark(CDrawContext* context, const CRect& r, const CButtonFace& face) const
{
    const Palette p = markPalette(face);
    context->setFillColor(faceColor());
    context->fillRect(r);
    // The mark shrinks to fit a small button: in a rectangle 100 wide and 10 high its side is 10
    // instead of 13.
    const CCoord side = std::min<CCoord>(kMarkSize, std::min(r.width(), r.height()));
    // Centres the mark vertically, rounding down: with height 20 and side 13 it starts 3 pixels
    // below the top and leaves 4 under it.
    const CCoord top = r.top + (r.height() - side) / 2;
    const CRect box(r.left, top, r.left + side, top + side);
    context->setLineWidth(1);
    if (face.kind == CButtonFace::kCheckBox) {
        context->setFillColor(p.fill);
        context->setFrameColor(p.border);
        context->drawRect(box, kDrawFilledAndStroked);
        if (face.checked) {
            // A tick in two strokes through the lower left and upper right.
            context->setLineWidth(2);
            context->setFrameColor(p.mark);
            // Pixel offsets from the box's top left corner, fitting a side of 13: down from (3, 6)
            // to (5, 8), then up to (9, 3).
            const CPoint a(box.left + 3, box.top + 6), b(box.left + 5, box.top + 8), c(box.left + 9, box.top + 3);
            context->drawLine(a, b);
            context->drawLine(b, c);
            // Puts back the one-pixel width set before the box, so the tick's width does not stay
            // on the context.
            context->setLineWidth(1);
        }
    } else {
        context->setFillColor(p.fill);
        context->setFrameColor(p.border);
        context->drawEllipse(box, kDrawFilledAndStroked);
        if (face.checked) {
            CRect dot = box;
            // A circle of side 13 gets a dot of side 7.
            dot.inset(3, 3);
            context->setFillColor(p.mark);
            context->drawEllipse(dot, kDrawFilled);
        }
    }
    if (face.title && *face.title) {
        context->setFont(face.font);
        context->setFontColor(p.text);
        // The title takes the rest of the width: with the box from 0 to 13 it starts at 17.
        const CRect text(box.right + kMarkGap, r.top, r.right, r.bottom);
        context->drawString(face.title, text, kLeftText);
    }
}

#ifndef _WIN32
// Windows has a native button (controls/win32); elsewhere the toolkit draws it.
std::unique_ptr<CButtonPeer> createButtonPeer(CVstWButton& button, CFrame* /*frame*/, const char* /*title*/,
                                              long /*style*/, const char* tooltip)
{
    // Frame, title and style are not needed here, since each CButtonFace brings the title and kind
    // to draw.
    return std::make_unique<CDrawnButtonPeer>(button, tooltip);
}
#endif
