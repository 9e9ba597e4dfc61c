// The registry store: named values under keys, kept in one text file of the
// user's configuration folder. Plain C buffers throughout: the store is read
// by programs whose global allocator is the engine heap, and a look-up should
// leave no trace there.
#include "platform/os/registry.h"

#include "platform/os/fs.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

struct OSRegKey {
  char path[512];  // "HKEY_LOCAL_MACHINE\Sub\Key", without surrounding backslashes
};

namespace {

constexpr size_t kMaxName = 256;

// A growing text in malloc'd memory.
struct Text {
  char* data = nullptr;
  size_t len = 0;
  size_t cap = 0;
  ~Text() { std::free(data); }
  bool append(const char* s, size_t n);
  bool append(const char* s) { return append(s, std::strlen(s)); }
};

// Out of line: inlined into every caller, the compiler cannot follow the
// growth and warns about writes it imagines past the end.
__attribute__((noinline)) bool Text::append(const char* s, size_t n) {
  if (len + n + 1 > cap) {
    size_t c = cap ? cap : 256;
    while (c < len + n + 1) c *= 2;
    char* d = static_cast<char*>(std::realloc(data, c));
    if (!d) return false;
    data = d;
    cap = c;
  }
  if (n) std::memcpy(data + len, s, n);
  len += n;
  data[len] = 0;
  return true;
}

const char* rootName(uint32_t root) {
  switch (root) {
    case OS_HKEY_CURRENT_USER: return "HKEY_CURRENT_USER";
    case OS_HKEY_LOCAL_MACHINE: return "HKEY_LOCAL_MACHINE";
    default: return nullptr;
  }
}

bool configFolder(char* out, size_t size) {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  int n;
  if (xdg && xdg[0] == '/') {
    n = std::snprintf(out, size, "%s/zarnel", xdg);
  } else {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return false;
    n = std::snprintf(out, size, "%s/.config/zarnel", home);
  }
  return n > 0 && static_cast<size_t>(n) < size;
}

bool makeFolders(const char* path) {
  char buf[1024];
  if (std::strlen(path) >= sizeof buf) return false;
  std::strcpy(buf, path);
  for (char* p = buf + 1; *p; ++p) {
    if (*p != '/') continue;
    *p = 0;
    if (mkdir(buf, 0700) != 0 && errno != EEXIST) return false;
    *p = '/';
  }
  return mkdir(buf, 0700) == 0 || errno == EEXIST;
}

// A store holds a few install paths and settings; anything larger is not
// one, and reading it whole would only fill the memory.
constexpr size_t kMaxStoreBytes = 1u << 20;

// The whole store; a missing file is an empty store. Only a regular file of
// a sensible size is read: a pipe would block the reader, a device never end.
bool readStore(Text* out) {
  char path[1024];
  if (!osRegGetStorePath(path, sizeof path)) return false;
  int notAFile = 0;
  FILE* f = osOpenRegularFile(path, "rb", 0600, &notAFile);
  if (!f) {
    if (notAFile) std::fprintf(stderr, "registry: %s is not a regular file; ignored\n", path);
    return !notAFile && errno == ENOENT && out->append("", 0);
  }
  char chunk[4096];
  size_t n;
  bool ok = out->append("", 0);
  while (ok && (n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
    ok = out->len + n <= kMaxStoreBytes && out->append(chunk, n);
    if (!ok && out->len + n > kMaxStoreBytes)
      std::fprintf(stderr, "registry: %s is larger than %zu bytes; ignored\n", path, kMaxStoreBytes);
  }
  ok = ok && !std::ferror(f);
  std::fclose(f);
  return ok;
}

bool writeStore(const Text& text) {
  char folder[1024], path[1024], scratch[1100];
  if (!configFolder(folder, sizeof folder) || !makeFolders(folder)) return false;
  if (!osRegGetStorePath(path, sizeof path)) return false;
  std::snprintf(scratch, sizeof scratch, "%s.%ld.tmp", path, static_cast<long>(getpid()));
  // The store is the user's own settings: readable and writable by the user
  // alone, whatever the umask (a scratch file left by a crash is made so too).
  FILE* f = osOpenRegularFile(scratch, "wb", 0600);
  if (!f) return false;
  if (fchmod(fileno(f), 0600) != 0) {
    std::fclose(f);
    std::remove(scratch);
    return false;
  }
  bool ok = std::fwrite(text.data, 1, text.len, f) == text.len && std::fflush(f) == 0 && fsync(fileno(f)) == 0;
  ok = (std::fclose(f) == 0) && ok;
  if (ok && std::rename(scratch, path) == 0) return true;
  std::remove(scratch);
  return false;
}

// Held while a write reads, changes and replaces the store.
struct StoreLock {
  int fd = -1;
  StoreLock() {
    char folder[1024], path[1100];
    if (!configFolder(folder, sizeof folder) || !makeFolders(folder)) return;
    std::snprintf(path, sizeof path, "%s/registry.lock", folder);
    fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0 && flock(fd, LOCK_EX) != 0) {
      close(fd);
      fd = -1;
    }
  }
  ~StoreLock() {
    if (fd >= 0) close(fd);
  }
  bool held() const { return fd >= 0; }
};

// One line of the text: [begin, end) without the line break; next is the
// start of the following line.
struct Line {
  size_t begin, end, next;
};

Line lineAt(const Text& t, size_t pos) {
  Line l{pos, pos, pos};
  while (l.end < t.len && t.data[l.end] != '\n') ++l.end;
  l.next = l.end < t.len ? l.end + 1 : l.end;
  if (l.end > l.begin && t.data[l.end - 1] == '\r') --l.end;
  return l;
}

// Reads a quoted text starting at p (which points at the opening quote).
// Copies as much as fits into out (always terminated when outSize > 0) and
// gives its full length; after points past the closing quote. False when the
// quote is not closed.
bool parseQuoted(const char* p, const char* end, char* out, size_t outSize, size_t* fullLen, const char** after) {
  if (p >= end || *p != '"') return false;
  ++p;
  size_t n = 0;
  while (p < end && *p != '"') {
    char c = *p++;
    if (c == '\\' && p < end) c = *p++;
    if (n + 1 < outSize) out[n] = c;
    ++n;
  }
  if (p >= end) return false;
  if (outSize) out[n < outSize ? n : outSize - 1] = 0;
  *fullLen = n;
  *after = p + 1;
  return true;
}

enum ValueType { kNone, kString, kDword };

// A value line: its name and where its data starts.
struct ValueLine {
  char name[kMaxName];
  bool nameFits;
  ValueType type;
  const char* data;  // after '=' (at the opening quote or "dword:")
  const char* end;
};

bool parseValueLine(const Text& t, const Line& l, ValueLine* v) {
  const char* p = t.data + l.begin;
  const char* end = t.data + l.end;
  size_t nameLen;
  if (!parseQuoted(p, end, v->name, sizeof v->name, &nameLen, &p)) return false;
  v->nameFits = nameLen < sizeof v->name;
  if (p >= end || *p != '=') return false;
  ++p;
  v->data = p;
  v->end = end;
  if (p < end && *p == '"') {
    v->type = kString;
  } else if (end - p >= 6 && strncasecmp(p, "dword:", 6) == 0) {
    v->type = kDword;
  } else {
    v->type = kNone;
  }
  return true;
}

bool isSection(const Text& t, const Line& l) { return l.end > l.begin && t.data[l.begin] == '['; }

bool sectionIs(const Text& t, const Line& l, const char* path) {
  size_t e = l.end;
  while (e > l.begin && (t.data[e - 1] == ' ' || t.data[e - 1] == '\t')) --e;
  if (e - l.begin < 2 || t.data[e - 1] != ']') return false;
  size_t n = e - l.begin - 2;
  return n == std::strlen(path) && strncasecmp(t.data + l.begin + 1, path, n) == 0;
}

// The body of a key's section: [*bodyBegin, *bodyEnd). False when absent.
bool findSection(const Text& t, const char* path, size_t* bodyBegin, size_t* bodyEnd) {
  size_t pos = 0;
  while (pos < t.len) {
    Line l = lineAt(t, pos);
    pos = l.next;
    if (!isSection(t, l) || !sectionIs(t, l, path)) continue;
    *bodyBegin = pos;
    while (pos < t.len) {
      Line b = lineAt(t, pos);
      if (isSection(t, b)) break;
      pos = b.next;
    }
    *bodyEnd = pos;
    return true;
  }
  return false;
}

// Finds the named value of the key in the text.
bool findValue(const Text& t, const char* path, const char* name, ValueLine* v, Line* where) {
  size_t b, e;
  if (!findSection(t, path, &b, &e)) return false;
  for (size_t pos = b; pos < e;) {
    Line l = lineAt(t, pos);
    pos = l.next;
    if (parseValueLine(t, l, v) && v->nameFits && strcasecmp(v->name, name) == 0) {
      *where = l;
      return true;
    }
  }
  return false;
}

bool appendQuoted(Text* out, const char* s) {
  if (!out->append("\"", 1)) return false;
  for (; *s; ++s) {
    if ((*s == '\\' || *s == '"') && !out->append("\\", 1)) return false;
    if (!out->append(s, 1)) return false;
  }
  return out->append("\"", 1);
}

bool hasLineBreak(const char* s) { return std::strpbrk(s, "\r\n") != nullptr; }

// Rewrites the store: the key's section gets the given line in place of the
// value of that name (an empty line removes it), or the line is added at the
// end of the section, which is made when missing. *found tells whether the
// value was there.
bool rewrite(const char* path, const char* name, const char* newLine, bool* found) {
  StoreLock lock;
  if (!lock.held()) return false;
  Text old, out;
  if (!readStore(&old)) return false;
  *found = false;
  size_t b = 0, e = 0;
  bool hasSection = findSection(old, path, &b, &e);
  ValueLine v;
  Line where{};
  bool ok = true;
  if (name && hasSection && findValue(old, path, name, &v, &where)) {
    *found = true;
    ok = out.append(old.data, where.begin) && out.append(newLine) && out.append(old.data + where.next, old.len - where.next);
  } else if (hasSection) {
    if (!*newLine) return true;  // nothing to remove, nothing to add
    ok = out.append(old.data, e);
    if (ok && e > 0 && old.data[e - 1] != '\n') ok = out.append("\n", 1);
    ok = ok && out.append(newLine) && out.append(old.data + e, old.len - e);
  } else {
    if (name && !*newLine) return true;  // removing from a key that is not there
    ok = out.append(old.data, old.len);
    if (ok && old.len > 0 && old.data[old.len - 1] != '\n') ok = out.append("\n", 1);
    ok = ok && out.append("[") && out.append(path) && out.append("]\n") && out.append(newLine);
  }
  return ok && writeStore(out);
}

bool makeKeyPath(uint32_t root, const char* subKey, char* out, size_t size) {
  const char* r = rootName(root);
  if (!r || !subKey || hasLineBreak(subKey) || std::strchr(subKey, ']')) return false;
  while (*subKey == '\\') ++subKey;
  size_t n = std::strlen(subKey);
  while (n > 0 && subKey[n - 1] == '\\') --n;
  int w = n ? std::snprintf(out, size, "%s\\%.*s", r, static_cast<int>(n), subKey) : std::snprintf(out, size, "%s", r);
  return w > 0 && static_cast<size_t>(w) < size;
}

OSRegKey* newKey(const char* path) {
  OSRegKey* k = static_cast<OSRegKey*>(std::malloc(sizeof(OSRegKey)));
  if (k) std::strcpy(k->path, path);
  return k;
}

int writeValue(OSRegKey* key, const char* name, const Text& data) {
  if (!key || !name || hasLineBreak(name)) return 0;
  Text line;
  if (!appendQuoted(&line, name) || !line.append("=") || !line.append(data.data, data.len) || !line.append("\n"))
    return 0;
  bool found;
  return rewrite(key->path, name, line.data, &found) ? 1 : 0;
}

}  // namespace

