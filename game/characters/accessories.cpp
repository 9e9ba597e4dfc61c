/*
 * Keeps the models worn on characters' heads and moves them from the head bone to the ground. A
 * record ties one accessory to one character, while models, instances and collision meshes are
 * held once per type and shared by the records. Init opens the package, LoadModels fills the
 * shared slots a record needs, then Update computes each active record's position and orientation
 * and Render copies them into the shared instance just before drawing it. A worn item follows the
 * bone. A knocked one goes through a request frame into free flight, bouncing until it slows down
 * and fades. Shutdown deletes the records and empties the slots.
 */
#include "game/characters/accessories.h"

#include <cmath>
#include <cstdio>
#include <new>

#include "engine/actor/zactor.h"
#include "engine/display/renderstate.h"
#include "engine/display/view.h"
#include "engine/kernel/zfiles.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zresource.h"
#include "game/characters/characterentity.h"
#include "game/characters/player.h"
#include "game/shell/gameresource.h"
#include "game/shell/resourceactor.h"
#include "game/shell/resources.h"
#include "game/world/worldquery.h"
#include "game/world/worldsector.h"

CAccessoriesManager TheAccessoriesManager;

// The index in each name table is the type number held in the record, so the order must match the
// rows of the placement tables below. The name goes into both the model path and the collision
// path.
const char* const CAccessoriesManager::kSunglassesNames[kSunglassesTypes] = {"sunglassesa", "sunglassesb",
                                                                            "sunglassesc"};
const char* const CAccessoriesManager::kHatNames[kHatTypes] = {
    "hat - bandana_hvy_bd", "hat - baseballa_hvy_bd", "hat - baseballb_hvy_bd", "hat - beret",
    "hat - peak_hvy_bd",    "hat - peak_light_bd",    "hat - safari_hvy_bd",    "hat - safaria_medium_bd"};
// The order is tied to the variant numbers in GiveGasMask and to the rows of kGasMaskOffsets.
const char* const CAccessoriesManager::kGasMaskNames[kGasMaskVariants] = {"gasmask_dresko", "gasmask_fenwald",
                                                                          "gasmask_med_russian"};

