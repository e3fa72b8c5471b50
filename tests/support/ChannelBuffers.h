// Channels of samples as hosts and the stages take them: one vector per
// channel and the array of their pointers, which is what a process call
// gets. A copy points at its own samples.
#pragma once

#include <cstddef>
#include <vector>

namespace testaudio {

class ChannelBuffers
{
public:
    ChannelBuffers() = default;
    ChannelBuffers(int channels, int frames, float value = 0.0f)
        : data(static_cast<std::size_t>(channels), std::vector<float>(static_cast<std::size_t>(frames), value))
    {
        point();
    }
    ChannelBuffers(const ChannelBuffers& other) : data(other.data) { point(); }
    ChannelBuffers(ChannelBuffers&&) noexcept = default;
    ChannelBuffers& operator=(const ChannelBuffers& other)
    {
        if (this != &other) {
            data = other.data;
            point();
        }
        return *this;
    }
    ChannelBuffers& operator=(ChannelBuffers&&) noexcept = default;
    ~ChannelBuffers() = default;

    // The pointer array a process call takes.
    float** get() { return pointers.data(); }
    std::vector<float>& operator[](std::size_t c) { return data[c]; }
    const std::vector<float>& operator[](std::size_t c) const { return data[c]; }
    std::size_t size() const { return data.size(); }
    auto begin() { return data.begin(); }
    auto end() { return data.end(); }
    auto begin() const { return data.begin(); }
    auto end() const { return data.end(); }
    // The same samples, wherever they are.
    friend bool operator==(const ChannelBuffers& a, const ChannelBuffers& b) { return a.data == b.data; }

    std::vector<std::vector<float>> data;
    // pointers[c] is data[c].data() unless a test points it elsewhere.
    std::vector<float*> pointers;

private:
    void point()
    {
        pointers.clear();
        for (auto& channel : data)
            pointers.push_back(channel.data());
    }
};

// The inputs and the outputs of a block.
struct Block
{
    Block(int channels, int frames, float fillIn = 0.0f, float fillOut = 0.0f)
        : in(channels, frames, fillIn), out(channels, frames, fillOut)
    {
    }
    ChannelBuffers in, out;
};

} // namespace testaudio
