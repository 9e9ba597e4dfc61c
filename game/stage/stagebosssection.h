// The stage's side of the bosses on foot: the request classes of the
// minigun boss and the stand-off join the boss table, the boss sections are
// given the main game state (its fade, death menu, fog hold and end), the
// level's video actions, and are run once a playing frame while the
// boss-section flag is set.
#pragma once

class MainGameGameState;

// Once at start-up, with the stage's AI.
void InstallStageBossSection();
// Once a frame from the main game state's update, after the world's.
void UpdateStageBossSection(MainGameGameState* state);
// The bosses' tuning values on a developer page ("AI Debug"): with the page's
// other items while the developer menus are built.
class CDebugMenuGui;
void AddBossDebugItems(CDebugMenuGui* gui, const char* page);
