// Window factory of a build without a display back end: frames stay headless.
#include "toolkit/CPlatformWindow.h"

std::unique_ptr<CPlatformWindow> createPlatformWindow(void*, int, int, const char*)
{
    return nullptr;
}

double platformDisplayScale()
{
    return 0.0;
}
