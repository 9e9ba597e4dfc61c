/*
 * Builds small input files in memory and groups them by the name of the fuzz target they are meant
 * for. Most helpers fill a writer or a description and let assetkit lay out the bytes; registry
 * stores, effect scripts, weapon tables and cell tables are put together here by hand. AllSeeds
 * gathers the helpers' lists, while CraftedInputs takes good data and bends its sizes. The helpers
 * share no state and use fixed values. A file's place in its list becomes the number in its name
 * on disk, so inserting one in the middle renames those after it.
 */
#include "tools/fuzzseeds/fuzzseeds.h"

#include <algorithm>
#include <cstdint>

#include "tools/assetkit/actr_writer.h"
#include "tools/assetkit/air_writer.h"
#include "tools/assetkit/cmes_writer.h"
#include "tools/assetkit/config_writer.h"
#include "tools/assetkit/level_writer.h"
#include "tools/assetkit/set_writer.h"
#include "tools/assetkit/font_writer.h"
#include "tools/assetkit/lips_writer.h"
#include "tools/assetkit/ltmx_writer.h"
#include "tools/assetkit/package_writer.h"
#include "tools/assetkit/save_writer.h"
#include "tools/assetkit/simd_writer.h"
#include "tools/assetkit/sound_stream_writer.h"
#include "tools/assetkit/sound_writer.h"
#include "tools/assetkit/stringtable_writer.h"
#include "tools/assetkit/subtitle_writer.h"
#include "tools/assetkit/texr_writer.h"

