// The editor's bitmaps of one document, keyed by resource identifier: slot k
// stands for identifier firstId + k. Each listed identifier gets a toolkit
// bitmap decoded from the module's "PNG" resource; the editor's load step,
// which only needs the background's size, can ask for the sizes alone.
//
// At a scale other than 1 a slot's bitmap is the picture drawn at that
// scale (resources::scaledBitmapId) where the module has it; sizes stay the
// identifier's own at 1. Without that picture the bitmap is the one at 1,
// which the toolkit copies up when it draws.
//
// Decoding the pictures is nearly all the cost of an open (four times as
// much at 2), and they never change: the tables of all editors of the
// module share one decoded picture per resource, kept while any table
// exists.
#pragma once

#include "toolkit/CBitmap.h"

#include <cstdint>
#include <vector>

struct BitmapSlot
{
    std::int32_t id = -1;
    int width = 0; // of the picture at 1
    int height = 0;
    bool noAlpha = false;
    CShared<CBitmap> bitmap; // the table's reference; null when sizes only
};

class BitmapTable
{
public:
    BitmapTable();
    ~BitmapTable();
    BitmapTable(const BitmapTable&) = delete;
    BitmapTable& operator=(const BitmapTable&) = delete;

    // [main thread] Slots from the smallest to the largest of the n
    // identifiers; a listed identifier whose "PNG" resource is missing or
    // unreadable keeps an empty slot. defaultId -1 means the smallest
    // identifier. With decode false only the PNG headers are read. scale is
    // the open editor's (1, 1.5 or 2).
    void load(const std::int32_t* ids, int n, std::int32_t defaultId, bool useAlpha, bool decode = true,
              double scale = 1.0);
    // The slot of that identifier, or null outside the slots and for gaps.
    const BitmapSlot* get(std::int32_t id) const;
    const BitmapSlot* getDefault() const { return get(defaultId); }
    // The decoded bitmap of that identifier, or null.
    CBitmap* getBitmap(std::int32_t id) const;
    // Drops the table's references; views that remembered a bitmap keep it.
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
