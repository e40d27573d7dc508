// The hybrid compiler's steps on whole models: hierarchy, symbols and type
// check. Well-typed models pass; placement, semantics and shape errors
// abort with their message at the offending line; typing problems make the
// check false with the type checker's report.
#include <string>
#include <vector>

#include "dravin/core/compile/DravinCompiler.h"
#include "dravin/core/hrc/DravinHrcNode.h"
#include "dravin/core/network/DravinNetwork.h"
#include "dravin/core/parser/lumo_fixture.h"
#include "dravin/core/prop/DravinProp.h"
#include "dravin/core/utils/dravinNames.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/prob/prob.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"

namespace {

class HybridCompiler : public LumoTest {
 protected:
  // "ok", "ill-typed", or the error output of the step that aborted.
  std::string compile(const std::string& text, bool discrete = false)
  {
    st = (SymbTable_ptr)TarvoEnv_get_value(t.env, ENV_SYMB_TABLE);
    for (const char* name : {"model", "dravin_reserved_symbols_layer"}) {
      SymbLayer_ptr layer = SymbTable_get_layer(st, name);
      if (layer != nullptr) SymbTable_remove_layer(st, layer);
    }
    if (read_model(text) != 0) return "parse error: " + t.take_err();
    DravinCompiler_ptr c = DravinCompiler_create(t.env, discrete, tree);
    bool typed = false;
    t.take_err();
    const bool failed = t.fails([&] {
      DravinCompiler_construct_hierarchy(c);
      DravinCompiler_populate_symbol_table(c);
      typed = DravinCompiler_type_check(c);
    });
    DravinCompiler_destroy(c);
    std::string err = t.take_err();
    if (failed) return err;
    return typed ? "ok" : "ill-typed" + err;
  }
  static std::string at(int line, const char* msg)
  {
    return "\nfile F: line " + std::to_string(line) + ": " + msg + "\n";
  }
  std::string file_of(std::string s)
  {
    for (size_t p; (p = s.find("file F:")) != std::string::npos;) s.replace(p, 7, "file " + dir + "/model.lumo:");
    return s;
  }
  SymbTable_ptr st = nullptr;
};

const char* const kTank =
    "MODULE main\n"
    "VAR t : Tank(2); v : Valve;\n"
    "SYNC t, v EVENTS open, open;\n"
    "WEAK t, v CAN_DO (close, close, level > 1, TRUE) CONDITION (level > 0), on;\n"
    "MODULE Tank(rate)\n"
    "EVENT open, close;\n"
    "VAR level : continuous; mode : {filling, draining};\n"
    "INIT level = 0 & mode = filling\n"
    "INVAR level <= 10 & (mode = filling -> level >= 0)\n"
    "FLOW mode = filling -> der(level) = rate\n"
    "FLOW case mode = draining : der(level) <= -1; TRUE : TRUE; esac\n"
    "TRANS EVENT = open -> next(mode) = filling\n"
    "URGENT mode = filling\n"
    "MODULE Valve\n"
    "EVENT open, close;\n"
    "VAR on : boolean;\n"
    "ASSIGN init(on) := FALSE; next(on) := EVENT = open;\n";

TEST_F(HybridCompiler, WellTypedModelsPass)
{
  EXPECT_EQ(compile(kTank), "ok");
  EXPECT_EQ(compile("MODULE main VAR p : P;\nMODULE P VAR n : 0..3; TRANS next(n) = n", true), "ok");
  // The event variable of a process and the per-process time variables.
  EXPECT_TRUE(SymbTable_is_symbol_var(st, t.find(DOT, t.find(DOT, nullptr, t.atom("p")), t.atom("EVENT"))));
  EXPECT_EQ(compile("MODULE main VAR p : P;\nMODULE P VAR x : continuous; FLOW der(x) = 1"), "ok");
  EXPECT_TRUE(SymbTable_is_symbol_var(st, t.find(DOT, t.find(DOT, nullptr, t.atom("p")), t.atom("time"))));
}

TEST_F(HybridCompiler, PlacementSemanticsAndShapes)
{
  struct Case {
    const char* text;
    bool discrete;
    std::string out;
  } cases[] = {
      {"MODULE main\nVAR x : real;\nFLOW der(x) = 1", true, at(3, "Error, found FLOW declarations in the main node.\n")},
      {"MODULE main\nVAR c : continuous;", false,
       at(2, "Error, found the declaration of a continuous variable in the main node.\n"
             "The main node cannot declare continuous variables.\n")},
      {"MODULE main VAR p : P; q : P;\nMODULE P\nSYNC a, b EVENTS e, e;", false,
       at(3, "Error, found an SYNC or WEAK declaration in the definition of a process.\n"
             "A process cannot declare synchronizations.")},
      {"MODULE main VAR p : P;\nMODULE P VAR c : continuous;", true,
       at(2, "Error, found the declaration of a continuous variable.\n"
             "Continuous variables cannot be used when using the discrete semantic.\n")},
      {"MODULE main VAR p : P;\nMODULE P VAR x : continuous;\nINVAR x != 3", false,
       at(3, "The invariant condition is not a convex formula.\n")},
      {"MODULE main VAR p : P;\nMODULE P VAR x : continuous;\nINVAR !(x <= 3)", false,
       at(3, "The invariant condition is not a convex formula.\n")},
      {"MODULE main VAR p : P;\nMODULE P VAR x : continuous; b : boolean;\nINVAR x <= 3 -> b", false,
       at(3, "The invariant condition is not a convex formula.\n")},
      {"MODULE main VAR p : P;\nMODULE P VAR x : continuous;\nFLOW der(x) != 1", false,
       at(3, "Non-convex expression found in DER formula.\n")},
      {"MODULE main VAR p : P;\nMODULE P VAR x : continuous; b : boolean;\nFLOW der(x) = b", false,
       at(3, "DER expression is not numeric!\n")},
      {"MODULE main VAR p : P;\nMODULE P VAR x : continuous;\nFLOW x > 0 -> der(x) = 1", false,
       at(3, "Unexpected continuous variable in the left-hand side of a FLOW formula.\n")},
      {"MODULE main VAR p : P; q : P;\nSYNC p, q EVENTS go, go\nCONDITION (der(x) = 1), (x = 0);\n"
       "MODULE P EVENT go; VAR x : continuous;", false,
       at(3, "Unexpected DER in a next formula!\n")},
      {"MODULE main VAR p : P;\nMODULE P VAR x : continuous; i : boolean;\nFLOW der(x) = 1 | i", false,
       at(3, "Non-convex expression found in DER formula.\n")},
      // A disjunction at the top of an explicit flow is refused before the
      // mode analysis sees it.
      {"MODULE main VAR p : P;\nMODULE P VAR x : continuous; i : boolean;\nEXPLICIT_FLOW next(x) = x | i", false,
       at(3, "Disjunctive FLOW formulas are not supported: give each mode its flow under its condition "
             "(condition -> flow).\n")},
      // Under a guard, a disjunction of an implicit flow is no convex
      // derivative constraint.
      {"MODULE main VAR p : P;\nMODULE P VAR x : continuous; b : boolean;\nFLOW b -> (der(x) = 1 | der(x) = 2)", false,
       at(3, "Non-convex expression found in DER formula.\n")},
      {"MODULE main VAR p : P;\nMODULE P VAR x : continuous; b : boolean;\nFLOW der(x) = 1 <-> b", false,
       at(3, "Non-convex expression found in DER formula.\n")},
      // A disjunction inside a mode of an explicit flow (the mode analysis
      // ended the program on it).
      {"MODULE main VAR p : P;\nMODULE P VAR x : continuous; y : continuous; b : boolean;\n"
       "EXPLICIT_FLOW b -> (next(x) = x & (next(y) = y | next(y) = 1))", false,
       at(3, "Disjunctive FLOW formulas are not supported: give each mode its flow under its condition "
             "(condition -> flow).\n")},
      {"MODULE main VAR p : P;\nMODULE P IVAR i : boolean; VAR b : boolean;\nINIT b = i", false,
       at(3, "Unexpected input variable in a state formula!\n")},
      {"MODULE main VAR p : P;\nMODULE P VAR x : continuous;\nURGENT x > 1", false,
       at(3, "Unexpected continuous variable in a URGENT formula.\n")},
      {"MODULE main\nEVENT e;", false, at(2, "Error, found EVENT declarations in the main node.")},
      {"MODULE main VAR p : P;\nMODULE P VAR q : Q;\nMODULE Q\nEVENT e;", false,
       at(4, "Error, found an EVENT declarations in a MODULE that does not define a process")},
      {"MODULE main\nVAR time : real;", false, at(2, "multiple declaration of identifier: time")},
      // A name declared twice in one module: without this refusal a variable
      // and an instance of one name pass, and two instances of one name end
      // in an internal error on their time variables.
      {"MODULE main\nVAR p : P;\nVAR p : P;\nMODULE P", false, at(3, "multiple declaration of identifier: p")},
      {"MODULE main\nVAR p : boolean;\nVAR p : P;\nMODULE P", false,
       at(3, "multiple declaration of identifier: p")},
      {"MODULE main\nVAR p : P;\nIVAR p : boolean;\nMODULE P", false,
       at(3, "multiple declaration of identifier: p")},
  };
  for (const Case& c : cases) {
    std::string out = compile(c.text, c.discrete);
    EXPECT_NE(out.find(file_of(c.out).substr(0, file_of(c.out).size() - 1)), std::string::npos)
        << c.text << "\n--- got:\n" << out;
  }
  // Instances the hybrid language has no reading for are internal errors of
  // the declaration walk; a parameter count mismatch names the instance
  // only when actual parameters are missing.
  const struct {
    const char* text;
    std::vector<std::string> out;
  } refused[] = {
      {"MODULE main\nVAR p : process P;\nMODULE P", {"*** internal error *** \ndravin_compiler_add_vars: type = 118\n"}},
      {"MODULE main\nVAR p : array 0..1 of P;\nMODULE P",
       {"*** internal error *** \ndravin_compiler_add_vars: type = 148\n"}},
      {"MODULE main\nVAR p : P(1);\nMODULE P(a, b)", {"While creating instance p", ": line 2: too few actual parameters\n"}},
      {"MODULE main\nVAR p : P(1, 2);\nMODULE P(a)", {": line 2: too many actual parameters\n"}},
  };
  for (const auto& c : refused) {
    std::string out = compile(c.text);
    for (const std::string& piece : c.out) EXPECT_NE(out.find(piece), std::string::npos) << c.text << "\n--- got:\n" << out;
  }
  EXPECT_EQ(compile("MODULE main\nVAR p : P(1, 2);\nMODULE P(a)").find("While creating"), std::string::npos);

  // Passing shapes: a disequality over integers, a guard over discrete
  // variables, a conjunct after a disequality keeps its polarity.
  EXPECT_EQ(compile("MODULE main VAR p : P;\nMODULE P VAR x : continuous; n : integer;\n"
                    "INVAR n != 3 & (n != 0) & (x >= 0)\nFLOW n > 0 -> der(x) = 1"),
            "ok");
  // An explicit flow over a define of comparisons.
  EXPECT_EQ(compile("MODULE main VAR p : P;\nMODULE P VAR x : continuous; b : boolean;\n"
                    "DEFINE mv := next(x) >= x;\nEXPLICIT_FLOW b -> (mv & next(x) <= x + 1)"),
            "ok");
  // The shape checks read der() and the conjuncts of an explicit flow as
  // written: a define that names der() and the inner form of a mode are
  // left to the translation.
  for (const char* text : {"MODULE main VAR p : P;\nMODULE P VAR x : continuous; DEFINE r := der(x);\nTRANS r <= 2",
                           "MODULE main VAR p : P;\nMODULE P VAR x : continuous; DEFINE r := der(x);\nINVAR r <= 2",
                           "MODULE main VAR p : P;\nMODULE P VAR x : continuous; b : boolean;\n"
                           "EXPLICIT_FLOW b -> !(next(x) = x)",
                           "MODULE main VAR p : P;\nMODULE P VAR x : continuous; y : continuous; b : boolean;\n"
                           "EXPLICIT_FLOW b -> (next(x) = x & (next(y) = y xor next(x) = 1))"})
    EXPECT_EQ(compile(text), "ok") << text;
  // Negated names, in main and in a process.
  EXPECT_EQ(compile("MODULE main VAR a : boolean; w : boolean; p : P;\nINVAR w -> !a\n"
                    "MODULE P VAR x : continuous; b : boolean; q.r : boolean;\nINVAR !b & !q.r & x >= 0"),
            "ok");
  // Negated names in invariants: a guard read through a negation, a plain
  // boolean conjunct, a negated parameter.
  EXPECT_EQ(compile("MODULE main VAR h : boolean; p : P(h);\nMODULE P(h) VAR r : boolean; x : continuous;\n"
                    "INVAR (r -> !h) & !r & (!h -> x <= 2)"),
            "ok");
  OptsHandler_register_generic_option(OptsHandler_of(t.env), "_dravin_disable_conv_check", "", false);
  EXPECT_EQ(compile("MODULE main VAR p : P;\nMODULE P VAR x : continuous;\nINVAR x != 3"), "ok");
}

TEST_F(HybridCompiler, TypingProblemsAndReservedEvents)
{
  std::string out = compile("MODULE main VAR p : P; q : P;\nSYNC p, q EVENTS go, jump;\nMODULE P EVENT go;");
  EXPECT_EQ(out.substr(0, 9), "ill-typed");
  EXPECT_NE(out.find("illegal type of SYNC synchronization."), std::string::npos) << out;
  out = compile("MODULE main VAR p : P;\nMODULE P\nEVENT go, stutter;");
  EXPECT_EQ(out.substr(0, 9), "ill-typed") << out;
  EXPECT_NE(out.find(": line 3 : duplicate constants in the enum type of variable 'p.EVENT'"), std::string::npos)
      << out;
  // The time-event value is reserved only in hybrid semantics.
  EXPECT_EQ(compile("MODULE main VAR p : P;\nMODULE P\nEVENT go, timed;", true), "ok");
  EXPECT_EQ(compile("MODULE main VAR p : P;\nMODULE P\nEVENT go, timed;").substr(0, 9), "ill-typed");
  EXPECT_EQ(compile("MODULE main VAR p : P;\nMODULE P VAR b : boolean;\nINIT b + 1").substr(0, 9), "ill-typed");
}

TEST_F(HybridCompiler, HierarchyErrorsAndReservedSymbols)
{
  const struct {
    const char* text;
    std::string out;
  } refused[] = {
      {"MODULE m\nVAR x : boolean;", "\"main\" undefined"},
      {"MODULE main VAR p : P;\nMODULE P VAR q : Q;\nMODULE Q VAR r : P;", ": line 2: module \"P\" is recursively defined"},
      {"MODULE main VAR p : main;", ": line 1: module \"main\" is recursively defined"},
      {"MODULE main VAR p : P;\nMODULE P\nEVENT a;\nEVENT b;", ": line 4: Double definition of EVENT variable!"},
  };
  for (const auto& c : refused) {
    std::string out = compile(c.text);
    EXPECT_NE(out.find(c.out), std::string::npos) << c.text << "\n--- got:\n" << out;
  }
  // One module under two instances with their own parameters, EVENT
  // declarations in different processes: each process gets its time (state)
  // and delta (input) variables in hybrid semantics only.
  const char* const kTwice = "MODULE main VAR p : P(1); q : P(2); r : Q;\nMODULE P(k) EVENT a; VAR x : 0..k;\n"
                             "MODULE Q EVENT b;";
  EXPECT_EQ(compile(kTwice), "ok");
  SymbLayer_ptr reserved = SymbTable_get_layer(st, "dravin_reserved_symbols_layer");
  EXPECT_EQ(SymbLayer_get_state_vars_num(reserved), 3);
  EXPECT_EQ(SymbLayer_get_input_vars_num(reserved), 3);
  EXPECT_TRUE(SymbTable_is_symbol_constant(st, dravin_utils_get_time_event_value(t.env)));
  EXPECT_EQ(compile(kTwice, true), "ok");
  reserved = SymbTable_get_layer(st, "dravin_reserved_symbols_layer");
  EXPECT_EQ(SymbLayer_get_vars_num(reserved), 0);
  EXPECT_FALSE(SymbTable_is_symbol_constant(st, dravin_utils_get_time_event_value(t.env)));
}

// DEFINE and COMPASSION pairs enter the hierarchy as shared conses: a
// COMPASSION pair given twice is one entry (the list skips duplicates), and
// destroying the hierarchy leaves the shared pairs in the node table. The
// grammar reads no COMPASSION, so those sections are put into main's body.
TEST_F(HybridCompiler, DefineAndCompassionPairsAreShared)
{
  ASSERT_EQ(read_model("MODULE main\nVAR a : boolean; b : boolean;\nDEFINE d := a & b; e := a;\n"), 0);
  node_ptr main = nullptr;
  for (node_ptr l = tree; l != nullptr; l = cdr(l)) main = car(l);
  node_ptr a = t.find(DOT, nullptr, t.atom("a")), b = t.find(DOT, nullptr, t.atom("b"));
  for (node_ptr pq : {NodeMgr_cons(t.nodes(), a, b), NodeMgr_cons(t.nodes(), a, b), NodeMgr_cons(t.nodes(), b, a)})
    setcdr(main, NodeMgr_cons(t.nodes(), NodeMgr_new_lined_node(t.nodes(), COMPASSION, pq, nullptr, 4), cdr(main)));
  DravinCompiler_ptr c = DravinCompiler_create(t.env, false, tree);
  ASSERT_FALSE(t.fails([&] { DravinCompiler_construct_hierarchy(c); })) << t.take_err();
  HrcNode_ptr root = HRC_NODE(DravinCompiler_get_hrc_node(c));
  std::vector<node_ptr> pairs;
  for (Oiter it = HrcNode_get_compassion_exprs_iter(root); !Oiter_is_end(it); it = Oiter_next(it))
    pairs.push_back((node_ptr)Oiter_element(it));
  EXPECT_EQ(pairs.size(), 2u);
  for (Oiter it = HrcNode_get_defines_iter(root); !Oiter_is_end(it); it = Oiter_next(it))
    pairs.push_back((node_ptr)Oiter_element(it));
  EXPECT_EQ(HrcNode_get_defines_num(root), 2);
  std::vector<std::pair<node_ptr, node_ptr>> children;
  for (node_ptr pair : pairs) {
    EXPECT_EQ(pair, t.find(CONS, car(pair), cdr(pair)));
    children.emplace_back(car(pair), cdr(pair));
  }
  DravinCompiler_destroy(c);
  for (size_t i = 0; i < pairs.size(); ++i) {
    EXPECT_EQ(car(pairs[i]), children[i].first);
    EXPECT_EQ(cdr(pairs[i]), children[i].second);
    EXPECT_EQ(t.find(CONS, children[i].first, children[i].second), pairs[i]);
  }
}

// The processes of the network (null for main), in network order; empty
// when a step aborted.
TEST_F(HybridCompiler, NetworkProcessesAndEventVariables)
{
  auto processes = [&](const char* text, bool discrete) {
    std::vector<std::string> names;
    st = (SymbTable_ptr)TarvoEnv_get_value(t.env, ENV_SYMB_TABLE);
    for (const char* name : {"model", "dravin_reserved_symbols_layer"}) {
      SymbLayer_ptr layer = SymbTable_get_layer(st, name);
      if (layer != nullptr) SymbTable_remove_layer(st, layer);
    }
    if (read_model(text) != 0) return names;
    DravinCompiler_ptr c = DravinCompiler_create(t.env, discrete, tree);
    const bool failed = t.fails([&] {
      DravinCompiler_construct_hierarchy(c);
      DravinCompiler_populate_symbol_table(c);
      DravinCompiler_create_network(c);
    });
    DravinNetwork_ptr network = DravinCompiler_get_network(c);
    DravinCompiler_destroy(c);
    if (network == nullptr) return names;
    if (!failed) {
      for (DravinNetworkIter it = DravinNetworkIter_get_first(network, DRAVIN_NET_ITER_ALL);
           !DravinNetworkIter_is_end(it); DravinNetworkIter_get_next(&it)) {
        node_ptr name = DravinNetworkProcess_get_name(DravinNetworkIter_get_proc(it));
        names.push_back(name == nullptr ? "main" : printed(name));
      }
    }
    DravinNetwork_destroy(network);
    return names;
  };
  for (bool discrete : {false, true}) {
    EXPECT_EQ(processes("MODULE main VAR b : boolean; n : 0..2;\nTRANS next(b) = !b", discrete),
              std::vector<std::string>{"main"});
    EXPECT_EQ(processes("MODULE main VAR a : P; b : P;\nMODULE P VAR x : boolean; c : Q;\nMODULE Q VAR y : boolean;",
                        discrete),
              (std::vector<std::string>{"main", "a", "b"}));
  }

  // A process without EVENT gets a one-value event variable, also with
  // single-value variables dropped; the option is left as it was.
  OptsHandler_ptr opts = OptsHandler_of(t.env);
  unset_keep_single_value_vars(opts);
  EXPECT_EQ(compile("MODULE main VAR p : P;\nMODULE P VAR n : boolean;"), "ok");
  node_ptr event = t.find(DOT, t.find(DOT, nullptr, t.atom("p")), t.atom("EVENT"));
  ASSERT_TRUE(SymbTable_is_symbol_input_var(st, event));
  SymbType_ptr type = SymbTable_get_var_type(st, event);
  ASSERT_TRUE(SymbType_is_enum(type));
  node_ptr values = SymbType_get_enum_type_values(type);
  ASSERT_NE(values, nullptr);
  EXPECT_EQ(cdr(values), nullptr);
  EXPECT_EQ(car(values), dravin_utils_get_not_time_event_value(t.env));
  EXPECT_FALSE(opt_keep_single_value_vars(opts));
  set_keep_single_value_vars(opts);

  // Reserved names: the time symbol in main, the delta symbol in a process,
  // the stutter-event value as an enumeration value.
  const struct {
    const char* text;
    const char* out;
  } reserved[] = {
      {"MODULE main\nVAR time : boolean;", "multiple declaration of identifier: time"},
      {"MODULE main VAR p : P;\nMODULE P\nVAR delta : boolean;", "multiple declaration of identifier: p.delta"},
      {"MODULE main VAR p : P;\nMODULE P\nVAR m : {a, stutter};", "multiple declaration of identifier: stutter"},
      {"MODULE main\nVAR m : {stutter, b};", "multiple declaration of identifier: stutter"},
  };
  for (const auto& c : reserved) {
    std::string out = compile(c.text);
    EXPECT_NE(out.find(c.out), std::string::npos) << c.text << "\n--- got:\n" << out;
  }
}

}  // namespace

