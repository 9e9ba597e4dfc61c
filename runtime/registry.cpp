// The registries of condition functions and actions, action lists, the
// compound tables, the generated parameter blocks and the ten built-ins.
#include <algorithm>
#include <cstring>

#include "engine/kernel/zkernel.h"
#include "runtime/runtime_internal.h"

// ---------------------------------------------------------------------------
// Parameter blocks
// ---------------------------------------------------------------------------

CTFunctionActionParms::~CTFunctionActionParms() {}
// The base block takes no tokens from the file; it just remembers the world. Derived blocks
// override this to read their fields.
void CTFunctionActionParms::Read(CTWorld* w) { world = w; }
void CTFunctionActionParms::Dump() {}
void CTFunctionActionParms::Resolve(CTWorld* /*world*/) {}
void CTFunctionActionParms::ForgetRemovedNodes() {}
const char* CTFunctionActionParms::GetName() { return "CTFunctionActionParms"; }

// Each one-byte code is widened to a four-byte word with the code first, and the CRC is chained
// through the words from 0. Codes {1, 2} are hashed as the bytes 1 0 0 0 2 0 0 0, and a count of 0
// gives 0.
uint32_t CTPrototypeCrc(const uint8_t* codes, int count) {
  uint32_t crc = 0;
  for (int i = 0; i < count; ++i) {
    const uint8_t word[4] = {codes[i], 0, 0, 0};
    crc = zkUpdateCRC(word, 4, crc);
  }
  return crc;
}

// Fills the fields of the derived block from its description table: each entry gives a type code
// and a byte offset from this object. Values are read in table order, so that order must match the
// order of the tokens in the file. Once the world has failed the loop stops and the remaining
// fields keep their earlier contents.
void CTGeneratedParms::Read(CTWorld* w) {
  world = w;
  uint8_t* base = reinterpret_cast<uint8_t*>(this);
  for (int i = 0; i < m_info->paramCount && !w->Failed(); ++i) {
    const CTParmDesc& p = m_info->params[i];
    uint8_t* at = base + p.offset;
    switch (p.code) {
      case CTPARM_FLOAT: {
        float f = w->ReadFloat();
        // Copied as bytes, so the store makes no demand on the alignment of the offset.
        std::memcpy(at, &f, 4);
        break;
      }
      // The low eight bits are kept: -1 is stored as 255 and 256 as 0.
      case CTPARM_BOOL: case CTPARM_INT8: case CTPARM_UINT8: *at = static_cast<uint8_t>(w->ReadInt()); break;
      case CTPARM_INT16: {
        // The low 16 bits are kept, so -2 is stored as 0xFFFE and reads back as -2 from a signed
        // field.
        uint16_t v = static_cast<uint16_t>(w->ReadInt());
        std::memcpy(at, &v, 2);
        break;
      }
      case CTPARM_CRC: {
        uint32_t v = w->ReadU32();
        std::memcpy(at, &v, 4);
        break;
      }
      case CTPARM_NAME:
        // A name takes one of two shapes: a CRC of four bytes, or text of up to 63 characters and
        // its end byte. A field of the text form must therefore have 64 bytes of room.
        if (p.form == CTPARMFORM_NAMECRC) {
          uint32_t v = w->ReadU32();
          std::memcpy(at, &v, 4);
        } else {
          w->ReadToken(reinterpret_cast<char*>(at), 64);
        }
        break;
      case CTPARM_REFERENCE: {
        uint32_t crc = w->ReadU32();
        std::memcpy(at, &crc, 4);
        // The file holds just the CRC; the pointer stays null until Resolve looks it up. Sector
        // references pass through here too, so CTSectorRef must keep its pointer at the same
        // offset as CTNodeRef.
        std::memset(at + offsetof(CTNodeRef, node), 0, sizeof(void*));
        break;
      }
      case CTPARM_COLOUR:
        // A colour is four integer tokens, stored one byte apiece in file order.
        for (int c = 0; c < 4; ++c) at[c] = static_cast<uint8_t>(w->ReadInt());
        break;
      // Any code without a case above is stored as a four-byte integer. A new parameter type of
      // another width needs its own case, or the copy would run over its neighbours.
      default: {
        int32_t v = w->ReadInt();
        std::memcpy(at, &v, 4);
        break;
      }
    }
  }
}

