// Printing of the transcendental functions (sin, cos, tan, ln, exp, pow,
// asin, acos, atan, sqrt) and the constant pi: a wff printer and an
// S-expression printer over their node-type range, registered in the
// environment's printers by the package.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct PrinterBase_TAG* PrinterBase_ptr;

// First node type of the range (never built) and the range's size.
enum { TRANSCENDENTAL_FIRST = 5240, TRANSCENDENTAL_COUNT = 12 };

PrinterBase_ptr TranscendentalPrinter_create(TarvoEnv_ptr env, const char* name);
// The inits of the two records: the base printer's over the range, then
// the class's print operation.
void transcendental_printer_init(PrinterBase_ptr self, TarvoEnv_ptr env, const char* name);
void transcendental_printersexp_init(PrinterBase_ptr self, TarvoEnv_ptr env, const char* name);
void TranscendentalPrinter_destroy(PrinterBase_ptr self);
PrinterBase_ptr TranscendentalPrinterSexp_create(TarvoEnv_ptr env, const char* name);
void TranscendentalPrinterSexp_destroy(PrinterBase_ptr self);

// "Transcendental Printer" in the wff printer, "Transcendental IPrinter"
// in the indenting one, "Transcendental Sexp Printer" in the S-expression
// printer; quit unregisters and destroys them.
void TranscendentalPrinterPkg_init(TarvoEnv_ptr env);
void TranscendentalPrinterPkg_quit(TarvoEnv_ptr env);
