// The weapons' demo data.
#include "tools/demodata/demo_weapons.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <deque>

#include "game/characters/animnames.h"
#include "game/characters/weapontables.h"
#include "tools/assetkit/actr_writer.h"
#include "tools/assetkit/cmes_writer.h"
#include "tools/assetkit/texr_writer.h"
#include "tools/demodata/demo_hero.h"

namespace demodata {

namespace {

// The casings by casing kind.
const char* const kCasingModels[3] = {"shells\\models\\brass_shell_casing.obe", "shells\\models\\shotgun_shell.obe",
                                      "shells\\models\\chaingun_shell_casing.obe"};
const char* const kCasingTextures[2] = {"shells\\textures\\shell_casing.bmp", "shells\\textures\\shotgun_casing.bmp"};
// Sounds of the hero's weapons and steps in the generic sound package.
const char* const kHeroSounds[] = {"s_ge_45cfire_00.wav",    "s_ge_mp5fire_00.wav",    "s_ge_45creload_00.wav",
                                   "s_ge_mp5reload_00.wav",  "s_ge_holstergun_00.wav", "s_ge_fs_concrete_00.wav",
                                   "s_ge_impactgeneric_00.wav", "s_ge_dreskohit_00.wav", "s_ge_targetlock_00.wav",
                                   // the fire bomb's burst and its fire
                                   "s_molotov_explode.wav", "s_burning_loop.wav"};

// Copies a name into storage that lasts as long as the program, so the pointer put in a NeededFile
// stays good after the caller's own string is gone. A text kept twice takes up two entries.
const char* keep(const std::string& s) {
  static std::deque<std::string> names;  // a deque never moves what it holds
  names.push_back(s);
  return names.back().c_str();
}

// Long guns (told by their model's name) are drawn longer.
bool isLongGun(const std::string& model) {
  // A plain search for the piece anywhere in the name, with case respected. gunModel and
  // gunCollision both ask here, so a new kind of long gun needs its piece of name in this one
  // list.
  for (const char* p : {"shotgun", "smg_mp5", "rifle", "sniper", "chaingun", "tactical_smg", "aug", "flintlock"})
    if (model.find(p) != std::string::npos) return true;
  return false;
}

// Opposite corners of an upright box; lo must not exceed hi on an axis, or the faces built from it
// turn inside out.
struct Box {
  float lo[3], hi[3];
};

// The corners of each face, in order round its edge. Bits 0, 1 and 2 of a corner's number choose
// hi instead of lo in x, y and z, so corner 6 is low x, high y, high z. The order makes the cross
// product of a face's first two edges point out of the box.
constexpr int kFaces[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
// One outward direction for each row of kFaces, in the same order: -x, +x, -y, +y, -z, +z.
constexpr float kNormals[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};

// A rigid model of boxes in one colour, with marker nodes under its root.
assetkit::ActrWriter boxModel(const char* root, const std::vector<Box>& boxes, std::uint32_t colour,
                              const std::vector<std::pair<const char*, std::array<float, 3>>>& markers) {
  assetkit::ActrWriter w;
  assetkit::ActrNode node;
  node.name = root;
  node.type = 2;
  node.hasMesh = true;
  // The bounds start inside out, so the first box replaces both ends. An empty list of boxes would
  // leave them that way.
  std::array<float, 3> lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
  for (const Box& b : boxes) {
    // A face is cut into two triangles along its corners 0 and 2. Vertices are not shared, as each
    // face needs its own normal for flat shading, so a box takes 36 of them.
    for (int f = 0; f < 6; ++f)
      for (int k : {0, 1, 2, 0, 2, 3}) {
        const int c = kFaces[f][k];
        assetkit::ActrVertex v;
        // Corner 5, for example, has bits 0 and 2 set: high x, low y, high z.
        v.x = c & 1 ? b.hi[0] : b.lo[0], v.y = c & 2 ? b.hi[1] : b.lo[1], v.z = c & 4 ? b.hi[2] : b.lo[2];
        v.nx = kNormals[f][0], v.ny = kNormals[f][1], v.nz = kNormals[f][2];
        v.diffuse = colour;
        node.mesh.vertices.push_back(v);
      }
    for (int a = 0; a < 3; ++a) lo[std::size_t(a)] = std::min(lo[std::size_t(a)], b.lo[a]), hi[std::size_t(a)] = std::max(hi[std::size_t(a)], b.hi[a]);
  }
  assetkit::ActrMaterial material;
  assetkit::ActrRun run;
  // The counts are 16 bits wide, which holds 1820 boxes of 36 vertices. A gun of two boxes gives
  // 72 vertices and 24 triangles.
  run.vertexCount = std::uint16_t(node.mesh.vertices.size());
  run.primitiveCount = std::uint16_t(run.vertexCount / 3);
  material.runs.push_back(run);
  node.mesh.materials.push_back(material);
  node.mesh.classMaterials = {1, 0, 0};
  // The root goes in first and is node 0, which gunModel relies on; its index is then the parent
  // of the markers.
  const int r = w.AddNode(node);
  for (const auto& [name, at] : markers) {
    assetkit::ActrNode m;
    m.name = name;
    m.position = assetkit::ActrKeyTrack::Constant(at[0], at[1], at[2]);
    m.orientation = assetkit::ActrOrientationTrack::Keys({{0, {0, 0, 0, 1}}});
    w.AddNode(m, r);
  }
  // The bounds cover the boxes alone; a marker may lie outside them, as the bottle's flame does.
  w.SetBounds(lo, hi);
  return w;
}

// The animations of the hero that the gun in his hand plays along: the
// shotgun's pump after a shot from cover and at the end of a reload, the
// revolver's after a shot from cover. Looked up by weapon kind.
constexpr int kGunActionFrames = 16;
// A gun's normal and first-person models both match, so both get the same animations. The position
// of a name in the list decides which frames it gets in gunModel; other guns get an empty list.
std::vector<std::string> weaponActions(const std::string& model) {
  const auto of = [&](WeaponKind kind) {
    const WeaponNameRecord& n = kBuiltInWeaponNames[kind];
    return model == n.model || model == n.hiresModel;
  };
  std::vector<std::string> names;
  if (of(WK_SHOTGUN_12GAUGE))
    for (int id : {HeroAnim::p_2h_s_wb_popout_shotgun_fire, HeroAnim::p_2h_s_shotgun_reload_end,
                   HeroAnim::p_2h_s_wb_shotgun_reload_end})
      names.push_back(kHeroAnimNames[id]);
  if (of(WK_ENFORCER)) names.push_back(kHeroAnimNames[HeroAnim::p_1h_s_wb_popout_rev_fire]);
  return names;
}

// A gun along +z from the hand: body, grip, and the muzzle at its front.
assetkit::ActrWriter gunModel(const std::string& model, bool hires) {
  const bool longGun = isLongGun(model);
  // A long gun reaches from -18 to 45 and a short one from -4 to 16. The first-person body is a
  // little thicker, 3.6 across against 3.
  const float front = longGun ? 45.0f : 16.0f, back = longGun ? -18.0f : -4.0f, half = hires ? 1.8f : 1.5f;
  std::vector<Box> boxes = {{{-half, 0, back}, {half, 4.5f, front}}, {{-1.2f, -7, -3}, {1.2f, 0, 1}}};
  if (longGun) boxes.push_back({{-1.2f, -6, 10}, {1.2f, 0, 14}});  // the fore grip or the clip
  const std::uint32_t colour = model.find("gold") != std::string::npos ? 0xFF706010u : hires ? 0xFF383838u : 0xFF282828u;
  // The marker names repeat kMuzzleNode and kEjectNode of DemoWeaponLayout and must change with
  // them. The muzzle sits on the body's front face.
  assetkit::ActrWriter w = boxModel("gun", boxes, colour, {{"muzzle", {0, 2.5f, front}}, {"shell", {2, 3, 4}}});
  // The guns that follow the hero's action: each such animation of his is
  // a kick back of the whole gun under the same name.
  const std::vector<std::string> actions = weaponActions(model);
  if (!actions.empty()) {
    std::vector<std::pair<std::uint16_t, std::array<float, 3>>> keys;
    // The actions lie one after another on a single track, 16 frames apiece. The second starts at
    // frame 16, is pushed back furthest at 19 and is at rest again at 31, so neighbouring actions
    // meet in the rest position.
    for (std::size_t i = 0; i < actions.size(); ++i) {
      const int start = int(i) * kGunActionFrames;
      keys.push_back({std::uint16_t(start), {0, 0, 0}});
      keys.push_back({std::uint16_t(start + 3), {0, 0.5f, -3}});
      keys.push_back({std::uint16_t(start + kGunActionFrames - 1), {0, 0, 0}});
      // Segment times carry ten fraction bits while the keys above count whole frames: frames 16
      // to 31 become 16384 to 31744.
      w.AddSegment({actions[i], start << 10, (start + kGunActionFrames - 1) << 10, 0});
    }
    // Moving the root takes the muzzle and shell markers along, since they are its children.
    w.Node(0).position = assetkit::ActrKeyTrack::Keys(keys);
  }
  return w;
}

// The collision model of a gun: its body as a box tree.
assetkit::Bytes gunCollision(const std::string& model) {
  const bool longGun = isLongGun(model);
  // One box spans body and grip together, from the grip's foot at -7 to the top at 4.5. The front
  // and back repeat the numbers in gunModel and must follow them.
  const float lo[3] = {-1.5f, -7, longGun ? -18.0f : -4.0f}, hi[3] = {1.5f, 4.5f, longGun ? 45.0f : 16.0f};
  assetkit::CmesGeometry g;
  // The corners are numbered as kFaces expects. They can be shared here because no normals are
  // stored, so 8 vertices serve 12 triangles.
  for (int i = 0; i < 8; ++i) g.vertices.push_back({i & 1 ? hi[0] : lo[0], i & 2 ? hi[1] : lo[1], i & 4 ? hi[2] : lo[2]});
  for (const auto& face : kFaces) {
    g.triangles.push_back({{std::uint16_t(face[0]), std::uint16_t(face[1]), std::uint16_t(face[2])}});
    g.triangles.push_back({{std::uint16_t(face[0]), std::uint16_t(face[2]), std::uint16_t(face[3])}});
  }
  return assetkit::WriteCmesTree(g);
}

// A small texture in one colour (the models are coloured by their vertices).
assetkit::TexrWriter plainTexture(const std::string& name) {
  // The name's checksum picks the colour, so a file looks the same on each run. Six bits go to a
  // channel, which keeps it between 0x30 and 0x6F.
  const std::uint32_t h = assetkit::StringCRC(name);
  const std::uint32_t colour = 0xFF000000u | (0x30u + (h & 0x3Fu)) << 16 | (0x30u + ((h >> 8) & 0x3Fu)) << 8 |
                               (0x30u + ((h >> 16) & 0x3Fu));
  assetkit::TexrWriter t(8, 8, assetkit::kTexr8888ARGB);
  t.AddFrame(0, std::vector<std::uint32_t>(64, colour));
  return t;
}

// The crosshair pictures: white marks on a clear ground, 32 x 32; the
// drawing colours them.
assetkit::TexrWriter crosshairTexture(const std::string& name) {
  constexpr int n = 32;
  // The clear texels are white too, with zero alpha, so smoothing at a mark's edge does not mix in
  // a dark colour.
  std::vector<std::uint32_t> texels(n * n, 0x00FFFFFFu);
  const bool sub = name.find("_sub") != std::string::npos;
  // Colours the texels whose centres lie within half the width of the radius, measured from the
  // picture's middle: ring(5, 1.5f) covers distances from 4.25 to 5.75.
  auto ring = [&](float radius, float width) {
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        const float d = std::hypot(float(x) + 0.5f - n / 2.0f, float(y) + 0.5f - n / 2.0f);
        if (std::fabs(d - radius) <= width / 2) texels[std::size_t(y * n + x)] = 0xFFFFFFFFu;
      }
  };
  // Draws four marks pointing at the middle, two texels thick because the middle of 32 falls
  // between 15 and 16. ticks(2, 12) fills 2 to 11 and, mirrored, 20 to 29.
  auto ticks = [&](int from, int to) {
    for (int t = from; t < to; ++t)
      for (int w : {15, 16}) {
        texels[std::size_t(w * n + t)] = texels[std::size_t(w * n + (n - 1 - t))] = 0xFFFFFFFFu;
        texels[std::size_t(t * n + w)] = texels[std::size_t((n - 1 - t) * n + w)] = 0xFFFFFFFFu;
      }
  };
  auto dot = [&]() {
    for (int y = 15; y <= 16; ++y)
      for (int x = 15; x <= 16; ++x) texels[std::size_t(y * n + x)] = 0xFFFFFFFFu;
  };
  // These are tests of how the name begins. The "guncrosshairloc" test must come before
  // "guncrosshair", which would match it as well.
  if (name.rfind("cross-tri", 0) == 0) {
    // A triangle in rows 2 to 9, growing from one texel to seven: at y = 7 it covers columns 13 to
    // 19.
    for (int y = 0; y < 8; ++y)
      for (int x = 16 - y / 2; x < 16 + y / 2 + 1; ++x) texels[std::size_t((y + 2) * n + x)] = 0xFFFFFFFFu;
  } else if (name.rfind("guncrosshairloc", 0) == 0) {
    ring(5, 1.5f);
    dot();
  } else if (name.rfind("guncrosshair", 0) == 0) {
    ticks(sub ? 6 : 2, 12);
    dot();
  } else if (name.rfind("lockon", 0) == 0) {
    ring(sub ? 10 : 13, 2);
  } else if (name.rfind("shotguncrosshairloc", 0) == 0) {
    ring(8, 1.5f);
  } else {
    ring(sub ? 11 : 14, 1.5f);
    ticks(sub ? 5 : 2, 7);
  }
  assetkit::TexrWriter t(n, n, assetkit::kTexr8888ARGB);
  t.AddFrame(0, texels);
  return t;
}

// A compiled table: the records as the game lays them out, little-endian.
template <typename Record, std::size_t N>
assetkit::Bytes tableBytes(const Record (&records)[N]) {
  static_assert(std::endian::native == std::endian::little, "the tables are written as the game's memory holds them");
  // The parameter is a reference to the array, so sizeof gives all N records. The records must be
  // plain data, since a pointer in one would be written as a bare address.
  assetkit::Bytes b(sizeof records);
  std::memcpy(b.data(), records, sizeof records);
  return b;
}

bool addActor(assetkit::PackageWriter& package, const char* file, const assetkit::ActrWriter& model) {
  return package.AddFile(file, model.Build(), {assetkit::Tag("ACTR")});
}

}  // namespace

void AppendWeaponFiles(std::vector<NeededFile>& files) {
  const char* pkg = DemoWeaponLayout::kPackage;
  std::vector<std::string> seen;
  // Lists a file once; the first call settles its kind, and so which maker AddWeaponFile uses for
  // it.
  auto add = [&](const std::string& file, const char* kind) {
    if (std::find(seen.begin(), seen.end(), file) != seen.end()) return;  // two kinds may share a texture
    seen.push_back(file);
    files.push_back({pkg, keep(file), kind});
  };
  for (const char* table : DemoWeaponLayout::kTableFiles) add(table, "WEAPONTABLE");
  for (const WeaponNameRecord& a : kBuiltInWeaponNames) {
    // An empty name means that the weapon has no such part, and no file is listed for it.
    if (a.model[0] != '\0') {
      add(std::string("models\\") + a.model + ".obe", "WEAPON");
      add(std::string("collision\\") + a.model + ".obe", "WEAPONCMES");
    }
    if (a.texture[0] != '\0') add(std::string("textures\\") + a.texture + ".bmp", "WEAPONTEX");
    if (a.hiresModel[0] != '\0') add(std::string("hiresweapons\\") + a.hiresModel + ".obe", "WEAPONHI");
    if (a.hiresTexture[0] != '\0') add(std::string("hiresweapons\\textures\\") + a.hiresTexture + ".bmp", "WEAPONTEX");
  }
  for (const AmmoPickupRecord& a : kBuiltInAmmoPickups) {
    add(std::string("ammo pickups\\models\\") + a.model + ".obe", "AMMO");
    add(std::string("ammo pickups\\textures\\") + a.texture + ".bmp", "WEAPONTEX");
  }
  for (const char* m : kCasingModels) add(m, "CASING");
  for (const char* t : kCasingTextures) add(t, "WEAPONTEX");
  // These names are constants that outlive the list and belong to other packages, so they go in
  // directly, without keep or the check for repeats.
  for (const char* t : DemoWeaponLayout::kCrosshairTextures) files.push_back({"general\\effects", t, "CROSSHAIR"});
  files.push_back({"general\\effects", DemoCharacterLayout::kStuntArmModel, "STUNTARM"});
  files.push_back({"general\\effects", "molotov_thrown.obe", "FIREBOMB"});
  // AddWeaponFile does not take the kind "SAMP"; these entries pass on to the general sound case
  // in demodata.cpp.
  for (const char* s : kHeroSounds) files.push_back({"general\\genericsound", s, "SAMP"});
}

// A false result has two meanings, told apart by handled: true means that the file was ours and
// could not be added, false that another group should be asked.
bool AddWeaponFile(assetkit::PackageWriter& package, const NeededFile& f, bool* handled) {
  const std::string kind = f.kind, file = f.file;
  *handled = true;
  // The model name between the folder and ".obe".
  const std::size_t slash = file.rfind('\\'), dot = file.rfind('.');
  // A name without a folder works too, because npos + 1 wraps to 0: "lockon.bmp" gives "lockon",
  // and a table's name without a dot comes out whole.
  const std::string model = file.substr(slash + 1, dot - slash - 1);
  if (kind == "WEAPONTABLE") {
    // The table is chosen by its place in kTableFiles, so that order must stay names, stats,
    // pickups.
    if (file == DemoWeaponLayout::kTableFiles[0]) return package.AddFile(file, tableBytes(kBuiltInWeaponNames));
    if (file == DemoWeaponLayout::kTableFiles[1]) return package.AddFile(file, tableBytes(kBuiltInWeaponStats));
    return package.AddFile(file, tableBytes(kBuiltInAmmoPickups));
  }
  if (kind == "WEAPON" || kind == "WEAPONHI") return addActor(package, f.file, gunModel(model, kind == "WEAPONHI"));
  if (kind == "WEAPONCMES") return package.AddFile(f.file, gunCollision(model), {assetkit::Tag("CMES")});
  // The whole path goes in, not the bare name, so the folder also counts towards the colour.
  if (kind == "WEAPONTEX") return assetkit::AddTexture(package, f.file, plainTexture(file));
  if (kind == "AMMO") return addActor(package, f.file, boxModel("clip", {{{-1.5f, -4, -1}, {1.5f, 4, 1}}}, 0xFF484020u, {}));
  if (kind == "CASING")
    return addActor(package, f.file, boxModel("casing", {{{-0.4f, -0.4f, -1}, {0.4f, 0.4f, 1}}}, 0xFF806020u, {}));
  if (kind == "CROSSHAIR") return assetkit::AddTexture(package, f.file, crosshairTexture(file));
  if (kind == "STUNTARM") return addActor(package, f.file, CharacterModel(HeroSegmentNames(), CharacterBody::RightArm));
  // A green bottle whose neck carries the flame.
  if (kind == "FIREBOMB")
    return addActor(package, f.file,
                    boxModel("bottle", {{{-3, -3, -8}, {3, 3, 8}}}, 0xFF206020u, {{"flame_node", {0, 0, 10}}}));
  *handled = false;
  return false;
}

}  // namespace demodata
