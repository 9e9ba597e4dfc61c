// Tovenar level runtime: conditions, actions, their parameter blocks and the
// registries that bind the names in a level file to the game's handlers.
//
// A condition node tests an expression tree of registered condition functions
// and fires a list of registered actions. Each function and action carries a
// parameter block (CTFunctionActionParms) read from the level file and
// resolved against the world's nodes. The runtime registers ten built-ins;
// the game installs its records (CTInstallFunctionRegistry and
// CTInstallActionRegistry) and, subsystem by subsystem, their handlers
// (CTSetConditionHandler, CTSetActionHandler). A record without a handler
// loads normally; running it logs a warning once and does nothing.
#pragma once

#include <cstdint>

#include "runtime/ctruntime.h"

// ===========================================================================
// Parameter blocks
// ===========================================================================

class CTFunctionActionParms {
 public:
  explicit CTFunctionActionParms(uint32_t prototypeCrc = 0xFFFFFFFFu) : prototypeCrc(prototypeCrc) {}
  virtual ~CTFunctionActionParms();
  // Stores the world; blocks then read their parameters.
  virtual void Read(CTWorld* world);
  virtual void Dump();
  // Looks up node and sector references; the base does nothing.
  virtual void Resolve(CTWorld* world);
  // Empties the references resolved to nodes now removed (CTNODE_REMOVED);
  // the base holds none.
  virtual void ForgetRemovedNodes();
  virtual const char* GetName();

  CTWorld* world = nullptr;
  uint32_t prototypeCrc;  // 0xFFFFFFFF accepts any prototype in the file
};

// Parameter type codes of the level tool.
enum CTParmCode : uint8_t {
  CTPARM_ENUM = 0, CTPARM_FLOAT = 1, CTPARM_BOOL = 2, CTPARM_INT8 = 3, CTPARM_UINT8 = 4,
  CTPARM_INT16 = 5, CTPARM_INT32 = 7, CTPARM_CRC = 8, CTPARM_NAME = 9, CTPARM_REFERENCE = 13,
  CTPARM_COLOUR = 16,
};
// Storage forms beyond the code's usual one.
enum : uint8_t {
  CTPARMFORM_PLAIN = 0,
  CTPARMFORM_SECTOR = 1,   // a reference to a sector (CTSectorRef)
  CTPARMFORM_NAMECRC = 2,  // a name held as its CRC (uint32, read as u32)
};
struct CTParmDesc {
  const char* name;
  uint8_t code;
  uint8_t form;
  uint16_t offset;
};
struct CTParmsInfo {
  const char* name;        // the condition or action name
  uint32_t nameCrc;        // the registry CRC as listed
  uint32_t prototypeCrc;   // as listed
  int32_t isAction;
  const CTParmDesc* params;
  int32_t paramCount;
  CTFunctionActionParms* (*factory)();
};
// The prototype CRC of a list of type codes (each a little-endian word).
uint32_t CTPrototypeCrc(const uint8_t* codes, int count);

// Base of the generated blocks: Read, Resolve and GetName follow the block's table.
class CTGeneratedParms : public CTFunctionActionParms {
 public:
  explicit CTGeneratedParms(const CTParmsInfo* info) : CTFunctionActionParms(info->prototypeCrc), m_info(info) {}
  void Read(CTWorld* world) override;
  void Resolve(CTWorld* world) override;
  void ForgetRemovedNodes() override;
  const char* GetName() override { return m_info->name; }
  const CTParmsInfo* m_info;
};

// ===========================================================================
// Registries
// ===========================================================================

typedef int (*CTConditionFunc)(CTFunctionActionParms* parms);
typedef void (*CTActionFunc)(CTFunctionActionParms* parms);
typedef CTFunctionActionParms* (*CTParmsFactory)();

struct CTSimpleFunctionRecord {
  CTConditionFunc evaluate;  // conditions
  CTActionFunc execute;      // actions
  uint32_t nameCrc;
  CTParmsFactory factory;
  const char* name;
};

