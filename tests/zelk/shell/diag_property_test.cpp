// Property diagnosis on the counterexamples of refinement checks (both
// engines, several specifications): every NOT OK proof obligation holds on
// its own counterexample, and zelk_check_ltlspec_on_trace agrees, formula by
// formula, with an explicit lasso evaluator written here on random formulas
// over the ports of the trace's component.
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "tarvo/core/node/compileContexts.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/Problem.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/trace/BaseEvaluator.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "zelk/core/ZelkCmdState.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkDiagProperty.h"
#include "zelk/core/ZelkImplementation.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/prop/ZelkProp.h"
#include "zelk/core/utils/ZelkNode.h"
#include "zelk/shell/zelk_tool_fixture.h"

namespace {

// Explicit evaluation of an LTL formula (flattened over the trace's names)
// on a lasso: positions 0..k-1, the successor of k-1 being the loopback;
// the inputs of a position are those of the step after it; atoms are
// evaluated by the trace evaluator on the position's values.
struct Lasso {
  TarvoEnv_ptr env;
  Trace_ptr trace;
  // One iterator per lasso position. The trace's closing step is not among them but stays in the
  // trace itself, where atom() still reads it.
  std::vector<TraceIter> steps;
  // Successor position of each entry of steps, counted from 0 and of the same length.
  std::vector<int> succ;
  // Set once an atom gives neither TRUE nor FALSE, or a temporal formula has an operator that
  // eval() does not handle. The verdict then means nothing, so callers must test this flag before
  // using it.
  bool undecided = false;

