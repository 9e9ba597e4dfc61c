/*
 * Runs a fixed pool of particle emitters through spawning, updating and drawing. A hit or death
 * picks an emitter, whose Spawn refills a mist list and a streak list; each frame Update ages both
 * and tests streaks against the level, and Render batches the live particles into triangle strips.
 * The emitter flags carry the state between these steps: Update marks an emitter finished and
 * Render then returns it to the pool, so both have to run. Init must come before the first spawn,
 * because it allocates the particle arrays and looks up the textures. The vertex batch is shared
 * by all lists and is filled and drawn for one list at a time.
 */
#include "game/fx/bloodsystem.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/display/displaystate.h"
#include "engine/display/renderstate.h"
#include "engine/display/sprite.h"
#include "engine/display/texture.h"
#include "engine/display/view.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zresource.h"
#include "game/fx/effectworld.h"
#include "game/fx/meshdecals.h"
#include "game/shell/gameentity.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestats.h"

CBloodSystem* TheBloodSystem = nullptr;

namespace {

constexpr uint32_t kBirdOrBarrel = 0x2000000;
constexpr int kBatchSlots = 1024;
ZScreenVertex sBatch[kBatchSlots];

float UnitDraw() { return float(zRandom()) / 32767.0f; }
int32_t Low3() { return zRandom() & 7; }

// Cheat 6 (the bloody one): its switched-on bit in the game's cheat words.
bool BloodCheatOn() {
  constexpr int kCheatWord = 76, kBloodCheat = 6;
  return (GameStatsRecords[2].words[kCheatWord + kBloodCheat] & 1) != 0;
}

// A direction turned about X, then about Y, by two random angles within +-half.
ZVector Jitter(const ZVector& direction, float half) {
  const float a1 = 2.0f * half * UnitDraw() - half;
  const float a2 = 2.0f * half * UnitDraw() - half;
  ZVector out;
  zVectorRotateXY(&out, &direction, a1, a2);
  return out;
}

// Fills four floats with red, green, blue and alpha on a 0 to 255 scale. Red and blue are equal,
// 24 to 31, and green is half of them, so a draw of 4 gives 28, 14, 28.
void BloodColour(float* c) {
  c[0] = float(24 + Low3());
  c[1] = c[0] * 0.5f;
  c[2] = c[0];
  c[3] = 96.0f + 8.0f * UnitDraw();
}

// Joins one batch item to the one before it with two invisible vertices.
void Join(ZScreenVertex* first) {
  first[-1] = first[0];
  first[-1].diffuse = (first[-1].diffuse & 0x00FFFFFFu) | zdColourTableAlpha[0];
  first[-2] = first[-3];
  first[-2].diffuse = (first[-2].diffuse & 0x00FFFFFFu) | zdColourTableAlpha[0];
}

// The first item starts at slot 2, since it has nothing to join to, so the strip is two vertices
// short of size * items. Two sprites of size 6 use slots 2 to 11, which is 10 vertices.
void Flush(int32_t items, int32_t size) {
  if (items <= 0) return;
  zdPushProjectionMode(1);
  zdDrawPrimitive(ZPRIM_TRISTRIP, sBatch + 2, size * items - 2, ZFVF_SCREENVERTEX);
  zdPopProjectionMode();
}

ZTexture* FindLoadedTexture(const char* name) {
  return reinterpret_cast<ZTexture*>(
      zLoadResourceByCRC(nullptr, zkStringCRC(name), ZRESOURCETYPE_TEXR, ZRESOURCE_GROUP_NONE));
}

}  // namespace

int32_t CBloodList::Begin(int32_t wanted) {
  if (particles == nullptr) return 0;
  // Wiping the full capacity, not just the wanted count, removes what an earlier spawn left
  // behind. Setting flags to ACTIVE alone also drops FINISHED, so a list that has run out can
  // start again.
  std::memset(static_cast<void*>(particles), 0, sizeof(ListParticle) * size_t(capacity));
  flags = BLOODLIST_ACTIVE;
  return std::min(wanted, capacity);
}

void CBloodList::StartLife(ListParticle& p, int32_t kind, float base, float spread, float fallback) {
  p.kind = kind;
  p.life = 1.0f;
  // Life runs from 1 down to 0 at a rate of one over the drawn length. For mist a draw of 0.5
  // gives 0.5625 + 0.1875 = 0.75, hence a rate of about -1.33. The fallback prevents a division by
  // zero.
  float L = base + spread * UnitDraw();
  if (L == 0.0f) L = fallback;
  p.lifeRate = -1.0f / L;
}

