/*
 * Runs CAST-256 over single blocks, whole buffers and streams, with one key that the constructors
 * set for both directions. Streams go through blockwise and buffers through a plain loop; both end
 * in encipherBlock or decipherBlock, and no state passes from one block to the next. A key in hex
 * digits goes through parseKey into words, which the second constructor turns into bytes with
 * keyBytes.
 */
#include "description/DescriptionCipher.h"

#include <cstring>
#include <istream>
#include <ostream>
#include <stdexcept>

#include <cryptopp/cast.h>

// Encryption and decryption are separate Crypto++ objects, each with its own key schedule. Defined
// here so that the header needs no Crypto++ include.
struct CDescriptionCipher::Engines
{
    CryptoPP::CAST256::Encryption encryption;
    CryptoPP::CAST256::Decryption decryption;
};

static_assert(CryptoPP::CAST256::BLOCKSIZE == CDescriptionCipher::kBlockSize);

CDescriptionCipher::CDescriptionCipher(const std::uint8_t* key, std::size_t keyBytes) : engines(new Engines)
{
    if (!key || (keyBytes != 16 && keyBytes != 24 && keyBytes != 32))
        throw std::invalid_argument("CAST-256 keys have 16, 24 or 32 bytes");
    engines->encryption.SetKey(key, keyBytes);
    engines->decryption.SetKey(key, keyBytes);
}

CDescriptionCipher::CDescriptionCipher(const DescriptionKey& key) : engines(new Engines)
{
    std::uint8_t bytes[16];
    keyBytes(key, bytes);
    engines->encryption.SetKey(bytes, sizeof bytes);
    engines->decryption.SetKey(bytes, sizeof bytes);
}

// Defaulted here, where Engines is complete, because unique_ptr needs the full type to delete it.
CDescriptionCipher::~CDescriptionCipher() = default;

void CDescriptionCipher::encipherBlock(const std::uint8_t* in, std::uint8_t* out) const
{
    engines->encryption.ProcessAndXorBlock(in, nullptr, out);
}

void CDescriptionCipher::decipherBlock(const std::uint8_t* in, std::uint8_t* out) const
{
    engines->decryption.ProcessAndXorBlock(in, nullptr, out);
}

namespace {

template <typename Step> std::size_t blockwise(std::istream& in, std::ostream& out, Step step)
{
    std::size_t written = 0;
    for (;;) {
        // Cleared anew on each pass, so zeros follow a short read: 20 input bytes give two blocks
        // and the answer 32, while 32 bytes give no extra block.
        std::uint8_t block[CDescriptionCipher::kBlockSize] = {};
        in.read(reinterpret_cast<char*>(block), sizeof block);
        const std::streamsize n = in.gcount();
        if (n <= 0)
            break;
        std::uint8_t result[CDescriptionCipher::kBlockSize];
        step(block, result);
        out.write(reinterpret_cast<const char*>(result), sizeof result);
        written += sizeof result;
        if (n < static_cast<std::streamsize>(sizeof block))
            break;
    }
    return written;
}

} // namespace

std::size_t CDescriptionCipher::encipher(std::istream& in, std::ostream& out) const
{
    return blockwise(in, out, [this](const std::uint8_t* b, std::uint8_t* r) { encipherBlock(b, r); });
}

std::size_t CDescriptionCipher::decipher(std::istream& in, std::ostream& out) const
{
    return blockwise(in, out, [this](const std::uint8_t* b, std::uint8_t* r) { decipherBlock(b, r); });
}

bool CDescriptionCipher::encipher(const std::uint8_t* in, std::uint8_t* out, std::size_t size) const
{
    // Checked before the first block, so a refusal leaves out untouched. A size of 0 succeeds even
    // with null pointers.
    if (size % kBlockSize != 0 || (size && (!in || !out)))
        return false;
    for (std::size_t i = 0; i < size; i += kBlockSize)
        encipherBlock(in + i, out + i);
    return true;
}

bool CDescriptionCipher::decipher(const std::uint8_t* in, std::uint8_t* out, std::size_t size) const
{
    if (size % kBlockSize != 0 || (size && (!in || !out)))
        return false;
    for (std::size_t i = 0; i < size; i += kBlockSize)
        decipherBlock(in + i, out + i);
    return true;
}

void CDescriptionCipher::keyBytes(const DescriptionKey& key, std::uint8_t (&bytes)[16])
{
    // The shifts 24, 16, 8 and 0 put the high byte first whatever the machine's byte order:
    // 0x01234567 gives 01 23 45 67.
    for (int w = 0; w < 4; ++w) {
        for (int b = 0; b < 4; ++b)
            bytes[w * 4 + b] = static_cast<std::uint8_t>(key.words[w] >> (24 - 8 * b));
    }
}

bool CDescriptionCipher::parseKey(const char* hex, DescriptionKey& key)
{
    if (!hex || std::strlen(hex) != 32)
        return false;
    // Collected apart, so that key keeps its old value when a later digit is bad.
    DescriptionKey parsed{};
    for (int i = 0; i < 32; ++i) {
        const char c = hex[i];
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return false;
        parsed.words[i / 8] = (parsed.words[i / 8] << 4) | digit;
    }
    key = parsed;
    return true;
}
