/*
 * Switches level nodes on and off in two steps: a start call records the groups and interrupts the
 * conversation, and Update applies them later. Only one switch is held, so a second start before
 * Update replaces the first.
 */
#include "game/world/setpieces.h"

#include "game/audio/speechmanager.h"
#include "runtime/ctnodes.h"
#include "runtime/ctruntime.h"

SetPieceManager* CurrentSetPieceManager = nullptr;

SetPieceManager::SetPieceManager() { CurrentSetPieceManager = this; }

SetPieceManager::~SetPieceManager() {
  if (CurrentSetPieceManager == this) CurrentSetPieceManager = nullptr;
}

void SetPieceManager::StartSetPiece(CTWorldNode* enable, CTWorldNode* disable, int32_t /*number*/, int32_t flag) {
  if (enable == nullptr) return;
  Begin(enable, enable->m_firstChild, disable, flag);
}

void SetPieceManager::StartSectorSetPiece(CTWorldSector* enable, CTWorldNode* disable, int32_t /*number*/,
                                          int32_t flag) {
  if (enable == nullptr) return;
  Begin(nullptr, enable->m_firstNode, disable, flag);
}

void SetPieceManager::Begin(CTWorldNode* group, CTWorldNode* first, CTWorldNode* disable, int32_t flag) {
  enableGroup = group;
  enableFirst = first;
  disableGroup = disable;
  enableFlag = flag != 0 ? 1 : 0;
  pending = 1;
  if (TheSpeechManager != nullptr) TheSpeechManager->InterruptConversation();
}

void SetPieceManager::Update() {
  if (!pending) return;
  // Disabling goes first, so a node in both groups ends up enabled. Both walks end at null or back
  // at their start, which suits open lists and rings alike.
  if (CTWorldNode* n = disableGroup) {
    do {
      n->m_flags &= ~uint32_t(CTNODE_ENABLED);
      n = n->m_next;
    } while (n != nullptr && n != disableGroup);
  }
  // With a zero flag the switch only disables.
  if (enableFlag && enableFirst != nullptr) {
    CTWorldNode* first = enableFirst;
    CTWorldNode* n = first;
    do {
      n->m_flags |= CTNODE_ENABLED;
      n = n->m_next;
    } while (n != nullptr && n != first);
  }
  pending = 0;
}
