// The zelk program: its add-on table, identity, banner and entry point.
#pragma once
#include <cstdio>

#include "tarvo/core/cinit/cinit.h"

// The nine (init, quit) pairs that main starts, in order; *num gets 9.
const FP_V_E_pair* zelk_main_addons(int* num);
void zelk_main_banner_print(FILE* out);
void zelk_main_batch_fun(TarvoEnv_ptr env);
void zelk_dummy_init_quit_fun(TarvoEnv_ptr env);
// Sets the tool identity (after the library defaults).
void zelk_main_set_identity(void);
// Runs the whole program and returns the process exit status.
int zelk_main(int argc, char** argv);
