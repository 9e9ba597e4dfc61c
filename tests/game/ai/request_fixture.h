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
#include "tools/assetkit/assetkit.h"

class CWeapon;
class SplineEntity;

namespace requesttest {

// The figure's model image: the bones a character looks for (skipBone: one
// left out) and one ten-frame segment of each name, in order.
assetkit::Bytes FigureImage(const std::vector<std::string>& segments, const char* skipBone = nullptr);
// The character's model made from the image (a copy in the engine heap,
// kept in blocks for the test to free) and bound.
void BindFigure(CharacterEntity* c, const assetkit::Bytes& image, std::vector<void*>* blocks);

// Paths of each kind that carries a turning speed, one speed each, for the
// walks and runs that turn by the speed of whatever path they have (pathClass
// 0: no path, which turns as 0.1).
struct PathTurnRow {
  int32_t pathClass;
  float turningSpeed;
  const char* what;
};
std::vector<PathTurnRow> PathTurnRows();
// Gives the path a class block of the row's kind with the row's turning
// speed (the path owns the block); false for a kind without one.
bool GivePathTurningSpeed(SplineEntity* path, const PathTurnRow& row);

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
  // Stops whatever plays on the whole-body channel, its queue with it.
  static void endBodyAnim(CharacterEntity* c);
  // Lets the model play on until the whole-body channel's animation changes
  // (at most 40 updates); false when it never did.
  static bool finishBodyAnim(CharacterEntity* c);

  std::vector<CharacterEntity*> characters;
  std::vector<CCharacterRequest*> requests;
  std::vector<CAIBase*> ais;
  std::vector<CWeapon*> weapons;
  std::vector<void*> blocks;
};

}  // namespace requesttest
