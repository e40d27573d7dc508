#include "smt/euf/eufsolver.h"

#include "smt/euf/eufproof.h"

#include "smt/terms/termmanager.h"
#include "smt/theory/iesimplifier.h"
#include "tests/smt/euf/eufreference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <random>
#include <set>

using namespace trux;
using euf::EqNode;
using euf::Solver;
using eufref::Lit;
using eufref::Reference;

namespace {

struct EufFixture : ::testing::Test {
    TermManager tm;
    const Type *S = tm.get_simple_type("S");
    const Symbol *f = tm.make_symbol("f", tm.get_function_type({S}, S));
    const Symbol *g = tm.make_symbol("g", tm.get_function_type({S, S}, S));
    const Symbol *P = tm.make_symbol("P", tm.get_function_type({S}, tm.bool_type));
    const Term_ *c(const char *n) { return tm.make_constant(tm.make_symbol(n, S)); }
    const Term_ *F(const Term_ *x) { return tm.make_uninterpreted_function(f, {x}); }
    const Term_ *G(const Term_ *x, const Term_ *y) { return tm.make_uninterpreted_function(g, {x, y}); }
    const Term_ *Pr(const Term_ *x) { return tm.make_uninterpreted_function(P, {x}); }
    const Term_ *a = c("a"), *b = c("b"), *cc = c("c"), *d = c("d");
};

TEST_F(EufFixture, TellingBuildsCurriedNodesInOrder)
{
    Solver s(tm);
    uint64_t before = s.undo_size();
    EqNode *n = s.tell_atom(G(a, b));
    // symbol g, symbol b, node b, list (b), symbol a, node a, list (a b), node g(a,b)
    EXPECT_EQ(s.undo_size() - before, 9u);
    EXPECT_EQ(n->kind, EqNode::TERM);
    EXPECT_EQ(n->right->kind, EqNode::CONS);
    EXPECT_EQ(n->right->left, s.node_of_term(a, false));
    EXPECT_EQ(n->right->right->left, s.node_of_term(b, false));
    EXPECT_EQ(n->right->right->right, &EqNode::nil_node);
    EXPECT_LT(s.node_of_term(b, false)->id, s.node_of_term(a, false)->id);
    // The symbol node of each term comes before its argument nodes.
    int sg = s.get_symbol_node(G(a, b), false)->id, sb = s.get_symbol_node(b, false)->id,
        sa = s.get_symbol_node(a, false)->id;
    EXPECT_LT(sg, sb);
    EXPECT_LT(sb, s.node_of_term(b, false)->id);
    EXPECT_LT(s.node_of_term(b, false)->id, sa);
    EXPECT_LT(sa, s.node_of_term(a, false)->id);
    EXPECT_LT(s.node_of_term(a, false)->id, n->id);
    EXPECT_EQ(s.tell_atom(G(a, b)), n);
    EXPECT_EQ(s.undo_size() - before, 10u);
    EXPECT_EQ(n->to_str().find("(TERM: "), n->to_str().find(")[") + 3 + std::to_string(n->class_id).size());
    EXPECT_EQ(EqNode::nil_node.to_str(), "");
}

// Constructed nodes are singletons; init sets only the identity of a node
// taken from the pool (its term, children, ids and kind) and leaves its
// class links as the pool handed them out.
TEST(EqNodeTest, ConstructorsMakeSingletonsAndInitSetsTheIdentity)
{
    EqNode x(3), y(4, &x, &EqNode::nil_node, EqNode::CONS);
    for (EqNode *n : {&x, &y}) {
        EXPECT_EQ(n->root, n);
        EXPECT_EQ(n->next, n);
        EXPECT_EQ(n->cong, n);
        EXPECT_EQ(n->size, 1u);
        EXPECT_EQ(n->uses, nullptr);
        EXPECT_EQ(n->use_count, 0u);
        EXPECT_EQ(n->diseqs, nullptr);
        EXPECT_EQ(n->proof_parent, nullptr);
        EXPECT_EQ(n->class_id, n->id);
    }
    EXPECT_EQ(y.left, &x);
    EXPECT_EQ(y.right, &EqNode::nil_node);
    EXPECT_EQ(x.left, nullptr);
    EXPECT_EQ(EqNode::nil_node.id, 0);
    EXPECT_EQ(EqNode::nil_node.kind, EqNode::CONS);
    EXPECT_EQ(EqNode::nil_node.root, &EqNode::nil_node);
    TermManager tm;
    const Term_ *t = tm.make_constant(tm.make_symbol("t", tm.get_simple_type("S")));
    y.next = &x; // stands for links the pool keeps
    y.init(9, t, &x, &x, EqNode::TERM);
    EXPECT_EQ(y.id, 9);
    EXPECT_EQ(y.class_id, 9);
    EXPECT_EQ(y.kind, EqNode::TERM);
    EXPECT_EQ(y.term, t);
    EXPECT_EQ(y.left, &x);
    EXPECT_EQ(y.right, &x);
    EXPECT_EQ(y.next, &x);
}

// One functor hashes every table: id pairs and node pairs (by class id) as
// the first times 2^32 plus the second, term pairs by their ids, a term by
// its id, a symbol key as itself.
TEST_F(EufFixture, HasherOfTheGraphTables)
{
    Solver::hasher h;
    EXPECT_EQ(h(Solver::IdPair(3, 5)), (uint64_t(3) << 32) + 5);
    EXPECT_EQ(h(Solver::IdPair(0, 0x7fffffff)), 0x7fffffffu);
    EXPECT_EQ(h(Solver::TermPair(a, b)), (uint64_t(a->id) << 32) + b->id);
    EXPECT_EQ(h(a), a->id);
    EqNode m(7), n(2);
    m.class_id = 11;
    EXPECT_EQ(h(Solver::NodePair(&m, &n)), (uint64_t(11) << 32) + 2);
    EXPECT_EQ(h(int64_t(-4)), static_cast<size_t>(int64_t(-4)));
}

// A new two-child node goes into its left child's class use list (term
// level, through next_left_use) and its right child's (list level, through
// next_right_use) right after the head; the first use becomes the head.
TEST_F(EufFixture, NewNodesJoinUseListsAfterTheHead)
{
    Solver s(tm);
    EqNode *na = s.tell_atom(a);
    EqNode *nb = s.tell_atom(b);
    EqNode *fa = s.tell_atom(F(a));
    EqNode *gab = s.tell_atom(G(a, b));
    EqNode *gaa = s.tell_atom(G(a, a));
    EqNode *u1 = fa->right, *u2 = gab->right, *u3 = gaa->right;
    ASSERT_EQ(u1->left, na);
    EXPECT_EQ(na->uses, u1);
    EXPECT_EQ(na->use_count, 3u);
    EXPECT_EQ(u1->next_left_use, u3);
    EXPECT_EQ(u3->next_left_use, u2);
    EXPECT_EQ(u2->next_left_use, u1);
    // The list (b) is the right child of (a b); the list (a) of (a a).
    EqNode *lb = gab->right->right;
    EXPECT_EQ(lb->left, nb);
    EXPECT_EQ(lb->uses, u2);
    EXPECT_EQ(lb->use_count, 1u);
    EXPECT_EQ(u2->next_right_use, u2);
    EXPECT_EQ(u1->right, &EqNode::nil_node);
    EXPECT_EQ(u1->next_right_use, nullptr);
    EXPECT_EQ(EqNode::nil_node.uses, nullptr);
    // Undone and made again, the nodes come back from the pool as singletons
    // with the same lists.
    s.push_checkpoint();
    s.tell_atom(G(b, a));
    s.backtrack(1);
    EXPECT_EQ(na->use_count, 3u);
    EqNode *gba = s.tell_atom(G(b, a));
    EXPECT_EQ(gba->root, gba);
    EXPECT_EQ(gba->next, gba);
    EXPECT_EQ(nb->uses, lb);
    EXPECT_EQ(lb->next_left_use, gba->right);
    EXPECT_EQ(s.node_of_term(G(b, a), false), gba);
}

TEST_F(EufFixture, CongruenceAtCreationAndUndoOfMerge)
{
    Solver s(tm);
    const Term_ *eab = tm.make_equal(a, b);
    s.tell_atom(eab);
    s.tell_atom(F(a));
    s.push_checkpoint();
    s.push_constraint(eab, true);
    EXPECT_EQ(s.get_representative(a), s.get_representative(b));
    // f(b) made after a = b joins f(a) at once.
    s.tell_atom(F(b));
    EXPECT_EQ(s.get_representative(F(a)), s.get_representative(F(b)));
    std::vector<const Term_ *> why;
    s.get_congruence_reason(F(a), F(b), why);
    EXPECT_EQ(why, std::vector<const Term_ *>{eab});
    s.backtrack(1);
    EXPECT_NE(s.get_representative(a), s.get_representative(b));
    EXPECT_EQ(s.get_representative(F(b)), nullptr);
    s.tell_atom(F(b));
    EXPECT_NE(s.get_representative(F(a)), s.get_representative(F(b)));
}

// Undoing a congruence merge whose absorbed class has no uses (f(b) is an
// argument of nothing, f(a) of g(f(a), c)), with the classes made in both
// orders: the classes and the use lists come back, and the congruence can
// be found again.
TEST_F(EufFixture, UndoOfMergeWithUsesOnOneSideOnly)
{
    for (int order = 0; order < 2; ++order) {
        SCOPED_TRACE(order);
        Solver s(tm);
        const Term_ *eab = tm.make_equal(a, b);
        if (order == 0) {
            s.tell_atom(G(F(a), cc));
            s.tell_atom(F(b));
        } else {
            s.tell_atom(F(b));
            s.tell_atom(G(F(a), cc));
        }
        s.tell_atom(eab);
        s.push_checkpoint();
        s.push_constraint(eab, true);
        EXPECT_EQ(s.get_representative(F(a)), s.get_representative(F(b)));
        s.backtrack(1);
        EXPECT_NE(s.get_representative(a), s.get_representative(b));
        EXPECT_NE(s.get_representative(F(a)), s.get_representative(F(b)));
        s.push_checkpoint();
        s.push_constraint(eab, true);
        s.tell_atom(G(F(b), cc));
        EXPECT_EQ(s.get_representative(G(F(a), cc)), s.get_representative(G(F(b), cc)));
    }
}

TEST_F(EufFixture, IteTermsAreOpaque)
{
    Solver s(tm);
    const Term_ *p = tm.make_constant(tm.make_symbol("p", tm.bool_type));
    const Term_ *i1 = tm.make_term_ite(p, a, b), *i2 = tm.make_term_ite(p, a, cc);
    const Term_ *ebc = tm.make_equal(b, cc);
    s.tell_atom(i1);
    s.tell_atom(i2);
    s.tell_atom(ebc);
    EXPECT_FALSE(s.equivalent_symbol_nodes(i1, i2));
    int64_t key = 0;
    ASSERT_TRUE(s.get_node_symbol_id(i1, key));
    EXPECT_EQ(key, -static_cast<int64_t>(i1->id));
    EXPECT_FALSE(s.get_node_symbol_id(d, key));
    s.push_constraint(ebc, true);
    EXPECT_NE(s.get_representative(i1), s.get_representative(i2));
}

// The class that joins the true (or false) class is reported member by
// member, the asserted equality atom itself included.
TEST_F(EufFixture, AssertedAtomIsAmongItsImpliedMembers)
{
    for (bool polarity : {true, false}) {
        Solver s(tm);
        const Term_ *eab = tm.make_equal(a, b);
        s.tell_atom(eab);
        s.push_constraint(eab, polarity);
        std::vector<std::pair<const Term_ *, bool>> imps;
        const Term_ *atom;
        bool neg;
        while (s.get_next_implied(atom, neg))
            imps.emplace_back(atom, neg);
        EXPECT_EQ(imps, (std::vector<std::pair<const Term_ *, bool>>{{eab, !polarity}})) << polarity;
        EXPECT_FALSE(s.get_next_implied(atom, neg));
    }
}

// Two terms asserted (dis)equal through their interface equality, in
// either argument order: one atom, which the conflict names.
TEST_F(EufFixture, InterfaceEqualityConstraintOfTwoTerms)
{
    Solver s(tm);
    s.tell_atom(a);
    s.tell_atom(b);
    s.push_constraint(b, a, false);
    ASSERT_TRUE(s.check());
    EXPECT_NE(s.get_representative(a), s.get_representative(b));
    s.push_constraint(a, b, true);
    ASSERT_FALSE(s.check());
    std::vector<const Term_ *> v;
    bool negated_first = false;
    s.get_conflict(v, negated_first);
    const Term_ *e = make_interface_equality(&tm, a, b);
    // The atom stands first, asserted false; then the same atom as the
    // reason of the equality.
    EXPECT_TRUE(negated_first);
    EXPECT_EQ(v, (std::vector<const Term_ *>{e, e}));
}

TEST_F(EufFixture, PredicateConflictPutsNegatedAtomFirst)
{
    Solver s(tm);
    const Term_ *pa = Pr(a), *pb = Pr(b), *eab = tm.make_equal(a, b);
    for (const Term_ *t : {pa, pb, eab})
        s.tell_atom(t);
    s.push_constraint(pa, true);
    s.push_constraint(eab, true);
    const Term_ *atom;
    bool neg;
    std::vector<const Term_ *> implied;
    while (s.get_next_implied(atom, neg))
        if (atom == pb && !neg)
            implied.push_back(atom);
    EXPECT_EQ(implied.size(), 1u);
    s.push_constraint(pb, false);
    ASSERT_FALSE(s.check());
    std::vector<const Term_ *> v;
    bool negated_first = false;
    s.get_conflict(v, negated_first);
    EXPECT_TRUE(negated_first);
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0], pb);
    EXPECT_EQ(std::set<const Term_ *>(v.begin() + 1, v.end()), (std::set<const Term_ *>{pa, eab}));
}

