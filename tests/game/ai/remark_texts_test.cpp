// The subtitles of the heroes' remarks and the bosses' taunts on the demo
// data: every key the game's own line builders make, for either hero in
// control, each word and each variant, has a text in the demo's string
// table, so that no subtitle shows a key.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/kernel/zmaths.h"
#include "game/ai/herolines.h"
#include "game/ai/trashtalk.h"
#include "game/audio/speechmanager.h"
#include "game/characters/characterentity.h"
#include "game/characters/player.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestats.h"
#include "shell_fixture.h"
#include "tools/demodata/demo_strings.h"

namespace {

const char* remarkText(const std::string& key) {
  for (int i = 0; i < demodata::kGameStringCount; ++i)
    if (key == demodata::kGameStrings[i].key) return demodata::kGameStrings[i].text;
  return nullptr;
}

class RemarkTexts : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    saved[0] = PlayerEntity::heroes[0];
    saved[1] = PlayerEntity::heroes[1];
    savedControlled = PlayerEntity::controlledHero;
    savedAct = CurrentAct;
    savedStage = CurrentStage;
    CurrentAct = 1;
    CurrentStage = 1;
    dresko = new PlayerEntity("dresko", CK_DRESKO);
    fenwald = new PlayerEntity("fenwald", CK_FENWALD);
    PlayerEntity::heroes[0] = dresko;
    PlayerEntity::heroes[1] = fenwald;
    dresko->transform.position = ZVector{0, 0, 0, 1};
    fenwald->transform.position = ZVector{500, 0, 0, 1};
    FrameTime = 0.1f;
  }
  void TearDown() override {
    PlayerEntity::heroes[0] = saved[0];
    PlayerEntity::heroes[1] = saved[1];
    PlayerEntity::controlledHero = savedControlled;
    CurrentAct = savedAct;
    CurrentStage = savedStage;
    delete dresko;
    delete fenwald;
    for (CharacterEntity* c : others) delete c;
    ShellTest::TearDown();
  }
  CharacterEntity* person(int32_t kind, uint32_t flags = 0) {
    auto* c = new CharacterEntity("person", kind);
    c->kindFlags |= EKF_CHARACTER | flags;
    others.push_back(c);
    return c;
  }
  // A fresh manager ready to take a line; the line counter picks the variant.
  void ready(int32_t counter) {
    fresh = std::make_unique<SpeechManager>();
    fresh->trashTalkLoaded = 1;
    fresh->idleTime = 10.0f;
    fresh->lineCounter = counter;
  }
  // The key of the line just queued, kept.
  void take() {
    if (!fresh->queue.empty()) keys.insert(fresh->queue.front().subtitleKey);
    fresh->queue.clear();
    fresh->state = SpeechManager::kIdle;
    fresh->idleTime = 10.0f;
  }
  // A seed whose next draw is a multiple of `mod`.
  static void luckyDraw(int32_t mod) {
    for (uint32_t seed = 1;; ++seed) {
      zRandomSeed = seed;
      if (zRandom() % mod == 0) {
        zRandomSeed = seed;
        return;
      }
    }
  }

  std::unique_ptr<SpeechManager> fresh;
  PlayerEntity* dresko = nullptr;
  PlayerEntity* fenwald = nullptr;
  std::vector<CharacterEntity*> others;
  std::set<std::string> keys;
  PlayerEntity* saved[2] = {};
  int32_t savedControlled = 0, savedAct = 1, savedStage = 1;
};

TEST_F(RemarkTexts, EveryRemarkAndTauntTheBuildersMakeHasADemoText) {
  const int32_t gangs[] = {CK_DEMON_LIGHT, CK_RUSSIAN_MEDIUM, CK_COLOMBIAN_HEAVY};
  for (int32_t controlled : {0, 1}) {
    PlayerEntity::controlledHero = controlled;
    PlayerEntity* player = PlayerEntity::heroes[controlled];
    PlayerEntity* partner = PlayerEntity::heroes[controlled ^ 1];
    // The comments on the player's behaviour, every variant.
    for (int32_t kind : {0, 1, 17, 18, 23, 24, 25, 26, 27, 30})
      for (int32_t counter = 0; counter < 5; ++counter) {
        ready(counter);
        SayHeroComment(fresh.get(), kind);
        take();
      }
    // Pickups: every item and every weapon word, by either hero.
    for (PlayerEntity* who : {player, partner}) {
      for (uint32_t bit = 0; bit < 6; ++bit) {
        ready(0);
        SayPickupItemLine(fresh.get(), who, 1u << bit);
        take();
      }
    }
    for (int32_t weapon = 0; weapon < 22; ++weapon) {
      ready(0);
      SayPickupWeaponLine(fresh.get(), weapon);
      take();
    }
    // The partner shot where a body can be hit, every variant.
    for (int32_t code : {15, 14, 2, 8, 12, 13})
      for (float dy : {-200.0f, 0.0f, 200.0f})
        for (int32_t counter = 0; counter < 5; ++counter) {
          ready(counter);
          const ZVector& at = partner->transform.position;
          SayShot(fresh.get(), player, partner, code, ZVector{at.x, at.y + dy, at.z, 1});
          take();
        }
    // The partner hurt by the player's grenade; a police officer shot and killed.
    ready(0);
    SayGrenadeHurt(fresh.get(), player, partner);
    take();
    CharacterEntity* cop = person(CK_POLICE);
    ready(0);
    SayShot(fresh.get(), player, cop, 13, ZVector{0, 0, 0, 1});
    take();
    ready(0);
    SayKill(fresh.get(), player, cop);
    take();
    for (int32_t gang : gangs) {
      CharacterEntity* g = person(gang);
      // Shot by a gang member, three times at the most; killing them, ten.
      ready(0);
      for (int i = 0; i < 4; ++i) {
        luckyDraw(15);
        SayShot(fresh.get(), g, player, 13, ZVector{0, 0, 0, 1});
        take();
      }
      ready(0);
      for (int i = 0; i < 11; ++i) {
        luckyDraw(6);
        SayKill(fresh.get(), player, g);
        take();
      }
    }
    // The bosses' taunts, until each boss has said all it says.
    for (int32_t bossKind : {CK_GRELL, CK_KASEMBO, CK_RUVANO}) {
      CharacterEntity* boss = person(bossKind, EKF_BOSS);
      ready(0);
      for (int i = 0; i < 10; ++i) {
        luckyDraw(10);
        SayShot(fresh.get(), player, boss, 13, ZVector{0, 0, 0, 1});
        take();
      }
    }
  }
  // Enough of them were made to mean something: both heroes' comments, the
  // grenade remark of the review, the taunts.
  EXPECT_GT(keys.size(), 150u);
  EXPECT_EQ(keys.count("STR_DRESKO_GRENADE_BAD_3"), 1u);
  EXPECT_EQ(keys.count("STR_FENWALD_TAUNT_CASTREL_7"), 1u);
  for (const std::string& key : keys) {
    const char* text = remarkText(key);
    EXPECT_NE(text, nullptr) << key << " has no text in the demo's string table";
    if (text != nullptr) {
      EXPECT_EQ(std::string(text).find("STR_"), std::string::npos) << key << ": " << text;
    }
  }
}

}  // namespace