void CBloodList::Launch(ListParticle& p, const ZVector& position, const ZVector& direction, float speed) {
  const ZVector d = Jitter(direction, 0.05235988f);
  // The factor spreads speeds from 0.625 to 1.375 times the given one, so 300 becomes 187.5 to
  // 412.5. The direction is not normalised here, so its length scales the speed too.
  const float v = speed * (0.625f + 0.75f * UnitDraw());
  p.velocity = ZVector{d.x * v, d.y * v, d.z * v, d.w};
  p.acceleration = ZVector{0, 0, 0, 1};
  p.position = ZVector{position.x, position.y, position.z, 1.0f};
  p.physics = 1;
}

void CBloodMistList::Spawn(const ZVector& position, const ZVector& direction, float countScale, float speedScale) {
  // A count scale of 0.5 asks for 3 puffs and 1.0 for 4, which is the capacity; Begin cuts larger
  // requests down to that.
  count = Begin(2 + int32_t(2.0f * countScale));
  for (int32_t i = 0; i < count; ++i) {
    ListParticle& p = particles[i];
    float* w = p.words;
    StartLife(p, 0, 0.5625f, 0.375f, 0.75f);
    p.delay = 0.0f;
    w[12] = 360.0f * UnitDraw();
    w[13] = 0.01f * 3.14159265f * UnitDraw();
    if (UnitDraw() > 0.5f) w[13] = -w[13];
    BloodColour(w);
    // Words 8 and 10 are the sprite's two sizes, kept equal so that the puff stays square; words 9
    // and 11 are their growth, which Render zeroes at the size cap.
    w[8] = w[10] = 21.875f + 6.25f * UnitDraw();
    w[9] = w[11] = 13.125f + 3.75f * UnitDraw();
    Launch(p, position, direction, 150.0f * speedScale);
  }
}

void CBloodStreakList::Spawn(const ZVector& position, const ZVector& direction, float countScale,
                             float speedScale) {
  count = Begin(2 + int32_t(3.0f * countScale));
  std::memset(static_cast<void*>(segments), 0, sizeof segments);
  segmentCount = count;
  for (int32_t i = 0; i < count; ++i) {
    ListParticle& p = particles[i];
    float* w = p.words;
    StartLife(p, 1, 3.75f, 2.5f, 5.0f);
    // A random delay staggers the streaks so that they do not leave the wound as one bundle. Until
    // it has run out a streak is neither drawn nor tested for hits.
    p.delay = 0.25f * UnitDraw();
    BloodColour(w + 4);
    w[12] = w[14] = 1.75f + 0.5f * UnitDraw();
    Launch(p, position, direction, 300.0f * speedScale);
    // Words 0 to 3 hold the tail position. It starts on the head, so the beam has no length at
    // first and stretches as the head moves away.
    std::memcpy(&w[0], &p.position, sizeof p.position);
    p.gravity = 800.0f;
  }
}

bool CBloodMistList::Update(float dt) {
  if ((flags & BLOODLIST_ACTIVE) && !(flags & BLOODLIST_FINISHED) && !CParticleList::Update(dt))
    flags |= BLOODLIST_FINISHED;
  return !(flags & BLOODLIST_FINISHED);
}

bool CBloodStreakList::Update(float dt) {
  if ((flags & BLOODLIST_ACTIVE) && !(flags & BLOODLIST_FINISHED)) {
    if (!CParticleList::Update(dt)) flags |= BLOODLIST_FINISHED;
    // Runs after the base update, so it sees this frame's head positions. A streak killed here is
    // noticed by the base update of the next frame.
    SplatTest();
  }
  return !(flags & BLOODLIST_FINISHED);
}

