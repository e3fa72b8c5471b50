// The parameter table on its own: records defined by hand.
#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <random>
#include <thread>

#include "parameters/COpcodesBasis.h"

namespace {

// Sets only the fields the conversions need. The others keep the initial values of
// ParameterRecord, so a test that wants a data block or an untracked entry changes size or tracked
// on the result before handing it to a table. The value starts at the default.
ParameterRecord makeRecord(int index, float min, float max, float step, float defaultValue)
{
    ParameterRecord r;
    r.index = index;
    r.min = min;
    r.max = max;
    r.step = step;
    r.defaultValue = defaultValue;
    r.value = defaultValue;
    std::snprintf(r.name, sizeof r.name, "P%d", index);
    return r;
}

} // namespace

TEST(Opcodes, ConstructionHoldsDefaultRecords)
{
    COpcodesBasis table(23);
    EXPECT_EQ(table.getCount(), 23);
    EXPECT_EQ(table.changedCount.load(), 0);
    EXPECT_TRUE(table.meterRequest.load());
    EXPECT_EQ(table.editorReading.load(), 0);
    EXPECT_EQ(table.loading.load(), 0);
    // Index 22 is the last of the 23 entries. Nothing was set in it, so index -1 marks a record
    // that no definition has filled yet.
    const ParameterRecord* r = table.getRecord(22);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->index, -1);
    EXPECT_EQ(r->step, 0.1f);
    EXPECT_EQ(r->steps, 100.0f);
    EXPECT_STREQ(r->encodingName, "Ansi");
    // Four bytes is the size of a single float, which is why the entry does not count as a data
    // parameter. The later tests use sizes of 8 and 12 to get one.
    EXPECT_EQ(table.getSize(22), 4);
    EXPECT_FALSE(table.isDataParameter(22));
}

// One definition and what setRecord must derive from it: inverseRange is 1 / (max - min), and
// steps is (max - min) / step, or 0 when step is zero or negative.
struct RangeCase
{
    float min, max, step;
    float inverseRange, steps;
};

TEST(Opcodes, SetRecordComputesInverseRangeAndSteps)
{
    const RangeCase cases[] = {
        {0.0f, 1.0f, 1.0f, 1.0f, 1.0f},     // switch
        {10.0f, 11.0f, 0.0f, 1.0f, 0.0f},   // width 1: exactly 1
        {-0.25f, 0.75f, -1.0f, 1.0f, 0.0f}, // width 1, continuous
        {10.0f, 500.0f, 0.001f, 1.0f / 490.0f, 490.0f / 0.001f},
        {-60.0f, 0.0f, 0.01f, 1.0f / 60.0f, 60.0f / 0.01f},
        {3.0f, 3.0f, 0.5f, 0.0f, 0.0f}, // empty range: no division by zero
    };
    for (const RangeCase& c : cases) {
        COpcodesBasis table(2);
        // The record goes to entry 1 of 2, so its own index must choose the place, not the order
        // of the calls.
        table.setRecord(makeRecord(1, c.min, c.max, c.step, c.min));
        const ParameterRecord* r = table.getRecord(1);
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " step " << c.step);
        // Exact comparison works because the expected values are written as the same
        // single-precision divisions, for example 490.0f / 0.001f.
        EXPECT_EQ(r->inverseRange, c.inverseRange);
        EXPECT_EQ(r->steps, c.steps);
        EXPECT_EQ(table.getSteps(1), c.steps);
        // For the empty range 3..3 an infinite inverse would give 0 times infinity here, which is
        // NaN. An inverse of 0 keeps the result finite.
        EXPECT_TRUE(std::isfinite(table.normalize(1, c.max)));
    }
    // The release's steps in single precision, as the conversion expects.
    COpcodesBasis table(1);
    table.setRecord(makeRecord(0, 10.0f, 500.0f, 0.001f, 100.0f));
    EXPECT_FLOAT_EQ(table.getSteps(0), 489999.97f);
    // The float nearest to 0.001 lies slightly above it, so the quotient falls just short of
    // 490000. EXPECT_FLOAT_EQ allows four units in the last place and would accept 490000 as well;
    // only this line tells the two apart.
    EXPECT_LT(table.getSteps(0), 490000.0f);
}

