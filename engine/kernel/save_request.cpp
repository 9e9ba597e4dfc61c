// Save games: the request, its answers and the step that does the file work.
#include <cstdint>

#include "engine/kernel/save_internal.h"
#include "engine/kernel/zkernel.h"
#include "platform/os/fs.h"

// Holds the one save request and moves it through its states. zkGameSaveStartRequest fills it and
// sets the listing state; zkGameSaveStep, called repeatedly, does the file work of the current
// state, and zkGameSaveAnswer leads from a question to the next work state or to a cancelled one.
// Answers do no file work themselves, so a step must follow. Starting a new request overwrites the
// one in progress.
ZGameSaveRequest gGameSaveRequest;

void zGameSaveCopyName(char16_t* dest, const char16_t* source) {
  int n = 0;
  if (source)
    for (; n < ZGAMESAVE_NAMELENGTH - 1 && source[n]; ++n) dest[n] = source[n];
  dest[n] = 0;
}

// Keeps the low byte of each unit, so U+0141 becomes 0x41, 'A'.
void zGameSaveNarrowName(char* dest, const char16_t* source) {
  int n = 0;
  if (source)
    for (; n < ZGAMESAVE_NAMELENGTH - 1 && source[n]; ++n) dest[n] = static_cast<char>(source[n] & 0xFF);
  dest[n] = 0;
}

void zkGameSaveStartRequest(int operation, void* payload, const char16_t* name, unsigned int size, int) {
  ZGameSaveRequest& r = gGameSaveRequest;
  r.operation = operation;
  // Kept as a pointer: the buffer must stay valid until the save or load step has used it.
  r.payload = payload;
  r.size = size;
  zGameSaveCopyName(r.name, name);
  r.answerName[0] = 0;
  r.slotToReplace = -1;
  r.state = ZGAMESAVE_CHECKINGMEDIA;
}

namespace {

int CancelState(int operation) {
  switch (operation) {
    case ZGAMESAVEOP_LOAD: return ZGAMESAVE_LOADCANCELED;
    case ZGAMESAVEOP_SAVE: return ZGAMESAVE_SAVECANCELED;
    case ZGAMESAVEOP_DELETE: return ZGAMESAVE_DELETECANCELED;
    default: return ZGAMESAVE_NOSTATE;
  }
}

}  // namespace

