// Save games: the interface the game opens and updates once per frame. It
// asks the player its questions, shows the slot list and says how the run
// ended; the file work is the request layer's.
#include <cstdio>
#include <cstring>

#include "engine/kernel/save_internal.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zresource.h"

namespace {

// Runs the save, load and check dialogs on top of the shared gGameSaveRequest. zkGameSaveOpen
// copies the descriptor into gIf, builds the slot names and starts a request; zkGameSaveUpdate is
// then called until it returns 1 (done) or 2 (cancelled). An update first steps the request, then
// reports a state change, lets the handler for the mode pick messages and turn buttons into
// answers, and finally draws. An answer just changes the request's state, so its file work waits
// for the next update's step. The state of the dialog sits in gIf, so one can run at a time.
constexpr int kListSize = 16;

struct Interface {
  ZGameSaveDescriptor desc = {};
  unsigned int flags = 0;
  int mode = 0;             // 0 load, 1 save, 2 check
  int previous = -1;        // state of the last frame (for the status log)
  int frameCounter = 0;     // frames since the last state change
  int highlight = -1;       // highlighted slot
  int chosen = -1;          // chosen slot
  // Index into list of the file a save replaces; -1 when the chosen slot is empty, 0 when slots
  // are not in use.
  int slotToReplace = 0;
  int lastClass = 0;        // outcome class last reported
  char16_t currentName[ZGAMESAVE_NAMELENGTH] = {};
  char16_t slotNames[ZGAMESAVE_SLOTS][ZGAMESAVE_NAMELENGTH] = {};
  ZGameSaveFileInfo list[kListSize] = {};
  int listCount = 0;
  ZGameSaveSlot slots[ZGAMESAVE_SLOTS] = {};
};
Interface gIf;
ZGAMESAVEPRINTFUNC gPrinter = nullptr;

// The layout record of the default slot list, as the font printer reads it.
struct SlotLayout {
  float x, y, width, height;
  std::int32_t horizontal, vertical, wrap;
  float spacing;
};
// 16 bytes of floats, 12 of integers and 4 for the last float make 32; the record is cast to
// ZTextFormat, so its size must not change.
static_assert(sizeof(SlotLayout) == 32, "a text layout record is 32 bytes");

bool SlotMode() { return (gIf.flags & ZGAMESAVEFLAG_SLOTS) != 0; }

void Report(int code) {
  if (gIf.desc.outcomeCallback) gIf.desc.outcomeCallback(code, gIf.desc.outcomeUser);
}

// Phase 0 opens the list, 1 is a further frame and 2 closes it. A game callback replaces the
// built-in drawing completely.
int SlotList(int phase, int slot) {
  if (gIf.desc.slotCallback) return gIf.desc.slotCallback(phase, gIf.slots, slot, gIf.desc.slotUser);
  return zGameSaveDrawSlots(phase, gIf.slots, slot, gIf.desc.slotUser);
}

// Cancelled states (19, 26, 34) count as failures, and a question waiting for the player, such as
// 15, counts as busy.
int OutcomeClass(int state) {
  switch (state) {
    case 12: case 17: case 23: case 32:
      return ZGAMESAVEOUTCOME_SUCCESS;
    case 3: case 11: case 18: case 19: case 21: case 24: case 25: case 26: case 27: case 30: case 33: case 34:
      return ZGAMESAVEOUTCOME_FAILURE;
    default:
      return state == 0 || state > 34 ? ZGAMESAVEOUTCOME_NONE : ZGAMESAVEOUTCOME_BUSY;
  }
}

// Message numbers chosen for this frame (-1 none).
struct Messages {
  int main = -1, confirm = -1, back = -1;
};

// Where zkGameSaveAnswer accepts a no, the request moves to its cancelled state, which the mode's
// handler turns into result 2 in the next update.
void Back(int back) {
  if (!back) return;
  zkGameSaveAnswer(ZGAMESAVEANSWER_NO, nullptr, -1);
  Report(ZGAMESAVEOUTCOME_BACK);
}

void Confirm(int confirm) {
  if (!confirm) return;
  zkGameSaveAnswer(ZGAMESAVEANSWER_YES, nullptr, -1);
  Report(ZGAMESAVEOUTCOME_ACCEPTED);
}

// Passes the result through so that a handler can clear the request and return in one statement.
// Handlers that also report do so after this call, so the callback finds the request idle.
int Finish(int result) {
  gGameSaveRequest.operation = ZGAMESAVEOP_NONE;
  gGameSaveRequest.state = ZGAMESAVE_NOSTATE;
  return result;
}

// A chosen slot has put its own name in currentName, so the plain name is restored before the next
// question; highlight -1 makes SlotSelection open the list again.
void ResetChoice() {
  zkGameSaveSetName(&gIf.desc);
  gIf.chosen = -1;
  gIf.highlight = -1;
  gIf.slotToReplace = 0;
}

// Moves the highlight one step; when loading, empty slots are passed over
// (the highlight stays where it was when no other slot holds a file).
void MoveHighlight(int step) {
  const bool wrap = (gIf.flags & ZGAMESAVEFLAG_WRAP) != 0;
  const bool loading = gIf.mode == 0;
  int h = gIf.highlight;
  // Loading with A and C filled, B empty and A highlighted, step 1 tries 1, passes over it and
  // stops at 2. The bound on tries ends the search when wrapping finds no filled slot.
  for (int tries = 0; tries < ZGAMESAVE_SLOTS; ++tries) {
    int next = h + step;
    if (next > 2) next = wrap ? 0 : 2;
    if (next < 0) next = wrap ? 2 : 0;
    if (next == h) break;
    h = next;
    if (!loading || gIf.slots[h].status != ZGAMESAVESLOT_EMPTY) {
      gIf.highlight = h;
      return;
    }
  }
  if (!loading) gIf.highlight = h;
}

// Runs one frame of the list. Moves come after the drawing, so a new highlight shows in the next
// update; a choice is merely stored in chosen, and the following update acts on it.
void SlotSelection(int confirm, int back, int next, int previous) {
  if (gIf.highlight == -1) {
    gIf.highlight = zGameSaveFindNewestSlot();
    SlotList(0, gIf.highlight);
  } else {
    SlotList(1, gIf.highlight);
    // Called for its side effect: it rebuilds gIf.slots from the listing, and the result is
    // dropped to keep the player's highlight.
    zGameSaveFindNewestSlot();
  }
  if (next) MoveHighlight(1);
  if (previous) MoveHighlight(-1);
  // A save may go to an empty or corrupt slot; a load needs a valid one.
  if (confirm && (gIf.mode != 0 || gIf.slots[gIf.highlight].status == ZGAMESAVESLOT_VALID)) {
    gIf.chosen = gIf.highlight;
    zGameSaveCopyName(gIf.currentName, gIf.slotNames[gIf.chosen]);
    SlotList(2, gIf.highlight);
    Report(ZGAMESAVEOUTCOME_ACCEPTED);
  } else if (back) {
    SlotList(2, gIf.highlight);
    zkGameSaveAnswer(ZGAMESAVEANSWER_NO, nullptr, -1);
    Report(ZGAMESAVEOUTCOME_BACK);
  }
}

// States that every mode handles alike; false when the state is not one of them.
bool CommonState(int state, int confirm, int back, Messages& m) {
  const int backMessage = gIf.mode == 0 ? 26 : 24;
  switch (state) {
    case 1: case 5: m.main = 0; return true;
    case 3: m.main = 2; m.back = backMessage; Back(back); return true;
    case 4: zkGameSaveAnswer(ZGAMESAVEANSWER_YES, nullptr, -1); return true;
    case 6: return true;
    case 7: m = {3, 21, backMessage}; Confirm(confirm); Back(back); return true;
    case 8: m = {3, 21, 28}; Confirm(confirm); Back(back); return true;
    case 9: m = {4, 30, 31}; Confirm(confirm); Back(back); return true;
    case 10: m.main = 5; return true;
    case 11: m.main = 6; m.back = backMessage; Back(back); return true;
    case 14: m = {7, 32, backMessage}; Confirm(confirm); Back(back); return true;
    case 28: m.main = 14; m.back = backMessage; Back(back); return true;
    default: return false;
  }
}

// Returns 0 while the load goes on, 1 once the player has confirmed a finished load, and 2 when it
// was cancelled or the player left state 25.
int LoadState(int state, int confirm, int back, int next, int previous, Messages& m) {
  switch (state) {
    case 2: m.main = 1; m.back = 26; ResetChoice(); Back(back); break;
    case 20: {
      if (!SlotMode() || gIf.chosen >= 0) {
        zkGameSaveAnswer(ZGAMESAVEANSWER_YES, gIf.currentName, -1);
        break;
      }
      SlotSelection(confirm, back, next, previous);
      bool any = false;
      for (const ZGameSaveSlot& s : gIf.slots) any = any || s.status != ZGAMESAVESLOT_EMPTY;
      // With no filled slot the load cancels itself. The state is tested again because back may
      // already have answered inside SlotSelection.
      if (!any && gGameSaveRequest.state == ZGAMESAVE_LOADYN) zkGameSaveAnswer(ZGAMESAVEANSWER_NO, nullptr, -1);
      break;
    }
    case 21: m.main = 18; m.back = 26; Back(back); break;
    case 22: m.main = 15; break;
    case 23:
      m.main = 16; m.confirm = 23;
      // zkGameSaveAnswer has no case for LOADOK, so the request is cleared here; state 25 below
      // ends the same way.
      if (confirm) {
        Finish(0);
        Report(ZGAMESAVEOUTCOME_ACCEPTED);
        return 1;
      }
      break;
    case 24: m.main = 17; m.back = 26; Back(back); break;
    case 25:
      m.main = 14; m.back = 26;
      if (back) {
        Finish(0);
        Report(ZGAMESAVEOUTCOME_BACK);
        return 2;
      }
      break;
    case 26: zkGameSaveAnswer(ZGAMESAVEANSWER_NO, nullptr, -1); return Finish(2);
    case 27: m.main = 14; m.back = 26; Back(back); break;
    default: break;
  }
  return 0;
}

int SaveQuestion(int confirm, int back, int next, int previous, Messages& m) {
  // With questions off, the save goes ahead under the current name and gives list entry 0 as the
  // one to replace.
  if (gIf.flags & ZGAMESAVEFLAG_NOQUESTIONS) {
    zkGameSaveAnswer(ZGAMESAVEANSWER_YES, gIf.currentName, 0);
    return 0;
  }
  if (SlotMode() && gIf.chosen < 0) {
    SlotSelection(confirm, back, next, previous);
    return 0;
  }
  if (!SlotMode()) {
    m.main = gIf.listCount > 0 ? 9 : 8;
    gIf.slotToReplace = 0;
  } else if (gIf.slots[gIf.chosen].status != ZGAMESAVESLOT_EMPTY) {
    // If slot B matched list entry 3, chosen is 1 but the request needs 3, the position in the
    // listing.
    gIf.slotToReplace = gIf.slots[gIf.chosen].index;
    m.main = 9;
  } else {
    gIf.slotToReplace = -1;
    m.main = 8;
  }
  m.confirm = 22;
  m.back = 24;
  if (confirm) {
    zkGameSaveAnswer(ZGAMESAVEANSWER_YES, gIf.currentName, gIf.slotToReplace);
    Report(ZGAMESAVEOUTCOME_ACCEPTED);
  } else {
    Back(back);
  }
  return 0;
}

int SaveState(int state, int confirm, int back, int next, int previous, Messages& m) {
  switch (state) {
    case 2: m.main = 1; m.back = 24; ResetChoice(); Back(back); break;
    case 13: m.main = 7; m.back = 24; Back(back); break;
    case 15: return SaveQuestion(confirm, back, next, previous, m);
    case 16: m.main = 10; break;
    case 17:
      m.main = 11; m.confirm = 23;
      if (confirm) {
        Finish(0);
        Report(ZGAMESAVEOUTCOME_ACCEPTED);
        return 1;
      }
      break;
    case 18: m.main = 12; m.back = 24; Back(back); break;
    case 19: zkGameSaveAnswer(ZGAMESAVEANSWER_NO, nullptr, -1); return Finish(2);
    case 27:
      m = {13, 23, 24};
      if (confirm) {
        // The null name keeps the one given at the save question, so the retry writes under the
        // same name.
        zkGameSaveAnswer(ZGAMESAVEANSWER_YES, nullptr, 0);
        Report(ZGAMESAVEOUTCOME_ACCEPTED);
      }
      Back(back);
      break;
    case 35: gGameSaveRequest.state = ZGAMESAVE_SAVEYN; break;
    default: break;
  }
  return 0;
}

int CheckState(int state, int confirm, int back, Messages& m) {
  switch (state) {
    case 2: return Finish(1);
    case 13: m.main = 20; m.back = 24; Back(back); break;
    // Reaching the save question is the success of a check; the no keeps the request from going on
    // to write.
    case 15: zkGameSaveAnswer(ZGAMESAVEANSWER_NO, nullptr, -1); return 1;
    case 17: zkGameSaveAnswer(ZGAMESAVEANSWER_YES, nullptr, -1); return Finish(1);
    case 18: m.main = 12; m.back = 24; Back(back); break;
    case 19: zkGameSaveAnswer(ZGAMESAVEANSWER_NO, nullptr, -1); return Finish(2);
    case 27: m = {14, 23, 24}; Confirm(confirm); Back(back); break;
    default: break;
  }
  return 0;
}

const char16_t* MessageText(int message) {
  if (!gIf.desc.strings || !gIf.desc.messageMap || message < 0) return nullptr;
  // Message 3 reads map entry 15. The map must have at least 161 entries, since the highest
  // message used here is 32 (32 * 5 = 160).
  const int entry = gIf.desc.messageMap[message * 5];
  ZStringEntry* e = zkGetStringEntry(gIf.desc.strings, entry);
  return e ? zkGetStringText(gIf.desc.strings, e) : nullptr;
}

void Draw(const Messages& m) {
  const int chosen[3] = {m.main, m.confirm, m.back};
  for (int kind = 0; kind < 3; ++kind) {
    if (chosen[kind] < 0) continue;
    const char16_t* text = MessageText(chosen[kind]);
    if (!text) continue;
    const ZTextFormat* layout = gIf.desc.layouts[kind];
    if (gIf.desc.textCallback)
      gIf.desc.textCallback(kind, text, layout, 0, gIf.frameCounter, gIf.desc.textUser);
    else
      zGameSaveDrawText(kind, text, layout, 0, gIf.frameCounter, gIf.desc.textUser);
  }
}

}  // namespace

