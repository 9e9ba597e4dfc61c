// The level file's two token encodings: text (the image begins with '#') and
// typed binary tokens. Every read is bounded by the image; running out of data
// stops the parse instead of reading on.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/kernel/zkernel.h"
#include "runtime/ctruntime.h"
#include "runtime/runtime_internal.h"

namespace {

// Reads past the image's end count as an error; so does a long run of tokens
// of the wrong type in the binary form (they do not move the read position).
constexpr int kStallLimit = 256;

inline bool IsWhite(uint8_t c) { return static_cast<int8_t>(c) <= 32; }

void CopyBounded(char* buffer, int capacity, const char* text, int length) {
  if (capacity <= 0) return;
  if (length > capacity - 1) length = capacity - 1;
  std::memcpy(buffer, text, static_cast<size_t>(length));
  buffer[length] = 0;
}

}  // namespace

void CTWorld::Fail(const char* what) {
  if (!(m_flags & CTWORLD_PARSEFAILED)) ReadError("CTWorld::ParseTETData() - *** %s at line %d ***\n", what, m_line);
  m_flags |= CTWORLD_PARSEFAILED;
}

void CTWorld::ReadError(const char* format, ...) {
  ++m_readErrors;
  zkPrintf("ERROR:");
  va_list args;
  va_start(args, format);
  zkVPrintf(format, args);
  va_end(args);
}

void* CTWorld::AllocArray(int32_t count, size_t elementSize, const char* what) {
  // Worked in 64 bits: a count that fits the file may still need more bytes
  // than an allocation's 32-bit size can say, and a size cut to 32 bits
  // would give a small block that the reader then writes past.
  const uint64_t bytes = static_cast<uint64_t>(count < 0 ? 0 : count) * elementSize;
  if (count < 0 || elementSize > 0xFFFFFFFFu || bytes > 0xFFFFFFFFu) {
    char text[160];
    std::snprintf(text, sizeof text, "%s array of %d elements (%llu bytes) is too large", what, count,
                  static_cast<unsigned long long>(bytes));
    Fail(text);
    return nullptr;
  }
  return zkHeapAllocFill(static_cast<unsigned>(bytes), 0, __FILE__, __LINE__, CT_HEAP_ARRAY);
}

int32_t CTWorld::CheckCount(int32_t count, const char* what) {
  if (count < 0 || static_cast<uint32_t>(count) > Remaining()) {
    char text[128];
    std::snprintf(text, sizeof text, "%s count %d does not fit the file", what, count);
    Fail(text);
    return 0;
  }
  return count;
}

void CTWorld::SkipWhite() {
  for (;;) {
    while (m_pos < m_size && IsWhite(m_image[m_pos])) {
      if (m_image[m_pos] == 10) ++m_line;
      ++m_pos;
    }
    if (m_pos >= m_size || m_image[m_pos] != '#') return;
    while (m_pos < m_size && m_image[m_pos] != 13 && m_image[m_pos] != 10) ++m_pos;
  }
}

int CTWorld::ReadTextToken(char* buffer, int capacity) {
  SkipWhite();
  if (m_pos >= m_size) {
    Fail("unexpected end of the level data");
    CopyBounded(buffer, capacity, "", 0);
    return 0;
  }
  int stored = 0;
  auto put = [&](char c) {
    if (stored < capacity - 1) buffer[stored++] = c;
  };
  if (m_image[m_pos] == '"') {
    ++m_pos;
    while (m_pos < m_size) {
      uint8_t c = m_image[m_pos];
      if (c == '"') {
        ++m_pos;
        break;
      }
      if (IsWhite(c) && c != ' ') break;  // a control or high byte ends the string unclosed
      if (c == '\\' && m_pos + 1 < m_size && m_image[m_pos + 1] == '"') {
        put('"');
        m_pos += 2;
        continue;
      }
      put(static_cast<char>(c));
      ++m_pos;
    }
  } else {
    while (m_pos < m_size && !IsWhite(m_image[m_pos])) put(static_cast<char>(m_image[m_pos++]));
  }
  if (capacity > 0) buffer[stored] = 0;
  return stored;
}

bool CTWorld::ReadTypeByte(int* type) {
  if (m_pos >= m_size) {
    Fail("unexpected end of the level data");
    return false;
  }
  *type = m_image[m_pos];
  return true;
}

namespace {

// Value bytes of each binary token type (7, the string, is variable).
constexpr int kTokenBytes[7] = {1, 1, 2, 2, 4, 4, 4};

}  // namespace

