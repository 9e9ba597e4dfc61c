// The stage's log of the characters the player does not steer: when one
// appears or is hidden, its AI's state and sub-state changes, the requests
// its body starts, its health, and the controlled hero's health while they
// fight. One line per event, once a frame of play (scripted runs read it).
#pragma once

// Once a frame while the world runs (after the heroes' log).
void LogFightPlay();
// Forgets what the last frame saw (a new world).
void ResetFightLog();
