// Unsat cores against a brute-force search written here: the top-level
// parts of the formulas of each validation property (conjuncts of the
// guarantees, the assertion) are checked for every subset with the
// satisfiability front, and the minimal unsatisfiable subsets must be
// exactly the cores the command prints.
#include <cctype>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tarvo/core/wff/ExprMgr.h"
#include "zelk/core/ZelkCmdState.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkUnsatCores.h"
#include "tarvo/core/utils/Olist.h"
#include "zelk/core/parser/zelkParser.h"
#include "zelk/core/reqan/ZelkSat.h"
#include "zelk/core/utils/ZelkNode.h"
#include "zelk/core/param/ZelkParamUtil.h"
#include "zelk/core/utils/ZelkSymbTable.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/symbols.h"
#include "zelk/shell/zelk_tool_fixture.h"

namespace {

using Core = std::set<std::string>;

// The cores printed by the command: the sub-formula texts of each.
std::set<Core> printed_cores(const std::string& text)
{
  std::set<Core> out;
  std::istringstream in(text);
  std::string line;
  Core current;
  bool open = false;
  while (std::getline(in, line)) {
    if (line.rfind("Unsat core ", 0) == 0) {
      if (open) out.insert(current);
      current.clear();
      open = true;
    } else if (open && line.rfind("Subformula of ", 0) == 0) {
      current.insert(line.substr(line.find("): ") != std::string::npos ? line.find("): ") + 3 : line.find("': ") + 3));
    }
  }
  if (open) out.insert(current);
  return out;
}

struct Case {
  const char* property;
  std::vector<const char*> parts;  // as the command prints them
};

// In timed and hybrid time the regions come from that domain's own checks,
// and so do the subsets here (the formulas have no next operator: every
// time domain gives them the same meaning).
struct Domain {
  const char* name;
  const char* setting;
  int algorithm;
};
const Domain kDomains[] = {{"discrete", "set zelk_discrete_time", ZELK_ALG_BDD},
                           {"timed", "set zelk_timed", ZELK_ALG_AUTO},
                           {"hybrid", "echo hybrid time", ZELK_ALG_AUTO}};

// Parts in the component's names; the entailment's assertion negated.
const Case kCases[] = {
    {"two_cores", {"G x", "G y", "G !x", "F !x"}},
    {"inner", {"G x", "G y", "F !x", "G (z <-> y)", "(z | x)"}},
    {"needs", {"G x", "G y", "G (z <-> y)", "(z | x)", "F !x", "!(G z)"}},
    {"cannot", {"G x", "G y", "G !x", "F !y"}},
};

// The domain and property name the test case (instead of their bytes).
void PrintTo(const Domain& d, std::ostream* os) { *os << d.name; }
void PrintTo(const Case& c, std::ostream* os) { *os << c.property; }

class UnsatCores : public testing::TestWithParam<std::tuple<Domain, Case>> {};

TEST_P(UnsatCores, AreTheMinimalUnsatisfiableSubsets)
{
  const Domain& d = std::get<0>(GetParam());
  const Case& c = std::get<1>(GetParam());
  {
    Tool tool;
    ASSERT_EQ(tool.run(d.setting), 0);
    ASSERT_EQ(tool.run("go_zelk -i " ZELK_SOURCE_DIR "/tests/e2e/zelk/specs/cores.jov"), 0);
    tool.take(tool.err);
    ASSERT_EQ(tool.run(std::string("zelk_check_validation_prop -u -P ") + c.property), 0);
    const std::set<Core> cores = printed_cores(tool.take(tool.out));
    auto state = (ZelkCmdState_ptr)TarvoEnv_get_value(tool.env, ZELK_ENV_CMD_STATE);
    ZelkSpec_ptr spec = ZelkCmdState_get_zelk(state);
    ZelkComponent_ptr sys = ZelkSpec_get_system(spec);
    auto exprs = (ExprMgr_ptr)TarvoEnv_get_value(tool.env, ENV_EXPR_MANAGER);
    std::vector<node_ptr> parts;
    std::vector<std::string> printed;
    for (const char* p : c.parts) {
      ASSERT_EQ(ZelkParser_ReadJOVFromString(tool.env, p, true), 0) << p;
      parts.push_back(zelk_parsed);
      char* s = Zelk_sprint(tool.env, zelk_parsed);
      printed.push_back(s);
      free(s);
    }
    // Unsatisfiable subsets, then the minimal ones. Masks grow in value,
    // so every subset of a mask is decided before it: a set holding an
    // unsatisfiable subset is unsatisfiable without a check of its own.
    const unsigned n = (unsigned)parts.size();
    std::vector<bool> unsat(1u << n, false);
    for (unsigned m = 1; m < (1u << n); ++m) {
      bool inherited = false;
      for (unsigned i = 0; i < n && !inherited; ++i) {
        inherited = (m & (1u << i)) && unsat[m & ~(1u << i)];
      }
      if (inherited) {
        unsat[m] = true;
        continue;
      }
      node_ptr f = ExprMgr_true(exprs);
      for (unsigned i = 0; i < n; ++i) {
        if (m & (1u << i)) f = ExprMgr_and(exprs, f, parts[i]);
      }
      unsat[m] = ZelkSat_check_satisfiability(spec, sys, f, d.algorithm, ZELK_SAT_INTERFACE_PROBLEM) == 4;
    }
    std::set<Core> expected;
    for (unsigned m = 1; m < (1u << n); ++m) {
      if (!unsat[m]) continue;
      bool minimal = true;
      for (unsigned i = 0; i < n && minimal; ++i) {
        if ((m & (1u << i)) && (m & ~(1u << i)) != 0 && unsat[m & ~(1u << i)]) minimal = false;
      }
      if (!minimal) continue;
      Core core;
      for (unsigned i = 0; i < n; ++i) {
        if (m & (1u << i)) core.insert(printed[i]);
      }
      expected.insert(core);
    }
    EXPECT_FALSE(expected.empty()) << c.property << " " << d.setting;
    EXPECT_EQ(cores, expected) << c.property << " " << d.setting;
  }
}

INSTANTIATE_TEST_SUITE_P(Domains, UnsatCores, testing::Combine(testing::ValuesIn(kDomains), testing::ValuesIn(kCases)),
                         [](const testing::TestParamInfo<std::tuple<Domain, Case>>& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).property;
                         });

