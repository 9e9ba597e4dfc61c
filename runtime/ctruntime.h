// Tovenar level runtime: the public contract.
//
// A level file ("%s.teb", text when it begins with '#', else typed binary
// tokens; version 28) is read by CTWorld::ParseTETFile into a world of sectors,
// each with a tree of nodes of 18 kinds. Every placed thing may carry a class
// object (one of the exported entity classes, CTEntityClass) holding the
// properties the file gives it. Condition nodes are ticked each frame by
// CTWorld::UpdateConditions and fire lists of registered actions.
//
// Start-up and shutdown (game start-up, once):
//   CTInstallEntityClasses / CTInstallFunctionRegistry / CTInstallActionRegistry
//       (the game's exported tables; game/tovenar does this for the game),
//   CTRuntimeInitialise(121), ... , CTRuntimeShutdown().
// Per level:
//   a CTWorld (or the game's subclass overriding CreateNode and CreateSector),
//   ParseTETFile, then UpdateConditions once a frame, then delete the world.
//
// Everything runs on the main thread; nothing here takes a lock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/kernel/zmaths.h"

struct ZPackage;
struct ZResource;
class CTWorld;
class CTWorldSector;
class CTWorldNode;
class CTEntityClass;
class CTFunctionActionParms;

// ===========================================================================
// Shared records
// ===========================================================================

// The 18 node kinds, in the order of their names in the level file.
enum CTNodeKind : int32_t {
  CTNODE_PROP = 0,
  CTNODE_DYNAMIC_DIRECTIONAL = 1,
  CTNODE_DYNAMIC_POINT = 2,
  CTNODE_DYNAMIC_SPOT = 3,
  CTNODE_SKYBOX = 4,
  CTNODE_SPLINE = 5,
  CTNODE_TRIGGER_BOX = 6,
  CTNODE_TRIGGER_SPHERE = 7,
  CTNODE_TRIGGER_PLANE = 8,
  CTNODE_TRIGGER_BEAM = 9,
  CTNODE_REFPOINT = 10,
  CTNODE_DUMMY = 11,
  CTNODE_CONDITION = 12,
  CTNODE_CAMERA = 13,
  CTNODE_LIGHT_MATRIX = 14,
  CTNODE_NODE = 15,
  CTNODE_ENTITYNODE = 16,
  CTNODE_HELPERNODE = 17,
  CTNODE_KINDCOUNT = 18,
};
// The kind's name as the level file writes it ("prop" ... "helpernode"); null outside 0-17.
const char* CTGetNodeKindName(int kind);

// A reference to a world node by name CRC; the node is filled at resolve time.
struct CTNodeRef {
  uint32_t crc;
  CTWorldNode* node;
};
// A reference to a sector by name CRC.
struct CTSectorRef {
  uint32_t crc;
  CTWorldSector* sector;
};
// A resource reference of a class property: bound by AddResourceRef.
struct CTResourceRef {
  uint32_t crc;
  ZResource* resource;
  uint32_t unused;
  int32_t type;  // ZRESOURCETYPE
};
struct CTColour {
  uint8_t r, g, b, a;
};
struct CTVector3 {
  float x, y, z;
};
// Shape values of the simulation classes: the floats, then two integers.
struct CTBoxValue {
  float x, y, z;
  int32_t a, b;
};
struct CTCylinderValue {
  float x, y;
  int32_t a, b;
};

// World flag bits.
enum : uint32_t {
  CTWORLD_OWNPACKAGES = 0x1,  // every sector has its own package
  CTWORLD_PARSEFAILED = 0x2,
  CTWORLD_PARSEENDED = 0x4,
};
// Node flag bits.
enum : uint32_t {
  CTNODE_VISIBLE = 0x1,
  CTNODE_ENABLED = 0x2,
  CTNODE_ALWAYSLOADED = 0x4,
  CTNODE_FILEFLAG3 = 0x8,
  CTNODE_RESOURCESLOADED = 0x10,
  // Taken out of the level with a condition that deleted itself: out of the
  // tree and the kind rings, switched off, kept until its sector goes.
  CTNODE_REMOVED = 0x20,
  // The placement cannot be inverted (a scale of 0, or values beyond a
  // float's range): a volume so placed has no inside.
  CTNODE_SINGULAR = 0x40,
};
// Sector flag bit 3: the sector named exactly "World".
enum : uint32_t { CTSECTOR_WORLD = 0x8 };
// Class object flag bits.
enum : uint32_t { CTCLASS_SHARED = 0x1, CTCLASS_KEPT = 0x2 };

