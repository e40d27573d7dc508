// Scripts run through the reader and a solver environment: the public
// SMT-LIB files (QF_UF answers as the manifest says; every other file is
// read and refused with a message naming the missing theory), scripted
// sessions with push/pop, assumptions, values and models, and random QF_UF
// scripts whose answers are compared with z3 and whose models are checked
// against the assertions.
#include "smt/api/environment.h"
#include "smt/api/theoryregistry.h"
#include "smt/dpll/dpllclause.h"
#include "smt/dpll/dpllsolver.h"
#include "smt/solver/smtlib2runner.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/version.h"
#include "tests/smt/termsimplifications/termoracle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

namespace trux {
namespace {

const std::string bench_root = "/work/shared/bench-data/smtlib/";

std::string run(const std::string &script, double timeout = 0)
{
    std::ostringstream out;
    SmtLib2Runner r(out, timeout);
    std::istringstream in(script);
    r.run_script(in);
    return out.str();
}

// The output of a script run under the given options.
std::string run_with(const Configuration &cfg, const std::string &script)
{
    std::ostringstream out;
    SmtLib2Runner r(out, 0, &cfg);
    std::istringstream in(script);
    r.run_script(in);
    return out.str();
}

std::map<std::string, std::pair<std::string, std::string>> manifest()
{
    std::map<std::string, std::pair<std::string, std::string>> m;
    std::ifstream in(bench_root + "MANIFEST.tsv");
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream ss(line);
        std::string x;
        while (std::getline(ss, x, '\t')) f.push_back(x);
        if (f.size() >= 11) m[f[0]] = {f[1], f[10]};
    }
    return m;
}

TEST(SmtLibBench, QfUfFilesAnswerAsTheManifestSays)
{
    auto m = manifest();
    if (m.empty()) GTEST_SKIP() << "bench data not installed";
    int n = 0;
    for (const auto &e : m) {
        if (e.second.first != "QF_UF") continue;
        std::ifstream in(bench_root + e.first);
        std::ostringstream out;
        SmtLib2Runner r(out, 60);
        r.run_script(in);
        EXPECT_EQ(out.str(), e.second.second + "\n") << e.first;
        ++n;
    }
    EXPECT_GE(n, 3);
}

// Every public file is read; a file whose logic needs a theory that is not
// built gets errors that name the theory, and never an answer.
TEST(SmtLibBench, EveryFileIsReadOrRefusedByTheory)
{
    auto m = manifest();
    if (m.empty()) GTEST_SKIP() << "bench data not installed";
    const char *theories[] = {"arithmetic", "bit-vectors", "floating point", "arrays", "quantifiers"};
    for (const auto &e : m) {
        // Logics whose theories are built are answered (their own tests
        // check the answers).
        if (e.second.first == "QF_UF" || check_logic(e.second.first).empty()) continue;
        std::ifstream in(bench_root + e.first);
        std::ostringstream out;
        SmtLib2Runner r(out, 5);
        r.run_script(in);
        std::string text = out.str();
        std::istringstream lines(text);
        std::string line;
        int errors = 0;
        while (std::getline(lines, line)) {
            // A script may still be answered when its formulas avoid the
            // missing theory; the answer must then be the reference one.
            if (line == "sat" || line == "unsat") {
                if (e.second.second == "sat" || e.second.second == "unsat") {
                    EXPECT_EQ(line, e.second.second) << e.first;
                }
                continue;
            }
            ASSERT_EQ(line.rfind("(error ", 0), 0u) << e.first << ": " << line;
            bool names = false;
            for (const char *t : theories) names = names || line.find(t) != std::string::npos;
            EXPECT_TRUE(names) << e.first << ": " << line;
            EXPECT_EQ(line.find("line:"), std::string::npos) << "a reading error in " << e.first << ": " << line;
            ++errors;
        }
        EXPECT_GE(errors, 1) << e.first;
    }
}

TEST(SmtLib2Runner, ScriptedSession)
{
    const char *script = R"((set-logic QF_UF)
(declare-sort U 0)
(declare-fun a () U)
(declare-fun b () U)
(declare-fun c () U)
(declare-fun f (U) U)
(declare-fun p () Bool)
(assert (= (f a) b))
(assert (not (= a b)))
(assert (or p (= b c)))
(check-sat)
(get-value ((f a) b (= (f a) b)))
(push 1)
(assert (= a b))
(check-sat)
(get-value (a))
(pop 1)
(check-sat)
(check-sat-assuming ((= a b) p))
(get-unsat-assumptions)
(pop 1)
(assert (g a))
(echo "done")
(exit)
(check-sat)
)";
    std::string out = run(script);
    std::istringstream in(out);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), 10u) << out;
    EXPECT_EQ(lines[0], "sat");
    // (f a) and b share one value.
    EXPECT_EQ(lines[1].substr(0, 7), "(((f a)");
    EXPECT_NE(lines[1].find("((= (f a) b) true)"), std::string::npos) << lines[1];
    EXPECT_EQ(lines[2], "unsat");
    EXPECT_EQ(lines[3].rfind("(error \"get-value: no model", 0), 0u) << lines[3];
    EXPECT_EQ(lines[4], "sat");
    EXPECT_EQ(lines[5], "unsat");
    EXPECT_EQ(lines[6], "((= a b))");
    EXPECT_EQ(lines[7], "(error \"pop 1: only 0 levels pushed (line: 21)\")");
    EXPECT_EQ(lines[8], "(error \"unknown symbol: g (line: 22); the assertion is not added\")");
    EXPECT_EQ(lines[9], "\"done\"");
}

// The level that holds the soft formulas' definitions after a check is
// the optimisation environment's own: a pop counts and removes only the
// levels the script pushed, and a pop of too many pops nothing.
TEST(SmtLib2Runner, PopCountsOnlyTheScriptsLevels)
{
    EXPECT_EQ(run("(declare-const p Bool)\n(assert-soft p :id g)\n(push 1)\n(assert (not p))\n(check-sat)\n"
                  "(get-info :assertion-stack-levels)\n(pop 2)\n(get-info :assertion-stack-levels)\n"
                  "(check-sat-assuming (p))\n(pop 1)\n(get-info :assertion-stack-levels)\n(pop 1)\n"
                  "(check-sat-assuming (p))\n"),
              "sat\n(:assertion-stack-levels 1)\n(error \"pop 2: only 1 levels pushed (line: 7)\")\n"
              "(:assertion-stack-levels 1)\nunsat\n(:assertion-stack-levels 0)\n"
              "(error \"pop 1: only 0 levels pushed (line: 12)\")\nsat\n");
}

// check-sat-assuming with no assumptions is check-sat; its unsat
// assumptions are the empty list.
TEST(SmtLib2Runner, CheckSatAssumingNothing)
{
    EXPECT_EQ(run("(set-option :produce-unsat-assumptions true)\n(declare-fun x () Int)\n(declare-fun p () Bool)\n"
                  "(assert (> x 0))\n(check-sat-assuming ())\n(check-sat-assuming (p))\n(assert (< x 0))\n"
                  "(check-sat-assuming ())\n(get-unsat-assumptions)\n"),
              "sat\nsat\nunsat\n()\n");
}

