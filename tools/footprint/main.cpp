// velmoran_footprint: what one more instance of a module costs a host.
//
// For each module and sample rate a fresh child process loads the module,
// creates and resumes one instance to warm up whatever the module shares
// between instances, then creates N more as a DAW does (entry point, open,
// sample rate, block size, then resume) and reads its resident memory
// (/proc/self/smaps_rollup) and heap in use (mallinfo2) before and after.
// With --editor it then opens every editor headless (a null parent window,
// which not every module takes), idles each once, and closes them again,
// reporting what the open editors added. Each measurement runs in its own process so that the modules and
// rates do not share heaps.
#include "host/Effect.h"
#include "host/Module.h"

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Options
{
    std::vector<std::string> modules;
    std::vector<float> rates{48000.0f, 192000.0f};
    int instances = 50;
    int block = 512;
    bool editor = false;
    bool fork = true; // false: in this process, for profilers that follow no child
};

// Resident kilobytes of the whole process.
long residentKb()
{
    std::ifstream rollup("/proc/self/smaps_rollup");
    std::string key;
    long value = 0;
    while (rollup >> key) {
        if (key == "Rss:" && rollup >> value)
            return value;
        rollup.ignore(1 << 12, '\n');
    }
    // Older kernels: the second field of statm counts resident pages.
    std::ifstream statm("/proc/self/statm");
    long size = 0, pages = 0;
    statm >> size >> pages;
    return pages * (sysconf(_SC_PAGESIZE) / 1024);
}

