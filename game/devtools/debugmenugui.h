// CDebugMenuGui: the one manager between the game's developer menus and the
// engine's debug GUI. Callers describe their menus through the builder
// operations; after every push or pop of a game state the menus are rebuilt.
// Menus are built, and the GUI can be opened, only while the developer menu
// switch is on; otherwise every builder call builds nothing and returns no
// item, and no menu is ever shown.
#pragma once

#include <cstdint>

struct ZGuiItem;
struct ZGuiMenu;

// The item handler of a menu: the engine item (its data is the item id) and
// the owner given to CreateMenu; returns 0 or 1.
typedef int32_t (*DebugMenuHandler)(ZGuiItem* item, void* owner);

struct DebugMenuSlot {
  uint32_t nameHash = 0;
  ZGuiMenu* menu = nullptr;
  DebugMenuHandler handler = nullptr;
  void* owner = nullptr;
};

class CDebugMenuGui {
 public:
  static constexpr int kMenuSlots = 32;
  static constexpr int kSubMenus = 128;
  static constexpr int kBoundItems = 128;
  static constexpr int kContinuationLimit = 30000;

  CDebugMenuGui() = default;
  CDebugMenuGui(const CDebugMenuGui&) = delete;
  CDebugMenuGui& operator=(const CDebugMenuGui&) = delete;
  virtual ~CDebugMenuGui();

  // Builder operations (each returns at once while the switch is off).
  void CreateMenu(const char* name, DebugMenuHandler handler, void* owner);
  void AddSubMenu(const char* label, const char* parent);
  ZGuiItem* AddItem(const char* label, int32_t id, const char* menu, const char* parent, bool ticked, bool enabled,
                    int32_t group);
  ZGuiItem* AddGroupItem(const char* label, int32_t id, const char* menu, const char* parent, bool ticked,
                         bool enabled, int32_t group);
  ZGuiItem* AddTextItem(const char* label, int32_t id, const char* menu, const char* parent, int32_t* word);
  ZGuiItem* AddIntSlider(const char* label, int32_t id, const char* menu, const char* parent, int32_t* variable,
                         int32_t step);
  ZGuiItem* AddFloatSlider(const char* label, int32_t id, const char* menu, const char* parent, float* variable,
                           float step);
  void AddSeparator(const char* parent);

  void RequestRebuild() { rebuild = 1; }
  void Open();
  void Close();
  void AddContinuationMenu(DebugMenuSlot* slot);
  DebugMenuSlot* FindMenu(const char* name);
  // Once a frame after the scene: rebuilds when asked, opens the GUI on its
  // exit key while the switch is on, runs and draws it while it is shown.
  void Update();
  // The GUI's callback: forwards a chosen item to its menu's handler.
  int32_t OnGuiEvent(int32_t event, ZGuiItem* item);

  DebugMenuSlot slots[kMenuSlots];
  int32_t slotCount = 0;
  int32_t counters[3] = {};
  ZGuiMenu* rootMenu = nullptr;
  int32_t rebuild = 0;
  int32_t groupBase = 0;
  int32_t open = 0;
  int32_t spare = 0;

 private:
  struct SubMenu {
    int32_t slot;
    uint32_t labelHash;
    ZGuiMenu* menu;
  };
  struct BoundItem {
    ZGuiItem* item;
    int32_t* word;
  };
  ZGuiMenu* ParentMenu(const char* menu, const char* parent, int32_t* slotOut);
  bool Building() const;
  SubMenu subMenus_[kSubMenus] = {};
  int32_t subMenuCount_ = 0;
  BoundItem bound_[kBoundItems] = {};
  int32_t boundCount_ = 0;
  int32_t lastSlot_ = -1;
};

extern CDebugMenuGui* TheDebugMenuGui;
// The developer menu switch (off: no menu is ever built or shown). The
// program's "--debug-menu" option turns it on.
extern int32_t DebugMenuSwitch;

// The "gamestate" developer menu of a state (every state's first page).
class GameState;
void BuildGameStateMenu(GameState* state);

void SetMenuItemTicked(ZGuiItem* item, bool ticked);
void SetMenuItemEnabled(ZGuiItem* item, bool enabled);
