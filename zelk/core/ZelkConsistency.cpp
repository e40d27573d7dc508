/*
 * Goes through a spec's components and asks the satisfiability checker whether their contract
 * formulas, and then their constraint, have a model at all. Mode 1 tests assumptions and
 * guarantees separately and records each result as a property of the spec, while the other mode
 * tests joint formulas and records no properties. For each component the default trace plugin is
 * saved, possibly replaced during the checks, and put back, because the trace manager is shared
 * through the environment. A failed check does not stop the run: findings are printed as they
 * occur and gathered into one boolean, which decides the closing success message and the return
 * value.
 */
#include "zelk/core/ZelkConsistency.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "zelk/core/ZelkAsync.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkComponentInt.h"
#include "zelk/core/ZelkContract.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/prop/ZelkProp.h"
#include "zelk/core/reqan/ZelkSat.h"
#include "zelk/core/utils/ZelkNode.h"

using namespace zelk_int;

namespace {

// Passed along with every trace that is tied to a component here, whichever check produced it.
constexpr int kConsistencyCheck = 4;

// Bundles the spec with the managers looked up once from its environment. It only holds handles
// and has no destructor, so copying or dropping a Run releases nothing.
struct Run {
  ZelkSpec_ptr spec;
  TarvoEnv_ptr env;
  StreamMgr_ptr streams;
  MasterPrinter_ptr printer;
  ExprMgr_ptr exprs;
  TraceMgr_ptr traces;

  // Copies the printed node into a std::string and frees the C buffer, so callers can use the
  // result inside a print call without cleaning up. A null buffer becomes an empty string.
  std::string text(node_ptr n) const
  {
    char* s = sprint_node(printer, n);
    std::string r = s != nullptr ? s : "";
    free(s);
    return r;
  }
  void mute()
  {
    // The stored number is the plugin index plus one, which lets zero mean that there is none: 5
    // selects plugin 4, and 0 leaves the current default in place.
    const int empty = (int)(intptr_t)TarvoEnv_get_value(env, "etraceemptyindex");
    if (empty > 0) TraceMgr_set_default_plugin(traces, empty - 1);
  }
  int last_trace() const { return TraceMgr_get_size(traces); }
  // Trace indices start at zero here, so the newest trace is the size minus one. Call it right
  // after a check that returned a model, before another trace can be added.
  void relate(ZelkComponent_ptr c) { ZelkSpec_add_rel_trace_comp(spec, last_trace() - 1, c, kConsistencyCheck); }
};

}  // namespace

