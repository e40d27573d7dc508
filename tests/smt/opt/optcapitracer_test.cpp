// The C-program call tracer of the optimisation environment: random
// optimisation sessions through the optimisation API (integer and
// bit-vector objectives, min-max, soft formulas, scopes, objective models)
// are traced, compiled against the solver library and run; the program
// gives the same check answers and passes its assertions, so the
// environment's internal calls stay out of the trace. Plus the texts of
// the objective calls.
#include "smt/api/parvendinternal.h"
#include "smt/api/trace/buildtrace.h"
#include "smt/opt/optcapitracer.h"
#include "smt/opt/optenvironment.h"
#include "smt/opt/optsearch.h"
#include "smt/opt/quilvane.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

namespace trux {
namespace {

// Copies the whole stream buffer, newlines included. A path that cannot be opened yields an empty
// string rather than an error, because inserting from the failed stream adds no characters.
std::string read_file(const std::string &path)
{
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

#ifdef ZELK_TRACE_CXX
// Plays one pseudo-random session of 14 steps plus a closing check while the library writes the
// call trace to path, and returns one answer line per check. The caller compares the replayed
// program with the answers of this very run, so it does not matter which calls a seed happens to
// select. The environment is destroyed before the function returns, and the caller reads the trace
// only after that.
std::string run_session(unsigned seed, const std::string &path)
{
    std::string answers;
    trux_config cfg = trux_create_config();
    trux_set_option(cfg, "debug.api_call_trace", "2");
    trux_set_option(cfg, "debug.api_call_trace_filename", path.c_str());
    trux_set_option(cfg, "model_generation", "true");
    trux_env env = trux_create_opt_env(cfg);
    trux_destroy_config(cfg);
    std::mt19937 rng(seed);
    // Yields 0 to n-1. n must be positive, since the value is used as a divisor; the cast keeps
    // the remainder unsigned, so the result cannot be negative.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    trux_type I = trux_get_integer_type(env), W = trux_get_bv_type(env, 6), B = trux_get_bool_type(env);
    std::vector<trux_term> ints, bvs, bools;
    for (int i = 0; i < 3; ++i) {
        std::string n = std::to_string(i);
        ints.push_back(trux_make_constant(env, trux_declare_function(env, ("x" + n).c_str(), I)));
        bvs.push_back(trux_make_constant(env, trux_declare_function(env, ("w" + n).c_str(), W)));
        bools.push_back(trux_make_constant(env, trux_declare_function(env, ("b" + n).c_str(), B)));
    }
    auto any = [&](std::vector<trux_term> &v) { return v[pick(static_cast<int>(v.size()))]; };
    auto num = [&](int k) { return trux_make_int_number(env, k); };
    // Bounds keep every integer objective bounded.
    for (trux_term x : ints) {
        // With every variable in -5..7, a sum of two lies in -10..14, so both minimising and
        // maximising have a finite optimum.
        trux_assert_formula(env, trux_make_leq(env, num(-5), x));
        trux_assert_formula(env, trux_make_leq(env, x, num(7)));
    }
    // Makes one of three random constraints: a bound of -3 to 5 on an integer sum, an unsigned
    // comparison whose 6-bit sum wraps modulo 64, or a clause mixing a Boolean with an integer
    // bound. Some draws contradict earlier ones, so a session can also reach unsatisfiable states.
    auto constraint = [&]() -> trux_term {
        switch (pick(3)) {
        case 0: return trux_make_leq(env, trux_make_plus(env, any(ints), any(ints)), num(pick(9) - 3));
        case 1: return trux_make_bv_ult(env, any(bvs), trux_make_bv_plus(env, any(bvs), trux_make_bv_int_number(env, pick(5), 6)));
        default: return trux_make_or(env, any(bools), trux_make_leq(env, any(ints), num(pick(4))));
        }
    };
    // objectives: those of the current level; made: every objective made,
    // whose reference the session releases before the environment goes.
    std::vector<trux_objective> objectives, made;
    // Number of backtrack points now open; a pop is issued only while it is above zero.
    int depth = 0;
    for (int step = 0; step < 14; ++step) {
        // Of the nine values, 0 to 2 assert a constraint, 3 to 5 make an objective, 6 adds a soft
        // formula, 7 moves a scope and 8 checks. Constraints are thus drawn three times as often
        // as checks.
        int op = pick(9);
        if (op < 3) {
            trux_assert_formula(env, constraint());
        } else if (op == 3) {
            trux_term t = pick(2) ? trux_make_plus(env, any(ints), any(ints)) : any(ints);
            trux_objective o = pick(2) ? trux_make_minimize(env, t) : trux_make_maximize(env, t);
            trux_assert_objective(env, o);
            objectives.push_back(o);
            made.push_back(o);
        } else if (op == 4) {
            trux_term t = trux_make_bv_plus(env, any(bvs), any(bvs));
            trux_objective o = pick(2) ? trux_make_maximize_signed(env, t) : trux_make_minimize(env, t);
            trux_assert_objective(env, o);
            objectives.push_back(o);
            made.push_back(o);
        } else if (op == 5) {
            trux_term ts[2] = {any(ints), any(ints)};
            trux_objective o = pick(2) ? trux_make_minmax(env, 2, ts) : trux_make_maxmin(env, 2, ts);
            trux_assert_objective(env, o);
            objectives.push_back(o);
            made.push_back(o);
        } else if (op == 6) {
            // Half of the soft formulas pass a null weight, the others an integer from 1 to 4; the
            // group name is null or "goal" by a separate draw. This sends both the null and the
            // non-null arguments through the tracer.
            trux_term w = pick(2) ? trux_make_int_number(env, 1 + pick(4)) : trux_term{nullptr};
            trux_assert_soft_formula(env, constraint(), w, pick(2) ? "goal" : nullptr);
        } else if (op == 7) {
            // At depth 0 the test stops before drawing, so the step always pushes.
            if (depth > 0 && pick(2)) {
                trux_pop_backtrack_point(env);
                --depth;
                // Empties the whole list, including objectives asserted in scopes that are still
                // open. This is coarser than the pop itself, but it ensures that the model query
                // below cannot pick an objective the pop removed. Their handles stay in made for
                // the final release.
                objectives.clear();
            } else {
                trux_push_backtrack_point(env);
                ++depth;
            }
        } else {
            trux_result r = trux_solve(env);
            answers += r == TRUX_SAT ? "sat\n" : r == TRUX_UNSAT ? "unsat\n" : "unknown\n";
            // An objective model is asked for only after a satisfiable check, and a term is
            // evaluated only if loading that model returned 0.
            if (r == TRUX_SAT && !objectives.empty()) {
                if (trux_load_objective_model(env, objectives.back()) == 0) trux_get_model_value(env, any(ints));
            }
        }
    }
    // The closing check guarantees at least one answer line, even for a seed that drew no check in
    // its 14 steps.
    answers += trux_solve(env) == TRUX_SAT ? "sat\n" : "unsat\n";
    for (trux_objective o : made) trux_destroy_objective(env, o);
    trux_destroy_env(env);
    return answers;
}

TEST(OptCApiTracer, TracedSessionsReplayWithTheSameAnswers)
{
    int objectives = 0;
    for (unsigned seed = 1; seed <= 4; ++seed) {
        std::string path = testing::trace_path("optctrace_", seed);
        std::string expected = run_session(seed, path);
        std::string program = read_file(path);
        // Adds at most 1 per seed however many objectives the program asserts, so the final
        // expectation requires at least two of the four programs to contain one.
        objectives += static_cast<int>(program.find("trux_assert_objective") != std::string::npos);
        std::string log;
        std::string got = testing::build_and_run_trace(path, &log);
        // Empty output counts as a failure to build or run the program. The assertion leaves the
        // test before the removal below, so the trace file stays on disk in that case.
        ASSERT_FALSE(got.empty()) << log << program;
        EXPECT_EQ(testing::answers_of(got), expected) << "seed " << seed << "\n" << program;
        std::remove(path.c_str());
    }
    EXPECT_GT(objectives, 1);
}
#endif

// A backtrack point pushed through the function API also opens a level of
// the objective stack, and popping it drops the objectives asserted there;
// a plain environment has no objective stack and only its assertions move.
TEST(OptApi, BacktrackPointsMoveTheObjectiveStack)
{
    trux_config cfg = trux_create_config();
    trux_set_option(cfg, "model_generation", "true");
    trux_env env = trux_create_opt_env(cfg);
    trux_env plain = trux_create_env(cfg);
    trux_destroy_config(cfg);
    // The downcast is valid only because this environment came from trux_create_opt_env; it must
    // not be applied to plain.
    auto *opt = static_cast<opt::OptEnvironment *>(api::env_of(env));
    // Fetches both iterators anew at each call, so pushes and pops in between cannot leave it with
    // stale ones.
    auto count = [&] { return std::distance(opt->optsearch_begin(), opt->optsearch_end()); };
    trux_term x = trux_make_constant(env, trux_declare_function(env, "x", trux_get_integer_type(env)));
    trux_assert_formula(env, trux_make_leq(env, trux_make_int_number(env, 0), x));
    trux_objective kept = trux_make_maximize(env, trux_make_plus(env, x, x));
    ASSERT_EQ(trux_assert_objective(env, kept), 0);
    ASSERT_EQ(trux_push_backtrack_point(env), 0);
    // Asserted after the push, so it belongs to the inner level: the count goes from 1 to 2 here
    // and back to 1 after the pop, which leaves kept in place.
    trux_objective scoped = trux_make_minimize(env, x);
    ASSERT_EQ(trux_assert_objective(env, scoped), 0);
    EXPECT_EQ(count(), 2);
    ASSERT_EQ(trux_pop_backtrack_point(env), 0);
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(trux_push_backtrack_point(plain), 0);
    EXPECT_EQ(trux_num_backtrack_points(plain), 1u);
    EXPECT_EQ(trux_pop_backtrack_point(plain), 0);
    trux_destroy_objective(env, kept);
    // The pop took this objective off the stack, but the handle obtained from trux_make_minimize
    // is still released separately.
    trux_destroy_objective(env, scoped);
    trux_destroy_env(plain);
    trux_destroy_env(env);
}

// Drives a tracer by hand and inspects the text it writes to a string stream. The environment only
// supplies terms and search objects; no solving takes place, and the trace calls need not match
// what was done to the environment.
TEST(OptCApiTracer, ObjectiveStatements)
{
    Configuration cfg;
    cfg.model_generation = true;
    opt::OptEnvironment env(&cfg, false);
    TermManager *m = env.get_term_manager();
    const Term_ *x = m->make_constant(m->make_symbol("x", m->int_type));
    const Term_ *w = m->make_constant(m->make_symbol("w", m->get_bv_type(4)));
    const Term_ *sum = m->make_plus(x, x);
    const Term_ *a = m->make_leq(x, m->make_number(3));
    std::ostringstream out;
    {
        OptCApiTracer t(&cfg, m, out, false);
        std::string head = out.str();
        EXPECT_NE(head.find("#include \"parvend.h\"\n#include \"quilvane.h\"\n"), std::string::npos);
        EXPECT_NE(head.find("    env = trux_create_opt_env(cfg);\n"), std::string::npos);
        // The expected tail is 24 characters long. It declares the terms array that the min-max
        // statements fill later.
        EXPECT_EQ(head.substr(head.size() - 24), "\n    trux_term *terms;\n\n");
        // Drops the header, so the checks that follow see only text written from here on.
        out.str("");
        opt::OptSearch *s1 = env.make_minimize(sum, "first", false);
        opt::OptSearch *s2 = env.make_maximize(m->make_bv_add(w, w), "", true);
        // Silences the assertion, check and push below, yet the two objective-making calls under
        // the same setting must still appear in the text, since later statements refer to their
        // variables.
        t.trace_ignore(true);
        t.trace_assert_formula(a);
        t.trace_check();
        t.trace_push_backtrack_point();
        EXPECT_EQ(out.str(), "");
        t.trace_make_minimize(s1, sum, "first", false);
        t.trace_make_maximize(s2, s2->get_objective()->term, "", true);
        t.trace_ignore(false);
        t.trace_assert_optsearch(s1);
        t.trace_load_objective_model(s2);
        // Only the tracer is told of the destruction; s1 itself lives until the end of the block.
        // The same pointer can therefore stand in for a new objective at a reused address.
        t.trace_destroy_optsearch(s1);
        // A new objective at the address of a destroyed one is declared
        // under a name of its own (the program would not compile with the
        // old name declared twice).
        t.trace_make_maximize(s1, sum, "", false);
        t.trace_destroy_optsearch(s1);
        t.trace_assert_soft_formula(a, nullptr, "");
        t.trace_assert_soft_formula(a, m->make_number(2), "g1");
        t.trace_load_objective_model(0);
        t.trace_get_objectives();
        t.trace_assert_optsearch(nullptr);
        std::string s = out.str();
        std::string l1 = "objective0";
        EXPECT_NE(s.find("    trux_objective " + l1 + " = trux_make_minimize(env, t" + std::to_string(sum->id) +
                         ");\n    assert(!TRUX_ERROR_OBJECTIVE(" + l1 + "));\n"),
                  std::string::npos)
            << s;
        EXPECT_NE(s.find(" = trux_make_maximize_signed(env, t"), std::string::npos) << s;
        // The name given to the objective does not appear in the text at all.
        EXPECT_EQ(s.find("first"), std::string::npos);
        EXPECT_NE(s.find("    trux_assert_objective(env, " + l1 + ");\n"), std::string::npos);
        EXPECT_NE(s.find("    trux_destroy_objective(env, " + l1 + ");\n"), std::string::npos);
        // The opening parenthesis right after the function name keeps the signed call for s2 from
        // matching, so this finds the second objective traced for s1.
        size_t again = s.find(" = trux_make_maximize(env, t" + std::to_string(sum->id) + ");\n");
        ASSERT_NE(again, std::string::npos) << s;
        // Searches backwards from the call to its declaration, so the piece up to the call is the
        // type and variable name, which must differ from "trux_objective objective0".
        size_t start = s.rfind("trux_objective ", again);
        EXPECT_NE(s.substr(start, again - start), "trux_objective " + l1) << s;
        EXPECT_NE(s.find("    res = trux_load_objective_model(env, "), std::string::npos);
        EXPECT_NE(s.find("// trace_assert_soft_formula: input weight is null\n"), std::string::npos);
        EXPECT_NE(s.find("    res = trux_assert_soft_formula(env, t" + std::to_string(a->id) + ", NULL, NULL);\n"),
                  std::string::npos)
            << s;
        EXPECT_NE(s.find(", \"g1\");\n    assert(res == 0);\n"), std::string::npos) << s;
        EXPECT_NE(s.find("// trace_assert_optsearch: input objective is null\n"), std::string::npos);
        EXPECT_EQ(s.find("load_objective_model(env, 0"), std::string::npos);
        EXPECT_EQ(s.find("objectives"), std::string::npos);
        // Each objective keeps its variable; every statement of the text is
        // written once the terms it names exist.
        EXPECT_EQ(s.find("trux_objective " + l1), s.rfind("trux_objective " + l1));
        EXPECT_LT(s.find("trux_term t" + std::to_string(sum->id) + " ="), s.find("trux_make_minimize"));
        out.str("");
        std::vector<const Term_ *> both{x, sum};
        opt::OptSearch *s3 = env.make_minmax(both, "", false);
        // The search was made with the signed flag false but is traced with true, and the signed
        // call is expected: the tracer follows its own argument, not the search object.
        t.trace_make_minmax(s3, both, "", true);
        s = out.str();
        EXPECT_NE(s.find("    terms = (trux_term*) malloc(sizeof(trux_term) * 2);\n    assert(terms);\n"),
                  std::string::npos);
        EXPECT_NE(s.find("    terms[1] = t" + std::to_string(sum->id) + ";\n"), std::string::npos);
        EXPECT_NE(s.find(" = trux_make_minmax_signed(env, 2, terms);\n"), std::string::npos) << s;
        EXPECT_NE(s.find("    free(terms);\n"), std::string::npos);
        // The searches are released once each here, while the environment that made them still
        // exists, regardless of the two destructions traced for s1.
        env.destroy_optsearch(s1);
        env.destroy_optsearch(s2);
        env.destroy_optsearch(s3);
    }
}

} // namespace
} // namespace trux
