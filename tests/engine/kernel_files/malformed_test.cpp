// Malformed packages and string tables: truncated at every boundary, counts
// and offsets out of range. Each is refused with a message; none may crash
// or read outside the file (this program also runs under the sanitizers).
#include <cstring>

#include "files_fixture.h"

using assetkit::Bytes;
using assetkit::PackageLayout;
using assetkit::PackageWriter;
using assetkit::StringTableWriter;
using assetkit::Tag;

namespace {

PackageWriter GoodPackage() {
    PackageWriter w(0x31, 16);
    w.AddFile("first.bin", Pattern(100), {Tag("TEXR")});
    w.AddFile("second.bin", Pattern(50), {Tag("TEXR"), Tag("LTMX")});
    w.AddFile("third.bin", Pattern(70));
    return w;
}

void Put32(Bytes &b, std::size_t at, std::uint32_t v) { assetkit::WriteU32(b.data() + at, v); }

// Both ways in: opened and loaded whole. True when both refused it.
bool BothRefuse(const Bytes &file) {
    WriteFixture("bad.pc", file);
    ZPackage *opened = zkOpenPackage("bad");
    ZPackage *loaded = zkLoadPackage(nullptr, "bad", nullptr);
    const bool refused = !opened && !loaded;
    zkClosePackage(opened, 0);
    zkClosePackage(loaded, 0);
    return refused;
}

} // namespace

class MalformedPackage : public FilesTest {};

TEST_F(MalformedPackage, TruncatedAtEveryBoundaryIsRefused) {
    PackageLayout layout;
    const Bytes good = GoodPackage().Build(&layout);
    ASSERT_TRUE(!BothRefuse(good)) << "the intact package loads";
    const std::size_t cuts[] = {0,
                                1,
                                12,
                                319,
                                320,
                                layout.indexOffset + 16,
                                layout.indexOffset + 3 * 32 - 1,
                                layout.tagTableOffset + 2,
                                layout.filenameTableOffset + 1,
                                layout.dataOffsets.back() + 1,
                                good.size() - 1 - (16 - 70 % 16)};
    for (std::size_t cut : cuts) {
        ClearLog();
        EXPECT_TRUE(BothRefuse(Bytes(good.begin(), good.begin() + static_cast<long>(cut)))) << "cut at " << cut;
        EXPECT_TRUE(LogHas("ERROR:")) << cut;
    }
}

TEST_F(MalformedPackage, CountsAndOffsetsOutOfRangeAreRefused) {
    PackageLayout layout;
    const Bytes good = GoodPackage().Build(&layout);
    const std::size_t entry = layout.indexOffset; // the first index entry
    struct Case {
        const char *what;
        std::size_t at;
        std::uint32_t value;
    };
    const Case cases[] = {
        {"file count", 12, 0xFFFFFFFFu},
        {"file count", 12, 0x08000000u},
        {"alignment 0", 4, 0},
        {"alignment huge", 4, 0x40000000u},
        {"index offset", 16, 0x7FFFFFFFu},
        {"index over the header", 16, 0},
        {"tag table over the header", 20, 0},
        {"tag table offset", 20, 0x10000000u},
        {"tag table words", 28, 0x40000000u},
        {"filename table offset", 40, 0x10000000u},
        {"filename table length", 44, 0xFFFFFF00u},
        {"entry start", entry + 0, 0x01000000u},
        {"entry size", entry + 8, 0x7FFFFFFFu},
        {"entry tag count", entry + 16, 0x20000000u},
        {"entry tag offset", entry + 20, 0xFFFFFFF0u},
    };
    for (const Case &c : cases) {
        Bytes bad = good;
        Put32(bad, c.at, c.value);
        ClearLog();
        EXPECT_TRUE(BothRefuse(bad)) << c.what;
        EXPECT_TRUE(LogHas("Package is damaged!") || LogHas("Package is empty!") || LogHas("Could not load"))
            << c.what << "\n" << LogText();
    }

    // A name offset outside the filename table only loses that name: far
    // outside it, at its end, and just past the zeros that end its copy (where
    // the copy's heap block may still have a few bytes).
    const std::uint32_t length = layout.filenameTableLength;
    for (std::uint32_t offset : {0xFFFFFF00u, length, ((length + 1 + 63) & ~63u) + 2}) {
        Bytes names = good;
        Put32(names, entry + 12, offset);
        WriteFixture("names.pc", names);
        ZPackage *p = zkOpenPackage("names");
        ASSERT_NE(p, nullptr);
        const std::uint32_t crc = zkGetPackageEntry(p, 0)->nameCRC;
        EXPECT_EQ(zkGetFilenameFromCRC(0x31, crc), nullptr) << offset;
        zkClosePackage(p, 0);
    }
}

