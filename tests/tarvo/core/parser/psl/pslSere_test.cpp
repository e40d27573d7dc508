// SERE elimination: each rewriting pass on the shapes it is meant for, and
// whole properties rewritten into the LTL operators of the linear-time
// conversion. Trees are shared nodes, so results are compared by pointer
// and printed when they differ.
#include "tarvo/core/parser/psl/pslSere.h"

#include "psl_fixture.h"

namespace {

// The builders give shared nodes, so a tree built twice from the same calls is one pointer.
// Upper-case letters are bracketed SERE elements, while a("a") is the bare boolean; swapping one
// for the other gives a different tree and a failed comparison.
class PslSereTest : public PslTest {
 protected:
  TarvoEnv_ptr env() const { return t_.env; }
  node_ptr A() const { return br(a("a")); }
  node_ptr B() const { return br(a("b")); }
  node_ptr C() const { return br(a("c")); }
  node_ptr D() const { return br(a("d")); }
  // The constants are bare, so a step of a SERE has to be written br(T()) or br(F()).
  node_ptr T() const { return op(TRUEEXP); }
  node_ptr F() const { return op(FALSEEXP); }
  node_ptr plus(node_ptr r) const { return rep(PSL_PLUS, r); }
  node_ptr And(node_ptr l, node_ptr r) const { return op(AND, l, r); }
  node_ptr Or(node_ptr l, node_ptr r) const { return op(OR, l, r); }
  node_ptr Not(node_ptr e) const { return op(NOT, e); }
  node_ptr Xs(node_ptr e) const { return op(PSL_X_STRONG, e); }
  node_ptr Us(node_ptr l, node_ptr r) const { return op(PSL_UNTIL_STRONG, l, r); }
  // Without an operand this is the hole left by a standalone repetition; the continuation later
  // becomes its operand.
  node_ptr Ev(node_ptr e = nullptr) const { return op(PSL_EVENTUALLY_STRONG, e); }
  node_ptr sor(node_ptr r, node_ptr s) const { return compound(r, OR, s); }
  node_ptr sand(node_ptr r, node_ptr s) const { return compound(r, AND, s); }
  node_ptr s2and(node_ptr r, node_ptr s) const { return compound(r, PSL_2AMPERSAND, s); }
  // {r}|->f and {r}|=>f in their strong form.
  node_ptr overlap(node_ptr r, node_ptr f) const { return suffix(PSL_SUFFIX_OVERLAP, r, f, true); }
  node_ptr nonoverlap(node_ptr r, node_ptr f) const { return suffix(PSL_SUFFIX_NONOVERLAP, r, f, true); }

  node_ptr remove_sere(node_ptr p) const { return PslNode_remove_sere(env(), p); }

