// The real variables a k-zeno witness may let diverge, and the predicates
// its loop must keep for each, on a small model whose reals move by
// differences of an input step: the sides of the constants a variable is
// compared with, the combinations of several variables, and the readings
// that a shift would not keep.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "kavri/core/reqan/reqanDiverging.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "kavri/core/compile/KavriWalkers.h"
#include "tarvo/core/cinit/cinit.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/model/compileBuild.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/fsm/FsmBuilder.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/symbols.h"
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

  explicit Model(const char* text = kModel)
  {
    char tmpl[] = "/tmp/zelk_diverging_XXXXXX";
    const int fd = mkstemp(tmpl);
    path = tmpl;
    FILE* f = fdopen(fd, "w");
    fputs(text, f);
    fclose(f);
    TarvoCore_init_data();
    env = TarvoEnv_create();
    TarvoCore_init(env, nullptr, 0);
    // The at-expressions of the properties are flattened by the extended
    // flattener.
    KavriFlatteningPkg_init(env);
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
  // The table of `ltl` (the caller destroys it).
  hash_ptr table_of(const char* ltl)
  {
    Prop_ptr p = Prop_create_from_string(env, ltl, Prop_Ltl);
    if (p == nullptr) {
      ADD_FAILURE() << ltl;
      return nullptr;
    }
    auto fsm = (SexpFsm_ptr)TarvoEnv_get_value(env, ENV_SEXP_FSM);
    node_ptr core = Compile_FlattenSexpExpandDefine(SexpFsm_get_symb_table(fsm), Prop_get_expr_core(p), nullptr);
    hash_ptr table = Reqan_diverging_vars(env, fsm, core, var("t"));
    Prop_destroy(p);
    return table;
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
  // A polynomial of one real is decided beyond its roots' bound: 1 plus
  // the largest coefficient's size over the leading one's.
  EXPECT_EQ(m.diverging("G (up * up >= 4)").at("up"),
            Preds({"((up > 5 & next(up) >= up) | (up < -5 & next(up) <= up))"}));
  EXPECT_EQ(m.diverging("G (2 * up * up - 3 * up < 7) & F up > 100").at("up"),
            Preds({"((up > 100 & next(up) >= up) | (up < -5 & next(up) <= up))"}));
  EXPECT_EQ(m.diverging("G (X (up * up * up != up))").at("up"),
            Preds({"((up > 2 & next(up) >= up) | (up < -2 & next(up) <= up))"}));
  // Read by differences only: free to diverge.
  EXPECT_EQ(d.at("y"), Preds{});
  EXPECT_EQ(d.at("q"), Preds{});
  // Neither the time nor an integer.
  EXPECT_EQ(d.count("t") + d.count("k"), 0u) << d.size();
  // A doubling real reads its shift at both states: it may diverge only
  // where its doubling is no equality (nowhere).
  EXPECT_EQ(d.at("w"), Preds({"(((w > 0 & next(w) >= w) & next(w) < w + w) | ((w < 0 & next(w) <= w) & next(w) > w + w))"}));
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
  // A combination read beside a variable that comes back: on a side of 0
  // (no constant), with the atom settled there, or constant at 0.
  const auto c = m.diverging("G (y - 2 * q <= k)");
  EXPECT_EQ(c.at("y"), Preds({"((((y + -2 * q > 0 & next(y) + -2 * next(q) >= y + -2 * q) & y - 2 * q > k) | "
                              "((y + -2 * q < 0 & next(y) + -2 * next(q) <= y + -2 * q) & y - 2 * q <= k)) | "
                              "((next(y) + -2 * next(q) = y + -2 * q & y + -2 * q <= 0) & y + -2 * q >= 0))"}));
  EXPECT_EQ(c.at("q"), c.at("y"));
}

// A real read beside other terms: an integer, an input, a product of
// values that come back, a real read not linearly (which comes back
// itself). The atom, read at the state or at the next, must lie where
// moving the real further no longer changes its truth.
TEST(ReqanDiverging, ReadingsBesideOtherTerms)
{
  Model m;
  ASSERT_TRUE(m.ok);
  struct Case {
    const char* ltl;
    const char* var;
    Preds preds;
  };
  const Case cases[] = {
      // Rising: up >= k from up >= k on; falling: up >= k false for good
      // below up < k.
      {"G (up >= k)", "up", {"(((up > 0 & next(up) >= up) & up >= k) | ((up < 0 & next(up) <= up) & up < k))"}},
      // The constants of other atoms set the sides.
      {"G (up >= k) & F (up > 7)", "up",
       {"(((up > 7 & next(up) >= up) & up >= k) | ((up < 7 & next(up) <= up) & up < k))"}},
      // -up rises as up falls: the relation's sides swap.
      {"G (k - up < 3)", "up", {"(((up > 0 & next(up) >= up) & k - up < 3) | ((up < 0 & next(up) <= up) & k - up >= 3))"}},
      // An equality holds at one value only: strictly beyond it.
      {"G (up != d * d)", "up", {"(((up > 0 & next(up) >= up) & up > d * d) | ((up < 0 & next(up) <= up) & up < d * d))"}},
      // Read at the next state: the loop's predicates hold at every state.
      {"G (X (up <= k))", "up", {"(((up > 0 & next(up) >= up) & up > k) | ((up < 0 & next(up) <= up) & up <= k))"}},
      // A coefficient that is a term: its sign at the state says where the
      // atom moves.
      {"G (up * k > 1)", "up",
       {"(((up > 0 & next(up) >= up) & (((k > 0 & up * k > 1) | (k < 0 & up * k <= 1)) | k = 0)) | "
        "((up < 0 & next(up) <= up) & (((k > 0 & up * k <= 1) | (k < 0 & up * k > 1)) | k = 0)))"}},
      // 1/2 is an integer division, 0: the coefficient is the model's own
      // term, never read as a fraction.
      {"G ((1/2) * up + (1/2) * up > up)", "up",
       {"(((up > 0 & next(up) >= up) & (((-1 + (1 / 2 + 1 / 2) > 0 & (1 / 2) * up + (1 / 2) * up > up) | "
        "(-1 + (1 / 2 + 1 / 2) < 0 & (1 / 2) * up + (1 / 2) * up <= up)) | -1 + (1 / 2 + 1 / 2) = 0)) | "
        "((up < 0 & next(up) <= up) & (((-1 + (1 / 2 + 1 / 2) > 0 & (1 / 2) * up + (1 / 2) * up <= up) | "
        "(-1 + (1 / 2 + 1 / 2) < 0 & (1 / 2) * up + (1 / 2) * up > up)) | -1 + (1 / 2 + 1 / 2) = 0)))"}},
      // w is read not linearly and comes back: up beside w * w.
      {"G (up > w * w)", "up", {"(((up > 0 & next(up) >= up) & up > w * w) | ((up < 0 & next(up) <= up) & up <= w * w))"}},
  };
  for (const Case& c : cases) {
    const auto d = m.diverging(c.ltl);
    ASSERT_EQ(d.count(c.var), 1u) << c.ltl;
    EXPECT_EQ(d.at(c.var), c.preds) << c.ltl;
  }
  // Several reals through coefficients that are terms of state variables:
  // the loop keeps those variables, and the combination constant or moving
  // on a side where the relation (the combination and a number) is settled.
  const auto tied = m.diverging("G (up <= 2 * k * z)");
  EXPECT_EQ(tied.at("up"), Preds({"((next(up) + (-1 * (2 * k)) * next(z) = up + (-1 * (2 * k)) * z | "
                                  "((next(up) + (-1 * (2 * k)) * next(z) >= up + (-1 * (2 * k)) * z & up > (2 * k) * z) | "
                                  "(next(up) + (-1 * (2 * k)) * next(z) <= up + (-1 * (2 * k)) * z & up <= (2 * k) * z))) "
                                  "& next(k) = k)"}));
  EXPECT_EQ(tied.at("z"), tied.at("up"));
  // Beside another term (an input) the combination stays constant.
  EXPECT_EQ(m.diverging("G (up <= 2 * k * z + d)").at("up"),
            Preds({"(next(up) + (-1 * (2 * k)) * next(z) = up + (-1 * (2 * k)) * z & next(k) = k)"}));
  // A difference reads any term beside it: a rate that reads an integer or
  // a product of values that come back.
  EXPECT_EQ(m.diverging("G (next(y) - y = k * d)").at("y"), Preds{});
  EXPECT_EQ(m.diverging("G (next(z) - z = (k * k) * d)").at("z"), Preds{});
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
      {"G (y - q <= t)", {"y", "q"}},          // a combination beside the time, which moves too
      {"G (up * down > 1)", {"up"}},           // a product of reals: up comes back, down is read through it
      {"G (y * d <= z)", {"y", "z"}},          // a coefficient that reads an input, beside another real
      {"G (y + z * z > 1)", {"z"}},            // z is read not linearly; y beside z * z diverges
      {"G (y - q <= t * k)", {"y", "q"}},      // a product that reads the time
      {"G (up > 0 -> F (up < 0))", {}},        // comparisons alone in any formula
      {"G (y / 2 + z / 3 >= 1)", {}},          // fractions scaled to integers
      {"G ((4/2) * up + (4/2) * up > up)", {}},      // an exact one
      // at-expressions read another step through a monitor of their own:
      // beside one, or inside one, a real comes back
      {"G (y != (k at next (z > 0))) & G (up > 0)", {"y", "z"}},
      {"G ((y - next(k)) at next (q > 1) > 2)", {"y", "q"}},
      {"G ((up at last (k = 1)) < 3) & G (down < 0)", {"up"}},
  };
  for (const Case& c : cases) {
    const auto d = m.diverging(c.ltl);
    for (const char* v : c.lost) EXPECT_EQ(d.count(v), 0u) << c.ltl << ": " << v;
    for (const char* v : {"up", "down", "y", "z", "q"}) {
      bool lost = false;
      for (const char* l : c.lost) lost = lost || std::string(l) == v;
      if (!lost) {
        EXPECT_EQ(d.count(v), 1u) << c.ltl << ": " << v;
      }
    }
  }
}

