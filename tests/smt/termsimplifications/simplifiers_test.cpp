// The per-operator simplifiers: a table of (input, expected) cases from the
// edge cases that matter (width 1, wide vectors, the most negative value
// divided by -1, shifts by the width and beyond, IEEE zeros and NaN), and
// random terms over every operator. Each input is built plain and rebuilt
// with make-time simplification; z3 proves the two equivalent.
#include "termoracle.h"

#include "smt/termsimplifications/termsimpl.h"

#include "campaign.h"
#include <gtest/gtest.h>

#include <functional>
#include <random>

using namespace trux;
using namespace trux::testing;

namespace {

// Input and expected are text in the fixture's term syntax, where 14:4 is the value 14 at width 4.
// A row whose two strings are equal says that the simplifier must leave the term as it is. The z3
// flag only controls the solver check; the comparison with the expected term is made for each row.
struct Case {
    const char *input;
    const char *expected;  // parsed with simplification off
    bool z3;               // false where the SMT-LIB meaning is unspecified
};

// Each table case declares these in this order before it parses anything, so the order in which
// the variables are created does not depend on which one the input mentions first. The rows that
// swap operands expect p before q, i before j and fx before fy, as listed here.
const char *kVars[] = {"x8", "y8", "a4", "b4", "x1", "x65", "p", "q", "i", "j", "r", "s", "fx", "fy", "rm", "A"};

// Signed rows write operands as unsigned numerals. In bvsdiv 9:4 2:4, 9 stands for 9 - 16 = -7,
// the quotient truncates to -3, and -3 + 16 gives 13:4; the matching remainder is -1, written
// 15:4. Rotation counts wrap at the width, so rotate_left 9 on 129:8 turns by one bit and gives
// 3:8. Shift counts do not wrap: bvshl 1:8 8:8 is 0:8. The rows with a zero divisor stay unfolded,
// as do float conversions whose result does not fit the target width.
const Case kCases[] = {
    // Boolean.
    {"(and p p)", "p", true},
    {"(and p (not p))", "false", true},
    {"(and (not p) p)", "false", true},
    {"(or p (not p))", "true", true},
    {"(iff p (not p))", "false", true},
    {"(iff p p)", "true", true},
    {"(iff (not q) false)", "q", true},
    {"(and q p)", "(and p q)", true},
    {"(or q p)", "(or p q)", true},
    {"(iff q p)", "(iff p q)", true},
    {"(not (not p))", "p", true},
    {"(not true)", "false", true},
    {"(ite p i i)", "i", true},
    {"(ite true i j)", "i", true},
    {"(ite false i j)", "j", true},
    // Arithmetic.
    {"(+ 2 3)", "5", true},
    {"(+ 1/2 1/2)", "1", true},
    {"(+ i 0)", "i", true},
    {"(+ j i)", "(+ i j)", true},
    {"(+ r 1)", "(+ r 1)", true},
    {"(* 0 i)", "0", true},
    {"(* i 1)", "i", true},
    {"(* i 3)", "(* 3 i)", true},
    {"(/ 6 4)", "3/2", true},
    {"(/ r 1)", "r", true},
    {"(/ r 2)", "(* 1/2 r)", true},
    {"(/ r -2)", "(* -1/2 r)", true},
    {"(/ r 0)", "(/ r 0)", true},
    {"(floor i)", "i", true},
    {"(floor 7/2)", "3", true},
    {"(floor -7/2)", "-4", true},
    {"(floor (+ i r))", "(+ i (floor r))", true},
    {"(floor (+ i 5/2))", "(+ i 2)", true},
    {"(floor (+ r s))", "(floor (+ r s))", true},
    {"(pow r 0)", "1", false},
    {"(pow r 1)", "r", true},
    {"(pow 2 10)", "1024", true},
    // The expansion nests to the right, the base first.
    {"(pow r 3)", "(* r (* r r))", true},
    {"(pow r -2)", "(/ 1 (* r r))", false},
    {"(pow r s)", "(pow r s)", true},
    {"(pow r 1/2)", "(pow r 1/2)", true},
    // Linear normal form.
    {"(= i i)", "true", true},
    {"(<= i i)", "true", true},
    {"(= 2 3)", "false", true},
    {"(<= 3 2)", "false", true},
    {"(= j i)", "(= i j)", true},
    {"(= i 1/2)", "false", true},
    {"(= 1 i)", "(= i 1)", true},
    {"(<= (* 2 i) 3)", "(<= i 1)", true},
    {"(<= 3 (* 2 i))", "(<= 2 i)", true},
    {"(= (* 2 i) 3)", "false", true},
    {"(<= (+ (* 2 i) (* 2 j)) 4)", "(<= (+ i j) 2)", true},
    {"(<= (* 2 r) 3)", "(<= r 3/2)", true},
    {"(<= (+ i 1) i)", "false", true},
    {"(<= (+ (+ i j) 1) (+ j (+ i 1)))", "true", true},
    {"(<= (* -1 i) 3)", "(<= -3 i)", true},
    {"(<= i j)", "(<= i j)", true},
    {"(<= j i)", "(<= j i)", true},
    {"((_ congr 3) i (+ i 6))", "true", true},
    {"((_ congr 3) 7 1)", "true", true},
    {"((_ congr 3) 7 2)", "false", true},
    {"((_ congr 3) i 5)", "((_ congr 3) i 2)", true},
    {"((_ congr 3) (* 2 i) 5)", "((_ congr 3) (* 2 i) 2)", true},
    {"((_ congr 3) i -1)", "((_ congr 3) i 2)", true},
    {"((_ congr 1) i j)", "true", true},
    // Uninterpreted functions and arrays.
    {"(F (+ 1 i))", "(F (+ i 1))", true},
    {"(F (+ (+ i 2) -1))", "(F (+ i 1))", true},
    {"(F (+ (* 2 i) (* 3 i)))", "(F (* 5 i))", true},
    {"(F (+ (+ i j) (* -1 i)))", "(F j)", true},
    {"(F 2)", "(F 2)", true},
    {"(F i)", "(F i)", true},
    {"(G (+ 1/2 r))", "(G (+ r 1/2))", true},
    {"(store (store A i 1) i 2)", "(store A i 2)", true},
    {"(store (store A i 2) i 2)", "(store A i 2)", true},
    {"(store (store A j 1) i 2)", "(store (store A j 1) i 2)", true},
    {"(store (K 0) i 0)", "(K 0)", true},
    {"(store A i (select A i))", "A", true},
    {"(select (K 5) i)", "5", true},
    {"(select (store (store (K 0) 1 7) 2 9) 1)", "7", true},
    {"(select (store (store (K 0) 1 7) 2 9) 3)", "0", true},
    {"(select (store (store (K 0) 1 7) 2 9) 2)", "9", true},
    {"(select (store (K 0) 1 7) i)", "(select (store (K 0) 1 7) i)", true},
    {"(= (K i) (K j))", "(= i j)", true},
    {"(= (store (K 0) 1 5) (store (store (K 0) 1 7) 1 5))", "true", true},
    {"(= (store (K 0) 1 5) (K 0))", "false", true},
    {"(= (store (K 0) 1 0) (K 0))", "true", true},
    {"(= (K 0) (K 1))", "false", true},
    // Bit-vector folding.
    {"(bvudiv 7:8 0:8)", "(bvudiv 7:8 0:8)", true},
    {"(bvurem 7:8 0:8)", "(bvurem 7:8 0:8)", true},
    {"(bvsdiv 7:8 0:8)", "(bvsdiv 7:8 0:8)", true},
    {"(bvsrem 7:8 0:8)", "(bvsrem 7:8 0:8)", true},
    {"(bvudiv 7:8 x8)", "(bvudiv 7:8 x8)", true},
    {"(bvsub 3:4 5:4)", "14:4", true},
    {"(bvneg 0:4)", "0:4", true},
    {"(bvneg 1:4)", "15:4", true},
    {"(bvadd 9:4 9:4)", "2:4", true},
    {"(bvmul 5:4 7:4)", "3:4", true},
    {"(bvsdiv 9:4 2:4)", "13:4", true},
    {"(bvsdiv 8:4 15:4)", "8:4", true},
    {"(bvsdiv 128:8 255:8)", "128:8", true},
    {"(bvsrem 128:8 255:8)", "0:8", true},
    {"(bvsrem 9:4 2:4)", "15:4", true},
    {"(bvsrem 7:4 14:4)", "1:4", true},
    {"(bvslt 1:1 0:1)", "true", true},
    {"(bvult 1:1 0:1)", "false", true},
    {"(bvsle 1:1 1:1)", "true", true},
    {"(bvcomp 5:8 5:8)", "1:1", true},
    {"(bvcomp 5:8 6:8)", "0:1", true},
    {"(bvadd 170141183460469231731687303715884105728:128 170141183460469231731687303715884105728:128)", "0:128", true},
    {"(bvslt 170141183460469231731687303715884105728:128 0:128)", "true", true},
    {"(bvnot 0:8)", "255:8", true},
    {"(bvand 12:8 10:8)", "8:8", true},
    {"(bvor 12:8 10:8)", "14:8", true},
    {"(bvxor 12:8 10:8)", "6:8", true},
    {"(bvshl 1:8 7:8)", "128:8", true},
    {"(bvshl 1:8 8:8)", "0:8", true},
    {"(bvlshr 128:8 7:8)", "1:8", true},
    {"(bvlshr 128:8 200:8)", "0:8", true},
    {"(bvshl 1:128 1267650600228229401496703205376:128)", "0:128", true},
    {"(bvashr 128:8 1:8)", "192:8", true},
    {"(bvashr 128:8 8:8)", "255:8", true},
    {"(bvashr 128:8 200:8)", "255:8", true},
    {"(bvashr 64:8 3:8)", "8:8", true},
    {"((_ rotate_left 9) 129:8)", "3:8", true},
    {"((_ rotate_right 1) 3:8)", "129:8", true},
    {"((_ rotate_left 8) 77:8)", "77:8", true},
    {"((_ rotate_left 0) 77:8)", "77:8", true},
    {"((_ extract 7 4) 171:8)", "10:4", true},
    {"((_ extract 0 0) 171:8)", "1:1", true},
    {"(concat 1:4 2:4)", "18:8", true},
    {"((_ zero_extend 4) 15:4)", "15:8", true},
    {"((_ sign_extend 4) 15:4)", "255:8", true},
    {"((_ sign_extend 4) 7:4)", "7:8", true},
    {"((_ sign_extend 0) 15:4)", "15:4", true},
    {"(ubv2int 15:4)", "15", true},
    {"(sbv2int 15:4)", "-1", true},
    {"(sbv2int 7:4)", "7", true},
    {"(sbv2int 1:1)", "-1", true},
    {"((_ int2bv 4) 5)", "5:4", true},
    {"((_ int2bv 4) 21)", "5:4", true},
    {"((_ int2bv 4) -1)", "15:4", true},
    {"((_ int2bv 4) -16)", "0:4", true},
    {"((_ int2bv 4) -17)", "15:4", true},
    {"((_ int2bv 4) 16)", "0:4", true},
    // z3 can time out on these two over symbolic inputs (integer and vector
    // reasoning mixed); they are checked value by value below instead.
    {"((_ int2bv 8) (sbv2int a4))", "((_ sign_extend 4) a4)", false},
    {"((_ int2bv 8) (sbv2int x8))", "x8", false},
    {"((_ int2bv 4) (sbv2int x8))", "((_ int2bv 4) (sbv2int x8))", true},
    {"((_ int2bv 8) (ubv2int a4))", "((_ zero_extend 4) a4)", true},
    {"(= 5:8 6:8)", "false", true},
    {"(= 5:8 x8)", "(= x8 5:8)", true},
    // Floating point, format (8, 23) numerals as IEEE bit patterns.
    {"(fp.add RNE fp8.23:1065353216 fp8.23:1073741824)", "fp8.23:1077936128", true},
    {"(fp.div RNE fp8.23:1065353216 fp8.23:0)", "fp8.23:2139095040", true},
    {"(fp.div RNE fp8.23:0 fp8.23:0)", "fp8.23:4286578689", true},
    {"(fp.sqrt RNE fp8.23:3212836864)", "fp8.23:4286578689", true},
    {"(fp.eq fp8.23:4286578689 fp8.23:4286578689)", "false", true},
    {"(fp.eq fp8.23:0 fp8.23:2147483648)", "true", true},
    {"(fp.lt fp8.23:2147483648 fp8.23:0)", "false", true},
    {"(fp.leq fp8.23:2147483648 fp8.23:0)", "true", true},
    {"(fp.max fp8.23:0 fp8.23:2147483648)", "(fp.max fp8.23:0 fp8.23:2147483648)", false},
    {"(fp.max fp8.23:2147483648 fp8.23:2147483648)", "fp8.23:2147483648", true},
    {"(fp.max fp8.23:4286578689 fp8.23:1065353216)", "fp8.23:1065353216", true},
    {"(fp.min fp8.23:1065353216 fp8.23:4286578689)", "fp8.23:1065353216", true},
    {"(fp.neg fp8.23:0)", "fp8.23:2147483648", true},
    {"(fp.abs fp8.23:4286578688)", "fp8.23:2139095040", true},
    {"(fp.neg fp8.23:4286578689)", "fp8.23:4286578689", true},
    {"(fp.isNegative fp8.23:2147483648)", "true", true},
    {"(fp.isPositive fp8.23:4286578689)", "false", true},
    {"(fp.isNegative fp8.23:4286578689)", "false", true},
    {"(fp.isSubnormal fp8.23:1)", "true", true},
    {"(fp.isNormal fp8.23:1)", "false", true},
    {"((_ to_fp 3 4) rm fx)", "fx", true},
    {"((_ to_sbv 8) RTZ fr8.23:1279/10)", "127:8", true},
    {"((_ to_sbv 8) RTZ fr8.23:-128)", "128:8", true},
    {"((_ to_sbv 8) RTZ fr8.23:128)", "((_ to_sbv 8) RTZ fr8.23:128)", false},
    {"((_ to_sbv 8) RTZ fp8.23:2139095040)", "((_ to_sbv 8) RTZ fp8.23:2139095040)", false},
    // 127.75 rounds to 128, which does not fit: left to the theory solver
    // (folded, it differed from the conversion of an equal variable where
    // out-of-range conversions are uninterpreted).
    {"((_ to_sbv 8) RNE fr8.23:511/4)", "((_ to_sbv 8) RNE fr8.23:511/4)", false},
    {"((_ to_ubv 8) RTZ fr8.23:2549/10)", "254:8", true},
    {"((_ to_ubv 8) RTZ fr8.23:255)", "((_ to_ubv 8) RTZ fr8.23:255)", false},
    {"((_ to_ubv 8) RTZ fr8.23:-1)", "((_ to_ubv 8) RTZ fr8.23:-1)", false},
    {"((_ to_ubv 8) RTZ fp8.23:2147483648)", "0:8", true},
    {"((_ sbv_to_fp 8 23) RNE 255:8)", "fr8.23:-1", true},
    {"((_ ubv_to_fp 8 23) RNE 255:8)", "fr8.23:255", true},
    {"(fp.as_bv fp8.23:1065353216)", "1065353216:32", true},
    {"((_ bv_to_fp 8 23) 1065353216:32)", "fp8.23:1065353216", true},
    {"((_ to_fp 11 52) RNE fp8.23:1065353216)", "fp11.52:4607182418800017408", true},
    {"(fp.rti RNE fr8.23:5/2)", "fr8.23:2", true},
    {"(fp.add rm fy fx)", "(fp.add rm fx fy)", true},
    {"(fp.mul RNE fy fx)", "(fp.mul RNE fx fy)", true},
    {"(fp.eq fy fx)", "(fp.eq fx fy)", true},
};

} // namespace

