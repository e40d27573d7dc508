// The array front and its two engines: which engine each mode runs, the
// terms the theory calls its own, and partial interpolants of array
// lemmas, checked on random partitioned problems over arrays of an
// uninterpreted sort (A and not I, I and B unsatisfiable, I over shared
// symbols), by the other array engine.
#include "smt/api/environment.h"
#include "smt/arr/arraysolverlod.h"
#include "smt/arr/arrinterpolator.h"
#include "smt/arr/arrproofs.h"
#include "smt/arr/arrsolver.h"
#include "smt/arr/arrsolverinterface.h"
#include "smt/dpll/eqitpmap.h"
#include "smt/euf/eufsolver.h"
#include "smt/euf/eufsolverinterface.h"
#include "smt/itp/atomclassifier.h"
#include "smt/proof/proofmanager.h"
#include "smt/terms/stdtermsimplifier.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"
#include "smt/utils/logger.h"
#include "tests/smt/termsimplifications/termoracle.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <tuple>
#include <memory>
#include <random>
#include <set>
#include <sstream>

namespace trux {
namespace {

TEST(ArrayFront, ModeChoosesTheEngine)
{
    struct Case {
        int mode;
        bool euf;
        int policy;
        bool weak_equivalence;
    } cases[] = {{0, true, 2, true}, {2, true, 2, true}, {-1, true, 2, true}, {1, true, 2, false},
                 // Without EUF no abstract model is ever built: lemmas on
                 // demand decide. Interface equalities off change nothing.
                 {0, false, 2, false}, {2, false, 2, false}, {0, true, 3, true}};
    for (const Case &c : cases) {
        Configuration cfg;
        cfg.theory.arr.mode = c.mode;
        cfg.theory.euf.enabled = c.euf;
        cfg.theory.interface_eq_policy = c.policy;
        TermManager m;
        EufSolverInterface euf(&cfg.theory.euf, &m);
        ArrSolverInterface arr(&cfg.theory.arr, &m, &euf);
        EXPECT_EQ(arr.get_we_solver() != nullptr, c.weak_equivalence) << "mode " << c.mode;
        EXPECT_EQ(arr.get_lod_solver() != nullptr, !c.weak_equivalence) << "mode " << c.mode;
        auto stats = arr.get_stats();
        ASSERT_FALSE(stats.empty());
        EXPECT_EQ(stats[1].first, c.weak_equivalence ? "row lemmas added" : "ext lemmas added");
        for (auto &s : stats)
            EXPECT_EQ(s.second, "0");
        // The weak-equivalence engine answers from the closure; lemmas on
        // demand leave model equality undefined.
        const Term_ *x = m.make_constant(m.make_symbol("x", m.int_type));
        EXPECT_EQ(arr.equal_in_model(x, x) == l_True, c.weak_equivalence);
    }
}

TEST(ArrayFront, AlienAndNativeTerms)
{
    Configuration cfg;
    TermManager m;
    EufSolverInterface euf(&cfg.theory.euf, &m);
    ArrSolverInterface arr(&cfg.theory.arr, &m, &euf);
    const Type *A = m.get_array_type(m.int_type, m.int_type);
    const Term_ *a = m.make_constant(m.make_symbol("a", A)), *b = m.make_constant(m.make_symbol("b", A));
    const Term_ *x = m.make_constant(m.make_symbol("x", m.int_type));
    const Term_ *y = m.make_constant(m.make_symbol("y", m.int_type));
    const Term_ *w = m.make_constant(m.make_symbol("w", m.get_bv_type(4)));
    const Symbol *f = m.make_symbol("f", m.get_function_type({m.int_type}, A));
    struct Case {
        const Term_ *t;
        bool alien;
    } cases[] = {{m.make_equal(a, b), false},
                 {m.make_equal(x, y), true},
                 {m.make_array_read(a, x), false},
                 {m.make_array_write(a, x, y), false},
                 {x, false},
                 {w, true},
                 {m.make_plus(x, m.make_number(1)), true},
                 {m.make_term(f, {x}), true},
                 {a, false}};
    for (const Case &c : cases)
        EXPECT_EQ(arr.is_alien(c.t), c.alien) << c.t->to_str();
    EXPECT_TRUE(arr.should_own(m.make_equal(a, b)));
    EXPECT_FALSE(arr.should_own(m.make_equal(x, y)));
}

// With the weak-equivalence engine the front tells each atom twice in its
// log: its shallow text, then the term with the owned/handled answer.
TEST(ArrayFront, TellAtomLogsTheAnswer)
{
    Configuration cfg;
    TermManager m;
    EufSolverInterface euf(&cfg.theory.euf, &m);
    ArrSolverInterface arr(&cfg.theory.arr, &m, &euf);
    Logger log;
    std::ostringstream lines;
    log.set_stream(&lines);
    log.set_verbosity(4);
    log.enable_section("ARR");
    arr.set_logger(&log);
    const Type *A = m.get_array_type(m.int_type, m.int_type);
    const Term_ *a = m.make_constant(m.make_symbol("a", A)), *b = m.make_constant(m.make_symbol("b", A));
    const Term_ *x = m.make_constant(m.make_symbol("x", m.int_type));
    const Term_ *eq = m.make_equal(m.make_array_read(a, x), x);
    arr.tell_atom(m.make_equal(a, b));
    arr.tell_atom(eq);
    const std::string text = lines.str();
    EXPECT_NE(text.find("ARR - tell_atom: " + m.make_equal(a, b)->to_str() + ": owned"), std::string::npos) << text;
    EXPECT_NE(text.find("ARR - tell_atom: " + eq->to_shallow_str() + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("ARR - tell_atom: " + eq->to_str() + ": pass"), std::string::npos) << text;
}

TEST(ArrayFront, InterpolatorRefusesForeignProofs)
{
    TermManager m;
    Configuration cfg;
    EufSolverInterface euf(&cfg.theory.euf, &m);
    ArrSolverInterface front(&cfg.theory.arr, &m, &euf);
    proof::Proof other;
    EXPECT_THROW(front.get_theory_interpolant(nullptr, &other), arr::Interpolator::error);
    // Array lemmas are never split at mixed interface equalities.
    arr::RoWProof row(std::vector<TheoryLit>{});
    itp::EqItpMap map(&m);
    try {
        front.split_mixed_proof(nullptr, &row, map);
        ADD_FAILURE() << "split accepted";
    } catch (const TheorySolver::error &e) {
        EXPECT_EQ(e.get_msg(), "arr: proof splitting not supported");
    }
    // Extensionality lemmas have no interpolant, whatever their colours.
    const Type *U = m.get_simple_type("U");
    const Type *A = m.get_array_type(U, U);
    const Term_ *a = m.make_constant(m.make_symbol("a", A)), *b = m.make_constant(m.make_symbol("b", A));
    const Term_ *i = m.make_constant(m.make_symbol("i", U));
    arr::ExtProof ext(a, b, i);
    arr::Interpolator itp(&m);
    try {
        itp.get_interpolant(nullptr, &ext);
        ADD_FAILURE() << "extensionality lemma interpolated";
    } catch (const arr::Interpolator::error &e) {
        EXPECT_EQ(e.get_msg(), "unsupported proof type arr::ExtProof");
    }
}

// Array lemma proofs leave as external proof nodes named by their rule,
// with one term leaf per field (an extensionality proof without a witness
// leaves it out) and per literal of a clause; anything else is not ours.
TEST(ArrayFront, ExternalProofsOfArrayLemmas)
{
    TermManager m;
    Configuration cfg;
    EufSolverInterface euf(&cfg.theory.euf, &m);
    ArrSolverInterface front(&cfg.theory.arr, &m, &euf);
    ProofManager pm;
    const Type *A = m.get_array_type(m.int_type, m.int_type);
    const Term_ *a = m.make_constant(m.make_symbol("a", A)), *b = m.make_constant(m.make_symbol("b", A));
    const Term_ *i = m.make_constant(m.make_symbol("i", m.int_type));
    const Term_ *x = m.make_constant(m.make_symbol("x", m.int_type));
    const Term_ *w = m.make_array_write(a, i, x);
    const Term_ *ab = m.make_equal(a, b), *ix = m.make_equal(i, x);
    auto leaves = [](ExternalProof *e) {
        std::vector<const Term_ *> out;
        for (size_t k = 0; k < e->get_arity(); ++k)
            out.push_back(e->get_child(k)->get_term());
        return out;
    };
    arr::WriteProof wp(w, i);
    arr::ConstProof cp(ab, ix);
    arr::ExtProof ep(a, b, i), lod(a, b, nullptr);
    arr::RoWProof rp({TheoryLit(ab, true), TheoryLit(ix, false)}), empty(std::vector<TheoryLit>{});
    struct Case {
        proof::Proof *p;
        const char *rule;
        std::vector<const Term_ *> kids;
    } cases[] = {{&wp, "arr-write", {w, i}},
                 {&cp, "arr-const", {ab, ix}},
                 {&ep, "arr-ext", {a, b, i}},
                 {&lod, "arr-ext", {a, b}},
                 {&rp, "arr-row", {m.make_not(ab), ix}},
                 {&empty, "arr-row", {}}};
    for (const Case &c : cases) {
        ExternalProof *e = front.get_external_proof(&pm, c.p);
        ASSERT_NE(e, nullptr) << c.rule;
        EXPECT_STREQ(e->get_name(), c.rule);
        EXPECT_EQ(leaves(e), c.kids) << c.rule;
    }
    proof::Proof other;
    EXPECT_EQ(front.get_external_proof(&pm, nullptr), nullptr);
    EXPECT_EQ(front.get_external_proof(&pm, &other), nullptr);
}

// The weak-equivalence engine over a congruence closure of its own: atoms
// are told to both, literals asserted in the closure, and the lemmas of
// one complete check read back as text.
struct WeFixture {
    Configuration cfg;
    TermManager m;
    euf::Solver cc{m};
    std::unique_ptr<arr::Solver> we;
    const Type *U = m.get_simple_type("U");
    const Type *A = m.get_array_type(U, U);
    explicit WeFixture(int mode = 0)
    {
        cfg.theory.arr.mode = mode;
        we.reset(new arr::Solver(&cfg.theory.arr, &m, &cc));
    }
    const Term_ *arr(const char *n) { return m.make_constant(m.make_symbol(n, A)); }
    const Term_ *el(const char *n) { return m.make_constant(m.make_symbol(n, U)); }
    void assume(const Term_ *atom, bool positive)
    {
        cc.tell_atom(atom);
        we->tell_atom(atom);
        cc.push_constraint(atom, positive);
        ASSERT_TRUE(cc.check());
    }
    static std::string text(const std::vector<TheoryLit> &lits)
    {
        std::string s;
        for (const TheoryLit &l : lits)
            s += (l.negated() ? "-" : "+") + l.atom()->to_str() + " ";
        return s;
    }
    std::vector<std::string> lemmas()
    {
        std::vector<std::string> out;
        std::vector<TheoryLit> lits;
        while (we->has_lemmas()) {
            we->get_lemma(lits);
            out.push_back(text(lits));
        }
        return out;
    }
};

TEST(WeakEquivalence, WriteLemmasAtRegistrationOnce)
{
    WeFixture f;
    const Term_ *a = f.arr("a"), *i = f.el("i"), *e = f.el("e"), *x = f.el("x");
    const Term_ *w = f.m.make_array_write(a, i, e);
    f.assume(f.m.make_equal(f.m.make_array_read(w, x), e), true);
    // Queued at once, although the engine is not ready to check.
    std::vector<std::string> l = f.lemmas();
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0], "+" + f.m.make_equal(arr::make_read(&f.m, w, i), e)->to_str() + " ");
    f.assume(f.m.make_equal(f.m.make_array_read(w, i), x), false);
    EXPECT_TRUE(f.lemmas().empty());
    EXPECT_TRUE(f.we->check(false));
    EXPECT_TRUE(f.lemmas().empty()) << "not ready";
}

// A fresh engine counts no lemma; a null identifier retracts nothing.
TEST(WeakEquivalence, FreshStatisticsAndNullIdentifiers)
{
    WeFixture f;
    EXPECT_EQ(f.we->get_stats(), (std::vector<std::pair<std::string, std::string>>{{"write lemmas added", "0"},
                                                                                  {"row lemmas added", "0"},
                                                                                  {"ext lemmas added", "0"},
                                                                                  {"const lemmas added", "0"}}));
    f.we->retract_lemma(nullptr);
    EXPECT_FALSE(f.we->has_lemmas());
}

// The walk enters the arguments of a term from the last to the first: of
// two writes in one atom the second is registered first and its write
// lemma comes first. A lemma asks for its new atoms to join interpolation
// groups (flags 9) only while lemmas must be local, not because a
// classifier is set.
TEST(WeakEquivalence, WalkOrderAndLemmaFlags)
{
    WeFixture f;
    itp::AtomClassifier groups;
    f.we->set_classifier(&groups);
    const Term_ *c = f.arr("c"), *i = f.el("i"), *j = f.el("j"), *e = f.el("e");
    const Term_ *w1 = f.m.make_array_write(c, i, e), *w2 = f.m.make_array_write(c, j, e);
    EXPECT_TRUE(f.we->tell_atom(f.m.make_equal(f.m.make_array_read(w1, j), f.m.make_array_read(w2, i))));
    std::vector<TheoryLit> lits;
    std::vector<std::pair<std::string, int>> got;
    auto take = [&]() {
        got.clear();
        while (f.we->has_lemmas()) {
            TheorySolver::LemmaResult r = f.we->get_lemma(lits);
            got.emplace_back(WeFixture::text(lits), r.flags);
        }
    };
    auto write_lemma = [&](const Term_ *x) {
        return "+" + f.m.make_equal(arr::make_read(&f.m, x, x->children[1]), e)->to_str() + " ";
    };
    take();
    EXPECT_EQ(got, (std::vector<std::pair<std::string, int>>{{write_lemma(w2), 1}, {write_lemma(w1), 1}}));
    f.we->set_only_local_lemmas(true);
    const Term_ *w3 = f.m.make_array_write(c, e, i);
    f.we->tell_atom(f.m.make_equal(f.m.make_array_read(w3, j), e));
    take();
    EXPECT_EQ(got, (std::vector<std::pair<std::string, int>>{
                       {"+" + f.m.make_equal(arr::make_read(&f.m, w3, e), i)->to_str() + " ", 9}}));
}

// An atom whose array terms all lie below an if-then-else term registers
// nothing. The proof of the lemma handed out last is passed on once.
TEST(WeakEquivalence, TermsBelowIfThenElseAndTheLastLemmaProof)
{
    WeFixture f;
    f.cfg.proof_generation = true;
    const Term_ *a = f.arr("a"), *i = f.el("i"), *x = f.el("x"), *y = f.el("y"), *e = f.el("e");
    const Term_ *p = f.m.make_constant(f.m.make_symbol("p", f.m.bool_type));
    const Term_ *hidden = f.m.make_term_ite(p, f.m.make_array_read(f.m.make_array_write(a, i, e), i), y);
    EXPECT_FALSE(f.we->tell_atom(f.m.make_equal(x, hidden)));
    EXPECT_FALSE(f.we->has_lemmas()) << "the write below the if-then-else has no lemma";
    EXPECT_TRUE(f.we->tell_atom(f.m.make_equal(x, f.m.make_array_read(f.m.make_array_write(a, x, e), i))));
    ASSERT_TRUE(f.we->has_lemmas());
    std::vector<TheoryLit> lits;
    f.we->get_lemma(lits);
    arr::LemmaProof *proof = f.we->get_last_lemma_proof();
    ASSERT_NE(proof, nullptr);
    EXPECT_NE(dynamic_cast<arr::WriteProof *>(proof), nullptr);
    EXPECT_EQ(f.we->get_last_lemma_proof(), nullptr);
    proof->decref();
}

// b = a[i := e], b[j] != a[j]: the read of b at j reaches a through the
// write (j and i in different classes) and meets a[j]; the lemma is
// b[j] = a[j], or b = a[i := e] fails, or j = i.
TEST(WeakEquivalence, ReadOverWriteAlongThePath)
{
    for (int mode : {0, 2}) {
        WeFixture f(mode);
        const Term_ *a = f.arr("a"), *b = f.arr("b"), *i = f.el("i"), *j = f.el("j"), *e = f.el("e");
        const Term_ *w = f.m.make_array_write(a, i, e);
        const Term_ *bw = f.m.make_equal(b, w);
        const Term_ *bj = f.m.make_array_read(b, j), *aj = f.m.make_array_read(a, j);
        f.assume(bw, true);
        f.assume(f.m.make_equal(bj, aj), false);
        f.lemmas();
        EXPECT_TRUE(f.we->check(true));
        EXPECT_TRUE(f.lemmas().empty()) << "approximate checks add nothing";
        f.we->set_ready(true);
        EXPECT_TRUE(f.we->check(false));
        std::vector<std::string> l = f.lemmas();
        ASSERT_FALSE(l.empty()) << "mode " << mode;
        if (mode == 0) {
            // One from each of the two reads' searches.
            EXPECT_EQ(l.size(), 2u);
            for (const std::string &x : l) {
                EXPECT_TRUE(x.find("+" + f.m.make_equal(aj, bj)->to_str()) == 0 ||
                            x.find("+" + f.m.make_equal(bj, aj)->to_str()) == 0)
                    << x;
                EXPECT_NE(x.find("-" + bw->to_str()), std::string::npos) << x;
                EXPECT_NE(x.find("+" + f.m.make_equal(j, i)->to_str()), std::string::npos) << x;
            }
        } else {
            // The axiom instance at j: j = i, or a[j] = w[j].
            EXPECT_EQ(l[0], "+" + f.m.make_equal(j, i)->to_str() + " +" +
                                f.m.make_equal(aj, arr::make_read(&f.m, w, j))->to_str() + " ");
            f.we->set_ready(true);
            f.we->check(false);
            for (const std::string &x : f.lemmas())
                EXPECT_NE(x, l[0]) << "an outstanding instance is not made again";
        }
    }
}

// The weak-equivalence searches trace each class they examine and each
// step they take at level 5: b = a[i := e] with b[j] != a[j], the read of b
// at j reaches a through the write.
TEST(WeakEquivalence, SearchTraceAtLevelFive)
{
    WeFixture f;
    std::ostringstream out;
    Logger lg;
    lg.set_stream(&out);
    lg.set_verbosity(5);
    lg.enable_all_sections(true);
    f.we->set_logger(&lg);
    const Term_ *a = f.arr("a"), *b = f.arr("b"), *i = f.el("i"), *j = f.el("j"), *e = f.el("e");
    const Term_ *w = f.m.make_array_write(a, i, e);
    f.assume(f.m.make_equal(b, w), true);
    f.assume(f.m.make_equal(f.m.make_array_read(b, j), f.m.make_array_read(a, j)), false);
    f.lemmas();
    f.we->set_ready(true);
    f.we->check(false);
    ASSERT_FALSE(f.lemmas().empty());
    std::string log = out.str();
    for (const char *line : {"propagating read: ", "  propagating the read", "    looking at: ", "      found: ",
                             "       propagating", "  checking class of: ", "      found read: ", " on index: ",
                             "conflict on index: "})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

// Mode 2 over integer indices: the instance at index 2 of a write at index
// 1 has an index equality that folds to false; the instance keeps it as its
// first literal, followed by a[2] = w[2]. The solver still refutes
// w[2] != a[2] with it.
TEST(WeakEquivalence, FrugalInstanceKeepsAFalseIndexEquality)
{
    WeFixture f(2);
    // The simplifier of a solver: 2 = 1 folds to false.
    StdTermSimplifier simp(&f.m);
    SimplifierScope scope(&f.m, &simp);
    const Type *I = f.m.int_type, *A = f.m.get_array_type(I, I);
    const Term_ *a = f.m.make_constant(f.m.make_symbol("a", A)), *e = f.m.make_constant(f.m.make_symbol("e", I));
    const Term_ *one = f.m.make_number(1), *two = f.m.make_number(2);
    const Term_ *w = f.m.make_array_write(a, one, e);
    const Term_ *w2 = f.m.make_array_read(w, two), *a2 = f.m.make_array_read(a, two);
    f.assume(f.m.make_equal(w2, a2), false);
    f.lemmas();
    f.we->set_ready(true);
    f.we->check(false);
    std::vector<std::string> l = f.lemmas();
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0], "+" + f.m.false_term->to_str() + " +" + f.m.make_equal(a2, arr::make_read(&f.m, w, two))->to_str() + " ");
}