// Turns the CRCs that Read stored into pointers. The CRC stays in the block, so this can be
// repeated after the world's nodes change. A null world leaves the pointers as they were.
void CTGeneratedParms::Resolve(CTWorld* w) {
  if (!w) return;
  uint8_t* base = reinterpret_cast<uint8_t*>(this);
  for (int i = 0; i < m_info->paramCount; ++i) {
    const CTParmDesc& p = m_info->params[i];
    if (p.code != CTPARM_REFERENCE) continue;
    // The form decides which struct lies at the offset and which lookup fits it.
    if (p.form == CTPARMFORM_SECTOR) {
      auto* ref = reinterpret_cast<CTSectorRef*>(base + p.offset);
      ref->sector = w->FindSectorByCrc(ref->crc);
    } else {
      auto* ref = reinterpret_cast<CTNodeRef*>(base + p.offset);
      ref->node = w->FindNodeByCrc(ref->crc, nullptr);
    }
  }
}

namespace {

// Takes the pointer by reference so that the caller's own field is cleared. The node itself is
// asked whether it is removed, so this must run before its memory is released.
void ForgetIfRemoved(CTWorldNode*& node) {
  if (node && node->IsRemoved()) node = nullptr;
}

}  // namespace

void CTGeneratedParms::ForgetRemovedNodes() {
  uint8_t* base = reinterpret_cast<uint8_t*>(this);
  for (int i = 0; i < m_info->paramCount; ++i) {
    const CTParmDesc& p = m_info->params[i];
    // Sector references are passed over: what they point to is a sector, not a CTWorldNode that
    // could be asked about removal.
    if (p.code == CTPARM_REFERENCE && p.form != CTPARMFORM_SECTOR)
      ForgetIfRemoved(reinterpret_cast<CTNodeRef*>(base + p.offset)->node);
  }
}

// ---------------------------------------------------------------------------
// Built-in blocks and handlers
// ---------------------------------------------------------------------------

void CTNodeParms::Read(CTWorld* w) {
  world = w;
  nodeCrc = w->ReadU32();
  // The pointer stays null until ResolveSlot runs.
  node = nullptr;
  // MakeNodeParms sets hasValue before the block is read, and it decides how many tokens are
  // taken: two for EnableNode, one for NodeExists.
  if (hasValue) value = w->ReadInt();
}

// Looks in the world that read the block, or in the current world if the block was not read from
// one. With no world at all the slot becomes null.
void CTNodeParms::ResolveSlot() {
  CTWorld* w = world ? world : CTGetCurrentWorld();
  node = w ? w->FindNodeByCrc(nodeCrc, nullptr) : nullptr;
}

void CTNodeParms::ForgetRemovedNodes() { ForgetIfRemoved(node); }

void CTZarnelEventParms::Read(CTWorld* w) {
  world = w;
  // Message first, then argument; text longer than a field is cut to fit, with its end byte.
  w->ReadToken(message, sizeof message);
  w->ReadToken(argument, sizeof argument);
}

void CTDebugEchoParms::Read(CTWorld* w) {
  world = w;
  w->ReadToken(message, sizeof message);
}

int CTDebugEchoParms::DumpMessage(const char* indentation, char* buffer, int capacity) {
  int used = 0;
  CTAppend(buffer, capacity, &used, "%smessage = '%s'\n", indentation, message);
  return used;
}

void CTPlaceNodeParms::Read(CTWorld* w) {
  world = w;
  // The two CRCs come before the two flags in the file. Separate statements fix the order of the
  // reads, and both pointers wait for Resolve.
  nodeToMove = {w->ReadU32(), nullptr};
  targetNode = {w->ReadU32(), nullptr};
  setOrientation = static_cast<uint8_t>(w->ReadInt());
  setScale = static_cast<uint8_t>(w->ReadInt());
}

void CTPlaceNodeParms::Resolve(CTWorld* w) {
  if (!w) return;
  nodeToMove.node = w->FindNodeByCrc(nodeToMove.crc, nullptr);
  targetNode.node = w->FindNodeByCrc(targetNode.crc, nullptr);
}

