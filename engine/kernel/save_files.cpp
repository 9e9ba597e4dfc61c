// Save games: the file work of a request (listing, saving, loading).
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engine/kernel/save_internal.h"
#include "engine/kernel/zkernel.h"
#include "platform/os/fs.h"
#include "platform/os/os.h"

namespace {

constexpr int kPathSize = 4096;
// A save is the player's own: nobody else on the machine reads it.
constexpr unsigned kSaveFilePermissions = 0600;

// The names of the last listing's files, in the order the search found them;
// the load looks a save up here and a save replaces a file by its number.
char gFound[ZGAMESAVE_MAXFILES][256];
int gFoundCount = 0;
char gFolder[kPathSize] = "";

// A save name must name a file inside the save folder: no folder
// separators, no drive, and neither the folder itself nor its parent.
bool IsPlainFileName(const char* name) {
  if (!name[0] || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
  return std::strpbrk(name, "/\\:") == nullptr;
}

// A listing prefix may be empty, but must not reach into another folder.
bool IsPlainPrefix(const char* name) { return std::strpbrk(name, "/\\:") == nullptr; }

bool Join(char* out, const char* a, const char* b, const char* c = "") {
  const int n = std::snprintf(out, kPathSize, "%s%s%s", a, b, c);
  return n >= 0 && n < kPathSize;
}

void ToSaveTime(std::int64_t seconds, ZGameSaveTime* out) {
  OSLocalTime t;
  osLocalTimeFromUnix(seconds, &t);
  out->second = static_cast<std::uint8_t>(t.second);
  out->minute = static_cast<std::uint8_t>(t.minute);
  out->hour = static_cast<std::uint8_t>(t.hour);
  out->day = static_cast<std::uint8_t>(t.day);
  out->month = static_cast<std::uint8_t>(t.month);
  out->spare = 0;
  out->year = static_cast<std::uint16_t>(t.year);
}

void FillEntry(ZGameSaveFileInfo* entry, const OSFindData& data) {
  std::memset(entry, 0, sizeof *entry);
  int n = 0;
  for (; n < ZGAMESAVE_NAMELENGTH - 1 && data.name[n]; ++n)
    entry->name[n] = static_cast<unsigned char>(data.name[n]);
  entry->name[n] = 0;
  entry->size = static_cast<std::uint32_t>(data.size);
  char path[kPathSize], real[kPathSize];
  OSFileTimes times;
  if (Join(path, zkGameSaveGetFolder(), data.name) && osResolvePath(path, zkGameSaveGetFolder(), real, sizeof real, 0) &&
      osGetFileTimes(real, &times)) {
    // The file system keeps no creation time; the status-change time is the
    // nearest it has.
    ToSaveTime(times.created, &entry->created);
    ToSaveTime(times.lastWrite, &entry->written);
  }
}

void WriteLE32(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

std::uint32_t ReadLE32(const unsigned char* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

}  // namespace

int (*zGameSaveSyncFolder)(const char* folder) = osSyncFolder;

void zkGameSaveSetFolder(const char* folder) {
  gFolder[0] = 0;
  if (folder && folder[0] && std::strlen(folder) < sizeof gFolder) std::snprintf(gFolder, sizeof gFolder, "%s", folder);
}

const char* zkGameSaveGetFolder() { return gFolder[0] ? gFolder : zProgramFolder; }

void zGameSaveRemoveScratchFiles(const char* prefix) {
  char pattern[kPathSize];
  const int n = std::snprintf(pattern, sizeof pattern, "%s~%s*.tmp", zkGameSaveGetFolder(), prefix);
  if (!IsPlainPrefix(prefix) || n < 0 || n >= kPathSize) return;
  OSFindData data;
  OSFindHandle* search = osFindFirstFile(pattern, zkGameSaveGetFolder(), &data);
  if (!search) return;
  do {
    char path[kPathSize];
    if (!(data.attributes & OS_FILE_ATTRIBUTE_DIRECTORY) && Join(path, zkGameSaveGetFolder(), data.name) &&
        osDeleteFile(path, zkGameSaveGetFolder()))
      zkPrintf("zGameSaveEnumerate: Removed the scratch file of an unfinished save: %s\n", data.name);
  } while (osFindNextFile(search, &data));
  osFindClose(search);
}

void zGameSaveClearListing() {
  std::memset(gFound, 0, sizeof gFound);
  gFoundCount = 0;
}

void zGameSaveEnumerate(ZGameSaveFileInfo* list, int capacity, int* count) {
  ZGameSaveRequest& r = gGameSaveRequest;
  zGameSaveClearListing();
  char name[ZGAMESAVE_NAMELENGTH];
  zGameSaveNarrowName(name, r.name);
  int freeBytes = -1;
  zGameSaveGetDiskSpace(0, nullptr, &freeBytes);

  char pattern[kPathSize];
  OSFindData data;
  OSFindHandle* search = nullptr;
  if (!IsPlainPrefix(name)) {
    zkPrintf("zGameSaveEnumerate: Refused save name outside the save folder: %s\n", name);
  } else {
    zGameSaveRemoveScratchFiles(name);  // left by a save that was killed part-way
    // Every file whose name begins with the save name, with or without an
    // extension (what "name*.*" means to the game).
    if (Join(pattern, zkGameSaveGetFolder(), name, "*")) search = osFindFirstFile(pattern, zkGameSaveGetFolder(), &data);
  }

  if (!search) {
    if (count) *count = 0;
    if (r.operation == ZGAMESAVEOP_LOAD)
      r.state = ZGAMESAVE_LOADNOTFOUND;
    else
      r.state = static_cast<std::int64_t>(r.size) + ZSAVEFILE_HEADER <= freeBytes ? ZGAMESAVE_SAVEYN
                                                                                 : ZGAMESAVE_MEDIAFULL;
    return;
  }
  int listed = 0;
  do {
    if (gFoundCount < ZGAMESAVE_MAXFILES) std::snprintf(gFound[gFoundCount++], sizeof gFound[0], "%s", data.name);
    if (list && listed < capacity) FillEntry(&list[listed++], data);
  } while ((gFoundCount < ZGAMESAVE_MAXFILES || (list && listed < capacity)) && osFindNextFile(search, &data));
  osFindClose(search);
  if (count) *count = listed;
  r.state = r.operation == ZGAMESAVEOP_LOAD ? ZGAMESAVE_LOADYN : ZGAMESAVE_SAVEYN;
}

void zGameSaveSave(const void* payload, const char16_t* name16, unsigned int size, int slot) {
  ZGameSaveRequest& r = gGameSaveRequest;
  char name[ZGAMESAVE_NAMELENGTH];
  zGameSaveNarrowName(name, name16);

  if (!IsPlainFileName(name)) {
    zkPrintf("zGameSaveSave: Refused file name outside the save folder: %s\n", name);
    r.state = ZGAMESAVE_SAVEFAILED;
    return;
  }
  char path[kPathSize], target[kPathSize], replacedPath[kPathSize] = "", scratch[kPathSize];
  if (!Join(path, zkGameSaveGetFolder(), name) || !osResolvePath(path, zkGameSaveGetFolder(), target, sizeof target, 1)) {
    zkPrintf("zGameSaveSave: Unable to create file\n");
    r.state = ZGAMESAVE_SAVEFAILED;
    return;
  }

  // The file this save replaces. The new file takes its place only once it
  // is complete, so that a failed or interrupted save leaves it as it was.
  // Another listed file, whose name merely begins with the save name, is a
  // different save and not this one's to delete.
  if (slot >= 0) {
    const char* listed = slot < ZGAMESAVE_MAXFILES && gFound[slot][0] ? gFound[slot] : nullptr;
    char listedName[kPathSize];
    if (!listed) {
      zkPrintf("zGameSaveSave: No file no %d found\n", slot);
    } else if (Join(listedName, zkGameSaveGetFolder(), listed) &&
               osResolvePath(listedName, zkGameSaveGetFolder(), replacedPath, sizeof replacedPath, 0) &&
               std::strcmp(replacedPath, target) == 0) {
      zkPrintf("zGameSaveSave: Deleting file %d: %s\n", slot, listed);
    } else {
      zkPrintf("zGameSaveSave: Keeping file %d: %s\n", slot, listed);
      replacedPath[0] = 0;
      // The listing's order is the directory's, which is arbitrary: the save
      // of that name may be listed under another number. It is this save's
      // file, so it is the one replaced.
      for (int i = 0; i < gFoundCount && !replacedPath[0]; ++i) {
        if (i == slot || !Join(listedName, zkGameSaveGetFolder(), gFound[i]) ||
            !osResolvePath(listedName, zkGameSaveGetFolder(), replacedPath, sizeof replacedPath, 0))
          continue;
        if (std::strcmp(replacedPath, target) == 0)
          zkPrintf("zGameSaveSave: Deleting file %d: %s\n", i, gFound[i]);
        else
          replacedPath[0] = 0;
      }
    }
  }

  // An existing file is only ever replaced as the chosen slot's file.
  char existing[kPathSize];
  if (osResolvePath(target, zkGameSaveGetFolder(), existing, sizeof existing, 0)) {
    if (!replacedPath[0]) {
      zkPrintf("zGameSaveSave: File exists\n");
      r.state = ZGAMESAVE_SAVEFAILED;
      return;
    }
  }

  zkPrintf("zGameSaveSave: Creating current file: %s\n", path);
  char scratchName[kPathSize];
  std::FILE* f = nullptr;
  const int n = std::snprintf(scratchName, sizeof scratchName, "%s~%s.tmp", zkGameSaveGetFolder(), name);
  if (n > 0 && n < kPathSize && osResolvePath(scratchName, zkGameSaveGetFolder(), scratch, sizeof scratch, 1))
    f = osOpenRegularFile(scratch, "wb", kSaveFilePermissions);
  if (!f) {
    zkPrintf("zGameSaveSave: Unable to create file\n");
    r.state = ZGAMESAVE_SAVEFAILED;
    return;
  }
  auto fail = [&]() {
    std::fclose(f);
    std::remove(scratch);
    r.state = ZGAMESAVE_SAVEFAILED;
  };

  zkPrintf("zGameSaveSave: Writing header %d bytes to file\n", static_cast<int>(ZSAVEFILE_HEADER));
  if (!payload) size = 0;
  unsigned char header[ZSAVEFILE_HEADER];
  WriteLE32(header, ZSAVEFILE_WORD);
  WriteLE32(header + 4, zkUpdateCRC(payload, size, 0));
  if (std::fwrite(header, 1, sizeof header, f) != sizeof header) {
    zkPrintf("zGameSaveSave: header write failed\n");
    fail();
    return;
  }
  zkPrintf("zGameSaveSave: Writing file %d bytes to file\n", static_cast<int>(size));
  std::size_t written = size ? std::fwrite(payload, 1, size, f) : 0;
  // Buffered bytes reach the disk only on the flush: a full disk shows there.
  // The bytes must be on the disk before the rename makes them the save.
  if (!osFlushFileToDisk(f)) written = 0;
  if (written != size) {
    zkPrintf("zGameSaveSave: write failed %d of %d\n", static_cast<int>(written), static_cast<int>(size));
    fail();
    return;
  }
  if (std::fclose(f) != 0) {
    zkPrintf("zGameSaveSave: write failed %d of %d\n", 0, static_cast<int>(size));
    std::remove(scratch);
    r.state = ZGAMESAVE_SAVEFAILED;
    return;
  }
  // The new file takes the old one's place in one step.
  if (std::rename(scratch, target) != 0) {
    zkPrintf("zGameSaveSave: Unable to replace file\n");
    std::remove(scratch);
    r.state = ZGAMESAVE_SAVEFAILED;
    return;
  }
  // The new name is an entry of the folder: it lasts a power cut only once
  // the folder itself is on the disk.
  char folder[kPathSize];
  std::snprintf(folder, sizeof folder, "%s", target);
  if (char* slash = std::strrchr(folder, '/')) slash[1] = 0;
  else std::snprintf(folder, sizeof folder, ".");
  if (!zGameSaveSyncFolder(folder)) zkPrintf("zGameSaveSave: *** WARNING *** Could not sync the folder %s\n", folder);
  r.state = ZGAMESAVE_SAVEOK;
}

void zGameSaveLoad(void* payload, const char16_t* name16, unsigned int size) {
  ZGameSaveRequest& r = gGameSaveRequest;
  int length = 0;
  while (name16 && length < ZGAMESAVE_NAMELENGTH - 1 && name16[length]) ++length;

  // The save must be one of the listed files.
  bool listed = false;
  for (int i = 0; i < gFoundCount && !listed; ++i) {
    const char* found = gFound[i];
    if (const char* slash = std::strrchr(found, '\\')) found = slash + 1;
    int k = 0;
    while (k < length && found[k] && static_cast<unsigned char>(found[k]) == name16[k]) ++k;
    listed = k == length;
  }
  if (!listed) {
    r.state = ZGAMESAVE_LOADNOTFOUND;
    return;
  }

  char name[ZGAMESAVE_NAMELENGTH];
  zGameSaveNarrowName(name, name16);
  if (!IsPlainFileName(name)) {
    zkPrintf("zGameSaveLoad: Refused file name outside the save folder: %s\n", name);
    r.state = ZGAMESAVE_LOADFAILED;
    return;
  }
  char path[kPathSize];
  std::FILE* f = Join(path, zkGameSaveGetFolder(), name) ? osOpenFile(path, "rb", zkGameSaveGetFolder()) : nullptr;
  if (!f) {
    zkPrintf("zGameSaveLoad: Unable to open file %s\n", name);
    r.state = ZGAMESAVE_LOADFAILED;
    return;
  }
  auto fail = [&](const char* format, long a = 0, long b = 0) {
    zkPrintf(format, static_cast<int>(a), static_cast<int>(b));
    std::fclose(f);
    r.state = ZGAMESAVE_LOADFAILED;
  };
  if (!payload) size = 0;
  if (std::fseek(f, 0, SEEK_END) != 0) return fail("zGameSaveLoad: seek to end failed\n");
  const long fileSize = std::ftell(f);
  if (fileSize < 0) return fail("zGameSaveLoad: determination of file size failed\n");
  if (fileSize < static_cast<long>(ZSAVEFILE_HEADER))
    return fail("zGameSaveLoad: file size smaller than header size %d < %d\n", fileSize, ZSAVEFILE_HEADER);
  const long body = fileSize - static_cast<long>(ZSAVEFILE_HEADER);
  if (body > static_cast<long>(size)) return fail("zGameSaveLoad: File size %d > %d buffer size\n", body, size);
  if (std::fseek(f, 0, SEEK_SET) != 0) return fail("zGameSaveLoad: seek to start failed\n");

  unsigned char header[ZSAVEFILE_HEADER];
  const std::size_t got = std::fread(header, 1, sizeof header, f);
  if (got != sizeof header) return fail("zGameSaveLoad: header read failed %d of %d\n", got, ZSAVEFILE_HEADER);
  const std::size_t read = body ? std::fread(payload, 1, static_cast<std::size_t>(body), f) : 0;
  if (read != static_cast<std::size_t>(body)) return fail("zGameSaveLoad: read failed %d of %d\n", read, body);
  std::fclose(f);

  if (zkUpdateCRC(payload, static_cast<unsigned int>(body), 0) == ReadLE32(header + 4)) {
    r.state = ZGAMESAVE_LOADOK;
  } else {
    zkPrintf("zGameSaveCommon: CRC check failed\n");
    r.state = ZGAMESAVE_LOADFAILEDCRC;
  }
}
