// The level world and its sectors: ownership, searches, resources, the
// per-frame condition tick and the node transforms.
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/kernel/zkernel.h"
#include "engine/kernel/zfiles.h"
#include "engine/kernel/zresource.h"
#include "runtime/runtime_internal.h"

namespace {

// Not owned: the pointer is only set and cleared here, and CTForgetWorld clears it just for the
// world it names, so destroying an older world leaves a newer current one in place.
CTWorld* gCurrentWorld = nullptr;

// A shared class object may be in use by other holders, so only an unshared one belongs to the
// holder that is going away.
void DeleteClassUnlessShared(CTEntityClass* cls) {
  if (cls && !(cls->m_flags & CTCLASS_SHARED)) delete cls;
}

}  // namespace

CTWorld* CTGetCurrentWorld() { return gCurrentWorld; }
void CTSetCurrentWorld(CTWorld* world) { gCurrentWorld = world; }
void CTForgetWorld(CTWorld* world) {
  if (gCurrentWorld == world) gCurrentWorld = nullptr;
}

// Keeps *used at or below capacity - 1, so successive calls can pass the same counter without
// checking it. Once the buffer is full, further calls add nothing and return 0.
int CTAppend(char* buffer, int capacity, int* used, const char* format, ...) {
  if (!buffer || capacity <= 0 || *used >= capacity - 1) return 0;
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(buffer + *used, static_cast<size_t>(capacity - *used), format, args);
  va_end(args);
  if (n < 0) return 0;
  // vsnprintf returns the length the full text would have had, not what fitted. With capacity 10
  // and 6 used, a text of 8 characters is cut to 3, and *used stops at 9, the place of the
  // terminator.
  if (n > capacity - 1 - *used) n = capacity - 1 - *used;
  *used += n;
  return n;
}

uint32_t CTRef(const void* address) { return address ? zkHeapRef(address) : 0u; }

void CTMatrixIdentity(ZMatrix* m) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m->m[r][c] = r == c ? 1.0f : 0.0f;
}

// The two lookups take type and CRC in opposite order, so the arguments cannot simply be copied
// from one call to the other.
ZResource* CTFindResource(ZPackage* package, int type, uint32_t crc) {
  if (package) return zFindResource(type, crc, package->id, ZRESOURCE_GROUP_NONE, 0);
  return zLoadResourceByCRC(nullptr, crc, type, ZRESOURCE_GROUP_NONE);
}

// ---------------------------------------------------------------------------
// CTWorld
// ---------------------------------------------------------------------------

CTWorld::CTWorld() {
  std::strcpy(m_name, "<new world>");
  m_resourcePath[0] = 0;
  m_flags &= ~CTWORLD_PARSEENDED;
}

CTWorld::~CTWorld() {
  for (int s = 0; s < m_sectorCount; ++s) delete m_sectors[s];
  zkHeapFree(m_sectors);
  zkHeapFree(m_spriteScratch);
  zkHeapFree(m_nodeIndex);
  CTFreeCompoundFunctions();
  CTFreeCompoundActions();
  // The last step, so CTGetCurrentWorld can still return this world while its sectors and nodes
  // are being destroyed, but not afterwards.
  CTForgetWorld(this);
}

// Only the kind decides which node is made here; the name and class object are ignored.
CTWorldNode* CTWorld::CreateNode(int kind, const char* /*name*/, CTEntityClass* /*classObject*/) {
  return CTCreateNodeOfKind(kind);
}

CTWorldSector* CTWorld::CreateSector(const char* name, CTEntityClass* classObject) {
  return new (__FILE__, __LINE__, CT_HEAP_OBJECT) CTWorldSector(name, classObject, this);
}

void CTWorld::ResolvePass(int /*pass*/) {}

// Names are compared only by their CRC without regard to case, so two names with the same CRC
// cannot be told apart.
CTWorldNode* CTWorld::FindNode(const char* name, CTWorldSector** sector) {
  return FindNodeByCrc(zkStringCRCNoCase(name), sector);
}

