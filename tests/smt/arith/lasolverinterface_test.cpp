// The LA theory solver through the CDCL engine: random formulas over linear
// atoms (strict and non-strict bounds, equalities, their negations, Boolean
// structure) decided and compared with independent answers: Fourier-Motzkin
// over every Boolean assignment for the rationals, enumeration of a bounded
// box for the integers. Every model is checked by evaluating the formulas
// with exact rationals.
#include "smt/arith/lasolverinterface.h"

#include "smt/dpll/dpllproof.h"
#include "smt/dpll/dpllsolver.h"
#include "smt/theory/theoryeqpropagator.h"
#include "smt/dpll/tseitincnfgenerator.h"
#include "smt/terms/stdtermsimplifier.h"
#include "smt/terms/term.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"
#include "smt/opt/optenvironment.h"
#include "smt/opt/optsearch.h"
#include "tests/smt/la/lraoracle.h"
#include "tests/smt/la/onetheory.h"

#include "smt/utils/terminationtest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <set>

namespace trux {
namespace {

struct InvariantChecks {
    bool old = la::Solver::check_invariants_enabled;
    InvariantChecks() { la::Solver::check_invariants_enabled = true; }
    ~InvariantChecks() { la::Solver::check_invariants_enabled = old; }
};

struct Atom {
    const Term_ *term;
    lraref::Constraint c;
};

// Exact evaluation of a formula over model values of its variables.
struct Evaluator {
    TermManager &mgr;
    const std::map<const Term_ *, QNumber> &vars;

    QNumber num(const Term_ *t) const
    {
        QNumber q;
        if (mgr.is_number(t->symbol, &q)) return q;
        if (t->symbol == mgr.plus_rat_symbol || t->symbol == mgr.plus_int_symbol)
            return num(t->children[0]) + num(t->children[1]);
        if (t->symbol == mgr.times_rat_symbol || t->symbol == mgr.times_int_symbol)
            return num(t->children[0]) * num(t->children[1]);
        auto it = vars.find(t);
        return it == vars.end() ? QNumber(0L) : it->second;
    }
    bool holds(const Term_ *t) const
    {
        if (t == mgr.true_term) return true;
        if (t == mgr.false_term) return false;
        if (t->symbol == mgr.and_symbol) return holds(t->children[0]) && holds(t->children[1]);
        if (t->symbol == mgr.or_symbol) return holds(t->children[0]) || holds(t->children[1]);
        if (t->symbol == mgr.not_symbol) return !holds(t->children[0]);
        if (t->symbol == mgr.leq_rat_symbol || t->symbol == mgr.leq_int_symbol)
            return num(t->children[0]) <= num(t->children[1]);
        if (mgr.is_equality(t->symbol)) return num(t->children[0]) == num(t->children[1]);
        ADD_FAILURE() << "cannot evaluate " << t->to_str();
        return false;
    }
};

struct LaFixture : ::testing::Test {
    TermManager mgr;
    std::vector<const Term_ *> vars;
    std::vector<Atom> atoms;

    LaFixture() { mgr.simplification_enabled = false; }

    void make_vars(int n, bool ints)
    {
        vars.clear();
        for (int i = 0; i < n; ++i)
            vars.push_back(mgr.make_constant(mgr.make_symbol((ints ? "i" : "r") + std::to_string(i) + "_" +
                                                                 std::to_string(serial++),
                                                             ints ? mgr.int_type : mgr.real_type)));
    }

    // sum c_i v_i  OP  k, built as terms with simplification off.
    Atom make_atom(std::mt19937 &rng, bool ints)
    {
        Atom a;
        const Term_ *lhs = nullptr;
        for (size_t i = 0; i < vars.size(); ++i) {
            long c = static_cast<long>(rng() % 5) - 2;
            if (c == 0 || rng() % 3 == 0) continue;
            a.c.coeffs[static_cast<int>(i)] = QNumber(c);
            const Term_ *p = c == 1 ? vars[i] : mgr.make_times(mgr.make_number(QNumber(c)), vars[i]);
            lhs = lhs ? mgr.make_plus(lhs, p) : p;
        }
        if (!lhs) {
            a.c.coeffs[0] = QNumber(1L);
            lhs = vars[0];
        }
        QNumber k(static_cast<long>(rng() % 9) - 4, ints ? 1L : 1L + static_cast<long>(rng() % 2));
        a.c.rhs = k;
        const Term_ *kt = mgr.make_number(k);
        switch (rng() % 5) {
        case 0: a.c.op = 1; a.term = mgr.make_leq(lhs, kt); break;
        case 1: a.c.op = 4; a.term = mgr.make_leq(kt, lhs); break;
        case 2: a.c.op = 0; a.term = mgr.make_not(mgr.make_leq(kt, lhs)); break;
        case 3: a.c.op = 5; a.term = mgr.make_not(mgr.make_leq(lhs, kt)); break;
        default: a.c.op = 2; a.term = mgr.make_equal(lhs, kt); break;
        }
        return a;
    }

    const Term_ *random_formula(std::mt19937 &rng, int size, std::vector<int> &used)
    {
        std::vector<const Term_ *> pool;
        for (size_t i = 0; i < atoms.size(); ++i) pool.push_back(atoms[i].term);
        (void)used;
        for (int i = 0; i < size; ++i) {
            const Term_ *a = pool[rng() % pool.size()], *b = pool[rng() % pool.size()];
            switch (rng() % 4) {
            case 0: pool.push_back(mgr.make_and(a, b)); break;
            case 1: pool.push_back(mgr.make_or(a, b)); break;
            case 2: pool.push_back(mgr.make_not(a)); break;
            default: pool.push_back(mgr.make_or(mgr.make_not(a), b)); break;
            }
        }
        return pool.back();
    }

    // Truth of a formula when atom i has truth bit i of m.
    bool eval_bool(const Term_ *t, uint32_t m) const
    {
        if (t->symbol == mgr.and_symbol) return eval_bool(t->children[0], m) && eval_bool(t->children[1], m);
        if (t->symbol == mgr.or_symbol) return eval_bool(t->children[0], m) || eval_bool(t->children[1], m);
        for (size_t i = 0; i < atoms.size(); ++i) {
            if (atoms[i].term == t) return (m >> i) & 1;
        }
        if (t->symbol == mgr.not_symbol) return !eval_bool(t->children[0], m);
        ADD_FAILURE() << "unknown term " << t->to_str();
        return false;
    }

