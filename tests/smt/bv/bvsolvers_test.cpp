// The bit-vector solvers' own bookkeeping: the lazy atom map with its
// backtrack points, the lazy solver's handling of atoms whose bits are
// constants and of conflicts, the eager solver's unit lemmas and refusals,
// the FP/BV hub's trail.
#include "smt/bv/atommap.h"
#include "smt/bv/bveagerinterface.h"
#include "smt/bv/bvlazyinterface.h"
#include "smt/bv/bveagermodelevaluator.h"
#include "smt/bv/bvinterpolator.h"
#include "smt/bv/bvsolverinterface.h"
#include "smt/bv/fpbvcombination.h"
#include "smt/dpll/dpllsolver.h"
#include "smt/dpll/eqitpmap.h"
#include "smt/numbers/bvnumber.h"
#include "smt/opt/optenvironment.h"
#include "smt/opt/optsearch.h"
#include "smt/proof/proofmanager.h"
#include "smt/solver/smtlib2runner.h"
#include "smt/terms/stdtermsimplifier.h"
#include "smt/terms/termmanager.h"
#include "smt/theory/iesimplifier.h"
#include "smt/utils/logger.h"
#include "smt/utils/configuration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>

namespace trux {
namespace {

using bv::BvLit;

TEST(AtomMap, BacktrackPointsDropNewerVariables)
{
    TermManager mgr;
    auto atom = [&](const char *n) { return mgr.make_constant(mgr.make_symbol(n, mgr.bool_type)); };
    const Term_ *a = atom("a"), *b = atom("b"), *c = atom("c"), *d = atom("d");
    bv::lazy::AtomMap m;
    m.add_atom(a, BvLit::of_var(2));
    m.add_atom(a, BvLit::of_var(2));
    EXPECT_EQ(m.atom_to_lit.size(), 1u);
    m.add_atom(d, bv::l_true);  // constants share index -1
    EXPECT_EQ(m.atom_of_var(-1), d);
    EXPECT_EQ(m.max_var, 2);
    m.push_backtrack_point();
    m.add_atom(b, BvLit::of_var(5));
    m.add_atom(c, -BvLit::of_var(9));
    m.pop_backtrack_point();
    EXPECT_FALSE(m.has_atom(b));
    EXPECT_FALSE(m.has_atom(c));
    EXPECT_TRUE(m.has_atom(a));
    EXPECT_EQ(m.max_var, 2);
    m.push_backtrack_point();
    m.remove_atom(a);
    m.pop_backtrack_point();
    EXPECT_FALSE(m.has_atom(a));
    m.remove_atom(b);  // absent: nothing happens
    EXPECT_EQ(m.atom_to_lit.size(), 1u);
    EXPECT_TRUE(m.backtrack_stack.empty());
    // Another literal for a known atom is reported and ignored.
    testing::internal::CaptureStdout();
    m.add_atom(d, BvLit::of_var(7));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Atom : d: already seen with a different clausification\n");
    EXPECT_TRUE(m.lit_of(d) == bv::l_true);
}

// The owner's contract broken: a second atom on a taken variable, or the
// literal of an atom never added, stops the process with an internal error
// rather than corrupting the tables or reading a missing entry.
TEST(AtomMapDeathTest, BrokenOwnerContractsAbort)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TermManager mgr;
    const Term_ *a = mgr.make_constant(mgr.make_symbol("a", mgr.bool_type));
    const Term_ *b = mgr.make_constant(mgr.make_symbol("b", mgr.bool_type));
    bv::lazy::AtomMap m;
    EXPECT_DEATH(m.lit_of(a), "internal error: bit-vector atom a has no literal");
    m.add_atom(a, BvLit::of_var(3));
    EXPECT_TRUE(m.lit_of(a) == BvLit::of_var(3));
    EXPECT_DEATH(m.add_atom(b, -BvLit::of_var(3)), "internal error: bit-vector atom map variable 3 already taken");
}

TEST(LazyBvSolver, ConstantAtomsAndConflicts)
{
    TermManager mgr;
    mgr.simplification_enabled = false;
    Configuration cfg;
    cfg.theory.bv.bit_blast_mode = 0;
    bv::lazy::LazyBVSolverInterface s(&cfg.theory.bv, &mgr);
    EXPECT_STREQ(s.get_name(), "bv");
    const Type *b4 = mgr.get_bv_type(4);
    const Term_ *x = mgr.make_constant(mgr.make_symbol("x", b4));
    const Term_ *always = mgr.make_bv_ule(mgr.make_bv_number(0, 4), x);  // folds to true in the circuit
    const Term_ *lt = mgr.make_bv_ult(x, mgr.make_bv_number(3, 4));
    const Term_ *gt = mgr.make_bv_ult(mgr.make_bv_number(5, 4), x);
    EXPECT_TRUE(s.tell_atom(always).own);
    EXPECT_TRUE(s.tell_atom(lt).own);
    EXPECT_TRUE(s.tell_atom(gt).own);
    EXPECT_FALSE(s.tell_atom(mgr.make_constant(mgr.make_symbol("p", mgr.bool_type))).own);
    EXPECT_TRUE(s.check(false));  // nothing assumed
    s.new_decision_level();
    s.assume(TheoryLit(always, true));
    EXPECT_TRUE(s.check(true));
    EXPECT_FALSE(s.check(false));
    std::vector<TheoryLit> conflict;
    s.get_conflict(conflict);
    ASSERT_EQ(conflict.size(), 1u);
    EXPECT_TRUE(conflict[0] == TheoryLit(always, true));
    s.cancel_until(0);
    s.new_decision_level();
    s.assume(TheoryLit(lt, false));
    s.assume(TheoryLit(gt, false));
    EXPECT_FALSE(s.check(false));
    conflict.clear();
    s.get_conflict(conflict);
    EXPECT_EQ(conflict.size(), 2u);
    s.cancel_until(0);
    s.new_decision_level();
    s.assume(TheoryLit(lt, false));
    EXPECT_TRUE(s.check(false));
    QNumber v;
    ASSERT_TRUE(mgr.is_number(s.get_model_value(x)->symbol, &v));
    EXPECT_TRUE(v < QNumber(3));
    // Statistics: six pairs in the stated order.
    auto st = s.get_stats();
    ASSERT_EQ(st.size(), 6u);
    EXPECT_EQ(st[0].first, "num sat vars");
    EXPECT_EQ(st[1].first, "num sat clauses");
    EXPECT_THROW(s.fp_bv_comb_notify_tell(x), Exception);
}

// With proofs on, a conflict's proof is handed out once; its external
// form lists the conflict's literals in order under "bv-conflict".
TEST(LazyBvSolver, ConflictProofs)
{
    TermManager mgr;
    mgr.simplification_enabled = false;
    Configuration cfg;
    cfg.proof_generation = true;
    cfg.theory.bv.bit_blast_mode = 0;
    bv::lazy::LazyBVSolverInterface s(&cfg.theory.bv, &mgr);
    const Term_ *x = mgr.make_constant(mgr.make_symbol("x", mgr.get_bv_type(4)));
    const Term_ *lt = mgr.make_bv_ult(x, mgr.make_bv_number(3, 4));
    const Term_ *gt = mgr.make_bv_ult(mgr.make_bv_number(5, 4), x);
    s.tell_atom(lt);
    s.tell_atom(gt);
    s.new_decision_level();
    s.assume(TheoryLit(lt, false));
    s.assume(TheoryLit(gt, false));
    ASSERT_FALSE(s.check(false));
    std::vector<TheoryLit> out;
    s.get_conflict(out);
    proof::Proof *p = s.get_conflict_proof();
    auto *bp = dynamic_cast<bv::lazy::BvProof *>(p);
    ASSERT_NE(bp, nullptr);
    EXPECT_EQ(bp->lits.size(), out.size());
    EXPECT_EQ(s.get_conflict_proof(), nullptr);
    proof::release(p);

    auto *mine = new bv::lazy::BvProof();
    mine->lits = {TheoryLit(lt, false), TheoryLit(gt, true)};
    {
        ProofManager pm(&mgr, nullptr, nullptr, mine);
        ExternalProof *e = s.get_external_proof(&pm, mine);
        ASSERT_NE(e, nullptr);
        EXPECT_STREQ(e->get_name(), "bv-conflict");
        ASSERT_EQ(e->get_arity(), 2u);
        EXPECT_EQ(e->get_child(0)->get_term(), lt);
        EXPECT_EQ(e->get_child(1)->get_term(), mgr.make_not(gt));
        EXPECT_EQ(s.get_external_proof(&pm, mine), e);  // cached
    }
    proof::release(mine);
}

// The conflict proof of the lazy solver may be a node wrapping its own
// (a theory-combination chain, an interface equality's explanation); such a
// proof given to the interpolator is refused, never read as a BvProof.
TEST(LazyBvSolver, InterpolationRefusesProofsOfAnotherKind)
{
    TermManager mgr;
    Configuration cfg;
    cfg.theory.bv.bit_blast_mode = 0;
    bv::lazy::LazyBVSolverInterface s(&cfg.theory.bv, &mgr);
    proof::Proof *other = new proof::Proof();
    itp::EqItpMap m(&mgr);
    EXPECT_THROW(s.get_theory_interpolant(nullptr, other), Exception);
    EXPECT_THROW(s.split_mixed_proof(nullptr, other, m), Exception);
    proof::release(other);
}

// "theory.bv.interpolation_mode" to the interpolator's mode; values outside
// the table give mode 0.
TEST(LazyBvSolver, InterpolationModeOfTheOption)
{
    using I = bv::lazy::Interpolator;
    const std::pair<int, I::Mode> cases[] = {{0, I::EQ_LIA_BITS}, {1, I::LIA_BITS},     {2, I::BITS},
                                             {3, I::LIA_EQ_BITS}, {4, I::EQ_BITS},      {7, I::EQ_LIA_BITS},
                                             {-1, I::EQ_LIA_BITS}};
    for (const auto &[v, mode] : cases) EXPECT_EQ(I::mode_of_option(v), mode) << v;
}

// An interface equality that another theory derived from one literal.
struct ExplainedEq : TheoryEq {
    TheoryLit why;
    ExplainedEq(const Term_ *a, const Term_ *b, TheoryLit w) : TheoryEq(a, b), why(w) {}
    bool explain(std::vector<TheoryLit> &out, dpll::proof::TheoryProof **) override
    {
        out.push_back(why);
        return true;
    }
    TheoryEq *new_copy() const override { return new ExplainedEq(lhs, rhs, why); }
};

// Interface equalities with and without delay_propagated_eqs: ignored
// before an interface term is known, explained in conflicts, undone by
// cancel_until; an equality false by itself is a pending conflict.
TEST(LazyBvSolver, InterfaceEqualities)
{
    for (bool delay : {false, true}) {
        SCOPED_TRACE(delay ? "delayed" : "eager");
        TermManager mgr;
        mgr.simplification_enabled = false;
        Configuration cfg;
        cfg.theory.bv.bit_blast_mode = 0;
        cfg.theory.bv.delay_propagated_eqs = delay;
        bv::lazy::LazyBVSolverInterface s(&cfg.theory.bv, &mgr);
        const Type *b4 = mgr.get_bv_type(4);
        const Term_ *x = mgr.make_constant(mgr.make_symbol("x", b4));
        const Term_ *y = mgr.make_constant(mgr.make_symbol("y", b4));
        const Term_ *p = mgr.make_constant(mgr.make_symbol("p", mgr.bool_type));
        const Term_ *lt = mgr.make_bv_ult(x, mgr.make_bv_number(3, 4));
        const Term_ *gt = mgr.make_bv_ult(mgr.make_bv_number(5, 4), y);
        const Term_ *big = mgr.make_bv_ult(mgr.make_bv_number(9, 4), x);
        ASSERT_TRUE(s.tell_atom(lt).own && s.tell_atom(gt).own && s.tell_atom(big).own);
        ExplainedEq xy(x, y, TheoryLit(p, false));
        // No interface term yet: the equality is ignored.
        s.new_decision_level();
        s.assume(TheoryLit(lt, false));
        s.assume(TheoryLit(gt, false));
        EXPECT_TRUE(s.assume(&xy));
        EXPECT_TRUE(s.check(false));
        s.cancel_until(0);
        s.notify_interface_term(x);
        s.notify_interface_term(y);
        // An equality of another type is not this solver's.
        const Term_ *n = mgr.make_constant(mgr.make_symbol("n", mgr.int_type));
        TheoryEq ints(n, mgr.make_constant(mgr.make_symbol("m", mgr.int_type)));
        EXPECT_TRUE(s.assume(&ints));
        // x < 3, 5 < y and x = y: the conflict needs the equality, which is
        // replaced by its explanation.
        s.new_decision_level();
        s.assume(TheoryLit(lt, false));
        s.assume(TheoryLit(gt, false));
        EXPECT_TRUE(s.assume(&xy));
        EXPECT_FALSE(s.check(false));
        std::vector<TheoryLit> out;
        s.get_conflict(out);
        ASSERT_EQ(out.size(), 3u);
        EXPECT_NE(std::find(out.begin(), out.end(), TheoryLit(p, false)), out.end());
        EXPECT_NE(std::find(out.begin(), out.end(), TheoryLit(lt, false)), out.end());
        // Cancelling the level drops the equality: the same literals agree.
        s.cancel_until(0);
        s.cancel_until(0);  // no open level: nothing happens
        s.new_decision_level();
        s.assume(TheoryLit(lt, false));
        s.assume(TheoryLit(gt, false));
        EXPECT_TRUE(s.check(false));
        // A conflict among the bit-vector literals alone holds no equality.
        s.assume(TheoryLit(big, false));
        EXPECT_TRUE(s.assume(&xy));
        EXPECT_FALSE(s.check(false));
        out.clear();
        s.get_conflict(out);
        EXPECT_EQ(out.size(), 2u);
        EXPECT_EQ(std::find(out.begin(), out.end(), TheoryLit(p, false)), out.end());
        s.cancel_until(0);
        // Two distinct numerals: false by itself, pending until reported.
        ExplainedEq bad(mgr.make_bv_number(1, 4), mgr.make_bv_number(2, 4), TheoryLit(p, true));
        s.new_decision_level();
        EXPECT_FALSE(s.assume(&bad));
        EXPECT_FALSE(s.check(true));
        EXPECT_FALSE(s.check(false));
        out.clear();
        s.get_conflict(out);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_TRUE(out[0] == TheoryLit(p, true));
        s.cancel_until(0);
        EXPECT_TRUE(s.check(false));
    }
}

// Retold atoms stay bit-blasted until their last retraction; two atoms on
// one variable get variables of their own; the log section is the name.
TEST(LazyBvSolver, AtomsKeepVariablesOfTheirOwn)
{
    TermManager mgr;
    mgr.simplification_enabled = false;
    Configuration cfg;
    cfg.theory.bv.bit_blast_mode = 0;
    bv::lazy::LazyBVSolverInterface s(&cfg.theory.bv, &mgr);
    std::ostringstream text;
    Logger lg;
    lg.set_stream(&text);
    lg.set_verbosity(4);
    lg.enable_section("FP");
    s.set_logger(&lg, "FP");
    s.set_handle_boolean_connectives(true);
    const Term_ *x = mgr.make_constant(mgr.make_symbol("x", mgr.get_bv_type(4)));
    const Term_ *lt = mgr.make_bv_ult(x, mgr.make_bv_number(3, 4));
    const Term_ *nlt = mgr.make_not(lt);
    ASSERT_NE(nlt, lt);
    s.tell_atom(lt);
    s.tell_atom(nlt);
    const bv::lazy::AtomMap &m = s.get_atom_map();
    EXPECT_NE(m.lit_of(lt).var(), m.lit_of(nlt).var());
    s.new_decision_level();
    s.assume(TheoryLit(lt, false));
    s.assume(TheoryLit(nlt, false));
    EXPECT_FALSE(s.check(false));
    s.cancel_until(0);
    EXPECT_NE(text.str().find("FP - tell_atom: "), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("FP - creating new level: "), std::string::npos) << text.str();
    s.tell_atom(lt);
    s.retract_atom(lt);
    EXPECT_TRUE(m.has_atom(lt));
    s.retract_atom(nlt);
    s.retract_atom(lt);
    EXPECT_FALSE(m.has_atom(lt));
    EXPECT_TRUE(m.empty());
    bv::BvLitList bits;
    EXPECT_THROW(s.fp_bv_comb_get_bits(x, bits), Exception);
}

TEST(EagerBvSolver, ConstantAtomsBecomeUnitLemmasAndProofsAreRefused)
{
    TermManager mgr;
    mgr.simplification_enabled = false;
    Configuration cfg;
    cfg.theory.bv.bit_blast_mode = 0;
    DpllSolver dpll(&cfg.dpll, &mgr);
    bv::eager::EagerBVSolverInterface s(&cfg.theory.bv, &mgr, &dpll);
    const Term_ *x = mgr.make_constant(mgr.make_symbol("x", mgr.get_bv_type(4)));
    const Term_ *never = mgr.make_bv_ult(x, mgr.make_bv_number(0, 4));
    EXPECT_TRUE(s.tell_atom(never).own);
    EXPECT_FALSE(s.tell_atom(mgr.make_constant(mgr.make_symbol("p", mgr.bool_type))).own);
    cfg.proof_generation = true;
    EXPECT_THROW(s.tell_atom(mgr.make_bv_ult(x, mgr.make_bv_number(2, 4))), Exception);
    EXPECT_THROW(s.get_lemma_proof(nullptr), Exception);
}

class RecordingListener : public FpBvCombListener {
public:
    std::vector<const Term_ *> told, retracted;
    void set_fp_bv_combination(FpBvCombination *) override {}
    void fp_bv_comb_notify_tell(const Term_ *t) override { told.push_back(t); }
    void fp_bv_comb_notify_retract(const Term_ *t) override { retracted.push_back(t); }
    void fp_bv_comb_get_bits(const Term_ *, bv::BvLitList &out) override { out.assign(2, bv::l_true); }
};

// Interface equalities between bit-vector terms become ".bvteq" atoms tied
// to the bit-wise equality and are reported as implied; equalities of terms
// with complementary bits are conflicts; nothing happens before an interface
// term.
TEST(EagerBvSolver, InterfaceEqualities)
{
    TermManager mgr;
    Configuration cfg;
    cfg.theory.bv.bit_blast_mode = 0;
    DpllSolver dpll(&cfg.dpll, &mgr);
    bv::eager::EagerBVSolverInterface s(&cfg.theory.bv, &mgr, &dpll);
    std::ostringstream out;
    Logger log;
    log.set_stream(&out);
    log.set_verbosity(4);
    log.enable_section("BV");
    s.set_logger(&log);
    const Type *b4 = mgr.get_bv_type(4);
    const Term_ *x = mgr.make_constant(mgr.make_symbol("x", b4)), *y = mgr.make_constant(mgr.make_symbol("y", b4));
    const Term_ *i = mgr.make_constant(mgr.make_symbol("i", mgr.int_type));
    EXPECT_FALSE(s.tell_atom(mgr.make_leq(i, i)).own);
    EXPECT_NE(out.str().find("BV:Interface - don't have to handle this!: "), std::string::npos) << out.str();

    TheoryEq xy(x, y);
    EXPECT_TRUE(s.assume(&xy));
    EXPECT_EQ(s.get_next_implied(), tlit_Undef);
    EXPECT_FALSE(s.has_lemmas());

    s.tell_atom(mgr.make_bv_ult(x, y));
    s.notify_interface_term(x);
    s.notify_interface_term(y);
    // A name already taken gets the first free suffix.
    const Term_ *q = make_interface_equality(&mgr, x, y);
    std::string name = ".bvteq" + std::to_string(q->id);
    mgr.make_symbol(name.c_str(), mgr.bool_type);
    EXPECT_TRUE(s.assume(&xy));
    int vars = dpll.next_var();
    EXPECT_TRUE(s.assume(&xy));
    EXPECT_EQ(dpll.next_var(), vars);
    TheoryLit r = s.get_next_implied();
    ASSERT_NE(r, tlit_Undef);
    EXPECT_EQ(r.atom()->symbol->name, name + "_0");
    // The second assumption queued the literal again; its copy went with
    // the first report.
    EXPECT_EQ(s.get_next_implied(), tlit_Undef);
    std::vector<TheoryLit> why;
    EXPECT_FALSE(s.get_explanation(r, false, why));
    EXPECT_TRUE(s.get_explanation(r, true, why));

    // Two different constants can never be equal: a conflict of the
    // equality's explanation alone.
    TheoryEq k12(mgr.make_bv_number(1, 4), mgr.make_bv_number(2, 4));
    EXPECT_FALSE(s.assume(&k12));
    EXPECT_FALSE(s.check(false));
    std::vector<TheoryLit> conflict;
    s.get_conflict(conflict);
    EXPECT_TRUE(conflict.empty());
    EXPECT_TRUE(s.check(false));
}

// Equalities that the term manager folds need no bvteq atom: a true one
// becomes a unit lemma, a false one a conflict of its explanation alone.
// An atom that bit-blasts to a constant is a unit lemma only where no proxy
// took the constant (the AIG bit-blaster folds (bvult x 0) to false).
TEST(EagerBvSolver, FoldedEqualitiesAndConstantAtoms)
{
    for (int mode : {0, 1}) {
        TermManager mgr;
        StdTermSimplifier simp(&mgr);
        mgr.simplifier = &simp;
        mgr.simplification_enabled = false;
        Configuration cfg;
        cfg.theory.bv.bit_blast_mode = mode;
        DpllSolver dpll(&cfg.dpll, &mgr);
        bv::eager::EagerBVSolverInterface s(&cfg.theory.bv, &mgr, &dpll);
        const Type *b4 = mgr.get_bv_type(4);
        const Term_ *x = mgr.make_constant(mgr.make_symbol("x", b4));
        const Term_ *never = mgr.make_bv_ult(x, mgr.make_bv_number(0, 4));
        EXPECT_TRUE(s.tell_atom(never).own);
        std::vector<TheoryLit> clause;
        if (mode == 0) {
            EXPECT_FALSE(s.has_lemmas());
        } else {
            ASSERT_TRUE(s.has_lemmas());
            s.get_lemma(clause);
            EXPECT_EQ(clause, std::vector<TheoryLit>{TheoryLit(never, true)});
            EXPECT_FALSE(s.has_lemmas());
        }
        s.notify_interface_term(x);
        mgr.simplification_enabled = true;
        int vars = dpll.next_var();
        TheoryEq xx(x, x);
        EXPECT_TRUE(s.assume(&xx));
        ASSERT_TRUE(s.has_lemmas());
        s.get_lemma(clause);
        EXPECT_EQ(clause, std::vector<TheoryLit>{TheoryLit(make_interface_equality(&mgr, x, x), false)});
        TheoryEq k12(mgr.make_bv_number(1, 4), mgr.make_bv_number(2, 4));
        EXPECT_FALSE(s.assume(&k12));
        EXPECT_EQ(dpll.next_var(), vars) << "no bvteq atom for a folded equality";
        EXPECT_FALSE(s.check(false));
        std::vector<TheoryLit> conflict;
        s.get_conflict(conflict);
        EXPECT_TRUE(conflict.empty());
        EXPECT_TRUE(s.check(false));
    }
}

// Reads the polarity checker a theory solver keeps in its base.
struct PolarityPeek : TheorySolver {
    static const PolarityChecker *of(TheorySolver *s)
    {
        const PolarityChecker *TheorySolver::*field = &PolarityPeek::polarity_checker;
        return s->*field;
    }
};

// The front forwards to the implementation that theory.bv.eager chose and
// answers the base operations itself.
TEST(BvSolverFront, ChoosesTheImplementationOnce)
{
    for (bool eager : {true, false}) {
        TermManager mgr;
        Configuration cfg;
        cfg.theory.bv.eager = eager;
        DpllSolver dpll(&cfg.dpll, &mgr);
        BVSolverInterface front(&cfg.theory.bv, &mgr, &dpll);
        cfg.theory.bv.eager = !eager;
        EXPECT_STREQ(front.get_name(), "bv");
        EXPECT_FALSE(front.is_euf_extension());
        EXPECT_FALSE(front.optimization_store_optimum());
        EXPECT_EQ(dynamic_cast<bv::eager::EagerBVSolverInterface *>(front.get_impl()) != nullptr, eager);
        // The polarity checker stays with the front.
        const PolarityChecker *checker = reinterpret_cast<const PolarityChecker *>(&mgr);
        front.set_polarity_checker(checker);
        EXPECT_EQ(PolarityPeek::of(&front), checker);
        EXPECT_EQ(PolarityPeek::of(front.get_impl()), nullptr);
    }
}

// Model values read from the bits (constants by their value, literals by
// the engine, undefined bits as 0), and through the sub-terms of a term
// without bits.
TEST(EagerBvModelEvaluator, ValuesFromBitsAndThroughSubTerms)
{
    TermManager mgr;
    StdTermSimplifier simp(&mgr);
    mgr.simplifier = &simp;
    mgr.simplification_enabled = false;
    Configuration cfg;
    DpllSolver dpll(&cfg.dpll, &mgr);
    bv::eager::EagerClauseSink sink(&dpll);
    bv::WordClausifier wc(&mgr, &cfg.theory.bv);
    const Type *b4 = mgr.get_bv_type(4);
    auto var = [&mgr](const char *n, const Type *t) { return mgr.make_constant(mgr.make_symbol(n, t)); };
    const Term_ *x = var("x", b4), *y = var("y", b4), *z = var("z", b4), *t = var("t", b4);
    wc.bit_blast(x, &sink);
    wc.bit_blast(y, &sink);
    BvLit on = sink.new_atom(), off = sink.new_atom();
    bv::BvLitList xb, yb;
    wc.get_bits(x, xb);
    wc.get_bits(y, yb);
    std::vector<dpll::Lit> as = {on.dpll_lit(), (-off).dpll_lit()};
    for (int i = 0; i < 4; ++i) {
        as.push_back(i == 0 || i == 2 ? xb[i].dpll_lit() : (-xb[i]).dpll_lit()); // x = 5
        as.push_back(i == 1 ? yb[i].dpll_lit() : (-yb[i]).dpll_lit());          // y = 2
    }
    ASSERT_TRUE(dpll.solve(as, true));
    dpll.build_model();
    // A variable created after the search has no value: its bit adds nothing.
    wc.set_bits(t, &sink, {bv::l_true, on, off, sink.new_atom()});
    bv::eager::EagerBVModelEvaluator ev(&mgr, &wc, &sink);
    EXPECT_EQ(ev(t, true, true, false), mgr.make_bv_number(3, 4));
    const Term_ *u = var("u", mgr.get_bv_type(1));
    wc.set_bits(u, &sink, {-off});
    EXPECT_EQ(ev(u, true, true, false), mgr.make_bv_number(1, 1));
    EXPECT_EQ(ev(mgr.make_bv_add(x, y), true, true, false), mgr.make_bv_number(7, 4));
    EXPECT_EQ(ev(z, true, true, false), nullptr);
    EXPECT_EQ(ev(mgr.make_bv_add(x, z), true, true, false), mgr.make_bv_number(5, 4));
    EXPECT_EQ(ev(mgr.make_bv_ult(x, y), true, true, false), nullptr);
    const Term_ *f = var("f", mgr.get_fp_type(3, 2));
    wc.bit_blast(f, &sink);
    EXPECT_EQ(ev(f, true, true, false), nullptr);
    EXPECT_NE(ev(f, true, true, true), nullptr);
}

TEST(FpBvHub, TrailRetractsInReverseAndRefusesWhenUnsupported)
{
    TermManager mgr;
    Logger log;
    std::ostringstream text;
    log.set_stream(&text);
    log.set_verbosity(4);
    log.enable_section("FPBV");
    FpBvDpllCombination hub(&mgr, nullptr, &log);
    RecordingListener fpl, bvl;
    hub.set_fp_listener(&fpl);
    hub.set_bv_listener(&bvl);
    const Term_ *a0 = mgr.make_constant(mgr.make_symbol("a", mgr.get_bv_type(2)));
    const Term_ *a = mgr.make_bv_add(a0, mgr.make_bv_not(a0));
    const Term_ *b = mgr.make_constant(mgr.make_symbol("b", mgr.get_fp_type(3, 5)));
    hub.push_backtrack_point();
    hub.tell_term(a);
    hub.tell_term(b);
    EXPECT_EQ(bvl.told, std::vector<const Term_ *>{a});
    EXPECT_EQ(fpl.told, std::vector<const Term_ *>{b});
    bv::BvLitList bits;
    hub.get_bits(a, bits);
    EXPECT_EQ(bits.size(), 2u);
    hub.pop_backtrack_point();
    EXPECT_EQ(fpl.retracted, std::vector<const Term_ *>{b});
    EXPECT_EQ(bvl.retracted, std::vector<const Term_ *>{a});
    EXPECT_TRUE(hub.bits_of.empty());
    // Each line names the term by its shallow text.
    EXPECT_NE(text.str().find("FPBV comb - telling fp<->bv interface term: " + a->to_shallow_str()), std::string::npos)
        << text.str();
    EXPECT_NE(text.str().find("FPBV comb - retracting fp<->bv interface term: " + b->to_shallow_str()),
              std::string::npos);
    hub.supported = false;
    EXPECT_THROW(hub.tell_term(a), FpBvCombination::error);
    EXPECT_TRUE(hub.trail.empty());
}

} // namespace
} // namespace trux

