// Each kernel table against the plain one, entry by entry, bit for bit:
// awkward lengths around the vector widths and the soft clipper's runs,
// unaligned starts, in place and with out above in where the table allows
// it, samples that are NaN, infinite, zero or subnormal, and guard values
// around every buffer that must stay untouched.
#include "KernelSets.h"
#include "Signals.h"

#include "processors/KernelTable.h"
#include "processors/SoftClipConstants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

// Nine entries, nine cases below: a new entry fails here until it has one.
static_assert(sizeof(kernels::Table) == 9 * sizeof(void (*)()), "every entry of the table is tested here");

const int kLengths[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18,  19,  20,  21,  22,
                        23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 255, 256, 257, 4099};

// How far out lies above in, for the entries that work from the top down.
const int kShifts[] = {1, 2, 3, 4, 5, 7, 8, 9};

constexpr int kGuard = 16; // floats before and after each buffer

// The buffers a kernel meets, each guarded by its own signalling NaN (no
// kernel makes one), so that a vector store past the end of an output is
// seen even when it writes the input's guards there.
enum class Role : std::uint32_t
{
    in,
    out,
    channel
};

constexpr std::uint32_t guardBits(Role role, int index = 0)
{
    return 0x7fa5a5a5u ^ ((static_cast<std::uint32_t>(role) + static_cast<std::uint32_t>(index)) << 8);
}

std::uint32_t bitsOf(float x)
{
    return std::bit_cast<std::uint32_t>(x);
}

// A buffer of n floats (an unaligned start when skew is odd) between guards.
struct Guarded
{
    Guarded(int length, int offset, std::uint32_t guard)
        : storage(static_cast<std::size_t>(length + 2 * kGuard + offset), std::bit_cast<float>(guard)), skew(offset),
          n(length), bits(guard)
    {
    }
    float* data() { return storage.data() + kGuard + skew; }
    // True when nothing outside the n floats changed.
    bool guardsHold() const
    {
        for (int i = 0; i < static_cast<int>(storage.size()); ++i)
            if ((i < kGuard + skew || i >= kGuard + skew + n) && bitsOf(storage[static_cast<std::size_t>(i)]) != bits)
                return false;
        return true;
    }
    std::vector<float> storage;
    int skew, n;
    std::uint32_t bits;
};

// The first index at which two runs differ in their bits, or -1.
int firstDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    for (std::size_t i = 0; i < a.size(); ++i)
        if (bitsOf(a[i]) != bitsOf(b[i]))
            return static_cast<int>(i);
    return a.size() == b.size() ? -1 : static_cast<int>(a.size());
}

// Samples of every kind the kernels meet: programme levels, values around
// the ceilings and the soft clipper's bend, beyond its input limit, signed
// zeros, subnormals, infinities and NaNs, and the soft clipper's inputs
// whose cube lies near a float rounding midpoint.
class Material
{
public:
    explicit Material(std::uint64_t seed, bool finite = false) : random(seed), finiteOnly(finite) {}

    float next()
    {
        const int kind = random.below(finiteOnly ? 8 : 11);
        switch (kind) {
        case 0:
        case 1:
        case 2:
            return random.uniform();
        case 3:
            return 4.0f * random.uniform(); // past every ceiling and the input limit
        case 4:
            return (random.uniform() < 0 ? -1.0f : 1.0f) * softClip::kInputLimit * (0.95f + 0.1f * random.uniform());
        case 5:
            return random.below(2) ? 0.0f : -0.0f;
        case 6:
            return std::numeric_limits<float>::denorm_min() * static_cast<float>(random.below(1000)) *
                   (random.below(2) ? 1.0f : -1.0f);
        case 7:
            return nearMidpoint();
        case 8:
            return random.below(2) ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
        case 9:
            return std::bit_cast<float>(0x7fc00000u | static_cast<std::uint32_t>(random.below(1 << 20)) |
                                        (random.below(2) ? 0x80000000u : 0u)); // quiet NaNs with payloads
        default:
            return std::bit_cast<float>(0x7f800001u + static_cast<std::uint32_t>(random.below(1 << 20))); // signalling
        }
    }

