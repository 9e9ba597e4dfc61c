// Character shadows on a small fixture world of receiving triangles: map
// sizes per detail, when a caster re-aims and re-gathers, which surfaces
// receive, the opacity, the light's fixed elevation, the characters' casters,
// and the blob darkening the floor under its character.
#include <cmath>
#include <vector>

#include "engine/display/rendertarget.h"
#include "engine/display/view.h"
#include "engine/effects/teffects.h"
#include "fx_fixture.h"
#include "fx_view.h"
#include "game/fx/fxdraw.h"
#include "game/fx/shadows.h"
#include "game/shell/gameconfig.h"
#include "game/shell/gameentity.h"
#include "game/shell/resourceactor.h"
#include "tests/game/fx/fake_effectworld.h"

namespace {

// Tests fill this list with triangles, and ReceiversNear, which the fixture installs as the
// receiver query, hands them to a caster when it gathers. The fixture ties one entity to one actor
// and answers the caster's questions through ModelOnlyCasters, so a test steers a shadow by
// changing the entity's transform, the actor's flags or opacity, or this list. A caster needs Init
// before Update, and it notices a changed list only when it gathers again. The last two tests go
// on to draw the floor twice, without and with the shadow, and compare pixels.
std::vector<ShadowTriangle> gWorld;
// Counts queries and not triangles, so a gather that finds nothing still shows. The fixture sets
// it to zero for each test; a test that loops over cases has to do so itself.
int gGathers = 0;

// Splits the rectangle along the diagonal from (x0, z0) to (x1, z1). The normal is passed in
// rather than worked out, so it points up whatever order the corners are given in.
void AddQuad(float x0, float z0, float x1, float z1, float y) {
  const ZVector n{0, 1, 0, 0};
  gWorld.push_back(ShadowTriangle{{{x0, y, z0, 1}, {x0, y, z1, 1}, {x1, y, z1, 1}}, n});
  gWorld.push_back(ShadowTriangle{{{x0, y, z0, 1}, {x1, y, z1, 1}, {x1, y, z0, 1}}, n});
}

// A floor of 100-unit squares from -200 to 200 at height 0.
void AddFloor() {
  // x and z take the values -200, -100, 0 and 100, which gives 16 squares and 32 triangles. Whole
  // hundreds are exact in float, so the loops end reliably at 200.
  for (float x = -200; x < 200; x += 100)
    for (float z = -200; z < 200; z += 100) AddQuad(x, z, x + 100, z + 100, 0);
}

// Stands in for the level's surface query. It compares bounding boxes, so a triangle may be
// visited although the triangle itself misses the box; the visitor has to cope with such extra
// ones.
void ReceiversNear(const float mn[3], const float mx[3], uint32_t bit, ShadowTriangleVisit visit, void* user) {
  // Counted before the walk, so one gather adds one even in an empty world.
  if (bit == 0x02) ++gGathers;
  if (bit != 0x02) return;
  for (const ShadowTriangle& t : gWorld) {
    bool overlaps = true;
    for (int a = 0; a < 3; ++a) {
      // The range starts inside out, so the first corner sets both ends.
      float lo = 1e30f, hi = -1e30f;
      for (const ZVector& c : t.corner) {
        const float v = a == 0 ? c.x : (a == 1 ? c.y : c.z);
        lo = std::min(lo, v), hi = std::max(hi, v);
      }
      // The comparisons include equality because a level floor has lo equal to hi; with strict
      // ones a box that just touches the floor would lose it. One axis without overlap rules the
      // triangle out.
      overlaps = overlaps && lo <= mx[a] && hi >= mn[a];
    }
    // The visitor is asked only about overlapping triangles, and its false ends the whole walk,
    // for instance when it can take no more.
    if (overlaps && !visit(t, user)) return;
  }
}

// The casters as the test makes them: every one has the test's model, the
// rest is the level's fallback (visible while its node is enabled).
class ModelOnlyCasters final : public ShadowCasters {
 public:
  // Not owned: the fixture creates the actor, stores it here and deletes it.
  ResourceActor* model = nullptr;
  ResourceActor* Model(GameEntity*) override { return model; }
  bool Visible(GameEntity* e) override { return e->IsNodeEnabled(); }
  // Answering false leaves the output untouched, so a caster falls back to what it does without a
  // head height. The other refusals below work the same way.
  bool HeadHeight(GameEntity*, float*) override { return false; }
  bool LyingBodyHeight(GameEntity*, float*) override { return false; }
  int32_t HeldWeaponModels(GameEntity*, ZActorInstance**, int32_t) override { return 0; }
  bool LightDirection(ZVector*) override { return false; }
  bool VideoPlaying() override { return false; }
};

// Holds what a caster refers to: the entity, its actor, the surfaces and the casters' answers.
// Casters are made in the test bodies, so they are gone before TearDown deletes the actor.
class ShadowTest : public FxTest {
 protected:
  // The configuration is saved before it is changed. The actor is given the address of the
  // entity's transform, so the entity has to outlive it; it does, being a member while the actor
  // is deleted in TearDown.
  void SetUp() override {
    FxTest::SetUp();
    saved_ = TheGameConfig;
    TheGameConfig.shadows = 1;
    TheGameConfig.shadowDetail = 0;
    gWorld.clear();
    gGathers = 0;
    actor = new ResourceActor(0, "caster", &entity.transform, 0, nullptr);
    surfaces.shadowReceivers = &ReceiversNear;
    SetShadowCasters(&casters);
    sActor = actor;
    casters.model = actor;
  }
  void TearDown() override {
    // Unhooked first, since the registered object is a member of this fixture and must not stay
    // reachable after the test.
    SetShadowCasters(nullptr);
    delete actor;
    sActor = nullptr;
    // Swapping with an empty vector gives the memory back, whereas clear() would keep the capacity
    // in this global between tests.
    std::vector<ShadowTriangle>().swap(gWorld);
    TheGameConfig = saved_;
    FxTest::TearDown();
  }
  // Changes the transform and nothing else. The caster learns of it at its next TestMovement or
  // Update.
  void MoveBy(float dx) { entity.transform.position.x += dx; }

