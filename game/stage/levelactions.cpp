/*
 * Connects the level script's named conditions and actions to the running stage.
 * InstallStageHandlers installs the stage's other parts and then registers small handlers, which
 * cast the untyped parameter block to its own class, resolve the nodes it refers to and call the
 * helpers above them. The volume conditions compare an entity's previous and current positions, so
 * entering and leaving show up as edges between two positions. Sector requests from the script and
 * from checkpoint restarts meet in SetSectorsActive, which keeps the last set carried out in a
 * global. The level world reaches the same functions through the WorldStage object handed over at
 * installation.
 */
#include "game/stage/levelactions.h"
#include "game/stage/stagecombat.h"
#include "game/stage/stagedebrief.h"

#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/kernel/zkernel.h"
#include "game/ai/actionwave.h"
#include "game/ai/npcspeech.h"
#include "game/stage/stagehud.h"
#include "game/audio/speechmanager.h"
#include "game/audio/musicmanager.h"
#include "game/audio/soundfxmanager.h"
#include "game/characters/player.h"
#include "game/entities/lightnodes.h"
#include "game/entities/nodeentities.h"
#include "game/entities/props.h"
#include "game/entities/refpoints.h"
#include "game/shell/controllerrumble.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestatestack.h"
#include "game/stage/effecthooks.h"
#include "game/stage/levelactions_objects.h"
#include "game/stage/litterhooks.h"
#include "game/stage/maingamestate.h"
#include "game/stage/nodefactory.h"
#include "game/stage/objecthooks_doors.h"
#include "game/stage/stageai.h"
#include "game/stage/stagecheckpoint.h"
#include "game/world/maingameworld.h"
#include "game/world/regions.h"
#include "game/world/setpieces.h"
#include "game/shell/resourcestringtable.h"
#include "game/shell/videoplayback.h"
#include "game/world/worldsector.h"
#include "game/tovenar/tovenar.h"

// A zero entry is an empty slot, which SetSectorsActive passes over when it matches names.
uint32_t LastSectorSet[10] = {};

