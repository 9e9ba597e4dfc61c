// The context action latch: what was posted in one frame is current in the next.
#include "game/ai/aiactionlatch.h"

#include "game/shell/control.h"

CInputEdgeLatch* TheInputEdgeLatch = nullptr;

namespace {
constexpr int kActionChannel = 8;
}

CInputEdgeLatch::CInputEdgeLatch() {
  if (CurrentController >= 0 && CurrentController < 4)
    actionChannel = &Controllers[CurrentController].channels[kActionChannel];
  TheInputEdgeLatch = this;
}

CInputEdgeLatch::~CInputEdgeLatch() {
  if (TheInputEdgeLatch == this) TheInputEdgeLatch = nullptr;
}

void CInputEdgeLatch::Update() { currentCode = pendingCode; }

void PostContextAction(int32_t code) {
  if (TheInputEdgeLatch != nullptr) TheInputEdgeLatch->pendingCode = code;
}

int32_t CurrentContextAction() { return TheInputEdgeLatch != nullptr ? TheInputEdgeLatch->currentCode : 0; }
