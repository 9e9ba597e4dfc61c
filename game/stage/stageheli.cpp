/*
 * Makes the boss helicopter and carries out what it asks of the stage. The maker registers one
 * shared presentation object before it constructs the entity, and the helicopter then reaches the
 * HUD, the overlays and the state's cinematic set through that object. The developer's hit takes
 * another path: it walks the sectors of the current world and sends an ordinary shot into each
 * helicopter it finds.
 */
#include "game/stage/stageheli.h"

#include "engine/kernel/zkernel.h"
#include "game/characters/bossheli.h"
#include "game/hud/hudmanager.h"
#include "game/overlay/overlayset.h"
#include "game/shell/gamestate.h"
#include "game/stage/maingamestate.h"
#include "game/stage/stagehud.h"
#include "game/world/maingameworld.h"
#include "game/world/worldquery.h"
#include "game/world/worldsector.h"

namespace {

constexpr int32_t kBossHelicopterClass = 77;

// The cast gives null both when no state is current and when the current one is of another type.
MainGameGameState* mainState() { return dynamic_cast<MainGameGameState*>(CurrentMainGameState); }

// The stage's cut-scene overlay set comes in while the helicopter's
// cinematics run and goes when they end.
class StageHelicopterPresentation final : public BossHelicopterStage {
 public:
  void CinematicPresentation(bool on) override;
  void ShowBossBar(GameEntity* boss, const char* name) override {
    if (TheHUD != nullptr) TheHUD->ShowBossBar(boss, name);
  }
};
StageHelicopterPresentation helicopterPresentation;

void StageHelicopterPresentation::CinematicPresentation(bool on) {
  zkPrintf("BossHelicopter: cinematic presentation %s\n", on ? "on" : "off");
  // The HUD and its overlays make way for the close-ups, as for a cut-scene.
  if (on) {
    SetStageHudShown(0.5f, false);
    SetStageOverlaysShown(0.5f, false);
  } else {
    SetStageHudShown(0.5f, true);
    SetStageOverlaysShown(0.5f, true);
  }
  MainGameGameState* s = mainState();
  // The HUD and overlays are already switched by now, so a state without a cinematic set still
  // gets that half of the presentation.
  if (s == nullptr || s->cinematicSet == nullptr) return;
  if (on)
    s->cinematicSet->Show(0.5f, 0.0f);
  else
    s->cinematicSet->Hide(0.5f, 0.0f);
}

}  // namespace

CTWorldNode* CreateBossHelicopterProp(int32_t classId, const char* name) {
  if (classId != kBossHelicopterClass) return nullptr;
  // A second helicopter registers the same static object again, which changes nothing.
  SetBossHelicopterStage(&helicopterPresentation);
  return new BossHelicopterEntity(name);
}

void HitBossHelicopters() {
  MainGameWorld* world = CurrentWorld;
  if (world == nullptr) return;
  for (int32_t i = 0; i < world->m_sectorCount; ++i) {
    WorldSectorBaseBase* sector = world->Sector(i);
    if (sector == nullptr) continue;
    for (GameEntity* e : sector->entities) {
      // This flag is the only check on the type; the static_cast below makes none.
      if (e == nullptr || !(e->kindFlags & EKF_BOSSHELICOPTER)) continue;
      auto* heli = static_cast<BossHelicopterEntity*>(e);
      WorldHit hit{};
      hit.entity = heli;
      // No bullet flew, so the contact is made up: the helicopter's own position, with the normal
      // pointing straight up.
      hit.contact.point = heli->transform.position;
      hit.contact.normal = ZVector{0.0f, 1.0f, 0.0f, 1.0f};
      const int32_t before = int32_t(heli->health);
      heli->TakeShot(kDeveloperHeliHit, nullptr, heli->transform.position, hit);
      zkPrintf("BossHelicopter: developer hit on \"%s\": health %d -> %d\n", heli->m_name, before,
               int32_t(heli->health));
    }
  }
}
