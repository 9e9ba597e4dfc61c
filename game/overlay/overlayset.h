// Overlay sets (named groups of overlays under one root, fading together,
// chained to companion sets) and the per-state overlay manager that updates
// and draws them in list order.
#pragma once

#include <cstdint>

#include "game/overlay/overlay.h"

// A set owns its overlays through an embedded list head and moves them together through a root
// overlay; a manager owns sets the same way. Each frame the manager updates and then renders its
// list, with the set flags deciding which sets take part. Chains are separate from the manager's
// list: they only pass Show and Hide on to companion sets, each of which still has to be added to
// a manager to be updated and drawn.
class GameState;

// Visible and updated are independent: a set can run unseen or stand still on screen.
// OSF_PAUSED_UPDATE adds to OSF_UPDATED and does nothing without it.
enum OverlaySetFlags : uint32_t {
  OSF_VISIBLE = 0x1,
  OSF_UPDATED = 0x2,
  OSF_REVERSE = 0x4,
  OSF_PAUSED_UPDATE = 0x8,
  OSF_NO_INPUT = 0x20,
};

class COverlaySet {
 public:
  struct SentinelTag {};
  COverlaySet(int32_t layer, const char* name, uint32_t flags);
  explicit COverlaySet(SentinelTag);
  // Neighbours hold the address of the set and of its embedded ring, so a copy would share links
  // and overlays with the original.
  COverlaySet(const COverlaySet&) = delete;
  COverlaySet& operator=(const COverlaySet&) = delete;
  virtual ~COverlaySet();
  virtual void Update();
  virtual void Chain(COverlaySet* set);

  void AddOverlay(COverlay* overlay);
  void BringOverlayToFront(COverlay* overlay);
  void SetVisible(int32_t on);
  void FadeTo(float target, float time, float delay);
  void Show(float time, float delay);
  void Hide(float time, float delay);
  // Counts as shown only past the halfway point of a fade; exactly 0.5 is false.
  bool IsShown() const { return (flags & OSF_VISIBLE) && alpha > 0.5f; }
  void StopAnimations();
  void SetRootProperty(int32_t index, float x, float y, float z, float w);
  void SetRootPropertyComponent(int32_t index, int32_t component, float value);
  void AnimateRoot(int32_t index, float x, float y, float z, float w, float time, float delay, int32_t relative,
                   uint32_t easing);
  void AnimateRootComponent(int32_t index, int32_t component, float value, float time, float delay,
                            uint32_t easing);
  // Unlinks the set from its manager's list.
  void Unlink();

  COverlaySet* next = this;
  COverlaySet* prev = this;
  // Not owned; deleting a set leaves its companions alone.
  COverlaySet* chain = nullptr;
  char name[32] = {};
  int32_t layer = 0;
  float alpha = 1.0f, alphaTarget = 1.0f, fadeTime = 0.0f, fadeDelay = 0.0f;
  float second = 0.0f, secondTarget = 0.0f, secondTime = 0.0f, secondDelay = 0.0f;
  // The list head, held by value and not drawn. The ring is empty when it points to itself.
  COverlay ring{COverlay::BareTag{}};
  COverlay* root = nullptr;
  uint32_t flags = 0;
};

class COverlayManager {
 public:
  COverlayManager();
  COverlayManager(const COverlayManager&) = delete;
  COverlayManager& operator=(const COverlayManager&) = delete;
  virtual ~COverlayManager();

  void DeleteAllSets();
  void SetGameState(GameState* state) { owner = state; }
  void AddSet(COverlaySet* set);
  void BringSetToFront(COverlaySet* set);
  void Update();
  void Render();

  COverlaySet sentinel{COverlaySet::SentinelTag{}};
  // When null, the manager treats the game as not paused.
  GameState* owner = nullptr;
};
