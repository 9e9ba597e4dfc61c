// Save games: the request shared by the request layer, the file work and the
// interface.
#pragma once

#include "engine/kernel/zsave.h"

struct ZGameSaveRequest {
  int operation = ZGAMESAVEOP_NONE;
  int state = ZGAMESAVE_NOSTATE;
  void* payload = nullptr;
  unsigned int size = 0;
  char16_t name[ZGAMESAVE_NAMELENGTH] = {};        // file name or prefix
  char16_t answerName[ZGAMESAVE_NAMELENGTH] = {};  // chosen when a question is answered
  int slotToReplace = -1;
};
extern ZGameSaveRequest gGameSaveRequest;

// Copies a UTF-16 name, cut to ZGAMESAVE_NAMELENGTH - 1 units; null gives "".
void zGameSaveCopyName(char16_t* dest, const char16_t* source);
// The 8-bit file name of a UTF-16 name (dest holds ZGAMESAVE_NAMELENGTH).
void zGameSaveNarrowName(char* dest, const char16_t* source);
// Forgets the find records of the last listing.
void zGameSaveClearListing();

// Makes a save's new name durable once it is renamed into place (the program
// folder is synced); tests put their own in to see that it happens.
extern int (*zGameSaveSyncFolder)(const char* folder);
// Removes the scratch files ("~<name>.tmp") that a save killed part-way left
// for names beginning with `prefix`; the listing of every request calls it.
void zGameSaveRemoveScratchFiles(const char* prefix);
