// The sound board and the world event buffer, and the level world's AI
// services made and dropped together.
#include "game/ai/aieventboard.h"

#include "engine/kernel/zkernel.h"
#include "game/ai/aiactionlatch.h"
#include "game/ai/aiattributes.h"
#include "game/ai/airoletables.h"
#include "game/shell/gameentity.h"

// Collects the sounds and valued world events of a frame in two boards, each with a list being
// written and a finished one. PostToSoundBoard packs its arguments into an event for PostEvent;
// AddEvent fills the other board directly. EndAIEventFrame then copies both current lists over the
// previous ones and empties them, so readers of the previous lists see a complete frame. The
// globals live from CreateAIWorldServices to DestroyAIWorldServices, and the per-frame functions
// test them for null so that calls outside a level do nothing.
CAISoundEventBoard* TheAISoundEventBoard = nullptr;
CWorldEventBuffer* TheWorldEventBuffer = nullptr;

void CAISoundEventBoard::PostEvent(const AISoundEvent& event, int32_t forced) {
  if (currentCount >= kMaxEvents) {
    zkPrintf("*** WARNING *** Sound event ignored due to stack overflow\n");
    return;
  }
  // Forcing skips only the merge below; the capacity test above still applies.
  if (!forced) {
    for (int32_t i = 0; i < currentCount; ++i) {
      const AISoundEvent& e = current[i];
      if (e.kind != event.kind) continue;
      const float dx = e.position.x - event.position.x, dy = e.position.y - event.position.y,
                  dz = e.position.z - event.position.z;
      // The limit is squared to save a root and comes to about 316 units: 300 apart (90000)
      // merges, 320 apart (102400) does not. The earlier event stays as it was, even when the new
      // one is louder or has another source.
      if (dx * dx + dy * dy + dz * dz <= kMergeDistanceSquared) return;
    }
  }
  AISoundEvent& slot = current[currentCount++];
  slot.position = event.position;
  slot.loudness = event.loudness;
  slot.source = event.source;
  slot.kind = event.kind;
}

void CAISoundEventBoard::EndFrame() {
  // Only the filled entries are copied; whatever lies beyond previousCount is stale and must not
  // be read.
  for (int32_t i = 0; i < currentCount; ++i) previous[i] = current[i];
  previousCount = currentCount;
  currentCount = 0;
}

int32_t CWorldEventBuffer::AddEvent(const AIWorldEvent& event) {
  // A return of 19 means either that the nineteenth event was stored or that a later one was
  // dropped, so the value alone does not tell them apart.
  if (currentCount >= kMaxStored) return kMaxStored;
  current[currentCount].value = event.value;
  current[currentCount].position = event.position;
  return ++currentCount;
}

void CWorldEventBuffer::EndFrame() {
  for (int32_t i = 0; i < currentCount; ++i) previous[i] = current[i];
  previousCount = currentCount;
  currentCount = 0;
}

void PostToSoundBoard(const ZVector& position, float loudness, GameEntity* source, int32_t kind, int32_t forced) {
  if (TheAISoundEventBoard == nullptr) return;
  AISoundEvent e;
  e.position = position;
  e.loudness = loudness;
  e.source = source;
  e.kind = kind;
  TheAISoundEventBoard->PostEvent(e, forced);
}

void CreateAIWorldServices() {
  // Dropping any earlier set first lets this run twice without leaking; on the first call the
  // pointers are null and the deletes do nothing.
  DestroyAIWorldServices();
  TheAISoundEventBoard = new CAISoundEventBoard;
  TheWorldEventBuffer = new CWorldEventBuffer;
  new CInputEdgeLatch;  // registers itself
  TheAILevelAttributes = new CAILevelAttributes;
  TheAIRoleTableSystem = new CAIRoleTableSystem;
}

void DestroyAIWorldServices() {
  delete TheAISoundEventBoard;
  TheAISoundEventBoard = nullptr;
  delete TheWorldEventBuffer;
  TheWorldEventBuffer = nullptr;
  delete TheInputEdgeLatch;  // unregisters itself
  delete TheAILevelAttributes;
  TheAILevelAttributes = nullptr;
  delete TheAIRoleTableSystem;
  TheAIRoleTableSystem = nullptr;
}

void BeginAIPlayingFrame() {
  if (TheInputEdgeLatch == nullptr) return;
  TheInputEdgeLatch->Update();
  // Must follow Update: clearing first would wipe the posted code before Update ran.
  TheInputEdgeLatch->pendingCode = 0;
}

void EndAIEventFrame() {
  if (TheAISoundEventBoard != nullptr) TheAISoundEventBoard->EndFrame();
  if (TheWorldEventBuffer != nullptr) TheWorldEventBuffer->EndFrame();
}

void LoadAILevelAttributes(ZPackage* globalPackage) {
  // Without the global sector's package there is nothing to read yet.
  if (TheAILevelAttributes != nullptr && globalPackage != nullptr) TheAILevelAttributes->Load(globalPackage);
}
