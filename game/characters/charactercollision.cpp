// The characters' collision: the fixed volumes every character has (its
// collision sphere, the volume its weapon's collision model takes and the
// one that carries its body-part hit volumes), and the AI's quick ray tests
// against the standing cylinders of the characters.
#include <algorithm>
#include <cmath>

#include "engine/collision/zcollision.h"
#include "game/characters/characterentity.h"
#include "game/world/hitvolume.h"
#include "game/world/worldsector.h"

namespace {

// The collision sphere: radius 40, centred 40 units above the feet.
constexpr float kBodyRadius = 40.0f;

void growBounds(CharacterEntity* c, const CollisionVolume* v) {
  for (int a = 0; a < 3; ++a) {
    c->boundsMin[a] = std::min(c->boundsMin[a], v->worldMin[a]);
    c->boundsMax[a] = std::max(c->boundsMax[a], v->worldMax[a]);
  }
}

// Whether the ray's segment meets a box: a start inside meets it; both ends
// beyond one face miss; otherwise a face on the start's side must be crossed
// within the box's other two ranges (x faces first, then y, then z).
bool segmentMeetsBox(const WorldRay& ray, const float mn[3], const float mx[3]) {
  const float s[3] = {ray.start.x, ray.start.y, ray.start.z};
  const float d[3] = {ray.vector.x, ray.vector.y, ray.vector.z};
  bool inside = true;
  for (int a = 0; a < 3; ++a) {
    const float e = s[a] + d[a];
    if ((s[a] < mn[a] && e < mn[a]) || (s[a] > mx[a] && e > mx[a])) return false;
    inside = inside && s[a] >= mn[a] && s[a] <= mx[a];
  }
  if (inside) return true;
  for (int axis = 0; axis < 3; ++axis) {
    if ((s[axis] >= mn[axis] && s[axis] <= mx[axis]) || d[axis] == 0.0f) continue;
    const float plane = s[axis] > mx[axis] ? mx[axis] : mn[axis];
    const float t = (plane - s[axis]) / d[axis];
    if (t < 0.0f || t > 1.0f) continue;
    bool within = true;
    for (int b = 0; b < 3 && within; ++b)
      if (b != axis) within = s[b] + d[b] * t >= mn[b] && s[b] + d[b] * t <= mx[b];
    if (within) return true;
  }
  return false;
}

// The ray against one character's standing cylinder, its base at the feet.
bool rayHitsCylinder(const WorldRay& ray, const CharacterEntity* c) {
  ZShapePoint point{ray.start};
  point.position.w = 1.0f;
  ZShapeAACylinder cylinder{c->transform.position, c->standingRadius, c->standingHeight};
  cylinder.base.w = 1.0f;
  ZVector motion = ray.vector;
  motion.w = 0.0f;
  ZContact contact{};
  return zcCollide(ZBODYTYPE_POINT, &point, ZBODYTYPE_AACYLINDER, &cylinder, &motion, nullptr, nullptr,
                   ZCOLLIDE_TIME | ZCOLLIDE_POINT, &contact, 1) > 0;
}

bool zeroVector(const ZVector& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

// Whether a character takes part in the quick tests at all.
bool testable(CharacterEntity* c) {
  return c != nullptr && c->IsEnabled() && (c->collisionFlags & CF_RAYTEST) != 0;
}

}  // namespace

void CharacterEntity::CreateCollisionVolumes() {
  collisionFlags |= 0x0F;
  collideMask = 15;
  categoryMask = COLLIDE_CHARACTERS;
  filterMask = (kindFlags & EKF_PLAYER) ? uint32_t(COLLIDE_PROPS) : 0u;
  groundFlags |= GF_FOLLOW;
  if (allVolumes.empty()) {
    auto* sphere = new CollisionVolume;
    if (sphere != nullptr) {
      sphere->shapeKind = CVS_SPHERE;
      sphere->geometryKind = ZBODYTYPE_SPHERE;
      sphere->ShapeRadius() = kBodyRadius;
      sphere->SetOffset(ZVector{0.0f, kBodyRadius, 0.0f, 1.0f});
      sphere->Update(transform.position);
      AddVolume(sphere, false, true);
    }
  }
  // The weapon's volume stays out of the lists until a weapon with a
  // collision model takes it (a volume without a mesh has no place); then
  // shots meet it, the body's collision does not.
  if (weaponVolume == nullptr && kind != CK_MIRAVEL && kind != CK_ANIMVESSEL) {
    weaponVolume = new CollisionVolume;
    if (weaponVolume != nullptr) {
      weaponVolume->shapeKind = CVS_MESH;
      weaponVolume->geometryKind = ZBODYTYPE_MESH;
    }
  }
  for (int a = 0; a < 3; ++a) boundsMin[a] = 3.4028235e38f, boundsMax[a] = -3.4028235e38f;
  for (CollisionVolume* v : allVolumes) growBounds(this, v);
  if (sector != nullptr) {
    if (!allVolumes.empty()) sector->GrowBoxes(boundsMin, boundsMax);
    sector->collision.collidable.AddUnique(this);
  }
}

void CharacterEntity::AttachHitVolumes() {
  CollisionVolume* carrier = nullptr;
  for (CollisionVolume* v : allVolumes)
    if (v->shapeKind == CVS_HITVOLUMES) carrier = v;
  if (carrier == nullptr) {
    carrier = new CollisionVolume;
    if (carrier == nullptr) return;
    carrier->shapeKind = CVS_HITVOLUMES;
    carrier->geometryKind = -1;
    // Shots test the ray lists: the body parts answer them there too.
    AddVolume(carrier, true, true);
  }
  carrier->hitVolumes = hitVolumes;
  carrier->Update(transform.position);
  growBounds(this, carrier);
  if (sector == nullptr) return;
  sector->GrowBoxes(boundsMin, boundsMax);
  sector->collision.rayTest.AddUnique(this);
  std::vector<CharacterEntity*>& list = SectorCharacters(sector);
  if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
}

void CharacterEntity::PlaceWeaponVolume(const ZMatrix& world) {
  CollisionVolume* v = weaponVolume;
  if (v == nullptr || v->meshes[0] == nullptr) return;
  v->SetMatrix(world);
  v->SetOffset(ZVector{world.m[3][0] - transform.position.x, world.m[3][1] - transform.position.y,
                       world.m[3][2] - transform.position.z, 1.0f});
  v->Update(transform.position);
  growBounds(this, v);
  if (sector != nullptr) sector->GrowBoxes(boundsMin, boundsMax);
}

void CharacterEntity::ReleaseWeaponVolume() {
  if (weaponVolume == nullptr) return;
  for (auto* list : {&allVolumes, &rayTestVolumes, &collisionVolumes}) std::erase(*list, weaponVolume);
  // The shot that knocked the gun out may still hold the volume in its hits:
  // it goes with the character's next update.
  delete retiredWeaponVolume;
  retiredWeaponVolume = weaponVolume;
  weaponVolume = nullptr;
}

bool RayHitsAnyCharacter(WorldRay* ray, CharacterEntity* ignore, CharacterEntity* alsoIgnore) {
  ray->start.w = 1.0f;
  ray->vector.w = 1.0f;
  if (zeroVector(ray->vector)) return false;
  WorldSectorBaseBase* sectors[64];
  const int32_t n = GetQuerySectors(sectors, 64);
  for (int32_t i = 0; i < n; ++i) {
    WorldSectorBaseBase* s = sectors[i];
    if (s == nullptr || !s->active) continue;
    if (!s->NeedsNoBoxTest() && !segmentMeetsBox(*ray, s->overlapMin, s->overlapMax)) continue;
    for (CharacterEntity* c : SectorNonPlayables(s)) {
      if (c == ignore || c == alsoIgnore || !testable(c)) continue;
      if (!segmentMeetsBox(*ray, c->boundsMin, c->boundsMax)) continue;
      if (rayHitsCylinder(*ray, c)) return true;
    }
  }
  return false;
}

bool RayHitsCharacter(WorldRay* ray, CharacterEntity* character) {
  ray->start.w = 1.0f;
  ray->vector.w = 1.0f;
  if (character == nullptr || zeroVector(ray->vector)) return false;
  if (character->sector == nullptr || !character->sector->active || !testable(character)) return false;
  return rayHitsCylinder(*ray, character);
}
