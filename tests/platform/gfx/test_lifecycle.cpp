// Reference counts, device loss and reset, and buffer locks.
#include <vector>

#include "gfx_fixture.h"
#include "platform/os/os.h"

using namespace gfxtest;

// Each call returns the new count, so the test can follow who holds what. The count covers the
// references the application sees; holds that the device takes through bindings are not in it.
TEST_F(GfxTest, ReleaseReturnsTheReferencesLeft)
{
    // The device holds the factory.
    EXPECT_EQ(factory->addRef(), 3u);
    // Two remain: the fixture's reference and the one the device took on the factory.
    EXPECT_EQ(factory->release(), 2u);

    EXPECT_EQ(device->addRef(), 2u);
    EXPECT_EQ(device->release(), 1u);

    Surface* back = nullptr;
    // The getter hands out a reference of its own, so the count is already 1 and addRef makes it
    // 2. It may fall to 0 here although the device goes on using the back buffer.
    ASSERT_EQ(device->getBackBuffer(0, 0, &back), OK);
    EXPECT_EQ(back->addRef(), 2u);
    EXPECT_EQ(back->release(), 1u);
    EXPECT_EQ(back->release(), 0u);

    Texture* tex = nullptr;
    ASSERT_EQ(device->createTexture(16, 16, 0, 0, FMT_A8R8G8B8, POOL_MANAGED, &tex), OK);
    // Asking for 0 levels gives the full chain down to one pixel: 16, 8, 4, 2 and 1, five levels.
    EXPECT_EQ(tex->getLevelCount(), 5u);
    Surface* level = nullptr;
    ASSERT_EQ(tex->getSurfaceLevel(2, &level), OK);
    SurfaceDesc d{};
    ASSERT_EQ(level->getDesc(&d), OK);
    // Each level halves the size, so level 2 of a 16-pixel texture is 16 / 4 = 4 pixels wide.
    EXPECT_EQ(d.width, 4u);
    // Binding to a stage adds nothing the caller sees.
    ASSERT_EQ(device->setTexture(0, tex), OK);
    EXPECT_EQ(tex->addRef(), 2u);
    EXPECT_EQ(tex->release(), 1u);
    Texture* got = nullptr;
    // getTexture adds a reference for the caller, which brings the count to 2; its release leaves
    // the 1 from creation.
    ASSERT_EQ(device->getTexture(0, &got), OK);
    EXPECT_EQ(got, tex);
    EXPECT_EQ(got->release(), 1u);
    // The texture's last release leaves the level usable while it is held,
    // bound or not.
    EXPECT_EQ(tex->release(), 0u);
    EXPECT_EQ(level->getDesc(&d), OK);
    // With the application's reference gone, this drops the device's binding as well, so the level
    // surface held here is what must keep the pixels alive.
    EXPECT_EQ(device->setTexture(0, nullptr), OK);
    EXPECT_EQ(level->getDesc(&d), OK);
    EXPECT_EQ(level->release(), 0u);

    VertexBuffer* vb = nullptr;
    ASSERT_EQ(device->createVertexBuffer(64, 0, 0, POOL_MANAGED, &vb), OK);
    EXPECT_EQ(vb->release(), 0u);
}

