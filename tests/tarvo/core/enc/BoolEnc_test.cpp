// The boolean encoding: bits of each kind of variable, the enumeration tree
// and mask checked on every bit pattern, values read back from bits, and
// the shared companion layer.
#include <map>
#include <string>
#include <vector>

#include "../compile/symb_table/symb_fixture.h"
#include "bexpr_eval.h"
#include "tarvo/core/enc/bool/BitValues.h"
#include "tarvo/core/enc/bool/BoolEnc.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/WordNumber.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

// Exercises the boolean encoding over one symbol table and one "model" layer. The fixture builds
// both but commits nothing, so a test first declares its variables and then commits the layer,
// which gives each finite variable its bits in the companion layer "model_bool". From there the
// checks go two ways: forward, from a variable to its bits, encoding expression and mask, and
// back, from a BitValues filled bit by bit to a value. The last test sets a second encoding beside
// the first to see who keeps the companion layer alive.
struct BoolEncTest : SymbFixture {
  SymbLayer_ptr model = nullptr;
  BoolEnc_ptr enc = nullptr;

  BoolEncTest() {
    model = SymbTable_create_layer(st, "model", SYMB_LAYER_POS_BOTTOM);
    enc = BoolEnc_create(st);
  }
  ~BoolEncTest() override {
    // A test may destroy the encoding itself and set enc to null; without this check it would then
    // be destroyed twice.
    if (enc != nullptr) BoolEnc_destroy(enc);
  }
  // The order of the values matters: a value's position in the list decides which bit pattern
  // stands for it. The variable has no bits until the layer is committed.
  node_ptr declare_enum(const char* name, std::vector<const char*> values) {
    std::vector<node_ptr> v;
    for (const char* x : values) v.push_back(t.atom(x));
    SymbLayer_declare_state_var(model, top(name), SymbType_create(t.env, SYMB_TYPE_ENUM, list(v)));
    return top(name);
  }
  std::vector<node_ptr> bits(node_ptr var) {
    // The caller owns this list, so it is destroyed once its nodes are copied. The copy keeps the
    // order, highest bit first.
    NodeList_ptr l = BoolEnc_get_var_bits(enc, var);
    std::vector<node_ptr> r;
    for (ListIter_ptr it = NodeList_get_first_iter(l); !ListIter_is_end(it); it = ListIter_get_next(it)) {
      r.push_back((node_ptr)NodeList_get_elem_at(l, it));
    }
    NodeList_destroy(l);
    return r;
  }
  node_ptr bit(node_ptr var, int n) { return BoolEnc_make_var_bit(enc, var, n); }
};

TEST_F(BoolEncTest, BitsOfEachKindOfVariable) {
  SymbLayer_declare_state_var(model, top("b"), boolean());
  SymbLayer_declare_input_var(model, top("w"), uword(3));
  SymbLayer_declare_frozen_var(model, top("i"), integer());
  node_ptr one = declare_enum("one", {"only"});
  node_ptr two = declare_enum("two", {"x", "y"});
  node_ptr four = declare_enum("four", {"p", "q", "r", "s"});
  node_ptr five = declare_enum("five", {"a", "b", "c", "d", "e"});
  BaseEnc_commit_layer(BASE_ENC(enc), "model");

  EXPECT_TRUE(BaseEnc_layer_occurs(BASE_ENC(enc), "model"));
  EXPECT_TRUE(BaseEnc_layer_occurs(BASE_ENC(enc), "model_bool"));
  // A boolean variable serves as its own bit, so it is not scalar and its bit list is empty.
  EXPECT_FALSE(BoolEnc_is_var_scalar(enc, top("b")));
  EXPECT_TRUE(bits(top("b")).empty());
  // An integer has no finite set of values to encode. The commit still succeeds and the variable
  // simply has no encoding.
  EXPECT_EQ(BoolEnc_get_var_encoding(enc, top("i")), nullptr);
  EXPECT_EQ(bits(top("w")), (std::vector<node_ptr>{bit(top("w"), 2), bit(top("w"), 1), bit(top("w"), 0)}));
  // Bits take the kind of their variable: those of an input word are inputs, those of a state
  // enumeration are state variables.
  EXPECT_TRUE(SymbTable_is_symbol_input_var(st, bit(top("w"), 1)));
  EXPECT_TRUE(SymbTable_is_symbol_state_var(st, bit(five, 0)));
  EXPECT_EQ(SymbTable_variable_get_layer(st, bit(five, 0)), SymbTable_get_layer(st, "model_bool"));

  // One value needs no bit, so the encoding is the constant itself and no pattern has to be masked
  // out.
  EXPECT_EQ(BoolEnc_get_var_encoding(enc, one), t.atom("only"));
  EXPECT_TRUE(bits(one).empty());
  EXPECT_EQ(BoolEnc_get_var_mask(enc, one), ExprMgr_true(t.expr()));
  EXPECT_EQ(text(BoolEnc_get_var_encoding(enc, two)), text(t.find(IFTHENELSE, t.find(COLON, bit(two, 0), t.atom("y")), t.atom("x"))));
  EXPECT_EQ(bits(four).size(), 2u);
  // Four values use up all four patterns of two bits, so the mask is plain true.
  EXPECT_EQ(BoolEnc_get_var_mask(enc, four), ExprMgr_true(t.expr()));
  // ite(bit 2, ite(bit 1, d, b), ite(bit 1, c, ite(bit 0, e, a)))
  auto ite = [&](node_ptr c, node_ptr a, node_ptr b) { return t.find(IFTHENELSE, t.find(COLON, c, a), b); };
  // The low bit of a position sits in the highest variable bit. Position 3 (d) sets bits 2 and 1,
  // while position 4 (e) sets only bit 0. Bit 0 is tested only where a and e must be told apart.
  EXPECT_EQ(BoolEnc_get_var_encoding(enc, five),
            ite(bit(five, 2), ite(bit(five, 1), t.atom("d"), t.atom("b")),
                ite(bit(five, 1), t.atom("c"), ite(bit(five, 0), t.atom("e"), t.atom("a")))));
  EXPECT_EQ(bits(five), (std::vector<node_ptr>{bit(five, 2), bit(five, 1), bit(five, 0)}));
}