void zkSetGameSaveTextPrinter(ZGAMESAVEPRINTFUNC printer) { gPrinter = printer; }

ZGameSaveSlot* zkGameSaveGetSlots() { return gIf.slots; }

// For the name "RUN" this sets currentName to "RUN" and the slot names to "RUNA", "RUNB" and so
// on; a null name leaves just the letters.
void zkGameSaveSetName(const ZGameSaveDescriptor* descriptor) {
  char16_t* name = gIf.currentName;
  int n = 0;
  const char* source = descriptor ? descriptor->saveName : nullptr;
  // Room is kept for the slot letter.
  if (source)
    for (; n < ZGAMESAVE_NAMELENGTH - 2 && source[n]; ++n) name[n] = static_cast<unsigned char>(source[n]);
  name[n] = 0;
  for (int s = 0; s < ZGAMESAVE_SLOTS; ++s) {
    zGameSaveCopyName(gIf.slotNames[s], name);
    gIf.slotNames[s][n] = static_cast<char16_t>(u'A' + s);
    gIf.slotNames[s][n + 1] = 0;
  }
}

void zkGameSaveGetName(char* dest) {
  if (!dest || !gIf.currentName[0]) return;
  zGameSaveNarrowName(dest, gIf.currentName);
}

int zkGameSaveOpen(int kind, const ZGameSaveDescriptor* descriptor, unsigned int flags) {
  gIf.frameCounter = 0;
  gIf.previous = 0;
  if (kind < 0 || kind > 2 || !descriptor) return 1;
  gIf.mode = kind;
  gIf.flags = flags;
  // Copies the struct but not what it points to: the string table and the payload must stay valid
  // until the dialog ends.
  gIf.desc = *descriptor;
  gIf.chosen = -1;
  gIf.highlight = -1;
  gIf.slotToReplace = 0;
  gIf.listCount = 0;
  zkGameSaveSetName(descriptor);
  const int operation = kind == 0 ? ZGAMESAVEOP_LOAD : ZGAMESAVEOP_SAVE;
  zkGameSaveStartRequest(operation, descriptor->payload, gIf.currentName, descriptor->payloadSize, 0);
  return 1;
}

