// Cut-scene actors and the animation vessels.
#include "game/characters/cutsceneactors.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "engine/actor/zactor.h"
#include "engine/kernel/zkernel.h"
#include "game/characters/animset.h"
#include "game/characters/characterface.h"
#include "game/entities/lightnodes.h"
#include "game/shell/gamestate.h"
#include "game/shell/resourceactor.h"
#include "game/tovenar/texp_classes.h"
#include "game/world/worldsector.h"

// Ties actors' faces to a scene's speech, updates and draws those actors, and runs the vessels
// whose models lend animations to other characters. The speech lives in the shared
// TheCutsceneSpeech: a started stream stores the track, each drawn actor then claims the slots
// whose speaker names occur in its own name, and speaker events decide which bound faces talk. The
// slots hold borrowed face pointers, so an actor empties them before its face is deleted or its
// model is released. A vessel leaving with its sector must send its borrowers back before its
// model is unloaded.
const char* const CutsceneSpeakerNames[10] = {"dresko", "fenwald", "miravel", "halden", "pellimore",
                                              "tamsk",  "castrel", "solenka", "grell",  "borsk"};
CutsceneSpeechState TheCutsceneSpeech;
std::vector<SetPieceEnemyAnimVessel*> SetPieceVessels;

namespace {

CaptainWatcher* theCaptainWatcher = nullptr;

// The model's event bit that asks for the cut-scene lighting.
constexpr uint32_t kCutsceneLighting = 0x10;

// Tries the word at every position of the name, ignoring case, so "CS_Tamsk01" contains "tamsk"
// from its fourth character on. Both strings must be non-null.
bool nameContains(const char* name, const char* word) {
  const size_t n = std::strlen(word);
  for (const char* p = name; *p != '\0'; ++p)
    if (strncasecmp(p, word, n) == 0) return true;
  return false;
}

// Whether the face bound to a speaker's slot follows the track: every bound
// face until the scene names a speaker, then only the speaker's.
bool speakerTalks(int32_t slot) {
  // Faces are compared as well as slot numbers because one actor can hold several slots. If the
  // same face sits in slots 0 and 3 and speaker 3 is named, slot 0 must count as talking too, or
  // it would silence the shared face.
  const int32_t current = TheCutsceneSpeech.currentSpeaker;
  return current < 0 || current == slot || TheCutsceneSpeech.faces[slot] == TheCutsceneSpeech.faces[current];
}

// Brings one slot's face in line with the current track and speaker. An empty slot is accepted,
// since a slot can stay marked as bound after its actor has taken the face out.
void followTrack(int32_t slot) {
  CCharacterFace* face = TheCutsceneSpeech.faces[slot];
  if (face == nullptr) return;
  if (!speakerTalks(slot))
    face->StopLipSync();
  else
    face->StartLipSync(TheCutsceneSpeech.lipSync, TheCutsceneSpeech.player);
}

}  // namespace

void SetCaptainWatcher(CaptainWatcher* watcher) { theCaptainWatcher = watcher; }
CaptainWatcher* TheCaptainWatcher() { return theCaptainWatcher; }

// The track and player are stored before the loop because followTrack reads them from the shared
// state. The current speaker is left alone, so one named before this line of speech still decides
// who talks.
void StartCutsceneSpeech(ZLipSync* data, ZLipSyncPlayer* player) {
  TheCutsceneSpeech.streamStarted = 1;
  TheCutsceneSpeech.lipSync = data;
  TheCutsceneSpeech.player = player;
  for (int32_t i = 0; i < 10; ++i)
    if (TheCutsceneSpeech.bound[i] == 2) followTrack(i);
}

// A number outside 0 to 9 is ignored and the previous speaker stays. Slots that are not bound yet
// need no work here: BindSpeakers applies the speaker stored now when it fills them.
void SetCutsceneSpeaker(int32_t speaker) {
  if (speaker < 0 || speaker >= 10) return;
  TheCutsceneSpeech.currentSpeaker = speaker;
  // Silence first, so that a face bound to the speaker too ends up talking.
  for (int32_t i = 0; i < 10; ++i)
    if (i != speaker && TheCutsceneSpeech.bound[i] == 2) followTrack(i);
  if (TheCutsceneSpeech.bound[speaker] == 2) followTrack(speaker);
}

