// The s-expression printer: the output of a table of expressions, and the
// exact set of core types that have no form (the "No Match" marker).
#include "tarvo/core/node/printers/PrinterSexpCore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "tarvo/core/node/pkg_test_env.h"
#include "tarvo/core/utils/ErrorMgr.h"

namespace {

// Checks the s-expression printer in two ways: by exact text for a table of nodes, and by a sweep
// over the core type codes that collects those printed with the "No Match" marker. Both go through
// sexp(), which fetches the printer from the environment and returns its output as a string. The
// sweep result is compared with a fixed set, so a probed type that gains or loses its form makes
// the test fail.
class SexpTest : public ::testing::Test {
 protected:
  std::string sexp(node_ptr n)
  {
    // The caller owns the returned buffer and frees it. A null result becomes a marker text, so a
    // failed print shows up as a mismatch.
    char* text = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(t.env, ENV_SEXP_PRINTER), n);
    std::string res = text != nullptr ? text : "<failed>";
    free(text);
    return res;
  }
  node_ptr N(int type, node_ptr l = nullptr, node_ptr r = nullptr) { return t.find(type, l, r); }

  // Must stay declared before a and b, whose initialisers call it; members are initialised in
  // declaration order.
  PkgTestEnv t;
  node_ptr a = t.atom("a"), b = t.atom("b");
};

TEST_F(SexpTest, Expressions)
{
  node_ptr failure = ErrorMgr_failure_make(ErrorMgr_of(t.env), "no case matches", 1, 12);
  // A syntax-error record: COLON(file name, line), COLON(token text, message).
  static char token[] = "esac", message[] = "syntax error";
  // The children of these COLON nodes are raw strings and an encoded integer, not nodes, so the
  // printer must read them by their place under SYNTAX_ERROR.
  node_ptr syntax_error = N(SYNTAX_ERROR, N(COLON, car(t.atom("m.smv")), NODE_FROM_INT(3)),
                            N(COLON, NODE_PTR(token), NODE_PTR(message)));
  struct Case {
    const char* what;
    node_ptr node;
    // Line breaks are part of the form: an atom ends with one and a number also starts with one,
    // which gives the blank line between a and 1 in the sum.
    const char* want;
  } cases[] = {
      {"sum", N(PLUS, a, t.num(1)), "\n(PLUS (ATOM a)\n\n(NUMBER 1)\n)\n"},
      {"clock has no form", N(CLOCK), "\n\n ********* No Match \n********** Descriptor: 146 \n\n"},
      {"cons with NULL tail", N(CONS, a), "\n(CONS (ATOM a)\n Nil )\n"},
      {"NULL", nullptr, " Nil "},
      {"no value", NODE_NO_VALUE, "No value"},
      {"not", N(NOT, N(TRUEEXP)), "\n(NOT (TRUE)\n)\n"},
      {"closing with newline", N(SIMPWFF, a), "\n (SIMPWFF (ATOM a)\n)\n\n"},
      {"closing with blank", N(MODULE, a, b), "\n(MODULE (ATOM a)\n(ATOM b)\n) \n"},
      {"G without bound", N(OP_GLOBAL, a), "\n(G (ATOM a)\n)\n"},
      {"G with bound", N(OP_GLOBAL, a, b), "\n(G (ATOM a)\n(ATOM b)\n)\n"},
      {"fixed text", N(SELF), "(SELF)\n"},
      {"next", N(NEXT, a), "\n(NEXT ((ATOM a)\n)) \n"},
      {"bit", N(BIT, a, NODE_FROM_INT(3)), "\n(BIT (ATOM a)\n 3)\n"},
      {"goto", N(GOTO, a, NODE_FROM_INT(4)), "\n (GOTO (ATOM a)\n 4)\n\n"},
      {"negative number", t.num(-5), "\n(NUMBER -5)\n"},
      {"unsigned word", t.uw(255, 8), "\n(NUMBER_UNSIGNED_WORD 0ud8_255)\n"},
      {"signed word", t.sw(-1, 8), "\n(NUMBER_SIGNED_WORD -0sd8_1)\n"},
      {"bit selection", N(BIT_SELECTION, a, N(COLON, t.num(3), t.num(0))),
       "(BIT_SELECTION (ATOM a)\n\n(NUMBER 3)\n\n(NUMBER 0)\n)\n"},
      {"var with both children", N(VAR, a, b), "\n(VAR (CAR (BDD TO BE PRINTED))(CDR (ATOM b)\n))\n\n"},
      {"ivar with cdr only", N(IVAR, nullptr, b), "\n (IVAR (CDR (ATOM b)\n))\n\n"},
      {"frozenvar with car only", N(FROZENVAR, a), "\n (FROZENVAR (ATOM a)\n)\n\n"},
      {"lambda", N(LAMBDA, a), "\n (LAMBDA <can be node or bdd>, Nil)\n\n"},
      {"syntax error", syntax_error, "\n (SYNTAX_ERROR (COLON m.smv 3) (COLON esacsyntax error))\n\n"},
      {"failure", failure, "(FAILURE line = 12, message = \"no case matches\", kind = 1)\n"},
      {"cast to unsigned word", N(CAST_TO_UNSIGNED_WORD, a, t.num(8)),
       "\n\t(CAST_TO_UNSIGNED_WORD (ATOM a)\n,\n(NUMBER 8)\n)\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(sexp(c.node), c.want) << c.what;
}

TEST_F(SexpTest, TypesWithoutFormAreExactlyTheUnprintedOnes)
{
  // Types whose forms read structured children are not probed with empty ones.
  const std::set<int> structured = {BIT_SELECTION, INTERNAL_ARRAY_STRUCT, SYNTAX_ERROR, FAILURE,
                                    NUMBER_UNSIGNED_WORD, NUMBER_SIGNED_WORD};
  std::set<int> no_match;
  for (int type = TARVO_CORE_SYMBOL_FIRST; type < TARVO_CORE_SYMBOL_LAST; ++type) {
    if (structured.count(type) != 0) continue;
    // Both children are null here, so the type code alone selects the form.
    if (sexp(N(type)).find("No Match") != std::string::npos) no_match.insert(type);
  }
  // These are raw type codes; 146 is CLOCK, as the descriptor in the table above shows. With the
  // two runs added below, the set has 30 members.
  std::set<int> want = {100, 122, 123, 132, 133, 146, 147, 187, 189, 222, 223, 224, 252, 253, 254, 256, 261, 262};
  for (int type = 125; type <= 130; ++type) want.insert(type);
  for (int type = 265; type <= 270; ++type) want.insert(type);
  EXPECT_EQ(no_match, want);
}

}  // namespace
