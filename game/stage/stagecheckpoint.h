// The checkpoint of a stage: what the level's CheckpointReached keeps of the
// controlled hero, his long gun, the HUD's pickup notices and the stage's
// statistics (with the sectors, the reverb and the music, TheCheckpoint), and
// how a reloaded stage puts the hero back there before play.
#pragma once

class CTWorldNode;
class MainGameWorld;

// Stores the checkpoint at the node (its place and orientation; null keeps
// the place stored before) and marks it active.
void SaveCheckpoint(const CTWorldNode* node);
// The hero's part of the restart: the stored hero made the controlled one at
// the checkpoint, facing its way with the camera behind him and at rest; his
// long gun of the stored kind, both weapons with full reserves; the HUD's
// pickup notices shown again; the light of a light region he stands in; then
// the stage's statistics and the HUD's damage total as stored.
void RestoreCheckpointHero(MainGameWorld* world);
// The controlled hero stands still, breathing, and ignores the sticks for
// the frames given (the screen fades of the level script).
void PutControlledHeroAtRest(float lockFrames);
