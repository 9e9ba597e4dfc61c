// The debug pages CDebug::DrawPages draws, one per debug mode.
#include "game/devtools/debugpages.h"

#include <cstdio>
#include <cstring>

#include "engine/display/debugdraw.h"
#include "engine/kernel/zkernel.h"
#include "game/devtools/debug.h"
#include "game/fx/effectmanager.h"
#include "game/shell/control.h"
#include "game/shell/gameresource.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestate.h"
#include "game/shell/gamestatestack.h"
#include "game/shell/package.h"

// The order must match the channel index, since DrawInputPage uses one counter for both this table
// and Controllers[p].channels. Each name is padded to two characters so that the fields after it
// start at the same place.
const char* const ControllerChannelNames[kNamedChannels] = {
    "< ", "> ", "^ ", "V ", "X1", "Y1", "X2", "Y2", "X ", "/\\", "O ",
    "[]", "L1", "L2", "L3", "R1", "R2", "R3", "SE", "ST", "Z1"};


namespace {

// Height of one text row. Rows further down have a smaller y, so the pages subtract it.
constexpr float kStep = 16.0f;
constexpr float kMegabyte = 1048576.0f;
// Sizes the stack arrays of DrawPakFraggingPage; loaded packages beyond this number are not
// listed.
constexpr int32_t kMaxPaks = 100;

// Page coordinates have their origin at the middle of the screen, so the negated result is the
// bottom edge where the long lists stop. A screen height of 480 gives 240, which is also the value
// used without settings.
float HalfHeight() { return TheGameSettings != nullptr ? float(TheGameSettings->screenHeight) * 0.5f : 240.0f; }

struct Collect {
  PakFragEntry* entries;
  int32_t count;
};

}  // namespace

// Maps one history sample into the graph box of DrawMemoryPage. With the timer at 0, point 0 lies
// on the left edge at -265 and neighbours are 530/90, about 5.9 units, apart; a growing timer
// slides the whole curve to the right. Larger samples lie lower: 0 is at 70, half the heap at -60
// and the whole heap at -190. An empty heap gives a flat line at 70 instead of a division by zero.
void MemoryGraphPoint(int32_t i, int32_t historyIndex, float sampleTimer, const int32_t* history, int32_t heapSize,
                      float* x, float* y) {
  // The history is a ring: point 0 reads the slot after historyIndex, and the last point wraps
  // round to historyIndex itself.
  const int32_t sample = history[(historyIndex + i + 1) % kHeapHistory];
  *x = (sampleTimer * 0.5f + float(i)) * 530.0f / 90.0f - 265.0f;
  *y = heapSize > 0 ? float(sample) * (-260.0f / float(heapSize)) + 70.0f : 70.0f;
}

// Sorts the entries by address in place, so the caller's array is reordered, then writes one line
// per entry with a gap line before it where memory lies unused between neighbours. It returns the
// number of lines written, never more than room; a count of 0 gives 0.
int32_t BuildPakFragLines(PakFragEntry* entries, int32_t count, PakFragLine* out, int32_t room) {
  // Insertion sort: larger addresses move up one place until the saved entry fits. Entries with
  // equal addresses keep their order.
  for (int32_t i = 1; i < count; ++i) {
    const PakFragEntry e = entries[i];
    int32_t j = i - 1;
    for (; j >= 0 && entries[j].address > e.address; --j) entries[j + 1] = entries[j];
    entries[j + 1] = e;
  }
  int32_t n = 0;
  for (int32_t i = 0; i < count && n < room; ++i) {
    if (i > 0) {
      const uintptr_t end = entries[i - 1].address + entries[i - 1].size;
      // The first test keeps the unsigned subtraction from wrapping when entries touch or overlap.
      // Gaps of up to 128 bytes are ignored: after a block ending at 0x1100, one at 0x1180 adds no
      // gap line, but one at 0x1181 does.
      if (entries[i].address > end && entries[i].address - end > 128) {
        out[n++] = PakFragLine{true, nullptr, end, uint32_t(entries[i].address - end), false};
        // The gap line may have taken the last place, so the room is checked again before the
        // entry is written.
        if (n >= room) break;
      }
    }
    out[n++] = PakFragLine{false, entries[i].name, entries[i].address, entries[i].size, entries[i].soundBanks};
  }
  return n;
}

