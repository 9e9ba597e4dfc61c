// The global allocation operators are the engine heap's: blocks carry the
// current owner, an exhausted heap gives null (the build uses -fcheck-new),
// blocks made before the heap exists come from the standard allocator, and a
// block freed after the heap is gone is left alone. Sanitizer builds
// (ZARNEL_SYSTEM_NEW) leave the global operators to the sanitizer's runtime.
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/kernel/zkernel.h"

#ifndef ZARNEL_SYSTEM_NEW
namespace {
inline void* externalAlloc(std::size_t size) {
  if (size > 0xFFFFFF00u) return nullptr;
  return zkHeapAlloc(static_cast<unsigned int>(size), "External Object", 0, ZHEAPFLAG_NEW);
}
inline void* alignedAlloc(std::size_t size, std::align_val_t align) {
  std::size_t a = static_cast<std::size_t>(align);
  std::size_t rounded = (size + a - 1) / a * a;
  return std::aligned_alloc(a, rounded ? rounded : a);
}
}  // namespace

void* operator new(std::size_t size) { return externalAlloc(size); }
void* operator new[](std::size_t size) { return externalAlloc(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return externalAlloc(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return externalAlloc(size); }
void operator delete(void* p) noexcept { zkHeapFree(p); }
void operator delete[](void* p) noexcept { zkHeapFree(p); }
void operator delete(void* p, std::size_t) noexcept { zkHeapFree(p); }
void operator delete[](void* p, std::size_t) noexcept { zkHeapFree(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { zkHeapFree(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { zkHeapFree(p); }

// Over-aligned objects are rare (none in the engine) and come from the
// standard allocator.
void* operator new(std::size_t size, std::align_val_t a) { return alignedAlloc(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return alignedAlloc(size, a); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return alignedAlloc(size, a); }
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return alignedAlloc(size, a);
}
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
#endif

#ifndef ZARNEL_SYSTEM_NEW
void* operator new(std::size_t size, const char* file, int line, unsigned short flags) {
  if (size > 0xFFFFFF00u) return nullptr;
  return zkHeapAlloc(static_cast<unsigned int>(size), file, line, flags);
}
void operator delete(void* p, const char*, int, unsigned short) noexcept { zkHeapFree(p); }
#else
// Objects the engine makes with its own new are deleted with the plain
// delete, so with the sanitizer's operators they come from its allocator too.
void* operator new(std::size_t size, const char*, int, unsigned short) { return ::operator new(size, std::nothrow); }
void operator delete(void* p, const char*, int, unsigned short) noexcept { ::operator delete(p); }
#endif
void* operator new[](std::size_t size, const char* file, int line, unsigned short flags) {
  return operator new(size, file, line, flags);
}
void operator delete[](void* p, const char* file, int line, unsigned short flags) noexcept {
  operator delete(p, file, line, flags);
}

// Out of line, so that the fill stands: the object's constructor starts its
// lifetime, and a fill the compiler could see before it might be dropped.
void* zkNewZeroed(std::size_t size, const char* file, int line, unsigned short flags) {
  void* p = operator new(size, file, line, flags);
  if (p) std::memset(p, 0, size);
  return p;
}
