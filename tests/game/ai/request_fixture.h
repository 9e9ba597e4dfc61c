// Request objects on a small synthetic figure: every hero animation and the
// few enemy ones the base plays, ten frames each, on the bones a character
// looks for; the character bound to it with its animation controller and an
// AI controller of its own, so that requests play real animation channels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/ai/aibase.h"
#include "game/ai/request.h"
#include "game/characters/characterentity.h"
#include "shell_fixture.h"

class CWeapon;

namespace requesttest {

class RequestTest : public shelltest::ShellTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A character of a kind with its figure bound (skipBone: a bone the figure lacks).
  CharacterEntity* make(int32_t kind, uint32_t role, const char* skipBone = nullptr);
  // Gives the character an AI controller (deleted by TearDown).
  CAIBase* giveAI(CharacterEntity* c);
  CWeapon* giveWeapon(CharacterEntity* c, int32_t kind, int32_t rounds, int32_t clip);
  // A point at a distance and a heading offset (degrees) from the character's facing.
  static ZVector pointAt(const CharacterEntity* c, float degrees, float distance);
  // The current animation of a channel as a name ("(none)" for nothing).
  static std::string playing(const CharacterEntity* c, int32_t channel);
  static uint32_t crc(const char* name);
  // Ends whatever plays on the whole-body channel (as its end would).
  static void endBodyAnim(CharacterEntity* c);

  std::vector<CharacterEntity*> characters;
  std::vector<CCharacterRequest*> requests;
  std::vector<CAIBase*> ais;
  std::vector<CWeapon*> weapons;
  std::vector<void*> blocks;
  CharacterHooks savedHooks;
};

}  // namespace requesttest
