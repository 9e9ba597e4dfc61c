// The registry store as a text file edited by hand: any bytes. Keys are
// opened and their values read into small and large buffers; a value is then
// written, and must read back.
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/os/registry.h"

namespace {

std::string Folder() {
  char pattern[] = "/tmp/fuzz-registry-XXXXXX";
  std::string f = mkdtemp(pattern) ? pattern : "/tmp";
  setenv("XDG_CONFIG_HOME", f.c_str(), 1);
  mkdir((f + "/zarnel").c_str(), 0700);
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string folder = Folder();
  if (std::FILE* f = std::fopen((folder + "/zarnel/registry.txt").c_str(), "wb")) {
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  const char* keys[] = {"SOFTWARE\\Solvane\\Quellwick 2\\1.00", "Other", ""};
  for (uint32_t root : {OS_HKEY_LOCAL_MACHINE, OS_HKEY_CURRENT_USER}) {
    for (const char* name : keys) {
      OSRegKey* k = osRegOpenKey(root, name);
      if (!k) continue;
      char small[8], large[300];
      uint32_t v;
      osRegReadString(k, "Location", small, sizeof small);
      if (osRegReadString(k, "Location", large, sizeof large) && std::strlen(large) >= sizeof large) __builtin_trap();
      osRegReadDword(k, "Language", &v);
      osRegCloseKey(k);
    }
  }
  OSRegKey* k = osRegCreateKey(OS_HKEY_CURRENT_USER, "Fuzz\\Key");
  if (k) {
    if (osRegWriteString(k, "Location", "/some \"quoted\" \\ path")) {
      char back[64];
      if (!osRegReadString(k, "Location", back, sizeof back) || std::strcmp(back, "/some \"quoted\" \\ path") != 0)
        __builtin_trap();
    }
    osRegCloseKey(k);
  }
  return 0;
}
