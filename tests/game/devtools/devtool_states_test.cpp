// The developer states' rules: the object viewer's speed and animation
// stepping, the browsers' step timer, wrapping, grid rows and format texts,
// and the effect editor's key, parameter and menu rules with its script text
// read back by the effect-script reader.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "engine/actor/zactor.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zresource.h"
#include "game/devtools/browsers.h"
#include "game/devtools/conditionoverlay.h"
#include "game/devtools/debug.h"
#include "game/devtools/debugpages.h"
#include "game/devtools/effecteditor.h"
#include "game/devtools/objectviewer.h"
#include "game/fx/effectdata.h"
#include "game/fx/effectmanager.h"
#include "runtime/ctcondition.h"

namespace {

// ---- Object viewer ------------------------------------------------------------

TEST(ObjectViewerRules, AnimationSpeedFollowsTheTriggersWithinItsLimits) {
  struct Case {
    float speed, r1, l1, expected;
  } cases[] = {
      {1.0f, 32760.0f, 0.0f, 1.025f},   // full R1: +0.025 a frame
      {1.0f, 0.0f, 32760.0f, 0.975f},   // full L1: -0.025
      {1.0f, 16380.0f, 0.0f, 1.0125f},  // half pressed
      {2.99f, 32760.0f, 0.0f, 3.0f},    // stops at 3.0 (300%)
      {0.02f, 0.0f, 32760.0f, 0.01f},   // never below 1%
      {1.5f, 32760.0f, 32760.0f, 1.5f}, // both cancel
  };
  for (const Case& c : cases)
    EXPECT_NEAR(ViewerAnimationSpeed(c.speed, c.r1, c.l1), c.expected, 1e-5f) << c.speed << " " << c.r1 << " " << c.l1;
  float speed = 1.0f;
  for (int i = 0; i < 200; ++i) speed = ViewerAnimationSpeed(speed, 32760.0f, 0.0f);
  EXPECT_EQ(int32_t(speed * 100.0f), 300);
}

TEST(ObjectViewerRules, AnimationIndexWrapsAtBothEnds) {
  struct Case {
    int32_t index, count, expected;
  } cases[] = {{0, 5, 0}, {4, 5, 4}, {5, 5, 0}, {-1, 5, 4}, {1, 1, 0}, {-1, 1, 0}, {3, 0, 0}};
  for (const Case& c : cases) EXPECT_EQ(WrapAnimationIndex(c.index, c.count), c.expected) << c.index << "/" << c.count;
}

TEST(ObjectViewerRules, FloorIsAChequerboardWhoseRowsStartOpposite) {
  EXPECT_EQ(FloorSquareGrey(0, 0), 150);
  EXPECT_EQ(FloorSquareGrey(1, 0), 50);
  EXPECT_EQ(FloorSquareGrey(0, 1), 50);
  EXPECT_EQ(FloorSquareGrey(19, 19), 150);
}

// ---- Browsers -------------------------------------------------------------------

TEST(ObjectViewerRules, ASoftSkinnedModelWithoutItsMorphBlockIsNotDrawn) {
  const struct {
    uint32_t flags, morph;
    bool drawn;
  } cases[] = {{0, 0, true}, {ZACTORFLAG_SOFTSKIN, 0x40, true}, {ZACTORFLAG_SOFTSKIN, 0, false}, {0xE0, 0, true}};
  for (const auto& c : cases) {
    ZActor model{};
    model.flags = c.flags;
    model.morph = c.morph;
    EXPECT_EQ(ViewerDrawsModel(model), c.drawn) << c.flags << " " << c.morph;
  }
}

TEST(BrowserRules, APressStepsOnceAndHoldingRepeatsEveryThirdOfASecond) {
  BrowserRepeat repeat;
  const float frame = 1.0f / 60.0f;
  int steps = 0;
  // One frame held: exactly one step.
  repeat.Update(true, frame);
  steps += repeat.Step(true);
  repeat.Update(false, frame);
  EXPECT_EQ(steps, 1);
  // Held for 1.0 s (60 frames): the first frame, then at 0.3, 0.6 and 0.9 s.
  steps = 0;
  for (int i = 0; i < 60; ++i) {
    repeat.Update(true, frame);
    steps += repeat.Step(true);
  }
  EXPECT_EQ(steps, 4);
  // A channel that is not held never steps, whatever the timer.
  repeat.Update(false, frame);
  EXPECT_FALSE(repeat.Step(false));
}

TEST(BrowserRules, StepsWrapAndTheListFollowsTheSelection) {
  struct Case {
    int32_t index, count, d, expected;
  } cases[] = {{1, 5, -1, 5}, {5, 5, 1, 1}, {2, 5, 1, 3}, {3, 5, -1, 2}, {1, 1, 1, 1}, {1, 0, 1, 0}};
  for (const Case& c : cases) EXPECT_EQ(BrowserStep(c.index, c.count, c.d), c.expected) << c.index << " " << c.d;
  // Stepping back from the first of 5 shows the last at 210 - 4 x 30.
  EXPECT_FLOAT_EQ(SampleListOffset(BrowserStep(1, 5, -1)), 90.0f);
  EXPECT_FLOAT_EQ(SampleListOffset(1), 210.0f);
}

TEST(BrowserRules, ATileWiderThanTheRowStartsANewRowBelowTheTallest) {
  TileGridPen pen;
  pen.x = -240.0f;
  pen.y = 240.0f;
  const float halfWidth = 320.0f;
  pen.Place(256.0f, 64.0f, halfWidth);  // fits
  EXPECT_FLOAT_EQ(pen.x, -240.0f);
  pen.Advance(256.0f);
  pen.Place(32.0f, 128.0f, halfWidth);  // fits, taller
  EXPECT_FLOAT_EQ(pen.x, 20.0f);
  pen.Advance(32.0f);
  pen.Place(300.0f, 16.0f, halfWidth);  // too wide: new row
  EXPECT_FLOAT_EQ(pen.x, -320.0f);
  EXPECT_FLOAT_EQ(pen.y, 240.0f - 128.0f - 4.0f);
  EXPECT_FLOAT_EQ(pen.rowHeight, 16.0f);
}

TEST(BrowserRules, TextureFormatTexts) {
  struct Case {
    int32_t format;
    const char* name;
    const char* depth;
  } cases[] = {
      {0, "ZTEXTUREFORMAT_INVALID", "unhandled texture type"},
      {1, "ZTEXTUREFORMAT_8888ARGB", "PC 32-bit"},
      {5, "ZTEXTUREFORMAT_256PALETTE_8888ARGB", "PC 8-bit"},
      {23, "ZTEXTUREFORMAT_TILE_565RGB", "GameCube 16-bit (internal use)"},
      {24, "ZTEXTUREFORMAT_DXT1", "unhandled texture type"},
      {28, "ZTEXTUREFORMAT_DXT5", "unhandled texture type"},
      {29, nullptr, "unhandled texture type"},
      {-1, nullptr, "unhandled texture type"},
  };
  for (const Case& c : cases) {
    if (c.name == nullptr)
      EXPECT_EQ(TextureFormatName(c.format), nullptr);
    else
      EXPECT_STREQ(TextureFormatName(c.format), c.name);
    EXPECT_STREQ(TextureFormatBitDepth(c.format), c.depth);
  }
}

// ---- Effect editor --------------------------------------------------------------

float AsFloat(uint32_t w) {
  float f;
  std::memcpy(&f, &w, 4);
  return f;
}
uint32_t Word(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

class EffectEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zMakeCRCTable();
    data = std::make_unique<CEffectData>();
    TheEffectData = data.get();
    editor = std::make_unique<CEffectEditor>(&state, 0, 0);
  }
  void TearDown() override {
    editor.reset();
    for (EffectDefinition& d : data->definitions) {
      delete[] d.keys;
      d.keys = nullptr;
    }
    TheEffectData = nullptr;
    data.reset();
  }
  // A definition of SPARKS (a type with a parameter table) made by the menu.
  EffectDefinition* NewSparks() {
    editor->HandleMenuItem(11 + EFFECT_SPARKS);
    return editor->Selected();
  }
  // One frame with these channels held (and pressed when asked).
  void Frame(std::initializer_list<int> held, std::initializer_list<int> pressed = {}) {
    EffectEditorInput in;
    for (int c : held) in.held[c] = true;
    for (int c : pressed) in.pressed[c] = in.held[c] = true;
    editor->Step(in, 1.0f / 60.0f);
  }
  struct PlainState : GameState {
    PlainState() : GameState(&request, "test") {}
    GameStateRequest request;
  } state;
  std::unique_ptr<CEffectData> data;
  std::unique_ptr<CEffectEditor> editor;
};

