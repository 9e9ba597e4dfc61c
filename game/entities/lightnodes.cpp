/*
 * Turns the level's directional, point and spot nodes into engine lights and re-aims one shared
 * directional light, the main light, for the entities drawn with it. Init creates that light and
 * publishes CurrentLightNodes. CreateMarkedLight then hands out nodes, and their Load fills in the
 * engine lights and the current and saved light. ApplyToEntity looks for a light region, then
 * Drift eases the entity's own state and writes it into the main light, so SaveMainLight and
 * RestoreMainLight belong around such a draw. Ambient light takes a separate path through the
 * light matrices, and RenderSunGlow draws the sun's rings and glare from what SetSunLight stored.
 */
#include "game/entities/lightnodes.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <string>

#include "engine/actor/zactor.h"
#include "engine/display/debugdraw.h"
#include "engine/display/renderstate.h"
#include "engine/display/sprite.h"
#include "engine/display/view.h"
#include "engine/kernel/zkernel.h"
#include "game/entities/nodeentities.h"
#include "game/entities/smallprops.h"
#include "game/shell/gameentity.h"
#include "game/shell/gameresource.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestate.h"
#include "game/shell/resourceactor.h"
#include "game/shell/resources.h"
#include "game/tovenar/texp_parms.h"
#include "game/world/maingameworld.h"
#include "game/world/worldquery.h"
#include "game/world/worldsector.h"
#include "runtime/ctcondition.h"

// Set as the last step of Init and cleared by Shutdown if it still points to that object, so users
// have to test it for null.
CLightNodes* CurrentLightNodes = nullptr;

namespace {

// The current light nodes as the actors' draw passes see them.
class LevelActorLighting final : public ActorLighting {
 public:
  // On false the three outputs are left untouched: either no light nodes are current or no light
  // matrix holds the point.
  bool SampleLightMatrices(const ZVector& point, int32_t* red, int32_t* green, int32_t* blue) override {
    int32_t rgb[3];
    if (CurrentLightNodes == nullptr || !CurrentLightNodes->SampleLightMatrices(point, rgb)) return false;
    *red = rgb[0], *green = rgb[1], *blue = rgb[2];
    return true;
  }
  void SetActorLight(const ActorLightParameters& parameters) override {
    if (CurrentLightNodes != nullptr) CurrentLightNodes->SetActorLight(parameters);
  }
  void DisableActorLight() override {
    if (CurrentLightNodes != nullptr) CurrentLightNodes->DisableActorLight();
  }
};
// Shutdown compares against this object's address, so that it takes away its own lighting and not
// one installed later by someone else.
LevelActorLighting levelActorLighting;

}  // namespace

namespace {

// Entries 2 to 4 are red, green and blue; entries 0 and 1 are left alone. The values are changed
// in place, so a node that held 200 holds 127 from then on, and clamping it again changes nothing.
void clampColour(uint8_t values[5]) {
  for (int i = 2; i < 5; ++i) values[i] = std::min<uint8_t>(values[i], 127);
}

// The light starts switched off, so it cannot shine before Load has given it a place and colour.
// The result may be null, which the callers test for.
ZLight* newLight() {
  ZLight* l = zaCreateLight(nullptr, 0);
  if (l != nullptr) zaEnableLight(l, 0);
  return l;
}

// Takes the pointer by reference and clears it, so a second call does nothing.
void deleteLight(ZLight*& l) {
  if (l == nullptr) return;
  zaEnableLight(l, 0);
  zaDeleteLight(l);
  l = nullptr;
}

void setColour(ZLight* l, const uint8_t values[5]) { zaSetLightColour(l, values[2], values[3], values[4]); }

// Lowers the case of the text but not of the word, so the word must be given in lower case. A null
// text counts as empty. The cast to unsigned char is needed because tolower is undefined for
// negative char values.
bool containsNoCase(const char* text, const char* word) {
  std::string lower(text != nullptr ? text : "");
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  return lower.find(word) != std::string::npos;
}

}  // namespace

// A full table does not stop the node from working: it still has its own engine light, but
// EnableNodeLight will not find it.
CDirectionalLightNode::CDirectionalLightNode(CLightNodes* o, int32_t m) : marked(m), owner(o) {
  light = newLight();
  if (owner != nullptr) owner->Register(this);
}

