// Soft bodies: closed triangle meshes of sphere particles held in shape by
// springs, from a caller's mesh, from the built-in cube and icosahedron
// (optionally subdivided onto a sphere) or from a box lattice; optionally one
// triangle-list body stands for the surface in collisions.
#include <cstring>
#include <vector>

#include "engine/display/zdisplay.h"
#include "engine/physics/debugdraw_internal.h"
#include "engine/physics/physics_internal.h"
#include "engine/physics/systems_internal.h"

using namespace zphys;

namespace {

// Checked before a centre particle is added, so a soft body may hold one particle more than this.
constexpr std::int32_t kMaxVertices = 65536;

struct Edge {
  std::int32_t a, b;
};

// The distinct edges of the triangles: an edge and its reverse count once.
std::vector<Edge> Edges(const ZSoftBodyMesh* mesh) {
  std::vector<Edge> edges;
  for (std::int32_t t = 0; t < mesh->triangleCount; ++t) {
    for (int k = 0; k < 3; ++k) {
      // The remainder wraps the third corner back to the first, which closes the triangle.
      const std::int32_t a = mesh->triangles[3 * t + k], b = mesh->triangles[3 * t + (k + 1) % 3];
      bool seen = false;
      // A linear search, so the cost grows with the square of the edge count. The cube's 12
      // triangles have 36 sides, which come down to 18 edges.
      for (const Edge& e : edges)
        if ((e.a == a && e.b == b) || (e.a == b && e.b == a)) {
          seen = true;
          break;
        }
      if (!seen) edges.push_back({a, b});
    }
  }
  return edges;
}

// Later code uses these indices on the particle array without testing them again, so a bad one has
// to be caught here. A mesh without triangles or without springs passes, and the matching array
// may then be null.
bool MeshSound(const ZSoftBodyMesh* mesh) {
  if (!mesh || mesh->triangleCount < 0 || mesh->springCount < 0 || mesh->vertexCount < 1 ||
      mesh->vertexCount > kMaxVertices || !mesh->vertices || (mesh->triangleCount && !mesh->triangles) ||
      (mesh->springCount && !mesh->springPairs))
    return false;
  // Counted in 64 bits because three times a large triangle count does not fit 32.
  for (std::int64_t i = 0; i < 3 * std::int64_t{mesh->triangleCount}; ++i)
    if (mesh->triangles[i] < 0 || mesh->triangles[i] >= mesh->vertexCount) return false;
  for (std::int64_t i = 0; i < 2 * std::int64_t{mesh->springCount}; ++i)
    if (mesh->springPairs[i] < 0 || mesh->springPairs[i] >= mesh->vertexCount) return false;
  return true;
}

}  // namespace

namespace {

// The cast relies on the general system record standing at the very start of the soft body record.
ZSoftBodySystem* Soft(ZSimulationSystem* s) { return reinterpret_cast<ZSoftBodySystem*>(s); }

// The bytes of the user-data block: render vertices, triangle copy, normals, surface triangles.
struct Layout {
  // The first four are byte offsets from the start of the block and the last is its size.
  std::size_t vertices, indices, normals, surface, total;
};

// An optional part that is not asked for takes no bytes, so its offset equals the next one.
// Creation therefore has to test the flags, not the offsets, before it hands out pointers. Sizes
// are added up as size_t so that the caller can compare the total with the largest block before
// narrowing it.
Layout BlockLayout(std::int32_t triangles, std::int32_t particles, std::uint32_t flags) {
  Layout l;
  l.vertices = 0;
  l.indices = l.vertices + sizeof(ZVertex) * 3 * static_cast<std::size_t>(triangles);
  l.normals = l.indices + sizeof(std::int32_t) * 3 * static_cast<std::size_t>(triangles);
  // Rounds up to a multiple of 16 for the vectors that follow: an offset of 100 becomes 112, and
  // 112 stays as it is.
  l.normals = (l.normals + 15) & ~static_cast<std::size_t>(15);
  l.surface = l.normals + ((flags & ZSOFTBODY_SMOOTH) ? sizeof(ZVector) * static_cast<std::size_t>(particles) : 0);
  l.total = l.surface + ((flags & ZSOFTBODY_SURFACEBODY) ? sizeof(ZShapeTriangle) * static_cast<std::size_t>(triangles) : 0);
  return l;
}

std::uint32_t DebugColour() { return zdbg::PackColour(127, 127, 127, 127); }

// Reads the particle's present position, so the result follows the deformation. The triangle must
// be below triangleCount.
ZVector Corner(const ZSoftBodySystem* soft, std::int32_t t, int c) {
  return soft->system.bodies[soft->triangles[3 * t + c]]->position;
}

// The particle that takes a contact on surface triangle t: the corner nearest the point (the first of equals).
std::int32_t Nearest(ZSimulationSystem* s, std::int32_t t, const ZVector& point, ZBody** out) {
  const ZSoftBodySystem* soft = Soft(s);
  float best = 0.0f;
  for (int n = 0; n < 3; ++n) {
    ZBody* b = s->bodies[soft->triangles[3 * t + n]];
    // Squared distances order the corners just as true ones would, without a square root.
    const float d = Len2(Sub(b->position, point));
    // The first corner is taken unconditionally, so the output is set whatever the distances are.
    if (n == 0 || d < best) {
      *out = b;
      best = d;
    }
  }
  return 1;
}

// Both callers rebuild the surface triangles from the particles first, so the body is placed by a
// mesh that matches them.
void PlaceSoftSurface(ZSoftBodySystem* soft) {
  PlaceSurface(soft->surfaceBody, &soft->surfaceMesh, &soft->surfaceGeometry);
}

}  // namespace

