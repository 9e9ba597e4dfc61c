// The configuration store: registry, language, loading and saving.
#include <sys/stat.h>

#include <cstring>

#include "launcher_fixture.h"
#include "tools/assetkit/config_writer.h"

namespace {

using ConfigStore = LauncherTest;

// Register leaves out an empty location but still writes the language, so the machine key exists
// with 1031 alone. The result 1036 shows that a key without a location is passed over as a whole:
// its language is not mixed with the user key's folder.
TEST_F(ConfigStore, MachineRootFirstThenUserRoot) {
  Register(OS_HKEY_LOCAL_MACHINE, "", 1031);  // the key without a location
  Register(OS_HKEY_CURRENT_USER, install + "/", 1036);
  CLauncherConfig c;
  c.ReadRegistry();
  EXPECT_TRUE(c.LocationFound());
  EXPECT_EQ(std::string(c.InstallFolder()), install);  // the trailing separator goes
  EXPECT_EQ(c.Language(), 1036);
  EXPECT_EQ(c.ConfigFilePath(), install + "/QW2Config.cfg");

  // The user key is still there, so this shows the machine root winning as soon as it has a
  // location. The call writes to the same machine key as before, and 7 replaces its 1031.
  Register(OS_HKEY_LOCAL_MACHINE, "/opt/qw2", 7);  // primary language only: German
  CLauncherConfig m;
  m.ReadRegistry();
  EXPECT_EQ(std::string(m.InstallFolder()), "/opt/qw2");
  EXPECT_EQ(m.Language(), 1031);
}

// The registry store is a new folder for each test, so without a call to Register neither root
// holds the key.
TEST_F(ConfigStore, WithoutTheKeyTheFolderIsTheCurrentOne) {
  CLauncherConfig c;
  c.ReadRegistry();
  EXPECT_FALSE(c.LocationFound());
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(std::string(c.InstallFolder()), cwd);
  EXPECT_EQ(c.Language(), LAUNCHER_ENGLISH);
  // The launcher then says the game is not installed, and shows no window.
  CLauncher& l = Make();
  EXPECT_FALSE(l.CheckInstalled());
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, En(TXT_NOT_INSTALLED));
}

// The slash and kFolderSize letters make a path one character longer than kFolderSize, even before
// its terminator. It has to count as missing, since a path cut to fit would name some other
// folder.
TEST_F(ConfigStore, LocationTooLongForItsBufferCountsAsMissing) {
  Register(OS_HKEY_LOCAL_MACHINE, "/" + std::string(CLauncherConfig::kFolderSize, 'x'));
  CLauncherConfig c;
  c.ReadRegistry();
  EXPECT_FALSE(c.LocationFound());
}