// Two separate checks run on each row: the rebuilt term must be exactly the expected one, and z3
// must find it equivalent to the input. The first needs no solver, so it still runs, and can fail,
// on a machine without z3.
TEST(TermSimplifiers, TableOfCasesAndZ3)
{
    bool z3 = Z3Batch::available();
    // The queries are collected here and solved in one run after the loops. By then the fixtures
    // are destroyed, so add_equivalence has to be called while the fixture that owns the terms is
    // alive.
    Z3Batch batch;
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.input);
        // A fresh fixture for each row keeps terms and variables made by earlier rows out of this
        // one, so a result cannot depend on the position of its row in the table.
        SimpFixture f;
        for (const char *v : kVars) f.var(v);
        const Term_ *plain = f.parse(c.input, false);
        const Term_ *got = f.simplified(plain);
        // The expected text is also parsed with simplification off. Otherwise a wrong simplifier
        // could change both sides in the same way and the comparison would pass.
        const Term_ *want = f.parse(c.expected, false);
        // This compares pointers, not text. Both terms come from the same manager, which gives one
        // object for one term, so a difference in operand order or nesting is a failure even when
        // the meaning is the same.
        EXPECT_EQ(want, got) << "got " << got->to_str() << ", expected " << want->to_str();
        // z3 is given the term that was really produced, not the expected one, so a mistake in a
        // row's expected column cannot hide an unsound result.
        if (z3 && c.z3) batch.add_equivalence(f.mgr, plain, got, c.input);
    }
    // The int/vector round trips above, on every input value.
    for (int v = 0; v < 256; ++v) {
        SimpFixture f;
        // The 4-bit value is the low half of v, so while v runs through 0 to 255 each 4-bit value
        // comes up sixteen times.
        const std::string x = std::to_string(v) + ":8", a = std::to_string(v % 16) + ":4";
        // Sign extension from 4 to 8 bits, computed without the simplifier: a value with bit 3 set
        // gets the upper four bits, which add 240. For 9:4, which is -7, this gives 249:8, and 249
        // - 256 is again -7. For 7:4 the value stays 7.
        const std::string sa = std::to_string(v % 16 >= 8 ? v % 16 + 240 : v % 16) + ":8";
        const Term_ *px = f.parse("((_ int2bv 8) (sbv2int " + x + "))", false);
        const Term_ *pa = f.parse("((_ int2bv 8) (sbv2int " + a + "))", false);
        EXPECT_EQ(f.parse(x, false), f.simplified(px)) << x;
        EXPECT_EQ(f.parse(sa, false), f.simplified(pa)) << a;
        if (z3) {
            batch.add_equivalence(f.mgr, px, f.parse(x, false), "int2bv/sbv2int " + x);
            // From v = 16 on the 4-bit inputs repeat, so only the first sixteen are sent to the
            // solver.
            if (v < 16) batch.add_equivalence(f.mgr, pa, f.parse(sa, false), "int2bv/sbv2int " + a);
        }
    }
    // The skip comes after the loops on purpose: the structural comparisons have already run, and
    // a failure among them still makes the test fail.
    if (!z3) GTEST_SKIP() << "z3 not installed: simplifications not checked by an independent solver";
    std::vector<std::string> bad = batch.run();
    // The streamed message is evaluated only when the assertion fails, so bad[0] is not touched
    // while the list is empty.
    EXPECT_TRUE(bad.empty()) << bad.size() << " of " << batch.size() << " not proved, first: " << bad[0];
}