  // Either side may be null, since a pass can remove the whole tree. The message is built just
  // when the comparison fails.
  void expect_tree(node_ptr got, node_ptr want, const std::string& what) const
  {
    EXPECT_EQ(got, want) << what << "\n  got:  " << (got ? text(got) : "NULL")
                         << "\n  want: " << (want ? text(want) : "NULL");
  }
};

struct Case {
  const char* what;
  node_ptr in;
  node_ptr want;
};

// A count n gives n copies joined to the right, so [*3] becomes a;(a;a). A missing body stands for
// one step of true. A count of 0 has no copy to write and a non-number has no known length, so
// both are returned untouched.
TEST_F(PslSereTest, StarCountsExpandRightNested)
{
  const Case cases[] = {
      {"{a[*3]}", br(star(A(), num(3))), cat(A(), cat(A(), A()))},
      {"{a[*1]}", br(star(A(), num(1))), A()},
      {"[*2]", star(nullptr, num(2)), cat(br(T()), br(T()))},
      {"{a[*0]} stays", star(A(), num(0)), star(A(), num(0))},
      {"uncounted star stays", star(A()), star(A())},
      {"count inside a concatenation", br(cat(B(), star(br(A()), num(2)))), cat(B(), cat(br(A()), br(A())))},
      {"non-number count stays", star(A(), a("n")), star(A(), a("n"))},
  };
  for (const Case& c : cases) expect_tree(psl_node_sere_remove_star_count(env(), c.in), c.want, c.what);
}

// A star matches nothing or at least one step, so in general it splits into two alternatives: the
// neighbour alone, or a hole next to the neighbour. The hole for a[*] is "a until a", whose right
// operand takes what follows later on.
TEST_F(PslSereTest, StarsBecomeHoles)
{
  node_ptr aHole = br(Us(a("a"), a("a")));
  node_ptr anyHole = br(Ev());
  struct StarCase {
    const char* what;
    node_ptr in;
    // At the top nothing follows, so a trailing star can match nothing and be dropped. Below the
    // top something may still be joined on, so both alternatives have to be kept.
    bool top;
    node_ptr want;
  };
  const StarCase cases[] = {
      {"trailing star dropped at top", cat(B(), star(A())), true, B()},
      {"several trailing stars", cat(B(), cat(star(A()), star(nullptr))), true, B()},
      {"lone star at top", star(A()), true, nullptr},
      {"trailing star below top", cat(B(), star(A())), false, sor(B(), cat(B(), aHole))},
      {"leading star", cat(star(A()), B()), true, sor(B(), cat(aHole, B()))},
      {"leading standalone star", cat(star(nullptr), B()), true, sor(B(), cat(anyHole, B()))},
      {"trailing standalone star below top", cat(B(), star(nullptr)), false, sor(B(), cat(B(), anyHole))},
      {"star over a double bracket", cat(star(br(A())), B()), true, sor(B(), cat(aHole, B()))},
      {"no star", cat(A(), B()), true, cat(A(), B())},
  };
  for (const StarCase& c : cases) {
    bool changed = false;
    expect_tree(psl_node_sere_remove_star(env(), c.in, c.top, &changed), c.want, c.what);
    // The flag must agree with pointer identity: an untouched tree comes back as the same node
    // with the flag still false, as in the last row.
    EXPECT_EQ(changed, c.in != c.want) << c.what;
  }

  // In a compound a side that vanishes leaves the other alone.
  bool changed = false;
  expect_tree(psl_node_sere_remove_star(env(), sand(star(A()), cat(C(), B())), true, &changed), cat(C(), B()),
              "vanished conjunct");
  EXPECT_TRUE(changed);
}

// A plus takes at least one step, so unlike the star it adds no alternative without it. A trailing
// [+] at the top needs just one step of true, but with something after it the length matters and
// it becomes an open hole.
TEST_F(PslSereTest, PlusRepetitions)
{
  const Case cases[] = {
      {"b[+] at top", plus(B()), br(Us(a("b"), a("b")))},
      {"[+] at top", plus(nullptr), br(T())},
      {"trailing [+]", cat(B(), plus(nullptr)), cat(B(), br(T()))},
      {"inner [+]", cat(plus(nullptr), B()), cat(br(Ev()), B())},
      {"middle b[+]", cat(A(), cat(plus(B()), C())), cat(A(), cat(br(Us(a("b"), a("b"))), C()))},
  };
  for (const Case& c : cases) expect_tree(psl_node_sere_remove_plus(env(), c.in, true), c.want, c.what);
}

// An implication turns into "no premise match, or the premise joined to the consequence". The join
// is a fusion for |->, which shares the last premise step, and a concatenation for |=>, which
// starts one step later.
TEST_F(PslSereTest, SuffixImplicationsBecomeDisjunctions)
{
  expect_tree(psl_node_remove_suffix_implication(env(), overlap(A(), C())), Or(Not(A()), fus(A(), C())), "|->");
  expect_tree(psl_node_remove_suffix_implication(env(), nonoverlap(br(cat(A(), B())), C())),
              Or(Not(br(cat(A(), B()))), cat(br(cat(A(), B())), C())), "|=>");
  // A premise disjunction splits the implication: every alternative's
  // matches end on one step.
  expect_tree(psl_node_remove_suffix_implication(env(), nonoverlap(br(sor(A(), cat(A(), B()))), C())),
              And(Or(Not(A()), cat(A(), C())), Or(Not(cat(A(), B())), cat(cat(A(), B()), C()))), "{a | a;b} |=> c");
  // A formula consequence is wrapped as an element; nested implications too.
  node_ptr inner = overlap(B(), C());
  // The inner implication is rewritten first and then bracketed, because the right side of a
  // concatenation must be a SERE element. The enclosing operator is kept.
  expect_tree(psl_node_remove_suffix_implication(env(), op(PSL_ALWAYS, nonoverlap(A(), inner))),
              op(PSL_ALWAYS, Or(Not(A()), cat(A(), br(Or(Not(B()), fus(B(), C())))))), "nested");
}

// Both operators pair the sides step by step from the start. With & the rest of the longer side is
// carried over unchanged; with && the lengths must agree, and a leftover step turns into false.
TEST_F(PslSereTest, ConjunctionsOfSeres)
{
  const Case amp[] = {
      {"a & c", sand(A(), C()), br(And(a("a"), a("c")))},
      {"{a;b} & {c}", br(sand(br(cat(A(), B())), br(C()))), br(cat(br(And(a("a"), a("c"))), B()))},
      {"{c} & {a;b}", sand(C(), cat(A(), B())), cat(br(And(a("c"), a("a"))), B())},
      {"{a;b} & {c;d}", sand(cat(A(), B()), cat(C(), D())), cat(br(And(a("a"), a("c"))), br(And(a("b"), a("d"))))},
      {"{a;b;c} & {d}", sand(cat(A(), cat(B(), C())), D()), cat(br(And(a("a"), a("d"))), cat(B(), C()))},
  };
  // Operand order is part of the expected tree: {c} & {a;b} must give c & a, not a & c, or the
  // pointers differ.
  for (const Case& c : amp) {
    bool changed = false;
    expect_tree(psl_node_sere_remove_ampersand(env(), c.in, &changed), c.want, c.what);
    EXPECT_TRUE(changed) << c.what;
  }

  // False appears where one side is on its last element and the other is not. For {a;b;c} && {c;d}
  // the first steps merge to a & c, then b;c meets the lone d and the remainder becomes false. For
  // {a;b} && {c} this happens at once, so no merged step is left.
  const Case amp2[] = {
      {"a && c", s2and(A(), C()), br(And(a("a"), a("c")))},
      {"{a;b} && {c}", br(s2and(br(cat(A(), B())), br(C()))), br(br(F()))},
      {"{a;b} && {c;d}", s2and(cat(A(), B()), cat(C(), D())), cat(br(And(a("a"), a("c"))), br(And(a("b"), a("d"))))},
      {"{a;b;c} && {c;d}: mismatch later", s2and(cat(A(), cat(B(), C())), cat(C(), D())),
       cat(br(And(a("a"), a("c"))), br(F()))},
  };
  for (const Case& c : amp2) {
    bool changed = false;
    expect_tree(psl_node_sere_remove_2ampersand(env(), c.in, &changed), c.want, c.what);
    EXPECT_TRUE(changed) << c.what;
  }

  // A side with a hole is left for later; nothing reported.
  node_ptr holed = sand(cat(br(Ev()), B()), C());
  bool changed = false;
  EXPECT_EQ(psl_node_sere_remove_ampersand(env(), holed, &changed), holed);
  EXPECT_FALSE(changed);
}

TEST_F(PslSereTest, BareFalseSideOfLengthMatchingAndIsImpossible)
{
  // The statement ends the process, so it runs in a child; the test checks exit code 4 and the
  // text on the error stream.
  EXPECT_EXIT(
      {
        bool changed = false;
        psl_node_sere_remove_2ampersand(env(), s2and(F(), A()), &changed);
      },
      ::testing::ExitedWithCode(4), "pslConv.*reached invalid code");
}

// The last element on the left and the first on the right share one step, so lengths m and n give
// m + n - 1: {a;b} : {c;d} has three steps, a, then b & c, then d.
TEST_F(PslSereTest, Fusion)
{
  const Case cases[] = {
      {"a : c", fus(A(), C()), br(And(a("a"), a("c")))},
      {"a : {c;d}", fus(A(), cat(C(), D())), cat(br(And(a("a"), a("c"))), D())},
      {"{a;b} : c", fus(cat(A(), B()), C()), cat(A(), br(And(a("b"), a("c"))))},
      {"{a;b} : {c;d}", br(fus(br(cat(A(), B())), br(cat(C(), D())))),
       br(cat(A(), cat(br(And(a("b"), a("c"))), D())))},
      // The first a is the one kept: only the last element is fused.
      {"{a;b;a} : c", fus(cat(A(), cat(B(), A())), C()), cat(cat(A(), B()), br(And(a("a"), a("c"))))},
      {"{a;b;a} : {a;b}", fus(cat(A(), cat(B(), A())), cat(A(), B())),
       cat(cat(A(), B()), cat(br(And(a("a"), a("a"))), B()))},
  };
  // In {a;b;a} the first and last elements are the same shared node, so the one to fuse must be
  // found by its position and not by its pointer.
  for (const Case& c : cases) {
    bool changed = false;
    expect_tree(psl_node_sere_remove_fusion(env(), c.in, &changed), c.want, c.what);
    EXPECT_TRUE(changed) << c.what;
  }
  node_ptr holed = fus(br(Ev()), C());
  bool changed = false;
  EXPECT_EQ(psl_node_sere_remove_fusion(env(), holed, &changed), holed);
  EXPECT_FALSE(changed);
}

// A call moves out one disjunction per node. In {a|b};{c|d} the left one goes first and c|d stays
// inside both branches, so reaching a full distribution takes repeated calls until the flag stays
// false.
TEST_F(PslSereTest, DisjunctionsMoveOutwards)
{
  const Case cases[] = {
      {"{{a}|{b}};c", cat(br(sor(A(), B())), C()), sor(cat(A(), C()), cat(B(), C()))},
      {"c:{a|b}", fus(C(), sor(A(), B())), sor(fus(C(), A()), fus(C(), B()))},
      {"c && {a|b}", s2and(C(), sor(A(), B())), sor(s2and(C(), A()), s2and(C(), B()))},
      {"one per node, left first", cat(sor(A(), B()), sor(C(), D())),
       sor(cat(A(), sor(C(), D())), cat(B(), sor(C(), D())))},
      {"below another node", Not(cat(A(), sor(B(), C()))), Not(sor(cat(A(), B()), cat(A(), C())))},
  };
  for (const Case& c : cases) {
    bool changed = false;
    expect_tree(psl_node_sere_distrib_disj(env(), c.in, &changed), c.want, c.what);
    EXPECT_TRUE(changed) << c.what;
  }
  bool changed = false;
  EXPECT_EQ(psl_node_sere_distrib_disj(env(), cat(A(), B()), &changed), cat(A(), B()));
  EXPECT_FALSE(changed);
}

// The last argument is the continuation, required on the step where the element ends. A
// concatenation puts its right side under a strong next before passing it on; a fusion passes it
// without one, so a:b;c gives a & (b & X c).
TEST_F(PslSereTest, ChainsAndHoles)
{
  node_ptr a_ = a("a"), b_ = a("b"), c_ = a("c");
  expect_tree(psl_node_sere_concat_fusion2ltl(env(), br(cat(cat(A(), B()), C())), nullptr),
              And(a_, Xs(And(b_, Xs(c_)))), "{a;b;c}");
  expect_tree(psl_node_sere_concat_fusion2ltl(env(), cat(fus(A(), B()), C()), nullptr),
              And(a_, And(b_, Xs(c_))), "{a:b;c}");
  expect_tree(psl_node_sere_concat_fusion2ltl(env(), A(), c_), And(a_, c_), "element with continuation");
  // The continuation joins the right operand of the until, so b is required one step after the
  // last a of the run.
  expect_tree(psl_node_sere_concat_fusion2ltl(env(), cat(br(Us(a_, a_)), B()), nullptr),
              Us(a_, And(a_, Xs(b_))), "hole takes the continuation");

  // The flag is shared by the three calls below and is set but not cleared, so the two that change
  // nothing must come first: one has no hole, the other has nothing to insert.
  bool changed = false;
  EXPECT_EQ(psl_node_insert_inside_holes(env(), And(a_, b_), c_, &changed), And(a_, b_));
  EXPECT_EQ(psl_node_insert_inside_holes(env(), Ev(), nullptr, &changed), Ev());
  EXPECT_FALSE(changed);
  EXPECT_EQ(psl_node_insert_inside_holes(env(), Ev(), c_, &changed), Ev(c_));
  EXPECT_TRUE(changed);

  expect_tree(psl_node_sere_remove_disj(env(), sor(cat(A(), B()), C())), Or(And(a_, Xs(b_)), c_), "disjunction");
  expect_tree(psl_node_sere_remove_disj(env(), op(PSL_ALWAYS, br(br(A())))), op(PSL_ALWAYS, a_), "bracket chain");
}

// These rows run the passes together. For {a[*];b} the star gives b | hole;b, and the chain
// translation then fills the hole: b | (a U (a & X b)).
TEST_F(PslSereTest, WholePropertiesBecomeLtl)
{
  node_ptr a_ = a("a"), b_ = a("b"), c_ = a("c"), d_ = a("d");
  // Strong operators keep the length requirement visible: {b;[+]} ends in X true, which still
  // demands a second step. In the && row the lengths differ, so the consequence shrinks to plain
  // false.
  const Case cases[] = {
      {"{a;b;c}", br(cat(A(), cat(B(), C()))), And(a_, Xs(And(b_, Xs(c_))))},
      {"{b;a[*]}", br(cat(B(), star(A()))), b_},
      {"{a[*];b}", br(cat(star(A()), B())), Or(b_, Us(a_, And(a_, Xs(b_))))},
      {"{[*];b}", br(cat(star(nullptr), B())), Or(b_, Ev(Xs(b_)))},
      {"{a;b[+];c}", br(cat(A(), cat(plus(B()), C()))), And(a_, Xs(Us(b_, And(b_, Xs(c_)))))},
      {"{b[+]}", br(plus(B())), Us(b_, b_)},
      {"{b;[+]}", br(cat(B(), plus(nullptr))), And(b_, Xs(T()))},
      {"{a[*2];b}", br(cat(star(A(), num(2)), B())), And(a_, Xs(And(a_, Xs(b_))))},
      {"{a} |-> {c}!", overlap(A(), C()), Or(Not(a_), And(a_, c_))},
      {"{a;b} |=> {c}!", nonoverlap(br(cat(A(), B())), C()),
       Or(Not(And(a_, Xs(b_))), And(a_, Xs(And(b_, Xs(c_)))))},
      {"{b} |-> {{c;a} && {d}}!", overlap(B(), br(s2and(br(cat(C(), A())), br(D())))),
       Or(Not(b_), And(b_, op(FALSEEXP)))},
      {"{{a;b} & {c}}", br(sand(br(cat(A(), B())), br(C()))), And(And(a_, c_), Xs(b_))},
      {"{{a;b} : {c;d}}", br(fus(br(cat(A(), B())), br(cat(C(), D())))),
       And(a_, Xs(And(And(b_, c_), Xs(d_))))},
      {"{{a}|{b}};c", br(cat(br(sor(A(), B())), C())), Or(And(a_, Xs(c_)), And(b_, Xs(c_)))},
      // A conjunction in the premise and a star in the consequence: the star
      // gives a disjunction that is distributed over the fusion; the branch
      // with a hole keeps its fusion, which the chain translation treats as
      // the same step (the hole starts on the premise's last step).
      {"{a & {b;c}} |-> {d[*];c}!", overlap(br(sand(A(), br(cat(B(), C())))), br(cat(star(D()), C()))),
       Or(Not(And(And(a_, b_), Xs(c_))),
          Or(And(And(a_, b_), Xs(And(c_, c_))), And(And(a_, b_), Xs(And(c_, Us(d_, And(d_, Xs(c_))))))))},
      {"LTL around a SERE", op(PSL_ALWAYS, br(cat(A(), B()))), op(PSL_ALWAYS, And(a_, Xs(b_)))},
  };
  for (const Case& c : cases) expect_tree(remove_sere(c.in), c.want, c.what);
}

}  // namespace

