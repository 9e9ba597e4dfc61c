// The demo data set: a small data folder the game runs from without the
// original data (the configuration record, "allpaks.pc" with the nested
// packages the game asks for, and short videos under the names the video
// state plays). This is the one place that knows which files the game needs;
// it grows as the game does.
#pragma once

#include <string>
#include <vector>

namespace demodata {

// One file the game asks for by name, and the package that must hold it.
struct NeededFile {
  const char* package;  // as the game names it ("general\\boot")
  const char* file;     // as the game names it ("impact.ttf")
  const char* kind;     // "TEXR", "FONT", "STAB", "SAMP", "script", "index"
};

// Every file of every package the game needs, in package order.
const std::vector<NeededFile>& NeededFiles();
// The video names the video state plays (without ".bik").
const std::vector<std::string>& VideoNames();

struct Options {
  bool videos = true;                 // write the videos (they need the codec library)
  std::vector<std::string> leaveOut;  // file names left out of their packages (tests)
  int heroHealth = 0;                 // the hero's health without armour (tests of his death); 0: the default
  int crowd = 0;                      // idle enemies added to the arena (benchmarks of the AI)
  bool armourPack = false;            // the hero starts without armour, an armour pack ahead (tests)
  bool checkpoint = false;            // a clue ahead of the hero and a checkpoint behind it (tests)
  bool tamskTwoBars = false;          // Tamsk's health in two bars: his shotgun phase follows (tests)
  bool tamskCover = false;            // the hero starts Tamsk's fight with a run to a cover (tests)
  bool partnerExitPath = false;       // the demo stage's area leads the partner off on an exit path (tests)
  bool tamskSecondCover = false;      // with tamskCover, a second cover to the right of the first (tests)
  bool grellSofa = false;             // Grell's second act point is his sofa, with the point between (tests)
  int standoffLine = 0;               // first on the stand-off's line of fire: 0 Vadrik, 1 Miravel, 2 Dresko,
                                      // 3 Vadrik whom the shot kills (tests)
  bool castrelCover = false;          // Castrel's act point at his gun's seat is low cover (tests)
  bool standoffGunman = false;        // a gunman in the stand-off's yard fires at the sniper for a while (tests)
  bool waveGuardDownEarly = false;    // the wave yard's second wave's guard struck down before the waves (tests)
  bool actionsSniper = false;         // the script yard's first hero carries a sniper rifle in hand (tests)
  bool bossRoomEffects = false;       // the bosses' gun smoke and ceiling dust in the effect script (tests)
};

// Writes the data set into folder (created when missing); false with a
// reason in error when something could not be written.
bool Write(const std::string& folder, const Options& options, std::string* error);

}  // namespace demodata
