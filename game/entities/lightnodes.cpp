#include "game/entities/lightnodes.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "engine/actor/zactor.h"
#include "engine/kernel/zkernel.h"

CLightNodes* CurrentLightNodes = nullptr;

namespace {

void clampColour(uint8_t values[5]) {
  for (int i = 2; i < 5; ++i) values[i] = std::min<uint8_t>(values[i], 127);
}

ZLight* newLight() {
  ZLight* l = zaCreateLight(nullptr, 0);
  if (l != nullptr) zaEnableLight(l, 0);
  return l;
}

void deleteLight(ZLight*& l) {
  if (l == nullptr) return;
  zaEnableLight(l, 0);
  zaDeleteLight(l);
  l = nullptr;
}

void setColour(ZLight* l, const uint8_t values[5]) { zaSetLightColour(l, values[2], values[3], values[4]); }

bool containsNoCase(const char* text, const char* word) {
  std::string lower(text != nullptr ? text : "");
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  return lower.find(word) != std::string::npos;
}

}  // namespace

CDirectionalLightNode::CDirectionalLightNode(CLightNodes* o, int32_t m) : marked(m), owner(o) {
  light = newLight();
  if (owner != nullptr) owner->Register(this);
}

CDirectionalLightNode::~CDirectionalLightNode() {
  if (owner != nullptr) owner->Unregister(this);
  deleteLight(light);
}

void CDirectionalLightNode::Load(CTWorld* world) {
  CTWorldNodeDynamicDirectional::Load(world);
  if (light == nullptr || (marked && !containsNoCase(m_name, "cutscene"))) return;
  clampColour(m_values);
  if (owner != nullptr && !owner->sunDirectionSet) {
    ZVector d;
    float angle = 0.0f;
    zQuaternionToDirection(&d, &m_rotation, &angle);
    d = ZVector{-d.x, -d.y, -d.z, 0.0f};
    zaSetDirectionalLight(light, &d);
    owner->currentDirection[0] = d.x, owner->currentDirection[1] = d.y, owner->currentDirection[2] = d.z;
    owner->currentDirection[3] = 0.0f;
  }
  setColour(light, m_values);
  if (owner != nullptr) {
    owner->currentColour[0] = m_values[2], owner->currentColour[1] = m_values[3];
    owner->currentColour[2] = m_values[4], owner->currentColour[3] = 1.0f;
    if (!marked) {
      std::memcpy(owner->savedDirection, owner->currentDirection, sizeof owner->savedDirection);
      std::memcpy(owner->savedColour, owner->currentColour, sizeof owner->savedColour);
    }
  }
  zaEnableLight(light, 1);
}

void CDirectionalLightNode::EnableLight(int32_t on) {
  if (light != nullptr && IsEnabled()) zaEnableLight(light, on);
}

CPointLightNode::CPointLightNode() { light = newLight(); }
CPointLightNode::~CPointLightNode() { deleteLight(light); }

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
  ZVector axis;
  float angle = 0.0f;
  zQuaternionToDirection(&axis, &m_rotation, &angle);
  const ZVector target{m_position.x + axis.x, m_position.y + axis.y, m_position.z + axis.z, 1.0f};
  zaSetSpotLight(light, &m_position, &target, m_range, m_cone);
  clampColour(m_values);
  setColour(light, m_values);
  zaEnableLight(light, 1);
}

void CSpotLightNode::EnableLight(int32_t on) {
  if (light != nullptr) zaEnableLight(light, on);
}

void CLightNodes::Init() {
  dynamicLightCount = 0;
  zaSetAmbientLight(90, 90, 90);
  currentColour[0] = currentColour[1] = currentColour[2] = 127.0f;
  currentColour[3] = 1.0f;
  glowIntensity = 0;
  glowIntensityMax = kGlowMax;
  sunPresent = 0;
  mainLight = new CDirectionalLightNode(this, 0);
  mainLightInLevel = 0;
  sunDirectionSet = 0;
  CurrentLightNodes = this;
}