// When the index exists it alone gives the answer, and the sectors are not searched after a miss.
// Without it the sectors are tried in order and the first match wins. *sector is written only when
// a node is found.
CTWorldNode* CTWorld::FindNodeByCrc(uint32_t crc, CTWorldSector** sector) {
  if (m_nodeIndex) {
    // Open addressing with linear probing. The mask requires a table size that is a power of two,
    // and at least one slot must stay empty or the search for an absent CRC would not end. With a
    // mask of 7, a probe from slot 6 goes on to 7 and then to 0.
    uint32_t at = (crc * 2654435761u) & m_nodeIndexMask;
    while (m_nodeIndex[at].node) {
      if (m_nodeIndex[at].crc == crc) {
        if (sector) *sector = m_nodeIndex[at].node->m_sector;
        return m_nodeIndex[at].node;
      }
      at = (at + 1) & m_nodeIndexMask;
    }
    return nullptr;
  }
  for (int s = 0; s < m_sectorCount; ++s) {
    if (!m_sectors[s]) continue;
    if (CTWorldNode* node = m_sectors[s]->FindNodeByCrc(crc)) {
      if (sector) *sector = m_sectors[s];
      return node;
    }
  }
  return nullptr;
}

CTWorldSector* CTWorld::FindSector(const char* name) { return FindSectorByCrc(zkStringCRCNoCase(name)); }

CTWorldSector* CTWorld::FindSectorByCrc(uint32_t crc) {
  for (int s = 0; s < m_sectorCount; ++s)
    if (m_sectors[s] && m_sectors[s]->m_nameCrc == crc) return m_sectors[s];
  return nullptr;
}

void CTWorld::SetResourcePath(const char* text) {
  // Bounded: room is kept for the backslash.
  std::strncpy(m_resourcePath, text ? text : "", sizeof m_resourcePath - 2);
  // strncpy writes no terminator when the text fills its limit. The last byte of the array stays
  // free for the terminator that moves up when a backslash is added.
  m_resourcePath[sizeof m_resourcePath - 2] = 0;
  size_t length = std::strlen(m_resourcePath);
  // An empty path stays empty, so BuildResourceName then starts directly with the world's name.
  if (length && m_resourcePath[length - 1] != '\\') {
    m_resourcePath[length] = '\\';
    m_resourcePath[length + 1] = 0;
  }
}

void CTWorld::LoadResources(ZPackage* package) {
  for (int s = 0; s < m_sectorCount; ++s) {
    CTWorldSector* sector = m_sectors[s];
    if (!sector) continue;
    // Bit 1 of the selection covers nodes marked always loaded, bit 2 the others. In a world with
    // own packages, an ordinary sector gets only its always loaded nodes here; the others need a
    // LoadResources call on the sector itself.
    bool all = !(m_flags & CTWORLD_OWNPACKAGES) || (sector->m_flags & CTSECTOR_WORLD);
    sector->LoadResources(package, all ? 3u : 1u);
  }
}

void CTWorld::FreeResources() {
  for (int s = 0; s < m_sectorCount; ++s) {
    CTWorldSector* sector = m_sectors[s];
    if (!sector) continue;
    // Must stay the same choice as in LoadResources, so that this call frees the group of nodes
    // which that one loaded.
    bool all = !(m_flags & CTWORLD_OWNPACKAGES) || (sector->m_flags & CTSECTOR_WORLD);
    sector->FreeResources(all ? 3u : 1u);
  }
}

