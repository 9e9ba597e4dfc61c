// The AI's table files: the cell reader over generated files (row ends,
// short data, cut cells, refused counts), the attribute table (defaults,
// empty cells, fractions) and the role tables ("?" marks, truncation, one
// variant per role, no second read of the variant held).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "game/ai/aiattributes.h"
#include "game/ai/airoletables.h"
#include "game/ai/celltable.h"
#include "game/characters/characterentity.h"
#include "shell_fixture.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Writes the low byte first whatever the host's byte order: 0x12345678 becomes 78 56 34 12, and -1
// becomes four FF bytes.
void PutInt(std::string* out, int32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(char((uint32_t(v) >> (8 * i)) & 0xFF));
}

// A table file: the header with the given counts, then every cell of the
// rows as 16-bit characters ended by a 0 character.
std::string TableFile(const Rows& rows, int32_t rowCount, int32_t columnCount) {
  // Four integers make a 16-byte header, so the first cell starts at byte 16. The counts come from
  // the caller and are not checked against the rows, which lets a test write a header that
  // disagrees with its data.
  std::string out;
  PutInt(&out, 0x12345678);
  PutInt(&out, 0);
  PutInt(&out, rowCount);
  PutInt(&out, columnCount);
  for (const auto& row : rows)
    for (const std::string& cell : row) {
      // Low byte, then a zero high byte, for each character; the pair after the loop ends the
      // cell, so an empty cell is just two zero bytes.
      for (unsigned char ch : cell) out.push_back(char(ch)), out.push_back('\0');
      out.push_back('\0'), out.push_back('\0');
    }
  return out;
}
// The column count is taken from the first row, so all rows must have the same length or the cells
// shift against the header.
std::string TableFile(const Rows& rows) {
  return TableFile(rows, int32_t(rows.size()), rows.empty() ? 0 : int32_t(rows[0].size()));
}

// Each test generates its bytes, stores them under a name and opens them by that name, so the file
// lookup is exercised together with the parsing.
class CellTableTest : public shelltest::ShellTest {
 protected:
  // The bytes as a loose file of that name, opened by the reader.
  int32_t OpenFile(CCellTable* t, const std::string& bytes, const char* name = "t") {
    writeFile(name, bytes);
    return t->Open(name, nullptr);
  }
  // Every cell is followed by a bar, so empty cells stay visible in the result. The capacity must
  // not exceed the 256 bytes of the local buffer.
  std::string ReadAll(CCellTable* t, int32_t cells, int32_t capacity = 256) {
    std::string seen;
    char cell[256];
    for (int32_t i = 0; i < cells; ++i) {
      t->ReadCell(cell, capacity);
      seen += std::string(cell) + "|";
    }
    return seen;
  }
};

// Eight reads over six cells: the empty cell between "d" and "f" shows as a doubled bar, and the
// two reads past the end add one bar each.
TEST_F(CellTableTest, ReadsCellsRowByRowAndContinuesPastRowEnds) {
  const std::string f = TableFile({{"a", "b", "c"}, {"d", "", "f"}});
  CCellTable t;
  ASSERT_EQ(OpenFile(&t, f), 1);
  EXPECT_EQ(t.rows, 2);
  EXPECT_EQ(t.columns, 3);
  // A row end moves on to the next row's first cell; past the data, cells read empty.
  EXPECT_EQ(ReadAll(&t, 8), "a|b|c|d||f|||");
}

// After "a" is read, NextRow passes over "b" and "c" and lands on "d". From there one more call
// reaches the third row and still returns 1; the call after that has no row left and returns 0.
TEST_F(CellTableTest, NextRowSkipsTheRestOfARow) {
  const std::string f = TableFile({{"a", "b", "c"}, {"d", "e", "f"}, {"g", "h", "i"}});
  CCellTable t;
  ASSERT_EQ(OpenFile(&t, f), 1);
  char cell[256];
  t.ReadCell(cell, sizeof cell);
  EXPECT_EQ(t.NextRow(), 1);
  t.ReadCell(cell, sizeof cell);
  EXPECT_STREQ(cell, "d");
  EXPECT_EQ(t.NextRow(), 1);
  EXPECT_EQ(t.NextRow(), 0);  // past the last row
  t.Rewind();
  t.ReadCell(cell, sizeof cell);
  EXPECT_STREQ(cell, "a");
}

