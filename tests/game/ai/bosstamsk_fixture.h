// The minigun boss in a small arena: the action area of the action-point
// mode with one action point for each of his positions in both phases
// (groups 0-9, meant for enemies, 100 units apart along x), the controlled
// hero, and Tamsk on a synthetic figure that carries every animation his
// request object plays, with his controller and request object.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "actionwave_fixture.h"
#include "game/ai/bossai.h"
#include "game/ai/bosstamsk.h"

namespace tamsktest {

class TamskArena : public wavetest::ActionArea {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A character of the kind on the figure (its model bound).
  CharacterEntity* figure(int32_t kind, const char* name);
  // The action point of a group (10-19 for the hero's cover groups 0-3 and
  // more, made on first use: its group number is g - 10).
  ActionPointEntity* pointOfGroup(int32_t group);
  // The hero hides at a cover point of the group.
  void heroInGroup(int32_t group);
  // The seed whose next draw of the shared generator passes the test.
  template <typename Test>
  static uint32_t seedWhere(Test test) {
    for (uint32_t s = 1; s < 100000; ++s) {
      const uint32_t next = s * 214013u + 2531011u;
      if (test(int((next >> 16) & 0x7FFFu))) return s;
    }
    return 1;
  }
  static uint32_t crc(const char* name);
  // The name of what the whole-body channel plays ("(none)").
  std::string body(const CharacterEntity* c) const;
  // Ends the whole-body channel's animation.
  static void endBody(CharacterEntity* c);

  PlayerEntity* hero = nullptr;
  CharacterEntity* tamsk = nullptr;
  CAITamsk* ai = nullptr;
  CCharacterRequestTamsk* request = nullptr;
  std::vector<ActionPointEntity*> points;
  std::vector<CharacterEntity*> figures;
  std::vector<void*> blocks;
  ActionPointEntity* heroCover[20] = {};
};

// The names of the figure's animations.
extern const char* const kTamskFigureAnims[];
extern const int kTamskFigureAnimCount;

}  // namespace tamsktest
