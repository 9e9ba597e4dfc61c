// The actor resource's animation: playing and stopping segments, the events
// of its animations, and the shared animation sets.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/kernel/zfiles.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zresource.h"
#include "game/shell/animevents.h"
#include "game/shell/gameentity.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestate.h"
#include "game/shell/gamestats.h"
#include "game/shell/gamesystems.h"
#include "game/shell/listener.h"
#include "game/shell/package.h"
#include "game/shell/resourceactor.h"

namespace {

// Events whose handler belongs to a part of the game that is not there: one log line each.
void reportMissing(int32_t kind, const char* what) {
  // The flags belong to the program, not to one actor, and nothing resets them. A kind is
  // therefore logged once per run, even if a later call gives another reason. The range test must
  // stay ahead of the array read in the condition.
  static uint8_t reported[ANIMEVENT_COUNT] = {};
  if (kind < 0 || kind >= ANIMEVENT_COUNT || reported[kind]) return;
  reported[kind] = 1;
  zkPrintf("ResourceActor::OnAnimationEvent: *** WARNING *** \"%s\" needs %s, which this game does not have; skipped\n",
           AnimEventKeyword[kind], what);
}

// Gives null for a missing node and for a node without channels, so callers test the result before
// reading it. The index in currentChannel is used as it stands and must lie below channelCount.
const ZAnimChannel* currentChannel(const ZNodeInstance* node) {
  if (node == nullptr || node->channels == nullptr || node->channelCount == 0) return nullptr;
  return &node->channels[node->currentChannel];
}

// The fallback covers a missing or empty word. A word that is present but not a number goes
// through atof and yields 0, not the fallback.
float readFloat(const char* word, float fallback) { return word != nullptr && *word ? float(std::atof(word)) : fallback; }
int32_t readInt(const char* word, int32_t fallback) { return word != nullptr && *word ? std::atoi(word) : fallback; }

bool isCurrentPlayerModel(ResourceActor* actor) {
  AnimEventHero* hero = TheAnimEventHero();
  return hero != nullptr && hero->Model() == actor;
}

// A cheat's switch is the lowest bit of one word in record 2; cheat 3, for example, is read from
// word 79.
bool cheatSwitchedOn(int32_t n) { return (GameStatsRecords[2].words[76 + n] & 1) != 0; }

}  // namespace

// ---------------------------------------------------------------------------
// Channels
// ---------------------------------------------------------------------------

bool GetCurrentAnimationInfo(const ZNodeInstance* node, const ZAnimSegment** segment, uint16_t* channelFlags,
                             uint8_t* active) {
  // On false the outputs stay as the caller set them, so they must not be read then. Outputs that
  // are not wanted may be null.
  const ZAnimChannel* ch = currentChannel(node);
  if (ch == nullptr || ch->type == 0) return false;
  // A blend channel carries two segments; the second one is reported as current, which matches
  // GetAnimationProgress.
  if (segment != nullptr) *segment = ch->type == ZCHANNEL_BLEND ? ch->segment2 : ch->segment;
  if (channelFlags != nullptr) *channelFlags = ch->flags;
  if (active != nullptr) *active = ch->active;
  return true;
}

// Progress is the share of the segment already played: start 100, end 300 and time 150 give 50 /
// 200 = 0.25. The value is not clamped to 0..1. An idle channel gives 0, so PlayAnimation with
// keepPhase then begins at the segment's start.
float ResourceActor::GetAnimationProgress() {
  if (!loaded) return 0.0f;
  const ZAnimChannel* ch = currentChannel(rootNode);
  if (ch == nullptr || !ch->active) return 0.0f;
  const bool blend = ch->type == ZCHANNEL_BLEND;
  const ZAnimSegment* s = blend ? ch->segment2 : ch->segment;
  // A segment of no length would divide by zero below.
  if (s == nullptr || s->end == s->start) return 0.0f;
  // The time must come from the same half of a blend as the segment, or the difference would mix
  // two time lines.
  const int32_t frame = blend ? ch->time2 : ch->time;
  return float(frame - s->start) / float(s->end - s->start);
}

// The search runs over the actor's instance, into which a shared set is bound. While an attached
// set is not loaded the answer is null, even for a segment the actor has itself.
const ZAnimSegment* ResourceActor::FindAnimationInSet(uint32_t crc) {
  if (!loaded || (animSet != nullptr && !animSet->IsLoaded())) return nullptr;
  return zaFindAnimSegment(&instanceStorage, crc);
}