void CTPlaceNodeParms::ForgetRemovedNodes() {
  ForgetIfRemoved(nodeToMove.node);
  ForgetIfRemoved(targetNode.node);
}

int CTPlaceNodeParms::DumpNodes(char* buffer, int capacity) {
  int used = 0;
  // An unresolved node prints an empty name, so the format is not handed a null string.
  CTAppend(buffer, capacity, &used, "nodeToMove = crc %08x, ptr 0x%08x '%s' (node)\n", nodeToMove.crc,
           CTRef(nodeToMove.node), nodeToMove.node ? nodeToMove.node->m_name : "");
  CTAppend(buffer, capacity, &used, "targetNode = crc %08x, ptr 0x%08x '%s' (node)\n", targetNode.crc,
           CTRef(targetNode.node), targetNode.node ? targetNode.node->m_name : "");
  CTAppend(buffer, capacity, &used, "setOrientation = %d\n", setOrientation);
  CTAppend(buffer, capacity, &used, "setScale = %d\n", setScale);
  return used;
}

namespace {

// Looks the node up by CRC in the current world on every call, without using the pointer cached in
// the block. The cast is unchecked, so only handlers whose factory is MakeNodeParms may use this.
CTWorldNode* BuiltinNode(CTFunctionActionParms* parms) {
  CTWorld* world = CTGetCurrentWorld();
  auto* p = static_cast<CTNodeParms*>(parms);
  return (world && p) ? world->FindNodeByCrc(p->nodeCrc, nullptr) : nullptr;
}

// Gives the registry tables a plain function pointer for a block type. The caller owns the new
// block; for action lists, CTFreeActionList deletes it.
template <class T>
CTFunctionActionParms* MakeParms() {
  return new (__FILE__, __LINE__, CT_HEAP_OBJECT) T();
}

template <int kName>
CTFunctionActionParms* MakeNodeParms();

struct NodeBlockSpec {
  const char* name;
  bool hasValue;
};
// The position in this table is the template argument of MakeNodeParms: 0 to 2 are actions, 3 to 6
// conditions. The built-in tables below use these numbers, so a reordering here must be repeated
// there; MakeNodeParms<3>, for instance, must stay NodeEnabled.
constexpr NodeBlockSpec kNodeBlocks[] = {{"EnableNode", true},     {"ResetCondition", false}, {"ShowNode", true},
                                         {"NodeEnabled", false},   {"NodeExists", false},     {"NodeVisible", false},
                                         {"ConditionIsExecuting", false}};

template <int kName>
CTFunctionActionParms* MakeNodeParms() {
  auto* p = new (__FILE__, __LINE__, CT_HEAP_OBJECT) CTNodeParms(kNodeBlocks[kName].name, 0xFFFFFFFFu);
  if (p) p->hasValue = kNodeBlocks[kName].hasValue;
  return p;
}

}  // namespace

void ExecuteZarnelEvent(CTFunctionActionParms* parms) {
  auto* p = static_cast<CTZarnelEventParms*>(parms);
  if (p) zkGenerateEvent(p->message, p->argument, nullptr, 1);
}

void ExecuteDebugEcho(CTFunctionActionParms* parms) {
  auto* p = static_cast<CTDebugEchoParms*>(parms);
  if (p) zkPrintf("%s\n", p->message);
}

// The parameters are still read from the file, which keeps the token position right, but running
// the action just prints this message and moves no node.
void ExecutePlaceNode(CTFunctionActionParms* /*parms*/) {
  zkPrintf("This function is not supported in the Stand-Alone runtime library\n");
}

// Bit 0 of the value alone decides: 3 enables the node and 2 disables it. A node that is not found
// is left out silently.
void ExecuteEnableNode(CTFunctionActionParms* parms) {
  if (CTWorldNode* node = BuiltinNode(parms)) {
    if (static_cast<CTNodeParms*>(parms)->value & 1)
      node->m_flags |= CTNODE_ENABLED;
    else
      node->m_flags &= ~CTNODE_ENABLED;
  }
}

