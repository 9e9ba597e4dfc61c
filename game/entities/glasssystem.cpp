/*
 * Carries a pane of glass from intact through cracked and broken to gone, and draws and collides
 * it on the way. SetUp measures the triangles and SetMatrix places them, in that order, because
 * the centre comes from the measured bounds; without an invertible placement hits and queries do
 * nothing. Hit adds a crack or splits the triangles into a temporary tree whose leaves become
 * shards. Update then lets the shards go, flies and fades them, and clears active after the last.
 * Panes share the node pool, triangle cache and live shard count of TheGlassTextureSet, and one
 * vertex array.
 */
#include "game/entities/glasssystem.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/actor/zactor.h"
#include "engine/collision/zcollision.h"
#include "engine/display/displaystate.h"
#include "engine/display/renderstate.h"
#include "engine/display/texture.h"
#include "engine/display/vertexformat.h"
#include "engine/display/view.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zresource.h"
#include "engine/kernel/zshapes.h"
#include "game/audio/soundfxmanager.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestate.h"
#include "game/shell/resources.h"
#include "game/shell/util.h"
#include "game/world/worldquery.h"

// Set by the constructor, so the newest set wins, and null before the first and after Shutdown.
// The pane code tests it before use and does without what it offers when it is null.
GlassTextureSet* TheGlassTextureSet = nullptr;

namespace {

constexpr int32_t kSoundImpactGlass = 15;  // the pane breaks
constexpr int32_t kSoundGlassShot = 16;    // a crack
constexpr float kLargest = 3.4028235e38f;

float& comp(ZVector& v, int32_t axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }
float comp(const ZVector& v, int32_t axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }

// The result has w = 1 like a point; a caller that wants a direction has to clear w itself, as
// ReleaseShards does.
ZVector sub(const ZVector& a, const ZVector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, 1.0f}; }
float dist2(const ZVector& a, const ZVector& b) {
  const ZVector d = sub(a, b);
  return d.x * d.x + d.y * d.y + d.z * d.z;
}
// The factor 0.333 puts the point slightly towards the origin: three corners at 300 give 299.7.
// Shard corners are stored relative to this same point, so position and offsets still belong
// together.
ZVector centroid(const ZVector& a, const ZVector& b, const ZVector& c) {
  return {(a.x + b.x + c.x) * 0.333f, (a.y + b.y + c.y) * 0.333f, (a.z + b.z + c.z) * 0.333f, 1.0f};
}
ZVector midpoint(const ZVector& a, const ZVector& b) {
  return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f, 1.0f};
}

ZTexture* findTexture(uint32_t packageId, uint32_t crc) { return LoadedTexture(nullptr, crc, packageId); }

uint32_t decalCrc() {
  static const uint32_t crc = zkStringCRC("glassdecal.bmp");
  return crc;
}

// Each channel is masked to a byte to stay inside its table, so a value of 256 wraps to 0 and is
// not clamped to 255.
uint32_t packColour(int32_t r, int32_t g, int32_t b, int32_t a) {
  return zdColourTableRed[r & 255] | zdColourTableGreen[g & 255] | zdColourTableBlue[b & 255] |
         zdColourTableAlpha[a & 255];
}

void identity(ZMatrix* m) {
  std::memset(m, 0, sizeof *m);
  for (int i = 0; i < 4; ++i) m->m[i][i] = 1.0f;
}

// The one scratch array all panes draw through.
constexpr int32_t kScratch = 300;
ZVertex sScratch[kScratch];
// Vertices waiting in the scratch array. They are drawn with the texture and render states current
// at the flush, so flush before changing either.
int32_t sUsed = 0;

void flush() {
  if (sUsed >= 3) zdDrawPrimitive(ZPRIM_TRIANGLES, sScratch, sUsed - sUsed % 3, ZFVF_VERTEX);
  sUsed = 0;
}
// Has no bounds check of its own: call reserveTriangle before each group of three.
void emit(const ZVector& p, uint32_t colour, float u, float v) {
  ZVertex& out = sScratch[sUsed++];
  out = ZVertex{p.x, p.y, p.z, 0, 0, 0, colour, u, v};
}
// Flushes when three or fewer slots remain, so a triangle always fits.
void reserveTriangle() {
  // After 99 triangles 297 slots are used and 3 remain, so the batch goes out then, and the array
  // never fills completely.
  if (kScratch - sUsed <= 3) flush();
}

}  // namespace

// ---------------------------------------------------------------------------

GlassTextureSet::GlassTextureSet() { TheGlassTextureSet = this; }

GlassTextureSet::~GlassTextureSet() {
  // A set made later may have taken over the global pointer; that one must stay.
  if (TheGlassTextureSet == this) TheGlassTextureSet = nullptr;
}

void GlassTextureSet::Init() {
  decalTexture = findTexture(0, decalCrc());
  brokenTexture = findTexture(0, zkStringCRC("brokenglass.bmp"));
  liveShards = 0;
}

SegmentHit* GlassTextureSet::PieceHits(int32_t count) {
  // The buffer only grows and has at least one entry. The pointer handed out is good until a
  // larger request resizes the vector, and old hits remain in it, so callers read just the count
  // they were given.
  if (pieceHits.size() < size_t(std::max(count, 1))) pieceHits.resize(size_t(std::max(count, 1)));
  return pieceHits.data();
}

void GlassTextureSet::Shutdown() {
  triangleCache.Free();
  // Swapping with an empty vector gives the memory back, which clear would not do.
  std::vector<SegmentHit>().swap(pieceHits);
  if (TheGlassTextureSet == this) TheGlassTextureSet = nullptr;
}

// The box is laid out as minimum x, y, z, then maximum x, y, z, and a point on a face counts as
// inside. For a box from 0 to 10 the point (12, 5, -1) gives 0x1 | 0x10 = 0x11. Two points sharing
// a bit lie beyond the same face, so the segment between them misses the box.
int32_t ComputeBoxOutcode(const float box[6], const ZVector& p) {
  int32_t code = 0;
  if (p.x > box[3]) code |= 0x1;
  else if (p.x < box[0]) code |= 0x2;
  if (p.y > box[4]) code |= 0x4;
  else if (p.y < box[1]) code |= 0x8;
  if (p.z > box[5]) code |= 0x20;
  else if (p.z < box[2]) code |= 0x10;
  return code;
}

float GlassRandom() { return float(zRandom()) / 32767.0f; }

// ---------------------------------------------------------------------------

