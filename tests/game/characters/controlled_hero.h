// The controlled hero as the game holds him: a hero of the heroes' own class,
// seated in the heroes' table.
#pragma once

#include "game/characters/player.h"
#include "game/overlay/overlayset.h"

// A hero made for a test. Making him hands him no control (the test seats
// whom the player controls), and without the game's overlay manager nobody
// else owns his crosshair's overlays, so he frees them himself.
class TestHero : public PlayerEntity {
 public:
  TestHero(const char* name, int32_t kind) : TestHero(name, kind, PlayerEntity::controlledHero) {}
  ~TestHero() override {
    delete crosshair.crosshairSet;
    crosshair.crosshairSet = nullptr;
  }

 private:
  TestHero(const char* name, int32_t kind, int32_t seated) : PlayerEntity(name, kind) {
    PlayerEntity::controlledHero = seated;
  }
};

// Seats a hero as the one the player controls; null (or someone not of the
// heroes' class) leaves nobody controlled. The table is global: a fixture
// seats null again when it ends.
inline void SeatControlledHero(CharacterEntity* hero) {
  auto* player = dynamic_cast<PlayerEntity*>(hero);
  PlayerEntity::heroes[0] = player;
  PlayerEntity::heroes[1] = nullptr;
  PlayerEntity::controlledHero = player != nullptr ? 0 : -1;
}
