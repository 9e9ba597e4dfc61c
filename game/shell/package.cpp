// The package manager.
#include "game/shell/package.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "engine/kernel/zfiles.h"
#include "engine/kernel/zresource.h"
#include "game/shell/gamemain.h"
#include "game/shell/gameresource.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestatestack.h"
#include "game/shell/gamesystems.h"

CPackageManager* ThePackageManager = nullptr;
// StartLoad sets this name and the record below; OnPackageLoaded uses them to tell which package
// its event is for.
char CurrentLoadName[128] = {};
CPackage* CurrentLoadPackage = nullptr;

const char* const StandardPackageNames[CPackageManager::kStandardCount] = {
    "general\\boot",     "general\\effects",  "general\\genericsound", "general\\music",    "general\\frontend",
    "general\\overlays", "general\\sniper",   "general\\targetrange",  "general\\spindisc"};

namespace {
// The heap threshold put back after each package allocation made with it at 0.
constexpr uint32_t kLargeThreshold = 0x4000000;
// Bit n admits resource type n in a sound package: 0x3004 lets passes 2, 12 and 13 through.
constexpr uint32_t kSoundPassMask = 0x3004;  // SAMP, SBNK, SPAT
constexpr uint32_t kPackageSoundFlag = 2;
constexpr int64_t kSliceMs = 10;

// Leaves the record linked to itself, which is how the rest of the code recognises one that is in
// no list.
void unlink(CPackage* p) {
  p->prev->next = p->next;
  p->next->prev = p->prev;
  p->next = p->prev = p;
}

bool endsWith(const char* text, const char* suffix) {
  const size_t n = std::strlen(text), m = std::strlen(suffix);
  return n >= m && std::strcmp(text + n - m, suffix) == 0;
}

// GiveUp compares its reason with this text to tell an absent package from a damaged one, so
// callers must pass this constant.
const char kNotThere[] = "is not there";

float secondsSince(int64_t start) { return zkTicksToMs(zkGetElapsedTicks(start, zkGetTicks())) * 0.001f; }
}  // namespace

// ---- CPackage ------------------------------------------------------------------

CPackage::CPackage(const char* packageName) {
  std::snprintf(name, sizeof name, "%s", packageName);
  nameCrc = zkStringCRC(name);
}

CPackage::~CPackage() {
  // The handle should be gone by now, hence the log line outside quitting. The manager's arrived
  // and processing pointers are cleared so that Fixup does not go on with a deleted record.
  if (handle != nullptr) {
    if (TheGameStateStack == nullptr || !TheGameStateStack->quitting)
      zkPrintf("** ERROR ** CPackage::~CPackage, m_package != NULL (%s)\n", name);
    if (ThePackageManager != nullptr && ThePackageManager->arrived == this) ThePackageManager->arrived = nullptr;
    if (ThePackageManager != nullptr && ThePackageManager->processing == this)
      ThePackageManager->processing = nullptr;
    zkPcClosePackage(handle);
    handle = nullptr;
  }
  if (next != this) unlink(this);
}

// The priority is also the index of the list the record stands in. Priority 0 only stops a package
// from being loaded; one already loaded stays in memory until it is flushed, unless unloadNow is
// 1. A broken package is held at 0 whatever is asked.
void CPackage::SetPriority(int32_t newPriority, int32_t order, int32_t unloadNow) {
  if (IsBroken()) newPriority = 0;
  if (newPriority < 0) newPriority = 0;
  if (newPriority > 4) newPriority = 4;
  priority = newPriority;
  loadOrder = order;
  if (ThePackageManager != nullptr) ThePackageManager->MoveToList(this, newPriority);
  if (unloadNow == 1 && newPriority == 0 && loaded) Unload();
}

void CPackage::Unload() {
  if (IsBroken()) return;
  if (!loaded) return;
  // The resource manager is told first, while the package's resources still exist. They are then
  // freed by the package's id, which has to be read before the handle is closed. The record itself
  // stays in its list and can be loaded again.
  if (TheGameResourceManager != nullptr) TheGameResourceManager->OnPackageUnloaded(this);
  if (handle != nullptr) {
    zFreePackageResources(zkGetPackageID(handle), 0xFFFFFFFFu);
    zkPcClosePackage(handle);
  }
  soundBanks = 0;
  handle = nullptr;
  loaded = 0;
  resourcesComplete = 0;
  waitingTime = 0.0f;
}

// ---- CPackageManager: construction ----------------------------------------------

