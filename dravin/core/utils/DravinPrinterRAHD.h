// Printer of arithmetic formulas in the input syntax of the RAHD decision
// procedure for real algebra: disjunctions and conjunctions fully
// parenthesised as "\/" and "/\", relations and arithmetic infix,
// identifiers without underscores and negative numbers as "- digits". It
// handles the core codes 100 to 270 and null; the formula must already be
// rewritten into that subset (no NOT, IMPLIES or IFTHENELSE), any other
// handled code is an internal error.
#pragma once

#include "tarvo/core/node/printers/PrinterBase.h"

typedef struct DravinPrinterRAHD_TAG* DravinPrinterRAHD_ptr;

struct DravinPrinterRAHD_TAG : PrinterBase_TAG {};

#define DRAVIN_PRINTER_RAHD(x) ((DravinPrinterRAHD_ptr)(x))

DravinPrinterRAHD_ptr DravinPrinterRAHD_create(TarvoEnv_ptr env, const char* name);
void DravinPrinterRAHD_destroy(DravinPrinterRAHD_ptr self);

void dravin_printer_rahd_init(DravinPrinterRAHD_ptr self, TarvoEnv_ptr env, const char* name, int low, size_t num);
void dravin_printer_rahd_deinit(DravinPrinterRAHD_ptr self);
// Nonzero on success, 0 as soon as a part fails.
int dravin_printer_rahd_print_node(PrinterBase_ptr self, node_ptr node, int priority);
