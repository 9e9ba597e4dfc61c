// What a character needs of the floors above it: its controller (the AI),
// its request object, and the maker of both and of the level's non-playable
// people, which the AI implements; and the stage's answer to a hero's death.
// The stage hands the maker and the watcher over at start-up
// (SetCharacterControllers, SetHeroDeathWatcher), and each character keeps
// what it is given.
#pragma once

#include <cstddef>
#include <cstdint>

class CharacterEntity;
class GameEntity;
class WorldSectorBaseBase;
struct ZVector;

// A character's controller, as the character drives it each frame.
class CharacterBrain {
 public:
  virtual ~CharacterBrain() = default;
  // Once a frame while the character is driven; perceive: this frame it also
  // looks and listens.
  virtual void Think(int32_t perceive) = 0;
  // Drawn with the character (its own debug drawing), and after the scene
  // while the character is not driven (status icon, perception view).
  virtual void DrawThoughts() = 0;
  virtual void DrawStatus() = 0;
  // Decides everything anew (a model bound again).
  virtual void Rethink() = 0;
  virtual void SetThinking(int32_t active) = 0;
  // The controller's state (AIState).
  virtual int32_t CurrentState() const = 0;
  virtual void EnterCombat() = 0;
  virtual void LeaveCombat() = 0;
  // The character's path was started again.
  virtual void FollowPathAgain() = 0;
  // The level's action mode began.
  virtual void NoteActionModeStart() = 0;
  // Sends the controller to a state as its own decisions would.
  virtual void SendToState(int32_t state) = 0;
  // The developer's text: state, path, cover point and target, one line each
  // (at most capacity); how many lines were written.
  virtual int32_t DebugLines(char (*lines)[160], int32_t capacity) const = 0;
  // The character took damage while driven (the attacker, where the shot
  // landed, its hit record, the amount).
  virtual void NoteDamage(GameEntity* attacker, const ZVector& position, int32_t record, float damage) = 0;
  // The damage path puts the controller into a state at once (surrender).
  virtual void ForceState(int32_t state) = 0;
  // Queues one of the controller's speech events.
  virtual void PostSpeechEvent(int32_t event) = 0;
  // The smoothed point the controller aims the character's fire at.
  virtual ZVector AimPoint() const = 0;
  // A shot passed close to the character, at a point.
  virtual void NoteNearMiss(const ZVector& at) = 0;
};

// A character's request object (what the body is asked to do now).
class CharacterRequestHandler {
 public:
  virtual ~CharacterRequestHandler() = default;
  virtual void UpdateRequests() = 0;
  virtual void RenderRequests() = 0;
  // The character died: its request is death, both current and last.
  virtual void EnterDeathRequest() = 0;
  virtual int32_t CurrentRequestId() const = 0;
  virtual int32_t LastRequestId() const = 0;
  // The step of a boss's fire cycle his fire ray follows; -1 for a request
  // object without one.
  virtual int32_t FiringMode() const = 0;
  // The debug name of the current request.
  virtual const char* CurrentRequestName() const = 0;
  // The model's bones were looked up again.
  virtual void ResolveRequestBones() = 0;
  // Issues the last standing request again (a path walk picks up its path anew).
  virtual void RestartLastRequest() = 0;
  // An AI-driven hero's reload: a reload owed is forgotten and the reload
  // request issued; answers 1 when it was taken (the weapon then refills).
  virtual int32_t ReloadNow() = 0;
  // A hit's reaction (where the shot landed, the damage kind); answers the
  // reaction code.
  virtual int32_t ReactToHit(const ZVector& position, int32_t kind) = 0;
  // The character's death in its sector (where the shot landed, the kind).
  virtual void ReactToDeath(WorldSectorBaseBase* sector, const ZVector& position, int32_t kind) = 0;
  // A dodge from a threat (mode, the hit record, the chance).
  virtual void ReactToThreat(int32_t mode, int32_t record, int32_t chance) = 0;
  // Whether the death slide met a wall, and the wall reaction's report of it
  // (after which the reaction does not play again for this death).
  virtual bool DeathSlideBlocked() const = 0;
  virtual void BlockDeathSlide() = 0;
};

// The maker of controllers, request objects and non-playable people, and the
// action mode and speech the characters ask the AI about.
class CharacterControllers {
 public:
  // Makes the character's controller and hands it over (character->ai); a
  // character of no known role is left without.
  virtual void GiveAI(CharacterEntity* character) = 0;
  // Makes the request object of the character's kind and hands it over
  // (character->request); a kind without one is left without.
  virtual void GiveRequestHandler(CharacterEntity* character) = 0;
  // The object of a non-playable level class (bosses, enemies, NPCs), or null
  // for a class it does not make.
  virtual CharacterEntity* CreateNonPlayable(const char* name, int32_t kind, int32_t classId) = 0;
  // Loads the speech bank of a kind of speaker (a character's load).
  virtual void LoadSpeakerBank(int32_t kind) = 0;
  // Whether the level's action mode runs a boss fight now.
  virtual bool BossFightRuns() const = 0;
  // A retired character is reported to its action wave.
  virtual void ReportWaveKill(CharacterEntity* character) = 0;

 protected:
  ~CharacterControllers() = default;
};

// The process's maker; null (the default, before the stage hands one over)
// leaves every character without controller and request object, the
// non-playable classes make plain characters of their kind and role, no
// speech bank is loaded, no boss fight runs and no wave hears of a kill.
void SetCharacterControllers(CharacterControllers* controllers);
CharacterControllers* TheCharacterControllers();

// What the stage does when a hero falls (his death animation starts):
// controlled tells whether the player was steering him; and once the camera's
// focus on the dying hero has faded the screen out (the death menu may open).
class HeroDeathWatcher {
 public:
  virtual void HeroDied(CharacterEntity* hero, bool controlled) = 0;
  virtual void DeathFadeEnded() = 0;

 protected:
  ~HeroDeathWatcher() = default;
};
// The stage's watcher; null (the default) lets a hero die, and the fade end,
// with nothing else.
void SetHeroDeathWatcher(HeroDeathWatcher* watcher);
HeroDeathWatcher* TheHeroDeathWatcher();

// A character's link to an object a higher floor made: that floor reads and
// assigns it as its own class; the character reaches it through the interface
// it declares (view()). Assigning an object needs its class complete, so only
// the floor that knows it can hand one over.
template <class Object, class Interface>
class FloorLink {
 public:
  FloorLink() = default;
  FloorLink(Object* object) : object_(object), view_(object) {}  // NOLINT(google-explicit-constructor)
  FloorLink& operator=(std::nullptr_t) {
    object_ = nullptr;
    view_ = nullptr;
    return *this;
  }
  FloorLink& operator=(Object* object) {
    object_ = object;
    view_ = object;
    return *this;
  }
  operator Object*() const { return object_; }  // NOLINT(google-explicit-constructor)
  Object* operator->() const { return object_; }
  Object* get() const { return object_; }
  Interface* view() const { return view_; }

 private:
  Object* object_ = nullptr;
  Interface* view_ = nullptr;
};
