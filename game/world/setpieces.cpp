#include "game/world/setpieces.h"

#include "runtime/ctnodes.h"

SetPieceManager* CurrentSetPieceManager = nullptr;

SetPieceManager::SetPieceManager() { CurrentSetPieceManager = this; }

SetPieceManager::~SetPieceManager() {
  if (CurrentSetPieceManager == this) CurrentSetPieceManager = nullptr;
}

void SetPieceManager::StartSetPiece(CTWorldNode* enable, CTWorldNode* disable, int32_t /*number*/, int32_t flag) {
  if (enable == nullptr) return;
  enableGroup = enable;
  disableGroup = disable;
  enableFlag = flag != 0 ? 1 : 0;
  pending = 1;
}

void SetPieceManager::Update() {
  if (!pending) return;
  if (CTWorldNode* n = disableGroup) {
    do {
      n->m_flags &= ~uint32_t(CTNODE_ENABLED);
      n = n->m_next;
    } while (n != nullptr && n != disableGroup);
  }
  if (enableFlag && enableGroup != nullptr && enableGroup->m_firstChild != nullptr) {
    CTWorldNode* first = enableGroup->m_firstChild;
    CTWorldNode* n = first;
    do {
      n->m_flags |= CTNODE_ENABLED;
      n = n->m_next;
    } while (n != nullptr && n != first);
  }
  pending = 0;
}
