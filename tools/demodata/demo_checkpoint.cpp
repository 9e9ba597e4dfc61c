/*
 * Sets up one checkpoint across two sectors: the objects go into the hero's sector, the condition
 * that stores it into the global one. They are tied together by name only, so the box and node
 * must keep the names the condition passes.
 */
#include "tools/demodata/demo_checkpoint.h"

#include "tools/demodata/demo_armour.h"
#include "tools/demodata/demostage.h"

namespace demodata {

void AddDemoCheckpoint(assetkit::LevelSector& global, assetkit::LevelSector& main) {
  using L = DemoCheckpointLayout;
  // A clue with money: the HUD's clue notice and its first item slot.
  assetkit::LevelNode clue;
  clue.kind = "prop";
  clue.name = L::kClue;
  clue.hasClass = true;
  clue.cls = assetkit::LevelClass{"PowerUpEntity", 1, {{"m_health", "-1"}, {"m_pickupType", "2"}, {"m_clue", "1"}, {"m_money", "1"}}};
  // Borrows the armour pack's model; nothing here adds that file to a package.
  clue.record = assetkit::PropRecord({DemoArmourLayout::kPackModel}, "<nomesh>");
  for (int a = 0; a < 3; ++a) clue.position[a] = L::kClueAt[a];
  main.nodes.push_back(clue);

  assetkit::LevelNode box;
  box.kind = "trigger_box";
  box.name = L::kBox;
  // The extents are offsets from the node's position: z -300 with -20 to 20 covers -320 to -280,
  // past the clue at -360.
  box.record = assetkit::TriggerBoxRecord(L::kBoxLo, L::kBoxHi);
  for (int a = 0; a < 3; ++a) box.position[a] = L::kBoxAt[a];
  main.nodes.push_back(box);

  assetkit::LevelNode node;
  node.kind = "refpoint";
  node.name = L::kNode;
  for (int a = 0; a < 3; ++a) node.position[a] = L::kNodeAt[a];
  for (int a = 0; a < 4; ++a) node.rotation[a] = L::kNodeRotation[a];
  main.nodes.push_back(node);

  // Once play runs (not in a stage restarted from the checkpoint).
  global.nodes.push_back(StageConditionNode(
      "checkpoint_reached",
      StageCondition({{"FuncOnGameStarted", {}}, {"FuncIsInsideTriggerBox", {DemoStageLayout::kHeroNode, L::kBox}}},
                     {{"CheckpointReached", {L::kNode}}})));
}

}  // namespace demodata
