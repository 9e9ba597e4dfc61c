// Internals of the vertex-shader generator shared by its files (and read by
// its tests): the selector's globals and the 26 built-in fragments.
#pragma once

#include "engine/actor/zactor.h"

// The built-in fragments, created with the selector.
struct ZShaderFragmentSet {
  CZShaderFragment* instruction3;
  CZShaderFragment* instruction4;
  CZShaderFragment* instruction5;
  CZShaderFragment* boneIndex;
  CZShaderFragment* blendTwo;
  CZShaderFragment* skinPosition;
  CZShaderFragment* skinNormal;
  CZShaderFragment* normaliseNormal;
  CZShaderFragment* rampLight;
  CZShaderFragment* shellColour;
  CZShaderFragment* shellVertexColour;
  CZShaderFragment* rimFade;
  CZShaderFragment* flatColour;
  CZShaderFragment* environmentColour;
  CZShaderFragment* environment;
  CZShaderFragment* ambient;
  CZShaderFragment* directionalLight;
  CZShaderFragment* pointLight;
  CZShaderFragment* spotLight;
  CZShaderFragment* fog;
  CZShaderFragment* positionOutput;
  CZShaderFragment* colourOutput;
  CZShaderFragment* opaqueColourOutput;
  CZShaderFragment* texCoordOutput;
  CZShaderFragment* overlayColour;
  CZShaderFragment* vertexAlpha;
};
constexpr int ZSHADER_BUILTIN_FRAGMENTS = 26;
static_assert(sizeof(ZShaderFragmentSet) == ZSHADER_BUILTIN_FRAGMENTS * sizeof(CZShaderFragment*));

struct ZShaderSelector {
  ZShaderDescription* descriptions;  // null while no selector exists
  ZVertexShaderEntry* entryBlocks;
  int32_t descriptionCount;
  int32_t descriptionCapacity;
  int32_t entryCapacity;
  ZShaderDescription* currentDescription;
  ZVertexShaderEntry* currentEntry;
  int32_t directionalCounter, pointCounter, spotCounter;
  char text[ZSHADER_TEXTSIZE];
  ZMatrix savedView;
  ZShaderFragmentSet fragments;
  // Set when a fragment's text did not fit the buffer; the shader being
  // generated is then not assembled.
  bool textOverflow;
};

extern ZShaderSelector zShaderSelector;

// Creates and frees the 26 built-in fragments.
void zCreateShaderFragments(ZShaderFragmentSet* set);
void zFreeShaderFragments(ZShaderFragmentSet* set);
// Loads `count` constant registers from `reg` (nothing without a device).
void zSetShaderConstants(int reg, const float* values, int count);