// Values of sort Real are terms of sort Real, integral ones too (a bare 0
// made the define-fun of a Real constant ill-sorted): in constants,
// function tables (arguments, results and default), array elements and
// indices, and get-value answers.
TEST(SmtLib2Runner, RealValuesAreOfSortReal)
{
    const std::string out =
        run("(set-option :produce-models true)\n(declare-fun r () Real)\n(declare-fun s () Real)\n"
            "(declare-fun z () Real)\n(declare-fun t () Real)\n(declare-fun i () Int)\n"
            "(declare-fun f (Real) Real)\n(declare-fun a () (Array Int Real))\n"
            "(declare-fun b () (Array Real Real))\n(assert (= (* 3.0 r) 1.0))\n(assert (= s (- 2.0)))\n"
            "(assert (= (* 2.0 z) 0.0))\n(assert (= t (- (/ 1.0 3.0))))\n(assert (= (f r) (- 5.0)))\n"
            "(assert (= (f s) 7.0))\n(assert (= (select a i) 0.0))\n(assert (= (select b s) r))\n"
            "(assert (= i 2))\n(check-sat)\n(get-model)\n(get-value (r s z t (f 0.0) (select a 2) i))\n");
    EXPECT_EQ(out, "sat\n(\n"
                   "  (define-fun r () Real (/ 1.0 3.0))\n"
                   "  (define-fun s () Real (- 2.0))\n"
                   "  (define-fun z () Real 0.0)\n"
                   "  (define-fun t () Real (- (/ 1.0 3.0)))\n"
                   "  (define-fun i () Int 2)\n"
                   "  (define-fun a () (Array Int Real) ((as const (Array Int Real)) 0.0))\n"
                   "  (define-fun b () (Array Real Real) (store ((as const (Array Real Real)) 0.0) (- 2.0) (/ 1.0 3.0)))\n"
                   "  (define-fun f ((x!0 Real)) Real (ite (= x!0 (- 2.0)) 7.0 (ite (= x!0 (/ 1.0 3.0)) (- 5.0) 0.0)))\n"
                   ")\n"
                   "((r (/ 1.0 3.0)) (s (- 2.0)) (z 0.0) (t (- (/ 1.0 3.0))) ((f 0.0) 0.0) ((select a 2) 0.0) (i 2))\n");
}

// A term written of sort Real keeps that sort in get-value although its
// value is integral and the term itself is an Int term (to_real of an Int
// is the Int term): through let, ite, products and negation.
TEST(SmtLib2Runner, ValuesOfIntegerTermsWrittenAsReals)
{
    const std::string out =
        run("(set-option :produce-models true)\n(declare-fun i () Int)\n(declare-fun |q r| () Real)\n"
            "(assert (= i 2))\n(assert (= |q r| 1.0))\n(check-sat)\n"
            "(get-value ((to_real i) i (let ((y (to_real i))) (+ y 1)) (let ((y i)) (+ y 1)) "
            "(ite (> i 0) (to_real i) 0.0) (* 2.0 (to_real i)) (- (to_real i)) (* 0 |q r|) "
            "(to_int (to_real i))))\n");
    EXPECT_EQ(out, "sat\n(((to_real i) 2.0) (i 2) ((let ((y (to_real i))) (+ y 1)) 3.0) ((let ((y i)) (+ y 1)) 3) "
                   "((ite (> i 0) (to_real i) 0.0) 2.0) ((* 2.0 (to_real i)) 4.0) ((- (to_real i)) (- 2.0)) "
                   "((* 0 |q r|) 0.0) ((to_int (to_real i)) 2))\n");
    // Definitions of sort Real whose bodies are Int terms; popped with
    // their level.
    const std::string defs =
        run("(set-option :produce-models true)\n(declare-fun i () Int)\n(assert (= i 2))\n(push 1)\n"
            "(define-fun g () Real (to_real i))\n(define-fun h ((y Int)) Real (to_real y))\n(check-sat)\n"
            "(get-value (g (h 3) (+ g 1)))\n(pop 1)\n(define-fun g () Int i)\n(check-sat)\n(get-value (g))\n");
    EXPECT_EQ(defs, "sat\n((g 2.0) ((h 3) 3.0) ((+ g 1) 3.0))\nsat\n((g 2))\n");
}

// A quoted symbol that reads like a numeral is not that numeral: it was
// taken for the numeral 5, so (= |5| 3) became false (unsat where the
// script is satisfiable), or its declaration made the numeral 5 unusable.
TEST(SmtLib2Runner, SymbolsNamedLikeNumeralsAreNotNumerals)
{
    EXPECT_EQ(run("(assert (= (+ 5 0) 5))\n(declare-fun |5| () Int)\n(assert (= |5| 3))\n(check-sat)\n"),
              "(error \"`5' cannot be declared: it is the name of a numeral (line: 2)\")\n"
              "(error \"unknown symbol: 5 (line: 3); the assertion is not added\")\nsat\n");
    EXPECT_EQ(run("(declare-fun |1/2| () Real)\n(assert (not (= (/ 1.0 2.0) 0.5)))\n(check-sat)\n"),
              "(error \"`1/2' cannot be declared: it is the name of a numeral (line: 1)\")\nunsat\n");
    EXPECT_EQ(run("(declare-fun |-7| () Int)\n(declare-fun |7x| () Int)\n(declare-fun |1_8| () Int)\n(assert (= |7x| 1))\n"
                  "(check-sat)\n"),
              "(error \"`-7' cannot be declared: it is the name of a numeral (line: 1)\")\n"
              "(error \"`1_8' cannot be declared: it is the name of a numeral (line: 3)\")\nsat\n");
    // Nor one of the abstract values that models give elements of
    // uninterpreted sorts (the model wrote (define-fun (as @a U) ...)).
    EXPECT_EQ(run("(declare-sort U 0)\n(declare-fun |@a| () U)\n(check-sat)\n"),
              "(error \"`@a' cannot be declared: names beginning with @ are reserved (line: 2)\")\nsat\n");
}

// A let binding may not take the name of a declared symbol or of a
// definition; an inner let may bind a name of an outer one again; two
// bindings of one name in the same let are an error.
TEST(SmtLib2Runner, LetBindingsOfNamesInUse)
{
    EXPECT_EQ(run("(declare-fun x () Int)\n(define-fun g () Int 4)\n(assert (let ((x 5)) (= x 5)))\n"
                  "(assert (let ((g 6)) (= g 6)))\n(assert (let ((y 1)) (let ((y 2)) (= y 2))))\n(check-sat)\n"),
              "(error \"symbol `x' already defined (line: 3); the assertion is not added\")\n"
              "(error \"symbol `g' already defined (line: 4); the assertion is not added\")\nsat\n");
    EXPECT_EQ(run("(assert (let ((a true) (a false)) a))\n(check-sat)\n"),
              "(error \"symbol `a' already defined (line: 1); the assertion is not added\")\nsat\n");
}

// A script may declare the names of the reader's predefined constants (pi
// is no symbol of the linear theories; public QF_LRA files declare it):
// refused, the assertions after it read the transcendental pi and the check
// answered unsat.
TEST(SmtLib2Runner, PredefinedConstantsCanBeDeclared)
{
    EXPECT_EQ(run("(set-logic QF_LRA)\n(declare-fun pi () Real)\n(assert (= pi 3.0))\n(check-sat)\n"), "sat\n");
    EXPECT_EQ(run("(declare-fun RNE () Int)\n(assert (= RNE 3))\n(check-sat)\n"), "sat\n");
}

TEST(SmtLib2Runner, ErrorsSkipTheRestOfTheCommand)
{
    std::string out = run("(declare-fun p () Bool)\n(assert (and p (foo (bar 1 2) (baz 3))))\n(assert p)\n(check-sat)\n");
    EXPECT_EQ(out, "(error \"unknown symbol: bar (line: 2); the assertion is not added\")\nsat\n");
    // A syntax error, then the script goes on.
    out = run("(push x)\n(check-sat)\n");
    EXPECT_EQ(out, "(error \"syntax error, unexpected SYMBOL, expecting NUMERAL (line: 1)\")\nsat\n");
    // print-success and unsupported options.
    out = run("(set-option :print-success true)\n(set-option :zap-frobnicator 3)\n(declare-fun p () Bool)\n");
    EXPECT_EQ(out, "success\nunsupported\nsuccess\n");
}

