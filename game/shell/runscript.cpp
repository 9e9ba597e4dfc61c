/*
 * Plays a text file of steps as the keyboard and mouse of a run. RunScriptLoad parses the whole
 * file into the fixed array sSteps and takes over the input only once every line is accepted.
 * RunScriptBeginFrame then runs steps from sNext until one has to let a frame pass, and
 * RunScriptEndFrame saves the screenshot a step asked for in that frame. Waits poll the run's log
 * through logHas, which keeps its place in sLogOffset, so RunScriptSetLog must name the log before
 * a wait can succeed.
 */
#include "game/shell/runscript.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/display/zdisplay.h"
#include "engine/kernel/zkernel.h"
#include "game/shell/gamemain.h"
#include "platform/input/input.h"
#include "platform/os/fs.h"

namespace {

// In runSteps a hold, a release, a draw and "frames 0" go straight on to the next step. The other
// kinds end the frame's work, a wait only while its text has not been found.
enum StepKind { STEP_WAIT, STEP_FRAMES, STEP_KEY, STEP_HOLD, STEP_RELEASE, STEP_MOUSE, STEP_SHOT, STEP_DRAW, STEP_QUIT };

// The kind decides which fields count: dx and dy are set for a mouse step alone, and value is 1 or
// 0 for "draw on" or "draw off". The text keeps the argument for the log echo, the wait's search
// and the screenshot's name.
struct Step {
  StepKind kind;
  int value;  // frames, or the key's scan code (kMouseButton + n: mouse button n)
  int dx, dy;  // mouse: the motion
  char text[160];
};

struct KeyName {
  const char* name;
  uint8_t scanCode;
};
constexpr KeyName kKeys[] = {{"RETURN", PIK_RETURN}, {"ESCAPE", PIK_ESCAPE}, {"SPACE", PIK_SPACE},
                             {"UP", PIK_UP},         {"DOWN", PIK_DOWN},     {"LEFT", PIK_LEFT},
                             {"RIGHT", PIK_RIGHT},   {"F10", PIK_F10},       {"LSHIFT", PIK_LSHIFT},
                             {"W", PIK_W},           {"A", PIK_A},           {"S", PIK_S},
                             {"D", PIK_D},           {"R", PIK_R},           {"Q", PIK_Q}};
// Mouse buttons as keys: MOUSE1 (the left button) to MOUSE3.
constexpr int kMouseButton = 0x100;

// Fixed storage: the script runs beside the game's heap, never in it.
constexpr int kMaxSteps = 1024;
Step sSteps[kMaxSteps];
int sStepCount = 0;
// Index of the step to run next; it stays on a wait until the text is found.
int sNext = 0;
bool sActive = false;
// Frames still to let pass before the next step runs.
int sFramesLeft = 0;
// The key a "key" step pressed, let go at the start of the next frame; -1 when there is none,
// which no valid code can equal.
int sKeyUp = -1;
char sShot[160] = {};
// Set by a shot step and cleared in the same frame's RunScriptEndFrame; while set, it overrides
// sDrawOff.
bool sShotPending = false;
bool sDrawOff = false;
// The log reader: the file and where the next wait starts reading it.
std::FILE* sLog = nullptr;
char sLogPath[512] = {};
long sLogOffset = 0;

void runSteps();

// Tries mouse buttons, then the key names, then a number in C notation: "MOUSE2" gives 0x101,
// "0x1C" gives 28. Numbers stop at 255, so they cannot run into the mouse codes from 0x100 up.
// Returns -1 for anything else.
int scanCodeOf(const char* name) {
  if (std::strncmp(name, "MOUSE", 5) == 0 && name[5] >= '1' && name[5] <= '3' && name[6] == 0)
    return kMouseButton + (name[5] - '1');
  for (const KeyName& k : kKeys)
    if (std::strcmp(k.name, name) == 0) return k.scanCode;
  char* end = nullptr;
  const long v = std::strtol(name, &end, 0);
  return (end != name && *end == 0 && v > 0 && v < 256) ? int(v) : -1;
}

// A screenshot lands in the program folder: its name may not lead out of it
// or into another folder.
bool plainFileName(const char* name) {
  return std::strpbrk(name, "/\\") == nullptr && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

void trim(char* s) {
  size_t n = std::strlen(s);
  while (n > 0 && (s[n - 1] == '\n' || s[n - 1] == '\r' || s[n - 1] == ' ' || s[n - 1] == '\t')) s[--n] = 0;
}

constexpr char kEcho[] = "RunScript: ";

// Whether the log line holding file position `at` is one of the script's own
// lines: a wait's echo quotes its text and must not satisfy a later wait.
bool inScriptLine(long at) {
  // Looks back at most 512 bytes for the start of the line, which is enough to tell an echo from
  // other text.
  const long from = at > 512 ? at - 512 : 0;
  char before[513];
  std::clearerr(sLog);
  if (std::fseek(sLog, from, SEEK_SET) != 0) return false;
  const size_t got = std::fread(before, 1, size_t(at - from), sLog);
  size_t start = got;
  while (start > 0 && before[start - 1] != '\n') --start;
  if (start == 0 && from > 0) return false;  // a line that long is not ours
  // The length test comes first so that memcmp reads only bytes that fread filled.
  return got - start >= sizeof kEcho - 1 && std::memcmp(before + start, kEcho, sizeof kEcho - 1) == 0;
}

// New log text holding `text` since the last wait's find.
bool logHas(const char* text) {
  // Opened on first use and tried again at the next poll if that fails. Binary mode keeps file
  // positions equal to byte counts, which the offset sums below rely on.
  if (sLog == nullptr && sLogPath[0] != 0) sLog = std::fopen(sLogPath, "rb");
  if (sLog == nullptr) return false;
  const size_t keep = std::strlen(text);
  char chunk[4096];
  for (;;) {
    std::clearerr(sLog);
    if (std::fseek(sLog, sLogOffset, SEEK_SET) != 0) return false;
    const size_t got = std::fread(chunk, 1, sizeof chunk - 1, sLog);
    chunk[got] = 0;
    if (const char* found = std::strstr(chunk, text)) {
      const long at = sLogOffset + long(found - chunk);
      // Moves past the match before judging it, so a rejected echo is not found again and the next
      // wait starts after this text.
      sLogOffset = at + long(keep);
      if (inScriptLine(at)) continue;
      return true;
    }
    // A text cut by the end of the chunk is found from the next read's start.
    if (got < sizeof chunk - 1) {
      // Keeps the last keep - 1 bytes for the next poll, as they may be the start of a text still
      // being written: with 100 bytes read and a text of 5, the offset moves 96 and 4 are read
      // again.
      if (got >= keep) sLogOffset += long(got - keep + 1);
      return false;
    }
    sLogOffset += long(got - keep + 1);
  }
}

}  // namespace

int RunScriptLoad(const char* path, char* error, int errorSize) {
  sStepCount = sNext = 0;
  sActive = false;
  // No script counts as success; sActive stays false, so the frame calls do nothing.
  if (path == nullptr || path[0] == 0) return 1;
  int notAFile = 0;
  std::FILE* f = osOpenRegularFile(path, "r", 0666, &notAFile);
  if (f == nullptr) {
    std::snprintf(error, size_t(errorSize), notAFile ? "the script \"%s\" is not a file" : "cannot read the script \"%s\"",
                  path);
    return 0;
  }
  char line[256];
  int number = 0;
  while (std::fgets(line, sizeof line, f) != nullptr) {
    ++number;
    trim(line);
    char* p = line;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == 0 || *p == '#') continue;
    char* argument = p;
    while (*argument != 0 && *argument != ' ' && *argument != '\t') ++argument;
    if (*argument != 0) *argument++ = 0;
    while (*argument == ' ' || *argument == '\t') ++argument;
    if (sStepCount == kMaxSteps) {
      std::snprintf(error, size_t(errorSize), "%s:%d: more than %d steps", path, number, kMaxSteps);
      std::fclose(f);
      return 0;
    }
    Step& s = sSteps[sStepCount];
    s.value = 0;
    std::snprintf(s.text, sizeof s.text, "%s", argument);
    // A step needs an argument unless its branch says otherwise; "quit" turns the test round and
    // refuses one.
    bool ok = *argument != 0;
    if (std::strcmp(p, "wait") == 0) {
      s.kind = STEP_WAIT;
    } else if (std::strcmp(p, "frames") == 0) {
      s.kind = STEP_FRAMES;
      char* end = nullptr;
      s.value = int(std::strtol(argument, &end, 10));
      ok = ok && *end == 0 && s.value >= 0;
    } else if (std::strcmp(p, "key") == 0) {
      s.kind = STEP_KEY;
      s.value = scanCodeOf(argument);
      ok = ok && s.value > 0;
    } else if (std::strcmp(p, "hold") == 0 || std::strcmp(p, "release") == 0) {
      s.kind = p[0] == 'h' ? STEP_HOLD : STEP_RELEASE;
      s.value = scanCodeOf(argument);
      ok = ok && s.value > 0;
    } else if (std::strcmp(p, "mouse") == 0) {
      s.kind = STEP_MOUSE;
      char* end = nullptr;
      s.dx = int(std::strtol(argument, &end, 10));
      const char* second = end;
      s.dy = int(std::strtol(second, &end, 10));
      // With one number only, the second strtol converts nothing and leaves end at second, so
      // "mouse 5" is refused while "mouse 5 -3" gives 5 and -3.
      ok = ok && end != second && *end == 0;
    } else if (std::strcmp(p, "shot") == 0) {
      s.kind = STEP_SHOT;
      if (ok && !plainFileName(argument)) {
        std::snprintf(error, size_t(errorSize), "%s:%d: a screenshot is named without folders: \"%s\"", path, number,
                      argument);
        std::fclose(f);
        return 0;
      }
    } else if (std::strcmp(p, "draw") == 0) {
      s.kind = STEP_DRAW;
      s.value = std::strcmp(argument, "on") == 0 ? 1 : 0;
      ok = s.value == 1 || std::strcmp(argument, "off") == 0;
    } else if (std::strcmp(p, "quit") == 0) {
      s.kind = STEP_QUIT;
      ok = *argument == 0;
    } else {
      ok = false;
    }
    if (!ok) {
      std::snprintf(error, size_t(errorSize), "%s:%d: not a step: \"%s %s\"", path, number, p, argument);
      std::fclose(f);
      return 0;
    }
    ++sStepCount;
  }
  std::fclose(f);
  piScriptInstall();
  piScriptAddKeyboard();
  piScriptAddMouse();
  sActive = true;
  return 1;
}

