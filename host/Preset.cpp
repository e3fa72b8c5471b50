/*
 * Encodes and decodes VST 2 preset files that hold their state as one opaque chunk, and moves that
 * state in and out of a running Effect. Saving pairs captureProgram or captureBank with
 * writePresetFile; loading pairs readPresetFile with applyPreset. Integers are stored with the
 * high byte first, and the decoder checks both size fields against the real byte count before
 * copying the chunk. Unusable files, modules without chunks and refused state are reported as
 * PresetError.
 */
#include "host/Preset.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace host {

namespace {

constexpr std::int32_t kChunkMagic = vst::fourCharCode('C', 'c', 'n', 'K');
constexpr std::int32_t kProgramChunkMagic = vst::fourCharCode('F', 'P', 'C', 'h');
constexpr std::int32_t kBankChunkMagic = vst::fourCharCode('F', 'B', 'C', 'h');
constexpr std::int32_t kProgramParamsMagic = vst::fourCharCode('F', 'x', 'C', 'k');
constexpr std::int32_t kBankParamsMagic = vst::fourCharCode('F', 'x', 'B', 'k');

// Files larger than this are not presets; it also bounds what a damaged size field can ask for.
constexpr std::size_t kMaxPresetBytes = 64u << 20;

void put32(std::vector<std::uint8_t>& out, std::int32_t value)
{
    // Made unsigned so that shifting a negative value brings in zeros. 1000 is written as 00 00 03
    // E8.
    auto v = static_cast<std::uint32_t>(value);
    out.push_back(static_cast<std::uint8_t>(v >> 24));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

// Does no bounds check: the caller must know that at + 3 lies inside the buffer. Bytes are widened
// to unsigned first, since shifting one of 0x80 or more by 24 would overflow an int.
std::int32_t get32(const std::vector<std::uint8_t>& in, std::size_t at)
{
    return static_cast<std::int32_t>(
        (static_cast<std::uint32_t>(in[at]) << 24) | (static_cast<std::uint32_t>(in[at + 1]) << 16) |
        (static_cast<std::uint32_t>(in[at + 2]) << 8) | static_cast<std::uint32_t>(in[at + 3]));
}

// Bytes outside printable ASCII become '?', so a damaged id cannot spoil the message; the
// hexadecimal form keeps the exact value. 0x43636E4B gives 'CcnK' (0x43636E4B).
std::string fourCharText(std::int32_t id)
{
    auto v = static_cast<std::uint32_t>(id);
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        char c = static_cast<char>((v >> shift) & 0xff);
        text += (c >= 32 && c < 127) ? c : '?';
    }
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", v);
    return "'" + text + "' (" + hex + ")";
}

} // namespace

std::vector<std::uint8_t> encodePreset(const Preset& preset)
{
    const bool bank = preset.kind == Preset::Kind::Bank;
    const std::size_t header = bank ? Preset::kBankHeaderSize : Preset::kProgramHeaderSize;
    std::vector<std::uint8_t> out;
    out.reserve(header + preset.chunk.size());
    put32(out, kChunkMagic);
    // byteSize counts everything after itself.
    put32(out, static_cast<std::int32_t>(header + preset.chunk.size() - 8));
    put32(out, bank ? kBankChunkMagic : kProgramChunkMagic);
    put32(out, preset.formatVersion);
    put32(out, preset.fxId);
    put32(out, preset.fxVersion);
    put32(out, preset.numPrograms);
    if (bank) {
        // A bank has a zero-filled reserved area where a program has its name, so preset.name is
        // not saved for banks.
        out.insert(out.end(), Preset::kBankFutureSize, 0);
    } else {
        char name[Preset::kProgramNameSize] = {};
        // Copies at most one byte less than the field. The rest of the zeroed array then supplies
        // the terminator and the padding.
        std::copy_n(preset.name.begin(), std::min<std::size_t>(preset.name.size(), Preset::kProgramNameSize - 1), name);
        out.insert(out.end(), name, name + Preset::kProgramNameSize);
    }
    // This must stay the last header field, because decodePreset looks for it four bytes before
    // the chunk.
    put32(out, static_cast<std::int32_t>(preset.chunk.size()));
    out.insert(out.end(), preset.chunk.begin(), preset.chunk.end());
    return out;
}

