// Under LeakSanitizer: fontconfig keeps its configuration and pattern caches
// until the process ends; they are its own to free.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\n";
}