namespace {

// Passed as the group with the package load and with each single model load.
constexpr uint16_t kOwnerGroup = 0xDEFA;
// The table column is the character kind minus this: kind 4 reads column 0, kind 12 column 8.
constexpr int32_t kFirstGangKind = 4;  // the tables cover kinds 4-12
constexpr int32_t kGangKinds = 9;

// The offset is in the head bone's space and is used as the translation of the worn model. Only
// ChooseAccessory looks at available; UpdateWorn takes the offset either way.
struct Placement {
  int32_t available;
  float x, y, z, w;
};

// Nothing in this game gives out glasses or hats: every type is unavailable.
const Placement kGlassesTable[CAccessoriesManager::kSunglassesTypes][kGangKinds] = {
    {{0, 14.074f, 0, 5.584f, 1}, {0, 12.912f, 0, 8.064f, 1}, {0, 11.407f, 0, 9.586f, 1}},
    {{0, 13.71f, 0, 5.714f, 1}, {0, 12.733f, 0, 8.393f, 1}, {0, 11.122f, 0, 9.607f, 1}},
    {{0, 0, 0, 0, 1}, {0, 12.119f, 0, 8.298f, 1}, {0, 11.013f, 0, 9.417f, 1}},
};
// An empty entry is all zeros, so it is unavailable and puts the model at the bone's origin.
const Placement kHatTable[CAccessoriesManager::kHatTypes][kGangKinds] = {
    {{}, {}, {0, 11.346f, 0, 2.424f, 1}},
    {{}, {}, {0, 15.059f, 0, 1.992f, 1}, {}, {}, {}, {}, {0, 16.512f, -0.06f, 0, 1}, {0, 14.407f, 0, 0.686f, 1}},
    {{}, {}, {0, 15.545f, 0, 1.689f, 1}},
    {{}, {}, {}, {}, {}, {}, {0, 20.037f, -0.518f, 0.107f, 1}},
    {{}, {}, {0, 14.281f, 0, 3.255f, 1}},
    {{0, 14.838f, 0, 0.52f, 1}},
    {{}, {}, {0, 14.188f, 0, 4.227f, 1}},
    {{}, {0, 12.232f, 0, 3.322f, 1}},
};
// Offsets in the head bone's space, turned into a world position by UpdateGasMask.
const ZVector kGasMaskOffsets[CAccessoriesManager::kGasMaskVariants] = {
    {-2.2f, 8.6f, 34.5f, 1}, {0, -15.3f, -555.0f, 1}, {0, 0, 16.5f, 1}};

// The part of the motion that differs between glasses and hats; the speeds and gravity below are
// shared.
struct FlightConstants {
  float lift;         // added to the knock direction's height
  float spinRange;    // radians per second, each axis
  float rotX, rotY, rotZ;  // the worn model's turn in the head bone
};
const FlightConstants kGlassesFlight{150.0f, 1.8f, 0.0f, 3.4906585f, 1.5707964f};
const FlightConstants kHatFlight{120.0f, 8.8f, 0.0f, 3.14159265f, 1.5707964f};

constexpr float kThrowSpeed = 600.0f;
constexpr float kGravity = 1600.0f;
constexpr float kRestSpeed = 16.5f;

// Gives null for a character kind outside 4-12, for a type outside its table and for gas masks.
// For example, a hat of type 0 on kind 6 reads row 0, column 2: offset 11.346, 0, 2.424.
const Placement* PlacementFor(int32_t kind, int32_t type, int32_t characterKind) {
  const int32_t column = characterKind - kFirstGangKind;
  if (column < 0 || column >= kGangKinds) return nullptr;
  if (kind == ACC_SUNGLASSES && type >= 0 && type < CAccessoriesManager::kSunglassesTypes)
    return &kGlassesTable[type][column];
  if (kind == ACC_HAT && type >= 0 && type < CAccessoriesManager::kHatTypes) return &kHatTable[type][column];
  return nullptr;
}

// The order of the tests matters: the model pointer and its loaded state are checked before its
// flags are read. A set lowest bit in renderFlags hides the character, and his accessory with him.
bool CharacterShown(const CharacterEntity* c) {
  return c != nullptr && c->model != nullptr && c->model->loaded && (c->model->flags & RAF_DRAWABLE) &&
         !(c->renderFlags & 1);
}

// A record without a sector counts as active, so it is updated and drawn wherever it is.
bool SectorActive(const WorldSectorBaseBase* sector) { return sector == nullptr || sector->active; }

// Looked up each time, never kept: the wearer's model instance goes when his
// sector streams out, and the one bound when it streams back is another.
ZNodeInstance* HeadBone(const AccessoryRecord* r) {
  if (r->character == nullptr || r->character->model == nullptr || !r->character->model->loaded) return nullptr;
  return zaFindNode(r->character->model->instance->nodes, "bip01 head");
}

// Adapts the world's ray cast to the RayCaster signature, in which maxHits and hits stand in the
// other order.
int32_t DefaultRayCast(WorldRay* ray, uint32_t kindMask, uint32_t flags, int32_t maxHits, WorldHit* hits,
                       WorldCollidable* ignore) {
  return RayCastWorld(ray, kindMask, flags, maxHits, hits, ignore);
}

// Gives null without a package, so a level whose package did not open simply ends up with empty
// model slots.
ZActor* LoadModel(ZPackage* package, const char* name) {
  if (package == nullptr) return nullptr;
  char path[128];
  std::snprintf(path, sizeof path, "models\\%s.obe", name);
  return reinterpret_cast<ZActor*>(zLoadResource(package, path, ZRESOURCETYPE_ACTR, kOwnerGroup));
}

}  // namespace

