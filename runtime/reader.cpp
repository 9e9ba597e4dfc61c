// The level reader: sections, the world record, sector records, node lists
// and class references.
#include <cstdio>
#include <cstring>

#include "engine/kernel/zfiles.h"
#include "engine/kernel/zkernel.h"
#include "runtime/runtime_internal.h"

namespace {

// CRCs of the kind names, filled by ParseTETData before any record is read and compared with each
// node's kind in ReadNodeList.
uint32_t gKindNameCrc[CTNODE_KINDCOUNT];

// strncpy writes no terminator when the text fills the space, so the last byte is set by hand. The
// capacity must be at least 1.
void CopyName(char* out, int capacity, const char* in) {
  std::strncpy(out, in, static_cast<size_t>(capacity - 1));
  out[capacity - 1] = 0;
}

}  // namespace

// Loads the whole file into memory, parses it and frees it again. ParseTETData clears m_image on
// every way out, so the reader holds no pointer into the image when it is released. Returns 0 when
// loading or parsing fails.
int CTWorld::ParseTETFile(const char* path, ZPackage* package, uint32_t options) {
  // The world's name: the file name without folder and extension.
  const char* base = std::strrchr(path, '\\');
  base = base ? base + 1 : path;
  CopyName(m_name, sizeof m_name, base);
  if (char* dot = std::strrchr(m_name, '.')) *dot = 0;
  int size = 0;
  void* image = zkLoadFileByName(package, path, nullptr, &size, nullptr, 0);
  if (!image) {
    zkPrintError("ParseTETFile: *** Could not load file '%s' ***\n", path);
    return 0;
  }
  int64_t start = zkGetTicks();
  int result = ParseTETData(image, static_cast<uint32_t>(size), options);
  zkPrintf("CTWorld::ParseTETFile() parsed '%s' in %.2f ms\n", path,
               static_cast<double>(zkTicksToMs(zkGetElapsedTicks(start, zkGetTicks()))));
  // An image inside a memory-resident package belongs to the package.
  if (!package || !(package->id & ZPACKAGE_RESIDENT)) zkHeapFree(image);
  return result;
}

