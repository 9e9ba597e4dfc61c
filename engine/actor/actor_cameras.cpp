// Actor cameras: an eye and a target or orientation, each following a fixed
// value, a value in memory, a point on an actor node or a callback; the
// active one is copied into the display's camera whenever it builds its view.
#include <cstdarg>

#include "engine/actor/actor_internal.h"
#include "engine/display/zdisplay.h"
#include "engine/kernel/zkernel.h"

namespace {

// Keeps cameras on a circular list and turns the active one into display calls. Parse reads a
// variable argument list into a position or target spec, and Evaluate resolves a spec to a point
// when zaApplyActiveCamera runs. Pointers in a spec are stored, not followed, until then, so what
// they refer to must stay alive while the camera is in use. The list and the active pointer are
// shared by the functions here, and creating the first camera sets the list up if zaInitCameras
// has not run.
ZCamera gRing;  // sentinel
ZCamera* gActive = nullptr;

// The sentinel's links are null until zaInitCameras points them at itself; after that an empty
// ring is still non-null.
bool Ready() { return gRing.next != nullptr; }

// Takes the list by pointer so that two calls read two specs in a row. Arguments must match the
// kind in number, order and type, as nothing can check them.
void Parse(std::va_list* ap, ZCameraSpec* s) {
  *s = ZCameraSpec{};
  s->kind = va_arg(*ap, unsigned);
  // Floats passed through an ellipsis arrive as double, so reading them as float would be
  // undefined.
  auto f = [&] { return float(va_arg(*ap, double)); };
  switch (s->kind) {
    case ZCAMERASPEC_POINT: s->x = f(), s->y = f(), s->z = f(), s->extra = f(); break;
    case ZCAMERASPEC_VECTOR: s->pointer = va_arg(*ap, const void*), s->extra = f(); break;
    case ZCAMERASPEC_NODE:
      s->pointer = va_arg(*ap, const void*);
      s->node = va_arg(*ap, ZNodeInstance*);
      s->x = f(), s->y = f(), s->z = f(), s->extra = f();
      break;
    case ZCAMERASPEC_QUATERNION: s->x = f(), s->y = f(), s->z = f(), s->w = f(); break;
    case ZCAMERASPEC_QUATERNIONPTR: s->pointer = va_arg(*ap, const void*); break;
    case ZCAMERASPEC_ANGLES: s->x = f(), s->y = f(), s->z = f(), s->order = va_arg(*ap, int); break;
    case ZCAMERASPEC_ANGLESPTR: s->pointer = va_arg(*ap, const void*), s->order = va_arg(*ap, int); break;
    case ZCAMERASPEC_FUNCTION:
      s->function = va_arg(*ap, ZCameraPointFunc);
      s->user = va_arg(*ap, void*);
      break;
    // Reads nothing beyond the kind, so arguments following an unknown kind would be taken as the
    // start of the next spec.
    default: break;  // kept, but carries nothing
  }
}

// A point and its extra value; false (outputs untouched) for the kinds that
// give an orientation or nothing.
bool Evaluate(const ZCameraSpec& s, ZVector* point, float* extra) {
  switch (s.kind) {
    case ZCAMERASPEC_POINT:
      *point = {s.x, s.y, s.z, 1};
      *extra = s.extra;
      return true;
    case ZCAMERASPEC_VECTOR:
      // A null pointer leaves the caller's default point in place but still counts as a point and
      // sets the extra value.
      if (s.pointer) *point = *static_cast<const ZVector*>(s.pointer);
      *extra = s.extra;
      return true;
    case ZCAMERASPEC_NODE: {
      ZVector p{s.x, s.y, s.z, 1};
      // The node's matrix is applied first and the optional second one to its result; swapping
      // them would generally move the point.
      if (s.node) zMatrixTransformVector4InPlace(&s.node->matrix, &p);
      if (s.pointer) zMatrixTransformVector4InPlace(static_cast<const ZMatrix*>(s.pointer), &p);
      *point = p;
      *extra = s.extra;
      return true;
    }
    case ZCAMERASPEC_FUNCTION:
      if (s.function) s.function(point, extra, s.user);
      return true;
    default: return false;
  }
}

void Unlink(ZCamera* c) {
  c->previous->next = c->next;
  c->next->previous = c->previous;
}

void DeleteOne(ZCamera* c) {
  // Cleared before the camera goes, so zaApplyActiveCamera cannot follow a pointer to freed
  // memory.
  if (gActive == c) gActive = nullptr;
  Unlink(c);
  // Bit 0 marks a camera allocated by zaCreateCamera. Callers supplying their own storage must
  // keep it clear, or that storage is passed to zkHeapFree.
  if (c->flags & 1u) zkHeapFree(c);
}

}  // namespace

void zaInitCameras() {
  gRing.next = gRing.previous = &gRing;
  gActive = nullptr;
}