CPackageManager::CPackageManager() {
  ThePackageManager = this;
  for (int i = 0; i < kLists; ++i) lists[i].priority = i;
  zkCreateEvent("PAKLOADED");
  client_ = zkAddEventCallback("PAKLOADED", &CPackageManager::OnPackageLoaded, this);
  allpaks = zkPcOpenPackage("allpaks");
  zkCreateMutex(&mutex);
  loadingBegan = zkGetTicks();
  static const char* const kSuffixes[6] = {"uk", "f", "e", "d", "it", "us"};
  // Reserves one block as large as the biggest string table of the six languages, so that
  // StartLoad can read any of them into it: sizes 300, 500 and 400 would reserve 500.
  uint32_t largest = 0;
  for (const char* suffix : kSuffixes) {
    char packageName[64];
    std::snprintf(packageName, sizeof packageName, "general\\stringtable_%s", suffix);
    const int s = allpaks != nullptr ? zkGetPackageSize(allpaks, packageName, 0)
                                     : zkGetPackageFileSize(packageName, 0);
    if (s > 0 && uint32_t(s) > largest) largest = uint32_t(s);
  }
  if (largest > 0) {
    zkHeapSetLargeThreshold(0);
    stringTableBlock = zkHeapAlloc(largest, "package", __LINE__, 0x1001);
    zkHeapSetLargeThreshold(kLargeThreshold);
    stringTableBlockSize = stringTableBlock != nullptr ? largest : 0;
  }
  zkPrintf("string table block size %d\n", int(stringTableBlockSize));
}

CPackageManager::~CPackageManager() {
  // Let an in-flight load arrive before the records go.
  for (int guard = 0; inFlight && guard < 500; ++guard) {
    // Waits at most 500 rounds of 10 ms, about five seconds, so a load that does not arrive cannot
    // hold up the shutdown for ever.
    TheGameSystems->DebugPrint(-240.0f, 200.0f, "Package Manager shutting down...", 100, 100, 0);
    zkSleep(10);
    zkUpdateSystem(0x40);
  }
  // A read that failed took its block with it.
  zkLockMutex(&mutex);
  if (failedRead != nullptr) failedRead->handle = nullptr;
  failedRead = nullptr;
  zkUnlockMutex(&mutex);
  for (int i = 0; i < kLists; ++i) {
    // Deleting a record unlinks it, and that is what moves this loop on to the next.
    while (lists[i].next != &lists[i]) {
      CPackage* p = lists[i].next;
      if (p->loaded && !p->IsBroken()) p->Unload();
      // Unload leaves broken and half-processed packages alone, so a handle they still hold is
      // released here.
      if (p->handle != nullptr) {
        if (TheGameResourceManager != nullptr) TheGameResourceManager->OnPackageUnloaded(p);
        zFreePackageResources(zkGetPackageID(p->handle), 0xFFFFFFFFu);
        zkPcClosePackage(p->handle);
        p->handle = nullptr;
      }
      delete p;
    }
  }
  if (deletedPackage != nullptr) {
    if (deletedPackage->handle != nullptr) zkPcClosePackage(deletedPackage->handle);
    deletedPackage->handle = nullptr;
    delete deletedPackage;
    deletedPackage = nullptr;
  }
  if (allpaks != nullptr) zkPcClosePackage(allpaks);
  allpaks = nullptr;
  zkHeapFree(stringTableBlock);
  zkDeleteEventClient(client_);
  zkDeleteEvent("PAKLOADED");
  zkDestroyMutex(&mutex);
  if (ThePackageManager == this) ThePackageManager = nullptr;
}

// ---- Requests --------------------------------------------------------------------

CPackage* CPackageManager::FindByName(const char* lowerName) const {
  const uint32_t crc = zkStringCRC(lowerName);
  return FindPackageByCrc(crc);
}

CPackage* CPackageManager::FindOrCreatePackage(const char* lowerName) {
  CPackage* p = FindByName(lowerName);
  if (p != nullptr) return p;
  p = new CPackage(lowerName);
  if (p == nullptr) return nullptr;
  // A new record joins the end of list 0.
  CPackage& head = lists[0];
  p->prev = head.prev;
  p->next = &head;
  head.prev->next = p;
  head.prev = p;
  return p;
}

// Lowers the name in the caller's own buffer, which must therefore be writable;
// RequestStandardPackage copies its constant name for that reason. A name not seen before gets a
// new record.
CPackage* CPackageManager::RequestPackage(char* packageName, int32_t priority, int32_t order, int32_t unloadNow) {
  if (packageName == nullptr) return nullptr;
  for (char* c = packageName; *c; ++c)
    if (*c >= 'A' && *c <= 'Z') *c = char(*c + 32);
  CPackage* p = FindOrCreatePackage(packageName);
  if (p == nullptr) return nullptr;
  p->SetPriority(priority, order, unloadNow);
  if (!p->loaded) idle = 0;
  return p;
}