// Reads the version, then records until "end", and finally turns stored names into pointers.
// Records refer to each other by CRC, so nothing can be resolved until all sectors are in. Returns
// 1 on success. After a failure the sectors read so far stay in the table, unresolved.
int CTWorld::ParseTETData(const void* image, uint32_t size, uint32_t /*options*/) {
  m_image = static_cast<const uint8_t*>(image);
  m_size = image ? size : 0;
  m_pos = 0;
  m_stall = 0;
  m_depth = 0;
  m_readErrors = 0;
  // A leading '#' marks a text level; anything else, an empty image included, is read as binary.
  // The first ReadInt already depends on this.
  m_binary = (m_size == 0 || m_image[0] != '#') ? 1u : 0u;
  CTSetCurrentWorld(this);
  CTFreeCompoundFunctions();
  CTFreeCompoundActions();

  const uint32_t kWorld = zkStringCRC("world"), kSector = zkStringCRC("sector");
  const uint32_t kGlobal = zkStringCRC("globalclasses"), kEnd = zkStringCRC("end");
  const uint32_t kCompoundFunctions = zkStringCRC("compoundfunctions");
  const uint32_t kCompoundActions = zkStringCRC("compoundactions");
  m_flags &= ~CTWORLD_PARSEFAILED;
  m_line = 1;
  for (int k = 0; k < CTNODE_KINDCOUNT; ++k) gKindNameCrc[k] = zkStringCRCNoCase(CTGetNodeKindName(k));

  m_version = ReadInt();
  // Any other version stops here, before a record is read, because the meaning of the tokens that
  // follow depends on the version.
  if (m_version != CT_LEVEL_VERSION) {
    m_flags |= CTWORLD_PARSEFAILED | CTWORLD_PARSEENDED;
    ReadError("CTWorld::ParseTETData() - *** Incompatible TET file version (file is v%d, code is v%d)***\n",
                 m_version, CT_LEVEL_VERSION);
    m_image = nullptr;
    return 0;
  }
  bool ended = false;
  while (!Failed() && !ended) {
    char token[128];
    ReadToken(token, sizeof token);
    if (Failed()) break;
    uint32_t crc = zkStringCRC(token);
    if (crc == kWorld) {
      ReadWorldRecord();
    } else if (crc == kSector) {
      ReadSectorRecord();
    } else if (crc == kGlobal) {
      for (;;) {
        char peek[64];
        // GetNextEntityClass consumes the name and returns null for an unknown class as well as
        // for the end mark. The name is therefore peeked first, and only "<noentclass>" ends the
        // list, so an unknown class doesn't cut it short.
        PeekToken(peek, sizeof peek, 0);
        CTEntityClass* cls = GetNextEntityClass(this, 1);
        (void)cls;  // shared instances stay in the shared table; a mode-1 object has no owner
        if (cls && !(cls->m_flags & CTCLASS_SHARED)) delete cls;
        if (Failed() || std::strcmp(peek, "<noentclass>") == 0) break;
      }
    } else if (crc == kCompoundFunctions) {
      ParseCompoundFunctions();
    } else if (crc == kCompoundActions) {
      ParseCompoundActions();
    } else if (crc == kEnd) {
      ended = true;
    } else {
      // An unknown token is reported and the loop tries the next one; only Failed() stops the
      // parse.
      ReadError("*** Unexpected TET token '%s' at line %d ***\n", token, m_line);
    }
  }
  if (Failed()) {
    m_flags |= CTWORLD_PARSEENDED;
    m_image = nullptr;
    return 0;
  }
  // Resolve pass 0: stored name CRCs become nodes and sectors. The searches
  // of the pass go through an index of the finished trees (same answers as
  // the pre-order walk: the first node of each name wins).
  BuildNodeIndex();
  ResolvePass(0);
  // The table is as long as the world record announced, so it has empty slots when fewer sector
  // records came.
  for (int s = 0; s < m_sectorCount; ++s) {
    CTWorldSector* sector = m_sectors[s];
    if (!sector) continue;
    sector->Resolve(0);
    if (sector->m_firstNode) sector->m_firstNode->ResolveTree(this, 0);
  }
  CTResolveCompoundTables(this);
  // The index goes only after the compound tables have been resolved too. It holds bare node
  // pointers, which would not follow later changes to the trees.
  zkHeapFree(m_nodeIndex);
  m_nodeIndex = nullptr;
  m_flags |= CTWORLD_PARSEENDED;
  m_image = nullptr;
  return 1;
}

namespace {

// Enters a ring and its subtrees in pre-order into an open hash table: a taken slot with another
// CRC moves the search to the next slot. An entry with the same CRC is left alone, so the first
// node of a name wins. The probing ends only because the table always has a free slot.
void IndexTree(CTWorldNode* ring, CTWorld::NodeIndexEntry* index, uint32_t mask) {
  CTWorldNode* node = ring;
  do {
    uint32_t at = (node->m_nameCrc * 2654435761u) & mask;
    while (index[at].node && index[at].crc != node->m_nameCrc) at = (at + 1) & mask;
    if (!index[at].node) index[at] = {node->m_nameCrc, node};
    if (node->m_firstChild) IndexTree(node->m_firstChild, index, mask);
    node = node->m_next;
  } while (node != ring);
}

}  // namespace

void CTWorld::BuildNodeIndex() {
  // Counts nodes through the sectors' kind counters, so these must agree with the trees that
  // IndexTree walks.
  uint32_t nodes = 0;
  for (int s = 0; s < m_sectorCount; ++s)
    if (m_sectors[s])
      for (int k = 0; k < CTNODE_KINDCOUNT; ++k) nodes += static_cast<uint32_t>(m_sectors[s]->m_kindCount[k]);
  // The capacity is a power of two, so that capacity - 1 works as a mask, and at least twice the
  // node count, so that the table is never more than half full. 100 nodes need 200 slots and get
  // 256.
  uint32_t capacity = 16;
  while (capacity < nodes * 2) capacity <<= 1;
  m_nodeIndex = static_cast<NodeIndexEntry*>(
      zkHeapAllocFill(capacity * sizeof(NodeIndexEntry), 0, __FILE__, __LINE__, CT_HEAP_ARRAY));
  if (!m_nodeIndex) return;  // the searches walk the trees instead
  m_nodeIndexMask = capacity - 1;
  for (int s = 0; s < m_sectorCount; ++s)
    if (m_sectors[s] && m_sectors[s]->m_firstNode) IndexTree(m_sectors[s]->m_firstNode, m_nodeIndex, m_nodeIndexMask);
}

