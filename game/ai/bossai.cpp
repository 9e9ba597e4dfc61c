// What the boss controllers share, Vadrik's controller, and the making of the
// boss controllers and request objects by kind.
#include "game/ai/bossai.h"

#include "game/ai/bosscastrel.h"
#include "game/ai/bossgrell.h"

#include "engine/kernel/zkernel.h"
#include "game/ai/aibase_util.h"
#include "game/ai/request.h"
#include "game/ai/thoughtbubble.h"
#include "game/characters/characterentity.h"
#include "game/entities/hidingpoints.h"
#include "game/world/worldsector.h"
#include "runtime/ctruntime.h"

using namespace aiutil;

namespace {
// Borrowed, never deleted here. A stage that goes away must be replaced or cleared through
// SetBossStage first, or the calls below would use a dangling pointer.
BossStage* bossStage = nullptr;
}  // namespace
void SetBossStage(BossStage* stage) { bossStage = stage; }
void BossPlayVideo(int32_t index, int32_t endStage) {
  if (bossStage != nullptr) bossStage->PlayVideo(index, endStage);
}
void BossShowBuddyHealth() {
  if (bossStage != nullptr) bossStage->ShowBuddyHealth();
}

CTWorldNode* LinkedNodeOf(CTWorldNode* node) { return node != nullptr ? node->m_firstChild : nullptr; }

GameEntity* EntityOfNode(CTWorldNode* node) {
  // The cast is unchecked, so it relies on m_gameObject of such a node being a GameEntity.
  return node != nullptr ? static_cast<GameEntity*>(node->m_gameObject) : nullptr;
}

void CAIPointBoss::Render() {
  if (character->IsEnabled()) CAIBase::Render();
}

void CAIPointBoss::UpdateStatusIcon() {
  if (character->IsEnabled()) CAIBase::UpdateStatusIcon();
}

// Returns 1 even when there is no controlled hero, so callers must still test target for null.
int32_t CAIPointBoss::SelectTarget() {
  target = ControlledHero();
  return 1;
}

// The request object must not be null. The sub-state is written directly, without going through
// ChangeInternalState.
void CAIPointBoss::FireOrHideOnArrival(CCharacterRequest* r, HidingPointEntity* point, bool playNow) {
  if (IsOpenPoint(point)) {
    r->RequestFire(this, true, 1, playNow);
    internalState = AIS_SHOOTING;
  } else {
    r->RequestHide(point, nullptr);
    internalState = AIS_UNDERCOVER;
  }
}

// Writes the state fields directly instead of calling ChangeState, so no entry code runs. The
// sector is copied here, and BossTakeNearestActionPoint depends on it, so this has to come first.
void BossSharedInit(CAIBase* ai, int32_t start) {
  CharacterEntity* c = ai->character;
  ai->state = ai->previousState = ai->startState = start;
  ai->active = 1;
  // Drawn and animated from the start.
  c->renderFlags = 0;
  ai->sector = c->sector;
  // A draw of 0.5 gives a gap of 3 seconds.
  ai->speechGapTimer = 2.0f + 2.0f * Unit();
  ai->hasTarget = 1;
  ai->target = ControlledHero();
  if (CCharacterRequest* r = ai->Request()) r->RequestIdle();
}

// Occupied points are not skipped and the chosen one is not marked as taken. Without a suitable
// point actionPoint becomes null, which BossHasPoint then reports.
void BossTakeNearestActionPoint(CAIBase* ai) {
  HidingPointEntity* best = nullptr;
  float bestD2 = 0.0f;
  if (ai->sector != nullptr) {
    const ZVector me = ai->Position();
    for (HidingPointEntity* p : ai->sector->actionPoints) {
      if (p == nullptr || WhoFor(p) != AIROLE_ENEMY) continue;
      const float d2 = DistSq(CAIBase::PointPosition(p), me);
      // The null test admits the first candidate, so the starting distance of 0 is never compared
      // against.
      if (best == nullptr || d2 < bestD2) {
        best = p;
        bestD2 = d2;
      }
    }
  }
  ai->previousActionPoint = ai->actionPoint;
  ai->actionPoint = best;
}

