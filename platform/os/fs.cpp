// Operating-system services: path translation, case-insensitive lookup of
// files, file search and disk space, over POSIX.
#include "platform/os/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace {

// Turns engine-style names into real POSIX paths and runs file operations on them. A name first
// goes through Translate, which works on the text alone, and then through Resolve, which consults
// the disk and corrects the case; opening, deleting, disk space and searches build on that pair. A
// search keeps its state in a heap handle that osFindFirstFile creates, osFindNextFile advances
// and osFindClose frees. An empty path or folder stands for the working folder in the lowest
// helpers.
bool Exists(const std::string& path, struct stat* st = nullptr) {
    struct stat local;
    return ::stat(path.empty() ? "." : path.c_str(), st ? st : &local) == 0;
}

// Finds `name` in `folder` ignoring ASCII case; when several entries differ
// only in case the smallest in byte order is taken, so the choice does not
// depend on the order the system lists them in.
bool FindNoCase(const std::string& folder, const std::string& name, std::string& real) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return false;
    bool found = false;
    while (struct dirent* e = ::readdir(dir)) {
        if (::strcasecmp(e->d_name, name.c_str()) != 0) continue;
        // With "Data" and "DATA" both present, "DATA" wins because 'A' sorts before 'a'.
        if (!found || std::strcmp(e->d_name, real.c_str()) < 0) real = e->d_name;
        found = true;
    }
    ::closedir(dir);
    return found;
}

// Resolves a translated Linux path component by component.
bool Resolve(const std::string& path, std::string& out, bool forCreate) {
    // A path that exists as written is taken unchanged, so an exact spelling beats other-case
    // twins and no folder is scanned.
    if (!path.empty() && Exists(path)) {
        out = path;
        return true;
    }
    std::string cur = (!path.empty() && path[0] == '/') ? "/" : "";
    std::size_t pos = 0;
    // For "Data/x" the names start at 0 and 5; after the last one pos becomes 7, past the size of
    // 6, and the loop ends. The <= lets a path ending in '/' take one more round with an empty
    // name.
    while (pos <= path.size()) {
        std::size_t next = path.find('/', pos);
        if (next == std::string::npos) next = path.size();
        std::string comp = path.substr(pos, next - pos);
        const bool last = next >= path.size();
        pos = next + 1;
        // Empty names come from a leading, doubled or trailing '/'; the separator is already in
        // cur, so "a//b" becomes "a/b".
        if (comp.empty()) {
            if (last) break;
            continue;
        }
        std::string candidate = cur + comp;
        if (comp == "." || comp == ".." || Exists(candidate)) {
            cur = candidate;
        } else {
            std::string real;
            if (FindNoCase(cur, comp, real)) {
                // Later names are looked up below the real spelling found here, so cur must hold
                // the corrected name, not the requested one.
                cur += real;
            } else if (last && forCreate) {
                cur = candidate;
            } else {
                return false;
            }
        }
        if (!last) cur += '/';
    }
    out = cur;
    // An empty path ends here with nothing gathered and fails, which is why osFindFirstFile skips
    // Resolve for the working folder.
    return !out.empty();
}

bool Translate(const char* path, const char* base, std::string& out) {
    if (!path) return false;
    out.clear();
    // With base "/g", "C:\data\x.pc" becomes "/g/data/x.pc". Separators after the colon are
    // dropped so that exactly one joins base and rest. A path without a drive prefix does not get
    // the base.
    if (path[0] && path[1] == ':') {
        out = base ? base : "";
        path += 2;
        while (*path == '\\' || *path == '/') ++path;
        if (!out.empty() && out.back() != '/' && out.back() != '\\') out += '/';
    }
    out += path;
    for (char& c : out)
        if (c == '\\') c = '/';
    return true;
}