// Walks a device from working to lost, then to waiting for a reset, and back to working. A managed
// texture, a default-pool buffer, the back buffer and a changed render state are set up first, to
// see what survives and what stands in the way of the reset.
TEST_F(GfxTest, LossAndResetFollowTheDocumentedSequence)
{
    Texture* managed = nullptr;
    ASSERT_EQ(device->createTexture(4, 4, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &managed), OK);
    LockedRect lr{};
    ASSERT_EQ(managed->lockRect(0, &lr, nullptr, 0), OK);
    static_cast<uint32_t*>(lr.bits)[0] = 0xDEADBEEF;
    managed->unlockRect(0);
    VertexBuffer* dynamic = nullptr;
    ASSERT_EQ(device->createVertexBuffer(64, USAGE_DYNAMIC | USAGE_WRITEONLY, 0, POOL_DEFAULT, &dynamic), OK);
    Surface* back = nullptr;
    ASSERT_EQ(device->getBackBuffer(0, 0, &back), OK);
    // Moved away from its default, so that the reset can be seen to restore it.
    ASSERT_EQ(device->setRenderState(RS_FOGENABLE, 1), OK);

    EXPECT_EQ(device->testCooperativeLevel(), OK);
    // The argument is the number of polls that answer ERR_DEVICELOST. With 2, the third poll
    // answers ERR_DEVICENOTRESET; the present and the reset tried in between do not use up a poll.
    device->loseDevice(2);
    // Results are taken as the steps are listed and compared later. The order matters, because a
    // poll, a release or a reset changes what the next call returns.
    struct Step {
        const char* what;
        Result got, expected;
    };
    std::vector<Step> steps;
    steps.push_back({"first poll", device->testCooperativeLevel(), ERR_DEVICELOST});
    steps.push_back({"present while lost", device->present(nullptr, nullptr, nullptr, nullptr), ERR_DEVICELOST});
    // The buffer and the back buffer are held here too, yet the answer is ERR_DEVICELOST: being
    // lost is reported ahead of the held objects.
    steps.push_back({"reset while lost", device->reset(&params), ERR_DEVICELOST});
    steps.push_back({"second poll", device->testCooperativeLevel(), ERR_DEVICELOST});
    steps.push_back({"third poll", device->testCooperativeLevel(), ERR_DEVICENOTRESET});
    // Drawing and clearing on a lost device succeed and do nothing; buffers
    // still lock, so their contents can be saved before the reset.
    steps.push_back({"clear while lost", device->clear(0, nullptr, CLEAR_TARGET, 0, 1.0f, 0), OK});
    uint8_t* saved = nullptr;
    steps.push_back({"lock a default-pool buffer while lost", dynamic->lock(0, 0, &saved, LOCK_DISCARD), OK});
    dynamic->unlock();
    steps.push_back({"reset holding default pool and back buffer", device->reset(&params), ERR_INVALIDCALL});
    // A refused reset leaves the device where it was, so it can be tried again.
    steps.push_back({"still not reset", device->testCooperativeLevel(), ERR_DEVICENOTRESET});
    // The two obstacles go one at a time; with the buffer released, the back buffer alone still
    // blocks the reset.
    EXPECT_EQ(dynamic->release(), 0u);
    steps.push_back({"reset holding the back buffer", device->reset(&params), ERR_INVALIDCALL});
    EXPECT_EQ(back->release(), 0u);
    steps.push_back({"reset after releasing", device->reset(&params), OK});
    steps.push_back({"operational", device->testCooperativeLevel(), OK});
    for (const Step& s : steps) EXPECT_EQ(s.got, s.expected) << s.what;

    // Managed resources keep their contents; states are back to defaults.
    ASSERT_EQ(managed->lockRect(0, &lr, nullptr, LOCK_READONLY), OK);
    EXPECT_EQ(static_cast<uint32_t*>(lr.bits)[0], 0xDEADBEEFu);
    managed->unlockRect(0);
    // Both variables start with the opposite of the expected value, so a getter that wrote nothing
    // would fail the check.
    uint32_t fog = 1;
    device->getRenderState(RS_FOGENABLE, &fog);
    EXPECT_EQ(fog, 0u);
    uint32_t zenable = 0;
    device->getRenderState(RS_ZENABLE, &zenable);
    EXPECT_EQ(zenable, uint32_t(ZB_TRUE));
    EXPECT_EQ(managed->release(), 0u);

    // The reset device draws again.
    untexturedStates();
    clearTo(0xFF0000FF);
    EXPECT_EQ(drawQuad(0.5f, 0xFF00FF00), OK);
    // Green over the blue clear proves that the quad was drawn, not just accepted.
    EXPECT_TRUE(colourNear(pixel(32, 32), 0x00FF00, 0));
}

// A default-pool render target and a depth surface each block the reset. They are released in
// turn, and the reset succeeds only once both are gone.
TEST_F(GfxTest, ResetRejectsARenderTargetStillHeld)
{
    Texture* rt = nullptr;
    ASSERT_EQ(device->createTexture(32, 32, 1, USAGE_RENDERTARGET, FMT_X8R8G8B8, POOL_DEFAULT, &rt), OK);
    Surface* depth = nullptr;
    ASSERT_EQ(device->createDepthStencilSurface(32, 32, FMT_D16, MULTISAMPLE_NONE, &depth), OK);
    // One poll reports the loss; the second already says that the device may be reset.
    device->loseDevice(1);
    EXPECT_EQ(device->testCooperativeLevel(), ERR_DEVICELOST);
    EXPECT_EQ(device->testCooperativeLevel(), ERR_DEVICENOTRESET);
    EXPECT_EQ(device->reset(&params), ERR_INVALIDCALL);
    EXPECT_EQ(rt->release(), 0u);
    EXPECT_EQ(device->reset(&params), ERR_INVALIDCALL);
    EXPECT_EQ(depth->release(), 0u);
    EXPECT_EQ(device->reset(&params), OK);
}

// The device is not lost here: a reset is also the way to change the size of a working device.
TEST_F(GfxTest, ResetChangesTheBackBufferSize)
{
    // A copy, so that the fixture's own parameters keep the old size.
    PresentParameters p = params;
    p.backBufferWidth = 32;
    p.backBufferHeight = 16;
    ASSERT_EQ(device->reset(&p), OK);
    Surface* back = nullptr;
    ASSERT_EQ(device->getBackBuffer(0, 0, &back), OK);
    SurfaceDesc d{};
    back->getDesc(&d);
    EXPECT_EQ(d.width, 32u);
    EXPECT_EQ(d.height, 16u);
    back->release();
    Viewport vp{};
    // The viewport follows the new back buffer and covers it whole, instead of keeping the old
    // extent.
    device->getViewport(&vp);
    EXPECT_EQ(vp.width, 32u);
    EXPECT_EQ(vp.height, 16u);
}

