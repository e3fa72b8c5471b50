// The module's resource table and its lookup.
#include <gtest/gtest.h>

#include <cstring>

#include "resources/ModuleResources.h"
#include "tests/resources/ResourceLookupCases.h"

namespace {

// Checks the resource table through its three calls: findResource turns an identifier and a type
// into a pointer, which loadResource and sizeofResource then turn into bytes and a length. A miss
// is a null pointer that the other two must accept. The tests only read the table and share no
// state, so their order does not matter.
TEST(ModuleResources, CarriesTheEncipheredDescriptionInWholeBlocks)
{
    const resources::Resource* r = resources::findResource(resources::kDescriptionId, resources::kDescriptionType);
    ASSERT_NE(r, nullptr);
    EXPECT_NE(resources::loadResource(r), nullptr);
    // Needed beside the next check, since a length of 0 is also a multiple of 16.
    EXPECT_GT(resources::sizeofResource(r), 0u);
    EXPECT_EQ(resources::sizeofResource(r) % 16, 0u);
}

TEST(ModuleResources, LookupMatchesIdentifierAndTypeWithoutCase)
{
    for (const resourcecases::Lookup& c : resourcecases::kLookups) {
        SCOPED_TRACE(testing::Message() << c.id << " " << c.type);
        EXPECT_EQ(resources::findResource(c.id, c.type) != nullptr, c.found);
    }
    // A null type is a miss too, even for an identifier that exists.
    EXPECT_EQ(resources::findResource(2001, nullptr), nullptr);
}

// Passes the null result on unchecked, so callers may chain the three calls and test only the end.
TEST(ModuleResources, MissReadsAsNothing)
{
    const resources::Resource* r = resources::findResource(4711, "BINARY");
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(resources::loadResource(r), nullptr);
    EXPECT_EQ(resources::sizeofResource(r), 0u);
    EXPECT_STREQ(resources::kResourceNotFound, "Resource Not Found");
}

TEST(ModuleResources, CarriesEveryBitmapAsAnRgbaPngOfItsSizeAtEachScale)
{
    // The document's identifiers at 1, then the same pictures drawn at 1.5
    // (+100, sizes rounded half up) and at 2 (+200).
    struct Case
    {
        int id;
        unsigned width;
        unsigned height;
    };
    // Rounding half up shows in 1001: 403 x 371 at 1.5 is 604.5 x 556.5, listed as 605 x 557 under
    // 1101.
    const Case cases[] = {
        {1001, 403, 371}, {1002, 49, 4459}, {1003, 49, 15}, {1004, 107, 10}, {1005, 107, 10},  {1006, 64, 10},
        {1007, 64, 10},   {1008, 20, 10},   {1009, 20, 10}, {1010, 42, 12},  {1011, 403, 371}, {1012, 85, 15},
        {1101, 605, 557}, {1102, 74, 6689}, {1103, 74, 23}, {1104, 161, 15}, {1105, 161, 15},  {1106, 96, 15},
        {1107, 96, 15},   {1108, 30, 15},   {1109, 30, 15}, {1110, 63, 18},  {1111, 605, 557}, {1112, 128, 23},
        {1201, 806, 742}, {1202, 98, 8918}, {1203, 98, 30}, {1204, 214, 20}, {1205, 214, 20},  {1206, 128, 20},
        {1207, 128, 20},  {1208, 40, 20},   {1209, 40, 20}, {1210, 84, 24},  {1211, 806, 742}, {1212, 170, 30},
    };
    // PNG stores its numbers with the highest byte first: 00 00 01 93 is 256 + 147 = 403. Each
    // byte is widened to unsigned before the shift, because 0x80 or more shifted by 24 would not
    // fit an int.
    auto bigEndian = [](const unsigned char* p) {
        return (static_cast<unsigned>(p[0]) << 24) | (static_cast<unsigned>(p[1]) << 16) |
               (static_cast<unsigned>(p[2]) << 8) | p[3];
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const resources::Resource* r = resources::findResource(c.id, resources::kBitmapType);
        ASSERT_NE(r, nullptr);
        // Signature 8, chunk length 4, chunk type 4, header data 13 and checksum 4 make 33 bytes.
        // The assertion stops the test before the fixed offsets below could read past a shorter
        // entry.
        ASSERT_GE(resources::sizeofResource(r), 33u);
        const unsigned char* png = resources::loadResource(r);
        // Signature, then the header chunk: width, height, bit depth, colour type.
        EXPECT_EQ(std::memcmp(png, "\x89PNG\r\n\x1a\n", 8), 0);
        // The chunk type follows the 8 signature bytes and the 4 bytes of chunk length.
        EXPECT_EQ(std::memcmp(png + 12, "IHDR", 4), 0);
        EXPECT_EQ(bigEndian(png + 16), c.width);
        EXPECT_EQ(bigEndian(png + 20), c.height);
        EXPECT_EQ(png[24], 8); // bits per channel
        EXPECT_EQ(png[25], 6); // RGBA
    }
    // The identifiers just past the end of each set, and one where a fourth scale would begin,
    // must be misses.
    for (int id : {1013, 1113, 1213, 1301})
        EXPECT_EQ(resources::findResource(id, resources::kBitmapType), nullptr) << id;
}

} // namespace
