// Process and machine information, memory, locale and the single-instance lock.
#include "platform/os/os.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cctype>
#include <initializer_list>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

// Answers questions about the machine, the user and the process from /proc, system calls, the user
// database and environment variables. Most functions stand alone, fill a buffer or structure of
// the caller and return 1 for success and 0 for failure. Names and folders go through copyText,
// which cuts long text to fit and terminates it. The instance lock is the part with a lifetime:
// instanceLockFolders picks candidate folders, osAcquireInstanceLock locks a file in the first one
// that works, and osReleaseInstanceLock takes the returned object back.
static void copyText(char* out, size_t size, const char* text) {
  if (!size) return;
  std::strncpy(out, text, size - 1);
  out[size - 1] = 0;
}

// ---- memory ----------------------------------------------------------------

int osGetMemoryStatus(OSMemoryStatus* out) {
  // Set before anything can fail, so a caller that ignores a result of 0 still reads defined
  // values.
  out->totalPhysical = 0xFFFFFFFFu;
  out->availablePhysical = 0xFFFFFFFFu;
  FILE* f = std::fopen("/proc/meminfo", "r");
  if (!f) return 0;
  unsigned long long totalKb = 0, availKb = 0;
  // Bit 1 records that the total was read, bit 2 the available amount. Only the total is required.
  int found = 0;
  char line[256];
  while (std::fgets(line, sizeof line, f)) {
    unsigned long long v;
    if (std::sscanf(line, "MemTotal: %llu kB", &v) == 1) {
      totalKb = v;
      found |= 1;
    } else if (std::sscanf(line, "MemAvailable: %llu kB", &v) == 1) {
      availKb = v;
      found |= 2;
    }
  }
  std::fclose(f);
  if (!(found & 1)) return 0;
  // A 32-bit system reported at most 2 GB - 1.
  auto cap = [](unsigned long long kb) -> uint32_t {
    // Limited in 64 bits before narrowing: 16 GB is 16777216 kB or 17179869184 bytes, which would
    // turn into 0 if cut to 32 bits, but comes out as 0x7FFFFFFF.
    unsigned long long b = kb * 1024ull;
    return b > 0x7FFFFFFFull ? 0x7FFFFFFFu : static_cast<uint32_t>(b);
  };
  out->totalPhysical = cap(totalKb);
  out->availablePhysical = cap((found & 2) ? availKb : 0);
  return 1;
}

// The pages read as zero and take up memory only once touched; MAP_NORESERVE asks the kernel not
// to set swap aside for them. mmap reports failure by MAP_FAILED, which is not null, hence the
// translation.
void* osReserveMemory(size_t size) {
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

// The size must be the one that was reserved, since munmap releases just the range it is told.
void osReleaseMemory(void* base, size_t size) {
  if (base && size) munmap(base, size);
}

// ---- process -----------------------------------------------------------------

int osGetProgramPath(char* out, size_t size) {
  if (!size) return 0;
  // readlink does not terminate what it writes, so one byte is held back for the zero added below.
  ssize_t n = readlink("/proc/self/exe", out, size - 1);
  if (n <= 0) {
    out[0] = 0;
    return 0;
  }
  out[n] = 0;
  return 1;
}

// The kernel keeps the arguments as zero-terminated strings in a row. They are joined with spaces,
// and an argument that is empty or holds a blank gets quotes: game, my save and an empty one
// become game "my save" "".
int osGetCommandLine(char* out, size_t size) {
  if (!size) return 0;
  out[0] = 0;
  int fd = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  static char raw[65536];
  size_t len = 0;
  for (;;) {
    // A read may deliver only a part, so this repeats until the end, an error or a full buffer.
    // The last byte is never written and stays zero because the buffer is static, which gives
    // strpbrk below an end to stop at.
    ssize_t n = read(fd, raw + len, sizeof raw - 1 - len);
    if (n <= 0) break;
    len += static_cast<size_t>(n);
    if (len >= sizeof raw - 1) break;
  }
  close(fd);
  size_t o = 0;
  auto put = [&](char c) {
    // Drops what does not fit and keeps one place for the terminator.
    if (o + 1 < size) out[o++] = c;
  };
  size_t i = 0;
  bool first = true;
  while (i < len) {
    const char* arg = raw + i;
    size_t alen = strnlen(arg, len - i);
    bool quote = alen == 0 || std::strpbrk(arg, " \t") != nullptr;
    if (!first) put(' ');
    first = false;
    if (quote) put('"');
    for (size_t k = 0; k < alen; ++k) put(arg[k]);
    if (quote) put('"');
    i += alen + 1;
  }
  out[o] = 0;
  return 1;
}

// TracerPid is the process id of an attached tracer, or 0 without one. A file or line that cannot
// be read counts as no debugger.
int osIsDebuggerPresent() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  int pid = 0;
  while (std::fgets(line, sizeof line, f)) {
    if (std::sscanf(line, "TracerPid: %d", &pid) == 1) break;
  }
  std::fclose(f);
  return pid != 0 ? 1 : 0;
}

