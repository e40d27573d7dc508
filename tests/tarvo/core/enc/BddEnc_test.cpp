// The BDD encoding: variable layout and index reuse, and evaluation of
// expressions into ADDs checked against direct evaluation on every
// assignment.
#include <cstdlib>
#include <map>
#include <set>
#include <algorithm>
#include <string>
#include <unistd.h>

#include "enc_fixture.h"
#include "tarvo/core/enc/bdd/BddEnc_private.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/enc/utils/OrdGroups.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/utils/WordNumber.h"
#include "tarvo/core/utils/WordNumberMgr.h"

namespace {

struct BddEncTest : EncFixture {
  node_ptr op(int type, node_ptr l, node_ptr r = nullptr) { return t.find(type, l, r); }
  // The model's layer as the default layer class, as the tool makes it.
  void model_class() {
    SymbTable_create_layer_class(st, "Model Class");
    SymbTable_layer_add_to_class(st, "model", "Model Class");
    SymbTable_set_default_layers_class_name(st, "Model Class");
  }
  node_ptr ite(node_ptr c, node_ptr a, node_ptr b) { return t.find(CASE, t.find(COLON, c, a), b); }
};

TEST_F(BddEncTest, StateBitsGetAdjacentCurrentAndNextVariables) {
  node_ptr b = add_bool("b");
  add_word("w", 3, false);
  commit();
  EXPECT_EQ(BddEnc_get_state_vars_num(enc), 8);
  const int c = BddEnc_get_var_index_from_name(enc, b);
  const int n = BddEnc_get_var_index_from_name(enc, t.find(NEXT, b));
  EXPECT_EQ(dd_get_level_at_index(dd, n), dd_get_level_at_index(dd, c) + 1);
  EXPECT_EQ(BddEnc_get_var_name_from_index(enc, c), b);
  EXPECT_TRUE(BddEnc_has_var_at_index(enc, 100));
  bdd_handle vc = bdd_new_var_with_index(dd, c);
  bdd_handle moved = BddEnc_state_var_to_next_state_var(enc, vc);
  EXPECT_EQ(bdd_index(dd, moved), n);
  bdd_handle back = BddEnc_next_state_var_to_state_var(enc, moved);
  EXPECT_EQ(back, vc);
  for (bdd_handle h : {vc, moved, back}) bdd_free(dd, h);
  // An index beyond the table is the array bounds stop of the program.
  EXPECT_EXIT(BddEnc_get_var_name_from_index(enc, 4096), testing::ExitedWithCode(4),
              "reached invalid code");
}

// Two encodings over one package: the first, with few variables, moves its
// functions onto next-state variables after the second made the package
// larger than the first one's tables (2 x 2100 variables of a wide word):
// the permutation covers the whole package.
TEST_F(BddEncTest, NextStateMovesWorkInAPackageLargerThanTheTables) {
  node_ptr x = add_bool("x");
  commit();
  set_bdd_encoding_word_bits(OptsHandler_of(t.env));
  SymbLayer_ptr other = SymbTable_create_layer(st, "other", SYMB_LAYER_POS_BOTTOM);
  SymbLayer_declare_state_var(other, top("wide"), uword(2100));
  BoolEnc_ptr benc2 = BoolEnc_create(st);
  BaseEnc_commit_layer(BASE_ENC(benc2), "other");
  auto* vh = (VarsHandler_ptr)TarvoEnv_get_value(t.env, ENV_DD_VARS_HANDLER);
  BddEnc_ptr enc2 = BddEnc_create(st, benc2, vh, nullptr);
  BaseEnc_commit_layer(BASE_ENC(enc2), "other");
  ASSERT_GT(dd_get_size(dd), 4200);
  const int c = BddEnc_get_var_index_from_name(enc, x);
  const int n = BddEnc_get_var_index_from_name(enc, t.find(NEXT, x));
  bdd_handle v = bdd_new_var_with_index(dd, c);
  bdd_handle moved = BddEnc_state_var_to_next_state_var(enc, v);
  EXPECT_EQ(bdd_index(dd, moved), n);
  add_handle va = add_new_var_with_index(dd, c);
  add_handle moved_add = BddEnc_state_var_to_next_state_var_add(enc, va);
  EXPECT_EQ(add_index(dd, moved_add), n);
  bdd_free(dd, v);
  bdd_free(dd, moved);
  add_free(dd, va);
  add_free(dd, moved_add);
  BaseEnc_remove_layer(BASE_ENC(enc2), "other");
  BddEnc_destroy(enc2);
  BaseEnc_remove_layer(BASE_ENC(benc2), "other");
  BoolEnc_destroy(benc2);
}

TEST_F(BddEncTest, RemovedIndicesAreReusedByTheNextCommit) {
  add_word("w", 3, false);
  commit();
  const int top = BddEnc_get_max_block_level(enc);
  bdd_handle before = BddEnc_get_state_vars_cube(enc);
  EXPECT_FALSE(bdd_is_true(dd, before));
  bdd_free(dd, before);
  BaseEnc_remove_layer(BASE_ENC(enc), "model");
  bdd_handle after = BddEnc_get_state_vars_cube(enc);
  EXPECT_TRUE(bdd_is_true(dd, after));  // the cached cube went with the variables
  bdd_free(dd, after);
  int firsts[4];
  int lengths[4];
  ASSERT_EQ(BddEnc_get_gaps(enc, firsts, lengths, 4), 1);
  EXPECT_EQ(lengths[0], 6);
  BaseEnc_commit_layer(BASE_ENC(enc), "model");
  EXPECT_EQ(BddEnc_get_gaps(enc, firsts, lengths, 4), 0);
  EXPECT_EQ(BddEnc_get_max_block_level(enc), top);
}

// A commit that makes a package of many variables puts the next automatic
// reordering off until the diagrams have a few dozen nodes per variable; a
// small package keeps the threshold it had.
TEST_F(BddEncTest, ACommitOfManyVariablesPutsTheNextReorderingOff) {
  for (int k = 0; k < 40; ++k) add_bool(("b" + std::to_string(k)).c_str());
  dd_set_next_reordering(dd, 50);
  commit();
  ASSERT_GE(dd_get_size(dd), 80);
  EXPECT_GE(dd_get_next_reordering(dd), 64u * (unsigned)dd_get_size(dd));
}

TEST_F(BddEncTest, ACommitOfFewVariablesKeepsTheReorderingThreshold) {
  add_word("w", 3, false);
  dd_set_next_reordering(dd, 50);
  commit();
  ASSERT_LT(dd_get_size(dd), 64);
  EXPECT_EQ(dd_get_next_reordering(dd), 50u);
}

// A new encoding in the manager of a destroyed one reuses its levels, after
// a reordering that moved the placeholder (index 0) among them: every bit
// still gets a variable of its own, and next() of an expression moves every
// current variable it mentions.
TEST_F(BddEncTest, AnEncodingAfterADestroyedOneNeverTakesThePlaceholder) {
  node_ptr a = add_bool("a");
  node_ptr b = add_bool("b");
  commit();
  std::vector<int> order(dd_get_size(dd));
  for (int l = 0; l < (int)order.size(); ++l) order[l] = dd_get_index_at_level(dd, l);
  std::rotate(order.begin(), order.begin() + 1, order.begin() + 3);  // a's pair above the placeholder
  ASSERT_EQ(dd_set_order(dd, order.data()), 1);
  BddEnc_destroy(enc);
  BoolEnc_destroy(benc);
  commit();
  for (node_ptr v : {a, b}) {
    EXPECT_NE(BddEnc_get_var_index_from_name(enc, v), 0) << text(v);
    EXPECT_NE(BddEnc_get_var_index_from_name(enc, t.find(NEXT, v)), 0) << text(v);
  }
  bdd_handle moved = BddEnc_expr_to_bdd(enc, t.find(NEXT, t.find(AND, a, b)), nullptr);
  bdd_handle direct = BddEnc_expr_to_bdd(enc, t.find(AND, t.find(NEXT, a), t.find(NEXT, b)), nullptr);
  EXPECT_EQ(moved, direct);
  bdd_free(dd, moved);
  bdd_free(dd, direct);
}

TEST_F(BddEncTest, ScalarExpressionsAgreeWithDirectEvaluation) {
  node_ptr red = t.atom("red"), green = t.atom("green"), blue = t.atom("blue");
  node_ptr b = add_bool("b");
  node_ptr e = add_enum("e", {red, green, blue});
  node_ptr r = add_enum("r", {t.num(0), t.num(1), t.num(2), t.num(3)});
  commit();
  node_ptr n0 = t.num(0), n1 = t.num(1), n2 = t.num(2), n3 = t.num(3);
  const node_ptr exprs[] = {
      op(AND, b, op(EQUAL, e, red)),
      op(OR, op(NOT, op(LT, r, n2)), b),
      op(EQUAL, op(PLUS, r, n1), n3),
      op(GT, op(TIMES, r, n2), r),
      op(EQUAL, op(MOD, r, n2), n1),
      op(LT, op(MINUS, r, n3), n0),
      op(XOR, op(GE, r, n1), b),
      op(IMPLIES, b, op(NOTEQUAL, r, n2)),
      op(XNOR, op(NOTEQUAL, e, blue), b),
      op(IFF, op(EQUAL, e, green), op(LE, r, n1)),
      ite(op(EQUAL, r, n0), op(EQUAL, e, green), ite(b, T(), F())),
      op(PLUS, r, ite(b, n1, n2)),
      op(DIVIDE, n3, r),
      ite(b, e, red),
      op(UMINUS, r),
  };
  const auto asgs = assignments();
  for (node_ptr x : exprs) {
    AddArray_ptr a = BddEnc_expr_to_addarray(enc, x, nullptr);
    for (const auto& asg : asgs) {
      Val want = ref_eval(x, asg);
      Val got = add_value_at(a, index_values(asg), false, 0, false);
      EXPECT_TRUE(want == got) << text(x);
    }
    AddArray_destroy(dd, a);
  }
}

TEST_F(BddEncTest, WordOperatorsAgreeWithIntegersAtEveryWidth) {
  const int ops[] = {PLUS, MINUS, TIMES, DIVIDE, MOD, AND, OR, XOR, XNOR, IMPLIES, EQUAL, NOTEQUAL,
                     LT, GT, LE, GE, LSHIFT, RSHIFT, LROTATE, RROTATE, CONCATENATION};
  for (int w = 1; w <= 8; ++w) {
    for (bool s : {false, true}) {
      std::string xs = std::string(s ? "sx" : "ux") + std::to_string(w);
      std::string ys = std::string(s ? "sy" : "uy") + std::to_string(w);
      add_word(xs.c_str(), w, s);
      add_word(ys.c_str(), w, s);
    }
  }
  // Shift and rotate amounts: unsigned words.
  commit();
  auto bit_indices = [&](node_ptr var) {
    std::vector<int> idx;
    for (int i = 0; i < 64; ++i) {
      node_ptr bit = BoolEnc_make_var_bit(benc, var, i);
      if (!SymbTable_is_symbol_var(st, bit)) break;
      idx.push_back(BddEnc_get_var_index_from_name(enc, bit));
    }
    return idx;
  };
  std::vector<int> values(dd_get_size(dd) + 1, 0);
  for (int w = 1; w <= 8; ++w) {
    for (bool s : {false, true}) {
      node_ptr x = top((std::string(s ? "sx" : "ux") + std::to_string(w)).c_str());
      node_ptr y = top((std::string(s ? "sy" : "uy") + std::to_string(w)).c_str());
      node_ptr amount = top((std::string("uy") + std::to_string(w)).c_str());
      const std::vector<int> xi = bit_indices(x);
      for (int o : ops) {
        const bool shift = o == LSHIFT || o == RSHIFT || o == LROTATE || o == RROTATE;
        node_ptr rhs = shift ? amount : y;
        const std::vector<int> yi = bit_indices(rhs);
        node_ptr e = t.find(o, x, rhs);
        const bool cmp = o == EQUAL || o == NOTEQUAL || o == LT || o == GT || o == LE || o == GE;
        const int rw = o == CONCATENATION ? 2 * w : w;
        AddArray_ptr a = BddEnc_expr_to_addarray(enc, e, nullptr);
        const int64_t n = int64_t(1) << w;
        const int64_t step = 1;
        for (int64_t xv = 0; xv < n; ++xv) {
          for (int64_t yv = 0; yv < n; yv += step) {
            for (size_t i = 0; i < xi.size(); ++i) values[xi[i]] = (xv >> i) & 1;
            for (size_t i = 0; i < yi.size(); ++i) values[yi[i]] = (yv >> i) & 1;
            std::map<node_ptr, Val> asg;
            Val vx; vx.kind = Val::Word; vx.v = xv; vx.width = w; vx.is_signed = s;
            Val vy = vx; vy.v = yv; vy.is_signed = shift ? false : s;
            asg[x] = vx;
            asg[rhs] = vy;
            Val want = ref_eval(e, asg);
            Val got = add_value_at(a, values, !cmp, rw, o == CONCATENATION ? false : s);
            ASSERT_TRUE(want == got) << text(e) << " x=" << xv << " y=" << yv << " want " << want.v << " got " << got.v
                                     << " kinds " << want.kind << "/" << got.kind;
          }
        }
        AddArray_destroy(dd, a);
      }
    }
  }
}

TEST_F(BddEncTest, ErrorsAndDeferredFailures) {
  // Evaluation errors free what was built before them: the counts balance.
  node_ptr r = add_enum("r", {t.num(0), t.num(1)});
  commit();
  EXPECT_TRUE(t.fails([&] { BddEnc_eval_num(enc, r, nullptr); }));
  std::string err = t.take_err();
  EXPECT_NE(err.find("constant required"), std::string::npos) << err;
  EXPECT_NE(err.find("BddEnc_eval_num: an error occurred during evaluation.\n"), std::string::npos) << err;
  EXPECT_TRUE(t.fails([&] { BddEnc_eval_num(enc, T(), nullptr); }));
  EXPECT_NE(t.take_err().find("BddEnc_eval_num: numeric constant required"), std::string::npos);
  node_ptr div = t.find(DIVIDE, t.num(1), r);
  EXPECT_TRUE(t.fails([&] { BddEnc_expr_to_add(enc, div, nullptr); }));
  EXPECT_NE(t.take_err().find("Division by zero"), std::string::npos);
  EXPECT_TRUE(t.fails([&] { BddEnc_expr_to_addarray(enc, t.find(TWODOTS, t.num(3), t.num(1)), nullptr); }));
  EXPECT_NE(t.take_err().find("empty range: 3..1"), std::string::npos);
  EXPECT_TRUE(t.fails([&] { BddEnc_expr_to_add(enc, t.find(NOT, r), nullptr); }));
  EXPECT_NE(t.take_err().find("Expected a boolean expression"), std::string::npos);
  // The transcendental functions have no encoding here: a model error that
  // names the expression, not an internal error.
  for (node_ptr f : {t.find(POW_FUN, r, t.num(2)), t.find(SIN_FUN, r), t.find(PI_CONST)}) {
    EXPECT_TRUE(t.fails([&] { BddEnc_expr_to_add(enc, f, nullptr); }));
    err = t.take_err();
    EXPECT_NE(err.find("transcendental functions have no BDD encoding"), std::string::npos) << err;
    EXPECT_EQ(err.find("internal error"), std::string::npos) << err;
  }
  EXPECT_EQ(BddEnc_eval_num(enc, t.find(PLUS, t.num(2), t.num(3)), nullptr), 5);
  AddArray_ptr range = BddEnc_expr_to_addarray(enc, t.find(TWODOTS, t.num(1), t.num(3)), nullptr);
  EXPECT_EQ(llength(add_get_leaf(dd, AddArray_get_add(range))), 3);
  AddArray_destroy(dd, range);
}

// AND and OR stop at a constant operand, CASE at a constant condition: the
// operand or branch left out is never evaluated (it has no cache entry
// afterwards). next() of a boolean state variable is its next variable.
// An assignment of an enumeration outside its values is a range error, and
// a BDD of an integer expression is the internal error of the conversion.
TEST_F(BddEncTest, ShortCutsNextVariablesAndAssignmentRanges) {
  node_ptr red = t.atom("red"), green = t.atom("green");
  node_ptr a = add_bool("a");
  node_ptr e = add_enum("e", {red, green});
  node_ptr r = add_enum("r", {t.num(0), t.num(1)});
  commit();
  auto evaluated = [&](node_ptr x) {
    AddArray_ptr v = BddEncCache_get_evaluation(enc->cache, t.find(CONTEXT, nullptr, x));
    if (v == nullptr) return false;
    if (v != BddEncCache_evaluating_mark()) AddArray_destroy(dd, v);
    return true;
  };
  node_ptr left = op(NOT, a);
  node_ptr right = op(EQUAL, e, red);
  add_handle f = BddEnc_expr_to_add(enc, op(AND, left, F()), nullptr);
  EXPECT_TRUE(add_is_false(dd, f));
  EXPECT_FALSE(evaluated(left));
  add_free(dd, f);
  f = BddEnc_expr_to_add(enc, op(AND, F(), right), nullptr);
  EXPECT_TRUE(add_is_false(dd, f));
  EXPECT_TRUE(evaluated(F()));
  EXPECT_FALSE(evaluated(right));
  add_free(dd, f);
  node_ptr other = op(OR, a, op(EQUAL, e, green));
  f = BddEnc_expr_to_add(enc, ite(T(), a, other), nullptr);
  EXPECT_FALSE(evaluated(other));
  add_free(dd, f);
  add_handle nv = BddEnc_expr_to_add(enc, t.find(NEXT, a), nullptr);
  EXPECT_EQ(add_index(dd, nv), BddEnc_get_var_index_from_name(enc, t.find(NEXT, a)));
  add_free(dd, nv);
  EXPECT_TRUE(t.fails([&] { add_free(dd, BddEnc_expr_to_add(enc, t.find(EQDEF, e, t.atom("blue")), nullptr)); }));
  const std::string err = t.take_err();
  EXPECT_NE(err.find("blue"), std::string::npos) << err;
  EXPECT_EXIT(
      {
        dup2(STDERR_FILENO, fileno(t.err));  // the report reaches the death test's stream
        BddEnc_expr_to_bdd(enc, op(PLUS, r, t.num(1)), nullptr);
      },
      testing::ExitedWithCode(1), "BddEnc_expr_to_bdd: cannot convert non-propositional expression");
}

TEST_F(BddEncTest, AddsConvertBackToEquivalentExpressions) {
  node_ptr e = add_enum("e", {t.atom("red"), t.atom("green"), t.atom("blue")});
  node_ptr b = add_bool("b");
  commit();
  node_ptr x = t.find(OR, t.find(EQUAL, e, t.atom("green")), t.find(AND, b, t.find(NOTEQUAL, e, t.atom("red"))));
  bdd_handle f = BddEnc_expr_to_bdd(enc, x, nullptr);
  node_ptr back = BddEnc_bdd_to_expr(enc, f);
  for (const auto& asg : assignments()) {
    EXPECT_TRUE(ref_eval(x, asg) == bexpr_value_at(back, asg, false, 0, false)) << text(back);
  }
  bdd_free(dd, f);
}

// Without bdd_encode_word_bits the bits of words get no BDD variables:
// booleans are encoded as ever, and evaluating a word is a clear error
// naming the word and the option, not an unknown bit.
TEST_F(BddEncTest, WordsGetNoVariablesWithoutTheirBits) {
  node_ptr w = add_word("w", 3, false);
  node_ptr b = add_bool("b");
  unset_bdd_encoding_word_bits(OptsHandler_of(t.env));
  commit();
  EXPECT_EQ(BddEnc_get_state_vars_num(enc), 2);
  bdd_handle bb = BddEnc_expr_to_bdd(enc, b, nullptr);
  for (bdd_handle cube : {BddEnc_get_state_vars_cube(enc), BddEnc_get_layer_vars_cube(enc, model, 1)}) {
    EXPECT_EQ(cube, bb);
    bdd_free(dd, cube);
  }
  bdd_free(dd, bb);
  for (node_ptr e : {w, t.find(EQUAL, w, uw(5, 3)), t.find(NEXT, w)}) {
    EXPECT_TRUE(t.fails([&] { AddArray_destroy(dd, BddEnc_expr_to_addarray(enc, e, nullptr)); })) << text(e);
    const std::string err = t.take_err();
    EXPECT_NE(err.find("bdd_encode_word_bits"), std::string::npos) << err;
    EXPECT_NE(err.find("word variable w"), std::string::npos) << err;
  }
}

// A set of values in a leaf: its UNION without a layer; with a layer the
// choice over fresh bits declared there as boolean state variables, which
// only the plain conversion simplifies.
TEST_F(BddEncTest, SetLeavesConvertSimplifiedOrAsScalarChoices) {
  add_bool("b");
  commit();
  add_handle leaf = add_leaf(dd, t.find(CONS, F(), t.find(CONS, T(), nullptr)));
  EXPECT_EQ(BddEnc_add_to_expr(enc, leaf, nullptr), t.find(UNION, T(), F()));
  EXPECT_EQ(BddEnc_add_to_scalar_expr(enc, leaf, nullptr), t.find(UNION, T(), F()));
  SymbLayer_ptr det = SymbTable_create_layer(st, "det", SYMB_LAYER_POS_BOTTOM);
  node_ptr plain = BddEnc_add_to_expr(enc, leaf, det);
  node_ptr scalar = BddEnc_add_to_scalar_expr(enc, leaf, det);
  // The plain form is the fresh bit itself; the scalar one keeps the
  // if-then-else of the encoding.
  ASSERT_TRUE(plain != nullptr && scalar != nullptr);
  EXPECT_TRUE(SymbTable_is_symbol_state_var(st, plain)) << text(plain);
  ASSERT_EQ(node_get_type(scalar), IFTHENELSE) << text(scalar);
  node_ptr bit = car(car(scalar));
  EXPECT_TRUE(SymbTable_is_symbol_state_var(st, bit)) << text(scalar);
  EXPECT_EQ(SymbTable_variable_get_layer(st, bit), det);
  EXPECT_TRUE(SymbType_is_boolean(SymbTable_get_var_type(st, bit)));
  EXPECT_EQ(cdr(car(scalar)), T());
  EXPECT_EQ(cdr(scalar), F());
  add_free(dd, leaf);
}

}  // namespace