GlassSystem::GlassSystem() {
  identity(&worldMatrix);
  identity(&inverseMatrix);
  InitFractureTree(&fractureTree);
  fractureTree.rootCount = 0;
}

GlassSystem::~GlassSystem() {
  // A pane deleted while breaking gives its shards back to the shared count. FreeShards zeroes
  // shardCount, so nothing is subtracted twice; the clamp covers an Init that reset the count in
  // between.
  if (shardCount > 0 && TheGlassTextureSet != nullptr)
    TheGlassTextureSet->liveShards = std::max(0, TheGlassTextureSet->liveShards - shardCount);
  FreeFractureTree(&fractureTree);
}

void GlassSystem::SetColours(int32_t br, int32_t bg, int32_t bb, int32_t ba, int32_t er, int32_t eg, int32_t eb,
                             int32_t ea) {
  const int32_t b[4] = {br, bg, bb, ba}, e[4] = {er, eg, eb, ea};
  std::memcpy(baseColour, b, sizeof b);
  std::memcpy(envColour, e, sizeof e);
}

void GlassSystem::SetEnvTexture(uint32_t packageId, uint32_t nameCrc) {
  // The package and name are kept beside the pointer so that Render can look the texture up again.
  texturePackage = packageId, envCrc = nameCrc;
  envTexture = findTexture(packageId, nameCrc);
}
void GlassSystem::SetBrokenTexture(uint32_t packageId, uint32_t nameCrc) {
  texturePackage = packageId, brokenCrc = nameCrc;
  brokenTexture = findTexture(packageId, nameCrc);
}

void GlassSystem::SetFlags(uint8_t adjustTiling, uint8_t decals, uint8_t explodeOutwards) {
  adjustTilingWhenShot = adjustTiling, allowDecals = decals, explodeShardsOutwards = explodeOutwards;
}

// Measures the triangles in the pane's own space. The radius is half the longest side, so a 200 by
// 100 by 2 pane gets 100; Update doubles it, which reaches the box's corners even for a cube.
void GlassSystem::SetUp(uint32_t packageId) {
  for (int a = 0; a < 3; ++a) boundsMin[a] = kLargest, boundsMax[a] = -kLargest;
  for (const GlassTriangle& t : triangles)
    for (const ZVector& c : t.corner)
      for (int a = 0; a < 3; ++a) {
        boundsMin[a] = std::min(boundsMin[a], comp(c, a));
        boundsMax[a] = std::max(boundsMax[a], comp(c, a));
      }
  // Without triangles the bounds would keep their inverted start values; zeros keep the centre
  // computed in SetMatrix finite.
  if (triangles.empty())
    for (int a = 0; a < 3; ++a) boundsMin[a] = boundsMax[a] = 0.0f;
  float extent = 0.0f;
  for (int a = 0; a < 3; ++a) extent = std::max(extent, std::fabs(boundsMax[a] - boundsMin[a]));
  radius = 0.5f * extent;
  if (triangles.empty()) return;
  texturePackage = packageId, baseCrc = triangles[0].textureCrc;
  baseTexture = findTexture(packageId, baseCrc);
  planeNormal = triangles[0].faceNormal;
  planeNormal.w = 1.0f;
  // The pane counts as flat when no normal component differs from the first triangle's by more
  // than 0.1. RenderPane then uses that one normal everywhere, otherwise the normals of the
  // corners.
  planar = 1;
  for (const GlassTriangle& t : triangles)
    if (std::fabs(t.faceNormal.x - planeNormal.x) > 0.1f || std::fabs(t.faceNormal.y - planeNormal.y) > 0.1f ||
        std::fabs(t.faceNormal.z - planeNormal.z) > 0.1f)
      planar = 0;
  // These two axes span the pane for everything projected onto it: new texture coordinates,
  // cracks, the reflection, and the way a shard lies on the floor.
  ProjectionAxesForNormal(&planeNormal, &axisA, &axisB);
}

void GlassSystem::SetMatrix(const ZMatrix& matrix) {
  worldMatrix = matrix;
  // The queries work in pane space and need the inverse. If there is none, placed keeps Hit and
  // the queries out, and the identity leaves a usable matrix for drawing.
  placed = InvertPlacement(&inverseMatrix, worldMatrix) ? 1 : 0;
  if (!placed) {
    identity(&inverseMatrix);
    if (!singularLogged)
      zkPrintf("GlassSystem: pane %d has a placement that cannot be inverted (a scale of 0?); nothing meets it\n",
               int(paneIndex));
    // Update comes here each frame for an attached pane, so the message is printed once per pane.
    singularLogged = 1;
  }
  // The middle of the box goes to world space: bounds of 10 and 30 on an axis give 10 + 20 * 0.5 =
  // 20.
  ZVector mid{boundsMin[0] + (boundsMax[0] - boundsMin[0]) * 0.5f, boundsMin[1] + (boundsMax[1] - boundsMin[1]) * 0.5f,
              boundsMin[2] + (boundsMax[2] - boundsMin[2]) * 0.5f, 1.0f};
  zMatrixTransformVector4(&centre, &worldMatrix, &mid);
  centre.w = 1.0f;
}

void GlassSystem::AttachToNode(ZNodeInstance* node, ZActorInstance* instance, uint32_t nodeCrc) {
  // The pointers are kept and read again by each Update until the pane breaks, so node and
  // instance must live at least that long.
  attachNode = node, owner = instance, attachNodeCrc = nodeCrc;
}

bool GlassSystem::Update() {
  if (!active) return false;
  // A broken pane stops following its node, because its shards already live in world space.
  // Without a node or an owner the last matrix set stays in force.
  if (attachNode != nullptr && owner != nullptr && !broken) {
    ZMatrix m;
    zMatrixMultiply(&m, &owner->world, &attachNode->matrix);
    SetMatrix(m);
  }
  ZVector c = centre;
  // Tests the place of the pane itself. UpdateShards may set visible again afterwards, because
  // shards can be in view when that place is not.
  visible = uint8_t(zdTestSphereInView(&c, 2.0f * radius) != 0);
  // Releasing comes before moving, so a shard let go in this frame also flies in it.
  if (state == RELEASING) ReleaseShards();
  if (shardCount > 0) UpdateShards();
  return visible != 0;
}

void GlassSystem::PlayAt(int32_t genericSound, const ZVector& at) const {
  if (TheSoundFXManager == nullptr) return;
  ZVector p = at;
  p.w = 1.0f;
  TheSoundFXManager->PlaySample3D(genericSound, &p, 1.0f, 0.0f, 0, 0, 100.0f * WorldSoundRange);
}