int osRegGetStorePath(char* out, size_t size) {
  char folder[1024];
  if (!configFolder(folder, sizeof folder)) return 0;
  int n = std::snprintf(out, size, "%s/registry.txt", folder);
  return n > 0 && static_cast<size_t>(n) < size;
}

OSRegKey* osRegOpenKey(uint32_t root, const char* subKey) {
  char path[sizeof(OSRegKey::path)];
  if (!makeKeyPath(root, subKey, path, sizeof path)) return nullptr;
  Text t;
  size_t b, e;
  if (!readStore(&t) || !findSection(t, path, &b, &e)) return nullptr;
  return newKey(path);
}

OSRegKey* osRegCreateKey(uint32_t root, const char* subKey) {
  char path[sizeof(OSRegKey::path)];
  if (!makeKeyPath(root, subKey, path, sizeof path)) return nullptr;
  Text t;
  size_t b, e;
  if (!readStore(&t)) return nullptr;
  if (!findSection(t, path, &b, &e)) {
    bool found;
    if (!rewrite(path, nullptr, "", &found)) return nullptr;
  }
  return newKey(path);
}

void osRegCloseKey(OSRegKey* key) { std::free(key); }

int osRegReadString(const OSRegKey* key, const char* name, char* out, size_t size) {
  if (out && size) out[0] = 0;
  if (!key || !name || !out || !size) return 0;
  Text t;
  ValueLine v;
  Line l;
  if (!readStore(&t) || !findValue(t, key->path, name, &v, &l) || v.type != kString) return 0;
  size_t len;
  const char* after;
  if (!parseQuoted(v.data, v.end, out, size, &len, &after) || len + 1 > size) {
    out[0] = 0;
    return 0;
  }
  return 1;
}

