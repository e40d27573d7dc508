// The real variables a k-zeno witness may let diverge, and the predicates
// its loop must keep for each, on a small model whose reals move by
// differences of an input step: the sides of the constants a variable is
// compared with, the combinations of several variables, and the readings
// that a shift would not keep.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "kavri/core/reqan/reqanDiverging.h"
#include "tarvo/core/cinit/TarvoEnv.h"
#include "tarvo/core/cinit/cinit.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/compileBuild.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/fsm/FsmBuilder.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/node/node.h"
#include "tarvo/core/opt/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/parser/symbols.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/ustring.h"

namespace {

// t is the time; up, down, y, z and q move by multiples of the step d, w
// doubles, k is an integer.
const char* kModel =
    "MODULE main\n"
    "VAR t : real; up : real; down : real; y : real; z : real; q : real; w : real; k : integer;\n"
    "IVAR d : real;\n"
    "TRANS d >= 0 & next(t) = t + d & next(up) - up = 10 * d & next(down) = down + -3 * d\n"
    "  & next(y) = y + d & next(z) - z = d & next(q) - q = 2 * d & next(w) = w + w & next(k) = k\n";

struct Model {
  TarvoEnv_ptr env = nullptr;
  std::string path;
  bool ok = false;
  FILE* out = nullptr;
  FILE* err = nullptr;

  Model()
  {
    char tmpl[] = "/tmp/zelk_diverging_XXXXXX";
    const int fd = mkstemp(tmpl);
    path = tmpl;
    FILE* f = fdopen(fd, "w");
    fputs(kModel, f);
    fclose(f);
    TarvoCore_init_data();
    env = TarvoEnv_create();
    TarvoCore_init(env, nullptr, 0);
    out = tmpfile();
    err = tmpfile();
    StreamMgr_set_output_stream(StreamMgr_of(env), out);
    StreamMgr_set_error_stream(StreamMgr_of(env), err);
    ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
      if (Parser_ReadSMVFromFile(env, path.c_str()) != 0 || CompileFlatten_flatten_smv(env, true) != 0) return;
      Compile_encode_variables(env, nullptr, true);
      auto fh = (FlatHierarchy_ptr)TarvoEnv_get_value(env, ENV_FLAT_HIERARCHY);
      auto builder = (FsmBuilder_ptr)TarvoEnv_get_value(env, ENV_FSM_BUILDER);
      TarvoEnv_set_value(env, ENV_SEXP_FSM, FsmBuilder_create_scalar_sexp_fsm(builder, fh, FlatHierarchy_get_vars(fh)));
    });
    ok = ok && TarvoEnv_has_value(env, ENV_SEXP_FSM);
  }
  ~Model()
  {
    if (TarvoEnv_has_value(env, ENV_SEXP_FSM)) SexpFsm_destroy((SexpFsm_ptr)TarvoEnv_remove_value(env, ENV_SEXP_FSM));
    TarvoCore_quit_extended(env, false);
    TarvoEnv_destroy(env);
    unlink(path.c_str());
  }
  node_ptr var(const char* name) const
  {
    auto strings = (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR);
    auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
    node_ptr a = NodeMgr_find_node(nodes, ATOM, (node_ptr)UStringMgr_find_string(strings, name), nullptr);
    return NodeMgr_find_node(nodes, DOT, nullptr, a);
  }
  std::string printed(node_ptr n) const
  {
    char* s = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), n);
    std::string r = s != nullptr ? s : "";
    free(s);
    return r;
  }
  // Each diverging variable of `ltl`, by name, with its predicates.
  std::map<std::string, std::vector<std::string>> diverging(const char* ltl)
  {
    std::map<std::string, std::vector<std::string>> r;
    Prop_ptr p = Prop_create_from_string(env, ltl, Prop_Ltl);
    if (p == nullptr) {
      ADD_FAILURE() << ltl;
      return r;
    }
    auto fsm = (SexpFsm_ptr)TarvoEnv_get_value(env, ENV_SEXP_FSM);
    node_ptr core = Compile_FlattenSexpExpandDefine(SexpFsm_get_symb_table(fsm), Prop_get_expr_core(p), nullptr);
    hash_ptr table = Reqan_diverging_vars(env, fsm, core, var("t"));
    for (const char* name : {"t", "up", "down", "y", "z", "q", "w", "k"}) {
      auto preds = table != nullptr ? (NodeList_ptr)find_assoc(table, var(name)) : nullptr;
      if (preds == nullptr) continue;
      std::vector<std::string>& out = r[name];
      NODE_LIST_FOREACH(preds, it) out.push_back(printed((node_ptr)NodeList_get_elem_at(preds, it)));
    }
    Reqan_diverging_vars_destroy(table);
    Prop_destroy(p);
    return r;
  }
};

