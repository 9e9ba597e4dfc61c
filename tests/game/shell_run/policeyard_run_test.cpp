// The police yard played by the game program, run headless with a script in
// place of the player, who only watches. The police join the fight when the
// wave starts: the officer on his beat runs to his post ahead, where the
// gunmen shoot him down, and his body fades away and is gone; the lookout
// who walked his round is counted in the wave; the reserve the level woke
// stays out of it. The developer's drawing of the characters' names shows
// their paths, points and targets. The developer's kill ends the wave and
// the officer left standing goes out of Action. Behind the far wall the
// drifter leaves his point to walk a path; the level fells him, and when his
// sector streams out and back in he stays down.
// In the partner's yard a line the level gives to no one cuts in on the
// heroes' word, and the hero's shout breaks in. The hero shoots his partner:
// the partner turns his gun on him, and calms down a few seconds later; when
// the hero moves off to one side, the partner takes the cover point whose
// cover now stands between them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "game_run.h"
#include "tools/demodata/demo_partnertemper.h"
#include "tools/demodata/demo_policeyard.h"
#include "tools/demodata/demodata.h"

namespace {

using demodata::DemoPoliceYardLayout;
using gamerun::GameRun;
using gamerun::Picture;
using gamerun::RunResult;
using L = DemoPoliceYardLayout;

struct Place {
  float x = 0, y = 0, z = 0;
  size_t at = 0;
};

// The places of "Fight: NAME WHAT at (x, y, z)" lines.
std::vector<Place> placesOf(const std::string& log, const std::string& name, const std::string& what) {
  std::vector<Place> found;
  const std::string key = "Fight: " + name + " " + what + " at (";
  for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1)) {
    Place p;
    p.at = at;
    if (std::sscanf(log.c_str() + at + key.size(), "%f, %f, %f)", &p.x, &p.y, &p.z) == 3) found.push_back(p);
  }
  return found;
}

