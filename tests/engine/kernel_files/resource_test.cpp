// Resources: loading from packages in file order, the handler table, lookup
// by type, CRC, package and group with the language round, counting,
// listing, freeing, snapshots and the leak report.
#include <algorithm>
#include <cstring>

#include "files_fixture.h"

using assetkit::Bytes;
using assetkit::PackageWriter;
using assetkit::Tag;

namespace {

// Loading, counting and freeing take a set of types as a mask with one bit per type number, while
// the find calls take the number itself.
constexpr std::uint32_t kTexMask = 1u << ZRESOURCETYPE_TEXR;
constexpr std::uint32_t kLtmxMask = 1u << ZRESOURCETYPE_LTMX;

// Files added in the order c, a, d, b: the data lies in that order while the
// index is sorted by CRC.
PackageWriter TexturePackage(std::uint32_t id) {
    // The last number of each image is the group stored in the file: 7 for c and a, 8 for d and b.
    // The tags give four files for TEXR, one of which also counts for LTMX, and one that carries
    // XTRA as a tag to filter by. notes.txt has no tag, so loading by type must pass it over.
    PackageWriter w(id);
    w.AddFile("c.tex", ResourceImage(40, 3, 7), {Tag("TEXR")});
    w.AddFile("a.tex", ResourceImage(40, 1, 7), {Tag("TEXR")});
    w.AddFile("d.tex", ResourceImage(40, 4, 8), {Tag("TEXR"), Tag("LTMX")});
    w.AddFile("b.tex", ResourceImage(40, 2, 8), {Tag("TEXR"), Tag("XTRA")});
    w.AddFile("notes.txt", Pattern(10));
    return w;
}

// Keeps the order of the names, so the result can be compared directly with gTestLoads, which
// records the order of the handler calls.
std::vector<std::uint32_t> CRCs(std::initializer_list<const char *> names) {
    std::vector<std::uint32_t> v;
    for (const char *n : names) v.push_back(zkStringCRC(n));
    return v;
}

} // namespace

// Registers test handlers for two types only. Tests that need another type register it themselves,
// and one relies on actors having none.
class ResourceTest : public FilesTest {
protected:
    void SetUp() override {
        // The base set-up goes first, as the handlers are registered with the kernel that the
        // tests then use.
        FilesTest::SetUp();
        zkRegisterResourceHandlers(ZRESOURCETYPE_TEXR, TestLoadHandler, TestFreeHandler);
        zkRegisterResourceHandlers(ZRESOURCETYPE_LTMX, TestLoadHandler, TestFreeHandler);
    }
};

TEST_F(ResourceTest, OpenedPackageLoadsInFileOrderResidentInIndexOrder) {
    WritePackage("tex", TexturePackage(0x10));
    ZPackage *opened = zkOpenPackage("tex");
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(zLoadPackageResources(opened, kTexMask, ZRESOURCE_GROUP_NONE, 0), 4);
    // This is the order in which the files were added, and so the order of their data, not that of
    // the CRC-sorted index.
    EXPECT_EQ(gTestLoads, CRCs({"c.tex", "a.tex", "d.tex", "b.tex"}));
    // List order is load order.
    std::vector<std::uint32_t> listed;
    for (ZResource *r = zGetNextResource(ZRESOURCETYPE_TEXR, nullptr); r; r = zGetNextResource(ZRESOURCETYPE_TEXR, r))
        listed.push_back(r->nameCRC);
    EXPECT_EQ(listed, gTestLoads);
    // The full mask covers every type. All four resources must pass through the free handler,
    // which the next line counts.
    zFreePackageResources(0x10, 0xFFFFFFFFu);
    EXPECT_EQ(gTestFrees, 4);
    zkClosePackage(opened, 0);

    // Cleared so that only the loads from the resident package are compared below.
    gTestLoads.clear();
    ZPackage *resident = zkLoadPackage(nullptr, "tex", nullptr);
    ASSERT_NE(resident, nullptr);
    EXPECT_EQ(zLoadPackageResources(resident, kTexMask, ZRESOURCE_GROUP_NONE, 0), 4);
    // The index is sorted by CRC, so a walk in index order leaves the recorded CRCs ascending
    // already and sorting a copy changes nothing.
    std::vector<std::uint32_t> sorted = gTestLoads;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(gTestLoads, sorted) << "a resident package is walked in index order";
    // A resident resource lies inside the image and is marked "Loaded".
    ZResource *r = zGetNextResource(ZRESOURCETYPE_TEXR, nullptr);
    EXPECT_EQ(r->packageId, 0x80000010u);
    // These resources lie inside the image about to be freed, so the close has to unlink them
    // first or the lists would point into freed memory.
    zkClosePackage(resident, 0);
    EXPECT_EQ(zGetNextAnyResource(nullptr), nullptr) << "closing a resident package frees its resources";
}

