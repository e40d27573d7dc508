// PSL code conversion and conversion of PSL properties to core LTL and CTL:
// the code table, the conversion of each operator family, the refusals, and
// the meaning of converted formulas checked against a direct evaluator of
// PSL on every short lasso word.
#include "tarvo/core/parser/psl/pslConv.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "tarvo/core/parser/parser.h"
#include "tarvo/core/parser/parser_fixture.h"
#include "tarvo/core/utils/symbols.h"

namespace {

// Takes a property from text to its printed core form. Both steps run inside t.fails, so an error
// that unwinds becomes a value the test can compare.
struct PslConv : ParserTest {
  node_ptr parse(const std::string& text) {
    // The whole property is passed as a single argument, spaces included.
    const char* argv[] = {text.c_str()};
    node_ptr res = nullptr;
    // Starts as a failure code, so a reader that unwinds before returning cannot be taken for a
    // success.
    int status = 1;
    EXPECT_FALSE(t.fails([&] { status = Parser_read_psl_from_string(t.env, 1, argv, &res); }));
    EXPECT_EQ(status, 0) << text;
    return res;
  }
  // The core form of a property, or "ERROR" when it is refused.
  std::string core(const std::string& text) {
    // A syntax error is already recorded as a test failure by parse; "ERROR" is the answer for a
    // conversion that was refused.
    node_ptr p = parse(text);
    node_ptr res = nullptr;
    if (t.fails([&] { res = PslNode_convert_psl_to_core(t.env, p); })) return "ERROR";
    return show(res);
  }
};

// Checks the operator table in each direction, including codes with no counterpart and calls that
// must stop with an error.
TEST_F(PslConv, CodeTable) {
  // Two tokens may share one operator, so the way back has to choose: 456 and 460 both give EQUAL,
  // and EQUAL gives 460.
  EXPECT_EQ(psl_conv_op(t.env, CONV_TOKEN_TO_PSL, 456), EQUAL);
  EXPECT_EQ(psl_conv_op(t.env, CONV_TOKEN_TO_PSL, 460), EQUAL);
  EXPECT_EQ(psl_conv_op(t.env, CONV_TOKEN_TO_PSL, 279), CONCATENATION);
  // The same token yields a PSL operator or its core equivalent, depending on the direction.
  EXPECT_EQ(psl_conv_op(t.env, CONV_TOKEN_TO_PSL, 385), PSL_ALWAYS);
  EXPECT_EQ(psl_conv_op(t.env, CONV_TOKEN_TO_CORE, 385), OP_GLOBAL);
  // Sequence brackets have no core operator and give -1 without an error, unlike
  // PSL_SUFFIX_DIAMOND, which stops the conversion further down.
  EXPECT_EQ(psl_conv_op(t.env, CONV_PSL_TO_CORE, PSL_SEREBRACKETS), -1);
  EXPECT_EQ(psl_conv_op(t.env, CONV_PSL_TO_CORE, PSL_X_STRONG), OP_NEXT);
  EXPECT_EQ(psl_conv_op(t.env, CONV_PSL_TO_CORE, PSL_CARET), XOR);
  EXPECT_EQ(psl_conv_op(t.env, CONV_PSL_TO_CORE, PSL_RANGE), TWODOTS);
  EXPECT_EQ(psl_conv_op(t.env, CONV_PSL_TO_CORE, AND), AND);
  EXPECT_EQ(psl_conv_op(t.env, CONV_PSL_TO_PSL, PSL_NEVER), PSL_NEVER);
  EXPECT_EQ(psl_conv_op(t.env, CONV_PSL_TO_TOKEN, PSL_CONCATENATION), 279);
  EXPECT_EQ(psl_conv_op(t.env, CONV_PSL_TO_TOKEN, EQUAL), 460);
  // Every PSL code of the table goes to its token and back.
  for (int code = PSL_SEREBRACKETS; code <= PSL_SELECT; ++code) {
    // These codes do not take part in the round trip. PSL_CONCATENATION, for one, goes to token
    // 279, which reads back as CONCATENATION.
    if (code == PSL_SUFFIX_DIAMOND || code == PSL_EQEQ || code == PSL_CONCATENATION) continue;
    int token = psl_conv_op(t.env, CONV_PSL_TO_TOKEN, code);
    EXPECT_EQ(psl_conv_op(t.env, CONV_TOKEN_TO_PSL, token), code) << code;
  }
  struct {
    int direction, code;
    const char* message;
  } refused[] = {
      {CONV_TOKEN_TO_CORE, 273, "PSL_OP_CONV: unknown token."},
      {CONV_PSL_TO_CORE, PSL_SUFFIX_DIAMOND, "psl_conv_op: operator type not supported \"1012\""},
      {CONV_TOKEN_TO_PSL, 999, "operator type not supported \"999\""},
      {7, AND, "PSL_OP_CONV: invalid conversion type."},
  };
  for (const auto& r : refused) {
    // Drops what earlier calls printed, so that the message found below comes from this row.
    t.take_err();
    EXPECT_TRUE(t.fails([&] { psl_conv_op(t.env, r.direction, r.code); })) << r.code;
    EXPECT_NE(t.take_err().find(r.message), std::string::npos) << r.code;
  }
}

// Compares the printed trees exactly, so the nesting and the order of operands are fixed as well
// as the meaning.
TEST_F(PslConv, OperatorFamilies) {
  // Weak operators become the strong form or a global condition: "a until b" adds OP_GLOBAL(a) to
  // UNTIL(a, b). Ranges share their prefix, so next_a [2:4] takes two steps and then nests the
  // checks for 2, 3 and 4. Repeated events need an OP_NEXT after each b found, or the same b would
  // be counted again. Replicators list the last value first, and in "i.a" the name i is not
  // replaced.
  struct {
    const char* psl;
    const char* core;
  } cases[] = {
      {"always a", "OP_GLOBAL(a)"},
      {"never a", "OP_GLOBAL(NOT(a))"},
      {"eventually! a", "OP_FUTURE(a)"},
      {"X! a", "OP_NEXT(a)"},
      {"X a", "OP_NEXT(a)"},
      {"next a", "OP_NEXT(a)"},
      {"X [3] (a)", "OP_NEXT(OP_NEXT(OP_NEXT(a)))"},
      {"X [0] (a)", "a"},
      {"next_a [2:4] (a)", "OP_NEXT(OP_NEXT(AND(a, OP_NEXT(AND(a, OP_NEXT(a))))))"},
      {"next_e [0:1] (a)", "OR(a, OP_NEXT(a))"},
      {"next_event! (b) (a)", "UNTIL(NOT(b), AND(b, a))"},
      {"next_event (b) (a)", "OR(UNTIL(NOT(b), AND(b, a)), OP_GLOBAL(NOT(b)))"},
      {"next_event! (b) [3] (a)",
       "UNTIL(NOT(b), AND(b, OP_NEXT(UNTIL(NOT(b), AND(b, OP_NEXT(UNTIL(NOT(b), AND(b, a))))))))"},
      {"next_event_a! (b) [2:3] (a)",
       "AND(UNTIL(NOT(b), AND(b, OP_NEXT(UNTIL(NOT(b), AND(b, a))))), "
       "UNTIL(NOT(b), AND(b, OP_NEXT(UNTIL(NOT(b), AND(b, OP_NEXT(UNTIL(NOT(b), AND(b, a)))))))))"},
      {"a until! b", "UNTIL(a, b)"},
      {"a until b", "OR(UNTIL(a, b), OP_GLOBAL(a))"},
      {"a until!_ b", "UNTIL(a, AND(a, b))"},
      {"a until_ b", "OR(UNTIL(a, AND(a, b)), OP_GLOBAL(a))"},
      {"[a W b]", "OR(UNTIL(a, b), OP_GLOBAL(a))"},
      {"a before! b", "UNTIL(NOT(b), AND(a, NOT(b)))"},
      {"a before b", "OR(UNTIL(NOT(b), AND(a, NOT(b))), OP_GLOBAL(NOT(b)))"},
      {"a before!_ b", "UNTIL(NOT(b), a)"},
      {"a before_ b", "OR(UNTIL(NOT(b), a), OP_GLOBAL(NOT(b)))"},
      {"forall i in {1, 2} : G x[i]", "AND(OP_GLOBAL(ARRAY(x, 2)), OP_GLOBAL(ARRAY(x, 1)))"},
      {"forany i in {1, 2} : G x[i]", "OR(OP_GLOBAL(ARRAY(x, 2)), OP_GLOBAL(ARRAY(x, 1)))"},
      {"forall i in boolean : G (i -> a)",
       "AND(OP_GLOBAL(IMPLIES(FALSE, a)), OP_GLOBAL(IMPLIES(TRUE, a)))"},
      {"forall i in {1} : G i.a", "OP_GLOBAL(DOT(i, a))"},
      {"G (a ^ b)", "OP_GLOBAL(XOR(a, b))"},
      {"G (a ? b : c)", "OP_GLOBAL(CASE(COLON(a, b), CASE(COLON(TRUE, c), FAILURE)))"},
      {"G (select(w, 3, 0) = x)", "OP_GLOBAL(EQUAL(BIT_SELECTION(w, COLON(3, 0)), x))"},
      {"{a; b}(c)", "OR(NOT(AND(a, OP_NEXT(b))), AND(a, OP_NEXT(AND(b, c))))"},
      // branching time
      {"AG (a ^ b)", "AG(XOR(a, b))"},
      {"AG (x = -1)", "AG(EQUAL(x, UMINUS(1)))"},
      {"A [a U EX b]", "AU(a, EX(b))"},
      {"EF (a ? b : c)", "EF(CASE(COLON(a, b), CASE(COLON(TRUE, c), FAILURE)))"},
      {"forall i in {1, 2} : AG x[i]", "AND(AG(ARRAY(x, 2)), AG(ARRAY(x, 1)))"},
  };
  for (const auto& c : cases) EXPECT_EQ(core(c.psl), c.core) << c.psl;
}

// Each of these properties parses, but its conversion must stop with the given message.
TEST_F(PslConv, Refusals) {
  // The lower limits differ by operator: events are counted from 1, so next_event [0] is refused,
  // while X [0] and next_e [0:1] convert in the test above. A range such as [4:2], whose high
  // bound lies below the low one, is refused for both families.
  struct {
    const char* psl;
    const char* message;
  } cases[] = {
      {"X [b] (a)", "expr in next*[expr] must be a constant positive integer number."},
      {"next_a [4:2] (a)", "Next operators expect ranges with high bound greater than low bound."},
      {"next_event (b) [0] (a)", "Next event operators expect a positive integer."},
      {"next_event_a! (b) [0:2] (a)", "Next event operators expect a positive range."},
      {"next_event_a! (b) [2:1] (a)",
       "Next event operators expect ranges with high bound greater than low bound."},
      {"forall i in {1} : forall i in {2} : G x[i]",
       "Nested forall contains an ID that is already used by an outer forall."},
      {"a abort b", "PSL operator not currently supported."},
      {"within! ({a}, b) {c}", "PSL operator not currently supported."},
      {"whilenot (b) {c}", "PSL operator not currently supported."},
      {"{a} |-> {b}", "Weak suffix implications are not currently supported."},
      {"{a} |=> {b}", "The specified PSL property requires features that are not implemented yet."},
  };
  for (const auto& c : cases) {
    t.take_err();
    EXPECT_EQ(core(c.psl), "ERROR") << c.psl;
    std::string err = t.take_err();
    EXPECT_NE(err.find(c.message), std::string::npos) << c.psl << "\n" << err;
  }
  // The invalid value is named.
  core("next_a [4:2] (a)");
  // Of the range 4 to 2, the value reported is the high bound.
  EXPECT_NE(t.take_err().find("invalid numeric value: 2"), std::string::npos);
}

// A tree that the classification would have refused stops the conversions
// with the invalid-code report, which names this converter's source and the
// converting function.
TEST_F(PslConv, UnconvertibleOperatorsStopWithInvalidCode) {
  // The threadsafe style starts the test program again for each child, which runs this body anew
  // up to its own death check; the trees are therefore rebuilt there.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  node_ptr aborted = parse("a abort b");
  // Calls the linear-time converter directly, because PslNode_convert_psl_to_core refuses abort
  // with an ordinary error first. This failure ends the process with code 4, so it needs a child
  // process and cannot be observed through t.fails.
  EXPECT_EXIT(PslNode_pslltl2ltl(t.env, aborted, CONV_PSL_TO_CORE), ::testing::ExitedWithCode(4),
              "pslConv.cpp:[0-9]+:psl_node_pslltl2ltl: reached invalid code");
  // A linear operator under a branching one belongs to neither fragment, so the CTL converter has
  // no case for the inner OP_GLOBAL.
  node_ptr ag_g = t.find(AG, t.find(OP_GLOBAL, t.atom("a")));
  EXPECT_EXIT(PslNode_pslobe2ctl(t.env, ag_g, CONV_PSL_TO_CORE), ::testing::ExitedWithCode(4),
              "pslConv.cpp:[0-9]+:psl_node_pslobe2ctl: reached invalid code");
}

// Lasso words over the atoms a, b, c (bits 0-2; x[k] reads bit k too): the
// letters w[0..n-1], and the step after n-1 goes back to `loop`.
struct Lasso {
  std::vector<unsigned> w;
  // Must be less than n(), since succ returns it as a position.
  unsigned loop;
  unsigned n() const { return (unsigned)w.size(); }
  // With three letters and loop 1, the positions visited from 0 are 0, 1, 2, 1, 2 and so on.
  unsigned succ(unsigned i) const { return i + 1 < n() ? i + 1 : loop; }
  // The positions of the path from i, long enough to meet every reachable
  // position and then go round the loop once more (words of up to 8
  // letters; kept in place, as the evaluator walks one for each operator).
  struct Path {
    // Room for 2 * 8 + 1 positions, the longest path of an eight-letter word.
    unsigned at[17];
    unsigned size = 0;
    const unsigned* begin() const { return at; }
    const unsigned* end() const { return at + size; }
  };
  Path path(unsigned i) const {
    Path p;
    // Two letters with loop 1 give 0, 1, 1, 1, 1 from position 0. The second limit keeps the
    // writes inside the array.
    for (unsigned k = 0; k < 2 * n() + 1 && k < 17; ++k, i = succ(i)) p.at[p.size++] = i;
    return p;
  }
};

// Holds two evaluators that share no evaluation code, so that each can check the other. psl
// interprets the source formula recursively at one position, with replicator bindings in an Env;
// ltl computes the converted formula at all positions at once as a bit mask. The generator at the
// end supplies the formulas.
class PslLassoOracle : public PslConv {
 protected:
  using Env = std::vector<std::pair<node_ptr, node_ptr>>;