// A Windows language id holds the primary language in its low ten bits and the region above them.
// So 2060 (0x80C, Belgian French) has the same low bits as 1036 (0x40C) and gets the French texts,
// and 2064 gets the Italian of 1040. Dutch, 1043, has no texts of its own and falls back to
// English, 1033, with the same game index 10 as 2057.
TEST_F(ConfigStore, LanguageOfTheTextsAndOfTheGame) {
  struct Case {
    int registered;
    uint16_t texts;
    int32_t gameIndex;
  } cases[] = {{7, 1031, 2}, {2057, 1033, 10}, {3082, 3082, 3}, {2060, 1036, 1}, {2064, 1040, 4}, {1043, 1033, 10}};
  for (const Case& c : cases) {
    Register(OS_HKEY_LOCAL_MACHINE, install, c.registered);
    CLauncherConfig part;
    part.ReadRegistry();
    EXPECT_EQ(part.Language(), c.texts) << c.registered;
    // Save fills in the language index itself, as the record goes in all zero. The other zeros
    // pass through Save and Load without a box, so the message about values out of range, tested
    // further down, does not come from here.
    GameConfig record{};
    ASSERT_TRUE(part.Save(&record, ui));
    EXPECT_EQ(record.languageIndex, c.gameIndex) << c.registered;
    GameConfig loaded{};
    ASSERT_TRUE(part.Load(&loaded, ui));
    EXPECT_EQ(loaded.languageIndex, c.gameIndex);
  }
  // The boxes are not cleared between the cases, so this one check covers every save and load
  // above.
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(ConfigStore, SaveAndLoadRoundTrip) {
  CLauncher& l = Start();
  l.OnCommand(DLG_VIDEO_SOUND, IDC_Z24);
  l.OnSelection(DLG_VIDEO_SOUND, IDC_RESOLUTION, 2);  // 1024 x 768
  l.OnCommand(DLG_VIDEO_SOUND, IDC_ANTIALIASING);
  l.OnSelection(DLG_VIDEO_SOUND, IDC_SOUND_DEVICE, 1);
  l.OnCommand(DLG_MAIN, IDC_SAVE_QUIT);
  EXPECT_TRUE(l.Closed());
  EXPECT_TRUE(started.empty());
  // This must be a copy: the next Make destroys this launcher and the record inside it.
  const GameConfig saved = l.Record();
  EXPECT_EQ(saved.width, 1024);
  EXPECT_EQ(saved.zDepth, 24);
  ASSERT_EQ(FileBytes().size(), kGameConfigFileSize);

  ui.boxes.clear();
  CLauncher& again = Make();
  ASSERT_TRUE(again.InitDialogs());
  EXPECT_TRUE(ui.boxes.empty());
  // Comparing the bytes covers the whole record, including fields that no control in this test has
  // touched.
  EXPECT_EQ(0, std::memcmp(&again.Record(), &saved, sizeof saved));
  // Leaving without saving is offered because a good file was loaded; on a first run the same
  // button is disabled.
  EXPECT_TRUE(again.Dialog(DLG_MAIN)[IDC_QUIT_NO_SAVE].enabled);
  EXPECT_EQ(again.Dialog(DLG_VIDEO_SOUND)[IDC_RESOLUTION].selected, 2);
  EXPECT_TRUE(again.Dialog(DLG_VIDEO_SOUND)[IDC_Z24].checked);
  EXPECT_FALSE(again.Dialog(DLG_VIDEO_SOUND)[IDC_Z32].checked);
  EXPECT_TRUE(again.Dialog(DLG_VIDEO_SOUND)[IDC_ANTIALIASING].checked);
  EXPECT_EQ(again.Dialog(DLG_VIDEO_SOUND)[IDC_SOUND_DEVICE].selected, 1);
}

TEST_F(ConfigStore, FirstRunShowsDefaultsAndMustSave) {
  CLauncher& l = Start();
  EXPECT_TRUE(ui.boxes.empty());  // a missing file is not reported
  const GameConfig& r = l.Record();
  EXPECT_EQ(r.width, 640);
  EXPECT_EQ(r.height, 480);
  // The record also stores the sum of the two sizes, here 640 + 480 = 1120.
  EXPECT_EQ(r.widthPlusHeight, 1120);
  EXPECT_EQ(r.colourDepth, 32);
  EXPECT_EQ(r.shadows, 1);
  EXPECT_EQ(r.adapter.data1, 0x1111u);
  // The default sound device is the fixture's second entry, Speakers: the first entry, Default,
  // has an all-zero id and is not what the record takes.
  EXPECT_EQ(r.soundDevice.data1, 0xA1u);
  EXPECT_EQ(0, std::memcmp(r.keyBindings, kLauncherDefaultBindings, sizeof r.keyBindings));
  EXPECT_FALSE(l.Dialog(DLG_MAIN)[IDC_QUIT_NO_SAVE].enabled);
  EXPECT_TRUE(l.Dialog(DLG_MAIN)[IDC_SAVE_QUIT].enabled);
  // The record holds the defaults here, yet a missing file does not set this state.
  EXPECT_FALSE(l.UsingDefaults());
  l.OnCommand(DLG_MAIN, IDC_QUIT_NO_SAVE);  // disabled: nothing happens
  EXPECT_FALSE(l.Closed());
}

TEST_F(ConfigStore, MalformedFilesGiveTheirMessageAndTheDefaults) {
  assetkit::ConfigValues v;
  v.width = 1024;
  v.height = 768;
  std::vector<uint8_t> good = assetkit::ConfigFile(v);
  std::vector<uint8_t> damaged = good;
  // One flipped bit leaves the length right, so only the check value can give the damage away.
  damaged[30] ^= 0x40;
  std::vector<uint8_t> foreign(124, 0x5A);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    // Only files that end too early are reported. One of full length that fails its check is
    // dropped without a box, and the defaults apply in all four cases.
    int message;  // 0: none
  } cases[] = {
      {"bad CRC", damaged, 0},
      {"foreign", foreign, 0},
      {"short CRC", std::vector<uint8_t>(good.begin(), good.begin() + 2), TXT_LOAD_SHORT_CRC},
      {"short record", std::vector<uint8_t>(good.begin(), good.begin() + 100), TXT_LOAD_SHORT_RECORD},
  };
  Register(OS_HKEY_LOCAL_MACHINE, install);
  for (const Case& c : cases) {
    // Writing truncates the file, so nothing of the good one saved at the end of the previous pass
    // is left behind a shorter case.
    WriteFile(c.bytes);
    ui.boxes.clear();
    CLauncher& l = Make();
    ASSERT_TRUE(l.InitDialogs()) << c.what;
    if (c.message) {
      ASSERT_EQ(ui.boxes.size(), 1u) << c.what;
      EXPECT_EQ(ui.boxes[0].caption, En(TXT_LOAD_CAPTION));
      EXPECT_EQ(ui.boxes[0].text, En(c.message));
    } else {
      EXPECT_TRUE(ui.boxes.empty()) << c.what;
    }
    EXPECT_EQ(l.Record().width, 640) << c.what;
    EXPECT_EQ(l.Record().keyBindings[KEYSLOT_FORWARD], 0x81000411u);
    EXPECT_FALSE(l.Dialog(DLG_MAIN)[IDC_QUIT_NO_SAVE].enabled) << c.what;
    // Saving writes a good file again.
    l.OnCommand(DLG_MAIN, IDC_SAVE_QUIT);
    // The file is read back with the plain reader and not through a launcher, which would hide a
    // bad file behind its defaults.
    GameConfig check{};
    EXPECT_EQ(ReadGameConfigFile(FilePath().c_str(), &check), GAMECONFIG_READ_OK);
  }
}

