/*
 * Starts the common controls once and tells callers how large a tooltip record the loaded library
 * accepts, judged by its major version.
 */
#include "platform/win32/CommonControls.h"

#include <windows.h>

#include <commctrl.h>
#include <shlwapi.h>

namespace platform::win32 {

void initCommonControls()
{
    // InitCommonControls runs while this static is initialised, so at the first call only.
    static const bool done = [] {
        InitCommonControls();
        return true;
    }();
    (void)done;
}

unsigned toolRecordSize()
{
    HMODULE library = GetModuleHandleW(L"comctl32.dll");
    if (!library)
        return 0;
    auto query =
        reinterpret_cast<DLLGETVERSIONPROC>(reinterpret_cast<void (*)()>(GetProcAddress(library, "DllGetVersion")));
    if (!query)
        return 64;
    DLLVERSIONINFO info{};
    info.cbSize = sizeof info;
    if (FAILED(query(&info)))
        return 0;
    return info.dwMajorVersion < 6 ? 64 : 72;
}

} // namespace platform::win32