    bool lra_brute_force(const std::vector<const Term_ *> &fs)
    {
        for (uint32_t m = 0; m < (1u << atoms.size()); ++m) {
            bool ok = true;
            for (const Term_ *f : fs) ok = ok && eval_bool(f, m);
            if (!ok) continue;
            std::vector<lraref::Constraint> cs;
            for (size_t i = 0; i < atoms.size(); ++i) {
                lraref::Constraint c = atoms[i].c;
                if (!((m >> i) & 1)) c.op = c.op == 0 ? 4 : c.op == 1 ? 5 : c.op == 2 ? 3 : c.op == 4 ? 0 : 1;
                cs.push_back(c);
            }
            if (lraref::satisfiable(cs)) return true;
        }
        return false;
    }

    bool lia_brute_force(const std::vector<const Term_ *> &fs, int box)
    {
        std::map<const Term_ *, QNumber> point;
        std::vector<long> vals(vars.size(), -box);
        for (;;) {
            for (size_t i = 0; i < vars.size(); ++i) point[vars[i]] = QNumber(vals[i]);
            Evaluator ev{mgr, point};
            bool ok = true;
            for (const Term_ *f : fs) ok = ok && ev.holds(f);
            if (ok) return true;
            size_t i = 0;
            while (i < vals.size() && vals[i] == box) vals[i++] = -box;
            if (i == vals.size()) return false;
            ++vals[i];
        }
    }

    // Solves the formulas; on sat checks the model and returns true.
    bool solve(const std::vector<const Term_ *> &fs, const std::function<void(Configuration &)> &setup = nullptr,
               const std::function<void(LaSolverInterface &)> &attach = nullptr)
    {
        Configuration cfg;
        cfg.model_generation = true;
        if (setup) setup(cfg);
        DpllSolver s(&cfg.dpll, &mgr);
        LaSolverInterface la(&cfg.theory.la, &mgr);
        if (attach) attach(la);
        latest::OneTheory th(&mgr, &s, &la);
        s.set_theory_manager(&th);
        DpllClauseSink sink(&mgr, &s);
        TseitinCNFGenerator<DpllClauseSink> gen(&mgr, &sink, true);
        for (const Term_ *f : fs) gen(f);
        bool r = s.solve();
        if (r) {
            Evaluator ev{mgr, th.values};
            for (const Term_ *f : fs) EXPECT_TRUE(ev.holds(f)) << "model violates " << f->to_str();
            for (const Term_ *v : vars) {
                auto it = th.values.find(v);
                if (it != th.values.end() && v->symbol->get_output_type() == mgr.int_type) {
                    EXPECT_TRUE(it->second.is_integer()) << "non-integral value of " << v->to_str();
                }
            }
        }
        return r;
    }

