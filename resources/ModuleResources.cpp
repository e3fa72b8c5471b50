/*
 * Finds a resource by a linear scan of a fixed table and returns a pointer to its entry, from
 * which the other two functions read data and size, giving null or 0 for a null entry.
 */
#include "resources/ModuleResources.h"

#include "platform/Text.h"

namespace resources {

const Resource* findResource(std::int32_t id, const char* type)
{
    if (!type)
        return nullptr;
    for (std::size_t i = 0; i < kModuleResourceCount; ++i) {
        const Resource& r = kModuleResources[i];
        // An entry without data counts as absent, and the first match wins.
        if (r.id == id && r.data && platform::sameTextIgnoringCase(r.type, type))
            return &r;
    }
    return nullptr;
}

const unsigned char* loadResource(const Resource* resource)
{
    return resource ? resource->data : nullptr;
}

std::size_t sizeofResource(const Resource* resource)
{
    return resource ? resource->size : 0;
}

} // namespace resources