CPackage* CPackageManager::RequestStandardPackage(int32_t index, int32_t priority, int32_t unloadNow) {
  if (index < 0 || index >= kStandardCount) return nullptr;
  char name[128];
  std::snprintf(name, sizeof name, "%s", StandardPackageNames[index]);
  return RequestPackage(name, priority, 0, unloadNow);
}

// Finds existing records only: a name cannot be made from a CRC, so an unknown one gives null.
CPackage* CPackageManager::RequestPackageByCrc(uint32_t crc, int32_t priority, int32_t order, int32_t unloadNow) {
  CPackage* p = FindPackageByCrc(crc);
  if (p == nullptr) return nullptr;
  p->SetPriority(priority, order, unloadNow);
  if (!p->loaded) idle = 0;
  return p;
}

void CPackageManager::SetPackagePriority(CPackage* p, int32_t priority, int32_t order, int32_t unloadNow) {
  if (p == nullptr) return;
  p->SetPriority(priority, order, unloadNow);
  if (!p->loaded) idle = 0;
}

// Creates the records at priority 0, which loads nothing but lets later requests by CRC find them.
void CPackageManager::OpenStandardPackages() {
  for (int i = 0; i < kStandardCount; ++i) RequestStandardPackage(i, 0, 0);
}

// Inserts at the front, while SearchAndStart walks from the back, so among equals the package
// moved first is loaded first. Moving a package to the list it is already in sends it to the end
// of that queue. The listsChanged flag is what makes Fixup search again.
void CPackageManager::MoveToList(CPackage* p, int32_t list) {
  if (p->next != p) unlink(p);
  CPackage& head = lists[list];
  p->next = head.next;
  p->prev = &head;
  head.next->prev = p;
  head.next = p;
  listsChanged = 1;
  if (!p->loaded) idle = 0;
}

void CPackageManager::DemoteAll(int32_t list) {
  for (int i = 0; i < kLists; ++i) {
    if (i == list) continue;
    while (lists[i].next != &lists[i]) {
      // Taking from the back and inserting at the front keeps the order: A, B, C arrives as A, B,
      // C. Loaded packages stay loaded.
      CPackage* p = lists[i].prev;
      p->priority = list;
      MoveToList(p, list);
    }
  }
}

// Unloads at most one package, from the lists below count, lowest list first; FlushOne(4)
// therefore leaves the needed packages of list 4 alone. The record returned stays in its list.
CPackage* CPackageManager::FlushOne(int32_t count) {
  for (int i = 0; i < count && i < kLists; ++i)
    for (CPackage* p = lists[i].next; p != &lists[i]; p = p->next)
      if (p->loaded && !p->IsBroken()) {
        p->Unload();
        return p;
      }
  return nullptr;
}

void CPackageManager::UnloadAll(int32_t all) {
  for (int i = 0; i < kLists; ++i)
    for (CPackage* p = lists[i].next; p != &lists[i]; p = p->next)
      if (p->loaded && (all || !p->kept)) p->Unload();
}

void CPackageManager::UnloadSoundPackages(int32_t all) {
  for (int i = 0; i < kLists; ++i)
    for (CPackage* p = lists[i].next; p != &lists[i]; p = p->next)
      if (p->loaded && p->soundBanks && (all || !p->kept)) p->Unload();
}

void CPackageManager::DeleteUnloadedPackages() {
  // A read that failed is settled first: its record no longer holds the block.
  TakeFailedRead();
  zkLockMutex(&mutex);
  for (int i = 0; i < kLists; ++i) {
    CPackage* p = lists[i].next;
    while (p != &lists[i]) {
      CPackage* following = p->next;
      if (!p->loaded) {
        // The loader is still reading into this record's block, so it cannot be deleted yet. It is
        // unlinked and parked in deletedPackage, and Fixup deletes it once the read has arrived or
        // failed.
        if (p == loading && inFlight) {
          unlink(p);
          deletedPackage = p;
        } else if (p != processing && p != arrived) {
          delete p;
        }
      }
      p = following;
    }
  }
  zkUnlockMutex(&mutex);
}

// SearchAndStart passes over suspended packages. A load already in flight is not stopped.
void CPackageManager::SuspendPendingLoads() {
  zkLockMutex(&mutex);
  for (int i = 0; i < kLists; ++i)
    for (CPackage* p = lists[i].next; p != &lists[i]; p = p->next)
      if (!p->loaded && !p->IsBroken()) p->flags |= CPackage::FLAG_SUSPENDED;
  zkUnlockMutex(&mutex);
}

void CPackageManager::ResumePendingLoads() {
  zkLockMutex(&mutex);
  for (int i = 0; i < kLists; ++i)
    for (CPackage* p = lists[i].next; p != &lists[i]; p = p->next) p->flags &= ~CPackage::FLAG_SUSPENDED;
  // A search that found nothing to start has cleared this flag, so without setting it the resumed
  // packages could wait until some other request.
  listsChanged = 1;
  zkUnlockMutex(&mutex);
}

