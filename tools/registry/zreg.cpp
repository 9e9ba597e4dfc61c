// Command-line access to the registry store (platform/os/registry.h), for
// scripts that register an install folder the way an installer would.
//
//   zreg set-string ROOT KEY NAME TEXT
//   zreg set-dword ROOT KEY NAME NUMBER
//   zreg get ROOT KEY NAME          prints the value (a string, or a number)
//   zreg where                      prints the store's file name
//
// ROOT is HKLM (HKEY_LOCAL_MACHINE) or HKCU (HKEY_CURRENT_USER).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/os/registry.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage:\n"
               "  zreg set-string HKLM|HKCU KEY NAME TEXT\n"
               "  zreg set-dword HKLM|HKCU KEY NAME NUMBER\n"
               "  zreg get HKLM|HKCU KEY NAME\n"
               "  zreg where\n");
  return 2;
}

bool parseRoot(const char* text, uint32_t* root) {
  if (!std::strcmp(text, "HKLM") || !std::strcmp(text, "HKEY_LOCAL_MACHINE")) {
    *root = OS_HKEY_LOCAL_MACHINE;
  } else if (!std::strcmp(text, "HKCU") || !std::strcmp(text, "HKEY_CURRENT_USER")) {
    *root = OS_HKEY_CURRENT_USER;
  } else {
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && !std::strcmp(argv[1], "where")) {
    char path[1024];
    if (!osRegGetStorePath(path, sizeof path)) return 1;
    std::printf("%s\n", path);
    return 0;
  }
  uint32_t root;
  if (argc < 5 || !parseRoot(argv[2], &root)) return usage();
  const char* command = argv[1];
  const char* key = argv[3];
  const char* name = argv[4];
  if (!std::strcmp(command, "get") && argc == 5) {
    OSRegKey* k = osRegOpenKey(root, key);
    if (!k) {
      std::fprintf(stderr, "zreg: no key %s\n", key);
      return 1;
    }
    char text[4096];
    uint32_t number;
    int ok = 1;
    if (osRegReadString(k, name, text, sizeof text)) std::printf("%s\n", text);
    else if (osRegReadDword(k, name, &number)) std::printf("%u\n", number);
    else ok = 0;
    osRegCloseKey(k);
    if (!ok) std::fprintf(stderr, "zreg: no value %s\n", name);
    return ok ? 0 : 1;
  }
  if (argc != 6) return usage();
  int ok = 0;
  OSRegKey* k = osRegCreateKey(root, key);
  if (k && !std::strcmp(command, "set-string")) {
    ok = osRegWriteString(k, name, argv[5]);
  } else if (k && !std::strcmp(command, "set-dword")) {
    char* end = nullptr;
    unsigned long v = std::strtoul(argv[5], &end, 0);
    if (!end || *end || end == argv[5]) {
      osRegCloseKey(k);
      return usage();
    }
    ok = osRegWriteDword(k, name, static_cast<uint32_t>(v));
  } else if (k) {
    osRegCloseKey(k);
    return usage();
  }
  osRegCloseKey(k);
  if (!ok) std::fprintf(stderr, "zreg: cannot write the registry store\n");
  return ok ? 0 : 1;
}
