// Desktop colours the editor's own views paint with where the native look
// asks for them (the face of buttons and of the meters' backgrounds).
#pragma once

#include <cstdint>

namespace platform {

struct SystemColor
{
    std::uint8_t red, green, blue;
};

// [main thread] The face colour of desktop push buttons. Linux desktops have
// no single answer, so this is the classic light grey that Windows uses by
// default.
SystemColor buttonFaceColor();

} // namespace platform
