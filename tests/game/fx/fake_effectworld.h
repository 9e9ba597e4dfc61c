// Stand-ins for the stage's and the world's answers to the effects and the
// shell casings: each answer a test leaves unset is the empty level's (no
// hit, not in view, no height, no hero, no pose, no light, no surface, every
// sector loaded). Each hands itself over while it
// lives and puts the previous one back.
#pragma once

#include <cstdint>
#include <functional>

#include "game/fx/bloodsystem.h"
#include "game/fx/effectworld.h"
#include "game/fx/markablesurfaces.h"
#include "game/fx/shellmanager.h"
#include "game/fx/spritecollision.h"

// Stands in for three interfaces through which the effect code questions the level, passing each
// question on to a std::function member that a test may fill in. The constructors note the
// installed object before installing themselves and the destructors reinstall it, so the fakes
// nest as plain locals. Two fakes of one type must therefore die in the reverse order of their
// making, or a dead one is left installed. The overrides look at a member before calling it,
// because calling an empty std::function throws. Whatever a test's lambda captures by reference
// has to live as long as calls can come in.
class FakeEffectWorld final : public EffectWorld {
 public:
  // previous_ is filled in the initializer list, before the body replaces the installed object;
  // read afterwards, it would make the fake its own predecessor.
  FakeEffectWorld() : previous_(TheEffectWorld()) { SetEffectWorld(this); }
  ~FakeEffectWorld() { SetEffectWorld(previous_); }
  // A copy would carry the same previous_, and its destructor would uninstall the original while
  // that is still in use.
  FakeEffectWorld(const FakeEffectWorld&) = delete;
  FakeEffectWorld& operator=(const FakeEffectWorld&) = delete;

  std::function<int32_t(const float*, const FxSegment*, int32_t, float, int32_t, FxSegmentHit*)> collide;
  // The arguments end differently from those of collide: here the hit array comes before its
  // capacity, there the limit comes before the array.
  std::function<int32_t(const float*, const float*, const BloodSegment*, int32_t, float, BloodSegmentHit*, int32_t)>
      collideBlood;
  std::function<bool(GameEntity*)> inView;
  std::function<float(GameEntity*)> height;
  std::function<bool(ZVector*)> heroPosition;

  int32_t CollideSegments(const float box[6], const FxSegment* segments, int32_t count, float radius, int32_t maxHits,
                          FxSegmentHit* hits) override {
    return collide ? collide(box, segments, count, radius, maxHits, hits) : 0;
  }
  int32_t CollideBloodSegments(const float mn[3], const float mx[3], const BloodSegment* segments, int32_t count,
                               float radius, BloodSegmentHit* hits, int32_t capacity) override {
    return collideBlood ? collideBlood(mn, mx, segments, count, radius, hits, capacity) : 0;
  }
  bool ModelInView(GameEntity* e) override { return inView && inView(e); }
  float EntityHeight(GameEntity* e) override { return height ? height(e) : 0.0f; }
  // With no function set this answers false and leaves out unwritten.
  bool ControlledHeroPosition(ZVector* out) override { return heroPosition && heroPosition(out); }

 private:
  EffectWorld* previous_;
};

class FakeCasingWorld final : public CasingWorld {
 public:
  FakeCasingWorld() : previous_(TheCasingWorld()) { SetCasingWorld(this); }
  ~FakeCasingWorld() { SetCasingWorld(previous_); }
  FakeCasingWorld(const FakeCasingWorld&) = delete;
  FakeCasingWorld& operator=(const FakeCasingWorld&) = delete;

  std::function<bool(CharacterEntity*, ShellEjectPose*)> ejectPose;
  std::function<bool(const ZVector&, const ZVector&, CharacterEntity*, ShellHit*)> castRay;
  std::function<bool(const ZVector&, int32_t*)> sampleLight;
  std::function<bool(CharacterEntity*)> playerWithStandardPistol;
  std::function<ZPackage*()> weaponsPackage;
  // A plain value like the distance below it, read anew on each call, so a test can change it
  // between updates.
  bool cutscene = false;
  float impactSoundDistance = 40.0f;

  bool EjectPose(CharacterEntity* c, ShellEjectPose* out) override { return ejectPose && ejectPose(c, out); }
  bool CastRay(const ZVector& from, const ZVector& to, CharacterEntity* ignore, ShellHit* hit) override {
    return castRay && castRay(from, to, ignore, hit);
  }
  bool SampleLight(const ZVector& at, int32_t rgb[3]) override { return sampleLight && sampleLight(at, rgb); }
  bool CutsceneRunning() override { return cutscene; }
  bool PlayerWithStandardPistol(CharacterEntity* c) override {
    return playerWithStandardPistol && playerWithStandardPistol(c);
  }
  float ImpactSoundDistance() override { return impactSoundDistance; }
  ZPackage* WeaponsPackage() override { return weaponsPackage ? weaponsPackage() : nullptr; }

 private:
  CasingWorld* previous_;
};

class FakeMarkableSurfaces final : public MarkableSurfaces {
 public:
  FakeMarkableSurfaces() : previous_(TheMarkableSurfaces()) { SetMarkableSurfaces(this); }
  ~FakeMarkableSurfaces() { SetMarkableSurfaces(previous_); }
  FakeMarkableSurfaces(const FakeMarkableSurfaces&) = delete;
  FakeMarkableSurfaces& operator=(const FakeMarkableSurfaces&) = delete;

  std::function<void(const float*, const float*, uint32_t, int32_t, DecalTriangleVisit, void*)> decalTriangles;
  std::function<bool(WorldSectorBaseBase*)> sectorLoaded;
  std::function<void(const float*, const float*, uint32_t, ShadowTriangleVisit, void*)> shadowReceivers;

  void DecalTrianglesNear(const float mn[3], const float mx[3], uint32_t mask, int32_t perQuery,
                          DecalTriangleVisit visit, void* user) override {
    // Unset, visit is never called. A set function gets visit and user unchanged and has to call
    // visit itself, handing user along, for each triangle it offers.
    if (decalTriangles) decalTriangles(mn, mx, mask, perQuery, visit, user);
  }
  // Unset, the negated test answers true at once, unlike the other yes-or-no answers here, which
  // default to false.
  bool DecalSectorLoaded(WorldSectorBaseBase* sector) override { return !sectorLoaded || sectorLoaded(sector); }
  void ShadowReceiversNear(const float mn[3], const float mx[3], uint32_t bit, ShadowTriangleVisit visit,
                           void* user) override {
    if (shadowReceivers) shadowReceivers(mn, mx, bit, visit, user);
  }

 private:
  MarkableSurfaces* previous_;
};
