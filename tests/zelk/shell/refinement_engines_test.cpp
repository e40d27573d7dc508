// The BDD engine, SMT IC3 and SAT bounded model checking agree on every
// refinement obligation of a family of small specifications, synchronous
// and asynchronous: OK goes with BOUND OK, NOT OK with NOT OK. The built
// tool runs each specification once per engine.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "zelk_run.h"

namespace {

// Collects the bracketed verdict that follows each "Checking the correct " in the tool's output,
// in printing order, so index 0 is the first obligation reported. A failing verdict carries extra
// text: "[NOT OK, and trace 1 is a ctx]" becomes "NOT OK". Other text is kept word for word, so
// "BOUND OK" stays distinct from "OK" and an unexpected message fails the caller's comparison
// instead of passing as a verdict.
std::vector<std::string> verdicts(const std::string& output)
{
  std::vector<std::string> out;
  size_t pos = 0;
  while ((pos = output.find("Checking the correct ", pos)) != std::string::npos) {
    const size_t open = output.find('[', pos);
    const size_t close = output.find(']', open);
    // When no '[' was found, the search for ']' started at npos and found nothing either. Output
    // cut off in the middle of a verdict therefore ends the scan with a shorter list, which
    // callers notice by comparing sizes or whole vectors.
    if (open == std::string::npos || close == std::string::npos) break;
    std::string v = output.substr(open + 1, close - open - 1);
    // rfind with position 0 can match only at the start, so this is a prefix test; "BOUND OK" does
    // not match it.
    out.push_back(v.rfind("NOT OK", 0) == 0 ? "NOT OK" : v);
    // Resuming at the closing bracket moves the scan forward on every turn, so each message is
    // counted once and the loop ends.
    pos = close;
  }
  return out;
}

using zelk_test::run_script;

// A file that cannot be opened yields an empty string, not an error, so the caller has to test for
// emptiness.
std::string read_file(const std::string& path)
{
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Asynchronous compositions, against verdicts reasoned by hand (one per
// obligation: implementation first, then the environments in REFINEDBY
// order), with both engines and with the stutter options.
TEST(RefinementEngines, AsynchronousVerdictsMatchHandReasoning)
{
  // One row is one specification under one configuration, run with both engines. Reading a row:
  // async_copy expects {NOT OK, OK, OK}, so the system's own guarantee fails while the assumptions
  // of both subcomponents hold; its synchronous twin expects three OKs, which pins the failure on
  // stuttering.
  struct Case {
    const char* spec;
    bool synchronous;   // the same specification with a synchronous refinement
    const char* setup;  // option commands
    std::vector<std::string> expected;  // BDD verdicts
    const char* why;
    // Rows that leave this out get the empty string. A value must begin with a space, because it
    // is appended directly to the last argument of the check command.
    const char* opts = "";  // options of the check
  } cases[] = {
      {"async_chain", false, "", {"OK", "OK", "OK"},
       "a moves infinitely often, so a.o is TRUE at its moving steps and stays TRUE while it stutters"},
      {"async_chain", false, "unset zelk_async_fairness", {"NOT OK", "OK", "NOT OK"},
       "a may stutter forever with a.o FALSE: b's assumption and the system's guarantee fail"},
      {"async_chain", true, "unset zelk_async_fairness", {"OK", "OK", "OK"}, "no stuttering"},
      {"async_copy", false, "", {"NOT OK", "OK", "OK"}, "a keeps its output while it stutters and req changes"},
      {"async_copy", true, "", {"OK", "OK", "OK"}, "no stuttering"},
      // The same over 0..3: frame conditions of a finite range.
      {"async_range", false, "", {"NOT OK", "OK", "OK"}, "a keeps its output while it stutters and req changes"},
      {"async_range", true, "", {"OK", "OK", "OK"}, "no stuttering"},
      {"async_live", false, "", {"OK", "OK", "OK", "OK"},
       "x never changes while l stutters; e reads req at some moving step"},
      {"async_live", false, "unset zelk_async_fairness", {"OK", "OK", "NOT OK", "OK"}, "e may stutter forever"},
      {"async_live", false, "set zelk_disable_stutter_constraints", {"OK", "OK", "OK", "OK"},
       "fairness alone makes e move"},
      {"async_live", false, "set zelk_disable_stutter_constraints\nunset zelk_async_fairness",
       {"OK", "OK", "NOT OK", "OK"}, "both may stutter forever"},
      // Subcontract guarantees as tableaux that move only with their
      // instance: the same verdicts.
      {"async_chain", false, "set zelk_use_contract2smv", {"OK", "OK", "OK"}, "as without tableaux"},
      {"async_copy", false, "set zelk_use_contract2smv", {"NOT OK", "OK", "OK"}, "as without tableaux"},
      {"async_range", false, "set zelk_use_contract2smv", {"NOT OK", "OK", "OK"}, "as without tableaux"},
      {"async_live", false, "set zelk_use_contract2smv", {"OK", "OK", "OK", "OK"}, "as without tableaux"},
      // Cross-level: the obligations on the whole architecture.
      {"async_chain", false, "", {"OK", "OK", "OK"}, "as on the refinement problem", " -w"},
      {"async_chain", false, "unset zelk_async_fairness", {"NOT OK", "OK", "NOT OK"}, "as on the refinement problem",
       " -w"},
      {"async_copy", false, "", {"NOT OK", "OK", "OK"}, "as on the refinement problem", " -w -j"},
  };
  // mkdtemp overwrites the X characters in place, so this has to be a writable array and not a
  // pointer to a literal.
  char tmpl[] = "/tmp/zelk_async_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  for (const Case& c : cases) {
    std::string spec = read_file(std::string(ZELK_SOURCE_DIR "/tests/e2e/zelk/specs/") + c.spec + ".jov");
    ASSERT_FALSE(spec.empty()) << c.spec;
    // 16 is the length of "ASYNC REFINEMENT". Only the first occurrence is replaced, and a
    // specification without it makes find return npos, on which replace throws, so a synchronous
    // row cannot silently run an unchanged file.
    if (c.synchronous) spec.replace(spec.find("ASYNC REFINEMENT"), 16, "REFINEMENT");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the tool reads it. A named stream would still be open, possibly with unwritten
    // data, when run_script starts.
    std::ofstream(dir + "/spec.jov") << spec;
    // The options have to be set before the check command that follows. A setup may hold several
    // commands separated by newlines; an empty one leaves just a blank line.
    const std::string pre = std::string("set zelk_discrete_time\n") + c.setup + "\n";
    const std::string bdd = run_script(dir, pre + "zelk_check_refinement -i spec.jov -a bdd" + c.opts + "\nquit\n");
    const std::string bmc = run_script(dir, pre + "zelk_check_refinement -i spec.jov -a bmc -k 6" + c.opts + "\nquit\n");
    std::vector<std::string> bmc_expected;
    // Bounded model checking can only report that no violation exists up to the bound, so a BDD
    // "OK" is expected as "BOUND OK". "NOT OK" is the same for both engines.
    for (const std::string& v : c.expected) bmc_expected.push_back(v == "OK" ? "BOUND OK" : v);
    EXPECT_EQ(verdicts(bdd), c.expected) << c.spec << " " << c.setup << ": " << c.why << "\n" << bdd;
    EXPECT_EQ(verdicts(bmc), bmc_expected) << c.spec << " " << c.setup << ": " << c.why << "\n" << bmc;
  }
  // rmdir removes only an empty directory, so the files have to go first.
  unlink((dir + "/spec.jov").c_str());
  unlink((dir + "/script.cmd").c_str());
  rmdir(dir.c_str());
}

// next() inside a comparison reads the port one step later: a delay whose
// output takes the input's value at the next step refines the same
// contract and not its negation, with both engines.
TEST(RefinementEngines, NextInsideComparisonsReadsTheNextStep)
{
  // The system guarantee stays at always (next(o) = i) while the delay's guarantee varies. For
  // "always (o = i)", the input TRUE then FALSE gives o = TRUE then FALSE, so next(o) is FALSE
  // where i is TRUE and the implementation obligation fails. The second verdict is OK in every row
  // because the delay assumes only true.
  struct Case {
    const char* stage;  // the delay's guarantee
    std::vector<std::string> expected;
  } cases[] = {
      {"always (next(o) = i)", {"OK", "OK"}},
      {"always (next(o) != i)", {"NOT OK", "OK"}},
      {"always (o = i)", {"NOT OK", "OK"}},
  };
  char tmpl[] = "/tmp/zelk_next_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  for (const Case& c : cases) {
    std::ofstream(dir + "/spec.jov")
        << "COMPONENT System system\n INTERFACE\n  INPUT PORT i : boolean;\n  OUTPUT PORT o : boolean;\n"
           "  CONTRACT c assume : true; guarantee : always (next(o) = i);\n REFINEMENT\n  SUB a : Delay;\n"
           "  CONNECTION a.i := i;\n  CONNECTION o := a.o;\n  CONTRACT c REFINEDBY a.c;\nCOMPONENT Delay\n"
           " INTERFACE\n  INPUT PORT i : boolean;\n  OUTPUT PORT o : boolean;\n  CONTRACT c assume : true; guarantee : "
        << c.stage << ";\n";
    const std::string bdd = run_script(dir, "set zelk_discrete_time\nzelk_check_refinement -i spec.jov -a bdd\nquit\n");
    const std::string bmc = run_script(dir, "set zelk_discrete_time\nzelk_check_refinement -i spec.jov -a bmc -k 4\nquit\n");
    std::vector<std::string> bmc_expected;
    for (const std::string& v : c.expected) bmc_expected.push_back(v == "OK" ? "BOUND OK" : v);
    EXPECT_EQ(verdicts(bdd), c.expected) << c.stage << "\n" << bdd;
    EXPECT_EQ(verdicts(bmc), bmc_expected) << c.stage << "\n" << bmc;
  }
  unlink((dir + "/spec.jov").c_str());
  unlink((dir + "/script.cmd").c_str());
  rmdir(dir.c_str());
}

TEST(RefinementEngines, BddAndBmcVerdictsAreCompatible)
{
  // Assumptions and guarantees of the Stage contract, which both a and b instantiate; the top_
  // arrays below belong to the system. Their interplay decides the environment obligations: at n =
  // 8 the system assumes TRUE but a needs "always i" with a.i := req, so a's environment
  // obligation can fail, while at n = 9 "always req" supplies it.
  const char* assumptions[] = {"TRUE", "always i", "in the future i"};
  const char* guarantees[] = {"always (i -> o)", "always (i -> in the future o)", "always o", "in the future o"};
  const char* top_guarantees[] = {"always (req -> ack)", "always (req -> in the future ack)", "in the future ack",
                                  "always ack"};
  const char* top_assumptions[] = {"TRUE", "always req"};
  char tmpl[] = "/tmp/zelk_engines_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  int compared = 0, failing = 0;
  // The same family composed asynchronously, with and without stutter
  // fairness.
  for (int n = 0; n < 24 * 3; ++n) {
    // n runs through three blocks of 24: synchronous, asynchronous, and asynchronous without
    // stutter fairness. Every index below repeats with period 24, so n = 6, 30 and 54 give the
    // same contracts and differ only in composition. For n = 6 these are TRUE, "always ack", TRUE
    // and "always o". The stage guarantee depends on n % 4 alone, so it is not crossed with the
    // other choices.
    const char* refinement = n < 24 ? "REFINEMENT" : "ASYNC REFINEMENT";
    // The trailing newline is needed, since the check command is appended directly after this
    // string.
    const std::string setup = n < 48 ? "" : "unset zelk_async_fairness\n";
    const std::string spec = std::string("COMPONENT System system\n INTERFACE\n  INPUT PORT req : boolean;\n") +
                             "  OUTPUT PORT ack : boolean;\n  CONTRACT resp assume : " + top_assumptions[n % 2] +
                             "; guarantee : " + top_guarantees[(n / 2) % 4] + ";\n " + refinement +
                             "\n  SUB a : Stage;\n  SUB b : Stage;\n  CONNECTION a.i := req;\n"
                             "  CONNECTION b.i := a.o;\n  CONNECTION ack := b.o;\n"
                             "  CONTRACT resp REFINEDBY a.pass, b.pass;\nCOMPONENT Stage\n INTERFACE\n"
                             "  INPUT PORT i : boolean;\n  OUTPUT PORT o : boolean;\n  CONTRACT pass assume : " +
                             assumptions[(n / 8) % 3] + "; guarantee : " + guarantees[(n * 7) % 4] + ";\n";
    std::ofstream(dir + "/spec.jov") << spec;
    const std::string bdd =
        run_script(dir, "set zelk_discrete_time\n" + setup + "zelk_check_refinement -i spec.jov -a bdd\nquit\n");
    const std::string bmc =
        run_script(dir, "set zelk_discrete_time\n" + setup + "zelk_check_refinement -i spec.jov -a bmc -k 6\nquit\n");
    const std::vector<std::string> a = verdicts(bdd), b = verdicts(bmc);
    // Three obligations: the system's implementation, then the environments of a and b. The sizes
    // are asserted, not merely expected, because the loop below indexes b with a's range.
    ASSERT_EQ(a.size(), 3u) << spec << bdd;
    ASSERT_EQ(b.size(), 3u) << spec << bmc;
    // SMT IC3 decides every obligation, as the BDD engine does (every third
    // specification, to keep the run short).
    if (n % 3 == 0) {
      const std::string ic3 =
          run_script(dir, "set zelk_discrete_time\n" + setup + "zelk_check_refinement -i spec.jov -a ic3\nquit\n");
      EXPECT_EQ(verdicts(ic3), a) << spec << bdd << ic3;
    }
    for (size_t i = 0; i < a.size(); ++i) {
      ++compared;
      if (a[i] == "NOT OK") {
        ++failing;
        // This also requires the counterexample to fit within the bound of 6. A specification
        // added to the family whose shortest violation is longer would fail here although both
        // engines are right.
        EXPECT_EQ(b[i], "NOT OK") << spec << bdd << bmc;
      } else {
        EXPECT_EQ(a[i], "OK") << spec << bdd;
        EXPECT_EQ(b[i], "BOUND OK") << spec << bdd << bmc;
      }
    }
  }
  // Both outcomes have to occur in the family; otherwise engines that always gave the same answer
  // would pass.
  EXPECT_GT(failing, 0);
  EXPECT_LT(failing, compared);
  unlink((dir + "/spec.jov").c_str());
  unlink((dir + "/script.cmd").c_str());
  rmdir(dir.c_str());
}

// With zelk_use_contract2smv the subcontracts enter the checked model as
// tableaux instead of formulas: every obligation of every test
// specification keeps its verdict.
void expect_tableau_verdicts_kept(const char* alg)
{
  const char* specs[] = {"tests/e2e/zelk/specs/refine_ok.jov",  "tests/e2e/zelk/specs/refine_bad.jov",
                         "tests/e2e/zelk/specs/discrete.jov",   "tests/e2e/zelk/specs/finite_domains.jov",
                         "tests/e2e/zelk/specs/pipeline.jov",   "tests/e2e/zelk/specs/inconsistent.jov",
                         "tests/e2e/zelk/specs/levels_ok.jov",  "tests/e2e/zelk/specs/levels_bad.jov",
                         "examples/contracts/pipeline.jov",     "examples/contracts/stages.jov",
                         // A subcontract reading its output at the next step
                         // where an input holds: the tableau's monitor.
                         "tests/e2e/zelk/specs/at_next.jov"};
  char tmpl[] = "/tmp/zelk_tableau_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  int failing = 0;
  for (const char* spec : specs) {
    // The specification is named by its path in the source tree, so the temporary directory holds
    // no copy of it. The bound is passed for either algorithm.
    const std::string check =
        std::string("zelk_check_refinement -i " ZELK_SOURCE_DIR "/") + spec + " -a " + alg + " -k 8\nquit\n";
    const std::string plain = run_script(dir, "set zelk_discrete_time\n" + check);
    const std::string tableaux = run_script(dir, "set zelk_discrete_time\nset zelk_use_contract2smv\n" + check);
    const std::vector<std::string> a = verdicts(plain), b = verdicts(tableaux);
    // Two empty lists would compare equal, so a run that printed no verdicts has to be caught
    // before the comparison.
    ASSERT_FALSE(a.empty()) << spec << plain;
    // Both runs use the same engine, so "BOUND OK" is compared with "BOUND OK" and needs no
    // translation.
    EXPECT_EQ(a, b) << spec << " " << alg << plain << tableaux;
    for (const std::string& v : a) failing += v == "NOT OK";
  }
  EXPECT_GT(failing, 0);
  unlink((dir + "/script.cmd").c_str());
  rmdir(dir.c_str());
}

TEST(RefinementEngines, TableauStrategyKeepsEveryVerdictWithBdds) { expect_tableau_verdicts_kept("bdd"); }

// The tableaux carry justice constraints: SAT bounded model checking must
// read them as fairness of the model.
TEST(RefinementEngines, TableauStrategyKeepsEveryVerdictWithSatBmc) { expect_tableau_verdicts_kept("bmc"); }

TEST(RefinementEngines, XmlReportsOfBothEnginesMatchTheSchema)
{
  char tmpl[] = "/tmp/zelk_xml_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  const std::string spec = ZELK_SOURCE_DIR "/tests/e2e/zelk/specs/refine_bad.jov";
  const std::string schema = ZELK_SOURCE_DIR "/examples/contracts/ZelkOutput.xsd";
  for (const char* alg : {"bdd", "bmc"}) {
    const std::string out = run_script(dir, std::string("set zelk_discrete_time\nzelk_check_refinement -i ") + spec + " -a " +
                                         alg + " -f xml -o res.xml\n_zelk_validate_xml -x res.xml -s " + schema +
                                         "\necho validated\nquit\n");
    EXPECT_NE(out.find("validated"), std::string::npos) << alg << out;
    // The raw output is searched because verdicts() would cut off the trace part, and the trace is
    // what shows that a counterexample was produced.
    EXPECT_NE(out.find("[NOT OK, and trace 1 is a ctx]"), std::string::npos) << alg << out;
    // Removing the report after each engine keeps the second round from validating the file left
    // by the first.
    unlink((dir + "/res.xml").c_str());
  }
  unlink((dir + "/script.cmd").c_str());
  rmdir(dir.c_str());
}

// Integer ports: SMT IC3 (the default engine) against SMT bounded model
// checking: every BMC counterexample is an IC3 counterexample too, and IC3
// decides every obligation, proving some that BMC leaves at BOUND OK and
// refuting some whose violation lies beyond the bound.
TEST(RefinementEngines, IntegerPortsIc3AgainstSmtBmc)
{
  // Four guarantees, three counter contracts and two assumptions give 24 specifications with two
  // obligations each, 48 in all. Both assumptions imply inc >= 0, so the counter's own assumption
  // on step is always met and the failures come from the system guarantee.
  const char* top[] = {"always (total >= 0)", "always (total <= 9)", "in the future (total > 3)",
                       "always (total >= 0 and (total > 2 -> next(total) >= total))"};
  const char* sub[] = {"value = 0 and always (next(value) = value + step)",
                       "value = 0 and always (next(value) >= value)",
                       "always (value >= 0)"};
  const char* assume[] = {"always (inc >= 0 and inc <= 2)", "always (inc >= 0)"};
  char tmpl[] = "/tmp/zelk_int_engines_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  int compared = 0, proved_beyond_bmc = 0, refuted_beyond_bmc = 0;
  for (const char* g : top) {
    for (const char* c : sub) {
      for (const char* a : assume) {
        const std::string spec = std::string("COMPONENT System system\n INTERFACE\n  INPUT PORT inc : integer;\n") +
                                 "  OUTPUT PORT total : integer;\n  CONTRACT c assume : " + a + "; guarantee : " + g +
                                 ";\n REFINEMENT\n  SUB k : Counter;\n  CONNECTION k.step := inc;\n"
                                 "  CONNECTION total := k.value;\n  CONTRACT c REFINEDBY k.c;\nCOMPONENT Counter\n"
                                 " INTERFACE\n  INPUT PORT step : integer;\n  OUTPUT PORT value : integer;\n"
                                 "  CONTRACT c assume : always (step >= 0); guarantee : " +
                                 c + ";\n";
        std::ofstream(dir + "/spec.jov") << spec;
        const std::string ic3 = run_script(dir, "set zelk_discrete_time\nzelk_check_refinement -i spec.jov\nquit\n");
        // The small bound is deliberate input to the counts below. With inc <= 2 and value growing
        // by step, total is at most 6 after three steps and first exceeds 9 at the fifth, so
        // "always (total <= 9)" stays BOUND OK here while IC3 has to refute it.
        const std::string bmc =
            run_script(dir, "set zelk_discrete_time\nzelk_check_refinement -i spec.jov -a bmc -k 3\nquit\n");
        const std::vector<std::string> i = verdicts(ic3), b = verdicts(bmc);
        ASSERT_EQ(i.size(), 2u) << spec << ic3;
        ASSERT_EQ(b.size(), 2u) << spec << bmc;
        for (size_t n = 0; n < i.size(); ++n) {
          ++compared;
          EXPECT_TRUE(i[n] == "OK" || i[n] == "NOT OK") << spec << ic3;
          // The implication runs one way: a counterexample found within the bound is real, so IC3
          // must find the obligation false too. BOUND OK leaves both IC3 answers possible, and
          // they are counted separately.
          if (b[n] == "NOT OK") {
            EXPECT_EQ(i[n], "NOT OK") << spec << ic3 << bmc;
          } else {
            EXPECT_EQ(b[n], "BOUND OK") << spec << bmc;
            proved_beyond_bmc += i[n] == "OK";
            refuted_beyond_bmc += i[n] == "NOT OK";
          }
        }
      }
    }
  }
  // If either count were zero, the family would no longer show IC3 deciding anything that the
  // bound leaves open in that direction.
  EXPECT_GT(proved_beyond_bmc, 0);
  EXPECT_GT(refuted_beyond_bmc, 0);
  printf("integer ports: %d obligations, %d proved by IC3 and %d refuted beyond the BMC bound\n", compared,
         proved_beyond_bmc, refuted_beyond_bmc);
  unlink((dir + "/spec.jov").c_str());
  unlink((dir + "/script.cmd").c_str());
  rmdir(dir.c_str());
}

}  // namespace
