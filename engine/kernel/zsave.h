// Zarnel kernel: save games.
//
// The game's save data lives as small files in the save folder (the program
// folder unless the game names another, see zkGameSaveSetFolder): an 8-byte
// header (the 32-bit value 4, then zkUpdateCRC of the body from 0) and the
// game's payload as the body. The player is led through saving and loading by
// a state machine whose states carry the names of a memory-card protocol
// (ZGAMESAVE); on this platform only the file-system states are entered.
//
// Two layers: the request layer (start, answer, step, reset) does the file
// work; the interface layer, opened with a descriptor and updated once per
// frame with the player's inputs, asks the questions, draws its messages and
// the slot list through callbacks and says how the run ended. Main thread only.
//
// A save never destroys the previous file before the new one is complete: the
// body is written to a scratch file beside it and renamed over the old one.
// Save names are plain file names; a name that could leave the save folder
// is refused.
#pragma once

#include <cstdint>

struct ZStringTable;
struct ZFont;        // the display module's font
struct ZTextFormat;  // the display module's text layout record

// ===========================================================================
// Records
// ===========================================================================

// The file header in front of the body.
struct ZSaveFile {
  std::uint32_t word;  // 4 (written; not checked when reading)
  std::uint32_t crc;   // zkUpdateCRC over the body bytes, starting from 0
};
static_assert(sizeof(ZSaveFile) == 8, "the save header is 8 bytes");
enum : std::uint32_t { ZSAVEFILE_WORD = 4, ZSAVEFILE_HEADER = 8 };

// The protocol's states (one 32-bit value).
enum ZGAMESAVE : int {
  ZGAMESAVE_NOSTATE = 0,
  ZGAMESAVE_CHECKINGMEDIA = 1,
  ZGAMESAVE_NOMEDIA = 2,
  ZGAMESAVE_INVALIDMEDIA = 3,
  ZGAMESAVE_SELECTYN = 4,
  ZGAMESAVE_READINGFILESYSTEM = 5,
  ZGAMESAVE_UNFORMATED = 6,
  ZGAMESAVE_BROKENFORMATMEDIAYN = 7,
  ZGAMESAVE_FORMATMEDIAYN = 8,
  // 9 has no name
  ZGAMESAVE_FORMATINPROGRESS = 10,
  ZGAMESAVE_FORMATFAILED = 11,
  ZGAMESAVE_FORMATSUCCESSFUL = 12,
  ZGAMESAVE_MEDIAFULL = 13,
  ZGAMESAVE_MEDIAFULL_MANAGEYN = 14,
  ZGAMESAVE_SAVEYN = 15,
  ZGAMESAVE_SAVEINPROGRESS = 16,
  ZGAMESAVE_SAVEOK = 17,
  ZGAMESAVE_SAVEFAILED = 18,
  ZGAMESAVE_SAVECANCELED = 19,
  ZGAMESAVE_LOADYN = 20,
  ZGAMESAVE_LOADNOTFOUND = 21,
  ZGAMESAVE_LOADINPROGRESS = 22,
  ZGAMESAVE_LOADOK = 23,
  ZGAMESAVE_LOADFAILED = 24,
  ZGAMESAVE_LOADFAILEDCRC = 25,
  ZGAMESAVE_LOADCANCELED = 26,
  ZGAMESAVE_DAMAGEDSAVE = 27,
  ZGAMESAVE_DAMAGEDCARDRETRYYN = 28,
  ZGAMESAVE_DELETEYN = 29,
  ZGAMESAVE_DELETENOTFOUND = 30,
  ZGAMESAVE_DELETEINPROGRESS = 31,
  ZGAMESAVE_DELETEOK = 32,
  ZGAMESAVE_DELETEFAILED = 33,
  ZGAMESAVE_DELETECANCELED = 34,
};

// Request operations.
enum : int { ZGAMESAVEOP_LOAD = 0, ZGAMESAVEOP_SAVE = 1, ZGAMESAVEOP_DELETE = 2, ZGAMESAVEOP_NONE = 3 };
// Answers.
enum : int { ZGAMESAVEANSWER_NONE = 0, ZGAMESAVEANSWER_YES = 1, ZGAMESAVEANSWER_NO = 2 };