// Locks are tried from a table against a managed vertex buffer, a dynamic one and an index buffer.
// A size of 0 reaches to the end of the buffer: offset 200 of 256 leaves 56 bytes, while 200 + 100
// = 300 runs past it. In the 64-byte index buffer, 60 + 8 = 68 is refused likewise.
TEST_F(GfxTest, BufferLockFlags)
{
    VertexBuffer* managed = nullptr;
    ASSERT_EQ(device->createVertexBuffer(256, 0, kLitFvf, POOL_MANAGED, &managed), OK);
    VertexBuffer* dynamic = nullptr;
    ASSERT_EQ(device->createVertexBuffer(256, USAGE_DYNAMIC | USAGE_WRITEONLY, kLitFvf, POOL_DEFAULT, &dynamic), OK);
    IndexBuffer* indices = nullptr;
    ASSERT_EQ(device->createIndexBuffer(64, 0, FMT_INDEX16, POOL_MANAGED, &indices), OK);

    uint8_t* p = nullptr;
    ASSERT_EQ(managed->lock(0, 0, &p, 0), OK);
    // A marker byte that later locks without discard have to find again.
    p[10] = 0x5A;
    managed->unlock();

    // The buffer is held as the common base type, so that one table can list vertex and index
    // buffers.
    struct Row {
        const char* what;
        Object* buffer;
        uint32_t offset, size, flags;
        Result expected;
    } rows[] = {
        {"whole buffer", managed, 0, 0, 0, OK},
        {"read-only", managed, 0, 0, LOCK_READONLY, OK},
        {"range", managed, 16, 32, 0, OK},
        {"to the end", managed, 200, 0, 0, OK},
        {"past the end", managed, 200, 100, 0, ERR_INVALIDCALL},
        {"offset past the end", managed, 300, 0, 0, ERR_INVALIDCALL},
        {"discard", dynamic, 0, 0, LOCK_DISCARD, OK},
        {"no-overwrite", dynamic, 64, 64, LOCK_NOOVERWRITE, OK},
        {"read-only with discard", dynamic, 0, 0, LOCK_READONLY | LOCK_DISCARD, ERR_INVALIDCALL},
        {"read-only with no-overwrite", dynamic, 0, 0, LOCK_READONLY | LOCK_NOOVERWRITE, ERR_INVALIDCALL},
        {"index discard", indices, 0, 0, LOCK_DISCARD, OK},
        {"index no-overwrite", indices, 8, 8, LOCK_NOOVERWRITE, OK},
        {"index read-only", indices, 0, 0, LOCK_READONLY, OK},
        {"index past the end", indices, 60, 8, 0, ERR_INVALIDCALL},
    };
    for (const Row& r : rows) {
        uint8_t* data = nullptr;
        Result got;
        // The pointer itself tells the kinds apart: what is not the index buffer is one of the two
        // vertex buffers, which makes the cast below valid.
        if (r.buffer == indices) {
            got = indices->lock(r.offset, r.size, &data, r.flags);
            if (got == OK) indices->unlock();
        } else {
            auto* vb = static_cast<VertexBuffer*>(r.buffer);
            got = vb->lock(r.offset, r.size, &data, r.flags);
            // A refused lock leaves nothing to unlock, so unlock is called on success alone; each
            // row then starts from an unlocked buffer.
            if (got == OK) {
                // The returned pointer starts at the offset, so the marker is at index 10 only for
                // offset 0; from offset 16, index 10 would be byte 26.
                if (vb == managed && r.offset == 0) { EXPECT_EQ(data[10], 0x5A) << r.what; }
                vb->unlock();
            }
        }
        EXPECT_EQ(got, r.expected) << r.what;
    }
    EXPECT_EQ(managed->unlock(), ERR_INVALIDCALL);  // nothing locked
    EXPECT_EQ(managed->release(), 0u);
    EXPECT_EQ(dynamic->release(), 0u);
    EXPECT_EQ(indices->release(), 0u);
}

