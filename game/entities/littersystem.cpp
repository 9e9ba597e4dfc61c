/*
 * Keeps a pool of paper pieces lying and blowing about near the hero, inside boxes that mark where
 * litter may be. A box must be placed before AddBox accepts it, and Init must come before Update.
 * The first Update with a box present allocates the pool and fills it; later ones cull and refill
 * as the hero moves, then advance the shared wind and each living piece. Render joins the pieces
 * Update marked as near into one triangle strip. A null pool pointer is the shared sign that
 * nothing is allocated.
 */
#include "game/entities/littersystem.h"

#include <cmath>
#include <cstring>
#include <new>

#include "engine/display/displaystate.h"
#include "engine/display/renderstate.h"
#include "engine/display/texture.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zresource.h"
#include "engine/display/view.h"
#include "engine/kernel/zkernel.h"
#include "game/shell/resources.h"
#include "game/shell/util.h"
#include "game/world/worldsector.h"

// The latest system constructed; its destructor clears this if no newer one has taken the place.
LitterSystem* TheLitterSystem = nullptr;

namespace {

// Not owned. Without it there is no hero position, so nothing is scattered or culled, the view
// test falls back to the engine's, and pieces count as near.
LitterSurroundings* gLitterSurroundings = nullptr;

constexpr float kTwoPi = 6.2831853f;
// Half the side of the square around the hero that gets litter, measured in a box's own
// coordinates.
constexpr float kReach = 2000.0f;
// The size of the region array in Scatter; Gather stops there so as not to write past it.
constexpr int32_t kMaxRegions = 8;

// The callers treat the result as a fraction from 0 to 1.
float Fraction() { return float(zRandom()) / 32767.0f; }

uint32_t PaperCrc() {
  static const uint32_t crc = zkStringCRC("t_pap_litter.bmp");
  return crc;
}

// Corner offsets (x, z) and texture coordinates of the four paper shapes, a
// quarter of the 2 x 2 sheet each.
constexpr float kShapeCorners[4][4][2] = {
    {{-10, 20}, {10, 20}, {-10, -20}, {10, -20}},
    {{-15, 15}, {15, 15}, {-15, -15}, {15, -15}},
    {{-20, 25}, {20, 25}, {-20, -25}, {20, -25}},
    {{-20, 30}, {20, 30}, {-20, -30}, {20, -30}},
};
// The corners come in the same order as in kShapeCorners, which is also the order a triangle strip
// needs.
constexpr float kShapeUV[4][4][2] = {
    {{0, 0}, {0.5f, 0}, {0, 0.5f}, {0.5f, 0.5f}},
    {{0.5f, 0}, {1, 0}, {0.5f, 0.5f}, {1, 0.5f}},
    {{0, 0.5f}, {0.5f, 0.5f}, {0, 1}, {0.5f, 1}},
    {{0.5f, 0.5f}, {1, 0.5f}, {0.5f, 1}, {1, 1}},
};

// Despite its name it works both ways: with boxInverse it takes a world point into the box, with
// boxMatrix it brings a box point back. The w of 1 lets the translation take part.
ZVector ToBox(const ZMatrix& m, const ZVector& p) {
  ZVector in{p.x, p.y, p.z, 1.0f}, out{};
  zMatrixTransformVector4(&out, &m, &in);
  return out;
}

// The components index colour tables, so they are limited to 0 to 255 first.
uint32_t PieceColour(const int32_t grey[3], int32_t alpha) {
  const auto c = [](int32_t v) { return v < 0 ? 0 : v > 255 ? 255 : v; };
  return zdColourTableRed[c(grey[0])] | zdColourTableGreen[c(grey[1])] | zdColourTableBlue[c(grey[2])] |
         zdColourTableAlpha[c(alpha)];
}

}  // namespace

// The pointer is kept, so the object must outlive its use here or be replaced with null.
void SetLitterSurroundings(LitterSurroundings* surroundings) { gLitterSurroundings = surroundings; }

bool LitterBox::Place(const ZVector& position, const ZQuaternion& rotation, const ZVector& scale,
                      const float localMin[3], const float localMax[3]) {
  ZMatrix r;
  zMatrixFromQuaternion(&r, &rotation);
  zMatrixCompose(&boxMatrix, position.x, position.y, position.z, &r, scale.x, scale.y, scale.z);
  // A flat box has no inverse: one taken regardless is not a number, and
  // every test against it passes.
  placed = InvertPlacement(&boxInverse, boxMatrix) ? 1 : 0;
  // The box is widened by 5 on each side in x and z, so a local minimum of -100 becomes -105; y
  // keeps its limits.
  minX = localMin[0] - 5.0f, maxX = localMax[0] + 5.0f;
  minY = localMin[1], maxY = localMax[1];
  minZ = localMin[2] - 5.0f, maxZ = localMax[2] + 5.0f;
  // The level that moving pieces on this box settle towards.
  height = position.y;
  return placed != 0;
}

