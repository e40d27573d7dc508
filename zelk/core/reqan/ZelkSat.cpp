#include "zelk/core/reqan/ZelkSat.h"

#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/ScopeGuard.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/compileCone.h"
#include "tarvo/core/node/compileContexts.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/hrc/HrcFlattener.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/shell/cmd/cmd.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "zelk/core/ZelkAsync.h"
#include "zelk/core/ZelkComponentInt.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkOpt.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/utils/ZelkNode.h"
#include "zelk/core/utils/ZelkSymbTable.h"
#include "zelk/core/utils/ZelkWarning.h"
#include "zelk/core/reqan/ZelkReqan.h"
#include "dravin/core/reqan/ReqanProxy.h"
#include "kavri/core/reqan/reqan.h"
#include "tarvo/core/node/Set.h"

using namespace zelk_int;

namespace {

ZelkSatProblemBuilder problem_builder = nullptr;

// Tables of finished checks: traces keep pointing into them, so they live
// as long as the environment.
const char* const kKeptTables = "ezelksattables";

// A weakening of a formula around its goal. The formula is read as a tree
// of conjunctions and disjunctions (through negations and implications,
// which flip the polarity of what they negate) over units: every other
// subformula. The goal is the last top-level conjunct, as the obligations
// and validation questions put their negated goal last. A unit stays when
// it shares variables with the goal or with a unit that stays (defines are
// seen through); a disjunction with one unit that stays keeps its other
// unit disjuncts too, or it would lose what it says. The units left out
// become true in the positive reading of the formula: the weakening is
// implied by the formula, so that it having no model (or none up to a
// bound) answers for the formula, at the cost of a smaller problem: the
// conjuncts about other ports go.
class GoalWeakening {
 public:
  GoalWeakening(TarvoEnv_ptr env, SymbTable_ptr st) : env_(env), st_(st) {}

  // The weakening, or null when it would keep the whole formula (or the
  // formula is too large to be worth reading this way).
  node_ptr weaken(node_ptr formula)
  {
    if (!build(formula)) return nullptr;
    const Element& root = elements_[0];
    if (root.kind != Kind::Conj || root.children.size() < 2) return nullptr;
    keep_all(root.children.back());
    propagate();
    size_t kept = 0;
    for (const Element& e : elements_) kept += e.kind == Kind::Unit && e.relevant ? 1 : 0;
    if (kept == units_) return nullptr;
    return rebuild();
  }

 private:
  enum class Kind { Unit, Conj, Disj };
  struct Element {
    Kind kind;
    node_ptr formula;  // the unit's subformula
    bool positive;     // the unit is read as itself, else negated
    int parent;
    std::vector<int> children;
    std::vector<node_ptr> vars;
    bool relevant = false;  // a unit that stays
    bool forced = false;    // a disjunction whose unit disjuncts stay
  };

  static constexpr size_t kMaxElements = 200000;

  // The element tree, parents before children, without recursion.
  bool build(node_ptr formula)
  {
    struct Todo {
      node_ptr f;
      bool positive;
      int parent;
    };
    std::vector<Todo> stack{{formula, true, -1}};
    while (!stack.empty()) {
      Todo t = stack.back();
      stack.pop_back();
      if (elements_.size() > kMaxElements) return false;
      const int type = t.f != nullptr ? node_get_type(t.f) : -1;
      if (type == NOT) {
        stack.push_back({car(t.f), !t.positive, t.parent});
        continue;
      }
      Kind kind = Kind::Unit;
      if (type == AND) kind = t.positive ? Kind::Conj : Kind::Disj;
      if (type == OR || type == IMPLIES) kind = t.positive ? Kind::Disj : Kind::Conj;
      int self = t.parent;
      if (kind == Kind::Unit || t.parent < 0 || elements_[(size_t)t.parent].kind != kind) {
        self = (int)elements_.size();
        elements_.push_back(Element{kind, kind == Kind::Unit ? t.f : nullptr, t.positive, t.parent, {}, {}});
        if (t.parent >= 0) elements_[(size_t)t.parent].children.push_back(self);
      }
      if (kind == Kind::Unit) {
        ++units_;
        continue;
      }
      // Right operand pushed first: children come in formula order.
      stack.push_back({cdr(t.f), t.positive, self});
      stack.push_back({car(t.f), type == IMPLIES ? !t.positive : t.positive, self});
    }
    for (Element& e : elements_) {
      if (e.kind != Kind::Unit) continue;
      Set_t deps = Formula_GetDependencies(st_, e.formula, nullptr);
      for (Set_Iterator_t it = Set_GetFirstIter(deps); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
        e.vars.push_back((node_ptr)Set_GetMember(deps, it));
      }
      Set_ReleaseSet(deps);
    }
    return true;
  }

