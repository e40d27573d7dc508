// Failure-port names and the gate decomposition of collected dependencies.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include <unistd.h>

#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/symb_table.h"
#include "kavri/core/parvend/parvend.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/node.h"
#include "zelk/core/utils/ZelkFailuresUtil.h"
#include "zelk/core/utils/ZelkSymbTable.h"
#include "zelk/core/zelk_fixture.h"

namespace {

struct FailuresUtilTest : ::testing::Test {
  ZelkEnv t;
  node_ptr name(const char* ctx, const char* last) const
  {
    return ZelkFailuresUtil_expr_normalize(t.env, ctx != nullptr ? t.dot(ctx, last) : t.top(last));
  }
  node_ptr op(int type, node_ptr l, node_ptr r = nullptr) const { return t.find(type, l, r); }
  std::vector<std::string> texts(const std::vector<node_ptr>& v) const
  {
    std::vector<std::string> out;
    for (node_ptr n : v) out.push_back(t.text(n));
    return out;
  }
  // The numbered tree of a top event as XML: its gate and event lines without
  // the page attribute.
  std::string tree_of(const ZelkFtaResults& results, node_ptr top) const
  {
    const std::string xml = ::testing::TempDir() + "numbered_ft.xml";
    std::remove(xml.c_str());
    ZelkFailuresUtil_print_hft_ftplus(t.env, results, (::testing::TempDir() + "numbered_").c_str(), top, nullptr,
                                      xml.c_str());
    std::ifstream in(xml);
    std::string lines;
    for (std::string line; std::getline(in, line);) {
      const size_t from = line.find('<');
      if (from == std::string::npos || (line.find("<gate") == std::string::npos && line.find("<event") == std::string::npos)) {
        continue;
      }
      const size_t page = line.find(" page=");
      lines += line.substr(from, page == std::string::npos ? std::string::npos : page - from) + "\n";
    }
    return lines;
  }
};

TEST_F(FailuresUtilTest, FailureSuffixesAndPrefixes)
{
  EXPECT_EQ(t.text(ZelkFailuresUtil_variable_add_fault(t.env, t.dot("sub", "c"), ZELK_FAILURE_O)), "sub.c-FAILURE_O");
  EXPECT_EQ(t.text(ZelkFailuresUtil_variable_add_fault(t.env, t.elem(t.atom("m"), 2), ZELK_FAILURE_O)),
            "m-FAILURE_O[2]");
  node_ptr f = op(OR, t.dot("x", "c-FAILURE_O"), t.dot("y", "d-FAILURE_I"));
  EXPECT_EQ(t.text(ZelkFailuresUtil_expr_add_prefix(t.env, f, t.atom("sys"), false)),
            "(sys.x.c-FAILURE_O | sys.y.d-FAILURE_I)");
  node_ptr main_x_f = op(DOT, t.dot("main", "x"), t.atom("f"));
  EXPECT_EQ(t.text(ZelkFailuresUtil_expr_add_prefix(t.env, main_x_f, t.dot("sys", "a"), true)), "sys.a.x.f");
  EXPECT_EQ(ZelkFailuresUtil_get_failure_port_direction(t.env, "s.c-FAILURE_O"), 1);
  EXPECT_EQ(ZelkFailuresUtil_get_failure_port_direction(t.env, "s.c-FAILURE_I"), 2);
  EXPECT_EQ(ZelkFailuresUtil_get_failure_port_direction(t.env, "s.c"), 0);
}

// Two failure ports that depend on each other (a feedback loop in the
// architecture) are each a gate once, and the decomposition ends: taking
// every occurrence of a name again would go round the loop for ever.
TEST_F(FailuresUtilTest, MutuallyDependentPortsAreDecomposedOnce)
{
  node_ptr top = name("sys", "out-FAILURE_O");
  node_ptr b = name("b", "o-FAILURE_O");
  node_ptr e1 = name("a", "fault1");
  node_ptr e2 = name("b", "fault2");
  std::unordered_map<node_ptr, node_ptr> formulas{{top, op(OR, b, e1)}, {b, op(AND, top, e2)}};
  ZelkFtaGates gates;
  ZelkFailuresUtil_compute_gates(t.env, formulas, top, &gates);
  EXPECT_EQ(texts(gates.gate_list), (std::vector<std::string>{"sys.out-FAILURE_O", "b.o-FAILURE_O"}));
  EXPECT_EQ(texts(gates.basic_list), (std::vector<std::string>{"a.fault1", "b.fault2"}));
}

// A leaf with no formula of its own, below a name that is the whole formula
// of a port, takes the formula of its alias: the port's context with the
// leaf's last name. A leaf with neither is a basic event.
TEST_F(FailuresUtilTest, LeavesWithoutFormulaTakeTheFormulaOfTheirAlias)
{
  node_ptr top = name("sys", "out-FAILURE_O");
  node_ptr inner = name("x", "g-FAILURE_O");
  node_ptr leaf = name("x", "e-FAILURE_O");
  node_ptr alias = name("sys", "e-FAILURE_O");
  node_ptr k = name("a", "k"), f = name("z", "f");
  std::unordered_map<node_ptr, node_ptr> formulas{{top, inner}, {inner, op(OR, leaf, f)}, {alias, k}};
  ZelkFtaGates gates;
  ZelkFailuresUtil_compute_gates(t.env, formulas, top, &gates);
  EXPECT_EQ(texts(gates.gate_list), (std::vector<std::string>{"sys.out-FAILURE_O", "x.g-FAILURE_O", "x.e-FAILURE_O"}));
  EXPECT_EQ(t.text(gates.gates.at(leaf)), "a.k");
  EXPECT_EQ(texts(gates.basic_list), (std::vector<std::string>{"z.f"}));
}

// Of two ports with one formula, the alias comes from the one stored last.
TEST_F(FailuresUtilTest, AliasOfTheLastPortWithTheFormula)
{
  node_ptr top = name("sys", "out-FAILURE_O");
  node_ptr other = ZelkFailuresUtil_expr_normalize(t.env, op(DOT, t.dot("w", "y"), t.atom("o-FAILURE_O")));
  node_ptr inner = name("x", "g-FAILURE_O");
  node_ptr leaf = name("x", "e-FAILURE_O");
  node_ptr alias = name("sys", "e-FAILURE_O");
  for (bool other_last : {true, false}) {
    ZelkFtaResults results;
    if (!other_last) results.store(other, nullptr, inner);
    results.store(top, nullptr, inner);
    if (other_last) results.store(other, nullptr, inner);
    results.store(inner, nullptr, leaf);
    results.store(alias, nullptr, name("a", "k"));
    t.take_out();
    ZelkFailuresUtil_print_hft(t.env, results, "", top, false, nullptr);
    // w.y.o-FAILURE_O has three names, x.e-FAILURE_O two: no alias.
    EXPECT_EQ(t.take_out(), other_last ? "\n\nIntermediate Event: sys.out-FAILURE_O := x.g-FAILURE_O;\n"
                                         "Intermediate Event: x.g-FAILURE_O := x.e-FAILURE_O;\n"
                                         "\n"
                                         "Basic Fault:        x.e-FAILURE_O;\n"
                                       : "\n\nIntermediate Event: sys.out-FAILURE_O := x.g-FAILURE_O;\n"
                                         "Intermediate Event: x.g-FAILURE_O := x.e-FAILURE_O;\n"
                                         "Intermediate Event: x.e-FAILURE_O := a.k;\n"
                                         "\n");
  }
}

// The numbered tree of a top event, as its XML lines without the page
// attribute. A dependency that is not a disjunction of conjunctions is drawn
// by the cut sets of its disjunctive normal form (taking the operands of the
// first disjunction below the top, b and c of a & (b | c), would draw a tree
// that fails without a).
TEST_F(FailuresUtilTest, NumberedTreesOfTopEvents)
{
  node_ptr top = name("sys", "out-FAILURE_O");
  node_ptr gate = name("b", "o-FAILURE_O");
  node_ptr a = name("a", "f"), b = name("b", "f"), c = name("c", "f"), d = name("d", "f");
  struct Case {
    std::vector<std::pair<node_ptr, node_ptr>> formulas;
    const char* tree;
  } cases[] = {
      {{{top, op(OR, a, op(AND, gate, c))}, {gate, d}},
       "<gate type=\"OR\" name=\"G1\" description=\"sys.out-FAILURE_O\"\n"
       "<event name=\"E3\" description=\"a.f\"/>\n"
       "<gate type=\"AND\" name=\"G2\" description=\"(b.o-FAILURE_O &amp; c.f)\"\n"
       "<gate type=\"OR\" name=\"G4\" description=\"b.o-FAILURE_O\"\n"
       "<event name=\"E6\" description=\"d.f\"/>\n"
       "<event name=\"E5\" description=\"c.f\"/>\n"},
      {{{top, op(AND, a, op(OR, b, c))}},
       "<gate type=\"OR\" name=\"G1\" description=\"sys.out-FAILURE_O\"\n"
       "<gate type=\"AND\" name=\"G2\" description=\"(a.f &amp; b.f)\"\n"
       "<event name=\"E4\" description=\"a.f\"/>\n"
       "<event name=\"E5\" description=\"b.f\"/>\n"
       "<gate type=\"AND\" name=\"G3\" description=\"(a.f &amp; c.f)\"\n"
       "<event name=\"E6\" description=\"a.f\"/>\n"
       "<event name=\"E7\" description=\"c.f\"/>\n"},
      // A negated name in a cut set gives an event named after the name.
      {{{top, op(OR, op(AND, a, op(NOT, b)), c)}},
       "<gate type=\"OR\" name=\"G1\" description=\"sys.out-FAILURE_O\"\n"
       "<event name=\"E3\" description=\"c.f\"/>\n"
       "<gate type=\"AND\" name=\"G2\" description=\"(a.f &amp; !b.f)\"\n"
       "<event name=\"E4\" description=\"a.f\"/>\n"
       "<event name=\"E5\" description=\"b.f\"/>\n"},
  };
  for (const Case& k : cases) {
    ZelkFtaResults results;
    for (auto& [port, f] : k.formulas) results.store(port, nullptr, f);
    EXPECT_EQ(tree_of(results, top), k.tree);
  }
}

// The parts of a formula: its disjuncts (the OR chains met first, in every
// operand of another operator) and all its leaves.
TEST_F(FailuresUtilTest, DisjunctsAndLeavesOfFormulas)
{
  node_ptr a = name("a", "f"), b = name("b", "f"), c = name("c", "f"), d = name("d", "f");
  node_ptr T = t.find(TRUEEXP), F = t.find(FALSEEXP);
  struct Case {
    node_ptr formula;
    std::vector<std::string> disjuncts, leaves;
  } cases[] = {
      {op(OR, a, op(AND, b, c)), {"a.f", "(b.f & c.f)"}, {"a.f", "b.f", "c.f"}},
      {op(OR, op(OR, a, b), op(NOT, c)), {"a.f", "b.f", "!c.f"}, {"a.f", "b.f", "c.f"}},
      {op(AND, op(OR, a, b), op(OR, c, d)), {"a.f", "b.f", "c.f", "d.f"}, {"a.f", "b.f", "c.f", "d.f"}},
      {op(OR, T, F), {"TRUE", "FALSE"}, {"TRUE", "FALSE"}},
      {op(AND, a, op(NOT, b)), {}, {"a.f", "b.f"}},
      {a, {}, {"a.f"}},
      {T, {}, {"TRUE"}},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(texts(get_all_subtrees(k.formula, OR)), k.disjuncts) << t.text(k.formula);
    EXPECT_EQ(texts(get_all_subtrees(k.formula, ZELK_SUBTREES_ANY)), k.leaves) << t.text(k.formula);
  }
}

// Trees of top events whose formula has no disjunction, and of a top event
// with no formula at all.
TEST_F(FailuresUtilTest, TreesOfFormulasWithoutDisjunction)
{
  node_ptr top = name("sys", "out-FAILURE_O");
  node_ptr gate = name("b", "o-FAILURE_O");
  node_ptr a = name("a", "f"), b = name("b", "f"), c = name("c", "f");
  struct Case {
    std::vector<std::pair<node_ptr, node_ptr>> formulas;
    const char* tree;
    const char* out;
  } cases[] = {
      // A constant is the one disjunct: an AND gate over it.
      {{{top, t.find(TRUEEXP)}},
       "<gate type=\"OR\" name=\"G1\" description=\"sys.out-FAILURE_O\"\n"
       "<gate type=\"AND\" name=\"G2\" description=\"TRUE\"\n"
       "<event name=\"E3\" description=\"TRUE\"/>\n",
       "FT+ generated: sys.out-FAILURE_O\n"},
      {{{top, t.find(FALSEEXP)}},
       "<gate type=\"OR\" name=\"G1\" description=\"sys.out-FAILURE_O\"\n"
       "<gate type=\"AND\" name=\"G2\" description=\"FALSE\"\n"
       "<event name=\"E3\" description=\"FALSE\"/>\n",
       "FT+ generated: sys.out-FAILURE_O\n"},
      // A basic event alone is an event of the top gate; a gate alone an AND
      // gate over its OR gate.
      {{{top, a}},
       "<gate type=\"OR\" name=\"G1\" description=\"sys.out-FAILURE_O\"\n"
       "<event name=\"E2\" description=\"a.f\"/>\n",
       "FT+ generated: sys.out-FAILURE_O\n"},
      {{{top, gate}, {gate, op(OR, a, b)}},
       "<gate type=\"OR\" name=\"G1\" description=\"sys.out-FAILURE_O\"\n"
       "<gate type=\"AND\" name=\"G2\" description=\"b.o-FAILURE_O\"\n"
       "<gate type=\"OR\" name=\"G3\" description=\"b.o-FAILURE_O\"\n"
       "<event name=\"E4\" description=\"a.f\"/>\n"
       "<event name=\"E5\" description=\"b.f\"/>\n",
       "FT+ generated: sys.out-FAILURE_O\n"},
      // A conjunction is one AND gate, described as it stands.
      {{{top, op(AND, a, op(AND, b, c))}},
       "<gate type=\"OR\" name=\"G1\" description=\"sys.out-FAILURE_O\"\n"
       "<gate type=\"AND\" name=\"G2\" description=\"(a.f &amp; (b.f &amp; c.f))\"\n"
       "<event name=\"E3\" description=\"a.f\"/>\n"
       "<event name=\"E4\" description=\"b.f\"/>\n"
       "<event name=\"E5\" description=\"c.f\"/>\n",
       "FT+ generated: sys.out-FAILURE_O\n"},
      // No formula for the top event: its gate has the one child FALSE.
      {{{gate, a}},
       "<gate type=\"OR\" name=\"G1\" description=\"sys.out-FAILURE_O\"\n"
       "<event name=\"false\" description=\"false\"/>\n",
       "WARNING: sys.out-FAILURE_O not found\n"},
  };
  for (const Case& k : cases) {
    ZelkFtaResults results;
    for (auto& [port, f] : k.formulas) results.store(port, nullptr, f);
    t.take_out();
    EXPECT_EQ(tree_of(results, top), k.tree);
    EXPECT_EQ(t.take_out(), k.out);
  }
}

// The events of a top event as text and as an SMV model: gates in the order
// found (an alias-free leaf without formula is a basic event), then the basic
// events in the order met.
TEST_F(FailuresUtilTest, EventsAsTextAndModel)
{
  node_ptr top = name("sys", "out-FAILURE_O");
  node_ptr gate = name("b", "o-FAILURE_O");
  node_ptr a = name("a", "f"), c = name("c", "f");
  ZelkFtaResults results;
  results.store(top, nullptr, op(OR, a, op(AND, gate, c)));
  results.store(gate, nullptr, op(AND, c, a));
  const std::string prefix = ::testing::TempDir() + "events_";
  t.take_out();
  ZelkFailuresUtil_print_hft(t.env, results, prefix.c_str(), top, true, nullptr);
  EXPECT_EQ(t.take_out(),
            "\n\nIntermediate Event: sys.out-FAILURE_O := (a.f | (b.o-FAILURE_O & c.f));\n"
            "Intermediate Event: b.o-FAILURE_O := (c.f & a.f);\n"
            "\n"
            "Basic Fault:        a.f;\n"
            "Basic Fault:        c.f;\n");
  std::ifstream in(prefix + "model.smv");
  std::stringstream model;
  model << in.rdbuf();
  EXPECT_EQ(model.str(),
            "MODULE main\n DEFINE\n"
            "  sys.out-FAILURE_O := (a.f | (b.o-FAILURE_O & c.f));\n"
            "  b.o-FAILURE_O := (c.f & a.f);\n"
            "VAR\n"
            "  a.f : boolean;\n"
            "  c.f : boolean;\n");
}

// A model file that cannot be created ends the program with its message,
// as an internal error.
TEST_F(FailuresUtilTest, UncreatableModelFileEndsTheProgram)
{
  ZelkFtaResults results;
  node_ptr top = name("sys", "out-FAILURE_O");
  results.store(top, nullptr, name("a", "f"));
  const std::string prefix = ::testing::TempDir() + "no_such_dir/x-";
  auto on_stderr = [&] {
    StreamMgr_set_error_stream((StreamMgr_ptr)TarvoEnv_get_value(t.env, ENV_STREAM_MANAGER), stderr);
  };
  // The message goes to the standard output: the child's is its error stream.
  EXPECT_EXIT((dup2(2, 1), on_stderr(), ZelkFailuresUtil_print_hft(t.env, results, prefix.c_str(), top, true, nullptr)),
              ::testing::ExitedWithCode(4), "Unable to create file .*no_such_dir/x-model.smv");
}

// The history variable of a fault mode is new in the mode's context: the
// fresh name the counter gives may be the predicate of another mode of the
// same fault model there (stuck_at_0 with the counter at 3 gives
// stuck_at_03, the name of a mode stuck_at_03).
TEST_F(FailuresUtilTest, HistoryVariableIsNewInItsContext)
{
  SymbTable_ptr st = ZelkSymbTable_create(t.env);
  SymbLayer_ptr layer = SymbTable_create_layer(st, "model", SYMB_LAYER_POS_BOTTOM);
  const std::string probe = t.text(SymbTable_get_fresh_symbol_name(st, "probe_"));
  const int next = std::stoi(probe.substr(6)) + 1;
  node_ptr taken = ZelkFailuresUtil_expr_normalize(t.env, t.dot("fm", ("stuck_at_0" + std::to_string(next)).c_str()));
  SymbLayer_declare_state_var(layer, taken, SymbTablePkg_boolean_type(t.env));
  node_ptr h = ZelkFailuresUtil_get_new_hvar(t.env, st, ZelkFailuresUtil_expr_normalize(t.env, t.dot("fm", "stuck_at_0")));
  EXPECT_NE(h, taken);
  EXPECT_EQ(t.text(h).rfind("fm.stuck_at_0", 0), 0u) << t.text(h);
  EXPECT_TRUE(SymbTable_is_symbol_state_var(st, h));
  ZelkSymbTable_destroy(st);
}

// The encodings of a fault-tree computation leave the session's SMT package
// running: shutting it down at their end would drop the session's SMT
// options with it (trux_constant_array_expand_type set to 1 would read back
// unregistered, and then as its default once the package starts again).
TEST_F(FailuresUtilTest, EncodersLeaveTheSessionsSmtPackageRunning)
{
  Parvend_init(t.env);
  OptsHandler_ptr opts = OptsHandler_of(t.env);
  ASSERT_TRUE(OptsHandler_set_option_value(opts, "trux_constant_array_expand_type", "1"));
  void* session_table = TarvoEnv_has_value(t.env, ENV_SYMB_TABLE) ? TarvoEnv_get_value(t.env, ENV_SYMB_TABLE) : nullptr;
  SymbTable_ptr st = ZelkSymbTable_create(t.env);
  SymbTable_create_layer(st, "model", SYMB_LAYER_POS_BOTTOM);
  ZelkFailuresUtil_init_encoders(t.env, st);
  ZelkFailuresUtil_deinit_encoders(t.env, st);
  EXPECT_TRUE(TarvoEnv_get_flag(t.env, PARVEND_INITIALIZED));
  ASSERT_TRUE(OptsHandler_is_option_registered(opts, "trux_constant_array_expand_type"));
  EXPECT_TRUE(OptsHandler_get_bool_option_value(opts, "trux_constant_array_expand_type"));
  if (session_table != nullptr) {
    TarvoEnv_set_or_replace_value(t.env, ENV_SYMB_TABLE, session_table);
  } else {
    TarvoEnv_remove_value(t.env, ENV_SYMB_TABLE);
  }
  ZelkSymbTable_destroy(st);
}

}  // namespace