namespace {

struct OrderTest : EncFixture {
  std::vector<std::string> ordering(int dump_type) {
    NodeList_ptr l = BddEnc_get_var_ordering(enc, dump_type);
    std::vector<std::string> r;
    for (ListIter_ptr it = NodeList_get_first_iter(l); !ListIter_is_end(it); it = ListIter_get_next(it)) {
      r.push_back(text((node_ptr)NodeList_get_elem_at(l, it)));
    }
    NodeList_destroy(l);
    return r;
  }
  int level_of(node_ptr name) { return dd_get_level_at_index(dd, BddEnc_get_var_index_from_name(enc, name)); }
};

// A wanted list puts its bits first, a state bit's next variable right
// after it unless the list names it too; a list that is the order already
// changes nothing and says so at verbose level 6. An order written without
// a file goes to the output stream, leaving output_order_file alone.
TEST_F(OrderTest, ShufflingFollowsTheWantedListAndWritingGoesToTheOutput) {
  node_ptr a = add_bool("a");
  node_ptr c = add_bool("c");
  commit();
  auto shuffle = [&](std::vector<node_ptr> names) {
    NodeList_ptr l = NodeList_create();
    for (node_ptr n : names) NodeList_append(l, n);
    bdd_enc_shuffle_variables_order(enc, l);
    NodeList_destroy(l);
    VarsHandler_update_levels(BddEnc_get_dd_vars_handler(enc));
  };
  // A name given twice, or one without variable, takes no further level.
  shuffle({c, c, c, top("nothing")});
  EXPECT_EQ(level_of(c), 1);
  EXPECT_EQ(level_of(t.find(NEXT, c)), 2);
  EXPECT_EQ(level_of(a), 3);
  shuffle({c});
  EXPECT_EQ(level_of(c), 1);
  EXPECT_EQ(level_of(t.find(NEXT, c)), 2);
  EXPECT_EQ(level_of(a), 3);
  t.take_err();
  set_verbose_level(OptsHandler_of(t.env), 6);
  shuffle({c, t.find(NEXT, c), a});
  set_verbose_level(OptsHandler_of(t.env), 0);
  EXPECT_NE(t.take_err().find("(No reordering was needed)\n"), std::string::npos);
  const char* before = get_output_order_file(OptsHandler_of(t.env));
  const std::string kept = before != nullptr ? before : "";
  t.take_out();
  ASSERT_EQ(BddEnc_write_var_ordering(enc, nullptr, 0), 0);
  EXPECT_EQ(t.take_out(), "c\na\n");
  const char* after = get_output_order_file(OptsHandler_of(t.env));
  EXPECT_EQ(after != nullptr ? std::string(after) : std::string(), kept);
}

TEST_F(OrderTest, OrderFilesWriteAndReadBackToTheSameOrder) {
  add_bool("b");
  node_ptr w = add_word("w", 3, false);
  add_enum("e", {t.atom("red"), t.atom("green"), t.atom("blue")});
  commit();
  const std::vector<std::string> before = ordering(1);
  ASSERT_EQ(before.size(), 6u);
  EXPECT_EQ(ordering(0).size(), 3u);

  char path[] = "/tmp/zelk_order_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  ASSERT_EQ(BddEnc_write_var_ordering(enc, path, 1), 0);

  // Scramble the order: the word's bits first, lowest bit on top.
  OrdGroups_ptr g = OrdGroups_create();
  for (int i = 0; i < 3; ++i) OrdGroups_add_variable(g, BoolEnc_make_var_bit(benc, w, i), OrdGroups_create_group(g));
  BddEnc_force_order(enc, g);
  OrdGroups_destroy(g);
  EXPECT_NE(ordering(1), before);
  EXPECT_EQ(level_of(BoolEnc_make_var_bit(benc, w, 0)), 3);  // below b and next(b)

  FILE* f = fopen(path, "r");
  ASSERT_NE(f, nullptr);
  BddEnc_force_order_from_file(enc, f);
  fclose(f);
  EXPECT_EQ(ordering(1), before);
  // The order-file groups give the encoding its groups back too.
  OrdGroups_ptr parsed = enc_utils_parse_ordering_file(t.env, path, benc);
  EXPECT_EQ(OrdGroups_get_size(parsed), 6);
  OrdGroups_destroy(parsed);
  unlink(path);
  EXPECT_TRUE(t.fails([&] { enc_utils_parse_ordering_file(t.env, "/nonexistent/order.ord", benc); }));
  EXPECT_NE(t.take_err().find("Error: file '/nonexistent/order.ord' not found."), std::string::npos);
}

// A reordering may move the placeholder index 0 off level 0: the variable
// it leaves there is still listed.
TEST_F(OrderTest, TheOrderingListsAVariableAtLevelZero) {
  node_ptr a = add_bool("a");
  add_bool("b");
  commit();
  const std::vector<std::string> before = ordering(1);
  ASSERT_EQ(before.size(), 2u);
  ASSERT_EQ(level_of(a), 1);
  std::vector<int> order(dd_get_size(dd));
  for (int l = 0; l < (int)order.size(); ++l) order[l] = dd_get_index_at_level(dd, l);
  std::rotate(order.begin(), order.begin() + 1, order.begin() + 3);  // a, next(a), placeholder
  ASSERT_EQ(dd_set_order(dd, order.data()), 1);
  ASSERT_EQ(level_of(a), 0);
  EXPECT_EQ(ordering(1), before);
}

TEST_F(OrderTest, AVariablesBitsStayTogetherUnderReordering) {
  node_ptr a = add_bool("a");
  node_ptr w = add_word("w", 3, false);
  node_ptr c = add_bool("c");
  commit();
  auto adjacent = [&]() {
    std::vector<int> levels;
    for (int i = 0; i < 3; ++i) {
      node_ptr bit = BoolEnc_make_var_bit(benc, w, i);
      levels.push_back(level_of(bit));
      levels.push_back(level_of(t.find(NEXT, bit)));
    }
    std::sort(levels.begin(), levels.end());
    return levels.back() - levels.front() == 5;
  };
  EXPECT_TRUE(adjacent());
  // A function that rewards splitting the word: the reordering must not.
  node_ptr f = t.find(AND, t.find(IFF, a, t.find(EQUAL, w, uw(5, 3))), c);
  bdd_handle keep = BddEnc_expr_to_bdd(enc, f, nullptr);
  dd_reorder(dd, 4, 0);
  VarsHandler_update_levels((VarsHandler_ptr)TarvoEnv_get_value(t.env, ENV_DD_VARS_HANDLER));
  EXPECT_TRUE(adjacent());
  EXPECT_EQ(BddEnc_get_reordering_count(enc), 1);
  BddEnc_reset_reordering_count(enc);
  EXPECT_EQ(BddEnc_get_reordering_count(enc), 0);
  bdd_free(dd, keep);
}

}  // namespace