// Returns 1 even when the package did not open; the game then runs without accessories, because
// the later loads leave their slots null and Update and Render skip null instances. The slots are
// reset here because the same manager object serves level after level.
int32_t CAccessoriesManager::Init() {
  package = zkPcOpenPackage("general\\accessories");
  if (package == nullptr) zkPrintf("*** WARNING *** package \"general\\accessories\" did not open: no accessories\n");
  packageCrc = zkStringCRC("general\\accessories");
  if (package != nullptr) zLoadPackageResources(package, 0xFFFFFFFFu, kOwnerGroup, 0);
  for (auto& m : glassesModel) m = nullptr;
  for (auto& i : glassesInstance) i = nullptr;
  for (auto& c : glassesCollision) c = nullptr;
  for (auto& m : hatModel) m = nullptr;
  for (auto& i : hatInstance) i = nullptr;
  for (auto& c : hatCollision) c = nullptr;
  for (auto& m : gasMaskModel) m = nullptr;
  for (auto& i : gasMaskInstance) i = nullptr;
  return 1;
}

// Instances go before the package, since they were built from models that live in it. The models
// themselves are only forgotten here, as freeing the package's resources takes them. Record
// pointers held elsewhere, such as a character's accessories, must not be used after this.
void CAccessoriesManager::Shutdown() {
  for (int32_t i = 0; i < records.Count(); ++i) delete records[i];
  // The storage goes too: the manager outlives the engine heap it came from.
  records.SetCapacity(0);
  records.count = 0;
  auto dropInstance = [](ZActorInstance*& instance) {
    if (instance != nullptr) zaDeleteActorInstance(instance);
    instance = nullptr;
  };
  auto dropCollision = [](ResourceCollisionMesh*& mesh) {
    if (mesh != nullptr && TheGameResourceManager != nullptr) TheGameResourceManager->Release(mesh);
    mesh = nullptr;
  };
  for (auto& i : glassesInstance) dropInstance(i);
  for (auto& i : hatInstance) dropInstance(i);
  for (auto& i : gasMaskInstance) dropInstance(i);
  for (auto& c : glassesCollision) dropCollision(c);
  for (auto& c : hatCollision) dropCollision(c);
  for (auto& m : glassesModel) m = nullptr;
  for (auto& m : hatModel) m = nullptr;
  for (auto& m : gasMaskModel) m = nullptr;
  if (package != nullptr) {
    zFreePackageResources(packageCrc, 0xFFFFFFFFu);
    zkPcClosePackage(package);
  }
  package = nullptr;
}

// The manager owns the record until Shutdown; the caller only borrows the pointer. The sector is
// copied once, here, and later activity tests read that copy. If the list cannot take the record
// it is deleted again and null is returned, so no record exists outside the list.
AccessoryRecord* CAccessoriesManager::CreateRecord(CharacterEntity* character) {
  auto* record = new (std::nothrow) AccessoryRecord;
  if (record == nullptr) return nullptr;
  record->character = character;
  record->sector = character != nullptr ? character->sector : nullptr;
  if (!records.Add(record)) {
    delete record;
    return nullptr;
  }
  return record;
}

// Picks a random type among those available to this character kind and makes the record active,
// but loads nothing: until LoadModels has run for the record, its instance may be null and it is
// neither updated nor drawn.
int32_t CAccessoriesManager::ChooseAccessory(AccessoryRecord* record, int32_t kind) {
  if (record == nullptr || record->character == nullptr || !(record->character->kindFlags & EKF_ENEMY)) return -1;
  const int32_t types = kind == ACC_SUNGLASSES ? kSunglassesTypes : kHatTypes;
  const int32_t characterKind = record->character->kind;
  // The draw further down repeats until it meets an available type, so it must not start unless
  // there is one.
  bool any = false;
  for (int32_t t = 0; t < types; ++t) {
    const Placement* p = PlacementFor(kind, t, characterKind);
    if (p != nullptr && p->available) any = true;
  }
  if (!any) return -1;
  // About four in ten go on to get an accessory: a draw of 13106 gives just under 0.4 and
  // continues, 13107 gives just over and returns -1.
  if (float(zRandom()) / 32767.0f >= 0.4f) return -1;
  for (;;) {
    int32_t type;
    if (kind == ACC_SUNGLASSES) {
      type = zRandom() % 3;
    } else {
      // The call is made only to advance the seed; three bits of the new seed then give 0 to 7,
      // which covers the eight hat types exactly. A seed of 0x000D1234 gives 13 & 7 = 5.
      zRandom();
      type = int32_t((zRandomSeed >> 16) & 7u);
    }
    const Placement* p = PlacementFor(kind, type, characterKind);
    if (p == nullptr || !p->available) continue;  // some type is available: the draw ends
    record->kind = kind;
    if (kind == ACC_SUNGLASSES)
      record->glassesType = type;
    else
      record->hatType = type;
    record->active = 1;
    return type;
  }
}

