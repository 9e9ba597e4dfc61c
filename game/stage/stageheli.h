// The stage's link to the boss helicopter: its class in the node factory and
// what it asks of the main game state (the cut-scene presentation, the boss bar).
#pragma once

#include <cstdint>

class CTWorldNode;

// The boss helicopter for exported class 77 (its links installed on the
// first one); null for other classes.
CTWorldNode* CreateBossHelicopterProp(int32_t classId, const char* name);
// The developer's hit: every boss helicopter of the world takes one direct
// hit of kDeveloperHeliHit, as a bullet's (the helicopter's own rules apply).
constexpr float kDeveloperHeliHit = 800.0f;
void HitBossHelicopters();