// A dynamic buffer refilled with discard between two draws: both draws show
// their own vertices, because each draw reads its vertices when issued.
TEST_F(GfxTest, DiscardBetweenDrawsKeepsEachDrawsVertices)
{
    VertexBuffer* vb = nullptr;
    ASSERT_EQ(device->createVertexBuffer(4 * sizeof(LitVertex), USAGE_DYNAMIC | USAGE_WRITEONLY, kLitFvf,
                                         POOL_DEFAULT, &vb),
              OK);
    clearTo(0xFF000000);
    device->setVertexShader(kLitFvf);
    // Bound once for both halves: the binding must go on working when a discard gives the buffer
    // new contents.
    device->setStreamSource(0, vb, sizeof(LitVertex));
    // Both draws share one scene, so no end of scene comes between them to finish the first before
    // the refill.
    device->beginScene();
    for (int half = 0; half < 2; ++half) {
        LitVertex v[4];
        // Red for the left half, blue for the right. If the first draw read the refilled buffer,
        // the left half would lose its red.
        quad(v, 0.5f, half == 0 ? 0xFFFF0000 : 0xFF0000FF);
        // Left half first, then the right half.
        for (auto& x : v) x.x = half == 0 ? (x.x < 0 ? -1.0f : 0.0f) : (x.x < 0 ? 0.0f : 1.0f);
        uint8_t* p = nullptr;
        ASSERT_EQ(vb->lock(0, 0, &p, LOCK_DISCARD), OK);
        std::memcpy(p, v, sizeof v);
        vb->unlock();
        ASSERT_EQ(device->drawPrimitive(PT_TRIANGLESTRIP, 0, 2), OK);
    }
    device->endScene();
    // One sample in each half, compared with no tolerance.
    EXPECT_TRUE(colourNear(pixel(10, 32), 0xFF0000, 0));
    EXPECT_TRUE(colourNear(pixel(54, 32), 0x0000FF, 0));
    vb->release();
}

// Covers indices from a buffer and from user memory. A draw is refused when an index lies outside
// the declared range, when the list runs past the index buffer, or when the base vertex pushes a
// read past the vertex buffer.
TEST_F(GfxTest, IndexedDrawsCheckTheirIndices)
{
    VertexBuffer* vb = nullptr;
    IndexBuffer* ib = nullptr;
    ASSERT_EQ(device->createVertexBuffer(4 * sizeof(LitVertex), 0, kLitFvf, POOL_MANAGED, &vb), OK);
    ASSERT_EQ(device->createIndexBuffer(6 * 2, 0, FMT_INDEX16, POOL_MANAGED, &ib), OK);
    LitVertex v[4];
    quad(v, 0.5f, 0xFF00FF00);
    uint8_t* p = nullptr;
    vb->lock(0, 0, &p, 0);
    std::memcpy(p, v, sizeof v);
    vb->unlock();
    // The two triangles of a four-corner strip written as a list; the diagonal from 1 to 2 is
    // shared, and the highest index is 3.
    const uint16_t idx[6] = {0, 1, 2, 2, 1, 3};
    ib->lock(0, 0, &p, 0);
    std::memcpy(p, idx, sizeof idx);
    ib->unlock();
    clearTo(0xFF000000);
    device->setVertexShader(kLitFvf);
    device->setStreamSource(0, vb, sizeof(LitVertex));
    device->setIndices(ib, 0);
    device->beginScene();
    EXPECT_EQ(device->drawIndexedPrimitive(PT_TRIANGLELIST, 0, 4, 0, 2), OK);
    // Indices outside the declared vertex range, or past the index buffer.
    EXPECT_EQ(device->drawIndexedPrimitive(PT_TRIANGLELIST, 0, 3, 0, 2), ERR_INVALIDCALL);
    // Two triangles from start index 3 would need indices 3 to 8, but the buffer holds six, 0 to
    // 5.
    EXPECT_EQ(device->drawIndexedPrimitive(PT_TRIANGLELIST, 0, 4, 3, 2), ERR_INVALIDCALL);
    // A base vertex that reads past the vertex buffer.
    device->setIndices(ib, 1);
    // Index 3 plus base 1 is vertex 4, one past the four in the buffer.
    EXPECT_EQ(device->drawIndexedPrimitive(PT_TRIANGLELIST, 0, 4, 0, 2), ERR_INVALIDCALL);
    // Longer lists (their indices are checked several at a time): one index
    // past the range or below the minimum, wherever it stands, refuses the draw.
    uint16_t many[27];
    // The pattern 1, 2, 3 repeats through nine triangles, which is exactly the range allowed by a
    // minimum of 1 and three vertices.
    for (int k = 0; k < 27; ++k) many[k] = uint16_t(1 + k % 3);
    // The unchanged list has to pass, so that the refusals below can be put down to the one index
    // replaced.
    EXPECT_EQ(device->drawIndexedPrimitiveUP(PT_TRIANGLELIST, 1, 3, 9, many, FMT_INDEX16, v, sizeof(LitVertex)), OK);
    // The positions are the first index, both sides of the edge between two groups of eight, one
    // inside the second group, and the last, which falls in the remainder after 24.
    for (int at : {0, 7, 8, 13, 26}) {
        // 0 lies just below the minimum and 4 just above the last allowed vertex. 0xFFFF is the
        // largest 16-bit value, which a signed comparison would take for a negative number.
        for (uint16_t bad : {uint16_t(0), uint16_t(4), uint16_t(0xFFFF)}) {
            uint16_t list[27];
            std::memcpy(list, many, sizeof list);
            list[at] = bad;
            EXPECT_EQ(device->drawIndexedPrimitiveUP(PT_TRIANGLELIST, 1, 3, 9, list, FMT_INDEX16, v, sizeof(LitVertex)),
                      ERR_INVALIDCALL)
                << "index " << bad << " at " << at;
        }
    }
    device->endScene();
    // Green at the centre and near a corner shows that the accepted draws covered the picture and
    // the refused ones did not spoil it.
    EXPECT_TRUE(colourNear(pixel(32, 32), 0x00FF00, 0));
    EXPECT_TRUE(colourNear(pixel(2, 2), 0x00FF00, 0));
    device->setIndices(nullptr, 0);
    device->setStreamSource(0, nullptr, 0);
    vb->release();
    ib->release();
}