TEST_F(EffectEditorTest, NewEffectTakesTheTableDefaultsAndOnlyForTypesWithATable) {
  EffectDefinition* d = NewSparks();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(std::strncmp(d->name, "NewSparks", 9), 0);
  EXPECT_EQ(d->nameHash, zkStringCRC(d->name));
  EXPECT_EQ(d->keyCount, 1);
  EXPECT_EQ(d->endTask, EFFECTEND_END);
  EXPECT_EQ(d->timeType, EFFECTTIME_TIME);
  EXPECT_EQ(int32_t(d->keys[0].values[0]), 128);                   // NUMSPARKS, integer
  EXPECT_EQ(d->keys[0].values[1], zkStringCRC("electric01.bmp"));  // TEXTURE, by name hash
  EXPECT_FLOAT_EQ(AsFloat(d->keys[0].values[2]), 0.55f);           // LIFE, float
  EXPECT_EQ(editor->rowCount, EffectParamCount(GetEffectParamTable(EFFECT_SPARKS)));
  // SMOKE has no table: nothing is created, the selection stays.
  const int32_t before = editor->definition;
  editor->HandleMenuItem(11 + EFFECT_SMOKE);
  EXPECT_EQ(editor->definition, before);
  int32_t used = 0;
  for (const EffectDefinition& e : data->definitions) used += e.nameHash != 0;
  EXPECT_EQ(used, 1);
}

