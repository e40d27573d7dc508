// Monitor variables for the fault modes and observations of the current
// task: history variables (the fault has occurred), future variables (the
// fault will occur) and guess variables (a guessed value per observation,
// fixed for the run). Each family is generated once as a small module,
// flattened into a layer of its own, committed to the encodings and merged
// into the model's machines for an engine: 0 BDD, 1 SAT bounded model
// checking, 2 SMT (the layers committed to the SMT encoding; the SMT engines
// read the merged expression-level machine).
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;
typedef struct string_* string_ptr;

bool Veltrum_history_vars_added(int engine);
bool Veltrum_future_vars_added(int engine);
bool Veltrum_guess_vars_added(int engine);
void Veltrum_add_history_vars(TarvoEnv_ptr env, int engine);
void Veltrum_add_future_vars(TarvoEnv_ptr env, int engine);
void Veltrum_add_guess_vars(TarvoEnv_ptr env, int engine);
void Veltrum_monitors_quit();
// A fresh history variable name for a fault mode (dots replaced), with the
// printed value text.
string_ptr generate_fresh_history_name(TarvoEnv_ptr env, SymbTable_ptr st, const char* fm, const char* value);