// The work runs in a fixed order: check the mesh, size the block, make the particles, then the
// surface body, the render vertices and the springs. Surface, render vertices and springs all read
// particle positions, so the particles have to come first. With a centre particle the caller's
// mesh record is written to: after a successful call its vertexCount includes the added one.
ZSimulationSystem* zcSoftBodyCreate(ZSoftBodySystem* record, ZSoftBodyMesh* mesh, float particleRadius,
                                    float totalMass, std::int32_t material, const ZVector* position,
                                    const ZQuaternion* orientation, const ZVector* scale, std::uint32_t softFlags,
                                    void* user) {
  if (!MeshSound(mesh) || !(particleRadius > 0.0f)) {
    zkPrintError("zcSoftBodyCreate: Unsupported mesh\n");
    return nullptr;
  }
  // A surface needs triangles to stand for.
  if (mesh->triangleCount == 0) softFlags &= ~ZSOFTBODY_SURFACEBODY;
  const std::vector<Edge> edges = (softFlags & ZSOFTBODY_EDGESPRINGS) ? Edges(mesh) : std::vector<Edge>();
  // The number of vertices the caller's array really holds. It also serves as the index of the
  // centre particle, which comes right after them.
  const std::int32_t described = mesh->vertexCount;
  if (softFlags & ZSOFTBODY_CENTREPARTICLE) mesh->vertexCount += 1;
  const std::int32_t particles = mesh->vertexCount;
  // Listed springs, one per distinct edge, and one from the centre to each described vertex. A
  // cube with edge springs and a centre particle needs 0 + 18 + 8 = 26. The count must agree with
  // the calls to the spring lambda below, which fills the joint array without a bound check.
  const std::int64_t joints = std::int64_t{mesh->springCount} + static_cast<std::int64_t>(edges.size()) +
                              ((softFlags & ZSOFTBODY_CENTREPARTICLE) ? described : 0);
  const bool surface = (softFlags & ZSOFTBODY_SURFACEBODY) != 0;
  const Layout layout = BlockLayout(mesh->triangleCount, particles, softFlags);
  // Worked out wide: a block or a joint count past 32 bits is refused, never cut short.
  if (layout.total > kLargestBlock || joints > 0x7FFFFFFF) {
    zkPrintError("zcSoftBodyCreate: *** ERROR *** %d triangles and %lld springs pass the largest heap block\n",
                 mesh->triangleCount, static_cast<long long>(joints));
    // The refusal gives the caller's mesh its own count back.
    if (softFlags & ZSOFTBODY_CENTREPARTICLE) mesh->vertexCount -= 1;
    return nullptr;
  }
  // The surface body gets one extra slot behind the particles.
  ZSimulationSystem* s =
      zSimulationSystemCreate(record ? &record->system : nullptr, ZSYSTEM_SOFTBODY, sizeof(ZSoftBodySystem),
                              static_cast<std::int32_t>(layout.total), particles + (surface ? 1 : 0),
                              static_cast<std::int32_t>(joints), 0);
  if (!s) return nullptr;
  ZSoftBodySystem* soft = Soft(s);
  auto* block = static_cast<std::uint8_t*>(s->userData);
  s->user = user;
  soft->user = user;
  soft->softFlags = softFlags;
  // Kind 3 is a caller's mesh. The primitive and box functions overwrite it with 0, 1 or 2 once
  // this call has succeeded.
  soft->shapeKind = 3;
  soft->triangleCount = mesh->triangleCount;
  soft->texture = nullptr;
  soft->surfaceBody = nullptr;
  // Three per triangle with none shared, so that corners meeting at one particle can differ in
  // normal and texture place.
  soft->renderVertexCount = 3 * mesh->triangleCount;
  // Stays null for a mesh without triangles, and that null is what makes zcSoftBodyPreRender and
  // zSoftBodyRender return early.
  soft->renderVertices = block && soft->renderVertexCount ? reinterpret_cast<ZVertex*>(block + layout.vertices) : nullptr;
  soft->triangles = block && mesh->triangleCount ? reinterpret_cast<std::int32_t*>(block + layout.indices) : nullptr;
  soft->normals = block && (softFlags & ZSOFTBODY_SMOOTH) ? reinterpret_cast<ZVector*>(block + layout.normals) : nullptr;
  // The indices are needed for as long as the soft body lives, so they are copied. The mesh's
  // other arrays are read during creation and no pointer to them is kept.
  if (soft->triangles)
    std::memcpy(soft->triangles, mesh->triangles, sizeof(std::int32_t) * 3 * static_cast<std::size_t>(mesh->triangleCount));
  // The sphere and its geometry live inside the system record and are shared by the particles, so
  // no copy of the data is requested, unlike for the rope.
  soft->particleSphere = {Vec(0.0f, 0.0f, 0.0f), particleRadius};
  // The centre particle takes its share of the mass too: a mass of 9 on a cube with a centre gives
  // each of the 9 particles 1.
  if (!zcCollisionGeometryCreate(&soft->particleGeometry, ZBODYTYPE_SPHERE, &soft->particleSphere,
                                 totalMass / static_cast<float>(particles), material, 0)) {
    zcSystemDelete(s);
    return nullptr;
  }
  ZMatrix m;
  const ZQuaternion identity = {0.0f, 0.0f, 0.0f, 1.0f};
  zMatrixFromQuaternion(&m, orientation ? orientation : &identity);
  // Particles act as points that do not turn. The body as a whole still can, through the movement
  // of its particles.
  std::uint32_t bflags = ZBODYFLAG_MOVING | ZBODYFLAG_NOROTATION;
  if (softFlags & ZSOFTBODY_NOJOINTCOLLISION) bflags |= ZBODYFLAG_NOCOLLISIONWITHJOINTEDBODIES;
  // The surface body collides in the particles' place, and its contact callback hands the contacts
  // back to them.
  if (surface) bflags |= ZBODYFLAG_NOCOLLISION | ZBODYFLAG_NOMULTIPLECONTACTCOMPENSATION;
  for (std::int32_t i = 0; i < particles; ++i) {
    // The centre particle starts at the mesh's origin, so the steps below carry it to the given
    // position.
    ZVector v = i < described ? mesh->vertices[i] : Vec(0.0f, 0.0f, 0.0f);
    // Scaling comes before turning so that it acts along the mesh's own axes, and moving comes
    // last. With scale (2, 1, 1), a half turn about y and position (0, 5, 0), the vertex (1, 0, 0)
    // goes to (2, 0, 0), then (-2, 0, 0), then (-2, 5, 0).
    if (scale) v = Vec(v.x * scale->x, v.y * scale->y, v.z * scale->z);
    v = Rotate(m, v);
    if (position) v = Add(v, *position);
    ZBody* b = zcBodyCreate(nullptr, &soft->particleGeometry, nullptr, &v, orientation ? orientation : &identity,
                            bflags, material, user);
    if (!b) {
      // A missing particle would leave triangles and springs pointing at nothing, so the whole
      // system is given up.
      zcSystemDelete(s);
      return nullptr;
    }
    zcBodySetSystem(b, s);
    s->bodies[i] = b;
  }
  if (surface) {
    soft->surfaceMesh = {};
    soft->surfaceMesh.count = mesh->triangleCount;
    soft->surfaceMesh.triangles = reinterpret_cast<ZShapeTriangle*>(block + layout.surface);
    // The triangles are filled in before the geometry is created from them, so that it starts from
    // the real shape.
    zSoftBodyUpdateSurface(s);
    const ZVector origin = Vec(0.0f, 0.0f, 0.0f);
    // The surface body is not integrated. It follows the particles, which zSoftBodyStep places it
    // by.
    std::uint32_t sflags = ZBODYFLAG_MOVING | ZBODYFLAG_DELETEWITHSIMULATION | ZBODYFLAG_NOINTEGRATE;
    if (softFlags & ZSOFTBODY_NOJOINTCOLLISION) sflags |= ZBODYFLAG_NOCHILDCOLLISION;
    ZBody* b = nullptr;
    if (zcCollisionGeometryCreate(&soft->surfaceGeometry, ZBODYTYPE_TRILIST, &soft->surfaceMesh, totalMass, material, 0))
      b = zcBodyCreate(nullptr, &soft->surfaceGeometry, nullptr, &origin, &identity, sflags, material, user);
    if (!b) {
      zcSystemDelete(s);
      return nullptr;
    }
    zcBodySetSystem(b, s);
    zcBodySetContactCallback(b, zSoftBodySurfaceContactCallback);
    // The surface body occupies the slot after the last particle, so a loop meant for particles
    // must stop one short of bodyCount.
    s->bodies[particles] = b;
    soft->surfaceBody = b;
    PlaceSoftSurface(soft);
  }
  // Render vertices: the corner's particle, a placeholder normal, the debug colour and the mesh's texture place.
  for (std::int32_t k = 0; k < soft->renderVertexCount; ++k) {
    const ZVector p = s->bodies[soft->triangles[k]]->position;
    // Texture places are stored per triangle corner, not per vertex, so one particle can show
    // different places in neighbouring triangles.
    const float u = mesh->uvs ? mesh->uvs[2 * k] : 0.0f, v = mesh->uvs ? mesh->uvs[2 * k + 1] : 0.0f;
    soft->renderVertices[k] = {p.x, p.y, p.z, 0.0f, 0.0f, -1.0f, DebugColour(), u, v};
  }
  // Own springs have to be fast springs as well, because zSoftBodyStep reads the joints as
  // ZFastSpring records.
  const std::int32_t type = (softFlags & (ZSOFTBODY_FASTSPRINGS | ZSOFTBODY_OWNSPRINGS)) ? ZJOINT_FASTSPRING
                                                                                         : ZJOINT_SPRING;
  if (softFlags & ZSOFTBODY_OWNSPRINGS) s->flags |= ZSYSFLAG_SYSTEMHANDLESJOINTS;
  std::int32_t count = 0;
  const ZVector origin = Vec(0.0f, 0.0f, 0.0f);
  auto spring = [&](std::int32_t a, std::int32_t b) {
    ZBody *p = s->bodies[a], *q = s->bodies[b];
    // The rest length is measured between the placed particles, so the body starts without tension
    // at any scale. A cube edge of length 2 under a uniform scale of 3 rests at 6.
    const float params[20] = {0.0f, 0.0f, Len(Sub(p->position, q->position))};
    ZJoint* j = zcJointCreate(nullptr, p, q, &origin, &origin, ZJOINTFLAG_ACTIVE, type, params, user);
    if (j && type != ZJOINT_FASTSPRING) zcJointSetSystemType(j, ZSYSTEM_SOFTBODY);
    // A failed joint still uses its slot and leaves null there, which the step and the setters
    // skip.
    s->joints[count++] = j;
  };
  for (std::int32_t i = 0; i < mesh->springCount; ++i) spring(mesh->springPairs[2 * i], mesh->springPairs[2 * i + 1]);
  if (softFlags & ZSOFTBODY_CENTREPARTICLE)
    for (std::int32_t i = 0; i < described; ++i) spring(i, described);
  for (const Edge& e : edges) spring(e.a, e.b);
  // The first particle stands for the whole system, and zSoftBodyStep asks it whether the body is
  // at rest.
  s->bodies[0]->flags |= ZBODYFLAG_SYSTEMROOT;
  zSystemUpdateBounds(s);
  return s;
}

