// A small open-addressing map from node handles to a payload, used by the
// counting walks that must remember one value per node for one call.
// Allocation goes through the package's allocator; a failed growth is
// reported to the caller instead of ending the process.
#pragma once

#include "bdd/ddkInt.h"

#include <cstring>

template <typename V>
struct DdkPtrMap {
  uintptr_t* keys = nullptr;
  V* vals = nullptr;
  size_t cap = 0;
  size_t n = 0;

  bool init(size_t want) {
    cap = 16;
    while (cap < want * 2) cap <<= 1;
    keys = (uintptr_t*)ddkSoftMalloc(sizeof(uintptr_t) * cap);
    vals = (V*)ddkSoftMalloc(sizeof(V) * cap);
    if (keys == nullptr || vals == nullptr) return false;
    memset(keys, 0, sizeof(uintptr_t) * cap);
    return true;
  }
  void quit() {
    ddkFree(keys);
    ddkFree(vals);
    keys = nullptr;
    vals = nullptr;
  }
  static size_t slot(uintptr_t k, size_t mask) { return (size_t)((k >> 4) * 0x9E3779B97F4A7C15ULL >> 20) & mask; }
  V* find(const void* key) const {
    uintptr_t k = (uintptr_t)key;
    for (size_t i = slot(k, cap - 1);; i = (i + 1) & (cap - 1)) {
      if (keys[i] == k) return &vals[i];
      if (keys[i] == 0) return nullptr;
    }
  }
  bool grow() {
    DdkPtrMap bigger;
    bigger.cap = cap * 2;
    bigger.keys = (uintptr_t*)ddkSoftMalloc(sizeof(uintptr_t) * bigger.cap);
    bigger.vals = (V*)ddkSoftMalloc(sizeof(V) * bigger.cap);
    if (bigger.keys == nullptr || bigger.vals == nullptr) {
      bigger.quit();
      return false;
    }
    memset(bigger.keys, 0, sizeof(uintptr_t) * bigger.cap);
    for (size_t i = 0; i < cap; i++) {
      if (keys[i] != 0) (void)bigger.insert((const void*)keys[i], vals[i]);
    }
    quit();
    *this = bigger;
    return true;
  }
  bool insert(const void* key, const V& v) {
    if ((n + 1) * 2 > cap && !grow()) return false;
    uintptr_t k = (uintptr_t)key;
    size_t i = slot(k, cap - 1);
    while (keys[i] != 0 && keys[i] != k) i = (i + 1) & (cap - 1);
    if (keys[i] == 0) n++;
    keys[i] = k;
    vals[i] = v;
    return true;
  }
};