  static inline ResourceActor* sActor = nullptr;
  GameConfig saved_{};
  GameEntity entity{"caster"};
  ResourceActor* actor = nullptr;
  FakeMarkableSurfaces surfaces;
  ModelOnlyCasters casters;
};

// The ends are clamped: -3 gives the 256 of detail 0, and 7 gives the 64 of detail 2. The second
// half checks that a real caster's render target takes its side from the setting, which is
// therefore changed before Init.
TEST_F(ShadowTest, ShadowMapSizeFollowsTheDetailSettingAndOddValuesTakeTheNearest) {
  struct Case {
    int32_t detail, size;
  } cases[] = {{-3, 256}, {0, 256}, {1, 128}, {2, 64}, {7, 64}};
  for (const Case& c : cases) EXPECT_EQ(ShadowMapSize(c.detail), c.size) << c.detail;

  openDisplay();
  TheGameConfig.shadowDetail = 1;
  CProjectedShadow caster;
  ASSERT_TRUE(caster.Init(&entity));
  ASSERT_NE(caster.camera, nullptr);
  ASSERT_NE(caster.camera->RenderTarget(), nullptr);
  EXPECT_EQ(caster.camera->RenderTarget()->width, 128);
  EXPECT_EQ(caster.camera->RenderTarget()->height, 128);
}

// The refusal has to come from the setting and not from a missing system, so a shadow system
// exists when the two characters' casters are asked for. Both come back null, which leaves nothing
// to delete.
TEST_F(ShadowTest, NoProjectedCasterStartsWithShadowsOff) {
  TheGameConfig.shadows = 0;
  CProjectedShadow caster;
  EXPECT_FALSE(caster.Init(&entity));
  EXPECT_EQ(caster.camera, nullptr);
  CShadowSystem system;
  EXPECT_EQ(CreateCharacterShadow(&entity, true), nullptr);
  EXPECT_EQ(CreateCharacterShadow(&entity, false), nullptr);
}

// The steps lie on both sides of the two limits: 0.05 is under a tenth, 15 lies between a tenth
// and twenty, and 25 is over both. No display is opened, and Init still has to succeed for both
// kinds.
TEST_F(ShadowTest, ACasterReAimsPastATenthAndGathersAgainPastTwentyUnits) {
  AddFloor();
  struct Case {
    const char* name;
    float step;
    bool reaims, gathers;
  } cases[] = {
      {"standing still", 0.0f, false, false},
      {"a hair", 0.05f, false, false},
      {"fifteen units", 15.0f, true, false},
      {"twenty-five units", 25.0f, true, true},
  };
  for (bool projectedKind : {false, true}) {
    for (const Case& c : cases) {
      const std::string name = std::string(c.name) + (projectedKind ? " (projected)" : " (blob)");
      // The case before has moved the entity, so each one starts again from the origin with new
      // casters.
      entity.transform.position = ZVector{0, 0, 0, 1};
      CBlobShadow blob;
      CProjectedShadow projected;
      CShadowCaster& caster = projectedKind ? static_cast<CShadowCaster&>(projected) : blob;
      ASSERT_TRUE(caster.Init(&entity)) << name;
      caster.Update();  // the first update aims and gathers
      EXPECT_TRUE(caster.flags & SHADOW_READY) << name;
      const int gathered = gGathers;
      EXPECT_EQ(gathered, 1) << name;
      const ZVector aimedAt = caster.target;
      MoveBy(c.step);
      // Called on its own so that the flags can be read; the Update below acts on them and clears
      // them.
      caster.TestMovement();
      EXPECT_EQ((caster.flags & SHADOW_REAIM) != 0, c.reaims) << name;
      EXPECT_EQ((caster.flags & SHADOW_REGATHER) != 0, c.gathers) << name;
      caster.Update();
      EXPECT_EQ(gGathers - gathered, c.gathers ? 1 : 0) << name;
      EXPECT_EQ(caster.flags & (SHADOW_REAIM | SHADOW_REGATHER), 0) << name;
      // At 15 units the blob's target moves although nothing is gathered again, which shows that
      // aiming and gathering are separate steps. At 0.05 the target stays exactly the same, hence
      // the comparison without a tolerance.
      if (!projectedKind) {
        EXPECT_EQ(caster.target.x != aimedAt.x, c.reaims) << name;
      }
      // Back to zero so that the next caster's first update is again expected to count exactly
      // one.
      gGathers = 0;
    }
  }
}

TEST_F(ShadowTest, TurningRedrawsTheMapOnlyWhenTheModelDoesNotAlwaysRedraw) {
  struct Case {
    uint8_t actorFlags;
    bool turned, redraws;
  } cases[] = {
      {ACTOR_SHADOW_CASTS, false, false},
      {ACTOR_SHADOW_CASTS, true, true},
      {ACTOR_SHADOW_CASTS | ACTOR_SHADOW_ALWAYSREDRAW, false, true},
  };
  for (const Case& c : cases) {
    actor->shadowFlags = c.actorFlags;
    entity.transform.rotation = ZQuaternion{0, 0, 0, 1};
    CProjectedShadow caster;
    ASSERT_TRUE(caster.Init(&entity));
    caster.Update();
    // The first Update leaves the redraw request standing, and no map is drawn here, so it is
    // cleared by hand; otherwise the second Update's own decision could not be seen. The cast
    // narrows the int that ~ yields.
    caster.flags &= uint8_t(~SHADOW_REDRAW);  // as after the map was drawn
    if (c.turned) zQuaternionRotationY(&entity.transform.rotation, 0.5f);
    caster.Update();
    EXPECT_EQ((caster.flags & SHADOW_REDRAW) != 0, c.redraws) << int(c.actorFlags) << " " << c.turned;
  }
}

// Init still succeeds for such a model; the flag is looked at in Update. The floor is there so
// that a missing READY cannot be put down to an empty world.
TEST_F(ShadowTest, AModelThatCastsNoShadowIsNeitherAimedNorGathered) {
  AddFloor();
  actor->shadowFlags = 0;
  CBlobShadow caster;
  ASSERT_TRUE(caster.Init(&entity));
  caster.Update();
  EXPECT_EQ(gGathers, 0);
  EXPECT_FALSE(caster.flags & SHADOW_READY);
}

// A slope through the character's feet, tilted about the z axis.
void AddSlope(float degrees) {
  const float a = degrees * 3.14159265f / 180.0f;
  // The normal is the up vector turned by the tilt, and u below runs along the slope at right
  // angles to it. At 60 degrees the normal is about (-0.87, 0.5, 0); at 180 it points straight
  // down.
  const ZVector n{-std::sin(a), std::cos(a), 0, 0};
  const ZVector u{std::cos(a) * 30, std::sin(a) * 30, 0, 1};
  gWorld.push_back(ShadowTriangle{{{-u.x, -u.y, -30, 1}, {-u.x, -u.y, 30, 1}, {u.x, u.y, 30, 1}}, n});
}

// The upward part of the normal is the cosine of the tilt, about 0.105 at 84 degrees and 0.070 at
// 86, so these two cases close in on the limit. The world holds a single triangle, so the count is
// 0 or 1.
TEST_F(ShadowTest, ABlobFallsOnlyOnSurfacesFacingUp) {
  struct Case {
    float tilt;
    int32_t received;
  } cases[] = {{0, 1}, {60, 1}, {84, 1}, {86, 0}, {90, 0}, {180, 0}};
  for (const Case& c : cases) {
    gWorld.clear();
    AddSlope(c.tilt);
    CBlobShadow caster;
    ASSERT_TRUE(caster.Init(&entity));
    caster.Update();
    EXPECT_EQ(caster.receivers.count, c.received) << c.tilt;
  }
}

// The expected direction has height sin 60, about 0.866, and horizontal length cos 60, which is
// 0.5. The vector's own y is ignored: (-3, 0, -4) has horizontal length 5 and becomes (-0.3,
// 0.866, -0.4).
TEST_F(ShadowTest, TheLightKeepsItsHeadingAndStandsSixtyDegreesHigh) {
  struct Case {
    ZVector v;
  } cases[] = {{{0, -1, 1, 0}}, {{1, -5, 0, 0}}, {{-3, 0, -4, 0}}, {{1, 1, 1, 0}}};
  for (const Case& c : cases) {
    CBlobShadow caster;
    caster.flags = 0;
    caster.SetLightDirection(c.v);
    const float r = std::sqrt(c.v.x * c.v.x + c.v.z * c.v.z);
    EXPECT_NEAR(caster.direction.y, 0.8660254f, 1e-5f);
    EXPECT_NEAR(caster.direction.x, 0.5f * c.v.x / r, 1e-5f);
    EXPECT_NEAR(caster.direction.z, 0.5f * c.v.z / r, 1e-5f);
    // A new light moves both the aim and the area the shadow can fall on, so both steps are
    // requested.
    EXPECT_EQ(caster.flags, SHADOW_REAIM | SHADOW_REGATHER);
    caster.flags = 0;
    caster.SetLightDirection(c.v);  // the same light again changes nothing
    EXPECT_EQ(caster.flags, 0);
  }
}

TEST_F(ShadowTest, AHalfSeeThroughModelCastsAFainterShadow) {
  AddFloor();
  actor->opacity = 0.5f;
  CBlobShadow blob;
  ASSERT_TRUE(blob.Init(&entity));
  blob.Update();
  ASSERT_GT(blob.vertexCount, 0);
  // Half of the full alpha 127 is 63.5, which is cut to 63. The floor is needed because a blob
  // without receivers would have no vertex to look at.
  EXPECT_EQ(blob.vertices[0].diffuse, PackEffectColour(64, 64, 64, 63));

  openDisplay();
  CProjectedShadow projected;
  ASSERT_TRUE(projected.Init(&entity));
  projected.Update();
  EXPECT_EQ(projected.camera->ClearColour()[3], 183);
}

TEST_F(ShadowTest, AProjectedShadowSkipsWallsFacingAwayFromTheLight) {
  openDisplay();
  CProjectedShadow caster;
  ASSERT_TRUE(caster.Init(&entity));
  caster.SetLightDirection(ZVector{0, -1, 1, 0});
  // The world is still empty here, so this update settles where the light stands before the walls
  // are placed to suit it.
  caster.Update();  // aims: the light stands up on one side
  const float side = caster.lightPosition.z > caster.target.z ? 1.0f : -1.0f;
  gWorld.clear();
  // Two walls just behind the character: one turned to the light, one away.
  const float z = -side * 20.0f;
  gWorld.push_back(ShadowTriangle{{{-30, 0, z, 1}, {30, 0, z, 1}, {0, 60, z, 1}}, ZVector{0, 0, side, 0}});
  gWorld.push_back(ShadowTriangle{{{-30, 0, z, 1}, {0, 60, z, 1}, {30, 0, z, 1}}, ZVector{0, 0, -side, 0}});
  // More than twenty units, so the next Update gathers again; after a shorter step the caster
  // would keep its empty list and never see the walls.
  MoveBy(30.0f);
  caster.Update();
  ASSERT_EQ(caster.receivers.count, 1);
  EXPECT_EQ(caster.receivers.triangles[0].normal.z, side);
}

// The constructor makes the system the current one, which is how CreateCharacterShadow finds it,
// and Shutdown withdraws it. Each kind is kept in a list of its own.
TEST_F(ShadowTest, CharactersCastersJoinTheSystemAndLeaveIt) {
  CShadowSystem system;
  EXPECT_EQ(TheShadowSystem, &system);
  CShadowCaster* blob = CreateCharacterShadow(&entity, false);
  ASSERT_NE(blob, nullptr);
  EXPECT_EQ(system.blobs.Count(), 1);
  EXPECT_EQ(system.AddCaster(blob), 1);  // not twice
  CShadowCaster* projected = CreateCharacterShadow(&entity, true);
  ASSERT_NE(projected, nullptr);
  EXPECT_EQ(system.projected.Count(), 1);
  DeleteCharacterShadow(blob);
  DeleteCharacterShadow(projected);
  EXPECT_EQ(system.blobs.Count(), 0);
  EXPECT_EQ(system.projected.Count(), 0);
  system.Shutdown();
  EXPECT_EQ(TheShadowSystem, nullptr);
}

TEST_F(ShadowTest, ABlobDarkensTheFloorUnderItsCharacter) {
  openDisplay();
  AddFloor();
  fxview::LookAtOrigin();
  const ZVector eye{0, 300, -300, 1}, centre{0, 0, 0, 1};
  zdSetCameraLookAt(&eye, &centre, 0.0f);
  zdApplyCamera();
  CShadowSystem system;
  CShadowCaster* caster = CreateCharacterShadow(&entity, false);
  ASSERT_NE(caster, nullptr);
  // Aims the caster and gathers its receivers, which has to happen before Render has anything to
  // draw on.
  system.Update();
  ASSERT_GT(caster->receivers.count, 0);
  // A grey floor under the shadow.
  std::vector<ZVertex> floor;
  const uint32_t grey = PackEffectColour(127, 127, 127, 127);
  // The visible floor is built from the receiving triangles themselves, so the shadow lies on
  // exactly the same planes.
  for (const ShadowTriangle& t : gWorld)
    for (const ZVector& c : t.corner) floor.push_back(ZVertex{c.x, c.y, c.z, 0, 1, 0, grey, 0, 0});
  uint32_t before = 0, after = 0, aside = 0;
  // The far point at x = 180 is still on the floor, which ends at 200, but clear of the shadow.
  ZVector under{0, 0, 0, 1}, far{180, 0, 0, 1}, s[2];
  zdProjectPoints(&s[0], &under, 1);
  zdProjectPoints(&s[1], &far, 1);
  const int ux = int(zdViewState.centreX + s[0].x), uy = int(zdViewState.centreY + s[0].y);
  const int fx = int(zdViewState.centreX + s[1].x), fy = int(zdViewState.centreY + s[1].y);
  fxview::DrawFrame([&] {
    zdSetTexture(0, nullptr);
    zdDrawPrimitive(ZPRIM_TRIANGLES, floor.data(), int32_t(floor.size()), ZFVF_VERTEX);
  });
  before = pixel(ux, uy);
  fxview::DrawFrame([&] {
    zdSetTexture(0, nullptr);
    zdDrawPrimitive(ZPRIM_TRIANGLES, floor.data(), int32_t(floor.size()), ZFVF_VERTEX);
    system.Render();
  });
  after = pixel(ux, uy);
  aside = pixel(fx, fy);
  // Zero would mean that the floor was not drawn at this pixel, and the comparisons below would
  // prove nothing.
  ASSERT_NE(before, 0u);
  EXPECT_LT(after & 0xFF, before & 0xFF);
  EXPECT_EQ(aside & 0xFF, before & 0xFF);
  DeleteCharacterShadow(caster);
}

}  // namespace

