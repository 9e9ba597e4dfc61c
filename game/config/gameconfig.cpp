// The configuration record, its CRC and its file.
#include "game/config/gameconfig.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "platform/os/fs.h"
#include "platform/os/registry.h"

// Entries stand in KeyBindingSlot order, so moving one rebinds another action. A key is
// KEYCODE_KEYBOARD plus its scan code: left Shift is 0x81000400 + 0x2A = 0x8100042A.
const uint32_t kGameDefaultBindings[KEYSLOT_COUNT] = {
    0x81000411u,  // W
    0x8100041Fu,  // S
    0x8100041Eu,  // A
    0x81000420u,  // D
    KEYCODE_MOUSEBUTTON1,
    0x81000413u,  // R
    0x8100042Au,  // left Shift
    0x81000410u,  // Q
    0x81000439u,  // Space
    KEYCODE_MOUSEBUTTON2,
    KEYCODE_NOTOFFERED,
    0x81000438u,  // left Alt
};

const uint32_t kLauncherDefaultBindings[KEYSLOT_COUNT] = {
    0x81000411u, 0x8100041Fu, 0x8100041Eu,          0x81000420u, KEYCODE_MOUSEBUTTON1, 0x81000413u,
    0x8100042Au, 0x81000410u, 0x81000439u, KEYCODE_MOUSEBUTTON2, KEYCODE_NOTOFFERED,   KEYCODE_NOTOFFERED,
};

bool IsSameGuid(const ConfigGuid& a, const ConfigGuid& b) {
  return a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3 &&
         std::memcmp(a.data4, b.data4, sizeof a.data4) == 0;
}

void GameConfigSetGameDefaults(GameConfig* c) {
  // The clear also gives both device identifiers their zero default, which no line below sets.
  std::memset(c, 0, sizeof *c);
  c->width = 640;
  c->height = 480;
  // Must stay the sum of the two sizes above (640 + 480), since a mode is found again by it.
  c->widthPlusHeight = 1120;
  c->colourDepth = 32;
  c->zDepth = 32;
  c->antialiasing = 0;
  c->shadows = 1;
  c->shadowDetail = 0;
  c->soundDisabled = 0;
  std::memcpy(c->keyBindings, kGameDefaultBindings, sizeof c->keyBindings);
  c->languageIndex = 0;
}

// ---- byte form -----------------------------------------------------------------

namespace {

// A cursor over the caller's buffer: each call moves p on and nothing checks the end, so the
// buffer must hold all that is written. Shifts fix the byte order whatever the host's: 0x81000411
// goes out as 11 04 00 81.
struct Writer {
  uint8_t* p;
  void u8(uint8_t v) { *p++ = v; }
  void u16(uint16_t v) {
    u8(static_cast<uint8_t>(v));
    u8(static_cast<uint8_t>(v >> 8));
  }
  void u32(uint32_t v) {
    u16(static_cast<uint16_t>(v));
    u16(static_cast<uint16_t>(v >> 16));
  }
  void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
  void guid(const ConfigGuid& g) {
    u32(g.data1);
    u16(g.data2);
    u16(g.data3);
    for (uint8_t b : g.data4) u8(b);
  }
};

// The mirror of Writer, with the same duty on the caller to supply enough bytes.
struct Reader {
  const uint8_t* p;
  uint8_t u8() { return *p++; }
  uint16_t u16() {
    // The low byte is read in its own statement because C++ does not fix which operand of | is
    // evaluated first. u32 splits its halves for the same reason.
    uint16_t lo = u8();
    return static_cast<uint16_t>(lo | (u8() << 8));
  }
  uint32_t u32() {
    uint32_t lo = u16();
    return lo | (static_cast<uint32_t>(u16()) << 16);
  }
  int32_t i32() { return static_cast<int32_t>(u32()); }
  void guid(ConfigGuid* g) {
    g->data1 = u32();
    g->data2 = u16();
    g->data3 = u16();
    for (uint8_t& b : g->data4) b = u8();
  }
};

}  // namespace

ConfigGuid GuidFromBytes(const uint8_t bytes[16]) {
  ConfigGuid g;
  Reader{bytes}.guid(&g);
  return g;
}

void GuidToBytes(const ConfigGuid& guid, uint8_t bytes[16]) { Writer{bytes}.guid(guid); }

// The order here is the file format and must match GameConfigFromBytes step for step. The parts
// add up to 16 + 32 + 16 + 4 + 48 + 4 = 120 bytes, exactly filling out.
void GameConfigToBytes(const GameConfig& c, uint8_t out[kGameConfigRecordSize]) {
  Writer w{out};
  w.guid(c.adapter);
  for (int32_t v : {c.width, c.height, c.widthPlusHeight, c.colourDepth, c.zDepth, c.antialiasing, c.shadows,
                    c.shadowDetail})
    w.i32(v);
  w.guid(c.soundDevice);
  w.i32(c.soundDisabled);
  for (uint32_t k : c.keyBindings) w.u32(k);
  w.i32(c.languageIndex);
}

