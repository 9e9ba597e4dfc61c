// The characters' shadows: their casters, and what the casters need of the
// characters and of the world's collision meshes.
#include <algorithm>

#include "engine/collision/zcollision.h"
#include "game/characters/characterentity.h"
#include "game/characters/weaponsystem.h"
#include "game/entities/props.h"
#include "game/fx/shadows.h"
#include "game/shell/resourceactor.h"
#include "game/stage/effecthooks.h"
#include "game/tovenar/texp_classes.h"
#include "game/world/collidable.h"
#include "game/world/collisionvolume.h"
#include "game/world/maingameworld.h"
#include "game/world/worldsector.h"

namespace {

constexpr int32_t kListed = 150;
ZVector sListed[kListed * 4];
int32_t sListedIndex[kListed];

bool Overlap(const float aMin[3], const float aMax[3], const float bMin[3], const float bMax[3]) {
  for (int a = 0; a < 3; ++a)
    if (aMin[a] > bMax[a] || aMax[a] < bMin[a]) return false;
  return true;
}

CharacterEntity* AsCharacter(GameEntity* e) {
  return e != nullptr && (e->kindFlags & EKF_CHARACTER) ? static_cast<CharacterEntity*>(e) : nullptr;
}

// The receive bits of an entity: bit n of its class's shadow property is
// receive bit n + 1 (the plain "receives" value 1 is the first kind).
uint32_t ReceiveBits(GameEntity* e) {
  CTWorldNode* node = e->Node();
  if (node == nullptr || !ClassIs(node->m_class, texp_CollisionEntity::kInfo.typeId)) return 0;
  return uint32_t(uint8_t(static_cast<texp_CollisionEntity*>(node->m_class)->m_recievesShadows)) << 1;
}

bool MarkedMaterial(int32_t m) { return m == 10 || m == 12 || m == 17 || m == 19 || m == 28 || m == 45; }

void ReceiversNear(const float mn[3], const float mx[3], uint32_t bit, ShadowTriangleVisit visit, void* user) {
  MainGameWorld* world = CurrentWorld;
  if (world == nullptr) return;
  for (int32_t s = 0; s < world->m_sectorCount; ++s) {
    WorldSectorBaseBase* sector = world->Sector(s);
    if (sector == nullptr || !sector->active) continue;
    if (!sector->NeedsNoBoxTest() && !Overlap(mn, mx, sector->overlapMin, sector->overlapMax)) continue;
    UtilArray<WorldCollidable*>& list = sector->collision.rayTest;
    for (int32_t i = 0; i < list.Count(); ++i) {
      WorldCollidable* c = list[i];
      if (c == nullptr || !c->CollisionEnabled() || c->rayTestVolumes.empty()) continue;
      GameEntity* e = c->Entity();
      if (!(ReceiveBits(e) & bit) || !Overlap(mn, mx, c->boundsMin, c->boundsMax)) continue;
      for (CollisionVolume* v : c->rayTestVolumes) {
        if (v->shapeKind != CVS_MESH || v->meshes[0] == nullptr || !Overlap(mn, mx, v->worldMin, v->worldMax))
          continue;
        float lMin[3], lMax[3];
        TransformBox(v->inverse, mn, mx, lMin, lMax);
        const ZVector box[2] = {{lMin[0], lMin[1], lMin[2], 1.0f}, {lMax[0], lMax[1], lMax[2], 1.0f}};
        const int n = zcCollisionMeshTrianglesWithinAABox(v->meshes[0], box, sListed, kListed, sListedIndex, nullptr);
        for (int t = 0; t < n; ++t) {
          int32_t material = 0;
          zcCollisionMeshGetTriangle(v->meshes[0], uint32_t(sListedIndex[t]), nullptr, &material, nullptr, 0);
          if (MarkedMaterial(material)) continue;
          ShadowTriangle out;
          for (int k = 0; k < 3; ++k) {
            ZVector p = sListed[t * 4 + k];
            p.w = 1.0f;
            zMatrixTransformVector4(&out.corner[k], &v->matrix, &p);
          }
          ZVector n0;
          zMatrixRotateVector(&n0, &v->matrix, &sListed[t * 4 + 3]);
          zVectorNormalise(&out.normal, &n0);
          out.normal.w = 0.0f;
          if (!visit(out, user)) return;
        }
      }
    }
  }
}

ResourceActor* ModelOf(GameEntity* e) {
  CharacterEntity* c = AsCharacter(e);
  return c != nullptr ? c->model : nullptr;
}

bool Visible(GameEntity* e) {
  CharacterEntity* c = AsCharacter(e);
  return e->IsNodeEnabled() && (c == nullptr || !(c->renderFlags & 0x01));
}

bool HeadHeight(GameEntity* e, float* y) {
  CharacterEntity* c = AsCharacter(e);
  ZVector at;
  if (c == nullptr || c->model == nullptr || !c->model->GetNodeTransform(c->headNode, nullptr, &at)) return false;
  *y = at.y;
  return true;
}

bool LyingBodyHeight(GameEntity* e, float* y) {
  CharacterEntity* c = AsCharacter(e);
  ZVector at;
  if (c == nullptr || c->moveState != 14 || c->model == nullptr ||
      !c->model->GetNodeTransform(c->bones[BONE_PELVIS], nullptr, &at))
    return false;
  *y = at.y;
  return true;
}

int32_t HeldWeaponModels(GameEntity* e, ZActorInstance** out, int32_t capacity) {
  CharacterEntity* c = AsCharacter(e);
  if (c == nullptr || c->holstered) return 0;
  int32_t n = 0;
  for (CWeapon* w : {c->currentWeapon, c->currentWeapon != nullptr ? c->currentWeapon->twin : nullptr}) {
    if (w == nullptr || w->hidden || w->owner != c || n >= capacity) continue;
    // The world model (the shadow never needs the first-person one).
    ResourceActor* m = w->kind >= 0 && w->kind < kWeaponKindCount ? TheWeaponSystem.model[w->kind] : nullptr;
    if (m == nullptr || !m->loaded) continue;
    w->CopyTransformToModel(m->instance);  // at its hand
    out[n++] = m->instance;
  }
  return n;
}

void* CreateShadow(CharacterEntity* character, int32_t projectedCaster) {
  return CreateCharacterShadow(character, projectedCaster != 0);
}

void DeleteShadow(void* shadow) { DeleteCharacterShadow(static_cast<CShadowCaster*>(shadow)); }

}  // namespace

void InstallShadowHooks() {
  TheCharacterHooks.createShadow = &CreateShadow;
  TheCharacterHooks.deleteShadow = &DeleteShadow;
  ShadowWorld.receiversNear = &ReceiversNear;
  ShadowWorld.model = &ModelOf;
  ShadowWorld.visible = &Visible;
  ShadowWorld.headHeight = &HeadHeight;
  ShadowWorld.lyingBodyHeight = &LyingBodyHeight;
  ShadowWorld.heldWeaponModels = &HeldWeaponModels;
}