void BossIdleToAction(CAIBase* ai) {
  CCharacterRequest* r = ai->Request();
  if (r != nullptr && r->currentRequest == Request_None) ai->ChangeState(AI_ACTION);
}

// The flag is cleared whenever a point is present, so losing the point again later logs a fresh
// warning instead of one on every update.
bool BossHasPoint(CAIBase* ai, uint8_t* reported, const char* controller) {
  if (ai->actionPoint != nullptr) {
    *reported = 0;
    return true;
  }
  // The arena gave the boss no point: he keeps his place.
  if (!*reported)
    zkPrintf("%s::UpdateAction: *** WARNING *** %s has no action point to hold; staying put\n", controller,
             ai->character->m_name);
  *reported = 1;
  return false;
}

// --- Vadrik --------------------------------------------------------------------

CAIVadrik::CAIVadrik(CharacterEntity* c) : CAIBase(c) {}
CAIVadrik::~CAIVadrik() = default;

void CAIVadrik::Init(int32_t start) {
  BossSharedInit(this, start);
  partner = EntityOfNode(LinkedNodeOf(character));
}

void CAIVadrik::ResetDecisions() {
  // The start-up again, the three state fields as they are.
  const int32_t s = state, p = previousState, st = startState;
  // Init writes startState into both state and previousState. Without the copies, a boss in Action
  // whose start state is Idle would fall back to Idle.
  Init(startState);
  state = s;
  previousState = p;
  startState = st;
}

// Does not call the base update, so no state machine runs here. The aim point is updated before it
// is blended, so the blend works on this frame's value.
void CAIVadrik::Update(int32_t /*perceive*/) {
  if (hitReactTimer > 0.0f) hitReactTimer -= FrameSeconds();
  UpdateSpeech();
  UpdateAimPoint();
  BlendAimPoint(FrameSeconds());
  iconPending = 1;
}

// --- Making them ---------------------------------------------------------------

namespace {

constexpr int32_t kFirstBossKind = CK_GRELL;
// The table is indexed by kind minus CK_GRELL, so the boss kinds must stay consecutive: kind 16
// uses slot 3.
constexpr int32_t kBossKinds = CK_MIRAVEL - CK_GRELL + 1;
// The null entries are set before any code runs, so a registration made during static start-up is
// not wiped.
BossRequestMaker requestMakers[kBossKinds] = {};

}  // namespace

// The object comes from new and is handed over as a raw pointer; the caller has to initialise and
// dispose of it.
CAIBase* CreateBossController(CharacterEntity* character) {
  if (character == nullptr) return nullptr;
  switch (character->kind) {
    case CK_GRELL: return new CAIGrell(character);
    case CK_VADRIK: return new CAIVadrik(character);
    case CK_KASEMBO: return new CAITamsk(character);
    case CK_RUVANO: return new CAICastrel(character);
    default: return nullptr;  // 14 and 18 keep the enemy controller
  }
}

// A kind outside the table is ignored without a message, and a second registration for a kind
// replaces the first.
void RegisterBossRequestMaker(int32_t kind, BossRequestMaker maker) {
  if (kind < kFirstBossKind || kind >= kFirstBossKind + kBossKinds) return;
  requestMakers[kind - kFirstBossKind] = maker;
}

// A kind outside the table gives null silently, while a boss kind without a maker also logs a
// warning. Makers must therefore be registered before the characters are created.
CCharacterRequest* CreateBossRequest(CharacterEntity* character) {
  if (character == nullptr) return nullptr;
  const int32_t k = character->kind;
  if (k < kFirstBossKind || k >= kFirstBossKind + kBossKinds) return nullptr;
  BossRequestMaker make = requestMakers[k - kFirstBossKind];
  if (make == nullptr) {
    zkPrintf("CreateBossRequest: *** WARNING *** no request class for boss kind %d (%s)\n", int(k), character->m_name);
    return nullptr;
  }
  return make(character);
}

// Covers only two kinds; the other kinds get a request object only if their makers are registered
// separately.
void RegisterBossRequestClasses() {
  RegisterGrellRequest();
  RegisterCastrelRequest();
}
