// Layered BMC region computation. Bad valuations are found by bounded
// model checking: on the SAT side over the boolean-expression machine
// (paramBmcSat.cpp), on the SMT side by the simple-path encoding for LTL
// and by incremental falsification for invariants. The parameters are
// frozen, so a valuation and its blocking clause hold at every step.
// Cardinality layers constrain the counted parameters (true ones for a
// positive monotonicity, false ones for a negative one) through the
// outputs of an odd-even merge sorting network. The completeness check
// proves the property on the machine restricted to the valuations outside
// the bad set: on the SAT side by IC3 (k-liveness for LTL) on AIGs, on the
// SMT side by SMT IC3; finite machines without a boolean model by BDDs.
#include "kavri/core/psynth/param/paramBmc.h"

#include "kavri/core/ic3/ic3Grendal.h"
#include "kavri/core/parvend/bmc/sbmc/truxSbmcIncr.h"
#include "kavri/core/psynth/param/paramBmcInt.h"
#include "kavri/core/psynth/param/paramIc3.h"
#include "kavri/core/parvend/bmc/TruxPropRewriter.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "kavri/core/ic3/ic3Smt.h"
#include "kavri/core/parvend/bmc/truxBmc.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "tarvo/core/bmc/bmc.h"
#include "tarvo/core/utils/bmcUtils.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/utils/array.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/enc/be/BeEnc.h"
#include "tarvo/core/fsm/bdd/BddFsm.h"
#include "tarvo/core/fsm/be/BeFsm.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/compile/compileCone.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/wff/wffFormulas.h"

