// The passes of the advance that tie bodies and joints to animated actors:
// animation before the forces, actor-driven bodies and joints after the
// solver, and the actor output after the new contacts.
#include "engine/actor/zactor.h"
#include "engine/display/zdisplay.h"
#include "engine/physics/physics_internal.h"

using namespace zphys;

namespace {

// Link flag bit that makes the animation's root motion steer the body's velocity instead of being
// added to the actor's position.
constexpr std::uint32_t kLinkRootVelocity = 0x100;

// Converts a step in seconds to animation frames: a step of 1/60 gives 1 frame at target rate 60
// and 2 at rate 30. A rate of zero or less counts as 60, which also keeps the division defined.
float AnimationFrames(float h) {
  const std::int32_t rate = zdGetTargetFrameRate();
  return h * 60.0f * (60.0f / static_cast<float>(rate > 0 ? rate : 60));
}

void Advance(ZActorInstance* instance, float frames, ZVector* root) {
  *root = Vec(0.0f, 0.0f, 0.0f, 0.0f);
  zaUpdateActorAnimation(instance, instance->nodes, frames, root);
}

}  // namespace

void zSimulationActorAnimationPass(ZSimulation* s, float h) {
  const float frames = AnimationFrames(h);
  ForEachBody(s, [&](ZBody* b) {
    // The same actor may be reached through the body's mesh, its render geometry and its link. The
    // instance last advanced is kept here so that it is not advanced twice for one body; the
    // record starts empty again for the next body.
    ZActorInstance* done = nullptr;
    ZCollisionGeometry* g = Geometry(b);
    if (g && g->kind == ZBODYTYPE_MESH) {
      auto* mesh = static_cast<ZCollisionMesh*>(zcGeometryData(g));
      if (auto* model = *zCollisionMeshField<ZActorInstance*>(mesh, ZCMESH_MODELPTR);
          model && mesh->layout == ZCOLLISIONMESH_HIERARCHY) {
        ZVector root;
        Advance(model, frames, &root);
        AddTo(&model->position, root);
        zaUpdateActorInstance(model, 1);
        done = model;
      }
    }
    ZRenderGeometry* render = zcBodyRenderGeometry(b);
    if (render && render->type == ZRENDERTYPE_ACTOR && render->data && render->data != done) {
      auto* instance = static_cast<ZActorInstance*>(render->data);
      ZVector root;
      Advance(instance, frames, &root);
      AddTo(&instance->position, root);
      zaUpdateActorInstance(instance, 1);
      done = instance;
    }
    ZActorLink* link = zcBodyActorLink(b);
    if (!link || !link->instance || !(link->flags & ZACTORLINK_ACTORROOT) || link->instance == done) return;
    ZActorInstance* instance = link->instance;
    ZVector root;
    Advance(instance, frames, &root);
    // A zero step takes the other branch, because the root displacement is divided by h. With h =
    // 0.05 a root motion of 0.1 asks for speed 2, and a body already at speed 1 that way gets an
    // impulse of 0.2 x mass x 1. The vertical difference is dropped, so root motion never pushes
    // the body up or down.
    if ((link->flags & kLinkRootVelocity) && h > 0.0f && Moving(b)) {
      const ZVector target = Scale(root, 1.0f / h);
      ZVector dv = zphys::Sub(target, b->velocity);
      dv.y = 0.0f;
      const float l = Len(dv);
      const ZCollisionGeometry* geometry = Geometry(b);
      if (l > 0.0f && geometry) {
        const ZVector dir = Scale(dv, 1.0f / l);
        zBodyApplyImpulse(b, 0.2f * geometry->mass * l, &dir, nullptr, 0);
      }
    } else {
      AddTo(&instance->position, root);
    }
    if ((link->flags & ZACTORLINK_BLENDEDPHYSICSANIM) && link->node1) {
      auto* node = static_cast<ZNodeInstance*>(link->node1);
      zaSetNodeAnimationFrame(instance, node, node->frame, 0);
    }
    // zSimulationActorFollowPass works from the actor after the solver, so the instance is brought
    // up to date here. Clearing the pending bit keeps zSimulationActorDrivePass from serving the
    // same request again.
    if (link->flags & (ZACTORLINK_BLENDEDPHYSICSANIM | ZACTORLINK_ACTORDRIVEN)) {
      zaUpdateActorInstance(instance, 1);
      instance->flags &= static_cast<std::uint16_t>(~kPendingUpdate);
    }
  });
}

void zSimulationActorFollowPass(ZSimulation* s, float h) {
  ForEachBody(s, [&](ZBody* b) {
    ZActorLink* link = zcBodyActorLink(b);
    if (!link) return;
    // When a link has both flags, following the actor wins and no blending is done.
    if (link->flags & ZACTORLINK_ACTORDRIVEN) {
      zBodyFollowActor(b, h);
    } else if (link->flags & ZACTORLINK_BLENDEDPHYSICSANIM) {
      zBodyBlendWithActor(b, h);
    }
  });
  ForEachJoint(s, [&](ZJoint* j) {
    if (j->flags & ZJOINTFLAG_ACTORDRIVEN) zJointApplyActorTorque(j);
  });
}

void zSimulationActorDrivePass(ZSimulation* s, float h) {
  ForEachJoint(s, [&](ZJoint* j) {
    if (j->flags & ZJOINTFLAG_DRIVEACTOR) zJointDriveActor(j);
  });
  ForEachBody(s, [&](ZBody* b) {
    ZActorLink* link = zcBodyActorLink(b);
    if (!link || !link->instance) return;
    if ((link->flags & ZACTORLINK_DRIVEACTOR) && (link->flags & ZACTORLINK_ACTORROOT) && !Disabled(b))
      zBodyDriveActorRoot(b, h);
    // A pending update waits for the last substep. The bit is cleared at once, so when several
    // bodies link to one instance the first of them updates it and the rest skip it.
    if ((link->instance->flags & kPendingUpdate) && (s->flags & ZSIM_LASTSUBSTEP)) {
      zaUpdateActorInstance(link->instance, 1);
      link->instance->flags &= static_cast<std::uint16_t>(~kPendingUpdate);
    }
  });
}
