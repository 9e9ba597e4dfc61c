// The request objects: made by the character's kind, and what the character
// asks of its own each frame.
#include "game/ai/bossai.h"
#include "game/ai/enemyrequest.h"
#include "game/ai/request.h"
#include "game/ai/requestbuddy.h"
#include "game/characters/characterentity.h"

CCharacterRequest* CreateCharacterRequest(CharacterEntity* character) {
  if (character == nullptr) return nullptr;
  switch (RequestClassOfKind(character->kind)) {
    case REQUESTCLASS_PARTNER: return new CCharacterRequestBuddy(character);
    case REQUESTCLASS_BOSS:
      return CreateBossRequest(character);
    case REQUESTCLASS_NONE: return nullptr;
    case REQUESTCLASS_ENEMY: break;
  }
  return CreateEnemyRequest(character);
}

// A character marked dead: its request is Death, both current and last.
void CCharacterRequest::EnterDeathRequest() { currentRequest = lastRequest = Request_Death; }

int32_t CCharacterRequest::ReloadNow() {
  reloading = 0;
  return RequestReload() ? 1 : 0;
}

const char* CCharacterRequest::CurrentRequestName() const { return RequestIdName(currentRequest); }
