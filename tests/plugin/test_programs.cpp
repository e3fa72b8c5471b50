// The program store and the chunks: first on the shell with hand-made
// records, then on the product plug-in with its description document and
// factory table.
#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "TestHost.h"
#include "plugin/APVelmoranOpcodes.h"
#include "plugin/CPluginBasis.h"
#include "plugin/FactoryPrograms.h"

using namespace vst;
using testhost::Buffers;
using testhost::Instance;

namespace {

// The shell gives these indices a step of 1 and leaves the others continuous. The product tests
// below also treat 0, 5 and 15 as switches.
bool isSwitchIndex(int i)
{
    return i == 0 || i == 5 || i == 10 || i == 12 || i == 15 || i == 18;
}

// The shell with a table defined by hand: switches 0..1 in steps of 1, every
// other parameter 0..1 continuous, so that normalized and physical agree.
class Shell : public CPluginBasis
{
public:
    // Ten programs of 19 stored parameters, so a program image is 19 * 4 value bytes plus a
    // 64-byte name, 140 in all. The default -1 matches no index and leaves the table without a
    // data parameter.
    explicit Shell(int dataParameter = -1, int dataSize = 0) : CPluginBasis(nullptr, 10, 19)
    {
        // The table has four records more than the 19 parameters a program stores, so the images
        // and the load loop must stop at 19, not at the table's end.
        opcodes = std::make_unique<APVelmoranOpcodes>(23);
        for (int i = 0; i < 23; ++i) {
            ParameterRecord r;
            r.index = i;
            r.min = 0.0f;
            r.max = 1.0f;
            r.step = isSwitchIndex(i) ? 1.0f : 0.0f;
            // Defaults cycle through 0, 0.25, 0.5 and 0.75, so neighbouring parameters differ and
            // a value stored at the wrong offset shows up. Later tests rely on parameter 1 being
            // 0.25 and parameter 4 being 0.
            r.defaultValue = r.value = i < 19 ? 0.25f * static_cast<float>(i % 4) : 0.0f;
            if (i == dataParameter)
                r.size = dataSize;
            std::snprintf(r.name, sizeof r.name, "P%d", i);
            opcodes->setRecord(r);
        }
    }

    void setParameter(VstInt32 index, float value) override
    {
        // Noted before the base class runs, so the entry is the count the caller had set up when
        // it made the call.
        loadingSeen.push_back(opcodes->loading.load());
        CPluginBasis::setParameter(index, value);
    }

    using CPluginBasis::programSize;
    std::vector<int> loadingSeen; // the table's loading count at each setParameter
};

// A shell whose factory table is a given text.
class ShellWithFactory : public Shell
{
public:
    // The length is passed apart from the text so that a test can state one that does not match
    // it.
    ShellWithFactory(std::string text, VstInt32 length) : factory(std::move(text)), factoryLength(length) {}
    void loadFactoryPrograms() override { loadFactoryText(factory.c_str(), factoryLength); }

private:
    std::string factory;
    VstInt32 factoryLength;
};

// Decodes the table independently of the plug-in's own loader, which makes it usable as the
// expected bank.
std::vector<std::uint8_t> factoryBytes()
{
    std::vector<std::uint8_t> bytes;
    // The stated length includes the closing NUL. With 2801 the last pair starts at 2798, which
    // gives 1400 bytes.
    for (int k = 0; k + 1 < kFactoryProgramTextLength - 1; k += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(std::string(kFactoryProgramText + k, 2), nullptr, 16)));
    return bytes;
}

// Copies the bytes out, because getChunk hands back a pointer into memory the plug-in provides and
// a later call may change what is there. A null pointer gives an empty vector.
std::vector<std::uint8_t> chunkOf(CPluginBasis& plugin, bool isPreset)
{
    void* data = nullptr;
    const VstInt32 size = plugin.getChunk(&data, isPreset);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    return bytes ? std::vector<std::uint8_t>(bytes, bytes + size) : std::vector<std::uint8_t>{};
}

std::uint32_t bigEndianWord(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    // Each byte is widened before the shift: a plain byte would be promoted to a signed int, and
    // one of 0x80 or more shifted by 24 would reach the sign bit. The bytes 3F 00 00 00 give
    // 0x3F000000, which is 0.5.
    return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
           (std::uint32_t{bytes[at + 2]} << 8) | std::uint32_t{bytes[at + 3]};
}