namespace trux {
namespace {

// A script through the runner with a configuration.
std::string run_script(const std::string &text, void (*apply)(Configuration &))
{
    Configuration cfg;
    if (apply) apply(cfg);
    std::ostringstream out;
    SmtLib2Runner r(out, 30, &cfg);
    std::istringstream in(text);
    r.run_script(in);
    return out.str();
}

// x is encoded by the first atom and becomes an interface term inside a
// pushed level, after an atom of that level; popping the level retracts
// that atom, and x keeps the encoding the first atom holds (a second,
// unrelated encoding of x made the fourth check sat).
TEST(FpBvEager, InterfaceTermEncodedEarlierOutlivesAPoppedLevel)
{
    const char *script = "(set-logic ALL)\n"
                         "(declare-fun x () (_ FloatingPoint 3 4))\n(declare-fun y () (_ FloatingPoint 3 4))\n"
                         "(declare-fun f ((_ FloatingPoint 3 4)) Int)\n"
                         "(assert (fp.lt x (_ +zero 3 4)))\n(check-sat)\n"
                         "(push 1)\n(assert (fp.isNaN y))\n(check-sat)\n"
                         "(assert (= (f x) 1))\n(assert (= (f y) 2))\n(check-sat)\n(pop 1)\n"
                         "(assert (fp.gt x (_ +zero 3 4)))\n(check-sat)\n";
    EXPECT_EQ(run_script(script, nullptr), "sat\nsat\nsat\nunsat\n");
}

// A rounding-mode variable inside a bit-vector term has the bits of the
// floating-point side: with r fixed to toward-zero, 2.5 converts to 2.
TEST(FpBvSharing, RoundingModeVariableInsideAConversion)
{
    const char *script = "(set-logic QF_BVFP)\n"
                         "(declare-fun r () RoundingMode)\n"
                         "(declare-fun x () (_ FloatingPoint 8 24))\n"
                         "(assert (= x ((_ to_fp 8 24) RNE 2.5)))\n"
                         "(assert (= r RTZ))\n"
                         "(assert (= ((_ fp.to_sbv 4) r x) #x3))\n"
                         "(check-sat)\n";
    EXPECT_EQ(run_script(script, nullptr), "unsat\n");
    std::string sat = script;
    sat.replace(sat.find("#x3"), 3, "#x2");
    EXPECT_EQ(run_script(sat, nullptr), "sat\n");
    // Without top-level propagation r reaches each bit-blaster as a leaf.
    for (int mode : {0, 1}) {
        static int blast_mode;
        blast_mode = mode;
        auto cfg = [](Configuration &c) {
            c.theory.bv.bit_blast_mode = blast_mode;
            c.preprocessor.toplevel_propagation = false;
        };
        EXPECT_EQ(run_script(script, cfg), "unsat\n") << mode;
        EXPECT_EQ(run_script(sat, cfg), "sat\n") << mode;
    }
    // Without the hub nothing would tie the leaf's bits to the rounding mode
    // of the floating-point theory: refused instead of a wrong sat.
    const char *rm_only = "(set-logic QF_BVFP)\n"
                          "(declare-fun r () RoundingMode)\n"
                          "(assert (= r RTZ))\n"
                          "(assert (= ((_ fp.to_sbv 4) r ((_ to_fp 8 24) RNE 2.5)) #x3))\n"
                          "(check-sat)\n";
    std::string out = run_script(rm_only, [](Configuration &c) {
        c.theory.bv.bit_blast_mode = 0;
        c.preprocessor.toplevel_propagation = false;
        c.theory.fp.bv_combination_enabled = false;
    });
    EXPECT_NE(out.find("(error \"floating-point term r inside a bit-vector term"), std::string::npos) << out;
    EXPECT_EQ(out.find("sat"), std::string::npos) << out;
}

// Engines that cannot share bits refuse mixed terms instead of treating
// the other theory's term as a free variable.
// Without the hub a floating-point leaf inside a bit-vector term would get
// bits of its own that nothing ties to the floating-point theory (the check
// would answer sat): the eager bit-vector solver refuses it.
TEST(FpBvSharing, EagerBitVectorsRefuseUnsharedFloatingPointLeaves)
{
    const char *script = "(set-logic QF_BVFP)\n"
                         "(declare-fun x () (_ FloatingPoint 8 24))\n"
                         "(assert (fp.eq x ((_ to_fp 8 24) RNE 2.5)))\n"
                         "(assert (= ((_ fp.to_sbv 4) RTZ x) #x3))\n"
                         "(check-sat)\n";
    EXPECT_EQ(run_script(script, nullptr), "unsat\n");
    std::string out = run_script(script, [](Configuration &c) { c.theory.fp.bv_combination_enabled = false; });
    EXPECT_NE(out.find("(error \"floating-point term x inside a bit-vector term"), std::string::npos) << out;
    EXPECT_EQ(out.find("sat"), std::string::npos) << out;
}

// The lazy bit-vector solver shares no bits with a floating-point solver:
// a floating-point leaf inside one of its atoms would be a free variable
// there (the check would answer sat), so the atom is refused.
TEST(FpBvSharing, LazyBitVectorsRefuseUnsharedFloatingPointLeaves)
{
    const char *script = "(set-logic QF_BVFP)\n"
                         "(declare-fun x () (_ FloatingPoint 8 24))\n"
                         "(assert (fp.eq x ((_ to_fp 8 24) RNE 2.5)))\n"
                         "(assert (= ((_ fp.to_sbv 4) RTZ x) #x3))\n"
                         "(check-sat)\n";
    std::string out = run_script(script, [](Configuration &c) {
        c.theory.bv.eager = false;
        c.theory.fp.bv_combination_enabled = false;
    });
    EXPECT_NE(out.find("(error \"floating-point term x inside a bit-vector term"), std::string::npos) << out;
    EXPECT_EQ(out.find("sat"), std::string::npos) << out;
}

TEST(FpBvSharing, LazyEnginesRefuseMixedTerms)
{
    const char *script = "(set-logic QF_BVFP)\n"
                         "(declare-fun b () (_ BitVec 4))\n"
                         "(declare-fun x () (_ FloatingPoint 3 5))\n"
                         "(assert (= x ((_ to_fp_unsigned 3 5) RNE b)))\n"
                         "(assert (bvult #x5 b))\n"
                         "(assert (fp.lt x ((_ to_fp 3 5) RNE 1.0)))\n"
                         "(check-sat)\n";
    EXPECT_EQ(run_script(script, nullptr), "unsat\n");
    std::string lazy = run_script(script, [](Configuration &c) {
        c.theory.fp.mode = 0;
        c.theory.fp.bv_combination_enabled = false;
    });
    EXPECT_NE(lazy.find("(error"), std::string::npos) << lazy;
    EXPECT_EQ(lazy.find("sat"), std::string::npos) << lazy;
}

// The eager floating-point engine without the hub: the bit-vector b inside
// the conversion would be a fresh word that nothing ties to the bit-vector
// theory's b (the check would answer sat), so the atom is refused.
TEST(FpBvSharing, EagerFloatingPointRefusesUnsharedBitVectorTerms)
{
    const char *script = "(set-logic QF_BVFP)\n"
                         "(declare-fun b () (_ BitVec 4))\n"
                         "(declare-fun x () (_ FloatingPoint 3 5))\n"
                         "(assert (= x ((_ to_fp_unsigned 3 5) RNE b)))\n"
                         "(assert (bvult #x5 b))\n"
                         "(assert (fp.lt x ((_ to_fp 3 5) RNE 1.0)))\n"
                         "(check-sat)\n";
    std::string out = run_script(script, [](Configuration &c) { c.theory.fp.bv_combination_enabled = false; });
    EXPECT_NE(out.find("(error \"bit-vector term b inside a floating-point term"), std::string::npos) << out;
    EXPECT_EQ(out.find("sat"), std::string::npos) << out;
}

} // namespace
} // namespace trux

