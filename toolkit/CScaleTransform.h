// The one transform between the views' coordinates and the pixels a frame
// draws. Views lay themselves out, draw and take mouse positions in their
// own coordinates, the same at every scale; the frame's back buffer, its
// window and the bitmaps it draws have factor times as many pixels each way.
//
// A coordinate x is the device pixel edge x × factor, rounded half up, and a
// rectangle maps by its edges: rectangles that touch still touch, and a
// rectangle covers the same device pixels however it is cut into parts
// (dirty regions, clips, strip images). Factors are whole halves from 1 to
// 4, so x × factor has no fraction but .5 and a length L never spans more
// than toDevice(L) device pixels wherever it starts; images made for a
// length are that size.
#pragma once

#include "toolkit/CGeometry.h"

class CScaleTransform
{
public:
    static constexpr double kMinFactor = 1.0;
    static constexpr double kMaxFactor = 4.0;

    CScaleTransform() = default;
    // A factor that is not usable gives the identity.
    explicit CScaleTransform(double factor) : halves(isUsable(factor) ? static_cast<int>(factor * 2.0) : 2) {}

    // A whole number of halves from kMinFactor to kMaxFactor (not NaN).
    static bool isUsable(double factor)
    {
        return factor >= kMinFactor && factor <= kMaxFactor &&
               static_cast<double>(static_cast<int>(factor * 2.0)) == factor * 2.0;
    }

    double getFactor() const { return halves / 2.0; }
    bool isIdentity() const { return halves == 2; }
    bool operator==(const CScaleTransform& other) const = default;

    CCoord toDevice(CCoord x) const { return floorDiv(x * halves + 1, 2); }
    CPoint toDevice(const CPoint& p) const { return {toDevice(p.h), toDevice(p.v)}; }
    CRect toDevice(const CRect& r) const
    {
        return {toDevice(r.left), toDevice(r.top), toDevice(r.right), toDevice(r.bottom)};
    }

    // The coordinate whose pixel holds device pixel d: the inverse of
    // toDevice for everything inside a pixel.
    CCoord toLocal(CCoord d) const { return floorDiv(d * 2, halves); }
    CPoint toLocal(const CPoint& p) const { return {toLocal(p.h), toLocal(p.v)}; }
    // The smallest rectangle whose device image covers device rectangle r.
    CRect coverOf(const CRect& r) const
    {
        if (r.isEmpty())
            return {toLocal(r.left), toLocal(r.top), toLocal(r.left), toLocal(r.top)};
        return {toLocal(r.left), toLocal(r.top), toLocal(r.right - 1) + 1, toLocal(r.bottom - 1) + 1};
    }

    // A line width in device pixels: at least one pixel.
    int deviceWidth(CCoord width) const
    {
        const CCoord w = toDevice(width);
        return static_cast<int>(width > 0 && w < 1 ? 1 : w);
    }
    // A font size in device pixels.
    int deviceFontSize(int size) const { return static_cast<int>(toDevice(size)); }

private:
    static CCoord floorDiv(CCoord a, CCoord b)
    {
        const CCoord q = a / b;
        return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
    }

    int halves = 2; // the factor in halves
};