    std::vector<float> take(int n)
    {
        std::vector<float> out(static_cast<std::size_t>(n));
        for (float& x : out)
            x = next();
        return out;
    }

private:
    float nearMidpoint()
    {
        static const std::vector<float> pool = nearMidpoints();
        const float s = pool[static_cast<std::size_t>(random.below(static_cast<int>(pool.size())))];
        return random.below(2) ? s : -s;
    }

    // Inputs of the soft clipper's own line (x0 0, slope 1/limit, y0 0)
    // whose cube the vector kernels form in double near a float rounding
    // midpoint, where they do the run again by the scalar reading.
    static std::vector<float> nearMidpoints()
    {
        const float slope = 1.0f / softClip::kInputLimit;
        std::vector<float> found;
        for (float s = 0.7f; found.size() < 16 && s < softClip::kInputLimit; s = std::nextafter(s, 2.0f)) {
            const float d = s * slope - softClip::kBendPoint;
            const double c = static_cast<double>(d) * d * d;
            const auto low = static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(c));
            if (d > 0.0f && ((low + (1u << 8)) & 0x1FFFFE00u) == 0x10000000u)
                found.push_back(s);
        }
        return found;
    }

    signals::Random random;
    bool finiteOnly;
};

class Kernel : public ::testing::TestWithParam<kernels::Isa>
{
protected:
    void SetUp() override
    {
        tested = kernels::table(GetParam());
        if (!tested)
            GTEST_SKIP() << "no " << kernels::name(GetParam()) << " kernels in this build or on this processor";
    }
    const kernels::Table& plain() const { return *kernels::table(kernels::Isa::plain); }
    const kernels::Table* tested = nullptr;
};

// How an entry of the form out[i] = f(in[i], ...) lays out its buffers.
enum class Layout
{
    apart,
    inPlace,
    above
};

std::string describe(int n, Layout layout, int shift, int skew)
{
    const char* names[] = {"apart", "in place", "out above in by "};
    return "n " + std::to_string(n) + ", " + names[static_cast<int>(layout)] +
           (layout == Layout::above ? std::to_string(shift) : "") + ", skew " + std::to_string(skew);
}

// Runs one sample-wise entry through both tables over every length and
// layout. run(table, out, in, n) calls the entry; input gives the samples.
template <typename Run>
void expectSameSampleWise(const kernels::Table& tested, const kernels::Table& plain, bool above, std::uint64_t seed,
                          Run run)
{
    Material material(seed);
    std::vector<std::pair<Layout, int>> layouts = {{Layout::apart, 0}, {Layout::inPlace, 0}};
    if (above)
        for (const int shift : kShifts)
            layouts.emplace_back(Layout::above, shift);
    for (const int n : kLengths)
        for (const auto& [layout, shift] : layouts)
            for (const int skew : {0, 1}) {
                SCOPED_TRACE(describe(n, layout, shift, skew));
                const std::vector<float> x = material.take(n + shift);
                std::vector<float> results[2];
                const kernels::Table* tables[2] = {&tested, &plain};
                for (int t = 0; t < 2; ++t) {
                    // One buffer holds in (at its start) and out (shift above it)
                    // for in place and above; apart, out has a buffer of its own.
                    Guarded in(n + shift, skew, guardBits(Role::in));
                    Guarded out(n, 1 - skew, guardBits(Role::out));
                    std::copy(x.begin(), x.end(), in.data());
                    float* o = layout == Layout::apart ? out.data() : in.data() + shift;
                    run(*tables[t], o, in.data(), n);
                    ASSERT_TRUE(in.guardsHold() && out.guardsHold()) << (t == 0 ? "tested table" : "plain table");
                    results[t] = in.storage;
                    results[t].insert(results[t].end(), out.storage.begin(), out.storage.end());
                }
                const int d = firstDifference(results[0], results[1]);
                ASSERT_EQ(d, -1) << "first difference at " << d << ": " << results[0][static_cast<std::size_t>(d)]
                                 << " vs plain " << results[1][static_cast<std::size_t>(d)];
            }
}