// Sections the grammar does not read but a tree built by hand may hold: the
// compiler refuses ISA, and properties without a hybrid reading.
class HybridCompilerTrees : public HybridCompiler {
 protected:
  // Reads the text and puts `extra` before main's first section.
  std::string run_with(const char* text, node_ptr extra)
  {
    st = (SymbTable_ptr)TarvoEnv_get_value(t.env, ENV_SYMB_TABLE);
    for (const char* name : {"model", "dravin_reserved_symbols_layer"}) {
      SymbLayer_ptr layer = SymbTable_get_layer(st, name);
      if (layer != nullptr) SymbTable_remove_layer(st, layer);
    }
    if (read_model(text) != 0) return "parse error";
    node_ptr main = nullptr;
    for (node_ptr l = tree; l != nullptr; l = cdr(l)) main = car(l);  // main is written first
    setcdr(main, NodeMgr_cons(t.nodes(), extra, cdr(main)));
    DravinCompiler_ptr c = DravinCompiler_create(t.env, false, tree);
    t.take_err();
    const bool failed = t.fails([&] {
      DravinCompiler_construct_hierarchy(c);
      DravinCompiler_populate_symbol_table(c);
      DravinCompiler_create_network(c);
      DravinCompiler_fill_prop_db(c);
    });
    DravinNetwork_ptr network = DravinCompiler_get_network(c);
    DravinCompiler_destroy(c);
    if (network != nullptr) DravinNetwork_destroy(network);
    return failed ? t.take_err() : "ok";
  }
};

