/*
 * Checks preset files at three levels: the exact bytes of encodePreset, the refusals of
 * decodePreset, and whole trips where state captured from one Effect is applied to another. The
 * codec tests work on the fixed contents of sample() and need no module; the others compare chunks
 * fetched from live effects. A refusal is a host::PresetError, and where an effect is involved its
 * bank chunk must be the same before and after.
 */
#include "host/Preset.h"
#include "tests/host/HostTestSupport.h"

using namespace hosttest;

namespace {

// The kind also decides the other fields: a bank counts programs (10), while a program preset uses
// the same field for its parameters (19). The name is set for programs alone, and a bank must come
// back from decoding with an empty one.
host::Preset sample(host::Preset::Kind kind)
{
    host::Preset p;
    p.kind = kind;
    p.fxId = vst::fourCharCode('Q', 'L', 'M', '6');
    p.fxVersion = 1;
    p.numPrograms = kind == host::Preset::Kind::Bank ? 10 : 19;
    if (kind == host::Preset::Kind::Program)
        p.name = "autogate";
    // The values wrap at 256, so i = 37 gives 259 - 256 = 3. The second byte is 7, which the
    // layout test uses to find where the chunk starts.
    for (int i = 0; i < 140; ++i)
        p.chunk.push_back(static_cast<std::uint8_t>(i * 7));
    return p;
}

// Bytes are widened before shifting, since a promoted int could overflow at 24 bits. The caller
// must make sure that four bytes exist from at onwards.
std::uint32_t be32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return (std::uint32_t(b[at]) << 24) | (std::uint32_t(b[at + 1]) << 16) | (std::uint32_t(b[at + 2]) << 8) |
           b[at + 3];
}

TEST(HostPreset, HeaderLayoutIsBigEndian)
{
    struct Case
    {
        host::Preset::Kind kind;
        const char* fxMagic;
        // Offset of the chunk. Both kinds share the first 28 bytes and end the header with a
        // four-byte chunk length, at 56 for a program and 156 for a bank.
        std::size_t header;
        std::uint32_t count;
    };
    const Case cases[] = {
        {host::Preset::Kind::Program, "FPCh", 60, 19},
        {host::Preset::Kind::Bank, "FBCh", 160, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fxMagic);
        const auto bytes = host::encodePreset(sample(c.kind));
        ASSERT_EQ(bytes.size(), c.header + 140);
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "CcnK");
        // The size field leaves out the magic and itself: a program of 60 + 140 = 200 bytes stores
        // 192, a bank of 300 stores 292.
        EXPECT_EQ(be32(bytes, 4), bytes.size() - 8);
        EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 12), c.fxMagic);
        EXPECT_EQ(be32(bytes, 12), 1u);
        EXPECT_EQ(std::string(bytes.begin() + 16, bytes.begin() + 20), "QLM6");
        EXPECT_EQ(be32(bytes, 20), 1u);
        EXPECT_EQ(be32(bytes, 24), c.count);
        EXPECT_EQ(be32(bytes, c.header - 4), 140u);
        // Finding the sample's second chunk byte here proves that the chunk follows the header
        // without a gap.
        EXPECT_EQ(bytes[c.header + 1], 7);
    }
    const auto program = host::encodePreset(sample(host::Preset::Kind::Program));
    // Read as a C string, so this also needs the NUL that ends the name within its field.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(program.data() + 28)), "autogate");
}

TEST(HostPreset, EncodeDecodeRoundTrip)
{
    for (auto kind : {host::Preset::Kind::Program, host::Preset::Kind::Bank}) {
        const host::Preset original = sample(kind);
        const host::Preset back = host::decodePreset(host::encodePreset(original));
        EXPECT_EQ(back.kind, original.kind);
        EXPECT_EQ(back.fxId, original.fxId);
        EXPECT_EQ(back.fxVersion, original.fxVersion);
        EXPECT_EQ(back.numPrograms, original.numPrograms);
        EXPECT_EQ(back.name, original.name);
        EXPECT_EQ(back.chunk, original.chunk);
    }
}

TEST(HostPreset, NameIsCutToItsField)
{
    host::Preset p = sample(host::Preset::Kind::Program);
    p.name = std::string(100, 'n');
    const auto back = host::decodePreset(host::encodePreset(p));
    // The field spans offsets 28 to 55, which is 28 bytes: 27 characters and the NUL.
    EXPECT_EQ(back.name, std::string(27, 'n'));
}

