// Unsat cores of validation properties by guard parameters and the prime
// implicants of the unsatisfiability region.
#include "zelk/core/ZelkUnsatCores.h"

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/Pair.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkComponentInt.h"
#include "zelk/core/ZelkImplementation.h"
#include "zelk/core/ZelkRefinement.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/ZelkValidationProp.h"
#include "zelk/core/ZelkValidationPropResolve.h"
#include "zelk/core/dumpers/CheckValidationPropDumper.h"
#include "zelk/core/param/ZelkParamUtil.h"
#include "zelk/core/utils/ZelkNode.h"
#include "zelk/core/utils/ZelkSymbTable.h"
#include "tarvo/core/node/compileContexts.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/bmc/bmc.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "zelk/core/ZelkOpt.h"
#include "zelk/core/reqan/ZelkSat.h"

using namespace zelk_int;

namespace {

struct Guarder {
  TarvoEnv_ptr env;
  SymbTable_ptr st;
  Olist_ptr* params;
  NodeMgr_ptr nodes;

  node_ptr op(int t, node_ptr a, node_ptr b) const { return NodeMgr_find_node(nodes, t, a, b); }
  node_ptr param() const { return ZelkParamUtil_create_parameter(st, params); }

  static bool is_constant_leaf(node_ptr f)
  {
    switch (node_get_type(f)) {
      case NUMBER: case NUMBER_UNSIGNED_WORD: case NUMBER_SIGNED_WORD: case NUMBER_FRAC: case NUMBER_REAL:
      case NUMBER_EXP: case TIME: case FAILURE: return true;
      default: return false;
    }
  }
  static bool is_identifier(node_ptr f)
  {
    switch (node_get_type(f)) {
      case ATOM: case DOT: case ARRAY: case BIT: return true;
      default: return false;
    }
  }

  // p -> f and (NOT p) -> f.
  node_ptr pos_guard(node_ptr f) { return op(IMPLIES, param(), f); }
  node_ptr neg_guard(node_ptr f) { return op(IMPLIES, op(NOT, param(), nullptr), f); }

  node_ptr positive(node_ptr f)
  {
    if (f == nullptr || is_constant_leaf(f)) return f;
    if (is_identifier(f)) return pos_guard(f);
    switch (node_get_type(f)) {
      case IMPLIES: return positive(op(OR, op(NOT, car(f), nullptr), cdr(f)));
      case IFF: return positive(op(AND, op(IMPLIES, car(f), cdr(f)), op(IMPLIES, cdr(f), car(f))));
      case AND: case OR: {
        node_ptr p1 = param(), p2 = param();
        node_ptr a = positive(car(f)), b = positive(cdr(f));
        return op(node_get_type(f), op(IMPLIES, p1, a), op(IMPLIES, p2, b));
      }
      case NOT: {
        node_ptr a = negative(car(f));
        return op(IMPLIES, param(), op(NOT, a, nullptr));
      }
      default: return pos_guard(f);
    }
  }

