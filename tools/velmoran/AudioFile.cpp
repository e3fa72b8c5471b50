/*
 * Opens, reads and writes audio files through libsndfile and picks the format an output is written
 * in. A reader opens its file and keeps both the frame count libsndfile reports and the one the
 * header promises. For an output, outputFormatFor turns the input's format and the output's name
 * into a container and sample format, and fitSize then moves a WAV that may grow too large to
 * RF64. The writer takes that result and counts down the frames its container still has room for.
 * Writers need an explicit close() for a failed finish to be noticed.
 */
#include "tools/velmoran/AudioFile.h"

#include "tools/velmoran/Options.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sndfile.h>

namespace tool {

namespace {

// libsndfile keeps the reason of a failed open in one place for the whole
// process: opening and reading that reason go together.
std::mutex g_openLock;

// Returns null on failure with reason filled in; on success reason is left as it was. For reading,
// info must come in zeroed, as the callers do, because libsndfile looks at its format field before
// it fills the struct.
sf_private_tag* openFile(const std::string& path, int mode, SF_INFO& info, std::string& reason)
{
    std::lock_guard<std::mutex> lock(g_openLock);
    SNDFILE* file = sf_open(path.c_str(), mode, &info);
    if (!file)
        reason = sf_strerror(nullptr);
    return file;
}

// Bytes per sample of the uncompressed sample formats; 0 for others.
int bytesPerSample(int subtype)
{
    // Masking first lets callers pass a whole format value, container and byte-order bits
    // included.
    switch (subtype & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
        return 1;
    case SF_FORMAT_PCM_16:
        return 2;
    case SF_FORMAT_PCM_24:
        return 3;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
        return 4;
    case SF_FORMAT_DOUBLE:
        return 8;
    default:
        return 0;
    }
}

// Assembles count bytes, at most 8, from the most significant down. The bytes 01 02 03 04 give
// 0x01020304 when big-endian; when little-endian the index runs backwards and they give
// 0x04030201.
std::uint64_t number(const unsigned char* bytes, int count, bool bigEndian)
{
    std::uint64_t v = 0;
    for (int i = 0; i < count; ++i)
        v |= std::uint64_t(bytes[bigEndian ? i : count - 1 - i]) << (8 * (count - 1 - i));
    return v;
}

// The frames a WAV (RIFF, RIFX, RF64) or AIFF header promises, which
// libsndfile does not tell once it has cut them down to the file's length;
// -1 when the header gives no count (a length left open by a writer that
// could not seek back, a compressed format) or the container is another.
std::int64_t headerFrames(const std::string& path, const SF_INFO& info)
{
    const int container = info.format & SF_FORMAT_TYPEMASK;
    const int bytes = bytesPerSample(info.format);
    // Turning away formats without a fixed sample size here also keeps frameBytes below from being
    // zero; the channel count was checked by the constructor before this call.
    if (bytes == 0 || (container != SF_FORMAT_WAV && container != SF_FORMAT_WAVEX && container != SF_FORMAT_RF64 &&
                       container != SF_FORMAT_AIFF))
        return -1;
    std::ifstream file(path, std::ios::binary);
    unsigned char head[12];
    if (!file.read(reinterpret_cast<char*>(head), sizeof head))
        return -1;
    // Bytes 0 to 3 hold the file's id and 8 to 11 its type; the overall size between them is not
    // used.
    const std::string id(reinterpret_cast<char*>(head), 4), type(reinterpret_cast<char*>(head) + 8, 4);
    const bool aiff = id == "FORM" && (type == "AIFF" || type == "AIFC");
    const bool bigEndian = aiff || id == "RIFX";
    if (!aiff && !((id == "RIFF" || id == "RIFX" || id == "RF64" || id == "BW64") && type == "WAVE"))
        return -1;
    const std::uint64_t frameBytes = std::uint64_t(bytes) * std::uint64_t(info.channels);
    std::uint64_t longData = 0; // an RF64 header's 64-bit data size
    // Chunks: a four-character id and a 32-bit size, then the data, padded to even.
    for (int chunk = 0; chunk < 10000; ++chunk) {
        unsigned char header[8];
        if (!file.read(reinterpret_cast<char*>(header), sizeof header))
            return -1;
        const std::string name(reinterpret_cast<char*>(header), 4);
        const std::uint64_t size = number(header + 4, 4, bigEndian);
        // Worked out before the body is read, so the seek at the end of the loop lands on the next
        // chunk however much of this one was consumed. A size of 5 skips 6 bytes because of the
        // padding.
        const std::streamoff next = file.tellg() + static_cast<std::streamoff>(size + (size & 1));
        unsigned char body[16];
        if (aiff && name == "COMM") {
            // COMM starts with a 16-bit channel count followed by the 32-bit frame count, so six
            // bytes suffice and the sound data need not be found.
            if (!file.read(reinterpret_cast<char*>(body), 6))
                return -1;
            return static_cast<std::int64_t>(number(body + 2, 4, true));
        }
        if (!aiff && name == "ds64") {
            // The first 8 bytes are the size of the whole file, the next 8 that of the data chunk.
            // ds64 comes before data, so longData is set by the time it is needed.
            if (!file.read(reinterpret_cast<char*>(body), 16))
                return -1;
            longData = number(body + 8, 8, false);
        }
        if (!aiff && name == "data") {
            // An all-ones size says that the real one is in ds64. Without a ds64 chunk longData is
            // still 0, which counts as left open just below.
            const std::uint64_t data = size == 0xFFFFFFFFu ? longData : size;
            if (data == 0 || data == 0xFFFFFFFFu)
                return -1; // left open
            // Rounds down to whole frames: 1003 bytes of 16-bit stereo, 4 bytes a frame, are 250
            // frames.
            return static_cast<std::int64_t>(data / frameBytes);
        }
        // A size that points past the end of the file makes the next header read fail, which ends
        // in -1.
        file.seekg(next);
    }
    return -1;
}

} // namespace

AudioReader::AudioReader(const std::string& path) : m_path(path)
{
    SF_INFO info = {};
    std::string reason;
    m_file = openFile(path, SFM_READ, info, reason);
    if (!m_file)
        throw Failure("cannot read audio file " + path + ": " + reason);
    // A throwing constructor does not run the destructor, so the file is closed by hand here.
    // Later code divides by both values and relies on this check.
    if (info.channels <= 0 || info.samplerate <= 0) {
        sf_close(m_file);
        m_file = nullptr;
        throw Failure("cannot read audio file " + path + ": no channels or no sample rate");
    }
    m_format.channels = info.channels;
    m_format.sampleRate = info.samplerate;
    m_format.frames = info.frames;
    m_format.format = info.format;
    // The larger of the two, so a header without a count (-1) falls back to libsndfile's. A file
    // cut off after 30000 of 48000 frames has frames 30000 and promises 48000.
    m_promised = std::max<std::int64_t>(info.frames, headerFrames(path, info));
}

AudioReader::~AudioReader()
{
    if (m_file)
        sf_close(m_file);
}

// The buffer must have room for frames times the channel count. A count of 0 is the end of the
// file only when libsndfile reports no error; otherwise it throws, so a damaged file is not taken
// for a finished one.
int AudioReader::read(float* interleaved, int frames)
{
    sf_count_t got = sf_readf_float(m_file, interleaved, frames);
    if (got < 0 || (got == 0 && sf_error(m_file) != SF_ERR_NO_ERROR))
        throw Failure("cannot read audio file " + m_path + ": " + sf_strerror(m_file));
    return static_cast<int>(got);
}

namespace {

// The data a container with 32-bit sizes holds, less room for its other chunks.
constexpr std::int64_t kFourGigData = 0xFFFFFFFFll - (1 << 20);

// Takes a whole format value or just a container. RF64, W64 and CAF fall under default and are
// written without a limit.
bool hasFourGigLimit(int container)
{
    switch (container & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_AIFF:
    case SF_FORMAT_SVX:
        return true;
    default:
        return false;
    }
}

} // namespace

AudioWriter::AudioWriter(const std::string& path, const AudioFormat& format, bool plainWavWhenSmall) : m_path(path)
{
    SF_INFO info = {};
    info.channels = format.channels;
    info.samplerate = format.sampleRate;
    info.format = format.format;
    // Checked before the open, so a combination libsndfile cannot write is refused without
    // touching the path.
    if (!sf_format_check(&info))
        throw Failure("cannot write " + path + ": libsndfile cannot write this format with " +
                      std::to_string(format.channels) + " channels");
    std::string reason;
    m_file = openFile(path, SFM_WRITE, info, reason);
    if (!m_file)
        throw Failure("cannot write " + path + ": " + reason);
    // Both commands go in before the first sample is written, so that they apply to the whole
    // file.
    sf_command(m_file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    if (plainWavWhenSmall)
        sf_command(m_file, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
    // Compressed formats are smaller than their samples: the limit is never nearer.
    const int bytes = bytesPerSample(format.format);
    // The budget is in frames: 16-bit stereo takes 4 bytes a frame, so 4293918719 bytes leave
    // 1073479679 frames, a little over six hours at 48 kHz. Other formats keep the INT64_MAX
    // default.
    if (hasFourGigLimit(format.format) && bytes > 0)
        m_framesLeft = kFourGigData / (std::int64_t(bytes) * format.channels);
}

// Closes a writer abandoned by an exception. The result of sf_close is dropped, since a destructor
// must not throw; close() is the way to learn of a failure.
AudioWriter::~AudioWriter()
{
    if (m_file)
        sf_close(m_file);
}

void AudioWriter::write(const float* interleaved, int frames)
{
    if (frames <= 0)
        return;
    // Tested before writing, so a block that does not fit is refused whole and the file keeps the
    // blocks that came before.
    if (frames > m_framesLeft)
        throw Failure("cannot write " + m_path + ": the render grows beyond the 4 GiB its container holds");
    m_framesLeft -= frames;
    if (sf_writef_float(m_file, interleaved, frames) != frames)
        throw Failure("cannot write " + m_path + ": " + sf_strerror(m_file));
}

void AudioWriter::close()
{
    // The pointer is cleared on both paths, so the destructor does not close the file a second
    // time and a repeated close() does nothing. No write() may follow.
    if (m_file && sf_close(m_file) != 0) {
        m_file = nullptr;
        throw Failure("cannot finish writing " + m_path);
    }
    m_file = nullptr;
}

namespace {

std::string lowerExtension(const std::string& path)
{
    auto dot = path.rfind('.');
    auto slash = path.rfind('/');
    // A dot before the last slash belongs to a directory: "takes.v2/mix" has no extension. Nor has
    // "mix.", where nothing follows the dot.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string ext = path.substr(dot + 1);
    // The detour through unsigned char matters for bytes above 127, as in UTF-8 names:
    // std::tolower is undefined for other negative values.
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
constexpr std::array<Alias, 6> kAliases = {{
    {"aif", "aiff", 0},
    {"aifc", "aiff", 0},
    {"wave", "wav", 0},
    {"ogg", "oga", 0},
    {"opus", "oga", SF_FORMAT_OPUS},
    {"mp3", "m1a", SF_FORMAT_MPEG_LAYER_III},
}};

// Expects the extension in lower case. The pointer leads into the constant table, so it stays
// valid; null means that the extension is no alias.
const Alias* aliasOf(const std::string& ext)
{
    for (const Alias& a : kAliases)
        if (ext == a.name)
            return &a;
    return nullptr;
}

std::string listedExtension(const std::string& path)
{
    const std::string ext = lowerExtension(path);
    const Alias* alias = aliasOf(ext);
    return alias ? alias->listed : ext;
}

// Callers pass either a container or a subtype, not both combined. The fallback keeps name from
// being null, which the std::string built from it could not take.
SF_FORMAT_INFO formatInfo(int format)
{
    SF_FORMAT_INFO info = {};
    info.format = format;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) != 0 || !info.name)
        info.name = "unknown";
    return info;
}

// "FLAC (Free Lossless Audio Codec)" -> "FLAC".
std::string containerName(int container)
{
    const std::string name = formatInfo(container & SF_FORMAT_TYPEMASK).name;
    // Without a bracket find gives npos, and substr then keeps the whole name.
    return name.substr(0, name.find(" ("));
}

std::string subtypeName(int subtype)
{
    return formatInfo(subtype & SF_FORMAT_SUBMASK).name;
}

// Asks for the input's channel count and rate too, because some containers limit those. Byte-order
// bits may come along in subtype.
bool holds(int container, int subtype, const AudioFormat& in)
{
    SF_INFO info = {};
    info.channels = in.channels;
    info.samplerate = in.sampleRate;
    info.format = container | subtype;
    return sf_format_check(&info) != 0;
}

// 0 stands for whatever is not linear PCM. Unlike bytesPerSample this includes u-law and A-law,
// whose 8 stored bits say little about their precision.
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
    // The format itself comes first, so it is kept where possible. Repeats further down do no
    // harm, as the first one the container accepts wins. For 16-bit input the order is 16, 24, 32,
    // float, double, then the 8-bit formats.
    std::vector<int> order = {subtype};
    const int bits = integerBits(subtype);
    if (isFloat(subtype)) {
        order.insert(order.end(), {SF_FORMAT_FLOAT, SF_FORMAT_DOUBLE, SF_FORMAT_PCM_24, SF_FORMAT_PCM_32,
                                   SF_FORMAT_PCM_16, SF_FORMAT_PCM_S8, SF_FORMAT_PCM_U8});
    } else if (bits > 0) {
        // Signed and unsigned 8-bit hold the same values at another offset, so the swap is
        // lossless and comes before widening.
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
    // Last come the subtypes libsndfile lists, for containers that take none of the above: 16-bit
    // material for Ogg finds its codec here.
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
        // Containers can share an extension, as WAV and WAVEX do; the first in libsndfile's list
        // wins. outputFormatFor makes up for that when the input is of the same family.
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
        // Just the container bits are compared, so a whole format value works as well. A container
        // that is not listed gives an empty string.
        if ((info.format & SF_FORMAT_TYPEMASK) == (container & SF_FORMAT_TYPEMASK) && info.extension)
            return info.extension;
    }
    return {};
}

namespace {

// Lengths beyond this are libsndfile's way of saying it does not know.
constexpr std::int64_t kUnknownFrames = std::int64_t(1) << 50;

// A WAV whose data may outgrow its 32-bit sizes becomes RF64; another
// container with such sizes refuses what it cannot hold.
void fitSize(OutputFormat& out, const AudioFormat& in, const std::string& outPath)
{
    const int container = out.format.format & SF_FORMAT_TYPEMASK;
    const int bytes = bytesPerSample(out.format.format);
    if (!hasFourGigLimit(container) || bytes == 0)
        return;
    const bool unknown = in.frames <= 0 || in.frames >= kUnknownFrames;
    // Computed in floating point, since a huge frame count times channels and bytes could overflow
    // 64 bits. Four hours of stereo float at 48 kHz are 691200000 frames of 8 bytes, 5529600000
    // bytes or 5.1 GiB, so they go to RF64.
    const double needed = double(in.frames) * in.channels * bytes;
    if (!unknown && needed <= double(kFourGigData))
        return;
    const int subtype = out.format.format & SF_FORMAT_SUBMASK;
    char size[32];
    std::snprintf(size, sizeof size, "%.1f GiB", needed / double(std::int64_t(1) << 30));
    if ((container == SF_FORMAT_WAV || container == SF_FORMAT_WAVEX) && holds(SF_FORMAT_RF64, subtype, in)) {
        out.format.format = SF_FORMAT_RF64 | subtype;
        out.plainWavWhenSmall = true;
        const std::string why = unknown ? std::string("its length is not known")
                                        : std::string("it takes ") + size + ", beyond the 4 GiB of a WAV";
        out.note += (out.note.empty() ? "" : "; ") + outPath + " is written as RF64 (" + why +
                    "), or as a plain WAV if it stays smaller";
        return;
    }
    // An unknown length is no reason to refuse, as the render may well fit; AudioWriter counts the
    // frames and throws once the limit is reached.
    if (unknown)
        return; // the writer stops at the limit
    throw Failure("cannot write " + outPath + ": " + containerName(container) + " holds at most 4 GiB and " +
                  countText(in.frames) + " frames take " + size + " (.w64, .caf or .rf64 hold them)");
}

} // namespace

OutputFormat outputFormatFor(const AudioFormat& in, const std::string& outPath)
{
    const std::string ext = lowerExtension(outPath);
    // Stands when the output has no extension at all; an extension that is present but unknown is
    // an error instead.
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
    // Placed right after the input's own format, ahead of the general order. For 16-bit input to
    // .mp3 the list starts with 16-bit, which that container refuses, and then Layer III.
    if (const Alias* alias = aliasOf(ext); alias && alias->subtype != 0)
        order.insert(order.begin() + 1, alias->subtype);

    OutputFormat out;
    out.format = in;
    for (int candidate : order) {
        if (!holds(container, candidate, in))
            continue;
        // The input's byte order is kept where the container allows it; otherwise the container's
        // default is used.
        out.format.format = container | candidate | (in.format & SF_FORMAT_ENDMASK);
        if (!holds(container, candidate | (in.format & SF_FORMAT_ENDMASK), in))
            out.format.format = container | candidate;
        if (candidate != subtype) {
            out.note = containerName(container) + " holds no " + subtypeName(subtype) + " samples; " + outPath +
                       " is written as " + subtypeName(candidate);
            if (isFloat(subtype) && integerBits(candidate) > 0)
                out.note += ", samples beyond full scale clipped";
        }
        // Comes after the sample format is settled, because the size depends on its bytes per
        // sample. It may change the container, add to the note or throw.
        fitSize(out, in, outPath);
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

// All samples go out in one write, so the frame count must fit an int. A trailing part of a frame
// is dropped: 7 floats in stereo are written as 3 frames. The explicit close turns a failed finish
// into an exception.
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
    // Just the frames read are appended, because the last block is usually short and the rest of
    // the buffer still holds older samples.
    while (int got = reader.read(block.data(), 4096))
        samples.insert(samples.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(got) * channels);
    if (format) {
        *format = reader.format();
        // Replaces the header's figure by the count really read, so the format agrees with the
        // samples returned.
        format->frames = static_cast<std::int64_t>(samples.size() / static_cast<std::size_t>(channels));
    }
    return samples;
}

} // namespace tool
