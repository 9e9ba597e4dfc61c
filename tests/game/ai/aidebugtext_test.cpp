// The developer's text of an AI-driven character names what it is doing:
// its state, its request, the path it walks, the cover point it holds and
// its target with the target flag and the distance in hundreds of units.
#include <cstring>
#include <string>
#include <vector>

#include "aibase_fixture.h"
#include "game/entities/splines.h"

namespace aitest {
namespace {

class AIDebugText : public AIFixture {};

// The lines as the character asks its controller for them.
std::vector<std::string> Lines(CharacterBrain* ai) {
  char lines[4][160];
  const int32_t n = ai->DebugLines(lines, 4);
  return std::vector<std::string>(lines, lines + n);
}

TEST_F(AIDebugText, NamesTheStateThePathTheCoverAndTheTarget) {
  CharacterEntity* hero = person(EKF_PLAYER, {0, 0, 250, 1}, CK_FENWALD);
  std::strcpy(hero->m_name, "fenwald");
  CharacterEntity* enemy = person(EKF_NONPLAYABLE | EKF_ENEMY, {0, 0, 0, 1});
  CAIBase* ai = brain(enemy, AI_IDLE);
  ASSERT_NE(ai, nullptr);
  ai->state = AI_IDLE;
  EXPECT_EQ(Lines(ai), std::vector<std::string>{"AIState: Idle"}) << "nothing else to name";

  SplineEntity* walk = path({{0, 0, 0, 1}, {0, 0, 500, 1}});
  std::strcpy(walk->m_name, "patrol_a");
  enemy->assignedPath = walk;
  HidingPointEntity* cover = point({100, 0, 0, 1}, {0, 0, 1, 0}, 0);
  std::strcpy(cover->m_name, "cover_3");
  ai->actionPoint = cover;
  ai->target = hero;
  ai->hasTarget = 1;
  ai->state = AI_ACTION;
  const std::vector<std::string> expected{"AIState: " + std::string(AIStateName(AI_ACTION)), "Path: patrol_a",
                                          "CurrCover: cover_3", "Tgt: fenwald. 1 2.50"};
  EXPECT_EQ(Lines(ai), expected);
  char two[2][160];
  EXPECT_EQ(ai->DebugLines(two, 2), 2) << "never more lines than asked for";
  ai->actionPoint = nullptr;

  CCharacterRequest* request = enemy->request;
  ASSERT_NE(request, nullptr);
  request->currentRequest = Request_Fire;
  EXPECT_STREQ(enemy->request.view()->CurrentRequestName(), "Request_Fire");
  request->currentRequest = 99;
  EXPECT_STREQ(enemy->request.view()->CurrentRequestName(), "Request_?");
}

}  // namespace
}  // namespace aitest