  void keep_all(int root)
  {
    std::vector<int> stack{root};
    while (!stack.empty()) {
      const int i = stack.back();
      stack.pop_back();
      if (elements_[(size_t)i].kind == Kind::Unit) {
        relevant(i);
      } else {
        for (int c : elements_[(size_t)i].children) stack.push_back(c);
      }
    }
  }

  void relevant(int i)
  {
    Element& e = elements_[(size_t)i];
    if (e.relevant) return;
    e.relevant = true;
    worklist_.push_back(i);
  }

  // Units reached through shared variables and through the disjunctions
  // above a unit that stays, until nothing changes.
  void propagate()
  {
    std::unordered_map<node_ptr, std::vector<int>> users;
    for (size_t i = 0; i < elements_.size(); ++i) {
      for (node_ptr v : elements_[i].vars) users[v].push_back((int)i);
    }
    std::unordered_set<node_ptr> seen;
    while (!worklist_.empty()) {
      const int i = worklist_.back();
      worklist_.pop_back();
      for (node_ptr v : elements_[(size_t)i].vars) {
        if (!seen.insert(v).second) continue;
        for (int u : users[v]) relevant(u);
      }
      for (int p = elements_[(size_t)i].parent; p >= 0; p = elements_[(size_t)p].parent) {
        Element& a = elements_[(size_t)p];
        if (a.kind != Kind::Disj) continue;
        if (a.forced) break;
        a.forced = true;
        for (int c : a.children) {
          if (elements_[(size_t)c].kind == Kind::Unit) relevant(c);
        }
      }
    }
  }

  // The positive reading of every element, children first; null is true.
  node_ptr rebuild()
  {
    ExprMgr_ptr exprs = (ExprMgr_ptr)TarvoEnv_get_value(env_, ENV_EXPR_MANAGER);
    std::vector<node_ptr> meaning(elements_.size(), nullptr);
    for (size_t k = elements_.size(); k-- > 0;) {
      const Element& e = elements_[k];
      node_ptr m = nullptr;
      if (e.kind == Kind::Unit) {
        if (e.relevant) m = e.positive ? e.formula : ExprMgr_not(exprs, e.formula);
      } else if (e.kind == Kind::Conj) {
        for (int c : e.children) {
          node_ptr x = meaning[(size_t)c];
          if (x != nullptr) m = m == nullptr ? x : ExprMgr_and(exprs, m, x);
        }
      } else {
        bool vacuous = false;
        for (int c : e.children) {
          node_ptr x = meaning[(size_t)c];
          if (x == nullptr) {
            vacuous = true;
            break;
          }
          m = m == nullptr ? x : ExprMgr_or(exprs, m, x);
        }
        if (vacuous) m = nullptr;
      }
      meaning[k] = m;
    }
    return meaning[0] != nullptr ? meaning[0] : ExprMgr_true(exprs);
  }

  TarvoEnv_ptr env_;
  SymbTable_ptr st_;
  std::vector<Element> elements_;
  std::vector<int> worklist_;
  size_t units_ = 0;
};

}  // namespace

void ZelkSat_set_problem_builder(ZelkSatProblemBuilder builder) { problem_builder = builder; }

ZelkSatCheckSettings::ZelkSatCheckSettings(TarvoEnv_ptr env)
    : env_(env),
      tag_was_on_(ErrorMgr_is_tag_enabled(ErrorMgr_of(env), "fsm_init_empty")),
      had_cex_(opt_counter_examples(OptsHandler_of(env)))
{
  ErrorMgr_disable_tag(ErrorMgr_of(env), "fsm_init_empty");
  set_counter_examples(OptsHandler_of(env));
}