// The level-file version this runtime reads.
constexpr int32_t CT_LEVEL_VERSION = 28;

// ===========================================================================
// Sprites of a sector
// ===========================================================================

struct CTSectorSprite {
  ZVector position;        // w = 1
  float size[3];           // handed to the sprite drawer in this order
  uint8_t values[2];
  int16_t enabled;         // written by the game's EnableSprite action only
  uint8_t colour[4];       // red, green, blue, alpha
  float depthOffset;
  uint32_t identifier;     // name CRC by which EnableSprite finds the sprite
};

struct CTSectorSpriteSet {
  CTSectorSprite* sprites;
  int32_t spriteCount;
  void* texture;           // ZTexture, bound by CTWorldSector::LoadResources
  uint32_t textureCrc;     // 0 = untextured
  int32_t blendMode;       // 4 = no blending
};

// ===========================================================================
// The world
// ===========================================================================

class CTWorld {
 public:
  CTWorld();
  virtual ~CTWorld();

  // Factories the game overrides. CreateNode must return a node of the kind
  // for every kind the level uses (the runtime's gives null outside 0-17).
  virtual CTWorldNode* CreateNode(int kind, const char* name, CTEntityClass* classObject);
  virtual CTWorldSector* CreateSector(const char* name, CTEntityClass* classObject);
  // Called once per resolve pass before the sectors are resolved.
  virtual void ResolvePass(int pass);
  virtual void DebugDraw(uint32_t drawFlags, uint32_t kindMask);

  // --- Loading -----------------------------------------------------------
  // Loads "path" from the package (or as a loose file) and parses it. The
  // world's name becomes the file name without folder and extension. 1 on
  // success; 0 when the file is missing, its version is not 28 or it is
  // malformed beyond recovery (logged). Call once per world.
  int ParseTETFile(const char* path, ZPackage* package, uint32_t options);
  // Parses an image in memory (size bytes; nothing beyond it is read).
  int ParseTETData(const void* image, uint32_t size, uint32_t options);