namespace {

// A white filter texture: the strongest shade a shadow can take.
ZTexture* WhiteTexture() {
  ZTexture* t = zdCreateTexture(64, 64, 1, 1, 0);
  if (t == nullptr) return nullptr;
  int32_t w = 0, h = 0, pitch = 0, format = 0;
  auto* bits = static_cast<uint8_t*>(zLockTexture(t, 0, &w, &h, &pitch, &format, nullptr));
  // Rows are stepped by the pitch in bytes, which may be larger than the width times four. With
  // all bits set, the order of the colour channels does not matter.
  if (bits != nullptr)
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) reinterpret_cast<uint32_t*>(bits + size_t(y) * size_t(pitch))[x] = 0xFFFFFFFFu;
  zUnlockTexture(t, 0, 1);
  return t;
}

// A floor of two large triangles, as a box's collision mesh gives it, lies far
// beyond the shadow map on every side. The caster's map holds a bar that runs
// from edge to edge: the ground under the bar darkens, while the ground
// beyond the map's edges, where the bar's end texels would be stretched out,
// keeps its colour.
TEST_F(ShadowTest, AProjectedShadowDarkensNothingOutsideItsMap) {
  openDisplay();
  const ZVector up{0, 1, 0, 0};
  gWorld.push_back(ShadowTriangle{{{-2000, 0, -2000, 1}, {-2000, 0, 2000, 1}, {2000, 0, 2000, 1}}, up});
  gWorld.push_back(ShadowTriangle{{{-2000, 0, -2000, 1}, {2000, 0, 2000, 1}, {2000, 0, -2000, 1}}, up});
  CShadowSystem system;
  auto* caster = static_cast<CProjectedShadow*>(CreateCharacterShadow(&entity, true));
  ASSERT_NE(caster, nullptr);
  ZTexture* white = WhiteTexture();
  ASSERT_NE(white, nullptr);
  caster->camera->SetFilterTexture(white);
  system.Update();  // the light straight above the caster
  ASSERT_EQ(caster->receivers.count, 2);
  ASSERT_GT(caster->lightPosition.y, 1000.0f);

  const uint32_t dark = PackEffectColour(20, 20, 20, 127);
  // The bar is 20 wide and 2000 long, at height 100 between the light and the ground, so it leaves
  // the map on both sides.
  const ZVertex bar[4] = {{-1000, 100, -10, 0, 0, 0, dark, 0, 0},
                          {-1000, 100, 10, 0, 0, 0, dark, 0, 0},
                          {1000, 100, -10, 0, 0, 0, dark, 0, 0},
                          {1000, 100, 10, 0, 0, 0, dark, 0, 0}};
  // The test draws the map itself, with the bar in place of the character. The identity matrix
  // keeps the bar in world coordinates, and culling is off while it is drawn so that its winding
  // does not matter.
  zdBeginScene();
  caster->camera->BeginRender(ZPROJRENDER_CLEAR | ZPROJRENDER_SELECT);
  zdSetWorldMatrixIdentity();
  zdSetTexture(0, nullptr);
  zdPushRenderState(ZRENDERSTATE_CULLMODE, 0, 0);
  zdDrawPrimitive(ZPRIM_TRISTRIP, bar, 4, ZFVF_VERTEX);
  zdPopRenderState(ZRENDERSTATE_CULLMODE);
  caster->camera->EndRender(ZPROJRENDER_RESTORE);
  zdEndScene();
  // Marks the map as drawn, so that rendering the system uses the bar instead of asking for a
  // fresh map of the character.
  caster->flags &= uint8_t(~SHADOW_REDRAW);

  fxview::LookAtOrigin();
  const ZVector eye{0, 1200, -400, 1}, centre{0, 0, 0, 1};
  zdSetCameraLookAt(&eye, &centre, 0.0f);
  zdApplyCamera();
  std::vector<ZVertex> floor;
  const uint32_t grey = PackEffectColour(100, 100, 100, 127);
  for (const ShadowTriangle& t : gWorld)
    for (const ZVector& c : t.corner) floor.push_back(ZVertex{c.x, c.y, c.z, 0, 1, 0, grey, 0, 0});
  // Shared by both frames, so any difference between them comes from the shadow pass.
  auto drawFloor = [&] {
    zdSetTexture(0, nullptr);
    zdDrawPrimitive(ZPRIM_TRIANGLES, floor.data(), int32_t(floor.size()), ZFVF_VERTEX);
  };
  struct Spot {
    const char* name;
    float x, z;
    bool darker;
    uint32_t before;
  } spots[] = {
      {"under the bar", 0, 0, true, 0},
      {"under the bar near the map's edge", 120, 0, true, 0},
      {"beside the bar in the map", 0, 70, false, 0},
      {"in line with the bar beyond the map", 400, 0, false, 0},
      {"in line with the bar beyond the other side", -400, 0, false, 0},
      {"beyond the map's far edge", 0, 300, false, 0},
  };
  auto pixelAt = [&](const Spot& s) {
    ZVector p{s.x, 0, s.z, 1}, q;
    zdProjectPoints(&q, &p, 1);
    return pixel(int(zdViewState.centreX + q.x), int(zdViewState.centreY - q.y));
  };
  fxview::DrawFrame(drawFloor);
  for (Spot& s : spots) {
    s.before = pixelAt(s);
    ASSERT_NE(s.before, 0u) << s.name;
  }
  fxview::DrawFrame([&] {
    drawFloor();
    system.Render();
  });
  // A darkened spot is compared by its low byte, enough for a grey floor; the others must match in
  // the whole pixel, so even a faint stretched edge shows.
  for (const Spot& s : spots) {
    const uint32_t after = pixelAt(s);
    if (s.darker) {
      EXPECT_LT(after & 0xFF, s.before & 0xFF) << s.name;
    } else {
      EXPECT_EQ(after, s.before) << s.name;
    }
  }
  // The caster goes before the texture, because its camera was given that texture.
  DeleteCharacterShadow(caster);
  zdDeleteTexture(white);
}

}  // namespace
