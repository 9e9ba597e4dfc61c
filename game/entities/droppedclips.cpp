/*
 * Keeps falling magazines in a fixed array of slots, moves them by simple gravity against a ray
 * probe and draws them with a tint sampled once at the drop. SpawnClip claims a slot, Update moves
 * it and runs its timer down, and Render draws it while the timer is above zero. The surroundings
 * supply the pose, the probe and the model instance. A slot stays active after its timer has run
 * out, so once every slot has been used a new drop takes its place through FindOldestSlot.
 */
#include "game/entities/droppedclips.h"

#include "engine/actor/zactor.h"
#include "engine/display/renderstate.h"
#include "engine/display/view.h"
#include "engine/kernel/zkernel.h"
#include "game/audio/soundfxmanager.h"
#include "game/entities/lightnodes.h"
#include "game/fx/effectmanager.h"
#include "game/fx/effecttransform.h"
#include "game/shell/gamestate.h"
#include "game/world/worldquery.h"

CClipDropManager TheClipDropManager;

namespace {

// A negative kind counts as no weapon, which is also what a default ClipDropPose carries.
bool DropsNoClip(int32_t weaponKind) {
  switch (weaponKind) {
    case 5: case 6: case 13: case 20: case 21: return true;
    default: return weaponKind < 0;
  }
}

ClipDropSurroundings* gClipDropSurroundings = nullptr;

bool ProbeWorld(const ZVector& from, const ZVector& along, ClipDropHit* hit) {
  if (gClipDropSurroundings != nullptr) return gClipDropSurroundings->CastRay(from, along, hit);
  return ClipDropProbeWorld(from, along, hit);
}

}  // namespace

void SetClipDropSurroundings(ClipDropSurroundings* surroundings) { gClipDropSurroundings = surroundings; }
ClipDropSurroundings* TheClipDropSurroundings() { return gClipDropSurroundings; }

// The hit is written only on success; on a miss the caller's struct stays as it was.
bool ClipDropProbeWorld(const ZVector& from, const ZVector& along, ClipDropHit* hit) {
  WorldRay ray{from, along};
  WorldHit hits[1];
  if (RayCastWorld(&ray, COLLIDE_LANDSCAPE | COLLIDE_PROPS, 0, 1, hits, nullptr) <= 0) return false;
  hit->point = hits[0].contact.point;
  hit->material = hits[0].contact.materialB;
  return true;
}

namespace {

// The rotation starts as identity, so the effect still has a valid one when no surroundings are
// set.
void Splash(const ZVector& at) {
  if (ActiveEffectManager != nullptr) {
    ZQuaternion q{0, 0, 0, 1};
    if (gClipDropSurroundings != nullptr) gClipDropSurroundings->HeroRotation(&q);
    ActiveEffectManager->StartEffect("bulletsplash", new CFixedEffectTransform(at, q, ZVector{0, 0, -1, 1}), 1.0f);
  }
  if (TheSoundFXManager != nullptr) TheSoundFXManager->PlaySampleByCrc(zkStringCRC("s_ge_impactwater_00.wav"), 1.0f);
}

void Land(const ZVector& at) {
  if (TheSoundFXManager == nullptr) return;
  ZVector p = at;
  TheSoundFXManager->PlaySample3DByCrc(zkStringCRC("s_ge_ammoclipfall_00.wav"), &p, 1.0f, 0.0f, 0, 0,
                                       100.0f * WeaponSoundRange);
}

}  // namespace

// Expired clips go on counting below zero, so the one dead longest is taken before a visible one:
// of timers 12.0, -3.0 and -1.0 the slot at -3.0 wins.
int32_t CClipDropManager::FindOldestSlot() const {
  int32_t oldest = 0;
  float smallest = kLife + 1000.0f;
  for (int32_t i = 0; i < kClips; ++i)
    if (clips[i].timer < smallest) smallest = clips[i].timer, oldest = i;
  return oldest;
}

void CClipDropManager::TintFromLight(const int32_t in[3], uint8_t out[3]) {
  int32_t r = in[0], g = in[1], b = in[2];
  // Each step caps one channel and scales the other two with it, so the hue roughly holds
  // whichever is largest. A sample of 254, 100, 40 becomes 127, 50, 20, and the lift then gives
  // 127, 85, 70.
  if (r > 127) g = g * 127 / r, b = b * 127 / r, r = 127;
  if (g > 127) r = r * 127 / g, b = b * 127 / g, g = 127;
  if (b > 127) r = r * 127 / b, g = g * 127 / b, b = 127;
  const auto lift = [](int32_t c) { return uint8_t(c < 60 ? c / 2 + 60 : c); };
  out[0] = lift(r), out[1] = lift(g), out[2] = lift(b);
}

