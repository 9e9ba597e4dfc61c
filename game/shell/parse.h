// CTokenizer: splits a zero-terminated text into tokens and classifies each
// as an identifier, integer, float, string, keyword or the end of the text.
// Keywords and named constants are the caller's tables, matched by the CRC
// of their exact text. The effect script's reader builds on it.
#pragma once

#include <cstdint>

struct CTokenConstant {
  const char* name;
  int32_t value;
};

enum CTokenKind : int32_t {
  TOKEN_UNKNOWN = 0,
  TOKEN_IDENTIFIER = 1,
  TOKEN_INTEGER = 2,
  TOKEN_FLOAT = 3,
  TOKEN_STRING = 4,
  TOKEN_KEYWORD = 5,
  TOKEN_EOF = 6,
};

class CTokenizer {
 public:
  static constexpr int kTokenSize = 256;

  CTokenizer() = default;
  CTokenizer(const char* const* keywords, int32_t keywordCount, const CTokenConstant* constants,
             int32_t constantCount, const char* text);
  CTokenizer(const CTokenizer&) = delete;
  CTokenizer& operator=(const CTokenizer&) = delete;
  virtual ~CTokenizer();

  // Stores the tables and the text (kept by pointer) and hashes the tables.
  void Init(const char* const* keywords, int32_t keywordCount, const CTokenConstant* constants,
            int32_t constantCount, const char* text);
  void NextToken();
  void PeekToken();
  int32_t ClassifyToken(int32_t wantedKind, const char* token);
  // The kind read, or 0 when a wanted kind other than 0 was not met.
  int32_t ReadString(int32_t wantedKind, char* out);
  int32_t ReadFloat(int32_t wantedKind, float* out);
  int32_t ReadFlags(int32_t wantedKind, int32_t* out);
  int32_t PeekTokenKind();

  const char* Token() const { return token_; }
  const char* PeekedToken() const { return peek_; }
  int32_t Kind() const { return kind_; }
  int32_t IntValue() const { return intValue_; }
  float FloatValue() const { return floatValue_; }
  const char* StringValue() const { return stringValue_; }
  const char* Cursor() const { return cursor_; }

 private:
  // Scans one token from `from` into `out`; returns the position after it.
  const char* Scan(const char* from, char* out) const;

  const char* const* keywords_ = nullptr;
  uint32_t* keywordCRCs_ = nullptr;
  int32_t keywordCount_ = 0;
  const CTokenConstant* constants_ = nullptr;
  uint32_t* constantCRCs_ = nullptr;
  int32_t constantCount_ = 0;
  const char* start_ = nullptr;
  const char* cursor_ = nullptr;
  const char* end_ = nullptr;
  char token_[kTokenSize] = {};
  char peek_[kTokenSize] = {};
  int32_t kind_ = TOKEN_UNKNOWN;
  int32_t intValue_ = 0;
  float floatValue_ = 0.0f;
  char stringValue_[kTokenSize] = {};
};
