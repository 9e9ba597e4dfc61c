// CEffectEditor: a live editor for the effect definitions of the effect store.
// It shows the selected definition's header, keys and per-type parameters,
// changes them from the controller while the effect plays, creates new
// definitions from a type's defaults and saves one as effect-script text that
// the script reader reads back. EffectEditorGameState is its developer state.
#pragma once

#include <cstdint>
#include <string>

#include "engine/kernel/zmaths.h"
#include "game/shell/gamestate.h"

struct EffectDefinition;
struct EffectParamInfo;
struct ZActorInstance;
struct ZGuiItem;

// The menu and new-definition names of the effect types, in type order.
extern const char* const EffectTypeDisplayNames[24];
// The folder the editor saves into (empty: the program folder).
extern char EffectSaveFolder[256];

// The input of one frame, as the editor reads it from the controller.
struct EffectEditorInput {
  bool held[31] = {};
  bool pressed[31] = {};
};

// The script text of a definition: the header line, then one key block per
// key when the type has a parameter table.
std::string WriteEffectScript(const EffectDefinition& d);
// The number of rows of a parameter table (0 for none).
int32_t EffectParamCount(const EffectParamInfo* table);
// Changes a definition's key count to count (at least 1): the first keys
// stay, added keys are copies of key 0 (whose change mask is set). False when
// no memory (the definition is unchanged).
bool ResizeEffectKeys(EffectDefinition* d, int32_t count);

class CEffectEditor {
 public:
  CEffectEditor(GameState* owner, int32_t spawn, int32_t restart);
  CEffectEditor(const CEffectEditor&) = delete;
  CEffectEditor& operator=(const CEffectEditor&) = delete;
  virtual ~CEffectEditor();

  void Update();
  // One frame of the editing rules on this input and frame time.
  void Step(const EffectEditorInput& in, float seconds);
  void Render();
  void SetSection(int32_t s);
  void BuildDebugMenu();
  static int32_t OnMenuItem(ZGuiItem* item, void* owner);
  int32_t HandleMenuItem(int32_t id);
  // Writes the definition into the save folder; 1 when written, else 0.
  int32_t SaveEffect(int32_t index);
  // Starts every effect of the loaded scripts once where the editor shows its
  // effect (in front of the camera); the number started.
  int32_t PlayEveryEffect();
  // The saved file's path of the last successful save.
  const char* LastSavedPath() const { return lastSaved_; }

  static uint32_t NextTexture(uint32_t hash);
  static uint32_t PreviousTexture(uint32_t hash);
  static uint32_t NextModel(uint32_t hash);
  static uint32_t PreviousModel(uint32_t hash);

  EffectDefinition* Selected() const;

  int32_t definition = 0;
  int32_t row = 0;
  int32_t key = 0;
  int32_t rowCount = 0;
  int32_t spawn = 0;
  int32_t restart = 0;
  int32_t editMode = 0;
  int32_t trackingMode = 0;
  int32_t helpMode = 0;
  float clock = 0.0f;
  float upTimer = 0.0f;
  float downTimer = 0.0f;
  ZVector effectPosition{0.0f, 0.0f, 0.0f, 1.0f};
  GameState* owner = nullptr;
  int32_t section = 0;
  ZActorInstance* preview = nullptr;
  int32_t rowMoved = 0;

 private:
  void RestartEffect();
  void KillEffect();
  void NewEffect(int32_t type);
  void SelectDefinition(int32_t index);
  bool ChangeParameter(const EffectEditorInput& in, EffectDefinition* d, const EffectParamInfo& info, float step,
                       bool* restartWanted);
  void DrawHeader();
  void DrawField(float x, float y, const char* text, int32_t fieldSection, int32_t look);
  void DrawParameter(int32_t parameterRow, float y);
  void DrawHelp();
  char lastSaved_[512] = {};
};

class EffectEditorGameState : public GameState {
 public:
  EffectEditorGameState(const GameStateRequest* request, const char* displayName);
  ~EffectEditorGameState() override;
  void RenderScene() override;
  void UpdateManagers() override;
  void BuildDebugMenu() override;

  CEffectEditor* editor = nullptr;
};