TEST(HostPreset, DamagedFilesAreRefused)
{
    using Bytes = std::vector<std::uint8_t>;
    // A valid file of 200 bytes with 192 in its size field; each non-empty case below departs from
    // it.
    const Bytes good = host::encodePreset(sample(host::Preset::Kind::Program));
    struct Case
    {
        const char* what;
        Bytes bytes;
        const char* message;
    };
    // Copies the valid file and overwrites exactly four bytes, so at may be at most 196. The
    // length stays the same, which leaves the patched field as the sole damage.
    auto with = [&](std::size_t at, const char* four) {
        Bytes b = good;
        std::copy(four, four + 4, b.begin() + static_cast<std::ptrdiff_t>(at));
        return b;
    };
    Bytes truncated(good.begin(), good.end() - 1);
    Bytes longer = good;
    longer.push_back(0);
    // The size field is made to agree (40 - 8 = 32), because otherwise the size mismatch would be
    // reported and the check on header length never reached.
    Bytes shortHeader(good.begin(), good.begin() + 40);
    shortHeader[7] = 32; // byteSize matches the 40 bytes
    shortHeader[4] = shortHeader[5] = shortHeader[6] = 0;
    Bytes chunkSize = good;
    // Offset 59 is the low byte of the chunk length. It now says 139 while 140 bytes follow, and
    // the outer size still fits the file.
    chunkSize[59] = 139;
    const Case cases[] = {
        {"empty", {}, "not a VST preset"},
        {"wrong magic", with(0, "RIFF"), "'CcnK'"},
        {"unknown kind", with(8, "XXXX"), "unknown kind"},
        {"parameter preset", with(8, "FxCk"), "not an opaque chunk"},
        {"cut short", truncated, "damaged"},
        {"extra bytes", longer, "damaged"},
        {"header cut short", shortHeader, "cut short"},
        {"chunk size", chunkSize, "chunk size"},
        {"negative size", with(4, "\xff\xff\xff\xff"), "damaged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            host::decodePreset(c.bytes);
            ADD_FAILURE() << "accepted";
        } catch (const host::PresetError& e) {
            // Matching the message matters as much as the exception: it shows that the intended
            // check refused the file and not an earlier one.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// Damaged files of every shape either decode consistently or are refused;
// nothing reads past the bytes (the sanitizer build watches).
TEST(HostPreset, MutatedFilesNeverReadPastTheirBytes)
{
    // A fixed seed makes every run try the same files, so a failure can be repeated. It must not
    // be zero, as this xorshift generator would then return zero for ever.
    std::uint32_t seed = 0x12345678;
    auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return seed;
    };
    for (auto kind : {host::Preset::Kind::Program, host::Preset::Kind::Bank}) {
        const auto good = host::encodePreset(sample(kind));
        for (int round = 0; round < 2000; ++round) {
            // Keeps a prefix of any length from nothing to the whole file; the + 1 is what lets
            // the full length occur.
            std::vector<std::uint8_t> bytes(good.begin(), good.begin() + next() % (good.size() + 1));
            // Overwrites up to three bytes. The test for empty also guards the modulo below
            // against a zero size.
            for (int k = next() % 4; k > 0 && !bytes.empty(); --k)
                bytes[next() % bytes.size()] = static_cast<std::uint8_t>(next());
            try {
                const host::Preset p = host::decodePreset(bytes);
                // The header size follows the decoded kind, not the loop's, since a mutation may
                // change the bytes that tell the two apart.
                const std::size_t header = p.kind == host::Preset::Kind::Bank ? host::Preset::kBankHeaderSize
                                                                              : host::Preset::kProgramHeaderSize;
                // An accepted file must be accounted for to the last byte by header and chunk
                // together.
                EXPECT_EQ(header + p.chunk.size(), bytes.size());
            } catch (const host::PresetError&) {
            }
        }
    }
}

TEST(HostPreset, FileRoundTripThroughTheModule)
{
    const auto dir = scratchDir();
    host::Effect source(host::Module::load(PROBE_MODULE));
    source.setProgram(2);
    // Edits the program selected just before, so the captured preset differs from the module's
    // initial state in a way the display can show.
    source.string2parameter(0, "-12");
    const host::Preset program = host::captureProgram(source, 2);
    const host::Preset bank = host::captureBank(source);
    host::writePresetFile((dir / "p.fxp").string(), program);
    host::writePresetFile((dir / "b.fxb").string(), bank);
    EXPECT_EQ(program.name, "muted");
    // The probe has two parameters and three programs, so the same field reads 2 here and 3 for
    // the bank.
    EXPECT_EQ(program.numPrograms, 2);
    EXPECT_EQ(bank.numPrograms, 3);

    host::Effect target(host::Module::load(PROBE_MODULE));
    host::applyPreset(target, host::readPresetFile((dir / "b.fxb").string()));
    EXPECT_EQ(target.getChunk(false), bank.chunk);
    // A third instance, still on its first program, keeps the program preset apart from what the
    // bank has already changed in target.
    host::Effect one(host::Module::load(PROBE_MODULE));
    host::applyPreset(one, host::readPresetFile((dir / "p.fxp").string()));
    EXPECT_EQ(one.program(), 0); // a program preset goes to the current program
    // The name travels with the preset: program 0 now bears the name captured from program 2.
    EXPECT_EQ(one.programName(), "muted");
    EXPECT_EQ(one.parameterDisplay(0), "-12.00");
}

TEST(HostPreset, RefusalsChangeNothing)
{
    host::Effect effect(host::Module::load(PROBE_MODULE));
    const auto before = effect.getChunk(false);
    host::Preset foreign = host::captureBank(effect);
    foreign.fxId = vst::fourCharCode('Z', 'C', 'M', 'P');
    // The length stays right, so the id is the reason to refuse. The new contents would show up in
    // the chunk compared at the end if they were applied all the same.
    std::fill(foreign.chunk.begin(), foreign.chunk.end(), 0xAB);
    try {
        host::applyPreset(effect, foreign);
        ADD_FAILURE() << "accepted";
    } catch (const host::PresetError& e) {
        EXPECT_NE(std::string(e.what()).find("'ZCMP'"), std::string::npos) << e.what();
    }
    host::Preset wrongSize = host::captureBank(effect);
    // Here the id is right and one extra byte makes the length wrong.
    wrongSize.chunk.push_back(0);
    EXPECT_THROW(host::applyPreset(effect, wrongSize), host::PresetError);
    EXPECT_EQ(effect.getChunk(false), before);
}

TEST(HostPreset, OwnModuleBankAndProgramRoundTrip)
{
    const std::string own = ownModule();
    if (own.empty())
        GTEST_SKIP() << "Velmoran6.so did not load";
    host::Effect source(host::Module::load(own));
    const host::Preset program = host::captureProgram(source, 3);
    // One program takes 140 bytes, so the bank of ten below takes 1400.
    EXPECT_EQ(program.chunk.size(), 140u);
    EXPECT_EQ(program.numPrograms, 19);
    EXPECT_EQ(program.name, "autogate");
    const host::Preset bank = host::captureBank(source);
    EXPECT_EQ(bank.chunk.size(), 1400u);
    EXPECT_EQ(bank.numPrograms, 10);

    host::Effect target(host::Module::load(own));
    // Passes through the encoded form in memory, so the codec is tested on real module data
    // without a file.
    host::applyPreset(target, host::decodePreset(host::encodePreset(program)));
    EXPECT_EQ(target.programName(), "autogate");
    // True asks for the current program's chunk, false for the whole bank; the program preset has
    // to be compared with the former.
    EXPECT_EQ(target.getChunk(true), program.chunk);
    host::applyPreset(target, host::decodePreset(host::encodePreset(bank)));
    EXPECT_EQ(target.getChunk(false), bank.chunk);

    // The module answers nothing useful to setChunk; a chunk it refuses is
    // told by its unchanged state.
    host::Preset cut = program;
    // Leaves 139 bytes under a matching id. The preset goes to applyPreset directly, so the
    // refusal cannot come from decodePreset.
    cut.chunk.pop_back();
    const auto state = target.getChunk(false);
    EXPECT_THROW(host::applyPreset(target, cut), host::PresetError);
    EXPECT_EQ(target.getChunk(false), state);
}

TEST(HostPreset, ModulesWithoutChunksAreRefused)
{
    if (!present(kZamComp))
        GTEST_SKIP() << kZamComp << " absent";
    host::Effect effect(host::Module::load(kZamComp));
    // Already the capture has to fail, before there is any preset to write.
    EXPECT_THROW(host::captureBank(effect), host::PresetError);
}

TEST(HostPreset, KindFollowsTheExtension)
{
    EXPECT_EQ(host::presetKindForPath("x.fxb"), host::Preset::Kind::Bank);
    // Case is ignored in the extension, and a path without one counts as a program.
    EXPECT_EQ(host::presetKindForPath("X.FXB"), host::Preset::Kind::Bank);
    EXPECT_EQ(host::presetKindForPath("x.fxp"), host::Preset::Kind::Program);
    EXPECT_EQ(host::presetKindForPath("noext"), host::Preset::Kind::Program);
}

} // namespace