// The owner is null here when Shutdown ran first, and the table is then left alone.
CDirectionalLightNode::~CDirectionalLightNode() {
  if (owner != nullptr) owner->Unregister(this);
  deleteLight(light);
}

// A marked node whose name lacks "cutscene" stops after the base class has loaded, so its engine
// light stays off and the owner's colours and directions are unchanged.
void CDirectionalLightNode::Load(CTWorld* world) {
  CTWorldNodeDynamicDirectional::Load(world);
  if (light == nullptr || (marked && !containsNoCase(m_name, "cutscene"))) return;
  clampColour(m_values);
  // Once SetSunLight has given the direction, a node's own rotation is ignored, though its colour
  // is still taken.
  if (owner != nullptr && !owner->sunDirectionSet) {
    ZVector d;
    float angle = 0.0f;
    zQuaternionToDirection(&d, &m_rotation, &angle);
    // The node's forward axis is its negative z axis, as the engine gives it.
    d.w = 0.0f;
    zaSetDirectionalLight(light, &d);
    owner->currentDirection[0] = d.x, owner->currentDirection[1] = d.y, owner->currentDirection[2] = d.z;
    owner->currentDirection[3] = 0.0f;
  }
  setColour(light, m_values);
  // The current light follows whichever directional node was loaded last, cutscene lights
  // included.
  if (owner != nullptr) {
    owner->currentColour[0] = m_values[2], owner->currentColour[1] = m_values[3];
    owner->currentColour[2] = m_values[4], owner->currentColour[3] = 1.0f;
    // A marked light must not reach the saved light, because Drift returns entities to it when no
    // override is running.
    if (!marked) {
      std::memcpy(owner->savedDirection, owner->currentDirection, sizeof owner->savedDirection);
      std::memcpy(owner->savedColour, owner->currentColour, sizeof owner->savedColour);
    }
  }
  zaEnableLight(light, 1);
}

// A node that is not enabled ignores requests both to switch on and to switch off. The point and
// spot versions make no such test.
void CDirectionalLightNode::EnableLight(int32_t on) {
  if (light != nullptr && IsEnabled()) zaEnableLight(light, on);
}

CPointLightNode::CPointLightNode() { light = newLight(); }
CPointLightNode::~CPointLightNode() { deleteLight(light); }

// Clamping has to come before setColour, which passes the values on as they are.
void CPointLightNode::Load(CTWorld* world) {
  CTWorldNodeDynamicPoint::Load(world);
  if (light == nullptr) return;
  zaSetPointLight(light, &m_position, m_range);
  clampColour(m_values);
  setColour(light, m_values);
  zaEnableLight(light, 1);
}

void CPointLightNode::EnableLight(int32_t on) {
  if (light != nullptr) zaEnableLight(light, on);
}

CSpotLightNode::CSpotLightNode() { light = newLight(); }
CSpotLightNode::~CSpotLightNode() { deleteLight(light); }

void CSpotLightNode::Load(CTWorld* world) {
  CTWorldNodeDynamicSpot::Load(world);
  if (light == nullptr) return;
  // A spot shines along the node's own z axis (a directional light along its
  // negative).
  ZVector axis;
  zQuaternionAxisZ(&axis, &m_rotation);
  // The engine wants a point to aim at, so the target lies one axis length from the node: a spot
  // at (10, 0, 0) with axis (0, 0, 1) aims at (10, 0, 1).
  const ZVector target{m_position.x + axis.x, m_position.y + axis.y, m_position.z + axis.z, 1.0f};
  zaSetSpotLight(light, &m_position, &target, m_range, m_cone);
  clampColour(m_values);
  setColour(light, m_values);
  zaEnableLight(light, 1);
}

void CSpotLightNode::EnableLight(int32_t on) {
  if (light != nullptr) zaEnableLight(light, on);
}

// The table count must be zero before the main light is made, because its constructor registers it
// in the table through this object.
void CLightNodes::Init() {
  dynamicLightCount = 0;
  // The same level as kGlobalAmbient, which ApplyLightMatrix blends against; change the two
  // together.
  zaSetAmbientLight(90, 90, 90);
  currentColour[0] = currentColour[1] = currentColour[2] = 127.0f;
  currentColour[3] = 1.0f;
  glowIntensity = 0;
  glowIntensityMax = kGlowMax;
  // This also clears sunPresent and the glow, so SetSunLight has to come after Init.
  LoadLensRingSprites();
  mainLight = new CDirectionalLightNode(this, 0);
  // The actors' draw passes take their tint from the light matrices and their
  // own light from the world's global light.
  SetActorLighting(&levelActorLighting);
  mainLightInLevel = 0;
  sunDirectionSet = 0;
  CurrentLightNodes = this;
}

