// The level script's handlers for trigger volumes, stage flow (sectors,
// checkpoints, end of stage, fades) and the script's sound, text, timers and
// counters, with the level world's link to the stage (its node factory among
// them). Installed once at start-up after the runtime's registries.
#pragma once

#include <cstdint>

class MainGameWorld;

void InstallStageHandlers();

// The sector CRCs of the most recent SetSectorsActive.
extern uint32_t LastSectorSet[10];
// Marks the sectors named by up to ten CRCs wanted (clearing the others
// first when asked) and brings the packages in line.
void SetSectorsActive(MainGameWorld* world, const uint32_t crcs[10], int32_t clearOthers);
void RestartFromCheckpoint(MainGameWorld* world);

// The in-level videos by the level's video index; any index outside the
// table plays "korrel".
const char* InLevelVideoName(int32_t index);
// Plays an in-level video over the game (the level action "PlayVideo", also
// asked for by the AI): the screen goes black, the music to come back after
// it is remembered, and with the end-stage flag the stage ends after it.
void PlayInLevelVideo(int32_t index, int32_t endStage);

// The level script's on-screen text: the game's string-table text of the
// index, shown by the main game state's "HelpText" set (logged as well).
void ShowOnScreenText(int32_t stringIndex);
// The line a level's conversation action asks for, given a draw of the shared
// random generator (0..32767): false when the chance or the kind says no line.
struct SpeechEvent;
class texp_StartConversation;
bool ConversationEvent(const texp_StartConversation& block, int32_t draw, SpeechEvent* out);
// Lets go of the lines that have faded out (once a frame, by the world).
void UpdateOnScreenText(float frameTime);

// The heroes' and cameras' side of the level script (levelactions_heroes.cpp):
// its actions and the stage's links the heroes ask through; installed with the
// stage's handlers.
class CTWorldNode;
void InstallHeroLinks();
// 1 while lethal shots are allowed in the action mode; whether sniper mode may be entered.
extern int32_t LethalActionMode;
extern int32_t SniperModeAllowed;
// Control passes to the other hero; the index picks the message and, with
// the follow flag 1, the hero the follow camera follows.
void ChangeCharacterTo(int32_t hero, int32_t followCamera);
// A hero to a node's place, facing away from it: at once in the second stages
// of acts 4 and 5, else by the hero's own update (behind a fade with the flag).
void TeleportPlayer(int32_t hero, CTWorldNode* destination, int32_t fade);
// The field of view the view blends towards, in degrees (vertical 0: 3/4 of the horizontal).
void SetFieldOfView(float horizontalDegrees, float verticalDegrees);
// A weapon of the kind with 10 rounds in the controlled hero's hands.
void GiveSniperToPlayer(int32_t weaponKind);