int osRegReadDword(const OSRegKey* key, const char* name, uint32_t* out) {
  if (!key || !name || !out) return 0;
  Text t;
  ValueLine v;
  Line l;
  if (!readStore(&t) || !findValue(t, key->path, name, &v, &l) || v.type != kDword) return 0;
  const char* p = v.data + 6;
  uint32_t value = 0;
  int digits = 0;
  for (; p < v.end && digits < 9; ++p, ++digits) {
    char c = *p;
    int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
    if (d < 0) break;
    value = value * 16 + static_cast<uint32_t>(d);
  }
  if (digits == 0 || digits > 8) return 0;
  *out = value;
  return 1;
}

int osRegWriteString(OSRegKey* key, const char* name, const char* value) {
  if (!value || hasLineBreak(value)) return 0;
  Text data;
  if (!appendQuoted(&data, value)) return 0;
  return writeValue(key, name, data);
}

int osRegWriteDword(OSRegKey* key, const char* name, uint32_t value) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "dword:%08x", value);
  Text data;
  if (!data.append(buf)) return 0;
  return writeValue(key, name, data);
}

int osRegDeleteValue(OSRegKey* key, const char* name) {
  if (!key || !name) return 0;
  bool found = false;
  return rewrite(key->path, name, "", &found) && found ? 1 : 0;
}
