// The controlled hero's two special modes. Sniper mode turns the camera into a
// scope while he holds the sniper rifle: his model turns invisible, the scope
// overlays show, the move stick zooms the field of view between 5 and 50
// degrees and a shot gives the scope a short bounce. The gas countdown runs
// from the level's "StartGasCountdown" to its "StopGasCountDown": the HUD
// shows the time left, the fog closes in and everyone else wears a gas mask;
// once it runs out the hero loses a health point every frame.
//
// The operations are PlayerEntity's (declared in player.h, built in
// sniper.cpp); this header holds their rules. The HUD reads the countdown
// from the hero each frame; the scope and gas-mask overlays go through the
// HUD link.
#pragma once

#include <cstdint>

// The field of view of the scope (radians) and after leaving it.
constexpr float kSniperFovMin = 0.08726646f;  // 5 degrees
constexpr float kSniperFovMax = 0.87266463f;  // 50 degrees
constexpr float kSniperLeaveFovY = 0.65449846f;  // 37.5 degrees

// One zoom step of the scope: the raw and smoothed zoom rates (degrees per
// step), the bounce of a shot and the field of view it acts on.
class CharacterEntity;

struct SniperZoomStep {
  float zoomInput = 0.0f;
  float zoomRate = 0.0f;
  float bouncePhase = 0.0f;
  bool bouncing = false;
  float fov = kSniperFovMax;  // horizontal, radians
};
// Runs one step for the move stick's y (forward is negative and zooms in),
// the frame-time factor and the frame time in seconds. At either limit the
// view stops there and both rates become 0.
void StepSniperZoom(SniperZoomStep* s, float moveStickY, float dt60, float seconds);

// The eased display value's target and rate while the scope zooms or rests.
struct DisplayEase {
  float target;
  float rate;
};
DisplayEase SniperDisplayEase(float zoomRate, bool bouncing);

// The scope's slight sway: two phases, one for the pitch starting at 0 and
// growing 1.6 a second, one for the yaw starting at pi and growing 1.0 a
// second, each wrapped at 2 pi. Each aim step moves the aim by cos and sin of
// them times 5.235988e-06 over the field of view, so the narrower the view the
// wider the sway. The phases are the process's, kept across heroes.
struct SniperSway {
  float pitchPhase = 0.0f;
  float yawPhase = 3.14159265f;
};
extern SniperSway TheSniperSway;
// One step: advances the phases by the frame time in seconds and moves the
// aim angles for the horizontal field of view (radians).
void StepSniperSway(SniperSway* s, float seconds, float fov, float* pitch, float* yaw);

// The controlled hero's shot with the sniper rifle starts the scope's bounce.
void StartSniperZoomBounce(CharacterEntity* hero);
