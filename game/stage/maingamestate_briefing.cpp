// The captain's spoken briefing over the loading screen of an act's first
// stage. Its line is a stream of the music manager's intro package: it is
// opened paused with the loading screen, starts once the engine has filled it
// (the loading may take a while), plays while the stage loads and waits for
// the player, and is cut off when play starts. Without the package or the
// line the stage loads in silence.
#include <cstdio>

#include "engine/kernel/zkernel.h"
#include "game/audio/musicmanager.h"
#include "game/audio/speechstream.h"
#include "game/stage/maingamestate.h"
#include "game/world/maingameworld.h"

void MainGameGameState::OpenBriefing(int32_t act) {
  CloseBriefing(nullptr);
  char name[32];
  std::snprintf(name, sizeof name, "cappel_brief_l%d.wav", int(act));
  ZPackage* package = TheMusicManager != nullptr ? TheMusicManager->introPackage : nullptr;
  if (package == nullptr) {
    zkPrintf("MainGameGameState::OpenBriefing: *** WARNING *** no briefing package \"pmrintro\"; the stage loads "
             "without the captain's briefing \"%s\"\n",
             name);
    return;
  }
  briefing = new SpeechStream;
  if (briefing == nullptr) return;
  if (!briefing->Open(package, name, nullptr)) {
    zkPrintf("MainGameGameState::OpenBriefing: *** WARNING *** the captain's briefing \"%s\" could not be opened "
             "from \"pmrintro\" (missing, or sound is off); the stage loads without it\n",
             name);
    // A handle whose start failed is still held: the delete lets go of it.
    delete briefing;
    briefing = nullptr;
    return;
  }
  zkPrintf("MainGameGameState::OpenBriefing: the captain's briefing \"%s\" waits to play\n", name);
}

void MainGameGameState::UpdateBriefing() {
  if (briefing == nullptr) return;
  const bool wasOpen = briefing->open != 0;
  briefing->Update();
  if (wasOpen && !briefing->open) zkPrintf("MainGameGameState::UpdateBriefing: the captain's briefing is over\n");
  if (briefingStarted || world == nullptr || world->state > WORLD_LOADED) return;
  if (briefing->open && briefing->paused && briefing->ready) {
    briefing->PlayNextSegment();
    briefingStarted = 1;
    zkPrintf("MainGameGameState::UpdateBriefing: the captain's briefing plays\n");
  }
}

void MainGameGameState::CloseBriefing(const char* when) {
  if (briefing == nullptr) return;
  if (briefing->open && when != nullptr)
    zkPrintf("MainGameGameState::CloseBriefing: the captain's briefing is cut off: %s\n", when);
  delete briefing;
  briefing = nullptr;
}