// An unbroken, placed pane either gains a crack, bursts into shards, or vanishes when no tree can
// be built. With decals allowed, two accepted cracks use up the limit and the next shot breaks it.
// The position and direction are in world space.
void GlassSystem::Hit(const ZVector& point, const ZVector& direction, float force, uint8_t mayCrack, uint8_t silent) {
  if (broken || !placed) return;
  if (mayCrack && allowDecals && crackCount < 2) {
    AddCrack(point, silent);
    return;
  }
  // Must come before BuildShards, which copies the texture coordinates this may change.
  if (!mayCrack) ShowBrokenTexture();
  hitPointWorld = point;
  hitPointWorld.w = 1.0f;
  ZVector p = hitPointWorld;
  zMatrixTransformVector4(&hitPointLocal, &inverseMatrix, &p);
  hitPointLocal.w = 1.0f;
  shotDirection[0] = -direction.x, shotDirection[1] = -direction.y, shotDirection[2] = -direction.z;
  hitForce = force;
  releaseRadius = 0.0f;
  // The node pool is shared by the panes. It can be rewound here because each Hit frees its tree
  // before it returns, so no other pane still uses nodes from it.
  if (TheGlassTextureSet != nullptr) TheGlassTextureSet->pool.Reset();
  if (!BuildFractureTree()) {
    // No tree: the pane vanishes at once, without shards or sound.
    broken = 1;
    FreeFractureTree(&fractureTree);
    state = RELEASED;
    FreeShards();
    // The owner's next UpdatePanes sees the pane inactive and deletes it.
    active = 0;
    return;
  }
  broken = 1;
  BuildShards();
  // One segment per shard, at the same index. CollideShards does nothing while the two counts
  // differ, so this has to follow BuildShards and precede UpdateShards.
  segmentArray.assign(size_t(shardCount), SweptSegment{});
  segments.Set(segmentArray.data(), shardCount, kShardRadius);
  // The shards are still attached, so nothing moves yet; the call marks the pane visible, or
  // retires it at once if there were no triangles to make shards from.
  UpdateShards();
  FreeFractureTree(&fractureTree);
  state = RELEASING;
  if (!silent) PlayAt(kSoundImpactGlass, hitPointWorld);
}

// Lays the texture flat over the pane by position. A scale of 0.0125 repeats it every 80 units, so
// a corner at 160 gets 2.0; 0.018181818 repeats it every 55.
void GlassSystem::Reproject(float scale) {
  for (GlassTriangle& t : triangles)
    for (int c = 0; c < 3; ++c) {
      t.uv[c][0] = comp(t.corner[c], axisA) * scale;
      t.uv[c][1] = comp(t.corner[c], axisB) * scale;
    }
}

void GlassSystem::AddCrack(const ZVector& point, uint8_t silent) {
  ZVector w = point, p;
  w.w = 1.0f;
  zMatrixTransformVector4(&p, &inverseMatrix, &w);
  p.w = 1.0f;
  // Distances are compared squared, in pane space. A point closer than 2.5 units to an earlier
  // crack adds nothing: no count, no sound and no change of look.
  for (int32_t i = 0; i < crackCount; ++i)
    if (dist2(p, cracks[i].point) < 2.5f * 2.5f) return;
  if (crackCount >= 2) return;
  // The size lies between 30 and 45 units and is the distance from the crack's point to the edge
  // of its decal.
  cracks[crackCount] = GlassCrack{p, 30.0f + 15.0f * GlassRandom()};
  baseTexture = brokenTexture, baseCrc = brokenCrc;
  ++crackCount;
  if (adjustTilingWhenShot) {
    // The first crack gives alpha 20 and the wider tiling, the second alpha 40 and the tighter
    // one, which is also the look ShowBrokenTexture sets.
    baseColour[3] = crackCount == 1 ? 20 : 40;
    Reproject(crackCount == 1 ? 0.0125f : 0.018181818f);
  }
  if (!silent) PlayAt(kSoundGlassShot, w);
}

void GlassSystem::ShowBrokenTexture() {
  baseTexture = brokenTexture, baseCrc = brokenCrc;
  if (adjustTilingWhenShot) {
    baseColour[3] = 40;
    Reproject(0.018181818f);
  }
}

bool GlassSystem::BuildFractureTree() {
  // A tree already built makes this fail, and Hit takes any failure as a reason to let the pane
  // vanish without shards.
  if (fractureTree.built) return false;
  fractureTree.built = 1;
  const int32_t n = int32_t(triangles.size());
  // Each triangle starts as one unsplit piece. BuildShards makes room for pieceCount shards, so
  // splitting has to keep that count in step with the leaves.
  fractureTree.rootCount = fractureTree.pieceCount = n;
  // The parentheses zero the nodes, so a root that is never split has null children and reads as a
  // leaf. At least one node is allocated even for an empty pane.
  fractureTree.roots = new (std::nothrow) GlassFractureNode[size_t(std::max(n, 1))]();
  if (fractureTree.roots == nullptr) return false;
  for (int32_t i = 0; i < n; ++i)
    SplitFractureTriangle(&fractureTree.roots[i], triangles[size_t(i)].corner[0], triangles[size_t(i)].corner[1],
                          triangles[size_t(i)].corner[2], 1);
  return true;
}

void GlassSystem::SplitFractureTriangle(GlassFractureNode* node, const ZVector& v0, const ZVector& v1,
                                        const ZVector& v2, int32_t depth) {
  if (depth > kMaxDepth) return;
  // The first three levels are stopped only by size; from the fourth on a triangle also has about
  // an even chance of staying whole, which mixes large and small pieces.
  if (depth >= 4 && GlassRandom() > 0.5f) return;
  // A squared distance from 5 to 365, so roughly 2.2 to 19 units from centroid to corner. With the
  // nearest corner 10 units away, 100 is compared with it, and the triangle goes on splitting in
  // about a quarter of the cases.
  const float t = 5.0f + 360.0f * GlassRandom();
  const ZVector g = centroid(v0, v1, v2);
  if (dist2(g, v0) < t || dist2(g, v1) < t || dist2(g, v2) < t) return;
  // The cut runs from v2 to the middle of edge v0-v1. The children are ordered so that an older
  // edge is cut next, which avoids ever thinner slivers, and the winding is kept. AddLeafShards
  // repeats this exact order.
  const ZVector m = midpoint(v0, v1);
  if (TheGlassTextureSet == nullptr) return;
  SplitFractureNode(&fractureTree, node, &TheGlassTextureSet->pool, TheGlassTextureSet->liveShards);
  // A refused split is no error: the node simply stays a leaf and becomes one larger shard.
  if (node->first == nullptr || node->second == nullptr) return;
  SplitFractureTriangle(node->first, v2, v0, m, depth + 1);
  SplitFractureTriangle(node->second, v1, v2, m, depth + 1);
}