  // --- Token readers (also used by nodes, classes and parameter blocks) ---
  // The next token into buffer (capacity bytes, always terminated; longer
  // tokens are cut). Returns the token's length as stored.
  int ReadToken(char* buffer, int capacity);
  int32_t ReadInt();
  uint32_t ReadU32();
  float ReadFloat();
  void SkipToken();
  void SkipTokens(int count);
  // Reads n + 1 tokens (the last stays in buffer) and restores the position.
  void PeekToken(char* buffer, int capacity, int n);
  // Reads one class reference; the class object or null.
  static CTEntityClass* GetNextEntityClass(CTWorld* world, int readProperties);
  // Reads `count` action-list entries into `entries` (allocated by the caller).
  void ReadActionList(struct CTActionListEntry* entries, int count);
  // True once the data ran out or a record could not be read; readers stop.
  bool Failed() const { return (m_flags & CTWORLD_PARSEFAILED) != 0; }
  // Stops the parse with a message (used by readers on malformed data).
  void Fail(const char* what);
  // Bytes left to read; counts in the file are checked against it.
  uint32_t Remaining() const { return m_size - m_pos; }
  // Errors the reader met and read past (unknown kinds, classes, functions
  // and actions, tokens of the wrong type, records that do not match their
  // code): the world was built from what could be read. Counted for the
  // parse that ran last; a failed parse counts its failure too.
  int32_t ReadErrors() const { return m_readErrors; }
  // Logs a reader error (zkPrintError) and counts it.
  void ReadError(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // A count read from the file: 0 and a failed parse when it is negative or
  // larger than the data left could hold.
  int32_t CheckCount(int32_t count, const char* what);
  // A zero-filled array of `count` elements of `elementSize` bytes for a
  // count read from the file. When the byte size does not fit an allocation
  // the parse fails with a log line naming `what`; null then, and also when
  // no memory is left (the caller says so).
  void* AllocArray(int32_t count, size_t elementSize, const char* what);

  // --- Searches ------------------------------------------------------------
  CTWorldNode* FindNode(const char* name, CTWorldSector** sector = nullptr);
  CTWorldNode* FindNodeByCrc(uint32_t crc, CTWorldSector** sector = nullptr);
  CTWorldSector* FindSector(const char* name);
  CTWorldSector* FindSectorByCrc(uint32_t crc);

  // --- Resources, tick, debug ---------------------------------------------
  void SetResourcePath(const char* text);
  void LoadResources(ZPackage* package);
  void FreeResources();
  // The per-frame tick: evaluates every condition node whose tick flag is set.
  void UpdateConditions();
  // Debug text of every sector's kind rings and node tree into buffer.
  int DumpNodeTrees(char* buffer, int capacity);
  int DumpCompoundTables(char* buffer, int capacity);

  // --- State (read by the game) --------------------------------------------
  int32_t m_version = 0;
  uint32_t m_pos = 0;           // read position (offset into the image)
  int32_t m_sectorsRead = 0;
  int32_t m_line = 1;
  uint32_t m_binary = 0;
  char m_name[64];
  uint32_t m_flags = 0;
  int32_t m_sectorCount = 0;
  CTWorldSector** m_sectors = nullptr;  // m_sectorCount entries; unread ones are null
  CTWorldSector* m_worldSector = nullptr;
  void* m_spriteScratch = nullptr;      // one block holding the three pools
  int32_t m_scratchCount = 0;
  CTSectorSprite* m_nextSprite = nullptr;
  CTSectorSprite* m_spriteEnd = nullptr;
  CTSectorSpriteSet* m_nextSpriteSet = nullptr;
  CTSectorSpriteSet* m_spriteSetEnd = nullptr;
  char m_resourcePath[256];

  // Reader internals.
  const uint8_t* m_image = nullptr;
  uint32_t m_size = 0;
  int32_t m_depth = 0;          // nesting of node lists and expressions
  int32_t m_stall = 0;          // wrong-type binary tokens in a row
  int32_t m_readErrors = 0;
  // While the resolve pass runs: node name CRC -> first node in search order.
  struct NodeIndexEntry {
    uint32_t crc;
    CTWorldNode* node;
  };
  NodeIndexEntry* m_nodeIndex = nullptr;
  uint32_t m_nodeIndexMask = 0;
  // Logs a binary token of the wrong type (the position stays).
  void Unexpected(int type, const char* expecting);

 private:
  bool ReadWorldRecord();
  void BuildNodeIndex();
  bool ReadSectorRecord();
  bool ReadNodeList(CTWorldSector* sector, CTWorldNode* parent, int* previousKind);
  void ParseCompoundFunctions();
  void ParseCompoundActions();
  void SkipWhite();
  int ReadTextToken(char* buffer, int capacity);
  bool ReadTypeByte(int* type);
};

// The world whose parse started last (built-ins look nodes up in it); null
// when it was destroyed.
CTWorld* CTGetCurrentWorld();

// ===========================================================================
// Sectors
// ===========================================================================

class CTWorldSector {
 public:
  CTWorldSector();
  CTWorldSector(const char* name, CTEntityClass* classObject, CTWorld* world);
  virtual ~CTWorldSector();
  virtual void Resolve(int pass);

