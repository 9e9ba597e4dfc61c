/*
 * Sizes and places collision volumes and works out the boxes that enclose them. SetMatrix stores a
 * placement with its inverse, the fitting methods size a shape in its own space, and Update brings
 * the volume to its entity's position. Update takes one of two paths: a sphere, cylinder or
 * capsule tested in its own space keeps its shape and has its matrix moved, while the other
 * volumes leave the matrix alone. A new matrix has to be set before fitting or updating, because
 * both carry boxes through whichever matrix is held at that moment.
 */
#include "game/world/collisionvolume.h"

#include <algorithm>
#include <cstring>

#include "engine/actor/zactor.h"
#include "engine/collision/zcollision.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zshapes.h"
#include "game/shell/util.h"

namespace {

void identity(ZMatrix* m) {
  std::memset(m, 0, sizeof *m);
  for (int i = 0; i < 4; ++i) m->m[i][i] = 1.0f;
}

}  // namespace

int32_t CollisionVolume::EngineKind() const {
  switch (shapeKind) {
    case CVS_SPHERE: return ZBODYTYPE_SPHERE;
    case CVS_CYLINDER: return ZBODYTYPE_AACYLINDER;
    case CVS_ORIENTED_CYLINDER: return ZBODYTYPE_CYLINDER;
    case CVS_CAPSULE: return ZBODYTYPE_AACAPSULE;
    case CVS_ORIENTED_CAPSULE: return ZBODYTYPE_CAPSULE;
    case CVS_AABOX: return ZBODYTYPE_AABOX;
    case CVS_ORIENTED_BOX: return ZBODYTYPE_BOX;
    case CVS_MESH:
    case CVS_MESH_INSTANCE: return ZBODYTYPE_MESH;
    default: return -1;
  }
}

namespace {
// The model a mesh copy is bound to. The field sits at a 4-byte boundary
// inside a mesh image, so it is read unaligned.
const ZActorInstance* BoundModel(const ZCollisionMesh* mesh) {
  const ZActorInstance* model = nullptr;
  std::memcpy(&model, zCollisionMeshField<std::uint8_t>(mesh, ZCMESH_MODELPTR), sizeof model);
  return model;
}
}  // namespace

bool CollisionVolume::FollowsModel() const {
  // The null test must come before the layout test, and the layout test before BoundModel: the
  // model pointer is read only from a mesh with the hierarchy layout.
  if (shapeKind != CVS_MESH_INSTANCE || meshes[0] == nullptr || meshes[0]->layout != ZCOLLISIONMESH_HIERARCHY)
    return false;
  return BoundModel(meshes[0]) != nullptr;
}

void TransformBox(const ZMatrix& m, const float inMin[3], const float inMax[3], float outMin[3], float outMax[3]) {
  // The limits start inside out, at the largest float values, so the first corner replaces both.
  for (int a = 0; a < 3; ++a) {
    outMin[a] = 3.4028235e38f;
    outMax[a] = -3.4028235e38f;
  }
  for (int c = 0; c < 8; ++c) {
    // Each bit of c picks one axis: c = 5 (binary 101) takes the maximum x, minimum y and maximum
    // z. All eight corners are needed because a rotation can make any of them the outermost.
    const ZVector p{(c & 1) ? inMax[0] : inMin[0], (c & 2) ? inMax[1] : inMin[1], (c & 4) ? inMax[2] : inMin[2], 1.0f};
    ZVector q;
    zMatrixTransformVector4(&q, &m, &p);
    const float v[3] = {q.x, q.y, q.z};
    for (int a = 0; a < 3; ++a) {
      outMin[a] = std::min(outMin[a], v[a]);
      outMax[a] = std::max(outMax[a], v[a]);
    }
  }
}

void CollisionMeshBox(const ZCollisionMesh* mesh, float minimum[3], float maximum[3]) {
  // The descriptor keeps its box's far corner; a grid's cells reach it too,
  // but a tree mesh has no cells to measure by.
  const int32_t n[3] = {mesh->nx, mesh->ny, mesh->nz};
  const ZVector far = *zCollisionMeshField<ZVector>(mesh, ZCMESH_BOXMAX);
  const float corner[3] = {far.x, far.y, far.z};
  for (int a = 0; a < 3; ++a) {
    minimum[a] = mesh->origin[a];
    // The larger of the two extents wins on each axis: with the origin at 0, four cells of 50 and
    // a far corner at 180, the maximum is 200. A cell count of 0 is measured as one cell.
    maximum[a] = std::max(mesh->origin[a] + float(std::max(n[a], 1)) * mesh->cellSize[a], corner[a]);
  }
}