// A box that has no sector counts as active.
bool LitterBox::Active() const { return sector == nullptr || sector->active != 0; }

LitterSystem::LitterSystem() { TheLitterSystem = this; }

LitterSystem::~LitterSystem() {
  Shutdown();
  if (TheLitterSystem == this) TheLitterSystem = nullptr;
  // The boxes themselves are not deleted; the list does not own them.
  boxes.clear();
}

// Freeing first lets Init be called again without leaking the pool. The boxes stay in the list,
// and the arrays come back with the next Update.
void LitterSystem::Init() {
  Shutdown();
  pieceCount = 0, capacity = 0;
  // The paper is one texture among those in memory, found by its name (no package).
  texture = LoadedTexture(nullptr, PaperCrc());
  InitWind();
}

// The counters are left as they are; the other methods test the null pointers, and Update resets
// the counts when it allocates again.
void LitterSystem::Shutdown() {
  delete[] pieces;
  delete[] vertices;
  pieces = nullptr, vertices = nullptr;
}

void LitterSystem::AddBox(LitterBox* box) {
  if (box == nullptr || !box->placed) return;
  // A box listed twice would be counted twice in the covered area and drawn from twice as often.
  for (LitterBox* b : boxes)
    if (b == box) return;
  boxes.push_back(box);
}

void LitterSystem::RemoveBox(LitterBox* box) {
  // The step back after an erase makes up for the entries that moved down. At index 0 it wraps
  // round, and the loop's increment brings it back to 0.
  for (size_t i = 0; i < boxes.size(); ++i)
    if (boxes[i] == box) boxes.erase(boxes.begin() + long(i)), --i;
  // Pieces keep a pointer to their box and follow it in Update and Kick, so those on this box have
  // to go with it.
  for (int32_t i = 0; pieces != nullptr && i < capacity; ++i)
    if (pieces[i].alive && pieces[i].box == box) FreePiece(pieces[i]);
}

// Boxes of sectors A, B, A come out as A, A, B. The order matters to Gather, which takes the first
// eight in reach, and to FindOtherBox, which takes the first match.
std::vector<LitterBox*> LitterSystem::InSectorOrder() const {
  // Sectors in the order their first box came, each sector's boxes in order.
  std::vector<LitterBox*> ordered;
  ordered.reserve(boxes.size());
  for (size_t i = 0; i < boxes.size(); ++i) {
    bool seen = false;
    // A sector met at an earlier index has already had all its boxes added.
    for (size_t j = 0; j < i && !seen; ++j) seen = boxes[j]->sector == boxes[i]->sector;
    if (seen) continue;
    for (size_t k = i; k < boxes.size(); ++k)
      if (boxes[k]->sector == boxes[i]->sector) ordered.push_back(boxes[k]);
  }
  return ordered;
}

bool LitterSystem::HeroPosition(ZVector* out) const {
  if (gLitterSurroundings == nullptr || !gLitterSurroundings->HeroPosition(out)) return false;
  out->w = 1.0f;
  return true;
}

bool LitterSystem::SphereInView(const ZVector& centre, float radius) const {
  if (gLitterSurroundings != nullptr) return gLitterSurroundings->SphereInView(centre, radius);
  ZVector c = centre;
  return zdTestSphereInView(&c, radius) != 0;
}