  CTWorldNode* FindNode(const char* name);
  CTWorldNode* FindNodeByCrc(uint32_t crc);
  void EvaluateManualConditions();
  // Link a node after `after` (none: at the end of the top-level ring) or as
  // the parent's last child; both append it to its kind ring and count it.
  void AddNode(CTWorldNode* node, CTWorldNode* after);
  void AddChildNode(CTWorldNode* node, CTWorldNode* parent);
  // Appends a node to its kind ring and counts it.
  void AddToKindRing(CTWorldNode* node);
  // Takes a node of this sector and its subtree out of the level: out of the
  // tree and the kind rings, each marked removed and switched off, and every
  // reference the level resolved to one of them cleared (in all the world's
  // sectors; in this one alone without a world), so that it counts as a node
  // that does not exist. The nodes stay in memory, inert, until the sector
  // goes: a pointer something else still holds reads a removed node, never
  // freed memory.
  void RemoveNode(CTWorldNode* node);
  // Takes a node out of its kind ring and lowers the count; a node that is
  // not in the ring is left alone.
  void RemoveFromKindRing(CTWorldNode* node);
  void LoadResources(ZPackage* package, uint32_t selection);
  void FreeResources(uint32_t selection);
  // "%s%s_%s" or "%s%s" (path, world name, sector name) in lower case; stores
  // and returns its case-sensitive CRC. buffer null: an internal one.
  uint32_t BuildResourceName(char* buffer, int capacity = 256);
  void DrawQuads(int setStates, int restoreStates);
  void UpdateNodeTransforms(CTWorldNode* ring, const ZVector* parentScale);

  char m_name[32];
  uint32_t m_nameCrc = 0;
  uint32_t m_resourceNameCrc = 0;
  uint32_t m_flags = 0;
  uint8_t m_colour1[3] = {0, 0, 0};
  uint8_t m_colour2[3] = {0, 0, 0};
  float m_values[2] = {0.0f, 0.0f};
  CTEntityClass* m_class = nullptr;
  ZMatrix m_transform;
  int32_t m_totalNodes = 0;
  CTWorldNode* m_firstNode = nullptr;
  CTWorldNode* m_kindFirst[CTNODE_KINDCOUNT] = {};
  int32_t m_kindCount[CTNODE_KINDCOUNT] = {};
  CTSectorSpriteSet* m_spriteSets = nullptr;
  int32_t m_spriteSetCount = 0;
  CTWorld* m_world = nullptr;
  CTWorldNode* m_removed = nullptr;  // ring of the removed subtrees' roots
};

// ===========================================================================
// Nodes
// ===========================================================================

class CTWorldNode {
 public:
  CTWorldNode();
  virtual ~CTWorldNode();
  virtual void DebugDraw();
  // Reads the node's record (the common record, then the kind's own fields).
  virtual void Load(CTWorld* world);
  // Debug text; returns the characters written.
  virtual int Dump(char* buffer, int capacity);
  virtual void Resolve(CTWorld* world, int pass);
  virtual void LoadResources(ZPackage* package);
  virtual void FreeResources();
  // Clears what this node resolved to a node now removed (its class object's
  // node references; a condition's prerequisites and parameter blocks too).
  virtual void ForgetRemovedNodes();

  void Unlink();
  // Searches this ring (and each node's subtree after it) pre-order.
  CTWorldNode* FindByCrc(uint32_t crc);
  void ResolveTree(CTWorld* world, int pass);
  void DrawDebug(uint32_t drawFlags);
  void DrawAxes(float length);
  void DrawNameLabel();
  int DumpTree(int indentation, char* buffer, int capacity);
  // Walks this ring as DumpTree does (class PreDump, then the node's subtree) without output.
  void WalkTree(int indentation);
  void SetName(const char* name);
  bool IsEnabled() const { return (m_flags & CTNODE_ENABLED) != 0; }
  bool IsVisible() const { return (m_flags & CTNODE_VISIBLE) != 0; }
  bool IsRemoved() const { return (m_flags & CTNODE_REMOVED) != 0; }
  // False when the world matrix cannot be inverted: the inverse is then no
  // placement at all and a volume so placed contains nothing.
  bool HasInverse() const { return (m_flags & CTNODE_SINGULAR) == 0; }