namespace {

// Nothing checks the type at run time: the class named by the caller has to be the one that
// belongs to the handler's registered name.
template <typename T>
T* block(CTFunctionActionParms* p) {
  return static_cast<T*>(p);
}

// Null both for an empty reference and for a node without a game object, so callers test the
// result once.
GameEntity* entityOfRef(const CTNodeRef& ref) {
  return ref.node != nullptr ? static_cast<GameEntity*>(ref.node->m_gameObject) : nullptr;
}

// Both positions of a tested entity are points.
void asPoints(GameEntity* e) {
  // This writes to the entity itself, not to a copy. In homogeneous coordinates w is 1 for a
  // point, and a translation applies to it, while 0 would make it a direction.
  e->transform.position.w = 1.0f;
  e->transform.previousPosition.w = 1.0f;
}

enum EdgeTest { INSIDE, ENTER, EXIT };

// Works for any volume with ContainsPoint. An entity that was outside and is now inside gives 1
// for ENTER and INSIDE and 0 for EXIT; once both positions are inside, ENTER is 0 again. One that
// passes right through between two positions is outside at both and triggers nothing.
template <typename Volume>
int edge(const Volume* v, GameEntity* e, EdgeTest t) {
  if (v == nullptr) return 0;
  asPoints(e);
  const bool now = v->ContainsPoint(&e->transform.position) != 0;
  if (t == INSIDE) return now;
  if (t == ENTER) return now && !v->ContainsPoint(&e->transform.previousPosition);
  return !now && v->ContainsPoint(&e->transform.previousPosition);
}

// The test takes the stretch from the previous to the current position, so a fast entity need not
// stop on the plane to be noticed. A node that is no TriggerPlane gives 0.
int planeCrossed(const CTWorldNode* node, GameEntity* e) {
  asPoints(e);
  const auto* plane = dynamic_cast<const TriggerPlane*>(node);
  return plane != nullptr && plane->IsCrossed(&e->transform.previousPosition, &e->transform.position);
}

// The kind is compared before the cast, and a cast that still fails reaches edge as null, which
// answers 0.
int boxTest(const CTNodeRef& entityRef, const CTNodeRef& box, EdgeTest t) {
  GameEntity* e = entityOfRef(entityRef);
  if (e == nullptr || box.node == nullptr || box.node->m_kind != CTNODE_TRIGGER_BOX) return 0;
  return edge(dynamic_cast<const TriggerBox*>(box.node), e, t);
}

int sphereTest(const CTNodeRef& entityRef, const CTNodeRef& sphere, EdgeTest t) {
  GameEntity* e = entityOfRef(entityRef);
  if (e == nullptr || sphere.node == nullptr || sphere.node->m_kind != CTNODE_TRIGGER_SPHERE) return 0;
  return edge(dynamic_cast<const TriggerSphere*>(sphere.node), e, t);
}

// Any enabled entity of the trigger's own sector passing the test.
template <typename Test>
int anyEntity(const CTNodeRef& trigger, uint32_t requiredKind, Test&& test) {
  // The search covers the entity list of the trigger's own sector, so an entity listed in another
  // sector is not found even when it stands in the volume.
  if (trigger.node == nullptr || trigger.node->m_sector == nullptr) return 0;
  auto* sector = static_cast<WorldSectorBaseBase*>(trigger.node->m_sector);
  for (GameEntity* e : sector->entities) {
    // All bits of requiredKind must be set. With 0 the comparison is 0 == 0, so every enabled
    // entity goes on to the test.
    if (!e->IsNodeEnabled() || (e->kindFlags & requiredKind) != requiredKind) continue;
    if (test(e)) return 1;
  }
  return 0;
}

// The block's own type is named by the caller: the any-entity box blocks hold
// just the box reference, but each is a class of its own.
template <typename Block>
int anyBox(CTFunctionActionParms* p, EdgeTest t, uint32_t kind = 0) {
  // The box is checked and cast once here, and the lambda then reuses the result for each entity
  // in the sector.
  const CTNodeRef& box = block<Block>(p)->triggerBox;
  if (box.node == nullptr || box.node->m_kind != CTNODE_TRIGGER_BOX) return 0;
  auto* v = dynamic_cast<const TriggerBox*>(box.node);
  return anyEntity(box, kind, [&](GameEntity* e) { return edge(v, e, t) != 0; });
}

int anySphere(const CTNodeRef& sphere, EdgeTest t) {
  if (sphere.node == nullptr || sphere.node->m_kind != CTNODE_TRIGGER_SPHERE) return 0;
  auto* v = dynamic_cast<const TriggerSphere*>(sphere.node);
  return anyEntity(sphere, 0, [&](GameEntity* e) { return edge(v, e, t) != 0; });
}

// The dynamic cast turns a reference to some other kind of node into null, which the timer
// handlers treat as nothing to do.
TimerEntity* timerOf(const CTNodeRef& ref) {
  return ref.node != nullptr ? dynamic_cast<TimerEntity*>(ref.node) : nullptr;
}
CounterEntity* counterOf(const CTNodeRef& ref) {
  return ref.node != nullptr ? dynamic_cast<CounterEntity*>(ref.node) : nullptr;
}

// A counter's value from a sum worked in 64 bits: beyond its range it stops
// at the end it passed, never wrapping round to the other.
int32_t counterValue(int64_t v) {
  // For example, 2147483647 + 1 arrives as 2147483648 and is stored as 2147483647. The sum must
  // already be 64 bits wide when it gets here, or it would have overflowed before the test.
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v);
}

// The state id is what justifies the static cast. In any other game state the result is null, so
// callers have to test it.
MainGameGameState* mainState() {
  return CurrentMainGameState != nullptr && CurrentMainGameState->stateId == GAMESTATE_MAINGAME
             ? static_cast<MainGameGameState*>(CurrentMainGameState)
             : nullptr;
}

// The stage as the level world asks after it.
class StageOfWorld final : public WorldStage {
 public:
  WorldObjects* CreateObjects(MainGameWorld* world) override { return CreateStageWorldObjects(world); }
  // The leading :: matters here and in the methods like it: without it the name would find the
  // member itself, and the call would recurse instead of reaching the free function.
  void RestartFromCheckpoint(MainGameWorld* world) override { ::RestartFromCheckpoint(world); }
  void RestoreCheckpointHero(MainGameWorld* world) override { ::RestoreCheckpointHero(world); }
  void UpdateOnScreenText(float frameTime) override { ::UpdateOnScreenText(frameTime); }
  GameEntity* PlayedHero() override { return ControlledHero(); }
};
// Static lifetime keeps the address given to SetWorldStage valid however long it is held.
StageOfWorld stageOfWorld;

}  // namespace