void ZelkSatCheckSettings::restore()
{
  if (tag_was_on_) ErrorMgr_enable_tag(ErrorMgr_of(env_), "fsm_init_empty");
  if (!had_cex_) unset_counter_examples(OptsHandler_of(env_));
}

void ZelkSat_release_problem(ReqanProxy_ptr proxy, FlatHierarchy_ptr fh)
{
  // The proxy owns the flat problem once it was set up.
  const bool proxy_owns_problem = proxy != nullptr && (ReqanProxy_get_layers(proxy) & REQAN_PROXY_LAYER_BASE) != 0;
  if (proxy != nullptr) {
    ReqanProxy_reset(proxy);
    ReqanProxy_destroy(proxy);
  }
  if (fh != nullptr && !proxy_owns_problem) FlatHierarchy_destroy(fh);
}

void ZelkSat_keep_table(TarvoEnv_ptr env, SymbTable_ptr st)
{
  auto kept = (Olist_ptr)TarvoEnv_get_value(env, kKeptTables);
  if (kept == nullptr) {
    kept = Olist_create();
    TarvoEnv_set_value(env, kKeptTables, kept);
  }
  Olist_append(kept, st);
}

void ZelkSat_release_kept_tables(TarvoEnv_ptr env)
{
  auto kept = (Olist_ptr)TarvoEnv_remove_value(env, kKeptTables);
  if (kept == nullptr) return;
  for (Oiter it = Olist_first(kept); !Oiter_is_end(it); it = Oiter_next(it)) {
    ZelkSymbTable_destroy((SymbTable_ptr)Oiter_element(it));
  }
  Olist_destroy(kept);
}

int ZelkSat_resolve_algorithm(ZelkSpec_ptr spec, int algorithm)
{
  // Hybrid time: the k-zeno check; timed time: SMT IC3; discrete time:
  // BDD, or SMT IC3 when the specification needs the SMT solver.
  return algorithm == ZELK_ALG_AUTO ? ZelkSpec_get_default_algorithm(spec) : algorithm;
}

void ZelkSat_warn_undecided(TarvoEnv_ptr env)
{
  if (ZelkTimeDomain_get_time_domain(env) != ZELK_TIME_HYBRID) return;
  // The witnesses and counterexamples of these checks are lassos: a trace
  // that must keep a value growing (as time-driven levels without reset)
  // has none, so neither a larger bound nor the k-zeno proof answers it.
  Zelk_warning_or_error_message(
      env, true,
      "Warning: no answer up to the bound: the engines look for a trace that ends in a loop back to an earlier "
      "state,\nand a trace on which a value grows for ever (as a level that rises at a constant rate and is never "
      "reset)\nhas no such loop, whatever the bound\n");
}

void ZelkSat_check_engine_available(ZelkSpec_ptr spec, int algorithm)
{
  TarvoEnv_ptr env = env_of(spec);
  algorithm = ZelkSat_resolve_algorithm(spec, algorithm);
  const ZelkTimeDomain time = ZelkTimeDomain_get_time_domain(env);
  const ZelkEngine* engine = ZelkEngine_of(algorithm);
  if (engine == nullptr || algorithm == ZELK_ALG_AUTO) UTILS_UNREACHABLE();
  if (time == ZELK_TIME_HYBRID && engine->finite_only && !ZelkSpec_is_bdd_algo_supported(spec)) {
    StreamMgr_print_error(StreamMgr_of(env),
                          "Error: BDD engines cannot check continuous variables, derivatives or event clocks "
                          "in hybrid time; choose -a ic3 or -a bmc\n");
    ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  }
}

node_ptr ZelkSat_weaken_around_goal(TarvoEnv_ptr env, SymbTable_ptr st, node_ptr formula)
{
  return GoalWeakening(env, st).weaken(formula);
}

int ZelkSat_check_satisfiability(ZelkSpec_ptr spec, ZelkComponent_ptr component, node_ptr formula, int algorithm,
                                 int kind)
{
  return ZelkSat_check_satisfiability_limited(spec, component, formula, algorithm, kind, ZelkSatLimits{0, 0});
}

