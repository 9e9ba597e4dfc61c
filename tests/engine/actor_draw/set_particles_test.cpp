// Sets: only the cells in view are drawn, from outcodes computed once per
// frame; particle sprites: conversion, integration and expiry, and where
// they land on the screen.
#include <cstring>

#include "draw_test_support.h"
#include "engine/display/devseam.h"
#include "engine/kernel/zkernel.h"
#include "tools/assetkit/set_writer.h"

namespace {

using namespace dtest;

class CountingLink : public zdev::Link {
 public:
  gfx::Result DrawPrimitive(gfx::PrimitiveType type, uint32_t start, uint32_t count) override {
    starts.push_back(start);
    return Link::DrawPrimitive(type, start, count);
  }
  std::vector<uint32_t> starts;
};

assetkit::SetRun Quad(float cx, float cy, float size, uint32_t colour) {
  assetkit::SetRun r;
  const float h = size / 2;
  for (auto [x, y] : {std::pair{cx - h, cy - h}, {cx - h, cy + h}, {cx + h, cy - h}, {cx + h, cy - h}, {cx - h, cy + h},
                      {cx + h, cy + h}}) {
    assetkit::ActrVertex v;
    v.x = x, v.y = y, v.nz = -1, v.diffuse = colour;
    r.vertices.push_back(v);
  }
  return r;
}

class SetTest : public DrawTest {
 protected:
  // Three cells along x over [-300, 300], each with a solid quad at its
  // centre; the middle cell also a translucent one and the last a kind-2
  // one. Vertices lie cell after cell, kind after kind: the solid quads
  // start at 0, 6 and 18, the translucent one at 12, the kind-2 one at 24.
  ZSet* Load() {
    assetkit::SetWriter w({3, 1, 1}, {-300, -50, -50}, {300, 50, 50});
    for (uint32_t i = 0; i < 3; ++i) w.AddRun(i, 0, 0, 1, Quad(-200.0f + 200.0f * float(i), 0, 60, 0xFF808080));
    w.AddRun(1, 0, 0, 4, Quad(0, 0, 30, 0x40800000));
    w.AddRun(2, 0, 0, 2, Quad(200, 0, 30, 0xFF008000));
    w.SetWords(0x1234, 0x5678);
    w.SetBlock(2, assetkit::Bytes(100, 7));
    ZPackage* p = Package({}, {{"grid.set", w.Build()}}, "SET ");
    return reinterpret_cast<ZSet*>(zLoadResource(p, "grid.set", ZRESOURCETYPE_SET, ZRESOURCE_GROUP_NONE));
  }
  std::vector<uint32_t> Draws(ZSet* set, int kind) {
    CountingLink link;
    zdev::setLink(&link);
    zaDrawSet(set, kind);
    zdev::setLink(nullptr);
    return link.starts;
  }
};

TEST_F(SetTest, DrawsOnlyTheCellsInView) {
  ZSet* set = Load();
  ASSERT_NE(set, nullptr) << Log();
  ASSERT_EQ(zdBeginScene(), 1);
  zdSetWorldMatrixIdentity();
  // Close up: the outer cells lie wholly beyond the left and right edges;
  // the middle one has corners beyond both, none inside, and is drawn.
  LookAt(0, 0, -80, 0, 0, 0);
  EXPECT_EQ(Draws(set, ZSETKIND_SOLID), std::vector<uint32_t>{6});
  EXPECT_EQ(Draws(set, ZSETKIND_TRANSLUCENT), std::vector<uint32_t>{12});
  EXPECT_TRUE(Draws(set, ZSETKIND_SECOND).empty());
  // The outcodes stay those of the frame: moving the set under a new world
  // matrix changes nothing until the cache is reset or a frame is presented.
  ZMatrix moved;
  zMatrixTranslation(&moved, 200, 0, 0);
  zdSetWorldMatrix(&moved);
  EXPECT_EQ(Draws(set, ZSETKIND_SOLID), std::vector<uint32_t>{6});
  EXPECT_EQ(zaResetSetDrawCache(), 1);
  EXPECT_EQ(Draws(set, ZSETKIND_SOLID), std::vector<uint32_t>{0});
  zdEndScene();
  zdPresentFrame(0, 0, 0, 128, 0);
  ASSERT_EQ(zdBeginScene(), 1);
  zdSetWorldMatrixIdentity();
  LookAt(0, 0, -900, 0, 0, 0);
  EXPECT_EQ(Draws(set, ZSETKIND_SOLID), (std::vector<uint32_t>{0, 6, 18}));
  EXPECT_EQ(Draws(set, ZSETKIND_SECOND), std::vector<uint32_t>{24});
  // Alpha blending is on only for the translucent kind, and as it was after.
  zdSetRenderState(ZRENDERSTATE_ALPHABLEND, 1, 0);
  Draws(set, ZSETKIND_SOLID);
  EXPECT_EQ(zdGetRenderState(ZRENDERSTATE_ALPHABLEND, nullptr), 1u);
  zdSetRenderState(ZRENDERSTATE_ALPHABLEND, 0, 0);
  Draws(set, ZSETKIND_TRANSLUCENT);
  EXPECT_EQ(zdGetRenderState(ZRENDERSTATE_ALPHABLEND, nullptr), 0u);
  zdEndScene();

  uint32_t a = 0, b = 0;
  auto* block = static_cast<uint8_t*>(zaGetSetBlock(set, 2, &a, &b));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block[0], 7);
  EXPECT_EQ(a, 0x1234u);
  EXPECT_EQ(b, 0x5678u);
  EXPECT_EQ(zaGetSetBlock(set, 0, nullptr, nullptr), nullptr);
}