const ZAnimSegment* ResourceActor::FindAnimation(const char* animationName) {
  if (animationName == nullptr) return nullptr;
  return FindAnimationInSet(zkStringCRC(animationName));
}

// An unknown name returns false before PlayAnimation is reached, so whatever plays now goes on and
// RAS_PLAYING keeps its value.
bool ResourceActor::PlayAnimationByName(const char* animationName, int32_t loop, int32_t fadeIn, float speed,
                                        int32_t keepPhase) {
  const ZAnimSegment* s = FindAnimation(animationName);
  return s != nullptr && PlayAnimation(s, loop, fadeIn, speed, keepPhase);
}

bool ResourceActor::PlayAnimationById(uint32_t crc, int32_t loop, int32_t fadeIn, float speed, int32_t keepPhase) {
  const ZAnimSegment* s = FindAnimationInSet(crc);
  return s != nullptr && PlayAnimation(s, loop, fadeIn, speed, keepPhase);
}

namespace {
// 1024 x 1024 / the segment's rate (0 counts as 1024), scaled by the speed.
int32_t channelSpeed(const ZAnimSegment* s, float speed) {
  // The result is fixed point with 1024 as normal speed. A rate of 1024 at speed 1 gives 1024; a
  // rate of 2048 at speed 1 gives 512, and so does a rate of 1024 at speed 0.5.
  const float rate = s->speed != 0 ? float(s->speed) : 1024.0f;
  const float v = 1024.0f / rate * speed * 1024.0f;
  // Converting NaN or a float outside the int32 range is undefined in C++, so such values fall
  // back to 1024. The upper bound is the largest float below 2^31.
  if (!(v == v) || v >= 2147483520.0f || v <= -2147483648.0f) return 1024;
  return int32_t(v);
}
}  // namespace

bool ResourceActor::PlayAnimation(const ZAnimSegment* segment, int32_t loop, int32_t fadeIn, float speed,
                                  int32_t keepPhase) {
  // A failed start clears the playing bit but flushes nothing, so a running channel is left as it
  // is.
  if (segment == nullptr || !loaded || rootNode == nullptr) {
    stateBits &= uint8_t(~RAS_PLAYING);
    return false;
  }
  flags |= RAF_ANIMATED;
  const int32_t type = fadeIn ? ZCHANNEL_FADEIN : ZCHANNEL_PLAY;
  const uint16_t mode = uint16_t(ZCHANNEL_ROOTPLAY | (loop ? ZCHANNEL_LOOP : 0));
  // The start stays -1 unless keepPhase chooses a frame.
  int32_t start = -1;
  // Carries the relative position over, for instance from one walk cycle to another, plus one
  // frame's time. With progress 0.25, a segment from 0 to 2048 and a FrameTime of 0.016 the start
  // is 512 + 16 = 528. This has to come before the flush, while the old channel still holds its
  // time.
  if (keepPhase) {
    const float progress = GetAnimationProgress();
    start = segment->start + int32_t(progress * float(segment->end - segment->start)) + int32_t(FrameTime * 1024.0f);
  }
  // The new segment takes over from whatever plays now (a fade starts from its pose).
  const ZAnimChannel* ch = currentChannel(rootNode);
  // The 1 includes the nodes below the root, as the recursive argument of StopAnimationOnNode
  // does.
  if (ch != nullptr && ch->active) zaFlushNodeAnimation(&instanceStorage, rootNode, 1, 0);
  // The actor itself goes along as the callback's user data, so it must stay alive for as long as
  // the channel can report its end.
  zaQueueNodeAnimation(&instanceStorage, rootNode, type, segment, nullptr, channelSpeed(segment, speed), 0, start, 0,
                       0.1f, mode, &ResourceActor::OnChannelEnded, this, 0);
  // Set after the flush and the queueing, so that an OnChannelEnded call made during either cannot
  // leave the bit clear for the new segment.
  stateBits |= RAS_PLAYING;
  return true;
}