void ResetCutsceneSpeech() {
  for (int32_t i = 0; i < 10; ++i) {
    // The face has to be silenced while the slot still points to it. A face held by two slots is
    // simply stopped twice.
    if (TheCutsceneSpeech.faces[i] != nullptr) TheCutsceneSpeech.faces[i]->StopLipSync();
    TheCutsceneSpeech.faces[i] = nullptr;
    TheCutsceneSpeech.bound[i] = 0;
  }
  TheCutsceneSpeech.streamStarted = 0;
  TheCutsceneSpeech.lipSync = nullptr;
  TheCutsceneSpeech.player = nullptr;
  TheCutsceneSpeech.currentSpeaker = -1;
}

// ---------------------------------------------------------------------------
// CutsceneItemEntity
// ---------------------------------------------------------------------------

CutsceneItemEntity::CutsceneItemEntity(const char* name, bool captain) : CharacterEntity(name, CK_CUTSCENE) {
  kindFlags |= EKF_NOAI;
  moveState = MOVE_STAND;  // the body counts as started
  isCaptain = captain ? 1 : 0;
}

CutsceneItemEntity::~CutsceneItemEntity() {
  for (int32_t i = 0; i < 10; ++i)
    if (face != nullptr && TheCutsceneSpeech.faces[i] == face) TheCutsceneSpeech.faces[i] = nullptr;
  delete face;
  face = nullptr;
}

void CutsceneItemEntity::OnLoad(CTWorld* world, int pass) {
  CharacterEntity::OnLoad(world, pass);
  // The class record is cast only once its type is confirmed. With another class the four light
  // nodes keep their null defaults.
  if (!ClassIs(m_class, texp_CutsceneItemEntity::kInfo.typeId)) return;
  const auto* p = static_cast<const texp_CutsceneItemEntity*>(m_class);
  primaryLightA = p->m_primaryLightA.node;
  primaryLightB = p->m_primaryLightB.node;
  secondaryLightA = p->m_secondaryLightA.node;
  secondaryLightB = p->m_secondaryLightB.node;
}

void CutsceneItemEntity::Update() {
  if (isCaptain) {
    CharacterEntity::Update();
    return;
  }
  // An actor whose model is not loaded, or has no root node yet, skips the whole step, face
  // included.
  if (model == nullptr || !model->loaded || model->rootNode == nullptr) return;
  // The scene poses the actor: its channels advance a step, nothing else drives it.
  zaUpdateActorAnimation(model->instance, nullptr, 1.0f, nullptr);
  if (face != nullptr) face->Update();
  zaUpdateActorInstance(model->instance, 1);
  model->Update();
}

// Runs on every draw of an actor other than the captain, so an actor that appears in the middle of
// a line still joins it. Slots go to whoever asks first, and one name can take several:
// "cs_dresko_grell" claims slots 0 and 8.
void CutsceneItemEntity::BindSpeakers() {
  if (!TheCutsceneSpeech.streamStarted || face == nullptr) return;
  for (int32_t i = 0; i < 10; ++i) {
    if (TheCutsceneSpeech.bound[i] == 2 || !nameContains(m_name, CutsceneSpeakerNames[i])) continue;
    TheCutsceneSpeech.bound[i] = 2;
    TheCutsceneSpeech.faces[i] = face;
    followTrack(i);
  }
}

void CutsceneItemEntity::Render() {
  if (isCaptain) {
    CharacterEntity::Render();
    return;
  }
  if (model == nullptr || !model->loaded) return;
  // Kept in a local so that the lights are switched off on the same object that switched them on,
  // even if the global changes during the draw.
  CLightNodes* nodes = CurrentLightNodes;
  if (nodes != nullptr) nodes->EnableNodeLight(primaryLightA, primaryLightB, 1);
  model->flags |= kCutsceneLighting;
  BindSpeakers();
  int32_t ambient[3] = {0, 0, 0};
  // Read before the draw and written back after it, so a change of ambient light made while
  // drawing this actor does not carry over to whatever is drawn next.
  zaGetAmbientLight(ambient);
  model->Draw();
  if (nodes != nullptr) nodes->EnableNodeLight(primaryLightA, primaryLightB, 0);
  model->flags &= ~kCutsceneLighting;
  zaSetAmbientLight(ambient[0], ambient[1], ambient[2]);
}

void CutsceneItemEntity::RenderPass3() {
  if (isCaptain) {
    CharacterEntity::RenderPass3();
    return;
  }
  if (model != nullptr && model->loaded) model->DrawPass3();
}

void CutsceneItemEntity::OnModelInstanceBound(GameResource* instance) {
  CharacterEntity::OnModelInstanceBound(instance);
  // The base class sees every instance, but the steps below are meant for the actor's own model
  // once it is loaded.
  if (instance != model || model == nullptr || !model->loaded) return;
  if (isCaptain && theCaptainWatcher != nullptr) theCaptainWatcher->CaptainBound(this);
  // The actor plays its own model's segments, never borrowed ones.
  if (model->instance->model != nullptr) zaRefreshActorInstance(model->instance->model, model->instance);
}