void CDebug::DrawInputPage() {
  const float y0 = 199.0f + float(pageYOffset);
  Print(-230.0f, 215.0f, "Controller Input", 100, 100, 0, nullptr);
  char line[64];
  for (int32_t p = 0; p < 4; ++p) {
    // The four ports stand side by side, 120 units apart, at x -230, -110, 10 and 130.
    const float x = float(p) * 120.0f - 230.0f;
    // Gives each port its own colour from the two bits of its number: red, yellow, magenta and
    // white.
    const int32_t g = (p & 1) ? 100 : 0, b = p >= 2 ? 100 : 0;
    std::snprintf(line, sizeof line, "PORT%d", p);
    Print(x, y0, line, 100, g, b, nullptr);
    Print(x, y0 - kStep, "ID E P VAL", 100, g, b, nullptr);
    for (int32_t c = 0; c < kNamedChannels; ++c) {
      const ControllerChannel& ch = Controllers[p].channels[c];
      std::snprintf(line, sizeof line, "%s %s %s %.2f", ControllerChannelNames[c], ch.pressed ? "X" : ".",
                    ch.held ? "X" : ".", double(ch.value) / 32760.0);
      // Rows 0 and 1 hold the port title and the column heads, so channel 0 starts at row 2.
      Print(x, y0 - kStep * float(c + 2), line, 100, g, b, nullptr);
    }
  }
}

void CDebug::DrawMemoryPage() {
  const float y0 = 231.0f + float(pageYOffset);
  Print(-230.0f, y0, "Memory Usage", 127, 127, 127, nullptr);
  unsigned int largest = 0;
  const float size = float(zkHeapGetSize());
  // One call supplies two figures: the total free memory as its result and the largest free block
  // through the pointer.
  const float freeNow = float(zkHeapGetFree(&largest));
  // Percent per byte, shared by the lines below; a heap size of 0 makes them print 0 rather than
  // divide by zero. With 8 MB free of 32 MB, usage shows as 24.00Mb and 75.0%.
  const float pct = size > 0.0f ? 100.0f / size : 0.0f;
  char line[96];
  float y = y0 - 32.0f;
  std::snprintf(line, sizeof line, "Heap Size    [%5.2fMb] 100.0%%", double(size / kMegabyte));
  Print(-230.0f, y, line, 127, 127, 127, nullptr);
  std::snprintf(line, sizeof line, "Heap Usage   [%5.2fMb] %5.1f%%", double((size - freeNow) / kMegabyte),
                double((size - freeNow) * pct));
  Print(-230.0f, y -= kStep, line, 127, 127, 127, nullptr);
  std::snprintf(line, sizeof line, "Heap Free    [%5.4fMb] %5.1f%%", double(freeNow / kMegabyte), double(freeNow * pct));
  Print(-230.0f, y -= kStep, line, 127, 127, 127, nullptr);
  std::snprintf(line, sizeof line, "Free Block   [%5.2fMb] %5.1f%%", double(float(largest) / kMegabyte),
                double(float(largest) * pct));
  Print(-230.0f, y -= kStep, line, 127, 127, 127, nullptr);
  std::snprintf(line, sizeof line, "Minimum Free [%5.2fMb] %5.1f%%", double(float(minimumFree) / kMegabyte),
                double(float(minimumFree) * pct));
  Print(-230.0f, y -= kStep, line, 127, 127, 127, nullptr);
  std::snprintf(line, sizeof line, "Minimum Block[%5.2fMb] %5.1f%%", double(float(minimumBlock) / kMegabyte),
                double(float(minimumBlock) * pct));
  Print(-230.0f, y -= kStep, line, 127, 127, 127, nullptr);
  const float ly = 199.0f + float(pageYOffset);
  Print(40.0f, ly, "Largest free block", 255, 255, 0, nullptr);
  Print(40.0f, ly - kStep, "Total memory usage", 255, 0, 0, nullptr);
  Print(40.0f, ly - 2 * kStep, "Mem. usage for all packages", 0, 255, 0, nullptr);
  Print(40.0f, ly - 3 * kStep, "Mem. usage for needed packages", 0, 127, 255, nullptr);
  // The box must match the constants in MemoryGraphPoint: left edge -265, width 530, top 70 and
  // depth 260. Neither it nor the curves move with pageYOffset, unlike the text.
  DrawRect(-265.0f, 70.0f, 530.0f, -260.0f, 0, 0, 0, 32, nullptr);
  // Colours follow the legend above. Smaller samples plot higher, so freeHistory rises as its
  // values fall, which is how it can stand for usage in red.
  const struct {
    const int32_t* history;
    int32_t r, g, b;
  } graphs[4] = {{freeHistory, 255, 0, 0},
                 {blockHistory, 255, 255, 0},
                 {allPackagesHistory, 0, 255, 0},
                 {neededPackagesHistory, 0, 128, 255}};
  // Holds x and y in turn, so point i occupies elements 2i and 2i + 1.
  float points[kHeapHistory * 2];
  for (const auto& graph : graphs) {
    for (int32_t i = 0; i < kHeapHistory; ++i)
      MemoryGraphPoint(i, historyIndex, heapSampleTimer, graph.history, int32_t(size), &points[2 * i],
                       &points[2 * i + 1]);
    zdDrawPolyline2D(kHeapHistory, points, graph.r, graph.g, graph.b, 255, 0);
  }
}