namespace {

TEST_F(BddEncTest, MasksCountingAndPicking) {
  add_bool("b");
  node_ptr e = add_enum("e", {t.atom("red"), t.atom("green"), t.atom("blue")});
  SymbLayer_declare_input_var(model, top("i"), uword(2));
  commit();
  bdd_handle mask = BddEnc_get_state_frozen_vars_mask_bdd(enc);
  EXPECT_EQ(BddEnc_count_states_of_bdd(enc, mask), 2 * 3);
  bdd_handle one = bdd_true(dd);
  EXPECT_EQ(BddEnc_count_inputs_of_bdd(enc, one), 4);
  EXPECT_EQ(BddEnc_count_states_inputs_of_bdd(enc, mask), 6 * 4);
  // The states where e is green: a picked state satisfies it and is complete.
  bdd_handle green = BddEnc_expr_to_bdd(enc, t.find(EQUAL, e, t.atom("green")), nullptr);
  bdd_handle s = BddEnc_pick_one_state(enc, green);
  EXPECT_TRUE(bdd_leq(dd, s, green));
  EXPECT_EQ(BddEnc_count_states_of_bdd(enc, s), 1);
  bdd_handle masked = BddEnc_apply_state_frozen_vars_mask_bdd(enc, green);
  EXPECT_EQ(BddEnc_count_states_of_bdd(enc, masked), 2);
  bdd_handle all[2] = {};
  EXPECT_FALSE(BddEnc_pick_all_terms_states(enc, masked, all, 2));
  EXPECT_NE(all[0], all[1]);
  bdd_handle cube = BddEnc_get_state_vars_cube(enc);
  EXPECT_EQ(bdd_size(dd, cube), 4);  // b and e's two bits, plus the leaf
  for (bdd_handle h : {mask, one, green, s, masked, all[0], all[1], cube}) bdd_free(dd, h);
}

// The ADD forms of the state-and-input mask agree with the BDD forms, and a
// sign of -1 complements while any other sign keeps the argument.
TEST_F(BddEncTest, StateInputMaskAddsAndSigns) {
  node_ptr e = add_enum("e", {t.atom("red"), t.atom("green"), t.atom("blue")});
  SymbLayer_declare_input_var(model, top("j"), SymbType_create(t.env, SYMB_TYPE_ENUM, list({t.atom("u"), t.atom("v"), t.atom("w")})));
  commit();
  bdd_handle want = BddEnc_get_state_frozen_input_vars_mask_bdd(enc);
  add_handle got_add = BddEnc_get_state_frozen_input_vars_mask_add(enc);
  bdd_handle got = add_to_bdd(dd, got_add);
  EXPECT_EQ(got, want);
  EXPECT_EQ(BddEnc_count_states_inputs_of_bdd(enc, got), 3 * 3);
  add_handle green = BddEnc_expr_to_add(enc, t.find(EQUAL, e, t.atom("green")), nullptr);
  add_handle masked_add = BddEnc_apply_state_frozen_input_vars_mask_add(enc, green);
  bdd_handle masked = add_to_bdd(dd, masked_add);
  EXPECT_EQ(BddEnc_count_states_inputs_of_bdd(enc, masked), 3);
  bdd_handle neg = BddEnc_eval_sign_bdd(enc, masked, -1);
  bdd_handle pos = BddEnc_eval_sign_bdd(enc, masked, 1);
  EXPECT_EQ(pos, masked);
  bdd_handle back = bdd_not(dd, neg);
  EXPECT_EQ(back, masked);
  add_handle neg_add = BddEnc_eval_sign_add(enc, masked_add, -1);
  add_handle pos_add = BddEnc_eval_sign_add(enc, masked_add, 0);
  EXPECT_EQ(pos_add, masked_add);
  bdd_handle neg_of_add = add_to_bdd(dd, neg_add);
  EXPECT_EQ(neg_of_add, neg);
  for (bdd_handle h : {want, got, masked, neg, pos, back, neg_of_add}) bdd_free(dd, h);
  for (add_handle h : {got_add, green, masked_add, neg_add, pos_add}) add_free(dd, h);
}

}  // namespace

