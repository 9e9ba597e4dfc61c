// The partner's yard with the hero in cover: once the police officer he shot
// twice fires back, the action key takes the hero to his own place at the
// wall beside the officer's step, and the fight goes on around him: the
// officer keeps firing at him there, and the gunman and the sniper at his
// partner, each taking his aim with the hero hidden.
#include <gtest/gtest.h>

#include <string>

#include "game_run.h"
#include "tools/demodata/demo_aireq.h"
#include "tools/demodata/demodata.h"

namespace {

using demodata::DemoPartnerFightLayout;
using gamerun::GameRun;
using gamerun::RunResult;
namespace script = gamerun::script;

class CoverAimRun : public GameRun {};

TEST_F(CoverAimRun, TheActionKeyTakesTheHeroToHisWallAndTheFightGoesOnWhileHeHides) {
  writeData(demodata::Options{false, {}});
  const RunResult r = runScript(
      "draw off\n" + script::kPressFireToPlay +
          "wait Hero: controlled at\nframes 120\nkey MOUSE1\nframes 6\nkey MOUSE1\nframes 6\nkey MOUSE1\n"
          "wait Fight: officer fires at\nkey SPACE\nwait Combat: hero takes cover\nframes 400\nquit\n",
      {"--world", std::to_string(DemoPartnerFightLayout::kWorld), "--frames", gamerun::GameRun::kFrameCap});
  expectCleanAndLoaded(r);
  // His place: the cover point, drawn back to the wall's face, low cover
  // with every lean.
  const size_t cover = r.log.find("Combat: hero takes cover at (140.0, 0.0, -1120.0), cover type 0, lean bits 7");
  ASSERT_NE(cover, std::string::npos) << r.log;
  const std::string officer = std::string("Fight: ") + DemoPartnerFightLayout::kOfficerNode;
  const std::string gunman = std::string("Fight: ") + DemoPartnerFightLayout::kEnemyNames[0];
  const std::string sniper = std::string("Fight: ") + DemoPartnerFightLayout::kEnemyNames[1];
  EXPECT_NE(r.log.find(officer + " fires at", cover), std::string::npos) << "the officer stopped firing at him";
  EXPECT_NE(r.log.find(gunman + " fires at", cover), std::string::npos);
  EXPECT_NE(r.log.find(sniper + " fires at", cover), std::string::npos);
  EXPECT_NE(r.log.find("Fight: fenwald is hit at", cover), std::string::npos);
  // He stays hidden: he neither leaves his cover nor pops out of it.
  EXPECT_EQ(r.log.find("Combat: hero leaves cover", cover), std::string::npos);
  EXPECT_EQ(r.log.find("Combat: hero pops out", cover), std::string::npos);
  expectInOrder(r.log, {"Combat: hero takes cover", "GameShutdown: shutting down", "Resource list is clean"});
}

}  // namespace
