// Refinement proof obligations: their formulas on small specifications,
// their property names, and the obligation files read back by the model
// reader.
#include "zelk/core/ZelkRefinement.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/Logger.h"
#include "zelk/core/ZelkEnvKeys.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "zelk/core/utils/ZelkSymbTable.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "zelk/core/RefinementChecker.h"
#include "zelk/core/ZelkCompile.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkContract.h"
#include "zelk/core/ZelkOpt.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/parser/zelkParser.h"
#include "zelk/core/utils/ZelkNode.h"
#include "zelk/core/zelk_fixture.h"

namespace {

// Drops spaces and line ends, so that expected formulas do not depend on how the printer lays them
// out: "(G x)" compares as "(Gx)".
std::string squeeze(std::string s)
{
  std::string out;
  for (char ch : s)
    if (ch != ' ' && ch != '\n') out += ch;
  return out;
}

// Sys passes x through s1 and then s2 to y, and contract c rests on contract d of both parts. The
// contract free has no REFINEDBY line, which gives the tests a contract with nothing below it.
const char* const kSpec = R"(
COMPONENT Sys system
 INTERFACE
  INPUT PORT x : boolean;
  OUTPUT PORT y : boolean;
  CONTRACT c assume : always x; guarantee : always y;
  CONTRACT free assume : TRUE; guarantee : TRUE;
 REFINEMENT
  SUB s1 : Part;
  SUB s2 : Part;
  CONNECTION s1.i := x;
  CONNECTION s2.i := s1.o;
  CONNECTION y := s2.o;
  CONTRACT c REFINEDBY s1.d, s2.d;
COMPONENT Part
 INTERFACE
  INPUT PORT i : boolean;
  OUTPUT PORT o : boolean;
  CONTRACT d assume : always i; guarantee : always o;
)";

struct RefinementTest : ::testing::Test {
  RefinementTest()
  {
    OptsHandler_set_bool_option_value(OptsHandler_of(t.env), ZELK_DISCRETE_TIME, true);
    int read = 1;
    EXPECT_FALSE(t.fails([&] { read = ZelkParser_ReadJOVFromString(t.env, kSpec, false); }));
    EXPECT_EQ(read, 0);
    // The parser leaves its result in the global zelk_parsed, so compiling has to follow the read.
    // The fatal ASSERT checks of googletest cannot be used in a constructor, hence EXPECT.
    spec = ZelkCompile_compile_with_assignments(ZelkSpec_create(t.env), zelk_parsed, nullptr);
    EXPECT_NE(spec, nullptr) << t.take_err();
    sys = ZelkSpec_get_system_component(spec);
    c = ZelkComponent_get_contract(sys, t.atom("c"));
  }
  ~RefinementTest() override
  {
    if (spec != nullptr) ZelkSpec_destroy(spec);
  }
  ZelkEnv t;
  ZelkSpec_ptr spec = nullptr;
  ZelkComponent_ptr sys = nullptr;
  ZelkContract_ptr c = nullptr;
};