// Reads the world's settings, allocates the sprite pools and makes an empty sector table. The
// sector records that follow draw on both, so this record has to come before them. A repeated
// world record replaces the pools and deletes the earlier sectors.
bool CTWorld::ReadWorldRecord() {
  m_flags &= ~CTWORLD_OWNPACKAGES;
  if (ReadInt() & 1) m_flags |= CTWORLD_OWNPACKAGES;
  for (int i = 0; i < 3; ++i) ReadInt();
  int32_t a = CheckCount(ReadInt(), "sprite scratch");
  int32_t b = CheckCount(ReadInt(), "sprite");
  int32_t c = CheckCount(ReadInt(), "sprite set");
  if (Failed()) return false;
  // A sprite record is 14 tokens and a set record 3, each at least two bytes:
  // pools larger than the rest of the file could fill are refused.
  if (static_cast<uint64_t>(b) * 28 > Remaining() || static_cast<uint64_t>(c) * 6 > Remaining()) {
    Fail("sprite pools larger than the file could fill");
    return false;
  }
  zkHeapFree(m_spriteScratch);
  m_spriteScratch = nullptr;
  m_nextSprite = m_spriteEnd = nullptr;
  m_nextSpriteSet = m_spriteSetEnd = nullptr;
  m_scratchCount = 0;
  // Without scratch space there are no pools at all, even if b and c are above 0. ReadSectorRecord
  // then reads the sprites and drops them.
  if (a != 0) {
    // Scratch space for the vertices of the most sprites that can be drawn at once.
    int32_t scratch = a < b ? a : b;
    // Each pool starts on a 16-byte boundary (the set records hold pointers).
    auto round16 = [](size_t n) { return (n + 15) & ~static_cast<size_t>(15); };
    const size_t scratchBytes = round16(static_cast<size_t>(scratch) * 6 * CT_SPRITE_VERTEX_BYTES);
    const size_t spriteBytes = round16(static_cast<size_t>(b) * sizeof(CTSectorSprite));
    size_t bytes = scratchBytes + spriteBytes + static_cast<size_t>(c) * sizeof(CTSectorSpriteSet);
    // One block holds all three pools in the order scratch, sprites, sets. Freeing m_spriteScratch
    // thus frees them all, and the other pointers must never be freed by themselves.
    void* block = bytes ? AllocArray(1, bytes, "sprite pool") : nullptr;
    if (bytes && !block) {
      Fail("no memory for the sprite pools");
      return false;
    }
    m_spriteScratch = block;
    m_scratchCount = scratch;
    uint8_t* at = static_cast<uint8_t*>(block) + scratchBytes;
    m_nextSprite = reinterpret_cast<CTSectorSprite*>(at);
    m_spriteEnd = m_nextSprite + b;
    m_nextSpriteSet = reinterpret_cast<CTSectorSpriteSet*>(at + spriteBytes);
    m_spriteSetEnd = m_nextSpriteSet + c;
  }
  ReadFloat();
  int32_t pairs = CheckCount(ReadInt(), "name pair");
  for (int i = 0; i < pairs && !Failed(); ++i) {
    // The pairs are read only to move past them; nothing is stored.
    ReadU32();
    SkipToken();
  }
  int32_t sectors = CheckCount(ReadInt(), "sector");
  if (Failed()) return false;
  // Old sectors are deleted before their table is freed, and count and pointer are reset at once,
  // so that a failed allocation below leaves an empty table rather than a stale one.
  for (int s = 0; s < m_sectorCount; ++s) delete m_sectors[s];
  zkHeapFree(m_sectors);
  m_sectors = nullptr;
  m_sectorCount = 0;
  m_worldSector = nullptr;
  if (sectors > 0) {
    m_sectors = static_cast<CTWorldSector**>(AllocArray(sectors, sizeof(CTWorldSector*), "sector"));
    if (!m_sectors) {
      Fail("no memory for the sector table");
      return false;
    }
    m_sectorCount = sectors;
  }
  m_sectorsRead = 0;
  return true;
}

