// Failure-port names and the gate decomposition of collected dependencies.
#include <fstream>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "tarvo/core/utils/node.h"
#include "zelk/core/utils/ZelkFailuresUtil.h"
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
    const std::string xml = ::testing::TempDir() + "numbered_ft.xml";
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
    EXPECT_EQ(lines, k.tree);
  }
}

}  // namespace