void GameConfigFromBytes(const uint8_t in[kGameConfigRecordSize], GameConfig* c) {
  Reader r{in};
  r.guid(&c->adapter);
  // The list holds pointers, so each value read lands in the record itself, in the order
  // GameConfigToBytes wrote them.
  for (int32_t* v : {&c->width, &c->height, &c->widthPlusHeight, &c->colourDepth, &c->zDepth, &c->antialiasing,
                     &c->shadows, &c->shadowDetail})
    *v = r.i32();
  r.guid(&c->soundDevice);
  c->soundDisabled = r.i32();
  for (uint32_t& k : c->keyBindings) k = r.u32();
  c->languageIndex = r.i32();
}

// ---- CRC -----------------------------------------------------------------------

namespace {

struct CrcTable {
  uint32_t entry[256];
  // Built at compile time: entry[n] is what eight single-bit steps make of byte n in the top
  // position. For n = 1, seven shifts give 0x80000000 and the eighth drops that bit and leaves
  // 0x04C11DB7.
  constexpr CrcTable() : entry() {
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t r = n << 24;
      for (int i = 0; i < 8; ++i) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : (r << 1);
      entry[n] = r;
    }
  }
};
constexpr CrcTable kCrc;

}  // namespace

// Passing one call's result as the next call's crc gives the same value as a single run over both
// pieces. Starting from 0, zero bytes leave the CRC at 0.
uint32_t GameConfigCRC(const void* bytes, size_t count, uint32_t crc) {
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  for (size_t i = 0; i < count; ++i) crc = (crc << 8) ^ kCrc.entry[(crc >> 24) ^ p[i]];
  return crc;
}

// ---- file ----------------------------------------------------------------------

namespace {
// Opens the file for reading only when it is a regular file; *notAFile tells
// an existing entry of another kind from a missing one.
FILE* openRegularFile(const char* path, bool* notAFile) {
  *notAFile = false;
  char real[4096];
  // A null or unresolved path leaves *notAFile false, so ReadGameConfigFile reports it as
  // GAMECONFIG_READ_NO_FILE.
  if (!path || !osResolvePath(path, ".", real, sizeof real, 0)) return nullptr;
  int other = 0;
  FILE* f = osOpenRegularFile(real, "rb", 0666, &other);
  *notAFile = other != 0;
  return f;
}
}  // namespace

GameConfigReadResult ReadGameConfigFile(const char* path, GameConfig* config) {
  bool notAFile = false;
  FILE* f = openRegularFile(path, &notAFile);
  if (!f) return notAFile ? GAMECONFIG_READ_NOT_A_FILE : GAMECONFIG_READ_NO_FILE;
  uint8_t crcBytes[4] = {0, 0, 0, 0};
  size_t gotCrc = std::fread(crcBytes, 1, 4, f);
  // The record's current bytes stand where the file ends early.
  uint8_t record[kGameConfigRecordSize];
  GameConfigToBytes(*config, record);
  size_t got = gotCrc == 4 ? std::fread(record, 1, sizeof record, f) : 0;
  std::fclose(f);
  // This runs before the outcome is judged, so config has already changed when a short record or
  // bad CRC is returned. After a short CRC, record still holds config's own bytes and the values
  // come back unchanged.
  GameConfigFromBytes(record, config);
  if (gotCrc != 4) return GAMECONFIG_READ_SHORT_CRC;
  if (got != sizeof record) return GAMECONFIG_READ_SHORT_RECORD;
  // The top byte is widened to unsigned first: shifted by 24 as an int, a value of 0x80 or more
  // would reach the sign bit.
  uint32_t stored = crcBytes[0] | (crcBytes[1] << 8) | (crcBytes[2] << 16) | (static_cast<uint32_t>(crcBytes[3]) << 24);
  return GameConfigCRC(record, sizeof record, 0) == stored ? GAMECONFIG_READ_OK : GAMECONFIG_READ_BAD_CRC;
}

