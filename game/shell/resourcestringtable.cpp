// String tables and text lookup.
#include "game/shell/resourcestringtable.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include "engine/kernel/zfiles.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zresource.h"

// Turns text keys into display strings in two steps: an index maps the CRC of a key to a number,
// and the engine's table maps that number to text. Load finds the table for its language and has
// the index text parsed into two parallel arrays, sorted together if requested. Lookup then goes
// through FindIndex and GetString, and GetLine cuts one line out of its result. Lookups answer
// with placeholder text instead of failing, so callers can draw what they get. The arrays belong
// to the table object, while the string data stays with the package.
ResourceStringTable* CurrentStringTable = nullptr;

namespace {
// Missing keys show as themselves; four buffers so that a few can be on screen at once.
char16_t sMissing[4][100];
int sMissingCounter = 0;
}  // namespace

ResourceStringTable::ResourceStringTable(int32_t lang, uint32_t package, const char* resourceName,
                                         const char* indexFile, int32_t sorted)
    : GameResource(package, resourceName, GRT_TEXT) {
  language = lang;
  zkNarrowToWide(defaultText, "NO STRING");
  zkSetLanguage(lang);
  indexCrc = indexFile != nullptr ? zkStringCRC(indexFile) : 0;
  sortedFlag = sorted;
}

ResourceStringTable::~ResourceStringTable() {
  FreeIndex();
  if (CurrentStringTable == this) CurrentStringTable = nullptr;
}

// Also runs when nothing has been parsed yet, with both arrays null. Zeroing entryCount makes
// FindIndex answer -1 before it touches the arrays.
void ResourceStringTable::FreeIndex() {
  zkHeapFree(keyCrcs);
  zkHeapFree(numbers);
  keyCrcs = nullptr;
  numbers = nullptr;
  entryCount = 0;
}

bool ResourceStringTable::Load(ZPackage* package) {
  GameResource::Load(package);
  // The language is an engine-wide setting that another table may have changed since construction.
  // It must be set before zkAddLanguageToCRC derives the table's name.
  zkSetLanguage(language);
  ZResource* r = zFindResource(ZRESOURCETYPE_STAB, zkAddLanguageToCRC(nameCrc), zkGetPackageID(package),
                               ZRESOURCE_GROUP_NONE, 0);
  table = reinterpret_cast<ZStringTable*>(r);
  if (indexCrc != 0) {
    int bytes = 0;
    void* data = zkLoadFile(package, indexCrc, nullptr, &bytes, nullptr, 0);
    if (data != nullptr) {
      ParseIndex(static_cast<const char*>(data), bytes);
      if (!zkIsPackageResident(package)) zkHeapFree(data);
    }
  }
  // A missing index does not fail the load; the keys then show as themselves.
  return table != nullptr;
}

void ResourceStringTable::Unload() {
  table = nullptr;
  FreeIndex();
  GameResource::Unload();
}

// Reads "{ KEY = n, ... }". The text is bounded by its size, whether or not
// it ends in a zero.
void ResourceStringTable::ParseIndex(const char* text, int32_t size) {
  FreeIndex();
  if (text == nullptr || size <= 0) return;
  const char* end = text + size;
  int32_t commas = 0;
  // The commas give the upper bound for the entries, since an entry counts only if a comma closes
  // it. "{ STR_A = 5, STR_B = 7 }" has one comma, so STR_A is kept and STR_B is not.
  for (const char* p = text; p < end; ++p) commas += *p == ',';
  if (commas == 0) return;
  keyCrcs = static_cast<uint32_t*>(zkHeapAlloc(uint32_t(commas) * 4u, "stringtable", __LINE__, 0x1001));
  numbers = static_cast<int32_t*>(zkHeapAlloc(uint32_t(commas) * 4u, "stringtable", __LINE__, 0x1001));
  if (keyCrcs == nullptr || numbers == nullptr) {
    FreeIndex();
    return;
  }
  const char* p = static_cast<const char*>(std::memchr(text, '{', size_t(size)));
  int32_t read = 0;
  while (p != nullptr && p < end && read < commas) {
    while (p < end && *p != 'S' && *p != '}') ++p;
    if (p >= end || *p == '}') break;
    char key[128];
    int n = 0;
    while (p < end && *p != ' ' && *p != 0) {
      // An overlong key is cut to 127 characters, but reading goes on to its end so that the
      // number is still found.
      if (n < 127) key[n++] = *p;
      ++p;
    }
    key[n] = 0;
    p += 3;  // " = "
    int32_t value = 0;
    bool closed = false, tooLarge = false;
    while (p < end) {
      if (*p == ',') {
        closed = true;
        ++p;
        break;
      }
      if (*p >= '0' && *p <= '9') {
        // A number past the largest index cannot name a string: the key
        // then counts as missing instead of wrapping round to another text.
        const int32_t digit = *p - '0';
        if (value > (INT32_MAX - digit) / 10) tooLarge = true;
        else value = value * 10 + digit;
      }
      ++p;
    }
    if (!closed) break;
    if (tooLarge) {
      zkPrintf("ResourceStringTable::ParseIndex: *** WARNING *** the number of %s is too large; the key is left out\n",
               key);
      // Lookup treats a negative number like an absent key.
      value = -1;
    }
    keyCrcs[read] = zkStringCRC(key);
    numbers[read] = value;
    ++read;
  }
  entryCount = read;
  if (sortedFlag) SortIndex();
}