// A main light still owned here is deleted while the table is intact, since its destructor takes
// it out of the table. Nodes that remain belong to others and may outlive this object, so their
// owner is cleared to keep their destructors from calling back into it.
void CLightNodes::Shutdown() {
  // A main light the level took is deleted with the level's nodes.
  if (!mainLightInLevel) delete mainLight;
  else if (mainLight != nullptr) mainLight->owner = nullptr;
  mainLight = nullptr;
  for (int32_t i = 0; i < dynamicLightCount; ++i)
    if (dynamicLights[i] != nullptr) dynamicLights[i]->owner = nullptr;
  dynamicLightCount = 0;
  FreeLensRingSprites();
  // Switches the light off but keeps it; the destructor of globalLight deletes it.
  globalLight.Disable();
  if (CurrentLightNodes == this) {
    CurrentLightNodes = nullptr;
    if (TheActorLighting() == &levelActorLighting) SetActorLighting(nullptr);
  }
}

CGlobalLight::~CGlobalLight() { deleteLight(light); }

// Aiming and switching on are handled separately. Disable leaves the stored parameters alone, so a
// later Set with the same values just switches the light on again.
void CGlobalLight::Set(const ActorLightParameters& p) {
  // The parameters are kept and compared as raw bytes, so the block in the header must be exactly
  // as large as the structure.
  static_assert(sizeof p == sizeof parameters);
  if (light == nullptr) light = newLight();
  if (light == nullptr) return;
  if (std::memcmp(parameters, &p, sizeof parameters) != 0) {
    std::memcpy(parameters, &p, sizeof parameters);
    const ZVector at{p.position[0], p.position[1], p.position[2], p.position[3]};
    // For a directional light the position field carries the direction.
    if (p.directional) zaSetDirectionalLight(light, &at);
    else zaSetPointLight(light, &at, p.range);
    zaSetLightColour(light, p.red, p.green, p.blue);
  }
  if (!enabled) {
    zaEnableLight(light, 1);
    enabled = 1;
  }
}

void CGlobalLight::Disable() {
  if (!enabled || light == nullptr) return;
  zaEnableLight(light, 0);
  enabled = 0;
}

// Whether a manager took the rings is recorded at load time, because FreeLensRingSprites must
// follow that ownership even if the manager has gone by then.
void CLightNodes::LoadLensRingSprites() {
  glowIntensity = 0;
  glowIntensityMax = kGlowMax;
  sunPresent = 0;
  static const char* const kNames[4] = {"flarering07.bmp", "flarering09.bmp", "flarering02.bmp", "flarering04.bmp"};
  lensRingsManaged = TheGameResourceManager != nullptr;
  for (int i = 0; i < 4; ++i) {
    lensRings[i] = new ResourceTexture(zkStringCRC("general\\effects"), kNames[i]);
    if (lensRings[i] != nullptr && lensRingsManaged) TheGameResourceManager->Add(lensRings[i]);
  }
}

// Rings that were not managed are deleted, managed ones are released, and if the manager has gone
// the pointer is merely dropped. It is cleared in all three cases, so a second call finds nothing
// to free.
void CLightNodes::FreeLensRingSprites() {
  for (ResourceTexture*& t : lensRings) {
    if (t == nullptr) continue;
    if (!lensRingsManaged) delete t;
    else if (TheGameResourceManager != nullptr) TheGameResourceManager->Release(t);
    t = nullptr;
  }
}

// The constructor does not look at the result. A node that was refused is simply not found by
// Unregister later.
int32_t CLightNodes::Register(CDirectionalLightNode* node) {
  if (dynamicLightCount >= kMaxDynamicLights) {
    zkPrintf("*ERROR* too many dynamic lights - ask quinny to increase the limit\n");
    return 0;
  }
  dynamicLights[dynamicLightCount++] = node;
  return 1;
}

