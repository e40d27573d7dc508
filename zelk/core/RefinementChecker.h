// Contract refinement checker: walks the component tree, builds the proof
// obligations of every refined contract, and either decides them through
// the satisfiability check or writes them to model files.
#pragma once

#include "tarvo/core/utils/node.h"

typedef struct ZelkSpec_TAG* ZelkSpec_ptr;
typedef struct ZelkComponent_TAG* ZelkComponent_ptr;
typedef struct ZelkContract_TAG* ZelkContract_ptr;
typedef struct Olist_TAG* Olist_ptr;
typedef struct ZelkOutputMgr_TAG* ZelkOutputMgr_ptr;

typedef struct CheckRefinementDumper_TAG* CheckRefinementDumper_ptr;
typedef struct CheckRefinementResult_TAG* CheckRefinementResult_ptr;

typedef struct RefinementChecker_TAG* RefinementChecker_ptr;

RefinementChecker_ptr RefinementChecker_create(ZelkSpec_ptr spec);
void RefinementChecker_destroy(RefinementChecker_ptr self);
ZelkSpec_ptr RefinementChecker_get_zelk(const RefinementChecker_ptr self);
void RefinementChecker_set_algorithm(RefinementChecker_ptr self, int algorithm);
int RefinementChecker_get_algorithm(const RefinementChecker_ptr self);
void RefinementChecker_set_bound(RefinementChecker_ptr self, int bound);
int RefinementChecker_get_bound(const RefinementChecker_ptr self);
void RefinementChecker_set_manager(RefinementChecker_ptr self, ZelkOutputMgr_ptr manager);
void RefinementChecker_set_summarize(RefinementChecker_ptr self);
// Cross-level checks: every obligation is decided over the whole
// architecture, once per instance of a non-system component.
void RefinementChecker_set_crosslevel(RefinementChecker_ptr self);
void RefinementChecker_unset_crosslevel(RefinementChecker_ptr self);
bool RefinementChecker_is_crosslevel(const RefinementChecker_ptr self);
// The refining contracts are the leaf contracts reached through the
// REFINEDBY clauses, not only those one level down.
void RefinementChecker_set_leaf_subcontracts(RefinementChecker_ptr self);
void RefinementChecker_unset_leaf_subcontracts(RefinementChecker_ptr self);
bool RefinementChecker_considers_leaf_subcontracts(const RefinementChecker_ptr self);
// Base name of obligation files (not owned) and the specification file.
void RefinementChecker_set_output(RefinementChecker_ptr self, const char* output);
void RefinementChecker_set_jov(RefinementChecker_ptr self, const char* path);

// What the checks do around each obligation, and how they build it. The
// defaults prepare and reset nothing and build the obligations as LTL
// formulas over the subcontracts; another strategy replaces all six. The
// writing of obligation files always uses the default builders.
struct RefinementCheckerHooks {
  void (*prep_impl)(RefinementChecker_ptr self, ZelkComponent_ptr component, Olist_ptr subcontracts);
  void (*reset_impl)(RefinementChecker_ptr self, ZelkComponent_ptr component);
  void (*prep_env)(RefinementChecker_ptr self, ZelkComponent_ptr component, ZelkContract_ptr subcontract,
                   Olist_ptr subcontracts);
  void (*reset_env)(RefinementChecker_ptr self, ZelkComponent_ptr component);
  node_ptr (*build_impl)(ZelkSpec_ptr spec, ZelkComponent_ptr component, ZelkContract_ptr contract, node_ptr context,
                         Olist_ptr subcontracts);
  node_ptr (*build_env)(ZelkSpec_ptr spec, ZelkComponent_ptr component, ZelkContract_ptr contract,
                        ZelkContract_ptr subcontract, node_ptr context, Olist_ptr subcontracts);
};
void RefinementChecker_set_hooks(RefinementChecker_ptr self, const RefinementCheckerHooks* hooks);
const RefinementCheckerHooks* RefinementChecker_get_hooks(const RefinementChecker_ptr self);

// The dumper (not owned); the checker's result becomes the dumper's.
void RefinementChecker_set_dumper(RefinementChecker_ptr self, CheckRefinementDumper_ptr dumper);
CheckRefinementDumper_ptr RefinementChecker_get_dumper(const RefinementChecker_ptr self);
CheckRefinementResult_ptr RefinementChecker_get_result(const RefinementChecker_ptr self);

// A new result and dumper (the caller takes both over), the component and
// every component type below it checked once.
void RefinementChecker_check_component_tree(RefinementChecker_ptr self, node_ptr component);
void RefinementChecker_check_specification(RefinementChecker_ptr self);
// Only the component's own contracts, with the caller's dumper and result.
void RefinementChecker_check_component_single(RefinementChecker_ptr self, node_ptr component);
// One contract and the refined subcontracts it depends on.
void RefinementChecker_check_contract(RefinementChecker_ptr self, node_ptr contract, node_ptr component);
// Prints the result held by the dumper again, without checking.
void RefinementChecker_dump_refinement_result(RefinementChecker_ptr self);

// Writes every obligation of the tree below the system component to files,
// reporting each on the error stream.
void RefinementChecker_dump_specification(RefinementChecker_ptr self);
void RefinementChecker_dump_component(RefinementChecker_ptr self, node_ptr component);