using Preds = std::vector<std::string>;

TEST(ReqanDiverging, SidesOfTheConstantsAVariableIsComparedWith)
{
  Model m;
  ASSERT_TRUE(m.ok);
  const auto d = m.diverging("F up > 100 & G down < f'7/2 & G down != -f'1/2");
  // Above the largest constant and not lowered, or below the smallest and
  // not raised; a fraction rounded away from the constants.
  EXPECT_EQ(d.at("up"), Preds({"((up > 100 & next(up) >= up) | (up < 100 & next(up) <= up))"}));
  EXPECT_EQ(d.at("down"), Preds({"((down > 4 & next(down) >= down) | (down < -1 & next(down) <= down))"}));
  // Read by differences only: free to diverge.
  EXPECT_EQ(d.at("y"), Preds{});
  EXPECT_EQ(d.at("q"), Preds{});
  // Neither the time nor a doubling real nor an integer.
  EXPECT_EQ(d.count("t") + d.count("w") + d.count("k"), 0u) << d.size();
}

TEST(ReqanDiverging, CombinationsOfSeveralVariables)
{
  Model m;
  ASSERT_TRUE(m.ok);
  // y - z compared with 5 and with -3/2 (as 2 * y - 2 * z): beyond them,
  // or constant; each of its variables carries it.
  const auto d = m.diverging("G (y <= z + 5) & G (2 * y - 2 * z >= -3)");
  const std::string side =
      "(((y + -z > 5 & next(y) + -next(z) >= y + -z) | (y + -z < -2 & next(y) + -next(z) <= y + -z)) | "
      "next(y) + -next(z) = y + -z)";
  EXPECT_EQ(d.at("y"), Preds({side}));
  EXPECT_EQ(d.at("z"), d.at("y"));
  // A combination read beside a variable that comes back keeps only a
  // constant value.
  const auto c = m.diverging("G (y - 2 * q <= k)");
  EXPECT_EQ(c.at("y"), Preds({"next(y) + -2 * next(q) = y + -2 * q"}));
  EXPECT_EQ(c.at("q"), c.at("y"));
}

// Readings a shift would not keep: the variable does not diverge.
TEST(ReqanDiverging, ReadingsThatAShiftChanges)
{
  Model m;
  ASSERT_TRUE(m.ok);
  struct Case {
    const char* ltl;
    std::vector<const char*> lost;
  };
  const Case cases[] = {
      {"G (up <= k)", {"up"}},                 // one real beside another variable
      {"G (y - q <= t)", {"y", "q"}},          // a combination beside the time, which moves too
      {"G (up * down > 1)", {"up", "down"}},   // not linear
      {"G (up > 0 -> F (up < 0))", {}},        // comparisons alone in any formula
      {"G (y / 2 + z / 3 >= 1)", {}},          // fractions scaled to integers
      {"G ((1/2) * up + (1/2) * up > up)", {"up"}},  // 1/2 is an integer division: 0 * up
      {"G ((4/2) * up + (4/2) * up > up)", {}},      // an exact one
  };
  for (const Case& c : cases) {
    const auto d = m.diverging(c.ltl);
    for (const char* v : c.lost) EXPECT_EQ(d.count(v), 0u) << c.ltl << ": " << v;
    for (const char* v : {"up", "down", "y", "z", "q"}) {
      bool lost = false;
      for (const char* l : c.lost) lost = lost || std::string(l) == v;
      if (!lost) EXPECT_EQ(d.count(v), 1u) << c.ltl << ": " << v;
    }
  }
}

}  // namespace