TEST(Opcodes, SetRecordTerminatesTextsAndAllocatesDataBlocks)
{
    COpcodesBasis table(3);
    ParameterRecord r = makeRecord(2, 0.0f, 1.0f, 0.0f, 0.0f);
    // Fills each text to its last byte with no terminator. The lengths of 63 below hold only if
    // setRecord writes a zero into the last byte; without it strlen would run on past the array.
    std::memset(r.name, 'n', sizeof r.name);
    std::memset(r.friendlyName, 'f', sizeof r.friendlyName);
    std::memset(r.label, 'l', sizeof r.label);
    r.size = 12;
    table.setRecord(r);
    const ParameterRecord* e = table.getRecord(2);
    EXPECT_EQ(std::strlen(e->name), 63u);
    EXPECT_EQ(std::strlen(e->friendlyName), 63u);
    EXPECT_EQ(std::strlen(e->label), 63u);
    EXPECT_TRUE(table.isDataParameter(2));
    std::uint8_t bytes[12];
    // The pattern makes sure the zeros checked below were copied from the new block and were not
    // in the buffer before. A byte count of 0 asks for the whole block, here 12 bytes.
    std::memset(bytes, 0xAA, sizeof bytes);
    table.getDataBytes(2, bytes, 0, 0);
    for (std::uint8_t b : bytes)
        EXPECT_EQ(b, 0);

    // Records whose index is not an entry are ignored.
    table.setRecord(makeRecord(3, 0, 1, 1, 0));
    table.setRecord(makeRecord(-1, 0, 1, 1, 0));
    // The single count comes from the record set at index 2: a newly set record is flagged as
    // changed, and the two refused ones add nothing.
    EXPECT_EQ(table.changedCount.load(), 1);
}

struct ConversionCase
{
    const char* what;
    float min, max, step;
    float normalized;
    float physical;
};

TEST(Opcodes, DenormalizeQuantizesAndExtrapolates)
{
    const ConversionCase cases[] = {
        {"switch below half", 0.0f, 1.0f, 1.0f, 0.49f, 0.0f},
        {"switch at half", 0.0f, 1.0f, 1.0f, 0.5f, 1.0f},
        {"switch 0.4", 0.0f, 1.0f, 1.0f, 0.4f, 0.0f},
        {"release 100 ms", 10.0f, 500.0f, 0.001f, 0.18367347f, 90000.0f * 0.001f + 10.0f},
        {"continuous", -60.0f, 0.0f, 0.0f, 0.5f, -30.0f},
        {"continuous above range", -60.0f, 0.0f, 0.0f, 2.0f, 60.0f},
        {"stepped below range", 0.0f, 10.0f, 1.0f, -0.5f, -5.0f},
        {"near zero snaps to zero", 0.0f, 1.0f, 0.1f, 0.04f, 0.0f},
    };
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(c.what);
        COpcodesBasis table(1);
        table.setRecord(makeRecord(0, c.min, c.max, c.step, c.min));
        EXPECT_EQ(table.denormalize(0, c.normalized), c.physical);
    }
    COpcodesBasis table(1);
    table.setRecord(makeRecord(0, 10.0f, 500.0f, 0.001f, 100.0f));
    EXPECT_FLOAT_EQ(table.denormalize(0, 0.18367347f), 100.00001f);
    // Hostile host values convert without trouble (no integer overflow).
    EXPECT_TRUE(std::isnan(table.denormalize(0, NAN)));
    EXPECT_TRUE(std::isinf(table.denormalize(0, INFINITY)));
    // At 1e30 the step number is near 4.9e35, far beyond an int, and converting such a float to an
    // integer is undefined in C++. The rounding therefore has to stay in floating point.
    EXPECT_GT(table.denormalize(0, 1e30f), 1e30f);
}

