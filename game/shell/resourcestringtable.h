// The string-table resource: an engine string table of one language plus an
// index text that maps each "STR_" key to its string's position. All display
// text is looked up through it; a missing key shows as itself.
#pragma once

#include <cstdint>

#include "game/shell/gameresource.h"

struct ZStringTable;

class ResourceStringTable : public GameResource {
 public:
  ResourceStringTable(int32_t language, uint32_t package, const char* name, const char* indexFile, int32_t sorted);
  ~ResourceStringTable() override;
  bool Load(ZPackage* package) override;
  void Unload() override;

  const char16_t* GetString(int32_t number) const;
  int32_t FindIndex(const char* key) const;
  // Never null: the text, "NO STRING", or the key itself.
  const char16_t* Lookup(const char* key, int32_t offset) const;
  // One '*'-separated line of the key's text into out (which holds the line).
  void GetLine(char16_t* out, const char* key, int32_t line) const;
  // The same into out of `capacity` characters; a longer line is cut.
  void GetLine(char16_t* out, int32_t capacity, const char* key, int32_t line) const;
  void ParseIndex(const char* text, int32_t size);
  void SortIndex();

  int32_t language = 0;
  char16_t defaultText[16] = {};
  uint32_t indexCrc = 0;
  char* indexText = nullptr;
  int32_t indexSize = 0;
  int32_t entryCount = 0;
  uint32_t* keyCrcs = nullptr;
  int32_t* numbers = nullptr;
  int32_t sortedFlag = 0;
  ZStringTable* table = nullptr;

 private:
  void FreeIndex();
};

extern ResourceStringTable* CurrentStringTable;