int zkGameSaveUpdate(int confirm, int back, int, int next, int previous) {
  // Read before the step, which can move the request on. The listing alone fills in count, so
  // taking it in other updates would reset listCount to 0.
  const int listed = gGameSaveRequest.state == ZGAMESAVE_CHECKINGMEDIA;
  int count = 0;
  const int state = zkGameSaveStep(gIf.list, kListSize, &count, 0);
  if (listed) gIf.listCount = count;

  ++gIf.frameCounter;
  if (state != gIf.previous) {
    // The question ended with no slot chosen, so the list may still be open and is told to close.
    if (SlotMode() && gIf.chosen < 0 && (gIf.previous == ZGAMESAVE_SAVEYN || gIf.previous == ZGAMESAVE_LOADYN))
      SlotList(2, gIf.highlight);
    char from[32];
    // Copied first because unnamed states share one buffer: for 35 -> 36 the log would otherwise
    // print the same name twice.
    std::snprintf(from, sizeof from, "%s", zGameSaveStateName(gIf.previous));
    zkPrintf("\nSTATUS CHANGE: %s -> %s\n", from, zGameSaveStateName(state));
    if (gIf.desc.outcomeCallback) {
      const int cls = OutcomeClass(state);
      if (cls != gIf.lastClass) {
        gIf.lastClass = cls;
        Report(cls);
      }
    }
    gIf.previous = state;
    gIf.frameCounter = 0;
  }

  // States that would need the player end the dialog with 2 before a message is drawn.
  if (gIf.flags & ZGAMESAVEFLAG_NOQUESTIONS) {
    switch (state) {
      case 2: case 7: case 9: case 13: case 14: case 18: case 27: case 28:
        zkGameSaveAnswer(ZGAMESAVEANSWER_NO, nullptr, -1);
        return Finish(2);
      default:
        break;
    }
  }

  Messages m;
  int result = 0;
  if (!CommonState(state, confirm, back, m)) {
    if (gIf.mode == 0)
      result = LoadState(state, confirm, back, next, previous, m);
    else if (gIf.mode == 1)
      result = SaveState(state, confirm, back, next, previous, m);
    else
      result = CheckState(state, confirm, back, m);
  }
  Draw(m);
  return result;
}