// Assertions that change nothing record nothing; a disequality between
// equal classes is a conflict naming its atom, and an equality against a
// recorded disequality is reported by unmergeable with that atom.
TEST_F(EufFixture, RedundantAssertionsAndDisequalityConflicts)
{
    const Term_ *eab = tm.make_equal(a, b), *eba2 = tm.make_equal(b, a), *ecd = tm.make_equal(cc, d);
    struct Step {
        const Term_ *atom;
        bool polarity;
    };
    struct Case {
        const char *name;
        std::vector<Step> steps;
        bool grows_on_last, consistent;
        const Term_ *conflict_atom;
    } cases[] = {
        {"same atom twice", {{eab, true}, {eab, true}}, false, true, nullptr},
        {"already equal", {{eab, true}, {eba2, true}}, false, true, nullptr},
        {"diseq of equal", {{eab, true}, {ecd, true}, {eba2, false}}, false, false, eba2},
        {"eq against diseq", {{eab, false}, {eba2, true}}, true, false, eab},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Solver s(tm);
        for (const Step &st : c.steps)
            s.tell_atom(st.atom);
        for (size_t i = 0; i + 1 < c.steps.size(); ++i)
            s.push_constraint(c.steps[i].atom, c.steps[i].polarity);
        const Step &last = c.steps.back();
        uint64_t before = s.undo_size();
        s.push_constraint(last.atom, last.polarity);
        if (!c.grows_on_last && c.consistent) {
            EXPECT_EQ(s.undo_size(), before);
        }
        EXPECT_EQ(s.check(), c.consistent);
        if (c.conflict_atom) {
            std::vector<const Term_ *> v;
            bool nf = false;
            s.get_conflict(v, nf);
            ASSERT_FALSE(v.empty());
            EXPECT_EQ(v[0], c.conflict_atom);
            EXPECT_TRUE(nf);
        }
    }
}

