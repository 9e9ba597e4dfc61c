// The AI's role tables "b_<role><variant>": one grid of integers per role (the
// character kind) read from the global sector's package when the first AI of
// that kind needs it. Process-wide; the level world's CAIRoleTableSystem
// clears and fills them.
#pragma once

#include <cstdint>

#include "game/ai/aiattributes.h"

struct ZPackage;
class CCellTable;

constexpr int32_t kAIRoleCount = 21;
constexpr int32_t kAIRoleRows = 20;
constexpr int32_t kAIRoleColumns = 13;

struct AIRoleTable {
  int32_t loaded;
  int32_t variant;
  // Cell (r, c): data row r, file column c; column 0 stands for the labels.
  int32_t grid[kAIRoleRows][kAIRoleColumns];
};
extern AIRoleTable TheAIRoleTables[kAIRoleCount];
// Column names shared by all roles (the last table read sets them); index = file column.
extern char AIRoleColumnNames[kAIRoleColumns][kAIColumnNameSize];
// Names that build the file names; role 20 has none (null).
extern const char* const AIRoleNames[kAIRoleCount];
// One cell; 0 outside the grid or for a role outside 0-20.
int32_t AIRoleCell(int32_t role, int32_t row, int32_t column);

class CAIRoleTableSystem {
 public:
  CAIRoleTableSystem();
  CAIRoleTableSystem(const CAIRoleTableSystem&) = delete;
  CAIRoleTableSystem& operator=(const CAIRoleTableSystem&) = delete;
  virtual ~CAIRoleTableSystem();
  // Loads the role's table of that variant unless it is the one held (one
  // variant per role at a time: a new one replaces it for every AI of the role).
  void EnsureRoleTable(int32_t role, int32_t variant, ZPackage* package);
  // 1 when read, 0 when the file could not be opened (or the role has no table).
  int32_t LoadRoleTable(int32_t role, int32_t variant, ZPackage* package);

  CCellTable* reader = nullptr;
};
// The level world's role tables (null outside a level).
extern CAIRoleTableSystem* TheAIRoleTableSystem;
