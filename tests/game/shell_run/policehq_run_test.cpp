// Police HQ's pages that a player opens only once he has something to show
// there: the cheats, unlocked by the sequence typed on the title screen and
// switched on and off (Return keeps the switches, Escape drops them), and the
// mugshots of the characters his profile has met, leafed through; the
// statistics of a profile written with more hits than shots.
#include <string>

#include "tests/game/shell_run/game_run.h"
#include "tests/game/shell_run/profile_run.h"

namespace {

using gamerun::GameRun;
using gamerun::Picture;
using gamerun::RunResult;

std::string PoliceHQPress(const char* key, int frames) {
  return std::string("key ") + key + "\nframes " + std::to_string(frames) + "\n";
}
std::string PoliceHQSnap(const std::string& name) { return "draw on\nframes 2\nshot " + name + "\ndraw off\n"; }

// Up, up, down, down, left, right on the title screen unlocks every cheat;
// the profile's question is then declined (a new player's totals keep them).
// Without the unlock the Cheats item of Police HQ is greyed and three presses
// down from Evidence land on Credits.
const std::string kPoliceHQCheatsScript = R"(draw off
wait FrontEndGameState: title screen
frames 60
)" + PoliceHQPress("UP", 10) + PoliceHQPress("UP", 10) + PoliceHQPress("DOWN", 10) +
                                          PoliceHQPress("DOWN", 10) + PoliceHQPress("LEFT", 10) +
                                          PoliceHQPress("RIGHT", 30) + R"(key RETURN
wait FrontEndGameState: loading the profile
frames 2
key ESCAPE
wait FrontEndGameState: main menu
frames 110
)" + // Up from New Game wraps round to Quit, once more to Police HQ.
                                          PoliceHQPress("UP", 30) + PoliceHQPress("UP", 30) +
                                          PoliceHQPress("RETURN", 120) + PoliceHQPress("DOWN", 30) +
                                          PoliceHQPress("DOWN", 30) + PoliceHQPress("DOWN", 30) +
                                          PoliceHQPress("RETURN", 120) + PoliceHQSnap("cheats.bmp") +
                                          // Decapitate (the first) switched on and kept with Return.
                                          PoliceHQPress("RIGHT", 30) + PoliceHQSnap("switched.bmp") +
                                          PoliceHQPress("RETURN", 120) + PoliceHQPress("RETURN", 120) +
                                          PoliceHQSnap("kept.bmp") +
                                          // Switched off again but left with Escape: still on.
                                          PoliceHQPress("RIGHT", 30) + PoliceHQSnap("offagain.bmp") +
                                          PoliceHQPress("ESCAPE", 120) + PoliceHQPress("RETURN", 120) +
                                          PoliceHQSnap("dropped.bmp") + "quit\n";

// A profile that has met Quessel (2) and Castrel (4), not Miravel (3): Police
// HQ, Evidence, Mugshots; right to Miravel, right to Castrel, Escape back.
constexpr int kMugshotsWord = 73;
const std::string kPoliceHQMugshotsScript =
    gamerun::kProfileToMainMenu + PoliceHQPress("DOWN", 10) + PoliceHQPress("DOWN", 10) + PoliceHQPress("DOWN", 10) +
    PoliceHQPress("DOWN", 10) + PoliceHQPress("RETURN", 120) + PoliceHQPress("RETURN", 120) +
    PoliceHQPress("DOWN", 30) + PoliceHQPress("RETURN", 120) + PoliceHQSnap("quessel.bmp") +
    PoliceHQPress("RIGHT", 60) + PoliceHQSnap("miravel.bmp") + PoliceHQPress("RIGHT", 60) +
    PoliceHQSnap("castrel.bmp") + PoliceHQPress("ESCAPE", 120) + PoliceHQSnap("closed.bmp") + "quit\n";

// The first cheat's box on the cheats page: its cross (blue-grey) hides the
// orange of the box while the cheat is off.
bool PoliceHQCheatOn(const Picture& p) {
  return p.Count(60, 172, 92, 204, [](int r, int g, int b) { return r > 150 && g > 60 && g < 140 && b < 80; }) >
         800;
}
bool PoliceHQCrossShown(const Picture& p) {
  return p.Count(60, 172, 92, 204, [](int r, int g, int b) { return r < 80 && g < 90 && b > 80 && b < 120; }) > 800;
}
// Light text in the character's file, right of the portrait.
int PoliceHQFileText(const Picture& p) {
  return p.Count(295, 85, 600, 300, [](int r, int g, int b) { return r > 150 && g > 150 && b > 150; });
}
// The portrait's frame (the demo's portraits are green squares).
int PoliceHQPortrait(const Picture& p) {
  return p.Count(100, 190, 240, 310, [](int r, int g, int b) { return g > 140 && r < 80 && b < 100; });
}

