// The editor's bitmap table: slots by identifier and the PNG header read.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "editor/BitmapTable.h"
#include "resources/ModuleResources.h"
#include "toolkit/CBitmap.h"

namespace {

// Exercises the table that finds bitmaps by resource identifier and the function that reads a
// picture's size from the start of PNG data. pngHeader builds such data by hand, so the header
// test needs no picture from the module. The other table tests call load with a list of
// identifiers and then ask for slots, sizes and bitmaps. The slots run from the lowest to the
// highest listed identifier, and loading again replaces what the table held. The fifth argument of
// load chooses between decoded bitmaps and sizes alone, the sixth is the scale.
std::vector<unsigned char> pngHeader(std::uint32_t width, std::uint32_t height)
{
    // Eight bytes of signature, the chunk length 13 and the chunk name make 16 bytes; the two
    // sizes bring it to 24.
    std::vector<unsigned char> bytes = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (std::uint32_t v : {width, height}) {
        // PNG stores numbers with the highest byte first: 403 becomes 0, 0, 1, 147.
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<unsigned char>(v >> shift));
    }
    return bytes;
}

TEST(BitmapTable, ReadsThePngHeaderSize)
{
    int width = 0;
    int height = 0;
    const auto good = pngHeader(403, 371);
    ASSERT_TRUE(BitmapTable::readPngSize(good.data(), good.size(), width, height));
    EXPECT_EQ(width, 403);
    EXPECT_EQ(height, 371);

    auto wrongSignature = good;
    wrongSignature[1] = 'X';
    const auto zeroWidth = pngHeader(0, 10);
    // This width does not fit a positive int, so it has to be refused rather than come out
    // negative.
    const auto huge = pngHeader(0x80000000u, 10);
    const std::vector<unsigned char>* bads[] = {&wrongSignature, &zeroWidth, &huge};
    for (const std::vector<unsigned char>* bad : bads)
        EXPECT_FALSE(BitmapTable::readPngSize(bad->data(), bad->size(), width, height));
    // One byte short of the 24 that hold both sizes.
    EXPECT_FALSE(BitmapTable::readPngSize(good.data(), 23, width, height));
    EXPECT_FALSE(BitmapTable::readPngSize(nullptr, 100, width, height));
}

TEST(BitmapTable, SlotsSpanTheListedIdentifiers)
{
    BitmapTable table;
    const std::int32_t ids[] = {1005, 1001, 1003};
    table.load(ids, 3, -1, true);
    EXPECT_EQ(table.getFirstId(), 1001);
    // The list is not sorted and names three pictures, but the slots cover 1001 to 1005, which
    // makes five.
    EXPECT_EQ(table.getSlotCount(), 5);
    EXPECT_EQ(table.get(1000), nullptr);
    EXPECT_EQ(table.get(1006), nullptr);
    EXPECT_EQ(table.get(1002), nullptr); // a gap
    for (std::int32_t id : ids) {
        // A slot holds a bitmap exactly when the module carries the image.
        EXPECT_EQ(table.get(id) != nullptr, resources::findResource(id, "PNG") != nullptr) << id;
    }
    table.release();
    EXPECT_EQ(table.getSlotCount(), 0);
    EXPECT_EQ(table.get(1001), nullptr);
}

// The load step asks for sizes alone: the same slots and sizes as decoded
// bitmaps give, and no bitmap.
TEST(BitmapTable, SizesAloneMatchTheDecodedBitmaps)
{
    const std::int32_t ids[] = {1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 1010, 1011};
    BitmapTable decoded, sizes;
    decoded.load(ids, 11, 1001, true);
    sizes.load(ids, 11, 1001, true, false);
    ASSERT_EQ(sizes.getSlotCount(), decoded.getSlotCount());
    for (std::int32_t id : ids) {
        SCOPED_TRACE(id);
        const BitmapSlot* full = decoded.get(id);
        const BitmapSlot* header = sizes.get(id);
        ASSERT_EQ(header != nullptr, full != nullptr);
        // Identifiers without a picture have no slot in either table, which was just compared, and
        // there is nothing further to look at.
        if (!full)
            continue;
        EXPECT_EQ(header->bitmap, nullptr);
        EXPECT_EQ(sizes.getBitmap(id), nullptr);
        ASSERT_NE(full->bitmap, nullptr);
        EXPECT_EQ(header->width, full->bitmap->getWidth());
        EXPECT_EQ(header->height, full->bitmap->getHeight());
        EXPECT_EQ(header->noAlpha, full->noAlpha);
    }
}

