// The built-in material table, its densities and the names the dumps print.
#include "engine/physics/zphysics.h"

// restitution, friction, rolling friction, linear drag, angular drag, stickiness
const ZMaterial zBuiltinMaterials[ZMATERIAL_BUILTIN_COUNT] = {
    {0.5f, 0.5f, 0.01f, 1.0f, 1.0f, 0.0f},     // default (wood)
    {0.1f, 0.4f, 0.04f, 1.0f, 1.0f, 0.0f},     // water
    {0.2f, 0.3f, 0.03f, 1.0f, 1.0f, 0.0f},     // snow
    {0.3f, 0.4f, 0.02f, 1.0f, 1.0f, 0.0f},     // grass
    {0.4f, 0.8f, 0.05f, 1.0f, 1.0f, 0.0f},     // dirt
    {0.5f, 0.5f, 0.01f, 1.0f, 1.0f, 0.0f},     // wood
    {0.6f, 0.1f, 0.0f, 1.0f, 1.0f, 0.0f},      // ice
    {0.7f, 0.7f, 0.01f, 1.0f, 1.0f, 0.0f},     // concrete
    {0.8f, 0.7f, 0.01f, 1.0f, 1.0f, 0.0f},     // stone
    {0.9f, 0.1f, 0.0f, 1.0f, 1.0f, 0.0f},      // glass
    {1.0f, 0.1f, 0.01f, 1.0f, 1.0f, 0.0f},     // metal
    {1.1f, 1.0f, 0.01f, 1.0f, 1.0f, 0.0f},     // rubber
    {0.2f, 1.0f, 0.01f, 1.0f, 1.0f, 0.3f},     // treacle
    {0.1f, 1.0f, 0.01f, 1.0f, 1.0f, 1.0f},     // velcro
    {0.1f, 1.0f, 0.01f, 100.0f, 5000.0f, 0.0f},
};

const float zBuiltinDensities[ZMATERIAL_BUILTIN_COUNT] = {
    1000.0f, 1000.0f, 100.0f, 500.0f, 2000.0f, 700.0f, 920.0f, 2400.0f,
    2500.0f, 2500.0f, 8000.0f, 950.0f, 1300.0f, 600.0f, 100.0f,
};

const char* const zBuiltinMaterialNames[ZMATERIAL_BUILTIN_COUNT] = {
    "default (wood)", "water", "snow", "grass",   "dirt",     "wood",   "ice",     "concrete",
    "stone",          "glass", "metal", "rubber", "treacle",  "velcro", nullptr,
};
