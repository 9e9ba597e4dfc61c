// The parse of animation-event texts.
#include "game/shell/animevents.h"

#include <cstring>

// The word is cut and lower-cased in the caller's buffer even when no keyword matches.
int32_t ParseAnimEventKeyword(char** cursor) {
  if (cursor == nullptr || *cursor == nullptr) return ANIMEVENT_NONE;
  char* word = *cursor;
  while (*word == ' ') ++word;
  char* rest = std::strchr(word, ' ');
  if (rest != nullptr) *rest++ = 0;
  for (char* c = word; *c; ++c)
    if (*c >= 'A' && *c <= 'Z') *c = char(*c - 'A' + 'a');
  // The search starts at 1, so an empty word cannot match entry 0 and move the cursor.
  for (int32_t i = 1; i < ANIMEVENT_COUNT; ++i) {
    if (std::strcmp(word, AnimEventKeyword[i]) == 0) {
      *cursor = rest;
      return i;
    }
  }
  return ANIMEVENT_NONE;
}

char* NextAnimEventWord(char** cursor) {
  if (cursor == nullptr || *cursor == nullptr) return nullptr;
  char* word = *cursor;
  // Leading spaces are not skipped here, unlike in ParseAnimEventKeyword.
  char* blank = std::strchr(word, ' ');
  if (blank != nullptr) *blank++ = 0;
  *cursor = blank;
  return word;
}
