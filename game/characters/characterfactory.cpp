// The characters' level classes and their process-wide state: which class
// makes which kind of person, the world's enemy animation vessel, the count
// of bound models, the perception phase and the sectors' character lists.
#include <algorithm>
#include <utility>

#include "engine/kernel/zkernel.h"
#include "game/characters/characterentity.h"
#include "game/characters/cutsceneactors.h"
#include "game/characters/player.h"
#include "game/shell/gamestats.h"

// Set by CreateCharacterNode for class 64 and cleared at world start and shutdown; clearing drops
// the pointer without deleting the vessel.
EnemyAnimVessel* TheEnemyAnimVessel = nullptr;
int32_t BoundCharacterModels = 0;
int32_t CharacterPerceptionPhase = 0;

namespace {
// Both pointers are borrowed: they are null until set and are not deleted here, so the objects
// must outlive their use or be replaced by null.
CharacterControllers* theControllers = nullptr;
HeroDeathWatcher* theDeathWatcher = nullptr;
}  // namespace
void SetCharacterControllers(CharacterControllers* controllers) { theControllers = controllers; }
CharacterControllers* TheCharacterControllers() { return theControllers; }
void SetHeroDeathWatcher(HeroDeathWatcher* watcher) { theDeathWatcher = watcher; }
HeroDeathWatcher* TheHeroDeathWatcher() { return theDeathWatcher; }

// Indexed by bone number, so the order of the names has to follow the enumeration that ends in
// BONE_COUNT.
const char* const CharacterBoneNames[BONE_COUNT] = {
    "bip01 pelvis",     "bip01 spine",      "bip01 spine1", "bip01 spine2", "bip01 neck",
    "bip01 l clavicle", "bip01 r clavicle", "rweapon",      "bip01 head",   "bip01 l hand",
    "bip01 r hand",     "bip01 l foot",     "bip01 r foot"};

