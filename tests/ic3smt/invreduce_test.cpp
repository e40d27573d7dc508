// Invariant reduction (kept clauses still inductive and still imply the
// property), deletion-based and trimming core minimisation on random clause
// sets against brute force, odd-even merging against counting, and the
// unsat-core reducers of lemmas and assignments.
#include "ic3smt/ic3smtparam.h"
#include "ic3smt/ic3solver.h"
#include "ic3smt/ic3truxsolver.h"
#include "ic3smt/invreduce.h"
#include "ic3smt/linutils.h"
#include "ic3smt/modelmanager.h"
#include "ic3smt/unroller.h"
#include "ic3smt/witnesschecker.h"
#include "tests/ic3smt/ic3smt_fixture.h"

#include <algorithm>
#include <iostream>
#include <random>
#include <sstream>

namespace trux::ic3::testing {
namespace {

// The back end of the IC3-solver role, counting its checks.
class CountingSolver : public IC3SatSolver {
public:
    CountingSolver(ModelManager *m, OptionsManager *o)
        : s_(IC3SolverFactory::get("parvend")->new_satsolver(m, o, true, false))
    {
    }
    TheoryLit new_var() override { return s_->new_var(); }
    void add_formula(const Term_ *f, TheoryLit l) override { s_->add_formula(f, l); }
    using IC3SatSolver::add_clause;
    const void *add_clause(const std::vector<TheoryLit> &c) override { return s_->add_clause(c); }
    bool solve(const std::vector<TheoryLit> &a) override
    {
        ++calls;
        return s_->solve(a);
    }
    lbool solve_approx(const std::vector<TheoryLit> &a, uint64_t limit) override
    {
        ++calls;
        return s_->solve_approx(a, limit);
    }
    lbool get_model_value(TheoryLit l) override { return s_->get_model_value(l); }
    void get_unsat_core(hsh::HashSet<TheoryLit> &out) override { s_->get_unsat_core(out); }
    void reset_heuristics() override {}
    void begin_temp_clauses() override { s_->begin_temp_clauses(); }
    void end_temp_clauses() override { s_->end_temp_clauses(); }
    void begin_perm_clauses() override { s_->begin_perm_clauses(); }
    void end_perm_clauses() override { s_->end_perm_clauses(); }
    void begin_gc_clauses(TheoryLit l) override { s_->begin_gc_clauses(l); }
    const void *gc_mark_clause(const void *h, const std::vector<TheoryLit> *c, bool k) override
    {
        return s_->gc_mark_clause(h, c, k);
    }
    TheoryLit end_gc_clauses() override { return s_->end_gc_clauses(); }
    bool build_smt_model() override { return s_->build_smt_model(); }
    const Term_ *get_smt_model_value(const Term_ *t) override { return s_->get_smt_model_value(t); }
    bool has_var(const Term_ *t) override { return s_->has_var(t); }
    void ensure_var(const Term_ *t) override { s_->ensure_var(t); }

    unsigned long calls = 0;

private:
    std::unique_ptr<IC3SatSolver> s_;
};

// A two-counter system over integers; the property is given per test.
std::string counters(const char *prop)
{
    std::string s;
    for (const char *v : {"x", "y"}) {
        s += std::string("(declare-fun ") + v + " () Int)\n(declare-fun " + v + ".n () Int)\n";
        s += std::string("(define-fun .") + v + " () Int (! " + v + " :next " + v + ".n))\n";
    }
    s += "(define-fun .i () Bool (! (and (= x 0) (= y 0)) :init true))\n"
         "(define-fun .t () Bool (! (and (= x.n (ite (< x 10) (+ x 1) 0)) (= y.n (ite (< x 10) (+ y 1) 0))) "
         ":trans true))\n";
    s += std::string("(define-fun .p () Bool (! ") + prop + " :invar-property 0))\n";
    return s;
}

class InvReduceTest : public Ic3Fixture {
protected:
    // Loads the system and builds its model.
    void setup(const char *prop)
    {
        load(counters(prop));
        env->initialize(0);
    }
    // One-literal clauses from SMT-LIB atoms (a leading "!" negates).
    Witness clauses(const std::vector<std::string> &atoms)
    {
        Witness w;
        for (const std::string &a : atoms) {
            const Term_ *t = a[0] == '!' ? tm->make_not(parse(a.substr(1))) : parse(a);
            w.push_back({term_to_lit(tm, t)});
        }
        return w;
    }
    bool reduce(int level, Witness &w)
    {
        env->set_option("ic3core.reduce_inv", std::to_string(level));
        env->options().update_options(0);
        InvariantReducer r(&env->model(), &env->options());
        return r.reduce(0, w);
    }

