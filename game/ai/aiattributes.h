// The AI's attribute table "aiattributes": one row of 8 numbers per attribute
// profile (character grades and behaviour profiles). An AI reads the row its
// level properties name; which column means what is the readers' business.
// The table is process-wide; the level world's CAILevelAttributes fills it
// from the global sector's package.
#pragma once

#include <cstdint>

struct ZPackage;
class CCellTable;

constexpr int32_t kAIAttributeRows = 21;
constexpr int32_t kAIAttributeColumns = 8;
constexpr int32_t kAIColumnNameSize = 256;

struct AIAttributeTable {
  float rows[kAIAttributeRows][kAIAttributeColumns];
  char columnNames[kAIAttributeColumns][kAIColumnNameSize];
};
extern AIAttributeTable TheAIAttributeTable;
// The fixed names of the rows (used in warnings); rows 19 and 20 have none ("").
extern const char* const AIAttributeRowNames[kAIAttributeRows];
// One cell; 0 for a row or column outside the table (a level property out of range).
float AIAttribute(int32_t row, int32_t column);

class CAILevelAttributes {
 public:
  static constexpr const char* kFileName = "aiattributes";
  CAILevelAttributes();
  CAILevelAttributes(const CAILevelAttributes&) = delete;
  CAILevelAttributes& operator=(const CAILevelAttributes&) = delete;
  virtual ~CAILevelAttributes();
  // Columns 0, 1, 2 and 4 of every row to 1.0, the others as the last table
  // left them; not loaded.
  void SetDefaults();
  // Reads "aiattributes" from the package once; 0 while it cannot be opened
  // (the world asks again later).
  int32_t Load(ZPackage* package);

  int32_t loaded = 0;
  CCellTable* reader = nullptr;
};
// The level world's attribute loader (null outside a level).
extern CAILevelAttributes* TheAILevelAttributes;
