#include "platform/MessageBox.h"

#include <cstdio>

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
    std::fprintf(stderr, "%s: %s\n", c, t);
    std::fflush(stderr);
}

void setMessageBoxHook(MessageBoxHook hook, void* user)
{
    messageHook = hook;
    messageHookUser = hook ? user : nullptr;
}

} // namespace platform
