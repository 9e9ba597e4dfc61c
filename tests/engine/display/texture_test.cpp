// Textures: TEXR images of every format through the asset kit's writer, bad
// images, frames and their timing, binding, CPU access, and the rebuild
// around a display stop.
#include <gtest/gtest.h>

#include <cstring>

#include "display_test_support.h"
#include "engine/display/displaystate.h"
#include "engine/display/renderstate.h"
#include "engine/display/texture.h"
#include "tools/assetkit/texr_writer.h"

using namespace gfx;
using assetkit::TexrWriter;
using dtest::MemTexture;

namespace {

class TextureTest : public ::testing::Test, public dtest::Fixture {
 protected:
  // The doubled blend flag is what makes the binding test see the MODULATE2X operations. The link
  // is cleared last so that device calls made during this setup do not count in a test.
  void SetUp() override {
    zdDisplayState.doubledBlend = 1;
    zResetRenderStates();
    zApplyTextureColourMode();
    zInitTextures();
    link.clear();
  }
  // GoogleTest also runs this after a failed ASSERT, so textures made up to that point are still
  // released. The live count is checked only after the deletions, so a texture that
  // zdDeleteTexture releases incompletely shows up here.
  void TearDown() override {
    for (ZTexture* t : made) zdDeleteTexture(t);
    EXPECT_EQ(MemTexture::live, 0) << "device textures left behind";
  }
  // A refused image gives null and is not recorded, so the list holds only textures that need
  // deleting.
  ZTexture* load(const assetkit::Bytes& image) {
    ZTexture* t = zdLoadTexture(image.data(), image.size());
    if (t) made.push_back(t);
    return t;
  }
  // The cast is unchecked: the frame must exist and its texture must have been created by the test
  // link.
  static MemTexture* frame(ZTexture* t, int i) { return static_cast<MemTexture*>(t->frameTextures[i]); }
  // These are owned until TearDown. A test that deletes one itself must also take it out of the
  // list, or it is deleted twice.
  std::vector<ZTexture*> made;
};

// Each byte of the step differs, so neighbouring texels differ and a wrong row, level or channel
// order is noticed. The sum wraps at 32 bits, and the mask cuts it to what a 16-bit format can
// hold.
std::vector<uint32_t> ramp(size_t n, uint32_t base, uint32_t mask = 0xFFFFFFFFu) {
  std::vector<uint32_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = (base + uint32_t(i) * 0x01020305u) & mask;
  return v;
}

TEST_F(TextureTest, DirectFormatsCopyEveryFrameAndLevel) {
  const struct {
    uint32_t format;
    Format device;
    uint32_t mask;
  } formats[] = {
      {assetkit::kTexr8888ARGB, FMT_A8R8G8B8, 0xFFFFFFFFu},
      {assetkit::kTexr1555ARGB, FMT_A1R5G5B5, 0xFFFFu},
      {assetkit::kTexr4444ARGB, FMT_A4R4G4B4, 0xFFFFu},
  };
  for (const auto& f : formats) {
    TexrWriter w(8, 4, f.format, 3);  // levels 8x4, 4x2, 2x1
    const auto a = ramp(w.TexelCount(), 0x10203040u, f.mask);
    const auto b = ramp(w.TexelCount(), 0x55667788u, f.mask);
    ASSERT_TRUE(w.AddFrame(10, a));
    ASSERT_TRUE(w.AddFrame(20, b));
    w.SetUserWord(7);
    w.SetGroup(3);
    w.SetBlendMode(2);
    ZTexture* t = load(w.Build());
    ASSERT_NE(t, nullptr) << f.format;
    EXPECT_EQ(t->format, f.format);
    EXPECT_EQ(t->texelCount, 32 + 8 + 2);
    EXPECT_EQ(t->frames, 2);
    // The total is the sum of the frame times, 10 + 20.
    EXPECT_EQ(t->totalTime, 30);
    EXPECT_EQ(t->frameTimes[1], 20);
    EXPECT_EQ(t->userWord, 7);
    EXPECT_EQ(t->resource.group, 3);
    EXPECT_EQ(t->blendMode, 2);
    EXPECT_EQ(t->currentTexture, t->frameTextures[0]);
    EXPECT_EQ(frame(t, 0)->format_, f.device);
    // Level 1 texel (3, 1) of frame 1 and level 2 texel (1, 0) of frame 0.
    EXPECT_EQ(frame(t, 1)->texel(1, 3, 1), b[32 + 1 * 4 + 3]);
    EXPECT_EQ(frame(t, 0)->texel(2, 1, 0), a[32 + 8 + 1]);
    // The last texel of level 0 is 3 * 8 + 7 = 31.
    EXPECT_EQ(frame(t, 0)->texel(0, 7, 3), a[31]);
  }
}

TEST_F(TextureTest, PalettesOfBothSizesAreExpanded) {
  std::vector<uint32_t> palette(256);
  for (uint32_t i = 0; i < 256; ++i) palette[i] = 0xFF000000u | i * 0x010101u;

  TexrWriter w256(4, 4, assetkit::kTexr256Palette, 2);
  w256.SetPalette(palette);
  std::vector<uint32_t> idx(w256.TexelCount());
  // With 16 + 4 = 20 texels the largest index is 19 * 13 = 247, so no two texels share an index
  // and a misplaced one cannot pass unnoticed.
  for (size_t i = 0; i < idx.size(); ++i) idx[i] = uint32_t(i * 13 % 256);
  ASSERT_TRUE(w256.AddFrame(1, idx));
  ZTexture* t = load(w256.Build());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(frame(t, 0)->format_, FMT_A8R8G8B8);
  // Texel (2, 1) is number 1 * 4 + 2 = 6, with index 78, which the palette turns into 0xFF4E4E4E.
  EXPECT_EQ(frame(t, 0)->texel(0, 2, 1), palette[idx[6]]);
  // Level 1 is 2x2 and starts after the 16 texels of level 0. Its last texel is number 19, with
  // index 247.
  EXPECT_EQ(frame(t, 0)->texel(1, 1, 1), palette[idx[16 + 3]]);

  // Sixteen colours, three wide: each row ends in a byte with an unused high
  // nibble, and the one-texel-wide level writes only its low-nibble texel.
  TexrWriter w16(3, 2, assetkit::kTexr16Palette, 2);
  w16.SetPalette({0xFF000000u, 0xFF111111u, 0xFF222222u, 0xFF333333u, 0xFF444444u, 0xFF555555u,
                  0xFF666666u, 0xFF777777u, 0xFF888888u, 0xFF999999u, 0xFFAAAAAAu, 0xFFBBBBBBu,
                  0xFFCCCCCCu, 0xFFDDDDDDu, 0xFFEEEEEEu, 0xFFFFFFFFu});
  // Seven indices make a frame: six for the 3x2 level and one for the 1x1 level.
  ASSERT_TRUE(w16.AddFrame(5, {1, 2, 3, 4, 5, 6, 15}));
  ASSERT_TRUE(w16.AddFrame(5, {9, 8, 7, 6, 5, 4, 14}));
  const assetkit::Bytes image = w16.Build();
  // The parts are the header, two frame times of 4 bytes, sixteen palette entries of 4 bytes, and
  // for each frame two rows of two bytes plus one byte for the small level. That makes 110 bytes.
  EXPECT_EQ(image.size(), 28u + 8 + 64 + 2 * (2 * 2 + 1));
  ZTexture* p = load(image);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(frame(p, 0)->texel(0, 0, 0), 0xFF111111u);
  EXPECT_EQ(frame(p, 0)->texel(0, 2, 0), 0xFF333333u);
  // Texel (1, 1) is number 1 * 3 + 1 = 4 and holds index 5. Reading the rows as packed without the
  // unused nibble would give another colour here.
  EXPECT_EQ(frame(p, 0)->texel(0, 1, 1), 0xFF555555u);
  EXPECT_EQ(frame(p, 1)->texel(0, 0, 1), 0xFF666666u);
  EXPECT_EQ(frame(p, 1)->texel(1, 0, 0), 0xFFEEEEEEu);
  // Nothing was written beyond the one texel of that level's row.
  EXPECT_EQ(frame(p, 0)->texel(1, 0, 0), 0xFFFFFFFFu);
  const MemTexture::Level& lv = frame(p, 0)->levels_[1];
  // The one 32-bit texel takes bytes 0 to 3, so byte 4 is the first one after it and must keep its
  // fill value.
  EXPECT_EQ(lv.bytes[4], 0xCD);
}

TEST_F(TextureTest, SixteenColourImagesOfTheStatedSizeLoadWithOneTexelWideLevels) {
  // 4x4 with three levels is 16 + 4 + 1 texels: the format states 21 / 2 = 10
  // index bytes a frame, while the 1x1 level is read as a whole byte (11).
  TexrWriter w(4, 4, assetkit::kTexr16Palette, 3);
  std::vector<uint32_t> palette(16);
  for (uint32_t i = 0; i < 16; ++i) palette[i] = 0xFF000000u | i * 0x111111u;
  w.SetPalette(palette);
  std::vector<uint32_t> idx(w.TexelCount());
  // The indices run from 1 to 15 and never use 0, so colour 0 in the loaded texture can only come
  // from data that was not there.
  for (size_t i = 0; i < idx.size(); ++i) idx[i] = uint32_t(1 + i % 15);
  ASSERT_TRUE(w.AddFrame(1, idx));
  assetkit::Bytes image = w.Build();
  // The 11 bytes of the frame are 4 rows of 2, 2 rows of 1, and 1 for the single texel.
  ASSERT_EQ(image.size(), 28u + 4 + 64 + 11);
  image.pop_back();  // the size the format states
  ZTexture* t = load(image);
  ASSERT_NE(t, nullptr) << log();
  EXPECT_EQ(frame(t, 0)->texel(0, 3, 3), palette[idx[15]]);
  EXPECT_EQ(frame(t, 0)->texel(1, 1, 1), palette[idx[16 + 3]]);
  // The writer stored index 1 + 20 % 15 = 6 for this texel, but its byte was the one removed.
  EXPECT_EQ(frame(t, 0)->texel(2, 0, 0), palette[0]) << "the row past the data reads as index 0";
  // One byte less than the stated size is still cut short.
  image.pop_back();
  // The log must be emptied so that the message found below belongs to this load.
  log().clear();
  EXPECT_EQ(load(image), nullptr);
  EXPECT_TRUE(logged("zdLoadTexture: Texture data is truncated")) << log();
}

TEST_F(TextureTest, MalformedImagesAreRefusedWithAMessage) {
  // The base image is 28 + 4 + 64 = 96 bytes long. Each case below damages one thing in it, so the
  // refusal has a single cause.
  TexrWriter good(4, 4, assetkit::kTexr8888ARGB, 1);
  ASSERT_TRUE(good.AddFrame(0, std::vector<uint32_t>(16, 0xFFFFFFFFu)));
  const assetkit::Bytes base = good.Build();

  // Overwrites one header field in a copy and leaves the base intact. The low bytes of the value
  // are copied, so a one-byte field such as the level count at 14 or the frame count at 15 relies
  // on little-endian order.
  const auto patched = [&](size_t offset, uint32_t value, size_t bytes) {
    assetkit::Bytes b = base;
    std::memcpy(b.data() + offset, &value, bytes);
    return b;
  };
  const struct {
    const char* name;
    assetkit::Bytes image;
    const char* message;
  } cases[] = {
      {"empty", {}, "zdLoadTexture: Texture image is too short (0 bytes)"},
      {"header cut", assetkit::Bytes(base.begin(), base.begin() + 20), "too short"},
      {"frame times cut", assetkit::Bytes(base.begin(), base.begin() + 29), "too short"},
      {"pixels cut", assetkit::Bytes(base.begin(), base.end() - 1), "truncated"},
      {"format 2", patched(8, 2, 4), "zMakeTextureSurface: Unknown texture format '2'"},
      {"format 24", patched(8, 24, 4), "Unknown texture format '24'"},
      {"format huge", patched(8, 0x7FFFFFFF, 4), "Unknown texture format"},
      {"width 0", patched(0, 0, 4), "Bad texture size"},
      {"negative height", patched(4, 0xFFFFFFF0u, 4), "Bad texture size"},
      {"huge width", patched(0, 1u << 20, 4), "Bad texture size"},
      {"no levels", patched(14, 0, 1), "Bad texture size"},
      {"no frames", patched(15, 0, 1), "Bad texture size"},
      {"more frames than data", patched(15, 200, 1), "too short"},
      {"more levels than data", patched(14, 9, 1), "truncated"},
  };
  // The log is cleared for each case, since several share a message and an earlier one would
  // otherwise satisfy a later check.
  for (const auto& c : cases) {
    log().clear();
    EXPECT_EQ(load(c.image), nullptr) << c.name;
    EXPECT_TRUE(logged(c.message)) << c.name << ": " << log();
  }
  EXPECT_EQ(MemTexture::live, 0);
}

// A load that fails halfway must release the frames it already made. The null result leaves
// nothing for the fixture to delete, so the loader itself has to do this.
TEST_F(TextureTest, DeviceRefusalFreesWhatWasMade) {
  TexrWriter w(2, 2, assetkit::kTexr8888ARGB, 1);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(w.AddFrame(1, std::vector<uint32_t>(4, 0)));
  link.createFailuresAfter = 2;  // the third frame's texture is refused
  EXPECT_EQ(load(w.Build()), nullptr);
  EXPECT_TRUE(logged("zMakeTextureSurface: Could not create texture interface for (2x2), 1 levels, 1 format"));
  EXPECT_EQ(MemTexture::live, 0);
}

// An index is reduced modulo the frame count to a value from 0 to 3, also when negative: -1 is
// frame 3, -5 wraps past the start to frame 3 again, and 8 is frame 0.
TEST_F(TextureTest, FramesWrapAndCountFromTheEnd) {
  TexrWriter w(2, 2, assetkit::kTexr8888ARGB, 1);
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(w.AddFrame(1, std::vector<uint32_t>(4, uint32_t(i))));
  ZTexture* t = load(w.Build());
  ASSERT_NE(t, nullptr);
  const struct {
    int32_t index, frame;
  } cases[] = {{-1, 3}, {-4, 0}, {5, 1}, {3, 3}, {-5, 3}, {8, 0}};
  for (const auto& c : cases) {
    zdSetTextureFrame(t, c.index);
    EXPECT_EQ(t->currentFrame, c.frame) << c.index;
    EXPECT_EQ(t->currentTexture, t->frameTextures[c.frame]);
  }
  t->changed = 0;
  // The last case above left frame 0 current, so this selects the same frame and must not mark the
  // texture as changed.
  zdSetTextureFrame(t, 0);
  EXPECT_EQ(t->changed, 0);  // already current
}

// The times 10, 20 and 30 make frame 0 last from 0 up to 10, frame 1 up to 30 and frame 2 up to
// 60, each end excluded. Other times wrap by the total of 60: 125 becomes 5 and gives frame 0, and
// -5 becomes 55 and gives frame 2.
TEST_F(TextureTest, FrameAtTime) {
  TexrWriter w(2, 2, assetkit::kTexr8888ARGB, 1);
  for (int32_t time : {10, 20, 30}) ASSERT_TRUE(w.AddFrame(time, std::vector<uint32_t>(4, 0)));
  ZTexture* t = load(w.Build());
  ASSERT_NE(t, nullptr);
  const struct {
    int32_t time, frame;
  } cases[] = {{0, 0}, {9, 0}, {10, 1}, {29, 1}, {30, 2}, {59, 2}, {60, 0}, {-5, 2}, {-60, 0}, {125, 0}};
  for (const auto& c : cases) EXPECT_EQ(zdGetTextureFrameAtTime(t, c.time), c.frame) << c.time;
  zdSetTextureFrameAtTime(t, 45);
  EXPECT_EQ(t->currentFrame, 2);

  // Frame times that fall short of the total keep the current frame.
  t->totalTime = 100;
  // The frame times add up to 60, so 70 lies in none of them, and the answer is frame 2 as
  // selected just before.
  EXPECT_EQ(zdGetTextureFrameAtTime(t, 70), 2);
  // A single frame, or no total time, always gives frame 0.
  t->totalTime = 0;
  // By the frame times alone 15 would be frame 1, and the current frame is 2, so a result of 0
  // shows that neither was used.
  EXPECT_EQ(zdGetTextureFrameAtTime(t, 15), 0);
}

TEST_F(TextureTest, PixelAccessOnlyForThe32BitPaletteFormats) {
  uint32_t pixels[2] = {0x11111111u, 0x22222222u};
  // A direct format is ignored without an error, and the pixel keeps its value.
  zdSetTexturePixel(ZTEXTUREFORMAT_8888ARGB, pixels, 1, 1, 2, 3, 4);
  EXPECT_EQ(pixels[1], 0x22222222u);
  zdSetTexturePixel(ZTEXTUREFORMAT_256PALETTE_8888ARGB, pixels, 1, 0x12, 0x34, 0x56, 0x78);
  // The arguments come as red, green, blue, alpha and are packed with alpha in the top byte, then
  // red, green and blue.
  EXPECT_EQ(pixels[1], 0x78123456u);
  int32_t r = -1, g = -1, b = -1, a = -1;
  // The ABGR format reads the same byte order as the ARGB one, so it returns the four values just
  // written.
  zdGetTexturePixel(ZTEXTUREFORMAT_16PALETTE_8888ABGR, pixels, 1, &r, &g, &b, &a);
  EXPECT_EQ(r, 0x12);
  EXPECT_EQ(g, 0x34);
  EXPECT_EQ(b, 0x56);
  EXPECT_EQ(a, 0x78);
  r = -1;
  zdGetTexturePixel(ZTEXTUREFORMAT_4444ARGB, pixels, 1, &r, &g, &b, &a);
  // For a format that is not handled the outputs are not written, so callers must set them
  // beforehand.
  EXPECT_EQ(r, -1);
}

TEST_F(TextureTest, BindingSendsOnceAndCallsTheCallbacks) {
  TexrWriter w(2, 2, assetkit::kTexr8888ARGB, 1);
  ASSERT_TRUE(w.AddFrame(1, std::vector<uint32_t>(4, 0)));
  ASSERT_TRUE(w.AddFrame(1, std::vector<uint32_t>(4, 1)));
  ZTexture* t = load(w.Build());
  ZTexture* u = load(w.Build());
  ASSERT_TRUE(t && u);

  // The callbacks are plain functions without captures, so they reach this record through the user
  // pointer. It has to outlive each binding that can still call them.
  struct Seen {
    std::vector<std::string> events;
  } seen;
  zdSetTextureCallback(t, 0, [](ZTexture*, int32_t stage, void* user) {
    static_cast<Seen*>(user)->events.push_back("bind" + std::to_string(stage));
  }, &seen);
  zdSetTextureCallback(t, 1, [](ZTexture*, int32_t stage, void* user) {
    static_cast<Seen*>(user)->events.push_back("unbind" + std::to_string(stage));
  }, &seen);
  zdSetTextureCallback(t, 2, nullptr, nullptr);  // changes nothing
  // An unknown callback slot must not overwrite the bind callback with the null passed to it.
  EXPECT_NE(t->bindCallback, nullptr);

  EXPECT_EQ(zdSetTexture(0, t), 1);
  EXPECT_EQ(link.stageTexture[0], t->frameTextures[0]);
  // Doubled blend with the default colour mode 1: a textured stage 0
  // modulates doubled, a cleared one shows the diffuse colour alone.
  EXPECT_EQ(link.tss.at({0, TSS_COLOROP}), TOP_MODULATE2X);
  EXPECT_EQ(link.tss.at({0, TSS_ALPHAOP}), TOP_MODULATE2X);
  link.clear();
  EXPECT_EQ(zdSetTexture(0, t), 1);
  EXPECT_EQ(link.count("texture"), 0u);  // already shown
  zdSetTextureFrame(t, 1);
  EXPECT_EQ(zdSetTexture(0, t), 1);  // the frame changed: sent again
  EXPECT_EQ(link.stageTexture[0], t->frameTextures[1]);
  // Replacing t runs its unbind callback. No callbacks were set on u, so binding and clearing it
  // adds no events.
  EXPECT_EQ(zdSetTexture(0, u), 1);
  EXPECT_EQ(zdSetTexture(0, nullptr), 1);
  EXPECT_EQ(link.stageTexture[0], nullptr);
  EXPECT_EQ(link.tss.at({0, TSS_COLOROP}), TOP_SELECTARG2);
  // The pair in the middle shows t being unbound and bound again while it stayed on the same
  // stage.
  EXPECT_EQ((std::vector<std::string>{"bind0", "unbind0", "bind0", "unbind0"}), seen.events);

  // The value 1 leaves the stage alone; a disabled stage refuses.
  link.clear();
  // The value is a marker and not a texture, so it must be recognised before anything is read
  // through the pointer.
  EXPECT_EQ(zdSetTexture(0, reinterpret_cast<ZTexture*>(1)), 1);
  EXPECT_TRUE(link.calls.empty());
  zdSetRenderState(ZRENDERSTATE_STAGEENABLE, 1, 0);
  EXPECT_EQ(zdSetTexture(1, t), 0);
  // The stage must be enabled again, or the next binding would be refused as well.
  zdSetRenderState(ZRENDERSTATE_STAGEENABLE, 1, 1);
  // Binding on stage 1 never touches stage operations.
  link.clear();
  EXPECT_EQ(zdSetTexture(1, u), 1);
  EXPECT_EQ(link.count("tss"), 0u);

  // Deleting a bound texture clears the stage without callbacks.
  zdDeleteTexture(u);
  made.erase(std::find(made.begin(), made.end(), u));
  // Both the engine's record of the stage and the device have to forget the texture, or the record
  // would keep pointing at a deleted one.
  EXPECT_EQ(zdRenderState.stageTextures[1], nullptr);
  EXPECT_EQ(link.stageTexture[1], nullptr);
}

TEST_F(TextureTest, LockingPalettedTexturesEditsTheIndicesAndReexpands) {
  TexrWriter w(4, 2, assetkit::kTexr256Palette, 1);
  std::vector<uint32_t> palette(256);
  // The blue byte equals the index, so an expanded texel shows directly which index it came from.
  for (uint32_t i = 0; i < 256; ++i) palette[i] = 0xFF000000u | i;
  w.SetPalette(palette);
  ASSERT_TRUE(w.AddFrame(1, std::vector<uint32_t>(8, 1)));
  ASSERT_TRUE(w.AddFrame(1, std::vector<uint32_t>(8, 2)));
  ZTexture* t = load(w.Build());
  ASSERT_NE(t, nullptr);
  int32_t width = 0, height = 0, pitch = 0, format = 0;
  void* pal = nullptr;
  auto* idx = static_cast<uint8_t*>(zLockTexture(t, 1, &width, &height, &pitch, &format, &pal));
  ASSERT_NE(idx, nullptr);
  // The pitch is that of the index data, one byte for each of the 4 texels in a row, and not that
  // of the 32-bit device texture.
  EXPECT_EQ(pitch, 4);
  EXPECT_EQ(format, ZTEXTUREFORMAT_256PALETTE_8888ARGB);
  EXPECT_EQ(idx[0], 2);
  // Index 5 is texel (1, 1) in rows of four; 77 is 0x4D, the blue value expected after the unlock.
  idx[5] = 77;
  t->changed = 0;
  zUnlockTexture(t, 1, 1);
  EXPECT_EQ(t->changed, 1);
  EXPECT_EQ(frame(t, 1)->texel(0, 1, 1), 0xFF00004Du);
  // The same texel of frame 0 keeps index 1, so only the locked frame was written.
  EXPECT_EQ(frame(t, 0)->texel(0, 1, 1), 0xFF000001u);
  // Frames are 0 and 1 here, so 2 is out of range. Unlike in zdSetTextureFrame, the index does not
  // wrap.
  EXPECT_EQ(zLockTexture(t, 2, nullptr, nullptr, nullptr, nullptr, nullptr), nullptr);

  // A direct texture locks level 0 of the frame on the device.
  TexrWriter d(2, 2, assetkit::kTexr8888ARGB, 1);
  ASSERT_TRUE(d.AddFrame(1, {1, 2, 3, 4}));
  ZTexture* dt = load(d.Build());
  auto* px = static_cast<uint32_t*>(zLockTexture(dt, 0, nullptr, nullptr, &pitch, nullptr, nullptr));
  ASSERT_NE(px, nullptr);
  EXPECT_EQ(px[1], 2u);
  zUnlockTexture(dt, 0, 0);
  EXPECT_FALSE(frame(dt, 0)->levels_[0].locked);
}

TEST_F(TextureTest, DisplayStopReleasesAndRestartRebuildsKeptImages) {
  TexrWriter w(2, 2, assetkit::kTexr8888ARGB, 1);
  ASSERT_TRUE(w.AddFrame(1, {1, 2, 3, 4}));
  ASSERT_TRUE(w.AddFrame(1, {5, 6, 7, 8}));
  const assetkit::Bytes image = w.Build();
  ZTexture* kept = load(image);
  ZTexture* lost = load(image);
  ASSERT_TRUE(kept && lost);
  // The texture is rebuilt from this buffer, which belongs to the test and must stay alive and
  // unchanged until the resume has read it.
  kept->keptImage = image.data();
  kept->keptImageSize = uint32_t(image.size());
  // Choosing a frame other than 0 lets the test tell a restored selection from a fresh load, which
  // starts at frame 0.
  zdSetTextureFrame(kept, 1);

  zSuspendTextures();
  EXPECT_EQ(MemTexture::live, 0);
  EXPECT_EQ(kept->currentTexture, nullptr);
  zResumeTextures();
  ASSERT_NE(kept->currentTexture, nullptr);
  EXPECT_EQ(kept->currentTexture, kept->frameTextures[1]);
  EXPECT_EQ(frame(kept, 1)->texel(0, 1, 1), 8u);
  EXPECT_EQ(lost->currentTexture, nullptr);  // draws untextured from now on
}

TEST_F(TextureTest, BlankTexturesAreCleared) {
  ZTexture* t = zdCreateTexture(8, 4, 2, 1, 1);
  ASSERT_NE(t, nullptr);
  made.push_back(t);
  EXPECT_EQ(t->format, ZTEXTUREFORMAT_8888ARGB);
  EXPECT_EQ(t->texelCount, 32 + 8);
  // These are the last texels of each level, so a clear that stops short is noticed.
  EXPECT_EQ(frame(t, 0)->texel(0, 7, 3), 0u);
  EXPECT_EQ(frame(t, 0)->texel(1, 3, 1), 0u);
  // Blank textures are not rebuilt by a restart (their owner remakes them).
  zSuspendTextures();
  // A blank texture keeps its device texture through the suspension, unlike the loaded ones in the
  // test before.
  EXPECT_NE(t->currentTexture, nullptr);
}

TEST_F(TextureTest, FormatNames) {
  EXPECT_STREQ(zdGetTextureFormatName(5), "ZTEXTUREFORMAT_256PALETTE_8888ARGB");
  EXPECT_STREQ(zdGetTextureFormatName(28), "ZTEXTUREFORMAT_DXT5");
  EXPECT_EQ(zdGetTextureFormatName(29), nullptr);
}

}  // namespace

