// The SMT-LIB 2 reader: the grammar's productions, the term builder and its
// interpreted-symbol handlers, sorts, definitions, annotations, and the
// error texts for broken input; deep terms.
#include "smt/parser/smtlib2parser.h"
#include "smt/parser/smtlibtermparser.h"
#include "smt/terms/stdtermsimplifier.h"
#include "smt/terms/termmanager.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace trux {
namespace {

// Reads small SMT-LIB scripts with the real reader and checks the terms, sorts, names and error
// texts that come out. Most checks compare pointers, since the term manager returns the same
// object for equal terms and sorts; both sides must therefore come from one manager. The fixture
// reads these declarations first, so its tests can use the names at once. The error table reads
// them again into a new manager for each script, while the later tests outside the fixture declare
// what they need. Names declared here must not be reused as let variables in the tables, as the
// reader refuses that.
const char *prelude = R"((declare-fun p () Bool) (declare-fun q () Bool) (declare-fun r () Bool)
(declare-fun x () Int) (declare-fun y () Int) (declare-fun z () Int) (declare-fun u () Real)
(declare-fun a () (_ BitVec 8)) (declare-fun b () (_ BitVec 8)) (declare-sort U 0)
(declare-fun e () U) (declare-fun f (U) U) (declare-fun A () (Array Int Int))
(declare-fun fa () Float32) (declare-fun fb () Float32) (declare-fun rm () RoundingMode)
)";

// Google Test builds a new fixture for each test, so names that one test adds are gone in the
// next. Within one test they accumulate, because term and error_of use the same reader. The
// manager has to stay ahead of the reader, which is given its address during construction.
struct ReaderFixture : ::testing::Test {
    TermManager mgr;
    SmtLib2Parser reader{&mgr, true};
    ReaderFixture()
    {
        std::istringstream in(prelude);
        reader.parse(in);
    }
    // Wraps the text in an internal command that takes terms of any sort, where assert would need
    // a Bool. Reading can change the reader's state: a :named inside the text defines a name that
    // later calls can use. Errors are thrown to the caller.
    const Term_ *term(const std::string &text)
    {
        std::istringstream in("(.internal-parse-terms (" + text + "))");
        return reader.parse(in);
    }
    // Turns the outcome into text so that success and failure can be compared alike. Whatever the
    // script declared before its error stays in the reader.
    std::string error_of(const std::string &script)
    {
        try {
            std::istringstream in(script);
            reader.parse(in);
        } catch (std::exception &e) {
            return e.what();
        }
        return "(no error)";
    }
};

// Pairs of texts that must give the same term.
TEST_F(ReaderFixture, SymbolsBuildTheirTerms)
{
    // The two texts must lead to the same term object, not merely to equivalent formulas. A
    // rewrite that is logically right but builds another shape fails here.
    struct Case {
        const char *a, *b;
    } cases[] = {
        {"(and p)", "p"},
        {"(and p q r)", "(and (and p q) r)"},
        {"(=> p q r)", "(=> p (=> q r))"},
        {"(=> p q)", "(or (not p) q)"},
        {"(< x y z)", "(and (not (<= y x)) (not (<= z y)))"},
        {"(> x y)", "(not (<= x y))"},
        {"(>= x y)", "(<= y x)"},
        {"(distinct x y z)", "(and (and (not (= x y)) (not (= x z))) (not (= y z)))"},
        {"(= p q r)", "(and (= p q) (= q r))"},
        {"(- 5)", "(~ 5)"},
        {"(- x)", "(~ x)"},
        {"(- x)", "(* (- 1) x)"},
        {"(- 5 3)", "(+ 5 (* (- 1) 3))"},
        {"(to_real x)", "x"},
        {"(xor p q r)", "(not (= (not (= p q)) r))"},
        {"(nand p q)", "(not (and p q))"},
        {"(ite p q r)", "(and (or (not p) q) (or p r))"},
        {"((_ repeat 0) a)", "a"},
        {"((_ repeat 1) a)", "a"},
        {"((_ repeat 3) a)", "(concat (concat a a) a)"},
        {"(bvugt a b)", "(bvult b a)"},
        {"(bvxnor a b)", "(bvnot (bvxor a b))"},
        {"(_ bv5 8)", "#x05"},
        {"#b00000101", "#x05"},
        {"(let ((v 1)) (let ((v 2)) v))", "2"},
        {"(let ((c 1) (d c)) d)", "1"},
        // Bindings of one let are made in parallel: a name the same list
        // binds again keeps its outer meaning in the later bindings.
        {"(let ((v 1)) (let ((v 2) (w v)) w))", "1"},
        {"(let ((v 1)) (let ((v 2) (w v)) v))", "2"},
        {"(let ((v 1)) (let ((v 2) (w (let ((v 3)) v))) w))", "3"},
        {"(let ((v 1)) (let ((v 2) (w (let ((c v)) c))) w))", "1"},
        {"2.0", "2"},
        {"(fp.gt fa fb)", "(fp.lt fb fa)"},
        {"(fp #b0 #b01111111 #b00000000000000000000000)", "((_ to_fp 8 24) RNE 1.0)"},
        {"(fp #b1 #b01111111 #b00000000000000000000000)", "((_ to_fp 8 24) RTZ (- 1.0))"},
        {"(_ -zero 8 24)", "(fp #b1 #b00000000 #b00000000000000000000000)"},
        {"(_ +zero 8 24)", "(fp #b0 #b00000000 #b00000000000000000000000)"},
        {"(select (store A x y) x)", "(select (store A x y) x)"},
    };
    // The cases share one reader. The let variables v, w, c and d work because the prelude does
    // not declare them; a let over x would be an error.
    for (const Case &c : cases) {
        const Term_ *a = term(c.a);
        EXPECT_EQ(a, term(c.b)) << c.a << " vs " << c.b;
    }
    // The name is defined by the first read and looked up in the second, so this also shows that
    // names outlive a single read.
    const Term_ *named = term("(! p :named alpha)");
    EXPECT_EQ(named, term("alpha"));
}

