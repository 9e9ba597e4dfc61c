// The status icon over a surrendered or executed character's head: it grows,
// wobbles, then rises and narrows away.
#include <cmath>

#include "engine/actor/zactor.h"
#include "engine/display/renderstate.h"
#include "engine/display/sprite.h"
#include "engine/display/view.h"
#include "engine/kernel/zresource.h"
#include "game/ai/aibase.h"
#include "game/ai/npcentity.h"
#include "game/shell/resourceactor.h"

namespace {

ZResource* LoadIconTexture(const char* name) {
  return zLoadResource(nullptr, name, ZRESOURCETYPE_TEXR, ZRESOURCE_GROUP_NONE);
}

}  // namespace

CStatusIcon::CStatusIcon(CharacterEntity* character) : owner(character) {
  arrestedTexture = LoadIconTexture("busted16.bmp");
  executedTexture = LoadIconTexture("executed16.bmp");
}

// The two pictures are the loaded package's, shared by every icon (the
// lookup by name hands out the one loaded copy, no reference of its own):
// freeing them here freed them under the other icons and the package, and
// the world's teardown then freed them again.
CStatusIcon::~CStatusIcon() = default;

void CStatusIcon::Arm() {
  armed = 1;
  rise = 0.0f;
  widthFactor = heightFactor = 1.0f;
}

void CStatusIcon::Update(int32_t aiState, float dt) {
  if (aiState == AI_SURRENDER && (mode == MODE_NONE || mode == MODE_EXECUTED)) {
    mode = MODE_ARRESTED;
    phase = PHASE_GROW;
    Arm();
  } else if (aiState == AI_DYING && mode == MODE_ARRESTED) {
    mode = MODE_EXECUTED;
    phase = PHASE_GROW;
    scale = 0.0f;
    Arm();
  }
  if (mode == MODE_NONE) return;
  if (phase == PHASE_GROW) {
    scale = std::fmin(1.0f, scale + 2.0f * dt);
    if (scale >= 1.0f && armed) {
      phase = PHASE_RISE;
      wobbleAngle = 0.0f;
      wobbleSpeed = 4.1f;
    }
  } else {
    if (phase == PHASE_WOBBLE) {
      scale = std::cos(wobbleAngle);
      wobbleAngle += wobbleSpeed * dt;
      wobbleSpeed += 2.4f * dt;
    }
    rise += 150.0f * dt;
    if (rise > 25.0f) {
      widthFactor = std::fmax(0.01f, widthFactor - 3.0f * dt);
      heightFactor += 4.0f * dt;
    }
    scale = std::fmax(0.0f, scale - 2.0f * dt);
  }
  shownScale = scale;
  ZVector head = owner != nullptr ? owner->transform.position : ZVector{0, 0, 0, 1};
  // The head of the model bound now (a model bound anew, when the sector
  // streams back in, is another instance with nodes of its own).
  ZNodeInstance* const headNode = owner != nullptr ? owner->FindBone("bip01 head") : nullptr;
  if (headNode != nullptr && owner->model != nullptr && owner->model->loaded)
    zaNodePointToWorld(owner->model->instance, headNode, &head, nullptr);
  position = ZVector{head.x, head.y + rise + 75.0f, head.z, 1.0f};
  texture = mode == MODE_ARRESTED ? arrestedTexture : executedTexture;
}

void CStatusIcon::Render() {
  if (mode == MODE_NONE) return;
  static constexpr int32_t kStates[] = {ZRENDERSTATE_FOG,      ZRENDERSTATE_WORLDTRANSFORM, ZRENDERSTATE_CULLMODE,
                                        ZRENDERSTATE_LIGHTING, ZRENDERSTATE_ALPHABLEND,     ZRENDERSTATE_BLENDMODE,
                                        ZRENDERSTATE_DEPTHWRITE};
  static constexpr uint32_t kValues[] = {0, 1, 1, 0, 1, 0, 0};
  for (size_t i = 0; i < std::size(kStates); ++i) zdPushRenderState(kStates[i], kValues[i], 0);
  zdPushProjectionMode(1);
  ZVector at = position;
  zdDrawSprite(&at, 40.0f * widthFactor, 40.0f * heightFactor, 0.0f, reinterpret_cast<ZTexture*>(texture), 0, 0,
               127, 127, 127, int32_t(shownScale * 127.0f), nullptr, 0.0f);
  zdPopProjectionMode();
  for (size_t i = std::size(kStates); i-- > 0;) zdPopRenderState(kStates[i]);
}
