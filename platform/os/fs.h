// Operating-system services: the file system as the engine sees it.
//
// The engine names files the way its data sets do: backslashes between
// folders, drive-letter paths, and any mix of upper and lower case. At this
// boundary a backslash becomes '/', a drive-letter path ("C:\data\x.pc") is
// taken relative to the caller's base folder (the program folder), and a
// name that does not exist as written is looked up case-insensitively, folder
// by folder. Every call may be used from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Turns a system path into a Linux path: backslashes become '/', a drive
// prefix ("X:") is replaced by baseFolder. No case lookup. 1 on success, 0
// when the result does not fit (out then holds an empty text).
int osTranslatePath(const char* path, const char* baseFolder, char* out, size_t size);

// Translates the path and finds the file case-insensitively: the real path of
// an existing file or folder, 1; 0 when no such entry exists. With
// forCreate 1 the last name may be missing (its folders must exist): out then
// holds the real folders and the name as written.
int osResolvePath(const char* path, const char* baseFolder, char* out, size_t size, int forCreate);

// Opens a file with an fopen mode ("rb", "wb", ...). Reading modes find an
// existing file case-insensitively; writing modes write over an existing file
// of any case or create the name as written. Only regular files are opened
// (see osOpenRegularFile). Null on failure.
FILE* osOpenFile(const char* path, const char* mode, const char* baseFolder);

// Opens an already translated path with an fopen mode only when it names a
// regular file: a pipe, a device or a folder in its place is refused without
// blocking (a pipe with no writer would hold fopen for good). Writing modes
// create a missing file with `permissions` (less the umask) and truncate an
// existing one only once it is known to be a file. Null on failure; then
// *notAFile (when given) is 1 when the entry exists but is no regular file.
FILE* osOpenRegularFile(const char* path, const char* mode, unsigned permissions = 0666, int* notAFile = nullptr);

// Flushes an open file's buffers and asks the system to put its bytes on the
// disk before returning; 1 on success. Call before renaming a finished file
// over one it replaces, so that a crash never leaves an empty replacement.
int osFlushFileToDisk(FILE* file);
// Makes the folder's entries (a file's new name after a rename) durable: 1
// when the folder was synced, 0 when it could not be opened or synced.
int osSyncFolder(const char* folder);

// Deletes a file (found case-insensitively); 1 on success.
int osDeleteFile(const char* path, const char* baseFolder);

// Free and total bytes of the file system holding the path (a file or a
// folder; found case-insensitively); 1 on success, 0 and zeros on failure.
int osGetDiskFreeSpace(const char* path, const char* baseFolder, uint64_t* freeBytes, uint64_t* totalBytes);

// ---------------------------------------------------------------------------
// File search: a folder and a name pattern ("data\*.*", "saves\*.sav").
// '*' and '?' match case-insensitively; "*.*" matches every name, also
// names without a '.'. The entries "." and ".." are never reported.
// ---------------------------------------------------------------------------

enum : uint32_t { OS_FILE_ATTRIBUTE_DIRECTORY = 0x10, OS_FILE_ATTRIBUTE_NORMAL = 0x80 };

struct OSFindData {
    char name[256];      // the entry's name (cut to 255 characters)
    uint32_t attributes; // OS_FILE_ATTRIBUTE_DIRECTORY for folders
    uint64_t size;       // bytes, 0 for folders
};

struct OSFindHandle;
// Starts a search and reports the first matching entry; null when the folder
// cannot be read or nothing matches.
OSFindHandle* osFindFirstFile(const char* pattern, const char* baseFolder, OSFindData* out);
// The next matching entry; 0 at the end.
int osFindNextFile(OSFindHandle* handle, OSFindData* out);
// Ends the search; null does nothing. 1 when a search was ended.
int osFindClose(OSFindHandle* handle);