// A value of each variable at a state and at the next.
struct Step {
  std::map<std::string, double> now, next;
};

// The value of a predicate of the table at a step (numbers, variables, next
// values, + - * and the comparisons and connectives the predicates use).
double value(const Model& m, node_ptr e, const Step& s, bool at_next = false)
{
  switch (node_get_type(e)) {
    case NUMBER: return node_get_int(e);
    case DOT: {
      const std::string name = m.printed(e);
      const auto& vals = at_next ? s.next : s.now;
      auto it = vals.find(name);
      if (it == vals.end()) ADD_FAILURE() << "no value of " << name;
      return it == vals.end() ? 0 : it->second;
    }
    case NEXT: return value(m, car(e), s, true);
    case UMINUS: return -value(m, car(e), s, at_next);
    case PLUS: return value(m, car(e), s, at_next) + value(m, cdr(e), s, at_next);
    case MINUS: return value(m, car(e), s, at_next) - value(m, cdr(e), s, at_next);
    case TIMES: return value(m, car(e), s, at_next) * value(m, cdr(e), s, at_next);
    case AND: return value(m, car(e), s, at_next) != 0 && value(m, cdr(e), s, at_next) != 0;
    case OR: return value(m, car(e), s, at_next) != 0 || value(m, cdr(e), s, at_next) != 0;
    case GT: return value(m, car(e), s, at_next) > value(m, cdr(e), s, at_next);
    case GE: return value(m, car(e), s, at_next) >= value(m, cdr(e), s, at_next);
    case LT: return value(m, car(e), s, at_next) < value(m, cdr(e), s, at_next);
    case LE: return value(m, car(e), s, at_next) <= value(m, cdr(e), s, at_next);
    case EQUAL: return value(m, car(e), s, at_next) == value(m, cdr(e), s, at_next);
    default: ADD_FAILURE() << "unexpected predicate " << m.printed(e); return 0;
  }
}

