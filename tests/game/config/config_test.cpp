/*
 * Checks the game's 124-byte config file from raw bytes up to start-up: a 4-byte CRC followed by a
 * 120-byte record. Files built by the asset kit's separate writer feed the game's reader, so an
 * error shared by the game's own reader and writer would still show. Tests place bytes in
 * temporary folders, call the read or write functions and compare both the result code and the
 * record. The language and key tests work on lookup tables alone. The start-up tests also change
 * process-wide state, the current directory and an environment variable, so they must not run in
 * parallel threads.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/kernel/zkernel.h"
#include "game/config/gameconfig.h"
#include "game/config/keybinding_input.h"
#include "platform/os/registry.h"
#include "tools/assetkit/config_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Owns a fresh directory for one scope. The destructor deletes it with everything in it, so a test
// may leave files behind, but no process should still need the folder as its current directory by
// then.
class TempFolder {
 public:
  TempFolder() {
    // mkdtemp writes the unique name over the six X's, so this must be a writable array and not a
    // pointer to a literal.
    char buf[] = "/tmp/config-test-XXXXXX";
    if (mkdtemp(buf)) path_ = buf;
  }
  ~TempFolder() {
    std::string cmd = "rm -rf '" + path_ + "'";
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "cannot remove %s\n", path_.c_str());
  }
  const std::string& path() const { return path_; }
  std::string file(const char* name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Opening truncates an earlier file, so a loop can reuse one path with shorter contents. The
// stream closes on return, which flushes the bytes before the code under test reads them.
void writeBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened gives an empty vector, which the callers' size or content
// comparisons then report.
Bytes readBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Starts from the defaults and moves fields away from them, such as width 1024 against 640, so a
// load that left the defaults in place cannot pass for a successful one.
GameConfig sampleConfig() {
  GameConfig c;
  GameConfigSetGameDefaults(&c);
  c.adapter = {0x12345678u, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
  c.width = 1024;
  c.height = 768;
  // Kept in step with the two fields above: 1024 + 768 = 1792.
  c.widthPlusHeight = 1792;
  c.colourDepth = 16;
  c.zDepth = 24;
  c.antialiasing = 1;
  c.shadows = 0;
  c.shadowDetail = 2;
  c.soundDevice = {0xCAFEF00Du, 1, 2, {9, 8, 7, 6, 5, 4, 3, 2}};
  c.soundDisabled = 1;
  c.keyBindings[KEYSLOT_FIRE] = KEYCODE_WHEELDOWN;
  c.languageIndex = 3;
  return c;
}

TEST(GameConfigRecord, BytesMatchTheAssetKitsIndependentWriter) {
  assetkit::ConfigValues v;
  v.width = 1280;
  v.height = 960;
  v.colourDepth = 24;
  v.shadowDetail = 1;
  // The first three GUID fields are stored low byte first, so 78 56 34 12 reads as 0x12345678 and
  // BC 9A as 0x9ABC. The last eight bytes keep their order.
  v.adapter = {0x78, 0x56, 0x34, 0x12, 0xBC, 0x9A, 0xF0, 0xDE, 1, 2, 3, 4, 5, 6, 7, 8};
  v.keyBindings[KEYSLOT_SPARE] = 0x81000438u;
  v.languageIndex = 2;
  const Bytes file = assetkit::ConfigFile(v);
  ASSERT_EQ(file.size(), kGameConfigFileSize);

  GameConfig c;
  // Fills the record with a pattern so that a checked field the conversion fails to write shows up
  // as a wrong value.
  std::memset(&c, 0xAA, sizeof c);
  // The record starts after the 4 CRC bytes; passing the file's start would shift every field.
  GameConfigFromBytes(file.data() + 4, &c);
  EXPECT_EQ(c.adapter.data1, 0x12345678u);
  EXPECT_EQ(c.adapter.data2, 0x9ABC);
  EXPECT_EQ(c.adapter.data3, 0xDEF0);
  EXPECT_EQ(c.width, 1280);
  EXPECT_EQ(c.height, 960);
  // Not set in v above: the file must carry the sum 1280 + 960 = 2240.
  EXPECT_EQ(c.widthPlusHeight, 2240);
  EXPECT_EQ(c.colourDepth, 24);
  EXPECT_EQ(c.zDepth, 32);
  EXPECT_EQ(c.shadows, 1);
  EXPECT_EQ(c.shadowDetail, 1);
  EXPECT_EQ(c.keyBindings[KEYSLOT_FORWARD], 0x81000411u);
  EXPECT_EQ(c.keyBindings[KEYSLOT_SPARE], 0x81000438u);
  EXPECT_EQ(c.languageIndex, 2);

  uint8_t guid[16];
  GuidToBytes(c.adapter, guid);
  EXPECT_EQ(0, std::memcmp(guid, v.adapter.data(), 16));
  EXPECT_TRUE(IsSameGuid(GuidFromBytes(guid), c.adapter));

  // The way back: writing the parsed record must give the same 120 bytes, and their CRC must equal
  // the one the asset kit stored in front of them.
  uint8_t again[kGameConfigRecordSize];
  GameConfigToBytes(c, again);
  EXPECT_EQ(0, std::memcmp(again, file.data() + 4, sizeof again));
  EXPECT_EQ(GameConfigCRC(again, sizeof again, 0), assetkit::ReadU32(file.data()));
}

TEST(GameConfigRecord, CrcIsTheEnginesNameHash) {
  // A fixed expected value pins the algorithm itself; the comparisons below would still pass if
  // both implementations changed together. It runs ahead of zMakeCRCTable, so it does not count on
  // this test having made the engine's table.
  EXPECT_EQ(GameConfigCRC("123456789", 9, 0), 0x89A1897Fu);
  zMakeCRCTable();  // the engine makes its table at start-up
  uint8_t bytes[kGameConfigRecordSize];
  GameConfigToBytes(sampleConfig(), bytes);
  EXPECT_EQ(GameConfigCRC(bytes, sizeof bytes, 0), zkUpdateCRC(bytes, sizeof bytes, 0));
  // The third argument carries a running CRC: the result for bytes 0 to 59 seeds bytes 60 to 119,
  // and the two halves must equal one pass over all 120.
  EXPECT_EQ(GameConfigCRC(bytes + 60, 60, GameConfigCRC(bytes, 60, 0)), zkUpdateCRC(bytes, sizeof bytes, 0));
}

TEST(GameConfigRecord, GameDefaults) {
  GameConfig c;
  // Shows that the defaults do not depend on what the record held before, at least for the fields
  // checked below.
  std::memset(&c, 0x55, sizeof c);
  GameConfigSetGameDefaults(&c);
  EXPECT_EQ(c.width, 640);
  EXPECT_EQ(c.height, 480);
  EXPECT_EQ(c.widthPlusHeight, 1120);
  EXPECT_EQ(c.colourDepth, 32);
  EXPECT_EQ(c.zDepth, 32);
  EXPECT_EQ(c.shadows, 1);
  EXPECT_EQ(c.soundDisabled, 0);
  EXPECT_TRUE(IsSameGuid(c.adapter, ConfigGuid{}));
  EXPECT_TRUE(IsSameGuid(c.soundDevice, ConfigGuid{}));
  EXPECT_EQ(c.keyBindings[KEYSLOT_LOCK_ON], KEYCODE_NOTOFFERED);
  EXPECT_EQ(c.keyBindings[KEYSLOT_SPARE], 0x81000438u);
  EXPECT_EQ(c.languageIndex, 0);
}

TEST(GameConfigFile, SaveAndLoadRoundTrip) {
  TempFolder dir;
  char path[512];
  ASSERT_EQ(GameConfigFilePath(dir.path().c_str(), path, sizeof path), 1);
  const GameConfig saved = sampleConfig();
  ASSERT_EQ(WriteGameConfigFile(path, saved), GAMECONFIG_WRITE_OK);
  Bytes file = readBytes(path);
  ASSERT_EQ(file.size(), kGameConfigFileSize);
  // The stored CRC covers the 120 bytes after it and not its own four.
  EXPECT_EQ(assetkit::ReadU32(file.data()), GameConfigCRC(file.data() + 4, 120, 0));

  GameConfig loaded;
  GameConfigSetGameDefaults(&loaded);
  ASSERT_EQ(ReadGameConfigFile(path, &loaded), GAMECONFIG_READ_OK);
  // Compares the whole struct, so a member that sampleConfig changes but the file does not carry
  // would make this fail.
  EXPECT_EQ(0, std::memcmp(&loaded, &saved, sizeof loaded));
  // The game looks the name up in any case.
  std::string lower = dir.file("qw2config.cfg");
  EXPECT_EQ(ReadGameConfigFile(lower.c_str(), &loaded), GAMECONFIG_READ_OK);
}

TEST(GameConfigFile, PathJoinsFolderAndName) {
  struct Case {
    const char* folder;
    const char* path;
  } cases[] = {
      {"/games/qw2", "/games/qw2/QW2Config.cfg"},
      {"/games/qw2/", "/games/qw2/QW2Config.cfg"},
      {"/games/qw2\\", "/games/qw2/QW2Config.cfg"},
      {"", "QW2Config.cfg"},
      {nullptr, "QW2Config.cfg"},
  };
  // A trailing slash or backslash is not doubled, and an empty or null folder gives the bare name,
  // which is relative to the current directory.
  for (const Case& c : cases) {
    char out[64];
    EXPECT_EQ(GameConfigFilePath(c.folder, out, sizeof out), 1);
    EXPECT_STREQ(out, c.path);
  }
  // The joined path needs 21 bytes: 6 for the folder, 1 for the slash, 13 for the name and the
  // terminator. With too little room the result is 0 and an empty string, not a cut path that
  // might name another file.
  char tiny[8];
  EXPECT_EQ(GameConfigFilePath("/games", tiny, sizeof tiny), 0);
  EXPECT_STREQ(tiny, "");
}

TEST(GameConfigFileMalformed, ShortDamagedAndForeignFiles) {
  TempFolder dir;
  const std::string path = dir.file(kGameConfigFileName);
  const Bytes good = assetkit::ConfigFile(assetkit::ConfigValues{});
  Bytes damaged = good;
  // The width starts at byte 20, after the 4 CRC bytes and the 16-byte adapter identifier.
  damaged[20] ^= 0x01;  // one bit of the width
  Bytes foreign(500);
  // At 500 bytes this is longer than a config file, so it is the CRC that must refuse it and not a
  // lack of bytes.
  for (size_t i = 0; i < foreign.size(); ++i) foreign[i] = static_cast<uint8_t>(i * 7 + 3);
  struct Case {
    const char* what;
    Bytes bytes;
    // Fewer than 4 bytes is a short CRC; a full CRC with fewer than 120 bytes behind it is a short
    // record. The CRC is judged only once both are complete.
    GameConfigReadResult result;
  } cases[] = {
      {"empty", {}, GAMECONFIG_READ_SHORT_CRC},
      {"three bytes", Bytes(good.begin(), good.begin() + 3), GAMECONFIG_READ_SHORT_CRC},
      {"CRC only", Bytes(good.begin(), good.begin() + 4), GAMECONFIG_READ_SHORT_RECORD},
      {"one byte short", Bytes(good.begin(), good.end() - 1), GAMECONFIG_READ_SHORT_RECORD},
      {"damaged", damaged, GAMECONFIG_READ_BAD_CRC},
      {"stored CRC wrong", assetkit::ConfigFileWithCRC(0x12345678u, {}), GAMECONFIG_READ_BAD_CRC},
      {"foreign", foreign, GAMECONFIG_READ_BAD_CRC},
      {"good", good, GAMECONFIG_READ_OK},
  };
  for (const Case& c : cases) {
    writeBytes(path, c.bytes);
    GameConfig record = sampleConfig();
    EXPECT_EQ(ReadGameConfigFile(path.c_str(), &record), c.result) << c.what;
  }
  GameConfig record;
  EXPECT_EQ(ReadGameConfigFile(dir.file("absent.cfg").c_str(), &record), GAMECONFIG_READ_NO_FILE);
  EXPECT_EQ(ReadGameConfigFile(nullptr, &record), GAMECONFIG_READ_NO_FILE);

  // What was read goes over the record; the rest stays as it was.
  writeBytes(path, Bytes(good.begin(), good.begin() + 4 + 20));  // identifier and width
  record = sampleConfig();
  ASSERT_EQ(ReadGameConfigFile(path.c_str(), &record), GAMECONFIG_READ_SHORT_RECORD);
  // The file's 640 replaced the sample's 1024, while the height lay past the cut and kept the
  // sample's 768. A failed read can therefore leave a mixed record, so callers must check the
  // result before using it.
  EXPECT_EQ(record.width, 640);
  EXPECT_EQ(record.height, 768);
}

TEST(GameConfigFile, FailedSaveKeepsTheOldFile) {
  TempFolder dir;
  const std::string path = dir.file(kGameConfigFileName);
  const Bytes old = assetkit::ConfigFile(assetkit::ConfigValues{});
  writeBytes(path, old);
  // The scratch file cannot be made: a folder stands in its place.
  const std::string scratch = path + "." + std::to_string(getpid()) + ".new";
  // Blocks the save by taking its scratch name: the target path, the process id and ".new". If
  // WriteGameConfigFile names its scratch file differently, this line must follow, or the save
  // below succeeds and the test fails.
  ASSERT_EQ(mkdir(scratch.c_str(), 0700), 0);
  EXPECT_EQ(WriteGameConfigFile(path.c_str(), sampleConfig()), GAMECONFIG_WRITE_CANNOT_OPEN);
  EXPECT_EQ(readBytes(path), old);
  // Must go before the later save to the same path, which needs this name for its own scratch
  // file.
  rmdir(scratch.c_str());
  // A folder that does not exist.
  EXPECT_EQ(WriteGameConfigFile(dir.file("none/QW2Config.cfg").c_str(), sampleConfig()),
            GAMECONFIG_WRITE_CANNOT_OPEN);
  // The file as the game's reader names it is replaced, not doubled.
  std::rename(path.c_str(), dir.file("qw2config.cfg").c_str());
  // The path still has the mixed-case name, but only the lower-case file exists now, so the writer
  // has to find and replace that one.
  ASSERT_EQ(WriteGameConfigFile(path.c_str(), sampleConfig()), GAMECONFIG_WRITE_OK);
  EXPECT_EQ(readBytes(dir.file("qw2config.cfg")).size(), kGameConfigFileSize);
  struct stat st;
  // No second file may appear under the mixed-case name. This relies on a case-sensitive file
  // system.
  EXPECT_NE(stat(path.c_str(), &st), 0);
}

TEST(GameConfigLanguage, IndexTable) {
  ASSERT_EQ(kLanguageRowCount, 134);
  // Compares each pair once; with a repeated identifier the lookup could match two rows.
  for (int i = 0; i < kLanguageRowCount; ++i)
    for (int j = i + 1; j < kLanguageRowCount; ++j) EXPECT_NE(kLanguageRows[i].langId, kLanguageRows[j].langId);
  // The low 10 bits of an identifier are the primary language: 1031 is 0x407, so a bare 7 still
  // means German. An identifier that matches nothing gives index 18.
  struct Case {
    uint32_t id;
    int32_t index;
  } cases[] = {
      {1031, 2}, {1033, 10}, {1036, 1}, {1040, 4}, {3082, 3},  // the launcher's five
      {2057, 0}, {6153, 0}, {1034, 3},  {20490, 3}, {1043, 5}, {2077, 6}, {1035, 7}, {2068, 8},
      {1030, 9}, {13321, 10}, {1041, 11}, {2070, 12}, {1046, 13}, {1042, 14}, {5124, 15},
      {1054, 16}, {1037, 17}, {1025, 18}, {1111, 18},
      {7, 2},      // primary language only: German
      {9, 10},     // English (United States)
      {0x7C04, 18}, {12345, 18},  // not in the table
  };
  for (const Case& c : cases) EXPECT_EQ(LanguageIndexFromLangId(c.id), c.index) << c.id;
  const LanguageRow* row = nullptr;
  EXPECT_EQ(LanguageIndexFromLangId(1036, &row), 1);
  ASSERT_NE(row, nullptr);
  EXPECT_STREQ(row->code, "fr-FR");
  // The pointer still holds the French row from the call above; a failed lookup must set it to
  // null so that a caller cannot take a stale row.
  LanguageIndexFromLangId(12345, &row);
  EXPECT_EQ(row, nullptr);
  // 0 is the user's language.
  const char* saved = std::getenv("LC_ALL");
  // Copied because setenv may overwrite or invalidate the string that getenv returned.
  std::string keep = saved ? saved : "";
  // LC_ALL takes precedence over LANG and the other LC_ variables, so the machine's own settings
  // cannot change the result.
  setenv("LC_ALL", "it_IT.UTF-8", 1);
  EXPECT_EQ(LanguageIndexFromLangId(0), 4);
  // An unset variable is not the same as an empty one, so each is put back as it was for the tests
  // that follow.
  if (saved) setenv("LC_ALL", keep.c_str(), 1); else unsetenv("LC_ALL");
}

// Regional variants fold into one identifier: 5127 is 0x1407, primary language 7, and becomes
// 1031. Languages other than German, Spanish, French and Italian become 1033, as Dutch 1043 does.
TEST(GameConfigLanguage, LauncherTextLanguage) {
  struct Case {
    uint32_t id;
    uint16_t reduced;
  } cases[] = {
      {1031, 1031}, {5127, 1031}, {1034, 3082}, {20490, 3082}, {3082, 3082}, {1036, 1036}, {6156, 1036},
      {1040, 1040}, {2064, 1040}, {1033, 1033}, {2057, 1033}, {1043, 1033}, {1041, 1033}, {1024, 1033},
  };
  for (const Case& c : cases) EXPECT_EQ(ReduceLauncherLanguage(c.id), c.reduced) << c.id;
  // English of the United Kingdom is reduced to other-countries English.
  EXPECT_EQ(LanguageIndexFromLangId(ReduceLauncherLanguage(2057)), 10);
}

TEST(GameConfigKeys, CodesBecomeEngineInputIds) {
  struct Case {
    uint32_t code;
    uint32_t id;
  } cases[] = {
      {0x81000411u, ZIK_W},       {0x8100041Eu, ZIK_A},        {0x8100042Au, ZIK_LSHIFT},
      {0x81000439u, ZIK_SPACE},   {0x81000438u, ZIK_LALT},     {0x810004C8u, ZIK_UP},
      {KEYCODE_MOUSEBUTTON1, 2},  {KEYCODE_MOUSEBUTTON2, 3},   {KEYCODE_MOUSEBUTTON3, 4},
      {KEYCODE_WHEELUP, 7},       {KEYCODE_WHEELDOWN, 7},
      {KEYCODE_NOTOFFERED, 54},   {0x810004FFu, 54},           {KEYCODE_NONE, 54},
  };
  GameConfig c;
  GameConfigSetGameDefaults(&c);
  for (const Case& k : cases) {
    // The conversion overwrites the binding in place, so the code is set afresh for each case; a
    // second pass would take an input id for a key code. Both wheel directions become 7, so the
    // direction cannot be recovered afterwards.
    c.keyBindings[0] = k.code;
    ConvertKeyBindingsToInputIds(&c);
    EXPECT_EQ(c.keyBindings[0], k.id) << std::hex << k.code;
  }
}

// Gives each start-up test its own config home, install folder and current directory. A test that
// registers no location exercises the fallback to the current directory.
class GameConfigStartup : public ::testing::Test {
 protected:
  TempFolder config, install, work;
  std::string oldCwd;
  void SetUp() override {
    setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    char buf[4096];
    oldCwd = getcwd(buf, sizeof buf) ? buf : "/";
    ASSERT_EQ(chdir(work.path().c_str()), 0);
  }
  // Runs before the fixture's members are destroyed, so the process has left the work folder by
  // the time it is deleted.
  void TearDown() override { EXPECT_EQ(chdir(oldCwd.c_str()), 0); }
  // A failed ASSERT leaves only this helper and the test body carries on, so a later failure may
  // just follow from one here.
  void registerLocation(const std::string& folder) {
    OSRegKey* k = osRegCreateKey(OS_HKEY_LOCAL_MACHINE, kProductRegistryKey);
    ASSERT_NE(k, nullptr);
    ASSERT_EQ(osRegWriteString(k, "Location", folder.c_str()), 1);
    osRegCloseKey(k);
  }
};

TEST_F(GameConfigStartup, ReadsTheFileOfTheRegisteredFolder) {
  assetkit::ConfigValues v;
  v.width = 800;
  v.height = 600;
  writeBytes(install.file("QW2Config.cfg"), assetkit::ConfigFile(v));
  // The work folder holds no config file, so reading 800 by 600 proves that the registered folder
  // was used, here with a trailing slash.
  registerLocation(install.path() + "/");
  GameConfig c;
  EXPECT_EQ(ReadGameConfigAtStartup(&c), 1);
  EXPECT_EQ(c.width, 800);
  EXPECT_EQ(c.height, 600);
  EXPECT_EQ(c.keyBindings[KEYSLOT_SPARE], KEYCODE_NOTOFFERED);  // as the file says
}

TEST_F(GameConfigStartup, AFileThatFailsGivesTheDefaultsAndSaysWhy) {
  GameConfig defaults;
  GameConfigSetGameDefaults(&defaults);
  assetkit::ConfigValues v;
  v.width = 1024;
  const Bytes valid = assetkit::ConfigFile(v);
  Bytes changed = valid;
  changed[4 + 20] = 0x01;  // height 0x1E0 becomes 0x101: the check fails
  Bytes zeroFilled = valid;
  // With the CRC passing, only the check of the display values is left to refuse this record.
  std::fill(zeroFilled.begin(), zeroFilled.end(), 0);  // the CRC of 120 zeros is 0: the check passes
  Bytes oddDepth = valid;
  // Offset 28 in the record follows the identifier (16 bytes), width, height and their sum (4
  // bytes each).
  oddDepth[4 + 28] = 20;  // colour depth 20
  {
    uint8_t record[kGameConfigRecordSize];
    std::memcpy(record, &oddDepth[4], sizeof record);
    // Recomputes the CRC over the changed record and stores it low byte first. Without this the
    // case would stop at the CRC and never reach the display check.
    const uint32_t crc = GameConfigCRC(record, sizeof record, 0);
    for (int i = 0; i < 4; ++i) oddDepth[size_t(i)] = uint8_t(crc >> (8 * i));
  }
  struct Case {
    const char* name;
    const Bytes* file;  // null: no file
    GameConfigReadResult result;
  } cases[] = {
      {"missing", nullptr, GAMECONFIG_READ_NO_FILE},
      {"one byte changed", &changed, GAMECONFIG_READ_BAD_CRC},
      {"garbage", nullptr, GAMECONFIG_READ_BAD_CRC},
      {"zero-filled", &zeroFilled, GAMECONFIG_READ_NO_DISPLAY},
      {"colour depth 20", &oddDepth, GAMECONFIG_READ_NO_DISPLAY},
  };
  const Bytes garbage(124, 0x41);  // 1094795585 everywhere
  // The bytes are declared after the table, so the row starts as null and is filled in here. The
  // index must follow the "garbage" row if the table is reordered.
  cases[2].file = &garbage;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the previous case wrote, so a row without a file finds none wherever it stands
    // in the table.
    std::remove(work.file("QW2Config.cfg").c_str());
    if (c.file != nullptr) writeBytes(work.file("QW2Config.cfg"), *c.file);
    GameConfig read;
    char path[300] = "unset";
    // Starts as success so that a failure which forgets to report its reason is caught.
    GameConfigReadResult why = GAMECONFIG_READ_OK;
    EXPECT_EQ(ReadGameConfigAtStartup(&read, path, sizeof path, &why), 0);
    EXPECT_EQ(why, c.result);
    EXPECT_STREQ(path, "QW2Config.cfg") << "the current directory's file";
    // The changed-byte file still holds a width of 1024, so this fails if a field read before the
    // CRC check stays in the record.
    EXPECT_EQ(0, std::memcmp(&read, &defaults, sizeof read)) << "nothing of a failed record is used";
    EXPECT_NE(std::string(GameConfigReadResultText(why)), "");
  }
}

// A pipe, a folder or a device under the file's name is never opened: reading
// a pipe would wait for a writer for ever.
TEST_F(GameConfigStartup, OnlyARegularFileIsRead) {
  const std::string path = work.file("QW2Config.cfg");
  // Nothing opens the pipe for writing, so a reader that opened it in blocking mode would hang the
  // test instead of failing it.
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  GameConfig c;
  GameConfigReadResult why = GAMECONFIG_READ_OK;
  // The path output is optional: null with size 0 leaves it out while the reason is still
  // returned.
  EXPECT_EQ(ReadGameConfigAtStartup(&c, nullptr, 0, &why), 0);
  EXPECT_EQ(why, GAMECONFIG_READ_NOT_A_FILE);
  EXPECT_EQ(ReadGameConfigFile(path.c_str(), &c), GAMECONFIG_READ_NOT_A_FILE);
  std::remove(path.c_str());
  ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
  EXPECT_EQ(ReadGameConfigFile(path.c_str(), &c), GAMECONFIG_READ_NOT_A_FILE);
  rmdir(path.c_str());
}

TEST_F(GameConfigStartup, FolderTooLongForItsBufferIsNotUsed) {
  // Needed for the result of 1 below: the 301-character location must be passed over whole, and
  // start-up then finds this valid file.
  writeBytes(work.file("QW2Config.cfg"), assetkit::ConfigFile(assetkit::ConfigValues{}));
  registerLocation("/" + std::string(300, 'x'));
  GameConfig c;
  EXPECT_EQ(ReadGameConfigAtStartup(&c), 1);  // the current directory's file
}

}  // namespace