// A stored program holds normalized values; loading converts them to
// physical and saving back again. Whatever the range, the second and every
// later conversion must give the same bits, or saved states drift.
TEST(Opcodes, ConversionIsStableAfterTheFirstPass)
{
    struct Range
    {
        float min, max, step;
    };
    const Range ranges[] = {{10.0f, 500.0f, 0.0f},   {1.0f, 1000.0f, 0.0f}, {-80.0f, -20.0f, 0.0f},
                            {0.1f, 10.0f, 0.0f},     {-30.0f, 0.0f, 0.0f},  {-80.0f, -20.0f, 0.001f},
                            {10.0f, 500.0f, 0.001f}, {1.0f, 8.0f, 0.01f},   {0.0f, 1.0f, 1.0f}};
    // The fixed seed gives the same 20000 values per range on each run, so a failure can be
    // repeated.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (const Range& range : ranges) {
        SCOPED_TRACE(testing::Message() << range.min << ".." << range.max << " step " << range.step);
        COpcodesBasis table(1);
        table.setRecord(makeRecord(0, range.min, range.max, range.step, range.min));
        int drifting = 0;
        for (int k = 0; k < 20000; ++k) {
            // The first pass may move the value, by quantizing or by rounding. Only its result,
            // once, has to be a fixed point of the second pass.
            const float once = table.normalize(0, table.denormalize(0, unit(random)));
            const float twice = table.normalize(0, table.denormalize(0, once));
            // Comparing bits is stricter than comparing floats: 0.0 and -0.0 are equal as floats
            // but would count as drift here.
            drifting += std::bit_cast<std::uint32_t>(once) != std::bit_cast<std::uint32_t>(twice);
        }
        EXPECT_EQ(drifting, 0);
    }
}

TEST(Opcodes, ValuesNormalizedAndPhysical)
{
    COpcodesBasis table(2);
    table.setRecord(makeRecord(0, -60.0f, 0.0f, 0.0f, -20.0f));
    // -20 lies 40 above the minimum of a range 60 wide, hence 40/60. In the same way 0.25 below
    // becomes -60 + 15 = -45.
    EXPECT_FLOAT_EQ(table.getNormalized(0), 40.0f / 60.0f);
    EXPECT_FLOAT_EQ(table.getDefaultNormalized(0), 40.0f / 60.0f);
    table.setNormalized(0, 0.25f);
    EXPECT_FLOAT_EQ(table.getValue(0), -45.0f);
    // The take functions return the value and clear the changed flag; the get functions leave the
    // flag alone.
    EXPECT_FLOAT_EQ(table.takeNormalized(0), 0.25f);
    EXPECT_FALSE(table.isChanged(0));
}

// changedCount must equal the number of tracked entries whose flag is set. A second store to a
// flagged entry must not raise it, and clearing a clear flag must not lower it, or a reader that
// looks at the count first would miss changes or look for none.
TEST(Opcodes, ChangedFlagsAndCount)
{
    COpcodesBasis table(4);
    for (int i = 0; i < 4; ++i)
        table.setRecord(makeRecord(i, 0.0f, 1.0f, 0.0f, 0.0f));
    ParameterRecord untracked = makeRecord(3, 0.0f, 1.0f, 0.0f, 0.0f);
    // An untracked entry stores and returns its value like the others but is never flagged or
    // counted. The record's own flag is cleared too, so that defining it adds nothing to the
    // count.
    untracked.tracked = 0;
    untracked.changed = 0;
    COpcodesBasis other(4);
    for (int i = 0; i < 3; ++i)
        other.setRecord(makeRecord(i, 0.0f, 1.0f, 0.0f, 0.0f));
    other.setRecord(untracked);
    EXPECT_EQ(other.changedCount.load(), 3);

    EXPECT_EQ(table.changedCount.load(), 4);
    for (int i = 0; i < 4; ++i)
        table.takeValue(i);
    EXPECT_EQ(table.changedCount.load(), 0);

    table.setValue(1, 0.5f);
    table.setValue(1, 0.6f); // already flagged: counted once
    EXPECT_TRUE(table.isChanged(1));
    EXPECT_EQ(table.changedCount.load(), 1);
    EXPECT_FLOAT_EQ(table.getValue(1), 0.6f); // a plain read keeps the flag
    EXPECT_TRUE(table.isChanged(1));
    EXPECT_FLOAT_EQ(table.takeValue(1), 0.6f);
    EXPECT_FALSE(table.isChanged(1));
    table.clearChanged(1); // already clear: the count stays at 0
    EXPECT_EQ(table.changedCount.load(), 0);

    other.takeValue(0);
    other.takeValue(1);
    other.takeValue(2);
    other.setValue(3, 0.7f); // untracked: no flag
    EXPECT_FALSE(other.isChanged(3));
    EXPECT_EQ(other.changedCount.load(), 0);
    // The value is there to be taken even though no flag announced it.
    EXPECT_FLOAT_EQ(other.takeValue(3), 0.7f);

    other.markAllChanged();
    // Three, not four: marking everything still passes over the untracked entry.
    EXPECT_EQ(other.changedCount.load(), 3);
    EXPECT_TRUE(other.isChanged(0));
    EXPECT_FALSE(other.isChanged(3));
}