TEST_F(ResourceTest, FileWithTwoTypeTagsLoadsOncePerTypeFromAnOpenedPackage) {
    WritePackage("two", TexturePackage(0x11));
    ZPackage *opened = zkOpenPackage("two");
    ASSERT_NE(opened, nullptr);
    // Four files match TEXR and d.tex matches LTMX as well, which makes five loads from four
    // files.
    EXPECT_EQ(zLoadPackageResources(opened, kTexMask | kLtmxMask, 5, 0), 5);
    // Flag 1 keeps the search to package 0x11, so a hit cannot come from the wider steps.
    ZResource *tex = zFindResource(ZRESOURCETYPE_TEXR, zkStringCRC("d.tex"), 0x11, 5, 1);
    ZResource *ltmx = zFindResource(ZRESOURCETYPE_LTMX, zkStringCRC("d.tex"), 0x11, 5, 1);
    ASSERT_NE(tex, nullptr);
    ASSERT_NE(ltmx, nullptr);
    EXPECT_NE(tex, ltmx) << "each in its own block";
    EXPECT_EQ(zkCountResources(0xFFFFFFFFu), 5);
    EXPECT_EQ(zkCountResources(kLtmxMask), 1);
    zkClosePackage(opened, 0);

    // In a resident package both would be the same image: it is loaded once.
    zFreeAllResources();
    // The earlier resources had to be freed before this point, because the count below runs over
    // all packages and would include them.
    ZPackage *resident = zkLoadPackage(nullptr, "two", nullptr);
    // The result counts d.tex once, although both of its type tags are in the mask.
    EXPECT_EQ(zLoadPackageResources(resident, kTexMask | kLtmxMask, 5, 0), 4);
    EXPECT_EQ(zkCountResources(0xFFFFFFFFu), 4);
    zkClosePackage(resident, 0);
}

TEST_F(ResourceTest, TagValueAndGroupArguments) {
    WritePackage("grp", TexturePackage(0x12));
    ZPackage *p = zkOpenPackage("grp");
    ASSERT_NE(p, nullptr);
    // The tag narrows the type mask: all four textures match TEXR, but only b.tex also carries
    // XTRA.
    EXPECT_EQ(zLoadPackageResources(p, kTexMask, ZRESOURCE_GROUP_NONE, Tag("XTRA")), 1);
    ZResource *b = zGetNextResource(ZRESOURCETYPE_TEXR, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->nameCRC, zkStringCRC("b.tex"));
    EXPECT_EQ(b->group, 8) << "0xDEFA keeps the group the file holds";
    EXPECT_EQ(b->context, 0u);

    ZResource *a = zLoadResource(p, "a.tex", ZRESOURCETYPE_TEXR, 3);
    ASSERT_NE(a, nullptr);
    // A group given by the caller replaces the 7 stored in the file.
    EXPECT_EQ(a->group, 3);
    EXPECT_EQ(a->type, ZRESOURCETYPE_TEXR);

    // Only a is in group 3. b kept group 8 from its file and must survive this call.
    zFreeResourceGroup(kTexMask, 3);
    // The resource behind a has been freed by now, so only its address may be used: the question
    // is whether the lists still hold it.
    EXPECT_FALSE(zIsLoadedResource(ZRESOURCETYPE_TEXR, a));
    EXPECT_TRUE(zIsLoadedResource(ZRESOURCETYPE_ANY, b));
    zFreeResourceGroup(kTexMask, ZRESOURCE_GROUP_ANY);
    EXPECT_EQ(zGetNextAnyResource(nullptr), nullptr);
    zkClosePackage(p, 0);
}

