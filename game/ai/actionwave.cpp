// The waves of an action area: counting, showing and waking the characters of
// a wave, switching its points on and off, the kill reports and the start of
// the next wave.
#include "game/ai/aibase.h"
#include "game/ai/actionwave.h"

#include <algorithm>
#include <cstdio>

#include "engine/kernel/zkernel.h"
#include "game/ai/actionpointmode.h"
#include "game/characters/animnames.h"
#include "game/characters/characterentity.h"
#include "game/characters/player.h"
#include "game/entities/hidingpoints.h"
#include "game/entities/nodeentities.h"
#include "game/tovenar/texp_classes.h"
#include "game/world/worldsector.h"

uint32_t WaveActionPointNames[kMaxActionWaves];
uint32_t WaveCharacterNames[kMaxActionWaves];

namespace {

// The AI's state change a wave or the plane asks for, as the controller's own
// decisions would make it (a character without a controller is left alone).
void sendToState(CharacterEntity* c, int32_t state) {
  if (c != nullptr && c->ai != nullptr) c->ai->SendToState(state);
}

constexpr int32_t kAIStateNone = 0;
constexpr int32_t kAIStateAction = 3;
constexpr int32_t kAIStateDying = 6;
constexpr int32_t kAIStateSurrender = 11;
constexpr int32_t kWhoForEnemies = 2;

CharacterEntity* characterOf(CTWorldNode* node) {
  auto* g = node != nullptr ? static_cast<GameEntity*>(node->m_gameObject) : nullptr;
  return g != nullptr && (g->kindFlags & EKF_CHARACTER) ? static_cast<CharacterEntity*>(g) : nullptr;
}

// Visits the children of a node (its child ring, once round).
template <typename F>
void forEachChild(CTWorldNode* parent, F&& visit) {
  if (parent == nullptr) return;
  CTWorldNode* first = parent->m_firstChild;
  for (CTWorldNode* c = first; c != nullptr;) {
    CTWorldNode* next = c->m_next;
    visit(c);
    if (next == first) break;
    c = next;
  }
}

const texp_ActionPointEntity* actionPointProps(const HidingPointEntity* p) {
  texp_HidingPointEntity* c = p != nullptr ? p->Properties() : nullptr;
  return c != nullptr && ClassIs(c, texp_ActionPointEntity::kInfo.typeId) ? static_cast<texp_ActionPointEntity*>(c)
                                                                         : nullptr;
}

int32_t aiStateOf(CharacterEntity* c) {
  if (c == nullptr || c->ai == nullptr) return -1;
  return c->ai->state;
}

// Dead or surrendered: out of the fight for good.
bool isDown(CharacterEntity* c) {
  const int32_t state = aiStateOf(c);
  return state == kAIStateDying || state == kAIStateSurrender;
}

bool wavesRunning(const ActionPointMode* m) {
  return m != nullptr && (m->modeKind == ACTIONMODE_WAVES || m->modeKind == ACTIONMODE_WAVES_ALT);
}

}  // namespace

// ---------------------------------------------------------------------------
// Names
// ---------------------------------------------------------------------------

void FormatWaveNodeName(char* out, size_t capacity, int32_t wave, bool characters) {
  char number[16];
  std::snprintf(number, sizeof number, "0%d", wave);
  std::snprintf(out, capacity, characters ? "wave%scharacters" : "wave%sactionpoints", number);
}

bool IsWaveNode(const CTWorldNode* node, int32_t wave, bool characters) {
  if (node == nullptr || wave < 0 || wave >= kMaxActionWaves) return false;
  const uint32_t want = characters ? WaveCharacterNames[wave] : WaveActionPointNames[wave];
  return zkStringCRCNoCase(node->m_name) == want;
}

int32_t CharacterWaveOf(const CharacterEntity* character) {
  const texp_CharacterEntity* p = character != nullptr ? character->Properties() : nullptr;
  return p != nullptr ? p->m_wave : 0;
}

bool CountsForWave(const CharacterEntity* character) {
  if (character == nullptr || !(character->kindFlags & EKF_ENEMY)) return false;
  texp_CharacterEntity* p = character->Properties();
  return p != nullptr && ClassIs(p, texp_NonPlayableEntity::kInfo.typeId) &&
         static_cast<texp_NonPlayableEntity*>(p)->m_partOfActionMode != 0;
}

void ActionPointMode::BuildWaveNames() {
  // Hashed without regard to case: a level may write the names in any case.
  char name[64];
  for (int32_t w = 0; w < kMaxActionWaves; ++w) {
    FormatWaveNodeName(name, sizeof name, w, false);
    WaveActionPointNames[w] = zkStringCRCNoCase(name);
    FormatWaveNodeName(name, sizeof name, w, true);
    WaveCharacterNames[w] = zkStringCRCNoCase(name);
  }
}

