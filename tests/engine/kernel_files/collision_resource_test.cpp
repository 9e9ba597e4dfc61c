// The collision-mesh and simulation-data resources through the resource
// table: grid meshes, sub-mesh hierarchies made self-contained, simulation
// data, and the damaged images they refuse.
#include <cstring>

#include "engine/collision/zcollision.h"
#include "files_fixture.h"
#include "tools/assetkit/simd_writer.h"

using assetkit::Bytes;
using assetkit::ByteWriter;
using assetkit::PackageWriter;
using assetkit::Tag;

namespace {

// Byte size of one mesh descriptor. A hierarchy lays its descriptors end to end, so with the root
// at 0 the sub-meshes start at 484, 968 and 1452.
constexpr std::uint32_t kDesc = 484;

// Overwrites four bytes in place without growing the buffer, so `at` + 4 must not pass the end of
// `b`.
void Put32(Bytes &b, std::size_t at, std::uint32_t v) { assetkit::WriteU32(b.data() + at, v); }
std::uint32_t Get32(const void *p, std::size_t at) { return assetkit::ReadU32(static_cast<const std::uint8_t *>(p) + at); }

// Appends one grid geometry (three vertices, one triangle, one cell) for
// the descriptor at `desc`: array offsets are written from the image start,
// the cell list from the descriptor, as the files store them.
void AddGrid(Bytes &img, std::uint32_t desc, float x) {
    // Writes through the reference to the image as it was on entry. The writer below works on its
    // own copy, which is why the descriptor has to be copied across at the end.
    auto put = [&](std::uint32_t field, std::uint32_t v) { Put32(img, desc + field, v); };
    put(60, 0);                   // layout: grid
    put(32, 1), put(36, 1), put(40, 1);
    put(128, 3), put(136, 1);     // vertex and triangle counts
    // The writer starts with the whole image, so its size is at once the next free offset from the
    // image start. For a lone 484-byte descriptor the vertices land at 484, the next float triple
    // at 520, the triangle at 532, the cell at 544 and its list at 560, 564 bytes in all.
    ByteWriter w;
    w.Raw(img);
    w.Align(4);
    put(96, static_cast<std::uint32_t>(w.Size()));
    for (float v : {x, 0.f, 0.f, x + 1, 0.f, 0.f, x, 1.f, 0.f}) w.F32(v);
    put(100, static_cast<std::uint32_t>(w.Size()));
    for (float v : {0.f, 0.f, 1.f}) w.F32(v);
    put(104, static_cast<std::uint32_t>(w.Size()));
    // Three vertex indices and a fourth short of zero. With three vertices the valid indices are 0
    // to 2.
    for (std::uint16_t v : {0, 1, 2, 0}) w.U16(v);
    w.U8(5), w.U8(0);             // material, edge flags
    w.Align(4);
    const std::uint32_t cell = static_cast<std::uint32_t>(w.Size());
    put(108, cell);
    // One triangle in the cell. The second word is the list offset, still zero because the list
    // comes after the cell and its position is not known yet; the short behind it is a triangle
    // index as well.
    w.I32(1), w.U32(0), w.U16(0), w.Zeros(6);
    const std::uint32_t list = static_cast<std::uint32_t>(w.Size());
    w.U16(0), w.U16(0);
    Bytes out = w.Take();
    // The descriptor fields were written into the old copy; carry them over.
    std::memcpy(out.data() + desc, img.data() + desc, kDesc);
    // Patched in the new buffer, since the cell lies beyond the end of the old one. For sub-mesh A
    // at 484 the list sits at 2012, so the stored value is 2012 - 484 = 1528.
    Put32(out, cell + 4, list - desc);
    img = std::move(out);
}

// With x = 10 the second vertex gets x = 11, which the load test looks for.
Bytes GridMesh() {
    Bytes img(kDesc, 0);
    AddGrid(img, 0, 10.f);
    return img;
}

// Root, a top-level ring of A and B, and C as B's only child.
Bytes Hierarchy() {
    // The four descriptors come first and the arrays follow from 1936 on, 80 bytes for each
    // sub-mesh. Links are offsets from the image start: 108 names the first top-level sub-mesh,
    // 112 the next in the ring, 120 the parent and 124 the first child. The parent words of A and
    // B stay 0, which is also the offset of the root.
    Bytes img(4 * kDesc, 0);
    const std::uint32_t a = kDesc, b = 2 * kDesc, c = 3 * kDesc;
    Put32(img, 60, 2);
    Put32(img, 108, a);
    Put32(img, a + 112, b), Put32(img, b + 112, a); // ring A -> B -> A
    Put32(img, b + 124, c);                          // B's child ring
    Put32(img, c + 112, c), Put32(img, c + 120, b);
    // The links written above survive these calls, because AddGrid touches other fields of the
    // descriptor and carries the rest over. The x values 1, 2 and 3 equal the descriptor's index,
    // so a test can tell from a vertex which sub-mesh it reached.
    AddGrid(img, a, 1.f);
    AddGrid(img, b, 2.f);
    AddGrid(img, c, 3.f);
    return img;
}

class CollisionResourceTest : public FilesTest {
protected:
    // Registration has to be repeated for every test, after the base set-up: the base tear-down
    // removes the handlers of the collision types again.
    void SetUp() override {
        FilesTest::SetUp();
        zcRegisterResourceHandlers();
    }
    // Loads `name` of type `type` from an opened and a resident package of
    // the image; returns the resident one (the opened one is freed).
    ZPackage *Package(const Bytes &image, const char *tag) {
        // Writes the image to coll.pc under a fixed name, so a test can afterwards open "coll" by
        // itself and read the same bytes from disk.
        PackageWriter w(0x90);
        w.AddFile("thing", image, {Tag(tag)});
        WritePackage("coll", w);
        return zkLoadPackage(nullptr, "coll", nullptr);
    }
};

} // namespace