    // Evaluation of a Boolean network over the given variables.
    bool eval(const Term_ *t, const hsh::HashMap<const Term_ *, bool> &val)
    {
        if (t == tm->true_term) return true;
        if (t == tm->false_term) return false;
        auto it = val.find(t);
        if (it != val.end()) return it->second;
        const Symbol *s = t->symbol;
        if (s == tm->not_symbol) return !eval(t->children[0], val);
        if (s == tm->and_symbol || s == tm->or_symbol) {
            bool is_and = s == tm->and_symbol;
            for (uint64_t i = 0; i < t->arity(); ++i) {
                if (eval(t->children[i], val) != is_and) return !is_and;
            }
            return is_and;
        }
        if (s == tm->iff_symbol) return eval(t->children[0], val) == eval(t->children[1], val);
        ADD_FAILURE() << "unexpected term " << t->to_str();
        return false;
    }
};

TEST_F(InvReduceTest, KeepsNeededClausesInOrder)
{
    // Clauses 1, 4 and 7 are what the property needs, and together they
    // are inductive; the other seven are true but redundant.
    setup("(and (<= x 10) (>= y 0) (= x y))");
    const std::vector<std::string> atoms = {"(>= x 0)",  "(<= x 10)", "(<= y 10)",  "(>= x (- 1))", "(>= y 0)",
                                            "(<= x 20)", "(>= y (- 5))", "(= x y)", "(<= y 11)", "(<= x 12)"};
    for (int level : {1, 2}) {
        SCOPED_TRACE(level);
        Witness w = clauses(atoms), expect = clauses({atoms[1], atoms[4], atoms[7]});
        WitnessChecker wc(&env->model(), IC3SolverFactory::get("parvend"));
        ASSERT_TRUE(wc.check_safe(0, w));
        ASSERT_TRUE(reduce(level, w));
        EXPECT_TRUE(wc.check_safe(0, w));
        if (level == 2) {
            EXPECT_EQ(w, expect);
        } else {
            EXPECT_LE(w.size(), atoms.size());
        }
    }
}

TEST_F(InvReduceTest, NecessityAndFeasibilityAddSupport)
{
    // The property needs y <= 10 only, which is inductive only with x = y:
    // the reduced set must bring it in.
    setup("(<= y 10)");
    const std::vector<std::string> atoms = {"(>= x 0)", "(= x y)", "(>= y 0)", "(<= y 10)", "(<= x 10)", "(<= x 30)"};
    for (int level : {1, 2}) {
        SCOPED_TRACE(level);
        Witness w = clauses(atoms);
        ASSERT_TRUE(reduce(level, w));
        WitnessChecker wc(&env->model(), IC3SolverFactory::get("parvend"));
        EXPECT_TRUE(wc.check_safe(0, w));
        if (level == 2) {
            EXPECT_EQ(w, clauses({atoms[1], atoms[3]}));
        }
    }
}

TEST_F(InvReduceTest, Failures)
{
    setup("(<= x 10)");
    for (int level : {1, 2}) {
        // Clauses that do not exclude the bad states, and no clauses.
        Witness w = clauses({"(>= x 0)", "(>= y 0)"}), orig = w;
        EXPECT_FALSE(reduce(level, w));
        EXPECT_EQ(w, orig);
        Witness none;
        EXPECT_FALSE(reduce(level, none));
        // Excludes the bad states but is not closed under the transition.
        Witness weak = clauses({"(<= x 5)"});
        orig = weak;
        EXPECT_FALSE(reduce(level, weak));
        EXPECT_EQ(weak, orig);
        Witness weak2 = clauses({"(<= x 5)", "(>= y 0)", "(<= y 3)"});
        orig = weak2;
        EXPECT_FALSE(reduce(level, weak2));
        EXPECT_EQ(weak2, orig);
    }
    // A property that holds on its own needs no clause.
    setup("(or (<= x 3) (>= x 2))");
    Witness w = clauses({"(>= x 0)", "(<= x 10)"});
    EXPECT_TRUE(reduce(2, w));
    EXPECT_TRUE(w.empty());
    Witness none;
    EXPECT_TRUE(reduce(1, none));
    EXPECT_TRUE(none.empty());
    // The steps' solvers have the IC3-solver role's configuration: with
    // that role's solver switched off every check is undecided, which
    // refutes nothing, and the invariant stays as it was.
    setup("(<= x 10)");
    {
        Witness good = clauses({"(<= x 10)", "(>= x 0)"}), orig = good;
        env->options().set_option("parvend-ic3solver", "debug.solver_enabled", "false");
        EXPECT_FALSE(reduce(2, good));
        EXPECT_EQ(good, orig);
        env->options().set_option("parvend-ic3solver", "debug.solver_enabled", "true");
        EXPECT_TRUE(reduce(2, good));
    }
    // A liveness property: nothing to reduce against.
    std::string live = counters("(<= x 10)");
    live.replace(live.find(":invar-property"), 15, ":live-property");
    load(live);
    env->initialize(0);
    ASSERT_EQ(env->model().properties().at(0).kind, Property::LIVENESS);
    w = clauses({"(>= x 0)", "(<= x 10)"});
    Witness orig = w;
    EXPECT_FALSE(reduce(2, w));
    EXPECT_EQ(w, orig);
}

TEST_F(InvReduceTest, WitnessQueryReduces)
{
    load(counters("(and (<= x 10) (= x y))"));
    env->set_option("ic3core.reduce_inv", "2");
    env->set_option("ic3core.debug_check_witness", "true");
    env->initialize(0);
    ASSERT_TRUE(env->prove(0));
    const Witness &w = env->witness();  // checked by the witness checker
    WitnessChecker wc(&env->model(), IC3SolverFactory::get("parvend"));
    EXPECT_TRUE(wc.check_safe(0, w));
}

// Random clause sets over six Boolean variables, each clause switched by a
// label: the cores must be unsatisfiable and, in full mode, minimal, by
// brute force over all 64 assignments.
TEST_F(InvReduceTest, MinimalUnsatisfiableSubsetsOnRandomSets)
{
    std::vector<const Term_ *> v;
    for (int i = 0; i < 6; ++i) v.push_back(bvar("m" + std::to_string(i)));
    ModelManager mm(tm);
    std::mt19937 rng(7);
    int unsat_sets = 0, checked_removals = 0;
    for (int round = 0; round < 150; ++round) {
        const int n = 8 + static_cast<int>(rng() % 12);
        std::vector<std::vector<std::pair<int, bool>>> cls(n);
        for (auto &c : cls) {
            int w = 1 + static_cast<int>(rng() % 3);
            for (int j = 0; j < w; ++j) c.push_back({static_cast<int>(rng() % 6), (rng() & 1) != 0});
        }
        // Satisfiable by brute force with the clauses of the subset.
        auto sat = [&](const std::vector<bool> &on) {
            for (unsigned a = 0; a < 64; ++a) {
                bool ok = true;
                for (int i = 0; i < n && ok; ++i) {
                    if (!on[i]) continue;
                    bool any = false;
                    for (auto [var, neg] : cls[i]) any = any || (((a >> var) & 1) != 0) != neg;
                    ok = any;
                }
                if (ok) return true;
            }
            return false;
        };
        if (sat(std::vector<bool>(n, true))) continue;
        ++unsat_sets;
        for (bool full : {false, true}) {
            CountingSolver solver(&mm, &env->options());
            std::vector<TheoryLit> labels;
            for (int i = 0; i < n; ++i) {
                const Term_ *c = tm->false_term;
                for (auto [var, neg] : cls[i]) c = tm->make_or(c, neg ? tm->make_not(v[var]) : v[var]);
                const TheoryLit l = solver.new_var();
                solver.add_formula(c, l);
                labels.push_back(l);
            }
            ASSERT_FALSE(solver.solve(labels));
            hsh::HashSet<TheoryLit> first;
            solver.get_unsat_core(first);
            hsh::HashSet<TheoryLit> core;
            core.insert(TheoryLit());  // replaced
            mus(solver, core, full);
            std::vector<bool> on(n, false);
            for (int i = 0; i < n; ++i) on[i] = core.count(~labels[i]) != 0;
            size_t members = 0;
            for (int i = 0; i < n; ++i) members += on[i];
            ASSERT_EQ(members, core.size());
            for (const TheoryLit &l : core) EXPECT_TRUE(first.count(l));
            EXPECT_FALSE(sat(on)) << round;
            if (!full) continue;
            for (int i = 0; i < n; ++i) {
                if (!on[i]) continue;
                on[i] = false;
                EXPECT_TRUE(sat(on)) << round << " element " << i;
                on[i] = true;
                ++checked_removals;
            }
        }
    }
    EXPECT_GT(unsat_sets, 50);
    std::cout << "mus: " << unsat_sets << " unsatisfiable sets, " << checked_removals << " removals checked\n";
}

TEST_F(InvReduceTest, MusEdgeCases)
{
    const Term_ *a = bvar("ea"), *b = bvar("eb"), *c = bvar("ec");
    ModelManager mm(tm);
    {
        // One element: returned as it is, without another check.
        CountingSolver solver(&mm, &env->options());
        const TheoryLit l1 = solver.new_var(), l2 = solver.new_var();
        solver.add_formula(tm->make_and(a, tm->make_not(a)), l1);
        solver.add_formula(b, l2);
        ASSERT_FALSE(solver.solve({l1, l2}));
        hsh::HashSet<TheoryLit> core;
        const unsigned long calls = solver.calls;
        mus(solver, core, true);
        EXPECT_EQ(solver.calls, calls);
        EXPECT_EQ(core.size(), 1u);
        EXPECT_TRUE(core.count(~l1));
    }
    for (bool full : {true, false}) {
        // The clauses alone are unsatisfiable: an empty core; trimming
        // costs one check without assumptions, full mode none.
        CountingSolver solver(&mm, &env->options());
        solver.add_formula(a, TheoryLit());
        solver.add_formula(tm->make_not(a), TheoryLit());
        const TheoryLit l = solver.new_var();
        solver.add_formula(b, l);
        ASSERT_FALSE(solver.solve({l}));
        hsh::HashSet<TheoryLit> core;
        const unsigned long calls = solver.calls;
        mus(solver, core, full);
        EXPECT_TRUE(core.empty());
        EXPECT_EQ(solver.calls, calls + (full ? 0 : 1));
    }
    {
        // Two of three elements needed: full mode keeps exactly those.
        CountingSolver solver(&mm, &env->options());
        const TheoryLit l1 = solver.new_var(), l2 = solver.new_var(), l3 = solver.new_var();
        solver.add_formula(a, l1);
        solver.add_formula(tm->make_not(a), l2);
        solver.add_formula(c, l3);
        ASSERT_FALSE(solver.solve({l1, l2, l3}));
        hsh::HashSet<TheoryLit> core;
        mus(solver, core, true);
        EXPECT_EQ(core.size(), 2u);
        EXPECT_TRUE(core.count(~l1) && core.count(~l2));
    }
}

// Merging two sorted vectors: every size pair up to 5 + 5 against counting
// on every assignment.
TEST_F(InvReduceTest, MergeAgreesWithCounting)
{
    std::vector<const Term_ *> v;
    for (int i = 0; i < 10; ++i) v.push_back(bvar("s" + std::to_string(i)));
    int checks = 0;
    for (size_t n = 0; n <= 5; ++n) {
        for (size_t m = 0; m <= 5; ++m) {
            std::vector<const Term_ *> a(v.begin(), v.begin() + n), b(v.begin() + 5, v.begin() + 5 + m), sa, sb, out;
            if (n) CardManager::make_sorting(tm, a, sa);
            if (m) CardManager::make_sorting(tm, b, sb);
            CardManager::make_merge(tm, &sa, &sb, &out);
            ASSERT_EQ(out.size(), n + m);
            if (n == 0) {
                EXPECT_EQ(out, sb);
            }
            if (m == 0) {
                EXPECT_EQ(out, sa);
            }
            for (unsigned bits = 0; bits < (1u << (n + m)); ++bits) {
                hsh::HashMap<const Term_ *, bool> val;
                int ones = 0;
                for (size_t i = 0; i < n + m; ++i) {
                    bool x = (bits >> i) & 1;
                    val[i < n ? a[i] : b[i - n]] = x;
                    ones += x;
                }
                for (size_t j = 0; j < n + m; ++j) {
                    ASSERT_EQ(eval(out[j], val), static_cast<int>(j) < ones) << n << "+" << m << " " << j;
                    ++checks;
                }
            }
        }
    }
    // Sorting and at-most over up to 10 inputs, every assignment.
    for (size_t n = 1; n <= 10; ++n) {
        std::vector<const Term_ *> in(v.begin(), v.begin() + n), out;
        CardManager::make_sorting(tm, in, out);
        ModelManager mm(tm);
        std::vector<TheoryLit> lits;
        for (const Term_ *t : in) lits.emplace_back(t, false);
        CardManager neg{&mm, &lits, 1};
        const Term_ *amo = neg.make_atmost(1);
        for (unsigned bits = 0; bits < (1u << n); ++bits) {
            hsh::HashMap<const Term_ *, bool> val;
            for (size_t i = 0; i < n; ++i) val[in[i]] = (bits >> i) & 1;
            const int ones = __builtin_popcount(bits);
            for (size_t j = 0; j < n; ++j) ASSERT_EQ(eval(out[j], val), static_cast<int>(j) < ones);
            ASSERT_EQ(eval(amo, val), static_cast<int>(n) - ones <= 1);
            checks += static_cast<int>(n) + 1;
        }
    }
    // With negate an entry counts as the negation of its atom, a negated
    // entry too: bound 0 over {a, not b} is a and b; bound 1 over
    // {a, not b, c} holds when at most one of not a, not b, not c does.
    {
        ModelManager mm(tm);
        std::vector<TheoryLit> in = {TheoryLit(v[0], false), TheoryLit(v[1], true)};
        CardManager neg{&mm, &in, 1};
        const Term_ *amo0 = neg.make_atmost(0);
        std::vector<TheoryLit> three = {TheoryLit(v[0], false), TheoryLit(v[1], true), TheoryLit(v[2], false)};
        CardManager neg3{&mm, &three, 1};
        const Term_ *amo1 = neg3.make_atmost(1);
        for (unsigned bits = 0; bits < 8; ++bits) {
            hsh::HashMap<const Term_ *, bool> val;
            for (size_t i = 0; i < 3; ++i) val[v[i]] = (bits >> i) & 1;
            const int counted = !(bits & 1) + !(bits & 2) + !(bits & 4);
            EXPECT_EQ(eval(amo1, val), counted <= 1) << bits;
            EXPECT_EQ(eval(amo0, val), (bits & 3) == 3) << bits;
        }
    }
    std::cout << "cardinality: " << checks << " outputs checked\n";
}

TEST_F(InvReduceTest, AxiomsReducer)
{
    setup("(<= x 10)");
    Unroller u(&env->model());
    const Term_ *x = ivar("x");
    // x@0 >= 0 and x@2 >= 3: refuted with x <= 0 at 0 and x.n <= x + 1 at
    // steps 0 and 1; the lemmas over y play no part.
    const Term_ *formula = tm->make_and(u.at_time(parse("(>= x 0)"), 0), u.at_time(parse("(>= x 3)"), 2));
    std::vector<const Term_ *> init = {parse("(>= y 0)"), parse("(<= x 0)")};
    std::vector<const Term_ *> trans = {parse("(>= y.n y)"), parse("(<= x.n (+ x 1))"), parse("(>= y 0)")};
    AxiomsReducer red(nullptr, &env->options(), tm, &u);
    for (int round = 0; round < 2; ++round) {
        std::vector<const Term_ *> oi = {x}, ot;
        red(formula, 1, init, trans, oi, ot);
        ASSERT_GE(oi.size(), 2u);
        EXPECT_EQ(oi[0], x);  // kept in front
        EXPECT_EQ(oi.back(), init[1]);
        EXPECT_NE(std::find(ot.begin(), ot.end(), trans[1]), ot.end());
        // The kept lemmas, instantiated, refute the formula in a fresh
        // context.
        Configuration c;
        trux::Environment e(&c, tm, false);
        e.assert_formula(formula);
        for (size_t i = 1; i < oi.size(); ++i) e.assert_formula(u.at_time(oi[i], 0));
        for (const Term_ *t : ot) {
            e.assert_formula(u.at_time(t, 0));
            e.assert_formula(u.at_time(t, 1));
        }
        EXPECT_EQ(e.check(), 0);
        EXPECT_EQ(red.create_assumption_label(0)->symbol->name, std::string(".lm0"));
    }
    // k = 0 is not enough: x@2 is unconstrained.
    std::vector<const Term_ *> oi, ot;
    try {
        red(formula, 0, init, trans, oi, ot);
        ADD_FAILURE() << "no error";
    } catch (Prover::error &e) {
        EXPECT_EQ(e.code(), -1);
        EXPECT_EQ(std::string(e.what()).find("Linearization refinement failure: Axiom Reducer failed"), 0u);
    }
    EXPECT_TRUE(oi.empty() && ot.empty());
    // No lemmas: an unsatisfiable formula appends nothing.
    red(tm->make_and(u.at_time(parse("(>= x 1)"), 0), u.at_time(parse("(<= x 0)"), 0)), 0, {}, {}, oi, ot);
    EXPECT_TRUE(oi.empty() && ot.empty());
    // The reducer's environment has the plain-check role's configuration:
    // with that role's solver switched off it decides nothing.
    env->options().set_option("parvend-solver", "debug.solver_enabled", "false");
    env->options().update_options(0);
    AxiomsReducer off(nullptr, &env->options(), tm, &u);
    EXPECT_THROW(off(formula, 1, init, trans, oi, ot), Prover::error);
    AssignmentReducer aoff(nullptr, &env->options(), tm);
    EXPECT_THROW(aoff(tm->make_or(bvar("ra"), tm->make_not(bvar("ra"))), {}, oi), Prover::error);
}

// The one level-4 line of each reducer, with the counts before and after;
// the labels of a call are numbered from 0, initial-state lemmas first.
TEST_F(InvReduceTest, ReducersLogTheirCounts)
{
    setup("(<= x 10)");
    Unroller u(&env->model());
    std::ostringstream text;
    Logger log;
    log.set_stream(&text);
    log.enable_section("IC3");
    log.set_verbosity(4);
    OptionsManager &opts = env->options();
    std::vector<const Term_ *> oi, ot;
    AxiomsReducer red(&log, &opts, tm, &u);
    red(tm->make_and(u.at_time(parse("(>= x 1)"), 0), u.at_time(parse("(<= x 0)"), 0)), 0, {}, {}, oi, ot);
    red(tm->make_and(u.at_time(parse("(>= x 0)"), 0), u.at_time(parse("(>= x 3)"), 2)), 1,
        {parse("(>= y 0)"), parse("(<= x 0)")}, {parse("(>= y.n y)"), parse("(<= x.n (+ x 1))"), parse("(>= y 0)")},
        oi, ot);
    EXPECT_NE(tm->signature->get_symbol(".lm4"), nullptr);
    EXPECT_EQ(tm->signature->get_symbol(".lm5"), nullptr);
    const Term_ *a = bvar("la"), *b = bvar("lb");
    AssignmentReducer ared(&log, &opts, tm);
    std::vector<const Term_ *> out;
    ared(tm->make_and(a, b), {bvar("lc"), a, b}, out);
    const std::string want = "Linearization Refiner: Reduced axioms init|trans from 0|0 to 0|0\n"
                             "Linearization Refiner: Reduced axioms init|trans from 2|3 to " +
                             std::to_string(oi.size()) + "|" + std::to_string(ot.size()) +
                             "\nLinearization Refiner: Reduced boolean assignments from 3 to 2\n";
    EXPECT_EQ(text.str(), want);
}

TEST_F(InvReduceTest, AssignmentReducer)
{
    const Term_ *a = bvar("ra"), *b = bvar("rb"), *c = bvar("rc"), *d = bvar("rd");
    const Term_ *f = tm->make_or(tm->make_and(a, b), c);
    AssignmentReducer red(nullptr, &env->options(), tm);
    for (int round = 0; round < 2; ++round) {
        std::vector<const Term_ *> out;
        red(f, {d, a, tm->make_not(c), b}, out);
        // The kept literals imply the formula, in input order, and are the
        // caller's terms.
        EXPECT_EQ(out, (std::vector<const Term_ *>{a, b}));
    }
    std::vector<const Term_ *> out;
    red(tm->make_or(a, tm->make_not(a)), {}, out);
    EXPECT_TRUE(out.empty());
    EXPECT_THROW(red(f, {a, d}, out), Prover::error);
    EXPECT_TRUE(out.empty());
}

} // namespace
} // namespace trux::ic3::testing