  node_ptr negative(node_ptr f)
  {
    if (f == nullptr || is_constant_leaf(f) || is_identifier(f)) return f;
    switch (node_get_type(f)) {
      case IMPLIES: return negative(op(OR, op(NOT, car(f), nullptr), cdr(f)));
      case IFF: return negative(op(AND, op(IMPLIES, car(f), cdr(f)), op(IMPLIES, cdr(f), car(f))));
      case AND: case OR: {
        node_ptr p1 = param(), p2 = param();
        node_ptr a = negative(car(f)), b = negative(cdr(f));
        node_ptr first = op(AND, op(IMPLIES, op(NOT, p1, nullptr), a), op(IMPLIES, op(NOT, p2, nullptr), b));
        return op(AND, first, op(IMPLIES, op(AND, p1, p2), op(node_get_type(f), a, b)));
      }
      case NOT: return op(NOT, positive(car(f)), nullptr);
      default: return neg_guard(f);
    }
  }
};

struct Pair2 {
  node_ptr label;
  node_ptr guarded;
};

// The text lines go with the text formats only: in an XML-only document they
// would break it.
bool has_text(CheckValidationPropDumper_ptr dumper)
{
  return dumper == nullptr || dumper->base.output == nullptr || ZelkOutputMgr_has_text(dumper->base.output);
}

// The region engine shows its progress on the output stream; in an
// XML-only document there it would break the document, so it is silenced.
template <typename F>
node_ptr quietly(TarvoEnv_ptr env, CheckValidationPropDumper_ptr dumper, F compute)
{
  if (has_text(dumper)) return compute();
  StreamMgr_ptr streams = StreamMgr_of(env);
  StreamMgr_flush_streams(streams);
  FILE* kept = StreamMgr_silence_output_stream(streams);
  node_ptr region = nullptr;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] { region = compute(); });
  StreamMgr_set_output_stream(streams, kept);
  if (!ok) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  return region;
}

void print_unsat_cores(ZelkSpec_ptr spec, ZelkValidationProp_ptr vprop, node_ptr n, const std::vector<Pair2>& pairs,
                       node_ptr region, Olist_ptr params, CheckValidationPropDumper_ptr dumper)
{
  TarvoEnv_ptr env = env_of(spec);
  StreamMgr_ptr streams = StreamMgr_of(env);
  auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
  const int kind = ZelkValidationProp_get_validation_type(vprop);
  int number = 1;
  std::vector<node_ptr> sets;
  std::set<std::string> shown_cores;
  Set_t primes = ZelkParamUtil_generate_minimal_params_set(env, region, ZelkParamUtil_params_table(env, params));
  for (Set_Iterator_t it = Set_GetFirstIter(primes); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    sets.push_back((node_ptr)Set_GetMember(primes, it));
  }
  Set_ReleaseSet(primes);
  // The guards are read against a table that declares the parameters.
  SymbTable_ptr guards = ZelkParamUtil_params_table(env, params);
  for (node_ptr set : sets) {
    Olist_ptr chosen = Olist_create();
    // Only the parameters the set makes true are chosen. The regions that
    // the time domain's own checks give are not monotone, and a parameter
    // a set makes false, taken as chosen, keeps its part: in timed time
    // the property of tests/e2e/zelk/timed_cores.cmd then gets the core
    // !(G p.t < 4) alone, which has models.
    for (node_ptr lit = set; lit != nullptr;) {
      node_ptr atom = node_get_type(lit) == AND ? car(lit) : lit;
      if (node_get_type(atom) != NOT && node_get_type(atom) != TRUEEXP) Olist_append(chosen, atom);
      lit = node_get_type(lit) == AND ? cdr(lit) : nullptr;
    }
    node_ptr core = ZelkParamUtil_remove_parameters(env, n, chosen, params, guards);
    if (core == nullptr) {
      Olist_destroy(chosen);
      continue;
    }
    node_ptr shown = node_get_type(core) == NOT ? car(core) : core;
    // Guards in negative positions come in pairs, so two prime sets may
    // remove the same sub-formula (one by each guard of its pair) and leave
    // the same core: it is shown once. Printed for each set, the timed and
    // hybrid checks of tests/e2e/zelk/timed_cores.cmd listed the same core
    // under two numbers, and the cores of one question differed between
    // the time domains (round 13 of e2e/zelk_random_timed_contracts: a
    // fourth core equal to the third in timed and hybrid time only).
    char* text = sprint_node(printer, shown);
    const bool seen = !shown_cores.insert(text).second;
    free(text);
    if (seen) {
      Olist_destroy(chosen);
      continue;
    }
    if (has_text(dumper)) StreamMgr_nprint_output(streams, printer, "\nUnsat core %d: %N\n\n", number, shown);
    CheckValidationPropDumper_start_print_unsat_core(dumper, number, shown);
    ++number;
    for (size_t i = 0; i < pairs.size(); ++i) {
      node_ptr sub = ZelkParamUtil_remove_parameters(env, pairs[i].guarded, chosen, params, guards);
      if (sub == nullptr) continue;
      const bool last = i + 1 == pairs.size();
      if (last && kind != ZELK_VALIDATION_CONSISTENCY) {
        CheckValidationPropDumper_print_sub_formula(dumper, pairs[i].label, sub);
        if (has_text(dumper)) {
          StreamMgr_nprint_output(streams, printer,
                                  kind == ZELK_VALIDATION_POSSIBILITY ? "Subformula of '%N' (Possibility): %N\n"
                                                                      : "Subformula of '%N' (Assertion): %N\n",
                                  pairs[i].label, sub);
        }
      } else {
        if (has_text(dumper)) StreamMgr_nprint_output(streams, printer, "Subformula of '%N': %N\n", pairs[i].label, sub);
        CheckValidationPropDumper_print_sub_formula(dumper, pairs[i].label, sub);
      }
    }
    CheckValidationPropDumper_end_print_unsat_core(dumper);
    Olist_destroy(chosen);
  }
  SymbTable_destroy(guards);
}

