// Basic value types of the view toolkit: points, rectangles, colours, fonts
// and the reference counter that bitmaps and views share. Coordinates are
// whole pixels; a rectangle includes left/top and excludes right/bottom.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

// A key press as views receive it: a character, or a virtual key
// (CVirtualKey) with character 0, and the modifier bits (CKeyModifier). The
// values are those hosts use, so an editor hands a host's key on unchanged.
struct CKeyCode
{
    long character = 0;
    unsigned char virt = 0;
    unsigned char modifier = 0;
};

using CCoord = long;

struct CPoint
{
    CPoint() = default;
    CPoint(CCoord x, CCoord y) : h(x), v(y) {}

    CPoint& offset(CCoord dx, CCoord dy)
    {
        h += dx;
        v += dy;
        return *this;
    }
    bool operator==(const CPoint& other) const = default;

    CCoord h = 0;
    CCoord v = 0;
};

struct CRect
{
    CRect() = default;
    CRect(CCoord l, CCoord t, CCoord r, CCoord b) : left(l), top(t), right(r), bottom(b) {}
    CRect(const CPoint& origin, const CPoint& extent)
        : left(origin.h), top(origin.v), right(origin.h + extent.h), bottom(origin.v + extent.v)
    {
    }

    CCoord width() const { return right - left; }
    CCoord height() const { return bottom - top; }
    CCoord getWidth() const { return width(); }
    CCoord getHeight() const { return height(); }
    CPoint getTopLeft() const { return {left, top}; }
    bool isEmpty() const { return right <= left || bottom <= top; }

    CRect& offset(CCoord dx, CCoord dy)
    {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
        return *this;
    }
    CRect& moveTo(CCoord x, CCoord y) { return offset(x - left, y - top); }
    CRect& inset(CCoord dx, CCoord dy)
    {
        left += dx;
        right -= dx;
        top += dy;
        bottom -= dy;
        return *this;
    }
    // Orders the corners so that left <= right and top <= bottom.
    CRect& normalize()
    {
        if (left > right)
            std::swap(left, right);
        if (top > bottom)
            std::swap(top, bottom);
        return *this;
    }
    bool pointInside(const CPoint& p) const { return p.h >= left && p.h < right && p.v >= top && p.v < bottom; }
    bool rectOverlap(const CRect& other) const
    {
        return !isEmpty() && !other.isEmpty() && other.left < right && other.right > left && other.top < bottom &&
               other.bottom > top;
    }
    // Shrinks this rectangle to its intersection with other (empty when apart).
    CRect& bound(const CRect& other)
    {
        left = std::max(left, other.left);
        top = std::max(top, other.top);
        right = std::max(left, std::min(right, other.right));
        bottom = std::max(top, std::min(bottom, other.bottom));
        return *this;
    }
    // Grows this rectangle to hold other; an empty rectangle adds nothing.
    CRect& unite(const CRect& other)
    {
        if (other.isEmpty())
            return *this;
        if (isEmpty()) {
            *this = other;
            return *this;
        }
        left = std::min(left, other.left);
        top = std::min(top, other.top);
        right = std::max(right, other.right);
        bottom = std::max(bottom, other.bottom);
        return *this;
    }
    bool operator==(const CRect& other) const = default;

    CCoord left = 0;
    CCoord top = 0;
    CCoord right = 0;
    CCoord bottom = 0;
};

struct CColor
{
    bool operator==(const CColor& other) const = default;

    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 255;
};

inline constexpr CColor kTransparentCColor{255, 255, 255, 0};
inline constexpr CColor kBlackCColor{0, 0, 0, 255};
inline constexpr CColor kWhiteCColor{255, 255, 255, 255};
inline constexpr CColor kGreyCColor{127, 127, 127, 255};
inline constexpr CColor kRedCColor{255, 0, 0, 255};
inline constexpr CColor kGreenCColor{0, 255, 0, 255};
inline constexpr CColor kBlueCColor{0, 0, 255, 255};
inline constexpr CColor kYellowCColor{255, 255, 0, 255};

// A font by face name and pixel size. The standard fonts are fixed objects,
// so a font reference stays valid for the life of the module; a view may
// also own a description of its own (it must outlive only the draws that
// use it). The back end knows fonts by what they describe, not by address.
struct CFontDesc
{
    const char* name;
    int size;  // pixels
    int style; // CTxtFace bits
};
using CFontRef = const CFontDesc*;

enum CTxtFace
{
    kNormalFace = 0,
    kBoldFace = 1,
    kItalicFace = 2,
};