// ---- Queries -----------------------------------------------------------------------

bool CPackageManager::AreNeededPackagesLoaded() {
  // Broken packages are moved to list 0, so they do not hold this up. The final test uses the
  // in-flight state noted by the last Fixup, and a load of any priority counts.
  for (CPackage* p = lists[4].next; p != &lists[4]; p = p->next) {
    if (!p->loaded) return false;
    if (TheGameResourceManager != nullptr && !TheGameResourceManager->IsPackageComplete(p)) return false;
  }
  return previousInFlight == 0;
}

uint32_t CPackageManager::GetLoadedSize() const {
  uint32_t total = 0;
  for (int i = 0; i < kLists; ++i)
    for (const CPackage* p = lists[i].next; p != &lists[i]; p = p->next)
      if (p->loaded) total += p->size;
  return total;
}

uint32_t CPackageManager::GetNeededLoadedSize() const {
  uint32_t total = 0;
  for (const CPackage* p = lists[4].next; p != &lists[4]; p = p->next)
    if (p->loaded) total += p->size;
  return total;
}

CPackage* CPackageManager::FindPackageByCrc(uint32_t crc) const {
  for (int i = kLists - 1; i >= 0; --i)
    for (CPackage* p = lists[i].next; p != &lists[i]; p = p->next)
      if (p->nameCrc == crc) return p;
  return nullptr;
}

CPackage* CPackageManager::FindPackageByHandle(const ZPackage* package) const {
  if (package == nullptr) return nullptr;
  const uint32_t id = zkGetPackageID(package) & 0x7FFFFFFFu;
  for (int i = kLists - 1; i >= 0; --i)
    for (CPackage* p = lists[i].next; p != &lists[i]; p = p->next)
      if (p->handle != nullptr && (zkGetPackageID(p->handle) & 0x7FFFFFFFu) == id) return p;
  return nullptr;
}

// Reads the next record before the visit, so the visitor may delete or move the one it is given.
// One moved to a lower list is visited again there.
void CPackageManager::ForEach(void (*visit)(CPackage*, void*), void* user) const {
  for (int i = kLists - 1; i >= 0; --i)
    for (CPackage* p = lists[i].next; p != &lists[i];) {
      CPackage* following = p->next;
      visit(p, user);
      p = following;
    }
}

// ---- Loading -------------------------------------------------------------------------

void CPackageManager::OnPackageLoaded(const char*, const char*, const uint32_t* param, void* user) {
  // Notes only the outcome, under the lock, and leaves the work to Fixup. An event without a
  // parameter counts as a failure. Status 4 still goes through arrived, marked broken, so that
  // StepPackage gives the package up.
  auto* self = static_cast<CPackageManager*>(user);
  const uint32_t status = param != nullptr ? param[0] : 1;
  zkLockMutex(&self->mutex);
  CPackage* p = CurrentLoadPackage;
  if (p == nullptr || std::strcmp(p->name, CurrentLoadName) != 0) p = self->FindByName(CurrentLoadName);
  // A parked record is in no list, so FindByName would miss it or find a newer record of the same
  // name.
  if (self->deletedPackage != nullptr && std::strcmp(self->deletedPackage->name, CurrentLoadName) == 0)
    p = self->deletedPackage;
  if (status != 0 && status != 4) {
    // The loader has freed the block it read into; the main thread lets the
    // record go of it (Fixup) before anything could close it.
    self->failedRead = p;
    self->failedStatus = status;
    self->inFlight = 0;
    zkUnlockMutex(&self->mutex);
    return;
  }
  if (p != nullptr) {
    if (status == 4) p->flags |= CPackage::FLAG_BROKEN;
    p->step = 0;
  }
  self->inFlight = 0;
  self->arrived = p;
  zkUnlockMutex(&self->mutex);
}

