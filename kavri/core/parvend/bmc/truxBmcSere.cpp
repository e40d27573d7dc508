// SERE problems of SMT BMC: whether a path of exactly k states from an
// initial state matches a sequential extended regular expression and ends
// in a state satisfying a condition. The match formula of a SERE over the
// steps start .. end-1 is built from the SERE's structure (split points of
// concatenation and fusion, iterations of the star), pruned by the range of
// lengths each sub-SERE can match; both are memoised per problem.
#include <cstdio>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "kavri/core/parvend/bmc/truxBmc.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "kavri/core/sugar/sugarSereRewrite.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/mc/mc.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/node/psl/pslNode.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

struct Range {
  int min, max;  // max -1: unbounded
};

bool reads_next(node_ptr e, std::unordered_set<node_ptr>& seen)
{
  if (e == nullptr || node_is_leaf(e) || !seen.insert(e).second) return false;
  if (node_get_type(e) == BIT) return reads_next(car(e), seen);
  switch (node_get_type(e)) {
    case NEXT: return true;
    case ATOM: case NUMBER: case NUMBER_UNSIGNED_WORD: case NUMBER_SIGNED_WORD: case NUMBER_FRAC: case NUMBER_REAL:
    case NUMBER_EXP: case TRUEEXP: case FALSEEXP: case FAILURE: return false;
    default: return reads_next(car(e), seen) || reads_next(cdr(e), seen);
  }
}

// A formula of the model (no SERE, PSL or temporal operator), which may
// read the next state.
bool is_state_formula(node_ptr e, std::unordered_set<node_ptr>& seen)
{
  if (e == nullptr || node_is_leaf(e) || !seen.insert(e).second) return true;
  const int t = node_get_type(e);
  if (t == BIT) return is_state_formula(car(e), seen);
  if (t >= PSL_SYMBOL_FIRST && t <= PSL_SYMBOL_LAST) return false;
  switch (t) {
    case OP_NEXT: case OP_GLOBAL: case OP_FUTURE: case UNTIL: case RELEASES: case OP_PREC: case OP_NOTPRECNOT:
    case OP_HISTORICAL: case OP_ONCE: case SINCE: case TRIGGERED: case EX: case AX: case EF: case AF: case EG:
    case AG: case EU: case AU: return false;
    case ATOM: case NUMBER: case NUMBER_UNSIGNED_WORD: case NUMBER_SIGNED_WORD: case NUMBER_FRAC: case NUMBER_REAL:
    case NUMBER_EXP: case TRUEEXP: case FALSEEXP: return true;
    default: return is_state_formula(car(e), seen) && is_state_formula(cdr(e), seen);
  }
}

// A propositional step: a model formula under SERE brackets.
bool is_step(node_ptr s)
{
  if (s == nullptr || node_get_type(s) != PSL_SEREBRACKETS) return false;
  node_ptr e = psl_node_sere_propositional_get_expr(s);
  std::unordered_set<node_ptr> seen;
  return e != nullptr && !psl_node_is_sere(e) && is_state_formula(e, seen);
}

struct Sere {
  TarvoEnv_ptr env;
  ExprMgr_ptr x;
  NodeMgr_ptr nodes;
  std::map<std::tuple<node_ptr, int, int>, node_ptr> sat_memo;
  std::unordered_map<node_ptr, bool> next_memo;

  explicit Sere(TarvoEnv_ptr e)
      : env(e),
        x((ExprMgr_ptr)TarvoEnv_get_value(e, ENV_EXPR_MANAGER)),
        nodes((NodeMgr_ptr)TarvoEnv_get_value(e, ENV_NODE_MGR))
  {
  }

  static bool is_compound(node_ptr s, int op)
  {
    return psl_node_is_sere_compound_binary(s) && node_get_type(car(s)) == op;
  }