  // The atoms of the letters, found once: every atom read compares with them.
  node_ptr atom_a = t.atom("a"), atom_b = t.atom("b");
  // Atoms are compared by pointer, which relies on equal names giving the same node. Anything
  // other than a, b or an array element reads bit 2, the bit of c. Array elements share these
  // bits: x[0] reads the same one as a, and x[2] the same one as c.
  unsigned bit(node_ptr e) {
    if (node_get_type(e) == ARRAY) return 1u << node_get_int(cdr(e));
    return e == atom_a ? 1 : e == atom_b ? 2 : 4;
  }

  // PSL on the lasso word, straight from the meaning of each operator.
  // Values already computed on the current word (outside replicator bodies).
  // Per node: bits 0-7 say which positions are known, bits 8-15 their values.
  std::unordered_map<node_ptr, unsigned> memo;

  bool psl(node_ptr e, const Lasso& L, unsigned i, Env& env) {
    // Under a replicator the value depends on the current binding as well as on node and position,
    // so it must neither be read from memo nor stored there.
    if (!env.empty()) return psl_eval(e, L, i, env);
    auto it = memo.find(e);
    // A formula known to be true at position 2 has bits 2 and 10 set; bit 2 alone means known and
    // false.
    if (it != memo.end() && (it->second & (1u << i))) return (it->second >> (8 + i)) & 1;
    const bool v = psl_eval(e, L, i, env);
    // Looks the node up again instead of using the iterator, since the recursive evaluation may
    // have inserted entries and invalidated it.
    memo[e] |= (1u << i) | ((v ? 1u : 0u) << (8 + i));
    return v;
  }