TEST_F(ReaderFixture, ErrorTexts)
{
    // An empty message means that some error has to occur but its wording is left open. The large
    // numerals are chosen to show wrapping: 4294967297 is 2^32 + 1 and would turn into 1 if cut to
    // 32 bits, and 4294967304 would turn into a plausible width of 8.
    struct Case {
        const char *script, *message;
    } cases[] = {
        // grammar
        {"(push x)", "syntax error, unexpected SYMBOL, expecting NUMERAL (line: 1)"},
        // numerals read as machine integers are never wrapped around
        {"(push 4294967297)", "numeral out of range: 4294967297 (line: 1)"},
        {"(declare-fun w () (_ BitVec 4294967304))", "numeral out of range: 4294967304 (line: 1)"},
        {"(set-option :verbosity 99999999999999999999999)", "numeral out of range: 99999999999999999999999 (line: 1)"},
        {"(push)", "syntax error, unexpected ')', expecting NUMERAL (line: 1)"},
        {"(push 1 2)", "syntax error, unexpected NUMERAL, expecting ')' (line: 1)"},
        {"(assert)", "syntax error, unexpected ')' (line: 1)"},
        {"(set-option :k)", "syntax error, unexpected ')', expecting RATCONSTANT or NUMERAL or STRING or SYMBOL (line: 1)"},
        {"(declare-fun g () )", "syntax error, unexpected ')', expecting SYMBOL or '(' (line: 1)"},
        {"(set-logic", "syntax error, unexpected end of file, expecting SYMBOL (line: 1)"},
        {"(assert (! p :weight 1))", "syntax error, unexpected :weight, expecting KEYWORD (line: 1)"},
        {"(set-option :id 1)", "syntax error, unexpected :id, expecting KEYWORD (line: 1)"},
        {"(minimize x :weight (! y :named w))", "syntax error, unexpected ! (line: 1)"},
        {"(,)", "syntax error, unexpected invalid token (line: 1)"},
        {"(get-value ())", "syntax error, unexpected ')' (line: 1)"},
        {"(declare-enum-sort s ())", "syntax error, unexpected ')' (line: 1)"},
        {"(get-value ((forall ((v Int)) p)))", "syntax error, unexpected forall (line: 1)"},
        {"(get-value ((! p :named n)))", "syntax error, unexpected ! (line: 1)"},
        {"(assert (p))", "syntax error, unexpected ')' (line: 1)"},
        // scanner (no line)
        {"(assert [)", "unrecognized text: ["},
        // reader
        {"(set-logic QF_UF)\n(set-logic QF_UF)", "set-logic is invalid at this point (line: 2)"},
        {"(push 1)", "unsupported command: push (line: 1)"},
        {"(pop 1)", "unsupported command: pop (line: 1)"},
        {"(echo \"x\")", "unsupported command: echo (line: 1)"},
        {"(|my cmd| 1)", "unsupported command: |my cmd| (line: 1)"},
        {"(minimize x)", "unsupported command: minimize (line: 1)"},
        {"(declare-fun and () Bool)", "`and' is a built-in function (line: 1)"},
        {"(define-fun k () Int 1) (declare-fun k () Int)", "`k' is already defined (line: 1)"},
        {"(define-fun k () Int 1.5)", "sort mismatch in the definition of `k': the body has sort Real, not Int (line: 1)"},
        {"(define-fun k ((a Int)) Bool (+ a 1))", "sort mismatch in the definition of `k': the body has sort Int, not Bool (line: 1)"},
        {"(define-fun k () (_ BitVec 4) #b101)", "sort mismatch in the definition of `k': the body has sort (_ BitVec 3), not (_ BitVec 4) (line: 1)"},
        {"(assert (! p :named p2)) (assert (! q :named p2))", "name `p2' already used (line: 1)"},
        {"(declare-fun x () Real)", "A symbol with name `x' already exists, with type: Int"},
        // sorts
        {"(declare-fun g () Foo)", "undeclared sort Foo (line: 1)"},
        {"(declare-fun g () (_ BitVec 8 8))", "Unknown indexed sort BitVec 8 8 (line: 1)"},
        {"(declare-fun g () (_ Foo 1))", "Unknown indexed sort Foo 1 (line: 1)"},
        // Small floating-point widths are the term manager's to refuse; a
        // significand width of 0 has no stored width at all.
        {"(declare-fun g () (_ FloatingPoint 1 24))", "too small exponent and/or mantissa width for FP numbers: 1, 23 (min is 2, 2)"},
        {"(declare-fun g () (_ FloatingPoint 8 0))", "Unknown indexed sort FloatingPoint 8 0 (line: 1)"},
        {"(declare-fun g () (Array Int))", "wrong number of parameters for sort Array (line: 1)"},
        {"(declare-fun g () (U Int))", "sort U is not parametric (line: 1)"},
        {"(declare-fun g () (Int Bool))", "sort Int is not parametric (line: 1)"},
        {"(declare-sort Pair 2) (declare-fun g () Pair)", "wrong number of parameters for sort Pair (line: 1)"},
        {"(declare-sort Pair 2) (declare-fun g () (Pair Int))", "wrong number of parameters for sort Pair (line: 1)"},
        {"(define-sort MyInt () Int) (declare-fun g () (MyInt Bool))", "wrong number of parameters for sort MyInt (line: 1)"},
        {"(define-sort Set (X) (Array X Int)) (declare-fun g () X)", "undeclared sort X (line: 1)"},
        // Each parameter of a declared sort is one placeholder sort: an absurd
        // arity is refused instead of making billions of them.
        {"(declare-sort Big 1000000000)", "arity of sort Big too large: 1000000000 (line: 1)"},
        // term builder and handlers (no line)
        {"(assert (+ x))", "ERROR: + takes at least 2 arguments (1 given)"},
        {"(assert (/ u))", "ERROR: / takes at least 2 arguments (1 given)"},
        {"(assert (= ((_ extract 7) a) a))", "ERROR: extract takes exactly 2 index arguments (1 given)"},
        {"(assert (= (_ extract 7 0) a))", "ERROR: extract takes exactly 1 arguments (0 given)"},
        {"(assert (= (extract a) a))", "unknown symbol: extract"},
        {"(assert (= ((_ bvadd 3) a a) a))", "unknown indexed symbol: bvadd"},
        {"(assert (= (_ bv5 0) a))", "unknown indexed symbol: bv5"},
        {"(assert (distinct x))", "unknown symbol: distinct"},
        {"(assert (true p))", "unknown symbol: true"},
        {"(assert (= bvadd a))", "unknown symbol: bvadd"},
        {"(assert (= x (bvsmod x y)))", "type error. term x is not a bit-vector"},
        {"(assert (= A (const 0)))", "unqualified const identifier, please use (as const sort)"},
        {"(assert (= x ((as const Int) 0)))", "qualifier for const identifier must be an Array sort"},
        {"(assert (= fa (fp #b00 #b01111111 #b00000000000000000000000)))", "ERROR: fp argument 1 must have width 1"},
        {"(assert (fp.isNaN (_ NaN 8)))", "ERROR: NaN takes exactly 2 index arguments (1 given)"},
        // Formats the term manager refuses itself, and the zero widths that
        // would otherwise reach it as huge numbers.
        {"(assert (fp.isNaN (_ NaN 8 1)))", "too small exponent and/or mantissa width for FP numbers: 8, 0 (min is 2, 2)"},
        {"(assert (fp.isNaN (_ NaN 8 0)))", "ERROR: floating-point significand width must be positive (0 given)"},
        {"(assert (fp.isZero ((_ to_fp 0 24) RNE 0.5)))", "ERROR: floating-point exponent width must be positive (0 given)"},
        {"(assert (= fa ((_ +zero 8 24) fa)))", "ERROR: +zero takes exactly 0 arguments (1 given)"},
        {"(assert (= fa ((_ to_fp 8 24) x y z)))", "wrong arguments for to_fp"},
        {"(assert (= fa ((_ to_fp 8 24) RNE u)))", "ERROR: fprat argument 2 must be a positive rational literal (u given)"},
        {"(assert (let ((v 1) (v 2)) (= v x)))", "symbol `v' already defined"},
        {"(assert (let ((x 1)) (= x 1)))", "symbol `x' already defined"},
        {"(define-fun k () Int 1) (assert (let ((k 2)) (= k 2)))", "symbol `k' already defined"},
        {"(define-fun k ((x Int)) Int x) (assert (= (k 2) 2))", "(no error)"},
        {"(assert (= a (_ bv 8)))", "unknown indexed symbol: bv"},
        {"(assert (= a (_ bv- 8)))", "unknown indexed symbol: bv-"},
        {"(assert (= a (_ bv5 3 4)))", "unknown indexed symbol: bv5"},
        {"(assert (= a ((_ bv5 3) a)))", "unknown indexed symbol: bv5"},
        {"(assert (= a (_ bvx 8)))", "invalid argument to Number::from_str: x"},
        {"(assert (= a (_ bv-1 8)))", ""},
        {"(define-fun h ((v Int)) Int v) (assert (= (h 1 2) x))", "Incompatible arguments to substitute"},
        {"(define-fun k2 () Int 1) (assert (= (k2 1) x))", "wrong number of arguments for symbol `k2'"},
        {"(assert (= (pi 1) u))", "Incompatible arguments to substitute"},
        {"(assert (= f e))", "symbol `f' has non-zero arity"},
        {"(assert (= (as x Real) u))", "bad type requested for symbol `x'"},
        {"(assert (= RNA rm))", "unknown symbol: RNA"},
        {"(assert (= a (_ bv300 8)))", ""},
    };
    for (const Case &c : cases) {
        // Scripts leave declarations behind even when they fail, so a new manager and reader are
        // made per case and the fixture's own reader stays out of it. Otherwise the several
        // definitions of k would collide.
        TermManager m;
        SmtLib2Parser r(&m, true);
        std::istringstream pre(prelude);
        r.parse(pre);
        std::string got;
        try {
            std::istringstream in(c.script);
            r.parse(in);
            got = "(no error)";
        } catch (std::exception &e) {
            got = e.what();
        }
        // Without an expected text only the failure itself is checked, as for (_ bv300 8), where
        // 300 is above 255, the largest value of 8 bits.
        if (*c.message) {
            EXPECT_EQ(got, c.message) << c.script;
        } else {
            EXPECT_NE(got, "(no error)") << c.script;
        }
    }
}