// Rebuilds gIf.slots from the listing and returns the valid slot written last. With none it
// returns 0, so the result can be used directly as the highlight.
int zGameSaveFindNewestSlot() {
  for (ZGameSaveSlot& s : gIf.slots) s.status = ZGAMESAVESLOT_EMPTY;
  for (int i = 0; i < gIf.listCount && i < kListSize; ++i) {
    for (int s = 0; s < ZGAMESAVE_SLOTS; ++s) {
      if (zkWideCompare(gIf.list[i].name, gIf.slotNames[s], 0) != 0) continue;
      gIf.slots[s].file = gIf.list[i];
      gIf.slots[s].index = i;
      // A size of 0xFFFFFFFF marks a listed file as corrupt.
      gIf.slots[s].status = gIf.list[i].size == 0xFFFFFFFFu ? ZGAMESAVESLOT_CORRUPT : ZGAMESAVESLOT_VALID;
    }
  }
  int newest = -1;
  // Packs the time into one number that sorts by date; it is not a count of seconds. With 32 per
  // month, 31 January (1 * 32 + 31 = 63) comes before 1 February (65). It needs 64 bits: the year
  // 2000 already gives about 72 billion.
  auto key = [](const ZGameSaveTime& t) {
    return ((((static_cast<long long>(t.year) * 13 + t.month) * 32 + t.day) * 24 + t.hour) * 60 + t.minute) * 60 +
           t.second;
  };
  for (int s = 0; s < ZGAMESAVE_SLOTS; ++s) {
    if (gIf.slots[s].status != ZGAMESAVESLOT_VALID) continue;
    if (newest < 0 || key(gIf.slots[s].file.written) > key(gIf.slots[newest].file.written)) newest = s;
  }
  return newest < 0 ? 0 : newest;
}