TEST_F(EffectEditorTest, KeyCountChangesKeepTheFirstKeysAndCopyKeyZero) {
  EffectDefinition* d = NewSparks();
  ASSERT_NE(d, nullptr);
  d->keys[0].values[2] = Word(0.5f);
  ASSERT_TRUE(ResizeEffectKeys(d, 2));
  d->keys[1].values[2] = Word(0.9f);
  d->keys[1].time = 1.0f;
  ASSERT_TRUE(ResizeEffectKeys(d, 3));  // 2 -> 3: keys 0 and 1 kept, key 2 copies key 0
  EXPECT_FLOAT_EQ(AsFloat(d->keys[1].values[2]), 0.9f);
  EXPECT_FLOAT_EQ(d->keys[1].time, 1.0f);
  EXPECT_FLOAT_EQ(AsFloat(d->keys[2].values[2]), 0.5f);
  EXPECT_EQ(d->keys[0].changeMask, 0xffffffffull);
  ASSERT_TRUE(ResizeEffectKeys(d, 1));
  ASSERT_TRUE(ResizeEffectKeys(d, 0));  // lowering at 1 keeps 1
  EXPECT_EQ(d->keyCount, 1);

  // Through the controller: header section, row 0, "<" and ">".
  editor->editMode = 1;
  editor->SetSection(0);
  Frame({}, {0});
  EXPECT_EQ(d->keyCount, 1);
  Frame({}, {1});
  Frame({}, {1});
  EXPECT_EQ(d->keyCount, 3);
  editor->key = 2;
  Frame({}, {0});
  EXPECT_EQ(d->keyCount, 2);
  EXPECT_EQ(editor->key, 0);  // out of range: back to key 0
}

TEST_F(EffectEditorTest, FloatParameterStepsByTheHeldChannelAndRoundsTowardsZero) {
  EffectDefinition* d = NewSparks();
  ASSERT_NE(d, nullptr);
  editor->editMode = 1;
  editor->SetSection(2);
  editor->row = 2;  // LIFE
  struct Case {
    std::initializer_list<int> held;
    float start, expected;
  } cases[] = {
      {{1}, 1.0f, 1.01f},       // ">" held: +0.01
      {{1, 28}, 1.0f, 1.1f},    // with channel 28: 0.1
      {{1, 29}, 1.0f, 1.001f},  // with channel 29: 0.001
      {{0}, 1.0f, 0.99f},       // "<"
      {{10, 1}, 1.0f, 1.0f},    // channel 10 held: values are left alone
  };
  for (const Case& c : cases) {
    d->keys[0].values[2] = Word(c.start);
    Frame(c.held);
    EXPECT_NEAR(AsFloat(d->keys[0].values[2]), c.expected, 1e-6f);
  }
  for (float v : {2.75f, -2.75f}) {
    d->keys[0].values[2] = Word(v);
    Frame({}, {11});
    EXPECT_FLOAT_EQ(AsFloat(d->keys[0].values[2]), std::trunc(v));
  }
  EXPECT_EQ(d->keys[0].changeMask, 0xffffffffull);
}