namespace {

// Walks a sector's condition ring; a node that deletes itself is unlinked
// from the ring before the walk goes on. The walk ends when it comes back to
// the ring's current first node, and also when the node it was to visit next
// went with the one just evaluated (a condition below one that deleted
// itself): the ring's other nodes are evaluated in the next frame.
void WalkConditions(CTWorldSector* sector, bool ticked) {
  CTWorldNode* node = sector->m_kindFirst[CTNODE_CONDITION];
  if (!node) return;
  for (;;) {
    // Fetched before Evaluate, because RemoveFromKindRing links a removed node to itself, and
    // following it afterwards would lead back to the same node.
    CTWorldNode* next = node->m_kindNext;
    auto* condition = static_cast<CTWorldNodeCondition*>(node);
    if ((condition->m_tick != 0) == ticked) condition->Evaluate();
    CTWorldNode* first = sector->m_kindFirst[CTNODE_CONDITION];
    // Reading next is still valid after its removal, since RemoveNode keeps nodes allocated in the
    // sector's removed ring until the sector is destroyed. In a ring of one, next equals first and
    // the walk ends after one evaluation.
    if (!first || next == first || next->IsRemoved()) return;
    node = next;
  }
}

}  // namespace

void CTWorld::UpdateConditions() {
  if (!m_sectors) return;
  for (int s = 0; s < m_sectorCount; ++s)
    if (m_sectors[s]) WalkConditions(m_sectors[s], true);
}

// Evaluates the conditions whose m_tick is 0, which UpdateConditions passes over.
void CTWorldSector::EvaluateManualConditions() { WalkConditions(this, false); }

int CTWorld::DumpNodeTrees(char* buffer, int capacity) {
  int used = 0;
  if (buffer && capacity > 0) buffer[0] = 0;
  for (int s = 0; s < m_sectorCount; ++s) {
    CTWorldSector* sector = m_sectors[s];
    if (!sector) continue;
    CTAppend(buffer, capacity, &used, "sector '%s' flags %08x nodes %d\n", sector->m_name, sector->m_flags,
             sector->m_totalNodes);
    for (int k = 0; k < CTNODE_KINDCOUNT; ++k)
      if (sector->m_kindCount[k]) CTAppend(buffer, capacity, &used, "    %s: %d\n", CTGetNodeKindName(k), sector->m_kindCount[k]);
    if (sector->m_class) {
      CTAppend(buffer, capacity, &used, "    class %s\n", sector->m_class->m_className);
      // The class writes straight into the rest of the buffer, and its return value moves the
      // counter on. The test makes sure that the remaining capacity passed on is above 0.
      if (buffer && used < capacity) used += sector->m_class->Dump(buffer + used, capacity - used);
    }
    if (sector->m_firstNode && buffer && used < capacity)
      used += sector->m_firstNode->DumpTree(4, buffer + used, capacity - used);
  }
  return used;
}

int CTWorld::DumpCompoundTables(char* buffer, int capacity) {
  int used = 0;
  if (buffer && capacity > 0) buffer[0] = 0;
  if (buffer) used += CTDumpCompoundFunctions(buffer + used, capacity - used);
  if (buffer) used += CTDumpCompoundActions(buffer + used, capacity - used);
  // DumpNodeTrees starts by writing a terminator at the position it is given, which is the end of
  // the text so far, so nothing written before is lost.
  if (buffer) used += DumpNodeTrees(buffer + used, capacity - used);
  return used;
}

// ---------------------------------------------------------------------------
// CTWorldSector
// ---------------------------------------------------------------------------

CTWorldSector::CTWorldSector() {
  m_name[0] = 0;
  CTMatrixIdentity(&m_transform);
}

// The CRC is taken from the stored name after it was cut to size, so m_name and m_nameCrc agree.
// An unshared class object passes to the sector, whose destructor deletes it.
CTWorldSector::CTWorldSector(const char* name, CTEntityClass* classObject, CTWorld* world) : CTWorldSector() {
  std::strncpy(m_name, name ? name : "", sizeof m_name - 1);
  m_name[sizeof m_name - 1] = 0;
  m_nameCrc = zkStringCRCNoCase(m_name);
  m_world = world;
  m_class = classObject;
}

// Nodes live in two places: the tree under m_firstNode and the ring of nodes taken out by
// RemoveNode. Both have to be emptied.
CTWorldSector::~CTWorldSector() {
  DeleteClassUnlessShared(m_class);
  m_class = nullptr;
  while (m_firstNode) delete m_firstNode;  // each node unlinks itself
  while (CTWorldNode* root = m_removed) {
    // The head moves on before the delete, as the root cannot be read afterwards. A root linked to
    // itself is the last one and leaves the ring empty.
    m_removed = root->m_next != root ? root->m_next : nullptr;
    delete root;
  }
}

