// CAST-256 (RFC 2612) in electronic code book over 16-byte blocks: the
// cipher of the enciphered description resource. The build tool enciphers
// with it, the editor deciphers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>

// The product key: four 32-bit words; the key bytes are the words in
// big-endian order, so the 32 hex digits of the build setting read in order.
struct DescriptionKey
{
    std::uint32_t words[4];
};

class CDescriptionCipher
{
public:
    static constexpr std::size_t kBlockSize = 16;

    // keyBytes 16, 24 or 32 (any other length throws std::invalid_argument).
    CDescriptionCipher(const std::uint8_t* key, std::size_t keyBytes);
    explicit CDescriptionCipher(const DescriptionKey& key);
    ~CDescriptionCipher();

    CDescriptionCipher(const CDescriptionCipher&) = delete;
    CDescriptionCipher& operator=(const CDescriptionCipher&) = delete;

    void encipherBlock(const std::uint8_t* in, std::uint8_t* out) const;
    void decipherBlock(const std::uint8_t* in, std::uint8_t* out) const;

    // Block by block until the input ends; a short last block is taken as
    // if zero bytes followed it, and every output block is whole. So the
    // enciphered text is zero-padded to whole blocks. Answers the bytes written.
    std::size_t encipher(std::istream& in, std::ostream& out) const;
    std::size_t decipher(std::istream& in, std::ostream& out) const;

    // Whole buffers; size must be a multiple of kBlockSize (else false and
    // nothing written). in and out may be the same buffer.
    bool encipher(const std::uint8_t* in, std::uint8_t* out, std::size_t size) const;
    bool decipher(const std::uint8_t* in, std::uint8_t* out, std::size_t size) const;

    static void keyBytes(const DescriptionKey& key, std::uint8_t (&bytes)[16]);
    // 32 hex digits to a key; false for any other text.
    static bool parseKey(const char* hex, DescriptionKey& key);

private:
    struct Engines;
    std::unique_ptr<Engines> engines;
};