// "r+" counts as writing too, so Resolve may pass a missing last name; the open then fails because
// 'r' modes do not set O_CREAT.
bool IsWriteMode(const char* mode) { return std::strpbrk(mode, "wa+") != nullptr; }

} // namespace

int osTranslatePath(const char* path, const char* baseFolder, char* out, size_t size) {
    if (!out || size == 0) return 0;
    std::string t;
    // The extra 1 is room for the terminating zero: a 9-character path needs a size of 10.
    if (!Translate(path, baseFolder, t) || t.size() + 1 > size) {
        out[0] = 0;
        return 0;
    }
    std::memcpy(out, t.c_str(), t.size() + 1);
    return 1;
}

int osResolvePath(const char* path, const char* baseFolder, char* out, size_t size, int forCreate) {
    if (!out || size == 0) return 0;
    out[0] = 0;
    std::string t, real;
    if (!Translate(path, baseFolder, t) || !Resolve(t, real, forCreate != 0) || real.size() + 1 > size) return 0;
    std::memcpy(out, real.c_str(), real.size() + 1);
    return 1;
}

FILE* osOpenRegularFile(const char* path, const char* mode, unsigned permissions, int* notAFile) {
    if (notAFile) *notAFile = 0;
    if (!path || !mode || !*path) return nullptr;
    const bool plus = std::strchr(mode, '+') != nullptr;
    // O_NONBLOCK keeps the open from waiting on a pipe with no peer. O_TRUNC is left out of the
    // flags below because the entry's type is not known yet.
    int flags = O_CLOEXEC | O_NONBLOCK;
    switch (mode[0]) {
    case 'r': flags |= plus ? O_RDWR : O_RDONLY; break;
    case 'w': flags |= (plus ? O_RDWR : O_WRONLY) | O_CREAT; break;
    case 'a': flags |= (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; break;
    default: return nullptr;
    }
    const int fd = ::open(path, flags, static_cast<mode_t>(permissions & 07777));
    if (fd < 0) {
        // A folder cannot be opened for writing; it is no file either way.
        const int error = errno;
        struct stat st;
        if (notAFile && error == EISDIR) *notAFile = 1;
        else if (notAFile && ::stat(path, &st) == 0 && !S_ISREG(st.st_mode)) *notAFile = 1;
        errno = error;
        return nullptr;
    }
    struct stat st;
    // Checks the opened descriptor rather than the path, so the answer holds for the very entry
    // that will be read or written.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (notAFile) *notAFile = 1;
        ::close(fd);
        return nullptr;
    }
    // Reads and writes of a file may block as usual.
    const int fl = ::fcntl(fd, F_GETFL);
    // Truncation happens here, after the type check, since fdopen with a "w" mode does not empty
    // the file.
    if (fl < 0 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0 || (mode[0] == 'w' && ::ftruncate(fd, 0) != 0)) {
        ::close(fd);
        return nullptr;
    }
    // On success the stream owns fd and fclose closes it; on failure fd still belongs to this
    // function.
    FILE* f = ::fdopen(fd, mode);
    if (!f) ::close(fd);
    return f;
}

FILE* osOpenFile(const char* path, const char* mode, const char* baseFolder) {
    if (!path || !mode) return nullptr;
    std::string t, real;
    if (!Translate(path, baseFolder, t) || !Resolve(t, real, IsWriteMode(mode))) return nullptr;
    return osOpenRegularFile(real.c_str(), mode);
}

int osDeleteFile(const char* path, const char* baseFolder) {
    std::string t, real;
    if (!Translate(path, baseFolder, t) || !Resolve(t, real, false)) return 0;
    return ::unlink(real.c_str()) == 0 ? 1 : 0;
}

