// The term printers: the framework's order of declarations and definitions,
// the SMT-LIB 1 and 2 hooks, the spelling of names, sorts and literals,
// direct printing with shared subterms, and the script printer's let and
// define-fun modes, annotations, term lists and tracer assertions.
#include "smt/printer/smtlibtermprinter.h"

#include "smt/parser/smtlib1parser.h"
#include "smt/parser/smtlib2parser.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"

#include <gtest/gtest.h>

#include <sstream>

namespace trux {
namespace {

struct PrinterFixture : ::testing::Test {
    TermManager m;
    const Type *U = m.get_simple_type("U");
    const Symbol *f = m.make_symbol("f", m.get_function_type({U}, U));
    const Symbol *g = m.make_symbol("g", m.get_function_type({U, U}, U));
    const Symbol *P = m.make_symbol("P", m.get_function_type({U}, m.bool_type));
    const Term_ *a = c("a", U);
    const Term_ *b = c("b", U);
    const Term_ *p = c("p", m.bool_type);
    const Term_ *q = c("q", m.bool_type);
    const Term_ *x = c("x", m.int_type);
    const Term_ *y = c("y", m.int_type);
    const Term_ *r = c("r", m.real_type);

    const Term_ *c(const std::string &n, const Type *t) { return m.make_constant(m.make_symbol(n, t)); }
    const Term_ *app(const Symbol *s, std::vector<const Term_ *> args) { return m.make_uninterpreted_function(s, args); }
    static std::string L(const Term_ *t) { return ".def_" + std::to_string(t->id); }
    std::string v1(const Term_ *t, Configuration::Printer *opt = nullptr)
    {
        SmtLibTermPrinter pr(true, &m, opt, "", "");
        std::ostringstream out;
        pr.print_formula(out, t);
        return out.str();
    }
    std::string v2(const Term_ *t, bool define_fun, const std::string &logic = "", const std::string &status = "")
    {
        SmtLib2TermPrinter pr(&m, nullptr, logic, status, define_fun, nullptr);
        std::ostringstream out;
        pr.print_formula(out, t);
        return out.str();
    }
    std::string atom(const Term_ *t, bool share = true)
    {
        SmtLib2TermPrinter pr(&m, nullptr, "", "", true, nullptr);
        std::ostringstream out;
        pr.print_atom(out, t, share);
        return out.str();
    }
    std::string sym(const Term_ *t, bool smtlib1 = false, Configuration::Printer *opt = nullptr)
    {
        SmtLibTermPrinter pr(smtlib1, &m, opt, "", "");
        return pr.to_smtlib(t->symbol);
    }
};

const std::string src2 = "(set-info :source |printed by Parvend|)\n";

TEST_F(PrinterFixture, HeadersAndConstants)
{
    EXPECT_EQ(v2(p, false), src2 + "(declare-fun p () Bool)\n(assert p)\n");
    EXPECT_EQ(v2(p, true), src2 + "(declare-fun p () Bool)\n(assert p)\n");
    EXPECT_EQ(v2(p, true, "QF_LRA", "sat"),
              "(set-logic QF_LRA)\n(set-info :status sat)\n" + src2 + "(declare-fun p () Bool)\n(assert p)\n");
    EXPECT_EQ(v1(p), "(benchmark unnamed\n:source { printed by Parvend }\n:extrapreds ((p))\n\n:formula\n\np\n\n)\n");
    SmtLibTermPrinter pr(true, &m, nullptr, "QF_UF", "unsat");
    std::ostringstream out;
    pr.print_formula(out, p);
    EXPECT_EQ(out.str().substr(0, 52), "(benchmark unnamed\n:status unsat\n:logic QF_UF\n:sourc");
}

TEST_F(PrinterFixture, LetAndDefineFunModes)
{
    const Term_ *fa = app(f, {a}), *fb = app(f, {b});
    const Term_ *pa = app(P, {fa}), *pb = app(P, {fb});
    const Term_ *t = m.make_and(pa, pb);
    std::string decls = "(declare-sort |U| 0)\n(declare-fun f (|U|) |U|)\n(declare-fun P (|U|) Bool)\n"
                        "(declare-fun a () |U|)\n(declare-fun b () |U|)\n";
    // Definitions in the walk's order: arguments from the last to the first.
    EXPECT_EQ(v2(t, true), src2 + decls + "(define-fun " + L(fb) + " () |U| (f b))\n(define-fun " + L(pb) +
                               " () Bool (P " + L(fb) + "))\n(define-fun " + L(fa) + " () |U| (f a))\n(define-fun " +
                               L(pa) + " () Bool (P " + L(fa) + "))\n(define-fun " + L(t) + " () Bool (and " + L(pa) +
                               " " + L(pb) + "))\n(assert " + L(t) + ")\n");
    EXPECT_EQ(v2(t, false), src2 + decls + "(assert (let ((" + L(fb) + " (f b)))\n(let ((" + L(pb) + " (P " + L(fb) +
                                ")))\n(let ((" + L(fa) + " (f a)))\n(let ((" + L(pa) + " (P " + L(fa) + ")))\n(let ((" +
                                L(t) + " (and " + L(pa) + " " + L(pb) + ")))\n" + L(t) + "))))))\n");
    // SMT-LIB 1: flet for formulas, let for terms.
    std::string s1 = v1(m.make_and(pa, p));
    EXPECT_NE(s1.find("(let (?.def_" + std::to_string(fa->id) + " (f a))\n"), std::string::npos) << s1;
    EXPECT_NE(s1.find("(flet ($.def_" + std::to_string(pa->id) + " (P ?.def_"), std::string::npos) << s1;
    // U is known to every SMT-LIB 1 reading, so it is not declared.
    EXPECT_EQ(s1.find(":extrasorts"), std::string::npos) << s1;
    // The SMT-LIB 1 reader takes the printed benchmark back, labels
    // beginning with a dot included.
    SmtLib1Parser reader(&m);
    std::istringstream in(s1);
    EXPECT_EQ(reader.parse(in), m.make_and(pa, p)) << s1;
}

TEST_F(PrinterFixture, QuantifiersInBothModes)
{
    const Term_ *v = m.make_named_variable("x", m.int_type);
    const Term_ *body = m.make_leq(v, m.make_number(3));
    const Term_ *fa = m.make_forall(v, body);
    std::string text = v2(fa, true);
    EXPECT_NE(text.find("(define-fun " + L(body) + " ((x Int)) Bool (<= x 3))\n(define-fun " + L(fa) +
                        " () Bool (forall ((x Int)) (" + L(body) + " x)))\n(assert " + L(fa) + ")\n"),
              std::string::npos)
        << text;
    try {
        v2(fa, false);
        ADD_FAILURE() << "let mode printed a quantified formula";
    } catch (const TermPrinter::error &e) {
        EXPECT_STREQ(e.what(), "printing without use-defines is not supported for quantified formulas");
    }
    // print_atom places the binding inside the quantifier.
    const Term_ *v2var = m.make_named_variable("z", U);
    const Term_ *fz = app(f, {v2var});
    const Term_ *q2 = m.make_forall(v2var, m.make_and(app(P, {fz}), m.make_not(m.make_equal(fz, a))));
    EXPECT_EQ(atom(q2), "(forall ((z |U|)) (let ((" + L(fz) + " (f z))) (and (P " + L(fz) + ") (not (= " + L(fz) +
                            " a)))))");
    // A let-mode printer refuses the binding over the bound variable also
    // for a single term outside an assertion.
    SmtLib2TermPrinter let_mode(&m, nullptr, "", "", false, nullptr);
    std::ostringstream refused;
    EXPECT_THROW(let_mode.print_term(refused, fa, false), TermPrinter::error);
    // The body alone: its variable is free there, so the shared term is
    // bound at the top like a closed one.
    EXPECT_EQ(atom(q2->children[1]), "(let ((" + L(fz) + " (f z))) (and (P " + L(fz) + ") (not (= " + L(fz) + " a))))");
    // A quantifier's body is written in full even when it is shared; the
    // occurrence outside uses its label.
    const Term_ *pa = app(P, {app(f, {a})});
    const Term_ *both = m.make_and(pa, m.make_forall(v, pa));
    EXPECT_EQ(atom(both), "(let ((" + L(pa) + " (P (f a)))) (and " + L(pa) + " (forall ((x Int)) (P (f a)))))");
    // The same variable bound by two quantifiers sharing terms over it: the
    // quantifier finished first (the earlier argument) binds them, in id
    // order, each leaving the label map before its binding is written; the
    // other quantifier writes them in full. The shared body is bound too,
    // although the body itself is written in full.
    const Term_ *fx = app(f, {m.make_named_variable("y", U)});
    const Term_ *y = fx->children[0];
    const Term_ *body2 = m.make_and(app(P, {fx}), app(P, {app(f, {fx})}));
    const Term_ *two = m.make_or(m.make_forall(y, body2), m.make_exists(y, m.make_not(body2)));
    EXPECT_EQ(atom(two), "(or (forall ((y |U|)) (let ((" + L(fx) + " (f y))) (let ((" + L(body2) +
                             " (and (P (f y)) (P (f (f y)))))) (and (P " + L(fx) + ") (P (f " + L(fx) +
                             ")))))) (exists ((y |U|)) (not (and (P (f y)) (P (f (f y)))))))");
    // A bound variable's name is quoted like any other.
    const Term_ *blank = m.make_named_variable("a b", m.int_type);
    EXPECT_EQ(atom(m.make_forall(blank, m.make_leq(blank, m.make_number(3)))), "(forall ((|a b| Int)) (<= |a b| 3))");
}

TEST_F(PrinterFixture, DirectPrinting)
{
    const Term_ *t = app(f, {a});
    EXPECT_EQ(atom(app(g, {t, t})), "(let ((" + L(t) + " (f a))) (g " + L(t) + " " + L(t) + "))");
    EXPECT_EQ(atom(app(g, {t, t}), false), "(g (f a) (f a))");
    EXPECT_EQ(atom(a), "a");
    // Arithmetic-like operators are bound from four occurrences on.
    const Term_ *s = m.make_plus(x, y);
    const Term_ *twice = m.make_leq(s, s);
    EXPECT_EQ(atom(twice), "(<= (+ x y) (+ x y))");
    const Term_ *four = m.make_and(twice, m.make_leq(s, m.make_times(s, y)));
    EXPECT_EQ(atom(four).find("(let ((" + L(s) + " (+ x y))"), 0u);
    // Bit-vector arithmetic likewise; bitwise operators from two on.
    const Term_ *u = c("u", m.get_bv_type(4)), *w = c("w", m.get_bv_type(4));
    const Term_ *add = m.make_bv_add(u, w), *band = m.make_bv_and(u, w);
    EXPECT_EQ(atom(m.make_and(m.make_equal(add, add), m.make_equal(u, add))),
              "(and (= (bvadd u w) (bvadd u w)) (= u (bvadd u w)))");
    EXPECT_EQ(atom(m.make_equal(band, band)).find("(let ((" + L(band) + " (bvand u w)))"), 0u);
    // Nested shared terms: the inner binding first, the outer uses it.
    const Term_ *ft = app(f, {t});
    std::string nested = atom(app(g, {app(g, {ft, ft}), t}));
    EXPECT_EQ(nested, "(let ((" + L(t) + " (f a))) (let ((" + L(ft) + " (f " + L(t) + "))) (g (g " + L(ft) + " " +
                          L(ft) + ") " + L(t) + ")))");
    // An Int at a Real parameter is promoted, also through its label.
    EXPECT_EQ(atom(m.make_leq(r, m.make_plus(r, x))), "(<= r (+ r (to_real x)))");
    EXPECT_EQ(atom(m.make_equal(r, x)), "(= r (to_real x))");
    // SMT-LIB 1 writes the integer as it is.
    const Term_ *sum = m.make_leq(m.make_plus(x, r), r);
    std::string s1 = v1(sum);
    EXPECT_NE(s1.find("(+ x r)"), std::string::npos) << s1;
    EXPECT_EQ(s1.find("to_real"), std::string::npos) << s1;
}

TEST_F(PrinterFixture, NamesSortsAndLiterals)
{
    struct Case {
        const char *name, *v2, *v1;
    } names[] = {
        {"x1", "x1", "x1"}, {"1x", "|1x|", "_1x"}, {"a b", "|a b|", "a_h32_b"}, {"a:b", "|a:b|", "a_h58_b"},
        {"a|b", "|a\\|b|", "a_h124_b"}, {"<=>", "<=>", "__h60__h61__h62_"}, {"a-b", "a-b", "a_h45_b"},
        {"a.b_c", "a.b_c", "a.b_c"}, {"\xC3x", "|\xC3x|", "__h-61_x"}, {"and", "and", "and"},
    };
    for (const Case &n : names) {
        SmtLibTermPrinter p2(false, &m, nullptr, "", ""), p1(true, &m, nullptr, "", "");
        EXPECT_EQ(p2.to_smtlib(std::string(n.name)), n.v2) << n.name;
        EXPECT_EQ(p1.to_smtlib(std::string(n.name)), n.v1) << n.name;
    }
    Configuration cfg;
    Configuration::Printer &opt = cfg.printer;
    const Term_ *five = m.make_bv_number(5, 8);
    EXPECT_EQ(sym(five), "#b00000101");
    EXPECT_EQ(sym(five, false, &opt), "(_ bv5 8)");
    opt.bv_number_format = 2;
    EXPECT_EQ(sym(five, false, &opt), "#x05");
    EXPECT_EQ(sym(m.make_bv_number(5, 6), false, &opt), "#b000101");
    EXPECT_EQ(sym(five, true), "bv5[8]");
    const Term_ *bv = c("w", m.get_bv_type(8));
    EXPECT_EQ(sym(m.make_bv_extract(7, 4, bv)), "(_ extract 7 4)");
    EXPECT_EQ(sym(m.make_bv_extract(7, 4, bv), true), "extract[7:4]");
    EXPECT_EQ(sym(m.make_fp_plus_inf(8, 23)), "(_ +oo 8 24)");
    EXPECT_EQ(sym(m.make_fp_nan(8, 23)), "(_ NaN 8 24)");
    const Term_ *one = m.make_fp_rat_number(QNumber(1), 8, 23, m.make_fprounding_even());
    EXPECT_EQ(sym(one), "(fp #b0 #b01111111 #b00000000000000000000000)");
    opt.fp_number_format = 0;
    EXPECT_EQ(sym(one, false, &opt), "((_ to_fp 8 24) (_ bv1065353216 32))");
    opt.fp_number_format = 2;
    std::string neg = sym(m.make_fp_rat_number(QNumber(-5, 2), 8, 23, m.make_fprounding_even()), false, &opt);
    EXPECT_EQ(neg.substr(0, 25), "((_ to_fp 8 24) RNE (- 2.") << neg;
    EXPECT_EQ(sym(m.make_number(QNumber(-1, 3))), "(- (/ 1 3))");
    EXPECT_EQ(sym(m.make_number(QNumber(-1, 3)), true), "(~ (/ 1 3))");
    const Type *AII = m.get_array_type(m.int_type, m.int_type);
    EXPECT_EQ(sym(m.make_array_const(AII, x)), "(as const (Array Int Int))");
    EXPECT_EQ(sym(m.make_array_const(AII, x), true), "const");
    const Type *A48 = m.get_array_type(m.get_bv_type(4), m.get_bv_type(8));
    EXPECT_EQ(sym(m.make_array_const(A48, m.make_bv_number(0, 8)), true), "const[4:8]");
    EXPECT_EQ(sym(m.make_constant(m.make_symbol("@a1", m.int_type))), "(as @a1 Int)");
    EXPECT_EQ(sym(m.make_named_variable("v", m.int_type)), "v");
    try {
        sym(one, true);
        ADD_FAILURE();
    } catch (const TermPrinter::error &e) {
        EXPECT_EQ(std::string(e.what()).substr(0, 31), "can't print interpreted symbol ");
    }
    // Sorts.
    SmtLibTermPrinter p1(true, &m, nullptr, "", ""), p2(false, &m, nullptr, "", "");
    EXPECT_EQ(p2.to_smtlib(m.get_fp_type(8, 23)), "(_ FloatingPoint 8 24)");
    EXPECT_EQ(p2.to_smtlib(A48), "(Array (_ BitVec 4) (_ BitVec 8))");
    EXPECT_EQ(p1.to_smtlib(A48), "Array[4:8]");
    EXPECT_EQ(p1.to_smtlib(AII), "Array");
    EXPECT_EQ(p1.to_smtlib(m.get_bv_type(3)), "BitVec[3]");
    EXPECT_EQ(p2.to_smtlib(U), "|U|");
    auto err = [&](const Type *t) {
        try {
            p1.to_smtlib(t);
        } catch (const TermPrinter::error &e) {
            return std::string(e.what());
        }
        return std::string("(none)");
    };
    EXPECT_EQ(err(m.bool_type), "SMT-LIB v1 format doesn't have an explicit Bool type");
    EXPECT_EQ(err(m.get_array_type(U, m.int_type)), "unsupported index type for Array: U");
    EXPECT_EQ(err(m.get_array_type(m.get_bv_type(4), m.int_type)), "unsupported element type for Array: Int");
    EXPECT_EQ(err(m.get_fp_type(8, 23)).substr(0, 5), "type ");
}

TEST_F(PrinterFixture, DeclarationsAndLabels)
{
    const Type *E = m.get_enum_type("E", {"ea", "ec", "eb"});
    const Term_ *e = c("e", E);
    const Term_ *t = m.make_equal(e, m.make_constant(m.signature->get_symbol("eb")));
    std::string s = v2(t, true);
    EXPECT_NE(s.find("(declare-enum-sort |E| (|ea| |ec| |eb|))\n"), std::string::npos) << s;
    EXPECT_NE(s.find("(= e |eb|)"), std::string::npos) << s;
    try {
        v1(t);
        ADD_FAILURE();
    } catch (const TermPrinter::error &err) {
        EXPECT_STREQ(err.what(), "can't print enum type E in SMT-LIB format");
    }
    const Symbol *h = m.make_symbol("h", m.get_function_type({m.int_type, m.int_type}, m.bool_type));
    const Term_ *hxy = m.make_uninterpreted_function(h, {x, y});
    EXPECT_NE(v2(hxy, true).find("(declare-fun h (Int Int) Bool)\n"), std::string::npos);
    EXPECT_NE(v1(hxy).find(":extrapreds ((h Int Int ))\n"), std::string::npos) << v1(hxy);
    // An SMT-LIB 1 sort is declared under the spelling its uses get, so a
    // name with a blank stays one sort.
    const Term_ *ab = c("ab", m.get_simple_type("a b"));
    std::string sp = v1(m.make_equal(ab, ab));
    EXPECT_NE(sp.find(":extrasorts (a_h32_b)\n:extrafuns ((ab a_h32_b))\n"), std::string::npos) << sp;
    // A user symbol named like a label moves the label on.
    const Term_ *fa = app(f, {a});
    m.make_symbol(L(fa), m.bool_type);
    m.make_symbol(L(fa) + "_", m.bool_type);
    EXPECT_EQ(atom(app(g, {fa, fa})), "(let ((" + L(fa) + "__ (f a))) (g " + L(fa) + "__ " + L(fa) + "__))");
    // The prefix option.
    Configuration cfg;
    cfg.printer.defines_prefix = "Q";
    const Term_ *fb = app(f, {b});
    std::string s1 = v1(app(P, {fb}), &cfg.printer);
    EXPECT_NE(s1.find("(let (?Q" + std::to_string(fb->id) + " (f b))"), std::string::npos) << s1;
}

// A sort given as an argument of a declared sort with parameters, (Pair V
// Int), is declared too, so that the printed script reads back.
TEST(TermPrinterDeclarations, ArgumentsOfParametricSortsAreDeclared)
{
    TermManager m;
    SmtLib2Parser reader(&m, false);
    std::istringstream in("(declare-sort V 0) (declare-sort Pair 2) (declare-fun k () (Pair V Int)) (assert (= k k))"
                          "(declare-fun w () V) (assert (= w w))");
    reader.parse_list(in);
    const Term_ *k = m.make_constant(m.signature->get_symbol("k"));
    SmtLib2TermPrinter pr(&m, nullptr, "", "", true, nullptr);
    std::ostringstream out;
    pr.print_formula(out, m.make_equal(k, k));
    EXPECT_NE(out.str().find("(declare-sort |V| 0)\n"), std::string::npos) << out.str();
    TermManager m2;
    SmtLib2Parser again(&m2, false);
    std::istringstream text(out.str());
    EXPECT_NO_THROW(again.parse(text)) << out.str();
}

TEST_F(PrinterFixture, SingleTermForms)
{
    const Term_ *fa = app(f, {a});
    const Term_ *t = app(P, {fa});
    SmtLibTermPrinter pr(false, &m, nullptr, "", "");
    std::ostringstream one, lines;
    pr.print_term(one, t, false);
    EXPECT_EQ(one.str(), "(let ((" + L(fa) + " (f a))) (let ((" + L(t) + " (P " + L(fa) + "))) " + L(t) + "))");
    pr.print_term(lines, t, true);
    EXPECT_EQ(lines.str(), "(let ((" + L(fa) + " (f a)))\n(let ((" + L(t) + " (P " + L(fa) + ")))\n" + L(t) + "\n))");
}

// A printer assigned a freshly built one starts over: the tracer labels
// written before are forgotten and defined again.
TEST_F(PrinterFixture, AssignedPrinterStartsOver)
{
    const Term_ *fa = app(f, {a});
    const Term_ *s = app(P, {fa});
    SmtLib2TermPrinter pr(&m, nullptr, "", "", true, nullptr);
    std::ostringstream first, again, fresh;
    pr.apitracer_print_term(first, s, "");
    pr.apitracer_print_term(again, s, "");
    EXPECT_EQ(again.str(), "(assert " + L(s) + ")\n");
    pr = SmtLib2TermPrinter(&m, nullptr, "", "", true, nullptr);
    pr.apitracer_print_term(fresh, s, "");
    EXPECT_EQ(fresh.str(), first.str());
}

TEST_F(PrinterFixture, AnnotationsListsAndTracer)
{
    const Term_ *fa = app(f, {a});
    const Term_ *s = app(P, {fa});
    const Term_ *t1 = m.make_and(s, p), *t2 = m.make_or(s, q);
    SmtLib2TermPrinter::Annotations ann;
    ann[t1].emplace_back("named", "A");
    ann[p].emplace_back("named", "B");
    ann[t2];
    ann[q];
    SmtLib2TermPrinter pr(&m, nullptr, "", "", true, &ann);
    std::ostringstream out;
    pr.print_terms(out, {t1, t2, p});
    std::string text = out.str();
    // s is defined once; both formulas and the annotated constant are defined.
    EXPECT_EQ(text.find("(define-fun " + L(s) + " "), text.rfind("(define-fun " + L(s) + " "));
    EXPECT_NE(text.find("(define-fun " + L(t1) + " () Bool (! (and " + L(s) + " " + L(p) + ") :named A))\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("(define-fun " + L(p) + " () Bool (! p :named B))\n"), std::string::npos) << text;
    // A constant held with no pairs is still defined, as (! q).
    EXPECT_NE(text.find("(define-fun " + L(q) + " () Bool (! q))\n"), std::string::npos) << text;
    EXPECT_NE(text.find("(define-fun " + L(t2) + " () Bool (! (or " + L(s) + " " + L(q) + ")))\n"), std::string::npos)
        << text;
    EXPECT_EQ(text.substr(text.size() - 14), "(assert true)\n");

    // Tracer assertions: define-fun labels survive between calls.
    SmtLib2TermPrinter df(&m, nullptr, "", "", true, nullptr);
    std::ostringstream a1, a2;
    df.apitracer_print_term(a1, t1, ":interpolation-group .g2");
    df.apitracer_print_term(a2, t2, "");
    EXPECT_NE(a1.str().find("(define-fun " + L(s)), std::string::npos);
    EXPECT_EQ(a2.str(), "(define-fun " + L(t2) + " () Bool (or " + L(s) + " q))\n(assert " + L(t2) + ")\n");
    std::string tail = "(assert (! " + L(t1) + " :interpolation-group .g2))\n";
    EXPECT_EQ(a1.str().substr(a1.str().size() - tail.size()), tail);
    SmtLib2TermPrinter lt(&m, nullptr, "", "", false, nullptr);
    std::ostringstream b1, b2;
    const Term_ *leq = m.make_leq(x, m.make_number(3));
    lt.apitracer_print_term(b1, leq, ":interpolation-group .g2");
    EXPECT_EQ(b1.str(), "(assert (! (let ((" + L(leq) + " (<= x 3)))\n" + L(leq) + ") :interpolation-group .g2))\n");
    lt.apitracer_print_term(b2, leq, "");
    EXPECT_EQ(b2.str(), "(assert (let ((" + L(leq) + " (<= x 3)))\n" + L(leq) + "))\n");
    // Outside assertion context a define-fun printer writes let bindings.
    std::ostringstream at;
    df.print_atom(at, app(g, {fa, fa}), true);
    EXPECT_EQ(at.str(), "(let ((" + L(fa) + " (f a))) (g " + L(fa) + " " + L(fa) + "))");
    // So does its single-term form, which ends with a line break when asked
    // for one.
    std::ostringstream st1, st2;
    df.print_term(st1, s, true);
    EXPECT_EQ(st1.str(), "(let ((" + L(fa) + " (f a)))\n(let ((" + L(s) + " (P " + L(fa) + ")))\n" + L(s) + "))\n");
    df.print_term(st2, p, false);
    EXPECT_EQ(st2.str(), "p");
}

} // namespace
} // namespace trux