TEST_F(RefinementTest, ObligationsConjoinTheRightGuaranteesAndAssumptions)
{
  // The caller owns this list and gives it back with ZelkRefinement_destroy_subcontracts. Its
  // contracts carry the instance in their id, and the check below accepts either order, so later
  // steps must not assume which comes first.
  Olist_ptr subs = ZelkRefinement_get_subcontracts_contextualized(spec, sys, c);
  ASSERT_EQ(Olist_get_size(subs), 2);
  ZelkContract_ptr first = (ZelkContract_ptr)Oiter_element(Olist_first(subs));
  ZelkContract_ptr second = (ZelkContract_ptr)Oiter_element(Oiter_next(Olist_first(subs)));
  const std::string id1 = t.text(ZelkContract_get_id(first)), id2 = t.text(ZelkContract_get_id(second));
  EXPECT_TRUE((id1 == "s1.d" && id2 == "s2.d") || (id1 == "s2.d" && id2 == "s1.d")) << id1 << " " << id2;

  // Implementation: both normalised guarantees, not (A -> G), connections
  // applied (y is s2.o, s1.i is x).
  const std::string imp = squeeze(t.text(ZelkRefinement_build_PO_implementation(spec, sys, c, nullptr, subs)));
  // Each contract is normalised to !(A)|G. For s1.d, s1.i := x turns the assumption into Gx,
  // giving !(Gx)|Gs1.o; for s2.d, s2.i := s1.o gives !(Gs1.o)|Gs2.o. Contract c comes last and
  // negated, so a trace that satisfies the whole formula is a counterexample to the refinement.
  EXPECT_NE(imp.find("(!(Gx)|Gs1.o)"), std::string::npos) << imp;
  EXPECT_NE(imp.find("(!(Gs1.o)|Gs2.o)"), std::string::npos) << imp;
  EXPECT_NE(imp.find("&!(!(Gx)|Gs2.o))"), std::string::npos) << imp;
  EXPECT_EQ(imp.find("y"), std::string::npos) << imp;

  // Environment of s2.d: the guarantee of s1.d, A, and not s2's assumption.
  ZelkContract_ptr s2 = id2 == "s2.d" ? second : first;
  // (s2.i is s1.o)
  const std::string env = squeeze(t.text(ZelkRefinement_build_PO_environment(spec, sys, c, s2, nullptr, subs)));
  // Gx and !(Gx)|Gs1.o together force Gs1.o, which the last part denies. The formula therefore has
  // no model, which means that s2 does get the input it assumes.
  EXPECT_EQ(env, "(((!(Gx)|Gs1.o)&Gx)&!(Gs1.o))");

  EXPECT_EQ(t.text(ZelkRefinement_construct_proof_oblig_name_prop(spec, sys, c, nullptr, nullptr, ZELK_PO_IMPLEMENTATION)),
            "Sys.c_imp");
  EXPECT_EQ(t.text(ZelkRefinement_construct_proof_oblig_name_prop(spec, sys, c, s2, nullptr, ZELK_PO_ENVIRONMENT)),
            "Sys.c_env_s2.d");
  // A quoted contract name keeps its quotes around the whole name.
  const node_ptr c_id = ZelkContract_get_id(c);
  ZelkContract_set_id(c, t.atom("\"my c\""));
  // The suffix goes inside the closing quote, so the result is still one quoted name after the
  // component: "my c" becomes "my c_imp".
  EXPECT_EQ(t.text(ZelkRefinement_construct_proof_oblig_name_prop(spec, sys, c, nullptr, nullptr, ZELK_PO_IMPLEMENTATION)),
            "Sys.\"my c_imp\"");
  EXPECT_EQ(t.text(ZelkRefinement_construct_proof_oblig_name_prop(spec, sys, c, s2, nullptr, ZELK_PO_ENVIRONMENT)),
            "Sys.\"my c_env_s2.d\"");
  ZelkContract_set_id(c, c_id);
  ZelkRefinement_destroy_subcontracts(subs);

  // A contract without refinement has no subcontracts; its implementation
  // obligation is not (A -> G) alone.
  ZelkContract_ptr free = ZelkComponent_get_contract(sys, t.atom("free"));
  subs = ZelkRefinement_get_subcontracts_contextualized(spec, sys, free);
  EXPECT_TRUE(Olist_is_empty(subs));
  // With no subcontracts to conjoin and both sides of free TRUE, the obligation is not (TRUE ->
  // TRUE), which must come out as the constant FALSE.
  EXPECT_TRUE(ExprMgr_is_false(t.expr(), ZelkRefinement_build_PO_implementation(spec, sys, free, nullptr, subs)));
  ZelkRefinement_destroy_subcontracts(subs);
}