// b = a[i := e] and a != b: weakly equivalent arrays kept apart, so an
// extensionality lemma over a fresh index named after the equality;
// retracting it lets it come again. Unrelated arrays a != c get none (an
// infinite index sort and no model to build).
TEST(WeakEquivalence, ExtensionalityWithAFreshIndex)
{
    WeFixture f;
    const Term_ *a = f.arr("a"), *b = f.arr("b"), *c = f.arr("c"), *i = f.el("i"), *e = f.el("e");
    f.assume(f.m.make_equal(b, f.m.make_array_write(a, i, e)), true);
    f.assume(f.m.make_equal(a, b), false);
    f.assume(f.m.make_equal(a, c), false);
    f.lemmas();
    f.we->set_ready(true);
    f.we->check(false);
    std::vector<TheoryLit> lits;
    ASSERT_TRUE(f.we->has_lemmas());
    TheorySolver::LemmaResult r = f.we->get_lemma(lits);
    const Term_ *x = f.cc.get_representative(a), *y = f.cc.get_representative(b);
    if (y->id < x->id)
        std::swap(x, y);
    const Term_ *eq = f.m.make_equal(x, y);
    EXPECT_EQ(r.handle, static_cast<const void *>(eq));
    const Term_ *k = f.m.make_constant(f.m.make_symbol(".idx" + std::to_string(eq->id), f.U));
    EXPECT_EQ(WeFixture::text(lits), "+" + eq->to_str() + " -" +
                                         f.m.make_equal(f.m.make_array_read(x, k), f.m.make_array_read(y, k))->to_str() +
                                         " ");
    EXPECT_FALSE(f.we->has_lemmas());
    f.we->check(false);
    EXPECT_TRUE(f.lemmas().empty()) << "issued and not retracted";
    f.we->retract_lemma(r.handle);
    f.we->check(false);
    EXPECT_EQ(f.lemmas().size(), 1u);
    auto stats = f.we->get_stats();
    EXPECT_EQ(stats[2], std::make_pair(std::string("ext lemmas added"), std::string("2")));
}