void CClipDropManager::SpawnClip(CharacterEntity* character) {
  ClipDropPose pose;
  if (character == nullptr || gClipDropSurroundings == nullptr || !gClipDropSurroundings->Pose(character, &pose)) return;
  SpawnClip(pose);
}

void CClipDropManager::SpawnClip(const ClipDropPose& pose) {
  if (DropsNoClip(pose.weaponKind)) return;
  int32_t slot = -1;
  for (int32_t i = 0; i < kClips && slot < 0; ++i)
    if (!clips[i].active) slot = i;
  // With no free slot the oldest clip is overwritten, so every field that matters is set afresh
  // below.
  if (slot < 0) slot = FindOldestSlot();
  DroppedClip& c = clips[slot];
  c.active = 1, c.falling = 1;
  c.clipModel = uint8_t(pose.clipModel);
  c.position = pose.position;
  c.rotation = pose.rotation;
  // A reused slot must not start with the fall speed of the clip before it.
  c.velocity = ZVector{0, 0, 0, 1};
  c.timer = kLife;
  int32_t rgb[3] = {0, 0, 0};
  if (CurrentLightNodes != nullptr && CurrentLightNodes->SampleLightMatrices(c.position, rgb)) {
    TintFromLight(rgb, c.colour);
  } else {
    c.colour[0] = c.colour[1] = c.colour[2] = 90;
  }
}

void CClipDropManager::Update(float dt) {
  for (DroppedClip& c : clips) {
    if (!c.active) continue;
    if (c.timer > 0.0f && c.falling) {
      // Speed changes before position. From rest with dt 0.02 the speed becomes -50, the step is 1
      // unit down and the probe reaches 2.5 units from the old position.
      c.velocity.y -= dt * kGravity;
      const ZVector old = c.position;
      c.position.x += dt * c.velocity.x;
      c.position.y += dt * c.velocity.y;
      c.position.z += dt * c.velocity.z;
      // The probe reaches beyond the step so a fast clip does not pass through the floor.
      const ZVector along{2.5f * (c.position.x - old.x), 2.5f * (c.position.y - old.y),
                          2.5f * (c.position.z - old.z), 0.0f};
      ClipDropHit hit;
      if (ProbeWorld(old, along, &hit)) {
        // These two materials do not stop the clip: falling stays set and it sinks on through the
        // surface.
        if (hit.material == 10 || hit.material == 45) {
          Splash(hit.point);
        } else {
          // The clip rests where this frame's step left it; only the sound uses the hit point.
          c.falling = 0;
          // A whole number of degrees from 0 to 359, in radians. The new rotation replaces the
          // dropped one, so the clip lies without tilt.
          const float heading = float(zRandom() % 360) * 0.017453292f;
          zQuaternionFromAnglesXYZ(&c.rotation, 0.0f, heading, 0.0f);
          Land(hit.point);
        }
      }
    }
    // Runs for landed clips too, so the lifetime counts from the drop and not from the landing.
    c.timer -= dt;
  }
}

void CClipDropManager::Render() {
  for (DroppedClip& c : clips) {
    if (!c.active || !(c.timer > 0.0f)) continue;
    ZActorInstance* instance = gClipDropSurroundings != nullptr ? gClipDropSurroundings->ClipInstance(c.clipModel) : nullptr;
    if (instance == nullptr) continue;
    // The instance is looked up by model, so clips of one model may share it; the pose is
    // therefore written right before each draw.
    instance->position = c.position;
    ZQuaternion q = c.rotation;
    zQuaternionNormalise(&instance->orientation, &q);
    DrawClip(instance, c.colour[0], c.colour[1], c.colour[2]);
  }
}

void CClipDropManager::DrawClip(ZActorInstance* instance, int32_t red, int32_t green, int32_t blue) {
  if (instance == nullptr) return;
  zaUpdateActorInstance(instance, 1);
  // The view test needs the matrix updated just above, and leaves before the render state is
  // pushed, so push and pop stay paired.
  if (zdTestBoxInView(&instance->world, instance->boundsMin[0], instance->boundsMax[0], instance->boundsMin[1],
                      instance->boundsMax[1], instance->boundsMin[2], instance->boundsMax[2]) == 0)
    return;
  zdPushRenderState(ZRENDERSTATE_LIGHTING, 1, 0);
  int kept[4] = {0, 0, 0, 0};
  zaGetAmbientLight(kept);
  if (kept[0] != red || kept[1] != green || kept[2] != blue) zaSetAmbientLight(red, green, blue);
  zaDrawActorInstance(instance, 7, 6);
  zaSetAmbientLight(kept[0], kept[1], kept[2]);
  zdPopRenderState(ZRENDERSTATE_LIGHTING);
}