// (set-option :config "key=value") lines, as the API call tracer writes
// its configuration, set solver options: interpolation switched on this way
// answers get-interpolant. Unknown keys, bad values and lines after the
// script has used the solver are errors.
TEST(SmtLib2Runner, ConfigOptionsSetTheSolversConfiguration)
{
    const std::string parity = "(declare-fun s () Int)(declare-fun a () Int)(declare-fun b () Int)\n"
                               "(assert (! (= s (* 2 a)) :interpolation-group g1))\n"
                               "(assert (! (= s (+ (* 2 b) 1)) :interpolation-group g2))\n"
                               "(check-sat)\n(get-interpolant (g1))\n";
    std::string out = run("(set-option :print-success true)\n(set-option :config \"interpolation=true\")\n"
                          "(set-option :config \"theory.la.laz_cuts_from_proofs_mode=1\")\n" + parity);
    EXPECT_EQ(out.rfind("success\nsuccess\nsuccess\nsuccess\nsuccess\nsuccess\nsuccess\nsuccess\nunsat\n(", 0), 0u)
        << out;
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
    EXPECT_NE(run(parity).find("(error \"get-interpolant: interpolation not enabled"), std::string::npos);
    struct Case {
        const char *line, *message;
    } cases[] = {
        {"(set-option :config \"no.such=1\")", "(error \":config: unknown option"},
        {"(set-option :config \"theory.la.laz_cuts_from_proofs_mode=7\")", "(error \":config: invalid value"},
        {"(set-option :config \"theory.la.laz_cuts_from_proofs_mode=x\")", "(error \":config: bad value"},
        {"(set-option :config \"junk\")", "(error \":config: expected key=value"},
        {"(declare-fun p () Bool)(assert p)(set-option :config \"verbosity=0\")",
         "(error \":config: the configuration is fixed once"},
        {"(push 1)(set-option :config \"verbosity=0\")", "(error \":config: the configuration is fixed once"},
    };
    for (const Case &c : cases) {
        out = run(std::string(c.line) + "\n(check-sat)\n");
        EXPECT_EQ(out.rfind(c.message, 0), 0u) << c.line << ": " << out;
        EXPECT_NE(out.find("\nsat\n"), std::string::npos) << c.line << ": " << out;
    }
}

// reset forgets everything, global declarations too; get-option and
// get-info answer what the runner knows; queries it cannot answer say so.
TEST(SmtLib2Runner, ResetOptionsAndInfo)
{
    std::string out = run(R"((set-option :print-success true)
(get-option :print-success)
(get-option :zap)
(set-logic QF_LIA)
(set-option :global-declarations true)
(get-option :global-declarations)
(declare-fun x () Int)
(define-fun y () Int 3)
(push 1)
(assert (= x y))
(pop 1)
(reset-assertions)
(assert (= x y))
(check-sat)
(reset)
(get-option :print-success)
(assert (= x y))
(set-logic QF_UF)
(declare-fun x () Bool)
(assert x)
(check-sat)
(get-proof)
(get-interpolant (a))
(check-allsat ())
)");
    EXPECT_EQ(out, "success\ntrue\nunsupported\nsuccess\nsuccess\ntrue\nsuccess\nsuccess\nsuccess\nsuccess\n"
                   "success\nsuccess\nsuccess\nsat\nfalse\n(error \"unknown symbol: x (line: 17); the assertion is not added\")\nsat\n"
                   "unsupported\n(error \"get-interpolant: interpolation not enabled (option interpolation) (line: 23)\")\n"
                   "unsupported\n");
    EXPECT_EQ(run("(push 2147483647)\n(get-info :assertion-stack-levels)\n(push 3)(pop 2)(get-info :assertion-stack-levels)\n"),
              "(error \"push 2147483647: more than 1000000 levels at once (line: 1)\")\n"
              "(:assertion-stack-levels 0)\n(:assertion-stack-levels 1)\n");
    out = run("(get-info :name)\n(get-info :version)\n(get-info :all-statistics)\n(get-info :zap)\n");
    std::istringstream lines(out);
    std::string l;
    std::getline(lines, l);
    EXPECT_EQ(l, "(:name \"" + program_name() + "\")");
    std::getline(lines, l);
    EXPECT_EQ(l, "(:version \"" + program_version() + "\")");
    std::getline(lines, l);
    EXPECT_EQ(l, "(:cnf-variables 0");
    EXPECT_NE(out.find(" :sat-theory-conflicts 0\n"), std::string::npos) << out;
    EXPECT_EQ(out.substr(out.size() - 12), "unsupported\n");
}

// Every public file is read and run without a reading error when the solver
// is switched off (every check then answers unknown).
TEST(SmtLibBench, EveryFileIsReadWithoutError)
{
    auto m = manifest();
    if (m.empty()) GTEST_SKIP() << "bench data not installed";
    Configuration cfg;
    cfg.debug.solver_enabled = false;
    for (const auto &e : m) {
        std::ifstream in(bench_root + e.first);
        std::ostringstream out;
        SmtLib2Runner r(out, 0, &cfg);
        r.run_script(in);
        EXPECT_EQ(r.num_errors(), 0) << e.first << ": " << out.str().substr(0, 300);
        EXPECT_NE(out.str().find("unknown"), std::string::npos) << e.first;
    }
}

// With inprocessing, a permanent theory lemma (here of the integer
// division and remainder axioms) made inside a backtrack point and set aside
// as satisfied there goes when that point is popped; after popping two
// points at once no clause of the engine mentions a variable that is gone
// (before, the lemma came back at the outer pop and was watched on freed
// watch lists: a memory error under valgrind or the sanitizers).
TEST(SmtLib2Runner, InprocessingDropsTheLemmasOfPoppedPoints)
{
    Configuration cfg;
    cfg.dpll.preprocessor.mode = 2;
    std::ostringstream out;
    SmtLib2Runner r(out, 0, &cfg);
    std::istringstream in(
        "(set-option :produce-unsat-cores true)\n(declare-fun i0 () Int)\n(declare-fun i1 () Int)\n"
        "(declare-fun p0 () Bool)\n(declare-fun i9 () Int)\n(push 1)\n"
        "(assert (! (xor (>= (mod (abs i1) 3) (ite (> (div i1 2) (abs i1)) (+ i9 (mod (abs i1) 3))"
        " (* (- 3) (mod (abs i1) 3)))) p0) :named A1))\n"
        "(assert (! (and p0 (= i1 (- (* 5 i0) (ite p0 i9 i0)))) :named A3))\n"
        "(push 1)\n(push 1)\n(pop 1)\n(check-sat)\n(pop 2)\n");
    r.run_script(in);
    EXPECT_EQ(out.str(), "unsat\n");
    const DpllSolver *s = r.environment().get_engine();
    ASSERT_NE(s, nullptr);
    for (const dpll::Clause *c : s->get_problem_clauses())
        for (dpll::Lit l : *c) ASSERT_LT(dpll::var(l), s->next_var()) << *c;
    std::istringstream more("(assert (and (= i1 7) p0))\n(check-sat)\n");
    r.run_script(more);
    EXPECT_EQ(out.str(), "unsat\nsat\n");
}

// With ghost filtering, the eager bit-vector encoding of an atom asserted
// before a backtrack point, emitted as lemmas while the point was open,
// outlives the point: the second check is unsatisfiable too.
TEST(SmtLib2Runner, GhostFilteringKeepsLemmasOverOlderAtoms)
{
    Configuration cfg;
    cfg.dpll.ghost_filtering = true;
    EXPECT_EQ(run_with(cfg, "(declare-fun v () (_ BitVec 8))\n"
                            "(assert (bvslt (concat ((_ rotate_left 0) (bvnot #b10000000)) (concat ((_ extract 1 0) v)"
                            " #b0)) #b10110010100))\n(push 1)\n(check-sat)\n(pop 1)\n(check-sat)\n"),
              "unsat\nunsat\n");
}

// The definitions an assumption's encoding needs (here those of the
// quotient) outlive the shallow level open when the assumption was first
// made: its proxy outlives it, so a later check under the same atom still
// sees the quotient bounded by x. Asserted inside the level, they were lost
// at the pop and the second check answered sat.
TEST(SmtLib2Runner, AssumptionDefinitionsOutliveShallowLevels)
{
    for (bool propagation : {false, true}) {
        Configuration cfg;
        cfg.shallow_incrementality = true;
        cfg.preprocessor.toplevel_propagation = propagation;
        EXPECT_EQ(run_with(cfg, "(declare-fun x () Int)\n(push 1)\n(assert (>= x 0))\n"
                                "(check-sat-assuming ((> (div x 2) 5)))\n(pop 1)\n"
                                "(check-sat-assuming ((> (div x 2) 5) (< x 3) (>= x 0)))\n"),
                  "sat\nunsat\n")
            << propagation;
    }
}

// get-model as a formula when printer.model_as_formula is set; the
// formula read back holds together with the assertions.
TEST(SmtLib2Runner, ModelAsFormula)
{
    Configuration cfg;
    cfg.printer.model_as_formula = true;
    EXPECT_EQ(run_with(cfg, "(declare-fun p () Bool)\n(declare-fun q () Bool)\n(assert (and p (not q)))\n"
                            "(check-sat)\n(get-model)\n"),
              "sat\n(and p (not q))\n");
}