int ZelkSat_check_satisfiability_limited(ZelkSpec_ptr spec, ZelkComponent_ptr component, node_ptr formula,
                                         int algorithm, int kind, const ZelkSatLimits& limits)
{
  TarvoEnv_ptr env = env_of(spec);
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  OptsHandler_ptr opts = OptsHandler_of(env);
  ZelkSat_check_engine_available(spec, algorithm);
  algorithm = ZelkSat_resolve_algorithm(spec, algorithm);
  // Engines run with the output stream detached: only the dumpers print.
  StreamMgr_ptr streams = StreamMgr_of(env);
  FILE* detached = StreamMgr_reset_output_stream(streams);
  ScopeGuard attach{[&] {
    if (detached != nullptr) StreamMgr_set_output_stream(streams, detached);
  }};
  if (kind == ZELK_SAT_REFINEMENT_PROBLEM) formula = ZelkAsync_add_gf_not_stutter(component, formula);
  ZelkSatCheckSettings settings(env);
  ScopeGuard settle{[&] { settings.restore(); }};

  HrcNode_ptr hrc = nullptr;
  // A hybrid architecture is a network whose main is the system component
  // itself: its names carry no instance of the system.
  bool network = false;
  if (problem_builder == nullptr) UTILS_UNREACHABLE();  // set when the zelk package starts
  const bool built = problem_builder(spec, component, kind, &hrc, &network);
  if (!built) ErrorMgr_tarvo_exit(errors, 1);
  const ZelkTimeDomain time = ZelkTimeDomain_get_time_domain(env);
  if (time != ZELK_TIME_DISCRETE && time != ZELK_TIME_TIMED && time != ZELK_TIME_HYBRID) UTILS_UNREACHABLE();

  SymbTable_ptr st = ZelkSymbTable_create(env);
  const int traces_before = TraceMgr_get_size(TraceMgr_of(env));
  FlatHierarchy_ptr fh = nullptr;
  ReqanProxy_ptr proxy = nullptr;
  Set_t requirements = nullptr;
  int verdict = -1;
  const bool ok = ErrorMgr_protect(errors, [&] {
    set_dynamic_reorder(opts);
    fh = HrcToFlatHierarchy(env, st, hrc, nullptr);
    ZelkFlatHierarchy_drop_empty_sections(env, fh);
    node_ptr context = opt_zelk_old_smv_format(env) || network
                           ? nullptr
                           : CompileFlatten_concat_contexts(env, nullptr,
                                                            ZelkImplementation_get_module_instance_name(env, component));
    node_ptr flat = Compile_FlattenSexp(st, ZelkNode_remove_nil_context_from_expr(env, formula), context);
    requirements = Set_MakeSingleton(Prop_create_partial(env, flat, Prop_Ltl));
    if (time == ZELK_TIME_HYBRID) {
      // The hybrid analysis flattens the problem itself, to the same names:
      // the flat model served to flatten the formula.
      FlatHierarchy_destroy(fh);
      fh = nullptr;
      proxy = ReqanProxy_create(env, hrc, REQAN_PROXY_HYBRID, ZelkReqan_get_language_fragment(spec), false);
    } else {
      proxy = ReqanProxy_create(env, fh, time == ZELK_TIME_TIMED ? REQAN_PROXY_TIMED : REQAN_PROXY_DISCRETE,
                                REQAN_LANGUAGE_DEFAULT, false);
    }
    ReqanProxy_set_ic3_limits(proxy, limits.max_frames, limits.max_k);
    // The weakening around the goal first, without traces: when it has no
    // model (or none up to the bound), neither has the formula. Otherwise
    // the whole formula is checked, and its witness is the one kept.
    if (node_ptr part = ZelkSat_weaken_around_goal(env, st, flat)) {
      Prop_ptr question = Prop_create_partial(env, part, Prop_Ltl);
      Set_t single = Set_MakeSingleton(question);
      const bool had_cex = opt_counter_examples(opts);
      unset_counter_examples(opts);
      ScopeGuard cex_back{[&] {
        if (had_cex) set_counter_examples(opts);
      }};
      // The timed engines register their witnesses whatever the option says:
      // whatever this check left in the trace manager is dropped, so that the
      // trace numbers the user sees stay consecutive.
      TraceMgr_ptr traces = TraceMgr_of(env);
      const int mark = TraceMgr_get_size(traces);
      const int current = TraceMgr_get_current_trace_number(traces);
      Prop_ptr answer = nullptr;
      const bool asked = ErrorMgr_protect(errors, [&] {
        answer = ZelkReqan_check_consistency(proxy, single, algorithm, nullptr, spec, component);
      });
      cex_back.run();
      const PropStatus status = answer != nullptr ? Prop_get_status(answer) : Prop_NoStatus;
      if (answer != nullptr && answer != question) Prop_destroy(answer);
      Prop_destroy(question);
      TraceMgr_discard_traces_from(traces, mark);
      TraceMgr_set_current_trace_number(traces, current);
      Set_ReleaseSet(single);
      if (!asked) ErrorMgr_tarvo_exit(errors, 1);
      if (status == Prop_True || status == Prop_Unchecked) {
        verdict = status == Prop_True ? ZELK_SAT_NO_MODEL : ZELK_SAT_NO_MODEL_UP_TO_BOUND;
        return;
      }
    }
    Prop_ptr result = ZelkReqan_check_consistency(proxy, requirements, algorithm, nullptr, spec, component);
    const PropStatus status = Prop_get_status(result);
    // The result's machines hold BDDs of the proxy: gone before its reset.
    Prop_destroy(result);
    switch (status) {
      case Prop_True: verdict = ZELK_SAT_NO_MODEL; break;
      case Prop_False: verdict = ZELK_SAT_MODEL; break;
      case Prop_Unchecked: verdict = ZELK_SAT_NO_MODEL_UP_TO_BOUND; break;
      default:
        Zelk_warning_or_error_message(env, true, "Error in %s\n", "zelk_sat_check");
        verdict = -1;
    }
  });
  attach.run();
  settle.run();
  ZelkSat_release_problem(proxy, fh);
  if (requirements != nullptr) {
    Prop_destroy((Prop_ptr)Set_GetMember(requirements, Set_GetFirstIter(requirements)));
    Set_ReleaseSet(requirements);
  }
  HrcNode_destroy_recur(hrc);
  // Only a trace of the check points into its table: a check that finished
  // without one leaves nothing that needs it (refinement checks of large
  // architectures run hundreds of checks, each with a table of the whole
  // architecture).
  if (ok && TraceMgr_get_size(TraceMgr_of(env)) == traces_before) {
    ZelkSymbTable_destroy(st);
  } else {
    ZelkSat_keep_table(env, st);
  }
  if (!ok || verdict < 0) ErrorMgr_tarvo_exit(errors, 1);
  return verdict;
}