void CTWorldSector::Resolve(int pass) {
  if (m_class) m_class->Resolve(m_world, pass);
}

CTWorldNode* CTWorldSector::FindNode(const char* name) { return FindNodeByCrc(zkStringCRCNoCase(name)); }

CTWorldNode* CTWorldSector::FindNodeByCrc(uint32_t crc) { return m_firstNode ? m_firstNode->FindByCrc(crc) : nullptr; }

// Adds the node at the end of the circular list of its kind, which is the place just before the
// first. A kind out of range is not filed, and m_sector is not set on that path, so AddNode and
// AddChildNode set it themselves.
void CTWorldSector::AddToKindRing(CTWorldNode* node) {
  int kind = node->m_kind;
  if (kind < 0 || kind >= CTNODE_KINDCOUNT) return;
  node->m_sector = this;
  CTWorldNode* first = m_kindFirst[kind];
  if (!first) {
    m_kindFirst[kind] = node;
    node->m_kindNext = node->m_kindPrev = node;
  } else {
    node->m_kindNext = first;
    node->m_kindPrev = first->m_kindPrev;
    first->m_kindPrev->m_kindNext = node;
    first->m_kindPrev = node;
  }
  ++m_kindCount[kind];
}

void CTWorldSector::RemoveFromKindRing(CTWorldNode* node) {
  int kind = node->m_kind;
  if (kind < 0 || kind >= CTNODE_KINDCOUNT || !m_kindFirst[kind]) return;
  if (node->m_kindNext == node) {
    // Alone in its ring: only the ring's one node was counted.
    if (m_kindFirst[kind] != node) return;
    m_kindFirst[kind] = nullptr;
  } else {
    // The head must move off the node before it is unlinked, or the ring would be entered through
    // a node that has left it.
    if (m_kindFirst[kind] == node) m_kindFirst[kind] = node->m_kindNext;
    node->m_kindPrev->m_kindNext = node->m_kindNext;
    node->m_kindNext->m_kindPrev = node->m_kindPrev;
  }
  // Linked to itself, the node looks alone in a ring it does not head, so a second removal returns
  // early and the count is not lowered twice.
  node->m_kindNext = node->m_kindPrev = node;
  --m_kindCount[kind];
}

namespace {

// Out of its kind ring, marked removed and switched off, with its subtree.
void MarkRemoved(CTWorldNode* node) {
  if (node->m_sector) node->m_sector->RemoveFromKindRing(node);
  node->m_flags = (node->m_flags | CTNODE_REMOVED) & ~CTNODE_ENABLED;
  if (CTWorldNode* child = node->m_firstChild) {
    CTWorldNode* at = child;
    do {
      MarkRemoved(at);
      at = at->m_next;
    } while (at != child);
  }
}

// Covers the whole sibling ring whichever node it is given, and goes down into each node's
// children before moving to the next sibling.
void ForgetInTree(CTWorldNode* ring) {
  CTWorldNode* node = ring;
  do {
    node->ForgetRemovedNodes();
    if (node->m_firstChild) ForgetInTree(node->m_firstChild);
    node = node->m_next;
  } while (node != ring);
}

void ForgetInSector(CTWorldSector* sector) {
  if (sector->m_class) sector->m_class->ForgetRemovedNodes();
  if (sector->m_firstNode) ForgetInTree(sector->m_firstNode);
}

// Links `node` into the sibling ring before `before` (at the ring's end).
void LinkBefore(CTWorldNode* node, CTWorldNode* before) {
  // Before the first node means at the end, as the ring is circular. The head pointers are not
  // touched, and `before` must already be linked, at least to itself.
  node->m_next = before;
  node->m_prev = before->m_prev;
  before->m_prev->m_next = node;
  before->m_prev = node;
}

}  // namespace

