#include "processors/Transform.h"
#include "processors/FloatMath.h"

#include <cmath>

Transform::Transform(TransformMode transformMode) : mode(transformMode) {}

Transform::Transform(float fromX0, float fromX1, float toY0, float toY1, TransformMode transformMode)
    : mode(transformMode)
{
    // The selected behaviour, not a derived override: construction cannot
    // dispatch further anyway.
    if (mode == TransformMode::linear)
        Transform::setPointsLinear(fromX0, fromX1, toY0, toY1);
    else
        Transform::setPointsLogarithmic(fromX0, fromX1, toY0, toY1);
}

float Transform::map(const float& x)
{
    return mode == TransformMode::linear ? mapLinear(x) : mapLogarithmic(x);
}

float Transform::unmap(const float& y)
{
    return mode == TransformMode::linear ? unmapLinear(y) : unmapLogarithmic(y);
}

void Transform::setPoints(float fromX0, float fromX1, float toY0, float toY1)
{
    if (mode == TransformMode::linear)
        setPointsLinear(fromX0, fromX1, toY0, toY1);
    else
        setPointsLogarithmic(fromX0, fromX1, toY0, toY1);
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
    y0 = floatMath::log10(y0_);
    y1 = floatMath::log10(y1_);
    slope = (y1 - y0) / (x1 - x0);
}