namespace {

// Brute-force oracle: a SERE property holds on a finite word when a match of
// it starts at step 0 and ends within the word (the strong reading); the
// rewritten formula is evaluated with strong next and until on the same word.
// Letters are bit sets over the atoms a, b, c.
class PslSereOracleTest : public PslSereTest {
 protected:
  using Word = std::vector<unsigned>;

  // Evaluates a boolean on one letter. Temporal or SERE nodes are reported as failures, so a
  // rewriting that leaves one behind cannot pass unnoticed.
  bool prop(node_ptr e, unsigned letter) const
  {
    switch (node_get_type(e)) {
      case TRUEEXP: return true;
      case FALSEEXP: return false;
      case ATOM: return (letter & atom_bit(e)) != 0;
      case AND: return prop(car(e), letter) && prop(cdr(e), letter);
      case OR: return prop(car(e), letter) || prop(cdr(e), letter);
      case NOT: return !prop(car(e), letter);
      default: ADD_FAILURE() << "not propositional: " << text(e); return false;
    }
  }
  // Atoms are told apart by pointer, and whatever is neither a nor b gets bit 4. Trees for this
  // oracle must therefore use no atom beyond a, b and c.
  unsigned atom_bit(node_ptr e) const { return e == a("a") ? 1 : e == a("b") ? 2 : 4; }