struct CTConditionExpression;
struct CTActionListEntry {
  int32_t compound;                       // 0 simple action, else compound
  const CTSimpleFunctionRecord* record;   // simple actions; null when unknown
  const struct CTCompoundActionRecord* compoundRecord;
  CTFunctionActionParms* parms;
};
struct CTCompoundFunctionRecord {
  uint32_t nameCrc;
  CTParmsFactory factory;
  const char* name;
  CTConditionExpression* expression;
};
struct CTCompoundActionRecord {
  uint32_t nameCrc;
  CTParmsFactory factory;
  const char* name;
  int32_t entryCount;
  CTActionListEntry* entries;
};

// Searches (binary, by unsigned CRC). Unknown CRCs are logged; a registry of
// only its empty record finds nothing and logs nothing.
const CTSimpleFunctionRecord* CTFindSimpleFunction(uint32_t nameCrc);
const CTSimpleFunctionRecord* CTFindSimpleAction(uint32_t nameCrc);
const CTCompoundFunctionRecord* CTFindCompoundFunction(uint32_t nameCrc);
const CTCompoundActionRecord* CTFindCompoundAction(uint32_t nameCrc);
// The registries as they stand (record 0 is the empty record).
const CTSimpleFunctionRecord* CTGetFunctionRegistry(int* count);
const CTSimpleFunctionRecord* CTGetActionRegistry(int* count);
// Installs the game's records beside the built-ins (sorted here). Records
// whose CRC is already present replace the present one. 0 when they do not fit.
int CTInstallFunctionRegistry(const CTSimpleFunctionRecord* records, int count);
int CTInstallActionRegistry(const CTSimpleFunctionRecord* records, int count);
// Back to the built-ins alone.
void CTResetRegistries();
// Installs a handler for a registered name; 0 when the name is not registered.
int CTSetConditionHandler(const char* name, CTConditionFunc handler);
int CTSetActionHandler(const char* name, CTActionFunc handler);

void CTFreeCompoundFunctions();
void CTFreeCompoundActions();
int CTDumpCompoundFunctions(char* buffer, int capacity);
int CTDumpCompoundActions(char* buffer, int capacity);

// Runs an action list: entries without a record are passed over.
void RunActionList(CTActionListEntry* entries, int count);
void CTFreeActionList(CTActionListEntry* entries, int count);

// ===========================================================================
// Condition nodes
// ===========================================================================

struct CTConditionOperand {
  int32_t kind;    // 0 simple function, 1 compound function, 2 nested
  int32_t negate;
  const CTSimpleFunctionRecord* record;
  const CTCompoundFunctionRecord* compound;
  CTFunctionActionParms* parms;
  CTConditionExpression* nested;
};
struct CTConditionExpression {
  int32_t op;      // 0 all, 1 any, 2 none, 3 exactly one, 4 more than N, 5 fewer than N, 6 exactly N
  int32_t n;
  int32_t count;
  int32_t negate;
  CTConditionOperand* operands;
};
int EvaluateConditionExpression(const CTConditionExpression* expression);
void FreeConditionExpression(CTConditionExpression* expression);

struct CTPrerequisite {
  uint32_t crc;
  CTWorldNode* node;
  int32_t requiredEnabled;
};

// Results of CTWorldNodeCondition::Evaluate.
enum : int {
  CTCOND_NOTFIRED = 0, CTCOND_REPEATARMED = 1, CTCOND_FIRED = 2, CTCOND_DELETED = 3,
  CTCOND_DISABLED = 4, CTCOND_LOOPED = 5,
};

class CTWorldNodeCondition : public CTWorldNodeEntity {
 public:
  CTWorldNodeCondition();
  ~CTWorldNodeCondition() override;
  void Load(CTWorld* world) override;
  void Resolve(CTWorld* world, int pass) override;
  void ForgetRemovedNodes() override;
  int Dump(char* buffer, int capacity) override;
  // One evaluation (CTCOND_*). A result of CTCOND_DELETED means the node is
  // gone: taken out of the level with its subtree (CTWorldSector::RemoveNode).
  int Evaluate();
  void ResetDelay();
  void ReadExpression(CTWorld* world, CTConditionExpression* expression);