extern const CFontRef kSystemFont;
extern const CFontRef kNormalFontVeryBig;
extern const CFontRef kNormalFontBig;
extern const CFontRef kNormalFont;
extern const CFontRef kNormalFontSmall;
extern const CFontRef kNormalFontSmaller;
extern const CFontRef kNormalFontVerySmall;

enum CHoriTxtAlign
{
    kLeftText = 0,
    kCenterText,
    kRightText,
};

// Mouse buttons and modifier keys, combined in one bit set.
enum CButton : long
{
    kLButton = 1 << 0,
    kMButton = 1 << 1,
    kRButton = 1 << 2,
    kShift = 1 << 3,
    kControl = 1 << 4,
    kAlt = 1 << 5,
    kApple = 1 << 6,
    kDoubleClick = 1 << 7,
};

enum CMouseEventResult
{
    kMouseEventNotImplemented = 0,
    kMouseEventHandled,
    kMouseEventNotHandled,
    kMouseDownEventHandledButDontNeedMovedOrUpEvents,
};

// Virtual key codes of CKeyCode.virt, numbered as hosts number them.
enum CVirtualKey : unsigned char
{
    kVKeyNone = 0,
    kVKeyBack = 1,
    kVKeyTab = 2,
    kVKeyReturn = 4,
    kVKeyEscape = 6,
    kVKeySpace = 7,
    kVKeyEnd = 9,
    kVKeyHome = 10,
    kVKeyLeft = 11,
    kVKeyUp = 12,
    kVKeyRight = 13,
    kVKeyDown = 14,
    kVKeyEnter = 19,
    kVKeyDelete = 22,
};

// Modifier bits of CKeyCode.modifier.
enum CKeyModifier : unsigned char
{
    kModifierShift = 1,
    kModifierAlternate = 2,
    kModifierCommand = 4,
    kModifierControl = 8,
};

// Reference counting for bitmaps, views and other shared objects: made with
// one reference; forget() deletes the object when the last one goes.
class CReferenceCounter
{
public:
    CReferenceCounter() = default;
    CReferenceCounter(const CReferenceCounter&) : nbReference(1) {}
    CReferenceCounter& operator=(const CReferenceCounter&) { return *this; }
    virtual ~CReferenceCounter() = default;

    virtual void remember() { ++nbReference; }
    virtual void forget()
    {
        if (--nbReference <= 0)
            delete this;
    }
    long getNbReference() const { return nbReference; }

private:
    long nbReference = 1;
};

// One counted reference to a CReferenceCounter, so that nobody writes
// remember() and forget() by hand: made from a pointer it remembers, a copy
// remembers, its end forgets, a move hands the reference over. adopt() takes
// the reference an object is made with (new gives one) instead of adding one.
template <typename T> class CShared
{
public:
    CShared() = default;
    explicit CShared(T* shared) noexcept : object(shared)
    {
        if (object)
            object->remember();
    }
    CShared(const CShared& other) noexcept : CShared(other.object) {}
    CShared(CShared&& other) noexcept : object(other.object) { other.object = nullptr; }
    template <typename U> CShared(const CShared<U>& other) noexcept : CShared(other.get()) {}
    ~CShared()
    {
        if (object)
            object->forget();
    }
    CShared& operator=(const CShared& other) noexcept
    {
        if (this != &other) {
            // The new reference first: the old one's end may end what holds other.
            CShared taken(other);
            std::swap(object, taken.object);
        }
        return *this;
    }
    // What this held goes now, not with other.
    CShared& operator=(CShared&& other) noexcept
    {
        CShared taken(std::move(other));
        std::swap(object, taken.object);
        return *this;
    }
    CShared& operator=(T* shared) noexcept { return *this = CShared(shared); }

    static CShared adopt(T* made) noexcept
    {
        CShared reference;
        reference.object = made;
        return reference;
    }
    // Gives the reference up without forgetting it: the caller holds it now.
    T* release() noexcept { return std::exchange(object, nullptr); }

    T* get() const noexcept { return object; }
    T* operator->() const noexcept { return object; }
    T& operator*() const noexcept { return *object; }
    explicit operator bool() const noexcept { return object != nullptr; }
    friend bool operator==(const CShared& a, const CShared& b) noexcept { return a.object == b.object; }
    friend bool operator==(const CShared& a, const T* b) noexcept { return a.object == b; }
    friend bool operator==(const CShared& a, std::nullptr_t) noexcept { return a.object == nullptr; }

private:
    T* object = nullptr;
};

// A new counted object held by its one reference.
template <typename T, typename... Args> CShared<T> makeShared(Args&&... args)
{
    return CShared<T>::adopt(new T(std::forward<Args>(args)...));
}
