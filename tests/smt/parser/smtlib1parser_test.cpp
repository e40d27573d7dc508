// The SMT-LIB 1 reader: the scanner's token table, every production of the
// grammar with the term or declaration it gives, the error texts with their
// line suffix, and deep terms.
#include "smt/parser/smtlib1parser.h"
#include "smt/parser/smtlib2parser.h"
#include "smt/printer/smtlibtermprinter.h"
#include "smt/terms/stdtermsimplifier.h"
#include "smt/terms/termmanager.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace trux {
namespace {

// Token codes of the SMT-LIB 1 grammar, as it numbers them.
std::string token_name(int tok)
{
    static const char *names[] = {"VAR", "FVAR", "IDENTIFIER", "BVDEC", "BVBIN", "BVHEX", "NUMERAL", "STRING",
                                  "USER_VALUE", "SYMBOL", "ATTRIBUTE", "EOF", "let", "flet", ":assumption",
                                  ":formula", ":extrafuns", ":extrapreds", ":extrasorts", ":logic", ":status"};
    if (tok >= 258 && tok <= 278) return names[tok - 258];
    return std::string(1, static_cast<char>(tok));
}

// "NAME" or "NAME:text" per token, up to the end of the input.
std::string scan(const std::string &text, int *lines = nullptr)
{
    std::istringstream in(text);
    SmtLib1ScannerInput input;
    input.in = &in;
    void *scanner = nullptr;
    trux_smtlib1_parser_lex_init(&scanner);
    trux_smtlib1_parser_set_extra(&input, scanner);
    std::string out;
    for (;;) {
        SmtLib1TokenValue v;
        v.text = nullptr;
        int tok = trux_smtlib1_parser_lex(&v, scanner);
        if (tok == 0) break;
        std::string name = token_name(tok);
        if (v.text) {
            name += ":" + std::string(v.text);
            std::free(v.text);
        }
        out += (out.empty() ? "" : " ") + name;
    }
    if (lines) *lines = trux_smtlib1_parser_get_lineno(scanner);
    trux_smtlib1_parser_lex_destroy(scanner);
    return out;
}

TEST(SmtLib1Lexer, TokenTable)
{
    struct Case {
        const char *in, *tokens;
    } cases[] = {
        {"( ) [ ] :", "( ) [ ] :"},
        {":assumption :formula :extrafuns :extrapreds :extrasorts :logic :status",
         ":assumption :formula :extrafuns :extrapreds :extrasorts :logic :status"},
        {"let flet letx", "let flet IDENTIFIER:letx"},
        {"bv5 bvbin0101 bvhex0F", "BVDEC:bv5 BVBIN:bvbin0101 BVHEX:bvhex0F"},
        {"bv bvhex bv5x bvbin2", "IDENTIFIER:bv IDENTIFIER:bvhex IDENTIFIER:bv5x IDENTIFIER:bvbin2"},
        {"x' a-b _u a.b", "IDENTIFIER:x' IDENTIFIER:a-b IDENTIFIER:_u IDENTIFIER:a.b"},
        {"?x1 $f.2 ?12 $.def_3", "VAR:?x1 FVAR:$f.2 VAR:?12 FVAR:$.def_3"},
        {":a1 :notes", "ATTRIBUTE::a NUMERAL:1 ATTRIBUTE::notes"},
        {"12 1.5 12a a+b <= 1.5.2 ~", "NUMERAL:12 NUMERAL:1.5 SYMBOL:12a SYMBOL:a+b SYMBOL:<= SYMBOL:1.5.2 SYMBOL:~"},
        {"\"a\\\"b\" \"x\ny\"", "STRING:a\"b STRING:x\ny"},
        {"\"a\\b\"", "STRING:a\\b"},
        {"{ a{b \\} c }", "USER_VALUE: a{b } c "},
        {"; comment\nx", "IDENTIFIER:x"},
        {"x ; unfinished comment", "IDENTIFIER:x IDENTIFIER:unfinished IDENTIFIER:comment"},
        {"\"open", ""},
        {"{open", ""},
        {"\r\t x", "IDENTIFIER:x"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(scan(c.in), c.tokens) << c.in;
    }
    // Characters outside every rule are copied to the output and skipped.
    testing::internal::CaptureStdout();
    EXPECT_EQ(scan("a # b @ ?-"), "IDENTIFIER:a IDENTIFIER:b SYMBOL:-");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "#@?");
    // Lines: comments, newlines, and newlines inside strings and user values.
    int lines = 0;
    scan("a\n; c\n\"s\ns\" {u\nv}\nb", &lines);
    EXPECT_EQ(lines, 6);
}

struct Smt1Fixture : ::testing::Test {
    TermManager mgr;
    StdTermSimplifier simp{&mgr};
    Smt1Fixture()
    {
        mgr.simplifier = &simp;
        mgr.simplification_enabled = true;
    }
    const Term_ *read(const std::string &text, SmtLib1Parser *reader = nullptr)
    {
        SmtLib1Parser own(&mgr);
        std::istringstream in(text);
        return (reader ? reader : &own)->parse(in);
    }
    // The message of the read's error; what the scanner copies to the
    // output (characters outside its rules) is kept out of the test log.
    std::string error_of(const std::string &text)
    {
        testing::internal::CaptureStdout();
        std::string msg = "(no error)";
        try {
            read(text);
        } catch (const std::exception &e) {
            msg = e.what();
        }
        testing::internal::GetCapturedStdout();
        return msg;
    }
    // A term written in SMT-LIB 2 over the symbols declared so far.
    const Term_ *smt2(const std::string &text)
    {
        SmtLib2Parser p(&mgr, false);
        std::istringstream in("(.internal-parse-terms (" + text + "))");
        return p.parse(in);
    }
};

const char *decls = ":extrasorts (S) :extrafuns ((x Int) (y Int) (r Real) (f Int Int) (g Int Int Int) (s S)"
                    " (a BitVec[8]) (b BitVec[8]) (m Array) (n Array[4:8])) :extrapreds ((p) (q) (P Int))";

// Every production of the grammar with its result: each formula is read in
// a benchmark with the declarations above and compared with the same term
// written in SMT-LIB 2.
TEST_F(Smt1Fixture, ProductionTable)
{
    read(std::string("(benchmark d ") + decls + " :formula true)");
    struct Case {
        const char *formula, *smt2;
    } cases[] = {
        {"p", "p"},                                           // term_var: IDENTIFIER
        {"(p)", "p"},                                         // "(" an_term ")"
        {"((p))", "p"},
        {"(= x 3)", "(= x 3)"},                               // NUMERAL
        {"(= r 1.5)", "(= r 1.5)"},
        {"(= a bv5[8])", "(= a (_ bv5 8))"},                  // BVDECCONSTANT [NUMERAL]
        {"(= a bvbin00000101)", "(= a #b00000101)"},          // BVBINCONSTANT
        {"(= a bvhex05)", "(= a #x05)"},                      // BVHEXCONSTANT
        {"(P (f x))", "(P (f x))"},                           // "(" term_symbol an_term_list ")"
        {"(= (g x y) y)", "(= (g x y) y)"},
        {"(= (extract[3:0] a) (extract[7:4] b))", "(= ((_ extract 3 0) a) ((_ extract 7 4) b))"},
        {"(= a (zero_extend[4] (extract[3:0] b)))", "(= a ((_ zero_extend 4) ((_ extract 3 0) b)))"},
        {"(= a (rotate_left[2] b))", "(= a ((_ rotate_left 2) b))"},
        {"(let (?v (f x)) (P ?v))", "(P (f x))"},             // let with a VAR
        {"(flet ($h (P x)) (and $h q))", "(and (P x) q)"},    // flet with an FVAR
        {"(let ($h p) (and $h q))", "(and p q)"},             // either keyword, either binding
        {"(let (?v 1) (let (?v 2) (= x ?v)))", "(= x 2)"},    // the inner binding hides the outer
        {"(let (?v x) (let (?w (+ ?v 1)) (= ?w y)))", "(= (+ x 1) y)"},
        {"(implies p q)", "(=> p q)"},
        {"(iff p q)", "(= p q)"},
        {"(if_then_else p q (not q))", "(ite p q (not q))"},
        {"(= x (ite p y 0))", "(= x (ite p y 0))"},
        {"(< x (~ y))", "(< x (- y))"},
        {"(distinct x y 1)", "(distinct x y 1)"},
        {"(= (select m x) (select (store m x y) y))", "(= (select m x) (select (store m x y) y))"},
        {"(= (select n bvhex0) a)", "(= (select n #x0) a)"},
        {"(bvult a (concat (extract[6:0] b) bit1))", "(bvult a (concat ((_ extract 6 0) b) #b1))"},
        {"(= s s)", "true"},
    };
    for (const Case &c : cases) {
        // Appended piece by piece: g++ 12 at -O1 takes a chain of + on
        // temporaries for an overflow (-Warray-bounds).
        std::string text = "(benchmark t ";
        text += decls;
        text += " :formula ";
        text += c.formula;
        text += ")";
        const Term_ *got = nullptr;
        try {
            got = read(text);
        } catch (const std::exception &e) {
            ADD_FAILURE() << c.formula << ": " << e.what();
            continue;
        }
        EXPECT_EQ(got, smt2(c.smt2)) << c.formula << " gave " << got->to_str();
    }
}

TEST_F(Smt1Fixture, SectionsLogicStatusAndSorts)
{
    SmtLib1Parser reader(&mgr);
    EXPECT_EQ(read("(benchmark b :formula true)", &reader), mgr.true_term);
    EXPECT_EQ(reader.get_status(), 0);
    EXPECT_EQ(reader.get_logic(), "");
    // The formula conjoined with the assumptions, in input order.
    const Term_ *t = read("(benchmark b :extrapreds ((p) (q) (w)) :assumption p :formula q :assumption w)", &reader);
    EXPECT_EQ(t, mgr.make_and(mgr.make_and(smt2("q"), smt2("p")), smt2("w")));
    EXPECT_EQ(read("(benchmark b :extrapreds ((p)) :assumption p)"), mgr.make_and(mgr.true_term, smt2("p")));
    read("(benchmark b :logic QF_UFBV[32] :status unsat :formula true)", &reader);
    EXPECT_EQ(reader.get_logic(), "QF_UFBV[32]");
    EXPECT_EQ(reader.get_status(), 1);
    read("(benchmark b :status sat :source { by hand } :notes \"a \\\" b\" :formula true)", &reader);
    EXPECT_EQ(reader.get_status(), 2);
    // Array is Int to Int, except under QF_AX.
    read("(benchmark b :extrafuns ((m1 Array)) :formula true)");
    EXPECT_EQ(smt2("m1")->symbol->type, mgr.get_array_type(mgr.int_type, mgr.int_type));
    read("(benchmark b :logic QF_AX :extrafuns ((m2 Array) (i Index) (e Element)) :formula true)");
    EXPECT_EQ(smt2("m2")->symbol->type,
              mgr.get_array_type(mgr.get_simple_type("Index"), mgr.get_simple_type("Element")));
    // Extra sorts, widths and function sorts.
    read("(benchmark b :extrasorts (S T) :extrafuns ((c S) (d T) (h S T) (v BitVec[32]) (w2 Array[32:8])) "
         ":extrapreds ((R S T)) :formula true)");
    EXPECT_EQ(smt2("c")->symbol->type, mgr.get_simple_type("S"));
    EXPECT_EQ(smt2("v")->symbol->type, mgr.get_bv_type(32));
    EXPECT_EQ(smt2("w2")->symbol->type, mgr.get_array_type(mgr.get_bv_type(32), mgr.get_bv_type(8)));
    EXPECT_EQ(mgr.signature->get_symbol("h")->type,
              mgr.get_function_type({mgr.get_simple_type("S")}, mgr.get_simple_type("T")));
    EXPECT_EQ(mgr.signature->get_symbol("R")->type,
              mgr.get_function_type({mgr.get_simple_type("S"), mgr.get_simple_type("T")}, mgr.bool_type));
    // Numerals in the three bases.
    read("(benchmark b :extrafuns ((k BitVec[8])) :formula true)");
    const Term_ *k3 = read("(benchmark b :extrafuns ((k3 BitVec[3])) :formula (= k3 bv5[3]))");
    EXPECT_EQ(k3, smt2("(= k3 (_ bv5 3))"));
    EXPECT_EQ(read("(benchmark b :formula (= k bvhex0F))"), smt2("(= k (_ bv15 8))"));
}

TEST_F(Smt1Fixture, ErrorTexts)
{
    struct Case {
        const char *text, *message;
    } cases[] = {
        {"(benchmark b :formula true :formula false)", "only one :formula section can be present (line: 1)"},
        {"(bench b :formula true)", "syntax error (line: 1)"},
        {"(benchmark b :extrafuns ((i Int)) :formula i)", "formula must be a predicate (term: i) (line: 1)"},
        {"(benchmark b :extrafuns ((i Int) (f1 Int Int)) :formula (f1 i))",
         "formula must be a predicate (term: (f1 _)) (line: 1)"},
        {"(benchmark b :extrafuns ((i Int)) :assumption (+ i 1))",
         "assumptions must be predicates (term: (`+_int` _ _)) (line: 1)"},
        {"(benchmark b :extrasorts (U) :formula true)", "a sort with name `U' is already present (line: 1)"},
        {"(benchmark b :extrasorts (S S) :formula true)", "a sort with name `S' is already present (line: 1)"},
        {"(benchmark b :extrafuns ((i Int[3])) :formula true)", "only BitVec sort can have a width (line: 1)"},
        {"(benchmark b :extrafuns ((i BitVec[3:4])) :formula true)",
         "only Array sort can have [w1:w2] widths (line: 1)"},
        {"(benchmark b :extrafuns ((i Foo)) :formula true)", "unknown sort: Foo (line: 1)"},
        {"(benchmark b :status SAT :formula true)", "unrecognized status: SAT (line: 1)"},
        {"(benchmark b :formula (= bv5 bv5))", "syntax error (line: 1)"},
        {"(benchmark b :notes x :formula true)", "syntax error (line: 1)"},
        {"(benchmark b :formula true) ; last line", "syntax error (line: 1)"},
        {"(benchmark b\n:formula\n(and true undeclared))", "unknown symbol: undeclared (line: 3)"},
        {"(benchmark b :formula (let (?v 1) (let (?v 2) ?w)))", "unknown symbol: ?w (line: 1)"},
        {"(benchmark b :formula (and true true) extra)", "syntax error (line: 1)"},
        {"(benchmark b)", "syntax error (line: 1)"},
        {"", "syntax error (line: 1)"},
        {"(benchmark b :extrafuns ((v BitVec[99999999999])) :formula true)",
         "width out of range: 99999999999 (line: 1)"},
        // The SMT-LIB 1 vocabulary: implies reports itself as =>, IsInt as
        // is_int; formulas are compared with iff, and negation is ~.
        {"(benchmark b :extrapreds ((p)) :formula (implies p))", "ERROR: => takes at least 2 arguments (1 given) (line: 1)"},
        {"(benchmark b :extrafuns ((i Int)) :formula (= (IsInt i i) true))", "ERROR: is_int takes exactly 1 arguments (2 given) (line: 1)"},
        {"(benchmark b :extrapreds ((p) (q)) :formula (= p q))", "Equality arguments can't be Boolean (line: 1)"},
        {"(benchmark b :extrafuns ((i Int)) :formula (= (- i) i))", "ERROR: - takes at least 2 arguments (1 given) (line: 1)"},
        // The term manager's declaration errors pass without the line.
        {"(benchmark b :extrafuns ((dup Int) (dup Real)) :formula true)",
         "A symbol with name `dup' already exists, with type: Int"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(error_of(c.text), c.message) << c.text;
    }
}

// A reader keeps what it read before an error until its next parse.
TEST_F(Smt1Fixture, StateAfterAnError)
{
    SmtLib1Parser reader(&mgr);
    EXPECT_THROW(read("(benchmark b :logic QF_UF :status sat :formula true :status bogus)", &reader),
                 ParserInterface::error);
    EXPECT_EQ(reader.get_logic(), "QF_UF");
    EXPECT_EQ(reader.get_status(), 2);
    read("(benchmark b :formula true)", &reader);
    EXPECT_EQ(reader.get_logic(), "");
}

// 10^5 nested applications are read without deep recursion.
TEST_F(Smt1Fixture, DeepTerms)
{
    const int depth = 100000;
    std::string text = "(benchmark deep :extrafuns ((c Int) (f Int Int)) :formula (= c ";
    for (int i = 0; i < depth; ++i) text += "(f ";
    text += "c";
    text += std::string(depth, ')');
    text += "))";
    const Term_ *t = read(text);
    ASSERT_EQ(t->symbol->arity, 2u);
    size_t n = 0;
    for (const Term_ *u = t->children[1]; u->symbol->arity == 1; u = u->children[0]) ++n;
    EXPECT_EQ(n, static_cast<size_t>(depth));
    // Printed with one binding per subterm (10^5 nested lets) and read back.
    std::ostringstream out;
    SmtLibTermPrinter(true, &mgr, nullptr, "", "").print_formula(out, t);
    EXPECT_EQ(read(out.str()), t);
}

} // namespace
} // namespace trux
