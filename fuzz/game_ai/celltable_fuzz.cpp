// The AI's table files: any bytes. The reader keeps every cell inside the
// caller's buffer and ended by a 0, never reads past the data, and walks any
// accepted table to its end; the attribute and role loaders take the same
// bytes as their files and keep every column name ended.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engine/kernel/zkernel.h"
#include "game/ai/aiattributes.h"
#include "game/ai/airoletables.h"
#include "game/ai/celltable.h"

namespace {

void WriteFile(const char* folder, const char* name, const std::uint8_t* data, std::size_t size) {
  char path[512];
  std::snprintf(path, sizeof path, "%s%s", folder, name);
  if (FILE* f = std::fopen(path, "wb")) {
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static char folder[300];
  static bool started = [] {
    zMakeCRCTable();
    char pattern[] = "/tmp/fuzz-celltable-XXXXXX";
    const char* made = mkdtemp(pattern);
    std::snprintf(folder, sizeof folder, "%s/", made ? made : "/tmp");
    std::snprintf(zProgramFolder, sizeof zProgramFolder, "%s", folder);
    return zInitHeap(nullptr, 64u << 20) == 1;
  }();
  if (!started || size > (1u << 16)) return 0;
  CCellTable table;
  if (table.OpenMemory(size > 0 ? data : nullptr, int32_t(size), "fuzz")) {
    char cell[CCellTable::kMaxCellChars + 8];
    const int32_t capacities[] = {1, 2, 7, 256, int32_t(sizeof cell)};
    int32_t reads = 0;
    do {
      for (int32_t c = 0; c <= table.columns && reads < 20000; ++c, ++reads) {
        const int32_t capacity = capacities[reads % 5];
        std::memset(cell, 0x55, sizeof cell);
        table.ReadCell(cell, capacity);
        const void* end = std::memchr(cell, 0, size_t(capacity));
        if (end == nullptr || std::strlen(cell) > CCellTable::kMaxCellChars) __builtin_trap();
        if (table.position > (table.size - CCellTable::kHeaderSize) / 2) __builtin_trap();
      }
    } while (table.NextRow() && reads < 20000);
  }
  WriteFile(folder, "aiattributes", data, size);
  WriteFile(folder, "b_police0", data, size);
  {
    CAILevelAttributes attributes;
    attributes.Load(nullptr);
    for (const auto& name : TheAIAttributeTable.columnNames)
      if (std::memchr(name, 0, sizeof name) == nullptr) __builtin_trap();
    CAIRoleTableSystem roles;
    roles.EnsureRoleTable(0, 0, nullptr);
    for (const auto& name : AIRoleColumnNames)
      if (std::memchr(name, 0, sizeof name) == nullptr) __builtin_trap();
  }
  return 0;
}