TEST_F(CellTableTest, LongCellsAreCutAndTheNextCellStaysInPlace) {
  const std::string longCell(300, 'x');
  const std::string f = TableFile({{longCell, "next"}});
  CCellTable t;
  ASSERT_EQ(OpenFile(&t, f), 1);
  char cell[256];
  // The fill value marks untouched bytes. With a capacity of 8, seven characters and the
  // terminator use indices 0 to 7, so index 8 must still hold it. The other 293 characters have to
  // be consumed too, or the next read would return more of them instead of "next".
  std::memset(cell, 0x7F, sizeof cell);
  ASSERT_EQ(t.ReadCell(cell, 8), 1);
  EXPECT_STREQ(cell, "xxxxxxx");
  EXPECT_EQ(cell[8], 0x7F);  // nothing written past the buffer
  t.ReadCell(cell, sizeof cell);
  EXPECT_STREQ(cell, "next");
  // A buffer larger than a cell may be claimed: still at most 255 characters.
  t.Rewind();
  char big[400];
  std::memset(big, 0x7F, sizeof big);
  t.ReadCell(big, sizeof big);
  // The terminator sits at index 255, so index 256 is the first byte that must keep the fill
  // value.
  EXPECT_EQ(std::strlen(big), 255u);
  EXPECT_EQ(big[256], 0x7F);
  // The wide read cuts the same way.
  t.Rewind();
  // Capacity counts characters here, not bytes: three characters and the ending 0 fill the four
  // elements.
  uint16_t wide[4];
  ASSERT_EQ(t.ReadWideCell(wide, 4), 1);
  EXPECT_EQ(wide[3], 0);
}

TEST_F(CellTableTest, KeepsTheLowByteOfEachCharacter) {
  std::string f = TableFile({{"ab"}});
  // Byte 16 is the low byte of the first character and byte 17 its high byte. Dropping the high
  // byte of 0x0161 leaves 0x61, which is 'a' again.
  f[17] = 0x01;  // 'a' becomes U+0161
  CCellTable t;
  ASSERT_EQ(OpenFile(&t, f), 1);
  char cell[8];
  t.ReadCell(cell, sizeof cell);
  EXPECT_STREQ(cell, "ab");
}

TEST_F(CellTableTest, AnUnendedLastCellStopsAtTheEndOfTheData) {
  std::string f = TableFile({{"abc"}});
  // The cell takes eight bytes: six for "abc" and two for the end. Five remain, which is 'a', 'b'
  // and the low byte of 'c'. The half character is dropped, yet the read still counts as a
  // success.
  f.resize(f.size() - 3);  // the terminator gone and half a character left over
  CCellTable t;
  ASSERT_EQ(OpenFile(&t, f), 1);
  char cell[8];
  EXPECT_EQ(t.ReadCell(cell, sizeof cell), 1);
  EXPECT_STREQ(cell, "ab");
}

// The limits are probed one past their maximum, and the header one byte short of its 16. The cell
// data is the same in each case, so only the counts or the cut can cause the refusal.
TEST_F(CellTableTest, BadHeadersAreRefusedWithALogLine) {
  struct Case {
    const char* what;
    int32_t rows, columns;
    size_t cut;  // bytes kept (0: all)
  } cases[] = {
      {"negative rows", -1, 2, 0},
      {"negative columns", 2, -5, 0},
      {"too many columns", 2, CCellTable::kMaxColumns + 1, 0},
      {"too many rows", CCellTable::kMaxRows + 1, 2, 0},
      {"no room for the header", 1, 1, 15},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so that the refusal logged by an earlier one cannot satisfy the
    // check.
    log().clear();
    std::string f = TableFile({{"a", "b"}}, c.rows, c.columns);
    if (c.cut) f.resize(c.cut);
    CCellTable t;
    EXPECT_EQ(OpenFile(&t, f, "bad"), 0) << c.what;
    EXPECT_FALSE(t.IsOpen()) << c.what;
    EXPECT_TRUE(logged("table 'bad' refused")) << c.what;
    // Starting from "z" shows that a failed read still empties the buffer, so a caller never sees
    // stale text.
    char cell[8] = "z";
    EXPECT_EQ(t.ReadCell(cell, sizeof cell), 0) << c.what;
    EXPECT_STREQ(cell, "") << c.what;
  }
}