// The mask is loaded but stays hidden: active is 0 until ShowGasMasks or WearCharacterGasMask sets
// it.
void CAccessoriesManager::GiveGasMask(AccessoryRecord* record, int32_t characterKind) {
  if (record == nullptr) return;
  record->kind = ACC_GASMASK;
  record->gasMaskVariant = characterKind == CK_DRESKO ? 0 : characterKind == CK_RUSSIAN_LIGHT ? 2 : 1;
  LoadModels(record);
  record->active = 0;
}

// Safe to call for record after record: a slot that is already filled is left alone, so each model
// is loaded once and shared. Glasses and hats go by their type numbers, where -1 means none,
// whatever the record's kind.
void CAccessoriesManager::LoadModels(AccessoryRecord* record) {
  auto loadWithCollision = [this](const char* name, ZActor*& model, ZActorInstance*& instance,
                                  ResourceCollisionMesh*& collision) {
    if (model == nullptr) {
      model = LoadModel(package, name);
      if (model != nullptr) instance = zaCreateActorInstance(nullptr, model, 0, __FILE__, __LINE__);
    }
    // The mesh is handed to the resource manager, and the pointer kept here is given back through
    // Release in Shutdown.
    if (collision == nullptr && package != nullptr && TheGameResourceManager != nullptr) {
      char path[128];
      std::snprintf(path, sizeof path, "collision\\%s.obe", name);
      collision = new (std::nothrow) ResourceCollisionMesh(packageCrc, path);
      if (collision != nullptr) TheGameResourceManager->Add(collision);
    }
  };
  const int32_t g = record->glassesType, h = record->hatType;
  if (g >= 0 && g < kSunglassesTypes)
    loadWithCollision(kSunglassesNames[g], glassesModel[g], glassesInstance[g], glassesCollision[g]);
  if (h >= 0 && h < kHatTypes) loadWithCollision(kHatNames[h], hatModel[h], hatInstance[h], hatCollision[h]);
  const int32_t v = record->gasMaskVariant;
  // The kind has to be tested as well, because gasMaskVariant defaults to 0, which is a valid
  // variant, and every glasses or hat record would otherwise load that mask.
  if (record->kind == ACC_GASMASK && v >= 0 && v < kGasMaskVariants && gasMaskModel[v] == nullptr) {
    gasMaskModel[v] = LoadModel(package, kGasMaskNames[v]);
    if (gasMaskModel[v] != nullptr)
      gasMaskInstance[v] = zaCreateActorInstance(nullptr, gasMaskModel[v], 0, __FILE__, __LINE__);
  }
}

// Fenwald and Dresko are left out: their masks appear only through WearCharacterGasMask.
void CAccessoriesManager::ShowGasMasks() {
  for (int32_t i = 0; i < records.Count(); ++i) {
    AccessoryRecord* r = records[i];
    if (r->kind == ACC_GASMASK && r->character != nullptr && r->character->kind != CK_FENWALD &&
        r->character->kind != CK_DRESKO)
      r->active = 1;
  }
}

void CAccessoriesManager::HideGasMasks() {
  for (int32_t i = 0; i < records.Count(); ++i)
    if (records[i]->kind == ACC_GASMASK) records[i]->active = 0;
}

