// The reader of the AI's table files (attribute and role tables), which the
// level designers edit and which travel in the global sector's package.
//
// File format (all integers little-endian):
//   bytes 0-7    not read (anything)
//   bytes 8-11   row count, signed 32-bit
//   bytes 12-15  column count (cells per row), signed 32-bit
//   bytes 16-    the cells, row by row, every row exactly column-count cells;
//                each cell is a string of 16-bit characters ended by a 0
//                character (UTF-16LE code units; only the low byte of each
//                character is kept when a cell is read as 8-bit text).
// An odd last byte is ignored. The table's first row is a title row, the
// second holds the column names (its first cell unused); every later row is a
// label cell followed by value cells. Cells missing at the end of the data read
// as empty. Negative counts, counts above kMaxRows / kMaxColumns and data
// shorter than the 16-byte header are refused with a log line.
#pragma once

#include <cstdint>

struct ZPackage;

class CCellTable {
 public:
  static constexpr int32_t kHeaderSize = 16;
  // The longest cell text ReadCell keeps (the buffer holds one more for the 0).
  static constexpr int32_t kMaxCellChars = 255;
  static constexpr int32_t kMaxRows = 4096;
  static constexpr int32_t kMaxColumns = 256;

  CCellTable() = default;
  CCellTable(const CCellTable&) = delete;
  CCellTable& operator=(const CCellTable&) = delete;
  virtual ~CCellTable();

  // Loads the file (from the package by the name's hash, or as a loose file
  // when the package is null); a table still open is closed first. 1 with the
  // first cell current; 0 when the file is missing or refused.
  int32_t Open(const char* name, ZPackage* package);
  // Frees what the reader owns and forgets the data; always 1.
  int32_t Close();
  // The next cell of the current row as 16-bit text of at most capacity - 1
  // characters (a longer cell is cut, and still stepped over whole). 0 with an
  // empty text when the row's cells are all read.
  int32_t ReadWideCell(uint16_t* out, int32_t capacity);
  // The next cell as 8-bit text (low bytes) of at most capacity - 1 characters
  // (capacity at most kMaxCellChars + 1); at a row end it moves to the next row
  // and tries once more. 0 when the table is not open or even the retry finds
  // no cell.
  int32_t ReadCell(char* out, int32_t capacity);
  // Skips the rest of the current row; 1 while the new row is below the row
  // count, 0 past it or when the table is not open.
  int32_t NextRow();
  // Back to the first cell; returns 0.
  int32_t Rewind();
  bool IsOpen() const { return open != 0; }

  // --- Fields, in order --------------------------------------------------------
  const uint8_t* cells = nullptr;  // the first cell (16 bytes into the data)
  void* data = nullptr;
  int32_t rows = 0, columns = 0;
  int32_t row = 0;
  int32_t column = 0;    // cells already read in the current row
  int32_t position = 0;  // next 16-bit character to read, from the first cell
  int32_t size = 0;      // bytes of the data
  int32_t open = 0;
  ZPackage* package = nullptr;  // null: loaded as a loose file or from memory
  uint8_t ownsData = 0;         // the data is a heap block this reader frees

 private:
  int32_t Attach(const void* bytes, int32_t byteCount, const char* name);
  int32_t CharCount() const { return (size - kHeaderSize) / 2; }
  uint16_t CharAt(int32_t index) const;
};

// Reads the two header rows: the title row and the first cell of the names
// row are skipped; the rest of the names row gives names firstName,
// firstName + 1, ... (each cut to nameSize - 1 characters; names beyond
// nameCount are dropped).
void ReadCellTableHeader(CCellTable* table, char* names, int32_t nameSize, int32_t nameCount, int32_t firstName);
// A cell's decimal value truncated toward zero (0 for no number, the nearest
// 32-bit value for one beyond their range).
int32_t CellInteger(const char* text);