// The position in the array sets the load order: a sector named in crcs[0] gets 1 and one named in
// crcs[9] gets 10. If a name appears twice, the earlier slot counts, because the search stops at
// the first match. Names that match no sector of the world are passed over.
void SetSectorsActive(MainGameWorld* world, const uint32_t crcs[10], int32_t clearOthers) {
  if (world == nullptr) return;
  // While a reloaded stage is brought back to its checkpoint, the level's own
  // requests are ignored: the checkpoint's set is applied instead.
  if (CheckpointActive && world->state == WORLD_WAITING && !CheckpointRestoring) return;
  // An ignored request returns before this, so the record holds the last set that was carried out.
  std::memcpy(LastSectorSet, crcs, sizeof LastSectorSet);
  for (int32_t i = 0; i < world->m_sectorCount; ++i) {
    WorldSectorBaseBase* s = world->Sector(i);
    if (s == nullptr) continue;
    // Without clearOthers the named sectors are added to those already wanted; with it they
    // replace them.
    if (clearOthers) s->wanted = 0;
    for (int k = 0; k < 10; ++k)
      if (crcs[k] != 0 && s->m_nameCrc == crcs[k]) {
        s->wanted = 1;
        s->loadOrder = k + 1;
        break;
      }
    // The sector's lights shine while it is wanted (the global sector's always).
    const int32_t on = s->wanted || s->global ? 1 : 0;
    // The kind picks the ring that is walked, so the class in each callback's cast has to match
    // the kind beside it.
    ForEachInKindRing(s, CTNODE_DYNAMIC_DIRECTIONAL,
                      [on](CTWorldNode* n) { static_cast<CDirectionalLightNode*>(n)->EnableLight(on); });
    ForEachInKindRing(s, CTNODE_DYNAMIC_POINT, [on](CTWorldNode* n) { static_cast<CPointLightNode*>(n)->EnableLight(on); });
    ForEachInKindRing(s, CTNODE_DYNAMIC_SPOT, [on](CTWorldNode* n) { static_cast<CSpotLightNode*>(n)->EnableLight(on); });
  }
  // Called once after the loop, so that streaming sees the complete new set and not one with
  // sectors cleared and not yet marked again.
  world->UpdateSectorStreaming();
}

void RestartFromCheckpoint(MainGameWorld* world) {
  if (TheSoundFXManager != nullptr)
    TheSoundFXManager->SetReverb(TheCheckpoint.reverb[0], TheCheckpoint.reverb[1], TheCheckpoint.reverb[2],
                                 TheCheckpoint.reverb[3]);
  // Clearing the others makes the checkpoint's set replace whatever the level had wanted. This has
  // to come before the hero is put back, since he may stand in one of these sectors.
  SetSectorsActive(world, TheCheckpoint.sectors, 1);
  // A negative track leaves the music as it is.
  if (TheMusicManager != nullptr && TheCheckpoint.musicTrack >= 0) TheMusicManager->RequestTrack(TheCheckpoint.musicTrack);
  // A reloaded stage has only now asked for the checkpoint's sectors, where
  // the hero may live: the world puts him back once they have arrived.
  if (world != nullptr && CheckpointRestoring && world->state == WORLD_WAITING) return;
  // Reached when the stage was not reloaded, so the hero is put back in the same call.
  RestoreCheckpointHero(world);
}

// Indices 0 to 24 come from the table, so 24 gives "cs_l5s10"; 45 and 46 are named separately, and
// a value such as 30 falls through to the last return. The results are string literals, so the
// pointer stays valid for whoever keeps it.
const char* InLevelVideoName(int32_t index) {
  static const char* const kVideos[25] = {
      "cs_l1s1", "cs_l1s3", "cs_l1s4", "cs_l1s6", "cs_l2s1", "cs_l2s3", "cs_l2s4", "cs_l2s5", "cs_l2s8",
      "cs_l3s2", "cs_l3s3", "cs_l3s5", "cs_l3s6", "cs_l4s2", "cs_l4s3", "cs_l4s4", "cs_l4s5", "cs_l5s1",
      "cs_l5s3", "cs_l5s4", "cs_l5s6", "cs_l5s7", "cs_l5s8", "cs_l5s9", "cs_l5s10"};
  if (index >= 0 && index < 25) return kVideos[index];
  if (index == 45) return "grellin";
  if (index == 46) return "grellout";
  return "korrel";
}

