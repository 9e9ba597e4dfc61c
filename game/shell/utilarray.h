// UtilArray: the game's growable array of elements held by value (usually
// pointers). One element lives inside the object, so a one-element array
// allocates nothing; larger storage comes from the engine heap. The array
// owns its storage, never the objects its pointer elements point at.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "engine/kernel/zkernel.h"

template <typename T>
class UtilArray {
  static_assert(std::is_trivially_copyable_v<T>, "UtilArray moves its elements bytewise");

 public:
  UtilArray() = default;
  explicit UtilArray(int32_t growthStep) : growth(growthStep > 0 ? growthStep : 1) {}
  UtilArray(const UtilArray&) = delete;
  UtilArray& operator=(const UtilArray&) = delete;
  virtual ~UtilArray() {
    if (items != nullptr && items != &inlineSlot) zkHeapFree(items);
    items = nullptr;
    count = 0;
    capacity = 0;
  }

  // Appends unless the element is present; the count afterwards (unchanged
  // when present), -1 when the storage could not grow.
  int32_t AddUnique(const T& element) {
    for (int32_t i = 0; i < count; ++i)
      if (items[i] == element) return count;
    return Add(element) ? count : -1;
  }
  // Appends without the presence test; false when the storage could not grow.
  bool Add(const T& element) {
    if (count == capacity && !SetStorage(count + growth)) return false;
    items[count++] = element;
    return true;
  }
  // Removes the first occurrence and closes the gap; an absent element changes nothing.
  void Remove(const T& element) {
    for (int32_t i = 0; i < count; ++i) {
      if (items[i] == element) {
        if (i + 1 < count) std::memmove(&items[i], &items[i + 1], sizeof(T) * size_t(count - i - 1));
        --count;
        return;
      }
    }
  }
  // Resizes the storage to n elements (the count is cut when larger); nothing
  // when n equals the count or the capacity.
  void SetCapacity(int32_t n) {
    if (n == count || n == capacity || n < 0) return;
    SetStorage(n);
  }

  T& operator[](int32_t i) { return items[i]; }
  const T& operator[](int32_t i) const { return items[i]; }
  int32_t Count() const { return count; }
  int32_t Capacity() const { return capacity; }
  bool UsesInlineSlot() const { return items == &inlineSlot; }

  T* items = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
  int32_t growth = 1;
  T inlineSlot{};

 private:
  bool SetStorage(int32_t n) {
    T* block = nullptr;
    if (n == 1) {
      block = &inlineSlot;
    } else if (n > 0) {
      block = static_cast<T*>(zkHeapAlloc(uint32_t(sizeof(T) * size_t(n)), "utilarray", 209, 0x1001));
      if (block == nullptr) return false;
    }
    if (count > n) count = n;
    if (items != nullptr && block != nullptr && block != items && count > 0) std::memmove(block, items, sizeof(T) * size_t(count));
    if (items != nullptr && items != &inlineSlot && items != block) zkHeapFree(items);
    items = block;
    capacity = n;
    return true;
  }
};