TEST_F(ResourceTest, FindRunsThreeStepsThenTheLanguageRound) {
    PackageWriter w(0x13);
    w.AddFile("hud", ResourceImage(8, 0), {Tag("TEXR")});
    w.AddFile("hud_uk", ResourceImage(8, 0), {Tag("TEXR")});
    w.AddFile("hud_f", ResourceImage(8, 0), {Tag("TEXR")});
    w.AddFile("other", ResourceImage(8, 0), {Tag("LTMX")});
    WritePackage("find1", w);
    PackageWriter w2(0x14);
    w2.AddFile("hud", ResourceImage(8, 0), {Tag("TEXR")});
    WritePackage("find2", w2);
    ZPackage *p1 = zkOpenPackage("find1");
    ZPackage *p2 = zkOpenPackage("find2");
    // The load order matters: hud1 enters the lists before hud2, and that decides which one the
    // search without package or group finds.
    ZResource *hud1 = zLoadResource(p1, "hud", ZRESOURCETYPE_TEXR, 1);
    ZResource *hudUk = zLoadResource(p1, "hud_uk", ZRESOURCETYPE_TEXR, 1);
    ZResource *hudF = zLoadResource(p1, "hud_f", ZRESOURCETYPE_TEXR, 1);
    ZResource *other = zLoadResource(p1, "other", ZRESOURCETYPE_LTMX, 1);
    ZResource *hud2 = zLoadResource(p2, "hud", ZRESOURCETYPE_TEXR, 2);
    ASSERT_TRUE(hud1 && hudUk && hudF && other && hud2);

    const std::uint32_t hud = zkStringCRC("hud");
    // Package 0x14 holds only hud2, so it wins although hud1 was loaded earlier.
    EXPECT_EQ(zFindResource(ZRESOURCETYPE_TEXR, hud, 0x14, 0xDEFA, 0), hud2) << "step 1: the package";
    // No package has ID 0x99, so the first step finds nothing and group 2 decides.
    EXPECT_EQ(zFindResource(ZRESOURCETYPE_TEXR, hud, 0x99, 2, 0), hud2) << "step 2: the group";
    // Neither package nor group matches here, which leaves the first texture of that name in load
    // order.
    EXPECT_EQ(zFindResource(ZRESOURCETYPE_TEXR, hud, 0x99, 0xDEFA, 0), hud1) << "step 3: any";
    EXPECT_EQ(zFindResource(ZRESOURCETYPE_TEXR, hud, 0x99, 0xDEFA, 1), nullptr) << "flag 1: the package only";
    EXPECT_EQ(zFindResource(ZRESOURCETYPE_TEXR, hud, 0x80000014, 0xDEFA, 1), hud2) << "bit 31 is ignored";
    EXPECT_EQ(zFindResource(ZRESOURCETYPE_ANY, zkStringCRC("other"), 0x99, 0xDEFA, 0), other);

    // The language round: "_" and the code, only when the plain name fails.
    const std::uint32_t sky = zkStringCRC("sky"); // nothing named "sky"
    // Both plain resources have to go, since a single one left anywhere would be found in the
    // third step and the language round would never start.
    zFreeResource(hud1);
    zFreeResource(hud2);
    // Nothing has set a language in this test yet, and the suffix tried is "_uk". Language 1 below
    // switches it to "_f".
    EXPECT_EQ(zFindResource(ZRESOURCETYPE_TEXR, hud, 0x99, 0xDEFA, 0), hudUk);
    zkSetLanguage(1);
    EXPECT_EQ(zFindResource(ZRESOURCETYPE_TEXR, hud, 0x99, 0xDEFA, 0), hudF);
    // hud_f is loaded from this very package, so the null result comes from the flag and not from
    // a missing resource.
    EXPECT_EQ(zFindResource(ZRESOURCETYPE_TEXR, hud, 0x13, 0xDEFA, 1), nullptr) << "no language round with flag 1";
    EXPECT_EQ(zFindResource(ZRESOURCETYPE_TEXR, sky, 0x13, 0xDEFA, 0), nullptr);

    // The previous resource must be of the type asked for. Continuing a font walk from a texture
    // gives null instead of stepping through the wrong list.
    EXPECT_EQ(zGetNextResource(ZRESOURCETYPE_FONT, hudUk), nullptr) << "previous of another type";
    zkClosePackage(p1, 0);
    zkClosePackage(p2, 0);
}