GameConfigWriteResult WriteGameConfigFile(const char* path, const GameConfig& config) {
  // Replace the file under the name it already has, whatever its case.
  char real[4096], scratch[4200];
  if (!path || !osResolvePath(path, ".", real, sizeof real, 1)) return GAMECONFIG_WRITE_CANNOT_OPEN;
  // The process id keeps two running processes from sharing a scratch file. Staying in the
  // target's folder lets rename replace the file without crossing file systems.
  std::snprintf(scratch, sizeof scratch, "%s.%ld.new", real, static_cast<long>(getpid()));
  FILE* f = std::fopen(scratch, "wb");
  if (!f) return GAMECONFIG_WRITE_CANNOT_OPEN;
  uint8_t record[kGameConfigRecordSize];
  GameConfigToBytes(config, record);
  uint32_t crc = GameConfigCRC(record, sizeof record, 0);
  const uint8_t crcBytes[4] = {static_cast<uint8_t>(crc), static_cast<uint8_t>(crc >> 8),
                               static_cast<uint8_t>(crc >> 16), static_cast<uint8_t>(crc >> 24)};
  GameConfigWriteResult result = GAMECONFIG_WRITE_OK;
  // Flushing here makes a failed write of the four buffered bytes show up as a CRC failure and not
  // later as a record failure.
  if (std::fwrite(crcBytes, 1, 4, f) != 4 || std::fflush(f) != 0) {
    result = GAMECONFIG_WRITE_CRC_FAILED;
  } else if (std::fwrite(record, 1, sizeof record, f) != sizeof record || !osFlushFileToDisk(f)) {
    result = GAMECONFIG_WRITE_RECORD_FAILED;
  }
  // fclose can still report a write error, but it must not hide an earlier, more exact result.
  if (std::fclose(f) != 0 && result == GAMECONFIG_WRITE_OK) result = GAMECONFIG_WRITE_RECORD_FAILED;
  // The old file is untouched up to this point, so the rename must come after the scratch file is
  // complete and closed.
  if (result == GAMECONFIG_WRITE_OK && std::rename(scratch, real) != 0) result = GAMECONFIG_WRITE_RECORD_FAILED;
  if (result != GAMECONFIG_WRITE_OK) std::remove(scratch);
  return result;
}

// Trailing separators are skipped by shortening n, as folder itself is const: "/opt/qw2//" gives
// "/opt/qw2/QW2Config.cfg". On failure out holds an empty string, provided it has room for one.
int GameConfigFilePath(const char* folder, char* out, size_t size) {
  if (!out || !size) return 0;
  out[0] = 0;
  size_t n = folder ? std::strlen(folder) : 0;
  while (n > 1 && (folder[n - 1] == '/' || folder[n - 1] == '\\')) --n;
  int w = n ? std::snprintf(out, size, "%.*s/%s", static_cast<int>(n), folder, kGameConfigFileName)
            : std::snprintf(out, size, "%s", kGameConfigFileName);
  // snprintf returns the length it needed without the terminator, so w equal to size is already
  // cut off. The bare name has 13 characters and needs a size of 14.
  if (w < 0 || static_cast<size_t>(w) >= size) {
    out[0] = 0;
    return 0;
  }
  return 1;
}

bool GameConfigHasSaneDisplay(const GameConfig& c) {
  const auto depth = [](int32_t bits) { return bits == 16 || bits == 24 || bits == 32; };
  return c.width >= 1 && c.width <= 16384 && c.height >= 1 && c.height <= 16384 && depth(c.colourDepth) &&
         depth(c.zDepth);
}

const char* GameConfigReadResultText(GameConfigReadResult result) {
  switch (result) {
    case GAMECONFIG_READ_OK: return "was read";
    case GAMECONFIG_READ_NO_FILE: return "is missing or cannot be read";
    case GAMECONFIG_READ_SHORT_CRC:
    case GAMECONFIG_READ_SHORT_RECORD: return "is too short (damaged)";
    case GAMECONFIG_READ_BAD_CRC: return "fails its check (damaged)";
    case GAMECONFIG_READ_NOT_A_FILE: return "is not a regular file";
    case GAMECONFIG_READ_NO_DISPLAY: return "holds no usable display mode (damaged)";
  }
  // Reached only by a value outside the enum. Leaving out a default case lets the compiler warn
  // when a new result has no text.
  return "cannot be used";
}

int ReadGameConfigAtStartup(GameConfig* config, char* pathOut, size_t pathSize, GameConfigReadResult* resultOut) {
  // Needed before the read as well as after a failure, because ReadGameConfigFile starts from the
  // record's current bytes.
  GameConfigSetGameDefaults(config);
  // The launcher keeps paths of up to 260 bytes; the game reads the same, so
  // both always agree on the file.
  char folder[260] = "";
  // Without the key, folder stays empty and the path becomes the bare file name in the current
  // directory.
  if (OSRegKey* key = osRegOpenKey(OS_HKEY_LOCAL_MACHINE, kProductRegistryKey)) {
    osRegReadString(key, "Location", folder, sizeof folder);
    osRegCloseKey(key);
  }
  char path[300];
  GameConfigReadResult result = GAMECONFIG_READ_NO_FILE;
  if (GameConfigFilePath(folder, path, sizeof path)) {
    result = ReadGameConfigFile(path, config);
    // A matching CRC is not enough: 124 zero bytes store CRC 0 and compute CRC 0, but their width
    // of 0 fails here.
    if (result == GAMECONFIG_READ_OK && !GameConfigHasSaneDisplay(*config)) result = GAMECONFIG_READ_NO_DISPLAY;
  }
  // Filled in on success and failure alike; path is an empty string if GameConfigFilePath could
  // not fit it.
  if (pathOut && pathSize) std::snprintf(pathOut, pathSize, "%s", path);
  if (resultOut) *resultOut = result;
  if (result == GAMECONFIG_READ_OK) return 1;
  // Nothing of a record that failed is trusted: the defaults stand.
  GameConfigSetGameDefaults(config);
  return 0;
}