TEST_F(SetTest, TheDrawnCellsShowOnTheScreen) {
  ZSet* set = Load();
  ASSERT_NE(set, nullptr) << Log();
  LookAt(0, 0, -900, 0, 0, 0);
  const auto pixels = Frame([&] {
    zdSetWorldMatrixIdentity();
    zaDrawSet(set, ZSETKIND_SOLID);
  });
  // 60 degrees over 640 pixels at 900: a cell's 200 units are 123 pixels.
  for (float x : {-200.0f, 0.0f, 200.0f}) {
    const int px = 320 + int(x / (900.0f * 0.57735f) * 320.0f);
    EXPECT_EQ(pixels[size_t(240) * kWidth + size_t(px)], 0x808080u) << x;
  }
  EXPECT_EQ(pixels[size_t(240) * kWidth + 320 + 60], 0u);
}

TEST_F(SetTest, MalformedSetImagesAreRefused) {
  assetkit::SetWriter w({2, 1, 1}, {0, 0, 0}, {1, 1, 1});
  w.AddRun(0, 0, 0, 1, Quad(0, 0, 1, 0xFFFFFFFF));
  const assetkit::Bytes good = w.Build();
  EXPECT_EQ(zaCheckSetImage(good.data(), uint32_t(good.size())), nullptr);
  struct Case {
    const char* name;
    size_t at;
    uint32_t value;
  };
  const Case cases[] = {
      {"kind", 0x20, 1},
      {"no cells", 0x50, 0},
      {"huge grid", 0x54, 100000},
      {"block past the end", 0x40, uint32_t(good.size())},
      {"vertex count", 0x88, 1000},
      {"runs of the cell", 0xB0, 50},
      {"kind counts", 0xB0 + 16, 2},
  };
  for (const Case& c : cases) {
    assetkit::Bytes bad = good;
    assetkit::WriteU32(bad.data() + c.at, c.value);
    EXPECT_NE(zaCheckSetImage(bad.data(), uint32_t(bad.size())), nullptr) << c.name;
  }
  EXPECT_NE(zaCheckSetImage(good.data(), 0xA0), nullptr);
  ZPackage* p = Package({}, {{"bad.set", assetkit::Bytes(good.begin(), good.begin() + 0xC0)}}, "SET ");
  EXPECT_EQ(zLoadResource(p, "bad.set", ZRESOURCETYPE_SET, ZRESOURCE_GROUP_NONE), nullptr);
  EXPECT_TRUE(Logged("zLoadSetResource: *** ERROR *** set")) << Log();
}

class ParticleTest : public DrawTest {
 protected:
  void SetUp() override {
    DrawTest::SetUp();
    std::memset(pool_, 0, sizeof pool_);
    system_.capacity = 4;
    system_.elementSize = sizeof(ZParticle);
    system_.slotUsed = used_;
    system_.active = list_;
    system_.pool = reinterpret_cast<uint8_t*>(pool_);
    system_.vertexBuffer = &buffer_;
    for (int i = 0; i < 4; ++i) {
      used_[i] = 1;
      list_[i] = &pool_[i];
      pool_[i].life = 100;
    }
    system_.activeCount = 4;
  }
  void TearDown() override {
    zaParticleVertexBuffer(&system_, 1);
    DrawTest::TearDown();
  }
  ZParticle pool_[4];
  uint32_t used_[4] = {};
  ZParticle* list_[4] = {};
  ZVertexBuffer* buffer_ = nullptr;
  ZParticleSystem system_{};
};