// p = P(a) true, q = P(b) false, then a = b: the true and the false class
// meet by congruence; the conflict names q first (asserted false), then
// the reasons of q = p.
TEST_F(EufFixture, TrueMeetsFalseByCongruence)
{
    Solver s(tm);
    const Term_ *pa = Pr(a), *pb = Pr(b), *eab = tm.make_equal(a, b);
    for (const Term_ *t : {pa, pb, eab})
        s.tell_atom(t);
    s.push_constraint(pa, true);
    s.push_constraint(pb, false);
    ASSERT_TRUE(s.check());
    s.push_constraint(eab, true);
    ASSERT_FALSE(s.check());
    std::vector<const Term_ *> v;
    bool nf = false;
    s.get_conflict(v, nf);
    EXPECT_TRUE(nf);
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0], pb);
    EXPECT_EQ(std::set<const Term_ *>(v.begin() + 1, v.end()), (std::set<const Term_ *>{pa, eab}));
}

// Congruences go to the equality propagator; the asserted pair does not.
TEST_F(EufFixture, CongruencesReachThePropagator)
{
    struct Rec : euf::EqPropagator {
        std::vector<std::pair<const Term_ *, const Term_ *>> got;
        void propagate(const Term_ *x, const Term_ *y, uint64_t) override { got.emplace_back(x, y); }
    } rec;
    Solver s(tm);
    s.set_eq_propagator(&rec);
    const Term_ *eab = tm.make_equal(a, b);
    for (const Term_ *t : {eab, F(a), F(b)})
        s.tell_atom(t);
    s.push_constraint(eab, true);
    ASSERT_EQ(rec.got.size(), 1u);
    EXPECT_EQ(std::set<const Term_ *>({rec.got[0].first, rec.got[0].second}), (std::set<const Term_ *>{F(a), F(b)}));
}