TEST(TermSimplifiers, RegistryAndContract)
{
    SimpFixture f;
    const Term_ *x = f.var("x8");
    // A second function for a tag is refused and the first stays.
    auto *extra = new termsimpl::AndSimpl;
    try {
        f.simp->register_simplification(SymbolTag::EQ, extra);
        ADD_FAILURE() << "no exception";
    } catch (const Exception &e) {
        EXPECT_EQ("simplification for SymbolTag::EQ already registered", e.get_msg());
    }
    // A refused function still belongs to the caller, so it is deleted here.
    delete extra;
    f.mgr.simplification_enabled = true;
    // Equality of a term with itself still folds to true, which shows that the refused
    // registration did not disturb the function in place.
    EXPECT_EQ(f.mgr.true_term, f.mgr.make_equal(x, x));
    // Constants never reach a function; a tag without one (sin) is plain.
    EXPECT_EQ(x, f.mgr.make_constant(x->symbol));
    // The argument is a variable and simplification is still on, so the sin symbol on the result
    // shows that a tag with no function falls back to the plain application.
    const Term_ *r = f.var("r");
    const Term_ *sr = f.mgr.make_sin(r);
    EXPECT_EQ(f.mgr.sin_symbol, sr->symbol);
    // With simplification off the plain term comes back.
    f.mgr.simplification_enabled = false;
    // Adding zero is an identity that could be dropped. The bv_add symbol at the root shows that
    // nothing was tried while the switch is off.
    const Term_ *plain = f.mgr.make_bv_add(x, f.mgr.make_bv_number(0, 8));
    // Bit-vector symbols are kept per width, so the lookup key is 8, the width of both operands.
    // The entry exists because the line above has just built an addition of that width.
    EXPECT_EQ(f.mgr.bv_add_symbols.find(8)->second, plain->symbol);
    // The fixed sets: 72 functions are registered; 157 rules.
    std::vector<TermNormalizer::norm_fun *> rules;
    // The rules are allocated for the caller, who owns them; the loop at the end of the test frees
    // them.
    termsimpl::make_generated_rules(rules);
    // The count is exact, so adding or removing a generated rule means changing this number too.
    EXPECT_EQ(157u, rules.size());
    for (auto *rule : rules) delete rule;
}

