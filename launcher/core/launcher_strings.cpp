// Looking up the launcher's texts, formatting them, and the debug lines.
#include "launcher/core/launcher_strings.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// Finds a text by language and number in one of five constant tables, converts it from UTF-16 to
// UTF-8 and fills in its placeholders. LocalisedString wraps LoadLocalisedString, and its result
// can serve as the format for FormatText. Debug lines take a separate path: DebugPrintf builds the
// line and passes it to the hook kept in gDebugOutput.
extern const LauncherStringRow kStringsEnglish[], kStringsGerman[], kStringsFrench[], kStringsItalian[],
    kStringsSpanish[];
extern const int kStringsEnglishCount, kStringsGermanCount, kStringsFrenchCount, kStringsItalianCount,
    kStringsSpanishCount;

namespace {

// An unlisted language gives a count of 0, so the caller's search ends at once and no other
// language is tried.
const LauncherStringRow* tableOf(uint16_t language, int* count) {
  switch (language) {
    case LAUNCHER_ENGLISH: *count = kStringsEnglishCount; return kStringsEnglish;
    case LAUNCHER_GERMAN: *count = kStringsGermanCount; return kStringsGerman;
    case LAUNCHER_FRENCH: *count = kStringsFrenchCount; return kStringsFrench;
    case LAUNCHER_ITALIAN: *count = kStringsItalianCount; return kStringsItalian;
    case LAUNCHER_SPANISH: *count = kStringsSpanishCount; return kStringsSpanish;
    default: *count = 0; return nullptr;
  }
}

// Appends one character as UTF-8 when it fits in the room left.
bool putUtf8(char32_t c, char* out, int* len, int room) {
  // For example 0x20AC falls below 0x10000 and takes three bytes, E2 82 AC: the top 4 bits, then
  // two groups of 6.
  char b[4];
  int n;
  if (c < 0x80) {
    b[0] = static_cast<char>(c);
    n = 1;
  } else if (c < 0x800) {
    b[0] = static_cast<char>(0xC0 | (c >> 6));
    b[1] = static_cast<char>(0x80 | (c & 0x3F));
    n = 2;
  } else if (c < 0x10000) {
    b[0] = static_cast<char>(0xE0 | (c >> 12));
    b[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    b[2] = static_cast<char>(0x80 | (c & 0x3F));
    n = 3;
  } else {
    b[0] = static_cast<char>(0xF0 | (c >> 18));
    b[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    b[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    b[3] = static_cast<char>(0x80 | (c & 0x3F));
    n = 4;
  }
  if (*len + n > room) return false;
  std::memcpy(out + *len, b, static_cast<size_t>(n));
  *len += n;
  return true;
}

DebugOutputHook gDebugOutput = nullptr;

}  // namespace

int LoadLocalisedString(uint16_t language, int number, char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  // Terminated before the search, so a missing text leaves an empty string and not old contents.
  buffer[0] = 0;
  int count;
  const LauncherStringRow* rows = tableOf(language, &count);
  const char16_t* text = nullptr;
  for (int i = 0; i < count && !text; ++i)
    if (rows[i].number == number) text = rows[i].text;
  if (!text) return 0;
  int len = 0;
  for (const char16_t* p = text; *p; ++p) {
    char32_t c = *p;
    if (c >= 0xD800 && c < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
      // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
      ++p;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    // The last byte of the buffer stays reserved for the terminator.
    if (!putUtf8(c, buffer, &len, size - 1)) break;
  }
  buffer[len] = 0;
  return len;
}

std::string LocalisedString(uint16_t language, int number) {
  char buf[1024];
  LoadLocalisedString(language, number, buf, sizeof buf);
  return buf;
}

// "%d x %d" with "640" and "480" gives "640 x 480". Inserted text is not scanned again; a
// placeholder without an argument left vanishes, and surplus arguments are ignored.
std::string FormatText(const std::string& format, std::initializer_list<std::string> args) {
  std::string out;
  auto next = args.begin();
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size()) {
      char k = format[i + 1];
      if (k == '%') {
        out += '%';
        ++i;
        continue;
      }
      if (k == 's' || k == 'd') {
        if (next != args.end()) out += *next++;
        ++i;
        continue;
      }
    }
    out += format[i];
  }
  return out;
}

void SetDebugOutput(DebugOutputHook hook) { gDebugOutput = hook; }

void DebugPrintf(const char* format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (gDebugOutput) gDebugOutput(line);
}
