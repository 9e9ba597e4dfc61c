// Soft bodies: closed triangle meshes of sphere particles held in shape by
// springs, from a caller's mesh or from the built-in cube and icosahedron
// (optionally subdivided onto a sphere).
#include <cstring>
#include <vector>

#include "engine/physics/physics_internal.h"
#include "engine/physics/systems_internal.h"

using namespace zphys;

namespace {

constexpr std::int32_t kMaxVertices = 65536;

struct Edge {
  std::int32_t a, b;
};

// The distinct edges of the triangles: an edge and its reverse count once.
std::vector<Edge> Edges(const ZSoftBodyMesh* mesh) {
  std::vector<Edge> edges;
  for (std::int32_t t = 0; t < mesh->triangleCount; ++t) {
    for (int k = 0; k < 3; ++k) {
      const std::int32_t a = mesh->triangles[3 * t + k], b = mesh->triangles[3 * t + (k + 1) % 3];
      bool seen = false;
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

bool MeshSound(const ZSoftBodyMesh* mesh) {
  if (!mesh || mesh->triangleCount < 0 || mesh->springCount < 0 || mesh->vertexCount < 1 ||
      mesh->vertexCount > kMaxVertices || !mesh->vertices || (mesh->triangleCount && !mesh->triangles) ||
      (mesh->springCount && !mesh->springPairs))
    return false;
  for (std::int32_t i = 0; i < 3 * mesh->triangleCount; ++i)
    if (mesh->triangles[i] < 0 || mesh->triangles[i] >= mesh->vertexCount) return false;
  for (std::int32_t i = 0; i < 2 * mesh->springCount; ++i)
    if (mesh->springPairs[i] < 0 || mesh->springPairs[i] >= mesh->vertexCount) return false;
  return true;
}

}  // namespace

ZSimulationSystem* zcSoftBodyCreate(ZSoftBodySystem* record, ZSoftBodyMesh* mesh, float particleRadius,
                                    float totalMass, std::int32_t material, const ZVector* position,
                                    const ZQuaternion* orientation, const ZVector* scale, std::uint32_t softFlags,
                                    void* user) {
  if (!MeshSound(mesh) || !(particleRadius > 0.0f)) {
    zkPrintError("zcSoftBodyCreate: Unsupported mesh\n");
    return nullptr;
  }
  // The surface body is not built here: the particles collide themselves.
  softFlags &= ~ZSOFTBODY_SURFACEBODY;
  const std::vector<Edge> edges = (softFlags & ZSOFTBODY_EDGESPRINGS) ? Edges(mesh) : std::vector<Edge>();
  const std::int32_t described = mesh->vertexCount;
  if (softFlags & ZSOFTBODY_CENTREPARTICLE) mesh->vertexCount += 1;
  const std::int32_t particles = mesh->vertexCount;
  const std::int32_t joints = mesh->springCount + static_cast<std::int32_t>(edges.size()) +
                              ((softFlags & ZSOFTBODY_CENTREPARTICLE) ? described : 0);
  const std::int32_t indexBytes = static_cast<std::int32_t>(sizeof(std::int32_t)) * 3 * mesh->triangleCount;
  ZSimulationSystem* s = zSimulationSystemCreate(record ? &record->system : nullptr, ZSYSTEM_SOFTBODY,
                                                 sizeof(ZSoftBodySystem), indexBytes, particles, joints, 0);
  if (!s) return nullptr;
  auto* soft = reinterpret_cast<ZSoftBodySystem*>(s);
  s->user = user;
  soft->user = user;
  soft->softFlags = softFlags;
  soft->shapeKind = 3;
  soft->triangleCount = mesh->triangleCount;
  soft->triangles = static_cast<std::int32_t*>(s->userData);
  if (soft->triangles) std::memcpy(soft->triangles, mesh->triangles, static_cast<std::size_t>(indexBytes));
  soft->particleSphere = {Vec(0.0f, 0.0f, 0.0f), particleRadius};
  if (!zcCollisionGeometryCreate(&soft->particleGeometry, ZBODYTYPE_SPHERE, &soft->particleSphere,
                                 totalMass / static_cast<float>(particles), material, 0)) {
    zcSystemDelete(s);
    return nullptr;
  }
  ZMatrix m;
  const ZQuaternion identity = {0.0f, 0.0f, 0.0f, 1.0f};
  zMatrixFromQuaternion(&m, orientation ? orientation : &identity);
  std::uint32_t bflags = ZBODYFLAG_MOVING | ZBODYFLAG_NOROTATION;
  if (softFlags & ZSOFTBODY_NOJOINTCOLLISION) bflags |= ZBODYFLAG_NOCOLLISIONWITHJOINTEDBODIES;
  for (std::int32_t i = 0; i < particles; ++i) {
    ZVector v = i < described ? mesh->vertices[i] : Vec(0.0f, 0.0f, 0.0f);
    if (scale) v = Vec(v.x * scale->x, v.y * scale->y, v.z * scale->z);
    v = Rotate(m, v);
    if (position) v = Add(v, *position);
    ZBody* b = zcBodyCreate(nullptr, &soft->particleGeometry, nullptr, &v, orientation ? orientation : &identity,
                            bflags, material, user);
    if (!b) continue;
    zcBodySetSystem(b, s);
    s->bodies[i] = b;
  }
  const std::int32_t type = (softFlags & (ZSOFTBODY_FASTSPRINGS | ZSOFTBODY_OWNSPRINGS)) ? ZJOINT_FASTSPRING
                                                                                         : ZJOINT_SPRING;
  if (softFlags & ZSOFTBODY_OWNSPRINGS) s->flags |= ZSYSFLAG_SYSTEMHANDLESJOINTS;
  std::int32_t count = 0;
  const ZVector origin = Vec(0.0f, 0.0f, 0.0f);
  auto spring = [&](std::int32_t a, std::int32_t b) {
    ZBody *p = s->bodies[a], *q = s->bodies[b];
    ZJoint* j = nullptr;
    if (p && q) {
      const float params[20] = {0.0f, 0.0f, Len(Sub(p->position, q->position))};
      j = zcJointCreate(nullptr, p, q, &origin, &origin, ZJOINTFLAG_ACTIVE, type, params, user);
      if (j && type != ZJOINT_FASTSPRING) zcJointSetSystemType(j, ZSYSTEM_SOFTBODY);
    }
    s->joints[count++] = j;
  };
  for (std::int32_t i = 0; i < mesh->springCount; ++i) spring(mesh->springPairs[2 * i], mesh->springPairs[2 * i + 1]);
  if (softFlags & ZSOFTBODY_CENTREPARTICLE)
    for (std::int32_t i = 0; i < described; ++i) spring(i, described);
  for (const Edge& e : edges) spring(e.a, e.b);
  if (s->bodies[0]) s->bodies[0]->flags |= ZBODYFLAG_SYSTEMROOT;
  zSystemUpdateBounds(s);
  return s;
}

namespace {

// The built-in shapes' vertices and triangles (counter-clockwise seen from outside).
void Cube(std::vector<ZVector>* v, std::vector<std::int32_t>* t) {
  for (int i = 0; i < 8; ++i)
    v->push_back(Vec((i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f));
  static const std::int32_t kFaces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                            {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const auto& f : kFaces) t->insert(t->end(), {f[0], f[1], f[2], f[0], f[2], f[3]});
}

void Icosahedron(std::vector<ZVector>* v, std::vector<std::int32_t>* t) {
  const float a = 0.8506508f, b = 0.5257311f;
  for (float s1 : {1.0f, -1.0f})
    for (float s2 : {1.0f, -1.0f}) {
      v->push_back(Vec(0.0f, s1 * a, s2 * b));
      v->push_back(Vec(s2 * b, 0.0f, s1 * a));
      v->push_back(Vec(s1 * a, s2 * b, 0.0f));
    }
  // The faces are the triples of vertices that are pairwise one edge (2b) apart.
  const float edge2 = 4.0f * b * b;
  auto adjacent = [&](int i, int j) { return std::fabs(Len2(Sub((*v)[i], (*v)[j])) - edge2) < 0.01f; };
  for (int i = 0; i < 12; ++i)
    for (int j = i + 1; j < 12; ++j)
      for (int k = j + 1; k < 12; ++k) {
        if (!adjacent(i, j) || !adjacent(j, k) || !adjacent(i, k)) continue;
        const ZVector n = Cross(Sub((*v)[j], (*v)[i]), Sub((*v)[k], (*v)[i]));
        if (Dot(n, (*v)[i]) > 0.0f) {
          t->insert(t->end(), {i, j, k});
        } else {
          t->insert(t->end(), {i, k, j});
        }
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

// Splits every triangle into n^2, merging corners that coincide.
void Subdivide(std::vector<ZVector>* v, std::vector<std::int32_t>* t, int n) {
  std::vector<std::int32_t> out;
  const std::vector<std::int32_t> in = *t;
  for (std::size_t f = 0; f + 2 < in.size(); f += 3) {
    const ZVector a = (*v)[in[f]], b = (*v)[in[f + 1]], c = (*v)[in[f + 2]];
    auto corner = [&](int i, int j) {
      const ZVector p = Add(a, Add(Scale(Sub(b, a), static_cast<float>(i) / n), Scale(Sub(c, a), static_cast<float>(j) / n)));
      return FindOrAddVertex(v, p);
    };
    for (int i = 0; i < n; ++i)
      for (int j = 0; i + j < n; ++j) {
        out.insert(out.end(), {corner(i, j), corner(i + 1, j), corner(i, j + 1)});
        if (i + j + 1 < n) out.insert(out.end(), {corner(i + 1, j), corner(i + 1, j + 1), corner(i, j + 1)});
      }
  }
  *t = out;
}

}  // namespace

ZSimulationSystem* zcSoftBodyCreatePrimitive(ZSoftBodySystem* record, std::int32_t shape, float particleRadius,
                                             float totalMass, std::int32_t material, const ZVector* position,
                                             const ZQuaternion* orientation, const ZVector* scale,
                                             std::int32_t subdivisions, std::uint32_t softFlags, void* user) {
  if ((shape != 0 && shape != 1) || subdivisions > 32) {
    zkPrintError("zcSoftBodyCreatePrimitive: Unsupported shape %d\n", shape);
    return nullptr;
  }
  std::vector<ZVector> vertices;
  std::vector<std::int32_t> triangles;
  if (shape == 0) {
    Cube(&vertices, &triangles);
  } else {
    Icosahedron(&vertices, &triangles);
  }
  if (subdivisions >= 2) {
    Subdivide(&vertices, &triangles, subdivisions);
    if (softFlags & ZSOFTBODY_SPHERICAL)
      for (ZVector& p : vertices) p = Unit(p);
  }
  ZSoftBodyMesh mesh = {static_cast<std::int32_t>(triangles.size() / 3), 0, static_cast<std::int32_t>(vertices.size()),
                        triangles.data(), nullptr, vertices.data(), nullptr};
  ZSimulationSystem* s = zcSoftBodyCreate(record, &mesh, particleRadius, totalMass, material, position, orientation,
                                          scale, softFlags | ZSOFTBODY_EDGESPRINGS, user);
  if (s) reinterpret_cast<ZSoftBodySystem*>(s)->shapeKind = shape;
  return s;
}

void zSoftBodyStep(ZSimulationSystem* s, float stepTime) {
  auto* soft = reinterpret_cast<ZSoftBodySystem*>(s);
  if (!(soft->softFlags & ZSOFTBODY_OWNSPRINGS)) return;
  for (std::int32_t i = 0; i < s->jointCount; ++i) {
    auto* f = reinterpret_cast<ZFastSpring*>(s->joints[i]);
    if (!f || !f->body1 || !f->body2) continue;
    ZBody *p = f->body1, *q = f->body2;
    const ZVector d = Sub(q->position, p->position);
    const float l = Len(d);
    const ZVector n = Unit(d);
    const ZVector force = Scale(n, (l - f->restLength) * f->stiffness);
    if (!Disabled(p)) AddTo(&p->force, force);
    if (!Disabled(q)) SubFrom(&q->force, force);
    const float vr = Dot(Sub(p->velocity, q->velocity), n);
    const ZVector dv = Scale(n, stepTime * f->damping * 0.5f * vr);
    SubFrom(&p->velocity, dv);
    AddTo(&q->velocity, dv);
  }
}

void zcSoftBodySetSpringFactor(ZSimulationSystem* s, float value) {
  for (std::int32_t i = 0; i < s->jointCount; ++i)
    if (s->joints[i] && s->joints[i]->type == ZJOINT_SPRING) s->joints[i]->forceFactor = value;
}

void zcSoftBodySetDampingFactor(ZSimulationSystem* s, float value) {
  for (std::int32_t i = 0; i < s->jointCount; ++i)
    if (s->joints[i] && s->joints[i]->type == ZJOINT_SPRING) s->joints[i]->dampFactor = value;
}
