// The boss helicopter's own effects: rotor dust, sparks and rocket smoke
// trails (see bossheli_fx.h), and their place in the helicopter's frame.
#include "game/characters/bossheli_fx.h"

#include <cstring>

#include "engine/display/zdisplay.h"
#include "engine/kernel/zkernel.h"
#include "game/characters/bossheli.h"
#include "game/characters/projectile.h"
#include "game/fx/effectmanager.h"
#include "game/shell/gamesettings.h"
#include "game/world/regions.h"

namespace {

constexpr float kTwoPi = 6.2831855f;

ZTexture* textureInMemory(const char* name) {
  return reinterpret_cast<ZTexture*>(zLoadResourceByCRC(nullptr, zkStringCRC(name), ZRESOURCETYPE_TEXR, ZRESOURCE_GROUP_NONE));
}

// Writes a single byte into the word's storage, not a float value; its other three bytes stay as
// they are.
void setWord(float* w, int32_t i, uint8_t flag) { std::memcpy(&w[i], &flag, 1); }

// Sprites and beams collected into one strip of the shared batch size, drawn
// whenever fewer than 7 vertices are left and once more at the end.
class StripBatch {
 public:
  // The vertex buffer is static and the texture is set here but used at Flush, so one batch has to
  // be destroyed before the next is constructed.
  explicit StripBatch(ZTexture* texture) { zdSetTexture(0, texture); }
  ~StripBatch() { Flush(); }
  // Joins the built vertices to the strip by repeating the last and the first.
  void Add(const ZScreenVertex* v, int32_t n) {
    // The 2 covers the joining vertices. Two sprites of 4 make 4 + 2 + 4 = 10 vertices and 8
    // triangles, 4 of which have no area and so draw nothing between the sprites. After a flush no
    // join is needed.
    if (used > 0 && used + n + 2 > kSpriteBatchVertices) Flush();
    if (used > 0) {
      vertices[used] = vertices[used - 1];
      vertices[used + 1] = v[0];
      used += 2;
    }
    std::memcpy(&vertices[used], v, sizeof(ZScreenVertex) * size_t(n));
    used += n;
    if (kSpriteBatchVertices - used < 7) Flush();
  }
  void Flush() {
    // A strip of n vertices holds n - 2 triangles, so fewer than 3 vertices are dropped.
    if (used < 3) {
      used = 0;
      return;
    }
    zdPushProjectionMode(1);
    zdDrawPrimitive(ZPRIM_TRISTRIP, vertices, used - 2, ZFVF_SCREENVERTEX);
    zdPopProjectionMode();
    used = 0;
  }

 private:
  static ZScreenVertex vertices[kSpriteBatchVertices];
  int32_t used = 0;
};
ZScreenVertex StripBatch::vertices[kSpriteBatchVertices];

}  // namespace

// --- Emitters ---------------------------------------------------------------------------------

HeliEmitter::~HeliEmitter() {
  if (particles != nullptr) zkHeapFree(particles);
  particles = nullptr;
}

// Meant for one call per emitter, as an earlier block is not freed here. count is set only on
// success, so after a failure the loops over the particles run zero times. Zeroed memory gives
// every slot a life of 0, which marks it as free.
bool HeliEmitter::Allocate(int32_t particleCount) {
  count = 0;
  particles = static_cast<ListParticle*>(
      zkHeapAlloc(unsigned(sizeof(ListParticle) * size_t(particleCount)), "bossheli_fx.cpp", __LINE__, 0));
  if (particles == nullptr) return false;
  std::memset(static_cast<void*>(particles), 0, sizeof(ListParticle) * size_t(particleCount));
  count = particleCount;
  return true;
}

// An emitter whose Update returns false rests as finished until a Spawn clears the flag.
bool HeliEmitter::Step(float dt) {
  if (active && !finished && !Update(dt)) finished = true;
  return !finished;
}

void HeliDustEmitter::Init(BossHelicopterEntity* heli, int32_t particleCount, const Region* arena) {
  owner = heli;
  // Only the pointer is kept: the region, like the helicopter, has to outlive the emitter.
  region = arena;
  Allocate(particleCount);
  texture = textureInMemory("steam01.bmp");
}