TEST_F(ResourceTest, LoadByNameWithoutPackageAndRefusedTypes) {
    PackageWriter w(0x15);
    w.AddFile("tree.act", ResourceImage(8, 0), {Tag("ACTR")});
    w.AddFile("tree.tex", ResourceImage(8, 0), {Tag("TEXR")});
    WritePackage("names", w);
    ZPackage *p = zkOpenPackage("names");
    ASSERT_NE(p, nullptr);

    // No handler for actors here: refused with the resource layer's line.
    EXPECT_EQ(zLoadResource(p, "tree.act", ZRESOURCETYPE_ACTR, 0), nullptr);
    EXPECT_TRUE(LogHas("zLoadResource: Could not load 'tree.act' from 'names'\n")) << LogText();
    // Loading by type treats a type without a handler as nothing loaded and returns 0.
    EXPECT_EQ(zLoadPackageResources(p, 1u << ZRESOURCETYPE_ACTR, 0, 0), 0);
    // The package has no file of this name, so the load fails whatever handlers are registered.
    EXPECT_EQ(zLoadResource(p, "tree.tmsh", ZRESOURCETYPE_TMSH, 0), nullptr);

    ZResource *tex = zLoadResource(p, "tree.tex", ZRESOURCETYPE_TEXR, 0);
    ASSERT_NE(tex, nullptr);
    // A null package means a search among the loaded resources. The same pointer shows that
    // nothing was loaded a second time.
    EXPECT_EQ(zLoadResource(nullptr, "tree.tex", ZRESOURCETYPE_TEXR, 0), tex) << "found in memory";
    EXPECT_EQ(zLoadResourceByCRC(nullptr, zkStringCRC("tree.tex"), ZRESOURCETYPE_TEXR, 0), tex);
    ClearLog();
    EXPECT_EQ(zLoadResource(nullptr, "rock.tex", ZRESOURCETYPE_TEXR, 0), nullptr);
    EXPECT_TRUE(LogHas("zLoadResource: Could not find 'rock.tex' in memory\n"));
    ClearLog();
    EXPECT_EQ(zLoadResourceByCRC(p, zkStringCRC("rock.tex"), ZRESOURCETYPE_TEXR, 0), nullptr);
    // Loading by CRC fails without the line that loading by name writes. The log was cleared just
    // before, so an older line cannot disturb this check.
    EXPECT_FALSE(LogHas("zLoadResource"));
    EXPECT_EQ(zIsLowerCaseName("tree.tex"), 1);
    EXPECT_EQ(zIsLowerCaseName("Tree.tex"), 0);
    zkClosePackage(p, 0);
}

