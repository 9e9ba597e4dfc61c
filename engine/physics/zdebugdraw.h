// Zarnel physics: debug drawing of shapes, bodies, joints, controllers and
// whole simulations, and the simulation debug menu. Included by zphysics.h;
// callers include that.
//
// Everything draws at once through the display module's debug primitives
// with the current camera; the world matrix and a few render states are set
// on the way and put back. Colours are four integers 0-255 (red, green, blue,
// alpha); alpha 127 is opaque, any other alpha draws without depth writing.
// Nothing here changes a simulation except the menu handler.
#pragma once

#include <cstdint>

#include "engine/collision/zcollision.h"

struct ZJoint;
struct ZController;
struct ZControllerGraph;
struct ZSimulation;
struct ZSimulationSystem;
struct ZFont;
struct ZGuiMenu;
struct ZTessellatedMesh;
struct ZSimulation2D;
struct ZBody2D;
struct ZCollisionGeometry2D;
struct ZRenderGeometry2D;

// ---------------------------------------------------------------------------
// Drawing settings (the debug menu's sliders edit them)

struct ZSimulationDrawSettings {
  float markerSize;      // "Marker size": point glyphs and joint symbols
  float wingLiftScale;   // "Wing lift scale"
  float wingDragScale;   // "Wing drag scale"
  float jointGroupScale; // "Joint group scale": the group boxes
  float contactScale;    // "Contact scale"
  std::int32_t tessellation;  // "Tessellation": segments of spheres and cylinders
  float planeSize;       // "Plane size"
  float forceScale;      // "Force scale"
  float torqueScale;     // "Torque scale"
  float velocityScale;   // "Velocity scale"
  float angVelocityScale;  // "Ang Velocity scale"
  float powerScale;      // "Power scale"
  float angPowerScale;   // "Ang Power scale"
};
extern ZSimulationDrawSettings zSimulationDrawSettings;

// ---------------------------------------------------------------------------
// Flag words

// Body draw flags (the low 24 bits go to the body drawing; the rest to the simulation pass).
enum ZBodyDrawFlags : std::uint32_t {
  ZDRAW_SHOWLOCALGEOMETRY = 0x1,
  ZDRAW_SHOWGEOMETRY = 0x2,
  ZDRAW_SHOWBOUNDS = 0x4,
  ZDRAW_SHOWFORCES = 0x8,
  ZDRAW_SHOWTORQUES = 0x10,
  ZDRAW_HIDEBODY = 0x20,
  ZDRAW_HIDECOLLISIONGEOMETRY = 0x40,
  ZDRAW_HIDERENDERGEOMETRY = 0x80,
  ZDRAW_SHOWMASS = 0x100,
  ZDRAW_SHOWVELOCITY = 0x200,
  ZDRAW_SHOWANGULARVELOCITY = 0x400,
  ZDRAW_SHOWBONES = 0x800,
  ZDRAW_SHOWDISABLEDBODIES = 0x1000,
  ZDRAW_SHOWCONTROLLERS = 0x2000,
  ZDRAW_SHOWALPHAED = 0x4000,
  ZDRAW_SHOWAABOXBOUNDS = 0x8000,
  ZDRAW_SHOWORIGIN = 0x10000,
  ZDRAW_SHOWACTORORIGIN = 0x20000,
  ZDRAW_SHOWCENTREOFROTATION = 0x40000,
  ZDRAW_SHOWCENTREOFMASS = 0x80000,
  ZDRAW_SHOWCENTREOFGEOMETRY = 0x100000,
  ZDRAW_SHOWINCONTACT = 0x200000,
  ZDRAW_SHOWHIDDEN = 0x400000,
  ZDRAW_SHOWCONTACTS = 0x1000000,
  ZDRAW_SHOWRELATIVEVELOCITY = 0x2000000,
  ZDRAW_SHOWTANGENTS = 0x4000000,
  ZDRAW_SHOWPENETRATION = 0x8000000,
  ZDRAW_SHOWCOLLISIONS = 0x10000000,
  ZDRAW_SHOWALLFORCES = 0x20000000,
  ZDRAW_SHOWALLTORQUES = 0x40000000,
};