int osGetDiskFreeSpace(const char* path, const char* baseFolder, uint64_t* freeBytes, uint64_t* totalBytes) {
    if (freeBytes) *freeBytes = 0;
    if (totalBytes) *totalBytes = 0;
    std::string t, real;
    if (!Translate(path, baseFolder, t) || !Resolve(t, real, false)) return 0;
    struct statvfs vfs;
    if (::statvfs(real.c_str(), &vfs) != 0) return 0;
    // f_bavail counts blocks available to unprivileged users. Widening before the multiplication
    // keeps large disks from overflowing a narrower type.
    if (freeBytes) *freeBytes = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    if (totalBytes) *totalBytes = static_cast<uint64_t>(vfs.f_blocks) * vfs.f_frsize;
    return 1;
}

struct OSFindHandle {
    DIR* dir = nullptr;
    std::string folder; // with a trailing '/', or empty for the working folder
    std::string glob;
};

namespace {

bool NextMatch(OSFindHandle* h, OSFindData* out) {
    while (struct dirent* e = ::readdir(h->dir)) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
        if (::fnmatch(h->glob.c_str(), e->d_name, FNM_CASEFOLD) != 0) continue;
        // Clearing the record first leaves size at 0 for folders and for entries whose stat fails,
        // such as a dangling link.
        std::memset(out, 0, sizeof *out);
        const std::size_t len = std::min(std::strlen(e->d_name), sizeof out->name - 1);
        std::memcpy(out->name, e->d_name, len);
        out->name[len] = 0;
        struct stat st;
        if (Exists(h->folder + e->d_name, &st)) {
            if (S_ISDIR(st.st_mode)) {
                out->attributes = OS_FILE_ATTRIBUTE_DIRECTORY;
            } else {
                out->attributes = OS_FILE_ATTRIBUTE_NORMAL;
                out->size = static_cast<uint64_t>(st.st_size);
            }
        } else {
            out->attributes = OS_FILE_ATTRIBUTE_NORMAL;
        }
        return true;
    }
    return false;
}

} // namespace

OSFindHandle* osFindFirstFile(const char* pattern, const char* baseFolder, OSFindData* out) {
    if (!pattern || !out) return nullptr;
    std::string t;
    if (!Translate(pattern, baseFolder, t)) return nullptr;
    const std::size_t slash = t.rfind('/');
    std::string folder = slash == std::string::npos ? "" : t.substr(0, slash + 1);
    std::string glob = slash == std::string::npos ? t : t.substr(slash + 1);
    // "*.*" names every entry, with or without a '.'.
    if (glob == "*.*" || glob.empty()) glob = "*";
    std::string real;
    if (!folder.empty()) {
        if (!Resolve(folder, real, false)) return nullptr;
        if (real.back() != '/') real += '/';
    }
    auto* h = new (std::nothrow) OSFindHandle;
    if (!h) return nullptr;
    h->folder = real;
    h->glob = glob;
    h->dir = ::opendir(real.empty() ? "." : real.c_str());
    if (!h->dir || !NextMatch(h, out)) {
        // osFindClose accepts a handle whose dir is null, so it cleans up both a failed opendir
        // and a search without matches.
        osFindClose(h);
        return nullptr;
    }
    return h;
}

int osFindNextFile(OSFindHandle* handle, OSFindData* out) {
    if (!handle || !out || !handle->dir) return 0;
    // Reaching the end does not free the handle; the caller still has to call osFindClose.
    return NextMatch(handle, out) ? 1 : 0;
}

int osFindClose(OSFindHandle* handle) {
    if (!handle) return 0;
    if (handle->dir) ::closedir(handle->dir);
    delete handle;
    return 1;
}

int osFlushFileToDisk(FILE* file) {
    // fflush must come first: it hands the stream's buffered bytes to the kernel, and fsync can
    // write out only what the kernel has.
    if (!file || std::fflush(file) != 0) return 0;
    return fsync(fileno(file)) == 0 ? 1 : 0;
}

int osSyncFolder(const char* folder) {
    int fd = open(folder && *folder ? folder : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 0;
    int ok = fsync(fd) == 0 ? 1 : 0;
    close(fd);
    return ok;
}