// The region of a guarded question in timed and hybrid time, where the
// free machine of decision diagrams does not give the semantics, and over
// variables of infinite types, which it cannot encode. The guards sit in
// the question's boolean skeleton only (every temporal formula,
// comparison and variable is guarded as a whole), so the question is a
// boolean function B(v, l) of the parameters v and of the truth values l,
// at the start of a behaviour, of its leaves (the maximal sub-formulas
// that are not boolean connectives). A valuation v is in the region when
// B(v, l) is false for every leaf valuation l that some behaviour realises.
// The realisable leaf valuations are learnt lazily from the time domain's
// own satisfiability checks of conjunctions of leaves and negated leaves:
//   - L, the leaf valuations not yet refuted (minus the unsatisfiable
//     conjunctions found, each reduced by deletion to a minimal one);
//   - S, the conjunctions shown satisfiable.
// A valuation v is proved outside the region when B(v, .) holds on all of L
// inside one conjunction of S, and inside the region when B(v, .) meets no
// valuation of L. While some v is neither, a conjunction on which B(v, .)
// holds within L is asked; each answer removes it from L or decides v.
// Checks without an answer (bounded engines) leave their conjunctions
// undecided: the region is then the part proved contradictory, whose cores
// are contradictory but may not be minimal.
class SkeletonRegion {
 public:
  SkeletonRegion(ZelkSpec_ptr spec, ZelkComponent_ptr component, ZelkComponent_ptr system, node_ptr instance,
                 Olist_ptr params, int algorithm)
      : env_(env_of(spec)), spec_(spec), component_(component), system_(system), instance_(instance),
        algorithm_(algorithm), dd_(DDMgr_create(env_))
  {
    for (Oiter it = Olist_first(params); !Oiter_is_end(it); it = Oiter_next(it)) {
      auto p = (node_ptr)Oiter_element(it);
      param_index_.emplace(p, (int)params_.size());
      params_.push_back(p);
    }
  }
  ~SkeletonRegion()
  {
    for (auto& [f, h] : memo_) bdd_free(dd_, h);
    for (bdd_handle h : vars_) bdd_free(dd_, h);
    DDMgr_destroy(dd_);
  }