// Tries the reserved block for a string table first, then an ordinary allocation. On false no load
// was started, and SearchAndStart decides whether to make room and try again.
bool CPackageManager::StartLoad(CPackage* p) {
  std::snprintf(CurrentLoadName, sizeof CurrentLoadName, "%s", p->name);
  CurrentLoadPackage = p;
  int size = 0;
  // Mark the load in flight first: a package inside a resident parent
  // completes inside the call, and its completion clears the flag again.
  inFlight = 1;
  p->loadStart = zkGetTicks();
  loading = p;
  void* handle = nullptr;
  if ((p->flags & CPackage::FLAG_STRINGTABLE) && stringTableBlock != nullptr) {
    zkPrintf("------ loading %s to stringtable reserved area\n", p->name);
    handle = zkLoadPackageBkg(allpaks, p->name, "PAKLOADED", &size, stringTableBlock);
  }
  if (handle == nullptr) {
    zkPrintf("------loading %s normally\n", p->name);
    zkHeapSetLargeThreshold(0);
    handle = zkLoadPackageBkg(allpaks, p->name, "PAKLOADED", &size, nullptr);
    zkHeapSetLargeThreshold(kLargeThreshold);
  }
  if (handle == nullptr) {
    if (arrived != p) inFlight = 0;
    loading = nullptr;
    return false;
  }
  p->handle = static_cast<ZPackage*>(handle);
  p->size = zkHeapContains(handle) ? zkHeapGetBlockSize(handle) : uint32_t(size);
  if (p->size == 0) p->size = uint32_t(size);
  // Without an earlier estimate it assumes 2 MiB a second: a package of 8 MiB is put at 4 s.
  // UpdateLoadProgress uses the figure.
  if (!(p->estimatedLoadTime > 0.0f)) p->estimatedLoadTime = float(p->size) * 4.76837e-7f;
  return true;
}

// Starts at most one load. Lists go from 4 down to 1; within a list the lowest loadOrder goes
// first, and within an order the back of the list. A package with order 0 is thus tried before one
// with order 3, and an order above 10 is not reached. The search ends at the first package that
// cannot be started, even after flushing.
bool CPackageManager::SearchAndStart() {
  for (int list = 4; list >= 1; --list) {
    for (int order = 0; order <= 10; ++order) {
      for (CPackage* p = lists[list].prev; p != &lists[list]; p = p->prev) {
        if (p->loadOrder > order || p->IsBroken() || (p->flags & CPackage::FLAG_SUSPENDED) || p->loaded) continue;
        if (StartLoad(p)) return true;
        // Make room from the packages of lower priority, two at a time, until
        // the second flush finds nothing more to unload.
        for (;;) {
          FlushOne(list);
          CPackage* second = FlushOne(list);
          if (StartLoad(p)) return true;
          if (second == nullptr) break;
        }
        // Full heap: nothing of lower priority is left to unload.
        uint32_t largest = 0;
        zkHeapGetFree(&largest);
        // No size recorded although 4 MiB are free in one piece: memory is unlikely to be the
        // reason, so the stored size is looked up to see whether the package exists at all.
        if (p->size == 0 && largest >= 0x400000) {
          // A package the data does not hold is given up for good: asking
          // for it again could never bring it.
          const int stored = allpaks != nullptr ? zkGetPackageSize(allpaks, p->name, 0) : zkGetPackageFileSize(p->name, 0);
          if (stored <= 0) GiveUp(p, kNotThere);
          p->SetPriority(0, p->loadOrder, 0);
          idle = 0;
        } else if (p->priority == 4) {
          zkPrintf("QX: bugger flushing - ignoring the package...\n");
          p->SetPriority(0, p->loadOrder, 0);
        } else {
          // The package keeps its priority, but the search rests until a list changes, rather than
          // flushing again every frame.
          listsChanged = 0;
        }
        return false;
      }
    }
  }
  listsChanged = 0;
  return false;
}