// The bit-vector arithmetic functions called directly, as the model's
// value calculators do: a numeral for numerals, and for any other argument
// the plain application in the caller's order (identities such as
// bvult(x, 0) = false belong to the rewrite rules, not to these functions).
TEST(TermSimplifiers, BitVectorArithmeticCalledDirectly)
{
    SimpFixture f;
    TermManager &m = f.mgr;
    const Term_ *x = f.var("x8"), *zero = m.make_bv_number(0, 8), *one = m.make_bv_number(1, 8);
    // Pairs a function object with the symbol it is called for. Both pointers are borrowed: the
    // objects are the locals below and the symbols belong to the manager.
    struct Fn {
        termsimpl::simpl_fun *fn;
        const Symbol *s;
    };
    // These live on the stack of the test and are called by pointer through the table, without
    // passing through the manager's registry.
    termsimpl::BVUltSimpl ult;
    termsimpl::BVUleSimpl ule;
    termsimpl::BVSltSimpl slt;
    termsimpl::BVSleSimpl sle;
    termsimpl::BVCompSimpl comp;
    termsimpl::BVAddSimpl add;
    termsimpl::BVSubSimpl sub;
    termsimpl::BVMulSimpl mul;
    termsimpl::BVUdivSimpl udiv;
    termsimpl::BVSdivSimpl sdiv;
    termsimpl::BVUremSimpl urem;
    termsimpl::BVSremSimpl srem;
    const Fn binary[] = {{&ult, m.make_bv_ult_symbol(8)},   {&ule, m.make_bv_ule_symbol(8)},
                         {&slt, m.make_bv_slt_symbol(8)},   {&sle, m.make_bv_sle_symbol(8)},
                         {&comp, m.make_bv_comp_symbol(8)}, {&add, m.make_bv_add_symbol(8)},
                         {&sub, m.make_bv_sub_symbol(8)},   {&mul, m.make_bv_mul_symbol(8)},
                         {&udiv, m.make_bv_udiv_symbol(8)}, {&sdiv, m.make_bv_sdiv_symbol(8)},
                         {&urem, m.make_bv_urem_symbol(8)}, {&srem, m.make_bv_srem_symbol(8)}};
    for (const Fn &g : binary) {
        // A numeral on the right, a numeral on the left, and the same variable twice. No pair
        // consists of two numerals, so nothing may fold, not even bvsub(x, x) or bvmul(x, 0),
        // where an identity would apply.
        for (termsimpl::Args args : {termsimpl::Args{x, zero}, termsimpl::Args{zero, x}, termsimpl::Args{x, x}}) {
            const Term_ *t = (*g.fn)(&m, g.s, args);
            // This has to be a fatal assertion: if a function did fold, the result might have no
            // children, and the two lines below would read past them.
            ASSERT_EQ(t->symbol, g.s) << g.s->name;
            EXPECT_EQ(t->children[0], args[0]) << g.s->name;
            EXPECT_EQ(t->children[1], args[1]) << g.s->name;
        }
    }
    termsimpl::BVNegSimpl neg;
    // A variable argument gives the plain negation with x as its child; the next line is the
    // numeral case, where 256 - 1 = 255.
    EXPECT_EQ(neg(&m, m.make_bv_neg_symbol(8), {x})->children[0], x);
    EXPECT_EQ(neg(&m, m.make_bv_neg_symbol(8), {one}), m.make_bv_number(255, 8));
    // Folding wraps at the width: 200 + 100 = 300, and 300 - 256 = 44.
    EXPECT_EQ(add(&m, m.make_bv_add_symbol(8), {m.make_bv_number(200, 8), m.make_bv_number(100, 8)}),
              m.make_bv_number(44, 8));
    // The subtraction wraps below zero: 0 - 1 becomes 255.
    EXPECT_EQ(sub(&m, m.make_bv_sub_symbol(8), {zero, one}), m.make_bv_number(255, 8));
    // The one signed division that overflows: 128:8 is -128 and 255:8 is -1. The quotient +128
    // does not fit in 8 signed bits and wraps back to the pattern 128.
    EXPECT_EQ(sdiv(&m, m.make_bv_sdiv_symbol(8), {m.make_bv_number(128, 8), m.make_bv_number(255, 8)}),
              m.make_bv_number(128, 8));
}