std::string programName(CPluginBasis& plugin)
{
    char name[64];
    // Filled with a non-zero character so that the string can end only where getProgramName wrote
    // its NUL, not at a zero that happened to be in the buffer.
    std::memset(name, 'x', sizeof name);
    plugin.getProgramName(name);
    return name;
}

} // namespace

// --- the shell --------------------------------------------------------------

TEST(ProgramStore, SwapWordsReversesEachWholeWord)
{
    struct Case
    {
        const char* what;
        int bytes;
        // The whole 8-byte buffer after the call, so bytes beyond the given count are checked too.
        std::vector<std::uint8_t> expected;
    };
    const std::vector<std::uint8_t> source = {1, 2, 3, 4, 5, 6, 7, 8};
    // A count of 6 must leave even the first complete word alone: the length is judged as a whole
    // before anything is swapped.
    const Case cases[] = {
        {"two words", 8, {4, 3, 2, 1, 8, 7, 6, 5}},
        {"one word", 4, {4, 3, 2, 1, 5, 6, 7, 8}},
        {"not a multiple of 4", 6, source},
        {"none", 0, source},
        {"negative", -4, source},
    };
    Shell shell;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> buffer = source;
        shell.swapWords(buffer.data(), c.bytes);
        EXPECT_EQ(buffer, c.expected);
    }
    // Nothing to compare here: the test is that a null pointer with a valid count returns without
    // touching memory.
    shell.swapWords(nullptr, 8);

    // 1.0f has the bits 3F800000, which reversed read 0000803F. The comparison is on bits because
    // a swapped float can be a denormal or a NaN, and a NaN is unequal even to itself.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(shell.swapFloat(1.0f)), 0x0000803Fu);
    // Any bit pattern comes back unchanged, NaN payloads included.
    for (std::uint32_t bits : {0x3F2AAAACu, 0x7FA00001u, 0xFFC00000u, 0x00000001u})
        EXPECT_EQ(std::bit_cast<std::uint32_t>(shell.swapFloat(shell.swapFloat(std::bit_cast<float>(bits)))), bits);
}

TEST(ProgramStore, ImageIsBigEndianOnEveryMachine)
{
    Shell shell;
    shell.initPrograms();
    // Set after initPrograms and with no explicit store, so the chunk must pick up the current
    // parameters as well as the stored program.
    shell.setParameter(1, 0.5f);
    shell.setParameter(2, 0.75f);
    const std::vector<std::uint8_t> image = chunkOf(shell, true);
    ASSERT_EQ(image.size(), 140u);
    EXPECT_EQ(bigEndianWord(image, 4), 0x3F000000u);
    EXPECT_EQ(bigEndianWord(image, 8), 0x3F400000u);
}