void CDebug::DrawPackagesPage() {
  CPackageManager* pm = ThePackageManager;
  if (pm == nullptr) return;
  const float top = 215.0f + float(pageYOffset);
  if (pm->loading != nullptr)
    Print(-230.0f, top, "Finished Loading", 32, 32, 120, nullptr);
  else if (pm->IsBusy())
    Print(-230.0f, top, "LOADING", 127, 64, 64, nullptr);
  else
    Print(-230.0f, top, "Waiting...", 100, 8, 8, nullptr);
  DrawRect(0.0f, top, 200.0f, 14.0f, 0, 0, 0, 127, nullptr);
  // The fill grows with progress: 0.5 covers 100 of the 200 units.
  DrawRect(0.0f, top - 2.0f, 200.0f * pm->progress, -10.0f, 127, 32, 32, 127, nullptr);
  float y = top - 24.0f;
  Print(-310.0f, y, "Package", 127, 127, 127, nullptr);
  Print(-130.0f, y, "Priority", 127, 127, 127, nullptr);
  Print(-20.0f, y, "Size", 127, 127, 127, nullptr);
  Print(40.0f, y, "Loaded", 127, 127, 127, nullptr);
  Print(120.0f, y, "mb/sec", 127, 127, 127, nullptr);
  y -= 20.0f;
  // Indexed by list number, so the order must follow the manager's lists and cover kLists entries.
  static const struct {
    const char* name;
    int32_t r, g, b;
  } kPriorities[5] = {{"Not Needed", 0, 0, 128}, {"Low", 0, 128, 0}, {"Medium", 128, 128, 0},
                      {"High", 128, 64, 0},      {"Needed", 128, 0, 0}};
  const float bottom = -HalfHeight();
  char line[64];
  // Runs from the highest list down, so needed packages come first and are the last to be cut off
  // by the screen edge.
  for (int32_t priority = CPackageManager::kLists - 1; priority >= 0; --priority) {
    CPackage& head = pm->lists[priority];
    // Each list is a ring with its head as sentinel; an empty list points back to the head and the
    // loop ends at once.
    for (CPackage* p = head.next; p != &head; p = p->next) {
      // This leaves only the current list, but y no longer changes, so the remaining lists stop at
      // their first package too.
      if (y < bottom) break;
      Print(-310.0f, y, p->name, 100, 100, 0, nullptr);
      Print(-130.0f, y, kPriorities[priority].name, kPriorities[priority].r, kPriorities[priority].g,
            kPriorities[priority].b, nullptr);
      if (p->size == 0)
        std::snprintf(line, sizeof line, "  ??");
      else
        std::snprintf(line, sizeof line, "%5.2fMb", double(float(p->size) / kMegabyte));
      Print(-30.0f, y, line, 100, 100, 0, nullptr);
      if (p->loaded) {
        Print(40.0f, y, "Yes", 0, 128, 0, nullptr);
        // Rate is size over load time: 6 MB in 1.5 seconds prints 4.000000. A load time of 0
        // prints 0 instead of dividing by it.
        std::snprintf(line, sizeof line, "%f",
                      p->loadTime > 0.0f ? double(float(p->size) / kMegabyte / p->loadTime) : 0.0);
        Print(140.0f, y, line, 0, 128, 0, nullptr);
      } else {
        Print(40.0f, y, "No", 128, 0, 0, nullptr);
      }
      y -= kStep;
    }
  }
}

