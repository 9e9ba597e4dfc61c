// Projection cameras: placement, lens, the texture-projection matrix, the
// common part of applying and removing, and the frustum drawings.
#include <cmath>

#include "engine/effects/effects_actor_seam.h"
#include "engine/effects/teffects.h"

// Keeps a projector's eye, target and rotations consistent and combines them with the lens into a
// matrix from view space to texture coordinates. Setters store a value, or a pointer that Update
// reads again while following; UpdateView then derives the eye or the rotations, depending on
// mode_. Derived cameras call BeginApply, bind their texture and states, then call FinishApply,
// and later undo it through FinishRemove. The two rotations are kept as each other's transpose,
// which for a rotation is its inverse.
int zeProjectionCount = 0;
// A reference to the actor module's array, not a copy: both names change the same eight counts.
int (&zeStageProjectionCount)[8] = zaStageProjectionCount;

namespace {

// zMatrixMultiply(out, a, b) gives b x a, so products are written right to left.
constexpr float kQuarterTurn = 1.5707964f;

void Identity(ZMatrix* m) { zMatrixTranslation(m, 0.0f, 0.0f, 0.0f); }

uint32_t Colour(int index) {
  return zdColourTableRed[index] | zdColourTableGreen[index] | zdColourTableBlue[index] | zdColourTableAlpha[index];
}

ZVertex Point(float x, float y, float z, uint32_t colour) { return ZVertex{x, y, z, 0, 0, 0, colour, 0, 0}; }

}  // namespace

// Of the caller's flags only bit 0 and the upper sixteen bits are kept. The rotations are set
// before UpdateView because a nonzero mode reads cameraRotation_ to place the eye.
CZProjectionCamera::CZProjectionCamera(int mode, std::uint32_t flags)
    : mode_(mode), target_{0, 0, 0, 1}, eye_{0, 0, -100, 1}, flags_(flags & 0xFFFF0001u) {
  Identity(&viewRotation_);
  Identity(&cameraRotation_);
  RebuildProjection();
  UpdateView();
}

// Without an offset the target is the actor's mid-height: at y 10 with bounds from -1 to 3 it is y
// 11. When following, the instance pointer is kept and must stay valid; otherwise the target is
// worked out once and the pointer dropped. An unreadable instance leaves the target as it was.
void CZProjectionCamera::AttachTargetToActor(ZActorInstance* instance, const ZVector* offset, int follow) {
  actor_ = instance;
  // An actor and a followed vector exclude each other; each setter clears the other's pointer.
  followedTarget_ = nullptr;
  if (offset) {
    actorOffset_ = *offset;
  } else {
    float middle = 0.0f;
    ZVector position;
    actorOffset_ = ZVector{0, 0, 0, 1};
    if (zeGetActorAnchor(instance, &position, &middle)) actorOffset_.y = middle;
  }
  if (follow) {
    flags_ |= ZPROJCAM_FOLLOWTARGET;
  } else {
    flags_ &= ~ZPROJCAM_FOLLOWTARGET;
    ZVector position;
    float middle;
    if (zeGetActorAnchor(instance, &position, &middle)) {
      target_ = ZVector{position.x + actorOffset_.x, position.y + actorOffset_.y, position.z + actorOffset_.z, 1};
    }
    actor_ = nullptr;
  }
  UpdateView();
}

// Leaves following switched on if it was, in which case the next Update replaces this target from
// its source.
void CZProjectionCamera::SetTarget(float x, float y, float z) {
  target_ = ZVector{x, y, z, 1};
  UpdateView();
}

void CZProjectionCamera::SetTargetVector(const ZVector* vector, int follow) {
  if (!vector) return;
  actor_ = nullptr;
  if (follow) {
    // The address is kept, so the vector must outlive the following. The target itself changes
    // only at the next Update.
    followedTarget_ = vector;
    flags_ |= ZPROJCAM_FOLLOWTARGET;
    return;
  }
  followedTarget_ = nullptr;
  flags_ &= ~ZPROJCAM_FOLLOWTARGET;
  SetTarget(vector->x, vector->y, vector->z);
}

// Takes lasting effect only in mode 0; in other modes UpdateView at once recomputes the eye from
// target, rotation and distance.
void CZProjectionCamera::SetEye(float x, float y, float z) {
  eye_ = ZVector{x, y, z, 1};
  UpdateView();
}