// A record whose check passes may still hold values no control can set (an
// all-zero file passes its check): the launcher names them, takes their
// defaults and keeps the rest, and Save and Run stay available.
TEST_F(ConfigStore, ValuesOutOfRangeAreNamedAndTakeTheirDefaults) {
  // The size is valid on purpose: it must survive while the three bad details beside it are
  // replaced.
  assetkit::ConfigValues odd;
  odd.width = 1024;
  odd.height = 768;
  odd.antialiasing = -5;
  odd.shadows = 1234;
  odd.shadowDetail = -9;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::string named;
    // Shadows show the difference between keeping and replacing. 0 is a valid setting, so the
    // all-zero file keeps it, while 1234 is not and becomes the default 1. In the same way a width
    // of 0 becomes 640 and 1024 stays.
    int32_t width, shadows;  // what the record keeps or takes
  } cases[] = {
      {"all zero", std::vector<uint8_t>(124, 0),
       En(TXT_RESOLUTION) + ", " + En(TXT_SCREEN_DEPTH) + ", " + En(TXT_Z_DEPTH), 640, 0},
      {"odd details", assetkit::ConfigFile(odd),
       En(TXT_ANTIALIASING) + ", " + En(TXT_SHADOWS) + ", " + En(TXT_SHADOW_DETAIL), 1024, 1},
  };
  Register(OS_HKEY_LOCAL_MACHINE, install);
  for (const Case& c : cases) {
    WriteFile(c.bytes);
    ui.boxes.clear();
    CLauncher& l = Make();
    ASSERT_TRUE(l.InitDialogs()) << c.what;
    // All the corrected values share one box, with their names joined by commas, however many
    // there are.
    ASSERT_EQ(ui.boxes.size(), 1u) << c.what;
    EXPECT_EQ(ui.boxes[0].caption, En(TXT_LOAD_CAPTION));
    EXPECT_EQ(ui.boxes[0].text, FormatText(En(TXT_VALUES_CORRECTED), {c.named})) << c.what;
    const GameConfig& r = l.Record();
    EXPECT_EQ(r.width, c.width) << c.what;
    EXPECT_EQ(r.colourDepth, 32) << c.what;
    EXPECT_EQ(r.zDepth, 32) << c.what;
    EXPECT_EQ(r.antialiasing, 0) << c.what;
    EXPECT_EQ(r.shadows, c.shadows) << c.what;
    EXPECT_EQ(r.shadowDetail, 0) << c.what;
    LauncherDialog& page = l.Dialog(DLG_VIDEO_SOUND);
    EXPECT_NE(page[IDC_RESOLUTION].items[0], En(TXT_NO_MODE)) << c.what;
    EXPECT_TRUE(page[IDC_COLOUR32].checked) << c.what;
    EXPECT_EQ(page[IDC_SHADOW_DETAIL].selected, 0) << c.what;
    EXPECT_TRUE(l.Dialog(DLG_MAIN)[IDC_SAVE_QUIT].enabled) << c.what;
    EXPECT_TRUE(l.Dialog(DLG_MAIN)[IDC_RUN].enabled) << c.what;
    // What is saved is a record the game can use.
    l.OnCommand(DLG_MAIN, IDC_SAVE_QUIT);
    GameConfig check{};
    EXPECT_EQ(ReadGameConfigFile(FilePath().c_str(), &check), GAMECONFIG_READ_OK);
    // The check value alone would not prove this, since the all-zero file passes it too.
    EXPECT_TRUE(GameConfigHasSaneDisplay(check)) << c.what;
    EXPECT_EQ(check.shadowDetail, 0) << c.what;
  }
}