// Pulls each live streak's tail along, collects segments for alternate streaks inside one common
// box, and asks the world for all hits in a single call. A streak that hits dies, and may leave a
// decal.
void CBloodStreakList::SplatTest() {
  bool any = false;
  for (int32_t i = 0; i < count; ++i) {
    ListParticle& p = particles[i];
    BloodSegment& s = segments[i];
    // Cleared before any early exit, so that a dead, waiting or skipped streak does not hand its
    // segment from an earlier frame to the collision call.
    s.active = 0;
    if (!(p.life > 0.0f && p.delay < 0.0f)) continue;
    ZVector tail;
    std::memcpy(&tail, &p.words[0], sizeof tail);
    // The tail closes half its gap to the head on each update. With the head moving 10 units per
    // update the gap settles at 10, so fast streaks look longer.
    zVectorLerp(&tail, &tail, &p.position, 0.5f);
    std::memcpy(&p.words[0], &tail, sizeof tail);
    // Only alternate streaks take part, counted from the end of the list.
    if (((count - i) & 1) == 0) continue;
    s.active = 1;
    s.start = tail;
    s.end = p.position;
    const float a[3] = {tail.x, tail.y, tail.z}, b[3] = {p.position.x, p.position.y, p.position.z};
    for (int k = 0; k < 3; ++k) {
      const float lo = std::min(a[k], b[k]) - kRadius, hi = std::max(a[k], b[k]) + kRadius;
      // The first segment sets the box and later ones widen it; without that distinction, bounds
      // from an earlier frame would leak in. The radius padding keeps the box around the thick
      // segment, not just its centre line.
      boundsMin[k] = any ? std::min(boundsMin[k], lo) : lo;
      boundsMax[k] = any ? std::max(boundsMax[k], hi) : hi;
    }
    any = true;
  }
  EffectWorld* world = TheEffectWorld();
  if (!any || world == nullptr) return;
  BloodSegmentHit hits[kMaxHits];
  const int32_t n =
      std::min(world->CollideBloodSegments(boundsMin, boundsMax, segments, count, kRadius, hits, kMaxHits), kMaxHits);
  for (int32_t h = 0; h < n; ++h) {
    const int32_t i = hits[h].segment;
    if (i < 0 || i >= count) continue;
    ListParticle& p = particles[i];
    p.life = 0.0f;
    // Sizes run from 15 to 55, so draws up to 0.25 fall under the limit below and leave no splat.
    // With the cheat the range is 22.5 to 82.5 and only draws up to about 0.04 do.
    float size = 15.0f + 40.0f * UnitDraw();
    if (BloodCheatOn()) size *= 1.5f;
    if (size <= 25.0f) continue;  // too small: the streak dies without a splat
    const int32_t red = 24 + Low3();
    const int32_t alpha = 96 + Low3();
    // Picks one of textures 1 to 3, the splats; 0 is the mist and 4 the trail, in the order of the
    // names in Init.
    ZTexture* splat = TheBloodSystem != nullptr ? TheBloodSystem->textures[1 + zRandom() % 3] : nullptr;
    ZVector tail;
    std::memcpy(&tail, &p.words[0], sizeof tail);
    if (TheMeshDecalSystem != nullptr)
      TheMeshDecalSystem->AddDecal(tail, p.position, hits[h].point, 0.0f, size, red, red / 2, red, alpha, splat);
  }
}

namespace {

// Draws the list's live, started particles as items of `size` batch slots
// (sprites 6, beams 10: the item and two joins), flushing when a further
// item would not fit; build fills an item and says whether it is visible.
template <typename Build>
void DrawBatched(CBloodList& list, int32_t size, Build build) {
  if (!(list.flags & BLOODLIST_ACTIVE) || list.alive <= 0) return;
  zdSetTexture(0, list.texture);
  int32_t items = 0;
  for (int32_t i = 0; i < list.count; ++i) {
    ListParticle& p = list.particles[i];
    if (!(p.life > 0.0f) || p.delay > 0.0f) continue;
    // Keeps room for a whole item behind the two leading slots. With size 6, 170 items take 1020
    // of 1024 slots, so the batch is drawn before another is added.
    if (kBatchSlots - size * items < size + 1) {
      Flush(items, size);
      items = 0;
    }
    ZScreenVertex* out = sBatch + size * items + 2;
    // An invisible item does not advance the counter, so its slots are overwritten by the next one
    // and no join is made to it.
    if (!build(p, out)) continue;
    if (items > 0) Join(out);
    ++items;
  }
  Flush(items, size);
}

}  // namespace

void CBloodMistList::Render() {
  DrawBatched(*this, 6, [this](ListParticle& p, ZScreenVertex* out) {
    float* w = p.words;
    p.position.w = 1.0f;
    if (w[10] > 400.0f || w[8] > 400.0f) {
      w[8] = w[10] = 400.0f;  // the puff stops growing
      w[9] = w[11] = 0.0f;
    }
    // Alpha is multiplied by the remaining life, so a puff fades out evenly instead of vanishing.
    return zdDrawSprite(&p.position, w[10], w[8], w[12], texture, 0, 0, int32_t(w[0]), int32_t(w[1]), int32_t(w[2]),
                        int32_t(w[3] * p.life), out, 0.0f) != 0;
  });
}

