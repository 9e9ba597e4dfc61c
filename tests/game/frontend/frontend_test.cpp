// The front end on the demo data, in this process: from the Boot state
// through the mode sequence to the title screen, the profile prompt, the main
// menu and a walk through the pages with the keyboard, checking what is on
// screen; and table tests of the page rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "engine/actor/zactor.h"
#include "engine/display/font.h"
#include "engine/display/zdisplay.h"
#include "engine/input/zinput.h"
#include "engine/kernel/zfiles.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zmaths.h"
#include "engine/kernel/zresource.h"
#include "engine/sound/zsound.h"
#include "game/config/keybinding_input.h"
#include "game/audio/audiostream.h"
#include "game/audio/speechstream.h"
#include "game/frontend/credits.h"
#include "game/frontend/frontend.h"
#include "game/frontend/saveload.h"
#include "game/shell/bootgamestate.h"
#include "game/shell/control.h"
#include "game/shell/gameconfig.h"
#include "game/shell/gamemain.h"
#include "game/shell/gameoptions.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestatestack.h"
#include "game/shell/gamestats.h"
#include "game/shell/loadingspinner.h"
#include "game/shell/package.h"
#include "game/shell/resources.h"
#include "game/shell/resourcestringtable.h"
#include "platform/audio/audio.h"
#include "platform/input/input.h"
#include "shell_fixture.h"
#include "tools/assetkit/package_writer.h"
#include "tools/assetkit/stringtable_writer.h"
#include "tools/demodata/demodata.h"

namespace {

int64_t sClock = 0;
int64_t readClock(void*) { return sClock; }

// The back buffer as last captured (rows from the top, 0xRRGGBB).
std::vector<uint32_t> sShot(640 * 480);

void capture() {
  int32_t w, h, bits = 0, five, pitch;
  auto* p = static_cast<uint8_t*>(zLockSurface(zdDisplayState.backBuffer, &w, &h, &bits, &five, &pitch));
  for (int32_t y = 0; y < 480; ++y)
    for (int32_t x = 0; x < 640; ++x) {
      uint32_t v = 0;
      if (p != nullptr && x < w && y < h) std::memcpy(&v, p + ptrdiff_t(y) * pitch + x * 4, 4);
      sShot[size_t(y) * 640 + size_t(x)] = v & 0xFFFFFF;
    }
  zUnlockSurface(zdDisplayState.backBuffer);
}

uint32_t pixel(int32_t x, int32_t y) { return sShot[size_t(y) * 640 + size_t(x)]; }

// The share of pixels of a square around (x, y) whose colour leans to one
// channel: 0 red, 1 green, 2 blue.
float share(int32_t cx, int32_t cy, int channel) {
  int hits = 0, all = 0;
  for (int y = cy - 6; y <= cy + 6; ++y)
    for (int x = cx - 6; x <= cx + 6; ++x) {
      const uint32_t v = pixel(x, y);
      const int c[3] = {int((v >> 16) & 255), int((v >> 8) & 255), int(v & 255)};
      const int other1 = c[(channel + 1) % 3], other2 = c[(channel + 2) % 3];
      if (c[channel] > other1 + 24 && c[channel] > other2 + 24) ++hits;
      ++all;
    }
  return float(hits) / float(all);
}

// A layout point (640 x 480 units, y up) as a pixel of the 640 x 480 screen.
// Pixels of a box (screen pixels, rows from the top) with a channel above 100.
int lit(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  int n = 0;
  for (int32_t y = y0; y <= y1; ++y)
    for (int32_t x = x0; x <= x1; ++x) {
      const uint32_t v = pixel(x, y);
      if (((v >> 16) & 255) > 100 || ((v >> 8) & 255) > 100 || (v & 255) > 100) ++n;
    }
  return n;
}

int32_t px(float x) { return int32_t(320.0f + x); }
int32_t py(float y) { return int32_t(240.0f - y); }

class FrontEndRun : public shelltest::GameObjectsTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(GameObjectsTest::SetUp());
    ASSERT_NO_FATAL_FAILURE(startGame());
    TheFrameTimer->readClock = readClock;
    sClock = zkGetTicks();
    TheSaveLoad = new CSaveLoad;
  }
  // Frames of 20 ms; only the last three are drawn when `draw` is set (drawing
  // every frame in software would make the walk slow).
  void frames(int n, bool draw = false) {
    for (int i = 0; i < n && TheGameStateStack->current != nullptr; ++i) {
      sClock += zkMsToTicks(20.0f);
      SkipRenderFrames = draw ? 0 : 1;
      GameFrame();
    }
    SkipRenderFrames = 0;
  }
  bool framesUntil(const std::string& text, int limit) {
    for (int i = 0; i < limit; ++i) {
      if (TheGameStateStack->current == nullptr) return logged(text);
      frames(1);
      if (logged(text)) return true;
      zkSleep(1);
    }
    return false;
  }
  // A key pressed for one frame, then `after` frames.
  void press(uint8_t key, int after = 30) {
    piScriptKey(key, true);
    frames(1);
    piScriptKey(key, false);
    frames(after);
  }
  // Escape back to a page made earlier: its menu settled and taking input.
  void backTo(COverlayMenu* menu) {
    press(PIK_ESCAPE, 1);
    settle(menu);
    ASSERT_TRUE(menu->inputEnabled);
  }
  // Boot, the mode sequence, the title and the profile prompt shown.
  void toProfilePrompt() {
    GameStateRequest r{};
    r.stateId = GAMESTATE_BOOT;
    TheGameStateStack->RequestState(&r);
    TheGameStateStack->Update();
    ASSERT_TRUE(framesUntil("FrontEndGameState: title screen", 60000)) << log();
    ASSERT_NE(TheFrontEnd, nullptr);
    press(PIK_RETURN, 5);
    ASSERT_EQ(TheFrontEnd->mode, FEMODE_LOAD_PROFILE);
  }
  // The same with the prompt answered "no".
  void toMainMenu() {
    ASSERT_NO_FATAL_FAILURE(toProfilePrompt());
    press(PIK_ESCAPE, 1);
    ASSERT_TRUE(framesUntil("FrontEndGameState: main menu", 20)) << log();
    settle(TheFrontEnd->mainMenu->menu);
  }
  // Frames until the menu takes input again after a page change (its items
  // have arrived), then a few more.
  void settle(COverlayMenu* menu) {
    for (int i = 0; i < 300 && menu != nullptr && (!menu->inputEnabled || menu->inputDelay > 0.0f); ++i) frames(1);
    frames(15);
    drawNow();
    frames(1);
    drawNow();
  }
  // Draws the current state into the back buffer as a frame does, twice, so
  // that whichever buffer the device has just presented holds the drawing.
  void drawNow() {
    for (int i = 0; i < 3; ++i) {
      zdPresentFrame(0, 0, 0, 128, 0);
      ASSERT_TRUE(zdBeginScene());
      TheGameStateStack->current->Render();
      zdEndScene();
    }
    capture();
  }
};