TEST_F(ResourceTest, ListingAndLeakLinesNameEveryResource) {
    WritePackage("list", TexturePackage(0x16));
    ZPackage *p = zkOpenPackage("list");
    ASSERT_NE(p, nullptr);
    zLoadResource(p, "a.tex", ZRESOURCETYPE_TEXR, 4);
    // 0xDEFA keeps the stored group, which is why the expected line says group 8. The type comes
    // from the call, so d.tex is listed as a LightMatrix although it is also tagged TEXR.
    zLoadResource(p, "d.tex", ZRESOURCETYPE_LTMX, 0xDEFA);
    // The whole log is compared below, so it must hold nothing but the listing.
    ClearLog();
    zListResources(kLtmxMask);
    char want[256];
    std::snprintf(want, sizeof want,
                  "Resource #001,   LightMatrix, Opened, PAK \"list.pc\" (0x00000016), group 8, File \"d.tex\" "
                  "(0x%08x), context 0x00000000\n",
                  zkStringCRC("d.tex"));
    // a.tex takes number 0 but the mask hides it, so d.tex is shown as #001.
    EXPECT_EQ(LogText(), want) << "numbered over every resource, shown or not";
    EXPECT_EQ(zResourceListIsEmpty(), 0);
    zFreeAllResources();
    EXPECT_EQ(zResourceListIsEmpty(), 1);
    zkClosePackage(p, 0);
}

TEST_F(ResourceTest, SnapshotReportsAddedAndRemoved) {
    WritePackage("snap", TexturePackage(0x17));
    ZPackage *p = zkOpenPackage("snap");
    ZResource *a = zLoadResource(p, "a.tex", ZRESOURCETYPE_TEXR, 1);
    zLoadResource(p, "b.tex", ZRESOURCETYPE_TEXR, 1);
    ZResourceSnapshot *snap = zkTakeResourceSnapshot(0xFFFFFFFFu);
    ASSERT_NE(snap, nullptr);
    EXPECT_EQ(zkCompareResourceSnapshot(snap), 0);
    // One resource goes and another comes, so the total stays at two. A comparison of counts alone
    // would miss the change.
    zFreeResource(a);
    zLoadResource(p, "c.tex", ZRESOURCETYPE_TEXR, 1);
    ClearLog();
    // The result is 1 with one resource added and one removed, so it is not the sum of the two.
    EXPECT_EQ(zkCompareResourceSnapshot(snap), 1);
    const std::string log = LogText();
    EXPECT_NE(log.find("Resource ADDED since snapshot: #2       Texture, Opened, PAK \"snap.pc\""), std::string::npos)
        << log;
    EXPECT_NE(log.find("Resource REMOVED since snapshot: #0       Texture"), std::string::npos) << log;
    // The removed resource is freed by now, so the report has to rely on what the snapshot kept of
    // it.
    EXPECT_NE(log.find("File \"a.tex\""), std::string::npos);
    EXPECT_NE(log.find("zkCompareResourceSnapshot: 1 resources have been added and 1 removed since snapshot\n"),
              std::string::npos);
    zkFreeResourceSnapshot(snap);
    zkClosePackage(p, 0);
}

TEST_F(ResourceTest, OnlyHeapBlocksCanBeLinked) {
    // This record lives on the stack, and the lists link resources by heap references, so it must
    // be refused and leave the lists empty.
    ZResource outside{};
    EXPECT_EQ(zLinkResource(&outside, nullptr, ZRESOURCETYPE_TEXR, 0), 0);
    EXPECT_TRUE(LogHas("lies outside the engine heap"));
    EXPECT_EQ(zGetNextAnyResource(nullptr), nullptr);

    // A module's own record links and unlinks.
    auto *own = static_cast<ZResource *>(zkHeapAllocFill(64, 0, "test", __LINE__, 0x2001));
    own->nameCRC = 0x1234;
    EXPECT_EQ(zLinkResource(own, nullptr, ZRESOURCETYPE_SBNK, 9), 1);
    // Linked without a package, the record is found by its group.
    EXPECT_EQ(zFindResource(ZRESOURCETYPE_SBNK, 0x1234, 0, 9, 0), own);
    zUnlinkResource(own);
    zUnlinkResource(own); // a second unlink is harmless
    EXPECT_EQ(zGetNextAnyResource(nullptr), nullptr);
    // Unlinking only takes the record out of the lists. The memory still belongs to whoever
    // allocated it.
    zkHeapFree(own);
}

