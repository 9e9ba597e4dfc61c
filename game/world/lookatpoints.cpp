#include "game/world/lookatpoints.h"

LookAtPointManager* TheLookAtPointManager = nullptr;

LookAtPointManager::LookAtPointManager() { TheLookAtPointManager = this; }

LookAtPointManager::~LookAtPointManager() {
  Free();
  // Whichever manager goes, none is current afterwards (the world keeps one at a time).
  TheLookAtPointManager = nullptr;
}

void LookAtPointManager::Free() {
  delete[] records;
  records = nullptr;
  recordCount = 0;
}
