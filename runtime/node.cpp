// The node base: the common record, tree and ring links, searches, dumps and
// the node factories.
#include <cstring>

#include "engine/kernel/zkernel.h"
#include "runtime/ctnodes.h"
#include "runtime/runtime_internal.h"

namespace {

// One registered factory, stored as the CRC of its name only. The name text is not kept, so two
// names with the same CRC can't be told apart.
struct FactoryEntry {
  uint32_t crc;
  CTNodeFactory factory;
};
constexpr int kFactoryCapacity = 256;
FactoryEntry gFactories[kFactoryCapacity];
// Only the slots below this count are valid. Registering appends at this index, and clearing just
// sets it back to 0.
int gFactoryCount = 0;

}  // namespace

// A new node is a ring of one in both the sibling ring and the kind ring: its links point at
// itself, never at null. The ring walks below and Unlink rely on this and test no link for null.
CTWorldNode::CTWorldNode() : m_next(this), m_prev(this), m_kindNext(this), m_kindPrev(this) {
  m_name[0] = 0;
  CTMatrixIdentity(&m_worldMatrix);
  CTMatrixIdentity(&m_inverseWorldMatrix);
}

CTWorldNode::~CTWorldNode() {
  // Children one after another, so that each unlinks itself from a ring that stays whole.
  while (m_firstChild) delete m_firstChild;
  // The node leaves its rings while its sector and parent pointers are still set, because Unlink
  // needs both to repair the list heads.
  Unlink();
  // A shared class instance is used by many nodes and stays in the shared table; only a private
  // one dies with its node.
  if (m_class && !(m_class->m_flags & CTCLASS_SHARED)) delete m_class;
  m_class = nullptr;
}

// Null counts as an empty name, and a long name is cut to fit the buffer. The CRC is taken from
// the cut name without regard to case, so a search must hash the same stored form.
void CTWorldNode::SetName(const char* name) {
  std::strncpy(m_name, name ? name : "", sizeof m_name - 1);
  m_name[sizeof m_name - 1] = 0;
  m_nameCrc = zkStringCRCNoCase(m_name);
}

void CTWorldNode::DebugDraw() {}

// Reads the fields in file order: position, scale, rotation, skipped tool data, flags. The derived
// Load methods call this first and then read their own fields, so one read too many or too few
// here shifts everything after it.
void CTWorldNode::Load(CTWorld* world) {
  m_position.x = world->ReadFloat();
  m_position.y = world->ReadFloat();
  m_position.z = world->ReadFloat();
  m_position.w = 1.0f;
  m_scale.x = world->ReadFloat();
  m_scale.y = world->ReadFloat();
  m_scale.z = world->ReadFloat();
  m_scale.w = 1.0f;
  m_rotation.x = world->ReadFloat();
  m_rotation.y = world->ReadFloat();
  m_rotation.z = world->ReadFloat();
  m_rotation.w = world->ReadFloat();
  // Tool data the runtime does not use: two lists of (integer, three floats),
  // one of (integer, four floats), then six floats.
  for (int list = 0; list < 3 && !world->Failed(); ++list) {
    int32_t n = world->CheckCount(world->ReadInt(), "node data");
    int floats = list == 2 ? 4 : 3;
    for (int i = 0; i < n && !world->Failed(); ++i) {
      world->ReadInt();
      for (int f = 0; f < floats; ++f) world->ReadFloat();
    }
  }
  for (int i = 0; i < 6; ++i) world->ReadFloat();
  static const uint32_t kBits[4] = {CTNODE_ENABLED, CTNODE_VISIBLE, CTNODE_FILEFLAG3, CTNODE_ALWAYSLOADED};
  // Four integers follow, one for each flag in the order of kBits. Only bit 0 counts, and a 0
  // clears the flag, so the file overrides whatever the constructor had set.
  for (uint32_t bit : kBits) {
    if (world->ReadInt() & 1)
      m_flags |= bit;
    else
      m_flags &= ~bit;
  }
}

