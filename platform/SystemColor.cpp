/*
 * Answers one fixed light grey, whatever the desktop's theme is.
 */
#include "platform/SystemColor.h"

namespace platform {

SystemColor buttonFaceColor()
{
    return {240, 240, 240};
}

} // namespace platform
