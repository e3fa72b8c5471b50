// The operating system's side of showMessageBox: one source per system
// (standard error on Linux, MessageBoxA on Windows).
#pragma once

namespace platform {

// [main thread] caption and text are never null.
void showSystemMessageBox(const char* caption, const char* text);

#ifdef _WIN32
// The system call behind the Windows message box: MessageBoxA's arguments,
// the owner window as a pointer. A test puts a recorder here to see what the
// system is asked for; null restores MessageBoxA.
using SystemMessageBoxCall = int (*)(void* owner, const char* text, const char* caption, unsigned int flags);
void setSystemMessageBoxCall(SystemMessageBoxCall call);
#endif

} // namespace platform
