/*
 * Checks how a long block is cut into chunks and how the convenience calls end up in process.
 * Small subclasses override the virtual processing method and record what reaches them, and the
 * tests compare those records with hand-worked offsets, pointers and lengths. No audio is
 * computed, so the sample arrays serve only as addresses.
 */
#include "standardLib/CLimitSamples.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

struct Chunk
{
    int inOffset;
    int outOffset;
    int n;
    // Needed by EXPECT_EQ to compare whole vectors of chunks.
    bool operator==(const Chunk&) const = default;
};

// Records where each chunk starts in the caller's buffers.
class Recorder : public standardLib::CLimitSamples<float>
{
public:
    Recorder(int inputs, int longest, int outputs, float** callerIn, float** callerOut)
        : CLimitSamples(inputs, longest, outputs), in(callerIn), out(callerOut)
    {
    }
    // Offsets are measured from the caller's own pointer arrays, which are referenced and not
    // copied, so process must leave those arrays unadvanced. All channels have to move by the same
    // distance, which lets channel 0 stand for the rest.
    void processChunk(float** inputs, float** outputs, int n) override
    {
        for (int c = 1; c < inputCount; ++c)
            EXPECT_EQ(inputs[c] - in[c], inputs[0] - in[0]);
        for (int c = 1; c < outputCount; ++c)
            EXPECT_EQ(outputs[c] - out[c], outputs[0] - out[0]);
        chunks.push_back({int(inputs[0] - in[0]), int(outputs[0] - out[0]), n});
    }
    float** in;
    float** out;
    std::vector<Chunk> chunks;
};

} // namespace

TEST(CLimitSamples, SplitsBlocksIntoChunksOfAtMostMaxBlock)
{
    struct Case
    {
        int maxBlock;
        int len;
        std::vector<Chunk> expected;
    };
    // A length of 10 with at most 4 per chunk gives starts 0, 4 and 8 with lengths 4, 4 and 2; an
    // exact multiple such as 8 must not add an empty chunk.
    const Case cases[] = {
        {4, 10, {{0, 0, 4}, {4, 4, 4}, {8, 8, 2}}},
        {4, 8, {{0, 0, 4}, {4, 4, 4}}},
        {16, 5, {{0, 0, 5}}},
        {1, 3, {{0, 0, 1}, {1, 1, 1}, {2, 2, 1}}},
        {4, 0, {}},
        {4, -3, {}},
        {0, 10, {}}, // no chunk could advance
    };
    float a[2][16] = {}, b[3][16] = {};
    float* in[2] = {a[0], a[1]};
    float* out[3] = {b[0], b[1], b[2]};
    for (const Case& c : cases) {
        Recorder recorder(2, c.maxBlock, 3, in, out);
        recorder.process(in, out, c.len);
        EXPECT_EQ(recorder.chunks, c.expected) << "maxBlock " << c.maxBlock << ", len " << c.len;
    }
}

TEST(CProcessSamplesBasis, ConvenienceFormsReachProcessWithTheirPointers)
{
    struct Probe : standardLib::CProcessSamplesBasis<float>
    {
        Probe() : CProcessSamplesBasis(2, 7, 3) {}
        void process(float** inputs, float** outputs, int n) override
        {
            // Copies the channel pointers themselves, so the checks after the call don't depend on
            // the array that held them.
            lastIn[0] = inputs[0], lastIn[1] = inputs[1];
            lastOut[0] = outputs[0], lastOut[2] = outputs[2];
            lastN = n;
        }
        float* lastIn[2] = {};
        float* lastOut[3] = {};
        int lastN = -1;
    } probe;
    ASSERT_TRUE(probe.isAllocated());

    // A frame holds one value per channel, so channel c is expected to point at element c with a
    // length of 1.
    float frameIn[2] = {}, frameOut[3] = {};
    probe.processFrame(frameIn, frameOut);
    EXPECT_EQ(probe.lastIn[1], frameIn + 1);
    EXPECT_EQ(probe.lastOut[2], frameOut + 2);
    EXPECT_EQ(probe.lastN, 1);

    float x[3][20] = {};
    float* io[3] = {x[0], x[1], x[2]};
    probe.processDefault(io, io);
    EXPECT_EQ(probe.lastN, 7);
    // Input starts at 5 and output at 9, different on purpose so that swapped offsets would be
    // noticed.
    probe.processAt(io, 5, io, 9, 4);
    EXPECT_EQ(probe.lastIn[1], x[1] + 5);
    EXPECT_EQ(probe.lastOut[2], x[2] + 9);
    EXPECT_EQ(probe.lastN, 4);
}

TEST(CLimitSamples, CountNearIntMaxEndsExactlyAtTheEnd)
{
    // No channels, so no pointers are formed; only the chunk positions run.
    class Counter : public standardLib::CLimitSamples<float>
    {
    public:
        Counter() : CLimitSamples(0, 1 << 20, 0) {}
        void processChunk(float**, float**, int n) override
        {
            total += n;
            ++chunks;
        }
        long long total = 0;
        long long chunks = 0;
    };
    Counter counter;
    float* none[1] = {nullptr};
    counter.process(none, none, INT_MAX);
    // INT_MAX is 2047 full chunks of 1048576 plus one of 1048575, hence 2048 chunks. Stepping on
    // by a full chunk at the end would reach 2^31, one more than an int holds.
    EXPECT_EQ(counter.total, INT_MAX);
    EXPECT_EQ(counter.chunks, (INT_MAX >> 20) + 1);
}