void CZProjectionCamera::SetEyeVector(const ZVector* vector, int follow) {
  if (!vector) return;
  if (follow) {
    followedEye_ = vector;
    flags_ |= ZPROJCAM_FOLLOWEYE;
    return;
  }
  followedEye_ = nullptr;
  flags_ &= ~ZPROJCAM_FOLLOWEYE;
  SetEye(vector->x, vector->y, vector->z);
}

void CZProjectionCamera::SetAngles(float x, float y, float z, float distance) {
  // Negated angles build the world-to-projector rotation directly, and its transpose is the
  // projector's orientation. In mode 0 UpdateView replaces both with the direction from eye to
  // target.
  zMatrixRotationYXZ(&viewRotation_, -x, -y, -z);
  zMatrixTranspose(&cameraRotation_, &viewRotation_);
  // Distance 0 means keep the present one, here and in the other orientation setters; SetDistance
  // does store 0.
  if (distance != 0.0f) distance_ = distance;
  UpdateView();
}

void CZProjectionCamera::SetAngleSources(const float* x, const float* y, const float* z, float distance) {
  flags_ &= ~(ZPROJCAM_FOLLOWQUATERNION | ZPROJCAM_FOLLOWMATRIX);
  // While angles are followed, Update reads through these pointers each time, so the floats must
  // stay valid.
  angleSources_[0] = x, angleSources_[1] = y, angleSources_[2] = z;
  if (x && y && z) flags_ |= ZPROJCAM_FOLLOWANGLES;
  if (distance != 0.0f) distance_ = distance;
}

void CZProjectionCamera::SetOrientation(const ZQuaternion* q, float distance, int follow) {
  if (!q) return;
  if (distance != 0.0f) distance_ = distance;
  // All three are cleared first so that one rotation source is in force. The flag also records the
  // type behind the untyped rotationSource_, which Update casts back.
  flags_ &= ~(ZPROJCAM_FOLLOWANGLES | ZPROJCAM_FOLLOWQUATERNION | ZPROJCAM_FOLLOWMATRIX);
  if (follow) {
    rotationSource_ = q;
    flags_ |= ZPROJCAM_FOLLOWQUATERNION;
    return;
  }
  zMatrixFromQuaternion(&cameraRotation_, q);
  zMatrixTranspose(&viewRotation_, &cameraRotation_);
  UpdateView();
}

void CZProjectionCamera::SetOrientationMatrix(const ZMatrix* m, float distance, int follow) {
  if (!m) return;
  if (distance != 0.0f) distance_ = distance;
  flags_ &= ~(ZPROJCAM_FOLLOWANGLES | ZPROJCAM_FOLLOWQUATERNION | ZPROJCAM_FOLLOWMATRIX);
  if (follow) {
    rotationSource_ = m;
    flags_ |= ZPROJCAM_FOLLOWMATRIX;
    return;
  }
  // The caller's matrix stays as it is; the two rotations stay each other's
  // transpose, as with following.
  cameraRotation_ = *m;
  zMatrixTranspose(&viewRotation_, &cameraRotation_);
  UpdateView();
}

void CZProjectionCamera::SetDistance(float distance) {
  distance_ = distance;
  UpdateView();
}

// Copies target, eye and rotation from their sources before the single UpdateView, since that call
// derives one from the others. Values that are not followed stay as last set.
void CZProjectionCamera::Update() {
  if (flags_ & ZPROJCAM_FOLLOWTARGET) {
    ZVector position;
    float middle;
    if (actor_) {
      if (zeGetActorAnchor(actor_, &position, &middle))
        target_ = ZVector{position.x + actorOffset_.x, position.y + actorOffset_.y, position.z + actorOffset_.z, 1};
    } else if (followedTarget_) {
      target_ = ZVector{followedTarget_->x, followedTarget_->y, followedTarget_->z, 1};
    }
  }
  if ((flags_ & ZPROJCAM_FOLLOWEYE) && followedEye_)
    eye_ = ZVector{followedEye_->x, followedEye_->y, followedEye_->z, 1};
  if (flags_ & ZPROJCAM_FOLLOWANGLES) {
    zMatrixRotationYXZ(&viewRotation_, -*angleSources_[0], -*angleSources_[1], -*angleSources_[2]);
    zMatrixTranspose(&cameraRotation_, &viewRotation_);
  } else if ((flags_ & ZPROJCAM_FOLLOWQUATERNION) && rotationSource_) {
    zMatrixFromQuaternion(&cameraRotation_, static_cast<const ZQuaternion*>(rotationSource_));
    zMatrixTranspose(&viewRotation_, &cameraRotation_);
  } else if ((flags_ & ZPROJCAM_FOLLOWMATRIX) && rotationSource_) {
    cameraRotation_ = *static_cast<const ZMatrix*>(rotationSource_);
    zMatrixTranspose(&viewRotation_, &cameraRotation_);
  }
  UpdateView();
}

