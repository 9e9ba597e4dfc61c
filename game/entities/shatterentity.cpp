/*
 * Turns the first damage to a placed model into a burst of loose triangles and runs it until they
 * have faded. Damage reaches Break, which spends the health and calls Shatter; Shatter copies the
 * model's world-space triangles into pieces and Burst throws them. Update then moves the pieces
 * and rebuilds the vertices that RenderPass3 draws, and a collision step corrects their flight for
 * the next frame. The state runs from intact through shattering to finished, and the model stays
 * hidden. Pieces and segments share an index, so neither array may be reordered during a burst.
 */
#include "game/entities/shatterentity.h"

#include <algorithm>
#include <cmath>

#include "engine/actor/zactor.h"
#include "engine/display/displaystate.h"
#include "engine/display/renderstate.h"
#include "engine/display/texture.h"
#include "engine/display/view.h"
#include "engine/kernel/zresource.h"
#include "game/entities/glassentity.h"
#include "game/entities/glasssystem.h"
#include "game/fx/meshdecals.h"
#include "game/shell/resources.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestats.h"
#include "game/shell/util.h"
#include "game/tovenar/texp_classes.h"
#include "game/world/worldquery.h"

namespace {

float comp(const ZVector& v, int32_t axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }

// The masks keep each table index within 0 to 255, so a larger value wraps (256 reads entry 0)
// instead of running past the table.
uint32_t packColour(int32_t r, int32_t g, int32_t b, int32_t a) {
  return zdColourTableRed[r & 255] | zdColourTableGreen[g & 255] | zdColourTableBlue[b & 255] |
         zdColourTableAlpha[a & 255];
}

// Every mesh node's triangles in world space.
void worldTriangles(ZActorInstance* instance, std::vector<GlassTriangle>* out) {
  ForEachNode(instance->nodes, [&](ZNodeInstance* node) {
    ZMatrix m;
    zMatrixMultiply(&m, &instance->world, &node->matrix);
    GlassTrianglesOfNode(instance, node, m, out);
  });
}

}  // namespace

ShatterEntity::ShatterEntity(const char* name) : DestructableEntity(name) { kindFlags |= EKF_GLASS; }

ShatterEntity::~ShatterEntity() { FreePieces(); }

texp_DestructableEntity* ShatterEntity::DestructProperties() const {
  if (!ClassIs(m_class, texp_DestructableEntity::kInfo.typeId)) return nullptr;
  return static_cast<texp_DestructableEntity*>(m_class);
}

void ShatterEntity::OnLoad(CTWorld* world, int pass) {
  // One point of health serves as a latch: Break refuses at 0 or less and sets 0 itself. It is
  // stored before the base class loads, so the base already finds 1 there.
  if (texp_DestructableEntity* c = DestructProperties()) c->m_health = 1;
  DestructableEntity::OnLoad(world, pass);
}

void ShatterEntity::Update() {
  DestructableEntity::Update();
  if (shatterState == SHATTERING) UpdatePieces();
}

void ShatterEntity::Render() {
  if (!modelHidden) DestructableEntity::Render();
}
void ShatterEntity::RenderPass2() {
  if (!modelHidden) DestructableEntity::RenderPass2();
}

void ShatterEntity::OnSectorDeactivated() {
  FreePieces();
  DestructableEntity::OnSectorDeactivated();
}

// Leaves shatterState and modelHidden alone. If the sector goes in mid-burst, the next Update
// finds no pieces and moves on to FINISHED.
void ShatterEntity::FreePieces() {
  pieces.clear();
  pieces.shrink_to_fit();
  vertices.clear();
  vertices.shrink_to_fit();
  vertexCount = 0;
  segmentArray.clear();
  segmentArray.shrink_to_fit();
  // The list holds a raw pointer into segmentArray since Burst, so it must be emptied along with
  // that storage.
  segments.Set(nullptr, 0, kPieceRadius);
}

