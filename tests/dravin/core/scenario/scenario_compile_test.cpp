// Scenario compilation and the chart types: name resolution, flattening in
// the process context, the undeclared-name messages, printing in the
// scenario syntax and the single release of shared sequences and charts.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../parser/lumo_fixture.h"
#include "dravin/core/scenario/DravinMSC.h"
#include "dravin/core/scenario/scenarioCompile.h"
#include "dravin/core/scenario/scenarioParser.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/EnvObject.h"
#include "tarvo/core/utils/Olist.h"

namespace {

// Feeds scenario text through the parser and the compiler, then checks the resulting charts
// through their accessors and their printed form. The parser leaves its result in the global
// parsed_scenario_ast, which compile() picks up and hands to the compiler together with owner, an
// object that lives as long as the fixture. A test that gets an extended chart destroys it itself,
// and that one call also releases the charts and sequences below it. The printing test skips the
// compiler and builds its charts by hand.
class ScenarioCompile : public LumoTest {
 protected:
  ScenarioCompile() { owner = EnvObject_create(t.env); }
  ~ScenarioCompile() override { EnvObject_destroy(owner); }

  // The extended chart of a text, or null when reading or compiling failed.
  DravinExtendedMSC_ptr compile(const std::string& text, bool flatten = false)
  {
    DravinExtendedMSC_ptr out = nullptr;
    if (DravinScenarioParser_ReadScenarioFromString(t.env, text.c_str()) != 0) return nullptr;
    // Each read replaces this global, so it is taken right after the read that filled it.
    node_ptr items = parsed_scenario_ast;
    // The compiler reports errors by unwinding, so the call runs inside t.fails. A null result
    // alone does not tell a read failure from a compile failure; tests that care look at the error
    // text.
    if (t.fails([&] { out = dravin_scenario_compile(items, owner, flatten); })) return nullptr;
    return out;
  }
  MasterPrinter_ptr printer() { return (MasterPrinter_ptr)TarvoEnv_get_value(t.env, ENV_WFF_PRINTER); }
  std::string p(node_ptr n) { return printed(n); }
  template <class F>
  std::string to_text(F print)
  {
    char* buf = nullptr;
    size_t len = 0;
    FILE* f = open_memstream(&buf, &len);
    print(f);
    // The stream sets buf and len reliably only on a flush or close, so the string is built after
    // this call. The buffer then belongs to the caller and is freed by hand.
    fclose(f);
    std::string s(buf, len);
    free(buf);
    return s;
  }