  // The loop argument is a position counted from 0 and must lie below the number of kept steps,
  // because it is used as an index. For a trace of five steps with loop 1, steps keeps four
  // entries and succ becomes 1, 2, 3, 1.
  Lasso(TarvoEnv_ptr e, Trace_ptr t, int loop) : env(e), trace(t)
  {
    TraceIter it;
    TRACE_FOREACH(trace, it) steps.push_back(it);
    steps.pop_back();  // the last step repeats the loopback one
    for (size_t i = 0; i + 1 < steps.size(); ++i) succ.push_back((int)i + 1);
    succ.push_back(loop);
  }
  // Truth of a formula without temporal operators at each position. For every position it builds a
  // table from each symbol, and from NEXT of that symbol, to its value, and lets the trace
  // evaluator work on that table.
  std::vector<bool> atom(node_ptr f)
  {
    auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
    auto exprs = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
    BaseEvaluator_ptr ev = TraceMgr_get_evaluator(TraceMgr_of(env));
    SymbTable_ptr st = Trace_get_symb_table(trace);
    std::vector<bool> r(steps.size());
    for (size_t i = 0; i < steps.size(); ++i) {
      hash_ptr a = new_assoc();
      // Trace_ith_iter counts steps from 1 while succ counts positions from 0, hence the + 1.
      TraceIter cur = steps[i], nx = Trace_ith_iter(trace, (unsigned)succ[i] + 1);
      // For the last position this is the closing step that the constructor dropped from steps, so
      // the inputs of the transition back to the loop are still found. The successor is a kept
      // position, so it too has a step after it.
      TraceIter in = TraceIter_get_next(cur);
      TraceIter in_next = TraceIter_get_next(nx);
      TraceSymbolsIter it;
      node_ptr s;
      // Frozen variables cannot change, so their NEXT value is the current one.
      TRACE_SYMBOLS_FOREACH(trace, TRACE_ITER_F_VARS, it, s)
      {
        insert_assoc(a, s, Trace_step_get_value(trace, cur, s));
        insert_assoc(a, NodeMgr_find_node(nodes, NEXT, s, nullptr), Trace_step_get_value(trace, cur, s));
      }
      TRACE_SYMBOLS_FOREACH(trace, TRACE_ITER_S_VARS, it, s)
      {
        insert_assoc(a, s, Trace_step_get_value(trace, cur, s));
        insert_assoc(a, NodeMgr_find_node(nodes, NEXT, s, nullptr), Trace_step_get_value(trace, nx, s));
      }
      TRACE_SYMBOLS_FOREACH(trace, TRACE_ITER_I_VARS, it, s)
      {
        insert_assoc(a, s, Trace_step_get_value(trace, in, s));
        insert_assoc(a, NodeMgr_find_node(nodes, NEXT, s, nullptr), Trace_step_get_value(trace, in_next, s));
      }
      BaseEvaluator_set_context(ev, st, a);
      node_ptr v = BaseEvaluator_evaluate(ev, f);
      // The evaluator must let go of the table before it is freed.
      BaseEvaluator_set_context(ev, st, nullptr);
      free_assoc(a);
      // Any other value leaves the position false and marks the whole evaluation as undecided.
      if (v == ExprMgr_true(exprs)) r[i] = true;
      else if (v != ExprMgr_false(exprs)) undecided = true;
    }
    return r;
  }
  // Least fixpoint of r = b or (a and r at the successor), starting from all false. A backward
  // sweep settles the straight part, but the loop edge needs further sweeps. With succ 1, 2, 3, 1,
  // a true everywhere and b only at position 1, the first sweep sets positions 1 and 0, the second
  // sets 3 and 2, and the third finds no change. Entries only go from false to true, so it ends.
  std::vector<bool> until(const std::vector<bool>& a, const std::vector<bool>& b)
  {
    std::vector<bool> r(steps.size(), false);
    for (bool changed = true; changed;) {
      changed = false;
      for (size_t k = steps.size(); k-- > 0;) {
        const bool v = b[k] || (a[k] && r[(size_t)succ[k]]);
        if (v != r[k]) {
          r[k] = v;
          changed = true;
        }
      }
    }
    return r;
  }
  // Tells eval() whether it must split a formula. The search stops at names and literals, whose
  // children are not subformulas.
  static bool temporal(node_ptr f)
  {
    if (f == nullptr) return false;
    switch (node_get_type(f)) {
      case OP_GLOBAL: case OP_FUTURE: case OP_NEXT: case UNTIL: case RELEASES: return true;
      case ATOM: case NUMBER: case DOT: case ARRAY: case BIT: return false;
      default: return temporal(car(f)) || temporal(cdr(f));
    }
  }
  // Takes its argument by value because the vector's own flip works in place and returns nothing.
  static std::vector<bool> flip(std::vector<bool> v)
  {
    v.flip();
    return v;
  }
  // Subtrees without temporal operators go whole to atom(), so comparisons and arithmetic never
  // reach the switch; only operators above a temporal one are split here.
  std::vector<bool> eval(node_ptr f)
  {
    const size_t n = steps.size();
    if (!temporal(f)) return atom(f);
    std::vector<bool> r(n);
    switch (node_get_type(f)) {
      case NOT: return flip(eval(car(f)));
      case AND: case OR: case IMPLIES: case IFF: {
        std::vector<bool> a = eval(car(f)), b = eval(cdr(f));
        for (size_t i = 0; i < n; ++i) {
          switch (node_get_type(f)) {
            case AND: r[i] = a[i] && b[i]; break;
            case OR: r[i] = a[i] || b[i]; break;
            case IMPLIES: r[i] = !a[i] || b[i]; break;
            default: r[i] = a[i] == b[i];
          }
        }
        return r;
      }
      case OP_NEXT: {
        std::vector<bool> a = eval(car(f));
        for (size_t i = 0; i < n; ++i) r[i] = a[(size_t)succ[i]];
        return r;
      }
      // F a is computed as TRUE U a.
      case OP_FUTURE: return until(std::vector<bool>(n, true), eval(car(f)));
      // G a is !(TRUE U !a), which keeps until() as the only fixpoint.
      case OP_GLOBAL: return flip(until(std::vector<bool>(n, true), flip(eval(car(f)))));
      case UNTIL: return until(eval(car(f)), eval(cdr(f)));
      // Release is the dual of until: a V b is !(!a U !b).
      case RELEASES: return flip(until(flip(eval(car(f))), flip(eval(cdr(f)))));
      default: undecided = true; return r;
    }
  }
};

struct Case {
  // Path relative to the source folder.
  const char* spec;
  // Options appended as they are to the refinement check.
  const char* engine;
};

const Case kCases[] = {
    {"examples/contracts/pipeline.jov", "-a bdd"}, {"examples/contracts/pipeline.jov", "-a bmc -k 8"},
    {"tests/e2e/zelk/specs/refine_bad.jov", "-a bdd"}, {"tests/e2e/zelk/specs/refine_bad.jov", "-a bmc"},
    {"tests/e2e/zelk/specs/discrete.jov", "-a bdd"},   {"tests/e2e/zelk/specs/levels_bad.jov", "-a bdd"},
    {"tests/e2e/zelk/specs/finite_domains.jov", "-a bdd"}, {"tests/e2e/zelk/specs/inconsistent.jov", "-a bdd"},
    {"tests/e2e/zelk/specs/async_copy.jov", "-a bdd"}, {"tests/e2e/zelk/specs/async_range.jov", "-a bdd"},
};

// Atoms over the component's ports: boolean ports as they are, others
// compared with their smallest value.
std::vector<std::string> port_atoms(TarvoEnv_ptr env, ZelkComponent_ptr c)
{
  std::vector<std::string> atoms;
  ZelkCompSymbIter_ptr it = ZelkCompSymbIter_create(c, ZELK_ITER_INTERFACE, ZELK_KIND_PORT);
  for (; !ZelkCompSymbIter_is_end(it); ZelkCompSymbIter_next(it)) {
    node_ptr s = ZelkCompSymbIter_element(it);
    // The printed name is a C string that this loop owns; the atoms copy it, and it is freed at
    // the end of each turn.
    char* name = Zelk_sprint(env, ZelkNode_uncontextualize_symbol(env, s));
    SymbType_ptr t = SymbTable_get_var_type(ZelkComponent_get_symb_table(c), s);
    // A port whose type is neither boolean nor an enumeration gives no atom, so the result may be
    // empty and the caller must check for that.
    if (t != nullptr && SymbType_is_boolean(t)) {
      atoms.push_back(name);
    } else if (t != nullptr && SymbType_is_enum(t)) {
      char* v = Zelk_sprint(env, car(SymbType_get_enum_type_values(t)));
      atoms.push_back(std::string(name) + " = " + v);
      free(v);
    }
    free(name);
  }
  ZelkCompSymbIter_destroy(it);
  return atoms;
}

// Needs at least one atom, since pick(0) would have an empty range. The depth bounds the nesting,
// and above depth 0 one draw in three still ends in an atom. Every part is put in parentheses, so
// operator precedence plays no role.
std::string random_formula(std::mt19937& rng, const std::vector<std::string>& atoms, int depth)
{
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  if (depth == 0 || pick(3) == 0) return "(" + atoms[(size_t)pick((int)atoms.size())] + ")";
  const char* un[] = {"!", "X", "F", "G"};
  const char* bin[] = {"&", "|", "->", "U", "V"};
  if (pick(2) == 0) return std::string("(") + un[pick(4)] + " " + random_formula(rng, atoms, depth - 1) + ")";
  return "(" + random_formula(rng, atoms, depth - 1) + " " + bin[pick(5)] + " " +
         random_formula(rng, atoms, depth - 1) + ")";
}

TEST(DiagProperty, CounterexamplesAgreeWithAnExplicitLassoEvaluator)
{
  // The fixed seed makes failures repeatable.
  std::mt19937 rng(7);
  int obligations = 0, formulas = 0;
  for (const Case& c : kCases) {
    Tool tool;
    ASSERT_EQ(tool.run("set zelk_discrete_time"), 0);
    ASSERT_EQ(tool.run(std::string("go_zelk -i " ZELK_SOURCE_DIR "/") + c.spec), 0) << tool.take(tool.err);
    tool.run(std::string("zelk_check_refinement -s ") + c.engine);
    tool.take(tool.out);
    tool.take(tool.err);
    auto state = (ZelkCmdState_ptr)TarvoEnv_get_value(tool.env, ZELK_ENV_CMD_STATE);
    ZelkSpec_ptr spec = ZelkCmdState_get_zelk(state);
    TarvoEnv_ptr env = tool.env;
    ZelkPropDbAccessor_ptr db = ZelkPropDb_of(env);
    // These starting values describe an empty range.
    int first = 0, last = -1;
    ProblemDbAccessor_get_indices_range(db, &first, &last);
    // Each failed obligation is satisfied by its own counterexample.
    for (int i = first; i <= last; ++i) {
      ZelkProp_ptr zp = ZelkPropDbAccessor_get_prop_at_index(db, i);
      if (zp == nullptr || ZelkProp_get_category_prop(zp) != ZELK_PROP_PROOF_OBLIGATION ||
          ZelkProp_get_status(zp) != ZELK_PROP_NOT_OK)
        continue;
      Prop_ptr p = ZelkProp_get_prop(zp);
      // A property numbers its trace from 1, the trace manager from 0.
      Trace_ptr t = TraceMgr_get_trace_at_index(TraceMgr_of(env), Prop_get_trace(p) - 1);
      ASSERT_NE(t, nullptr);
      const int loop = Trace_get_first_loopback_from(t, nullptr);
      // Without a loopback the trace is no lasso, so there is nothing to evaluate.
      if (loop < 0) continue;
      ZelkComponent_ptr comp = ZelkProp_get_component(zp);
      EXPECT_EQ(zelk_diag_prop_check_formula_on_trace(spec, comp, p, t, loop, false), 0)
          << c.spec << " " << c.engine << ": obligation " << i << "\n" << tool.take(tool.err);
      // The formula must use the trace's own symbol names, since atom() looks values up by them;
      // flattening under the component's instance name gives that form.
      node_ptr ctx = CompileFlatten_concat_contexts(env, nullptr, ZelkImplementation_get_module_instance_name(env, comp));
      node_ptr flat = Compile_FlattenSexp(Trace_get_symb_table(t),
                                          ZelkNode_remove_nil_context_from_expr(env, Prop_get_expr_core(p)), ctx);
      Lasso w(env, t, loop);
      std::vector<bool> r = w.eval(flat);
      if (!w.undecided) {
        // A formula holds on a trace when it holds at the first position.
        EXPECT_TRUE(r[0]) << c.spec << ": obligation " << i;
      }
      // Counts obligations put to the tool's own check, even those the lasso evaluator left
      // undecided.
      ++obligations;
    }
    // Random formulas over the ports of each trace's component, through the
    // command.
    const int n = TraceMgr_get_size(TraceMgr_of(env));
    // The command takes k counted from 1; the calls by index take k - 1.
    for (int k = 1; k <= n; ++k) {
      Trace_ptr t = TraceMgr_get_trace_at_index(TraceMgr_of(env), k - 1);
      const int loop = Trace_get_first_loopback_from(t, nullptr);
      ZelkComponent_ptr comp = ZelkSpec_get_comp_info_from_trace(spec, k - 1);
      if (loop < 0 || comp == nullptr) continue;
      std::vector<std::string> atoms = port_atoms(env, comp);
      if (atoms.empty()) continue;
      char* cname = ZelkComponent_get_name_as_string(comp);
      node_ptr ctx = CompileFlatten_concat_contexts(env, nullptr, ZelkImplementation_get_module_instance_name(env, comp));
      // Depths cycle through 1, 2 and 3, eight formulas of each.
      for (int round = 0; round < 24; ++round) {
        const std::string f = random_formula(rng, atoms, 1 + round % 3);
        // Empties the output so that the verdict read below comes from this command alone.
        tool.take(tool.out);
        const int rc = tool.run("zelk_check_ltlspec_on_trace -c " + std::string(cname) + " -p \"" + f + "\" -l " +
                                std::to_string(loop) + " " + std::to_string(k));
        const std::string said = tool.take(tool.out);
        const std::string err = tool.take(tool.err);
        if (err.find("language of the trace") != std::string::npos) continue;  // not this trace's names
        ASSERT_EQ(rc, 0) << f << "\n" << err;
        Prop_ptr parsed = Prop_create_from_string(env, f.c_str(), Prop_Ltl);
        node_ptr core = Prop_get_expr(parsed);
        if (node_get_type(core) == CONTEXT) core = cdr(core);
        node_ptr flat = nullptr;
        // An error raised while flattening becomes a false result here, so the test can report the
        // formula that caused it.
        const bool flattened = ErrorMgr_protect(ErrorMgr_of(env), [&] {
          flat = Compile_FlattenSexp(Trace_get_symb_table(t),
                                     ZelkComponent_apply_connection(comp, ZelkNode_remove_nil_context_from_expr(env, core)),
                                     ctx);
        });
        // core points into the parsed property, so this must wait until flattening is done.
        Prop_destroy(parsed);
        ASSERT_TRUE(flattened) << c.spec << " trace " << k << ": " << f << "\n" << said << tool.take(tool.err);
        Lasso w(env, t, loop);
        std::vector<bool> r = w.eval(flat);
        if (w.undecided) continue;
        const bool holds = said.find("is satisfied on trace") != std::string::npos;
        const bool fails = said.find("is not satisfied on trace") != std::string::npos;
        // Neither message contains the other, so exactly one of the two must appear.
        ASSERT_TRUE(holds != fails) << said;
        EXPECT_EQ(holds, (bool)r[0]) << c.spec << " trace " << k << ": " << f << "\n" << said;
        ++formulas;
      }
      // Every skip inside the rounds stays in the inner loop, so the name is still freed here.
      free(cname);
    }
  }
  // Many cases above are skipped; these minimums stop the test from passing with hardly anything
  // compared.
  EXPECT_GE(obligations, 10);
  EXPECT_GE(formulas, 150);
  std::printf("%d obligations, %d formulas checked\n", obligations, formulas);
}

}  // namespace
