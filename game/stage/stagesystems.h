// The game's subsystems as the shell calls them: the one GameSystems of the
// program, which reaches the sound and music, effects, overlays, cameras,
// developer tools, the front end and the stage.
#pragma once

// Installs the game's systems (and the level's light matrices for actors);
// the program calls it before start-up, and so do tests that run the game.
void InstallStageSystems();
