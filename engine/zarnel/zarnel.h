// Zarnel: the engine as the game starts it. Above every other module: start-up
// brings the kernel, display, input, actor and sound modules up in order and
// installs the links between them that no lower module may make itself (the
// per-frame service of the sound module, the sound listener that follows the
// camera, the lip-sync players that move actor nodes). The game includes this
// one header; it carries the kernel's header (zarRun and the frame) with it.
#pragma once

#include "engine/kernel/zkernel.h"

// Starts the engine: single-instance lock, log, clock, events, resources, CPU
// test, program folder, loader thread, heap, then display, input, actor and
// sound modules. heapBuffer null: the engine reserves the heap itself (a
// caller's buffer must be 64-byte aligned). 1 when everything started; 0 when
// another copy runs or a step failed (finished steps are undone).
int zarInit(void* heapBuffer, unsigned int heapSize, unsigned int flags);
// Why the last zarInit returned 0, as a sentence for the player ("" after a
// start that worked). Static text; the start-up log says more.
const char* zarGetInitFailure();
// Stops the engine in reverse order; after it no engine call but the heap's
// fallback allocation may be made.
void zarShutdown();
