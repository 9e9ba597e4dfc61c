// Lights: two rings (enabled and disabled) mirrored into the device's lights,
// an ambient colour, and lighting evaluated on the processor.
#include <cfloat>
#include <cmath>

#include "engine/actor/actor_internal.h"
#include "engine/display/zdisplay.h"
#include "engine/kernel/zkernel.h"

namespace {

// Keeps the stored lights as the master copy and repeats their state on the device when one
// exists. zaEnableLight moves a light between the two rings and keeps its flag and the enabled
// count in step with the move. The setters change the stored light and then send it whole through
// zaUploadLight, so zaRestoreDeviceLights can rebuild a new or reset device from the rings alone.
// zaEvaluateLighting walks the enabled ring and computes a colour from the same stored values
// without touching the device.
ZLight gActive, gInactive;  // ring sentinels
int gEnabledCount = 0;
int gAmbient[3] = {30, 30, 30};

void Empty(ZLight* s) { s->next = s->previous = s; }
// The light's own links are left stale, so it must be appended to a ring or freed next.
void Unlink(ZLight* l) {
  l->previous->next = l->next;
  l->next->previous = l->previous;
}
// Joins at the tail. s->previous is overwritten last because the line before still needs it to
// reach the old tail.
void Append(ZLight* s, ZLight* l) {
  l->previous = s->previous;
  l->next = s;
  s->previous->next = l;
  s->previous = l;
}
// The sentinels' links are null until zaInitLights runs, and walking a ring before that would
// follow a null pointer.
bool Ready(const ZLight* s) { return s->next != nullptr; }

// A contribution truncated toward zero; an attenuation of 0 gives an infinite
// factor, held at the limit.
int Truncate(float v) {
  // Only NaN differs from itself. It arises when a surface facing away (factor 0) meets an
  // attenuation of 0, as 0 / 0, and then adds nothing.
  if (!(v == v)) return 0;
  // Converting a float outside int's range is undefined, so the limits are tested before the cast.
  // 2147483520 is the largest float below 2^31.
  if (v >= 2147483520.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return int(v);
}

// The device lights are sent whenever a device exists, also while the
// display start restores them (before it counts the device as created).
gfx::Device* Device() { return zdDisplayState.device; }

// A stored (doubled) colour component as a table index: values past the
// table's end are full intensity.
int Component(int32_t v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// Whether a light other than `self` holds the device index (the inactive
// ring is searched first).
bool IndexUsed(int index, const ZLight* self = nullptr) {
  // zaInitLights links both rings together, so testing one sentinel is enough.
  if (!Ready(&gActive)) return false;
  for (ZLight* s : {&gInactive, &gActive})
    for (ZLight* l = s->next; l != s; l = l->next)
      if (l != self && l->deviceIndex == index) return true;
  return false;
}


}  // namespace

int zaInitLights() {
  Empty(&gActive);
  Empty(&gInactive);
  gEnabledCount = 0;
  return 1;
}

void zaShutdownLights() {}

// Without a positive device limit, 32 lights may be enabled.
int zaGetMaxLights() { return zdDeviceLightLimit > 0 ? zdDeviceLightLimit : 32; }
int zaGetEnabledLightCount() { return gEnabledCount; }

ZLight* zaFirstLight(int enabled) {
  ZLight* s = enabled ? &gActive : &gInactive;
  return Ready(s) && s->next != s ? s->next : nullptr;
}

// Enabling or disabling a light moves it to the tail of the other ring, where its next is the
// sentinel. A loop that does so must fetch the following light first, or the walk ends early.
ZLight* zaNextLight(const ZLight* light) {
  ZLight* n = light->next;
  return n == &gActive || n == &gInactive ? nullptr : n;
}

// Memory passed in is cleared, links included, so it must not already be in a ring.
// ZLIGHTFLAG_ALLOCATED marks heap memory for zaDeleteLight to free.
ZLight* zaCreateLight(ZLight* light, uint32_t flags) {
  if (!Ready(&gActive)) zaInitLights();
  if (!light) {
    light = static_cast<ZLight*>(zkHeapAllocFill(sizeof(ZLight), 0, "lights", __LINE__, ZACTOR_HEAPFLAGS));
    if (!light) return nullptr;
    flags |= ZLIGHTFLAG_ALLOCATED;
  } else {
    *light = ZLight{};
  }
  // A new light joins the inactive ring, so its enabled flag has to start clear whatever the
  // caller passed.
  light->flags = flags & ~ZLIGHTFLAG_ENABLED;
  light->type = ZLIGHT_NONE;
  light->red = light->green = light->blue = 127;
  zaAssignDeviceLightIndex(light);
  Append(&gInactive, light);
  light->parameter = 0.5f;
  return light;
}

void zaDeleteLight(ZLight* light) {
  if (!light) return;
  // Disabling first lowers the enabled count and switches the device light off while its index is
  // still known.
  zaEnableLight(light, 0);
  Unlink(light);
  if (light->flags & ZLIGHTFLAG_ALLOCATED) zkHeapFree(light);
}

void zaUploadLight(const ZLight* l) {
  gfx::Device* device = Device();
  if (!device) return;
  gfx::Light d{};
  d.diffuse = {zdByteToUnitTable[Component(l->red)], zdByteToUnitTable[Component(l->green)],
               zdByteToUnitTable[Component(l->blue)], 1.0f};
  if (l->flags & ZLIGHTFLAG_SPECULAR) d.specular = d.diffuse;
  switch (l->type) {
    case ZLIGHT_DIRECTIONAL:
      // The stored vector points toward the light; the device's along its rays.
      d.type = gfx::LIGHT_DIRECTIONAL;
      d.direction = {-l->vector.x, -l->vector.y, -l->vector.z};
      break;
    case ZLIGHT_POINT:
      d.type = gfx::LIGHT_POINT;
      d.position = {l->position.x, l->position.y, l->position.z};
      d.range = 1000000.0f;
      d.falloff = 1.0f;
      // The other attenuation terms stay 0 from the initialiser, so brightness falls as 1 /
      // (attenuation * distance), as in zaEvaluateLighting.
      d.attenuation1 = l->attenuation;
      break;
    case ZLIGHT_SPOT:
      d.type = gfx::LIGHT_SPOT;
      d.position = {l->position.x, l->position.y, l->position.z};
      d.direction = {l->vector.x, l->vector.y, l->vector.z};
      d.range = 1000000.0f;
      d.falloff = 1.0f;
      d.attenuation1 = l->attenuation;
      d.phi = l->cone;
      break;
    default:
      return;  // no type yet: nothing to send
  }
  device->setLight(uint32_t(l->deviceIndex), &d);
}

void zaEnableDeviceLight(const ZLight* l) {
  if (gfx::Device* device = Device()) device->lightEnable(uint32_t(l->deviceIndex), (l->flags & ZLIGHTFLAG_ENABLED) != 0);
}

void zaRestoreDeviceLights() {
  if (!Ready(&gActive)) return;
  for (ZLight* l = gActive.next; l != &gActive; l = l->next) {
    zaUploadLight(l);
    zaEnableDeviceLight(l);
  }
  // Disabled lights are sent too, so that enabling one later needs no more than the on switch.
  for (ZLight* l = gInactive.next; l != &gInactive; l = l->next) zaUploadLight(l);
  // A new or reset device starts with no ambient light either.
  zaSetDeviceAmbient();
}

void zaSetDeviceAmbient() {
  // Doubles and clamps: 30 becomes 60, 127 becomes 254, and 128 or more becomes 255.
  auto c = [](int v) { return uint32_t(v > 127 ? 255 : (v < 0 ? 0 : v * 2)); };
  const uint32_t argb = 0xFF000000u | c(gAmbient[0]) << 16 | c(gAmbient[1]) << 8 | c(gAmbient[2]);
  if (gfx::Device* device = Device()) device->setRenderState(139, argb);
}

// The doubling is stored, so a second call doubles the colour again.
void zaUploadLightDoubled(ZLight* l) {
  l->red *= 2, l->green *= 2, l->blue *= 2;
  zaUploadLight(l);
}

// Takes the lowest index no other light holds: with 0, 1 and 3 in use the result is 2. The search
// stops at 1000.
void zaAssignDeviceLightIndex(ZLight* light) {
  int index = 0;
  while (index < 1000 && IndexUsed(index, light)) ++index;
  light->deviceIndex = index;
}

void zaSetDirectionalLight(ZLight* l, const ZVector* direction) {
  l->type = ZLIGHT_DIRECTIONAL;
  // The direction is kept as given in position, and its normalised form goes into vector, which
  // the upload and the dot product in zaEvaluateLighting read.
  l->position = {direction->x, direction->y, direction->z, 0};
  zVectorNormalise(&l->vector, &l->position);
  l->vector.w = 0;
  zaUploadLight(l);
}

void zaSetPointLight(ZLight* l, const ZVector* position, float attenuation) {
  l->type = ZLIGHT_POINT;
  l->position = *position;
  l->attenuation = attenuation;
  l->vector.x = attenuation;
  zaUploadLight(l);
}

void zaSetSpotLight(ZLight* l, const ZVector* position, const ZVector* target, float attenuation, float cone) {
  l->type = ZLIGHT_SPOT;
  l->position = *position;
  // The device gets this unnormalised vector; spotDirection is the unit form the cone test in
  // zaEvaluateLighting needs.
  l->vector = {target->x - position->x, target->y - position->y, target->z - position->z, 0};
  zVectorNormalise(&l->spotDirection, &l->vector);
  l->spotDirection.w = 0;
  l->attenuation = attenuation;
  l->cone = cone;
  l->cosHalfCone = std::cos(cone * 0.5f);
  zaUploadLight(l);
}

void zaEnableLight(ZLight* l, int on) {
  const bool enabled = l->flags & ZLIGHTFLAG_ENABLED;
  // Returning when nothing changes keeps a repeated call from counting the light twice.
  if (bool(on) == enabled) return;
  if (on) {
    if (gEnabledCount == zaGetMaxLights()) {
      zkPrintf("zaEnableLight: ERROR - max of %d lights already active\n", zaGetMaxLights());
      return;
    }
    Unlink(l);
    Append(&gActive, l);
    l->flags |= ZLIGHTFLAG_ENABLED;
    ++gEnabledCount;
  } else {
    Unlink(l);
    Append(&gInactive, l);
    l->flags &= ~ZLIGHTFLAG_ENABLED;
    --gEnabledCount;
  }
  // Must follow the flag change, because the device switch is read from the flag.
  zaEnableDeviceLight(l);
}

void zaSetAmbientLight(int red, int green, int blue) {
  gAmbient[0] = red, gAmbient[1] = green, gAmbient[2] = blue;
  zaSetDeviceAmbient();
}

void zaGetAmbientLight(int* colour) {
  colour[0] = gAmbient[0], colour[1] = gAmbient[1], colour[2] = gAmbient[2];
}

void zaSetLightColour(ZLight* l, int red, int green, int blue) {
  l->red = red * 2, l->green = green * 2, l->blue = blue * 2;
  zaUploadLight(l);
}

void zaSetLightParameter(ZLight* l, float value) {
  l->parameter = value;
  zaUploadLight(l);
}

void zaSetLightFlags(ZLight* l, uint32_t set, uint32_t clear) {
  // Leave ZLIGHTFLAG_ENABLED to zaEnableLight: changed here, it would disagree with the ring and
  // the count.
  l->flags = (l->flags & ~clear) | set;
  zaUploadLight(l);
}

// The sums are not clamped to a colour range, so the caller must expect components above 255.
void zaEvaluateLighting(const ZVector* point, const ZVector* normal, int* colour) {
  colour[0] = gAmbient[0], colour[1] = gAmbient[1], colour[2] = gAmbient[2];
  if (!Ready(&gActive)) return;
  for (ZLight* l = gActive.next; l != &gActive; l = l->next) {
    float f = 0.0f;
    if (l->type == ZLIGHT_DIRECTIONAL) {
      f = std::fmax(0.0f, zVectorDot(&l->vector, normal));
    } else if (l->type == ZLIGHT_POINT) {
      ZVector d;
      zVectorSubtract(&d, &l->position, point);
      const float len = zVectorLength(&d);
      // A point at the light itself has no direction to normalise, so it gets full intensity
      // whatever its normal.
      if (len < FLT_MIN) {
        f = 1.0f;
      } else {
        zVectorScale(&d, &d, 1.0f / len);
        f = std::fmax(0.0f, zVectorDot(&d, normal)) / (len * l->attenuation);
      }
    } else if (l->type == ZLIGHT_SPOT) {
      ZVector u;
      zVectorSubtract(&u, point, &l->position);
      const float len = zVectorLength(&u);
      if (len < FLT_MIN) {
        f = 1.0f;
      } else {
        zVectorScale(&u, &u, 1.0f / len);
        const float c = zVectorDot(&u, &l->spotDirection);
        // Outside the cone, or exactly on its edge, the light adds nothing.
        if (c <= l->cosHalfCone) continue;
        // The cone factor rises from 0 at the edge to 1 on the axis: with cosHalfCone 0.5 and c
        // 0.75 it is 0.25 / 0.5 = 0.5. The dot product is negated because u points away from the
        // light.
        f = std::fmax(0.0f, -zVectorDot(&u, normal)) * (c - l->cosHalfCone) / (1.0f - l->cosHalfCone) /
            (len * l->attenuation);
      }
    } else {
      continue;
    }
    colour[0] += Truncate(float(l->red) * f);
    colour[1] += Truncate(float(l->green) * f);
    colour[2] += Truncate(float(l->blue) * f);
  }
}