void CDebug::DrawPakFraggingPage() {
  CPackageManager* pm = ThePackageManager;
  if (pm == nullptr) return;
  PakFragEntry entries[kMaxPaks];
  int32_t count = 0;
  // Both loops test the count, so the array can't overflow. The list order doesn't matter here
  // because BuildPakFragLines sorts by address.
  for (int32_t priority = CPackageManager::kLists - 1; priority >= 0 && count < kMaxPaks; --priority) {
    CPackage& head = pm->lists[priority];
    for (CPackage* p = head.next; p != &head && count < kMaxPaks; p = p->next)
      if (p->loaded)
        entries[count++] = PakFragEntry{p->name, reinterpret_cast<uintptr_t>(p->handle), p->size, p->soundBanks != 0};
  }
  // Twice the package limit is always enough: 100 packages have at most 99 gaps between them, 199
  // lines in all.
  PakFragLine lines[2 * kMaxPaks];
  const int32_t n = BuildPakFragLines(entries, count, lines, 2 * kMaxPaks);
  float y = 215.0f + float(pageYOffset);
  char text[64];
  for (int32_t i = 0; i < n; ++i, y -= kStep) {
    const PakFragLine& l = lines[i];
    // Gaps are bright red, packages with sound banks darker red and the others yellow.
    const int32_t r = l.gap ? 128 : 100, g = l.gap || l.soundBanks ? 0 : 100;
    Print(-230.0f, y, l.gap ? "(Blank)" : l.name, r, g, 0, nullptr);
    std::snprintf(text, sizeof text, "0x%8x", unsigned(l.address));
    Print(40.0f, y, text, r, g, 0, nullptr);
    if (l.size == 0)
      std::snprintf(text, sizeof text, "  ??");
    else
      std::snprintf(text, sizeof text, "%5.2fMb", double(float(l.size) / kMegabyte));
    Print(180.0f, y, text, r, g, 0, nullptr);
  }
}

void CDebug::DrawGameStatesPage() {
  const float top = 215.0f + float(pageYOffset);
  Print(-230.0f, top, "GameState Stack", 100, 100, 0, nullptr);
  if (TheGameStateStack == nullptr) return;
  // Walks the full depth rather than the number of states in use, so unused entries must be null
  // to show as "--".
  for (int32_t i = 0; i < GameStateStack::kMaxDepth; ++i) {
    const GameState* s = TheGameStateStack->states[i];
    Print(-230.0f, top - 32.0f - kStep * float(i), s != nullptr ? s->name : "--", 100, 100, 0, nullptr);
  }
}