CTWorldNode* ActionPointMode::FindWaveNode(int32_t wave, bool characters) const {
  CTWorldNode* found = nullptr;
  forEachChild(areaNode, [&](CTWorldNode* c) {
    if (found == nullptr && IsWaveNode(c, wave, characters)) found = c;
  });
  return found;
}

// ---------------------------------------------------------------------------
// Wave operations
// ---------------------------------------------------------------------------

std::vector<HidingPointEntity*>* ActionPointMode::GetActionAreaSector() {
  if (areaSector == nullptr) {
    zkPrintf("*** Unable to find action area sector\n");
    return nullptr;
  }
  return &areaSector->actionPoints;
}

void ActionPointMode::CountWaveEnemies() {
  totalEnemies = 0;
  for (int32_t w = 0; w < kMaxActionWaves; ++w) waveEnemies[w] = waveActive[w] = waveHidden[w] = 0;
  reportedKills.clear();
  countedEnemies.clear();
  for (int32_t w = 0; w < kMaxActionWaves; ++w) {
    CTWorldNode* group = FindWaveNode(w, true);
    if (group == nullptr) continue;
    forEachChild(group, [&](CTWorldNode* node) {
      CharacterEntity* c = characterOf(node);
      if (!CountsForWave(c)) return;
      // One already down (killed, or given up, while he was about before the
      // fight) was never reported to the mode: counted, his wave could never
      // end. Taken as reported, a later report of him takes nothing off.
      if (isDown(c)) {
        TakeKillReport(c);
        return;
      }
      ++waveEnemies[w];
      ++totalEnemies;
      countedEnemies.emplace_back(c, w);
      zkPrintf("ActionPoint Enemy %s is in wave %d\n", node->m_name, w);
    });
    zkPrintf("ActionPoint wave %d has %d enemies. Total %d\n", w, waveEnemies[w], totalEnemies);
  }
}

void ActionPointMode::EnableWavePoints(int32_t wave) {
  CTWorldNode* group = FindWaveNode(wave, false);
  if (group == nullptr) {
    zkPrintf(
        "*** WARNING *** Unable to find action point wave heirarchy.  Have you named wave %d Action points "
        "correctly\n",
        wave);
    return;
  }
  forEachChild(group, [](CTWorldNode* p) { p->m_flags |= CTNODE_ENABLED; });
}

void ActionPointMode::ShowWaveCharacters(int32_t wave) {
  CTWorldNode* group = FindWaveNode(wave, true);
  forEachChild(group, [](CTWorldNode* node) {
    CharacterEntity* c = characterOf(node);
    // A character already killed (or surrendered) before its wave came stays
    // down: waking it would send a dead body back into the fight.
    if (c != nullptr && isDown(c)) return;
    node->m_flags |= CTNODE_VISIBLE | CTNODE_ENABLED;
    if (c == nullptr) return;
    if (!(c->kindFlags & EKF_ENEMY)) {
      c->SetMoveState(MOVE_STAND, 0, 0);
      c->RebindAnimSource();
      c->SetIdleAnim(ANIM_LEGS, nullptr, 0);
      c->SetIdleAnim(ANIM_UPPER, nullptr, 0);
    } else if (!(c->kindFlags & EKF_BOSS)) {
      if (c->GetMoveState() != MOVE_NOT_STARTED) c->SetMoveStateValue(MOVE_STAND);
      c->PlayEnemyAnim(ANIM_BODY_CALLBACK, EnemyAnim::e_1h_s_aim, 1, 0, 1.0f, kDefaultAnimBlend);
      c->RebindAnimSource();
      c->SetEnemyIdleAnim(ANIM_BODY_CALLBACK, EnemyAnim::e_1h_s_aim, 1);
    } else {
      if (c->GetMoveState() != MOVE_NOT_STARTED) c->SetMoveStateValue(MOVE_STAND);
      c->RebindAnimSource();
    }
    if (c->ai == nullptr) return;
    // A positive start delay leaves the character asleep; it starts in its
    // own start state, in Action when that is None.
    if (c->ai->startDelay > 0.0f) return;
    c->renderFlags &= uint8_t(~3u);
    int32_t state = c->ai->startState;
    if (state == kAIStateNone) state = kAIStateAction;
    sendToState(c, state);
  });
}