  // Ranges are kept in the package's table as TWODOTS nodes of two
  // numbers (min first).
  bool range(node_ptr s, Range* out)
  {
    hash_ptr memo = trux_bmc_tableau_memo_table(env, ENV_TRUX_BMC_SERESAT_RANGE_MEMO);
    if (auto known = (node_ptr)find_assoc(memo, s); known != nullptr) {
      *out = Range{node_get_int(car(known)), node_get_int(cdr(known))};
      return true;
    }
    bool found = false;
    Range r{0, 0};
    const int op = node_get_type(s);
    if (psl_node_sere_is_star_count_zero(s)) r = Range{0, 0}, found = true;
    if (is_step(s)) r = Range{1, 1}, found = true;
    if (op == PSL_SERECONCAT || op == PSL_SEREFUSION) {
      Range a, b;
      if (!range(car(s), &a) || !range(cdr(s), &b)) return false;
      if (op == PSL_SERECONCAT) {
        r.min = a.min == -1 || b.min == -1 ? -1 : a.min + b.min;
        r.max = a.max == -1 || b.max == -1 ? -1 : a.max + b.max;
      } else {
        r.min = a.min == -1 || b.min == -1 ? -1 : std::max(a.min + b.min, 2) - 1;
        r.max = a.max == -1 || b.max == -1 ? -1 : std::max(a.max + b.max, 1) - 1;
      }
      found = true;
    }
    if (psl_node_sere_is_star(s)) r = Range{0, -1}, found = true;
    if (is_compound(s, OR) || is_compound(s, PSL_2AMPERSAND)) {
      Range a, b;
      if (!range(psl_node_sere_compound_get_left(s), &a) || !range(psl_node_sere_compound_get_right(s), &b)) {
        return false;
      }
      if (is_compound(s, OR)) {
        r.min = std::min(a.min, b.min);
        r.max = a.max == -1 || b.max == -1 ? -1 : std::max(a.max, b.max);
      } else {
        r.min = std::max(a.min, b.min);
        r.max = a.max == -1 ? b.max : b.max == -1 ? a.max : std::min(a.max, b.max);
      }
      found = true;
    }
    if (is_compound(s, NOT)) r = Range{0, -1}, found = true;
    if (!found) {
      if (op == PSL_SEREBRACKETS && car(s) != nullptr && psl_node_is_sere(car(s))) {
        if (!range(car(s), &r)) return false;
      } else {
        StreamMgr_ptr streams = StreamMgr_of(env);
        FILE* err = StreamMgr_get_error_stream(streams);
        fprintf(err, "trux_bmc_gen_seresat_range_compute: not handled expression:\n");
        print_node((MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), err, s);
        fprintf(err, "\n");
        return false;
      }
    }
    insert_assoc(memo, s,
                 NodeMgr_find_node(nodes, TWODOTS, NodeMgr_find_node(nodes, NUMBER, NODE_FROM_INT(r.min), nullptr),
                                   NodeMgr_find_node(nodes, NUMBER, NODE_FROM_INT(r.max), nullptr)));
    *out = r;
    return true;
  }

  // Disjunction over split points: (left over start..i) and (right over
  // i'..end); a null left or right skips the split.
  template <typename F>
  node_ptr splits(int from, int to, F&& split)
  {
    node_ptr acc = ExprMgr_false(x);
    for (int i = from; i <= to; ++i) {
      node_ptr part = split(i);
      if (part == nullptr) continue;
      acc = ExprMgr_or(x, acc, part);
      if (ExprMgr_is_true(x, acc)) break;
    }
    return acc;
  }

