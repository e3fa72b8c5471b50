#include "editor/BitmapTable.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "resources/ModuleResources.h"
#include "toolkit/CBitmap.h"
#include "toolkit/CScaleTransform.h"

namespace {

// A slot span beyond this comes from a damaged list, not from a document.
constexpr std::int64_t kMaxSlots = 4096;

// The decoded pictures by resource identifier. Tables may live on more than
// one thread (hosts that give each editor a thread of its own), hence the
// lock; it is never taken on the audio thread.
struct PictureCache
{
    std::mutex lock;
    std::map<std::int32_t, std::shared_ptr<const CPixelImage>> pictures;
    int tables = 0;
};

PictureCache& pictureCache()
{
    static PictureCache cache;
    return cache;
}

// The decoded picture of a resource: from the cache, or decoded into it.
// Null when the bytes do not decode.
std::shared_ptr<const CPixelImage> decodedPicture(std::int32_t id, const unsigned char* data, std::size_t size)
{
    PictureCache& cache = pictureCache();
    std::lock_guard<std::mutex> hold(cache.lock);
    auto found = cache.pictures.find(id);
    if (found != cache.pictures.end())
        return found->second;
    std::shared_ptr<const CPixelImage> picture = drawBackend::decodePng(data, size);
    if (picture)
        cache.pictures.emplace(id, picture);
    return picture;
}

// A bitmap of a resource's picture of width × height pixels drawn at scale;
// the picture is decoded (or taken from the cache) when first drawn.
CShared<CBitmap> bitmapOf(std::int32_t id, const unsigned char* data, std::size_t size, int width, int height,
                          const CScaleTransform& scale)
{
    return makeShared<CBitmap>(width, height, scale,
                               CPictureSource([id, data, size] { return decodedPicture(id, data, size); }));
}

// The picture drawn at scale for a slot of width × height at 1, or null when
// the module has none of that size.
CShared<CBitmap> scaledBitmap(std::int32_t id, int width, int height, double scale)
{
    const std::int32_t scaledId = resources::scaledBitmapId(id, scale);
    if (scale == 1.0 || scaledId < 0)
        return {};
    const resources::Resource* r = resources::findResource(scaledId, resources::kBitmapType);
    const unsigned char* data = resources::loadResource(r);
    const std::size_t size = resources::sizeofResource(r);
    int w = 0, h = 0;
    const CScaleTransform transform(scale);
    if (!BitmapTable::readPngSize(data, size, w, h) || w != transform.toDevice(width) ||
        h != transform.toDevice(height))
        return {};
    return bitmapOf(scaledId, data, size, w, h, transform);
}

} // namespace

bool BitmapTable::readPngSize(const unsigned char* data, std::size_t size, int& width, int& height)
{
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (!data || size < 24 || std::memcmp(data, kSignature, 8) != 0 || std::memcmp(data + 12, "IHDR", 4) != 0)
        return false;
    auto word = [data](int at) {
        return (std::uint32_t(data[at]) << 24) | (std::uint32_t(data[at + 1]) << 16) |
               (std::uint32_t(data[at + 2]) << 8) | std::uint32_t(data[at + 3]);
    };
    const std::uint32_t w = word(16);
    const std::uint32_t h = word(20);
    if (w == 0 || h == 0 || w > 0x7FFF || h > 0x7FFF)
        return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

BitmapTable::BitmapTable()
{
    PictureCache& cache = pictureCache();
    std::lock_guard<std::mutex> hold(cache.lock);
    ++cache.tables;
}

BitmapTable::~BitmapTable()
{
    release();
    PictureCache& cache = pictureCache();
    std::lock_guard<std::mutex> hold(cache.lock);
    if (--cache.tables == 0)
        cache.pictures.clear();
}

void BitmapTable::load(const std::int32_t* list, int n, std::int32_t defaultIdentifier, bool useAlpha, bool decode,
                       double scale)
{
    release();
    if (!list || n <= 0)
        return;
    std::vector<std::int32_t> sorted(list, list + n);
    std::sort(sorted.begin(), sorted.end());
    const std::int64_t span = std::int64_t(sorted.back()) - sorted.front() + 1;
    if (span > kMaxSlots)
        return;
    firstId = sorted.front();
    slotCount = static_cast<int>(span);
    defaultId = defaultIdentifier == -1 ? firstId : defaultIdentifier;
    ids.assign(static_cast<std::size_t>(slotCount), -1);
    bitmaps.assign(static_cast<std::size_t>(slotCount), BitmapSlot{});
    std::size_t next = 0;
    for (int k = 0; k < slotCount; ++k) {
        const std::int32_t id = firstId + k;
        if (next >= sorted.size() || sorted[next] != id)
            continue;
        while (next < sorted.size() && sorted[next] == id)
            ++next; // a listed identifier twice makes one bitmap
        ids[static_cast<std::size_t>(k)] = id;
        const resources::Resource* r = resources::findResource(id, resources::kBitmapType);
        const unsigned char* data = resources::loadResource(r);
        const std::size_t size = resources::sizeofResource(r);
        BitmapSlot slot;
        if (!readPngSize(data, size, slot.width, slot.height))
            continue;
        if (decode) {
            slot.bitmap = scaledBitmap(id, slot.width, slot.height, scale);
            if (!slot.bitmap)
                slot.bitmap = bitmapOf(id, data, size, slot.width, slot.height, CScaleTransform());
            slot.bitmap->setNoAlpha(!useAlpha);
        }
        slot.id = id;
        slot.noAlpha = !useAlpha;
        bitmaps[static_cast<std::size_t>(k)] = std::move(slot);
    }
}

const BitmapSlot* BitmapTable::get(std::int32_t id) const
{
    const std::int64_t k = std::int64_t(id) - firstId;
    if (k < 0 || k >= slotCount)
        return nullptr;
    const BitmapSlot& slot = bitmaps[static_cast<std::size_t>(k)];
    return slot.id >= 0 ? &slot : nullptr;
}

CBitmap* BitmapTable::getBitmap(std::int32_t id) const
{
    const BitmapSlot* slot = get(id);
    return slot ? slot->bitmap.get() : nullptr;
}

void BitmapTable::release()
{
    ids.clear();
    bitmaps.clear();
    slotCount = 0;
}