// With `after` the node becomes its next sibling under the same parent; without it, the last of
// the sector's top nodes. The node starts as a leaf, so children have to be added afterwards. In a
// ring A, B, adding C after A gives A, C, B.
void CTWorldSector::AddNode(CTWorldNode* node, CTWorldNode* after) {
  node->m_firstChild = nullptr;
  AddToKindRing(node);
  node->m_sector = this;
  if (after) {
    node->m_parent = after->m_parent;
    LinkBefore(node, after->m_next);
  } else {
    node->m_parent = nullptr;
    if (!m_firstNode) {
      m_firstNode = node;
      node->m_next = node->m_prev = node;
    } else {
      LinkBefore(node, m_firstNode);
    }
  }
}

// Takes the node and its subtree out of use without freeing them, so pointers held during the
// current walk stay readable. A null or already removed node is ignored. The marks are set before
// class objects and nodes are told to forget, so they can recognise what was removed.
void CTWorldSector::RemoveNode(CTWorldNode* node) {
  if (!node || node->IsRemoved()) return;
  node->Unlink();
  node->m_parent = nullptr;
  MarkRemoved(node);
  // Relies on Unlink leaving the node linked to itself: the ring of one made here is later
  // extended by LinkBefore and recognised by the destructor.
  if (!m_removed) {
    m_removed = node;
  } else {
    LinkBefore(node, m_removed);
  }
  if (!m_world) {
    ForgetInSector(this);
    return;
  }
  // Nodes in other sectors may refer to the removed one, so the whole world is told, not just this
  // sector.
  for (int s = 0; s < m_world->m_sectorCount; ++s)
    if (m_world->m_sectors[s]) ForgetInSector(m_world->m_sectors[s]);
}

// Appends the node as the parent's last child. The parent must not be null, and unlike AddNode
// this leaves the node's own m_firstChild as it is.
void CTWorldSector::AddChildNode(CTWorldNode* node, CTWorldNode* parent) {
  AddToKindRing(node);
  node->m_sector = this;
  node->m_parent = parent;
  if (!parent->m_firstChild) {
    parent->m_firstChild = node;
    node->m_next = node->m_prev = node;
  } else {
    LinkBefore(node, parent->m_firstChild);
  }
}

// Walks the kind rings instead of the tree, so nodes removed from the sector are not loaded. The
// sprite textures are looked up on each call, whichever selection was given.
void CTWorldSector::LoadResources(ZPackage* package, uint32_t selection) {
  for (int k = 0; k < CTNODE_KINDCOUNT; ++k) {
    CTWorldNode* first = m_kindFirst[k];
    if (!first) continue;
    CTWorldNode* node = first;
    do {
      bool always = (node->m_flags & CTNODE_ALWAYSLOADED) != 0;
      if (((selection & 1) && always) || ((selection & 2) && !always)) node->LoadResources(package);
      node = node->m_kindNext;
    } while (node != first);
  }
  for (int i = 0; i < m_spriteSetCount; ++i) {
    CTSectorSpriteSet& set = m_spriteSets[i];
    if (!set.textureCrc) {
      set.texture = nullptr;
      continue;
    }
    set.texture = CTFindResource(package, ZRESOURCETYPE_TEXR, set.textureCrc);
  }
}

void CTWorldSector::FreeResources(uint32_t selection) {
  for (int k = 0; k < CTNODE_KINDCOUNT; ++k) {
    CTWorldNode* first = m_kindFirst[k];
    if (!first) continue;
    CTWorldNode* node = first;
    do {
      bool always = (node->m_flags & CTNODE_ALWAYSLOADED) != 0;
      if (((selection & 1) && always) || ((selection & 2) && !always)) node->FreeResources();
      node = node->m_kindNext;
    } while (node != first);
  }
  // The sprites' textures come from the package being let go with the
  // sector's own nodes: they are bound again by the next LoadResources.
  if (selection & 2)
    for (int i = 0; i < m_spriteSetCount; ++i) m_spriteSets[i].texture = nullptr;
}