// The same file is loaded twice, first inside a resident package and then through a package that
// is merely opened. The two differ in who owns the memory, and that decides what zFreeResource may
// release.
TEST_F(CollisionResourceTest, GridMeshLoadsInPlaceAndFromDisk) {
    ZPackage *resident = Package(GridMesh(), "CMES");
    ASSERT_NE(resident, nullptr);
    auto *mesh = reinterpret_cast<ZCollisionMesh *>(zLoadResource(resident, "thing", ZRESOURCETYPE_CMES, 0));
    ASSERT_NE(mesh, nullptr) << LogText();
    EXPECT_EQ(mesh->layout, ZCOLLISIONMESH_GRID);
    EXPECT_FLOAT_EQ(zCollisionMeshVertices(mesh)[1].x, 11.f);
    EXPECT_EQ(zCollisionMeshTriangles(mesh)[0].material, 5);
    const ZCollisionMeshCell *cell = zCollisionMeshCells(mesh);
    EXPECT_EQ(cell->count, 1);
    EXPECT_EQ(zCollisionMeshCellList(mesh, cell)[0], 0);
    // Taken after the load, so that the comparison below covers the free alone.
    const unsigned int used = zkHeapGetUsed();
    zFreeResource(reinterpret_cast<ZResource *>(mesh));
    EXPECT_EQ(zkHeapGetUsed(), used) << "a resident mesh is not freed";
    zkClosePackage(resident, 0);

    ZPackage *opened = zkOpenPackage("coll");
    ZResource *fromDisk = zLoadResource(opened, "thing", ZRESOURCETYPE_CMES, 0);
    ASSERT_NE(fromDisk, nullptr);
    // The copy read from disk is a heap block of its own: the pointer status goes from 1 to -1
    // when the resource is freed, unlike the resident mesh above.
    EXPECT_EQ(zkHeapGetPointerStatus(fromDisk), 1);
    zFreeResource(fromDisk);
    EXPECT_EQ(zkHeapGetPointerStatus(fromDisk), -1);
    zkClosePackage(opened, 0);
}

