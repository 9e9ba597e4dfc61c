// The stage's links to the set-piece helicopter and the in-level cut-scenes:
// their classes in the node factory, what they ask of the heroes and the
// stage, and the level's end.
#pragma once

#include <cstdint>

class CTWorldNode;

// The objects of exported prop classes 76 (set-piece helicopter) and 89
// (cut-scene entity); null for other classes.
CTWorldNode* CreateSetPieceProp(int32_t classId, const char* name);
// Fills the cut-scene's and the helicopter's hooks (with the level's handlers).
void InstallSetPieceHooks();
// The controlled hero stands at rest (the rest animation at once, breathing
// as its idle, no locomotion): after an in-level cut-scene or video.
void PutControlledHeroAtRest();
// The level is over: what the level's object actions kept goes.
void EndSetPieceObjects();