// Whether a resource is linked already is the lists' word, never its own
// header's: the link words of a freshly loaded resource are whatever its file
// held. Each case gives the loaded header link words that point somewhere
// (itself, its own heap header, a freed block, another linked resource, the
// heap's first blocks, past the heap); the resource is linked all the same,
// and nothing outside it is read (the sanitizer build checks that part).
class MalformedResource : public ResourceTest {};

namespace {

// Chooses the link words LinkWordsHandler plants. While it is null, the handler behaves like the
// plain test handler.
std::uint32_t (*gLinkWords)(const ZResource *) = nullptr;

ZResource *LinkWordsHandler(ZPackage *package, std::uint32_t nameCRC) {
    ZResource *r = TestLoadHandler(package, nameCRC);
    // Written after the load but before the engine links the resource, just as if the words had
    // come from the file. All four get the same value.
    if (r && gLinkWords) r->nextAll = r->prevAll = r->nextType = r->prevType = gLinkWords(r);
    return r;
}

} // namespace

TEST_F(MalformedResource, LinkWordsFromTheFileAreNeverFollowed) {
    // Static so that the lambdas below can use these two without capturing them; a lambda with
    // captures does not convert to the plain function pointer in Case.
    static ZResource *other = nullptr;
    static std::uint32_t freed = 0;
    struct Case {
        const char *name;
        // A function and not a stored value, because most of the words depend on addresses known
        // only once the round is running.
        std::uint32_t (*words)(const ZResource *);
    } cases[] = {
        {"itself", [](const ZResource *r) { return zkHeapRef(r); }},
        {"its heap header", [](const ZResource *r) { return zkHeapRef(r) - 32; }},
        {"a freed block", [](const ZResource *) { return freed; }},
        {"another resource", [](const ZResource *) { return zkHeapRef(other); }},
        {"the heap's first header", [](const ZResource *) { return 32u; }},
        {"the first sentinel", [](const ZResource *) { return 1u; }},
        {"past the heap", [](const ZResource *) { return 0x7FFFFFF0u; }},
    };
    WritePackage("words", TexturePackage(0x1A));
    ZPackage *p = zkOpenPackage("words");
    ASSERT_NE(p, nullptr);
    // Replaces the texture handler from SetUp. Both loads in the loop go through it.
    zkRegisterResourceHandlers(ZRESOURCETYPE_TEXR, LinkWordsHandler, TestFreeHandler);
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // The neighbour must load with its own words, so the ones from the last round are switched
        // off first.
        gLinkWords = nullptr;
        other = zLoadResource(p, "b.tex", ZRESOURCETYPE_TEXR, 1);
        ASSERT_NE(other, nullptr);
        void *block = zkHeapAlloc(64, "test", __LINE__, 0x2001);
        // The reference is taken while the block is still allocated. After the free it names a
        // place that no longer holds a live block.
        freed = zkHeapRef(block);
        zkHeapFree(block);
        gLinkWords = k.words;
        ZResource *r = zLoadResource(p, "a.tex", ZRESOURCETYPE_TEXR, 2);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(zFindResource(ZRESOURCETYPE_TEXR, zkStringCRC("a.tex"), 0x1A, 2, 1), r);
        // Both resources must be counted. Had the planted words passed for a sign that r was
        // linked already, it would be missing here.
        EXPECT_EQ(zkCountResources(kTexMask), 2);
        zFreeResource(r);
        // Removing r must leave the neighbour as first and last of its type, which shows that the
        // unlinking used the real links.
        EXPECT_EQ(zGetNextResource(ZRESOURCETYPE_TEXR, nullptr), other) << "the lists hold together";
        EXPECT_EQ(zGetNextResource(ZRESOURCETYPE_TEXR, other), nullptr);
        zFreeResource(other);
        EXPECT_EQ(zGetNextAnyResource(nullptr), nullptr);
    }
    // The pointer is global and outlives the test, so it is put back to null.
    gLinkWords = nullptr;
    zkClosePackage(p, 0);
}

