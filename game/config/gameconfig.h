// The game's configuration record and its file "QW2Config.cfg".
//
// The launcher edits a GameConfig and saves it; the game reads the file once
// at start-up and never writes it. The file is 124 bytes: the CRC-32 of the
// record (the engine's name hash over the 120 record bytes, from 0), then the
// 120-byte record, all little-endian. This library stands apart from the
// engine and from any toolkit; the conversion of key codes into the engine's
// input ids is in keybinding_input.h, for the game only.
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// The record
// ---------------------------------------------------------------------------

// A device identifier as the device lists give it.
struct ConfigGuid {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];
};
static_assert(sizeof(ConfigGuid) == 16, "a device identifier is 16 bytes");

// True when the four parts are equal.
bool IsSameGuid(const ConfigGuid& a, const ConfigGuid& b);
// The identifier from its 16 stored bytes (little-endian parts), and back.
ConfigGuid GuidFromBytes(const uint8_t bytes[16]);
void GuidToBytes(const ConfigGuid& guid, uint8_t bytes[16]);

// The binding slots, in the order of the record.
enum KeyBindingSlot : int {
  KEYSLOT_FORWARD = 0,
  KEYSLOT_BACKWARD,
  KEYSLOT_STRAFE_LEFT,
  KEYSLOT_STRAFE_RIGHT,
  KEYSLOT_FIRE,
  KEYSLOT_RELOAD,
  KEYSLOT_DUCK,
  KEYSLOT_CHANGE_WEAPON,
  KEYSLOT_ACTION_SNIPER_MODE,
  KEYSLOT_THROW_GRENADE,
  KEYSLOT_LOCK_ON,
  KEYSLOT_SPARE,
  KEYSLOT_COUNT
};

// KeyBindingCode: what a slot holds.
enum : uint32_t {
  KEYCODE_NONE = 0,                 // nothing bound
  KEYCODE_KEYBOARD = 0x81000400u,   // + the key's scan code (W = 0x81000411)
  KEYCODE_MOUSEBUTTON1 = 0x8200040Du,
  KEYCODE_MOUSEBUTTON2 = 0x8200040Eu,
  KEYCODE_MOUSEBUTTON3 = 0x8200040Fu,
  KEYCODE_WHEELUP = 0x82000412u,
  KEYCODE_WHEELDOWN = 0x82000413u,
  KEYCODE_NOTOFFERED = 0x01008A01u, // the two slots the launcher does not offer
  KEYCODE_TERMINATOR = 0xFFFFFFFFu, // ends the launcher's code table
};

// 120 bytes, in file order.
struct GameConfig {
  ConfigGuid adapter;        // display adapter's identifier
  int32_t width;             // screen size in pixels
  int32_t height;
  int32_t widthPlusHeight;   // the key by which a mode is found again
  int32_t colourDepth;       // 16, 24 or 32
  int32_t zDepth;            // 24 or 32
  int32_t antialiasing;      // 0 off, 1 on
  int32_t shadows;           // 0 off, 1 on
  int32_t shadowDetail;      // 0, 1 or 2
  ConfigGuid soundDevice;    // sound device's identifier
  int32_t soundDisabled;     // 1 when no device was found
  uint32_t keyBindings[KEYSLOT_COUNT];
  int32_t languageIndex;     // the game's language (LanguageIndexFromLangId)
};
static_assert(sizeof(GameConfig) == 120, "the configuration record is 120 bytes");

constexpr size_t kGameConfigRecordSize = 120;
constexpr size_t kGameConfigFileSize = 124;
// The file's name as the launcher writes it (the game looks it up in any case).
constexpr const char* kGameConfigFileName = "QW2Config.cfg";
// The product key under which the install folder ("Location", a string) and
// the installed language ("Language", a 32-bit number) are registered.
constexpr const char* kProductRegistryKey = "SOFTWARE\\Solvane\\Quellwick 2\\1.00";

// The bindings the game starts with before it reads the file, and the ones
// the launcher's "Defaults" restores (the launcher leaves the spare slot
// unoffered; the game's own default there is left Alt).
extern const uint32_t kGameDefaultBindings[KEYSLOT_COUNT];
extern const uint32_t kLauncherDefaultBindings[KEYSLOT_COUNT];

// The game's defaults: 640 x 480, 32-bit colour and Z, shadows on, detail 0,
// zero identifiers, sound on, kGameDefaultBindings, language index 0.
void GameConfigSetGameDefaults(GameConfig* config);