// Arrays that are not kept apart get an extensionality lemma only through
// function applications: f(a), f(c), f(d) with c = a[i := e1] and
// d = a[j := e2] make the three pairs candidates of the argument
// condition. A limited pass ends right after the lemma that reaches the
// limit, so it queues one more than the limit.
TEST(WeakEquivalence, ExtensionalityThroughFunctionArguments)
{
    struct Case {
        bool ext_arg, lazy;
        int max;
        size_t lemmas;
    } cases[] = {{true, false, 0, 3}, {false, false, 0, 0}, {true, true, 1, 2}, {true, true, 0, 3}, {true, false, 1, 3}};
    for (const Case &c : cases) {
        WeFixture f;
        f.cfg.theory.arr.enable_ext_arg = c.ext_arg;
        f.cfg.theory.arr.lazy_lemmas = c.lazy;
        f.cfg.theory.arr.max_ext_lemmas = c.max;
        const Term_ *a = f.arr("a"), *cc = f.arr("c"), *d = f.arr("d");
        const Term_ *i = f.el("i"), *j = f.el("j"), *e1 = f.el("e1"), *e2 = f.el("e2");
        const Symbol *fs = f.m.make_symbol("f", f.m.get_function_type({f.A}, f.U));
        f.assume(f.m.make_equal(cc, f.m.make_array_write(a, i, e1)), true);
        f.assume(f.m.make_equal(d, f.m.make_array_write(a, j, e2)), true);
        f.assume(f.m.make_equal(i, j), false);
        const Term_ *fa = f.m.make_term(fs, {a}), *fc = f.m.make_term(fs, {cc}), *fd = f.m.make_term(fs, {d});
        f.assume(f.m.make_equal(fa, fc), false);
        f.assume(f.m.make_equal(fa, fd), false);
        f.lemmas();
        f.we->set_ready(true);
        f.we->check(false);
        std::vector<std::string> l = f.lemmas();
        EXPECT_EQ(l.size(), c.lemmas) << c.ext_arg << c.lazy << c.max;
        for (const std::string &x : l)
            EXPECT_NE(x.find(".idx"), std::string::npos) << x;
    }
}

