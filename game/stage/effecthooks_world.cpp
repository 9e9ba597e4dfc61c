// What blood, the colliding particles, the emitters and the shell casings
// need of the characters, the light matrices and the world's collision.
#include <algorithm>
#include <cmath>

#include "engine/actor/zactor.h"
#include "engine/kernel/zkernel.h"
#include "game/characters/characterentity.h"
#include "game/characters/shotimpact.h"
#include "game/characters/player.h"
#include "game/entities/lightnodes.h"
#include "game/entities/props.h"
#include "game/fx/bloodsystem.h"
#include "game/fx/effectworld.h"
#include "game/fx/fx_emitter.h"
#include "game/fx/fxdraw.h"
#include "game/fx/meshdecals.h"
#include "game/fx/shellmanager.h"
#include "game/fx/spritecollision.h"
#include "game/shell/resourceactor.h"
#include "game/stage/effecthooks.h"
#include "game/world/collidable.h"
#include "game/world/worldquery.h"

namespace {

// Blood streaks and particles strike landscape, props and glass.
constexpr uint32_t kStrikeKinds = COLLIDE_LANDSCAPE | COLLIDE_PROPS | COLLIDE_GLASS;

// Made on the first strike of a level, let go with the level's world: the
// engine heap it comes from is checked for leaks before statics go.
CollisionTriangleCache gStrikeCache;

CollisionTriangleCache& StrikeCache() {
  if (gStrikeCache.triangles == nullptr) gStrikeCache.Init(CollisionTriangleCache::kMaxTriangles);
  return gStrikeCache;
}

float Dot(const ZVector& a, const ZVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Where the segment from s to e, its front pushed out by the radius, first
// meets the triangle: the point on the triangle's plane; false when it misses.
bool SegmentStrikes(const CachedTriangle& t, const ZVector& s, const ZVector& e, float radius, ZVector* at) {
  const ZVector& n = t.normal;
  const float ds = Dot(n, s) - Dot(n, t.vertex[0]), de = Dot(n, e) - Dot(n, t.vertex[0]);
  // Only from the front, only while closing in (a particle born on a surface
  // and leaving it does not strike it), and only when the swept front
  // reaches the plane.
  if (ds < 0.0f || de > radius || de >= ds) return false;
  const float f = std::clamp((ds - radius) / (ds - de), 0.0f, 1.0f);
  const ZVector front{s.x + (e.x - s.x) * f, s.y + (e.y - s.y) * f, s.z + (e.z - s.z) * f, 1.0f};
  const float d = Dot(n, front) - Dot(n, t.vertex[0]);
  const ZVector p{front.x - n.x * d, front.y - n.y * d, front.z - n.z * d, 1.0f};
  // Inside the triangle: on the inner side of its three edges.
  for (int k = 0; k < 3; ++k) {
    const ZVector& a = t.vertex[k];
    const ZVector& b = t.vertex[(k + 1) % 3];
    const ZVector edge{b.x - a.x, b.y - a.y, b.z - a.z, 0.0f}, to{p.x - a.x, p.y - a.y, p.z - a.z, 0.0f};
    const ZVector c{edge.y * to.z - edge.z * to.y, edge.z * to.x - edge.x * to.z, edge.x * to.y - edge.y * to.x, 0.0f};
    if (Dot(c, n) < 0.0f) return false;
  }
  *at = p;
  return true;
}

// The active segments against the world's triangles in the box: one hit a
// segment at most, `capacity` in all.
template <typename Segment, typename Record>
int32_t CollideSegments(const float mn[3], const float mx[3], const Segment* segments, int32_t count, float radius,
                        int32_t capacity, Record record) {
  if (segments == nullptr || count <= 0 || capacity <= 0) return 0;
  // Without a level's sectors nothing can be struck, and the cache (let go
  // with the level's world) is not made: the effect editor plays colliding
  // effects in the front end, where no level ends to free it.
  WorldSectorBaseBase* anySector = nullptr;
  if (GetQuerySectors(&anySector, 1) == 0) return 0;
  CollisionTriangleCache& cache = StrikeCache();
  if (cache.Gather(mn, mx, kStrikeKinds) <= 0) return 0;
  int32_t hits = 0;
  for (int32_t i = 0; i < count && hits < capacity; ++i) {
    if (!segments[i].active) continue;
    for (int32_t t = 0; t < cache.count; ++t) {
      ZVector at;
      if (!SegmentStrikes(cache.triangles[t], segments[i].start, segments[i].end, radius, &at)) continue;
      record(hits++, i, at, cache.triangles[t].normal);
      break;
    }
  }
  return hits;
}

CharacterEntity* AsCharacter(GameEntity* e) {
  return e != nullptr && (e->kindFlags & EKF_CHARACTER) ? static_cast<CharacterEntity*>(e) : nullptr;
}

bool ModelInView(GameEntity* e) {
  if (CharacterEntity* c = AsCharacter(e)) return c->model != nullptr && (c->model->stateBits & RAS_INVIEW);
  if (e != nullptr && (e->kindFlags & EKF_PROP)) {
    auto* prop = static_cast<PropEntity*>(e);
    return prop->m_instance != nullptr && prop->m_instance->viewResult != 0;
  }
  return false;
}

float EntityHeight(GameEntity* e) {
  if (CharacterEntity* c = AsCharacter(e)) return c->height;
  if (e != nullptr && (e->kindFlags & EKF_DESTRUCTABLE)) return static_cast<DestructableEntity*>(e)->height;
  return 0.0f;
}

void AddHitBlood(CharacterEntity* shooter, const WorldRay& ray, const WorldHit& hit) {
  if (TheBloodSystem == nullptr || hit.entity == nullptr) return;
  ZVector direction;
  zVectorNormalise(&direction, &ray.vector);
  const BloodHit blood{hit.entity->Entity(), hit.contact.point, hit.contact.normal};
  TheBloodSystem->AddHitBlood(shooter, shooter != nullptr ? shooter->CurrentWeaponKind() : -1, direction, &blood);
}

// The blood system sheds the blood of the characters' shots.
class StageShotBlood : public ShotBlood {
 public:
  void AddHitBlood(CharacterEntity* shooter, const WorldRay& ray, const WorldHit& hit) override {
    ::AddHitBlood(shooter, ray, hit);
  }
};
StageShotBlood gShotBlood;

// The stage's answers to the particles, the blood and the emitters.
class StageEffectWorld final : public EffectWorld {
 public:
  int32_t CollideSegments(const float box[6], const FxSegment* segments, int32_t count, float radius, int32_t maxHits,
                          FxSegmentHit* hits) override {
    return ::CollideSegments(box, box + 3, segments, count, radius, maxHits,
                             [hits](int32_t n, int32_t segment, const ZVector& at, const ZVector& normal) {
                               hits[n] = FxSegmentHit{segment, at, normal};
                             });
  }
  int32_t CollideBloodSegments(const float mn[3], const float mx[3], const BloodSegment* segments, int32_t count,
                               float radius, BloodSegmentHit* hits, int32_t capacity) override {
    return ::CollideSegments(mn, mx, segments, count, radius, capacity,
                             [hits](int32_t n, int32_t segment, const ZVector& at, const ZVector&) {
                               hits[n] = BloodSegmentHit{segment, at};
                             });
  }
  bool ModelInView(GameEntity* e) override { return ::ModelInView(e); }
  float EntityHeight(GameEntity* e) override { return ::EntityHeight(e); }
  bool ControlledHeroPosition(ZVector* out) override {
    CharacterEntity* hero = ControlledHero();
    if (hero == nullptr) return false;
    *out = hero->transform.position;
    return true;
  }
};

StageEffectWorld stageEffectWorld;

}  // namespace

void InstallWorldEffectHooks() {
  SetEffectWorld(&stageEffectWorld);
  SetShotBlood(&gShotBlood);
}

void FreeWorldEffectCaches() { gStrikeCache.Free(); }
