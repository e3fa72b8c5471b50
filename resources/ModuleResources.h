// The resources the module carries inside itself: the enciphered description
// document ("BINARY" 2001) and the editor's bitmaps ("PNG" 1001-1011, and the
// same drawn at 1.5 and 2 under 1101-1111 and 1201-1211), generated into a
// table at build time. The lookup has the find / load /
// size shape of the operating system's resource calls; the bytes are
// constant and live as long as the module.
#pragma once

#include <cstddef>
#include <cstdint>

namespace resources {

struct Resource
{
    std::int32_t id;
    const char* type;
    const unsigned char* data;
    std::size_t size;
};

// The text the load step fails with when a resource is missing.
inline constexpr const char* kResourceNotFound = "Resource Not Found";

inline constexpr std::int32_t kDescriptionId = 2001;
inline constexpr const char* kDescriptionType = "BINARY";
inline constexpr const char* kBitmapType = "PNG";

// The identifier of bitmap id drawn at scale: id + 100 at 1.5 and id + 200
// at 2; -1 for other scales and where the sum would not fit.
inline constexpr std::int32_t scaledBitmapId(std::int32_t id, double scale)
{
    const std::int32_t offset = scale == 1.5 ? 100 : (scale == 2.0 ? 200 : (scale == 1.0 ? 0 : -1));
    if (offset < 0 || id < 0 || id > 0x7fffffff - offset)
        return -1;
    return id + offset;
}

// The resource of that identifier and type (type compared without regard to
// case), or nullptr. A null type finds nothing.
const Resource* findResource(std::int32_t id, const char* type);
// The bytes of a found resource; nullptr for nullptr.
const unsigned char* loadResource(const Resource* resource);
// Its size in bytes; 0 for nullptr.
std::size_t sizeofResource(const Resource* resource);

// The generated table.
extern const Resource kModuleResources[];
extern const std::size_t kModuleResourceCount;

} // namespace resources
