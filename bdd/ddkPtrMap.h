// A small open-addressing map from node handles to a payload, used by the
// counting walks that must remember one value per node for one call.
// Allocation goes through the package's allocator; a failed growth is
// reported to the caller instead of ending the process.
#pragma once

#include "bdd/ddkInt.h"

#include <cstring>

template <typename V>
struct DdkPtrMap {
  // Key and payload side by side, so that a probe touches one cache line;
  // key 0 marks an empty slot.
  struct Slot {
    uintptr_t key;
    V val;
  };
  Slot* slots = nullptr;
  size_t cap = 0;
  size_t n = 0;

  bool init(size_t want) {
    cap = 16;
    while (cap < want * 2) cap <<= 1;
    slots = (Slot*)ddkSoftMalloc(sizeof(Slot) * cap);
    if (slots == nullptr) return false;
    for (size_t i = 0; i < cap; i++) slots[i].key = 0;
    return true;
  }
  void quit() {
    ddkFree(slots);
    slots = nullptr;
  }
  static size_t slot(uintptr_t k, size_t mask) { return (size_t)((k >> 4) * 0x9E3779B97F4A7C15ULL >> 20) & mask; }
  V* find(const void* key) const {
    uintptr_t k = (uintptr_t)key;
    for (size_t i = slot(k, cap - 1);; i = (i + 1) & (cap - 1)) {
      if (slots[i].key == k) return &slots[i].val;
      if (slots[i].key == 0) return nullptr;
    }
  }
  bool grow() {
    DdkPtrMap bigger;
    bigger.cap = cap * 2;
    bigger.slots = (Slot*)ddkSoftMalloc(sizeof(Slot) * bigger.cap);
    if (bigger.slots == nullptr) return false;
    for (size_t i = 0; i < bigger.cap; i++) bigger.slots[i].key = 0;
    for (size_t i = 0; i < cap; i++)
      if (slots[i].key != 0) {
        size_t j = slot(slots[i].key, bigger.cap - 1);
        while (bigger.slots[j].key != 0) j = (j + 1) & (bigger.cap - 1);
        bigger.slots[j] = slots[i];
      }
    bigger.n = n;
    quit();
    *this = bigger;
    return true;
  }
  bool insert(const void* key, const V& v) {
    if ((n + 1) * 2 > cap && !grow()) return false;
    uintptr_t k = (uintptr_t)key;
    size_t i = slot(k, cap - 1);
    while (slots[i].key != 0 && slots[i].key != k) i = (i + 1) & (cap - 1);
    if (slots[i].key == 0) n++;
    slots[i].key = k;
    slots[i].val = v;
    return true;
  }
};
