// The desktop's wish for the size of user interfaces, as X11 desktops
// publish it: the Xft.dpi entry of the resource database that the session
// loads into the root window's RESOURCE_MANAGER property (xrdb). 96 dots
// per inch is a scale of 1, 192 a scale of 2.
#pragma once

#include <cstddef>

namespace toolkit::x11 {

// The Xft.dpi value in resource text ("name:\tvalue" lines), or 0 when it
// has none or no positive number. Reads at most size bytes, stops at a NUL.
// [any thread; no allocation]
double findXftDpi(const char* text, std::size_t size);

// [main thread] Xft.dpi of the default display's first screen, through a
// connection of its own; 0 without a display or without the entry.
double queryXftDpi();

} // namespace toolkit::x11