// Unlike PlayAnimation this neither flushes the node first nor registers OnChannelEnded. The end
// of this segment therefore does not clear RAS_PLAYING or RAF_VALIDACTION.
bool ResourceActor::PlayAnimationOnNode(const ZAnimSegment* segment, ZNodeInstance* node, int32_t loop,
                                        int32_t fadeIn, float speed) {
  if (segment == nullptr || node == nullptr || !loaded) return false;
  const uint16_t mode = uint16_t(ZCHANNEL_ROOTPLAY | (loop ? ZCHANNEL_LOOP : 0));
  zaQueueNodeAnimation(&instanceStorage, node, fadeIn ? ZCHANNEL_FADEIN : ZCHANNEL_PLAY, segment, nullptr,
                       channelSpeed(segment, speed), 0, -1, 0, 0.1f, mode, nullptr, nullptr, 0);
  flags |= RAF_ANIMATED;
  stateBits |= RAS_PLAYING;
  return true;
}

// The engine's callback for segments queued by PlayAnimation; the void pointer is the actor passed
// there. Reasons other than 0 and 1 leave the actor's state alone and return 0.
int ResourceActor::OnChannelEnded(int reason, ZActorInstance*, ZNodeInstance*, const ZAnimSegment*, void* resource) {
  if (reason != 0 && reason != 1) return 0;
  auto* r = static_cast<ResourceActor*>(resource);
  if (r == nullptr) return 0;
  r->stateBits &= uint8_t(~RAS_PLAYING);
  // Drops a RAF_VALIDACTION raised by the ended segment's events, so that it does not carry over
  // into the next animation.
  r->ClearAnimationFlag();
  return 1;
}

// The blend argument has no effect. RAF_VALIDACTION is dropped here, while RAS_PLAYING is not
// touched by this function itself.
void ResourceActor::StopAnimation(float /*blend*/) {
  if (!loaded || rootNode == nullptr) return;
  flags &= ~uint32_t(RAF_VALIDACTION);
  zaFlushNodeAnimation(&instanceStorage, rootNode, 1, 0);
}

void ResourceActor::StopAnimationOnNode(ZNodeInstance* node, float /*blend*/, int32_t recursive) {
  if (!loaded || node == nullptr) return;
  zaFlushNodeAnimation(&instanceStorage, node, recursive ? 1 : 0, 0);
}

void ResourceActor::StopAllChannels() {
  if (!loaded || instanceStorage.nodes == nullptr) return;
  // The nodes form a ring, so the walk ends on coming back to the first. The test stands at the
  // end because at the start it would stop the loop before the first node.
  ZNodeInstance* n = instanceStorage.nodes;
  do {
    zaFlushNodeAnimation(&instanceStorage, n, 1, 0);
    n = n->next;
  } while (n != instanceStorage.nodes);
}

void ResourceActor::ClearAnimationFlag() { flags &= ~uint32_t(RAF_VALIDACTION); }

// A null segment asks whether the root plays anything at all. The answer comes from the engine's
// channels and not from RAS_PLAYING.
bool ResourceActor::IsPlayingAnimation(const ZAnimSegment* segment) {
  if (!loaded || rootNode == nullptr) return false;
  const ZAnimSegment* playing = nullptr;
  if (!zaGetNodeCurrentAnimation(&instanceStorage, rootNode, 0, &playing)) return false;
  return segment == nullptr || playing == segment;
}

// ---------------------------------------------------------------------------
// Animation events
// ---------------------------------------------------------------------------

