// The launcher's configuration part: where the game is installed, the
// language of the texts, and loading and saving the settings file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "game/config/gameconfig.h"
#include "launcher/core/launcher_dialog.h"

struct OSRegKey;

class CRegistryKey {
 public:
  CRegistryKey() = default;
  CRegistryKey(const CRegistryKey&) = delete;
  CRegistryKey& operator=(const CRegistryKey&) = delete;
  ~CRegistryKey() { Close(); }

  // Opens (or, with create, makes) the key. False when it cannot be opened
  // (the key stays closed); otherwise whether its "Location" value reads as a
  // string of up to 260 bytes.
  bool Open(uint32_t root, const char* subKey, bool create);
  void Close();
  bool IsOpen() const { return key_ != nullptr; }
  // True only when the value is a 32-bit number.
  bool ReadDword(const char* name, uint32_t* out) const;
  // True only when the value is a string that fits the buffer with its end
  // (a longer one is not read, and the buffer holds an empty text).
  bool ReadString(const char* name, char* buffer, size_t size) const;

 private:
  uint32_t root_ = 0;
  OSRegKey* key_ = nullptr;
};

class CLauncherConfig {
 public:
  static constexpr size_t kFolderSize = 260;

  // Opens the product key of the machine root; when it cannot be opened or
  // holds no readable "Location", the one of the user root instead.
  CLauncherConfig();

  // Install folder and language from the key (once after construction).
  void ReadRegistry();

  static uint32_t ComputeCRC(const void* data, size_t length, uint32_t start) {
    return GameConfigCRC(data, length, start);
  }

  // Reads the settings file of the install folder into the record. A file
  // that cannot be opened, or whose CRC does not match, gives false silently;
  // a short file shows its message box. On success the record's language
  // index is the launcher's.
  bool Load(GameConfig* record, LauncherUi& ui);
  // Sets the record's language index and writes the file; a failure shows
  // its message box and leaves the old file as it was. True when written.
  bool Save(GameConfig* record, LauncherUi& ui);

  const char* InstallFolder() const { return installFolder_; }
  bool LocationFound() const { return locationFound_; }
  uint16_t Language() const { return language_; }
  // The settings file's path: the install folder and "QW2Config.cfg".
  std::string ConfigFilePath() const;

 private:
  char installFolder_[kFolderSize] = "";
  bool locationFound_ = false;
  uint16_t language_ = LANGUAGE_NEUTRAL;
  CRegistryKey key_;

  static constexpr uint16_t LANGUAGE_NEUTRAL = 1024;
};
