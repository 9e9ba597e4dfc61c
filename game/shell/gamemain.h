// The game's entry, start-up, frame loop and shutdown.
#pragma once

#include <cstdint>

#include "game/shell/run_options.h"

// The options of this run (scripted and test runs; the game itself takes none).
extern RunOptions TheRunOptions;
extern int32_t SkipRenderFrames;

// Ends the run because the game's data cannot be used (the text names the
// file): the text in a message box (headless: the log and stderr), every
// state ended, and the program's exit status then says it failed. Only the
// first call of a run shows its text.
void GameDataFailure(const char* text);
// Set once GameDataFailure has ended the run.
extern int32_t GameDataFailed;

int GameStartup();
int GameShutdown();
// One pass of the frame loop.
void GameFrame();
// Runs the game: start-up, frames while a state is current, shutdown. 0
// when it could not start or the game's data failed it.
int GameMain(void* user);