void GlassSystem::AddLeafShards(const GlassFractureNode* node, const ZVector* v, const float (*uv)[2],
                                const ZVector& normal, const ZQuaternion& orientation) {
  // Walks the finished tree and works out the corners again with the same midpoints and child
  // order as SplitFractureTriangle. If one of the two functions changes alone, the shards no
  // longer tile the pane. The texture coordinates are halved along the same edge.
  if (node->first != nullptr && node->second != nullptr) {
    const ZVector m = midpoint(v[0], v[1]);
    const float tm[2] = {(uv[0][0] + uv[1][0]) * 0.5f, (uv[0][1] + uv[1][1]) * 0.5f};
    const ZVector left[3] = {v[2], v[0], m};
    const float leftUv[3][2] = {{uv[2][0], uv[2][1]}, {uv[0][0], uv[0][1]}, {tm[0], tm[1]}};
    AddLeafShards(node->first, left, leftUv, normal, orientation);
    const ZVector right[3] = {v[1], v[2], m};
    const float rightUv[3][2] = {{uv[1][0], uv[1][1]}, {uv[2][0], uv[2][1]}, {tm[0], tm[1]}};
    AddLeafShards(node->second, right, rightUv, normal, orientation);
    return;
  }
  // Guards the array sized by BuildShards; a leaf beyond it is dropped.
  if (shardCount >= int32_t(shards.size())) return;
  GlassShard& s = shards[size_t(shardCount++)];
  s = GlassShard{};
  const ZVector g = centroid(v[0], v[1], v[2]);
  ZVector gg = g;
  zMatrixTransformVector4(&s.position, &worldMatrix, &gg);
  s.position.w = 1.0f;
  s.orientation = orientation;
  for (int c = 0; c < 3; ++c) {
    // Offsets are kept unrotated about the centroid, so each frame can rebuild the world corners
    // from position and orientation without adding up error in the shape.
    s.offset[c] = sub(v[c], g);
    // The corner within the pane is kept for the reflection, which RenderShards still computes
    // from the original place.
    s.localCorner[c] = v[c];
    ZVector r;
    zQuaternionRotatePoint(&r, &s.orientation, &s.offset[c]);
    s.worldCorner[c] = ZVector{s.position.x + r.x, s.position.y + r.y, s.position.z + r.z, 1.0f};
    s.uv[c][0] = uv[c][0], s.uv[c][1] = uv[c][1];
  }
  s.normal = normal;
  // An attached shard hangs where it was in the pane until the release radius reaches it.
  s.alive = s.attached = 1;
  s.velocity = ZVector{0, 0, 0, 0};
  s.spin = ZVector{0, 0, 0, 0};
}

void GlassSystem::BuildShards() {
  shards.assign(size_t(std::max(fractureTree.pieceCount, 0)), GlassShard{});
  // AddLeafShards uses shardCount as its write index, so it has to start at 0.
  shardCount = 0;
  ZQuaternion orientation;
  zMatrixToQuaternion(&orientation, &worldMatrix);
  for (int32_t i = 0; i < fractureTree.rootCount && fractureTree.roots != nullptr; ++i) {
    const GlassTriangle& t = triangles[size_t(i)];
    AddLeafShards(&fractureTree.roots[i], t.corner, t.uv, t.faceNormal, orientation);
  }
  // Adds what was really made, the same number FreeShards or the destructor takes off again.
  if (TheGlassTextureSet != nullptr) TheGlassTextureSet->liveShards += shardCount;
}

void GlassSystem::ReleaseShards() {
  // The break spreads from the hit point at 15 units per tick. With a FrameFactor of 1 the radius
  // goes 15, 30, 45, so a shard 40 units away is released on the third call.
  releaseRadius += 15.0f * FrameFactor;
  int32_t attached = 0;
  for (int32_t i = 0; i < shardCount; ++i) {
    GlassShard& s = shards[size_t(i)];
    if (!s.alive || !s.attached) continue;
    if (dist2(s.position, hitPointWorld) >= releaseRadius * releaseRadius) {
      ++attached;
      continue;
    }
    s.attached = 0;
    s.falling = 1;
    // One random factor from 0.25 to 1 scales both speed and spin, so a shard that flies fast also
    // tumbles fast.
    const float k = 0.25f + 0.75f * GlassRandom();
    ZVector d;
    if (explodeShardsOutwards) {
      // Away from the middle of the pane. The jitter is added after normalising, with y pushed up
      // by 0.1 to 0.3 and then made positive, so no shard starts downwards. With a force of 20 the
      // speed is about 10 to 40.
      ZVector out = sub(s.position, centre);
      out.w = 0.0f;
      zVectorNormalise(&d, &out);
      d.x += 0.2f * GlassRandom() - 0.1f;
      d.y += 0.2f * GlassRandom() + 0.1f;
      d.z += 0.2f * GlassRandom() - 0.1f;
      d.y = std::fabs(d.y);
      const float f = k * hitForce * 2.0f;
      s.velocity = ZVector{d.x * f, d.y * f, d.z * f, 0.0f};
    } else {
      // Here the jitter goes in before normalising, so the speed is exactly k times the force: 5
      // to 20 for a force of 20.
      ZVector dir{shotDirection[0] + 0.2f * GlassRandom() - 0.1f, 0, 0, 0.0f};
      dir.y = shotDirection[1] + 0.2f * GlassRandom() - 0.1f;
      dir.z = shotDirection[2] + 0.2f * GlassRandom() - 0.1f;
      zVectorNormalise(&d, &dir);
      const float f = k * hitForce;
      s.velocity = ZVector{d.x * f, d.y * f, d.z * f, 0.0f};
    }
    // Up to 10 degrees per tick either way on each axis, before scaling by k.
    const float sx = (0.349066f * GlassRandom() - 0.174533f) * k;
    const float sy = (0.349066f * GlassRandom() - 0.174533f) * k;
    const float sz = (0.349066f * GlassRandom() - 0.174533f) * k;
    s.spin = ZVector{sx, sy, sz, 0.0f};
  }
  // Once no shard is waiting, Update stops calling this function.
  if (attached == 0) state = RELEASED;
}