  bool psl_eval(node_ptr e, const Lasso& L, unsigned i, Env& env) {
    // Operands go back through psl and not directly to psl_eval, so that shared subformulas are
    // computed once per position.
    auto P = [&](node_ptr f, unsigned j) { return psl(f, L, j, env); };
    const int op = node_get_type(e);
    switch (op) {
      case TRUEEXP: return true;
      case FALSEEXP: return false;
      case ATOM: {
        // A bound identifier stands for its value, which is then evaluated in its place. The
        // search starts at the outermost binding, so nested replicators must use different names.
        for (auto& [id, v] : env)
          if (id == e) return P(v, i);
        return (L.w[i] & bit(e)) != 0;
      }
      case ARRAY: {
        node_ptr index = cdr(e);
        // Replaces a bound index by its number before the letter is read: with i bound to 2, x[i]
        // tests bit 2.
        for (auto& [id, v] : env)
          if (id == index) index = v;
        return (L.w[i] & (1u << node_get_int(index))) != 0;
      }
      case NUMBER: return node_get_int(e) != 0;
      case AND: return P(car(e), i) && P(cdr(e), i);
      case OR: return P(car(e), i) || P(cdr(e), i);
      case NOT: return !P(car(e), i);
      case IMPLIES: return !P(car(e), i) || P(cdr(e), i);
      case IFF: return P(car(e), i) == P(cdr(e), i);
      case XOR: case PSL_CARET: return P(car(e), i) != P(cdr(e), i);
      case PSL_X: case PSL_X_STRONG: case PSL_NEXT: case PSL_NEXT_STRONG: {
        // Without a COLON part the operator moves one step; a count of 0 stays at the same
        // position. Strong and weak forms agree because each position of a lasso has a successor.
        int k = cdr(e) == nullptr ? 1 : node_get_int(car(cdr(e)));
        for (; k > 0; --k) i = L.succ(i);
        return P(car(e), i);
      }
      case OP_FUTURE: case PSL_EVENTUALLY_STRONG:
        for (unsigned j : L.path(i))
          if (P(car(e), j)) return true;
        return false;
      case OP_GLOBAL: case PSL_ALWAYS: case PSL_NEVER:
        for (unsigned j : L.path(i))
          if (P(car(e), j) == (op == PSL_NEVER)) return false;
        return true;
      case PSL_UNTIL_STRONG: case PSL_UNTIL: case PSL_UNTIL_STRONG_INCL: case PSL_UNTIL_INCL:
      case PSL_W: {
        const bool incl = op == PSL_UNTIL_STRONG_INCL || op == PSL_UNTIL_INCL;
        bool always_a = true;
        for (unsigned j : L.path(i)) {
          // The right operand is tested first, since a plain until does not need the left one at
          // that position. The inclusive forms need both there.
          if (P(cdr(e), j) && (!incl || P(car(e), j))) return true;
          if (!P(car(e), j)) {
            always_a = false;
            break;
          }
        }
        // Reached with always_a still true only if the loop ran to its end without success; the
        // weak forms then hold and the strong ones do not.
        return op != PSL_UNTIL_STRONG && op != PSL_UNTIL_STRONG_INCL && always_a;
      }
      case PSL_BEFORE_STRONG: case PSL_BEFORE: case PSL_BEFORE_STRONG_INCL: case PSL_BEFORE_INCL: {
        // The first a comes before (or, inclusive, not after) the first b.
        const bool incl = op == PSL_BEFORE_STRONG_INCL || op == PSL_BEFORE_INCL;
        const bool strong = op == PSL_BEFORE_STRONG || op == PSL_BEFORE_STRONG_INCL;
        for (unsigned j : L.path(i)) {
          const bool a = P(car(e), j), b = P(cdr(e), j);
          // When both hold at the same position, only the inclusive forms accept it.
          if (a && (!b || incl)) return true;
          if (b) return false;
        }
        return !strong;  // b never comes
      }
      case PSL_NEXT_EVENT_STRONG: case PSL_NEXT_EVENT: case PSL_NEXT_EVENT_A_STRONG:
      case PSL_NEXT_EVENT_A: case PSL_NEXT_EVENT_E_STRONG: case PSL_NEXT_EVENT_E: {
        node_ptr when = car(cdr(e));
        node_ptr b = cdr(cdr(e));
        // Without a count, only the first occurrence matters.
        int lo = 1, hi = 1;
        if (when != nullptr && node_get_type(when) == PSL_RANGE) {
          lo = node_get_int(car(when));
          hi = node_get_int(cdr(when));
        } else if (when != nullptr) {
          lo = hi = node_get_int(when);
        }
        const bool strong = op == PSL_NEXT_EVENT_STRONG || op == PSL_NEXT_EVENT_A_STRONG ||
                            op == PSL_NEXT_EVENT_E_STRONG;
        const bool some = op == PSL_NEXT_EVENT_E_STRONG || op == PSL_NEXT_EVENT_E;
        // Positions of the k-th occurrences of b from i (k from 1).
        std::vector<int> at(hi + 1, -1);
        int k = 0;
        unsigned j = i;
        // Position i itself may be the first occurrence. If b keeps occurring, each next one is at
        // most n() steps away, so the limit leaves enough room for hi of them; with hi 2 and four
        // letters it allows 15 steps. Occurrences that are never reached stay at -1.
        for (unsigned steps = 0; steps < (unsigned)(hi + 1) * (L.n() + 1) && k < hi; ++steps) {
          if (P(b, j)) at[++k] = (int)j;
          j = L.succ(j);
        }
        bool all = true, any = false;
        for (int m = lo; m <= hi; ++m) {
          // An occurrence that does not exist counts as true for the weak forms and false for the
          // strong ones.
          const bool ok = at[m] >= 0 ? P(car(e), (unsigned)at[m]) : !strong;
          all = all && ok;
          any = any || ok;
        }
        return some ? any : all;
      }
      case PSL_NEXT_A: case PSL_NEXT_A_STRONG: case PSL_NEXT_E: case PSL_NEXT_E_STRONG: {
        node_ptr r = car(cdr(e));
        const int lo = node_get_int(car(r)), hi = node_get_int(cdr(r));
        const bool some = op == PSL_NEXT_E || op == PSL_NEXT_E_STRONG;
        unsigned j = i;
        // Goes to the low end of the range; the next loop then checks each position up to and
        // including the high end.
        for (int k = 0; k < lo; ++k) j = L.succ(j);
        bool all = true, any = false;
        for (int k = lo; k <= hi; ++k, j = L.succ(j)) {
          const bool ok = P(car(e), j);
          all = all && ok;
          any = any || ok;
        }
        return some ? any : all;
      }
      case PSL_REPLPROP: {
        node_ptr rep = car(e);
        node_ptr id = car(rep);
        bool all = true, any = false;
        // The values are the list on the right of the node that is itself the right child of the
        // replicator.
        for (node_ptr l = cdr(cdr(rep)); l != nullptr; l = cdr(l)) {
          env.emplace_back(id, car(l));
          const bool ok = P(cdr(e), i);
          // The binding must be gone before the next value is tried. Once the outermost one is
          // removed, env is empty and memo is used again.
          env.pop_back();
          all = all && ok;
          any = any || ok;
        }
        return node_get_type(rep) == PSL_FORALL ? all : any;
      }
      default: ADD_FAILURE() << "no meaning for " << show(e); return false;
    }
  }

