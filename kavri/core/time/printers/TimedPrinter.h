// The expression printer of timed models: the core printer of the model
// language extended by `time`, clocks, time_until, time_since, the timed
// next and previous operators and the at-expressions. TimedPrinterPkg_init
// puts it in place of the core printer of the environment's wff printer.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;

void TimedPrinterPkg_init(TarvoEnv_ptr env);
void TimedPrinterPkg_quit(TarvoEnv_ptr env);

// The timed package: the timed printer and the timed trace printers.
void TimePkg_init(TarvoEnv_ptr env);
void TimePkg_quit(TarvoEnv_ptr env);