void CZProjectionCamera::UpdateView() {
  if (mode_) {
    // The eye lies behind the target along the projector's axis: with no rotation, target at the
    // origin and distance 100, it is at (0, 0, -100).
    const ZVector back{0.0f, 0.0f, -distance_, 1.0f};
    ZVector offset;
    zMatrixTransformVector4(&offset, &cameraRotation_, &back);
    eye_ = ZVector{target_.x + offset.x, target_.y + offset.y, target_.z + offset.z, 1.0f};
    return;
  }
  const float dx = eye_.x - target_.x, dy = eye_.y - target_.y, dz = eye_.z - target_.z;
  float yaw;
  // Directly above or below the target both dx and dz are 0, and this branch still gives a defined
  // yaw.
  if (dx == 0.0f)
    yaw = dz < 0.0f ? -kQuarterTurn : kQuarterTurn;
  else
    yaw = std::atan2(dz, dx);
  // The quarter turn makes an eye on the negative z side the unrotated case: at (0, 0, -100)
  // looking at the origin, -90 degrees plus 90 gives yaw 0.
  yaw += kQuarterTurn;
  const float flat = std::sqrt(dx * dx + dz * dz);
  float pitch;
  // Avoids dividing by zero when the eye is vertically above or below the target; coinciding
  // points also end up here.
  if (flat == 0.0f)
    pitch = dy < 0.0f ? -kQuarterTurn : kQuarterTurn;
  else
    pitch = std::atan(dy / flat);
  zMatrixRotationYX(&viewRotation_, -pitch, yaw);
  zMatrixTranspose(&cameraRotation_, &viewRotation_);
}

// A zero argument keeps the present value, so one lens setting can change alone. The angles are
// full fields of view in radians.
void CZProjectionCamera::SetLens(float horizontalFov, float verticalFov, float nearDistance, float farDistance) {
  if (horizontalFov != 0.0f) fovH_ = horizontalFov;
  if (verticalFov != 0.0f) fovV_ = verticalFov;
  if (nearDistance != 0.0f) near_ = nearDistance;
  if (farDistance != 0.0f) far_ = farDistance;
  RebuildProjection();
}

void CZProjectionCamera::RebuildProjection() {
  invTanH_ = 1.0f / std::tan(fovH_ * 0.5f);
  invTanV_ = 1.0f / std::tan(fovV_ * 0.5f);
  ZMatrix p{};
  p.m[0][0] = invTanH_;
  p.m[1][1] = invTanV_;
  // Equal near and far would divide by zero: such a lens keeps depth 1.
  p.m[2][2] = far_ != near_ ? far_ / (far_ - near_) : 1.0f;
  // Puts the projector-space depth into w, so the later division by w gives the perspective.
  p.m[2][3] = 1.0f;
  ZMatrix scale, move, scaled;
  // With scales of 0.5, the projected range -1 to 1 becomes 0 to 1 and y is flipped, so the top
  // edge gets v 0. The translation is multiplied by w, so it survives the division: at the right
  // edge of a 90 degree lens x equals w, and 0.5w + 0.5w over w gives 1.
  zMatrixScale(&scale, scaleX_, -scaleY_, 1.0f);
  zMatrixTranslation(&move, scaleX_, scaleY_, 0.0f);
  zMatrixMultiply(&scaled, &scale, &p);
  zMatrixMultiply(&textureProjection_, &move, &scaled);
}

