// Validation properties checked by zelk_check_validation_prop with the BDD
// engine and with SAT bounded model checking: verdicts against hand
// reasoning (the bounded engine may only leave a proof undecided), every
// witness and counterexample replayed on its own to show that it satisfies
// or violates what its result line claims, and the XML reports against the
// result schema.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/utils/NodeList.h"
#include "zelk/shell/zelk_tool_fixture.h"

namespace {

const std::string kSpec = ZELK_SOURCE_DIR "/tests/e2e/zelk/specs/validation.jov";

std::string printed(TarvoEnv_ptr env, node_ptr n)
{
  char* s = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), n);
  std::string r = s;
  free(s);
  return r;
}

// A lasso over boolean ports: the positions and where the last one goes
// back to. Names are the trace's without the component instance prefix.
struct Lasso {
  std::vector<std::map<std::string, bool>> at;
  int loop = -1;
  int n() const { return (int)at.size(); }
  int succ(int i) const { return i + 1 < n() ? i + 1 : loop; }
};

using Formula = std::function<std::vector<bool>(const Lasso&)>;

Formula atom(const std::string& name)
{
  return [name](const Lasso& l) {
    std::vector<bool> v;
    for (const auto& s : l.at) {
      auto it = s.find(name);
      EXPECT_NE(it, s.end()) << name << " is not assigned";
      v.push_back(it != s.end() && it->second);
    }
    return v;
  };
}
Formula lnot(Formula f)
{
  return [f](const Lasso& l) {
    std::vector<bool> v = f(l);
    v.flip();
    return v;
  };
}
Formula land(Formula a, Formula b)
{
  return [a, b](const Lasso& l) {
    std::vector<bool> x = a(l), y = b(l);
    for (size_t i = 0; i < x.size(); ++i) x[i] = x[i] && y[i];
    return x;
  };
}
Formula implies(Formula a, Formula b) { return lnot(land(a, lnot(b))); }
// Eventually: a backward fixpoint along the lasso.
Formula F(Formula f)
{
  return [f](const Lasso& l) {
    std::vector<bool> a = f(l), v((size_t)l.n(), false);
    for (int round = 0; round < 2 * l.n() + 2; ++round)
      for (int i = l.n() - 1; i >= 0; --i) v[(size_t)i] = a[(size_t)i] || (l.succ(i) >= 0 && v[(size_t)l.succ(i)]);
    return v;
  };
}
Formula G(Formula f) { return lnot(F(lnot(f))); }

// The trace numbered `number` (from 1) as a lasso.
Lasso lasso(TarvoEnv_ptr env, int number, const std::string& prefix)
{
  Lasso l;
  TraceMgr_ptr traces = TraceMgr_of(env);
  EXPECT_GE(number, 1);
  EXPECT_LE(number, TraceMgr_get_size(traces));
  if (number < 1 || number > TraceMgr_get_size(traces)) return l;
  Trace_ptr t = TraceMgr_get_trace_at_index(traces, number - 1);
  NodeList_ptr symbols = Trace_get_symbols(t);
  int k = 0;
  for (TraceIter it = Trace_first_iter(t); it != TRACE_END_ITER; it = TraceIter_get_next(it), ++k) {
    if (Trace_step_is_loopback(t, it) && l.loop < 0) l.loop = k;
    std::map<std::string, bool> s;
    for (ListIter_ptr e = NodeList_get_first_iter(symbols); !ListIter_is_end(e); e = ListIter_get_next(e)) {
      auto sym = (node_ptr)NodeList_get_elem_at(symbols, e);
      node_ptr value = Trace_step_get_value(t, it, sym);
      if (value == nullptr) continue;
      std::string name = printed(env, sym);
      if (name.rfind(prefix, 0) == 0) name = name.substr(prefix.size());
      s[name] = printed(env, value) == "TRUE";
    }
    l.at.push_back(s);
  }
  // The last step repeats the state the loop goes back to.
  EXPECT_GE(l.loop, 0) << "a witness of an infinite behaviour is a lasso";
  if (l.loop >= 0 && l.n() >= 2 && l.at.back() == l.at[(size_t)l.loop]) l.at.pop_back();
  return l;
}

