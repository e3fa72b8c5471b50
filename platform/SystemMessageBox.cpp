// On Linux there is no window to own a message: it goes to standard error.
#include "platform/SystemMessageBox.h"

#include <cstdio>

namespace platform {

void showSystemMessageBox(const char* caption, const char* text)
{
    std::fprintf(stderr, "%s: %s\n", caption, text);
    std::fflush(stderr);
}

} // namespace platform