// The floor of a rational sum whose summands all turn out integral (a
// "+_rat" application over Int terms, built plain) is that integral sum
// itself: no rest is left to take a floor of.
TEST(TermSimplifiers, FloorOfARationalSumOfIntegers)
{
    SimpFixture f;
    TermManager &m = f.mgr;
    const Term_ *i = f.var("i"), *j = f.var("j");
    // do_make_term applies the given symbol directly, which is how a rational plus ends up over
    // two Int variables. make_plus on the same arguments gives the Int sum expected below.
    const Term_ *sum = m.do_make_term(m.plus_rat_symbol, {i, j});
    // Guards the premise: if the sum were already of type Int, floor would have nothing to convert
    // and the test would show nothing.
    ASSERT_NE(m.int_type, sum->symbol->get_output_type());
    m.simplification_enabled = true;
    termsimpl::FloorSimpl floor;
    // Both summands are integral, so each moves out of the floor. Calling the function directly
    // checks that it copes with an empty remainder by itself.
    const Term_ *r = floor(&m, m.floor_symbol, {sum});
    EXPECT_EQ(m.make_plus(i, j), r);
    EXPECT_EQ(m.int_type, r->symbol->get_output_type());
    // The ordinary constructor must reach the same result as the direct call.
    EXPECT_EQ(r, m.make_floor(sum));
}

TEST(TermSimplifiers, ValuesAndArrayComparison)
{
    SimpFixture f;
    TermManager &m = f.mgr;
    EXPECT_TRUE(termsimpl::is_value(&m, m.true_term, false));
    EXPECT_FALSE(termsimpl::is_value(&m, f.var("p"), false));
    EXPECT_TRUE(termsimpl::is_value(&m, m.make_number(QNumber(3, 2)), false));
    // Division by zero is not folded, but an application whose arguments are all numerals still
    // counts as a value. With the variable i as dividend, in the next check, it does not.
    EXPECT_TRUE(termsimpl::is_value(&m, f.parse("(/ 1 0)", false), false));
    EXPECT_FALSE(termsimpl::is_value(&m, f.parse("(/ i 0)", false), false));
    // A store chain counts as a value when its base, indices and elements are values; a variable
    // index, as in the next check, is enough to rule it out.
    EXPECT_TRUE(termsimpl::is_value(&m, f.parse("(store (K 0) 1 2)", false), false));
    EXPECT_FALSE(termsimpl::is_value(&m, f.parse("(store (K 0) i 2)", false), false));
    EXPECT_TRUE(termsimpl::is_value(&m, m.make_fprounding_zero(), false));
    // A constant of the uninterpreted type U with a name that starts with @. Whether it counts as
    // a value is decided by the last argument of is_value, so the same term is tested with both
    // settings.
    const Term_ *at = m.make_constant(m.signature->add_symbol("@u1", m.get_simple_type("U")));
    EXPECT_FALSE(termsimpl::is_value(&m, at, false));
    EXPECT_TRUE(termsimpl::is_value(&m, at, true));
    // The comparison folds element equalities through make_equal.
    m.simplification_enabled = true;
    // The result 1 means equal and -1 means different. Here the later store of 5 at index 1 hides
    // the 7, so both arrays hold 5 at 1 and 0 elsewhere.
    EXPECT_EQ(1, termsimpl::eval_array_values(&m, f.parse("(store (K 0) 1 5)", false),
                                              f.parse("(store (store (K 0) 1 7) 1 5)", false)));
    // The arrays differ at index 1 only, 5 against the default 0, and one such index is enough.
    EXPECT_EQ(-1, termsimpl::eval_array_values(&m, f.parse("(store (K 0) 1 5)", false), f.parse("(K 0)", false)));
    // Storing the default value changes nothing, so arrays with different store chains can still
    // be equal.
    EXPECT_EQ(1, termsimpl::eval_array_values(&m, f.parse("(store (K 0) 1 0)", false), f.parse("(K 0)", false)));
    EXPECT_EQ(-1, termsimpl::eval_array_values(&m, f.parse("(K 0)", false), f.parse("(K 1)", false)));
    // Enumeration values: distinct ones are different.
    m.get_enum_type("E", {"e1", "e2"});
    const Term_ *e1 = m.make_constant(m.signature->get_symbol("e1"));
    const Term_ *e2 = m.make_constant(m.signature->get_symbol("e2"));
    EXPECT_EQ(m.false_term, m.make_equal(e1, e2));
    // So are the rounding-mode constants; a rounding-mode variable stays.
    const Term_ *modes[] = {m.make_fprounding_even(), m.make_fprounding_zero(), m.make_fprounding_plus_inf(),
                            m.make_fprounding_minus_inf()};
    // All sixteen ordered pairs are tried: a mode equals itself and differs from the other three,
    // whichever side it is on.
    for (const Term_ *a : modes)
        for (const Term_ *b : modes)
            EXPECT_EQ(a == b ? m.true_term : m.false_term, m.make_equal(a, b)) << a->to_str() << " " << b->to_str();
    const Term_ *r = m.make_constant(m.make_symbol("r", m.get_fprounding_type()));
    // The variable may turn out to be any mode, so neither true nor false would be right, and the
    // equality must stay.
    EXPECT_EQ(m.get_tag(m.make_equal(r, modes[0])->symbol), SymbolTag::EQ);
}