bool RunScriptWaitsOnLog() {
  for (int i = 0; i < sStepCount; ++i)
    if (sSteps[i].kind == STEP_WAIT) return true;
  return false;
}

void RunScriptSetLog(const char* nativePath) {
  std::snprintf(sLogPath, sizeof sLogPath, "%s", nativePath != nullptr ? nativePath : "");
  // A new log is read from its start.
  if (sLog != nullptr) std::fclose(sLog);
  sLog = nullptr;
  sLogOffset = 0;
}

void RunScriptBeginFrame() {
  if (!sActive) return;
  runSteps();
  // An undrawn frame is one the frame loop skips; a shot's frame is drawn.
  if (sDrawOff && !sShotPending && SkipRenderFrames < 1) SkipRenderFrames = 1;
}

namespace {
void press(int code, bool down) {
  if (code >= kMouseButton)
    piScriptMouseButton(code - kMouseButton, down);
  else
    piScriptKey(uint8_t(code), down);
}

void runSteps() {
  // The release comes before anything else, so a "key" press lasts exactly one frame whatever step
  // follows it.
  if (sKeyUp >= 0) {
    press(sKeyUp, false);
    sKeyUp = -1;
  }
  if (sFramesLeft > 0) {
    --sFramesLeft;
    return;
  }
  while (sNext < sStepCount) {
    const Step& s = sSteps[sNext];
    if (s.kind == STEP_WAIT) {
      // sNext has not moved yet, so the same wait is tried again next frame.
      if (!logHas(s.text)) return;
      // The prefix of these echoes must stay equal to kEcho, or inScriptLine no longer knows them
      // and a later wait can be met by the script's own output.
      zkPrintf("RunScript: step %d: found \"%s\"\n", sNext + 1, s.text);
      ++sNext;
      continue;
    }
    ++sNext;
    if (s.kind == STEP_FRAMES) {
      // The current frame counts as the first: "frames 3" leaves 2 here, the next two calls use
      // those up, and the call after them runs the next step.
      sFramesLeft = s.value;
      if (sFramesLeft > 0) {
        --sFramesLeft;
        return;
      }
    } else if (s.kind == STEP_KEY) {
      zkPrintf("RunScript: step %d: key %s\n", sNext, s.text);
      press(s.value, true);
      sKeyUp = s.value;
      return;
    } else if (s.kind == STEP_HOLD || s.kind == STEP_RELEASE) {
      // Held from this frame until its release step.
      zkPrintf("RunScript: step %d: %s %s\n", sNext, s.kind == STEP_HOLD ? "hold" : "release", s.text);
      press(s.value, s.kind == STEP_HOLD);
    } else if (s.kind == STEP_MOUSE) {
      zkPrintf("RunScript: step %d: mouse %d %d\n", sNext, s.dx, s.dy);
      piScriptMouseMove(s.dx, s.dy, 0);
      return;
    } else if (s.kind == STEP_SHOT) {
      std::snprintf(sShot, sizeof sShot, "%s", s.text);
      sShotPending = true;
      // Cancels a skip already asked for, since the picture needs a drawn frame. Returning then
      // keeps later steps from changing the scene before RunScriptEndFrame saves it.
      if (SkipRenderFrames > 0) SkipRenderFrames = 0;
      return;
    } else if (s.kind == STEP_DRAW) {
      sDrawOff = s.value == 0;
    } else if (s.kind == STEP_QUIT) {
      // Ends the run the way closing the window does.
      zkPrintf("RunScript: step %d: quit\n", sNext);
      zExternalQuitRequested = 1;
      return;
    }
  }
}
}  // namespace

void RunScriptEndFrame() {
  if (!sShotPending) return;
  sShotPending = false;
  const int32_t saved = zdSaveScreenAsBMP(sShot, 0);
  zkPrintf("RunScript: screenshot %s%s\n", sShot, saved ? "" : " *** WARNING *** not written");
}

void RunScriptStop() {
  if (sLog != nullptr) std::fclose(sLog);
  sLog = nullptr;
  sActive = false;
}
