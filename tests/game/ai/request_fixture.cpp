/*
 * Builds a small skeleton with short animation segments in memory, binds it to characters, and
 * gives them the controllers and weapons a test asks for. FigureImage writes the model, BindFigure
 * loads it and tells the character, and make() joins the two. What the fixture creates goes into
 * its lists, and TearDown empties these in an order that leaves no character pointing at a deleted
 * object.
 */
#include "request_fixture.h"

#include <cmath>
#include <cstring>

#include "engine/actor/zactor.h"
#include "engine/kernel/zkernel.h"
#include "game/characters/animcontroller.h"
#include "game/characters/animnames.h"
#include "game/characters/animset.h"
#include "game/characters/weaponsystem.h"
#include "game/entities/splines.h"
#include "game/shell/gamesettings.h"
#include "game/shell/resourceactor.h"
#include "game/tovenar/texp_classes.h"
#include "runtime/ctruntime.h"
#include "tools/assetkit/actr_writer.h"
#include "figure_resource.h"

namespace requesttest {

namespace {

// Segment times count 1024 to a frame, so a ten-frame segment spans 10240.
constexpr int32_t kFrame = 1024;

// The parent is a row number in kBones, -1 for the root, and the position is an offset from that
// parent.
struct Bone {
  const char* name;
  int parent;
  float x, y, z;
};
// Parents stand before their children, because FigureImage needs the parent's node index already
// made. Offsets add up along the chain: the head is at 100 + 10 + 10 + 10 + 20 + 10 = 160.
const Bone kBones[] = {
    {"bip01", -1, 0, 0, 0},           {"bip01 pelvis", 0, 0, 100, 0},   {"bip01 spine", 1, 0, 10, 0},
    {"bip01 spine1", 2, 0, 10, 0},    {"bip01 spine2", 3, 0, 10, 0},    {"bip01 neck", 4, 0, 20, 0},
    {"bip01 head", 5, 0, 10, 0},      {"bip01 l clavicle", 4, -10, 15, 0}, {"bip01 r clavicle", 4, 10, 15, 0},
    {"bip01 l hand", 7, -40, 0, 0},   {"bip01 r hand", 8, 40, 0, 0},    {"rweapon", 10, 5, 0, 0},
    {"bip01 l foot", 1, -10, -92, 0}, {"bip01 r foot", 1, 10, -92, 0},
};

std::vector<std::string> figureSegments() {
  std::vector<std::string> names(std::begin(kHeroAnimNames), std::end(kHeroAnimNames));
  for (int32_t id : {EnemyAnim::e_1h_s_breathe, EnemyAnim::e_1h_s_aim}) names.push_back(kEnemyAnimNames[id]);
  return names;
}

}  // namespace

// The index table maps rows of kBones to writer nodes and stays -1 for the skipped bone. Its
// children are then added with parent -1, as the root is: without "bip01 spine", "bip01 spine1"
// hangs from nothing and keeps its offset of 10.
assetkit::Bytes FigureImage(const std::vector<std::string>& segments, const char* skipBone) {
  assetkit::ActrWriter w;
  std::vector<int> index(sizeof kBones / sizeof kBones[0], -1);
  for (size_t i = 0; i < index.size(); ++i) {
    const Bone& b = kBones[i];
    if (skipBone != nullptr && std::strcmp(b.name, skipBone) == 0) continue;
    assetkit::ActrNode n;
    n.name = b.name;
    n.position = assetkit::ActrKeyTrack::Constant(b.x, b.y, b.z);
    n.orientation = assetkit::ActrOrientationTrack::Keys({{0, {0, 0, 0, 1}}});
    const int parent = b.parent >= 0 ? index[size_t(b.parent)] : -1;
    index[i] = w.AddNode(n, parent);
  }
  // Starts are eleven frames apart, leaving one frame between segments: the first runs from 0 to
  // 10240, the second from 11264 to 21504.
  int32_t start = 0;
  for (const std::string& name : segments) {
    w.AddSegment({name, start, start + 10 * kFrame, 0});
    start += 11 * kFrame;
  }
  w.SetBounds({-50, 0, -20}, {50, 190, 20});
  return w.Build();
}

std::vector<PathTurnRow> PathTurnRows() {
  return {
      {0, 0.0f, "no path"},
      {texp_EnemyPathEntity::kInfo.typeId, 0.9f, "an enemy path"},
      {texp_PatrolPathEntity::kInfo.typeId, 0.5f, "a patrol path"},
      {texp_FreeRoamingPathEntity::kInfo.typeId, 0.2f, "a free-roaming path"},
      {texp_ExitActionModePathEntity::kInfo.typeId, 0.3f, "a path out of action mode"},
  };
}

// Each class has its own m_turningSpeed, so the block must be cast to the type whose id created
// it. A new kind of path needs a branch here as well as a row above.
bool GivePathTurningSpeed(SplineEntity* path, const PathTurnRow& row) {
  path->m_class = CTCreateEntityClass(row.pathClass);
  if (path->m_class == nullptr) return false;
  if (row.pathClass == texp_EnemyPathEntity::kInfo.typeId)
    static_cast<texp_EnemyPathEntity*>(path->m_class)->m_turningSpeed = row.turningSpeed;
  else if (row.pathClass == texp_PatrolPathEntity::kInfo.typeId)
    static_cast<texp_PatrolPathEntity*>(path->m_class)->m_turningSpeed = row.turningSpeed;
  else if (row.pathClass == texp_FreeRoamingPathEntity::kInfo.typeId)
    static_cast<texp_FreeRoamingPathEntity*>(path->m_class)->m_turningSpeed = row.turningSpeed;
  else if (row.pathClass == texp_ExitActionModePathEntity::kInfo.typeId)
    static_cast<texp_ExitActionModePathEntity*>(path->m_class)->m_turningSpeed = row.turningSpeed;
  else
    return false;
  return true;
}

// A failed assertion leaves this function at once, with no frame timer or character world made.
// The fixed frame time and random seed give each test the same start.
void RequestTest::SetUp() {
  ShellTest::SetUp();
  ASSERT_EQ(zaInitActorModule(), 1);
  TheFrameTimer = new FrameTimer;
  FrameTime = 1.0f / 60.0f;
  FrameFactor = 1.0f;
  zSetRandomSeed(1);
  InitCharacterWorld();
}

void RequestTest::TearDown() {
  for (CCharacterRequest* r : requests) {
    for (CharacterEntity* c : characters)
      if (c->request == r) c->request = nullptr;
    delete r;
  }
  requests.clear();
  for (CAIBase* a : ais) {
    for (CharacterEntity* c : characters)
      if (c->ai == a) c->ai = nullptr;
    delete a;
  }
  ais.clear();
  for (CharacterEntity* c : characters) {
    // The weapons are deleted from their own list below, so the character lets go of them first.
    c->weaponA = c->weaponB = c->currentWeapon = nullptr;
    delete c;
  }
  characters.clear();
  for (CWeapon* w : weapons) delete w;
  weapons.clear();
  ShutdownCharacterWorld();
  // The model data goes only after the characters that used it, and before the actor module shuts
  // down.
  for (void* b : blocks) zkHeapFree(b);
  blocks.clear();
  delete TheFrameTimer;
  TheFrameTimer = nullptr;
  zaShutdownActorModule();
  ShellTest::TearDown();
}

// The name is set before binding because BindFigure passes it to the loader.
CharacterEntity* RequestTest::make(int32_t kind, uint32_t role, const char* skipBone) {
  auto* c = new CharacterEntity("figure", kind);
  std::strcpy(c->m_name, "figure");  // the level node's name, which messages print
  c->kindFlags |= role;
  c->m_flags |= CTNODE_ENABLED;
  characters.push_back(c);
  BindFigure(c, FigureImage(figureSegments(), skipBone), &blocks);
  return c;
}

// The old model pointer is overwritten, so a test that binds a second model keeps the first,
// releases it from the character beforehand and unloads it itself.
void BindFigure(CharacterEntity* c, const assetkit::Bytes& image, std::vector<void*>* blocks) {
  c->model = shelltest::LoadFigureResource(c, image, c->m_name, blocks);
  c->OnModelInstanceBound(c->model);
}

CAIBase* RequestTest::giveAI(CharacterEntity* c) {
  auto* ai = new CAIBase(c);
  ais.push_back(ai);
  c->ai = ai;
  c->aiDriven = 1;
  return ai;
}

CWeapon* RequestTest::giveWeapon(CharacterEntity* c, int32_t kind, int32_t rounds, int32_t clip) {
  auto* w = new CWeapon;
  weapons.push_back(w);
  w->kind = WeaponKind(kind);
  w->rounds = rounds;
  w->clip = clip;
  c->weaponA = c->currentWeapon = w;
  return w;
}

// The factor turns degrees into radians. The point keeps the character's own height, so 180
// degrees and 85 give a spot 85 behind at the same level.
ZVector RequestTest::pointAt(const CharacterEntity* c, float degrees, float distance) {
  ZVector f;
  c->GetForward(&f);
  ZVector d;
  zVectorRotateY(&d, &f, degrees * 0.017453292f);
  const ZVector& p = c->transform.position;
  return ZVector{p.x + d.x * distance, p.y, p.z + d.z * distance, 1.0f};
}

std::string RequestTest::playing(const CharacterEntity* c, int32_t channel) {
  const uint32_t h = c->GetPlayingAnim(channel);
  if (h == 0) return "(none)";
  const char* name = CAnimSet::AnimNameFromHash(h);
  return name != nullptr ? name : "?";
}

uint32_t RequestTest::crc(const char* name) { return zkStringCRC(name); }

void RequestTest::endBodyAnim(CharacterEntity* c) { c->StopAnimChannel(ANIM_BODY); }

// Compares animation hashes, so an animation that restarts itself counts as no change, while a
// channel falling empty does count. Only the model advances here; neither the character nor its
// request is updated.
bool RequestTest::finishBodyAnim(CharacterEntity* c) {
  const uint32_t before = c->GetPlayingAnim(ANIM_BODY);
  for (int i = 0; i < 40; ++i) {
    zaUpdateActorAnimation(c->model->instance, c->model->instance->nodes, 1.0f, nullptr);
    if (c->GetPlayingAnim(ANIM_BODY) != before) return true;
  }
  return false;
}

}  // namespace requesttest