// A load rewrites image-relative offsets as descriptor-relative ones, and in a resident package it
// does so in the package's own memory. The second round therefore meets an image that is already
// converted and must leave it alone. For A the vertex offset becomes 1936 - 484 = 1452; converting
// twice would give 968.
TEST_F(CollisionResourceTest, HierarchyBecomesDescriptorRelativeOnce) {
    const Bytes image = Hierarchy();
    ZPackage *p = Package(image, "CMES");
    ASSERT_NE(p, nullptr);
    for (int round = 0; round < 2; ++round) {
        auto *root = reinterpret_cast<std::uint8_t *>(zLoadResource(p, "thing", ZRESOURCETYPE_CMES, 0));
        ASSERT_NE(root, nullptr) << LogText();
        for (std::uint32_t sub : {kDesc, 2 * kDesc, 3 * kDesc}) {
            const auto *mesh = reinterpret_cast<const ZCollisionMesh *>(root + sub);
            // The expected value comes from the untouched local image, not from the package's
            // copy, which the load has changed.
            EXPECT_EQ(mesh->vertexArray, Get32(image.data(), sub + 96) - sub) << sub;
            EXPECT_FLOAT_EQ(zCollisionMeshVertices(mesh)[0].x, static_cast<float>(sub / kDesc)) << sub;
            // The list offset counts from the descriptor in the file already, so here it is enough
            // that the list can still be reached after the other offsets were converted.
            EXPECT_EQ(zCollisionMeshCellList(mesh, zCollisionMeshCells(mesh))[0], 0);
        }
        // Ring links and the root as the first sub-mesh's parent, relative.
        EXPECT_EQ(static_cast<std::int32_t>(Get32(root, kDesc + 112)), static_cast<std::int32_t>(kDesc));
        // B at 968 links back to A at 484, so the relative link is negative: 484 - 968 = -484.
        // Hence the signed comparison.
        EXPECT_EQ(static_cast<std::int32_t>(Get32(root, 2 * kDesc + 112)), -static_cast<std::int32_t>(kDesc));
        EXPECT_EQ(static_cast<std::int32_t>(Get32(root, kDesc + 120)), -static_cast<std::int32_t>(kDesc));
        // C at 1452 has B at 968 as its parent, again a distance of -484.
        EXPECT_EQ(static_cast<std::int32_t>(Get32(root, 3 * kDesc + 120)), -static_cast<std::int32_t>(kDesc));
        zFreeResource(reinterpret_cast<ZResource *>(root)); // then loaded again from the same image
    }
    zkClosePackage(p, 0);
}

TEST_F(CollisionResourceTest, SimulationDataLoadsAndFrees) {
    // An 80-byte header, one 80-byte geometry record, two 64-byte bodies and one 144-byte joint.
    // The tables thus start at 80, 160 and 288, and the block ends at 432.
    Bytes block(80 + 80 + 2 * 64 + 144, 0);
    Put32(block, 32, 1);           // rag doll
    Put32(block, 52, 2);           // two bodies
    Put32(block, 56, 1);           // one joint
    Put32(block, 64, 80);          // geometry table
    Put32(block, 68, 160);         // body table
    Put32(block, 72, 288);         // joint table
    // The joint ties body 0 to body 1, both within the count of two.
    Put32(block, 288 + 4, 0), Put32(block, 288 + 8, 1);
    ZPackage *p = Package(block, "SIMD");
    ASSERT_NE(p, nullptr);
    ZResource *data = zLoadResource(p, "thing", ZRESOURCETYPE_SIMD, 0);
    ASSERT_NE(data, nullptr) << LogText();
    EXPECT_EQ(Get32(data, 68), 160u) << "the table words stay offsets from the block";
    // The resource is deliberately not freed first: closing the package has to take it off the
    // resource list, which the next line finds empty.
    zkClosePackage(p, 0);
    EXPECT_EQ(zGetNextAnyResource(nullptr), nullptr);
}

class MalformedCollisionResource : public CollisionResourceTest {};