  node_ptr sat(node_ptr s, int k, int start, int end)
  {
    Range r;
    if (!range(s, &r)) return nullptr;
    const int len = end - start;
    if (r.min == -1 || len < r.min || (r.max != -1 && r.max < len)) return ExprMgr_false(x);
    auto key = std::make_tuple(s, start, end);
    auto it = sat_memo.find(key);
    if (it != sat_memo.end()) return it->second;
    node_ptr res = nullptr;
    const int op = node_get_type(s);
    auto both = [&](node_ptr a, node_ptr b) -> node_ptr {
      if (a == nullptr || ExprMgr_is_false(x, a)) return a == nullptr ? nullptr : ExprMgr_false(x);
      if (b == nullptr) return nullptr;
      return ExprMgr_and(x, a, b);
    };
    if (psl_node_sere_is_star_count_zero(s)) {
      res = start == end ? ExprMgr_true(x) : ExprMgr_false(x);
    } else if (is_step(s)) {
      node_ptr e = PslNode_convert_to_node_ptr(psl_node_sere_propositional_get_expr(s));
      std::unordered_set<node_ptr> seen;
      if (end != start + 1 || (reads_next(e, seen) && end == k)) res = ExprMgr_false(x);
      else res = ExprMgr_attime(x, e, start, nullptr);
    } else if (op == PSL_SEREBRACKETS) {
      res = car(s) != nullptr && psl_node_is_sere(car(s)) ? sat(car(s), k, start, end) : nullptr;
    } else if (op == PSL_SERECONCAT) {
      res = splits(start, end, [&](int i) { return both(sat(car(s), k, start, i), sat(cdr(s), k, i, end)); });
    } else if (op == PSL_SEREFUSION) {
      res = splits(start + 1, end, [&](int f) { return both(sat(car(s), k, start, f), sat(cdr(s), k, f - 1, end)); });
    } else if (is_compound(s, OR)) {
      node_ptr a = sat(psl_node_sere_compound_get_left(s), k, start, end);
      if (a != nullptr && ExprMgr_is_true(x, a)) {
        res = a;
      } else {
        node_ptr b = sat(psl_node_sere_compound_get_right(s), k, start, end);
        res = a == nullptr || b == nullptr ? nullptr : ExprMgr_or(x, a, b);
      }
    } else if (is_compound(s, PSL_2AMPERSAND)) {
      node_ptr a = sat(psl_node_sere_compound_get_left(s), k, start, end);
      if (a != nullptr && ExprMgr_is_false(x, a)) {
        res = a;
      } else {
        node_ptr b = sat(psl_node_sere_compound_get_right(s), k, start, end);
        res = a == nullptr || b == nullptr ? nullptr : ExprMgr_and(x, a, b);
      }
    } else if (is_compound(s, NOT)) {
      node_ptr a = sat(psl_node_sere_compound_get_left(s), k, start, end);
      res = a == nullptr ? nullptr : ExprMgr_not(x, a);
    } else if (psl_node_sere_is_star(s) && cdr(s) == nullptr) {
      node_ptr body = psl_node_sere_star_get_starred(s);
      if (start == end) res = ExprMgr_true(x);
      else res = splits(start + 1, end, [&](int i) { return both(sat(body, k, start, i), sat(s, k, i, end)); });
    }
    sat_memo[key] = res;
    return res;
  }
};

// The SERE rewriting walks PSL Booleans only; the formulas of the model
// (bit variables of the encoding, casts, word operators) are not among them
// and would be taken apart as if they were SEREs ({TRUE}[*] ; {bool(w[1:1])}
// over a word w ends the process inside the rewriting). Each propositional step
// is therefore rewritten as a letter standing for its formula: letters are
// atoms no identifier can spell, equal formulas get the same letter, and
// the formulas are put back in the rewritten SERE. The rewriting keeps the
// words of a SERE whatever its letters mean, so a rewritten SERE (and its
// memoised form) holds for every formula a letter stands for.
struct Letters {
  TarvoEnv_ptr env;
  NodeMgr_ptr nodes;
  std::unordered_map<node_ptr, node_ptr> letter_of, formula_of;

  node_ptr letter(node_ptr formula)
  {
    auto it = letter_of.find(formula);
    if (it != letter_of.end()) return it->second;
    const std::string name = "<sere letter " + std::to_string(letter_of.size() + 1) + ">";
    node_ptr a = sym_intern(env, name.c_str());
    letter_of[formula] = a;
    formula_of[a] = formula;
    return a;
  }

  node_ptr hide(node_ptr s)
  {
    if (s == nullptr) return nullptr;
    if (is_step(s)) return psl_node_make_sere_propositional(nodes, letter(psl_node_sere_propositional_get_expr(s)));
    switch (node_get_type(s)) {
      case PSL_SEREBRACKETS: case PSL_SERECONCAT: case PSL_SEREFUSION:
        return psl_new_node(nodes, (PslOp)node_get_type(s), hide(car(s)), hide(cdr(s)));
      case PSL_SERECOMPOUND: {
        node_ptr c = car(s);  // (operator, left, right)
        return psl_new_node(nodes, PSL_SERECOMPOUND, NodeMgr_find_node(nodes, node_get_type(c), hide(car(c)), hide(cdr(c))),
                            cdr(s));
      }
      case PSL_SEREREPEATED: {
        node_ptr kind = car(s);  // (repetition kind, repeated SERE), then the count
        node_ptr k = kind == nullptr ? nullptr : NodeMgr_find_node(nodes, node_get_type(kind), hide(car(kind)), cdr(kind));
        return psl_new_node(nodes, PSL_SEREREPEATED, k, cdr(s));
      }
      default: return s;
    }
  }