bool HeliDustEmitter::Step(float dt) {
  // New dust comes on every step while the helicopter is above the region's lower bound. Below it
  // the existing particles still run on through the base Step.
  if (owner != nullptr && region != nullptr && owner->transform.position.y > region->minimum.y) Spawn();
  return HeliEmitter::Step(dt);
}

void HeliDustEmitter::Spawn() {
  ZVector hero;
  owner->Hero(&hero);
  int32_t spawned = 0;
  for (int32_t i = 0; i < count && spawned < kPerSpawn; ++i) {
    ListParticle& p = particles[i];
    if (p.life > 0.0f) continue;
    p = ListParticle{};
    p.kind = 0;
    p.life = 1.0f;
    // The reciprocal of a lifetime between 0.5 and 1.75, negative because life runs from 1 down to
    // 0.
    p.lifeRate = -1.0f / (0.5f + 1.25f * HeliUnitRandom());
    p.delay = 0.0f;
    ZVector at{0.0f, 0.0f, -1.0f, 1.0f};
    zVectorRotateYInPlace(&at, kTwoPi * HeliUnitRandom());
    // Places the particle on a circle of radius 1600 around the helicopter, at a height taken from
    // the hero: 10 units below the hero's position.
    p.position = ZVector{at.x * 1600.0f + owner->transform.position.x, hero.y - 10.0f,
                         at.z * 1600.0f + owner->transform.position.z, 1.0f};
    // Outside the region the slot is freed again and the try does not count, so the loop goes on
    // with the next free slot. Near the edge fewer than kPerSpawn may appear.
    if (region == nullptr || !region->Contains(p.position)) {
      p.life = 0.0f;
      continue;
    }
    float* w = p.words;
    w[12] = 360.0f * HeliUnitRandom();
    w[13] = 0.17453292f + 0.5235988f * HeliUnitRandom();
    if (HeliUnitRandom() > 0.5f) w[13] = -w[13];
    w[0] = 125.0f, w[1] = 108.0f, w[2] = 70.0f;
    w[3] = 32.0f + 32.0f * HeliUnitRandom();
    w[8] = w[10] = 5.0f + 5.0f * HeliUnitRandom();
    w[9] = w[11] = 40.0f + 120.0f * HeliUnitRandom();
    p.drag = 0.1f;
    p.gravity = -(80.0f + 150.0f * HeliUnitRandom());
    p.physics = 1;
    ++spawned;
  }
  active = true;
  finished = false;
}

void HeliDustEmitter::Draw() {
  if (!active || alive <= 0 || particles == nullptr) return;
  StripBatch batch(texture);
  for (int32_t i = 0; i < count; ++i) {
    ListParticle& p = particles[i];
    if (p.life <= 0.0f || p.delay > 0.0f) continue;
    const float* w = p.words;
    ZScreenVertex v[4];
    // The last colour value fades with life: 48 at a life of 0.5 is drawn as 24. Only sprites
    // reported as drawn have vertices to add.
    if (zdDrawSprite(&p.position, w[8], w[10], w[12], texture, 0, 0, int32_t(w[0]), int32_t(w[1]), int32_t(w[2]),
                     int32_t(w[3] * p.life), v, 0.0f))
      batch.Add(v, 4);
  }
}

void HeliSparkEmitter::Init(int32_t particleCount) {
  Allocate(particleCount);
  sparkTexture = textureInMemory("spark4.bmp");
  glowTexture = textureInMemory("shadow.bmp");
}