void ExecuteShowNode(CTFunctionActionParms* parms) {
  if (CTWorldNode* node = BuiltinNode(parms)) {
    if (static_cast<CTNodeParms*>(parms)->value & 1)
      node->m_flags |= CTNODE_VISIBLE;
    else
      node->m_flags &= ~CTNODE_VISIBLE;
  }
}

void ExecuteResetCondition(CTFunctionActionParms* parms) {
  CTWorldNode* node = BuiltinNode(parms);
  // The kind must be tested before the cast, which does no check of its own.
  if (node && node->m_kind == CTNODE_CONDITION) static_cast<CTWorldNodeCondition*>(node)->ResetDelay();
}

int EvaluateNodeEnabled(CTFunctionActionParms* parms) {
  CTWorldNode* node = BuiltinNode(parms);
  // The shift must pick out the same bit as CTNODE_ENABLED, which ExecuteEnableNode changes. A
  // missing node answers 0, just like a disabled one.
  return node ? static_cast<int>((node->m_flags >> 1) & 1) : 0;
}

int EvaluateNodeExists(CTFunctionActionParms* parms) { return BuiltinNode(parms) ? 1 : 0; }

int EvaluateNodeVisible(CTFunctionActionParms* parms) {
  CTWorldNode* node = BuiltinNode(parms);
  // Bit 0 has to agree with CTNODE_VISIBLE, as set by ExecuteShowNode.
  return node ? static_cast<int>(node->m_flags & 1) : 0;
}

// A missing node, or one that is not a condition, answers 0 and not an error.
int EvaluateConditionIsExecuting(CTFunctionActionParms* parms) {
  CTWorldNode* node = BuiltinNode(parms);
  return (node && node->m_kind == CTNODE_CONDITION && static_cast<CTWorldNodeCondition*>(node)->m_repeatPhase == 1) ? 1
                                                                                                                  : 0;
}

// ---------------------------------------------------------------------------
// Registries
// ---------------------------------------------------------------------------