// Reads one sector: name, class, settings, sprite sets and node tree. Until CreateSector succeeds
// the class belongs to this method, which deletes it on each early return unless it is shared.
bool CTWorld::ReadSectorRecord() {
  char name[32];
  ReadToken(name, sizeof name);
  CTEntityClass* cls = GetNextEntityClass(this, 1);
  if (Failed()) {
    if (cls && !(cls->m_flags & CTCLASS_SHARED)) delete cls;
    return false;
  }
  if (m_sectorsRead >= m_sectorCount) {
    // More sector records than the world record announced: the sector table
    // has no place for it.
    if (cls && !(cls->m_flags & CTCLASS_SHARED)) delete cls;
    Fail("more sectors than the world record announced");
    return false;
  }
  CTWorldSector* sector = CreateSector(name, cls);
  if (!sector) {
    if (cls && !(cls->m_flags & CTCLASS_SHARED)) delete cls;
    Fail("could not create a sector");
    return false;
  }
  sector->m_flags = 0;
  // The sector enters the table before the rest is read, so after a later failure it still belongs
  // to the world and goes with it.
  m_sectors[m_sectorsRead++] = sector;
  if (std::strcmp(name, "World") == 0) {
    m_worldSector = sector;
    sector->m_flags |= CTSECTOR_WORLD;
  }
  for (int i = 0; i < 3; ++i) sector->m_colour1[i] = static_cast<uint8_t>(ReadInt());
  if (ReadInt() & 1) sector->m_flags |= 0x2;
  if (ReadInt() & 1) sector->m_flags |= 0x4;
  for (int i = 0; i < 3; ++i) sector->m_colour2[i] = static_cast<uint8_t>(ReadInt());
  sector->m_values[0] = ReadFloat();
  sector->m_values[1] = ReadFloat();
  if (ReadInt() & 1) sector->m_flags |= 0x1;
  if (ReadInt() & 1) sector->m_flags |= 0x10;
  if (ReadInt() & 1) sector->m_flags |= 0x20;

  int32_t sets = CheckCount(ReadInt(), "sprite set");
  bool overrun = false;
  // Points at the first set this sector may take. Sets are handed out one after another, so the
  // sector's sets are contiguous and a start and a count describe them; the pointer is cleared
  // below if none was taken.
  if (sets > 0) sector->m_spriteSets = m_nextSpriteSet;
  for (int g = 0; g < sets && !Failed(); ++g) {
    // A set beyond the pool is read into this local record instead, since its tokens must be
    // consumed to reach the nodes behind it.
    CTSectorSpriteSet scratchSet;
    CTSectorSpriteSet* set = &scratchSet;
    if (m_nextSpriteSet && m_nextSpriteSet < m_spriteSetEnd) {
      set = m_nextSpriteSet++;
      ++sector->m_spriteSetCount;
    } else {
      overrun = true;
    }
    int32_t n = CheckCount(ReadInt(), "sprite");
    set->spriteCount = 0;
    // The sprites of a set also lie one after another, starting at the next free one.
    set->sprites = m_nextSprite;
    set->textureCrc = ReadU32();
    set->texture = nullptr;
    set->blendMode = ReadInt();
    for (int i = 0; i < n && !Failed(); ++i) {
      CTSectorSprite scratchSprite;
      CTSectorSprite* sprite = &scratchSprite;
      // A dropped set must not take sprites from the pool: no kept set would refer to them, and
      // they would be missing for later sectors.
      if (set != &scratchSet && m_nextSprite && m_nextSprite < m_spriteEnd) {
        sprite = m_nextSprite++;
        ++set->spriteCount;
      } else {
        overrun = true;
      }
      sprite->position.x = ReadFloat();
      sprite->position.y = ReadFloat();
      sprite->position.z = ReadFloat();
      sprite->position.w = 1.0f;
      for (float& f : sprite->size) f = ReadFloat();
      for (uint8_t& v : sprite->values) v = static_cast<uint8_t>(ReadInt());
      sprite->enabled = 1;
      for (uint8_t& c : sprite->colour) c = static_cast<uint8_t>(ReadInt());
      sprite->depthOffset = ReadFloat();
      sprite->identifier = ReadU32();
    }
  }
  if (overrun)
    ReadError("CTWorld::ParseTETData() - *** sector '%s' has more sprites than the world's pools; the rest are "
                 "dropped ***\n",
                 name);
  if (sector->m_spriteSetCount == 0) sector->m_spriteSets = nullptr;

  sector->m_totalNodes = ReadInt();
  // A total of 0 means that no node list follows in the file, so trying to read one would consume
  // the next record.
  if (sector->m_totalNodes == 0 || Failed()) return !Failed();
  int previousKind = -1;
  if (!ReadNodeList(sector, nullptr, &previousKind)) return false;
  const ZVector unit = {1.0f, 1.0f, 1.0f, 1.0f};
  // Transforms are worked out once the whole tree is linked, starting from the sector's first node
  // with a scale of 1.
  sector->UpdateNodeTransforms(sector->m_firstNode, &unit);
  return true;
}

