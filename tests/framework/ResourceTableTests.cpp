/*
 * Checks the generated resource table: source file names pair by index with resource names built
 * from them, lookup works only by resource name and sets the size to zero on a miss, and lookup
 * compares hashes of signed bytes, so names with equal hashes find the same data.
 */
#include <BinaryData.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST (ResourceTable, NamesFollowTheNamingRuleAndBothListsPair)
{
    struct Case
    {
        const char* fileName;
        const char* resourceName;
    };
    const Case cases[] = {
        { "background@2x.png", "background2x_png" },
        { "trim-meter.png", "trimmeter_png" },
        { "SpriteInfo.bin", "SpriteInfo_bin" },
        { "a - b.txt", "a__b_txt" },
        { "Test.xml", "Test_xml" },
    };

    for (const auto& c : cases)
    {
        // The loop keeps the last match, so found stays -1 only if no file name matches. The index
        // is then reused in the resource name list, so both lists must share their order.
        int found = -1;
        for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
            if (std::strcmp (BinaryData::sourceFilenames[i], c.fileName) == 0)
                found = i;

        ASSERT_GE (found, 0) << c.fileName;
        EXPECT_STREQ (BinaryData::namedResourceList[found], c.resourceName);
    }
}

TEST (ResourceTable, LookupByResourceNameOnly)
{
    int size = -1;
    const char* data = BinaryData::getNamedResource ("SpriteInfo_bin", size);
    ASSERT_NE (data, nullptr);
    ASSERT_EQ (size, 11);
    EXPECT_EQ (std::string (data, (size_t) size), std::string ("sprite\0data", 11));

    // Each miss must return null and set size back to 0 from -1.
    for (const char* name : { "SpriteInfo.bin", "", "nothing_here" })
    {
        size = -1;
        EXPECT_EQ (BinaryData::getNamedResource (name, size), nullptr) << name;
        EXPECT_EQ (size, 0);
    }

    size = -1;
    EXPECT_EQ (BinaryData::getNamedResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);
}

TEST (ResourceTable, LookupComparesHashesOfSignedBytes)
{
    // "Aa" and "BB" share the hash 31 * c1 + c2; so does "F\xC6" when its second byte counts
    // as negative (-58): 31 * 70 - 58 = 2112.
    int size = 0;
    const char* aa = BinaryData::getNamedResource ("Aa_txt", size);
    ASSERT_NE (aa, nullptr);
    EXPECT_EQ (BinaryData::getNamedResource ("BB_txt", size), aa);
    EXPECT_EQ (BinaryData::getNamedResource ("Aa_tyU", size), aa); // "xt" = 31*120+116 = "yU"
    EXPECT_EQ (BinaryData::getNamedResource ("F\xC6_txt", size), aa);
    EXPECT_EQ (size, 2);
}
