// The props a cut-scene hangs on its puppets' bones; see cutsceneentity.h.
#include <cctype>
#include <cmath>
#include <cstring>

#include "engine/actor/zactor.h"
#include "engine/kernel/zkernel.h"
#include "game/entities/cutsceneentity.h"
#include "game/world/worldsector.h"

// Two names end in a space, which is part of the comparison; one prop is
// listed twice. Where the puppet is not named, it is the scene's puppet whose
// name the prop's name carries (the weapon of "mediumdemonl1s1" is
// "pistolmediumdemonl1s1"; the heroes' puppets put "player" before theirs).
const CutsceneAttachmentEntry kCutsceneAttachmentTable[] = {
    {"pistolmediumdemonl1s1", "mediumdemonl1s1", "rweapon"},
    {"pistodreskol1s3", "playerdreskol1s3", "rweapon"},
    {"pistolfenlwadl1s3", nullptr, "rweapon"},
    {"grellshotgunl1s3", nullptr, "rweapon"},
    {"pistodreskol1s4", nullptr, "rweapon"},
    {"pistolfenwaldl1s4", nullptr, "rweapon"},
    {"pistolmiravell1s4", nullptr, "rweapon"},
    {"pistoldreskol1s6", nullptr, "rweapon"},
    {"pistolfenwaldl1s6", nullptr, "rweapon"},
    {"pistolmiravell1s6", nullptr, "rweapon"},
    {"pistolmediumdemonl1s6", nullptr, "rweapon"},
    {"pistoldreskol2s3", nullptr, "rweapon"},
    {"fenwaldpistoll2s4", nullptr, "rweapon"},
    {"dreskopistoll2s4", nullptr, "rweapon"},
    {"russ1pistoll2s4", nullptr, "rweapon"},
    {"russ2pistoll2s4", nullptr, "rweapon"},
    {"pistoldreskol2s5", nullptr, "rweapon"},
    {"pistolfenwaldl2s5", nullptr, "rweapon"},
    {"rpgl2s6", nullptr, "rweapon"},
    {"rpgl2s7", nullptr, "rweapon"},
    {"pistoldreskol2s7", nullptr, "rweapon"},
    {"commandofenwaldl2s7", nullptr, "rweapon01"},
    {"pistol_russthug1l3s3", nullptr, "rweapon"},
    {"pistol_russthug2l3s3", nullptr, "rweapon"},
    {"ak47_heavyrussian1l3s5 ", nullptr, "rweapon"},
    {"ak47_heavyrussian2l3s5 ", nullptr, "rweapon"},
    {"ak-47heavyruss1l3s6", nullptr, "rweapon"},
    {"ak-47heavyruss2l3s6", nullptr, "rweapon"},
    {"pistol_russianthug1l3s6", nullptr, "rweapon"},
    {"pistol_russianthug2l3s6", nullptr, "rweapon"},
    {"pistol_fenwaldl3s6", nullptr, "rweapon01"},
    {"pistoldreskow1s1t1", nullptr, "rweapon"},
    {"pistolfenwaldw1s1t1", nullptr, "rweapon"},
    {"pistoldreskow1s1t2", nullptr, "rweapon"},
    {"pistolfenwaldw1s1t2", nullptr, "rweapon"},
    {"pistoldreskow1s3t1", nullptr, "rweapon"},
    {"pistolfenwaldw1s3t1", nullptr, "rweapon"},
    {"pistoldreskow1_s3_t2", nullptr, "rweapon"},
    {"shotgungrellw1_s3_t2", nullptr, "rweapon"},
    {"pistol221", nullptr, "rweapon"},
    {"pistol222", nullptr, "rweapon"},
    {"pistoldreskow3_s1_t1", nullptr, "rweapon"},
    {"pistolfenwaldw3_s1_t1", nullptr, "rweapon"},
    {"dreskopistol321", nullptr, "rweapon"},
    {"pistol_t1l3s3", nullptr, "rweapon"},
    {"fenwaldpistol331", nullptr, "rweapon"},
    {"pistoldreskow1s3t1", nullptr, "rweapon"},
    {"pistolfenwald_w3s3t2", nullptr, "rweapon"},
    {"pistoldresko_w3s3t2", nullptr, "rweapon"},
    {"playerdresko_w4s1t1_psg1", nullptr, "rweapon"},
    {"playerfenwald_w4s1t1_pistol", nullptr, "rweapon"},
    {"playermiravel_w4s1t1_binoculars", nullptr, "lweapon"},
    {"playerdresko_w5s1t1_psg", nullptr, "rweapon"},
    {"pistolfenwald_w5s1t1", nullptr, "rweapon"},
    {"fenwaldpistol_w5s2t1", nullptr, "rweapon"},
    {"pistolfenwaldw5_s3_t1", nullptr, "rweapon"},
    {"pistoldreskow5_s3_t1", nullptr, "rweapon"},
    {"w4s3_kl_sniper", nullptr, "rweapon"},
    {"w4s3_kl_enforcer", nullptr, "rweapon"},
    {"w4s3_km_sniper", nullptr, "rweapon"},
    {"w4s3_km_enforcer", nullptr, "rweapon"},
    {"w4s3_ns_sniper", nullptr, "rweapon"},
    {"w4s3_ns_enforcer", nullptr, "rweapon"},
};
// Derived from the table, so that a new row is searched without further changes.
const int32_t kCutsceneAttachmentCount = int32_t(sizeof kCutsceneAttachmentTable / sizeof kCutsceneAttachmentTable[0]);

