#include "game/stage/stageheli.h"

#include "engine/kernel/zkernel.h"
#include "game/characters/bossheli.h"
#include "game/overlay/overlayset.h"
#include "game/shell/gamestate.h"
#include "game/stage/maingamestate.h"

namespace {

constexpr int32_t kBossHelicopterClass = 77;

MainGameGameState* mainState() { return dynamic_cast<MainGameGameState*>(CurrentMainGameState); }

// The stage's cut-scene overlay set comes in while the helicopter's
// cinematics run and goes when they end.
void cinematicPresentation(bool on) {
  zkPrintf("BossHelicopter: cinematic presentation %s\n", on ? "on" : "off");
  MainGameGameState* s = mainState();
  if (s == nullptr || s->cinematicSet == nullptr) return;
  if (on)
    s->cinematicSet->Show(0.5f, 0.0f);
  else
    s->cinematicSet->Hide(0.5f, 0.0f);
}

void showBossBar(GameEntity* /*boss*/, const char* name) {
  zkPrintf("BossHelicopter: boss bar \"%s\"\n", name != nullptr ? name : "");
}

}  // namespace

CTWorldNode* CreateBossHelicopterProp(int32_t classId, const char* name) {
  if (classId != kBossHelicopterClass) return nullptr;
  BossHelicopterHooks.cinematicPresentation = cinematicPresentation;
  BossHelicopterHooks.showBossBar = showBossBar;
  return new BossHelicopterEntity(name);
}
