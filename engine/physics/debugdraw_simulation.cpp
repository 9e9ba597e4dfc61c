// The simulation's debug draw pass: contacts and new collisions, the
// collision space's nodes, joints, bodies, the markers of the debug selection
// and the systems' own drawing.
#include "engine/actor/zactor.h"
#include "engine/display/zdisplay.h"
#include "engine/physics/debugdraw_internal.h"
#include "engine/physics/systems_internal.h"

using namespace zphys;
using namespace zdbg;

namespace {

// Draws one debug frame of a simulation. zcSimulationDraw is the entry point and works in a fixed
// order: contacts, collisions and space nodes with lighting off, then joints, bodies, the markers
// of the debug selection, and last the systems. The selection and its flags come from the shared
// zSimulationDebug, and sizes from zSimulationDrawSettings. World matrix and texture are set
// before each group of plain shapes, because the drawing in between may leave others behind.
constexpr std::uint32_t kContactFlags =
    ZDRAW_SHOWCONTACTS | ZDRAW_SHOWRELATIVEVELOCITY | ZDRAW_SHOWTANGENTS | ZDRAW_SHOWPENETRATION;

// Walks the whole contact array up to maxContacts, not a count of live contacts, because used
// slots are told apart only by ZSIMCONTACT_INUSE. With contactScale 10 and normal (0, 1, 0), the
// normal arrow is (0, 10, 0), or (0, -10, 0) when the selected body is body B.
void DrawContacts(const ZSimulation* s, std::uint32_t flags) {
  const ZBody* only = (zSimulationDebug.selectionFlags & ZSELECT_BODYONLY) ? zSimulationDebug.selectedBody : nullptr;
  const float scale = zSimulationDrawSettings.contactScale;
  for (std::int32_t i = 0; s->contacts && i < s->maxContacts; ++i) {
    const ZSimulationContact& c = s->contacts[i];
    if (!(c.flags & ZSIMCONTACT_INUSE)) continue;
    if ((zSimulationDebug.selectionFlags & ZSELECT_BODYONLY) && c.bodyA != only && c.bodyB != only) continue;
    // Seen from the selected body when it is body B.
    const float sign = (only && c.bodyB == only) ? -1.0f : 1.0f;
    const ZVector& p = c.contact.point;
    if (flags & ZDRAW_SHOWCONTACTS) Arrow(p, Scale(c.contact.normal, scale * sign), 0, 0, 255, 127);
    if ((flags & ZDRAW_SHOWTANGENTS) && (c.flags & ZSIMCONTACT_FRICTIONDIR))
      Arrow(p, Scale(c.frictionDirection, scale * sign), 255, 255, 0, 127);
    // The velocity arrow has its own length, without contactScale, and is drawn only if the
    // contact carries a relative velocity.
    if ((flags & ZDRAW_SHOWRELATIVEVELOCITY) && (c.flags & ZSIMCONTACT_RELVELOCITY))
      Arrow(p, Scale(c.relativeVelocity, sign), 0, 255, 0, 127);
    // Drawn to true depth against the normal: depth 2 along (0, 1, 0) gives the arrow (0, -2, 0).
    if (flags & ZDRAW_SHOWPENETRATION) Arrow(p, Scale(c.contact.normal, -c.contact.depth * sign), 255, 0, 255, 127);
  }
}

// Each level is a ring whose head is not drawn itself; a null link also ends the walk. The depth
// limit stops the recursion after 65 levels, 0 to 64.
void DrawSpaceNodes(ZCollisionSpace* space, ZCollisionNode* head, std::uint32_t flags, int depth) {
  if (!head || depth > 64) return;
  for (ZCollisionNode* n = head->next; n && n != head; n = n->next) {
    zSimulationDrawSpaceNode(space, n, flags);
    if (n->children) DrawSpaceNodes(space, n->children, flags, depth + 1);
  }
}

// A cube from -half to half about the given point, at alpha 64. A null turn leaves it aligned to
// the axes.
void SelectionBox(const ZVector& at, float half, const ZQuaternion* turn, std::int32_t r, std::int32_t g,
                  std::int32_t b) {
  static const ZQuaternion kIdentity = {0.0f, 0.0f, 0.0f, 1.0f};
  const ZVector lo = Vec(-half, -half, -half), hi = Vec(half, half, half);
  zdDrawBox(&at, turn ? turn : &kIdentity, &lo, &hi, r, g, b, 64);
}

void DrawSelection(std::int32_t r, std::int32_t g, std::int32_t b) {
  const ZSimulationDebugState& sel = zSimulationDebug;
  AlphaScope alpha(64);
  if ((sel.selectionFlags & ZSELECT_SHOWBODY) && sel.selectedBody) {
    const ZCollisionGeometry* geometry = Geometry(sel.selectedBody);
    // An unbounded geometry has no finite radius to size the box with, so it gets no marker.
    if (geometry && geometry->radius != ZCOL_UNBOUNDED)
      SelectionBox(sel.selectedBody->position, geometry->radius, &sel.selectedBody->orientation, r, g, b);
  }
  if ((sel.selectionFlags & ZSELECT_SHOWJOINT) && sel.selectedJoint) {
    const ZJoint* j = sel.selectedJoint;
    // The offset is relative to body1. A joint without body1 has no position to add, so the offset
    // is taken as a world point.
    const ZVector at = j->body1 ? Add(j->body1->position, j->world1Offset) : Vec(j->world1Offset.x, j->world1Offset.y,
                                                                                  j->world1Offset.z);
    SelectionBox(at, zJointLimitLever, nullptr, r, g, b);
  }
  if ((sel.selectionFlags & ZSELECT_SHOWCONTROLLER) && sel.selectedController && sel.selectedController->body) {
    const ZController* c = sel.selectedController;
    ZVector centre;
    zcBodyGetPosition(c->body, &centre, 2);
    // The controller's position is in the body's frame, so it is turned into world axes before the
    // body's position is added.
    SelectionBox(Add(centre, ToWorld(c->body, c->position)), zSimulationDrawSettings.markerSize, nullptr, r, g, b);
  }
  if ((sel.selectionFlags & ZSELECT_SHOWSYSTEM) && sel.selectedSystem) {
    const ZSimulationSystem* y = sel.selectedSystem;
    const ZShapeAABox box = {y->boundsMin, y->boundsMax};
    zDrawAABox(&box, r, g, b, 64, 0x40);
  }
}

}  // namespace

