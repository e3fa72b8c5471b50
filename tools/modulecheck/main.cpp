// velmoran_check dump MODULE OUTDIR [--seconds S]
//     Loads MODULE as a host does and writes OUTDIR/bank.bin (the factory
//     bank chunk), OUTDIR/identity.txt (names and host texts) and, per
//     program, OUTDIR/program-NN.f32: the demo programme (48 kHz, six
//     channels, blocks of 512) with a pause of digital silence after its
//     first second, rendered through it, interleaved float32.
// velmoran_check compare DIR_A DIR_B [--tolerance T]
//     Compares two dumps: the banks and identities must be equal, and no
//     rendered sample may differ by more than T (default 0). Prints the
//     largest difference per program.
#include "host/Effect.h"
#include "host/Module.h"
#include "tools/velmoran/Programme.h"
#include "tools/velmoran/Renderer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 48000;
constexpr int kBlock = 512;

bool writeFile(const std::string& path, const void* data, std::size_t size)
{
    // A failed open leaves the stream in a failed state, so the write does nothing and the result
    // is false.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    return static_cast<bool>(out);
}

// Returns false only when the file cannot be opened; an empty file succeeds with no bytes, which
// lets compare tell missing from empty.
bool readFile(const std::string& path, std::vector<char>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// dump and compare both build the name here, so they agree on it: program 3 gives
// "/program-03.f32".
std::string programFile(const std::string& dir, int program)
{
    char name[32];
    std::snprintf(name, sizeof name, "/program-%02d.f32", program);
    return dir + name;
}

int dump(const std::string& modulePath, const std::string& dir, double seconds)
{
    auto module = host::Module::load(modulePath);
    std::ostringstream identity;
    int programs = 0;
    int channels = 0;
    {
        host::Effect effect(module, kRate, kBlock);
        programs = effect.numPrograms();
        // The lower bound of 1 also keeps the division into frames below from dividing by zero.
        channels = std::clamp(effect.numInputs(), 1, 6);
        identity << "name " << effect.effectName() << "\nvendor " << effect.vendorString() << "\nunique "
                 << effect.uniqueId() << "\nparams " << effect.numParams() << "\nprograms " << programs << "\n";
        // The parameters are read before the first setProgram, so their displays show the state
        // right after creation.
        for (int i = 0; i < effect.numParams(); ++i)
            identity << "param " << i << " " << effect.parameterName(i) << " [" << effect.parameterLabel(i) << "] "
                     << effect.parameterDisplay(i) << "\n";
        for (int p = 0; p < programs; ++p) {
            effect.setProgram(p);
            identity << "program " << p << " " << effect.programName() << "\n";
        }
        // The loop above has left the last program current; going back to 0 gives the bank the
        // same starting point in each dump.
        effect.setProgram(0);
        const std::vector<std::uint8_t> bank = effect.getChunk(false);
        if (bank.empty() || !writeFile(dir + "/bank.bin", bank.data(), bank.size())) {
            std::fprintf(stderr, "velmoran_check: no bank chunk written\n");
            return 1;
        }
    }
    const std::string text = identity.str();
    if (!writeFile(dir + "/identity.txt", text.data(), text.size()))
        return 1;

    std::vector<float> input = tool::makeProgramme(channels, kRate, seconds);
    const int frames = static_cast<int>(input.size() / static_cast<std::size_t>(channels));
    // Longer than the module's silence limit and ending inside a block, off
    // the evaluation grid: the stages' return to rest is compared too.
    const std::size_t pauseFrom = std::min<std::size_t>(input.size(), std::size_t(kRate + 1237) * channels);
    // The pause runs from frame 49237 to 58914, that is 85 frames into one block of 512 and 34
    // into another. Both ends are multiplied by the channel count, as the samples are interleaved,
    // and limited to the input size, so a programme too short to reach the pause is left
    // unchanged.
    const std::size_t pauseTo = std::min<std::size_t>(input.size(), std::size_t(kRate + 1237 + 9677) * channels);
    std::fill(input.begin() + static_cast<std::ptrdiff_t>(pauseFrom),
              input.begin() + static_cast<std::ptrdiff_t>(pauseTo), 0.0f);
    std::vector<float> output(input.size());
    for (int p = 0; p < programs; ++p) {
        // A new effect for each program, so that no filter, envelope or delay content carries over
        // from the previous render.
        host::Effect effect(module, kRate, kBlock);
        effect.setProgram(p);
        tool::Renderer renderer(effect, channels, kBlock);
        renderer.process(input.data(), output.data(), frames);
        if (!writeFile(programFile(dir, p), output.data(), output.size() * sizeof(float)))
            return 1;
    }
    std::printf("dumped %d programs of %s into %s\n", programs, modulePath.c_str(), dir.c_str());
    return 0;
}

// Every mismatch adds to failures and the comparison goes on, so one run reports them all. The
// result is 0 only if nothing failed and at least one pair of renders could be compared.
int compare(const std::string& a, const std::string& b, double tolerance)
{
    int failures = 0;
    for (const char* name : {"/bank.bin", "/identity.txt"}) {
        std::vector<char> x, y;
        if (!readFile(a + name, x) || !readFile(b + name, y)) {
            std::printf("%s: missing\n", name + 1);
            ++failures;
        } else if (x != y) {
            std::printf("%s: differs (%zu and %zu bytes)\n", name + 1, x.size(), y.size());
            ++failures;
        } else {
            std::printf("%s: identical (%zu bytes)\n", name + 1, x.size());
        }
    }
    double largest = 0;
    int largestProgram = -1;
    for (int p = 0;; ++p) {
        std::vector<char> x, y;
        const bool hasA = readFile(programFile(a, p), x);
        const bool hasB = readFile(programFile(b, p), y);
        // The dumps do not say here how many programs to expect, so the first number absent from
        // both folders ends the loop. A file present in only one is caught by the next test and
        // counts as a failure.
        if (!hasA && !hasB)
            break;
        if (hasA != hasB || x.size() != y.size() || x.size() % sizeof(float) != 0) {
            std::printf("program %d: renders of different length\n", p);
            ++failures;
            continue;
        }
        const std::size_t n = x.size() / sizeof(float);
        std::vector<float> fx(n), fy(n);
        // Copying the bytes into float arrays avoids reading floats through a char buffer, which
        // the language's aliasing rules do not allow.
        std::memcpy(fx.data(), x.data(), x.size());
        std::memcpy(fy.data(), y.data(), y.size());
        double maxDiff = 0;
        std::size_t differing = 0, at = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const double d = std::fabs(double(fx[i]) - double(fy[i]));
            // A NaN is unequal to everything, itself included, so a sample that is NaN in both
            // renders counts as differing.
            if (fx[i] != fy[i] || std::isnan(fx[i]) != std::isnan(fy[i]))
                ++differing;
            // Comparisons with NaN are false, so it needs its own test and is recorded as an
            // infinite difference. For finite differences, at keeps the first sample that reaches
            // the maximum.
            if (d > maxDiff || std::isnan(d)) {
                maxDiff = std::isnan(d) ? INFINITY : d;
                at = i;
            }
        }
        // The position counts interleaved samples: with six channels, sample 13 is channel 1 of
        // frame 2, both from zero. A difference of 0.001 prints as -60 dBFS, and none at all as
        // minus infinity.
        std::printf("program %d: %zu samples, %zu differ, largest difference %.3g (%.1f dBFS) at sample %zu\n", p, n,
                    differing, maxDiff, maxDiff > 0 ? 20 * std::log10(maxDiff) : -INFINITY, at);
        // The test for a negative program lets the first compared pair in even when its difference
        // is 0, so -1 after the loop means that no pair was compared.
        if (maxDiff > largest || largestProgram < 0) {
            largest = maxDiff;
            largestProgram = p;
        }
        // A difference equal to the tolerance passes, so the default of 0 accepts renders without
        // any difference.
        if (maxDiff > tolerance)
            ++failures;
    }
    if (largestProgram < 0) {
        std::printf("no renders\n");
        return 1;
    }
    std::printf("largest difference over all programs: %.3g (program %d), tolerance %.3g\n", largest, largestProgram,
                tolerance);
    return failures == 0 ? 0 : 1;
}

int usage()
{
    std::fprintf(stderr, "usage: velmoran_check dump MODULE OUTDIR [--seconds S]\n"
                         "       velmoran_check compare DIR_A DIR_B [--tolerance T]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
        return usage();
    const std::string command = argv[1];
    // A negative value stands for an option not given. dump replaces zero as well, giving 4
    // seconds, while compare accepts 0 as a tolerance. Text that is not a number reads as 0
    // through atof.
    double option = -1;
    if (argc == 6) {
        // An unknown command is held to "--tolerance" here and reaches the usage text at the end
        // at the latest.
        const char* expected = command == "dump" ? "--seconds" : "--tolerance";
        if (std::strcmp(argv[4], expected) != 0)
            return usage();
        option = std::atof(argv[5]);
    } else if (argc != 4) {
        return usage();
    }
    try {
        if (command == "dump")
            return dump(argv[2], argv[3], option > 0 ? option : 4.0);
        if (command == "compare")
            return compare(argv[2], argv[3], option >= 0 ? option : 0.0);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velmoran_check: %s\n", e.what());
        return 1;
    }
    return usage();
}