// Takes a package from arrival to use, one step per Fixup: 0 accepts or rejects it, 1 loads its
// resources, 2 marks it loaded, 3 tells the resource manager and the game systems, and 4 ends it,
// upon which Fixup lets go of it.
void CPackageManager::StepPackage(CPackage* p) {
  switch (p->step) {
    case 0:
      if (p->IsBroken()) {
        // The engine freed the image whose fix-up failed: only the handle goes.
        GiveUp(p, "is damaged");
        p->SetPriority(0, p->loadOrder, 0);
        p->handle = nullptr;
        if (loading == p) loading = nullptr;
        p->step = 4;
      } else {
        p->pass = 0;
        p->file = 0;
        p->step = 1;
      }
      break;
    case 1: {
      const int64_t sliceStart = zkGetTicks();
      const bool sound = p->handle != nullptr && (p->handle->flags & kPackageSoundFlag) != 0;
      const auto applies = [sound](int pass) { return pass < 17 && (!sound || ((kSoundPassMask >> pass) & 1)); };
      while (p->pass < 17 && !applies(p->pass)) ++p->pass;
      const int32_t files = p->handle != nullptr ? int32_t(p->handle->fileCount) : 0;
      // Each pass is one resource type and goes through all the files before the next type begins,
      // so lower types are loaded across the whole package first. The pass and file numbers are
      // kept in the record, and the next call resumes where this one stopped.
      while (p->step == 1) {
        if (p->pass >= 17) {
          p->step = 2;
          break;
        }
        bool loadedSomething = false;
        if (p->file < files) {
          if (p->pass == ZRESOURCETYPE_ASTR) {
            // All the package's audio streams at once (nothing to do in a package without any).
            uint32_t crc = 0;
            if (zkFindNextFileWithTag(p->handle, 0, zkGetResourceTypeTag(ZRESOURCETYPE_ASTR), &crc, nullptr) != 0)
              loadedSomething = zLoadPackageResources(p->handle, 0x100, ZRESOURCE_GROUP_NONE, 0) > 0;
            // One call has dealt with the whole package, so the pass ends here.
            p->file = files;
          } else {
            const ZPackageEntry* e = zkGetPackageEntry(p->handle, p->file);
            ZTagList tags{};
            if (e != nullptr && zkGetFileTagsByCRC(p->handle, e->nameCRC, &tags)) {
              const uint32_t tag = zkGetResourceTypeTag(p->pass);
              for (int t = 0; t < tags.count; ++t)
                if (tags.tags[t] == tag) {
                  loadedSomething = zLoadResourceByCRC(p->handle, e->nameCRC, p->pass, ZRESOURCE_GROUP_NONE) != nullptr;
                  if (!loadedSomething) ReportDamagedResource(p, e->nameCRC, p->pass);
                  break;
                }
            }
            ++p->file;
          }
        }
        if (p->file >= files) {
          p->file = 0;
          do ++p->pass;
          while (p->pass < 17 && !applies(p->pass));
        }
        // The time is checked only after a resource was loaded, so files without the current type
        // are skipped quickly. When framesNotTime is set there is no limit and all passes finish
        // in this one call, whatever the speed of the machine.
        if (loadedSomething && !framesNotTime &&
            zkTicksToMs(zkGetElapsedTicks(sliceStart, zkGetTicks())) >= float(kSliceMs))
          break;
      }
      break;
    }
    case 2: {
      const bool sound = p->handle != nullptr && (p->handle->flags & kPackageSoundFlag) != 0;
      if (sound) TheGameSystems->SoundPackageLoaded(p);
      // A package counts as holding sound banks if it is flagged as sound or contains an .sbk
      // file; UnloadSoundPackages picks its packages by this mark.
      bool banks = sound;
      if (!banks && p->handle != nullptr) {
        const uint32_t id = zkGetPackageID(p->handle);
        for (uint32_t i = 0; i < p->handle->fileCount && !banks; ++i) {
          const ZPackageEntry* e = zkGetPackageEntry(p->handle, int(i));
          const char* fileName = e != nullptr ? zkGetFilenameFromCRC(id, e->nameCRC) : nullptr;
          banks = fileName != nullptr && endsWith(fileName, ".sbk");
        }
      }
      p->soundBanks = banks ? 1 : 0;
      ++loadedCount;
      if (loading == p) loading = nullptr;
      // From here on Unload works on the package. Until then it returns early, which is why Fixup
      // frees an unfinished one itself.
      p->loaded = 1;
      p->readFailures = 0;
      p->loadTime = secondsSince(p->loadStart);
      p->step = 3;
      break;
    }
    case 3:
      if (TheGameResourceManager != nullptr) TheGameResourceManager->OnPackageLoaded(p);
      // The level world's sectors activate with their packages once the world exists.
      TheGameSystems->PackageArrived(p);
      p->readyTime = secondsSince(p->loadStart);
      zkPrintf("CPackageManager::StepPackage: %s ready (load %.3f s, resources %.3f s)\n", p->name, double(p->loadTime),
               double(p->readyTime));
      p->step = 4;
      break;
    default:
      break;
  }
}

void CPackageManager::CheckMissingResources(CPackage* p) {
  if (TheGameResourceManager == nullptr || TheGameResourceManager->IsPackageComplete(p)) {
    p->waitingTime = 0.0f;
    return;
  }
  // Adds up real frame time while resources are missing; a package that completes starts again
  // from 0. At missingTimeOut the missing resources are logged and the package goes to list 0 as
  // broken, so AreNeededPackagesLoaded no longer waits for it.
  p->waitingTime += FrameTimeUnscaled;
  if (p->waitingTime < missingTimeOut) return;
  struct Report {
    const CPackage* package;
  } report{p};
  TheGameResourceManager->ForEachUnloaded(
      p,
      [](GameResource* r, void* user) {
        zkPrintf("CPackageManager::Fixup: *** ERROR *** package %s never delivered \"%s\" (%08x)\n",
                 static_cast<Report*>(user)->package->name, r->name, r->nameCrc);
      },
      &report);
  zkPrintf("CPackageManager::Fixup: *** ERROR *** package %s treated as broken\n", p->name);
  p->flags |= CPackage::FLAG_BROKEN;
  p->waitingTime = 0.0f;
  p->priority = 0;
  MoveToList(p, 0);
}