// Reads a count and then that many nodes, calling itself for the children of each. Without a
// parent the nodes go to the top level of the sector. From the depth check on, every way out
// lowers m_depth again, which is why failures in the loop use break and not return.
bool CTWorld::ReadNodeList(CTWorldSector* sector, CTWorldNode* parent, int* /*unused*/) {
  if (++m_depth > CT_MAX_DEPTH) {
    Fail("node lists nested too deeply");
    --m_depth;
    return false;
  }
  int32_t count = CheckCount(ReadInt(), "node");
  int previousKind = -1;  // the kind of the previous node of this list
  for (int i = 0; i < count && !Failed(); ++i) {
    char kindName[64], name[32], factoryName[64];
    ReadToken(kindName, sizeof kindName);
    uint32_t kindCrc = zkStringCRCNoCase(kindName);
    int kind = -1;
    for (int k = 0; k < CTNODE_KINDCOUNT; ++k)
      if (gKindNameCrc[k] == kindCrc) kind = k;
    if (kind < 0) {
      // An unknown kind keeps the previous node's; the first of a list becomes a plain node.
      kind = previousKind >= 0 ? previousKind : CTNODE_NODE;
      ReadError("CTWorld::ParseTETData() - *** Unknown node kind '%s' at line %d, read as '%s' ***\n", kindName, m_line,
                CTGetNodeKindName(kind));
    }
    // The replacement kind is remembered too, so several unknown kinds in a row all take the kind
    // of the last known node.
    previousKind = kind;
    ReadToken(name, sizeof name);
    CTEntityClass* cls = nullptr;
    // A dummy has no class entry in the file; asking for one would swallow its factory name.
    if (kind != CTNODE_DUMMY) {
      cls = GetNextEntityClass(this, 1);
      if (Failed()) {
        if (cls && !(cls->m_flags & CTCLASS_SHARED)) delete cls;
        break;
      }
    }
    ReadToken(factoryName, sizeof factoryName);
    CTWorldNode* node = nullptr;
    if (factoryName[0]) {
      if (CTNodeFactory factory = CTFindNodeClassFactory(zkStringCRC(factoryName)))
        node = factory();
      else
        ReadError("*** WARNING: Could not find node class factory '%s' - has it been registered? ***\n", factoryName);
    }
    // Also the fallback when the named factory is not registered or returns null: the node is then
    // built from its kind.
    if (!node) node = CreateNode(kind, name, cls);
    if (!node) {
      if (cls && !(cls->m_flags & CTCLASS_SHARED)) delete cls;
      Fail("could not create a node");
      break;
    }
    node->m_sector = sector;
    // From here the node owns the class and its destructor deletes a private one, so the failure
    // paths below must not delete it again.
    node->m_class = cls;
    node->SetName(name);
    if (parent)
      sector->AddChildNode(node, parent);
    else
      sector->AddNode(node, nullptr);
    // The node is linked before it loads. If Load fails, the node is already part of the tree and
    // is freed with it.
    node->Load(this);
    if (Failed()) break;
    // A non-zero number says that a child list follows directly, before the next node of this
    // list.
    if (ReadInt() != 0) {
      if (!ReadNodeList(sector, node, nullptr)) break;
    }
  }
  --m_depth;
  return !Failed();
}