TEST_F(FrontEndRun, FromStartUpThroughTheTitleToEveryPage) {
  GameStateRequest r{};
  r.stateId = GAMESTATE_BOOT;
  TheGameStateStack->RequestState(&r);
  TheGameStateStack->Update();
  ASSERT_TRUE(framesUntil("FrontEndGameState: title screen", 60000)) << log();
  // The sequence: publisher's logo, developer's logo, the notice, the string
  // table, the first intro.
  const char* const order[] = {"requesting video 1", "requesting video 0", "showing the notice",
                               "LoadStringTable: general\\stringtable_uk", "requesting video 2", "title screen"};
  size_t at = 0;
  for (const char* line : order) {
    const size_t found = log().find(line, at);
    ASSERT_NE(found, std::string::npos) << line << "\n" << log();
    at = found;
  }
  FrontEndGameState* fe = TheFrontEnd;
  ASSERT_NE(fe, nullptr);
  // Something unlocked to look at.
  GameTotalsRecord().words[GSW_MUGSHOTS] = 1 << 2;
  GameTotalsRecord().words[GSW_EVIDENCE] = 1;
  press(PIK_RETURN, 5);
  ASSERT_TRUE(logged("FrontEndGameState: loading the profile"));
  // The profile prompt shows its question above its two answers, "No" above
  // "Yes", left-aligned a little left of the centre, on black once the title
  // has faded out.
  frames(60);
  drawNow();
  const int32_t left = px(-30);
  ASSERT_NE(TheSaveLoad->loadTitle, nullptr);
  EXPECT_EQ(std::u16string(TheSaveLoad->loadTitle->GetText()), FeText("STR_SAVELOAD_LOAD_QUESTION"));
  EXPECT_EQ(std::u16string(TheSaveLoad->saveTitle->GetText()), FeText("STR_SAVELOAD_SAVE_QUESTION"));
  EXPECT_GT(lit(left, py(40) - 14, left + 200, py(40) + 14), 100) << "the question";
  EXPECT_EQ(lit(left - 100, py(40) - 60, left + 140, py(40) - 22), 0) << "above the question";
  EXPECT_EQ(lit(left - 100, py(40) - 14, left - 3, py(40) + 14), 0) << "left of the question";
  EXPECT_GT(lit(left, py(10) - 12, left + 30, py(10) + 12), 40) << "No";
  EXPECT_GT(lit(left, py(-20) - 12, left + 40, py(-20) + 12), 60) << "Yes";
  EXPECT_EQ(lit(left - 100, py(-20) + 14, left + 140, py(-20) + 60), 0) << "below the answers";
  EXPECT_EQ(lit(left - 100, py(10) - 14, left - 3, py(-20) + 14), 0) << "left of the answers";
  press(PIK_ESCAPE, 1);
  ASSERT_TRUE(framesUntil("FrontEndGameState: main menu", 20)) << log();
  frames(120);

  // The main menu: New highlighted, Continue and Quick play skipped (nothing
  // to continue, no progress), the quit icon (blue, unselected) at its place.
  MenuPage* main = fe->mainMenu;
  ASSERT_NE(main, nullptr) << log();
  ASSERT_TRUE(main->menu->inputEnabled);
  EXPECT_EQ(main->menu->current, main->items[0]);
  frames(30);
  drawNow();
  EXPECT_GT(share(px(-77), py(70 - 44 * 5), 2), 0.3f) << "quit icon";
  EXPECT_LT(share(px(-77), py(70 - 44 * 5), 0), 0.1f);
  press(PIK_DOWN);
  EXPECT_EQ(main->menu->current, main->items[3]);

  // Options, then controls and back, then audio and back.
  press(PIK_RETURN, 1);
  MenuPage* options = fe->options;
  settle(options->menu);
  ASSERT_TRUE(options->menu->inputEnabled);
  EXPECT_FALSE(main->menu->inputEnabled);
  EXPECT_GT(share(px(-77), py(52 - 44 * 2), 2), 0.3f) << "memory card icon";
  press(PIK_RETURN, 1);
  settle(fe->controls->menu);
  ASSERT_TRUE(fe->controls->menu->inputEnabled);
  EXPECT_GT(share(px(-77), py(52 - 44), 2), 0.3f) << "sensitivity icon";
  ASSERT_NO_FATAL_FAILURE(backTo(options->menu));
  press(PIK_DOWN);
  press(PIK_RETURN, 1);
  settle(fe->audio->menu);
  ASSERT_TRUE(fe->audio->menu->inputEnabled);
  EXPECT_GT(share(px(-77), py(48 - 65 * 3), 2), 0.3f) << "subtitles icon";
  ASSERT_NO_FATAL_FAILURE(backTo(options->menu));
  ASSERT_NO_FATAL_FAILURE(backTo(main->menu));

  // Police HQ: the statistics, the evidence page with mugshots, the credits.
  press(PIK_DOWN);
  EXPECT_EQ(main->menu->current, main->items[4]);
  press(PIK_RETURN, 1);
  MenuPage* hq = fe->policeHQ;
  settle(hq->menu);
  ASSERT_TRUE(hq->menu->inputEnabled);
  EXPECT_GT(share(px(-77), py(52 - 44 * 4), 2), 0.3f) << "credits icon";
  press(PIK_DOWN);
  press(PIK_DOWN);
  press(PIK_RETURN, 1);
  settle(fe->statsMenu);
  frames(80);
  drawNow();
  ASSERT_TRUE(fe->statsMenu->inputEnabled);
  EXPECT_TRUE(fe->statsMenu->IsShown());
  EXPECT_NE(pixel(px(125), py(-160)), 0u) << "the down arrow";
  ASSERT_NO_FATAL_FAILURE(backTo(hq->menu));
  press(PIK_UP);
  press(PIK_UP);
  press(PIK_RETURN, 1);
  MenuPage* evidence = fe->evidence;
  settle(evidence->menu);
  ASSERT_TRUE(evidence->menu->inputEnabled);
  press(PIK_DOWN);
  EXPECT_EQ(evidence->menu->current, evidence->items[1]) << "mugshots (one unlocked)";
  press(PIK_RETURN, 1);
  settle(fe->mugshotsMenu);
  frames(80);
  drawNow();
  ASSERT_TRUE(fe->mugshotsMenu->inputEnabled);
  EXPECT_GT(share(px(-150), py(0), 1), 0.3f) << "the first villain's portrait";
  ASSERT_NO_FATAL_FAILURE(backTo(evidence->menu));
  press(PIK_DOWN);
  press(PIK_RETURN, 1);
  settle(fe->viewers[0].menu);
  ASSERT_TRUE(fe->viewers[0].menu->inputEnabled) << "the evidence viewer";
  press(PIK_ESCAPE, 1);
  settle(evidence->menu);
  ASSERT_NO_FATAL_FAILURE(backTo(hq->menu));
  for (int i = 0; i < 3; ++i) press(PIK_DOWN);  // the cheats item is skipped: none unlocked
  EXPECT_EQ(hq->menu->current, hq->items[4]);
  press(PIK_RETURN, 30);
  ASSERT_NE(fe->credits, nullptr);
  EXPECT_TRUE(fe->credits->running);
  press(PIK_ESCAPE, 10);  // inside the first two seconds: ignored
  EXPECT_TRUE(fe->credits->running);
  frames(60);
  press(PIK_ESCAPE, 1);
  EXPECT_FALSE(fe->credits->running);
  settle(hq->menu);
  EXPECT_TRUE(hq->menu->inputEnabled);
}

