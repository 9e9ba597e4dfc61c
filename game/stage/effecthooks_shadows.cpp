// The characters' shadows: their casters, and what the casters need of the
// characters (the world answers the receivers itself).
#include "game/characters/characterentity.h"
#include "game/characters/weaponsystem.h"
#include "game/entities/lightnodes.h"
#include "game/fx/shadows.h"
#include "game/shell/resourceactor.h"
#include "game/shell/videoplayback.h"
#include "game/stage/effecthooks.h"
#include "game/world/maingameworld.h"

namespace {

CharacterEntity* AsCharacter(GameEntity* e) {
  return e != nullptr && (e->kindFlags & EKF_CHARACTER) ? static_cast<CharacterEntity*>(e) : nullptr;
}

ResourceActor* ModelOf(GameEntity* e) {
  CharacterEntity* c = AsCharacter(e);
  return c != nullptr ? c->model : nullptr;
}

bool Visible(GameEntity* e) {
  CharacterEntity* c = AsCharacter(e);
  const CTWorldNode* node = e->Node();
  if (node != nullptr && !(node->IsEnabled() && node->IsVisible())) return false;
  return c == nullptr || !(c->renderFlags & 0x01);  // bit 0: the model is not drawn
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

// The direction the level's main light shines from as it stands; none
// without a level world or before the level aimed its main light.
bool LevelLightDirection(ZVector* out) {
  const CLightNodes* nodes = CurrentLightNodes;
  if (CurrentWorld == nullptr || nodes == nullptr) return false;
  const float* d = nodes->currentDirection;
  if (d[0] == 0.0f && d[1] == 0.0f && d[2] == 0.0f) return false;
  *out = ZVector{d[0], d[1], d[2], d[3]};
  return true;
}

bool VideoPlaying() { return VideoPlaybackFlag != 0; }

// The stage's answers to the shadow casters.
class StageShadowCasters final : public ShadowCasters {
 public:
  ResourceActor* Model(GameEntity* e) override { return ModelOf(e); }
  bool Visible(GameEntity* e) override { return ::Visible(e); }
  bool HeadHeight(GameEntity* e, float* y) override { return ::HeadHeight(e, y); }
  bool LyingBodyHeight(GameEntity* e, float* y) override { return ::LyingBodyHeight(e, y); }
  int32_t HeldWeaponModels(GameEntity* e, ZActorInstance** out, int32_t capacity) override {
    return ::HeldWeaponModels(e, out, capacity);
  }
  bool LightDirection(ZVector* out) override { return LevelLightDirection(out); }
  bool VideoPlaying() override { return ::VideoPlaying(); }
};
StageShadowCasters stageShadowCasters;

}  // namespace

void InstallShadowHooks() {
  SetShadowCasters(&stageShadowCasters);
}