// Values beyond the 32-bit range stop at its nearest end, and text that is no number, including
// "nan", gives 0.
TEST_F(CellTableTest, CellIntegersTruncateTowardZeroAndStayInRange) {
  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {{"2.7", 2}, {"-1.5", -1}, {"7", 7}, {"abc", 0}, {"", 0}, {"1e30", INT32_MAX}, {"-1e30", INT32_MIN},
               {"nan", 0}};
  for (const Case& c : cases) EXPECT_EQ(CellInteger(c.text), c.value) << c.text;
}

// --- The attribute table ---------------------------------------------------------

Rows AttributeRows() {
  // Two heading rows come first, then the data rows, each with its label in column 0. Data row r
  // is therefore file row r + 2.
  Rows rows;
  rows.push_back({"AI attributes", "", "", "", "", "", "", "", ""});
  rows.push_back({"", "Accuracy", "AimSpeed", "Spread", "Evade", "Health", "Courage", "Reaction", "Range"});
  for (int r = 0; r < kAIAttributeRows; ++r) {
    std::vector<std::string> row{"label" + std::to_string(r)};
    // Each number names its own place: file column 3 of data row 5 holds "5.3". AIAttribute leaves
    // the label out of its count, so that value is read back as (5, 2).
    for (int c = 1; c <= 8; ++c) row.push_back(std::to_string(r) + "." + std::to_string(c));
    rows.push_back(row);
  }
  return rows;
}

// The values live in the global TheAIAttributeTable, while the object made in SetUp writes the
// defaults and does the loading. TearDown zeroes the table so that no test inherits numbers from
// the one before.
class AttributeTableTest : public CellTableTest {
 protected:
  void SetUp() override {
    CellTableTest::SetUp();
    attributes = new CAILevelAttributes;
  }
  void TearDown() override {
    delete attributes;
    std::memset(&TheAIAttributeTable, 0, sizeof TheAIAttributeTable);
    CellTableTest::TearDown();
  }
  CAILevelAttributes* attributes = nullptr;
};

TEST_F(AttributeTableTest, DefaultsUntilTheFileIsThereThenEveryNumber) {
  for (int r : {0, 12, 20}) {
    for (int c : {0, 1, 2, 4}) EXPECT_EQ(AIAttribute(r, c), 1.0f) << r << " " << c;
    EXPECT_EQ(AIAttribute(r, 3), 0.0f);
  }
  // A failed load must leave the loaded flag at 0, because that is what allows the second call to
  // read the file once it exists.
  EXPECT_EQ(attributes->Load(nullptr), 0);  // no file: the defaults stay, retried later
  EXPECT_EQ(attributes->loaded, 0);
  writeFile("aiattributes", TableFile(AttributeRows()));
  EXPECT_EQ(attributes->Load(nullptr), 1);
  EXPECT_EQ(attributes->loaded, 1);
  EXPECT_FLOAT_EQ(AIAttribute(0, 0), 0.1f);
  EXPECT_FLOAT_EQ(AIAttribute(5, 2), 5.3f);
  EXPECT_FLOAT_EQ(AIAttribute(20, 7), 20.8f);
  EXPECT_STREQ(TheAIAttributeTable.columnNames[0], "Accuracy");
  EXPECT_STREQ(TheAIAttributeTable.columnNames[7], "Range");
  // Loaded once: a changed file is not read again.
  Rows changed = AttributeRows();
  // Row 2 is the first data row and column 1 the first value, so this would change AIAttribute(0,
  // 0) from 0.1 to 9 if the file were read again.
  changed[2][1] = "9";
  writeFile("aiattributes", TableFile(changed));
  EXPECT_EQ(attributes->Load(nullptr), 1);
  EXPECT_FLOAT_EQ(AIAttribute(0, 0), 0.1f);
  // A new world's defaults reset 0, 1, 2 and 4 only.
  delete attributes;
  attributes = new CAILevelAttributes;
  // Before the new object this cell held 5.3 and its neighbour 5.4; only the first goes back to
  // its default, since column 3 is not among those reset.
  EXPECT_EQ(AIAttribute(5, 2), 1.0f);
  EXPECT_FLOAT_EQ(AIAttribute(5, 3), 5.4f);
}