// ---- The profile prompt answered yes: the save interface's own screens --------

// The save interface draws its messages while the game updates, between the
// frame's present and its scene; what it drew shows in the frame's picture.
// Rows (pixels from the top) of the message and of its two answers.
constexpr int32_t kMessageRow = 190, kConfirmRow = 340, kBackRow = 365;

// Lit pixels in a band of rows around `row` across the message boxes, and
// those that are near white (the answers are white, not dimmed).
int litRow(int32_t row) { return lit(px(-200), row - 12, px(200), row + 12); }
int whiteRow(int32_t row) {
  int n = 0;
  for (int32_t y = row - 12; y <= row + 12; ++y)
    for (int32_t x = px(-200); x <= px(200); ++x) {
      const uint32_t v = pixel(x, y);
      if (((v >> 16) & 255) > 200 && ((v >> 8) & 255) > 200 && (v & 255) > 200) ++n;
    }
  return n;
}

class ProfileLoadRun : public FrontEndRun {
 protected:
  // A save file as the engine writes it: the value 4 and the body's CRC, then
  // the payload; `damage` flips a byte of the body after the CRC was taken.
  void writeSave(bool damage, int32_t version = kSaveVersion) {
    CSaveLoad source;
    source.BuildPayload();
    source.payload.version = version;
    uint8_t header[8];
    const uint32_t four = 4, crc = zkUpdateCRC(&source.payload, sizeof source.payload, 0);
    std::memcpy(header, &four, 4);
    std::memcpy(header + 4, &crc, 4);
    std::string bytes(reinterpret_cast<const char*>(header), 8);
    bytes.append(reinterpret_cast<const char*>(&source.payload), sizeof source.payload);
    if (damage) bytes[100] = char(bytes[100] ^ 0x5A);
    writeFile("Quellwick2A", bytes);
  }
  // The prompt answered yes, until the interface reaches `status`.
  // The main menu, then Options, Load/Save and the "Save" entry highlighted.
  void toSaveEntry() {
    ASSERT_NO_FATAL_FAILURE(toMainMenu());
    FrontEndGameState* fe = TheFrontEnd;
    press(PIK_DOWN);
    press(PIK_RETURN, 1);
    settle(fe->options->menu);
    press(PIK_DOWN);
    press(PIK_DOWN);
    press(PIK_RETURN, 1);
    settle(fe->loadSave->menu);
    press(PIK_DOWN);
  }
  void answerYesUntil(const std::string& status) {
    ASSERT_NO_FATAL_FAILURE(toProfilePrompt());
    press(PIK_RETURN, 1);
    ASSERT_TRUE(logged("prompt answered yes")) << log();
    ASSERT_TRUE(framesUntil("-> " + status, 120)) << log();
  }
  // Frames until a message has faded in, the last one drawn and captured.
  void showMessage() {
    frames(40);
    frames(1, true);
    capture();
  }
  // A save with the options and totals changed, the originals put back.
  void writeChangedSave(int32_t version) {
    TheGameOptions->subtitles = 1;
    GameStatsRecords[2].words[0] = 1234;
    writeSave(false, version);
    TheGameOptions->subtitles = 0;
    GameStatsRecords[2].words[0] = 0;
    LoadedProgress = 0;
  }
  // From the slot list: the saved slot picked, "Load complete" answered.
  void pickAndContinue() {
    press(PIK_LSHIFT, 1);
    ASSERT_TRUE(framesUntil("-> ZGAMESAVE_LOADOK", 10)) << log();
    showMessage();
    EXPECT_GT(litRow(kMessageRow), 200) << "Load complete";
    EXPECT_GT(whiteRow(kConfirmRow), 40) << "Continue, in white";
    EXPECT_EQ(LoadedProgress, 0) << "nothing restored before the player continues";
    press(PIK_LSHIFT, 1);
    ASSERT_EQ(TheSaveLoad->state, CSaveLoad::RESULT);
  }
  // The result page once it has faded in: on screen, with `text`.
  void expectResult(const std::u16string& text) {
    showMessage();
    ASSERT_NE(TheSaveLoad->resultText, nullptr);
    EXPECT_EQ(std::u16string(TheSaveLoad->resultText->GetText()), text);
    EXPECT_TRUE(TheSaveLoad->resultPage->IsShown());
    EXPECT_GT(litRow(kMessageRow), 200) << "the result page";
  }
};

TEST_F(ProfileLoadRun, NothingSavedShowsTheMessageAndBackReturnsToTheMenu) {
  LoadedProgress = 0;
  ASSERT_NO_FATAL_FAILURE(answerYesUntil("ZGAMESAVE_LOADNOTFOUND"));
  showMessage();
  EXPECT_GT(litRow(kMessageRow), 300) << "No saved game was found";
  EXPECT_GT(whiteRow(kBackRow), 40) << "Back, in white";
  EXPECT_EQ(litRow(kConfirmRow - 5), 0) << "no confirm answer";
  // Select does nothing here; back leaves for the main menu.
  press(PIK_LSHIFT, 5);
  EXPECT_EQ(TheFrontEnd->mode, FEMODE_LOAD_PROFILE);
  press(PIK_ESCAPE, 1);
  ASSERT_TRUE(framesUntil("FrontEndGameState: main menu", 20)) << log();
  EXPECT_EQ(TheSaveLoad->state, CSaveLoad::IDLE);
  EXPECT_EQ(LoadedProgress, 0);
}

