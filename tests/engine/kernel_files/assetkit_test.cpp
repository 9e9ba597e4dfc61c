// The asset kit writes what the engine reads: its own name hash agrees with
// the engine's, and its packages keep the layout rules the loaders rely on.
#include <algorithm>

#include "files_fixture.h"

TEST(AssetKit, NameHashAgreesWithTheEngine) {
    // The names cover the empty string, both letter cases, path separators and bytes above 0x7F,
    // where signed characters or case folding could make the two hashes differ.
    for (const char *name : {"", "123456789", "abc", "ABC", "general\\stringtable_.uk", "Textures\\Wall01.TEX",
                             "\xe9t\xe9", "PAKLOADED"}) {
        EXPECT_EQ(assetkit::StringCRC(name), zkStringCRC(name)) << name;
        EXPECT_EQ(assetkit::StringCRCNoCase(name), zkStringCRCNoCase(name)) << name;
    }
    const unsigned char bytes[] = {0, 1, 2, 250, 251, 255};
    // A start value other than zero checks that a hash can be continued from earlier data.
    EXPECT_EQ(assetkit::UpdateCRC(bytes, sizeof bytes, 0x1234), zkUpdateCRC(bytes, sizeof bytes, 0x1234));
    // The loop runs to the engine's own count, so each of its resource types must have the same
    // tag in the kit.
    for (int t = 0; t < ZRESOURCETYPE_COUNT; ++t)
        EXPECT_EQ(assetkit::Tag(assetkit::kResourceTags[t]), zkGetResourceTypeTag(t)) << t;
    for (int l = 0; l < assetkit::kLanguageCount; ++l)
        EXPECT_STREQ(assetkit::kLanguageCodes[l], zkGetLanguageCode(l)) << l;
}

TEST(AssetKit, PackageLayoutKeepsTheLoadersRules) {
    assetkit::PackageWriter w(0x80000123u, 2048); // bit 31 is never written
    EXPECT_TRUE(w.AddFile("b", Pattern(3000), {assetkit::Tag("TEXR")}));
    EXPECT_TRUE(w.AddFile("a", Pattern(10)));
    EXPECT_FALSE(w.AddFile("a", Pattern(10))) << "one entry per CRC";
    EXPECT_TRUE(w.AddFileByCRC(0x00000001, Pattern(5)));
    assetkit::PackageLayout layout;
    const assetkit::Bytes file = w.Build(&layout);
    // The first word is the ID without bit 31: 0x80000123 is stored as 0x123.
    EXPECT_EQ(assetkit::ReadU32(file.data()), 0x123u);
    EXPECT_TRUE(std::is_sorted(layout.sortedCRCs.begin(), layout.sortedCRCs.end()));
    // "b" was added before "a", so its data comes first even though the index is sorted by CRC.
    EXPECT_LT(layout.dataOffsets[0], layout.dataOffsets[1]) << "data in the order added";
    for (std::uint32_t at : {layout.indexOffset, layout.tagTableOffset, layout.filenameTableOffset,
                             layout.dataOffsets[0], layout.dataOffsets[1], layout.dataOffsets[2]})
        EXPECT_EQ(at % 2048, 0u);
    EXPECT_EQ(file.size() % 2048, 0u);
}
