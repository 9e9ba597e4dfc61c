// The text tokenizer.
#include "game/shell/parse.h"

#include <cstdlib>
#include <cstring>

#include "engine/kernel/zkernel.h"

namespace {
bool isSeparator(char c) { return c == ' ' || c == ',' || c == '\t' || c == '\n' || c == '\r'; }
// The dot counts as a number character, and Scan also accepts these characters inside a name, so
// "a1.b" is one token.
bool isNumberChar(char c) { return (c >= '0' && c <= '9') || c == '.'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

uint32_t textCRC(const char* text) { return zkUpdateCRC(text, unsigned(std::strlen(text)), 0); }

// The callback lets one loop hash both table layouts. The caller owns the returned block; null
// means an empty table or a failed allocation.
uint32_t* hashAll(int32_t count, const char* (*nameOf)(const void*, int32_t), const void* table) {
  if (count <= 0 || table == nullptr) return nullptr;
  auto* crcs = static_cast<uint32_t*>(zkHeapAlloc(uint32_t(count) * 4u, "parse", __LINE__, 0x1001));
  if (crcs == nullptr) return nullptr;
  for (int32_t i = 0; i < count; ++i) crcs[i] = textCRC(nameOf(table, i));
  return crcs;
}
}  // namespace

// Init frees the hash arrays before it builds new ones, so both pointers need their initial values
// before this body runs.
CTokenizer::CTokenizer(const char* const* keywords, int32_t keywordCount, const CTokenConstant* constants,
                       int32_t constantCount, const char* text) {
  Init(keywords, keywordCount, constants, constantCount, text);
}

CTokenizer::~CTokenizer() {
  zkHeapFree(keywordCRCs_);
  zkHeapFree(constantCRCs_);
}

// Can be called again to start on another text. The tables and the text are kept by pointer, so
// they must outlive their use here.
void CTokenizer::Init(const char* const* keywords, int32_t keywordCount, const CTokenConstant* constants,
                      int32_t constantCount, const char* text) {
  zkHeapFree(keywordCRCs_);
  zkHeapFree(constantCRCs_);
  keywords_ = keywords;
  keywordCount_ = keywords ? keywordCount : 0;
  constants_ = constants;
  constantCount_ = constants ? constantCount : 0;
  keywordCRCs_ = hashAll(
      keywordCount_, [](const void* t, int32_t i) { return static_cast<const char* const*>(t)[i]; }, keywords);
  constantCRCs_ = hashAll(
      constantCount_, [](const void* t, int32_t i) { return static_cast<const CTokenConstant*>(t)[i].name; },
      constants);
  // A table whose hashes could not be kept matches nothing rather than reading past them.
  if (keywordCRCs_ == nullptr) keywordCount_ = 0;
  if (constantCRCs_ == nullptr) constantCount_ = 0;
  start_ = cursor_ = text;
  // A null text leaves both ends null, and Scan then yields an empty token at once.
  end_ = text ? text + std::strlen(text) : nullptr;
}

// Tokens longer than the buffer are cut to 255 characters; the scan still
// moves past the whole token.
const char* CTokenizer::Scan(const char* p, char* out) const {
  int n = 0;
  // Dropping characters here, not in the loops, keeps the scan moving and leaves room for the
  // closing zero.
  auto put = [&](char c) {
    if (n < kTokenSize - 1) out[n++] = c;
  };
  out[0] = 0;
  if (p == nullptr || p >= end_) return p;
  while (p < end_ && isSeparator(*p)) ++p;
  if (p >= end_) return p;
  const char c = *p;
  // The quotes stay in the token so that ClassifyToken can tell a string from a name. There are no
  // escapes: the next quote ends the string.
  if (c == '"') {
    put(*p++);
    while (p < end_ && *p != '"') put(*p++);
    if (p < end_) put(*p++);
  } else if (isNumberChar(c) || c == '-') {
    // A minus is taken only as the first character, so "3-4" gives "3" and then "-4".
    put(*p++);
    while (p < end_ && isNumberChar(*p)) put(*p++);
  } else if (!isLetter(c) && c != '_') {
    // Any other character is a token by itself, so "A|B" splits into three tokens, as ReadFlags
    // needs.
    put(*p++);
  } else {
    while (p < end_ && (isLetter(*p) || *p == '_' || isNumberChar(*p))) put(*p++);
  }
  out[n] = 0;
  return p;
}

void CTokenizer::NextToken() { cursor_ = Scan(cursor_, token_); }

// Writes to its own buffer and leaves the cursor alone, so the next NextToken returns the same
// token.
void CTokenizer::PeekToken() { Scan(cursor_, peek_); }

// The values are cleared first, so none survives from an earlier token. An empty quoted string
// still holds its quotes here and is therefore a string, not the end of the text.
int32_t CTokenizer::ClassifyToken(int32_t wantedKind, const char* token) {
  intValue_ = 0;
  floatValue_ = 0.0f;
  stringValue_[0] = 0;
  if (token == nullptr || token[0] == 0) return kind_ = TOKEN_EOF;
  if (token[0] == '"') {
    // An unterminated string keeps all of its text; a closed one drops both quotes.
    size_t len = std::strlen(token);
    const bool closed = len >= 2 && token[len - 1] == '"';
    // With its quotes, "ab" has length 4 and body 2; without the closing quote, length 3 and body
    // 2.
    size_t body = closed ? len - 2 : len - 1;
    std::memcpy(stringValue_, token + 1, body);
    stringValue_[body] = 0;
    return kind_ = TOKEN_STRING;
  }
  if (token[0] == '-' || (token[0] >= '0' && token[0] <= '9')) {
    if (std::strchr(token, '.') != nullptr) {
      floatValue_ = std::strtof(token, nullptr);
      return kind_ = TOKEN_FLOAT;
    }
    const int32_t value = int32_t(std::strtol(token, nullptr, 10));
    // A whole number is converted only when a float is wanted: "3" then gives 3.0.
    if (wantedKind == TOKEN_FLOAT) {
      floatValue_ = float(value);
      return kind_ = TOKEN_FLOAT;
    }
    intValue_ = value;
    return kind_ = TOKEN_INTEGER;
  }
  // Names are compared by hash alone. Keywords come first, so a name in both tables is a keyword;
  // its value is its table index.
  const uint32_t crc = textCRC(token);
  for (int32_t i = 0; i < keywordCount_; ++i) {
    if (keywordCRCs_[i] == crc) {
      intValue_ = i;
      return kind_ = TOKEN_KEYWORD;
    }
  }
  for (int32_t i = 0; i < constantCount_; ++i) {
    if (constantCRCs_[i] == crc) {
      // A named constant is reported as an integer, so it can stand wherever a number is read.
      intValue_ = constants_[i].value;
      return kind_ = TOKEN_INTEGER;
    }
  }
  std::strncpy(stringValue_, token, kTokenSize - 1);
  // strncpy writes no closing zero when the source fills the count.
  stringValue_[kTokenSize - 1] = 0;
  return kind_ = isLetter(token[0]) ? TOKEN_IDENTIFIER : TOKEN_UNKNOWN;
}

// The token is consumed and out is written even when the kind doesn't match and 0 is returned. A
// wantedKind of 0 accepts any kind; out needs room for a full token.
int32_t CTokenizer::ReadString(int32_t wantedKind, char* out) {
  NextToken();
  const int32_t kind = ClassifyToken(wantedKind, token_);
  if (out != nullptr) std::strcpy(out, stringValue_);
  return (wantedKind != 0 && kind != wantedKind) ? 0 : kind;
}

int32_t CTokenizer::ReadFloat(int32_t wantedKind, float* out) {
  NextToken();
  const int32_t kind = ClassifyToken(wantedKind, token_);
  if (out != nullptr) *out = floatValue_;
  return (wantedKind != 0 && kind != wantedKind) ? 0 : kind;
}

// Joins values separated by "|": constants worth 1 and 4 give 5. The result is the kind of the
// last value read, not checked against wantedKind.
int32_t CTokenizer::ReadFlags(int32_t wantedKind, int32_t* out) {
  int32_t value = 0;
  int32_t kind;
  for (;;) {
    NextToken();
    kind = ClassifyToken(wantedKind, token_);
    value |= intValue_;
    // Peeking leaves a token other than "|" for the next read.
    PeekToken();
    if (std::strcmp(peek_, "|") != 0) break;
    NextToken();
  }
  if (out != nullptr) *out = value;
  return kind;
}

// Classifying the peeked token overwrites the stored kind and values, so take those of the current
// token first.
int32_t CTokenizer::PeekTokenKind() {
  PeekToken();
  return ClassifyToken(0, peek_);
}