void CLightNodes::Shutdown() {
  // A main light the level took is deleted with the level's nodes.
  if (!mainLightInLevel) delete mainLight;
  else if (mainLight != nullptr) mainLight->owner = nullptr;
  mainLight = nullptr;
  for (int32_t i = 0; i < dynamicLightCount; ++i)
    if (dynamicLights[i] != nullptr) dynamicLights[i]->owner = nullptr;
  dynamicLightCount = 0;
  if (CurrentLightNodes == this) CurrentLightNodes = nullptr;
}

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
      std::memmove(&dynamicLights[i], &dynamicLights[i + 1], sizeof(void*) * size_t(dynamicLightCount - i - 1));
      --dynamicLightCount;
      return;
    }
}

CDirectionalLightNode* CLightNodes::CreateMarkedLight(const char* name) {
  if (containsNoCase(name, "vosk") || containsNoCase(name, "cutscene")) {
    auto* node = new CDirectionalLightNode(this, 1);
    if (node != nullptr) node->m_flags &= ~uint32_t(CTNODE_ENABLED);
    return node;
  }
  // The level's one unmarked directional light is read into the main light;
  // a second one gets a light of its own rather than the same node twice.
  if (mainLight != nullptr && !mainLightInLevel) {
    mainLightInLevel = 1;
    return mainLight;
  }
  return new CDirectionalLightNode(this, 0);
}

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

void CLightNodes::EnableNodeLight(CTWorldNode* a, CTWorldNode* b, int32_t on) {
  for (int32_t i = 0; i < dynamicLightCount; ++i)
    if (dynamicLights[i] != nullptr && (dynamicLights[i] == a || dynamicLights[i] == b) &&
        dynamicLights[i]->light != nullptr)
      zaEnableLight(dynamicLights[i]->light, on);
}

void CLightNodes::Drift(EntityLightState* e, bool paused, bool controlledHero) {
  if (!paused && e->override == 0) {
    e->held = 1;
    std::memcpy(e->targetDirection, savedDirection, sizeof savedDirection);
    std::memcpy(e->targetColour, savedColour, sizeof savedColour);
    std::memcpy(e->baseColour, savedColour, sizeof savedColour);
  }
  for (int c = 0; c < 3; ++c) {
    e->colour[c] += (e->targetColour[c] - e->colour[c]) / 8.0f;
    e->colour[c] = std::clamp(e->colour[c], 0.0f, 127.0f);
  }
  if (mainLight != nullptr && mainLight->light != nullptr)
    zaSetLightColour(mainLight->light, int(e->colour[0]), int(e->colour[1]), int(e->colour[2]));
  if (controlledHero && e->override != 0) e->held = 1;
  if (e->held) {
    e->held = 0;
  } else if (!paused) {
    std::memcpy(e->targetDirection, currentDirection, sizeof currentDirection);
    std::memcpy(e->targetColour, currentColour, sizeof currentColour);
  }
  if (std::memcmp(e->targetDirection, e->direction, sizeof e->direction) != 0)
    for (int c = 0; c < 3; ++c) e->direction[c] += (e->targetDirection[c] - e->direction[c]) / 8.0f;
  if (mainLight != nullptr && mainLight->light != nullptr) {
    const ZVector d{e->direction[0], e->direction[1], e->direction[2], e->direction[3]};
    zaSetDirectionalLight(mainLight->light, &d);
  }
  if (controlledHero) {
    if (e->override > 0) --e->override;
  } else {
    e->override = 0;
  }
}

void CLightNodes::StepGlow(bool sunVisible) {
  glowIntensity = sunVisible ? std::min(glowIntensity + 8, glowIntensityMax) : std::max(glowIntensity - 8, 0);
}

float TrafficLightGlow(float d) {
  if (d >= 40000.0f) return 0.0f;
  if (d <= 20000.0f) return 1.0f;
  return std::clamp(1.0f - (d - 20000.0f) * 0.00005f, 0.0f, 1.0f);
}
