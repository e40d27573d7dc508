// The timed printers: printed timed formulas read back as the same tree,
// intervals with the upper bound -1 are written right-open in timed models
// only, and the sexp forms of the timed nodes.
#include <string>

#include "../compile/kavri_tc_fixture.h"
#include "kavri/core/time/printers/TimedPrinter.h"
#include "kavri/core/time/timed.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/symbols.h"

namespace {

// Fixture for printer tests: the timed printers stay installed in the environment of t for the
// whole test, and the domain starts as discrete because the way intervals are written depends on
// it.
struct TimedPrint : KavriTc {
  TimedPrint()
  {
    TimedPrinterPkg_init(t.env);
    domain(TIME_DOMAIN_DISCRETE);
  }
  ~TimedPrint() override { TimedPrinterPkg_quit(t.env); }

  // The domain is stored as the pointer value itself, so nothing is allocated or freed, and a test
  // may switch it midway.
  void domain(int d) { TarvoEnv_set_or_replace_value(t.env, ENV_TIME_DOMAIN_TYPE, (void*)(intptr_t)d); }

  // Same operators and leaves, line numbers aside.
  static bool same_tree(node_ptr a, node_ptr b)
  {
    // Equal pointers also cover two null children, so a null found by the next check means that
    // only one side ends here.
    if (a == b) return true;
    if (a == nullptr || b == nullptr || node_get_type(a) != node_get_type(b)) return false;
    switch (node_get_type(a)) {
      case ATOM: case NUMBER: case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP:
        // Leaves keep their value in car and cdr, not child nodes, so these are compared directly;
        // recursing would treat a value as a node.
        return car(a) == car(b) && cdr(a) == cdr(b);
      default:
        return same_tree(car(a), car(b)) && same_tree(cdr(a), cdr(b));
    }
  }

  std::string sexp(node_ptr n) const
  {
    // The caller owns the returned buffer and frees it; a null result becomes an empty string.
    char* s = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(t.env, ENV_SEXP_PRINTER), n);
    std::string r = s != nullptr ? s : "";
    free(s);
    return r;
  }
};

TEST_F(TimedPrint, TimedFormulasReadBackAsTheSameTree)
{
  const char* formulas[] = {
      "X~ b",
      "X~ (b & b2)",
      "X~ X~ b",
      "!(X~ b)",
      "(Y~ b) <-> X~ b2",
      "Y~ (b U b2)",
      "X (X~ b)",
      "G [2, +oo) b",
      "F [0, 3] (b & b2)",
      "!(G [0, 3] b)",
      "X (F [1, +oo) b)",
      "!(G [1, +oo) b) | F [0, 1] b2",
      "X (G [0, 3] b)",
      "G [0, 3] (X~ b)",
      "H [1, +oo) (b | b2)",
      "O [0.5, 2] b",
      "b U [1, +oo) b2",
      "b S [2, 5] (b2 & X~ b)",
      "b S [0, +oo) b2",
      "b V [1, 3] b2",
      "b T [2, +oo) b2",
      "time_until(b) >= 3 -> X~ b",
      "G (time_since(b & b2) <= 2)",
      "time < 3 & cl >= 1",
      "(i @F~ b) = 2 & X~ (j @O~ b2) = 1",
  };
  for (const char* f : formulas) {
    node_ptr tree = parse(f, "LTLWFF");
    ASSERT_NE(tree, nullptr) << f;
    // Trees are compared, not texts, so spacing and parentheses added by the printer do not
    // matter: "F [0, 3]" may come back as "F [0,3]".
    const std::string printed = text(tree);
    node_ptr back = parse(printed, "LTLWFF");
    EXPECT_TRUE(same_tree(tree, back)) << f << " printed as " << printed;
  }
  EXPECT_EQ(t.take_err(), "");
}

TEST_F(TimedPrint, IntervalsWithoutUpperEnd)
{
  // An upper bound of -1 stands for no upper end, so 2..-1 is expected as [2,+oo).
  node_ptr open = op(TWODOTS, t.num(2), t.num(-1));
  node_ptr g = op(OP_GLOBAL, v("b"), open);
  node_ptr u = op(BOUNDED_UNTIL, op(UNTIL, v("b"), v("b2")), open);
  EXPECT_EQ(text(g), " G [2,+oo) b");
  EXPECT_EQ(text(op(OP_ONCE, v("b"), open)), " O [2,+oo) b");
  EXPECT_EQ(text(op(NOT, g)), "! G [2,+oo) b");
  EXPECT_EQ(text(u), "((b) U [2,+oo) (b2))");
  // they read back as the intervals to +oo of the model language
  EXPECT_TRUE(same_tree(parse(text(g), "LTLWFF"), parse("G [2, +oo) b", "LTLWFF")));
  EXPECT_TRUE(same_tree(parse(text(op(NOT, g)), "LTLWFF"), parse("!(G [2, +oo) b)", "LTLWFF")));
  EXPECT_TRUE(same_tree(parse(text(op(IMPLIES, g, v("b2"))), "LTLWFF"), parse("(G [2, +oo) b) -> b2", "LTLWFF")));
  EXPECT_TRUE(same_tree(parse(text(u), "LTLWFF"), parse("b U [2, +oo) b2", "LTLWFF")));
  // closed intervals and untimed models are the extended printer's
  EXPECT_EQ(text(op(OP_FUTURE, v("b"), op(TWODOTS, t.num(0), t.num(3)))), " F [0,3] b");
  // The same node g now shows its -1 literally, since the domain is looked up when printing. This
  // comes last because the expectations above need the discrete domain.
  domain(TIME_DOMAIN_UNTIMED);
  EXPECT_EQ(text(g), " G [2,-1] b");
}

TEST_F(TimedPrint, SexpForms)
{
  EXPECT_EQ(sexp(op(TIME, nullptr)), "(TIME)\n");
  // The operand's own sexp text is spliced in, so only the wrapping around it is pinned.
  EXPECT_EQ(sexp(op(OP_TIMED_NEXT, v("b"))), "\n(X~ " + sexp(v("b")) + ")\n");
  EXPECT_EQ(sexp(op(TIME_SINCE, v("b"))), "\n(TIME_SINCE( " + sexp(v("b")) + "))\n");
  EXPECT_EQ(sexp(op(URGENT, v("b"))), "\n(URGENT " + sexp(v("b")) + ")\n");
}

}  // namespace
