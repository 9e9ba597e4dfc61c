// The entity class base. Every exported class is described by a table of its
// properties (CTClassInfo); the operations of the pattern (read, defaults,
// copy, dump, interpolation, resolution and resource references) walk the
// class's chain of tables from the root ancestor to the class itself.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "engine/kernel/zkernel.h"
#include "engine/kernel/zresource.h"
#include "runtime/runtime_internal.h"

namespace {

// Type ids run from 0 to 120 and index the three tables below directly, so each id must be checked
// against this before use.
constexpr int kMaxClasses = 121;
// The longest ancestry Chain will follow; callers must pass it an array of this size.
constexpr int kMaxChain = 12;

// Indexed by type id, null where no class is installed. The tables are pointed to, not copied, so
// they must outlive their use here.
const CTClassInfo* gInfos[kMaxClasses];
uint32_t gNameCrcs[kMaxClasses];  // the name CRC of each installed class
// One ready-made object per type id, or null. CTDeleteSharedClassInstances deletes what is in
// here, so the slots own their objects.
CTEntityClass* gShared[kMaxClasses];
int gClassCount = kMaxClasses;

// The chain root first; returns its length.
int Chain(const CTClassInfo* info, const CTClassInfo** chain) {
  const CTClassInfo* reversed[kMaxChain];
  int n = 0;
  // The walk goes from the class up to its ancestors and stops at a parent id out of range or not
  // installed. For class 7 with parent 3, which has no parent, reversed is {7, 3} and the result
  // {3, 7}.
  while (info && n < kMaxChain) {
    reversed[n++] = info;
    info = (info->parentType >= 0 && info->parentType < kMaxClasses) ? gInfos[info->parentType] : nullptr;
  }
  for (int i = 0; i < n; ++i) chain[i] = reversed[n - 1 - i];
  return n;
}

template <class T>
T Get(const CTEntityClass* object, const CTPropertyDesc& p, int index = 0) {
  T value;
  // Copying the bytes reads a field at any offset without relying on its alignment or declared
  // type. The index counts elements of T, so index 2 of a float vector lies 8 bytes past p.offset.
  std::memcpy(&value, reinterpret_cast<const uint8_t*>(object) + p.offset + index * sizeof(T), sizeof(T));
  return value;
}

template <class T>
void Put(CTEntityClass* object, const CTPropertyDesc& p, T value, int index = 0) {
  std::memcpy(reinterpret_cast<uint8_t*>(object) + p.offset + index * sizeof(T), &value, sizeof(T));
}

uint8_t* At(CTEntityClass* object, const CTPropertyDesc& p) { return reinterpret_cast<uint8_t*>(object) + p.offset; }
const uint8_t* At(const CTEntityClass* object, const CTPropertyDesc& p) {
  return reinterpret_cast<const uint8_t*>(object) + p.offset;
}

// Bytes a property occupies (bits: none of their own).
int FieldBytes(const CTPropertyDesc& p) {
  // CopyProperty is the one user, and it deals with bits and strings before asking. A box is three
  // floats and two 32-bit integers, 12 + 8 = 20 bytes; a cylinder has two floats, 8 + 8 = 16.
  switch (p.kind) {
    case CTPROP_INT16: case CTPROP_UINT16: return 2;
    case CTPROP_INT8: case CTPROP_UINT8: return 1;
    case CTPROP_STRING: return p.size;
    case CTPROP_COLOUR: return 4;
    case CTPROP_VECTOR: return 12;
    case CTPROP_RESOURCE: return sizeof(CTResourceRef);
    case CTPROP_NODE: return sizeof(CTNodeRef);
    case CTPROP_BOX: return 20;
    case CTPROP_CYLINDER: return 16;
    case CTPROP_BIT: return 0;
    default: return 4;
  }
}

// Takes the property's values from the world's input in a fixed order. The number taken per kind
// must agree with CTCountPropertyTokens, and a change to one needs the same change in the other.
void ReadProperty(CTEntityClass* object, const CTPropertyDesc& p, CTWorld* world) {
  switch (p.kind) {
    case CTPROP_INT32: Put<int32_t>(object, p, world->ReadInt()); break;
    // Signed and unsigned fields can share a store because only the low bits are kept: -1 and
    // 65535 both become 0xFFFF. IntValue applies the sign again when the field is read.
    case CTPROP_INT16: case CTPROP_UINT16: Put<uint16_t>(object, p, static_cast<uint16_t>(world->ReadInt())); break;
    case CTPROP_INT8: case CTPROP_UINT8: Put<uint8_t>(object, p, static_cast<uint8_t>(world->ReadInt())); break;
    case CTPROP_BIT: {
      // Several bit properties may share one 32-bit word, so the word is read, one bit changed and
      // the whole written back. Only the lowest bit of the input counts: 2 clears the flag, 3 sets
      // it.
      uint32_t word = Get<uint32_t>(object, p);
      if (world->ReadInt() & 1)
        word |= 1u << p.bit;
      else
        word &= ~(1u << p.bit);
      Put<uint32_t>(object, p, word);
      break;
    }
    case CTPROP_U32: Put<uint32_t>(object, p, world->ReadU32()); break;
    case CTPROP_FLOAT: case CTPROP_RADIUS: Put<float>(object, p, world->ReadFloat()); break;
    case CTPROP_STRING: world->ReadToken(reinterpret_cast<char*>(At(object, p)), p.size); break;
    case CTPROP_COLOUR:
      for (int i = 0; i < 4; ++i) At(object, p)[i] = static_cast<uint8_t>(world->ReadInt());
      break;
    case CTPROP_VECTOR:
      for (int i = 0; i < 3; ++i) Put<float>(object, p, world->ReadFloat(), i);
      break;
    case CTPROP_RESOURCE: {
      CTResourceRef* r = reinterpret_cast<CTResourceRef*>(At(object, p));
      r->crc = world->ReadU32();
      r->type = world->ReadInt();
      // The input gives only the CRC and type; AddResourceRef looks up the pointer later.
      r->resource = nullptr;
      break;
    }
    case CTPROP_NODE: {
      CTNodeRef* r = reinterpret_cast<CTNodeRef*>(At(object, p));
      r->crc = world->ReadU32();
      // The pointer stays null until Resolve finds the node by its CRC.
      r->node = nullptr;
      break;
    }
    case CTPROP_BOX: case CTPROP_CYLINDER: {
      int floats = p.kind == CTPROP_BOX ? 3 : 2;
      for (int i = 0; i < floats; ++i) Put<float>(object, p, world->ReadFloat(), i);
      // The two integers follow the floats directly: at bytes 12 and 16 of a box, 8 and 12 of a
      // cylinder.
      uint8_t* ints = At(object, p) + floats * 4;
      for (int i = 0; i < 2; ++i) {
        int32_t v = world->ReadInt();
        std::memcpy(ints + i * 4, &v, 4);
      }
      break;
    }
  }
}

void DefaultProperty(CTEntityClass* object, const CTPropertyDesc& p) {
  switch (p.kind) {
    case CTPROP_INT32: case CTPROP_U32: Put<int32_t>(object, p, p.defInt); break;
    case CTPROP_INT16: case CTPROP_UINT16: Put<uint16_t>(object, p, static_cast<uint16_t>(p.defInt)); break;
    case CTPROP_INT8: case CTPROP_UINT8: Put<uint8_t>(object, p, static_cast<uint8_t>(p.defInt)); break;
    case CTPROP_BIT: {
      uint32_t word = Get<uint32_t>(object, p);
      // The shift binds tighter than the OR, so only this property's bit is set or cleared.
      word = (p.defInt & 1) ? (word | 1u << p.bit) : (word & ~(1u << p.bit));
      Put<uint32_t>(object, p, word);
      break;
    }
    case CTPROP_FLOAT: case CTPROP_RADIUS: Put<float>(object, p, p.defFloat[0]); break;
    // Ending the string at its first byte is enough to empty it; the remaining bytes keep their
    // old contents.
    case CTPROP_STRING: At(object, p)[0] = 0; break;
    case CTPROP_COLOUR: At(object, p)[3] = static_cast<uint8_t>(p.defInt); break;  // alpha only
    case CTPROP_VECTOR:
      for (int i = 0; i < 3; ++i) Put<float>(object, p, p.defFloat[i], i);
      break;
    case CTPROP_RESOURCE: {
      CTResourceRef* r = reinterpret_cast<CTResourceRef*>(At(object, p));
      r->crc = 0;
      r->resource = nullptr;
      // For a resource the default integer is the type, while the CRC starts at zero.
      r->type = p.defInt;
      break;
    }
    case CTPROP_NODE: {
      CTNodeRef* r = reinterpret_cast<CTNodeRef*>(At(object, p));
      r->crc = static_cast<uint32_t>(p.defInt);
      r->node = nullptr;
      break;
    }
    case CTPROP_BOX: case CTPROP_CYLINDER: {
      int floats = p.kind == CTPROP_BOX ? 3 : 2;
      for (int i = 0; i < floats; ++i) Put<float>(object, p, p.defFloat[i], i);
      // The table's float defaults fill only the leading floats, so the two integers behind them
      // start at zero.
      std::memset(At(object, p) + floats * 4, 0, 8);
      break;
    }
  }
}

void CopyProperty(CTEntityClass* object, const CTEntityClass* source, const CTPropertyDesc& p) {
  // Copying the whole word would also overwrite neighbouring flags. With a target of 0101, a
  // source of 0010 and bit 1, the result is 0111.
  if (p.kind == CTPROP_BIT) {
    uint32_t word = Get<uint32_t>(object, p), from = Get<uint32_t>(source, p);
    word = (word & ~(1u << p.bit)) | (from & (1u << p.bit));
    Put<uint32_t>(object, p, word);
    return;
  }
  if (p.kind == CTPROP_STRING) {
    // A string of size or more characters is cut to size - 1, and the last byte is then set to
    // zero, since strncpy adds no terminator when it runs out of room.
    std::strncpy(reinterpret_cast<char*>(At(object, p)), reinterpret_cast<const char*>(At(source, p)), p.size - 1);
    At(object, p)[p.size - 1] = 0;
    return;
  }
  // References are copied whole, so the resource or node pointer comes along with the CRC.
  std::memcpy(At(object, p), At(source, p), static_cast<size_t>(FieldBytes(p)));
}

// Widens a field by its declared kind, so the byte 0xFF gives -1 for CTPROP_INT8 and 255 for
// CTPROP_UINT8.
int32_t IntValue(const CTEntityClass* object, const CTPropertyDesc& p) {
  switch (p.kind) {
    case CTPROP_INT16: return Get<int16_t>(object, p);
    case CTPROP_UINT16: return Get<uint16_t>(object, p);
    case CTPROP_INT8: return Get<int8_t>(object, p);
    case CTPROP_UINT8: return Get<uint8_t>(object, p);
    case CTPROP_BIT: return (Get<uint32_t>(object, p) >> p.bit) & 1;
    default: return Get<int32_t>(object, p);
  }
}

// t is not clamped: 0 gives a, 1 gives b, and values outside that range extrapolate.
float Mix(float a, float b, float t) { return a * (1.0f - t) + b * t; }

// Truncation toward zero, held to the 32-bit range.
int32_t ToInt(float v) {
  // Converting a float that does not fit is undefined in C++, so the range is tested first. The
  // negated comparison also catches NaN, which fails every ordering test and becomes 0. The upper
  // bound is 2^31, because INT32_MAX itself has no exact float.
  if (!(v > -2147483648.0f)) return v != v ? 0 : INT32_MIN;
  if (v >= 2147483648.0f) return INT32_MAX;
  return static_cast<int32_t>(v);
}

// Each element is read from a and b before it is written, so object may be the same as either.
// Integers are mixed as floats and cut toward zero: 3 and 8 at t = 0.5 give 5.5, stored as 5.
void LerpProperty(CTEntityClass* object, const CTEntityClass* a, const CTEntityClass* b, const CTPropertyDesc& p,
                  float t) {
  switch (p.kind) {
    case CTPROP_INT32:
      Put<int32_t>(object, p, ToInt(Mix(static_cast<float>(IntValue(a, p)), static_cast<float>(IntValue(b, p)), t)));
      break;
    case CTPROP_INT16: case CTPROP_UINT16:
      Put<uint16_t>(object, p, static_cast<uint16_t>(ToInt(Mix(static_cast<float>(IntValue(a, p)), static_cast<float>(IntValue(b, p)), t))));
      break;
    case CTPROP_INT8: case CTPROP_UINT8:
      Put<uint8_t>(object, p, static_cast<uint8_t>(ToInt(Mix(static_cast<float>(IntValue(a, p)), static_cast<float>(IntValue(b, p)), t))));
      break;
    case CTPROP_FLOAT: case CTPROP_RADIUS:
      Put<float>(object, p, Mix(Get<float>(a, p), Get<float>(b, p), t));
      break;
    case CTPROP_COLOUR:
      At(object, p)[0] = static_cast<uint8_t>(ToInt(Mix(At(a, p)[0], At(b, p)[0], t)));
      break;
    case CTPROP_VECTOR: case CTPROP_BOX: case CTPROP_CYLINDER: {
      // CTLERP_X mixes the first float alone. The integers at the end of a box or cylinder are
      // never mixed.
      int floats = p.lerp == CTLERP_X ? 1 : (p.kind == CTPROP_CYLINDER ? 2 : 3);
      for (int i = 0; i < floats; ++i) Put<float>(object, p, Mix(Get<float>(a, p, i), Get<float>(b, p, i), t), i);
      break;
    }
    // Bits, strings, CTPROP_U32 values and references have no value in between, so object keeps
    // what it had.
    default: break;
  }
}

void DumpProperty(const CTEntityClass* object, const CTPropertyDesc& p, char* buffer, int capacity, int* used) {
  const char* n = p.name;
  switch (p.kind) {
    case CTPROP_U32: CTAppend(buffer, capacity, used, "%s = %08x\n", n, Get<uint32_t>(object, p)); break;
    case CTPROP_FLOAT: CTAppend(buffer, capacity, used, "%s = %f\n", n, static_cast<double>(Get<float>(object, p))); break;
    case CTPROP_RADIUS:
      CTAppend(buffer, capacity, used, "%s = [radius=%13f]\n", n, static_cast<double>(Get<float>(object, p)));
      break;
    case CTPROP_STRING:
      // The precision limits printing to the field's size, even if no terminator lies within it.
      CTAppend(buffer, capacity, used, "%s = '%.*s'\n", n, p.size, reinterpret_cast<const char*>(At(object, p)));
      break;
    case CTPROP_COLOUR: {
      const uint8_t* c = At(object, p);
      CTAppend(buffer, capacity, used, "%s = [r=%d g=%d b=%d a=%d]\n", n, c[0], c[1], c[2], c[3]);
      break;
    }
    case CTPROP_VECTOR: case CTPROP_BOX:
      CTAppend(buffer, capacity, used, "%s = [x=%13f y=%13f z=%13f]\n", n, static_cast<double>(Get<float>(object, p, 0)),
               static_cast<double>(Get<float>(object, p, 1)), static_cast<double>(Get<float>(object, p, 2)));
      break;
    case CTPROP_CYLINDER:
      CTAppend(buffer, capacity, used, "%s = [x=%13f y=%13f]\n", n, static_cast<double>(Get<float>(object, p, 0)),
               static_cast<double>(Get<float>(object, p, 1)));
      break;
    case CTPROP_RESOURCE: {
      const CTResourceRef* r = reinterpret_cast<const CTResourceRef*>(At(object, p));
      CTAppend(buffer, capacity, used, "%s = crc %08x, ptr 0x%08x type %d\n", n, r->crc, CTRef(r->resource), r->type);
      break;
    }
    case CTPROP_NODE: {
      const CTNodeRef* r = reinterpret_cast<const CTNodeRef*>(At(object, p));
      // The name is read only through a resolved pointer; an unresolved reference prints its CRC
      // and an empty name.
      CTAppend(buffer, capacity, used, "%s = crc %08x, ptr 0x%08x '%s' (node)\n", n, r->crc, CTRef(r->node),
               r->node ? r->node->m_name : "");
      break;
    }
    default: CTAppend(buffer, capacity, used, "%s = %d\n", n, IntValue(object, p)); break;
  }
}

// Decides which table entries take part in reading, dumping, interpolation, token counts and node
// references. SetDefaults and Copy do not ask it and handle entries of every role.
bool Reads(const CTPropertyDesc& p) { return p.role == CTPROPROLE_OWN || p.role == CTPROPROLE_REPEAT; }

}  // namespace