void HeliSparkEmitter::Spawn(const ZVector& point, const ZVector& normal, int32_t sparks) {
  for (int32_t i = 0; i < count; ++i) {
    ListParticle& p = particles[i];
    if (p.life > 0.0f) continue;
    p = ListParticle{};
    p.kind = 1;
    p.life = 1.0f;
    p.lifeRate = -1.0f / (0.25f + 0.5f * HeliUnitRandom());
    float* w = p.words;
    w[4] = 127.0f, w[5] = 96.0f, w[6] = 32.0f, w[7] = 96.0f;
    w[12] = 1.0f + HeliUnitRandom();
    ZVector dir = normal;
    dir.w = 1.0f;
    // Tilts the direction by up to 15 degrees either way about x and then y, so the sparks spread
    // around the normal.
    zVectorRotateXInPlace(&dir, -(0.5235988f * HeliUnitRandom() - 0.2617994f));
    zVectorRotateYInPlace(&dir, -(0.5235988f * HeliUnitRandom() - 0.2617994f));
    const float s = 350.0f + 450.0f * HeliUnitRandom();
    p.velocity = ZVector{dir.x * s, dir.y * s, dir.z * s, 0.0f};
    p.position = ZVector{point.x, point.y, point.z, 1.0f};
    // Words 0 to 2 are the tail that Draw joins to the particle's position by a beam; at birth
    // both ends lie on the same point.
    std::memcpy(&w[0], &p.position, sizeof p.position);
    setWord(w, 16, 1);
    p.gravity = 1.0f;
    p.drag = 0.5f;
    p.physics = 1;
    if (sparks-- < 0) break;
  }
  active = true;
  finished = false;
}

void HeliSparkEmitter::Draw() {
  if (!active || alive <= 0 || particles == nullptr) return;
  {
    // The inner block ends this batch, and so draws it, before the glow batch changes the texture
    // and reuses the shared buffer.
    StripBatch batch(sparkTexture);
    for (int32_t i = 0; i < count; ++i) {
      ListParticle& p = particles[i];
      if (p.life <= 0.0f || p.delay > 0.0f) continue;
      const float* w = p.words;
      ZVector tail{w[0], w[1], w[2], 1.0f};
      const int32_t colour[4] = {int32_t(w[4]), int32_t(w[5]), int32_t(w[6]), int32_t(w[7] * p.life)};
      ZScreenVertex v[10];
      if (zdDrawBeam(&p.position, w[12], 0.0f, colour, &tail, w[12], 0.0f, colour, sparkTexture, v, 0.0f))
        batch.Add(v, 8);
    }
  }
  StripBatch batch(glowTexture);
  for (int32_t i = 0; i < count; ++i) {
    ListParticle& p = particles[i];
    if (p.life <= 0.0f || p.delay > 0.0f) continue;
    // The glow dims with the spark, through its colour and not the last value: 16 at birth, 8 at
    // half life.
    const int32_t k = int32_t(p.life * 16.0f);
    ZScreenVertex v[4];
    if (zdDrawSprite(&p.position, 20.0f, 20.0f, 0.0f, glowTexture, 0, 0, k, k, 0, 127, v, 0.0f)) batch.Add(v, 4);
  }
}

// --- The helicopter's side --------------------------------------------------------------------

void BossHelicopterEntity::CreateEffects() {
  // Makes a repeated call possible without leaking the emitters; it also ends the engine smoke of
  // the anchors.
  DestroyEffects();
  dustEmitter = new HeliDustEmitter;
  // The emitter keeps this address of a member, so it must be gone before the helicopter is.
  if (dustEmitter != nullptr) dustEmitter->Init(this, HeliDustEmitter::kCount, &roofRegion);
  sparkEmitter = new HeliSparkEmitter;
  if (sparkEmitter != nullptr) sparkEmitter->Init(HeliSparkEmitter::kCount);
  for (HeliSmokeTrail& t : smokeTrails) {
    t.active = false;
    t.projectile = nullptr;
    t.pointTimer = 1.0f;
    t.age = 0.0f;
    t.trail.Init();
  }
}

void BossHelicopterEntity::DestroyEffects() {
  delete dustEmitter;
  // Cleared so that a second call deletes nothing and the update and render methods skip the
  // emitter.
  dustEmitter = nullptr;
  delete sparkEmitter;
  sparkEmitter = nullptr;
  // The engine smoke follows the model's nodes: it goes with them.
  for (SmokeAnchor& a : smokeAnchors) {
    // The effect has to be ended before the anchor is reset, as the reset drops the only value
    // here that identifies it.
    if (ActiveEffectManager != nullptr) ActiveEffectManager->KillEffect(a.effect);
    a = SmokeAnchor{};
  }
}