TEST_F(HybridCompilerTrees, RefusedSectionsAndPropertyKinds)
{
  node_ptr b = t.find(DOT, nullptr, t.atom("b"));
  struct Case {
    int kind;
    const char* message;
  } cases[] = {
      {ISA, "line 7: ISA declarations are not supported!"},
      {SPEC, "line 7: Unsupported property type!"},
      {PSLSPEC, "line 7: Unsupported property type!"},
      {COMPUTE, "line 7: Unsupported property type!"},
  };
  for (const Case& c : cases) {
    node_ptr extra = NodeMgr_new_lined_node(t.nodes(), c.kind, c.kind == ISA ? t.atom("P") : b, nullptr, 7);
    std::string out = run_with("MODULE main\nVAR b : boolean;\nINVARSPEC b\n", extra);
    EXPECT_NE(out.find(c.message), std::string::npos) << c.kind << ": " << out;
  }
  // Property names: a name given twice fails on the second property; unnamed
  // properties never clash.
  node_ptr unnamed = NodeMgr_new_lined_node(t.nodes(), INVARSPEC, b, nullptr, 7);
  EXPECT_EQ(run_with("MODULE main\nVAR b : boolean;\nINVARSPEC b\nINVARSPEC NAME q := b\n", unnamed), "ok");
  node_ptr named = NodeMgr_new_lined_node(t.nodes(), LTLSPEC, b, t.atom("q"), 7);
  std::string out = run_with("MODULE main\nVAR b : boolean;\nINVARSPEC NAME q := b\n", named);
  EXPECT_NE(out.find("line 3: Redeclaring the same property name twice!"), std::string::npos) << out;
  // The database type checks each property: a formula that is no boolean
  // is refused at its line.
  node_ptr not_boolean = NodeMgr_new_lined_node(
      t.nodes(), INVARSPEC, t.find(PLUS, t.find(DOT, nullptr, t.atom("n")), t.num(1)), nullptr, 7);
  out = run_with("MODULE main\nVAR n : 0..3;\n", not_boolean);
  EXPECT_NE(out.find("is not correct or not well typed"), std::string::npos) << out;
  EXPECT_NE(out.find("line 7: Error creating the property database!"), std::string::npos) << out;
  // The grammar reads instances only in VAR sections.
  for (int kind : {IVAR, FROZENVAR}) {
    node_ptr decl = NodeMgr_new_lined_node(t.nodes(), COLON, t.atom("p"), t.find(MODTYPE, t.atom("P"), nullptr), 7);
    node_ptr extra = NodeMgr_new_lined_node(t.nodes(), kind, NodeMgr_cons(t.nodes(), decl, nullptr), nullptr, 7);
    std::string out = run_with("MODULE main\nVAR b : boolean;\nMODULE P\n", extra);
    EXPECT_NE(out.find("*** internal error *** \ndravin_compiler_add_vars: Instance cannot be declared outside VAR\n"),
              std::string::npos)
        << kind << ": " << out;
  }
}
