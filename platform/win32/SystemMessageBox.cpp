// Modal, top-most message boxes with the error icon and no owner window.
#include "platform/SystemMessageBox.h"

#include <windows.h>

#include <atomic>

namespace platform {

namespace {
std::atomic<SystemMessageBoxCall> replacement{nullptr};
} // namespace

void showSystemMessageBox(const char* caption, const char* text)
{
    // Task-modal: without an owner window that is what keeps the user from
    // the host's other windows until the message is read.
    constexpr UINT flags = MB_OK | MB_ICONERROR | MB_TOPMOST | MB_TASKMODAL | MB_SETFOREGROUND;
    if (SystemMessageBoxCall call = replacement.load()) {
        call(nullptr, text, caption, flags);
        return;
    }
    MessageBoxA(nullptr, text, caption, flags);
}

void setSystemMessageBoxCall(SystemMessageBoxCall call)
{
    replacement.store(call);
}

} // namespace platform
