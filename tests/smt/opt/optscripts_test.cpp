// Optimisation scripts through the script runner: box optima of real,
// integer and bit-vector objectives (attained, strict and unbounded),
// MaxSMT by the arithmetic search and by maximum resolution, lexicographic
// optima, a Pareto front enumerated one point per check, and errors.
#include "smt/solver/smtlib2runner.h"
#include "smt/utils/configuration.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include <unistd.h>

namespace trux {
namespace {

std::string run(const std::string &script, const Configuration &config)
{
    std::ostringstream out;
    SmtLib2Runner r(out, 30, &config);
    std::istringstream in(script);
    r.run_script(in);
    return out.str();
}

struct Case {
    const char *name;
    int priority;
    int maxsmt_engine;
    const char *script;
    const char *expected;
};

const Case cases[] = {
    {"RealStrictAndAttained", 0, 0,
     "(declare-fun x () Real)(declare-fun y () Real)(assert (<= (+ x y) 10))(assert (>= x 1))(assert (> y 2))"
     "(maximize x)(minimize y)(minimize (+ x y))(check-sat)(get-objectives)",
     "sat\n(objectives\n (x (+ 8 (- epsilon)))\n (y (+ 2 epsilon))\n ((+ x y) (+ 3 epsilon))\n)\n"},
    {"Unbounded", 0, 0,
     "(declare-fun x () Real)(declare-fun y () Int)(assert (< x 5))(minimize x)(maximize y)(check-sat)"
     "(get-objectives)",
     "sat\n(objectives\n (x (- oo))\n (y oo)\n)\n"},
    {"IntegerWithModel", 0, 0,
     "(declare-fun x () Int)(declare-fun y () Int)(assert (<= (+ x (* 2 y)) 17))(assert (>= x 1))"
     "(assert (> y 2))(maximize x)(check-sat)(get-objectives)(get-value (x y))",
     "sat\n(objectives\n (x 11)\n)\n((x 11) (y 3))\n"},
    {"BitVector", 0, 0,
     "(declare-fun x () (_ BitVec 8))(assert (bvult x #x64))(assert (bvugt x #x03))(maximize x)(minimize x)"
     "(check-sat)(get-objectives)",
     "sat\n(objectives\n (x (_ bv99 8))\n (x (_ bv4 8))\n)\n"},
    {"Unsatisfiable", 0, 0, "(declare-fun x () Int)(assert (< x 0))(assert (> x 0))(minimize x)(check-sat)(get-objectives)",
     "unsat\n(objectives\n (x unsat)\n)\n"},
    {"MaxSmtBySearch", 0, 0,
     "(declare-fun a () Bool)(declare-fun b () Bool)(declare-fun c () Bool)(assert (or (not a) (not b)))"
     "(assert (or (not b) (not c)))(assert-soft a :weight 2)(assert-soft b :weight 3)(assert-soft c :weight 2)"
     "(check-sat)(get-objectives)(get-value (a b c))",
     "sat\n(objectives\n (I 3)\n)\n((a true) (b false) (c true))\n"},
    {"MaxSmtByMaxRes", 0, 1,
     "(declare-fun a () Bool)(declare-fun b () Bool)(declare-fun c () Bool)(assert (or (not a) (not b)))"
     "(assert (or (not b) (not c)))(assert-soft a :weight 2)(assert-soft b :weight 3)(assert-soft c :weight 2)"
     "(check-sat)(get-objectives)(get-value (a b c))",
     "sat\n(objectives\n (I 3)\n)\n((a true) (b false) (c true))\n"},
    {"Lexicographic", 1, 0,
     "(declare-fun x () Int)(declare-fun y () Int)(assert (<= (+ x y) 10))(assert (<= 0 x))(assert (<= 0 y))"
     "(assert (<= x 7))(maximize x)(maximize y)(check-sat)(get-objectives)",
     "sat\n(objectives\n (x 7)\n (y 3)\n)\n"},
    // Front of x + y <= 4 over 0 <= x, y <= 3 (integers), maximising both:
    // (1,3), (2,2), (3,1), found one per check, then none.
    {"ParetoFront", 2, 0,
     "(declare-fun x () Int)(declare-fun y () Int)(assert (<= (+ x y) 4))(assert (<= 0 x 3))(assert (<= 0 y 3))"
     "(maximize x)(maximize y)(check-sat)(check-sat)(check-sat)(check-sat)",
     "sat\nsat\nsat\nunsat\n"},
    {"BooleanObjective", 0, 0, "(declare-fun p () Bool)(minimize p)",
     "(error \"unsupported objective type (line: 1)\")\n"},
};

TEST(OptScripts, Table)
{
    for (const Case &c : cases) {
        Configuration config;
        config.optimization.priority = c.priority;
        config.optimization.maxsmt_engine = c.maxsmt_engine;
        if (c.maxsmt_engine == 1) {
            // Cores from proofs without top-level propagation, as the
            // option setter pairs them.
            config.unsat_core_generation = 1;
            config.proof_generation = true;
            config.preprocessor.toplevel_propagation = false;
        }
        EXPECT_EQ(run(c.script, config), c.expected) << c.name;
    }
}

// Lexicographic optima by both engines. The label-chain engine once shared
// one chain among all its models and stopped at (60, 38, -40): an old
// model's "not worse" constraint stayed alive.
TEST(OptScripts, LexicographicEnginesAgree)
{
    const char *script = "(declare-fun x0 () Int)(declare-fun x1 () Int)(declare-fun x2 () Int)"
                         "(declare-fun b0 () Bool)(assert (or b0 (< (* (- 4) x1) 0)))(assert (<= (- x0) 7))"
                         "(assert (or b0 (> (+ (* 2 x1) (* 2 x0)) 7)))(assert (or b0 (>= (+ (* (- 4) x0) (* (- 2) x1)) "
                         "(- 3))))(assert (<= (- 20) x0 20))(assert (<= (- 20) x1 20))(assert (<= (- 20) x2 20))"
                         "(maximize (+ (* 2 x0) (- x1)))(maximize (* (- 2) x2))(maximize (* (- 2) x0))"
                         "(check-sat)(get-objectives)";
    for (int engine : {0, 1}) {
        Configuration config;
        config.optimization.priority = 1;
        config.optimization.lex_engine = engine;
        EXPECT_EQ(run(script, config), "sat\n(objectives\n ((+ (* 2 x0) (* (- 1) x1)) 60)\n ((* (- 2) x2) 40)\n"
                                       " ((* (- 2) x0) (- 40))\n)\n")
            << engine;
    }
}

// A label chain shared by all models keeps an old model's "not worse"
// constraints under the labels a later model needs: here it ended at -43
// for the second objective, whose lexicographic optimum is -37.
TEST(OptScripts, LexicographicChainPerModel)
{
    const char *script =
        "(declare-fun x0 () Int)(declare-fun x1 () Int)(declare-fun b0 () Bool)"
        "(assert (or b0 (<= (* 2 x0) (- 7))))(assert (or b0 (< x1 7)))(assert (>= (* 3 x1) (- 5)))"
        "(assert (or (> (* 2 x1) 0) (< (* (- 3) x0) 7)))(assert (or b0 (< (* (- 3) x0) 7)))"
        "(assert (<= (- 20) x0 20))(assert (<= (- 20) x1 20))"
        "(minimize (* (- 2) x0))(maximize (+ (* (- 3) x1) (* (- 2) x0)))(maximize (* (- 2) x0))"
        "(check-sat)(get-objectives)";
    for (int engine : {0, 1}) {
        Configuration config;
        config.optimization.priority = 1;
        config.optimization.lex_engine = engine;
        EXPECT_EQ(run(script, config), "sat\n(objectives\n ((* (- 2) x0) (- 40))\n"
                                       " ((+ (* (- 2) x0) (* (- 3) x1)) (- 37))\n ((* (- 2) x0) (- 40))\n)\n")
            << engine;
    }
}

// Real and mixed objectives by both engines. Over the reals a chain of
// ever better models need not end (the label-chain engine ran without end
// on r in [0, 5]), so each model is first moved to its region's optimum;
// a real objective beside integer ones is moved within the slice of the
// integers' values; a strict optimum is reported as such.
TEST(OptScripts, LexicographicRealObjectives)
{
    const char *cases[][2] = {
        {"(declare-fun r () Real)(declare-fun n () Int)(assert (<= 0.0 r 5.0))(assert (<= 0 n 3))"
         "(assert (or (< r 2.0) (< n 2)))(maximize r)(maximize n)",
         " (r 5)\n (n 1)\n"},
        {"(declare-fun r () Real)(assert (< r 5.0))(maximize r)", " (r (+ 5 (- epsilon)))\n"},
        {"(declare-fun r () Real)(declare-fun n () Int)(assert (<= (* 2.0 r) (to_real n)))(assert (<= 0 n 7))"
         "(maximize r)(minimize n)",
         " (r (/ 7 2))\n (n 7)\n"},
        {"(declare-fun r () Real)(declare-fun s () Real)(assert (or (and (<= r 3.0) (<= s 10.0))"
         " (and (<= r 4.0) (<= s (- r 2.0)))))(assert (>= s 0.0))(maximize r)(maximize s)",
         " (r 4)\n (s 2)\n"},
        {"(declare-fun r () Real)(declare-fun n () Int)(assert (>= r (to_real n)))(assert (<= n 7))"
         "(maximize n)(minimize r)",
         " (n 7)\n (r 7)\n"},
    };
    for (auto &c : cases) {
        for (int engine : {0, 1}) {
            Configuration config;
            config.optimization.priority = 1;
            config.optimization.lex_engine = engine;
            EXPECT_EQ(run(std::string(c[0]) + "(check-sat)(get-objectives)", config),
                      std::string("sat\n(objectives\n") + c[1] + ")\n")
                << engine << " " << c[0];
        }
    }
}

// Floating-point objectives by the generic search and both bit-wise
// engines: below 3.5 and above -2 in Float16, unconstrained (the
// infinities), only NaN, and an objective whose constraints are
// unsatisfiable ahead of a later one that still runs.
TEST(OptScripts, FloatingPointEnginesAgree)
{
    struct FpCase {
        const char *script;
        const char *expected;
    } fp_cases[] = {
        {"(declare-fun x () (_ FloatingPoint 5 11))(assert (fp.lt x ((_ to_fp 5 11) RNE 3.5)))"
         "(assert (fp.gt x ((_ to_fp 5 11) RNE (- 2.0))))(maximize x)(minimize x)(check-sat)(get-objectives)",
         "sat\n(objectives\n (x (fp #b0 #b10000 #b1011111111))\n (x (fp #b1 #b01111 #b1111111111))\n)\n"},
        {"(declare-fun x () (_ FloatingPoint 3 5))(minimize x)(maximize x)(check-sat)(get-objectives)",
         "sat\n(objectives\n (x (_ -oo 3 5))\n (x (_ +oo 3 5))\n)\n"},
        {"(declare-fun x () (_ FloatingPoint 3 5))(assert (fp.isNaN x))(minimize x)(check-sat)(get-objectives)",
         "sat\n(objectives\n (x (_ NaN 3 5))\n)\n"},
    };
    for (const FpCase &c : fp_cases) {
        for (int engine : {0, 1, 2}) {
            Configuration config;
            config.theory.fp.opt_engine = engine;
            EXPECT_EQ(run(c.script, config), c.expected) << engine << " " << c.script;
        }
    }
    Configuration lazy;
    lazy.theory.fp.mode = 0;
    lazy.theory.fp.bv_combination_enabled = false;
    EXPECT_EQ(run("(declare-fun x () (_ FloatingPoint 3 5))(minimize x)(check-sat)", lazy),
              "(error \"OFPBS requires eager FP engine (-theory.fp.mode=1) (line: 1)\")\n");
}

TEST(OptScripts, MaxResNeedsUnsatCores)
{
    Configuration config;
    config.optimization.maxsmt_engine = 1;
    EXPECT_EQ(run("(declare-fun a () Bool)(assert-soft a :weight 2)(check-sat)", config),
              "(error \"maximum resolution requires`unsat_core_generation' to be enabled (line: 1)\")\n");
}

// The SMT-LIB call trace of a session (in both trace modes) replays to the
// same answers and objectives; the soft-formula group's objective is made
// once on replay.
TEST(OptScripts, TraceReplaysTheSession)
{
    // A name of this process's own: runs of the suite side by side share /tmp.
    std::string path = (std::filesystem::temp_directory_path() /
                        ("trux_opt_trace_test." + std::to_string(getpid()) + ".smt2")).string();
    for (int mode : {1, 3}) {
        for (const Case &c : cases) {
            if (c.priority != 0 || c.maxsmt_engine != 0 || std::string(c.name) == "BooleanObjective") continue;
            Configuration config;
            config.debug.api_call_trace = mode;
            config.debug.api_call_trace_filename = path;
            config.debug.api_call_trace_dump_config = false;
            std::string first = run(c.script, config);
            std::ifstream in(path);
            std::stringstream trace;
            trace << in.rdbuf();
            std::string replay = run(trace.str(), Configuration());
            // get-value is traced one term per command.
            auto cut = [](const std::string &s) { return s.substr(0, s.find("\n((")); };
            EXPECT_EQ(cut(replay), cut(first)) << c.name << " mode " << mode << "\n" << trace.str();
        }
    }
    std::remove(path.c_str());
}

// In the global-declarations trace an objective, a list objective and a
// soft formula name their terms by the labels of the definitions written
// before them, as an assertion does; a weight is written as its numeral.
TEST(OptScripts, TraceNamesObjectiveTermsByLabel)
{
    std::string path = (std::filesystem::temp_directory_path() /
                        ("trux_opt_label_test." + std::to_string(getpid()) + ".smt2")).string();
    Configuration config;
    config.debug.api_call_trace = 1;
    config.debug.api_call_trace_filename = path;
    config.debug.api_call_trace_dump_config = false;
    run("(declare-fun x () Int)(declare-fun y () Int)(minimize (+ x 1) :id k)(maxmin x y :signed)"
        "(assert-soft (< y 2) :weight 0.5 :id g)(minmax x)",
        config);
    std::ifstream in(path);
    std::stringstream trace;
    trace << in.rdbuf();
    std::string t = trace.str();
    std::remove(path.c_str());
    t = t.substr(t.find("(declare-fun x"));
    auto label = [&](const std::string &def) {
        size_t at = t.find(def);
        EXPECT_NE(at, std::string::npos) << def << " in\n" << t;
        size_t start = t.rfind("(define-fun ", at) + 12;
        return at == std::string::npos ? std::string("?") : t.substr(start, t.find(' ', start) - start);
    };
    std::string sum = label(" () Int (+ "), lx = label(" () Int x)"), ly = label(" () Int y)");
    std::string soft = label(" () Bool (not ");
    EXPECT_NE(t.find("(minimize " + sum + " :id k)\n"), std::string::npos) << t;
    EXPECT_NE(t.find("(maxmin " + lx + " " + ly + "  :signed)\n"), std::string::npos) << t;
    EXPECT_NE(t.find("(assert-soft " + soft + " :weight (/ 1 2) :id g)\n"), std::string::npos) << t;
    // A list of one term is written as a list: its label and a blank.
    EXPECT_NE(t.find("(minmax " + lx + " )\n"), std::string::npos) << t;
}

// Bit-vector optima by the generic search and the bit-wise engine on random
// problems over two 5-bit constants, against the optimum found by
// enumerating all pairs. The one-step engine needs the propositional
// search's optimisation hook, which this solver does not have: its check
// is an error, never an answer.
TEST(OptScripts, BitVectorEnginesFindTheOptimum)
{
    std::mt19937 rng(5);
    int solved = 0, unsat = 0;
    for (int round = 0; round < 40; ++round) {
        unsigned a = rng() % 32, b = rng() % 32, c = rng() % 32, k = rng() % 32;
        bool maximize = rng() % 2, with_sum = rng() % 2;
        auto bv = [](unsigned v) { return "(_ bv" + std::to_string(v) + " 5)"; };
        std::string cost = with_sum ? "(bvadd x (bvmul y " + bv(k) + "))" : "(bvxor x y)";
        std::string script = "(declare-fun x () (_ BitVec 5))(declare-fun y () (_ BitVec 5))"
                             "(assert (bvule x " + bv(a) + "))(assert (bvuge (bvadd x y) " + bv(b) +
                             "))(assert (distinct y " + bv(c) + "))" + (round % 5 == 0 ? "(assert (bvugt x " + bv(a) + "))" : "") +
                             "(" + (maximize ? "maximize " : "minimize ") +
                             cost + ")(check-sat)(get-objectives)";
        long best = -1;
        for (unsigned x = 0; x < 32; ++x) {
            for (unsigned y = 0; y < 32; ++y) {
                if (x > a || ((x + y) & 31) < b || y == c || round % 5 == 0) continue;
                long v = with_sum ? (x + y * k) & 31 : x ^ y;
                if (best < 0 || (maximize ? v > best : v < best)) best = v;
            }
        }
        std::string expected = best < 0 ? "unsat unsat" : "sat " + bv(static_cast<unsigned>(best));
        for (int engine : {0, 1, 2}) {
            Configuration config;
            config.theory.bv.opt_engine = engine;
            if (engine == 1) {
                EXPECT_EQ(run(script, config).rfind("(error \"unimplemented", 0), 0u) << script;
                continue;
            }
            // The answer and the objective's value (the listing writes the
            // objective's term as the solver normalised it).
            std::string out = run(script, config);
            size_t end = out.rfind(")\n)\n");
            size_t start = out.rfind(best < 0 ? " unsat" : " (_ bv", end);
            std::string got = out.substr(0, out.find('\n')) +
                              (end == std::string::npos || start == std::string::npos ? out : out.substr(start, end - start));
            EXPECT_EQ(got, expected) << "engine " << engine << "\n" << script << "\n" << out;
        }
        ++(best < 0 ? unsat : solved);
    }
    EXPECT_GT(unsat, 0);
    EXPECT_GT(solved, 20);
}

// Each point of the front is Pareto-optimal and no point repeats.
TEST(OptScripts, ParetoPointsAreTheFront)
{
    Configuration config;
    config.optimization.priority = 2;
    std::string out = run("(declare-fun x () Int)(declare-fun y () Int)(assert (<= (+ x y) 4))"
                          "(assert (<= 0 x 3))(assert (<= 0 y 3))(maximize x)(maximize y)"
                          "(check-sat)(get-objectives)(check-sat)(get-objectives)(check-sat)(get-objectives)",
                          config);
    for (const char *p : {" (x 1)\n (y 3)\n", " (x 2)\n (y 2)\n", " (x 3)\n (y 1)\n"})
        EXPECT_NE(out.find(p), std::string::npos) << p << " in\n" << out;
}

} // namespace
} // namespace trux