Preset decodePreset(const std::vector<std::uint8_t>& bytes)
{
    // 28 bytes cover the seven 32-bit fields that both kinds share, the last at offset 24, so the
    // reads up to there need no further check.
    if (bytes.size() < 28)
        throw PresetError("not a VST preset: only " + std::to_string(bytes.size()) + " bytes");
    if (get32(bytes, 0) != kChunkMagic)
        throw PresetError("not a VST preset: the file does not start with 'CcnK'");
    const std::int32_t byteSize = get32(bytes, 4);
    // The first two fields are not counted, so a file of 1000 bytes must give 992. The sign is
    // tested first because a negative value would turn into a huge size_t.
    if (byteSize < 0 || static_cast<std::size_t>(byteSize) + 8 != bytes.size())
        throw PresetError("damaged VST preset: the header gives " + std::to_string(byteSize) +
                          " bytes after the size field, the file has " + std::to_string(bytes.size() - 8));
    const std::int32_t fxMagic = get32(bytes, 8);
    // These are valid presets of another sort, so they get their own message instead of being
    // called unknown.
    if (fxMagic == kProgramParamsMagic || fxMagic == kBankParamsMagic)
        throw PresetError("the preset holds parameter values ('FxCk'/'FxBk'), not an opaque chunk");
    Preset preset;
    if (fxMagic == kProgramChunkMagic)
        preset.kind = Preset::Kind::Program;
    else if (fxMagic == kBankChunkMagic)
        preset.kind = Preset::Kind::Bank;
    else
        throw PresetError("not a chunk preset: unknown kind " + fourCharText(fxMagic));

    const std::size_t header = preset.kind == Preset::Kind::Bank ? Preset::kBankHeaderSize : Preset::kProgramHeaderSize;
    // The header length depends on the kind, so it is checked here, before the name and the chunk
    // size are read from beyond the first 28 bytes.
    if (bytes.size() < header)
        throw PresetError("damaged VST preset: the header is cut short");
    preset.formatVersion = get32(bytes, 12);
    preset.fxId = get32(bytes, 16);
    preset.fxVersion = get32(bytes, 20);
    preset.numPrograms = get32(bytes, 24);
    if (preset.kind == Preset::Kind::Program) {
        const char* name = reinterpret_cast<const char*>(bytes.data() + 28);
        // Stops at the first zero byte, or at the end of the field when a file has no terminator.
        preset.name.assign(name, std::find(name, name + Preset::kProgramNameSize, '\0'));
    }
    const std::int32_t chunkSize = get32(bytes, header - 4);
    // The subtraction cannot wrap, as the header was found to fit. A size of 0 is accepted when
    // nothing follows the header.
    if (chunkSize < 0 || static_cast<std::size_t>(chunkSize) != bytes.size() - header)
        throw PresetError("damaged VST preset: the chunk size " + std::to_string(chunkSize) + " does not match the " +
                          std::to_string(bytes.size() - header) + " bytes that follow");
    preset.chunk.assign(bytes.begin() + static_cast<std::ptrdiff_t>(header), bytes.end());
    return preset;
}

void writePresetFile(const std::string& path, const Preset& preset)
{
    // Encoded before the file is opened, because opening with trunc discards what the file held.
    std::vector<std::uint8_t> bytes = encodePreset(preset);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the stream, so the single test after it catches a failed open, write or
    // flush.
    out.close();
    if (!out)
        throw PresetError("cannot write " + path);
}