// Resources of a resident package are used in place and their headers are
// written there, so file data may not overlap the package's own tables or,
// partly, another file.
TEST_F(MalformedPackage, ResidentFilesMayNotOverlapTablesOrEachOther) {
    PackageLayout layout;
    const Bytes good = GoodPackage().Build(&layout);
    const std::uint32_t unit = 16;
    // Index order is CRC order: first.bin (100 bytes), second.bin (50), third.bin (70).
    ASSERT_EQ(layout.sortedCRCs[0], zkStringCRC("first.bin"));
    ASSERT_EQ(layout.sortedCRCs[1], zkStringCRC("second.bin"));
    struct Case {
        const char *what;
        int entry;
        std::uint32_t start; // bytes
        bool refused;
    };
    const Case cases[] = {
        {"over the header", 1, 0, true},
        {"over the index", 1, layout.indexOffset, true},
        {"over the tag table", 1, layout.tagTableOffset, true},
        {"partly over another file", 1, layout.dataOffsets[0] + unit, true},
        {"sharing a longer file's start", 1, layout.dataOffsets[0], false},
        {"sharing a shorter file's start", 0, layout.dataOffsets[1], true},
    };
    for (const Case &c : cases) {
        Bytes bad = good;
        Put32(bad, layout.indexOffset + 32 * c.entry, c.start / unit);
        WriteFixture("overlap.pc", bad);
        ClearLog();
        ZPackage *p = zkLoadPackage(nullptr, "overlap", nullptr);
        EXPECT_EQ(p == nullptr, c.refused) << c.what << "\n" << LogText();
        zkClosePackage(p, 0);
        ZPackage *opened = zkOpenPackage("overlap");
        EXPECT_NE(opened, nullptr) << "an opened package copies every file out: " << c.what;
        zkClosePackage(opened, 0);
    }
}

TEST_F(MalformedPackage, DamagedPackageOverTheLoaderCompletesWithStatusFour) {
    Bytes bad = GoodPackage().Build();
    Put32(bad, 16, 0x7FFFFFFFu);
    WriteFixture("badbkg.pc", bad);
    CompletionWaiter done("BAD");
    const unsigned int used = zkHeapGetUsed();
    ASSERT_NE(zkLoadPackageBkg(nullptr, "badbkg", "BAD", nullptr, nullptr), nullptr);
    ASSERT_TRUE(done.Wait(1));
    EXPECT_EQ(done.All()[0].status, ZBKGLOAD_EMPTY);
    EXPECT_EQ(zkHeapGetUsed(), used);
}

namespace {

Bytes GoodTable() {
    StringTableWriter w;
    w.AddUtf8("STR_A", "alpha", "sample_a");
    w.AddUtf8("STR_B", "beta");
    return w.Build();
}

// Loads the table from an opened and from a resident package; true when
// both refused it.
bool TableRefused(const Bytes &table) {
    PackageWriter w(0x32);
    w.AddFile("t.uk", table, {Tag("STAB")});
    WritePackage("stab", w);
    ZPackage *opened = zkOpenPackage("stab");
    ZPackage *resident = zkLoadPackage(nullptr, "stab", nullptr);
    if (!opened || !resident) return false;
    const bool refused = !zLoadResource(opened, "t", ZRESOURCETYPE_STAB, 0) &&
                         !zLoadResource(resident, "t", ZRESOURCETYPE_STAB, 0);
    zkClosePackage(opened, 0);
    zkClosePackage(resident, 0);
    return refused;
}

} // namespace

class MalformedStringTable : public FilesTest {};

TEST_F(MalformedStringTable, TruncatedAndOutOfRangeTablesAreRefused) {
    const Bytes good = GoodTable();
    ASSERT_FALSE(TableRefused(good));
    zFreeAllResources();

    // Entry 0 is at 48: text offset at 48, sample offset at 56; entry 1 at 64.
    const std::uint32_t textA = assetkit::ReadU32(good.data() + 48);
    const std::uint32_t sampleA = assetkit::ReadU32(good.data() + 56);
    for (std::size_t cut : {std::size_t{0}, std::size_t{20}, std::size_t{47}, std::size_t{56}, std::size_t{79},
                            std::size_t{textA + 3}}) {
        ClearLog();
        EXPECT_TRUE(TableRefused(Bytes(good.begin(), good.begin() + static_cast<long>(cut)))) << "cut at " << cut;
    }

    struct Case {
        const char *what;
        std::size_t at;
        std::uint32_t value;
    };
    const Case cases[] = {
        {"negative count", 36, 0xFFFFFFFFu},
        {"huge count", 36, 0x10000000u},
        {"count past the entries", 36, 4},
        {"odd text offset", 48, textA + 1},
        {"text offset past the end", 48, static_cast<std::uint32_t>(good.size())},
        {"text offset far away", 64, 0xFFFFFFF0u},
        {"sample offset past the end", 56, static_cast<std::uint32_t>(good.size()) + 10},
    };
    for (const Case &c : cases) {
        Bytes bad = good;
        Put32(bad, c.at, c.value);
        ClearLog();
        EXPECT_TRUE(TableRefused(bad)) << c.what;
        EXPECT_TRUE(LogHas("zLoadStringTable: *** ERROR *** string table")) << c.what;
    }

    // The last text without its terminator: the file ends inside it.
    Bytes unterminated(good.begin(), good.begin() + sampleA);
    while (unterminated.size() % 4) unterminated.push_back('x');
    // Drop every 0 unit of the second text (it is the last one written).
    const std::uint32_t textB = assetkit::ReadU32(good.data() + 64);
    unterminated.resize(sampleA - 2);
    for (std::size_t i = textB; i + 1 < unterminated.size(); i += 2)
        if (!unterminated[i] && !unterminated[i + 1]) unterminated[i] = 'x';
    Put32(unterminated, 56, 0);
    EXPECT_TRUE(TableRefused(unterminated));

    // Flags and hash words in a file mean nothing: a table that claims to be
    // prepared is prepared all the same.
    Bytes claims = good;
    Put32(claims, 40, 1);
    Put32(claims, 44, 0xDEADBEEF);
    EXPECT_FALSE(TableRefused(claims));
}