// Format and vertices are valid, so the open scene is the one condition in question. The second
// beginScene is refused without closing the first, as the last endScene still succeeds.
TEST_F(GfxTest, DrawsOutsideASceneAreRefused)
{
    LitVertex v[4];
    quad(v, 0.5f, 0xFFFFFFFF);
    device->setVertexShader(kLitFvf);
    EXPECT_EQ(device->drawPrimitiveUP(PT_TRIANGLESTRIP, 2, v, sizeof(LitVertex)), ERR_INVALIDCALL);
    EXPECT_EQ(device->endScene(), ERR_INVALIDCALL);
    EXPECT_EQ(device->beginScene(), OK);
    EXPECT_EQ(device->beginScene(), ERR_INVALIDCALL);
    EXPECT_EQ(device->endScene(), OK);
}

TEST_F(GfxTest, PresentCopiesTheBackBufferToTheMemoryImage)
{
    uint32_t w = 0, h = 0;
    // Before the first present there is no picture, and the image pointer is null.
    EXPECT_EQ(device->getPresentedImage(&w, &h), nullptr);
    clearTo(0xFF123456);
    ASSERT_EQ(device->present(nullptr, nullptr, nullptr, nullptr), OK);
    const uint32_t* img = device->getPresentedImage(&w, &h);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(w, W);
    EXPECT_EQ(h, H);
    // Rows follow each other without padding, so this is the pixel at x = 7, y = 5. The alpha byte
    // comes through as it was cleared.
    EXPECT_EQ(img[5 * W + 7], 0xFF123456u);
}

TEST_F(GfxTest, HeadlessDiscardingPresentKeepsEachPictureUntilTheNext)
{
    // Nothing shows the picture: the device may hand the back buffer's memory
    // over instead of copying it; what is presented must still be what was
    // drawn, whatever the next frame draws before its own present.
    device->release();
    // Cleared so that a failed creation below does not leave a pointer to the released device.
    device = nullptr;
    // Discard promises nothing about the back buffer after a present, which is what lets the
    // device give its memory away.
    params.swapEffect = SWAPEFFECT_DISCARD;
    ASSERT_EQ(factory->createDevice(0, DEVTYPE_HAL, nullptr, CREATE_SOFTWARE_VERTEXPROCESSING, &params, &device), OK);
    // The new device starts with default states, so those used for drawing are set again.
    untexturedStates();
    uint32_t w = 0, h = 0;
    // More than one frame is needed, since memory handed over in one present can come back as a
    // back buffer in a later one.
    for (uint32_t frame = 0; frame < 3; ++frame) {
        // A different colour for each frame: 0x402010, 0x804020 and 0xC06030. No channel overflows
        // into the next within three frames.
        const uint32_t colour = 0xFF000000u | (0x402010u * (frame + 1));
        clearTo(0xFF000000u);
        ASSERT_EQ(drawQuad(0.5f, 0xFFFFFFFF - frame), OK);  // over the whole picture
        // The corner is cleared after the quad, so the picture holds traces of both a draw and a
        // clear, in that order.
        const Rect corner{0, 0, 8, 8};
        ASSERT_EQ(device->clear(1, &corner, CLEAR_TARGET, colour, 1.0f, 0), OK);
        ASSERT_EQ(device->present(nullptr, nullptr, nullptr, nullptr), OK);
        clearTo(0xFF0000FFu);  // the next frame begins
        const uint32_t* img = device->getPresentedImage(&w, &h);
        ASSERT_NE(img, nullptr);
        ASSERT_EQ(w, W);
        EXPECT_EQ(img[0], colour) << frame;
        // The centre lies outside the 8x8 corner and shows the quad, whose blue is one lower in
        // each frame: FF, FE, FD.
        EXPECT_EQ(img[(H / 2) * W + W / 2], 0xFFFFFFFFu - frame) << frame;
    }
}