TEST_F(ParticleTest, ConvertsTheDoublePrecisionDescription) {
  uint8_t source[ZPARTICLESOURCE_SIZE] = {};
  const double vectors[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  std::memcpy(source, vectors, sizeof vectors);
  const uint32_t words[5] = {0x10080, 0x20, 0x30, 0x7FFF1234, 0xFFFF};
  std::memcpy(source + 72, words, sizeof words);
  const double size[2] = {2.5, -0.25};
  std::memcpy(source + 92, size, sizeof size);
  ZParticle p{};
  zConvertParticleRecord(nullptr, &p, source);
  EXPECT_EQ(p.position.y, 2.0f);
  EXPECT_EQ(p.velocity.x, 4.0f);
  EXPECT_EQ(p.acceleration.z, 9.0f);
  EXPECT_EQ(p.acceleration.w, 1.0f);
  EXPECT_EQ(p.red, 0x80);  // the low 16 bits
  EXPECT_EQ(p.life, 0x1234);
  EXPECT_EQ(p.lifeStep, 0xFFFFu);
  EXPECT_EQ(p.size, 2.5f);
  EXPECT_EQ(p.sizeStep, -0.25f);
  EXPECT_EQ(p.texture, nullptr);
  zConvertParticleRecord(nullptr, &p, nullptr);  // nothing
  EXPECT_EQ(p.size, 2.5f);
}

int gExpiries = 0;
int KeepFirst(ZParticleSystem*, ZParticle*) { return gExpiries++ > 0; }

TEST_F(ParticleTest, IntegrationMovesAgesAndRetiresParticles) {
  pool_[0].velocity = {10, 0, 0, 1};
  pool_[0].acceleration = {0, -10, 0, 1};
  pool_[0].sizeStep = 0.5f;
  pool_[0].lifeStep = 0xFFF6;  // -10
  pool_[1].lifeStep = uint32_t(-100) & 0xFFFF;
  pool_[2].lifeStep = uint32_t(-200) & 0xFFFF;
  zaIntegrateParticles(&system_, system_.activeCount, list_, 0.5f);
  EXPECT_FLOAT_EQ(pool_[0].position.x, 5.0f);
  EXPECT_FLOAT_EQ(pool_[0].position.y, -1.25f);
  EXPECT_FLOAT_EQ(pool_[0].velocity.y, -5.0f);
  EXPECT_FLOAT_EQ(pool_[0].size, 0.5f);
  EXPECT_EQ(pool_[0].life, 90);
  // Particles 1 and 2 ran out: their slots are free and the list closes up.
  EXPECT_EQ(system_.activeCount, 2);
  EXPECT_EQ(list_[0], &pool_[0]);
  EXPECT_EQ(list_[1], &pool_[3]);
  EXPECT_EQ(used_[1], 0u);
  EXPECT_EQ(used_[2], 0u);
  EXPECT_EQ(used_[3], 1u);
  // A particle its callback keeps is passed over (not aged again in the
  // step) and the rest still move; the next step's callback lets it go.
  system_.expiry = KeepFirst;
  gExpiries = 0;
  pool_[0].lifeStep = uint32_t(-100) & 0xFFFF;
  pool_[3].velocity = {1, 0, 0, 1};
  zaIntegrateParticles(&system_, system_.activeCount, list_, 1.0f);
  EXPECT_EQ(pool_[0].life, -10);
  EXPECT_EQ(system_.activeCount, 2);
  EXPECT_FLOAT_EQ(pool_[3].position.x, 1.0f);
  zaIntegrateParticles(&system_, system_.activeCount, list_, 1.0f);
  EXPECT_EQ(system_.activeCount, 1);
  EXPECT_EQ(list_[0], &pool_[3]);
}

TEST_F(ParticleTest, SpritesLandWhereTheirPointsProject) {
  ASSERT_EQ(zaParticleVertexBuffer(&system_, 0), 1);
  ASSERT_NE(buffer_, nullptr);
  LookAt(0, 0, -200, 0, 0, 0);
  const ZVector points[2] = {{-60, 30, 0, 1}, {50, -40, 40, 1}};
  for (int i = 0; i < 2; ++i) {
    pool_[i].position = points[i];
    pool_[i].size = 6;
    pool_[i].life = 128 << 7;  // alpha 128
    pool_[i].red = i ? 0 : 128;
    pool_[i].green = i ? 128 : 0;
  }
  const auto pixels = Frame([&] { zaDrawParticles(&system_, 2, list_); });
  ZVector screen[2];
  zdProjectPoints(screen, points, 2);
  for (int i = 0; i < 2; ++i) {
    const int x = kWidth / 2 + int(screen[i].x), y = kHeight / 2 - int(screen[i].y);
    const uint32_t p = pixels[size_t(y) * kWidth + size_t(x)];
    const uint32_t mine = i ? (p >> 8) & 255 : (p >> 16) & 255;
    EXPECT_GE(mine, 0x80u) << i << " at " << x << "," << y;
    EXPECT_EQ(p & (i ? 0xFF00FFu : 0x00FFFFu), 0u) << i << " at " << x << "," << y;
    // Just beyond the sprite's half size (6 units, a few pixels) it is dark.
    EXPECT_EQ(pixels[size_t(y) * kWidth + size_t(x + 30)], 0u);
  }
  int lit = 0;
  for (uint32_t p : pixels) lit += p != 0;
  EXPECT_GT(lit, 20);
  EXPECT_LT(lit, 2000);
}

}  // namespace
