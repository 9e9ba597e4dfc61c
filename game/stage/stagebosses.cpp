// The stage's side of the bosses: their controllers and request objects are
// made by kind, and what they ask of the stage (the in-level videos) and of
// the action mode (the paths of the action area) is answered here.
#include "game/ai/actionpointmode.h"
#include "game/ai/aibase.h"
#include "game/ai/bossai.h"
#include "game/ai/bossentity.h"
#include "game/ai/bossgrell.h"
#include "game/devtools/debugmenugui.h"
#include "game/entities/splines.h"
#include "game/stage/levelactions.h"
#include "game/stage/stageai.h"
#include "game/world/worldsector.h"

namespace {

// The paths of the action area's sector (a boss runs between act points along them).
int32_t actionAreaPaths(SplineEntity** out, int32_t capacity) {
  WorldSectorBaseBase* s = TheActionPointMode != nullptr ? TheActionPointMode->areaSector : nullptr;
  if (s == nullptr || out == nullptr) return 0;
  int32_t n = 0;
  for (GameEntity* e : s->splines) {
    auto* path = e != nullptr ? dynamic_cast<SplineEntity*>(e->Node()) : nullptr;
    if (path != nullptr && n < capacity) out[n++] = path;
  }
  return n;
}

}  // namespace

void InstallStageBosses() {
  InstallBossAIHooks();
  TheBossLinks.playVideo = PlayInLevelVideo;
  if (TheAIHooks.actionAreaPaths == nullptr) TheAIHooks.actionAreaPaths = actionAreaPaths;
}

void AddGrellDebugItems(CDebugMenuGui* gui, const char* page) {
  if (gui == nullptr) return;
  gui->AddSubMenu("AI Debug", nullptr);
  gui->AddFloatSlider("Grell Run Speed", -1, page, "AI Debug", &grellRunSpeed, 0.05f);
}