  // End positions (as a bit mask) of the matches of r starting at i.
  unsigned ends(node_ptr r, const Word& w, unsigned i) const
  {
    const unsigned n = (unsigned)w.size();
    auto each = [](unsigned mask, auto f) {
      for (unsigned j = 0; j < 32; ++j)
        if (mask & (1u << j)) f(j);
    };
    unsigned res = 0;
    switch (node_get_type(r)) {
      case PSL_SEREBRACKETS:
        // Brackets hold either a nested SERE, which is transparent here, or a boolean, which
        // consumes exactly one letter and so cannot match at the end of the word.
        if (psl_node_is_sere(car(r))) return ends(car(r), w, i);
        return i < n && prop(car(r), w[i]) ? 1u << (i + 1) : 0;
      case PSL_SERECONCAT:
        each(ends(car(r), w, i), [&](unsigned j) { res |= ends(cdr(r), w, j); });
        return res;
      case PSL_SEREFUSION:
        each(ends(car(r), w, i), [&](unsigned j) {
          // The right side starts on the last step of the left match, j - 1. An empty left match
          // has no last step to share and is skipped, which also keeps j - 1 from wrapping at 0.
          if (j > i) res |= ends(cdr(r), w, j - 1);
        });
        return res;
      case PSL_SERECOMPOUND: {
        const unsigned l = ends(car(car(r)), w, i), s = ends(cdr(car(r)), w, i);
        switch (node_get_type(car(r))) {
          case OR: return l | s;
          case PSL_2AMPERSAND: return l & s;
          default:  // "&": the longer of two matches
            each(l, [&](unsigned j) { each(s, [&](unsigned k) { res |= 1u << (j > k ? j : k); }); });
            return res;
        }
      }
      case PSL_SEREREPEATED: {
        node_ptr body = car(car(r)) != nullptr ? car(car(r)) : br(op(TRUEEXP));
        if (cdr(r) != nullptr) {  // counted star
          // Counting starts from the empty match and applies the body k times. With a on steps 0
          // and 1, a[*2] from 0 moves the mask from bit 0 to bit 1 to bit 2; a count of 0 leaves
          // the empty match alone.
          res = 1u << i;
          for (int k = 0; k < psl_node_number_get_value(cdr(r)); ++k) {
            unsigned next = 0;
            each(res, [&](unsigned j) { next |= ends(body, w, j); });
            res = next;
          }
          return res;
        }
        unsigned reach = 0, frontier = ends(body, w, i);
        // Only ends not seen before are extended. This makes the loop stop even if the body can
        // match without consuming a letter.
        while (frontier & ~reach) {
          const unsigned fresh = frontier & ~reach;
          reach |= fresh;
          frontier = 0;
          each(fresh, [&](unsigned j) { frontier |= ends(body, w, j); });
        }
        return psl_node_sere_is_plus(r) ? reach : reach | (1u << i);
      }
      default: ADD_FAILURE() << "not a SERE: " << text(r); return 0;
    }
  }

