// The Boolean-abstraction PSL package: decides whether a PSL property has a
// fair path in the model by abstracting its propositional and temporal
// sub-formulas into fresh Boolean atoms, covering the abstraction with prime
// implicants and checking each implicant's concrete formula for a fair path
// (with BDDs or with SAT-based bounded model checking). This header holds the
// package start and stop, its log, the options of one check and the entry
// point; the checker object is in BaPsl_Ba.h.
#pragma once

#include <cstdint>

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct Prop_TAG* Prop_ptr;

// Options of one check (a plain record owned by the caller).
struct BaPslCheckPslSpecBaOpts {
  uint32_t construction_timeout;  // CPU seconds per tableau, 0 = none
  uint32_t search_timeout;        // CPU seconds per fair-path search, 0 = none
  bool universal;                 // the property is negated and a fair path of the negation is looked for
  bool no_abstraction;            // check the whole formula at once
  bool use_bdd;                   // fair paths with BDDs instead of bounded SAT search
  bool feedback;                  // bounded search under assumptions on the atoms, conflicts prune
  bool date07;                    // tableau flags, passed to the translators
  bool l_flag;
  bool autlib;
  bool monolithic;
};

void BaPslCheckPslSpecBaOpts_init(BaPslCheckPslSpecBaOpts* opts);

void BaPsl_Init(TarvoEnv_ptr env);
void BaPsl_Quit(TarvoEnv_ptr env);
void BaPsl_Reset(TarvoEnv_ptr env);

// One log message when verbose_level >= level (cut to 1001 characters), with
// a time stamp in front from verbose_level 3 on.
void BaPsl_Log(TarvoEnv_ptr env, int level, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
// The entering/exiting trace line of a function, logged at level 3.
void BaPsl_Log_entryexit(TarvoEnv_ptr env, const char* name, int exiting, int is_private);

// Runs one check of `prop` with `opts`; the verdict is logged. Returns 0.
int BaPsl_check_pslspec_ba(TarvoEnv_ptr env, Prop_ptr prop, const BaPslCheckPslSpecBaOpts* opts);