// The floating-point literal and conversion forms: what each builds, and
// the sort checks of "fp" (a base exception) and "to_fp".
TEST_F(ReaderFixture, FloatingPointLiteralsAndConversions)
{
    // The widths matter: s has the single bit of a sign field, c has the 32 bits of a Float32, and
    // h with 16 bits is too narrow for one.
    std::istringstream decls("(declare-fun s () (_ BitVec 1)) (declare-fun c () (_ BitVec 32))"
                             "(declare-fun h () (_ BitVec 16)) (declare-fun fc () Float32)");
    reader.parse(decls);
    const Term_ *s = term("s"), *c = term("c"), *rm = term("rm");
    // These are the exponent and mantissa fields of 1.0 in Float32. The local e is unrelated to
    // the constant e of sort U in the prelude.
    const Term_ *e = term("#b01111111"), *m = term("#b00000000000000000000000");
    // Non-literal fields: the bit pattern s, e, m reinterpreted.
    EXPECT_EQ(term("(fp s #b01111111 #b00000000000000000000000)"),
              mgr.make_fp_from_ieeebv(8, 23, mgr.make_bv_concat(s, mgr.make_bv_concat(e, m))));
    // With literal fields the bits are joined into one number. Sign 0, exponent 127 and mantissa 0
    // give 127 * 2^23 = 1065353216. The format is written 8 24 in the script but 8, 23 for the
    // manager, which leaves out the hidden bit.
    EXPECT_EQ(term("(fp #b0 #b01111111 #b00000000000000000000000)"),
              mgr.make_fp_bits_number(QNumber::from_str("1065353216"), 8, 23));
    // Only the sign bit is set, so the pattern is 2^31 = 2147483648.
    EXPECT_EQ(term("(_ -zero 8 24)"), mgr.make_fp_bits_number(QNumber::from_str("2147483648"), 8, 23));
    // The number of arguments decides the meaning. A bit-vector alone is taken as the IEEE bit
    // pattern; with a rounding mode in front, as on the next line, it is read as a signed integer
    // and its value is converted.
    EXPECT_EQ(term("((_ to_fp 8 24) c)"), mgr.make_fp_from_ieeebv(8, 23, c));
    EXPECT_EQ(term("((_ to_fp 8 24) rm c)"), mgr.make_fp_from_sbv(8, 23, rm, c));
    // The decimal reaches the manager as the exact fraction 1/10, so rounding to the target format
    // happens there and under the given mode.
    EXPECT_EQ(term("((_ to_fp 8 24) RNE 0.1)"),
              mgr.make_fp_rat_number(QNumber::from_str("1/10"), 8, 23, mgr.make_fprounding_even()));
    // Under a rounding mode that is not a constant: one literal per mode.
    auto lit = [&](const Term_ *r) { return mgr.make_fp_rat_number(QNumber::from_str("1/10"), 8, 23, r); };
    // These are the four modes the literal is built for. RNA has no place among them, and the
    // reader rejects it as an unknown symbol.
    const Term_ *even = mgr.make_fprounding_even(), *zero = mgr.make_fprounding_zero();
    const Term_ *plus = mgr.make_fprounding_plus_inf(), *minus = mgr.make_fprounding_minus_inf();
    // The chain compares rm with three modes and leaves the last literal as the remaining case, so
    // no test for minus infinity appears. Since the comparison is by pointer, the order even,
    // zero, plus, minus is part of what is checked.
    EXPECT_EQ(term("((_ to_fp 8 24) rm 0.1)"),
              mgr.make_term_ite(mgr.make_equal(rm, even), lit(even),
                                mgr.make_term_ite(mgr.make_equal(rm, zero), lit(zero),
                                                  mgr.make_term_ite(mgr.make_equal(rm, plus), lit(plus),
                                                                    lit(minus)))));
    // A negated literal still counts as a literal: the minus is folded into the fraction, giving
    // -1/2.
    EXPECT_EQ(term("((_ to_fp 8 24) RNE (- 0.5))"),
              mgr.make_fp_rat_number(QNumber::from_str("-1/2"), 8, 23, mgr.make_fprounding_even()));
    // A chain of three is split into neighbouring pairs, and each pair is turned round into a
    // less-than: fb < fa and fc < fb.
    EXPECT_EQ(term("(fp.gt fa fb fc)"), mgr.make_and(mgr.make_fp_lt(term("fb"), term("fa")),
                                                     mgr.make_fp_lt(term("fc"), term("fb"))));
    // "fp" with a field that is no bit-vector raises the base exception.
    try {
        // x is an Int, so the first field is refused. The handler for the reading error stands
        // ahead of the one for the general exception, because the general one would otherwise
        // catch both kinds and the difference would go unnoticed.
        term("(fp x #b01111111 #b00000000000000000000000)");
        ADD_FAILURE() << "no error";
    } catch (const ParserInterface::error &) {
        ADD_FAILURE() << "raised as a reading error";
    } catch (const Exception &ex) {
        EXPECT_STREQ(ex.what(), "ERROR: fp argument 1 must be a bit-vector term (x given)");
    }
    EXPECT_EQ(error_of("(assert (= fa ((_ to_fp 8 24) x)))"), "wrong arguments for to_fp");
    // Float32 needs 8 + 24 = 32 bits and h has 16. That this fails is required, the wording is
    // not.
    EXPECT_NE(error_of("(assert (= fa ((_ to_fp 8 24) h)))"), "(no error)");
}