// Numerals: a class holding one is represented by it, two different ones
// in a class are a values conflict (the merge is still made), and a
// comparison of two numerals asserted false is checked by value.
struct EufNumbers : EufFixture {
    EufNumbers() { tm.simplification_enabled = false; }
    const Term_ *i(const char *n) { return tm.make_constant(tm.make_symbol(n, tm.int_type)); }
    const Term_ *x = i("x"), *y = i("y"), *z = i("z");
    const Term_ *n(int v) { return tm.make_number(v); }
};

TEST_F(EufNumbers, TwoValuesInOneClassConflict)
{
    Solver s(tm);
    s.proofs_enabled = true;
    const Term_ *x3 = tm.make_equal(x, n(3)), *z3 = tm.make_equal(z, n(3)), *x5 = tm.make_equal(x, n(5));
    for (const Term_ *t : {z3, x3, x5})
        s.tell_atom(t);
    s.push_constraint(z3, true);
    s.push_constraint(x3, true);
    // x, z and 3 in one class, larger than the class of 3 alone: still
    // represented by the numeral.
    EXPECT_EQ(s.get_representative(x), n(3));
    s.push_constraint(x5, true);
    ASSERT_FALSE(s.check());
    EXPECT_EQ(s.get_representative(n(5)), s.get_representative(n(3)));
    std::vector<const Term_ *> v;
    bool negated_first = true;
    euf::EqProof *p = s.get_conflict(v, negated_first);
    EXPECT_FALSE(negated_first);
    EXPECT_EQ(std::set<const Term_ *>(v.begin(), v.end()), (std::set<const Term_ *>{x3, x5}));
    auto *nn = dynamic_cast<euf::EqNumericNeq *>(p);
    ASSERT_NE(nn, nullptr);
    EXPECT_EQ(std::set<const Term_ *>({nn->left, nn->right}), (std::set<const Term_ *>{n(3), n(5)}));
    proof::release(p);
}

TEST_F(EufNumbers, ComparisonOfTwoNumeralsAssertedFalse)
{
    for (bool violated : {true, false}) {
        SCOPED_TRACE(violated);
        Solver s(tm);
        s.proofs_enabled = true;
        const Term_ *xv = tm.make_equal(x, n(violated ? 2 : 5)), *yv = tm.make_equal(y, n(violated ? 5 : 2));
        const Term_ *le = tm.make_leq(x, y);
        for (const Term_ *t : {xv, yv, le})
            s.tell_atom(t);
        s.push_constraint(xv, true);
        s.push_constraint(yv, true);
        s.push_constraint(le, false);
        EXPECT_EQ(s.check(), !violated);
        if (!violated)
            continue;
        std::vector<const Term_ *> v;
        bool negated_first = false;
        euf::EqProof *p = s.get_conflict(v, negated_first);
        EXPECT_TRUE(negated_first);
        ASSERT_EQ(v.size(), 3u);
        EXPECT_EQ(v[0], le);
        EXPECT_EQ(std::set<const Term_ *>(v.begin() + 1, v.end()), (std::set<const Term_ *>{xv, yv}));
        EXPECT_NE(dynamic_cast<euf::EqNumericRel *>(p), nullptr);
        proof::release(p);
    }
}