TEST_F(BoolEncTest, EnumerationTreeAndMaskOnEveryBitPattern) {
  // The sizes take in the powers of two 2, 4 and 8, where no pattern is spare, and 9, where four
  // bits leave 7 of 16 patterns unused.
  for (int n = 2; n <= 9; ++n) {
    std::vector<std::string> names;
    std::vector<const char*> values;
    for (int i = 0; i < n; ++i) names.push_back("v" + std::to_string(n) + "_" + std::to_string(i));
    // The pointers are taken only after names is complete, because a growing vector may move its
    // strings and leave earlier c_str() pointers dangling.
    for (const std::string& s : names) values.push_back(s.c_str());
    std::string var_name = "e" + std::to_string(n);
    declare_enum(var_name.c_str(), values);
  }
  BaseEnc_commit_layer(BASE_ENC(enc), "model");
  for (int n = 2; n <= 9; ++n) {
    node_ptr var = top(("e" + std::to_string(n)).c_str());
    std::vector<node_ptr> vbits = bits(var);
    const int t_bit = (int)vbits.size() - 1;
    node_ptr mask = BoolEnc_get_var_mask(enc, var);
    BitValues_ptr bv = BitValues_create(enc, var);
    for (int pattern = 0; pattern < (1 << vbits.size()); ++pattern) {
      // bit number k has value (pattern >> k) & 1
      std::map<node_ptr, bool> asg;
      for (int k = 0; k <= t_bit; ++k) {
        asg[bit(var, k)] = (pattern >> k) & 1;
        BitValues_set(bv, k, (pattern >> k) & 1 ? BIT_VALUE_TRUE : BIT_VALUE_FALSE);
      }
      // The pattern encodes position p when bit t - j carries bit j of p.
      int encoded = -1;
      for (int p = 0; p < n; ++p) {
        int want = 0;
        // With n=5, position 4 (100) becomes pattern 1 and position 1 becomes pattern 4. Pattern 5
        // reverses to 5, which is not below n, so encoded stays -1.
        for (int j = 0; j <= t_bit; ++j) want |= ((p >> j) & 1) << (t_bit - j);
        if (want == pattern) encoded = p;
      }
      // The at() call throws if the mask mentions anything but this variable's own bits.
      BVal m = eval_bexpr(mask, [&](node_ptr x) { return asg.at(x); });
      SCOPED_TRACE("n=" + std::to_string(n) + " pattern=" + std::to_string(pattern));
      EXPECT_EQ(m.value, encoded >= 0);
      // A value is read back only for patterns the mask admits; nothing is expected of the others.
      if (encoded >= 0) {
        EXPECT_EQ(text(BoolEnc_get_value_from_var_bits(enc, bv)), "v" + std::to_string(n) + "_" + std::to_string(encoded));
      }
    }
    BitValues_destroy(bv);
  }
}