std::string logLine(const std::string& log, size_t at) {
  const size_t start = log.rfind('\n', at);
  const size_t from = start == std::string::npos ? 0 : start + 1;
  const size_t end = log.find('\n', at);
  return log.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

// The developer menu's main game page > "Display Char Idents" (its
// fourteenth item), then the menus closed again.
std::string charIdents() {
  std::string s = "key F10\nframes 2\nkey RIGHT\nframes 2\nkey DOWN\nframes 2\nkey RETURN\nframes 2\n";
  for (int i = 0; i < 13; ++i) s += "key DOWN\nframes 2\n";
  return s + "key RETURN\nframes 2\nkey F10\nwait menus closed\n";
}

// The developer menu's combat page > its action mode's page > "Kill Current
// Wave", then the menus closed.
const std::string kKillWave =
    "key F10\nframes 2\nkey RIGHT\nframes 2\nkey DOWN\nframes 2\nkey RETURN\nframes 2\nkey DOWN\nframes 2\n"
    "key DOWN\nframes 2\nkey RETURN\nframes 2\nkey DOWN\nframes 2\nkey RETURN\nframes 2\nkey F10\nwait menus closed\n";

std::string shot(const std::string& file) { return "draw on\nframes 2\nshot " + file + "\ndraw off\n"; }

// The names drawn in light grey; the police's dark blue uniform.
bool labelGrey(int r, int g, int b) {
  return r > 120 && std::abs(r - g) < 12 && std::abs(g - b) < 12 && std::abs(r - b) < 12;
}
bool uniformBlue(int r, int g, int b) { return b > r + 50 && b > g + 40; }

class PoliceYardRun : public GameRun {};

TEST_F(PoliceYardRun, PoliceJoinTheFightAnOfficerFallsAtHisPostAndTheStreamedDeadStayDown) {
  writeData(demodata::Options{false, {}});
  // Labels on for one picture and off for the next; the fallen officer a
  // moment after his death, and again once his body has had time to fade
  // (it lies five seconds, then fades); the wave killed, and a while after.
  const std::string play = "draw off\n" + gamerun::script::kPressFireToPlay + "wait ActionPoint wave 0 has\n" +
                           charIdents() + shot("labels.bmp") + charIdents() + shot("plain.bmp") +
                           "wait officer_walking is hit\nframes 20\n" + shot("fallen.bmp") + "frames 450\n" +
                           shot("gone.bmp") + kKillWave + "frames 150\nquit\n";
  const RunResult r = runScript(play, {"--world", std::to_string(L::kWorld), "--frames", kFrameCap, "--debug-menu"});
  expectCleanAndLoaded(r);
  for (size_t at = r.log.find("ERROR"); at != std::string::npos; at = r.log.find("ERROR", at + 1))
    if (logLine(r.log, at).find("powers of two") == std::string::npos) ADD_FAILURE() << logLine(r.log, at);

  const std::string walking = std::string("Fight: ") + L::kWalkingOfficer;
  const std::string standing = std::string("Fight: ") + L::kStandingOfficer;
  // On his beat, then in the fight with the wave, and at his post he fires
  // until the gunmen's rounds bring him down.
  expectInOrder(r.log, {walking + " thinks at", "AI FolPath", "ActionPoint Enemy lookout is in wave 0",
                        "ActionPoint wave 0 has 2 enemies", walking + " thinks at", "AI Action!",
                        walking + " fires at", walking + " thinks at", "AI Dying"});
  {
    const size_t dead = r.log.find(walking + " is hit");
    ASSERT_NE(dead, std::string::npos);
    bool atPost = false;
    for (const Place& p : placesOf(r.log, L::kWalkingOfficer, "moves"))
      atPost = atPost || (p.at < dead && std::hypot(p.x - L::kPolicePointAt[0], p.z - L::kPolicePointAt[2]) < 40.0f);
    EXPECT_TRUE(atPost) << "he never reached his post\n" << r.log;
    // He started at the beat's far end, well away from it.
    const std::vector<Place> first = placesOf(r.log, L::kWalkingOfficer, "appears");
    ASSERT_FALSE(first.empty());
    EXPECT_GT(std::hypot(first[0].x - L::kPolicePointAt[0], first[0].z - L::kPolicePointAt[2]), 500.0f);
  }
  // The officer behind the hero fights too; when the developer's kill ends
  // the wave he is no longer in Action.
  EXPECT_LT(r.log.find(standing + " fires at"), r.log.find("OnDebugMenu: kill the current wave"));
  expectInOrder(r.log, {"ActionPoint wave 0 has", standing + " thinks at", "AI Action!",
                        "OnDebugMenu: kill the current wave", "Enemies left in Action Wave = 0 (total remaining 0)",
                        standing + " thinks at"});
  {
    const size_t over = r.log.find("Enemies left in Action Wave = 0 (total remaining 0)");
    const size_t next = r.log.find(standing + " thinks at", over);
    ASSERT_NE(next, std::string::npos);
    EXPECT_EQ(logLine(r.log, next).find("AI Action!"), std::string::npos) << logLine(r.log, next);
  }
  // The reserve, woken by the level, comes out before the wave and joins
  // none of its fighting.
  {
    const size_t out = r.log.find("Fight: reserve appears");
    ASSERT_NE(out, std::string::npos);
    EXPECT_LT(out, r.log.find("ActionPoint wave 0 has"));
    const std::string fight = r.log.substr(out, r.log.find("OnDebugMenu: kill the current wave") - out);
    EXPECT_EQ(fight.find("Fight: reserve fires"), std::string::npos) << fight;
    EXPECT_EQ(fight.find("Fight: reserve moves"), std::string::npos) << fight;
  }

  // The drifter leaves his point to walk his path; the level's hit fells
  // him on his way; his sector goes and comes back (its
  // package loads again), and he stays down: nothing he does is logged after.
  expectInOrder(r.log, {"Fight: drifter thinks at", "AI Hide", "Fight: drifter thinks at", "AI FreeRm",
                        "Fight: drifter thinks at", "AI FolPath", "HitDestructable: [drifter] takes 1000",
                        "Fight: drifter thinks at", "AI Dying"});
  {
    const size_t felled = r.log.find("HitDestructable: [drifter]");
    // Felled on his way: away from where he started.
    const std::vector<Place> hit = placesOf(r.log, L::kDrifter, "is hit");
    ASSERT_FALSE(hit.empty());
    EXPECT_GT(std::hypot(hit[0].x - L::kDrifterAt[0], hit[0].z - L::kDrifterAt[2]), 40.0f) << logLine(r.log, hit[0].at);
    const std::string ready = std::string("tovenarw_w2s1_test5_") + L::kAnnexSector + " ready";
    const size_t back = r.log.find(ready, r.log.find(ready) + 1);
    ASSERT_NE(back, std::string::npos) << r.log;
    EXPECT_LT(felled, back);
    for (const char* act : {"Fight: drifter fires", "Fight: drifter thinks", "Fight: drifter appears"})
      EXPECT_EQ(r.log.find(act, back), std::string::npos) << act << "\n" << r.log.substr(back);
  }

  Picture labels, plain, fallen, gone;
  ASSERT_TRUE(labels.Read(folder_ + "labels.bmp"));
  ASSERT_TRUE(plain.Read(folder_ + "plain.bmp"));
  ASSERT_TRUE(fallen.Read(folder_ + "fallen.bmp"));
  ASSERT_TRUE(gone.Read(folder_ + "gone.bmp"));
  const int w = labels.width, h = labels.height;
  // The names and their lines (state, path, point, target) over the people
  // ahead, and none once the drawing is off.
  EXPECT_GT(labels.Count(0, h / 2, w, h, labelGrey), plain.Count(0, h / 2, w, h, labelGrey) + 400);
  // The fallen officer lies at his post, low on the right of the view; his
  // body fades and is gone.
  EXPECT_GT(fallen.Count(w * 3 / 4, h * 5 / 6, w, h, uniformBlue), 300);
  EXPECT_EQ(gone.Count(w * 3 / 4, h * 5 / 6, w, h, uniformBlue), 0);
}

class PartnerTemperRun : public GameRun {};

// Two shots from the shotgun at the partner on his step ahead; the run goes
// on for eight seconds after the second, then a marker key; then the hero
// walks off to his right.
TEST_F(PartnerTemperRun, TheHerosShoutBreaksInThePartnerHeShootsTurnsOnHimAWhileThenTakesCover) {
  writeData(demodata::Options{false, {}});
  const std::string play = "draw off\n" + gamerun::script::kPressFireToPlay +
                           "wait Hero: controlled at\nframes 120\nkey MOUSE1\nframes 60\nkey MOUSE1\nframes 400\n"
                           "key 67\nframes 60\nhold D\nframes 150\nrelease D\nframes 150\nquit\n";
  const RunResult r = runScript(play, {"--world", std::to_string(demodata::DemoPartnerTemperLayout::kWorld),
                                       "--frames", kFrameCap});
  expectCleanAndLoaded(r);
  for (size_t at = r.log.find("ERROR"); at != std::string::npos; at = r.log.find("ERROR", at + 1))
    if (logLine(r.log, at).find("powers of two") == std::string::npos) ADD_FAILURE() << logLine(r.log, at);
  // As play starts, the level's line for no one cuts in on the heroes' word:
  // the shout that breaks in is the controlled hero's own, and it is heard.
  expectInOrder(r.log, {"Speech: line \"s_dreskohurryup1.wav\" (kind 15", "Speech: the shout \"s_dreskoterminator",
                        "Subtitle: STR_DRESKO_TERMINATOR_", "RunScript: step 7: key MOUSE1"});
  {
    const size_t shout = r.log.find("Speech: the shout ");
    ASSERT_NE(shout, std::string::npos);
    EXPECT_EQ(logLine(r.log, shout).find("(voice -1)"), std::string::npos) << logLine(r.log, shout);
  }
  // Hit by the hero's pellets, he fires back and his rounds find the hero.
  expectInOrder(r.log, {"RunScript: step 7: key MOUSE1", "Fight: fenwald is hit at", "Fight: fenwald fires at",
                        "Fight: dresko is hit at", "RunScript: step 9: key MOUSE1", "Fight: fenwald is hit at"});
  // He calms down by himself: well before the marker he has stopped, and
  // the hero is hit no more.
  const size_t marker = r.log.find("RunScript: step 11: key 67");
  ASSERT_NE(marker, std::string::npos) << r.log;
  EXPECT_EQ(r.log.find("Fight: dresko is hit", marker), std::string::npos) << r.log.substr(marker);
  EXPECT_EQ(r.log.find("Fight: fenwald fires", marker), std::string::npos) << r.log.substr(marker);
  // The cover point ahead of him faces across his way, no cover from where
  // the hero stood: he leaves it be. Once the hero has gone off to his right,
  // he takes it and goes into hiding, which takes him to his own action
  // point a little further on.
  const size_t goes = r.log.find("RunScript: step 13: hold D");
  ASSERT_NE(goes, std::string::npos) << r.log;
  EXPECT_EQ(r.log.substr(0, goes).find(": AI Hide"), std::string::npos) << r.log.substr(0, goes);
  bool hides = false;
  for (const Place& p : placesOf(r.log, "fenwald", "thinks"))
    hides = hides || (p.at > goes && logLine(r.log, p.at).find("AI Hide") != std::string::npos &&
                      std::hypot(p.x - demodata::DemoPartnerTemperLayout::kPartnerActionPointAt[0],
                                 p.z - demodata::DemoPartnerTemperLayout::kPartnerActionPointAt[2]) < 20.0f);
  EXPECT_TRUE(hides) << r.log.substr(goes);
}

}  // namespace
