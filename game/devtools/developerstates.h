// The developer states the "gamestate" menu opens: the object viewer, the
// texture and sound-effect browsers and the effect editor.
#pragma once

class GameState;
struct GameStateRequest;

// The state of a developer request (ids 3 to 6), null for any other id.
GameState* CreateDeveloperState(const GameStateRequest* request, const char* name);