// Bytes of heap in use: small blocks plus blocks that malloc mapped whole.
double heapKb()
{
    const struct mallinfo2 m = mallinfo2();
    return static_cast<double>(m.uordblks + m.hblkhd) / 1024.0;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

std::string baseName(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// One module at one rate, in the calling (child) process; prints one line.
int measure(const Options& o, const std::string& path, float rate)
{
    auto module = host::Module::load(path);
    std::vector<std::unique_ptr<host::Effect>> effects;
    effects.push_back(std::make_unique<host::Effect>(module, rate, o.block));
    effects.back()->resume();

    const long rssBefore = residentKb();
    const double heapBefore = heapKb();
    std::vector<double> create, resume, both;
    for (int i = 0; i < o.instances; ++i) {
        const auto start = std::chrono::steady_clock::now();
        effects.push_back(std::make_unique<host::Effect>(module, rate, o.block));
        const double created = millisecondsSince(start);
        effects.back()->resume();
        const double total = millisecondsSince(start);
        create.push_back(created);
        resume.push_back(total - created);
        both.push_back(total);
    }
    const double n = o.instances;
    const double rss = static_cast<double>(residentKb() - rssBefore) / n;
    const double heap = (heapKb() - heapBefore) / n;
    std::printf("%-26s %7.0f %9.1f %9.1f %9.3f %9.3f %9.3f", baseName(path).c_str(), rate, rss, heap, median(create),
                median(resume), median(both));

    if (o.editor) {
        const bool hasEditor = effects.front()->hasFlag(vst::effFlagsHasEditor);
        if (!hasEditor) {
            std::printf("   (no editor)\n");
            return 0;
        }
        const long rssClosed = residentKb();
        const double heapClosed = heapKb();
        std::fflush(stdout); // the figures so far survive an editor that fails
        std::vector<double> open;
        for (std::size_t i = 1; i < effects.size(); ++i) {
            const auto start = std::chrono::steady_clock::now();
            if (effects[i]->dispatch(vst::effEditOpen, 0, 0, nullptr) == 0) {
                std::printf("   (the editor does not open without a window)\n");
                return 0;
            }
            effects[i]->dispatch(vst::effEditIdle);
            open.push_back(millisecondsSince(start));
        }
        const double rssOpen = static_cast<double>(residentKb() - rssClosed) / n;
        const double heapOpen = (heapKb() - heapClosed) / n;
        for (std::size_t i = 1; i < effects.size(); ++i)
            effects[i]->dispatch(vst::effEditClose);
        const double heapAfterClose = (heapKb() - heapClosed) / n;
        std::printf(" %9.1f %9.1f %9.3f %9.1f", rssOpen, heapOpen, median(open), heapAfterClose);
    }
    std::printf("\n");
    std::fflush(stdout);
    effects.clear();
    return 0;
}

bool parseRates(const char* text, std::vector<float>& rates)
{
    rates.clear();
    std::string s(text);
    std::size_t start = 0;
    while (start <= s.size()) {
        const std::size_t comma = s.find(',', start);
        const std::string item = s.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        char* end = nullptr;
        const float r = std::strtof(item.c_str(), &end);
        if (item.empty() || *end != '\0' || !(r >= 1000.0f && r <= 768000.0f))
            return false;
        rates.push_back(r);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return !rates.empty();
}

int usage(FILE* to)
{
    std::fprintf(to, "usage: velmoran_footprint [--instances N] [--rates R,R...] [--block N] [--editor]\n"
                     "                          [--same-process] MODULE...\n"
                     "  Memory and start-up time of each further instance of every MODULE, per sample rate\n"
                     "  (default: 50 instances, 48000 and 192000 Hz, blocks of 512 frames), each measured\n"
                     "  in a child process of its own unless --same-process is given (for profilers).\n"
                     "  --editor also opens every editor headless and reports what it adds.\n");
    return to == stdout ? 0 : 2;
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--help" || a == "-h")
            return usage(stdout);
        if (a == "--editor") {
            o.editor = true;
        } else if (a == "--same-process") {
            o.fork = false;
        } else if (a == "--instances" && hasValue) {
            o.instances = std::atoi(argv[++i]);
            if (o.instances < 1 || o.instances > 10000)
                return usage(stderr);
        } else if (a == "--block" && hasValue) {
            o.block = std::atoi(argv[++i]);
            if (o.block < 1 || o.block > (1 << 20))
                return usage(stderr);
        } else if (a == "--rates" && hasValue) {
            if (!parseRates(argv[++i], o.rates))
                return usage(stderr);
        } else if (!a.empty() && a[0] == '-') {
            return usage(stderr);
        } else {
            o.modules.push_back(a);
        }
    }
    if (o.modules.empty())
        return usage(stderr);

    std::printf("%d instances after one warm-up instance, blocks of %d frames; per instance:\n", o.instances, o.block);
    std::printf("%-26s %7s %9s %9s %9s %9s %9s", "module", "rate", "RSS KB", "heap KB", "create ms", "resume ms",
                "total ms");
    if (o.editor)
        std::printf(" %9s %9s %9s %9s", "+edit RSS", "+edit hp", "open ms", "closed hp");
    std::printf("\n");
    std::fflush(stdout);

    int failures = 0;
    for (const std::string& path : o.modules)
        for (const float rate : o.rates) {
            if (!o.fork) {
                try {
                    measure(o, path, rate);
                } catch (const std::exception& e) {
                    std::fprintf(stderr, "%s at %.0f Hz: %s\n", path.c_str(), rate, e.what());
                    ++failures;
                }
                continue;
            }
            const pid_t child = fork();
            if (child == 0) {
                try {
                    const int rc = measure(o, path, rate);
                    std::fflush(stdout);
                    _exit(rc);
                } catch (const std::exception& e) {
                    std::printf("\n");
                    std::fprintf(stderr, "%s at %.0f Hz: %s\n", path.c_str(), rate, e.what());
                    std::fflush(stdout);
                    _exit(1);
                }
            }
            int status = 0;
            if (child < 0 || waitpid(child, &status, 0) < 0) {
                std::fprintf(stderr, "%s at %.0f Hz: no child process for the measurement\n", path.c_str(), rate);
                ++failures;
            } else if (WIFSIGNALED(status)) {
                // Some modules' editors need a window; their line ends here.
                std::printf("\n");
                std::fflush(stdout);
                std::fprintf(stderr, "%s at %.0f Hz: the measurement died of signal %d%s\n", path.c_str(), rate,
                             WTERMSIG(status), o.editor ? " (an editor that needs a window?)" : "");
                ++failures;
            } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                std::fprintf(stderr, "%s at %.0f Hz: the measurement failed\n", path.c_str(), rate);
                ++failures;
            }
        }
    return failures ? 1 : 0;
}