int osGetComputerName(char* out, size_t size) {
  char buf[256];
  if (gethostname(buf, sizeof buf) != 0) {
    copyText(out, size, "");
    return 0;
  }
  // gethostname need not terminate a name that it had to cut.
  buf[sizeof buf - 1] = 0;
  copyText(out, size, buf);
  return 1;
}

int osGetUserName(char* out, size_t size) {
  passwd pw;
  passwd* res = nullptr;
  char buf[1024];
  // A user id may have no entry in the user database, so $USER is the fallback. pw_name points
  // into buf and has to be copied out before returning.
  if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &res) == 0 && res) {
    copyText(out, size, res->pw_name);
    return 1;
  }
  const char* env = std::getenv("USER");
  copyText(out, size, env ? env : "");
  return env ? 1 : 0;
}

void osGetVersion(OSVersionInfo* out) {
  std::memset(out, 0, sizeof *out);
  out->platformId = 2;
  utsname u;
  if (uname(&u) == 0) {
    // A release of 6.8.0-45-generic gives 6, 8 and 0, as scanning stops at the dash. Numbers that
    // are not found keep the zero from the memset.
    std::sscanf(u.release, "%d.%d.%d", &out->major, &out->minor, &out->build);
    std::snprintf(out->name, sizeof out->name, "%.31s %.31s", u.sysname, u.release);
  }
}

int osCpuid(uint32_t leaf, uint32_t regs[4]) {
#if defined(__x86_64__) || defined(__i386__)
  unsigned a, b, c, d;
  __cpuid(leaf, a, b, c, d);
  regs[0] = a;
  regs[1] = b;
  regs[2] = c;
  regs[3] = d;
  return 1;
#else
  // With zeroed registers, a caller testing feature bits finds none set.
  regs[0] = regs[1] = regs[2] = regs[3] = 0;
  return 0;
#endif
}

int osSseUsable() {
#if defined(__x86_64__)
  return 1;  // part of the architecture, saved by every x86-64 kernel
#elif defined(__i386__)
  uint32_t r[4];
  osCpuid(1, r);
  // Leaf 1 reports SSE in bit 25 of EDX, which osCpuid puts in regs[3].
  return (r[3] >> 25) & 1;
#else
  return 0;
#endif
}

// ---- locale ------------------------------------------------------------------

namespace {
struct LangEntry {
  const char* code;   // ISO 639-1
  uint16_t primary;   // primary language identifier
};
// The documented primary language identifiers.
const LangEntry kLanguages[] = {
    {"ar", 0x01}, {"bg", 0x02}, {"ca", 0x03}, {"zh", 0x04}, {"cs", 0x05}, {"da", 0x06},
    {"de", 0x07}, {"el", 0x08}, {"en", 0x09}, {"es", 0x0A}, {"fi", 0x0B}, {"fr", 0x0C},
    {"he", 0x0D}, {"hu", 0x0E}, {"is", 0x0F}, {"it", 0x10}, {"ja", 0x11}, {"ko", 0x12},
    {"nl", 0x13}, {"nb", 0x14}, {"nn", 0x14}, {"no", 0x14}, {"pl", 0x15}, {"pt", 0x16},
    {"ro", 0x18}, {"ru", 0x19}, {"hr", 0x1A}, {"sk", 0x1B}, {"sq", 0x1C}, {"sv", 0x1D},
    {"th", 0x1E}, {"tr", 0x1F}, {"id", 0x21}, {"uk", 0x22}, {"sl", 0x24}, {"et", 0x25},
    {"lv", 0x26}, {"lt", 0x27}, {"vi", 0x2A}, {"eu", 0x2D},
};
// The low ten bits of an identifier are the primary language and the bits above them the
// sublanguage: 0x0809 is sublanguage 2 of 0x09.
struct SubEntry {
  const char* code;       // language_TERRITORY
  uint16_t id;            // full language identifier
};
const SubEntry kSubLanguages[] = {
    {"en_GB", 0x0809}, {"en_US", 0x0409}, {"en_AU", 0x0C09}, {"en_CA", 0x1009}, {"en_NZ", 0x1409},
    {"en_IE", 0x1809}, {"fr_BE", 0x080C}, {"fr_CA", 0x0C0C}, {"fr_CH", 0x100C}, {"de_CH", 0x0807},
    {"de_AT", 0x0C07}, {"es_MX", 0x080A}, {"it_CH", 0x0810}, {"nl_BE", 0x0813}, {"pt_PT", 0x0816},
    {"pt_BR", 0x0416}, {"sv_FI", 0x081D}, {"nn_NO", 0x0814}, {"zh_TW", 0x0404}, {"zh_CN", 0x0804},
};
}  // namespace