TEST_F(EffectEditorTest, IntegerParameterStepsByOneOrTenAndOnlyOnAPressWhenSlow) {
  EffectDefinition* d = NewSparks();
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(ResizeEffectKeys(d, 3));
  editor->editMode = 1;
  editor->SetSection(2);
  editor->row = 0;  // NUMSPARKS: integer, per key
  Frame({1});
  EXPECT_EQ(int32_t(d->keys[0].values[0]), 129);
  Frame({1, 28});
  EXPECT_EQ(int32_t(d->keys[0].values[0]), 139);
  Frame({1, 29});  // slow: only on a press
  EXPECT_EQ(int32_t(d->keys[0].values[0]), 139);
  Frame({29}, {1});
  EXPECT_EQ(int32_t(d->keys[0].values[0]), 140);
  for (int k = 1; k < 3; ++k) EXPECT_EQ(int32_t(d->keys[k].values[0]), 128) << k;
}

TEST_F(EffectEditorTest, BackgroundColoursGreenIsBlue) {
  editor->HandleMenuItem(9);
  const float blue[4] = {state.clearColour[0], state.clearColour[1], state.clearColour[2], state.clearColour[3]};
  editor->HandleMenuItem(5);
  EXPECT_FLOAT_EQ(state.clearColour[0], 25.0f);
  editor->HandleMenuItem(10);
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(state.clearColour[i], blue[i]);
  EXPECT_FLOAT_EQ(blue[2], 152.0f);
  EXPECT_FLOAT_EQ(blue[3], 1.0f);
}

TEST_F(EffectEditorTest, ScriptTextHasTheHeaderAndOneBlockPerKey) {
  EffectDefinition d{};
  std::strcpy(d.name, "Flash");
  d.nameHash = zkStringCRC(d.name);
  d.type = EFFECT_SMOKE;  // no table: the header only, even with keys
  d.keyCount = 1;
  EffectKey key{};
  d.keys = &key;
  d.endTask = EFFECTEND_LOOP;
  d.duration = 1.5f;
  d.timeType = EFFECTTIME_PERCENTAGE;
  EXPECT_EQ(WriteEffectScript(d), "\"Flash\" SMOKE 1 LOOP 1.5000 PERCENTAGE");
  d.type = EFFECT_COLLSMOKE;  // the keyword the reader knows
  EXPECT_EQ(WriteEffectScript(d).substr(0, 18), "\"Flash\" COLLSMOKE ");
  d.type = EFFECT_SPARKS;  // a table but no keys: the header only
  d.keyCount = 0;
  EXPECT_EQ(WriteEffectScript(d), "\"Flash\" SPARKS 0 LOOP 1.5000 PERCENTAGE");
  // A table with keys: " { time values } " on new lines, two blanks before "}".
  const EffectParamInfo* table = GetEffectParamTable(EFFECT_SPARKS);
  const int32_t n = EffectParamCount(table);
  d.keyCount = 1;
  key.time = 0.25f;
  for (int32_t i = 0; i < n; ++i) key.values[i] = table[i].kind == 0 ? Word(1.0f) : 3u;
  const std::string text = WriteEffectScript(d);
  const std::string head = "\"Flash\" SPARKS 1 LOOP 1.5000 PERCENTAGE\n { 0.250 3 3 1.000 ";
  EXPECT_EQ(text.substr(0, head.size()), head);
  const char* tail = table[n - 1].kind == 0 ? "1.000  } " : "3  } ";
  EXPECT_EQ(text.substr(text.size() - std::strlen(tail)), tail);
}