bool ZelkSat_problem_compiles(ZelkSpec_ptr spec, ZelkComponent_ptr component, node_ptr formula, int kind)
{
  TarvoEnv_ptr env = env_of(spec);
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  if (kind == ZELK_SAT_REFINEMENT_PROBLEM) formula = ZelkAsync_add_gf_not_stutter(component, formula);
  HrcNode_ptr hrc = nullptr;
  bool network = false;
  if (problem_builder == nullptr) UTILS_UNREACHABLE();  // set when the zelk package starts
  bool built = problem_builder(spec, component, kind, &hrc, &network);
  if (!built) return false;
  SymbTable_ptr st = ZelkSymbTable_create(env);
  FlatHierarchy_ptr fh = nullptr;
  const bool ok = ErrorMgr_protect(errors, [&] {
    fh = HrcToFlatHierarchy(env, st, hrc, nullptr);
    ZelkFlatHierarchy_drop_empty_sections(env, fh);
    node_ptr context = opt_zelk_old_smv_format(env) || network
                           ? nullptr
                           : CompileFlatten_concat_contexts(env, nullptr,
                                                            ZelkImplementation_get_module_instance_name(env, component));
    Compile_FlattenSexp(st, ZelkNode_remove_nil_context_from_expr(env, formula), context);
  });
  if (fh != nullptr) FlatHierarchy_destroy(fh);
  HrcNode_destroy_recur(hrc);
  ZelkSat_keep_table(env, st);
  return ok;
}
