// Model compilation package: start and stop, and its statistics printer.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct OStream_TAG* OStream_ptr;

void Compile_init(TarvoEnv_ptr env);
void Compile_quit(TarvoEnv_ptr env);
// Prints process and BDD statistics; returns 0.
int Compile_print_usage(TarvoEnv_ptr env, OStream_ptr out);