// Draws the bounding sphere, the box or both, as the flags ask. Nodes with an owner, an unbounded
// radius or the always-collide flag are passed over.
void zSimulationDrawSpaceNode(ZCollisionSpace*, ZCollisionNode* node, std::uint32_t flags) {
  if (!node || node->owner || node->radius == ZCOL_UNBOUNDED || (node->flags & ZCOLNODE_ALWAYSCOLLIDE)) return;
  AlphaScope alpha(63);
  if (flags & ZDRAW_SHOWBOUNDS)
    zdDrawSphere(node->centre.x, node->centre.y, node->centre.z, node->radius, zSimulationDrawSettings.tessellation,
                 127, 0, 0, 63, 0);
  if ((flags & ZDRAW_SHOWAABOXBOUNDS) && node->box) {
    const ZShapeAABox box = {node->box[0], node->box[1]};
    zDrawAABox(&box, 127, 0, 0, 63, 0x40);
  }
}

void zcSimulationDraw(ZSimulation* s, ZSimDrawFilter filter, std::uint32_t flags, std::uint32_t jointFlags,
                      const ZMatrix* view, ZSimDrawCallback callback, std::int32_t r, std::int32_t g,
                      std::int32_t b, std::int32_t a, std::uint32_t selection, std::uint32_t user) {
  if (!s) return;
  if (flags) {
    // Lighting comes back at the end of this block, so the joints and bodies below are not drawn
    // with it off.
    StateScope lighting(ZRENDERSTATE_LIGHTING, 0);
    SetWorld(view);
    zdSetTexture(0, nullptr);
    if (flags & kContactFlags) DrawContacts(s, flags);
    if (flags & ZDRAW_SHOWCOLLISIONS)
      for (std::int32_t i = 0; s->collisions && i < s->collisionCount; ++i)
        Arrow(s->collisions[i].contact.point, Scale(s->collisions[i].contact.normal, 50.0f), 255, 0, 255, 127);
    if ((flags & ZDRAW_SHOWHIDDEN) && (flags & (ZDRAW_SHOWBOUNDS | ZDRAW_SHOWAABOXBOUNDS)) && s->space) {
      SetWorld(view);
      DrawSpaceNodes(s->space, &s->space->head, flags, 0);
    }
    if (flags & ZDRAW_SHOWALLFORCES) zcDebugVectorsDraw(0, view);
    if (flags & ZDRAW_SHOWALLTORQUES) zcDebugVectorsDraw(1, view);
  }
  if (jointFlags && (selection & 0x1)) {
    ForEachJoint(s, [&](ZJoint* j) {
      // A joint set is drawn once, through its first sub-joint. An inactive one shows only while
      // it is the selected joint.
      if ((j->flags & ZJOINTFLAG_FIRSTJOINTINSET) &&
          ((j->flags & ZJOINTFLAG_ACTIVE) || j == zSimulationDebug.selectedJoint))
        zcJointDraw(j, jointFlags, view);
    });
    for (ZSimulationSystem* y = zcSimulationFirstSystem(s); y; y = zcSimulationNextSystem(s, y))
      for (std::int32_t i = 0; i < y->jointCount; ++i) {
        ZJoint* j = y->joints[i];
        // No test for ZJOINTFLAG_ACTIVE here, so a system's inactive joints are drawn too.
        if (j && (j->flags & ZJOINTFLAG_FIRSTJOINTINSET) && (j->flags & ZJOINTFLAG_SYSTEMJOINT))
          zcJointDraw(j, jointFlags, view);
      }
  }
  const std::uint32_t pass = a == 127 ? ZDRAWPASS_OPAQUE : ZDRAWPASS_TRANSPARENT;
  ForEachBody(s, [&](ZBody* body) {
    // A filter that returns true hides the body. The callback further down still runs for it, as
    // it does for bodies out of view.
    if (!filter || !filter(body, user)) {
      const ZCollisionGeometry* geometry = Geometry(body);
      ZVector centre = body->position;
      const bool inView = !geometry || geometry->radius == ZCOL_UNBOUNDED ||
                          zdTestSphereInView(&centre, geometry->radius) != 0;
      // The top eight flag bits are kept from the body draw, while zSystemDraw gets the whole
      // word.
      if (inView) zcBodyDraw(body, flags & 0xFFFFFFu, view, r, g, b, a, pass, nullptr);
    }
    if (callback) callback(body, user);
  });
  // DrawSelection sets neither world matrix nor texture, and the body draws and callbacks have run
  // by now.
  SetWorld(view);
  zdSetTexture(0, nullptr);
  DrawSelection(r, g, b);
  if (!(flags & ZDRAW_HIDERENDERGEOMETRY))
    for (ZSimulationSystem* y = zcSimulationFirstSystem(s); y; y = zcSimulationNextSystem(s, y))
      zSystemDraw(y, view, ZDRAWPASS_OPAQUE | ZDRAWPASS_TRANSPARENT, flags, jointFlags);
}
