/*
 * Reads and writes audio files as interleaved floats through libsndfile, and chooses the format an
 * output file gets. The choice starts from the input's format and the output's name: the extension
 * selects a container, then sample formats are tried in order of preference until libsndfile
 * accepts one for the input's channels and rate. The result goes to a writer, which is filled
 * block by block and then closed explicitly, because only the explicit close reports an error.
 * Failures are thrown as exceptions, with the unusable file name extension kept apart as a usage
 * error.
 */
#include "tools/velmoran/AudioFile.h"

#include "tools/velmoran/Options.h"

#include <array>
#include <cctype>
#include <mutex>
#include <sndfile.h>

namespace tool {

namespace {

// libsndfile keeps the reason of a failed open in one place for the whole
// process: opening and reading that reason go together.
std::mutex g_openLock;

// For reading, info comes in zeroed and is filled by the open; for writing, the caller has to set
// channels, rate and format first. The reason is touched only when null is returned.
sf_private_tag* openFile(const std::string& path, int mode, SF_INFO& info, std::string& reason)
{
    std::lock_guard<std::mutex> lock(g_openLock);
    SNDFILE* file = sf_open(path.c_str(), mode, &info);
    if (!file)
        reason = sf_strerror(nullptr);
    return file;
}

} // namespace

AudioReader::AudioReader(const std::string& path) : m_path(path)
{
    SF_INFO info = {};
    std::string reason;
    m_file = openFile(path, SFM_READ, info, reason);
    if (!m_file)
        throw Failure("cannot read audio file " + path + ": " + reason);
    // Later code divides by the channel count, so such a file is refused here. The destructor does
    // not run when a constructor throws, hence the close by hand.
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

// Counts are in frames, so the buffer needs room for frames times channels floats. Returns 0 at
// the end of the file, which ends the loop in readAudioFile.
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
    // Asked before the open, so an impossible format is refused before the path is touched.
    if (!sf_format_check(&info))
        throw Failure("cannot write " + path + ": libsndfile cannot write this format with " +
                      std::to_string(format.channels) + " channels");
    std::string reason;
    m_file = openFile(path, SFM_WRITE, info, reason);
    if (!m_file)
        throw Failure("cannot write " + path + ": " + reason);
    // Without clipping, a float beyond full scale can wrap round when converted to integers; with
    // it, 1.2 becomes 32767 in a 16-bit file.
    sf_command(m_file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

// Closes the file if close() was not reached, for instance after an exception. The result is
// dropped here, so a caller that must know whether the file is complete calls close().
AudioWriter::~AudioWriter()
{
    if (m_file)
        sf_close(m_file);
}

void AudioWriter::write(const float* interleaved, int frames)
{
    if (frames <= 0)
        return;
    // A short count, as on a full disk, is treated as a failure and not retried.
    if (sf_writef_float(m_file, interleaved, frames) != frames)
        throw Failure("cannot write " + m_path + ": " + sf_strerror(m_file));
}

void AudioWriter::close()
{
    if (m_file && sf_close(m_file) != 0) {
        // The handle is gone even when sf_close reports an error. Clearing it before the throw
        // keeps the destructor from closing it a second time.
        m_file = nullptr;
        throw Failure("cannot finish writing " + m_path);
    }
    m_file = nullptr;
}

namespace {

// "/a/Song.WAV" gives "wav". "/take.1/song" gives an empty string, because its last dot belongs to
// a directory.
std::string lowerExtension(const std::string& path)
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

// Names people give files that libsndfile lists under another extension,
// and the sample format such a name promises.
struct Alias
{
    const char* name;
    const char* listed;
    int subtype; // 0: none in particular
};
// Names are in lower case, to match what lowerExtension returns, and the second column has to be
// spelled as libsndfile reports it.
constexpr std::array<Alias, 6> kAliases = {{
    {"aif", "aiff", 0},
    {"aifc", "aiff", 0},
    {"wave", "wav", 0},
    {"ogg", "oga", 0},
    {"opus", "oga", SF_FORMAT_OPUS},
    {"mp3", "m1a", SF_FORMAT_MPEG_LAYER_III},
}};

const Alias* aliasOf(const std::string& ext)
{
    for (const Alias& a : kAliases)
        if (ext == a.name)
            return &a;
    return nullptr;
}

// "take.OGG" becomes "ogg" and then "oga"; an extension without an alias, such as "flac", comes
// back unchanged.
std::string listedExtension(const std::string& path)
{
    const std::string ext = lowerExtension(path);
    const Alias* alias = aliasOf(ext);
    return alias ? alias->listed : ext;
}

SF_FORMAT_INFO formatInfo(int format)
{
    SF_FORMAT_INFO info = {};
    info.format = format;
    // The fallback keeps name from being null, since the callers build a std::string from it.
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) != 0 || !info.name)
        info.name = "unknown";
    return info;
}

// "FLAC (Free Lossless Audio Codec)" -> "FLAC".
std::string containerName(int container)
{
    const std::string name = formatInfo(container & SF_FORMAT_TYPEMASK).name;
    return name.substr(0, name.find(" ("));
}

std::string subtypeName(int subtype)
{
    // The mask matters: with container bits left in, libsndfile would look up the container and
    // return its name instead.
    return formatInfo(subtype & SF_FORMAT_SUBMASK).name;
}

// Asks about the whole combination, because the channel count can rule out a format that the
// container otherwise takes. The subtype may carry byte order bits too.
bool holds(int container, int subtype, const AudioFormat& in)
{
    SF_INFO info = {};
    info.channels = in.channels;
    info.samplerate = in.sampleRate;
    info.format = container | subtype;
    return sf_format_check(&info) != 0;
}

// Returns 0 for anything but integer PCM, which callers use as the test for "not an integer
// format".
int integerBits(int subtype)
{
    switch (subtype) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
        return 8;
    case SF_FORMAT_PCM_16:
        return 16;
    case SF_FORMAT_PCM_24:
        return 24;
    case SF_FORMAT_PCM_32:
        return 32;
    default:
        return 0;
    }
}

bool isFloat(int subtype)
{
    return subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
}

// The sample formats to try, best first, for material in the given one:
// nothing lost where the container allows, then the least lost.
std::vector<int> preferences(int subtype)
{
    // The source's own format always comes first; outputFormatFor relies on that when it inserts
    // at the second place. For 16-bit input the order is 16, 24, 32, float, double, then signed
    // and unsigned 8. Repeated entries do no harm, as the first one accepted ends the search.
    std::vector<int> order = {subtype};
    const int bits = integerBits(subtype);
    if (isFloat(subtype)) {
        order.insert(order.end(), {SF_FORMAT_FLOAT, SF_FORMAT_DOUBLE, SF_FORMAT_PCM_24, SF_FORMAT_PCM_32,
                                   SF_FORMAT_PCM_16, SF_FORMAT_PCM_S8, SF_FORMAT_PCM_U8});
    } else if (bits > 0) {
        // The other 8-bit format differs only in its sign convention, so it holds the same values
        // without growing the file.
        if (bits == 8)
            order.push_back(subtype == SF_FORMAT_PCM_S8 ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_S8);
        for (int wider : {SF_FORMAT_PCM_16, SF_FORMAT_PCM_24, SF_FORMAT_PCM_32})
            if (integerBits(wider) > bits)
                order.push_back(wider);
        order.insert(order.end(), {SF_FORMAT_FLOAT, SF_FORMAT_DOUBLE});
        for (int narrower : {SF_FORMAT_PCM_24, SF_FORMAT_PCM_16, SF_FORMAT_PCM_S8, SF_FORMAT_PCM_U8})
            if (integerBits(narrower) < bits)
                order.push_back(narrower);
    } else {
        // Decoded from a compressed or lossy format: floats keep what the decoder gave.
        order.insert(order.end(), {SF_FORMAT_FLOAT, SF_FORMAT_PCM_24, SF_FORMAT_PCM_16});
    }
    // As a last resort, each sample format libsndfile knows is appended, for containers that take
    // none of those above.
    int count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_SUBTYPE_COUNT, &count, sizeof count);
    for (int k = 0; k < count; ++k) {
        SF_FORMAT_INFO info = {};
        info.format = k;
        if (sf_command(nullptr, SFC_GET_FORMAT_SUBTYPE, &info, sizeof info) == 0)
            order.push_back(info.format & SF_FORMAT_SUBMASK);
    }
    return order;
}

} // namespace