// Gives 1 for the damage that breaks the object, even if Shatter then finds no model to burst, and
// 0 once it is broken or when its class has no destructable properties.
int32_t ShatterEntity::Break(GameEntity* source, float amount, float speed) {
  texp_DestructableEntity* c = DestructProperties();
  if (c == nullptr || c->m_health <= 0) return 0;
  if (source != nullptr && (source->kindFlags & EKF_PLAYER)) AddBreakageScore(c->m_cost);
  CountHeroBreakage(source);
  // Zeroed before the calls below, so damage that finds its way back here from one of them is
  // refused.
  c->m_health = 0;
  health = 0.0f;
  Destroy();
  Shatter(speed);
  OnDamaged(amount);
  return 1;
}

int32_t ShatterEntity::TakeDamage(float amount, int32_t /*damageKind*/, GameEntity* source) {
  return Break(source, amount, 8.0f);
}

int32_t ShatterEntity::TakeShot(float amount, GameEntity* source, const ZVector& /*origin*/, const WorldHit& /*hit*/) {
  // The push from the shot is set to a length of 8: only its length counts.
  return Break(source, amount, 8.0f);
}

int32_t ShatterEntity::Shatter(float speed) {
  if (shatterState != INTACT) return 0;
  if (m_instance == nullptr || m_instance->model == nullptr) return 0;
  m_instance->position = transform.position;
  m_instance->orientation = transform.rotation;
  m_instance->scale = transform.scale;
  // worldTriangles reads the instance's world matrix, which must first be rebuilt from the
  // transform just copied in.
  zaUpdateActorInstance(m_instance, 1);
  std::vector<GlassTriangle> tris;
  worldTriangles(m_instance, &tris);
  if (tris.empty()) return 0;
  pieces.assign(tris.size(), ShatterPiece{});
  vertices.assign(tris.size() * 3, ZVertex{});
  for (size_t i = 0; i < tris.size(); ++i) {
    const GlassTriangle& t = tris[i];
    ShatterPiece& p = pieces[i];
    // The centroid becomes the piece's position and the corners are kept relative to it, so the
    // piece turns about its own middle. Corners at x 0, 3 and 6 give a position of 3 and offsets
    // of -3, 0 and 3.
    const ZVector g{(t.corner[0].x + t.corner[1].x + t.corner[2].x) * 0.33333334f,
                    (t.corner[0].y + t.corner[1].y + t.corner[2].y) * 0.33333334f,
                    (t.corner[0].z + t.corner[1].z + t.corner[2].z) * 0.33333334f, 1.0f};
    p.position = g;
    for (int c = 0; c < 3; ++c) {
      p.offset[c] = ZVector{t.corner[c].x - g.x, t.corner[c].y - g.y, t.corner[c].z - g.z, 1.0f};
      p.uv[c][0] = t.uv[c][0], p.uv[c][1] = t.uv[c][1];
    }
    p.normal = t.faceNormal;
    p.normal.w = 1.0f;
  }
  // The whole burst goes out in one draw call, so the first triangle's texture serves all pieces.
  pieceTextureCrc = tris[0].textureCrc;
  pieceTexture = LoadedTexture(nullptr, pieceTextureCrc);
  Burst(speed);
  return 1;
}