void CLightNodes::Unregister(CDirectionalLightNode* node) {
  for (int32_t i = 0; i < dynamicLightCount; ++i)
    if (dynamicLights[i] == node) {
      // Closes the gap and keeps the order: with five entries, removing index 1 moves three
      // pointers down. For the last entry the size is zero and nothing is moved.
      std::memmove(&dynamicLights[i], &dynamicLights[i + 1], sizeof(void*) * size_t(dynamicLightCount - i - 1));
      --dynamicLightCount;
      return;
    }
}

// The caller gets either a new node or the main light itself, so it must not assume that the node
// was made by this call.
CDirectionalLightNode* CLightNodes::CreateMarkedLight(const char* name) {
  if (containsNoCase(name, "vosk") || containsNoCase(name, "cutscene")) {
    auto* node = new CDirectionalLightNode(this, 1);
    // With the flag cleared, the node's EnableLight does nothing until the node is enabled.
    if (node != nullptr) node->m_flags &= ~uint32_t(CTNODE_ENABLED);
    return node;
  }
  // The level's one unmarked directional light is read into the main light;
  // a second one gets a light of its own rather than the same node twice.
  if (mainLight != nullptr && !mainLightInLevel) {
    // From here the level's nodes own the main light, and Shutdown reads this flag to avoid
    // deleting it a second time.
    mainLightInLevel = 1;
    return mainLight;
  }
  return new CDirectionalLightNode(this, 0);
}

// The one position serves twice: as the point the lens rings are lined up with, and as the
// direction of the main light. The colour scales the rings and does not touch the main light's
// colour.
void CLightNodes::SetSunLight(const ZVector& position, float red, float green, float blue) {
  sunPosition = position;
  sunPresent = 1;
  if (mainLight != nullptr) {
    sunDirectionSet = 1;
    if (mainLight->light != nullptr) zaSetDirectionalLight(mainLight->light, &position);
    currentDirection[0] = position.x, currentDirection[1] = position.y, currentDirection[2] = position.z;
    currentDirection[3] = position.w;
  }
  sunColour[0] = red, sunColour[1] = green, sunColour[2] = blue;
}

// Either node may be null, since empty table entries are skipped before the comparison. This
// switches the engine light directly, without the enabled test of
// CDirectionalLightNode::EnableLight, and point and spot nodes are not reached because they are
// not in the table.
void CLightNodes::EnableNodeLight(CTWorldNode* a, CTWorldNode* b, int32_t on) {
  for (int32_t i = 0; i < dynamicLightCount; ++i)
    if (dynamicLights[i] != nullptr && (dynamicLights[i] == a || dynamicLights[i] == b) &&
        dynamicLights[i]->light != nullptr)
      zaEnableLight(dynamicLights[i]->light, on);
}

// With no override the saved light becomes the target. With one, the targets set by a region stand
// for this draw if held is set; otherwise the current light replaces them. While paused the
// targets are not refreshed, but the easing towards them goes on.
void CLightNodes::Drift(EntityLightState* e, bool paused, bool controlledHero) {
  if (!paused && e->override == 0) {
    e->held = 1;
    std::memcpy(e->targetDirection, savedDirection, sizeof savedDirection);
    std::memcpy(e->targetColour, savedColour, sizeof savedColour);
    std::memcpy(e->baseColour, savedColour, sizeof savedColour);
  }
  for (int c = 0; c < 3; ++c) {
    // An eighth of the gap per draw: from 127 towards 47 the first step gives 117, the next
    // 108.25.
    e->colour[c] += (e->targetColour[c] - e->colour[c]) / 8.0f;
    e->colour[c] = std::clamp(e->colour[c], 0.0f, 127.0f);
  }
  if (mainLight != nullptr && mainLight->light != nullptr)
    zaSetLightColour(mainLight->light, int(e->colour[0]), int(e->colour[1]), int(e->colour[2]));
  // Keeps the controlled hero's targets for as long as the override runs, although held is used up
  // on each draw.
  if (controlledHero && e->override != 0) e->held = 1;
  if (e->held) {
    e->held = 0;
  } else if (!paused) {
    // The colour has already been eased at this point, so a new colour target shows from the next
    // draw, while the direction below starts moving in this one.
    std::memcpy(e->targetDirection, currentDirection, sizeof currentDirection);
    std::memcpy(e->targetColour, currentColour, sizeof currentColour);
  }
  // The comparison covers four floats, but x, y and z alone are eased; w stays as the state
  // carries it.
  if (std::memcmp(e->targetDirection, e->direction, sizeof e->direction) != 0)
    for (int c = 0; c < 3; ++c) e->direction[c] += (e->targetDirection[c] - e->direction[c]) / 8.0f;
  if (mainLight != nullptr && mainLight->light != nullptr) {
    const ZVector d{e->direction[0], e->direction[1], e->direction[2], e->direction[3]};
    zaSetDirectionalLight(mainLight->light, &d);
  }
  // For the hero the override counts draws, so 100 lasts for 100 of them. Other entities lose it
  // at once, and a region has to set it again before their next drift.
  if (controlledHero) {
    if (e->override > 0) --e->override;
  } else {
    e->override = 0;
  }
}