// Returns the number of characters written. DumpTree adds that to its own position, so an override
// must return its true length and keep within the capacity it gets.
int CTWorldNode::Dump(char* buffer, int capacity) {
  if (buffer && capacity > 0) buffer[0] = 0;
  return 0;
}

void CTWorldNode::Resolve(CTWorld* world, int pass) {
  if (m_class) m_class->Resolve(world, pass);
}

void CTWorldNode::LoadResources(ZPackage* package) {
  m_flags |= CTNODE_RESOURCESLOADED;
  // The package is remembered because FreeResources must release the class's reference on the same
  // package that was added here.
  m_resourcePackage = package;
  if (m_class) m_class->AddResourceRef(package);
}

void CTWorldNode::FreeResources() {
  m_flags &= ~CTNODE_RESOURCESLOADED;
  if (m_class) m_class->ReleaseResourceRef(m_resourcePackage);
  m_resourcePackage = nullptr;
}

void CTWorldNode::ForgetRemovedNodes() {
  if (m_class) m_class->ForgetRemovedNodes();
}

// Takes the node out of its sibling ring and its sector's kind ring. With ring A, B, C and A as
// the first child, unlinking A joins C to B and makes B the first child. The node's own children
// stay attached, and m_parent keeps its value.
void CTWorldNode::Unlink() {
  if (m_next != this) {
    m_prev->m_next = m_next;
    m_next->m_prev = m_prev;
    if (m_parent && m_parent->m_firstChild == this) m_parent->m_firstChild = m_next;
    if (!m_parent && m_sector && m_sector->m_firstNode == this) m_sector->m_firstNode = m_next;
  } else {
    // The node was alone in its ring, so the list head becomes null. That null ends the
    // destructor's loop over the children.
    if (m_parent && m_parent->m_firstChild == this) m_parent->m_firstChild = nullptr;
    if (!m_parent && m_sector && m_sector->m_firstNode == this) m_sector->m_firstNode = nullptr;
  }
  m_next = m_prev = this;
  if (m_sector) m_sector->RemoveFromKindRing(this);
}

// Pre-order search: this node, its subtree, then the next sibling, round the ring until it is back
// at the start. Parents are not visited. From a node in the middle of a ring, the siblings before
// it come last.
CTWorldNode* CTWorldNode::FindByCrc(uint32_t crc) {
  CTWorldNode* node = this;
  do {
    if (node->m_nameCrc == crc) return node;
    if (node->m_firstChild)
      if (CTWorldNode* found = node->m_firstChild->FindByCrc(crc)) return found;
    node = node->m_next;
  } while (node != this);
  return nullptr;
}

// Resolves a node before its children. The next link is read after Resolve returns, so Resolve
// must not unlink or delete the node it runs on.
void CTWorldNode::ResolveTree(CTWorld* world, int pass) {
  CTWorldNode* node = this;
  do {
    node->Resolve(world, pass);
    if (node->m_firstChild) node->m_firstChild->ResolveTree(world, pass);
    node = node->m_next;
  } while (node != this);
}

// The bits are independent: drawFlags 5 calls DebugDraw and draws the name label, but no axes.
void CTWorldNode::DrawDebug(uint32_t drawFlags) {
  if (drawFlags & 2) DrawAxes(100.0f);
  if (drawFlags & 4) DebugDraw();
  if (drawFlags & 1) DrawNameLabel();
}

