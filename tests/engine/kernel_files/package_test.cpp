// Packages made by the asset kit: opened and resident, nested, empty,
// lookups by name CRC, tags and filename tables.
#include <cstring>

#include "files_fixture.h"

using assetkit::Bytes;
using assetkit::PackageWriter;
using assetkit::Tag;

namespace {

// One record drives both sides of the tests: MakeWriter turns it into a packaged file and
// ExpectAllFiles checks what the engine hands back against it.
struct FileSpec {
    const char *name;
    std::size_t size;
    // Compared position by position after loading, so the order matters. An empty list stands for
    // a file that must come back with a tag count of 0.
    std::vector<std::uint32_t> tags;
};

// The position in this list is also the seed of a file's contents, so inserting or moving an entry
// changes the bytes of those after it. Some tests hard-code facts from here: five files in all,
// two of them tagged TEXR, and Scripts\main.fxs as 333 bytes with seed 4.
const std::vector<FileSpec> kFiles = {
    {"textures\\Wall.tex", 1000, {Tag("TEXR")}},
    {"sound\\shot.wav", 70000, {Tag("SAMP"), Tag("SBNK")}},
    {"level.teb", 1, {}},
    {"a", 4096, {Tag("LTMX")}},
    {"Scripts\\main.fxs", 333, {Tag("TEXR"), Tag("LTMX"), Tag("CMES")}},
};

// Builds the same files for whichever ID is given, so each test can use its own and keep its
// filename table apart from the others in the engine.
PackageWriter MakeWriter(std::uint32_t id) {
    PackageWriter w(id, 64);
    // Seeds run 0, 1, 2 and so on in list order. ExpectAllFiles counts the same way, and both must
    // change together.
    std::uint32_t seed = 0;
    for (const FileSpec &f : kFiles) w.AddFile(f.name, Pattern(f.size, seed++), f.tags);
    return w;
}

// Every file of kFiles is found by CRC, with its size, tags, name and bytes.
void ExpectAllFiles(ZPackage *package) {
    std::uint32_t seed = 0;
    for (const FileSpec &f : kFiles) {
        const std::uint32_t crc = zkStringCRC(f.name);
        // Starts at a size no file can have, so a load that leaves the output untouched fails the
        // comparison, even for the one-byte file.
        int size = -1;
        ZTagList tags{};
        // With a null destination the result depends on the package: an opened one returns a new
        // heap block the caller owns, a resident one a pointer into its own image.
        auto *data = static_cast<std::uint8_t *>(zkLoadFile(package, crc, nullptr, &size, &tags, 0));
        // A failed ASSERT returns from this helper only. The calling test carries on, and the
        // block just loaded may stay allocated.
        ASSERT_NE(data, nullptr) << f.name;
        EXPECT_EQ(size, static_cast<int>(f.size)) << f.name;
        const Bytes want = Pattern(f.size, seed++);
        EXPECT_EQ(std::memcmp(data, want.data(), f.size), 0) << f.name;
        ASSERT_EQ(tags.count, static_cast<int>(f.tags.size()));
        for (int i = 0; i < tags.count; ++i) EXPECT_EQ(tags.tags[i], f.tags[i]);
        // Asking with the package's own ID also covers resident packages, whose ID has bit 31 set
        // while the table is still found.
        ASSERT_NE(zkGetFilenameFromCRC(zkGetPackageID(package), crc), nullptr);
        EXPECT_STREQ(zkGetFilenameFromCRC(zkGetPackageID(package), crc), f.name);
        // Freeing a resident file would pass the heap a pointer into the middle of the image, so
        // only copies from opened packages are freed.
        if (!zkIsPackageResident(package)) zkHeapFree(data);
    }
}

} // namespace

class PackageTest : public FilesTest {};

