// The demo's people: skeleton, skinned box body and animation sets.
#include "tools/demodata/demo_hero.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

#include "game/characters/animnames.h"

namespace demodata {

namespace {

using assetkit::ActrNode;
using assetkit::ActrWriter;

// Row-vector maths as the engine uses it: v' = v x M, rows are the images
// of the axes, "a then b" is a x b.
struct V3 {
  float x, y, z;
};
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
V3 normal(V3 a) {
  const float l = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
  return {a.x / l, a.y / l, a.z / l};
}
using M3 = std::array<std::array<float, 3>, 3>;
M3 mul(const M3& a, const M3& b) {
  M3 r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      float sum = 0;
      for (int k = 0; k < 3; ++k) sum += a[i][k] * b[k][j];
      r[i][j] = sum;
    }
  return r;
}
M3 transpose(const M3& a) {
  M3 r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i][j] = a[j][i];
  return r;
}
V3 times(V3 v, const M3& m) {
  return {v.x * m[0][0] + v.y * m[1][0] + v.z * m[2][0], v.x * m[0][1] + v.y * m[1][1] + v.z * m[2][1],
          v.x * m[0][2] + v.y * m[1][2] + v.z * m[2][2]};
}
constexpr M3 kIdentity = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
// The characters walk along their local -z (the engine's forward), so the
// figure, drawn below facing +z, is written turned half way round about y:
// the model faces -z, its right side at -x. Everything that hangs on its
// bones (the weapon in "rweapon", the head's facing) turns with it.
constexpr M3 kHalfTurn = {{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}};
V3 turned(V3 v) { return times(v, kHalfTurn); }

// A frame whose x axis runs along d.
M3 alongX(V3 d) {
  d = normal(d);
  const V3 ref = std::fabs(d.z) < 0.9f ? V3{0, 0, 1} : V3{0, 1, 0};
  const V3 y = normal(cross(ref, d));
  const V3 z = cross(d, y);
  return {{{d.x, d.y, d.z}, {y.x, y.y, y.z}, {z.x, z.y, z.z}}};
}

// A turn by angle about a world axis, in row form.
M3 turn(V3 a, float angle) {
  a = normal(a);
  const float c = std::cos(angle), s = std::sin(angle), t = 1 - c;
  const M3 column = {{{c + t * a.x * a.x, t * a.x * a.y - s * a.z, t * a.x * a.z + s * a.y},
                      {t * a.x * a.y + s * a.z, c + t * a.y * a.y, t * a.y * a.z - s * a.x},
                      {t * a.x * a.z - s * a.y, t * a.y * a.z + s * a.x, c + t * a.z * a.z}}};
  return transpose(column);
}

// The quaternion whose engine matrix is m (the engine's own conversion).
std::array<float, 4> quaternionOf(const M3& M) {
  std::array<float, 4> q{};  // x, y, z, w
  const float trace = (M[1][1] + M[2][2]) + M[0][0];
  if (trace > 0.0f) {
    const float s = std::sqrt(trace + 1.0f), f = 0.5f / s;
    q = {(M[2][1] - M[1][2]) * f, (M[0][2] - M[2][0]) * f, (M[1][0] - M[0][1]) * f, s / 2.0f};
  } else {
    int axis = M[1][1] > M[0][0] ? (M[2][2] > M[1][1] ? 2 : 1) : (M[2][2] > M[0][0] ? 2 : 0);
    const int i = axis, j = (axis + 1) % 3, k = (axis + 2) % 3;
    const float s = std::sqrt(M[i][i] - (M[j][j] + M[k][k]) + 1.0f), f = 0.5f / s;
    q[i] = s / 2.0f;
    q[3] = (M[k][j] - M[j][k]) * f;
    q[j] = (M[j][i] + M[i][j]) * f;
    q[k] = (M[k][i] + M[i][k]) * f;
  }
  return q;
}

struct Bone {
  const char* name;
  int parent;
  V3 at;          // bind position in the figure as drawn
  int towards;    // the node its x axis points at (-1: the parent's axes; -2: the model's)
};