void GlassSystem::UpdateShards() {
  const float ticks = FrameFactor;
  int32_t alive = 0;
  for (int32_t i = 0; i < shardCount; ++i) {
    GlassShard& s = shards[size_t(i)];
    if (!s.alive) continue;
    // A shard ages only after its release. The timer first counts up to 180 ticks, then restarts
    // at 1 as the fade factor and falls to 0 over 120 ticks, so a shard lasts about 300 ticks.
    if (!s.attached) {
      if (!s.fading) {
        s.timer += ticks;
        if (s.timer > 180.0f) s.fading = 1, s.timer = 1.0f;
      } else {
        s.timer -= ticks / 120.0f;
        if (s.timer <= 0.0f) {
          s.timer = 0.0f;
          s.alive = 0;
          continue;
        }
      }
    }
    // A shard at rest is skipped, so the flat corners CollideShards gave it stay as they are while
    // it fades.
    if (s.falling) {
      ZQuaternion q;
      // The turn is filled in only when FlyPiece returns true; otherwise the normal must be left
      // alone.
      if (FlyPiece(&s.position, &s.velocity, &s.spin, &s.orientation, 0.55f, ticks, &q)) {
        ZVector n;
        zQuaternionRotatePoint(&n, &q, &s.normal);
        s.normal = ZVector{n.x, n.y, n.z, 1.0f};
      }
      for (int c = 0; c < 3; ++c) {
        ZVector r;
        zQuaternionRotatePoint(&r, &s.orientation, &s.offset[c]);
        s.worldCorner[c] = ZVector{s.position.x + r.x, s.position.y + r.y, s.position.z + r.z, 1.0f};
      }
    }
    ++alive;
  }
  // Runs after the moves, because it looks ahead from the new positions, and before FreeShards,
  // which empties the arrays it reads.
  CollideShards();
  if (alive > 0) {
    visible = 1;
    return;
  }
  FreeShards();
  active = 0;
}

void GlassSystem::FreeShards() {
  // The shared count is lowered before shardCount is cleared. On a pane that never made shards
  // this subtracts 0.
  if (TheGlassTextureSet != nullptr)
    TheGlassTextureSet->liveShards = std::max(0, TheGlassTextureSet->liveShards - shardCount);
  shards.clear();
  shards.shrink_to_fit();
  segmentArray.clear();
  segmentArray.shrink_to_fit();
  // The list was given a pointer into segmentArray, whose storage has just been released, so it
  // must be detached.
  segments.Set(nullptr, 0, kShardRadius);
  shardCount = 0;
}

void GlassSystem::CollideShards() {
  if (segmentArray.size() != size_t(shardCount)) return;
  const float ticks = FrameFactor;
  bool any = false;
  for (int32_t i = 0; i < shardCount; ++i) {
    const GlassShard& s = shards[size_t(i)];
    SweptSegment& seg = segmentArray[size_t(i)];
    // Attached, resting and dead shards keep an inactive entry, so that a hit's segment number is
    // also the shard's index.
    seg.active = uint8_t(s.alive && s.falling);
    if (!seg.active) continue;
    any = true;
    seg.start = s.position;
    // The end is where the current velocity would take the shard in one step, so a wall is noticed
    // before the shard has passed through it.
    seg.end = ZVector{s.position.x + s.velocity.x * ticks, s.position.y + s.velocity.y * ticks,
                      s.position.z + s.velocity.z * ticks, 1.0f};
  }
  if (!any) return;
  segments.GetBounds(shardBox);
  if (TheGlassTextureSet == nullptr) return;
  CollisionTriangleCache& cache = TheGlassTextureSet->triangleCache;
  if (cache.capacity == 0) cache.Init(CollisionTriangleCache::kMaxTriangles);
  cache.Clear();
  // World triangles are gathered once for the box around the moving shards, not for each shard.
  // With none nearby, the shards simply fly on.
  if (cache.Gather(shardBox, shardBox + 3, 14) <= 0) return;
  SegmentHit* hits = TheGlassTextureSet->PieceHits(shardCount);
  const int32_t n = SweptSegmentList::CollideWithTriangles(&segments, &cache, shardCount, hits);
  for (int32_t h = 0; h < n; ++h) {
    GlassShard& s = shards[size_t(hits[h].segment)];
    if (!BounceOffWorld(&s.position, &s.velocity, &s.spin, hits[h], kShardRadius)) continue;
    // At rest: flat on the floor, turned at random about the vertical.
    s.falling = 0;
    // A random angle within a full turn, shared by the three corners so that the shard keeps its
    // shape.
    const float a = 6.2831855f * GlassRandom();
    for (int c = 0; c < 3; ++c) {
      // The pane's two axes become floor x and z: with axes x and y, an offset of (5, 8, 0) turns
      // into (5, 0, 8). BounceOffWorld keeps the position a radius off the surface, so the corners
      // are lowered by 13 below it.
      ZVector flat{comp(s.offset[c], axisA), 0.0f, comp(s.offset[c], axisB), 1.0f};
      zVectorRotateYInPlace(&flat, a);
      s.worldCorner[c] = ZVector{s.position.x + flat.x, s.position.y + flat.y - 13.0f, s.position.z + flat.z, 1.0f};
    }
  }
}

bool FlyPiece(ZVector* position, ZVector* velocity, ZVector* spin, ZQuaternion* orientation, float gravity,
              float ticks, ZQuaternion* turn) {
  // The drag is one percent per call, whatever the ticks; gravity and movement do scale with them.
  // Velocity changes before position: with an upward speed of 10, gravity 0.55 and one tick, the
  // piece rises 9.35.
  velocity->x *= 0.99f, velocity->y *= 0.99f, velocity->z *= 0.99f;
  velocity->y -= gravity * ticks;
  position->x += velocity->x * ticks, position->y += velocity->y * ticks, position->z += velocity->z * ticks;
  spin->x *= 0.99f, spin->y *= 0.99f, spin->z *= 0.99f;
  // Below about one degree per tick on all three axes the piece stops turning. The turn is then
  // not written, so callers must check the result before using it.
  if (std::fabs(spin->x) <= 0.0174533f && std::fabs(spin->y) <= 0.0174533f && std::fabs(spin->z) <= 0.0174533f)
    return false;
  ZQuaternion out;
  zQuaternionFromAnglesXYZ(turn, spin->x * ticks, spin->y * ticks, spin->z * ticks);
  zQuaternionMultiply(&out, orientation, turn);
  *orientation = out;
  return true;
}

