// The SMT refiner of the abstraction-refinement loop. An abstract
// counterexample is encoded on the concrete model: at every step the
// concrete variables must agree with what the abstract step says. A
// satisfiable encoding (whose loop, for non-invariants, also meets the
// fairness constraints) is a genuine counterexample and is registered as a
// concrete trace; otherwise new predicates come from interpolants of the
// unrolling's prefixes, weakest preconditions of the property's predicates
// or an unsat core.
//
// Per counterexample: make -> genuine -> (refinement, then further steps
// while nothing new comes, when not genuine) -> unmake.
#pragma once

#include "kavri/core/cegar/cegar.h"

typedef struct Reftrux_TAG* Reftrux_ptr;
typedef struct Trace_TAG* Trace_ptr;

struct ReftruxCfg {
  int32_t method;  // CegarRefinement
};

void Reftrux_cfg_init(ReftruxCfg* cfg);
Reftrux_ptr Reftrux_create(const ReftruxCfg* cfg, AbstractionMgr_ptr mgr, int prop_index);
void Reftrux_destroy(Reftrux_ptr self);
// Encodes the abstract counterexample at `trace_index` (from 0) of the
// abstract trace manager.
void Reftrux_make(Reftrux_ptr self, int trace_index);
bool Reftrux_genuine(Reftrux_ptr self);
// New list of predicates and variables (the caller destroys it).
NodeList_ptr Reftrux_refinement(Reftrux_ptr self);
void Reftrux_unmake(Reftrux_ptr self);

void make_a2c_step(Reftrux_ptr self, Trace_ptr trace, void* step, int time);
node_ptr weakest_precondition(Reftrux_ptr self, node_ptr expr);
void extract_assign_cases_recur(Reftrux_ptr self, node_ptr guard, node_ptr assignment, NodeList_ptr guards,
                                NodeList_ptr values);