// A standing figure drawn facing +z, its right side at +x (turned round when
// written); arms down, the right forearm held forward so that a weapon in
// "rweapon" points ahead.
const Bone kBones[] = {
    {"bip01", -1, {0, 95, 0}, -2},
    {"bip01 pelvis", 0, {0, 95, 0}, 2},
    {"bip01 spine", 1, {0, 105, 0}, 3},
    {"bip01 spine1", 2, {0, 120, 0}, 4},
    {"bip01 spine2", 3, {0, 135, 0}, 5},
    {"bip01 neck", 4, {0, 150, 0}, 6},
    {"bip01 head", 5, {0, 158, 0}, -1},
    {"bip01 l clavicle", 5, {-4, 147, 0}, 8},
    {"bip01 l upperarm", 7, {-19, 146, 0}, 9},
    {"bip01 l forearm", 8, {-21, 119, 0}, 10},
    {"bip01 l hand", 9, {-21, 95, 2}, 11},
    {"bip01 l finger0", 10, {-21, 87, 4}, -1},
    {"lweapon", 10, {-21, 90, 4}, -2},
    {"bip01 r clavicle", 5, {4, 147, 0}, 14},
    {"bip01 r upperarm", 13, {19, 146, 0}, 15},
    {"bip01 r forearm", 14, {21, 119, 0}, 16},
    {"bip01 r hand", 15, {21, 117, 24}, 17},
    {"bip01 r finger0", 16, {21, 116, 32}, -1},
    {"rweapon", 16, {21, 114, 28}, -2},
    {"bip01 l thigh", 1, {-10, 92, 0}, 20},
    {"bip01 l calf", 19, {-10, 50, 0}, 21},
    {"bip01 l foot", 20, {-10, 9, 0}, 22},
    {"bip01 l toe0", 21, {-10, 2, 13}, -1},
    {"bip01 r thigh", 1, {10, 92, 0}, 24},
    {"bip01 r calf", 23, {10, 50, 0}, 25},
    {"bip01 r foot", 24, {10, 9, 0}, 26},
    {"bip01 r toe0", 25, {10, 2, 13}, -1},
};
constexpr int kBoneCount = int(sizeof kBones / sizeof kBones[0]);

int boneIndex(const char* name) {
  for (int i = 0; i < kBoneCount; ++i)
    if (std::string(kBones[i].name) == name) return i;
  return -1;
}

// The bones' frames in the figure as drawn (facing +z).
std::vector<M3> drawnRotations() {
  std::vector<M3> w(kBoneCount);
  for (int i = 0; i < kBoneCount; ++i) {
    const Bone& b = kBones[i];
    if (b.towards >= 0) w[i] = alongX(kBones[b.towards].at - b.at);
    else if (b.towards == -1) w[i] = w[b.parent];
    else w[i] = kIdentity;
  }
  return w;
}

// One box of the body, skinned wholly to one bone.
struct BodyBox {
  const char* bone;
  V3 lo, hi;
  std::uint32_t colour;
};
using L = DemoCharacterLayout;
const BodyBox kBody[] = {
    {"bip01 pelvis", {-14, 85, -9}, {14, 105, 9}, L::kTrousersColour},
    {"bip01 spine", {-15, 105, -10}, {15, 120, 10}, L::kJacketColour},
    {"bip01 spine1", {-16, 120, -10}, {16, 135, 10}, L::kJacketColour},
    {"bip01 spine2", {-17, 135, -10}, {17, 150, 10}, L::kJacketColour},
    {"bip01 neck", {-4, 148, -4}, {4, 157, 4}, L::kSkinColour},
    {"bip01 head", {-8, 156, -9}, {8, 172, 9}, L::kSkinColour},
    {"bip01 head", {-8.5f, 171, -9.5f}, {8.5f, 178, 9.5f}, L::kDarkColour},  // hair
    {"bip01 head", {-2, 162, 9}, {2, 167, 12}, L::kSkinColour},            // the nose shows the facing
    {"bip01 l upperarm", {-24, 119, -4}, {-15, 146, 4}, L::kJacketColour},
    {"bip01 l forearm", {-25, 95, -4}, {-17, 119, 4}, L::kJacketColour},
    {"bip01 l hand", {-24, 86, -2}, {-18, 95, 5}, L::kSkinColour},
    {"bip01 r upperarm", {15, 119, -4}, {24, 146, 4}, L::kJacketColour},
    {"bip01 r forearm", {17, 114, -4}, {25, 122, 24}, L::kJacketColour},
    {"bip01 r hand", {18, 112, 23}, {24, 120, 32}, L::kSkinColour},
    {"bip01 l thigh", {-16, 50, -7}, {-4, 92, 7}, L::kTrousersColour},
    {"bip01 l calf", {-15, 9, -6}, {-5, 50, 6}, L::kTrousersColour},
    {"bip01 l foot", {-15, 0, -6}, {-5, 9, 16}, L::kDarkColour},
    {"bip01 r thigh", {4, 50, -7}, {16, 92, 7}, L::kTrousersColour},
    {"bip01 r calf", {5, 9, -6}, {15, 50, 6}, L::kTrousersColour},
    {"bip01 r foot", {5, 0, -6}, {15, 9, 16}, L::kDarkColour},
};

