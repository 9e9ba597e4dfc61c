// The stage's side of the characters' AI: the maker of the controllers and
// what the AI asks of the floors above it (handed over once at start-up),
// and the level world's combat and AI services, made with each level world
// and driven in its playing frame.
#pragma once

class ActionPointMode;
class MainGameWorld;

// Once at start-up (with the stage's handlers).
void InstallStageAI();
// Whether the cut-scene camera or the world's free camera has the view.
bool StageCameraHoldsHero();
// The bosses' controllers, request objects and links (stagebosses.cpp; InstallStageAI calls it).
void InstallStageBosses();
// Grell's tuning value on the developer page ("AI Debug"), while the page is built.
class CDebugMenuGui;
void AddGrellDebugItems(CDebugMenuGui* gui, const char* page);

// The services of one level world: made with the world's objects, gone with them.
class StageAIServices {
 public:
  explicit StageAIServices(MainGameWorld* world);
  ~StageAIServices();
  // The playing frame: before the script's tick (the context action turns
  // over, the attribute table loads while the global package is there), after
  // it (the event boards turn over), after the movers (the engaged enemies
  // are counted, the action mode runs) and last of the opaque pass (the
  // action mode's markers).
  void BeforeScriptTick();
  void AfterScriptTick();
  // After the sectors: the engaged enemies are counted, then (after the
  // blasts) the action mode updates.
  void CountEnemies();
  void UpdateActionMode();
  void Render();

 private:
  MainGameWorld* world;
  ActionPointMode* mode = nullptr;
};
