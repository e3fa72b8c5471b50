// Under LeakSanitizer: what Debian's third-party modules and fontconfig keep
// until the process ends is theirs to free, not the host's.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\nleak:libcairo\nleak:/usr/lib/vst/\n";
}
