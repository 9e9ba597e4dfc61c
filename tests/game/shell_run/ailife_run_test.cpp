// The AI's yard played by the game program, run headless with a script in
// place of the player: the guards walk and run their rounds, the runner
// follows his path into his cover and hides, and the hero's shotgun is
// fired empty and reloaded shell by shell. Then the hero steps into the
// action area: its first wave comes out, with a guard who plays a set piece
// before he fights, and the hero runs to his own point of the wave;
// a developer kill ends the wave, which brings the second and the third out
// of turn (the enemies lose the points of the other waves) and turns the
// gunman on the hero to shoot him dead; the developer kills the rest, the
// waves are over and the hero leaves his cover. The run ends with no error
// line and nothing left on the heap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "game_run.h"
#include "tools/demodata/demo_ailife.h"
#include "tools/demodata/demodata.h"

namespace {

using demodata::DemoAILifeLayout;
using gamerun::GameRun;
using gamerun::RunResult;
namespace script = gamerun::script;

struct Spot {
  float x = 0, y = 0, z = 0;
  size_t at = 0;  // where in the log
};

// The places of a character's "Fight: NAME WHAT at (x, y, z)" lines.
std::vector<Spot> spots(const std::string& log, const std::string& name, const std::string& what) {
  std::vector<Spot> found;
  const std::string key = "Fight: " + name + " " + what + " at (";
  for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1)) {
    Spot p;
    p.at = at;
    if (std::sscanf(log.c_str() + at + key.size(), "%f, %f, %f)", &p.x, &p.y, &p.z) == 3) found.push_back(p);
  }
  return found;
}

// The text of the log's line that holds `at`.
std::string lineAt(const std::string& log, size_t at) {
  const size_t start = log.rfind('\n', at);
  const size_t end = log.find('\n', at);
  return log.substr(start == std::string::npos ? 0 : start + 1,
                    end == std::string::npos ? std::string::npos : end - (start == std::string::npos ? 0 : start + 1));
}

int countOf(const std::string& log, const std::string& text, size_t from = 0, size_t to = std::string::npos) {
  int n = 0;
  for (size_t at = log.find(text, from); at != std::string::npos && at < to; at = log.find(text, at + 1)) ++n;
  return n;
}

// The developer's menu: its main game page, the action mode's page, and
// its first item (kill one enemy of the current wave) or its second (kill
// the current wave).
std::string developerKill(bool wholeWave) {
  return std::string("key F10\nframes 2\nkey RIGHT\nframes 2\nkey DOWN\nframes 2\nkey RETURN\nframes 2\n") +
         "key DOWN\nframes 2\nkey DOWN\nframes 2\nkey RETURN\nframes 2\n" + (wholeWave ? "key DOWN\nframes 2\n" : "") +
         "key RETURN\nframes 2\nkey F10\nwait menus closed\nframes 20\n";
}

std::string yardScript() {
  std::string s = script::kPressFireToPlay + "draw off\nwait Hero: controlled at\n";
  // The yard's life before anyone fires: the rounds and the run to cover.
  s += "frames 2000\n";
  // The shotgun fired empty, then reloaded shell by shell.
  s += script::Fire(8, 40) + "frames 30\nkey R\nframes 200\n";
  // Into the action area: the first wave, left to fight a while.
  s += "hold W\nframes 60\nrelease W\nwait ActionPoint wave 2 has\nframes 900\n";
  // The first wave's end: the second, and the third out of turn.
  s += developerKill(false) + "frames 400\n";
  s += developerKill(true) + "frames 100\n" + developerKill(true) + "frames 100\n";
  return s + "quit\n";
}

// Whether a place lies on the outline of a patrol's square (within `slack`).
bool onRound(const Spot& p, const float centre[3], float half, float slack) {
  const float dx = std::fabs(p.x - centre[0]), dz = std::fabs(p.z - centre[2]);
  const bool inside = dx <= half + slack && dz <= half + slack;
  return inside && (std::fabs(dx - half) <= slack || std::fabs(dz - half) <= slack);
}

class AILifeRun : public GameRun {};