TEST_F(MalformedCollisionResource, DamagedMeshesAreRefused) {
    const Bytes grid = GridMesh();
    // Read from the image instead of written as constants, so the damage still hits the right
    // records if AddGrid changes its layout.
    const std::uint32_t cell = Get32(grid.data(), 108), tri = Get32(grid.data(), 104);
    // Three 12-byte node records are appended at 564. Record 0 stays zero and the tree is entered
    // at node 1, whose child A is node 2. Bit 0x80 of the first byte marks child B as a leaf and
    // 0x40 child A; the child indices sit at bytes 8 and 10, and a leaf index of 0 means the
    // mesh's one triangle.
    const Bytes tree = [] {
        Bytes t = GridMesh();
        Put32(t, 60, 1); // a box tree over the same triangle
        const std::uint32_t nodes = static_cast<std::uint32_t>(t.size());
        t.resize(t.size() + 3 * 12, 0);
        Put32(t, 108, nodes);
        t[nodes + 12] = 0x80;                          // node 1: child B is a leaf
        t[nodes + 12 + 8] = 2;                         // child A: node 2
        t[nodes + 24] = 0xC0;                          // node 2: both leaves
        return t;
    }();
    const Bytes hierarchy = Hierarchy();
    // One 32-bit word to overwrite in a copy of `base`. The pointer also tells the loop which
    // image it has, so the base images must outlive the table.
    struct Case {
        const char *what;
        const Bytes *base;
        std::size_t at;
        std::uint32_t value;
    };
    // Some values are huge and some are just wrong for this small mesh: index 7 with three
    // vertices, triangle 9 with one triangle. In the ring cases the danger is an endless walk. If
    // B links to itself, following the ring from A never comes back to A, so the loader has to
    // notice that and give up.
    const Case cases[] = {
        {"vertex array past the end", &grid, 96, 0x7FFFFFF0u},
        {"vertex count", &grid, 128, 0x10000000u},
        {"negative triangle count", &grid, 136, 0xFFFFFFFFu},
        {"triangle names a missing vertex", &grid, tri, 7},
        {"cell count", &grid, 32, 0x00100000u},
        {"negative cells", &grid, 36, 0xFFFFFFFFu},
        {"cell list past the end", &grid, cell + 4, 0x00FFFFF0u},
        {"listed triangles without a list", &grid, cell + 4, 0},
        {"cell names a missing triangle", &grid, cell + 8, 9},
        {"tree loops back to its root", &tree, 0, 0},
        {"sub-mesh out of range", &hierarchy, 108, 0x7FFFFFF0u},
        {"ring not closed", &hierarchy, 2 * kDesc + 112, 0},
        {"ring runs into itself", &hierarchy, 2 * kDesc + 112, 2 * kDesc},
        {"child ring points back up", &hierarchy, 3 * kDesc + 112, kDesc},
    };
    for (const Case &c : cases) {
        Bytes bad = *c.base;
        // The loop in the tree needs two single bytes changed, so this case carries offset 0 as a
        // marker instead of a word to write.
        if (c.base == &tree && c.at == 0) {
            const std::uint32_t nodes = Get32(bad.data(), 108);
            // Clearing 0x80 turns child B of node 2 into an inner node, and its index 1 leads back
            // to the start: 1, 2, 1 and so on.
            bad[nodes + 24] = 0x40; // node 2: child B is node 1 again
            bad[nodes + 24 + 10] = 1;
        } else {
            Put32(bad, c.at, c.value);
        }
        // Emptied for every case, so that an error message left by the previous one cannot satisfy
        // the check.
        ClearLog();
        ZPackage *p = Package(bad, "CMES");
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(zLoadResource(p, "thing", ZRESOURCETYPE_CMES, 0), nullptr) << c.what;
        EXPECT_TRUE(LogHas("zLoadCollisionMesh: *** ERROR *** collision mesh")) << c.what << "\n" << LogText();
        zkClosePackage(p, 0);
        // Repeated from disk, because there the image is not part of a resident package and the
        // refusal must work on that path too.
        ZPackage *opened = zkOpenPackage("coll");
        EXPECT_EQ(zLoadResource(opened, "thing", ZRESOURCETYPE_CMES, 0), nullptr) << c.what;
        zkClosePackage(opened, 0);
    }
    // The intact tree loads.
    ZPackage *p = Package(tree, "CMES");
    // Shows that the tree case above fails because of its loop and not because of the way this
    // test builds trees.
    EXPECT_NE(zLoadResource(p, "thing", ZRESOURCETYPE_CMES, 0), nullptr) << LogText();
    zkClosePackage(p, 0);
    // Too short for a descriptor.
    p = Package(Bytes(100, 0), "CMES");
    // 100 bytes are fewer than the 484 of a descriptor, so the size has to be checked before any
    // field is read.
    EXPECT_EQ(zLoadResource(p, "thing", ZRESOURCETYPE_CMES, 0), nullptr);
    zkClosePackage(p, 0);
}

TEST_F(MalformedCollisionResource, DamagedSimulationDataIsRefused) {
    Bytes good(80 + 80 + 2 * 64 + 144, 0);
    // The same layout as in the loading test: two bodies, one joint, and tables at 80, 160 and 288
    // of a 432-byte block.
    Put32(good, 52, 2), Put32(good, 56, 1), Put32(good, 64, 80), Put32(good, 68, 160), Put32(good, 72, 288);
    Put32(good, 288 + 8, 1);
    struct Case {
        const char *what;
        std::size_t at;
        std::uint32_t value;
    };
    // Counts are judged against the block as well as by sign: 1000 joints of 144 bytes would need
    // 144000 bytes. The joint case uses the first bad index, 2, as the bodies are 0 and 1.
    const Case cases[] = {
        {"negative body count", 52, 0xFFFFFFFFu},
        {"body table past the end", 68, 0x7FFFFF00u},
        {"too many joints", 56, 1000},
        {"geometry index", 160 + 32, 50},
        {"combined chain loops", 80 + 8, 1}, // record 0 chains to next 0: itself
        {"joint body", 288 + 8, 2},
        {"header cut", 0, 0},
    };
    for (const Case &c : cases) {
        Bytes bad = good;
        // Offset 0 marks the truncation case. 60 bytes end inside the 80-byte header, before the
        // table offsets at 64 to 72.
        if (c.at == 0)
            bad.resize(60);
        else
            Put32(bad, c.at, c.value);
        ClearLog();
        ZPackage *p = Package(bad, "SIMD");
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(zLoadResource(p, "thing", ZRESOURCETYPE_SIMD, 0), nullptr) << c.what;
        EXPECT_TRUE(LogHas("zSimulationDataLoad: *** ERROR *** simulation data")) << c.what;
        zkClosePackage(p, 0);
    }
}

