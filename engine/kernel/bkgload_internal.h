// Background loader internals shared with the kernel's tests.
#pragma once

// Called on the worker thread after every chunk read for a request: the
// request's name and the bytes the chunk held. Null removes it.
using ZBkgChunkObserver = void (*)(const char *name, int bytes);
void zSetBkgLoadChunkObserver(ZBkgChunkObserver observer);

// The number of occupied request slots.
int zkGetBkgLoadPending();