// A pipe under the file's name would block the launcher's start for ever if
// it were opened: it counts as no file, and saving puts a file in its place.
TEST_F(ConfigStore, ASettingsFileThatIsAPipeIsNotOpened) {
  Register(OS_HKEY_LOCAL_MACHINE, install);
  // Opening a pipe to read waits until something opens it to write. Nothing does so here, so a
  // launcher that opened it would hang this test and not merely fail it.
  ASSERT_EQ(mkfifo(FilePath().c_str(), 0600), 0);
  CLauncher& l = Make();
  ASSERT_TRUE(l.InitDialogs());
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(l.Record().width, 640);
  // Saving has to replace the pipe, not write into it, because opening it to write would wait for
  // a reader in the same way.
  l.OnCommand(DLG_MAIN, IDC_SAVE_QUIT);
  GameConfig check{};
  EXPECT_EQ(ReadGameConfigFile(FilePath().c_str(), &check), GAMECONFIG_READ_OK);
}

TEST_F(ConfigStore, FailedSaveSaysSoAndKeepsTheOldFile) {
  CLauncher& l = Start();
  l.OnCommand(DLG_MAIN, IDC_SAVE_QUIT);
  const std::vector<uint8_t> old = FileBytes();
  ASSERT_EQ(old.size(), kGameConfigFileSize);

  CLauncher& second = Make();
  ASSERT_TRUE(second.InitDialogs());
  // Entry 3 is 1280 x 960 while the saved file holds the default 640 x 480. The new record
  // therefore differs from the old one, and unchanged bytes at the end prove that nothing was
  // written.
  second.OnSelection(DLG_VIDEO_SOUND, IDC_RESOLUTION, 3);
  // The scratch file cannot be made: a folder stands in its place.
  const std::string scratch = FilePath() + "." + std::to_string(getpid()) + ".new";
  // The name must match the one the save builds, process id included; otherwise the save would
  // succeed and the test would check nothing.
  ASSERT_EQ(mkdir(scratch.c_str(), 0700), 0);
  ui.boxes.clear();
  second.OnCommand(DLG_MAIN, IDC_SAVE_QUIT);
  rmdir(scratch.c_str());
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].caption, En(TXT_SAVE_CAPTION));
  EXPECT_EQ(ui.boxes[0].text, En(TXT_SAVE_CANNOT_OPEN));
  EXPECT_EQ(FileBytes(), old);
}

}  // namespace