namespace {

constexpr float kDegrees = 0.017453292f;

// Cuts the name to fit, and size includes the closing zero. The cast matters because tolower is
// undefined for negative char values.
void lowerCase(const char* in, char* out, size_t size) {
  size_t i = 0;
  for (; in[i] != 0 && i + 1 < size; ++i) out[i] = char(std::tolower(static_cast<unsigned char>(in[i])));
  out[i] = 0;
}

// strncpy writes no closing zero when the source fills the space, so the last byte is set by hand;
// at most 31 characters are kept.
void copyName(char (&to)[32], const char* from) {
  std::strncpy(to, from, sizeof to - 1);
  to[sizeof to - 1] = 0;
}

// The turn about z each rotation mode gives the attached prop's root.
float modeTurn(int32_t mode) {
  // Modes 0 and 3 turn the same way. Mode 1 gives 45 degrees, about 0.785 radians, and a mode
  // outside the table gives no turn.
  static const float kTurns[4] = {-45.0f, 45.0f, 0.0f, -45.0f};
  return mode >= 0 && mode < 4 ? kTurns[mode] * kDegrees : 0.0f;
}

// Hands the prop's transform to its model instance and then updates it, so position and rotation
// must be final before the call.
void placeInstance(PropEntity* prop) {
  ZActorInstance* instance = prop->m_instance;
  if (instance == nullptr || instance->model == nullptr) return;
  instance->position = prop->transform.position;
  instance->orientation = prop->transform.rotation;
  instance->scale = prop->transform.scale;
  zaUpdateActorInstance(instance, 1);
}

}  // namespace

// Decides by name whether this puppet holds the prop. The puppet's name is compared as it stands,
// while the prop's is lowered first, so callers should pass it in lower case.
bool CutscenePuppetCarries(const CutsceneAttachment& a, const char* puppetName) {
  if (puppetName == nullptr || puppetName[0] == 0) return false;
  // A name from the table, or one stored by CarryAttachments when it bound the record, has to
  // match exactly. A record therefore stays with the first puppet that took it.
  if (a.puppetName[0] != 0) return std::strcmp(a.puppetName, puppetName) == 0;
  if (a.prop == nullptr) return false;
  // The puppet "playerfenwaldl1s6" is cut to "fenwaldl1s6", which is found in the prop name
  // "pistolfenwaldl1s6".
  const char* stem = std::strncmp(puppetName, "player", 6) == 0 ? puppetName + 6 : puppetName;
  // A short stem would match props of other puppets.
  if (std::strlen(stem) < 4) return false;
  char propName[sizeof a.prop->m_name + 1];
  lowerCase(a.prop->m_name, propName, sizeof propName);
  // A prop bearing the puppet's own name would contain the stem as well, so equal names are ruled
  // out first.
  return std::strcmp(propName, puppetName) != 0 && std::strstr(propName, stem) != nullptr;
}

// Builds the list anew from the entities in the scene's sector. Earlier records are wiped,
// bindings included, and without a sector the list stays empty.
void CCutsceneEntity::BuildAttachments() {
  m_attachmentCount = 0;
  for (CutsceneAttachment& a : m_attachments) a = CutsceneAttachment{};
  if (sector == nullptr) return;
  for (GameEntity* e : sector->entities) {
    auto* prop = dynamic_cast<PropEntity*>(e);
    // The cast gives null for entities that are not props, and the scene itself must not become
    // its own attachment.
    if (prop == nullptr || prop == this) continue;
    char name[sizeof prop->m_name + 1];
    lowerCase(prop->m_name, name, sizeof name);
    for (int32_t i = 0; i < kCutsceneAttachmentCount; ++i) {
      const CutsceneAttachmentEntry& entry = kCutsceneAttachmentTable[i];
      if (std::strcmp(name, entry.prop) != 0) continue;
      // Further matches past the tenth are ignored.
      if (m_attachmentCount >= kMaxAttachments) return;
      CutsceneAttachment& a = m_attachments[m_attachmentCount++];
      a.prop = prop;
      if (entry.puppet != nullptr) copyName(a.puppetName, entry.puppet);
      copyName(a.boneName, entry.bone);
      // A pending record has not met its puppet yet; CarryAttachments clears this when it first
      // binds the prop.
      a.pending = 1;
      // The first matching row wins, so a name listed twice still yields one record per prop.
      break;
    }
  }
}

