// The standard VST preset files that carry a module's opaque state: ".fxp"
// (one program, 'FPCh') and ".fxb" (the bank, 'FBCh'). Every field of the
// header is big-endian; the chunk itself is the module's own bytes.
#pragma once

#include "host/Effect.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace host {

// A preset that cannot be read or does not belong to the effect. Nothing was
// changed when this is thrown.
class PresetError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct Preset
{
    enum class Kind
    {
        Program, // .fxp
        Bank,    // .fxb
    };

    static constexpr int kProgramNameSize = 28;
    static constexpr int kBankFutureSize = 128;
    static constexpr std::size_t kProgramHeaderSize = 60; // up to and including chunkSize
    static constexpr std::size_t kBankHeaderSize = 160;

    Kind kind = Kind::Program;
    std::int32_t formatVersion = 1; // the file format's own version
    std::int32_t fxId = 0;          // the effect's unique ID
    std::int32_t fxVersion = 0;     // the effect's version
    std::int32_t numPrograms = 0;   // parameters for a program file, programs for a bank
    std::string name;               // program files only, at most 27 bytes
    std::vector<std::uint8_t> chunk;
};

std::vector<std::uint8_t> encodePreset(const Preset& preset);
// Throws PresetError naming what is wrong: magic, kind, sizes.
Preset decodePreset(const std::vector<std::uint8_t>& bytes);

void writePresetFile(const std::string& path, const Preset& preset);
Preset readPresetFile(const std::string& path);

// The kind a file name asks for: ".fxb" is a bank, anything else a program.
Preset::Kind presetKindForPath(const std::string& path);

// Selects the program and takes its chunk. Throws PresetError when the module
// does not keep its state as chunks or gives none.
Preset captureProgram(Effect& effect, int program);
Preset captureBank(Effect& effect);

// Checks the preset against the effect (unique ID) before anything is handed
// to it; a program preset goes to the current program. Throws PresetError when
// the module kept its previous state instead.
void applyPreset(Effect& effect, const Preset& preset);

} // namespace host