bool BounceOffWorld(ZVector* position, ZVector* velocity, ZVector* spin, const SegmentHit& hit, float radius) {
  const ZVector& n = hit.normal;
  // The piece is put back a radius off the surface, which keeps the next step from starting inside
  // it.
  const ZVector q{hit.point.x + radius * n.x, hit.point.y + radius * n.y, hit.point.z + radius * n.z, 1.0f};
  // The new velocity is the part of the step that would carry the piece past its corrected place.
  ZVector d{position->x + velocity->x - q.x, position->y + velocity->y - q.y, position->z + velocity->z - q.z,
            velocity->w};
  const float dn = d.x * n.x + d.y * n.y + d.z * n.z;
  // Takes away slightly more than the inward part: at dn = -10 the rest points outwards by 0.1, so
  // the piece slides along the surface and does not sink in.
  if (dn < 0.0f) d = ZVector{d.x - 1.01f * dn * n.x, d.y - 1.01f * dn * n.y, d.z - 1.01f * dn * n.z, d.w};
  *velocity = d;
  *position = q;
  velocity->x *= 0.25f, velocity->z *= 0.25f;
  spin->x *= 0.25f, spin->y *= 0.25f, spin->z *= 0.25f;
  // A surface tilted 60 degrees or more from level is a wall or a ceiling, on which nothing may
  // come to rest.
  if (n.y <= 0.5f) return false;
  velocity->y *= 0.25f;
  // At rest means slower than 2 on each axis after the damping.
  return std::fabs(velocity->x) < 2.0f && std::fabs(velocity->y) < 2.0f && std::fabs(velocity->z) < 2.0f;
}

ZNodeInstance* NodeFirstChild(ZNodeInstance* node) { return node->firstChild; }
ZNodeInstance* NodeNext(ZNodeInstance* node) { return node->next; }

// ---------------------------------------------------------------------------
// Drawing

void GlassSystem::Render() {
  if (!active || !visible) return;
  // A texture found in another package than the pane's may have gone with it.
  baseTexture = LoadedTexture(baseTexture, baseCrc, texturePackage);
  envTexture = LoadedTexture(envTexture, envCrc, texturePackage);
  brokenTexture = LoadedTexture(brokenTexture, brokenCrc, texturePackage);
  zdPushRenderState(ZRENDERSTATE_FOG, 1, 0);
  // The whole pane and its shards are never drawn together: once broken is set, the shards stand
  // for it.
  if (!broken) RenderPane();
  else if (shardCount > 0) RenderShards();
  zdPopRenderState(ZRENDERSTATE_FOG);
}

void GlassSystem::RenderPane() {
  // The pane is drawn from its own local corners, so the world matrix places it. Up to three
  // passes follow over the same triangles: base texture, reflection, cracks.
  zdSetWorldMatrix(&worldMatrix);
  sUsed = 0;
  zdPushRenderState(ZRENDERSTATE_BLENDMODE, uint32_t(baseBlendMode), 0);
  zdSetTexture(0, baseTexture);
  const uint32_t base = packColour(baseColour[0], baseColour[1], baseColour[2], baseColour[3]);
  for (const GlassTriangle& t : triangles) {
    reserveTriangle();
    for (int c = 0; c < 3; ++c) emit(t.corner[c], base, t.uv[c][0], t.uv[c][1]);
  }
  // The batch is drawn with the states in force now, so it has to go out before the pop.
  flush();
  zdPopRenderState(ZRENDERSTATE_BLENDMODE);
  if (envTexture != nullptr) {
    // The negated camera position, taken into pane space, shifts the reflection as the viewer
    // moves.
    ZVector eye{-zdViewState.cameraPosition.x, -zdViewState.cameraPosition.y, -zdViewState.cameraPosition.z, 1.0f};
    ZVector e;
    zMatrixTransformVector4(&e, &inverseMatrix, &eye);
    // The additive pass: the env blend mode of the data is 1.
    zdPushRenderState(ZRENDERSTATE_BLENDMODE, 1, 0);
    zdSetTexture(0, envTexture);
    const uint32_t env = packColour(envColour[0], envColour[1], envColour[2], envColour[3]);
    for (const GlassTriangle& t : triangles) {
      reserveTriangle();
      for (int c = 0; c < 3; ++c) {
        ZVector n = planar ? planeNormal : t.cornerNormal[c], r;
        zMatrixRotateVector(&r, &zdViewState.view, &n);
        // Position over envScale plus the view-space normal gives the reflection coordinate: a sum
        // of 0 lands in the middle of the texture at 0.5, while -1 and 1 land on its edges.
        const float u = ((e.x + comp(t.corner[c], axisA)) / envScale + comp(r, axisA)) * 0.5f + 0.5f;
        const float v = ((e.y + comp(t.corner[c], axisB)) / envScale + comp(r, axisB)) * 0.5f + 0.5f;
        emit(t.corner[c], env, u, v);
      }
    }
    flush();
    zdPopRenderState(ZRENDERSTATE_BLENDMODE);
  }
  if (allowDecals && crackCount > 0 && TheGlassTextureSet != nullptr) {
    zdPushRenderState(ZRENDERSTATE_BLENDMODE, 1, 0);
    zdPushRenderState(ZRENDERSTATE_TEXTUREWRAP, 12, 0);
    TheGlassTextureSet->decalTexture = LoadedTexture(TheGlassTextureSet->decalTexture, decalCrc());
    zdSetTexture(0, TheGlassTextureSet->decalTexture);
    const uint32_t decal = packColour(127, 127, 127, 96);
    for (int32_t k = 0; k < crackCount; ++k) {
      const GlassCrack& c = cracks[k];
      // Each crack goes over the whole pane again, with the decal centred on it: for size 30 a
      // corner level with the point gets 0.5 and one 30 units further along gets 1.0.
      for (const GlassTriangle& t : triangles) {
        reserveTriangle();
        for (int i = 0; i < 3; ++i) {
          const float u = (comp(t.corner[i], axisA) - comp(c.point, axisA)) * 0.5f / c.size + 0.5f;
          const float v = (comp(t.corner[i], axisB) - comp(c.point, axisB)) * 0.5f / c.size + 0.5f;
          emit(t.corner[i], decal, u, v);
        }
      }
    }
    flush();
    zdPopRenderState(ZRENDERSTATE_TEXTUREWRAP);
    zdPopRenderState(ZRENDERSTATE_BLENDMODE);
  }
}

