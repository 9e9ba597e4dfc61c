// The request objects' side of the characters' hooks: creation by kind and
// the calls the character makes on its request object each frame.
#include "game/ai/enemyrequest.h"
#include "game/ai/request.h"
#include "game/ai/requestbuddy.h"
#include "game/ai/requestlinks.h"
#include "game/characters/characterentity.h"

CCharacterRequest* CreateCharacterRequest(CharacterEntity* character) {
  if (character == nullptr) return nullptr;
  switch (RequestClassOfKind(character->kind)) {
    case REQUESTCLASS_PARTNER: return new CCharacterRequestBuddy(character);
    case REQUESTCLASS_BOSS:
      return TheRequestLinks.createBossRequest != nullptr ? TheRequestLinks.createBossRequest(character) : nullptr;
    case REQUESTCLASS_NONE: return nullptr;
    case REQUESTCLASS_ENEMY: break;
  }
  return CreateEnemyRequest(character);
}

void InstallRequestHooks() {
  CharacterHooks& h = TheCharacterHooks;
  h.createRequest = CreateCharacterRequest;
  h.deleteRequest = [](CCharacterRequest* r) { delete r; };
  h.requestUpdate = [](CCharacterRequest* r) { r->Update(); };
  h.requestRender = [](CCharacterRequest* r) { r->Render(); };
  // A character marked dead: its request is Death, both current and last.
  h.requestDeath = [](CCharacterRequest* r) { r->currentRequest = r->lastRequest = Request_Death; };
  h.requestCurrent = [](CCharacterRequest* r) -> int32_t { return r->currentRequest; };
  h.requestLast = [](CCharacterRequest* r) -> int32_t { return r->lastRequest; };
  h.requestResolveBones = [](CCharacterRequest* r) { r->ResolveNodes(); };
  h.requestRestartLast = [](CCharacterRequest* r) { r->RequestLastRequestRestart(); };
}
