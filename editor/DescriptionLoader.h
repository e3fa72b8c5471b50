// The description documents of the module: the enciphered resource of an
// identifier read and deciphered into document text.
//
// The load step reads the same resource more than once, which deciphering
// once serves: the last text is kept until forget(), which the editor calls
// when the load step or an open has read it, so that an instance does not
// keep it (an open deciphers again, a fraction of what decoding its bitmaps
// takes).
//
// [main thread] All of it.
#pragma once

#include <string>

#include "description/DescriptionCipher.h"
#include "description/DescriptionKey.h"

class DescriptionLoader
{
public:
    explicit DescriptionLoader(const DescriptionKey& cipherKey = kDescriptionKey) : key(cipherKey) {}

    // The document text of description resource id; null when the module
    // has no such resource. Valid until the next call.
    const std::string* text(int id);
    // Drops the kept text.
    void forget();

private:
    DescriptionKey key;
    int keptId = -1;
    bool kept = false;
    std::string keptText;
};
