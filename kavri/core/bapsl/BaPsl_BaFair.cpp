// Fair states of the concrete formula of a prime implicant: with BDDs, by
// the LTL tableau check with the formula not negated (its fair initial
// states, tableau variables quantified away); with SAT, by incremental
// bounded model checking of the negated formula with completeness check (a
// proof means no fair path satisfies the formula, a counterexample is one).
//
// The tableau of a formula is the LTL tableau of its translation into the
// core's temporal operators: the formula must lie in the PSL fragment that
// the core translation handles. The tableau flags (DATE'07 form, separated
// or monolithic form, the l flag, the automata-library printers) select
// among separated-automata printers that this version does not have; every
// variant builds the same LTL tableau.
#include <cstdio>

#include "kavri/core/bapsl/BaPsl_Ba.h"
#include "kavri/core/bapsl/bapslInt.h"
#include "tarvo/core/bmc/bmcProp.h"
#include "tarvo/core/cinit/TarvoEnv.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/ltl/ltl.h"
#include "tarvo/core/ltl/ltl2smv.h"
#include "tarvo/core/node/node.h"
#include "tarvo/core/opt/opt.h"
#include "tarvo/core/parser/psl/pslConv.h"
#include "tarvo/core/parser/psl/pslNode.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/utils/Slist.h"
#include "tarvo/core/utils/StreamMgr.h"