// The proof trees of explanations: a transitivity chain, a congruence with
// one proof per argument pair (null for identical arguments), the empty
// chain of a node against itself; congruences are recorded by term id.
TEST_F(EufFixture, ExplanationProofShapes)
{
    Solver s(tm);
    s.proofs_enabled = true;
    s.record_congruences = true;
    const Term_ *eab = tm.make_equal(a, b), *ebc = tm.make_equal(b, cc);
    for (const Term_ *t : {eab, ebc, F(a), F(b), G(a, cc), G(b, cc)})
        s.tell_atom(t);
    s.push_constraint(eab, true);
    s.push_constraint(ebc, true);
    std::vector<const Term_ *> why;
    euf::EqProof *p = s.get_congruence_reason(a, cc, why);
    EXPECT_EQ(std::set<const Term_ *>(why.begin(), why.end()), (std::set<const Term_ *>{eab, ebc}));
    EXPECT_NE(dynamic_cast<euf::EqTrans *>(p), nullptr);
    proof::release(p);

    why.clear();
    p = s.get_congruence_reason(F(a), F(b), why);
    EXPECT_EQ(why, std::vector<const Term_ *>{eab});
    auto *cg = dynamic_cast<euf::EqCongr *>(p);
    ASSERT_NE(cg, nullptr);
    ASSERT_EQ(cg->args.size(), 1u);
    EXPECT_NE(dynamic_cast<euf::EqHyp *>(cg->args[0]), nullptr);
    const Term_ *lo = F(a)->id < F(b)->id ? F(a) : F(b), *hi = lo == F(a) ? F(b) : F(a);
    EXPECT_EQ(s.recorded_congruences, (std::vector<std::pair<const Term_ *, const Term_ *>>{{lo, hi}}));
    proof::release(p);

    why.clear();
    p = s.get_congruence_reason(G(a, cc), G(b, cc), why);
    cg = dynamic_cast<euf::EqCongr *>(p);
    ASSERT_NE(cg, nullptr);
    ASSERT_EQ(cg->args.size(), 2u);
    EXPECT_NE(dynamic_cast<euf::EqHyp *>(cg->args[0]), nullptr);
    EXPECT_EQ(cg->args[1], nullptr);
    proof::release(p);

    why.clear();
    p = s.get_congruence_reason(a, a, why);
    auto *self = dynamic_cast<euf::EqTrans *>(p);
    ASSERT_NE(self, nullptr);
    EXPECT_TRUE(self->steps.empty());
    EXPECT_TRUE(why.empty());
    proof::release(p);
}

// Congruence steps are explained depth first, with or without proofs: the
// steps of an argument pair come before those of the next argument pair,
// and congr_without_reasons tells whether reasons were found before the
// last step. For g(f(a), f(c)) = g(f(b), f(d)) from a = b and c = d the
// steps are g, then f(a) f(b), then f(c) f(d), the last one taken after a = b.
TEST_F(EufFixture, CongruenceStepsAreRecordedDepthFirst)
{
    for (bool proofs : {false, true}) {
        SCOPED_TRACE(proofs);
        Solver s(tm);
        s.proofs_enabled = proofs;
        s.record_congruences = true;
        const Term_ *eab = tm.make_equal(a, b), *ecd = tm.make_equal(cc, d);
        const Term_ *l = G(F(a), F(cc)), *r = G(F(b), F(d));
        for (const Term_ *t : {eab, ecd, l, r})
            s.tell_atom(t);
        s.push_constraint(eab, true);
        s.push_constraint(ecd, true);
        ASSERT_EQ(s.get_representative(l), s.get_representative(r));
        std::vector<const Term_ *> why;
        euf::EqProof *p = s.get_congruence_reason(l, r, why);
        auto ordered = [](const Term_ *x, const Term_ *y) {
            return x->id < y->id ? std::make_pair(x, y) : std::make_pair(y, x);
        };
        EXPECT_EQ(s.recorded_congruences,
                  (std::vector<std::pair<const Term_ *, const Term_ *>>{
                      ordered(l, r), ordered(F(a), F(b)), ordered(F(cc), F(d))}));
        EXPECT_FALSE(s.congr_without_reasons);
        EXPECT_EQ(std::set<const Term_ *>(why.begin(), why.end()), (std::set<const Term_ *>{eab, ecd}));
        proof::release(p);
    }
}

// A predicate implied false is explained by the conflict its assertion as
// true would make, without the predicate itself.
TEST_F(EufFixture, ImpliedFalsePredicateIsExplainedWithoutItself)
{
    Solver s(tm);
    const Term_ *pa = Pr(a), *pb = Pr(b), *eab = tm.make_equal(a, b);
    for (const Term_ *t : {pa, pb, eab})
        s.tell_atom(t);
    s.push_constraint(pa, false);
    s.push_constraint(eab, true);
    uint64_t size = s.undo_size();
    std::vector<const Term_ *> v;
    bool negated_first = false;
    s.get_implied_reason(pb, true, v, negated_first);
    EXPECT_TRUE(negated_first);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0], pa);
    EXPECT_EQ(v[1], eab);
    // The temporary assertion is gone again.
    EXPECT_TRUE(s.check());
    EXPECT_EQ(s.undo_size(), size);
    // Asserted false itself, the atom stands first and on its temporary
    // edge: one occurrence goes, the last atom taking its place.
    Solver w(tm);
    w.tell_atom(pb);
    w.push_constraint(pb, false);
    negated_first = true;
    w.get_implied_reason(pb, true, v, negated_first);
    EXPECT_FALSE(negated_first);
    EXPECT_EQ(v, std::vector<const Term_ *>{pb});
}