enum ZJointDrawFlags : std::uint32_t {
  ZJOINTDRAW_SHOWOFFSETS = 0x1,  // white towards the first body ("parent")
  ZJOINTDRAW_SHOWSUBJOINTAXES = 0x2,
  ZJOINTDRAW_SHOWSUBJOINTOFFSETS = 0x4,
  ZJOINTDRAW_SHOWLIMITS = 0x8,
  ZJOINTDRAW_SHOWTWISTLIMITS = 0x10,
  ZJOINTDRAW_SHOWDOF = 0x20,
  ZJOINTDRAW_SHOWGROUPS = 0x40,
  ZJOINTDRAW_SHOWJOINTS = 0x80,
};

// The debug selection's drawing flags (zSimulationDebug.selectionFlags).
enum ZSelectionFlags : std::uint32_t {
  ZSELECT_BODYONLY = 0x1,          // "Body draw on selection only"
  ZSELECT_SHOWBODY = 0x2,          // "Show selected body"
  ZSELECT_JOINTONLY = 0x4,         // "Joint draw on selection only"
  ZSELECT_SHOWJOINT = 0x8,         // "Show selected joint"
  ZSELECT_CONTROLLERONLY = 0x10,   // "Controller draw selected only"
  ZSELECT_SHOWCONTROLLER = 0x20,   // "Show selected controller"
  ZSELECT_SYSTEMONLY = 0x40,       // "System draw selection only"
  ZSELECT_JOINTSYSTEMONLY = 0x80,  // "Joint draw selected sys. only"
  ZSELECT_BODYSYSTEMONLY = 0x100,  // "Body draw selected sys. only"
  ZSELECT_SHOWSYSTEM = 0x200,      // "Show selected system"
};

// Pass flags of geometry drawing: a body with alpha 127 draws in the opaque
// pass, any other in the transparent pass.
enum : std::uint32_t { ZDRAWPASS_OPAQUE = 1, ZDRAWPASS_SECOND = 2, ZDRAWPASS_TRANSPARENT = 4 };

// Collision-mesh draw flags.
enum : std::uint32_t {
  ZMESHDRAW_EDGECOLOURS = 0x1000000,
  ZMESHDRAW_KEEPMATRIX = 0x2000000,
  ZMESHDRAW_TRIANGLES = 0x10000000,
  ZMESHDRAW_TREEBOXES = 0x20000000,
  ZMESHDRAW_VELOCITY = 0x40000000,
  ZMESHDRAW_ANGULARVELOCITY = 0x80000000,
};
// Collision-geometry draw flags.
enum : std::uint32_t { ZGEOMDRAW_WORLDDATA = 0x1, ZGEOMDRAW_VELOCITY = 0x2, ZGEOMDRAW_ANGULARVELOCITY = 0x4 };

// ---------------------------------------------------------------------------
// Shapes and geometries

// The request a Sphere, AACapsule or Capsule render geometry is created from
// (zcRenderGeometryCreate replaces it with the tessellated mesh).
struct ZRenderGeometryRequest {
  float radius;
  float length;               // capsules: between the cap centres
  const ZMatrix* matrix;      // Capsule: its turn (null: upright)
  std::int32_t colour[4];     // the mesh colour
  std::int32_t alternate[4];  // the chequer's second colour
  std::int32_t segments;
  std::uint32_t flags;        // zTessellateSphere's flags
};
// Builds the mesh of a request for render type 3-5 (null for others); installed as the collision module's hook.
ZTessellatedMesh* zTessellateRenderGeometry(std::int32_t type, const ZRenderGeometryRequest* request);

// Style 0: the four diagonals of a cube of half size `size`; 1: three axis
// lines of half length `size`; 2: a box of edge `size`.
void zDrawPointGlyph(const ZVector* point, float size, std::int32_t r, std::int32_t g, std::int32_t b,
                     std::int32_t a, std::int32_t style);
void zDrawTriangle(const ZShapeTriangle* triangle, std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t a);
void zDrawTriangleList(const ZTriangleList* list, std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t a);
// flags 0x40: the edges only.
void zDrawAABox(const ZShapeAABox* box, std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t a,
                std::uint32_t flags);
void zDrawBox(const ZShapeBox* box, std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t a);
void zDrawAACylinder(const ZShapeAACylinder* shape, std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t a,
                     std::uint32_t flags);
