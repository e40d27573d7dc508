// Record of an interned word number, shared by the word-number sources only.
// A WordNumber is laid out as its (width, value) pair, so that it can be
// handed to the pair evaluation functions as it is.
#pragma once

#include "tarvo/core/utils/WordNumber.h"

struct WordNumber_TAG {
  WordNumberValue_TAG pair;  // value owned; immutable after interning
};