TEST_F(EffectEditorTest, SavedScriptReadsBackTheSame) {
  EffectDefinition* d = NewSparks();
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(ResizeEffectKeys(d, 3));
  const EffectParamInfo* table = GetEffectParamTable(EFFECT_SPARKS);
  const int32_t n = EffectParamCount(table);
  for (int32_t k = 0; k < 3; ++k) {
    d->keys[k].time = 0.5f * float(k);
    for (int32_t i = 0; i < n; ++i)
      if (table[i].kind == 0) d->keys[k].values[i] = Word(0.125f * float(k + i));
      else if (table[i].kind != 1) d->keys[k].values[i] = uint32_t(k * 7 + i - 20);
      else d->keys[k].values[i] = 0xdeadbeefu;  // a texture whose file is unknown
  }
  d->endTask = EFFECTEND_YOYO;
  d->duration = 2.25f;
  d->timeType = EFFECTTIME_PERCENTAGE;
  const std::string text = WriteEffectScript(*d);

  CEffectData readBack;
  ASSERT_EQ(readBack.ParseScript(text.c_str(), 7), 1);
  const EffectDefinition& r = readBack.definitions[0];
  EXPECT_STREQ(r.name, d->name);
  EXPECT_EQ(r.nameHash, d->nameHash);
  EXPECT_EQ(r.type, d->type);
  EXPECT_EQ(r.keyCount, 3);
  EXPECT_EQ(r.endTask, d->endTask);
  EXPECT_EQ(r.timeType, d->timeType);
  EXPECT_FLOAT_EQ(r.duration, d->duration);
  for (int32_t k = 0; k < 3; ++k) {
    EXPECT_FLOAT_EQ(r.keys[k].time, d->keys[k].time);
    for (int32_t i = 0; i < n; ++i) EXPECT_EQ(r.keys[k].values[i], d->keys[k].values[i]) << k << " " << table[i].keyword;
  }
  // And the text of what was read is the text that was written.
  EXPECT_EQ(WriteEffectScript(r), text);
  delete[] readBack.definitions[0].keys;
  readBack.definitions[0].keys = nullptr;
}

TEST_F(EffectEditorTest, SaveWritesTheFileAndRefusesAnUnwritableFolder) {
  EffectDefinition* d = NewSparks();
  ASSERT_NE(d, nullptr);
  std::snprintf(d->name, sizeof d->name, "../../escape");
  d->nameHash = zkStringCRC(d->name);
  char folder[] = "/tmp/qw_fx_saveXXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  std::snprintf(EffectSaveFolder, sizeof EffectSaveFolder, "%s/", folder);
  ASSERT_EQ(editor->SaveEffect(editor->definition), 1);
  const std::string path = editor->LastSavedPath();
  // The name cannot lead out of the folder.
  EXPECT_EQ(path.rfind(std::string(folder) + "/______escape_", 0), 0u) << path;
  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  char buffer[4096] = {};
  const size_t got = std::fread(buffer, 1, sizeof buffer - 1, f);
  std::fclose(f);
  EXPECT_EQ(std::string(buffer, got), WriteEffectScript(*d));
  std::remove(path.c_str());
  rmdir(folder);
  std::snprintf(EffectSaveFolder, sizeof EffectSaveFolder, "/nonexistent-folder/");
  EXPECT_EQ(editor->SaveEffect(editor->definition), 0);
  EffectSaveFolder[0] = 0;
}

}  // namespace

// ---- Debug pages ----------------------------------------------------------------