void zDrawCylinder(const ZShapeCylinder* shape, std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t a,
                   std::uint32_t flags);
void zDrawAACone(const ZShapeAACone* shape, std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t a,
                 std::uint32_t flags);
void zDrawCone(const ZShapeCone* shape, std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t a,
               std::uint32_t flags);
void zDrawAACapsule(const ZShapeAACapsule* shape, std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t a,
                    std::uint32_t flags);
void zDrawCapsule(const ZShapeCapsule* shape, std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t a,
                  std::uint32_t flags);
void zDrawPlaneShape(const ZShapePlane* plane, float size, std::int32_t r, std::int32_t g, std::int32_t b,
                     std::int32_t a, std::uint32_t flags, std::int32_t cells);
void zaDrawCollisionMesh(ZCollisionMesh* mesh, std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t a,
                         std::uint32_t flags);
// One collision primitive of kind 0-27 (EZBodyType) in the current world matrix.
void zcDrawPrimitive(std::int32_t kind, const void* data, std::int32_t r, std::int32_t g, std::int32_t b,
                     std::int32_t a, std::uint32_t meshFlags);
// A geometry placed at position and orientation (sub-offsets: a Combined
// part's placement, either may be null); data null: the geometry's own.
void zCollisionGeometryDraw(ZCollisionGeometry* geometry, const ZVector* position, const ZQuaternion* orientation,
                            std::int32_t kind, const void* data, const ZVector* subPosition,
                            const ZQuaternion* subOrientation, std::uint32_t flags, const ZMatrix* matrix,
                            std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t a);
void zCollisionGeometryDrawWithAlpha(ZCollisionGeometry* geometry, const ZVector* position,
                                     const ZQuaternion* orientation, std::uint32_t flags, const ZMatrix* matrix,
                                     const void* data, std::int32_t r, std::int32_t g, std::int32_t b,
                                     std::int32_t a);
// The world matrix a geometry's local data is drawn with.
void zCollisionGeometryDrawTransform(ZMatrix* out, const ZCollisionGeometry* geometry, const ZVector* position,
                                     const ZQuaternion* orientation, const ZVector* subPosition,
                                     const ZQuaternion* subOrientation, const ZMatrix* matrix);
// A body's render geometry; 0 for none, else 1.
std::int32_t zcRenderGeometryDraw(ZRenderGeometry* render, const ZVector* position, const ZQuaternion* orientation,
                                  std::uint32_t flags, const ZMatrix* matrix, std::int32_t r, std::int32_t g,
                                  std::int32_t b, std::int32_t a, std::uint32_t passFlags);
void zDrawActorInstanceAt(ZActorInstance* instance, const ZVector* position, const ZQuaternion* orientation,
                          const ZMatrix* matrix, std::uint32_t passFlags);
// The table of a User render geometry (its data).
struct ZRenderGeometryUser {
  void (*draw)(void* context, ZRenderGeometry* render, const ZVector* position, const ZQuaternion* orientation);
  void* context;
};

// ---------------------------------------------------------------------------
// Bodies, joints, controllers

void zcBodyDraw(ZBody* body, std::uint32_t flags, const ZMatrix* matrix, std::int32_t r, std::int32_t g,
                std::int32_t b, std::int32_t a, std::uint32_t passFlags, ZFont* font);
void zBodyDrawGeometry(ZBody* body, std::uint32_t flags, const ZMatrix* matrix, std::int32_t r, std::int32_t g,
                       std::int32_t b, std::int32_t a, std::uint32_t passFlags);
void zBodyDrawTorque(ZBody* body, std::uint32_t flags, const ZMatrix* matrix);
void zBodyDrawVelocity(ZBody* body, std::uint32_t flags, const ZMatrix* matrix);
void zBodyDrawAngularVelocity(ZBody* body, std::uint32_t flags, const ZMatrix* matrix);
void zBodyDrawMass(ZBody* body, std::uint32_t flags, const ZMatrix* matrix, ZFont* font);
// Any sub-joint of the joint: all sub-joints of its set are drawn.
void zcJointDraw(ZJoint* joint, std::uint32_t flags, const ZMatrix* matrix);
void zControllerDraw(ZController* controller, const ZMatrix* matrix);
// flags 1: a white frame; 2: the cursor lines at cursorX.
void zcControllerGraphDraw(const ZControllerGraph* graph, float x, float y, float width, float height,
                           float cursorX, std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t a,
                           std::uint32_t flags);