// The minimal parameter sets of a region cover it with prime implicants;
// the table handed over is consumed.
TEST(UnsatCoreGuards, MinimalParameterSetsArePrimeImplicants)
{
  Tool tool;
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(tool.env, ENV_NODE_MGR);
  Olist_ptr params = nullptr;
  SymbTable_ptr base = ZelkSymbTable_create(tool.env);
  node_ptr p = ZelkParamUtil_create_parameter(base, &params);
  node_ptr q = ZelkParamUtil_create_parameter(base, &params);
  node_ptr r = ZelkParamUtil_create_parameter(base, &params);
  ZelkSymbTable_destroy(base);
  ASSERT_NE(p, q);
  auto text = [&](node_ptr n) {
    char* c = Zelk_sprint(tool.env, n);
    std::string out = c;
    free(c);
    return out;
  };
  auto sets_of = [&](node_ptr region) {
    std::set<std::set<std::string>> out;
    Set_t sets = ZelkParamUtil_generate_minimal_params_set(tool.env, region, ZelkParamUtil_params_table(tool.env, params));
    for (Set_Iterator_t it = Set_GetFirstIter(sets); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
      Olist_ptr lits = nullptr;
      ZelkParamUtil_min_params_formula_to_list(tool.env, (node_ptr)Set_GetMember(sets, it), &lits);
      std::set<std::string> names;
      for (Oiter l = Olist_first(lits); !Oiter_is_end(l); l = Oiter_next(l)) names.insert(text((node_ptr)Oiter_element(l)));
      Olist_destroy(lits);
      out.insert(names);
    }
    Set_ReleaseSet(sets);
    return out;
  };
  auto op = [&](int type, node_ptr a, node_ptr b) { return NodeMgr_find_node(nodes, type, a, b); };
  const std::string P = text(p), Q = text(q), R = text(r);
  // (p | q) & r: the primes p & r and q & r.
  EXPECT_EQ(sets_of(op(AND, op(OR, p, q), r)), (std::set<std::set<std::string>>{{P, R}, {Q, R}}));
  // p & (p | q) is p alone: no implicant keeps a redundant literal.
  EXPECT_EQ(sets_of(op(AND, p, op(OR, p, q))), (std::set<std::set<std::string>>{{P}}));
  EXPECT_TRUE(sets_of(op(FALSEEXP, nullptr, nullptr)).empty());
  Olist_destroy(params);
}