  // The region as a formula over the parameters.
  node_ptr compute(node_ptr question)
  {
    bdd_handle b = build(question);
    const int n = (int)params_.size();
    const int k = (int)leaves_.size();
    std::vector<bdd_handle> pvars, lvars;
    for (int i = 0; i < n; ++i) pvars.push_back(var(i));
    for (int j = 0; j < k; ++j) lvars.push_back(var(n + j));
    bdd_handle pcube = cube_of(pvars), lcube = cube_of(lvars);
    bdd_handle open = bdd_true(dd_);     // L
    bdd_handle unknown = bdd_false(dd_); // conjunctions without an answer
    std::vector<bdd_handle> sat;         // S
    int budget = kBudget;
    for (;;) {
      // Decided outside: B(v, .) holds on L within one satisfiable conjunction.
      bdd_handle outside = bdd_false(dd_);
      for (bdd_handle s : sat) {
        bdd_handle premise = bdd_and(dd_, s, open);
        bdd_handle imp = bdd_imply(dd_, premise, b);
        bdd_handle all = bdd_forall(dd_, imp, lcube);
        bdd_or_accumulate(dd_, &outside, all);
        for (bdd_handle h : {premise, imp, all}) bdd_free(dd_, h);
      }
      bdd_handle known = bdd_not(dd_, unknown);
      bdd_handle live = bdd_and(dd_, open, known);
      bdd_handle meets = bdd_and_abstract(dd_, b, live, lcube);
      bdd_handle not_outside = bdd_not(dd_, outside);
      bdd_handle undecided = bdd_and(dd_, meets, not_outside);
      for (bdd_handle h : {outside, known, meets, not_outside}) bdd_free(dd_, h);
      if (bdd_is_false(dd_, undecided) || budget <= 0) {
        if (!bdd_is_false(dd_, undecided)) incomplete_ = true;
        bdd_free(dd_, undecided);
        bdd_free(dd_, live);
        break;
      }
      // The undecided valuation that keeps the most guards, the first
      // parameters first: a satisfiable one decides the weaker ones with it,
      // an unsatisfiable one gives a large conjunction to reduce.
      bdd_handle v = bdd_true(dd_);
      for (int i = 0; i < n; ++i) {
        bdd_handle with = bdd_and(dd_, undecided, pvars[(size_t)i]);
        bdd_handle lit = bdd_is_false(dd_, with) ? bdd_not(dd_, pvars[(size_t)i]) : bdd_dup(pvars[(size_t)i]);
        bdd_free(dd_, with);
        bdd_and_accumulate(dd_, &undecided, lit);
        bdd_and_accumulate(dd_, &v, lit);
        bdd_free(dd_, lit);
      }
      bdd_free(dd_, undecided);
      // B(v, .) within L, and one conjunction on which it holds, as short
      // as the prime implicants make it, that is not all undecided.
      bdd_handle bv = bdd_and_abstract(dd_, b, v, pcube);
      bdd_handle target = bdd_and(dd_, bv, open);
      bdd_handle pickable = bdd_and(dd_, target, live);
      bdd_handle seed = bdd_get_one_sparse_sat(dd_, pickable);
      bdd_handle c = bdd_make_prime(dd_, seed, target);
      for (bdd_handle h : {v, bv, target, pickable, seed, live}) bdd_free(dd_, h);
      std::vector<int> lits = literals(c, n, k);
      budget--;
      const int answer = ask(lits);
      if (answer == kSat) {
        sat.push_back(c);
        continue;
      }
      if (answer == kUnknown) {
        incomplete_ = true;
        bdd_or_accumulate(dd_, &unknown, c);
        bdd_free(dd_, c);
        continue;
      }
      bdd_free(dd_, c);
      // A minimal contradictory conjunction by deletion.
      // A sub-check without an answer keeps its literal: the conjunction
      // stays contradictory, but may not be minimal (ask notes it).
      size_t i = 0;
      while (i < lits.size() && budget > 0) {
        std::vector<int> fewer = lits;
        fewer.erase(fewer.begin() + (long)i);
        budget--;
        if (ask(fewer) == kUnsat) lits = std::move(fewer);
        else ++i;
      }
      if (i < lits.size()) incomplete_ = true;
      bdd_handle refuted = conjunction(lits, n);
      bdd_handle not_refuted = bdd_not(dd_, refuted);
      bdd_and_accumulate(dd_, &open, not_refuted);
      bdd_free(dd_, refuted);
      bdd_free(dd_, not_refuted);
    }
    // The region: B(v, .) meets no valuation of L.
    bdd_handle meets = bdd_and_abstract(dd_, b, open, lcube);
    bdd_handle region = bdd_not(dd_, meets);
    node_ptr out = to_expr(region, n);
    for (bdd_handle h : sat) bdd_free(dd_, h);
    for (bdd_handle h : {b, pcube, lcube, open, unknown, meets, region}) bdd_free(dd_, h);
    return out;
  }
  bool incomplete() const { return incomplete_; }