// The warning takes the row label and the column name from the file, but the name after "in file"
// belongs to the row number: data row 5 gives hDemon. The neighbouring 5.4 shows that an empty
// cell does not shift the ones after it.
TEST_F(AttributeTableTest, EmptyCellsWarnWithTheRowsFixedNameAndTake0_1) {
  Rows rows = AttributeRows();
  rows[2 + 5][3] = "";  // data row 5, value column 3
  writeFile("aiattributes", TableFile(rows));
  ASSERT_EQ(attributes->Load(nullptr), 1);
  EXPECT_TRUE(logged("*** WARNING *** Empty string found in file hDemon, row label5, column Spread.  Defaulting to 0.1!"))
      << log();
  EXPECT_FLOAT_EQ(AIAttribute(5, 2), 0.1f);
  EXPECT_FLOAT_EQ(AIAttribute(5, 3), 5.4f);
}

// The header also says five rows here, so the reads for data rows 3 to 20 run past the data, come
// back empty and take 0.1 like any empty cell. (2, 7) is the last cell present.
TEST_F(AttributeTableTest, AShortFileDefaultsTheMissingCells) {
  Rows rows = AttributeRows();
  rows.resize(2 + 3);  // three data rows
  writeFile("aiattributes", TableFile(rows));
  ASSERT_EQ(attributes->Load(nullptr), 1);
  EXPECT_FLOAT_EQ(AIAttribute(2, 8 - 1), 2.8f);
  EXPECT_FLOAT_EQ(AIAttribute(3, 0), 0.1f);
  EXPECT_FLOAT_EQ(AIAttribute(20, 5), 0.1f);
  // Data rows 0 to 2 are complete, so this warning can only come from a row that the file lacks.
  EXPECT_TRUE(logged("in file lRussian"));
}

// The valid range is rows 0 to 20 and columns 0 to 7; each pair lies one step outside it. Column 0
// defaults to 1 on valid rows, so a 0 here is not simply an unfilled table.
TEST_F(AttributeTableTest, RowsAndColumnsOutsideTheTableReadZero) {
  for (auto rc : {std::pair{-1, 0}, std::pair{21, 0}, std::pair{0, -1}, std::pair{0, 8}})
    EXPECT_EQ(AIAttribute(rc.first, rc.second), 0.0f) << rc.first << " " << rc.second;
}

// --- The role tables ---------------------------------------------------------------

Rows RoleRows(const std::vector<std::vector<std::string>>& data) {
  // Builds a grid 13 columns wide: the label and twelve values, under a title row and a row of
  // column names.
  Rows rows;
  rows.push_back(std::vector<std::string>(13, "title"));
  std::vector<std::string> names{""};
  for (int c = 1; c < 13; ++c) names.push_back("col" + std::to_string(c));
  rows.push_back(names);
  for (const auto& d : data) {
    std::vector<std::string> row = d;
    // Short rows are filled with "0" rather than left empty, so that only cells a test leaves
    // empty on purpose cause a warning. Longer rows would be cut to 13 here.
    row.resize(13, "0");
    rows.push_back(row);
  }
  return rows;
}

// The tables are global and outlast the loader object, so TearDown zeroes them; otherwise a
// variant held from one test would suppress the read in the next.
class RoleTableTest : public CellTableTest {
 protected:
  void SetUp() override {
    CellTableTest::SetUp();
    roles = new CAIRoleTableSystem;
  }
  void TearDown() override {
    delete roles;
    std::memset(TheAIRoleTables, 0, sizeof TheAIRoleTables);
    CellTableTest::TearDown();
  }
  CAIRoleTableSystem* roles = nullptr;
};

// A cell that starts with "?" reads as 1 even with text after it; other cells follow the integer
// rules, so "2.7" gives 2 and "abc" gives 0. Unlike AIAttribute, AIRoleCell counts the label
// column, so the first value is column 1. Row 2 is not in the file and reads 0.
TEST_F(RoleTableTest, MarksFractionsAndEmptyCells) {
  writeFile("b_dresko2", TableFile(RoleRows({{"r0", "?", "2.7", "-1.5", "", "12"}, {"r1", "?x", "abc", "3"}})));
  log().clear();
  ASSERT_EQ(roles->LoadRoleTable(CK_DRESKO, 2, nullptr), 1);
  const struct {
    int32_t row, column, value;
  } cases[] = {{0, 1, 1}, {0, 2, 2}, {0, 3, -1}, {0, 4, 0}, {0, 5, 12}, {1, 1, 1}, {1, 2, 0}, {1, 3, 3}, {2, 1, 0}};
  for (const auto& c : cases) EXPECT_EQ(AIRoleCell(CK_DRESKO, c.row, c.column), c.value) << c.row << " " << c.column;
  EXPECT_TRUE(logged("*** WARNING *** Empty string found in file dresko, row r0, column col4.  Defaulting to 0!"))
      << log();
  EXPECT_STREQ(AIRoleColumnNames[12], "col12");
}

