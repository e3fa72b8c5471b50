// Which scale the editor opens at: 1, 1.5 or 2. The first source that names
// one wins: the host's request, the environment variable VELMORAN_SCALE, the
// desktop's own scale (the X server's Xft.dpi / 96), else 1. A factor names
// the largest scale not above it, for factors from 1 to 4; the desktop's
// beyond 4 names the largest. Pure: the editor reads the sources and passes
// them in, so that the policy is decided in one place and tested alone.
#pragma once

namespace editorScale {

inline constexpr double kScales[] = {1.0, 1.5, 2.0};
inline constexpr const char* kVariable = "VELMORAN_SCALE";

// The scale a factor stands for: the largest of kScales not above it, for
// factors from 1 to 4; 0 for any other (0, negative, beyond 4, not a number).
double supported(double factor);

// host: the host's request, already a supported scale or 0 for none;
// variable: the environment variable's text, null when unset (read with a
// decimal point or comma); desktop: the desktop's factor, 0 when unknown.
double choose(double host, const char* variable, double desktop);

} // namespace editorScale
