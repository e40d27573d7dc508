// The expression printers of timed models: the extended printers with
// `time`, clocks, time_until, time_since and the timed next and previous
// operators "X~" and "Y~" (enclosed under operators of priority 8 or more,
// so that the text reads back as the same tree). In a timed model, an
// interval whose upper bound is -1 (how translations write a missing upper
// end) is written right-open, "[l,+oo)". TimedPrinterPkg_init puts the
// printers in place of the extended (or core) wff and sexp printers.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct NodeWalker_TAG* NodeWalker_ptr;

NodeWalker_ptr TimedPrinterWff_create(TarvoEnv_ptr env, const char* name);
NodeWalker_ptr TimedPrinterSexp_create(TarvoEnv_ptr env, const char* name);

void TimedPrinterPkg_init(TarvoEnv_ptr env);
void TimedPrinterPkg_quit(TarvoEnv_ptr env);

// The timed package: the timed printer and the timed trace printers.
void TimePkg_init(TarvoEnv_ptr env);
void TimePkg_quit(TarvoEnv_ptr env);
