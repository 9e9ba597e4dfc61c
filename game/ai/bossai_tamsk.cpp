// Tamsk's controller: four modes between standing fire (while the hero
// moves from cover to cover), walking to a destination his request object
// works out, and his fire cycle.
#include "game/ai/actionpointmode.h"
#include "game/ai/aibase_util.h"
#include "game/ai/bossai.h"
#include "game/ai/request.h"
#include "game/characters/characterentity.h"

using namespace aiutil;

// Each update first settles the mode from the hero's movement and the role variant, then carries
// out that mode through the request object, and last refreshes speech and aim. The general request
// object takes the walk and fire requests, while the cached Tamsk link handles standing fire,
// cycle restarts and the walk destination.
CAITamsk::CAITamsk(CharacterEntity* c) : CAIBase(c), owner(c) {}
CAITamsk::~CAITamsk() = default;

void CAITamsk::ResetDecisions() {
  owner = character;
  request = dynamic_cast<CTamskRequestLink*>(Request());
}

void CAITamsk::Init(int32_t start) {
  BossSharedInit(this, start);
  mode = MODE_FIRE_CYCLE;
  owner = character;
  request = dynamic_cast<CTamskRequestLink*>(Request());
  chosenIndex = -1;
}

void CAITamsk::Update(int32_t /*perceive*/) {
  const float dt = FrameSeconds();
  if (hitReactTimer > 0.0f) hitReactTimer -= dt;
  CCharacterRequest* r = Request();
  // The cast gives null for a request object of another class, so each use of the link is guarded
  // and the lookup is tried again on the next update.
  if (request == nullptr) request = dynamic_cast<CTamskRequestLink*>(r);
  if (r == nullptr) return;
  const int32_t current = r->currentRequest;
  // While one of these runs, neither mode nor aim changes.
  if (current == Request_Death || current == Request_Enraged || current == Request_Struck) return;
  const bool heroMoving = TheActionPointMode != nullptr && TheActionPointMode->movingToCover != 0;
  if (heroMoving && roleVariant == 0) {
    if (mode != MODE_STANDING_FIRE) {
      mode = MODE_STANDING_FIRE;
      r->currentRequest = Request_None;
      r->firing = 0;
    }
  } else if (mode == MODE_STANDING_FIRE) {
    if (request != nullptr) request->RestartFireCycle();
    mode = MODE_FIRE_CYCLE;
  } else if (mode == MODE_WALK_WANTED) {
    if (request != nullptr) request->ComputeWalkDestination();
    // Cleared so that the walking case below issues its go-to request in this same update.
    r->currentRequest = Request_None;
    mode = MODE_WALKING;
  }
  switch (mode) {
    case MODE_STANDING_FIRE:
      if (request != nullptr) request->UpdateStandingFire();
      break;
    case MODE_WALKING:
      if (r->currentRequest == Request_None) {
        const ZVector at = walkDestination;
        r->RequestGoToPoint(&at);
      } else if (r->currentRequest != Request_GoToPoint && r->currentRequest != Request_Struck &&
                 r->currentRequest != Request_Enraged) {
        // Another request has replaced the walk, so the walk is given up and firing starts from a
        // fresh cycle.
        if (request != nullptr) request->RestartFireCycle();
        r->currentRequest = Request_None;
        mode = MODE_FIRE_CYCLE;
      }
      break;
    case MODE_FIRE_CYCLE: r->RequestFire(this, true, 0, true); break;
    default: break;
  }
  UpdateSpeech();
  UpdateAimPoint();
  BlendAimPoint(dt);
  iconPending = 1;
}
