// Small pieces the self-drawing effect types share: their textures (game
// resources in "general\effects", asked for by name hash at construction and
// released with the effect), colour packing and 4-vertex quads.
#pragma once

#include <cstdint>

#include "engine/display/vertexformat.h"
#include "engine/kernel/zmaths.h"

class ResourceTexture;
struct ZTexture;

// A texture resource of "general\effects" by name hash, handed to the game's
// resource manager (it loads with its package); null for hash 0.
ResourceTexture* AcquireEffectTexture(uint32_t nameHash);
// Gives the resource back; null does nothing.
void ReleaseEffectTexture(ResourceTexture* texture);
// The engine texture of a loaded resource, else null (drawn untextured).
ZTexture* EffectTexture(const ResourceTexture* texture);

// A vertex colour from colour-table indices; each is clamped to 0..255.
uint32_t PackEffectColour(int32_t red, int32_t green, int32_t blue, int32_t alpha);
// From 0..1 parameter values (times 127, truncated).
uint32_t PackEffectColourUnit(float red, float green, float blue, float alpha);

// Fills the positions of four vertices; normals 0.
void SetQuadPositions(ZVertex* v, const float corners[4][3]);
// Sets the colour and the texture coordinates (u, v pairs) of four vertices.
void SetQuadSurface(ZVertex* v, uint32_t colour, const float uv[4][2]);

// One explicit step of a moving point: velocity += dt acceleration, then
// position += dt velocity (x, y, z; w untouched).
inline void StepMotion(ZVector* position, ZVector* velocity, const ZVector& acceleration, float dt) {
  velocity->x += dt * acceleration.x;
  velocity->y += dt * acceleration.y;
  velocity->z += dt * acceleration.z;
  position->x += dt * velocity->x;
  position->y += dt * velocity->y;
  position->z += dt * velocity->z;
}
