// Writing specifications back as contract-language text.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/symb_table/symb_table.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkContract.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/ZelkValidationProp.h"
#include "zelk/core/parser/zelkSymbols.h"
#include "zelk_fixture.h"

namespace {

// Builds specifications in memory, prints them to a temporary file and compares the text with the
// expected contract language. Some tests match the whole output, blank lines included, while
// others search for pieces and so leave the order between pieces open. The later tests first
// transform the specification, turning constraints into behaviour or splitting guarantees, and
// check both the result and that the source is unchanged. The fixture owns the source
// specification and destroys it while the environment is still alive; a converted specification is
// separate and is destroyed by the test that made it.
struct ZelkPrintTest : ::testing::Test {
  // Created in the constructor body, when the environment member is already built and the null
  // initialiser of the pointer has already run.
  ZelkPrintTest() { spec = ZelkSpec_create(t.env); }
  ~ZelkPrintTest() override { ZelkSpec_destroy(spec); }

  // The specification receives the component, so callers use the returned pointer without
  // destroying it.
  ZelkComponent_ptr component(const char* name)
  {
    ZelkComponent_ptr c = ZelkComponent_create(t.env);
    ZelkComponent_set_name(c, t.atom(name));
    ZelkSpec_add_component(spec, c);
    return c;
  }
  // The id is set because refinements name a contract by its id, not by its pointer.
  ZelkContract_ptr add_contract(ZelkComponent_ptr c, const char* id, node_ptr a, node_ptr g)
  {
    ZelkContract_ptr k = ZelkContract_create_from_assertions(t.env, a, g);
    ZelkContract_set_id(k, t.atom(id));
    ZelkComponent_add_contract(c, k);
    return k;
  }
  // The printers write to a FILE, so the text goes through a temporary file that disappears when
  // closed. Reading appends the exact number of bytes returned, in blocks, so output longer than
  // the buffer is kept whole.
  template <typename F>
  std::string capture(F&& print)
  {
    FILE* f = tmpfile();
    print(f);
    fflush(f);
    // Moves back to the start; without it the read would begin where the printing ended and return
    // nothing.
    rewind(f);
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    fclose(f);
    return out;
  }
  std::string spec_text() { return capture([&](FILE* f) { ZelkSpec_print(spec, f); }); }
  std::string comp_text(ZelkComponent_ptr c) { return capture([&](FILE* f) { ZelkComponent_print(c, f); }); }