  // Core LTL on the lasso word by fixpoints over its positions; bit i of
  // the result is the value at position i.
  unsigned ltl(node_ptr f, const Lasso& L) {
    const unsigned n = L.n();
    // One bit for each position, 7 for a three-letter word.
    const unsigned all = (1u << n) - 1;
    // Position i receives the value of its successor. With three letters and loop 1, a value true
    // only at position 1 (binary 010) becomes 101, since both 0 and 2 lead to 1.
    auto next = [&](unsigned x) {
      unsigned r = 0;
      for (unsigned i = 0; i < n; ++i)
        if (x & (1u << L.succ(i))) r |= 1u << i;
      return r;
    };
    const int op = node_get_type(f);
    switch (op) {
      case TRUEEXP: return all;
      case FALSEEXP: return 0;
      // Array indexes are plain numbers here, because the conversion has already expanded the
      // replicators; no bindings are needed.
      case ATOM: case ARRAY: {
        unsigned r = 0;
        for (unsigned i = 0; i < n; ++i)
          if (L.w[i] & bit(f)) r |= 1u << i;
        return r;
      }
      // The complement also sets bits beyond the word, which the mask removes.
      case NOT: return all & ~ltl(car(f), L);
      case OP_NEXT: return next(ltl(car(f), L));
      case OP_GLOBAL: case OP_FUTURE: {
        const unsigned x = ltl(car(f), L);
        // Global starts from all positions and removes those that fail; future starts from none
        // and adds those that succeed. Started the other way, each would stay wrong around the
        // loop.
        unsigned r = op == OP_GLOBAL ? all : 0;
        // Rounds before the result settles change at least one of n bits in one direction, so n +
        // 1 rounds are enough.
        for (unsigned round = 0; round <= n; ++round)
          r = op == OP_GLOBAL ? (x & next(r)) : (x | next(r));
        return r;
      }
      default: break;
    }
    // From here on the operators are binary. The unary ones have returned already, as their right
    // child is null.
    const unsigned x = ltl(car(f), L), y = ltl(cdr(f), L);
    switch (op) {
      case AND: return x & y;
      case OR: return x | y;
      case IMPLIES: return all & (~x | y);
      case IFF: return all & ~(x ^ y);
      case XOR: return x ^ y;
      case UNTIL: {
        // Starting from no position makes this the strong until: if a holds everywhere and b
        // nowhere, r stays 0.
        unsigned r = 0;
        for (unsigned round = 0; round <= n; ++round) r = y | (x & next(r));
        return r;
      }
      default: ADD_FAILURE() << "not core LTL: " << show(f); return 0;
    }
  }

