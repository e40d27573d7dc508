// Tseitin clausification into the CDCL engine: random formulas over a few
// atoms are equisatisfiable with their clauses (brute force over the
// atoms), models of the clauses satisfy the formulas, and the generator's
// memory follows backtrack points together with the engine's.
#include "smt/dpll/tseitincnfgenerator.h"
#include "smt/dpll/tseitincnfgenerator_impl.h"

#include "smt/dpll/dpllsolver.h"
#include "smt/terms/polaritychecker.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"

#include <gtest/gtest.h>

#include <random>

namespace trux {
namespace {

struct TseitinFixture : ::testing::Test {
    TermManager mgr;
    std::vector<const Term_ *> atoms;
    TseitinFixture()
    {
        mgr.simplification_enabled = false;
        for (int i = 0; i < 5; ++i) {
            std::string n = "p" + std::to_string(i);
            atoms.push_back(mgr.make_constant(mgr.make_symbol(n.c_str(), mgr.bool_type)));
        }
    }

    // Random formula; sub-formulas are reused so that the DAG has sharing.
    const Term_ *random_formula(std::mt19937 &rng, std::vector<const Term_ *> &pool, int size)
    {
        pool.assign(atoms.begin(), atoms.end());
        for (int i = 0; i < size; ++i) {
            const Term_ *a = pool[rng() % pool.size()], *b = pool[rng() % pool.size()];
            const Term_ *t;
            switch (rng() % 5) {
            case 0: t = mgr.make_and(a, b); break;
            case 1: t = mgr.make_or(a, b); break;
            case 2: t = mgr.make_not(a); break;
            case 3: t = mgr.make_iff(a, b); break;
            default: t = mgr.make_or(mgr.make_not(a), b); break;
            }
            pool.push_back(t);
        }
        return pool.back();
    }

    bool eval(const Term_ *t, uint32_t m) const
    {
        if (t->symbol == mgr.and_symbol) return eval(t->children[0], m) && eval(t->children[1], m);
        if (t->symbol == mgr.or_symbol) return eval(t->children[0], m) || eval(t->children[1], m);
        if (t->symbol == mgr.not_symbol) return !eval(t->children[0], m);
        if (t->symbol == mgr.iff_symbol) return eval(t->children[0], m) == eval(t->children[1], m);
        for (size_t i = 0; i < atoms.size(); ++i) {
            if (atoms[i] == t) return (m >> i) & 1;
        }
        ADD_FAILURE() << "unknown term";
        return false;
    }

    bool brute_force(const std::vector<const Term_ *> &fs) const
    {
        for (uint32_t m = 0; m < (1u << atoms.size()); ++m) {
            bool ok = true;
            for (const Term_ *f : fs) ok = ok && eval(f, m);
            if (ok) return true;
        }
        return false;
    }