// ---------------------------------------------------------------------------
// The base
// ---------------------------------------------------------------------------

CTEntityClass::CTEntityClass(const CTClassInfo* info)
    : m_className(info->className),
      m_nameCrc(zkStringCRCNoCase(info->className)),
      m_flags(info->headerFlags),
      m_typeId(info->typeId),
      m_contentsCrc(info->contentsCrc),
      m_info(info) {}

CTEntityClass::~CTEntityClass() {}

void CTEntityClass::Read(CTWorld* world) {
  const CTClassInfo* chain[kMaxChain];
  int n = Chain(m_info, chain);
  // Ancestors come first, so their values must precede the class's own in the input. The failure
  // test runs before each property, and after an error the remaining fields keep their earlier
  // values.
  for (int c = 0; c < n; ++c)
    for (int i = 0; i < chain[c]->propCount && !world->Failed(); ++i)
      if (Reads(chain[c]->props[i])) ReadProperty(this, chain[c]->props[i], world);
}

// Returns a bare object, null if the class has no constructor function. CreateWithDefaults also
// applies the table defaults and the shared flag.
CTEntityClass* CTEntityClass::Create() { return m_info->construct ? m_info->construct() : nullptr; }

void CTEntityClass::PreDump(void* /*argument*/) {}

namespace {

// Visits every node reference the object's class chain reads.
template <class Visit>
void ForEachNodeRef(CTEntityClass* object, Visit&& visit) {
  const CTClassInfo* chain[kMaxChain];
  int n = Chain(object->m_info, chain);
  for (int c = 0; c < n; ++c)
    for (int i = 0; i < chain[c]->propCount; ++i) {
      const CTPropertyDesc& p = chain[c]->props[i];
      if (p.kind == CTPROP_NODE && Reads(p)) visit(reinterpret_cast<CTNodeRef*>(At(object, p)));
    }
}

}  // namespace