TEST_F(ReaderFixture, Sorts)
{
    // The short name and the indexed form must give the same type object. The 24 includes the
    // hidden bit, which the table below leaves out as 23.
    EXPECT_EQ(reader.make_sort("Float32"), reader.make_sort("FloatingPoint", {8, 24}));
    // The built-in names; significand widths leave out the hidden bit.
    const std::pair<const char *, const Type *> builtin[] = {
        {"Bool", mgr.bool_type},
        {"Int", mgr.int_type},
        {"Real", mgr.real_type},
        {"RoundingMode", mgr.get_fprounding_type()},
        {"Float16", mgr.get_fp_type(5, 10)},
        {"Float32", mgr.get_fp_type(8, 23)},
        {"Float64", mgr.get_fp_type(11, 52)},
        {"Float128", mgr.get_fp_type(15, 112)},
    };
    for (const auto &b : builtin)
        EXPECT_EQ(reader.make_sort(b.first), b.second) << b.first;
    // The last sort in the list is the result and those before it are the parameters.
    EXPECT_EQ(reader.make_function_sort({mgr.int_type, mgr.real_type, mgr.bool_type}),
              mgr.get_function_type({mgr.int_type, mgr.real_type}, mgr.bool_type));
    EXPECT_EQ(reader.make_sort("BitVec", {32}), mgr.get_bv_type(32));
    // S is first declared as an uninterpreted sort and then defined as Int. The check on S further
    // down shows that the definition takes precedence.
    std::istringstream in("(declare-sort Pair 2) (define-sort Set (X) (Array X Int)) (define-sort MyInt () Int)"
                          "(declare-sort S 0) (define-sort S () Int)");
    reader.parse(in);
    const Type *p1 = reader.make_parametric_sort("Pair", {mgr.int_type, mgr.real_type});
    // Applying a declared sort twice to the same arguments must return the same type object,
    // otherwise terms of that sort would not match each other.
    EXPECT_EQ(p1, reader.make_parametric_sort("Pair", {mgr.int_type, mgr.real_type}));
    // An assertion that ends the test, since the lines below index into the components: first the
    // sort's own name as a simple type, then its arguments in order.
    ASSERT_EQ(p1->components.size(), 3u);
    EXPECT_EQ(p1->components[0], mgr.get_simple_type("Pair", true));
    EXPECT_EQ(p1->components[1], mgr.int_type);
    EXPECT_EQ(p1->components[2], mgr.real_type);
    // A defined sort leaves no trace of its name: Set with X replaced by Int is exactly the array
    // type from Int to Int.
    EXPECT_EQ(reader.make_parametric_sort("Set", {mgr.int_type}), mgr.get_array_type(mgr.int_type, mgr.int_type));
    EXPECT_EQ(reader.make_sort("MyInt"), mgr.int_type);
    EXPECT_EQ(reader.make_sort("S"), mgr.int_type);
    // A list with just a result sort yields that sort itself and not a function type without
    // parameters.
    EXPECT_EQ(reader.make_function_sort({mgr.int_type}), mgr.int_type);
    // A define-sort parameter named like an existing sort keeps that sort.
    std::istringstream in2("(define-sort Set2 (U) (Array U Int)) (declare-fun g () U)");
    // A failure to find U would throw here and fail the test. Parameters that were new names, such
    // as X in the error table, are undeclared again after their definition.
    reader.parse(in2);
    EXPECT_NE(mgr.get_simple_type("U", true), nullptr);
}