  // The formulas back in place of their letters, inside the SERE structure
  // and the Boolean combinations the rewriting built from letters.
  node_ptr reveal(node_ptr e)
  {
    if (e == nullptr) return nullptr;
    const int t = node_get_type(e);
    if (t == ATOM) {
      auto it = formula_of.find(e);
      return it != formula_of.end() ? it->second : e;
    }
    switch (t) {
      case PSL_SEREBRACKETS: case PSL_SERECONCAT: case PSL_SEREFUSION: case AND: case OR: case NOT: case IMPLIES:
      case IFF: case PSL_2AMPERSAND:
        return NodeMgr_find_node(nodes, t, reveal(car(e)), reveal(cdr(e)));
      case PSL_SERECOMPOUND: return NodeMgr_find_node(nodes, t, reveal(car(e)), cdr(e));
      case PSL_SEREREPEATED: {
        node_ptr kind = car(e);
        node_ptr k = kind == nullptr ? nullptr : NodeMgr_find_node(nodes, node_get_type(kind), reveal(car(kind)), cdr(kind));
        return NodeMgr_find_node(nodes, t, k, cdr(e));
      }
      default: return e;
    }
  }
};

// The SERE in the intersection-free form the match formula expects.
node_ptr rewritten(TarvoEnv_ptr env, NodeMgr_ptr nodes, node_ptr sere)
{
  Letters l{env, nodes, {}, {}};
  return l.reveal(PSL_rewrite_sere(env, l.hide(sere)));
}

}  // namespace

node_ptr trux_bmc_gen_seresat_range_compute(TarvoEnv_ptr env, node_ptr sere)
{
  Sere g(env);
  Range r;
  if (!g.range(sere, &r)) return nullptr;
  return (node_ptr)find_assoc(trux_bmc_tableau_memo_table(env, ENV_TRUX_BMC_SERESAT_RANGE_MEMO), sere);
}

node_ptr Trux_Bmc_Gen_SereSat(TarvoEnv_ptr env, node_ptr sere, int k, int start, int end)
{
  Sere g(env);
  return g.sat(sere, k, start, end);
}

node_ptr Trux_Bmc_Gen_SereProblem(TruxEnc_ptr enc, SexpFsm_ptr fsm, node_ptr sere, node_ptr final_condition, int k)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(enc));
  Sere g(env);
  ExprMgr_ptr x = g.x;
  if (k <= 0) return ExprMgr_false(x);
  if (final_condition == nullptr) final_condition = ExprMgr_true(x);
  if (k == 1) {
    node_ptr m = g.sat(rewritten(env, g.nodes, sere), 1, 0, 1);
    // No match formula, no problem: the conjunction would read the missing
    // formula as TRUE, and {x = 1}[+] would match the initial state x = 0.
    if (m == nullptr) return nullptr;
    return ExprMgr_and(x, ExprMgr_and(x, TruxBmc_Model_GetInit0(enc, fsm), m),
                       final_condition);
  }
  node_ptr invar = SexpFsm_get_invar(fsm), trans = SexpFsm_get_trans(fsm);
  node_ptr next_invar = TruxBmc_shift_curr_to_next(x, invar);
  node_ptr step = ExprMgr_and(x, trans, next_invar);
  node_ptr first = ExprMgr_and(x, ExprMgr_and(x, ExprMgr_and(x, SexpFsm_get_init(fsm), invar), trans), next_invar);
  // {S1 ; S2[*] ; {c}} && r: the first step from an initial state, then
  // transitions, the last state satisfying c, all matched by r.
  node_ptr s1 = psl_node_make_sere_propositional(g.nodes, first);
  node_ptr s2 = psl_node_make_sere_star(g.nodes, psl_node_make_sere_propositional(g.nodes, step));
  node_ptr c = psl_node_make_sere_propositional(g.nodes, final_condition);
  node_ptr path = psl_node_make_sere_concat(g.nodes, s1, psl_node_make_sere_concat(g.nodes, s2, c));
  return g.sat(rewritten(env, g.nodes, psl_node_make_sere_2ampersand(g.nodes, path, sere)), k, 0, k);
}

