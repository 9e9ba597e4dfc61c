// Zarnel kernel: resources, resource types and string tables.
//
// Every asset the engine keeps in memory is a resource: a block that begins
// with the 32-byte ZResource header and is linked into the list of all
// resources and the list of its type. A module that owns a format registers
// the load and free handlers of its type with zkRegisterResourceHandlers at
// its start-up; until it does, loads of that type are refused with the
// resource layer's "Could not load" message.
#pragma once

#include <cstdarg>
#include <cstdint>

struct ZPackage;

// ---------------------------------------------------------------------------
// Types, groups, the header
// ---------------------------------------------------------------------------

enum ZRESOURCETYPE : int {
    ZRESOURCETYPE_TEXR = 0,  // "TEXR" Texture
    ZRESOURCETYPE_ACTR = 1,  // "ACTR" Actor
    ZRESOURCETYPE_SAMP = 2,  // "SAMP" Sample
    ZRESOURCETYPE_FONT = 3,  // "FONT" Font
    ZRESOURCETYPE_STAB = 4,  // "STAB" StringTable
    ZRESOURCETYPE_SPLA = 5,  // "SPLA" Splash
    ZRESOURCETYPE_SET = 6,   // "SET " Set
    ZRESOURCETYPE_CMES = 7,  // "CMES" CollisionMesh
    ZRESOURCETYPE_ASTR = 8,  // "ASTR" AudioStream
    ZRESOURCETYPE_LIPS = 9,  // "LIPS" Lipsync
    ZRESOURCETYPE_TMSH = 10, // "TMSH" TovenarMesh (no handlers)
    ZRESOURCETYPE_TWRL = 11, // "TWRL" TovenarWorld (no handlers)
    ZRESOURCETYPE_SBNK = 12, // "SBNK" SoundBank
    ZRESOURCETYPE_SPAT = 13, // "SPAT" SoundPatch
    ZRESOURCETYPE_LTMX = 14, // "LTMX" LightMatrix
    ZRESOURCETYPE_SIMD = 15, // "SIMD" SimulationData
    ZRESOURCETYPE_SUBT = 16, // "SUBT" Subtitles
    ZRESOURCETYPE_COUNT = 17,
    ZRESOURCETYPE_ANY = 18, // searches: any type
};

// Group arguments: 0xDEFA leaves the group unset (and as a search argument
// matches only resources without one); 0xFFFF matches any group.
constexpr std::uint16_t ZRESOURCE_GROUP_NONE = 0xDEFA;
constexpr std::uint16_t ZRESOURCE_GROUP_ANY = 0xFFFF;

// Bit 31 of a resource's package word: it lies inside a memory-resident
// package ("Loaded"); clear: read into its own block ("Opened").
constexpr std::uint32_t ZRESOURCE_RESIDENT = 0x80000000u;

// The header at the start of every resource, in memory and in the file (the
// loader overwrites the file's first 32 bytes). The four list links are
// 32-bit references resolved by the resource layer; use the iteration
// functions below rather than reading them.
struct ZResource {
    std::uint32_t packageId; // package identifier word; bit 31 = resident
    std::uint16_t group;
    std::uint8_t type;       // ZRESOURCETYPE
    std::uint8_t spare;      // not used by the resource layer
    std::uint32_t context;   // the owning module's word; 0 when linked
    std::uint32_t nameCRC;
    std::uint32_t nextAll, prevAll;   // list of all resources
    std::uint32_t nextType, prevType; // list of its type
};
static_assert(sizeof(ZResource) == 32, "ZResource is a 32-byte file and memory header");

// Load handler: (package, name CRC) -> the resource (its first 32 bytes the
// header) or null when the file is missing or cannot be prepared. It does
// not link the resource. A file of a resident package is used in place.
using ZResourceLoadHandler = ZResource *(*)(ZPackage *package, std::uint32_t nameCRC);
// Free handler: the resource, already unlinked; releases what the load made
// and frees the block unless it lies in a resident package.
using ZResourceFreeHandler = void (*)(ZResource *resource);

// ---------------------------------------------------------------------------
// Handler registration (module start-up)
// ---------------------------------------------------------------------------