 private:
  static constexpr int kSat = 1, kUnsat = 0, kUnknown = -1;
  // Checks of conjunctions one region may ask for, beyond which the
  // valuations left are not decided.
  static constexpr int kBudget = 400;

  bdd_handle var(int i)
  {
    while ((int)vars_.size() <= i) vars_.push_back(bdd_new_var_with_index(dd_, (int)vars_.size()));
    return vars_[(size_t)i];
  }
  bdd_handle cube_of(const std::vector<bdd_handle>& vs)
  {
    bdd_handle c = bdd_true(dd_);
    for (bdd_handle v : vs) bdd_and_accumulate(dd_, &c, v);
    return c;
  }
  int leaf(node_ptr f)
  {
    auto hit = leaf_index_.find(f);
    if (hit != leaf_index_.end()) return hit->second;
    leaf_index_.emplace(f, (int)leaves_.size());
    leaves_.push_back(f);
    return (int)leaves_.size() - 1;
  }

  // The skeleton of f: leaf variables are numbered after the parameters,
  // which are all known before (the skeleton is built once).
  bdd_handle build(node_ptr f)
  {
    auto hit = memo_.find(f);
    if (hit != memo_.end()) return bdd_dup(hit->second);
    bdd_handle r = nullptr;
    auto two = [&](bdd_handle (*op)(DDMgr_ptr, bdd_handle, bdd_handle)) {
      bdd_handle a = build(car(f)), b = build(cdr(f));
      bdd_handle x = op(dd_, a, b);
      bdd_free(dd_, a);
      bdd_free(dd_, b);
      return x;
    };
    switch (node_get_type(f)) {
      case TRUEEXP: r = bdd_true(dd_); break;
      case FALSEEXP: r = bdd_false(dd_); break;
      case AND: r = two(bdd_and); break;
      case OR: r = two(bdd_or); break;
      case IMPLIES: r = two(bdd_imply); break;
      case IFF: case XNOR: r = two(bdd_iff); break;
      case XOR: r = two(bdd_xor); break;
      case NOT: {
        bdd_handle a = build(car(f));
        r = bdd_not(dd_, a);
        bdd_free(dd_, a);
        break;
      }
      default: {
        auto p = param_index_.find(f);
        r = bdd_dup(var(p != param_index_.end() ? p->second : (int)params_.size() + leaf(f)));
      }
    }
    memo_.emplace(f, bdd_dup(r));
    return r;
  }

  // Literals of a cube over the leaves: leaf j as j + 1, its negation as
  // -(j + 1).
  std::vector<int> literals(bdd_handle c, int n, int k)
  {
    std::vector<int> out;
    for (int j = 0; j < k; ++j) {
      bdd_handle x = var(n + j);
      bdd_handle nx = bdd_not(dd_, x);
      if (bdd_leq(dd_, c, x)) out.push_back(j + 1);
      else if (bdd_leq(dd_, c, nx)) out.push_back(-(j + 1));
      bdd_free(dd_, nx);
    }
    return out;
  }
  bdd_handle conjunction(const std::vector<int>& lits, int n)
  {
    bdd_handle c = bdd_true(dd_);
    for (int l : lits) {
      bdd_handle x = var(n + std::abs(l) - 1);
      bdd_handle lit = l > 0 ? bdd_dup(x) : bdd_not(dd_, x);
      bdd_and_accumulate(dd_, &c, lit);
      bdd_free(dd_, lit);
    }
    return c;
  }

