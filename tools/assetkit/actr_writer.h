// Asset kit: writer of "ACTR" actor model images.
//
// An actor image is a 0xC4-byte model header, then anywhere in the image the
// records it links to by byte offsets from the image's start: the animation
// segment table (32 bytes each), the node records (0x124 bytes each, siblings
// in rings, each ring's last node linking back to its first), the quantised
// key tracks, per-node event tables (16 bytes each) whose texts are offsets
// into the string area, morph blocks and mesh vertex streams. The writer lays
// the records out in that order and reports where each went, so that tests
// can damage an image on purpose.
#pragma once

#include "tools/assetkit/assetkit.h"

#include <array>
#include <string>
#include <vector>

namespace assetkit {

inline constexpr std::size_t kActrHeaderSize = 0xC4;
inline constexpr std::size_t kActrNodeSize = 0x124;
inline constexpr std::size_t kActrSegmentSize = 32;
inline constexpr std::size_t kActrEventSize = 16;

// A position or scale track: keys {frame, x, y, z} decoded as value x scale
// + offset per component.
struct ActrKeyTrack {
    std::array<float, 3> offset{0, 0, 0};
    std::array<float, 3> scale{1, 1, 1};
    std::vector<std::array<std::uint16_t, 4>> keys;

    // One key at frame 0 giving (x, y, z) exactly.
    static ActrKeyTrack Constant(float x, float y, float z);
    // Keys at the frames, each giving its (x, y, z) to within a 65535th of
    // the track's range.
    static ActrKeyTrack Keys(const std::vector<std::pair<std::uint16_t, std::array<float, 3>>> &keys);
};

// An orientation track: keys {frame, x, y, z, w}.
struct ActrOrientationTrack {
    std::array<float, 4> offset{-1, -1, -1, -1};
    std::array<float, 4> scale{2.0f / 65535, 2.0f / 65535, 2.0f / 65535, 2.0f / 65535};
    std::vector<std::array<std::uint16_t, 5>> keys;
    // Quaternions quantised over [-1, 1].
    static ActrOrientationTrack Keys(const std::vector<std::pair<std::uint16_t, std::array<float, 4>>> &keys);
};

struct ActrEvent {
    std::int32_t frame = 0;
    std::string name;
    std::string argument;
};

// A morph-weight track: keys {frame, w0, w1, w2, t0, t1, t2}.
struct ActrMorph {
    std::uint32_t targets = 0;  // the morph-target data word
    std::uint32_t flags = 2;    // bit 1: the track is present
    std::array<float, 3> offset{0, 0, 0};
    std::array<float, 3> scale{1.0f / 65535, 1.0f / 65535, 1.0f / 65535};
    struct Key {
        std::uint16_t frame;
        std::array<std::uint16_t, 3> w;
        std::array<std::uint8_t, 3> t;
    };
    std::vector<Key> keys;
};

// A vertex stream: the 92-byte descriptor's element table and the records.
struct ActrStream {
    std::uint8_t kind = 0;  // 0 per vertex, else per triangle
    std::uint16_t recordSize = 0;
    std::vector<std::pair<std::uint8_t, std::uint8_t>> elements;  // (kind, byte offset)
    Bytes records;
};

// Morph shapes of a mesh (or the soft skin): the base shape's records, then
// per target the deltas of the same vertices in the same order. Written at
// +0x50 of the node's (the model's) morph block, the count at +4.
struct ActrMorphRecord {
    std::array<float, 3> position{0, 0, 0};
    std::uint32_t vertex = 0;
    std::array<float, 3> normal{0, 0, 0};
};
struct ActrMorphShapes {
    std::vector<ActrMorphRecord> base;
    std::vector<std::vector<ActrMorphRecord>> targets;  // target 1, 2, ...
};

// Drawing data of a mesh node: 36-byte vertices, materials with their runs
// of primitives (drawn one after the other from vertex 0), how many of the
// materials (in order) belong to draw classes 1, 2 and 3, and the shadow
// data (positions, faces with a normal and one vertex, edges with their two
// vertices and two faces).
struct ActrVertex {
    float x = 0, y = 0, z = 0, nx = 0, ny = 0, nz = 0;
    std::uint32_t diffuse = 0xFFFFFFFF;  // ARGB, engine values (128 = full)
    float u = 0, v = 0;
};
struct ActrRun {
    std::uint8_t type = 4;  // triangle list
    std::uint8_t flags = 0; // bit 0 wrap U, bit 1 wrap V, bit 2 skipped by shells
    std::uint16_t vertexCount = 0;
    std::uint16_t primitiveCount = 0;
    std::vector<std::uint8_t> bones;  // soft-skin runs: the palette (up to 16 bone numbers)
};
struct ActrMaterial {
    std::uint32_t texture0 = 0, texture1 = 0;  // texture name CRCs, 0 none
    std::vector<ActrRun> runs;
};
struct ActrShadowFace {
    std::array<float, 3> normal{0, 0, 0};
    std::uint16_t vertex = 0;
};
struct ActrShadowEdge {
    std::uint16_t vertex[2] = {0, 0};
    std::uint16_t face[2] = {0, 0};
};
struct ActrMesh {
    std::vector<ActrVertex> vertices;
    std::vector<ActrMaterial> materials;
    std::array<std::uint32_t, 3> classMaterials{0, 0, 0};
    std::vector<std::array<float, 3>> shadowVertices;
    std::vector<ActrShadowFace> shadowFaces;
    std::vector<ActrShadowEdge> shadowEdges;
};

// The soft skin: 52-byte vertices with up to three weights and bone-index
// bytes (palette slot x 3), materials whose runs carry their palettes.
struct ActrSkinVertex {
    float x = 0, y = 0, z = 0;
    std::array<float, 3> weights{1, 0, 0};
    std::array<std::uint8_t, 4> bones{0, 0, 0, 0};
    float nx = 0, ny = 0, nz = 0;
    std::uint32_t diffuse = 0xFFFFFFFF;
    float u = 0, v = 0;
};
struct ActrSoftSkin {
    std::vector<ActrSkinVertex> vertices;
    std::vector<ActrMaterial> materials;
    std::array<std::uint32_t, 3> classMaterials{0, 0, 0};
    std::uint8_t boneWeights = 1;
    bool hasMorph = false;  // a model morph block (its shapes and track)
    ActrMorph morph;
    ActrMorphShapes shapes;
};

struct ActrNode {
    std::string name;
    std::uint8_t type = 0;      // 1 bone, 2 mesh, 4 mesh of the second form
    std::uint8_t flags = 0x7;   // position, orientation, scale animated
    ActrKeyTrack position;
    ActrKeyTrack scale = ActrKeyTrack::Constant(1, 1, 1);
    ActrOrientationTrack orientation;
    std::vector<ActrEvent> events;
    std::array<float, 16> inverseBind{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::uint32_t boneIndex = 0;
    std::uint32_t vertexCount = 0, triangleCount = 0;
    std::vector<ActrStream> streams;  // up to four
    bool hasMorph = false;
    ActrMorph morph;
    ActrMorphShapes shapes;  // with hasMorph: the mesh's morph shapes
    bool hasMesh = false;    // type 2 with drawing data
    ActrMesh mesh;
};

struct ActrSegment {
    std::string name;
    std::int32_t start = 0, end = 0, speed = 0;
};

// Where Build() put each part, in bytes from the image's start.
struct ActrLayout {
    std::uint32_t segmentTable = 0;
    std::uint32_t stringArea = 0;
    std::vector<std::uint32_t> nodes;        // per node, in the order added
    std::vector<std::uint32_t> eventTables;  // per node, 0 when none
    std::vector<std::uint32_t> positionKeys; // per node, 0 when none
    std::size_t size = 0;
};

class ActrWriter {
public:
    // Adds a node under `parent` (-1: a root); returns its index.
    int AddNode(ActrNode node, int parent = -1);
    void AddSegment(ActrSegment segment) { segments_.push_back(std::move(segment)); }
    void SetBounds(std::array<float, 3> min, std::array<float, 3> max) { min_ = min, max_ = max; }
    void SetBoneCount(std::uint8_t count) { bones_ = count; }
    void SetFlags(std::uint32_t flags) { flags_ = flags; }
    // Vertex format index of the meshes (0: 36-byte vertices; 8 for a soft skin).
    void SetVertexFormat(std::uint8_t format) { format_ = format; }
    // Makes the model a soft-skinned one (flag bit 0, vertex format 8).
    void SetSoftSkin(ActrSoftSkin skin) { skin_ = std::move(skin), hasSkin_ = true; }
    ActrSoftSkin &SoftSkin() { return skin_; }
    ActrNode &Node(int index) { return nodes_[std::size_t(index)].node; }

    Bytes Build(ActrLayout *layout = nullptr) const;

private:
    struct Entry {
        ActrNode node;
        int parent;
    };
    std::vector<Entry> nodes_;
    std::vector<ActrSegment> segments_;
    std::array<float, 3> min_{-1, -1, -1}, max_{1, 1, 1};
    std::uint8_t bones_ = 0;
    std::uint32_t flags_ = 0;
    std::uint8_t format_ = 0;
    bool hasSkin_ = false;
    ActrSoftSkin skin_;
};

}  // namespace assetkit