// Byte-exact little-endian form of the record.
void GameConfigToBytes(const GameConfig& config, uint8_t out[kGameConfigRecordSize]);
void GameConfigFromBytes(const uint8_t in[kGameConfigRecordSize], GameConfig* config);

// The CRC-32 of the file: polynomial 0x04C11DB7, most significant bit first,
// no reflection, no final exclusive-or; continue from start (0 for a new one).
uint32_t GameConfigCRC(const void* bytes, size_t count, uint32_t start);

// ---------------------------------------------------------------------------
// The file
// ---------------------------------------------------------------------------

enum GameConfigReadResult {
  GAMECONFIG_READ_OK = 0,
  GAMECONFIG_READ_NO_FILE,       // cannot be opened
  GAMECONFIG_READ_SHORT_CRC,     // fewer than 4 bytes
  GAMECONFIG_READ_SHORT_RECORD,  // fewer than 124 bytes
  GAMECONFIG_READ_BAD_CRC,       // the stored CRC is not the record's
  GAMECONFIG_READ_NOT_A_FILE,    // a folder, a pipe, a device: never opened
  GAMECONFIG_READ_NO_DISPLAY,    // the check passes (a zero-filled file) but no screen has the display values
};

// Reads the file at path (found in any case). Only a regular file is opened:
// reading a pipe or a device could wait for ever. The bytes read go over the
// record as they come, so a short or damaged file leaves a mix of the record
// and the file: callers decide what to keep.
GameConfigReadResult ReadGameConfigFile(const char* path, GameConfig* config);

// Whether the display values can describe a screen: width and height of 1 to
// 16384 pixels, colour and Z depths of 16, 24 or 32 bits.
bool GameConfigHasSaneDisplay(const GameConfig& config);

// What a failed read means, for a message: "is missing", "fails its check"...
const char* GameConfigReadResultText(GameConfigReadResult result);

enum GameConfigWriteResult {
  GAMECONFIG_WRITE_OK = 0,
  GAMECONFIG_WRITE_CANNOT_OPEN,    // the scratch file cannot be made
  GAMECONFIG_WRITE_CRC_FAILED,     // the CRC could not be written
  GAMECONFIG_WRITE_RECORD_FAILED,  // the record could not be written or put in place
};

// Writes the CRC and the record into a scratch file beside path and renames it
// over the file (an existing file of the same name in any case is replaced),
// so a failed save leaves the old file as it was.
GameConfigWriteResult WriteGameConfigFile(const char* path, const GameConfig& config);

// Joins the install folder and the file name with one '/' (a trailing '/' or
// '\' of the folder is dropped; an empty folder gives the bare name). 1 when
// it fits.
int GameConfigFilePath(const char* folder, char* out, size_t size);

// ---------------------------------------------------------------------------
// The game's reading at start-up
// ---------------------------------------------------------------------------

// Fills the record with the game's defaults, then reads the file from the
// folder registered as "Location" under the product key of the machine root
// (the current directory when none is registered). 1 when the stored CRC
// matched and the display values are sane; 0 when the file is missing,
// damaged or unusable, and the record then holds the defaults (a record that
// fails its check is no settings at all). The caller tells the player; path
// and result, when given, say which file and why.
int ReadGameConfigAtStartup(GameConfig* config, char* path = nullptr, size_t pathSize = 0,
                            GameConfigReadResult* result = nullptr);

// ---------------------------------------------------------------------------
// Languages
// ---------------------------------------------------------------------------

struct LanguageRow {
  uint32_t langId;         // language identifier (primary language in bits 0-9)
  int32_t languageIndex;   // the game's language
  const char* code;        // short code
  const char* englishName; // only logged
};
// The rows of the language table (134 of them).
extern const LanguageRow kLanguageRows[];
extern const int kLanguageRowCount;

// The game's language index for a language identifier: an identifier with only
// a primary language (below 256) gets sub-language 1; the first row with it
// gives the index; 18 when no row has it. Identifier 0 means the user's
// language (from the locale). rowOut, when given, gets the row or null.
int32_t LanguageIndexFromLangId(uint32_t langId, const LanguageRow** rowOut = nullptr);

// The launcher's texts exist in five languages: German 1031, Spanish 3082,
// French 1036, Italian 1040 and English 1033 (everything else).
uint16_t ReduceLauncherLanguage(uint32_t langId);