namespace fuzzseeds {
namespace {
using assetkit::Bytes;

// A mode byte that some targets read first, then the file.
Bytes WithMode(std::uint8_t mode, const Bytes& file) {
  Bytes b(file.size() + 1);
  b[0] = mode;
  for (size_t i = 0; i < file.size(); ++i) b[i + 1] = file[i];
  return b;
}

// Gives two actors: one with a parent and child node, moving keys, events and two segments, and
// one with a single bare node and one segment.
std::vector<Bytes> Actors() {
  using namespace assetkit;
  ActrWriter w;
  ActrNode root;
  root.name = "root";
  root.position = ActrKeyTrack::Keys({{0, {0, 0, 0}}, {10, {10, 0, 0}}});
  // AddNode returns the index that the next call takes as the parent, so root has to be added
  // before arm.
  const int r = w.AddNode(root);
  ActrNode arm;
  arm.name = "arm";
  arm.position = ActrKeyTrack::Constant(0, 0, 2);
  arm.events = {{0, "ANIMEVENT", "start"}, {5, "ANIMEFFECT", "end"}};
  w.AddNode(arm, r);
  // The shifts multiply by 1024: this segment's 10 << 10 is 10240, and the next one runs from 2048
  // to 4096.
  w.AddSegment({"walk", 0, 10 << 10, 0});
  w.AddSegment({"idle", 2 << 10, 4 << 10, 2048});
  w.SetBounds({-1, -1, -1}, {1, 1, 1});
  ActrWriter single;
  ActrNode only;
  only.name = "only";
  single.AddNode(only);
  single.AddSegment({"still", 0, 1 << 10, 0});
  return {w.Build(), single.Build()};
}

// A flat floor of 3 by 3 vertices at height 0 and 8 triangles, shared by the collision mesh seeds
// and the crafted grid.
assetkit::CmesGeometry Floor() {
  assetkit::CmesGeometry g;
  for (int z = 0; z <= 2; ++z)
    for (int x = 0; x <= 2; ++x) g.vertices.push_back({float(x), 0.f, float(z)});
  // Counts up across the whole floor, so the triangles carry materials 1 to 8 and no two are
  // alike.
  std::uint8_t material = 1;
  for (int z = 0; z < 2; ++z)
    for (int x = 0; x < 2; ++x) {
      // Vertices were pushed row by row along x, three to a row, so a vertex's index is z * 3 + x.
      // For x = 1, z = 1 the corners are 4, 5, 7 and 8, giving triangles 4-7-5 and 5-7-8. Both
      // wind the same way; swapping two indices would turn one of them over.
      const std::uint16_t a = static_cast<std::uint16_t>(z * 3 + x), b = a + 1, c = a + 3, d = a + 4;
      g.triangles.push_back({{a, c, b}, material++, 0});
      g.triangles.push_back({{b, c, d}, material++, 0});
    }
  return g;
}

// The same floor stored three ways: as a grid of 2 by 1 by 2 cells, as a tree, and as a hierarchy
// in which a grid part has a tree part as its child.
std::vector<Bytes> CollisionMeshes() {
  assetkit::CmesSubMesh sub;
  sub.geometry = Floor();
  // The middle count is left at its default.
  sub.cells[0] = 2, sub.cells[2] = 2;
  assetkit::CmesSubMesh treeSub;
  treeSub.geometry = Floor();
  treeSub.tree = true;
  sub.children.push_back(treeSub);
  return {assetkit::WriteCmesGrid(Floor(), 2, 1, 2), assetkit::WriteCmesTree(Floor()),
          assetkit::WriteCmesHierarchy({sub})};
}

// Repeatable filler instead of random numbers, so the seeds do not change from run to run. With
// mask 15 it starts 11, 0, 5, 10. The mask must be a run of low one bits for the values to cover
// the range up to it.
std::vector<std::uint32_t> Ramp(size_t n, std::uint32_t mask) {
  std::vector<std::uint32_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = std::uint32_t(i * 37u + 11u) & mask;
  return v;
}

assetkit::TexrWriter SmallTexture(std::int32_t w, std::int32_t h, std::uint32_t format, std::uint8_t levels,
                                  int frames) {
  assetkit::TexrWriter t(w, h, format, levels);
  // Only the two palette formats get a palette, with as many entries as their texels can index.
  if (format == assetkit::kTexr256Palette) t.SetPalette(Ramp(256, 0xFFFFFFFFu));
  if (format == assetkit::kTexr16Palette) t.SetPalette(Ramp(16, 0xFFFFFFFFu));
  // Texels of a palette format are indices, so the mask keeps them below the palette's size: 15
  // for 16 entries, 255 for 256. A format not named here is taken to have 16-bit texels.
  const std::uint32_t mask = format == assetkit::kTexr16Palette    ? 15u
                             : format == assetkit::kTexr256Palette ? 255u
                             : format == assetkit::kTexr8888ARGB   ? 0xFFFFFFFFu
                                                                   : 0xFFFFu;
  // The first argument grows by 40 a frame: 40, 80, 120. The frames share the same texels, and
  // TexelCount sets how many are handed over.
  for (int f = 0; f < frames; ++f) t.AddFrame(40 * (f + 1), Ramp(t.TexelCount(), mask));
  return t;
}

// Uses each of the five formats once, and between them one to three levels, one to three frames
// and a size, 3 by 2, that is not a power of two.
std::vector<Bytes> Textures() {
  using namespace assetkit;
  return {SmallTexture(4, 4, kTexr8888ARGB, 1, 1).Build(), SmallTexture(8, 4, kTexr256Palette, 3, 1).Build(),
          SmallTexture(3, 2, kTexr16Palette, 2, 2).Build(), SmallTexture(4, 4, kTexr4444ARGB, 2, 1).Build(),
          SmallTexture(2, 2, kTexr1555ARGB, 1, 3).Build()};
}

std::vector<Bytes> Fonts() {
  using namespace assetkit;
  FontWriter narrow(false, 16.0f, SmallTexture(16, 16, kTexr8888ARGB, 1, 1));
  FontWriter wide(true, 12.0f, SmallTexture(16, 16, kTexr8888ARGB, 1, 1));
  std::int32_t x = 0;
  // Four glyphs, 4 texels wide, fill the 16-texel row exactly: x runs 0, 4, 8, 12. The narrow font
  // takes the upper half of its texture and the wide one the lower half.
  for (std::uint32_t code : {32u, 65u, 98u, 160u}) {
    narrow.SetGlyph(code, {x, 0, 4, 8});
    wide.SetGlyph(code, {x, 8, 4, 8});
    x += 4;
  }
  // A code above 255, which goes into the wide font alone. Its 8 by 8 box lies in the upper half,
  // clear of the other wide glyphs.
  wide.SetGlyph(0x3042, {0, 0, 8, 8});
  return {narrow.Build(), wide.Build()};
}

std::vector<Bytes> LightMatrices() {
  using namespace assetkit;
  // Sixteen words make two blocks of eight, so the link to index 8 stays inside the array.
  std::vector<std::int32_t> octree(16, 0x00102030);
  octree[3] = std::int32_t(0x80000000u | 8);  // a link to the second block of eight
  // The number of values has to match the product of the three sizes: 2 * 3 * 2 is 12 and 3 * 1 *
  // 2 is 6.
  return {BuildDenseLightMatrix(2, 3, 2, Ramp(12, 0xFFFFFF), false),
          BuildDenseLightMatrix(3, 1, 2, Ramp(6, 0xFFFF), true), BuildOctreeLightMatrix(4, octree)};
}

std::vector<Bytes> Packages() {
  using namespace assetkit;
  std::vector<Bytes> out;
  PackageWriter plain(0x51);
  plain.AddFile("readme.txt", Bytes(100, 'a'));
  // The contents are filler and not a texture in spite of the tag; this seed is about the
  // package's own tables.
  plain.AddFile("data\\level.bin", Bytes(300, 7), {Tag("TEXR")});
  out.push_back(plain.Build());
  PackageWriter packed(0x52, 16);
  packed.SetFlags(kPackageFlagCopySoundBanks);
  packed.AddFile("a.smp", BuildSample16({0, 1000, -1000, 0}, 1, 22050), {Tag("SAMP")});
  packed.AddFile("b", Bytes(1, 0));
  out.push_back(packed.Build());
  // A package inside a package, with an ordinary file after it in the outer one.
  PackageWriter parent(0x53);
  PackageWriter child(0x54);
  child.AddFile("inner.txt", Bytes(40, 'i'));
  parent.AddPackage("child", child);
  parent.AddFile("outer.txt", Bytes(20, 'o'));
  out.push_back(parent.Build());
  PackageWriter tagged(0x55);
  tagged.AddFile("many.tag", Bytes(64, 1), {Tag("STAB"), Tag("FONT"), Tag("SET")});
  // A file of no bytes, placed after one with three tags.
  tagged.AddFile("empty", Bytes{});
  out.push_back(tagged.Build());
  return out;
}

// One table has an entry with a letter outside ASCII and a sound name; the other has no entries
// but still goes through Build.
std::vector<Bytes> StringTables() {
  assetkit::StringTableWriter one;
  one.Add("HELLO", u"Hello");
  one.Add("WORLD", u"W\u00f6rld", "world.smp");
  assetkit::StringTableWriter empty;
  return {one.Build(), empty.Build()};
}

std::vector<Bytes> Saves() {
  std::vector<Bytes> out;
  for (std::uint8_t mode = 0; mode < 4; ++mode) {
    // Modes 0 to 3 get bodies of 0, 8, 796 and 24 bytes, filled with 1 to 4. The mode byte goes in
    // front of the finished save file and is not part of it.
    Bytes body(mode == 2 ? 796 : 8 * mode, std::uint8_t(mode + 1));
    out.push_back(WithMode(mode, assetkit::SaveFile(body)));
  }
  return out;
}

std::vector<Bytes> LipSyncs() {
  assetkit::LipSyncDesc shapes;
  shapes.shapes = {0, 1, 2, 3, 2, 1};
  // Copied before values and extras are set, so the first description keeps shapes alone. The
  // three lists run side by side and need the same length, six here.
  assetkit::LipSyncDesc full = shapes;
  full.values = {10, 20, 30, 40, 50, 60};
  full.extras.assign(6, {1, 2, 3, 4, 5, 6, 7, 8});
  return {assetkit::BuildLipSync(shapes), assetkit::BuildLipSync(full)};
}

std::vector<Bytes> Samples() {
  using namespace assetkit;
  SampleDesc eight;
  eight.frames = 8;
  eight.bits = 8;
  // 8-bit PCM is unsigned with silence at 0x80, so these bytes swing around the middle. One byte
  // makes a frame, hence eight bytes for frames = 8.
  eight.pcm = Bytes{0x80, 0x90, 0xA0, 0x90, 0x80, 0x70, 0x60, 0x70};
  return {BuildSample16({0, 3000, 6000, 3000, 0, -3000}, 1, 22050),
          BuildSample16({0, 0, 1000, -1000, 2000, -2000}, 2, 44100, kSampleLoop), BuildSample(eight)};
}

std::vector<Bytes> Banks() {
  using namespace assetkit;
  BankSoundDesc layered;
  layered.nameCRC = StringCRC("shot");
  LayerDesc layer;
  layer.sampleCRC = StringCRC("a");
  layer.hasVolumeEnvelope = true;
  layer.volumeEnvelope.flags = kEnvOscillator | kEnvTriangle;
  layer.volumeEnvelope.rate = 2.0f;
  layer.volumeEnvelope.depth = 0.5f;
  layered.layers = {layer, layer};
  BankSoundDesc sequence;
  sequence.nameCRC = StringCRC("music");
  sequence.sequence = true;
  TrackDesc track;
  EventDesc event;
  // Refers to the layered sound by the CRC of its name. The second bank holds both sounds, so the
  // reference can be found there.
  event.entries.push_back({0.0f, 1, {StringCRC("shot")}});
  track.events.push_back(event);
  sequence.tracks.push_back(track);
  return {BuildBank({layered}, 1), BuildBank({layered, sequence}, 2)};
}

std::vector<Bytes> AudioStreams() {
  using namespace assetkit;
  AudioStreamDesc pcm;
  pcm.nameCRC = StringCRC("music.str");
  pcm.blockCount = 2;
  pcm.markers = {100, 2000};
  // Takes over the name, block count and markers, so the two streams differ just in buffer count
  // and flags.
  AudioStreamDesc looping = pcm;
  looping.bufferCount = 2;
  looping.flags = 0x1;
  // The mode byte has to fit what follows it: 0 and 0x20 go with single streams, 1 with an array
  // of them.
  return {WithMode(0, BuildAudioStream(pcm)), WithMode(0x20, BuildAudioStream(looping)),
          WithMode(1, BuildAudioStreamArray({pcm, looping}))};
}

std::vector<Bytes> Subtitles() {
  assetkit::SubtitleWriter w;
  // Start, then length: this line shows from 0 to 1500 and the next from 2000 to 2500, with a gap
  // between them.
  w.Add(0.0f, 1500.0f, {255, 255, 255, 255}, "First line", "second line");
  w.Add(2000.0f, 500.0f, {255, 0, 0, 128}, "Later");
  assetkit::SubtitleWriter none;
  return {w.Build(), none.Build()};
}

std::vector<Bytes> Sets() {
  using namespace assetkit;
  auto quad = [](float x, std::uint32_t colour) {
    SetRun run;
    // Two triangles without an index list, so the corners (1, 0) and (0, 1) appear twice. The
    // square reaches from x to x + 10.
    for (auto [dx, dz] : {std::pair{0.f, 0.f}, {1.f, 0.f}, {0.f, 1.f}, {1.f, 0.f}, {1.f, 1.f}, {0.f, 1.f}}) {
      ActrVertex v;
      v.x = x + dx * 10;
      v.z = dz * 10;
      v.ny = 1;
      v.diffuse = colour;
      run.vertices.push_back(v);
    }
    return run;
  };
  // Two cells of 20 units along x. The quad at -15 ends at -5, inside the first cell; those at 5
  // end at 15, inside the second.
  SetWriter grid({2, 1, 1}, {-20, -5, -5}, {20, 5, 5});
  grid.AddRun(0, 0, 0, 1, quad(-15, 0xFF808080));
  // Two runs share this cell, with different colours and a different fourth argument.
  grid.AddRun(1, 0, 0, 4, quad(5, 0x40800000));
  grid.AddRun(1, 0, 0, 2, quad(5, 0xFF008000));
  grid.SetBlock(2, Bytes(16, 7));
  SetWriter single({1, 1, 1}, {0, 0, 0}, {1, 1, 1});
  single.AddRun(0, 0, 0, 1, quad(0, 0xFFFFFFFF));
  return {grid.Build(), single.Build()};
}

std::vector<Bytes> Configs() {
  assetkit::ConfigValues defaults;
  assetkit::ConfigValues large;
  large.width = 1024;
  large.height = 768;
  return {assetkit::ConfigFile(defaults), assetkit::ConfigFile(large)};
}

std::vector<Bytes> RegistryStores() {
  const std::string store =
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Solvane\\Quellwick 2\\1.00]\n"
      "\"Location\"=\"/home/player/games/qw2\"\n"
      "\"Language\"=dword:00000409\n"
      "\n"
      "[HKEY_CURRENT_USER\\Other]\n"
      "\"Name\"=\"a \\\"quoted\\\" \\\\ text\"\n";
  return {Bytes(store.begin(), store.end()), Bytes{}};
}

// Effect scripts as the effect editor writes them: every end task, both time
// types, strings, floats and OR-ed constants.
std::vector<Bytes> EffectScripts() {
  // The number after an effect's kind matches its count of brace blocks: 2, 1 and 3. Keep the two
  // in step when adding a block.
  const std::string script =
      "\"sparks\" SPARKS 2 END 1.0000 TIME\n"
      " { 0.000 64 \"electric01.bmp\" 0.550 0.250 3 1 | 4 } \n"
      " { 1.000 32 \"electric01.bmp\" 0.250 0.250 1 TRUE } \n"
      "\"smoke\" SMOKE 1 LOOP 2.0000 PERCENTAGE\n"
      " { 0.000 -2 -2.5 } \n"
      "\"spray\" SPRAY 3 YOYO 0.5000 TIME\n"
      " { 0.000 1 } { 0.250 2 } { 0.400 3 } \n";
  return {Bytes(script.begin(), script.end()), Bytes{}};
}

// The compiled weapon tables: 22 name records of four 32-byte names, 22
// stats records of 22 words, 4 pickup records of two names.
std::vector<Bytes> WeaponTables() {
  Bytes names(22 * 128, 0), stats(22 * 88, 0), pickups(4 * 64, 0);
  const std::string model = "rifle_ak", texture = "t_metak47", clip = "m4_clip";
  // Record 10 starts at byte 1280 and its second name 32 bytes later. The buffers start as zeros
  // and the names are shorter than 32 bytes, so they end in a zero without one being written.
  std::copy(model.begin(), model.end(), names.begin() + 10 * 128);
  std::copy(texture.begin(), texture.end(), names.begin() + 10 * 128 + 32);
  std::copy(clip.begin(), clip.end(), pickups.begin() + 3 * 64);
  for (int k = 0; k < 22; ++k) {
    const uint32_t clipSize = 30, range = 0x457A0000u;  // 4000.0f
    for (int b = 0; b < 4; ++b) {
      // Words are stored low byte first whatever the host. Word 0 becomes 1E 00 00 00, and word 5,
      // at byte 20, becomes 00 00 7A 45.
      stats[size_t(k) * 88 + size_t(b)] = uint8_t(clipSize >> (8 * b));
      stats[size_t(k) * 88 + 20 + size_t(b)] = uint8_t(range >> (8 * b));
    }
  }
  return {names, stats, pickups};
}

// A table of the AI: two counts, then 0-ended 16-bit cells row by row.
Bytes CellTable(const std::vector<std::vector<std::string>>& rows) {
  Bytes out(16, 0);
  // The column count comes from the first row alone, so the other rows must be as long. With no
  // rows it is 0 and rows[0] is not touched.
  const uint32_t counts[2] = {uint32_t(rows.size()), rows.empty() ? 0u : uint32_t(rows[0].size())};
  // The counts sit at bytes 8 and 12, low byte first; the first 8 bytes stay zero.
  for (int i = 0; i < 2; ++i)
    for (int b = 0; b < 4; ++b) out[size_t(8 + 4 * i + b)] = uint8_t(counts[i] >> (8 * b));
  for (const auto& row : rows)
    for (const std::string& cell : row) {
      // A character becomes its byte and a zero, which suits plain ASCII. An empty cell is just
      // the two ending zeros.
      for (char ch : cell) out.push_back(uint8_t(ch)), out.push_back(0);
      out.push_back(0), out.push_back(0);
    }
  return out;
}

std::vector<Bytes> CellTables() {
  // Four rows of three cells: 13 characters and 12 endings at two bytes apiece, plus the 16-byte
  // head, make 66 bytes.
  return {CellTable({{"t", "", ""}, {"", "a", "b"}, {"r0", "1.5", "?"}, {"r1", "", "-2"}}),
          CellTable({{"title"}, {""}})};
}

std::vector<Bytes> Levels() {
  using namespace assetkit;
  LevelCondition condition;
  // Asks for node A, which the sector below contains, so the name can be found.
  condition.expression.operands.push_back({0, {"NodeExists", {"A"}}, nullptr, 0});
  condition.actions.push_back({"DebugEcho", {"hello"}});
  LevelNode cond;
  cond.kind = "condition";
  cond.name = "C";
  cond.hasCondition = true;
  cond.condition = condition;
  LevelNode a;
  a.name = "A";
  a.hasClass = true;
  a.cls = {"DefaultEffectParticleSystem", 1, {}};
  LevelNode child;
  child.name = "Child";
  a.children = {child};
  LevelNode sphere;
  sphere.kind = "trigger_sphere";
  sphere.name = "S";
  sphere.record = TriggerSphereRecord(3.0f);
  Level level;
  LevelSector sector;
  sector.name = "World";
  sector.nodes = {a, cond, sphere};
  LevelSpriteSet set;
  set.sprites.resize(2);
  sector.spriteSets.push_back(set);
  // push_back stores a copy, so the sector needs its nodes and sprite sets before this.
  level.sectors.push_back(sector);
  Level empty;
  LevelSector world;
  world.name = "World";
  empty.sectors.push_back(world);
  // The same level goes out as text and as binary; the last one has a sector and nothing in it.
  return {WriteLevelText(level), WriteLevelBinary(level), WriteLevelText(empty)};
}

// A Basic pair of spheres on a ball joint with a gearbox, and a rope with a bounds body.
std::vector<Bytes> SimulationData() {
  assetkit::SimulationDataDesc pair;
  pair.geometry = {assetkit::SimSphere(5.0f, 2.0f), assetkit::SimBox(4.0f, 2.0f, 3.0f, 1.0f)};
  assetkit::SimBody a, b;
  b.position = {30, 0, 0, 1};
  // An index into the geometry list: body b uses the box.
  b.geometry = 1;
  pair.bodies = {a, b};
  assetkit::SimJoint joint;
  joint.body2 = 1;
  // Body b stands at x = 30, so -15 from it is x = 15. The anchors meet there if the first body is
  // at the origin.
  joint.anchor1 = {15, 0, 0, 1};
  joint.anchor2 = {-15, 0, 0, 1};
  pair.joints = {joint};
  assetkit::SimController gearbox;
  gearbox.params[30] = 1;
  gearbox.params[24] = 2;
  pair.controllers = {gearbox};
  // Copied once pair is complete, so the rope keeps its shapes, bodies and joint and drops the
  // gearbox.
  assetkit::SimulationDataDesc rope = pair;
  rope.type = 2;
  rope.controllers.clear();
  rope.boundsBody = true;
  return {assetkit::BuildSimulationData(pair), assetkit::BuildSimulationData(rope)};
}

// Route data: a row of nodes in one chunk, and two chunks joined by a route.
std::vector<Bytes> RouteData() {
  using namespace assetkit;
  assetkit::RouteData two = RouteRow(4);
  // 40 long around x = 20, this chunk ends at x = 40, where the second, centred on 60, begins.
  two.chunks[0].size = {40, 100, 10};
  two.chunks[0].centre = {20, 0, 0};
  RouteChunk second = two.chunks[0];
  second.centre = {60, 0, 0};
  second.centreNode = 6;
  two.chunks.push_back(second);
  // Nodes 4 to 7 stand at x = 45, 55, 65 and 75, inside the second chunk; its centre node 6 is the
  // one at 65. Slot 2 links to the node before and slot 3 to the one after, which the last node
  // lacks.
  for (int i = 4; i < 8; ++i) {
    RouteNode n;
    n.x = 5.0f + 10.0f * float(i);
    n.chunk = 1;
    n.neighbours[2] = i - 1;
    if (i < 7) n.neighbours[3] = i + 1;
    two.nodes.push_back(n);
  }
  // Node 4 already points back to node 3; this adds the way forward across the border.
  two.nodes[3].neighbours[3] = 4;
  // Indexed by chunk from, then chunk to. The way back is the way out reversed, and a chunk has no
  // route to itself.
  two.routes = {{{}, {{25, 0, 0}, {65, 0, 0}}}, {{{65, 0, 0}, {25, 0, 0}}, {}}};
  return {BuildRouteData(RouteRow(5)), BuildRouteData(two)};
}

}  // namespace