// Cuts the square around the hero with each active box in that box's own space and works out how
// many pieces the result deserves. The height decides whether a box is in reach but does not enter
// the area.
int32_t LitterSystem::Gather(const ZVector& hero, Region* regions, int32_t* target) const {
  int32_t count = 0;
  double covered = 0.0;
  for (LitterBox* box : InSectorOrder()) {
    if (count >= kMaxRegions) break;
    if (!box->Active()) continue;
    const ZVector l = ToBox(box->boxInverse, hero);
    if (l.x + kReach < box->minX || l.x - kReach > box->maxX || l.y + kReach < box->minY ||
        l.y - kReach > box->maxY || l.z + kReach < box->minZ || l.z - kReach > box->maxZ)
      continue;
    Region& r = regions[count++];
    r.box = box;
    r.minX = std::fmax(l.x - kReach, box->minX), r.maxX = std::fmin(l.x + kReach, box->maxX);
    r.minZ = std::fmax(l.z - kReach, box->minZ), r.maxZ = std::fmin(l.z + kReach, box->maxZ);
    covered += double(std::fabs(r.maxX - r.minX)) * std::fabs(r.maxZ - r.minZ) * box->density;
  }
  // The factor is 1 / (4000 * 4000), so a full square at density 1 asks for the whole capacity. An
  // area of 2000 by 2000 at density 1 gives 0.25, a quarter of it.
  double share = 6.25e-8 * covered;
  share = share < 0.0 ? 0.0 : share > 1.0 ? 1.0 : share;
  *target = int32_t(double(capacity) * share);
  return count;
}

// The target is a total and not a number to add, so pieces already alive count towards it.
void LitterSystem::Scatter(bool refill) {
  if (pieces == nullptr || pieceCount >= capacity) return;
  ZVector hero;
  if (!HeroPosition(&hero)) return;
  Region regions[kMaxRegions];
  int32_t target = 0;
  const int32_t count = Gather(hero, regions, &target);
  if (count > 0) {
    // The first fill places a piece or stops on each draw, so it needs no limit. A refill can
    // reject points, and without the limit it could go on forever when the whole area is in view.
    for (int32_t draws = 0; pieceCount < target && (!refill || draws < kMaxRefillDraws); ++draws) {
      // The regions are picked without regard to their size.
      const Region& r = regions[zRandom() % count];
      ZVector local{r.minX + (r.maxX - r.minX) * Fraction(), 0.0f, 0.0f, 1.0f};
      local.z = r.minZ + (r.maxZ - r.minZ) * Fraction();
      const ZVector point = ToBox(r.box->boxMatrix, local);
      if (refill) {
        const float dx = point.x - hero.x, dy = point.y - hero.y, dz = point.z - hero.z;
        // A new piece must not appear in front of the player: points in view and within 1000 units
        // are dropped.
        if (SphereInView(point, 100.0f) && dx * dx + dy * dy + dz * dz < 1000000.0f) continue;
      }
      const int32_t before = pieceCount;
      PlacePiece(r.box, point, refill ? 1 : 0);
      if (pieceCount == before) break;  // every record is taken
    }
  }
  // For a refill, Update has already stored the position.
  if (!refill) lastHeroPosition = hero;
}

void LitterSystem::InitialFill() { Scatter(false); }
void LitterSystem::Refill() { Scatter(true); }

// Render uses these stored offsets, so this has to run again after a change of angle or shape.
void LitterSystem::BuildCorners(LitterPiece& p) const {
  for (int32_t k = 0; k < 4; ++k) {
    const ZVector c{kShapeCorners[p.shape][k][0], 0.0f, kShapeCorners[p.shape][k][1], 1.0f};
    zVectorRotateY(&p.corners[k], &c, p.angle);
  }
}

// Uses the first free record and does nothing if there is none; Scatter notices that by the
// unchanged count.
void LitterSystem::PlacePiece(LitterBox* box, const ZVector& point, int32_t fadeMode) {
  if (pieces == nullptr) return;
  LitterPiece* p = nullptr;
  for (int32_t i = 0; i < capacity && p == nullptr; ++i)
    if (pieces[i].alive == 0) p = &pieces[i];
  if (p == nullptr) return;
  p->position = ZVector{point.x, point.y + 3.0f, point.z, 1.0f};
  p->alive = 1;
  p->angle = Fraction() * kTwoPi;
  p->shape = zRandom() % 4;
  const int32_t grey = 48 + zRandom() % 32;
  p->grey[0] = p->grey[1] = p->grey[2] = grey;
  p->motion = 0;
  p->fadeMode = fadeMode;
  p->timer = Fraction() + 2.0f;
  // A refilled piece starts invisible and is faded in by Update. The alpha of 64 matches a full
  // opacity there.
  p->opacity = fadeMode == 1 ? 0.0f : 1.0f;
  p->alpha = fadeMode == 1 ? 0 : 64;
  p->box = box;
  // Between 0.25 and 1; it scales both push and spin, so the same kick moves some pieces up to
  // four times as far per tick.
  p->weight = 1.0f / (Fraction() * 3.0f + 1.0f);
  p->velocity = ZVector{0, 0, 0, 1};
  p->spin = 0.0f;
  BuildCorners(*p);
  ++pieceCount;
}

