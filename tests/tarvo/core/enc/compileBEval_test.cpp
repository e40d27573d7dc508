// Booleanisation checked by meaning: the boolean expression (or word of
// bits) of every expression agrees with direct evaluation on every
// assignment; words of 1 to 8 bits, and 70-bit words on random values.
#include <random>
#include <string>
#include <unordered_map>

#include "enc_fixture.h"
#include "tarvo/core/enc/bool/compileBEval.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/wff/nodeWord.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/utils/WordNumber.h"
#include "tarvo/core/utils/WordNumberMgr.h"

namespace {

// Evaluation of a boolean expression DAG with sharing (each node once).
struct MemoEval {
  std::function<bool(node_ptr)> var;
  std::unordered_map<node_ptr, int> memo;  // 0 false, 1 true, 2 failure
  // The memo keeps results that depend on what var answered, so one object serves one assignment;
  // the tests build a fresh MemoEval for each. Sharing matters for expressions such as a 70-bit
  // product, where plain recursion would walk common subexpressions again and again.
  int go(node_ptr e) {
    auto it = memo.find(e);
    if (it != memo.end()) return it->second;
    int r;
    switch (node_get_type(e)) {
      case TRUEEXP: r = 1; break;
      case FALSEEXP: r = 0; break;
      case FAILURE: r = 2; break;
      // The failure code has to be checked before negating, because !2 is 0 and a failure would
      // turn into false.
      case NOT: r = go(car(e)); r = r == 2 ? 2 : !r; break;
      case AND: case OR: case IFF: case XOR: case XNOR: case IMPLIES: {
        int a = go(car(e));
        // The right operand is skipped once the left has failed. Otherwise both are evaluated, so
        // FALSE & FAILURE gives 2 rather than 0, the same rule as in eval_bexpr.
        int b = a == 2 ? 2 : go(cdr(e));
        if (a == 2 || b == 2) { r = 2; break; }
        switch (node_get_type(e)) {
          case AND: r = a && b; break;
          case OR: r = a || b; break;
          case IFF: case XNOR: r = a == b; break;
          case XOR: r = a != b; break;
          default: r = !a || b; break;
        }
        break;
      }
      case CASE: case IFTHENELSE: {
        int c = go(car(car(e)));
        // c is 0 or 1 once the failure code is ruled out, so it can select the branch directly;
        // the other branch is not visited.
        r = c == 2 ? 2 : go(c ? cdr(car(e)) : cdr(e));
        break;
      }
      default: r = var(e) ? 1 : 0;
    }
    // Stored through a new lookup, not through the iterator from the start of the call: the
    // recursive calls insert into the map, and a rehash would invalidate that iterator.
    memo[e] = r;
    return r;
  }
};

// Shorthand for building expression nodes. Several tests compare a compiled result with a node
// built here by pointer, which relies on equal type and children giving the same node.
struct BEvalTest : EncFixture {
  node_ptr op(int type, node_ptr l, node_ptr r = nullptr) { return t.find(type, l, r); }
  // Builds CASE(COLON(c, a), b), the shape the evaluators take apart as car(car(e)), cdr(car(e))
  // and cdr(e).
  node_ptr ite(node_ptr c, node_ptr a, node_ptr b) { return t.find(CASE, t.find(COLON, c, a), b); }
  // The layer is created on the first call and returned again by later ones, so determinisation
  // variables from successive compilations gather in one place and can be counted.
  SymbLayer_ptr det() {
    if (!SymbTable_has_layer(st, "determ")) SymbTable_create_layer(st, "determ", SYMB_LAYER_POS_BOTTOM);
    return SymbTable_get_layer(st, "determ");
  }
};

TEST_F(BEvalTest, ScalarAndBooleanExpressionsAgreeWithDirectEvaluation) {
  node_ptr red = t.atom("red"), green = t.atom("green"), blue = t.atom("blue");
  node_ptr b = add_bool("b");
  node_ptr c = add_bool("c");
  node_ptr e = add_enum("e", {red, green, blue});
  node_ptr r = add_enum("r", {t.num(0), t.num(1), t.num(2), t.num(3)});
  node_ptr u = add_word("u", 2, false);
  // The encodings are built from the declared variables at this point, so declarations come before
  // it and compilation after it.
  commit();
  node_ptr n0 = t.num(0), n1 = t.num(1), n2 = t.num(2), n3 = t.num(3);
  // Several entries leave the range of their operands on purpose. r * 2 reaches 6 although r stops
  // at 3, u + 1 wraps from 3 to 0, and u * u = 1 holds for u = 1 and for u = 3, since 9 modulo 4
  // is 1.
  const node_ptr exprs[] = {
      op(AND, b, op(EQUAL, e, red)),
      op(OR, op(NOT, op(LT, r, n2)), c),
      op(EQUAL, op(PLUS, r, n1), n3),
      op(GT, op(TIMES, r, n2), r),
      op(EQUAL, op(MOD, r, n2), n1),
      op(XOR, op(GE, r, n1), b),
      op(IMPLIES, b, op(NOTEQUAL, r, n2)),
      op(XNOR, op(NOTEQUAL, e, blue), c),
      op(IFF, op(EQUAL, e, green), op(LE, r, n1)),
      op(NOTEQUAL, b, c),
      op(LT, b, c),
      op(GE, b, c),
      ite(op(EQUAL, r, n0), op(EQUAL, e, green), ite(b, T(), c)),
      op(EQUAL, ite(b, r, n2), n2),
      op(EQUAL, r, ite(c, n1, ite(b, n2, n3))),
      op(EQUAL, ite(b, e, red), green),
      op(AND, op(LT, u, uw(2, 2)), op(EQUAL, op(PLUS, u, uw(1, 2)), uw(3, 2))),
      op(EQUAL, op(TIMES, u, u), uw(1, 2)),
  };
  // The full product of the domains: 2 * 2 * 3 * 4 * 4 = 192 assignments for b, c, e, r and u.
  const auto asgs = assignments();
  for (node_ptr x : exprs) {
    // No determinisation layer is passed, as none of these expressions contains a choice between
    // values.
    node_ptr be = Compile_expr2bexpr(enc, nullptr, x);
    for (const auto& asg : asgs) {
      EXPECT_TRUE(ref_eval(x, asg) == bexpr_value_at(be, asg, false, 0, false)) << text(x) << "  ~>  " << text(be);
    }
  }
  // next(b) and next(u) name next-state copies.
  EXPECT_EQ(Compile_expr2bexpr(enc, nullptr, op(NEXT, b)), op(NEXT, b));
  node_ptr nu = Compile_expr2bexpr(enc, nullptr, op(NEXT, u));
  ASSERT_EQ(node_get_type(nu), UNSIGNED_WORD);
  // car(nu) is the list of bits and car(car(nu)) its first bit, so this checks that NEXT was
  // pushed down onto the bits instead of staying around the word.
  EXPECT_EQ(node_get_type(car(car(nu))), NEXT);
  // a & b with a false gives FALSE without looking at b.
  EXPECT_EQ(Compile_expr2bexpr(enc, nullptr, op(AND, F(), op(EQUAL, r, n1))), F());
}

TEST_F(BEvalTest, WordExpressionsAgreeWithDirectEvaluation) {
  const int ops[] = {PLUS, MINUS, TIMES, DIVIDE, MOD, AND, OR, XOR, XNOR, IMPLIES, EQUAL, NOTEQUAL,
                     LT, GT, LE, GE, CONCATENATION, LSHIFT, RSHIFT, LROTATE, RROTATE};
  for (int w = 1; w <= 8; ++w) {
    for (bool s : {false, true}) {
      add_word((std::string(s ? "sx" : "ux") + std::to_string(w)).c_str(), w, s);
      add_word((std::string(s ? "sy" : "uy") + std::to_string(w)).c_str(), w, s);
    }
  }
  // Integer shift amounts. For narrow words some of them exceed the width, for example 2 to 5 on a
  // 1-bit word; ref_eval reports those as failures and they are skipped below.
  add_enum("k", {t.num(0), t.num(1), t.num(2), t.num(3), t.num(4), t.num(5)});
  commit();
  std::mt19937 rng(5);
  for (int w = 1; w <= 8; ++w) {
    for (bool s : {false, true}) {
      node_ptr x = top((std::string(s ? "sx" : "ux") + std::to_string(w)).c_str());
      node_ptr y = top((std::string(s ? "sy" : "uy") + std::to_string(w)).c_str());
      // Shift and rotate amounts come from the unsigned word even when x is signed, so a negative
      // amount does not arise.
      node_ptr amount = top((std::string("uy") + std::to_string(w)).c_str());
      for (int o : ops) {
        const bool shift = o == LSHIFT || o == RSHIFT || o == LROTATE || o == RROTATE;
        // Shifts and rotations go round twice, first with a word as the amount and then with the
        // integer k; other operators need one round.
        for (int by_int = 0; by_int < (shift ? 2 : 1); ++by_int) {
          node_ptr rhs = shift ? (by_int ? top("k") : amount) : y;
          node_ptr e = t.find(o, x, rhs);
          const bool cmp = o == EQUAL || o == NOTEQUAL || o == LT || o == GT || o == LE || o == GE;
          // Compiled once for each expression and then evaluated under many assignments.
          node_ptr be = Compile_expr2bexpr(enc, nullptr, e);
          const int64_t n = int64_t(1) << w;
          const int64_t m = by_int ? 6 : n;
          const bool exhaustive = w <= 5;
          // Up to 5 bits every operand pair is tried, at most 32 * 32 = 1024 of them. Wider words
          // take 600 random pairs, repeatable because the generator's seed is fixed.
          for (int sample = 0; sample < (exhaustive ? n * m : 600); ++sample) {
            // One counter enumerates both operands: with w = 3 and a word on the right, m is 8 and
            // sample 13 gives x = 1 and y = 5.
            const int64_t xv = exhaustive ? sample / m : rng() % n;
            const int64_t yv = exhaustive ? sample % m : rng() % m;
            // Holds just the two variables of this expression. assignments() is no use here: the
            // 32 declared words have 144 bits together, far too many to enumerate.
            std::map<node_ptr, Val> asg;
            // v is the raw bit pattern for signed words too. With w = 3, v = 7 and is_signed set,
            // the word stands for -1, and ref_eval extends the sign where an operator needs it.
            Val vx; vx.kind = Val::Word; vx.v = xv; vx.width = w; vx.is_signed = s;
            Val vy = vx; vy.v = yv; vy.is_signed = shift ? false : s;
            // Starts again from an empty Val, so that the integer does not keep the width copied
            // from the word.
            if (by_int) { vy = Val(); vy.kind = Val::Int; vy.v = yv; }
            asg[x] = vx;
            asg[rhs] = vy;
            Val want = ref_eval(e, asg);
            // Where the direct evaluation fails (zero divisor, amount out of
            // range) the expression manager may have folded the failure leaf
            // into a value, after a warning: nothing to compare.
            if (want.kind == Val::Fail) continue;
            MemoEval ev{[&](node_ptr v) { return bit_value(v, asg); }, {}};
            // A default Val is a failure. If any part of the compiled expression fails, got stays
            // that way and the assertion below reports it, since want is known not to be a failure
            // here.
            Val got;
            if (cmp) {
              int r = ev.go(be);
              if (r != 2) { got.kind = Val::Bool; got.v = r; }
            } else if (node_get_type(be) == UNSIGNED_WORD) {
              int64_t bits = 0;
              bool failed = false;
              // The list runs from the highest bit to the lowest, so each step shifts the earlier
              // bits up: 1, 0, 1 gives 5. One failing bit fails the whole word.
              for (node_ptr l = car(be); l != nullptr; l = cdr(l)) {
                int r = ev.go(car(l));
                failed = failed || r == 2;
                bits = (bits << 1) | (r == 1);
              }
              if (!failed) {
                got.kind = Val::Word;
                // The list of bits carries no sign, so the kind of word is filled in to match
                // ref_eval: concatenation gives an unsigned word of twice the width, other
                // operators keep that of x.
                got.width = o == CONCATENATION ? 2 * w : w;
                got.v = bits;
                got.is_signed = o == CONCATENATION ? false : s;
              }
            } else {
              // Takes results that are not a list of bits, such as a word constant, whose value
              // bexpr_value_at reads directly.
              got = bexpr_value_at(be, asg, true, o == CONCATENATION ? 2 * w : w, s);
            }
            ASSERT_TRUE(want == got) << text(e) << " x=" << xv << " y=" << yv << " want " << want.v << "/"
                                     << want.kind << " got " << got.v << "/" << got.kind;
          }
        }
      }
    }
  }
}

// Val keeps its value in 64 bits, so ref_eval cannot serve here; the expected results are computed
// in unsigned 128-bit arithmetic instead.
TEST_F(BEvalTest, WordsWiderThan64Bits) {
  node_ptr x = add_word("x", 70, false);
  node_ptr y = add_word("y", 70, false);
  commit();
  using u128 = unsigned __int128;
  const u128 mask = (u128(1) << 70) - 1;
  std::mt19937_64 rng(11);
  const int ops[] = {PLUS, MINUS, TIMES, LT, EQUAL, XOR};
  for (int o : ops) {
    node_ptr be = Compile_expr2bexpr(enc, nullptr, t.find(o, x, y));
    for (int round = 0; round < 40; ++round) {
      u128 xv = ((u128)rng() << 64 | rng()) & mask;
      // Every fourth round makes both operands equal. Two random 70-bit values would practically
      // never match, and EQUAL would then be tested on its false side alone.
      u128 yv = round % 4 == 0 ? xv : ((u128)rng() << 64 | rng()) & mask;
      auto var = [&](node_ptr bit) {
        // The right child of a bit node is its position in the word, with 0 the lowest bit; the
        // left child is the word variable, compared by pointer.
        const int n = NODE_TO_INT(cdr(bit));
        return (bool)(((car(bit) == x ? xv : yv) >> n) & 1);
      };
      MemoEval ev{var, {}};
      u128 want = 0;
      switch (o) {
        case PLUS: want = (xv + yv) & mask; break;
        case MINUS: want = (xv - yv) & mask; break;
        // The full product may need 140 bits and wraps at 128. Its low 70 bits are still right,
        // because 2 to the 70 divides 2 to the 128; the subtraction above relies on the same fact.
        case TIMES: want = (xv * yv) & mask; break;
        case LT: want = xv < yv; break;
        case EQUAL: want = xv == yv; break;
        default: want = xv ^ yv; break;
      }
      u128 got = 0;
      if (o == LT || o == EQUAL) {
        // A failure would come back as 2, which matches neither 0 nor 1, so it shows up as a
        // mismatch.
        got = (u128)ev.go(be);
      } else {
        for (node_ptr l = car(be); l != nullptr; l = cdr(l)) got = (got << 1) | (u128)(ev.go(car(l)) == 1);
      }
      EXPECT_TRUE(want == got) << "op " << o << " round " << round;
    }
  }
}

TEST_F(BEvalTest, DeterminisationMemoAndErrors) {
  // This test provokes compilation errors, which may leave diagram references behind, so the
  // fixture's check of the reference count is switched off.
  balanced_refs = false;
  node_ptr b = add_bool("b");
  node_ptr d = add_bool("d");
  node_ptr w = add_word("w", 4, false);
  commit();
  node_ptr set = t.find(UNION, T(), F());
  // Every occurrence of a choice is its own: b := {TRUE, FALSE} and
  // d := {TRUE, FALSE} must not be tied to one determinisation variable
  // (that would make b = d an invariant). The same occurrence booleanised
  // again (an assignment rebuilt as a new node, after the memo was emptied
  // by a removed symbol) keeps its variables.
  node_ptr assign = t.find(EQDEF, b, set);
  node_ptr r1 = Compile_expr2bexpr(enc, det(), assign);
  const int vars_after_first = SymbTable_get_vars_num(st);
  SymbLayer_ptr scratch = SymbTable_create_layer(st, "scratch", SYMB_LAYER_POS_BOTTOM);
  SymbLayer_declare_state_var(scratch, t.find(DOT, nullptr, t.atom("gone")),
                              SymbType_create(t.env, SYMB_TYPE_BOOLEAN, nullptr));
  SymbTable_remove_layer(st, scratch);
  node_ptr r2 = Compile_expr2bexpr(enc, det(), NodeMgr_new_node(t.nodes(), EQDEF, b, set));
  node_ptr r3 = Compile_expr2bexpr(enc, det(), t.find(EQDEF, d, set));
  EXPECT_EQ(r1, r2);
  // r2 has to reuse the variable made for r1, while r3 adds exactly one for d.
  EXPECT_EQ(SymbTable_get_vars_num(st), vars_after_first + 1);
  for (node_ptr r : {r1, r3}) EXPECT_NE(text(r).find("__det_"), std::string::npos) << text(r);
  // Compares the texts from the first determinisation variable onwards, leaving out the assigned
  // names b and d, which differ anyway.
  EXPECT_NE(text(r1).substr(text(r1).find("__det_")), text(r3).substr(text(r3).find("__det_")));
  EXPECT_EQ(SymbLayer_get_vars_num(det()), 2);
  // Deterministic results are still memoised.
  node_ptr plain = t.find(AND, b, t.find(NOT, d));
  EXPECT_EQ(Compile_expr2bexpr(enc, det(), plain), Compile_expr2bexpr(enc, det(), plain));

  struct Case { node_ptr e; const char* msg; };
  const Case cases[] = {
      {t.num(3), "Number can not be casted to boolean"},
      {t.find(NUMBER_REAL, t.atom("1.5")), "Real constant cannot be casted to boolean"},
      {t.find(TWODOTS, t.num(1), t.num(2)), "Unexpected TWODOTS node"},
      {t.find(LSHIFT, uw(5, 8), t.num(9)), "Right operand of shift is out of range"},
  };
  // Each case has to stop with an error, and the error text has to contain the given message.
  for (const Case& c : cases) {
    EXPECT_TRUE(t.fails([&] { Compile_expr2bexpr(enc, nullptr, c.e); })) << c.msg;
    EXPECT_NE(t.take_err().find(c.msg), std::string::npos) << c.msg;
  }
  // Constant folding: no encoding is touched.
  node_ptr sum = Compile_expr2bexpr(enc, nullptr, t.find(PLUS, uw(5, 8), uw(3, 8)));
  ASSERT_EQ(node_get_type(sum), NUMBER_UNSIGNED_WORD);
  EXPECT_EQ(WordNumber_get_unsigned_value((WordNumber_ptr)car(sum)), 8u);
  // Both operands are constants, so the comparison itself is folded: 3 < 5 gives the TRUE node and
  // no bit expression.
  EXPECT_EQ(Compile_expr2bexpr(enc, nullptr, t.find(LT, uw(3, 4), uw(5, 4))), T());
  // A shift by exactly the width is still accepted, whereas 9 on an 8-bit word is among the errors
  // above. ref_eval draws the same limit.
  EXPECT_EQ(node_get_type(Compile_expr2bexpr(enc, nullptr, t.find(LSHIFT, uw(5, 8), t.num(8)))), NUMBER_UNSIGNED_WORD);
  // Resizing keeps the right bits.
  node_ptr narrow = Compile_expr2bexpr(enc, nullptr, t.find(WRESIZE, w, t.num(2)));
  EXPECT_EQ(node_word_get_width(narrow), 2);

  // The same word sum is accepted with the third argument false and refused with it true. A null
  // expression is accepted even with true, and a real constant is refused even with false.
  EXPECT_TRUE(Compile_is_expr_booleanizable(st, t.find(PLUS, w, w), false, nullptr));
  EXPECT_FALSE(Compile_is_expr_booleanizable(st, t.find(PLUS, w, w), true, nullptr));
  EXPECT_TRUE(Compile_is_expr_booleanizable(st, nullptr, true, nullptr));
  EXPECT_FALSE(Compile_is_expr_booleanizable(st, t.find(NUMBER_REAL, t.atom("1.5")), false, nullptr));
}

}  // namespace

