/*
 * Links the combat and AI systems to the stage, and writes a log of what the controlled hero does.
 * The static adapters handed over at start-up supply look-at points, receive explosions and answer
 * the AI's questions. Explosions and AI events enter the look-at manager and also leave marks in
 * Seen and Watched, which the per-frame log reads later. That log compares the present state with
 * Seen, prints the differences and stores the new values, so it must run once a frame and be reset
 * when the world's objects go.
 */
#include "game/stage/stagecombat.h"

#include <algorithm>
#include <cmath>

#include "game/ai/actionpointmode.h"
#include "game/ai/aibase.h"
#include "engine/kernel/zkernel.h"
#include "game/shell/gamesettings.h"
#include "game/characters/weaponsystem.h"
#include "game/characters/characterentity.h"
#include "game/characters/explosionsystem.h"
#include "game/characters/firebomb.h"
#include "game/characters/player.h"
#include "game/characters/sniper.h"
#include "game/entities/bulletholes.h"
#include "game/entities/droppedclips.h"
#include "game/entities/hidingpoints.h"
#include "game/entities/props.h"
#include "game/fx/meshdecals.h"
#include "game/shell/gameentity.h"
#include "game/stage/levelactions.h"
#include "game/stage/maingamestate.h"
#include "game/world/lookatpoints.h"
#include "game/world/maingameworld.h"
#include "game/world/worldsector.h"