TEST_F(ReaderFixture, ScriptsAnnotationsAndDefinitions)
{
    // An integer body defines a real.
    EXPECT_EQ(error_of("(define-fun half_one () Real 1) (define-fun id_r ((a Real)) Real 2)"), "(no error)");

    // The internal command replaces what was read before it, so p is dropped and the list becomes
    // q, r and the conjunction. The commands after the second assert leave the list as it is,
    // reset-assertions included. The undeclared junk after exit would be an error if it were read.
    std::istringstream in("(assert p) (.internal-parse-terms (q r)) (assert (! (and p q) :named c1 :pattern (f e)))"
                          "(check-sat) (get-model) (set-option :produce-models true) (reset-assertions)"
                          "(exit) (assert junk)");
    const auto &list = reader.parse_list(in);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], term("q"));
    EXPECT_EQ(list[2], term("(and p q)"));
    std::istringstream empty("");
    // Nothing is read here, so the single entry is c1 from the script before: recorded names carry
    // over from one read to the next.
    ASSERT_EQ(reader.parse_named(empty).size(), 1u);
    // Annotations are looked up by the term object. Reading the conjunction again finds those of
    // the asserted one because both are the same term.
    const auto *ann = reader.get_annotations(term("(and p q)"));
    ASSERT_NE(ann, nullptr);
    ASSERT_EQ(ann->size(), 2u);
    // Attributes keep the order in which they were written, with :named at index 0, and the
    // pattern is stored as text and not as a term.
    EXPECT_EQ((*ann)[1].first, ":pattern");
    EXPECT_EQ((*ann)[1].second, "(f e)");
    // A script without asserts is true; one assert is that term.
    std::istringstream none("(check-sat)"), one("(assert p)");
    EXPECT_EQ(reader.parse(none), mgr.true_term);
    EXPECT_EQ(reader.parse(one), term("p"));
    // Two definitions with an Int parameter share the parameter variable;
    // a quantifier nests one variable per level.
    std::istringstream defs("(define-fun d1 ((v Int)) Int (+ v 1)) (define-fun d2 ((w Int)) Int (* 2 w))"
                            "(assert (= (d1 x) (d2 y)))");
    // Calls of defined functions are replaced by their bodies. With v = x the first becomes (+ x
    // 1), with w = y the second becomes (* 2 y), and no application of d1 or d2 is left.
    EXPECT_EQ(reader.parse(defs), term("(= (+ x 1) (* 2 y))"));
    // A quantified term has its variable as child 0 and its body as child 1, so with two variables
    // the body of the outer quantifier is itself a quantifier.
    const Term_ *q = term("(forall ((v Int) (w Int)) (<= v w))");
    EXPECT_TRUE(mgr.is_forall(q->symbol));
    EXPECT_TRUE(mgr.is_forall(q->children[1]->symbol));
}