void GlassSystem::RenderShards() {
  // Shard corners are already in world space.
  zdSetWorldMatrixIdentity();
  auto faded = [](const int32_t* colour, int32_t mode, const GlassShard& s) {
    if (!s.fading) return packColour(colour[0], colour[1], colour[2], colour[3]);
    // In mode 0 fading the alpha is enough: an alpha of 40 at timer 0.5 becomes 20. In the other
    // modes the colours are scaled as well, so that an added colour also dwindles to nothing.
    if (mode == 0) return packColour(colour[0], colour[1], colour[2], int32_t(float(colour[3]) * s.timer));
    return packColour(int32_t(float(colour[0]) * s.timer), int32_t(float(colour[1]) * s.timer),
                      int32_t(float(colour[2]) * s.timer), int32_t(float(colour[3]) * s.timer));
  };
  sUsed = 0;
  zdPushRenderState(ZRENDERSTATE_BLENDMODE, uint32_t(baseBlendMode), 0);
  zdSetTexture(0, baseTexture);
  for (int32_t i = 0; i < shardCount; ++i) {
    const GlassShard& s = shards[size_t(i)];
    if (!s.alive) continue;
    reserveTriangle();
    const uint32_t colour = faded(baseColour, baseBlendMode, s);
    for (int c = 0; c < 3; ++c) emit(s.worldCorner[c], colour, s.uv[c][0], s.uv[c][1]);
  }
  flush();
  zdPopRenderState(ZRENDERSTATE_BLENDMODE);
  if (envTexture == nullptr) return;
  ZVector eye{-zdViewState.cameraPosition.x, -zdViewState.cameraPosition.y, -zdViewState.cameraPosition.z, 1.0f};
  ZVector e;
  zMatrixTransformVector4(&e, &inverseMatrix, &eye);
  zdPushRenderState(ZRENDERSTATE_BLENDMODE, 1, 0);
  zdSetTexture(0, envTexture);
  for (int32_t i = 0; i < shardCount; ++i) {
    const GlassShard& s = shards[size_t(i)];
    if (!s.alive) continue;
    reserveTriangle();
    // The mode passed is 1 to match the blend mode pushed above, so the reflection fades in colour
    // too.
    const uint32_t colour = faded(envColour, 1, s);
    ZVector r, n = s.normal;
    zMatrixRotateVector(&r, &zdViewState.view, &n);
    for (int c = 0; c < 3; ++c) {
      // Uses the corner's old place in the pane with the shard's present normal, so the reflection
      // changes as the shard turns.
      const float u = ((e.x + s.localCorner[c].x) / envScale + r.x) * 0.5f + 0.5f;
      const float v = ((e.y + s.localCorner[c].y) / envScale + r.y) * 0.5f + 0.5f;
      emit(s.worldCorner[c], colour, u, v);
    }
  }
  flush();
  zdPopRenderState(ZRENDERSTATE_BLENDMODE);
}

// ---------------------------------------------------------------------------
// Queries

namespace {

// Corners are compared exactly. A triangle with two equal corners has no area and no proper
// normal, so the collision tests skip it.
bool degenerate(const GlassTriangle& t) {
  auto same = [](const ZVector& a, const ZVector& b) { return a.x == b.x && a.y == b.y && a.z == b.z; };
  return same(t.corner[0], t.corner[1]) || same(t.corner[1], t.corner[2]) || same(t.corner[0], t.corner[2]);
}

ZShapeTriangle shapeOf(const GlassTriangle& t) {
  ZShapeTriangle s;
  for (int c = 0; c < 3; ++c) s.vertex[c] = t.corner[c];
  s.normal = t.faceNormal;
  s.normal.w = 1.0f;
  return s;
}

// Whether the segment from s by d meets the box (slab test, ends included).
bool segmentMeetsBox(const float* mn, const float* mx, const ZVector& s, const ZVector& d) {
  // The stretch from t0 to t1 is the part of the segment still inside every slab seen so far.
  // Starting at -5 and moving 20 across a box from 0 to 10, it shrinks to 0.25 to 0.75; when it is
  // empty the segment misses.
  float t0 = 0.0f, t1 = 1.0f;
  for (int a = 0; a < 3; ++a) {
    const float o = comp(s, a), v = comp(d, a);
    // Hardly any movement on this axis: dividing would blow up, so the start alone must lie
    // between the two faces.
    if (std::fabs(v) < 1e-12f) {
      if (o < mn[a] || o > mx[a]) return false;
      continue;
    }
    float ta = (mn[a] - o) / v, tb = (mx[a] - o) / v;
    if (ta > tb) std::swap(ta, tb);
    t0 = std::max(t0, ta), t1 = std::min(t1, tb);
    if (t0 > t1) return false;
  }
  return true;
}

}  // namespace

// The point takes the full placement, while the normal is only rotated, because a direction must
// not be shifted.
void GlassSystem::ContactToWorld(ZContact* contact) const {
  ZVector p = contact->point, n = contact->normal;
  p.w = 1.0f, n.w = 1.0f;
  zMatrixTransformVector4(&contact->point, &worldMatrix, &p);
  zMatrixRotateVector(&contact->normal, &worldMatrix, &n);
  contact->point.w = contact->normal.w = 1.0f;
  contact->materialA = contact->materialB = 12;  // glass
}

int32_t GlassSystem::SegmentTest(const ZVector& start, const ZVector& delta, uint32_t request, ZContact* contacts) {
  if (!active || broken || !placed || contacts == nullptr) return 0;
  ZVector s = start, d = delta, ls, ld;
  s.w = 1.0f;
  d.w = 0.0f;
  // Segment and triangles meet in pane space, which saves transforming every triangle for each
  // query. The start is a point with w = 1, the movement a direction with w = 0.
  zMatrixTransformVector4(&ls, &inverseMatrix, &s);
  zMatrixRotateVector(&ld, &inverseMatrix, &d);
  ls.w = 1.0f, ld.w = 0.0f;
  const float box[6] = {boundsMin[0], boundsMin[1], boundsMin[2], boundsMax[0], boundsMax[1], boundsMax[2]};
  const ZVector le{ls.x + ld.x, ls.y + ld.y, ls.z + ld.z, 1.0f};
  const int32_t cs = ComputeBoxOutcode(box, ls);
  // A start inside the box goes straight to the triangles. Otherwise the cheap outcodes reject
  // first, and the slab test catches a segment that passes a corner of the box.
  if (cs != 0 && ((cs & ComputeBoxOutcode(box, le)) != 0 || !segmentMeetsBox(boundsMin, boundsMax, ls, ld))) return 0;
  ZShapePoint point{ls};
  for (const GlassTriangle& t : triangles) {
    if (degenerate(t)) continue;
    const ZShapeTriangle tri = shapeOf(t);
    if (zcCollidePointTriangle(&point, &tri, &ld, nullptr, nullptr, request, contacts, 1) <= 0) continue;
    ContactToWorld(&contacts[0]);
    // The first triangle met in list order ends the search, so one slot in contacts is enough.
    return 1;
  }
  return 0;
}