// Only files the request; UpdateKnocked starts the flight on the next update. A thrown item is cut
// loose from its wearer, and the null character is what marks it as loose for FindLooseAccessory.
// Otherwise the wearer stays set and both points are ignored. A second request before the first is
// taken up does nothing.
void CAccessoriesManager::KnockOff(AccessoryRecord* r, const ZVector& from, const ZVector& to, int32_t thrown,
                                   int32_t fading) {
  if (r == nullptr || r->state == ACC_KNOCK_REQUESTED) return;
  if (thrown) {
    // The wearer is remembered before character is cleared: the flight's ray ignores him, and the
    // fade follows his model's opacity.
    r->owner = r->character;
    r->knockFrom = from;
    r->knockTo = to;
    r->state = ACC_KNOCK_REQUESTED;
    r->character = nullptr;
  } else {
    r->state = ACC_KNOCK_REQUESTED;
    r->fading = uint8_t(fading != 0);
  }
  r->alpha = 1.0f;
}

// Returns the first match in record order, not the nearest one.
AccessoryRecord* CAccessoriesManager::FindLooseAccessory(CharacterEntity* character) {
  if (character == nullptr || character->model == nullptr) return nullptr;
  const ZVector& at = character->model->instance->position;
  for (int32_t i = 0; i < records.Count(); ++i) {
    AccessoryRecord* r = records[i];
    if (!r->active || r->character != nullptr || !SectorActive(r->sector)) continue;
    const float dx = r->position.x - at.x, dy = r->position.y - at.y, dz = r->position.z - at.z;
    // Compares squares, so the reach is 100 units: an offset of 60, 0, 70 gives 8500 and matches.
    if (dx * dx + dy * dy + dz * dz < 10000.0f) return r;
  }
  return nullptr;
}

// The position and orientation left here are also where a flight begins, since KnockOff does not
// set them.
void CAccessoriesManager::UpdateWorn(AccessoryRecord* r) {
  CharacterEntity* c = r->character;
  const bool glasses = r->kind == ACC_SUNGLASSES;
  const int32_t type = glasses ? r->glassesType : r->hatType;
  ZActorInstance* instance = glasses ? (type >= 0 ? glassesInstance[type] : nullptr)
                                     : (type >= 0 ? hatInstance[type] : nullptr);
  if (instance == nullptr || !CharacterShown(c) || !r->active) return;
  ZNodeInstance* bone = HeadBone(r);
  if (bone == nullptr) return;
  const FlightConstants& k = glasses ? kGlassesFlight : kHatFlight;
  ZMatrix local{}, node{}, world{}, both{};
  // Rotation first, then the offset is written into the translation row, so the offset itself is
  // not turned by the rotation.
  zMatrixRotationZYX(&local, k.rotX, k.rotY, k.rotZ);
  if (const Placement* p = PlacementFor(r->kind, type, c->kind)) {
    local.m[3][0] = p->x, local.m[3][1] = p->y, local.m[3][2] = p->z;
  }
  local.m[3][3] = 1.0f;
  zaGetNodeMatrix(c->model->instance, bone, &node);
  c->model->GetWorldMatrix(&world);
  // The accessory's own placement, then the bone's within the model, then the
  // model's in the world (the multiply takes its last matrix first).
  zMatrixMultiply(&both, &node, &local);
  zMatrixMultiply(&local, &world, &both);
  zMatrixToQuaternion(&r->orientation, &local);
  r->position = ZVector{local.m[3][0], local.m[3][1], local.m[3][2], 1.0f};
}