void CTEntityClass::Resolve(CTWorld* world, int pass) {
  // References are looked up in pass 0 only; other passes change nothing.
  if (pass != 0 || !world) return;
  ForEachNodeRef(this, [world](CTNodeRef* r) { r->node = world->FindNodeByCrc(r->crc, nullptr); });
}

void CTEntityClass::ForgetRemovedNodes() {
  ForEachNodeRef(this, [](CTNodeRef* r) {
    // The node itself is asked whether it was removed, so this must run while removed nodes are
    // still in memory. The CRC is kept, so a later Resolve can look the node up again.
    if (r->node && r->node->IsRemoved()) r->node = nullptr;
  });
}

// Climbs the parent ids and counts only true ancestors: an object's own type gives 0. For class 7
// under 3 under 1, both 3 and 1 give 1.
int CTEntityClass::IsSubclassOf(int typeId) {
  for (const CTClassInfo* info = m_info; info;) {
    int parent = info->parentType;
    if (parent < 0 || parent >= kMaxClasses) return 0;
    if (parent == typeId) return 1;
    info = gInfos[parent];
  }
  return 0;
}

int CTEntityClass::AddResourceRef(ZPackage* package) {
  // The count rises on every call, even when nothing is bound. Binding happens for the first
  // holder, or when ReleaseResourceRef has dropped the pointers while others still held on. The
  // result is 1 only if this call bound the resources.
  if (m_refCount++ != 0 && m_resourcesBound) return 0;
  m_resourcesBound = true;
  m_resourcePackage = package;
  const CTClassInfo* chain[kMaxChain];
  int n = Chain(m_info, chain);
  for (int c = 0; c < n; ++c)
    for (int i = 0; i < chain[c]->propCount; ++i) {
      const CTPropertyDesc& p = chain[c]->props[i];
      if (p.kind != CTPROP_RESOURCE || p.role != CTPROPROLE_OWN) continue;
      CTResourceRef* r = reinterpret_cast<CTResourceRef*>(At(this, p));
      r->resource = CTFindResource(package, r->type, r->crc);
    }
  return 1;
}