int32_t GlassSystem::SweptSphereTest(const ZVector& centreIn, float r, const ZVector& delta, uint32_t request,
                                     ZContact* contacts) {
  if (!active || broken || !placed || contacts == nullptr) return 0;
  ZVector c = centreIn, d = delta, lc, ld;
  c.w = 1.0f, d.w = 0.0f;
  zMatrixTransformVector4(&lc, &inverseMatrix, &c);
  zMatrixRotateVector(&ld, &inverseMatrix, &d);
  lc.w = 1.0f, ld.w = 0.0f;
  for (int a = 0; a < 3; ++a) {
    const float p0 = comp(lc, a), p1 = p0 + comp(ld, a);
    // The whole path, widened by the radius, is held against the bounds: moving from 20 to 12 with
    // radius 1 reaches down to 11 and misses a box ending at 10.
    if (std::min(p0, p1) - r > boundsMax[a] || std::max(p0, p1) + r < boundsMin[a]) return 0;
  }
  ZShapeSphere sphere{lc, r};
  for (const GlassTriangle& t : triangles) {
    if (degenerate(t)) continue;
    const ZShapeTriangle tri = shapeOf(t);
    if (zcCollideSphereTriangle(&sphere, &tri, &ld, nullptr, nullptr, request, contacts, 1) <= 0) continue;
    ContactToWorld(&contacts[0]);
    return 1;
  }
  return 0;
}

bool GlassSystem::SphereTest(const ZVector& centreIn, float r, ZVector* out) {
  if (!active || broken || !placed) return false;
  ZVector c = centreIn, lc;
  c.w = 1.0f;
  zMatrixTransformVector4(&lc, &inverseMatrix, &c);
  lc.w = 1.0f;
  ZShapeSphere sphere{lc, r};
  // A sweep without movement asks whether the sphere touches the glass where it stands.
  const ZVector still{0, 0, 0, 0};
  for (const GlassTriangle& t : triangles) {
    if (degenerate(t)) continue;
    const ZShapeTriangle tri = shapeOf(t);
    ZContact contact{};
    if (zcCollideSphereTriangle(&sphere, &tri, &still, nullptr, nullptr, ZCOLLIDE_POINT, &contact, 1) <= 0) continue;
    // The out point may be null when only the answer matters; it is written in world space, and
    // only on a hit.
    if (out != nullptr) {
      ZVector p = contact.point;
      p.w = 1.0f;
      zMatrixTransformVector4(out, &worldMatrix, &p);
      out->w = 1.0f;
    }
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Model triangles

int32_t GlassTrianglesOfNode(const ZActorInstance* instance, const ZNodeInstance* node, const ZMatrix& matrix,
                             std::vector<GlassTriangle>* out) {
  // With nothing to read from or write to, the answer is 0 and out is left untouched.
  if (instance == nullptr || instance->model == nullptr || node == nullptr || node->modelNode == nullptr || out == nullptr)
    return 0;
  for (int stream = 0; stream < 4; ++stream) {
    uint32_t vertices = 0, count = 0;
    const auto* records = static_cast<const uint8_t*>(
        zaGetNodeMeshStream(instance->model, node->modelNode, stream, &vertices, &count));
    if (records == nullptr) continue;
    ZMeshStream d;
    // The stream's description lies directly in front of its first record; it is copied out so
    // that its alignment does not matter.
    std::memcpy(&d, records - sizeof(ZMeshStream), sizeof d);
    if (d.kind == 0 || d.recordSize == 0) continue;
    // Where each element lies in a record, by its kind (-1 absent).
    int32_t at[38];
    // With -1 meaning absent, the layout is read from the data. Kinds of 38 and above are ignored,
    // as they would fall outside the table.
    for (int32_t& a : at) a = -1;
    for (int e = 0; e < d.elementCount && e < 24; ++e)
      if (d.elementKind[e] < 38) at[d.elementKind[e]] = d.elementOffset[e];
    auto read = [&](const uint8_t* r, int32_t kind) {
      float v = 0.0f;
      // An element that is missing or would run past its record reads as 0: at offset 38 in a
      // 40-byte record, 4 bytes would end at 42.
      if (at[kind] >= 0 && at[kind] + 4 <= int32_t(d.recordSize)) std::memcpy(&v, r + at[kind], 4);
      return v;
    };
    int32_t added = 0;
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* r = records + size_t(i) * d.recordSize;
      GlassTriangle t{};
      for (int c = 0; c < 3; ++c) {
        // Kinds 13 to 21 hold the three corners, 22 to 30 their normals, 31 to 36 the texture
        // coordinates and 37 the texture's checksum. For the second corner, c = 1, the position is
        // 16, 17 and 18.
        ZVector p{read(r, 13 + 3 * c), read(r, 14 + 3 * c), read(r, 15 + 3 * c), 1.0f};
        zMatrixTransformVector4(&t.corner[c], &matrix, &p);
        t.corner[c].w = 1.0f;
        t.cornerNormal[c] = ZVector{read(r, 22 + 3 * c), read(r, 23 + 3 * c), read(r, 24 + 3 * c), 1.0f};
        t.uv[c][0] = read(r, 31 + 2 * c);
        t.uv[c][1] = read(r, 32 + 2 * c);
      }
      if (at[37] >= 0 && at[37] + 4 <= int32_t(d.recordSize)) std::memcpy(&t.textureCrc, r + at[37], 4);
      // Computed from the transformed corners, so the face normal is in the same space as they
      // are.
      zTriangleNormal(&t.faceNormal, &t.corner[0], &t.corner[1], &t.corner[2]);
      t.faceNormal.w = 1.0f;
      // Triangles are appended and out is not cleared, so the caller can collect several nodes;
      // the count returned covers this node only.
      out->push_back(t);
      ++added;
    }
    // The first stream with a usable description decides the result, even if it holds no
    // triangles; later streams are not added to it.
    return added;
  }
  return 0;
}
