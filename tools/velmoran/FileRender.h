// What rendering one audio file takes besides the Renderer: the checks that
// refuse input the module cannot take before anything is processed or
// written, the loop that streams the file through, and an output that is
// removed again when its render fails.
#pragma once

#include "host/Effect.h"
#include "tools/velmoran/AudioFile.h"
#include "tools/velmoran/Renderer.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tool {

// Our module's vendor-specific call for the sample rates it accepts (value 0
// the lowest, 1 the highest, in Hz): its setSampleRate answers nothing and
// keeps the rate it had when it refuses one.
constexpr vst::VstInt32 kSampleRateRange = vst::fourCharCode('Q', 'L', 'M', 'r');

struct RateRange
{
    int low = 0;  // Hz
    int high = 0; // Hz
};

// The rates the effect says it accepts; nothing for modules that do not tell.
std::optional<RateRange> acceptedSampleRates(host::Effect& effect);

// Throws Failure naming both counts when the file has more channels than the
// effect has inputs, and naming the rate and the accepted range when the
// effect refuses the file's sample rate.
void checkInput(const AudioFormat& format, host::Effect& effect, const std::string& path);

// Streams the rest of the file through the renderer, into writer when one
// is given. progressed is told the frames done so far after every read.
void streamFile(AudioReader& reader, Renderer& renderer, AudioWriter* writer, int blockSize,
                const std::function<void(std::int64_t)>& progressed = {});

// True when b exists and is the file a names (also through links).
bool samePath(const std::string& a, const std::string& b);

// Removes a file on destruction unless keep() was called: a render that
// fails part-way leaves no output that looks finished.
class RemoveUnlessKept
{
public:
    explicit RemoveUnlessKept(std::string path) : m_path(std::move(path)) {}
    ~RemoveUnlessKept();
    RemoveUnlessKept(const RemoveUnlessKept&) = delete;
    RemoveUnlessKept& operator=(const RemoveUnlessKept&) = delete;

    void keep() { m_keep = true; }

private:
    std::string m_path;
    bool m_keep = false;
};

} // namespace tool
