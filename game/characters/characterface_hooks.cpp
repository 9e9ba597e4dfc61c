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

}  // namespace

void InstallCharacterSpeechLinks() {
  SpeechCharacters.startMouth = StartMouth;
  SpeechCharacters.stopMouth = StopMouth;
  // A cut-scene's actors speak the lines that play while the scene runs; the
  // scene's animation names who is speaking.
  SpeechCharacters.lineStarted = [](SpeechStream* stream, const LineEntry* line) {
    if (!CutsceneActive || stream == nullptr || stream->lipSync == nullptr) return;
    if (line != nullptr && !line->hasLipSync) return;
    StartCutsceneSpeech(stream->lipSync, &stream->lipSyncPlayer);
  };
  ActorEvents.setCutsceneSpeaker = SetCutsceneSpeaker;
}
