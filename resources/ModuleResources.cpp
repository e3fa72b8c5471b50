#include "resources/ModuleResources.h"

namespace resources {

namespace {

bool sameType(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b) {
        char x = *a;
        char y = *b;
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return *a == *b;
}

} // namespace

const Resource* findResource(std::int32_t id, const char* type)
{
    if (!type)
        return nullptr;
    for (std::size_t i = 0; i < kModuleResourceCount; ++i) {
        const Resource& r = kModuleResources[i];
        if (r.id == id && r.data && sameType(r.type, type))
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