namespace {

// Random well-typed expressions over booleans b, c, an enumeration e and a
// range r; each is evaluated into an ADD and booleanised, and both agree
// with direct evaluation on every assignment.
struct RandomExprs : BEvalTest {
  // The seed is fixed and gtest builds a new fixture for each test, so one build generates the
  // same expressions on every run.
  std::mt19937 rng{42};
  node_ptr b, c, e, r;
  std::vector<node_ptr> colours;
  // Gives a number from 0 to n - 1; n must be positive.
  int pick(int n) { return (int)(rng() % (unsigned)n); }
  // d bounds the depth: each nested call gets d - 1 and 0 forces a leaf, so generation ends. Above
  // 0 a leaf still comes up one time in five, which mixes short and deep operands.
  node_ptr gen_bool(int d) {
    if (d == 0 || pick(5) == 0) {
      switch (pick(4)) {
        case 0: return b;
        case 1: return c;
        case 2: return pick(2) ? T() : F();
        default: return op(EQUAL, e, colours[pick(3)]);
      }
    }
    switch (pick(11)) {
      case 0: return op(NOT, gen_bool(d - 1));
      case 1: return op(AND, gen_bool(d - 1), gen_bool(d - 1));
      case 2: return op(OR, gen_bool(d - 1), gen_bool(d - 1));
      case 3: return op(XOR, gen_bool(d - 1), gen_bool(d - 1));
      case 4: return op(IFF, gen_bool(d - 1), gen_bool(d - 1));
      case 5: return op(IMPLIES, gen_bool(d - 1), gen_bool(d - 1));
      case 6: {
        const int ops[] = {EQUAL, NOTEQUAL, LT, LE, GT, GE};
        return op(ops[pick(6)], gen_int(d - 1), gen_int(d - 1));
      }
      // Colours are compared for equality alone, as symbols have no order; the order comparisons
      // are kept for the integers of the case above.
      case 7: return op(pick(2) ? EQUAL : NOTEQUAL, gen_enum(d - 1), gen_enum(d - 1));
      case 8: return ite(gen_bool(d - 1), gen_bool(d - 1), gen_bool(d - 1));
      case 9: return op(XNOR, gen_bool(d - 1), gen_bool(d - 1));
      default: return op(EQUAL, gen_bool(d - 1), gen_bool(d - 1));
    }
  }
  // Starting from gen_bool(4), the depth here is at most 3. With leaves up to 3 the largest
  // magnitude is 3 to the 8th, or 6561, so nothing comes near the 32-bit limit.
  node_ptr gen_int(int d) {
    if (d == 0 || pick(4) == 0) return pick(2) ? r : t.num(pick(4));
    switch (pick(6)) {
      case 0: return op(PLUS, gen_int(d - 1), gen_int(d - 1));
      case 1: return op(MINUS, gen_int(d - 1), gen_int(d - 1));
      case 2: return op(TIMES, gen_int(d - 1), gen_int(d - 1));
      // Divisors are constants from 1 to 3, so no generated expression fails on zero. The dividend
      // can be negative through MINUS, and ref_eval rounds towards zero there: -3 / 2 is -1 and -3
      // mod 2 is -1.
      case 3: return op(MOD, gen_int(d - 1), t.num(1 + pick(3)));
      case 4: return op(DIVIDE, gen_int(d - 1), t.num(1 + pick(3)));
      default: return ite(gen_bool(d - 1), gen_int(d - 1), gen_int(d - 1));
    }
  }
  node_ptr gen_enum(int d) {
    if (d == 0 || pick(3) == 0) return pick(2) ? e : colours[pick(3)];
    return ite(gen_bool(d - 1), gen_enum(d - 1), gen_enum(d - 1));
  }
};

TEST_F(RandomExprs, EvaluationAndBooleanisationAgreeWithDirectEvaluation) {
  colours = {t.atom("red"), t.atom("green"), t.atom("blue")};
  b = add_bool("b");
  c = add_bool("c");
  e = add_enum("e", colours);
  r = add_enum("r", {t.num(0), t.num(1), t.num(2), t.num(3)});
  commit();
  // 2 * 2 * 3 * 4 = 48 assignments, each tried on all 300 expressions.
  const auto asgs = assignments();
  NodeList_ptr vars_list = NodeList_create();
  // The variables in whose terms BddEnc_bdd_to_wff writes its formula.
  for (node_ptr v : {b, c, e, r}) NodeList_append(vars_list, v);
  for (int round = 0; round < 300; ++round) {
    node_ptr x = gen_bool(4);
    // The expression takes two separate routes, to a decision diagram and to a boolean expression.
    // Each is checked on its own, so a mismatch tells which one is wrong.
    AddArray_ptr a = BddEnc_expr_to_addarray(enc, x, nullptr);
    node_ptr be = Compile_expr2bexpr(enc, nullptr, x);
    for (const auto& asg : asgs) {
      Val want = ref_eval(x, asg);
      ASSERT_TRUE(want == add_value_at(a, index_values(asg), false, 0, false)) << text(x);
      ASSERT_TRUE(want == bexpr_value_at(be, asg, false, 0, false)) << text(x) << "  ~>  " << text(be);
    }
    // Given back in every round, because the fixture's destructor compares the reference count
    // with the one at the start.
    AddArray_destroy(dd, a);
    // Back from the BDD to an equivalent expression.
    bdd_handle f = BddEnc_expr_to_bdd(enc, x, nullptr);
    node_ptr back = BddEnc_bdd_to_expr(enc, f);
    node_ptr wff = BddEnc_bdd_to_wff(enc, f, vars_list);
    // The diagram can be released here: back and wff are expression nodes and are read without it.
    bdd_free(dd, f);
    for (const auto& asg : asgs) {
      // back is written over encoding bits and needs bexpr_value_at to look them up, whereas wff
      // speaks of the variables themselves and goes through ref_eval.
      ASSERT_TRUE(ref_eval(x, asg) == bexpr_value_at(back, asg, false, 0, false));
      ASSERT_TRUE(ref_eval(x, asg) == ref_eval(wff, asg)) << text(x) << "  ~>  " << text(wff);
    }
  }
  NodeList_destroy(vars_list);
}

}  // namespace

