// Linking level nodes into a tree by hand, as the level loader links them,
// for tests that build a small world without a level file.
#pragma once

#include "runtime/ctruntime.h"

namespace shelltest {

// Links a child as the parent's last child.
inline void Adopt(CTWorldNode* parent, CTWorldNode* child) {
  child->m_parent = parent;
  CTWorldNode* first = parent->m_firstChild;
  if (first == nullptr) {
    parent->m_firstChild = child;
    child->m_next = child->m_prev = child;
    return;
  }
  CTWorldNode* last = first->m_prev;
  last->m_next = child;
  child->m_prev = last;
  child->m_next = first;
  first->m_prev = child;
}

}  // namespace shelltest