// Both arrays are swapped in step, or keys would lead to the wrong strings. A pass without a swap
// ends the sort, so an index already in order costs one pass.
void ResourceStringTable::SortIndex() {
  for (int32_t pass = 0; pass < entryCount; ++pass) {
    bool swapped = false;
    for (int32_t i = 0; i + 1 < entryCount; ++i) {
      if (keyCrcs[i] > keyCrcs[i + 1]) {
        std::swap(keyCrcs[i], keyCrcs[i + 1]);
        std::swap(numbers[i], numbers[i + 1]);
        swapped = true;
      }
    }
    if (!swapped) break;
  }
}

const char16_t* ResourceStringTable::GetString(int32_t number) const {
  if (table == nullptr || number < 0 || number >= table->count) return defaultText;
  ZStringEntry* e = zkGetStringEntry(table, number);
  const char16_t* text = e != nullptr ? zkGetStringText(table, e) : nullptr;
  return text != nullptr ? text : defaultText;
}

int32_t ResourceStringTable::FindIndex(const char* key) const {
  if (key == nullptr || entryCount <= 0) return -1;
  const uint32_t h = zkStringCRC(key);
  if (!sortedFlag) {
    for (int32_t i = 0; i < entryCount; ++i)
      if (keyCrcs[i] == h) return numbers[i];
    return -1;
  }
  // A binary search with shrinking steps: with 8 entries it probes position 0, then moves by 4, 2
  // and 1, and gives up after the probe at step 1. Halving rounds up so that the step never
  // reaches 0, and the clamps keep the position inside the array.
  int32_t step = entryCount, position = 0;
  for (;;) {
    if (keyCrcs[position] == h) return numbers[position];
    if (step == 1) return -1;
    step = (step + 1) / 2;
    if (h < keyCrcs[position]) {
      position -= step;
      if (position < 0) position = 0;
    } else {
      position += step;
      if (position > entryCount - 1) position = entryCount - 1;
    }
  }
}

const char16_t* ResourceStringTable::Lookup(const char* key, int32_t offset) const {
  if (key == nullptr) key = "";
  int32_t n = FindIndex(key);
  if (n < 0 && std::strncmp(key, "STR_S_", 6) == 0) {
    char retry[100];
    // Key + 5 starts at the second underscore, so "STR_S_EXIT" is tried again as "STR_EXIT".
    std::snprintf(retry, sizeof retry, "STR%s", key + 5);
    n = FindIndex(retry);
  }
  if (n >= 0) {
    // The sum is formed in 64 bits so that a large offset cannot wrap into a valid number.
    const int64_t at = int64_t(n) + offset;
    return at < 0 || at > INT32_MAX ? defaultText : GetString(int32_t(at));
  }
  // The returned buffer is reused after four further misses, so callers must not keep the pointer.
  sMissingCounter = (sMissingCounter + 1) % 4;
  char16_t* out = sMissing[sMissingCounter];
  int i = 0;
  for (; key[i] != 0 && i < 99; ++i) out[i] = char16_t(static_cast<unsigned char>(key[i]));
  out[i] = 0;
  return out;
}

void ResourceStringTable::GetLine(char16_t* out, const char* key, int32_t line) const {
  // No limit applies here, so out must have room for the whole line and its terminator.
  GetLine(out, INT32_MAX, key, line);
}

void ResourceStringTable::GetLine(char16_t* out, int32_t capacity, const char* key, int32_t line) const {
  if (out == nullptr || capacity <= 0) return;
  const char16_t* text = Lookup(key, 0);
  for (int32_t skipped = 0; skipped < line; ++skipped) {
    while (*text != 0 && *text != u'*') ++text;
    if (*text == 0) {
      zkPrintf("Warning: there is no line %d in string: %s\n", line, key);
      out[0] = 0;
      return;
    }
    ++text;
  }
  int i = 0;
  // One place is reserved for the terminator, so a capacity of 4 holds 3 characters.
  while (text[i] != 0 && text[i] != u'*' && i + 1 < capacity) {
    out[i] = text[i];
    ++i;
  }
  out[i] = 0;
}