// A render target cannot be locked, so its pixels are copied to a system memory surface, and that
// one is locked instead.
TEST_F(GfxTest, ReadBackThroughASystemMemoryCopy)
{
    Texture* rt = nullptr;
    ASSERT_EQ(device->createTexture(16, 16, 1, USAGE_RENDERTARGET, FMT_X8R8G8B8, POOL_DEFAULT, &rt), OK);
    Surface* target = nullptr;
    rt->getSurfaceLevel(0, &target);
    LockedRect lr{};
    EXPECT_EQ(rt->lockRect(0, &lr, nullptr, 0), ERR_INVALIDCALL);  // render targets do not lock
    ASSERT_EQ(device->setRenderTarget(target, nullptr), OK);
    Viewport vp{};
    // Setting a render target also sets the viewport to its size, 16 here.
    device->getViewport(&vp);
    EXPECT_EQ(vp.width, 16u);
    ASSERT_EQ(device->clear(0, nullptr, CLEAR_TARGET, 0xFF00FF00, 1.0f, 0), OK);
    EXPECT_EQ(device->clear(0, nullptr, CLEAR_ZBUFFER, 0, 1.0f, 0), ERR_INVALIDCALL);  // no depth surface
    Surface* copy = nullptr;
    ASSERT_EQ(device->createImageSurface(16, 16, FMT_X8R8G8B8, &copy), OK);
    // Null rectangles with a count of 0 copy the whole surface, so both surfaces have the same
    // size and format.
    ASSERT_EQ(device->copyRects(target, nullptr, 0, copy, nullptr), OK);
    ASSERT_EQ(copy->lockRect(&lr, nullptr, LOCK_READONLY), OK);
    // With rows 16 pixels apart, index 17 is the second pixel of the second row. The top byte is
    // masked off, because the format has no alpha.
    EXPECT_EQ(static_cast<uint32_t*>(lr.bits)[17] & 0xFFFFFF, 0x00FF00u);
    copy->unlockRect();
    Surface* back = nullptr;
    device->getBackBuffer(0, 0, &back);
    Surface* depth = nullptr;
    // The target was set with no depth surface, so there is none to return and no reference to
    // release.
    ASSERT_EQ(device->getDepthStencilSurface(&depth), ERR_NOTFOUND);
    // The back buffer becomes the target again, which ends the binding of the texture before its
    // references are released.
    device->setRenderTarget(back, nullptr);
    back->release();
    copy->release();
    target->release();
    rt->release();
}

TEST_F(GfxTest, IndexedDrawsAddressVerticesThroughBaseAndMinimum)
{
    // Eight vertices: a red quad, then a green one. The indices 0..3 with a
    // base vertex of 4 draw the green one.
    VertexBuffer* vb = nullptr;
    IndexBuffer* ib = nullptr;
    ASSERT_EQ(device->createVertexBuffer(8 * sizeof(LitVertex), 0, kLitFvf, POOL_MANAGED, &vb), OK);
    ASSERT_EQ(device->createIndexBuffer(8 * 2, 0, FMT_INDEX16, POOL_MANAGED, &ib), OK);
    LitVertex v[8];
    quad(v, 0.5f, 0xFFFF0000);
    quad(v + 4, 0.5f, 0xFF00FF00);
    uint8_t* p = nullptr;
    vb->lock(0, 0, &p, 0);
    std::memcpy(p, v, sizeof v);
    vb->unlock();
    // Two triangles of the quad, after two unused indices.
    const uint16_t idx[8] = {99, 99, 0, 1, 2, 2, 1, 3};
    ib->lock(0, 0, &p, 0);
    std::memcpy(p, idx, sizeof idx);
    ib->unlock();
    clearTo(0xFF000000);
    device->setVertexShader(kLitFvf);
    device->setStreamSource(0, vb, sizeof(LitVertex));
    device->setIndices(ib, 4);
    device->beginScene();
    // Minimum 0, four vertices, start index 2, two triangles. The start skips both 99s, which
    // would be out of range if they were read; index 0 plus base 4 is vertex 4, the first green
    // one.
    EXPECT_EQ(device->drawIndexedPrimitive(PT_TRIANGLELIST, 0, 4, 2, 2), OK);
    device->endScene();
    EXPECT_TRUE(colourNear(pixel(32, 32), 0x00FF00, 0));

    // The same from user memory: indices 4..7 with a minimum index of 4.
    const uint16_t upIdx[6] = {4, 5, 6, 6, 5, 7};
    // The user memory is turned blue while the vertex buffer keeps its green copy, so the colour
    // tells which of them was read.
    v[4].diffuse = v[5].diffuse = v[6].diffuse = v[7].diffuse = 0xFF0000FF;
    clearTo(0xFF000000);
    device->beginScene();
    // The pointer is to the start of the array, not to the first vertex used: index 4 addresses
    // v[4], and the minimum of 4 just states the lowest index.
    EXPECT_EQ(device->drawIndexedPrimitiveUP(PT_TRIANGLELIST, 4, 4, 2, upIdx, FMT_INDEX16, v, sizeof(LitVertex)), OK);
    EXPECT_EQ(device->drawIndexedPrimitiveUP(PT_TRIANGLELIST, 4, 4, 2, upIdx, FMT_INDEX32, v, sizeof(LitVertex)),
              ERR_INVALIDCALL);
    device->endScene();
    EXPECT_TRUE(colourNear(pixel(32, 32), 0x0000FF, 0));
    // Drawing from user memory leaves no stream and no indices bound.
    VertexBuffer* bound = vb;
    uint32_t stride = 1;
    // The variables start with live values, so the checks below hold only if the getters write the
    // null pointers.
    device->getStreamSource(0, &bound, &stride);
    EXPECT_EQ(bound, nullptr);
    IndexBuffer* boundIb = ib;
    uint32_t base = 1;
    device->getIndices(&boundIb, &base);
    EXPECT_EQ(boundIb, nullptr);
    vb->release();
    ib->release();
}