TEST_F(ProfileLoadRun, ASavedProfileLoadsAndTheFrontEndGoesOn) {
  writeChangedSave(kSaveVersion);
  // The slots are listed (the saved one highlighted); select picks it.
  ASSERT_NO_FATAL_FAILURE(answerYesUntil("ZGAMESAVE_LOADYN"));
  showMessage();
  EXPECT_GT(share(px(-40), py(40), 1), 0.1f) << "Game A, valid (highlighted)";
  ASSERT_NO_FATAL_FAILURE(pickAndContinue());
  EXPECT_EQ(LoadedProgress, 1);
  EXPECT_EQ(TheGameOptions->subtitles, 1);
  EXPECT_EQ(GameStatsRecords[2].words[0], 1234);
  expectResult(FeText("STR_MCARDPC_LOADCOMPLETE"));
  ASSERT_TRUE(framesUntil("FrontEndGameState: main menu", 200)) << log();
  EXPECT_FALSE(TheSaveLoad->resultPage->IsShown());
}

// The slot list says which buttons answer it: under the list, the select
// line and the back line, each with its button's picture.
TEST_F(ProfileLoadRun, TheSlotListShowsTheButtonsThatAnswerIt) {
  writeChangedSave(kSaveVersion);
  ASSERT_NO_FATAL_FAILURE(answerYesUntil("ZGAMESAVE_LOADYN"));
  showMessage();
  EXPECT_EQ(CSaveLoad::ButtonPicture('O'), PadIcons[3]);
  EXPECT_EQ(CSaveLoad::ButtonPicture('R'), PadIcons[2]);
  EXPECT_EQ(CSaveLoad::ButtonPicture('C'), PadIcons[0]);
  EXPECT_EQ(CSaveLoad::ButtonPicture('X'), nullptr);
  // Pictures: lit pixels that are not the white of the text.
  const auto picture = [](int32_t row) {
    int n = 0;
    for (int32_t y = row - 10; y <= row + 10; ++y)
      for (int32_t x = px(-100); x <= px(10); ++x) {
        const uint32_t v = pixel(x, y);
        const int r = int((v >> 16) & 255), g = int((v >> 8) & 255), b = int(v & 255);
        if (r + g + b > 150 && (r < 200 || g < 200 || b < 200)) ++n;
      }
    return n;
  };
  for (int32_t row : {370, 400}) {
    EXPECT_GT(lit(px(20), row - 12, px(200), row + 12), 60) << "the line's text at " << row;
    EXPECT_GT(picture(row), 300) << "the button's picture at " << row;
  }
  ASSERT_NO_FATAL_FAILURE(pickAndContinue());
}

TEST_F(ProfileLoadRun, ASaveOfAnotherVersionIsNotAppliedAndSaysSo) {
  writeChangedSave(kSaveVersion - 1);
  ASSERT_NO_FATAL_FAILURE(answerYesUntil("ZGAMESAVE_LOADYN"));
  ASSERT_NO_FATAL_FAILURE(pickAndContinue());
  EXPECT_EQ(LoadedProgress, 0);
  EXPECT_EQ(TheGameOptions->subtitles, 0);
  EXPECT_EQ(GameStatsRecords[2].words[0], 0);
  expectResult(u"Your save game is from an old version, please delete it.");
  ASSERT_TRUE(framesUntil("FrontEndGameState: main menu", 200)) << log();
}

// A save whose check holds but whose values play never makes (written by
// hand): what it restores is brought into range, and the statistics page
// shows no negative count.
TEST_F(ProfileLoadRun, ASaveWithValuesOutOfRangeIsBroughtIntoRange) {
  GameOptions& o = *TheGameOptions;
  const GameOptions before = o;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  o.musicVolume = nan;
  o.sfxVolume = 1e30f;
  o.speechVolume = -3.0f;
  o.sensitivity = 7.0f;
  o.invertY = 9;
  o.controllerLayout = 9;
  GameStats& totals = GameStatsRecords[2];
  for (int i = 0; i < 92; ++i) totals.words[i] = 0;
  for (int i = GSW_KILLS; i < GSW_KILLS + 14; ++i) totals.words[i] = INT32_MAX;
  for (int i = GSW_SHOTS; i < GSW_SHOTS + 14; ++i) totals.words[i] = INT32_MAX;
  totals.words[GSW_ARRESTS] = -5;
  totals.words[GSW_FAVOURITE] = 99;
  totals.words[GSW_PROGRESS] = INT32_MIN;
  totals.words[GSW_CHALLENGES] = 1000;
  totals.words[GSW_MUGSHOTS] = -1;  // every bit: a mask, kept
  std::memcpy(&totals.words[53], &nan, 4);
  writeSave(false);
  o = before;
  totals.Clear();
  LoadedProgress = 0;

  ASSERT_NO_FATAL_FAILURE(answerYesUntil("ZGAMESAVE_LOADYN"));
  ASSERT_NO_FATAL_FAILURE(pickAndContinue());
  ASSERT_EQ(LoadedProgress, 1);
  EXPECT_TRUE(logged("options of the save were out of range")) << log();
  EXPECT_TRUE(logged("statistics of the save's record 2 were out of range")) << log();
  EXPECT_FLOAT_EQ(o.musicVolume, GameOptions().musicVolume) << "no number: the default";
  EXPECT_FLOAT_EQ(o.sfxVolume, 1.0f);
  EXPECT_FLOAT_EQ(o.speechVolume, 0.0f);
  EXPECT_FLOAT_EQ(o.sensitivity, 1.0f);
  EXPECT_EQ(o.invertY, 1);
  EXPECT_EQ(o.controllerLayout, 0);
  EXPECT_EQ(totals.words[GSW_ARRESTS], 0);
  EXPECT_GE(totals.words[GSW_FAVOURITE], 0);
  EXPECT_LE(totals.words[GSW_FAVOURITE], 13);
  EXPECT_EQ(totals.words[GSW_PROGRESS], 0);
  EXPECT_EQ(totals.words[GSW_CHALLENGES], 5);
  EXPECT_EQ(totals.words[GSW_MUGSHOTS], -1);
  EXPECT_EQ(totals.PlayTime(), 0.0f);
  int64_t kills = 0;
  for (int i = GSW_KILLS; i < GSW_KILLS + 14; ++i) kills += totals.words[i];
  EXPECT_LE(kills, int64_t(INT32_MAX)) << "the page's sum fits";

  // The statistics page: every count it shows is a number of 0 or more.
  FrontEndGameState* fe = TheFrontEnd;
  if (fe->statsMenu == nullptr) fe->BuildGameStatsPage();
  fe->FillGameStatsValues();
  for (int i = 0; i < 19; ++i) {
    if (i >= 7 && i <= 12) continue;  // the weapon's name and the ratings
    const std::u16string text = fe->statValues[i]->GetText();
    EXPECT_EQ(text.find(u'-'), std::u16string::npos) << "row " << i;
  }
  o = before;
  totals.Clear();
  GameStatsRecords[3].Clear();
}

