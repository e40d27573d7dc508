// PSL expression texts: exact forms of the operators, value lists in
// source order, repetitions, suffix implications and replicators.
#include "kavri/core/sugar/sugarPrint.h"

#include <gtest/gtest.h>

#include "tarvo/core/utils/ErrorMgr.h"

#include <cstdlib>
#include <string>

#include "tarvo/core/node/pkg_test_env.h"
#include "tarvo/core/node/psl/psl_symbols.h"
#include "tarvo/core/utils/symbols.h"

namespace {

// Checks the exact text the PSL expression printer gives for hand-built trees. The fixture's
// helpers build nodes in its own environment, and text() prints a tree and hands back an owned
// string. One test walks a table of trees and wanted texts, one calls the lower-level operator and
// identifier printers directly, and one covers operators that the printer refuses, which end the
// process or leave through the error manager. Comparisons are exact, so a changed space or bracket
// in the printer fails them.
class SugarPrint : public ::testing::Test {
 protected:
  PkgTestEnv t;
  node_ptr mk(int op, node_ptr l = nullptr, node_ptr r = nullptr) { return t.find(op, l, r); }
  node_ptr a(const char* n) { return t.atom(n); }
  std::string text(node_ptr e)
  {
    // The printer returns a buffer that the caller must free, so it is copied into r first. A null
    // result becomes "<null>", because a std::string must not be built from a null pointer; free
    // accepts null.
    char* s = psl_node_sprint_expr(t.env, e);
    std::string r = s != nullptr ? s : "<null>";
    free(s);
    return r;
  }
  node_ptr rep(int kind, node_ptr sere, node_ptr count)
  {
    // The repetition kind is itself a node wrapped around the SERE, and the count hangs on the
    // right of the outer node. With a null count nothing follows the operator: PSL_STAR over b
    // gives {b[*2]} with count 2, and {[*]} with neither SERE nor count.
    return mk(PSL_SEREREPEATED, mk(kind, sere, nullptr), count);
  }
};

TEST_F(SugarPrint, OperatorForms)
{
  node_ptr x = a("x");
  // Built back to front: the outermost CONS holds 3 and the innermost 1, yet the wanted text is
  // "1, 2, 3".
  node_ptr list = mk(CONS, t.num(3), mk(CONS, t.num(2), mk(CONS, t.num(1), nullptr)));
  // In the suffix rows the right child is the strength mark: TRUEEXP there adds the "!" after the
  // consequence, as in ({a}|->b!), and a null child adds nothing.
  const std::pair<node_ptr, const char*> cases[] = {
      {mk(AND, a("a"), mk(NOT, a("b"))), "(a & !(b))"},
      {mk(EQUAL, x, t.num(3)), "((x = 3))"},
      {mk(NOTEQUAL, x, t.num(3)), "((x != 3))"},
      {mk(MINUS, x, nullptr), "(-x)"},
      // The PSL parser builds unary minus as UMINUS: it prints like MINUS.
      {mk(LT, mk(UMINUS, x, nullptr), t.num(0)), "(((-x) < 0))"},
      {mk(PSL_CARET, x, a("y")), "((x xor y))"},
      {list, "1, 2, 3"},
      {mk(IMPLIES, x, mk(OR, a("y"), mk(FALSEEXP))), "(x -> (y | FALSE))"},
      {mk(IFF, x, mk(TRUEEXP)), "(x <-> TRUE)"},
      {mk(UNTIL, x, a("y")), "[x U y]"},
      {mk(PSL_W, x, a("y")), "[x W y]"},
      {mk(OP_GLOBAL, mk(OP_FUTURE, x)), "G (F (x))"},
      {mk(PSL_SERECONCAT, a("a"), rep(PSL_STAR, a("b"), t.num(2))), "{a ; {b[*2]}}"},
      {rep(PSL_STAR, mk(PSL_SEREBRACKETS, a("a")), nullptr), "{{a}[*]}"},
      {rep(PSL_STAR, nullptr, nullptr), "{[*]}"},
      {rep(PSL_STAREQ, a("b"), t.num(2)), "{b[=2]}"},
      {rep(PSL_STARMINUSGT, a("c"), nullptr), "{c[->]}"},
      {rep(PSL_PLUS, a("d"), nullptr), "{d[+]}"},
      {rep(PSL_STAR, a("d"), mk(PSL_RANGE, t.num(1), t.num(3))), "{d[*1:3]}"},
      {mk(PSL_SUFFIX_OVERLAP, mk(COLON, mk(PSL_SEREBRACKETS, a("a")), a("b")), mk(TRUEEXP)), "({a}|->b!)"},
      {mk(PSL_SUFFIX_NONOVERLAP, mk(COLON, mk(PSL_SEREBRACKETS, a("a")), a("b"))), "({a}|=>b)"},
      {mk(PSL_FORALL, a("i"), mk(SETIN, nullptr, mk(CONS, t.num(2), mk(CONS, t.num(1), nullptr)))),
       "forall i in  {1, 2 }"},
      {mk(PSL_FORALL, a("i"), mk(SETIN, nullptr, mk(BOOLEAN))), "forall i in boolean"},
      {mk(PSL_NEXT_EVENT_STRONG, a("ack"), mk(COLON, t.num(2), a("req"))), "next_event! (req) [2] (ack)"},
      {mk(PSL_NEXT_STRONG, a("p")), "next! (p)"},
      {mk(PSL_NEXT_STRONG, a("p"), mk(COLON, t.num(3), nullptr)), "next! [3] (p)"},
      {mk(PSL_X, a("p")), "X (p)"},
      {mk(PSL_NEXT_A, a("p"), mk(COLON, mk(PSL_RANGE, t.num(1), t.num(2)), nullptr)), "next_a [1:2] (p)"},
      {mk(PSL_WITHIN_STRONG, mk(COMMA, a("r"), a("b")), a("s")), "within! (r , b) s"},
      {mk(PSL_WHILENOT, a("b"), a("r")), "whilenot (b) r"},
      {mk(PSL_UNTIL_STRONG_INCL, a("p"), a("q")), "(p until!_ q)"},
      {mk(PSL_BEFORE, a("p"), a("q")), "(p before q)"},
      {mk(PSL_ABORT, a("p"), a("q")), "(p abort q)"},
      {mk(PSL_2PIPE, a("p"), a("q")), "(p || q)"},
      {mk(PSL_2AMPERSAND, a("p"), a("q")), "(p && q)"},
      {mk(PSL_TILDE, a("p")), "~(p)"},
      {mk(PSL_ALWAYS, mk(PSL_EVENTUALLY_STRONG, a("p"))), "always (eventually! (p))"},
      {mk(ARRAY, mk(DOT, a("m"), a("v")), t.num(1)), "m.v[1]"},
      {mk(CONTEXT, a("m"), a("p")), "p IN m"},
      {mk(CONTEXT, nullptr, a("p")), "p"},
      {mk(CASE, mk(COLON, a("c"), t.num(1)), mk(CASE, mk(COLON, mk(TRUEEXP), t.num(0)), nullptr)),
       "(case c:1:TRUE:0: endcase)"},
  };
  for (const auto& [e, want] : cases) {
    EXPECT_EQ(text(e), want);
    // Prints the same tree two more times, so a printer that altered the tree or kept state
    // between calls would show up.
    EXPECT_EQ(text(e), text(e));
  }
  EXPECT_EQ(text(nullptr), "<null>");
}

TEST_F(SugarPrint, OperatorTextsAndAppend)
{
  // The last argument chooses the surrounding spaces: 1 gives " <= ", 0 gives a bare "==". Both
  // results are freed by the caller.
  char* s = psl_sprint_op(nullptr, LE, 1);
  EXPECT_STREQ(s, " <= ");
  free(s);
  s = psl_sprint_op(nullptr, PSL_EQEQ, 0);
  EXPECT_STREQ(s, "==");
  free(s);
  EXPECT_STREQ(psl_sprint_next_op(nullptr, PSL_X_STRONG), "X! ");
  // The buffer starts null and is passed by address, so each call can allocate or move it. The
  // second call appends to "ab", and a DOT without a right side still writes its dot, giving
  // "abm.".
  char* g = nullptr;
  util_stringprint(&g, "ab");
  psl_node_sprint_id_recur(&g, mk(DOT, a("m"), nullptr));
  EXPECT_STREQ(g, "abm.");
  free(g);
}

TEST_F(SugarPrint, UnsupportedOperatorsEnd)
{
  // EXPECT_EXIT runs its statement in a child process, so the exit does not stop the test program;
  // both the status and the error text must match.
  EXPECT_EXIT(text(mk(PSL_SUFFIX_DIAMOND, a("p"), a("q"))), ::testing::ExitedWithCode(4),
              "reached invalid code");
  EXPECT_EXIT(text(mk(NEXT, a("p"))), ::testing::ExitedWithCode(4), "reached invalid code");
  EXPECT_EXIT(psl_sprint_op(nullptr, PSL_TILDE, 0), ::testing::ExitedWithCode(4), "psl_print_op");
  // A repetition of an unknown kind leaves through the error manager
  // (exit status 1 without a recovery point).
  node_ptr bad = mk(PSL_SERECONCAT, a("a"), rep(PSL_TILDE, a("b"), nullptr));
  EXPECT_EXIT(text(bad), ::testing::ExitedWithCode(1), "");
  // Empties the captured errors, so that the exact comparison below sees just the message of the
  // protected call.
  t.take_err();
  // Inside a recovery point the same error makes ErrorMgr_protect return false instead of ending
  // the process.
  EXPECT_FALSE(ErrorMgr_protect(ErrorMgr_of(t.env), [&] { text(bad); }));
  EXPECT_EQ(t.take_err(), "psl_node_sprint_expr: operator type not supported in repeated sere\"1005\"\n");
}

}  // namespace