void symbols_of(const TermManager &m, const Term_ *t, std::set<const Symbol *> &out)
{
    std::vector<const Term_ *> st{t};
    std::set<const Term_ *> seen;
    while (!st.empty()) {
        const Term_ *u = st.back();
        st.pop_back();
        if (!seen.insert(u).second)
            continue;
        if (!m.is_interpreted(u->symbol))
            out.insert(u->symbol);
        for (uint64_t i = 0; i < u->symbol->arity; ++i)
            st.push_back(u->children[i]);
    }
}

// Formulas over the arrays and indices of one side (shared ones included):
// equalities of store chains, reads, constant arrays.
struct ArrSide {
    TermManager &m;
    std::mt19937 &rng;
    const Type *A;
    std::vector<const Term_ *> arrays, elems;
    int pick(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }
    const Term_ *elem(int d = 0)
    {
        if (d < 2 && pick(3) == 0)
            return m.make_array_read(array(d + 1), elem(d + 1));
        return elems[pick(static_cast<int>(elems.size()))];
    }
    const Term_ *array(int d = 0)
    {
        int c = pick(6);
        if (d < 2 && c < 2)
            return m.make_array_write(array(d + 1), elem(d + 1), elem(d + 1));
        if (d < 2 && c == 2)
            return m.make_array_const(A, elem(d + 1));
        return arrays[pick(static_cast<int>(arrays.size()))];
    }
    const Term_ *atom() { return pick(2) ? m.make_equal(array(), array()) : m.make_equal(elem(), elem()); }
    const Term_ *formula()
    {
        const Term_ *c = pick(2) ? m.make_not(atom()) : atom();
        if (pick(3) == 0)
            c = m.make_or(c, pick(2) ? m.make_not(atom()) : atom());
        return c;
    }
};