// What carries over from one read to the next, and what a read starts
// afresh: the asserted list and the stop flag are new, the logic, the
// declarations and the names stay.
TEST(SmtLib2Reader, StateAcrossReads)
{
    TermManager mgr;
    SmtLib2Parser reader(&mgr, true);
    // Returns the error text, or an empty string on success. It captures the one reader by
    // reference, so the calls below form a sequence and their order matters.
    auto read = [&](const std::string &s) -> std::string {
        std::istringstream in(s);
        try {
            reader.parse_list(in);
        } catch (std::exception &e) {
            return e.what();
        }
        return "";
    };
    // The text after exit is malformed on purpose: an empty result shows that it was not parsed.
    EXPECT_EQ(read("(set-logic QF_UF) (declare-fun p () Bool) (declare-fun q () Bool)\n"
                   "(assert p) (exit) (assert ] )"),
              "");
    // exit stopped the first read; the next one reads again.
    EXPECT_EQ(read("(assert q)"), "");
    std::istringstream again("(assert q)");
    // One element means that neither p from the first read nor q from the second is still in the
    // list.
    ASSERT_EQ(reader.parse_list(again).size(), 1u);
    EXPECT_EQ(read("\n(set-logic QF_LIA)"), "set-logic is invalid at this point (line: 2)");
    EXPECT_EQ(reader.get_logic(), "QF_UF");
    // An unsupported command loses nothing read before it.
    EXPECT_EQ(read("(declare-fun r () Bool) (push 1)"), "unsupported command: push (line: 1)");
    // r was declared just before the unsupported push in the previous read. Using it now shows
    // that the declaration survived the error.
    EXPECT_EQ(read("(assert r)"), "");
    // The same declaration again is the same symbol; another sort is the
    // term manager's own error, without a line.
    std::istringstream one("(declare-fun x () Int)");
    reader.parse(one);
    // Asking for a symbol with a known name and type returns the existing one, so the pointer can
    // be compared after the second declaration.
    const Symbol *x = mgr.make_symbol("x", mgr.int_type);
    EXPECT_EQ(read("(declare-fun x () Int)"), "");
    EXPECT_EQ(mgr.make_symbol("x", mgr.int_type), x);
    std::string err = read("(declare-fun x () Real)");
    EXPECT_NE(err, "");
    EXPECT_EQ(err.find("(line:"), std::string::npos) << err;
    // Bound variables are popped after their quantifier.
    EXPECT_EQ(read("(assert (forall ((v Int) (w Int)) (<= v w)))"), "");
    // If the quantifier left its variables in scope, v would be found here and this read would not
    // fail in this way.
    EXPECT_EQ(read("(assert (= v 1))"), "unknown symbol: v");
}