namespace {

ExprMgr_ptr em_of(TarvoEnv_ptr env) { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }
SymbTable_ptr st_of(TarvoEnv_ptr env) { return (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE); }
MasterPrinter_ptr printer_of(TarvoEnv_ptr env) { return (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER); }

using Vec = std::vector<node_ptr>;

struct Sorter {
  ExprMgr_ptr em;
  void comparator(node_ptr a, node_ptr b, Vec& out)
  {
    out.push_back(ExprMgr_or(em, a, b));
    out.push_back(ExprMgr_and(em, a, b));
  }
  Vec merge(Vec a, Vec b)
  {
    if (a.empty()) return b;
    if (b.empty()) return a;
    Vec out;
    if (a.size() == 1 && b.size() == 1) {
      comparator(a[0], b[0], out);
      return out;
    }
    if (a.size() % 2 == 1 && b.size() % 2 == 0) std::swap(a, b);
    Vec ae, ao, be, bo;
    for (size_t i = 0; i < a.size(); ++i) (i % 2 == 0 ? ae : ao).push_back(a[i]);
    for (size_t i = 0; i < b.size(); ++i) (i % 2 == 0 ? be : bo).push_back(b[i]);
    Vec v = merge(ae, be);
    Vec w = merge(ao, bo);
    out.push_back(v[0]);
    const bool a_even = a.size() % 2 == 0, b_even = b.size() % 2 == 0;
    if (a_even && b_even) {
      for (size_t i = 0; i + 2 <= v.size(); ++i) comparator(v[i + 1], w[i], out);
      out.push_back(w.back());
    } else if (a_even) {
      for (size_t i = 0; i < w.size(); ++i) comparator(v[i + 1], w[i], out);
    } else {
      for (size_t i = 0; i < w.size(); ++i) comparator(v[i + 1], w[i], out);
      out.push_back(v.back());
    }
    return out;
  }
  Vec sort(const Vec& in)
  {
    if (in.size() <= 1) return in;
    Vec out;
    if (in.size() == 2) {
      comparator(in[0], in[1], out);
      return out;
    }
    const size_t half = in.size() / 2;
    return merge(sort(Vec(in.begin(), in.begin() + (long)half)), sort(Vec(in.begin() + (long)half, in.end())));
  }
};

Vec to_vec(Olist_ptr l)
{
  Vec v;
  for (Oiter it = Olist_first(l); !Oiter_is_end(it); it = Oiter_next(it)) v.push_back((node_ptr)Oiter_element(it));
  return v;
}

bool is_bool_var(TarvoEnv_ptr env, node_ptr p)
{
  SymbTable_ptr st = st_of(env);
  return SymbTable_is_symbol_var(st, p) && SymbType_is_boolean(SymbTable_get_var_type(st, p));
}

// The cube of the SMT model at a step, read from the model map; a
// parameter the map does not give as a constant of its type (one the
// solver's model leaves out, say) is read from its own constant.
node_ptr trux_cube(TarvoEnv_ptr env, TruxEnc_ptr enc, Olist_ptr params, int monotonicity, int t)
{
  hash_ptr map = TruxEnc_model_get_map(env, enc);
  node_ptr cube = param_model_cube(env, params, monotonicity, [&](node_ptr p) {
    auto v = (node_ptr)find_assoc(map, p);
    const bool usable = v != nullptr && (!is_bool_var(env, p) || node_get_type(v) == TRUEEXP || node_get_type(v) == FALSEEXP);
    return usable ? v : Trux_get_timed_var_value(enc, p, t);
  });
  free_assoc(map);
  return cube;
}

int trux_solve(TarvoEnv_ptr env, TruxEnc_ptr enc, const char* where)
{
  const int r = TruxEnc_solve(enc);
  if (r != 0 && r != 1) ErrorMgr_internal_error(ErrorMgr_of(env), "%s: Unexpected value in smtResult", where);
  return r;
}

void clear_preferred(TarvoEnv_ptr env, TruxEnc_ptr enc, int monotonicity)
{
  if (monotonicity == 0) return;
  if (trux_clear_preferred_for_branching(TruxEnc_get_environment(enc)) != 0)
    StreamMgr_print_error(StreamMgr_of(env), "\nError clearing preferred variables in %s function\n",
                          "param_trux_bmc_invar_int");
}

void assert_or_fail(TarvoEnv_ptr env, TruxEnc_ptr enc, node_ptr e)
{
  if (TruxEnc_assert_expr(enc, e) != 0) {
    ErrorMgr_rpterr(ErrorMgr_of(env), "The SMT solver refused an assertion: %s\n",
                    trux_last_error_message(TruxEnc_get_environment(enc)));
  }
}

void set_preferred(TruxEnc_ptr enc, Olist_ptr params, int monotonicity, TarvoEnv_ptr env, int t)
{
  if (monotonicity == 0) return;
  trux_env s = TruxEnc_get_environment(enc);
  for (Oiter it = Olist_first(params); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto p = (node_ptr)Oiter_element(it);
    if (!is_bool_var(env, p)) continue;
    trux_term term = TruxEnc_term_from_timed_var(enc, p, t);
    if (TRUX_ERROR_TERM(term)) continue;
    if (trux_add_preferred_for_branching(s, term, monotonicity == 1 ? 0 : 1) != 0)
      StreamMgr_print_error(StreamMgr_of(env), "\nError adding preferred variables in find_sol_trux_bmc function\n");
  }
}

// Splits a region in negation normal form into its disjuncts' literal
// lists and hands each to the region callback. A TRUE disjunct (every
// valuation bad, as x > 0 on a machine starting at x = 0) gives the empty
// list: handed on as the one literal TRUE, the safety layer counted it as
// a fault and reported the empty cut set with cardinality 1.
bool report_region(TarvoEnv_ptr env, node_ptr found, const ParamConfig& cfg)
{
  if (cfg.region_callback == nullptr) return true;
  node_ptr nnf = Wff2Nnf(env, found);
  std::vector<node_ptr> disjuncts, work{nnf};
  while (!work.empty()) {
    node_ptr d = work.back();
    work.pop_back();
    if (node_get_type(d) == OR) {
      work.push_back(cdr(d));
      work.push_back(car(d));
    } else {
      disjuncts.push_back(d);
    }
  }
  for (node_ptr d : disjuncts) {
    Olist_ptr lits = Olist_create();
    std::vector<node_ptr> w{d};
    while (!w.empty()) {
      node_ptr x = w.back();
      w.pop_back();
      if (node_get_type(x) == AND) {
        w.push_back(cdr(x));
        w.push_back(car(x));
      } else if (node_get_type(x) != TRUEEXP) {
        Olist_append(lits, x);
      }
    }
    const bool go_on = cfg.region_callback(lits, cfg.user_data);
    Olist_destroy(lits);
    if (!go_on) return false;
  }
  return true;
}

// Bound raises of the completeness loop before the computation gives up
// without a region: a check that never succeeds (k-liveness beyond its
// largest k, an undecided SMT IC3 run) would raise the bound for ever.
// Input: F x <= 0 with an integer x that counts down unless p, engine 5,
// bound 2 (each check stops at its largest k, and the bound rose without
// end).
const int kMaxRaises = 7;

enum class Phase { AtMost, AtLeast, Any };

node_ptr compute_region(TarvoEnv_ptr env, Prop_ptr prop, Olist_ptr params, int bound, bool klive, bool smt,
                        const ParamConfig& cfg)
{
  // An existential problem given to a bounded engine reaches this from the
  // driver (G x < 2 existentially with engine 3): the computation fails
  // through the error manager, which the caller recovers from, instead of
  // ending the program.
  if (!cfg.universal || !cfg.bmc_enabled) ErrorMgr_internal_error(ErrorMgr_of(env), "reached invalid code");
  OptsHandler_ptr opts = OptsHandler_of(env);
  ExprMgr_ptr em = em_of(env);
  StreamMgr_ptr streams = StreamMgr_of(env);
  const bool quiet = opt_verbose_level_eq(opts, 0);
  const bool talk = opt_verbose_level_gt(opts, 0);
  auto mark = [&](const char* fmt, int v) {
    if (!quiet) return;
    StreamMgr_print_output(streams, fmt, v);
    fflush(StreamMgr_get_output_stream(streams));
  };
  const int n = Olist_get_size(params);
  const int maxk = cfg.atmost > 0 ? cfg.atmost - 1 : n;
  const bool more = n > maxk;
  const bool layered = cfg.check_each_layer || cfg.layering;
  const PropType type = Prop_get_type(prop);
  // The searches and the checks work on a copy of the property whose
  // machines carry the cardinality constraint of the pass; the model is
  // the property's machine as it was (the environment's when it has none).
  Prop_ptr copy = Prop_copy(prop);
  if (Prop_get_scalar_sexp_fsm(copy) == nullptr) Prop_set_environment_fsms(env, copy);
  if (Prop_get_bool_sexp_fsm(copy) == nullptr && TarvoEnv_has_value(env, ENV_BOOL_FSM))
    Prop_set_bool_sexp_fsm(copy, (BoolSexpFsm_ptr)TarvoEnv_get_value(env, ENV_BOOL_FSM));
  if (Prop_get_be_fsm(copy) == nullptr && TarvoEnv_has_value(env, ENV_BE_FSM))
    Prop_set_be_fsm(copy, (BeFsm_ptr)TarvoEnv_get_value(env, ENV_BE_FSM));
  auto bdd_enc = (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER);
  // The SAT side searches over the boolean-expression machine; a model
  // built for the BDD engines only has none, and its search is refused.
  const bool sat_search = !smt;
  // The SMT searches run on the environment's SMT encoder, with its
  // assertions reset; a model read without an SMT model has none, and the
  // computation gets an encoder of its own.
  TruxEnc_ptr enc = nullptr;
  bool own_enc = false;
  if (!sat_search) {
    enc = TarvoEnv_has_value(env, ENV_TRUX_ENCODER) ? (TruxEnc_ptr)TarvoEnv_get_value(env, ENV_TRUX_ENCODER) : nullptr;
    if (enc == nullptr) {
      enc = trux_bmc_new_encoder(bdd_enc);
      own_enc = true;
    }
    TruxEnc_reset_assertions(enc);
  }
  // On the SMT side the copy is replaced by its rewriting: inputs and next
  // values of the property become monitor variables, which the invariant
  // search unrolls like any state variable.
  TruxPropRewriter_ptr rewriter = nullptr;
  Prop_ptr work = copy;
  if (smt) {
    rewriter = TruxPropRewriter_create(env, copy, PROP_REWRITE_METHOD_DEADLOCK_FREE, PROP_REWRITE_INPUT_NEXT, enc,
                                       nullptr);
    try {
      work = Prop_Rewriter_rewrite((Prop_Rewriter_ptr)rewriter);
    } catch (...) {
      TruxPropRewriter_destroy(rewriter);
      Prop_destroy(copy);
      if (own_enc) TruxEnc_destroy(enc);
      throw;
    }
  }
  SexpFsm_ptr ground = Prop_compute_ground_sexp_fsm(env, work);
  SexpFsm_ptr model = ground != nullptr ? SexpFsm_copy(ground) : nullptr;
  BoolSexpFsm_ptr bool_model =
      Prop_get_bool_sexp_fsm(work) != nullptr ? BoolSexpFsm_copy(Prop_get_bool_sexp_fsm(work)) : nullptr;
  // With no transition constraint every state is a successor of every
  // state: a search of bound 1 or more has seen every violation. A search
  // of bound 0 has seen the initial states only (INIT !x, INVAR x -> p,
  // invariant !x at bound 0: taken as proved, the region was TRUE, not !p).
  const bool free_trans = type == Prop_Invar && model != nullptr && node_get_type(SexpFsm_get_trans(model)) == TRUEEXP;
  const bool jump = free_trans && smt && more;
  Olist_ptr sorted = sorting_network(env, params);
  // Without a boolean machine to compose, the SAT search takes the
  // constraint as an expression instead.
  node_ptr sat_constraint = nullptr;
  auto be_enc = (BeEnc_ptr)TarvoEnv_get_value(env, ENV_BE_ENCODER);
  SymbLayer_ptr determ = SymbTable_get_layer(st_of(env), "determ");
  // The pass's model: a copy of the model, in synchronous product with the
  // machine of the cardinality constraint (none: the model itself); on the
  // SAT side the boolean and the boolean-expression machines too.
  // The completeness check still takes the expression of the constraint:
  // its BDD route reads the BDD machine, not the product.
  auto set_model = [&](node_ptr constraint, int count, bool at_most) {
    sat_constraint = constraint;
    if (model == nullptr) return;
    SexpFsm_ptr m = SexpFsm_copy(model);
    SexpFsm_ptr card = constraint != nullptr ? get_cardinality_sexp(env, count, at_most, cfg.monotonicity, params, sorted)
                                             : nullptr;
    if (card != nullptr) SexpFsm_apply_synchronous_product(m, card);
    Prop_set_scalar_sexp_fsm(work, m);
    SexpFsm_destroy(m);
    sat_constraint = bool_model == nullptr ? constraint : nullptr;
    if (sat_search && bool_model != nullptr) {
      BoolSexpFsm_ptr b = BoolSexpFsm_copy(bool_model);
      if (card != nullptr) {
        BoolSexpFsm_ptr bcard = BoolSexpFsm_create_from_scalar_fsm(card, bdd_enc, determ);
        SexpFsm_apply_synchronous_product(SEXP_FSM(b), SEXP_FSM(bcard));
        BoolSexpFsm_destroy(bcard);
      }
      Prop_set_bool_sexp_fsm(work, b);
      BeFsm_ptr be = BeFsm_create_from_sexp_fsm(be_enc, b);
      Prop_set_be_fsm(work, be);
      BeFsm_destroy(be);
      BoolSexpFsm_destroy(b);
    }
    if (card != nullptr) SexpFsm_destroy(card);
  };
  Olist_ptr blocking = Olist_create();
  node_ptr bad = ExprMgr_false(em);
  int k = bound;
  int start = 0;
  int kmin = k;
  int raises = 0;
  bool stopped = false;   // a callback asked to stop
  bool gave_up = false;   // the completeness loop ran out of bound raises
  mark("[", 0);

  // One search for bad valuations with paths from `start` up to the
  // current bound, on the pass's model.
  auto search = [&](bool stop_at_first) -> node_ptr {
    node_ptr constraint = nullptr;
    if (sat_search)
      return param_bmc_incr(env, work, cfg.monotonicity, start, k, blocking, params, stop_at_first, sat_constraint);
    if (type == Prop_Ltl) {
      int last = k;
      node_ptr r = param_trux_sbmc_zigzag_incr(env, enc, work, cfg.monotonicity, start, &last, 0, false, blocking,
                                               stop_at_first, !stop_at_first, params, constraint);
      kmin = std::min(kmin, last);
      return r;
    }
    if (type == Prop_Invar)
      return param_trux_bmc_invar(env, enc, blocking, work, cfg.monotonicity, start, k, params, stop_at_first,
                                  constraint);
    return ExprMgr_false(em);
  };
  // The bound grows by 3 after a failed check; false when no raise is left.
  auto raise = [&](int from) {
    if (++raises > kMaxRaises) return false;
    k += 3;
    start = from;
    return true;
  };
  // The constraint a region is claimed under: the valuations with at most
  // `atmost` counted parameters when that limits the layers, else all.
  node_ptr final_constraint =
      layered && more ? get_cardinality_expr(env, maxk + 1, true, cfg.monotonicity, params, sorted) : nullptr;
  node_ptr proved_bad = nullptr;  // `bad` when a check under the final constraint last succeeded

  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    for (;;) {
      int u = 0, max_layer = 0, retries = 0;
      Phase phase = Phase::AtMost;
      bool progress = true, do_search = true, record = true, check = klive;
      bool each_layer = cfg.check_each_layer, prev_each_layer = true;
      node_ptr constraint = nullptr;
      auto constrain = [&](Phase ph) {
        switch (ph) {
          case Phase::AtMost:
            constraint = get_cardinality_expr(env, u, true, cfg.monotonicity, params, sorted);
            mark("(%d)", u);
            break;
          case Phase::AtLeast:
            constraint = get_cardinality_expr(env, u, false, cfg.monotonicity, params, sorted);
            mark("(>%d)", u);
            break;
          case Phase::Any:
            constraint = nullptr;
            mark("(any)", 0);
            break;
        }
        set_model(constraint, u, ph != Phase::AtLeast);
      };
      bool done = false;  // the passes ended
      while (!done) {
        if (jump) u = maxk;
        if (layered) {
          if (progress) {
            if (node_get_type(bad) == TRUEEXP) break;
            if (phase == Phase::Any) u = 0;
            ++u;
            max_layer = std::max(max_layer, u);
            prev_each_layer = each_layer;
            if (u > maxk && more) {
              check = klive;
              each_layer = true;
            } else {
              check = each_layer;
            }
            retries = 0;
            phase = Phase::AtMost;
            do_search = record = true;
            constrain(Phase::AtMost);
          } else {
            ++retries;
            if (retries > 2 || node_get_type(bad) == TRUEEXP || (retries == 2 && each_layer)) break;
            if (retries == 1 && u < max_layer) {
              retries = 0;
              ++u;
              constrain(phase);
            } else if (retries == 1) {
              phase = Phase::AtLeast;
              record = false;
              do_search = true;
              check = false;
              prev_each_layer = true;
              constrain(Phase::AtLeast);
            } else {
              if (!klive) break;
              if (u < max_layer) {
                ++u;
                retries = 1;
                each_layer = false;
                constrain(phase);
              } else {
                phase = Phase::Any;
                do_search = record = false;
                check = true;
                prev_each_layer = true;
                each_layer = false;
                constrain(Phase::Any);
              }
            }
          }
        }
        node_ptr found = ExprMgr_false(em);
        if (do_search) {
          node_ptr before = bad;
          Prop_set_status(work, Prop_Unchecked);
          found = search(!record);
          if (talk) StreamMgr_nprint_output(streams, printer_of(env), "Current region: %N\n", before);
        }
        if (node_get_type(found) != FALSEEXP) {
          progress = true;
          if (record) {
            bad = ExprMgr_or(em, bad, found);
            if (cfg.region_callback != nullptr) {
              mark("\n", 0);
              const bool go_on = report_region(env, found, cfg);
              mark("\n", 0);
              if (!go_on) {
                stopped = true;
                return;
              }
            }
          }
        } else {
          progress = false;
          if (cfg.layering) check = each_layer;
        }
        if (check) {
          if (talk) StreamMgr_print_output(streams, "\nPARAM-LTL: IC3 check started.\n");
          const bool shown = !layered || each_layer;
          bool proved;
          if (free_trans && k >= 1) {
            if (shown) mark("(SC!)", 0);
            proved = true;
          } else {
            if (shown) mark("(C)", 0);
            proved = check_compleness_with_ic3(env, bad, work, constraint, smt);
          }
          if (proved) {
            if (constraint == nullptr || node_get_type(constraint) == TRUEEXP || constraint == final_constraint)
              proved_bad = bad;
            if (talk) StreamMgr_print_output(streams, "\nPARAM-LTL: No more solutions.\n");
            if (!layered) break;
          } else {
            mark("+", 0);
            if (talk) StreamMgr_print_output(streams, "\nPARAM-LTL: Uncomplete results, increasing K to %d.\n", k + 3);
            mark("\n>>[k%d]: ", k + 3);
            progress = true;
            bool raised = true;
            if (phase == Phase::AtMost && each_layer) {
              --u;
              if (prev_each_layer) raised = raise(layered ? 0 : kmin);
            } else if (prev_each_layer) {
              raised = raise(layered && each_layer ? 0 : kmin);
            }
            if (!raised) {
              gave_up = true;
              return;
            }
          }
        } else if (!layered) {
          break;
        }
        if (phase == Phase::AtMost && cfg.layer_callback != nullptr && !cfg.layer_callback(u, cfg.user_data)) {
          stopped = true;
          return;
        }
        if (u > maxk) done = true;
      }
      // The passes can end on searches alone (the last layer found
      // something, a bounded probe found nothing): the region of a complete
      // engine still needs its proof, without the layer constraints. (With
      // next(n) := (!a & n < 9) ? n + 1 : n, next(bad) := bad | (!a & !b & !c)
      // | n = 8, bound 2 and a negative monotonicity the layers end on the
      // triple failure found in layer 3, and without the proof the region
      // let the deep failure of a alone through.)
      if (!klive || node_get_type(bad) == TRUEEXP || proved_bad == bad) return;
      if (talk) StreamMgr_print_output(streams, "\nPARAM-LTL: IC3 check started.\n");
      mark("(C)", 0);
      set_model(final_constraint, maxk + 1, true);
      if (check_compleness_with_ic3(env, bad, work, final_constraint, smt)) {
        if (talk) StreamMgr_print_output(streams, "\nPARAM-LTL: No more solutions.\n");
        return;
      }
      mark("+", 0);
      if (talk) StreamMgr_print_output(streams, "\nPARAM-LTL: Uncomplete results, increasing K to %d.\n", k + 3);
      mark("\n>>[k%d]: ", k + 3);
      if (!raise(layered ? 0 : kmin)) {
        gave_up = true;
        return;
      }
    }
  });
  mark("]\n", 0);
  if (rewriter != nullptr) {
    Prop_Rewriter_update_original_property((Prop_Rewriter_ptr)rewriter);
    TruxPropRewriter_destroy(rewriter);
  }
  // The verdicts of the searches and checks stay on the copy: the
  // property itself holds only for the valuations of the region.
  Prop_destroy(copy);
  if (model != nullptr) SexpFsm_destroy(model);
  if (bool_model != nullptr) BoolSexpFsm_destroy(bool_model);
  Olist_destroy(blocking);
  Olist_destroy(sorted);
  if (own_enc) TruxEnc_destroy(enc);
  if (!ok) ErrorMgr_rpterr(ErrorMgr_of(env), "Parameter synthesis failed.\n");
  set_bmc_pb_length(opts, k);
  // Without a proof that no bad valuation is left the region of a complete
  // engine is unknown; a callback that stopped the search asked for the
  // valuations found so far.
  if (gave_up && !stopped) return nullptr;
  node_ptr region = ExprMgr_not(em, bad);
  if (talk) StreamMgr_nprint_output(streams, printer_of(env), "REGION FOUND = %N\n", region);
  return region;
}
}  // namespace