void zSoftBodyUpdateSurface(ZSimulationSystem* s) {
  const ZSoftBodySystem* soft = Soft(s);
  // The lambda names the three particles of a triangle, and BuildSurface works from those bodies.
  // The surface body itself is left where it is until PlaceSoftSurface is called.
  BuildSurface(&Soft(s)->surfaceMesh, s->bodies, [&](std::int32_t t, std::int32_t* k) {
    for (int c = 0; c < 3; ++c) k[c] = soft->triangles[3 * t + c];
  });
}

// Passes contacts on the surface body to particles, with Nearest choosing one corner of the
// triangle that was hit. The type test comes before the cast, as the body's system could be of
// another kind.
void zSoftBodySurfaceContactCallback(ZSimulation* simulation, ZBody* surface, ZBody*, ZSimulationContact* first,
                                     std::int32_t setSize) {
  auto* s = zcPtr<ZSimulationSystem>(surface->system);
  if (!s || s->type != ZSYSTEM_SOFTBODY || !simulation) return;
  PassSurfaceContacts(simulation, surface, first, setSize, Soft(s)->triangleCount, simulation->stepTime, Nearest);
}

namespace {

// The built-in shapes' vertices, triangles (counter-clockwise seen from
// outside) and texture places (two a corner).
void Cube(std::vector<ZVector>* v, std::vector<std::int32_t>* t, std::vector<float>* uv) {
  // The three low bits of i choose the signs of x, y and z, so vertex 5 is (1, -1, 1).
  for (int i = 0; i < 8; ++i)
    v->push_back(Vec((i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f));
  // The faces come in pairs, low side then high side, along z, y and x.
  static const std::int32_t kFaces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                            {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  // Every face carries the whole texture.
  static const float kFaceUv[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
  for (const auto& f : kFaces) {
    // Each face is split along the diagonal from its first to its third corner. The texture table
    // lists its six places in this same order, so the two must change together.
    t->insert(t->end(), {f[0], f[1], f[2], f[0], f[2], f[3]});
    for (const auto& c : kFaceUv) uv->insert(uv->end(), {c[0], c[1]});
  }
}

// Longitude and latitude of a direction as texture places.
void SphereUv(const ZVector& p, std::vector<float>* uv) {
  // Only the direction counts. The constants are 1/(2 pi) and 1/pi, which bring both angles into
  // the range 0 to 1: +x lands on (0.5, 0.5), and straight up has a second value of 0.
  const ZVector d = Unit(p);
  uv->push_back(0.5f + std::atan2(d.z, d.x) * 0.15915494f);
  // Rounding may leave a unit vector's y slightly past 1, where asin would return NaN, so it is
  // clamped.
  uv->push_back(0.5f - std::asin(d.y < -1.0f ? -1.0f : d.y > 1.0f ? 1.0f : d.y) * 0.31830989f);
}

void Icosahedron(std::vector<ZVector>* v, std::vector<std::int32_t>* t, std::vector<float>* uv) {
  // The squares of a and b add up to one, so the vertices lie on the unit sphere. Four sign pairs
  // times three axis arrangements give the twelve vertices.
  const float a = 0.8506508f, b = 0.5257311f;
  for (float s1 : {1.0f, -1.0f})
    for (float s2 : {1.0f, -1.0f}) {
      v->push_back(Vec(0.0f, s1 * a, s2 * b));
      v->push_back(Vec(s2 * b, 0.0f, s1 * a));
      v->push_back(Vec(s1 * a, s2 * b, 0.0f));
    }
  // The faces are the triples of vertices that are pairwise one edge (2b) apart.
  const float edge2 = 4.0f * b * b;
  // The squared edge is about 1.106 and the next larger squared distance about 2.894, so the
  // tolerance cannot confuse them.
  auto adjacent = [&](int i, int j) { return std::fabs(Len2(Sub((*v)[i], (*v)[j])) - edge2) < 0.01f; };
  // Rising indices visit each triple once, which yields the 20 faces without repeats.
  for (int i = 0; i < 12; ++i)
    for (int j = i + 1; j < 12; ++j)
      for (int k = j + 1; k < 12; ++k) {
        if (!adjacent(i, j) || !adjacent(j, k) || !adjacent(i, k)) continue;
        const ZVector n = Cross(Sub((*v)[j], (*v)[i]), Sub((*v)[k], (*v)[i]));
        // The centre is the origin, so a normal pointing the same way as a vertex points outwards.
        // Otherwise two corners are swapped to turn the triangle round.
        if (Dot(n, (*v)[i]) > 0.0f) {
          t->insert(t->end(), {i, j, k});
        } else {
          t->insert(t->end(), {i, k, j});
        }
        // Adds places for the three corners just inserted, in their final order, which keeps the
        // two lists in step.
        for (std::size_t c = t->size() - 3; c < t->size(); ++c) SphereUv((*v)[(*t)[c]], uv);
      }
}

std::int32_t FindOrAddVertex(std::vector<ZVector>* v, const ZVector& p) {
  for (std::size_t i = 0; i < v->size(); ++i) {
    const ZVector& q = (*v)[i];
    if (std::fabs(q.x - p.x) <= 0.001f && std::fabs(q.y - p.y) <= 0.001f && std::fabs(q.z - p.z) <= 0.001f)
      return static_cast<std::int32_t>(i);
  }
  v->push_back(p);
  return static_cast<std::int32_t>(v->size() - 1);
}

// Splits every triangle into n^2, merging corners that coincide; the texture
// places are interpolated the same way.
void Subdivide(std::vector<ZVector>* v, std::vector<std::int32_t>* t, std::vector<float>* uv, int n) {
  std::vector<std::int32_t> out;
  std::vector<float> outUv;
  const std::vector<std::int32_t> in = *t;
  for (std::size_t f = 0; f + 2 < in.size(); f += 3) {
    // Taken by value, because adding vertices below may move the vector's storage and leave
    // references dangling.
    const ZVector a = (*v)[in[f]], b = (*v)[in[f + 1]], c = (*v)[in[f + 2]];
    // Two floats a corner, so the triangle starting at index f has its places at 2 * f. The
    // pointer stays valid because the new places gather in a separate list until the end.
    const float* w = uv->data() + 2 * f;
    auto corner = [&](int i, int j) {
      const float fi = static_cast<float>(i) / n, fj = static_cast<float>(j) / n;
      // Steps i parts of n along the first side and j along the other; with n = 2, corner (1, 1)
      // is the middle of the side opposite a.
      const ZVector p = Add(a, Add(Scale(Sub(b, a), fi), Scale(Sub(c, a), fj)));
      outUv.push_back(w[0] + (w[2] - w[0]) * fi + (w[4] - w[0]) * fj);
      outUv.push_back(w[1] + (w[3] - w[1]) * fi + (w[5] - w[1]) * fj);
      out.push_back(FindOrAddVertex(v, p));
    };
    // Each cell gives one triangle in the parent's pose and, except along the far side, one upside
    // down. For n = 2 that is 3 + 1 = 4, and both kinds keep the parent's winding.
    for (int i = 0; i < n; ++i)
      for (int j = 0; i + j < n; ++j) {
        corner(i, j);
        corner(i + 1, j);
        corner(i, j + 1);
        if (i + j + 1 < n) {
          corner(i + 1, j);
          corner(i + 1, j + 1);
          corner(i, j + 1);
        }
      }
  }
  *t = out;
  *uv = outUv;
}

}  // namespace

ZSimulationSystem* zcSoftBodyCreatePrimitive(ZSoftBodySystem* record, std::int32_t shape, float particleRadius,
                                             float totalMass, std::int32_t material, const ZVector* position,
                                             const ZQuaternion* orientation, const ZVector* scale,
                                             std::int32_t subdivisions, std::uint32_t softFlags, void* user) {
  // Shape 0 is the cube and 1 the icosahedron. At the limit of 32 the icosahedron reaches 10 * 32
  // * 32 + 2 = 10242 vertices, well within kMaxVertices.
  if ((shape != 0 && shape != 1) || subdivisions > 32) {
    zkPrintError("zcSoftBodyCreatePrimitive: Unsupported shape %d\n", shape);
    return nullptr;
  }
  std::vector<ZVector> vertices;
  std::vector<std::int32_t> triangles;
  std::vector<float> uvs;
  if (shape == 0) {
    Cube(&vertices, &triangles, &uvs);
  } else {
    Icosahedron(&vertices, &triangles, &uvs);
  }
  // Counts below 2, negative ones included, leave the basic shape alone, and the spherical flag
  // then has no effect.
  if (subdivisions >= 2) {
    Subdivide(&vertices, &triangles, &uvs, subdivisions);
    // Moving the vertices out to the unit sphere changes neither triangles nor texture places. It
    // happens after subdividing, since the splitting works on flat faces.
    if (softFlags & ZSOFTBODY_SPHERICAL)
      for (ZVector& p : vertices) p = Unit(p);
  }
  // No springs are listed here, so the edge-spring flag in the call below supplies them. The
  // arrays belong to local vectors, which outlive that call.
  ZSoftBodyMesh mesh = {static_cast<std::int32_t>(triangles.size() / 3), 0, static_cast<std::int32_t>(vertices.size()),
                        triangles.data(), uvs.data(), vertices.data(), nullptr};
  ZSimulationSystem* s = zcSoftBodyCreate(record, &mesh, particleRadius, totalMass, material, position, orientation,
                                          scale, softFlags | ZSOFTBODY_EDGESPRINGS, user);
  if (s) reinterpret_cast<ZSoftBodySystem*>(s)->shapeKind = shape;
  return s;
}

ZSimulationSystem* zcSoftBodyCreateBox(ZSoftBodySystem* record, const std::int32_t divisions[3], float particleRadius,
                                       float totalMass, std::int32_t material, const ZVector* position,
                                       const ZQuaternion* orientation, const ZVector* scale, std::uint32_t softFlags,
                                       void* user) {
  // Missing divisions turn into zeros, which the check below refuses.
  const std::int32_t n[3] = {divisions ? divisions[0] : 0, divisions ? divisions[1] : 0, divisions ? divisions[2] : 0};
  // The vertex count in 64 bits: large divisions must not wrap past the limit.
  if (n[0] < 1 || n[1] < 1 || n[2] < 1 ||
      (std::int64_t(n[0]) + 1) * (std::int64_t(n[1]) + 1) * (std::int64_t(n[2]) + 1) > kMaxVertices) {
    zkPrintError("zcSoftBodyCreateBox: Unsupported divisions %d %d %d\n", n[0], n[1], n[2]);
    return nullptr;
  }
  // The first axis runs fastest, matching the order in which the vertices are pushed below. With
  // divisions 2, 2, 2, the point (1, 2, 0) has index (0 * 3 + 2) * 3 + 1 = 7.
  auto index = [&](std::int32_t i, std::int32_t j, std::int32_t k) { return (k * (n[1] + 1) + j) * (n[0] + 1) + i; };
  // The lattice fills the box from -1 to 1 on each axis, interior points included. Four divisions
  // give -1, -0.5, 0, 0.5 and 1.
  std::vector<ZVector> vertices;
  for (std::int32_t k = 0; k <= n[2]; ++k)
    for (std::int32_t j = 0; j <= n[1]; ++j)
      for (std::int32_t i = 0; i <= n[0]; ++i)
        vertices.push_back(Vec(-1.0f + 2.0f * static_cast<float>(i) / static_cast<float>(n[0]),
                               -1.0f + 2.0f * static_cast<float>(j) / static_cast<float>(n[1]),
                               -1.0f + 2.0f * static_cast<float>(k) / static_cast<float>(n[2])));
  // The six faces, two triangles a face cell, wound to face outwards; each
  // face carries the whole texture.
  std::vector<std::int32_t> triangles;
  std::vector<float> uvs;
  for (int axis = 0; axis < 3; ++axis) {
    // Taking the other two axes in cyclic order makes the turn from a to b run the same way round
    // for each axis, so one pair of winding tables serves the six faces.
    const int a = (axis + 1) % 3, b = (axis + 2) % 3;
    for (int side = 0; side < 2; ++side) {
      for (std::int32_t p = 0; p < n[a]; ++p)
        for (std::int32_t q = 0; q < n[b]; ++q) {
          std::int32_t corner[4];
          float uv[4][2];
          // The corners go round the cell: (p, q), (p+1, q), (p+1, q+1), (p, q+1).
          for (int c = 0; c < 4; ++c) {
            std::int32_t at[3];
            at[axis] = side ? n[axis] : 0;
            at[a] = p + ((c == 1 || c == 2) ? 1 : 0);
            at[b] = q + ((c >= 2) ? 1 : 0);
            // Faces that meet look up the same lattice points, so their shared edges use the same
            // particles.
            corner[c] = index(at[0], at[1], at[2]);
            uv[c][0] = static_cast<float>(at[a]) / static_cast<float>(n[a]);
            uv[c][1] = static_cast<float>(at[b]) / static_cast<float>(n[b]);
          }
          // a, then b, turns about +axis: the far side keeps that order, the near side reverses it.
          static const int kOut[6] = {0, 1, 2, 0, 2, 3}, kIn[6] = {0, 2, 1, 0, 3, 2};
          for (int c : side ? kOut : kIn) {
            triangles.push_back(corner[c]);
            uvs.push_back(uv[c][0]);
            uvs.push_back(uv[c][1]);
          }
        }
    }
  }
  // Springs: lattice neighbours, both diagonals of every lattice square and the four diagonals of every cell.
  std::vector<std::int32_t> pairs;
  auto join = [&](std::int32_t x, std::int32_t y) { pairs.insert(pairs.end(), {x, y}); };
  // Each point joins only towards higher indices and each square and cell is handled from its
  // lowest corner, so no pair appears twice. A single cell gets 12 edges, 12 face diagonals and 4
  // inner diagonals: 28 springs, which is each pair of its 8 corners.
  for (std::int32_t k = 0; k <= n[2]; ++k)
    for (std::int32_t j = 0; j <= n[1]; ++j)
      for (std::int32_t i = 0; i <= n[0]; ++i) {
        const bool x = i < n[0], y = j < n[1], z = k < n[2];
        if (x) join(index(i, j, k), index(i + 1, j, k));
        if (y) join(index(i, j, k), index(i, j + 1, k));
        if (z) join(index(i, j, k), index(i, j, k + 1));
        // The diagonals keep the squares from shearing flat, which springs along the edges alone
        // would not resist.
        if (x && y) {
          join(index(i, j, k), index(i + 1, j + 1, k));
          join(index(i + 1, j, k), index(i, j + 1, k));
        }
        if (x && z) {
          join(index(i, j, k), index(i + 1, j, k + 1));
          join(index(i + 1, j, k), index(i, j, k + 1));
        }
        if (y && z) {
          join(index(i, j, k), index(i, j + 1, k + 1));
          join(index(i, j + 1, k), index(i, j, k + 1));
        }
        // The inner diagonals tie opposite corners of the cell and resist its collapse.
        if (x && y && z) {
          join(index(i, j, k), index(i + 1, j + 1, k + 1));
          join(index(i + 1, j, k), index(i, j + 1, k + 1));
          join(index(i, j + 1, k), index(i + 1, j, k + 1));
          join(index(i, j, k + 1), index(i + 1, j + 1, k));
        }
      }
  ZSoftBodyMesh mesh = {static_cast<std::int32_t>(triangles.size() / 3), static_cast<std::int32_t>(pairs.size() / 2),
                        static_cast<std::int32_t>(vertices.size()), triangles.data(), uvs.data(), vertices.data(),
                        pairs.data()};
  // Edge springs are switched off because the sides of the surface triangles are already among the
  // pairs, as neighbours or square diagonals, and would be doubled.
  ZSimulationSystem* s = zcSoftBodyCreate(record, &mesh, particleRadius, totalMass, material, position, orientation,
                                          scale, softFlags & ~(ZSOFTBODY_EDGESPRINGS | ZSOFTBODY_CENTREPARTICLE), user);
  if (s) Soft(s)->shapeKind = 2;
  return s;
}

void zSoftBodyStep(ZSimulationSystem* s, float stepTime) {
  ZSoftBodySystem* soft = Soft(s);
  // A resting soft body's surface has not moved (and waking it would wake the particles).
  if (soft->surfaceBody && !Disabled(s->bodies[0])) {
    // The triangles are rebuilt before the body is placed, since the placing works from them.
    zSoftBodyUpdateSurface(s);
    PlaceSoftSurface(soft);
  }
  // From here on the joints are known to be ZFastSpring records, as creation picks that type
  // whenever this flag is set.
  if (!(soft->softFlags & ZSOFTBODY_OWNSPRINGS)) return;
  for (std::int32_t i = 0; i < s->jointCount; ++i) {
    auto* f = reinterpret_cast<ZFastSpring*>(s->joints[i]);
    if (!f || !f->body1 || !f->body2) continue;
    ZBody *p = f->body1, *q = f->body2;
    const ZVector d = Sub(q->position, p->position);
    const float l = Len(d);
    const ZVector n = Unit(d);
    // Positive when stretched, which pulls the two together, and negative when squeezed. At length
    // 3, rest length 2 and stiffness 10, p is drawn towards q with a force of 10 and q towards p
    // with the same.
    const ZVector force = Scale(n, (l - f->restLength) * f->stiffness);
    if (!Disabled(p)) AddTo(&p->force, force);
    if (!Disabled(q)) SubFrom(&q->force, force);
    // The speed at which p closes in on q along the spring; motion across it is not damped.
    const float vr = Dot(Sub(p->velocity, q->velocity), n);
    // Each end takes half of the correction. With a step of 0.01, damping 10 and a closing speed
    // of 2, each velocity changes by 0.1 and the closing speed drops to 1.8. Velocities change at
    // once, so later springs in the loop see the new values, while the spring forces only add up.
    const ZVector dv = Scale(n, stepTime * f->damping * 0.5f * vr);
    SubFrom(&p->velocity, dv);
    AddTo(&q->velocity, dv);
  }
}

// Brings the render vertices up to date with the particles, so it has to run after the particles
// move and before zSoftBodyRender. Colours and texture places are left as they are.
void zcSoftBodyPreRender(ZSimulationSystem* s) {
  ZSoftBodySystem* soft = Soft(s);
  if (!soft->renderVertices) return;
  // A triangle without area has no direction, so it returns a vector with w zero, which both users
  // below test for.
  auto face = [&](std::int32_t t) {
    const ZVector a = Corner(soft, t, 0);
    const ZVector n = Cross(Sub(Corner(soft, t, 1), a), Sub(Corner(soft, t, 2), a));
    const float l = zFastSqrt(Len2(n));
    return l > 0.0f ? Scale(n, 1.0f / l) : Vec(0.0f, 0.0f, 0.0f, 0.0f);
  };
  auto place = [&](ZVertex* v, const ZVector& p) {
    v->x = p.x;
    v->y = p.y;
    v->z = p.z;
  };
  auto turn = [](ZVertex* v, const ZVector& n) {
    v->nx = n.x;
    v->ny = n.y;
    v->nz = n.z;
  };
  if (!soft->normals) {
    for (std::int32_t t = 0; t < soft->triangleCount; ++t) {
      const ZVector n = face(t);
      for (int c = 0; c < 3; ++c) {
        ZVertex* v = &soft->renderVertices[3 * t + c];
        place(v, Corner(soft, t, c));
        // A collapsed triangle keeps the normal it had before.
        if (n.w != 0.0f) turn(v, n);
      }
    }
    return;
  }
  // Smooth: each particle averages the normals of up to six faces.
  static const float kKeep[6] = {0.0f, 0.5f, 0.6666f, 0.75f, 0.8f, 0.8333333f};
  static const float kTake[6] = {1.0f, 0.5f, 0.3333f, 0.25f, 0.2f, 0.1666667f};
  // The surface body in the last slot has no entry in the normals.
  const std::int32_t particles = s->bodyCount - (soft->surfaceBody ? 1 : 0);
  // w counts the faces taken in so far. At zero the first face replaces the old normal completely,
  // so the vectors need no clearing.
  for (std::int32_t i = 0; i < particles; ++i) soft->normals[i].w = 0.0f;
  for (std::int32_t t = 0; t < soft->triangleCount; ++t) {
    const ZVector n = face(t);
    if (n.w == 0.0f) continue;
    for (int c = 0; c < 3; ++c) {
      ZVector& m = soft->normals[soft->triangles[3 * t + c]];
      const std::int32_t count = static_cast<std::int32_t>(m.w);
      // The weight tables end at six faces, so a seventh is reported and left out of the average.
      if (count >= 6) {
        zkPrintError("zcSoftBodyPreRender: Too many verts linked to the same body %.0f\n", static_cast<double>(m.w));
        continue;
      }
      // The count is kept aside because the vector arithmetic on the next line overwrites the
      // whole of m, w included.
      const float w = m.w + 1.0f;
      m = Add(Scale(m, kKeep[count]), Scale(n, kTake[count]));
      m.w = w;
    }
  }
  for (std::int32_t k = 0; k < soft->renderVertexCount; ++k) {
    ZVertex* v = &soft->renderVertices[k];
    place(v, s->bodies[soft->triangles[k]]->position);
    turn(v, soft->normals[soft->triangles[k]]);
  }
}

void zSoftBodyRender(ZSimulationSystem* s, const ZMatrix* matrix, std::uint32_t renderFlags) {
  ZSoftBodySystem* soft = Soft(s);
  if (!soft->renderVertices) return;
  // Translucent and opaque bodies answer to different bits of renderFlags, so a pass that sets one
  // bit draws just its own kind.
  if (!(renderFlags & ((soft->softFlags & ZSOFTBODY_TRANSLUCENT) ? 0x4u : 0x1u))) return;
  zdbg::SetWorld(matrix);
  zdSetTexture(0, soft->texture);
  zdbg::StateScope cull(ZRENDERSTATE_CULLMODE, 1);
  zdDrawPrimitive(ZPRIM_TRIANGLES, soft->renderVertices, soft->renderVertexCount, ZFVF_VERTEX);
}

void zcSoftBodySetTexture(ZSimulationSystem* s, ZTexture* texture) { Soft(s)->texture = texture; }

// Writes the colour into the render vertices, where it lasts, since zcSoftBodyPreRender does not
// touch it. It also decides which render pass draws the body.
void zcSoftBodySetColour(ZSimulationSystem* s, std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t a) {
  ZSoftBodySystem* soft = Soft(s);
  const std::uint32_t colour = zdbg::PackColour(r, g, b, a);
  for (std::int32_t k = 0; k < soft->renderVertexCount; ++k) soft->renderVertices[k].diffuse = colour;
  // An alpha of 127 or more counts as opaque, which includes the colour given at creation; 126 and
  // below is translucent.
  if (a > 126) {
    soft->softFlags &= ~ZSOFTBODY_TRANSLUCENT;
  } else {
    soft->softFlags |= ZSOFTBODY_TRANSLUCENT;
  }
}

// Reaches ordinary springs only. A body made with fast or own springs has none of that type, so
// the call leaves it unchanged.
void zcSoftBodySetSpringFactor(ZSimulationSystem* s, float value) {
  for (std::int32_t i = 0; i < s->jointCount; ++i)
    if (s->joints[i] && s->joints[i]->type == ZJOINT_SPRING) s->joints[i]->forceFactor = value;
}

// Limited to ordinary springs in the same way; fast springs keep their damping in a field of their
// own record.
void zcSoftBodySetDampingFactor(ZSimulationSystem* s, float value) {
  for (std::int32_t i = 0; i < s->jointCount; ++i)
    if (s->joints[i] && s->joints[i]->type == ZJOINT_SPRING) s->joints[i]->dampFactor = value;
}