TEST(BitmapTable, RefusesListsItCannotHold)
{
    BitmapTable table;
    // The two ends are 4294967295 apart, more than an int can count. The span has to be found too
    // large without overflowing, and the table stays empty.
    const std::int32_t wide[] = {-2147483647 - 1, 2147483647};
    table.load(wide, 2, -1, true);
    EXPECT_EQ(table.getSlotCount(), 0);
    table.load(nullptr, 3, -1, true);
    EXPECT_EQ(table.getSlotCount(), 0);
    const std::int32_t one[] = {7};
    table.load(one, 0, -1, true);
    EXPECT_EQ(table.getSlotCount(), 0);
    EXPECT_EQ(table.getDefault(), nullptr);
}

TEST(BitmapTable, AtAScaleTakesThePicturesDrawnForIt)
{
    struct Case
    {
        double scale;
        int imageWidth, imageHeight; // of the background
    };
    // The picture sizes are rounded up at the half: 403 times 1.5 is 604.5 and the image is 605
    // wide, 371 times 1.5 is 556.5 and it is 557 high.
    const Case cases[] = {{1.0, 403, 371}, {1.5, 605, 557}, {2.0, 806, 742}};
    const std::int32_t ids[] = {1001, 1002, 1011};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        BitmapTable table;
        table.load(ids, 3, -1, true, true, c.scale);
        const CBitmap* background = table.getBitmap(1001);
        ASSERT_NE(background, nullptr);
        // The slot and the bitmap keep the document's size; the image is the scale's.
        EXPECT_EQ(table.get(1001)->width, 403);
        EXPECT_EQ(table.get(1001)->height, 371);
        EXPECT_EQ(background->getWidth(), 403);
        EXPECT_EQ(background->getHeight(), 371);
        EXPECT_EQ(background->getScale().getFactor(), c.scale);
        EXPECT_EQ(background->getImage()->getWidth(), c.imageWidth);
        EXPECT_EQ(background->getImage()->getHeight(), c.imageHeight);
        // The height in the document's units is the same at all three scales.
        EXPECT_EQ(table.getBitmap(1002)->getHeight(), 4459);
        // Sizes only, as the load step takes them, decode nothing at any scale.
        table.load(ids, 3, -1, true, false, c.scale);
        EXPECT_EQ(table.getBitmap(1001), nullptr);
        EXPECT_EQ(table.get(1001)->width, 403);
    }
}

TEST(BitmapTable, ScaledIdentifiersStayInRange)
{
    EXPECT_EQ(resources::scaledBitmapId(1001, 1.0), 1001);
    // Pictures for 1.5 lie 100 identifiers above the plain ones and those for 2 lie 200 above; a
    // scale without pictures gives -1.
    EXPECT_EQ(resources::scaledBitmapId(1001, 1.5), 1101);
    EXPECT_EQ(resources::scaledBitmapId(1001, 2.0), 1201);
    EXPECT_EQ(resources::scaledBitmapId(1001, 3.0), -1);
    EXPECT_EQ(resources::scaledBitmapId(-5, 2.0), -1);
    // Adding 200 would pass the largest int, so the answer is -1. Adding 100 to the same
    // identifier still fits and ends 50 below the limit.
    EXPECT_EQ(resources::scaledBitmapId(2147483647 - 150, 2.0), -1);
    EXPECT_EQ(resources::scaledBitmapId(2147483647 - 150, 1.5), 2147483647 - 50);
    // Without pictures for a scale the table holds those at 1.
    BitmapTable table;
    const std::int32_t ids[] = {1001};
    table.load(ids, 1, -1, true, true, 3.0);
    ASSERT_NE(table.getBitmap(1001), nullptr);
    // The bitmap reports the scale of the picture it really holds, not the 3 that was asked for.
    EXPECT_EQ(table.getBitmap(1001)->getScale().getFactor(), 1.0);
}

} // namespace
