// AI thought bubbles; see thoughtbubble.h.
#include "game/ai/thoughtbubble.h"

#include <iterator>

#include "engine/actor/zactor.h"
#include "engine/display/renderstate.h"
#include "engine/display/sprite.h"
#include "engine/display/view.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zresource.h"
#include "game/characters/characterentity.h"
#include "game/shell/resourceactor.h"

// Draws two overlapping icons above a character's head, one for the AI state and one for its
// sub-state. The first bubble constructed loads all textures into a table shared by every bubble;
// Render then maps both numbers to table entries and places the sprites from the current head bone
// position. The ICON_ values index this list, so its order must match theirs.
const char* const CThoughtBubble::IconFiles[kIconCount] = {
    "thoughts\\none.bmp",
    "thoughts\\idle.bmp",
    "thoughts\\followpath.bmp",
    "thoughts\\actionmode.bmp",
    "thoughts\\moving.bmp",
    "thoughts\\freeroaming.bmp",
    "thoughts\\collectweapon.bmp",
    "thoughts\\dead.bmp",
    "thoughts\\patrol.bmp",
    "thoughts\\followplayer.bmp",
    "thoughts\\searching.bmp",
    "thoughts\\surrender.bmp",
    "thoughts\\hiding.bmp",
    "thoughts\\none_internal.bmp",
    "thoughts\\shooting_internal.bmp",
    "thoughts\\undercover_internal.bmp",
    "thoughts\\waiting_internal.bmp",
    "thoughts\\peeking_internal.bmp",
    "thoughts\\moving_internal.bmp",
    "thoughts\\looking_internal.bmp",
    "thoughts\\default.bmp",
};
ZResource* CThoughtBubble::icons[kIconCount] = {};
bool CThoughtBubble::iconsLoaded = false;

// A missing head bone is only reported: the bubble still exists, and Render looks for the bone
// again each time and draws nothing without it.
CThoughtBubble::CThoughtBubble(CharacterEntity* character) : owner(character) {
  if (HeadNode() == nullptr) zkPrintf("*** ERROR *** Unable to find head node for thoughts\n");
  if (!iconsLoaded) {
    for (int32_t i = 0; i < kIconCount; ++i)
      icons[i] = zLoadResource(nullptr, IconFiles[i], ZRESOURCETYPE_TEXR, ZRESOURCE_GROUP_NONE);
    // Set whatever the loads answered, so a texture that failed is not tried again by later
    // bubbles.
    iconsLoaded = true;
  }
}

// Numbers without a case, such as 8 and 9, get the default icon, so the answer is always a usable
// index.
int32_t CThoughtBubble::StateIcon(int32_t state) {
  switch (state) {
    case 0: return ICON_NONE;
    case 1: return ICON_IDLE;
    case 2: return ICON_FOLLOWPATH;
    case 3: return ICON_ACTIONMODE;
    case 4: return ICON_FREEROAMING;
    case 5: return ICON_COLLECTWEAPON;
    case 6: return ICON_DEAD;
    case 7: return ICON_PATROL;
    case 10: return ICON_SEARCHING;
    case 11: return ICON_SURRENDER;
    case 12: return ICON_HIDING;
    case 13: return ICON_FOLLOWPLAYER;
    default: return ICON_DEFAULT;
  }
}

// Sub-states have their own numbering and icons: 2 is shooting here, but following a path in
// StateIcon.
int32_t CThoughtBubble::SubStateIcon(int32_t subState) {
  switch (subState) {
    case 0: return ICON_NONE_INTERNAL;
    case 1: return ICON_UNDERCOVER_INTERNAL;
    case 2: return ICON_SHOOTING_INTERNAL;
    case 3: return ICON_WAITING_INTERNAL;
    case 4: return ICON_MOVING_INTERNAL;
    case 5: return ICON_LOOKING_INTERNAL;
    default: return ICON_DEFAULT;
  }
}

// The icons are 50 units square.
constexpr float kHalfSize = 25.0f;

// Searched on every call instead of being stored, so no node pointer is kept between frames.
ZNodeInstance* CThoughtBubble::HeadNode() const { return owner != nullptr ? owner->FindBone("bip01 head") : nullptr; }

void CThoughtBubble::Render(int32_t state, int32_t subState) {
  ZNodeInstance* const headNode = HeadNode();
  // The model must be loaded before its instance is used below.
  if (headNode == nullptr || owner == nullptr || owner->model == nullptr || !owner->model->loaded) return;
  ZResource* stateIcon = icons[StateIcon(state)];
  ZResource* subIcon = icons[SubStateIcon(subState)];
  ZVector at{0, 0, 0, 1};
  // The node's own origin, turned into world space, gives the head position.
  zaNodePointToWorld(owner->model->instance, headNode, &at, nullptr);
  at.w = 1.0f;
  // With a half size of 25 the lower edge of the icon stays 50 units above the head node.
  at.y += 75.0f;
  zdSetWorldMatrixIdentity();
  static constexpr int32_t kStates[] = {ZRENDERSTATE_FOG, ZRENDERSTATE_WORLDTRANSFORM, ZRENDERSTATE_LIGHTING,
                                        ZRENDERSTATE_ALPHABLEND, ZRENDERSTATE_BLENDMODE, ZRENDERSTATE_DEPTHWRITE};
  // Paired with kStates by index: fog, lighting, blend mode and depth writing get 0, world
  // transform and alpha blending get 1. A new state needs an entry in both arrays.
  static constexpr uint32_t kValues[] = {0, 1, 0, 1, 0, 0};
  for (size_t i = 0; i < std::size(kStates); ++i) zdPushRenderState(kStates[i], kValues[i], 0);
  zdPushProjectionMode(1);
  zdDrawSprite(&at, kHalfSize, kHalfSize, 0.0f, reinterpret_cast<ZTexture*>(subIcon), 0, 0, 127, 127, 127, 60, nullptr, 0.0f);
  // The state icon is drawn second and one unit off on each axis, so the two sprites do not lie in
  // the same plane. With depth writing off, the first one does not hide it.
  at.x += 1.0f, at.y += 1.0f, at.z += 1.0f;
  zdDrawSprite(&at, kHalfSize, kHalfSize, 0.0f, reinterpret_cast<ZTexture*>(stateIcon), 0, 0, 127, 127, 127, 60, nullptr,
               0.0f);
  zdPopProjectionMode();
  // Popped in the reverse order of the pushes. The index is unsigned, so it is tested before it is
  // lowered: the body sees 5 down to 0.
  for (size_t i = std::size(kStates); i-- > 0;) zdPopRenderState(kStates[i]);
}
