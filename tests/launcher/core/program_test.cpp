// Running the game, the texts.
#include <cstring>

#include "launcher_fixture.h"

namespace {

using Program = LauncherTest;

// Run is checked through its effects: the window is hidden, the launcher closed, the settings file
// written at its full size and one start recorded. A start is a pair of program path and command
// line, and the command line is empty here.
TEST_F(Program, RunSavesHidesAndStartsTheGameFromTheInstallFolder) {
  CLauncher& l = Start();
  l.OnCommand(DLG_MAIN, IDC_RUN);
  EXPECT_TRUE(l.Hidden());
  EXPECT_TRUE(l.Closed());
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].first, install + "/QWpc");
  EXPECT_EQ(started[0].second, "");
  EXPECT_EQ(FileBytes().size(), kGameConfigFileSize);
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(Program, GameThatCannotStartIsReportedWithItsPath) {
  startSucceeds = false;
  CLauncher& l = Start();
  l.OnCommand(DLG_MAIN, IDC_RUN);
  // A failed start does not bring the launcher back: it closes all the same, and the one message
  // box is what the user gets.
  EXPECT_TRUE(l.Closed());
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].caption, En(TXT_START_CAPTION));
  EXPECT_EQ(ui.boxes[0].text, "The program \"" + install + "/QWpc\" could not be started.");
}

TEST_F(Program, StartProcessRunsTheProgramInItsFolder) {
  const std::string script = install + "/QWpc";
  {
    // The inner block closes the stream before the script is run. Until then the text may still be
    // buffered, and Linux refuses to execute a file that is open for writing.
    std::ofstream f(script);
    f << "#!/bin/sh\necho \"$# $(pwd)\" > \"$(dirname \"$0\")/started.txt\"\n";
  }
  ASSERT_EQ(chmod(script.c_str(), 0755), 0);
  ASSERT_TRUE(StartProcess(script, ""));
  std::string line;
  // StartProcess does not hand back the script's output, so its file is polled: 6000 tries of 10
  // ms, about a minute at most.
  for (int i = 0; i < 6000 && line.empty(); ++i) {
    usleep(10000);
    std::ifstream f(install + "/started.txt");
    std::getline(f, line);
  }
  char real[4096];
  ASSERT_NE(realpath(install.c_str(), real), nullptr);
  // The leading 0 is the script's argument count: an empty command line must give no argument, not
  // one empty argument.
  EXPECT_EQ(line, std::string("0 ") + real);
  EXPECT_FALSE(StartProcess(install + "/missing", ""));
}

TEST_F(Program, TabsAndButtonsCarryTheirTexts) {
  CLauncher& l = Start();
  EXPECT_EQ(l.Dialog(DLG_TABHOST)[IDC_TAB].items, (std::vector<std::string>{"Video and Sound", "Controls"}));
  EXPECT_EQ(l.Dialog(DLG_MAIN)[IDC_RUN].text, "&Run Game with Current Settings");
  EXPECT_EQ(l.Dialog(DLG_MAIN)[IDC_QUIT_NO_SAVE].text, "Exit &without Saving");
  EXPECT_EQ(l.CurrentTab(), 0);
  l.OnSelection(DLG_TABHOST, IDC_TAB, 1);
  EXPECT_EQ(l.CurrentTab(), 1);
}

TEST_F(Program, GermanInstallShowsGermanTexts) {
  Register(OS_HKEY_LOCAL_MACHINE, install, 1031);
  CLauncher& l = Make();
  ASSERT_TRUE(l.InitDialogs());
  EXPECT_EQ(l.Dialog(DLG_CONTROLS)[1044].text, "Vorw\xC3\xA4rts");
  EXPECT_EQ(l.Dialog(DLG_MAIN)[IDC_RUN].text, LocalisedString(LAUNCHER_GERMAN, TXT_BUTTON_RUN));
}

TEST(LauncherTexts, EveryLanguageHasEveryText) {
  for (uint16_t lang : {LAUNCHER_GERMAN, LAUNCHER_FRENCH, LAUNCHER_ITALIAN, LAUNCHER_SPANISH}) {
    for (int n = 0; n < 100; ++n) {
      // English is the reference: an id must have a text in both languages or in neither, so gaps
      // in the numbering pass.
      bool english = !LocalisedString(LAUNCHER_ENGLISH, n).empty();
      EXPECT_EQ(english, !LocalisedString(lang, n).empty()) << lang << " " << n;
      // The same places for the values put in.
      std::string e = LocalisedString(LAUNCHER_ENGLISH, n), o = LocalisedString(lang, n);
      auto count = [](const std::string& s, const char* what) {
        int c = 0;
        for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++c;
        return c;
      };
      EXPECT_EQ(count(e, "%s"), count(o, "%s")) << lang << " " << n;
      EXPECT_EQ(count(e, "%d"), count(o, "%d")) << lang << " " << n;
    }
  }
  EXPECT_EQ(LocalisedString(LAUNCHER_ENGLISH, 4), "");
  EXPECT_EQ(LocalisedString(2057, TXT_TITLE), "");  // exactly that language
}

TEST(LauncherTexts, CutNeverSplitsACharacter) {
  // "Vorwärts": the ä takes two bytes.
  char buf[6];
  // Six bytes hold five of text and the terminator. "Vorw" takes four and the next character needs
  // two, which makes six, so the cut falls back to four.
  EXPECT_EQ(LoadLocalisedString(LAUNCHER_GERMAN, 25, buf, sizeof buf), 4);
  EXPECT_STREQ(buf, "Vorw");
  char one[1] = {'x'};
  // A buffer of one byte has room for the terminator alone, so the length is 0.
  EXPECT_EQ(LoadLocalisedString(LAUNCHER_ENGLISH, 25, one, 1), 0);
  EXPECT_EQ(one[0], 0);
  EXPECT_EQ(FormatText("%d x %d (100%%)", {"640", "480"}), "640 x 480 (100%)");
  EXPECT_EQ(FormatText("\"%s\"", {"%d"}), "\"%d\"");  // values are not formats
}

}  // namespace