// An answer in a state that is not listed below leaves the state alone, though it still clears
// slotToReplace.
void zkGameSaveAnswer(int answer, const char16_t* name, int slot) {
  if (answer == ZGAMESAVEANSWER_NONE) return;
  ZGameSaveRequest& r = gGameSaveRequest;
  r.slotToReplace = -1;
  const bool yes = answer == ZGAMESAVEANSWER_YES;
  const int cancel = CancelState(r.operation);
  // A yes that starts the file work takes the chosen name (and the slot whose
  // file the save replaces).
  auto start = [&](int next, bool takesSlot) {
    // Without a name the earlier one stays, as when a damaged save is tried again.
    if (name) zGameSaveCopyName(r.answerName, name);
    if (takesSlot && slot >= 0) r.slotToReplace = slot;
    r.state = next;
  };
  switch (r.state) {
    case ZGAMESAVE_NOMEDIA:
    case ZGAMESAVE_INVALIDMEDIA:
      // A yes has no effect here; it takes a no to leave the state.
      if (!yes) r.state = cancel;
      break;
    case ZGAMESAVE_SELECTYN:
    case ZGAMESAVE_DAMAGEDCARDRETRYYN:
      r.state = yes ? ZGAMESAVE_READINGFILESYSTEM : cancel;
      break;
    case ZGAMESAVE_UNFORMATED:
    case ZGAMESAVE_FORMATFAILED:
    case ZGAMESAVE_MEDIAFULL:
    case ZGAMESAVE_SAVEFAILED:
      // A retry goes back to the listing state instead of straight to the work that failed.
      r.state = yes ? ZGAMESAVE_CHECKINGMEDIA : cancel;
      break;
    case ZGAMESAVE_BROKENFORMATMEDIAYN:
    case ZGAMESAVE_FORMATMEDIAYN:
    case 9:
      r.state = yes ? ZGAMESAVE_FORMATINPROGRESS : cancel;
      break;
    case ZGAMESAVE_SAVEYN:
    case ZGAMESAVE_DAMAGEDSAVE:
      if (yes) start(ZGAMESAVE_SAVEINPROGRESS, true);
      else r.state = ZGAMESAVE_SAVECANCELED;
      break;
    case ZGAMESAVE_LOADYN:
      if (yes) start(ZGAMESAVE_LOADINPROGRESS, false);
      else r.state = ZGAMESAVE_LOADCANCELED;
      break;
    case ZGAMESAVE_LOADNOTFOUND:
    case ZGAMESAVE_LOADFAILED:
      r.state = yes ? ZGAMESAVE_CHECKINGMEDIA : ZGAMESAVE_LOADCANCELED;
      break;
    case ZGAMESAVE_DELETEYN:
      if (yes) start(ZGAMESAVE_DELETEINPROGRESS, true);
      else r.state = ZGAMESAVE_DELETECANCELED;
      break;
    case ZGAMESAVE_DELETENOTFOUND:
    case ZGAMESAVE_DELETEFAILED:
      r.state = yes ? ZGAMESAVE_CHECKINGMEDIA : ZGAMESAVE_DELETECANCELED;
      break;
    case 35:
    case 36:
      // Yes and no both cancel.
      r.state = cancel;
      break;
    default:
      break;
  }
}

// The listing alone writes count, so the caller sets it beforehand. Saves and loads use
// answerName, which a yes fills in.
int zkGameSaveStep(ZGameSaveFileInfo* list, int capacity, int* count, int) {
  ZGameSaveRequest& r = gGameSaveRequest;
  switch (r.state) {
    case ZGAMESAVE_CHECKINGMEDIA:
      zGameSaveEnumerate(list, capacity > ZGAMESAVE_MAXFILES ? ZGAMESAVE_MAXFILES : capacity, count);
      break;
    case ZGAMESAVE_SAVEINPROGRESS:
      zGameSaveSave(r.payload, r.answerName, r.size, r.slotToReplace);
      break;
    case ZGAMESAVE_LOADINPROGRESS:
      zGameSaveLoad(r.payload, r.answerName, r.size);
      break;
    default:
      break;
  }
  return r.state;
}

void zkGameSaveReset() {
  gGameSaveRequest.operation = ZGAMESAVEOP_NONE;
  gGameSaveRequest.state = ZGAMESAVE_NOSTATE;
}

int zkGameSaveGetProgress() {
  const int s = gGameSaveRequest.state;
  // There are no partial values: 0 until a save or load has succeeded, then 100.
  return s == ZGAMESAVE_SAVEOK || s == ZGAMESAVE_LOADOK ? 100 : 0;
}

int zkGameSaveGetState() { return gGameSaveRequest.state; }
int zkGameSaveGetOperation() { return gGameSaveRequest.operation; }

int zGameSaveGetDiskSpace(int, int* total, int* available) {
  std::uint64_t freeBytes = 0, totalBytes = 0;
  const bool ok = osGetDiskFreeSpace(zkGameSaveGetFolder(), zkGameSaveGetFolder(), &freeBytes, &totalBytes) != 0;
  // A failed query gives -1, and sizes that do not fit an int are capped, so 3 GB (3221225472) is
  // reported as 2147483647.
  auto cap = [&](std::uint64_t v) { return !ok ? -1 : v > 2147483647u ? 2147483647 : static_cast<int>(v); };
  if (total) *total = cap(totalBytes);
  if (available) *available = cap(freeBytes);
  return 5;
}
