#include "controls/CProgramMenu.h"

#include <algorithm>
#include <cmath>

#include "toolkit/CBitmap.h"
#include "toolkit/CDrawContext.h"
#include "toolkit/CFrame.h"

namespace {

// The field's name is smaller than the list's, so that the longest fits the
// field's width.
constexpr CFontDesc kFieldFont{"Arial", 8, kNormalFace};
constexpr CFontDesc kListFont{"Arial", 10, kNormalFace};
constexpr CColor kMarkColor{46, 104, 176, 255};
constexpr CColor kMarkTextColor{255, 255, 255, 255};
constexpr CColor kListEdgeColor{18, 20, 24, 255};

} // namespace

class CProgramMenu::List : public CView
{
public:
    explicit List(CProgramMenu& owner) : CView(CRect(0, 0, 0, 0)), menu(owner) {}

    // Places the list beside the field (field in frame coordinates), as wide
    // as the widest name needs.
    void place(const CRect& field, CFrame& frame)
    {
        CCoord width = field.width();
        if (CDrawContext* context = frame.getBackContext()) {
            const CFontRef before = context->getFont();
            context->setFont(&kListFont);
            for (const std::string& name : menu.entries)
                width = std::max(width, context->getStringWidth(name.c_str()) + 4 * kTextInset + 2);
            context->setFont(before);
        }
        const CCoord height = kRowHeight * menu.getEntryCount() + 2;
        const CRect& area = frame.getViewSize();
        CCoord left = std::max(area.left, std::min(field.right, area.right) - width);
        CCoord top = field.bottom + 1;
        if (top + height > area.bottom && field.top - 1 - height >= area.top)
            top = field.top - 1 - height;
        size = CRect(left, top, left + width, top + height);
        mouseableArea = size;
        marked = menu.getChosen();
    }

    void draw(CDrawContext* context) override
    {
        context->setFillColor(menu.backColor);
        context->fillRect(size);
        context->setLineWidth(1);
        context->setFrameColor(kListEdgeColor);
        context->drawRect(size);
        context->setFont(&kListFont);
        for (int k = 0; k < menu.getEntryCount(); ++k) {
            const CRect row = rowRect(k);
            if (k == marked) {
                context->setFillColor(kMarkColor);
                context->fillRect(row);
            }
            context->setFontColor(k == marked ? kMarkTextColor : menu.fontColor);
            if (k == menu.getChosen()) {
                // A dot before the chosen name.
                const CCoord cy = row.top + kRowHeight / 2;
                context->setFillColor(k == marked ? kMarkTextColor : menu.fontColor);
                context->drawEllipse(CRect(row.left + 3, cy - 2, row.left + 7, cy + 2), kDrawFilled);
            }
            CRect text = row;
            text.left += 3 * kTextInset;
            context->drawString(menu.getEntry(k), text, kLeftText);
        }
        setDirty(false);
    }

    // Every click reaches the list: one outside it closes it.
    bool hitTest(const CPoint&, const long) override { return true; }

    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override
    {
        const int k = rowAt(where);
        if ((buttons & kLButton) && k >= 0)
            menu.choose(k);
        else
            menu.closeList();
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }

    // The row under the pointer is marked, as Return would choose it.
    CMouseEventResult onMouseMoved(CPoint& where, const long&) override
    {
        if (const int k = rowAt(where); k >= 0 && k != marked)
            mark(k);
        return kMouseEventHandled;
    }

    long onKeyDown(CKeyCode& key) override
    {
        const int n = menu.getEntryCount();
        switch (key.virt) {
        case kVKeyEscape:
            menu.closeList();
            return 1;
        case kVKeyUp:
            mark(marked <= 0 ? n - 1 : marked - 1);
            return 1;
        case kVKeyDown:
            mark(marked < 0 || marked >= n - 1 ? 0 : marked + 1);
            return 1;
        case kVKeyReturn:
        case kVKeyEnter:
            if (marked >= 0 && marked < n)
                menu.choose(marked);
            else
                menu.closeList();
            return 1;
        default:
            return -1;
        }
    }

    int rowAt(const CPoint& where) const
    {
        for (int k = 0; k < menu.getEntryCount(); ++k) {
            if (rowRect(k).pointInside(where))
                return k;
        }
        return -1;
    }

    CLASS_METHODS_NOCOPY(List, CView)

private:
    CRect rowRect(int k) const
    {
        const CCoord top = size.top + 1 + kRowHeight * k;
        return CRect(size.left + 1, top, size.right - 1, top + kRowHeight);
    }

    void mark(int k)
    {
        marked = k;
        setDirty(true);
    }

    CProgramMenu& menu;
    int marked = -1;
};

CProgramMenu::CProgramMenu(const CRect& r, CControlListener* l, long t, CBitmap* bitmap)
    : CControl(r, l, t, bitmap), list(CShared<List>::adopt(new List(*this)))
{
    value = -1.0f;
    vmin = -1.0f;
}

CProgramMenu::~CProgramMenu()
{
    closeList();
}

void CProgramMenu::setEntries(std::vector<std::string> names)
{
    closeList();
    entries = std::move(names);
    vmax = static_cast<float>(std::max(0, getEntryCount() - 1));
    setDirty(true);
}

const char* CProgramMenu::getEntry(int index) const
{
    return index >= 0 && index < getEntryCount() ? entries[static_cast<std::size_t>(index)].c_str() : "";
}

int CProgramMenu::getChosen() const
{
    const float v = value;
    if (!(v >= 0.0f) || v >= static_cast<float>(getEntryCount()))
        return -1;
    return static_cast<int>(std::lround(v));
}

void CProgramMenu::draw(CDrawContext* context)
{
    if (background) {
        background->draw(context, size, CPoint(0, 0));
    } else {
        context->setFillColor(backColor);
        context->fillRect(size);
    }
    CRect text = size;
    text.left += kTextInset;
    text.right -= kArrowWidth;
    CRect before;
    context->getClipRect(before);
    CRect clip = text;
    clip.bound(before);
    context->setClipRect(clip);
    context->setFont(&kFieldFont);
    context->setFontColor(fontColor);
    context->drawString(getEntry(getChosen()), text, kLeftText);
    context->setClipRect(before);
    oldValue = value;
    setDirty(false);
}

CMouseEventResult CProgramMenu::onMouseDown(CPoint&, const long& buttons)
{
    if (!(buttons & kLButton))
        return kMouseEventNotHandled;
    if (!isOpen())
        openList();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

bool CProgramMenu::removed(CView* parent)
{
    closeList();
    return CControl::removed(parent);
}

bool CProgramMenu::openList()
{
    if (!parentFrame || entries.empty() || isOpen())
        return false;
    CRect field = size;
    localToFrame(field);
    list->place(field, *parentFrame);
    return parentFrame->setModalView(list.get());
}

void CProgramMenu::closeList()
{
    if (isOpen())
        parentFrame->setModalView(nullptr);
}

bool CProgramMenu::isOpen() const
{
    return parentFrame && parentFrame->getModalView() == list.get();
}

CView* CProgramMenu::getList() const
{
    return list.get();
}

void CProgramMenu::choose(int index)
{
    closeList();
    if (index < 0 || index >= getEntryCount())
        return;
    value = static_cast<float>(index);
    setDirty(true);
    notifyListener();
}