// Gives the lowercase resource name and keeps its CRC. With own packages, world City and sector
// Dock give city_dock after the path; otherwise all sectors of a world share the world's name.
// Without a buffer the text goes to a static one that the next such call overwrites. A caller's
// capacity must be at least 1, or nothing is written and the loop below reads unset memory.
uint32_t CTWorldSector::BuildResourceName(char* buffer, int capacity) {
  static char internal[256];
  if (!buffer) {
    buffer = internal;
    capacity = sizeof internal;
  }
  const char* path = m_world ? m_world->m_resourcePath : "";
  const char* world = m_world ? m_world->m_name : "";
  if (m_world && (m_world->m_flags & CTWORLD_OWNPACKAGES))
    std::snprintf(buffer, static_cast<size_t>(capacity), "%s%s_%s", path, world, m_name);
  else
    std::snprintf(buffer, static_cast<size_t>(capacity), "%s%s", path, world);
  // Lowercase first, since the CRC below is taken of the text as it stands.
  for (char* c = buffer; *c; ++c) *c = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
  m_resourceNameCrc = zkStringCRC(buffer);
  return m_resourceNameCrc;
}

namespace {

bool Finite(const ZMatrix& m) {
  for (const auto& row : m.m)
    for (float v : row)
      if (!std::isfinite(v)) return false;
  return true;
}

// The inverse of the node's world matrix. A placement that has none (a scale
// of 0 on an axis; one so small, or values so large, that the inverse leaves
// the floats) marks the node: what is placed so has no inside, where an
// identity put in for the inverse would place it round the world's origin.
// Said once, when a node becomes so.
void SetInverse(CTWorldNode* node) {
  // A reported success is not enough: an inverse or world matrix holding infinite values or values
  // that are not numbers is treated as having no inverse.
  if (zMatrixInverse(&node->m_inverseWorldMatrix, &node->m_worldMatrix) && Finite(node->m_inverseWorldMatrix) &&
      Finite(node->m_worldMatrix)) {
    // Clearing the mark lets the node be reported again if it later loses its inverse.
    node->m_flags &= ~CTNODE_SINGULAR;
    return;
  }
  // Keeps finite numbers in the field, but they mean nothing: code using the inverse has to ask
  // HasInverse first, as the trigger tests do.
  CTMatrixIdentity(&node->m_inverseWorldMatrix);
  if (!node->HasInverse()) return;
  node->m_flags |= CTNODE_SINGULAR;
  zkPrintError("CTWorldSector::UpdateNodeTransforms() - *** node '%s' cannot be inverted (scale %g %g %g): it "
               "contains nothing ***\n",
               node->m_name, static_cast<double>(node->m_scale.x), static_cast<double>(node->m_scale.y),
               static_cast<double>(node->m_scale.z));
}

}  // namespace

// Rebuilds the world and inverse matrices of a sibling ring and everything below it. It has to run
// again after a position, rotation or scale changes, because the trigger tests and PositionAt use
// the stored matrices. A null ring, as under a leaf, ends the recursion.
void CTWorldSector::UpdateNodeTransforms(CTWorldNode* ring, const ZVector* parentScale) {
  if (!ring) return;
  CTWorldNode* node = ring;
  do {
    ZMatrix rotation;
    zMatrixFromQuaternion(&rotation, &node->m_rotation);
    // The parent's scale stretches the position axis by axis: position (1, 2, 3) under scale (2,
    // 2, 2) is placed at (2, 4, 6). The node's own scale goes into its matrix and is handed to its
    // children in turn.
    zMatrixCompose(&node->m_worldMatrix, node->m_position.x * parentScale->x, node->m_position.y * parentScale->y,
                   node->m_position.z * parentScale->z, &rotation, node->m_scale.x, node->m_scale.y, node->m_scale.z);
    SetInverse(node);
    UpdateNodeTransforms(node->m_firstChild, &node->m_scale);
    node = node->m_next;
  } while (node != ring);
}
