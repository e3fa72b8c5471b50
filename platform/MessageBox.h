// Modal error messages of the editor and its document (no owner window).
#pragma once

namespace platform {

// [main thread] Shows text under caption. On Linux the message goes to the
// standard error stream; there is no window to own it.
void showMessageBox(const char* caption, const char* text);

// Tests capture what would have been shown. While a hook is installed it
// receives every message instead of the standard error stream; nullptr
// restores the default. Not for use while other threads show messages.
using MessageBoxHook = void (*)(const char* caption, const char* text, void* user);
void setMessageBoxHook(MessageBoxHook hook, void* user);

} // namespace platform
