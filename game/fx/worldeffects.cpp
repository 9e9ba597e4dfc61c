/*
 * Makes, updates, draws and removes the effect systems of a level. The tracer, blood, decal, flash
 * and shadow systems are reached through global pointers, and the functions here test those for
 * null, so an absent system is skipped. The shell manager is a global object instead, so it is set
 * up with Init and emptied with Shutdown rather than made and deleted. The world has to create
 * before the update and render calls have anything to work on.
 */
#include "game/fx/worldeffects.h"

#include "game/fx/bloodsystem.h"
#include "game/fx/meshdecals.h"
#include "game/fx/muzzleflashes.h"
#include "game/fx/shadows.h"
#include "game/fx/shellmanager.h"
#include "game/fx/tracerfire.h"

void CreateWorldEffects() {
  // Clearing first means a second call does not leave two sets of systems behind.
  DestroyWorldEffects();
  new CTraserFireSystem;  // publishes itself
  CBloodSystem* blood = new CBloodSystem;  // publishes itself
  // Splats need the decal system.
  if (CMeshDecalSystem* decals = new CMeshDecalSystem) decals->Init();
  if (blood != nullptr) blood->Init();
  if (CMuzzleFlashManager* flashes = new CMuzzleFlashManager) flashes->Init();
  TheShellManager.Init();
  if (CShadowSystem* shadows = new CShadowSystem) shadows->LoadTextures();
}

void DestroyWorldEffects() {
  if (CShadowSystem* shadows = TheShadowSystem) {
    shadows->Shutdown();
    delete shadows;
  }
  // This also runs at the start of CreateWorldEffects, so Shutdown has to accept a manager that
  // has not had its Init yet.
  TheShellManager.Shutdown();
  if (CBloodSystem* blood = TheBloodSystem) {
    blood->Shutdown();
    delete blood;
  }
  if (CMeshDecalSystem* decals = TheMeshDecalSystem) {
    decals->Shutdown();
    delete decals;
  }
  if (TheMuzzleFlashManager != nullptr) TheMuzzleFlashManager->Shutdown();
  delete TheMuzzleFlashManager;
  delete TheTracerFireSystem;
}

void UpdateTracerFire(float frameTime) {
  if (TheTracerFireSystem != nullptr) TheTracerFireSystem->Update(frameTime);
}

void UpdateWorldEffects(float frameTime) {
  if (TheMuzzleFlashManager != nullptr) TheMuzzleFlashManager->Update();
  if (TheBloodSystem != nullptr) TheBloodSystem->Update();
  if (TheMeshDecalSystem != nullptr) TheMeshDecalSystem->Update();
  TheShellManager.Update(frameTime);
  if (TheShadowSystem != nullptr) TheShadowSystem->Update();
}

void RenderWorldEffectsOpaque() {
  if (TheShadowSystem != nullptr) TheShadowSystem->Render();
  if (TheBloodSystem != nullptr) TheBloodSystem->Render();
  if (TheMeshDecalSystem != nullptr) TheMeshDecalSystem->Render();
  TheShellManager.Render();
}

void RenderWorldEffectsSecondPass() {
  if (TheTracerFireSystem != nullptr) TheTracerFireSystem->Render();
  if (TheMuzzleFlashManager != nullptr) TheMuzzleFlashManager->Render();
}

void RenderWorldEffectsShadowMaps() {
  if (TheShadowSystem != nullptr) TheShadowSystem->RenderShadowMaps();
}