void ResourceActor::PlaySoundEvent(char* text) {
  // The words are positional: sample, volume, an unused one, loop, skip. Each call moves the
  // cursor on, so the order of these lines is the format. The words "a.wav", "0.5", "0", "1" mean
  // volume 0.5, looping and not skipped, since a missing last word counts as 0.
  char* cursor = text;
  const char* sample = NextAnimEventWord(&cursor);
  const float volume = readFloat(NextAnimEventWord(&cursor), 1.0f);
  NextAnimEventWord(&cursor);  // read and not used
  const int32_t loop = readInt(NextAnimEventWord(&cursor), 0);
  const int32_t skip = readInt(NextAnimEventWord(&cursor), 0);
  if (skip != 0 || sample == nullptr || *sample == 0 || !TheGameSystems->HasSoundEffects()) return;
  // Sample names are hashed without regard to case here, while animation names go through the
  // case-sensitive zkStringCRC.
  const uint32_t crc = zkStringCRCNoCase(sample);
  const bool placed = user != nullptr && (user->kindFlags & EKF_ENEMY);
  zkPrintf("ResourceActor: an animation plays the sound \"%s\" at volume %.2f%s%s\n", sample, double(volume),
           loop != 0 ? ", looping" : "", placed ? ", where its enemy stands" : "");
  // While the hero listens from a point of its own, the sound starts as heard from there.
  ZVector listener{0, 0, 0, 1};
  AnimEventHero* hero = TheAnimEventHero();
  const bool listening = hero != nullptr && hero->ListeningPoint(&listener);
  // This must remain a named local: its lifetime spans the start calls below, and a temporary
  // would be gone before the sound starts.
  const ListenerAtPoint heard(listening ? &listener : nullptr);
  int32_t started;
  if (placed) {
    ZVector at = user->transform.position;
    started = TheGameSystems->PlaySample3DByCrc(crc, &at, volume, 0.0f, loop, 0, 100.0f * WorldSoundRange);
  } else {
    started = TheGameSystems->PlaySampleByCrc(crc, volume, 0.0f, 0.0f, loop, 0);
  }
  // A negative result means that nothing started. One-shot sounds are not recorded, as
  // StopLoopSounds has to end the looping ones alone.
  if (loop != 0 && started >= 0) KeepLoopSound(crc, started);
}

void ResourceActor::KeepLoopSound(uint32_t nameCrc, int32_t started) {
  // A place whose sound has ended, else the oldest.
  int32_t slot = 0;
  // If every place still plays, slot stays 0, which is the oldest entry because new ones are added
  // at the end.
  for (int32_t i = 0; i < kLoopSounds; ++i)
    if (!TheGameSystems->StartedSoundPlays(loopSounds[i].nameCrc, loopSounds[i].started)) {
      slot = i;
      break;
    }
  // Closing the gap keeps the entries in order of age. With four places and the second one ended,
  // the third and fourth move down and the new sound takes the last.
  for (int32_t i = slot; i + 1 < kLoopSounds; ++i) loopSounds[i] = loopSounds[i + 1];
  loopSounds[kLoopSounds - 1] = LoopSound{nameCrc, started};
}

void ResourceActor::StopLoopSounds() {
  for (LoopSound& s : loopSounds) {
    TheGameSystems->StopStartedSound(s.nameCrc, s.started);
    // The reset keeps a later call from stopping the same started sound again.
    s = LoopSound{};
  }
}