namespace {

TEST(TexrWriter, HeaderAndMipLevelsFromLevelZero) {
  assetkit::TexrWriter w(4, 2, assetkit::kTexr8888ARGB, 3);
  w.SetUserWord(0x1234);
  w.SetGroup(0xDEFA);
  w.SetBlendMode(6);
  ASSERT_TRUE(w.AddFrameFromLevel0(7, {0xFF000000u, 0xFF0000FFu, 0x00FFFFFFu, 0x00FFFFFFu,
                                       0xFF000000u, 0xFF0000FFu, 0x00FFFFFFu, 0x00FFFFFFu}));
  // A frame must hold the texels of all its levels, here 8 + 2 + 0 = 10, and is refused otherwise
  // without being added: the header below still counts one frame.
  EXPECT_FALSE(w.AddFrame(1, {1, 2, 3}));  // not the texel count of 4x2, 2x1, 1x0
  const assetkit::Bytes b = w.Build();
  ASSERT_EQ(b.size(), 28u + 4 + (8 + 2) * 4);
  ZTexrLayout l{};
  ASSERT_EQ(zCheckTexrImage(b.data(), b.size(), &l), ZTEXR_OK);
  EXPECT_EQ(l.header.width, 4);
  EXPECT_EQ(l.header.height, 2);
  EXPECT_EQ(l.header.userWord, 0x1234);
  EXPECT_EQ(l.header.levels, 3);
  EXPECT_EQ(l.header.frames, 1);
  EXPECT_EQ(l.header.group, 0xDEFA);
  EXPECT_EQ(l.header.totalTime, 7);
  EXPECT_EQ(l.header.blendMode, 6);
  EXPECT_EQ(l.texelCount, 10);
  // Level 1 averages 2x2 blocks channel by channel.
  uint32_t level1[2];
  // Level 1 lies after the 28-byte header, one 4-byte frame time and the eight texels of level 0.
  std::memcpy(level1, b.data() + 32 + 8 * 4, 8);
  EXPECT_EQ(level1[0], 0xFF000080u);  // blue (0 + 255 + 0 + 255 + 2) / 4
  EXPECT_EQ(level1[1], 0x00FFFFFFu);

  // Paletted levels take the top-left index of each block; 1555 averages
  // its 5-bit channels.
  assetkit::TexrWriter p(2, 2, assetkit::kTexr256Palette, 2);
  ASSERT_TRUE(p.AddFrameFromLevel0(1, {9, 1, 2, 3}));
  const assetkit::Bytes pb = p.Build();
  // The 1x1 level is the last byte of the image. Averaging would mix unrelated palette entries, so
  // it takes index 9 as it is.
  EXPECT_EQ(pb.back(), 9);
  assetkit::TexrWriter c(2, 2, assetkit::kTexr1555ARGB, 2);
  ASSERT_TRUE(c.AddFrameFromLevel0(1, {0xFC00, 0xFC00, 0x8000, 0x8000}));  // red, black
  const assetkit::Bytes cb = c.Build();
  const uint16_t mip = uint16_t(cb[cb.size() - 2] | cb[cb.size() - 1] << 8);
  // Red is (31 + 31 + 0 + 0 + 2) / 4 = 16 and goes to bits 10 to 14; the alpha bit was set in all
  // four texels and stays set.
  EXPECT_EQ(mip, 0x8000 | (16u << 10));
}

}  // namespace