// The request frame only sets velocity and spin and returns; movement starts with the next call.
// In flight the order is: move, turn, fade, then test the path just covered and correct the
// position.
void CAccessoriesManager::UpdateKnocked(AccessoryRecord* r, float t) {
  const FlightConstants& k = r->kind == ACC_SUNGLASSES ? kGlassesFlight : kHatFlight;
  if (r->state == ACC_KNOCK_REQUESTED) {
    // The lift is added before normalising, so it tilts the throw without changing its speed.
    // Glasses knocked along 0, 0, 200 give 0, 150, 200 with length 250, hence a velocity of 0,
    // 360, 480. With both points left at zero the item goes straight up at 600.
    ZVector d{r->knockTo.x - r->knockFrom.x, r->knockTo.y - r->knockFrom.y + k.lift, r->knockTo.z - r->knockFrom.z, 0};
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (length > 0.0f) d.x /= length, d.y /= length, d.z /= length;
    r->velocity = ZVector{d.x * kThrowSpeed, d.y * kThrowSpeed, d.z * kThrowSpeed, 0};
    r->acceleration = ZVector{0, -kGravity, 0, 0};
    r->previousPosition = r->position;
    // Maps a draw of 0 to 32767 onto minus to plus spinRange.
    const float ax = (float(zRandom()) * 2.0f / 32767.0f - 1.0f) * k.spinRange;
    const float ay = (float(zRandom()) * 2.0f / 32767.0f - 1.0f) * k.spinRange;
    const float az = (float(zRandom()) * 2.0f / 32767.0f - 1.0f) * k.spinRange;
    zQuaternionFromAnglesXYZ(&r->spin, ax, ay, az);
    r->state = ACC_FLYING;
    return;
  }
  if (r->state != ACC_FLYING) return;
  // Velocity is advanced first and the position then uses the new velocity.
  r->velocity.x += r->acceleration.x * t, r->velocity.y += r->acceleration.y * t, r->velocity.z += r->acceleration.z * t;
  r->position.x += r->velocity.x * t, r->position.y += r->velocity.y * t, r->position.z += r->velocity.z * t;
  ZQuaternion turned{}, blended{};
  // The spin is the turn for a whole second, so the slerp takes the fraction t of it: a frame of
  // 0.05 s turns a twentieth of the way. Normalising keeps rounding errors from building up.
  zQuaternionMultiply(&turned, &r->orientation, &r->spin);
  zQuaternionSlerp(&blended, &r->orientation, &turned, t);
  zQuaternionNormalise(&r->orientation, &blended);
  if (r->fading) {
    r->alpha -= t;
    if (r->alpha <= 0.0f) r->fading = 0, r->active = 0;
  }
  // The ray starts at last frame's corrected position and runs along this frame's movement, so a
  // fast item is tested over its whole path. An item that did not move skips the test.
  const ZVector move{r->position.x - r->previousPosition.x, r->position.y - r->previousPosition.y,
                     r->position.z - r->previousPosition.z, 0};
  if (move.x != 0.0f || move.y != 0.0f || move.z != 0.0f) {
    WorldRay ray{r->previousPosition, move};
    WorldHit hit{};
    RayCaster cast = rayCast != nullptr ? rayCast : DefaultRayCast;
    if (cast(&ray, 0xFFFFFFFFu, 0, 1, &hit, r->owner) > 0) {
      const ZVector n = hit.contact.normal, p = hit.contact.point;
      const ZVector v = r->velocity;
      // With a velocity of 100, -200, 0 on a floor with normal 0, 1, 0, d is -200 and the tangent
      // is 100, 0, 0; the result is 10, 60, 0.
      const float d = v.x * n.x + v.y * n.y + v.z * n.z;
      // The normal part bounces back at 0.3 of its speed, the tangential part keeps a tenth.
      const ZVector tangent{v.x - d * n.x, v.y - d * n.y, v.z - d * n.z, 0};
      r->velocity = ZVector{v.x - 1.3f * d * n.x - 0.9f * tangent.x, v.y - 1.3f * d * n.y - 0.9f * tangent.y,
                            v.z - 1.3f * d * n.z - 0.9f * tangent.z, 0};
      // Depth is the signed distance from the surface, negative once the item has passed through.
      // The item is put back on the outer side, 1.3 times as far out: a depth of -2 places it 2.6
      // above the contact point.
      const float depth = (r->position.x - p.x) * n.x + (r->position.y - p.y) * n.y + (r->position.z - p.z) * n.z;
      r->position = ZVector{p.x - 1.3f * depth * n.x, p.y - 1.3f * depth * n.y, p.z - 1.3f * depth * n.z, 1.0f};
    } else {
      const ZVector& v = r->velocity;
      // Reached only in a frame without a hit. Clearing velocity and acceleration stops all
      // movement, so later frames skip the ray test, and the identity spin holds the fixed resting
      // orientation. The state stays ACC_FLYING, which keeps the fade running.
      if (v.x * v.x + v.y * v.y + v.z * v.z < kRestSpeed * kRestSpeed) {
        r->velocity = ZVector{0, 0, 0, 0};
        r->acceleration = ZVector{0, 0, 0, 0};
        r->spin = ZQuaternion{0, 0, 0, 1};
        zQuaternionFromAnglesXYZ(&r->orientation, -3.14159265f, 0.0f, 0.0f);
        r->fading = 1;
      }
    }
  }
  r->previousPosition = r->position;
}