namespace {

constexpr float kHeadRaise = 180.0f;

// Appends one point and returns the new count. When the buffer is full it writes nothing and
// returns n unchanged, so callers can keep calling without a check of their own.
int32_t put(ZVector* out, int32_t n, int32_t room, const ZVector& p, float raise) {
  if (n < room) out[n++] = ZVector{p.x, p.y + raise, p.z, 1.0f};
  return n;
}

// A sector's static look-at points: its action and hiding points, its people
// (the heroes first in the global sector) and its props.
int32_t gatherLookAtPoints(WorldSectorBaseBase* sector, int32_t kind, int32_t global, ZVector* out, int32_t room) {
  int32_t n = 0;
  switch (kind) {
    case LOOKAT_COVER:
      for (HidingPointEntity* p : sector->actionPoints)
        if (p != nullptr) n = put(out, n, room, p->m_position, 0.0f);
      for (HidingPointEntity* p : sector->hidingPoints)
        if (p != nullptr) n = put(out, n, room, p->m_position, 0.0f);
      break;
    case LOOKAT_PEOPLE:
      // The heroes go in before the sector's characters, so they get their places first if the
      // room runs out.
      if (global)
        for (PlayerEntity* h : PlayerEntity::heroes)
          if (h != nullptr) n = put(out, n, room, h->transform.position, kHeadRaise);
      for (CharacterEntity* c : SectorCharacters(sector))
        if (c != nullptr && c->IsNodeEnabled() && !(c->renderFlags & 1))
          n = put(out, n, room, c->transform.position, kHeadRaise);
      break;
    case LOOKAT_PROPS:
      // Characters are left out even if they carry the prop flag; they belong to the people kind,
      // where the point is raised.
      for (GameEntity* e : sector->entities)
        if (e != nullptr && (e->kindFlags & EKF_PROP) && !(e->kindFlags & EKF_CHARACTER))
          n = put(out, n, room, e->transform.position, 0.0f);
      break;
    // Other kinds have no static points here and give a count of 0.
    default: break;
  }
  return n;
}

// What the log saw of the controlled hero last frame.
struct CombatSeen {
  // Used only for comparison, to notice that control has passed to another hero.
  PlayerEntity* hero = nullptr;
  int32_t weaponKind = -1;
  int32_t inCover = 0;
  int32_t poppedOut = 0;
  uint8_t zoomed = 0;
  int32_t sniper = 0;
  float scopeFov = 0.0f;
  int32_t screenEffect = 0;  // the picture's level is away from 128
  float lowestLevel = 128.0f;
  int32_t grenades = 0;
  int32_t flyingBombs = 0;
  int32_t burningBombs = 0;
  int32_t holes = 0;
  int32_t splats = 0;
  int32_t scorches = 0;
  int32_t clips = 0;
  // Calls of the log left until it asks about the newest look-at event; 0 means none is waiting.
  int32_t eventsPending = 0;
};
CombatSeen Seen;

// What stood within a blast's reach when it went off: the log tells which of
// them it broke.
struct BlastWatch {
  // Objects beyond this number are not watched, so their breaking goes unlogged.
  static constexpr int32_t kRoom = 16;
  DestructableEntity* entities[kRoom] = {};
  int32_t count = 0;
};
BlastWatch Watched;

// Collects the destructible objects near the blast from the active sectors. It must run before the
// blast's damage is applied, because objects already destroyed are passed over and could not be
// reported as broken.
void watchBlast(const ZVector& at) {
  MainGameWorld* w = CurrentWorld;
  if (w == nullptr) return;
  constexpr float kReach = 500.0f;
  for (int32_t i = 0; i < w->m_sectorCount; ++i) {
    WorldSectorBaseBase* s = w->Sector(i);
    if (s == nullptr || !s->active) continue;
    for (GameEntity* e : s->entities) {
      if (e == nullptr || !(e->kindFlags & EKF_DESTRUCTABLE) || (e->kindFlags & EKF_CHARACTER)) continue;
      // The EKF_DESTRUCTABLE test above is what permits this cast.
      auto* d = static_cast<DestructableEntity*>(e);
      const ZVector& p = d->transform.position;
      // Height is ignored, so the reach is an upright cylinder. An object at dx 300 and dz 400
      // gives 250000, exactly the limit, and still counts.
      const float dx = p.x - at.x, dz = p.z - at.z;
      if (d->destroyed || dx * dx + dz * dz > kReach * kReach || Watched.count >= BlastWatch::kRoom) continue;
      bool known = false;
      // An earlier blast may have entered the same object already; a second entry would print its
      // breaking twice.
      for (int32_t k = 0; k < Watched.count; ++k) known = known || Watched.entities[k] == d;
      if (!known) Watched.entities[Watched.count++] = d;
    }
  }
}

void addLookAtEvent(const ZVector& at, int32_t kind) {
  if (TheLookAtPointManager == nullptr) return;
  TheLookAtPointManager->AddPoint(at, kind);
  zkPrintf("Combat: look-at event at (%.1f, %.1f, %.1f)\n", double(at.x), double(at.y), double(at.z));
  // The log counts this down once per call: 2 becomes 1 on the first, and on the second it reaches
  // 0 and the look-up is made. A newer event starts the count again.
  Seen.eventsPending = 2;
}

// The divisor is pi / 180, so 1.0472 radians gives about 60 degrees.
float degrees(float radians) { return radians / 0.017453292f; }

// An explosion is a point of interest (kind 3) the characters turn to.
class StageBlastWatcher final : public BlastWatcher {
 public:
  void BlastSeen(const ZVector& centre) override {
    watchBlast(centre);
    addLookAtEvent(centre, 3);
  }
};
StageBlastWatcher stageBlastWatcher;

// What the AI asks of the stage: the level's sniper mode, a look-at event
// where someone dies or gives up, and the developer's switch that hides the
// overlays.
class StageForAI final : public AIStage {
 public:
  bool SniperMode() const override { return SniperModeAllowed != 0; }
  void AddLookAtPoint(const ZVector& at, int32_t kind) override { addLookAtEvent(at, kind); }
  bool OverlaysHidden() const override { return HideOverlaysSwitch != 0; }
};
StageForAI stageForAI;

class StageLookAtPointSources final : public LookAtPointSources {
 public:
  int32_t Gather(WorldSectorBaseBase* sector, int32_t kind, int32_t global, ZVector* out, int32_t room) override {
    return gatherLookAtPoints(sector, kind, global, out, room);
  }
};
StageLookAtPointSources stageLookAtPointSources;

}  // namespace

void InstallStageCombat() {
  // The objects handed over have static storage, so the links stay valid for the whole run.
  SetLookAtPointSources(&stageLookAtPointSources);
  SetBlastWatcher(&stageBlastWatcher);
  SetAIStage(&stageForAI);
}

// Watched holds plain pointers that the log reads through each frame, so they must be dropped
// before the world's objects are deleted.
void ResetCombatLog() {
  Seen = CombatSeen{};
  Watched = BlastWatch{};
}

