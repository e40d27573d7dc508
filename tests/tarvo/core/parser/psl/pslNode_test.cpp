// The PSL node interface: recognisers on edge shapes, SERE accessors that
// look through bracket chains, equality and pruning, identifier comparison,
// and replicator value sets with their refusals.
#include "tarvo/core/node/psl/pslNode.h"

#include "psl_fixture.h"
#include "tarvo/core/utils/ustring.h"

namespace {

using PslNodeTest = PslTest;

// A null node counts as a leaf and also passes the concatenation and fusion recognisers, although
// it is no SERE. A true answer from those two therefore does not prove that there is a node to
// take apart; the left accessor answers null for null.
TEST_F(PslNodeTest, NullAndLeafRecognisers)
{
  EXPECT_TRUE(psl_node_is_leaf(nullptr));
  EXPECT_FALSE(psl_node_is_sere(nullptr));
  EXPECT_TRUE(psl_node_sere_is_concat(nullptr));
  EXPECT_TRUE(psl_node_sere_is_fusion(nullptr));
  EXPECT_EQ(psl_node_sere_concat_get_left(nullptr), nullptr);
  EXPECT_TRUE(psl_node_is_leaf(num(1)));
  // A failure node is a leaf even though it carries a message and a number, while a DOT stays an
  // inner node even when its left side is null.
  EXPECT_TRUE(psl_node_is_leaf(psl_node_make_failure(m(), "no case", 2)));
  EXPECT_FALSE(psl_node_is_leaf(op(DOT, nullptr, a("x"))));
  EXPECT_TRUE(psl_node_is_id(op(ARRAY, a("v"), num(0))));
  EXPECT_EQ(psl_node_get_op(op(PSL_SELECT)), PSL_SELECT);
  // Separate calls of a("x") yield the same pointer. That sharing is what lets EXPECT_EQ compare
  // whole trees in these tests: the same shape means the same address.
  EXPECT_EQ(PslNode_convert_to_node_ptr(a("x")), a("x"));
}

TEST_F(PslNodeTest, SereAccessorsLookThroughBrackets)
{
  node_ptr A = br(a("a")), B = br(a("b")), C = br(a("c"));
  node_ptr ab = cat(A, B);
  EXPECT_TRUE(psl_node_sere_is_concat(br(ab)));
  // Only the brackets around the concatenation are skipped. The parts come back as A and B
  // themselves, with their own brackets still on.
  EXPECT_EQ(psl_node_sere_concat_get_left(br(ab)), A);
  EXPECT_EQ(psl_node_sere_concat_get_right(br(ab)), B);
  EXPECT_FALSE(psl_node_sere_is_concat(A));

  // Both brackets are stripped, so the result is the bare atom. At least one bracket is required
  // for a propositional SERE, but any content that is itself a SERE, such as a;b, rules it out.
  EXPECT_EQ(psl_node_sere_propositional_get_expr(br(br(a("a")))), a("a"));
  EXPECT_TRUE(psl_node_sere_is_propositional(br(br(a("a")))));
  EXPECT_FALSE(psl_node_sere_is_propositional(br(ab)));
  EXPECT_FALSE(psl_node_sere_is_propositional(a("a")));  // not wrapped
  // NEXT is what separates the two recognisers: a & next(b) passes the transition form and fails
  // the plain propositional one.
  EXPECT_TRUE(psl_node_sere_is_trans_propositional(br(op(AND, a("a"), op(NEXT, a("b"))))));
  EXPECT_FALSE(psl_node_sere_is_propositional(br(op(AND, a("a"), op(NEXT, a("b"))))));

  EXPECT_TRUE(psl_node_sere_is_or(br(br(compound(A, OR, B)))));
  EXPECT_FALSE(psl_node_sere_is_or(compound(A, AND, B)));
  EXPECT_TRUE(psl_node_sere_is_2ampersand(psl_node_make_sere_2ampersand(m(), A, B)));

  // Left-nested (a;b);c: the outer ends and the cut rebuilt right-nested.
  node_ptr abc = cat(ab, C);
  EXPECT_EQ(psl_node_sere_concat_get_leftmost(abc), A);
  EXPECT_EQ(psl_node_sere_concat_get_rightmost(cat(A, cat(B, C))), C);
  // Cutting A out of (A;B);C leaves B;C, and cutting it out of A;B leaves just B. A SERE that is
  // no concatenation has nothing left after the cut, so a caller that peels elements in a loop
  // ends on null.
  EXPECT_EQ(psl_node_sere_concat_cut_leftmost(m(), abc), cat(B, C));
  EXPECT_EQ(psl_node_sere_concat_cut_leftmost(m(), ab), B);
  EXPECT_EQ(psl_node_sere_concat_cut_leftmost(m(), A), nullptr);
}

TEST_F(PslNodeTest, Repetitions)
{
  node_ptr A = br(a("a"));
  node_ptr s = psl_node_make_sere_star(m(), A);
  EXPECT_EQ(s, star(A));
  EXPECT_TRUE(psl_node_sere_is_star(s));
  EXPECT_FALSE(psl_node_sere_is_star_count(s));
  EXPECT_EQ(psl_node_sere_star_get_starred(s), A);
  EXPECT_EQ(psl_node_sere_repeated_get_expr(br(s)), A);
  EXPECT_EQ(psl_node_sere_repeated_get_op(s), PSL_STAR);
  // A propstar is a star over a propositional SERE, also when the star is bracketed. A star over
  // {a;a} fails because of its body, and a plus over a fails because of its operator.
  EXPECT_TRUE(psl_node_is_propstar(br(s)));
  EXPECT_FALSE(psl_node_is_propstar(star(br(cat(A, A)))));
  EXPECT_FALSE(psl_node_is_propstar(rep(PSL_PLUS, A)));

  // Having a count is not enough here: 0 is accepted and 1 refused. Standalone means that nothing
  // is repeated, so star(nullptr) qualifies and the star over A does not.
  EXPECT_TRUE(psl_node_sere_is_star_count_zero(star(A, num(0))));
  EXPECT_FALSE(psl_node_sere_is_star_count_zero(star(A, num(1))));
  EXPECT_EQ(psl_node_sere_repeated_get_count(star(A, num(1))), num(1));
  EXPECT_TRUE(psl_node_sere_is_standalone_star(star(nullptr)));
  EXPECT_FALSE(psl_node_sere_is_standalone_star(s));
  EXPECT_TRUE(psl_node_sere_is_standalone_plus(rep(PSL_PLUS, nullptr)));
  EXPECT_TRUE(psl_node_sere_is_stareq(rep(PSL_STAREQ, A, num(2))));
  EXPECT_TRUE(psl_node_sere_is_starminusgt(rep(PSL_STARMINUSGT, A)));
}

TEST_F(PslNodeTest, ConcatFusionShapes)
{
  node_ptr A = br(a("a")), B = br(a("b"));
  node_ptr hole = br(op(PSL_X_STRONG, a("h")));
  // The three answers get stricter from left to right. The first accepts the shape, the second
  // also refuses strong next and strong eventually, the third also refuses a fusion below a
  // concatenation. So A;(B:A) gives true, true, false and A;hole gives true, false, false. A star
  // inside the concatenation, an AND compound and null fail all three.
  const struct {
    node_ptr sere;
    bool concat_fusion, holes_free, concat_holes_free;
  } cases[] = {
      {A, true, true, true},
      {cat(A, fus(B, A)), true, true, false},
      {cat(A, cat(B, A)), true, true, true},
      {br(fus(A, B)), true, true, true},  // a bracket around a SERE switches to the fusion rule
      {cat(A, hole), true, false, false},
      {br(op(PSL_EVENTUALLY_STRONG, a("e"))), true, false, false},
      {cat(A, star(B)), false, false, false},
      {compound(A, AND, B), false, false, false},
      {nullptr, false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(psl_node_sere_is_concat_fusion(c.sere), c.concat_fusion) << text(c.sere);
    EXPECT_EQ(psl_node_sere_is_concat_fusion_holes_free(c.sere), c.holes_free) << text(c.sere);
    EXPECT_EQ(psl_node_sere_is_concat_holes_free(c.sere), c.concat_holes_free) << text(c.sere);
  }
}

TEST_F(PslNodeTest, EqualityUpToBracketsAndPruning)
{
  node_ptr A = br(a("a")), B = br(a("b"));
  node_ptr ab = cat(A, B);
  // br(ab) and ab are different nodes, so this equality cannot be replaced by comparing pointers.
  // Brackets are ignored around a SERE only: {a;b} equals its bracketed form from either side, but
  // {a} and the bare atom a stay different.
  EXPECT_TRUE(psl_node_is_equal(br(ab), ab));
  EXPECT_TRUE(psl_node_is_equal(ab, br(br(ab))));
  EXPECT_FALSE(psl_node_is_equal(A, a("a")));
  EXPECT_FALSE(psl_node_is_equal(A, B));
  EXPECT_FALSE(psl_node_is_equal(a("a"), a("b")));
  EXPECT_FALSE(psl_node_is_equal(ab, nullptr));
  EXPECT_TRUE(psl_node_is_equal(nullptr, nullptr));

  // Removing one side of a concatenation puts the other side in place of the whole node. Removing
  // the whole tree gives null, and a tree without the target comes back as it was.
  EXPECT_EQ(psl_node_prune(m(), ab, B), A);
  EXPECT_EQ(psl_node_prune(m(), ab, A), B);
  EXPECT_EQ(psl_node_prune(m(), A, A), nullptr);
  EXPECT_EQ(psl_node_prune(m(), A, B), A);
  node_ptr C = br(a("c"));
  // C sits inside the fusion, so C:A shrinks to A first and the outer concatenation is then
  // rebuilt as (A;B);A.
  EXPECT_EQ(psl_node_prune(m(), cat(ab, fus(C, A)), C), cat(ab, A));
  // Leaves are never descended into.
  EXPECT_EQ(psl_node_prune(m(), op(PSL_ALWAYS, num(3)), A), op(PSL_ALWAYS, num(3)));
}

TEST_F(PslNodeTest, SuffixImplicationsNextAndLists)
{
  node_ptr A = br(a("a")), B = br(a("b"));
  node_ptr weak = suffix(PSL_SUFFIX_OVERLAP, A, B, false);
  node_ptr strong = suffix(PSL_SUFFIX_NONOVERLAP, A, B, true);
  EXPECT_TRUE(psl_node_is_suffix_implication_weak(weak));
  EXPECT_FALSE(psl_node_is_suffix_implication_strong(weak));
  EXPECT_TRUE(psl_node_is_suffix_implication_strong(strong));
  // The diamond operator comes from the same helper but is not counted as a suffix implication.
  EXPECT_FALSE(psl_node_is_suffix_implication(suffix(PSL_SUFFIX_DIAMOND, A, B, true)));
  EXPECT_EQ(psl_node_suffix_implication_get_premise(strong), A);
  EXPECT_EQ(psl_node_suffix_implication_get_consequence(strong), B);

  node_ptr nx = psl_node_make_extended_next(m(), PSL_NEXT_EVENT_A, a("f"), range(1, 2), a("b"));
  EXPECT_TRUE(psl_node_is_extended_next(nx));
  EXPECT_EQ(psl_node_extended_next_get_expr(nx), a("f"));
  EXPECT_EQ(psl_node_extended_next_get_when(nx), range(1, 2));
  EXPECT_EQ(psl_node_extended_next_get_condition(nx), a("b"));
  // A plain X counts as an extended next but has no repetition part, so the result of this
  // accessor has to be tested for null.
  EXPECT_EQ(psl_node_extended_next_get_when(op(PSL_X, a("f"))), nullptr);
  EXPECT_TRUE(psl_node_is_extended_next(op(PSL_X_STRONG, a("f"))));
  EXPECT_FALSE(psl_node_is_extended_next(op(PSL_ALWAYS, a("f"))));

  EXPECT_EQ(psl_node_cons_reverse(nullptr), nullptr);
  node_ptr l = psl_node_make_cons_new(m(), num(1), psl_node_make_cons_new(m(), num(2),
                                          psl_node_make_cons_new(m(), num(3), nullptr)));
  // The returned head has to replace l: it is the one that starts at 3 and the one handed to
  // free_list.
  l = psl_node_cons_reverse(l);
  EXPECT_EQ(elements(l), "3, 2, 1");
  free_list(m(), l);
  EXPECT_EQ(psl_node_make_cons(m(), num(1), nullptr), op(CONS, num(1)));

  node_ptr failure = psl_node_make_failure(m(), "case conditions are not exhaustive", 1);
  // The message and the number form a pair below the car. The number is stored as a raw integer in
  // the cdr, so it is read with NODE_TO_INT and must not be followed as a node.
  EXPECT_STREQ(UStringMgr_get_string_text((string_ptr)car(car(failure))),
               "case conditions are not exhaustive");
  EXPECT_EQ(NODE_TO_INT(cdr(car(failure))), 1);
}

TEST_F(PslNodeTest, ReplicatorValueSets)
{
  node_ptr i = a("i");
  node_ptr r = forall(i, nullptr, set({num(1), range(3, 5)}));
  EXPECT_TRUE(psl_node_is_replicator(r));
  EXPECT_EQ(psl_node_get_replicator_join_op(r), AND);
  EXPECT_EQ(psl_node_get_replicator_join_op(op(PSL_FORANY, i, op(SETIN))), OR);
  EXPECT_EQ(psl_node_get_replicator_id(r), i);
  // The values must sit under a SETIN node; a FORALL directly over a set is not recognised.
  EXPECT_FALSE(psl_node_is_replicator(op(PSL_FORALL, i, set({num(1)}))));
  EXPECT_TRUE(psl_node_is_repl_prop(op(PSL_REPLPROP, r, a("p"))));

  // Elements come out with the last written first, but a range is expanded upwards in its place:
  // {1, 3:5} gives 3, 4, 5 and then 1. BOOLEAN comes out in opposite orders alone and inside a
  // set. The range 2:2 yields the single value 2.
  const struct {
    node_ptr values;
    const char* expected;
  } cases[] = {
      {set({num(1), range(3, 5)}), "3, 4, 5, 1"},
      {set({a("a"), a("b")}), "b, a"},
      {op(BOOLEAN), "FALSE, TRUE"},
      {set({op(BOOLEAN)}), "TRUE, FALSE"},
      {set({range(2, 2), op(DOT, a("m"), a("x"))}), "m.x, 2"},
  };
  for (const auto& c : cases) {
    // The caller owns the returned list, so each round frees it once its elements have been
    // compared.
    node_ptr l = psl_node_get_replicator_normalized_value_set(t_.env, forall(i, nullptr, c.values));
    EXPECT_EQ(elements(l), c.expected);
    free_list(m(), l);
  }
}

TEST_F(PslNodeTest, ReplicatorValueSetRefusals)
{
  const struct {
    node_ptr replicator;
    const char* message;
  } cases[] = {
      {forall(a("i"), range(0, 3), set({num(1)})), "Replicator range not yet handled."},
      {forall(a("i"), nullptr, set({op(PLUS, a("a"), num(1))})),
       "expression not supported \"210\""},
      {forall(a("i"), nullptr, set({range(5, 3)})), "Range with high bound greater than low bound."},
      {forall(a("i"), nullptr, set({op(PSL_RANGE, num(1), a("n"))})),
       "must be a constant positive integer number"},
  };
  for (const auto& c : cases) {
    // The call has to unwind, so there is no list to free. Taking the error text in each round
    // keeps one row's message from satisfying the next row.
    EXPECT_TRUE(t_.fails([&] { psl_node_get_replicator_normalized_value_set(t_.env, c.replicator); }));
    EXPECT_NE(t_.take_err().find(c.message), std::string::npos) << c.message;
  }
  // Besides the message, the refused range itself is printed as 5:3.
  EXPECT_TRUE(t_.fails([&] {
    psl_node_get_replicator_normalized_value_set(t_.env, forall(a("i"), nullptr, set({range(5, 3)})));
  }));
  EXPECT_NE(t_.take_err().find("Error in: 5:3\n"), std::string::npos);
}

TEST_F(PslNodeTest, IdentifierEqualityAndContextForm)
{
  node_ptr mx = op(DOT, a("m"), a("x"));
  // Names are compared part by part: both the prefix and the index must match. A null prefix
  // equals only another null prefix, so it differs from m.x, and an atom against a DOT is simply
  // unequal, not an error.
  const struct {
    node_ptr a, b;
    bool equal;
  } cases[] = {
      {a("x"), a("x"), true},
      {a("x"), a("y"), false},
      {num(3), num(3), true},
      {mx, op(DOT, a("m"), a("x")), true},
      {mx, op(DOT, a("n"), a("x")), false},
      {op(DOT, nullptr, a("x")), op(DOT, nullptr, a("x")), true},
      {op(DOT, nullptr, a("x")), op(DOT, a("m"), a("x")), false},
      {op(ARRAY, mx, num(1)), op(ARRAY, mx, num(1)), true},
      {op(ARRAY, mx, num(1)), op(ARRAY, mx, num(2)), false},
      {a("x"), mx, false},
  };
  for (const auto& c : cases) EXPECT_EQ(psl_node_is_id_equal(c.a, c.b), c.equal) << text(c.a) << " " << text(c.b);

  EXPECT_EQ(psl_node_context_to_main_context(m(), nullptr), nullptr);
  EXPECT_EQ(psl_node_context_to_main_context(m(), a("m")), op(DOT, nullptr, a("m")));
  // The DOT with the null left side goes in at the innermost name: m.x[1] becomes ((null.m).x)[1],
  // with the index untouched. A null context stays null.
  EXPECT_EQ(psl_node_context_to_main_context(m(), op(ARRAY, mx, num(1))),
            op(ARRAY, op(DOT, op(DOT, nullptr, a("m")), a("x")), num(1)));
  EXPECT_EQ(PslNode_new_context(m(), a("m"), a("p")), op(CONTEXT, a("m"), a("p")));
}

TEST_F(PslNodeTest, NonIdentifiersStopWithInvalidCode)
{
  // The checked calls end the process, so they run in a child; the threadsafe style starts that
  // child by executing the test program anew.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  node_ptr sum = op(PLUS, a("a"), num(1));
  // Both arguments are the same node and the call still exits, so identical pointers must not be
  // taken as equal before the kind of node is checked.
  EXPECT_EXIT(psl_node_is_id_equal(sum, sum), ::testing::ExitedWithCode(4),
              "pslNode.cpp:[0-9]+:psl_node_is_id_equal: reached invalid code");
  EXPECT_EXIT(psl_node_context_to_main_context(m(), sum), ::testing::ExitedWithCode(4),
              "reached invalid code");
}

}  // namespace