// The armour vest: a little wider than the trunk's boxes all round, so that
// it shows over the jacket it is drawn on.
const BodyBox kArmour[] = {
    {"bip01 spine", {-16.5f, 104, -11.5f}, {16.5f, 121, 11.5f}, L::kArmourColour},
    {"bip01 spine1", {-17.5f, 119, -11.5f}, {17.5f, 136, 11.5f}, L::kArmourColour},
    {"bip01 spine2", {-18.5f, 134, -11.5f}, {18.5f, 149, 11.5f}, L::kArmourColour},
};

// Faces -x, +x, -y, +y, -z, +z, corners in order round each; corner bit 1
// takes x from hi, bit 2 y, bit 4 z.
constexpr int kFaces[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
constexpr float kNormals[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};

void addBox(assetkit::ActrSoftSkin& skin, const BodyBox& b, std::uint8_t slot, std::uint32_t jacket) {
  for (int f = 0; f < 6; ++f)
    for (int k : {0, 1, 2, 0, 2, 3}) {
      const int c = kFaces[f][k];
      assetkit::ActrSkinVertex v;
      const V3 at = turned({c & 1 ? b.hi.x : b.lo.x, c & 2 ? b.hi.y : b.lo.y, c & 4 ? b.hi.z : b.lo.z});
      const V3 normal = turned({kNormals[f][0], kNormals[f][1], kNormals[f][2]});
      v.x = at.x, v.y = at.y, v.z = at.z;
      v.nx = normal.x, v.ny = normal.y, v.nz = normal.z;
      v.weights = {1, 0, 0};
      v.bones = {std::uint8_t(slot * 3), 0, 0, 0};
      v.diffuse = b.colour == L::kJacketColour ? jacket : b.colour;
      skin.vertices.push_back(v);
    }
}

// The body as soft skin: one material, one run per group of at most 16
// bones (the limit of a run's palette).
assetkit::ActrSoftSkin bodySkin(CharacterBody body, std::uint32_t jacket) {
  assetkit::ActrSoftSkin skin;
  skin.boneWeights = 1;
  assetkit::ActrMaterial material;
  assetkit::ActrRun run;
  std::size_t runStart = 0;
  auto closeRun = [&]() {
    if (skin.vertices.size() == runStart) return;
    run.vertexCount = std::uint16_t(skin.vertices.size() - runStart);
    run.primitiveCount = std::uint16_t(run.vertexCount / 3);
    material.runs.push_back(run);
    run = assetkit::ActrRun{};
    runStart = skin.vertices.size();
  };
  const bool armour = body == CharacterBody::Armour;
  const BodyBox* const first = armour ? std::begin(kArmour) : std::begin(kBody);
  const BodyBox* const last = armour ? std::end(kArmour) : std::end(kBody);
  for (const BodyBox* box = first; box != last; ++box) {
    const BodyBox& b = *box;
    const std::string bone = b.bone;
    if (body == CharacterBody::RightArm && bone.find("bip01 r ") != 0) continue;
    const std::uint8_t index = std::uint8_t(boneIndex(b.bone));
    auto slot = std::find(run.bones.begin(), run.bones.end(), index);
    if (slot == run.bones.end()) {
      if (run.bones.size() == 16) closeRun();
      run.bones.push_back(index);
      slot = run.bones.end() - 1;
    }
    addBox(skin, b, std::uint8_t(slot - run.bones.begin()), jacket);
  }
  closeRun();
  skin.materials.push_back(material);
  skin.classMaterials = {1, 0, 0};
  return skin;
}

// How a segment moves the body, from its name.
enum class Motion { Breathe, Gait, Fire, Reload, Swap, Throw, Roll, Fall, Land, Hit, Death, Surrender, Kick };

bool has(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

Motion motionOf(const std::string& n) {
  if (has(n, "death")) return Motion::Death;
  if (has(n, "surrender")) return Motion::Surrender;
  if (has(n, "grenade")) return Motion::Throw;
  if (has(n, "reload")) return Motion::Reload;
  if (has(n, "fire")) return Motion::Fire;
  if (has(n, "holster") || has(n, "draw")) return Motion::Swap;
  if (has(n, "roll")) return Motion::Roll;
  if (has(n, "fall")) return Motion::Fall;
  if (has(n, "land")) return Motion::Land;
  if (has(n, "hit") || has(n, "flinch")) return Motion::Hit;
  if (has(n, "doorkick")) return Motion::Kick;
  for (const char* gait : {"walk", "jog", "run", "shuffle", "limp", "sidestep", "strafe", "dodge", "turnonspot"})
    if (has(n, gait)) return Motion::Gait;
  return Motion::Breathe;
}

constexpr float kDeg = 3.14159265f / 180.0f;
constexpr V3 kPitch = {1, 0, 0};  // turns about the model's x axis swing limbs forward and back
constexpr V3 kRoll = {0, 0, 1};

struct Turn {
  int bone;
  V3 axis;
  float angle;
};
struct Pose {
  std::vector<Turn> turns;
  float drop = 0;  // how far the pelvis sinks
};

// 0 at the ends of the segment, 1 at the share `peak` of its length.
float bump(float t, float peak) { return t <= peak ? t / peak : (1 - t) / (1 - peak); }

Pose poseOf(const std::string& name, float t) {
  static const int pelvis = boneIndex("bip01 pelvis"), spine1 = boneIndex("bip01 spine1"),
                   lThigh = boneIndex("bip01 l thigh"), rThigh = boneIndex("bip01 r thigh"),
                   lCalf = boneIndex("bip01 l calf"), rCalf = boneIndex("bip01 r calf"),
                   lArm = boneIndex("bip01 l upperarm"), rArm = boneIndex("bip01 r upperarm"),
                   rFore = boneIndex("bip01 r forearm");
  Pose p;
  const float wave = std::sin(2 * 3.14159265f * t);
  switch (motionOf(name)) {
    case Motion::Breathe:
      p.turns.push_back({spine1, kPitch, 3 * kDeg * bump(t, 0.5f)});
      break;
    case Motion::Gait: {
      const float amplitude = has(name, "run") || has(name, "jog") ? 35 : has(name, "turnonspot") ? 10 : 22;
      p.turns.push_back({lThigh, kPitch, amplitude * kDeg * wave});
      p.turns.push_back({rThigh, kPitch, -amplitude * kDeg * wave});
      p.turns.push_back({lCalf, kPitch, 0.6f * amplitude * kDeg * std::max(0.0f, wave)});
      p.turns.push_back({rCalf, kPitch, 0.6f * amplitude * kDeg * std::max(0.0f, -wave)});
      p.turns.push_back({lArm, kPitch, -0.6f * amplitude * kDeg * wave});
      p.drop = 3 * std::fabs(wave);
      break;
    }
    case Motion::Fire:
      p.turns.push_back({rArm, kPitch, 10 * kDeg * bump(t, 0.15f)});
      break;
    case Motion::Reload:
      p.turns.push_back({lArm, kPitch, -40 * kDeg * bump(t, 0.4f)});
      p.turns.push_back({rFore, kRoll, 20 * kDeg * bump(t, 0.5f)});
      break;
    case Motion::Swap:
      p.turns.push_back({rArm, kPitch, 45 * kDeg * bump(t, 0.5f)});
      break;
    case Motion::Throw:
      p.turns.push_back({rArm, kPitch, (t < 0.5f ? 80.0f * bump(t, 0.35f) : -60.0f * bump(t, 0.65f)) * kDeg});
      break;
    case Motion::Roll:
      p.turns.push_back({spine1, kPitch, -60 * kDeg * bump(t, 0.5f)});
      p.drop = 50 * bump(t, 0.5f);
      break;
    case Motion::Fall:
      p.turns.push_back({lArm, kPitch, -70 * kDeg * bump(t, 0.25f)});
      p.turns.push_back({rArm, kPitch, -70 * kDeg * bump(t, 0.25f)});
      break;
    case Motion::Land:
      p.turns.push_back({lThigh, kPitch, -30 * kDeg * bump(t, 0.25f)});
      p.turns.push_back({rThigh, kPitch, -30 * kDeg * bump(t, 0.25f)});
      p.drop = 25 * bump(t, 0.25f);
      break;
    case Motion::Hit:
      p.turns.push_back({spine1, kPitch, 15 * kDeg * bump(t, 0.2f)});
      break;
    case Motion::Death: {
      // Falls on his back: the body turns about the hips as they sink.
      const float down = std::min(1.0f, t / 0.6f);
      p.turns.push_back({pelvis, kPitch, -85 * kDeg * down});
      p.drop = 80 * down;
      break;
    }
    case Motion::Surrender:
      p.turns.push_back({lArm, kRoll, -150 * kDeg});
      p.turns.push_back({rArm, kRoll, 150 * kDeg});
      break;
    case Motion::Kick:
      p.turns.push_back({rThigh, kPitch, -70 * kDeg * bump(t, 0.4f)});
      break;
  }
  // Crouched animations bend the knees and lower the body.
  if (has(name, "_c_") && motionOf(name) != Motion::Death) {
    p.turns.push_back({lThigh, kPitch, -50 * kDeg});
    p.turns.push_back({rThigh, kPitch, -50 * kDeg});
    p.turns.push_back({lCalf, kPitch, 80 * kDeg});
    p.turns.push_back({rCalf, kPitch, 80 * kDeg});
    p.drop += 30;
  }
  return p;
}

std::vector<std::string> uniqueNames(const char* const* names, int count) {
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i)
    if (std::find(out.begin(), out.end(), names[i]) == out.end()) out.push_back(names[i]);
  return out;
}

// Where within a segment the keys lie.
constexpr float kKeyTimes[] = {0, 0.2f, 0.4f, 0.6f, 0.8f, 1};

// The frame of a share of a segment of that many frames.
int frameAt(float t, int frames) { return int(std::lround(t * float(frames - 1))); }

// A key between two neighbours of its own value says nothing: the track
// interpolates the same value across the gap. Most nodes stand still in most
// segments, so this keeps the tracks short.
template <std::size_t N>
std::vector<std::pair<std::uint16_t, std::array<float, N>>> withoutRepeats(
    const std::vector<std::pair<std::uint16_t, std::array<float, N>>>& keys) {
  auto same = [](const std::array<float, N>& a, const std::array<float, N>& b) {
    for (std::size_t c = 0; c < N; ++c)
      if (std::fabs(a[c] - b[c]) > 1e-5f) return false;
    return true;
  };
  std::vector<std::pair<std::uint16_t, std::array<float, N>>> out;
  for (std::size_t k = 0; k < keys.size(); ++k) {
    const bool inner = k > 0 && k + 1 < keys.size();
    if (inner && same(keys[k - 1].second, keys[k].second) && same(keys[k].second, keys[k + 1].second)) continue;
    out.push_back(keys[k]);
  }
  return out;
}

}  // namespace