int zGameSaveDrawText(int, const char16_t* text, const ZTextFormat* layout, int highlight, int, void*) {
  if (gPrinter && text) gPrinter(gIf.desc.font, text, layout, 127, 127, 127, highlight == 1 ? 255 : 127);
  return 0;
}

// Ignores the phase, so the list is drawn on the closing call too.
int zGameSaveDrawSlots(int, ZGameSaveSlot* slots, int slot, void*) {
  static const char* const kStatus[3] = {"empty", "valid", "corrupt"};
  for (int s = 0; s < ZGAMESAVE_SLOTS; ++s) {
    const int status = slots[s].status;
    char16_t text[64];
    zkWideSprintf(text, "Game %c, %s", 'A' + s, status >= 0 && status <= 2 ? kStatus[status] : "");
    const SlotLayout layout = {-200.0f, 50.0f - 50.0f * static_cast<float>(s), 400.0f, 200.0f, 2, 1, 1, 0.0f};
    if (!gPrinter) continue;
    const ZTextFormat* format = reinterpret_cast<const ZTextFormat*>(&layout);
    if (s == slot)
      gPrinter(gIf.desc.font, text, format, 0, 127, 0, 127);
    else
      gPrinter(gIf.desc.font, text, format, 127, 127, 127, 127);
  }
  return 1;
}