int CTWorldNode::DumpTree(int indentation, char* buffer, int capacity) {
  int used = 0;
  if (buffer && capacity > 0) buffer[0] = 0;
  char pad[80];
  // The pad holds at most 79 spaces and the terminator. Each level adds 3, so from 0 the 27th
  // level would ask for 81 and gets 79.
  int n = indentation < 0 ? 0 : (indentation > 79 ? 79 : indentation);
  std::memset(pad, ' ', static_cast<size_t>(n));
  pad[n] = 0;
  CTWorldNode* node = this;
  do {
    CTAppend(buffer, capacity, &used, "%s%s '%s' flags %02x pos (%g %g %g)\n", pad, CTGetNodeKindName(node->m_kind),
             node->m_name, node->m_flags, static_cast<double>(node->m_position.x),
             static_cast<double>(node->m_position.y), static_cast<double>(node->m_position.z));
    if (node->m_class) {
      node->m_class->PreDump(nullptr);
      CTAppend(buffer, capacity, &used, "%s  class %s\n", pad, node->m_class->m_className);
      // Each nested dump writes at the current end and gets only the space that is left; once the
      // buffer is full, nested dumps are skipped.
      if (buffer && used < capacity) used += node->m_class->Dump(buffer + used, capacity - used);
    }
    if (buffer && used < capacity) used += node->Dump(buffer + used, capacity - used);
    if (node->m_firstChild && buffer && used < capacity)
      used += node->m_firstChild->DumpTree(indentation + 3, buffer + used, capacity - used);
    node = node->m_next;
  } while (node != this);
  return used;
}

// Visits nodes in the order of DumpTree but makes only the PreDump calls and writes no text.
void CTWorldNode::WalkTree(int indentation) {
  CTWorldNode* node = this;
  do {
    if (node->m_class) node->m_class->PreDump(nullptr);
    if (node->m_firstChild) node->m_firstChild->WalkTree(indentation + 3);
    node = node->m_next;
  } while (node != this);
}

// ---------------------------------------------------------------------------
// Factories
// ---------------------------------------------------------------------------

namespace {

// Gives every node type a plain function of the same signature, so that the constructors can sit
// in one table.
template <class T>
CTWorldNode* Make() {
  return new (__FILE__, __LINE__, CT_HEAP_OBJECT) T();
}

}  // namespace

CTWorldNode* CTCreateNodeOfKind(int kind) {
  // Indexed by kind, so the order must match the CTNODE_ values and the names in
  // CTGetNodeKindName. Index 15, for example, is "node" there and a plain CTWorldNode here.
  static CTWorldNode* (*const kFactories[CTNODE_KINDCOUNT])() = {
      Make<CTWorldNodeProp>,        Make<CTWorldNodeDynamicDirectional>, Make<CTWorldNodeDynamicPoint>,
      Make<CTWorldNodeDynamicSpot>, Make<CTWorldNodeSkybox>,             Make<CTWorldNodeSpline>,
      Make<CTWorldNodeTriggerBox>,  Make<CTWorldNodeTriggerSphere>,      Make<CTWorldNodeTriggerPlane>,
      Make<CTWorldNodeTriggerBeam>, Make<CTWorldNodeRefPoint>,           Make<CTWorldNodeDummy>,
      Make<CTWorldNodeCondition>,   Make<CTWorldNodeCamera>,             Make<CTWorldNodeLightMatrix>,
      Make<CTWorldNode>,            Make<CTWorldNodeEntity>,             Make<CTWorldNodeHelper>};
  if (kind < 0 || kind >= CTNODE_KINDCOUNT) return nullptr;
  return kFactories[kind]();
}

// Returns 0 when the table is full. Duplicates are not looked for: a second factory of the same
// name takes a slot, but CTFindNodeClassFactory scans from the front and returns the first.
int CTRegisterNodeClassFactory(const char* name, CTNodeFactory factory) {
  if (gFactoryCount >= kFactoryCapacity) return 0;
  gFactories[gFactoryCount++] = {zkStringCRC(name), factory};
  return 1;
}

// The CRC must come from zkStringCRC, as it does at registration, not from the case-blind variant
// used for node names.
CTNodeFactory CTFindNodeClassFactory(uint32_t nameCrc) {
  for (int i = 0; i < gFactoryCount; ++i)
    if (gFactories[i].crc == nameCrc) return gFactories[i].factory;
  return nullptr;
}

void CTClearNodeClassFactories() { gFactoryCount = 0; }