// Takes the record out under the lock, so that one failure is handled once, and deals with it
// after unlocking.
void CPackageManager::TakeFailedRead() {
  zkLockMutex(&mutex);
  CPackage* failed = failedRead;
  const uint32_t status = failedStatus;
  failedRead = nullptr;
  zkUnlockMutex(&mutex);
  if (failed != nullptr) OnReadFailed(failed, status);
}

void CPackageManager::OnReadFailed(CPackage* p, uint32_t status) {
  // Only forgotten, not closed, because the loader has already freed the block.
  p->handle = nullptr;
  if (loading == p) loading = nullptr;
  if (p == deletedPackage) {
    delete p;
    deletedPackage = nullptr;
    return;
  }
  // Tried again when Fixup next looks for work.
  listsChanged = 1;
  idle = 0;
  if (status == ZBKGLOAD_CANCELLED) return;
  // A successful load sets the count back to 0, so only failures since then add up; a cancelled
  // read is not counted. The failure that reaches kReadTries gives the package up.
  if (++p->readFailures < kReadTries) {
    zkPrintf("CPackageManager::Fixup: *** WARNING *** reading package %s failed (status %u); trying again\n", p->name,
             unsigned(status));
    return;
  }
  GiveUp(p, "could not be read");
}

void CPackageManager::GiveUp(CPackage* p, const char* why) {
  char text[sizeof failureText];
  if (allpaks != nullptr)
    std::snprintf(text, sizeof text, "The package %s in the game's data \"%sallpaks.pc\" %s.", p->name, zProgramFolder,
                  why);
  else
    std::snprintf(text, sizeof text, "The game's data \"%sallpaks.pc\" is missing or damaged (the package %s %s).",
                  zProgramFolder, p->name, why);
  zkPrintf("CPackageManager: *** ERROR *** %s\n", text);
  // A package the data does not hold ends the run only when the data itself
  // is missing; otherwise the game goes on without it.
  const bool needed = p->priority == 4 && (allpaks == nullptr || std::strcmp(why, kNotThere) != 0);
  // The test for needed had to come first, since the priority is cleared here. SetPriority holds a
  // broken package at 0, so later requests do not load it again.
  p->flags |= CPackage::FLAG_BROKEN;
  p->priority = 0;
  MoveToList(p, 0);
  if (needed) {
    // Told at the end of the frame's Fixup, outside the lock; the first one only.
    if (!failurePending) std::snprintf(failureText, sizeof failureText, "%s", text);
    failurePending = 1;
  } else {
    std::fprintf(stderr, "QWpc: %s\n", text);
  }
}

void CPackageManager::ReportDamagedResource(const CPackage* p, uint32_t nameCrc, int32_t type) {
  const char* kind = nullptr;
  switch (type) {
    case ZRESOURCETYPE_ACTR: kind = "model"; break;
    case ZRESOURCETYPE_STAB: kind = "string table"; break;
    case ZRESOURCETYPE_SET: kind = "geometry set"; break;
    case ZRESOURCETYPE_CMES: kind = "collision mesh"; break;
    case ZRESOURCETYPE_SIMD: kind = "simulation data"; break;
    default: return;
  }
  // Without a load handler for the type a null result says nothing about damage.
  if (zkGetResourceLoadHandler(type) == nullptr) return;
  // Package CRC in the upper half, resource CRC in the lower, so each pair is reported once. The
  // type is not part of the key.
  const uint64_t key = uint64_t(p->nameCrc) << 32 | nameCrc;
  for (uint64_t k : damagedReported)
    if (k == key) return;
  damagedReported.push_back(key);
  const char* file = p->handle != nullptr ? zkGetFilenameFromCRC(zkGetPackageID(p->handle), nameCrc) : nullptr;
  char named[32];
  if (file == nullptr) {
    std::snprintf(named, sizeof named, "0x%08x", unsigned(nameCrc));
    file = named;
  }
  std::fprintf(stderr, "QWpc: the %s \"%s\" in the package %s is damaged and is left out\n", kind, file, p->name);
  zkPrintf("CPackageManager: *** ERROR *** the %s \"%s\" in the package %s is damaged and is left out\n", kind, file,
           p->name);
}

// Lets a run that counts frames instead of time see a read finish within the same Fixup, however
// long the disk takes. Returns once there is a result, nothing is in flight or the game is
// quitting.
void CPackageManager::AwaitRead() {
  for (;;) {
    zkLockMutex(&mutex);
    const bool waiting = inFlight != 0 && arrived == nullptr && failedRead == nullptr;
    zkUnlockMutex(&mutex);
    if (!waiting || zkQuitRequested()) return;
    zkSleep(1);
  }
}

