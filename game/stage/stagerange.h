// The target range in the stage: the factory's maker of the range's manager,
// its frame, its pause, the end of its stage, and the hooks it and the pause
// menu's range pages ask of the main game.
#pragma once

#include <cstdint>

class CTWorldNode;
class MainGameGameState;

// The manager of a "TargetManager" spline record (with the front end's range mode).
CTWorldNode* CreateTargetManager();
// Once a frame of play, after the sky box.
void UpdateTargetRange();
// The main game pauses (1) or resumes (0).
void TargetRangeOnPause(int32_t paused);
// The end of the range's stage once a challenge list has been open: the
// player is offered a save first. False: the stage ends as any other.
bool EndTargetRangeStage(MainGameGameState* state);
