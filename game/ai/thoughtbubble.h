// CThoughtBubble: a developer display of an AI's state as two icons over its
// character's head, the AI state and its internal sub-state. The bosses'
// controllers make one (and CAIBase::Init for a character whose model is
// loaded); the AI deletes it with itself. Nothing in the game draws it.
#pragma once

#include <cstdint>

#include "engine/kernel/zmaths.h"

class CharacterEntity;
struct ZNodeInstance;
struct ZResource;

class CThoughtBubble {
 public:
  static constexpr int32_t kIconCount = 21;
  // Icon indices, in the order the textures are loaded.
  enum : int32_t {
    ICON_NONE = 0, ICON_IDLE, ICON_FOLLOWPATH, ICON_ACTIONMODE, ICON_MOVING, ICON_FREEROAMING,
    ICON_COLLECTWEAPON, ICON_DEAD, ICON_PATROL, ICON_FOLLOWPLAYER, ICON_SEARCHING, ICON_SURRENDER,
    ICON_HIDING, ICON_NONE_INTERNAL, ICON_SHOOTING_INTERNAL, ICON_UNDERCOVER_INTERNAL, ICON_WAITING_INTERNAL,
    ICON_PEEKING_INTERNAL, ICON_MOVING_INTERNAL, ICON_LOOKING_INTERNAL, ICON_DEFAULT,
  };

  // Finds the owner's head and, with the first bubble, loads the icons.
  explicit CThoughtBubble(CharacterEntity* owner);
  virtual ~CThoughtBubble() = default;

  // Draws the sub-state icon and the state icon over the head; a bubble
  // without a head node draws nothing.
  void Render(int32_t state, int32_t subState);

  // The icon of an AI state (0-15) and of an internal sub-state (0-5); any
  // other value gives the default icon.
  static int32_t StateIcon(int32_t state);
  static int32_t SubStateIcon(int32_t subState);

  // The owner's head on the model he has now (never kept: a model bound
  // anew when his sector streams back in is another instance); null when
  // none is bound or it has no head.
  ZNodeInstance* HeadNode() const;
  CharacterEntity* owner = nullptr;

  // The icon file names, in load order.
  static const char* const IconFiles[kIconCount];
  // Process-wide: the icons (a missing one stays null) and whether they were loaded.
  static ZResource* icons[kIconCount];
  static bool iconsLoaded;
};
