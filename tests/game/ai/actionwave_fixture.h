// A small action area for the action-point mode's tests: a world of its own
// sectors, an area box whose children group the waves' characters and action
// points, enemies with their level properties, and action points.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "game/ai/actionpointmode.h"
#include "game/ai/actionwave.h"
#include "game/characters/characterentity.h"
#include "game/characters/player.h"
#include "game/characters/weaponfiring.h"
#include "game/entities/hidingpoints.h"
#include "game/entities/nodeentities.h"
#include "game/tovenar/texp_classes.h"
#include "game/tovenar/tovenar.h"
#include "game/world/camera.h"
#include "game/world/maingameworld.h"
#include "game/world/worldsector.h"
#include "node_links.h"
#include "shell_fixture.h"
#include "tests/game/characters/standin_brain.h"

namespace wavetest {

using shelltest::Adopt;

class ActionArea : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    TexpInstallGameExports();
    heroActionMode = TheHeroActionMode();
    cameraMode = TheFollowCameraActionMode();
    world = std::make_unique<MainGameWorld>(nullptr, "w_test");
    sectors.push_back(std::make_unique<WorldSectorBaseBase>("other", nullptr, nullptr));
    sectors.push_back(std::make_unique<WorldSectorBaseBase>("area", nullptr, nullptr));
    for (auto& s : sectors) {
      s->active = 1;
      sectorTable.push_back(s.get());
    }
    world->m_sectors = reinterpret_cast<CTWorldSector**>(sectorTable.data());
    world->m_sectorCount = int32_t(sectorTable.size());
    makeArea();
  }
  // The area box of the second sector and a mode of its own.
  void makeArea() {
    area = new ActionModeTriggerBox;
    area->SetName("actionarea");
    area->m_sector = sectors[1].get();
    sectors[1]->actionModeTriggerBox = area;
    mode = std::make_unique<ActionPointMode>();
    changes.clear();
  }
  void TearDown() override {
    mode.reset();
    delete area;  // its children with it
    world->m_sectors = nullptr;
    world->m_sectorCount = 0;
    world.reset();
    sectors.clear();
    SetHeroActionMode(heroActionMode);
    SetFollowCameraActionMode(cameraMode);
    ShellTest::TearDown();
  }

  // The wave's grouping node (made on first use).
  CTWorldNode* group(int32_t wave, bool characters) {
    for (CTWorldNode* made : groups)
      if (IsWaveNode(made, wave, characters)) return made;
    auto* g = new CTWorldNode;
    char name[32];
    FormatWaveNodeName(name, sizeof name, wave, characters);
    g->SetName(name);
    Adopt(area, g);
    groups.push_back(g);
    return g;
  }
  // An enemy of a wave (part of the action mode unless told), in the area sector.
  CharacterEntity* enemy(int32_t wave, bool partOfActionMode = true, uint32_t role = EKF_ENEMY) {
    auto* c = new CharacterEntity("enemy", CK_RUSSIAN_LIGHT);
    c->kindFlags |= EKF_NONPLAYABLE | role;
    auto* cls = static_cast<texp_NonPlayableEntity*>(CTCreateEntityClass(texp_EnemyEntity::kInfo.typeId));
    cls->m_wave = uint8_t(wave);
    cls->m_partOfActionMode = partOfActionMode ? 1 : 0;
    c->m_class = cls;
    c->SetName("enemy");
    c->sector = sectors[1].get();
    Adopt(group(wave, true), c);
    return c;
  }
  // An action point of a wave (its owner), removed by the start of another.
  ActionPointEntity* point(int32_t wave, int32_t whoFor = 0, int32_t waveToDeactivate = 0, float x = 0.0f) {
    auto* p = new ActionPointEntity;
    auto* cls = static_cast<texp_ActionPointEntity*>(CTCreateEntityClass(texp_ActionPointEntity::kInfo.typeId));
    cls->m_actionPointWave = uint8_t(wave);
    cls->m_whoFor = whoFor;
    cls->m_waveToDeactivate = int8_t(waveToDeactivate);
    p->m_class = cls;
    p->m_position = ZVector{x, 0, 0, 1};
    p->available = 1;
    Adopt(group(wave, false), p);
    sectors[1]->actionPoints.push_back(p);
    return p;
  }

  // The state changes the waves send to the characters' controllers, in order.
  struct Change {
    CharacterEntity* character;
    int32_t state;
  };
  static inline std::vector<Change> changes;
  // A stand-in controller that notes where it is sent.
  struct RecordingBrain : StandInBrain {
    explicit RecordingBrain(CharacterEntity* c) : StandInBrain(c) {}
    void SendToState(int32_t state) override { changes.push_back({character, state}); }
  };

  std::unique_ptr<MainGameWorld> world;
  std::vector<std::unique_ptr<WorldSectorBaseBase>> sectors;
  std::vector<WorldSectorBaseBase*> sectorTable;
  std::vector<CTWorldNode*> groups;
  ActionModeTriggerBox* area = nullptr;
  std::unique_ptr<ActionPointMode> mode;
  HeroActionMode* heroActionMode = nullptr;
  FollowCameraActionMode* cameraMode = nullptr;
};

}  // namespace wavetest