TEST_F(PackageTest, OpenedPackageFindsEveryFileByNameCRC) {
    WritePackage("data\\Pak1", MakeWriter(0x1234));
    ZPackage *package = zkOpenPackage("data\\pak1"); // found case-insensitively
    ASSERT_NE(package, nullptr) << LogText();
    EXPECT_EQ(zkGetPackageID(package), 0x1234u);
    EXPECT_FALSE(zkIsPackageResident(package));
    // The name is kept as the caller spelled it, not as the file was written ("data\\Pak1"), and
    // without the extension.
    EXPECT_STREQ(package->name, "data\\pak1");
    ExpectAllFiles(package);
    // CRC 0 asks for the name of the package file itself, this time with ".pc".
    EXPECT_STREQ(zkGetFilenameFromCRC(0x1234, 0), "data\\pak1.pc");

    // The index is sorted: the first and the last entry are found, a missing
    // CRC is reported.
    EXPECT_NE(zkFindPackageEntry(package, zkGetPackageEntry(package, 0)->nameCRC), nullptr);
    // Entry 4 is the last of five, so entry 5 below is the first index out of range and must give
    // null.
    EXPECT_NE(zkFindPackageEntry(package, zkGetPackageEntry(package, 4)->nameCRC), nullptr);
    EXPECT_EQ(zkGetPackageEntry(package, 5), nullptr);
    ClearLog();
    EXPECT_EQ(zkLoadFile(package, 0xDEADBEEF, nullptr, nullptr, nullptr, 0), nullptr);
    EXPECT_TRUE(LogHas("zkLoadFile: Could not find 0xdeadbeef in package\n"));
    EXPECT_EQ(zkGetFileSize(package, "nothing", 0), 0);
    EXPECT_TRUE(LogHas("Could not find 'nothing' in package\n"));
    EXPECT_EQ(zkGetFileSize(package, "sound\\shot.wav", 0), 70000);
    zkClosePackage(package, 0);
    // The close dropped the only reference to the filename table, so even the package's own name
    // is gone.
    EXPECT_EQ(zkGetFilenameFromCRC(0x1234, 0), nullptr);
}

TEST_F(PackageTest, ResidentPackageServesFilesInPlace) {
    WritePackage("pak2", MakeWriter(0x55));
    const unsigned int before = zkHeapGetUsed();
    ZPackage *package = zkLoadPackage(nullptr, "pak2", nullptr);
    ASSERT_NE(package, nullptr) << LogText();
    EXPECT_TRUE(zkIsPackageResident(package));
    // Bit 31 marks the resident form: 0x55 becomes 0x80000055.
    EXPECT_EQ(zkGetPackageID(package), 0x80000055u);
    EXPECT_STREQ(package->name, "pak2");

    // Taken after the load, so the image and filename table are already counted and any growth
    // comes from the file loads alone.
    const unsigned int used = zkHeapGetUsed();
    ExpectAllFiles(package);
    EXPECT_EQ(zkHeapGetUsed(), used) << "loading from a resident package allocates nothing";

    // With a destination the bytes are copied; one too small is refused.
    void *small = zkHeapAlloc(100, "test", __LINE__, 0x2001);
    // The file has 333 bytes and the block 100, so the load must fail before it writes anything
    // past the block.
    EXPECT_EQ(zkLoadFile(package, zkStringCRC("Scripts\\main.fxs"), small, nullptr, nullptr, 0), nullptr);
    void *big = zkHeapAlloc(400, "test", __LINE__, 0x2001);
    EXPECT_EQ(zkLoadFile(package, zkStringCRC("Scripts\\main.fxs"), big, nullptr, nullptr, 16), big);
    // Seed 4 because this is the fifth file of kFiles.
    EXPECT_EQ(std::memcmp(big, Pattern(333, 4).data(), 333), 0);
    zkHeapFree(small);
    zkHeapFree(big);
    zkClosePackage(package, 0);
    EXPECT_EQ(zkHeapGetUsed(), before) << "image and filename table were freed";
}

