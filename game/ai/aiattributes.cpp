// The attribute table: defaults, and the read of "aiattributes" (a title row,
// a row of column names, then 21 rows of a label and 8 numbers).
#include "game/ai/aiattributes.h"

#include <cstdlib>
#include <initializer_list>
#include <cstring>

#include "engine/kernel/zkernel.h"
#include "game/ai/celltable.h"

// Fills one process-wide table of numbers from a cell file and serves single cells from it. The
// constructor and destructor both put defaults back, so the table stays readable before a load and
// after the loader is gone. Load overwrites every row and sets the loaded flag that holds back the
// characters' updates.
AIAttributeTable TheAIAttributeTable = {};
CAILevelAttributes* TheAILevelAttributes = nullptr;

const char* const AIAttributeRowNames[kAIAttributeRows] = {
    "Police",     "Fenwald",       "Dresko",            "lDemon",      "mDemon",    "hDemon",    "lRussian",
    "mRussian",   "hRussian",      "lColumbian",        "mColumbian",  "hColumbian", "CrouchingType",
    "StandAndShootType", "EvadingOnly", "dCrackShot",   "rCrackShot",  "cCrackShot", "None",     "",
    ""};

float AIAttribute(int32_t row, int32_t column) {
  if (row < 0 || row >= kAIAttributeRows || column < 0 || column >= kAIAttributeColumns) return 0.0f;
  return TheAIAttributeTable.rows[row][column];
}

CAILevelAttributes::CAILevelAttributes() {
  SetDefaults();
  reader = new CCellTable;
}

CAILevelAttributes::~CAILevelAttributes() {
  SetDefaults();
  delete reader;
}

void CAILevelAttributes::SetDefaults() {
  for (auto& row : TheAIAttributeTable.rows)
    for (int32_t c : {0, 1, 2, 4}) row[c] = 1.0f;
  loaded = 0;
}

int32_t CAILevelAttributes::Load(ZPackage* package) {
  // A failed open leaves the flag and the table as they were, so the call can be repeated; after a
  // successful load it returns at once.
  if (loaded) return 1;
  if (reader == nullptr || !reader->Open(kFileName, package)) return 0;
  for (auto& name : TheAIAttributeTable.columnNames) name[0] = 0;
  ReadCellTableHeader(reader, TheAIAttributeTable.columnNames[0], kAIColumnNameSize, kAIAttributeColumns, 0);
  char label[kAIColumnNameSize], cell[kAIColumnNameSize];
  for (int32_t r = 0; r < kAIAttributeRows; ++r) {
    reader->ReadCell(label, sizeof label);
    // Cell 0 of a row is its label, read just for the warning text, so file column c lands in
    // table column c - 1.
    for (int32_t c = 1; c <= kAIAttributeColumns; ++c) {
      reader->ReadCell(cell, sizeof cell);
      if (cell[0] == 0) {
        zkPrintf("*** WARNING *** Empty string found in file %s, row %s, column %s.  Defaulting to 0.1!\n",
                 AIAttributeRowNames[r], label, TheAIAttributeTable.columnNames[c - 1]);
        // Writing the text 0.1 lets an empty cell take the same conversion as the rest, instead of
        // becoming 0.
        std::strcpy(cell, "0.1");
      }
      TheAIAttributeTable.rows[r][c - 1] = float(std::atof(cell));
    }
    reader->NextRow();
  }
  loaded = reader->Close();
  return loaded;
}