void BossHelicopterEntity::UpdateEffects() {
  for (SmokeAnchor& a : smokeAnchors)
    if (a.node >= 0) {
      a.position = NodeWorld(a.node);
      a.rotation = transform.rotation;
    }
  if (dustEmitter != nullptr) dustEmitter->Step(FrameTime);
  if (sparkEmitter != nullptr) sparkEmitter->Step(FrameTime);
  for (HeliSmokeTrail& t : smokeTrails)
    if (t.active) UpdateSmokeTrail(t);
}

void BossHelicopterEntity::RenderEffects() {
  // Particles and trails hold world positions, so the helicopter's matrix must not be applied to
  // them.
  zdSetWorldMatrixIdentity();
  zdPushRenderState(ZRENDERSTATE_ALPHABLEND, 1, 0);
  zdPushRenderState(ZRENDERSTATE_DEPTHWRITE, 0, 0);
  zdPushRenderState(ZRENDERSTATE_BLENDMODE, 1, 0);
  if (dustEmitter != nullptr) dustEmitter->Draw();
  if (sparkEmitter != nullptr) sparkEmitter->Draw();
  for (HeliSmokeTrail& t : smokeTrails)
    if (t.active) t.trail.Render();
  // The states are popped in the reverse order of their pushes.
  zdPopRenderState(ZRENDERSTATE_BLENDMODE);
  zdPopRenderState(ZRENDERSTATE_DEPTHWRITE);
  zdPopRenderState(ZRENDERSTATE_ALPHABLEND);
}

// The slot only borrows the missile: it has to stay valid until UpdateSmokeTrail sees it inactive
// and lets go of it. A missile whose trail is taken over flies on without smoke.
void BossHelicopterEntity::AttachSmokeTrail(CProjectile* missile) {
  HeliSmokeTrail* slot = nullptr;
  for (HeliSmokeTrail& t : smokeTrails)
    if (!t.active) {
      slot = &t;
      break;
    }
  if (slot == nullptr) {
    // All busy: the oldest trail gives way at once.
    slot = &smokeTrails[0];
    // Age grows by FrameFactor per update and restarts at 0 with each missile, so the largest
    // value belongs to the trail begun first.
    for (HeliSmokeTrail& t : smokeTrails)
      if (t.age > slot->age) slot = &t;
  }
  slot->active = true;
  slot->trail.Reset();
  slot->trail.Start();
  slot->pointTimer = 1.0f;
  slot->projectile = missile;
  slot->age = 0.0f;
}

void BossHelicopterEntity::UpdateSmokeTrail(HeliSmokeTrail& t) {
  t.age += FrameFactor;
  if (t.projectile != nullptr) {
    if (!t.projectile->active) {
      // The missile has gone off: the trail stops following and fades, and
      // the point that rode with the missile goes out at once.
      t.projectile = nullptr;
      if (t.trail.pointCount > 0) t.trail.points[t.trail.head].life = 0.0f;
    } else {
      // Falls by a sixth per frame unit, so a new point is due about every six frames at a factor
      // of 1. In between, AddPoint gets the missile's position with newPoint false.
      t.pointTimer -= FrameFactor * 0.16666667f;
      const bool newPoint = t.pointTimer <= 0.0f;
      if (newPoint) t.pointTimer = 1.0f;
      t.trail.AddPoint(t.projectile->position, 127, 127, 127, 127, t.projectile->velocity, 10.0f, newPoint);
    }
  }
  // Update stands first in the condition so that it runs on every call, whatever the point count.
  // The slot is released only once the missile is gone, so a trail that is still short does not
  // lose it.
  const bool left = t.trail.Update() != 0 && t.trail.pointCount > 1;
  // A trail of one point has nothing to fade: it ends with its missile.
  if (!left && t.projectile == nullptr) t.active = false;
}