  char m_name[32];
  uint32_t m_nameCrc = 0;
  CTWorldNode* m_next;
  CTWorldNode* m_prev;
  CTWorldNode* m_parent = nullptr;
  CTWorldNode* m_firstChild = nullptr;
  uint32_t m_flags = 0;
  CTWorldNode* m_kindNext;
  CTWorldNode* m_kindPrev;
  CTWorldSector* m_sector = nullptr;
  ZVector m_position = {0, 0, 0, 1};
  ZVector m_scale = {1, 1, 1, 1};
  ZQuaternion m_rotation = {0, 0, 0, 1};
  ZMatrix m_worldMatrix;
  ZMatrix m_inverseWorldMatrix;
  int32_t m_kind = CTNODE_NODE;
  CTEntityClass* m_class = nullptr;
  uint32_t m_spare = 0;
  void* m_gameObject = nullptr;  // set by the game's node factory
  ZPackage* m_resourcePackage = nullptr;  // the package of the last LoadResources
};

class CTWorldNodeEntity : public CTWorldNode {
 public:
  CTWorldNodeEntity() { m_kind = CTNODE_ENTITYNODE; }
};
class CTWorldNodeHelper : public CTWorldNode {
 public:
  CTWorldNodeHelper() { m_kind = CTNODE_HELPERNODE; }
};
class CTWorldNodeDummy : public CTWorldNode {
 public:
  CTWorldNodeDummy() { m_kind = CTNODE_DUMMY; }
};
class CTWorldNodeRefPoint : public CTWorldNodeEntity {
 public:
  CTWorldNodeRefPoint() { m_kind = CTNODE_REFPOINT; }
};

// Makes a new node of one of the 18 kinds (null outside 0-17 or when the heap is exhausted).
CTWorldNode* CTCreateNodeOfKind(int kind);
// Custom node factories, named in node records. 0 when the 256 places are taken.
typedef CTWorldNode* (*CTNodeFactory)();
int CTRegisterNodeClassFactory(const char* name, CTNodeFactory factory);
CTNodeFactory CTFindNodeClassFactory(uint32_t nameCrc);
void CTClearNodeClassFactories();
// The font of the debug name labels (null: no labels).
void CTSetDebugFont(void* font);

// ===========================================================================
// Entity classes (the class base; the per-class tables are data)
// ===========================================================================

// How one property is stored and read.
enum CTPropKind : uint8_t {
  CTPROP_INT32, CTPROP_INT16, CTPROP_UINT16, CTPROP_INT8, CTPROP_UINT8,
  CTPROP_BIT,       // one bit of a 32-bit flag word
  CTPROP_U32,       // a name CRC
  CTPROP_FLOAT,
  CTPROP_RADIUS,    // a float dumped as "[radius=%13f]"
  CTPROP_STRING,    // character array of `size` bytes
  CTPROP_COLOUR,    // four integer tokens into r, g, b, a
  CTPROP_VECTOR,    // three float tokens
  CTPROP_RESOURCE,  // u32 CRC and integer type
  CTPROP_NODE,      // u32 node name CRC
  CTPROP_BOX,       // three floats and two integers
  CTPROP_CYLINDER,  // two floats and two integers
};
// Interpolation rule of a property.
enum CTLerpKind : uint8_t { CTLERP_NO, CTLERP_YES, CTLERP_RED, CTLERP_X };

struct CTPropertyDesc {
  const char* name;
  uint8_t kind;          // CTPropKind
  uint8_t lerp;          // CTLerpKind
  uint8_t bit;           // CTPROP_BIT: bit index in the word
  uint8_t role;          // CTPROPROLE_*
  uint8_t code;          // the tool's type code (own properties); the contents CRC is the CRC of these
  uint16_t offset;       // of the field (the flag word for bits) in the object
  uint16_t size;         // CTPROP_STRING: array size
  int32_t defInt;        // integers, bits, u32, node CRC; colour: alpha; resource: type
  float defFloat[3];     // floats, vectors, box and cylinder floats
};
enum : uint8_t {
  CTPROPROLE_OWN = 0,          // read, defaulted, copied, dumped, lerped
  CTPROPROLE_DEFAULT = 1,      // a default that differs from the parent: SetDefaults and Copy only
  CTPROPROLE_REPEAT = 2,       // a parent's property read again into the same field
  CTPROPROLE_REPEATNOREAD = 3, // a parent's property defaulted and copied again, not read
};

struct CTClassInfo {
  const char* className;     // the name the level file uses
  int32_t typeId;
  int32_t parentType;        // -1: none
  uint32_t contentsCrc;
  uint32_t headerFlags;      // 2 for the kept classes
  uint32_t listedNameCrc;    // the catalogue's value (0 when given "by rule")
  int32_t listedTokens;      // the catalogue's property-token total (-1 when not listed)
  uint32_t kit;              // 1: a runtime-kit class (no Dump, no Lerp, Copy does nothing)
  const CTPropertyDesc* props;
  int32_t propCount;
  CTEntityClass* (*construct)();  // header constructor only (no defaults)
};

class CTEntityClass {
 public:
  explicit CTEntityClass(const CTClassInfo* info);
  virtual ~CTEntityClass();
  virtual void Read(CTWorld* world);
  virtual CTEntityClass* Create();
  virtual void PreDump(void* argument);
  virtual void Resolve(CTWorld* world, int pass);
  virtual int IsSubclassOf(int typeId);
  // Binds the resource properties from the package on the first reference
  // (or when they are unbound); 1 when this call bound them.
  virtual int AddResourceRef(ZPackage* package);
  // Drops a reference made with that package; the last one unbinds them. A
  // shared object used in several sectors also lets them go while others
  // still hold it when the package they came from is the one released (its
  // sector streams out): they are bound anew by the next reference, never
  // left pointing into a package that is gone. 1 when this call unbound them.
  virtual int ReleaseResourceRef(ZPackage* package);
  virtual void SetDefaults();
  virtual void Copy(const CTEntityClass* source);
  virtual int Dump(char* buffer, int capacity);
  virtual void Lerp(const CTEntityClass* a, const CTEntityClass* b, float t);
  // Empties every node reference resolved to a node now removed.
  void ForgetRemovedNodes();
  // A new object of the same class made with defaults (shared flag set).
  CTEntityClass* CreateWithDefaults();

