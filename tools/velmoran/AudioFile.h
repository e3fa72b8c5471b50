// Audio files through libsndfile: WAV, FLAC, AIFF and whatever else it reads.
// Samples are exchanged as interleaved 32-bit floats.
//
// Threads: readers and writers may be used on several threads at once, each
// object on one thread.
#pragma once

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
    // Reads up to frames frames; answers the number read (0 at the end).
    int read(float* interleaved, int frames);

private:
    sf_private_tag* m_file = nullptr;
    AudioFormat m_format;
    std::string m_path;
};

class AudioWriter
{
public:
    // Float samples beyond full scale are clipped, not wrapped, in integer formats.
    AudioWriter(const std::string& path, const AudioFormat& format);
    ~AudioWriter();
    AudioWriter(const AudioWriter&) = delete;
    AudioWriter& operator=(const AudioWriter&) = delete;

    void write(const float* interleaved, int frames);
    void close();

private:
    sf_private_tag* m_file = nullptr;
    std::string m_path;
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
    std::string note; // what differs from IN's sample format and why; empty when nothing does
};

// The container OUT's extension names (IN's own when OUT has no extension,
// and when it names IN's container family, so that a WAVE_FORMAT_EXTENSIBLE
// file stays one), IN's sample format where that container holds it at IN's
// channel count and rate, else the nearest it does: wider integers before
// floats before narrower integers, so 32-bit float goes into FLAC as 24-bit.
// Throws UsageError for an extension that names no container, Failure when
// the container holds no sample format at that channel count and rate.
OutputFormat outputFormatFor(const AudioFormat& in, const std::string& outPath);

// A 32-bit float WAV format for generated material, which may exceed full scale.
AudioFormat floatWav(int channels, int sampleRate);

// Whole-file helpers for generated material and tests.
void writeAudioFile(const std::string& path, const AudioFormat& format, const std::vector<float>& interleaved);
std::vector<float> readAudioFile(const std::string& path, AudioFormat* format = nullptr);

} // namespace tool