int TruxBmc_GenSolveSere(TarvoEnv_ptr env, TruxEnc_ptr enc, Prop_ptr prop, int k, bool must_solve, int lemma_span,
                         const char* dump_template, int dump_format)
{
  if (Prop_get_status(prop) != Prop_Unchecked) return 0;
  node_ptr sere = Prop_get_expr(prop);
  if (sere != nullptr && node_get_type(sere) == CONTEXT) sere = cdr(sere);
  TruxEnc_reset_assertions(enc);
  SexpFsm_ptr fsm = Prop_compute_ground_sexp_fsm(env, prop);
  if (k < 0) return 0;
  OptsHandler_ptr opts = OptsHandler_of(env);
  OStream_ptr out = StreamMgr_get_output_ostream(StreamMgr_of(env));
  const PropPrintFormat fmt = (PropPrintFormat)get_prop_print_method(opts);
  for (int i = 0; i <= k; ++i) {
    node_ptr problem = Trux_Bmc_Gen_SereProblem(enc, fsm, sere, ExprMgr_true((ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER)), i);
    if (problem == nullptr) {
      StreamMgr_print_error(StreamMgr_of(env), "\nThe encoding of the sere failed,\nthe sere contains some not expected operators\n");
      return 1;
    }
    if (dump_template != nullptr) {
      char name[4096];
      trux_bmc_dump_expand_filename(env, i, 0, Prop_get_index(prop), dump_template, "_bmc_sere",
                                    trux_bmc_dump_format_to_string(env, dump_format), name, sizeof name);
      trux_bmc_dump_to_file(enc, problem, name, dump_format);
    }
    if (!must_solve) continue;
    TruxEnc_push_backtrack_point(enc);
    if (TruxEnc_assert_expr(enc, problem) != 0) {
      TruxEnc_pop_backtrack_point(enc);
      ErrorMgr_rpterr(ErrorMgr_of(env), "The SMT solver refused an assertion\n");
    }
    const int r = TruxEnc_solve(enc);
    if (lemma_span > 0) {
      trux_bmc_print_theory_lemmas(BaseEnc_get_symb_table(BASE_ENC(enc)), TruxEnc_get_theory_lemmas(enc), lemma_span);
    }
    if (r == 1) {
      int index = -1;
      // The matched path has i states, 0 .. i-1: the witness is a trace of
      // i - 1 steps. A trace of i steps ends in a state at time i that no
      // constraint of the problem reaches: for x from 1 with next(x) = x + 1
      // and the SERE {x = 1}, the witness of bound 1 was x = 1 then x = 0,
      // which is no execution of the model.
      if (opt_counter_examples(opts)) {
        index = Trux_Bmc_Utils_extract_register_trace(fsm, enc, TRACE_TYPE_CNTEXAMPLE, "TRUX BMC Counterexample", i - 1);
      }
      TruxEnc_pop_backtrack_point(enc);
      OStream_printf(out, "-- ");
      print_spec(out, prop, fmt);
      OStream_printf(out, "is true\n");
      if (index >= 0) {
        auto mgr = (TraceMgr_ptr)TarvoEnv_get_value(env, ENV_TRACE_MGR);
        OStream_printf(out, "-- as demonstrated by the following execution sequence\n");
        TraceMgr_execute_plugin(mgr, nullptr, -1, index);
        Prop_set_trace(prop, Trace_get_id(TraceMgr_get_trace_at_index(mgr, index)));
      }
      Prop_set_status(prop, Prop_True);
      return 0;
    }
    if (r != 0) ErrorMgr_internal_error(ErrorMgr_of(env), "Unexpected result from Parvend (%d)", r);
    OStream_printf(out, "-- no witness found with bound %d", i);
    if (opt_verbose_level_gt(opts, 2)) {
      OStream_ptr log = Logger_get_ostream(Logger_of(env));
      OStream_printf(log, " for ");
      print_spec(log, prop, fmt);
    }
    OStream_printf(out, "\n");
    OStream_flush(out);
    TruxEnc_pop_backtrack_point(enc);
  }
  return 0;
}

int Parvend_bmc_check_sere(TarvoEnv_ptr env, Prop_ptr prop, int k, int lemma_span, bool no_solve, int dump_format,
                           const char* dump_template)
{
  TruxEnc_ptr enc = trux_bmc_new_encoder((BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER));
  int result = 1;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    result = TruxBmc_GenSolveSere(env, enc, prop, k, !no_solve, lemma_span, dump_template, dump_format);
  });
  TruxEnc_destroy(enc);
  return ok ? result : 1;
}

int Parvend_bmc_check_sere_props(TarvoEnv_ptr env, NodeList_ptr props, int k, int lemma_span, bool no_solve,
                                 int dump_format, const char* dump_template)
{
  NODE_LIST_FOREACH(props, it)
  {
    const int r = Parvend_bmc_check_sere(env, (Prop_ptr)NodeList_get_elem_at(props, it), k, lemma_span, no_solve,
                                         dump_format, dump_template);
    if (r != 0) return r;
  }
  return 0;
}