// Call it for a living piece, or the count no longer matches the records.
void LitterSystem::FreePiece(LitterPiece& piece) {
  piece.alive = 0;
  --pieceCount;
}

void LitterSystem::CullFarPieces() {
  ZVector hero;
  if (pieces == nullptr || !HeroPosition(&hero)) return;
  for (int32_t i = 0; i < capacity; ++i) {
    LitterPiece& p = pieces[i];
    if (!p.alive) continue;
    const float dx = p.position.x - hero.x, dy = p.position.y - hero.y, dz = p.position.z - hero.z;
    const float d2 = dx * dx + dy * dy + dz * dz;
    // Beyond 2000 units a piece goes in any case; between 1000 and 2000 it goes if it is out of
    // view, so that it does not vanish in sight.
    if (d2 > 4000000.0f || (d2 > 1000000.0f && !SphereInView(p.position, 100.0f))) FreePiece(p);
  }
}

void LitterSystem::InitWind() {
  // Target and current values start equal, so the wind is steady until the first timer of 2 to 6
  // seconds runs out.
  windAngle = windTargetAngle = Fraction() * kTwoPi;
  windStrength = windTargetStrength = 5.0f * Fraction() + 5.0f;
  windTimer = 4.0f * Fraction() + 2.0f;
  windDirection = ZVector{0, 0, -1, 1};
  zVectorRotateYInPlace(&windDirection, windAngle);
}

void LitterSystem::UpdateWind(float seconds) {
  windTimer -= seconds;
  if (!(windTimer > 0.0f)) {
    windTimer = 4.0f * Fraction() + 2.0f;
    windTargetAngle = Fraction() * kTwoPi;
    windTargetStrength = 5.0f * Fraction() + 5.0f;
  }
  // Eased without wrapping: the wind may swing the long way round.
  windAngle += (windTargetAngle - windAngle) * 0.015f;
  // Moves 1.5 percent of the gap per call, whatever the time passed: from 5 towards 10 the first
  // step gives 5.075.
  windStrength += (windTargetStrength - windStrength) * 0.015f;
  // Turned afresh from the same base vector each time, so rounding errors do not add up.
  windDirection = ZVector{0, 0, -1, 1};
  zVectorRotateYInPlace(&windDirection, windAngle);
}

// Chooses the push and spin that Update applies while the kick lasts. The piece's box must be
// valid.
void LitterSystem::Kick(LitterPiece& p) {
  const LitterBox& b = *p.box;
  const ZVector local = ToBox(b.boxInverse, p.position);
  ZVector d = windDirection;
  const bool inside = local.x >= b.minX + 20 && local.x <= b.maxX - 20 && local.z >= b.minZ + 20 &&
                      local.z <= b.maxZ - 20;
  if (!inside) {
    // Near an edge the piece is pushed back inwards whatever the wind.
    ZVector boxDir;
    // The edges run along the box's own axes, so the wind is turned into box space, corrected
    // there, and turned back below.
    zMatrixRotateVector(&boxDir, &b.boxInverse, &windDirection);
    if (local.x < b.minX + 20) boxDir.x = 0.5f * Fraction() + 0.5f;
    else if (local.x > b.maxX - 20) boxDir.x = -(0.5f * Fraction() + 0.5f);
    if (local.z < b.minZ + 20) boxDir.z = 0.5f * Fraction() + 0.5f;
    else if (local.z > b.maxZ - 20) boxDir.z = -(0.5f * Fraction() + 0.5f);
    zMatrixRotateVector(&d, &b.boxMatrix, &boxDir);
  }
  const float j1 = 0.2f * Fraction() - 0.1f;
  const float j2 = 0.2f * Fraction() - 0.1f;
  // One factor from 0.2 to 1 scales both push and spin, so a strong push also turns the paper
  // faster.
  const float s = 0.8f * Fraction() + 0.2f;
  p.kick = ZVector{s * windStrength * (d.x + j1), 0.0f, s * windStrength * (d.z + j2), 0.0f};
  // Up to 10 degrees per tick before the piece's weight is applied; the sign is random.
  p.kickSpin = s * 0.17453292f;
  if (Fraction() < 0.5f) p.kickSpin = -p.kickSpin;
}

