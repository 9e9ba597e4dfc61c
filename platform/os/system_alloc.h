// Memory for the substitutes' own long-lived records, taken from the C
// library rather than through the global operator new (which is the engine
// heap's). What lives for the whole process, or for a thread that outlasts
// the engine (the main thread's scratch lists), would otherwise stay in the
// engine heap past its shutdown and show in its leak report, although the
// game freed everything it owns.
#pragma once
#include <cstdlib>
#include <new>
#include <vector>

template <class T>
struct SystemAllocator {
  using value_type = T;
  SystemAllocator() = default;
  template <class U>
  SystemAllocator(const SystemAllocator<U>&) {}
  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    void* p = std::malloc(n * sizeof(T));
    if (!p) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t) { std::free(p); }
  template <class U>
  bool operator==(const SystemAllocator<U>&) const { return true; }
};

template <class T>
using SystemVector = std::vector<T, SystemAllocator<T>>;

// Constructs a T in C-library memory; it is never destroyed (process lifetime).
template <class T>
T* NewSystemRecord() {
  void* p = std::malloc(sizeof(T));
  return p ? new (p) T : nullptr;
}
