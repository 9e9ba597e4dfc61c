// The level script's actions and conditions for the characters of a stage
// (enemies, allies, bystanders, the partner hero) and their AI controllers,
// and the actions that start the action mode's waves. A character reference
// is the level node inside the character; dead or surrendered means an AI in
// Dying or Surrender. Each function does nothing (or answers false) where a
// reference, the AI or the request object is missing.
#pragma once

#include <cstdint>

class CTWorldNode;
class CharacterEntity;
class GameEntity;
class MainGameWorld;

// The character whose level node this is (null for other nodes).
CharacterEntity* CharacterOfNode(const CTWorldNode* node);

// --- Actions ---------------------------------------------------------------------
void PauseFollowPath(CharacterEntity* character);
void UnpauseFollowPath(CharacterEntity* character);
// Outside a boss fight, Action (3) only while waves run and every other state
// only outside them; Action counts the character into the running wave.
void SetCharacterAIState(int32_t state, CharacterEntity* character);
void CallAIAction(CharacterEntity* character, int32_t actionKind, float value);
void AssignPath(CTWorldNode* path, CharacterEntity* character);
void ActivateCharacter(CharacterEntity* character);
// Only an action point listed by the sector that holds its node.
void TeleportCharacterToActionPoint(CharacterEntity* character, CTWorldNode* actionPoint);
void TurnToFaceCharacter(CharacterEntity* character);
void DisableActionPoint(CTWorldNode* actionPoint);
// Every entity of every sector, enemies or not, loses its node's enabled bit.
void DisableAllEnemies(MainGameWorld* world);
void PauseOnRelativePath(int8_t value);
void SetBuddyToFollow(int8_t value);
void ChangeCharacterAttributeType(CharacterEntity* character, int32_t attributeType);
// Ranges in metres, the angle in degrees.
void SetCharacterPerception(CharacterEntity* character, float range, float secondRange, float angle);
void SetTargetEntity(CharacterEntity* character, CharacterEntity* target, bool shootDead, int32_t stateAfter);
// The action area's waves begin: the mode's activation, the heroes' and the
// area's characters' combat start.
void ActivateActionPointModeFromLevel(CTWorldNode* area, int32_t waveCount, uint8_t takeCover, int8_t leaderPathGroup,
                                      uint8_t bossFlag, CharacterEntity* boss);
void ActivateNewActionModeWave(int8_t wave, int8_t deactivateOthers, int8_t hideOthers);
void AllowLethalActionMode(uint8_t allowed);

// --- Conditions ------------------------------------------------------------------
// a > b, a >= b, a == b, a <= b, a < b by code 0-4; false for any other code.
bool CompareCount(int32_t a, int32_t code, int32_t b);
// Enemies of node kind 0 that are dead or surrendered in the sibling ring from
// first and below each of its nodes.
int32_t CountDeadEnemiesInTree(CTWorldNode* first);
bool AllEnemiesDead(MainGameWorld* world);
// Consumes the world's enemy-died flag.
bool OnAnyEnemyDead();
bool IsCharacterDead(CharacterEntity* character);
bool EnergyBarReached(CharacterEntity* character, uint8_t value);
bool HealthValueReached(GameEntity* object, int8_t value);
bool IsHealthLessEqualTo(GameEntity* object, int16_t threshold);
bool CanEntitySeeEntity(GameEntity* looker, GameEntity* target, float distance, float angleDegrees, bool rayTest);
bool IsPlayerInCoverPoint(bool testControlled, bool testPartner, CTWorldNode* coverPoint);
bool EnemyGroupDead(CTWorldNode* group);
bool AwareOfPlayer(CharacterEntity* character, bool requireAlive);

// Registers the handlers with the level runtime.
void InstallAILevelActions();
