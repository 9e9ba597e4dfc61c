// The package name of a level sector: "tovenar%s" with the sector's resource
// name in lower case. The level runtime forms the resource name ("%s%s_%s":
// the level's resource path, the world name and the sector name, or "%s%s"
// when the whole world is one package). Header-only, so that the tools that
// write levels name their packages as the game does.
#pragma once

#include <cstdio>

inline void FormatSectorPackageName(const char* resourceName, char* out, int capacity) {
  std::snprintf(out, static_cast<std::size_t>(capacity), "tovenar%s", resourceName);
  for (char* p = out; *p; ++p)
    if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
}

inline void FormatSectorResourceName(const char* path, const char* world, const char* sector, bool ownPackages,
                                     char* out, int capacity) {
  if (ownPackages)
    std::snprintf(out, static_cast<std::size_t>(capacity), "%s%s_%s", path, world, sector);
  else
    std::snprintf(out, static_cast<std::size_t>(capacity), "%s%s", path, world);
  for (char* p = out; *p; ++p)
    if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
}