// A function's table in the model defaults to the value that get-value
// gives an application outside the table (asked before or after the model).
TEST(SmtLib2Runner, FunctionTablesAgreeWithValuesOutsideThem)
{
    std::string s = "(set-option :produce-models true)\n(set-logic QF_UFLIA)\n(declare-fun x () Int)\n"
                    "(declare-fun f (Int) Int)\n(declare-fun h (Int) Bool)\n(declare-fun g (Int Int) Int)\n"
                    "(assert (= x 3))\n(assert (= (f (+ x 1)) 7))\n(assert (not (h x)))\n"
                    "(assert (= (g x x) 5))\n(check-sat)\n";
    EXPECT_EQ(run(s + "(get-model)\n(get-value ((f 3) (f 4) (h 5) (g 3 4)))\n"),
              "sat\n(\n  (define-fun x () Int 3)\n"
              "  (define-fun f ((x!0 Int)) Int (ite (= x!0 4) 7 0))\n"
              "  (define-fun h ((x!0 Int)) Bool (ite (= x!0 3) false true))\n"
              "  (define-fun g ((x!0 Int) (x!1 Int)) Int (ite (and (= x!0 3) (= x!1 3)) 5 0))\n)\n"
              "(((f 3) 0) ((f 4) 7) ((h 5) true) ((g 3 4) 0))\n");
    std::string o = run(s + "(get-value ((f 9)))\n(get-model)\n");
    EXPECT_NE(o.find("(((f 9) 0))"), std::string::npos) << o;
    EXPECT_NE(o.find("(define-fun f ((x!0 Int)) Int (ite (= x!0 4) 7 0))"), std::string::npos) << o;
}

// Every declared symbol in scope is in the model, also one that no
// assertion mentions or that simplification removed ((= (f x0) (f x0))
// is true when it is built): constants with the values get-value gives,
// functions with the default table. A popped declaration is gone.
TEST(SmtLib2Runner, ModelListsDeclaredSymbolsNoAssertionMentions)
{
    const std::string s = "(set-option :produce-models true)\n(set-logic QF_UFLIA)\n(declare-fun x0 () Int)\n"
                          "(declare-fun x1 () Int)\n(declare-fun f (Int) Int)\n(declare-fun g (Int Int) Int)\n"
                          "(assert (or (= (f x0) (f x0)) (= (* (- 1) x1) (- 1))))\n(check-sat)\n(get-model)\n"
                          "(get-value (x0 x1))\n(push 1)\n(declare-fun b () Bool)\n(assert (= (g x1 x1) 2))\n"
                          "(check-sat)\n(get-model)\n(pop 1)\n(check-sat)\n(get-model)\n";
    EXPECT_EQ(run(s), "sat\n(\n  (define-fun x0 () Int 0)\n  (define-fun x1 () Int 0)\n"
                      "  (define-fun f ((x!0 Int)) Int 0)\n  (define-fun g ((x!0 Int) (x!1 Int)) Int 0)\n)\n"
                      "((x0 0) (x1 0))\n"
                      "sat\n(\n  (define-fun x1 () Int 0)\n  (define-fun x0 () Int 0)\n  (define-fun b () Bool false)\n"
                      "  (define-fun f ((x!0 Int)) Int 0)\n"
                      "  (define-fun g ((x!0 Int) (x!1 Int)) Int (ite (and (= x!0 0) (= x!1 0)) 2 0))\n)\n"
                      "sat\n(\n  (define-fun x0 () Int 0)\n  (define-fun x1 () Int 0)\n"
                      "  (define-fun f ((x!0 Int)) Int 0)\n  (define-fun g ((x!0 Int) (x!1 Int)) Int 0)\n)\n");
}