  bool sere_holds(node_ptr p, const Word& w) const
  {
    if (psl_node_is_suffix_implication(p)) {
      bool ok = true;
      const bool overlap = node_get_type(p) == PSL_SUFFIX_OVERLAP;
      // Bit 0 is the empty premise match, which triggers nothing. If no other bit is left the
      // implication holds.
      unsigned prem = ends(psl_node_suffix_implication_get_premise(p), w, 0) & ~1u;
      // The consequence is required after each premise match, not just one. For a;b ending at 2 it
      // starts at step 1 for |-> and at step 2 for |=>; when that start lies past the word, the
      // strong reading makes it fail.
      for (unsigned j = 1; j <= w.size(); ++j)
        if (prem & (1u << j)) ok = ok && sere_holds_at(psl_node_suffix_implication_get_consequence(p), w, overlap ? j - 1 : j);
      return ok;
    }
    return sere_holds_at(p, w, 0);
  }
  // The mask clears bits 0 to i, so an empty match does not count. For i = 1 it is (2 << 1) - 1 =
  // 3.
  bool sere_holds_at(node_ptr r, const Word& w, unsigned i) const { return (ends(r, w, i) & ~((2u << i) - 1)) != 0; }

  bool ltl(node_ptr f, const Word& w, unsigned i) const
  {
    const unsigned n = (unsigned)w.size();
    switch (node_get_type(f)) {
      case AND: return ltl(car(f), w, i) && ltl(cdr(f), w, i);
      case OR: return ltl(car(f), w, i) || ltl(cdr(f), w, i);
      case NOT: return !ltl(car(f), w, i);
      // Strong next is false on the last step, whatever its operand.
      case PSL_X_STRONG: return i + 1 < n && ltl(car(f), w, i + 1);
      case PSL_EVENTUALLY_STRONG:
        for (unsigned j = i; j < n; ++j)
          if (ltl(car(f), w, j)) return true;
        return false;
      case PSL_UNTIL_STRONG:
        for (unsigned j = i; j < n; ++j) {
          // The right operand is tested first, so the left one is not needed on the step that ends
          // the until. Reaching the end of the word without such a step gives false.
          if (ltl(cdr(f), w, j)) return true;
          if (!ltl(car(f), w, j)) return false;
        }
        return false;
      default: return i < n && prop(f, w[i]);
    }
  }