TEST_F(RefinementTest, ObligationFilesAreNumberedNeverOverwrittenAndReadBack)
{
  // mkdtemp writes the chosen name over the X's, so tmpl must be a writable array and base can be
  // built only after the call.
  char tmpl[] = "/tmp/zelk_po_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string base = std::string(tmpl) + "/out";
  RefinementChecker_ptr checker = RefinementChecker_create(spec);
  RefinementChecker_set_output(checker, base.c_str());
  RefinementChecker_set_jov(checker, "model.jov");
  EXPECT_FALSE(t.fails([&] { RefinementChecker_dump_specification(checker); })) << t.take_err();
  const std::string err = t.take_err();
  // Contract c gives one implementation obligation and one environment obligation for each of s1.d
  // and s2.d, so the files are numbered 1 to 3.
  for (int i = 1; i <= 3; ++i) {
    const std::string file = base + "_" + std::to_string(i) + ".smv";
    EXPECT_NE(err.find("Written file " + file), std::string::npos) << err;
    // The model reader takes the file and flattens it (in an environment
    // of its own).
    ZelkEnv fresh;
    Parser_Init(fresh.env);
    // cmps is global, so the old structure is kept aside while each file is read into a new one.
    // The new one must be released before saved is put back; the other way round, the old
    // structure would be the one released.
    cmp_struct_ptr saved = cmps;
    cmps = cmp_struct_init();
    int res = 1;
    EXPECT_FALSE(fresh.fails([&] { res = Parser_ReadSMVFromFile(fresh.env, file.c_str()); })) << file;
    EXPECT_EQ(res, 0) << file << fresh.take_err();
    EXPECT_EQ(CompileFlatten_flatten_smv(fresh.env, true), 0) << file << fresh.take_err();
    cmp_struct_quit(cmps);
    cmps = saved;
    Parser_Quit(fresh.env);
  }
  struct stat info;
  EXPECT_NE(stat((base + "_4.smv").c_str(), &info), 0);  // one implementation, two environments

  // A second run would overwrite: refused.
  EXPECT_TRUE(t.fails([&] { RefinementChecker_dump_specification(checker); }));
  EXPECT_NE(t.take_err().find("will not overwrite"), std::string::npos);
  RefinementChecker_destroy(checker);
  // The files go only now, because the refusal check above needs them in place, and before rmdir,
  // which removes only an empty directory.
  for (int i = 1; i <= 3; ++i) unlink((base + "_" + std::to_string(i) + ".smv").c_str());
  rmdir(tmpl);
}

// A REFINEDBY member that names no contract of the instance's type (a
// specification the compiler has not checked) is reported, not read.
TEST_F(RefinementTest, RefiningContractThatDoesNotExistIsReported)
{
  ZelkContract_ptr free_contract = ZelkComponent_get_contract(sys, t.atom("free"));
  // s1 is a real instance, but its type Part declares only the contract d, so just the contract
  // half of s1.nosuch is wrong.
  ZelkComponent_update_refinedby(sys, ZelkContract_get_id(free_contract),
                                 Set_MakeSingleton(ZelkNode_concat_contexts(t.env, t.atom("s1"), t.atom("nosuch"))));
  Olist_ptr subs = nullptr;
  EXPECT_TRUE(t.fails([&] { subs = ZelkRefinement_get_subcontracts_contextualized(spec, sys, free_contract); }));
  EXPECT_NE(t.take_err().find("Error: contract not defined: "), std::string::npos);
  // The failing call leaves the lambda before the assignment, so subs keeps its null.
  EXPECT_EQ(subs, nullptr);
}

// The name buffer holds five counter digits: a sixth ends the program.
TEST_F(RefinementTest, SixthCounterDigitEndsTheProgram)
{
  // 100000 is the smallest number with six digits; 99999 still fits. EXPECT_EXIT runs the call in
  // a child process, so the exit with code 5 does not end the test program, and the message is
  // matched against the child's stderr.
  unsigned counter = 100000;
  EXPECT_EXIT(ZelkRefinement_open_file_with_counter(t.env, "/tmp/zelk_po_never", &counter, ".smv", nullptr),
              ::testing::ExitedWithCode(5), "ZelkRefinement_open_file_with_counter: String buffer overflow$");
}

}  // namespace