void ShatterEntity::Burst(float speed) {
  // The blast centre is half the height above the object's position, so pieces below that point
  // start out downwards.
  const ZVector o{transform.position.x, transform.position.y + height * 0.5f, transform.position.z, 1.0f};
  for (ShatterPiece& p : pieces) {
    p.flags = ShatterPiece::ALIVE | ShatterPiece::FALLING;
    p.fading = 0;
    p.timer = 0.0f;
    p.orientation = ZQuaternion{0, 0, 0, 1};
    ZVector out{p.position.x - o.x, p.position.y - o.y, p.position.z - o.z, 0.0f}, d;
    zVectorNormalise(&d, &out);
    // Scatters the direction with a lift: a random value of 0.5 leaves x and z as they are and
    // adds 0.2 to y.
    d.x += 0.2f * GlassRandom() - 0.1f;
    d.y += 0.2f * GlassRandom() + 0.1f;
    d.z += 0.2f * GlassRandom() - 0.1f;
    // One factor scales both speed and spin, so a slow piece also tumbles slowly. A random value
    // of 0.5 gives 0.625, which at a speed of 8 is 5 units per tick along d.
    const float k = 0.25f + 0.75f * GlassRandom();
    p.velocity = ZVector{d.x * k * speed, d.y * k * speed, d.z * k * speed, 1.0f};
    const float sx = (0.349066f * GlassRandom() - 0.174533f) * k;
    const float sy = (0.349066f * GlassRandom() - 0.174533f) * k;
    const float sz = (0.349066f * GlassRandom() - 0.174533f) * k;
    p.spin = ZVector{sx, sy, sz, 1.0f};
  }
  // Burst may be called with pieces that did not come from Shatter, so the vertex array may still
  // be too small.
  if (vertices.size() < pieces.size() * 3) vertices.resize(pieces.size() * 3, ZVertex{});
  vertexCount = 0;
  shatterState = SHATTERING;
  modelHidden = 1;
  segmentArray.assign(pieces.size(), SweptSegment{});
  segments.Set(segmentArray.data(), int32_t(segmentArray.size()), kPieceRadius);
  // Fills the vertices at once; otherwise the model would be hidden with nothing yet to draw in
  // its place.
  UpdatePieces();
  passBits |= 1;
}

// Dead pieces stay in the array, which keeps the indices valid, but their vertices are left out,
// so the live ones lie packed at the front.
void ShatterEntity::UpdatePieces() {
  const float ticks = FrameFactor;
  int32_t counted = 0, written = 0;
  for (size_t i = 0; i < pieces.size(); ++i) {
    ShatterPiece& p = pieces[i];
    if (!(p.flags & ShatterPiece::ALIVE)) continue;
    int32_t alpha = 127;
    if (!p.fading) {
      p.timer += ticks;
      // The timer changes meaning here, from ticks counted up to a fade factor counted down from
      // 1.
      if (p.timer > kFadeAfter) p.fading = 1, p.timer = 1.0f;
    } else {
      // One tick takes off 1/180, and the factor scales the alpha: at 0.5 it is 63 of 127.
      p.timer -= ticks / kFadeTicks;
      if (p.timer <= 0.0f) {
        p.timer = 0.0f;
        p.flags &= uint8_t(~ShatterPiece::ALIVE);
        continue;
      }
      alpha = int32_t(p.timer * 127.0f);
    }
    // A resting piece uses its offsets unturned, because CollidePieces has already laid them flat.
    // A falling one is turned afresh from the stored offsets each frame, so rounding errors do not
    // build up in its shape.
    ZVector corner[3] = {p.offset[0], p.offset[1], p.offset[2]};
    if (p.flags & ShatterPiece::FALLING) {
      ZQuaternion turn;
      FlyPiece(&p.position, &p.velocity, &p.spin, &p.orientation, 0.25f, ticks, &turn);
      for (int c = 0; c < 3; ++c) zQuaternionRotatePoint(&corner[c], &p.orientation, &p.offset[c]);
    }
    const uint32_t colour = packColour(127, 127, 127, alpha);
    for (int c = 0; c < 3 && size_t(written) < vertices.size(); ++c) {
      ZVertex& v = vertices[size_t(written++)];
      v.x = corner[c].x + p.position.x, v.y = corner[c].y + p.position.y, v.z = corner[c].z + p.position.z;
      v.nx = v.ny = v.nz = 0.0f;
      v.diffuse = colour;
      v.u = p.uv[c][0], v.v = p.uv[c][1];
    }
    ++counted;
  }
  vertexCount = written;
  if (counted > 0) {
    // Runs after the vertices are written, so a bounce or a landing shows in the next frame.
    CollidePieces();
    return;
  }
  shatterState = FINISHED;
  FreePieces();
}

