// Asset kit: writer of "ACTR" actor model images.
#include "tools/assetkit/actr_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace assetkit {

namespace {

// The stored value stands for offset + q * scale, so a range of -2 to 6 maps -2 to 0 and 6 to
// 65535. Values beyond the range stick to its ends, and a zero scale yields 0 instead of a
// division by zero.
std::uint16_t Quantise(float v, float offset, float scale) {
    if (scale == 0.0f) return 0;
    const float q = std::round((v - offset) / scale);
    return std::uint16_t(std::clamp(q, 0.0f, 65535.0f));
}

// Overwrites four bytes with the float's bit pattern. The buffer is not grown, so the place must
// have been reserved before.
void PatchF32(Bytes &b, std::size_t at, float v) {
    std::uint32_t u;
    static_assert(sizeof u == sizeof v);
    std::memcpy(&u, &v, 4);
    WriteU32(b.data() + at, u);
}

}  // namespace

// The value sits wholly in the offset and the one key, at frame 0, adds zero steps to it, so it is
// kept without rounding.
ActrKeyTrack ActrKeyTrack::Constant(float x, float y, float z) {
    ActrKeyTrack t;
    t.offset = {x, y, z};
    t.scale = {1, 1, 1};
    t.keys = {{0, 0, 0, 0}};
    return t;
}

// Each axis gets its own range for the best use of 16 bits: y running from 0 to 10 has offset 0,
// scale 10 / 65535 and keys 0 and 65535. An axis that does not move takes scale 1 and stores
// zeros. Keys stay in the order given, and an empty list makes a track without keys.
ActrKeyTrack ActrKeyTrack::Keys(const std::vector<std::pair<std::uint16_t, std::array<float, 3>>> &keys) {
    ActrKeyTrack t;
    for (int c = 0; c < 3; ++c) {
        float lo = keys.empty() ? 0 : keys[0].second[c], hi = lo;
        for (const auto &k : keys) lo = std::min(lo, k.second[c]), hi = std::max(hi, k.second[c]);
        t.offset[c] = lo;
        t.scale[c] = hi > lo ? (hi - lo) / 65535.0f : 1.0f;
    }
    for (const auto &k : keys)
        t.keys.push_back({k.first, Quantise(k.second[0], t.offset[0], t.scale[0]),
                          Quantise(k.second[1], t.offset[1], t.scale[1]), Quantise(k.second[2], t.offset[2], t.scale[2])});
    return t;
}

// Unlike the position track, the range is not fitted to the keys: the track's preset offset and
// scale are used, and a component outside them is clamped. A key is the frame followed by four
// components.
ActrOrientationTrack ActrOrientationTrack::Keys(
    const std::vector<std::pair<std::uint16_t, std::array<float, 4>>> &keys) {
    ActrOrientationTrack t;
    for (const auto &k : keys) {
        std::array<std::uint16_t, 5> q{k.first, 0, 0, 0, 0};
        for (int c = 0; c < 4; ++c) q[c + 1] = Quantise(k.second[c], t.offset[c], t.scale[c]);
        t.keys.push_back(q);
    }
    return t;
}

// The index returned is what children pass as their parent. Build links parents from -1, the
// roots, up to the last node's index.
int ActrWriter::AddNode(ActrNode node, int parent) {
    nodes_.push_back({std::move(node), parent});
    return int(nodes_.size()) - 1;
}

