// Soft formulas as pseudo-Boolean sums: the definitions asserted for one
// soft formula under each encoding switch, the circuits of the composite
// sums, the groups across backtrack points, and the MaxSMT optima of small
// random problems under every encoding against enumeration.
#include "smt/dpll/dpllsolver.h"
#include "smt/opt/cardconstr.h"
#include "smt/opt/laoptsearch.h"
#include "smt/opt/optenvironment.h"
#include "smt/opt/pbcompositesum.h"
#include "smt/opt/pbmanager.h"
#include "smt/opt/pbsimplesum.h"
#include "smt/opt/seqcounter.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"
#include "smt/utils/exception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace trux {
namespace opt {
namespace {

struct Env {
    Configuration config;
    std::unique_ptr<OptEnvironment> env;
    TermManager *mgr;
    explicit Env(int flags = 127, int encoding = 2, int limit = 20)
    {
        config.model_generation = true;
        config.optimization.pb_encoding_flags = flags;
        config.optimization.pb_sum_encoding = encoding;
        config.optimization.pb_circuit_size_limit = limit;
        env.reset(new OptEnvironment(&config, false));
        mgr = env->get_term_manager();
    }
    const Term_ *var(const std::string &name, const Type *t = nullptr)
    {
        return mgr->make_constant(mgr->make_symbol(name, t ? t : mgr->bool_type));
    }
    const Term_ *id(const std::string &name) { return mgr->make_constant(mgr->signature->get_symbol(name.c_str())); }
    PBManager *pb() { return env->get_pb_manager(); }
    bool asserted(const Term_ *f)
    {
        std::vector<const Term_ *> all;
        env->get_asserted_formulas(all);
        return std::find(all.begin(), all.end(), f) != all.end();
    }
};

// One soft formula (p and q, weight 3) under each switch of the plain
// sum: the soft literal (the clause, or a fresh constant numbered after
// the weight variable) and the one definition asserted for it.
TEST(PBSum, SimpleSumDefinitionPerFlag)
{
    for (int flags : {0, 1, 2, 3, 4, 8, 16, 32, 127}) {
        Env e(flags, 0);
        TermManager *m = e.mgr;
        const Term_ *p = e.var("p"), *q = e.var("q");
        const Term_ *c = m->make_and(p, q), *w = m->make_number(3), *zero = m->make_number(0);
        e.env->assert_soft_formula(c, w, "g");
        PBSimpleSum *sum = dynamic_cast<PBSimpleSum *>(e.pb()->get_sum(e.id("g")));
        ASSERT_NE(sum, nullptr);
        ASSERT_EQ(sum->size(), 1u);
        const Term_ *l = sum->begin()->first, *x = sum->get_sum_term();
        std::string xname = x->symbol->name;
        ASSERT_EQ(xname.rfind(".pb_w_", 0), 0u) << flags;
        const Term_ *d = m->true_term;
        if (flags & 32) {
            EXPECT_EQ(l, c) << flags;
        } else {
            EXPECT_EQ(std::string(l->symbol->name), ".pb_b_" + std::to_string(std::stoul(xname.substr(6)) + 1));
            // Equivalent to the clause with or without bit 3.
            d = m->make_and(m->make_or(m->make_not(l), c), m->make_or(l, m->make_not(c)));
        }
        const Term_ *a = m->make_leq(w, x), *b = m->make_leq(x, zero);
        if (flags & 2) {
            d = m->make_and(d, m->make_or(l, a));
            d = m->make_and(d, m->make_or(m->make_not(l), b));
        } else {
            d = m->make_and(d, m->make_equal(x, m->make_term_ite(l, zero, w)));
        }
        if (flags & 4) d = m->make_and(d, m->make_or(m->make_not(a), m->make_not(b)));
        if (flags & 3) d = m->make_and(d, m->make_and(m->make_leq(x, w), m->make_leq(zero, x)));
        EXPECT_TRUE(e.asserted(d)) << flags << ": " << e.env->to_smt2_string(d);
        // A fresh literal is preferred for branching under bit 4.
        const auto &pref = e.env->get_engine()->get_preferred_vars();
        int v = e.env->get_engine()->proxy_for_term(l);
        bool preferred = v >= 0 && std::find(pref.begin(), pref.end(), v) != pref.end();
        EXPECT_EQ(preferred, (flags & 16) != 0 && (flags & 32) == 0) << flags;
        // The pending definition: the id term is the sum of the weight
        // variables.
        const Term_ *pending = nullptr;
        ASSERT_TRUE(sum->has_pending_push(pending));
        EXPECT_EQ(pending, m->make_equal(e.id("g"), x));
    }
}

// The special clauses and weights: a zero weight or a true clause adds
// nothing, a false clause is its own literal and counts in both bounds, a
// Boolean constant is its own literal without literal_is_clause, a
// negative weight ranges over [w, 0], and the weight variable takes the
// weight's sort.
TEST(PBSum, SpecialSoftFormulas)
{
    Env e(0, 0);
    TermManager *m = e.mgr;
    const Term_ *p = e.var("p");
    e.env->assert_soft_formula(m->true_term, m->make_number(4), "g");
    e.env->assert_soft_formula(p, m->make_number(0), "g");
    PBSum *sum = e.pb()->get_sum(e.id("g"));
    ASSERT_NE(sum, nullptr);
    EXPECT_EQ(sum->size(), 0u);
    EXPECT_TRUE(sum->is_empty());
    e.env->assert_soft_formula(m->false_term, m->make_number(2), "g");
    e.env->assert_soft_formula(p, m->make_number(QNumber(1, 2)), "g");
    e.env->assert_soft_formula(p, m->make_number(-3), "g");
    ASSERT_EQ(sum->size(), 3u);
    EXPECT_EQ(sum->begin()[0].first, m->false_term);
    EXPECT_EQ(sum->begin()[1].first, p);
    EXPECT_EQ(sum->get_lower(), m->make_number(-1));             // 2 - 3
    EXPECT_EQ(sum->get_upper(), m->make_number(QNumber(5, 2)));  // 2 + 1/2
    // The sum of the three weight variables: the Real weight's variable
    // is Real, the others Int.
    std::vector<const Term_ *> vars, todo{static_cast<PBSimpleSum *>(sum)->get_sum_term()};
    while (!todo.empty()) {
        const Term_ *t = todo.back();
        todo.pop_back();
        for (uint64_t i = 0; i < t->symbol->arity; ++i) todo.push_back(t->children[i]);
        if (t->symbol->arity == 0) vars.push_back(t);
    }
    ASSERT_EQ(vars.size(), 3u);
    int reals = 0;
    for (const Term_ *v : vars) reals += v->symbol->get_output_type() == m->real_type;
    EXPECT_EQ(reals, 1);
    // Under the hard constraint p the value is the false clause's 2 plus
    // the negative weight's -3 only when p is false: minimum 2.
    e.env->assert_formula(p);
    OptSearch *s = e.env->make_minimize(e.id("g"), "", false);
    e.env->assert_optsearch(s);
    ASSERT_EQ(e.env->check(), 1);
    EXPECT_EQ(s->value_to_str(OptSearch::optimum), "2");
    e.env->destroy_optsearch(s);
}

// Circuits of the composite sums: one per weight, a chain of counters
// under a size limit (a full counter holds limit + 1 inputs), sequential
// registers made as inputs arrive, one comparator for two inputs of a
// sorting network, and the circuits back as they were after a pop.
TEST(PBSum, CompositeCircuits)
{
    {
        Env e(127, 1, 2);
        TermManager *m = e.mgr;
        const Term_ *two = m->make_number(2), *three = m->make_number(3);
        for (int i = 0; i < 5; ++i) e.env->assert_soft_formula(e.var("p" + std::to_string(i)), two, "g");
        e.env->assert_soft_formula(e.var("q"), three, "g");
        PBCompositeSum *sum = dynamic_cast<PBCompositeSum *>(e.pb()->get_sum(e.id("g")));
        ASSERT_NE(sum, nullptr);
        const std::vector<Circuit *> *c2 = sum->get_circuits(two), *c3 = sum->get_circuits(three);
        ASSERT_TRUE(c2 && c3);
        ASSERT_EQ(c2->size(), 2u);
        EXPECT_EQ((*c2)[0]->size(), 3u);
        EXPECT_EQ((*c2)[1]->size(), 2u);
        EXPECT_EQ(c3->size(), 1u);
        // R(1, 1) is the first input itself; R(2, j) are fresh registers.
        SeqCounter *sc = static_cast<SeqCounter *>((*c2)[0]);
        EXPECT_EQ(sc->reg(1, 1), m->make_not(e.var("p0")));
        EXPECT_EQ(std::string(sc->reg(2, 2)->symbol->name).rfind(".s_i_j", 0), 0u);
        const Term_ *r21 = sc->reg(2, 1);
        EXPECT_TRUE(e.asserted(m->make_iff(r21, m->make_or(m->make_not(e.var("p1")), sc->reg(1, 1)))));
    }
    {
        Env e(127, 2, 2);
        TermManager *m = e.mgr;
        const Term_ *two = m->make_number(2), *five = m->make_number(5);
        e.env->assert_soft_formula(e.var("a"), two, "g");
        PBCompositeSum *sum = dynamic_cast<PBCompositeSum *>(e.pb()->get_sum(e.id("g")));
        ASSERT_NE(sum, nullptr);
        const Term_ *first_sum = sum->get_circuit_sum();
        e.env->push_obj_backtrack_point();
        e.env->assert_soft_formula(e.var("b"), two, "g");
        e.env->assert_soft_formula(e.var("c"), five, "g");
        // The size limit applies to counters only: one network per weight.
        ASSERT_EQ(sum->get_circuits(two)->size(), 1u);
        CardConstr *cc = static_cast<CardConstr *>((*sum->get_circuits(two))[0]);
        EXPECT_EQ(cc->size(), 2u);
        const Term_ *pending = nullptr;
        ASSERT_TRUE(cc->has_pending_push(pending));
        EXPECT_NE(e.env->to_smt2_string(pending).find(".cc_y_1"), std::string::npos);
        EXPECT_EQ(e.env->to_smt2_string(pending).find(".cc_y_1_0"), std::string::npos); // one comparator
        e.env->pop_obj_backtrack_point();
        EXPECT_EQ(sum->get_circuits(two)->size(), 1u);
        EXPECT_EQ((*sum->get_circuits(two))[0]->size(), 1u);
        EXPECT_TRUE(sum->get_circuits(five)->empty());
        EXPECT_EQ(sum->get_circuit_sum(), first_sum);
        EXPECT_TRUE(e.pb()->is_tracked_pseudo_boolean(e.id("g")));
        // The weight whose only circuit went with the pop keeps an empty
        // list; its next soft formula starts a fresh circuit there, whose
        // output joins the sum, and the pending definition counts it.
        e.env->assert_soft_formula(e.var("d"), five, "g");
        const std::vector<Circuit *> *c5 = sum->get_circuits(five);
        ASSERT_EQ(c5->size(), 1u);
        EXPECT_EQ((*c5)[0]->size(), 1u);
        EXPECT_EQ(sum->get_circuit_sum(), m->make_plus(first_sum, (*c5)[0]->get_out_term()));
        const Term_ *all = nullptr;
        ASSERT_TRUE(sum->has_pending_push(all));
        EXPECT_NE(e.env->to_smt2_string(all).find(e.env->to_smt2_string((*c5)[0]->get_out_term())), std::string::npos);
    }
}

// Both circuits on 1 to 6 inputs, weights 2 and -1, under every
// assignment of the inputs: the pending definition holds with the output
// at weight times the number of true inputs and with no other value.
TEST(PBSum, CircuitsCountEveryAssignment)
{
    for (int kind : {1, 2}) {
        for (int weight : {2, -1}) {
            for (size_t n = 1; n <= 6; ++n) {
                Env e(127, kind);
                TermManager *m = e.mgr;
                const Term_ *w = m->make_number(weight);
                const Term_ *t = e.var("t", m->int_type);
                std::unique_ptr<Circuit> c;
                if (kind == 1) {
                    c.reset(new SeqCounter(e.env.get(), t, w));
                } else {
                    c.reset(new CardConstr(e.env.get(), t, w));
                }
                std::vector<const Term_ *> in;
                for (size_t i = 0; i < n; ++i) {
                    in.push_back(e.var("x" + std::to_string(i)));
                    c->push_clause(in.back());
                }
                const Term_ *pending = nullptr;
                ASSERT_TRUE(c->has_pending_push(pending));
                e.env->assert_formula(pending);
                for (unsigned a = 0; a < (1u << n); ++a) {
                    std::string what = "kind " + std::to_string(kind) + " weight " + std::to_string(weight) +
                                       " n " + std::to_string(n) + " assignment " + std::to_string(a);
                    e.env->push_backtrack_point();
                    int count = 0;
                    for (size_t i = 0; i < n; ++i) {
                        bool on = (a >> i) & 1;
                        count += on;
                        e.env->assert_formula(on ? in[i] : m->make_not(in[i]));
                    }
                    const Term_ *value = m->make_equal(t, m->make_number(weight * count));
                    e.env->push_backtrack_point();
                    e.env->assert_formula(value);
                    EXPECT_EQ(e.env->check(), 1) << what;
                    e.env->pop_backtrack_point();
                    e.env->assert_formula(m->make_not(value));
                    EXPECT_EQ(e.env->check(), 0) << what;
                    e.env->pop_backtrack_point();
                }
            }
        }
    }
}

// Groups across the caller's backtrack points and checks: a group made
// inside a popped level goes with its id symbol, one made before keeps its
// entries; the temporary backtrack point of the pending definitions stays
// open after a check and closes at the next assertion.
TEST(PBManager, GroupsAndTemporaryBacktrackPoint)
{
    Env e;
    TermManager *m = e.mgr;
    const Term_ *p = e.var("p"), *q = e.var("q");
    e.env->assert_soft_formula(p, m->make_number(2), "g");
    e.env->push_obj_backtrack_point();
    e.env->push_backtrack_point();
    e.env->assert_soft_formula(q, m->make_number(3), "g");
    e.env->assert_soft_formula(q, m->make_number(1), "h");
    const Term_ *h = e.id("h");
    EXPECT_TRUE(e.pb()->is_tracked_pseudo_boolean(h));
    EXPECT_EQ(e.pb()->get_sum(e.id("g"))->size(), 2u);
    e.env->pop_obj_backtrack_point();
    e.env->pop_backtrack_point();
    EXPECT_FALSE(e.pb()->is_tracked_pseudo_boolean(h));
    EXPECT_EQ(m->signature->get_symbol("h"), nullptr);
    ASSERT_NE(e.pb()->get_sum(e.id("g")), nullptr);
    EXPECT_EQ(e.pb()->get_sum(e.id("g"))->size(), 1u);
    EXPECT_EQ(e.pb()->get_sum(e.id("g"))->get_upper(), m->make_number(2));
    // No objective: a plain check, after the pending definitions.
    EXPECT_EQ(e.env->check(), 1);
    EXPECT_TRUE(e.pb()->is_pushed());
    EXPECT_EQ(e.env->num_backtrack_points(), 1);
    EXPECT_EQ(e.env->check(), 1);
    EXPECT_EQ(e.env->num_backtrack_points(), 1);
    e.env->assert_formula(q);
    EXPECT_FALSE(e.pb()->is_pushed());
    EXPECT_EQ(e.env->num_backtrack_points(), 0);
    // A name declared by the caller is the id term as it is.
    const Term_ *k = e.var("k", m->int_type);
    e.env->assert_soft_formula(p, m->make_number(1), "k");
    EXPECT_TRUE(e.pb()->is_tracked_pseudo_boolean(k));
    EXPECT_FALSE(e.pb()->is_tracked_pseudo_boolean(m->make_plus(k, k)));
}

// A pop of the objective stack with no push open (the C API announces a
// pop before the environment refuses it) leaves the groups and their id
// symbols alone: soft p of weight 2, not p, minimise the id term, the
// unmatched pop, a check: the optimum stays 2 (with the group dropped the
// id term was unbounded).
TEST(PBManager, UnmatchedPopKeepsTheGroups)
{
    for (int encoding : {0, 2}) {
        Env e(127, encoding);
        TermManager *m = e.mgr;
        const Term_ *p = e.var("p");
        e.env->assert_soft_formula(p, m->make_number(2), "g");
        const Term_ *g = e.id("g");
        OptSearch *s = e.env->make_minimize(g, "", false);
        e.env->assert_optsearch(s);
        e.env->assert_formula(m->make_not(p));
        e.env->pop_obj_backtrack_point();
        EXPECT_TRUE(e.pb()->is_tracked_pseudo_boolean(g));
        EXPECT_NE(m->signature->get_symbol("g"), nullptr);
        ASSERT_NE(e.pb()->get_sum(g), nullptr);
        EXPECT_EQ(e.pb()->get_sum(g)->size(), 1u);
        ASSERT_EQ(e.env->check(), 1);
        EXPECT_EQ(s->value_to_str(OptSearch::optimum), "2");
        e.env->destroy_optsearch(s);
    }
}

TEST(PBManager, Errors)
{
    Env e(127, 0);
    TermManager *m = e.mgr;
    const Term_ *t = e.var("t", m->real_type);
    auto message = [](auto f) {
        try {
            f();
        } catch (const Exception &x) {
            return std::string(x.what());
        }
        return std::string("none");
    };
    EXPECT_EQ(message([&] { e.pb()->make_circuit({e.var("p")}, {}, t); }),
              "there must be the same number of clauses and weights");
    EXPECT_EQ(e.pb()->make_circuit({}, {}, t), m->make_equal(t, m->make_number(0)));
    EXPECT_EQ(message([&] { e.pb()->softclauses_begin(t); }), "argument is not a tracked pseudo boolean");
    // A rejected soft formula leaves its (new) group empty.
    EXPECT_EQ(message([&] { e.env->assert_soft_formula(t, m->make_number(1), "g"); }),
              "assert_soft: soft clause must be of Boolean type");
    EXPECT_EQ(e.pb()->get_sum(e.id("g"))->size(), 0u);
}

// x <= 3 makes the soft clause x <= 5 hold in every model, so the group
// counts nothing: its optimum is 0 in both directions and for either sign
// of the weight, and a bound on the id term that asks for the weight is
// unsatisfiable. Every switch value and every kind of sum.
TEST(PBSum, SatisfiedSoftClauseCountsNothingUnderEveryEncoding)
{
    struct Case {
        int weight;
        int goal; // 0 minimise, 1 maximise, 2 assert g = weight
    };
    const Case cases[] = {{-2, 0}, {-2, 1}, {2, 0}, {2, 1}, {-2, 2}, {2, 2}};
    for (int flags : {0, 1, 2, 3, 4, 8, 16, 32, 127}) {
        for (int enc : {0, 1, 2}) {
            for (const Case &cs : cases) {
                Env e(flags, enc);
                TermManager *m = e.mgr;
                const Term_ *x = e.var("x", m->int_type);
                e.env->assert_formula(m->make_leq(x, m->make_number(3)));
                e.env->assert_soft_formula(m->make_leq(x, m->make_number(5)), m->make_number(cs.weight), "g");
                const Term_ *g = e.id("g");
                std::string what = "flags " + std::to_string(flags) + " sum " + std::to_string(enc) + " weight " +
                                   std::to_string(cs.weight) + " goal " + std::to_string(cs.goal);
                if (cs.goal == 2) {
                    e.env->assert_formula(m->make_equal(g, m->make_number(cs.weight)));
                    EXPECT_EQ(e.env->check(), 0) << what;
                    continue;
                }
                OptSearch *s = cs.goal == 1 ? e.env->make_maximize(g, "", false) : e.env->make_minimize(g, "", false);
                e.env->assert_optsearch(s);
                ASSERT_EQ(e.env->check(), 1) << what;
                EXPECT_EQ(s->get_status(), OptSearch::sat_optimal) << what;
                EXPECT_EQ(static_cast<LaOptSearch *>(s)->get_opt_value().value_part(), QNumber(0)) << what;
                e.env->destroy_optsearch(s);
            }
        }
    }
}

// Small random MaxSMT problems (minimise and maximise one group; weights
// positive, negative, zero and halves; clauses literals, conjunctions,
// true and false) under the encoding switches and sums, with the
// arithmetic search and with maximum resolution, against enumeration: the
// goal counts exactly the weights of the violated clauses under every
// switch, whatever the sign of a weight and the direction of the search.
TEST(PBSum, MaxSmtOptimaUnderEveryEncoding)
{
    struct Soft {
        int kind, a, b; // 0 literal a, 1 a and b, 2 true, 3 false
        QNumber w;
    };
    auto lit_value = [](int l, unsigned asg) { return ((asg >> (l / 2)) & 1) != static_cast<unsigned>(l & 1); };
    std::mt19937 rng(11);
    const int nvars = 3;
    for (int round = 0; round < 40; ++round) {
        std::vector<std::pair<int, int>> hard;
        for (int i = 0, n = 1 + rng() % 3; i < n; ++i) hard.emplace_back(rng() % (2 * nvars), rng() % (2 * nvars));
        std::vector<Soft> softs;
        for (int i = 0, n = 2 + rng() % 4; i < n; ++i) {
            int kind = rng() % 8 == 0 ? 2 + rng() % 2 : rng() % 2;
            int wk = rng() % 7;
            QNumber w = wk == 0 ? QNumber(0) : wk == 1 ? QNumber(-2) : wk == 2 ? QNumber(1, 2) : QNumber(wk);
            softs.push_back({kind, static_cast<int>(rng() % (2 * nvars)), static_cast<int>(rng() % (2 * nvars)), w});
        }
        bool maximize = round % 2 == 1;
        struct Setting {
            int flags, encoding, engine;
        };
        std::vector<Setting> settings;
        for (int flags : {0, 1, 2, 4, 8, 16, 32, 127})
            for (int enc : {0, 1, 2}) settings.push_back({flags, enc, 0});
        for (int flags : {0, 8, 127}) settings.push_back({flags, 2, 1});
        for (const Setting &st : settings) {
            // Enumeration of the optimum.
            bool any = false;
            QNumber best(0);
            for (unsigned asg = 0; asg < (1u << nvars); ++asg) {
                bool ok = true;
                for (auto &h : hard) ok = ok && (lit_value(h.first, asg) || lit_value(h.second, asg));
                if (!ok) continue;
                QNumber v(0);
                for (const Soft &s : softs) {
                    bool c = s.kind == 0   ? lit_value(s.a, asg)
                             : s.kind == 1 ? lit_value(s.a, asg) && lit_value(s.b, asg)
                                           : s.kind == 2;
                    if (!c) v += s.w;
                }
                if (!any || (maximize ? best < v : v < best)) best = v;
                any = true;
            }
            Env e(st.flags, st.encoding, 2);
            e.config.optimization.maxsmt_engine = st.engine;
            e.config.unsat_core_generation = st.engine == 1 ? 1 : 0;
            e.config.proof_generation = st.engine == 1;
            e.config.preprocessor.toplevel_propagation = st.engine != 1;
            e.env.reset(new OptEnvironment(&e.config, false));
            TermManager *m = e.env->get_term_manager();
            std::vector<const Term_ *> p;
            for (int i = 0; i < nvars; ++i) p.push_back(m->make_constant(m->make_symbol("p" + std::to_string(i), m->bool_type)));
            auto lit = [&](int l) { return l % 2 ? m->make_not(p[l / 2]) : p[l / 2]; };
            for (auto &h : hard) e.env->assert_formula(m->make_or(lit(h.first), lit(h.second)));
            for (const Soft &s : softs) {
                const Term_ *c = s.kind == 0 ? lit(s.a)
                                 : s.kind == 1 ? m->make_and(lit(s.a), lit(s.b))
                                 : s.kind == 2 ? m->true_term : m->false_term;
                e.env->assert_soft_formula(c, m->make_number(s.w), "g");
            }
            const Term_ *g = m->make_constant(m->signature->get_symbol("g"));
            OptSearch *s = maximize ? e.env->make_maximize(g, "", false) : e.env->make_minimize(g, "", false);
            e.env->assert_optsearch(s);
            int r = e.env->check();
            std::string what = "round " + std::to_string(round) + " flags " + std::to_string(st.flags) + " sum " +
                               std::to_string(st.encoding) + " engine " + std::to_string(st.engine);
            EXPECT_EQ(r, any ? 1 : 0) << what;
            if (r == 1 && any) {
                EXPECT_EQ(s->get_status(), OptSearch::sat_optimal) << what;
                EXPECT_EQ(static_cast<LaOptSearch *>(s)->get_opt_value().value_part(), best) << what;
            }
            e.env->destroy_optsearch(s);
        }
    }
}

} // namespace
} // namespace opt
} // namespace trux