// The lemmas-on-demand engine's registration and lemma queues, without a
// model: lemmas read back as text with their identifiers.
struct LodFixture {
    Configuration cfg;
    TermManager m;
    EufSolverInterface euf{&cfg.theory.euf, &m};
    arr::ArraySolverLOD lod{&cfg.theory.arr, &m, &euf};
    const Type *U = m.get_simple_type("U");
    const Type *A = m.get_array_type(U, U);
    const Term_ *arr(const char *n) { return m.make_constant(m.make_symbol(n, A)); }
    const Term_ *el(const char *n) { return m.make_constant(m.make_symbol(n, U)); }
    std::vector<std::string> lemmas()
    {
        std::vector<std::string> out;
        std::vector<TheoryLit> lits;
        while (lod.has_lemmas()) {
            TheorySolver::LemmaResult r = lod.get_lemma(lits);
            out.push_back(std::to_string(reinterpret_cast<uintptr_t>(r.handle)) + "/" + std::to_string(r.flags) +
                          ": " + WeFixture::text(lits));
        }
        return out;
    }
};

// One array equality in two atoms queues one extensionality lemma; a write in two atoms stays until the atom that
// registered it is retracted; lemmas come writes first (last registered
// first), then extensionality, numbered from 1, each with flags 1.
TEST(LemmasOnDemand, RegistrationAndLemmaOrder)
{
    LodFixture f;
    const Term_ *a = f.arr("a"), *b = f.arr("b"), *i = f.el("i"), *j = f.el("j"), *e = f.el("e");
    const Term_ *p = f.m.make_constant(f.m.make_symbol("p", f.m.bool_type));
    const Term_ *ab = f.m.make_equal(a, b);
    EXPECT_TRUE(f.lod.tell_atom(ab).own);
    // (owned still: the arrays a and b are sub-terms of the array theory)
    EXPECT_TRUE(f.lod.tell_atom(f.m.make_or(p, ab)).own);
    const Term_ *wi = f.m.make_array_write(a, i, e), *wj = f.m.make_array_write(a, j, e);
    const Term_ *r1 = f.m.make_equal(f.m.make_array_read(wi, j), e);
    const Term_ *r2 = f.m.make_equal(f.m.make_array_read(wi, i), f.m.make_array_read(wj, i));
    EXPECT_TRUE(f.lod.tell_atom(r1).own);
    EXPECT_TRUE(f.lod.tell_atom(r2).own);
    const Term_ *w = f.lod.make_witness_index(f.U, ab);
    std::string ext = "-" + f.m.make_equal(f.m.make_array_read(b, w), f.m.make_array_read(a, w))->to_str() + " +" +
                      ab->to_str() + " ";
    auto write_lemma = [&](const Term_ *x) {
        return "+" + f.m.make_equal(arr::make_read(&f.m, x, x->children[1]), e)->to_str() + " ";
    };
    // Retracting the second atom leaves wi (registered by the first).
    f.lod.retract_atom(r2);
    f.lod.pop_backtrack_point();
    EXPECT_EQ(f.lemmas(), (std::vector<std::string>{"1/1: " + write_lemma(wi), "2/1: " + ext}));
    EXPECT_EQ(f.lod.get_stats(), (std::vector<std::pair<std::string, std::string>>{{"write lemmas added", "1"},
                                                                                   {"ext lemmas added", "1"},
                                                                                   {"refinement lemmas added", "0"},
                                                                                   {"euf conflicts", "0"}}));
    // Retracted and told again, the equality gets the same witness.
    f.lod.retract_atom(ab);
    f.lod.retract_atom(f.m.make_or(p, ab));
    EXPECT_TRUE(f.lod.tell_atom(ab).own);
    EXPECT_EQ(f.lod.make_witness_index(f.U, ab), w);
    EXPECT_EQ(f.lemmas(), (std::vector<std::string>{"3/1: " + ext}));
    // A retracted write's pending lemma goes with the next backtrack.
    const Term_ *wk = f.m.make_array_write(b, j, e);
    const Term_ *r3 = f.m.make_equal(f.m.make_array_read(wk, i), e);
    f.lod.tell_atom(r3);
    f.lod.retract_atom(r3);
    f.lod.pop_backtrack_point();
    EXPECT_FALSE(f.lod.has_lemmas());
}

