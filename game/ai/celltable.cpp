// The table file reader: a header of two counts, then 0-ended 16-bit cells.
// Every read stays inside the loaded data and inside the caller's buffer.
#include "game/ai/celltable.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/kernel/zfiles.h"
#include "engine/kernel/zkernel.h"

namespace {

int32_t ReadInt32(const uint8_t* p) {
  // Built byte by byte, so neither alignment nor the machine's byte order matters: 02 01 00 00
  // gives 258. The casts come before the shifts because a top byte of 128 or more would overflow a
  // signed int.
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

}  // namespace

CCellTable::~CCellTable() { Close(); }

uint16_t CCellTable::CharAt(int32_t index) const {
  // Does no range check of its own; ReadWideCell keeps the index below CharCount().
  const uint8_t* p = cells + size_t(index) * 2;
  return uint16_t(p[0] | p[1] << 8);
}

int32_t CCellTable::Open(const char* name, ZPackage* from) {
  Close();
  if (name == nullptr) return 0;
  int bytes = 0;
  void* loaded = zkLoadFileByName(from, name, nullptr, &bytes, nullptr, 0);
  if (loaded == nullptr) return 0;
  // A file of a resident package is used in place and stays the package's;
  // any other load is a heap block of this reader.
  const bool owned = from == nullptr || !zkIsPackageResident(from);
  // The ownership fields are set only after Attach accepts the data. A refused block is unknown to
  // Close and has to be freed here.
  if (!Attach(loaded, bytes, name)) {
    if (owned) zkHeapFree(loaded);
    return 0;
  }
  data = loaded;
  package = from;
  ownsData = owned ? 1 : 0;
  return 1;
}

int32_t CCellTable::Attach(const void* bytes, int32_t byteCount, const char* name) {
  const char* shown = name != nullptr ? name : "";
  // Must come before the counts are read, as they lie in bytes 8 to 15.
  if (byteCount < kHeaderSize) {
    zkPrintf("CCellTable: *** ERROR *** table '%s' refused: %d bytes, shorter than its header\n", shown, byteCount);
    return 0;
  }
  const auto* p = static_cast<const uint8_t*>(bytes);
  const int32_t rowCount = ReadInt32(p + 8), columnCount = ReadInt32(p + 12);
  if (rowCount < 0 || columnCount < 0 || rowCount > kMaxRows || columnCount > kMaxColumns) {
    zkPrintf("CCellTable: *** ERROR *** table '%s' refused: bad counts (%d rows, %d columns)\n", shown, rowCount,
             columnCount);
    return 0;
  }
  cells = p + kHeaderSize;
  // CharCount() derives the end of the cells from this: 21 bytes leave (21 - 16) / 2 = 2
  // characters.
  size = byteCount;
  rows = rowCount;
  columns = columnCount;
  row = column = position = 0;
  open = 1;
  return 1;
}

int32_t CCellTable::Close() {
  // Data of a resident package is merely forgotten. The fields are cleared below, so a second
  // Close, such as the destructor's, frees nothing twice.
  if (ownsData && data != nullptr) zkHeapFree(data);
  data = nullptr;
  cells = nullptr;
  ownsData = 0;
  package = nullptr;
  open = 0;
  rows = columns = row = column = position = size = 0;
  return 1;
}

int32_t CCellTable::ReadWideCell(uint16_t* out, int32_t capacity) {
  if (out == nullptr || capacity <= 0) return 0;
  // Set before the other checks, so a failed read still leaves a valid empty string.
  out[0] = 0;
  // The end of a row is reported without moving on; NextRow does that.
  if (!open || column >= columns) return 0;
  const int32_t end = CharCount();
  int32_t n = 0;
  // At the end of the data the loop does not run, and the cell counts as read and empty.
  while (position < end) {
    const uint16_t c = CharAt(position++);
    if (c == 0) break;
    // A cell longer than the buffer is cut; the rest is stepped over.
    if (n < capacity - 1) out[n++] = c;
  }
  out[n] = 0;
  ++column;
  return 1;
}

int32_t CCellTable::ReadCell(char* out, int32_t capacity) {
  if (out == nullptr || capacity <= 0) return 0;
  out[0] = 0;
  if (!open) return 0;
  // Keeps the reads below within the local buffer.
  if (capacity > kMaxCellChars + 1) capacity = kMaxCellChars + 1;
  uint16_t wide[kMaxCellChars + 1];
  int32_t got = ReadWideCell(wide, capacity);
  // NextRow sets the column back to 0, so the second try fails only in a table with no columns.
  if (!got) {
    NextRow();
    got = ReadWideCell(wide, capacity);
  }
  int32_t i = 0;
  // Keeps the low byte: 0x0141 becomes 0x41, "A".
  for (; wide[i] != 0; ++i) out[i] = char(wide[i] & 0xFF);
  out[i] = 0;
  return got;
}

int32_t CCellTable::NextRow() {
  if (!open) return 0;
  // Cells vary in length, so the next row can be found only by reading through the rest of this
  // one. Room for one character and the 0 is enough, as longer cells are still stepped over whole.
  uint16_t skipped[2];
  while (column < columns) ReadWideCell(skipped, 2);
  ++row;
  column = 0;
  return row < rows ? 1 : 0;
}

int32_t CCellTable::Rewind() {
  if (open) row = column = position = 0;
  return 0;
}

void ReadCellTableHeader(CCellTable* table, char* names, int32_t nameSize, int32_t nameCount, int32_t firstName) {
  char cell[CCellTable::kMaxCellChars + 1];
  // ReadCell crosses the row end by itself, so one loop covers both rows. With 3 columns, cells 0
  // to 3 are skipped and cells 4 and 5 become names firstName and firstName + 1.
  const int32_t cellsToRead = 2 * table->columns;
  // Cuts each text to the slot size, so the copy with its 0 fits.
  const int32_t size = nameSize < int32_t(sizeof cell) ? nameSize : int32_t(sizeof cell);
  for (int32_t i = 0; i < cellsToRead; ++i) {
    table->ReadCell(cell, size);
    const int32_t name = i - (table->columns + 1) + firstName;
    if (i > table->columns && name >= 0 && name < nameCount) std::memcpy(names + size_t(name) * nameSize, cell, std::strlen(cell) + 1);
  }
}

int32_t CellInteger(const char* text) {
  const double v = std::atof(text);
  // NaN fails both comparisons below, and converting it or an out-of-range double to an integer is
  // undefined. "3e9" gives INT32_MAX and "-3.9" gives -3.
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return int32_t(v);
}