// Two reals tied through a coefficient that is an integer variable: a loop
// that keeps the combination at the coefficient of each state but changes
// the coefficient (k = 1 then 2) moves the atom up - k * z = -1 at its second
// state when repeated, and must not meet the predicates; one that keeps k
// meets them and keeps the atom.
TEST(ReqanDiverging, TiedRealsKeepTheirCoefficients)
{
  Model m;
  ASSERT_TRUE(m.ok);
  hash_ptr table = m.table_of("G (up - k * z = -1 | up - k * z = 0)");
  ASSERT_NE(table, nullptr);
  auto preds = (NodeList_ptr)find_assoc(table, m.var("up"));
  ASSERT_NE(preds, nullptr);
  auto meets = [&](const std::vector<std::map<std::string, double>>& loop) {
    bool all = true;
    for (size_t i = 0; i + 1 < loop.size(); ++i) {
      NODE_LIST_FOREACH(preds, it) all = all && value(m, (node_ptr)NodeList_get_elem_at(preds, it), {loop[i], loop[i + 1]}) != 0;
    }
    return all;
  };
  // up - k * z: 0 at the first state (k = 1), -1 at the second (k = 2); the
  // loop adds 1 to up and to z, which moves the second state's term by -1.
  EXPECT_FALSE(meets({{{"up", 0}, {"z", 0}, {"k", 1}}, {{"up", 1}, {"z", 1}, {"k", 2}}, {{"up", 1}, {"z", 1}, {"k", 1}}}));
  // With k = 2 throughout, up grows by twice z's change: the term stays -1.
  EXPECT_TRUE(meets({{{"up", 1}, {"z", 1}, {"k", 2}}, {{"up", 3}, {"z", 2}, {"k", 2}}, {{"up", 5}, {"z", 3}, {"k", 2}}}));
  Reqan_diverging_vars_destroy(table);
}

