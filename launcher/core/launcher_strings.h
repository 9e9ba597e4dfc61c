// The launcher's texts: one string table per language, looked up by number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

// The five languages the launcher's texts exist in.
enum : uint16_t {
  LAUNCHER_GERMAN = 1031,
  LAUNCHER_ENGLISH = 1033,
  LAUNCHER_FRENCH = 1036,
  LAUNCHER_ITALIAN = 1040,
  LAUNCHER_SPANISH = 3082,
};

// Numbers of the texts (the roles are fixed; see the table files).
enum LauncherText : int {
  TXT_LOAD_SHORT_CRC = 1,
  TXT_LOAD_CAPTION = 2,
  TXT_LOAD_SHORT_RECORD = 3,
  TXT_SAVE_CANNOT_OPEN = 5,
  TXT_SAVE_CRC = 6,
  TXT_SAVE_RECORD = 7,
  TXT_SAVE_CAPTION = 8,
  TXT_START_CAPTION = 10,
  TXT_START_FAILED = 11,      // "%s": the path
  TXT_TAB_VIDEO_SOUND = 12,
  TXT_TAB_CONTROLS = 13,
  TXT_BUTTON_SAVE = 14,
  TXT_BUTTON_RUN = 15,
  TXT_BUTTON_QUIT = 16,
  TXT_MOUSE_BUTTON = 17,      // "%d": 1 to 3
  TXT_WHEEL_UP = 18,
  TXT_WHEEL_DOWN = 19,
  TXT_QUESTION_CAPTION = 20,
  TXT_BINDING_CONFLICT = 21,  // "%s": the key's name
  TXT_UNBOUND = 22,
  TXT_ASK_DEFAULTS = 23,
  TXT_ASK_UNBOUND = 24,
  TXT_PRESS_A_KEY = 38,
  TXT_DEFAULTS = 39,
  TXT_NO_MODE = 43,
  TXT_MODE_FORMAT = 44,       // "%d", "%d": width, height
  TXT_SHADOW_LOW = 58,
  TXT_SHADOW_MEDIUM = 59,
  TXT_SHADOW_HIGH = 60,
  TXT_DISPLAY_CAPTION = 61,
  TXT_CONTROLS_FAILED = 62,
  TXT_DISPLAY_FAILED = 63,
  TXT_SOUND_FAILED = 64,
  TXT_SOUND_CAPTION = 65,
  TXT_TITLE = 66,
  TXT_NOT_INSTALLED = 68,     // there is no installer to start here
  TXT_VALUES_CORRECTED = 69,  // "%s": the settings that took their defaults
  TXT_SHADOW_DETAIL = 70,
  // Labels that also name a setting in a message.
  TXT_RESOLUTION = 42,
  TXT_Z_DEPTH = 45,
  TXT_SCREEN_DEPTH = 46,
  TXT_ANTIALIASING = 56,
  TXT_SHADOWS = 57,
};

// Copies text `number` of exactly that language into buffer as UTF-8, cut at
// size - 1 bytes (never inside a character) and terminated; returns its
// length. A text the table lacks gives "" and 0.
int LoadLocalisedString(uint16_t language, int number, char* buffer, int size);
// The same as a string.
std::string LocalisedString(uint16_t language, int number);
// Puts the arguments in place of "%s" and "%d", in order ("%%" is a percent
// sign); the texts come from our tables, never from outside.
std::string FormatText(const std::string& format, std::initializer_list<std::string> args);

// The debug lines of the launcher go to a hook that shows nothing unless one
// is installed (tests collect them).
typedef void (*DebugOutputHook)(const char* line);
void SetDebugOutput(DebugOutputHook hook);
void DebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// One row of a string table (launcher_strings_*.cpp).
struct LauncherStringRow {
  int number;
  const char16_t* text;
};
