// PlayerEntity's crosshair: the quad the world draws last, the screen point
// the lock-on and the fire ray read, and the upkeep of the marker set.
#include <cstdio>

#include "engine/display/zdisplay.h"
#include "engine/kernel/zkernel.h"
#include "game/characters/player.h"
#include "game/overlay/overlayset.h"
#include "game/shell/bootgamestate.h"
#include "game/shell/gamesettings.h"
#include "game/shell/resources.h"
#include "game/shell/gamestate.h"
#include "game/shell/gamestatestack.h"
#include "game/shell/resourceactor.h"

namespace {

// False when there is no state stack or no current state, so callers need no null check of their
// own.
bool gamePaused() {
  GameState* s = TheGameStateStack != nullptr ? TheGameStateStack->current : nullptr;
  return s != nullptr && s->paused;
}

}  // namespace

// Look rates and, outside HCM_ACTION, the projected aim point are updated even when the quad is
// skipped. The fade and the pulse advance only on frames that draw it.
void PlayerEntity::DrawCrosshair() {
  UpdateLookRates();
  zdSetTexture(0, nullptr);
  const bool skip = IsDead() || CutsceneActive || InSniperMode() || !crosshairEnabled || gamePaused();
  if (!skip) {
    markerFade = FadeCrosshairMarker(markerFade, hitSelf != 0, FrameFactor);
    float x = 0.0f, y = 0.0f;
    // lockAlways also makes the quad follow aimPoint, but only a held lock with a target sets
    // lockedOn for the colour choice. With neither, x and y stay 0.
    const bool locked = lockOnHeld && lockOnTarget != nullptr;
    if (locked || lockAlways) {
      ZVector screen;
      uint32_t andCode = 0, orCode = 0;
      zdProjectPointsWithClipCodes(&screen, &aimPoint, 1, &andCode, &orCode);
      x = screen.x;
      y = screen.y;
    }
    markerPulse += FrameFactor;
    CrosshairAimState s;
    s.behindCover = controlMode == HCM_ACTION && !PlayerEntity::PoppedOutOfCover();
    PlayerEntity* partner = Partner();
    // The null test matters: with no partner and a ray that hit nothing, two null pointers would
    // compare equal.
    s.onPartner = partner != nullptr && lastFireRayHit == partner;
    s.lockedOn = locked;
    s.candidate = lockOnCandidate != 0;
    s.markerPulse = markerPulse;
    s.markerFade = markerFade;
    // Without its texture the quad is skipped (DrawCrosshairQuad tests it).
    DrawCrosshairQuad(crosshair.crosshairTextures[1], x, y, ChooseCrosshairColour(s));
  }
  // In HCM_ACTION crosshairScreen is left alone here, and UpdateScreenOverlays eases the marker
  // towards whatever it holds.
  if (controlMode != HCM_ACTION) {
    ZVector screen;
    zdProjectPoints(&screen, &aimTargetPoint, 1);
    crosshairScreen[0] = screen.x;
    crosshairScreen[1] = screen.y;
  }
}

void PlayerEntity::HideCrosshair(int32_t /*flag*/) {
  crosshairShown = 0;
  crosshair.HideSet();
}

// The world's update hides the marker set each frame, except while the game is
// paused with the crosshair on (the pause and unpause handlers own it then).
void PlayerEntity::HideCrosshairForUpdate() {
  if (gamePaused() && crosshairEnabled) return;
  HideCrosshair(crosshairEnabled ? 1 : 0);
}

void PlayerEntity::UpdateCrosshair(float x, float y, float scale) {
  HideCrosshairForUpdate();
  crosshair.MoveRoot(x, y);
  UpdateScreenOverlays(scale);
}

void PlayerEntity::UpdateScreenOverlays(float scale) {
  HideCrosshairForUpdate();
  crosshair.ScaleRoot(scale);
  markerState = 0;
  // Each call closes a tenth of the gap to 1, whatever the frame time: from 0 the blend goes 0.1,
  // 0.19, 0.271.
  markerBlend += (1.0f - markerBlend) * 0.1f;
  if (controlMode == HCM_ACTION) {
    // The blend is the share of the remaining distance covered per call: at 0.5 a marker at 100
    // with its target at 200 moves to 150.
    markerPos[0] += (crosshairScreen[0] - markerPos[0]) * markerBlend;
    markerPos[1] += (crosshairScreen[1] - markerPos[1]) * markerBlend;
  } else {
    markerPos[0] = crosshairScreen[0] - 1000.0f;
    markerPos[1] = crosshairScreen[1];
  }
  crosshair.PlaceImages(markerPos[0], markerPos[1]);
  // The colour is reconsidered only when the ray's hit changes or the lock is held. A living enemy
  // without a lock-on target matches no branch and keeps the previous colour.
  if (lastFireRayHit != lastFireRayHitPrev || lockOnHeld) {
    auto* c = dynamic_cast<CharacterEntity*>(lastFireRayHit);
    const bool living = c != nullptr && !c->destroyed && c->moveState != MOVE_DEATH;
    if (!living)
      crosshair.RecolourLockImages(0);
    else if ((c->kindFlags & EKF_ENEMY) == 0)
      crosshair.RecolourLockImages(1);
    else if (lockOnTarget != nullptr)
      crosshair.RecolourLockImages(2);
  }
}

void PlayerEntity::ResetTargetMarkers(int32_t shown) {
  bool alternate = false;
  if (!shown && lockOnTarget == nullptr) {
    // The blink runs only while the markers are not shown and nothing is locked. In steps of 1 the
    // alternate look is on from 6 to 10, and 11 wraps to 0.
    lockOnBlinkTimer += FrameFactor;
    if (lockOnBlinkTimer > 10.0f) lockOnBlinkTimer = 0.0f;
    alternate = lockOnBlinkTimer > 5.0f;
  }
  crosshair.SetMarkerLook(shown != 0, alternate);
  markersShown = shown;
}

void PlayerEntity::DrawDebugPosition() {
  const ZVector& p = transform.position;
  char text[96];
  // snprintf returns the length it wanted, which can exceed the buffer, so the copy and the print
  // below both cap n at 95.
  const int n = std::snprintf(text, sizeof text, "%.0f, %.0f, %.0f, %.2f", double(p.x), double(p.y), double(p.z),
                              double(p.w));
  if (GameFont == nullptr || GameFont->font == nullptr || n <= 0) return;
  // At the split bone ("bip01 spine"), or the feet without a model.
  ZVector at = p;
  if (model != nullptr && bones[BONE_SPINE] != nullptr) {
    const ZVector zero{0, 0, 0, 1};
    model->GetNodeTransform(bones[BONE_SPINE], &zero, &at);
  }
  at.w = 1.0f;
  ZVector screen;
  zdProjectPoints(&screen, &at, 1);
  // Written as a negation so that a NaN depth is rejected too.
  if (!(screen.z > 0.0f)) return;
  char16_t wide[96];
  // The cast through uint8_t keeps a negative char from sign-extending. The wide text gets no
  // terminator, so its length is passed to zdPrintText.
  for (int i = 0; i < n && i < 95; ++i) wide[i] = char16_t(uint8_t(text[i]));
  // The early returns all come before this push, which keeps it paired with the pop.
  zdPushProjectionMode(0);
  zdSetWorldMatrixIdentity();
  zdPrintText(GameFont->font, wide, n < 95 ? n : 95, screen.x, screen.y, 255, 255, 255, 127, nullptr, nullptr);
  zdPopProjectionMode();
}