TEST_F(EufFixture, KeepToldRetellsAtomsAfterBacktrack)
{
    Solver s(tm);
    s.keep_told = true;
    s.push_checkpoint();
    s.tell_atom(F(a));
    s.backtrack(1);
    EXPECT_EQ(s.get_stats().atoms_retold, 1u);
    EXPECT_NE(s.get_representative(F(a)), nullptr);

    Solver w(tm);
    w.keep_told = true;
    w.set_backtrack_keep_told_checkpoint_limit(5);
    w.push_checkpoint();
    w.push_checkpoint();
    w.push_checkpoint();
    w.tell_atom(G(a, b));
    w.backtrack(2);
    EXPECT_EQ(w.get_representative(G(a, b)), nullptr);
    w.push_checkpoint();
    w.push_checkpoint();
    EXPECT_NE(w.get_representative(G(a, b)), nullptr);

    Solver z(tm);
    z.keep_told = true;
    z.set_backtrack_keep_told_checkpoint_limit(5);
    for (int i = 0; i < 3; ++i)
        z.push_checkpoint();
    z.tell_atom(G(a, b));
    z.backtrack(2);
    z.set_backtrack_keep_told_checkpoint_limit(2);
    z.push_checkpoint();
    z.push_checkpoint();
    EXPECT_EQ(z.get_representative(G(a, b)), nullptr);
}

// Retracting an atom undoes everything told after it, and an atom never
// told takes the whole stack; going back to a position at or above the
// stack's size undoes nothing but makes the solver consistent again; a
// reset forgets the atoms waiting to be told again.
TEST_F(EufFixture, RetractBacktrackAtAndReset)
{
    Solver s(tm);
    const Term_ *eab = tm.make_equal(a, b);
    s.tell_atom(F(a));
    uint64_t before = s.undo_size();
    s.tell_atom(eab);
    s.tell_atom(F(b));
    s.retract_atom(eab);
    EXPECT_EQ(s.undo_size(), before);
    EXPECT_TRUE(s.has_node(F(a)));
    EXPECT_FALSE(s.has_node(eab));
    EXPECT_FALSE(s.has_node(F(b)));
    s.retract_atom(Pr(d));
    EXPECT_EQ(s.undo_size(), 0u);
    EXPECT_FALSE(s.has_node(F(a)));

    Solver u(tm);
    u.tell_atom(eab);
    u.push_constraint(eab, true);
    u.push_constraint(eab, false);
    EXPECT_FALSE(u.check());
    uint64_t size = u.undo_size();
    u.backtrack_at(size + 3);
    EXPECT_EQ(u.undo_size(), size);
    EXPECT_TRUE(u.check());

    Solver w(tm);
    w.keep_told = true;
    w.set_backtrack_keep_told_checkpoint_limit(5);
    for (int i = 0; i < 3; ++i)
        w.push_checkpoint();
    w.tell_atom(G(a, b));
    w.backtrack(2);
    w.reset();
    EXPECT_EQ(w.undo_size(), 0u);
    w.push_checkpoint();
    w.push_checkpoint();
    w.push_checkpoint();
    EXPECT_EQ(w.get_stats().atoms_retold, 0u);
    EXPECT_FALSE(w.has_node(G(a, b)));
}

// Constraints asserted at level 0 while atoms are kept and proofs are on
// are recorded on the undo stack, and the dump shows them with their
// polarity.
TEST_F(EufFixture, DumpShowsTopLevelConstraints)
{
    Solver s(tm);
    s.keep_told = true;
    s.proofs_enabled = true;
    const Term_ *eab = tm.make_equal(a, b), *pc = Pr(cc);
    s.tell_atom(eab);
    s.tell_atom(pc);
    s.push_constraint(eab, false);
    s.push_constraint(pc, true);
    testing::internal::CaptureStdout();
    s.debug_dump();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("CONSTR[" + std::to_string(eab->id) + ":0]: " + eab->to_str() + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("CONSTR[" + std::to_string(pc->id) + ":1]: " + pc->to_str() + "\n"), std::string::npos) << out;
    EXPECT_LT(out.find("CONSTR[" + std::to_string(eab->id)), out.find("CONSTR[" + std::to_string(pc->id)));
}

TEST_F(EufFixture, UndoStackCrossesChunkBoundaries)
{
    Solver s(tm);
    s.tell_atom(a);
    uint64_t base = s.undo_size();
    s.push_checkpoint();
    for (int i = 0; i < 2000; ++i)
        s.tell_atom(a);
    EXPECT_EQ(s.undo_size(), base + 2001);
    s.backtrack(1);
    EXPECT_EQ(s.undo_size(), base);
    s.push_checkpoint();
    for (int i = 0; i < 2000; ++i)
        s.tell_atom(b);
    s.backtrack(1);
    EXPECT_EQ(s.undo_size(), base);
    EXPECT_EQ(s.get_representative(b), nullptr);
}

