// Modular abstraction of a leaf model against a brute-force projection
// written here: the abstract module's constraint over the agreement
// predicates and the failing copy's history variable holds exactly for the
// values that some pair of runs of the reference and the failing copy
// gives them. The second run takes the module from the cache.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/model/compileHrcBuild.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/hrc/HrcFlattener.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "zelk/core/utils/ZelkNode.h"
#include "zelk/core/utils/ZelkSymbTable.h"
#include "zelk/shell/zelk_tool_fixture.h"

namespace {

std::string read(const std::string& path)
{
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A leaf model under test: its text (module __CIL__ with input i, output o
// and the fault history hist_stuck, which only a copy that may fail can
// set) and the relation between input, internal value, fault and output
// it defines, over the internal values `levels` (any value when the model
// has no internal variable).
struct LeafCase {
  const char* name;
  const char* model;
  std::vector<int> levels;
  bool (*allows)(bool i, int level, bool stuck, bool o);
};

std::string leaf_model(const char* internal, const char* constraints)
{
  return std::string("MODULE __CIL__(i, can_fail)\nVAR o : boolean;\n    hist_stuck : boolean;\n") + internal +
         "INVAR hist_stuck -> can_fail;\n" + constraints +
         "\nMODULE main\nVAR i : boolean;\nFROZENVAR can_fail : boolean;\n"
         "VAR __CIL__ : __CIL__(i, can_fail);\nDEFINE o := __CIL__.o;\n";
}

void PrintTo(const LeafCase& c, std::ostream* os) { *os << c.name; }

// A value below 5 lets the input through; only a faulty copy may hold
// another one.
bool level_gate(bool i, int level, bool stuck, bool o) { return (level < 5 || stuck) && o == (i && level < 5); }

const LeafCase kLeaves[] = {
    {"boolean", nullptr, {0}, [](bool i, int, bool stuck, bool o) { return o == (i && !stuck); }},
    // Internal variables of finite (range and enumeration) and infinite
    // types are eliminated like the others.
    {"range", "VAR level : 0..9;\n", {0, 3, 7, 9}, level_gate},
    {"integer", "VAR level : integer;\n", {-4, 0, 7, 12}, level_gate},
    {"enumeration", "VAR mode : {lo, hi};\n", {0, 1},
     [](bool i, int mode, bool stuck, bool o) { return (mode == 0 || stuck) && o == (i && mode == 0); }},
    // The output given by an invariant assignment: the elimination reads
    // the assignment as the equality it stands for.
    {"assignment", "VAR level : 0..9;\n", {0, 3, 7, 9}, level_gate},
};

std::string constraints_of(const LeafCase& c)
{
  if (strcmp(c.name, "enumeration") == 0) return "INVAR mode = lo | hist_stuck;\nINVAR o = (i & mode = lo);\n";
  if (strcmp(c.name, "assignment") == 0) return "INVAR level < 5 | hist_stuck;\nASSIGN o := (i & level < 5);\n";
  return "INVAR level < 5 | hist_stuck;\nINVAR o = (i & level < 5);\n";
}

class MiterAbstraction : public ::testing::TestWithParam<LeafCase> {};

TEST_P(MiterAbstraction, ProjectionAgreesWithBruteForceAndIsCached)
{
  const LeafCase& leaf = GetParam();
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  const std::string dir = ::testing::TempDir() + "miter_abs_" + leaf.name + "_" + std::to_string(getpid());
  ASSERT_EQ(system(("rm -rf " + dir + " && mkdir -p " + dir + "/models/cache_modules " + dir + "/models/tmp_modules")
                       .c_str()),
            0);
  const std::string src = ZELK_SOURCE_DIR "/tests/e2e/zelk/miter/";
  std::ofstream(dir + "/models/Gate.smv")
      << (leaf.model == nullptr ? read(src + "models/Gate.smv") : leaf_model(leaf.model, constraints_of(leaf).c_str()));
  std::ofstream(dir + "/gates.jov") << read(src + "gates.jov");
  std::ofstream(dir + "/gates.map") << "Gate models/Gate.smv\n";
  ASSERT_EQ(chdir(dir.c_str()), 0);
  for (int run = 0; run < 2; ++run) {
    Tool tool;
    ASSERT_EQ(tool.run("set zelk_discrete_time"), 0);
    ASSERT_EQ(tool.run("_zelk_generate_miter -i gates.jov -m gates.map -a mod_abs -o out.jov"), 0)
        << tool.take(tool.err);
    const std::string said = tool.take(tool.out);
    EXPECT_NE(said.find(run == 0 ? "NEW --> Generation of abstract module \"Gate\"" : "OK  --> Abstract module \"Gate\""),
              std::string::npos)
        << said;
    // The abstract module, read back as a model.
    TarvoEnv_ptr env = tool.env;
    ASSERT_EQ(Parser_ReadSMVFromFile(env, "models/tmp_modules/Gate_abs.smv"), 0);
    auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
    SymbTable_ptr st = ZelkSymbTable_create(env);
    HrcNode_ptr hrc = Compile_hrc_from_parse_tree(env, nodes, Zelk_atom(env, "main"), parsed_tree);
    FlatHierarchy_ptr fh = HrcToFlatHierarchy(env, st, hrc, nullptr);
    ExprMgr_ptr exprs = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
    node_ptr invar = FlatHierarchy_get_invar(fh);
    node_ptr init = FlatHierarchy_get_init(fh);
    auto name = [&](const char* n) {
      node_ptr r = nullptr;
      for (const char* part = n;;) {
        const char* dot = strchr(part, '.');
        const std::string piece = dot == nullptr ? part : std::string(part, dot - part);
        r = NodeMgr_find_node(nodes, DOT, r, Zelk_atom(env, piece.c_str()));
        if (dot == nullptr) break;
        part = dot + 1;
      }
      return r;
    };
    node_ptr in = name("i");
    node_ptr pout = name("Gate_inst.pred_out_o");
    node_ptr hist = name("Gate_inst.fal.Gate.hist_stuck");
    ASSERT_TRUE(SymbTable_is_symbol_var(st, pout)) << read("models/tmp_modules/Gate_abs.smv");
    ASSERT_TRUE(SymbTable_is_symbol_var(st, hist)) << read("models/tmp_modules/Gate_abs.smv");
    for (int code = 0; code < 8; ++code) {
      const bool agree_in = (code & 1) != 0, agree_out = (code & 2) != 0, stuck = (code & 4) != 0;
      // Some reference input r and failing input f (equal exactly when the
      // inputs agree) and some internal values, the reference never stuck,
      // the failing copy stuck as given, whose outputs agree as given.
      bool possible = false;
      for (int r = 0; r < 2; ++r) {
        for (int f = 0; f < 2; ++f) {
          if ((r == f) != agree_in) continue;
          for (int lr : leaf.levels) {
            for (int lf : leaf.levels) {
              for (int ro = 0; ro < 2; ++ro) {
                for (int fo = 0; fo < 2; ++fo) {
                  if (leaf.allows(r, lr, false, ro) && leaf.allows(f, lf, stuck, fo) && (ro == fo) == agree_out) {
                    possible = true;
                  }
                }
              }
            }
          }
        }
      }
      hash_ptr values = new_assoc();
      auto truth = [&](bool b) { return b ? ExprMgr_true(exprs) : ExprMgr_false(exprs); };
      insert_assoc(values, in, truth(agree_in));  // pred_in_i is the input itself
      insert_assoc(values, pout, truth(agree_out));
      insert_assoc(values, hist, truth(stuck));
      node_ptr all = ExprMgr_and(exprs, init != nullptr ? init : ExprMgr_true(exprs),
                                 invar != nullptr ? invar : ExprMgr_true(exprs));
      node_ptr v = ZelkNode_evaluate_expression(env, st, Compile_FlattenSexpExpandDefine(st, all, nullptr), values);
      free_assoc(values);
      EXPECT_EQ(v == ExprMgr_true(exprs), possible) << "in " << agree_in << " out " << agree_out << " stuck " << stuck;
    }
    FlatHierarchy_destroy(fh);
    HrcNode_destroy_recur(hrc);
    ZelkSymbTable_destroy(st);
  }
  // What the miter needs beside the specification.
  for (const char* f : {"faults_def_abs.xml", "var_list.ord", "gates_abs.txt", "models/cache_modules/stage_Gate.smv",
                        "models/cache_modules/astage_Gate.smv"}) {
    struct stat info;
    EXPECT_EQ(stat(f, &info), 0) << f;
  }
  EXPECT_NE(read("faults_def_abs.xml").find("history=\"System_inst.a.fal.Gate.hist_stuck\""), std::string::npos)
      << read("faults_def_abs.xml");
  ASSERT_EQ(chdir(cwd), 0);
  system(("rm -rf " + dir).c_str());
}

// A leaf whose input port is an input variable of its model and whose
// behaviour is a transition relation: the product is kept unabstracted,
// and the module written for it still reads back, its agreement
// predicates constraining the input copies in INIT and INVAR (where input
// variables cannot appear, so the copies are state variables there).
TEST(MiterAbstractionInputs, UnabstractedProductOverAnInputPortReadsBack)
{
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  const std::string dir = ::testing::TempDir() + "miter_ivar_" + std::to_string(getpid());
  ASSERT_EQ(system(("rm -rf " + dir + " && mkdir -p " + dir + "/models/cache_modules " + dir + "/models/tmp_modules")
                       .c_str()),
            0);
  const std::string src = ZELK_SOURCE_DIR "/tests/e2e/zelk/miter/";
  std::ofstream(dir + "/models/Gate.smv") << "MODULE __CIL__(i, can_fail)\nVAR o : boolean;\n    hist_stuck : boolean;\n"
                                             "INVAR hist_stuck -> can_fail;\nTRANS next(o) = (i & !hist_stuck);\n\n"
                                             "MODULE main\nIVAR i : boolean;\nFROZENVAR can_fail : boolean;\n"
                                             "VAR __CIL__ : __CIL__(i, can_fail);\nDEFINE o := __CIL__.o;\n";
  std::ofstream(dir + "/gates.jov") << read(src + "gates.jov");
  std::ofstream(dir + "/gates.map") << "Gate models/Gate.smv\n";
  ASSERT_EQ(chdir(dir.c_str()), 0);
  {
    Tool tool;
    ASSERT_EQ(tool.run("set zelk_discrete_time"), 0);
    ASSERT_EQ(tool.run("_zelk_generate_miter -i gates.jov -m gates.map -a mod_abs -o out.jov"), 0)
        << tool.take(tool.err);
    EXPECT_NE(tool.take(tool.err).find("system with (TRANS != TRUE) are not supported."), std::string::npos);
    TarvoEnv_ptr env = tool.env;
    ASSERT_EQ(Parser_ReadSMVFromFile(env, "models/tmp_modules/Gate_abs.smv"), 0) << read("models/tmp_modules/Gate_abs.smv");
    auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
    SymbTable_ptr st = ZelkSymbTable_create(env);
    HrcNode_ptr hrc = nullptr;
    FlatHierarchy_ptr fh = nullptr;
    EXPECT_TRUE(ErrorMgr_protect(ErrorMgr_of(env), [&] {
      hrc = Compile_hrc_from_parse_tree(env, nodes, Zelk_atom(env, "main"), parsed_tree);
      fh = HrcToFlatHierarchy(env, st, hrc, nullptr);
    })) << read("models/tmp_modules/Gate_abs.smv") << tool.take(tool.err);
    if (fh != nullptr) FlatHierarchy_destroy(fh);
    if (hrc != nullptr) HrcNode_destroy_recur(hrc);
    ZelkSymbTable_destroy(st);
  }
  ASSERT_EQ(chdir(cwd), 0);
  system(("rm -rf " + dir).c_str());
}

// The comparison of an output that is no boolean is a boolean port of the
// miter, so that the miter reads back.
TEST(ConcreteMiter, NonBooleanOutputIsComparedInABooleanPort)
{
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  const std::string dir = ::testing::TempDir() + "miter_int_" + std::to_string(getpid());
  ASSERT_EQ(system(("rm -rf " + dir + " && mkdir -p " + dir + "/models/tmp_modules").c_str()), 0);
  std::ofstream(dir + "/int.jov") << "COMPONENT System system\n INTERFACE\n  INPUT PORT req : integer;\n"
                                     "  OUTPUT PORT cnt : integer;\n REFINEMENT\n  SUB a : Stage;\n"
                                     "  CONNECTION a.i := req;\n  CONNECTION cnt := a.o;\n\n"
                                     "COMPONENT Stage\n INTERFACE\n  INPUT PORT i : integer;\n"
                                     "  OUTPUT PORT o : integer;\n";
  std::ofstream(dir + "/models/Stage.smv") << "MODULE __CIL__(i)\nVAR o : integer;\nINVAR o = i + 1;\n\n"
                                              "MODULE main\nVAR i : integer;\nVAR __CIL__ : __CIL__(i);\n"
                                              "DEFINE o := __CIL__.o;\n";
  std::ofstream(dir + "/int.map") << "Stage models/Stage.smv\n";
  ASSERT_EQ(chdir(dir.c_str()), 0);
  Tool tool;
  ASSERT_EQ(tool.run("set zelk_discrete_time"), 0);
  EXPECT_EQ(tool.run("_zelk_generate_miter -i int.jov -m int.map -o out.jov"), 0) << tool.take(tool.err);
  const std::string miter = read("out.jov");
  EXPECT_NE(miter.find("OUTPUT PORT cnt: boolean;"), std::string::npos) << miter;
  EXPECT_NE(miter.find("CONNECTION cnt := System_SYSTEM.cnt = System_SYSTEM.cnt_REF;"), std::string::npos) << miter;
  ASSERT_EQ(tool.run("reset"), 0);
  EXPECT_EQ(tool.run("go_zelk -i out.jov"), 0) << tool.take(tool.err);
  ASSERT_EQ(chdir(cwd), 0);
  system(("rm -rf " + dir).c_str());
}

INSTANTIATE_TEST_SUITE_P(Leaves, MiterAbstraction, ::testing::ValuesIn(kLeaves),
                         [](const ::testing::TestParamInfo<LeafCase>& info) { return std::string(info.param.name); });

}  // namespace