TEST_F(ProfileLoadRun, ADamagedSaveIsReportedAndBackReturnsToTheMenu) {
  writeSave(true);
  LoadedProgress = 0;
  ASSERT_NO_FATAL_FAILURE(answerYesUntil("ZGAMESAVE_LOADYN"));
  press(PIK_LSHIFT, 1);
  ASSERT_TRUE(framesUntil("-> ZGAMESAVE_LOADFAILEDCRC", 10)) << log();
  showMessage();
  EXPECT_GT(litRow(kMessageRow), 300) << "The saved game is damaged";
  EXPECT_GT(whiteRow(kBackRow), 40) << "Back";
  press(PIK_ESCAPE, 1);
  ASSERT_TRUE(framesUntil("FrontEndGameState: main menu", 20)) << log();
  EXPECT_EQ(LoadedProgress, 0);
}

TEST_F(ProfileLoadRun, SavingFromTheMenuAsksThenSavesAndSaysSo) {
  ASSERT_NO_FATAL_FAILURE(toSaveEntry());
  FrontEndGameState* fe = TheFrontEnd;
  // The accept that picks "Save" opens the question; it does not answer it.
  press(PIK_RETURN, 30);
  ASSERT_EQ(fe->mode, FEMODE_AFTER_SAVE);
  EXPECT_EQ(TheSaveLoad->state, CSaveLoad::SAVE_CONFIRM);
  EXPECT_FALSE(logged("prompt answered yes"));
  press(PIK_RETURN, 1);
  ASSERT_TRUE(framesUntil("-> ZGAMESAVE_SAVEYN", 60)) << log();
  // A slot, then the interface's own question with its two answers.
  press(PIK_LSHIFT, 1);
  showMessage();
  EXPECT_GT(litRow(kMessageRow), 200) << "Save your progress?";
  EXPECT_GT(whiteRow(kConfirmRow), 40) << "Save";
  EXPECT_GT(whiteRow(kBackRow), 40) << "Back";
  press(PIK_LSHIFT, 1);
  ASSERT_TRUE(framesUntil("-> ZGAMESAVE_SAVEOK", 10)) << log();
  std::ifstream saved(folder() + "Quellwick2A", std::ios::binary | std::ios::ate);
  EXPECT_EQ(int(saved.tellg()), 8 + 800);
  showMessage();
  EXPECT_GT(litRow(kMessageRow), 200) << "Save complete";
  press(PIK_LSHIFT, 1);
  ASSERT_EQ(TheSaveLoad->state, CSaveLoad::RESULT);
  expectResult(FeText("STR_MCARDPC_SAVECOMPLETE"));
  for (int i = 0; i < 200 && fe->mode != FEMODE_MENUS; ++i) frames(1);
  EXPECT_EQ(fe->mode, FEMODE_MENUS);
  EXPECT_EQ(TheSaveLoad->state, CSaveLoad::IDLE);
}

TEST_F(ProfileLoadRun, TheSaveQuestionAnswersWithTheHighlightedItem) {
  ASSERT_NO_FATAL_FAILURE(toSaveEntry());
  press(PIK_RETURN, 30);
  ASSERT_EQ(TheSaveLoad->state, CSaveLoad::SAVE_CONFIRM);
  // "Yes" is highlighted; down moves to "No", and accept answers with it.
  COverlayMenu* page = TheSaveLoad->savePage;
  ASSERT_NE(page, nullptr);
  ASSERT_NE(page->current, nullptr);
  EXPECT_EQ(page->current->identifier, 1);
  press(PIK_DOWN);
  EXPECT_EQ(page->current->identifier, 0);
  press(PIK_RETURN, 1);
  EXPECT_TRUE(logged("prompt answered no")) << log();
  EXPECT_FALSE(logged("prompt answered yes"));
  frames(40);
  EXPECT_EQ(TheSaveLoad->state, CSaveLoad::IDLE);
  EXPECT_FALSE(logged("-> ZGAMESAVE_SAVEYN")) << "nothing was saved";
}

// Every Load and Save from the menu asks first, whatever the answer to the
// one before: "No" leaves nothing behind that answers the next question.
TEST_F(ProfileLoadRun, EveryLoadAndSaveAsksItsQuestion) {
  toMainMenu();
  FrontEndGameState* fe = TheFrontEnd;
  press(PIK_DOWN);
  press(PIK_RETURN, 1);
  settle(fe->options->menu);
  press(PIK_DOWN);
  press(PIK_DOWN);
  press(PIK_RETURN, 1);
  settle(fe->loadSave->menu);
  // Load is the first item, Save the second.
  const bool saves[] = {true, false, true, true, false, false};
  for (size_t i = 0; i < sizeof saves / sizeof saves[0]; ++i) {
    const bool save = saves[i];
    const std::string trial = std::to_string(i) + (save ? " save" : " load");
    COverlayMenuItem* want = fe->loadSave->items[save ? 1 : 0];
    if (fe->loadSave->menu->current != want) press(save ? PIK_DOWN : PIK_UP);
    ASSERT_EQ(fe->loadSave->menu->current, want) << trial;
    log().clear();
    press(PIK_RETURN, 40);
    EXPECT_EQ(fe->mode, save ? FEMODE_AFTER_SAVE : FEMODE_AFTER_LOAD) << trial;
    EXPECT_EQ(TheSaveLoad->state, save ? CSaveLoad::SAVE_CONFIRM : CSaveLoad::LOAD_CONFIRM) << trial << "\n" << log();
    EXPECT_FALSE(logged("prompt answered")) << trial << "\n" << log();
    press(PIK_ESCAPE, 1);
    EXPECT_TRUE(logged("prompt answered no")) << trial;
    EXPECT_EQ(TheSaveLoad->state, CSaveLoad::IDLE) << trial;
    settle(fe->loadSave->menu);
    ASSERT_TRUE(fe->loadSave->menu->inputEnabled) << trial;
    ASSERT_EQ(fe->mode, FEMODE_MENUS) << trial;
  }
}

// ---- Table tests on the built pages ------------------------------------------

TEST_F(FrontEndRun, StageAvailabilityFollowsTheProgressCount) {
  toMainMenu();
  FrontEndGameState* fe = TheFrontEnd;
  struct Case {
    int32_t progress;
    bool quick;
    std::vector<int> stages;  // stage-list entries open
    std::vector<int> acts;    // quick-play acts open
    bool actOneWhole;
  } cases[] = {{0, false, {}, {}, false},
               {1, true, {0}, {0}, false},
               {2, true, {0, 1}, {0}, true},
               {4, true, {0, 1, 3}, {0, 1}, true}};
  for (const Case& c : cases) {
    GameTotalsRecord().words[GSW_PROGRESS] = c.progress;
    fe->UpdateStageAvailability();
    EXPECT_EQ(fe->mainMenu->items[2]->selectable != 0, c.quick) << c.progress;
    if (c.progress == 0) continue;
    for (int e = 0; e < 18; ++e) {
      if (fe->stageItems[e] == nullptr) continue;
      const bool open = std::find(c.stages.begin(), c.stages.end(), e) != c.stages.end();
      EXPECT_EQ(fe->stageItems[e]->selectable != 0, open) << "progress " << c.progress << " entry " << e;
      if (!open) {
        EXPECT_EQ(std::u16string(fe->stageLabels[e]->text), u"?????");
      }
    }
    for (int a = 0; a < 5; ++a) {
      const bool open = std::find(c.acts.begin(), c.acts.end(), a) != c.acts.end();
      EXPECT_EQ(fe->actItems[a]->selectable != 0, open) << "progress " << c.progress << " act " << a;
    }
    EXPECT_EQ(fe->acts[0]->items[2]->selectable != 0, c.actOneWhole) << c.progress;
  }
}