// Random terms over every bit-vector operator at widths 1, 4, 8 and 65,
// with the numerals the rules and folds care about, checked by z3.
namespace {

// Writes random terms as text for the fixture's parser. The text from bv(w, depth) has width
// exactly w, and each operator must pick operand widths that keep this true. Each nested operand
// is built with a smaller depth, so the recursion ends at depth 0.
struct RandomTerms {
    std::mt19937_64 rng;
    explicit RandomTerms(uint64_t seed) : rng(seed) {}
    // Gives a number from 0 to n - 1. n must not be zero, since it is the divisor; callers that
    // pass w - 1 check first that w is at least 2.
    unsigned pick(unsigned n) { return static_cast<unsigned>(rng() % n); }

    // Picks mostly boundary values and reduces them modulo 2^w, so the numeral fits at any width.
    // At width 1 several cases meet: -1 and INT_MIN are both 1, and w + 1 = 2 reduces to 0.
    std::string numeral(unsigned w)
    {
        QNumber top = QNumber(1L);
        // Builds 2^w by doubling in QNumber, because at width 65 the value no longer fits in a
        // 64-bit integer.
        for (unsigned k = 0; k < w; ++k) top *= 2L;
        QNumber v;
        switch (pick(8)) {
        case 0: v = 0L; break;
        case 1: v = 1L; break;
        case 2: v = top - 1L; break;                        // -1
        case 3: v = (top / 2L).floor(); break;              // INT_MIN
        case 4: v = static_cast<long>(w); break;            // a shift by the width
        case 5: v = static_cast<long>(w + 1); break;
        // At width 1 the number 2 would reduce to 0, so 1 is used instead.
        case 6: v = w > 1 ? QNumber(2L) : QNumber(1L); break;
        default: v = static_cast<long>(rng() % 1000);
        }
        QNumber q, r;
        // All candidates are non-negative, so the remainder lies between 0 and 2^w - 1. At width
        // 4, for example, 905 becomes 9.
        v.divmod(top, q, r);
        return r.to_str() + ":" + std::to_string(w);
    }

    // The width is part of the name, so x1 and x8 are different variables. The small choice of
    // names makes the same variable turn up several times in one term, which many simplifications
    // need.
    std::string var(unsigned w)
    {
        static const char *names = "xyzu";
        return std::string(1, names[pick(w == 1 ? 2 : 3)]) + std::to_string(w);
    }

    std::string bv(unsigned w, int depth)
    {
        // Leaves appear at depth 0, and one time in five earlier, so the terms vary in shape. One
        // leaf in three is a numeral.
        if (depth == 0 || pick(5) == 0) return pick(3) == 0 ? numeral(w) : var(w);
        static const char *bin[] = {"bvadd", "bvsub", "bvmul", "bvudiv", "bvsdiv", "bvurem", "bvsrem", "bvshl",
                                    "bvlshr", "bvashr", "bvand", "bvor", "bvxor"};
        // The first 13 of the 20 values index bin directly, so this bound must change together
        // with that array. The other seven choose the unary, width-changing and ite forms.
        unsigned k = pick(20);
        if (k < 13) {
            // Repeat an operand now and then, for the identity rules.
            std::string a = bv(w, depth - 1);
            std::string b = pick(4) == 0 ? a : bv(w, depth - 1);
            if (pick(2)) std::swap(a, b);
            return std::string("(") + bin[k] + " " + a + " " + b + ")";
        }
        switch (k) {
        case 13: return "(bvneg " + bv(w, depth - 1) + ")";
        case 14: return "(bvnot " + bv(w, depth - 1) + ")";
        case 15: {
            // The count runs from 0 to 2w, so it includes no rotation, a full turn and counts
            // beyond the width.
            unsigned n = pick(2 * w + 1);
            return std::string("((_ ") + (pick(2) ? "rotate_left " : "rotate_right ") + std::to_string(n) + ") " +
                   bv(w, depth - 1) + ")";
        }
        case 16:
            // Both parts of a concat need at least one bit, so width 1 cannot be split and goes on
            // to extract. At width 8 with lo = 3 the parts are 5 and 3 bits wide.
            if (w >= 2) {
                unsigned lo = 1 + pick(w - 1);
                return "(concat " + bv(w - lo, depth - 1) + " " + bv(lo, depth - 1) + ")";
            }
            [[fallthrough]];
        case 17: {
            // The operand is one to four bits wider than the result, and lo is bounded so that the
            // top index lo + w - 1 stays inside it. For w = 4, wide = 6 and lo = 2 this gives
            // extract 5 2.
            unsigned wide = w + 1 + pick(4);
            unsigned lo = pick(wide - w + 1);
            return "((_ extract " + std::to_string(lo + w - 1) + " " + std::to_string(lo) + ") " + bv(wide, depth - 1) + ")";
        }
        case 18:
            // The operand has 1 to w - 1 bits and the extension adds the missing ones. Width 1 has
            // no narrower operand, so it falls through to ite.
            if (w >= 2) {
                unsigned inner = 1 + pick(w - 1);
                return std::string("((_ ") + (pick(2) ? "zero_extend " : "sign_extend ") + std::to_string(w - inner) +
                       ") " + bv(inner, depth - 1) + ")";
            }
            [[fallthrough]];
        default:
            return "(ite " + pred(w, depth - 1) + " " + bv(w, depth - 1) + " " + bv(w, depth - 1) + ")";
        }
    }

