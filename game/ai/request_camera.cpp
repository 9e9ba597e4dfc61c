// The two camera shots of the request base: the enraged framing and the
// order, both of which hold the controlled hero while a boss shows itself.
#include "game/ai/aibase.h"
#include "game/ai/request.h"
#include "game/characters/characterentity.h"
#include "game/characters/player.h"
#include "game/shell/gamesettings.h"
#include "game/world/camera.h"
#include "game/world/maingameworld.h"

namespace {

constexpr int32_t kOrderAnim = 136;

PlayerEntity* controlledHero() {
  const int32_t i = PlayerEntity::controlledHero;
  return i >= 0 && i < 2 ? PlayerEntity::heroes[i] : nullptr;
}

// The free camera looks at the character from 500 ahead and 200 up, at rest.
void frameCharacter(CharacterEntity* c) {
  if (PlayerEntity* hero = controlledHero()) hero->SetControlMode(2);
  GameCamera* camera = CurrentWorld != nullptr ? CurrentWorld->genericCamera : nullptr;
  if (camera == nullptr || c == nullptr) return;
  ZVector forward;
  zQuaternionToDirection(&forward, &c->transform.rotation, nullptr);
  const ZVector& p = c->transform.position;
  const ZVector eye{p.x + forward.x * 500.0f, p.y + forward.y * 500.0f + 200.0f, p.z + forward.z * 500.0f, 1.0f};
  const ZVector target{p.x, p.y + 80.0f, p.z, 1.0f};
  if (TheCameraManager != nullptr) TheCameraManager->SwitchCamera(camera);
  camera->position = camera->previousPosition = eye;
  camera->target = camera->previousTarget = target;
}

}  // namespace

void CCharacterRequest::RequestEnraged() {
  if (TheGameSettings != nullptr) {
    TheGameSettings->fovBlendRate = 0.2f;
    TheGameSettings->SetTargetFov(0.8726646f);
  }
  frameCharacter(character);
  currentRequest = Request_Enraged;
}

void CCharacterRequest::StartOrderCamera() {
  frameCharacter(character);
  aimAnimId = kOrderAnim;
  if (character != nullptr) character->PlayEnemyAnim(ANIM_BODY_CALLBACK, kOrderAnim, 0, 1, 1.0f, kDefaultAnimBlend);
  currentRequest = Request_Order;
}

void CCharacterRequest::OrderUpdate() {
  if (character == nullptr) return;
  if (character->GetPlayingAnim(ANIM_BODY_CALLBACK) == character->GetEnemyAnimHash(aimAnimId)) return;
  if (PlayerEntity* hero = controlledHero()) hero->SetControlMode(1);
  currentRequest = Request_None;
  if (character->ai != nullptr) character->ai->ChangeState(AI_ACTION);
}