// The manager's work for one frame, in a fixed order: take over what the loader reported, step the
// package being processed, check the needed ones for missing resources, start the next load, make
// room, and update the progress.
void CPackageManager::Fixup() {
  if (framesNotTime) AwaitRead();
  zkLockMutex(&mutex);
  // One package is processed at a time. No new load starts while one is arriving or being
  // processed, so a second arrival cannot overwrite the first.
  if (arrived != nullptr && processing == nullptr) {
    processing = arrived;
    arrived = nullptr;
  }
  zkUnlockMutex(&mutex);
  TakeFailedRead();
  if (processing != nullptr) {
    CPackage* p = processing;
    // The record was parked while its read was in flight. Now that the image is here, both can go.
    if (p == deletedPackage) {
      zkPrintf("[CPackageManager::Fixup] - %s is a deleted package handle. Ditching package\n", p->name);
      p->flags &= ~CPackage::FLAG_BROKEN;
      if (p->handle != nullptr) {
        zFreePackageResources(zkGetPackageID(p->handle), 0xFFFFFFFFu);
        zkPcClosePackage(p->handle);
      }
      p->handle = nullptr;
      if (loading == p) loading = nullptr;
      delete p;
      deletedPackage = nullptr;
      processing = nullptr;
    } else if (p->priority == 0 && !p->IsBroken()) {
      // The package was dropped to priority 0 on its way in. Step 2 sets loaded, so Unload serves
      // only a package that has reached step 3.
      if (p->step >= 2 && p->loaded) {
        p->Unload();
      } else if (p->handle != nullptr) {
        // Dropped before it was in use: Unload leaves a package that is not
        // loaded alone, so its image goes here (a later load of the record
        // would take its handle and lose the image).
        if (p->step >= 2 && TheGameResourceManager != nullptr) TheGameResourceManager->OnPackageUnloaded(p);
        zFreePackageResources(zkGetPackageID(p->handle), 0xFFFFFFFFu);
        zkPcClosePackage(p->handle);
        p->handle = nullptr;
      }
      if (loading == p) loading = nullptr;
      processing = nullptr;
    } else {
      StepPackage(p);
      if (p->step >= 4) processing = nullptr;
    }
  }
  idle = 0;
  // Noted before the search below can start another load; AreNeededPackagesLoaded reads it.
  previousInFlight = inFlight;
  for (CPackage* p = lists[4].next; p != &lists[4];) {
    // CheckMissingResources may move the package to list 0, so the next one is read first.
    CPackage* following = p->next;
    if (p->loaded && !p->IsBroken()) CheckMissingResources(p);
    p = following;
  }
  if (!inFlight && listsChanged && processing == nullptr && arrived == nullptr) {
    zkLockMutex(&mutex);
    SearchAndStart();
    zkUnlockMutex(&mutex);
  }
  uint32_t largest = 0;
  // With less than 1 MiB free in total, one package below priority 4 is unloaded per frame.
  if (zkHeapGetFree(&largest) < 0x100000) FlushOne(4);
  idle = inFlight == 0 && processing == nullptr && arrived == nullptr && failedRead == nullptr;
  UpdateLoadProgress();
  if (failurePending) {
    failurePending = 0;
    GameDataFailure(failureText);
  }
}

void CPackageManager::UpdateLoadProgress() {
  // A package still being brought into use counts as loading, so that the
  // progress does not drop back to 0 between two packages.
  if (IsBusy() || processing != nullptr || arrived != nullptr) {
    elapsedLoading = secondsSince(loadingBegan);
    float left = 0.0f;
    // Estimates the time left from the needed packages not yet loaded, 1.5 s for one without an
    // estimate. With 3 s elapsed, estimates of 4 s and 1.5 s and a load begun 1 s ago, 4.5 s
    // remain and the progress is 3 / 7.5 = 0.4.
    for (CPackage* p = lists[4].next; p != &lists[4]; p = p->next)
      if (!p->loaded) left += p->estimatedLoadTime > 0.0f ? p->estimatedLoadTime : 1.5f;
    if (loading != nullptr) left -= secondsSince(loading->loadStart);
    if (left < 0.0f) left = 0.0f;
    remaining = left;
    const float total = elapsedLoading + remaining;
    const float now = total > 0.0f ? elapsedLoading / total : 0.0f;
    // A package requested halfway raises the time left; the progress then holds its value instead
    // of falling back.
    if (now > progress) progress = now;
  } else {
    // Nothing is loading, so the next batch starts again from 0 with a fresh start time.
    progress = remaining = elapsedLoading = 0.0f;
    loadingBegan = zkGetTicks();
    loadedCount = 0;
  }
}