int CTWorld::ReadToken(char* buffer, int capacity) {
  if (!m_binary) return ReadTextToken(buffer, capacity);
  int type;
  if (!ReadTypeByte(&type)) {
    CopyBounded(buffer, capacity, "", 0);
    return 0;
  }
  if (type > 7) return ReadTextToken(buffer, capacity);
  char text[64];
  if (type == 7) {
    uint32_t start = m_pos + 1, end = start;
    while (end < m_size && m_image[end] != 0) ++end;
    CopyBounded(buffer, capacity, reinterpret_cast<const char*>(m_image + start), static_cast<int>(end - start));
    if (end >= m_size) {
      m_pos = m_size;
      Fail("unterminated string token");
    } else {
      m_pos = end + 1;
    }
    m_stall = 0;
    return static_cast<int>(std::strlen(buffer));
  }
  if (m_pos + 1 + kTokenBytes[type] > m_size) {
    m_pos = m_size;
    Fail("truncated token");
    CopyBounded(buffer, capacity, "", 0);
    return 0;
  }
  const uint8_t* v = m_image + m_pos + 1;
  uint32_t word = 0;
  for (int i = kTokenBytes[type] - 1; i >= 0; --i) word = (word << 8) | v[i];
  switch (type) {
    case 0: std::snprintf(text, sizeof text, "%d", static_cast<int8_t>(word)); break;
    case 1: std::snprintf(text, sizeof text, "%d", static_cast<uint8_t>(word)); break;
    case 2: std::snprintf(text, sizeof text, "%d", static_cast<int16_t>(word)); break;
    case 3: std::snprintf(text, sizeof text, "%d", static_cast<uint16_t>(word)); break;
    case 4: std::snprintf(text, sizeof text, "%d", static_cast<int32_t>(word)); break;
    case 5: std::snprintf(text, sizeof text, "0x%.8x", word); break;
    default: {
      float f;
      std::memcpy(&f, &word, 4);
      std::snprintf(text, sizeof text, "%f", static_cast<double>(f));
      break;
    }
  }
  m_pos += 1 + kTokenBytes[type];
  m_stall = 0;
  CopyBounded(buffer, capacity, text, static_cast<int>(std::strlen(text)));
  return static_cast<int>(std::strlen(buffer));
}

// A binary token of an unexpected type: the reader's message; the position
// stays. A long run of them ends the parse, since nothing moves on.
void CTWorld::Unexpected(int type, const char* expecting) {
  ReadError("*** Unexpected TEB token %d when expecting %s\n", static_cast<int>(static_cast<int8_t>(type)), expecting);
  if (++m_stall > kStallLimit) Fail("too many tokens of the wrong type");
}

int32_t CTWorld::ReadInt() {
  if (!m_binary) {
    char text[128];
    ReadTextToken(text, sizeof text);
    return static_cast<int32_t>(std::strtoll(text, nullptr, 10));
  }
  int type;
  if (!ReadTypeByte(&type)) return 0;
  if (type > 4) {
    Unexpected(type, "integer");
    return 0;
  }
  if (m_pos + 1 + kTokenBytes[type] > m_size) {
    m_pos = m_size;
    Fail("truncated token");
    return 0;
  }
  const uint8_t* v = m_image + m_pos + 1;
  int32_t value;
  switch (type) {
    case 0: value = static_cast<int8_t>(v[0]); break;
    case 1: value = v[0]; break;
    case 2: value = static_cast<int16_t>(v[0] | v[1] << 8); break;
    case 3: value = static_cast<uint16_t>(v[0] | v[1] << 8); break;
    default: value = static_cast<int32_t>(v[0] | v[1] << 8 | v[2] << 16 | static_cast<uint32_t>(v[3]) << 24); break;
  }
  m_pos += 1 + kTokenBytes[type];
  m_stall = 0;
  return value;
}

uint32_t CTWorld::ReadU32() {
  if (!m_binary) {
    char text[128];
    ReadTextToken(text, sizeof text);
    // "0x" and eight lower-case digits; the first two characters are not looked at.
    uint32_t value = 0;
    size_t length = std::strlen(text);
    for (size_t i = 2; i < 10; ++i) {
      int c = i < length ? static_cast<uint8_t>(text[i]) : '0';
      int digit = (c >= '0' && c <= '9') ? c - '0' : c - 87;
      value = value * 16 + static_cast<uint32_t>(digit);
    }
    return value;
  }
  int type;
  if (!ReadTypeByte(&type)) return 0;
  if (type != 5) {
    Unexpected(type, "u32");
    return 0;
  }
  if (m_pos + 5 > m_size) {
    m_pos = m_size;
    Fail("truncated token");
    return 0;
  }
  const uint8_t* v = m_image + m_pos + 1;
  m_pos += 5;
  m_stall = 0;
  return v[0] | v[1] << 8 | v[2] << 16 | static_cast<uint32_t>(v[3]) << 24;
}

float CTWorld::ReadFloat() {
  if (!m_binary) {
    char text[128];
    ReadTextToken(text, sizeof text);
    return std::strtof(text, nullptr);
  }
  int type;
  if (!ReadTypeByte(&type)) return 0.0f;
  if (type != 6) {
    Unexpected(type, "float");
    return 0.0f;
  }
  if (m_pos + 5 > m_size) {
    m_pos = m_size;
    Fail("truncated token");
    return 0.0f;
  }
  float value;
  std::memcpy(&value, m_image + m_pos + 1, 4);
  m_pos += 5;
  m_stall = 0;
  return value;
}

void CTWorld::SkipToken() {
  char scratch[128];
  ReadToken(scratch, sizeof scratch);
}

void CTWorld::SkipTokens(int count) {
  for (int i = 0; i < count && !Failed(); ++i) SkipToken();
}

void CTWorld::PeekToken(char* buffer, int capacity, int n) {
  uint32_t pos = m_pos;
  int32_t line = m_line;
  uint32_t flags = m_flags;
  int32_t errors = m_readErrors;
  for (int i = 0; i <= n; ++i) ReadToken(buffer, capacity);
  m_pos = pos;
  m_line = line;
  // Peeking past the end is not yet a failure: the real read reports it.
  m_flags = flags;
  m_readErrors = errors;
}