void CollisionMeshFitBox(ZCollisionMesh* mesh, float minimum[3], float maximum[3]) {
  if (mesh->layout != ZCOLLISIONMESH_HIERARCHY) {
    CollisionMeshBox(mesh, minimum, maximum);
    return;
  }
  // Each sub-mesh's box in its own space, joined from the origin: what the
  // solids of a prop whose mesh follows its model are fitted to.
  struct Box {
    float* mn;
    float* mx;
  } box{minimum, maximum};
  // Starting from zero rather than from inverted limits is what puts the origin in the union: a
  // single sub-mesh spanning 10 to 30 on an axis gives 0 to 30.
  for (int a = 0; a < 3; ++a) minimum[a] = maximum[a] = 0.0f;
  zcCollisionMeshForEachSubMesh(
      mesh, nullptr,
      [](const ZMatrix*, ZCollisionMesh* subMesh, ZNodeInstance*, void* user) {
        auto* b = static_cast<Box*>(user);
        float mn[3], mx[3];
        CollisionMeshBox(subMesh, mn, mx);
        for (int a = 0; a < 3; ++a) b->mn[a] = std::min(b->mn[a], mn[a]), b->mx[a] = std::max(b->mx[a], mx[a]);
        return 0;
      },
      &box);
}

// The matrices have no initial values of their own. hasMatrix stays 0, so these identities do not
// yet make the volume one tested in its own space.
CollisionVolume::CollisionVolume() {
  identity(&matrix);
  identity(&inverse);
}

void CollisionVolume::SetOffset(const ZVector& o) { offset = o; }

void CollisionVolume::SetMatrix(const ZMatrix& m) {
  matrix = m;
  hasMatrix = 1;
  // Evaluated afresh for each matrix, so a volume that met nothing is met again once an invertible
  // placement arrives.
  invertible = InvertPlacement(&inverse, m) ? 1 : 0;
  if (invertible) return;
  // The identity in its place would make a volume of the world's origin.
  identity(&inverse);
  if (!singularLogged) {
    singularLogged = 1;
    zkPrintf("CollisionVolume: a placement that cannot be inverted (a scale of 0?); nothing meets the volume\n");
  }
}

bool CollisionVolume::PlaceInOwnSpace() {
  if (!TestedInOwnSpace() || (shapeKind != CVS_SPHERE && shapeKind != CVS_CYLINDER && shapeKind != CVS_CAPSULE))
    return false;
  // Putting the shape at the centre would place it a second time through
  // the matrix: the matrix moves instead.
  ZMatrix m = matrix;
  // Only the translation is replaced; rotation and scale stay. Since it is overwritten and not
  // added to, repeated updates do not accumulate, and going through SetMatrix keeps the inverse in
  // step.
  m.m[3][0] = centre.x, m.m[3][1] = centre.y, m.m[3][2] = centre.z;
  SetMatrix(m);
  const ZVector c = ShapeCentre();
  const float r = ShapeRadius();
  float mn[3] = {c.x - r, c.y - r, c.z - r}, mx[3] = {c.x + r, c.y + r, c.z + r};
  if (shapeKind != CVS_SPHERE) {
    // Upright shapes are measured from their base point, and a capsule's round ends reach one
    // radius further both ways: with radius 30 and height 100 it spans -30 to 130, a cylinder 0 to
    // 100.
    const float extra = shapeKind == CVS_CAPSULE ? r : 0.0f;
    mn[1] = c.y - extra;
    mx[1] = c.y + ShapeHeight() + extra;
  }
  TransformBox(matrix, mn, mx, worldMin, worldMax);
  return true;
}

void CollisionVolume::MoveTo(const ZVector& position) {
  centre = ZVector{position.x + offset.x, position.y + offset.y, position.z + offset.z, 1.0f};
  // The range test relies on the enum's order. The axis-aligned box is left out because its
  // minimum corner occupies the words where the others keep their centre.
  if ((shapeKind >= CVS_SPHERE && shapeKind <= CVS_ORIENTED_CAPSULE) || shapeKind == CVS_ORIENTED_BOX)
    ShapeCentre() = centre;
}

