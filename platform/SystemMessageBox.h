// The operating system's side of showMessageBox: one source per system
// (standard error on Linux, MessageBoxA on Windows).
#pragma once

namespace platform {

// [main thread] caption and text are never null.
void showSystemMessageBox(const char* caption, const char* text);

} // namespace platform