// Texts from the character name table and the string tables go into fixed
// buffers: a table of overlong texts fills each buffer to its end and no
// further.
TEST_F(FrontEndRun, OverlongTableTextsAreCutToTheirBuffers) {
  toMainMenu();
  FrontEndGameState* fe = TheFrontEnd;
  assetkit::StringTableWriter w;
  const std::string longText(700, 'x');
  std::string index = "{ STR_COLT45_NAME = 0, STR_CASH_NAME = 0, STR_FRONTEND_DESC_SENSITIVITY = 0,";
  for (int i = 0; i < 60; ++i) w.AddUtf8("STR_LONG" + std::to_string(i), longText);
  index += " }";
  assetkit::PackageWriter p(9);
  assetkit::AddStringTables(p, "longtable.txt", {{0, w}});
  p.AddFile("longtable.h", assetkit::Bytes(index.begin(), index.end()));
  const assetkit::Bytes image = p.Build();
  void* block = zkHeapAlloc(unsigned(image.size()), "test", __LINE__, 0x2001);
  std::memcpy(block, image.data(), image.size());
  ZPackage* package = zFixupPackage("longtable", 0, block, uint32_t(image.size()));
  ASSERT_NE(package, nullptr);
  ASSERT_EQ(zLoadPackageResources(package, 1u << ZRESOURCETYPE_STAB, ZRESOURCE_GROUP_NONE, 0), 1);
  ResourceStringTable table(0, 0, "longtable.txt", "longtable.h", 1);
  ASSERT_TRUE(table.Load(package));
  ResourceStringTable* const kept = fe->characterTable;
  fe->characterTable = &table;
  GameTotalsRecord().words[GSW_MUGSHOTS] = 1 << 2;
  GameTotalsRecord().words[GSW_WEAPONS] = 1;
  GameTotalsRecord().words[GSW_EVIDENCE] = 1;
  GameTotalsRecord().words[GSW_FAVOURITE] = 0;
  const auto filled = [](const char16_t* buffer, size_t size) {
    EXPECT_EQ(size_t(zkWideLength(buffer)), size - 1);
  };
  for (int32_t weapons : {0, 1}) {
    fe->viewers[weapons].index = 0;
    fe->ComposeViewerText(weapons);
    filled(fe->viewers[weapons].buffer, std::size(fe->viewers[weapons].buffer));
  }
  fe->currentCharacter = 2;
  fe->ComposeMugshotText();
  filled(fe->fileBuffer, std::size(fe->fileBuffer));
  fe->FillGameStatsValues();
  filled(fe->statBuffers[7], std::size(fe->statBuffers[7]));
  fe->characterTable = kept;
  fe->FillGameStatsValues();
  // The sensitivity label takes its text from the language's table.
  ResourceStringTable* const language = CurrentStringTable;
  CurrentStringTable = &table;
  fe->WriteSensitivityText();
  CurrentStringTable = language;
  EXPECT_EQ(zkWideLength(fe->controls->labels[1]->GetText()), 127);
  fe->WriteSensitivityText();
  zkClosePackage(package, 0);
}

// Every statistics label ends before its value begins, however long the
// texts: the label runs right from x = 10, the value ends at x = 230.
TEST_F(FrontEndRun, StatisticsLabelsStayClearOfTheirValues) {
  toMainMenu();
  FrontEndGameState* fe = TheFrontEnd;
  ASSERT_NE(GameFont, nullptr);
  const auto width = [](COverlayText* t) {
    float w = 0.0f;
    zdGetTextSize(GameFont->font, t->GetText(), zkWideLength(t->GetText()), &w, nullptr, nullptr, nullptr);
    return w;
  };
  for (int32_t damage : {0, 1234567, 2147483647}) {
    GameTotalsRecord().words[GSW_DAMAGE] = damage;
    fe->FillGameStatsValues();
    for (int i = 0; i < 19; ++i) {
      COverlayText* label = fe->statLabels[i];
      COverlayText* value = fe->statValues[i];
      const float labelRight = 10.0f + width(label) * label->props[OVP_SCALE][0];
      const float valueLeft = 230.0f - width(value) * value->props[OVP_SCALE][0];
      EXPECT_LT(labelRight, valueLeft) << "row " << i << " damage " << damage;
      EXPECT_GT(label->props[OVP_SCALE][0], 0.0f) << "row " << i;
    }
  }
  GameTotalsRecord().words[GSW_DAMAGE] = 0;
  fe->FillGameStatsValues();
  // A label with room keeps its size.
  EXPECT_FLOAT_EQ(fe->statLabels[1]->props[OVP_SCALE][0], 1.0f);
}

class ViewerRun : public FrontEndRun {
 protected:
  // The models need the actor module, which the other runs do without.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(FrontEndRun::SetUp());
    ASSERT_EQ(zaInitActorModule(), 1);
  }
  void stopModules() override { zaShutdownActorModule(); }
};

// Pages built while the front end's package was not in memory (as after a
// stage) have no model instances: opening a viewer finds its models then, and
// the first one shows turned as the police HQ page prepared it (tilted, at
// the viewer's angle), not face-on until Up or Down is pressed.
TEST_F(ViewerRun, ViewersFindTheirModelsWhenOpened) {
  toMainMenu();
  FrontEndGameState* fe = TheFrontEnd;
  fe->ReleaseViewerModels();
  GameTotalsRecord().words[GSW_EVIDENCE] |= 1;
  GameTotalsRecord().words[GSW_WEAPONS] |= 1;
  for (int32_t weapons : {0, 1}) {
    ASSERT_EQ(fe->viewers[weapons].sources[0].instance, nullptr);
    // As the police HQ page's evidence item does before its page comes up.
    fe->PrepareViewer(weapons);
    fe->OpenViewer(weapons);
    const int count = weapons ? 14 : 15;
    for (int i = 0; i < count; ++i)
      EXPECT_NE(fe->viewers[weapons].sources[i].instance, nullptr) << (weapons ? "weapon " : "evidence ") << i;
    ZActorInstance* first = fe->viewers[weapons].sources[0].instance;
    ASSERT_NE(first, nullptr);
    ZQuaternion turned;
    zQuaternionFromAnglesXYZ(&turned, 0.610865f, fe->viewers[weapons].angle, 0.0f);
    EXPECT_FLOAT_EQ(first->orientation.x, turned.x) << (weapons ? "weapons" : "evidence");
    EXPECT_FLOAT_EQ(first->orientation.y, turned.y) << (weapons ? "weapons" : "evidence");
    EXPECT_FLOAT_EQ(first->orientation.z, turned.z) << (weapons ? "weapons" : "evidence");
    EXPECT_FLOAT_EQ(first->orientation.w, turned.w) << (weapons ? "weapons" : "evidence");
    fe->CloseViewer(weapons);
  }
}