// Random literal sequences with checkpoints and backtracking, checked after
// every step against the naive closure: consistency, the classes of every
// term, and that conflicts and implied atoms are explained by asserted
// literals that really entail them.
TEST_F(EufFixture, RandomSequencesAgreeWithNaiveClosure)
{
    std::mt19937 rng(12345);
    auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
    for (int trial = 0; trial < 1000; ++trial) {
        std::vector<const Term_ *> pool = {a, b, cc, d};
        for (int i = 0; i < 6; ++i) {
            const Term_ *x = pool[pick(pool.size())];
            pool.push_back(pick(2) ? F(x) : G(x, pool[pick(pool.size())]));
        }
        std::vector<const Term_ *> atoms;
        for (int i = 0; i < 10; ++i) {
            const Term_ *t =
                pick(4) == 0 ? Pr(pool[pick(pool.size())]) : tm.make_equal(pool[pick(pool.size())], pool[pick(pool.size())]);
            if (t->symbol->arity > 0)
                atoms.push_back(t);
        }
        Solver s(tm);
        for (const Term_ *t : atoms)
            s.tell_atom(t);
        std::vector<Lit> stack;
        std::vector<size_t> levels;
        auto polarity_of = [&](const Term_ *t, bool &pol) {
            for (const Lit &l : stack)
                if (l.atom == t) {
                    pol = l.pol;
                    return true;
                }
            return false;
        };
        auto entails = [&](std::vector<Lit> lits, Lit l) {
            lits.push_back(Lit{l.atom, !l.pol});
            Reference r(tm);
            return !r.close(lits);
        };
        for (int step = 0; step < 40; ++step) {
            unsigned op = pick(10);
            if (op < 2 || !s.check()) {
                if (!levels.empty()) {
                    s.backtrack(1);
                    stack.resize(levels.back());
                    levels.pop_back();
                } else if (!s.check()) {
                    break;
                }
            } else if (op < 4) {
                s.push_checkpoint();
                levels.push_back(stack.size());
            } else {
                Lit l{atoms[pick(atoms.size())], pick(2) == 0};
                bool pol;
                if (polarity_of(l.atom, pol))
                    continue;
                stack.push_back(l);
                s.push_constraint(l.atom, l.pol);
            }
            Reference ref(tm);
            bool ok = ref.close(stack);
            ASSERT_EQ(s.check(), ok) << "trial " << trial << " step " << step;
            if (!ok) {
                std::vector<const Term_ *> v;
                bool nf = false;
                s.get_conflict(v, nf);
                std::vector<Lit> core;
                for (size_t i = 0; i < v.size(); ++i) {
                    bool pol;
                    ASSERT_TRUE(polarity_of(v[i], pol)) << "trial " << trial;
                    EXPECT_EQ(pol, !(i == 0 && nf)) << "trial " << trial << " atom " << i;
                    core.push_back(Lit{v[i], pol});
                }
                Reference r(tm);
                EXPECT_FALSE(r.close(core)) << "conflict not explained, trial " << trial << " step " << step;
                continue;
            }
            for (size_t i = 0; i < pool.size(); ++i)
                for (size_t j = i + 1; j < pool.size(); ++j) {
                    bool cc_same = s.get_representative(pool[i]) == s.get_representative(pool[j]);
                    bool ref_same = ref.index.count(pool[i]) && ref.index.count(pool[j]) && ref.same(pool[i], pool[j]);
                    if (ref.index.count(pool[i]) && ref.index.count(pool[j])) {
                        ASSERT_EQ(cc_same, ref_same) << "trial " << trial << " step " << step;
                    }
                }
            std::vector<std::pair<const Term_ *, bool>> imps;
            const Term_ *atom;
            bool neg;
            while (s.get_next_implied(atom, neg))
                imps.emplace_back(atom, neg);
            for (auto &[t, n] : imps) {
                Lit l{t, !n};
                ASSERT_TRUE(entails(stack, l)) << "wrong implication, trial " << trial;
                bool pol;
                if (polarity_of(t, pol))
                    continue; // the caller drops atoms it has assigned already
                std::vector<const Term_ *> v;
                bool nf = false;
                s.get_implied_reason(t, n, v, nf);
                std::vector<Lit> why;
                for (size_t i = 0; i < v.size(); ++i) {
                    bool pol;
                    ASSERT_TRUE(polarity_of(v[i], pol)) << "trial " << trial;
                    EXPECT_EQ(pol, !(i == 0 && nf)) << "trial " << trial;
                    why.push_back(Lit{v[i], pol});
                }
                EXPECT_TRUE(entails(why, l)) << "implication not explained, trial " << trial << " step " << step;
            }
        }
    }
}