// to_int of a sum of reals with no integer summand keeps every summand
// (the floor of r0 + r1 was once built as the floor of r0 alone).
TEST(SmtLib2Runner, FloorOfARealSumKeepsEverySummand)
{
    const std::string decls = "(set-option :produce-models true)\n(declare-fun r0 () Real)\n"
                              "(declare-fun r1 () Real)\n(declare-fun b () Bool)\n";
    const struct {
        const char *asserts;
        const char *answer;
    } cases[] = {
        {"(assert (= r0 2.5))\n(assert (= r1 1.5))\n(assert (= (to_int (+ r0 r1)) 4))", "sat"},
        {"(assert (<= r0 0.0))\n(assert (>= (to_int (+ r0 r1)) 4))", "sat"},
        {"(assert (is_int (+ (ite b r0 0.5) 0.5)))\n(assert (not b))", "sat"},
        {"(assert (= r0 2.5))\n(assert (not (is_int (+ r0 0.5))))", "unsat"},
        {"(assert (= r0 2.5))\n(assert (= (to_int (+ r0 r1)) 3))\n(assert (= r1 1.5))", "unsat"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(run(decls + c.asserts + "\n(check-sat)\n"), std::string(c.answer) + "\n") << c.asserts;
    }
    EXPECT_EQ(run(decls + "(assert (= r0 2.5))\n(check-sat)\n(get-value ((to_int (+ r0 1.5))))\n"),
              "sat\n(((to_int (+ r0 1.5)) 4))\n");
}

// Cuts from proofs always on, over a problem whose internal branch and
// bound adds Diophantine equations to its simplex (which once made the
// search for defining constraints read an atom that does not exist).
TEST(SmtLib2Runner, CutsFromProofsAlways)
{
    const char *script = "(declare-fun i0 () Int)\n(declare-fun i1 () Int)\n"
                         "(assert (>= 0 (mod (div i1 i0) 5)))\n(check-sat)\n";
    for (int mode : {1}) {
        Configuration cfg;
        cfg.theory.la.laz_cuts_from_proofs_mode = mode;
        std::ostringstream out;
        SmtLib2Runner r(out, 0, &cfg);
        std::istringstream in(script);
        r.run_script(in);
        EXPECT_EQ(out.str(), "sat\n") << "mode " << mode;
    }
}

// Integer division and modulo by a non-zero variable, under a modulo by a
// constant: the linearized problem of the non-linear satisfiability check
// can be a hard integer problem (it once ran without end and the check
// ended unknown at its time limit); every case decides within seconds.
TEST(SmtLib2Runner, DivisionByAVariableDecides)
{
    const std::string decls = "(declare-fun i0 () Int)\n(declare-fun i1 () Int)\n(declare-fun i2 () Int)\n"
                              "(assert (distinct i0 0))\n";
    const struct {
        const char *assertion;
        const char *answer;
    } cases[] = {
        {"(>= 0 (mod (div i1 i0) 5))", "sat"},
        {"(= 3 (mod (div i1 i0) 5))", "sat"},
        {"(and (= (mod (div i1 i0) 5) 3) (> i1 10))", "sat"},
        {"(and (= (div i1 i0) (div i2 i0)) (distinct i1 i2) (> (mod i1 i0) 0))", "sat"},
        {"(> (mod i1 i0) (abs i0))", "unsat"},
        {"(= (* 2 (div i1 i0)) (+ 1 (* 2 i2)))", "unsat"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(run(decls + "(assert " + c.assertion + ")\n(check-sat)\n", 20), std::string(c.answer) + "\n")
            << c.assertion;
    }
}

// Quotients by variables under stores: the internal branch and bound of
// the integer solver gave up at its branch limit at nearly every check
// (the quotients and the products' abstractions are unbounded) and spent
// the time limit on it; after repeated give-ups it now pauses, and the
// branch-and-bound lemmas decide.
TEST(SmtLib2Runner, RepeatedlyFailingInternalBranchAndBoundPauses)
{
    const std::string script =
        "(set-logic QF_AUFLIRA)\n(declare-fun a () (Array Int Int))\n(declare-fun b () (Array Int Int))\n"
        "(declare-fun x0 () Int)\n(declare-fun x1 () Int)\n(declare-fun x2 () Int)\n(declare-fun x3 () Int)\n"
        "(assert (= b (store a (+ (* (- 5) x0) 5) (+ (* (- 2) x2) 6))))\n"
        "(assert (or (< (+ (* 3 x1) (- 8)) (+ (* (- 4) x0) (* (- 4) x3) (* (- 3) x3) 6))"
        " (< (mod (+ (* (- 3) x1) (* 1 x2) (* (- 5) x1) 2) x0) (div (+ (* (- 5) x1) (* 4 x1) (* (- 2) x0) 3) x2))))\n"
        "(assert (= b (store a (+ (* (- 2) x2) (* (- 3) x2) 7) (div (+ (* 4 x1) (* (- 5) x2) (* (- 4) x3) (- 4)) x2))))\n"
        "(assert (< (select a (+ (* (- 4) x1) (* (- 5) x0) (* 0 x3) 7)) (+ (* (- 3) x1) (* (- 1) x3) (* 1 x3) (- 8))))\n"
        "(assert (= b (store a (select b (+ (* 0 x0) 2)) (div (+ (* 1 x0) (* 1 x0) (* (- 5) x3) (- 8)) x2))))\n"
        "(check-sat)\n";
    EXPECT_EQ(run(script, 20), "sat\n");
}

// The remainder by zero is unspecified, a function of the dividend alone:
// it was read as the dividend itself (x - 0 * q), so that (mod 6 x) = 8
// with x = 0 was answered unsat. It stays a function (equal dividends give
// equal remainders) and the remainder by a non-zero divisor is unchanged;
// its function stays out of the model.
TEST(SmtLib2Runner, RemainderByZeroIsUnspecified)
{
    const std::string decls = "(declare-fun x () Int)\n(declare-fun y () Int)\n(declare-fun z () Int)\n";
    const struct {
        const char *asserts;
        const char *answer;
    } cases[] = {
        {"(assert (= (mod 6 x) 8))\n(assert (= x 0))", "sat"},
        {"(assert (= (mod y x) 8))\n(assert (= (div y x) 5))\n(assert (= x 0))", "sat"},
        {"(assert (= (mod y x) 8))\n(assert (= (mod z x) 3))\n(assert (= y z))\n(assert (= x 0))", "unsat"},
        {"(assert (= (mod 7 x) 2))\n(assert (= x 3))", "unsat"},
        {"(assert (= (mod 7 x) 1))\n(assert (= x (- 3)))", "sat"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(run(decls + c.asserts + "\n(check-sat)\n", 20), std::string(c.answer) + "\n") << c.asserts;
    }
    // Where division by zero gives 0 (theory.na.div_by_zero_mode 0), the
    // remainder by zero is the dividend.
    Configuration zero_div;
    zero_div.theory.na.div_by_zero_mode = 0;
    for (const auto &c : {std::pair{"(assert (= (mod 6 x) 8))\n(assert (= x 0))", "unsat"},
                          std::pair{"(assert (= (mod 6 x) 6))\n(assert (= (div 6 x) 0))\n(assert (= x 0))", "sat"},
                          std::pair{"(assert (= (mod y x) 8))\n(assert (distinct y 8))\n(assert (= x 0))", "unsat"}}) {
        std::ostringstream out;
        SmtLib2Runner r(out, 20, &zero_div);
        std::istringstream in(decls + c.first + "\n(check-sat)\n");
        r.run_script(in);
        EXPECT_EQ(out.str(), std::string(c.second) + "\n") << "zero division: " << c.first;
    }
    EXPECT_EQ(run("(set-option :produce-models true)\n" + decls +
                  "(assert (= (mod y x) 8))\n(assert (= x 0))\n(assert (= y 1))\n(check-sat)\n(get-model)\n"),
              "sat\n(\n  (define-fun x () Int 0)\n  (define-fun y () Int 1)\n  (define-fun z () Int 0)\n)\n");
}

// A quotient by zero is a function of the dividend: a model of (o / 0) = 1
// was refused ("Invalid model") because the quotient of the model's values
// was read as a value of its own, distinct from 1. Under the semantics
// that gives 0 the same assertions are unsat.
TEST(SmtLib2Runner, ModelsOfQuotientsByZero)
{
    const std::string head =
        "(set-option :produce-models true)\n(declare-fun o () Real)\n(declare-fun z () Real)\n(declare-fun i () Int)\n";
    const struct {
        const char *asserts;
        const char *answer;  // under the default semantics; all unsat when it gives 0
    } cases[] = {
        {"(assert (= (/ o 0.0) 1.0))", "sat"},
        {"(assert (= z 0.0))\n(assert (= (/ o z) 1.5))", "sat"},
        {"(assert (= o (/ 1.0 0.0)))\n(assert (not (= o 0.0)))", "sat"},
        {"(assert (not (= (/ o 0.0) 0.0)))", "sat"},
        {"(assert (= (/ o 0.0) 1.0))\n(assert (= (/ o 0.0) 2.0))", "unsat"},
        // an integer class whose value is a quotient by zero
        {"(assert (= i (to_int (/ 1.0 0.0))))\n(assert (not (= i 0)))", "sat"},
    };
    Configuration zero_div;
    zero_div.theory.na.div_by_zero_mode = 0;
    for (const auto &c : cases) {
        const std::string script = head + c.asserts + "\n(check-sat)\n(get-value ((/ o 0.0)))\n";
        const std::string out = run(script, 20);
        EXPECT_EQ(out.substr(0, out.find('\n')), c.answer) << c.asserts;
        if (std::string(c.answer) == "sat") {
            EXPECT_EQ(out.find("error"), std::string::npos) << c.asserts << "\n" << out;
        }
        std::ostringstream zero_out;
        SmtLib2Runner r(zero_out, 20, &zero_div);
        std::istringstream in(head + c.asserts + "\n(check-sat)\n");
        r.run_script(in);
        EXPECT_EQ(zero_out.str(), "unsat\n") << "zero division: " << c.asserts;
    }
}

// A rational variable tied to an integer one that equality elimination
// defines (is_int r0 in a case split): the model took the definition's
// value for the integer variable and the simplex's for r0, broke the
// assertions and gave an integer term a fractional value, on which
// get-value failed with a type error.
TEST(SmtLib2Runner, EliminatedIntegersAgreeWithRationalsInTheModel)
{
    const std::string out = run(
        "(set-option :produce-models true)\n(declare-fun i0 () Int)\n(declare-fun i1 () Int)\n"
        "(declare-fun i2 () Int)\n(declare-fun r0 () Real)\n(declare-fun r1 () Real)\n(declare-fun p0 () Bool)\n"
        "(declare-fun s0 () Bool)\n"
        "(assert (=> (<= (to_int (+ r1 r0)) (mod (ite (= i0 i2) i0 (- 1)) 3)) (xor (distinct i1 i1 i1 i1) (is_int (/ r0 2.0)))))\n"
        "(assert (= r1 (* (- (/ 3.0 2.0)) (* 3.0 (+ r0 (+ r1 r0))))))\n"
        "(assert (xor (= (+ (* (- (/ 3.0 2.0)) (* 3.0 (+ r0 (+ r1 r0)))) (- r1 r0)) (to_real (- i1))) "
        "(= (ite p0 (/ r1 3.0) (to_real i0)) (to_real (- i1)))))\n"
        "(assert (=> s0 (= (distinct (- r1 r0) (ite (is_int r0) r1 (- (/ 5.0 2.0))) (/ r0 2.0)) "
        "(distinct (abs i2) (- i1) (- i0) (ite p0 i0 i2)))))\n"
        "(assert (=> (is_int (+ (- (/ 3.0 3.0) r0) (+ r1 1.0))) (or p0 p0)))\n(check-sat)\n"
        "(get-value ((xor (= (+ (* (- (/ 3.0 2.0)) (* 3.0 (+ r0 (+ r1 r0)))) (- r1 r0)) (to_real (- i1))) "
        "(= (ite p0 (/ r1 3.0) (to_real i0)) (to_real (- i1))))))\n");
    EXPECT_EQ(out.substr(0, 4), "sat\n") << out;
    EXPECT_NE(out.find(" true))"), std::string::npos) << out;
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
}

// An integer quotient by a divisor that is no numeral is the floor of a
// rational quotient; when the quotient is whole the two share a class of
// the model, whose representative is the rational one. A term over the
// integer quotient, met first by get-value, was rebuilt over that
// representative and failed with a type error.
TEST(SmtLib2Runner, ValuesOverWholeQuotientsOfIntegers)
{
    const std::string head = "(set-option :produce-models true)\n(declare-fun i0 () Int)\n(declare-fun i1 () Int)\n"
                             "(declare-fun p0 () Bool)\n(assert (distinct i0 0))\n(check-sat)\n";
    // (the model: i0 = 1, i1 = 0, p0 false)
    const std::pair<const char *, const char *> cases[] = {
        {"(mod (ite p0 i1 i0) i0)", "0"},
        {"(+ i1 (div (ite p0 i1 i0) i0))", "1"},
        {"(mod (ite p0 i1 i0) (ite p0 i0 i0))", "0"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(run(head + "(get-value (" + c.first + "))\n(get-value (i0 i1 p0))\n"),
                  std::string("sat\n((") + c.first + " " + c.second + "))\n((i0 1) (i1 0) (p0 false))\n");
    }
}

// An implication whose antecedent the top-level propagation makes false:
// its array reads reach the model only when the final check evaluates it.
// The array, without a value of its own, took a constant array that
// contradicted a read already valued (Invalid model at get-model).
TEST(SmtLib2Runner, UnvaluedArrayKeepsTheValuesOfItsReads)
{
    const std::string script =
        "(set-option :produce-models true)\n(declare-fun b7_0 () (_ BitVec 7))\n(declare-fun b7_1 () (_ BitVec 7))\n"
        "(declare-fun b33_0 () (_ BitVec 33))\n(declare-fun m0 () (Array (_ BitVec 7) (_ BitVec 16)))\n"
        "(declare-fun up ((_ BitVec 7) (_ BitVec 16)) Bool)\n(declare-fun s1 () Bool)\n"
        "(assert (=> s1 (or (bvsgt (select m0 (ite (bvsge b33_0 (_ bv8589934591 33)) b7_1 b7_0)) #xffff) "
        "(bvsge b33_0 (ite (up (_ bv64 7) (select m0 b7_1)) #b111110010101010110000111101011000 b33_0)))))\n"
        "(assert (not s1))\n(check-sat)\n(get-model)\n"
        "(get-value ((select m0 b7_1) (select m0 (ite (bvsge b33_0 (_ bv8589934591 33)) b7_1 b7_0))))\n";
    for (bool eager : {false, true}) {
        Configuration config;
        config.theory.bv.eager = eager;
        std::ostringstream out;
        SmtLib2Runner r(out, 0, &config);
        std::istringstream in(script);
        r.run_script(in);
        EXPECT_EQ(out.str().substr(0, 4), "sat\n") << out.str();
        EXPECT_EQ(out.str().find("error"), std::string::npos) << "eager " << eager << "\n" << out.str();
    }
}

// With the clause preprocessor on, a theory lemma backjumped below the level
// of the open backtrack point and the search decided s1 there: the decision
// stayed on the trail after the check as if it held inside the frame, and
// the next check, assuming (not s1), answered unsat.
TEST(SmtLib2Runner, NoDecisionBelowTheBacktrackPointsWithClausePreprocessing)
{
    const std::string script =
        "(declare-fun x () (_ BitVec 3))\n(declare-fun a () (_ BitVec 4))\n(declare-fun b () (_ BitVec 4))\n"
        "(declare-fun uf ((_ BitVec 4)) (_ BitVec 3))\n(declare-fun s1 () Bool)\n(check-sat-assuming (s1))\n"
        "(assert (= #b000 (uf a)))\n(assert (distinct (uf b) x))\n(push 1)\n(check-sat)\n"
        "(check-sat-assuming ((not s1)))\n";
    for (int mode : {0, 1, 2}) {
        Configuration config;
        config.dpll.preprocessor.mode = mode;
        std::ostringstream out;
        SmtLib2Runner r(out, 0, &config);
        std::istringstream in(script);
        r.run_script(in);
        EXPECT_EQ(out.str(), "sat\nsat\nsat\n") << "mode " << mode;
    }
}

// An array read whose value the non-linear solver decides (its index and
// element take part in a division by a variable): the array in the model
// holds the value that get-value gives the read.
TEST(SmtLib2Runner, ArrayModelTakesNonLinearValues)
{
    std::string out = run("(set-option :produce-models true)\n(declare-fun i0 () Int)\n(declare-fun i1 () Int)\n"
                          "(declare-fun a () (Array Int Int))\n"
                          "(assert (and (distinct i0 0) (> i0 i1) (xor (< (+ (mod i1 i0) i0) i1) (= i1 (select a i0)))))\n"
                          "(check-sat)\n(get-value (i0 (select a i0)))\n(get-model)\n");
    ASSERT_EQ(out.substr(0, 4), "sat\n") << out;
    std::istringstream lines(out.substr(4));
    std::string values, model, line;
    std::getline(lines, values);
    while (std::getline(lines, line)) model += line + "\n";
    // ((i0 V) ((select a i0) E)): the model's array writes E at V.
    size_t p = values.find("((i0 ");
    ASSERT_NE(p, std::string::npos) << values;
    size_t q = values.find(") ((select a i0) ", p);
    ASSERT_NE(q, std::string::npos) << values;
    std::string idx = values.substr(p + 5, q - p - 5);
    std::string elem = values.substr(q + 17, values.size() - q - 17 - 2);
    EXPECT_NE(model.find(idx + " " + elem + ")"), std::string::npos) << values << "\n" << model;
}

// Two constant arrays of different values in one class, met through a
// term if-then-else whose condition is a theory atom: unsatisfiable in
// every array mode.
TEST(SmtLib2Runner, ConstantArraysOfDifferentValuesInOneClass)
{
    const char *script = "(declare-fun x () Int)\n(declare-fun a () (Array Int Int))\n"
                         "(assert (= (ite (>= x 1) ((as const (Array Int Int)) 2) ((as const (Array Int Int)) 1)) a))\n"
                         "(assert (>= x 1))\n(assert (= a ((as const (Array Int Int)) 1)))\n(check-sat)\n";
    for (int mode = 0; mode <= 2; ++mode) {
        Configuration cfg;
        cfg.theory.arr.mode = mode;
        std::ostringstream out;
        SmtLib2Runner r(out, 0, &cfg);
        std::istringstream in(script);
        r.run_script(in);
        EXPECT_EQ(out.str(), "unsat\n") << "mode " << mode;
    }
}

// Declarations belong to the level that made them, unless
// :global-declarations is set.
TEST(SmtLib2Runner, DeclarationsArePoppedWithTheirLevel)
{
    const char *body = R"((declare-fun x () Bool)
(push 1)
(declare-fun y () Bool)
(declare-sort S 0)
(declare-fun s () S)
(define-fun d () Bool (and x y))
(assert (! y :named ny))
(check-sat)
(pop 1)
(assert y)
(assert d)
(declare-fun t () S)
(assert ny)
(declare-fun y () Bool)
(declare-sort S 0)
(assert (and x y))
(check-sat)
(declare-sort S 0)
(reset-assertions)
(assert x)
)";
    std::string out = run(body);
    const std::string dropped = "; the assertion is not added\")\n";
    EXPECT_EQ(out, "sat\n(error \"unknown symbol: y (line: 10)" + dropped + "(error \"unknown symbol: d (line: 11)" +
                       dropped + "(error \"undeclared sort S (line: 12)\")\n(error \"unknown symbol: ny (line: 13)" +
                       dropped + "sat\n(error \"sort S already declared (line: 18)\")\n(error \"unknown symbol: x (line: 20)" +
                       dropped);
    // A name declared again after its pop may take another sort.
    out = run("(push 1)\n(declare-fun v () Bool)\n(pop 1)\n(declare-sort U 0)\n(declare-fun v () U)\n"
              "(assert (= v v))\n(check-sat)\n");
    EXPECT_EQ(out, "sat\n");
    out = run(std::string("(set-option :global-declarations true)\n") + body);
    // y is still declared then: declaring it again is refused.
    EXPECT_EQ(out, "sat\n(error \"`y' is already declared (line: 15)\")\n(error \"sort S already declared (line: 16)\")\nsat\n"
                   "(error \"sort S already declared (line: 19)\")\n");
}

// A symbol in scope is not declared again (with any sort) nor defined;
// after its pop it may be. A model query without a model says why: no
// check yet, the last check unsatisfiable, or unknown.
TEST(SmtLib2Runner, DeclarationsInScopeAndQueriesWithoutModel)
{
    std::string out = run("(declare-fun x () Int)\n(declare-fun x () Int)\n(declare-const x Bool)\n"
                          "(define-fun x () Int 3)\n(push 1)\n(declare-fun y () Int)\n(pop 1)\n"
                          "(declare-fun y () Bool)\n(assert y)\n(get-value (x))\n(check-sat)\n");
    EXPECT_EQ(out, "(error \"`x' is already declared (line: 2)\")\n(error \"`x' is already declared (line: 3)\")\n"
                   "(error \"`x' is already declared (line: 4)\")\n"
                   "(error \"get-value: no model (no check was made) (line: 10)\")\nsat\n");
    out = run("(declare-fun x () Int)\n(assert (< x x))\n(check-sat)\n(get-model)\n");
    EXPECT_EQ(out, "unsat\n(error \"get-model: no model (the last check was unsatisfiable) (line: 4)\")\n");
    Configuration cfg;
    cfg.debug.solver_enabled = false;
    std::ostringstream unknown;
    SmtLib2Runner r(unknown, 0, &cfg);
    std::istringstream in("(declare-fun x () Int)\n(assert (< x 1))\n(check-sat)\n(get-value (x))\n");
    r.run_script(in);
    EXPECT_EQ(unknown.str(), "unknown\n(error \"get-value: no model (the last check answered unknown) (line: 4)\")\n");
}

// A formula the solver cannot decide keeps every later check from
// answering, until it is popped.
TEST(SmtLib2Runner, UnsupportedFormulaBlocksLaterChecks)
{
    std::string out = run("(declare-fun x () Real)\n(declare-fun p () Bool)\n(push 1)\n(assert (< (log x) 3.0))\n"
                          "(check-sat)\n(assert p)\n(check-sat)\n(pop 1)\n(check-sat)\n");
    auto refuse = [](int line) {
        return "(error \"unsupported operator log: the solver decides exp, sin, cos, tan and pi, not logarithms, powers, roots nor inverse trigonometric functions (line: " +
               std::to_string(line) + ")\")\n";
    };
    EXPECT_EQ(out, refuse(5) + refuse(7) + "sat\n");
}

TEST(SmtLib2Runner, UnsatCoresOfNamedAssertions)
{
    std::string out = run(R"((set-option :produce-unsat-cores true)
(declare-sort U 0)
(declare-fun a () U)
(declare-fun b () U)
(declare-fun c () U)
(declare-fun p () Bool)
(assert (! (= a b) :named h1))
(assert (! p :named h2))
(assert (! (= b c) :named h3))
(assert (! (not (= a c)) :named h4))
(check-sat)
(get-unsat-core)
)");
    EXPECT_EQ(out.substr(0, 6), "unsat\n");
    std::string core = out.substr(6);
    for (const char *h : {"h1", "h3", "h4"}) EXPECT_NE(core.find(h), std::string::npos) << core;
    EXPECT_EQ(core.find("h2"), std::string::npos) << core;
    // The model of named assertions holds the script's symbols only, not
    // the labels the reader tracks the names with.
    out = run("(set-option :produce-models true)\n(set-option :produce-unsat-cores true)\n"
              "(declare-fun p () Bool)\n(assert (! p :named h1))\n(check-sat)\n(get-model)\n");
    EXPECT_EQ(out, "sat\n(\n  (define-fun p () Bool true)\n)\n");
}

// A command that fails inside a let or a definition's parameters closes
// their scopes: the bindings leaked into the next commands (y below read as
// the parameter's variable, z as the let's 1.0), and a fresh variable bound
// twice in the failed scopes must be reused once only, else the two
// parameters of a later definition become one variable.
TEST(SmtLib2Runner, FailedCommandsCloseTheirScopes)
{
    std::string out = run("(declare-const x Real)\n(declare-const w Real)\n"
                          "(define-fun bad ((y Real)) Bool (let ((q y)) (undeclared q)))\n(assert (> y 0.0))\n"
                          "(assert (let ((z 1.0)) (> x (undeclared z))))\n(assert (< z 0.0))\n"
                          "(define-fun two ((a Real) (b Real)) Bool (< a b))\n(assert (two x w))\n(check-sat)\n");
    EXPECT_EQ(out, "(error \"unknown symbol: undeclared (line: 3)\")\n"
                   "(error \"unknown symbol: y (line: 4); the assertion is not added\")\n"
                   "(error \"unknown symbol: undeclared (line: 5); the assertion is not added\")\n"
                   "(error \"unknown symbol: z (line: 6); the assertion is not added\")\nsat\n");
}

// Names are kept per naming, not per term: get-assignment lists a term
// named twice under both names (it kept the first only), and an assertion
// is named by its own annotation only, so a named subformula asserted again
// without a name did not enter the core under the subformula's name.
TEST(SmtLib2Runner, NamesOfTermsNamedTwice)
{
    std::string decls = "(set-option :produce-models true)\n(set-option :produce-unsat-cores true)\n"
                        "(declare-fun p () Bool)\n(declare-fun q () Bool)\n";
    EXPECT_EQ(run(decls + "(assert (! p :named a))\n(push 1)\n(assert (! a :named b))\n(assert (or (! q :named c) a))\n"
                          "(check-sat)\n(get-assignment)\n(pop 1)\n(check-sat)\n(get-assignment)\n"),
              "sat\n((a true) (b true) (c " + std::string("false") + "))\nsat\n((a true))\n");
    std::string core = run(decls + "(assert (or (! p :named sub) q))\n(assert p)\n"
                                   "(assert (! (not p) :named np))\n(check-sat)\n(get-unsat-core)\n");
    EXPECT_EQ(core, "unsat\n(np)\n");
    // The same formula asserted under two names: either name may stand
    // for it in the core, a name of no assertion never.
    core = run(decls + "(assert (! (and q (! p :named sub)) :named a1))\n(assert (! (and q p) :named a2))\n"
                       "(assert (! (not p) :named np))\n(check-sat)\n(get-unsat-core)\n");
    EXPECT_EQ(core.substr(0, 6), "unsat\n") << core;
    EXPECT_NE(core.find("np"), std::string::npos) << core;
    EXPECT_EQ(core.find("sub"), std::string::npos) << core;
    // A named subformula that simplifies to the whole assertion: the
    // assertion's own name is the one in the core.
    core = run(decls + "(assert (! (and (! (xor p p) :named inner) q) :named outer))\n(check-sat)\n(get-unsat-core)\n");
    EXPECT_EQ(core, "unsat\n(outer)\n");
    // ... and without a name of its own the assertion stays unnamed: the
    // subformula's name is no core member.
    core = run(decls + "(assert (and q (! (xor p p) :named inner)))\n(check-sat)\n(get-unsat-core)\n");
    EXPECT_EQ(core, "unsat\n()\n");
}

// Interpolation groups in scripts: an annotation switches the current group
// (a formula asserted again later, unannotated, stays where it is), and
// get-interpolant names its A groups. The interpolant of an integer problem
// whose cut mixes a B-local variable into the step names shared symbols
// only.
TEST(SmtLib2Runner, InterpolationGroups)
{
    Configuration cfg;
    cfg.interpolation = true;
    auto run_itp = [&](const std::string &script) {
        std::ostringstream out;
        SmtLib2Runner r(out, 0, &cfg);
        std::istringstream in(script);
        r.run_script(in);
        return out.str();
    };
    std::string decls = "(declare-fun x () Real)(declare-fun y () Real)(declare-fun z () Real)\n";
    EXPECT_EQ(run_itp(decls + R"((get-interpolant (gA))
(assert (! (< x y) :interpolation-group gA))
(assert (< y 0))
(assert (! (< 0 z) :interpolation-group gB))
(assert (< y 0))
(assert (< z x))
(check-sat)
(get-interpolant (gA))
(get-interpolant (gB))
(get-interpolant (gA gB))
(get-interpolant (gC))
)"),
              "(error \"get-interpolant: the last check was not unsatisfiable (line: 2)\")\nunsat\n"
              "(not (<= (to_real 0) x))\n(not (<= x (to_real 0)))\nfalse\n"
              "(error \"get-interpolant: unknown interpolation group gC (line: 12)\")\n");
    EXPECT_EQ(run(decls + "(assert (! (< x y) :interpolation-group gA))\n(check-sat)\n(get-interpolant (gA))\n"),
              "(error \"assert: interpolation groups need the option interpolation (line: 2); the assertion is not added\")\nsat\n"
              "(error \"get-interpolant: interpolation not enabled (option interpolation) (line: 4)\")\n");
    cfg.theory.la.interpolation_laz_use_floor = false;
    std::string out = run_itp(R"((declare-fun s0 () Int)(declare-fun s1 () Int)(declare-fun a0 () Int)
(declare-fun a1 () Int)(declare-fun b0 () Int)(declare-fun b1 () Int)
(assert (! (or (not (<= (+ (* (- 1) a1) (* 3 a0)) 2)) (>= (* (- 1) a1) (- 1))) :interpolation-group gA))
(assert (or (= (+ (* (- 4) a0) (* 3 s0)) 3) (<= (+ (* 2 a1) (* 4 a0)) 0)))
(assert (or (<= (+ (* (- 3) s1) (* (- 1) s0)) (- 1)) (not (>= (+ a0 (* (- 4) s0)) (- 2)))))
(assert (or (<= (* (- 2) a1) (- 1)) (not (>= (* 3 a1) 3)) (<= (* 3 a1) 3)))
(assert (or (<= (* 3 s0) 0) (<= (+ (* (- 3) a1) (* (- 4) a0)) 2) (<= (+ (* (- 3) a1) s1) (- 2))))
(assert (and (<= (- 6) a0) (<= a0 6) (<= (- 6) a1) (<= a1 6) (<= (- 6) s0) (<= s0 6) (<= (- 6) s1) (<= s1 6)))
(assert (! (= (+ (* 4 s1) (* (- 1) s0)) (- 3)) :interpolation-group gB))
(assert (not (>= (+ b1 (* 3 b0)) 0)))
(assert (or (<= (* (- 3) b1) 0) (<= (+ (* 3 b0) (* 3 b1)) (- 3)) (<= (+ (* (- 1) s0) (* (- 1) b1)) 1)))
(assert (>= (+ (* (- 3) s0) (* 2 s1)) (- 1)))
(assert (= (+ (* 4 s1) (* (- 3) b1)) 1))
(assert (and (<= (- 6) b0) (<= b0 6) (<= (- 6) b1) (<= b1 6)))
(check-sat)
(get-interpolant (gA))
)");
    EXPECT_EQ(out.substr(0, 6), "unsat\n") << out;
    EXPECT_EQ(out.find("(error"), std::string::npos) << out;
    EXPECT_EQ(out.find("b0"), std::string::npos) << out;
    EXPECT_EQ(out.find("b1"), std::string::npos) << out;
}

// A check inside a popped level must leave the later interpolants right:
// the level's selector variable is freed at the pop and its index goes to
// the next atom. Each interpolant I of A (group g1) and B (g2) is checked
// by plain runs: A and not I, and I and B, are unsatisfiable.
TEST(SmtLib2Runner, InterpolantsAfterPushCheckPop)
{
    Configuration cfg;
    cfg.interpolation = true;
    struct Case {
        std::string decls, A, B;
    } cases[] = {
        {"(declare-fun x () Real)", "(<= x 3.0)", "(>= x 5.0)"},
        {"(declare-fun x () Int)(declare-fun y () Int)", "(and (<= x y) (<= y 3))", "(>= x 5)"},
        {"(declare-sort U 0)(declare-fun a () U)(declare-fun b () U)(declare-fun c () U)", "(and (= a b) (= b c))",
         "(not (= a c))"},
    };
    for (const Case &k : cases) {
        std::ostringstream out;
        SmtLib2Runner r(out, 0, &cfg);
        std::istringstream in(k.decls + "(assert (! " + k.A + " :interpolation-group g1))(push 1)(check-sat)(pop 1)" +
                              "(assert (! " + k.B + " :interpolation-group g2))(check-sat)" +
                              "(get-interpolant (g1))(get-interpolant (g2))");
        r.run_script(in);
        std::istringstream lines(out.str());
        std::string first, second, itp[2];
        std::getline(lines, first);
        std::getline(lines, second);
        std::getline(lines, itp[0]);
        std::getline(lines, itp[1]);
        ASSERT_EQ(first + " " + second, "sat unsat") << out.str();
        for (int side = 0; side < 2; ++side) {
            const std::string &a = side ? k.B : k.A, &b = side ? k.A : k.B;
            EXPECT_EQ(run(k.decls + "(assert " + a + ")(assert (not " + itp[side] + "))(check-sat)"), "unsat\n")
                << k.A << " / " << k.B << ": side " << side << " gives " << itp[side];
            EXPECT_EQ(run(k.decls + "(assert " + itp[side] + ")(assert " + b + ")(check-sat)"), "unsat\n")
                << k.A << " / " << k.B << ": side " << side << " gives " << itp[side];
        }
    }
}

// Random QF_UF scripts: z3 decides them; the environment's answers agree
// and each satisfiable answer's model makes every assertion true.
TEST(SmtLib2Runner, RandomQfUfAgreesWithZ3AndModelsHold)
{
    if (!testing::Z3Batch::available()) GTEST_SKIP() << "z3 not installed";
    std::mt19937 rng(77);
    std::vector<std::string> scripts;
    for (int round = 0; round < 60; ++round) {
        std::ostringstream s;
        s << "(set-logic QF_UF)\n(declare-sort U 0)\n(declare-fun f (U) U)\n(declare-fun g (U U) U)\n"
             "(declare-fun P (U) Bool)\n";
        int nc = 3 + static_cast<int>(rng() % 3);
        for (int i = 0; i < nc; ++i) s << "(declare-fun c" << i << " () U)\n";
        std::vector<std::string> terms;
        for (int i = 0; i < nc; ++i) terms.push_back("c" + std::to_string(i));
        for (int i = 0; i < 4; ++i) {
            const std::string &x = terms[rng() % terms.size()];
            terms.push_back(rng() % 2 ? "(f " + x + ")" : "(g " + x + " " + terms[rng() % terms.size()] + ")");
        }
        std::vector<std::string> atoms;
        for (int i = 0; i < 6; ++i) {
            const std::string &x = terms[rng() % terms.size()], &y = terms[rng() % terms.size()];
            atoms.push_back(rng() % 4 == 0 ? "(P " + x + ")" : "(= " + x + " " + y + ")");
        }
        int na = 2 + static_cast<int>(rng() % 4);
        for (int k = 0; k < na; ++k) {
            std::vector<std::string> pool = atoms;
            for (int i = 0; i < 4; ++i) {
                const std::string &a = pool[rng() % pool.size()], &b = pool[rng() % pool.size()];
                switch (rng() % 4) {
                case 0: pool.push_back("(and " + a + " " + b + ")"); break;
                case 1: pool.push_back("(or " + a + " " + b + ")"); break;
                case 2: pool.push_back("(not " + a + ")"); break;
                default: pool.push_back("(=> " + a + " " + b + ")"); break;
                }
            }
            s << "(assert " << pool.back() << ")\n";
        }
        s << "(check-sat)\n";
        scripts.push_back(s.str());
    }
    // One z3 process answers every script, in order.
    std::string path = ::testing::TempDir() + "smtlib2runner_z3.smt2";
    {
        std::ofstream f(path);
        for (const std::string &script : scripts) f << script << "(reset)\n";
    }
    std::vector<std::string> answers;
    FILE *p = popen(("z3 -smt2 " + path).c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[256];
    while (fgets(buf, sizeof buf, p)) answers.push_back(buf);
    pclose(p);
    ASSERT_EQ(answers.size(), scripts.size());
    int sat = 0, unsat = 0;
    for (size_t i = 0; i < scripts.size(); ++i) {
        const std::string &script = scripts[i];
        const std::string &expect = answers[i];
        std::ostringstream out;
        SmtLib2Runner r(out, 30);
        std::istringstream in(script);
        r.run_script(in);
        ASSERT_EQ(out.str(), expect) << script;
        if (expect == "sat\n") {
            ++sat;
            std::vector<const Term_ *> fs;
            r.environment().get_asserted_formulas(fs);
            TermManager *m = r.environment().get_term_manager();
            for (const Term_ *f : fs) ASSERT_EQ(r.environment().get_model_value(f), m->true_term) << script;
        } else {
            ++unsat;
        }
    }
    EXPECT_GT(sat, 10);
    EXPECT_GT(unsat, 10);
}

} // namespace
} // namespace trux