namespace {

TEST_F(BEvalTest, ConjunctionListsAndTimedExpressions) {
  node_ptr b = add_bool("b");
  node_ptr c = add_bool("c");
  commit();
  // A FALSE deep inside nested conjunctions has to collapse the whole list to FALSE.
  EXPECT_EQ(Compile_detexpr2bexpr_list(enc, op(AND, b, op(AND, c, F()))), F());
  node_ptr nl = Compile_detexpr2bexpr_list(enc, op(NEXT, op(AND, b, c)));
  // NEXT around a conjunction has to end up on each conjunct, giving the very node that
  // ExprMgr_and builds.
  EXPECT_EQ(nl, ExprMgr_and(t.expr(), op(NEXT, b), op(NEXT, c)));
  EXPECT_EQ(Compile_detexpr2bexpr_list(enc, nullptr), nullptr);
  // b at time 2 and next(c) at time 2 is c at time 3.
  node_ptr timed = Compile_expr2bexpr(enc, nullptr, op(ATTIME, op(AND, b, op(NEXT, c)), t.num(2)));
  EXPECT_EQ(timed, ExprMgr_and(t.expr(), ExprMgr_attime(t.expr(), b, 2, st), ExprMgr_attime(t.expr(), c, 3, st)));
}

}  // namespace