    // Compares two terms of width w. The depth is passed on unchanged, but bv calls this with
    // depth - 1, so the mutual recursion still ends.
    std::string pred(unsigned w, int depth)
    {
        static const char *cmp[] = {"bvult", "bvule", "bvslt", "bvsle", "="};
        std::string a = bv(w, depth), b = pick(5) == 0 ? a : (pick(3) == 0 ? numeral(w) : bv(w, depth));
        // Swapping puts a numeral on the left as often as on the right, which matters for the
        // comparisons that are not symmetric.
        if (pick(2)) std::swap(a, b);
        return std::string("(") + cmp[pick(5)] + " " + a + " " + b + ")";
    }
};

// Adds per_width random terms for each width to the batch. The count behind changed is only ever
// increased, so several calls can share it, and the caller must set it to zero first.
void run_random(const std::vector<unsigned> &widths, int depth, int per_width, uint64_t seed, Z3Batch &batch,
                size_t *changed)
{
    RandomTerms g(seed);
    for (unsigned w : widths) {
        for (int n = 0; n < per_width; ++n) {
            SimpFixture f;
            std::string text = g.pick(3) == 0 ? g.pred(w, depth) : g.bv(w, depth);
            const Term_ *plain = f.parse(text, false);
            const Term_ *got = f.simplified(plain);
            // Terms are shared, so a different pointer means that simplification really changed
            // something. Unchanged terms are added to the batch as well, so its size is the total.
            if (got != plain) ++*changed;
            batch.add_equivalence(f.mgr, plain, got, text);
        }
    }
}

} // namespace

TEST(TermSimplifiers, RandomBitVectorTermsAreEquivalentByZ3)
{
    if (!Z3Batch::available()) GTEST_SKIP() << "z3 not installed: random terms not checked";
    Z3Batch batch;
    size_t changed = 0;
    const unsigned seed = zelk_test::campaign_seed(1);
    run_random({1, 4, 8}, 3, zelk_test::campaign_rounds(150, 1000), seed, batch, &changed);
    // Width 65 goes past a 64-bit word. Its terms are shallower and fewer than those of the small
    // widths, and the different seed gives them their own random sequence.
    run_random({65}, 2, zelk_test::campaign_rounds(60, 300), seed + 1, batch, &changed);
    // An unchanged term is trivially equivalent to itself. Requiring more than half to change
    // keeps the test from passing when the simplifiers do nothing.
    EXPECT_GT(changed, batch.size() / 2);
    std::vector<std::string> bad = batch.run(120);
    EXPECT_TRUE(bad.empty()) << bad.size() << " of " << batch.size() << " not proved, first: " << bad[0];
}

TEST(TermSimplifiers, RandomFloatingPointTermsAreEquivalentByZ3)
{
    if (!Z3Batch::available()) GTEST_SKIP() << "z3 not installed: random terms not checked";
    Z3Batch batch;
    std::mt19937_64 rng(zelk_test::campaign_seed(7));
    const int terms = zelk_test::campaign_rounds(40, 300);
    auto pick = [&](unsigned n) { return static_cast<unsigned>(rng() % n); };
    // Four fixed modes and the variable rm. With rm the result may depend on the mode, so terms
    // that must not be folded are generated as well.
    const char *rms[] = {"RNE", "RTZ", "RTP", "RTN", "rm"};
    // Format (3, 4): 8-bit patterns; every special value is among them.
    auto leaf = [&]() -> std::string {
        if (pick(3) == 0) return pick(2) ? "fx" : "fy";
        return "fp3.4:" + std::to_string(pick(256));
    };
    // A std::function is needed because the lambda calls itself by name. Each level lowers d by
    // one, and a leaf ends the recursion.
    std::function<std::string(int)> fp = [&](int d) -> std::string {
        if (d == 0 || pick(4) == 0) return leaf();
        std::string rm = rms[pick(5)];
        switch (pick(9)) {
        case 0: return "(fp.add " + rm + " " + fp(d - 1) + " " + fp(d - 1) + ")";
        case 1: return "(fp.sub " + rm + " " + fp(d - 1) + " " + fp(d - 1) + ")";
        case 2: return "(fp.mul " + rm + " " + fp(d - 1) + " " + fp(d - 1) + ")";
        case 3: return "(fp.div " + rm + " " + fp(d - 1) + " " + fp(d - 1) + ")";
        case 4: return "(fp.sqrt " + rm + " " + fp(d - 1) + ")";
        case 5: return "(fp.rti " + rm + " " + fp(d - 1) + ")";
        case 6: return "(fp.neg " + fp(d - 1) + ")";
        case 7: return "(fp.abs " + fp(d - 1) + ")";
        // A trip through format (4, 3) and back. The middle format has one significand bit less,
        // so the value may be rounded on the way and the pair of conversions must not simply be
        // dropped.
        default: return "((_ to_fp 3 4) " + rm + " ((_ to_fp 4 3) " + rm + " " + fp(d - 1) + "))";
        }
    };
    const char *preds[] = {"fp.isNaN", "fp.isInfinite", "fp.isZero", "fp.isSubnormal", "fp.isNormal",
                           "fp.isNegative", "fp.isPositive"};
    size_t changed = 0;
    for (int n = 0; n < terms; ++n) {
        SimpFixture f;
        std::string text;
        std::string rm = rms[pick(5)];
        switch (pick(8)) {
        case 0: text = fp(2); break;
        case 1: text = std::string("(") + preds[pick(7)] + " " + fp(2) + ")"; break;
        case 2: text = std::string("(") + (pick(2) ? "fp.lt " : pick(2) ? "fp.leq " : "fp.eq ") + fp(2) + " " + fp(2) + ")"; break;
        // Four signed bits hold -8 to 7, while format (3, 4) reaches 15.5, so both foldable and
        // out-of-range conversions turn up here.
        case 3: text = "((_ to_sbv 4) " + rm + " " + fp(1) + ")"; break;
        case 4: text = "((_ to_ubv 4) " + rm + " " + fp(1) + ")"; break;
        // The 6-bit source holds up to 63 unsigned, or -32 to 31 signed. Both ranges go past 15.5,
        // so overflow and rounding are covered as well as exact conversions.
        case 5: text = std::string("((_ ") + (pick(2) ? "sbv_to_fp" : "ubv_to_fp") + " 3 4) " + rm + " " +
                       std::to_string(pick(64)) + ":6)"; break;
        case 6: text = "((_ bv_to_fp 3 4) " + std::to_string(pick(256)) + ":8)"; break;
        default: {
            // min/max of two zeros of opposite sign is unspecified, and so is
            // the bit pattern of a NaN: keep those out of these two.
            std::string a = leaf(), b = leaf();
            // If either side is a literal zero, a becomes a fixed nonzero number. Replacing one
            // side is enough: b may still be zero, but it no longer meets another zero, nor a
            // variable that could be one.
            if (a == "fp3.4:0" || a == "fp3.4:128" || b == "fp3.4:0" || b == "fp3.4:128") a = "fp3.4:56";
            text = pick(2) ? "(fp.min " + a + " " + b + ")" : "(fp.max " + a + " " + b + ")";
        }
        }
        const Term_ *plain = f.parse(text, false);
        const Term_ *got = f.simplified(plain);
        if (got != plain) ++changed;
        batch.add_equivalence(f.mgr, plain, got, text);
    }
    // The limit scales with the number of terms: more than 50 of 300, or more than 6 of 40. The
    // multiplication has to come first, since 50 / 300 in integers is 0.
    EXPECT_GT(changed, 50u * terms / 300);
    std::vector<std::string> bad = batch.run(120);
    EXPECT_TRUE(bad.empty()) << bad.size() << " of " << batch.size() << " not proved, first: " << bad[0];
}