int CTEntityClass::ReleaseResourceRef(ZPackage* package) {
  // The count is held at zero, so a surplus release cannot make it negative.
  if (m_refCount > 0) --m_refCount;
  // Bound from the package being released: let go even with other holders
  // (the next reference binds them again from its own package).
  const bool packageGoes = m_refCount != 0 && m_resourcesBound && package != nullptr && package == m_resourcePackage;
  // Say two holders bound from package A. Releasing with A leaves a count of 1 but still clears
  // the pointers and returns 1; releasing with another package or null leaves them bound and
  // returns 0.
  if ((m_refCount != 0 && !packageGoes) || !m_resourcesBound) return 0;
  m_resourcesBound = false;
  m_resourcePackage = nullptr;
  const CTClassInfo* chain[kMaxChain];
  int n = Chain(m_info, chain);
  for (int c = 0; c < n; ++c)
    for (int i = 0; i < chain[c]->propCount; ++i) {
      const CTPropertyDesc& p = chain[c]->props[i];
      // Pointers are cleared for every role, while the CRC and type stay, so AddResourceRef can
      // look them up again.
      if (p.kind == CTPROP_RESOURCE) reinterpret_cast<CTResourceRef*>(At(this, p))->resource = nullptr;
    }
  return 1;
}

// Root tables go first, so a derived class that lists an inherited field again has the last word
// on its default.
void CTEntityClass::SetDefaults() {
  const CTClassInfo* chain[kMaxChain];
  int n = Chain(m_info, chain);
  for (int c = 0; c < n; ++c)
    for (int i = 0; i < chain[c]->propCount; ++i) DefaultProperty(this, chain[c]->props[i]);
}