TEST_F(FrontEndRun, CreditsRunTheirLengthAndPagesChangeOnTime) {
  toMainMenu();
  FrontEndGameState* fe = TheFrontEnd;
  ASSERT_NE(fe->credits, nullptr);
  EXPECT_EQ(fe->credits->lineCount, 215);
  EXPECT_EQ(CreditsListLength, 215);
  // A page of n items leaves in n x 0.12 + 0.12 s; the next page's input opens
  // after its last item's delay.
  MenuPage* from = fe->mainMenu;
  MenuPage* to = fe->options;
  fe->ChangePage(from, to, 0.0f);
  const float leave = 6 * 0.12f + 0.12f;
  EXPECT_FLOAT_EQ(from->menu->fadeDelay, leave);
  EXPECT_FLOAT_EQ(to->menu->inputDelay, leave + 2 * 0.12f);
  EXPECT_FALSE(from->menu->inputEnabled);
  EXPECT_TRUE(to->menu->inputEnabled);
  // The credits scroll from the bottom edge to 6600 units over 115 s and end
  // by themselves when the scroll arrives.
  fe->StartCredits();
  EXPECT_TRUE(fe->credits->running);
  COverlay* root = fe->credits->menu->root;
  ASSERT_TRUE(root->IsAnimating(OVP_POSITION));
  const COverlayAnimKey* key = root->animators[OVP_POSITION]->Front();
  EXPECT_FLOAT_EQ(key->duration, 115.0f);
  EXPECT_FLOAT_EQ(key->from[1], -240.0f);
  EXPECT_FLOAT_EQ(key->to[1], 6600.0f);
  frames(100);
  EXPECT_TRUE(fe->credits->running);
  root->FinishAnimation(OVP_POSITION);
  frames(1);
  EXPECT_FALSE(fe->credits->running);
}

TEST_F(FrontEndRun, SensitivityAndVolumeStepsClampAndTruncate) {
  toMainMenu();
  FrontEndGameState* fe = TheFrontEnd;
  MenuPage* controls = fe->controls;
  struct Step {
    float start;
    int steps;  // + right, - left
    int shown;  // percent
  } cases[] = {{0.5f, 0, 50}, {0.98f, 5, 100}, {0.02f, -5, 0}, {0.25f, 4, 28}};
  for (const Step& c : cases) {
    fe->workSensitivity = c.start;
    for (int i = 0; i < (c.steps < 0 ? -c.steps : c.steps); ++i)
      FrontEndGameState::OnControlsInput(fe, nullptr, OME_MOVE, controls->items[1], controls->items[1],
                                         c.steps < 0 ? 0 : 1);
    fe->WriteSensitivityText();
    char16_t expected[64];
    zkWideSprintf(expected, "%S : %d%%", FeText("STR_FRONTEND_DESC_SENSITIVITY"), c.shown);
    EXPECT_EQ(std::u16string(controls->labels[1]->text), std::u16string(expected)) << c.start << " " << c.steps;
  }
  // Volumes: music changes live and back restores it; effects on a copy.
  fe->OpenAudioPage();
  MenuPage* audio = fe->audio;
  TheGameOptions->musicVolume = 0.995f;
  const float before = 0.35f;
  fe->workMusic = before;
  FrontEndGameState::OnAudioInput(fe, nullptr, OME_MOVE, audio->items[0], audio->items[0], 1);
  EXPECT_FLOAT_EQ(TheGameOptions->musicVolume, 1.0f);
  EXPECT_EQ(std::u16string(fe->percentages[0]->text), u"100%");
  FrontEndGameState::OnAudioInput(fe, nullptr, OME_BUTTON_DOWN, nullptr, audio->items[0], 10);
  EXPECT_FLOAT_EQ(TheGameOptions->musicVolume, before);
  fe->workSfx = 0.005f;
  FrontEndGameState::OnAudioInput(fe, nullptr, OME_MOVE, audio->items[1], audio->items[1], 0);
  EXPECT_FLOAT_EQ(fe->workSfx, 0.0f);
  EXPECT_EQ(std::u16string(fe->percentages[1]->text), u"0%");
  EXPECT_FLOAT_EQ(TheGameOptions->sfxVolume, 1.0f) << "effects change only on accept";
}


// ---- The speech preview of the audio page's speech row ------------------------

constexpr const char* kPreviewLine = "s_fenwaldkillgeneric1.wav";

ZAudioStream* previewResource() {
  return reinterpret_cast<ZAudioStream*>(
      zFindResource(ZRESOURCETYPE_ASTR, zkStringCRC(kPreviewLine), 0, 0xFFFF, 0));
}

class SpeechPreviewRun : public FrontEndRun {
 protected:
  // Frames with the sound module's share: the streams are served and 20 ms of
  // output mixed before each. The loudest sample mixed.
  int audioFrames(int n) {
    int peak = 0;
    for (int i = 0; i < n; ++i) {
      zsPollAudioStreams();
      peak = std::max(peak, mixPeak());
      frames(1);
    }
    return peak;
  }
  // Frames until the preview has loaded (its stream, filled at once, waits
  // paused at the first sample).
  bool untilLoaded(const SpeechStream* s) {
    for (int i = 0; i < 600 && s->open && s->starting; ++i) audioFrames(1);
    return s->open && !s->starting;
  }
  // The loudest sample of the device's next 20 ms.
  static int mixPeak() {
    std::vector<int16_t> out(441 * 2);
    audio::Device* d = zsGetSoundDevice();
    if (d == nullptr) return 0;
    d->Mix(out.data(), 441);
    int peak = 0;
    for (int16_t v : out) peak = std::max(peak, v < 0 ? -int(v) : int(v));
    return peak;
  }
  // The engine's state of the preview's stream (0 when it has none).
  static int engineState(const SpeechStream* s) {
    return s != nullptr && s->stream != nullptr ? s->stream->GetStatus(nullptr, nullptr, nullptr, 0) : 0;
  }
  // One step of the speech row: 1 right, 0 left.
  static void speechStep(FrontEndGameState* fe, int direction) {
    MenuPage* audio = fe->audio;
    FrontEndGameState::OnAudioInput(fe, nullptr, OME_MOVE, audio->items[2], audio->items[2], direction);
  }
};