// The keys become folder names under the output folder, so they must match the targets' names. The
// map sorts them, and the order of this list has no effect.
std::map<std::string, std::vector<assetkit::Bytes>> AllSeeds() {
  return {
      {"fuzz_actr", Actors()},
      {"fuzz_cmes", CollisionMeshes()},
      {"fuzz_simd", SimulationData()},
      {"fuzz_texr", Textures()},
      {"fuzz_font", Fonts()},
      {"fuzz_ltmx", LightMatrices()},
      {"fuzz_package_reader", Packages()},
      {"fuzz_stringtable_loader", StringTables()},
      {"fuzz_save_reader", Saves()},
      {"fuzz_lipsync", LipSyncs()},
      {"fuzz_sound_samp", Samples()},
      {"fuzz_sound_bank", Banks()},
      {"fuzz_sound_astr", AudioStreams()},
      {"fuzz_subt", Subtitles()},
      {"fuzz_set", Sets()},
      {"fuzz_game_config", Configs()},
      {"fuzz_registry_store", RegistryStores()},
      {"fuzz_runtime_level", Levels()},
      {"fuzz_effect_script", EffectScripts()},
      {"fuzz_weapon_tables", WeaponTables()},
      {"fuzz_route_data", RouteData()},
      {"fuzz_ai_cell_tables", CellTables()},
  };
}

