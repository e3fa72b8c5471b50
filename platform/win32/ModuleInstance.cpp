#include "platform/win32/ModuleInstance.h"

#include <windows.h>

#include <atomic>

namespace platform::win32 {

namespace {
std::atomic<HINSTANCE> instanceHandle{nullptr};
} // namespace

void setModuleInstance(void* instance)
{
    instanceHandle.store(static_cast<HINSTANCE>(instance), std::memory_order_release);
}

void* moduleInstance()
{
    HINSTANCE h = instanceHandle.load(std::memory_order_acquire);
    if (h)
        return h;
    // The module whose code contains this function; the reference count is
    // left alone, the module is ours.
    HMODULE own = nullptr;
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCWSTR>(&moduleInstance), &own))
        return own;
    return GetModuleHandleW(nullptr);
}

} // namespace platform::win32
