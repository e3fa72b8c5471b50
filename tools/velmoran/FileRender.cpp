/*
 * Checks a file's channel count and sample rate against an effect, streams its audio through a
 * Renderer in whole blocks, and deletes an output that was not marked as kept. The streaming loop
 * tests neither limit itself, so checkInput belongs before it. Only the tool's own module is asked
 * for its rates; for others just the channels are checked.
 */
#include "tools/velmoran/FileRender.h"

#include "tools/velmoran/Options.h"

#include <algorithm>
#include <filesystem>
#include <vector>

namespace tool {

namespace {

constexpr int kReadFrames = 8192;

} // namespace

std::optional<RateRange> acceptedSampleRates(host::Effect& effect)
{
    // Other modules may give the call another meaning.
    if (!isOwnModule(effect))
        return std::nullopt;
    const vst::VstIntPtr low = effect.dispatch(vst::effVendorSpecific, kSampleRateRange, 0);
    const vst::VstIntPtr high = effect.dispatch(vst::effVendorSpecific, kSampleRateRange, 1);
    // These answers count as no range, so the rate goes unchecked. The cap of 2^30 keeps both
    // casts to int lossless.
    if (low <= 0 || high < low || high > (vst::VstIntPtr(1) << 30))
        return std::nullopt;
    return RateRange{static_cast<int>(low), static_cast<int>(high)};
}

void checkInput(const AudioFormat& format, host::Effect& effect, const std::string& path)
{
    if (format.channels > effect.numInputs())
        throw Failure(path + " has " + std::to_string(format.channels) + " channels; the module takes at most " +
                      std::to_string(effect.numInputs()));
    if (auto rates = acceptedSampleRates(effect);
        rates && (format.sampleRate < rates->low || format.sampleRate > rates->high))
        throw Failure(path + " is sampled at " + std::to_string(format.sampleRate) + " Hz; the module takes " +
                      std::to_string(rates->low) + " to " + std::to_string(rates->high) + " Hz");
}

// blockSize must be above 0, as it divides. Blocks of 3000 give reads of 8192 / 3000 * 3000 = 6000
// frames; with 10000 the quotient is 0 and max makes it one block.
void streamFile(AudioReader& reader, Renderer& renderer, AudioWriter* writer, int blockSize,
                const std::function<void(std::int64_t)>& progressed)
{
    const int channels = reader.format().channels;
    // Whole blocks per read, so that the module sees full blocks until the last.
    const int readFrames = std::max(blockSize, kReadFrames / blockSize * blockSize);
    std::vector<float> in(static_cast<std::size_t>(readFrames) * static_cast<std::size_t>(channels));
    std::vector<float> out(in.size());
    std::int64_t done = 0;
    while (int got = reader.read(in.data(), readFrames)) {
        renderer.process(in.data(), out.data(), got);
        if (writer)
            writer->write(out.data(), got);
        done += got;
        if (progressed)
            progressed(done);
    }
}

bool samePath(const std::string& a, const std::string& b)
{
    std::error_code ec;
    return std::filesystem::exists(b, ec) && std::filesystem::equivalent(a, b, ec);
}

RemoveUnlessKept::~RemoveUnlessKept()
{
    if (m_keep)
        return;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove(m_path, ec);
}

} // namespace tool
