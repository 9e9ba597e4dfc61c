// The game's entry, start-up, frame loop and shutdown.
#pragma once

#include <cstdint>

#include "game/shell/run_options.h"

// The options of this run (scripted and test runs; the game itself takes none).
extern RunOptions TheRunOptions;
extern int32_t SkipRenderFrames;

int GameStartup();
int GameShutdown();
// One pass of the frame loop.
void GameFrame();
// Runs the game: start-up, frames while a state is current, shutdown.
int GameMain(void* user);