// Works in two stages. The parts of known size, which are header, segments, node blocks and texts,
// are laid out first; everything else is then appended behind them and its offset patched into the
// reserved fields. Offsets count from the start of the image except for event texts, which count
// from the string area. The writer itself is left unchanged.
Bytes ActrWriter::Build(ActrLayout *layout) const {
    ActrLayout l;
    ByteWriter w;
    // Only reserved here; the fields are filled in as the data they point to finds its place, most
    // of them at the very end.
    w.Zeros(kActrHeaderSize);
    w.Align(16);

    // An entry takes 32 bytes, four words and 16 bytes of zeros, and names the segment by CRC
    // alone. Without segments the table's offset is 0.
    l.segmentTable = segments_.empty() ? 0 : std::uint32_t(w.Size());
    for (const auto &s : segments_) {
        w.U32(StringCRC(s.name));
        w.I32(s.start);
        w.I32(s.end);
        w.I32(s.speed);
        w.Zeros(16);
    }

    // All node blocks are reserved before any node's data, so a node's offset is known when its
    // tracks are patched and when the rings link it to others.
    const std::size_t n = nodes_.size();
    for (std::size_t i = 0; i < n; ++i) {
        l.nodes.push_back(std::uint32_t(w.Size()));
        w.Zeros(kActrNodeSize);
    }

    // String area: every event name and argument, each once.
    std::vector<std::string> texts;
    for (const auto &e : nodes_)
        for (const auto &ev : e.node.events) {
            if (std::find(texts.begin(), texts.end(), ev.name) == texts.end()) texts.push_back(ev.name);
            if (std::find(texts.begin(), texts.end(), ev.argument) == texts.end()) texts.push_back(ev.argument);
        }
    // Relative to the string area, so the first text has offset 0 and a 0 here does not mean that
    // a text is absent.
    std::vector<std::uint32_t> textOffsets;
    l.stringArea = texts.empty() ? 0 : std::uint32_t(w.Size());
    for (const auto &t : texts) {
        textOffsets.push_back(std::uint32_t(w.Size()) - l.stringArea);
        w.CString(t);
    }
    w.Align(4);
    // The search cannot miss, because the names and arguments of all events were collected above.
    auto textOffset = [&](const std::string &t) {
        return textOffsets[std::size_t(std::find(texts.begin(), texts.end(), t) - texts.begin())];
    };

    // From here the image grows at its tail. Places in it are remembered as offsets, since an
    // append may move the buffer and leave a pointer into it dangling.
    Bytes image = w.Take();
    auto tail = [&]() { return std::uint32_t(image.size()); };
    // Appends the low byte first, as put32 does.
    auto put16 = [&](std::uint16_t v) { image.push_back(std::uint8_t(v)), image.push_back(std::uint8_t(v >> 8)); };
    auto put32 = [&](std::uint32_t v) {
        for (int b = 0; b < 4; ++b) image.push_back(std::uint8_t(v >> (8 * b)));
    };
    auto align4 = [&]() {
        while (image.size() % 4) image.push_back(0);
    };

    auto putF = [&](float f) {
        std::uint32_t u;
        std::memcpy(&u, &f, 4);
        put32(u);
    };
    // A morph block: the track and, from +0x50, the shapes' records.
    auto writeMorph = [&](const ActrMorph &morph, const ActrMorphShapes &shapes) -> std::uint32_t {
        // Aligned before the offset is taken, so the returned offset is the padded one.
        align4();
        const std::uint32_t block = tail();
        image.resize(image.size() + 0x50, 0);
        // The target count is taken from the morph and not from the list of shapes; the caller has
        // to keep the two in step.
        WriteU32(image.data() + block, morph.targets);
        WriteU32(image.data() + block + 4, std::uint32_t(shapes.base.size()));
        WriteU32(image.data() + block + 8, morph.flags);
        WriteU32(image.data() + block + 0x24, std::uint32_t(morph.keys.size()));
        for (int c = 0; c < 3; ++c) {
            PatchF32(image, block + 0x30 + 4 * c, morph.offset[c]);
            PatchF32(image, block + 0x3C + 4 * c, morph.scale[c]);
        }
        // Eight words, 32 bytes, for base and target records alike.
        auto putRecord = [&](const ActrMorphRecord &r) {
            for (float f : r.position) putF(f);
            put32(r.vertex);
            for (float f : r.normal) putF(f);
            put32(0);
        };
        for (const auto &r : shapes.base) putRecord(r);
        // Every target is written with as many records as the base, so target t starts at 0x50 +
        // 32 * base count * (t + 1). A shorter target is filled up with zero vectors that keep the
        // base's vertex number, and records past the base's length are dropped.
        for (const auto &t : shapes.targets)
            for (std::size_t i = 0; i < shapes.base.size(); ++i) putRecord(i < t.size() ? t[i] : ActrMorphRecord{{0, 0, 0}, shapes.base[i].vertex, {0, 0, 0}});
        // Without keys the key offset at +0x28 keeps its zero.
        if (!morph.keys.empty()) {
            WriteU32(image.data() + block + 0x28, tail());
            for (const auto &k : morph.keys) {
                put16(k.frame);
                for (auto v : k.w) put16(v);
                for (auto t : k.t) image.push_back(t);
                image.push_back(0);
            }
            align4();
        }
        return block;
    };
    // Materials and their runs; fills the material and run offsets and the
    // classes' first runs and vertices at `fields` (material count, offsets,
    // class counts, first runs, first vertices) in the block at `block`.
    struct Placed {
        // Zeros stand for no materials. The pairs describe the second and third class only, as the
        // first one starts at run 0 and vertex 0.
        std::uint32_t materials = 0, runs = 0;
        std::uint32_t firstRun[2] = {0, 0}, firstVertex[2] = {0, 0};
    };
    auto writeMaterials = [&](const std::vector<ActrMaterial> &materials, const std::array<std::uint32_t, 3> &classes,
                              bool skin) {
        Placed p;
        // Nothing is appended for an empty list, and the zero offsets go into the block as they
        // are.
        if (materials.empty()) return p;
        align4();
        p.materials = tail();
        for (const auto &m : materials) {
            put32(std::uint32_t(m.runs.size()));
            put32(m.texture0);
            put32(m.texture1);
            put32(0);
        }
        p.runs = tail();
        std::uint32_t run = 0, vertex = 0;
        std::size_t material = 0;
        // Classes take the materials in list order, so the list must be sorted by class. With
        // classes {1, 1, 0}, a first material of two runs with 30 and 12 vertices and a second of
        // one run with 6, the first runs are {2, 3} and the first vertices {42, 48}. Counts that
        // exceed the list stop at its end.
        for (int c = 0; c < 3; ++c) {
            if (c) p.firstRun[c - 1] = run, p.firstVertex[c - 1] = vertex;
            for (std::uint32_t k = 0; k < classes[std::size_t(c)] && material < materials.size(); ++k, ++material)
                for (const auto &r : materials[material].runs) ++run, vertex += r.vertexCount;
        }
        for (const auto &m : materials)
            for (const auto &r : m.runs) {
                image.push_back(r.type);
                image.push_back(r.flags);
                put16(r.vertexCount);
                // The record's size depends on the kind: 24 bytes with a bone list for a skin, 8
                // for a rigid mesh. Bones past the sixteenth are left out and unused places are
                // zero.
                if (skin) {
                    image.push_back(std::uint8_t(std::min<std::size_t>(r.bones.size(), 16)));
                    image.push_back(0);
                    put16(r.primitiveCount);
                    for (std::size_t b = 0; b < 16; ++b) image.push_back(b < r.bones.size() ? r.bones[b] : 0);
                } else {
                    put16(r.primitiveCount);
                    put16(0);
                }
            }
        return p;
    };

    // Entries stay 0 for nodes that have no events or no position keys, which is how the layout
    // tells its reader so.
    l.eventTables.assign(n, 0);
    l.positionKeys.assign(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const ActrNode &node = nodes_[i].node;
        const std::uint32_t at = l.nodes[i];
        // Offset and scale are written even for a track without keys, whose count and key offset
        // are then both 0. The key count has 16 bits.
        auto writeTrack = [&](std::uint32_t track, const ActrKeyTrack &t) -> std::uint32_t {
            image[at + track + 2] = std::uint8_t(t.keys.size());
            image[at + track + 3] = std::uint8_t(t.keys.size() >> 8);
            for (int c = 0; c < 3; ++c) {
                PatchF32(image, at + track + 8 + 4 * c, t.offset[c]);
                PatchF32(image, at + track + 20 + 4 * c, t.scale[c]);
            }
            if (t.keys.empty()) return 0;
            align4();
            const std::uint32_t keys = tail();
            for (const auto &k : t.keys)
                for (auto v : k) put16(v);
            WriteU32(image.data() + at + track + 4, keys);
            return keys;
        };
        // Only the position keys are reported in the layout; the scale track's offset goes into
        // the node alone.
        l.positionKeys[i] = writeTrack(0x000, node.position);
        writeTrack(0x020, node.scale);
        // Laid out differently from the other two tracks: the count is a full word and there are
        // four components.
        const ActrOrientationTrack &o = node.orientation;
        WriteU32(image.data() + at + 0x044, std::uint32_t(o.keys.size()));
        for (int c = 0; c < 4; ++c) {
            PatchF32(image, at + 0x050 + 4 * c, o.offset[c]);
            PatchF32(image, at + 0x060 + 4 * c, o.scale[c]);
        }
        if (!o.keys.empty()) {
            align4();
            WriteU32(image.data() + at + 0x048, tail());
            for (const auto &k : o.keys)
                for (auto v : k) put16(v);
        }
        // Orientation keys take 10 bytes, so an odd number of them ends two bytes off a word
        // boundary and needs padding before the next table.
        align4();
        if (!node.events.empty()) {
            l.eventTables[i] = tail();
            WriteU32(image.data() + at + 0x118, tail());
            WriteU32(image.data() + at + 0x11C, std::uint32_t(node.events.size()));
            // An event is 16 bytes: frame, two text offsets within the string area and a zero
            // word.
            for (const auto &ev : node.events) {
                put32(std::uint32_t(ev.frame));
                put32(textOffset(ev.name));
                put32(textOffset(ev.argument));
                put32(0);
            }
        }
        if (node.hasMorph) WriteU32(image.data() + at + 0x120, writeMorph(node.morph, node.shapes));
        image[at + 0x110] = node.type;
        image[at + 0x111] = node.flags;
        WriteU32(image.data() + at + 0x114, StringCRC(node.name));
        // The bytes from +0x70 are shared between node types: a matrix and bone index for type 1,
        // the mesh block for type 2. The type decides which of them may be written.
        if (node.type == 1) {
            for (int k = 0; k < 16; ++k) PatchF32(image, at + 0x070 + 4 * k, node.inverseBind[k]);
            WriteU32(image.data() + at + 0x0B0, node.boneIndex);
        }
        if (node.type == 2 && node.hasMesh) {
            const ActrMesh &m = node.mesh;
            const std::uint32_t b = at + 0x70;
            align4();
            WriteU32(image.data() + b, std::uint32_t(m.vertices.size()));
            if (!m.vertices.empty()) WriteU32(image.data() + b + 0x04, tail());
            for (const auto &v : m.vertices) {
                for (float f : {v.x, v.y, v.z, v.nx, v.ny, v.nz}) putF(f);
                put32(v.diffuse);
                putF(v.u);
                putF(v.v);
            }
            // Appends the materials and runs behind the vertices. The results are kept in p and
            // patched into the mesh block afterwards; false selects the short run record.
            const Placed p = writeMaterials(m.materials, m.classMaterials, false);
            WriteU32(image.data() + b + 0x08, std::uint32_t(m.materials.size()));
            WriteU32(image.data() + b + 0x0C, p.materials);
            WriteU32(image.data() + b + 0x10, p.runs);
            for (int c = 0; c < 3; ++c) WriteU32(image.data() + b + 0x14 + 4 * c, m.classMaterials[std::size_t(c)]);
            for (int c = 0; c < 2; ++c) {
                WriteU32(image.data() + b + 0x20 + 4 * c, p.firstRun[c]);
                WriteU32(image.data() + b + 0x28 + 4 * c, p.firstVertex[c]);
            }
            align4();
            // The shadow arrays are independent: an empty one keeps offset 0. Vertices take 12
            // bytes, faces 24 including their padding, and edges 8.
            if (!m.shadowVertices.empty()) {
                WriteU32(image.data() + b + 0x30, tail());
                for (const auto &v : m.shadowVertices)
                    for (float f : v) putF(f);
            }
            if (!m.shadowFaces.empty()) {
                WriteU32(image.data() + b + 0x34, tail());
                for (const auto &f : m.shadowFaces) {
                    for (float x : f.normal) putF(x);
                    put16(f.vertex);
                    for (int k = 0; k < 6; ++k) image.push_back(0);
                    put32(0);
                }
            }
            if (!m.shadowEdges.empty()) {
                WriteU32(image.data() + b + 0x38, tail());
                for (const auto &e : m.shadowEdges) {
                    put16(e.vertex[0]);
                    put16(e.vertex[1]);
                    put16(e.face[0]);
                    put16(e.face[1]);
                }
            }
            WriteU32(image.data() + b + 0x3C, std::uint32_t(m.shadowFaces.size()));
            WriteU32(image.data() + b + 0x44, std::uint32_t(m.shadowEdges.size()));
        }
        // Stream headers sit at different places in the node by type; 0 means that the type has
        // none and its streams are ignored.
        const std::uint32_t header = node.type == 2 ? 0x0E0 : node.type == 4 ? 0x080 : 0;
        if (header) {
            // A type 2 node without a mesh still gets a count at +0x70, where a mesh would have
            // put the number of its own vertices.
            if (node.type == 2 && !node.hasMesh) WriteU32(image.data() + at + 0x070, node.vertexCount);
            WriteU32(image.data() + at + header, node.vertexCount);
            WriteU32(image.data() + at + header + 4, node.triangleCount);
            for (std::size_t s = 0; s < node.streams.size() && s < 4; ++s) {
                const ActrStream &st = node.streams[s];
                align4();
                const std::uint32_t d = tail();
                WriteU32(image.data() + at + header + 0x10 + 4 * std::uint32_t(s), d);
                // A fixed 92-byte description with two columns of 24 bytes, at +4 and +28, for the
                // halves of the element pairs. The stream's records follow directly behind it.
                image.resize(image.size() + 92, 0);
                image[d] = std::uint8_t(st.elements.size());
                image[d + 1] = st.kind;
                image[d + 2] = std::uint8_t(st.recordSize);
                image[d + 3] = std::uint8_t(st.recordSize >> 8);
                for (std::size_t e = 0; e < st.elements.size() && e < 24; ++e) {
                    image[d + 4 + e] = st.elements[e].first;
                    image[d + 28 + e] = st.elements[e].second;
                }
                image.insert(image.end(), st.records.begin(), st.records.end());
            }
        }
    }
    align4();

    std::uint32_t flags = flags_;
    std::uint8_t format = format_;
    // A skin overrules the caller's settings: flag bit 0 is added and the format becomes 8,
    // whatever was set before.
    if (hasSkin_) {
        const ActrSoftSkin &k = skin_;
        flags |= 1;
        format = 8;
        // The offset is taken before the loop appends, while the tail is still where the first
        // vertex goes.
        const std::uint32_t vertices = k.vertices.empty() ? 0 : tail();
        for (const auto &v : k.vertices) {
            for (float f : {v.x, v.y, v.z}) putF(f);
            for (float f : v.weights) putF(f);
            for (auto b : v.bones) image.push_back(b);
            for (float f : {v.nx, v.ny, v.nz}) putF(f);
            put32(v.diffuse);
            putF(v.u);
            putF(v.v);
        }
        const Placed p = writeMaterials(k.materials, k.classMaterials, true);
        // The morph block is appended and its offset held in a local before the header is patched,
        // since appending can move the buffer.
        const std::uint32_t morph = k.hasMorph ? writeMorph(k.morph, k.shapes) : 0;
        // The counts of vertices and materials have 16 bits each here, so neither may exceed
        // 65535.
        image[0x20] = std::uint8_t(k.vertices.size());
        image[0x21] = std::uint8_t(k.vertices.size() >> 8);
        WriteU32(image.data() + 0x24, vertices);
        image[0x28] = std::uint8_t(k.materials.size());
        image[0x29] = std::uint8_t(k.materials.size() >> 8);
        WriteU32(image.data() + 0x2C, p.materials);
        WriteU32(image.data() + 0x30, p.runs);
        for (int c = 0; c < 3; ++c) WriteU32(image.data() + 0x34 + 4 * c, k.classMaterials[std::size_t(c)]);
        for (int c = 0; c < 2; ++c) {
            WriteU32(image.data() + 0x40 + 4 * c, p.firstRun[c]);
            WriteU32(image.data() + 0x48 + 4 * c, p.firstVertex[c]);
        }
        image[0x50] = k.boneWeights;
        WriteU32(image.data() + 0x60, morph);
    }

    // Rings: the roots, and the children of each node, in the order added.
    std::uint32_t root = 0;
    // Siblings form a closed ring through +0x100, and the parent's +0x10C names the first. With
    // nodes 1 and 2 under node 0, 1 points to 2, 2 back to 1, and node 0 to 1; an only child
    // points to itself. The pass for -1 does the same for the roots and yields the offset for the
    // header, which stays 0 without nodes.
    for (int parent = -1; parent < int(n); ++parent) {
        std::vector<std::size_t> ring;
        for (std::size_t i = 0; i < n; ++i)
            if (nodes_[i].parent == parent) ring.push_back(i);
        if (ring.empty()) continue;
        for (std::size_t k = 0; k < ring.size(); ++k)
            WriteU32(image.data() + l.nodes[ring[k]] + 0x100, l.nodes[ring[(k + 1) % ring.size()]]);
        if (parent < 0) root = l.nodes[ring[0]];
        else WriteU32(image.data() + l.nodes[std::size_t(parent)] + 0x10C, l.nodes[ring[0]]);
    }

    // The header comes last, when the root, the flags and the format, which a skin may have
    // changed, are settled.
    WriteU32(image.data() + 0x80, root);
    WriteU32(image.data() + 0x84, flags);
    image[0xB9] = format;
    WriteU32(image.data() + 0x94, l.segmentTable);
    WriteU32(image.data() + 0x98, std::uint32_t(segments_.size()));
    // The bounds are stored axis by axis, minimum then maximum, and not as two corner points.
    PatchF32(image, 0xA0, min_[0]);
    PatchF32(image, 0xA4, max_[0]);
    PatchF32(image, 0xA8, min_[1]);
    PatchF32(image, 0xAC, max_[1]);
    PatchF32(image, 0xB0, min_[2]);
    PatchF32(image, 0xB4, max_[2]);
    image[0xB8] = bones_;
    WriteU32(image.data() + 0xBC, l.stringArea);
    l.size = image.size();
    // The layout is optional; a caller that passes null gets just the image.
    if (layout) *layout = l;
    return image;
}

}  // namespace assetkit