// The height is not tested. At a corner both coordinates are clamped, but the normal is that of
// the z edge. The outputs are written only when the piece is outside.
bool LitterSystem::ClampToBox(const LitterPiece& p, const LitterBox& b, ZVector* normal, ZVector* clamped) const {
  ZVector local = ToBox(b.boxInverse, p.position);
  bool outside = false;
  if (local.x < b.minX) local.x = b.minX, *normal = ZVector{1, 0, 0, 0}, outside = true;
  else if (local.x > b.maxX) local.x = b.maxX, *normal = ZVector{-1, 0, 0, 0}, outside = true;
  if (local.z < b.minZ) local.z = b.minZ, *normal = ZVector{0, 0, 1, 0}, outside = true;
  else if (local.z > b.maxZ) local.z = b.maxZ, *normal = ZVector{0, 0, -1, 0}, outside = true;
  if (outside) *clamped = ToBox(b.boxMatrix, local);
  return outside;
}

// On success the piece changes its box, so it then settles towards the height of the new one.
// Boxes more than 10 units above or below are not considered.
bool LitterSystem::FindOtherBox(LitterPiece& p) {
  for (LitterBox* b : InSectorOrder()) {
    if (b == p.box || !b->Active()) continue;
    const ZVector l = ToBox(b->boxInverse, p.position);
    if (l.x >= b->minX && l.x <= b->maxX && l.z >= b->minZ && l.z <= b->maxZ &&
        std::fabs(b->height - p.position.y) <= 10.0f) {
      p.box = b;
      return true;
    }
  }
  return false;
}

void LitterSystem::Update(float seconds, float ticks) {
  if (boxes.empty()) return;
  if (pieces == nullptr) {
    capacity = kCapacity, pieceCount = 0;
    pieces = new (std::nothrow) LitterPiece[kCapacity]();
    // Six vertices for each piece: four corners and two that join it to the quad before.
    vertices = new (std::nothrow) ZVertex[kCapacity * 6]();
    if (pieces == nullptr || vertices == nullptr) {
      zkPrintf("LitterSystem::Update: *** WARNING *** no memory for the litter pieces\n");
      // Frees whichever of the two arrays was allocated. With the pool pointer null again, the
      // next Update makes a new attempt.
      Shutdown();
      capacity = 0;
      return;
    }
    InitialFill();
  }
  ZVector hero;
  if (HeroPosition(&hero)) {
    const float dx = hero.x - lastHeroPosition.x, dz = hero.z - lastHeroPosition.z;
    // Acts once the hero has gone more than 70 units over the ground. Culling comes first so that
    // its freed records are open to the refill.
    if (dx * dx + dz * dz > 4900.0f) {
      lastHeroPosition = hero;
      CullFarPieces();
      Refill();
    }
  }
  if (pieceCount == 0) return;
  UpdateWind(seconds);
  for (int32_t i = 0; i < capacity; ++i) {
    LitterPiece& p = pieces[i];
    if (!p.alive) continue;
    // Pieces far behind the view still move but are left out by Render.
    p.near = gLitterSurroundings == nullptr || gLitterSurroundings->ViewDepth(p.position) >= -100.0f ? 1 : 0;
    if (p.motion == 0) {
      p.timer -= seconds;
      // After a rest of 2 to 3 seconds the piece is kicked for 0.5 to 1.5 seconds.
      if (!(p.timer > 0.0f)) {
        p.motion = 1;
        p.timer = Fraction() + 0.5f;
        Kick(p);
      }
    } else {
      p.timer -= seconds;
      if (p.timer > 0.0f) {
        // Set anew on each update during the kick, so the damping below does not add up until the
        // kick ends.
        p.velocity = ZVector{p.weight * p.kick.x, p.weight * p.kick.y, p.weight * p.kick.z, p.velocity.w};
        p.spin = p.weight * p.kickSpin;
      } else {
        p.timer = 0.0f;
        // The piece rests once it is slow on all axes and turns by no more than about 1 degree per
        // tick.
        if (std::fabs(p.velocity.x) <= 0.1f && std::fabs(p.velocity.y) <= 0.1f && std::fabs(p.velocity.z) <= 0.1f &&
            std::fabs(p.spin) <= 0.0174533f) {
          p.velocity = ZVector{0, 0, 0, 1};
          p.spin = 0.0f;
          p.motion = 0;
          p.timer = Fraction() + 2.0f;
        }
      }
      p.position.y += (p.box->height - p.position.y) * 0.015f;
      p.velocity.x *= 0.97f, p.velocity.y *= 0.97f, p.velocity.z *= 0.97f;
      p.position.x += ticks * p.velocity.x;
      p.position.y += ticks * p.velocity.y;
      p.position.z += ticks * p.velocity.z;
      ZVector n{0, 0, 0, 0}, clamped{};
      // The order of the tests matters: a piece that has left its box is first offered to another
      // one, and is moved back to the edge if none takes it.
      if ((std::fabs(p.velocity.x) > 0.1f || std::fabs(p.velocity.y) > 0.1f || std::fabs(p.velocity.z) > 0.1f) &&
          ClampToBox(p, *p.box, &n, &clamped) && !FindOtherBox(p)) {
        p.position = ZVector{clamped.x, clamped.y, clamped.z, 1.0f};
        p.timer = 0.0f;
        // Negative when the piece moves outwards, as the normal points inwards. With normal (1, 0,
        // 0) and a speed of -10 along x, 11 is added and the piece returns at 1.
        const float into = n.x * p.velocity.x + n.y * p.velocity.y + n.z * p.velocity.z;
        if (into < 0.0f) {
          // Leaves the edge inwards with a tenth of the speed that carried it out.
          p.velocity.x += -1.1f * into * n.x;
          p.velocity.z += -1.1f * into * n.z;
          p.velocity.y = 0.0f;
        }
        p.spin *= 0.6f;
      }
      p.spin *= 0.97f;
      if (p.spin != 0.0f) {
        p.angle = WrapAngle(p.angle + ticks * p.spin);
        BuildCorners(p);
      }
    }
    if (p.fadeMode == 1) {
      // A full fade takes 30 ticks.
      p.opacity += ticks / 30.0f;
      if (p.opacity >= 1.0f) p.opacity = 1.0f, p.fadeMode = 0;
      p.alpha = int32_t(p.opacity * 64.0f);
    }
  }
}