bool ZelkConsistency_validate_contracts(ZelkSpec_ptr spec, int mode)
{
  TarvoEnv_ptr env = env_of(spec);
  // The initialisers are matched to the members of Run by position, so a reordered or added member
  // must be mirrored here.
  Run r{spec,
        env,
        StreamMgr_of(env),
        (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER),
        (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER),
        TraceMgr_of(env)};
  bool overall_failed = false;
  for (Oiter ci = Olist_first(ZelkSpec_get_component_list(spec)); !Oiter_is_end(ci); ci = Oiter_next(ci)) {
    auto c = (ZelkComponent_ptr)Oiter_element(ci);
    const std::string cname = r.text(ZelkComponent_get_name(c));
    // Read before muting, since mute() overwrites the default. An early exit from the loop body
    // between a mute and its restore would leave the replaced plugin active for later users of the
    // environment.
    const int saved_plugin = TraceMgr_get_default_plugin(r.traces);
    r.mute();
    bool failed = false;
    // Any value other than 1 takes the joint checks.
    if (mode == 1) {
      // Pairs a property name with the formula it stands for. Two contracts give four entries in
      // the order A1, G1, A2, G2, each checked and recorded by itself.
      std::vector<std::pair<node_ptr, node_ptr>> items;
      for (Oiter it = Olist_first(ZelkComponent_get_contract_list(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
        auto k = (ZelkContract_ptr)Oiter_element(it);
        items.emplace_back(ZelkSpec_construct_contract_name_prop(spec, c, k, true), ZelkContract_get_assumption(k));
        items.emplace_back(ZelkSpec_construct_contract_name_prop(spec, c, k, false), ZelkContract_get_guarantee(k));
      }
      for (auto& [name, f] : items) {
        const int v = ZelkSat_check_satisfiability(spec, c, f, ZELK_ALG_AUTO, ZELK_SAT_INTERFACE_PROBLEM);
        if (v == ZELK_SAT_NO_MODEL) {
          StreamMgr_print_output(r.streams, "\nAssertion\n%s\nbelonging to component %s is not satisfiable!\n",
                                 r.text(f).c_str(), cname.c_str());
          ZelkSpec_update_property(spec, name, ZELK_PROP_NOT_OK, -1, false);
          failed = true;
        } else if (v == ZELK_SAT_NO_MODEL_UP_TO_BOUND) {
          StreamMgr_print_error(r.streams,
                                "Assertion\n%s\nbelonging to component %s                                is "
                                "unsatisfiable up to the bound!\n",
                                r.text(f).c_str(), cname.c_str());
          // A bounded search that finds no model proves nothing beyond its bound, so the property
          // stays unknown, yet the component still counts as failed.
          ZelkSpec_update_property(spec, name, ZELK_PROP_UNKNOWN, -1, false);
          failed = true;
        } else if (v == ZELK_SAT_MODEL) {
          r.relate(c);
          // The property receives the trace count itself, not the count minus one that relate()
          // uses: with 3 traces registered, the property gets 3 and the relation gets 2.
          ZelkSpec_update_property(spec, name, ZELK_PROP_OK, r.last_trace(), false);
        }
      }
    } else {
      std::vector<node_ptr> conjunctions;
      for (Oiter it = Olist_first(ZelkComponent_get_contract_list(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
        auto k = (ZelkContract_ptr)Oiter_element(it);
        conjunctions.push_back(ExprMgr_and(r.exprs, ZelkContract_get_assumption(k), ZelkContract_get_guarantee(k)));
      }
      if (ZelkComponent_has_contract_refinement(c)) {
        node_ptr R = nullptr, S = nullptr;
        std::vector<node_ptr> composite;
        for (Oiter it = Olist_first(ZelkComponent_get_contract_list(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
          auto k = (ZelkContract_ptr)Oiter_element(it);
          // Contracts without a refinement have no subcontracts to combine and are covered only by
          // the conjunction check further down.
          if (!ZelkComponent_is_contract_refined(c, k)) continue;
          Set_t set = ZelkComponent_get_contract_refinement(c, k);
          for (Set_Iterator_t si = Set_GetFirstIter(set); !Set_IsEndIter(si); si = Set_GetNextIter(si)) {
            auto id = (node_ptr)Set_GetMember(set, si);
            // The id is a contract name qualified by its instance. For a.g, the context a finds
            // the subcomponent and the bare name g finds the contract within it.
            node_ptr inst = ZelkNode_pop_context(env, id);
            ZelkComponent_ptr sub = ZelkSpec_get_subsubcomponent_by_symbol(spec, c, inst);
            ZelkContract_ptr sk = sub != nullptr ? ZelkComponent_get_contract(sub, ZelkNode_uncontextualize_symbol(env, id))
                                                 : nullptr;
            if (sk == nullptr) continue;
            node_ptr a = ZelkContract_get_assumption(sk), g = ZelkContract_get_guarantee(sk);
            // Stuttering is rewritten while the formulas still use the subcomponent's own names.
            // The prefixing below then moves them into the parent's namespace, where two instances
            // of one component must not share variables.
            if (ZelkComponent_is_async(c)) {
              a = ZelkAsync_rewrite_with_stuttering(sub, a);
              g = ZelkAsync_rewrite_with_stuttering(sub, g);
            }
            a = ZelkComponent_prefix_comp_vars(a, sub, inst, ZelkComponent_get_symb_table(c));
            g = ZelkComponent_prefix_comp_vars(g, sub, inst, ZelkComponent_get_symb_table(c));
            // Null means that nothing has been gathered yet, so the first formula starts the chain
            // instead of being conjoined.
            R = R == nullptr ? a : ExprMgr_and(r.exprs, R, a);
            S = S == nullptr ? g : ExprMgr_and(r.exprs, S, g);
          }
          // With one refined contract A and subcontracts (A1, G1) and (A2, G2), the result is A &
          // constraint & (A1 & A2) & (G1 & G2). The parent's own guarantee is left out.
          node_ptr f = ExprMgr_and(r.exprs, ZelkContract_get_assumption(k), ZelkComponent_get_constraint(c));
          if (R != nullptr) f = ExprMgr_and(r.exprs, f, R);
          if (S != nullptr) f = ExprMgr_and(r.exprs, f, S);
          if (ZelkComponent_is_async(c)) f = ZelkAsync_apply_stuttering(spec, c, f);
          composite.push_back(f);
        }
        for (node_ptr f : composite) {
          // Connections are applied to the finished conjunction, so a message shows the connected
          // formula rather than the one that was built.
          node_ptr g = ZelkComponent_apply_connection(c, f);
          const int v = ZelkSat_check_satisfiability(spec, c, g, ZELK_ALG_AUTO, ZELK_SAT_REFINEMENT_PROBLEM);
          if (v == ZELK_SAT_NO_MODEL || v == ZELK_SAT_NO_MODEL_UP_TO_BOUND) {
            if (v == ZELK_SAT_NO_MODEL) {
              StreamMgr_print_output(r.streams,
                                     "\nAssertion \n%s\nbelonging to the assumptions of the composite component %s \n and "
                                     "the assumptions and guarantees of all subcomponents is not satisfiable!\n",
                                     r.text(g).c_str(), cname.c_str());
            } else {
              StreamMgr_nprint_output(r.streams, (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER),
                                      "\nAssertion \n%N\nbelonging to the assumption of the composite component %N \n and "
                                      "the assumptions and guarantees of all subcomponents is unsatisfiable up to the "
                                      "bound!\n",
                                      ZelkNode_remove_nil_context_from_expr(env, g), ZelkComponent_get_name(c));
            }
            failed = true;
          }
        }
      }
      // These formulas use only the component's own contract, so they are checked as interface
      // problems without connections, and composite components go through them as well.
      for (node_ptr f : conjunctions) {
        const int v = ZelkSat_check_satisfiability(spec, c, f, ZELK_ALG_AUTO, ZELK_SAT_INTERFACE_PROBLEM);
        if (v == ZELK_SAT_NO_MODEL) {
          StreamMgr_print_output(r.streams,
                                 "\nAssertion \n%s\nbelonging to the conjunction of the assumption and guarantee of "
                                 "component %s is not satisfiable!\n",
                                 r.text(f).c_str(), cname.c_str());
          failed = true;
        } else if (v == ZELK_SAT_NO_MODEL_UP_TO_BOUND) {
          StreamMgr_print_output(r.streams,
                                 "\nAssertion \n%s\nbelonging to the conjunction of the assumption and guarantee of "
                                 "component %s is unsatisfiable up to the bound!\n",
                                 r.text(f).c_str(), cname.c_str());
          failed = true;
        } else if (v == ZELK_SAT_MODEL) {
          r.relate(c);
        }
      }
    }
    TraceMgr_set_default_plugin(r.traces, saved_plugin);
    node_ptr constraint = ZelkComponent_get_constraint(c);
    // A missing or trivially true constraint needs no solver call. This check runs in both modes.
    if (constraint != nullptr && !ExprMgr_is_true(r.exprs, constraint)) {
      r.mute();
      // The connected form is what gets solved, but the message prints the constraint as it was
      // before connection.
      node_ptr g = ZelkComponent_apply_connection(c, constraint);
      const int v = ZelkSat_check_satisfiability(spec, c, g, ZELK_ALG_AUTO, ZELK_SAT_REFINEMENT_PROBLEM);
      if (v == ZELK_SAT_NO_MODEL || v == ZELK_SAT_NO_MODEL_UP_TO_BOUND) {
        StreamMgr_print_error(r.streams,
                              v == ZELK_SAT_NO_MODEL ? "Constraint\n%s\nbelonging to component %s is not satisfiable!\n"
                                     : "Constraint\n%s\nbelonging to component %s                              is "
                                       "unsatisfiable up to the bound!\n",
                              r.text(constraint).c_str(), cname.c_str());
        overall_failed = true;
      } else if (v == ZELK_SAT_MODEL) {
        r.relate(c);
      }
      TraceMgr_set_default_plugin(r.traces, saved_plugin);
    }
    if (failed) overall_failed = true;
  }
  // Reached only after all components were visited, so one call reports the findings of every
  // component. A spec without components counts as a success.
  if (overall_failed) return false;
  if (mode == 1) {
    StreamMgr_print_output(r.streams, "Success: all the contracts are consistent\n");
  } else {
    StreamMgr_print_output(r.streams, "Complete Success: \n");
    StreamMgr_print_output(r.streams,
                           " - All the conjunctions of the assumption and guarantee \n   of each contract are consistent\n");
    StreamMgr_print_output(r.streams,
                           " - For all composite component, its assumption and assumptions \n   of all subcomponents and "
                           "guarantees of all subcomponents are consistent \n");
  }
  return true;
}