void ActionPointMode::DisableWavePoints(int32_t wave, int32_t onlyEnemyPoints) {
  // Without an area sector (logged) there are no points to disable, but the
  // controlled hero still learns that the usable points changed.
  if (std::vector<HidingPointEntity*>* ring = GetActionAreaSector()) {
    for (HidingPointEntity* p : *ring) {
      const texp_ActionPointEntity* a = actionPointProps(p);
      if (a == nullptr || a->m_actionPointWave != wave) continue;
      if (onlyEnemyPoints && a->m_whoFor != kWhoForEnemies) continue;
      p->available = 0;
      p->m_flags &= ~uint32_t(CTNODE_ENABLED);
    }
    for (CharacterEntity* c : SectorCharacters(areaSector))
      if (c != nullptr && c->IsNodeEnabled() && (c->ai == nullptr || aiStateOf(c) != kAIStateDying))
        c->FlagActionModeStart();
  }
  if (PlayerEntity* hero = ControlledHero()) hero->FlagActionModeStart();
}

void ActionPointMode::HideWaveCharacters(int32_t wave) {
  if (wave < 0 || wave >= kMaxActionWaves) return;
  CTWorldNode* group = FindWaveNode(wave, true);
  if (group != nullptr) waveHidden[wave] = 1;
  forEachChild(group, [this](CTWorldNode* node) {
    node->m_flags &= ~uint32_t(CTNODE_ENABLED);
    // Only an enemy the counts hold, and only once: one whose kill was
    // already reported is out of them, and a bystander never was in them.
    // A hidden enemy's kill is taken as reported, so that it is never taken
    // off again.
    CharacterEntity* c = characterOf(node);
    auto counted = std::find_if(countedEnemies.begin(), countedEnemies.end(),
                                [c](const std::pair<CharacterEntity*, int32_t>& e) { return e.first == c; });
    if (c == nullptr || counted == countedEnemies.end() || !TakeKillReport(c)) return;
    --waveEnemies[counted->second];
    --totalEnemies;
  });
}

uint8_t* KillReportedFlag(CharacterEntity* character) {
  return character != nullptr && character->ai != nullptr ? &character->ai->killReported : nullptr;
}

bool ActionPointMode::KillTaken(CharacterEntity* character) const {
  if (const uint8_t* flag = KillReportedFlag(character)) return *flag != 0;
  return std::find(reportedKills.begin(), reportedKills.end(), character) != reportedKills.end();
}

bool ActionPointMode::TakeKillReport(CharacterEntity* character) {
  uint8_t* flag = KillReportedFlag(character);
  if (flag != nullptr) {
    if (*flag) return false;
    *flag = 1;
    return true;
  }
  if (std::find(reportedKills.begin(), reportedKills.end(), character) != reportedKills.end()) return false;
  reportedKills.push_back(character);
  return true;
}

bool ActionPointMode::WaveFoughtOut(int32_t wave) const {
  if (wave < 0 || wave >= kMaxActionWaves || waveEnemies[wave] > 0) return false;
  bool any = false, allDown = true;
  forEachChild(FindWaveNode(wave, true), [&](CTWorldNode* node) {
    CharacterEntity* c = characterOf(node);
    if (!CountsForWave(c)) return;
    any = true;
    if (!isDown(c) && !KillTaken(c)) allDown = false;
  });
  return any && allDown;
}

bool ActionPointMode::StartNextWave() {
  const int32_t last = std::min(waveCount, kMaxActionWaves) - 1;
  while (currentWave < last) {
    ++currentWave;
    if (waveHidden[currentWave]) continue;
    if (waveActive[currentWave]) {
      // Started out of turn: its characters were woken then (some may be
      // dead by now), so it is only taken up where it stands.
      if (waveEnemies[currentWave] > 0) return true;
      continue;
    }
    StartWave(currentWave);
    // Its enemies all went down before it came (killed before the waves
    // began, or sent in early and killed in an earlier wave): no report
    // could ever end it, so the fight goes on to the wave after it.
    if (WaveFoughtOut(currentWave)) continue;
    return true;
  }
  return false;
}

void ActionPointMode::PassFoughtOutFirstWave() {
  if (modeKind != ACTIONMODE_WAVES || !WaveFoughtOut(currentWave)) return;
  if (currentWave < waveCount - 1 && StartNextWave()) return;
  if (totalEnemies < 1) Deactivate();
}

void ActionPointMode::StartWave(int32_t wave) {
  currentWave = wave;
  waveActive[currentWave] = 1;
  EnableWavePoints(currentWave);
  ShowWaveCharacters(currentWave);
  std::vector<HidingPointEntity*>* ring = areaSector != nullptr ? &areaSector->actionPoints : nullptr;
  if (ring == nullptr) return;
  // The points this wave makes obsolete leave the ring for good.
  auto obsolete = [this](HidingPointEntity* p) {
    const texp_ActionPointEntity* a = actionPointProps(p);
    if (a == nullptr || a->m_waveToDeactivate != currentWave || !p->available) return false;
    p->available = 0;
    p->m_flags &= ~uint32_t(CTNODE_ENABLED);
    return true;
  };
  ring->erase(std::remove_if(ring->begin(), ring->end(), obsolete), ring->end());
}

