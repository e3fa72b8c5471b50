// One effect of a loaded VST 2.4 module for the Python front end: the
// command-line host's own pieces (host::Effect, the tool's settings and its
// Renderer) behind calls that take and give plain values, so that the
// binding can release the interpreter's lock around every one of them.
//
// Threads: any thread may call any member; one lock per object keeps the
// calls in turn, since an effect takes one call at a time from its host.
#pragma once

#include "host/Effect.h"
#include "tools/velmoran/Renderer.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace pyhost {

// What a parameter's display shows at the two ends of its range, trimmed,
// and its unit.
struct ParameterEnds
{
    std::string low;
    std::string high;
    std::string unit;
};

class PluginCore
{
public:
    static constexpr int kMaxBlock = 1 << 20; // as the tool's --block

    // Loads the module and opens one effect at that rate and block size.
    // Throws std::invalid_argument for a block size or rate the effect does
    // not take, host::HostError when the module does not load.
    PluginCore(const std::string& path, double sampleRate, int blockSize);
    ~PluginCore();
    PluginCore(const PluginCore&) = delete;
    PluginCore& operator=(const PluginCore&) = delete;

    std::string path();
    std::string effectName();
    double sampleRate();
    int blockSize();
    int inputs();
    int outputs();
    bool usesChunks();

    // Parameters by index; indices outside the count throw std::out_of_range.
    int parameterCount();
    std::string parameterName(int index); // trimmed
    std::string parameterLabel(int index);
    std::string parameterDisplay(int index);
    float normalized(int index);
    void setNormalized(int index, float value);
    // The index a name means as the tool reads it (with or without "/Off",
    // any case, or an index), or -1.
    int findParameter(const std::string& name);
    ParameterEnds ends(int index);
    // Sets a value in the parameter's own units exactly as the tool's --set
    // does, with its refusals (tool::UsageError, tool::Failure).
    void set(const std::string& name, const std::string& value);

    std::vector<std::string> programNames();
    int program();
    // By index or name, as the tool's --program; tool::UsageError when none matches.
    void selectProgram(const std::string& program);

    // The frames the output lags the input: for our module the delay of the
    // stages switched on now, else the latency the module reports.
    int latency();

    // The bank's state (empty for a module that keeps none), and its return:
    // false when the module kept the state it had.
    std::vector<std::uint8_t> chunk();
    bool setChunk(const std::vector<std::uint8_t>& bytes);

    // Ends processing; the next process starts from a cleared state.
    void reset();

    // channels planes of frames samples each, in and out (not overlapping).
    // The stream continues from the previous call while the rate and the
    // channel count stay; another rate or count starts it afresh. Throws
    // std::invalid_argument for more channels than the effect has inputs or
    // a rate it refuses.
    void process(const float* input, float* output, int channels, std::int64_t frames, double sampleRate);

private:
    void checkIndex(int index) const;
    void checkRate(double rate);
    void prepare(int channels);
    void stop();

    std::mutex m_lock;
    std::unique_ptr<host::Effect> m_effect;
    std::unique_ptr<tool::Renderer> m_renderer;
    int m_channels = 0;      // of the running renderer
    int m_arranged = 0;      // channels the effect was last told are in use
    std::vector<float> m_in; // one interleaved slice
    std::vector<float> m_out;
};

} // namespace pyhost
