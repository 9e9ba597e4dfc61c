// The demo data's sound and effects: generated tones and noise for the
// music track the title plays, the generic menu sounds, the captain's
// briefing line, and the effect script.
#pragma once

#include <string>

#include "tools/assetkit/assetkit.h"

namespace demodata {

// A generic sound variant ("s_fe_menuconfirm_00.wav"): a short tone or noise burst as a SAMP image.
assetkit::Bytes DemoSample(const std::string& name);
// The effect script "scripts\main.fxs": one definition per end task and time type.
std::string DemoEffectScript();
// The effects of the bosses' rooms, added to the script for the tests that
// ask for them (Options::bossRoomEffects): the smoke at the mounted gun's
// muzzle at each shot, and the plaster and dust its blasts (and Grell's)
// shake from the ceiling. Left out otherwise: their particles draw on the
// shared random numbers, and the stages' runs are laid out without them.
std::string DemoBossRoomEffects();
// The loose packages the music manager opens itself: "general/music.pc" with
// the menu track and "pmrintro.pc" with the captain's briefing of act 1. False on a
// write failure.
bool WriteDemoAudioPackages(const std::string& folder, std::string* error);

}  // namespace demodata