namespace {

// Without inputs there is one input assignment and none to enumerate; an
// enumeration of states without state variables is TRUE everywhere. A
// formula back from (v = a), v of two values, is (v = a) itself; a bit or a
// next variable in the variable list is an internal error naming it.
TEST_F(BddEncTest, EmptyKindsAndFormulasOfOneBitVariables) {
  node_ptr a = t.atom("a");
  node_ptr v = add_enum("v", {a, t.atom("b")});
  node_ptr w = add_word("w", 2, false);
  commit();
  bdd_handle one = bdd_true(dd);
  EXPECT_EQ(BddEnc_count_inputs_of_bdd(enc, one), 1);
  bdd_handle terms[2] = {nullptr, nullptr};
  EXPECT_TRUE(BddEnc_pick_all_terms_inputs(enc, one, terms, 2));
  EXPECT_EQ(terms[0], nullptr);
  bdd_handle is_a = BddEnc_expr_to_bdd(enc, t.find(EQUAL, v, a), nullptr);
  NodeList_ptr vars = NodeList_create();
  NodeList_append(vars, v);
  EXPECT_EQ(BddEnc_bdd_to_wff(enc, is_a, vars), ExprMgr_equal(t.expr(), v, a, st));
  NodeList_destroy(vars);
  for (node_ptr bad : {t.find(NEXT, v), BoolEnc_make_var_bit(benc, w, 0)}) {
    NodeList_ptr l = NodeList_create();
    NodeList_append(l, bad);
    const std::string want = node_get_type(bad) == NEXT ? "No NEXT variables allowed here \\(got next\\(v\\)\\)"
                                                        : "No bit encoding variables allowed here \\(got w\\.0\\)";
    EXPECT_EXIT(
        {
          dup2(STDERR_FILENO, fileno(t.err));
          BddEnc_bdd_to_wff(enc, is_a, l);
        },
        testing::ExitedWithCode(1), want);
    NodeList_destroy(l);
  }
  for (bdd_handle h : {one, is_a}) bdd_free(dd, h);
  BaseEnc_remove_layer(BASE_ENC(enc), "model");
  bdd_handle all = bdd_true(dd);
  bdd_handle states[2] = {nullptr, nullptr};
  EXPECT_FALSE(BddEnc_pick_all_terms_states(enc, all, states, 2));
  for (bdd_handle h : states) {
    EXPECT_TRUE(bdd_is_true(dd, h));
    bdd_free(dd, h);
  }
  bdd_free(dd, all);
}

TEST_F(BddEncTest, AssignmentsAndCubesOfSelectedVariables) {
  node_ptr e = add_enum("e", {t.atom("red"), t.atom("green"), t.atom("blue")});
  node_ptr w = add_word("w", 3, false);
  node_ptr b = add_bool("b");
  commit();
  node_ptr cond = t.find(AND, t.find(EQUAL, e, t.atom("green")), t.find(EQUAL, w, uw(5, 3)));
  bdd_handle f = BddEnc_expr_to_bdd(enc, cond, nullptr);
  NodeList_ptr syms = NodeList_create();
  for (node_ptr s : {e, w, b}) NodeList_append(syms, s);
  bdd_handle back = nullptr;
  node_ptr asg = BddEnc_assign_symbols(enc, f, syms, true, &back);
  ASSERT_EQ(llength(asg), 2);  // b is not required
  EXPECT_EQ(car(asg), t.find(EQUAL, e, t.atom("green")));
  node_ptr wv = cdr(car(cdr(asg)));
  ASSERT_EQ(node_get_type(wv), NUMBER_UNSIGNED_WORD);
  EXPECT_EQ(WordNumber_get_unsigned_value((WordNumber_ptr)car(wv)), 5u);
  EXPECT_TRUE(bdd_leq(dd, back, f));
  free_list(t.nodes(), asg);
  NodeList_destroy(syms);

  bdd_handle cube = BddEnc_get_layer_vars_cube(enc, model, 1);
  bdd_handle with_next = BddEnc_get_layer_vars_cube(enc, model, 3);
  bdd_handle model_bool = BddEnc_get_layer_vars_cube(enc, SymbTable_get_layer(st, "model_bool"), 1);
  EXPECT_EQ(bdd_size(dd, with_next), 2 * bdd_size(dd, cube) - 1);
  bdd_handle state_cube = BddEnc_get_state_vars_cube(enc);
  EXPECT_EQ(bdd_size(dd, cube), bdd_size(dd, state_cube));
  EXPECT_EQ(BddEnc_count_states_of_bdd(enc, cube), BddEnc_count_states_of_bdd(enc, state_cube));
  EXPECT_EQ(cube, state_cube);
  for (bdd_handle h : {f, back, cube, with_next, model_bool, state_cube}) bdd_free(dd, h);
}

}  // namespace