std::vector<float> gainsOf(int n, std::uint64_t seed)
{
    signals::Random random(seed);
    std::vector<float> g(static_cast<std::size_t>(n));
    for (float& x : g)
        x = random.below(8) == 0 ? 1.0f : 2.0f * (random.uniform() * 0.5f + 0.5f);
    return g;
}

constexpr int kLongest = 4099 + 9;

} // namespace

INSTANTIATE_TEST_SUITE_P(Kernels, Kernel, ::testing::ValuesIn(kernels::kIsas), kernelSets::paramName);

TEST_P(Kernel, ApplyGain)
{
    const std::vector<float> gains = gainsOf(kLongest, 11);
    expectSameSampleWise(*tested, plain(), true, 1, [&](const kernels::Table& k, float* out, const float* in, int n) {
        k.applyGain(out, in, gains.data(), n);
    });
}

TEST_P(Kernel, ApplyScaledGain)
{
    const std::vector<float> gains = gainsOf(kLongest, 12);
    for (const float scale : {1.0f, 0.7071f, 3.981f}) {
        SCOPED_TRACE(scale);
        expectSameSampleWise(*tested, plain(), true, 2,
                             [&](const kernels::Table& k, float* out, const float* in, int n) {
                                 k.applyScaledGain(out, in, gains.data(), scale, n);
                             });
    }
}

