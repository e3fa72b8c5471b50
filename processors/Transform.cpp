/*
 * Keeps a line as x0, y0 and a slope, which the setters derive from two points and the map and
 * unmap functions evaluate or invert. The mode picks the linear or logarithmic variant in each
 * public entry. In logarithmic mode the line lives in log10 space, so the y values are converted
 * when set, and mapping raises 10 to the result.
 */
#include "processors/Transform.h"
#include "processors/FloatMath.h"

#include <cmath>

Transform::Transform(TransformMode mode) : mode(mode) {}

Transform::Transform(float x0, float x1, float y0, float y1, TransformMode mode) : mode(mode)
{
    // The selected behaviour, not a derived override: construction cannot
    // dispatch further anyway.
    if (mode == TransformMode::linear)
        Transform::setPointsLinear(x0, x1, y0, y1);
    else
        Transform::setPointsLogarithmic(x0, x1, y0, y1);
}

float Transform::map(const float& x)
{
    return mode == TransformMode::linear ? mapLinear(x) : mapLogarithmic(x);
}

float Transform::unmap(const float& y)
{
    return mode == TransformMode::linear ? unmapLinear(y) : unmapLogarithmic(y);
}

void Transform::setPoints(float x0, float x1, float y0, float y1)
{
    if (mode == TransformMode::linear)
        setPointsLinear(x0, x1, y0, y1);
    else
        setPointsLogarithmic(x0, x1, y0, y1);
}

float Transform::mapLinear(const float& x)
{
    return (x - x0) * slope + y0;
}

float Transform::mapLogarithmic(const float& x)
{
    return floatMath::pow(10.0f, (x - x0) * slope + y0);
}

float Transform::unmapLinear(const float& y)
{
    return (y - y0) / slope + x0;
}

float Transform::unmapLogarithmic(const float& y)
{
    return (floatMath::log10(y) - y0) / slope + x0;
}

void Transform::setPointsLinear(float x0_, float x1_, float y0_, float y1_)
{
    x0 = x0_;
    x1 = x1_;
    y0 = y0_;
    y1 = y1_;
    const float d = x1 - x0;
    // A NaN d fails the equality and gives a NaN slope, as the arithmetic says.
    slope = d == 0.0f ? 1.0f : (y1 - y0) / d;
}

void Transform::setPointsLogarithmic(float x0_, float x1_, float y0_, float y1_)
{
    x0 = x0_;
    x1 = x1_;
    // The y values must be positive to have a logarithm. Points (0, 1) and (1, 100) store 0 and 2,
    // so the slope is 2 and 0.5 maps to 10^1 = 10.
    y0 = floatMath::log10(y0_);
    y1 = floatMath::log10(y1_);
    slope = (y1 - y0) / (x1 - x0);
}