// The tables of this object's class give the offsets used on source too, so source must be of the
// same class or one derived from it.
void CTEntityClass::Copy(const CTEntityClass* source) {
  if (!source) return;
  const CTClassInfo* chain[kMaxChain];
  int n = Chain(m_info, chain);
  for (int c = 0; c < n; ++c) {
    if (chain[c]->kit) continue;  // the runtime kit's classes copy nothing
    for (int i = 0; i < chain[c]->propCount; ++i) CopyProperty(this, source, chain[c]->props[i]);
  }
}

int CTEntityClass::Dump(char* buffer, int capacity) {
  int used = 0;
  // The buffer is ended first, so a class with nothing to print still leaves a valid empty string.
  if (buffer && capacity > 0) buffer[0] = 0;
  const CTClassInfo* chain[kMaxChain];
  int n = Chain(m_info, chain);
  for (int c = 0; c < n; ++c) {
    if (chain[c]->kit) continue;
    for (int i = 0; i < chain[c]->propCount; ++i)
      if (Reads(chain[c]->props[i])) DumpProperty(this, chain[c]->props[i], buffer, capacity, &used);
  }
  return used;
}

// Writes only the fields that are read from input and marked for interpolation. As in Copy, both
// inputs must share this class's layout. If either is null, the object stays unchanged.
void CTEntityClass::Lerp(const CTEntityClass* a, const CTEntityClass* b, float t) {
  if (!a || !b) return;
  const CTClassInfo* chain[kMaxChain];
  int n = Chain(m_info, chain);
  for (int c = 0; c < n; ++c) {
    if (chain[c]->kit) continue;
    for (int i = 0; i < chain[c]->propCount; ++i) {
      const CTPropertyDesc& p = chain[c]->props[i];
      if (Reads(p) && p.lerp != CTLERP_NO) LerpProperty(this, a, b, p, t);
    }
  }
}