TEST(SmtLib2Reader, ConjunctionOfAssertions)
{
    TermManager mgr;
    SmtLib2Parser reader(&mgr, false);
    std::istringstream in("(declare-fun a () Bool) (declare-fun b () Bool) (declare-fun c () Bool)"
                          "(assert a) (assert b) (assert c)");
    // Several assertions are joined from the left, beginning with true: first true and a, then b,
    // then c.
    const Term_ *t = reader.parse(in);
    auto var = [&](const char *n) { return mgr.make_constant(mgr.make_symbol(n, mgr.bool_type)); };
    // The expected term is made by the same sequence of make_and calls, so the comparison holds
    // whatever simplification the manager applies to true.
    EXPECT_EQ(t, mgr.make_and(mgr.make_and(mgr.make_and(mgr.true_term, var("a")), var("b")), var("c")));
}

// :named with and without recording, repeated names, several names on one
// term, and the order of the annotated terms (creation order of the terms).
TEST(SmtLib2Reader, NamedTermsAndAnnotationOrder)
{
    // Both settings run the same script. The recorded list is the only thing expected to differ;
    // annotations and the use of alpha as a term work in both.
    for (bool record : {true, false}) {
        TermManager mgr;
        SmtLib2Parser reader(&mgr, record);
        // Giving alpha to p twice is allowed because the term is the same. In the last assert
        // alpha stands for p, so beta and delta both name the conjunction of p and q.
        std::istringstream in("(declare-fun p () Bool) (declare-fun q () Bool)"
                              "(assert (! q :named gamma)) (assert (! p :named alpha))"
                              "(assert (! p :named alpha)) (assert (! (and alpha q) :named beta :named delta))");
        const auto &named = reader.parse_named(in);
        const Term_ *p = mgr.make_constant(mgr.make_symbol("p", mgr.bool_type));
        const Term_ *q = mgr.make_constant(mgr.make_symbol("q", mgr.bool_type));
        const Term_ *pq = mgr.make_and(p, q);
        if (record) {
            // There are five :named attributes but four entries, as the repeated alpha is recorded
            // once. The order is that of first appearance.
            ASSERT_EQ(named.size(), 4u);
            EXPECT_EQ(named[0].name, "gamma");
            EXPECT_EQ(named[1].name, "alpha");
            EXPECT_EQ(named[1].term, p);
            EXPECT_EQ(named[2].name, "beta");
            EXPECT_EQ(named[3].name, "delta");
            EXPECT_EQ(named[3].term, pq);
        } else {
            EXPECT_TRUE(named.empty());
        }
        const auto *ann = reader.get_annotations(p);
        ASSERT_NE(ann, nullptr);
        // Unlike the list of names, annotations are not merged: p was annotated twice with alpha
        // and has two equal entries.
        ASSERT_EQ(ann->size(), 2u);
        EXPECT_EQ((*ann)[1], std::make_pair(std::string(":named"), std::string("alpha")));
        EXPECT_EQ(reader.get_annotations(mgr.true_term), nullptr);
        // p and q were declared (and their terms made) before the conjunction.
        std::vector<const Term_ *> terms{mgr.true_term};
        // The vector holds true_term beforehand, and the comparison expects it to be gone: the
        // call replaces the contents and does not append.
        reader.get_annotated_terms(terms);
        std::vector<const Term_ *> want{p, q, pq};
        // The result is sorted by term id. The test leaves open which of p and q was created first
        // and arranges its expectation accordingly; the conjunction comes last because it needs
        // both.
        if (q->id < p->id) std::swap(want[0], want[1]);
        EXPECT_EQ(terms, want);
        std::istringstream clash("(assert (! q :named alpha))");
        try {
            reader.parse(clash);
            ADD_FAILURE() << "no error";
        } catch (std::exception &e) {
            EXPECT_EQ(std::string(e.what()), "name `alpha' already used (line: 1)");
        }
        // The refused name must leave no annotation behind, so q still has just the one for gamma.
        EXPECT_EQ(reader.get_annotations(q)->size(), 1u);
    }
}