// Installs the handlers of one type (0-16); a module calls it at its
// start-up, a null pair withdraws them. 1 on success, 0 for a bad type.
int zkRegisterResourceHandlers(int type, ZResourceLoadHandler load, ZResourceFreeHandler free);
// The installed load handler of a type, null when none.
ZResourceLoadHandler zkGetResourceLoadHandler(int type);
// The audio-stream module's loader of a package's "__audiostreamarray__"
// file, which zLoadPackageResources calls before walking the ASTR files;
// it returns the number of streams it linked (0: walk the files as usual).
// Null withdraws it.
using ZAudioStreamArrayLoader = int (*)(ZPackage *package);
void zkRegisterAudioStreamArrayLoader(ZAudioStreamArrayLoader loader);

// Fills the type table (tags and listing names) and installs the kernel's
// own handlers (string tables). Called once at program start; leaves
// handlers registered by other modules in place.
void zInitResourceTypes();
// Empties the list of all resources and the 17 type lists (engine start-up).
void zInitResources();

// The type's tag word ("TEXR" with 'T' in the lowest byte), 0 for a bad type.
std::uint32_t zkGetResourceTypeTag(int type);
// The type's listing name ("Texture"), "" for a bad type.
const char *zkGetResourceTypeName(int type);

// ---------------------------------------------------------------------------
// Loading and linking
// ---------------------------------------------------------------------------

// Loads one resource by name (string tables: the current language's table;
// null package: the first loaded resource of that type and name). Null and a
// log line when it cannot. The group is set unless it is 0xDEFA.
ZResource *zLoadResource(ZPackage *package, const char *name, int type, std::uint16_t group);
// The same by name CRC, with no language step and no message.
ZResource *zLoadResourceByCRC(ZPackage *package, std::uint32_t nameCRC, int type, std::uint16_t group);
// Loads every file of the package that carries the tag of a masked type (bit
// n = type n) and, when tagValue is non-zero, that tag too; the count loaded.
int zLoadPackageResources(ZPackage *package, std::uint32_t typeMask, std::uint16_t group, std::uint32_t tagValue);
// Links a resource a module made itself (the caller has set its name CRC):
// package word, type, group (unless 0xDEFA), context 0, appended to both
// lists. Null package: identifier 0. 1 on success; 0 when the resource does
// not lie in the engine heap and cannot be linked.
int zLinkResource(ZResource *resource, ZPackage *package, int type, std::uint16_t group);
// Removes a resource from both lists (a resource not linked is left alone).
void zUnlinkResource(ZResource *resource);

// ---------------------------------------------------------------------------
// Lookup and iteration
// ---------------------------------------------------------------------------

// Finds a resource by type (18: any), name CRC, package identifier and group,
// with a second round over the CRC continued by "_" and the language code.
// Flags bit 0: only the package match, no language round. Null when none.
ZResource *zFindResource(int type, std::uint32_t nameCRC, std::uint32_t packageId, std::uint16_t group, int flags);
// The resource after `previous` in its type's list (the first when null);
// null at the end or when `previous` is of another type.
ZResource *zGetNextResource(int type, ZResource *previous);
// The next resource in the list of all resources (the first when null).
ZResource *zGetNextAnyResource(ZResource *previous);
// 1 when `pointer` is a linked resource of that type (18: any), else 0.
int zIsLoadedResource(int type, const void *pointer);
// The number of linked resources of the masked types.
int zkCountResources(std::uint32_t typeMask);

// ---------------------------------------------------------------------------
// Freeing
// ---------------------------------------------------------------------------

// Unlinks a resource and calls its type's free handler.
void zFreeResource(ZResource *resource);
// Frees every resource of the masked types from that package (bit 31 of the
// identifier ignored).
void zFreePackageResources(std::uint32_t packageId, std::uint32_t typeMask);
// Frees every resource of the masked types in that group (0xFFFF: any group).
void zFreeResourceGroup(std::uint32_t typeMask, std::uint16_t group);
// Frees every resource.
void zFreeAllResources();
// 1 when no resource is linked (shutdown's leak report asks).
int zResourceListIsEmpty();

// ---------------------------------------------------------------------------
// Debug listing and snapshots
// ---------------------------------------------------------------------------

// Logs one line per resource of the masked types, in list order.
void zListResources(std::uint32_t typeMask);
struct ZResourceSnapshot;
// Records the resources of the masked types; free with zkFreeResourceSnapshot.
ZResourceSnapshot *zkTakeResourceSnapshot(std::uint32_t typeMask);
void zkFreeResourceSnapshot(ZResourceSnapshot *snapshot);
// Logs what was added and removed since the snapshot; 1 when anything changed.
int zkCompareResourceSnapshot(ZResourceSnapshot *snapshot);

// ---------------------------------------------------------------------------
// Names and languages
// ---------------------------------------------------------------------------