const std::vector<std::string>& CharacterNodeNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (const Bone& b : kBones) n.push_back(b.name);
    return n;
  }();
  return names;
}

std::vector<std::string> HeroSegmentNames() {
  std::vector<std::string> names = uniqueNames(kHeroAnimNames, kHeroAnimCount);
  for (const char* extra : {"shotgun_reload_start", "shotgun_reload_loop", "shotgun_reload_end"}) names.push_back(extra);
  return names;
}

std::vector<std::string> EnemySegmentNames() { return uniqueNames(kEnemyAnimNames, kEnemyAnimCount); }

int SegmentFrames(const std::string& name) {
  // Castrel's quick draw after the gun duel is no weapon swap: it lasts long
  // enough for a player who shoots as soon as he sees it to shoot first.
  if (name == "drawgun") return 60;
  switch (motionOf(name)) {
    case Motion::Gait:
      return has(name, "run") || has(name, "jog") ? 24 : 36;
    case Motion::Reload:
      return 40;
    case Motion::Death:
    case Motion::Roll:
    case Motion::Throw:
      return 30;
    case Motion::Swap:
    case Motion::Land:
      return 20;
    case Motion::Breathe:
      return 60;
    default:
      return 16;
  }
}

namespace {

bool endsWith(const std::string& s, const char* tail) {
  const std::string t = tail;
  return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

// The way a segment covers, in model space.
V3 segmentTravel(const std::string& name) {
  // The body a shotgun throws back: the slide's start and flight carry it
  // 350 units backwards (the reach the game tests for a wall before it lets
  // a body slide), and a body that met the wall sinks down it to the floor.
  if (name == "e_g_s_death_sl_start") return {0, 0, 150};
  if (name == "e_g_s_death_sl") return {0, 0, 200};
  if (name == "e_g_s_death_sl_downwall") return {0, -30, 0};
  // Units a second, over the segment's frames (sixty a second).
  float speed = 0.0f;
  if (motionOf(name) == Motion::Gait)
    speed = has(name, "run") ? 350.0f : has(name, "limp") || has(name, "shuffle") ? 100.0f : 150.0f;
  else if (motionOf(name) == Motion::Roll)
    speed = 250.0f;
  if (speed == 0.0f || has(name, "turnonspot")) return {0, 0, 0};
  const float d = speed * float(SegmentFrames(name)) / 60.0f;
  // Forward is -z; the figure's right side is at -x (east), its left at +x (west).
  // A limp favours a leg; it still goes forward.
  if (has(name, "limp")) return {0, 0, -d};
  if (endsWith(name, "_b")) return {0, 0, d};
  if (endsWith(name, "_r") || endsWith(name, "_e")) return {-d, 0, 0};
  if (endsWith(name, "_l") || endsWith(name, "_w")) return {d, 0, 0};
  return {0, 0, -d};
}

}  // namespace

std::vector<std::pair<int, std::string>> SegmentEvents(const std::string& name) {
  const int n = SegmentFrames(name);
  auto at = [n](float t) { return frameAt(t, n); };
  switch (motionOf(name)) {
    case Motion::Fire:
      // The uzi's burst from cover is one animation with a shot for each
      // round of the burst.
      if (name == "p_1h_s_wb_popout_uzi_fire")
        return {{1, "fire"}, {2, "eject"}, {at(0.35f), "fire"}, {at(0.35f) + 1, "eject"}, {at(0.7f), "fire"},
                {at(0.7f) + 1, "eject"}};
      return {{1, "fire"}, {2, "eject"}};
    case Motion::Reload:
      // Shell by shell the hero's code counts the shells; a reload event
      // would fill the whole clip at once.
      if (has(name, "shotgun")) return {};
      return {{at(0.15f), "dropclip"}, {at(0.3f), "attachclip"}, {at(0.7f), "detachclip"}, {at(0.7f), "reload"}};
    case Motion::Swap:
      return {{at(0.5f), has(name, "holster") ? "holster" : "draw"}};
    case Motion::Throw:
      // The hero carries fire bombs as well as grenades: his crouched throw
      // lets go of a fire bomb, the standing ones of a grenade.
      if (name == "p_g_c_grenade") return {{at(0.5f), "molotov"}};
      return {{at(0.5f), "grenade"}};
    case Motion::Roll:
      return {{n - 2, "endofroll"}};
    case Motion::Kick:
      // The foot's knock on the door (a sound that would ring on, cut as the
      // leg comes back) and the plaster dust it shakes loose.
      return {{at(0.4f), "kick"},
              {at(0.4f), "playsfx s_ge_impactgeneric_00.wav 0.8 0 1 0"},
              {at(0.4f), std::string(kAnimEffectEvent) + "plasterdust 1.5 0"},
              {at(0.9f), "stopsfx s_ge_impactgeneric_00.wav"}};
    case Motion::Gait:
      return {{at(0.25f), "footstep"}, {at(0.75f), "footstep"}};
    case Motion::Death:
      // The body's thud as it comes down.
      return {{at(0.8f), "playsfx s_ge_impactgeneric_00.wav 0.6 0 0 0"}};
    default:
      return {};
  }
}

namespace {
ActrWriter makeCharacterModel(const std::vector<std::string>& segments, CharacterBody body, std::uint32_t jacket,
                              SegmentTravel travel) {
  ActrWriter w;
  // The bones as written: the drawn frames and places turned round.
  const std::vector<M3> drawn = drawnRotations();
  std::vector<M3> bind;
  std::vector<V3> place;
  for (int i = 0; i < kBoneCount; ++i) bind.push_back(mul(drawn[std::size_t(i)], kHalfTurn)), place.push_back(turned(kBones[i].at));
  // Where each segment starts, and its poses at the key times.
  std::vector<int> starts, lengths;
  std::vector<std::vector<Pose>> poses(segments.size());
  int next = 0;
  for (std::size_t s = 0; s < segments.size(); ++s) {
    starts.push_back(next);
    lengths.push_back(SegmentFrames(segments[s]));
    next += lengths.back();
    for (float t : kKeyTimes) poses[s].push_back(poseOf(segments[s], t));
  }

  const int stepNode = boneIndex(DemoCharacterLayout::kStepEventNode);
  const int eventNode = boneIndex(DemoCharacterLayout::kEventNode);
  for (int i = 0; i < kBoneCount; ++i) {
    const Bone& b = kBones[i];
    const M3 parent = b.parent >= 0 ? bind[b.parent] : kIdentity;
    const V3 parentAt = b.parent >= 0 ? place[std::size_t(b.parent)] : V3{0, 0, 0};
    ActrNode node;
    node.name = b.name;
    node.type = 1;
    node.boneIndex = std::uint32_t(i);
    const V3 local = times(place[std::size_t(i)] - parentAt, transpose(parent));
    // The local orientation of each key: the bind turn with this bone's
    // turns of the pose added after it, seen from the parent's bind frame.
    std::vector<std::pair<std::uint16_t, std::array<float, 4>>> keys;
    std::vector<std::pair<std::uint16_t, std::array<float, 3>>> positions;
    bool moves = false, shifts = false;
    for (std::size_t s = 0; s < segments.size(); ++s) {
      for (std::size_t k = 0; k < std::size(kKeyTimes); ++k) {
        // The pose's turns are about the drawn figure's axes; turn the result round.
        M3 world = drawn[std::size_t(i)];
        for (const Turn& t : poses[s][k].turns)
          if (t.bone == i) world = mul(world, turn(t.axis, t.angle)), moves = true;
        std::array<float, 4> q = quaternionOf(mul(mul(world, kHalfTurn), transpose(parent)));
        // Neighbouring keys on the same side of the sphere interpolate the short way.
        if (!keys.empty()) {
          const auto& prev = keys.back().second;
          if (q[0] * prev[0] + q[1] * prev[1] + q[2] * prev[2] + q[3] * prev[3] < 0)
            for (float& c : q) c = -c;
        }
        const std::uint16_t frame = std::uint16_t(starts[s] + frameAt(kKeyTimes[k], lengths[s]));
        keys.push_back({frame, q});
        if (b.parent == 0 && std::string(b.name) == "bip01 pelvis") {
          const float drop = poses[s][k].drop;
          shifts = shifts || drop != 0;
          positions.push_back({frame, {local.x, local.y - drop, local.z}});
        }
      }
    }
    if (!moves) keys.resize(1);
    node.orientation = assetkit::ActrOrientationTrack::Keys(withoutRepeats(keys));
    node.position = shifts ? assetkit::ActrKeyTrack::Keys(withoutRepeats(positions))
                           : assetkit::ActrKeyTrack::Constant(local.x, local.y, local.z);
    // The inverse of the bone's bind matrix: take away its position, then its turn.
    const M3 inverse = transpose(bind[i]);
    const V3 at = place[std::size_t(i)];
    const V3 t = times(V3{-at.x, -at.y, -at.z}, inverse);
    node.inverseBind = {inverse[0][0], inverse[0][1], inverse[0][2], 0, inverse[1][0], inverse[1][1], inverse[1][2], 0,
                        inverse[2][0], inverse[2][1], inverse[2][2], 0, t.x, t.y, t.z, 1};
    if (i == stepNode || i == eventNode)
      for (std::size_t s = 0; s < segments.size(); ++s)
        for (const auto& [frame, keyword] : SegmentEvents(segments[s])) {
          if ((keyword == "footstep") != (i == stepNode)) continue;
          // An effect the animation starts is an event of its own name.
          const std::string effect = kAnimEffectEvent;
          if (keyword.rfind(effect, 0) == 0)
            node.events.push_back({starts[s] + frame, "ANIMEFFECT", keyword.substr(effect.size())});
          else
            node.events.push_back({starts[s] + frame, "ANIMEVENT", keyword});
        }
    w.AddNode(std::move(node), b.parent);
  }
  // The "motion" node carries the ground a segment covers (its position
  // keys are the model-space way gone since the segment's start): the game
  // moves the people it does not steer by it.
  {
    ActrNode motion;
    motion.name = "motion";
    motion.type = 0;
    std::vector<std::pair<std::uint16_t, std::array<float, 3>>> keys;
    for (std::size_t s = 0; s < segments.size(); ++s) {
      V3 way = segmentTravel(segments[s]);
      float own[3];
      if (travel != nullptr && travel(segments[s], own)) way = V3{own[0], own[1], own[2]};
      keys.push_back({std::uint16_t(starts[s]), {0, 0, 0}});
      keys.push_back({std::uint16_t(starts[s] + lengths[s] - 1), {way.x, way.y, way.z}});
    }
    motion.orientation = assetkit::ActrOrientationTrack::Keys({{0, {0, 0, 0, 1}}});
    motion.position = assetkit::ActrKeyTrack::Keys(keys);
    w.AddNode(std::move(motion), 0);
  }
  for (std::size_t s = 0; s < segments.size(); ++s)
    w.AddSegment({segments[s], starts[s] << 10, (starts[s] + lengths[s] - 1) << 10, 0});
  w.SetBoneCount(std::uint8_t(kBoneCount));
  w.SetBounds({-40, 0, -40}, {40, DemoCharacterLayout::kHeight, 40});
  if (body != CharacterBody::None) w.SetSoftSkin(bodySkin(body, jacket));
  return w;
}
}  // namespace

ActrWriter CharacterModel(const std::vector<std::string>& segments, CharacterBody body, std::uint32_t jacket,
                          SegmentTravel travel) {
  // Most worlds' packages carry the same people (the hero, the vessel, the
  // guards), and a model's skeleton takes every pose of every segment: each
  // is made once per run of the generator and copied after that.
  using Key = std::tuple<std::vector<std::string>, CharacterBody, std::uint32_t, SegmentTravel>;
  static std::mutex lock;
  static std::map<Key, ActrWriter> made;
  Key key{segments, body, jacket, travel};
  std::lock_guard<std::mutex> hold(lock);
  auto found = made.find(key);
  if (found == made.end()) found = made.emplace(std::move(key), makeCharacterModel(segments, body, jacket, travel)).first;
  return found->second;
}

}  // namespace demodata