TEST(TermSimplifiers, RandomArithmeticTermsAreEquivalentByZ3)
{
    if (!Z3Batch::available()) GTEST_SKIP() << "z3 not installed: random terms not checked";
    Z3Batch batch;
    std::mt19937_64 rng(zelk_test::campaign_seed(11));
    const int terms = zelk_test::campaign_rounds(100, 300);
    auto pick = [&](unsigned n) { return static_cast<unsigned>(rng() % n); };
    // Zero must stay the first entry: the division below starts its choice at index 1 to avoid a
    // zero divisor.
    const char *nums[] = {"0", "1", "-1", "2", "3", "1/2", "-3/4", "6"};
    // With is_int set, the text built is an Int term. Without it the term may be rational, but Int
    // parts such as i, F or select can occur inside, so mixed sums are covered too.
    std::function<std::string(int, bool)> t = [&](int d, bool is_int) -> std::string {
        if (d == 0 || pick(4) == 0) {
            if (pick(3) == 0) return is_int ? std::to_string(static_cast<int>(pick(7)) - 3) : nums[pick(8)];
            return is_int ? (pick(2) ? "i" : "j") : (pick(2) ? "r" : "i");
        }
        switch (pick(7)) {
        case 0: case 1: return "(+ " + t(d - 1, is_int) + " " + t(d - 1, is_int) + ")";
        // One factor is always a literal, so products stay linear. Integer terms use -2 to 2,
        // which includes the factors 0 and 1 that fold away.
        case 2: return "(* " + std::string(is_int ? std::to_string(static_cast<int>(pick(5)) - 2) : nums[pick(8)]) +
                       " " + t(d - 1, is_int) + ")";
        // Floor is the way from a rational subterm back to an integer one, so its argument is
        // built with is_int off.
        case 3: return is_int ? "(floor " + t(d - 1, false) + ")" : "(/ " + t(d - 1, false) + " " + nums[1 + pick(7)] + ")";
        case 4: return "(F " + t(d - 1, true) + ")";
        // The stored and the selected index are generated independently, so they are sometimes
        // equal, sometimes provably different and sometimes undecided.
        case 5: return "(select (store A " + t(d - 1, true) + " " + t(d - 1, true) + ") " + t(d - 1, true) + ")";
        default: return "(ite (<= " + t(d - 1, is_int) + " " + t(d - 1, is_int) + ") " + t(d - 1, is_int) + " " +
                        t(d - 1, is_int) + ")";
        }
    };
    size_t changed = 0;
    for (int n = 0; n < terms; ++n) {
        SimpFixture f;
        // Declared before parsing so that i, j and r are created in the same order in each round,
        // whatever the random text mentions first.
        f.var("i");
        f.var("j");
        f.var("r");
        bool is_int = pick(2);
        std::string text;
        switch (pick(4)) {
        case 0: text = "(= " + t(2, is_int) + " " + t(2, is_int) + ")"; break;
        case 1: text = "(<= " + t(2, is_int) + " " + t(2, is_int) + ")"; break;
        // The modulus runs from 1 to 5; with 1 any two integers are congruent. Both sides are Int
        // terms here regardless of is_int.
        case 2: text = "((_ congr " + std::to_string(1 + pick(5)) + ") " + t(2, true) + " " + t(2, true) + ")"; break;
        default: text = t(3, is_int);
        }
        const Term_ *plain = f.parse(text, false);
        const Term_ *got = f.simplified(plain);
        if (got != plain) ++changed;
        batch.add_equivalence(f.mgr, plain, got, text);
    }
    // More than 100 of 300 terms must change, or more than 33 of 100, so that the proofs below are
    // not mostly about identical terms.
    EXPECT_GT(changed, 100u * terms / 300);
    std::vector<std::string> bad = batch.run(120);
    EXPECT_TRUE(bad.empty()) << bad.size() << " of " << batch.size() << " not proved, first: " << bad[0];
}