// The printed formula with its parameters renamed __param_0, __param_1, ...
// in creation order: the fresh-name service numbers them process-wide.
std::string renumbered(TarvoEnv_ptr env, const std::string& text, Olist_ptr params)
{
  std::vector<std::string> names;
  for (Oiter it = Olist_first(params); !Oiter_is_end(it); it = Oiter_next(it)) {
    char* name = Zelk_sprint(env, (node_ptr)Oiter_element(it));
    names.emplace_back(name);
    free(name);
  }
  std::string out;
  for (size_t i = 0; i < text.size();) {
    bool hit = false;
    for (size_t k = 0; k < names.size() && !hit; ++k) {
      const std::string& n = names[k];
      const size_t end = i + n.size();
      // Whole names only: __param_1 is not the start of __param_12.
      if (text.compare(i, n.size(), n) == 0 && (end == text.size() || !isdigit((unsigned char)text[end]))) {
        out += "__param_" + std::to_string(k);
        i = end;
        hit = true;
      }
    }
    if (!hit) out += text[i++];
  }
  return out;
}

// The guards of one formula in positive and in negative position, and the
// order in which their parameters are made (a left-to-right walk).
TEST(UnsatCoreGuards, PositiveAndNegativePositions)
{
  Tool tool;
  ASSERT_EQ(tool.run("set zelk_discrete_time"), 0);
  ASSERT_EQ(tool.run("go_zelk -i " ZELK_SOURCE_DIR "/tests/e2e/zelk/specs/cores.jov"), 0);
  auto state = (ZelkCmdState_ptr)TarvoEnv_get_value(tool.env, ZELK_ENV_CMD_STATE);
  SymbTable_ptr st = ZelkComponent_get_symb_table(ZelkSpec_get_system(ZelkCmdState_get_zelk(state)));
  struct Row {
    const char* formula;
    const char* positive;
    const char* negative;
  };
  const Row rows[] = {
      // A boolean variable as a whole conjunct: guarded, but not under NOT.
      {"x", "(__param_0 -> x)", "x"},
      {"TRUE", "(__param_0 -> TRUE)", "(!__param_0 -> TRUE)"},
      {"not x", "(__param_0 -> !x)", "!(__param_0 -> x)"},
      {"x and always y", "((__param_0 -> (__param_2 -> x)) & (__param_1 -> (__param_3 ->  G y)))",
       "(((!__param_0 -> x) & (!__param_1 -> (!__param_2 ->  G y))) & ((__param_0 & __param_1) -> (x & (!__param_2 "
       "->  G y))))"},
      {"x -> y", "((__param_0 -> (__param_2 -> !x)) | (__param_1 -> (__param_3 -> y)))", nullptr},
  };
  for (const Row& r : rows) {
    ASSERT_EQ(ZelkParser_ReadJOVFromString(tool.env, r.formula, true), 0) << r.formula;
    node_ptr f = ZelkNode_normalize(tool.env, zelk_parsed);
    for (const bool positive : {true, false}) {
      const char* want = positive ? r.positive : r.negative;
      if (want == nullptr) continue;
      Olist_ptr params = Olist_create();
      node_ptr g = positive ? get_parameterized_formula(tool.env, st, f, &params)
                            : get_neg_parameterized_formula(tool.env, st, f, &params);
      char* text = Zelk_sprint(tool.env, g);
      EXPECT_EQ(renumbered(tool.env, text, params), want) << r.formula << (positive ? " positive" : " negative");
      free(text);
      Olist_destroy(params);
    }
  }
}

}  // namespace
