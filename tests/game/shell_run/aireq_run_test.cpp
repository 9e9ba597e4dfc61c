// The pickup yard played by the game program, run headless with a script in
// place of the player. The partner opens fire on the guard as play starts;
// the hero's first shot knocks the sub-machine gun out of the guard's hand
// and he gives up. The gun strikes the wall behind him and falls on his
// stand; the hero walks up to the stand, and the use key takes the gun in
// place of his shotgun, with his remark on it (and the weapons viewer of
// Police HQ learns of it). His grenade, thrown at the
// wall, bounces back to his feet: he says it was a bad throw, and when the
// blast hurts his partner he breaks off with a shout (heard, not only shown
// in the subtitles) and says he is sorry.
// A developer who turns on the developer menu's drawing of the AI's senses
// sees the guard's view (a line along it and a flat wedge) while he fades
// away, and sees it go when he turns the drawing off again; the hero then
// rolls about until his partner remarks on it.
// In the partner's yard the partner fights on his own across the yard until
// he falls, and the death menu opens for him; a police officer the hero
// shoots twice turns on him.
#include <gtest/gtest.h>

#include <string>

#include "game_run.h"
#include "tools/demodata/demo_aireq.h"
#include "tools/demodata/demodata.h"

namespace {

using demodata::DemoAIReqLayout;
using demodata::DemoPartnerFightLayout;
using gamerun::GameRun;
using gamerun::Picture;
using gamerun::RunResult;
namespace script = gamerun::script;

// The text of the log's line that holds `at`.
std::string pickyardLogLine(const std::string& log, size_t at) {
  const size_t start = log.rfind('\n', at);
  const size_t from = start == std::string::npos ? 0 : start + 1;
  const size_t end = log.find('\n', at);
  return log.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

// After the shot, a walk up to the stand; one press of the use key takes
// the gun. Some seconds later (a remark right after another is not made)
// the grenade; the run ends once his apology follows his shout, which waits
// for the shout's sound to end (played by the frames, as all the run's sound).
std::string pickyardScript() {
  return "draw off\n" + script::kPressFireToPlay +
         "wait Hero: controlled at\nframes 120\n"
         "key MOUSE1\nframes 100\n"
         "hold W\nframes 150\nrelease W\nwait Hero: stops\nframes 60\n" + script::Shot("offered.bmp") +
         "key Q\nwait HUD: weapon kind 7\nframes 40\n" + script::Shot("taken.bmp") + "frames 258\n"
         "key MOUSE2\nwait Combat: hero throws a grenade\n"
         "wait Speech: line \"s_dreskogrenadefenwald1.wav\"\nframes 20\nquit\n";
}

// The developer menu's combat page > "AI Debug" > "Draw Preception" (the
// third item: after Grell's slider and "Display Decisions"), chosen once,
// and the menus closed.
const std::string kPerceptionSwitch =
    "key F10\nframes 2\nkey RIGHT\nframes 2\nkey DOWN\nframes 2\nkey DOWN\nframes 2\nkey RETURN\nframes 2\n"
    "key DOWN\nframes 2\nkey DOWN\nframes 2\nkey RETURN\nframes 2\nkey F10\nwait menus closed\n";

class PickyardRun : public GameRun {};
class PartnerYardRun : public GameRun {};

TEST_F(PickyardRun, TheHeroTakesTheGunShotFromTheGuardsHandAndHisGrenadeAtHisFeetCutsHisRemarkShort) {
  writeData(demodata::Options{false, {}});
  const RunResult r = runScript(pickyardScript(), {"--world", std::to_string(DemoAIReqLayout::kWorld), "--frames",
                                                   gamerun::GameRun::kFrameCap});
  expectCleanAndLoaded(r);
  for (size_t at = r.log.find("ERROR"); at != std::string::npos; at = r.log.find("ERROR", at + 1)) {
    const std::string line = pickyardLogLine(r.log, at);
    if (line.find("powers of two") == std::string::npos) ADD_FAILURE() << line;
  }
  const std::string guard = std::string("Fight: ") + DemoAIReqLayout::kGuardNode;
  const std::string partner = std::string("Fight: ") + DemoAIReqLayout::kPartnerNode;
  // The partner fights beside the hero from the start.
  expectInOrder(r.log, {"Hero: controlled at", partner + " fires at", guard + " is hit at"});
  // The gun shot out of the guard's hand; the hero takes it off the stand:
  // the HUD shows it, and he names it.
  expectInOrder(r.log, {"RunScript: step 7: key MOUSE1", guard + " thinks at", ": AI Surrend", "Hero: stops at",
                        "key Q", "Statistics: weapon kind 7 seen",
                        "Speech: line \"s_dreskopickupsmg.wav\" (kind 28, priority 1)",
                        "Subtitle: STR_DRESKO_PICKUP_SMG line 0", "HUD: weapon kind 7"});
  // The grenade lies at his feet before it goes off: his remark on it starts,
  // and the blast that hurts his partner cuts it short with a shout, heard
  // (a voice plays it) and shown, then his apology to his partner is said.
  const size_t shout = r.log.find("Speech: the shout \"s_dreskoterminator");
  ASSERT_NE(shout, std::string::npos);
  EXPECT_EQ(pickyardLogLine(r.log, shout).find("(voice -1)"), std::string::npos) << "the shout was not heard";
  expectInOrder(r.log, {"Combat: hero throws a grenade, 0 left", "Speech: line \"s_dreskogrenadebad",
                        "Subtitle: STR_DRESKO_GRENADE_BAD_", "Speech: the shout \"s_dreskoterminator",
                        "Subtitle: STR_DRESKO_TERMINATOR_",
                        partner + " is hit at", "Speech: line \"s_dreskogrenadefenwald1.wav\" (kind 16, priority 3)",
                        "Subtitle: STR_DRESKO_GRENADE_FENWALD_1 line 0", "GameShutdown: shutting down",
                        "Resource list is clean"});
  // Standing by the stand, the HUD offers the gun: its purple icon, small and
  // faded, below his pistol's panel. Taken, it grows into the panel, and the
  // small spot no longer shows it.
  const auto purple = [](int r0, int g, int b) { return b > 120 && r0 > g + 30 && b > r0 + 30; };
  Picture offered, taken;
  ASSERT_TRUE(offered.Read(folder_ + "offered.bmp")) << r.log;
  ASSERT_TRUE(taken.Read(folder_ + "taken.bmp")) << r.log;
  EXPECT_GT(offered.Count(500, 115, 610, 165, purple), 1500) << "the gun offered in the small spot";
  EXPECT_EQ(offered.Count(465, 40, 600, 110, purple), 0) << "the panel still shows his own weapon";
  EXPECT_GT(taken.Count(465, 40, 600, 110, purple), 5000) << "the gun in the panel";
  EXPECT_EQ(taken.Count(500, 115, 610, 165, purple), 0);
}

// The drawing of an AI's senses goes with the body in the late pass, which a
// character takes while he fades. The guard who gave up fades from some four
// seconds after; the pictures fall early and late in his fade (which lasts
// about 80 frames), with the drawing on and then off. With the yard quiet
// again, the hero rolls to his right time after time (the action key while
// he moves), and his partner remarks on it.
TEST_F(PickyardRun, TheDevelopersPerceptionDrawingShowsTheFadingGuardsViewAndThePartnerRemarksOnRolling) {
  writeData(demodata::Options{false, {}});
  std::string rolls = "frames 100\nhold D\nframes 10\n";
  for (int i = 0; i < 8; ++i) rolls += "key LSHIFT\nframes 70\n";
  const RunResult r = runScript("draw off\n" + script::kPressFireToPlay +
                                    "wait Hero: controlled at\nframes 120\nkey MOUSE1\nwait : AI Surrend\n" +
                                    kPerceptionSwitch + "frames 210\ndraw on\nframes 5\nshot on.bmp\n" +
                                    kPerceptionSwitch + "frames 5\nshot off.bmp\ndraw off\n" + rolls +
                                    "release D\nframes 20\nquit\n",
                                {"--world", std::to_string(DemoAIReqLayout::kWorld), "--frames",
                                 gamerun::GameRun::kFrameCap, "--debug-menu"});
  expectCleanAndLoaded(r);
  // Six rolls, each within five seconds of the last, make the remark.
  expectInOrder(r.log, {"RunScript: screenshot off.bmp", "Speech: line \"s_dreskorolling",
                        "Subtitle: STR_DRESKO_ROLLING_", "GameShutdown: shutting down"});
  Picture on, off;
  ASSERT_TRUE(on.Read(folder_ + "on.bmp"));
  ASSERT_TRUE(off.Read(folder_ + "off.bmp"));
  const int w = on.width, h = on.height;
  // The wedge, seen edge on at the guard's eye height, is a red band across
  // the view (the yard has no red left of the hero's partner's head); the
  // line along his view runs from his head up to the right, white where the
  // yard has no white below the HUD.
  auto red = [](int r, int g, int b) { return r > 150 && g < 120 && b < 120; };
  auto white = [](int r, int g, int b) { return r > 220 && g > 220 && b > 220; };
  EXPECT_GT(on.Count(0, h / 3, w / 4, h / 2, red), 300);
  EXPECT_GT(on.Count(w / 2, h / 4, w, h / 2, white), 40);
  EXPECT_EQ(off.Count(0, h / 3, w / 4, h / 2, red), 0);
  EXPECT_EQ(off.Count(w / 2, h / 4, w, h / 2, white), 0);
  // The guard is still there in the second picture: his teal shirt.
  auto teal = [](int r, int g, int b) { return r < 60 && g > 90 && b > 90 && g - r > 50; };
  EXPECT_GT(off.Count(w / 3, h / 3, w * 2 / 3, h * 2 / 3, teal), 200);
}

// The partner, told to snipe from where he stands, against a gunman who
// dodges about and a sniper who ducks and rises: he fires, empties his clip
// and reloads (the clip he drops lands on the floor), and falls in the end.
// The hero stays behind his wall and shoots the police officer in front of
// him twice in quick succession: he remarks on it, and the officer, provoked,
// fires back at him. The run on a fixed frame time is the same run every
// time, its chances from a fixed seed: the hero's shots fall at a moment when
// no other line's quiet spell holds his remark back.
TEST_F(PartnerYardRun, ThePartnerFightsOnHisOwnReloadsAndHisDeathOpensTheDeathMenu) {
  writeData(demodata::Options{false, {}});
  const RunResult r = runScript(
      "draw off\n" + script::kPressFireToPlay +
          "wait Hero: controlled at\nframes 155\nkey MOUSE1\nframes 6\nkey MOUSE1\nframes 6\nkey MOUSE1\n"
          "wait MainGameGameState::ShowDeathMenu\nframes 20\nquit\n",
      {"--world", std::to_string(DemoPartnerFightLayout::kWorld), "--frames", gamerun::GameRun::kFrameCap});
  expectCleanAndLoaded(r);
  for (size_t at = r.log.find("ERROR"); at != std::string::npos; at = r.log.find("ERROR", at + 1)) {
    const std::string line = pickyardLogLine(r.log, at);
    if (line.find("powers of two") == std::string::npos) ADD_FAILURE() << line;
  }
  const std::string partner = std::string("Fight: ") + DemoPartnerFightLayout::kPartnerNode;
  const std::string gunman = std::string("Fight: ") + DemoPartnerFightLayout::kEnemyNames[0];
  const std::string sniper = std::string("Fight: ") + DemoPartnerFightLayout::kEnemyNames[1];
  // Both sides fire; the partner's shots land on them, theirs on him.
  expectInOrder(r.log, {partner + " thinks at", ": AI FreeRm", partner + " fires at", " is hit at"});
  EXPECT_NE(r.log.find(gunman + " fires at"), std::string::npos);
  EXPECT_NE(r.log.find(sniper + " fires at"), std::string::npos);
  EXPECT_NE(r.log.find(partner + " is hit at"), std::string::npos);
  // The gunman dodges the partner's fire (an evade request).
  EXPECT_NE(r.log.find("): request 13\n"), std::string::npos);
  // His clip runs dry and he reloads it whole, dropping the empty one: the
  // reload is his reload request (2), taken before his next shot.
  expectInOrder(r.log, {"Combat: clips on the floor 1", "Clip Ammo = 0\n", "Clip Ammo = 11\n"});
  const size_t dry = r.log.find("Clip Ammo = 0\n");
  const size_t refilled = r.log.find("Clip Ammo = 11\n", dry);
  bool reloadRequest = false;
  for (size_t at = r.log.find(partner + " moves at", dry); at < refilled && !reloadRequest;
       at = r.log.find(partner + " moves at", at + 1))
    reloadRequest = pickyardLogLine(r.log, at).ends_with("): request 2");
  EXPECT_TRUE(reloadRequest) << "the partner's clip refilled without his reload request";
  // Between his bursts he takes aim (his aim request, 3) before the next.
  bool aims = false;
  for (size_t at = r.log.find(partner + " moves at"); at != std::string::npos && !aims;
       at = r.log.find(partner + " moves at", at + 1))
    aims = pickyardLogLine(r.log, at).ends_with("): request 3");
  EXPECT_TRUE(aims) << "the partner never took aim between his bursts";
  // He falls; the death menu opens for the partner's death.
  expectInOrder(r.log, {partner + " thinks at", ": AI Dying", "MainGameGameState::ShowDeathMenu: reason 1",
                        "GameShutdown: shutting down", "Resource list is clean"});
  // The officer, shot twice, turns on the hero: until then nobody hit him
  // behind his wall.
  const std::string officer = std::string("Fight: ") + DemoPartnerFightLayout::kOfficerNode;
  expectInOrder(r.log, {"key MOUSE1", "Speech: line \"s_dreskoshotcopdefaultdefault", officer + " is hit at",
                        officer + " is hit at", officer + " fires at", "Fight: dresko is hit at"});
  const size_t secondHit = r.log.find(officer + " is hit at", r.log.find(officer + " is hit at") + 1);
  ASSERT_NE(secondHit, std::string::npos);
  EXPECT_EQ(r.log.find("Fight: dresko is hit"), r.log.find("Fight: dresko is hit", secondHit))
      << "the hero was hit before he provoked the officer";
  EXPECT_EQ(r.log.find(officer + " fires at"), r.log.find(officer + " fires at", secondHit))
      << "the officer fired before he was provoked";
}

}  // namespace