Olist_ptr sorting_network(TarvoEnv_ptr env, Olist_ptr inputs)
{
  Sorter s{em_of(env)};
  Vec out = s.sort(to_vec(inputs));
  Olist_ptr r = Olist_create();
  for (node_ptr e : out) Olist_append(r, e);
  return r;
}

node_ptr get_cardinality_expr(TarvoEnv_ptr env, int c, bool at_most, int monotonicity, Olist_ptr params,
                              Olist_ptr sorted)
{
  ExprMgr_ptr em = em_of(env);
  const int n = Olist_get_size(params);
  if (n < c) return at_most ? ExprMgr_true(em) : ExprMgr_false(em);
  if (c < 0) return at_most ? ExprMgr_false(em) : ExprMgr_true(em);
  if (monotonicity == 0) return ExprMgr_true(em);
  if (monotonicity == 2) c = n - c;
  Vec s = to_vec(sorted);
  auto S = [&](int i) -> node_ptr { return i <= 0 || i > n ? nullptr : s[(size_t)i - 1]; };
  node_ptr r;
  if (at_most && monotonicity == 1) r = S(c + 1) != nullptr ? ExprMgr_not(em, S(c + 1)) : ExprMgr_true(em);
  else if (at_most) r = S(c) != nullptr ? S(c) : ExprMgr_true(em);
  else if (monotonicity == 1) r = S(c) != nullptr ? S(c) : ExprMgr_false(em);
  else r = S(c + 1) != nullptr ? ExprMgr_not(em, S(c + 1)) : ExprMgr_false(em);
  return r;
}