namespace {

constexpr uint32_t kEnemyRole = EKF_NONPLAYABLE | EKF_ENEMY;
// A boss carries the enemy bits too, so a test for EKF_ENEMY also matches bosses.
constexpr uint32_t kBossRole = kEnemyRole | EKF_BOSS;
constexpr uint32_t kNPCRole = EKF_NONPLAYABLE | EKF_NPC;

// Exported classes 39-67: the kind each makes and the role bits of the
// class it stands for; -1 for the classes that are never created.
struct ClassRow {
  int32_t kind;
  uint32_t role;
};
// Rows are found by position, class number minus 39, so class 47 reads row 8. Inserting or
// removing a row shifts every class after it.
constexpr ClassRow kClassRows[] = {
    {CK_DRESKO, EKF_PLAYER},            // 39 PlayerEntity
    {CK_FENWALD, EKF_PLAYER},           // 40 PlayerFenwaldEntity
    {CK_DRESKO, EKF_PLAYER},            // 41 PlayerDreskoEntity
    {-1, 0},                            // 42 NonPlayableEntity
    {CK_DEMON_LIGHT, kEnemyRole},       // 43 EnemyEntity
    {CK_DEMON_LIGHT, kEnemyRole},       // 44 LightBabyDemonEntity
    {CK_DEMON_MEDIUM, kEnemyRole},      // 45 MediumBabyDemonEntity
    {CK_DEMON_HEAVY, kEnemyRole},       // 46 HeavyBabyDemonEntity
    {CK_RUSSIAN_HEAVY, kEnemyRole},     // 47 HeavyRussianEntity
    {CK_RUSSIAN_MEDIUM, kEnemyRole},    // 48 MediumRussianEntity
    {CK_RUSSIAN_LIGHT, kEnemyRole},     // 49 LightRussianEntity
    {CK_COLOMBIAN_LIGHT, kEnemyRole},   // 50 LightColumbianEntity
    {CK_COLOMBIAN_MEDIUM, kEnemyRole},  // 51 MedColumbianEntity
    {CK_COLOMBIAN_HEAVY, kEnemyRole},   // 52 HeavyColumbianEntity
    {-1, 0},                            // 53 BossEntity
    {CK_GRELL, kBossRole},              // 54
    {CK_SOLENKA, kBossRole},            // 55
    {CK_VADRIK, kBossRole},             // 56
    {CK_KASEMBO, kBossRole},            // 57
    {CK_RUVANO, kBossRole},             // 58
    {CK_MIRAVEL, kBossRole},            // 59
    {-1, 0},                            // 60 LightColumbianSniperEntity
    {CK_POLICE, kNPCRole},              // 61 NPCEntity
    {CK_SWAT, kNPCRole},                // 62 SwatMemberEntity
    {CK_POLICE, kNPCRole},              // 63 PoliceOfficerEntity
    {CK_ANIMVESSEL, 0},                 // 64 EnemyAnimVessel
    {CK_ANIMVESSEL, EKF_SETPIECEVESSEL},  // 65 SetPieceEnemyAnimVessel
    {CK_CUTSCENE, EKF_NOAI},            // 66 CutsceneItemEntity
    {CK_CUTSCENE, EKF_NOAI},            // 67 CaptainPellimoreEntity
};
constexpr int32_t kFirstClass = 39;
constexpr int32_t kClassCount = int32_t(sizeof kClassRows / sizeof kClassRows[0]);

struct SectorLists {
  WorldSectorBaseBase* sector;
  std::vector<CharacterEntity*> characters;
  std::vector<CharacterEntity*> nonPlayables;
};
// The list is built on first use, so calls made during static initialisation find it ready.
std::vector<SectorLists>& sectorLists() {
  static std::vector<SectorLists> lists;
  return lists;
}
// Finds the sector's entry or appends an empty one. Appending can move the other entries, so a
// reference obtained earlier must not be held across a call that may add a new sector.
SectorLists& listsOf(WorldSectorBaseBase* sector) {
  auto& all = sectorLists();
  for (SectorLists& l : all)
    if (l.sector == sector) return l;
  all.push_back(SectorLists{sector, {}, {}});
  return all.back();
}

// A character of the class's kind and role, for the classes whose own
// entity classes are not installed.
CharacterEntity* plainCharacter(const char* name, int32_t kind, uint32_t role) {
  auto* c = new CharacterEntity(name, kind);
  // The role bits are added to whatever flags the constructor set.
  if (c != nullptr) c->kindFlags |= role;
  return c;
}

}  // namespace

// Weight 1 is medium and 2 is heavy; light kinds, bosses and everyone else share 0.
int32_t CharacterWeightClass(int32_t kind) {
  switch (kind) {
    case CK_DEMON_MEDIUM: case CK_RUSSIAN_MEDIUM: case CK_COLOMBIAN_MEDIUM: return 1;
    case CK_DEMON_HEAVY: case CK_RUSSIAN_HEAVY: case CK_COLOMBIAN_HEAVY: return 2;
    default: return 0;
  }
}

// Two weapons override the kind, so a pair of kind 5 gives grip 5 where a single one gives 1.
int32_t WeaponGripClassOf(int32_t weaponKind, bool dualWeapons) {
  if (dualWeapons) return 5;
  switch (weaponKind) {
    case 5: case 6: case 20: case 21: return 1;
    case 7: case 8: return 3;
    case 10: case 11: case 12: return 2;
    case 13: return 4;
    case 16: return 5;
    default: return 0;
  }
}

// Hands do not follow from the grip class: kinds 7 and 8 share grip 3, yet 7 takes two hands and 8
// takes one.
int32_t WeaponHandsOf(int32_t weaponKind) {
  return (weaponKind >= 5 && weaponKind <= 7) || (weaponKind >= 10 && weaponKind <= 13) ? 2 : 1;
}