std::map<std::string, std::vector<assetkit::Bytes>> CraftedInputs() {
  // A grid with no cells along z and a million along x and y: no room for
  // cells is needed, yet a line query walked x by y.
  Bytes mesh = assetkit::WriteCmesGrid(Floor(), 2, 1, 2);
  // Overwrites the cell counts in the finished bytes. Their product is 0, while x times y is 2 to
  // the power 40. The offsets 32, 36 and 40 follow the grid layout and must move with it.
  assetkit::WriteU32(mesh.data() + 32, 1u << 20);
  assetkit::WriteU32(mesh.data() + 36, 1u << 20);
  assetkit::WriteU32(mesh.data() + 40, 0);
  // A hair-thin capsule a million units long marked to become spheres: a
  // thousand million of them, each attached after walking all before it.
  assetkit::SimulationDataDesc rod;
  // A length of 1.0e6 over a radius of 0.001 gives the thousand million. The flag set next is the
  // mark that asks for spheres.
  assetkit::SimGeometry capsule = assetkit::SimCapsule(0.001f, 1.0e6f, 1.0f);
  capsule.flags = 0x2;
  rod.geometry = {capsule};
  rod.bodies = {assetkit::SimBody{}};
  return {{"fuzz_cmes", {mesh}}, {"fuzz_simd", {assetkit::BuildSimulationData(rod)}}};
}

}  // namespace fuzzseeds