void CutsceneItemEntity::OnModelInstanceReleased(GameResource* instance) {
  // The face is detached and its slots emptied before the base class handles the release. From
  // then on followTrack finds null in those slots and does nothing.
  if (face != nullptr) face->Detach();
  for (int32_t i = 0; i < 10; ++i)
    if (face != nullptr && TheCutsceneSpeech.faces[i] == face) TheCutsceneSpeech.faces[i] = nullptr;
  CharacterEntity::OnModelInstanceReleased(instance);
}

// ---------------------------------------------------------------------------
// EnemyAnimVessel
// ---------------------------------------------------------------------------

EnemyAnimVessel::EnemyAnimVessel(const char* name) : CharacterEntity(name, CK_ANIMVESSEL) {}

EnemyAnimVessel::~EnemyAnimVessel() {
  // Another vessel may have become the shared one in the meantime; its registration must survive
  // this destructor.
  if (TheEnemyAnimVessel == this) TheEnemyAnimVessel = nullptr;
}

void EnemyAnimVessel::OnLoad(CTWorld* world, int pass) {
  CharacterEntity::OnLoad(world, pass);
  // Never updated nor drawn: its node is neither active nor shown.
  m_flags &= ~uint32_t(CTNODE_ENABLED | CTNODE_VISIBLE);
}

ResourceActor* EnemyAnimVessel::CreateModelInstanceByFlags() { return CharacterEntity::CreateModelInstanceByFlags(); }

// The vessel's model data is the source and the given instance the receiver. If either side is
// missing or not loaded, the instance keeps what it has.
void EnemyAnimVessel::ShareAnimations(ResourceActor* instance) {
  if (instance == nullptr || !instance->loaded || model == nullptr || !model->loaded) return;
  if (model->instance->model == nullptr) return;
  zaRefreshActorInstance(model->instance->model, instance->instance);
}

void EnemyAnimVessel::OnSectorActivated() {
  // Characters bound from now on keep the vessel's model in use (their own bind).
  if (model != nullptr && model->loaded) OnModelInstanceBound(model);
}

// The order matters: the shared segments are forgotten and the borrowers released while the model
// still exists, and only then is it unloaded. Only the vessel registered as TheEnemyAnimVessel
// walks the world's sectors; any other goes straight to the unload.
void EnemyAnimVessel::OnSectorDeactivated() {
  if (model == nullptr || !model->loaded) return;
  ForgetSharedSegmentsOf(model);
  if (TheEnemyAnimVessel == this) {
    // Everyone who borrowed the animations goes back to their own model data.
    if (CTWorld* world = m_sector != nullptr ? m_sector->m_world : nullptr) {
      for (int32_t i = 0; i < world->m_sectorCount; ++i) {
        auto* sector = static_cast<WorldSectorBaseBase*>(world->m_sectors[i]);
        if (sector == nullptr) continue;
        // The list is a local vector, so a release that changes the sector's own contents does not
        // disturb the loop.
        std::vector<CharacterEntity*> list = SectorCharacters(sector);
        for (CharacterEntity* c : list)
          if (c != this) c->OnModelInstanceReleased(model);
      }
    }
  }
  model->Unload();
}

// ---------------------------------------------------------------------------
// SetPieceEnemyAnimVessel
// ---------------------------------------------------------------------------

SetPieceEnemyAnimVessel::SetPieceEnemyAnimVessel(const char* name) : EnemyAnimVessel(name) {
  kindFlags |= EKF_SETPIECEVESSEL;
  SetPieceVessels.push_back(this);
}

SetPieceEnemyAnimVessel::~SetPieceEnemyAnimVessel() {
  // std::remove keeps the remaining vessels in the order they were made.
  SetPieceVessels.erase(std::remove(SetPieceVessels.begin(), SetPieceVessels.end(), this), SetPieceVessels.end());
  // The list's storage goes with the stage's last vessel: it is the engine
  // heap's, which is checked for leaks when the game shuts down.
  if (SetPieceVessels.empty()) std::vector<SetPieceEnemyAnimVessel*>().swap(SetPieceVessels);
}

void SetPieceEnemyAnimVessel::OnModelInstanceBound(GameResource* instance) {
  if (instance != model) return;
  zkPrintf("//---------------------------------------------------\n");
  zkPrintf("Anim segments in SetPieceAnimVessel %s\n", m_name);
  zkPrintf("//----------------\n");
  zkPrintf("//---------------------------------------------------\n");
}
