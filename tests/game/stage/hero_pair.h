// The two heroes as a stage starts them, for the stage's tests.
#pragma once

#include <cstdint>

#include "game/characters/player.h"

namespace stagetest {

// Dresko under the player's control and Fenwald driven by the AI, both in the
// heroes' table; the caller deletes them.
inline void MakeHeroPair(PlayerEntity* (&heroes)[2]) {
  for (int32_t i = 0; i < 2; ++i) {
    heroes[i] = new PlayerEntity(i == 0 ? "dresko" : "fenwald", i == 0 ? CK_DRESKO : CK_FENWALD);
    PlayerEntity::heroes[i] = heroes[i];
  }
  PlayerEntity::controlledHero = 0;
  heroes[0]->aiDriven = 0;
  heroes[1]->aiDriven = 1;
}

}  // namespace stagetest