namespace {

TEST_F(BEvalTest, WordToIntegerCasts) {
  node_ptr u = add_word("u", 3, false);
  node_ptr s = add_word("s", 3, true);
  commit();
  for (node_ptr w : {u, s}) {
    // Covers both ranges, 0 to 7 for u and -4 to 3 for s. Constants outside a word's range, such
    // as -1 for u or 5 for s, have to compare false on every assignment.
    for (int k = -4; k < 8; ++k) {
      node_ptr x = op(EQUAL, op(CAST_TOINT, w), t.num(k));
      node_ptr be = Compile_expr2bexpr(enc, nullptr, x);
      AddArray_ptr a = BddEnc_expr_to_addarray(enc, x, nullptr);
      for (const auto& asg : assignments()) {
        const Val& v = asg.at(w);
        // For s the top bit weighs -4 instead of 4, so pattern 5 is read as 5 - 8 = -3; for u it
        // stays 5.
        const int64_t value = w == s && (v.v & 4) ? v.v - 8 : v.v;
        Val want;
        want.kind = Val::Bool;
        want.v = value == k;
        EXPECT_TRUE(want == bexpr_value_at(be, asg, false, 0, false)) << text(x);
        EXPECT_TRUE(want == add_value_at(a, index_values(asg), false, 0, false)) << text(x);
      }
      AddArray_destroy(dd, a);
    }
  }
}

// unsigned word[n](x) holds x modulo 2 to the n: negative values wrap, bits
// above the integer's 32 repeat its sign. The BDD evaluation and the word of
// bits of the booleaniser agree with that on every value; a comparison over
// the conversion booleanises as well.
TEST_F(BEvalTest, IntegerToUnsignedWordConversion) {
  std::vector<node_ptr> values;
  for (int v = -3; v <= 5; ++v) values.push_back(t.num(v));
  node_ptr r = add_enum("r", values);
  commit();
  // Widths below, at and above what the values need; 40 goes past the integer's 32 bits and shows
  // the sign being repeated.
  for (int w : {1, 2, 3, 8, 40}) {
    node_ptr x = op(CAST_TO_UNSIGNED_WORD, r, t.num(w));
    AddArray_ptr a = BddEnc_expr_to_addarray(enc, x, nullptr);
    // There is one diagram for each bit, with element 0 the lowest, which is how add_value_at puts
    // them together.
    ASSERT_EQ(AddArray_get_size(a), w);
    node_ptr be = Compile_expr2bexpr(enc, nullptr, x);
    // 3 does not fit in one bit, so the 1-bit case compares with 1 instead.
    node_ptr cmp = op(EQUAL, x, uw(w == 1 ? 1 : 3, w));
    node_ptr be_cmp = Compile_expr2bexpr(enc, nullptr, cmp);
    const uint64_t mask = (uint64_t(1) << w) - 1;
    for (const auto& asg : assignments()) {
      const int64_t v = asg.at(r).v;
      Val want;
      want.kind = Val::Word;
      // Masking the two's complement pattern gives the value modulo 2 to the w: for v = -3 and w =
      // 3 it is 5.
      want.v = (int64_t)((uint64_t)v & mask);
      want.width = w;
      EXPECT_TRUE(want == add_value_at(a, index_values(asg), true, w, false)) << w << " " << v;
      EXPECT_TRUE(want == bexpr_value_at(be, asg, true, w, false)) << w << " " << v;
      Val want_cmp;
      want_cmp.kind = Val::Bool;
      // Several integers can map to the same word. At width 2 both 3 and -1 become 3, and at width
      // 1 every odd value becomes 1.
      want_cmp.v = want.v == (w == 1 ? 1 : 3);
      EXPECT_TRUE(want_cmp == bexpr_value_at(be_cmp, asg, false, 0, false)) << w << " " << v;
    }
    AddArray_destroy(dd, a);
  }
}

}  // namespace

