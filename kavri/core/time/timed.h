// Timed models: their symbol tables and the time-domain key of the environment.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;

// Environment key of the time domain of models; its value is one of the codes
// below (stored as an integer in the pointer word).
#define ENV_TIME_DOMAIN_TYPE "env_time_domain_type"
enum TimeDomainType { TIME_DOMAIN_UNTIMED = 1, TIME_DOMAIN_DISCRETE = 2, TIME_DOMAIN_CONTINUOUS = 3 };

// A new symbol table for timed models (its types include clocks); the caller
// owns it.
SymbTable_ptr TimedSymbTable_create(TarvoEnv_ptr env);
void TimedSymbTable_destroy(SymbTable_ptr self);
// For subclasses: the extended table's initialisation, then the timed
// walkers in its type checker; the deinitialisation is the extended one.
void timed_symb_table_init(SymbTable_ptr self, TarvoEnv_ptr env);
void timed_symb_table_deinit(SymbTable_ptr self);