Preset readPresetFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw PresetError("cannot open preset " + path);
    std::vector<std::uint8_t> bytes;
    char buffer[65536];
    // The last, partial read fails but still reports its bytes. A file of 70000 bytes arrives as
    // 65536 and then 4464, and the next read gives 0 and ends the loop.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        bytes.insert(bytes.end(), buffer, buffer + in.gcount());
        // Tested after each block, so an oversized file stops the read at most one buffer past the
        // limit.
        if (bytes.size() > kMaxPresetBytes)
            throw PresetError(path + ": too large for a preset");
    }
    try {
        return decodePreset(bytes);
    } catch (const PresetError& e) {
        // decodePreset knows nothing of files, so the path is added to its message here.
        throw PresetError(path + ": " + e.what());
    }
}

Preset::Kind presetKindForPath(const std::string& path)
{
    auto dot = path.rfind('.');
    if (dot != std::string::npos) {
        // Takes the text from the last dot and ignores case: "SET.FXB" is a bank, while
        // "set.fxb.old" and a name without a dot count as programs.
        std::string ext = path.substr(dot);
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
        if (ext == ".fxb")
            return Preset::Kind::Bank;
    }
    return Preset::Kind::Program;
}

static void requireChunks(Effect& effect)
{
    if (!effect.hasFlag(vst::effFlagsProgramChunks))
        throw PresetError("the module does not keep its state as chunks");
}

Preset captureProgram(Effect& effect, int program)
{
    requireChunks(effect);
    if (program < 0 || program >= effect.numPrograms())
        throw PresetError("no program " + std::to_string(program) + " (the module has " +
                          std::to_string(effect.numPrograms()) + ")");
    // Must come first, because the name and the chunk below are those of the current program. The
    // module is left on this program afterwards.
    effect.setProgram(program);
    Preset preset;
    preset.kind = Preset::Kind::Program;
    preset.fxId = effect.uniqueId();
    preset.fxVersion = effect.version();
    // In a program preset this field holds the number of parameters; captureBank stores the number
    // of programs in it.
    preset.numPrograms = effect.numParams();
    preset.name = effect.programName().substr(0, Preset::kProgramNameSize - 1);
    preset.chunk = effect.getChunk(true);
    if (preset.chunk.empty())
        throw PresetError("the module gave no program chunk");
    return preset;
}

Preset captureBank(Effect& effect)
{
    requireChunks(effect);
    Preset preset;
    preset.kind = Preset::Kind::Bank;
    preset.fxId = effect.uniqueId();
    preset.fxVersion = effect.version();
    preset.numPrograms = effect.numPrograms();
    preset.chunk = effect.getChunk(false);
    if (preset.chunk.empty())
        throw PresetError("the module gave no bank chunk");
    return preset;
}

void applyPreset(Effect& effect, const Preset& preset)
{
    // Checked before anything is sent, so another effect's chunk does not reach the module. The
    // effect version is not compared.
    if (preset.fxId != effect.uniqueId())
        throw PresetError("the preset belongs to the effect " + fourCharText(preset.fxId) + ", not to " +
                          fourCharText(effect.uniqueId()));
    requireChunks(effect);
    // Many modules answer 0 to a chunk they took, so the answer tells nothing;
    // a module that refused it still holds the state it had.
    const bool program = preset.kind == Preset::Kind::Program;
    // A program preset goes into whichever program is current, so both snapshots are taken with
    // the same scope as the chunk.
    const std::vector<std::uint8_t> before = effect.getChunk(program);
    effect.setChunk(preset.chunk, program);
    const std::vector<std::uint8_t> after = effect.getChunk(program);
    // Unchanged state means refusal unless it already equalled the preset: going from A to A when
    // B was sent throws, but sending A to a module holding A passes. Any change counts as success,
    // since a module may write its state back in a different form.
    if (after == before && after != preset.chunk)
        throw PresetError("the module did not take the preset's chunk (" + std::to_string(preset.chunk.size()) +
                          " bytes; its own has " + std::to_string(after.size()) + ")");
}

} // namespace host
