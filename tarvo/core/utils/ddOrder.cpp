// Names and codes of the dynamic variable-reordering methods, as the
// options and the reordering commands spell them.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tarvo/core/utils/ddOrder.h"

namespace {

// Translates reordering methods between numeric codes and option names by linear search of one
// table, so both directions stay consistent. The directions differ on unknown input: an unknown
// code aborts the program, an unknown name yields 1.
struct MethodName {
  int code;
  const char* name;
};

// Codes are stored explicitly because they are not contiguous: 20 has no entry, so a code cannot
// serve as an index.
const MethodName kMethods[] = {
    {0, "same"},           {1, ""},
    {2, "random"},         {3, "random_pivot"},
    {4, "sift"},           {5, "sift_converge"},
    {6, "symmetry_sift"},  {7, "symmetry_sift_converge"},
    {8, "window2"},        {9, "window3"},
    {10, "window4"},       {11, "window2_converge"},
    {12, "window3_converge"}, {13, "window4_converge"},
    {14, "group_sift"},    {15, "group_sift_converge"},
    {16, "annealing"},     {17, "genetic"},
    {18, "linear"},        {19, "linear_converge"},
    {21, "exact"},
};

}  // namespace

const char* DynOrderTypeConvertToString(int method) {
  for (const MethodName& m : kMethods) {
    if (m.code == method) return m.name;
  }
  fprintf(stderr, "Fatal error: file %s, line %d\n%s\n", __FILE__, __LINE__,
          "unrecognized method");
  abort();
}

int StringConvertToDynOrderType(const char* name) {
  if (name == nullptr) return 1;
  for (const MethodName& m : kMethods) {
    // Entry 1 is skipped because 1 is also the fallback, returned for null or unmatched names.
    if (m.code != 1 && strcmp(m.name, name) == 0) return m.code;
  }
  return 1;
}
