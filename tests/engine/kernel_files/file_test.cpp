// Loose files: the search order, the program folder rules, case-insensitive
// lookup, whole-file loads with extra bytes, streams and the listing.
#include <cstring>
#include <filesystem>
#include <set>

#include "files_fixture.h"
#include "platform/os/fs.h"

using assetkit::Bytes;

class LooseFileTest : public FilesTest {};

TEST_F(LooseFileTest, SearchOrderFollowsTheMode) {
    // The sizes all differ, so the size of an opened file tells which one the search found:
    // "both.dat" has 5 bytes in the program folder and 4 in "first".
    WriteFixture("root.dat", Pattern(3, 1));
    WriteFixture("first/both.dat", Pattern(4, 2));
    WriteFixture("both.dat", Pattern(5, 3));
    WriteFixture("second/only.dat", Pattern(6, 4));

    struct Case {
        int mode;
        const char *path;
        int size;          // 0: not found
        const char *used;  // the search directory reported with flag bit 0
    };
    // Modes 0 and 1 differ in which place wins when both have the file, and mode 2 leaves the
    // program folder out, so "root.dat" is not found there although it exists.
    const Case cases[] = {
        {0, "both.dat", 5, ""},        // program folder first
        {1, "both.dat", 4, "first"},   // directories first
        {2, "root.dat", 0, ""},        // directories only
        {0, "only.dat", 6, "second"},  // falls through to the directories
        {0, "\\root.dat", 3, ""},      // a leading backslash: the program folder
        {0, "FIRST\\BOTH.DAT", 4, ""}, // found case-insensitively
        {0, "C:\\root.dat", 3, ""},    // a drive letter: the program folder
        {0, "nowhere.dat", 0, ""},
    };
    for (const Case &c : cases) {
        zkSetSearchPaths(c.mode, 2, "first", "second");
        FILE *f = nullptr;
        // Filled beforehand, so that the empty string expected for the program folder must really
        // have been written.
        char used[64] = "junk";
        const int ok = zOpenFile(c.path, &f, used, sizeof used, 1);
        EXPECT_EQ(ok, c.size ? 1 : 0) << c.mode << " " << c.path;
        // Nothing was opened, so there is no size to ask for and no file to close.
        if (!ok) continue;
        EXPECT_EQ(zPcGetFileSize(f), c.size) << c.path;
        EXPECT_STREQ(used, c.used) << c.path;
        zkCloseFile(f);
    }

    // Without flag bit 0 the whole path that opened is reported, cut to fit.
    zkSetSearchPaths(0, 0);
    FILE *f = nullptr;
    // Eight bytes leave room for seven characters and the terminator, fewer than the fixture
    // folder's path has, so the result is a pure prefix of it.
    char used[8];
    ASSERT_EQ(zOpenFile("root.dat", &f, used, sizeof used, 0), 1);
    EXPECT_EQ(std::strlen(used), 7u);
    EXPECT_EQ(std::string(used), std::string(FixtureFolder()).substr(0, 7));
    zkCloseFile(f);
}