// The walk enters the children of a term from the last to the first, so
// of two writes in one atom the first one is registered last and its lemma
// handed out first; nothing below an if-then-else is registered, and an
// array if-then-else is the theory's own.
TEST(LemmasOnDemand, WalkOrderAndIfThenElse)
{
    LodFixture f;
    const Term_ *a = f.arr("a"), *b = f.arr("b"), *c = f.arr("c"), *i = f.el("i"), *j = f.el("j"), *e = f.el("e");
    const Term_ *p = f.m.make_constant(f.m.make_symbol("p", f.m.bool_type));
    const Term_ *ite = f.m.make_term_ite(p, a, f.m.make_array_write(b, i, e));
    EXPECT_TRUE(f.lod.tell_atom(f.m.make_equal(f.m.make_array_read(ite, j), e)).own);
    EXPECT_FALSE(f.lod.has_lemmas()) << "the write below the if-then-else is not registered";
    const Term_ *w1 = f.m.make_array_write(c, i, e), *w2 = f.m.make_array_write(c, j, e);
    f.lod.tell_atom(f.m.make_equal(f.m.make_array_read(w1, j), f.m.make_array_read(w2, i)));
    auto write_lemma = [&](const Term_ *x) {
        return "+" + f.m.make_equal(arr::make_read(&f.m, x, x->children[1]), e)->to_str() + " ";
    };
    EXPECT_EQ(f.lemmas(), (std::vector<std::string>{"1/1: " + write_lemma(w1), "2/1: " + write_lemma(w2)}));
}