  // Whether the conjunction of the literals has a behaviour, by the time
  // domain's satisfiability check of the problem the property was checked
  // on; the traces of the checks are dropped.
  int ask(const std::vector<int>& lits)
  {
    auto hit = answers_.find(lits);
    if (hit != answers_.end()) return hit->second;
    ExprMgr_ptr exprs = (ExprMgr_ptr)TarvoEnv_get_value(env_, ENV_EXPR_MANAGER);
    node_ptr f = nullptr;
    for (int l : lits) {
      node_ptr leaf = leaves_[(size_t)(std::abs(l) - 1)];
      node_ptr lit = l > 0 ? leaf : ExprMgr_not(exprs, leaf);
      f = f == nullptr ? lit : ExprMgr_and(exprs, f, lit);
    }
    if (f == nullptr) f = ExprMgr_true(exprs);
    TraceMgr_ptr traces = TraceMgr_of(env_);
    const int mark = TraceMgr_get_size(traces);
    const int current = TraceMgr_get_current_trace_number(traces);
    // The whole question was decided, but a smaller part of it may have
    // only models that no engine finds (a value that grows for ever has no
    // lasso): each check is bounded, and one that reaches its limit ends
    // without an answer, as the bounded engines do.
    const int bound = get_bmc_pb_length(OptsHandler_of(env_));
    const ZelkSatLimits limits{bound, bound};
    int v = 0;
    // The witnesses of these inner questions are nobody's to read: they
    // are shown by the plug-in that prints nothing.
    const int plugin = TraceMgr_get_default_plugin(traces);
    const int empty = (int)(intptr_t)TarvoEnv_get_value(env_, "etraceemptyindex");
    if (empty > 0) TraceMgr_set_default_plugin(traces, empty - 1);
    const bool ok = ErrorMgr_protect(ErrorMgr_of(env_), [&] {
      if (system_ == nullptr) {
        v = ZelkSat_check_satisfiability_limited(spec_, component_, f, algorithm_, ZELK_SAT_REFINEMENT_PROBLEM, limits);
      } else {
        node_ptr g = ZelkComponent_apply_connection(component_, f);
        if (instance_ != nullptr) g = ZelkComponent_prefix_comp_vars(g, system_, instance_, ZelkComponent_get_symb_table(system_));
        v = ZelkSat_check_satisfiability_limited(spec_, system_, g, algorithm_, ZELK_SAT_ARCHITECTURE_PROBLEM, limits);
      }
    });
    TraceMgr_set_default_plugin(traces, plugin);
    TraceMgr_discard_traces_from(traces, mark);
    TraceMgr_set_current_trace_number(traces, current);
    if (!ok) ErrorMgr_tarvo_exit(ErrorMgr_of(env_), 1);
    const int answer = v == ZELK_SAT_NO_MODEL ? kUnsat : v == ZELK_SAT_MODEL ? kSat : kUnknown;
    if (answer == kUnknown) incomplete_ = true;
    answers_.emplace(lits, answer);
    return answer;
  }