// Each part follows one pattern: work out the present value, print if it differs from Seen in the
// way of interest, then store it. Storing before the comparison would silence the line.
void LogCombatPlay() {
  PlayerEntity* h = ControlledHero();
  if (h != Seen.hero) {
    // A change of hero drops all that was remembered, including watched objects and a waiting
    // event. Weapon and grenades are taken from the new hero so the switch itself prints no weapon
    // change, while the other counts restart at zero, so bullet holes already there are announced
    // again.
    Seen = CombatSeen{};
    Watched = BlastWatch{};
    Seen.hero = h;
    if (h == nullptr) return;
    Seen.weaponKind = h->CurrentWeaponKind();
    Seen.grenades = h->grenades;
  }
  if (h == nullptr) return;
  const int32_t kind = h->CurrentWeaponKind();
  if (kind != Seen.weaponKind) zkPrintf("Combat: hero holds weapon kind %d\n", int(kind));
  Seen.weaponKind = kind;
  const ActionPointMode* m = TheActionPointMode;
  // The run towards a cover does not count yet; the hero is in cover only once movingToCover is
  // clear.
  const int32_t inCover = m != nullptr && h->InActionMode() && m->modeKind != ACTIONMODE_NONE && !m->movingToCover;
  if (inCover && !Seen.inCover)
    zkPrintf("Combat: hero takes cover at (%.1f, %.1f, %.1f), cover type %d, lean bits %d\n",
             double(m->coverPosition.x), double(m->coverPosition.y), double(m->coverPosition.z), int(m->coverType),
             int(m->leanBits));
  if (!inCover && Seen.inCover) zkPrintf("Combat: hero leaves cover\n");
  Seen.inCover = inCover;
  const int32_t out = inCover && m->heroPoppedOut;
  if (out && !Seen.poppedOut)
    zkPrintf("Combat: hero pops out, side %d, at (%.1f, %.1f, %.1f)\n", int(m->popSide),
             double(h->transform.position.x), double(h->transform.position.y), double(h->transform.position.z));
  // Leaving cover while popped out prints only the leaving line, because inCover is already 0
  // here.
  if (!out && Seen.poppedOut && inCover) zkPrintf("Combat: hero pops in\n");
  Seen.poppedOut = out;
  // Zoom counts only in cover, so leaving cover while zoomed also logs it as off.
  const uint8_t zoomed = m != nullptr && inCover ? m->zoomed : 0;
  if (zoomed != Seen.zoomed)
    zkPrintf("Combat: weapon zoom %s, field of view to %.1f degrees\n", zoomed ? "on" : "off",
             double(TheGameSettings != nullptr ? degrees(TheGameSettings->targetFovX) : 0.0f));
  Seen.zoomed = zoomed;
  const int32_t sniper = h->InSniperMode() ? 1 : 0;
  if (sniper != Seen.sniper) zkPrintf("Combat: sniper mode %s\n", sniper ? "on" : "off");
  Seen.sniper = sniper;
  // The scope's view once it rests after a zoom.
  if (sniper && TheGameSettings != nullptr && h->zoomInput == 0.0f && std::fabs(h->zoomRate) <= 0.001f &&
      std::fabs(degrees(TheGameSettings->fovX) - Seen.scopeFov) >= 0.05f) {
    // The angle last printed is the reference, so a resting scope stays silent: after 20.0
    // degrees, a rest at 20.04 prints nothing and one at 20.1 does.
    Seen.scopeFov = degrees(TheGameSettings->fovX);
    zkPrintf("Combat: scope field of view %.1f degrees\n", double(Seen.scopeFov));
  }
  // The screen effect draws the frame while the picture's level is away from
  // 128 (the scope's zoom eases it down).
  if (TheGameSettings != nullptr) {
    const float level = TheGameSettings->saturation;
    if (level != 128.0f && !Seen.screenEffect) {
      zkPrintf("Combat: the screen effect takes the picture, level %.0f\n", double(level));
      // Each spell away from 128 starts its own minimum. Levels of 120, 90, 110 and then 128
      // report 90 as the lowest.
      Seen.lowestLevel = level;
    }
    if (level == 128.0f && Seen.screenEffect)
      zkPrintf("Combat: the picture is drawn plain again, its level down to %.0f at the lowest\n",
               double(Seen.lowestLevel));
    Seen.screenEffect = level != 128.0f;
    Seen.lowestLevel = std::min(Seen.lowestLevel, level);
  }
  // The throw is a grenade unless a fire bomb took to the air with it.
  int32_t flying = 0, burning = 0;
  const CMolatovBomb* burst = nullptr;
  for (int32_t i = 0; i < TheMolatovSystem.bombs.Count(); ++i) {
    const CMolatovBomb* b = TheMolatovSystem.bombs[i];
    if (b == nullptr) continue;
    if (b->state == CMolatovBomb::FLYING) ++flying;
    if (b->state == CMolatovBomb::BURNING) ++burning, burst = b;
  }
  // Grenades falling from 3 to 2 while flying bombs rise from 0 to 1 is logged as a fire bomb with
  // 2 left; with no rise in flying bombs it is a grenade. A pickup raises the count and prints
  // nothing.
  if (h->grenades < Seen.grenades)
    zkPrintf("Combat: hero throws a %s, %d left\n", flying > Seen.flyingBombs ? "fire bomb" : "grenade",
             int(h->grenades));
  if (burning > Seen.burningBombs && burst != nullptr)
    zkPrintf("Combat: fire bomb bursts at (%.1f, %.1f, %.1f)\n", double(burst->pose.position.x),
             double(burst->pose.position.y), double(burst->pose.position.z));
  // The holes the shots leave and the clips the reloads drop.
  const int32_t holes = TheBulletHoleManager != nullptr ? TheBulletHoleManager->decalCount : 0;
  if (holes > Seen.holes) {
    // Where the newest one lies: the middle of its quad.
    const BulletHoleManager& m = *TheBulletHoleManager;
    // The newest decal lies just before writeIndex in the ring. Adding kDecals first keeps the
    // index from going negative: a writeIndex of 0 gives the last slot, kDecals - 1.
    const BulletHoleDecal& d = m.decals[(m.writeIndex + BulletHoleManager::kDecals - 1) % BulletHoleManager::kDecals];
    zkPrintf("Combat: bullet holes %d, the newest at (%.1f, %.1f, %.1f)\n", int(holes),
             double((d.corners[0].x + d.corners[3].x) * 0.5f), double((d.corners[0].y + d.corners[3].y) * 0.5f),
             double((d.corners[0].z + d.corners[3].z) * 0.5f));
  }
  Seen.holes = holes;
  // The marks the mesh decals lay: splats (blood, debris) and scorches.
  int32_t splats = 0, scorches = 0;
  if (const CMeshDecalSystem* marks = TheMeshDecalSystem) {
    const CMeshDecalSplat* newest = nullptr;
    for (int32_t i = 0; i < marks->pool.capacity; ++i) {
      const CMeshDecalSplat& s = marks->pool.splats[i];
      // The newest splat is the one in use with the smallest age; on a tie the earlier slot stays.
      if (s.inUse) ++splats, newest = newest == nullptr || s.age < newest->age ? &s : newest;
    }
    // The sum starts at list 1, so list 0 does not add to the scorch count.
    for (int32_t l = 1; l < marks->lists.Count(); ++l) scorches += marks->lists[l]->used;
    if (splats > Seen.splats && newest != nullptr)
      zkPrintf("Combat: mesh decal splats %d, the newest at (%.1f, %.1f, %.1f)\n", int(splats),
               double(newest->position.x), double(newest->position.y), double(newest->position.z));
    if (scorches > Seen.scorches) zkPrintf("Combat: scorch marks %d\n", int(scorches));
  }
  Seen.splats = splats;
  Seen.scorches = scorches;
  int32_t clips = 0;
  for (const DroppedClip& c : TheClipDropManager.clips) clips += c.active ? 1 : 0;
  if (clips > Seen.clips) zkPrintf("Combat: clips on the floor %d\n", int(clips));
  Seen.clips = clips;
  // The index moves on only past objects still standing, because a removal puts another entry into
  // the current slot.
  for (int32_t k = 0; k < Watched.count;) {
    DestructableEntity* d = Watched.entities[k];
    if (d->destroyed) {
      zkPrintf("Combat: %s breaks in the blast\n", d->m_name);
      // The last entry fills the gap. With three watched and the first broken, entry 2 moves to
      // slot 0, the count becomes 2 and slot 0 is tested again.
      Watched.entities[k] = Watched.entities[--Watched.count];
    } else {
      ++k;
    }
  }
  // Stored only now, since the throw and burst tests above need the previous frame's counts.
  Seen.grenades = h->grenades;
  Seen.flyingBombs = flying;
  Seen.burningBombs = burning;
  // An event is held for the next frame: what the hero could turn his head to.
  if (Seen.eventsPending > 0 && --Seen.eventsPending == 0 && TheLookAtPointManager != nullptr) {
    ZVector at{0, 0, 0, 1};
    // The line is printed only if the manager's choice for the hero is an event; a point of
    // another kind leaves the log silent.
    if (TheLookAtPointManager->FindPoint(&at, h->sector, h, 1) == LOOKAT_EVENTS)
      zkPrintf("Combat: hero could look at the event at (%.1f, %.1f, %.1f)\n", double(at.x), double(at.y),
               double(at.z));
  }
}