void PlayInLevelVideo(int32_t index, int32_t endStage) {
  // Not while the controlled hero is in locomotion state 26.
  CharacterEntity* hero = ControlledHero();
  // The request is dropped, not postponed: neither the fade nor the music is touched, and the
  // caller is not told.
  if (hero != nullptr && hero->GetMoveState() == 26) return;
  if (TheControllerRumble != nullptr) TheControllerRumble->StopAll();
  // The video state asks for this track again once the video is over.
  if (TheMusicManager != nullptr) TheMusicManager->rememberedTrack = TheMusicManager->Current().trackId;
  if (MainGameGameState* s = mainState()) {
    // Start and current alpha are both set to 1, which makes the screen fully black at once, with
    // no fade running up to it.
    if (ScreenFade* f = s->screenFade) {
      f->blendMode = 0;
      f->red = f->green = f->blue = 0.0f;
      f->fourth = 1.0f;
      f->startAlpha = f->alpha = 1.0f;
    }
  }
  if (TheGameStateStack != nullptr) {
    GameStateRequest r;
    r.stateId = GAMESTATE_VIDEOPLAYBACK;
    r.parameter = 5;
    // The request carries plain words, so the name travels as a pointer. That works because
    // InLevelVideoName returns literals that outlive the request.
    r.words[0] = reinterpret_cast<uintptr_t>(InLevelVideoName(index));
    r.words[1] = uintptr_t(index);
    // Widening through a signed type keeps the sign: -1 fills the whole word and comes back as -1
    // when cast down again.
    r.words[2] = uintptr_t(intptr_t(endStage));
    TheGameStateStack->RequestState(&r);
  }
  // A conversation under way is cut off even if there was no state stack to take the video
  // request.
  if (TheSpeechManager != nullptr && TheSpeechManager->state == SpeechManager::kInConversation)
    TheSpeechManager->InterruptConversation();
}

void ShowOnScreenText(int32_t stringIndex) {
  const char16_t* text = CurrentStringTable != nullptr ? CurrentStringTable->GetString(stringIndex) : nullptr;
  char narrow[128] = {};
  // This copy serves the log alone; the screen gets the full text. It takes up to 127 units, the
  // zeroed buffer supplies the terminator, and each unit from 128 up becomes '?'. A missing string
  // ends the loop at once and logs an empty line.
  for (int i = 0; text != nullptr && text[i] != 0 && i < 127; ++i) narrow[i] = text[i] < 128 ? char(text[i]) : '?';
  zkPrintf("DisplayOnScreenText: line %d \"%s\"\n", int(stringIndex), narrow);
  if (MainGameGameState* s = mainState()) s->DisplayOnScreenText(text);
}

void UpdateOnScreenText(float) {
  if (MainGameGameState* s = mainState()) s->PruneOnScreenText();
}

// The event is built in a local and copied out at the end, so out is untouched when the answer is
// false. The draw is a parameter, which makes the result depend on nothing but the arguments.
bool ConversationEvent(const texp_StartConversation& b, int32_t draw, SpeechEvent* out) {
  // The remainder runs from 0 to 100 and passes when it is not above the chance. A draw of 150
  // gives 49, so it is refused at chance 30 and accepted at 49. Chance 100 lets every draw
  // through, and chance 0 still lets a remainder of 0 through.
  if (draw % 101 > b.chance || b.kind != 5) return false;
  SpeechEvent e;
  e.type = 5;
  // The record names its speakers the other way round from the action.
  e.first = dynamic_cast<GameEntity*>(b.second.node);
  e.second = dynamic_cast<GameEntity*>(b.first.node);
  e.priority = b.speechValue;
  e.takePart = b.speechFlag;
  // The size copied is that of the level's field, so streamName must be at least as long. The last
  // byte is then set to zero in case the name fills it.
  std::memcpy(e.streamName, b.speechName, sizeof b.speechName);
  e.streamName[sizeof e.streamName - 1] = 0;
  // One byte longer than the field and zeroed, so a key that uses its full length is still
  // terminated.
  char key[sizeof b.stringKey + 1] = {};
  std::memcpy(key, b.stringKey, sizeof b.stringKey);
  // A key "abc" becomes "str_abc" here and "STR_ABC" after the loop. The cast to unsigned char is
  // needed because toupper is undefined for negative values other than EOF.
  std::snprintf(e.subtitleKey, sizeof e.subtitleKey, "str_%s", key);
  for (char* c = e.subtitleKey; *c != 0; ++c) *c = char(std::toupper(static_cast<unsigned char>(*c)));
  // The byte is read as signed, so a stored 255 becomes -1.
  e.radioRouting = int32_t(int8_t(b.speechFlag2));
  *out = e;
  return true;
}