namespace {

// Record 0 is reserved as the empty one, so 127 named records fit.
constexpr int kRegistryCapacity = 128;

struct Registry {
  CTSimpleFunctionRecord records[kRegistryCapacity];
  int count;
  // Runs parallel to records: warned[i] belongs to records[i], so moving the records makes the
  // flags meaningless.
  uint8_t warned[kRegistryCapacity];
};

// Static storage starts zeroed, and a count of 0 tells EnsureRegistries that the table is not set
// up yet. A table in use counts at least its empty record.
Registry gFunctions, gActions;

// The CRCs are left 0 here; Add works them out from the names.
const CTSimpleFunctionRecord kBuiltinFunctions[] = {
    {EvaluateNodeEnabled, nullptr, 0, MakeNodeParms<3>, "NodeEnabled"},
    {EvaluateNodeExists, nullptr, 0, MakeNodeParms<4>, "NodeExists"},
    {EvaluateNodeVisible, nullptr, 0, MakeNodeParms<5>, "NodeVisible"},
    {EvaluateConditionIsExecuting, nullptr, 0, MakeNodeParms<6>, "ConditionIsExecuting"},
};
const CTSimpleFunctionRecord kBuiltinActions[] = {
    {nullptr, ExecuteZarnelEvent, 0, MakeParms<CTZarnelEventParms>, "ZarnelEvent"},
    {nullptr, ExecuteDebugEcho, 0, MakeParms<CTDebugEchoParms>, "DebugEcho"},
    {nullptr, ExecutePlaceNode, 0, MakeParms<CTPlaceNodeParms>, "PlaceNode"},
    {nullptr, ExecuteEnableNode, 0, MakeNodeParms<0>, "EnableNode"},
    {nullptr, ExecuteResetCondition, 0, MakeNodeParms<1>, "ResetCondition"},
    {nullptr, ExecuteShowNode, 0, MakeNodeParms<2>, "ShowNode"},
};

// Sorting starts at 1 to keep the empty record in front. The warning flags go by index and the
// records have just moved, so they are cleared, and an action may then be reported a second time.
void Sort(Registry& r) {
  std::sort(r.records + 1, r.records + r.count,
            [](const CTSimpleFunctionRecord& a, const CTSimpleFunctionRecord& b) { return a.nameCrc < b.nameCrc; });
  std::memset(r.warned, 0, sizeof r.warned);
}

// Merges records into the table by name CRC. A match replaces the existing record, so installing a
// "ShowNode" overrides the built-in; a new name is appended.
int Add(Registry& r, const CTSimpleFunctionRecord* records, int count) {
  for (int i = 0; i < count; ++i) {
    CTSimpleFunctionRecord rec = records[i];
    if (rec.nameCrc == 0 && rec.name) rec.nameCrc = zkStringCRCNoCase(rec.name);
    int at = -1;
    // A plain scan, since records appended earlier in this loop are not in order yet and a binary
    // search could miss them.
    for (int j = 1; j < r.count; ++j)
      if (r.records[j].nameCrc == rec.nameCrc) at = j;
    if (at < 0) {
      if (r.count >= kRegistryCapacity) return 0;
      at = r.count++;
    }
    r.records[at] = rec;
  }
  // Sorting moves records, while action lists hold pointers into this table. Install records
  // before reading the lists that use them.
  Sort(r);
  return 1;
}

void ResetRegistry(Registry& r, const CTSimpleFunctionRecord* builtins, int count) {
  // The count is set first, so that Add sees just the empty record and overwrites whatever was
  // there before.
  r.count = 1;
  r.records[0] = {nullptr, nullptr, 0, nullptr, ""};
  Add(r, builtins, count);
}

void EnsureRegistries() {
  // The counts 4 and 6 here and in CTResetRegistries must be kept equal to the lengths of the
  // built-in tables.
  if (gFunctions.count == 0) ResetRegistry(gFunctions, kBuiltinFunctions, 4);
  if (gActions.count == 0) ResetRegistry(gActions, kBuiltinActions, 6);
}

// Binary search by unsigned name CRC over a table whose record 0 is empty; a
// table of only that record answers none without a message.
template <class Record>
const Record* SearchTable(const Record* records, int count, uint32_t crc, const char* message) {
  if (count < 2) return nullptr;
  // The range includes record 0, so a CRC of 0 finds the empty record: with five records the
  // probes are 2, then 0. ReadActionList turns that answer back into null.
  int low = 0, high = count - 1;
  while (low <= high) {
    int mid = (low + high) / 2;
    if (records[mid].nameCrc == crc) return &records[mid];
    if (records[mid].nameCrc >= crc)
      high = mid - 1;
    else
      low = mid + 1;
  }
  zkPrintError(message, crc);
  return nullptr;
}

// The compound tables hold only their empty records in this system.
CTCompoundFunctionRecord gCompoundFunctions[1] = {{0, nullptr, "", nullptr}};
CTCompoundActionRecord gCompoundActions[1] = {{0, nullptr, "", 0, nullptr}};
// Counts the empty record. The loops over the compound tables start at 1, so with this value their
// bodies do not run.
constexpr int kCompoundCount = 1;

}  // namespace

const CTSimpleFunctionRecord* CTFindSimpleFunction(uint32_t crc) {
  EnsureRegistries();
  return SearchTable(gFunctions.records, gFunctions.count, crc, "Unknown simple function 0x%.8x\n");
}

const CTSimpleFunctionRecord* CTFindSimpleAction(uint32_t crc) {
  EnsureRegistries();
  return SearchTable(gActions.records, gActions.count, crc, "Unknown simple action 0x%.8x\n");
}

const CTCompoundFunctionRecord* CTFindCompoundFunction(uint32_t crc) {
  return SearchTable(gCompoundFunctions, kCompoundCount, crc, "Unknown compound function 0x%.8x\n");
}

const CTCompoundActionRecord* CTFindCompoundAction(uint32_t crc) {
  return SearchTable(gCompoundActions, kCompoundCount, crc, "Unknown compound action 0x%.8x\n");
}

// The count and the table include the empty record 0; callers that list names should start at 1.
const CTSimpleFunctionRecord* CTGetFunctionRegistry(int* count) {
  EnsureRegistries();
  if (count) *count = gFunctions.count;
  return gFunctions.records;
}

const CTSimpleFunctionRecord* CTGetActionRegistry(int* count) {
  EnsureRegistries();
  if (count) *count = gActions.count;
  return gActions.records;
}