void CDebug::DrawResourcesPage() {
  const float top = 215.0f + float(pageYOffset);
  Print(-230.0f, top, "Resource", 127, 127, 127, nullptr);
  Print(-70.0f, top, "Type", 127, 127, 127, nullptr);
  Print(40.0f, top, "State", 127, 127, 127, nullptr);
  Print(170.0f, top, "Loaded", 127, 127, 127, nullptr);
  GameResourceManager* rm = TheGameResourceManager;
  if (rm == nullptr) return;
  float y = top - 32.0f;
  const float bottom = -HalfHeight();
  // The ring ends at the manager's own head. With a screen height of 480 and no page offset, rows
  // run from 183 down to -233, which makes 27.
  for (GameResource* r = rm->head.managerNext; r != &rm->head && y >= bottom; r = r->managerNext) {
    // A type outside 0 to 13 is treated as type 0, which keeps both table lookups in range and
    // makes it follow that type's filter.
    const int32_t t = r->type >= 0 && r->type < 14 ? r->type : 0;
    // Skipped before y moves, so hidden types leave no blank rows.
    if (!resourceTypeFilters[t]) continue;
    Print(-230.0f, y, r->name, 100, 100, 0, nullptr);
    Print(-70.0f, y, GameResourceTypeNames[t], 100, 100, 0, nullptr);
    if (r->ownerState != nullptr)
      Print(40.0f, y, r->ownerState->name, 100, 100, 0, nullptr);
    else
      Print(40.0f, y, "NO GAMESTATE", 127, 0, 0, nullptr);
    if (r->loaded)
      Print(190.0f, y, "YES", 0, 127, 0, nullptr);
    else
      Print(190.0f, y, "NO", 127, 0, 0, nullptr);
    y -= kStep;
  }
}

void CDebug::DrawResourceStatsPage() {
  const float top = 215.0f + float(pageYOffset);
  Print(-230.0f, top, "Resource Type", 100, 100, 0, nullptr);
  Print(-90.0f, top, "Existing", 100, 100, 0, nullptr);
  Print(-15.0f, top, "Loaded", 100, 100, 0, nullptr);
  Print(40.0f, top, "Max", 100, 100, 0, nullptr);
  GameResourceManager* rm = TheGameResourceManager;
  if (rm == nullptr) return;
  char text[16];
  // The type number indexes the names and all three counter arrays, so they must share one order
  // and hold at least 14 entries.
  for (int32_t t = 0; t < 14; ++t) {
    const float y = top - 32.0f - kStep * float(t);
    Print(-230.0f, y, GameResourceTypeNames[t], 100, 100, 0, nullptr);
    std::snprintf(text, sizeof text, "%4d", rm->existing[t]);
    Print(-90.0f, y, text, 100, 100, 0, nullptr);
    std::snprintf(text, sizeof text, "%4d", rm->loadedCount[t]);
    Print(-15.0f, y, text, 64, 127, 0, nullptr);
    std::snprintf(text, sizeof text, "%4d", rm->peak[t]);
    Print(40.0f, y, text, 127, 64, 0, nullptr);
  }
}

void CDebug::DrawConsolePage() {
  // Severity is used directly as the index, so row 0 is only a filler; the clamp below never
  // selects it.
  static constexpr int32_t kColours[4][3] = {{0, 0, 0}, {120, 0, 0}, {120, 120, 0}, {0, 80, 0}};
  for (int32_t i = 0; i < kConsoleLines; ++i) {
    // Starts at consoleNext and wraps round the ring: with consoleNext at the last slot, row 1
    // reads slot 0.
    const int32_t slot = (consoleNext + i) % kConsoleLines;
    const float y = 215.0f - kStep * float(i);
    // An empty slot still uses up its row, because y comes from i and not from the lines drawn.
    if (consoleLines[slot][0] == 0) continue;
    const int32_t s = consoleSeverities[slot] >= 1 && consoleSeverities[slot] <= 3 ? consoleSeverities[slot] : 3;
    Print(-230.0f, y, consoleLines[slot], kColours[s][0], kColours[s][1], kColours[s][2], nullptr);
  }
  Print(-230.0f, 231.0f, lastConsoleLine, 120, 0, 0, nullptr);
}

