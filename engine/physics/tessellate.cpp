// Tessellated spheres and capsules: lit-vertex meshes of quads (or points)
// that sphere and capsule render geometries carry.
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/physics/physics_internal.h"

using namespace zphys;

// Builds sphere and capsule meshes ring by ring from the top pole down. SpherePoint gives the
// positions, Vertex applies the optional matrix, and Pack copies the collected vertices into the
// block the caller receives. Quad meshes go through Builder, which holds the chequer state; point
// meshes bypass it. This colour is read at each quad build, so a change affects later meshes only.
std::uint32_t zTessellationAlternateColour = 0xFFFFFFFFu;

namespace {

constexpr float kPi = 3.1415927f;
// Bounds the output: 1024 segments give a sphere 512 bands of 1025 quads, or 2,099,200 vertices,
// well within the 32-bit vertexCount.
constexpr std::int32_t kMaxSegments = 1024;

ZLitVertex Vertex(const ZVector& p, std::uint32_t colour, float u, float v, const ZMatrix* m) {
  ZVector at = p;
  if (m) {
    at = Add(Rotate(*m, p), Vec(m->m[3][0], m->m[3][1], m->m[3][2]));
  }
  const ZVector n = Unit(at);
  return {at.x, at.y, at.z, n.x, n.y, n.z, colour, u, v};
}

// Header and vertices share one allocation, with the vertex pointer aimed just past the header, so
// the vertices live exactly as long as the mesh. An empty list still yields a mesh, with
// vertexCount 0; a failed allocation yields null.
ZTessellatedMesh* Pack(const std::vector<ZLitVertex>& vertices, std::int32_t primitive) {
  const std::size_t bytes = sizeof(ZTessellatedMesh) + sizeof(ZLitVertex) * vertices.size();
  auto* mesh = static_cast<ZTessellatedMesh*>(Alloc(static_cast<unsigned int>(bytes), __FILE__, __LINE__));
  if (!mesh) return nullptr;
  mesh->kind = 3;
  mesh->vertexCount = static_cast<std::int32_t>(vertices.size());
  mesh->primitive = primitive;
  mesh->vertices = reinterpret_cast<ZLitVertex*>(mesh + 1);
  if (!vertices.empty()) std::memcpy(mesh->vertices, vertices.data(), sizeof(ZLitVertex) * vertices.size());
  return mesh;
}

// The sphere point of ring i (0 at the top pole) and step j.
ZVector SpherePoint(float radius, std::int32_t i, std::int32_t j, std::int32_t rings, std::int32_t steps) {
  // With 4 rings, i = 2 is a quarter turn from the pole and lies on the equator; i = rings is the
  // bottom pole. rings must not be 0.
  const float polar = kPi * static_cast<float>(i) / static_cast<float>(rings);
  const float around = 2.0f * kPi * static_cast<float>(j) / static_cast<float>(steps);
  return Vec(radius * std::sin(polar) * std::cos(around), radius * std::cos(polar),
             radius * std::sin(polar) * std::sin(around));
}

// Callers fill this by position, so the field order must match their initialiser lists.
struct Builder {
  std::vector<ZLitVertex> out;
  std::uint32_t colour, alternate;
  bool chequer;
  bool ringStartsAlternate = true;
  bool useAlternate = true;
  const ZMatrix* matrix;
  // Neighbouring rings start on opposite colours, which turns stripes into a chequer.
  void StartRing() {
    useAlternate = ringStartsAlternate;
    ringStartsAlternate = !ringStartsAlternate;
  }
  void Quad(const ZVector& a, const ZVector& b, const ZVector& c, const ZVector& d) {
    std::uint32_t k = colour;
    if (chequer) {
      // The alternate gives only its low 24 bits; the top byte stays the base colour's. Base
      // 0x80112233 with alternate 0xFFFFFFFF gives 0x80FFFFFF.
      k = (useAlternate ? (alternate & 0x00FFFFFFu) | (colour & 0xFF000000u) : colour);
      useAlternate = !useAlternate;
    }
    out.push_back(Vertex(a, k, 0.0f, 0.0f, matrix));
    out.push_back(Vertex(b, k, 0.0f, 1.0f, matrix));
    out.push_back(Vertex(c, k, 1.0f, 0.0f, matrix));
    out.push_back(Vertex(d, k, 1.0f, 1.0f, matrix));
  }
};

}  // namespace