TEST_F(LooseFileTest, LoadSingleFileKeepsExtraBytesAndRefusesEmptyFiles) {
    WriteFixture("hundred.bin", Pattern(100));
    WriteFixture("empty.bin", Bytes{});

    // The block is larger than the 100 bytes of the file plus the 16 extra ones, and the fill
    // value shows which bytes the load touched.
    void *dest = zkHeapAlloc(200, "test", __LINE__, 0x2001);
    std::memset(dest, 0xAB, 200);
    int size = 0;
    EXPECT_EQ(LoadSingleFile("hundred.bin", dest, &size, 16), dest);
    EXPECT_EQ(size, 100);
    EXPECT_EQ(std::memcmp(dest, Pattern(100).data(), 100), 0);
    // The extra bytes are merely required to be there: the load must neither clear nor overwrite
    // offsets 100 to 115.
    for (int i = 100; i < 116; ++i) EXPECT_EQ(static_cast<std::uint8_t *>(dest)[i], 0xAB) << i;
    EXPECT_TRUE(LogHas("LoadSingleFile: Loaded file 'hundred.bin' of 100 bytes OK\n"));

    // Without a destination the loader allocates the block itself, 100 + 16 = 116 bytes at least,
    // and the caller has to free it.
    void *own = LoadSingleFile("hundred.bin", nullptr, nullptr, 16);
    ASSERT_NE(own, nullptr);
    EXPECT_GE(zkHeapGetBlockSize(own), 116u);
    zkHeapFree(own);

    // The destination's heap block size sets the limit, so a file of 100 bytes is refused instead
    // of being written past the end.
    void *small = zkHeapAlloc(64, "test", __LINE__, 0x2001); // 64 usable bytes
    EXPECT_EQ(LoadSingleFile("hundred.bin", small, nullptr, 0), nullptr) << "100 bytes do not fit";

    // An empty file counts as a failure, and a block allocated on the way must have been given
    // back by then.
    const unsigned int used = zkHeapGetUsed();
    EXPECT_EQ(LoadSingleFile("empty.bin", nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(zkHeapGetUsed(), used);
    ClearLog();
    EXPECT_EQ(LoadSingleFile("absent.bin", nullptr, nullptr, 0), nullptr);
    EXPECT_TRUE(LogHas("LoadSingleFile: *** Could not load file 'absent.bin' ***\n"));

    EXPECT_EQ(zkGetLooseFileSize("hundred.bin", 1), 100);
    EXPECT_EQ(zkGetLooseFileSize("absent.bin", 1), 0);
    // Without a package the query falls back to loose files, and the name matches in any case.
    EXPECT_EQ(zkGetFileSize(nullptr, "HUNDRED.BIN", 1), 100);
    zkHeapFree(dest);
    zkHeapFree(small);
}

TEST_F(LooseFileTest, StreamWrappersWriteReadAndSeek) {
    std::error_code ec;
    // The fixture folder lasts for the whole test process. A Scripts folder left from an earlier
    // pass would let the first open succeed.
    std::filesystem::remove_all(FixtureFolder() + "Scripts", ec);
    FILE *out = nullptr;
    // Opening for writing does not create folders. WriteFixture does, which is how the second
    // attempt gets its folder.
    ASSERT_EQ(zkOpenFileWrite("scripts\\main.fxs", &out), 0) << "its folder does not exist yet";
    WriteFixture("Scripts/keep.txt", Bytes{1});
    ASSERT_EQ(zkOpenFileWrite("scripts\\main.fxs", &out), 1) << "the folder is found case-insensitively";
    const char text[] = "effect script";
    // The terminator is written too, 14 bytes in all, so the text read back needs no terminating
    // by hand.
    EXPECT_EQ(zkWriteFile(out, text, sizeof text), 1);
    zkCloseFile(out);

    FILE *in = nullptr;
    ASSERT_EQ(zkOpenFileRead("SCRIPTS\\MAIN.FXS", &in), 1);
    char back[32] = {};
    EXPECT_EQ(zkSeekFile(in, 7, 0), 0);
    // Asking for more than is left is no error: from position 7 of 14 the call returns the 7 bytes
    // that remain, "script" and its terminator.
    EXPECT_EQ(zkReadFile(in, back, 100), static_cast<int>(sizeof text) - 7);
    EXPECT_STREQ(back, "script");
    // Origin 2 counts from the end, so the position becomes 14 - 6 = 8.
    EXPECT_EQ(zkSeekFile(in, -6, 2), 0);
    EXPECT_EQ(zkTellFile(in), static_cast<int>(sizeof text) - 6);
    EXPECT_EQ(zPcGetFileSize(in), static_cast<int>(sizeof text));
    EXPECT_EQ(zkTellFile(in), static_cast<int>(sizeof text) - 6) << "the size query keeps the position";
    EXPECT_NE(zkSeekFile(in, 0, 3), 0) << "an unknown origin fails";
    zkCloseFile(in);
}

TEST_F(LooseFileTest, ListingReturnsPlainFilesCutToTheBuffer) {
    WriteFixture("list/alpha.txt", Bytes{1});
    WriteFixture("list/a-rather-long-file-name.txt", Bytes{2});
    WriteFixture("list/sub/inner.txt", Bytes{3});

    // A set, because the order in which a folder lists its files is not fixed.
    std::set<std::string> names;
    ZFindHandle *h = nullptr;
    // Room for nine characters. "alpha.txt" fits exactly, while the long name is cut to
    // "a-rather-". The file in the subfolder and the subfolder itself must not show up.
    char name[10];
    for (int ok = zkFindFirstFile(&h, "List", name, sizeof name); ok; ok = zkFindNextFile(h, name, sizeof name))
        names.insert(name);
    EXPECT_EQ(zkFindClose(h), 1);
    EXPECT_EQ(names, (std::set<std::string>{"alpha.txt", "a-rather-"}));

    WriteFixture("dirsonly/sub/x.txt", Bytes{4});
    // A folder holding nothing but folders counts as empty. The handle, still set from the listing
    // above, must come back null, so there is nothing to close.
    EXPECT_EQ(zkFindFirstFile(&h, "dirsonly", name, sizeof name), 0);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(zkFindFirstFile(&h, "no such folder", name, sizeof name), 0);

    // "." lists the program folder itself.
    bool sawRoot = false;
    WriteFixture("rootfile.txt", Bytes{5});
    char wide[64];
    // The loop runs to the end and remembers a hit, since files of other tests may be listed as
    // well.
    for (int ok = zkFindFirstFile(&h, ".", wide, sizeof wide); ok; ok = zkFindNextFile(h, wide, sizeof wide))
        sawRoot |= std::string(wide) == "rootfile.txt";
    zkFindClose(h);
    EXPECT_TRUE(sawRoot);
}

TEST_F(LooseFileTest, FileSystemLayerTranslatesAndFindsNamesInAnyCase) {
    struct Case {
        const char *path, *want;
    };
    // A drive letter of either case is replaced by the given root. A leading backslash just
    // becomes a slash at this level; that it means the program folder is decided by the file
    // search above it.
    const Case cases[] = {
        {"C:\\data\\x.pc", "/prog/data/x.pc"},
        {"d:/data/x.pc", "/prog/data/x.pc"},
        {"sub\\dir\\file", "sub/dir/file"},
        {"\\lead", "/lead"},
        {"plain", "plain"},
    };
    char out[64];
    for (const Case &c : cases) {
        EXPECT_EQ(osTranslatePath(c.path, "/prog/", out, sizeof out), 1);
        EXPECT_STREQ(out, c.want) << c.path;
    }
    // The translated path needs more than 8 bytes. The call then fails and leaves an empty string,
    // not a cut path that might name another file.
    EXPECT_EQ(osTranslatePath("C:\\a-long-name", "/prog/", out, 8), 0);
    EXPECT_STREQ(out, "");

    WriteFixture("Mixed/Case.TXT", assetkit::Bytes{1, 2, 3});
    const std::string base = FixtureFolder();
    char real[512];
    // With a last argument of 0 the file itself must exist. With 1, as used below, the last name
    // may be new, but its folder must still be found.
    ASSERT_EQ(osResolvePath((base + "mixed\\case.txt").c_str(), base.c_str(), real, sizeof real, 0), 1);
    EXPECT_EQ(std::string(real), base + "Mixed/Case.TXT");
    ASSERT_EQ(osResolvePath((base + "MIXED\\new.txt").c_str(), base.c_str(), real, sizeof real, 1), 1);
    EXPECT_EQ(std::string(real), base + "Mixed/new.txt") << "a new name keeps its case, its folder is found";
    EXPECT_EQ(osResolvePath((base + "nofolder\\new.txt").c_str(), base.c_str(), real, sizeof real, 1), 0);

    std::uint64_t freeBytes = 0, total = 0;
    // The path is translated and looked up like the others, so "mixed" finds the folder Mixed, and
    // a missing folder makes the query fail.
    EXPECT_EQ(osGetDiskFreeSpace("C:\\mixed", base.c_str(), &freeBytes, &total), 1);
    EXPECT_GT(total, 0u);
    EXPECT_LE(freeBytes, total);
    EXPECT_EQ(osGetDiskFreeSpace("C:\\missing", base.c_str(), &freeBytes, &total), 0);

    // Deleting also ignores case. The second attempt has to fail, which shows that the first one
    // really removed the file.
    EXPECT_EQ(osDeleteFile("C:\\MIXED\\case.txt", base.c_str()), 1);
    EXPECT_EQ(zkGetLooseFileSize("Mixed\\Case.TXT", 1), 0);
    EXPECT_EQ(osDeleteFile("C:\\MIXED\\case.txt", base.c_str()), 0);
}