enum : int {
  ZGAMESAVE_NAMELENGTH = 128,  // UTF-16 units of a name, terminator included
  ZGAMESAVE_MAXFILES = 64,     // find records kept by a listing
  ZGAMESAVE_SLOTS = 3,
};

// Local time of a file.
struct ZGameSaveTime {
  std::uint8_t second, minute, hour, day, month, spare;
  std::uint16_t year;
};
static_assert(sizeof(ZGameSaveTime) == 8, "a save time is 8 bytes");

// One listed file.
struct ZGameSaveFileInfo {
  char16_t name[ZGAMESAVE_NAMELENGTH];  // without folder; longer names are cut
  std::uint32_t size;                   // bytes
  ZGameSaveTime created;
  ZGameSaveTime written;
};
static_assert(sizeof(ZGameSaveFileInfo) == 276, "a file list entry is 276 bytes");

enum : int { ZGAMESAVESLOT_EMPTY = 0, ZGAMESAVESLOT_VALID = 1, ZGAMESAVESLOT_CORRUPT = 2 };

// One of the three slots of slot mode.
struct ZGameSaveSlot {
  ZGameSaveFileInfo file;  // copy of the matching list entry
  std::int32_t index;      // the file's index in the list
  std::int32_t status;     // ZGAMESAVESLOT_
};
static_assert(sizeof(ZGameSaveSlot) == 284, "a slot record is 284 bytes");

// Callbacks of the interface (the descriptor's user value comes last).
// kind 0 main message, 1 confirm option, 2 back option; highlight 0 for these.
typedef int (*ZGAMESAVETEXTFUNC)(int kind, const char16_t* text, const ZTextFormat* layout, int highlight,
                                 int frameCounter, void* user);
// phase 0 list opens, 1 every further frame, 2 list closes.
typedef int (*ZGAMESAVESLOTFUNC)(int phase, ZGameSaveSlot* slots, int slot, void* user);
// code: 0 no operation, 1 success, 2 failure, 3 busy, 4 option accepted, 5 backed out.
typedef void (*ZGAMESAVEOUTCOMEFUNC)(int code, void* user);

enum : int {
  ZGAMESAVEOUTCOME_NONE = 0,
  ZGAMESAVEOUTCOME_SUCCESS = 1,
  ZGAMESAVEOUTCOME_FAILURE = 2,
  ZGAMESAVEOUTCOME_BUSY = 3,
  ZGAMESAVEOUTCOME_ACCEPTED = 4,
  ZGAMESAVEOUTCOME_BACK = 5,
};

// The interface descriptor, filled by the game (fields in order).
struct ZGameSaveDescriptor {
  std::uint32_t unused1;
  const char* saveName;               // file name (or slot-name prefix), 8-bit
  const char16_t* texts[3];           // copied, not used further on this platform
  void* payload;
  std::uint32_t payloadSize;          // bytes
  ZStringTable* strings;              // the messages
  const std::uint16_t* messageMap;    // 10-byte records by message number; first word: entry number
  ZFont* font;                        // for the default text callback
  const ZTextFormat* layouts[7];      // main, confirm, back, (2 not read), (2 kept, never drawn)
  ZGAMESAVESLOTFUNC slotCallback;     // null: zGameSaveDrawSlots
  void* slotUser;
  ZGAMESAVETEXTFUNC textCallback;     // null: zGameSaveDrawText
  void* textUser;
  ZGAMESAVEOUTCOMEFUNC outcomeCallback;  // null: none
  void* outcomeUser;
};

// Interface flags (third argument of zkGameSaveOpen).
enum : unsigned int {
  ZGAMESAVEFLAG_SLOTS = 1,        // three files: the save name followed by "A", "B", "C"
  ZGAMESAVEFLAG_WRAP = 2,         // the slot selection wraps around
  ZGAMESAVEFLAG_NOQUESTIONS = 4,  // failures end the run at once; the save question is answered yes
};

// ===========================================================================
// Request layer
// ===========================================================================