TEST_F(PackageTest, NestedPackagesLoadFromOpenedAndResidentParents) {
    PackageWriter child = MakeWriter(0x200);
    PackageWriter parent(0x100, 2048);
    parent.AddFile("readme.txt", Pattern(10));
    ASSERT_TRUE(parent.AddPackage("sector\\inner", child));
    WritePackage("outer", parent);

    // From an opened parent the child is read into a block of its own.
    ZPackage *opened = zkOpenPackage("outer");
    ASSERT_NE(opened, nullptr);
    // The size is that of the child alone, without any padding the parent's 2048 alignment may add
    // around it.
    EXPECT_EQ(zkGetPackageSize(opened, "sector\\inner", 0), static_cast<int>(child.Build().size()));
    ZPackage *a = zkLoadPackage(opened, "sector\\inner", nullptr);
    ASSERT_NE(a, nullptr) << LogText();
    ExpectAllFiles(a);
    zkClosePackage(a, 0);
    zkClosePackage(opened, 0);

    // Inside a resident parent the child is used where it lies and stays
    // part of the parent's block.
    ZPackage *resident = zkLoadPackage(nullptr, "outer", nullptr);
    ASSERT_NE(resident, nullptr);
    // Measured with the parent already in memory, so the later check sees only what loading and
    // closing the child left behind.
    const unsigned int used = zkHeapGetUsed();
    ZPackage *b = zkLoadPackage(resident, "sector\\inner", nullptr);
    ASSERT_NE(b, nullptr);
    // The package pointer is also the start of its heap block, which gives the range the child
    // must lie in.
    const auto *image = reinterpret_cast<const std::uint8_t *>(resident);
    EXPECT_GT(reinterpret_cast<const std::uint8_t *>(b), image);
    EXPECT_LT(reinterpret_cast<const std::uint8_t *>(b), image + zkHeapGetBlockSize(resident));
    ExpectAllFiles(b);
    zkClosePackage(b, 0);
    EXPECT_EQ(zkHeapGetPointerStatus(resident), 1) << "closing the child leaves the parent's block";
    EXPECT_LE(zkHeapGetUsed(), used + 64 * 4) << "only the child's filename table was added";
    // Loading it again fixes up the same image once more without harm.
    ZPackage *again = zkLoadPackage(resident, "sector\\inner", nullptr);
    // The same address proves that no second copy was made.
    ASSERT_EQ(again, b);
    ExpectAllFiles(again);
    zkClosePackage(again, 0);
    zkClosePackage(resident, 0);
}

TEST_F(PackageTest, EmptyPackageIsRefusedByOpenAndLoad) {
    // A writer to which no file was added still produces a package file, so the refusal comes from
    // its contents and not from a failed read.
    WritePackage("empty", PackageWriter(7));
    const unsigned int used = zkHeapGetUsed();
    EXPECT_EQ(zkOpenPackage("empty"), nullptr);
    EXPECT_TRUE(LogHas("ERROR:zkOpenPackage: Package is empty! 'empty.pc'\n")) << LogText();
    EXPECT_EQ(zkLoadPackage(nullptr, "empty", nullptr), nullptr);
    EXPECT_TRUE(LogHas("ERROR:zFixupPackage: Package is empty! 'empty'\n")) << LogText();
    EXPECT_EQ(zkHeapGetUsed(), used) << "nothing is kept of a refused package";

    ClearLog();
    EXPECT_EQ(zkOpenPackage("missing"), nullptr);
    EXPECT_TRUE(LogHas("ERROR:zkOpenPackage: Could not open file 'missing.pc'\n"));
    EXPECT_EQ(zkLoadPackage(nullptr, "missing", nullptr), nullptr);
    EXPECT_TRUE(LogHas("ERROR:zkLoadPackage: Could not load file 'missing.pc'\n"));
}

TEST_F(PackageTest, PackageWithoutTagOrFilenameTable) {
    PackageWriter w(9);
    w.SetFilenameTable(false);
    w.AddFile("one", Pattern(5));
    w.AddFile("two", Pattern(6));
    WritePackage("plain", w);
    ZPackage *p = zkOpenPackage("plain");
    ASSERT_NE(p, nullptr);
    // Filled with a bad pointer and a count of 99, so the test notices if the call leaves the list
    // as it was.
    ZTagList tags{reinterpret_cast<const std::uint32_t *>(1), 99};
    // The result says that the file was found, not that it has tags: it is 1 while the count is 0.
    EXPECT_EQ(zkGetFileTags(p, "one", &tags), 1);
    EXPECT_EQ(tags.count, 0);
    EXPECT_EQ(zkGetFilenameFromCRC(9, zkStringCRC("one")), nullptr);
    EXPECT_EQ(zkGetFilenameFromCRC(9, 0), nullptr);
    zkClosePackage(p, 0);
}