namespace {

// With an interleaving order type, a commit whose bits must go between the
// bits of an earlier layer dissolves the per-variable blocks, interleaves
// the bits and keeps each bit (with its next variable) in a block of its
// own; BDDs built before keep their meaning.
// Forcing an order takes the committed bits as a commit does: with an
// interleaving order type the bits of the layers stay interleaved where no
// group asks otherwise, and the per-variable blocks of the layers go.
TEST_F(OrderTest, ForcedOrderKeepsTheInterleavingOfTheCommittedBits) {
  auto* opts = (OptsHandler_ptr)TarvoEnv_get_value(t.env, ENV_OPTS_HANDLER);
  ASSERT_TRUE(set_vars_order_type(opts, 5));  // topological_bi
  node_ptr w = add_word("w", 2, false);
  SymbLayer_ptr later = SymbTable_create_layer(st, "later", SYMB_LAYER_POS_BOTTOM);
  SymbLayer_declare_state_var(later, top("v"), SymbType_create(t.env, SYMB_TYPE_UNSIGNED_WORD, t.num(2)));
  node_ptr v = top("v");
  commit();
  BaseEnc_commit_layer(BASE_ENC(benc), "later");
  BaseEnc_commit_layer(BASE_ENC(enc), "later");
  const std::vector<std::string> interleaved = ordering(1);
  ASSERT_EQ(interleaved.size(), 4u);
  // Bits of one significance side by side: w's bits do not come as a run.
  EXPECT_EQ(std::abs(level_of(BoolEnc_make_var_bit(benc, w, 0)) - level_of(BoolEnc_make_var_bit(benc, v, 0))), 2);

  OrdGroups_ptr none = OrdGroups_create();
  BddEnc_force_order(enc, none);
  OrdGroups_destroy(none);
  EXPECT_EQ(ordering(1), interleaved);
  for (const auto& [layer, blocks] : enc->layer_blocks) EXPECT_TRUE(blocks.empty()) << SymbLayer_get_name(layer);
}

TEST_F(OrderTest, InterleavedReshuffleGivesEachBitItsOwnBlock) {
  auto* opts = (OptsHandler_ptr)TarvoEnv_get_value(t.env, ENV_OPTS_HANDLER);
  ASSERT_TRUE(set_vars_order_type(opts, 5));  // topological_bi
  node_ptr w = add_word("w", 2, false);
  SymbLayer_ptr later = SymbTable_create_layer(st, "later", SYMB_LAYER_POS_BOTTOM);
  SymbLayer_declare_state_var(later, top("v"), SymbType_create(t.env, SYMB_TYPE_UNSIGNED_WORD, t.num(2)));
  node_ptr v = top("v");
  commit();
  BaseEnc_commit_layer(BASE_ENC(benc), "later");
  // w = 2 & next(w) != w, built before the reshuffle.
  node_ptr f = t.find(AND, t.find(EQUAL, w, uw(2, 2)), t.find(NOTEQUAL, t.find(NEXT, w), w));
  bdd_handle before = BddEnc_expr_to_bdd(enc, f, nullptr);
  t.take_err();
  set_verbose_level(OptsHandler_of(t.env), 5);
  BaseEnc_commit_layer(BASE_ENC(enc), "later");
  set_verbose_level(OptsHandler_of(t.env), 0);
  const std::string log = t.take_err();
  EXPECT_NE(log.find("BddEnc: created a (shared) block of 4 variables: Asked from level "), std::string::npos) << log;
  EXPECT_NE(log.find("BddEnc: created a (not shared) block of 2 variables: Asked from level "), std::string::npos)
      << log;

  // Bits of equal significance side by side, each next variable right
  // below its current one.
  std::vector<std::pair<int, node_ptr>> by_level;
  for (node_ptr word : {w, v}) {
    for (int i = 0; i < 2; ++i) {
      node_ptr bit = BoolEnc_make_var_bit(benc, word, i);
      EXPECT_EQ(level_of(t.find(NEXT, bit)), level_of(bit) + 1);
      by_level.emplace_back(level_of(bit), bit);
    }
  }
  std::sort(by_level.begin(), by_level.end());
  for (size_t k = 0; k + 1 < by_level.size(); k += 2) {
    EXPECT_EQ(BoolEnc_get_index_from_bit(benc, by_level[k].second),
              BoolEnc_get_index_from_bit(benc, by_level[k + 1].second));
  }

  // One block of two levels per state bit, at the bit's levels, recorded
  // with the layer that declares the bit.
  for (const auto& [layer, blocks] : enc->layer_blocks) {
    EXPECT_EQ(blocks.size(), 2u) << SymbLayer_get_name(layer);
    for (GroupReservation* r : blocks) EXPECT_EQ(r->high - r->low, 1);
  }
  EXPECT_EQ(enc->layer_blocks.size(), 2u);
  auto* vh = (VarsHandler_ptr)TarvoEnv_get_value(t.env, ENV_DD_VARS_HANDLER);
  EXPECT_TRUE(VarsHandler_can_group(vh, by_level[0].first, 2, 2));
  EXPECT_FALSE(VarsHandler_can_group(vh, by_level[0].first + 1, 2, 2));

  bdd_handle after = BddEnc_expr_to_bdd(enc, f, nullptr);
  EXPECT_EQ(before, after);  // same function, canonical under any order
  BddEnc_clean_evaluation_cache(enc);
  bdd_handle fresh = BddEnc_expr_to_bdd(enc, f, nullptr);
  EXPECT_EQ(fresh, before);
  for (bdd_handle h : {before, after, fresh}) bdd_free(dd, h);

  BaseEnc_remove_layer(BASE_ENC(enc), "later");
  EXPECT_EQ(enc->layer_blocks.size(), 1u);
}

// A layer committed after the model (an LTL tableau) is placed next to the
// model variables its constraints tie each of its bits to: right after the
// deepest of them, with no model variable in between; a bit tied to none
// stays. An input bit of the layer (one level) is placed as well. Functions
// built before keep their meaning, and a state bit's next variable stays
// right below it.
TEST_F(OrderTest, PlacedLayerBitsFollowTheVariablesTheirConstraintsMention) {
  node_ptr a = add_bool("a");
  node_ptr w = add_word("w", 2, false);
  node_ptr c = add_bool("c");
  SymbLayer_ptr tab = SymbTable_create_layer(st, "tableau", SYMB_LAYER_POS_BOTTOM);
  const std::vector<const char*> names{"ta", "tc", "tw", "free"};
  for (const char* n : names) SymbLayer_declare_state_var(tab, top(n), boolean());
  SymbLayer_declare_input_var(tab, top("keep"), boolean());
  commit();
  BaseEnc_commit_layer(BASE_ENC(benc), "tableau");
  node_ptr f = t.find(AND, t.find(IFF, a, t.find(EQUAL, w, uw(2, 2))), c);
  bdd_handle before = BddEnc_expr_to_bdd(enc, f, nullptr);
  BaseEnc_commit_layer(BASE_ENC(enc), "tableau");
  // next(ta) = a | ta;  tc <-> next(c);  tw -> (w = 1 & c);  keep <-> c = next(c)
  node_ptr constraints =
      t.find(AND, t.find(EQUAL, t.find(NEXT, top("ta")), t.find(OR, a, top("ta"))),
             t.find(AND, t.find(IFF, top("tc"), t.find(NEXT, c)),
                    t.find(AND, t.find(IMPLIES, top("tw"), t.find(AND, t.find(EQUAL, w, uw(1, 2)), c)),
                           t.find(IFF, top("keep"), t.find(EQUAL, c, t.find(NEXT, c))))));
  // Levels of the model's variables, current and next, by variable.
  std::map<node_ptr, std::vector<int>> model_levels;
  auto model_levels_now = [&] {
    model_levels.clear();
    for (node_ptr v : {a, c}) model_levels[v] = {level_of(v), level_of(t.find(NEXT, v))};
    for (int i = 0; i < 2; ++i) {
      node_ptr bit = BoolEnc_make_var_bit(benc, w, i);
      model_levels[w].push_back(level_of(bit));
      model_levels[w].push_back(level_of(t.find(NEXT, bit)));
    }
  };
  const int free_rank = [&] {
    int rank = 0;  // model levels above "free"
    model_levels_now();
    for (const auto& [v, ls] : model_levels) {
      for (int l : ls) rank += l < level_of(top("free")) ? 1 : 0;
    }
    return rank;
  }();
  BddEnc_place_layer_vars(enc, tab, constraints);
  model_levels_now();
  auto right_after = [&](const char* n, std::vector<node_ptr> tied) {
    int deepest = -1;
    for (node_ptr v : tied) {
      for (int l : model_levels[v]) deepest = std::max(deepest, l);
    }
    const int level = level_of(top(n));
    EXPECT_GT(level, deepest) << n;
    for (const auto& [v, ls] : model_levels) {
      for (int l : ls) EXPECT_FALSE(l > deepest && l < level) << n;
    }
  };
  right_after("ta", {a});
  right_after("tc", {c});
  right_after("tw", {w, c});
  right_after("keep", {c});
  int rank = 0;
  for (const auto& [v, ls] : model_levels) {
    for (int l : ls) rank += l < level_of(top("free")) ? 1 : 0;
  }
  EXPECT_EQ(rank, free_rank);
  for (const char* n : names) EXPECT_EQ(level_of(t.find(NEXT, top(n))), level_of(top(n)) + 1) << n;
  bdd_handle after = BddEnc_expr_to_bdd(enc, f, nullptr);
  EXPECT_EQ(after, before);
  for (bdd_handle h : {before, after}) bdd_free(dd, h);
  BaseEnc_remove_layer(BASE_ENC(enc), "tableau");
}

TEST_F(OrderTest, OrderingGroupsDecideWhereNewBitsGo) {
  node_ptr b = add_bool("b");
  node_ptr w = add_word("w", 2, false);
  SymbLayer_ptr later = SymbTable_create_layer(st, "later", SYMB_LAYER_POS_BOTTOM);
  SymbLayer_declare_state_var(later, top("z"), boolean());
  benc = BoolEnc_create(st);
  BaseEnc_commit_layer(BASE_ENC(benc), "model");
  BaseEnc_commit_layer(BASE_ENC(benc), "later");
  // Wanted: z, then w's bits, then b; the model declares b before w.
  NodeList_ptr names = NodeList_create();
  for (node_ptr n : {top("z"), w, b}) NodeList_append(names, n);
  OrdGroups_ptr groups = enc_utils_create_vars_ord_groups(benc, names);
  NodeList_destroy(names);
  auto* vh = (VarsHandler_ptr)TarvoEnv_get_value(t.env, ENV_DD_VARS_HANDLER);
  enc = BddEnc_create(st, benc, vh, groups);
  BaseEnc_commit_layer(BASE_ENC(enc), "model");
  EXPECT_LT(level_of(BoolEnc_make_var_bit(benc, w, 0)), level_of(b));
  // z comes later but must stand first: the commit reshuffles.
  BaseEnc_commit_layer(BASE_ENC(enc), "later");
  EXPECT_EQ(level_of(top("z")), 1);
  EXPECT_EQ(level_of(t.find(NEXT, top("z"))), 2);
  EXPECT_LT(level_of(BoolEnc_make_var_bit(benc, w, 1)), level_of(b));
  EXPECT_EQ(ordering(0), (std::vector<std::string>{"z", "w", "b"}));
}

// An ordering group given by a client may hold bits of different kinds: an
// input bit (one level) before a state bit (two levels). Every bit still
// gets variables of its own, each state bit its next variable right below
// it, and no variable is shared with another bit.
TEST_F(OrderTest, AGroupOfMixedKindsGivesEveryBitItsOwnVariables) {
  node_ptr a = add_bool("a");
  SymbLayer_declare_input_var(model, top("i"), boolean());
  node_ptr i = top("i");
  node_ptr s = add_bool("s");
  benc = BoolEnc_create(st);
  BaseEnc_commit_layer(BASE_ENC(benc), "model");
  OrdGroups_ptr groups = OrdGroups_create();
  const int g = OrdGroups_create_group(groups);
  OrdGroups_add_variable(groups, i, g);
  OrdGroups_add_variable(groups, s, g);
  auto* vh = (VarsHandler_ptr)TarvoEnv_get_value(t.env, ENV_DD_VARS_HANDLER);
  enc = BddEnc_create(st, benc, vh, groups);
  BaseEnc_commit_layer(BASE_ENC(enc), "model");
  std::set<int> seen;
  for (node_ptr n : {a, t.find(NEXT, a), i, s, t.find(NEXT, s)}) {
    const int index = BddEnc_get_var_index_from_name(enc, n);
    EXPECT_GT(index, 0) << text(n);
    EXPECT_TRUE(seen.insert(index).second) << text(n);
    EXPECT_EQ(BddEnc_get_var_name_from_index(enc, index), n) << text(n);
  }
  for (node_ptr n : {a, s}) EXPECT_EQ(level_of(t.find(NEXT, n)), level_of(n) + 1) << text(n);
}

}  // namespace