  // Random handled SEREs of small depth.
  node_ptr gen(unsigned& seed, int depth) const
  {
    // The generator state is passed by reference through the whole recursion, so a fixed seed
    // gives the same trees on each run. The upper bits are used because the low bits of such a
    // generator repeat quickly.
    auto pick = [&](unsigned k) {
      seed = seed * 1103515245u + 12345u;
      return (seed >> 16) % k;
    };
    node_ptr atoms[] = {A(), B(), C(), br(Not(a("a")))};
    if (depth == 0) return atoms[pick(4)];
    // Both subtrees are built before the shape is picked, even if the shape drops one. As separate
    // declarations they also draw from the seed in a fixed order, which function arguments would
    // not guarantee.
    node_ptr l = gen(seed, depth - 1), r = gen(seed, depth - 1);
    switch (pick(9)) {
      case 0: return cat(l, r);
      case 1: return fus(l, r);
      case 2: return br(sor(l, r));
      case 3: return br(sand(l, r));
      case 4: return br(s2and(l, r));
      case 5: return cat(star(atoms[pick(4)]), r);
      case 6: return cat(l, plus(atoms[pick(4)]));
      case 7: return cat(star(l, num(2)), r);
      default: return cat(l, cat(star(nullptr), r));
    }
  }
};

TEST_F(PslSereOracleTest, RewritingKeepsTheMeaningOnAllShortWords)
{
  unsigned seed = 7;
  int checked = 0;
  // Depth cycles through 1, 2 and 3. Implications use the rounds divisible by 3, so their
  // consequence has depth 1.
  for (int round = 0; round < 400; ++round) {
    node_ptr p = br(gen(seed, 1 + round % 3));
    if (round % 3 == 0) {
      // Suffix implications: premises without unbounded repetition, as
      // supported; a disjunction gives matches of different lengths.
      node_ptr premises[] = {br(cat(A(), B())), br(fus(A(), cat(B(), C()))), br(sor(A(), cat(A(), B()))),
                             br(cat(sor(A(), cat(B(), C())), sor(C(), fus(A(), B()))))};
      node_ptr premise = premises[round % 4];
      // The remainders by 4 and by 5 vary independently, so the premises meet both kinds of
      // implication.
      p = round % 5 < 2 ? overlap(premise, p) : nonoverlap(premise, p);
    }
    // Trees outside the supported subset are skipped; the final count guards against skipping so
    // many that little is tested.
    if (!PslNode_is_handled_psl(env(), p)) continue;
    node_ptr f = remove_sere(p);
    ASSERT_NE(f, nullptr);
    ++checked;
    Word w;
    for (unsigned len = 1; len <= 4; ++len) {
      // A letter takes three bits, so there are 8^len words, 4680 over the four lengths. For len
      // 2, code 10 is binary 001 010: step 0 is 2 (b) and step 1 is 1 (a).
      for (unsigned code = 0; code < (1u << (3 * len)); ++code) {
        w.assign(len, 0);
        for (unsigned k = 0; k < len; ++k) w[k] = (code >> (3 * k)) & 7;
        // Lengths grow from 1, so the first difference reported is on a word of the shortest
        // length that shows it.
        if (sere_holds(p, w) != ltl(f, w, 0)) {
          std::string word;
          for (unsigned x : w) word += std::to_string(x) + " ";
          FAIL() << text(p) << "\n  -> " << text(f) << "\n  differs on word " << word;
        }
      }
    }
  }
  EXPECT_GT(checked, 100);
}

}  // namespace