void LitterSystem::Render() {
  if (pieceCount < 1 || pieces == nullptr || vertices == nullptr) return;
  int32_t quads = 0;
  ZVertex* v = vertices;
  const LitterPiece* previous = nullptr;
  for (int32_t i = 0; i < capacity; ++i) {
    const LitterPiece& p = pieces[i];
    if (!p.alive || !p.near) continue;
    ZVertex quad[4];
    const uint32_t colour = PieceColour(p.grey, p.alpha);
    for (int32_t k = 0; k < 4; ++k)
      quad[k] = ZVertex{p.position.x + p.corners[k].x, p.position.y, p.position.z + p.corners[k].z, 0, 0, 0,
                        colour, kShapeUV[p.shape][k][0], kShapeUV[p.shape][k][1]};
    // The first quad has nothing to join to, which is why the vertex count below is two short of
    // six per quad.
    if (previous != nullptr) {
      // Two invisible joints tie this quad to the previous one in the strip.
      *v = v[-1];
      // The joint vertices have zero alpha, so the thin triangles between two quads do not show.
      v->diffuse = PieceColour(previous->grey, 0);
      ++v;
      *v = quad[0];
      v->diffuse = PieceColour(p.grey, 0);
      ++v;
    }
    for (const ZVertex& q : quad) *v++ = q;
    previous = &p;
    ++quads;
  }
  if (quads == 0) return;
  zdSetWorldMatrixIdentity();
  // The package that brought the paper may have gone since.
  texture = LoadedTexture(texture, PaperCrc());
  zdSetTexture(0, texture);
  const float farScale = gLitterSurroundings != nullptr ? gLitterSurroundings->FarClipScale() : 0.0f;
  // Moves the paper in depth relative to the ground it lies on; without surroundings the bias is
  // zero.
  zdSetDepthBias(farScale * -0.0075f);
  zdPushRenderState(ZRENDERSTATE_ALPHABLEND, 1, 0);
  zdPushRenderState(ZRENDERSTATE_BLENDMODE, 0, 0);
  zdPushRenderState(ZRENDERSTATE_DEPTHWRITE, 0, 0);
  // Two quads use 4 + 2 + 4 = 10 vertices, which is 6 * 2 - 2.
  zdDrawPrimitive(4, vertices, 6 * quads - 2, ZFVF_VERTEX);
  zdPopRenderState(ZRENDERSTATE_DEPTHWRITE);
  zdPopRenderState(ZRENDERSTATE_ALPHABLEND);
  zdPopRenderState(ZRENDERSTATE_BLENDMODE);
  // Put back so that later draws are not shifted.
  zdSetDepthBias(0.0f);
}