TEST(ArrayInterpolation, RandomPartitionedProblemsGiveCraigInterpolants)
{
    int unsat = 0, refused = 0, interpolated = 0;
    std::vector<std::unique_ptr<Environment>> envs;
    // Interpolants are checked by z3 when it is installed.
    testing::Z3Batch z3;
    bool z3_on = testing::Z3Batch::available();
    for (int mode : {0, 2}) {
        for (int alg = 0; alg < 3; ++alg) {
            for (unsigned seed = 1; seed <= 40; ++seed) {
                Configuration cfg;
                cfg.theory.arr.mode = mode;
                cfg.interpolation = true;
                cfg.proof_generation = true;
                cfg.preprocessor.toplevel_propagation = false;
                cfg.model_generation = false;
                cfg.dpll.interpolation_mode = alg;
                envs.emplace_back(new Environment(&cfg, false));
                Environment &env = *envs.back();
                TermManager &m = *env.get_term_manager();
                std::mt19937 rng(seed * 100 + static_cast<unsigned>(mode * 10 + alg));
                const Type *U = m.get_simple_type("U");
                const Type *A = m.get_array_type(U, U);
                auto mk = [&](const std::string &n, const Type *t) { return m.make_constant(m.make_symbol(n, t)); };
                ArrSide sa{m, rng, A, {mk("s", A), mk("a", A)}, {mk("i", U), mk("x", U), mk("p", U)}};
                ArrSide sb{m, rng, A, {mk("s", A), mk("b", A)}, {mk("i", U), mk("y", U), mk("q", U)}};
                std::vector<const Term_ *> fa, fb;
                for (int k = 0; k < 4; ++k) {
                    fa.push_back(sa.formula());
                    fb.push_back(sb.formula());
                }
                int ga = env.new_interpolation_group(), gb = env.new_interpolation_group();
                env.set_interpolation_group(ga);
                for (const Term_ *f : fa)
                    env.assert_formula(f);
                env.set_interpolation_group(gb);
                for (const Term_ *f : fb)
                    env.assert_formula(f);
                if (env.check() != 0)
                    continue;
                ++unsat;
                std::string what = "mode " + std::to_string(mode) + " alg " + std::to_string(alg) + " seed " +
                                   std::to_string(seed);
                const Term_ *I = nullptr;
                try {
                    I = env.get_interpolant({ga});
                } catch (const Exception &e) {
                    // Lemmas over terms of both sides (those of the complete
                    // check, which need not be local) have no interpolant
                    // without splitting at interface equalities, which the
                    // array solver does not do: refused, never a wrong
                    // interpolant.
                    std::string msg = e.what();
                    if (getenv("ARRITP_VERBOSE")) std::cout << what << ": " << msg << "\n";
                    EXPECT_TRUE(msg == "arr: proof splitting not supported" || msg == "uncolorable Array proof" ||
                                msg == "can't build ie-local interpolant")
                        << what << ": " << msg;
                    ++refused;
                    continue;
                }
                ++interpolated;
                const Term_ *A_ = m.true_term, *B_ = m.true_term;
                for (const Term_ *f : fa)
                    A_ = m.make_and(A_, f);
                for (const Term_ *f : fb)
                    B_ = m.make_and(B_, f);
                std::set<const Symbol *> syma, symb, symi;
                symbols_of(m, A_, syma);
                symbols_of(m, B_, symb);
                symbols_of(m, I, symi);
                for (const Symbol *s : symi)
                    EXPECT_TRUE(syma.count(s) && symb.count(s)) << what << ": symbol " << s->name << " not shared";
                if (z3_on) {
                    z3.add_check(m, m.make_and(A_, m.make_not(I)), what + ": A and not I");
                    z3.add_check(m, m.make_and(I, B_), what + ": I and B");
                }
            }
        }
    }
    if (z3_on) {
        std::vector<std::string> bad = z3.run();
        EXPECT_TRUE(bad.empty()) << bad.size() << " failed, the first: " << bad[0];
    }
    EXPECT_GT(unsat, 40);
    // Some problems end in a lemma over both sides (mode 0 alg 0 seed 9
    // among them) and are refused; most are interpolated.
    EXPECT_GT(refused, 0) << unsat << " unsat";
    EXPECT_GT(interpolated, 3 * refused) << unsat << " unsat";
    std::cout << unsat << " unsat, " << interpolated << " interpolants checked, " << refused << " refused\n";
}

