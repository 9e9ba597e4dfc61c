// The placement test of a bullet hole: its box must not meet the triangles
// of two mesh volumes, nor, within one volume, a triangle bent away from the
// first one it meets; otherwise the hole would hang over an edge or span two
// surfaces.
#include <cmath>

#include "engine/collision/zcollision.h"
#include "game/entities/bulletholes.h"
#include "game/world/collidable.h"
#include "game/world/collisionvolume.h"
#include "game/world/maingameworld.h"
#include "game/world/worldsector.h"

namespace {

// Cap on the triangles looked at per volume; each takes four vectors in the result, the fourth
// being its normal.
constexpr int32_t kMaxTriangles = 10;

// Boxes that merely touch count as overlapping, since only a strict gap on some axis separates
// them.
bool Overlaps(const float aMin[3], const float aMax[3], const float bMin[3], const float bMax[3]) {
  for (int i = 0; i < 3; ++i)
    if (aMax[i] < bMin[i] || aMin[i] > bMax[i]) return false;
  return true;
}

// Materials the triangle cache leaves out (water, glass and the like).
bool SkippedMaterial(int32_t m) { return m == 10 || m == 12 || m == 17 || m == 19 || m == 28 || m == 45; }

// Adds to the running count, which carries over from entity to entity: the first accepted triangle
// of each volume adds one, so two volumes give 2 even when their faces lie flush.
void CountEntitySurfaces(const float boxMin[3], const float boxMax[3], WorldCollidable* e, int32_t* count) {
  for (CollisionVolume* v : e->rayTestVolumes) {
    if (v == nullptr || v->shapeKind != CVS_MESH || !v->Placed() || !Overlaps(v->worldMin, v->worldMax, boxMin, boxMax))
      continue;
    if (*count >= 10) return;
    const ZCollisionMesh* mesh = v->meshes[0];
    if (mesh == nullptr) continue;
    float localMin[3], localMax[3];
    // The query works in the mesh's own space, so the world box is taken there first.
    TransformBox(v->inverse, boxMin, boxMax, localMin, localMax);
    const ZVector box[2] = {{localMin[0], localMin[1], localMin[2], 1}, {localMax[0], localMax[1], localMax[2], 1}};
    ZVector triangles[kMaxTriangles * 4];
    int32_t indices[kMaxTriangles];
    const int listed = zcCollisionMeshTrianglesWithinAABox(mesh, box, triangles, kMaxTriangles, indices, nullptr);
    const ZVector* reference = nullptr;
    for (int t = 0; t < listed; ++t) {
      int32_t material = 0;
      zcCollisionMeshGetTriangle(mesh, uint32_t(indices[t]), nullptr, &material, nullptr, 0);
      if (SkippedMaterial(material)) continue;
      const ZVector& normal = triangles[t * 4 + 3];
      // The first triangle that is not skipped becomes the yardstick for the rest of this volume.
      if (reference == nullptr) {
        reference = &normal;
        ++*count;
      } else {
        const float d = normal.x * reference->x + normal.y * reference->y + normal.z * reference->z;
        // With unit normals this means a bend of more than about 41 degrees: floor against wall
        // gives 0 and counts, a 30 degree bend gives 0.87 and does not. Opposite faces, near -1,
        // pass as the same surface.
        if (d > -0.75f && d < 0.75f) ++*count;
      }
      // Two is already enough for AddDecal to refuse the hole.
      if (*count >= 2) return;
    }
  }
}

}  // namespace

// Returns 0 to 3, exact only below 2 because the search stops early; without a world it is 0 and
// the hole is accepted.
int32_t CountBulletHoleSurfaces(const ZVector& p, float h) {
  int32_t count = 0;
  MainGameWorld* world = CurrentWorld;
  if (world == nullptr) return 0;
  const float boxMin[3] = {p.x - h, p.y - h, p.z - h}, boxMax[3] = {p.x + h, p.y + h, p.z + h};
  for (int32_t i = 0; i < world->m_sectorCount; ++i) {
    WorldSectorBaseBase* s = world->Sector(i);
    if (s == nullptr || !s->active) continue;
    // These two sectors are searched wherever the hole lies, without the test of their bounds.
    const bool everywhere = i == world->worldSectorIndex || i == world->globalSectorIndex;
    if (!everywhere && !Overlaps(s->overlapMin, s->overlapMax, boxMin, boxMax)) continue;
    UtilArray<WorldCollidable*>& list = s->collision.collidable;
    for (int32_t k = 0; k < list.Count(); ++k) {
      if (count >= 3) return count;
      WorldCollidable* e = list[k];
      if (e == nullptr || !e->CollisionEnabled() || !(e->collisionFlags & CF_COLLIDABLE) ||
          !Overlaps(e->boundsMin, e->boundsMax, boxMin, boxMax))
        continue;
      CountEntitySurfaces(boxMin, boxMax, e, &count);
    }
  }
  return count;
}
