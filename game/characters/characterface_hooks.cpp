// What the speech code asks of the speakers' faces.
#include "game/audio/speechmanager.h"
#include "game/audio/speechstream.h"
#include "game/characters/characterdamage.h"
#include "game/characters/characterentity.h"
#include "game/characters/characterface.h"
#include "game/characters/cutsceneactors.h"
#include "game/entities/cutsceneentity.h"
#include "game/shell/gamestate.h"
#include "game/shell/resourceactor.h"

namespace {

// The speaker talks: its face follows the line's lip-sync track when the
// line has one.
void StartMouth(CharacterEntity* character, SpeechStream* stream, const LineEntry* line) {
  character->speaking = 1;
  if (character->face == nullptr || stream == nullptr || stream->lipSync == nullptr) return;
  if (line != nullptr && !line->hasLipSync) return;
  character->face->StartLipSync(stream->lipSync, &stream->lipSyncPlayer);
}

void StopMouth(CharacterEntity* character) {
  character->speaking = 0;
  if (character->face != nullptr) character->face->StopLipSync();
}

// The faces as the speech manager moves them.
class CharacterMouths final : public SpeechMouths {
 public:
  void StartMouth(CharacterEntity* c, SpeechStream* stream, const LineEntry* line) override {
    ::StartMouth(c, stream, line);
  }
  void StopMouth(CharacterEntity* c) override { ::StopMouth(c); }
  // A cut-scene's actors speak the lines that play while the scene runs; the
  // scene's animation names who is speaking.
  void LineStarted(SpeechStream* stream, const LineEntry* line) override {
    if (!CutsceneActive || stream == nullptr || stream->lipSync == nullptr) return;
    if (line != nullptr && !line->hasLipSync) return;
    StartCutsceneSpeech(stream->lipSync, &stream->lipSyncPlayer);
  }
};
CharacterMouths characterMouths;

// The in-level cut-scenes as animation events see them: the speaker events
// name who speaks. No cut-scene model or attached model is known here.
class CutsceneEvents final : public AnimEventCutscenes {
 public:
  void SetSpeaker(int32_t speaker) override { SetCutsceneSpeaker(speaker); }
  ResourceActor* CutsceneActor() override { return nullptr; }
  ResourceActor* AttachedActor(ResourceActor*, ZNodeInstance*) override { return nullptr; }
};
CutsceneEvents cutsceneEvents;

}  // namespace

void InstallCharacterSpeechLinks() {
  SetSpeechMouths(&characterMouths);
  SetAnimEventCutscenes(&cutsceneEvents);
}
