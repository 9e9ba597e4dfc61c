// The demo data's effect script: it parses without a warning, defines an
// effect of every kind the manager can make under the names the game starts
// them by, and every one of them starts, plays and draws in front of a camera.
#include <set>
#include <string>

#include "fx_fixture.h"
#include "fx_view.h"
#include "game/fx/effectmanager.h"
#include "game/fx/effecttransform.h"
#include "game/shell/gamesettings.h"
#include "tools/demodata/demo_audio.h"

namespace {

// Parses the demo data's effect script into the definition store and checks it by name, by kind
// and by running it. The manager is made before the parse, since its constructor registers the
// factories that the tests consult to see which kinds can be made. The script is held under id 3,
// which TearDown releases after deleting the manager.
class DemoEffects : public FxTest {
 protected:
  void SetUp() override {
    FxTest::SetUp();
    manager = new CEffectManager;  // registers the kinds
    const std::string script = demodata::DemoEffectScript();
    defined = data->ParseScript(script.c_str(), 3);
  }
  void TearDown() override {
    delete manager;
    data->ReleaseScript(3);
    FxTest::TearDown();
  }
  CEffectManager* manager = nullptr;
  int32_t defined = 0;
};

TEST_F(DemoEffects, TheScriptDefinesEveryKindUnderTheGamesNames) {
  EXPECT_EQ(log().find("WARNING"), std::string::npos) << log();
  EXPECT_EQ(log().find("ERROR"), std::string::npos) << log();
  std::set<int32_t> kinds;
  // The store starts without other scripts, so the parsed definitions fill slots 0 to defined - 1.
  for (int32_t i = 0; i < defined; ++i) kinds.insert(data->definitions[i].type);
  int32_t made = 0;
  for (int32_t t = 0; t < EFFECT_TYPECOUNT; ++t) {
    if (EffectFactories[t] == nullptr) continue;
    ++made;
    EXPECT_TRUE(kinds.count(t)) << "no " << EffectTypeNames[t] << " effect";
  }
  EXPECT_GE(made, 18) << "the kinds the manager makes";
  for (const char* name : {"spark", "concrete", "bulletsmoke", "bulletsplash", "watersplash", "bulletwatertrail",
                           "bulletwaterbubbles", "birdexplode", "birdsplash", "breath", "sniperglint",
                           "weaponpistol01", "weaponshotgun01", "weaponmachinegun01"})
    EXPECT_NE(data->FindDefinitionByName(name), nullptr) << name;
}

TEST_F(DemoEffects, TheBossRoomsEffectsTheTestsAskForParseUnderTheGamesNames) {
  // A separate id lets these four definitions be released here while TearDown releases those of id
  // 3.
  ASSERT_EQ(data->ParseScript(demodata::DemoBossRoomEffects().c_str(), 4), 4);
  EXPECT_EQ(log().find("WARNING"), std::string::npos) << log();
  for (const char* name : {"Tavoflintsmoke", "grellrisingdust", "grellfallingplaster", "grellfallingdust"})
    EXPECT_NE(data->FindDefinitionByName(name), nullptr) << name;
  data->ReleaseScript(4);
}

TEST_F(DemoEffects, EveryEffectStartsPlaysAndDrawsInFrontOfTheCamera) {
  openDisplay();
  fxview::LookAtOrigin();
  FrameTime = 1.0f / 60.0f;
  FrameTimeUnscaled = FrameTime;
  FrameFactor = 1.0f;
  for (int32_t i = 0; i < defined; ++i) {
    const EffectDefinition& d = data->definitions[i];
    // A name hash of 0 marks a free slot, and a kind without a factory could not start.
    if (d.nameHash == 0 || EffectFactories[d.type] == nullptr) continue;
    // The transform is handed over to the manager, so the test does not delete it.
    CEffect* e = manager->StartEffectByHash(d.nameHash, new CFixedEffectTransform(ZVector{0, 0, 0, 1}), 1.0f);
    EXPECT_NE(e, nullptr) << d.name;
    // Thirty frames at 1/60 s play half a second of each effect.
    for (int frame = 0; frame < 30; ++frame) {
      manager->Update();
      fxview::DrawFrame([&] {
        manager->DrawPreScene();
        manager->Draw();
        manager->DrawLate();
      });
    }
    // Emptying the slots keeps the effects of earlier definitions out of the next one's frames.
    manager->KillAll();
  }
}

}  // namespace