// 10^5 nested terms are read, and built, without deep recursion.
TEST(SmtLib2Deep, HundredThousandLevels)
{
    TermManager mgr;
    SmtLib2Parser reader(&mgr, false);
    const int n = 100000;
    // The first assertion compares c with f applied 100000 times to c. The string is built in
    // loops, as the nesting is far too deep to write out.
    std::string s = "(declare-sort U 0) (declare-fun f (U) U) (declare-fun c () U) (declare-fun p () Bool)"
                    "(assert (= c ";
    for (int i = 0; i < n; ++i) s += "(f ";
    s += "c";
    s += std::string(n, ')');
    s += "))\n(assert (let ((v0 p)) ";
    for (int i = 0; i < n; ++i) s += "(and p ";
    // The n parentheses close the conjunctions, and the two after them close the let and the
    // assert.
    s += "v0" + std::string(n, ')') + "))";
    std::istringstream in(s);
    const auto &l = reader.parse_list(in);
    ASSERT_EQ(l.size(), 2u);
    // The manager may store the two sides of an equality in either order, so the side whose symbol
    // begins with f is picked.
    const Term_ *t = l[0]->children[1]->symbol->name[0] == 'f' ? l[0]->children[1] : l[0]->children[0];
    int depth = 0;
    // Walks down with a loop, since a recursive walk could exhaust the stack of the test itself.
    // It stops at c, which has arity 0, after exactly one step per application of f.
    while (t->symbol->arity == 1) {
        t = t->children[0];
        ++depth;
    }
    EXPECT_EQ(depth, n);
}

} // namespace
} // namespace trux
