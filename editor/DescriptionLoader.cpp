/*
 * Serves a description document as text through a one-entry cache: a request for another
 * identifier deciphers again and replaces the text the returned pointer refers to, while forget
 * empties it.
 */
#include "editor/DescriptionLoader.h"

#include <sstream>

#include "resources/ModuleResources.h"

const std::string* DescriptionLoader::text(int id)
{
    const resources::Resource* resource = resources::findResource(id, resources::kDescriptionType);
    const unsigned char* bytes = resources::loadResource(resource);
    if (!bytes)
        return nullptr;
    if (!kept || keptId != id) {
        const std::size_t size = resources::sizeofResource(resource);
        std::istringstream enciphered(std::string(reinterpret_cast<const char*>(bytes), size));
        std::ostringstream plain;
        CDescriptionCipher(key).decipher(enciphered, plain);
        keptText = std::move(plain).str();
        keptId = id;
        kept = true;
    }
    return &keptText;
}

void DescriptionLoader::forget()
{
    // Swapping with a temporary releases the buffer, which clear() would normally keep.
    std::string().swap(keptText);
    kept = false;
    keptId = -1;
}