  // A fixed start value makes the same build draw the same formulas again, so a reported
  // difference can be reproduced.
  unsigned seed = 11;
  unsigned pick(unsigned k) {
    seed = seed * 1103515245u + 12345u;
    // Uses the upper bits because the low bits of such a generator repeat after short periods.
    return (seed >> 16) % k;
  }
  node_ptr mk(int op, node_ptr l = nullptr, node_ptr r = nullptr) { return t.find(op, l, r); }

  // Random formulas of the linear-time fragment that converts.
  node_ptr gen(int depth) {
    node_ptr atoms[] = {t.atom("a"), t.atom("b"), t.atom("c"), mk(NOT, t.atom("a"))};
    // Depth 0 ends the recursion with an atom or a negated one.
    if (depth == 0) return atoms[pick(4)];
    auto sub = [&] { return gen(depth - 1); };
    // The event of the next_event operators is drawn from the atoms only, so it never contains a
    // temporal operator.
    auto boolean = [&] { return atoms[pick(4)]; };
    // The count sits on the left of a COLON, the place where psl_eval looks for it.
    auto count = [&](int v) { return mk(COLON, t.num(v), nullptr); };
    auto range = [&](int lo, int hi) { return mk(PSL_RANGE, t.num(lo), t.num(hi)); };
    switch (pick(16)) {
      case 0: return mk(AND, sub(), sub());
      case 1: return mk(OR, sub(), sub());
      case 2: return mk(NOT, sub());
      case 3: return mk(pick(2) ? IMPLIES : IFF, sub(), sub());
      // The count is 0, 1 or 2; a null right child means a single step.
      case 4: return mk(pick(2) ? (int)PSL_X : (int)PSL_X_STRONG, sub(), pick(2) ? count((int)pick(3)) : nullptr);
      case 5: return mk(pick(2) ? (int)PSL_NEXT : (int)PSL_NEXT_STRONG, sub());
      case 6: return mk(pick(2) ? (int)OP_FUTURE : (int)PSL_EVENTUALLY_STRONG, sub());
      // One draw in three gives never; the rest is split evenly between the other two.
      case 7: return mk(pick(3) == 0 ? (int)PSL_NEVER : pick(2) ? (int)OP_GLOBAL : (int)PSL_ALWAYS, sub());
      // Relies on the four variants having consecutive codes that start with the strong one. The
      // cases below that add a draw to a code do the same.
      case 8: return mk(PSL_UNTIL_STRONG + (int)pick(4), sub(), sub());
      case 9: return mk(PSL_BEFORE_STRONG + (int)pick(4), sub(), sub());
      case 10: return mk(PSL_W, sub(), sub());
      case 11: {
        // Events are counted from 1, so the low bound is 1 or 2; the conversion refuses 0.
        const int lo = (int)pick(2) + 1;
        node_ptr when = pick(2) ? nullptr : t.num(lo);
        return mk(PSL_NEXT_EVENT_STRONG + (int)pick(2), sub(), mk(COLON, when, boolean()));
      }
      case 12: {
        const int lo = (int)pick(2) + 1;
        return mk(PSL_NEXT_EVENT_A_STRONG + (int)pick(4), sub(),
                  mk(COLON, range(lo, lo + (int)pick(2)), boolean()));
      }
      case 13: {
        // Plain next ranges may start at 0, and the high bound reaches at most 3.
        const int lo = (int)pick(2);
        return mk(PSL_NEXT_A_STRONG + (int)pick(4), sub(), mk(COLON, range(lo, lo + (int)pick(3)), nullptr));
      }
      case 14: {
        // Nested replicators need ids of their own.
        node_ptr i = t.atom(("i" + std::to_string(depth)).c_str());
        // Both values are positions inside a letter's three bits, so x[2] and x[0] can be read
        // from the word.
        node_ptr values = mk(CONS, t.num(2), mk(CONS, t.num(0), nullptr));
        node_ptr rep = mk(pick(2) ? (int)PSL_FORALL : (int)PSL_FORANY, i, mk(SETIN, nullptr, values));
        // The body combines the indexed element with a random formula, which may contain further
        // replicators at a lower depth.
        node_ptr body = mk(OP_GLOBAL, mk(OR, mk(ARRAY, t.atom("x"), i), sub()));
        return mk(PSL_REPLPROP, rep, body);
      }
      default: return mk(PSL_CARET, sub(), sub());
    }
  }
};

TEST_F(PslLassoOracle, ConvertedFormulasAgreeOnEveryShortLassoWord) {
  int checked = 0;
  for (int round = 0; round < 120; ++round) {
    // Depths 1, 2 and 3 take turns, giving 40 formulas each.
    node_ptr p = gen(1 + round % 3);
    node_ptr f = nullptr;
    // The generator builds only convertible formulas, so a refusal is an error here and stops the
    // test before f is used.
    ASSERT_FALSE(t.fails([&] { f = PslNode_convert_psl_to_core(t.env, p); })) << show(p);
    ++checked;
    Lasso L;
    for (unsigned len = 1; len <= 4; ++len) {
      // Three bits per letter enumerate all words of this length, 4096 for four letters. With each
      // possible loop start, a formula is checked on 8 + 128 + 1536 + 16384 = 18056 lassos.
      for (unsigned code = 0; code < (1u << (3 * len)); ++code) {
        L.w.assign(len, 0);
        // For two letters, code 17 (binary 010001) gives w[0] = 1, where only a holds, and w[1] =
        // 2, where only b holds.
        for (unsigned k = 0; k < len; ++k) L.w[k] = (code >> (3 * k)) & 7;
        for (L.loop = 0; L.loop < len; ++L.loop) {
          // Stored values depend on the letters and on where the loop starts, so they must be
          // dropped for each new combination.
          memo.clear();
          const unsigned got = ltl(f, L);
          for (unsigned i = 0; i < len; ++i) {
            Env env;
            // Bit i of the converted formula's result must equal the direct evaluation at position
            // i, so positions inside the word are compared as well as the first.
            if (psl(p, L, i, env) != ((got >> i) & 1)) {
              std::string word;
              // Letters are printed as numbers from 0 to 7, with 1 for a, 2 for b and 4 for c
              // added together.
              for (unsigned x : L.w) word += std::to_string(x) + " ";
              FAIL() << show(p) << "\n  -> " << show(f) << "\n  differs at " << i << " on word "
                     << word << "loop " << L.loop;
            }
          }
        }
      }
    }
  }
  EXPECT_EQ(checked, 120);
}

}  // namespace