TEST_F(PackageTest, FindNextFileWithTagWalksTheIndex) {
    WritePackage("tags", MakeWriter(0x77));
    ZPackage *p = zkOpenPackage("tags");
    ASSERT_NE(p, nullptr);
    int found = 0;
    std::uint32_t crc = 0;
    // Position 0 both starts the walk and ends it. Each nonzero result is handed back as the place
    // to continue from, so passing the same position again would repeat a file.
    for (int pos = 0; (pos = zkFindNextFileWithTag(p, pos, Tag("TEXR"), &crc, nullptr)) != 0;) {
        ++found;
        // Either file may come first, because the walk follows CRC order and not the order of
        // kFiles.
        EXPECT_TRUE(crc == zkStringCRC("textures\\Wall.tex") || crc == zkStringCRC("Scripts\\main.fxs"));
    }
    EXPECT_EQ(found, 2);
    int all = 0;
    // This count includes level.teb, which has no tags at all.
    for (int pos = 0; (pos = zkFindNextFileWithTag(p, pos, 0, &crc, nullptr)) != 0;) ++all;
    EXPECT_EQ(all, 5) << "tag 0 steps through every file";
    zkClosePackage(p, 0);
}

TEST_F(PackageTest, FilenameTableIsSharedByReferenceCount) {
    WritePackage("shared", MakeWriter(0x42));
    ZPackage *a = zkOpenPackage("shared");
    ZPackage *b = zkLoadPackage(nullptr, "shared", nullptr);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Opening and loading took one reference each, so this makes three. The free below returns to
    // two, closing a leaves one, and closing b removes the table. The resident package shares it
    // although its ID has bit 31 set.
    EXPECT_EQ(zkAddFilenameTableRef(0x42), 3);
    EXPECT_EQ(zkFreeFilenameTable(0x42), 2);
    zkClosePackage(a, 0);
    EXPECT_STREQ(zkGetFilenameFromCRC(0x42, zkStringCRC("level.teb")), "level.teb");
    // With ID 0 the name is found without saying which package it belongs to.
    EXPECT_STREQ(zkGetFilenameFromCRC(0, zkStringCRC("level.teb")), "level.teb");
    zkClosePackage(b, 0);
    EXPECT_EQ(zkGetFilenameFromCRC(0x42, zkStringCRC("level.teb")), nullptr);
    // Once the table is gone, a further free reports -1 instead of a count.
    EXPECT_EQ(zkFreeFilenameTable(0x42), -1);
}

TEST_F(PackageTest, CallersBlockIsNotFreedByClose) {
    // Built only to learn the size the block needs. The writer gives the same bytes for the same
    // input, so it matches the file written next.
    const Bytes image = MakeWriter(0x43).Build();
    WritePackage("block", MakeWriter(0x43));
    void *block = zkHeapAlloc(static_cast<unsigned int>(image.size()), "test", __LINE__, 0x2001);
    ZPackage *p = zkLoadPackage(nullptr, "block", block);
    ASSERT_EQ(static_cast<void *>(p), block);
    EXPECT_EQ(p->flags & ZPACKAGEFLAG_CALLERBLOCK, ZPACKAGEFLAG_CALLERBLOCK);
    zkClosePackage(p, 0);
    // Status 1 means the block is still allocated, so the caller remains its owner and has to free
    // it.
    EXPECT_EQ(zkHeapGetPointerStatus(block), 1);
    zkHeapFree(block);

    // A block too small for the package is refused.
    void *tiny = zkHeapAlloc(64, "test", __LINE__, 0x2001);
    EXPECT_EQ(zkLoadPackage(nullptr, "block", tiny), nullptr);
    // A refused load must leave the caller's block allocated too, or the free below would be a
    // second one.
    EXPECT_EQ(zkHeapGetPointerStatus(tiny), 1);
    zkHeapFree(tiny);
}