TEST_F(AILifeRun, TheYardsPeoplePatrolRunHideShootAndTheWavesComeInAndOutOfTurn) {
  writeData(demodata::Options{false, {}});
  const RunResult r = runScript(yardScript(), {"--world", std::to_string(DemoAILifeLayout::kWorld), "--frames",
                                               gamerun::GameRun::kFrameCap, "--debug-menu"});
  expectCleanAndLoaded(r);
  // Not an error of any kind (the engine's note that it rounds the screen
  // effect's capture target down to powers of two is no fault of the data).
  for (size_t at = r.log.find("ERROR"); at != std::string::npos; at = r.log.find("ERROR", at + 1))
    if (lineAt(r.log, at).find("powers of two") == std::string::npos) ADD_FAILURE() << lineAt(r.log, at);
  const size_t firstShot = r.log.find("RunScript: step 7: key MOUSE1");
  ASSERT_NE(firstShot, std::string::npos) << r.log;

  // Both guards go round their squares until the shots are heard: each is
  // seen (where he stops to look round) at places on its round well apart,
  // in Patrol all the while.
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(DemoAILifeLayout::kPatrols[i]);
    const std::string name = DemoAILifeLayout::kPatrols[i];
    const size_t patrols = r.log.find("Fight: " + name + " thinks at");
    ASSERT_NE(r.log.find(": AI Patrol", patrols), std::string::npos);
    for (const Spot& p : spots(r.log, name, "thinks")) {
      if (p.at > patrols && p.at < firstShot) {
        EXPECT_NE(lineAt(r.log, p.at).find("AI Patrol"), std::string::npos) << lineAt(r.log, p.at);
      }
    }
    std::vector<Spot> seen;
    for (const Spot& p : spots(r.log, name, "moves"))
      if (p.at < firstShot && (seen.empty() || std::hypot(p.x - seen.back().x, p.z - seen.back().z) > 1.0f))
        seen.push_back(p);
    // Where he began and two places on from it.
    ASSERT_GE(seen.size(), 3u) << r.log;
    float farthest = 0.0f;
    for (const Spot& p : seen) {
      EXPECT_TRUE(onRound(p, DemoAILifeLayout::kPatrolCentres[i], DemoAILifeLayout::kPatrolHalf, 60.0f))
          << lineAt(r.log, p.at);
      farthest = std::max(farthest, std::hypot(p.x - seen.front().x, p.z - seen.front().z));
    }
    EXPECT_GT(farthest, DemoAILifeLayout::kPatrolHalf) << r.log;
  }

  // The runner follows his path to its end at his cover point and hides
  // there; from it he pops out (request 9) and back (request 8).
  {
    const std::string runner = std::string("Fight: ") + DemoAILifeLayout::kRunner;
    expectInOrder(r.log, {runner + " thinks at", ": AI FolPath", runner + " thinks at", ": AI Hide",
                          runner + " moves at", ": request 9", runner + " moves at", ": request 8"});
    int pops = 0;
    for (const Spot& p : spots(r.log, DemoAILifeLayout::kRunner, "moves")) {
      if (lineAt(r.log, p.at).find(": request 9") == std::string::npos) continue;
      ++pops;
      EXPECT_NEAR(p.x, DemoAILifeLayout::kRunnerCoverAt[0], 40.0f) << lineAt(r.log, p.at);
      EXPECT_NEAR(p.z, DemoAILifeLayout::kRunnerCoverAt[2], 40.0f) << lineAt(r.log, p.at);
    }
    EXPECT_GE(pops, 2) << r.log;
  }

  // The shotgun: emptied, then loaded one shell at a time.
  {
    const size_t reload = r.log.find("Hero: reloaded weapon kind 5: clip ", firstShot);
    ASSERT_NE(reload, std::string::npos) << r.log;
    int shells = 0, from = 0, to = 0;
    for (size_t at = reload; at != std::string::npos; at = r.log.find("Hero: reloaded weapon kind 5: clip ", at + 1)) {
      ASSERT_EQ(std::sscanf(r.log.c_str() + at, "Hero: reloaded weapon kind 5: clip %d -> %d", &from, &to), 2);
      EXPECT_EQ(to, from + 1) << lineAt(r.log, at);
      ++shells;
    }
    EXPECT_GE(shells, 3) << r.log;
  }

  // The waves: the first comes out when the hero steps in, and he runs to
  // his own point of it (standing in the open: type 2) and takes cover
  // there; the developer's kill ends it, which brings the second and the
  // third out of turn, and the gunman turns on the hero; the second's end
  // takes up the third where it stands, and its end ends the waves, and the
  // hero leaves his cover.
  expectInOrder(r.log, {"ActionPoint wave 0 has 1 enemies. Total 1", "ActionPoint wave 2 has 1 enemies. Total 3",
                        "Fight: wave0_enemy appears", "Combat: hero takes cover at", "Fight: wave0_enemy fires",
                        "OnDebugMenu: kill one enemy", "Enemies left in Action Wave = 0 (total remaining 2)"});
  {
    const size_t cover = r.log.find("Combat: hero takes cover at (");
    ASSERT_NE(cover, std::string::npos) << r.log;
    Spot p;
    int type = -1;
    ASSERT_EQ(std::sscanf(r.log.c_str() + cover, "Combat: hero takes cover at (%f, %f, %f), cover type %d", &p.x, &p.y,
                          &p.z, &type),
              4);
    EXPECT_EQ(type, 2);
    // He ran all the way: the point lies several strides of his run from
    // where he steps into the area.
    EXPECT_NEAR(p.x, DemoAILifeLayout::kHeroPointAt[0], 30.0f);
    EXPECT_NEAR(p.z, DemoAILifeLayout::kHeroPointAt[2], 30.0f);
  }
  const size_t firstOver = r.log.find("Enemies left in Action Wave = 0 (total remaining 2)");
  ASSERT_NE(firstOver, std::string::npos) << r.log;
  for (const char* name : {"Fight: wave1_enemy appears", "Fight: wave2_enemy appears"})
    EXPECT_GT(r.log.find(name), firstOver) << name << "\n" << r.log;
  expectInOrder(r.log.substr(firstOver),
                {"Fight: gunman thinks at", "AI ShootDead", "Fight: gunman fires",
                 "Enemies left in Action Wave = 0 (total remaining 1)",
                 "Enemies left in Action Wave = 0 (total remaining 0)", "Combat: hero leaves cover",
                 "GameShutdown: shutting down", "Resource list is clean"});
  // The third wave took the other waves' points away: the second's enemy
  // makes for the third's point, the one left to the enemies.
  {
    bool atThirdPoint = false;
    for (const Spot& p : spots(r.log, DemoAILifeLayout::kWaveEnemies[1], "thinks"))
      atThirdPoint = atThirdPoint || (p.at > firstOver && std::fabs(p.x - DemoAILifeLayout::kWaveCoverAt[2][0]) < 30.0f &&
                                      std::fabs(p.z - (DemoAILifeLayout::kWaveCoverAt[2][2] + 80.0f)) < 30.0f);
    EXPECT_TRUE(atThirdPoint) << r.log.substr(firstOver);
  }
  // Enemies in the open get out of the line of fire: an evade (request 13).
  EXPECT_NE(r.log.find(": request 13\n"), std::string::npos) << r.log;
  // The guard who came out with the first wave played his set piece, then
  // went on fighting.
  expectInOrder(r.log, {"Fight: set_piece_guard appears", "Fight: set_piece_guard thinks at", "AI Animate",
                        "Fight: set_piece_guard moves at", ": request 17", "Fight: set_piece_guard thinks at",
                        "AI FreeRm"});

  // A fight the player notices: while the first wave fights, its enemy
  // comes out of his cover again and again and his rounds find the hero,
  // though the hero stands at his own point.
  {
    const size_t from = r.log.find("Fight: wave0_enemy appears"), to = r.log.find("OnDebugMenu: kill one enemy");
    EXPECT_GE(countOf(r.log, "Fight: wave0_enemy fires", from, to), 2) << r.log.substr(from, to - from);
    EXPECT_GE(countOf(r.log, "Fight: dresko is hit", from, to), 3) << r.log.substr(from, to - from);
  }
}

}  // namespace
