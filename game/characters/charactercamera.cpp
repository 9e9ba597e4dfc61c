// The camera's focus on a character: when a hero dies the current camera
// rises above the body and follows its root node while the screen fades to
// black and the view narrows; once the fade is over the camera lifts a little
// further and the stage may open its death menu.
#include "engine/actor/zactor.h"
#include "game/characters/characterentity.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestate.h"
#include "game/shell/resourceactor.h"
#include "game/shell/util.h"
#include "game/world/camera.h"

CameraFocusState TheCameraFocus;

namespace {

constexpr float kFocusFov = 0.8726646f;

// The world position of the character's root node (its position without a model).
ZVector focusPoint(const CharacterEntity* c) {
  ZVector at = c->transform.position;
  if (c->model != nullptr && c->model->loaded && c->model->rootNode != nullptr)
    zaNodePointToWorld(c->model->instance, c->model->rootNode, &at, nullptr);
  at.w = 1.0f;
  return at;
}

void lerp(ZVector* v, const ZVector& to, float share) {
  v->x += (to.x - v->x) * share;
  v->y += (to.y - v->y) * share;
  v->z += (to.z - v->z) * share;
  v->w = 1.0f;
}

ScreenFade* stateFade() { return CurrentMainGameState != nullptr ? CurrentMainGameState->screenFade : nullptr; }

}  // namespace

void StartCameraFocusOnCharacter(CharacterEntity* c) {
  if (c == nullptr) return;
  TheCameraFocus.character = c;
  TheCameraFocus.position = TheCameraFocus.target = focusPoint(c);
  TheCameraFocus.position.y += 200.0f;
  TheCameraFocus.active = 1;
  TheCameraFocus.faded = 0;
  if (ScreenFade* fade = stateFade()) {
    fade->red = fade->green = fade->blue = 0.0f;
    fade->startAlpha = fade->alpha = 0.0f;
    fade->FadeTo(1.0f, 5.0f, 0, 0.0f);
  }
  if (TheGameSettings != nullptr) TheGameSettings->SetTargetFov(kFocusFov);
}

void StopCameraFocus() { TheCameraFocus = CameraFocusState{}; }

void UpdateCameraFocus() {
  CameraFocusState& f = TheCameraFocus;
  if (!f.active || f.character == nullptr) return;
  f.position = f.target = focusPoint(f.character);
  f.position.y += 30.0f;
  if (TheCameraManager != nullptr && TheCameraManager->current != nullptr) {
    GameCamera* camera = TheCameraManager->current;
    lerp(&camera->position, f.position, 0.02f);
    lerp(&camera->target, f.target, 0.2f);
  }
  if (TheGameSettings != nullptr) {
    TheGameSettings->fovX += (TheGameSettings->targetFovX - TheGameSettings->fovX) * 0.03f;
    TheGameSettings->fovY += (TheGameSettings->targetFovY - TheGameSettings->fovY) * 0.03f;
  }
  const ScreenFade* fade = stateFade();
  if (fade != nullptr && fade->phase == ScreenFade::PHASE_DONE) {
    f.position.y += 150.0f;
    if (HeroDeathWatcher* stage = TheHeroDeathWatcher(); stage != nullptr && !f.faded) stage->DeathFadeEnded();
    f.faded = 1;
  }
}