void CBloodStreakList::Render() {
  DrawBatched(*this, 10, [this](ListParticle& p, ZScreenVertex* out) {
    const float* w = p.words;
    ZVector tail;
    std::memcpy(&tail, &w[0], sizeof tail);
    const int32_t head[4] = {int32_t(w[4]), int32_t(w[5]), int32_t(w[6]), int32_t(w[7])};
    // The tail end has the head's colour with alpha 0, which fades the streak along its length.
    const int32_t end[4] = {head[0], head[1], head[2], 0};
    return zdDrawBeam(&p.position, w[14], w[12], head, &tail, 1.0f, 1.0f, end, texture, out, 0.0f) != 0;
  });
}

void CBloodEmitter::Init() {
  age = 0.0f;
  flags = 0;
  mist.flags = 0;
  mist.count = 0;
  mist.capacity = CBloodMistList::kCapacity;
  // Allocating only when the pointer is null lets Init run again without leaking the arrays. Free
  // resets the pointers, so a later Init allocates afresh and the list destructors do not delete
  // twice.
  if (mist.particles == nullptr) mist.particles = new ListParticle[CBloodMistList::kCapacity]();
  streaks.flags = 0;
  streaks.count = 0;
  streaks.capacity = CBloodStreakList::kCapacity;
  if (streaks.particles == nullptr) streaks.particles = new ListParticle[CBloodStreakList::kCapacity]();
  streaks.segmentCount = CBloodStreakList::kCapacity;
}

void CBloodEmitter::Free() {
  delete[] mist.particles;
  mist.particles = nullptr;
  delete[] streaks.particles;
  streaks.particles = nullptr;
  mist.count = streaks.count = 0;
  mist.flags = streaks.flags = 0;
  flags = 0;
}

void CBloodEmitter::Spawn(const ZVector& position, const ZVector& direction, float countScale, float speedScale) {
  // Overwrites all flags, so a busy emitter taken from the pool drops its old blood and starts
  // over.
  flags = BLOODEMITTER_SPAWNED | BLOODEMITTER_INUSE;
  age = 0.0f;
  mist.Spawn(position, direction, countScale, speedScale);
  streaks.Spawn(position, direction, countScale, speedScale);
}

void CBloodEmitter::Update(float dt) {
  age += dt;
  if (flags & BLOODEMITTER_FINISHED) return;
  // Both results are stored first, so that a living mist list cannot short-circuit the streaks'
  // update.
  const bool mistLives = mist.Update(dt);
  const bool streaksLive = streaks.Update(dt);
  if (!mistLives && !streaksLive) flags |= BLOODEMITTER_FINISHED;
}

CBloodSystem::CBloodSystem() { TheBloodSystem = this; }

CBloodSystem::~CBloodSystem() {
  for (CBloodEmitter& e : emitters) e.Free();
  if (TheBloodSystem == this) TheBloodSystem = nullptr;
}

void CBloodSystem::Init() {
  static const char* const kNames[5] = {"qwbloodmist.tga", "qwbloodsplat1.bmp", "qwbloodsplat2.bmp",
                                        "qwbloodsplat3.bmp", "qwbloodtrail.bmp"};
  for (int i = 0; i < 5; ++i) textures[i] = FindLoadedTexture(kNames[i]);
  for (CBloodEmitter& e : emitters) {
    e.Init();
    e.mist.texture = textures[0];
    e.streaks.texture = textures[4];
  }
}

void CBloodSystem::Shutdown() {
  for (CBloodEmitter& e : emitters) e.Free();
  if (TheBloodSystem == this) TheBloodSystem = nullptr;
}

void CBloodSystem::Update() {
  for (CBloodEmitter& e : emitters)
    if (e.flags & BLOODEMITTER_INUSE) e.Update(FrameTime);
}

void CBloodSystem::Render() {
  zdSetWorldMatrixIdentity();
  zdPushRenderState(ZRENDERSTATE_ALPHABLEND, 1, 0);
  zdPushRenderState(ZRENDERSTATE_DEPTHWRITE, 0, 0);
  zdPushRenderState(ZRENDERSTATE_BLENDMODE, 0, 0);
  for (CBloodEmitter& e : emitters) {
    if (!(e.flags & BLOODEMITTER_INUSE)) continue;
    e.mist.Render();
    e.streaks.Render();
    // The slot is released after drawing, not in Update, so it is Render that makes a finished
    // emitter idle again.
    if ((e.flags & BLOODEMITTER_SPAWNED) && (e.flags & BLOODEMITTER_FINISHED)) e.flags &= uint8_t(~BLOODEMITTER_INUSE);
  }
  zdSetTexture(0, nullptr);
  zdPopRenderState(ZRENDERSTATE_BLENDMODE);
  zdPopRenderState(ZRENDERSTATE_DEPTHWRITE);
  zdPopRenderState(ZRENDERSTATE_ALPHABLEND);
}