  ZelkEnv t;
  ZelkSpec_ptr spec = nullptr;
};

// Compares the complete text, so a change in blank lines or in the order of the sections fails
// here too. The REFINEMENT heading is expected even though the component has no subcomponents.
TEST_F(ZelkPrintTest, LeafComponentWithEveryInterfaceItem)
{
  ZelkComponent_ptr c = component("system");
  // A system component already called "system" gets no extra suffix in its heading, unlike Top in
  // the next test.
  ZelkSpec_set_system(spec, c);
  ZelkSpec_set_required_discrete_time(spec);
  t.add_port(c, ZELK_INPUT, "e", t.event_type());
  t.add_port(c, ZELK_OUTPUT, "o", t.boolean_type());
  // A range that starts at 0 is written by its size: 0..2 gives array(3). In the next port the
  // outer range 2..3 stays as it is, while the inner 0..1 becomes array(2).
  t.add_port(c, ZELK_INPUT, "a", t.array_type(0, 2, t.boolean_type()));
  // Another range is written as it is, so that it reads back the same.
  t.add_port(c, ZELK_OUTPUT, "b", t.array_type(2, 3, t.array_type(0, 1, t.boolean_type())));
  ZelkComponent_declare_interface_var(c, t.parameter("n", t.integer_type()));
  ZelkComponent_declare_interface_var(c, t.parameter("m", t.integer_type()));
  // Giving m the value 2 takes it out of the printed interface; n has no value and keeps its
  // PARAMETER line.
  ZelkComponent_add_arch_parameter(c, t.atom("m"), t.num(2));
  ZelkComponent_declare_interface_define(c, t.define("d", t.find(AND, t.atom("o"), t.atom("e"))));
  ZelkContract_ptr k = add_contract(c, "k", t.atom("e"), t.find(OP_FUTURE, t.atom("o")));
  // The contract then prints the assertion's name, A, where it would otherwise print the
  // expression e. The assertion added next supplies the definition of A.
  ZelkContract_set_assumption_with_assertion(k, t.atom("A"), t.atom("e"));
  ZelkComponent_add_ltlspec(c, t.find(LTLSPEC, t.find(EQDEF, t.atom("A"), t.atom("e"))), false);
  EXPECT_EQ(spec_text(),
            "@requires discrete-time\n\n"
            "COMPONENT system\n"
            "INTERFACE\n"
            "INPUT PORT e: event;\n"
            "OUTPUT PORT o: boolean;\n"
            "INPUT PORT a: array(3) of boolean;\n"
            "OUTPUT PORT b: array 2..3 of array(2) of boolean;\n"
            "PARAMETER n: integer;\n"
            "DEFINE d:= (o & e);\n"
            "\n\n"
            "CONTRACT k\nassume:\nA;\nguarantee:\n F o;\n\n"
            "\n"
            "ASSERTION NAME A := e;\n"
            "REFINEMENT\n"
            "\n\n\n");
}

TEST_F(ZelkPrintTest, SystemNameAndRequiresLines)
{
  ZelkComponent_ptr top = component("Top");
  ZelkSpec_set_system(spec, top);
  ZelkSpec_set_required_timed(spec);
  const std::string text = spec_text();
  // Searching backwards from position 0 can match only at the start of the text, so any line
  // printed before the heading makes this fail.
  EXPECT_EQ(text.rfind("COMPONENT Top system\n", 0), 0u) << text;  // no requires line for timed time
}

TEST_F(ZelkPrintTest, RefinementSection)
{
  ZelkComponent_ptr top = component("Top");
  ZelkSpec_set_system(spec, top);
  component("A");
  ZelkComponent_declare_sub(top, t.find(ZELK_SUB, t.atom("s1"), t.atom("A")));
  // Size 2 gives the instances s[0] and s[1], which are written as two ordinary SUB lines.
  ZelkComponent_define_array_var(top, t.atom("s"), t.atom("A"), 2);
  // A parametric entry for the same name s, which has already been instantiated. The output must
  // keep the two instances and leave this array form out.
  node_ptr size3 = t.find(ARRAY_TYPE, t.find(TWODOTS, t.num(0), t.num(2)), t.boolean_type());
  ZelkComponent_add_param_sub(top, t.find(ZELK_PARAM_SUB, t.find(ZELK_SUB_ARRAY, t.find(CONS, t.atom("s"), t.atom("A")), size3)));
  // The upper bound is a name, so r cannot be expanded into instances and is written as array(n).
  node_ptr sizen = t.find(ARRAY_TYPE, t.find(TWODOTS, t.num(0), t.atom("n")), t.boolean_type());
  ZelkComponent_add_param_sub(top, t.find(ZELK_PARAM_SUB, t.find(ZELK_SUB_ARRAY, t.find(CONS, t.atom("r"), t.atom("A")), sizen)));
  t.add_port(top, ZELK_OUTPUT, "o", t.boolean_type());
  ZelkComponent_add_connection(top, t.find(ZELK_CONNECTION, t.atom("o"), t.dot("s1", "x")));
  ZelkComponent_add_constraint(top, t.find(OP_GLOBAL, t.atom("o")));
  add_contract(top, "k", t.atom("o"), t.atom("o"));
  // s2 is not declared as a subcomponent here; printing the refinement needs just the names, and
  // they come out in the order they were added.
  ZelkComponent_add_refinedby(top, t.atom("k"), Set_AddMember(Set_MakeSingleton(t.dot("s1", "c1")), t.dot("s2", "c2")));
  ZelkComponent_set_async(top);
  ZelkComponent_add_init(top, t.atom("o"));
  const std::string text = comp_text(top);
  // Each entry is searched for on its own. Lines inside one entry must be adjacent and in this
  // order, as with the four SUB lines followed by the connection.
  const char* expected_lines[] = {
      "ASYNC REFINEMENT\n",
      "SUB s1: A;\nSUB s[0]: A;\nSUB s[1]: A;\nSUB r: array(n) of A;\nCONNECTION o := s1.x;\n",
      "CONSTRAINT\n G o\n",
      "CONTRACT k REFINEDBY s1.c1, s2.c2;\n",
      "INIT\no\n",
  };
  for (const char* line : expected_lines) EXPECT_NE(text.find(line), std::string::npos) << line << "\n---\n" << text;
  EXPECT_EQ(text.find("SUB s: array"), std::string::npos);  // instantiated: not written as parametric
  // Each contract gives two names, assumption then guarantee, with the component's own contracts
  // before the refining ones: one own and two refining contracts make six names. The caller frees
  // the string.
  char* ids = ZelkComponent_get_contract_ids_as_string(top);
  EXPECT_STREQ(ids, "k.ASSUMPTION,k.GUARANTEE,s1.c1.ASSUMPTION,s1.c1.GUARANTEE,s2.c2.ASSUMPTION,s2.c2.GUARANTEE");
  free(ids);
}

TEST_F(ZelkPrintTest, OperationsAreWrittenAsTheirPorts)
{
  ZelkComponent_ptr c = component("C");
  // The null is an empty parameter list and the return type is void, so the operation needs no
  // data ports, just the call and return events. Being provided makes the call an input and the
  // return an output.
  node_ptr sig = t.find(ZELK_OPERATION, t.atom("op"), t.find(CONS, nullptr, t.find(ZELK_VOID)));
  ZelkOperation_ptr op = ZelkOperation_create(t.env, t.find(ZELK_PROVIDED, sig));
  ZelkComponent_add_operation(c, op);
  ZelkComponent_declare_operation_events(c, op);
  const std::string text = comp_text(c);
  EXPECT_NE(text.find("INPUT PORT op_call: event;\nOUTPUT PORT op_ret: event;\n"), std::string::npos) << text;
  // The ports already stand for the operation, so the text must not also contain an operation
  // declaration.
  EXPECT_EQ(text.find("OPERATION"), std::string::npos);
}

TEST_F(ZelkPrintTest, ValidationPropertiesAndNameLists)
{
  ZelkComponent_ptr c = component("C");
  Olist_ptr ids = Olist_create();
  Olist_append(ids, t.find(DOT, t.atom("k"), t.atom("GUARANTEE")));
  ZelkValidationProp_ptr v = ZelkValidationProp_create(t.env, t.atom("v"), t.atom("C"), ids, t.atom("p"),
                                                       ZELK_VALIDATION_ENTAILMENT);
  EXPECT_EQ(capture([&](FILE* f) { ZelkValidationProp_print(t.env, v, f); }), "ENTAILMENT NAME v := p BY k.GUARANTEE;\n");
  // Consistency has no assertion part; the ids are a list.
  Olist_ptr two = Olist_create();
  Olist_append(two, t.find(DOT, t.atom("k"), t.atom("ASSUMPTION")));
  Olist_append(two, t.find(DOT, t.atom("k"), t.atom("GUARANTEE")));
  ZelkValidationProp_ptr cons = ZelkValidationProp_create(t.env, t.atom("w"), t.atom("C"), two, nullptr,
                                                          ZELK_VALIDATION_CONSISTENCY);
  EXPECT_EQ(capture([&](FILE* f) { ZelkValidationProp_print(t.env, cons, f); }),
            "CONSISTENCY NAME w := k.ASSUMPTION, k.GUARANTEE;\n");
  // This property was handed to no component, so the test destroys it; v is added to c below and
  // is not destroyed here.
  ZelkValidationProp_destroy(cons);
  ZelkComponent_add_ltlspec(c, t.find(LTLSPEC, t.find(EQDEF, t.atom("A1"), t.atom("x"))), false);
  ZelkComponent_add_ltlspec(c, t.find(LTLSPEC, t.find(EQDEF, t.atom("R1"), t.atom("x"))), true);
  // The component has no contracts, so the list holds just the assertion names, whichever flag
  // they were added with.
  char* s = ZelkComponent_get_contract_and_ltlspec_ids_as_string(c);
  EXPECT_STREQ(s, "A1,R1");
  free(s);
  EXPECT_EQ(t.text(ZelkValidationProp_get_global_id(v, t.env)), "C.v");
  // Properties checked in an architecture context are not written.
  ZelkComponent_add_validation_prop(c, v);
  // Printed once before any result is recorded, which shows that the later absence comes from the
  // update and not from the property itself.
  EXPECT_NE(comp_text(c).find("ENTAILMENT NAME v"), std::string::npos);
  ZelkSpec_add_validation_property(spec, v, t.atom("p"), c, 3);
  // The property is found by its global id, C.v. It is still in the component's list afterwards,
  // so what gets printed also depends on this recorded state.
  ZelkSpec_update_property(spec, ZelkValidationProp_get_global_id(v, t.env), 1, -1, true);
  EXPECT_EQ(comp_text(c).find("ENTAILMENT NAME v"), std::string::npos);
}

TEST_F(ZelkPrintTest, ConstraintsBecomeBehaviour)
{
  ZelkComponent_ptr top = component("Top");
  ZelkSpec_set_system(spec, top);
  t.add_port(top, ZELK_INPUT, "i", t.boolean_type());
  t.add_port(top, ZELK_OUTPUT, "o", t.boolean_type());
  // "Always eventually o" cannot be expressed by initial and transition conditions alone, which is
  // why a FAIRNESS section is expected as well.
  ZelkComponent_add_constraint(top, t.find(OP_GLOBAL, t.find(OP_FUTURE, t.atom("o"))));
  ZelkSpec_ptr converted = ZelkSpec_constraint2behaviour(spec);
  ZelkComponent_ptr ctop = ZelkSpec_get_system(converted);
  // The converted component's constraint becomes TRUE, as its meaning has moved into the
  // behaviour; keeping both would state it twice.
  EXPECT_TRUE(ExprMgr_is_true(t.expr(), ZelkComponent_get_constraint(ctop)));
  EXPECT_TRUE(ZelkComponent_has_behaviour(ctop));
  const std::string text = comp_text(ctop);
  // The variable is matched by its prefix, so the test does not depend on how the generated name
  // ends.
  for (const char* piece : {"VAR LTL_0_SPECF_", "INIT\n", "TRANS\n", "FAIRNESS\n"}) {
    EXPECT_NE(text.find(piece), std::string::npos) << piece << "\n---\n" << text;
  }
  EXPECT_EQ(text.find("CONSTRAINT"), std::string::npos);
  // Setting this environment variable prints the converted text for reading by eye; it does not
  // affect the checks.
  if (getenv("ZELK_SHOW_C2B") != nullptr) printf("%s", text.c_str());
  EXPECT_FALSE(ExprMgr_is_true(t.expr(), ZelkComponent_get_constraint(top)));  // the source keeps it
  ZelkSpec_destroy(converted);
}

// Behaviour holds state variables: an input variable of the refinement
// layer is reported and left out.
TEST_F(ZelkPrintTest, ConstraintToBehaviourReportsOtherRefinementSymbols)
{
  ZelkComponent_ptr top = component("Top");
  ZelkSpec_set_system(spec, top);
  t.add_port(top, ZELK_OUTPUT, "o", t.boolean_type());
  SymbTable_ptr st = ZelkComponent_get_symb_table(top);
  // Declared directly in the refinement layer, so that the conversion meets a symbol there which
  // is not a state variable.
  SymbLayer_declare_input_var(SymbTable_get_layer(st, ZELK_REFINEMENT_LAYER), t.top("w"), SymbTablePkg_boolean_type(t.env));
  ZelkComponent_add_constraint(top, t.find(OP_GLOBAL, t.find(OP_FUTURE, t.atom("o"))));
  // Drops earlier messages, so that the text taken after the conversion comes from the conversion
  // alone.
  t.take_err();
  ZelkSpec_ptr converted = ZelkSpec_constraint2behaviour(spec);
  const std::string err = t.take_err();
  EXPECT_NE(err.find("Unmanaged symbol w in ZelkComponent_constraint2behaviour\n"), std::string::npos) << err;
  EXPECT_EQ(comp_text(ZelkSpec_get_system(converted)).find(" w :"), std::string::npos);
  ZelkSpec_destroy(converted);
}

// The behaviour variables declared before the conversion stay declared once;
// only the tableau's variables join them. A component whose constraint is
// TRUE is left as it is.
TEST_F(ZelkPrintTest, ConstraintToBehaviourKeepsEarlierBehaviourVariablesOnce)
{
  ZelkComponent_ptr top = component("Top");
  ZelkSpec_set_system(spec, top);
  t.add_port(top, ZELK_INPUT, "i", t.boolean_type());
  // v is declared as a symbol and, on the next line, also listed as a refinement variable. The
  // conversion can therefore meet it twice and must still declare it once.
  ZelkComponent_declare_symbol(top, t.find(VAR, t.atom("v"), t.boolean_type()));
  ZelkComponent_declare_refinement_var(top, t.find(VAR, t.find(CONS, t.atom("v"), t.boolean_type())));
  ZelkComponent_add_init(top, t.atom("v"));
  ZelkComponent_add_constraint(top, t.find(OP_GLOBAL, t.find(IMPLIES, t.atom("i"), t.atom("v"))));
  ZelkComponent_ptr other = component("Other");
  ZelkComponent_declare_sub(top, t.find(ZELK_SUB, t.atom("o1"), t.atom("Other")));
  t.take_err();
  ZelkSpec_ptr converted = ZelkSpec_constraint2behaviour(spec);
  // Empty output means that v was accepted as a state variable, without the report that an input
  // variable gets in the test above.
  EXPECT_EQ(t.take_err(), "");
  const std::string text = comp_text(ZelkSpec_get_system(converted));
  const size_t first = text.find("VAR v:");
  ASSERT_NE(first, std::string::npos) << text;
  // Starts one character past the first match, so it finds only a second declaration.
  EXPECT_EQ(text.find("VAR v:", first + 1), std::string::npos) << text;
  EXPECT_NE(text.find("VAR LTL_0_SPECF_"), std::string::npos) << text;
  int vars = 0;
  // Counts v in the behaviour itself, since the printed text alone might hide a duplicate. The car
  // of each element is the variable's name, and comparing pointers relies on equal atoms being one
  // shared node.
  for (Oiter it = HrcNode_get_state_variables_iter(ZelkComponent_get_behaviour(ZelkSpec_get_system(converted)));
       !Oiter_is_end(it); it = Oiter_next(it)) {
    vars += car((node_ptr)Oiter_element(it)) == t.atom("v") ? 1 : 0;
  }
  EXPECT_EQ(vars, 1);
  ZelkComponent_ptr cother = ZelkSpec_get_component(converted, t.atom("Other"));
  // Other has no constraint, so neither its converted copy nor the source component may gain a
  // behaviour.
  EXPECT_FALSE(ZelkComponent_has_behaviour(cother));
  EXPECT_FALSE(ZelkComponent_has_behaviour(other));
  ZelkSpec_destroy(converted);
}

TEST_F(ZelkPrintTest, GuaranteeConjunctsSplitIntoContracts)
{
  // A writable array is needed because mkdtemp replaces the trailing X characters in place.
  char dir[] = "/tmp/zelk_split_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  // The split model is written to tmp.jov in the current directory, so the test moves into a
  // private one. The old directory is saved because the change affects the whole process,
  // including later tests.
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir), 0);
  ZelkComponent_ptr top = component("Top");
  ZelkSpec_set_system(spec, top);
  // The guarantee is nested as (a & b) & c, and the split must go through both levels: g becomes
  // g_1, g_2 and g_3 with guarantees a, b and c, each keeping the assumption x.
  add_contract(top, "g", t.atom("x"), t.find(AND, t.find(AND, t.atom("a"), t.atom("b")), t.atom("c")));
  // The refinement has to be repeated for the new contracts, because g no longer exists in the
  // written model; the pieces below check it for g_1 and g_3.
  ZelkComponent_add_refinedby(top, t.atom("g"), Set_MakeSingleton(t.dot("s", "k")));
  // At verbose level 3 the split is told on the contract layer's logger
  // (the standard error stream).
  OptsHandler_set_int_option_value(OptsHandler_of(t.env), "verbose_level", 3);
  // Capturing must begin before the call, since text already sent to standard error cannot be
  // collected afterwards.
  testing::internal::CaptureStderr();
  EXPECT_EQ(ZelkSpec_print_model_tl_contracts_guarantee_conjucts_splitted(spec), 0);
  const std::string log = testing::internal::GetCapturedStderr();
  OptsHandler_set_int_option_value(OptsHandler_of(t.env), "verbose_level", 0);
  EXPECT_NE(log.find("ZelkSpec_print_model_tl_contracts_guarantee_conjucts_splitted: Contract g: splitted in 3 conjucts\n"),
            std::string::npos)
      << log;
  FILE* f = fopen("tmp.jov", "r");
  ASSERT_NE(f, nullptr);
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  fclose(f);
  for (const char* piece : {"CONTRACT g_1\nassume:\nx;\nguarantee:\na;\n", "CONTRACT g_2\nassume:\nx;\nguarantee:\nb;\n",
                            "CONTRACT g_3\nassume:\nx;\nguarantee:\nc;\n", "CONTRACT g_1 REFINEDBY s.k;\n",
                            "CONTRACT g_3 REFINEDBY s.k;\n"}) {
    EXPECT_NE(text.find(piece), std::string::npos) << piece << "\n---\n" << text;
  }
  EXPECT_EQ(Olist_get_size(ZelkComponent_get_contract_list(top)), 1);  // the source is unchanged
  // The file goes first because rmdir removes only an empty directory, and the process leaves the
  // directory before it is deleted.
  remove("tmp.jov");
  ASSERT_EQ(chdir(cwd), 0);
  rmdir(dir);
}

}  // namespace