void ShatterEntity::CollidePieces() {
  if (segmentArray.size() != pieces.size()) return;
  const float ticks = FrameFactor;
  bool any = false;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const ShatterPiece& p = pieces[i];
    SweptSegment& s = segmentArray[i];
    // Resting and faded pieces keep their slot as inactive segments, so a hit's segment number is
    // also the piece's index.
    s.active = uint8_t((p.flags & ShatterPiece::ALIVE) && (p.flags & ShatterPiece::FALLING));
    if (!s.active) continue;
    any = true;
    s.start = p.position;
    // Sweeps the step ahead at the present speed: with a y velocity of -4 and 2 ticks the segment
    // ends 8 lower.
    s.end = ZVector{p.position.x + p.velocity.x * ticks, p.position.y + p.velocity.y * ticks,
                    p.position.z + p.velocity.z * ticks, 1.0f};
  }
  if (!any || TheGlassTextureSet == nullptr) return;
  segments.GetBounds(pieceBox);
  CollisionTriangleCache& cache = TheGlassTextureSet->triangleCache;
  // The cache belongs to the glass set and is prepared on first use. It is cleared before
  // gathering so that triangles from an earlier gather are not tested.
  if (cache.capacity == 0) cache.Init(CollisionTriangleCache::kMaxTriangles);
  cache.Clear();
  if (cache.Gather(pieceBox, pieceBox + 3, 14) <= 0) return;
  const int32_t count = int32_t(pieces.size());
  SegmentHit* hits = TheGlassTextureSet->PieceHits(count);
  const int32_t n = SweptSegmentList::CollideWithTriangles(&segments, &cache, count, hits);
  for (int32_t h = 0; h < n; ++h) {
    ShatterPiece& p = pieces[size_t(hits[h].segment)];
    if (!BounceOffWorld(&p.position, &p.velocity, &p.spin, hits[h], kPieceRadius)) continue;
    // At rest: flat on the floor, 2 above it, turned at random about the vertical.
    p.flags &= uint8_t(~ShatterPiece::FALLING);
    const float a = 6.2831855f * GlassRandom();
    int32_t first = 0, second = 1;
    // Normal and offsets are both in their unturned state, so they match. The two chosen axes
    // become x and z on the floor: with axes x and z, an offset of (3, 1, -2) becomes (3, 0, -2)
    // before the random turn.
    ProjectionAxesForNormal(&p.normal, &first, &second);
    for (ZVector& o : p.offset) {
      ZVector flat{comp(o, first), 0.0f, comp(o, second), 1.0f};
      zVectorRotateYInPlace(&flat, a);
      o = flat;
    }
    p.position.y = hits[h].point.y + 2.0f;
  }
}

void ShatterEntity::RenderPass3() {
  if (!modelHidden) DestructableEntity::RenderPass3();
  if (shatterState != SHATTERING || vertexCount <= 0) return;
  // The vertices are already in world space.
  zdSetWorldMatrixIdentity();
  zdPushRenderState(ZRENDERSTATE_ALPHABLEND, 1, 0);
  zdPushRenderState(ZRENDERSTATE_DEPTHWRITE, 0, 0);
  // The pieces lie on or just off the surfaces they fell on: the stage's decal
  // bias keeps them in front. A texture made for alpha blending keeps its
  // blend; any other is drawn plainly.
  zdSetDepthBias(DecalDepthBias(CurrentAct, CurrentStage));
  // Its package may have gone and come back since the pieces took it.
  pieceTexture = LoadedTexture(pieceTexture, pieceTextureCrc);
  const bool alphaTexture = pieceTexture != nullptr && pieceTexture->blendMode == 1;
  zdPushRenderState(ZRENDERSTATE_BLENDMODE, alphaTexture ? 1 : 0, 0);
  zdSetTexture(0, pieceTexture);
  // Draws whole triangles only: a count of 8 would be cut to 6.
  zdDrawPrimitive(ZPRIM_TRIANGLES, vertices.data(), vertexCount - vertexCount % 3, ZFVF_VERTEX);
  zdSetDepthBias(0.0f);
  zdPopRenderState(ZRENDERSTATE_BLENDMODE);
  zdPopRenderState(ZRENDERSTATE_DEPTHWRITE);
  zdPopRenderState(ZRENDERSTATE_ALPHABLEND);
}
