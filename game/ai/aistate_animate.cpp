// The Animate state: a character plays a set-piece animation that its
// level names from a set-piece vessel, leaves the world's collision to it
// meanwhile, and goes back to free roaming when it ends. In the two stages
// whose set pieces throw bodies through windows, the body breaks the panes
// it falls through.
#include "engine/actor/zactor.h"
#include "game/ai/aibase.h"
#include "game/ai/aibase_util.h"
#include "game/ai/request.h"
#include "game/characters/characterentity.h"
#include "game/characters/cutsceneactors.h"
#include "game/characters/weaponsystem.h"
#include "game/entities/props.h"
#include "game/shell/gamestats.h"
#include "game/shell/resourceactor.h"
#include "game/tovenar/texp_classes.h"
#include "game/world/collidable.h"
#include "game/world/collisionvolume.h"
#include "game/world/maingameworld.h"
#include "game/world/worldquery.h"
#include "game/world/worldsector.h"

using namespace aiutil;

namespace {

// The set pieces of world 3, stages 1 and 3 throw bodies through glass.
bool BodiesBreakGlassHere() { return CurrentAct == 3 && (CurrentStage == 1 || CurrentStage == 3); }

// Poses the model at frame 1 of the animation its root plays, so that the
// set piece does not show the pose the character had before for a frame.
void PoseAtFirstFrame(ResourceActor* m) {
  if (m == nullptr || !m->loaded || m->instance->model == nullptr || m->rootNode == nullptr) return;
  const ZAnimSegment* segment = nullptr;
  uint16_t flags = 0;
  uint8_t active = 0;
  if (GetCurrentAnimationInfo(m->rootNode, &segment, &flags, &active) && segment != nullptr)
    zaSetNodeAnimationFrame(m->instance, m->rootNode, segment->start + 1024, 1);
  zaUpdateActorInstance(m->instance, 1);
}

// The Animate state's vessel: the world's character whose level node has that
// name CRC (null: none).
CharacterEntity* findCharacterByNodeCrc(uint32_t nameCrc) {
  if (nameCrc == 0) return nullptr;
  MainGameWorld* world = CurrentWorld;
  for (int32_t i = 0; world != nullptr && i < world->m_sectorCount; ++i) {
    WorldSectorBaseBase* sector = world->Sector(i);
    if (sector == nullptr) continue;
    for (CharacterEntity* c : SectorCharacters(sector)) {
      const CTWorldNode* node = c != nullptr ? c->Node() : nullptr;
      if (node != nullptr && node->m_nameCrc == nameCrc) return c;
    }
  }
  // A set-piece vessel takes no hit volumes, which is what lists a
  // character in its sector: it is found among the vessels.
  for (SetPieceEnemyAnimVessel* v : SetPieceVessels) {
    const CTWorldNode* node = v != nullptr ? v->Node() : nullptr;
    if (node != nullptr && node->m_nameCrc == nameCrc) return v;
  }
  return nullptr;
}

}  // namespace

void CAIBase::EnterAnimate() {
  savedCollisionValue = int32_t(character->collisionFlags);
  character->collisionFlags = 0;
  const texp_NonPlayableEntity* np = NonPlayableProps(character);
  if (np == nullptr) return;
  CharacterEntity* vessel = findCharacterByNodeCrc(np->m_setPieceAnimVesselName);
  if (vessel == nullptr) return;
  if (CCharacterRequest* r = Request()) r->RequestPlayAnim(np->m_animName, vessel);
  // Updated (a character waiting for its wave is not) so that the set piece plays.
  character->m_flags |= CTNODE_ENABLED;
  ResourceActor* m = character->model;
  if (m != nullptr && m->loaded) m->instance->flags &= uint16_t(~ZINSTANCEFLAG_INVERSEVALID);
  if (character->currentWeapon != nullptr) character->currentWeapon->hidden = 1;
  PoseAtFirstFrame(m);
}

void CAIBase::UpdateAnimate() {
  character->collisionFlags = 0;
  CCharacterRequest* r = Request();
  if (r == nullptr || r->currentRequest != Request_PlayAnim) {
    ChangeState(AI_FREEROAM);
    return;
  }
  if (!BodiesBreakGlassHere()) return;
  ResourceActor* m = character->model;
  ZNodeInstance* head = character->bones[BONE_HEAD];
  ZNodeInstance* foot = character->bones[BONE_L_FOOT];
  if (m == nullptr || !m->loaded || head == nullptr || foot == nullptr) return;
  ZVector from{0, 0, 0, 1}, to{0, 0, 0, 1};
  zaNodePointToWorld(m->instance, head, &from, nullptr);
  zaNodePointToWorld(m->instance, foot, &to, nullptr);
  WorldRay ray{from, {to.x - from.x, to.y - from.y, to.z - from.z, 0.0f}};
  WorldHit hit{};
  if (RayCastWorld(&ray, COLLIDE_GLASS, 0, 1, &hit, ControlledHero()) == 0 || hit.entity == nullptr) return;
  GameEntity* e = hit.entity->Entity();
  if (e == nullptr || !(e->kindFlags & EKF_DESTRUCTABLE) || hit.volume == nullptr ||
      hit.volume->shapeKind != CVS_CUSTOM)
    return;
  // The pane the body goes through breaks as a shot from the head would break it.
  if (auto* d = dynamic_cast<DestructableEntity*>(e)) d->TakeShot(0.0f, character, ray.start, hit);
}