// Makes a new object of the same type through the installed tables; no values are taken from this
// object.
CTEntityClass* CTEntityClass::CreateWithDefaults() { return CTCreateEntityClass(m_typeId); }

// Counts the input values that Read takes for a class, ancestors included. A vector, a resource
// and an integer together make 3 + 2 + 1 = 6.
int CTCountPropertyTokens(const CTClassInfo* info) {
  const CTClassInfo* chain[kMaxChain];
  int n = Chain(info, chain), tokens = 0;
  for (int c = 0; c < n; ++c)
    for (int i = 0; i < chain[c]->propCount; ++i) {
      const CTPropertyDesc& p = chain[c]->props[i];
      if (!Reads(p)) continue;
      switch (p.kind) {
        case CTPROP_COLOUR: tokens += 4; break;
        case CTPROP_VECTOR: tokens += 3; break;
        case CTPROP_RESOURCE: tokens += 2; break;
        case CTPROP_BOX: tokens += 5; break;
        case CTPROP_CYLINDER: tokens += 4; break;
        default: tokens += 1; break;
      }
    }
  return tokens;
}

// ---------------------------------------------------------------------------
// Tables, shared instances, start-up
// ---------------------------------------------------------------------------

const CTClassInfo* CTGetClassInfo(int typeId) {
  return typeId >= 0 && typeId < kMaxClasses ? gInfos[typeId] : nullptr;
}

void CTInstallEntityClasses(const CTClassInfo* const* infos, int count) {
  for (int i = 0; i < count; ++i)
    if (infos[i] && infos[i]->typeId >= 0 && infos[i]->typeId < kMaxClasses) {
      // Installing a type id again replaces the earlier entry. The name's CRC is worked out once
      // here, so CTFindEntityClassType need not hash names during its search.
      gInfos[infos[i]->typeId] = infos[i];
      gNameCrcs[infos[i]->typeId] = zkStringCRCNoCase(infos[i]->className);
    }
}