// The deferred force (kind 0) and torque (kind 1) vectors.
void zcDebugVectorsInit(std::int32_t capacity);
void zcDebugVectorsFree();
void zBodyAddTorqueVector(ZBody* body, const ZVector* torque, std::uint32_t r, std::uint32_t g, std::uint32_t b,
                          std::uint32_t a);
void zcDebugVectorsDraw(std::int32_t kind, const ZMatrix* matrix);

// The render geometry of a system body built from a Sphere or Capsule
// description record, when the system flags ask for one (CREATERENDER); null otherwise.
ZRenderGeometry* zSystemCreateRenderGeometry(std::uint32_t systemFlags, std::int32_t kind, const void* shape);

// ---------------------------------------------------------------------------
// The simulation's draw pass

// Returns non-zero to leave a body out; the per-body callback follows every body.
typedef std::int32_t (*ZSimDrawFilter)(ZBody* body, std::uint32_t user);
typedef void (*ZSimDrawCallback)(ZBody* body, std::uint32_t user);
void zcSimulationDraw(ZSimulation* simulation, ZSimDrawFilter filter, std::uint32_t flags, std::uint32_t jointFlags,
                      const ZMatrix* view, ZSimDrawCallback callback, std::int32_t r, std::int32_t g,
                      std::int32_t b, std::int32_t a, std::uint32_t selection, std::uint32_t user);
void zSimulationDrawSpaceNode(ZCollisionSpace* space, ZCollisionNode* node, std::uint32_t flags);
// A system's own drawing (called by the pass unless HIDERENDERGEOMETRY); render
// flags 0x1 opaque, 0x4 translucent systems.
void zSystemDraw(ZSimulationSystem* system, const ZMatrix* matrix, std::uint32_t renderFlags,
                 std::uint32_t drawFlags, std::uint32_t jointDrawFlags);

// ---------------------------------------------------------------------------
// The plane variant (the world's XY plane). 2D geometry draw flags: 0x1 the
// data is world data; 0x2 and 0x4 are passed on and change nothing.

// One primitive of kind 0-5 (EZBodyType2D).
void zcDrawPrimitive2D(std::int32_t kind, const void* data, std::int32_t r, std::int32_t g, std::int32_t b,
                       std::int32_t a);
// subPosition null and subAngle 0: no sub-offset.
void zCollisionGeometry2DDraw(ZCollisionGeometry2D* geometry, const ZPoint2D* position, float angle, std::int32_t kind,
                              const void* data, const ZPoint2D* subPosition, float subAngle, std::uint32_t flags,
                              const ZMatrix* matrix, std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t a);
// data null: the geometry's own.
void zcCollisionGeometry2DDrawAt(ZCollisionGeometry2D* geometry, const ZPoint2D* position, float angle,
                                 std::uint32_t flags, const ZMatrix* matrix, const void* data, std::int32_t r,
                                 std::int32_t g, std::int32_t b, std::int32_t a);
void zcRenderGeometry2DDraw(ZRenderGeometry2D* render, const ZPoint2D* position, float angle, std::uint32_t reserved,
                            const ZMatrix* matrix, std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t a);
void zcBody2DDraw(ZBody2D* body, std::uint32_t flags, const ZMatrix* matrix, std::int32_t r, std::int32_t g,
                  std::int32_t b, std::int32_t a, ZFont* font);
void zBody2DDrawGeometry(ZBody2D* body, std::uint32_t flags, const ZMatrix* matrix, std::int32_t r, std::int32_t g,
                         std::int32_t b, std::int32_t a);
void zBody2DDrawTorque(ZBody2D* body, std::uint32_t flags, const ZMatrix* matrix);
void zBody2DDrawAngularVelocity(ZBody2D* body, std::uint32_t flags, const ZMatrix* matrix);
// A pre-draw callback's non-zero answer replaces the body's own drawing.
typedef std::int32_t (*ZSim2DDrawCallback)(ZBody2D* body, std::uint32_t flags, const ZMatrix* matrix);
void zcSimulation2DDraw(ZSimulation2D* simulation, ZSim2DDrawCallback pre, std::uint32_t flags,
                        std::uint32_t reserved, const ZMatrix* matrix, ZSim2DDrawCallback post, std::int32_t r,
                        std::int32_t g, std::int32_t b, std::int32_t a, ZFont* font);