void CDebug::DrawEffectsPage() {
  Print(-230.0f, 215.0f, "Effect", 100, 100, 0, nullptr);
  Print(-74.0f, 215.0f, "Time Out", 100, 100, 0, nullptr);
  Print(40.0f, 215.0f, "Draw Time (1/1000ths of frame)", 100, 100, 0, nullptr);
  const GameState* current = TheGameStateStack != nullptr ? TheGameStateStack->current : nullptr;
  const CEffectManager* em = current != nullptr ? current->effectManager : nullptr;
  // The headings are already drawn, so a state without effects shows an empty table.
  if (em == nullptr || em->slots == nullptr) return;
  static const struct {
    const char* name;
    int32_t r, g, b;
  } kStates[4] = {{"Initialising", 100, 100, 0}, {"Alive", 20, 100, 20}, {"Shutdown", 10, 10, 100}, {"Death", 0, 0, 100}};
  char text[64];
  // Row number equals slot number, and free slots are drawn as dashes, so an effect keeps its row
  // for as long as it stays in its slot.
  for (int32_t i = 0; i < em->capacity; ++i) {
    const float y = 183.0f - kStep * float(i);
    const CEffect* e = em->slots[i];
    if (e == nullptr) {
      Print(-230.0f, y, "----", 100, 100, 0, nullptr);
      Print(-90.0f, y, "----", 100, 100, 0, nullptr);
      Print(40.0f, y, "----", 100, 100, 0, nullptr);
      continue;
    }
    Print(-230.0f, y, e->definition != nullptr ? e->definition->name : "?", 100, 100, 0, nullptr);
    std::snprintf(text, sizeof text, "%d", e->currentKey);
    Print(-90.0f, y, text, 100, 100, 0, nullptr);
    // Time left, not time elapsed: a lifetime of 5 at age 1.5 prints 3.50.
    std::snprintf(text, sizeof text, "%.2f", double(e->lifetime - e->age));
    Print(-74.0f, y, text, 100, 100, 0, nullptr);
    std::snprintf(text, sizeof text, "%d", int32_t(e->drawWord));
    Print(40.0f, y, text, 100, 100, 0, nullptr);
    // States outside 0 to 3 are shown with the first entry, so the table is never read out of
    // range.
    const int32_t s = e->state >= 0 && e->state < 4 ? e->state : 0;
    Print(170.0f, y, kStates[s].name, kStates[s].r, kStates[s].g, kStates[s].b, nullptr);
  }
}

void CDebug::DrawActorsPage() {
  const GameState* current = TheGameStateStack != nullptr ? TheGameStateStack->current : nullptr;
  if (current == nullptr) return;
  int32_t actors = 0, visible = 0, active = 0, shadows = 0;
  // One call fills all four counts, so the figures on the page come from the same pass.
  current->CountSceneNodes(&actors, &visible, &active, &shadows);
  const float top = 215.0f + float(pageYOffset);
  char text[48];
  const int32_t counts[4] = {actors, visible, active, shadows};
  // Paired with counts by position, and each text must take exactly one int, because it is used as
  // the format itself.
  const char* const formats[4] = {"Num actors = %d", "Num visible = %d", "Num active = %d",
                                  "Num casting shadows = %d"};
  for (int32_t i = 0; i < 4; ++i) {
    std::snprintf(text, sizeof text, formats[i], counts[i]);
    Print(-230.0f, top - kStep * float(i), text, 100, 100, 0, nullptr);
  }
}

void CDebug::CheckPakSizes() {
  CPackageManager* pm = ThePackageManager;
  if (pm == nullptr) return;
  float largest[8] = {};
  const char* names[8] = {};
  float total = 0.0f;
  for (int32_t priority = 0; priority < CPackageManager::kLists; ++priority) {
    CPackage& head = pm->lists[priority];
    for (CPackage* p = head.next; p != &head; p = p->next) {
      if (!p->loaded) continue;
      // The weight depends on the name: a 10 MB package counts as 3 MB if its name contains
      // "sound" and as 7.4 MB otherwise.
      const float weighted = float(p->size) * (std::strstr(p->name, "sound") != nullptr ? 0.3f : 0.74f);
      total += weighted;
      // Keeps the eight largest weights in descending order. The arrays start at zero, so a
      // package of size 0 never gets a place, and an equal weight goes behind the one already
      // there.
      for (int i = 0; i < 8; ++i) {
        if (weighted <= largest[i]) continue;
        // Shifts from the back so that nothing is overwritten before it is copied; the eighth
        // entry drops out.
        for (int j = 7; j > i; --j) {
          largest[j] = largest[j - 1];
          names[j] = names[j - 1];
        }
        largest[i] = weighted;
        names[i] = p->name;
        // Without this, the same package would be compared with the entries just shifted down and
        // could be inserted again.
        break;
      }
    }
  }
  (void)total;
}