// True means the event is dealt with, which includes kinds that are ignored on purpose; false
// means the kind is unknown here. Many events just raise a RAF_ bit in flags for other code to act
// on.
bool ResourceActor::OnAnimationEvent(ZNodeInstance* node, int32_t kind, char* text) {
  // The order must follow the four consecutive WALKLEFT_T to RUNRIGHT_T kinds, because the kind
  // minus the first one is the index: RUNRIGHT_T gives 3.
  static const char* const kFootsteps[4] = {"s_lv02_highheelwalkl.wav", "s_lv02_highheelwalkr.wav",
                                            "s_lv02_highheelrunl.wav", "s_lv02_highheelrunr.wav"};
  switch (kind) {
    case ANIMEVENT_ATTACHANIM: {
      char* cursor = text;
      const char* animation = NextAnimEventWord(&cursor);
      const char* loopWord = NextAnimEventWord(&cursor);
      AnimEventCutscenes* cutscenes = TheAnimEventCutscenes();
      ResourceActor* attached = cutscenes != nullptr ? cutscenes->AttachedActor(this, node) : nullptr;
      if (attached == nullptr) {
        reportMissing(kind, "attached models");
        return true;
      }
      // The attached model loops if the second word is exactly "1"; a missing word or any other
      // text plays the animation once.
      if (attached != nullptr && animation != nullptr)
        attached->PlayAnimationById(zkStringCRC(animation), loopWord != nullptr && std::strcmp(loopWord, "1") == 0, 0,
                                    1.0f, 0);
      return true;
    }
    case ANIMEVENT_VALIDACTION: flags |= RAF_VALIDACTION; return true;
    case ANIMEVENT_PLAYSFX: PlaySoundEvent(text); return true;
    case ANIMEVENT_FOOTSTEP: flags |= RAF_FOOTSTEP; return true;
    case ANIMEVENT_FIRELOOP: flags |= RAF_FIRELOOP; return true;
    case ANIMEVENT_EJECT: flags |= RAF_EJECT; return true;
    case ANIMEVENT_KICK: flags |= RAF_KICK; return true;
    case ANIMEVENT_SWITCH: flags |= RAF_SWITCH; return true;
    case ANIMEVENT_BREAK_T: flags |= RAF_BREAK; return true;
    case ANIMEVENT_MOLOTOV: flags |= RAF_MOLOTOV; return true;
    // With cheat 3 on, a grenade event raises the molotov bit instead of its own.
    case ANIMEVENT_GRENADE: flags |= cheatSwitchedOn(3) ? RAF_MOLOTOV : RAF_GRENADE; return true;
    case ANIMEVENT_DRAW:
      // Other actors can share these animations, so the draw and holster bits are raised just for
      // the hero's current model. For the others the event still counts as handled.
      if (isCurrentPlayerModel(this)) flags |= RAF_DRAWWEAPON;
      return true;
    case ANIMEVENT_HOLSTER:
      if (isCurrentPlayerModel(this)) flags |= RAF_HOLSTER;
      return true;
    case ANIMEVENT_ENDOFROLL:
      if (AnimEventHero* hero = TheAnimEventHero())
        hero->EndRoll();
      else
        reportMissing(kind, "the heroes");
      return true;
    case ANIMEVENT_WALKLEFT_T:
    case ANIMEVENT_WALKRIGHT_T:
    case ANIMEVENT_RUNLEFT_T:
    case ANIMEVENT_RUNRIGHT_T: {
      if (!TheGameSystems->HasSoundEffects()) return true;
      // Varies the pitch from step to step: a random value of 0 gives 0.9 and 32767 gives 1.2.
      const float pitch = 0.9f + 0.3f * float(zRandom()) / 32767.0f;
      ZVector at = transform->position;
      TheGameSystems->PlaySample3DByCrc(zkStringCRC(kFootsteps[kind - ANIMEVENT_WALKLEFT_T]), &at, 1.0f, pitch, 0, 0,
                                        4000.0f);
      return true;
    }
    case ANIMEVENT_EXPLOSION01: {
      zkPrintf("** BOOM! **\n");
      ZVector at = transform->position;
      // The blast sits at the node that carries the event; without a node it stays at the actor's
      // own position.
      if (node != nullptr) GetNodeTransform(node, nullptr, &at);
      if (AnimEventExplosions* explosions = TheAnimEventExplosions())
        explosions->Explode(zkStringCRC("explosion01"), at, 500.0f, 100, 1.0f);
      else
        reportMissing(kind, "explosions");
      return true;
    }
    // Accepted without effect, so that the caller does not take them for unknown events.
    case ANIMEVENT_DETACH:
    case ANIMEVENT_STEPLEFT:
    case ANIMEVENT_STEPRIGHT:
    case ANIMEVENT_HIDE:
    case ANIMEVENT_SHOW:
    case ANIMEVENT_PASSTOLEFT:
    case ANIMEVENT_PASSTORIGHT:
      return true;
    default:
      break;
  }
  // Speaker numbers count from 0 at the first kind of the range.
  if (kind >= ANIMEVENT_CUTSCENE_SPEAKER_FIRST && kind <= ANIMEVENT_CUTSCENE_SPEAKER_LAST) {
    if (AnimEventCutscenes* cutscenes = TheAnimEventCutscenes())
      cutscenes->SetSpeaker(kind - ANIMEVENT_CUTSCENE_SPEAKER_FIRST);
    else
      reportMissing(kind, "in-level cut-scenes");
    return true;
  }
  // The last test is a range, so a kind inserted between FACE_FIRST and DETACHCLIP in the
  // enumeration is treated as a character event too.
  const bool forCharacter = kind == ANIMEVENT_FIRE || kind == ANIMEVENT_DROPCLIP || kind == ANIMEVENT_LEFT_FIRE ||
                            kind == ANIMEVENT_RELOAD || (kind >= ANIMEVENT_FACE_FIRST && kind <= ANIMEVENT_DETACHCLIP);
  if (forCharacter) {
    // Props pass them on to their own handler; the characters' drives weapons and faces.
    if (user != nullptr && (user->kindFlags & EKF_PROP)) TheGameSystems->PropAnimEvent(user, this, node, kind, text);
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// ResourceAnim
// ---------------------------------------------------------------------------

ResourceAnim::ResourceAnim(uint32_t package, const char* resourceName)
    : GameResource(package, resourceName, GRT_ANIMATION) {}

ResourceAnim::ResourceAnim(uint32_t package, uint32_t crc) : GameResource(package, crc, GRT_ANIMATION) {}

ResourceAnim::~ResourceAnim() {
  // The users form a ring closed by the member users itself, which holds no actor; an empty list
  // points back to it. The link moves on before the record is freed. The actors are not owned and
  // stay alive.
  while (users.next != &users) {
    UserRecord* r = users.next;
    users.next = r->next;
    // The actor outlives its set only as long as nobody uses the set's tracks.
    if (r->actor != nullptr && r->actor->animSet == this) r->actor->animSet = nullptr;
    zkHeapFree(r);
  }
  // The loop ended with next pointing at the head, so this one link completes the empty ring.
  users.previous = &users;
}

// A set is an actor resource whose animations other actors borrow. Model is assigned after the
// package check, so a refused resource leaves it unchanged.
bool ResourceAnim::Load(ZPackage* package) {
  GameResource::Load(package);
  ZResource* r = zFindResource(ZRESOURCETYPE_ACTR, nameCrc, zkGetPackageID(package), ZRESOURCE_GROUP_NONE, 0);
  if (!BelongsToPackage(r, package)) return false;
  model = reinterpret_cast<ZActor*>(r);
  return true;
}

// Binds the actors that were attached before the set was ready. TryBind tests loaded, so the set
// must already be marked as loaded here. Actors that are not loaded themselves are passed over and
// stay unbound.
void ResourceAnim::OnLoaded() {
  GameResource::OnLoaded();
  for (UserRecord* r = users.next; r != &users; r = r->next)
    if (r->actor != nullptr && TryBind(r)) r->actor->BindAnimSet();
}

// The records survive an unload; clearing bound lets OnLoaded bind the same actors again when the
// set returns. Model is dropped last, after the actors have let go of its segments.
void ResourceAnim::Unload() {
  GameResource::Unload();
  for (UserRecord* r = users.next; r != &users; r = r->next) {
    ResourceActor* a = r->actor;
    if (a != nullptr && a->IsLoaded() && a->instance != nullptr && a->instance->model != nullptr) {
      // Channels still playing the set's segments would point into a model that is going.
      if (r->bound) a->StopAllChannels();
      // The refresh reads the actor's own model, so it is left out when the actor's package is no
      // longer loaded.
      CPackage* p = a->GetPackage();
      if (p != nullptr && p->loaded) zaRefreshActorInstance(a->instance->model, a->instance);
    }
    r->bound = 0;
  }
  model = nullptr;
}

void ResourceAnim::AttachActor(ResourceActor* actor) {
  // The heap call runs no constructor, so every field is filled in by hand below. If it fails, the
  // actor is silently not attached.
  auto* r = static_cast<UserRecord*>(zkHeapAlloc(sizeof(UserRecord), "resourceanim", __LINE__, 0x1001));
  if (r == nullptr) return;
  r->actor = actor;
  r->bound = 0;
  // Links the record in at the tail, between the last one and the head. Attaching does not bind,
  // and it does not look for an earlier record of the same actor.
  r->next = &users;
  r->previous = users.previous;
  users.previous->next = r;
  users.previous = r;
}

ResourceAnim::UserRecord* ResourceAnim::FindUserRecord(ResourceActor* actor) {
  for (UserRecord* r = users.next; r != &users; r = r->next)
    if (r->actor == actor) return r;
  return nullptr;
}

// Removes the first record of the actor and does nothing for an unknown one. The actor's animSet
// pointer and its channels are left to the caller.
void ResourceAnim::DetachActor(ResourceActor* actor) {
  UserRecord* r = FindUserRecord(actor);
  if (r == nullptr) return;
  r->previous->next = r->next;
  r->next->previous = r->previous;
  zkHeapFree(r);
}

// This just sets the mark; a caller that gets true must then call BindAnimSet. A record answers
// true once, until Unload clears the mark.
bool ResourceAnim::TryBind(UserRecord* record) {
  if (record == nullptr || !loaded || record->actor == nullptr || !record->actor->IsLoaded() || record->bound) return false;
  record->bound = 1;
  return true;
}