// Ignores the record's state: a mask that was knocked off stays on the head and only fades.
void CAccessoriesManager::UpdateGasMask(AccessoryRecord* r, float t) {
  const int32_t v = r->gasMaskVariant;
  if (!r->active || v < 0 || v >= kGasMaskVariants || gasMaskInstance[v] == nullptr || !SectorActive(r->sector) ||
      !CharacterShown(r->character))
    return;
  ZNodeInstance* bone = HeadBone(r);
  if (bone == nullptr) return;
  zaGetNodeWorldQuaternion(r->character->model->instance, bone, &r->orientation);
  zaNodePointToWorld(r->character->model->instance, bone, &r->position, &kGasMaskOffsets[v]);
  if (r->fading) {
    r->alpha -= t;
    if (r->alpha <= 0.0f) r->fading = 0, r->active = 0;
  }
}

void CAccessoriesManager::Update(float t) {
  for (int32_t i = 0; i < records.Count(); ++i) {
    AccessoryRecord* r = records[i];
    if (!r->active) continue;
    if (r->kind == ACC_GASMASK) {
      UpdateGasMask(r, t);
      continue;
    }
    if (r->kind != ACC_SUNGLASSES && r->kind != ACC_HAT) continue;
    const int32_t type = r->kind == ACC_SUNGLASSES ? r->glassesType : r->hatType;
    // The type is tested before it is used as an index, because -1 means none was chosen.
    ZActorInstance* instance = type < 0 ? nullptr
                               : r->kind == ACC_SUNGLASSES ? glassesInstance[type]
                                                           : hatInstance[type];
    // A type whose model is missing is neither updated nor drawn.
    if (instance == nullptr) continue;
    if (r->state == ACC_WORN)
      UpdateWorn(r);
    else
      UpdateKnocked(r, t);
  }
}

// The instance is shared by all records of its type, so it has to be placed, updated and drawn in
// one go; the next record with the same type overwrites it.
void CAccessoriesManager::DrawAt(AccessoryRecord* r, ZActorInstance* instance) {
  ZQuaternion q{};
  zQuaternionNormalise(&q, &r->orientation);
  instance->position = r->position;
  instance->orientation = q;
  zaUpdateActorInstance(instance, 1);
  if (r->fading) {
    // A thrown item has no character any more, so its former wearer's body sets the fade.
    const CharacterEntity* body = r->character != nullptr ? r->character : r->owner;
    // This replaces the value the update has just lowered, so the record ends only when the body
    // is nearly invisible. With a frame of 0.05, an opacity of 0.5 drops to 0.45 and is restored
    // here, while 0.04 falls below zero in the update and clears active.
    r->alpha = body != nullptr && body->model != nullptr ? body->model->opacity : 1.0f;
    zaSetGlobalAlpha(int(r->alpha * 256.0f));
    // It fades with the body under the ordinary source-alpha blend, whatever
    // the blend state the draw before left.
    zdPushRenderState(ZRENDERSTATE_BLENDMODE, 0, 0);
  }
  zaDrawActorInstance(instance, 0xFFFFFFFFu, 0);
  // The blend state and the full alpha of 256 are restored, or whatever is drawn next would fade
  // too.
  if (r->fading) {
    zdPopRenderState(ZRENDERSTATE_BLENDMODE);
    zaSetGlobalAlpha(256);
  }
}