  int32_t m_refCount = 0;
  ZPackage* m_resourcePackage = nullptr;  // where the resource properties were bound from
  bool m_resourcesBound = false;
  const char* m_className;
  uint32_t m_nameCrc;
  uint32_t m_flags;
  int32_t m_typeId;
  uint32_t m_contentsCrc;
  const CTClassInfo* m_info;
};

// The number of property tokens a class's Read consumes (its parents' included).
int CTCountPropertyTokens(const CTClassInfo* info);
// The class table: entry [type id] of every installed class (null when empty).
const CTClassInfo* CTGetClassInfo(int typeId);
// The type id of the class with that name CRC (searched from type 0 up
// through the class count), or -1.
int CTFindEntityClassType(uint32_t nameCrc);
// Installs class infos by their type ids (the runtime installs its own at
// start-up; the game installs its exported classes before CTRuntimeInitialise).
void CTInstallEntityClasses(const CTClassInfo* const* infos, int count);
// The factory: a new object of the type with its defaults and the shared flag
// set; null for an empty entry or an exhausted heap.
CTEntityClass* CTCreateEntityClass(int typeId);
CTEntityClass* CTGetSharedClassInstance(int typeId);

// The null class (type 0).
class CECEntityClassNULL : public CTEntityClass {
 public:
  CECEntityClassNULL();
};

// Runtime start-up: stores the class count (at most 121) and makes the kept
// shared instances. 1 on success.
int CTRuntimeInitialise(int classCount);
void CTRuntimeShutdown();
int CTGetClassCount();
void ResetSharedEntityClassInstances();
// Deletes the shared instances (all: also the kept ones).
void CTDeleteSharedClassInstances(int all);

// Clocks of condition delays. The defaults are the display's frame counter
// and the engine clock; tests inject their own. ticksPerSecond 0 keeps the
// engine's.
typedef uint32_t (*CTFrameClock)();
typedef int64_t (*CTTickClock)();
void CTSetClocks(CTFrameClock frames, CTTickClock ticks, int64_t ticksPerSecond);
uint32_t CTGetFrameCounter();
int64_t CTGetTicks();
int64_t CTGetTicksPerSecond();