// From 0 to the maximum of 200 takes 25 calls, so the speed of the fade depends on this being
// called once per drawn frame.
void CLightNodes::StepGlow(bool sunVisible) {
  glowIntensity = sunVisible ? std::min(glowIntensity + 8, glowIntensityMax) : std::max(glowIntensity - 8, 0);
}

// Takes a squared distance, which saves a square root: full glow reaches about 141 units and ends
// at 200. The factor is 1/20000, so 30000 gives 0.5.
float TrafficLightGlow(float d) {
  if (d >= 40000.0f) return 0.0f;
  if (d <= 20000.0f) return 1.0f;
  return std::clamp(1.0f - (d - 20000.0f) * 0.00005f, 0.0f, 1.0f);
}

// ---------------------------------------------------------------------------
// Lighting the entities that follow the light nodes
// ---------------------------------------------------------------------------

namespace {

bool paused() { return CurrentMainGameState != nullptr && CurrentMainGameState->paused != 0; }

// Gives an empty string for a missing record or name, so strcasecmp is not handed a null pointer.
const char* recordName(const CTSimpleFunctionRecord* r) { return r != nullptr && r->name != nullptr ? r->name : ""; }

}  // namespace

// Setting held makes the next Drift keep this target instead of replacing it with the current
// light. A null node changes nothing.
void CLightNodes::ApplyLightDirection(CTWorldNode* lightNode, EntityLightState* state) {
  if (lightNode == nullptr) return;
  state->held = 1;
  ZVector d;
  float angle = 0.0f;
  zQuaternionToDirection(&d, &lightNode->m_rotation, &angle);
  state->targetDirection[0] = d.x, state->targetDirection[1] = d.y, state->targetDirection[2] = d.z;
  state->targetDirection[3] = 0.0f;
}

// A null node or one that is not a dynamic light leaves the state as it was. The clamp also
// changes the node's own values. With targetOnly the base colour is kept.
void CLightNodes::ApplyLightColour(CTWorldNode* lightNode, bool targetOnly, EntityLightState* state) {
  auto* light = dynamic_cast<CTWorldNodeDynamicLight*>(lightNode);
  if (light == nullptr) return;
  clampColour(light->m_values);
  const float c[4] = {float(light->m_values[2]), float(light->m_values[3]), float(light->m_values[4]), 1.0f};
  std::memcpy(state->targetColour, c, sizeof c);
  if (!targetOnly) std::memcpy(state->baseColour, c, sizeof c);
}

void CLightNodes::ApplyToEntity(GameEntity* entity, EntityLightState* state, bool controlledHero) {
  // A light region: the level lights the hero through its own condition; any
  // other entity standing in the region's trigger box takes the same light here.
  if (!controlledHero && entity != nullptr && entity->sector != nullptr) {
    ZVector at = entity->transform.position;
    at.w = 1.0f;
    // If several regions hold the entity, the last one visited wins, since each overwrites the
    // targets of the one before.
    ForEachInKindRing(entity->sector, CTNODE_CONDITION, [&](CTWorldNode* node) {
      const texp_SetLightDirection* set = LightRegionAt(node, at);
      if (set == nullptr) return;
      // Must be nonzero before Drift runs, or Drift would put the saved light back as the target.
      // It is cleared there for anything but the hero, so the first draw outside the region starts
      // the way back.
      state->override = 100;
      ApplyLightDirection(set->light.node, state);
      ApplyLightColour(set->light.node, true, state);
    });
  }
  Drift(state, paused(), controlledHero);
}

