// HudLink: how the code below the HUD's floor (the heroes, the cover mode,
// the bosses and their helicopter, the cut-scenes, the pickups) reaches the
// running stage's HUD and its scope, goggle and subtitle overlays. The stage
// installs it once at start-up; every entry may be null (no HUD: the caller
// goes on without it), and every call does nothing while no stage runs.
#pragma once

#include <cstdint>

class GameEntity;

struct HudLink {
  // The HUD's sets (the head-up display and the partner's bar).
  void (*hide)(float seconds) = nullptr;
  void (*show)(float seconds) = nullptr;
  // The scope, goggle and subtitle sets as a group (cut-scenes, move state 26).
  void (*hideOverlays)(float seconds) = nullptr;
  void (*showOverlays)(float seconds) = nullptr;
  // The boss bar: only the first boss of a stage shows; the boss sections'
  // counter (hidden until made visible).
  void (*showBossBar)(GameEntity* boss, const char* name) = nullptr;
  void (*setBossBarVisible)(uint8_t on) = nullptr;
  void (*setBossCounter)(float value) = nullptr;
  void (*showBuddyHealth)() = nullptr;
  // The cover mode's arrows (stages 19 and 20 only): side 0 left, 1 right.
  void (*showActionArrow)(int32_t side) = nullptr;
  void (*hideActionArrows)() = nullptr;
  void (*showGasMaskHint)(int32_t on) = nullptr;
  // kind 1 clue (slot 0), 2-4 items of type 1-3 (slot 1-3).
  void (*showPickup)(int32_t kind, int32_t slot) = nullptr;
  // The sniper scope's frame and noise (sniper mode), the gas mask's frame.
  void (*setScopeAlpha)(float alpha) = nullptr;
  void (*setGoggleAlpha)(float alpha) = nullptr;
  // A subtitle line by its string key (hold 1: until cleared), and its end.
  void (*showSubtitleById)(const char* key, int32_t hold) = nullptr;
  void (*clearSubtitle)() = nullptr;
};
extern HudLink TheHudLink;