bool CAccessoriesManager::GasMaskDrawnOn(const CharacterEntity* wearer) {
  // Without a wearer there is no head or view to hide the mask from.
  if (wearer == nullptr) return true;
  // The head is gone: no mask on it.
  if (wearer->headLost) return false;
  // Over his sights out of cover the hero's view is his own: no mask in it.
  return !(wearer->IsControlledHero() && PlayerEntity::PoppedOutOfCover());
}

void CAccessoriesManager::Render() {
  for (int32_t i = 0; i < records.Count(); ++i) {
    AccessoryRecord* r = records[i];
    if (!r->active) continue;
    const bool worn = r->state == ACC_WORN;
    // Sector and wearer are tested only while the item is worn; a knocked one is drawn regardless
    // of both.
    if (worn && (!SectorActive(r->sector) || !CharacterShown(r->character))) continue;
    if (r->kind == ACC_GASMASK) {
      const int32_t v = r->gasMaskVariant;
      if (v < 0 || v >= kGasMaskVariants || gasMaskInstance[v] == nullptr) continue;
      if (!GasMaskDrawnOn(r->character)) continue;
      // The cast to PlayerEntity below relies on this test. The mask takes over the hero's own
      // depth bias, which is set back to zero after the draw so that it does not reach later ones.
      const bool hero = r->character != nullptr && r->character->IsControlledHero();
      const float bias = hero ? static_cast<PlayerEntity*>(r->character)->depthBias : 0.0f;
      if (bias != 0.0f) zdSetDepthBias(bias);
      // The mask stands in the stage's fog like the head it is on.
      zdPushRenderState(ZRENDERSTATE_FOG, 1, 0);
      DrawAt(r, gasMaskInstance[v]);
      zdPopRenderState(ZRENDERSTATE_FOG);
      if (hero) zdSetDepthBias(0.0f);
      continue;
    }
    // Goes by the type numbers and not by kind, so a record that holds both glasses and a hat
    // would have both drawn at the same place.
    if (r->glassesType >= 0 && r->glassesType < kSunglassesTypes && glassesInstance[r->glassesType] != nullptr)
      DrawAt(r, glassesInstance[r->glassesType]);
    if (r->hatType >= 0 && r->hatType < kHatTypes && hatInstance[r->hatType] != nullptr)
      DrawAt(r, hatInstance[r->hatType]);
  }
}

// Each call makes a new record. If that fails, the character keeps the accessories pointer he had.
void GiveCharacterGasMask(CharacterEntity* character) {
  if (character == nullptr) return;
  AccessoryRecord* record = TheAccessoriesManager.CreateRecord(character);
  if (record == nullptr) return;
  character->accessories = record;
  TheAccessoriesManager.GiveGasMask(record, character->kind);
}

void WearCharacterGasMask(CharacterEntity* character) {
  if (character == nullptr) return;
  auto* record = static_cast<AccessoryRecord*>(character->accessories);
  if (record == nullptr || record->kind != ACC_GASMASK) {
    GiveCharacterGasMask(character);
    // Read again because the call above may have replaced it; it can still be null or of another
    // kind if no record could be made, hence the repeated test.
    record = static_cast<AccessoryRecord*>(character->accessories);
  }
  if (record != nullptr && record->kind == ACC_GASMASK) record->active = 1;
}

// The zero points are placeholders, since KnockOff does not read them when thrown is 0. A gas mask
// fades in place on the head; a hat or glasses leave the head straight upwards while fading.
void KnockOffCharacterAccessories(CharacterEntity* character) {
  if (character == nullptr || character->accessories == nullptr) return;
  const ZVector zero{0, 0, 0, 1};
  TheAccessoriesManager.KnockOff(static_cast<AccessoryRecord*>(character->accessories), zero, zero, 0, 1);
}