// A windowed device takes what its parameters leave open from the window and the desktop, and
// writes it back into them. Full screen has no such source and must be told.
TEST(GfxWindow, HeadlessWindowGivesTheBackBufferItsSize)
{
    OSWindow* window = osCreateMainWindow("gfx test", 320, 200, nullptr);
    ASSERT_NE(window, nullptr);
    Factory* factory = createFactory(SDK_VERSION);
    PresentParameters pp;  // size and format left to the window and the desktop
    pp.windowed = true;
    Device* device = nullptr;
    ASSERT_EQ(factory->createDevice(0, DEVTYPE_HAL, window, CREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device), OK);
    EXPECT_EQ(pp.backBufferWidth, 320u);
    EXPECT_EQ(pp.backBufferHeight, 200u);
    DisplayMode desktop{};
    factory->getAdapterDisplayMode(0, &desktop);
    EXPECT_EQ(pp.backBufferFormat, desktop.format);
    // Full screen needs a size and a format of its own.
    PresentParameters full;
    full.windowed = false;
    Device* other = nullptr;
    EXPECT_EQ(factory->createDevice(0, DEVTYPE_HAL, window, CREATE_SOFTWARE_VERTEXPROCESSING, &full, &other),
              ERR_INVALIDCALL);
    full.backBufferWidth = 640;
    full.backBufferHeight = 480;
    full.backBufferFormat = FMT_R5G6B5;
    // A second device on the same window is accepted while the first exists, and hardware vertex
    // processing is accepted as well as software.
    ASSERT_EQ(factory->createDevice(0, DEVTYPE_HAL, window, CREATE_HARDWARE_VERTEXPROCESSING, &full, &other), OK);
    DisplayMode mode{};
    // A full-screen device reports its own mode, not that of the desktop.
    other->getDisplayMode(&mode);
    EXPECT_EQ(mode.width, 640u);
    EXPECT_EQ(mode.format, FMT_R5G6B5);
    // A headless window presents into memory only.
    ASSERT_EQ(device->clear(0, nullptr, CLEAR_TARGET, 0xFF204060, 1.0f, 0), OK);
    ASSERT_EQ(device->present(nullptr, nullptr, nullptr, nullptr), OK);
    uint32_t w = 0, h = 0;
    const uint32_t* img = device->getPresentedImage(&w, &h);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img[0], 0xFF204060u);
    // Exactly one vertex-processing flag.
    EXPECT_EQ(factory->createDevice(0, DEVTYPE_HAL, window,
                                    CREATE_SOFTWARE_VERTEXPROCESSING | CREATE_MIXED_VERTEXPROCESSING, &pp, &other),
              ERR_INVALIDCALL);
    // This still releases the full-screen device, as the refused creation above left the pointer
    // alone. Both devices go before the factory they hold, and the window goes last.
    EXPECT_EQ(other->release(), 0u);
    EXPECT_EQ(device->release(), 0u);
    EXPECT_EQ(factory->release(), 0u);
    osDestroyWindow(window);
}

