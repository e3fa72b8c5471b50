// Audio files through the module for the Python front end, rendered as
// `velmoran render IN OUT` renders them: the tool's settings, checks,
// output format and streaming, and one instance of the module per sample
// rate and channel count, kept from file to file (suspended in between,
// which clears its state) as the tool's batch workers keep theirs.
//
// Outputs are written under a temporary name beside the target and renamed
// over it when complete: an interrupted render (a failure, a killed worker)
// never leaves a part of a file under the output's name, and an existing
// output stays until the new one is whole.
//
// Threads: one lock per object; objects on different threads run in parallel.
#pragma once

#include "host/Module.h"
#include "tools/velmoran/Loudness.h"
#include "tools/velmoran/Options.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace pyhost {

struct ChannelLevels
{
    double inPeakDb = 0; // -inf for silence
    double inRmsDb = 0;
    double outPeakDb = 0;
    double outRmsDb = 0;
};

// One rendered file.
struct FileRecord
{
    std::string input;
    std::string output;
    int channels = 0;
    int sampleRate = 0;
    std::int64_t frames = 0;           // written
    std::vector<ChannelLevels> levels; // of all that went through, an aligned tail included
    bool meters = false;               // the four below are our module's
    double deepestReduction = 0;       // dB
    double deepestExpanderGain = 0;    // dB
    double gateClosedSeconds = 0;
    int limitedBlocks = 0;
    int blocks = 0;
    std::string summary;        // the tool's one-line summary
    std::string note;           // how the output's sample format differs from the input's
    double renderSeconds = 0;   // wall time of the render itself
    tool::Loudness inLoudness;  // of what was read
    tool::Loudness outLoudness; // of what was written
};

class FileRenderer
{
public:
    // Loads the module and checks the settings on an instance of their own
    // before any file is touched (tool::UsageError, tool::Failure).
    explicit FileRenderer(tool::ProcessOptions options);
    ~FileRenderer();
    FileRenderer(const FileRenderer&) = delete;
    FileRenderer& operator=(const FileRenderer&) = delete;

    // Renders in into out; throws with the reason when it fails, and then
    // nothing was written under out.
    FileRecord render(const std::string& in, const std::string& out);

private:
    host::Effect& instanceFor(int sampleRate, int channels);

    std::mutex m_lock;
    tool::ProcessOptions m_options;
    std::shared_ptr<host::Module> m_module;
    std::map<std::pair<int, int>, std::unique_ptr<host::Effect>> m_instances; // by rate and channels
};

// Writes interleaved float samples to path in the container its extension
// names (a float WAV for none), through a temporary file.
void writeAudio(const std::string& path, int channels, int sampleRate, const std::vector<float>& interleaved);

} // namespace pyhost
