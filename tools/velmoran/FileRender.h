// What rendering one audio file takes besides the Renderer: the checks that
// refuse input the module cannot take before anything is processed or
// written, the loop that streams the file through, and an output that only
// replaces OUT once it is complete.
#pragma once

#include "host/Effect.h"
#include "tools/velmoran/AudioFile.h"
#include "tools/velmoran/OwnModule.h"
#include "tools/velmoran/Renderer.h"
#include "vst/VendorCalls.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tool {

// Throws Failure naming both counts when the file has more channels than the
// effect has inputs, and naming the rate and the accepted range when the
// effect refuses the file's sample rate.
void checkInput(const AudioFormat& format, host::Effect& effect, const std::string& path);

// Sees a render's audio as it passes, interleaved: every frame read from
// the file (input) and every frame written, or that would be without a
// writer (output: past the delay, the flushed tail included), each in order
// and in runs of any length. Both come on a thread of the render's own while
// later frames are read and processed, so an observer keeps to its own
// state; with a renderer's timeline they come in step with processing
// instead, right after the frames they hold are processed.
// What an observer throws fails the render as a failed write would.
class RenderObserver
{
public:
    virtual ~RenderObserver() = default;
    virtual void input(const float* interleaved, int frames) = 0;
    virtual void output(const float* interleaved, int frames) = 0;
};

// Streams the rest of the file through the renderer, into writer when one
// is given, and answers the frames read. progressed is told the frames done
// so far after every run of them. With a delay, the output's first delay
// frames are left out and delay frames of silence follow the file, so that
// what is written lines up with the input frame for frame and is as long.
// observer, when given, sees what is read and written. Reading, writing and
// the levels with the observer each run on a thread of their own, overlapped
// with processing on the caller's, so that the module and the disk set the
// pace; the samples, the levels and what fails are those of one block after
// the other. Throws Interrupted when SIGINT or SIGTERM came (see
// StopSignals).
std::int64_t streamFile(AudioReader& reader, Renderer& renderer, AudioWriter* writer, int blockSize,
                        const std::function<void(std::int64_t)>& progressed = {}, int delay = 0,
                        RenderObserver* observer = nullptr);

// What makes a finished render fail though its output is written, for
// inspection: an input that held fewer frames than its header promises
// ("read 12,494 of the 48,000 frames its header promises") and output
// samples that are not finite ("15,321 samples not finite"); empty when
// neither. withNonFinite false leaves the latter to the renderer's summary
// line, which has it.
std::string renderFaults(const AudioReader& reader, std::int64_t framesRead, const Renderer& renderer,
                         bool withNonFinite = true);

// True when b exists and is the file a names (also through links).
bool samePath(const std::string& a, const std::string& b);

// The file that writing path replaces: where its links lead, or path itself
// when it does not exist.
std::string writeTarget(const std::string& path);

// An output under way: a temporary file beside the file OUT names (through
// its links), renamed onto it by commit(), once complete; removed when the
// object goes without commit(), so that a failed or interrupted render
// leaves an existing OUT as it was and no partial file. The finished file
// has the replaced one's permissions, or those of a new file. An OUT that
// is no regular file (a device, a pipe) is written directly.
class PendingOutput
{
public:
    // Throws Failure naming out when the temporary cannot be made.
    explicit PendingOutput(const std::string& out);
    ~PendingOutput();
    PendingOutput(const PendingOutput&) = delete;
    PendingOutput& operator=(const PendingOutput&) = delete;

    const std::string& path() const { return m_temporary; }
    // Puts the written file in OUT's place; throws Failure when it cannot.
    void commit();

private:
    std::string m_out;
    std::string m_target;
    std::string m_temporary;
    bool m_direct = false;
    bool m_committed = false;
};

} // namespace tool