std::string run_all(Tool& tool, const std::string& line)
{
  EXPECT_EQ(tool.run(line), 0) << tool.take(tool.err);
  return tool.take(tool.out);
}

// The number after "trace " in the result line of `name`; 0 when none.
int trace_of(const std::string& out, const std::string& line_start)
{
  const size_t at = out.find(line_start);
  if (at == std::string::npos) return -1;
  const std::string line = out.substr(at, out.find('\n', at) - at);
  const size_t t = line.find("trace ");
  return t == std::string::npos ? 0 : std::atoi(line.c_str() + t + 6);
}

struct Verdict {
  const char* line;      // start of the result line
  const char* bdd;       // rest of the line with BDDs ("" when it names a trace)
  bool decided_by_bmc;   // a witness or counterexample exists, so BMC finds it
};

TEST(ValidationProp, BothEnginesAgreeWithHandReasoning)
{
  const Verdict verdicts[] = {
      {"Consistency c_bad:", " NOT OK ", false},  // G req, G (req -> ack), F !ack
      {"Consistency c_ok:", "", true},
      {"Entailment e_bad:", "", true},  // ack may stay FALSE while req does
      {"Entailment e_ok:", "", false},  // G req, G (req -> ack) give G ack
      {"Possibility p_bad:", "", false},
      {"Possibility p_ok:", "", true},
  };
  for (const char* alg : {"bdd", "bmc"}) {
    Tool tool;
    ASSERT_EQ(tool.run("set zelk_discrete_time"), 0);
    const std::string out = run_all(tool, "zelk_check_validation_prop -i " + kSpec + " -a " + alg);
    for (const Verdict& v : verdicts) {
      const size_t at = out.find(v.line);
      const size_t unknown = out.find(std::string("Unknown result found for ") +
                                      std::string(v.line).substr(0, std::string(v.line).size() - 1));
      const bool bmc = std::string(alg) == "bmc";
      if (bmc && !v.decided_by_bmc) {
        // Bounded model checking proves nothing: undecided, never a
        // verdict that the BDD engine contradicts.
        const bool undecided =
            unknown != std::string::npos || (at != std::string::npos && out.find(" UNKNOWN", at) == at + strlen(v.line));
        EXPECT_TRUE(undecided) << alg << " " << v.line << out;
        continue;
      }
      ASSERT_NE(at, std::string::npos) << alg << " " << v.line << out;
      const std::string rest = out.substr(at + strlen(v.line), out.find('\n', at) - at - strlen(v.line));
      if (*v.bdd != '\0') {
        EXPECT_EQ(rest + "\n", std::string(v.bdd) + "\n") << alg;
      } else if (std::string(v.line).rfind("Entailment e_ok", 0) == 0 ||
                 std::string(v.line).rfind("Possibility p_bad", 0) == 0) {
        EXPECT_EQ(rest, std::string(v.line[0] == 'E' ? " OK " : " NOT OK ")) << alg;
      } else {
        EXPECT_NE(rest.find("and trace "), std::string::npos) << alg << " " << v.line << rest;
      }
    }
  }
}

// What a result line claims of its trace, with the formulas of the
// question written out (ack is a.o through its connection).
struct Claim {
  const char* command;
  const char* line;
  const char* prefix;  // instance prefix of the trace's names
  Formula holds;       // satisfied by the witness or counterexample
  Formula fails;       // violated by it (none for witnesses)
  const char* spec = nullptr;  // under the e2e specifications; validation.jov by default
};

