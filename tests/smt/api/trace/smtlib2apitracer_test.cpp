// The SMT-LIB 2 call tracer: random sessions (declarations inside and
// outside scopes, assertions, checks with and without assumptions, pops
// and resets) over Booleans, an uninterpreted sort with a function and
// integers are traced in both declaration modes; the trace run through the
// SMT-LIB 2 script reader gives the same check answers, in the same order.
// Plus the texts of the header, groups and queries.
#include "smt/api/environment.h"
#include "smt/api/trace/smtlib2apitracer.h"
#include "smt/parser/smtlib2parser.h"
#include "smt/solver/smtlib2runner.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

namespace trux {
namespace {

std::vector<std::string> replay(const std::string &path)
{
    std::ifstream in(path);
    std::ostringstream out;
    SmtLib2Runner r(out, 60);
    r.run_script(in);
    std::vector<std::string> answers;
    std::istringstream lines(out.str());
    std::string line;
    while (std::getline(lines, line))
        if (line == "sat" || line == "unsat" || line == "unknown") answers.push_back(line);
    return answers;
}

TEST(SmtLib2ApiTracer, TracedSessionsReplayWithTheSameAnswers)
{
    int checks = 0;
    for (int mode : {1, 3}) {
        for (unsigned seed = 1; seed <= 25; ++seed) {
            std::string path = ::testing::TempDir() + "trace_" + std::to_string(mode) + "_" + std::to_string(seed) + ".smt2";
            std::vector<std::string> answers;
            {
                Configuration cfg;
                cfg.debug.api_call_trace = mode;
                cfg.debug.api_call_trace_filename = path;
                cfg.debug.api_call_trace_dump_config = seed % 2 == 0;
                Environment env(&cfg, true);
                TermManager &m = *env.get_term_manager();
                std::mt19937 rng(seed);
                auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
                const Type *U = m.get_simple_type("U");
                std::vector<const Term_ *> bools, us, ints;
                const Symbol *f = env.declare_function("f", m.get_function_type({U}, U));
                int depth = 0, fresh = 0;
                auto declare = [&]() {
                    std::string n = "c" + std::to_string(fresh++);
                    switch (pick(3)) {
                    case 0: bools.push_back(m.make_constant(env.declare_function(n, m.bool_type))); break;
                    case 1: us.push_back(m.make_constant(env.declare_function(n, U))); break;
                    default: ints.push_back(m.make_constant(env.declare_function(n, m.int_type))); break;
                    }
                };
                for (int i = 0; i < 3; ++i) declare();
                auto atom = [&]() -> const Term_ * {
                    int k = pick(3);
                    if (k == 0 && !bools.empty()) return bools[pick(static_cast<int>(bools.size()))];
                    if (k == 1 && us.size() > 1) {
                        const Term_ *a = us[pick(static_cast<int>(us.size()))];
                        if (pick(2)) a = m.make_term(f, {a});
                        return m.make_equal(a, us[pick(static_cast<int>(us.size()))]);
                    }
                    if (!ints.empty()) {
                        const Term_ *x = ints[pick(static_cast<int>(ints.size()))];
                        return m.make_leq(m.make_plus(x, m.make_number(pick(3))), m.make_number(pick(5) - 2));
                    }
                    return m.make_constant(env.declare_function("c" + std::to_string(fresh++), m.bool_type));
                };
                // Scopes hold the constants declared inside them; popping
                // forgets them on the caller's side too.
                std::vector<std::array<size_t, 3>> marks;
                for (int step = 0; step < 40; ++step) {
                    int op = pick(10);
                    if (op == 0) {
                        env.push_backtrack_point();
                        marks.push_back({bools.size(), us.size(), ints.size()});
                        ++depth;
                    } else if (op == 1 && depth > 0) {
                        env.pop_backtrack_point();
                        bools.resize(marks.back()[0]);
                        us.resize(marks.back()[1]);
                        ints.resize(marks.back()[2]);
                        marks.pop_back();
                        --depth;
                    } else if (op == 2) {
                        declare();
                    } else if (op <= 6) {
                        const Term_ *c = pick(2) ? m.make_not(atom()) : atom();
                        if (pick(2)) c = m.make_or(c, atom());
                        env.assert_formula(c);
                    } else if (op <= 8) {
                        int r = env.check();
                        answers.push_back(r == 1 ? "sat" : r == 0 ? "unsat" : "unknown");
                    } else {
                        std::vector<Environment::Literal> as;
                        for (int i = pick(3); i > 0; --i) {
                            const Term_ *a = atom();
                            SymbolTag::tag tag = m.get_tag(a->symbol);
                            if (tag != SymbolTag::AND && tag != SymbolTag::OR && tag != SymbolTag::IFF &&
                                tag != SymbolTag::TRUE && tag != SymbolTag::FALSE && tag != SymbolTag::NOT)
                                as.push_back({a, pick(2) == 0});
                        }
                        if (as.empty()) continue;
                        int r = env.check_with_assumptions(as);
                        answers.push_back(r == 1 ? "sat" : r == 0 ? "unsat" : "unknown");
                    }
                }
            }
            std::vector<std::string> again = replay(path);
            EXPECT_EQ(again, answers) << "mode " << mode << " seed " << seed << " trace " << path;
            if (again == answers) std::remove(path.c_str());
            checks += static_cast<int>(answers.size());
        }
    }
    EXPECT_GT(checks, 200);
}

// A trace with its configuration replays under that configuration: every
// "(set-option :config ...)" line is taken, and the interpolant the traced
// session asked for is answered, which needs the interpolation option.
TEST(SmtLib2ApiTracer, ConfigurationDumpReplays)
{
    for (int mode : {1, 3}) {
        std::string path = ::testing::TempDir() + "trace_config_" + std::to_string(mode) + ".smt2";
        {
            Configuration cfg;
            cfg.interpolation = true;
            cfg.theory.la.laz_cuts_from_proofs_mode = 1;
            cfg.debug.api_call_trace = mode;
            cfg.debug.api_call_trace_filename = path;
            cfg.debug.api_call_trace_dump_config = true;
            Environment env(&cfg, true);
            TermManager &m = *env.get_term_manager();
            auto mk = [&](const char *n) { return m.make_constant(env.declare_function(n, m.int_type)); };
            const Term_ *s = mk("s"), *a = mk("a"), *b = mk("b");
            int ga = env.new_interpolation_group(), gb = env.new_interpolation_group();
            env.set_interpolation_group(ga);
            env.assert_formula(m.make_equal(s, m.make_times(m.make_number(2), a)));
            env.set_interpolation_group(gb);
            env.assert_formula(m.make_equal(s, m.make_plus(m.make_times(m.make_number(2), b), m.make_number(1))));
            ASSERT_EQ(env.check(), 0);
            env.get_interpolant({ga});
        }
        std::ifstream in(path);
        std::ostringstream out;
        SmtLib2Runner r(out, 60);
        r.run_script(in);
        std::string text = out.str();
        EXPECT_EQ(r.num_errors(), 0) << text;
        EXPECT_EQ(text.find("unsupported"), std::string::npos) << text;
        EXPECT_EQ(text.rfind("unsat\n(", 0), 0u) << text;
        if (r.num_errors() == 0) std::remove(path.c_str());
    }
}

// What the tracer writes for a check with no assumptions and for the value
// of a constant array (written with as) is read back by the script
// reader: the replay answers every check and every value query.
TEST(SmtLib2ApiTracer, EmptyAssumptionsAndValuesOfQualifiedTermsReplay)
{
    for (int mode : {1, 3}) {
        std::string path = ::testing::TempDir() + "trace_empty_" + std::to_string(mode) + ".smt2";
        {
            Configuration cfg;
            cfg.debug.api_call_trace = mode;
            cfg.debug.api_call_trace_filename = path;
            cfg.model_generation = true;
            Environment env(&cfg, true);
            TermManager &m = *env.get_term_manager();
            const Term_ *x = m.make_constant(env.declare_function("x", m.int_type));
            env.assert_formula(m.make_leq(m.make_number(1), x));
            EXPECT_EQ(env.check_with_assumptions({}), 1);
            const Term_ *k = m.make_array_const(m.get_array_type(m.int_type, m.int_type), m.make_number(0));
            env.get_model_value(k);
            env.assert_formula(m.make_leq(x, m.make_number(0)));
            EXPECT_EQ(env.check_with_assumptions({}), 0);
        }
        std::ifstream in(path);
        std::ostringstream out;
        SmtLib2Runner r(out, 60);
        r.run_script(in);
        EXPECT_EQ(out.str().find("error"), std::string::npos) << "mode " << mode << ":\n" << out.str();
        EXPECT_EQ(replay(path), (std::vector<std::string>{"sat", "unsat"})) << "mode " << mode;
        std::remove(path.c_str());
    }
}

TEST(SmtLib2ApiTracer, Texts)
{
    std::ostringstream out;
    Configuration cfg;
    TermManager m;
    {
        SmtLib2ApiTracer t(&cfg, &m, &out, false, false);
        const Term_ *a = m.make_constant(m.make_symbol("a", m.bool_type));
        t.trace_set_interpolation_group(2);
        t.trace_set_interpolation_group(2);
        t.trace_assert_formula(a);
        t.trace_set_interpolation_group(5);
        t.trace_get_interpolant({});
        t.trace_check_with_assumptions({});
        t.trace_get_interpolant({0, 1});
    }
    std::string s = out.str();
    EXPECT_EQ(s.rfind(";; Parvend API call trace\n", 0), 0u);
    EXPECT_EQ(s.find("set-option"), std::string::npos);
    EXPECT_NE(s.find("(declare-fun a () Bool)\n"), std::string::npos);
    EXPECT_NE(s.find(":interpolation-group .g2"), std::string::npos);
    EXPECT_NE(s.find("(assert (! true :interpolation-group .g2))\n(get-interpolant ())\n(check-sat-assuming ())\n"
                     "(get-interpolant (.g0 .g1))\n"),
              std::string::npos)
        << s;
    std::ostringstream g;
    SmtLib2ApiTracer t2(&cfg, &m, &g, true, true);
    EXPECT_NE(g.str().find("(set-option :global-declarations true)\n"), std::string::npos);
    EXPECT_EQ(g.str().find("debug.api_call_trace"), std::string::npos);
    EXPECT_NE(g.str().find("(set-option :config \""), std::string::npos);
}

// Without a configuration (the solver's debugging dumps) the tracer writes
// its header and defines its terms with the printer's defaults.
TEST(SmtLib2ApiTracer, WithoutAConfigurationWritesAQuery)
{
    std::ostringstream out;
    TermManager m;
    const Term_ *a = m.make_constant(m.make_symbol("a", m.bool_type));
    const Term_ *b = m.make_constant(m.make_symbol("b", m.bool_type));
    {
        SmtLib2ApiTracer t(nullptr, &m, &out, true, false);
        t.trace_set_interpolation_group(1);
        t.trace_assert_formula(m.make_and(a, b));
        t.trace_check();
        t.trace_get_interpolant({1});
    }
    std::string s = out.str();
    EXPECT_EQ(s.rfind(";; Parvend API call trace\n", 0), 0u);
    EXPECT_NE(s.find("(set-option :global-declarations true)\n"), std::string::npos);
    const Term_ *ab = m.make_and(a, b);
    std::string l = "." + std::to_string(ab->id);
    EXPECT_NE(s.find("(assert (! " + l + " :interpolation-group .g1))\n(check-sat)\n(get-interpolant (.g1))\n"),
              std::string::npos)
        << s;
}

// Scoped mode writes query terms in the printer's single-term form (a let
// per subterm with arguments); a term with a quantifier keeps each binding
// inside the quantifier whose variable it mentions.
TEST(SmtLib2ApiTracer, ScopedQueriesUseTheSingleTermForm)
{
    std::ostringstream out;
    Configuration cfg;
    TermManager m;
    const Term_ *x = m.make_constant(m.make_symbol("x", m.int_type));
    const Term_ *y = m.make_constant(m.make_symbol("y", m.int_type));
    const Term_ *sum = m.make_plus(x, y);
    const Term_ *leq = m.make_leq(sum, m.make_number(3));
    SmtLib2ApiTracer t(&cfg, &m, &out, false, false);
    size_t start = out.str().size();
    t.trace_get_model_value(leq);
    auto L = [](const Term_ *u) { return ".def_" + std::to_string(u->id); };
    std::string text = out.str().substr(start);
    std::string want = "(get-value ((let ((" + L(sum) + " (+ x y))) (let ((" + L(leq) + " (<= " + L(sum) +
                       " 3))) " + L(leq) + "))))\n";
    EXPECT_NE(text.find(want), std::string::npos) << text;

    std::ostringstream q;
    SmtLib2ApiTracer tq(&cfg, &m, &q, false, false);
    std::istringstream in("(.internal-parse-terms ((forall ((z Int)) (<= (+ z x) 3))))");
    SmtLib2Parser p(&m, false);
    const Term_ *all = p.parse(in);
    start = q.str().size();
    tq.trace_check_allsat({all});
    text = q.str().substr(start);
    EXPECT_NE(text.find("(check-allsat ((forall ((z Int)) (<= (+ z x) 3))))\n"), std::string::npos) << text;
}

// Scoped mode: a constant first declared inside a push is declared again
// after the pop, and reset-assertions outside every scope forgets nothing;
// global mode declares everything once. A function's argument sort is
// declared before the function, and the header without the dump flag is
// followed directly by the first declaration.
TEST(SmtLib2ApiTracer, DeclarationsFollowTheScopes)
{
    for (bool global : {false, true}) {
        std::ostringstream out;
        Configuration cfg;
        cfg.printer.defines_prefix = "d";
        TermManager m;
        SmtLib2ApiTracer t(&cfg, &m, &out, global, false);
        const Type *S = m.get_simple_type("S");
        const Symbol *f = m.make_symbol("f", m.get_function_type({S}, m.bool_type));
        const Term_ *c = m.make_constant(m.make_symbol("c", S));
        const Term_ *fc = m.make_uninterpreted_function(f, {c});
        const Term_ *a = m.make_constant(m.make_symbol("a", m.bool_type));
        size_t start = out.str().size();
        t.trace_assert_formula(a);
        t.trace_reset_assertions();
        t.trace_push_backtrack_point();
        t.trace_assert_formula(fc);
        t.trace_pop_backtrack_point();
        t.trace_assert_formula(fc);
        t.trace_assert_formula(a);
        std::string s = out.str();
        EXPECT_EQ(s.substr(start, 22), "(declare-fun a () Bool") << s;
        EXPECT_NE(s.substr(start - 2, 2), "\n\n") << s;
        auto count = [&](const std::string &what) {
            size_t n = 0;
            for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
            return n;
        };
        EXPECT_EQ(count("(declare-fun a () Bool)\n"), 1u) << s;
        EXPECT_EQ(count("(declare-fun c () |S|)\n"), global ? 1u : 2u) << s;
        EXPECT_EQ(count("(declare-sort |S| 0)\n"), global ? 1u : 2u) << s;
        EXPECT_LT(s.find("(declare-sort |S| 0)\n"), s.find("(declare-fun f (|S|) Bool)\n")) << s;
        if (global) {
            EXPECT_NE(s.find("(assert d" + std::to_string(fc->id) + ")\n"), std::string::npos) << s;
        }
    }
}

// A tracer with global declarations over a term manager of its own.
struct GlobalTrace : ::testing::Test {
    std::ostringstream out;
    Configuration cfg;
    TermManager m;
    SmtLib2ApiTracer t{&cfg, &m, &out, true, false};
    const Term_ *constant(const char *name, const Type *type) { return m.make_constant(m.make_symbol(name, type)); }
    static std::string label(const Term_ *x) { return "." + std::to_string(x->id); }
};

// Each subterm is defined once under its label, and every command names
// the label of its term.
TEST_F(GlobalTrace, SmtLib2ApiTracerWritesLabels)
{
    const Term_ *a = constant("a", m.bool_type), *b = constant("b", m.bool_type);
    const Term_ *ab = m.make_and(a, b);
    t.trace_assert_formula(ab);
    std::string defs = "(define-fun " + label(a) + " () Bool a)\n(define-fun " + label(b) +
                       " () Bool b)\n(define-fun " + label(ab) + " () Bool (and " + label(a) + " " + label(b) +
                       "))\n(assert " + label(ab) + ")\n";
    EXPECT_NE(out.str().find(defs), std::string::npos) << out.str();
    size_t before = out.str().size();
    t.trace_assert_formula(ab);
    t.trace_check_with_assumptions({TheoryLit(a, true), TheoryLit(ab, false)});
    t.trace_get_model_value(b);
    t.trace_check_allsat({a, b});
    EXPECT_EQ(out.str().substr(before), "(assert " + label(ab) + ")\n(check-sat-assuming ((not " + label(a) + ") " +
                                            label(ab) + "))\n(get-value (" + label(b) + "))\n(check-allsat (" +
                                            label(a) + " " + label(b) + "))\n");
}

// With global declarations, a definition applies a real operator to the
// label of an integer argument as it stands, and the script replays.
TEST(SmtLib2ApiTracer, GlobalLabelsOfMixedArithmeticReplay)
{
    std::string path = ::testing::TempDir() + "trace_global_quantifier.smt2";
    std::vector<std::string> answers;
    {
        Configuration cfg;
        cfg.debug.api_call_trace = 1;
        cfg.debug.api_call_trace_filename = path;
        Environment env(&cfg, true);
        TermManager &m = *env.get_term_manager();
        const Term_ *x = m.make_constant(m.make_symbol("x", m.int_type));
        const Term_ *r = m.make_constant(m.make_symbol("r", m.real_type));
        env.assert_formula(m.make_leq(m.make_plus(x, r), m.make_number(QNumber(1, 2))));
        answers.push_back(env.check() == 1 ? "sat" : "unsat");
        env.assert_formula(m.make_leq(m.make_number(1), m.make_plus(x, r)));
        answers.push_back(env.check() == 1 ? "sat" : "unsat");
    }
    EXPECT_EQ(answers, (std::vector<std::string>{"sat", "unsat"}));
    EXPECT_EQ(replay(path), answers);
    std::remove(path.c_str());
}

// Sorts with parameters: a script run with tracing on (both declaration
// modes), then its trace replayed, must give the same answers. A sort that
// occurs only as an argument of an instance (U in (S U)) must be declared by
// the trace like its constructor; otherwise the replay refuses every
// declaration over it and answers sat with nothing asserted.
TEST(SmtLib2ApiTracer, SortsWithParametersReplay)
{
    const std::string head = "(set-logic ALL)\n(declare-sort U 0)\n(declare-sort S 1)\n(declare-sort P 2)\n";
    struct Row {
        const char *what, *body, *answers;
    };
    const Row rows[] = {
        {"argument of arity 1", "(declare-fun x () (S U))\n(declare-fun y () (S U))\n(assert (= x y))\n"
                                "(check-sat)\n(assert (not (= x y)))\n(check-sat)\n",
         "sat unsat"},
        {"nested and of arity 2",
         "(declare-fun f ((P U (S U))) (S (S U)))\n(declare-fun a () (P U (S U)))\n(declare-fun b () (P U (S U)))\n"
         "(assert (= a b))\n(push 1)\n(assert (not (= (f a) (f b))))\n(check-sat)\n(pop 1)\n(check-sat)\n",
         "unsat sat"},
        {"only in a function's argument",
         "(declare-fun g ((S U)) Bool)\n(declare-fun z () (S U))\n(assert (g z))\n(assert (not (g z)))\n(check-sat)\n",
         "unsat"},
    };
    for (const Row &row : rows) {
        for (int mode : {1, 3}) {
            std::string what = std::string(row.what) + ", mode " + std::to_string(mode);
            std::string path = ::testing::TempDir() + "trace_psort_" + std::to_string(mode) + ".smt2";
            Configuration cfg;
            cfg.debug.api_call_trace = mode;
            cfg.debug.api_call_trace_filename = path;
            std::string got;
            {
                std::ostringstream out;
                SmtLib2Runner r(out, 60, &cfg);
                std::istringstream in(head + row.body);
                r.run_script(in);
                std::istringstream lines(out.str());
                std::string line;
                while (std::getline(lines, line))
                    if (line == "sat" || line == "unsat") got += (got.empty() ? "" : " ") + line;
            }
            EXPECT_EQ(got, row.answers) << what;
            std::vector<std::string> again = replay(path);
            std::string replayed;
            for (const std::string &a : again) replayed += (replayed.empty() ? "" : " ") + a;
            EXPECT_EQ(replayed, row.answers) << what;
            std::remove(path.c_str());
        }
    }
}

// A label under a quantifier takes the bound variable as a parameter, and
// the quantifier names the variable itself.
TEST_F(GlobalTrace, SmtLib2ApiTracerDefinesBodiesOverBoundVariables)
{
    const Term_ *x = constant("x", m.int_type);
    const Term_ *v = m.make_named_variable("v", m.int_type);
    const Term_ *body = m.make_leq(v, x);
    const Term_ *fa = m.make_forall(v, body);
    t.trace_assert_formula(fa);
    auto L = label;
    std::string s = out.str();
    EXPECT_NE(s.find("(define-fun " + L(v) + " ((v Int)) Int v)\n(define-fun " + L(body) + " ((v Int)) Bool (<= (" +
                     L(v) + " v) " + L(x) + "))\n"),
              std::string::npos)
        << s;
    EXPECT_NE(s.find("(define-fun " + L(fa) + " () Bool (forall ((v Int)) (" + L(body) + " v)))\n"), std::string::npos)
        << s;
    // The definitions read back.
    std::istringstream in(s);
    std::ostringstream answers_out;
    SmtLib2Runner r(answers_out, 60);
    r.run_script(in);
    EXPECT_EQ(answers_out.str().find("error"), std::string::npos) << answers_out.str();
}

// The modular congruence puts its arguments' labels inside " (-" and ")";
// a real operator takes the label of an integer argument as it is.
TEST_F(GlobalTrace, SmtLib2ApiTracerBodiesOfCongruenceAndMixedArithmetic)
{
    const Term_ *x = constant("x", m.int_type), *y = constant("y", m.int_type);
    const Term_ *r = constant("r", m.real_type);
    const Term_ *c = m.make_int_modular_congruence(QNumber(3), x, y);
    const Term_ *sum = m.make_plus(x, r);
    t.trace_assert_formula(c);
    t.trace_get_model_value(sum);
    auto L = label;
    std::string s = out.str();
    EXPECT_NE(s.find("(define-fun " + L(c) + " () Bool ((_ divisible 3) (- " + L(x) + " " + L(y) + ")))\n"),
              std::string::npos)
        << s;
    EXPECT_NE(s.find("(define-fun " + L(sum) + " () Real (+ " + L(x) + " " + L(r) + "))\n"), std::string::npos) << s;
}

} // namespace
} // namespace trux