// Writes the identifier as four hexadecimal digits. de_AT.UTF-8 has a row of its own and gives
// 0C07; de_DE has none and gives 0407, from 0x0400 and the primary 0x07. An unset or C locale
// returns 0 with empty text, while a language in neither table returns 1 with 0000.
int osGetLanguageId(char out[16]) {
  const char* loc = nullptr;
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    // An empty variable counts as unset, so the next one in the order of precedence is asked.
    if (v && *v) {
      loc = v;
      break;
    }
  }
  out[0] = 0;
  if (!loc || std::strcmp(loc, "C") == 0 || std::strcmp(loc, "POSIX") == 0 ||
      std::strncmp(loc, "C.", 2) == 0)
    return 0;
  char lang[8] = {0}, terr[8] = {0};
  size_t i = 0;
  // Stops at the first character that is not a letter, which leaves out a suffix such as .UTF-8 or
  // @euro. The limit of 7 keeps the last zero of the array as terminator.
  while (loc[i] && std::isalpha(static_cast<unsigned char>(loc[i])) && i < 7) {
    lang[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(loc[i])));
    ++i;
  }
  if (loc[i] == '_') {
    ++i;
    size_t k = 0;
    while (loc[i] && std::isalpha(static_cast<unsigned char>(loc[i])) && k < 7)
      terr[k++] = static_cast<char>(std::toupper(static_cast<unsigned char>(loc[i++])));
  }
  char full[20];
  std::snprintf(full, sizeof full, "%s_%s", lang, terr);
  unsigned id = 0;
  for (const SubEntry& s : kSubLanguages)
    if (std::strcmp(s.code, full) == 0) id = s.id;
  if (!id) {
    for (const LangEntry& l : kLanguages)
      if (std::strcmp(l.code, lang) == 0) id = 0x0400u | l.primary;
  }
  std::snprintf(out, 16, "%04X", id);
  return 1;
}

int osGetFileTimes(const char* path, OSFileTimes* out) {
  struct stat st;
  if (stat(path, &st) != 0) return 0;
  // struct stat has no creation time; this is the time of the last status change, which also moves
  // when the mode or owner changes.
  out->created = st.st_ctime;
  out->lastWrite = st.st_mtime;
  out->lastAccess = st.st_atime;
  out->size = static_cast<uint64_t>(st.st_size);
  return 1;
}

void osGetRuntimeDir(char* out, size_t size) {
  const char* d = std::getenv("XDG_RUNTIME_DIR");
  if (!d || !*d) d = std::getenv("TMPDIR");
  if (!d || !*d) d = "/tmp";
  copyText(out, size, d);
  // Callers can then add a slash and a name without doubling it. A lone "/" is kept. The length is
  // taken from the buffer, so size must be at least 1.
  size_t n = std::strlen(out);
  while (n > 1 && out[n - 1] == '/') out[--n] = 0;
}

// On success the text ends in a slash, ready for a file name to be added; on failure it is empty.
int osGetUserDataDir(const char* name, char* out, size_t size) {
  if (size > 0) out[0] = 0;
  if (name == nullptr || !*name || std::strchr(name, '/') != nullptr) return 0;
  // A relative $XDG_DATA_HOME is to be ignored, as the base directory rules say.
  const char* xdg = std::getenv("XDG_DATA_HOME");
  char path[4096];
  int n;
  if (xdg && xdg[0] == '/') {
    n = std::snprintf(path, sizeof path, "%s/%s/", xdg, name);
  } else {
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') return 0;
    n = std::snprintf(path, sizeof path, "%s/.local/share/%s/", home, name);
  }
  // snprintf returns the length it needed, so a path that was cut is refused here, before any
  // folder is made.
  if (n <= 0 || size_t(n) >= sizeof path || size_t(n) >= size) return 0;
  // Every missing folder on the way, readable by this user only.
  for (char* p = path + 1; *p; ++p) {
    // Cutting the text at each slash names the folders from the top down: /home, /home/u,
    // /home/u/.local and so on. The closing slash brings the last folder into the loop as well.
    if (*p != '/') continue;
    *p = 0;
    const bool made = mkdir(path, 0700) == 0 || errno == EEXIST;
    *p = '/';
    if (!made) return 0;
  }
  // mkdir also answers EEXIST for a plain file, and a folder that was already there may not be
  // writable.
  struct stat st;
  if (stat(path, &st) != 0 || !S_ISDIR(st.st_mode) || access(path, W_OK) != 0) return 0;
  std::memcpy(out, path, size_t(n) + 1);
  return 1;
}

