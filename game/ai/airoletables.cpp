// The role tables: "b_<role><variant>", a title row, a row of column names,
// then up to 20 rows of a label and integers ("?" stands for 1).
#include "game/ai/airoletables.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/kernel/zkernel.h"
#include "game/ai/celltable.h"

// Holds one grid of integers per role, shared by the whole process. EnsureRoleTable is the way in:
// it compares the variant held with the one wanted and calls LoadRoleTable only when they differ,
// which reads the cells in file order through the shared reader. AIRoleCell then answers from the
// grid with bounds checks. Constructing a CAIRoleTableSystem clears every table, so each has to be
// loaded again afterwards.
AIRoleTable TheAIRoleTables[kAIRoleCount] = {};
char AIRoleColumnNames[kAIRoleColumns][kAIColumnNameSize] = {};
CAIRoleTableSystem* TheAIRoleTableSystem = nullptr;

// The position is the role number, so inserting a name shifts the files of all later roles. The
// closing null makes LoadRoleTable refuse role 20.
const char* const AIRoleNames[kAIRoleCount] = {
    "police",   "swat",       "fenwald",    "dresko",     "ldemon", "mdemon",  "hdemon",
    "lrussian", "mrussian",   "hrussian",   "lcolumbian", "mcolumbian", "hcolumbian", "grell",
    "solenka",  "vadrik",     "kasembo",    "ruvano",     "miravel", "cutscenechar", nullptr};

int32_t AIRoleCell(int32_t role, int32_t row, int32_t column) {
  if (role < 0 || role >= kAIRoleCount || row < 0 || row >= kAIRoleRows || column < 0 || column >= kAIRoleColumns)
    return 0;
  return TheAIRoleTables[role].grid[row][column];
}

CAIRoleTableSystem::CAIRoleTableSystem() {
  std::memset(TheAIRoleTables, 0, sizeof TheAIRoleTables);
  reader = new CCellTable;
}

CAIRoleTableSystem::~CAIRoleTableSystem() { delete reader; }

void CAIRoleTableSystem::EnsureRoleTable(int32_t role, int32_t variant, ZPackage* package) {
  if (role < 0 || role >= kAIRoleCount) return;
  AIRoleTable& t = TheAIRoleTables[role];
  if (t.loaded && t.variant == variant) return;
  // When the file cannot be opened, the grid, flag and variant stay as they were, and the next
  // call tries again.
  if (LoadRoleTable(role, variant, package)) {
    t.loaded = 1;
    t.variant = variant;
  }
}

int32_t CAIRoleTableSystem::LoadRoleTable(int32_t role, int32_t variant, ZPackage* package) {
  if (role < 0 || role >= kAIRoleCount || AIRoleNames[role] == nullptr || reader == nullptr) return 0;
  char file[64];
  // Role 1 with variant 2 gives "b_swat2".
  std::snprintf(file, sizeof file, "b_%s%d", AIRoleNames[role], variant);
  if (!reader->Open(file, package)) return 0;
  for (auto& name : AIRoleColumnNames) name[0] = 0;
  ReadCellTableHeader(reader, AIRoleColumnNames[0], kAIColumnNameSize, kAIRoleColumns, 1);
  AIRoleTable& t = TheAIRoleTables[role];
  char label[kAIColumnNameSize], cell[kAIColumnNameSize];
  // Rows and columns beyond the grid are not stored, so not read either.
  const int32_t dataRows = reader->rows - 2 < kAIRoleRows ? reader->rows - 2 : kAIRoleRows;
  // Two rows go to the title and column names: a file of 25 rows has 23 of data, cut to 20, and
  // one with fewer than 3 rows runs the loop zero times.
  for (int32_t r = 0; r < dataRows; ++r) {
    for (int32_t c = 0; c < reader->columns; ++c) {
      if (c == 0) {
        reader->ReadCell(label, sizeof label);
        continue;
      }
      reader->ReadCell(cell, sizeof cell);
      // Tested after the read on purpose: ReadCell takes no position, so surplus cells must be
      // consumed for the next row to start at its label.
      if (c >= kAIRoleColumns) continue;
      if (cell[0] == 0) {
        zkPrintf("*** WARNING *** Empty string found in file %s, row %s, column %s.  Defaulting to 0!\n",
                 AIRoleNames[role], label, AIRoleColumnNames[c]);
        std::strcpy(cell, "0");
      }
      // Only the first character is tested for the question mark; other text goes through
      // CellInteger.
      t.grid[r][c] = cell[0] == '?' ? 1 : CellInteger(cell);
    }
  }
  reader->Close();
  return 1;
}
