// The level runtime's start and stop as the game's start-up calls them. The
// runtime is not part of the program yet; until it is, both do nothing.
#pragma once

inline int CTRuntimeInitialise(int /*classCount*/) { return 1; }
inline void CTRuntimeShutdown() {}