namespace {

TEST_F(BEvalTest, ComparisonsPushIntoConditionalsBehindDefines) {
  node_ptr b = add_bool("b");
  node_ptr r = add_enum("r", {t.num(0), t.num(1), t.num(2), t.num(3)});
  // d is r when b holds, 3 when b is false and r is 0, and a failure otherwise.
  node_ptr body = ite(b, r, ite(op(EQUAL, r, t.num(0)), t.num(3), ErrorMgr_failure_make(ErrorMgr_of(t.env), "no case", 1, 0)));
  // A define is not recorded in vars, so assignments() ranges over b and r alone and the compiler
  // has to expand d itself.
  SymbLayer_declare_define(model, top("d"), nullptr, body);
  commit();
  node_ptr x = op(EQUAL, top("d"), t.num(3));
  node_ptr be = Compile_expr2bexpr(enc, nullptr, x);
  for (const auto& asg : assignments()) {
    const bool bv = asg.at(b).v != 0;
    const int64_t rv = asg.at(r).v;
    if (!bv && rv != 0) continue;  // the FAILURE branch
    // With b false the skip above leaves r = 0, where d is 3 and the comparison holds.
    const bool want = bv ? rv == 3 : true;
    Val got = bexpr_value_at(be, asg, false, 0, false);
    // The kind is checked as well, so that the failure leaf cannot leak into assignments that do
    // not reach it.
    EXPECT_EQ(got.kind, Val::Bool) << text(be);
    EXPECT_EQ(got.v, want) << text(be);
  }
}

}  // namespace

