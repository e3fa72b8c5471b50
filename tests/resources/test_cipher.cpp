// CAST-256 known answers (RFC 2612) and the stream form the resource uses.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "description/DescriptionCipher.h"

namespace {

// Two digits make one byte, and an odd digit at the end is dropped.
std::vector<std::uint8_t> fromHex(const std::string& hex)
{
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

struct KnownAnswer
{
    const char* key;
    const char* cipherText; // of sixteen zero bytes
};

// RFC 2612, Appendix: 128-, 192- and 256-bit keys.
const KnownAnswer kKnownAnswers[] = {
    {"2342bb9efa38542c0af75647f29f615d", "c842a08972b43d20836c91d1b7530f6b"},
    {"2342bb9efa38542cbed0ac83940ac298bac77a7717942863", "1b386c0210dcadcbdd0e41aa08a7a7e8"},
    {"2342bb9efa38542cbed0ac83940ac2988d7c47ce264908461cc1b5137ae6b604", "4f6a2038286897b9c9870136553317fa"},
};

// Deciphering the result must give the zeros back, so both directions are tied to the published
// answers and not merely to each other.
TEST(Cast256, KnownAnswersOfRfc2612)
{
    for (const KnownAnswer& k : kKnownAnswers) {
        SCOPED_TRACE(k.key);
        const std::vector<std::uint8_t> key = fromHex(k.key);
        const std::vector<std::uint8_t> expected = fromHex(k.cipherText);
        CDescriptionCipher cipher(key.data(), key.size());
        const std::uint8_t zero[16] = {};
        std::uint8_t out[16];
        cipher.encipherBlock(zero, out);
        EXPECT_EQ(std::vector<std::uint8_t>(out, out + 16), expected);
        std::uint8_t back[16];
        cipher.decipherBlock(out, back);
        EXPECT_EQ(std::vector<std::uint8_t>(back, back + 16), std::vector<std::uint8_t>(16, 0));
    }
}

// The first four key bytes, 23 42 bb 9e, must form the word 0x2342bb9e. The known answer then
// shows that a parsed key enciphers just as the raw key bytes do.
TEST(Cast256, KeyWordsAreBigEndianBytes)
{
    DescriptionKey key{};
    ASSERT_TRUE(CDescriptionCipher::parseKey("2342bb9efa38542c0af75647f29f615d", key));
    EXPECT_EQ(key.words[0], 0x2342bb9eu);
    EXPECT_EQ(key.words[3], 0xf29f615du);
    const CDescriptionCipher cipher(key);
    const std::uint8_t zero[16] = {};
    std::uint8_t out[16];
    cipher.encipherBlock(zero, out);
    EXPECT_EQ(std::vector<std::uint8_t>(out, out + 16), fromHex("c842a08972b43d20836c91d1b7530f6b"));
}

// The bad texts are empty, one digit short, one digit long, and of the right length with a letter
// that is no hex digit. parseKey reports failure by its return value, the constructor from bytes
// by an exception.
TEST(Cast256, KeyTextAndLengthAreChecked)
{
    DescriptionKey key{};
    for (const char* bad : {"", "2342bb9efa38542c0af75647f29f615", "2342bb9efa38542c0af75647f29f615d0",
                            "2342bb9efa38542c0af75647f29f615g"}) {
        EXPECT_FALSE(CDescriptionCipher::parseKey(bad, key)) << bad;
    }
    EXPECT_FALSE(CDescriptionCipher::parseKey(nullptr, key));
    const std::uint8_t bytes[20] = {};
    EXPECT_THROW(CDescriptionCipher(bytes, 20), std::invalid_argument);
    EXPECT_THROW(CDescriptionCipher(nullptr, 16), std::invalid_argument);
}

// The lengths sit on and around block edges. Blocks are rounded up: 0 bytes give 0 blocks, 1 and
// 16 give 1, 17 gives 2 and 1000 gives 63.
TEST(Cast256, StreamsArePaddedToWholeBlocksAndRoundTrip)
{
    DescriptionKey key{};
    ASSERT_TRUE(CDescriptionCipher::parseKey("000102030405060708090A0B0C0D0E0F", key));
    const CDescriptionCipher cipher(key);
    for (std::size_t length : {0u, 1u, 15u, 16u, 17u, 512u, 1000u}) {
        SCOPED_TRACE(length);
        std::string text;
        for (std::size_t i = 0; i < length; ++i)
            text.push_back(static_cast<char>('a' + i % 26));
        std::istringstream plain(text);
        std::ostringstream enciphered;
        const std::size_t written = cipher.encipher(plain, enciphered);
        const std::size_t blocks = (length + 15) / 16;
        EXPECT_EQ(written, blocks * 16);
        EXPECT_EQ(enciphered.str().size(), blocks * 16);
        // Below one block the two strings would differ by length alone, or both be empty, so the
        // comparison would show nothing.
        if (length >= 16) {
            EXPECT_NE(enciphered.str().substr(0, 16), text.substr(0, 16));
        }

        std::istringstream in(enciphered.str());
        std::ostringstream deciphered;
        cipher.decipher(in, deciphered);
        std::string expected = text;
        // decipher keeps the padding: 17 letters come back as 32 bytes, the last 15 of them zero.
        // A caller that needs the exact length has to allow for this.
        expected.resize(blocks * 16, '\0');
        EXPECT_EQ(deciphered.str(), expected);
    }
}

TEST(Cast256, ShortLastInputBlockIsDecipheredAsIfZeroFollowed)
{
    DescriptionKey key{};
    ASSERT_TRUE(CDescriptionCipher::parseKey("000102030405060708090A0B0C0D0E0F", key));
    const CDescriptionCipher cipher(key);
    std::istringstream in(std::string("\x01\x02\x03", 3));
    std::ostringstream out;
    EXPECT_EQ(cipher.decipher(in, out), 16u);
    // The initializer leaves the other thirteen bytes zero, which is the block that the three-byte
    // stream must be equal to.
    std::uint8_t block[16] = {1, 2, 3};
    std::uint8_t expected[16];
    cipher.decipherBlock(block, expected);
    EXPECT_EQ(out.str(), std::string(reinterpret_cast<const char*>(expected), 16));
}

// The buffer form does not pad. A length of 17 is refused with the buffer untouched, which the
// comparison with the saved copy proves.
TEST(Cast256, BufferFormRefusesPartialBlocks)
{
    DescriptionKey key{};
    ASSERT_TRUE(CDescriptionCipher::parseKey("000102030405060708090A0B0C0D0E0F", key));
    const CDescriptionCipher cipher(key);
    std::uint8_t buffer[32] = {1, 2, 3};
    const std::vector<std::uint8_t> before(buffer, buffer + 32);
    EXPECT_FALSE(cipher.encipher(buffer, buffer, 17));
    EXPECT_EQ(std::vector<std::uint8_t>(buffer, buffer + 32), before);
    // Input and output are the same buffer, so both directions must work in place.
    ASSERT_TRUE(cipher.encipher(buffer, buffer, 32));
    ASSERT_TRUE(cipher.decipher(buffer, buffer, 32));
    EXPECT_EQ(std::vector<std::uint8_t>(buffer, buffer + 32), before);
}

} // namespace
