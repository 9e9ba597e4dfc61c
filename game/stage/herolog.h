// The stage's log of the controlled hero's play: where he starts and stops
// moving, his falls and landings, his reloads, and what his shots do to the
// things of the stage they hit. One line per event, once a frame of play.
#pragma once

// Once a frame while the world runs (after the weapons' update).
void LogHeroPlay();
// Forgets what the last frame saw (a new world).
void ResetHeroLog();
// The controlled hero's stance once he was put at rest (after a video).
void LogHeroAtRest();