    uint32_t model_of(const DpllSolver &s) const
    {
        uint32_t m = 0;
        for (size_t i = 0; i < atoms.size(); ++i) {
            int v = s.proxy_for_term(atoms[i]);
            if (v >= 0 && s.get_model_value(v) == l_True) m |= 1u << i;
        }
        return m;
    }
};

TEST_F(TseitinFixture, RandomFormulasEquisatisfiable)
{
    std::mt19937 rng(31337);
    std::vector<const Term_ *> pool;
    for (bool full : {false, true}) {
        for (int round = 0; round < 400; ++round) {
            Configuration cfg;
            DpllSolver s(&cfg.dpll, &mgr);
            DpllClauseSink sink(&mgr, &s);
            TseitinCNFGenerator<DpllClauseSink> gen(&mgr, &sink, full);
            std::vector<const Term_ *> fs;
            int n = 1 + static_cast<int>(rng() % 3);
            for (int k = 0; k < n; ++k) {
                const Term_ *f = random_formula(rng, pool, 1 + static_cast<int>(rng() % 8));
                // A top-level conjunction of a formula with one of its parts
                // exercises splitting and sharing.
                if (rng() % 3 == 0) f = mgr.make_and(f, pool[rng() % pool.size()]);
                fs.push_back(f);
                gen(f);
            }
            bool expect = brute_force(fs);
            ASSERT_EQ(s.solve(), expect) << "round " << round;
            if (expect) {
                uint32_t m = model_of(s);
                for (const Term_ *f : fs) ASSERT_TRUE(eval(f, m)) << "round " << round;
            }
        }
    }
}

TEST_F(TseitinFixture, BacktrackPointsFollowTheEngine)
{
    std::mt19937 rng(8080);
    std::vector<const Term_ *> pool;
    for (int round = 0; round < 150; ++round) {
        Configuration cfg;
        DpllSolver s(&cfg.dpll, &mgr);
        DpllClauseSink sink(&mgr, &s);
        TseitinCNFGenerator<DpllClauseSink> gen(&mgr, &sink, false);
        std::vector<std::vector<const Term_ *>> frames(1);
        for (int step = 0; step < 12; ++step) {
            unsigned op = rng() % 5;
            if (op == 0) {
                s.push_backtrack_point();
                gen.push_backtrack_point();
                frames.emplace_back();
            } else if (op == 1 && frames.size() > 1) {
                gen.pop_backtrack_point();
                s.pop_backtrack_point();
                frames.pop_back();
            } else if (op <= 3) {
                const Term_ *f = random_formula(rng, pool, 1 + static_cast<int>(rng() % 6));
                frames.back().push_back(f);
                gen(f);
            } else {
                std::vector<const Term_ *> all;
                for (const auto &fr : frames) all.insert(all.end(), fr.begin(), fr.end());
                bool expect = brute_force(all);
                ASSERT_EQ(s.solve(), expect) << "round " << round << " step " << step;
                if (expect) {
                    uint32_t m = model_of(s);
                    for (const Term_ *f : all) ASSERT_TRUE(eval(f, m));
                }
            }
        }
    }
}

TEST_F(TseitinFixture, ClausesNeedNoLabelsAndConstantsAreRejected)
{
    Configuration cfg;
    DpllSolver s(&cfg.dpll, &mgr);
    DpllClauseSink sink(&mgr, &s);
    TseitinCNFGenerator<DpllClauseSink> gen(&mgr, &sink, false);
    const Term_ *p = atoms[0], *q = atoms[1], *r = atoms[2];
    // p or not (q and r) is the clause (p, ~q, ~r): three atoms, one clause.
    gen(mgr.make_or(p, mgr.make_not(mgr.make_and(q, r))));
    EXPECT_EQ(sink.num_new_vars, 3u);
    EXPECT_EQ(sink.num_clauses, 1u);
    // An iff of two literals becomes two binary clauses.
    gen(mgr.make_iff(p, mgr.make_not(q)));
    EXPECT_EQ(sink.num_clauses, 3u);
    // A conjunction under a disjunction is no clause: the disjunction and
    // the conjunction get labels with their definitions.
    gen(mgr.make_or(p, mgr.make_and(q, r)));
    EXPECT_EQ(sink.num_new_vars, 5u);
    EXPECT_THROW(gen(mgr.make_or(p, mgr.true_term)), CNFGenerator::error);
}


// A clause the engine does not keep (here a tautology) comes back from the
// sink as a detached copy owned by the caller when the sink keeps unstored
// clauses (lemma-lifting cores), and as null otherwise.
TEST_F(TseitinFixture, SinkHandsBackDetachedClausesItWasAskedToKeep)
{
    Configuration cfg;
    DpllSolver s(&cfg.dpll, &mgr);
    const Term_ *p = atoms[0], *q = atoms[1];
    for (bool keep : {false, true}) {
        DpllClauseSink sink(&mgr, &s, nullptr, keep);
        sink.begin_clause(true);
        sink.add_literal(p, false);
        sink.add_literal(mgr.make_not(p), false);
        dpll::Clause *c = sink.end_clause();
        EXPECT_EQ(sink.made_detached(), keep);
        if (!keep) {
            EXPECT_EQ(c, nullptr);
            continue;
        }
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->size(), 2u);
        EXPECT_EQ(c->id(), 0);
        EXPECT_FALSE(c->learnt());
        EXPECT_FALSE(c->tlemma());
        EXPECT_TRUE(c->extended());
        EXPECT_EQ(c->refcount(), 1u);
        c->destroy();
        // A clause the engine keeps is the engine's own.
        sink.begin_clause(true);
        sink.add_literal(p, false);
        sink.add_literal(q, true);
        c = sink.end_clause();
        ASSERT_NE(c, nullptr);
        EXPECT_FALSE(sink.made_detached());
        EXPECT_EQ(s.get_problem_clauses().back(), c);
    }
}

// A sink that writes each clause as text: atoms by name, labels as L0, L1,
// ... in the order they were made, "~" for a negative literal, the literals
// in the order the generator hands them over.
struct RecordingSink {
    TermManager *mgr;
    std::vector<const Term_ *> labels;
    std::string out, cur;
    int create_label(const Term_ *t)
    {
        for (size_t i = 0; i < labels.size(); ++i) {
            if (labels[i] == t) return static_cast<int>(i);
        }
        labels.push_back(t);
        return static_cast<int>(labels.size() - 1);
    }
    void begin_clause(bool) { cur.clear(); }
    dpll::Lit add_literal(const Term_ *t, bool negated)
    {
        while (t->symbol == mgr->not_symbol) {
            t = t->children[0];
            negated = !negated;
        }
        std::string name;
        if (t->symbol->arity == 0) {
            name = t->symbol->name;
        } else {
            name = "L" + std::to_string(create_label(t));
        }
        cur += (cur.empty() ? "" : " ") + std::string(negated ? "~" : "") + name;
        return dpll::lit_Undef;
    }
    dpll::Clause *end_clause()
    {
        out += (out.empty() ? "(" : " (") + cur + ")";
        return nullptr;
    }
};

// The clauses, their literals and their order: labels only for connectives
// that need one, unshared chains flattened, shared ones labelled once,
// clauses emitted directly, each top-level clause once per level.
TEST_F(TseitinFixture, ClauseShapesAndOrder)
{
    const Term_ *a = atoms[0], *b = atoms[1], *c = atoms[2], *x = atoms[3], *y = atoms[4];
    const Term_ *d = mgr.make_constant(mgr.make_symbol("d", mgr.bool_type));
    auto run = [&](const Term_ *f, bool full) {
        RecordingSink sink{&mgr, {}, {}, {}};
        TseitinCNFGenerator<RecordingSink> gen(&mgr, &sink, full);
        gen(f);
        return sink.out;
    };
    const Term_ *abc = mgr.make_and(mgr.make_and(a, b), c);
    const Term_ *xy = mgr.make_and(x, y);
    const Term_ *shared = mgr.make_or(mgr.make_and(xy, c), mgr.make_and(xy, d));
    struct Case {
        const Term_ *f;
        bool full;
        const char *clauses;
    } cases[] = {
        {a, false, "(p0)"},
        {mgr.make_not(a), true, "(~p0)"},
        {abc, false, "(p2) (p1) (p0)"},
        {abc, true, "(~L0 p2) (~L0 p1) (~L0 p0) (L0 ~p2 ~p1 ~p0) (L0)"},
        {mgr.make_or(a, mgr.make_and(b, c)), false,
         "(~L0 p2) (~L0 p1) (L0 ~p2 ~p1) (L1 ~L0) (L1 ~p0) (~L1 L0 p0) (L1)"},
        {mgr.make_iff(a, b), false, "(~p0 p1) (~p1 p0)"},
        {mgr.make_not(mgr.make_iff(a, b)), false, "(p0 p1) (~p1 ~p0)"},
        {mgr.make_or(mgr.make_not(mgr.make_and(a, b)), c), false, "(p2 ~p1 ~p0)"},
        // x and y is shared by the two conjunctions: one label, one leaf of each.
        {shared, false,
         "(~L0 p4) (~L0 p3) (L0 ~p4 ~p3) (~L1 p2) (~L1 L0) (L1 ~p2 ~L0) (~L2 d) (~L2 L0) (L2 ~d ~L0) "
         "(L3 ~L2) (L3 ~L1) (~L3 L2 L1) (L3)"},
        // Full conversion counts no parents: x and y are inlined into both.
        {shared, true,
         "(~L0 p2) (~L0 p4) (~L0 p3) (L0 ~p2 ~p4 ~p3) (~L1 d) (~L1 p4) (~L1 p3) (L1 ~d ~p4 ~p3) "
         "(L2 ~L1) (L2 ~L0) (~L2 L1 L0) (L2)"},
    };
    for (const Case &k : cases) {
        EXPECT_EQ(run(k.f, k.full), k.clauses) << k.clauses;
    }

    // One top-level clause per level: again after the level that made it is popped.
    RecordingSink sink{&mgr, {}, {}, {}};
    TseitinCNFGenerator<RecordingSink> gen(&mgr, &sink, false);
    const Term_ *cl = mgr.make_or(a, mgr.make_not(b));
    gen.push_backtrack_point();
    gen(cl);
    gen(cl);
    EXPECT_EQ(sink.out, "(~p1 p0)");
    gen.pop_backtrack_point();
    gen.pop_backtrack_point(); // no open level: nothing changes
    gen(cl);
    EXPECT_EQ(sink.out, "(~p1 p0) (~p1 p0)");
}

// Quantifiers and constants are refused with their messages, in either
// mode; the conjuncts treated before the refused one keep their clauses.
TEST_F(TseitinFixture, QuantifiersAndConstantsAreRefusedWithTheirMessages)
{
    const Term_ *p = atoms[0], *q = atoms[1];
    const Term_ *v = mgr.make_named_variable("v", mgr.int_type);
    const Term_ *all = mgr.make_forall(v, mgr.make_leq(v, v));
    auto message = [&](const Term_ *f, bool full, std::string *out) {
        RecordingSink sink{&mgr, {}, {}, {}};
        TseitinCNFGenerator<RecordingSink> gen(&mgr, &sink, full);
        try {
            gen(f);
        } catch (const CNFGenerator::error &e) {
            *out = sink.out;
            return std::string(e.what());
        }
        *out = sink.out;
        return std::string("no error");
    };
    const std::string quant = "The CNF conversion does not support quantifiers";
    const std::string cst = "The CNF conversion does not support `true' and `false'";
    std::string out;
    // The last conjunct is treated first: p gets its unit clause before the
    // quantifier is met.
    EXPECT_EQ(message(mgr.make_and(all, p), false, &out), quant);
    EXPECT_EQ(out, "(p0)");
    EXPECT_EQ(message(mgr.make_or(p, mgr.make_and(q, all)), false, &out), quant);
    for (bool full : {false, true}) {
        EXPECT_EQ(message(mgr.make_or(p, mgr.true_term), full, &out), cst) << full;
        EXPECT_EQ(message(mgr.make_and(q, mgr.make_or(p, mgr.false_term)), full, &out), cst) << full;
    }
}

// Exposes the cached phases.
class PhaseProbe : public DpllSolver {
public:
    using DpllSolver::DpllSolver;
    lbool phase(int v) const { return lbool(phase_cache[v]); }
};

// With initial phases from polarities, a new variable starts false exactly
// when the checker saw its term only negatively (a term it never saw starts
// true); a variable made before keeps its phase. The counters count the
// unit clause of a converted root too.
TEST_F(TseitinFixture, InitialPhasesFromPolaritiesAndCounters)
{
    const Term_ *p = atoms[0], *q = atoms[1], *r = atoms[2], *x = atoms[3], *u = atoms[4];
    const Term_ *qr = mgr.make_and(q, r);
    const Term_ *f = mgr.make_or(mgr.make_not(p), mgr.make_or(qr, x));
    for (int mode : {0, 2}) {
        SCOPED_TRACE(mode);
        Configuration cfg;
        cfg.dpll.branching_initial_phase = mode;
        PhaseProbe s(&cfg.dpll, &mgr);
        PolarityChecker pc(&mgr);
        pc.add_formula(f);
        int vx = -1;
        ASSERT_TRUE(s.make_proxy(x, &vx));
        s.set_phase_cache(vx, l_False);
        DpllClauseSink sink(&mgr, &s, &pc);
        TseitinCNFGenerator<DpllClauseSink> gen(&mgr, &sink, false);
        gen(f);
        // p, q, r, the labels of (q and r) and of the disjunction; x existed.
        EXPECT_EQ(sink.num_new_vars, 5u);
        // (q and r): 2 + 1 clauses, 2 + 2 + 3 literals; the flattened
        // disjunction over ~p, (q and r), x: 3 + 1 clauses, 6 + 4 literals;
        // the unit clause of the root: 1 clause, 1 literal.
        EXPECT_EQ(sink.num_clauses, 8u);
        EXPECT_EQ(sink.num_literals, 18u);
        EXPECT_EQ(s.phase(vx), l_False);
        const lbool before = s.phase(s.proxy_for_term(q));
        if (mode == 2) {
            EXPECT_EQ(s.phase(s.proxy_for_term(p)), l_False);
            EXPECT_EQ(s.phase(s.proxy_for_term(q)), l_True);
            EXPECT_EQ(s.phase(s.proxy_for_term(qr)), l_True);
            EXPECT_EQ(s.phase(s.proxy_for_term(f)), l_True);
        }
        // u was never given to the checker: it starts true in mode 2 even
        // though it is asserted negated.
        gen(mgr.make_not(u));
        EXPECT_EQ(sink.num_clauses, 9u);
        EXPECT_EQ(sink.num_literals, 19u);
        if (mode == 2) {
            EXPECT_EQ(s.phase(s.proxy_for_term(u)), l_True);
        } else {
            EXPECT_EQ(s.phase(s.proxy_for_term(u)), before);
            EXPECT_EQ(s.phase(s.proxy_for_term(p)), before);
        }
    }
}

} // namespace
} // namespace trux