  EnvObject_ptr owner;
};

const char* kExample =
    "MS NAME s { INVAR a; {EVENT := e; EVENT_CONDITION := c}; NEXT_EVENT_CONDITION n; INVAR b } IN p;"
    "MS NAME r { INVAR TRUE } IN q;"
    "MSC NAME m1 { s && r && s };"
    "MSC NAME m2 { r };"
    "ABSTRACTION (s) { PREDICATE [1] x > 5; BOUND [2] y }"
    "ESMC NAME e { TRUE; m1; x = 1; m2; FALSE }";

TEST_F(ScenarioCompile, ResolvesNames)
{
  DravinExtendedMSC_ptr e = compile(kExample);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(p(DravinExtendedMSC_get_name(e)), "e");
  // The length counts charts, not conditions: two charts sit between three global conditions, so
  // condition indexes run from 0 to the length inclusive.
  ASSERT_EQ(DravinExtendedMSC_get_length(e), 2);
  EXPECT_EQ(p(DravinExtendedMSC_get_global_condition_i(e, 0)), "TRUE");
  EXPECT_EQ(p(DravinExtendedMSC_get_global_condition_i(e, 1)), "x = 1");
  EXPECT_EQ(p(DravinExtendedMSC_get_global_condition_i(e, 2)), "FALSE");
  DravinMSC_ptr m1 = DravinExtendedMSC_get_msc_i(e, 0);
  DravinMSC_ptr m2 = DravinExtendedMSC_get_msc_i(e, 1);
  EXPECT_EQ(p(DravinMSC_get_name(m1)), "m1");
  EXPECT_EQ(p(DravinMSC_get_name(m2)), "m2");

  // The chart naming s twice holds it once; its processes are DOT(null, context).
  Olist_ptr list = DravinMSC_get_ms_list(m1);
  EXPECT_EQ(Olist_get_size(list), 2);
  Olist_destroy(list);
  NodeMgr_ptr nodes = (NodeMgr_ptr)TarvoEnv_get_value(t.env, ENV_NODE_MGR);
  DravinMessageSequence_ptr seq = nullptr;
  list = DravinMSC_get_ms_list(m1);
  // Finds s by its printed name, so the test does not depend on the order of the list.
  OLIST_FOREACH(list, it)
  {
    auto ms = (DravinMessageSequence_ptr)Oiter_element(it);
    if (p(DravinMessageSequence_get_name(ms)) == "s") seq = ms;
  }
  // Destroying the list leaves its sequences alone, which is why seq is still used below.
  Olist_destroy(list);
  ASSERT_NE(seq, nullptr);
  node_ptr proc = DravinMSC_get_proc_name_for_ms(m1, seq);
  // This compares pointers: the node manager returns the same node for the same type and children.
  EXPECT_EQ(proc, NodeMgr_find_node(nodes, DOT, nullptr, DravinMessageSequence_get_context(seq)));
  EXPECT_EQ(DravinMSC_lookup_name_for_ms(m1, seq), proc);
  EXPECT_EQ(DravinMSC_get_ms(m1, proc), seq);
  // s has one event and r has none, so the longest sequence has length 1.
  EXPECT_EQ(DravinMSC_get_max_length(m1), 1);

  ASSERT_EQ(DravinMessageSequence_get_length(seq), 1);
  EXPECT_EQ(p(DravinMessageSequence_get_invariant_i(seq, 0)), "a");
  // With one event there are two invariants, one before it and one after it, so index 1 is valid
  // although the length is 1.
  EXPECT_EQ(p(DravinMessageSequence_get_invariant_i(seq, 1)), "b");
  EXPECT_EQ(p(DravinMessageSequence_get_event_i(seq, 0)), "e");
  EXPECT_EQ(p(DravinMessageSequence_get_event_condition_i(seq, 0)), "c");
  EXPECT_EQ(p(DravinMessageSequence_get_event_next_condition_i(seq, 0)), "n");
  // The abstraction list holds its items in reverse written order.
  node_ptr abs = DravinMSC_get_abs(m1, seq);
  ASSERT_NE(abs, nullptr);
  EXPECT_EQ(show(abs), "[#8210(2, y), #8208(1, GT(x, 5))]");
  Olist_ptr l2 = DravinMSC_get_ms_list(m2);
  // The abstraction names s, and m2 holds only r, so there is nothing to find.
  EXPECT_EQ(DravinMSC_get_abs(m2, (DravinMessageSequence_ptr)Oiter_element(Olist_first(l2))), nullptr);
  Olist_destroy(l2);
  // Sequences shared by both charts are released once.
  DravinExtendedMSC_destroy(e);
}

TEST_F(ScenarioCompile, FlattensInTheProcessContext)
{
  auto st = (SymbTable_ptr)TarvoEnv_get_value(t.env, ENV_SYMB_TABLE);
  SymbLayer_ptr layer = SymbTable_create_layer(st, "model", SYMB_LAYER_POS_DEFAULT);
  node_ptr proc = t.find(DOT, nullptr, t.atom("p"));
  // Only the names used inside the sequence's conditions are declared. The event go and the global
  // conditions x and y are not, and compilation must still succeed.
  for (const char* v : {"a", "b", "c", "n"})
    SymbLayer_declare_state_var(layer, t.find(DOT, proc, t.atom(v)), SymbType_create(t.env, SYMB_TYPE_BOOLEAN, nullptr));
  DravinExtendedMSC_ptr e = compile(
      "MS NAME s { INVAR a; {EVENT := go; EVENT_CONDITION := next(c)}; NEXT_EVENT_CONDITION n; INVAR b } IN p;"
      "MSC NAME m { s } ESMC NAME e { x; m; y }",
      true);
  ASSERT_NE(e, nullptr) << t.take_err();
  DravinMSC_ptr m = DravinExtendedMSC_get_msc_i(e, 0);
  Olist_ptr list = DravinMSC_get_ms_list(m);
  auto seq = (DravinMessageSequence_ptr)Oiter_element(Olist_first(list));
  Olist_destroy(list);
  EXPECT_EQ(p(DravinMessageSequence_get_invariant_i(seq, 0)), "p.a");
  EXPECT_EQ(p(DravinMessageSequence_get_invariant_i(seq, 1)), "p.b");
  // The context goes to the operand, not around the operator: next(c) becomes next(p.c).
  EXPECT_EQ(p(DravinMessageSequence_get_event_condition_i(seq, 0)), "next(p.c)");
  EXPECT_EQ(p(DravinMessageSequence_get_event_next_condition_i(seq, 0)), "p.n");
  EXPECT_EQ(p(DravinMessageSequence_get_event_i(seq, 0)), "go");
  // Global conditions are never flattened.
  EXPECT_EQ(p(DravinExtendedMSC_get_global_condition_i(e, 0)), "x");
  DravinExtendedMSC_destroy(e);
}

TEST_F(ScenarioCompile, UndeclaredNames)
{
  // In the second text both m and the abstraction refer to the missing s. Expecting only the
  // abstraction message fixes the order: abstractions are resolved before the charts' sequences.
  const std::pair<const char*, const char*> cases[] = {
      {"MSC NAME m { s } ESMC NAME e { TRUE; m; TRUE }", "The MS s needed by the MSC m was not declared!\n"},
      {"MSC NAME m { s } ABSTRACTION (s) { MIRROR [1] x } ESMC NAME e { TRUE; m; TRUE }",
       "The MS s needed by an ABSTRACTION was not declared!\n"},
      {"MS NAME s { INVAR TRUE } IN p; ESMC NAME e { TRUE; m; TRUE }",
       "The MSC m needed by the EMSC e was not declared!\n"},
      {"MS NAME s { INVAR TRUE } IN p; MSC NAME m { s }", "No EMSC defined in the scenario!\n"},
  };
  for (const auto& [text, message] : cases) {
    // Drops error text left from earlier, since the message is compared whole below.
    t.take_err();
    EXPECT_EQ(compile(text), nullptr) << text;
    EXPECT_EQ(t.take_err(), message) << text;
  }
  // An internal error unwinds with status 1 to the recovery point.
  t.take_err();
  EXPECT_EQ(compile("ESMC NAME e { TRUE; m; TRUE } ESMC NAME f { TRUE; m; TRUE }"), nullptr);
  EXPECT_NE(t.take_err().find("*** internal error *** \nThe scenario contains more than one EXTENDED MSC\n"),
            std::string::npos);
}

TEST_F(ScenarioCompile, Printing)
{
  MasterPrinter_ptr pr = printer();
  NodeMgr_ptr nodes = (NodeMgr_ptr)TarvoEnv_get_value(t.env, ENV_NODE_MGR);
  // Gets a name node by parsing a tiny chart and taking the name of its first item. Every call
  // overwrites parsed_scenario_ast.
  auto atom = [&](const char* s) {
    DravinScenarioParser_ReadScenarioFromString(t.env, (std::string("MSC NAME ") + s + " { x }").c_str());
    return car(car(parsed_scenario_ast));
  };
  DravinMessageSequence_ptr s1 = DravinMessageSequence_create(t.env, atom("s1"), atom("p"));
  DravinMessageSequence_append_last_invariant(s1, atom("i"));
  EXPECT_EQ(to_text([&](FILE* f) { DravinMessageSequence_print(s1, pr, f); }), "MS NAME s1{\n\tINVAR i\n} IN p;\n");
  DravinMessageSequence_ptr s2 = DravinMessageSequence_create(t.env, atom("s2"), atom("q"));
  // The arguments are the invariant before the event, the event, its condition and the next-state
  // condition.
  DravinMessageSequence_append_event(s2, atom("i0"), atom("e0"), atom("c0"), atom("n0"));
  DravinMessageSequence_append_event(s2, atom("i1"), atom("e1"), atom("c1"), atom("n1"));
  DravinMessageSequence_append_last_invariant(s2, atom("i2"));
  EXPECT_EQ(DravinMessageSequence_get_length(s2), 2);
  // Valid event indexes are 0 and 1 and valid invariant indexes 0 to 2, so these are the first
  // ones out of range. The death checks run in a child process, so s2 stays usable here.
  EXPECT_DEATH(DravinMessageSequence_get_event_i(s2, 2), "");
  EXPECT_DEATH(DravinMessageSequence_get_invariant_i(s2, 3), "");

  DravinMSC_ptr m = DravinMSC_create(nodes, atom("m"));
  DravinMSC_add_ms(m, s1, DravinMessageSequence_get_context(s1));
  DravinMSC_add_ms(m, s2, DravinMessageSequence_get_context(s2));
  EXPECT_EQ(DravinMSC_get_max_length(m), 2);
  EXPECT_EQ(to_text([&](FILE* f) { DravinMSC_print(m, pr, f); }),
            "MSC NAME m { s1&& s2 };\nMS NAME s1{\n\tINVAR i\n} IN p;\n"
            "MS NAME s2{\n\tINVAR i0;\n\t{EVENT := e0;\n\tEVENT_CONDITION c0};\n\tNEXT_EVENT_CONDITION n0;\n"
            "\tINVAR i1;\n\t{EVENT := e1;\n\tEVENT_CONDITION c1};\n\tNEXT_EVENT_CONDITION n1;\n\tINVAR i2\n} IN q;\n");

  // One chart at two positions: printed twice, released once.
  DravinExtendedMSC_ptr e = DravinExtendedMSC_create(atom("e"));
  DravinExtendedMSC_append_msc(e, atom("g0"), m);
  DravinExtendedMSC_append_msc(e, atom("g1"), m);
  DravinExtendedMSC_append_final_condition(e, atom("g2"));
  std::string text = to_text([&](FILE* f) { DravinExtendedMSC_print(e, pr, f); });
  EXPECT_EQ(text.substr(0, text.find('\n') + 1), "ESMC NAME e{g0;m;g1;m;g2};\n");
  // The second search starts one past the first match, so it succeeds only if the chart is printed
  // twice. With no match at all, npos + 1 wraps to 0 and the search fails too.
  EXPECT_EQ(text.find("MSC NAME m {", text.find("MSC NAME m {") + 1) != std::string::npos, true);
  // This is the test's only release: m, s1 and s2 went over to their containers when added, so
  // destroying them separately would free them twice.
  DravinExtendedMSC_destroy(e);
}

}  // namespace