namespace trux {
namespace {

// An objective search handed to a bit-vector solver steers the SAT search
// over the bits of its cost term: with phases each bit is first tried at
// the objective's ideal value, with branching the bits are preferred for
// branching from the most significant down. The cost term is otherwise
// unconstrained, so the model shows the ideal value exactly when the
// phases reached the search.
struct OptHookFixture {
    Configuration ocfg;
    std::unique_ptr<opt::OptEnvironment> env;
    TermManager *mgr;
    Configuration cfg;
    OptHookFixture()
    {
        env.reset(new opt::OptEnvironment(&ocfg, false));
        mgr = env->get_term_manager();
        cfg.theory.bv.bit_blast_mode = 0;
    }
    const Term_ *bv(const std::string &name, size_t w) { return mgr->make_constant(mgr->make_symbol(name, mgr->get_bv_type(w))); }
};

struct OptHookCase {
    bool maximize, is_signed;
    long ideal;
};
const OptHookCase opt_hook_cases[] = {{true, false, 15}, {false, false, 0}, {false, true, 8}, {true, true, 7}};

long model_number(TermManager *mgr, const Term_ *v)
{
    QNumber q;
    long n = -1;
    if (v && mgr->is_number(v->symbol, &q)) q.get_long(&n);
    return n;
}

TEST(BvOptimizationHook, EagerSolverSteersItsEngineTowardsTheIdealValue)
{
    for (const OptHookCase &c : opt_hook_cases) {
        // Bit 0: phases, bit 1: branching, bit 2: the AIG bit-blaster.
        for (int flags = 0; flags < 8; ++flags) {
            OptHookFixture f;
            f.cfg.theory.bv.opt_set_phase = (flags & 1) != 0;
            f.cfg.theory.bv.opt_prefer_branching = (flags & 2) != 0;
            f.cfg.theory.bv.bit_blast_mode = (flags & 4) ? 1 : 0;
            DpllSolver dpll(&f.cfg.dpll, f.mgr);
            bv::eager::EagerBVSolverInterface s(&f.cfg.theory.bv, f.mgr, &dpll);
            const Term_ *x = f.bv("x", 4);
            opt::OptSearch *o = c.maximize ? f.env->make_maximize(x, "", c.is_signed) : f.env->make_minimize(x, "", c.is_signed);
            const Term_ *cost = o->get_objective()->cost_term;
            // The hook steers only terms that have bits already.
            EXPECT_TRUE(s.optimization_set(o));
            EXPECT_TRUE(dpll.get_preferred_vars().empty());
            s.tell_atom(f.mgr->make_bv_ult(cost, f.bv("y", 4)));
            EXPECT_TRUE(s.optimization_set(o));
            bv::BvLitList bits;
            ASSERT_TRUE(s.get_blaster()->get_bits(cost, bits));
            std::vector<int> msb_first;
            for (size_t i = bits.size(); i-- > 0;) msb_first.push_back(bits[i].var());
            EXPECT_EQ(dpll.get_preferred_vars(), (flags & 2) ? msb_first : std::vector<int>{});
            ASSERT_TRUE(dpll.solve());
            const long got = model_number(f.mgr, s.get_model_value(cost));
            if (flags & 1) {
                EXPECT_EQ(got, c.ideal) << "flags " << flags;
            } else if (c.ideal != 0) {
                EXPECT_NE(got, c.ideal) << "flags " << flags;
            }
            EXPECT_TRUE(s.optimization_unset());
            f.env->destroy_optsearch(o);
        }
    }
}

TEST(BvOptimizationHook, LazySolverSteersItsInnerEngineAndIgnoresOtherSearches)
{
    for (const OptHookCase &c : opt_hook_cases) {
        OptHookFixture f;
        bv::lazy::LazyBVSolverInterface s(&f.cfg.theory.bv, f.mgr);
        const Term_ *x = f.bv("x", 4);
        opt::OptSearch *o = c.maximize ? f.env->make_maximize(x, "", c.is_signed) : f.env->make_minimize(x, "", c.is_signed);
        const Term_ *cost = o->get_objective()->cost_term;
        const Term_ *atom = f.mgr->make_bv_ult(cost, f.bv("y", 4));
        s.tell_atom(atom);
        // A search of another kind changes nothing.
        opt::OptSearch *la = f.env->make_minimize(f.mgr->make_constant(f.mgr->make_symbol("n", f.mgr->int_type)), "", false);
        EXPECT_TRUE(s.optimization_set(la));
        EXPECT_TRUE(s.get_inner()->get_preferred_vars().empty());
        f.cfg.theory.bv.opt_prefer_branching = true;
        EXPECT_TRUE(s.optimization_set(o));
        EXPECT_EQ(s.get_inner()->get_preferred_vars().size(), 4u);
        s.new_decision_level();
        s.assume(TheoryLit(atom, true));
        ASSERT_TRUE(s.check(false));
        EXPECT_EQ(model_number(f.mgr, s.get_model_value(cost)), c.ideal);
        f.env->destroy_optsearch(la);
        f.env->destroy_optsearch(o);
    }
}

} // namespace
} // namespace trux
namespace trux {
namespace {

// Values of terms the lazy solver never bit-blasted are folded from their
// operands' values; a leaf of another theory below a bit-vector operator
// leaves the term without a value (a width-0 numeral in its place would
// make the conversion's term ill-typed).
TEST(LazyBvSolver, EvaluatesTermsItNeverBitBlasted)
{
    TermManager mgr;
    StdTermSimplifier simp(&mgr);
    mgr.simplifier = &simp;
    mgr.simplification_enabled = false;
    Configuration cfg;
    cfg.theory.bv.bit_blast_mode = 0;
    bv::lazy::LazyBVSolverInterface s(&cfg.theory.bv, &mgr);
    EXPECT_EQ(s.get_stats()[1].second, "0");  // the true term's clause was dropped as satisfied
    const Type *b4 = mgr.get_bv_type(4);
    const Term_ *x = mgr.make_constant(mgr.make_symbol("x", b4)), *y = mgr.make_constant(mgr.make_symbol("y", b4));
    const Term_ *k = mgr.make_constant(mgr.make_symbol("k", mgr.int_type));
    // Before any check every variable is unassigned: a bit counts as 0
    // whatever its polarity.
    const Term_ *u = mgr.make_constant(mgr.make_symbol("u", mgr.get_bv_type(2)));
    bv::ClauseSink *none = nullptr;
    int p = s.get_inner()->new_var(), q = s.get_inner()->new_var();
    s.get_blaster()->set_bits(u, none, {-BvLit::of_var(p), BvLit::of_var(q)});
    EXPECT_EQ(s.get_model_value(u), mgr.make_bv_number(0, 2));
    const Term_ *lt = mgr.make_bv_ult(mgr.make_bv_number(12, 4), x);
    const Term_ *eq = mgr.make_equal(y, mgr.make_bv_number(3, 4));
    ASSERT_TRUE(s.tell_atom(lt).own && s.tell_atom(eq).own);
    s.new_decision_level();
    s.assume(TheoryLit(lt, false));
    s.assume(TheoryLit(eq, false));
    ASSERT_TRUE(s.check(false));
    QNumber vx, v;
    ASSERT_TRUE(mgr.is_number(s.get_model_value(x)->symbol, &vx));
    const Term_ *sum = mgr.make_bv_add(x, y);
    ASSERT_TRUE(mgr.is_number(s.get_model_value(sum)->symbol, &v));
    EXPECT_EQ(v, BVNumber::pow2(4) > vx + QNumber(3) ? vx + QNumber(3) : vx + QNumber(3) - BVNumber::pow2(4));
    EXPECT_EQ(s.do_get_model_value(sum, false), nullptr);
    // Inside an evaluation a variable never bit-blasted counts as 0.
    const Term_ *z = mgr.make_constant(mgr.make_symbol("z", b4));
    EXPECT_EQ(s.get_model_value(z), nullptr);
    EXPECT_EQ(s.get_model_value(mgr.make_bv_add(y, z)), mgr.make_bv_number(3, 4));
    const Term_ *conv = mgr.make_bv_add(mgr.make_int_to_bv(4, k), y);
    const Term_ *cv = s.get_model_value(conv);
    EXPECT_EQ(cv, nullptr) << cv->to_str();
    EXPECT_EQ(s.equal_in_model(lt, lt), l_Undef);
    // The simplifier leaves a division by zero standing; its value follows
    // the hardware convention of div_by_zero_mode 0 instead of the
    // unevaluated term.
    const Term_ *zero = mgr.make_bv_number(0, 4);
    EXPECT_EQ(s.get_model_value(mgr.make_bv_udiv(y, zero)), mgr.make_bv_number(15, 4));
    EXPECT_EQ(s.get_model_value(mgr.make_bv_urem(y, zero)), mgr.make_bv_number(3, 4));
}

} // namespace
} // namespace trux
