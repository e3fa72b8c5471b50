// The tests' scratch directories go when a test ends, however it ends: this
// program runs a few tests of its own in a child process with a temporary
// folder of the test's, and finds that folder empty afterwards.
#include "tests/host/HostTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>

using namespace hosttest;
namespace fs = std::filesystem;

namespace {

// Set in the child only: the tests below exist there and nowhere else, so
// that ctest never lists them.
constexpr const char* kChildVariable = "VELMORAN_SCRATCH_CHILD";

enum class Ending
{
    passes,
    fails,
    stopsAtAFatalFailure,
    throws,
};

// Makes its scratch directory, leaves a file there and ends as told.
class ScratchChild : public ::testing::Test
{
public:
    explicit ScratchChild(Ending e) : ending(e) {}

    void TestBody() override
    {
        const auto dir = scratchDir();
        std::ofstream(dir / "left.txt") << "something";
        std::printf("scratch %s\n", dir.c_str());
        std::fflush(stdout);
        switch (ending) {
        case Ending::passes:
            break;
        case Ending::fails:
            ADD_FAILURE() << "failing on purpose";
            break;
        case Ending::stopsAtAFatalFailure:
            FAIL() << "stopping on purpose";
        case Ending::throws:
            throw std::runtime_error("thrown on purpose");
        }
    }

private:
    Ending ending;
};

const bool kChildTestsRegistered = [] {
    if (!std::getenv(kChildVariable))
        return false;
    const std::pair<const char*, Ending> tests[] = {{"Passes", Ending::passes},
                                                    {"Fails", Ending::fails},
                                                    {"StopsAtAFatalFailure", Ending::stopsAtAFatalFailure},
                                                    {"Throws", Ending::throws}};
    for (const auto& [name, ending] : tests)
        ::testing::RegisterTest("ScratchChild", name, nullptr, nullptr, __FILE__, __LINE__,
                                [e = ending]() -> ::testing::Test* { return new ScratchChild(e); });
    return true;
}();

std::string slurp(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

TEST(ScratchDirectories, GoWhenATestEndsPassedOrFailed)
{
    const auto dir = scratchDir();
    const fs::path temporary = dir / "tmp", log = dir / "child.txt";
    fs::create_directories(temporary);
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("TMPDIR", temporary.c_str(), 1);
        setenv(kChildVariable, "1", 1);
        if (std::freopen(log.c_str(), "w", stdout) && std::freopen(log.c_str(), "a", stderr))
            execl("/proc/self/exe", "child", "--gtest_filter=ScratchChild.*", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    const std::string output = slurp(log);
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 1) << output;
    EXPECT_NE(output.find("[       OK ] ScratchChild.Passes"), std::string::npos) << output;
    for (const char* failed : {"Fails", "StopsAtAFatalFailure", "Throws"})
        EXPECT_NE(output.find(std::string("[  FAILED  ] ScratchChild.") + failed + " ("), std::string::npos)
            << failed << " in " << output;
    // Each test had its directory in the child's folder, and none is left.
    const std::string made = "scratch " + (temporary / ("velmoran-test-" + std::to_string(pid))).string() + "/";
    for (const char* name : {"Passes", "Fails", "StopsAtAFatalFailure", "Throws"})
        EXPECT_NE(output.find(made + "ScratchChild." + name + "\n"), std::string::npos) << name << " in " << output;
    std::vector<std::string> left;
    for (const auto& e : fs::recursive_directory_iterator(temporary))
        left.push_back(e.path().string());
    EXPECT_EQ(left, std::vector<std::string>{});
}
