// ObjectViewerGameState: the developer state that shows one loaded actor model
// on a chequered floor under an orbiting camera, steps through its animations
// at an adjustable speed and turns the spine, head and arm bones towards the
// camera to test bone aiming.
#pragma once

#include <cstdint>

#include "game/shell/gamestate.h"
#include "game/shell/util.h"

class ResourceActor;
struct ZGuiItem;

struct ActorListEntry {
  uint32_t spare = 0;
  // A copy: the package's name table can go while the list lives.
  char fileName[128] = {};
  uint32_t nameHash = 0;
  uint32_t packageHash = 0;
};

// The viewer's animation speed after a frame: the triggers' raw values (R1
// raises, L1 lowers) move it by 0.025 per full frame, kept within 0.01..3.0.
float ViewerAnimationSpeed(float speed, float rawR1, float rawL1);
// An animation index brought into 0..count-1: past the end wraps to 0, below
// 0 to the last.
int32_t WrapAnimationIndex(int32_t index, int32_t count);
// The colour (grey level) of square (column, row) of the viewer's floor.
int32_t FloorSquareGrey(int32_t column, int32_t row);
// Whether the viewer draws a model: a soft-skinned one without its morph
// block is only kept in place, not drawn.
bool ViewerDrawsModel(const struct ZActor& model);

class ObjectViewerGameState : public GameState {
 public:
  ObjectViewerGameState(const GameStateRequest* request, const char* displayName);
  ~ObjectViewerGameState() override;
  void RenderScene() override;
  void UpdateManagers() override;
  void BuildDebugMenu() override;

  void BuildActorList();
  void LoadActor(int32_t entry);
  void SelectAnimation(int32_t index);
  void SetLightCount(int32_t /*count*/) {}
  void UpdateViewer();
  void DrawFloor();
  void DrawAnimInfo();
  int32_t HandleMenuItem(int32_t id);
  static int32_t OnMenuItem(ZGuiItem* item, void* owner);

  int32_t showTextures = 1;
  int32_t useMotionBone = 0;
  int32_t showFloor = 1;
  int32_t drawShadow = 0;
  ResourceActor* actor = nullptr;
  ActorListEntry* actorList = nullptr;
  int32_t actorCount = 0;
  float animationSpeed = 1.0f;
  int32_t animationIndex = 0;
  TransformState transform;

 private:
  void LightHook() {}
};
