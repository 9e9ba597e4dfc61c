// Tovenar runtime internals shared by its files (never included from outside).
#pragma once

#include <cstdarg>
#include <cstdint>

#include "runtime/ctcondition.h"
#include "runtime/ctruntime.h"

// Heap flags of the runtime's allocations.
constexpr unsigned short CT_HEAP_OBJECT = 0x1001;
constexpr unsigned short CT_HEAP_ARRAY = 0x2001;

// Deepest nesting of node lists and expression trees a level may use; deeper
// data is refused (recursion would otherwise follow the file).
constexpr int CT_MAX_DEPTH = 200;

void CTSetCurrentWorld(CTWorld* world);
// The world being destroyed stops being the current one.
void CTForgetWorld(CTWorld* world);

// Appends printf-style text to a bounded buffer; returns characters added.
int CTAppend(char* buffer, int capacity, int* used, const char* format, ...) __attribute__((format(printf, 4, 5)));

// 32-bit reference of an address for "%08x" dumps.
uint32_t CTRef(const void* address);

// The parameter tokens of a call after its prototype CRC, of a count that
// includes the CRC (a count of 0 or less, or the lowest integer, has none).
inline int32_t TokensAfterPrototype(int32_t count) { return count > 0 ? count - 1 : 0; }

// Resolves the parameter blocks of the loaded compound tables.
void CTResolveCompoundTables(CTWorld* world);

// Bytes of one pre-transformed sprite vertex (position and rhw, diffuse,
// specular, one texture coordinate pair).
constexpr int CT_SPRITE_VERTEX_BYTES = 32;

void CTSetSharedClassInstance(int typeId, CTEntityClass* object);

struct ZMatrix;
void CTMatrixIdentity(ZMatrix* m);
// A resource bound for a node or class: found in the given package (by its
// identifier), else loaded by CRC from memory; null when absent.
ZResource* CTFindResource(ZPackage* package, int type, uint32_t crc);
