// The stage's node factory: the game objects of the level's node records (the
// entities of the props, lights, splines, triggers, reference points and
// cameras) and the objects' state per world, given to each level world as its
// WorldObjects. A further folder's range of class ids (the characters) is one
// call from CreateNode into that folder.
#pragma once

class MainGameWorld;
class WorldObjects;

// The maker behind the stage's WorldStage::CreateObjects.
WorldObjects* CreateStageWorldObjects(MainGameWorld* world);