TEST_F(BoolEncTest, WordValueFromBitsAndValueLists) {
  SymbLayer_declare_state_var(model, top("w"), uword(3));
  BaseEnc_commit_layer(BASE_ENC(enc), "model");
  BitValues_ptr bv = BitValues_create(enc, top("w"));
  EXPECT_EQ(BitValues_get_size(bv), 3);
  BitValues_set(bv, 2, BIT_VALUE_TRUE);
  BitValues_set(bv, 1, BIT_VALUE_FALSE);
  BitValues_set(bv, 0, BIT_VALUE_TRUE);
  node_ptr v = BoolEnc_get_value_from_var_bits(enc, bv);
  ASSERT_EQ(node_get_type(v), NUMBER_UNSIGNED_WORD);
  EXPECT_EQ(WordNumber_get_unsigned_value((WordNumber_ptr)car(v)), 5u);
  // A don't-care bit is read as 1, so 101 with bit 1 open gives 111, that is 7.
  BitValues_set(bv, 1, BIT_VALUE_DONTCARE);
  EXPECT_EQ(WordNumber_get_unsigned_value((WordNumber_ptr)car(BoolEnc_get_value_from_var_bits(enc, bv))), 7u);

  node_ptr T = ExprMgr_true(t.expr());
  node_ptr F = ExprMgr_false(t.expr());
  // The constant may stand on either side of the equality, and the pairs need not follow bit
  // order. Each list names all three bits, so no result depends on values set earlier.
  node_ptr pairs = list({op(EQUAL, bit(top("w"), 0), T), op(EQUAL, F, bit(top("w"), 2)),
                         op(EQUAL, bit(top("w"), 1), op(NOT, F))});
  BitValues_set_from_values_list(bv, enc, pairs);
  EXPECT_EQ(BitValues_get(bv, 0), BIT_VALUE_TRUE);
  EXPECT_EQ(BitValues_get(bv, 1), BIT_VALUE_TRUE);
  EXPECT_EQ(BitValues_get(bv, 2), BIT_VALUE_FALSE);
  // Any closed boolean value is folded to its constant.
  pairs = list({op(EQUAL, bit(top("w"), 0), op(IMPLIES, T, F)), op(EQUAL, op(XNOR, F, F), bit(top("w"), 1)),
                op(EQUAL, bit(top("w"), 2), op(CASE, op(COLON, F, F), T))});
  // The folds are T -> F = F for bit 0, F xnor F = T for bit 1, and the default branch T for bit
  // 2.
  BitValues_set_from_values_list(bv, enc, pairs);
  EXPECT_EQ(BitValues_get(bv, 0), BIT_VALUE_FALSE);
  EXPECT_EQ(BitValues_get(bv, 1), BIT_VALUE_TRUE);
  EXPECT_EQ(BitValues_get(bv, 2), BIT_VALUE_TRUE);
  // A value that does not fold to TRUE or FALSE (the number 1 is not a
  // boolean) is an impossible case.
  pairs = list({op(EQUAL, bit(top("w"), 0), t.num(1))});
  // The exit happens in a child process, so bv still exists here and has to be destroyed below.
  EXPECT_EXIT(BitValues_set_from_values_list(bv, enc, pairs), testing::ExitedWithCode(4), "reached invalid code");
  BitValues_destroy(bv);
}

TEST_F(BoolEncTest, CompanionLayerIsSharedAndGoesWithTheLastEncoding) {
  SymbLayer_declare_state_var(model, top("w"), uword(2));
  BoolEnc_ptr other = BoolEnc_create(st);
  BaseEnc_commit_layer(BASE_ENC(enc), "model");
  BaseEnc_commit_layer(BASE_ENC(other), "model");
  BaseEnc_remove_layer(BASE_ENC(enc), "model");
  EXPECT_TRUE(SymbTable_has_layer(st, "model_bool"));
  // The bits are still declared for the other encoding, yet this one has already dropped its own
  // expression for w.
  EXPECT_EQ(BoolEnc_get_var_encoding(enc, top("w")), nullptr);
  EXPECT_NE(BoolEnc_get_var_encoding(other, top("w")), nullptr);
  BaseEnc_remove_layer(BASE_ENC(other), "model");
  EXPECT_FALSE(SymbTable_has_layer(st, "model_bool"));
  // bit() still builds the name, but no variable is declared under it any more.
  EXPECT_FALSE(SymbTable_is_symbol_var(st, bit(top("w"), 0)));

  // Destroying the last encoding that holds a companion layer removes it.
  BaseEnc_commit_layer(BASE_ENC(other), "model");
  BoolEnc_destroy(other);
  EXPECT_FALSE(SymbTable_has_layer(st, "model_bool"));
  BoolEnc_destroy(enc);
  enc = nullptr;
  // The counter leaves the environment only when no encoding is left, so both must be destroyed
  // before this check.
  EXPECT_FALSE(TarvoEnv_has_value(t.env, "bool_enc_counter"));

  // The suffix alone does not count; some layer name must come before it.
  EXPECT_FALSE(BoolEnc_is_bool_layer("_bool"));
  EXPECT_TRUE(BoolEnc_is_bool_layer("x_bool"));
  EXPECT_FALSE(BoolEnc_is_bool_layer("model"));
}

}  // namespace
