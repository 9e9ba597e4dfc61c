/*
 * Turns the collision triangles near an impact into coloured, textured vertices, then ages, fades
 * and draws them. Adding a mark takes a record from Choose, lets TheMarkableSurfaces pass
 * triangles to VisitScorch or VisitSplat, and builds vertices from the ones kept. From then on
 * Update rewrites the diffuse colours and Render submits the vertices, without another triangle
 * query. CMeshDecalSystem drives both through its list pointers and wraps the drawing in shared
 * render states. Create or CreateSplats has to run before marks can be added, since Choose returns
 * null when there are no records.
 */
#include "game/fx/meshdecals.h"

#include <cmath>

#include "engine/display/displaystate.h"
#include "engine/display/drawlimit.h"
#include "engine/display/renderstate.h"
#include "engine/display/texture.h"
#include "engine/display/view.h"
#include "engine/kernel/zkernel.h"
#include "game/fx/fxdraw.h"
#include "game/fx/markablesurfaces.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestats.h"

CMeshDecalSystem* TheMeshDecalSystem = nullptr;

namespace {

float Dot(const ZVector& a, const ZVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
ZVector Sub(const ZVector& a, const ZVector& b) { return ZVector{a.x - b.x, a.y - b.y, a.z - b.z, 0.0f}; }
ZVector Cross(const ZVector& a, const ZVector& b) {
  return ZVector{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}
// The point p + a * sa + b * sb, with w 1 as a position; Sub and Cross give w 0.
ZVector Point(const ZVector& p, const ZVector& a, float sa, const ZVector& b, float sb) {
  return ZVector{p.x + a.x * sa + b.x * sb, p.y + a.y * sa + b.y * sb, p.z + a.z * sa + b.z * sb, 1.0f};
}

// A mark without a sector, or a program without markable surfaces, counts as loaded and is drawn.
bool SectorLoaded(WorldSectorBaseBase* sector) {
  MarkableSurfaces* surfaces = TheMarkableSurfaces();
  return sector == nullptr || surfaces == nullptr || surfaces->DecalSectorLoaded(sector);
}

// The record to fill: the first free one as it is, else the oldest in use
// (the first on equal ages), reset.
template <typename Record>
Record* Choose(Record* records, int32_t capacity, int32_t* used) {
  // Taking over a used record lowers the count here, and callers raise it again once their
  // geometry exists. A caller that gives up in between therefore leaves the count matching the
  // records in use.
  if (records == nullptr || capacity <= 0) return nullptr;
  Record* oldest = &records[0];
  for (int32_t i = 0; i < capacity; ++i) {
    if (!records[i].inUse) return &records[i];
    if (records[i].age > oldest->age) oldest = &records[i];
  }
  oldest->Reset();
  --*used;
  return oldest;
}

// The query's user data for a scorch; the triangles array needs room for kScorchTriangles entries.
struct ScorchWalk {
  ZVector centre;
  DecalTriangle* triangles;
  int32_t count;
  WorldSectorBaseBase* sector;
};

bool VisitScorch(const DecalTriangle& t, void* user) {
  auto* w = static_cast<ScorchWalk*>(user);
  // Keeps faces that have the centre on or in front of them and lie within about 37 degrees of
  // horizontal (cos 37 is about 0.8). The absolute value lets ceilings through as well as floors.
  if (Dot(Sub(w->centre, t.corner[0]), t.normal) < 0.0f || std::fabs(t.normal.y) < 0.8f) return true;
  // A mark has one sector, that of its first kept triangle, even when later triangles belong to
  // others.
  if (w->count == 0) w->sector = t.sector;
  w->triangles[w->count++] = t;
  // The query's own limit counts per volume, so several volumes could together deliver more than
  // the array holds; stopping here bounds the total.
  return w->count < CMeshDecalList::kScorchTriangles;
}

// Carries the pool itself, because the visitor reads start and direction from it and writes the
// candidates back into it.
struct SplatWalk {
  CMeshDecalPool* pool;
  WorldSectorBaseBase* sector;
};

bool VisitSplat(const DecalTriangle& t, void* user) {
  auto* w = static_cast<SplatWalk*>(user);
  CMeshDecalPool& p = *w->pool;
  // The start lies on or in front of the face and the streak runs into it
  // more than 5 degrees from grazing.
  if (Dot(Sub(p.start, t.corner[0]), t.normal) < 0.0f || Dot(p.direction, t.normal) > -0.08726646f) return true;
  if (p.candidateCount == 0) w->sector = t.sector;
  CMeshDecalPool::Candidate& c = p.candidates[p.candidateCount++];
  for (int k = 0; k < 3; ++k) c.corner[k] = t.corner[k];
  c.normal = t.normal;
  return p.candidateCount < CMeshDecalPool::kCandidates;
}

}  // namespace

// Values out of range fall back to 1 before the test, so act 5 with stage 0 is read as stage 1 and
// gets -0.01, while act 9 with stage 1 is read as act 1 and gets -0.005.
float DecalDepthBias(int32_t act, int32_t stage) {
  if (act < 1 || act > 5) act = 1;
  if (stage < 1 || stage > 3) stage = 1;
  return act == 5 && stage == 1 ? -0.01f : -0.005f;
}

// The vertices are heap memory owned by the record and sized for one scorch, so they are freed
// here; a null array also marks a record that has no geometry yet.
void CMeshDecal::Reset() {
  delete[] vertices;
  vertices = nullptr;
  vertexCount = 0;
  inUse = 0;
  age = 0.0f;
  phase = 0;
}

// The vertices are an array inside the record, so clearing the count is enough to drop them.
void CMeshDecalSplat::Reset() {
  inUse = 0;
  age = 0.0f;
  vertexCount = 0;
  fadeMode = 0;
  visible = 1;
}

// Existing decals are destroyed first. The texture pointer is kept but not owned: Destroy leaves
// the texture alone.
int32_t CMeshDecalList::Create(ZTexture* t, int32_t count) {
  Destroy();
  decals = count > 0 ? new CMeshDecal[size_t(count)] : nullptr;
  if (decals == nullptr) return 0;
  capacity = count;
  used = 0;
  texture = t;
  return 1;
}

void CMeshDecalList::Destroy() {
  delete[] decals;
  decals = nullptr;
  capacity = used = 0;
}

int32_t CMeshDecalList::AddScorch(const ZVector& centre, float halfWidth, float halfHeight, int32_t red,
                                  int32_t green, int32_t blue, float holdTime, float fadeTime) {
  if (!(halfWidth > 0.0f)) return 0;  // no box to project the texture over
  CMeshDecal* d = Choose(decals, capacity, &used);
  if (d == nullptr) return 0;
  d->Reset();
  const float minimum[3] = {centre.x - halfWidth, centre.y - halfHeight, centre.z - halfWidth};
  const float maximum[3] = {centre.x + halfWidth, centre.y + halfHeight, centre.z + halfWidth};
  // The number of triangles is unknown until the walk ends, so they are gathered in a scratch
  // array of the largest size and the decal then gets an exact allocation.
  DecalTriangle* scratch = new DecalTriangle[kScorchTriangles];
  if (scratch == nullptr) return 0;
  ScorchWalk walk{centre, scratch, 0, nullptr};
  if (MarkableSurfaces* surfaces = TheMarkableSurfaces())
    surfaces->DecalTrianglesNear(minimum, maximum, 0x02, kScorchTriangles, VisitScorch, &walk);
  if (walk.count > 0) d->vertices = new ZVertex[size_t(walk.count) * 3]();
  // Still null when the walk kept no triangle: the record stays free and only the scratch array
  // needs cleaning up.
  if (d->vertices == nullptr) {
    delete[] scratch;
    return 0;
  }
  // Projects the texture straight down: height plays no part, and the box's width maps to 0..1.
  // With centre.x 10 and halfWidth 2 the scale is 0.25, so x 8 gives u 0, x 12 gives u 1, and a
  // triangle reaching x 16 gives u 2, which the clamped texture mode reads as the edge.
  const float scale = 0.5f / halfWidth;
  d->vertexCount = walk.count * 3;
  for (int32_t i = 0; i < d->vertexCount; ++i) {
    const ZVector& c = scratch[i / 3].corner[i % 3];
    ZVertex& v = d->vertices[i];
    v.x = c.x, v.y = c.y, v.z = c.z;
    v.u = (c.x - centre.x) * scale + 0.5f;
    v.v = (c.z - centre.z) * scale + 0.5f;
  }
  delete[] scratch;
  ++used;
  d->inUse = 1;
  d->sector = walk.sector;
  d->holdIntensity = d->fadeIntensity = 1.0f;
  // Both intensities start at 1 and fall linearly to 0: a holdTime of 4 gives -0.25 a second.
  d->holdRate = -1.0f / holdTime;
  d->fadeRate = -1.0f / fadeTime;
  d->phase = 0;
  d->red = uint8_t(red), d->green = uint8_t(green), d->blue = uint8_t(blue), d->alpha = 127;
  d->centre = centre;
  d->size = halfWidth;
  // Update leaves the vertex colours alone while the decal holds, so this colour stays until the
  // fade begins.
  const uint32_t colour = PackEffectColour(red, green, blue, 127);
  for (int32_t i = 0; i < d->vertexCount; ++i) d->vertices[i].diffuse = colour;
  return 1;
}

void CMeshDecalList::Update(float dt) {
  if (used == 0) return;
  for (int32_t i = 0; i < capacity; ++i) {
    CMeshDecal& d = decals[i];
    if (!d.inUse) continue;
    d.age += dt;
    if (d.phase == 0) {
      d.holdIntensity += dt * d.holdRate;
      // Fading starts with the next update; the one that ends the hold changes no colour.
      if (d.holdIntensity <= 0.0f) d.phase = 1;
      continue;
    }
    d.fadeIntensity += dt * d.fadeRate;
    const float f = d.fadeIntensity > 0.0f ? d.fadeIntensity : 0.0f;
    // The fade goes through the colour, not the alpha: under the blend mode set in Render, black
    // leaves the surface as it is, so dimming to black makes the scorch vanish.
    const uint32_t colour = PackEffectColour(int32_t(d.red * f), int32_t(d.green * f), int32_t(d.blue * f), 127);
    for (int32_t k = 0; k < d.vertexCount; ++k) d.vertices[k].diffuse = colour;
    if (d.fadeIntensity <= 0.0f) {
      d.Reset();
      --used;
    }
  }
}

void CMeshDecalList::Render() {
  if (used == 0) return;
  const uint32_t edge = zdTextureEdge(texture);
  zdSetTexture(0, texture);
  // Set without a push, because CMeshDecalSystem::Render has pushed the blend mode around all
  // lists and restores it afterwards.
  zdSetRenderState(ZRENDERSTATE_BLENDMODE, 3, 0);  // darkens what lies under it
  for (int32_t i = 0; i < capacity; ++i) {
    const CMeshDecal& d = decals[i];
    if (!d.inUse || d.vertexCount <= 0 || !SectorLoaded(d.sector)) continue;
    // The texture lies on a square round the scorch's centre, read clamped:
    // with a black edge the rest of its triangles (a whole floor) is left as
    // it is, and the draw is held to the square.
    float lo[3], hi[3];
    const bool limited = zdTexturedFootprint(d.vertices, d.vertexCount, lo, hi) && zdBeginDrawLimit(lo, hi, edge);
    zdDrawPrimitive(ZPRIM_TRIANGLES, d.vertices, d.vertexCount, ZFVF_VERTEX);
    // Ended only if it was begun; the limit is not started when the footprint test fails.
    if (limited) zdEndDrawLimit();
  }
}

// The blend mode given here also decides how Update fades the splats: 0 fades the alpha, anything
// else fades the colour to black.
int32_t CMeshDecalPool::CreateSplats(int32_t count, int32_t blend) {
  FreeSplats();
  splats = count > 0 ? new CMeshDecalSplat[size_t(count)]() : nullptr;
  if (splats == nullptr) return 0;
  capacity = count;
  used = 0;
  blendMode = blend;
  return 1;
}

void CMeshDecalPool::FreeSplats() {
  delete[] splats;
  splats = nullptr;
  capacity = used = 0;
}

CMeshDecalSplat* CMeshDecalPool::ChooseSplat() { return Choose(splats, capacity, &used); }

int32_t CMeshDecalPool::SteadyCount() const {
  int32_t n = 0;
  for (int32_t i = 0; i < capacity; ++i) n += splats[i].inUse && splats[i].fadeMode == 0 ? 1 : 0;
  return n;
}

// Writes either one square of 6 vertices or the whole candidate triangles, at most 10 * 3 = 30,
// which is exactly what a splat's vertex array holds. Needs at least one candidate and a size
// above 0, since the texture coordinates divide by it.
int32_t CMeshDecalPool::BuildGeometry(const ZVector& hit, float size, ZVertex* out) {
  const Candidate& first = candidates[0];
  const ZVector& N = first.normal;
  bool flat = true, level = true, open = true;
  for (int32_t i = 1; i < candidateCount; ++i) {
    const ZVector& n = candidates[i].normal;
    // The square needs all candidates in nearly one plane: normals within 0.05 a component of the
    // first, and first corners at most 2 units off its plane.
    if (std::fabs(n.x - N.x) >= 0.05f || std::fabs(n.y - N.y) >= 0.05f || std::fabs(n.z - N.z) >= 0.05f) flat = false;
    if (std::fabs(Dot(Sub(candidates[i].corner[0], first.corner[0]), N)) > 2.0f) level = false;
  }
  if (flat && level) {
    for (int32_t i = 0; i < candidateCount && open; ++i)
      for (int e = 0; e < 3 && open; ++e) {
        const ZVector& a = candidates[i].corner[e];
        const ZVector& b = candidates[i].corner[(e + 1) % 3];
        // The square extends two sizes from the hit along its axes, so a closer triangle edge
        // could leave it hanging over the surface's border. Edges shared by two candidates count
        // too, so a hit near a floor's diagonal uses the triangles instead.
        if (zSegmentPointDistance(&a, &b, &hit, nullptr) < 2.0f * size) open = false;
      }
  }
  ZVector corners[kCandidates * 3];
  int32_t count = 0;
  if (flat && level && open) {
    // One square of two triangles in the first candidate's plane.
    const float ax = std::fabs(N.x), ay = std::fabs(N.y), az = std::fabs(N.z);
    // Picks an axis other than the normal's largest component, since a cross product with a nearly
    // parallel axis would shrink to nothing. For a floor with normal (0, 1, 0) and size 0.5, R is
    // x, U is (0, 0, -1) and V is (1, 0, 0), giving a square 2 units wide.
    ZVector R{0, 0, 1, 0};
    if (az >= ax && az >= ay)
      R = ZVector{0, 1, 0, 0};
    else if (ay >= ax)
      R = ZVector{1, 0, 0, 0};
    const ZVector across = Cross(N, R);
    const ZVector U{across.x * 2 * size, across.y * 2 * size, across.z * 2 * size, 0};
    const ZVector up = Cross(across, N);
    const ZVector V{up.x * 2 * size, up.y * 2 * size, up.z * 2 * size, 0};
    corners[0] = Point(hit, U, -1, V, 1), corners[1] = Point(hit, U, 1, V, 1), corners[2] = Point(hit, U, 1, V, -1);
    corners[3] = Point(hit, U, -1, V, 1), corners[4] = Point(hit, U, 1, V, -1), corners[5] = Point(hit, U, -1, V, -1);
    count = 6;
  } else {
    for (int32_t i = 0; i < candidateCount; ++i)
      for (int k = 0; k < 3; ++k) corners[count++] = candidates[i].corner[k];
  }
  // The texture is centred on the end point, turned with the streak, one size across.
  const ZVector D = Sub(start, end);
  const float yaw = std::atan2(D.x, D.z);
  const float pitch = std::atan2(D.y, -std::sqrt(D.x * D.x + D.z * D.z));
  const float c1 = std::cos(-pitch), s1 = std::sin(-pitch), c2 = std::cos(-yaw), s2 = std::sin(-yaw);
  for (int32_t i = 0; i < count; ++i) {
    const ZVector E = Sub(corners[i], end);
    ZVertex& v = out[i];
    v = ZVertex{};
    v.x = corners[i].x, v.y = corners[i].y, v.z = corners[i].z;
    v.u = 0.5f - (c2 * E.x + s2 * E.z) / size;
    v.v = (c1 * E.y - s1 * (c2 * E.z - s2 * E.x)) / size + 0.5f;
  }
  return count;
}

bool CMeshDecalPool::AddSplat(const ZVector& from, const ZVector& to, const ZVector& hit, float off, float size,
                              int32_t red, int32_t green, int32_t blue, int32_t alpha, ZTexture* t) {
  CMeshDecalSplat* s = ChooseSplat();
  if (s == nullptr || !(size > 0.0f)) return false;
  // Start and direction must be in place before the query, because VisitSplat tests the triangles
  // against them.
  start = from;
  start.w = 1.0f;
  end = to;
  const ZVector d = Sub(end, start);
  zVectorNormalise(&direction, &d);
  direction.w = 1.0f;
  offset = off;
  const float reach = offset + size;
  const float s0[3] = {start.x, start.y, start.z}, dir[3] = {direction.x, direction.y, direction.z};
  float minimum[3], maximum[3];
  // The box runs from the start towards the direction's sign by the full reach on each axis,
  // however small the component. With start.x 10, offset 1 and size 0.5, a positive direction.x
  // gives 10..11.5; a zero or negative one gives 8.5..10.
  for (int a = 0; a < 3; ++a) {
    minimum[a] = dir[a] > 0.0f ? s0[a] : s0[a] - reach;
    maximum[a] = dir[a] > 0.0f ? s0[a] + reach : s0[a];
  }
  candidateCount = 0;
  SplatWalk walk{this, nullptr};
  if (MarkableSurfaces* surfaces = TheMarkableSurfaces())
    surfaces->DecalTrianglesNear(minimum, maximum, 0x02 | 0x04, kCandidates, VisitSplat, &walk);
  if (candidateCount == 0) return false;
  s->vertexCount = BuildGeometry(hit, size, s->vertices);
  ++used;
  s->inUse = 1;
  s->sector = walk.sector;
  s->red = uint8_t(red), s->green = uint8_t(green), s->blue = uint8_t(blue), s->alpha = uint8_t(alpha);
  s->fadeMode = 0;
  s->intensity = 1.0f;
  // One second from full to gone, once Update has switched the splat to fading.
  s->intensityRate = -1.0f;
  s->position = ZVector{to.x, to.y, to.z, 1.0f};
  s->size = size;
  s->texture = t;
  s->visible = 1;
  const uint32_t colour = PackEffectColour(red, green, blue, alpha);
  for (int32_t i = 0; i < s->vertexCount; ++i) s->vertices[i].diffuse = colour;
  return true;
}

void CMeshDecalPool::Update(float dt) {
  if (used == 0) return;
  int32_t steady = 0;
  CMeshDecalSplat* oldest = nullptr;
  for (int32_t i = 0; i < capacity; ++i) {
    CMeshDecalSplat& s = splats[i];
    if (!s.inUse) continue;
    s.age += dt;
    if (s.fadeMode == 0) {
      ++steady;
      // Fading splats are left out, so the oldest steady one is next to go and cannot have been
      // reset in this loop.
      if (oldest == nullptr || s.age > oldest->age) oldest = &s;
      continue;
    }
    s.intensity += dt * s.intensityRate;
    const float f = s.intensity > 0.0f ? s.intensity : 0.0f;
    const uint32_t colour = blendMode != 0
                                ? PackEffectColour(int32_t(s.red * f), int32_t(s.green * f), int32_t(s.blue * f), 127)
                                : PackEffectColour(s.red, s.green, s.blue, int32_t(s.alpha * f));
    for (int32_t k = 0; k < s.vertexCount; ++k) s.vertices[k].diffuse = colour;
    if (s.intensity <= 0.0f) {
      s.Reset();
      --used;
    }
  }
  for (int32_t i = 0; i < capacity; ++i) {
    CMeshDecalSplat& s = splats[i];
    if (!s.inUse) continue;
    ZVector view;
    zMatrixTransformVector4(&view, &zdViewState.view, &s.position);
    // Hides a splat whose end point is behind the camera or closer in depth than twice its size:
    // with size 0.5 it shows from depth 1 on.
    s.visible = 2.0f * s.size <= view.z ? 1 : 0;
  }
  // Keeps about a fifth of the records for new splats, so that old ones fade rather than being
  // replaced abruptly. With 120 records the limit is 96: the 97th steady splat sends the oldest
  // into its fade, at most one an update.
  if (steady > int32_t(0.8f * float(capacity)) && oldest != nullptr) oldest->fadeMode = 1;
}

void CMeshDecalPool::Render() {
  if (used == 0) return;
  // The system draws its lists with fog off; a pool that wants fog turns it on for its own draws
  // and pops it at the end.
  if (fog) zdPushRenderState(ZRENDERSTATE_FOG, 1, 0);
  zdSetRenderState(ZRENDERSTATE_BLENDMODE, uint32_t(blendMode), 0);
  bool first = true;
  ZTexture* current = nullptr;
  for (int32_t i = 0; i < capacity; ++i) {
    const CMeshDecalSplat& s = splats[i];
    if (!s.inUse || !s.visible || s.vertexCount == 0 || !SectorLoaded(s.sector)) continue;
    // The first flag is needed because a splat's texture may be null, which equals the initial
    // current; without it the texture bound before this pool would stay in use.
    if (first || s.texture != current) zdSetTexture(0, s.texture);
    first = false;
    current = s.texture;
    // The texture lies on a square of one size round the end point, read
    // clamped, on a square of four sizes: with a clear edge the rest is
    // turned away, and the draw is held to the texture's square.
    float lo[3], hi[3];
    const bool limited = zdTexturedFootprint(s.vertices, s.vertexCount, lo, hi) &&
                         zdBeginDrawLimit(lo, hi, zdTextureEdge(s.texture));
    zdDrawPrimitive(ZPRIM_TRIANGLES, s.vertices, s.vertexCount, ZFVF_VERTEX);
    if (limited) zdEndDrawLimit();
  }
  if (fog) zdPopRenderState(ZRENDERSTATE_FOG);
}

// The global is cleared only if it still names this system, so destroying an older one does not
// unpublish its successor.
CMeshDecalSystem::~CMeshDecalSystem() {
  if (TheMeshDecalSystem == this) TheMeshDecalSystem = nullptr;
}

int32_t CMeshDecalSystem::Init() {
  TheMeshDecalSystem = this;
  pool.CreateSplats(kSplats, 0);
  pool.fog = 1;
  AddList(&pool);
  return 1;
}

// The pool stays registered but is empty, so its Update and Render return at once.
void CMeshDecalSystem::Shutdown() {
  pool.FreeSplats();
  if (TheMeshDecalSystem == this) TheMeshDecalSystem = nullptr;
}

// A null list is not stored and just yields the count. The system keeps the bare pointer, so a
// list must stay alive for as long as it is updated and drawn here.
int32_t CMeshDecalSystem::AddList(CMeshDecalList* list) {
  if (list == nullptr) return lists.Count();
  const int32_t n = lists.AddUnique(list);
  return n < 0 ? lists.Count() : n;
}

void CMeshDecalSystem::Update() {
  for (int32_t i = 0; i < lists.Count(); ++i) lists[i]->Update(FrameTime);
}

void CMeshDecalSystem::Render() {
  // The decal vertices are already in world space.
  zdSetWorldMatrixIdentity();
  zdSetDepthBias(DecalDepthBias(CurrentAct, CurrentStage));
  zdPushRenderState(ZRENDERSTATE_ALPHABLEND, 1, 0);
  zdPushRenderState(ZRENDERSTATE_TEXTUREWRAP, 12, 0);  // clamped in u and v
  zdPushRenderState(ZRENDERSTATE_DEPTHWRITE, 0, 0);
  zdPushRenderState(ZRENDERSTATE_BLENDMODE, 1, 0);
  zdPushRenderState(ZRENDERSTATE_FOG, 0, 0);
  zdPushRenderState(ZRENDERSTATE_ALPHATEST, 4, 1);
  for (int32_t i = 0; i < lists.Count(); ++i) lists[i]->Render();
  // Texture and depth bias are not among the pushed states, so both are put back by hand; the
  // pushed states are popped in reverse order.
  zdSetTexture(0, nullptr);
  zdPopRenderState(ZRENDERSTATE_ALPHATEST);
  zdPopRenderState(ZRENDERSTATE_FOG);
  zdPopRenderState(ZRENDERSTATE_BLENDMODE);
  zdPopRenderState(ZRENDERSTATE_DEPTHWRITE);
  zdPopRenderState(ZRENDERSTATE_TEXTUREWRAP);
  zdPopRenderState(ZRENDERSTATE_ALPHABLEND);
  zdSetDepthBias(0.0f);
}

// The pool's result is dropped: a streak that finds no fitting surface leaves no mark, and the
// caller is not told.
void CMeshDecalSystem::AddDecal(const ZVector& start, const ZVector& end, const ZVector& hit, float offset,
                                float size, int32_t red, int32_t green, int32_t blue, int32_t alpha,
                                ZTexture* texture) {
  pool.AddSplat(start, end, hit, offset, size, red, green, blue, alpha, texture);
}