int CTInstallFunctionRegistry(const CTSimpleFunctionRecord* records, int count) {
  EnsureRegistries();
  return Add(gFunctions, records, count);
}

int CTInstallActionRegistry(const CTSimpleFunctionRecord* records, int count) {
  EnsureRegistries();
  return Add(gActions, records, count);
}

// Drops the records added by the game and restores the built-in handlers, undoing replacements
// made through the two set-handler functions.
void CTResetRegistries() {
  ResetRegistry(gFunctions, kBuiltinFunctions, 4);
  ResetRegistry(gActions, kBuiltinActions, 6);
}

// Changes the handler in place. The CRC stays the same, so no sort is needed and pointers already
// held by callers see the new handler. Returns 0 if the name is not registered.
int CTSetConditionHandler(const char* name, CTConditionFunc handler) {
  EnsureRegistries();
  uint32_t crc = zkStringCRCNoCase(name);
  for (int i = 1; i < gFunctions.count; ++i)
    if (gFunctions.records[i].nameCrc == crc) {
      gFunctions.records[i].evaluate = handler;
      return 1;
    }
  return 0;
}

int CTSetActionHandler(const char* name, CTActionFunc handler) {
  EnsureRegistries();
  uint32_t crc = zkStringCRCNoCase(name);
  for (int i = 1; i < gActions.count; ++i)
    if (gActions.records[i].nameCrc == crc) {
      gActions.records[i].execute = handler;
      // If the handler is later set back to null, the missing handler is reported afresh.
      gActions.warned[i] = 0;
      return 1;
    }
  return 0;
}

void CTFreeCompoundFunctions() {
  for (int i = 1; i < kCompoundCount; ++i) {
    FreeConditionExpression(gCompoundFunctions[i].expression);
  }
}

void CTFreeCompoundActions() {
  for (int i = 1; i < kCompoundCount; ++i) {
    CTFreeActionList(gCompoundActions[i].entries, gCompoundActions[i].entryCount);
    // Cleared along with the count, so a second call has nothing left to free.
    gCompoundActions[i].entries = nullptr;
    gCompoundActions[i].entryCount = 0;
  }
}

// With no named records this returns 0 and leaves the buffer untouched, so the caller must not
// expect an end byte in it.
int CTDumpCompoundFunctions(char* buffer, int capacity) {
  int used = 0;
  for (int i = 1; i < kCompoundCount; ++i)
    CTAppend(buffer, capacity, &used, "  compound function %s\n", gCompoundFunctions[i].name);
  return used;
}

int CTDumpCompoundActions(char* buffer, int capacity) {
  int used = 0;
  for (int i = 1; i < kCompoundCount; ++i)
    CTAppend(buffer, capacity, &used, "  compound action %s\n", gCompoundActions[i].name);
  return used;
}

void CTResolveCompoundTables(CTWorld* /*world*/) {
  // Both tables hold only their empty records: nothing was loaded into them.
}

// ---------------------------------------------------------------------------
// Action lists
// ---------------------------------------------------------------------------