// What building a system relies on is checked at load too: a packaged
// description reaches creation without a second check, so an index one past
// its table (or before it) must never get that far.
TEST_F(MalformedCollisionResource, SimulationDataIndicesAreCheckedAtLoad) {
    assetkit::SimulationDataDesc d;
    d.geometry = {assetkit::SimSphere(5.0f, 2.0f)};
    d.bodies.resize(2);
    d.bodies[1].position = {30, 0, 0, 1};
    assetkit::SimJoint j;
    j.body1 = 0, j.body2 = 1;
    d.joints = {j};
    assetkit::SimController gearbox;
    // Parameter 30 makes the controller a gearbox. Parameter 25 names a driven body counted from
    // 1, so with two bodies 1 and 2 are valid, while 0 and 3 are the nearest wrong values.
    gearbox.params[30] = 2, gearbox.params[24] = 1, gearbox.params[25] = 2;
    d.controllers = {gearbox};
    // The builder emits one record more than the description has bodies and joints, hence three
    // bodies and two joints here. The joints start at 352 and the controllers at 640, and the
    // joint described above is the second record, at 352 + 144.
    const std::size_t jointAt = 80 + 80 + 3 * 64, controllerAt = jointAt + 2 * 144;
    struct Case {
        const char *what;
        // A plain function pointer, so the lambdas cannot capture and are handed both table
        // offsets instead.
        void (*spoil)(Bytes &b, std::size_t joint, std::size_t controller);
        // The text of the particular check. A refusal for some other reason would leave the case
        // unproven.
        const char *message;
    };
    const Case cases[] = {
        {"driven body 0 (one before the bodies)", [](Bytes &b, std::size_t, std::size_t c) { Put32(b, c + 16 + 4 * 25, 0); },
         "gearbox names a missing body"},
        {"driven body one past", [](Bytes &b, std::size_t, std::size_t c) { Put32(b, c + 16 + 4 * 25, 3); },
         "gearbox names a missing body"},
        {"controller body one past", [](Bytes &b, std::size_t, std::size_t c) { Put32(b, c + 4, 2); },
         "controller names a missing body"},
        {"joint on body record 0", [](Bytes &b, std::size_t jt, std::size_t) { Put32(b, jt + 144 + 4, 0); },
         "joint names a missing body"},
        {"bounds flag without bodies",
         [](Bytes &b, std::size_t, std::size_t) {
             // Joints and controllers are dropped together with the bodies; otherwise one of them
             // would name a missing body and could be refused before the bounds check is reached.
             b[36] = 0x2;
             Put32(b, 52, 0), Put32(b, 56, 0), Put32(b, 60, 0);
         },
         "too few body records for the bounds body"},
    };
    Bytes good = assetkit::BuildSimulationData(d);
    // The cases write at fixed offsets. If the builder's layout changes, the test stops here
    // instead of spoiling unrelated bytes.
    ASSERT_EQ(Get32(good.data(), 72), jointAt);
    ASSERT_EQ(Get32(good.data(), 76), controllerAt);
    {
        // The unspoiled data has to load, or the refusals below would prove nothing.
        ZPackage *p = Package(good, "SIMD");
        EXPECT_NE(zLoadResource(p, "thing", ZRESOURCETYPE_SIMD, 0), nullptr) << LogText();
        zkClosePackage(p, 0);
    }
    for (const Case &c : cases) {
        Bytes bad = good;
        c.spoil(bad, jointAt, controllerAt);
        ClearLog();
        ZPackage *p = Package(bad, "SIMD");
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(zLoadResource(p, "thing", ZRESOURCETYPE_SIMD, 0), nullptr) << c.what;
        EXPECT_TRUE(LogHas(c.message)) << c.what << "\n" << LogText();
        zkClosePackage(p, 0);
    }
}
