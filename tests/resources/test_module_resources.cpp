// The module's resource table and its lookup.
#include <gtest/gtest.h>

#include <cstring>

#include "resources/ModuleResources.h"

namespace {

TEST(ModuleResources, CarriesTheEncipheredDescriptionInWholeBlocks)
{
    const resources::Resource* r = resources::findResource(resources::kDescriptionId, resources::kDescriptionType);
    ASSERT_NE(r, nullptr);
    EXPECT_NE(resources::loadResource(r), nullptr);
    EXPECT_GT(resources::sizeofResource(r), 0u);
    EXPECT_EQ(resources::sizeofResource(r) % 16, 0u);
}

TEST(ModuleResources, LookupMatchesIdentifierAndTypeWithoutCase)
{
    struct Case // NOLINT(clang-analyzer-optin.performance.Padding): fields in the order the table reads
    {
        int id;
        const char* type;
        bool found;
    };
    const Case cases[] = {
        {2001, "BINARY", true}, {2001, "binary", true}, {2001, "PNG", false},     {2002, "BINARY", false},
        {-1, "BINARY", false},  {2001, "", false},      {2001, "BINARYX", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " " << c.type);
        EXPECT_EQ(resources::findResource(c.id, c.type) != nullptr, c.found);
    }
    EXPECT_EQ(resources::findResource(2001, nullptr), nullptr);
}

TEST(ModuleResources, MissReadsAsNothing)
{
    const resources::Resource* r = resources::findResource(4711, "BINARY");
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(resources::loadResource(r), nullptr);
    EXPECT_EQ(resources::sizeofResource(r), 0u);
    EXPECT_STREQ(resources::kResourceNotFound, "Resource Not Found");
}

TEST(ModuleResources, BitmapsPresentAreIdentifiedPngs)
{
    for (int id = 1001; id <= 1010; ++id) {
        const resources::Resource* r = resources::findResource(id, resources::kBitmapType);
        if (!r)
            continue; // the images arrive with the editor's views
        ASSERT_GE(resources::sizeofResource(r), 8u);
        EXPECT_EQ(std::memcmp(resources::loadResource(r), "\x89PNG", 4), 0) << id;
    }
}

} // namespace
