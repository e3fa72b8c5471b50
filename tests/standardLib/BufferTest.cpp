/*
 * Replaces the program's nothrow array new with a counted malloc that can be told to run dry, then
 * tests the two buffer classes on top of it. The buffers are checked for zeroed contents, index
 * limits, resizing and the empty state. The last test sets the countdown before a constructor runs
 * and puts it back to -1 straight after, since the two globals are shared by every test linked
 * with this file.
 */
#include "standardLib/CBuffer.h"
#include "standardLib/CBuffer2D.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "tests/standardLib/NothrowAllocations.h"

int g_nothrowAllocationsLeft = -1;
long g_nothrowAllocations = 0;

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    // Counted before the failure check, so refused requests are included in the total.
    ++g_nothrowAllocations;
    if (g_nothrowAllocationsLeft == 0)
        return nullptr;
    // Only a positive count is used up: 2 lets two requests through, then stays at 0 and refuses
    // all later ones until it is reset. A negative value never changes.
    if (g_nothrowAllocationsLeft > 0)
        --g_nothrowAllocationsLeft;
    // malloc(0) may return null, which a caller would take for a failed allocation, so at least
    // one byte is requested.
    return std::malloc(size ? size : 1);
}

// Memory from the replaced new comes from malloc, so both the plain and the sized array delete
// must hand it to free.
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

using standardLib::CBuffer;
using standardLib::CBuffer2D;

TEST(CBuffer, HandsOutItsOneArrayOnlyAtIndexZero)
{
    CBuffer<float*> buffer(3);
    float** out = nullptr;
    ASSERT_TRUE(buffer.getData(0, out));
    EXPECT_EQ(out, buffer.data());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(out[i], nullptr);
    // Index 3 is the entry count, yet it is refused like 1: the index selects an array, not an
    // entry. Starting from a valid pointer shows that a refusal overwrites it with null.
    for (int index : {1, -1, 3}) {
        out = buffer.data();
        EXPECT_FALSE(buffer.getData(index, out)) << index;
        EXPECT_EQ(out, nullptr) << index;
    }
    int count = 0;
    EXPECT_TRUE(buffer.getCount(count));
    EXPECT_EQ(count, 1);
}

TEST(CBuffer, ResizeNullsAndFillSetsEveryEntry)
{
    float sample = 0.0f;
    CBuffer<float*> buffer(2);
    // Filled before growing, so entries carried over from the old array would show up as non-null.
    buffer.fill(&sample);
    buffer.resize(4);
    ASSERT_EQ(buffer.count(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(buffer.data()[i], nullptr);
    buffer.fill(&sample);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(buffer.data()[i], &sample);
    buffer.resize(0);
    EXPECT_FALSE(buffer.isAllocated());
    buffer.fill(&sample); // no array: nothing to do
}

TEST(CBuffer2D, ChannelsAreZeroedAndIndexedWithinCount)
{
    CBuffer2D<float> buffer(3, 5);
    int count = 0;
    EXPECT_TRUE(buffer.getCount(count));
    EXPECT_EQ(count, 3);
    for (int c = 0; c < 3; ++c) {
        float* channel = nullptr;
        ASSERT_TRUE(buffer.getData(c, channel));
        EXPECT_EQ(channel, buffer.channels()[c]);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(channel[i], 0.0f);
    }
    for (int index : {3, -1, 100}) {
        float* channel = buffer.channels()[0];
        EXPECT_FALSE(buffer.getData(index, channel)) << index;
        EXPECT_EQ(channel, nullptr) << index;
    }
}

TEST(CBuffer2D, FillAndResize)
{
    CBuffer2D<float> buffer(2, 4);
    buffer.fill(0.5f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(buffer.channels()[c][i], 0.5f);
    buffer.resize(1, 7);
    EXPECT_EQ(buffer.count(), 1);
    EXPECT_EQ(buffer.length(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(buffer.channels()[0][i], 0.0f);

    for (auto [n, len] : {std::pair{0, 4}, {3, 0}, {-1, 4}}) {
        buffer.resize(n, len);
        EXPECT_FALSE(buffer.isAllocated()) << n << " x " << len;
        EXPECT_EQ(buffer.count(), 0);
        float* channel = nullptr;
        EXPECT_FALSE(buffer.getData(0, channel));
        buffer.fill(1.0f);
    }
}

TEST(Buffers, FailedAllocationsLeaveThemEmpty)
{
    // CBuffer2D(3, 4) makes four allocations: the pointer array, then each channel.
    for (int failing = 0; failing < 4; ++failing) {
        // With 2, the pointer array and the first channel succeed and the second channel fails;
        // even this half-built buffer must report itself empty.
        g_nothrowAllocationsLeft = failing;
        CBuffer2D<float> buffer(3, 4);
        g_nothrowAllocationsLeft = -1;
        EXPECT_FALSE(buffer.isAllocated()) << failing;
        EXPECT_EQ(buffer.count(), 0);
        float* channel = nullptr;
        EXPECT_FALSE(buffer.getData(0, channel));
        buffer.fill(1.0f);
    }
    g_nothrowAllocationsLeft = 0;
    CBuffer<float*> pointers(2);
    g_nothrowAllocationsLeft = -1;
    EXPECT_FALSE(pointers.isAllocated());
    EXPECT_EQ(pointers.count(), 0);
    pointers.fill(nullptr);
}
