// Operating-system services: the registry store.
//
// Programs find where they are installed and in which language through named
// values under keys, as an installer would have left them. The store is one
// small text file in the user's configuration folder
// ("$XDG_CONFIG_HOME/zarnel/registry.txt", else "~/.config/zarnel/registry.txt"):
//
//   [HKEY_LOCAL_MACHINE\SOFTWARE\Maker\Product\1.00]
//   "Location"="/home/user/games/product"
//   "Language"=dword:00000409
//
// Both roots live in that one file. Key and value names compare without
// regard to case; strings are 8-bit text with \\ and \" escaped. Every call
// reads the file afresh, so a value written by another process is seen at
// once; writes go through a scratch file renamed over the store under a lock,
// so a reader never sees half a file. Any thread may call these.
#pragma once

#include <cstddef>
#include <cstdint>

enum : uint32_t {
  OS_HKEY_CURRENT_USER = 0x80000001u,
  OS_HKEY_LOCAL_MACHINE = 0x80000002u,
};

struct OSRegKey;

// Opens an existing key; null when the root is unknown or the key is not in
// the store. Keys are never created by opening.
OSRegKey* osRegOpenKey(uint32_t root, const char* subKey);
// Opens the key, adding it to the store when it is missing; null when the
// store cannot be written.
OSRegKey* osRegCreateKey(uint32_t root, const char* subKey);
// Null does nothing.
void osRegCloseKey(OSRegKey* key);

// Reads a string value into out (size bytes with the terminating zero). 1 when
// read. 0 when the key or value is missing, the value is not a string, or the
// string does not fit: out then holds an empty text (it is always terminated
// when size is above 0), so a cut path can never be taken for a real one.
int osRegReadString(const OSRegKey* key, const char* name, char* out, size_t size);
// Reads a 32-bit number value; 1 when read, 0 when missing or not a number.
int osRegReadDword(const OSRegKey* key, const char* name, uint32_t* out);

// Sets a value, replacing any value of that name; 1 on success. The text may
// not hold a line break (0 then).
int osRegWriteString(OSRegKey* key, const char* name, const char* value);
int osRegWriteDword(OSRegKey* key, const char* name, uint32_t value);
// Removes a value; 1 when it was there and is gone.
int osRegDeleteValue(OSRegKey* key, const char* name);

// The store's file name; 1 on success (0 when neither XDG_CONFIG_HOME nor
// HOME is set, or it does not fit).
int osRegGetStorePath(char* out, size_t size);