namespace {

TarvoEnv_ptr env_of(BaPsl_Ba_ptr self) { return EnvObject_get_environment(ENV_OBJECT(self)); }
NodeMgr_ptr nodes_of(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }

node_ptr tableau_module(SymbTable_ptr st, unsigned n, node_ptr core) { return ltl2smv(st, n, core); }

#define BAPSL_VARIANT(name)                                             \
  node_ptr name(SymbTable_ptr st, unsigned n, node_ptr f)               \
  {                                                                     \
    BaPslTrace t(EnvObject_get_environment(ENV_OBJECT(st)), #name, 0);            \
    return tableau_module(st, n, f);                                    \
  }

void flush(TarvoEnv_ptr env) { StreamMgr_flush_streams(StreamMgr_of(env)); }

}  // namespace

BAPSL_VARIANT(bapsl_sugar_psl2smv_t_nol)
BAPSL_VARIANT(bapsl_sugar_psl2smv_autlib_t_nol)
BAPSL_VARIANT(bapsl_sugar_psl2smv_not_l)
BAPSL_VARIANT(bapsl_sugar_psl2smv_autlib_not_l)
BAPSL_VARIANT(bapsl_sugar_psl2smv_not_nol)
BAPSL_VARIANT(bapsl_sugar_psl2smv_autlib_not_nol)
BAPSL_VARIANT(bapsl_sugar_psl2smv_monolithic)
BAPSL_VARIANT(bapsl_sugar_psl2smv_autlib_monolithic)
#undef BAPSL_VARIANT

node_ptr bapsl_sugar_psl2smv(TarvoEnv_ptr env, unsigned n, node_ptr f, bool, bool, bool, bool)
{
  BaPslTrace t(env, "bapsl_sugar_psl2smv", 0);
  auto st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  return tableau_module(st, n, PslNode_convert_psl_to_core(env, PslNode_convert_from_node_ptr(f)));
}

int bapsl_ba_compute_fair_states_pi_bdds(BaPsl_Ba_ptr self, node_ptr f, bdd_handle* s, bool date07, bool separated,
                                         bool l_flag, bool autlib)
{
  TarvoEnv_ptr env = env_of(self);
  BaPslTrace t(env, "bapsl_ba_compute_fair_states_pi_bdds", 0);
  BaPsl_Ba_reset_timer(self);
  BaPsl_Ba_activate_construction_timeout(self);
  Prop_ptr prop = Prop_create_partial(env, f, Prop_Psl);
  Ltl_StructCheckLtlSpec_ptr check = Ltl_StructCheckLtlSpec_create(env, prop);
  Ltl2SmvTranslator oreg;
  Ltl2SmvTranslator ltl = ltl2smv;
  if (!l_flag && !date07) {
    if (separated) oreg = autlib ? bapsl_sugar_psl2smv_autlib_not_nol : bapsl_sugar_psl2smv_not_nol;
    else oreg = autlib ? bapsl_sugar_psl2smv_autlib_monolithic : bapsl_sugar_psl2smv_monolithic;
  } else if (!date07) {
    oreg = autlib ? bapsl_sugar_psl2smv_autlib_not_l : bapsl_sugar_psl2smv_not_l;
    ltl = nullptr;
  } else {
    oreg = autlib ? bapsl_sugar_psl2smv_autlib_t_nol : bapsl_sugar_psl2smv_t_nol;
  }
  Ltl_StructCheckLtlSpec_set_oreg2smv(check, oreg);
  Ltl_StructCheckLtlSpec_set_ltl2smv(check, ltl);
  Ltl_StructCheckLtlSpec_set_negate_formula(check, false);
  Ltl_StructCheckLtlSpec_build(check, false);
  BaPsl_Log(env, 1, "Automaton construction completed in %.2f secs.\n\n\n", BaPsl_Ba_get_elapsed_time(self));
  BaPsl_Ba_reset_timer(self);
  BaPsl_Ba_activate_search_timeout(self);
  Ltl_StructCheckLtlSpec_check(check);
  Ltl_StructCheckLtlSpec_print_result(check);
  // Only the set is wanted: no counterexample is built whatever the
  // counter_examples option says.
  *s = Ltl_StructCheckLtlSpec_get_clean_s0(check);
  Ltl_StructCheckLtlSpec_destroy(check);
  Prop_destroy(prop);
  BaPsl_Log(env, 1, "Search completed in %.2f secs.\n\n\n", BaPsl_Ba_get_elapsed_time(self));
  BaPsl_Ba_reset_timeout(self);
  return 0;
}

int bapsl_ba_compute_fair_states_pi_sat(BaPsl_Ba_ptr self, node_ptr f, bdd_handle* s, bool add_atoms, node_ptr pairs,
                                        bool assume, bool, bool, bool, bool, int k)
{
  TarvoEnv_ptr env = env_of(self);
  BaPslTrace t(env, "bapsl_ba_compute_fair_states_pi_sat", 0);
  (void)add_atoms;  // the atoms are variables of the encodings already
  NodeMgr_ptr nodes = nodes_of(env);
  DDMgr_ptr dd = self->dd_manager;
  int method = 0;
  const bool reordering = dd_reordering_status(dd, &method) != 0;
  if (reordering) dd_autodyn_disable(dd);
  BaPsl_Ba_reset_timer(self);
  BaPsl_Ba_activate_construction_timeout(self);
  // A fair path satisfies f exactly when the LTL property NOT f fails.
  node_ptr context = car(f);
  node_ptr negated = PslNode_new_context(nodes, context, psl_new_node(nodes, NOT, cdr(f), nullptr));
  node_ptr core = PslNode_convert_psl_to_core(env, PslNode_convert_from_node_ptr(negated));
  Prop_ptr prop = Prop_create_partial(env, core, Prop_Ltl);
  Prop_set_environment_fsms(env, prop);
  BaPsl_Log(env, 1, "Automaton construction completed in %.2f secs.\n\n\n", BaPsl_Ba_get_elapsed_time(self));
  if (reordering) dd_autodyn_enable(dd, method);
  BaPsl_Ba_reset_timer(self);
  BaPsl_Ba_activate_search_timeout(self);
  int result = 0;
  *s = nullptr;
  if (Prop_get_be_fsm(prop) == nullptr) {
    // No machine for bounded model checking: the search cannot run.
    result = 2;
  } else if (!assume) {
    if (Sbmc_zigzag_incr(env, prop, k, false, true) != 0) {
      result = 2;
    } else if (Prop_get_status(prop) == Prop_True) {
      *s = bdd_false(dd);
    } else if (Prop_get_status(prop) == Prop_False) {
      *s = bdd_true(dd);
    } else {
      result = 1;
    }
  } else {
    Slist_ptr assumptions = Slist_create();
    int n = 0;
    for (node_ptr l = pairs; l != nullptr; l = cdr(l), ++n) {
      node_ptr var = NodeMgr_find_node(nodes, DOT, context, car(car(l)));
      const bool positive = NODE_TO_INT(car(cdr(car(l)))) != 0;
      Slist_push(assumptions, positive ? var : NodeMgr_find_node(nodes, NOT, var, nullptr));
    }
    Slist_ptr conflict = nullptr;
    if (Sbmc_zigzag_incr_assume(env, prop, k, false, true, assumptions, &conflict) != 0) {
      result = 2;
    } else if (Prop_get_status(prop) == Prop_True) {
      node_ptr conj = NodeMgr_find_node(nodes, TRUEEXP, nullptr, nullptr);
      int used = 0;
      if (conflict != nullptr) {
        for (Siter it = Slist_first(conflict); !Siter_is_end(it); it = Siter_next(it), ++used) {
          conj = NodeMgr_find_node(nodes, AND, conj, (node_ptr)Siter_element(it));
        }
      }
      node_ptr blocked = NodeMgr_find_node(nodes, NOT, conj, nullptr);
      *s = BddEnc_expr_to_bdd(self->bdd_enc, blocked, nullptr);
      BaPsl_Log(env, 1, "\nThe conflict contains %d out of %d atoms.\n\n", used, n);
    } else if (Prop_get_status(prop) == Prop_False) {
      *s = bdd_true(dd);
    } else {
      result = 1;
    }
    if (conflict != nullptr) Slist_destroy(conflict);
    Slist_destroy(assumptions);
  }
  BaPsl_Log(env, 1, "Search completed in %.2f secs.\n\n\n", BaPsl_Ba_get_elapsed_time(self));
  BaPsl_Ba_reset_timeout(self);
  Prop_destroy(prop);
  flush(env);
  return result;
}