// The front end prepares the line paused, keeps it through the menus, gives
// all of it back when a state above takes over and prepares it again when it
// returns.
TEST_F(SpeechPreviewRun, PreparedPausedWhileActiveAndReleasedWhenDeactivated) {
  ASSERT_NO_FATAL_FAILURE(toMainMenu());
  FrontEndGameState* fe = TheFrontEnd;
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "after the intro" : "back from a stage");
    SpeechStream* s = fe->speechPreview;
    ASSERT_NE(s, nullptr) << log();
    ASSERT_NE(fe->speechPackage, nullptr);
    ASSERT_NE(fe->speechHandle, nullptr);
    EXPECT_TRUE(s->open);
    EXPECT_TRUE(s->paused);
    ASSERT_TRUE(untilLoaded(s));
    EXPECT_EQ(s->currentSegment, -1) << "nothing played yet";
    EXPECT_EQ(s->markerCount, 2);
    EXPECT_EQ(engineState(s), int(ZSTREAM_PAUSEDSTATE));
    EXPECT_EQ(mixPeak(), 0) << "silent until the speech row asks";
    EXPECT_NE(previewResource(), nullptr);
    fe->Deactivate();
    EXPECT_EQ(fe->speechPreview, nullptr);
    EXPECT_EQ(fe->speechHandle, nullptr);
    EXPECT_EQ(fe->speechPackage, nullptr);
    EXPECT_EQ(previewResource(), nullptr) << "the line's stream is freed with the front end";
    fe->mode = FEMODE_TITLE;
    fe->Activate();
  }
  EXPECT_FALSE(logged("*** WARNING ***")) << log();
}

// Every step of the speech row is heard at the new level: a waiting segment
// plays; steps while it loads or plays add nothing; after the last segment the
// line opens again paused and a step once it has loaded starts it over.
TEST_F(SpeechPreviewRun, EachSpeechStepPlaysOneSegmentAtTheNewVolume) {
  ASSERT_NO_FATAL_FAILURE(toMainMenu());
  FrontEndGameState* fe = TheFrontEnd;
  fe->OpenAudioPage();
  TheGameOptions->speechVolume = 0.5f;
  SpeechStream* s = fe->speechPreview;
  ASSERT_NE(s, nullptr) << log();
  struct Step {
    const char* what;
    int framesBefore;  // 20 ms frames before the step (a segment lasts 0.1 s)
    bool loadFirst;    // the line loaded before the step
    int direction;
    int segment;       // the stream's current segment after the step
    bool playing;
  } steps[] = {
      {"a step while the line loads adds nothing", 0, false, 1, -1, false},
      {"the first step once loaded plays the first segment", 0, true, 1, 0, true},
      {"a step while it plays adds nothing", 2, false, 1, 0, true},
      {"at its end the next step plays the second", 6, false, 0, 1, true},
      {"and the third", 6, false, 1, 2, true},
      {"after the last the line opens again, paused", 8, false, 1, -1, false},
      {"and the next step once loaded starts it over", 0, true, 0, 0, true},
  };
  float volume = TheGameOptions->speechVolume;
  for (const Step& c : steps) {
    SCOPED_TRACE(c.what);
    audioFrames(c.framesBefore);
    if (c.loadFirst) {
      ASSERT_TRUE(untilLoaded(s));
    }
    speechStep(fe, c.direction);
    volume += c.direction == 1 ? 0.01f : -0.01f;
    EXPECT_NEAR(TheGameOptions->speechVolume, volume, 1e-5f);
    EXPECT_TRUE(s->open);
    EXPECT_EQ(s->currentSegment, c.segment);
    EXPECT_EQ(!s->paused, c.playing);
    if (!c.playing) continue;
    EXPECT_EQ(engineState(s), int(ZSTREAM_PLAYING));
    const int peak = audioFrames(1);
    EXPECT_GT(peak, 300) << "heard at once";
    // The stream follows the live speech volume.
    int engineVolume = 0;
    s->stream->GetStatus(&engineVolume, nullptr, nullptr, 0);
    EXPECT_EQ(engineVolume, int(255.0f * TheGameOptions->speechVolume));
  }
  EXPECT_TRUE(logged("FrontEndGameState: speech preview plays segment 3 of 3")) << log();
  EXPECT_TRUE(logged("FrontEndGameState: speech preview finished"));
  // A segment's end pauses the line, silent until the next step.
  audioFrames(5);
  EXPECT_TRUE(s->paused);
  EXPECT_EQ(engineState(s), int(ZSTREAM_PAUSEDSTATE));
  EXPECT_EQ(audioFrames(5), 0);
}

// Without the package, or without the line in it, the front end says so once
// per activation and the speech row still sets the volume, silently.
TEST_F(SpeechPreviewRun, AMissingPackageOrLineLeavesTheSpeechRowSilent) {
  ASSERT_NO_FATAL_FAILURE(toMainMenu());
  FrontEndGameState* fe = TheFrontEnd;
  const std::string packagePath = folder() + "trash/tagen_uk.pc";
  struct Case {
    const char* what;
    bool writeEmptyPackage;
    const char* warning;
  } cases[] = {
      {"no package", false, "the speech preview's package \"trash\\tagen_uk\" did not open"},
      {"no line in the package", true, "no \"s_fenwaldkillgeneric1.wav\" in \"trash\\tagen_uk\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fe->Deactivate();
    std::remove(packagePath.c_str());
    if (c.writeEmptyPackage) {
      assetkit::PackageWriter w(zkStringCRC("trash\\tagen_uk") & 0x7FFFFFFFu);
      w.AddFile("placeholder.txt", assetkit::Bytes{'e', 'm', 'p', 't', 'y', '\n'});
      ASSERT_TRUE(w.Write(packagePath));
    }
    log().clear();
    fe->mode = FEMODE_TITLE;
    fe->Activate();
    EXPECT_TRUE(logged(c.warning)) << log();
    EXPECT_EQ(fe->speechPreview, nullptr);
    EXPECT_EQ(fe->speechPackage, nullptr) << "nothing held for a preview that cannot play";
    EXPECT_EQ(fe->speechHandle, nullptr);
    fe->OpenAudioPage();
    TheGameOptions->speechVolume = 0.5f;
    for (int i = 0; i < 3; ++i) {
      speechStep(fe, 1);
      audioFrames(2);
    }
    EXPECT_NEAR(TheGameOptions->speechVolume, 0.53f, 1e-5f);
    EXPECT_EQ(std::u16string(fe->percentages[2]->text), u"53%");
    EXPECT_FALSE(logged("speech preview opened")) << log();
    EXPECT_FALSE(logged("speech preview plays"));
  }
}

}  // namespace