ZTessellatedMesh* zTessellateSphere(float x, float y, float z, float radius, std::int32_t segments,
                                    std::uint32_t colour, std::uint32_t flags) {
  if (segments < 1 || segments > kMaxSegments) return nullptr;
  // 8 segments give 9 steps and 4 rings. The minimum of 1 still gives 2 steps and 1 ring, so
  // SpherePoint never divides by zero.
  const std::int32_t steps = segments + 1, rings = steps / 2;
  const ZVector centre = Vec(x, y, z);
  if (flags & 1) {
    std::vector<ZLitVertex> points;
    for (std::int32_t i = 0; i < rings; ++i)
      for (std::int32_t j = 0; j < steps; ++j)
        points.push_back(Vertex(Add(centre, SpherePoint(radius, i, j, rings, steps)), colour, 0.0f, 0.0f, nullptr));
    return Pack(points, 0);
  }
  Builder b{{}, colour, zTessellationAlternateColour, (flags & 2) != 0, true, true, nullptr};
  std::int32_t first = 0, last = rings;
  // With 4 rings the upper half is bands 0 and 1 and the lower half 2 and 3. With 5, both halves
  // include middle band 2.
  if (flags & 0x10) last = (rings - 1) / 2 + 1;
  if (flags & 0x20) first = rings / 2;
  for (std::int32_t i = first; i < last; ++i) {
    b.StartRing();
    for (std::int32_t j = 0; j < steps; ++j)
      b.Quad(Add(centre, SpherePoint(radius, i, j, rings, steps)), Add(centre, SpherePoint(radius, i + 1, j, rings, steps)),
             Add(centre, SpherePoint(radius, i, j + 1, rings, steps)),
             Add(centre, SpherePoint(radius, i + 1, j + 1, rings, steps)));
  }
  return Pack(b.out, 6);
}

// The given centre is that of the lower cap; the upper one lies length above it in y. The matrix
// applies after both, so it turns the centre as well.
ZTessellatedMesh* zTessellateCapsule(float x, float y, float z, float radius, float length, std::int32_t segments,
                                     std::uint32_t colour, std::uint32_t flags, const ZMatrix* matrix) {
  if (segments < 1 || segments > kMaxSegments) return nullptr;
  const std::int32_t steps = segments + 1, rings = steps / 2, middle = rings / 2;
  const ZVector centre = Vec(x, y, z), raise = Vec(0.0f, length, 0.0f);
  // Rings up to the middle belong to the raised upper half.
  auto point = [&](std::int32_t i, std::int32_t j, bool raised) {
    const ZVector p = Add(centre, SpherePoint(radius, i, j, rings, steps));
    return raised ? Add(p, raise) : p;
  };
  if (flags & 1) {
    std::vector<ZLitVertex> points;
    for (std::int32_t i = 0; i < rings; ++i)
      for (std::int32_t j = 0; j < steps; ++j) points.push_back(Vertex(point(i, j, i <= middle), colour, 0, 0, matrix));
    return Pack(points, 0);
  }
  Builder b{{}, colour, zTessellationAlternateColour, (flags & 2) != 0, true, true, matrix};
  for (std::int32_t i = 0; i < rings; ++i) {
    const bool upper = i < middle;
    b.StartRing();
    for (std::int32_t j = 0; j < steps; ++j)
      b.Quad(point(i, j, upper), point(i + 1, j, upper), point(i, j + 1, upper), point(i + 1, j + 1, upper));
    // With 1 or 2 segments middle is 0 and the first test can't match, so the second makes sure
    // the joining band is still added once.
    if (i == middle - 1 || (middle == 0 && i == 0)) {
      // The band that joins the raised middle ring to the unraised one.
      b.StartRing();
      for (std::int32_t j = 0; j < steps; ++j)
        b.Quad(point(middle, j, true), point(middle, j, false), point(middle, j + 1, true), point(middle, j + 1, false));
    }
  }
  return Pack(b.out, 6);
}
