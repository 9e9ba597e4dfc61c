// The mission screens as the stage reaches them: the post-level debrief (its
// links to the front end and the save driver) and the captain's debriefing
// scene of the office stage.
#pragma once

class GameState;
struct GameStateRequest;

// Points the debrief at the front end's tables and backdrops and the save driver.
void InstallDebriefLinks();
// The state factory's entry for the debrief (installs the links first).
GameState* CreateDebriefState(const GameStateRequest* request, const char* name);

class MainGameGameState;
// Whether the world is the captain's office, the one stage played without a
// hero (the captain's scene is all of it).
bool IsCaptainsOffice(const char* worldName);
// The office stage's scene: made once its world is loaded (only on the
// office's world), run while play runs, drawn over the scene, and deleted
// with the stage.
void StartCaptainScene(MainGameGameState* stage, const char* worldName);
void UpdateCaptainScene(MainGameGameState* stage);
void RenderCaptainScene();
void EndCaptainScene();
// The level's condition that the debriefing has ended.
void InstallCaptainConditions();