TEST(ValidationProp, WitnessesAndCounterexamplesReplayOnTheProblem)
{
  const Formula req = atom("req"), ack = atom("a.o");
  const Claim claims[] = {
      {"-P c_ok", "Consistency c_ok:", "System.", land(G(req), G(implies(req, ack))), nullptr},
      {"-P p_ok", "Possibility p_ok:", "System.", land(G(implies(req, ack)), F(lnot(req))), nullptr},
      {"-P e_bad", "Entailment e_bad:", "System.", G(implies(req, ack)), G(ack)},
      {"-T consistency -r \"resp.ASSUMPTION, quiet.GUARANTEE\"", "Consistency Input_validation_prop:", "System.",
       land(G(req), F(lnot(ack))), nullptr},
      {"-T entailment -r resp.GUARANTEE -p \"always (req -> in the future ack) and in the future req\"",
       "Entailment Input_validation_prop:", "System.", G(implies(req, ack)),
       land(G(implies(req, F(ack))), F(req))},
      {"-T consistency -c Stage -r ALL", "Consistency of component Stage.all:", "Stage.",
       G(implies(atom("i"), atom("o"))), nullptr},
      // Architecture context: over the whole system, in one instance of
      // Stage (c.i is a.o through a connection).
      {"-T entailment -c Stage -r pass.GUARANTEE -p \"always o\" -w", "Entailment Input_validation_prop IN System.c:",
       "System.", G(implies(atom("a.y.o"), F(atom("c.o")))), G(atom("c.o")), "levels_ok.jov"},
      {"-T possibility -r resp.GUARANTEE -p \"in the future a.x.o\"", "Possibility Input_validation_prop IN System:",
       "System.",
       land(G(implies(req, F(atom("c.o")))), F(atom("a.x.o"))), nullptr, "levels_ok.jov"},
  };
  for (const char* alg : {"bdd", "bmc"}) {
    for (const Claim& c : claims) {
      SCOPED_TRACE(std::string(alg) + " " + c.command);
      Tool tool;
      ASSERT_EQ(tool.run("set zelk_discrete_time"), 0);
      const std::string spec =
          c.spec != nullptr ? std::string(ZELK_SOURCE_DIR "/tests/e2e/zelk/specs/") + c.spec : kSpec;
      const std::string out = run_all(tool, "zelk_check_validation_prop -i " + spec + " -a " + alg + " " + c.command);
      const int number = trace_of(out, c.line);
      ASSERT_GT(number, 0) << out;
      const Lasso l = lasso(tool.env, number, c.prefix);
      ASSERT_GE(l.n(), 1);
      EXPECT_TRUE(c.holds(l)[0]) << out;
      if (c.fails) {
        EXPECT_FALSE(c.fails(l)[0]) << out;
      }
    }
  }
}

TEST(ValidationProp, XmlReportsOfBothEnginesMatchTheSchema)
{
  char tmpl[] = "/tmp/zelk_vxml_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  const std::string schema = ZELK_SOURCE_DIR "/examples/contracts/ZelkOutput.xsd";
  for (const char* alg : {"bdd", "bmc"}) {
    for (const char* format : {"xml", "xml_no_text"}) {
      SCOPED_TRACE(std::string(alg) + " " + format);
      const std::string res = dir + "/res.xml";
      Tool tool;
      ASSERT_EQ(tool.run("set zelk_discrete_time"), 0);
      const std::string out = run_all(tool, "zelk_check_validation_prop -i " + kSpec + " -a " + alg + " -f " +
                                                format + " -o " + res + " -u");
      EXPECT_EQ(tool.run("_zelk_validate_xml -x " + res + " -s " + schema), 0) << tool.take(tool.err);
      std::ifstream in(res);
      const std::string doc((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_NE(doc.find("<ValidationProp name=\"e_bad\" type=\"Entailment\">"), std::string::npos) << doc;
      EXPECT_NE(doc.find("<Trace "), std::string::npos) << doc;
      EXPECT_NE(doc.find("<Value value=\"NOT_OK\"/>"), std::string::npos) << doc;
      // Unsat cores of what the BDD engine proves; bounded model checking
      // proves nothing, so it reports none.
      EXPECT_EQ(doc.find("<UC id=\"1\"") != std::string::npos, std::string(alg) == "bdd") << doc;
      // Text lines only with the format that has them.
      EXPECT_EQ(out.find("Entailment e_bad: NOT OK") != std::string::npos, std::string(format) == "xml") << out;
      unlink(res.c_str());
    }
  }
  rmdir(dir.c_str());
}

}  // namespace