    int serial = 0;
};

TEST_F(LaFixture, RandomRealFormulasAgreeWithFourierMotzkin)
{
    InvariantChecks on;
    std::mt19937 rng(777);
    int sat = 0, unsat = 0;
    for (int round = 0; round < 250; ++round) {
        make_vars(2 + static_cast<int>(rng() % 2), false);
        atoms.clear();
        int na = 3 + static_cast<int>(rng() % 4);
        while (static_cast<int>(atoms.size()) < na) {
            Atom a = make_atom(rng, false);
            bool dup = false;
            for (auto &b : atoms) dup = dup || b.term == a.term;
            if (!dup) atoms.push_back(a);
        }
        std::vector<const Term_ *> fs;
        std::vector<int> used;
        int nf = 1 + static_cast<int>(rng() % 3);
        for (int k = 0; k < nf; ++k) fs.push_back(random_formula(rng, 1 + static_cast<int>(rng() % 6), used));
        bool expect = lra_brute_force(fs);
        bool split = rng() % 2;
        bool got = solve(fs, [&](Configuration &c) {
            c.theory.la.split_rat_eq = split;
            c.theory.la.deduction_enabled = rng() % 4 != 0;
        });
        ASSERT_EQ(got, expect) << "round " << round;
        (expect ? sat : unsat) += 1;
    }
    EXPECT_GT(sat, 50);
    EXPECT_GT(unsat, 30);
    std::printf("real rounds: %d sat, %d unsat\n", sat, unsat);
}

TEST_F(LaFixture, RandomIntegerFormulasAgreeWithEnumeration)
{
    InvariantChecks on;
    std::mt19937 rng(4711);
    int sat = 0, unsat = 0;
    const int box = 3;
    for (int round = 0; round < 250; ++round) {
        make_vars(2 + static_cast<int>(rng() % 2), true);
        atoms.clear();
        int na = 3 + static_cast<int>(rng() % 4);
        while (static_cast<int>(atoms.size()) < na) {
            Atom a = make_atom(rng, true);
            bool dup = false;
            for (auto &b : atoms) dup = dup || b.term == a.term;
            if (!dup) atoms.push_back(a);
        }
        std::vector<const Term_ *> fs;
        std::vector<int> used;
        int nf = 1 + static_cast<int>(rng() % 3);
        for (int k = 0; k < nf; ++k) fs.push_back(random_formula(rng, 1 + static_cast<int>(rng() % 6), used));
        for (const Term_ *v : vars) {
            fs.push_back(mgr.make_leq(mgr.make_number(-box), v));
            fs.push_back(mgr.make_leq(v, mgr.make_number(box)));
        }
        bool expect = lia_brute_force(fs, box);
        int mode = static_cast<int>(rng() % 4);
        bool got = solve(fs, [&](Configuration &c) {
            c.theory.la.laz_cuts_from_proofs_mode = mode;
            c.theory.la.laz_internal_branch_and_bound = rng() % 2;
            c.theory.la.laz_equality_elimination = rng() % 4 != 0;
            c.theory.la.laz_unit_cube_test = rng() % 2;
        });
        ASSERT_EQ(got, expect) << "round " << round;
        (expect ? sat : unsat) += 1;
    }
    EXPECT_GT(sat, 50);
    EXPECT_GT(unsat, 30);
    std::printf("integer rounds: %d sat, %d unsat\n", sat, unsat);
}

// An interface equality that another theory derived from n literals, with
// a proof of its own.
struct DerivedEq : TheoryEq {
    std::vector<TheoryLit> why;
    DerivedEq(const Term_ *a, const Term_ *b, std::vector<TheoryLit> w) : TheoryEq(a, b), why(std::move(w)) {}
    bool explain(std::vector<TheoryLit> &out, dpll::proof::TheoryProof **proof) override
    {
        out.insert(out.end(), why.begin(), why.end());
        if (proof) *proof = new dpll::proof::TheoryProof(nullptr, nullptr);
        return true;
    }
    TheoryEq *new_copy() const override { return new DerivedEq(lhs, rhs, why); }
};

struct DirectLa : ::testing::Test {
    TermManager mgr;
    Configuration cfg;
    const Term_ *x = mgr.make_constant(mgr.make_symbol("x", mgr.real_type));
    const Term_ *fz = mgr.make_term(mgr.make_symbol("f", mgr.get_function_type({mgr.real_type}, mgr.real_type)),
                                    {mgr.make_constant(mgr.make_symbol("z", mgr.real_type))});
    std::vector<TheoryLit> lits(int n)
    {
        std::vector<TheoryLit> out;
        for (int i = 0; i < n; ++i)
            out.emplace_back(mgr.make_constant(mgr.make_symbol("p" + std::to_string(i), mgr.bool_type)), false);
        return out;
    }
};

// x <= 3 is implied by the interface equality x = 2, whose explanation in
// the other theory has n literals: up to the threshold (10) the explanation
// is given at once; beyond it, it is refused without force (the stored
// proof stays the simplex's) and given with force (the proof then chains
// the equality's derivation).
TEST_F(DirectLa, ExplanationsThroughInterfaceEqualitiesObeyTheThreshold)
{
    cfg.proof_generation = true;
    for (int n : {10, 11}) {
        LaSolverInterface la(&cfg.theory.la, &mgr);
        const Term_ *le = mgr.make_leq(x, mgr.make_number(3));
        ASSERT_TRUE(la.tell_atom(le).own);
        ASSERT_TRUE(la.tell_atom(mgr.make_leq(fz, mgr.make_number(7))).own);
        la.push_backtrack_point();
        DerivedEq e(x, mgr.make_number(2), lits(n));
        ASSERT_TRUE(la.assume(&e));
        ASSERT_TRUE(la.check(false));
        TheoryLit l = la.get_next_implied();
        ASSERT_EQ(l, TheoryLit(le, false)) << n;
        std::vector<TheoryLit> out;
        bool given = la.get_explanation(l, false, out);
        proof::Proof *p = la.get_implied_proof(l);
        EXPECT_EQ(dynamic_cast<proof::TheoryCombinationChain *>(p) != nullptr, given) << n;
        proof::release(p);
        if (n <= 10) {
            EXPECT_TRUE(given);
            EXPECT_EQ(out.size(), static_cast<size_t>(n));
            continue;
        }
        EXPECT_FALSE(given);
        EXPECT_TRUE(la.get_explanation(l, true, out));
        EXPECT_EQ(out, e.why);
        p = la.get_implied_proof(l);
        EXPECT_NE(dynamic_cast<proof::TheoryCombinationChain *>(p), nullptr);
        proof::release(p);
    }
}

// An interface equality that explains itself without a proof of its own.
struct ProoflessEq : DerivedEq {
    using DerivedEq::DerivedEq;
    bool explain(std::vector<TheoryLit> &out, dpll::proof::TheoryProof **) override
    {
        out.insert(out.end(), why.begin(), why.end());
        return true;
    }
    TheoryEq *new_copy() const override { return new ProoflessEq(lhs, rhs, why); }
};

// A conflict through an interface equality: the equality gives way to its
// explanation, and with proofs the conflict's proof is a chain on this
// solver's proof of the simplex's conflict, with one step per equality
// (its copy and the proof its explanation gave, none when it gave none).
TEST_F(DirectLa, ConflictThroughInterfaceEqualityChainsItsDerivation)
{
    cfg.proof_generation = true;
    for (bool with_proof : {true, false}) {
        SCOPED_TRACE(with_proof);
        LaSolverInterface la(&cfg.theory.la, &mgr);
        const Term_ *ge = mgr.make_leq(mgr.make_number(3), x);
        ASSERT_TRUE(la.tell_atom(ge).own);
        ASSERT_TRUE(la.tell_atom(mgr.make_leq(fz, mgr.make_number(7))).own);
        la.push_backtrack_point();
        std::unique_ptr<DerivedEq> e(with_proof ? new DerivedEq(x, mgr.make_number(2), lits(2))
                                                : new ProoflessEq(x, mgr.make_number(2), lits(2)));
        ASSERT_TRUE(la.assume(TheoryLit(ge, false)));
        la.assume(e.get());
        EXPECT_FALSE(la.check(false));
        std::vector<TheoryLit> out;
        la.get_conflict(out);
        std::vector<TheoryLit> expect = e->why;
        expect.emplace_back(ge, false);
        auto by_atom = [](TheoryLit a, TheoryLit b) { return a.atom()->id < b.atom()->id; };
        std::sort(out.begin(), out.end(), by_atom);
        std::sort(expect.begin(), expect.end(), by_atom);
        EXPECT_EQ(out, expect);
        proof::Proof *p = la.get_conflict_proof();
        auto *chain = dynamic_cast<proof::TheoryCombinationChain *>(p);
        ASSERT_NE(chain, nullptr);
        EXPECT_EQ(chain->get_root_proof()->get_solver(), &la);
        EXPECT_NE(chain->get_root_proof()->get_proof(), nullptr);
        ASSERT_EQ(chain->get_steps().size(), 1u);
        EXPECT_EQ(chain->get_steps()[0].first->lhs, x);
        EXPECT_EQ(chain->get_steps()[0].second != nullptr, with_proof);
        proof::release(p);
    }
}

// An interface equality between two different numerals is a conflict by
// itself: its own explanation, with its proof, is the conflict.
TEST_F(DirectLa, FalseInterfaceEqualityIsExplainedWithItsProof)
{
    cfg.proof_generation = true;
    StdTermSimplifier simp(&mgr);
    SimplifierScope scope(&mgr, &simp);
    LaSolverInterface la(&cfg.theory.la, &mgr);
    ASSERT_TRUE(la.tell_atom(mgr.make_leq(fz, mgr.make_number(7))).own);
    DerivedEq e(mgr.make_number(1), mgr.make_number(2), lits(2));
    EXPECT_FALSE(la.assume(&e));
    EXPECT_FALSE(la.check(true));
    std::vector<TheoryLit> out;
    la.get_conflict(out);
    EXPECT_EQ(out, e.why);
    proof::Proof *p = la.get_conflict_proof();
    EXPECT_NE(dynamic_cast<dpll::proof::TheoryProof *>(p), nullptr);
    proof::release(p);
    la.cancel_until(0);
    EXPECT_TRUE(la.check(true));
}

// Assumptions that assert nothing: the negation of a split equality (its
// split lemma stands for it) and an interface equality while no told atom
// has an alien variable; cancelling to the current level keeps what was
// pushed, backtracking below it takes it off.
TEST_F(DirectLa, AssumptionsThatAssertNothing)
{
    LaSolverInterface la(&cfg.theory.la, &mgr);
    const Term_ *y = mgr.make_constant(mgr.make_symbol("y", mgr.real_type));
    const Term_ *eq = mgr.make_equal(x, y);
    const Term_ *le = mgr.make_leq(x, mgr.make_number(3));
    ASSERT_TRUE(la.tell_atom(eq).own);
    ASSERT_TRUE(la.tell_atom(le).own);
    la.push_backtrack_point();
    la.new_decision_level();
    ASSERT_TRUE(la.assume(TheoryLit(le, false)));
    ASSERT_TRUE(la.assume(TheoryLit(eq, true)));
    EXPECT_EQ(la.la_solver()->constraint_stack_size(), 1u);
    ASSERT_TRUE(la.check(true));
    int next = la.mapper().next_constr_;
    TheoryEq te(x, y);
    EXPECT_TRUE(la.assume(&te));
    EXPECT_EQ(la.mapper().next_constr_, next);
    EXPECT_EQ(la.la_solver()->constraint_stack_size(), 1u);
    la.cancel_until(1);
    EXPECT_EQ(la.la_solver()->constraint_stack_size(), 1u);
    la.cancel_until(0);
    EXPECT_EQ(la.la_solver()->constraint_stack_size(), 0u);
}

// How an equality is told: split (only its positive literal has a
// constraint: by default, and over the integers while the integer layer is
// on), or mapped both ways (plain, or deferred as a candidate); an atom
// without variables is still told and waits as a unit lemma.
TEST_F(DirectLa, EqualitiesAreSplitOrMappedBothWays)
{
    const Term_ *n = mgr.make_constant(mgr.make_symbol("n", mgr.int_type));
    struct Case {
        bool split_rat_eq, laz_enabled, integer, negation_mapped;
    } cases[] = {
        {true, true, false, false},
        {false, false, false, true},
        {false, false, true, true},
        {false, true, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.split_rat_eq << c.laz_enabled << c.integer);
        Configuration conf;
        conf.theory.la.split_rat_eq = c.split_rat_eq;
        conf.theory.la.laz_enabled = c.laz_enabled;
        LaSolverInterface la(&conf.theory.la, &mgr);
        const Term_ *eq = c.integer ? mgr.make_equal(n, mgr.make_number(2)) : mgr.make_equal(x, mgr.make_number(2));
        ASSERT_TRUE(la.tell_atom(eq).own);
        EXPECT_NE(la.mapper().lit_to_constraint(TheoryLit(eq, false)), 0);
        EXPECT_EQ(la.mapper().lit_to_constraint(TheoryLit(eq, true)) != 0, c.negation_mapped);
        la.retract_atom(eq);
        EXPECT_EQ(la.mapper().next_constr_, 1);
    }
    mgr.simplification_enabled = false;
    LaSolverInterface la(&cfg.theory.la, &mgr);
    const Term_ *no_vars = mgr.make_leq(mgr.make_number(2), mgr.make_number(1));
    ASSERT_TRUE(la.tell_atom(no_vars).own);
    EXPECT_NE(la.mapper().lit_to_constraint(TheoryLit(no_vars, true)), 0);
    la.push_backtrack_point();
    ASSERT_TRUE(la.check(true));
    ASSERT_TRUE(la.has_lemmas());
    std::vector<TheoryLit> lemma;
    la.get_lemma(lemma);
    EXPECT_EQ(lemma, (std::vector<TheoryLit>{TheoryLit(no_vars, true)}));
}

// A split equality assumed false gives, after a consistent check, the
// clause (x = y), not (x <= y), not (y <= x); dropped by the engine, it is
// produced again; after a failed check it is not offered.
TEST_F(DirectLa, SplitLemmaAndItsRetraction)
{
    cfg.theory.la.split_rat_eq = true;
    LaSolverInterface la(&cfg.theory.la, &mgr);
    const Term_ *y = mgr.make_constant(mgr.make_symbol("y", mgr.real_type));
    const Term_ *eq = mgr.make_equal(x, y);
    const Term_ *le = mgr.make_leq(x, mgr.make_number(5));
    const Term_ *yle = mgr.make_leq(y, mgr.make_number(5));
    const Term_ *sum = mgr.make_leq(mgr.make_number(12), mgr.make_plus(x, y));
    for (const Term_ *a : {eq, le, yle, sum}) ASSERT_TRUE(la.tell_atom(a).own);
    la.push_backtrack_point();
    la.new_decision_level();
    ASSERT_TRUE(la.assume(TheoryLit(eq, true)));
    ASSERT_TRUE(la.assume(TheoryLit(le, false)));
    ASSERT_TRUE(la.check(false));
    mgr.simplification_enabled = false;
    const Term_ *le1 = mgr.make_leq(eq->children[0], eq->children[1]);
    const Term_ *le2 = mgr.make_leq(eq->children[1], eq->children[0]);
    mgr.simplification_enabled = true;
    const std::vector<TheoryLit> clause{TheoryLit(eq, false), TheoryLit(le1, true), TheoryLit(le2, true)};
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(la.has_lemmas()) << round;
        std::vector<TheoryLit> out;
        TheorySolver::LemmaResult r = la.get_lemma(out);
        EXPECT_EQ(out, clause) << round;
        EXPECT_EQ(r.flags, 15);
        EXPECT_EQ(r.handle, eq);
        EXPECT_EQ(r.term, eq);
        EXPECT_FALSE(la.has_lemmas());
        if (round == 0) la.retract_lemma(const_cast<Term_ *>(eq));
    }
    la.retract_lemma(const_cast<Term_ *>(eq));
    ASSERT_TRUE(la.assume(TheoryLit(yle, false)));
    ASSERT_TRUE(la.assume(TheoryLit(sum, false)));
    ASSERT_FALSE(la.check(false));
    EXPECT_FALSE(la.has_lemmas());
}

// Alien terms, interface terms and the model operations: x = 2 and y = 5
// (then y = 3) hold in the model.
TEST_F(DirectLa, AliensInterfaceTermsAndModelValues)
{
    const Term_ *y = mgr.make_constant(mgr.make_symbol("y", mgr.real_type));
    const Term_ *fy = mgr.make_term(fz->symbol, {y});
    const Term_ *p = mgr.make_constant(mgr.make_symbol("p", mgr.bool_type));
    {
        LaSolverInterface la(&cfg.theory.la, &mgr);
        const std::pair<const Term_ *, bool> aliens[] = {
            {mgr.make_equal(fz, mgr.make_number(3)), true}, {mgr.make_leq(x, fy), false},
            {mgr.make_exp(x), true},                        {mgr.make_times(x, y), false},
            {mgr.make_plus(x, y), false},                   {p, true},
        };
        for (const auto &a : aliens) EXPECT_EQ(la.is_alien(a.first), a.second) << a.first->to_shallow_str();
        // A sum is recorded without a variable of its own; a Boolean term not at all.
        la.notify_interface_term(mgr.make_plus(x, y));
        la.notify_interface_term(p);
        EXPECT_EQ(la.interface_terms().size(), 1u);
        EXPECT_TRUE(la.la_solver()->interface_vars_.empty());
        la.notify_interface_term(x);
        EXPECT_EQ(la.la_solver()->interface_vars_.size(), 1u);
        EXPECT_TRUE(la.is_interesting_interface_equality(mgr.make_number(1), fz));
        EXPECT_FALSE(la.is_interesting_interface_equality(x, fz));
    }
    for (long yv : {5L, 3L}) {
        LaSolverInterface la(&cfg.theory.la, &mgr);
        const Term_ *atoms[] = {mgr.make_leq(x, mgr.make_number(2)), mgr.make_leq(mgr.make_number(2), x),
                                mgr.make_leq(y, mgr.make_number(yv)), mgr.make_leq(mgr.make_number(yv), y)};
        for (const Term_ *a : atoms) ASSERT_TRUE(la.tell_atom(a).own);
        la.push_backtrack_point();
        for (const Term_ *a : atoms) ASSERT_TRUE(la.assume(TheoryLit(a, false)));
        ASSERT_TRUE(la.check(false));
        la.build_abstract_model();
        EXPECT_EQ(la.equal_in_model(mgr.make_plus(x, mgr.make_number(1)), y), yv == 3 ? l_True : l_False) << yv;
        EXPECT_EQ(la.equal_in_model(x, y), l_False);
        EXPECT_EQ(la.equal_in_model(p, p), l_Undef);
        la.build_model();
        EXPECT_EQ(la.get_model_value(mgr.make_plus(x, y)), mgr.make_number(QNumber(2 + yv)));
        EXPECT_EQ(la.get_model_value(mgr.make_number(4)), mgr.make_number(4));
        EXPECT_EQ(la.get_model_value(p), nullptr);
    }
    // EUF-fragment mode: no values, no equalities, until a non-numeral
    // interface term ends it.
    cfg.theory.la.detect_euf_fragment = true;
    LaSolverInterface la(&cfg.theory.la, &mgr);
    const Term_ *eq = mgr.make_equal(x, y);
    ASSERT_TRUE(la.tell_atom(eq).own);
    la.push_backtrack_point();
    ASSERT_TRUE(la.assume(TheoryLit(eq, false)));
    ASSERT_TRUE(la.check(false));
    la.build_model();
    EXPECT_EQ(la.get_model_value(x), nullptr);
    EXPECT_EQ(la.equal_in_model(x, y), l_Undef);
    la.notify_interface_term(mgr.make_number(7));
    EXPECT_EQ(la.equal_in_model(x, y), l_Undef);
    la.notify_interface_term(x);
    ASSERT_TRUE(la.check(false));
    la.build_abstract_model();
    EXPECT_EQ(la.equal_in_model(x, y), l_True);
}

// EUF-fragment mode as atoms are told: equalities between variables and
// numerals keep it (no model values), a sum or a <= atom ends it (values),
// and retracting the atom that ended it restores it.
TEST_F(DirectLa, EufFragmentEndsAtTheFirstAtomOutsideItAndResumesOnItsRetraction)
{
    cfg.theory.la.detect_euf_fragment = true;
    const Term_ *y = mgr.make_constant(mgr.make_symbol("y", mgr.real_type));
    const Term_ *xy = mgr.make_equal(x, y);
    const Term_ *x3 = mgr.make_equal(x, mgr.make_number(3));
    struct Case {
        std::vector<const Term_ *> told;
        size_t retracted; // atoms retracted from the end before the check
        bool in_fragment;
    } cases[] = {
        {{xy, x3}, 0, true},
        {{xy, mgr.make_equal(mgr.make_plus(x, y), mgr.make_number(3))}, 0, false},
        {{xy, mgr.make_leq(x, mgr.make_number(5))}, 0, false},
        {{xy, mgr.make_leq(x, mgr.make_number(5))}, 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.told.back()->to_shallow_str() + (c.retracted ? " retracted" : ""));
        LaSolverInterface la(&cfg.theory.la, &mgr);
        for (const Term_ *a : c.told) ASSERT_TRUE(la.tell_atom(a).own);
        for (size_t i = 0; i < c.retracted; ++i) la.retract_atom(c.told[c.told.size() - 1 - i]);
        la.push_backtrack_point();
        for (size_t i = 0; i + c.retracted < c.told.size(); ++i) ASSERT_TRUE(la.assume(TheoryLit(c.told[i], false)));
        ASSERT_TRUE(la.check(false));
        la.build_model();
        EXPECT_EQ(la.get_model_value(x) == nullptr, c.in_fragment);
    }
}

// No difference-logic engine is attached by default: difference
// constraints go to the simplex like any other.
TEST_F(DirectLa, DifferenceConstraintsGoToTheSimplex)
{
    LaSolverInterface la(&cfg.theory.la, &mgr);
    const Term_ *y = mgr.make_constant(mgr.make_symbol("y", mgr.real_type));
    const Term_ *le = mgr.make_leq(x, mgr.make_plus(y, mgr.make_number(3)));
    ASSERT_TRUE(la.tell_atom(le).own);
    la.push_backtrack_point();
    ASSERT_TRUE(la.assume(TheoryLit(le, false)));
    EXPECT_EQ(la.la_solver()->constraint_stack_size(), 1u);
    EXPECT_TRUE(la.check(false));
}

// The statistics: the equality splits, then the simplex's own.
TEST_F(DirectLa, StatisticsListSplitsThenTheSimplex)
{
    LaSolverInterface la(&cfg.theory.la, &mgr);
    std::vector<std::pair<std::string, std::string>> simplex;
    la.la_solver()->get_stats(simplex);
    std::vector<std::pair<std::string, std::string>> all = la.get_stats();
    ASSERT_EQ(all.size(), simplex.size() + 1);
    EXPECT_EQ(all[0], std::make_pair(std::string("num equalities split"), std::string("0")));
    EXPECT_TRUE(std::equal(simplex.begin(), simplex.end(), all.begin() + 1));
}

// Interface equalities assumed again: with "theory.la.delay_alien" off a
// registered equality assumed after backtracking waits in the pending queue
// and is pushed by the next check, first; while an equality atom over the
// same two terms is asserted the equality is not queued at all, until the
// atom's constraint is popped. With the option on, an equality between two
// alien terms is pushed by complete checks only, for their own duration.
TEST_F(DirectLa, InterfaceEqualitiesAssumedAgainAndDelayedAlienEqualities)
{
    const Term_ *fy = mgr.make_term(fz->symbol, {mgr.make_constant(mgr.make_symbol("y", mgr.real_type))});
    {
        LaSolverInterface la(&cfg.theory.la, &mgr);
        ASSERT_TRUE(la.tell_atom(mgr.make_leq(fz, mgr.make_number(7))).own);
        la.push_backtrack_point();
        la.new_decision_level();
        TheoryEq e(x, fz);
        ASSERT_TRUE(la.assume(&e));
        // An equality is pushed as its two bounds.
        const size_t n = la.la_solver()->constraint_stack_size();
        EXPECT_EQ(n, 2u);
        la.cancel_until(0);
        EXPECT_EQ(la.la_solver()->constraint_stack_size(), 0u);
        la.new_decision_level();
        ASSERT_TRUE(la.assume(&e));
        EXPECT_EQ(la.la_solver()->constraint_stack_size(), 0u);
        ASSERT_TRUE(la.check(true));
        EXPECT_EQ(la.la_solver()->constraint_stack_size(), n);
        // The atom x = f(z), told now, shares the equality's two terms.
        const Term_ *eq = mgr.make_equal(x, fz);
        ASSERT_TRUE(la.tell_atom(eq).own);
        la.new_decision_level();
        ASSERT_TRUE(la.assume(TheoryLit(eq, false)));
        const size_t m = la.la_solver()->constraint_stack_size();
        EXPECT_GT(m, n);
        la.new_decision_level();
        ASSERT_TRUE(la.assume(&e));
        ASSERT_TRUE(la.check(true));
        EXPECT_EQ(la.la_solver()->constraint_stack_size(), m);
        la.cancel_until(1);
        EXPECT_EQ(la.la_solver()->constraint_stack_size(), n);
        ASSERT_TRUE(la.assume(&e));
        ASSERT_TRUE(la.check(true));
        EXPECT_EQ(la.la_solver()->constraint_stack_size(), 2 * n);
    }
    cfg.theory.la.delay_alien = true;
    LaSolverInterface la(&cfg.theory.la, &mgr);
    const Term_ *lz = mgr.make_leq(fz, mgr.make_number(3)), *ly = mgr.make_leq(mgr.make_number(5), fy);
    const Term_ *eq = mgr.make_equal(fz, fy);
    for (const Term_ *a : {lz, ly, eq}) ASSERT_TRUE(la.tell_atom(a).own);
    la.push_backtrack_point();
    for (const Term_ *a : {lz, ly, eq}) ASSERT_TRUE(la.assume(TheoryLit(a, false)));
    EXPECT_EQ(la.la_solver()->constraint_stack_size(), 2u);
    EXPECT_TRUE(la.check(true));
    EXPECT_FALSE(la.check(false));
    EXPECT_EQ(la.la_solver()->constraint_stack_size(), 2u);
    EXPECT_TRUE(la.check(true));
}

// The model mutation separates the values of interface terms; an equality
// between alien terms that waits for full checks must still hold in the
// mutated model and in the model kept by the next complete check.
TEST_F(DirectLa, MutatedModelKeepsDelayedAlienEqualities)
{
    cfg.theory.la.delay_alien = true;
    LaSolverInterface la(&cfg.theory.la, &mgr);
    const Term_ *fy = mgr.make_term(fz->symbol, {mgr.make_constant(mgr.make_symbol("y", mgr.real_type))});
    const Term_ *atoms[] = {mgr.make_leq(mgr.make_number(0), fz), mgr.make_leq(fz, mgr.make_number(10)),
                            mgr.make_leq(mgr.make_number(0), fy), mgr.make_leq(fy, mgr.make_number(10)),
                            mgr.make_equal(fz, fy)};
    for (const Term_ *a : atoms) ASSERT_TRUE(la.tell_atom(a).own);
    la.notify_interface_term(fz);
    la.notify_interface_term(fy);
    la.push_backtrack_point();
    for (const Term_ *a : atoms) ASSERT_TRUE(la.assume(TheoryLit(a, false)));
    ASSERT_TRUE(la.check(false));
    la.build_abstract_model();
    EXPECT_EQ(la.equal_in_model(fz, fy), l_True);
    ASSERT_TRUE(la.check(false));
    la.build_model();
    EXPECT_EQ(la.get_model_value(fz), la.get_model_value(fy));
}

// Leaving EUF-fragment mode replays its queue. Levels 1 and 2 are opened in
// the mode, x = 3 is pushed at once at level 1 and w = 4 at level 2; the
// delayed equality between alien terms is queued at level 0 (the queue 5,
// -1, 7 shape: it joins the old level) or at level 2 (level 1 keeps its
// push in place, level 2's is pushed again after the queued one). Either
// way each level keeps the constraints assumed at it: cancelling a level
// takes exactly its own off the simplex.
TEST_F(DirectLa, LeavingTheEufFragmentKeepsEachLevelsConstraints)
{
    cfg.theory.la.delay_alien = true;
    cfg.theory.la.detect_euf_fragment = true;
    const Term_ *fy = mgr.make_term(fz->symbol, {mgr.make_constant(mgr.make_symbol("y", mgr.real_type))});
    const Term_ *w = mgr.make_constant(mgr.make_symbol("w", mgr.real_type));
    const Term_ *eq = mgr.make_equal(fz, fy), *e3 = mgr.make_equal(x, mgr.make_number(3)),
                *e4 = mgr.make_equal(w, mgr.make_number(4));
    for (int queued_at : {0, 2}) {
        LaSolverInterface la(&cfg.theory.la, &mgr);
        for (const Term_ *a : {eq, e3, e4}) ASSERT_TRUE(la.tell_atom(a).own);
        la.push_backtrack_point();
        const la::Solver *s = la.la_solver();
        if (queued_at == 0) {
            ASSERT_TRUE(la.assume(TheoryLit(eq, false)));
        }
        EXPECT_EQ(s->constraint_stack_size(), 0u);
        la.new_decision_level();
        ASSERT_TRUE(la.assume(TheoryLit(e3, false)));
        const size_t d3 = s->constraint_stack_size();
        la.new_decision_level();
        if (queued_at == 2) {
            ASSERT_TRUE(la.assume(TheoryLit(eq, false)));
        }
        ASSERT_TRUE(la.assume(TheoryLit(e4, false)));
        const size_t d4 = s->constraint_stack_size() - d3;
        ASSERT_GT(d3, 0u);
        ASSERT_GT(d4, 0u);
        la.notify_interface_term(x);
        const size_t all = s->constraint_stack_size();
        ASSERT_GT(all, d3 + d4) << queued_at;
        const size_t deq = all - d3 - d4;
        la.cancel_until(1);
        EXPECT_EQ(s->constraint_stack_size(), d3 + (queued_at == 0 ? deq : 0)) << queued_at;
        la.cancel_until(0);
        EXPECT_EQ(s->constraint_stack_size(), queued_at == 0 ? deq : 0) << queued_at;
        EXPECT_TRUE(la.check(false));
    }
}

// A stop requested while a complete check holds the delayed equalities
// between alien terms for its own duration: the simplex gives them back on
// the way out, and holds what it held before the check.
TEST_F(DirectLa, StoppedCheckGivesBackItsTemporaryPushes)
{
    struct StopAt : TerminationTest {
        mutable int calls = 0;
        int at;
        explicit StopAt(int n) : at(n) {}
        void operator()() const override
        {
            if (++calls == at) throw terminated();
        }
    };
    cfg.theory.la.delay_alien = true;
    LaSolverInterface la(&cfg.theory.la, &mgr);
    const Term_ *le = mgr.make_leq(x, mgr.make_number(3));
    const Term_ *eq = mgr.make_equal(fz, x);
    ASSERT_TRUE(la.tell_atom(le).own);
    ASSERT_TRUE(la.tell_atom(eq).own);
    la.push_backtrack_point();
    ASSERT_TRUE(la.assume(TheoryLit(le, false)));
    ASSERT_TRUE(la.assume(TheoryLit(eq, false)));
    size_t held = la.la_solver()->constraint_stack_size();
    ASSERT_TRUE(la.check(false));
    EXPECT_EQ(la.la_solver()->constraint_stack_size(), held);
    StopAt stop(2);
    la.set_termination_test(&stop);
    EXPECT_THROW(la.check(false), TerminationTest::terminated);
    EXPECT_EQ(stop.calls, 2);
    EXPECT_EQ(la.la_solver()->constraint_stack_size(), held);
    la.set_termination_test(nullptr);
    EXPECT_TRUE(la.check(false));
    EXPECT_EQ(la.la_solver()->constraint_stack_size(), held);
}

// A branch point past the box around its term is replaced by the split at
// the box bound. The atoms of the replaced branch must not hold constraint
// indices: nothing tells or retracts them, a retraction gives their indices
// back, newer atoms take them again, and a replaced atom told later kept
// its old index, one index for two constraints (its bound then stood in
// the conflicts of the other one's literal).
TEST_F(DirectLa, AtomsOfABranchReplacedByTheBoxSplitHoldNoIndex)
{
    cfg.theory.la.laz_equality_elimination = false;
    cfg.theory.la.laz_internal_branch_and_bound = false;
    cfg.theory.la.laz_cuts_from_proofs_mode = 0;
    LaSolverInterface la(&cfg.theory.la, &mgr);
    // n keeps its own value in the simplex (the branch point is read there).
    la.la_solver()->eliminate_unconstrained_ = false;
    const Term_ *n = mgr.make_constant(mgr.make_symbol("n", mgr.int_type));
    const Term_ *two_n = mgr.make_times(mgr.make_number(2), n);
    const Term_ *lo = mgr.make_leq(mgr.make_number(41), two_n);
    const Term_ *hi = mgr.make_leq(two_n, mgr.make_number(41));
    ASSERT_TRUE(la.tell_atom(lo).own);
    ASSERT_TRUE(la.tell_atom(hi).own);
    la.push_backtrack_point();
    la.new_decision_level();
    ASSERT_TRUE(la.assume(TheoryLit(lo, false)));
    ASSERT_TRUE(la.assume(TheoryLit(hi, false)));
    ASSERT_TRUE(la.check(false));
    ASSERT_TRUE(la.has_lemmas());
    std::vector<TheoryLit> box;
    la.get_lemma(box);
    // n = 41/2 branches at 20, past the box: the split is made at 16.
    ASSERT_EQ(box.size(), 2u);
    const Term_ *below = mgr.make_leq(n, mgr.make_number(20)), *above = mgr.make_leq(mgr.make_number(21), n);
    for (const TheoryLit &l : box) {
        EXPECT_NE(l.atom(), below);
        EXPECT_NE(l.atom(), above);
        ASSERT_TRUE(la.tell_atom(l.atom()).own);
    }
    la.cancel_until(0);
    for (size_t i = box.size(); i-- > 0;) la.retract_atom(box[i].atom());
    la.retract_atom(hi);
    la.retract_atom(lo);
    std::vector<const Term_ *> told;
    for (int k = 1; k <= 4; ++k) told.push_back(mgr.make_leq(n, mgr.make_number(k)));
    told.push_back(below);
    told.push_back(above);
    std::set<int> seen;
    for (const Term_ *a : told) {
        ASSERT_TRUE(la.tell_atom(a).own);
        for (bool neg : {false, true}) {
            int c = la.mapper().lit_to_constraint(TheoryLit(a, neg));
            EXPECT_TRUE(seen.insert(c).second) << a->to_str() << (neg ? " negated" : "") << " takes " << c << " again";
        }
    }
}

// The model check of non-linear products: the product's own value against
// the product of its factors' values.
TEST_F(DirectLa, NonlinearProductsAreCheckedAgainstTheirFactors)
{
    StdTermSimplifier simp(&mgr);
    SimplifierScope scope(&mgr, &simp);
    const Term_ *y = mgr.make_constant(mgr.make_symbol("y", mgr.real_type));
    const Term_ *xy = mgr.make_times(x, y);
    for (int product : {5, 6}) {
        LaSolverInterface la(&cfg.theory.la, &mgr);
        std::vector<const Term_ *> atoms = {mgr.make_equal(x, mgr.make_number(3)), mgr.make_equal(y, mgr.make_number(2)),
                                            mgr.make_equal(xy, mgr.make_number(product))};
        for (const Term_ *a : atoms) ASSERT_TRUE(la.tell_atom(a).own);
        ASSERT_TRUE(la.has_nonlinear_constraints());
        la.push_backtrack_point();
        for (const Term_ *a : atoms) ASSERT_TRUE(la.assume(TheoryLit(a, false)));
        ASSERT_TRUE(la.check(false));
        EXPECT_EQ(la.check_nonlinear_model(), product == 6) << product;
        // The walks ran over the manager's shared marks and left them clear.
        EXPECT_EQ(std::count(mgr.scratch_flags.begin(), mgr.scratch_flags.end(), true), 0) << product;
    }
}

// "theory.la.interpolation_mode": 1 keeps the A-side summands apart; 2 (the
// negated summary of B) and every other value give the single summary.
TEST(LaInterpolationMode, OptionValuesSelectTheInterpolatorMode)
{
    const std::pair<int, la::Interpolator::Mode> cases[] = {{0, la::Interpolator::SINGLE_A},
                                                           {1, la::Interpolator::MULTIPLE_A},
                                                           {2, la::Interpolator::SINGLE_A},
                                                           {7, la::Interpolator::SINGLE_A}};
    for (const auto &c : cases) EXPECT_EQ(LaSolverInterface::interpolation_mode_of(c.first), c.second) << c.first;
}


// The theory solver takes only an arithmetic search whose objective term
// has a simplex variable; storing an optimum needs a search.
TEST(LaSolverInterfaceOpt, OnlyArithmeticSearchesOverKnownTermsAreTaken)
{
    Configuration ocfg;
    opt::OptEnvironment env(&ocfg, false);
    TermManager *mgr = env.get_term_manager();
    Configuration cfg;
    LaSolverInterface la(&cfg.theory.la, mgr);
    const Term_ *x = mgr->make_constant(mgr->make_symbol("x", mgr->real_type));
    const Term_ *y = mgr->make_constant(mgr->make_symbol("y", mgr->real_type));
    la.tell_atom(mgr->make_leq(x, mgr->make_number(QNumber(5L))));
    EXPECT_FALSE(la.optimization_set(nullptr));
    EXPECT_FALSE(la.optimization_store_optimum());
    opt::OptSearch *bv = env.make_maximize(mgr->make_constant(mgr->make_symbol("b", mgr->get_bv_type(4))), "", false);
    EXPECT_FALSE(la.optimization_set(bv));
    EXPECT_FALSE(la.optimization_store_optimum());
    EXPECT_FALSE(la.optimization_set(env.make_maximize(y, "", false)));
    EXPECT_FALSE(la.optimization_store_optimum());
    // The simplex takes no search of its own, so the answer is false, and
    // the search stays for the optimum.
    EXPECT_FALSE(la.optimization_set(env.make_maximize(x, "", false)));
    EXPECT_TRUE(la.optimization_store_optimum());
    EXPECT_TRUE(la.optimization_unset());
    EXPECT_FALSE(la.optimization_store_optimum());
}

} // namespace
} // namespace trux