// Refutations that need extensionality: the witness index of two arrays
// takes the side of the arrays (for arrays of both sides, the side of the
// other atoms it meets). Where the refutation resolves lemmas over an
// interface equality of both sides, the array solver cannot split them and
// the interpolant is refused with the theory's or the interpolator's
// message; otherwise the interpolant never names the witness.
TEST(ArrayInterpolation, ExtensionalityLemmasAreInterpolatedOrRefused)
{
    struct Case {
        const char *what;
        // The refusal's message; empty where an interpolant is given.
        std::string refusal;
        std::function<void(TermManager &, std::vector<const Term_ *> &, std::vector<const Term_ *> &)> make;
    };
    auto arrays = [](TermManager &m) {
        const Type *U = m.get_simple_type("U");
        const Type *A = m.get_array_type(U, U);
        auto mk = [&](const std::string &n, const Type *t) { return m.make_constant(m.make_symbol(n, t)); };
        return std::make_tuple(mk("x", A), mk("y", A), mk("a", A), mk("i", U), mk("e", U), mk("v", U));
    };
    std::vector<Case> cases = {
        {"shared arrays, equal by a B store",
         "arr: proof splitting not supported",
         [&](TermManager &m, auto &A, auto &B) {
             auto [x, y, a, i, e, v] = arrays(m);
             A = {m.make_not(m.make_equal(x, y))};
             B = {m.make_equal(x, m.make_array_write(y, i, e)), m.make_equal(m.make_array_read(y, i), e)};
         }},
        {"shared arrays, equal by an A store",
         "can't build ie-local interpolant",
         [&](TermManager &m, auto &A, auto &B) {
             auto [x, y, a, i, e, v] = arrays(m);
             A = {m.make_equal(x, m.make_array_write(y, i, e)), m.make_equal(m.make_array_read(y, i), e)};
             B = {m.make_not(m.make_equal(x, y))};
         }},
        {"an A-local array against a shared one",
         "arr: proof splitting not supported",
         [&](TermManager &m, auto &A, auto &B) {
             auto [x, y, a, i, e, v] = arrays(m);
             A = {m.make_not(m.make_equal(a, x)), m.make_equal(a, m.make_array_write(x, i, v))};
             B = {m.make_equal(m.make_array_read(x, i), v)};
         }},
        {"A alone is inconsistent",
         "",
         [&](TermManager &m, auto &A, auto &B) {
             auto [x, y, a, i, e, v] = arrays(m);
             A = {m.make_not(m.make_equal(a, x)), m.make_equal(a, m.make_array_write(x, e, m.make_array_read(x, e)))};
             B = {m.make_equal(m.make_array_read(x, i), v)};
         }},
    };
    for (const Case &c : cases)
        for (int mode : {0, 2})
            for (int alg = 0; alg < 3; ++alg) {
                Configuration cfg;
                cfg.theory.arr.mode = mode;
                cfg.interpolation = true;
                cfg.proof_generation = true;
                cfg.preprocessor.toplevel_propagation = false;
                cfg.model_generation = false;
                cfg.dpll.interpolation_mode = alg;
                Environment env(&cfg, false);
                TermManager &m = *env.get_term_manager();
                std::vector<const Term_ *> fa, fb;
                c.make(m, fa, fb);
                std::string what = std::string(c.what) + ", mode " + std::to_string(mode) + " alg " + std::to_string(alg);
                int ga = env.new_interpolation_group(), gb = env.new_interpolation_group();
                env.set_interpolation_group(ga);
                for (const Term_ *f : fa) env.assert_formula(f);
                env.set_interpolation_group(gb);
                for (const Term_ *f : fb) env.assert_formula(f);
                ASSERT_EQ(env.check(), 0) << what;
                const Term_ *I = nullptr;
                try {
                    I = env.get_interpolant({ga});
                } catch (const Exception &e) {
                    EXPECT_EQ(e.what(), c.refusal) << what;
                    continue;
                }
                EXPECT_EQ(c.refusal, "") << what << ": an interpolant";
                const Term_ *A_ = m.true_term, *B_ = m.true_term;
                for (const Term_ *f : fa) A_ = m.make_and(A_, f);
                for (const Term_ *f : fb) B_ = m.make_and(B_, f);
                std::set<const Symbol *> syma, symb, symi;
                symbols_of(m, A_, syma);
                symbols_of(m, B_, symb);
                symbols_of(m, I, symi);
                for (const Symbol *s : symi)
                    EXPECT_TRUE(syma.count(s) && symb.count(s)) << what << ": symbol " << s->name << " not shared";
                if (!testing::Z3Batch::available()) continue;
                testing::Z3Batch z3;
                z3.add_check(m, m.make_and(A_, m.make_not(I)), "A and not I");
                z3.add_check(m, m.make_and(I, B_), "I and B");
                std::vector<std::string> bad = z3.run();
                EXPECT_TRUE(bad.empty()) << what << ": " << bad[0] << ", I = " << I->to_str();
            }
}

} // namespace
} // namespace trux
