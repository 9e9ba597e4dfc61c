// Asset kit: generated actor models.
#include "tools/assetkit/actr_shapes.h"

#include <algorithm>
#include <cmath>

namespace assetkit {

ActrWriter SkinnedTube(const TubeShape &shape) {
    ActrWriter w;
    ActrNode lower;
    lower.name = "lower";
    lower.type = 1;
    lower.boneIndex = 0;
    lower.position = ActrKeyTrack::Constant(0, 0, 0);
    lower.orientation = ActrOrientationTrack::Keys({{0, {0, 0, 0, 1}}});
    // The root goes in first because its index is the parent of the nodes added later.
    const int root = w.AddNode(lower);
    ActrNode upper;
    upper.name = "upper";
    upper.type = 1;
    upper.boneIndex = 1;
    upper.position = ActrKeyTrack::Constant(0, shape.height / 2, 0);
    // A quaternion holds the half angle: the default bend of 0.6 gives h = 0.3 and about (0.296,
    // 0, 0, 0.955), a turn about x.
    const float h = shape.bend / 2;
    upper.orientation = ActrOrientationTrack::Keys({{0, {std::sin(h), 0, 0, std::cos(h)}}});
    // Reverses only the node's shift, -50 against +50 at the default height, and not its turn. The
    // upper half therefore comes out bent by the node's orientation.
    upper.inverseBind[13] = -shape.height / 2;
    w.AddNode(upper, root);
    if (shape.shadowHull) {
        ActrNode hull;
        hull.name = "hull";
        hull.type = 2;
        hull.hasMesh = true;
        AddBoxShadow(hull.mesh, {-shape.radius, 0, -shape.radius}, {shape.radius, shape.height, shape.radius});
        w.AddNode(hull, root);
    }
    w.SetBoneCount(2);
    const float r = shape.radius;
    // Wider than the straight tube, to leave room for the bent half. The defaults give (-40, -40,
    // -100) to (40, 200, 100).
    w.SetBounds({-2 * r, -2 * r, -shape.height}, {2 * r, 2 * shape.height, shape.height});

    ActrSoftSkin skin;
    skin.boneWeights = std::uint8_t(std::clamp(shape.weights, 1, 3));
    const float pi = 3.14159265f;
    // With s equal to segments the angle is a full turn, the same place as s = 0, but u is 1
    // instead of 0. The seam thus has two sets of vertices and the texture does not run backwards
    // across the last segment.
    auto vertex = [&](int s, int ring) {
        const float a = 2 * pi * float(s) / float(shape.segments);
        const float t = float(ring) / float(shape.rings);
        ActrSkinVertex v;
        v.x = r * std::cos(a), v.y = t * shape.height, v.z = r * std::sin(a);
        v.nx = std::cos(a), v.ny = 0, v.nz = std::sin(a);
        // The upper bone's share is 0 up to t = 0.3, 1 from t = 0.7 and linear between, so t = 0.4
        // gives 0.25. With a single weight no blend is possible and the vertex goes wholly to one
        // bone, switching where the share reaches one half.
        float upperWeight = std::clamp((t - 0.3f) / 0.4f, 0.0f, 1.0f);
        if (skin.boneWeights == 1) upperWeight = upperWeight >= 0.5f ? 1.0f : 0.0f;
        v.weights = {1 - upperWeight, upperWeight, 0};
        v.bones = {0, 3, 0, 0};
        if (skin.boneWeights == 1) v.bones = {std::uint8_t(upperWeight > 0 ? 3 : 0), 0, 0, 0};
        v.diffuse = shape.colour;
        v.u = float(s) / float(shape.segments), v.v = t;
        return v;
    };
    ActrMaterial m;
    m.texture0 = shape.texture;
    if (shape.strips) {
        // A run holds counts but no start, so vertices have to be pushed in the order of the runs.
        // The default 20 segments give 42 vertices and 40 triangles per strip.
        for (int ring = 0; ring < shape.rings; ++ring) {
            for (int s = 0; s <= shape.segments; ++s) {
                skin.vertices.push_back(vertex(s, ring));
                skin.vertices.push_back(vertex(s, ring + 1));
            }
            const std::uint16_t n = std::uint16_t(2 * (shape.segments + 1));
            m.runs.push_back({5, 0, n, std::uint16_t(n - 2), {0, 1}});
        }
    } else {
        // Both triangles of a quad wind the same way as the strip's would. Nothing is shared, so
        // the defaults make 20 x 50 x 6 = 6000 vertices; the run's counts are 16 bits wide, which
        // limits segments times rings.
        for (int ring = 0; ring < shape.rings; ++ring)
            for (int s = 0; s < shape.segments; ++s) {
                const ActrSkinVertex a = vertex(s, ring), b = vertex(s + 1, ring), c = vertex(s, ring + 1),
                                     d = vertex(s + 1, ring + 1);
                for (const auto &v : {a, c, b, b, c, d}) skin.vertices.push_back(v);
            }
        m.runs.push_back({4, 0, std::uint16_t(skin.vertices.size()), std::uint16_t(skin.vertices.size() / 3), {0, 1}});
    }
    skin.materials.push_back(m);
    skin.classMaterials = {1, 0, 0};
    w.SetSoftSkin(skin);
    return w;
}

namespace {

// Faces -x, +x, -y, +y, -z, +z with their corners in order round the face;
// corner i takes the maximum on the axes whose bit is set (1 x, 2 y, 4 z).
constexpr int kFaces[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
// Row f belongs to row f of kFaces; the loops below index both tables with the same face number.
constexpr float kNormals[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};

}  // namespace

// Appends to the mesh, but faces and edges number the corners from 0, so the mesh must come
// without shadow vertices or faces.
void AddBoxShadow(ActrMesh &m, std::array<float, 3> lo, std::array<float, 3> hi) {
    for (int i = 0; i < 8; ++i)
        m.shadowVertices.push_back({i & 1 ? hi[0] : lo[0], i & 2 ? hi[1] : lo[1], i & 4 ? hi[2] : lo[2]});
    for (int f = 0; f < 6; ++f)
        m.shadowFaces.push_back({{kNormals[f][0], kNormals[f][1], kNormals[f][2]}, std::uint16_t(kFaces[f][0])});
    // Each edge of a face, once, with the face that shares it.
    for (int f = 0; f < 6; ++f)
        for (int k = 0; k < 4; ++k) {
            // All faces wind alike, so the neighbour walks a shared edge the other way: face 0
            // goes 0 to 4, and face 2 closes its loop from 4 to 0, giving edge {0, 4} with faces
            // {0, 2}. Looking only at later faces keeps an edge from being found twice.
            const int a = kFaces[f][k], b = kFaces[f][(k + 1) % 4];
            for (int g = f + 1; g < 6; ++g)
                for (int j = 0; j < 4; ++j)
                    if (kFaces[g][j] == b && kFaces[g][(j + 1) % 4] == a)
                        m.shadowEdges.push_back({{std::uint16_t(a), std::uint16_t(b)}, {std::uint16_t(f), std::uint16_t(g)}});
        }
}

ActrWriter ShadowBox(std::array<float, 3> lo, std::array<float, 3> hi, std::uint32_t colour, int drawClass) {
    ActrWriter w;
    ActrNode box;
    box.name = "box";
    box.type = 2;
    box.hasMesh = true;
    ActrMesh &m = box.mesh;
    // Comes before the drawn faces, whose corners are read back from the shadow vertices.
    AddBoxShadow(m, lo, hi);
    for (int f = 0; f < 6; ++f) {
        const auto corner = [&](int k) {
            const auto &p = m.shadowVertices[std::size_t(kFaces[f][k])];
            ActrVertex v;
            v.x = p[0], v.y = p[1], v.z = p[2];
            v.nx = kNormals[f][0], v.ny = kNormals[f][1], v.nz = kNormals[f][2];
            v.diffuse = colour;
            return v;
        };
        // Two triangles fan out from the face's first corner. Corners are repeated per face so
        // that each copy can carry its face's normal: 36 vertices and 12 triangles in all.
        for (int k : {0, 1, 2, 0, 2, 3}) m.vertices.push_back(corner(k));
    }
    ActrMaterial mat;
    ActrRun run;
    run.vertexCount = std::uint16_t(m.vertices.size());
    run.primitiveCount = std::uint16_t(m.vertices.size() / 3);
    mat.runs.push_back(run);
    m.materials.push_back(mat);
    m.classMaterials = {0, 0, 0};
    // A class outside 1 to 3 leaves the three counts at zero, so the material is written but
    // belongs to no class.
    if (drawClass >= 1 && drawClass <= 3) m.classMaterials[std::size_t(drawClass - 1)] = 1;
    // AddNode takes the node by value, so the mesh has to be finished by now; later changes
    // through m would not reach the writer.
    w.AddNode(box);
    w.SetBounds(lo, hi);
    // The second and third classes are drawn in passes of their own, which the
    // model's flags announce.
    if (drawClass == 2 || drawClass == 3) w.SetFlags(0x20u << (drawClass - 1));
    return w;
}

}  // namespace assetkit