  node_ptr to_expr(bdd_handle f, int n)
  {
    ExprMgr_ptr exprs = (ExprMgr_ptr)TarvoEnv_get_value(env_, ENV_EXPR_MANAGER);
    std::unordered_map<bdd_handle, node_ptr> done;
    std::vector<bdd_handle> held;
    auto rec = [&](auto&& self, bdd_handle g) -> node_ptr {
      if (bdd_is_true(dd_, g)) return ExprMgr_true(exprs);
      if (bdd_is_false(dd_, g)) return ExprMgr_false(exprs);
      auto hit = done.find(g);
      if (hit != done.end()) return hit->second;
      const int index = bdd_index(dd_, g);
      if (index < 0 || index >= n) UTILS_UNREACHABLE();
      bdd_handle x = var(index);
      bdd_handle nx = bdd_not(dd_, x);
      bdd_handle hi = bdd_cofactor(dd_, g, x), lo = bdd_cofactor(dd_, g, nx);
      node_ptr p = params_[(size_t)index];
      node_ptr e = ExprMgr_or(exprs, ExprMgr_and(exprs, p, self(self, hi)),
                              ExprMgr_and(exprs, ExprMgr_not(exprs, p), self(self, lo)));
      held.push_back(hi);
      held.push_back(lo);
      bdd_free(dd_, nx);
      held.push_back(bdd_dup(g));
      done.emplace(g, e);
      return e;
    };
    node_ptr e = rec(rec, f);
    for (bdd_handle h : held) bdd_free(dd_, h);
    return e;
  }

  TarvoEnv_ptr env_;
  ZelkSpec_ptr spec_;
  ZelkComponent_ptr component_;
  ZelkComponent_ptr system_;  // the architecture's system, none in the component's context
  node_ptr instance_;
  int algorithm_;
  DDMgr_ptr dd_;
  std::vector<bdd_handle> vars_;
  std::vector<node_ptr> params_, leaves_;
  std::unordered_map<node_ptr, int> param_index_, leaf_index_;
  std::unordered_map<node_ptr, bdd_handle> memo_;
  std::map<std::vector<int>, int> answers_;
  bool incomplete_ = false;
};

node_ptr skeleton_region(ZelkSpec_ptr spec, ZelkComponent_ptr component, node_ptr instance, bool architecture,
                         node_ptr question, Olist_ptr params, int algorithm)
{
  TarvoEnv_ptr env = env_of(spec);
  SkeletonRegion r(spec, component, architecture ? ZelkSpec_get_system_component(spec) : nullptr, instance, params,
                   algorithm);
  node_ptr region = r.compute(question);
  if (r.incomplete()) {
    StreamMgr_print_error(StreamMgr_of(env),
                          "Warning: some checks of parts of the formulas ended without an answer: the unsat cores "
                          "below are contradictory, but may not be minimal\n");
  }
  return region;
}

}  // namespace

node_ptr get_parameterized_formula(TarvoEnv_ptr env, SymbTable_ptr st, node_ptr formula, Olist_ptr* params)
{
  Guarder g{env, st, params, nodes_of(env)};
  return g.positive(formula);
}

node_ptr get_neg_parameterized_formula(TarvoEnv_ptr env, SymbTable_ptr st, node_ptr formula, Olist_ptr* params)
{
  Guarder g{env, st, params, nodes_of(env)};
  return g.negative(formula);
}

