// Audio files through libsndfile: WAV, FLAC, AIFF and whatever else it reads.
// Samples are exchanged as interleaved 32-bit floats.
//
// Threads: readers and writers may be used on several threads at once, each
// object on one thread.
#pragma once

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

struct sf_private_tag;

namespace tool {

struct AudioFormat
{
    int channels = 0;
    int sampleRate = 0;
    std::int64_t frames = 0;
    int format = 0; // libsndfile's major and subtype bits
};

class AudioReader
{
public:
    // Throws Failure with libsndfile's reason when the file does not open.
    explicit AudioReader(const std::string& path);
    ~AudioReader();
    AudioReader(const AudioReader&) = delete;
    AudioReader& operator=(const AudioReader&) = delete;

    const AudioFormat& format() const { return m_format; }
    // The frames the file's header promises. For WAV and AIFF that is the
    // header's own count, which libsndfile cuts down to what the file holds
    // (format().frames); for other containers, what libsndfile reports.
    std::int64_t promisedFrames() const { return m_promised; }
    // Reads up to frames frames; answers the number read (0 at the end).
    int read(float* interleaved, int frames);

private:
    sf_private_tag* m_file = nullptr;
    AudioFormat m_format;
    std::int64_t m_promised = 0;
    std::string m_path;
};

class AudioWriter
{
public:
    // Float samples beyond full scale are clipped, not wrapped, in integer
    // formats. An RF64 file written with plainWavWhenSmall becomes a plain
    // (extensible) WAV when it stays within 4 GiB. Writing beyond what a
    // container with 32-bit sizes holds throws Failure instead of wrapping
    // its header.
    AudioWriter(const std::string& path, const AudioFormat& format, bool plainWavWhenSmall = false);
    ~AudioWriter();
    AudioWriter(const AudioWriter&) = delete;
    AudioWriter& operator=(const AudioWriter&) = delete;

    void write(const float* interleaved, int frames);
    void close();

private:
    sf_private_tag* m_file = nullptr;
    std::string m_path;
    std::int64_t m_framesLeft = INT64_MAX; // before the container is full
};

// The container libsndfile knows by a file name's extension (SF_FORMAT_WAV,
// SF_FORMAT_FLAC, ...), or 0 when the extension names none.
int containerForName(const std::string& path);
int containerOf(const AudioFormat& format);
// The usual extension of a container, e.g. "wav".
std::string extensionOfContainer(int container);

// How OUT is written when IN has the given format.
struct OutputFormat
{
    AudioFormat format;
    std::string note;               // what differs from IN's format and why; empty when nothing does
    bool plainWavWhenSmall = false; // RF64 in place of a WAV that may outgrow 4 GiB
};

// The container OUT's extension names (IN's own when OUT has no extension,
// and when it names IN's container family, so that a WAVE_FORMAT_EXTENSIBLE
// file stays one), IN's sample format where that container holds it at IN's
// channel count and rate, else the nearest it does: wider integers before
// floats before narrower integers, so 32-bit float goes into FLAC as 24-bit.
// A WAV that IN's frames would take beyond 4 GiB (or of unknown length) is
// written as RF64. Throws UsageError for an extension that names no
// container, Failure when the container holds no sample format at that
// channel count and rate, or not as many bytes as IN's frames need.
OutputFormat outputFormatFor(const AudioFormat& in, const std::string& outPath);

// A 32-bit float WAV format for generated material, which may exceed full scale.
AudioFormat floatWav(int channels, int sampleRate);

// Whole-file helpers for generated material and tests.
void writeAudioFile(const std::string& path, const AudioFormat& format, const std::vector<float>& interleaved);
std::vector<float> readAudioFile(const std::string& path, AudioFormat* format = nullptr);

} // namespace tool
