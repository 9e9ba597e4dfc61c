// QWpc: the game. The engine's application frame runs the game's main function.
#include <cstdio>
#include <string>

#include "engine/kernel/zkernel.h"
#include "game/shell/gamemain.h"
#include "game/shell/run_options.h"
#include "game/shell/runscript.h"
#include "game/stage/stagesystems.h"

namespace {
int sResult = 1;  // stays 1 when the engine could not run the game at all
void runGame(void* user) { sResult = GameMain(user) ? 0 : 1; }
}  // namespace

int WinMain(void*, void*, const char*, int) {
  zarRun(runGame, nullptr);
  return 0;
}

int main(int argc, char** argv) {
  std::string error;
  if (!parseRunOptions(argc, argv, &TheRunOptions, &error)) {
    std::fprintf(stderr, "QWpc: %s\n%s\n", error.c_str(), kRunOptionsUsage);
    return 2;
  }
  if (TheRunOptions.help) {
    std::printf("%s\n", kRunOptionsUsage);
    return 0;
  }
  char scriptError[256] = {};
  if (!RunScriptLoad(TheRunOptions.script.c_str(), scriptError, sizeof scriptError)) {
    std::fprintf(stderr, "QWpc: %s\n", scriptError);
    return 2;
  }
  if (RunScriptWaitsOnLog() && TheRunOptions.logFile.empty()) {
    std::fprintf(stderr, "QWpc: the script \"%s\" waits on the log, which needs --log FILE\n",
                 TheRunOptions.script.c_str());
    return 2;
  }
  InstallStageSystems();
  WinMain(nullptr, nullptr, "", 1);
  return sResult;
}
