// The environment of a program a test starts: the test's own, with the entries
// the run sets itself put in place of inherited ones (getenv takes the first
// entry of a name, so an appended one would never be seen).
#pragma once
#include <string>
#include <vector>

extern char** environ;

namespace testsupport {

inline std::vector<std::string> EnvironmentWith(const std::vector<std::string>& own) {
  auto setHere = [&own](const char* entry) {
    for (const std::string& o : own) {
      size_t nameLength = o.find('=') + 1;
      if (o.compare(0, nameLength, entry, 0, nameLength) == 0) return true;
    }
    return false;
  };
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (!setHere(*e)) env.emplace_back(*e);
  env.insert(env.end(), own.begin(), own.end());
  return env;
}

}  // namespace testsupport