namespace {

TEST(DebugPages, TwentyOneNamedChannelsInChannelOrder) {
  EXPECT_EQ(kNamedChannels, 21);
  EXPECT_STREQ(ControllerChannelNames[0], "< ");
  EXPECT_STREQ(ControllerChannelNames[9], "/\\");
  EXPECT_STREQ(ControllerChannelNames[11], "[]");
  EXPECT_STREQ(ControllerChannelNames[18], "SE");
  EXPECT_STREQ(ControllerChannelNames[20], "Z1");
}

TEST(DebugPages, MemoryGraphRunsOldestFirstAcrossTheBox) {
  const int32_t heap = 1000;
  int32_t history[kHeapHistory];
  for (int32_t& h : history) h = 500;
  // Freshly reset: a horizontal line halfway down the box.
  for (int32_t i = 0; i < kHeapHistory; ++i) {
    float x, y;
    MemoryGraphPoint(i, 7, 0.0f, history, heap, &x, &y);
    EXPECT_FLOAT_EQ(y, 70.0f - 130.0f);
  }
  // The newest sample (at the history index) is the last point; the one after it the first.
  history[7] = 1000;
  history[8] = 0;
  float x, y;
  MemoryGraphPoint(kHeapHistory - 1, 7, 0.0f, history, heap, &x, &y);
  EXPECT_FLOAT_EQ(y, -190.0f);
  EXPECT_NEAR(x, 89.0f * 530.0f / 90.0f - 265.0f, 1e-3f);
  MemoryGraphPoint(0, 7, 0.0f, history, heap, &x, &y);
  EXPECT_FLOAT_EQ(y, 70.0f);
  EXPECT_FLOAT_EQ(x, -265.0f);
  // Over a 2-second sample period the graph moves by one point.
  float x2, y2;
  MemoryGraphPoint(0, 7, 2.0f, history, heap, &x2, &y2);
  EXPECT_NEAR(x2 - x, 530.0f / 90.0f, 1e-3f);
}

TEST(DebugPages, PakFraggingSortsByAddressAndMarksGapsOfMoreThan128Bytes) {
  PakFragEntry entries[] = {
      {"c", 0x3000, 0x100, false},
      {"a", 0x1000, 0x100, false},  // ends at 0x1100
      {"b", 0x1180, 0x100, true},   // exactly 128 bytes after a: no gap; ends at 0x1280
      {"b2", 0x1180, 0, false},     // same address: after b, as collected
  };
  PakFragLine lines[8];
  const int32_t n = BuildPakFragLines(entries, 4, lines, 8);
  ASSERT_EQ(n, 5);
  EXPECT_STREQ(lines[0].name, "a");  // no gap before the first
  EXPECT_STREQ(lines[1].name, "b");
  EXPECT_TRUE(lines[1].soundBanks);
  EXPECT_STREQ(lines[2].name, "b2");
  EXPECT_TRUE(lines[3].gap);  // b2 ends at 0x1180, c starts at 0x3000
  EXPECT_EQ(lines[3].address, uintptr_t(0x1180));
  EXPECT_EQ(lines[3].size, 0x3000u - 0x1180u);
  EXPECT_STREQ(lines[4].name, "c");
  // Never more lines than there is room for.
  EXPECT_EQ(BuildPakFragLines(entries, 4, lines, 2), 2);
}

}  // namespace

namespace {

int AlwaysTrue(CTFunctionActionParms*) { return 1; }
int AlwaysFalse(CTFunctionActionParms*) { return 0; }

TEST(DebugPages, ConditionTermsAreMarkedOnePerTopLevelTerm) {
  CTSimpleFunctionRecord yes{&AlwaysTrue, nullptr, 1, nullptr, "yes"};
  CTSimpleFunctionRecord no{&AlwaysFalse, nullptr, 2, nullptr, "no"};
  CTSimpleFunctionRecord none{nullptr, nullptr, 3, nullptr, "none"};
  CTConditionOperand inner[2] = {{0, 0, &yes, nullptr, nullptr, nullptr}, {0, 0, &yes, nullptr, nullptr, nullptr}};
  CTConditionExpression nested{6, 0, 2, 0, inner};  // exactly 0 true: false, both are true
  CTConditionOperand terms[5] = {
      {0, 0, &yes, nullptr, nullptr, nullptr},
      {0, 1, &yes, nullptr, nullptr, nullptr},   // negated
      {0, 0, &no, nullptr, nullptr, nullptr},
      {0, 0, &none, nullptr, nullptr, nullptr},  // no function: false
      {2, 1, nullptr, nullptr, nullptr, &nested},  // a negated false group
  };
  CTConditionExpression expression{0, 0, 5, 0, terms};
  char text[16];
  DescribeConditionTerms(&expression, text, sizeof text);
  EXPECT_STREQ(text, "Y--" "-Y");
  // Cut to the room given, always ended.
  DescribeConditionTerms(&expression, text, 3);
  EXPECT_STREQ(text, "Y-");
  CTConditionExpression empty{0, 0, 0, 0, nullptr};
  DescribeConditionTerms(&empty, text, sizeof text);
  EXPECT_STREQ(text, "");
}

}  // namespace

namespace {

// The play button counts as a step channel: held, it plays once and then
// every 0.3 s, not in every frame.
TEST(BrowserRules, HoldingPlayAloneRepeatsAtTheStepRate) {
  zMakeCRCTable();
  zInitResourceTypes();
  zInitResources();
  GameStateRequest request;
  SoundfxBrowserGameState browser(&request, "Soundfx Browser");
  const float frame = 1.0f / 60.0f;
  int steps = 0;
  for (int i = 0; i < 30; ++i) {
    browser.Navigate(false, false, false, false, false, true, 0.0f, frame);
    steps += browser.repeat.timer == 0.0f;  // a step starts the timer again
  }
  EXPECT_EQ(steps, 2);  // at once and after 0.3 s, within half a second
  EXPECT_EQ(browser.mode, 0);
}

}  // namespace