// The parameter blocks carry no type of their own, so the record names must match before the casts
// below are valid. Terms after the first are not evaluated here. The returned block belongs to the
// node's action and must not be freed.
const texp_SetLightDirection* CLightNodes::LightRegionAt(CTWorldNode* node, const ZVector& point) {
  auto* c = dynamic_cast<CTWorldNodeCondition*>(node);
  if (c == nullptr || !c->IsEnabled() || c->m_actionCount < 1 || c->m_actions == nullptr) return nullptr;
  const CTActionListEntry& action = c->m_actions[0];
  if (action.compound || strcasecmp(recordName(action.record), "setlightdirection") != 0) return nullptr;
  const CTConditionExpression& e = c->m_expression;
  if (e.op != 0 || e.count < 1 || e.operands == nullptr || e.operands[0].kind != 0) return nullptr;
  if (strcasecmp(recordName(e.operands[0].record), "funcisinsidetriggerbox") != 0) return nullptr;
  auto* test = static_cast<texp_FuncIsInsideTriggerBox*>(e.operands[0].parms);
  auto* box = test != nullptr ? dynamic_cast<TriggerBox*>(test->triggerBox.node) : nullptr;
  ZVector at = point;
  at.w = 1.0f;
  if (box == nullptr || !box->ContainsPoint(&at)) return nullptr;
  return static_cast<const texp_SetLightDirection*>(action.parms);
}

// With no main light the result holds a null light, and RestoreMainLight then does nothing.
CLightNodes::MainLightState CLightNodes::SaveMainLight() const {
  MainLightState s;
  s.light = mainLight != nullptr ? mainLight->light : nullptr;
  if (s.light == nullptr) return s;
  s.on = (s.light->flags & ZLIGHTFLAG_ENABLED) != 0;
  // The engine light's components are halved to get back to the scale zaSetLightColour takes: a
  // stored 254 is given back as 127.
  s.rgb[0] = s.light->red / 2, s.rgb[1] = s.light->green / 2, s.rgb[2] = s.light->blue / 2;
  // A directional light keeps its direction in the position field.
  s.direction = s.light->position;
  return s;
}

// Works on the light named in the saved state, not on the present mainLight, so that light must
// still exist.
void CLightNodes::RestoreMainLight(const MainLightState& s) {
  if (s.light == nullptr) return;
  zaSetLightColour(s.light, s.rgb[0], s.rgb[1], s.rgb[2]);
  if (s.light->type == ZLIGHT_DIRECTIONAL) zaSetDirectionalLight(s.light, &s.direction);
  zaEnableLight(s.light, s.on ? 1 : 0);
}

// When nothing is found the result is left untouched.
bool CLightNodes::SampleLightMatrices(const ZVector& point, int32_t rgb[3]) {
  MainGameWorld* world = CurrentWorld;
  if (world == nullptr) return false;
  bool found = false;
  for (int32_t i = 0; i < world->m_sectorCount && !found; ++i) {
    WorldSectorBaseBase* s = world->Sector(i);
    if (s == nullptr || !s->active) continue;
    ForEachInKindRing(s, CTNODE_LIGHT_MATRIX, [&](CTWorldNode* node) {
      auto* m = static_cast<CTWorldNodeLightMatrix*>(node);
      // The walk over the ring cannot be stopped from in here, so once a matrix has answered the
      // remaining nodes are passed over. The outer loop ends on the same flag.
      if (found || m->m_matrix == nullptr) return;
      ZVector p = point;
      int32_t r = 0, g = 0, b = 0;
      if (m->SampleLight(&p, &r, &g, &b)) {
        rgb[0] = r, rgb[1] = g, rgb[2] = b;
        found = true;
      }
    });
  }
  return found;
}

// An absent light keeps its slot as null, so the index matches the number in the name and the
// count ends at five even if none exist.
void CLightNodes::FindTrafficLights(CTWorld* world) {
  trafficLightCount = 0;
  for (int32_t i = 0; i < kTrafficLights; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "trafficlights %d", int(i));
    CTWorldNode* node = world != nullptr ? world->FindNode(name) : nullptr;
    auto* e = node != nullptr ? static_cast<GameEntity*>(node->m_gameObject) : nullptr;
    // This type check is what makes the static_cast in AddTrafficLightGlow valid.
    trafficLights[trafficLightCount++] = e != nullptr && dynamic_cast<TrafficLightEntity*>(e) != nullptr ? e : nullptr;
  }
}