// A scale of 2 makes the coordinates run from 0 to 2 across the lens, repeating the texture twice.
// The tiled flag makes the texture projection camera wrap instead of clamp, without which the
// repeats would show only edge texels.
void CZProjectionCamera::SetTextureScale(float x, float y) {
  scaleX_ = x * 0.5f;
  scaleY_ = y * 0.5f;
  if (x == 1.0f && y == 1.0f)
    flags_ &= ~ZPROJCAM_TILED;
  else
    flags_ |= ZPROJCAM_TILED;
  RebuildProjection();
}

void CZProjectionCamera::WorldToProjector(ZMatrix* out) const {
  ZMatrix move;
  // The eye is moved to the origin first, so that the rotation turns about it.
  zMatrixTranslation(&move, -eye_.x, -eye_.y, -eye_.z);
  zMatrixMultiply(out, &viewRotation_, &move);
}

void CZProjectionCamera::BeginApply(ZMatrix* m) {
  ZMatrix cameraToWorld, worldToProjector, a;
  // The matrix starts from view space, so it goes from view to world, world to projector, then
  // projector to texture. It holds only for the view set at this moment; after a camera change the
  // projection must be applied again.
  zMatrixInverseGeneral(&cameraToWorld, &zdViewState.view);
  WorldToProjector(&worldToProjector);
  zMatrixMultiply(&a, &worldToProjector, &cameraToWorld);
  zMatrixMultiply(m, &textureProjection_, &a);
  // Marking changes the world matrix and the texture of stage 0, so callers bind their own texture
  // after this returns.
  if (flags_ & ZPROJCAM_STENCIL) MarkFrustumStencil(&worldToProjector);
}

// The stage indexes an array of eight without a check here, so callers validate it first. The
// return value is the number of projections now on that stage, at least 1 after a balanced
// history.
int CZProjectionCamera::FinishApply(int stage, const ZMatrix* m) {
  zdSetTextureCoordinateSource(stage, 8);
  zdSetTextureProjection(stage, &m->m[0][0]);
  zdSetRenderState(ZRENDERSTATE_STAGEENABLE, static_cast<uint32_t>(stage), 0);
  // The lock on stage 0 is paired with the unlock in FinishRemove.
  if (stage == 0) zdLockRenderState(ZRENDERSTATE_TEXTUREWRAP);
  ++zeProjectionCount;
  return ++zeStageProjectionCount[stage];
}

void CZProjectionCamera::FinishRemove(int stage) {
  zdSetRenderState(ZRENDERSTATE_STAGEENABLE, static_cast<uint32_t>(stage), 1);
  if (stage == 0) zdUnlockRenderState(ZRENDERSTATE_TEXTUREWRAP);
  zdSetTexture(stage, nullptr);
  zdClearTextureProjection(stage);
  if (flags_ & ZPROJCAM_STENCIL) zdSetDeviceRenderState(gfx::RS_STENCILENABLE, 0);
  // Derived cameras select clamp or border addressing; wrapping is put back for ordinary textures.
  zdSetDeviceStageState(stage, gfx::TSS_ADDRESSU, gfx::TADDRESS_WRAP);
  zdSetDeviceStageState(stage, gfx::TSS_ADDRESSV, gfx::TADDRESS_WRAP);
  // A remove without its apply must not drive the counts below zero.
  if (zeStageProjectionCount[stage] > 0) {
    --zeStageProjectionCount[stage];
    if (zeProjectionCount > 0) --zeProjectionCount;
  }
}

