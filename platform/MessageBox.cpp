/*
 * Routes a message to the installed hook or, without one, to the system, with null texts made
 * empty first.
 */
#include "platform/MessageBox.h"

#include "platform/SystemMessageBox.h"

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
    showSystemMessageBox(c, t);
}

void setMessageBoxHook(MessageBoxHook hook, void* user)
{
    messageHook = hook;
    // Clearing the hook also drops its user pointer.
    messageHookUser = hook ? user : nullptr;
}

} // namespace platform
