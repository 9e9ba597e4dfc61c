// Menus: an overlay set whose items are linked in four directions, with a
// highlighted current item, navigation and buttons from the current
// controller, and a callback to the page that built it.
#pragma once

#include <cstdint>

#include "game/overlay/overlayelements.h"
#include "game/overlay/overlayset.h"

// A page builds a menu out of items, links them, sets the highlight style and enables input; from
// then on the overlay manager's update drives everything and results come back through the
// callback. An item class is a mix-in: it adds links, resting values and selection state to a
// drawable element, and the two halves share one virtual COverlay. That shared base is what the
// set links into its list, so drawing an item reaches the element's own Draw. The set owns the
// items, while links and the current pointer only refer to them.
class GameState;

class COverlayMenuItem : public virtual COverlay {
 public:
  explicit COverlayMenuItem(int32_t identifier);

  // Lets a page ask any item for its text without knowing its kind. Items without text, such as
  // images, return null.
  virtual const char16_t* ItemText() { return nullptr; }
  virtual void ItemAddTextFlags(uint32_t) {}
  virtual void ItemClearTextFlags(uint32_t) {}

  void SetNormalProperty(int32_t index, float x, float y, float z, float w);
  void Deselect(float time);
  void SetSelectable(int32_t on, float time);

  // Null ends navigation in that direction. The links do not own their targets.
  COverlayMenuItem* up = nullptr;
  COverlayMenuItem* down = nullptr;
  COverlayMenuItem* left = nullptr;
  COverlayMenuItem* right = nullptr;
  int32_t identifier = 0;
  // One row per OVP index with four components each, as in the live properties. Deselect returns
  // to this table, and SetSelectable picks between the two.
  float normal[OVP_COUNT][4] = {};
  float disabled[OVP_COUNT][4] = {};
  // Set by HighlightItem and cleared by Deselect. While it is 0 on the current item, the menu's
  // Update starts the highlight.
  int32_t highlighted = 0;
  // Writing this directly changes navigation but not the look; SetSelectable does both.
  int32_t selectable = 1;
  int32_t keepScale = 0;

 protected:
  void InitValues(float x, float y, const float colour[4], float er, float eg, float eb);
};

// COverlayMenuItem overrides none of the drawing methods, so those of COverlayText are used even
// when the item is held as a COverlayMenuItem pointer. Without the virtual base, the conversion to
// COverlay would be ambiguous.
class COverlayTextItem : public COverlayMenuItem, public COverlayText {
 public:
  COverlayTextItem(int32_t identifier, float x, float y, const char16_t* text, ResourceFont* font, float r, float g,
                   float b, float a, uint32_t overlayFlags, uint32_t textFlags, float er, float eg, float eb);
  const char16_t* ItemText() override { return GetText(); }
  void ItemAddTextFlags(uint32_t f) override { AddTextFlags(f); }
  void ItemClearTextFlags(uint32_t f) override { ClearTextFlags(f); }
};

class COverlayImageItem : public COverlayMenuItem, public COverlayImage {
 public:
  COverlayImageItem(int32_t identifier, float x, float y, float width, float height, ResourceTexture* texture,
                    float r, float g, float b, float a, uint32_t overlayFlags, uint32_t imageFlags);
};

// A menu's callback: (owner, user data, event, item A, item B, code); returns 1.
using OverlayMenuCallback = int32_t (*)(GameState* owner, void* user, int32_t event, COverlayMenuItem* a,
                                        COverlayMenuItem* b, int32_t code);

// For the button events item A is null, item B is the current item and the code is the button. For
// a move A is the old item, B the new one, and the code is 0 left, 1 right, 2 up or 3 down. For a
// release both are the current item and the code is the last direction.
enum OverlayMenuEvent : int32_t {
  OME_BUTTON_DOWN = -1,
  OME_BUTTON_UP = -2,
  OME_MOVE = -3,
  OME_RELEASED = -4,
};

class COverlayMenu : public COverlaySet {
 public:
  COverlayMenu(GameState* owner, void* user, OverlayMenuCallback callback, int32_t layer, const char* name,
               uint32_t flags);

  void Update() override;
  void Chain(COverlaySet* set) override;

  void AddItem(COverlayMenuItem* item, COverlayMenuItem* up, COverlayMenuItem* down, COverlayMenuItem* left,
               COverlayMenuItem* right);
  bool SelectItem(COverlayMenuItem* item);
  void HighlightItem(COverlayMenuItem* item);
  void SetHighlightStyle(int32_t stage, const float rotation[4], const float scale[4], const float position[4],
                         const float colour[4], const float gradient[4], const float extra[4], float time,
                         float delay, uint32_t easing);
  void SetHighlightProperty(int32_t stage, int32_t index, float x, float y, float z, float w, float time,
                            float delay, uint32_t easing);
  // The timer must exceed the limit, so with 0.3 a held direction moves on the first frame past
  // 0.3.
  void SetRepeatDelays(float horizontal, float vertical) {
    repeatH = horizontal;
    repeatV = vertical;
  }
  // Replaces any delay still running. It counts down only while input is enabled.
  void SetInputDelay(float seconds) { inputDelay = seconds; }
  void EnableInput();
  void DisableInput();
  void SetAttachedSet(COverlaySet* set);

  GameState* owner = nullptr;
  void* user = nullptr;
  // Not owned. While it is set, menus chained later are hidden as they join.
  COverlaySet* attached = nullptr;
  COverlayMenuItem* current = nullptr;
  // Indexed by stage, property and component. Rotation and position rows are offsets from the
  // item's own values.
  float style[2][OVP_COUNT][4] = {};
  uint32_t easing[OVP_COUNT] = {};
  float time[OVP_COUNT] = {};
  float delay[OVP_COUNT] = {};
  // Nonzero makes HighlightItem use both stages for that property.
  int32_t stage2[OVP_COUNT] = {};
  int32_t inputEnabled = 0;
  float navTimer = 0.0f;
  float inputDelay = 0.0f;
  float repeatH = 0.3f, repeatV = 0.3f;
  OverlayMenuCallback callback = nullptr;

  // The last direction and the last reported button, shared by every menu
  // (-1 for none), so a page opened by a press does not report it again.
  static int32_t lastDirection;
  static int32_t lastButton;

 private:
  void Report(int32_t event, COverlayMenuItem* a, COverlayMenuItem* b, int32_t code);
};