class PoliceHQRun : public GameRun {
 protected:
  Picture picture(const std::string& name) {
    Picture p;
    EXPECT_TRUE(p.Read(folder_ + name)) << name;
    return p;
  }
};

TEST_F(PoliceHQRun, TheTitleSequenceUnlocksTheCheatsWhichReturnKeepsAndEscapeDrops) {
  writeData(demodata::Options{false, {}});
  const RunResult r = runScript(kPoliceHQCheatsScript, {"--frames", kFrameCap});
  expectClean(r);
  expectInOrder(r.log, {"FrontEndGameState: title screen", "FrontEndGameState: main menu",
                        "RunScript: screenshot cheats.bmp", "RunScript: screenshot dropped.bmp",
                        "GameShutdown: shutting down"});
  // The page opened (its item is greyed while nothing is unlocked) with every
  // cheat off, the first one's cross shown.
  const Picture opened = picture("cheats.bmp");
  EXPECT_TRUE(PoliceHQCrossShown(opened));
  EXPECT_FALSE(PoliceHQCheatOn(opened));
  // Right switches it on; Return keeps that for the next visit.
  EXPECT_TRUE(PoliceHQCheatOn(picture("switched.bmp")));
  EXPECT_TRUE(PoliceHQCheatOn(picture("kept.bmp")));
  // Switched off and left with Escape: the next visit shows it on again.
  EXPECT_TRUE(PoliceHQCrossShown(picture("offagain.bmp")));
  EXPECT_TRUE(PoliceHQCheatOn(picture("dropped.bmp")));
}

TEST_F(PoliceHQRun, TheMugshotsShowTheFilesOfTheCharactersTheProfileHasMet) {
  writeData(demodata::Options{false, {}});
  gamerun::WriteProfile(folder_ + "data/quellwick2/", {{kMugshotsWord, (1 << 2) | (1 << 4)}});
  const RunResult r = runScript(kPoliceHQMugshotsScript, {"--frames", kFrameCap});
  expectClean(r);
  expectInOrder(r.log, {"FrontEndGameState: main menu", "RunScript: screenshot quessel.bmp",
                        "RunScript: screenshot closed.bmp", "GameShutdown: shutting down"});
  const Picture quessel = picture("quessel.bmp"), miravel = picture("miravel.bmp"),
                castrel = picture("castrel.bmp"), closed = picture("closed.bmp");
  // The files of the two met characters are filled in, each with its own
  // text; the one between them is locked: a portrait, no file.
  EXPECT_GT(PoliceHQFileText(quessel), 2000);
  EXPECT_GT(PoliceHQFileText(castrel), 2000);
  EXPECT_EQ(PoliceHQFileText(miravel), 0);
  EXPECT_GT(gamerun::CountPairs(quessel, castrel, 295, 85, 600, 300,
                                [](const int* a, const int* b) { return gamerun::Sum(a) != gamerun::Sum(b); }),
            500);
  for (const Picture* p : {&quessel, &miravel, &castrel}) EXPECT_GT(PoliceHQPortrait(*p), 10000);
  // Escape closes the page: back on Evidence, no portrait.
  EXPECT_LT(PoliceHQPortrait(closed), 100);
}

// A profile written by hand with more hits than shots: loaded, its totals
// are brought into range together, so the statistics page (Police HQ, up
// from Evidence past Credits and the greyed Cheats) counts no more hits
// than shots and its accuracy stays within 100%.
TEST_F(PoliceHQRun, AProfileWithMoreHitsThanShotsShowsNoMoreHitsThanShots) {
  writeData(demodata::Options{false, {}});
  constexpr int kHeadHitsWord = 20 + 1, kChestHitsWord = 20 + 13, kPistolShotsWord = 36;
  gamerun::WriteProfile(folder_ + "data/quellwick2/", {{kHeadHitsWord, 30}, {kChestHitsWord, 60}, {kPistolShotsWord, 45}});
  const std::string s = gamerun::kProfileToMainMenu + PoliceHQPress("DOWN", 10) + PoliceHQPress("DOWN", 10) +
                        PoliceHQPress("DOWN", 10) + PoliceHQPress("DOWN", 10) + PoliceHQPress("RETURN", 120) +
                        PoliceHQPress("UP", 30) + PoliceHQPress("UP", 30) +
                        "key RETURN\nwait FrontEndGameState: game statistics\nframes 60\nquit\n";
  const RunResult r = runScript(s, {"--frames", kFrameCap});
  expectClean(r);
  expectInOrder(r.log, {"statistics of the save's record 2 were out of range", "FrontEndGameState: main menu",
                        "FrontEndGameState: game statistics: shots 45, hits 45,"});
}

}  // namespace
