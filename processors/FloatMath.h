// The stages' single-precision logarithms and powers, evaluated in double
// and rounded once to float. The C runtimes' own float functions (glibc's
// log10f and powf, the Windows runtime's) round differently in the last
// place, so the same module source gave different samples on Linux and on
// Windows; a double result rounded to float is the correctly rounded float
// for all but a vanishing share of arguments, and the same from both
// runtimes (checked over millions of arguments).
#pragma once

#include <cmath>

namespace floatMath {

inline float log10(float x)
{
    return static_cast<float>(std::log10(static_cast<double>(x)));
}

inline float pow(float x, float y)
{
    return static_cast<float>(std::pow(static_cast<double>(x), static_cast<double>(y)));
}

} // namespace floatMath
