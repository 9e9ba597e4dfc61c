// The launcher's configuration part.
#include "launcher/core/launcher_config.h"

#include <unistd.h>

#include <cstring>

#include "launcher/core/launcher_strings.h"
#include "platform/os/registry.h"

// Finds the install folder and language in the registry and moves the settings record to and from
// its file. The constructor opens a key through CRegistryKey, ReadRegistry takes folder and
// language from it, and Load and Save rely on both, so ReadRegistry must come first. Open reports
// whether "Location" is readable, not whether the key is open: after false the key may still be
// open, and the next Open closes it.
bool CRegistryKey::Open(uint32_t root, const char* subKey, bool create) {
  Close();
  key_ = create ? osRegCreateKey(root, subKey) : osRegOpenKey(root, subKey);
  if (!key_) return false;
  root_ = root;
  char location[CLauncherConfig::kFolderSize];
  return ReadString("Location", location, sizeof location);
}

void CRegistryKey::Close() {
  osRegCloseKey(key_);
  key_ = nullptr;
  root_ = 0;
}

bool CRegistryKey::ReadDword(const char* name, uint32_t* out) const {
  return key_ && osRegReadDword(key_, name, out) == 1;
}

// A closed key still leaves an empty text in the buffer, so callers never read uninitialised
// characters.
bool CRegistryKey::ReadString(const char* name, char* buffer, size_t size) const {
  if (!key_) {
    if (buffer && size) buffer[0] = 0;
    return false;
  }
  return osRegReadString(key_, name, buffer, size) == 1;
}

// A machine key without a readable "Location" is replaced by the user's, so folder and language
// always come from the same key.
CLauncherConfig::CLauncherConfig() {
  if (!key_.Open(OS_HKEY_LOCAL_MACHINE, kProductRegistryKey, false))
    key_.Open(OS_HKEY_CURRENT_USER, kProductRegistryKey, false);
}

void CLauncherConfig::ReadRegistry() {
  uint32_t language = LANGUAGE_NEUTRAL;
  if (key_.ReadString("Location", installFolder_, sizeof installFolder_)) {
    locationFound_ = true;
    uint32_t value;
    // Numbers below 256 lack the upper part of a language identifier: 9 becomes 1033, while 1033
    // stays as it is.
    if (key_.ReadDword("Language", &value)) language = value < 256 ? 1024 + value : value;
  } else {
    locationFound_ = false;
    if (!getcwd(installFolder_, sizeof installFolder_)) installFolder_[0] = 0;
  }
  language_ = ReduceLauncherLanguage(language);
  // A folder registered with a separator at its end still gives one separator
  // before the file name.
  size_t n = std::strlen(installFolder_);
  // The length test keeps a lone "/" whole, since removing it would turn the root into an empty
  // folder.
  if (n > 1 && (installFolder_[n - 1] == '\\' || installFolder_[n - 1] == '/')) installFolder_[n - 1] = 0;
}

namespace {

int32_t gameLanguageIndex(uint16_t language) {
  const LanguageRow* row = nullptr;
  int32_t index = LanguageIndexFromLangId(language, &row);
  if (row) DebugPrintf("REGION [0x%08x] IS LANGUAGE [%s]\n", row->langId, row->englishName);
  return index;
}

}  // namespace

std::string CLauncherConfig::ConfigFilePath() const {
  // The folder takes at most 259 characters, so the extra 32 leave room for a separator, the file
  // name and the end.
  char path[kFolderSize + 32];
  GameConfigFilePath(installFolder_, path, sizeof path);
  return path;
}

bool CLauncherConfig::Load(GameConfig* record, LauncherUi& ui) {
  switch (ReadGameConfigFile(ConfigFilePath().c_str(), record)) {
    case GAMECONFIG_READ_OK:
      break;
    case GAMECONFIG_READ_SHORT_CRC:
      ui.ShowError(LocalisedString(language_, TXT_LOAD_CAPTION), LocalisedString(language_, TXT_LOAD_SHORT_CRC));
      return false;
    case GAMECONFIG_READ_SHORT_RECORD:
      ui.ShowError(LocalisedString(language_, TXT_LOAD_CAPTION), LocalisedString(language_, TXT_LOAD_SHORT_RECORD));
      return false;
    default:
      return false;  // missing, damaged or foreign: the defaults, without a word
  }
  // Replaces the index stored in the file, so the registry's language wins over the one last
  // saved.
  record->languageIndex = gameLanguageIndex(language_);
  return true;
}

// The record's language index is changed even when the write then fails.
bool CLauncherConfig::Save(GameConfig* record, LauncherUi& ui) {
  record->languageIndex = gameLanguageIndex(language_);
  int text = 0;
  switch (WriteGameConfigFile(ConfigFilePath().c_str(), *record)) {
    case GAMECONFIG_WRITE_OK: return true;
    case GAMECONFIG_WRITE_CANNOT_OPEN: text = TXT_SAVE_CANNOT_OPEN; break;
    case GAMECONFIG_WRITE_CRC_FAILED: text = TXT_SAVE_CRC; break;
    default: text = TXT_SAVE_RECORD; break;
  }
  ui.ShowError(LocalisedString(language_, TXT_SAVE_CAPTION), LocalisedString(language_, text));
  return false;
}