namespace {

TEST_F(BddEncTest, PrintingStatesShowsChangesOnly) {
  node_ptr b = add_bool("b");
  node_ptr e = add_enum("e", {t.atom("red"), t.atom("green"), t.atom("blue")});
  commit();
  model_class();
  // b & e != blue: two states; with changes only, the second shows e alone.
  bdd_handle f = BddEnc_expr_to_bdd(enc, t.find(AND, b, t.find(NOTEQUAL, e, t.atom("blue"))), nullptr);
  bdd_handle states = BddEnc_apply_state_frozen_vars_mask_bdd(enc, f);
  OStream_ptr out = OStream_create(t.out);
  BddEnc_print_set_of_states(enc, states, true, false, nullptr, out, nullptr);
  OStream_flush(out);
  const std::string text_out = t.take_out();
  EXPECT_NE(text_out.find("------- State    1 ------\n"), std::string::npos) << text_out;
  EXPECT_NE(text_out.find("------- State    2 ------\n"), std::string::npos);
  EXPECT_EQ(std::count(text_out.begin(), text_out.end(), '='), 3) << text_out;  // b, e, then e again
  BddEnc_print_set_of_trans_models(enc, states, out);
  OStream_flush(out);
  const std::string models = t.take_out();
  EXPECT_EQ(std::count(models.begin(), models.end(), '\n'), 2) << models;
  OStream_destroy_safe(out);
  (void)b;
  bdd_free(dd, f);
  bdd_free(dd, states);
}

}  // namespace

#include "tarvo/core/enc/bdd/BddEnc_private.h"

namespace {

TEST_F(BddEncTest, RemovingALayerDropsOnlyTheEvaluationsThatMentionIt) {
  node_ptr b = add_bool("b");
  commit();
  SymbLayer_ptr other = SymbTable_create_layer(st, "other", SYMB_LAYER_POS_BOTTOM);
  SymbLayer_declare_state_var(other, top("c"), boolean());
  SymbLayer_declare_define(other, top("d"), nullptr, t.find(AND, top("c"), T()));
  BaseEnc_commit_layer(BASE_ENC(benc), "other");
  BaseEnc_commit_layer(BASE_ENC(enc), "other");
  for (node_ptr x : {t.find(NOT, b), t.find(OR, b, top("d"))}) {
    AddArray_destroy(dd, BddEnc_expr_to_addarray(enc, x, nullptr));
  }
  auto stored = [&](node_ptr key) {
    AddArray_ptr a = BddEncCache_get_evaluation(enc->cache, key);
    if (a != nullptr && a != BddEncCache_evaluating_mark()) AddArray_destroy(dd, a);
    return a != nullptr;
  };
  auto cached = [&](node_ptr x) { return stored(t.find(CONTEXT, nullptr, x)); };
  ASSERT_TRUE(cached(t.find(NOT, b)));
  ASSERT_TRUE(cached(t.find(OR, b, top("d"))));
  BaseEnc_remove_layer(BASE_ENC(enc), "other");
  EXPECT_TRUE(cached(t.find(NOT, b)));
  EXPECT_FALSE(cached(t.find(OR, b, top("d"))));  // through the define d
  EXPECT_FALSE(stored(top("c")));
}

// A cached evaluation whose key mentions a removed symbol only deep inside
// a long conjunction goes too: its ADD would name variables whose indices
// the next layer reuses.
TEST_F(BddEncTest, RemovingALayerDropsEvaluationsOfLongConjunctions) {
  node_ptr b = add_bool("b");
  commit();
  SymbLayer_ptr other = SymbTable_create_layer(st, "other", SYMB_LAYER_POS_BOTTOM);
  SymbLayer_declare_state_var(other, top("c"), boolean());
  BaseEnc_commit_layer(BASE_ENC(benc), "other");
  BaseEnc_commit_layer(BASE_ENC(enc), "other");
  node_ptr chain = top("c");
  for (int i = 0; i < 20000; ++i) chain = t.find(AND, t.find(EQUAL, b, i % 2 ? T() : F()), chain);
  node_ptr key = t.find(CONTEXT, nullptr, chain);
  BddEncCache_set_evaluation(enc->cache, key, AddArray_from_add(add_true(dd)));
  auto stored = [&]() {
    AddArray_ptr a = BddEncCache_get_evaluation(enc->cache, key);
    if (a != nullptr && a != BddEncCache_evaluating_mark()) AddArray_destroy(dd, a);
    return a != nullptr;
  };
  ASSERT_TRUE(stored());
  BaseEnc_remove_layer(BASE_ENC(enc), "other");
  EXPECT_FALSE(stored());
}

}  // namespace

namespace {

TEST_F(BddEncTest, CopiesEncodeTheSameLayersIndependently) {
  node_ptr e = add_enum("e", {t.atom("red"), t.atom("green"), t.atom("blue")});
  add_bool("b");
  commit();
  BddEnc_ptr copy = BddEnc_copy(enc);
  EXPECT_EQ(BddEnc_get_state_vars_num(copy), BddEnc_get_state_vars_num(enc));
  // The copy reserves the same levels and shares their blocks.
  node_ptr bit = BoolEnc_make_var_bit(benc, e, 0);
  EXPECT_EQ(BddEnc_get_var_index_from_name(copy, bit), BddEnc_get_var_index_from_name(enc, bit));
  bdd_handle f = BddEnc_expr_to_bdd(copy, t.find(EQUAL, e, t.atom("green")), nullptr);
  bdd_handle states = BddEnc_apply_state_frozen_vars_mask_bdd(copy, f);
  EXPECT_EQ(BddEnc_count_states_of_bdd(copy, states), 2);
  bdd_free(dd, f);
  bdd_free(dd, states);
  BddEnc_destroy(copy);
}

}  // namespace

namespace {

// A changes-only scope prints a state once; a nested scope keeps values of
// its own; FALSE prints as such. The models of TRUE are one empty line, of
// an input i the pair i = TRUE. FALSE has 0 models, 2^-inf. Labels of the
// ADDs of a word are padded to the digits of its width less one.
TEST_F(BddEncTest, ScopesModelsCountsAndLabelsOfPrinting) {
  node_ptr b = add_bool("b");
  SymbLayer_declare_input_var(model, top("i"), boolean());
  node_ptr i = top("i");
  node_ptr w12 = add_word("w12", 12, false);
  commit();
  model_class();
  OStream_ptr out = OStream_create(t.out);
  NodeList_ptr syms = NodeList_create();
  NodeList_append(syms, b);
  bdd_handle state = BddEnc_expr_to_bdd(enc, b, nullptr);
  bdd_handle none = bdd_false(dd);
  BddEnc_print_bdd_begin(enc, syms, true);
  EXPECT_EQ(BddEnc_print_bdd(enc, state, nullptr, out, nullptr), 1);
  EXPECT_EQ(BddEnc_print_bdd(enc, state, nullptr, out, nullptr), 0);
  BddEnc_print_bdd_begin(enc, syms, true);
  EXPECT_EQ(BddEnc_print_bdd(enc, state, nullptr, out, nullptr), 1);
  EXPECT_EQ(BddEnc_print_bdd(enc, none, nullptr, out, nullptr), 0);
  BddEnc_print_bdd_end(enc);
  BddEnc_print_bdd_end(enc);
  OStream_flush(out);
  EXPECT_EQ(t.take_out(), "b = TRUE\nb = TRUE\nFALSE\n");
  bdd_handle all = bdd_true(dd);
  BddEnc_print_set_of_trans_models(enc, all, out);
  bdd_handle input = BddEnc_expr_to_bdd(enc, i, nullptr);
  BddEnc_print_set_of_trans_models(enc, input, out);
  OStream_flush(out);
  EXPECT_EQ(t.take_out(), "\ni = TRUE\t\n");
  BddEnc_print_formula_info(enc, F(), false, false, out);
  OStream_flush(out);
  EXPECT_EQ(t.take_out(), "formula models: 0 (2^-inf)\n");
  FILE* f = tmpfile();
  ASSERT_EQ(BddEnc_dump_expr(enc, t.find(CONS, w12), "w", 1, f), 0);
  rewind(f);
  std::string dot;
  for (int c = fgetc(f); c != EOF; c = fgetc(f)) dot += (char)c;
  fclose(f);
  for (const char* label : {"w[0]", "w[11]"}) EXPECT_NE(dot.find(label), std::string::npos) << label;
  EXPECT_EQ(dot.find("w[00]"), std::string::npos);
  for (bdd_handle h : {state, none, all, input}) bdd_free(dd, h);
  NodeList_destroy(syms);
  OStream_destroy_safe(out);
}

TEST_F(BddEncTest, ExpressionsDumpAsGraphs) {
  node_ptr w = add_word("w", 2, false);
  commit();
  FILE* f = tmpfile();
  ASSERT_EQ(BddEnc_dump_expr(enc, t.find(CONS, t.find(PLUS, w, uw(1, 2))), "sum", 1, f), 0);
  rewind(f);
  char buf[8192] = {};
  const size_t n = fread(buf, 1, sizeof buf - 1, f);
  fclose(f);
  const std::string dot(buf, n);
  EXPECT_NE(dot.find("digraph"), std::string::npos) << dot;
  EXPECT_NE(dot.find("sum[0]"), std::string::npos) << dot;
  EXPECT_NE(dot.find("sum[1]"), std::string::npos) << dot;
}

}  // namespace

#include "tarvo/core/utils/array.h"