// Stops at the first working light within reach in table order, which need not be the nearest.
// Height is ignored.
void CLightNodes::AddTrafficLightGlow(const ZVector& position, int32_t ambient[3]) const {
  for (int32_t i = 0; i < trafficLightCount; ++i) {
    auto* light = static_cast<TrafficLightEntity*>(trafficLights[i]);
    if (light == nullptr || light->health < 1.0f) continue;
    const float dx = light->glowPoint.x - position.x, dz = light->glowPoint.z - position.z;
    const float d = dx * dx + dz * dz;
    if (d >= 40000.0f) continue;
    const float t = TrafficLightGlow(d);
    switch (light->GetLightState()) {
      // At a squared distance of 30000 the glow is 0.5, so state 0 adds 15 to green: 31.75 * 0.5
      // is 15.875, cut to a whole number.
      case 0: ambient[1] += int32_t(31.75f * t); break;
      case 1:
        ambient[0] += int32_t(31.75f * t), ambient[1] += int32_t(24.75f * t), ambient[2] += int32_t(3.25f * t);
        break;
      default: ambient[0] += int32_t(31.75f * t); break;
    }
    for (int c = 0; c < 3; ++c) ambient[c] = std::min(ambient[c], 127);
    return;
  }
}

void CLightNodes::ApplyLightMatrix(const ZVector& position, EntityLightState* state, int32_t ambientOut[3],
                                   bool controlledHero) {
  int32_t sample[3];
  // Where no matrix holds the point, the ambient reached so far is kept, so the entity does not
  // jump back to the global level.
  if (SampleLightMatrices(position, sample)) {
    for (int c = 0; c < 3; ++c) {
      state->ambientTarget[c] = float(std::clamp(sample[c], 0, 127));
      // From 0 towards a sample of 80 the first draw gives 20, the next 35.
      state->ambient[c] += (state->ambientTarget[c] - state->ambient[c]) / 4.0f;
    }
  }
  // The settings say how much of the matrices' ambient is taken over the global one.
  const float f = TheGameSettings != nullptr ? TheGameSettings->lightMatrixBlend : 1.0f;
  // With a blend of 0.5 and an ambient of 20 the result is 0.5 * 90 + 0.5 * 20 = 55.
  for (int c = 0; c < 3; ++c) ambientOut[c] = int32_t((1.0f - f) * float(kGlobalAmbient) + f * state->ambient[c]);
  // The glow goes into the output and not into the state, so it cannot build up from draw to draw.
  if (controlledHero && trafficLightCount != 0) AddTrafficLightGlow(position, ambientOut);
}

// ---------------------------------------------------------------------------
// The sun's lens rings and glare
// ---------------------------------------------------------------------------