// The shutdown report lists what is left. Shutting the kernel down ends
// this process's kernel, so the report runs in a child process.
TEST_F(ResourceTest, ShutdownReportListsLeakedResources) {
    // In this style the child process starts the test program anew and runs this test up to the
    // statement, instead of continuing from a bare fork, which is unreliable once other threads
    // exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    WritePackage("leak", TexturePackage(0x18));
    // The child copies its log to stderr, because that is where the expected text is searched. Its
    // exit code is 0 only if exactly one resource went through the free handler, so the leaked
    // resource must be freed as well as reported. _Exit ends the child without running destructors
    // or exit handlers after the kernel is gone.
    EXPECT_EXIT(
        {
            ZPackage *p = zkOpenPackage("leak");
            zLoadResource(p, "b.tex", ZRESOURCETYPE_TEXR, 2);
            zKernelShutdownBkgLoad();
            zShutdownKernel();
            std::fputs(LogText().c_str(), stderr);
            std::fflush(stderr);
            std::_Exit(gTestFrees == 1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0),
        "RESOURCE LEAKS DETECTED :\nResource #000,       Texture, Opened, PAK \"<UNKNOWN>\" \\(0x00000018\\), "
        "group 2, File \"<UNKNOWN>\"");
}

namespace {
// Shows whether the loader was called at all, which its result alone cannot, since 0 is also a
// valid answer.
int gArrayCalls = 0;
// Set by the test before each load: the number of streams the loader claims to have linked.
int gArrayResult = 0;
int StreamArray(ZPackage *) {
    ++gArrayCalls;
    return gArrayResult;
}
} // namespace

TEST_F(ResourceTest, AudioStreamArrayComesBeforeTheStreamFiles) {
    PackageWriter w(0x19);
    w.AddFile("music.str", ResourceImage(8, 0), {Tag("ASTR")});
    w.AddFile("speech.str", ResourceImage(8, 0), {Tag("ASTR")});
    WritePackage("streams", w);
    ZPackage *p = zkOpenPackage("streams");
    ASSERT_NE(p, nullptr);
    // SetUp registers nothing for this type, and without a handler the second load below could not
    // load the files singly.
    zkRegisterResourceHandlers(ZRESOURCETYPE_ASTR, TestLoadHandler, TestFreeHandler);
    zkRegisterAudioStreamArrayLoader(StreamArray);

    gArrayResult = 7; // the array linked seven streams: the files are not walked
    EXPECT_EQ(zLoadPackageResources(p, 1u << ZRESOURCETYPE_ASTR, 0, 0), 7);
    EXPECT_EQ(gArrayCalls, 1);
    // The test handler records each file it loads, so an empty list proves that the result of 7
    // came from the array loader alone.
    EXPECT_TRUE(gTestLoads.empty());

    gArrayResult = 0; // no array: every ASTR file is loaded on its own
    EXPECT_EQ(zLoadPackageResources(p, 1u << ZRESOURCETYPE_ASTR, 0, 0), 2);
    // The array loader is asked first on each load, even when it then has nothing to offer.
    EXPECT_EQ(gArrayCalls, 2);
    // Taken out again so that later loads of this type do not call the test's function.
    zkRegisterAudioStreamArrayLoader(nullptr);
    zkClosePackage(p, 0);
}
