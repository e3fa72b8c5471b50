// Modal, top-most message boxes with the error icon and no owner window.
#include "platform/SystemMessageBox.h"

#include <windows.h>

namespace platform {

void showSystemMessageBox(const char* caption, const char* text)
{
    // Task-modal: without an owner window that is what keeps the user from
    // the host's other windows until the message is read.
    MessageBoxA(nullptr, text, caption, MB_OK | MB_ICONERROR | MB_TOPMOST | MB_TASKMODAL | MB_SETFOREGROUND);
}

} // namespace platform