namespace {

TEST_F(BddEncTest, PrimeImplicantsImplyTheFormula) {
  node_ptr b = add_bool("b");
  node_ptr e = add_enum("e", {t.atom("red"), t.atom("green"), t.atom("blue")});
  commit();
  node_ptr x = t.find(OR, t.find(AND, b, t.find(EQUAL, e, t.atom("red"))), t.find(NOT, b));
  bdd_handle f = BddEnc_expr_to_bdd(enc, x, nullptr);
  array_t* names = array_alloc(const char*, 1);
  array_insert_last(const char*, names, "model");
  array_t* primes = BddEnc_ComputePrimeImplicants(enc, names, f);
  ASSERT_GT(array_count(primes), 0);
  bdd_handle cover = bdd_false(dd);
  for (int i = 0; i < array_count(primes); ++i) {
    node_ptr conj = T();
    for (node_ptr l = array_fetch(node_ptr, primes, i); l != nullptr; l = cdr(l)) {
      conj = t.find(AND, conj, t.find(EQUAL, car(car(l)), cdr(car(l))));
    }
    bdd_handle p = BddEnc_expr_to_bdd(enc, conj, nullptr);
    EXPECT_TRUE(bdd_leq(dd, p, f)) << text(conj);
    bdd_or_accumulate(dd, &cover, p);
    bdd_free(dd, p);
    free_list(t.nodes(), array_fetch(node_ptr, primes, i));
  }
  // The literals read one value per symbol, so they cover f only where a
  // prime fixes whole variables: b & e = red is such a prime.
  bdd_handle red = BddEnc_expr_to_bdd(enc, t.find(AND, b, t.find(EQUAL, e, t.atom("red"))), nullptr);
  EXPECT_TRUE(bdd_leq(dd, red, cover));
  array_free(primes);
  array_free(names);
  OStream_ptr out = OStream_create(t.out);
  BddEnc_print_formula_info(enc, x, false, false, out);
  OStream_flush(out);
  OStream_destroy_safe(out);
  EXPECT_NE(t.take_out().find("formula models: "), std::string::npos);
  for (bdd_handle h : {f, cover, red}) bdd_free(dd, h);
}

}  // namespace

#include "tarvo/core/node/Set.h"