// Setters must do nothing and getters must return a neutral answer: 0 for values and sizes, -1 for
// style, tracks and bound control, null for the record. -1 and 3 are the nearest indices outside;
// the two int limits catch a check that overflows.
TEST(Opcodes, IndicesOutsideTheTableAreIgnored)
{
    COpcodesBasis table(3);
    for (int i = 0; i < 3; ++i)
        table.setRecord(makeRecord(i, 1.0f, 3.0f, 0.0f, 2.0f));
    // This is 3, since each setRecord flagged its entry. An ignored call that touched the count in
    // either direction would show in the comparison after the loop.
    const int before = table.changedCount.load();
    for (int index : {-1, 3, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(index);
        std::uint8_t bytes[8] = {};
        table.setValue(index, 5.0f);
        table.setNormalized(index, 0.5f);
        table.markChanged(index);
        table.clearChanged(index);
        table.setDataBytes(index, bytes, 4, 0);
        table.getDataBytes(index, bytes, 4, 0);
        table.takeDataBytes(index, bytes, 4, 0);
        table.setBoundControl(index, 7);
        EXPECT_EQ(table.getValue(index), 0.0f);
        EXPECT_EQ(table.takeValue(index), 0.0f);
        EXPECT_EQ(table.getNormalized(index), 0.0f);
        EXPECT_EQ(table.takeNormalized(index), 0.0f);
        EXPECT_EQ(table.normalize(index, 2.0f), 0.0f);
        EXPECT_EQ(table.denormalize(index, 0.5f), 0.0f);
        EXPECT_EQ(table.getDefaultNormalized(index), 0.0f);
        EXPECT_EQ(table.getSteps(index), 0.0f);
        EXPECT_EQ(table.getSize(index), 0);
        EXPECT_EQ(table.getStyle(index), -1);
        EXPECT_EQ(table.getTracks(index), -1);
        EXPECT_EQ(table.getBoundControl(index), -1);
        EXPECT_FALSE(table.isChanged(index));
        EXPECT_FALSE(table.isDataParameter(index));
        EXPECT_EQ(table.getRecord(index), nullptr);
    }
    EXPECT_EQ(table.changedCount.load(), before);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(table.getValue(i), 2.0f);

    // With no entries even index 0 is outside, and marking everything has nothing to visit.
    COpcodesBasis empty(0);
    empty.setValue(0, 1.0f);
    empty.markAllChanged();
    EXPECT_EQ(empty.getValue(0), 0.0f);
}

// A write or read of bytes at offset in a 12-byte block, and whether the table may carry it out.
struct DataCase
{
    const char* what;
    int bytes, offset;
    bool accepted;
};

// A range is accepted if neither number is negative and it ends within the block: 8 + 4 = 12 fits,
// 9 + 4 = 13 does not. INT_MAX + 4 does not fit an int, so that case fails a check that simply
// adds the two.
TEST(Opcodes, DataBytesStayInsideTheBlock)
{
    const DataCase cases[] = {
        {"whole block by 0", 0, 0, true}, {"inside", 4, 4, true},
        {"to the end", 4, 8, true},       {"past the end", 4, 9, false},
        {"too long", 13, 0, false},       {"negative offset", 4, -1, false},
        {"negative count", -4, 0, false}, {"huge offset", 4, INT_MAX, false},
    };
    for (const DataCase& c : cases) {
        SCOPED_TRACE(c.what);
        COpcodesBasis table(1);
        ParameterRecord r = makeRecord(0, 0, 1, 0, 0);
        r.size = 12;
        table.setRecord(r);
        // Clears the flag that setRecord raised, so that the flag checked below can only come from
        // setDataBytes.
        table.takeValue(0);
        // Larger than the longest request of 13 bytes, and without a zero byte, so that whatever
        // part is copied shows against the zeroed block.
        std::uint8_t source[16];
        for (int i = 0; i < 16; ++i)
            source[i] = static_cast<std::uint8_t>(i + 1);
        table.setDataBytes(0, source, c.bytes, c.offset);
        EXPECT_EQ(table.isChanged(0), c.accepted);
        std::uint8_t block[12];
        table.getDataBytes(0, block, 0, 0);
        const std::uint8_t zero[12] = {};
        // Looks at the whole block, so a refused write that had copied only the bytes that fit
        // would be noticed too.
        const bool touched = std::memcmp(block, zero, 12) != 0;
        EXPECT_EQ(touched, c.accepted);

        std::uint8_t target[16] = {};
        table.takeDataBytes(0, target, c.bytes, c.offset);
        EXPECT_FALSE(table.isChanged(0) && c.accepted);
    }
    // Null pointers and float entries without a block change nothing.
    COpcodesBasis table(1);
    table.setRecord(makeRecord(0, 0, 1, 0, 0));
    std::uint8_t bytes[4] = {1, 2, 3, 4};
    table.setDataBytes(0, bytes, 4, 0);
    table.setDataBytes(0, nullptr, 4, 0);
    table.getDataBytes(0, nullptr, 4, 0);
    table.getDataBytes(0, bytes, 4, 0);
    // The entry has no data block, so the read copies nothing and the caller's buffer keeps its
    // first byte.
    EXPECT_EQ(bytes[0], 1);
}

// With the last argument true, a redefinition keeps what the table holds. Float entries keep value
// and range, and hand the value back in the caller's record; data blocks take the new size and
// keep their old bytes.
TEST(Opcodes, DefineParametersKeepingValues)
{
    COpcodesBasis table(3);
    ParameterRecord data = makeRecord(2, 0, 1, 0, 0);
    data.size = 8;
    ParameterRecord first[] = {makeRecord(0, 0, 10, 1, 4), makeRecord(1, -1, 1, 0, 0), data};
    table.defineParameters(first, 3, false);
    EXPECT_EQ(table.changedCount.load(), 3);
    const std::uint8_t bytes[8] = {9, 8, 7, 6, 5, 4, 3, 2};
    table.setDataBytes(2, bytes, 0, 0);
    table.setValue(0, 7.0f);

    ParameterRecord redefined = data;
    redefined.size = 12;
    // Record 0 asks for 100..200, where the held value 7 would be out of range. Keeping the old
    // 0..10 along with the value avoids that.
    ParameterRecord second[] = {makeRecord(0, 100, 200, 0, 150), makeRecord(1, -1, 1, 0, 0), redefined};
    table.defineParameters(second, 3, true);
    EXPECT_EQ(second[0].value, 7.0f);          // the caller receives the current value
    EXPECT_FALSE(table.isChanged(0));          // ... taken
    EXPECT_EQ(table.getRecord(0)->max, 10.0f); // a float entry keeps its definition
    EXPECT_EQ(table.getSize(2), 12);
    std::uint8_t kept[12];
    table.getDataBytes(2, kept, 0, 0);
    EXPECT_EQ(std::memcmp(kept, bytes, 8), 0);
    // The block grew from 8 to 12 bytes, and the four added ones must read as zero.
    EXPECT_EQ(kept[8] | kept[9] | kept[10] | kept[11], 0);

    // More records than entries: only the first count are used.
    ParameterRecord many[5] = {makeRecord(0, 0, 1, 0, 0), makeRecord(1, 0, 1, 0, 0), makeRecord(2, 0, 1, 0, 0),
                               makeRecord(0, 0, 2, 0, 0), makeRecord(1, 0, 3, 0, 0)};
    COpcodesBasis small(3);
    small.defineParameters(many, 5, false);
    // The fourth record also has index 0, with a maximum of 2. Had it been used, it would have
    // replaced the first.
    EXPECT_EQ(small.getRecord(0)->max, 1.0f);
    // A null array and a negative count must simply return; there is no result to compare.
    small.defineParameters(nullptr, 3, false);
    small.defineParameters(many, -1, false);
}

// An end without a begin must leave 0. At -1 the next begin would only bring the count back to 0,
// and loading under way would look like none. The counts nest: two begins and one end leave 1.
TEST(Opcodes, CountsNeverFallBelowZero)
{
    COpcodesBasis table(1);
    table.endLoading();
    table.endEditorReading();
    EXPECT_EQ(table.loading.load(), 0);
    EXPECT_EQ(table.editorReading.load(), 0);
    table.beginLoading();
    table.beginLoading();
    table.endLoading();
    EXPECT_EQ(table.loading.load(), 1);
    table.beginEditorReading();
    table.endEditorReading();
    EXPECT_EQ(table.editorReading.load(), 0);
}

// Another thread's store that lands while a take is under way: the take
// either returns it or leaves it flagged, never both cleared and unseen.
class StoreDuringTake : public COpcodesBasis
{
public:
    using COpcodesBasis::COpcodesBasis;
    // takeValue clears the flag through this virtual method, so the override can place a store at
    // the worst moment, just before the flag goes down.
    void clearChanged(int index) override
    {
        if (interleave) {
            // Disarmed before the store, so that the interleaving happens once per arming.
            interleave = false;
            setValue(index, 42.0f);
        }
        COpcodesBasis::clearChanged(index);
    }
    bool interleave = false;
};

TEST(Opcodes, StoreDuringTakeIsNotLost)
{
    StoreDuringTake table(1);
    table.setRecord(makeRecord(0, 0.0f, 100.0f, 0.0f, 1.0f));
    // Armed only after setRecord, so that the store falls inside the take.
    table.interleave = true;
    const float taken = table.takeValue(0);
    // Reading the value before clearing the flag would return 1 with the flag down, and 42 would
    // go unseen. Clearing first and reading afterwards returns 42.
    EXPECT_TRUE(taken == 42.0f || table.isChanged(0)) << "taken " << taken;
}

// Under ThreadSanitizer this is the table's race check; the result holds
// on any interleaving: a value stored while the audio thread takes the previous one is not lost:
// after the writer stops, the reader's last take is the writer's last value.
TEST(Opcodes, NoValueIsLostBetweenThreads)
{
    COpcodesBasis table(1);
    table.setRecord(makeRecord(0, 0.0f, 1e6f, 0.0f, 0.0f));
    // Whole numbers up to 20000 are exact in a float, so the last value can be compared for
    // equality.
    constexpr int kWrites = 20000;
    std::atomic<bool> done{false};
    // A plain float is enough: only the reader writes it, and the main thread reads it after the
    // join.
    float last = -1.0f;
    std::thread reader([&] {
        for (;;) {
            // Read before the take, not after. If it is true, all stores came earlier, so the take
            // below sees the last one. Read afterwards, a store between the take and this line
            // could be left behind when the loop ends.
            const bool finished = done.load();
            if (table.changedCount.load() > 0 && table.isChanged(0))
                last = table.takeValue(0);
            if (finished)
                break;
        }
    });
    for (int i = 1; i <= kWrites; ++i)
        table.setValue(0, static_cast<float>(i));
    done.store(true);
    reader.join();
    EXPECT_EQ(last, static_cast<float>(kWrites));
    // Each raise of the count was matched by one lowering, even where stores and takes overlapped.
    EXPECT_EQ(table.changedCount.load(), 0);
}