bool CharacterCheatOn(int32_t n) {
  // The cheat words of the totals record: bit 0 switched on, bit 1 unlocked.
  constexpr int32_t kCheatWord = 76;
  // The range check keeps the read within words 76 to 85. A word of 2, unlocked but not switched
  // on, counts as off.
  if (n < 0 || n >= 10) return false;
  return (GameStatsRecords[2].words[kCheatWord + n] & 1) != 0;
}

// The factor is about 1/32767, so a draw of 32767 gives about 1.0; callers that scale this to an
// index must allow for the top end.
float CharacterUnitRandom() { return float(zRandom()) * 3.0518509e-05f; }

// The phase runs from 0 to 14 and then wraps to 0.
void AdvanceCharacterPerceptionPhase() { CharacterPerceptionPhase = (CharacterPerceptionPhase + 1) % 15; }

std::vector<CharacterEntity*>& SectorCharacters(WorldSectorBaseBase* sector) { return listsOf(sector).characters; }
std::vector<CharacterEntity*>& SectorNonPlayables(WorldSectorBaseBase* sector) {
  return listsOf(sector).nonPlayables;
}
// Swapping with an empty vector releases the storage as well as the entries, and ends every
// reference handed out before. The characters themselves are not deleted.
void ClearSectorCharacterLists() { std::vector<SectorLists>().swap(sectorLists()); }

// Searches directly instead of through listsOf, so forgetting a character in an unknown sector
// adds no entry. Repeated entries of the character all go.
void ForgetSectorCharacter(WorldSectorBaseBase* sector, CharacterEntity* c) {
  for (SectorLists& l : sectorLists()) {
    if (l.sector != sector) continue;
    std::erase(l.characters, c);
    std::erase(l.nonPlayables, c);
  }
}

// Returns false for a class outside 39 to 67 or one that is never created, and leaves both outputs
// untouched then. Either output may be null when the caller does not need it.
bool CharacterClassBinding(int32_t classId, int32_t* kind, uint32_t* role) {
  if (classId < kFirstClass || classId >= kFirstClass + kClassCount) return false;
  const ClassRow& row = kClassRows[classId - kFirstClass];
  if (row.kind < 0) return false;
  if (kind != nullptr) *kind = row.kind;
  if (role != nullptr) *role = row.role;
  return true;
}

// Returns null for a class without a binding. The table's role bits are applied here only by the
// plain fallback; the other constructors and the controllers are not passed them.
CTWorldNode* CreateCharacterNode(int32_t classId, const char* name) {
  int32_t kind = 0;
  uint32_t role = 0;
  if (!CharacterClassBinding(classId, &kind, &role)) return nullptr;
  CharacterEntity* c = nullptr;
  switch (classId) {
    case 64: {
      auto* vessel = new EnemyAnimVessel(name);
      // The world keeps the last vessel made from this class.
      if (vessel != nullptr) TheEnemyAnimVessel = vessel;
      c = vessel;
      break;
    }
    // Unlike class 64, this vessel does not become TheEnemyAnimVessel.
    case 65: c = new SetPieceEnemyAnimVessel(name); break;
    case 66: c = new CutsceneItemEntity(name, false); break;
    case 67: c = new CutsceneItemEntity(name, true); break;
    default:
      if (role & EKF_PLAYER) {
        c = new PlayerEntity(name, kind);
      } else if (CharacterControllers* makers = TheCharacterControllers()) {
        c = makers->CreateNonPlayable(name, kind, classId);
      }
      // With no controllers installed, or when they return null, a plain character stands in, so a
      // bound class still yields a node.
      if (c == nullptr) c = plainCharacter(name, kind, role);
      break;
  }
  return c;
}

// Clears what an earlier world left behind, so it must run before the new world's characters are
// created or listed; afterwards it would lose the vessel and the lists.
void InitCharacterWorld() {
  TheEnemyAnimVessel = nullptr;
  CharacterPerceptionPhase = 0;
  ClearSectorCharacterLists();
}

// The perception phase is left as it is, since InitCharacterWorld resets it.
void ShutdownCharacterWorld() {
  TheEnemyAnimVessel = nullptr;
  ClearSectorCharacterLists();
}
