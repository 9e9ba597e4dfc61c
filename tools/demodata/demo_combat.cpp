/*
 * Adds a rifle trigger, a way into the fight sector and a walled cover spot there to a level that
 * is already built, picking each sector by its name. The two triggers in the main sector drive
 * conditions in the global sector, which refer to the hero, the boxes and the start node by name.
 * The wall's node names a model whose mesh is packed by a separate call, so both are needed for it
 * to appear. The fire bomb's effects are produced apart from this, as plain text.
 */
#include "tools/demodata/demo_combat.h"

#include <string>

#include "tools/assetkit/actr_shapes.h"
#include "tools/assetkit/level_writer.h"
#include "tools/demodata/demo_fight.h"
#include "tools/demodata/demostage.h"

namespace demodata {

namespace {

using assetkit::LevelNode;
using L = DemoCombatLayout;

// Sets the position only; the node's rotation stays as it was.
void place(LevelNode& n, const float at[3]) {
  for (int a = 0; a < 3; ++a) n.position[a] = at[a];
}

}  // namespace

// Call it once, after the sectors have been added: a sector not yet in the level is passed over
// without an error, and a second call would append every node again.
void AddDemoCombat(assetkit::Level& level) {
  // By reference, so that the nodes land in the level itself. Only the sectors' node lists grow
  // here, not the list being walked.
  for (assetkit::LevelSector& sector : level.sectors) {
    if (sector.name == "main") {
      auto trigger = [](const char* name, const float at[3], const float lo[3], const float hi[3]) {
        LevelNode n;
        n.kind = "trigger_box";
        n.name = name;
        n.record = assetkit::TriggerBoxRecord(lo, hi);
        place(n, at);
        return n;
      };
      sector.nodes.push_back(trigger(L::kRifleTrigger, L::kRifleTriggerAt, L::kRifleTriggerLo, L::kRifleTriggerHi));
      sector.nodes.push_back(trigger(L::kWayTrigger, L::kWayTriggerAt, L::kWayTriggerLo, L::kWayTriggerHi));
    } else if (sector.name == DemoFightLayout::kSector) {
      sector.nodes.push_back(StageSolid(L::kWallNode, L::kWallModel, L::kWallAt[0], L::kWallAt[1], L::kWallAt[2]));
      // Low cover (type 0) facing +z (the node's own orientation), every lean allowed.
      LevelNode cover;
      cover.kind = "refpoint";
      cover.name = L::kCoverNode;
      cover.hasClass = true;
      cover.cls = assetkit::LevelClass{"CoverPointEntity",
                                       1,
                                       {{"m_whoFor", "0"}, {"m_type", "0"}, {"m_leanLeft", "1"}, {"m_leanRight", "1"},
                                        {"m_leanUp", "1"}}};
      place(cover, L::kCoverAt);
      sector.nodes.push_back(cover);
      // Unturned: the hero put here faces away from the node's -z.
      LevelNode start;
      start.kind = "refpoint";
      start.name = L::kStartNode;
      place(start, L::kStartAt);
      sector.nodes.push_back(start);
    } else if (sector.name == "globalsector") {
      sector.nodes.push_back(StageConditionNode(
          "combat_rifle_given", StageCondition({{"FuncOnTriggerBoxEnter", {DemoStageLayout::kHeroNode, L::kRifleTrigger}}},
                                         {{"GiveSniperToPlayer", {std::to_string(L::kSniperRifle)}}})));
      sector.nodes.push_back(StageConditionNode(
          "combat_way_taken", StageCondition({{"FuncOnTriggerBoxEnter", {DemoStageLayout::kHeroNode, L::kWayTrigger}}},
                                       {{"TeleportPlayer", {"0", L::kStartNode, "0"}}})));
    }
  }
}

// The corners are relative to the model's own origin, since the wall's node carries its place in
// the stage. The file name must match the one given to that node.
void AddDemoCombatFiles(assetkit::PackageWriter& package) {
  package.AddFile(L::kWallModel,
                  assetkit::ShadowBox({L::kWallLo[0], L::kWallLo[1], L::kWallLo[2]},
                                      {L::kWallHi[0], L::kWallHi[1], L::kWallHi[2]}, L::kWallColour)
                      .Build(),
                  {assetkit::Tag("ACTR")});
}

std::string DemoFireBombEffects() {
  // Emitters as the impacts' smoke has them, in the fire's colours: count,
  // texture, frame rate and mode, life and its variation, interval, number
  // released, speed and variation, drag, gravity, size, size rate and
  // variation, spread, fade in and out, colour, colour change, spin.
  auto emitter = [](const char* name, const char* mode, float length, int count, const char* colour) {
    // The values are read by position, so their order matters. The molotov's block, for example,
    // opens with mode END, length 1.000000 and a count of 24.
    return std::string("\"") + name + "\" SMOKE 1 " + mode + " " + std::to_string(length) + " TIME\n { 0.000 " +
           std::to_string(count) +
           " \"smoke01.bmp\" 0.0 0 0.8 0.2 0.05 2 0.4 0.3 0.1 -0.2 0.15 0.3 0.2 0.3 0.3 0 0.0 0.1 0.5 " + colour +
           " 0.0 0.0 0.0 -0.6 0.0 0.5 0 0.0 0 }\n";
  };
  // Four numbers each, filling the colour's place in the row; one more or fewer would shift all
  // that follow.
  const char* const fire = "1.0 0.55 0.1 0.9";
  const char* const smoke = "0.3 0.3 0.3 0.8";
  // Each block ends in a newline, so the five join into one text. Only the molotov's runs to an
  // end; the others loop.
  return emitter("Tavofiresmall", "LOOP", 1.0f, 6, fire) + emitter("Tavosmokesmall", "LOOP", 1.0f, 4, smoke) +
         emitter("molotov", "END", 1.0f, 24, fire) + emitter("Tavofire1", "LOOP", 1.0f, 12, fire) +
         emitter("Tavofiresmoke", "LOOP", 2.0f, 8, smoke);
}

}  // namespace demodata
