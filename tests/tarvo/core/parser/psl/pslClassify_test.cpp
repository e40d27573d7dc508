// Classification of PSL formulas: the propositional walks, the LTL and OBE
// fragments, the supported subset with its messages, and the star analyses.
#include "tarvo/core/node/psl/pslNode.h"

#include "psl_fixture.h"

namespace {

using PslClassifyTest = PslTest;

// Runs three independent walks over the same formulas: one that accepts no next operator, one that
// accepts a single level of it, and one that only searches for it.
TEST_F(PslClassifyTest, PropositionalWalks)
{
  node_ptr A = a("a"), B = a("b");
  node_ptr next_b = op(NEXT, B);
  // Puts the next operator inside a branch of a case expression, so the walks have to go through
  // the case and its closing failure node to find it.
  node_ptr cases2 = psl_node_make_case(m(), A, next_b, psl_node_make_failure(m(), "no case", 1));
  const struct {
    node_ptr e;
    // The columns do not follow from each other. With PLUS over a and next b, all three are true,
    // since PLUS is accepted whatever its operands are while the search still finds the operator.
    // Under SMALLINIT even the search answers false.
    bool prop, trans, contains_next;
  } cases[] = {
      {nullptr, true, true, false},
      {op(XOR, A, B), true, true, false},
      {op(XNOR, A, B), false, false, false},
      {op(UMINUS, A), false, false, false},
      {op(PLUS, op(OP_GLOBAL, A), B), true, true, false},  // operands not inspected
      {op(PSL_EQEQ, A, B), true, true, false},
      {op(NOT, op(PSL_TILDE, A)), true, true, false},
      {op(CONTEXT, a("m"), op(OP_FUTURE, A)), false, false, false},
      {op(PSL_ITE, op(COLON, A, B), op(AND, A, B)), true, true, false},
      {op(PSL_REPLPROP, forall(a("i"), nullptr, op(BOOLEAN)), op(OR, A, B)), true, true, false},
      {op(CONCATENATION, A, B), false, false, false},
      {br(A), false, false, false},
      // One NEXT level is transition-propositional; two are not.
      {next_b, false, true, true},
      {op(AND, A, next_b), false, true, true},
      {op(NEXT, next_b), false, false, true},
      {op(AND, A, op(NEXT, next_b)), false, false, true},
      {op(SMALLINIT, next_b), false, false, false},
      {cases2, false, true, true},
      {op(PLUS, A, next_b), true, true, true},
      {op(PSL_ITE, op(COLON, A, B), next_b), false, true, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PslNode_is_propositional(c.e), c.prop) << text(c.e);
    EXPECT_EQ(PslNode_is_trans_propositional(c.e), c.trans) << text(c.e);
    EXPECT_EQ(PslNode_propositional_contains_next(c.e), c.contains_next) << text(c.e);
  }
  // The same formula is refused by PslNode_is_propositional in the table; passing true as the
  // second argument admits its single next level.
  EXPECT_TRUE(psl_node_is_propositional(next_b, true));
}

// A formula may be in both fragments, in one or in neither. Purely propositional ones are in both,
// and mixing linear with branching operators, as in OP_NEXT over AF, leaves neither.
TEST_F(PslClassifyTest, LtlAndObeFragments)
{
  node_ptr A = a("a"), B = a("b");
  // The right side of the COLON under PSL_NEXT_EVENT is classified too: OP_GLOBAL there keeps the
  // formula linear, while EF takes it out of both fragments. Sequences, suffix implications, abort
  // and the transition operator NEXT belong to neither, and XNOR is refused even where XOR is
  // accepted.
  const struct {
    node_ptr e;
    bool ltl, obe;
  } cases[] = {
      {nullptr, true, true},
      {op(AND, A, op(EQUAL, A, num(1))), true, true},
      {op(OP_GLOBAL, op(XNOR, A, B)), false, false},
      {op(AG, op(XOR, A, B)), false, true},
      {op(AG, op(XNOR, A, B)), false, false},
      {op(EU, A, op(AX, B)), false, true},
      {op(OP_GLOBAL, op(UNTIL, A, B)), true, false},
      {op(PSL_ALWAYS, op(PSL_UNTIL_STRONG_INCL, A, op(PSL_NEVER, B))), true, false},
      {op(PSL_W, A, op(PSL_BEFORE, A, B)), true, false},
      {op(PSL_X, A, op(COLON, B)), true, false},  // the "when" part b is a leaf
      {op(PSL_NEXT_A, A, op(COLON, op(PSL_RANGE, a("l"), a("h")))), true, false},
      {op(PSL_NEXT_EVENT, A, op(COLON, nullptr, op(OP_GLOBAL, B))), true, false},
      {op(PSL_NEXT_EVENT, A, op(COLON, nullptr, op(EF, B))), false, false},
      {op(OP_NEXT, op(AF, A)), false, false},
      {op(PSL_ABORT, A, B), false, false},
      {op(PSL_WITHIN, op(COMMA, br(A), B), br(A)), false, false},
      {suffix(PSL_SUFFIX_OVERLAP, br(A), br(B), true), false, false},
      {op(PSL_ALWAYS, br(A)), false, false},
      {op(NOT, op(NEXT, A)), false, false},
      {op(CONTEXT, a("m"), op(EG, A)), false, true},
      {psl_node_make_case(m(), A, op(OP_FUTURE, B), op(TRUEEXP)), true, false},
      {op(PSL_REPLPROP, forall(a("i"), nullptr, op(BOOLEAN)), op(AF, A)), false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PslNode_is_ltl(c.e), c.ltl) << text(c.e);
    EXPECT_EQ(PslNode_is_obe(c.e), c.obe) << text(c.e);
  }
}

// Checks both the verdict and the explanation printed with it. A refusal can also be silent: the
// branching operators AG and EU give false with no output, so a null message does not mean that
// the formula is supported.
TEST_F(PslClassifyTest, SupportedSubsetAndItsMessages)
{
  // These are bracketed sequences; rows that need a plain boolean operand build it with a("a")
  // instead.
  node_ptr A = br(a("a")), B = br(a("b")), C = br(a("c"));
  const char* kWeak = "Weak suffix implications are not currently supported.";
  const char* kOperator = "PSL operator not currently supported.";
  const char* kNext = "PSL next expression contains an unsupported feature.";
  const char* kPremise = "Premise in suffix implication contains an unsupported feature.";
  const char* kSere = "PSL SERE expression contains an unsupported feature.";
  // The last argument of suffix selects the strong form when true and the weak one when false. For
  // sequences, position decides: an uncounted star is refused alone at the top but accepted after
  // another element, two such stars in a row are refused, and a count of 2 is accepted where 0 is
  // not.
  const struct {
    node_ptr e;
    bool handled;
    const char* message;  // nullptr: nothing printed
  } cases[] = {
      {op(AND, a("a"), a("b")), true, nullptr},
      {op(AG, a("a")), false, nullptr},
      {op(AND, a("a"), op(EU, a("a"), a("b"))), false, nullptr},
      {suffix(PSL_SUFFIX_OVERLAP, A, B, false), false, kWeak},
      {suffix(PSL_SUFFIX_OVERLAP, br(star(A)), B, true), false, kPremise},
      {suffix(PSL_SUFFIX_OVERLAP, B, br(rep(PSL_STAREQ, C, num(2))), true), false, kSere},
      {suffix(PSL_SUFFIX_NONOVERLAP, br(cat(A, B)), C, true), true, nullptr},
      {op(PSL_ABORT, a("f"), a("b")), false, kOperator},
      {op(PSL_WHILENOT_INCL, a("b"), A), false, kOperator},
      {op(PSL_NEXT_EVENT, a("a"), op(COLON, nullptr, op(OP_GLOBAL, a("b")))), false, kNext},
      {op(PSL_NEXT_EVENT, a("a"), op(COLON, num(2), a("b"))), true, nullptr},
      {op(PSL_X, op(PSL_ALWAYS, a("a"))), true, nullptr},
      {op(PSL_X_STRONG, op(PSL_WITHIN, op(COMMA, A, a("b")), B)), false, kOperator},
      {op(PSL_ALWAYS, br(cat(A, B))), true, nullptr},
      {op(OP_GLOBAL, op(PSL_UNTIL, a("a"), a("b"))), true, nullptr},
      // SEREs: counts, stars at and below the top, fixed-length conjuncts.
      {br(cat(br(star(A, num(0))), B)), false, kSere},
      {br(star(A, num(2))), true, nullptr},
      {br(star(A)), false, kSere},
      {br(cat(B, br(star(A)))), true, nullptr},
      {br(cat(br(star(A)), br(star(B)))), false, kSere},
      {br(rep(PSL_PLUS, A)), true, nullptr},
      {br(rep(PSL_PLUS, br(cat(A, B)))), false, kSere},
      {br(rep(PSL_STARMINUSGT, A)), false, kSere},
      {br(psl_node_make_sere_2ampersand(m(), br(cat(A, B)), br(star(C)))), false, kSere},
      {br(compound(br(cat(A, B)), AND, C)), true, nullptr},
      {br(fus(A, br(star(B)))), false, kSere},
      {br(fus(A, B)), true, nullptr},
      {br(compound(br(star(A)), OR, B)), false, kSere},
      {br(cat(C, br(compound(br(star(A)), OR, B)))), true, nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PslNode_is_handled_psl(t_.env, c.e), c.handled) << text(c.e);
    // Taken after each call, so that the text compared belongs to this row alone.
    std::string err = t_.take_err();
    if (c.message == nullptr) {
      // Also catches an accepted formula that prints something.
      EXPECT_EQ(err, "") << text(c.e);
    }
    else {
      EXPECT_NE(err.find(c.message), std::string::npos) << text(c.e) << " printed " << err;
    }
  }

  // The message quotes the refused expression.
  EXPECT_FALSE(PslNode_is_handled_psl(t_.env, suffix(PSL_SUFFIX_OVERLAP, A, B, false)));
  // Compares the complete output, so the header line, the reason and the final newline are all
  // fixed, and nothing else may be printed.
  EXPECT_EQ(t_.take_err(),
            "In PSL expression '({a} |-> {b})'\nWeak suffix implications are not currently supported.\n");
}

// A count that is not a number does not give a false verdict: the check reports an error and
// unwinds. The rows place such a count in a repetition, in the low bound of a next range and in
// the premise of a suffix implication.
TEST_F(PslClassifyTest, NonNumericCountsStop)
{
  node_ptr A = br(a("a"));
  node_ptr cases[] = {
      br(star(A, range(1, 2))),
      op(PSL_NEXT_A, a("f"), op(COLON, op(PSL_RANGE, a("l"), num(2)))),
      suffix(PSL_SUFFIX_OVERLAP, br(star(A, a("n"))), A, true),
  };
  for (node_ptr e : cases) {
    EXPECT_TRUE(t_.fails([&] { PslNode_is_handled_psl(t_.env, e); })) << text(e);
    std::string err = t_.take_err();
    // The two parts are searched separately because the expression printed between them differs
    // from row to row.
    EXPECT_NE(err.find("In expression "), std::string::npos) << err;
    EXPECT_NE(err.find("A number was expected but not found."), std::string::npos) << err;
  }
}

// Compares three properties of repetitions: whether the sequence is free of a star that may match
// nothing, of a repetition without an upper bound, and of stars altogether.
TEST_F(PslClassifyTest, StarAnalyses)
{
  node_ptr A = br(a("a")), B = br(a("b"));
  const struct {
    node_ptr r;
    // A star with count 3 is bounded but still a star, giving true, true, false. PSL_PLUS needs
    // one match but has no upper limit, giving true, false, false. A star followed by B passes the
    // first test, whereas two stars in a row fail it.
    bool emptystar_free, unbound_star_free, star_free;
  } cases[] = {
      {nullptr, true, true, true},
      {cat(A, B), true, true, true},
      {star(A), false, false, false},
      {star(A, num(3)), true, true, false},
      {rep(PSL_PLUS, A), true, false, false},
      {rep(PSL_STAREQ, A, num(2)), true, false, false},
      {cat(star(A), B), true, false, false},
      {cat(star(A), star(B)), false, false, false},
      {fus(A, star(B)), false, false, false},
      {compound(A, OR, star(B, num(1))), true, true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(psl_node_is_emptystar_free(c.r), c.emptystar_free) << text(c.r);
    EXPECT_EQ(psl_node_is_unbound_star_free(t_.env, c.r), c.unbound_star_free) << text(c.r);
    EXPECT_EQ(psl_node_is_star_free(c.r), c.star_free) << text(c.r);
  }
  // The last argument tells whether the star stands at the top of the sequence, where an uncounted
  // one is refused.
  EXPECT_TRUE(psl_node_is_handled_star(t_.env, star(A), false));
  EXPECT_FALSE(psl_node_is_handled_star(t_.env, star(A), true));
  EXPECT_FALSE(psl_node_is_handled_star(t_.env, star(nullptr, num(2)), false));  // standalone [*2]
  EXPECT_TRUE(psl_node_is_handled_star(t_.env, star(nullptr), false));
  // A null sequence is not supported, although the star analyses above accept null.
  EXPECT_FALSE(psl_node_is_handled_sere(t_.env, nullptr, true));
}

}  // namespace