void ActionPointMode::OnEnemyKilled(int32_t wave) {
  if (wave < 0 || wave >= kMaxActionWaves || waveEnemies[wave] < 1) {
    zkPrintf("*** ERROR *** Trying to decrease enemy count but it is already 0!\n");
    return;
  }
  if (!waveActive[wave]) zkPrintf("*** ERROR *** Trying to decrease wave count that is not current\n");
  --waveEnemies[wave];
  --totalEnemies;
  zkPrintf("  Enemies left in Action Wave = %d (total remaining %d)\n", waveEnemies[wave], totalEnemies);
  if (waveEnemies[currentWave] != 0) return;
  // The mode also ends when the waves left were all fought out of turn (or
  // hidden) already: none of them could ever report again.
  if (currentWave < waveCount - 1 && StartNextWave()) return;
  if (totalEnemies < 1) Deactivate();
}

void ActionPointMode::ActivateWave(int32_t wave, int32_t deactivateOthers, int32_t hideOthers,
                                   int32_t onlyEnemyPoints) {
  if (wave < 0 || wave >= kMaxActionWaves || waveActive[wave]) return;
  if (deactivateOthers || hideOthers)
    for (int32_t other = 0; other < waveCount; ++other) {
      if (other == wave) continue;
      if (deactivateOthers) DisableWavePoints(other, onlyEnemyPoints);
      if (hideOthers) HideWaveCharacters(other);
    }
  EnableWavePoints(wave);
  ShowWaveCharacters(wave);
  waveActive[wave] = 1;
}

bool ActionPointMode::AddJoiningEnemy(CharacterEntity* character) {
  if (currentWave < 0 || currentWave >= kMaxActionWaves) return false;
  if (character != nullptr) {
    // Counted twice, it would leave one kill never reported and the mode on for good.
    for (const auto& e : countedEnemies)
      if (e.first == character) return false;
    countedEnemies.emplace_back(character, currentWave);
  }
  ++waveEnemies[currentWave];
  ++totalEnemies;
  return true;
}

// ---------------------------------------------------------------------------
// Reports and the level script's ways in
// ---------------------------------------------------------------------------

void ReportActionWaveKill(CharacterEntity* character, uint8_t* killReported) {
  ActionPointMode* m = TheActionPointMode;
  if (character == nullptr || !wavesRunning(m)) return;
  texp_CharacterEntity* p = character->Properties();
  if (p == nullptr || !ClassIs(p, texp_NonPlayableEntity::kInfo.typeId) ||
      static_cast<texp_NonPlayableEntity*>(p)->m_partOfActionMode == 0)
    return;
  if (killReported != nullptr) {
    if (*killReported) return;
    *killReported = 1;
  } else {
    auto& seen = m->reportedKills;
    if (std::find(seen.begin(), seen.end(), character) != seen.end()) return;
    seen.push_back(character);
  }
  m->OnEnemyKilled(CharacterWaveOf(character));
}

void LevelActivateActionModeWave(int32_t wave, int32_t deactivateOthers, int32_t hideOthers) {
  if (wavesRunning(TheActionPointMode)) TheActionPointMode->ActivateWave(wave, deactivateOthers, hideOthers, 1);
}

int32_t EnemyPlaneCrossedChangeToActionMode(TriggerPlane* plane, CTWorldNode* group) {
  ActionPointMode* m = TheActionPointMode;
  if (plane == nullptr || !wavesRunning(m)) return 0;
  auto* sector = static_cast<WorldSectorBaseBase*>(plane->m_sector);
  if (sector == nullptr) return 0;
  for (GameEntity* e : sector->entities) {
    if (e == nullptr || !(e->kindFlags & EKF_ENEMY) || !(e->kindFlags & EKF_CHARACTER) || !e->IsNodeEnabled())
      continue;
    auto* c = static_cast<CharacterEntity*>(e);
    CTWorldNode* node = c->Node();
    if (node == nullptr || node->m_parent != group || !CountsForWave(c)) continue;
    const int32_t wave = CharacterWaveOf(c);
    if (wave >= 0 && wave < kMaxActionWaves && m->waveActive[wave]) continue;
    if (plane->IsCrossed(&c->transform.previousPosition, &c->transform.position)) sendToState(c, kAIStateAction);
  }
  return 0;
}
