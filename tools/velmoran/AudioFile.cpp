#include "tools/velmoran/AudioFile.h"

#include "tools/velmoran/Options.h"

#include <cctype>
#include <sndfile.h>

namespace tool {

AudioReader::AudioReader(const std::string& path) : m_path(path)
{
    SF_INFO info = {};
    m_file = sf_open(path.c_str(), SFM_READ, &info);
    if (!m_file)
        throw Failure("cannot read audio file " + path + ": " + sf_strerror(nullptr));
    if (info.channels <= 0 || info.samplerate <= 0) {
        sf_close(m_file);
        m_file = nullptr;
        throw Failure("cannot read audio file " + path + ": no channels or no sample rate");
    }
    m_format.channels = info.channels;
    m_format.sampleRate = info.samplerate;
    m_format.frames = info.frames;
    m_format.format = info.format;
}

AudioReader::~AudioReader()
{
    if (m_file)
        sf_close(m_file);
}

int AudioReader::read(float* interleaved, int frames)
{
    sf_count_t got = sf_readf_float(m_file, interleaved, frames);
    if (got < 0)
        throw Failure("cannot read audio file " + m_path + ": " + sf_strerror(m_file));
    return static_cast<int>(got);
}

AudioWriter::AudioWriter(const std::string& path, const AudioFormat& format) : m_path(path)
{
    SF_INFO info = {};
    info.channels = format.channels;
    info.samplerate = format.sampleRate;
    info.format = format.format;
    if (!sf_format_check(&info))
        throw Failure("cannot write " + path + ": libsndfile cannot write this format with " +
                      std::to_string(format.channels) + " channels");
    m_file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!m_file)
        throw Failure("cannot write " + path + ": " + sf_strerror(nullptr));
    sf_command(m_file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

AudioWriter::~AudioWriter()
{
    if (m_file)
        sf_close(m_file);
}

void AudioWriter::write(const float* interleaved, int frames)
{
    if (frames <= 0)
        return;
    if (sf_writef_float(m_file, interleaved, frames) != frames)
        throw Failure("cannot write " + m_path + ": " + sf_strerror(m_file));
}

void AudioWriter::close()
{
    if (m_file && sf_close(m_file) != 0) {
        m_file = nullptr;
        throw Failure("cannot finish writing " + m_path);
    }
    m_file = nullptr;
}

static std::string lowerExtension(const std::string& path)
{
    auto dot = path.rfind('.');
    auto slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string ext = path.substr(dot + 1);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

int containerForName(const std::string& path)
{
    std::string ext = lowerExtension(path);
    if (ext.empty())
        return 0;
    if (ext == "aif")
        ext = "aiff";
    int count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
    for (int k = 0; k < count; ++k) {
        SF_FORMAT_INFO info = {};
        info.format = k;
        sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info);
        if (info.extension && ext == info.extension)
            return info.format & SF_FORMAT_TYPEMASK;
    }
    return 0;
}

int containerOf(const AudioFormat& format)
{
    return format.format & SF_FORMAT_TYPEMASK;
}

std::string extensionOfContainer(int container)
{
    int count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
    for (int k = 0; k < count; ++k) {
        SF_FORMAT_INFO info = {};
        info.format = k;
        sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info);
        if ((info.format & SF_FORMAT_TYPEMASK) == (container & SF_FORMAT_TYPEMASK) && info.extension)
            return info.extension;
    }
    return {};
}

AudioFormat floatWav(int channels, int sampleRate)
{
    AudioFormat format;
    format.channels = channels;
    format.sampleRate = sampleRate;
    format.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    return format;
}

void writeAudioFile(const std::string& path, const AudioFormat& format, const std::vector<float>& interleaved)
{
    AudioWriter writer(path, format);
    writer.write(interleaved.data(), static_cast<int>(interleaved.size() / static_cast<std::size_t>(format.channels)));
    writer.close();
}

std::vector<float> readAudioFile(const std::string& path, AudioFormat* format)
{
    AudioReader reader(path);
    const int channels = reader.format().channels;
    std::vector<float> samples;
    std::vector<float> block(static_cast<std::size_t>(channels) * 4096);
    while (int got = reader.read(block.data(), 4096))
        samples.insert(samples.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(got) * channels);
    if (format) {
        *format = reader.format();
        format->frames = static_cast<std::int64_t>(samples.size() / static_cast<std::size_t>(channels));
    }
    return samples;
}

} // namespace tool