// One solver over many rounds: each round tells new terms inside a
// checkpoint, asserts and backtracks at random, and is undone as a whole, so
// the signature table keeps entries of moved signatures and of deleted nodes
// whose memory is handed to later nodes, and grows past them. The classes of
// every pair of terms and the consistency must stay those of the naive
// closure.
TEST_F(EufFixture, LongLivedSolverKeepsCongruencesAcrossRounds)
{
    std::mt19937 rng(777);
    auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
    Solver s(tm);
    std::vector<const Term_ *> consts;
    for (int i = 0; i < 12; ++i)
        consts.push_back(c(("k" + std::to_string(i)).c_str()));
    for (int round = 0; round < 300; ++round) {
        std::vector<const Term_ *> pool(consts.begin(), consts.begin() + 4 + pick(8));
        for (int i = 0; i < 10; ++i) {
            const Term_ *x = pool[pick(pool.size())];
            pool.push_back(pick(3) == 0 ? F(x) : G(x, pool[pick(pool.size())]));
        }
        std::vector<const Term_ *> atoms;
        for (int i = 0; i < 14; ++i)
            atoms.push_back(tm.make_equal(pool[pick(pool.size())], pool[pick(pool.size())]));
        s.push_checkpoint();
        for (const Term_ *t : atoms)
            if (t->symbol->arity > 0)
                s.tell_atom(t);
        std::vector<Lit> stack;
        std::vector<size_t> levels;
        for (int step = 0; step < 30; ++step) {
            unsigned op = pick(8);
            if (op < 2 || !s.check()) {
                if (levels.empty())
                    break;
                s.backtrack(1);
                stack.resize(levels.back());
                levels.pop_back();
            } else if (op < 4) {
                s.push_checkpoint();
                levels.push_back(stack.size());
            } else {
                const Term_ *t = atoms[pick(atoms.size())];
                if (t->symbol->arity == 0)
                    continue;
                Lit l{t, pick(3) != 0};
                stack.push_back(l);
                s.push_constraint(l.atom, l.pol);
            }
            Reference ref(tm);
            bool ok = ref.close(stack);
            ASSERT_EQ(s.check(), ok) << "round " << round << " step " << step;
            if (!ok)
                continue;
            for (size_t i = 0; i < pool.size(); ++i)
                for (size_t j = i + 1; j < pool.size(); ++j) {
                    if (ref.index.count(pool[i]) && ref.index.count(pool[j])) {
                        ASSERT_EQ(s.get_representative(pool[i]) == s.get_representative(pool[j]),
                                  ref.same(pool[i], pool[j]))
                            << "round " << round << " step " << step;
                    }
                }
        }
        s.backtrack(levels.size() + 1);
    }
    EXPECT_GT(s.get_stats().nodes_deleted, 1000u);
}


// The class list matches the nodes the solver holds, in increasing term id,
// each class once: whether the solver knows few of the manager's terms (it
// sorts its own list of told terms) or most of them (it walks the id
// range), and after nodes were undone and told again.
TEST_F(EufFixture, AllRepresentativesFollowToldAndUndoneNodes)
{
    std::vector<const Term_ *> pool;
    for (int i = 0; i < 400; ++i)
        pool.push_back(c(("k" + std::to_string(i)).c_str()));
    auto expected = [&](Solver &s) {
        std::vector<const Term_ *> all = pool, out;
        for (const Term_ *t : {tm.true_term, tm.false_term, a, b, cc, d, F(a), F(b), G(a, b), G(b, cc)})
            all.push_back(t);
        std::sort(all.begin(), all.end(), [](const Term_ *x, const Term_ *y) { return x->id < y->id; });
        all.erase(std::unique(all.begin(), all.end()), all.end());
        for (const Term_ *t : all)
            if (s.has_node(t) && s.get_representative(t) == t)
                out.push_back(t);
        return out;
    };
    for (size_t told : {size_t{3}, pool.size()}) {
        Solver s(tm);
        for (size_t i = 0; i < told; ++i)
            s.tell_atom(pool[pool.size() - 1 - i]);
        s.tell_atom(G(a, b));
        std::vector<const Term_ *> reps;
        s.get_all_representatives(reps);
        EXPECT_EQ(reps, expected(s)) << told;
        s.push_checkpoint();
        s.tell_atom(F(b));
        s.tell_atom(G(b, cc));
        s.tell_atom(tm.make_equal(a, b));
        s.push_constraint(tm.make_equal(a, b), true);
        s.get_all_representatives(reps);
        EXPECT_EQ(reps, expected(s)) << told;
        s.backtrack(1);
        s.get_all_representatives(reps);
        EXPECT_EQ(reps, expected(s)) << told;
        // Undone nodes told again are listed once.
        s.tell_atom(F(b));
        s.tell_atom(d);
        s.get_all_representatives(reps);
        EXPECT_EQ(reps, expected(s)) << told;
        EXPECT_TRUE(s.has_node(F(b)));
    }
}

} // namespace

// Asking whether two classes could merge fills the conflict record but is
// no assertion: the solver stays consistent. Terms without nodes are never
// unmergeable.
TEST_F(EufFixture, UnmergeableTermsIsAQuery)
{
    const Term_ *eab = tm.make_equal(a, b);
    Solver s(tm);
    s.tell_atom(eab);
    s.push_constraint(eab, false);
    ASSERT_TRUE(s.check());
    EXPECT_TRUE(s.unmergeable_terms(a, b));
    EXPECT_TRUE(s.unmergeable_terms(b, a));
    EXPECT_TRUE(s.check());
    EXPECT_FALSE(s.unmergeable_terms(a, a));
    EXPECT_FALSE(s.unmergeable_terms(a, d));
    EXPECT_TRUE(s.check());
}