namespace {

// A formula back from a BDD writes the literals that every model shares once,
// as conjuncts over whole variables, before splitting the rest: a variable
// below the split is not repeated in every branch.
TEST_F(BddEncTest, FormulasFromBddsStateSharedLiteralsOnce) {
  node_ptr b = add_bool("b");
  node_ptr c = add_bool("c");
  node_ptr e = add_enum("e", {t.atom("red"), t.atom("green"), t.atom("blue")});
  node_ptr w = add_word("w", 3, false);
  commit();
  NodeList_ptr vars = NodeList_create();
  for (node_ptr v : {b, c, e, w}) NodeList_append(vars, v);
  auto count = [](const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  const struct {
    node_ptr expr;
    const char* once;  // printed once in the formula
  } cases[] = {
      {op(AND, op(EQUAL, e, t.atom("red")), op(OR, b, c)), "e = red"},
      {op(AND, op(EQUAL, w, uw(5, 3)), op(OR, b, c)), "w[2 : 2]"},
      {op(AND, op(NOT, op(EQUAL, e, t.atom("blue"))), op(AND, op(OR, b, c), op(EQUAL, w, uw(2, 3)))), "w[1 : 1]"},
  };
  for (const auto& k : cases) {
    bdd_handle f = BddEnc_expr_to_bdd(enc, k.expr, nullptr);
    node_ptr wff = BddEnc_bdd_to_wff(enc, f, vars);
    const std::string printed = text(wff);
    EXPECT_EQ(count(printed, k.once), 1) << text(k.expr) << "  ~>  " << printed;
    bdd_handle back = BddEnc_expr_to_bdd(enc, wff, nullptr);
    EXPECT_EQ(back, f) << printed;
    bdd_free(dd, back);
    bdd_free(dd, f);
  }
  NodeList_destroy(vars);
}

// A cube with a negative literal holds all its variables: the partial
// assignments of a relation name every variable the cube fixes, whichever
// literal comes first in the order.
TEST_F(BddEncTest, NegativeLiteralsOfACubeCountAsItsVariables) {
  node_ptr x = add_bool("x");
  node_ptr y = add_bool("y");
  commit();
  model_class();
  for (node_ptr f_expr : {t.find(AND, t.find(NOT, x), y), t.find(AND, x, t.find(NOT, y))}) {
    bdd_handle f = BddEnc_expr_to_bdd(enc, f_expr, nullptr);
    add_handle fa = bdd_to_add(dd, f);
    EXPECT_TRUE(BddEnc_is_var_in_cube(enc, x, fa));
    EXPECT_TRUE(BddEnc_is_var_in_cube(enc, y, fa));
    add_free(dd, fa);
    OStream_ptr out = OStream_create(t.out);
    BddEnc_print_set_of_trans_models(enc, f, out);
    OStream_flush(out);
    OStream_destroy_safe(out);
    const std::string models = t.take_out();
    EXPECT_EQ(std::count(models.begin(), models.end(), '\n'), 1) << models;
    EXPECT_EQ(std::count(models.begin(), models.end(), '='), 2) << models;
    bdd_free(dd, f);
  }
}

// The models of a relation name the variables of the model's layers (the
// default layer class) with their next variables, not those of the other
// layers the encoding holds.
TEST_F(BddEncTest, RelationModelsNameTheVariablesOfTheDefaultClass) {
  node_ptr x = add_bool("x");
  SymbLayer_ptr extra = SymbTable_create_layer(st, "extra", SYMB_LAYER_POS_BOTTOM);
  SymbLayer_declare_state_var(extra, top("z"), boolean());
  node_ptr z = top("z");
  commit();
  BaseEnc_commit_layer(BASE_ENC(benc), "extra");
  BaseEnc_commit_layer(BASE_ENC(enc), "extra");
  model_class();
  bdd_handle f = BddEnc_expr_to_bdd(enc, t.find(AND, t.find(AND, x, z), t.find(NOT, t.find(NEXT, x))), nullptr);
  OStream_ptr out = OStream_create(t.out);
  BddEnc_print_set_of_trans_models(enc, f, out);
  OStream_flush(out);
  OStream_destroy_safe(out);
  EXPECT_EQ(t.take_out(), "x = TRUE\tnext(x) = FALSE\t\n");
  bdd_free(dd, f);
}

// An encoding without input variables has no input to pick: the inputs of
// a BDD print their headers and nothing else.
TEST_F(BddEncTest, InputsOfAnEncodingWithoutInputVariablesPrintNoAssignment) {
  add_bool("x");
  commit();
  bdd_handle one = bdd_true(dd);
  OStream_ptr out = OStream_create(t.out);
  BddEnc_print_set_of_inputs(enc, one, false, nullptr, out, nullptr);
  OStream_flush(out);
  OStream_destroy_safe(out);
  const std::string printed = t.take_out();
  EXPECT_EQ(printed.find('='), std::string::npos) << printed;
  EXPECT_NE(printed.find("-------------------------\n"), std::string::npos) << printed;
  bdd_free(dd, one);
}

TEST_F(BddEncTest, VariablesInCubesAndStateInputPairs) {
  node_ptr e = add_enum("e", {t.atom("red"), t.atom("green"), t.atom("blue")});
  node_ptr b = add_bool("b");
  SymbLayer_declare_input_var(model, top("i"), boolean());
  commit();
  Set_t set = Set_MakeSingleton(e);
  set = Set_AddMember(set, t.find(NEXT, b));
  bdd_handle cube = BddEnc_get_unfiltered_vars_cube(enc, set);
  NodeList_ptr found = BddEnc_get_vars_in_cube(enc, cube, t.find(CONS, e, t.find(CONS, b, t.find(CONS, top("i")))), true);
  // next(b) is in the cube but b is not, so only e is listed.
  ASSERT_EQ(NodeList_get_length(found), 1);
  ListIter_ptr it = NodeList_get_first_iter(found);
  EXPECT_EQ(NodeList_get_elem_at(found, it), e);
  NodeList_destroy(found);
  Set_ReleaseSet(set);

  bdd_handle f = BddEnc_expr_to_bdd(enc, t.find(AND, b, t.find(AND, top("i"), t.find(EQUAL, e, t.atom("blue")))), nullptr);
  OStream_ptr out = OStream_create(t.out);
  BddEnc_print_set_of_state_input_pairs(enc, f, false, nullptr, out, nullptr);
  OStream_flush(out);
  OStream_destroy_safe(out);
  const std::string text_out = t.take_out();
  EXPECT_NE(text_out.find("------- State-Input Pair    1 ------"), std::string::npos) << text_out;
  EXPECT_NE(text_out.find("i = TRUE"), std::string::npos) << text_out;
  bdd_free(dd, cube);
  bdd_free(dd, f);
}

// The cubes of each kind of variable are the conjunction of exactly the
// variables of that kind, whatever layers came and went and whatever the
// order: checked after two commits, after the order is reversed, and after
// a layer is removed.
TEST_F(BddEncTest, CubesHoldTheVariablesOfTheirKindAcrossLayersAndOrders) {
  node_ptr s0 = add_bool("s0");
  SymbLayer_declare_input_var(model, top("i0"), boolean());
  commit();
  SymbLayer_ptr later = SymbTable_create_layer(st, "later", SYMB_LAYER_POS_BOTTOM);
  SymbLayer_declare_state_var(later, top("s1"), SymbType_create(t.env, SYMB_TYPE_UNSIGNED_WORD, t.num(2)));
  SymbLayer_declare_input_var(later, top("i1"), boolean());
  SymbLayer_declare_frozen_var(later, top("f1"), boolean());
  BaseEnc_commit_layer(BASE_ENC(benc), "later");
  BaseEnc_commit_layer(BASE_ENC(enc), "later");
  auto conj = [&](std::vector<node_ptr> names) {
    bdd_handle r = bdd_true(dd);
    for (node_ptr n : names) {
      bdd_handle v = bdd_new_var_with_index(dd, BddEnc_get_var_index_from_name(enc, n));
      bdd_and_accumulate(dd, &r, v);
      bdd_free(dd, v);
    }
    return r;
  };
  auto bit = [&](const char* word, int i) { return BoolEnc_make_var_bit(benc, top(word), i); };
  auto expect_cubes = [&](const char* when, std::vector<node_ptr> state, std::vector<node_ptr> input,
                          std::vector<node_ptr> frozen) {
    SCOPED_TRACE(when);
    std::vector<node_ptr> next;
    for (node_ptr v : state) next.push_back(t.find(NEXT, v));
    const std::pair<bdd_handle (*)(BddEnc_ptr), std::vector<node_ptr>*> cases[] = {
        {BddEnc_get_state_vars_cube, &state},
        {BddEnc_get_next_state_vars_cube, &next},
        {BddEnc_get_input_vars_cube, &input},
        {BddEnc_get_frozen_vars_cube, &frozen},
    };
    for (const auto& [get, names] : cases) {
      bdd_handle got = get(enc);
      bdd_handle want = conj(*names);
      EXPECT_EQ(got, want);
      bdd_free(dd, got);
      bdd_free(dd, want);
    }
  };
  const std::vector<node_ptr> all_state = {s0, bit("s1", 0), bit("s1", 1)};
  expect_cubes("two layers", all_state, {top("i0"), top("i1")}, {top("f1")});
  std::vector<int> order(dd_get_size(dd));
  for (int l = 0; l < (int)order.size(); ++l) order[l] = dd_get_index_at_level(dd, (int)order.size() - 1 - l);
  ASSERT_EQ(dd_set_order(dd, order.data()), 1);
  expect_cubes("order reversed", all_state, {top("i0"), top("i1")}, {top("f1")});
  BaseEnc_remove_layer(BASE_ENC(enc), "later");
  expect_cubes("layer removed", {s0}, {top("i0")}, {});
}

}  // namespace

#include "tarvo/core/utils/Logger.h"

namespace {

// At verbose level 5 the encoding traces every variable it makes and
// removes and every evaluation, and a commit that reuses freed indices
// says so.
TEST_F(BddEncTest, VerboseLevelFiveTracesVariablesAndEvaluations) {
  node_ptr b = add_bool("b");
  set_verbose_level(OptsHandler_of(t.env), 5);
  commit();
  add_free(dd, BddEnc_expr_to_add(enc, t.find(NOT, b), nullptr));
  BaseEnc_remove_layer(BASE_ENC(enc), "model");
  BaseEnc_commit_layer(BASE_ENC(enc), "model");
  set_verbose_level(OptsHandler_of(t.env), 0);
  const std::string text = t.take_err();
  for (const char* line : {"BddEnc: creating state variable b\n  BDD variable index ", "  BDD next state variable index ",
                           "BddEnc: evaluating expression !b\n", "BddEnc: removing variable b (index = ",
                           "BddEnc: removing gaps for reusing of "}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  }
}

}  // namespace

namespace {

// Freed indices are reused by runs of consecutive levels within a gap; the
// run that the gap's last index opens after a break in the levels is not
// one of them. Gaps (a, b) and (z): with b moved below k, the levels of a
// and b are apart, and b with z would make the only run of two levels.
TEST_F(BddEncTest, TheLastIndexOfAGapAfterABreakIsNotReused) {
  for (const char* n : {"a", "b"}) SymbLayer_declare_input_var(model, top(n), boolean());
  SymbLayer_ptr keep = SymbTable_create_layer(st, "keep", SYMB_LAYER_POS_BOTTOM);
  SymbLayer_declare_input_var(keep, top("k"), boolean());
  SymbLayer_ptr tail = SymbTable_create_layer(st, "tail", SYMB_LAYER_POS_BOTTOM);
  SymbLayer_declare_input_var(tail, top("z"), boolean());
  commit();
  for (const char* l : {"keep", "tail"}) {
    BaseEnc_commit_layer(BASE_ENC(benc), l);
    BaseEnc_commit_layer(BASE_ENC(enc), l);
  }
  const int ia = BddEnc_get_var_index_from_name(enc, top("a"));
  const int ib = BddEnc_get_var_index_from_name(enc, top("b"));
  const int ik = BddEnc_get_var_index_from_name(enc, top("k"));
  const int iz = BddEnc_get_var_index_from_name(enc, top("z"));
  ASSERT_EQ(ib, ia + 1);
  BaseEnc_remove_layer(BASE_ENC(enc), "model");
  BaseEnc_remove_layer(BASE_ENC(enc), "tail");
  int firsts[4];
  int lengths[4];
  ASSERT_EQ(BddEnc_get_gaps(enc, firsts, lengths, 4), 2);
  // Levels: a, k, b, z after whatever else the package holds.
  std::vector<int> order;
  for (int l = 0; l < dd_get_size(dd); ++l) {
    const int i = dd_get_index_at_level(dd, l);
    if (i != ia && i != ib && i != ik && i != iz) order.push_back(i);
  }
  for (int i : {ia, ik, ib, iz}) order.push_back(i);
  ASSERT_NE(dd_set_order(dd, order.data()), 0);
  ASSERT_EQ(dd_get_level_at_index(dd, iz), dd_get_level_at_index(dd, ib) + 1);
  SymbLayer_ptr fresh = SymbTable_create_layer(st, "fresh", SYMB_LAYER_POS_BOTTOM);
  SymbLayer_declare_input_var(fresh, top("n"), uword(2));
  BaseEnc_commit_layer(BASE_ENC(benc), "fresh");
  BaseEnc_commit_layer(BASE_ENC(enc), "fresh");
  // The two bits went to new levels: both gaps are still there.
  EXPECT_EQ(BddEnc_get_gaps(enc, firsts, lengths, 4), 2);
  EXPECT_NE(BddEnc_get_var_index_from_name(enc, BoolEnc_make_var_bit(benc, top("n"), 0)), ib);
}

}  // namespace

namespace {

// Freed indices join the gap that ends right before them, and extend a gap
// downwards only when no gap lies below: freeing the indices of p, then r,
// then q (consecutive input bits) gives the gaps (p, 2) and (r, 1).
TEST_F(BddEncTest, AFreedIndexBetweenTwoGapsExtendsTheEarlierOne) {
  SymbLayer_declare_input_var(model, top("a"), boolean());
  commit();
  std::vector<int> index;
  for (const char* n : {"p", "q", "r"}) {
    SymbLayer_ptr l = SymbTable_create_layer(st, n, SYMB_LAYER_POS_BOTTOM);
    SymbLayer_declare_input_var(l, top(n), boolean());
    BaseEnc_commit_layer(BASE_ENC(benc), n);
    BaseEnc_commit_layer(BASE_ENC(enc), n);
    index.push_back(BddEnc_get_var_index_from_name(enc, top(n)));
  }
  ASSERT_EQ(index[1], index[0] + 1);
  ASSERT_EQ(index[2], index[0] + 2);
  for (const char* n : {"p", "r", "q"}) BaseEnc_remove_layer(BASE_ENC(enc), n);
  int firsts[4];
  int lengths[4];
  ASSERT_EQ(BddEnc_get_gaps(enc, firsts, lengths, 4), 2);
  EXPECT_EQ(firsts[0], index[0]);
  EXPECT_EQ(lengths[0], 2);
  EXPECT_EQ(firsts[1], index[2]);
  EXPECT_EQ(lengths[1], 1);
}

// A commit whose new bits must stand before old ones rebuilds the order only
// while no dynamic reordering happened since the last reset; otherwise it
// warns and leaves the variables where they were made.
TEST_F(BddEncTest, AReorderingSinceTheResetSkipsTheReshuffle) {
  node_ptr b = add_bool("b");
  SymbLayer_ptr later = SymbTable_create_layer(st, "later", SYMB_LAYER_POS_BOTTOM);
  SymbLayer_declare_state_var(later, top("z"), boolean());
  benc = BoolEnc_create(st);
  BaseEnc_commit_layer(BASE_ENC(benc), "model");
  BaseEnc_commit_layer(BASE_ENC(benc), "later");
  NodeList_ptr names = NodeList_create();
  for (node_ptr n : {top("z"), b}) NodeList_append(names, n);
  OrdGroups_ptr groups = enc_utils_create_vars_ord_groups(benc, names);
  NodeList_destroy(names);
  auto* vh = (VarsHandler_ptr)TarvoEnv_get_value(t.env, ENV_DD_VARS_HANDLER);
  enc = BddEnc_create(st, benc, vh, groups);
  BaseEnc_commit_layer(BASE_ENC(enc), "model");
  dd_reorder(dd, 4, 0);
  ASSERT_GT(BddEnc_get_reordering_count(enc), 0);
  set_verbose_level(OptsHandler_of(t.env), 1);
  BaseEnc_commit_layer(BASE_ENC(enc), "later");
  set_verbose_level(OptsHandler_of(t.env), 0);
  const std::string text = t.take_err();
  EXPECT_NE(text.find("BddEnc: Warning:\nSkipping reshuffle as dynamic reordering occurred.\n"), std::string::npos)
      << text;
  auto level = [&](node_ptr n) { return dd_get_level_at_index(dd, BddEnc_get_var_index_from_name(enc, n)); };
  EXPECT_GT(level(top("z")), level(b));
}

}  // namespace

namespace {

// Reading an element outside an ADD array is the array fetch stop of the
// program, not an exception that an error recovery point could take.
TEST_F(BddEncTest, AnElementOutsideAnAddArrayStopsTheProgram) {
  add_bool("b");
  commit();
  AddArray_ptr a = AddArray_from_add(add_true(dd));
  EXPECT_EQ(AddArray_get_add(a), AddArray_get_n(a, 0));
  EXPECT_EXIT(AddArray_get_n(a, 1), testing::ExitedWithCode(4), "reached invalid code");
  AddArray_ptr empty = AddArray_create(2);
  EXPECT_EXIT(AddArray_get_add(empty), testing::ExitedWithCode(4), "reached invalid code");
  AddArray_destroy(dd, empty);
  AddArray_destroy(dd, a);
}

}  // namespace
