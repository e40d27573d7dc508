// Printer of map-file identifiers: names print so that a dotted name reads
// back unambiguously. DOT(l, r) prints ".", l, then "," unless r is itself
// a DOT, then r: a.b is ".a,b", (a.b).c is "..a,b,c", a.(b.c) is ".a.b,c".
// NULL prints nothing; NUMBER prints its value.
#pragma once

#include "tarvo/core/node/printers/PrinterBase.h"

typedef struct PrinterNonAmbiguousDot_TAG* PrinterNonAmbiguousDot_ptr;

struct PrinterNonAmbiguousDot_TAG : PrinterBase_TAG {};

PrinterNonAmbiguousDot_ptr PrinterNonAmbiguousDot_create(TarvoEnv_ptr env);
void PrinterNonAmbiguousDot_destroy(PrinterNonAmbiguousDot_ptr self);