TEST(ProgramStore, FactoryTextThatIsNoTableLeavesInitPrograms)
{
    const std::string good(kFactoryProgramText);
    std::string notHex = good;
    // Character 100 is the first digit of byte 50, inside the first program's values. One bad
    // digit must reject the table as a whole, so the other nine programs have to stay at their
    // initial names too.
    notHex[100] = 'G';
    std::string lowerCase = good;
    // Converted to unsigned char first, since tolower is undefined for negative values other than
    // EOF.
    for (char& c : lowerCase)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    struct Case
    {
        const char* what;
        std::string text;
        VstInt32 length;
        bool loads;
    };
    // The accepted length is two digits for each of 1400 bytes plus the NUL, 2801. Text and stated
    // length vary separately, so a complete table with a wrong length is refused as well.
    const Case cases[] = {
        {"the table", good, 2801, true},
        {"one short", good.substr(0, 2799), 2800, false},
        {"one long", good + "0", 2802, false},
        {"length without the NUL", good, 2800, false},
        {"a character that is no digit", notHex, 2801, false},
        {"lower-case digits", lowerCase, 2801, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShellWithFactory shell(c.text, c.length);
        shell.initPrograms();
        char name[32];
        for (int p = 0; p < 10; ++p) {
            shell.copyProgramName(name, p);
            if (c.loads)
                EXPECT_STRNE(name, ("Init " + std::to_string(p + 1)).c_str());
            else
                EXPECT_STREQ(name, ("Init " + std::to_string(p + 1)).c_str());
        }
        // Without a factory table every program holds the defaults.
        if (!c.loads) {
            // Parameter 1 sits 4 bytes into each 140-byte program and has the default 0.25.
            const std::vector<std::uint8_t> bank = chunkOf(shell, false);
            for (int p = 0; p < 10; ++p)
                EXPECT_EQ(bigEndianWord(bank, 140 * p + 4), std::bit_cast<std::uint32_t>(0.25f));
        }
    }
}

TEST(ProgramStore, ChunksOfTheWrongSizeChangeNothing)
{
    struct Case
    {
        VstInt32 size;
        bool isPreset;
    };
    // The sizes next to the right ones, and each right size given for the other kind: 1400 is no
    // program and 140 is no bank.
    const Case cases[] = {{139, true},   {141, true},  {0, true},   {1400, true},    {1399, false},
                          {1401, false}, {140, false}, {-1, false}, {INT_MAX, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << (c.isPreset ? " program" : " bank"));
        Shell shell;
        shell.initPrograms();
        const std::vector<std::uint8_t> before = chunkOf(shell, false);
        // Larger than the near-miss sizes, but far smaller than INT_MAX, so the size has to be
        // refused before any byte is read. Four bytes of 0x3F make a float of about 0.747, a
        // plausible value that would show in the bank if it were loaded.
        std::vector<std::uint8_t> junk(2000, 0x3F);
        // The return value is 0 for an accepted chunk as well, so it cannot tell the two outcomes
        // apart. The bank comparison that follows does.
        EXPECT_EQ(shell.setChunk(junk.data(), c.size, c.isPreset), 0);
        EXPECT_EQ(chunkOf(shell, false), before);
    }
    Shell shell;
    shell.initPrograms();
    const std::vector<std::uint8_t> before = chunkOf(shell, false);
    EXPECT_EQ(shell.setChunk(nullptr, 140, true), 0);
    EXPECT_EQ(shell.setChunk(nullptr, 1400, false), 0);
    EXPECT_EQ(shell.getChunk(nullptr, true), 0);
    EXPECT_EQ(chunkOf(shell, false), before);
}

TEST(ProgramStore, ChunkHandedBackInPlace)
{
    Shell shell;
    shell.initPrograms();
    void* data = nullptr;
    const VstInt32 size = shell.getChunk(&data, true);
    // Copied before setChunk, which is then given the plug-in's own memory as its source and may
    // write to that same memory while loading.
    const std::vector<std::uint8_t> before(static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
    EXPECT_EQ(shell.setChunk(data, size, true), 0);
    EXPECT_EQ(chunkOf(shell, true), before);
}

TEST(ProgramStore, LoadingCountIsRaisedWhileAProgramIsApplied)
{
    Shell shell;
    shell.initPrograms();
    // Drops whatever initPrograms recorded, leaving just the calls made by setProgram.
    shell.loadingSeen.clear();
    shell.setProgram(4);
    // One call for each stored parameter, made through the virtual setParameter, which is how the
    // shell gets to see them.
    ASSERT_EQ(shell.loadingSeen.size(), 19u);
    for (int seen : shell.loadingSeen)
        EXPECT_GT(seen, 0);
    EXPECT_EQ(shell.getOpcodes()->loading.load(), 0);
}

TEST(ProgramStore, ProgramNumbersOutsideTheBankAreIgnored)
{
    Shell shell;
    shell.initPrograms();
    // Starts from a program in the middle, so that clamping -1 to 0 or 10 to 9 would be noticed.
    shell.setProgram(2);
    for (VstInt32 p : {-1, 10, INT_MIN, INT_MAX}) {
        shell.setProgram(p);
        EXPECT_EQ(shell.getProgram(), 2);
        // The text beforehand proves that copyProgramName writes an empty string for a bad number
        // and does not just leave the buffer as it was.
        char name[24] = "unchanged";
        shell.copyProgramName(name, p);
        EXPECT_STREQ(name, "");
    }
}

TEST(ProgramStore, NamesAreBounded)
{
    Shell shell;
    shell.initPrograms();
    const std::string longName(100, 'n');
    // The interface takes a non-const pointer, hence the cast. The call has to leave the text
    // alone.
    shell.setProgramName(const_cast<char*>(longName.c_str()));
    const std::vector<std::uint8_t> image = chunkOf(shell, true);
    // The host's name is read no further than the interface's 24 bytes.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.data() + 76)), std::string(23, 'n'));

    // The host's buffer holds 24 bytes with the NUL.
    char host[64];
    std::memset(host, 'x', sizeof host);
    shell.getProgramName(host);
    EXPECT_EQ(std::string(host), std::string(23, 'n'));
    // The first byte past the 24 the host provides must still be the filler.
    EXPECT_EQ(host[24], 'x');

    // A shorter name leaves no trace of the longer one in the image.
    shell.setProgramName(const_cast<char*>("short"));
    const std::vector<std::uint8_t> after = chunkOf(shell, true);
    // The name field starts at 76, after 19 floats, and "short" takes 5 bytes. The rest, up to
    // 140, must be zero.
    for (int k = 76 + 5; k < 140; ++k)
        EXPECT_EQ(after[k], 0) << k;

    // A chunk's name need not be terminated.
    std::vector<std::uint8_t> unterminated = after;
    // Fills the whole 64-byte field, so nothing inside it ends the string and a reader has to stop
    // at the field's size.
    std::memset(unterminated.data() + 76, 'u', 64);
    shell.setChunk(unterminated.data(), 140, true);
    EXPECT_EQ(programName(shell), std::string(23, 'u'));
    // Null names, in either direction, must simply return.
    shell.setProgramName(nullptr);
    shell.getProgramName(nullptr);
}

TEST(ProgramStore, DataParameterBytesAreStoredWithBigEndianWords)
{
    // Parameter 3 becomes 8 raw bytes in place of a 4-byte float, so the image grows from 140 to
    // 144 and the parameters after it move up by 4.
    Shell shell(3, 8);
    shell.initPrograms();
    EXPECT_EQ(shell.programSize, 18 * 4 + 8 + 64);
    const std::uint32_t words[2] = {0x01020304u, 0x05060708u};
    shell.getOpcodes()->setDataBytes(3, words, 0, 0);
    std::vector<std::uint8_t> image = chunkOf(shell, true);
    ASSERT_EQ(image.size(), 144u);
    // Parameters 0 to 2 take the first 12 bytes, so the data block fills bytes 12 to 19.
    EXPECT_EQ(bigEndianWord(image, 12), 0x01020304u);
    EXPECT_EQ(bigEndianWord(image, 16), 0x05060708u);
    EXPECT_EQ(bigEndianWord(image, 20), std::bit_cast<std::uint32_t>(0.0f)); // parameter 4 follows

    // Byte 12 is the most significant of the first word, so 0x01020304 must load as 0xAA020304
    // whatever the machine's byte order.
    image[12] = 0xAA;
    shell.setChunk(image.data(), 144, true);
    std::uint32_t loaded[2] = {};
    shell.getOpcodes()->getDataBytes(3, loaded, 0, 0);
    EXPECT_EQ(loaded[0], 0xAA020304u);
    EXPECT_EQ(loaded[1], 0x05060708u);
    // The factory table is for 140-byte programs: it does not fit this store.
    char name[24];
    shell.copyProgramName(name, 9);
    EXPECT_STREQ(name, "Init 10");
}

// --- the product plug-in ------------------------------------------------------

namespace {

std::vector<std::uint8_t> chunkThroughHost(Instance& plugin, bool isPreset)
{
    void* data = nullptr;
    // The opcode's index selects the kind: 1 for the current program, 0 for the whole bank.
    const VstIntPtr size = plugin.dispatch(effGetChunk, isPreset ? 1 : 0, 0, &data);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    return bytes && size > 0 ? std::vector<std::uint8_t>(bytes, bytes + size) : std::vector<std::uint8_t>{};
}

VstIntPtr setChunkThroughHost(Instance& plugin, std::vector<std::uint8_t> bytes, bool isPreset)
{
    // The vector is taken by value, which gives dispatch the writable pointer it wants without
    // exposing the caller's copy. It is destroyed on return, so the plug-in must have taken the
    // bytes by then.
    return plugin.dispatch(effSetChunk, isPreset ? 1 : 0, static_cast<VstIntPtr>(bytes.size()), bytes.data());
}

void putBigEndian(std::vector<std::uint8_t>& bytes, std::size_t at, float value)
{
    const std::uint32_t word = std::bit_cast<std::uint32_t>(value);
    // The highest byte goes first: 0.4f is 3ECCCCCD and is written as 3E CC CC CD.
    for (int k = 0; k < 4; ++k)
        bytes[at + k] = static_cast<std::uint8_t>(word >> (24 - 8 * k));
}

} // namespace

TEST(PlugInPrograms, BankRightAfterCreationIsTheFactoryTable)
{
    Instance plugin;
    ASSERT_NE(plugin.get(), nullptr);
    EXPECT_EQ(plugin.dispatch(effGetProgram), 0);
    const std::vector<std::uint8_t> factory = factoryBytes();
    ASSERT_EQ(factory.size(), 1400u);
    // Nothing has been selected or set yet, so creation alone must have loaded the table.
    EXPECT_EQ(chunkThroughHost(plugin, false), factory);
    EXPECT_EQ(programName(*plugin.get()), "soft compression");
    const char* names[] = {"soft compression",   "limiting",  "expand",        "autogate",
                           "medium compression", "soft clip", "hard limiting", "all velmoran active",
                           "hard compression",   "noise gate"};
    for (int p = 0; p < 10; ++p) {
        char name[24];
        plugin->copyProgramName(name, p);
        EXPECT_STREQ(name, names[p]);
        // Zero bytes after each name.
        for (std::size_t k = 76 + std::strlen(names[p]); k < 140; ++k)
            EXPECT_EQ(factory[140 * p + k], 0) << p << " " << k;
    }
}

TEST(PlugInPrograms, FirstProgramSurvivesTheConversionBitForBit)
{
    // Creation stores program 0 back from the parameters, so each of its
    // values must come back from the table unchanged.
    Instance plugin;
    ASSERT_NE(plugin.get(), nullptr);
    const std::vector<std::uint8_t> factory = factoryBytes();
    COpcodesBasis* table = plugin->getOpcodes();
    for (int i = 0; i < 19; ++i) {
        const std::uint32_t word = bigEndianWord(factory, 4 * i);
        const float x = std::bit_cast<float>(word);
        const float back = table->normalize(i, table->denormalize(i, x));
        // Compared as bits: a result one rounding step away would pass a tolerance but make the
        // bank differ from the table.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(back), word)
            << "parameter " << i << ": " << x << " -> " << table->denormalize(i, x) << " -> " << back;
    }
}

TEST(PlugInPrograms, ProgramChunkAfterSelectingTheAutoGate)
{
    Instance plugin;
    ASSERT_NE(plugin.get(), nullptr);
    plugin.dispatch(effSetProgram, 0, 3);
    EXPECT_EQ(plugin.dispatch(effGetProgram), 3);
    const std::vector<std::uint8_t> image = chunkThroughHost(plugin, true);
    ASSERT_EQ(image.size(), 140u);
    EXPECT_EQ(bigEndianWord(image, 0), 0x3F800000u);
    EXPECT_STREQ(reinterpret_cast<const char*>(image.data() + 76), "autogate");
    EXPECT_EQ(plugin->getOpcodes()->getValue(0), 1.0f);
}

TEST(PlugInPrograms, ProgramChunkReplacesValuesAndName)
{
    Instance plugin;
    ASSERT_NE(plugin.get(), nullptr);
    const std::vector<std::uint8_t> factory = factoryBytes();
    // Program 6 occupies bytes 840 to 979 of the bank.
    std::vector<std::uint8_t> image(factory.begin() + 140 * 6, factory.begin() + 140 * 7); // "hard limiting"
    // Cleared first because "my limiter" is three characters shorter than "hard limiting", whose
    // tail would otherwise stay in the name.
    std::memset(image.data() + 76, 0, 64);
    std::memcpy(image.data() + 76, "my limiter", 10);
    EXPECT_EQ(setChunkThroughHost(plugin, image, true), 0);
    // A program chunk goes into the current program, here 0, wherever its bytes came from, and
    // does not change the selection.
    EXPECT_EQ(plugin.dispatch(effGetProgram), 0);
    EXPECT_EQ(programName(*plugin.get()), "my limiter");
    EXPECT_EQ(plugin->getOpcodes()->getValue(15), 1.0f); // limiter on
    EXPECT_EQ(plugin->getOpcodes()->getValue(5), 0.0f);  // compressor off
    // Stored back from the parameters, each value is the chunk's or its
    // nearest conversion (a stepped parameter quantizes), and a second load
    // changes nothing.
    const std::vector<std::uint8_t> stored = chunkThroughHost(plugin, true);
    for (int i = 0; i < 19; ++i) {
        const float given = std::bit_cast<float>(bigEndianWord(image, 4 * i));
        EXPECT_NEAR(std::bit_cast<float>(bigEndianWord(stored, 4 * i)), given, 1e-6f) << i;
    }
    EXPECT_TRUE(std::equal(stored.begin() + 76, stored.end(), image.begin() + 76));
    EXPECT_EQ(setChunkThroughHost(plugin, stored, true), 0);
    EXPECT_EQ(chunkThroughHost(plugin, true), stored);
    // The other programs are untouched.
    const std::vector<std::uint8_t> bank = chunkThroughHost(plugin, false);
    EXPECT_TRUE(std::equal(bank.begin() + 140, bank.end(), factory.begin() + 140));
}

TEST(PlugInPrograms, ChunksOfTheWrongSizeThroughTheHost)
{
    Instance plugin;
    ASSERT_NE(plugin.get(), nullptr);
    const std::vector<std::uint8_t> before = chunkThroughHost(plugin, false);
    // The live value is watched alongside the stored bank, so a refused chunk must reach neither.
    const float value = plugin->getOpcodes()->getValue(6);
    EXPECT_EQ(setChunkThroughHost(plugin, std::vector<std::uint8_t>(139, 0x3F), true), 0);
    EXPECT_EQ(setChunkThroughHost(plugin, std::vector<std::uint8_t>(141, 0x3F), true), 0);
    EXPECT_EQ(setChunkThroughHost(plugin, std::vector<std::uint8_t>(1399, 0x3F), false), 0);
    // Big enough for a bank, so in the next two calls the size argument alone is at fault.
    std::vector<std::uint8_t> big(1400, 0x3F);
    EXPECT_EQ(plugin.dispatch(effSetChunk, 0, -1400, big.data()), 0);
    // Too large for 32 bits, where it would be cut to 0. The size has to be judged at full width.
    EXPECT_EQ(plugin.dispatch(effSetChunk, 0, VstIntPtr{1} << 40, big.data()), 0);
    EXPECT_EQ(plugin.dispatch(effSetChunk, 0, 1400, nullptr), 0);
    EXPECT_EQ(plugin.dispatch(effGetChunk, 0, 0, nullptr), 0);
    EXPECT_EQ(chunkThroughHost(plugin, false), before);
    EXPECT_EQ(plugin->getOpcodes()->getValue(6), value);
}

TEST(PlugInPrograms, EditSurvivesSwitchingAwayAndBack)
{
    Instance plugin;
    ASSERT_NE(plugin.get(), nullptr);
    AEffect* e = plugin.effect();
    e->setParameter(e, 6, 0.25f);
    // Read back instead of assuming 0.25, since the value passes through the physical range and
    // may return slightly rounded.
    const float edited = e->getParameter(e, 6);
    plugin.dispatch(effSetProgram, 0, 1);
    // Needs factory programs 0 and 1 to differ in parameter 6. If they agreed, the final check
    // could not show that the edit was stored and recalled.
    EXPECT_NE(e->getParameter(e, 6), edited);
    plugin.dispatch(effSetProgram, 0, 0);
    EXPECT_EQ(e->getParameter(e, 6), edited);
}

TEST(PlugInPrograms, SwitchValuesOfABankQuantizeAtHalf)
{
    Instance plugin;
    ASSERT_NE(plugin.get(), nullptr);
    std::vector<std::uint8_t> bank = factoryBytes();
    // Parameter i of program 0 lies at byte 4 * i. The bank's values are normalized, so 0.4 falls
    // to 0 and 0.6 rises to 1.
    putBigEndian(bank, 4 * 5, 0.4f);  // compressor switch
    putBigEndian(bank, 4 * 15, 0.6f); // limiter switch
    EXPECT_EQ(setChunkThroughHost(plugin, bank, false), 0);
    EXPECT_EQ(plugin->getOpcodes()->getValue(5), 0.0f);
    EXPECT_EQ(plugin->getOpcodes()->getValue(15), 1.0f);
    char text[64];
    plugin.dispatch(effGetParamDisplay, 5, 0, text);
    EXPECT_STREQ(text, "Off");
}

TEST(PlugInPrograms, RandomStatesComeBackThroughANewInstance)
{
    // A fixed seed makes a failing round repeatable.
    std::mt19937 random(20261222);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::uint8_t> bank, program;
        {
            // Lives in a block of its own, so it is destroyed before the state is restored and the
            // new instances have just the chunks to go by.
            Instance plugin;
            ASSERT_NE(plugin.get(), nullptr);
            AEffect* e = plugin.effect();
            for (int p = 0; p < 10; ++p) {
                // Selecting the next program must also store the edits made to the one before, or
                // the bank would lose them.
                plugin.dispatch(effSetProgram, 0, p);
                for (int i = 0; i < 19; ++i)
                    e->setParameter(e, i, unit(random));
                std::string name = "state " + std::to_string(random() % 100000);
                plugin.dispatch(effSetProgramName, 0, 0, name.data());
            }
            // Saves from a random program. The restored instances are not told which, so neither
            // chunk may depend on the selection.
            plugin.dispatch(effSetProgram, 0, static_cast<VstIntPtr>(random() % 10));
            bank = chunkThroughHost(plugin, false);
            program = chunkThroughHost(plugin, true);
        }
        Instance restored;
        ASSERT_NE(restored.get(), nullptr);
        EXPECT_EQ(setChunkThroughHost(restored, bank, false), 0);
        // Reading the bank stores the current program back from its parameters, so equality also
        // shows that already quantized values convert without drift.
        EXPECT_EQ(chunkThroughHost(restored, false), bank);
        Instance single;
        ASSERT_NE(single.get(), nullptr);
        EXPECT_EQ(setChunkThroughHost(single, program, true), 0);
        EXPECT_EQ(chunkThroughHost(single, true), program);
    }
}

TEST(PlugInPrograms, AProgramIsHandedToTheAlgorithmWhole)
{
    Instance plugin;
    ASSERT_NE(plugin.get(), nullptr);
    plugin.dispatch(effMainsChanged, 0, 1);
    Buffers buffers(64);
    // The first pass takes over the values set at creation and lowers their flags, which gives the
    // later checks a known start.
    plugin.process(buffers.in.get(), buffers.out.get(), 64);
    COpcodesBasis* table = plugin->getOpcodes();
    for (int i = 0; i < 19; ++i)
        ASSERT_FALSE(table->isChanged(i)) << i;

    // A pass that runs while a load is under way takes nothing: the
    // algorithm keeps the previous values and the flags stay up.
    table->beginLoading();
    AEffect* e = plugin.effect();
    // Each edit raises its flag even though a load is open. What is held back is the algorithm's
    // reading of it.
    e->setParameter(e, 6, 0.1f);
    e->setParameter(e, 7, 0.9f);
    plugin.process(buffers.in.get(), buffers.out.get(), 64);
    EXPECT_TRUE(table->isChanged(6));
    EXPECT_TRUE(table->isChanged(7));
    table->endLoading();
    plugin.process(buffers.in.get(), buffers.out.get(), 64);
    EXPECT_FALSE(table->isChanged(6));
    EXPECT_FALSE(table->isChanged(7));

    // A finished load leaves the whole program for the next pass.
    plugin.dispatch(effSetProgram, 0, 7);
    // The count must be back at zero, or the next pass would be skipped like the one above. All 19
    // flags are up, including those of parameters whose value is the same in both programs.
    EXPECT_EQ(table->loading.load(), 0);
    for (int i = 0; i < 19; ++i)
        EXPECT_TRUE(table->isChanged(i)) << i;
    plugin.process(buffers.in.get(), buffers.out.get(), 64);
    for (int i = 0; i < 19; ++i)
        EXPECT_FALSE(table->isChanged(i)) << i;
}
