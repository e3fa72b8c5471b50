// Modal, top-most message boxes with the error icon and no owner window.
#include "platform/MessageBox.h"

#include <windows.h>

namespace platform {

namespace {
MessageBoxHook messageHook = nullptr;
void* messageHookUser = nullptr;
} // namespace

void showMessageBox(const char* caption, const char* text)
{
    const char* c = caption ? caption : "";
    const char* t = text ? text : "";
    if (messageHook) {
        messageHook(c, t, messageHookUser);
        return;
    }
    // Task-modal: without an owner window that is what keeps the user from
    // the host's other windows until the message is read.
    MessageBoxA(nullptr, t, c, MB_OK | MB_ICONERROR | MB_TOPMOST | MB_TASKMODAL | MB_SETFOREGROUND);
}

void setMessageBoxHook(MessageBoxHook hook, void* user)
{
    messageHook = hook;
    messageHookUser = hook ? user : nullptr;
}

} // namespace platform
