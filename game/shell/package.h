// The package manager: decides which packages (stored inside the resident
// "allpaks") are in memory. Callers put a package in one of five priority
// lists; once a frame Fixup starts at most one background load and brings an
// arrived package into use over several frames (its engine resources in
// 10 ms slices, then sound banks and game resources). Memory is made by
// unloading packages of lower priority.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/kernel/zkernel.h"

struct ZPackage;

class CPackage {
 public:
  enum : uint32_t { FLAG_BROKEN = 0x08, FLAG_STRINGTABLE = 0x10, FLAG_SUSPENDED = 0x80 };

  CPackage() = default;
  explicit CPackage(const char* packageName);
  CPackage(const CPackage&) = delete;
  CPackage& operator=(const CPackage&) = delete;
  virtual ~CPackage();

  void SetPriority(int32_t newPriority, int32_t order, int32_t unloadNow);
  void Unload();
  const char* GetName() const { return name; }
  bool IsLoaded() const { return loaded != 0; }
  bool IsBroken() const { return (flags & FLAG_BROKEN) != 0; }

  char name[128] = {};
  uint32_t nameCrc = 0;
  uint32_t size = 0;
  float estimatedLoadTime = 0.0f;
  int64_t loadStart = 0;
  float loadTime = 0.0f;
  float readyTime = 0.0f;
  ZPackage* handle = nullptr;
  int32_t step = 0;
  int32_t pass = 0;
  int32_t file = 0;
  uint8_t loaded = 0;
  uint8_t soundBanks = 0;
  uint8_t resourcesComplete = 0;
  uint8_t kept = 0;
  int32_t priority = 0;
  int32_t loadOrder = 0;
  uint32_t flags = 0;
  CPackage* next = this;
  CPackage* prev = this;
  // Seconds spent waiting, while needed, for resources the package never
  // delivered (see CPackageManager::missingTimeOut).
  float waitingTime = 0.0f;
  // Background reads of the package that failed in a row.
  int32_t readFailures = 0;
};

class CPackageManager {
 public:
  static constexpr int32_t kLists = 5;
  static constexpr int32_t kStandardCount = 9;

  CPackageManager();
  CPackageManager(const CPackageManager&) = delete;
  CPackageManager& operator=(const CPackageManager&) = delete;
  virtual ~CPackageManager();

  CPackage* RequestPackage(char* packageName, int32_t priority, int32_t order, int32_t unloadNow);
  CPackage* RequestStandardPackage(int32_t index, int32_t priority, int32_t unloadNow);
  CPackage* RequestPackageByCrc(uint32_t crc, int32_t priority, int32_t order, int32_t unloadNow);
  void SetPackagePriority(CPackage* package, int32_t priority, int32_t order, int32_t unloadNow);
  void OpenStandardPackages();
  void DemoteAll(int32_t list);
  CPackage* FlushOne(int32_t lists);
  void UnloadAll(int32_t all);
  void UnloadSoundPackages(int32_t all);
  void DeleteUnloadedPackages();
  void SuspendPendingLoads();
  void ResumePendingLoads();

  bool IsBusy() const { return inFlight != 0 || previousInFlight != 0; }
  bool IsSettled() const {
    return arrived == nullptr && processing == nullptr && failedRead == nullptr && idle != 0;
  }
  bool AreNeededPackagesLoaded();
  uint32_t GetLoadedSize() const;
  uint32_t GetNeededLoadedSize() const;
  CPackage* FindPackageByCrc(uint32_t crc) const;
  CPackage* FindPackageByHandle(const ZPackage* package) const;

  void Fixup();
  void MoveToList(CPackage* package, int32_t list);
  bool StartLoad(CPackage* package);
  void StepPackage(CPackage* package);
  void UpdateLoadProgress();
  CPackage* FindOrCreatePackage(const char* lowerName);
  // Walks every record of every list (tests and the debug page).
  void ForEach(void (*visit)(CPackage*, void*), void* user) const;

  CPackage lists[kLists];
  CPackage* arrived = nullptr;     // set on the loader thread
  CPackage* processing = nullptr;  // the arrived package being brought into use
  CPackage* loading = nullptr;
  int32_t inFlight = 0;
  int32_t previousInFlight = 0;
  int32_t idle = 1;
  int32_t listsChanged = 0;
  ZMUTEX mutex = nullptr;
  float progress = 0.0f;
  float remaining = 0.0f;
  float elapsedLoading = 0.0f;
  int64_t loadingBegan = 0;
  int32_t loadedCount = 0;
  CPackage* deletedPackage = nullptr;
  void* stringTableBlock = nullptr;
  uint32_t stringTableBlockSize = 0;
  ZPackage* allpaks = nullptr;
  // A needed package whose resources stay unloaded this long after it
  // arrived is reported (each missing name) and treated as broken, so that
  // nothing waits on it for ever.
  float missingTimeOut = 10.0f;
  // A package whose background read fails is tried this many times; then it
  // is reported and treated as broken.
  static constexpr int32_t kReadTries = 3;
  CPackage* failedRead = nullptr;  // set on the loader thread: a read that failed
  uint32_t failedStatus = 0;
  // Loading counted in frames rather than timed (a run with a fixed frame
  // time): each Fixup first waits for the read in flight to arrive, and an
  // arrived package's resources are brought into use without a time slice.
  // A package is then ready after the same number of frames however fast the
  // machine and the loader thread are, and so is everything the level does
  // in the meantime.
  int32_t framesNotTime = 0;

 private:
  static void OnPackageLoaded(const char* name, const char* text, const uint32_t* param, void* user);
  CPackage* FindByName(const char* lowerName) const;
  bool SearchAndStart();
  void CheckMissingResources(CPackage* package);
  // A failed read of the package: the loader has freed the block it read
  // into, so the record lets go of it; tried again or given up.
  void OnReadFailed(CPackage* package, uint32_t status);
  void TakeFailedRead();
  // Waits (framesNotTime) until the read in flight has arrived or failed, or
  // a quit is requested.
  void AwaitRead();
  // Gives a package up for good (broken, priority 0), says why in the log
  // and, for a package the game needs, ends the run through GameDataFailure
  // (at the end of the frame's Fixup, the first one only; else stderr): its
  // read keeps failing, its image is damaged, or there is no "allpaks" to
  // hold it. The text names the package and its file.
  void GiveUp(CPackage* package, const char* why);
  // A model, set, collision mesh, string table or simulation data of the
  // package that its loader refused (the loader's log line says why): said
  // once on stderr, the first time, however often the package comes back.
  void ReportDamagedResource(const CPackage* package, uint32_t nameCrc, int32_t type);
  std::vector<uint64_t> damagedReported;
  char failureText[512] = {};
  int32_t failurePending = 0;
  ZEventClient* client_ = nullptr;
};

extern const char* const StandardPackageNames[CPackageManager::kStandardCount];
extern CPackageManager* ThePackageManager;
// The name of the package being loaded and its record (set when a load starts).
extern char CurrentLoadName[128];
extern CPackage* CurrentLoadPackage;