namespace {

// x@i = y@j for scalars: for one variable its encoding bits agree pairwise
// at the two times; for two, some value is taken by both. Either holds
// exactly when the two values are equal.
TEST_F(BEvalTest, ScalarsComparedAtTwoTimes) {
  node_ptr red = t.atom("red"), green = t.atom("green"), blue = t.atom("blue");
  node_ptr e = add_enum("e", {red, green, blue});
  node_ptr f = add_enum("f", {green, blue});
  node_ptr r = add_enum("r", {t.num(0), t.num(1), t.num(2), t.num(3), t.num(4)});
  node_ptr s = add_enum("s", {t.num(3), t.num(4), t.num(5)});
  commit();
  const auto asgs = assignments();
  // Covers a variable against itself and pairs whose domains overlap in part: red is missing from
  // f, and r and s share just 3 and 4.
  const std::pair<node_ptr, node_ptr> pairs[] = {{e, e}, {r, r}, {e, f}, {f, e}, {r, s}};
  for (auto [v, w] : pairs) {
    for (int rt : {2, 1}) {
      // Equal times are tried just for a variable against itself, where the equality has to hold
      // on every assignment.
      if (rt == 1 && v != w) continue;
      node_ptr x = op(EQUAL, op(ATTIME, v, t.num(1)), op(ATTIME, w, t.num(rt)));
      node_ptr be = Compile_expr2bexpr(enc, nullptr, x);
      // The value of v at time 1 from one assignment, at time 2 from another.
      for (const auto& a1 : asgs) {
        for (const auto& a2 : asgs) {
          // Every leaf must be a timed bit: its left child is the bit and its right child the
          // time, which selects the assignment to read. The memo depends on both assignments, so
          // it is rebuilt for each pair.
          MemoEval ev{[&](node_ptr n) {
                        EXPECT_EQ(node_get_type(n), ATTIME) << text(n);
                        return bit_value(car(n), node_get_int(cdr(n)) == 1 ? a1 : a2);
                      },
                      {}};
          const Val& lv = a1.at(v);
          // At equal times both sides have to be read from the same assignment.
          const Val& rv = (rt == 1 ? a1 : a2).at(w);
          EXPECT_EQ(ev.go(be), lv == rv ? 1 : 0) << text(x) << "  ~>  " << text(be);
        }
      }
    }
  }
}

// A word at a time is a word of timed bits, each in normal form: its
// equality at two times (as a trace check's loop compares the states of a
// word port) and with a constant (EQUAL(ATTIME(u, 1), ...) once stopped on
// the normal form of the whole word).
TEST_F(BEvalTest, WordsComparedAtTwoTimes) {
  node_ptr u = add_word("u", 2, false);
  node_ptr v = add_word("v", 3, true);
  commit();
  const auto asgs = assignments();
  // u and v differ in width and sign, yet the expected result is the same in both cases: the words
  // are equal when their bit patterns are.
  for (node_ptr w : {u, v}) {
    node_ptr x = op(EQUAL, op(ATTIME, w, t.num(1)), op(ATTIME, w, t.num(2)));
    node_ptr be = Compile_expr2bexpr(enc, nullptr, x);
    for (const auto& a1 : asgs) {
      for (const auto& a2 : asgs) {
        MemoEval ev{[&](node_ptr n) {
                      EXPECT_EQ(node_get_type(n), ATTIME) << text(n);
                      return bit_value(car(n), node_get_int(cdr(n)) == 1 ? a1 : a2);
                    },
                    {}};
        EXPECT_EQ(ev.go(be), a1.at(w) == a2.at(w) ? 1 : 0) << text(x) << "  ~>  " << text(be);
      }
    }
  }
  // The bits of a timed word: u at time 1 plus 1, compared with 0.
  node_ptr y = op(EQUAL, op(PLUS, op(ATTIME, u, t.num(1)), uw(1, 2)), uw(0, 2));
  node_ptr by = Compile_expr2bexpr(enc, nullptr, y);
  for (const auto& a : asgs) {
    // Time 1 is the one time in this expression, so the time of the leaf need not be looked at.
    MemoEval ev{[&](node_ptr n) { return bit_value(car(n), a); }, {}};
    // Holds for u = 3 alone, since 3 + 1 wraps to 0 in two bits.
    EXPECT_EQ(ev.go(by), a.at(u).v == 3 ? 1 : 0) << text(y) << "  ~>  " << text(by);
  }
}

// With "debug_compile_is_booleanizable" registered an error in the test also
// names the whole expression.
TEST_F(BEvalTest, BooleanisabilityDebugNamesTheWholeExpression) {
  node_ptr b = add_bool("b");
  commit();
  node_ptr x = op(AND, b, top("nowhere"));
  OptsHandler_ptr opts = (OptsHandler_ptr)TarvoEnv_get_value(t.env, ENV_OPTS_HANDLER);
  ASSERT_NE(opts, nullptr);
  // The round without the option has to come first, because once registered it stays in force
  // until the end of the loop.
  for (bool debug : {false, true}) {
    if (debug) OptsHandler_register_bool_option(opts, "debug_compile_is_booleanizable", true, false);
    EXPECT_TRUE(t.fails([&] { Compile_is_expr_booleanizable(st, x, false, nullptr); }));
    // Taken in each round, so that the two searches below look at the message of this round.
    const std::string err = t.take_err();
    EXPECT_NE(err.find("Unexpected symbol in Compile_is_expr_booleanizable: 'nowhere'"), std::string::npos) << err;
    // The message for the whole expression has to be present with the option and absent without
    // it; the one for the symbol is expected both times.
    EXPECT_EQ(err.find("Unexpected symbol in Compile_is_expr_booleanizable: '" + text(x) + "'") != std::string::npos,
              debug)
        << err;
  }
  OptsHandler_unregister_option(opts, "debug_compile_is_booleanizable");
}

}  // namespace
