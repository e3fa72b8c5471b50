/*
 * Splits the system's button face colour into red, green and blue.
 */
#include "platform/SystemColor.h"

#include <windows.h>

namespace platform {

SystemColor buttonFaceColor()
{
    const COLORREF c = GetSysColor(COLOR_BTNFACE);
    return {GetRValue(c), GetGValue(c), GetBValue(c)};
}

} // namespace platform
