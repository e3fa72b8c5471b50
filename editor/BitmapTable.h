// The editor's bitmaps of one document, keyed by resource identifier: slot k
// stands for identifier firstId + k. Until the toolkit's bitmaps arrive a
// slot holds the PNG resource's size, which is all the load step needs (the
// editor rectangle is the background's size).
#pragma once

#include <cstdint>
#include <vector>

struct BitmapSlot
{
    std::int32_t id = -1;
    int width = 0;
    int height = 0;
    bool noAlpha = false;
};

class BitmapTable
{
public:
    // Slots from the smallest to the largest of the n identifiers; a listed
    // identifier whose "PNG" resource is missing or unreadable keeps an
    // empty slot. defaultId -1 means the smallest identifier.
    void load(const std::int32_t* ids, int n, std::int32_t defaultId, bool useAlpha);
    // The bitmap of that identifier, or null outside the slots and for gaps.
    const BitmapSlot* get(std::int32_t id) const;
    const BitmapSlot* getDefault() const { return get(defaultId); }
    void release();

    int getSlotCount() const { return slotCount; }
    std::int32_t getFirstId() const { return firstId; }

    // Width and height of a PNG image from its header; false when the bytes
    // are not a PNG.
    static bool readPngSize(const unsigned char* data, std::size_t size, int& width, int& height);

private:
    std::int32_t defaultId = -1;
    std::int32_t firstId = 0;
    int slotCount = 0;
    std::vector<std::int32_t> ids;   // per slot, -1 for a gap
    std::vector<BitmapSlot> bitmaps; // per slot; id -1 for none
};