// The lambdas registered here capture nothing: what they work on comes from the parameter block or
// from globals, and anything that lasts between calls is kept in nodes, managers or those globals.
// The names are the link to the level data, so changing one cuts off the scripts that use it.
void InstallStageHandlers() {
  LinkHeroes();
  InstallCaptainConditions();
  InstallEffectHooks();
  InstallLitterHooks();
  InstallHeroLinks();
  InstallObjectLevelActions();
  InstallStageAI();
  InstallStageCombat();
  InstallDoorLevelHandlers();
  SetWorldStage(&stageOfWorld);
  InstallSpeechLines();
  InstallStageHud();
  // Trigger volumes.
  CTSetConditionHandler("FuncOnTriggerBoxEnter", [](CTFunctionActionParms* p) {
    auto* b = block<texp_FuncOnTriggerBoxEnter>(p);
    return boxTest(b->entity, b->triggerBox, ENTER);
  });
  CTSetConditionHandler("FuncOnTriggerBoxExit", [](CTFunctionActionParms* p) {
    auto* b = block<texp_FuncOnTriggerBoxExit>(p);
    return boxTest(b->entity, b->triggerBox, EXIT);
  });
  // Answers 1 each time it is asked while the entity is inside, where the enter and exit
  // conditions answer only on the change.
  CTSetConditionHandler("FuncIsInsideTriggerBox", [](CTFunctionActionParms* p) {
    auto* b = block<texp_FuncIsInsideTriggerBox>(p);
    return boxTest(b->entity, b->triggerBox, INSIDE);
  });
  CTSetConditionHandler("FuncOnTriggerSphereEnter", [](CTFunctionActionParms* p) {
    auto* b = block<texp_FuncOnTriggerSphereEnter>(p);
    return sphereTest(b->entity, b->triggerSphere, ENTER);
  });
  CTSetConditionHandler("FuncOnTriggerSphereExit", [](CTFunctionActionParms* p) {
    auto* b = block<texp_FuncOnTriggerSphereExit>(p);
    return sphereTest(b->entity, b->triggerSphere, EXIT);
  });
  CTSetConditionHandler("FuncIsInsideTriggerSphere", [](CTFunctionActionParms* p) {
    auto* b = block<texp_FuncIsInsideTriggerSphere>(p);
    return sphereTest(b->entity, b->triggerSphere, INSIDE);
  });
  CTSetConditionHandler("FuncOnTriggerPlaneCrossed", [](CTFunctionActionParms* p) {
    auto* b = block<texp_FuncOnTriggerPlaneCrossed>(p);
    GameEntity* e = entityOfRef(b->entity);
    if (e == nullptr || b->triggerPlane.node == nullptr || b->triggerPlane.node->m_kind != CTNODE_TRIGGER_PLANE) return 0;
    return planeCrossed(b->triggerPlane.node, e);
  });
  CTSetConditionHandler("FuncOnAnyEntityTriggerBoxEnter", [](CTFunctionActionParms* p) { return anyBox<texp_FuncOnAnyEntityTriggerBoxEnter>(p, ENTER); });
  CTSetConditionHandler("FuncOnAnyEntityTriggerBoxExit", [](CTFunctionActionParms* p) { return anyBox<texp_FuncOnAnyEntityTriggerBoxExit>(p, EXIT); });
  CTSetConditionHandler("FuncAnyEntityIsInsideTriggerBox", [](CTFunctionActionParms* p) { return anyBox<texp_FuncAnyEntityIsInsideTriggerBox>(p, INSIDE); });
  // The same search as for any entity, narrowed by EKF_ENEMY; it still looks only in the box's own
  // sector.
  CTSetConditionHandler("FuncOnSectorEnemyTriggerBoxEnter",
                        [](CTFunctionActionParms* p) { return anyBox<texp_FuncOnSectorEnemyTriggerBoxEnter>(p, ENTER, EKF_ENEMY); });
  CTSetConditionHandler("FuncOnSectorEnemyTriggerBoxExit",
                        [](CTFunctionActionParms* p) { return anyBox<texp_FuncOnSectorEnemyTriggerBoxExit>(p, EXIT, EKF_ENEMY); });
  CTSetConditionHandler("FuncOnAnyEntityTriggerSphereEnter", [](CTFunctionActionParms* p) {
    return anySphere(block<texp_FuncOnAnyEntityTriggerSphereEnter>(p)->triggerSphere, ENTER);
  });
  CTSetConditionHandler("FuncOnAnyEntityTriggerSphereExit", [](CTFunctionActionParms* p) {
    return anySphere(block<texp_FuncOnAnyEntityTriggerSphereExit>(p)->triggerSphere, EXIT);
  });
  CTSetConditionHandler("FuncAnyEntityIsInsideTriggerSphere", [](CTFunctionActionParms* p) {
    return anySphere(block<texp_FuncAnyEntityIsInsideTriggerSphere>(p)->triggerSphere, INSIDE);
  });
  CTSetConditionHandler("FuncOnAnyEntityTriggerPlaneCrossed", [](CTFunctionActionParms* p) {
    const CTNodeRef& plane = block<texp_FuncOnAnyEntityTriggerPlaneCrossed>(p)->triggerPlane;
    if (plane.node == nullptr || plane.node->m_kind != CTNODE_TRIGGER_PLANE) return 0;
    // The plane is cast again for each entity inside planeCrossed, so the kind test above is just
    // an early way out.
    return anyEntity(plane, 0, [&](GameEntity* e) { return planeCrossed(plane.node, e) != 0; });
  });
  // Enemies of a wave not yet started that cross the plane go into Action (never true).
  CTSetConditionHandler("FuncOnEnemyTriggerPlaneCrossedChangeToActionMode", [](CTFunctionActionParms* p) {
    auto* b = block<texp_FuncOnEnemyTriggerPlaneCrossedChangeToActionMode>(p);
    return int(EnemyPlaneCrossedChangeToActionMode(dynamic_cast<TriggerPlane*>(b->triggerPlane.node), b->group.node));
  });

  // Stage flow.
  CTSetActionHandler("SetSectorsActive", [](CTFunctionActionParms* p) {
    auto* b = block<texp_SetSectorsActive>(p);
    // The ten references are walked as an array from sector1, so they must stay one after another
    // in the block, with no other member between them.
    const CTSectorRef* refs = &b->sector1;
    uint32_t crcs[10];
    for (int k = 0; k < 10; ++k) crcs[k] = refs[k].crc;
    SetSectorsActive(CurrentWorld, crcs, b->clearOthers);
  });
  CTSetActionHandler("CheckpointReached",
                     [](CTFunctionActionParms* p) { SaveCheckpoint(block<texp_CheckpointReached>(p)->checkpoint.node); });
  CTSetActionHandler("StartFromCheckpoint", [](CTFunctionActionParms*) { RestartFromCheckpoint(CurrentWorld); });
  CTSetActionHandler("EndOfStage", [](CTFunctionActionParms*) {
    if (MainGameGameState* s = mainState()) s->EndStage();
  });
  // Fading to black starts at alpha 0 and runs to 1; any toBlack value other than 1 starts at 1
  // and runs to 0. Both alphas are set first, so the fade does not depend on what was on the
  // screen before. The hero is put at rest even when there is no fade to run.
  CTSetActionHandler("SetFade", [](CTFunctionActionParms* p) {
    MainGameGameState* s = mainState();
    if (s != nullptr && s->screenFade != nullptr) {
      ScreenFade* f = s->screenFade;
      f->blendMode = 0;
      f->red = f->green = f->blue = 0.0f;
      f->fourth = 1.0f;
      const bool toBlack = block<texp_SetFade>(p)->toBlack == 1;
      f->alpha = f->startAlpha = toBlack ? 0.0f : 1.0f;
      f->FadeTo(toBlack ? 1.0f : 0.0f, 1.5f, 0, 0.0f);
    }
    PutControlledHeroAtRest(90.0f);
  });
  CTSetActionHandler("PlayVideo", [](CTFunctionActionParms* p) {
    auto* b = block<texp_PlayVideo>(p);
    PlayInLevelVideo(b->video, int32_t(int8_t(b->endStage)));
  });
  CTSetConditionHandler("FuncOnVideoOver", [](CTFunctionActionParms* p) {
    // The flag is read and not cleared, so the condition goes on holding for as long as it is set.
    // The range test keeps a level's index inside the flags.
    const int32_t video = block<texp_FuncOnVideoOver>(p)->video;
    return int(video >= 0 && video < 47 && VideoOverFlags[video] != 0);
  });
  // Spelled so in the level tool's registry.
  CTSetActionHandler("StartSetPeiceAction", [](CTFunctionActionParms* p) {
    auto* b = block<texp_StartSetPeiceAction>(p);
    if (CurrentSetPieceManager == nullptr) return;
    // Any nonzero level value is reduced to 1 before it is passed on.
    const int32_t flag = b->flag != 0 ? 1 : 0;
    // The first reference names the set piece's sector: its top-level nodes
    // are the group that comes on; the group node is the one that goes off.
    if (b->sector.sector != nullptr)
      CurrentSetPieceManager->StartSectorSetPiece(b->sector.sector, b->group.node, b->value, flag);
  });
  // This and the next condition cannot both hold: CheckpointRestart makes this one false and the
  // other true, so a script can keep its opening apart from a restart.
  CTSetConditionHandler("FuncOnGameStarted",
                        [](CTFunctionActionParms*) { return int(PlayActive != 0 && !CheckpointRestart); });
  CTSetConditionHandler("FuncIsCheckpointActive",
                        [](CTFunctionActionParms*) { return int(CheckpointRestart != 0); });
  CTSetConditionHandler("FuncFadingDone", [](CTFunctionActionParms*) {
    // The hero is held at rest for as long as the level waits for the fade.
    PutControlledHeroAtRest(60.0f);
    MainGameGameState* s = mainState();
    // With no main game state or no fade the answer is 0, so whatever waits on this condition
    // keeps waiting.
    return int(s != nullptr && s->screenFade != nullptr && s->screenFade->phase == ScreenFade::PHASE_DONE);
  });
  CTSetConditionHandler("FuncIsBossReached", [](CTFunctionActionParms*) { return 0; });
  CTSetConditionHandler("FuncSectorLoaded", [](CTFunctionActionParms* p) {
    const CTSectorRef& r = block<texp_FuncSectorLoaded>(p)->sector;
    // This reads active, a different flag from the wanted that SetSectorsActive sets, so it does
    // not answer merely whether a sector was asked for.
    return int(r.sector != nullptr && static_cast<WorldSectorBaseBase*>(r.sector)->active != 0);
  });

  // Sound, text, timers and counters.
  CTSetActionHandler("SetAudioStream", [](CTFunctionActionParms* p) {
    if (TheMusicManager != nullptr) TheMusicManager->RequestTrack(block<texp_SetAudioStream>(p)->track);
  });
  CTSetActionHandler("ActivateAudioStream", [](CTFunctionActionParms*) {
    if (TheMusicManager != nullptr) TheMusicManager->ActivatePreseekedTrack();
  });
  CTSetActionHandler("StartConversation", [](CTFunctionActionParms* p) {
    SpeechEvent event;
    // The event is worked out before the manager is tested, so a random number is drawn on each
    // call, with or without speech.
    if (ConversationEvent(*block<texp_StartConversation>(p), zRandom(), &event) && TheSpeechManager != nullptr)
      TheSpeechManager->OnSpeechEvent(event);
  });
  CTSetActionHandler("PlaySampleAction", [](CTFunctionActionParms* p) {
    auto* b = block<texp_PlaySampleAction>(p);
    if (TheSoundFXManager == nullptr) return;
    // The extra zero byte ends a name that fills its whole field, which the hash and the log line
    // both rely on.
    char name[sizeof b->sample + 1] = {};
    std::memcpy(name, b->sample, sizeof b->sample);
    // The name is hashed as written: unlike the registry's names, case counts.
    const uint32_t crc = zkStringCRC(name);
    int32_t voice;
    if (b->emitter.node != nullptr) {
      // A copy, so that setting w leaves the node's own position alone. Without an emitter the
      // sample is played with no place in the world.
      ZVector at = b->emitter.node->m_position;
      at.w = 1.0f;
      voice = TheSoundFXManager->PlaySample3DByCrc(crc, &at, 1.0f, 0.0f, 0, 0, 4000.0f);
    } else {
      voice = TheSoundFXManager->PlaySampleByCrc(crc, 1.0f);
    }
    zkPrintf("PlaySampleAction: \"%s\" (voice %d)\n", name, int(voice));
  });
  CTSetActionHandler("EnableAmbientSfx", [](CTFunctionActionParms* p) {
    auto* b = block<texp_EnableAmbientSfx>(p);
    // A negative id means there is no emitter to switch, and the request is dropped.
    const int32_t id = SfxEmitterIdOfNode(b->emitter.node);
    if (id >= 0 && TheSoundFXManager != nullptr) TheSoundFXManager->EnableAmbientSfx(id, b->fadeTime);
  });
  CTSetActionHandler("DisableAmbientSfx", [](CTFunctionActionParms* p) {
    auto* b = block<texp_DisableAmbientSfx>(p);
    const int32_t id = SfxEmitterIdOfNode(b->emitter.node);
    if (id >= 0 && TheSoundFXManager != nullptr) TheSoundFXManager->DisableAmbientSfx(id, b->fadeTime);
  });
  CTSetActionHandler("SetAudioReverb", [](CTFunctionActionParms* p) {
    auto* b = block<texp_SetAudioReverb>(p);
    if (TheSoundFXManager != nullptr) TheSoundFXManager->SetReverb(b->type, b->p1, b->p2, b->p3);
  });
  CTSetActionHandler("DisplayOnScreenText",
                     [](CTFunctionActionParms* p) { ShowOnScreenText(block<texp_DisplayOnScreenText>(p)->stringIndex); });
  CTSetActionHandler("StartTimer", [](CTFunctionActionParms* p) {
    auto* b = block<texp_StartTimer>(p);
    // Starting again overwrites the time and direction, so a timer already running begins afresh.
    if (TimerEntity* t = timerOf(b->timer)) t->time = b->startTime, t->direction = b->direction, t->running = 1;
  });
  CTSetActionHandler("StopTimer", [](CTFunctionActionParms* p) {
    // Time and direction are kept, so FuncCheckTimer goes on comparing the time at which the timer
    // stopped.
    if (TimerEntity* t = timerOf(block<texp_StopTimer>(p)->timer)) t->running = 0;
  });
  CTSetConditionHandler("FuncCheckTimer", [](CTFunctionActionParms* p) {
    auto* b = block<texp_FuncCheckTimer>(p);
    TimerEntity* t = timerOf(b->timer);
    if (t == nullptr) return 0;
    // A nonzero direction is treated as counting down: with a target of 0, a time of 0.1 gives 0
    // and -0.02 gives 1. Inequalities are used because time moves in steps and may never equal the
    // target. Whether the timer runs is not asked.
    return int(t->direction != 0 ? t->time <= b->time : t->time >= b->time);
  });
  CTSetActionHandler("IncrementCounter", [](CTFunctionActionParms* p) {
    auto* b = block<texp_IncrementCounter>(p);
    // The value is widened before the addition: 2147483000 + 1000 is worked out in full and then
    // held at 2147483647.
    if (CounterEntity* c = counterOf(b->counter)) c->value = counterValue(int64_t(c->value) + b->amount);
  });
  CTSetActionHandler("ResetCounter", [](CTFunctionActionParms* p) {
    if (CounterEntity* c = counterOf(block<texp_ResetCounter>(p)->counter)) c->value = 0;
  });
  CTSetActionHandler("RandomiseCounter", [](CTFunctionActionParms* p) {
    auto* b = block<texp_RandomiseCounter>(p);
    CounterEntity* c = counterOf(b->counter);
    if (c == nullptr) return;
    // In 64 bits: the distance of two level values need not fit 32.
    const int64_t span = b->upper > b->lower ? int64_t(b->upper) - b->lower : int64_t(b->lower) - b->upper;
    // With bounds 5 and 8 the span is 3, and a draw of 7 leaves 1, which gives 6. The results are
    // 5, 6 and 7, so the upper bound itself does not come up.
    const int64_t draw = zRandom();
    // Equal bounds would divide by zero: the counter takes the bound.
    c->value = span == 0 ? b->lower : counterValue(b->lower + draw % span);
  });
  CTSetConditionHandler("FuncCheckCounter", [](CTFunctionActionParms* p) {
    auto* b = block<texp_FuncCheckCounter>(p);
    CounterEntity* c = counterOf(b->counter);
    // A missing counter gives 0 even when the level asks for a value of 0 or less.
    return int(c != nullptr && c->value >= b->value);
  });
  CTSetConditionHandler("FuncCheckCounterEqualTo", [](CTFunctionActionParms* p) {
    auto* b = block<texp_FuncCheckCounterEqualTo>(p);
    CounterEntity* c = counterOf(b->counter);
    // Holds only while the values match: a counter raised from 2 to 4 never satisfies 3 here,
    // though it does satisfy FuncCheckCounter.
    return int(c != nullptr && c->value == b->value);
  });
}