// A record takes three matching calls to get going. The first binds it and clears pending, the
// second binds it again with fresh offsets and makes it active, and from the third on the prop
// follows the bone. The puppet must not be null once a record matches.
void CCutsceneEntity::CarryAttachments(PropEntity* puppet, const char* puppetName) {
  for (int32_t i = 0; i < m_attachmentCount; ++i) {
    CutsceneAttachment& a = m_attachments[i];
    if (!CutscenePuppetCarries(a, puppetName)) continue;
    if (a.active) {
      // If the puppet lacked the bone when bound, the prop is left where it stands.
      if (a.bone == nullptr) continue;
      ZVector at;
      zaNodePointToWorld(puppet->m_instance, a.bone, &at, nullptr);
      // The offset is added along the world axes and does not turn with the bone. A prop bound at
      // x 12 to a bone at x 10 stands at 17 when the bone reaches 15.
      a.prop->transform.position = ZVector{at.x + a.offsetX, at.y + a.offsetY, at.z + a.offsetZ, 1.0f};
      // With both positions equal, being carried does not show up as a move of the prop.
      a.prop->transform.previousPosition = a.prop->transform.position;
      continue;
    }
    // Binding: the bone of the puppet's model, where it and the prop stand now.
    if (a.puppetName[0] == 0) copyName(a.puppetName, puppetName);
    a.puppet = puppet;
    a.puppetNode = puppet->m_instance != nullptr ? puppet->m_instance->nodes : nullptr;
    // A puppet without an instance or nodes leaves the bone null, and the users of the record test
    // for that.
    a.bone = a.puppetNode != nullptr ? zaFindNode(a.puppetNode, a.boneName) : nullptr;
    if (a.bone != nullptr) {
      ZVector at;
      zaNodePointToWorld(puppet->m_instance, a.bone, &at, nullptr);
      a.boneX = at.x, a.boneY = at.y, a.boneZ = at.z;
      // Keeps the distance between prop and bone at the time of binding, so that the prop does not
      // jump onto the bone.
      a.offsetX = a.prop->transform.position.x - at.x;
      a.offsetY = a.prop->transform.position.y - at.y;
      a.offsetZ = a.prop->transform.position.z - at.z;
    } else if (a.pending) {
      // Reported while the record is pending, which is true just for the first binding, so the
      // message does not repeat.
      zkPrintf("CCutsceneEntity: [%s] has no bone \"%s\" for [%s]\n", puppet->m_name, a.boneName, a.prop->m_name);
    }
    // Our models carry no attachment words: the prop hangs enabled and
    // unturned (the mode without a turn).
    a.disabled = 0;
    a.rotationMode = 2;
    // Set even when no bone was found: PoseAttachments then still animates and places the prop,
    // but leaves its rotation alone.
    a.bound = 1;
    a.active = 1;
    // A fresh record follows from the next frame.
    if (a.pending) a.active = 0, a.pending = 0;
  }
}

// Runs the props' own animation at the scene's time and turns them with their bones. Positions
// come from CarryAttachments, so that should run first for the prop to be drawn at the bone's
// current place.
void CCutsceneEntity::PoseAttachments() {
  // Frames are counted in steps of 1/1024 of m_time, so a time of 1.5 gives frame 1536.
  const int32_t frame = int32_t(m_time * 1024.0f);
  for (int32_t i = 0; i < m_attachmentCount; ++i) {
    CutsceneAttachment& a = m_attachments[i];
    if (!a.bound || a.pending) continue;
    ZActorInstance* instance = a.prop->m_instance;
    if (instance == nullptr || instance->model == nullptr) continue;
    zaSetNodeAnimationFrame(instance, nullptr, frame, 1);
    if (a.bone != nullptr && a.puppet != nullptr && a.puppet->m_instance != nullptr) {
      // The bone's world rotation replaces the prop's own on each call.
      zaGetNodeWorldQuaternion(a.puppet->m_instance, a.bone, &a.prop->transform.rotation);
      if (instance->nodes != nullptr) {
        // The vector holds the axis in x, y and z and the angle in radians in w.
        const ZVector axis{0.0f, 0.0f, 1.0f, modeTurn(a.rotationMode)};
        ZQuaternion q;
        zQuaternionFromAxisAngle(&q, &axis);
        // The mode's turn goes onto the prop's root node, which keeps it apart from the rotation
        // copied from the bone.
        zaSetNodeOffsetRotation(instance->nodes, &q);
      }
    }
    placeInstance(a.prop);
  }
}
