#include "game/stage/stagecombat.h"

#include "game/ai/aibase.h"
#include "game/characters/characterentity.h"
#include "game/characters/explosionsystem.h"
#include "game/characters/player.h"
#include "game/characters/sniper.h"
#include "game/entities/hidingpoints.h"
#include "game/shell/gameentity.h"
#include "game/stage/maingamestate.h"
#include "game/world/lookatpoints.h"
#include "game/world/worldsector.h"

namespace {

constexpr float kHeadRaise = 180.0f;

int32_t put(ZVector* out, int32_t n, int32_t room, const ZVector& p, float raise) {
  if (n < room) out[n++] = ZVector{p.x, p.y + raise, p.z, 1.0f};
  return n;
}

// A sector's static look-at points: its action and hiding points, its people
// (the heroes first in the global sector) and its props.
int32_t gatherLookAtPoints(WorldSectorBaseBase* sector, int32_t kind, int32_t global, ZVector* out, int32_t room) {
  int32_t n = 0;
  switch (kind) {
    case LOOKAT_COVER:
      for (HidingPointEntity* p : sector->actionPoints)
        if (p != nullptr) n = put(out, n, room, p->m_position, 0.0f);
      for (HidingPointEntity* p : sector->hidingPoints)
        if (p != nullptr) n = put(out, n, room, p->m_position, 0.0f);
      break;
    case LOOKAT_PEOPLE:
      if (global)
        for (PlayerEntity* h : PlayerEntity::heroes)
          if (h != nullptr) n = put(out, n, room, h->transform.position, kHeadRaise);
      for (CharacterEntity* c : SectorCharacters(sector))
        if (c != nullptr && c->IsNodeEnabled() && !(c->renderFlags & 1))
          n = put(out, n, room, c->transform.position, kHeadRaise);
      break;
    case LOOKAT_PROPS:
      for (GameEntity* e : sector->entities)
        if (e != nullptr && (e->kindFlags & EKF_PROP) && !(e->kindFlags & EKF_CHARACTER))
          n = put(out, n, room, e->transform.position, 0.0f);
      break;
    default: break;
  }
  return n;
}

void addLookAtEvent(const ZVector& at, int32_t kind) {
  if (TheLookAtPointManager != nullptr) TheLookAtPointManager->AddPoint(at, kind);
}

}  // namespace

void InstallStageCombat() {
  InstallSniperHooks();
  TheLookAtPointSources.gather = gatherLookAtPoints;
  ExplosionHooks.addLookAtPoint = [](int32_t kind, const ZVector& at) { addLookAtEvent(at, kind); };
  TheAIHooks.addLookAtPoint = [](const ZVector& at, int32_t kind) { addLookAtEvent(at, kind); };
  // The screen's colour stays with the gas while the countdown runs.
  CurrentHeroInGas = [] {
    const PlayerEntity* h = ControlledHero();
    return h != nullptr && (h->modeFlags & HMF_GAS_RUNNING) != 0;
  };
}