TEST_P(Kernel, ApplyGainAndClip)
{
    signals::Random random(13);
    std::vector<double> gains(kLongest);
    for (double& g : gains)
        g = random.below(8) == 0 ? 1.0 : 2.0 * (double(random.uniform()) * 0.5 + 0.5);
    for (const float ceiling : {1.0f, 0.5012f, 0.0f, std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(ceiling);
        expectSameSampleWise(*tested, plain(), true, 3,
                             [&](const kernels::Table& k, float* out, const float* in, int n) {
                                 k.applyGainAndClip(out, in, gains.data(), ceiling, n);
                             });
    }
}

TEST_P(Kernel, Clip)
{
    for (const float ceiling : {1.0f, 0.5012f, 0.0f, std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(ceiling);
        expectSameSampleWise(
            *tested, plain(), true, 4,
            [&](const kernels::Table& k, float* out, const float* in, int n) { k.clip(out, in, ceiling, n); });
    }
}

// The soft clipper's own line, and other lines within the range the table
// asks for.
TEST_P(Kernel, SoftClip)
{
    struct Line
    {
        float x0, slope, y0;
    };
    const Line lines[] = {{0.0f, 1.0f / softClip::kInputLimit, 0.0f}, {0.0f, 0.6f, 0.05f}, {-0.3f, 0.5f, 0.0f}};
    for (const Line& line : lines) {
        SCOPED_TRACE(line.slope);
        expectSameSampleWise(*tested, plain(), false, 5,
                             [&](const kernels::Table& k, float* out, const float* in, int n) {
                                 k.softClip(out, in, n, line.x0, line.slope, line.y0);
                             });
    }
}

// Copied apart or checked in place; non-finite samples are rare, so most
// runs must answer false and some only because of one sample in the tail.
TEST_P(Kernel, CopyAndCheck)
{
    Material material(6, true);
    signals::Random random(16);
    for (const int n : kLengths)
        for (const bool inPlace : {false, true})
            for (const int bad : {-1, 0, n / 2, n - 1}) {
                if (n == 0 && bad >= 0)
                    continue;
                SCOPED_TRACE("n " + std::to_string(n) + (inPlace ? ", in place" : ", apart") + ", non-finite at " +
                             std::to_string(bad));
                std::vector<float> x = material.take(n);
                if (bad >= 0)
                    x[static_cast<std::size_t>(bad)] =
                        random.below(2) ? std::bit_cast<float>(0xff800000u) : std::bit_cast<float>(0x7fc01234u);
                std::vector<float> results[2];
                bool answers[2] = {};
                const kernels::Table* tables[2] = {tested, &plain()};
                for (int t = 0; t < 2; ++t) {
                    Guarded in(n, 1, guardBits(Role::in));
                    Guarded out(n, 0, guardBits(Role::out));
                    std::copy(x.begin(), x.end(), in.data());
                    answers[t] = tables[t]->copyAndCheck(in.data(), inPlace ? in.data() : out.data(), n);
                    ASSERT_TRUE(in.guardsHold() && out.guardsHold());
                    results[t] = in.storage;
                    results[t].insert(results[t].end(), out.storage.begin(), out.storage.end());
                }
                EXPECT_EQ(answers[0], answers[1]);
                EXPECT_EQ(answers[1], bad >= 0);
                ASSERT_EQ(firstDifference(results[0], results[1]), -1);
            }
}

// The largest magnitude's bits, wherever in the run it lies.
TEST_P(Kernel, LargestMagnitude)
{
    Material material(7);
    for (const int n : kLengths)
        for (int run = 0; run < 4; ++run) {
            SCOPED_TRACE("n " + std::to_string(n) + ", run " + std::to_string(run));
            Guarded in(n, run % 2, guardBits(Role::in));
            const std::vector<float> x = material.take(n);
            std::copy(x.begin(), x.end(), in.data());
            EXPECT_EQ(tested->largestMagnitude(in.data(), n), plain().largestMagnitude(in.data(), n));
            ASSERT_TRUE(in.guardsHold());
        }
}

// Peaks over none to nine channels (the vector kernels take each count up to
// eight with a loop of its own, more with one for any), read from an offset
// into each.
TEST_P(Kernel, SquaredPeaks)
{
    Material material(8);
    for (const float floor : {1e-10f, 0.0f, 0.25f})
        for (int channels = 0; channels <= 9; ++channels)
            for (const int n : kLengths) {
                SCOPED_TRACE("floor " + std::to_string(floor) + ", " + std::to_string(channels) + " channels, n " +
                             std::to_string(n));
                const int offset = n % 5;
                std::vector<Guarded> inputs;
                std::vector<float*> pointers;
                for (int c = 0; c < channels; ++c) {
                    inputs.emplace_back(n + offset, c % 2, guardBits(Role::channel, c));
                    const std::vector<float> x = material.take(n + offset);
                    std::copy(x.begin(), x.end(), inputs.back().data());
                }
                pointers.reserve(inputs.size());
                for (Guarded& g : inputs)
                    pointers.push_back(g.data());
                Guarded peaks[2] = {Guarded(n, 1, guardBits(Role::out)), Guarded(n, 1, guardBits(Role::out))};
                tested->squaredPeaks(peaks[0].data(), pointers.data(), channels, offset, n, floor);
                plain().squaredPeaks(peaks[1].data(), pointers.data(), channels, offset, n, floor);
                ASSERT_TRUE(peaks[0].guardsHold() && peaks[1].guardsHold());
                for (const Guarded& g : inputs)
                    ASSERT_TRUE(g.guardsHold());
                ASSERT_EQ(firstDifference(peaks[0].storage, peaks[1].storage), -1);
            }
}

// The first value above the level among values at or below it, NaNs (never
// above) and values equal to it: at the start, in the middle, in the tail
// that does not fill a vector, or nowhere.
TEST_P(Kernel, FirstAbove)
{
    Material material(9);
    const float level = 0.25f;
    for (const int n : kLengths)
        for (const int above : {-1, 0, n / 2, n - 1, n - 2}) {
            if (above >= n || (n == 0 && above >= 0))
                continue;
            SCOPED_TRACE("n " + std::to_string(n) + ", above at " + std::to_string(above));
            Guarded in(n, above & 1, guardBits(Role::in));
            std::vector<float> x = material.take(n);
            for (float& v : x)
                if (v > level)
                    v = level * v / (v + 1.0f); // below the level; an infinity becomes NaN
            for (int i = 0; i < n; i += 7)
                x[static_cast<std::size_t>(i)] = level;
            if (above >= 0)
                x[static_cast<std::size_t>(above)] = std::nextafter(level, 1.0f);
            std::copy(x.begin(), x.end(), in.data());
            const int expected = above < 0 ? n : above;
            EXPECT_EQ(plain().firstAbove(in.data(), n, level), expected);
            EXPECT_EQ(tested->firstAbove(in.data(), n, level), expected);
            EXPECT_EQ(tested->firstAbove(in.data(), n, std::numeric_limits<float>::quiet_NaN()), n);
            ASSERT_TRUE(in.guardsHold());
        }
}