// ---- single instance ---------------------------------------------------------

struct OSInstanceLock {
  // The lock lasts as long as this descriptor stays open, so the kernel drops it when the process
  // ends, even by a crash.
  int fd;
};

// A folder fit for the lock file: a directory that belongs to this user and
// that nobody else may write to, so no other account can make or hold the lock.
static bool privateFolder(const char* dir) {
  struct stat st;
  // lstat does not follow a symbolic link, so a link to a folder fails the directory test.
  if (lstat(dir, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  // 022 covers the write bits of group and others: mode 0755 passes, 0775 does not.
  return st.st_uid == geteuid() && (st.st_mode & 022) == 0;
}

// Makes `dir` (mode 0700) when it is missing; true when it is then private.
static bool makePrivateFolder(const char* dir) {
  if (mkdir(dir, 0700) != 0 && errno != EEXIST) return false;
  return privateFolder(dir);
}

// The folders tried for the lock file, in order: the runtime folder when it is
// private; a folder of this user's own under $TMPDIR (or /tmp); the user's
// cache folder. Returns how many were written to `out`.
static int instanceLockFolders(char out[3][512]) {
  // Counts the accepted folders and is also the slot being filled. A refused folder leaves it as
  // it is, so the next candidate overwrites that slot.
  int n = 0;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime && privateFolder(runtime)) copyText(out[n++], 512, runtime);
  const char* tmp = std::getenv("TMPDIR");
  if (!tmp || !*tmp) tmp = "/tmp";
  // The user id keeps accounts that share /tmp out of each other's folder.
  std::snprintf(out[n], 512, "%s/zarnel-%u", tmp, static_cast<unsigned>(geteuid()));
  if (makePrivateFolder(out[n])) ++n;
  const char* cache = std::getenv("XDG_CACHE_HOME");
  const char* home = std::getenv("HOME");
  if (cache && *cache) {
    copyText(out[n], 512, cache);
  } else if (home && *home) {
    std::snprintf(out[n], 512, "%s/.cache", home);
  } else {
    return n;
  }
  if (makePrivateFolder(out[n])) ++n;
  return n;
}

// A null result with alreadyHeld at 1 means another holder has the lock; with 0, no lock could be
// made.
OSInstanceLock* osAcquireInstanceLock(const char* name, int* alreadyHeld) {
  if (alreadyHeld) *alreadyHeld = 0;
  char dirs[3][512];
  int count = instanceLockFolders(dirs);
  for (int i = 0; i < count; ++i) {
    char path[768];
    std::snprintf(path, sizeof path, "%.511s/%.200s.lock", dirs[i], name);
    // O_CLOEXEC keeps a program started from here from inheriting the descriptor and holding the
    // lock on after this process is gone.
    int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) continue;  // the next folder may do
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      // Read before close, which may change errno. A held lock ends the search, because locking a
      // file in a later folder would let a second instance run; other errors move on to the next
      // folder.
      bool held = errno == EWOULDBLOCK;
      close(fd);
      if (!held) continue;
      if (alreadyHeld) *alreadyHeld = 1;
      return nullptr;
    }
    OSInstanceLock* l = static_cast<OSInstanceLock*>(std::malloc(sizeof(OSInstanceLock)));
    if (!l) {
      close(fd);
      return nullptr;
    }
    l->fd = fd;
    return l;
  }
  return nullptr;
}

void osReleaseInstanceLock(OSInstanceLock* l) {
  if (!l) return;
  // The file itself stays. If it were removed, one process could hold the lock on the deleted file
  // while another locks a new one of the same name.
  flock(l->fd, LOCK_UN);
  close(l->fd);
  std::free(l);
}