namespace {

double seconds_now()
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

ParamProgress::ParamProgress(TarvoEnv_ptr env)
    : env_(env), quiet_(opt_verbose_level_eq(OptsHandler_of(env), 0)), last_(seconds_now())
{
}

void ParamProgress::show_count()
{
  if (count_ > 0) StreamMgr_print_output(StreamMgr_of(env_), " +%d", count_);
  fflush(StreamMgr_get_output_stream(StreamMgr_of(env_)));
  count_ = 0;
  last_ = seconds_now();
}

void ParamProgress::solution()
{
  if (!quiet_) return;
  ++count_;
  if (seconds_now() - last_ > 2.0) show_count();
}

void ParamProgress::bound_done(bool found)
{
  if (!quiet_ || found) return;
  show_count();
  StreamMgr_print_output(StreamMgr_of(env_), ".");
  fflush(StreamMgr_get_output_stream(StreamMgr_of(env_)));
}

node_ptr param_property_formula(TarvoEnv_ptr env, Prop_ptr prop)
{
  node_ptr f = Prop_get_expr_core(prop);
  if (f != nullptr && node_get_type(f) == CONTEXT) return Compile_FlattenSexp(st_of(env), cdr(f), car(f));
  return Compile_FlattenSexp(st_of(env), f, nullptr);
}

node_ptr param_model_cube(TarvoEnv_ptr env, Olist_ptr params, int monotonicity,
                          const std::function<node_ptr(node_ptr)>& value)
{
  ExprMgr_ptr em = em_of(env);
  node_ptr cube = ExprMgr_true(em);
  for (Oiter it = Olist_first(params); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto p = (node_ptr)Oiter_element(it);
    node_ptr v = value(p);
    if (v == nullptr) continue;
    const bool b = is_bool_var(env, p);
    if (monotonicity == 1) {
      if (b && node_get_type(v) == TRUEEXP) cube = ExprMgr_and(em, cube, p);
    } else if (monotonicity == 2) {
      if (b && node_get_type(v) == FALSEEXP) cube = ExprMgr_and(em, cube, ExprMgr_not(em, p));
    } else if (b) {
      cube = ExprMgr_and(em, cube, node_get_type(v) == TRUEEXP ? p : ExprMgr_not(em, p));
    } else {
      cube = ExprMgr_and(em, cube, ExprMgr_equal(em, p, v, st_of(env)));
    }
  }
  return cube;
}

namespace {

// The enumeration inside one bound of the simple-path search.
struct ZigzagSearch {
  TarvoEnv_ptr env;
  Olist_ptr blocking;
  Olist_ptr params;
  int monotonicity;
  bool stop_at_first;
  bool record;
  node_ptr constraint;
  node_ptr result;
  ParamProgress* progress;
  int since = -1;     // bounds since the last solution, -1 before the first
  int stopped_at = -1;  // the bound a record-mode search ended at
};

// A record-mode search ends this many bounds after its last solution.
const int kBoundsAfterLastSolution = 10;

bool zigzag_at_bound(TruxEnc_ptr enc, int bound, int step, void* data)
{
  auto z = (ZigzagSearch*)data;
  TarvoEnv_ptr env = z->env;
  ExprMgr_ptr em = em_of(env);
  if (z->constraint != nullptr) assert_or_fail(env, enc, ExprMgr_attime(em, z->constraint, step, nullptr));
  for (Oiter it = Olist_first(z->blocking); !Oiter_is_end(it); it = Oiter_next(it))
    assert_or_fail(env, enc, ExprMgr_attime(em, (node_ptr)Oiter_element(it), step, nullptr));
  set_preferred(enc, z->params, z->monotonicity, env, step);
  bool stop = false;
  bool found = false;
  while (!stop && trux_solve(env, enc, "Trux_Sbmc_zigzag_incr") == 1) {
    node_ptr cube = trux_cube(env, enc, z->params, z->monotonicity, step);
    found = true;
    z->progress->solution();
    if (z->stop_at_first) {
      z->result = cube;
      stop = true;
      break;
    }
    z->result = ExprMgr_or(em, z->result, cube);
    node_ptr block = ExprMgr_not(em, cube);
    Olist_append(z->blocking, block);
    assert_or_fail(env, enc, ExprMgr_attime(em, block, step, nullptr));
    z->since = 0;
  }
  if (z->monotonicity != 0) trux_clear_preferred_for_branching(TruxEnc_get_environment(enc));
  z->progress->bound_done(found);
  if (!stop && z->since >= 0 && ++z->since == kBoundsAfterLastSolution && z->record) {
    z->stopped_at = bound;
    stop = true;
  }
  return stop;
}

// With the completeness check: the proof attempt of a bound sees the
// pass's constraint, every valuation blocked so far and the preferred
// parameters, so that a proof says no bad valuation is left.
void zigzag_before_proof(TruxEnc_ptr enc, int, int step, void* data)
{
  auto z = (ZigzagSearch*)data;
  TarvoEnv_ptr env = z->env;
  ExprMgr_ptr em = em_of(env);
  if (z->constraint != nullptr) assert_or_fail(env, enc, ExprMgr_attime(em, z->constraint, step, nullptr));
  for (Oiter it = Olist_first(z->blocking); !Oiter_is_end(it); it = Oiter_next(it))
    assert_or_fail(env, enc, ExprMgr_attime(em, (node_ptr)Oiter_element(it), step, nullptr));
  set_preferred(enc, z->params, z->monotonicity, env, step);
}

}  // namespace

node_ptr param_trux_sbmc_zigzag_incr(TarvoEnv_ptr env, TruxEnc_ptr enc, Prop_ptr prop, int monotonicity, int,
                                     int* last, int loop, bool completeness, Olist_ptr blocking, bool stop_at_first,
                                     bool record, Olist_ptr params, node_ptr constraint)
{
  ParamProgress progress(env);
  ZigzagSearch z{env, blocking, params, monotonicity, stop_at_first, record, constraint, ExprMgr_false(em_of(env)),
                 &progress};
  // A property already decided is not searched again.
  if (Prop_get_type(prop) != Prop_Ltl || Prop_get_status(prop) != Prop_Unchecked) return z.result;
  Trux_Sbmc_zigzag_search(env, enc, prop, *last,
                          TruxSbmcBoundSearch{zigzag_at_bound, &z, completeness ? zigzag_before_proof : nullptr},
                          loop != 0, completeness);
  // A proof leaves the preferred parameters of its last attempt behind.
  if (completeness && monotonicity != 0) trux_clear_preferred_for_branching(TruxEnc_get_environment(enc));
  if (z.stopped_at >= 0) *last = z.stopped_at;
  TruxEnc_reset_assertions(enc);
  return z.result;
}

node_ptr param_trux_bmc_invar(TarvoEnv_ptr env, TruxEnc_ptr enc, Olist_ptr blocking, Prop_ptr prop, int monotonicity,
                              int start, int last, Olist_ptr params, bool stop_at_first, node_ptr constraint)
{
  ExprMgr_ptr em = em_of(env);
  OptsHandler_ptr opts = OptsHandler_of(env);
  node_ptr result = ExprMgr_false(em);
  if (Prop_get_type(prop) != Prop_Invar) return result;
  SexpFsm_ptr fsm = Prop_compute_ground_sexp_fsm(env, prop);
  node_ptr p = param_property_formula(env, prop);
  TruxEnc_reset_assertions(enc);
  TruxEnc_push_backtrack_point(enc);
  ParamProgress progress(env);
  assert_or_fail(env, enc, TruxBmc_Model_GetInit0(enc, fsm));
  if (constraint != nullptr) assert_or_fail(env, enc, constraint);
  int unrolled = 0;
  for (int d = start; d <= last && Prop_get_status(prop) == Prop_Unchecked; ++d) {
    if (opt_verbose_level_gt(opts, 0))
      Logger_log(Logger_of(env), "\nGenerating BMC invariant problem for falsification incremental algorithm.\n");
    for (; unrolled < d; ++unrolled) assert_or_fail(env, enc, TruxBmc_Model_GetUnrolling(enc, fsm, unrolled, unrolled + 1));
    TruxEnc_push_backtrack_point(enc);
    assert_or_fail(env, enc, ExprMgr_not(em, ExprMgr_attime(em, p, d, nullptr)));
    for (Oiter it = Olist_first(blocking); !Oiter_is_end(it); it = Oiter_next(it))
      assert_or_fail(env, enc, ExprMgr_attime(em, (node_ptr)Oiter_element(it), d, nullptr));
    set_preferred(enc, params, monotonicity, env, d);
    node_ptr found = ExprMgr_false(em);
    bool leave = false;
    while (trux_solve(env, enc, "param_trux_bmc_invar") == 1) {
      node_ptr cube = trux_cube(env, enc, params, monotonicity, d);
      progress.solution();
      found = ExprMgr_or(em, found, cube);
      if (stop_at_first) {
        leave = true;
        break;
      }
      node_ptr block = ExprMgr_not(em, cube);
      Olist_append(blocking, block);
      assert_or_fail(env, enc, ExprMgr_attime(em, block, d, nullptr));
    }
    if (!leave && opt_verbose_level_gt(opts, 0)) {
      StreamMgr_nprint_output(StreamMgr_of(env), printer_of(env), "-- no counterexample found for %N", p);
      StreamMgr_print_output(StreamMgr_of(env), "up to %d\n", d);
    }
    TruxEnc_pop_backtrack_point(enc);
    clear_preferred(env, enc, monotonicity);
    progress.bound_done(node_get_type(found) != FALSEEXP);
    result = ExprMgr_or(em, result, found);
    if (leave) break;
  }
  TruxEnc_pop_backtrack_point(enc);
  TruxEnc_reset_assertions(enc);
  return result;
}

namespace {

// Runs `check` with the output of the engines suppressed below verbose
// level 1 (their verdicts are no part of the computation's own output):
// the environment gets a stream manager of its own for the time of the
// check.
template <typename Check>
void with_output_suppressed(TarvoEnv_ptr env, Check check)
{
  StreamMgr_ptr previous = StreamMgr_of(env);
  const bool suppressed = opt_verbose_level_lt(OptsHandler_of(env), 1) && suppress_output(env) == 0;
  ErrorMgr_protect(ErrorMgr_of(env), check);
  if (suppressed) StreamMgr_destroy((StreamMgr_ptr)TarvoEnv_set_or_replace_value(env, ENV_STREAM_MANAGER, previous));
}

// The scalar machine restricted to the good valuations (INIT and INVAR).
SexpFsm_ptr restricted_machine(TarvoEnv_ptr env, node_ptr good, SexpFsm_ptr sexp)
{
  FlatHierarchy_ptr h = FlatHierarchy_create_from_members(st_of(env), good, good, nullptr, nullptr, nullptr, nullptr);
  SexpFsm_ptr restriction = SexpFsm_create(h, SexpFsm_get_vars(sexp));
  SexpFsm_ptr restricted = SexpFsm_copy(sexp);
  SexpFsm_apply_synchronous_product(restricted, restriction);
  SexpFsm_destroy(restriction);
  FlatHierarchy_destroy(h);
  return restricted;
}

// The largest k of the k-liveness completeness check on the SMT side.
const int kCompletenessMaxK = 12;

// SMT IC3 (with k-liveness for LTL) on the restricted machine.
bool check_completeness_smt(TarvoEnv_ptr env, node_ptr good, Prop_ptr prop, SexpFsm_ptr sexp)
{
  Prop_ptr check = Prop_create_partial(env, Prop_get_expr(prop), Prop_get_type(prop));
  SexpFsm_ptr restricted = restricted_machine(env, good, sexp);
  Prop_set_scalar_sexp_fsm(check, restricted);
  SexpFsm_destroy(restricted);
  Ic3TruxOpts opts;
  const bool ltl = Prop_get_type(prop) == Prop_Ltl;
  if (ltl) Ic3_truxic3_opts_init_ltl(&opts, env);
  else Ic3_truxic3_opts_init_invar(&opts, env);
  opts.counterexample = false;
  if (!ltl) opts.ltl = false;
  // k-liveness stops at a largest k: a property that holds but that no k
  // bounds (F x <= 0 with an integer x that counts down unless p, from any
  // x >= 0) kept the check, and the region computation, running for ever
  // with the default of no limit. An aborted check proves nothing: the
  // bound is raised, and without a proof the computation gives no region.
  if (ltl && opts.klive_max_k <= 0) opts.klive_max_k = kCompletenessMaxK;
  if (!Ic3_smt_check_theory_fsm_constraints(env, Prop_get_scalar_sexp_fsm(check), &opts, false)) {
    Prop_destroy(check);
    return false;
  }
  with_output_suppressed(env, [&] {
    if (ltl) Ic3_smt_check_ltl_property(env, check, &opts, nullptr, nullptr);
    else Ic3_smt_check_invar_property(env, check, &opts, nullptr, nullptr);
  });
  const bool proved = Prop_get_status(check) == Prop_True;
  // The verdict on the restricted machine is the property's own.
  Prop_set_status(prop, Prop_get_status(check));
  Prop_destroy(check);
  return proved;
}

// IC3 on AIGs (k-liveness for LTL) on the restricted machine, booleanised
// over the given layer.
bool check_completeness_aig(TarvoEnv_ptr env, node_ptr good, Prop_ptr prop, SexpFsm_ptr sexp, SymbLayer_ptr determ)
{
  if (!TarvoEnv_has_value(env, ENV_BDD_ENCODER)) {
    ErrorMgr_rpterr(ErrorMgr_of(env), "The encodings of the model are not built.\n");
  }
  auto bdd_enc = (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER);
  Prop_ptr check = Prop_create_partial(env, Prop_get_expr(prop), Prop_get_type(prop));
  SexpFsm_ptr restricted = restricted_machine(env, good, sexp);
  Prop_set_scalar_sexp_fsm(check, restricted);
  BoolSexpFsm_ptr boolean = BoolSexpFsm_create_from_scalar_fsm(restricted, bdd_enc, determ);
  Prop_set_bool_sexp_fsm(check, boolean);
  BoolSexpFsm_destroy(boolean);
  SexpFsm_destroy(restricted);
  Ic3GrendalOpts opts;
  const bool ltl = Prop_get_type(prop) == Prop_Ltl;
  if (ltl) Ic3_grendal_opts_init_ltl(&opts, env);
  else Ic3_grendal_opts_init_invar(&opts, env);
  opts.counterexample = false;
  // Ternary simulation only ("-p" 1), one extracted liveness signal for
  // LTL ("-E" 1), the engine's own generalisation, no abstraction.
  opts.simplification = 1;
  if (ltl) opts.live_extract_max = 1;
  opts.generalisation_tweak = false;
  opts.aic3 = false;
  opts.algorithm = nullptr;
  opts.verbosity = opt_verbose_level_gt(OptsHandler_of(env), 0) ? 1 : 0;
  if (!ltl) opts.liveness = false;
  with_output_suppressed(env, [&] {
    if (ltl) Ic3_aiger_check_ltl_property_lib(env, check, &opts, bdd_enc);
    else Ic3_aiger_check_invar_property_lib(env, check, &opts, bdd_enc);
  });
  const bool proved = Prop_get_status(check) == Prop_True;
  // The verdict on the restricted machine is the property's own.
  Prop_set_status(prop, Prop_get_status(check));
  Prop_destroy(check);
  return proved;
}

}  // namespace

bool check_compleness_with_ic3(TarvoEnv_ptr env, node_ptr bad, Prop_ptr prop, node_ptr constraint, bool smt)
{
  ExprMgr_ptr em = em_of(env);
  node_ptr good = ExprMgr_and(em, ExprMgr_not(em, bad), constraint != nullptr ? constraint : ExprMgr_true(em));
  SexpFsm_ptr sexp = Prop_compute_ground_sexp_fsm(env, prop);
  if (smt) return check_completeness_smt(env, good, prop, sexp);
  // The AIG route booleanises over the determinisation layer of the
  // boolean model, or, without one, over the first layer of the default
  // class.
  SymbTable_ptr st = st_of(env);
  SymbLayer_ptr determ = SymbTable_get_layer(st, "determ");
  if (determ == nullptr) {
    array_t* names = SymbTable_get_class_layer_names(st, nullptr);
    if (names != nullptr && array_count(names) > 0) determ = SymbTable_get_layer(st, array_fetch(char*, names, 0));
  }
  return check_completeness_aig(env, good, prop, sexp, determ);
}

node_ptr param_compute_region_bmc_ltl(TarvoEnv_ptr env, Prop_ptr prop, Olist_ptr params, int bound, bool smt,
                                      ParamConfig config)
{
  return compute_region(env, prop, params, bound, false, smt, config);
}

node_ptr param_compute_region_bmc_klive_ltl(TarvoEnv_ptr env, Prop_ptr prop, Olist_ptr params, int bound, bool smt,
                                            ParamConfig config)
{
  return compute_region(env, prop, params, bound, true, smt, config);
}

node_ptr param_compute_region_bmc_ic3_invar(TarvoEnv_ptr env, Prop_ptr prop, Olist_ptr params, int bound,
                                            ParamConfig config)
{
  return compute_region(env, prop, params, bound, true, false, config);
}

SexpFsm_ptr get_cardinality_sexp(TarvoEnv_ptr env, int count, bool at_most, int monotonicity, Olist_ptr params,
                                 Olist_ptr sorted)
{
  ExprMgr_ptr em = em_of(env);
  SymbTable_ptr st = st_of(env);
  node_ptr constraint = get_cardinality_expr(env, count, at_most, monotonicity, params, sorted);
  FlatHierarchy_ptr h = FlatHierarchy_create_from_members(st, ExprMgr_true(em), constraint, ExprMgr_true(em), nullptr,
                                                          nullptr, nullptr);
  Set_t vars = Formula_GetDependencies(st, constraint, nullptr);
  SexpFsm_ptr fsm = SexpFsm_create(h, vars);
  Set_ReleaseSet(vars);
  FlatHierarchy_destroy(h);
  return fsm;
}

namespace {

void collect_sub_formulas(node_ptr e, Olist_ptr out, int type)
{
  if (e == nullptr || node_is_leaf(e) || node_get_type(e) == ATOM) return;
  if (node_get_type(e) == type) {
    Olist_append(out, e);
    return;
  }
  collect_sub_formulas(car(e), out, type);
  collect_sub_formulas(cdr(e), out, type);
}

}  // namespace

Olist_ptr get_sub_formulas(TarvoEnv_ptr, node_ptr expr, Olist_ptr list, int type)
{
  Olist_ptr out = list != nullptr ? list : Olist_create();
  collect_sub_formulas(expr, out, type);
  return out;
}

hash_ptr TruxEnc_model_get_map(TarvoEnv_ptr env, TruxEnc_ptr enc)
{
  hash_ptr map = new_assoc();
  const bool show = opt_verbose_level_gt(OptsHandler_of(env), 1);
  StreamMgr_ptr streams = StreamMgr_of(env);
  const char* const dashes = "------------------------------------------------------------\n";
  if (show) StreamMgr_print_output(streams, "%sMODEL: \n", dashes);
  trux_env s = TruxEnc_get_environment(enc);
  trux_model_iterator it = trux_create_model_iterator(s);
  trux_term term, value;
  while (!TRUX_ERROR_MODEL_ITERATOR(it) && trux_model_iterator_has_next(it) &&
         trux_model_iterator_next(it, &term, &value) == 0) {
    node_ptr t = TruxEnc_term_to_untimed_expr(enc, term);
    node_ptr v = TruxEnc_term_to_untimed_expr(enc, value);
    insert_assoc(map, t, v);
    if (show) StreamMgr_nprint_output(streams, printer_of(env), "%N = %N\n", t, v);
  }
  if (!TRUX_ERROR_MODEL_ITERATOR(it)) trux_destroy_model_iterator(it);
  if (show) StreamMgr_print_output_text(streams, dashes);
  return map;
}

int suppress_output(TarvoEnv_ptr env)
{
  auto sink = [] {
    FILE* f = fopen("/dev/null", "w");
    return f != nullptr ? f : fopen("nul", "w");
  };
  FILE* out = sink();
  FILE* err = sink();
  if (out == nullptr && err == nullptr) return 1;
  StreamMgr_ptr quiet = StreamMgr_create();
  if (out != nullptr) StreamMgr_set_output_stream(quiet, out);
  if (err != nullptr) StreamMgr_set_error_stream(quiet, err);
  TarvoEnv_set_or_replace_value(env, ENV_STREAM_MANAGER, quiet);
  return 0;
}

node_ptr get_param_solution_int(TarvoEnv_ptr env, node_ptr expr, Olist_ptr params)
{
  ExprMgr_ptr em = em_of(env);
  if (expr == nullptr) return expr;
  switch (node_get_type(expr)) {
    case NOT: return ExprMgr_true(em);
    case AND:
      return ExprMgr_and(em, get_param_solution_int(env, car(expr), params), get_param_solution_int(env, cdr(expr), params));
    case ATOM: case DOT: case ARRAY: case BIT: {
      if (!SymbTable_is_symbol_var(st_of(env), expr)) return expr;
      for (Oiter it = Olist_first(params); !Oiter_is_end(it); it = Oiter_next(it)) {
        if ((node_ptr)Oiter_element(it) == expr) return expr;
      }
      return ExprMgr_true(em);
    }
    default: return expr;
  }
}

node_ptr get_region_with_ic3(TarvoEnv_ptr env, node_ptr bad, Prop_ptr prop, Olist_ptr params, ParamConfig config)
{
  // The machine whose initial states lie outside `bad`: a valuation of
  // `bad` has no run there, so it belongs to the region.
  ExprMgr_ptr em = em_of(env);
  SexpFsm_ptr sexp = Prop_compute_ground_sexp_fsm(env, prop);
  Prop_ptr check = Prop_create_partial(env, Prop_get_expr(prop), Prop_get_type(prop));
  SexpFsm_ptr restricted = restricted_machine(env, ExprMgr_not(em, bad), sexp);
  Prop_set_scalar_sexp_fsm(check, restricted);
  SymbLayer_ptr determ = SymbTable_get_layer(st_of(env), "determ");
  auto bdd_enc = (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER);
  if (determ != nullptr && bdd_enc != nullptr) {
    BoolSexpFsm_ptr boolean = BoolSexpFsm_create_from_scalar_fsm(restricted, bdd_enc, determ);
    Prop_set_bool_sexp_fsm(check, boolean);
    BoolSexpFsm_destroy(boolean);
  }
  SexpFsm_destroy(restricted);
  node_ptr region = param_ic3_compute_region(env, check, params, config);
  Prop_destroy(check);
  return region;
}