// Does not reserve the emitter: until Spawn sets INUSE, another call can return the same one.
// Callers may therefore still back out after asking, but must spawn before asking again.
CBloodEmitter* CBloodSystem::GetFreeEmitter() {
  CBloodEmitter* oldest = &emitters[0];
  for (CBloodEmitter& e : emitters) {
    if (!(e.flags & BLOODEMITTER_INUSE)) return &e;
    if (e.age >= oldest->age) oldest = &e;
  }
  return oldest;
}

int32_t CBloodSystem::InUseCount() const {
  int32_t n = 0;
  for (const CBloodEmitter& e : emitters) n += (e.flags & BLOODEMITTER_INUSE) ? 1 : 0;
  return n;
}

namespace {
// Without a level world no model counts as in view.
bool ModelInView(GameEntity* entity) {
  EffectWorld* world = TheEffectWorld();
  return world != nullptr && world->ModelInView(entity);
}
}  // namespace

void CBloodSystem::AddCharacterHitBlood(int32_t weaponKind, const ZVector& rayDirection, const BloodHit& hit) {
  CBloodEmitter* e = GetFreeEmitter();
  if (!ModelInView(hit.entity)) return;
  float speed = 0.5f + 0.5f * UnitDraw();
  float amount = 0.5f + 0.5f * UnitDraw();
  ZVector normal = hit.normal;
  if (BloodCheatOn()) {
    speed *= 3.0f;
    amount *= 3.0f;
    // Forces the spurt upwards: a normal with y of -0.5 becomes 0.7.
    normal.y = std::fabs(normal.y) + 0.2f;
  }
  e->Spawn(hit.point, normal, amount, speed);
  const bool shotgun = weaponKind == 5 || weaponKind == 6 || weaponKind == 20 || weaponKind == 21;
  if (!(hit.entity->kindFlags & EKF_ENEMY) || !shotgun) return;
  // A shotgun also blows blood on along the shot.
  CBloodEmitter* through = GetFreeEmitter();
  ZVector along;
  zVectorNormalise(&along, &rayDirection);
  through->Spawn(hit.point, Jitter(along, 0.06981317f), amount, 4.0f);
}

void CBloodSystem::AddEntityHitBlood(const BloodHit& hit, bool needsView) {
  CBloodEmitter* e = GetFreeEmitter();
  if (needsView && !ModelInView(hit.entity)) return;
  const float speed = 0.5f + 0.5f * UnitDraw();
  const float amount = 0.5f + 0.5f * UnitDraw();
  e->Spawn(hit.point, hit.normal, amount, speed);
}

void CBloodSystem::AddHitBlood(GameEntity* /*shooter*/, int32_t weaponKind, const ZVector& rayDirection,
                               const BloodHit* hit) {
  if (hit == nullptr || hit->entity == nullptr) return;
  if (hit->entity->kindFlags & EKF_CHARACTER)
    AddCharacterHitBlood(weaponKind, rayDirection, *hit);
  else
    AddEntityHitBlood(*hit, (hit->entity->kindFlags & kBirdOrBarrel) != 0);
}

// Aims from the source at the entity's mid height and starts each spurt at a random height in its
// upper half; for a height of 80 that is 40 to 80 above its position.
void CBloodSystem::AddDamageBurst(GameEntity* entity, const ZVector& source) {
  if (entity == nullptr || !ModelInView(entity)) return;
  // The world pointer needs no check of its own, because ModelInView has already returned false
  // without a world.
  const float h = TheEffectWorld()->EntityHeight(entity);
  const bool cheat = BloodCheatOn();
  const ZVector& at = entity->transform.position;
  for (int i = 0; i < 10; ++i) {
    CBloodEmitter* e = GetFreeEmitter();
    const ZVector away{at.x - source.x, at.y + h / 2.0f - source.y, at.z - source.z, 0.0f};
    ZVector d;
    zVectorNormalise(&d, &away);
    d.x += 0.8f * UnitDraw() - 0.4f;
    // Adds 0.25 to 0.75 upwards, against at most 0.4 either way sideways. The result is not
    // normalised again, so these offsets change the speed as well as the direction.
    d.y += 0.5f * UnitDraw() + 0.25f;
    d.z += 0.8f * UnitDraw() - 0.4f;
    const ZVector from{at.x, at.y + h / 2.0f + (h / 2.0f) * UnitDraw(), at.z, 1.0f};
    e->Spawn(from, d, cheat ? 4.5f : 1.5f, cheat ? 3.0f : 1.0f);
  }
}