// Returns 0 both for a name without extension and for one that libsndfile does not list.
int containerForName(const std::string& path)
{
    const std::string ext = listedExtension(path);
    if (ext.empty())
        return 0;
    int count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
    for (int k = 0; k < count; ++k) {
        SF_FORMAT_INFO info = {};
        info.format = k;
        sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info);
        // Containers can share an extension, as WAV and WAVEX do. The first in libsndfile's list
        // is taken, and outputFormatFor puts the input's own container back where it fits.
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

// Example: float WAV to "x.flac" selects FLAC, which refuses float and double, so 24-bit PCM is
// taken and the note says so and mentions clipping. Without an extension the input's container is
// kept.
OutputFormat outputFormatFor(const AudioFormat& in, const std::string& outPath)
{
    const std::string ext = lowerExtension(outPath);
    int container = containerOf(in);
    if (!ext.empty()) {
        container = containerForName(outPath);
        if (container == 0)
            throw UsageError("cannot tell an audio format by the extension '." + ext + "' of " + outPath +
                             " (.wav, .flac, .aiff, .w64, .caf, ...)");
        // The extension names IN's own family: keep IN's container (WAVEX
        // stays WAVEX, NIST stays NIST).
        if (extensionOfContainer(containerOf(in)) == listedExtension(outPath))
            container = containerOf(in);
    }
    const int subtype = in.format & SF_FORMAT_SUBMASK;
    std::vector<int> order = preferences(subtype);
    // Placed behind the input's own format but ahead of the general order: for 16-bit input and a
    // name in .mp3, 16-bit PCM is refused by the container and Layer III is taken next.
    if (const Alias* alias = aliasOf(ext); alias && alias->subtype != 0)
        order.insert(order.begin() + 1, alias->subtype);

    OutputFormat out;
    out.format = in;
    for (int candidate : order) {
        if (!holds(container, candidate, in))
            continue;
        // The input's byte order is kept if the new combination allows it; otherwise the
        // container's default is used, which was accepted just above.
        out.format.format = container | candidate | (in.format & SF_FORMAT_ENDMASK);
        if (!holds(container, candidate | (in.format & SF_FORMAT_ENDMASK), in))
            out.format.format = container | candidate;
        if (candidate != subtype) {
            out.note = containerName(container) + " holds no " + subtypeName(subtype) + " samples; " + outPath +
                       " is written as " + subtypeName(candidate);
            if (isFloat(subtype) && integerBits(candidate) > 0)
                out.note += ", samples beyond full scale clipped";
        }
        return out;
    }
    throw Failure("cannot write " + outPath + ": " + containerName(container) + " holds no sample format for " +
                  std::to_string(in.channels) + " channels at " + std::to_string(in.sampleRate) + " Hz");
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
    // The writer's constructor has already refused a channel count below one, so this division is
    // reached only with a valid one.
    writer.write(interleaved.data(), static_cast<int>(interleaved.size() / static_cast<std::size_t>(format.channels)));
    writer.close();
}

std::vector<float> readAudioFile(const std::string& path, AudioFormat* format)
{
    AudioReader reader(path);
    const int channels = reader.format().channels;
    std::vector<float> samples;
    std::vector<float> block(static_cast<std::size_t>(channels) * 4096);
    // The last block is usually short, so only the frames actually read are appended. A stereo
    // file of 6000 frames arrives as 4096, 1904 and then 0.
    while (int got = reader.read(block.data(), 4096))
        samples.insert(samples.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(got) * channels);
    if (format) {
        *format = reader.format();
        // Replaces the count announced at opening with the number of frames really decoded.
        format->frames = static_cast<std::int64_t>(samples.size() / static_cast<std::size_t>(channels));
    }
    return samples;
}

} // namespace tool