void CZProjectionCamera::DrawFrustum() {
  zdSetTexture(0, nullptr);
  ZMatrix worldToProjector, world;
  WorldToProjector(&worldToProjector);
  // The corners are given in projector space, so the inverse serves as the world matrix.
  zMatrixInverseGeneral(&world, &worldToProjector);
  zdSetWorldMatrix(&world);
  const float sh = std::sin(fovH_ * 0.5f), sv = std::sin(fovV_ * 0.5f), ch = std::cos(fovH_ * 0.5f);
  const uint32_t c = Colour(255);
  // At a 90 degree horizontal lens and far 100, x and z are both about 70.7, so the distance runs
  // along the slanted side in that plane, not along the axis.
  const float fx = far_ * sh, fy = far_ * sv, fz = far_ * ch;
  const float nx = near_ * sh, ny = near_ * sv, nz = near_ * ch;
  const ZVertex o = Point(0, 0, 0, c);
  const ZVertex f[4] = {Point(-fx, fy, fz, c), Point(fx, fy, fz, c), Point(fx, -fy, fz, c), Point(-fx, -fy, fz, c)};
  const ZVertex n[4] = {Point(-nx, ny, nz, c), Point(nx, ny, nz, c), Point(nx, -ny, nz, c), Point(-nx, -ny, nz, c)};
  // Thirteen lines of two points: four edges from the eye, the axis, four far sides and four near
  // sides.
  ZVertex lines[26];
  int k = 0;
  for (int i = 0; i < 4; ++i) lines[k++] = o, lines[k++] = f[i];
  lines[k++] = o, lines[k++] = Point(0, 0, fz, c);
  for (int i = 0; i < 4; ++i) lines[k++] = f[i], lines[k++] = f[(i + 1) % 4];
  for (int i = 0; i < 4; ++i) lines[k++] = n[i], lines[k++] = n[(i + 1) % 4];
  zdDrawPrimitiveLit(ZPRIM_LINES, lines, 26);
}

// Sets stencil bit 128 where the frustum's four side faces are drawn, then leaves a test that lets
// later drawing through only where that bit is set. The test stays on until FinishRemove disables
// the stencil.
void CZProjectionCamera::MarkFrustumStencil(const ZMatrix* worldToProjector) {
  using namespace gfx;
  ZMatrix world;
  zMatrixInverseGeneral(&world, worldToProjector);
  zdSetWorldMatrix(&world);
  zdSetTexture(0, nullptr);
  zdSetDeviceRenderState(RS_ALPHABLENDENABLE, 1);
  // Source times zero plus destination times one keeps the picture unchanged, so the faces leave
  // only their stencil mark.
  zdSetDeviceRenderState(RS_SRCBLEND, BLEND_ZERO);
  zdSetDeviceRenderState(RS_DESTBLEND, BLEND_ONE);
  zdSetDeviceRenderState(RS_BLENDOP, BLENDOP_ADD);
  zdSetDeviceRenderState(RS_STENCILFUNC, CMP_ALWAYS);
  zdSetDeviceRenderState(RS_STENCILPASS, STENCILOP_REPLACE);
  zdSetDeviceRenderState(RS_STENCILWRITEMASK, 128);
  zdSetDeviceRenderState(RS_STENCILREF, 128);
  zdSetDeviceRenderState(RS_STENCILENABLE, 1);
  // Without this the invisible faces would enter the depth buffer and hide what is drawn behind
  // them.
  zdSetDeviceRenderState(RS_ZWRITEENABLE, 0);
  zdPushRenderState(ZRENDERSTATE_ALPHATEST, 1, 0);
  zdPushRenderState(ZRENDERSTATE_CULLMODE, 0, 0);
  const float sh = std::sin(fovH_ * 0.5f), sv = std::sin(fovV_ * 0.5f), ch = std::cos(fovH_ * 0.5f);
  const float fx = far_ * sh, fy = far_ * sv, fz = far_ * ch;
  const uint32_t c = Colour(255);
  // The first far corner comes again at the end to close the fourth side; the far end has no face.
  const ZVertex fan[6] = {Point(0, 0, 0, c),    Point(-fx, fy, fz, c),  Point(fx, fy, fz, c),
                          Point(fx, -fy, fz, c), Point(-fx, -fy, fz, c), Point(-fx, fy, fz, c)};
  zdDrawPrimitiveLit(ZPRIM_TRIFAN, fan, 6);
  zdPopRenderState(ZRENDERSTATE_CULLMODE);
  zdSetDeviceRenderState(RS_STENCILENABLE, 0);
  zdSetDeviceRenderState(RS_ZWRITEENABLE, 1);
  // The blend factors end as ordinary alpha blending, whatever they were before the call.
  zdSetDeviceRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
  zdSetDeviceRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
  zdSetDeviceRenderState(RS_STENCILFUNC, CMP_EQUAL);
  zdSetDeviceRenderState(RS_STENCILENABLE, 1);
  zdSetDeviceRenderState(RS_STENCILMASK, 128);
  zdPopRenderState(ZRENDERSTATE_ALPHATEST);
}
