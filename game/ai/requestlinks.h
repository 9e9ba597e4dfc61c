// What the request objects ask of systems that sit beside them and may not
// exist yet (the boss request classes, the action-point mode's boss sections
// and active flag, the world's free camera). Each entry stays null until its
// system installs it; the request then goes on without that step.
#pragma once

#include <cstdint>

#include "engine/kernel/zmaths.h"

class CharacterEntity;
class CCharacterRequest;
class GameCamera;

struct RequestLinks {
  // The request class of a boss kind (13, 15-18); null or a null answer: none.
  CCharacterRequest* (*createBossRequest)(CharacterEntity* character) = nullptr;
  // The action-point mode's active flag (the enraged framing clears it).
  void (*setActionModeActive)(bool active) = nullptr;
  // The level world's free game camera, or null.
  GameCamera* (*freeGameCamera)() = nullptr;
  // Whether a boss section runs in act four (the partner's hit ends it) and
  // the section's end with its outcome at a point.
  bool (*bossSectionRunning)() = nullptr;
  void (*endBossSection)(const ZVector* at, int32_t outcome) = nullptr;
};
extern RequestLinks TheRequestLinks;
