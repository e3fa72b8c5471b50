// The common-controls library (tooltips), loaded once per process.
#pragma once

namespace platform::win32 {

// [main thread] InitCommonControls once; later calls do nothing.
void initCommonControls();

// [main thread] Bytes of the tooltip tool record the loaded common-controls
// library expects: 72 from version 6 on, 64 before it or when the library
// has no DllGetVersion, 0 when the library is not loaded or its version
// query fails (then no tooltip can be made).
unsigned toolRecordSize();

} // namespace platform::win32
