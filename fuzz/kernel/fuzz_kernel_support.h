// Shared set-up of the kernel's fuzz targets.
#pragma once

#include <cstddef>
#include <cstdint>

struct ZPackage;

// Fills the CRC table, creates a heap and an empty resource list, and points
// the program folder at a scratch folder. Call once.
void FuzzKernelStart();
// Writes the bytes as "<name>.pc" in the scratch folder.
void FuzzWritePackageFile(const char *name, const std::uint8_t *data, std::size_t size);
// Copies the bytes into a heap block and makes it resident in place (the
// block is the caller's: free it after closing the package). Null when
// refused; *block receives the block either way.
ZPackage *FuzzResidentPackage(const std::uint8_t *data, std::size_t size, void **block);