int ZelkComputeUnsatCore_on_validation_prop(ZelkSpec_ptr spec, ZelkComponent_ptr component, HrcNode_ptr hrc,
                                            Olist_ptr contexts, ZelkValidationProp_ptr vprop,
                                            CheckValidationPropDumper_ptr dumper, int algorithm)
{
  (void)hrc;
  TarvoEnv_ptr env = env_of(spec);
  ExprMgr_ptr exprs = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  SymbTable_ptr st = ZelkComponent_get_symb_table(component);
  Olist_ptr params = Olist_create();
  std::vector<Pair2> pairs;
  node_ptr q = nullptr;
  auto add = [&](node_ptr label, node_ptr formula) {
    node_ptr g = get_parameterized_formula(env, st, formula, &params);
    pairs.push_back({label, g});
    q = q == nullptr ? g : ExprMgr_and(exprs, q, g);
  };
  Olist_ptr fids = ZelkValidationProp_get_resolved_fid(env, vprop);
  for (Oiter it = Olist_first(fids); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto pair = (Pair_ptr)Oiter_element(it);
    add((node_ptr)Pair_get_first(pair), (node_ptr)Pair_get_second(pair));
    Pair_destroy(pair);
  }
  Olist_destroy(fids);
  const int kind = ZelkValidationProp_get_validation_type(vprop);
  if (kind != ZELK_VALIDATION_CONSISTENCY) {
    node_ptr a = ZelkValidationProp_get_assertion_resolved(env, vprop);
    add(ZelkValidationProp_get_assertion(vprop), kind == ZELK_VALIDATION_POSSIBILITY ? a : ExprMgr_not(exprs, a));
  }
  if (q == nullptr) q = ExprMgr_true(exprs);
  node_ptr n = ExprMgr_not(exprs, q);
  if (has_text(dumper)) StreamMgr_print_output(StreamMgr_of(env), "\nComputing unsat cores: \n\n");
  // In timed and hybrid time the region comes from the time domain's own
  // checks (the decision diagrams of the free machine read discrete time),
  // and so it does in discrete time over variables of infinite types.
  const bool by_checks =
      ZelkTimeDomain_get_time_domain(env) != ZELK_TIME_DISCRETE || ZelkSpec_is_parvend_required(spec);
  if (algorithm < 0) algorithm = ZELK_ALG_AUTO;
  if (contexts != nullptr) {
    // Architecture context: one region per instance where the property
    // failed, each over the whole architecture's machine.
    const bool done = ErrorMgr_protect(ErrorMgr_of(env), [&] {
      for (Oiter it = Olist_first(contexts); !Oiter_is_end(it); it = Oiter_next(it)) {
        auto x = (node_ptr)Oiter_element(it);
        // The regions are computed over the instance's path from the system.
        node_ptr path = ZelkValidationProp_instance_path(env, x);
        if (has_text(dumper)) {
          StreamMgr_nprint_output(StreamMgr_of(env), (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER),
                                  "\nUnsat cores for context '%N':\n\n",
                                  x != nullptr ? x : ZelkComponent_get_name(component));
        }
        node_ptr region =
            by_checks ? skeleton_region(spec, component, path, true, q, params, algorithm)
                      : quietly(env, dumper, [&] {
                          return ZelkParamUtil_ZelkParamUtil_compute_param_region_imp(env, spec, component, n, params,
                                                                                      path);
                        });
        print_unsat_cores(spec, vprop, n, pairs, region, params, dumper);
      }
    });
    Olist_destroy(params);
    if (!done) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
    return 0;
  }
  if (by_checks) {
    const bool done = ErrorMgr_protect(ErrorMgr_of(env), [&] {
      node_ptr region = skeleton_region(spec, component, nullptr, false, q, params, algorithm);
      print_unsat_cores(spec, vprop, n, pairs, region, params, dumper);
    });
    Olist_destroy(params);
    if (!done) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
    return 0;
  }
  SymbTable_ptr problem = Zelk_Refinement_compute_symb_table(component);
  // The refinement symbol table names the component's symbols as the
  // component does: the formula and its parameters are read at the top.
  node_ptr ctx = nullptr;
  Olist_ptr placed = ZelkParamUtil_params_in_context(env, params, ctx);
  SymbTable_ptr t = nullptr;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    t = ZelkParamUtil_declare_params_and_fresh_vars(env, problem, placed, nullptr);
    node_ptr placed_n = NodeMgr_find_node(nodes_of(env), CONTEXT, ctx, ZelkNode_remove_nil_context_from_expr(env, n));
    node_ptr region =
        quietly(env, dumper, [&] { return ZelkParamUtil_compute_param_region(env, spec, placed_n, placed, t); });
    region = ZelkParamUtil_region_out_of_context(env, region, params, placed);
    print_unsat_cores(spec, vprop, n, pairs, region, params, dumper);
  });
  Olist_destroy(placed);
  if (t != nullptr) SymbTable_destroy(t);
  ZelkSymbTable_destroy(problem);
  Olist_destroy(params);
  if (!ok) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  return 0;
}
