// Languages: the game's language index and the launcher's text language.
#include <cstdlib>

#include "game/config/gameconfig.h"
#include "platform/os/os.h"

namespace {

// An identifier with only a primary language stands for its first sub-language.
uint32_t withSubLanguage(uint32_t id) { return id < 256 ? 1024 + id : id; }

}  // namespace

int32_t LanguageIndexFromLangId(uint32_t langId, const LanguageRow** rowOut) {
  if (langId == 0) {
    char hex[16];
    // The locale's identifier arrives as hexadecimal text: "0409" becomes 1033. If the call fails,
    // langId stays 0 and withSubLanguage turns it into 1024.
    if (osGetLanguageId(hex)) langId = static_cast<uint32_t>(std::strtoul(hex, nullptr, 16));
  }
  langId = withSubLanguage(langId);
  for (int i = 0; i < kLanguageRowCount; ++i) {
    if (kLanguageRows[i].langId == langId) {
      if (rowOut) *rowOut = &kLanguageRows[i];
      return kLanguageRows[i].languageIndex;
    }
  }
  if (rowOut) *rowOut = nullptr;
  return 18;
}

// Each group shares the primary language in the low 10 bits: 2055 is 2 * 1024 + 7 and 1031 is 1024
// + 7, both German. Bare primary identifiers are not expanded here, so 7 alone falls to English.
uint16_t ReduceLauncherLanguage(uint32_t langId) {
  switch (langId) {
    case 1031: case 2055: case 3079: case 4103: case 5127:
      return 1031;
    case 1034: case 2058: case 3082: case 4106: case 5130: case 6154: case 7178: case 8202: case 9226:
    case 10250: case 11274: case 12298: case 13322: case 14346: case 15370: case 16394: case 17418:
    case 18442: case 19466: case 20490:
      return 3082;
    case 1036: case 2060: case 3084: case 4108: case 5132: case 6156:
      return 1036;
    case 1040: case 2064:
      return 1040;
    default:
      return 1033;
  }
}
