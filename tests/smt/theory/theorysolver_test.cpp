/*
 * Checks what the theory solver base class does when a derived solver overrides nothing, and who
 * owns the objects passed around it. Optional hooks must return neutral answers, while hooks a
 * solver has to supply must throw with an exact message. The remaining tests cover copied
 * equalities, a logger shared with the caller, and the reference counts of a combination proof
 * chain, using objects that count their own destruction.
 */
#include "smt/theory/theorysolver.h"

#include "smt/dpll/dpllproof.h"
#include "smt/terms/termmanager.h"
#include "smt/theory/theoryeqpropagator.h"
#include "smt/utils/logger.h"

#include <gtest/gtest.h>

#include <functional>

namespace trux {
namespace {

// Overrides the name alone, so the tests can tell messages that carry the solver name from those
// that do not; the plain base solver puts nothing before the colon.
struct Named : TheorySolver {
    explicit Named(TermManager *m) : TheorySolver(m) {}
    const char *get_name() const override { return "euf"; }
};

// Catches only the solver's own error type; another exception escapes and fails the test. The
// fallback text matches no expected row, so a call that does not throw is reported too.
std::string message(const std::function<void()> &f)
{
    try {
        f();
    } catch (const TheorySolver::error &e) {
        return e.what();
    }
    return "<no error>";
}

TEST(TheorySolverDefaults, QuietSlotsAndThrowingSlots)
{
    TermManager tm;
    const Term_ *x = tm.make_constant(tm.make_symbol("x", tm.int_type));
    const Term_ *y = tm.make_constant(tm.make_symbol("y", tm.int_type));
    TheorySolver base(&tm);
    TheoryEq eq(x, y);
    EXPECT_TRUE(base.assume(TheoryLit(x, true)));
    EXPECT_TRUE(base.assume(&eq));
    EXPECT_TRUE(base.check(false));
    EXPECT_TRUE(base.get_next_implied() == tlit_Undef);
    EXPECT_FALSE(base.has_lemmas());
    EXPECT_EQ(base.get_model_value(x), nullptr);
    EXPECT_TRUE(base.get_stats().empty());
    EXPECT_FALSE(base.tell_atom(x).wants_values);

    Named named(&tm);
    std::vector<TheoryLit> v;
    alignas(16) char map_storage[64] = {}; // the default never touches the map
    auto &no_map = *reinterpret_cast<itp::EqItpMap *>(map_storage);
    // Each row pairs a call with its complete message. The lambdas capture locals by reference and
    // so must run inside this test.
    struct Row {
        std::function<void()> call;
        std::string text;
    } rows[] = {
        {[&] { base.retract_atom(x); }, "can't retract atom: " + x->to_shallow_str()},
        {[&] { base.get_conflict(v); }, "can't be in conflict"},
        {[&] { base.get_conflict_proof(); }, "can't produce proofs"},
        {[&] { base.get_explanation(TheoryLit(x, false), true, v); }, "can't explain"},
        {[&] { base.get_lemma(v); }, "can't generate lemmas"},
        {[&] { base.retract_lemma(nullptr); }, "can't retract lemmas"},
        {[&] { base.build_abstract_model(); }, "can't build abstract model"},
        {[&] { base.equal_in_model(x, y); },
         "can't check equality of " + x->to_shallow_str() + " and " + y->to_shallow_str()},
        {[&] { base.is_alien(x); }, "can't detect alien terms"},
        {[&] { base.get_theory_interpolant(nullptr, nullptr); }, ": interpolation not supported"},
        {[&] { named.get_theory_interpolant(nullptr, nullptr); }, "euf: interpolation not supported"},
        {[&] { named.split_mixed_proof(nullptr, nullptr, no_map); }, "euf: proof splitting not supported"},
    };
    for (const Row &r : rows) EXPECT_EQ(message(r.call), r.text);
}

TEST(TheoryEqCopy, SmallerIdFirst)
{
    TermManager tm;
    const Term_ *x = tm.make_constant(tm.make_symbol("x", tm.int_type));
    const Term_ *y = tm.make_constant(tm.make_symbol("y", tm.int_type));
    // The copy has to swap the sides for this test to mean anything, which needs x to be the older
    // term.
    ASSERT_LT(x->id, y->id);
    TheoryEq e(y, x);
    TheoryEq *c = e.new_copy();
    EXPECT_EQ(c->lhs, x);
    EXPECT_EQ(c->rhs, y);
    c->destroy();
    TheoryEq same(y, y);
    c = same.new_copy();
    EXPECT_EQ(c->lhs, y);
    c->destroy();
    std::vector<TheoryLit> v;
    // The base equality has no explanation to give: it returns false and leaves the vector as it
    // was.
    EXPECT_FALSE(e.explain(v, nullptr));
    EXPECT_TRUE(v.empty());
}

TEST(TheorySolverLogger, SharedLoggerIsNotFreed)
{
    TermManager tm;
    Logger shared;
    {
        TheorySolver s(&tm);
        s.set_logger(&shared);
        // Setting the same logger again exercises replacement, and the end of the block exercises
        // destruction; neither may free a logger that lives on the caller's stack.
        s.set_logger(&shared);
    }
    shared("EUF") << "still alive" << endlog; // the solver left it alone
}

// A chain holding the last references frees its root proof, its equalities
// and its step proofs; a proof shared with someone else survives it.
TEST(TheoryCombinationChain, ReleasesRootStepsAndEqualities)
{
    // Sits inside a TheoryProof below, so the counter moves only if the wrapper also lets go of
    // the proof it holds.
    struct Counted : proof::Proof {
        int *freed;
        explicit Counted(int *f) : freed(f) {}
        ~Counted() override { ++*freed; }
    };
    struct CountedEq : TheoryEq {
        int *freed;
        CountedEq(const Term_ *a, const Term_ *b, int *f) : TheoryEq(a, b), freed(f) {}
        ~CountedEq() override { ++*freed; }
    };
    TermManager tm;
    const Term_ *x = tm.make_constant(tm.make_symbol("x", tm.int_type));
    const Term_ *y = tm.make_constant(tm.make_symbol("y", tm.int_type));
    int proofs = 0, eqs = 0;
    // The test keeps this first reference until the end.
    auto *shared = new dpll::proof::TheoryProof(nullptr, new Counted(&proofs));
    {
        auto *k = new proof::TheoryCombinationChain(new dpll::proof::TheoryProof(nullptr, new Counted(&proofs)));
        EXPECT_EQ(k->refcount(), 1u);
        k->add_to_chain(new CountedEq(x, y, &eqs), new dpll::proof::TheoryProof(nullptr, new Counted(&proofs)));
        // The chain takes over one reference per step proof, so an extra one is needed for the
        // test to keep its own.
        shared->incref();
        k->add_to_chain(new CountedEq(y, x, &eqs), shared);
        proof::release(k);
    }
    // The root's proof and the first step's proof are gone, which makes 2; the shared one is still
    // held. Both equalities belonged to the chain alone. Releasing the last shared reference
    // brings the count to 3.
    EXPECT_EQ(proofs, 2);
    EXPECT_EQ(eqs, 2);
    EXPECT_EQ(shared->refcount(), 1u);
    proof::release(shared);
    EXPECT_EQ(proofs, 3);
}

} // namespace
} // namespace trux
