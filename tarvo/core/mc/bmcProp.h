// Property-level bounded model checking: each check takes a property of
// the property database, works on a rewritten copy (inputs and next() in
// the formula replaced by monitor variables), runs one of the engines of
// bmcCheck.h over the copy's boolean-expression machine, prints a line per
// bound and the verdict, registers the counterexample trace with the trace
// manager (option counter_examples), and copies status and trace back.
//
// Every check does nothing (and returns 0) unless the property is
// Unchecked. They return 0 when they ran, whatever the verdict, and 1 when
// the SAT solver named by option sat_solver cannot be created (or the
// problem cannot be handled by the chosen algorithm).
#pragma once

// The incremental SBMC drivers (Sbmc_zigzag_incr and its assume form).
#include "tarvo/core/bmc/sbmc/sbmcIncr.h"

struct Slist_TAG;
typedef struct Slist_TAG* Slist_ptr;

typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct Prop_TAG* Prop_ptr;

// LTL with a fresh problem per bound; bounds 0..k (increase) or k only.
// With a dump kind (bmcDump.h) each problem is also written to the file
// named by the template; with solve off it is only written.
int Bmc_GenSolveLtl(TarvoEnv_ptr env, Prop_ptr prop, int k, int rel_loop, bool increase, bool solve, int dump,
                    const char* fname_template);
// LTL with one incremental solver whose unrolling grows with the bound.
int Bmc_GenSolveLtlInc(TarvoEnv_ptr env, Prop_ptr prop, int k, int rel_loop, bool increase);
// Invariant by one-step induction ("classic").
int Bmc_GenSolveInvar(TarvoEnv_ptr env, Prop_ptr prop, bool solve, int dump, const char* fname_template);
// Invariant by k-induction over loop-free paths. With a
// dump kind each bound's base and step problems are also written, named by
// the template followed by "_base" and "_step".
int Bmc_GenSolveInvar_EenSorensson(TarvoEnv_ptr env, Prop_ptr prop, int max_k, int dump, const char* fname_template,
                                   bool extra_step);
// Incremental invariant algorithms: zig-zag simple-path induction, dual
// (strategy 0 backward, 1 forward closure), falsification (`step` bounds
// per query, at least 1).
int Bmc_GenSolveInvarZigzag(TarvoEnv_ptr env, Prop_ptr prop, int max_k);
int Bmc_GenSolveInvarDual(TarvoEnv_ptr env, Prop_ptr prop, int max_k, int strategy);
int Bmc_GenSolveInvarFalsification(TarvoEnv_ptr env, Prop_ptr prop, int max_k, int step);
// LTL (past operators allowed) by the SBMC encoding, a fresh problem per bound.
int Bmc_SBMCGenSolveLtl(TarvoEnv_ptr env, Prop_ptr prop, int k, int rel_loop, bool increase, bool solve, int dump,
                        const char* fname_template);
// Front ends of the bmc commands: refuse properties outside LTL (and the
// LTL fragment of PSL), then run the incremental or the per-bound check.
int Bmc_Gen_check_psl_property(TarvoEnv_ptr env, Prop_ptr prop, bool dump_prob, bool inc_sat, bool single_prob,
                               int k, int rel_loop);
int Sbmc_Gen_check_psl_property(TarvoEnv_ptr env, Prop_ptr prop, bool dump_prob, bool inc_sat, bool single_prob,
                                int k, int rel_loop);

// The invariant algorithms on a given machine, for callers that hold their
// own machine and property expression (P: booleanised, in negation normal
// form) and want the answer as a code.
typedef struct BeFsm_TAG* BeFsm_ptr;
typedef struct SexpFsm_TAG* SexpFsm_ptr;
typedef struct Trace_TAG* Trace_ptr;
struct node;
typedef struct node* node_ptr;
struct NodeList_TAG;
typedef struct NodeList_TAG* NodeList_ptr;
// One-step induction: 0 when P holds initially and is inductive, 2 when the
// base or the step fails (with `counter_examples` set, *trace receives the
// failing step, "BMC Failed Induction" of type Induction Sequence, over
// `symbols`), 1 when no SAT solver can be created.
int Bmc_induction_algorithm(TarvoEnv_ptr env, BeFsm_ptr be_fsm, node_ptr binvarspec, Trace_ptr* trace,
                            NodeList_ptr symbols);
// k-induction over loop-free paths up to max_k, the paths compared on the
// state variables of `bool_fsm`: 0 proved, 1 falsified (with
// `counter_examples` set, *trace receives "BMC Counterexample" over the
// machine's symbols), 2 undecided within max_k, 3 no SAT solver. With
// `print_steps` every satisfiable step problem prints its "no proof" line
// (naming `prop`, when given, at verbose level above 2). The problems are
// written to files as Bmc_Dump_WriteProblem does, under the template
// followed by "_base" and "_step". `unused` is not read.
int Bmc_een_sorensson_algorithm(TarvoEnv_ptr env, BeFsm_ptr be_fsm, SexpFsm_ptr bool_fsm, node_ptr binvarspec,
                                int max_k, int dump_type, const char* dump_fname_template, Prop_ptr prop,
                                Prop_ptr unused, bool print_steps, bool use_extra_step, Trace_ptr* trace);
int Bmc_een_sorensson_algorithm_without_dump(TarvoEnv_ptr env, BeFsm_ptr be_fsm, SexpFsm_ptr bool_fsm,
                                             node_ptr binvarspec, int max_k, bool use_extra_step, Trace_ptr* trace);
