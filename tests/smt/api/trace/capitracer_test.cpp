// The C-program call tracer: random sessions through the function API
// (Booleans, an uninterpreted sort with a function, integers, bit-vectors;
// scopes, checks with and without assumptions, models, all-SAT, unsat
// cores and interpolants) are traced, the program is compiled against the
// solver library and run, and it must print the same check answers in the
// same order and pass every assertion it makes. Plus the statement texts
// of declarations, numbers, queries and the header.
#include "smt/api/parvend.h"
#include "smt/api/trace/capitracer.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"
#include "smt/api/trace/buildtrace.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

namespace trux {
namespace {

// A file that cannot be opened gives an empty string, not an error. The result is only streamed
// into failure messages, so a missing trace shortens the message and does not change a verdict.
std::string read_file(const std::string &path)
{
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

#ifdef ZELK_TRACE_CXX
// The three words are the ones answers_of picks out of the replayed program's output, so both
// sides must spell them alike. Any result other than SAT or UNSAT falls through to "unknown".
const char *answer(trux_result r)
{
    return r == TRUX_SAT ? "sat" : r == TRUX_UNSAT ? "unsat" : "unknown";
}

// Kinds of session: 0 models and all-SAT, 1 unsat cores and assumptions,
// 2 interpolation groups and interpolants, 3 floating-point formulas with
// models (these replay only because floating-point types, numerals and
// operations are rebuilt by their own constructors, not as declared
// functions over simple types).
std::string run_session(unsigned seed, int kind, const std::string &path)
{
    // One line per check, in call order. The caller compares this text as a whole with the
    // filtered output of the replay, so each branch below that runs a check must append exactly
    // one line.
    std::string answers;
    trux_config cfg = trux_create_config();
    // The trace options go into the configuration before the environment is created from it, so
    // that the declarations made right afterwards are part of the trace too.
    trux_set_option(cfg, "debug.api_call_trace", "2");
    trux_set_option(cfg, "debug.api_call_trace_filename", path.c_str());
    trux_set_option(cfg, "model_generation", "true");
    if (kind == 1) trux_set_option(cfg, "unsat_core_generation", "1");
    if (kind == 2) trux_set_option(cfg, "interpolation", "true");
    // Cores and interpolants need the lazy bit-vector solver.
    if (kind != 0) trux_set_option(cfg, "theory.bv.eager", "false");
    trux_env env = trux_create_env(cfg);
    trux_destroy_config(cfg);
    std::mt19937 rng(seed);
    // Yields 0 to n-1, and n must be positive because it is the divisor. A plain remainder of the
    // generator's output is used, so the numbers drawn for a seed do not depend on a library's
    // distribution classes.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    trux_type B = trux_get_bool_type(env), I = trux_get_integer_type(env), U = trux_get_simple_type(env, "U");
    trux_type W = trux_get_bv_type(env, 8);
    trux_decl f = trux_declare_function(env, "f", trux_get_function_type(env, &U, 1, U));
    std::vector<trux_term> bools, us, ints, bvs;
    int fresh = 0;
    auto constant = [&](trux_type t) {
        std::string n = "c" + std::to_string(fresh++);
        // The counter has already been incremented here, so this hits the third constant, the
        // first integer one. Its name holds a quote and a backslash, which the tracer must escape
        // for the generated string literal to compile and name the same symbol.
        if (fresh == 3) n = "q\"uo\\te";
        return trux_make_constant(env, trux_declare_function(env, n.c_str(), t));
    };
    // Two constants of each sort guarantee that a random choice from these four lists has
    // something to choose from.
    for (int i = 0; i < 2; ++i) {
        bools.push_back(constant(B));
        us.push_back(constant(U));
        ints.push_back(constant(I));
        bvs.push_back(constant(W));
    }
    // The list must not be empty, or pick would divide by zero. The floating-point list is filled
    // for kind 3 only, so only that kind may reach fp_atom.
    auto any = [&](std::vector<trux_term> &v) { return v[pick(static_cast<int>(v.size()))]; };
    std::vector<trux_term> fps;
    trux_term rne = trux_make_fp_roundingmode_nearest_even(env), rtz = trux_make_fp_roundingmode_zero(env);
    if (kind == 3) {
        for (int i = 0; i < 3; ++i) fps.push_back(constant(trux_get_fp_type(env, 3, 5)));
    }
    auto fp_atom = [&]() -> trux_term {
        trux_term x = any(fps), y = any(fps);
        switch (pick(4)) {
        // The numeral is pick(7) - 3, an integer from -3 to 3, passed as decimal text. Zero and
        // negative values therefore occur as well.
        case 0: return trux_make_fp_lt(env, trux_make_fp_plus(env, pick(2) ? rne : rtz, x, y),
                                       trux_make_fp_rat_number(env, std::to_string(pick(7) - 3).c_str(), 3, 5, rne));
        case 1: return trux_make_fp_isnan(env, trux_make_fp_div(env, rne, x, y));
        case 2: return trux_make_fp_leq(env, x, trux_make_fp_neg(env, trux_make_fp_abs(env, y)));
        default: return trux_make_fp_equal(env, trux_make_fp_times(env, rtz, x, y), trux_make_fp_bits_number(env, "60", 3, 5));
        }
    };
    auto atom = [&]() -> trux_term {
        // In kind 3 two atoms out of three on average are floating-point ones. For the other kinds
        // the test stops at the first operand and draws no random number.
        if (kind == 3 && pick(3)) return fp_atom();
        switch (pick(4)) {
        case 0: return any(bools);
        case 1: {
            trux_term a = any(us);
            // The address of a serves as the argument array of length one. The result then
            // replaces a, so the equality compares either a constant or one application of f with
            // a constant.
            if (pick(2)) a = trux_make_uf(env, f, &a);
            return trux_make_equal(env, a, any(us));
        }
        case 2: {
            trux_term s = trux_make_plus(env, any(ints), trux_make_int_number(env, pick(3)));
            // Compares a constant plus 0, 1 or 2 with a bound from -2 to 2, for example c + 2 <=
            // -1.
            return trux_make_leq(env, s, trux_make_number(env, std::to_string(pick(5) - 2).c_str()));
        }
        default: {
            trux_term x = any(bvs);
            // Each case must leave x eight bits wide, since it is then compared with an 8-bit
            // constant. The concatenation keeps to this by joining bits 3 to 0 of one term with
            // bits 7 to 4 of another, 4 + 4 = 8.
            switch (pick(4)) {
            case 0: x = trux_make_bv_plus(env, x, trux_make_bv_number(env, "5", 8, 10)); break;
            case 1: x = trux_make_bv_times(env, x, any(bvs)); break;
            case 2: x = trux_make_bv_concat(env, trux_make_bv_extract(env, 3, 0, x), trux_make_bv_extract(env, 7, 4, any(bvs))); break;
            default: x = trux_make_bv_minus(env, x, any(bvs)); break;
            }
            return pick(2) ? trux_make_bv_ult(env, x, any(bvs)) : trux_make_bv_sleq(env, any(bvs), x);
        }
        }
    };
    auto literal = [&]() {
        trux_term a = atom();
        return pick(2) ? trux_make_not(env, a) : a;
    };
    // Joins one to three literals from left to right, choosing "or" or "and" afresh at each step.
    // Two extra literals can give (a or b) and c.
    auto formula = [&]() {
        trux_term a = literal();
        for (int k = pick(3); k > 0; --k) a = pick(2) ? trux_make_or(env, a, literal()) : trux_make_and(env, a, literal());
        return a;
    };
    // Counts the open backtrack points so that a pop is issued only when there is one to remove.
    int depth = 0;
    int group = kind == 2 ? trux_create_itp_group(env) : -1;
    for (int step = 0; step < 30; ++step) {
        int op = pick(10);
        // Four draws in ten assert. Draws whose extra condition fails, such as a pop at depth 0 or
        // a push in kind 2, end in the plain check of the last branch, so each step does
        // something.
        if (op < 4) {
            if (kind == 2 && pick(3) == 0) {
                group = trux_create_itp_group(env);
                trux_set_itp_group(env, group);
            }
            // Unit assertions make the core sessions unsatisfiable soon.
            trux_assert_formula(env, kind == 1 ? literal() : formula());
        } else if (op == 4 && kind != 2) {
            trux_push_backtrack_point(env);
            ++depth;
        } else if (op == 5 && depth > 0) {
            trux_pop_backtrack_point(env);
            --depth;
        } else if (op == 6 && kind == 1) {
            std::vector<trux_term> as;
            // Zero to two assumptions, so the call is also traced with an empty list.
            for (int k = pick(3); k > 0; --k) as.push_back(literal());
            trux_result r = trux_solve_with_assumptions(env, as.data(), as.size());
            answers += answer(r) + std::string("\n");
            if (r == TRUX_UNSAT) {
                size_t n = 0;
                // The returned array belongs to the caller and is released at once. The query is
                // made only so that it enters the trace, and its contents are not compared.
                trux_free(trux_get_unsat_assumptions(env, &n));
            }
        } else if (op == 7 && kind == 0) {
            trux_term imp[2] = {any(bools), atom()};
            int r = trux_all_sat(env, imp, 2, [](trux_term *, int, void *) { return 1; }, nullptr);
            // An enumeration contributes a single line however many models it visits: 0 counts as
            // unsat, anything else as sat. The replayed program has to report it the same way.
            answers += r == 0 ? "unsat\n" : "sat\n";
        } else {
            trux_result r = trux_solve(env);
            answers += answer(r) + std::string("\n");
            if (r == TRUX_SAT && (kind == 0 || kind == 3)) {
                // The values are discarded. These calls put model queries into the trace, and they
                // come only after a SAT answer, when there is a model to ask.
                trux_get_model_value(env, any(ints));
                trux_get_model_value(env, any(bvs));
                trux_model_iterator it = trux_create_model_iterator(env);
                trux_destroy_model_iterator(it);
            } else if (r == TRUX_UNSAT && kind == 1) {
                size_t n = 0;
                trux_free(trux_get_unsat_core(env, &n));
            } else if (r == TRUX_UNSAT && kind == 2 && group > 1) {
                // With group 4 the call passes {1, 3}, with group 3 {1, 2}. With group 2 both
                // entries would be 1, so the length drops to 1 and no group is listed twice. The
                // condition above keeps group - 1 at 1 or more.
                int a[2] = {1, group - 1};
                trux_get_interpolant(env, a, group - 1 > 1 ? 2 : 1);
            }
            // Without an occasional reset, a contradiction asserted outside every scope would make
            // all later checks unsat. The depth must return to 0 along with it, or a later step
            // would pop a level that is gone.
            if (r == TRUX_UNSAT && pick(2)) {
                trux_reset_env(env);
                depth = 0;
            }
        }
    }
    // Must happen before the caller compiles the trace: the closing statements of the program are
    // written when the tracer is destroyed.
    trux_destroy_env(env);
    return answers;
}

TEST(CApiTracer, TracedSessionsReplayWithTheSameAnswers)
{
    int checks = 0;
    for (unsigned seed = 1; seed <= 8; ++seed) {
        // Seeds 1 to 8 run each of the four kinds twice, for example kind 1 for seeds 1 and 5 and
        // kind 0 for seeds 4 and 8.
        int kind = static_cast<int>(seed % 4);
        std::string path = testing::trace_path("ctrace_", seed);
        std::string expected = run_session(seed, kind, path);
        std::string log;
        std::string got = testing::build_and_run_trace(path, &log);
        // An empty result means that the program did not build or ended with a nonzero status, as
        // it does when one of its own assertions fails. Stopping here skips the removal below, so
        // the trace file stays on disk.
        ASSERT_FALSE(got.empty()) << log << read_file(path);
        EXPECT_EQ(testing::answers_of(got), expected) << "seed " << seed << "\n" << read_file(path);
        std::remove(path.c_str());
        checks += static_cast<int>(std::count(expected.begin(), expected.end(), '\n'));
    }
    // Guards against sessions that agree merely because they hardly check anything.
    EXPECT_GT(checks, 30);
}
#endif

// One tracer serves all the steps, and it remembers which types, symbols and terms it has printed.
// The expected texts therefore depend on the order of the calls: moving one can change the tp
// numbers or make a declaration vanish from a later text.
TEST(CApiTracer, DeclarationAndTermStatements)
{
    Configuration cfg;
    TermManager m;
    std::ostringstream out;
    {
        CApiTracer t(&cfg, &m, out, false);
        // Drops the header that the constructor wrote, so the comparisons below see only the
        // statements of each call.
        out.str("");
        const Symbol *f = m.make_symbol("f", m.get_function_type({m.int_type, m.int_type}, m.bool_type));
        t.trace_symbol_declaration(f);
        // Both types are declared before the function type that uses them, and the integer type
        // once although it fills two argument slots.
        EXPECT_EQ(out.str(), "    trux_type tp2 = trux_get_bool_type(env);\n"
                             "    trux_type tp3 = trux_get_integer_type(env);\n"
                             "    if (tps) { free(tps); }\n"
                             "    tps = (trux_type *)malloc(sizeof(trux_type) * 2);\n"
                             "    tps[0] = tp3;\n"
                             "    tps[1] = tp3;\n"
                             "    trux_type tp4 = trux_get_function_type(env, tps, 2, tp2);\n"
                             "    trux_decl d" + std::to_string(f->id) + " = trux_declare_function(env, \"f\", tp4);\n");
        out.str("");
        // Repeating a symbol or a type that is already declared must print nothing, since a second
        // declaration of the same C variable would not compile.
        t.trace_symbol_declaration(f);
        t.trace_type_declaration(m.int_type);
        EXPECT_EQ(out.str(), "");

        const Symbol *q = m.make_symbol("a\"b\\c", m.bool_type);
        t.trace_symbol_declaration(q);
        EXPECT_NE(out.str().find("trux_declare_function(env, \"a\\\"b\\\\c\", tp2);\n"), std::string::npos) << out.str();

        // Numbers, extraction and a symbol met first inside a term.
        out.str("");
        const Term_ *r = m.make_number(QNumber(-3, 4));
        const Term_ *x = m.make_constant(m.make_symbol("x", m.get_bv_type(8)));
        const Term_ *five = m.make_bv_number(5, 8);
        const Term_ *e = m.make_bv_extract(7, 0, m.make_bv_add(x, five));
        const Term_ *atom = m.make_equal(e, x);
        t.trace_assert_formula(m.make_leq(r, r));
        t.trace_assert_formula(atom);
        std::string s = out.str();
        EXPECT_NE(s.find(" = trux_make_number(env, \"-3/4\");\n"), std::string::npos) << s;
        EXPECT_NE(s.find(" = trux_make_bv_number(env, \"5\", 8, 10);\n"), std::string::npos) << s;
        // The new type takes the next number after tp4 and stands directly before the declaration
        // of the symbol that needs it.
        EXPECT_NE(s.find("    trux_type tp5 = trux_get_bv_type(env, 8);\n    trux_decl d"), std::string::npos) << s;
        std::string sum = "t" + std::to_string(e->children[0]->id);
        EXPECT_NE(s.find(sum + " = trux_make_bv_add(env, t" + std::to_string(x->id) + ", t" +
                         std::to_string(five->id) + ");\n"),
                  std::string::npos)
            << s;
        if (e->symbol != x->symbol) {
            EXPECT_NE(s.find(" = trux_make_bv_extract(env, 7, 0, " + sum + ");\n"), std::string::npos) << s;
        }
        // Statements come in ascending term id, the declaration just before
        // the statement of the term that met it.
        EXPECT_LT(s.find("trux_declare_function(env, \"x\""), s.find("trux_term t" + std::to_string(x->id) + " ="));
        // A formula whose terms were all printed gives only the assertion.
        out.str("");
        t.trace_assert_formula(atom);
        EXPECT_EQ(out.str(), "    formula = t" + std::to_string(atom->id) +
                                 ";\n    assert(!TRUX_ERROR_TERM(formula));\n"
                                 "    res = trux_assert_formula(env, formula);\n    assert(res == 0);\n\n");

        // Queries.
        out.str("");
        t.trace_get_interpolant({1, 2});
        t.trace_get_interpolant({3});
        t.trace_check_with_assumptions({});
        // The flag true marks the literal as negated, which is why the expected text below wraps
        // the atom in trux_make_not.
        t.trace_check_with_assumptions({TheoryLit(atom, true)});
        t.trace_make_minimize(nullptr, atom, "o", false);
        t.trace_get_objectives();
        t.trace_ignore(true);
        s = out.str();
        EXPECT_NE(s.find("        int groups_of_a[2] = {\n            1,\n            2\n        };\n"), std::string::npos);
        EXPECT_NE(s.find("        int groups_of_a[1] = {\n            3\n        };\n"), std::string::npos);
        EXPECT_NE(s.find("malloc(sizeof(trux_term) * 0);\n    status = trux_solve_with_assumptions(env, important, 0);\n"),
                  std::string::npos)
            << s;
        EXPECT_NE(s.find("    important[0] = trux_make_not(env, t" + std::to_string(atom->id) + ");\n"),
                  std::string::npos);
        // The minimization request leaves no statement in the trace.
        EXPECT_EQ(s.find("minimize"), std::string::npos);
        out.str("");
    }
    // Written by the destructor at the end of the block above, even though tracing was set to be
    // ignored before. The stream was cleared just before, so this is the complete closing text.
    EXPECT_EQ(out.str(), "    if (tps) { free(tps); }\n    if (args) { free(args); }\n    if (important) { free(important); }\n"
                         "    trux_destroy_env(env);\n    mpz_clear(num);\n    return 0;\n}\n");
}

TEST(CApiTracer, HeaderAndConfiguration)
{
    Configuration cfg;
    TermManager m;
    std::ostringstream plain, dumped;
    { CApiTracer t(&cfg, &m, plain, false); }
    // Set only after the first tracer is gone, so that the plain header is produced from an
    // untouched configuration.
    cfg.debug.api_call_trace = 2;
    cfg.printer.defines_prefix = "a\"b";
    { CApiTracer t(&cfg, &m, dumped, true); }
    // Searching backwards from position 0 can match only at the very start, so this tests that the
    // text begins with the banner.
    EXPECT_EQ(plain.str().rfind("/* C API trace generated by Parvend */\n", 0), 0u);
    EXPECT_NE(plain.str().find("#include <gmp.h>\n#include \"parvend.h\"\n\n"), std::string::npos);
    EXPECT_NE(plain.str().find("{\n    /* set config settings here */\n}\n"), std::string::npos);
    EXPECT_NE(plain.str().find("    env = trux_create_env(cfg);\n    trux_destroy_config(cfg);\n\n"), std::string::npos);
    const std::string &d = dumped.str();
    EXPECT_EQ(d.find("/* set config settings here */"), std::string::npos);
    // The trace option is left out of the dump although it was changed above, so the replayed
    // program does not switch on tracing itself.
    EXPECT_EQ(d.find("debug.api_call_trace"), std::string::npos);
    EXPECT_NE(d.find("    trux_set_option(cfg, \"printer.defines_prefix\", \"a\\\"b\");\n"), std::string::npos) << d;
    // This option was not touched in the test, so the dump also lists settings that were left at
    // their defaults.
    EXPECT_NE(d.find("    trux_set_option(cfg, \"model_generation\", \"false\");\n"), std::string::npos) << d;
}

} // namespace
} // namespace trux