namespace {

// The camera's view axis in the world (the view matrix's third column).
ZVector viewAxis() {
  const ZMatrix& o = zdViewState.cameraOrientation;
  return ZVector{o.m[0][2], o.m[1][2], o.m[2][2], 0.0f};
}

float dot3(const ZVector& a, const ZVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Two equal points give a zero vector instead of a division by zero.
ZVector unitTowards(const ZVector& from, const ZVector& to) {
  ZVector d{to.x - from.x, to.y - from.y, to.z - from.z, 0.0f};
  const float l = std::sqrt(dot3(d, d));
  if (l > 0.0f) d.x /= l, d.y /= l, d.z /= l;
  return d;
}

}  // namespace

bool CLightNodes::SunVisibleFromCamera() {
  const ZVector eye = zdViewState.cameraPosition;
  const ZVector dir = unitTowards(eye, sunPosition);
  // A sun behind the camera is ruled out before the ray cast, which costs more.
  if (dot3(viewAxis(), dir) < 0.0f) return false;
  // The ray covers 10000 units in the sun's direction; it does not depend on how far away
  // sunPosition lies.
  WorldRay ray{{eye.x, eye.y, eye.z, 1.0f}, {dir.x * 10000.0f, dir.y * 10000.0f, dir.z * 10000.0f, 0.0f}};
  WorldHit hit;
  return RayCastWorld(&ray, 6, 0, 1, &hit, nullptr) == 0;
}

// Steps the glow as well as drawing it, so calling it twice in a frame makes the fade run twice as
// fast.
void CLightNodes::RenderSunGlow() {
  if (!sunPresent) return;
  zdSetWorldMatrix(&zdIdentityMatrix);
  zdPushRenderState(ZRENDERSTATE_BLENDMODE, 1, 0);
  zdPushRenderState(ZRENDERSTATE_ALPHABLEND, 1, 0);
  zdPushRenderState(ZRENDERSTATE_DEPTHTEST, 2, 0);
  zdPushRenderState(ZRENDERSTATE_DEPTHWRITE, 0, 0);
  const ZVector eye = zdViewState.cameraPosition;
  const ZVector dir = unitTowards(eye, sunPosition);
  const ZVector glow{eye.x + dir.x * 500.0f, eye.y + dir.y * 500.0f, eye.z + dir.z * 500.0f, 1.0f};
  StepGlow(SunVisibleFromCamera());
  if (glowIntensity > 0) {
    const ZVector axis = viewAxis();
    const ZVector centre{eye.x + axis.x * 100.0f, eye.y + axis.y * 100.0f, eye.z + axis.z * 100.0f, 1.0f};
    // A tenth of the way from the point on the view axis to the glow. A ring at k = 10 therefore
    // sits on the axis point, k = 7 lies three tenths of the way towards the sun, and k = 11.1
    // falls beyond it on the opposite side.
    const ZVector step{(glow.x - centre.x) * 0.1f, (glow.y - centre.y) * 0.1f, (glow.z - centre.z) * 0.1f, 0.0f};
    struct Ring {
      float k, size;
      int texture, r, g, b;
    };
    static const Ring kRings[7] = {{7.0f, 60, 0, 70, 50, 20},   {8.5f, 40, 1, 70, 40, 20},  {9.5f, 50, 2, 20, 20, 70},
                                   {10.3f, 50, 3, 70, 50, 20},  {10.55f, 50, 0, 90, 90, 20}, {10.7f, 30, 1, 20, 90, 20},
                                   {11.1f, 90, 2, 30, 30, 110}};
    for (int i = 0; i < 7; ++i) {
      const Ring& q = kRings[i];
      ZVector at{glow.x - step.x * q.k, glow.y - step.y * q.k, glow.z - step.z * q.k, 1.0f};
      ResourceTexture* t = lensRings[q.texture];
      // At the full glow of 200 this gives 23 for the first six rings and 31 for the large last
      // one.
      const int32_t alpha = glowIntensity * (i == 6 ? 40 : 30) / 256;
      zdDrawSpriteAligned(&at, q.size, q.size, 0.0f, t != nullptr ? t->texture : nullptr, 0, 0,
                          int32_t(float(q.r) * sunColour[0]), int32_t(float(q.g) * sunColour[1]),
                          int32_t(float(q.b) * sunColour[2]), alpha, nullptr, 0.0f);
    }
    // Glare when looking into the sun.
    const float facing = dot3(axis, unitTowards(eye, glow));
    // The eighth power keeps the glare to a narrow cone: looking straight at the sun gives 210,
    // while a cosine of 0.9 gives 90.
    const int32_t g = facing > 0.0f ? int32_t(210.0f * std::pow(facing, 8.0f)) : 0;
    if (g > 0) {
      zdPushProjectionMode(0);
      zdSetWorldMatrix(&zdIdentityMatrix);
      const float w = zdViewState.viewportWidth, h = zdViewState.viewportHeight;
      // The rectangle is centred on the origin and covers the viewport. Its alpha follows the
      // glow, up to 100, so the glare fades along with the rings when the sun is hidden.
      zdDrawTexturedRect2D(nullptr, -w / 2.0f, -h / 2.0f, w, h, 0.0f, g, g / 4, 0, glowIntensity / 2);
      zdPopProjectionMode();
    }
  }
  // Popped even when nothing was drawn, to match the four pushes above.
  zdPopRenderState(ZRENDERSTATE_DEPTHWRITE);
  zdPopRenderState(ZRENDERSTATE_DEPTHTEST);
  zdPopRenderState(ZRENDERSTATE_ALPHABLEND);
  zdPopRenderState(ZRENDERSTATE_BLENDMODE);
}