void CollisionVolume::Update(const ZVector& position) {
  centre = ZVector{position.x + offset.x, position.y + offset.y, position.z + offset.z, 1.0f};
  // The centre must be set before this call, which copies it into the matrix. On success the world
  // box is done, and going on would write the world position into a shape that lives in its own
  // space.
  if (PlaceInOwnSpace()) return;
  switch (shapeKind) {
    case CVS_SPHERE: {
      ShapeCentre() = centre;
      const float r = ShapeRadius();
      worldMin[0] = centre.x - r, worldMin[1] = centre.y - r, worldMin[2] = centre.z - r;
      worldMax[0] = centre.x + r, worldMax[1] = centre.y + r, worldMax[2] = centre.z + r;
      break;
    }
    case CVS_CYLINDER:
    case CVS_CAPSULE: {
      ShapeCentre() = centre;
      const float r = ShapeRadius(), h = ShapeHeight();
      const float extra = shapeKind == CVS_CAPSULE ? r : 0.0f;
      worldMin[0] = centre.x - r, worldMin[1] = centre.y - extra, worldMin[2] = centre.z - r;
      worldMax[0] = centre.x + r, worldMax[1] = centre.y + h + extra, worldMax[2] = centre.z + r;
      break;
    }
    // Only the centre moves for these shapes; their world box keeps its earlier values.
    case CVS_ORIENTED_CYLINDER:
    case CVS_ORIENTED_CAPSULE:
    case CVS_ORIENTED_BOX:
      ShapeCentre() = centre;
      break;
    case CVS_MESH:
    case CVS_MESH_INSTANCE: {
      if (meshes[0] == nullptr) break;
      float mn[3], mx[3];
      const ZActorInstance* model =
          FollowsModel() ? BoundModel(meshes[0]) : nullptr;
      if (model != nullptr && model->model != nullptr) {
        // A mesh that follows a model is as large as the model.
        const ZActor* a = model->model;
        mn[0] = a->minX, mn[1] = a->minY, mn[2] = a->minZ;
        mx[0] = a->maxX, mx[1] = a->maxY, mx[2] = a->maxZ;
      } else {
        CollisionMeshBox(meshes[0], mn, mx);
      }
      // The mesh is placed by the matrix alone: position and offset reach the centre but not this
      // box.
      TransformBox(matrix, mn, mx, worldMin, worldMax);
      if (shapeKind == CVS_MESH && meshes[1] != nullptr) {
        float mn2[3], mx2[3], wn[3], wx[3];
        CollisionMeshBox(meshes[1], mn2, mx2);
        TransformBox(matrix, mn2, mx2, wn, wx);
        for (int a = 0; a < 3; ++a) worldMin[a] = std::min(worldMin[a], wn[a]), worldMax[a] = std::max(worldMax[a], wx[a]);
      }
      break;
    }
    case CVS_HITVOLUMES:
      // Hit volumes take a fixed box around the character's feet, without the offset.
      worldMin[0] = position.x - 80.0f, worldMin[1] = position.y, worldMin[2] = position.z - 80.0f;
      worldMax[0] = position.x + 80.0f, worldMax[1] = position.y + 190.0f, worldMax[2] = position.z + 80.0f;
      break;
    default:
      break;
  }
}

// Fits in the volume's own space and resets the centre, so Update has to follow to bring the
// volume to its entity. Shapes without a case here keep their data and world box.
void CollisionVolume::FitToBox(const float mn[3], const float mx[3]) {
  if (shapeKind == CVS_CUSTOM) return;
  centre = ZVector{0, 0, 0, 1};
  const float sx = mx[0] - mn[0], sy = mx[1] - mn[1], sz = mx[2] - mn[2];
  switch (shapeKind) {
    case CVS_SPHERE:
      ShapeCentre() = ZVector{0, 0, 0, 1};
      // Half the longest side: a box of 40 by 100 by 60 gives a radius of 50.
      ShapeRadius() = std::max(sx, std::max(sy, sz)) / 2.0f;
      break;
    case CVS_CYLINDER:
      ShapeRadius() = std::max(sx, sz) / 2.0f;
      ShapeHeight() = sy;
      break;
    case CVS_AABOX:
      BoxMin() = ZVector{mn[0], mn[1], mn[2], 1.0f};
      BoxMax() = ZVector{mx[0], mx[1], mx[2], 1.0f};
      break;
    default:
      return;
  }
  TransformBox(matrix, mn, mx, worldMin, worldMax);
}

void CollisionVolume::FitToActor(const ZActor* actor) {
  if (actor == nullptr) return;
  const float mn[3] = {actor->minX, actor->minY, actor->minZ}, mx[3] = {actor->maxX, actor->maxY, actor->maxZ};
  FitToBox(mn, mx);
}

// Starts from the shape itself and not from the world box, so it is right even after MoveTo, which
// leaves that box behind. Other shapes keep their previous swept box.
void CollisionVolume::ExtendByMovement(const ZVector& m) {
  if (shapeKind != CVS_SPHERE && shapeKind != CVS_CAPSULE) return;
  const ZVector& c = ShapeCentre();
  const float r = ShapeRadius();
  const float top = shapeKind == CVS_CAPSULE ? ShapeHeight() + r : r;
  const float bottom = r;
  const float lo[3] = {c.x - r, c.y - bottom, c.z - r}, hi[3] = {c.x + r, c.y + top, c.z + r};
  const float d[3] = {m.x, m.y, m.z};
  for (int a = 0; a < 3; ++a) {
    // Each axis grows only towards the movement: a sphere of radius 20 at x = 100 moving by -50
    // sweeps from 30 to 120.
    sweptMin[a] = std::min(lo[a], lo[a] + d[a]);
    sweptMax[a] = std::max(hi[a], hi[a] + d[a]);
  }
}