constexpr int ZLANGUAGE_COUNT = 18;
// The file-name code of a language index 0-17 ("uk", "f", ...); "uk" outside.
const char *zkGetLanguageCode(int language);
// The CRC continued over "." and the current language's code.
std::uint32_t zkAddLanguageToCRC(std::uint32_t crc);
// 0 when the name holds a character 'A'..'Z', else 1.
int zIsLowerCaseName(const char *name);

// ---------------------------------------------------------------------------
// String tables ("STAB", type 4)
// ---------------------------------------------------------------------------

// One entry of a loaded table. The text and sample-name words hold offsets
// from the start of the table image (resolved by the functions below).
struct ZStringEntry {
    std::uint32_t text;     // offset of a NUL-terminated UTF-16 text
    std::uint32_t unused;   // not read by the engine
    std::uint32_t sample;   // offset of the speaking sample's name, 0 = none
    std::uint32_t idCRC;    // zkStringCRC of the identifier name
};
static_assert(sizeof(ZStringEntry) == 16, "string-table entries are 16 bytes");

// A loaded table: its image, starting with the resource header.
struct ZStringTable {
    ZResource header;
    std::uint32_t entryTable; // offset of the entries (48) once loaded
    std::int32_t count;
    std::uint32_t flags;      // bit 0: prepared
    std::uint32_t hash;       // reference to the hash block, 0 = none
};
static_assert(sizeof(ZStringTable) == 48, "string-table header is 48 bytes");

// Load and free handlers of type 4 (installed by zInitResourceTypes).
ZResource *zLoadStringTable(ZPackage *package, std::uint32_t nameCRC);
void zFreeStringTable(ZResource *table);

// The entry of an identifier CRC, or the one `offset` places after it; null
// when absent or past the end.
ZStringEntry *zkFindStringEntry(ZStringTable *table, std::uint32_t idCRC, int offset);
ZStringEntry *zkFindStringEntryByName(ZStringTable *table, const char *identifier, int offset);
// Entry number i (0-based), null outside the table.
ZStringEntry *zkGetStringEntry(ZStringTable *table, int index);
// The UTF-16 text of an entry (belongs to the table).
const char16_t *zkGetStringText(ZStringTable *table, const ZStringEntry *entry);
// The sample name of an entry, null when it has none.
const char *zkGetStringSampleName(ZStringTable *table, const ZStringEntry *entry);
// The loaded sample resource that speaks entry i; null (and a log line) when
// the sample is not loaded, null when the entry has no sample.
ZResource *zkGetStringSample(ZStringTable *table, int index);
// Copies entry i's sample name, at most `limit` characters, always
// terminated (dest holds limit + 1 bytes); an empty text when none.
void zkGetStringName(ZStringTable *table, int index, char *dest, int limit);

// ---------------------------------------------------------------------------
// UTF-16 text
// ---------------------------------------------------------------------------

// Low 8 bits of each unit, then a 0 byte; returns dest.
char *zkWideToNarrow(char *dest, const char16_t *source);
// Each byte widened (0-255), then a 0 unit; returns dest.
char16_t *zkNarrowToWide(char16_t *dest, const char *source);
int zkWideLength(const char16_t *text);
char16_t *zkWideCopy(char16_t *dest, const char16_t *source);
// -1, 0 or 1 over unsigned units; a positive limit compares at most that many.
int zkWideCompare(const char16_t *a, const char16_t *b, int limit);
// First / last position of the unit, null when absent (the terminator is
// never found).
char16_t *zkWideFindChar(const char16_t *text, char16_t unit);
char16_t *zkWideFindLastChar(const char16_t *text, char16_t unit);
// The engine's UTF-16 formatter: d i u (width, '0' padding, precision),
// f e E g G (single precision, truncated digits, three-digit exponents),
// s (8-bit text) S ls (UTF-16 text), c C and %%. Returns the units written
// without the terminator, 0 when an unsupported conversion stopped it. The
// destination must be large enough.
int zkWideSprintf(char16_t *dest, const char *format, ...);
// The same into a destination of `capacity` units (the terminator included):
// what does not fit is cut. Nothing is written when capacity is 0 or less.
int zkWideSnprintf(char16_t *dest, int capacity, const char *format, ...);
int zkWideVSprintf(char16_t *dest, const char *format, std::va_list args);
int zkWideSprintfW(char16_t *dest, const char16_t *format, ...);
int zkWideVSprintfW(char16_t *dest, const char16_t *format, std::va_list args);