// The search covers ids below gClassCount and returns the lowest match, or -1. CTGetClassInfo has
// no such limit and accepts any id in the table.
int CTFindEntityClassType(uint32_t nameCrc) {
  for (int t = 0; t < gClassCount; ++t)
    if (gInfos[t] && gNameCrcs[t] == nameCrc) return t;
  return -1;
}

CTEntityClass* CTCreateEntityClass(int typeId) {
  const CTClassInfo* info = CTGetClassInfo(typeId);
  if (!info || !info->construct) return nullptr;
  CTEntityClass* object = info->construct();
  if (!object) return nullptr;
  // The flag is added to those the constructor took from the class table, not put in their place.
  object->m_flags |= CTCLASS_SHARED;
  object->SetDefaults();
  return object;
}

CTEntityClass* CTGetSharedClassInstance(int typeId) {
  return typeId >= 0 && typeId < kMaxClasses ? gShared[typeId] : nullptr;
}

// The slot takes over the object, which CTDeleteSharedClassInstances will delete, so it must not
// be freed elsewhere while it is here. Whatever the slot held before is overwritten, not deleted.
void CTSetSharedClassInstance(int typeId, CTEntityClass* object) {
  if (typeId >= 0 && typeId < kMaxClasses) gShared[typeId] = object;
}

int CTGetClassCount() { return gClassCount; }

// The slots are only cleared, so earlier shared objects must be deleted beforehand. Then three
// fixed types get an instance at once, if their ids are below the class count; a type that is not
// installed leaves its slot null.
void ResetSharedEntityClassInstances() {
  for (CTEntityClass*& shared : gShared) shared = nullptr;
  for (int type : {94, 95, 104})
    if (type < gClassCount) gShared[type] = CTCreateEntityClass(type);
}

void CTDeleteSharedClassInstances(int all) {
  for (int t = 0; t < gClassCount; ++t) {
    if (!gShared[t]) continue;
    // With all at 0, objects flagged CTCLASS_KEPT survive; any other value deletes them too.
    if (all || !(gShared[t]->m_flags & CTCLASS_KEPT)) {
      delete gShared[t];
      gShared[t] = nullptr;
    }
  }
}

void CTInstallRuntimeClasses();

// The order matters: the runtime's classes are installed before missing ones are counted, and
// gClassCount is set before the shared instances are made, because that step tests it. Missing
// classes only cause a warning, and the result is always 1.
int CTRuntimeInitialise(int classCount) {
  CTInstallRuntimeClasses();
  if (classCount < 0 || classCount > kMaxClasses) {
    zkPrintError("CTRuntimeInitialise: *** class count %d outside 0-%d ***\n", classCount, kMaxClasses);
    // A bad count is reported and then brought into range: -5 becomes 0 and 200 becomes 121.
    classCount = classCount < 0 ? 0 : kMaxClasses;
  }
  gClassCount = classCount;
  // The game installs its classes first (TexpInstallGameExports); a level
  // naming a class that is missing here loads without its class object.
  int missing = 0;
  for (int t = 0; t < gClassCount; ++t) missing += gInfos[t] ? 0 : 1;
  if (missing)
    zkPrintError("CTRuntimeInitialise: *** WARNING *** %d of the %d entity classes are not installed ***\n", missing,
                 gClassCount);
  ResetSharedEntityClassInstances();
  return 1;
}

void CTRuntimeShutdown() { CTDeleteSharedClassInstances(1); }

// ---------------------------------------------------------------------------
// The null class
// ---------------------------------------------------------------------------

namespace {

CTEntityClass* ConstructNull() { return new (__FILE__, __LINE__, CT_HEAP_OBJECT) CECEntityClassNULL(); }

// A constant with static lifetime, because gInfos and every object's m_info may point to it for
// the whole run.
const CTClassInfo kNullInfo = {"CECEntityClassNULL", 0, -1, 0, 0, 0, 0, 1, nullptr, 0, ConstructNull};

}  // namespace

CECEntityClassNULL::CECEntityClassNULL() : CTEntityClass(&kNullInfo) {}

// kNullInfo is private to this source file, so installing code elsewhere gets the table through
// this function.
const CTClassInfo* CTNullClassInfo() { return &kNullInfo; }