// The refinement symbol table: the component's table without the connected
// ports, its defines read through the connections.
TEST(RefinementSymbTable, CopiesTheComponentTableWithoutConnectionLeftSides)
{
  ZelkEnv t;
  OptsHandler_set_bool_option_value(OptsHandler_of(t.env), ZELK_DISCRETE_TIME, true);
  const char* text = R"(
COMPONENT Sys system
 INTERFACE
  INPUT PORT x : boolean;
  OUTPUT PORT y : boolean;
  OUTPUT PORT m : {red, green};
  DEFINE d := y & x;
  CONTRACT c assume : TRUE; guarantee : always y;
 REFINEMENT
  SUB s1 : Part;
  CONNECTION s1.i := x;
  CONNECTION y := s1.o;
  CONNECTION m := s1.k;
  CONTRACT c REFINEDBY s1.p;
COMPONENT Part
 INTERFACE
  INPUT PORT i : boolean;
  OUTPUT PORT o : boolean;
  OUTPUT PORT k : {red, green};
  CONTRACT p assume : TRUE; guarantee : always o;
)";
  ASSERT_FALSE(t.fails([&] { ASSERT_EQ(ZelkParser_ReadJOVFromString(t.env, text, false), 0); })) << t.take_err();
  ZelkSpec_ptr spec = ZelkCompile_compile_with_assignments(ZelkSpec_create(t.env), zelk_parsed, nullptr);
  ASSERT_NE(spec, nullptr) << t.take_err();
  ZelkComponent_ptr sys = ZelkSpec_get_system_component(spec);
  SymbTable_ptr source = ZelkComponent_get_symb_table(sys);
  // The level-3 log goes to the package logger, here on a file of its own.
  FILE* log_file = tmpfile();
  // The regular logger is taken out of the environment but not destroyed, since it goes back in
  // once the log has been read.
  auto stderr_logger = (Logger_ptr)TarvoEnv_remove_value(t.env, ZELK_ENV_LOGGER);
  TarvoEnv_set_value(t.env, ZELK_ENV_LOGGER, Logger_create(log_file));
  OptsHandler_set_int_option_value(OptsHandler_of(t.env), "verbose_level", 3);
  SymbTable_ptr copy = Zelk_Refinement_compute_symb_table(sys);
  OptsHandler_set_int_option_value(OptsHandler_of(t.env), "verbose_level", 0);
  // The log has to be read back before the logger is destroyed, as that closes the file.
  fflush(log_file);
  rewind(log_file);
  std::string log;
  for (int ch = fgetc(log_file); ch != EOF; ch = fgetc(log_file)) log += (char)ch;
  // (the logger closes its file)
  Logger_destroy((Logger_ptr)TarvoEnv_remove_value(t.env, ZELK_ENV_LOGGER));
  TarvoEnv_set_value(t.env, ZELK_ENV_LOGGER, stderr_logger);

  // Same layers, in the same order, with their policies.
  NodeList_ptr src_layers = SymbTable_get_layers(source);
  NodeList_ptr layers = SymbTable_get_layers(copy);
  // This check is fatal because the loop tests only the end of the first list while it steps
  // through both; with unequal lengths b could run past its end.
  ASSERT_EQ(NodeList_get_length(layers), NodeList_get_length(src_layers));
  for (ListIter_ptr a = NodeList_get_first_iter(src_layers), b = NodeList_get_first_iter(layers); !ListIter_is_end(a);
       a = ListIter_get_next(a), b = ListIter_get_next(b)) {
    auto la = (SymbLayer_ptr)NodeList_get_elem_at(src_layers, a);
    auto lb = (SymbLayer_ptr)NodeList_get_elem_at(layers, b);
    EXPECT_STREQ(SymbLayer_get_name(la), SymbLayer_get_name(lb));
    EXPECT_EQ(SymbLayer_get_insert_policy(la), SymbLayer_get_insert_policy(lb));
  }

  std::string vars, defines;
  SymbTableIter it;
  SYMB_TABLE_FOREACH(copy, it, STT_VAR)
  {
    // A space follows each name so that the checks below can look for whole names: with a space
    // put in front as well, " m " cannot match inside a longer name.
    vars += t.text(SymbTable_iter_get_symbol(copy, &it)) + " ";
  }
  SYMB_TABLE_FOREACH(copy, it, STT_DEFINE)
  {
    node_ptr s = SymbTable_iter_get_symbol(copy, &it);
    defines += t.text(s) + " := " + t.text(SymbTable_get_define_body(copy, s)) + " ";
  }
  // These are the left sides of the three connections. Each must be missing from the copy's
  // variables and reported in the log.
  for (const std::string gone : {"y", "m", "s1.i"}) {
    EXPECT_EQ((" " + vars).find(" " + gone + " "), std::string::npos) << gone << " in " << vars;
    EXPECT_NE(log.find("Skipped lhs connection symbol " + gone + "\n"), std::string::npos) << log;
  }
  for (const std::string kept : {"x", "s1.o", "s1.k"}) {
    EXPECT_NE((" " + vars).find(" " + kept + " "), std::string::npos) << kept << " not in " << vars;
  }
  // In the source d is y & x. Since y is connected to s1.o, the copied body must read s1.o & x, or
  // it would name a symbol that the copy does not have.
  EXPECT_NE(defines.find("d := (s1.o & x)"), std::string::npos) << defines;
  // m is gone, but its value green must stay a known constant: s1.k, which is kept, has the same
  // values.
  EXPECT_TRUE(SymbTable_is_symbol_constant(copy, t.atom("green")));
  ZelkSymbTable_destroy(copy);
  ZelkSpec_destroy(spec);
}