// The file name carries the variant, but a role has a single slot: loading variant 2 replaces the
// 11 of variant 1 with 22.
TEST_F(RoleTableTest, OneVariantPerRoleAndNoSecondReadOfTheOneHeld) {
  writeFile("b_ldemon1", TableFile(RoleRows({{"r", "11"}})));
  writeFile("b_ldemon2", TableFile(RoleRows({{"r", "22"}})));
  roles->EnsureRoleTable(CK_DEMON_LIGHT, 1, nullptr);
  EXPECT_EQ(AIRoleCell(CK_DEMON_LIGHT, 0, 1), 11);
  roles->EnsureRoleTable(CK_DEMON_LIGHT, 2, nullptr);
  EXPECT_EQ(AIRoleCell(CK_DEMON_LIGHT, 0, 1), 22);
  EXPECT_EQ(TheAIRoleTables[CK_DEMON_LIGHT].variant, 2);
  // The held variant is not read again, even when its file changed.
  writeFile("b_ldemon2", TableFile(RoleRows({{"r", "33"}})));
  roles->EnsureRoleTable(CK_DEMON_LIGHT, 2, nullptr);
  EXPECT_EQ(AIRoleCell(CK_DEMON_LIGHT, 0, 1), 22);
}

// No file is written here, so the police table must stay unloaded after both ways of asking for
// it. Role 20 has no table to load, and the numbers -1 and 21 must be accepted without a fault and
// read 0.
TEST_F(RoleTableTest, MissingFilesAndRolesWithoutTablesLeaveTheGrid) {
  EXPECT_EQ(roles->LoadRoleTable(CK_POLICE, 0, nullptr), 0);
  roles->EnsureRoleTable(CK_POLICE, 0, nullptr);
  EXPECT_EQ(TheAIRoleTables[CK_POLICE].loaded, 0);
  EXPECT_EQ(roles->LoadRoleTable(20, 0, nullptr), 0);
  for (int32_t role : {-1, 21}) {
    roles->EnsureRoleTable(role, 0, nullptr);
    EXPECT_EQ(AIRoleCell(role, 0, 1), 0);
  }
}

TEST_F(RoleTableTest, OnlyTheGridIsStoredOfALargerTable) {
  std::vector<std::vector<std::string>> data;
  for (int r = 0; r < 25; ++r) {
    std::vector<std::string> row{"r" + std::to_string(r)};
    // The value is row * 100 + column, so a misplaced cell shows where it came from: 1912 belongs
    // to row 19, column 12.
    for (int c = 1; c < 16; ++c) row.push_back(std::to_string(r * 100 + c));
    data.push_back(row);
  }
  Rows rows;
  // The heading rows are as wide as the data because TableFile takes its column count from the
  // first row; RoleRows cannot be used, as it cuts rows to 13.
  rows.push_back(std::vector<std::string>(16, "t"));
  rows.push_back(std::vector<std::string>(16, "n"));
  for (auto& d : data) rows.push_back(d);
  writeFile("b_swat0", TableFile(rows));
  ASSERT_EQ(roles->LoadRoleTable(CK_SWAT, 0, nullptr), 1);
  EXPECT_EQ(AIRoleCell(CK_SWAT, 0, 1), 1);
  // Columns 13 to 15 have to be skipped in every row. If they were not, each row would start three
  // cells too early, and by row 19 the error would be 57 cells.
  EXPECT_EQ(AIRoleCell(CK_SWAT, 19, 12), 1912);  // rows keep their place past the extra columns
  // The file does hold 2001 at this place and 13 at the next one checked; both lie just outside
  // the grid of 20 rows and 13 columns and so read 0.
  EXPECT_EQ(AIRoleCell(CK_SWAT, 20, 1), 0);
  EXPECT_EQ(AIRoleCell(CK_SWAT, 0, 13), 0);
}

}  // namespace
