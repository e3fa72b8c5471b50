/*
 * Follows a path from file name to hosted effect: Module::load opens the object and finds its
 * entry function, and constructing a host::Effect from the result gives a usable record. Failures
 * surface as host::HostError, and the tests match a fragment of the message so that each case is
 * known to fail for its own reason. The probe modules come in as paths defined by the build.
 */
#include "host/Module.h"
#include "host/Effect.h"
#include "tests/host/HostTestSupport.h"

#include <fstream>

using namespace hosttest;

namespace {

struct LoadFailure
{
    const char* what;
    std::string path;
    const char* message; // part of the error the user sees
};

// The process id keeps parallel test runs from sharing the file. The stream is a temporary, so the
// text is flushed and closed before the path is returned.
std::string textFile()
{
    auto path = std::filesystem::temp_directory_path() / ("velmoran-not-a-module-" + std::to_string(getpid()) + ".so");
    std::ofstream(path) << "this is text, not a shared object\n";
    return path.string();
}

TEST(HostModule, LoadFailuresSayWhatIsWrong)
{
    // The cases get steadily closer to a real module: nothing there, a directory, a plain file,
    // then a shared object that lacks just the entry point.
    const LoadFailure cases[] = {
        {"missing file", "/nonexistent/Velmoran6.so", "no such file"},
        {"empty path", "", "no such file"},
        {"a directory", std::filesystem::temp_directory_path().string(), "not a module"},
        {"not a shared object", textFile(), "not a loadable module"},
        {"no entry point", NO_ENTRY_MODULE, "no VST 2.4 entry point"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            host::Module::load(c.path);
            // Reached only when load returns; it records the failure without leaving the loop, so
            // the remaining cases still run.
            ADD_FAILURE() << "loaded";
        } catch (const host::HostError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(HostModule, RecordsThatCannotBeHostedAreErrors)
{
    const std::pair<const char*, const char*> cases[] = {
        {PROBE_NULL_MODULE, "created no effect"},
        {PROBE_HUGE_MODULE, "implausible counts"},
    };
    for (const auto& [path, message] : cases) {
        SCOPED_TRACE(path);
        try {
            // Loading and construction share the try block, so the message tells which problem was
            // met.
            host::Effect effect(host::Module::load(path));
            ADD_FAILURE() << "hosted";
        } catch (const host::HostError& e) {
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
        }
    }
}

struct EntryCase
{
    std::string path;
    const char* entry;
};

TEST(HostModule, FindsVstPluginMainElseMain)
{
    const EntryCase cases[] = {
        {PROBE_MODULE, "VSTPluginMain"},
        {PROBE_MAIN_MODULE, "main"},
        {kZamComp, "main"},
        {kLspCompressor, "VSTPluginMain"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Cases whose file is not installed are passed over, so the probes are still checked on a
        // machine without the third-party modules.
        if (!hostable(c.path))
            continue;
        auto module = host::Module::load(c.path);
        EXPECT_EQ(module->entryName(), c.entry);
        host::Effect effect(module);
        EXPECT_EQ(effect.raw()->magic, vst::kEffectMagic);
    }
}

// A module relative to the working directory is opened as a file, not looked
// up on the library path.
TEST(HostModule, RelativePathIsAFile)
{
    auto dir = scratchDir();
    std::filesystem::copy_file(PROBE_MODULE, dir / "probe.so");
    // The working directory belongs to the whole process, so it has to be put back for the tests
    // that follow.
    auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    // The name has no slash, and dlopen would search the library path for such a name.
    // EXPECT_NO_THROW catches an exception, so the directory is restored even when loading fails.
    EXPECT_NO_THROW(host::Module::load("probe.so"));
    std::filesystem::current_path(previous);
}

} // namespace