  int32_t m_tick = 0;
  int32_t m_repeatPhase = 0;
  int32_t m_delayMode = 0;
  uint32_t m_delayFrames = 0;
  uint64_t m_delayTicks = 0;
  uint32_t m_delayStartFrame = 0;
  int64_t m_delayStartTicks = 0;
  uint64_t m_elapsed = 0;
  CTConditionExpression m_expression = {};
  int32_t m_actionCount = 0;
  CTActionListEntry* m_actions = nullptr;
  int32_t m_prerequisiteCount = 0;
  CTPrerequisite* m_prerequisites = nullptr;
  int32_t m_repeatMode = 0;
  int32_t m_repeatDelayMode = 0;
  int32_t m_repeatCount = 0;
  int32_t m_repeatsLeft = 0;
  uint32_t m_repeatDelayFrames = 0;
  uint64_t m_repeatDelayTicks = 0;
  int32_t m_loop = 0;
  int32_t m_deleteWhenDone = 0;
};

// ===========================================================================
// Built-in parameter blocks
// ===========================================================================

class CTNodeParms : public CTFunctionActionParms {
 public:
  CTNodeParms(const char* name, uint32_t proto) : CTFunctionActionParms(proto), m_name(name) {}
  void Read(CTWorld* world) override;
  const char* GetName() override { return m_name; }
  // The further operation of the one-node blocks: stores the found node.
  void ResolveSlot();
  void ForgetRemovedNodes() override;
  const char* m_name;
  uint32_t nodeCrc = 0;
  CTWorldNode* node = nullptr;
  int32_t value = 0;      // enable or show flag (EnableNode, ShowNode)
  bool hasValue = false;
};
class CTZarnelEventParms : public CTFunctionActionParms {
 public:
  CTZarnelEventParms() : CTFunctionActionParms(0xFFFFFFFFu) {}
  void Read(CTWorld* world) override;
  const char* GetName() override { return "ZarnelEvent"; }
  char message[32] = {};
  char argument[128] = {};
};
class CTDebugEchoParms : public CTFunctionActionParms {
 public:
  CTDebugEchoParms() : CTFunctionActionParms(0xFFFFFFFFu) {}
  void Read(CTWorld* world) override;
  const char* GetName() override { return "DebugEcho"; }
  int DumpMessage(const char* indentation, char* buffer, int capacity);
  char message[128] = {};
};
class CTPlaceNodeParms : public CTFunctionActionParms {
 public:
  CTPlaceNodeParms() : CTFunctionActionParms(0xC4D641D6u) {}
  void Read(CTWorld* world) override;
  void Resolve(CTWorld* world) override;
  void ForgetRemovedNodes() override;
  const char* GetName() override { return "PlaceNode"; }
  int DumpNodes(char* buffer, int capacity);
  CTNodeRef nodeToMove = {};
  CTNodeRef targetNode = {};
  uint8_t setOrientation = 0;
  uint8_t setScale = 0;
};

void ExecuteZarnelEvent(CTFunctionActionParms* parms);
void ExecuteDebugEcho(CTFunctionActionParms* parms);
void ExecutePlaceNode(CTFunctionActionParms* parms);
void ExecuteEnableNode(CTFunctionActionParms* parms);
void ExecuteResetCondition(CTFunctionActionParms* parms);
void ExecuteShowNode(CTFunctionActionParms* parms);
int EvaluateNodeEnabled(CTFunctionActionParms* parms);
int EvaluateNodeExists(CTFunctionActionParms* parms);
int EvaluateNodeVisible(CTFunctionActionParms* parms);
int EvaluateConditionIsExecuting(CTFunctionActionParms* parms);
