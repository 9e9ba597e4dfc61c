// Shared set-up of the physics tests: an engine heap, a captured log and
// small scene builders.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/physics/zphysics.h"

std::string LogText();
void ClearLog();

inline ZVector V(float x, float y, float z, float w = 1.0f) { return {x, y, z, w}; }

// A simulation as the game makes one: 50 contacts, 8 per pair, 20 joints,
// preset 0 at world scale 100, sub-step 1/240, the game's rest thresholds.
ZSimulation* GameSimulation(std::int32_t solverSize = -1, std::uint32_t createFlags = 0, std::int32_t contacts = 50,
                            std::int32_t joints = 20);
// A static plane body y = height (normal up), added to the simulation.
ZBody* AddGround(ZSimulation* s, float height = 0.0f);
// A moving box of half extents (hx, hy, hz) and mass centred at p.
ZBody* AddBox(ZSimulation* s, const ZVector& p, float hx, float hy, float hz, float mass,
              const ZQuaternion* q = nullptr);
ZBody* AddSphere(ZSimulation* s, const ZVector& p, float radius, float mass);
// Frames of 1/60 s.
void StepFrames(ZSimulation* s, int frames, float frameTime = 1.0f / 60.0f);
// Kinetic plus potential energy (height above y = 0) of every moving body.
double Energy(ZSimulation* s);
bool AllFinite(ZSimulation* s);
// Puts the log capture back after a fixture that installed its own.
void RestoreLogCapture();