// Reads a class entry: name, mode, contents CRC, token count, then properties. Null comes back for
// "<noentclass>", a read failure, an unknown class or a failed creation. The caller owns the
// result unless CTCLASS_SHARED is set.
CTEntityClass* CTWorld::GetNextEntityClass(CTWorld* world, int readProperties) {
  char name[64];
  world->ReadToken(name, sizeof name);
  if (std::strcmp(name, "<noentclass>") == 0 || world->Failed()) return nullptr;
  int32_t mode = world->ReadInt();
  uint32_t fileCrc = world->ReadU32();
  int32_t tokens = world->ReadInt();
  if (world->Failed()) return nullptr;
  uint32_t nameCrc = zkStringCRCNoCase(name);
  int type = CTFindEntityClassType(nameCrc);
  if (type < 0) {
    world->ReadError("CTWorld::GetNextEntityClass - *** unknown entity class '%s' at line %d ***\n", name,
                     world->m_line);
    // The token count lets the reader step over properties it can't interpret and carry on at the
    // next entry.
    world->SkipTokens(tokens);
    return nullptr;
  }
  CTEntityClass* object;
  // Mode 1 makes a new private object. Any other mode uses the one shared instance of the type,
  // created on first use and entered in the shared table.
  if (mode == 1) {
    object = CTCreateEntityClass(type);
    if (object) object->m_flags &= ~(CTCLASS_SHARED | CTCLASS_KEPT);
  } else {
    object = CTGetSharedClassInstance(type);
    if (!object) {
      object = CTCreateEntityClass(type);
      if (object) {
        object->m_flags = (object->m_flags & ~CTCLASS_KEPT) | CTCLASS_SHARED;
        CTSetSharedClassInstance(type, object);
      }
    }
  }
  if (!object) {
    world->SkipTokens(tokens);
    return nullptr;
  }
  // Mode 2 also reads properties into the shared instance, so a later entry of the same type
  // overwrites them for all its users. For modes other than 1 and 2 nothing is read or skipped.
  if (readProperties && (mode == 1 || mode == 2)) {
    // The properties are read by the layout built into the class, so they are used only when the
    // file was written for the same layout. Otherwise the object gets its defaults and the tokens
    // are skipped.
    if (fileCrc == object->m_contentsCrc) {
      object->Read(world);
    } else {
      world->ReadError("*** CTWorld::GetNextEntityClass - ENTITY CLASS CONTENTS INTEGRITY CHECK FAILED ON CLASS '%s' at "
                       "line %d (class crc 0x%08x, tet crc 0x%08x) - default properties will be used for this class "
                       "instance until the the code headers are re-exported ***\n",
                       name, world->m_line, object->m_contentsCrc, fileCrc);
      object->SetDefaults();
      world->SkipTokens(tokens);
    }
  }
  return object;
}

// Gives null for a kind out of range. The order must match the CTNODE_ values, and since
// ParseTETData hashes these names to recognise kinds in level files, changing a spelling makes
// existing levels read that kind as unknown.
const char* CTGetNodeKindName(int kind) {
  static const char* const kNames[CTNODE_KINDCOUNT] = {
      "prop",           "dynamic_directional", "dynamic_point", "dynamic_spot", "skybox",       "spline",
      "trigger_box",    "trigger_sphere",      "trigger_plane", "trigger_beam", "refpoint",     "dummy",
      "condition",      "camera",              "light_matrix",  "node",         "entitynode",   "helpernode"};
  return kind >= 0 && kind < CTNODE_KINDCOUNT ? kNames[kind] : nullptr;
}
