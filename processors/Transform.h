// Straight-line mapping through two points, forwards and backwards.
#pragma once

enum class TransformMode
{
    linear,
    logarithmic
};

// Linear mode maps x to y on the line; logarithmic mode holds the y
// coordinates as base-10 logarithms and maps to 10 to the power of the line.
// The mode is fixed at construction. All arithmetic is single precision;
// map allocates nothing and touches no shared state.
class Transform
{
public:
    // The points hold no defined value until the first setPoints.
    explicit Transform(TransformMode mode);
    Transform(float x0, float x1, float y0, float y1, TransformMode mode);
    virtual ~Transform() = default;

    virtual float map(const float& x);
    virtual float unmap(const float& y);
    virtual void setPoints(float x0, float x1, float y0, float y1);
    virtual float getX0() { return x0; }
    virtual float getX1() { return x1; }
    virtual float mapLinear(const float& x);
    virtual float mapLogarithmic(const float& x);
    virtual float unmapLinear(const float& y);
    virtual float unmapLogarithmic(const float& y);
    virtual void setPointsLinear(float x0, float x1, float y0, float y1);
    virtual void setPointsLogarithmic(float x0, float x1, float y0, float y1);

    // The stored slope, for stages that inline map on their hot path.
    float getSlope() const { return slope; }
    float getY0() const { return y0; }

private:
    float x0 = 0.0f;
    float x1 = 0.0f;
    float y0 = 0.0f; // logarithmic mode: log10 of the value given
    float y1 = 0.0f; // logarithmic mode: log10 of the value given
    float slope = 1.0f;
    const TransformMode mode;
};
