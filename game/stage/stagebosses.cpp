// The stage's side of the bosses: their controllers and request objects are
// made by kind, and what they ask of the stage (the in-level videos) and of
// the action mode is answered here.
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

void InstallStageBosses() {
  RegisterBossRequestClasses();
}

void AddGrellDebugItems(CDebugMenuGui* gui, const char* page) {
  if (gui == nullptr) return;
  gui->AddSubMenu("AI Debug", nullptr);
  gui->AddFloatSlider("Grell Run Speed", -1, page, "AI Debug", &grellRunSpeed, 0.05f);
}
