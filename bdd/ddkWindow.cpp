// Window permutation: a window of two, three or four adjacent levels slides
// down a range; at each position every order of the window's variables is
// visited by adjacent exchanges and the smallest is kept. The converging forms re-examine positions next to
// any window that changed until nothing changes.
#include "bdd/ddkInt.h"

namespace {

int window2(DdkManager* dd, int lower, int upper) {
  if (upper - lower < 1) return 0;
  int best = ddkReorderSize(dd);
  for (int x = lower; x < upper; x++) {
    int size = ddkSwapInPlace(dd, x, x + 1);
    if (size == 0) return 0;
    if (size >= best) {
      size = ddkSwapInPlace(dd, x, x + 1);
      if (size == 0) return 0;
    }
    best = size;
  }
  return 1;
}

// Arrangements of three levels A B C: 1 ABC, 2 BAC, 3 BCA, 4 CBA, 5 CAB,
// 6 ACB. Five exchanges visit them all, ending at ACB.
int ddPermuteWindow3(DdkManager* dd, int x) {
  static const int visit[5] = {0, 1, 0, 1, 0};  // offset of the upper level exchanged
  int best = ddkReorderSize(dd);
  int code = 1;
  for (int k = 0; k < 5; k++) {
    int size = ddkSwapInPlace(dd, x + visit[k], x + visit[k] + 1);
    if (size == 0) return 0;
    if (size < best) {
      best = size;
      code = k + 2;
    }
  }
  // From ACB back to the best arrangement.
  static const int back[7][3] = {{0}, {1, -1}, {1, 0, -1}, {1, 0, 1}, {0, 1, -1}, {0, -1}, {-1}};
  // ABC: (x+1); BAC: (x+1),(x); BCA: (x+1),(x),(x+1); CBA: (x),(x+1);
  // CAB: (x); ACB: none.
  static const int backLen[7] = {0, 1, 2, 3, 2, 1, 0};
  for (int k = 0; k < backLen[code]; k++)
    if (ddkSwapInPlace(dd, x + back[code][k], x + back[code][k] + 1) == 0) return 0;
  return code;
}

// Arrangements of four levels, numbered as in the visiting order's table;
// 23 exchanges visit all 24, ending at ACBD (code 2).
const char* const kOrder4[25] = {"",     "ABCD", "ACBD", "CABD", "ACDB", "CBAD", "CADB", "BACD", "ABDC",
                                 "ADCB", "BCAD", "CBDA", "CDAB", "BADC", "ADBC", "DACB", "BCDA", "CDBA",
                                 "DCAB", "BDAC", "DABC", "BDCA", "DCBA", "DBAC", "DBCA"};
// Offsets of the upper level of each exchange: 0 (w,x+1), 1 (x+1,x+2), 2 (x+2,z).
const int kVisit4[23] = {0, 2, 0, 1, 2, 0, 2, 1, 0, 2, 0, 1, 2, 0, 2, 1, 0, 2, 0, 1, 2, 0, 2};
const int kCode4[23] = {7, 13, 8, 14, 9, 15, 20, 23, 19, 21, 24, 22, 18, 12, 17, 11, 16, 10, 5, 3, 6, 4, 2};

int ddPermuteWindow4(DdkManager* dd, int w) {
  int best = ddkReorderSize(dd);
  int code = 1;
  for (int k = 0; k < 23; k++) {
    int size = ddkSwapInPlace(dd, w + kVisit4[k], w + kVisit4[k] + 1);
    if (size == 0) return 0;
    if (size < best || (size == best && kCode4[k] < code)) {
      best = size;
      code = kCode4[k];
    }
  }
  if (code == 2) return 2;
  // Bubble the current arrangement (ACBD) into the best one, level by level.
  char cur[5] = "ACBD";
  const char* want = kOrder4[code];
  for (int i = 0; i < 4; i++) {
    int j = i;
    while (cur[j] != want[i]) j++;
    for (; j > i; j--) {
      if (ddkSwapInPlace(dd, w + j - 1, w + j) == 0) return 0;
      char t = cur[j];
      cur[j] = cur[j - 1];
      cur[j - 1] = t;
    }
  }
  return code;
}

int window3(DdkManager* dd, int lower, int upper) {
  if (upper - lower < 2) return window2(dd, lower, upper);
  for (int x = lower; x + 1 < upper; x++)
    if (ddPermuteWindow3(dd, x) == 0) return 0;
  return 1;
}

int window4(DdkManager* dd, int lower, int upper) {
  if (upper - lower < 3) return window3(dd, lower, upper);
  for (int x = lower; x + 2 < upper; x++)
    if (ddPermuteWindow4(dd, x) == 0) return 0;
  return 1;
}

int ddWindowConv2(DdkManager* dd, int lower, int upper) {
  if (upper - lower < 1) return 0;
  int n = upper - lower;
  int* flag = (int*)ddkMalloc(sizeof(int) * (size_t)n);
  if (flag == nullptr) {
    dd->errorCode = DDK_MEMORY_OUT;
    return 0;
  }
  for (int p = 0; p < n; p++) flag[p] = 1;
  bool changed = true;
  int prev = ddkReorderSize(dd);
  while (changed) {
    changed = false;
    for (int p = 0; p < n; p++) {
      if (!flag[p]) continue;
      int size = ddkSwapInPlace(dd, lower + p, lower + p + 1);
      if (size == 0) {
        ddkFree(flag);
        return 0;
      }
      if (size >= prev) {
        size = ddkSwapInPlace(dd, lower + p, lower + p + 1);
        if (size == 0) {
          ddkFree(flag);
          return 0;
        }
      }
      if (size < prev) {
        if (p > 0) flag[p - 1] = 1;
        if (p + 1 < n) flag[p + 1] = 1;
        changed = true;
      }
      flag[p] = 0;
      prev = size;
    }
  }
  ddkFree(flag);
  return 1;
}

// Converging windows of three and four: which neighbouring positions to
// flag again after a window kept arrangement `code`.
template <int W>
int windowConv(DdkManager* dd, int lower, int upper) {
  int n = upper - lower - (W - 2);
  int* flag = (int*)ddkMalloc(sizeof(int) * (size_t)(n > 0 ? n : 1));
  if (flag == nullptr) {
    dd->errorCode = DDK_MEMORY_OUT;
    return 0;
  }
  for (int p = 0; p < n; p++) flag[p] = 1;
  bool changed = true;
  while (changed) {
    changed = false;
    for (int p = 0; p < n; p++) {
      if (!flag[p]) continue;
      int code = W == 3 ? ddPermuteWindow3(dd, lower + p) : ddPermuteWindow4(dd, lower + p);
      flag[p] = 0;
      auto mark = [&](int q) {
        if (q >= 0 && q < n) flag[q] = 1;
      };
      if (code == 0 || code > (W == 3 ? 6 : 24)) {
        ddkFree(flag);
        return 0;
      }
      if (code == 1) continue;
      changed = true;
      if (W == 3) {
        switch (code) {
          case 2: mark(p + 1); mark(p - 2); break;
          case 6: mark(p + 2); mark(p - 1); break;
          default: mark(p + 2); mark(p + 1); mark(p - 1); mark(p - 2);
        }
      } else {
        switch (code) {
          case 2: mark(p + 2); mark(p - 2); break;
          case 3: case 5: case 10: mark(p + 2); mark(p + 1); mark(p - 2); mark(p - 3); break;
          case 4: case 9: case 14: mark(p + 3); mark(p + 2); mark(p - 1); mark(p - 2); break;
          case 7: mark(p + 1); mark(p - 3); break;
          case 8: mark(p + 3); mark(p - 1); break;
          case 13: mark(p + 3); mark(p + 1); mark(p - 1); mark(p - 3); break;
          default:
            for (int d = 1; d <= 3; d++) {
              mark(p + d);
              mark(p - d);
            }
        }
      }
    }
  }
  ddkFree(flag);
  return 1;
}

int ddWindowConv3(DdkManager* dd, int lower, int upper) {
  if (upper - lower < 2) return ddWindowConv2(dd, lower, upper);
  return windowConv<3>(dd, lower, upper);
}

}  // namespace

int ddkWindowReorder(DdkManager* dd, int lower, int upper, int method) {
  switch (method) {
    case 8: return window2(dd, lower, upper);
    case 9: return window3(dd, lower, upper);
    case 10: return window4(dd, lower, upper);
    case 11: return ddWindowConv2(dd, lower, upper);
    case 12: return ddWindowConv3(dd, lower, upper);
    case 13:
      if (upper - lower < 3) return ddWindowConv3(dd, lower, upper);
      return windowConv<4>(dd, lower, upper);
    default: return 0;
  }
}