// The position spec comes first, then the target spec. Supplied storage must not already be on the
// ring, because its links are overwritten. Returns null if the allocation fails.
ZCamera* zaCreateCamera(ZCamera* camera, uint32_t flags, ...) {
  if (!Ready()) zaInitCameras();
  if (!camera) {
    camera = static_cast<ZCamera*>(zkHeapAlloc(sizeof(ZCamera), "camera", __LINE__, ZACTOR_HEAPFLAGS));
    if (!camera) return nullptr;
    flags |= 1u;
  }
  *camera = ZCamera{};
  camera->flags = flags;
  std::va_list ap;
  va_start(ap, flags);
  Parse(&ap, &camera->position);
  Parse(&ap, &camera->target);
  va_end(ap);
  // Starts with the lens of the current view, so activating the camera keeps the view's lens as it
  // was at creation until zaSetCameraLens changes it.
  camera->fovH = zdViewState.fovH;
  camera->fovV = zdViewState.fovV;
  camera->nearClip = zdViewState.nearClip;
  camera->farClip = zdViewState.farClip;
  camera->previous = gRing.previous;
  camera->next = &gRing;
  gRing.previous->next = camera;
  gRing.previous = camera;
  return camera;
}

void zaSetCameraPositionSpec(ZCamera* camera, ...) {
  std::va_list ap;
  va_start(ap, camera);
  Parse(&ap, &camera->position);
  va_end(ap);
}

void zaSetCameraTargetSpec(ZCamera* camera, ...) {
  std::va_list ap;
  va_start(ap, camera);
  Parse(&ap, &camera->target);
  va_end(ap);
}

// Each mask bit selects one value: 0x5 sets fovH and nearClip and leaves the other two.
void zaSetCameraLens(ZCamera* camera, float fovH, float fovV, float nearClip, float farClip, unsigned mask) {
  if (mask & 0x1) camera->fovH = fovH;
  if (mask & 0x2) camera->fovV = fovV;
  if (mask & 0x4) camera->nearClip = nearClip;
  if (mask & 0x8) camera->farClip = farClip;
}

// Returns the former camera so a caller can restore it. The display changes only at the next
// zaApplyActiveCamera.
ZCamera* zaSetActiveCamera(ZCamera* camera) {
  ZCamera* previous = gActive;
  gActive = camera;
  return previous;
}

ZCamera* zaGetActiveCamera() { return gActive; }

void zaDeleteCamera(ZCamera* camera) {
  if (!Ready()) return;
  // Null deletes the whole ring: the first entry is removed until the sentinel points at itself
  // again.
  if (camera) {
    DeleteOne(camera);
    return;
  }
  while (gRing.next != &gRing) DeleteOne(gRing.next);
}

void zaDeleteAllCameras() { zaDeleteCamera(nullptr); }

int zaApplyActiveCamera() {
  ZCamera* c = gActive;
  if (!c) return 0;
  // The current camera position is the fallback eye when the position spec yields no point.
  ZVector eye = zdViewState.cameraPosition;
  float eyeExtra = 0.0f;
  const bool eyeGiven = Evaluate(c->position, &eye, &eyeExtra);
  switch (c->target.kind) {
    case ZCAMERASPEC_POINT:
    case ZCAMERASPEC_VECTOR:
    case ZCAMERASPEC_NODE:
    case ZCAMERASPEC_FUNCTION: {
      ZVector target = eye;
      float targetExtra = 0.0f;
      Evaluate(c->target, &target, &targetExtra);
      // The eye's extra value wins if the position spec gave a point, even when it is 0; otherwise
      // the target's is used.
      zdSetCameraLookAt(&eye, &target, eyeGiven ? eyeExtra : targetExtra);
      break;
    }
    case ZCAMERASPEC_QUATERNION: {
      const ZQuaternion q{c->target.x, c->target.y, c->target.z, c->target.w};
      zdSetCameraPosition(eye.x, eye.y, eye.z);
      zdSetCameraQuaternion(&q);
      break;
    }
    case ZCAMERASPEC_QUATERNIONPTR:
      zdSetCameraPosition(eye.x, eye.y, eye.z);
      // A null pointer still moves the eye but leaves the orientation unset here.
      if (c->target.pointer) zdSetCameraQuaternion(static_cast<const ZQuaternion*>(c->target.pointer));
      break;
    case ZCAMERASPEC_ANGLES:
      zdSetCameraPosition(eye.x, eye.y, eye.z);
      zdSetCameraRotation(c->target.x, c->target.y, c->target.z, c->target.order);
      break;
    case ZCAMERASPEC_ANGLESPTR:
      zdSetCameraPosition(eye.x, eye.y, eye.z);
      if (const auto* a = static_cast<const float*>(c->target.pointer)) zdSetCameraRotation(a[0], a[1], a[2], c->target.order);
      break;
    // Without a usable target kind neither eye nor orientation is sent, though the lens below
    // still is.
    default: break;
  }
  // Compared first so that an unchanged lens causes no display call.
  if (c->fovH != zdViewState.fovH || c->fovV != zdViewState.fovV) zdSetFieldOfView(c->fovH, c->fovV);
  if (c->nearClip != zdViewState.nearClip || c->farClip != zdViewState.farClip)
    zdSetClipDistances(c->nearClip, c->farClip);
  return 1;
}