void CTWorld::ReadActionList(CTActionListEntry* entries, int count) {
  // The entries must arrive zero-filled, because the record pointers are tested below even where
  // nothing has set them. If the parse fails midway, the entries not reached stay empty, which
  // RunActionList and CTFreeActionList both accept.
  for (int i = 0; i < count && !Failed(); ++i) {
    CTActionListEntry& e = entries[i];
    e.compound = ReadInt();
    uint32_t crc = ReadU32();
    // These two values are not used, but they must be read to bring the position to the token
    // count.
    ReadInt();
    ReadInt();
    // The number of tokens that follow for this entry, the prototype CRC included. It lets an
    // entry that cannot be used be skipped without knowing its layout.
    int32_t tokens = ReadInt();
    CTParmsFactory factory = nullptr;
    if (e.compound == 0) {
      e.record = CTFindSimpleAction(crc);
      // A CRC of 0 matches the empty record, which stands for no action.
      if (e.record && e.record->nameCrc == 0) e.record = nullptr;
      if (e.record) factory = e.record->factory;
    } else {
      e.compoundRecord = CTFindCompoundAction(crc);
      if (e.compoundRecord) factory = e.compoundRecord->factory;
    }
    if (!e.record && !e.compoundRecord) {
      ReadError(e.compound == 0 ? "Unknown simple action\n" : "Unknown compound action\n");
      SkipTokens(tokens);
      continue;
    }
    e.parms = factory ? factory() : nullptr;
    if (!e.parms) {
      // With both records cleared, RunActionList passes over the entry and no handler is called
      // without its block.
      e.record = nullptr;
      e.compoundRecord = nullptr;
      SkipTokens(tokens);
      continue;
    }
    uint32_t proto = ReadU32();
    // A block whose prototype CRC is 0xFFFFFFFF accepts any prototype in the file. Otherwise the
    // two must be equal, since Read relies on the parameter layout it was built for.
    if (e.parms->prototypeCrc == 0xFFFFFFFFu || e.parms->prototypeCrc == proto) {
      e.parms->Read(this);
    } else {
      ReadError(e.compound == 0 ? "*** Simple action prototype '%s' version check intergrity failure - code needs to be "
                                  "re-exported ***\n"
                                : "*** Compound action prototype '%s' version check intergrity failure - code needs to "
                                  "be re-exported ***\n",
                e.parms->GetName());
      // The prototype token has already been read, so the full count would skip into the next
      // entry.
      SkipTokens(TokensAfterPrototype(tokens));
    }
  }
}

// Runs the entries in order, and a compound entry by calling itself on that record's list. A
// compound list must therefore not lead back to itself.
void RunActionList(CTActionListEntry* entries, int count) {
  for (int i = 0; i < count; ++i) {
    CTActionListEntry& e = entries[i];
    if (e.compound == 0) {
      if (!e.record) continue;
      if (e.record->execute) {
        e.record->execute(e.parms);
        continue;
      }
      // A registered action whose game handler is not installed yet.
      int index = static_cast<int>(e.record - gActions.records);
      if (index >= 0 && index < gActions.count && !gActions.warned[index]) {
        gActions.warned[index] = 1;
        zkPrintError("RunActionList: *** WARNING *** action '%s' has no handler yet ***\n", e.record->name);
      }
    } else if (e.compoundRecord) {
      RunActionList(e.compoundRecord->entries, e.compoundRecord->entryCount);
    }
  }
}

// The list owns its parameter blocks as well as the array. Entries that were skipped hold a null
// block, which delete accepts.
void CTFreeActionList(CTActionListEntry* entries, int count) {
  if (!entries) return;
  for (int i = 0; i < count; ++i) delete entries[i].parms;
  zkHeapFree(entries);
}

// ---------------------------------------------------------------------------
// Compound sections
// ---------------------------------------------------------------------------

void CTWorld::ParseCompoundFunctions() {
  // CheckCount answers 0 for a count larger than the bytes left, so the loop is then not entered.
  int32_t count = CheckCount(ReadInt(), "compound function");
  for (int i = 0; i < count && !Failed(); ++i) {
    uint32_t crc = ReadU32();
    int32_t tokens = ReadInt();
    // The table holds no named records: every entry's tokens are skipped.
    (void)CTFindCompoundFunction(crc);
    // Skipping exactly this entry's tokens puts the position at the CRC of the next one.
    SkipTokens(tokens);
  }
}

void CTWorld::ParseCompoundActions() {
  int32_t count = CheckCount(ReadInt(), "compound action");
  for (int i = 0; i < count && !Failed(); ++i) {
    uint32_t crc = ReadU32();
    int32_t entries = CheckCount(ReadInt(), "compound action entry");
    // No record can hold the list: it is read as action-list entries and dropped.
    ReadError("CTWorld::ParseCompoundActions() - *** compound action 0x%08x is not known; its %d entries are dropped ***\n",
              crc, entries);
    // An empty list has no tokens to pass. After a failure there is no point in allocating.
    if (entries <= 0 || Failed()) continue;
    auto* list =
        static_cast<CTActionListEntry*>(AllocArray(entries, sizeof(CTActionListEntry), "compound action entry"));
    if (!list) {
      Fail("no memory for a compound action");
      return;
    }
    // A compound action carries no token total of its own, so its entries have to be read one by
    // one to reach the next action.
    ReadActionList(list, entries);
    CTFreeActionList(list, entries);
  }
}