// ---------------------------------------------------------------------------
// The simulation debug menu (in the engine's debug GUI). The menu takes 154
// identifiers from base; item N is base + N.

inline constexpr std::int32_t ZSIMMENU_ITEMS = 154;

// The event a handler receives (kind 0: an item was chosen).
struct ZSimMenuEvent {
  std::int32_t kind;
  std::int32_t item;
};

std::int32_t zcSimulationDebugMenuCreate(ZSimulation* simulation, ZGuiMenu* parent, std::int32_t base,
                                         std::uint32_t simulationFlags, std::uint32_t solverFlags,
                                         std::uint32_t drawFlags, std::uint32_t jointDrawFlags);
void zcSimulationDebugMenuHandle(ZSimulation* simulation, ZGuiMenu* menu, std::int32_t base,
                                 const ZSimMenuEvent* event, std::uint32_t* simulationFlags,
                                 std::uint32_t* solverFlags, std::uint32_t* drawFlags, std::uint32_t* jointDrawFlags);
void zcSimulationDebugMenuRefresh(ZSimulation* simulation, ZGuiMenu* menu, std::int32_t base,
                                  std::uint32_t simulationFlags, std::uint32_t solverFlags, std::uint32_t drawFlags,
                                  std::uint32_t jointDrawFlags);
void zcSimulationSelectBody(ZSimulation* simulation, ZBody* body);
void zcSimulationSelectJoint(ZSimulation* simulation, ZJoint* joint, std::int32_t subJointStep);
void zcSimulationSelectController(ZSimulation* simulation, ZController* controller);
void zcSimulationSelectSystem(ZSimulation* simulation, ZSimulationSystem* system);
// The selection lets go of a record that goes away: a body, controller or
// system; a joint's sub-joints; everything of a simulation being destroyed.
void zSimulationDebugForget(const void* record);
void zSimulationDebugForgetJoint(const ZJoint* first, std::int32_t subJoints);
void zSimulationDebugForgetSimulation(const ZSimulation* simulation);
// Switches joints on (active 1) or off; see the menu's joint items.
void zSimulationDebugSetJointsActive(ZSimulation* simulation, ZSimulationSystem* system, ZJoint* joint,
                                     std::int32_t active, std::int32_t wholeSystem);

// The same menu for a 2D simulation (the body selection is zSimulationDebug.selectedBody2D).
std::int32_t zcSimulation2DDebugMenuCreate(ZSimulation2D* simulation, ZGuiMenu* parent, std::int32_t base,
                                           std::uint32_t simulationFlags, std::uint32_t solverFlags,
                                           std::uint32_t drawFlags, std::uint32_t jointDrawFlags);
void zcSimulation2DDebugMenuHandle(ZSimulation2D* simulation, ZGuiMenu* menu, std::int32_t base,
                                   const ZSimMenuEvent* event, std::uint32_t* simulationFlags,
                                   std::uint32_t* solverFlags, std::uint32_t* drawFlags,
                                   std::uint32_t* jointDrawFlags);
void zcSimulation2DDebugMenuRefresh(ZSimulation2D* simulation, ZGuiMenu* menu, std::int32_t base,
                                    std::uint32_t simulationFlags, std::uint32_t solverFlags,
                                    std::uint32_t drawFlags, std::uint32_t jointDrawFlags);
void zcSimulation2DSelectBody(ZSimulation2D* simulation, ZBody2D* body);

// The menu's variables (the sliders edit them in place; the handler copies
// them into and out of the simulation).
struct ZSimulationMenuValues {
  float contactSpring, contactDamping, contactFriction;
  float jointSpring, jointDamping;
  float gravity;    // minus the y of the simulation's gravity
  float viscosity;  // the simulation's x 1000000
  std::int32_t subStepsPerSecond;
  float disableVelocity, disableAngularVelocity, disableAcceleration, disableAngularAcceleration;
  float maxDisableVelocity, maxDisableAngularVelocity, maxDisableAcceleration, maxDisableAngularAcceleration;
  float maxGravity;
};
extern ZSimulationMenuValues zSimulationMenuValues;