// Random atoms linear in the reals x, y and z (now and next) over the
// integer k, the time t and products (k * k, x * k, k * t), in the
// transition relation of a model: for
// every loop whose states meet the predicates of the diverging variables
// (every other variable but the time coming back at its end), each atom
// that reads a diverging variable keeps its truth on the copies of the loop
// shifted by the changes of the diverging ones and of the time.
TEST(ReqanDiverging, RandomAtomsKeepTheirTruthOnShiftedLoops)
{
  const char* seed_text = getenv("ZELK_DIVERGING_SEED");
  std::mt19937 rng(seed_text != nullptr ? atoi(seed_text) : 20261222);
  auto pick = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };
  const std::vector<std::string> reals = {"x", "y", "z"};
  const std::vector<std::string> terms = {"x",     "y",     "z",    "next(x)", "next(y)", "next(z)",
                                          "k",     "t",     "k * k", "x * k",  "k * t"};
  struct Atom {
    std::map<std::string, int> coef;  // term -> coefficient
    int constant;
    std::string op;
  };
  auto holds = [](const Atom& a, const Step& s) {
    double v = a.constant;
    for (const auto& [term, c] : a.coef) {
      const bool nx = term.rfind("next(", 0) == 0;
      const size_t times = term.find(" * ");
      if (times != std::string::npos) {
        const std::string f = term.substr(0, times);
        const double x = f.rfind("next(", 0) == 0 ? s.next.at(f.substr(5, 1)) : s.now.at(f);
        v += c * x * s.now.at(term.substr(times + 3));
        continue;
      }
      v += c * (nx ? s.next.at(term.substr(5, 1)) : s.now.at(term));
    }
    if (a.op == "<") return v < 0;
    if (a.op == "<=") return v <= 0;
    if (a.op == ">") return v > 0;
    if (a.op == ">=") return v >= 0;
    if (a.op == "=") return v == 0;
    return v != 0;
  };
  const char* ops[] = {"<", "<=", ">", ">=", "=", "!="};
  int loops = 0, diverging = 0;
  const char* rounds_text = getenv("ZELK_DIVERGING_ROUNDS");
  const int rounds = rounds_text != nullptr ? atoi(rounds_text) : 150;
  for (int round = 0; round < rounds; ++round) {
    std::vector<Atom> atoms;
    const int n = pick(1, 3);
    for (int i = 0; i < n; ++i) {
      Atom a{{}, pick(-8, 8), ops[pick(0, 5)]};
      if (pick(0, 5) == 0) {
        // a polynomial of x
        a.coef["x * x"] += pick(1, 2) * (pick(0, 1) == 0 ? -1 : 1);
        a.coef["x"] += pick(-3, 3);
      } else if (pick(0, 3) == 0) {
        // x through the coefficient k beside y or z alone (tied reals), at
        // the state or at the next one
        const bool nx = pick(0, 1) == 1;
        a.coef[nx ? "next(x) * k" : "x * k"] += pick(1, 2) * (pick(0, 1) == 0 ? -1 : 1);
        a.coef[nx ? "next(" + reals[pick(1, 2)] + ")" : reals[pick(1, 2)]] += pick(1, 2) * (pick(0, 1) == 0 ? -1 : 1);
      } else {
        const int width = pick(1, 3);
        for (int j = 0; j < width; ++j) {
          const int kind = pick(0, 3);
          a.coef[terms[pick(0, kind < 2 ? 5 : kind == 2 ? 7 : 10)]] += pick(-2, 2);
        }
      }
      if (pick(0, 2) == 0) {  // a difference, which a shift keeps
        const std::string v = reals[pick(0, 2)];
        const int c = pick(1, 2);
        a.coef["next(" + v + ")"] += c;
        a.coef[v] -= c;
      }
      atoms.push_back(a);
    }
    std::string trans;
    for (const Atom& a : atoms) {
      std::string text = std::to_string(a.constant);
      for (const auto& [term, c] : a.coef) text += " + " + std::to_string(c) + " * (" + term + ")";
      trans += (trans.empty() ? "" : pick(0, 1) == 0 ? " & " : " | ") + ("(" + text + " " + a.op + " 0)");
    }
    const std::string model = "MODULE main\nVAR t : real; x : real; y : real; z : real; k : integer;\nTRANS " + trans + "\n";
    SCOPED_TRACE(model);
    Model m(model.c_str());
    ASSERT_TRUE(m.ok);
    hash_ptr table = m.table_of("G TRUE");
    std::map<std::string, NodeList_ptr> preds;
    for (const std::string& v : reals) {
      auto l = table != nullptr ? (NodeList_ptr)find_assoc(table, m.var(v.c_str())) : nullptr;
      if (l != nullptr) preds[v] = l;
    }
    diverging += !preds.empty();
    for (int sample = 0; sample < 300 && !preds.empty(); ++sample) {
      // A loop of 1 to 3 steps: the diverging values trend one way or
      // jump around, the others come back.
      const int len = pick(1, 3);
      std::vector<std::map<std::string, double>> st(len + 1);
      for (const std::string v : {"x", "y", "z", "k", "t"}) {
        const bool free = preds.count(v) > 0 || v == "t";  // a k-zeno loop may shift the time too
        const int trend = pick(-1, 1);
        double cur = pick(-12, 12);
        for (int i = 0; i <= len; ++i) {
          st[i][v] = cur;
          cur += trend == 0 ? pick(-6, 6) : trend * pick(0, 6);
        }
        if (!free) st[len][v] = st[0][v];
      }
      bool meets = true;
      for (int i = 0; i < len && meets; ++i) {
        const Step s{st[i], st[i + 1]};
        for (const auto& [v, l] : preds) {
          NODE_LIST_FOREACH(l, it) meets = meets && value(m, (node_ptr)NodeList_get_elem_at(l, it), s) != 0;
        }
      }
      if (!meets) continue;
      ++loops;
      for (int shift : {1, 2, 7}) {
        for (int i = 0; i < len; ++i) {
          Step s{st[i], st[i + 1]}, moved = s;
          for (const std::string v : {"x", "y", "z", "t"}) {
            const double g = shift * (st[len][v] - st[0][v]);
            moved.now[v] += g;
            moved.next[v] += g;
          }
          for (const Atom& a : atoms) {
            // Atoms that read no diverging variable but by differences are
            // the time's: the k-zeno check decides when its shift keeps them.
            bool reads = false;
            for (const auto& p : preds) {
              auto c = [&](const std::string& term) { return a.coef.count(term) > 0 ? a.coef.at(term) : 0; };
              reads = reads || c(p.first) + c("next(" + p.first + ")") != 0 || c(p.first + " * k") != 0 ||
                      c("next(" + p.first + ") * k") != 0 || c(p.first + " * " + p.first) != 0;
            }
            if (!reads) continue;
            ASSERT_EQ(holds(a, s), holds(a, moved)) << "step " << i << " of a loop of " << len << ", shift " << shift;
          }
        }
      }
    }
    Reqan_diverging_vars_destroy(table);
  }
  // The campaign meets diverging variables and loops that keep them.
  EXPECT_GT(diverging, rounds / 5);
  EXPECT_GT(loops, rounds * 5);
}

}  // namespace