TEST_F(GfxTest, RasterStatusAndDeviceInformation)
{
    // The position moves on between calls, so it is sampled several times. In the blank the line
    // is 0; outside it the line lies below the picture height.
    for (int i = 0; i < 20; ++i) {
        RasterStatus rs{};
        ASSERT_EQ(device->getRasterStatus(&rs), OK);
        if (rs.inVBlank)
            EXPECT_EQ(rs.scanLine, 0u);
        else
            EXPECT_LT(rs.scanLine, H);
    }
    // 64 shifted left by 20 is 64 MiB, a lower bound.
    EXPECT_GE(device->getAvailableTextureMem(), 64u << 20);
    Caps fromDevice{}, fromFactory{};
    ASSERT_EQ(device->getDeviceCaps(&fromDevice), OK);
    ASSERT_EQ(factory->getDeviceCaps(0, DEVTYPE_HAL, &fromFactory), OK);
    // Every byte is compared, padding included, which is why both structures are zeroed first.
    EXPECT_EQ(std::memcmp(&fromDevice, &fromFactory, sizeof(Caps)), 0);
    DisplayMode m{}, desktop{};
    ASSERT_EQ(device->getDisplayMode(&m), OK);  // windowed: the desktop's
    factory->getAdapterDisplayMode(0, &desktop);
    EXPECT_EQ(m.width, desktop.width);
    EXPECT_EQ(m.format, desktop.format);
}

TEST(GfxPresent, EveryBackBufferFormatReachesTheMemoryImage)
{
    // Narrow channels are widened by repeating their top bits. Green 0x80 is 32 in six bits and
    // comes back as 128 + 2 = 0x82; in five bits it is 16 and becomes 128 + 4 = 0x84. Blue 0x40 is
    // 8 in five bits and becomes 64 + 2 = 0x42. The alpha byte reads FF for each format.
    struct Row {
        Format format;
        uint32_t expected;  // the clear colour 0xFFFF8040 as the format keeps it
    } rows[] = {
        {FMT_X8R8G8B8, 0xFFFF8040}, {FMT_A8R8G8B8, 0xFFFF8040}, {FMT_R5G6B5, 0xFFFF8242},
        {FMT_X1R5G5B5, 0xFFFF8442}, {FMT_A1R5G5B5, 0xFFFF8442},
    };
    Factory* factory = createFactory(SDK_VERSION);
    for (const Row& r : rows) {
        SCOPED_TRACE(formatName(r.format));
        PresentParameters pp;
        pp.backBufferWidth = 8;
        pp.backBufferHeight = 4;
        pp.backBufferFormat = r.format;
        Device* device = nullptr;
        ASSERT_EQ(factory->createDevice(0, DEVTYPE_HAL, nullptr, CREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device), OK);
        ASSERT_EQ(device->clear(0, nullptr, CLEAR_TARGET, 0xFFFF8040, 1.0f, 0), OK);
        ASSERT_EQ(device->present(nullptr, nullptr, nullptr, nullptr), OK);
        uint32_t w = 0, h = 0;
        const uint32_t* img = device->getPresentedImage(&w, &h);
        ASSERT_NE(img, nullptr);
        // The last pixel, index 31 of 8x4, would be wrong if rows were stepped at the wrong
        // distance.
        EXPECT_EQ(img[w * h - 1], r.expected) << std::hex << img[w * h - 1];
        device->release();
    }
    factory->release();
}

// What blocks a reset is what the application holds: a render-target texture
// released by the application but still bound on a stage, or a dynamic
// buffer still bound as the stream, does not, as the reset drops bindings.
TEST_F(GfxTest, ResetIgnoresReleasedObjectsStillBound)
{
    Texture* rt = nullptr;
    ASSERT_EQ(device->createTexture(32, 32, 1, USAGE_RENDERTARGET, FMT_X8R8G8B8, POOL_DEFAULT, &rt), OK);
    VertexBuffer* vb = nullptr;
    ASSERT_EQ(device->createVertexBuffer(256, USAGE_DYNAMIC | USAGE_WRITEONLY, kLitFvf, POOL_DEFAULT, &vb), OK);
    ASSERT_EQ(device->setTexture(0, rt), OK);
    ASSERT_EQ(device->setStreamSource(0, vb, sizeof(LitVertex)), OK);
    device->loseDevice(1);
    EXPECT_EQ(device->testCooperativeLevel(), ERR_DEVICELOST);
    // The device is now ready for a reset, so this refusal comes from the two objects still held.
    EXPECT_EQ(device->reset(&params), ERR_INVALIDCALL);
    EXPECT_EQ(rt->release(), 0u);
    EXPECT_EQ(vb->release(), 0u);
    // Handing a released, still bound texture out again makes it held again.
    Texture* again = nullptr;
    ASSERT_EQ(device->getTexture(0, &again), OK);
    // The same object comes back although its count had reached 0: the binding on the stage kept
    // it alive.
    EXPECT_EQ(again, rt);
    EXPECT_EQ(device->reset(&params), ERR_INVALIDCALL);
    // The count goes from 1 back to 0, and the texture is again held by its binding alone.
    EXPECT_EQ(again->release(), 0u);
    EXPECT_EQ(device->reset(&params), OK);
    // The old pointer serves as a value other than null for the getter to overwrite; it is not
    // followed, since the reset has dropped the last hold on the texture.
    Texture* none = rt;
    device->getTexture(0, &none);
    EXPECT_EQ(none, nullptr);
}