// The folder the save files live in (a path with a trailing '/', copied); a
// null or empty one, or one too long, means the program folder again. An
// installed game's own folder may not be writable: the game names a folder
// of the user's.
void zkGameSaveSetFolder(const char* folder);
// The save folder in use, with a trailing '/'.
const char* zkGameSaveGetFolder();

// Starts a request (state 1): the buffer and name are kept by pointer and
// copy respectively; the buffer must live until the request ends.
void zkGameSaveStartRequest(int operation, void* payload, const char16_t* name, unsigned int size, int unused);
// Answers the current question (ZGAMESAVEANSWER_); a yes that starts the file
// work takes a non-null name and (save, delete) a slot of 0 or more.
void zkGameSaveAnswer(int answer, const char16_t* name, int slot);
// The file work of the current state (1 lists into list, 16 saves, 22
// loads); returns the state. count receives the listed entries (state 1).
int zkGameSaveStep(ZGameSaveFileInfo* list, int capacity, int* count, int unused);
// Operation none, state 0.
void zkGameSaveReset();
// 100 in states 17 and 23, else 0.
int zkGameSaveGetProgress();
// The save folder's disk: total and free bytes (capped at 2147483647, -1
// when the query fails); either pointer may be null. Returns 5.
int zGameSaveGetDiskSpace(int unused, int* total, int* available);
// The state's name, "<unknown#%d>" (a static buffer) for state 9 and others.
const char* zGameSaveStateName(int state);
// The current state and operation (for the interface and tests).
int zkGameSaveGetState();
int zkGameSaveGetOperation();

// The three works, as the step runs them on the current request.
// Lists request-name*.* in the program folder into list (capacity at most 64).
void zGameSaveEnumerate(ZGameSaveFileInfo* list, int capacity, int* count);
// Writes name in the program folder, replacing listed file `slot` (-1 none).
void zGameSaveSave(const void* payload, const char16_t* name, unsigned int size, int slot);
// Reads the listed file that begins with name into the payload buffer.
void zGameSaveLoad(void* payload, const char16_t* name, unsigned int size);

// ===========================================================================
// Interface layer
// ===========================================================================

// kind 0 load, 1 save, 2 check whether saving is possible; another kind only
// clears the frame counter and previous state. The descriptor is copied; the
// texts, tables and buffer it points at must live until the run ends. 1.
int zkGameSaveOpen(int kind, const ZGameSaveDescriptor* descriptor, unsigned int flags);
// Once per frame; each input non-zero in the frame its button was pressed.
// 0 while running, 1 when the run ended in success, 2 otherwise.
int zkGameSaveUpdate(int confirm, int back, int unused, int next, int previous);
// The current save name as 8-bit text (dest holds 128 bytes); nothing when none.
void zkGameSaveGetName(char* dest);
// Sets the current save name and slot names from the descriptor's save name.
void zkGameSaveSetName(const ZGameSaveDescriptor* descriptor);

// Default callbacks: the text with the descriptor's font in grey; the three
// slots as "Game %c, %s". They draw through the text printer below.
int zGameSaveDrawText(int kind, const char16_t* text, const ZTextFormat* layout, int highlight, int frameCounter,
                      void* user);
int zGameSaveDrawSlots(int phase, ZGameSaveSlot* slots, int slot, void* user);
// Matches the three slots to the last listing; the valid slot written last
// (lower slot on a tie), 0 when none is valid.
int zGameSaveFindNewestSlot();
// The interface's slot records (three).
ZGameSaveSlot* zkGameSaveGetSlots();

// The text printer of the default callbacks (installed by the display module
// when fonts can be drawn; null removes it, and the defaults draw nothing).
// The layout is the display's text layout record: x, y, width, height
// (floats), horizontal and vertical alignment and wrap (32-bit), line spacing.
typedef void (*ZGAMESAVEPRINTFUNC)(ZFont* font, const char16_t* text, const ZTextFormat* layout, int r, int g,
                                   int b, int a);
void zkSetGameSaveTextPrinter(ZGAMESAVEPRINTFUNC printer);
