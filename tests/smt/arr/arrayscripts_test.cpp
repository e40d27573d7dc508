// Array scripts through the reader and a solver environment, in every
// array mode: answers, and printed models checked by solving the formula
// again with every symbol defined by the model.
#include "smt/solver/smtlib2runner.h"
#include "smt/utils/configuration.h"
#include "smt/utils/configurationsetter.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace trux {
namespace {

std::string run(const std::string &script, const std::vector<std::pair<std::string, std::string>> &options)
{
    ConfigurationSetter setter;
    setter.initialize_options();
    for (auto &o : options)
        setter.set_option(o.first, o.second, 0);
    Configuration config;
    setter.update_config(&config);
    std::ostringstream out;
    SmtLib2Runner r(out, 20, &config);
    std::istringstream in(script);
    try {
        r.run_script(in);
    } catch (std::exception &e) {
        out << "(error \"" << e.what() << "\")\n";
    }
    return out.str();
}

const char *const modes[] = {"0", "1", "2"};

// Checks a printed model against the formula: a script that defines every
// symbol of the model (abstract values become distinct constants of their
// sorts), keeps the declarations the model leaves out, and asserts the
// formula must be satisfiable. Returns "" or what went wrong.
std::string check_printed_model(const std::string &decls, const std::string &formula, const std::string &out,
                                const std::vector<std::pair<std::string, std::string>> &opts = {})
{
    if (out.compare(0, 4, "sat\n") != 0)
        return "no sat answer";
    std::set<std::string> defined;
    std::map<std::string, std::set<std::string>> abstract;
    std::string defs;
    std::regex def_re(R"(\(define-fun (\S+) )");
    std::regex abs_re(R"(\(as (@[^\s()]+) (\|[^|]*\||[^\s()]+)\))");
    std::istringstream lines(out.substr(4));
    std::string line;
    while (std::getline(lines, line)) {
        std::smatch m;
        if (!std::regex_search(line, m, def_re))
            continue;
        defined.insert(m[1]);
        std::string text;
        auto begin = std::sregex_iterator(line.begin(), line.end(), abs_re);
        size_t last = 0;
        for (auto it = begin; it != std::sregex_iterator(); ++it) {
            std::string sort = (*it)[2], name = "|abs!" + std::string((*it)[1]) + "|";
            abstract[sort].insert(name);
            text += line.substr(last, it->position() - last) + name;
            last = it->position() + it->length();
        }
        defs += text + line.substr(last) + "\n";
    }
    if (defined.empty())
        return "no model printed";
    std::string script;
    std::istringstream d(decls);
    while (std::getline(d, line)) {
        std::smatch m;
        if (std::regex_search(line, m, std::regex(R"(\(declare-fun (\S+) )")) && defined.count(m[1]))
            continue;
        script += line + "\n";
    }
    for (auto &e : abstract) {
        for (const std::string &n : e.second)
            script += "(declare-fun " + n + " () " + e.first + ")\n";
        if (e.second.size() > 1) {
            script += "(assert (distinct";
            for (const std::string &n : e.second)
                script += " " + n;
            script += "))\n";
        }
    }
    script += defs + "(assert " + formula + ")\n(check-sat)\n";
    std::string got = run(script, opts);
    return got == "sat\n" ? "" : "model refuted (" + got + "):\n" + script;
}

// A satisfiable script with formula F, in every array mode: "sat", the
// printed model satisfies F, and F has the value true.
void expect_model(const std::string &decls, const std::string &formula,
                  const std::vector<std::pair<std::string, std::string>> &extra = {})
{
    std::string s = "(set-option :produce-models true)\n" + decls + "(assert " + formula + ")\n(check-sat)\n";
    for (const char *m : modes) {
        auto opts = extra;
        opts.emplace_back("theory.arr.mode", m);
        std::string out = run(s + "(get-model)\n", opts);
        // The check keeps the floating-point engine (the bit-blasting ones
        // refuse some array sorts the interval engine answers).
        std::vector<std::pair<std::string, std::string>> fp;
        for (const auto &o : extra)
            if (o.first == "theory.fp.mode") fp.push_back(o);
        EXPECT_EQ(check_printed_model(decls, formula, out, fp), "") << "mode " << m << "\n" << s << out;
        out = run(s + "(get-value (" + formula + "))\n", opts);
        EXPECT_EQ(out, "sat\n((" + formula + " true))\n") << "mode " << m << "\n" << s;
    }
}

const char *bv_decls = "(set-logic QF_ABV)\n"
                       "(declare-fun i0 () (_ BitVec 4))\n(declare-fun i1 () (_ BitVec 4))\n"
                       "(declare-fun e0 () (_ BitVec 4))\n(declare-fun e1 () (_ BitVec 4))\n"
                       "(declare-fun a0 () (Array (_ BitVec 4) (_ BitVec 4)))\n"
                       "(declare-fun a1 () (Array (_ BitVec 4) (_ BitVec 4)))\n";

// With the eager bit-vector engine the array check read the element values
// from the Boolean engine's saved model, which was that of an earlier
// search (or none): the array values disagreed with the final bit-vector
// values.
TEST(ArrayScripts, BitVectorElementsFromTheCurrentAssignment)
{
    for (const char *eager : {"true", "false"}) {
        expect_model(bv_decls, "(not (= (select (store (store a0 i1 #x0) (bvadd i1 #x1) e0) i0) (select a1 i0)))",
                     {{"theory.bv.eager", eager}});
        expect_model(bv_decls,
                     "(and (not (= e1 (select (store (store a0 i0 e1) #xf #x4) (bvadd i0 #x1)))) "
                     "(not (= (select (store (store a0 i1 #x0) (bvadd i1 #x1) e0) i0) (select a1 i0))))",
                     {{"theory.bv.eager", eager}});
    }
}

// Arrays over uninterpreted sorts whose element values are reads of the
// arrays themselves: the model store turned their write chains into
// constant arrays of fresh elements (a and b then differed everywhere).
TEST(ArrayScripts, UninterpretedElementsThatReadTheArrays)
{
    const char *decls = "(set-logic QF_AX)\n(declare-sort I 0)\n(declare-sort E 0)\n"
                        "(declare-fun a () (Array I E))\n(declare-fun b () (Array I E))\n"
                        "(declare-fun i () I)\n(declare-fun j () I)\n";
    expect_model(decls, "(and (= (store a i (select b i)) (store b j (select a j))) (not (= a b)))");
    expect_model(decls, "(and (= (store a i (select b j)) (store b j (select a i))) (not (= a b)) "
                        "(not (= (select a j) (select b i))))");
}

// An equality between arrays reads both at a witness index; over a constant
// array that read is the constant's element, here a read of its own
// (a1 written at i2, read at i0), which was skipped with the witness reads
// once the arrays were equal: the model lost the value of a1 at i0.
TEST(ArrayScripts, ConstantArrayElementsAreReadsOfTheirOwn)
{
    const char *decls = "(set-logic QF_ALIA)\n(declare-fun i0 () Int)\n(declare-fun i2 () Int)\n"
                        "(declare-fun e1 () Int)\n(declare-fun a0 () (Array Int Int))\n"
                        "(declare-fun a1 () (Array Int Int))\n(declare-fun o () (Array Int (Array Int Int)))\n";
    expect_model(decls, "(and (= (select o (select (store a0 (- 2) e1) i2)) "
                        "((as const (Array Int Int)) (select (store a1 i2 e1) i0))) (= a1 (store a1 1 e1)))");
}

// is_int r reads r = to_int r: the closure puts the real r and the integer
// (to_int r) in one class, whose representative may be the real term. The
// frugal engine read an integer-indexed array at that representative and
// stopped with a type error in place of an answer.
TEST(ArrayScripts, IntegerIndexInTheClassOfARealTerm)
{
    const char *decls = "(set-logic QF_AUFLIRA)\n(declare-fun r () Real)\n(declare-fun e () Real)\n"
                        "(declare-fun k () Int)\n(declare-fun a () (Array Int Real))\n"
                        "(declare-fun b () (Array Int Real))\n";
    expect_model(decls, "(and (is_int r) (= a (store a (to_int r) e)))");
    expect_model(decls, "(and (is_int r) (= a (store b (to_int r) e)) (distinct (select a k) (select b k)))");
    for (const char *m : modes)
        EXPECT_EQ(run(std::string(decls) + "(assert (and (is_int r) (= a (store b (to_int r) e)) (= k (to_int r)) "
                                           "(distinct (select a k) e)))\n(check-sat)\n",
                      {{"theory.arr.mode", m}}),
                  "unsat\n")
            << "mode " << m;
}

// A read whose class leads back to itself: o[i1] holds at i2 a read of
// o[i2], the constant array of o[i1][i2]; so o[i1][i2] is that read, whose
// value waits for o[i1][i2]. The completion gave the constant array's
// element a fresh value of its own, apart from the read it equals
// ("Invalid model"); the cycle is broken where it closes, at the read.
TEST(ArrayScripts, ReadsOfAConstantArrayOfTheReadItself)
{
    const char *decls = "(set-logic QF_AX)\n(declare-sort I 0)\n(declare-sort E 0)\n"
                        "(declare-fun i1 () I)\n(declare-fun i2 () I)\n(declare-fun e0 () E)\n"
                        "(declare-fun e1 () E)\n(declare-fun a0 () (Array I E))\n"
                        "(declare-fun o () (Array I (Array I E)))\n";
    expect_model(decls, "(and (= ((as const (Array I E)) e1) a0) (= o (store o i2 a0)) "
                        "(= e1 (ite (= e0 (select (store (select o i2) i2 e0) i1)) e0 (select (select o i1) i2))))");
}

// Two arrays that agree outside the indices written over two constant
// arrays: over a one-bit index sort two writes may cover every index, and
// then the constants' elements need not be equal. The engines concluded
// they must (without the premise that the written indices are equal) and
// answered unsat; with fewer writes than indices they must conclude it.
TEST(ArrayScripts, ConstantArraysOverFiniteIndexSorts)
{
    const char *decls = "(set-logic QF_ABV)\n(declare-fun s () (Array (_ BitVec 1) (_ BitVec 1)))\n"
                        "(declare-fun q () (_ BitVec 1))\n(declare-fun p () (_ BitVec 1))\n"
                        "(declare-fun x () (_ BitVec 1))\n(declare-fun i () (_ BitVec 1))\n";
    auto K = [](const std::string &v) { return "((as const (Array (_ BitVec 1) (_ BitVec 1))) " + v + ")"; };
    expect_model(decls, "(and (= (store s q p) (store " + K("x") + " (select s i) i)) (= s (store " + K("i") +
                            " (select s i) (select s x))) (not (= i x)))");
    expect_model(decls, "(and (= (store " + K("i") + " q p) (store " + K("x") + " i i)) (not (= i x)))");
    // a0 reaches two constant arrays: the writes over one cover the sort,
    // so a0 takes the other's element at index 1, which no read names.
    expect_model("(set-logic QF_ABV)\n(declare-fun a0 () (Array (_ BitVec 1) (_ BitVec 1)))\n"
                 "(declare-fun v0 () (_ BitVec 1))\n(declare-fun v1 () (_ BitVec 1))\n"
                 "(declare-fun v2 () (_ BitVec 1))\n(declare-fun v3 () (_ BitVec 1))\n",
                 "(and (= (store (store (store a0 v0 v3) #b1 v3) (select (store " + K("v1") + " #b1 v3) v3) (select (store " +
                     K("v0") + " v1 v2) v2)) " + K("v0") + ") (= (store a0 (select a0 #b0) v2) (store " + K("v1") +
                     " v2 v0)))");
    const std::string unsat[] = {
        "(and (= (store " + K("i") + " q x) " + K("x") + ") (not (= i x)))",
        // The two writes hit one index: the other keeps both defaults.
        "(and (= (store " + K("i") + " q p) (store " + K("x") + " i i)) (= q i) (not (= i x)))",
        "(= (store " + K("#b0") + " #b1 #b1) (store " + K("#b1") + " #b1 #b1))",
    };
    // Ground arrays with different defaults are equal when their writes
    // cover the index sort; the term simplifier decided them unequal.
    for (const char *m : modes)
        EXPECT_EQ(run("(set-logic QF_ABV)\n(assert (= (store " + K("#b0") + " #b1 #b1) (store " + K("#b1") +
                          " #b0 #b0)))\n(check-sat)\n",
                      {{"theory.arr.mode", m}}),
                  "sat\n")
            << "mode " << m;
    for (const std::string &f : unsat)
        for (const char *m : modes)
            EXPECT_EQ(run(std::string(decls) + "(assert " + f + ")\n(check-sat)\n", {{"theory.arr.mode", m}}), "unsat\n")
                << "mode " << m << "\n" << f;
}

// Unsatisfiable scripts that lemmas on demand answered wrongly or never:
// two constant arrays joined through a shared base array (sat), and writes
// at every index of a two-bit sort whose read-over-write lemma kept two
// copies of a constant-false index equality (the search looped).
TEST(ArrayScripts, ConstantArraysJoinedThroughWrites)
{
    const std::string scripts[] = {
        "(set-logic QF_ALIA)\n(declare-fun a () (Array Int Int))\n(declare-fun i () Int)\n"
        "(declare-fun e () Int)\n(declare-fun f () Int)\n"
        "(assert (= ((as const (Array Int Int)) 0) (store a i e)))\n"
        "(assert (= ((as const (Array Int Int)) 1) (store a i f)))\n(check-sat)\n",
        "(set-logic QF_ABV)\n(declare-fun v () (_ BitVec 1))\n"
        "(assert (= (store (store (store ((as const (Array (_ BitVec 2) (_ BitVec 1))) #b1) #b10 v) #b01 v) #b11 v) "
        "(store ((as const (Array (_ BitVec 2) (_ BitVec 1))) #b0) #b00 v)))\n(check-sat)\n",
    };
    for (const std::string &s : scripts)
        for (const char *m : modes)
            EXPECT_EQ(run(s, {{"theory.arr.mode", m}}), "unsat\n") << "mode " << m << "\n" << s;
}

// Mode 2 instances whose index equality folds to false (2 = 1) still
// refute a read of the write that differs from the read of its base.
TEST(ArrayScripts, FrugalInstancesAtOtherNumbers)
{
    const std::string decls = "(set-logic QF_ALIA)\n(declare-fun a () (Array Int Int))\n"
                              "(declare-fun b () (Array Int Int))\n(declare-fun c () (Array Int Int))\n"
                              "(declare-fun e () Int)\n(declare-fun f () Int)\n";
    const std::pair<const char *, const char *> cases[] = {
        {"(assert (= b (store a 1 e)))\n(assert (not (= (select b 2) (select a 2))))\n", "unsat\n"},
        {"(assert (= b (store a 1 e)))\n(assert (= c (store b 3 f)))\n(assert (not (= (select c 2) (select a 2))))\n",
         "unsat\n"},
        {"(assert (= b (store a 1 e)))\n(assert (not (= (select b 1) (select a 1))))\n", "sat\n"},
    };
    for (const auto &[asserts, answer] : cases)
        EXPECT_EQ(run(decls + asserts + "(check-sat)\n",
                      {{"theory.arr.mode", "2"}, {"preprocessor.toplevel_propagation", "false"}}),
                  answer)
            << asserts;
}

// Constant arrays whose elements are sums: the lemmas equating an element
// with a read of the array (or two elements of arrays made equal) were
// rewritten into arithmetic atoms, which never merge the two terms in the
// closure, so without top-level propagation the same lemma was asked for
// at every complete check and the search never ended.
TEST(ArrayScripts, ConstantArraysWithArithmeticElements)
{
    const std::string decls = "(set-logic QF_ALIA)\n(declare-fun s0 () Int)\n(declare-fun s1 () Int)\n"
                              "(declare-fun a0 () Int)\n(declare-fun M0 () (Array Int Int))\n"
                              "(declare-fun M1 () (Array Int Int))\n";
    const std::pair<const char *, const char *> cases[] = {
        {"(assert (> (- a0 s0 s1) 1))\n(assert (not (= (select M0 a0) (select M1 a0))))\n"
         "(assert (= M0 ((as const (Array Int Int)) (- (- s0) s1))))\n",
         "sat\n"},
        {"(assert (= M0 ((as const (Array Int Int)) (- s0))))\n(assert (= M1 ((as const (Array Int Int)) (+ s1 1))))\n"
         "(assert (= M0 M1))\n",
         "sat\n"},
        {"(assert (= M0 ((as const (Array Int Int)) (- s0))))\n(assert (= M1 ((as const (Array Int Int)) (+ s1 1))))\n"
         "(assert (= M0 M1))\n(assert (= s0 s1))\n",
         "unsat\n"},
    };
    for (const auto &[asserts, answer] : cases)
        for (const char *m : modes)
            EXPECT_EQ(run(decls + asserts + "(check-sat)\n",
                          {{"theory.arr.mode", m}, {"preprocessor.toplevel_propagation", "false"}}),
                      answer)
                << "mode " << m << "\n" << asserts;
}

// Evaluating the formulas for a model rewrote a read over a write through
// the preprocessing normaliser, which recorded the rewrite as a step of the
// preprocessing; the next check replayed it before the substitution x1 = 1
// and failed with "Invalid model" (the conflict of the failed model was
// printed on standard output before a retry). Each model of the same
// assertions must be printed, satisfy them, and come with no other output.
TEST(ArrayScripts, ModelsOfRepeatedChecksAfterReadsOverWrites)
{
    std::string decls = "(set-logic QF_AUFLIA)\n(declare-fun x0 () Int)\n(declare-fun x1 () Int)\n"
                        "(declare-fun a1 () (Array Int Int))\n(declare-fun h (Int) Bool)\n";
    std::string formula = "(and (= x1 1) (h (select (store a1 x0 x1) x0)))";
    std::string s = "(set-option :produce-models true)\n" + decls + "(assert " + formula + ")\n";
    for (const char *m : modes) {
        for (const char *ask : {"(get-model)\n", "(get-value ((h 1)))\n"}) {
            ::testing::internal::CaptureStdout();
            std::string out = run(s + "(check-sat)\n" + ask + "(check-sat)\n(get-model)\n", {{"theory.arr.mode", m}});
            EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << "mode " << m;
            size_t second = out.find("sat\n(\n", 4);
            ASSERT_NE(second, std::string::npos) << "mode " << m << "\n" << out;
            EXPECT_EQ(check_printed_model(decls, formula, out.substr(second)), "") << "mode " << m << "\n" << out;
        }
    }
}

// Indices that divide by zero: the bit-vector engine gave the array theory
// the application itself as the index's value (its folding leaves division
// by zero open), a value different from every numeral, so a read at 1 of a
// write at bvsdiv(-128, 0) = 1 missed the write.
TEST(ArrayScripts, IndicesThatDivideByZero)
{
    const std::pair<const char *, const char *> cases[] = {
        {"(bvsdiv #x80 #x00)", "unsat"}, // 1
        {"(bvsdiv #x01 #x00)", "sat"},   // all ones
        {"(bvudiv #x80 #x00)", "sat"},   // all ones
        {"(bvurem #x01 #x00)", "unsat"}, // the dividend
        {"(bvsrem #x01 #x00)", "unsat"},
    };
    for (const auto &c : cases) {
        std::string s = std::string("(set-logic QF_ABV)\n(assert (= (select (store ((as const (Array (_ BitVec 8) "
                                    "(_ BitVec 8))) #x01) ") +
                        c.first + " #x00) #x01) #x01))\n(check-sat)\n";
        for (const char *m : modes)
            for (const char *blast : {"0", "1", "2"})
                EXPECT_EQ(run(s, {{"theory.arr.mode", m}, {"theory.bv.bit_blast_mode", blast}}), std::string(c.second) + "\n")
                    << c.first << " mode " << m << " blasting " << blast;
    }
}

// The same through a variable divisor that the model sets to zero, over two
// checks: the model after the second check broke the equality of the two
// stores (the array theory took bvsdiv(-128, w) for another index than 1).
TEST(ArrayScripts, ModelsWithAnIndexThatDividesByZero)
{
    std::string decls = "(set-logic QF_AUFBV)\n(declare-fun x () (_ BitVec 8))\n(declare-fun y () (_ BitVec 8))\n"
                        "(declare-fun z () (_ BitVec 8))\n(declare-fun w () (_ BitVec 8))\n"
                        "(declare-fun a () (Array (_ BitVec 8) (_ BitVec 8)))\n";
    std::string f1 = "(and (not (bvsgt (_ bv1 8) y)) (bvsge #b00101101 (select a (select a z))) "
                     "(= (store a (ite (bvsge ((_ rotate_right 9) z) (select a y)) y (_ bv128 8)) y) "
                     "(store a (bvsdiv #b10000000 w) x)))";
    std::string f2 = "(bvule (bvneg (select a y)) #b00000001)";
    std::string s = "(set-option :produce-models true)\n" + decls + "(assert " + f1 + ")\n(check-sat)\n(assert " + f2 +
                    ")\n(check-sat)\n(get-model)\n";
    for (const char *m : modes) {
        std::string out = run(s, {{"theory.arr.mode", m}});
        ASSERT_EQ(out.substr(0, 8), "sat\nsat\n") << "mode " << m << "\n" << out;
        EXPECT_EQ(check_printed_model(decls, "(and " + f1 + " " + f2 + ")", out.substr(4)), "") << "mode " << m;
    }
}

// A read that is only the element of a constant array, equal by
// congruence to the read of a write that a lemma brings in: the linear
// solver, which had no atom over alien terms yet, dropped that equality,
// gave the two reads different values, and the model was refused
// ("Invalid model").
TEST(ArrayScripts, ReadsAsElementsOfConstantArraysKeepTheirEqualities)
{
    expect_model("(declare-fun a0 () (Array Int Int))\n(declare-fun a1 () (Array Int Int))\n",
                 "(= (store ((as const (Array Int Int)) (select a1 (- 1))) (- 1) (- (- 3) (select a0 1))) a1)");
}

// A function of arrays applied to a write chain whose value writes one
// index twice: the value of the argument and the model's table key were
// two different terms for one array, so the printed model gave the
// application the default 0 while get-value gave it -2. Array values now
// have one form, and both answers agree.
TEST(ArrayScripts, FunctionsOfArraysWrittenTwiceAtOneIndex)
{
    const char *decls = "(set-logic QF_AUFLIA)\n(declare-fun b () (Array Int Int))\n(declare-fun i () Int)\n"
                        "(declare-fun f ((Array Int Int)) Int)\n";
    const std::string arg = "(store (store (store b 3 4) 4 6) 3 i)";
    expect_model(decls, "(and (> 0 (f " + arg + ")) (= (f b) 0))");
    // Equal arrays written in another order, or with a write of the default
    // element, are the same value.
    std::string s = std::string("(set-option :produce-models true)\n") + decls +
                    "(assert (= i 0))\n(assert (= b ((as const (Array Int Int)) 0)))\n(assert (= (f " + arg +
                    ") 5))\n(check-sat)\n(get-value ((store (store ((as const (Array Int Int)) 0) 4 6) 3 0) (f (store ((as const (Array Int Int)) 0) 4 6))))\n";
    for (const char *m : modes)
        EXPECT_EQ(run(s, {{"theory.arr.mode", m}}),
                  "sat\n(((store (store ((as const (Array Int Int)) 0) 4 6) 3 0) (store ((as const (Array Int Int)) 0) 4 6)) "
                  "((f (store ((as const (Array Int Int)) 0) 4 6)) 5))\n")
            << "mode " << m;
}

// Arrays indexed by an uninterpreted sort, read at indices whose values are
// abstract: the read was not folded at such indices and took a fresh value
// of its own (get-value of a read disagreed with the array's value); a
// read of an array got its value before the array had one; and while the
// store replayed a rewrite, an array whose write chain had an index
// without value yet became a fresh constant array (the printed model
// broke the last formula).
TEST(ArrayScripts, ReadsAtAbstractIndices)
{
    const char *decls = "(set-logic QF_AUFLIA)\n(declare-sort U 0)\n(declare-fun i0 () Int)\n(declare-fun i1 () Int)\n"
                        "(declare-fun i2 () Int)\n(declare-fun u0 () U)\n(declare-fun e () U)\n(declare-fun k () U)\n"
                        "(declare-fun d0 () (Array U Int))\n(declare-fun g (U) Int)\n";
    for (const char *m : modes)
        EXPECT_EQ(run(std::string("(set-option :produce-models true)\n") + decls +
                          "(assert (> (select (store d0 u0 i0) k) i0))\n(assert (distinct k u0))\n(check-sat)\n"
                          "(get-value ((= (select (store d0 u0 i0) k) (select d0 k))))\n",
                      {{"theory.arr.mode", m}}),
                  "sat\n(((= (select (store d0 u0 i0) k) (select d0 k)) true))\n")
            << "mode " << m;
    expect_model(decls, "(and (> 2 i0) (> (select d0 e) i0) (= i2 (+ (select (store (store (store "
                        "((as const (Array Int Int)) 5) i2 i2) i0 i1) i2 i1) (select d0 e)) (g u0))))");
    expect_model(decls, "(and (> (* (- 2) (g e)) i0) (> (select (store (store d0 u0 i0) k (+ (- 4) i0)) e) i0))");
}

// A read folded to the element of an array value in a class that the model
// had already set to another value (a script found by the random campaign,
// reduced): merging the two made the store fail with "Invalid model"; the
// read now keeps its class's value.
TEST(ArrayScripts, FoldedReadsInClassesWithValues)
{
    const std::string script = R"((declare-sort U 0)
(define-sort Arr (X Y) (Array X Y))
(declare-const i0 Int)
(declare-fun i1 () Int)
(declare-fun i2 () Int)
(declare-fun u0 () U)
(declare-fun u1 () U)
(declare-fun u2 () U)
(declare-fun b0 () (Arr Int Int))
(declare-fun c0 () (Arr Int U))
(declare-const d0 (Arr U Int))
(declare-fun n1 () (Arr Int (Arr Int Int)))
(declare-fun p0 () Bool)
(declare-fun f (Int) U)
(declare-fun g (U) Int)
(declare-fun fa ((Array Int Int)) Int)
(declare-const s0 Bool)
(define-fun m0 ((z0 U) (z1 Int)) U u1)
(assert (! s0 :named A1))
(check-sat-assuming (s0))
(get-value ((select d0 (ite s0 u1 (ite (> (+ i2 (ite p0 (- 4) i0)) i0) u2 (ite (> i0 (g u0)) u2 u0)))) (g (f i1))))
(assert (! (=> (! s0 :named B2) p0) :named A3))
(assert (! (> (ite s0 (select (select n1 i1) (+ i2 i1)) (ite (< i0 i0) (select b0 i1) (ite p0 i1 (ite (distinct (- 3) i2) i1 (ite (distinct ((as const (Array U Int)) (- 1)) d0 d0 d0 d0) i0 (+ (+ i1 i2) (ite s0 i0 i0))))))) i0) :named A6))
(assert (! (=> s0 (distinct (store (store (store (store (store d0 u2 i2) u1 i1) u2 i2) (f (- 2)) (ite s0 i2 4)) u2 i0) (store (store d0 (m0 u0 5) (+ i2 (ite p0 (- 4) i0))) (ite p0 u2 (ite (distinct c0 c0) u1 (ite (= u1 u2) u0 u1))) (fa b0)) (store (store (store d0 (f i1) i0) (f i1) (ite (distinct b0 b0 (select n1 i1)) i1 i2)) (select c0 i0) (g u1)) d0 (store (store (store (store ((as const (Array U Int)) 1) u1 (- 2)) u2 i1) u0 (ite (distinct i0 (- 3) i1 i1) i1 (select d0 (ite s0 u1 (ite (> (+ i2 (ite p0 (- 4) i0)) i0) u2 (ite (> i0 (g u0)) u2 u0)))))) (f i1) (- (+ i1 i2) i0)) ((as const (Array U Int)) 3))) :named A7))
(get-value ((g u0) (ite (= n1 n1) (ite (< i0 i0) u1 u2) (ite (<= i1 (ite p0 (- 4) i0)) (ite p0 u2 u0) (ite (> (g u1) i0) (f i2) (ite (distinct 0 i0) (select c0 i2) (ite (= n0 (store n1 i1 (store (select n1 i0) i1 i1))) (select c0 (+ i2 (- i1 i1))) u2)))))))
(check-sat-assuming (s0 (= i0 i1)))
(get-assignment)
)";
    std::string out = run(script, {});
    EXPECT_EQ(out.find("Invalid model"), std::string::npos) << out;
    EXPECT_NE(out.find("((A1 true) (B2 true) (A3 true) (A6 true) (A7 true))"), std::string::npos) << out;
}

// The fresh index of an extensionality lemma was named after the equality
// of the two arrays, which folds to false for any two different array
// values: the pairs (store K1 0 0, K1) and (store K4 -1 0, K4) below shared
// one index, which then had to be both 0 and -1, and the solver answered
// unsat for a satisfiable formula (also when the two were the branches of
// a term if-then-else under a negation).
TEST(ArrayScripts, ExtensionalityIndicesOfArrayValues)
{
    const std::string K1 = "((as const (Array Int (Array Int Int))) ((as const (Array Int Int)) 1))";
    const std::string K4 = "((as const (Array Int (Array Int Int))) ((as const (Array Int Int)) 4))";
    const std::string Km = "((as const (Array Int (Array Int Int))) ((as const (Array Int Int)) (- 1)))";
    const std::string c = "(= (store " + K4 + " 0 (store ((as const (Array Int Int)) 4) (- 1) 0)) n)";
    const std::string e = "(store " + K1 + " 0 (store ((as const (Array Int Int)) 1) 0 0))";
    const std::string formulas[] = {
        "(not (= " + Km + " (ite " + c + " n " + e + ")))",
        "(=> s (=> (= " + Km + " (ite " + c + " n " + e + ")) q))",
    };
    for (const std::string &f : formulas)
        for (const char *m : modes)
            EXPECT_EQ(run("(declare-fun n () (Array Int (Array Int Int)))\n(declare-fun s () Bool)\n"
                          "(declare-fun q () Bool)\n(assert " + f + ")\n(check-sat)\n",
                          {{"theory.arr.mode", m}}),
                      "sat\n")
                << "mode " << m << "\n" << f;
}

// A lemma that lemmas on demand gave inside a backtrack point (the write
// lemma of a write asserted outside it) was dropped with the point, and
// never given again: the next check answered sat for an unsatisfiable
// formula.
TEST(ArrayScripts, LemmasGivenInsideAPoppedBacktrackPoint)
{
    const std::string s = "(set-logic QF_AX)\n(declare-sort I 0)\n(declare-sort E 0)\n(declare-fun i () I)\n"
                          "(declare-fun e () E)\n(declare-fun a () (Array I E))\n(declare-fun b () (Array I E))\n"
                          "(declare-fun o () (Array I (Array I E)))\n"
                          "(assert (= (select o i) (store (select o i) i e)))\n(assert (= b (store a i e)))\n"
                          "(push 1)\n(check-sat)\n(pop 1)\n(push 1)\n(check-sat)\n(pop 1)\n"
                          "(assert (or (not (= (select (select o i) i) e)) (not (= (select b i) e))))\n(check-sat)\n";
    for (const char *m : modes)
        EXPECT_EQ(run(s, {{"theory.arr.mode", m}}), "sat\nsat\nunsat\n") << "mode " << m;
}

// An explanation of EUF re-tells atoms at an earlier undo position; the
// congruences found then went on to the bit-vector solver at once, whose
// clauses asked EUF, still in the middle of the explanation, to explain an
// equality it no longer held ("EUF asked to explain an equality its
// classes do not hold" on the second check).
TEST(ArrayScripts, CongruencesFoundWhileExplainingWaitForTheNextCheck)
{
    const std::string s =
                          "(declare-fun i0 () (_ BitVec 1))\n"
                          "(declare-fun i1 () (_ BitVec 1))\n"
                          "(declare-fun i2 () (_ BitVec 1))\n"
                          "(declare-fun i3 () (_ BitVec 1))\n"
                          "(declare-fun e0 () (_ BitVec 1))\n"
                          "(declare-fun a0 () (Array (_ BitVec 1) (_ BitVec 1)))\n"
                          "(declare-fun a1 () (Array (_ BitVec 1) (_ BitVec 1)))\n"
                          "(push 1)\n"
                          "(assert (and (= a0 a0) (not (= (store a1 (ite (= (store a0 (_ bv0 1) (_ bv0 1)) (store a0 (_ bv1 1) (_ bv1 1))) (bvmul i3 (_ bv1 1)) (bvadd i0 (_ bv0 1))) (select (store a1 (_ bv0 1) i2) (_ bv1 1))) a1)) (not (= (select (store a0 (_ bv1 1) (select a1 (_ bv1 1))) (select (store a0 (_ bv1 1) i1) (select a0 (_ bv1 1)))) (_ bv0 1)))))\n"
                          "(assert (not (bvule (select (ite (= (bvadd (_ bv1 1) (_ bv1 1)) (bvadd (_ bv1 1) (_ bv0 1))) a0 a0) (select a1 (bvadd (_ bv0 1) (_ bv0 1)))) (select (store (store a0 (_ bv0 1) (_ bv1 1)) (bvadd (_ bv1 1) i2) (select a1 (_ bv1 1))) i3))))\n"
                          "(assert (= i3 (bvmul (select (store a1 (_ bv1 1) (_ bv0 1)) (bvadd (_ bv1 1) (_ bv0 1))) (_ bv0 1))))\n"
                          "(check-sat)\n"
                          "(assert (and (= (select a0 (bvadd (bvmul (_ bv1 1) (_ bv1 1)) (select a1 (_ bv0 1)))) (bvmul (bvadd (bvmul (_ bv1 1) (_ bv1 1)) (select a1 (_ bv0 1))) (_ bv0 1))) (= (store a0 i2 (bvadd (ite (= a0 a0) (_ bv1 1) (_ bv1 1)) i1)) (store (store a1 (bvadd (_ bv0 1) (_ bv0 1)) (select a1 (_ bv1 1))) (bvmul i3 (_ bv1 1)) (select a0 i3))) (not (= i3 (ite (= (store (store a0 (_ bv0 1) (_ bv0 1)) (bvnot (_ bv1 1)) (select a0 (_ bv1 1))) (ite (= (store a1 (_ bv1 1) i2) a1) (ite (= (_ bv1 1) (_ bv1 1)) a0 a0) (store a0 (_ bv0 1) e0))) (select (ite (= (_ bv0 1) (_ bv0 1)) a1 a1) (bvmul (_ bv1 1) (_ bv0 1))) (select (store a0 (_ bv0 1) (_ bv0 1)) (select a0 (_ bv1 1))))))))\n"
                          "(check-sat)\n";
    for (const char *m : modes) {
        for (const char *prop : {"true", "false"}) {
            EXPECT_EQ(run(s, {{"theory.arr.mode", m}, {"preprocessor.toplevel_propagation", prop}}), "sat\nunsat\n")
                << "mode " << m << ", top-level propagation " << prop;
        }
    }
}

// An array class holding the formula's const(o[i1][i1]): the array value
// mode 2 gave was the constant array of the element's model value, and the
// model of an uninterpreted sort is a member of the element's class (here
// another read), which nothing in the formula relates to o[i1][i1]; the
// model store valued the two apart and refused its own model.
TEST(ArrayScripts, ConstantArrayValueOverAnUninterpretedElementSort)
{
    const std::string s = "(set-option :produce-models true)\n(declare-sort I 0)\n(declare-sort E 0)\n"
                          "(declare-fun i0 () I)\n(declare-fun i1 () I)\n(declare-fun e () E)\n"
                          "(declare-fun a () (Array I E))\n(declare-fun o () (Array I (Array I E)))\n"
                          "(assert (= (select o i1) ((as const (Array I E)) (select (select o i1) i1))))\n"
                          "(assert (= (store (select o i0) i0 (select a i1))"
                          " (store ((as const (Array I E)) (select (select o i1) i0)) i1 e)))\n"
                          "(check-sat)\n(get-value ((= (select (select o i1) i0) (select (select o i1) i1))))\n";
    for (const char *m : modes)
        EXPECT_EQ(run(s, {{"theory.arr.mode", m}}),
                  "sat\n(((= (select (select o i1) i0) (select (select o i1) i1)) true))\n")
            << "mode " << m;
}

// Mode 2 on a random script of integer arrays: the linear arithmetic solver
// explained an implied literal by an interface equality that the trail did
// not hold, so the reason clause began with another literal and the
// conflict analysis walked to a decision without a reason (a crash). Every
// answer z3 gives is sat; an explanation the trail does not hold is refused
// with an error instead.
TEST(ArrayScripts, ReasonsWhosePremisesTheTrailDoesNotHold)
{
    const std::string s =
        "(set-option :produce-models true)\n"
        "(set-logic QF_ALIA)\n"
        "(declare-fun i0 () Int)\n"
        "(declare-fun i1 () Int)\n"
        "(declare-fun i2 () Int)\n"
        "(declare-fun e0 () Int)\n"
        "(declare-fun a0 () (Array Int Int))\n"
        "(declare-fun a1 () (Array Int Int))\n"
        "(assert (= (store (ite (= i0 (select a1 i0)) a0 (store a0 3 e0)) i0 (ite (= e0 (select a0 3)) (select a1 (- 1)) (- 2))) a0))\n"
        "(assert (or (= (- 2) (select a0 i1)) (not (= a1 a1)) (= (ite (= (+ (select a0 3) 0) (ite (= (ite (<= 0 i0) a0 a1) (store a1 (- 1) 3)) (+ 2 0) (ite (>= (- 1) 0) (- 1) (- (- 1))))) (ite (= (ite (= (- 2) (- 1)) e0 0) i1) (ite (>= (- 1) 0) (- 1) (- (- 1))) 0) (select a0 (ite (= (- 2) (- 2)) 3 i1))) (select a1 (ite (= (store a0 (- 2) 1) (store a1 0 (- 2))) (abs 2) i1)))))\n"
        "(check-sat)\n"
        "(get-model)\n"
        "(get-value ((ite (= (- 2) (- 2)) 3 i1) i0 (store a1 0 (- 2)) (- 2) (store a1 (- 1) 3) a0 i0 a1))\n"
        "(assert (or (= a0 (store (store (store a1 3 2) (- 2 3) e0) (+ i1 0) e0)) (not (= (select (store a0 (- i0 (- 1)) (- 1)) (select a1 (- 2 (- 2)))) (select a1 (abs (select a1 0))))) (= (select (store ((as const (Array Int Int)) 2) (abs 2) (select a1 i2)) (ite (>= (+ 0 (- 1)) 0) (+ 0 (- 1)) (- (+ 0 (- 1))))) (abs (select (store a1 (- 1) 2) (ite (= (- 1) e0) (- 1) 0))))))\n"
        "(assert (not (= (store (store a0 (+ 2 1) (select a0 i0)) (- 2) (select a0 i1)) (store a0 (+ (ite (>= 3 0) 3 (- 3)) 2) (select (ite (<= 1 0) a0 a0) (select a1 0))))))\n"
        "(check-sat)\n"
        "(get-model)\n"
        "(get-value ((ite (= (- 2) (- 1)) e0 0) a0 i0 a1))\n"
        "(push 1)\n"
        "(assert (and (not (= (- 2) (select (store a0 i2 (select a0 0)) (- 1)))) (= e0 i1)))\n"
        "(assert (or (= e0 (- i2 (select (store a1 (- 1) (- 2)) 2))) (= (select a1 (+ (ite (= (- 2) (- 1)) (- 2) i0) 2)) (select (store (ite (= (- 2) i2) a0 a0) (select a1 (- 2)) (select a1 i1)) (+ (+ (- 2) 3) 3))) (not (= a0 a0))))\n"
        "(check-sat)\n"
        "(get-model)\n"
        "(get-value ((ite (>= (+ 0 (- 1)) 0) (+ 0 (- 1)) (- (+ 0 (- 1)))) i0 a0 i0 e0))\n"
        "(pop 1)\n"
        "(push 1)\n"
        "(assert (or (not (= a0 (store a0 (+ (abs 1) (- 1)) (select (store a1 (- 2) (- 2)) (ite (>= (- 1) 0) (- 1) (- (- 1))))))) (= (ite (>= (ite (= (ite (= a1 a1) 2 e0) (select a0 1)) i1 (+ e0 2)) 0) (ite (= (ite (= a1 a1) 2 e0) (select a0 1)) i1 (+ e0 2)) (- (ite (= (ite (= a1 a1) 2 e0) (select a0 1)) i1 (+ e0 2)))) (abs (select (store a1 0 1) i1))) (not (= (store (store (ite (= 2 (- 2)) a1 a0) i1 (select a0 3)) i0 (select (ite (= 1 (- 1)) a0 a0) (- 0 (- 2)))) (store a0 (abs (select a0 2)) 0)))))\n"
        "(assert (= (store a0 3 (ite (>= (select a1 2) 0) (select a1 2) (- (select a1 2)))) (store ((as const (Array Int Int)) (ite (>= 2 0) 2 (- 2))) i1 (select a1 (ite (>= (- 1) 0) (- 1) (- (- 1)))))))\n"
        "(check-sat)\n"
        "(get-model)\n"
        "(get-value (2 a0 i0 0))\n";
    for (const char *m : modes) {
        std::string out = run(s, {{"theory.arr.mode", m}});
        EXPECT_EQ(out.find("unsat"), std::string::npos) << "mode " << m << "\n" << out;
        EXPECT_EQ(out.find("(error"), std::string::npos) << "mode " << m << "\n" << out;
        EXPECT_EQ(out.compare(0, 4, "sat\n"), 0) << "mode " << m << "\n" << out;
    }
}

// The same fault, reduced. EUF tells again, when a level opens, atoms a
// backtrack removed; the congruence equalities they gave reached the
// arithmetic solver before it opened that level, so it kept them one level
// lower after EUF had dropped them, and later explained a bound by whatever
// EUF's graph held by then.
TEST(ArrayScripts, EqualitiesFoundWhileOpeningALevelUnderABacktrackPoint)
{
    const std::string s = "(declare-fun i0 () Int)\n(declare-fun i1 () Int)\n"
                          "(declare-fun a0 () (Array Int Int))\n(declare-fun a1 () (Array Int Int))\n"
                          "(assert (= (store a0 i0 (select a1 1)) a0))\n(assert (= 1 (select a1 2)))\n"
                          "(check-sat)\n"
                          "(assert (not (= (store (store a0 2 (select a0 i0)) 2 (select a0 i1))"
                          " (store a0 3 (select a0 (select a1 0))))))\n"
                          "(push 1)\n(check-sat)\n(pop 1)\n"
                          "(assert (= (store a0 3 (select a1 2)) (store ((as const (Array Int Int)) 2) i1 (select a1 1))))\n"
                          "(check-sat)\n";
    for (const char *m : modes)
        EXPECT_EQ(run(s, {{"theory.arr.mode", m}}), "sat\nsat\nsat\n") << "mode " << m;
}

// get-value of terms against the model printed for the same check: every
// pair (term value) must hold with the printed definitions. The model store
// once gave a read its value before the array had one (a2 a constant array
// of one element, a read of it another), gave a term if-then-else a value
// of its own instead of its branch's (abs of a read), and made constant
// arrays of write chains whose elements read the same array.
TEST(ArrayScripts, ValuesAgreeWithTheModel)
{
    const char *ax = "(set-logic QF_AX)\n(declare-sort I 0)\n(declare-sort E 0)\n(declare-fun i0 () I)\n"
                     "(declare-fun i1 () I)\n(declare-fun i2 () I)\n(declare-fun e0 () E)\n(declare-fun e1 () E)\n"
                     "(declare-fun a0 () (Array I E))\n(declare-fun a1 () (Array I E))\n"
                     "(declare-fun a2 () (Array I E))\n";
    const char *lia = "(set-logic QF_ALIA)\n(declare-fun x1 () Int)\n(declare-fun a0 () (Array Int Int))\n"
                      "(declare-fun a1 () (Array Int Int))\n";
    // An array of arrays read at a term that is the array read at the
    // outer array's value: the outer array took a constant of a fresh
    // element without the cells of the inner read ("Invalid model").
    const char *nested = "(set-logic QF_ALIA)\n(declare-fun i0 () Int)\n(declare-fun i2 () Int)\n"
                         "(declare-fun e0 () Int)\n(declare-fun a2 () (Array Int Int))\n"
                         "(declare-fun o () (Array Int (Array Int Int)))\n";
    // Reads of a0 at two float indices choose the index of a read of a
    // write over a0: a0 completed on its own decided the if-then-else's
    // condition false, then took a constant array, and get-value gave the
    // two reads two values.
    const char *fpidx = "(set-logic QF_ABVFP)\n(declare-fun e1 () (_ FloatingPoint 3 4))\n"
                        "(declare-fun e2 () (_ FloatingPoint 3 4))\n"
                        "(declare-fun a0 () (Array (_ FloatingPoint 3 3) (_ FloatingPoint 3 4)))\n"
                        "(declare-fun a1 () (Array (_ FloatingPoint 3 3) (_ FloatingPoint 3 4)))\n";
    const struct {
        const char *decls, *formula, *terms;
    } cases[] = {
        {fpidx,
         "(= e1 (select (store (store a0 (fp #b1 #b101 #b11) e2) (fp.abs (fp #b1 #b111 #b00)) (select a1 (_ NaN 3 3))) "
         "(ite (= (select a0 (_ +zero 3 3)) (select a0 (fp #b0 #b100 #b01))) (_ +zero 3 3) "
         "(fp.add RNE (fp #b1 #b110 #b00) (_ +zero 3 3)))))",
         "(ite (= (select a0 (_ +zero 3 3)) (select a0 (fp #b0 #b100 #b01))) (_ +zero 3 3) "
         "(fp.add RNE (fp #b1 #b110 #b00) (_ +zero 3 3))) (select a0 (_ +zero 3 3)) (select a0 (fp #b0 #b100 #b01)) a0"},
        {nested, "(and (= (select o (ite (= i0 2) (select (select o 2) 2) i2)) a2) (= e0 (select a2 2)))",
         "o a2 (select o 2) (select (select o i2) 2) e0"},
        {ax, "(and (= (select a2 i2) e0) (= (select a2 i1) (select (store a0 i2 e1) (ite (= a2 a1) i0 i2))))",
         "a2 (select a2 i1) (select a2 i2) e0 e1 i0 i1 i2"},
        {ax, "(and (= a0 (store a1 i0 (select a0 i1))) (not (= a0 a1)) (= (select a1 i1) e1))",
         "a0 a1 (select a0 i0) (select a0 i1) (select a1 i0)"},
        {ax, "(and (= a0 (store a1 i0 e0)) (= a1 (store a0 i1 e1)) (not (= e0 e1)))",
         "a0 a1 (select a0 i2) (store a0 i2 e0)"},
        // The index of a write chosen by an equality of the array written
        // to: nothing but the completion decides the equality (the
        // assertion became a definition of e0), and the index took a
        // fresh value that neither branch has.
        {bv_decls, "(= e0 (select (store (store a0 #x5 e1) (ite (= a1 a0) #x2 #x9) (select a0 i0)) #xa))",
         "e0 a0 a1 (ite (= a1 a0) #x2 #x9)"},
        {lia, "(= x1 (abs (select a0 0)))", "x1 (select a0 0) (abs (select a0 0)) a0"},
        {lia, "(= x1 (ite (>= (select a0 0) 0) (select a0 0) (- (select a0 0))))", "x1 (select a0 0) a0"},
        {lia, "(and (= a1 (store a0 x1 (+ (select a0 x1) 1))) (> (select a1 x1) 7))",
         "a0 a1 (select a0 x1) (select a1 (+ x1 1)) (store a1 3 (select a0 3))"},
    };
    for (const auto &c : cases) {
        std::string s = std::string("(set-option :produce-models true)\n") + c.decls + "(assert " + c.formula +
                        ")\n(check-sat)\n(get-model)\n(get-value (" + c.terms + "))\n";
        for (const char *m : modes) {
            std::string out = run(s, {{"theory.arr.mode", m}});
            size_t values = out.rfind("\n((");
            ASSERT_NE(values, std::string::npos) << "mode " << m << "\n" << s << out;
            // The pairs of get-value, each (term value), as equalities, the
            // abstract values named as check_printed_model names them.
            std::string pairs = out.substr(values + 1);
            pairs = pairs.substr(1, pairs.rfind(')') - 1);
            pairs = std::regex_replace(pairs, std::regex(R"(\(as (@[^\s()]+) (\|[^|]*\||[^\s()]+)\))"), "|abs!$1|");
            std::string eqs;
            int depth = 0;
            size_t start = 0;
            for (size_t k = 0; k < pairs.size(); ++k) {
                if (pairs[k] == '(' && depth++ == 0)
                    start = k;
                else if (pairs[k] == ')' && --depth == 0)
                    eqs += " (= " + pairs.substr(start + 1, k - start - 1) + ")";
            }
            EXPECT_EQ(check_printed_model(c.decls, std::string("(and ") + c.formula + eqs + ")",
                                          out.substr(0, values + 1)),
                      "")
                << "mode " << m << "\n" << s << out;
        }
    }
}

// Arrays of floats go to the array theory with their floats in the
// bit-vector encoding of the floating-point engines, and arrays indexed by
// floats with the interval engine (the bit-blasting engines refuse them):
// -0 and +0 are two indices though fp.eq holds, a stored NaN is not fp.eq
// to itself, and the model prints the elements as floating-point values.
TEST(ArrayScripts, ArraysOverFloatingPoint)
{
    const char *decls = "(set-logic QF_ABVFP)\n"
                        "(declare-fun x () (Array (_ FloatingPoint 5 11) (_ FloatingPoint 8 24)))\n"
                        "(declare-fun y () (Array (_ BitVec 4) (_ FloatingPoint 8 24)))\n"
                        "(declare-fun f () (_ FloatingPoint 8 24))\n(declare-fun g () (_ FloatingPoint 5 11))\n"
                        "(declare-fun h () (_ FloatingPoint 5 11))\n(declare-fun b () (_ BitVec 4))\n";
    const char *mixed = "(set-logic ALL)\n(declare-sort I 0)\n"
                        "(declare-fun r () (Array Int (_ FloatingPoint 3 4)))\n"
                        "(declare-fun q () (Array I (_ FloatingPoint 3 4)))\n"
                        "(declare-fun p () (Array (_ FloatingPoint 3 4) Int))\n"
                        "(declare-fun f () (_ FloatingPoint 3 4))\n(declare-fun n () Int)\n"
                        "(declare-fun u () I)\n(declare-fun v () I)\n";
    const std::vector<std::pair<std::string, std::string>> blast = {{"theory.fp.mode", "1"}};
    const std::string fp_index = "(and (fp.eq g h) (not (= (select x h) (select x g))) (fp.lt (select x g) f) "
                                 "(= x (store x g (fp.neg f))))";
    const std::string fp_elements = "(and (fp.lt (select y b) (fp.add RNE f f)) (fp.lt (select y #x3) (_ +zero 8 24)) "
                                    "(= (select x g) (select y b)) (not (fp.isZero (select y (bvadd b #x1)))))";
    const std::string bv_index = "(and (fp.lt (select y b) (fp.add RNE f f)) (fp.lt (select y #x3) (_ +zero 8 24)))";
    const std::string int_index = "(and (fp.isNaN (select r (+ n 1))) (> n 2) "
                                  "(fp.isZero (select (store r n (fp #b1 #b000 #b000)) (- (+ n 1) 1))))";
    const std::string sort_index = "(and (fp.isNaN (select q u)) (fp.lt (select q v) (select (store q u (_ +zero 3 4)) u)))";
    // No floating-point atom holds p: the encoder never meets it.
    const std::string fp_index_only = "(> (select (store p f 7) (fp.neg f)) (select (store p f 7) f))";
    // The bit-blasting engines refuse arrays indexed by floats and indices
    // of other sorts inside a floating-point atom, and answer the rest.
    for (const char *m : modes) {
        auto o = blast;
        o.emplace_back("theory.arr.mode", m);
        for (const std::string &formula : {fp_index, fp_elements}) {
            std::string out = run(std::string(decls) + "(assert " + formula + ")\n(check-sat)\n", o);
            EXPECT_EQ(out.rfind("(error \"arrays with FP indices not supported", 0), 0u) << out << formula;
        }
        for (const std::string &formula : {int_index, sort_index}) {
            std::string out = run(std::string(mixed) + "(assert " + formula + ")\n(check-sat)\n", o);
            EXPECT_EQ(out.rfind("(error \"unsupported: ", 0), 0u) << out << formula;
        }
    }
    expect_model(decls, bv_index, blast);
    expect_model(mixed, fp_index_only, blast);
    // The interval engine takes no part in the combination: a float that
    // it shares with the array solver (an element read or written, an
    // index) is refused.
    const std::vector<std::pair<const char *, std::string>> shared = {
        {decls, fp_index},
        {decls, fp_elements},
        {decls, bv_index},
        {mixed, int_index},
        {mixed, sort_index},
        {mixed, "(and (= r ((as const (Array Int (_ FloatingPoint 3 4))) (fp.add RNE (select r n) (select r n)))) "
                "(not (fp.isNaN (select r 0))) (not (fp.isInfinite (select r 1))) (not (fp.isZero (select r 3))))"},
        {decls, "(and (= x (store x g (fp.div RNE f f))) (fp.isZero f) (fp.eq (select x g) (select x g)))"},
    };
    for (const char *m : modes)
        for (const auto &c : shared) {
            std::string out = run(std::string(c.first) + "(assert " + c.second + ")\n(check-sat)\n",
                                  {{"theory.fp.mode", "2"}, {"theory.arr.mode", m}});
            EXPECT_EQ(out.rfind("(error \"unimplemented", 0), 0u) << "array mode " << m << "\n" << out << c.second;
        }
}

// With free inputs eliminated: a read of an array used nowhere else takes
// any value (the model writes it into the array), and a write of a fixed
// element does not (it holds the element at its index: that write taken
// for any array value made an unsatisfiable formula sat).
TEST(ArrayScripts, FreeArrayInputs)
{
    const std::pair<std::string, std::string> free = {"preprocessor.free_input_propagation", "true"};
    const char *decls = "(set-logic QF_ALIA)\n(declare-fun a () (Array Int Int))\n(declare-fun i () Int)\n"
                        "(declare-fun x () Int)\n";
    expect_model(decls, "(and (> (select a i) 5) (< x (select a i)))", {free});
    expect_model(decls, "(= (select (store a i x) 3) 4)", {free});
    // e2 frees the disequality; e0, with a parent that stays (the write),
    // is not free: its value is the model's, and e2 takes another one.
    const char *bv = "(set-logic QF_ABV)\n(declare-fun e0 () (_ BitVec 1))\n(declare-fun e2 () (_ BitVec 1))\n"
                     "(declare-fun e3 () (_ BitVec 1))\n(declare-fun a1 () (Array (_ BitVec 2) (_ BitVec 1)))\n";
    expect_model(bv, "(and (not (= (store a1 #b01 e0) a1)) (not (= e2 e0)))", {free});
    expect_model(bv, "(and (not (= e2 e0)) (not (= e3 e0)))", {free});
    // e0 made equal to a proxy without a value yet: the model printed the
    // proxy's name as the value of e0.
    const char *bv1 = "(set-logic QF_ABV)\n(declare-fun e0 () (_ BitVec 1))\n(declare-fun i2 () (_ BitVec 1))\n"
                      "(declare-fun a1 () (Array (_ BitVec 1) (_ BitVec 1)))\n"
                      "(declare-fun a2 () (Array (_ BitVec 1) (_ BitVec 1)))\n";
    expect_model(bv1, "(= e0 (bvadd (select a1 (bvadd i2 #b1)) (ite (bvule #b0 (select a2 #b1)) e0 (select a1 i2))))",
                 {free});
    // An if-then-else of arrays with a free condition and one free branch,
    // the other a constant array: the condition selects the free branch
    // (it selected the constant one, which cannot take the proxy's value:
    // "Invalid model").
    const char *bv4 = "(set-logic QF_ABV)\n(declare-fun p () Bool)\n"
                      "(declare-fun a () (Array (_ BitVec 4) (_ BitVec 8)))\n"
                      "(declare-fun b () (Array (_ BitVec 4) (_ BitVec 8)))\n";
    expect_model(bv4, "(distinct (ite p ((as const (Array (_ BitVec 4) (_ BitVec 8))) #x19) b) a)", {free});
    expect_model(bv4, "(distinct (ite p b ((as const (Array (_ BitVec 4) (_ BitVec 8))) #x19)) a)", {free});
    // The first check replaces (bvnot i) by a proxy; the second reads a free
    // array at it through e, which top-level propagation substitutes by the
    // read as written. Valuing that substitution first fixed i before the
    // proxy's record could choose it: "term is not free".
    const char *bv2 = "(set-logic QF_ABV)\n(declare-fun i () (_ BitVec 4))\n(declare-fun t () (_ BitVec 4))\n"
                      "(declare-fun e () (_ BitVec 4))\n(declare-fun a () (Array (_ BitVec 4) (_ BitVec 4)))\n";
    const std::string f1 = "(= (bvmul t t) (bvmul (bvnot i) (bvmul t t)))",
                      f2 = "(and (= e (select a (bvnot i))) (= (bvmul e t) #x3))";
    for (const char *m : modes) {
        std::string out = run(std::string("(set-option :produce-models true)\n") + bv2 + "(assert " + f1 +
                                  ")\n(check-sat)\n(assert " + f2 + ")\n(check-sat)\n(get-model)\n",
                              {free, {"theory.arr.mode", m}});
        ASSERT_EQ(out.compare(0, 4, "sat\n"), 0) << out;
        EXPECT_EQ(check_printed_model(bv2, "(and " + f1 + " " + f2 + ")", out.substr(4)), "") << "mode " << m;
    }
    // The second check's e is substituted by a read at i plus 3: i occurs
    // again only through e, so (bvnot i) stays free coded. Valuing the
    // substitution first fixed i before the proxy's record could choose it:
    // "term is not free".
    const char *bv3 = "(set-logic QF_ABV)\n(declare-fun i () (_ BitVec 2))\n(declare-fun j () (_ BitVec 2))\n"
                      "(declare-fun e () (_ BitVec 1))\n(declare-fun a () (Array (_ BitVec 2) (_ BitVec 1)))\n";
    const std::string g1 = "(= (bvadd (bvnot i) j) #b10)", g2 = "(= e (select a (bvadd i #b11)))";
    for (const char *m : modes) {
        std::string out = run(std::string("(set-option :produce-models true)\n") + bv3 + "(assert " + g1 +
                                  ")\n(push 1)\n(assert " + g2 + ")\n(check-sat)\n(get-model)\n",
                              {free, {"theory.arr.mode", m}});
        EXPECT_EQ(check_printed_model(bv3, "(and " + g1 + " " + g2 + ")", out), "") << "mode " << m << "\n" << out;
    }
    for (const char *m : modes)
        EXPECT_EQ(run(std::string(decls) + "(assert (= (store a i 1) ((as const (Array Int Int)) 0)))\n(check-sat)\n",
                      {free, {"theory.arr.mode", m}}),
                  "unsat\n")
            << "mode " << m;
}

// o[i0] is a constant array of its own read, o[i0] = const(o[i0][i2]): the
// completion of the model took that constant array for what decides the
// reads of o[i0], met the read itself again, and gave the reads a fresh
// element, while the engine's value of o holds e1 at i3 ("Invalid model"
// in modes 0 and 2).
TEST(ArrayScripts, ConstantArrayOfItsOwnRead)
{
    const char *decls = "(set-logic QF_AX)\n(declare-sort I 0)\n(declare-sort E 0)\n(declare-fun i0 () I)\n"
                        "(declare-fun i2 () I)\n(declare-fun i3 () I)\n(declare-fun e1 () E)\n"
                        "(declare-fun o () (Array I (Array I E)))\n";
    expect_model(decls,
                 "(and (= (select o i0) ((as const (Array I E)) (select (select o i0) i2))) "
                 "(= e1 (select (select o i2) i0)) "
                 "(= (store ((as const (Array I E)) (select (select o i0) i3)) i3 e1) "
                 "((as const (Array I E)) (select (select o i2) i2))))");
}

// The first check's simplex leaves a fractional value at a variable that
// the pop frees; the second check's extensionality witness, an integer
// index in no arithmetic constraint, got that variable's number and kept
// the value: the array model wrote at index -1/2 ("type error" in
// get-value and get-model).
TEST(ArrayScripts, IntegerWitnessAfterAPopOfAFractionalAssignment)
{
    const std::string decls = "(set-logic ALL)\n(declare-fun i1 () Int)\n(declare-fun e0 () (_ BitVec 3))\n"
                              "(declare-fun a0 () (Array Int (_ BitVec 3)))\n"
                              "(declare-fun a2 () (Array Int (_ BitVec 3)))\n";
    const std::string f = "(not (= (store a2 i1 e0) a0))";
    const std::string s = "(set-option :produce-models true)\n" + decls +
                          "(push 1)\n(assert (= (+ i1 i1 (ite (= #b001 e0) 2 0)) 1))\n(check-sat)\n(pop 1)\n"
                          "(assert " + f + ")\n(check-sat)\n";
    for (const char *m : modes) {
        std::string out = run(s + "(get-model)\n", {{"theory.arr.mode", m}});
        ASSERT_EQ(out.compare(0, 6, "unsat\n"), 0) << "mode " << m << "\n" << out;
        EXPECT_EQ(check_printed_model(decls, f, out.substr(6)), "") << "mode " << m << "\n" << out;
        EXPECT_EQ(run(s + "(get-value (" + f + "))\n", {{"theory.arr.mode", m}}),
                  "unsat\nsat\n((" + f + " true))\n")
            << "mode " << m;
    }
}

// Mode 2 without equality propagation, three checks over 4-bit indices and
// elements: more than 500 interface terms, so the equalities between them
// come from grouping by model value. At the third check the batch filled
// with equalities already decided, two index terms with one bit-vector
// value stayed apart in the congruence closure, and the two reads at them
// got different values: "Invalid model" after sat.
TEST(ArrayScripts, FrugalModeWithoutEqualityPropagationAtManyInterfaceTerms)
{
    const std::string script = R"((set-option :produce-models true)
(set-logic QF_ABV)
(declare-fun i0 () (_ BitVec 4))
(declare-fun i1 () (_ BitVec 4))
(declare-fun i2 () (_ BitVec 4))
(declare-fun i3 () (_ BitVec 4))
(declare-fun e0 () (_ BitVec 4))
(declare-fun e1 () (_ BitVec 4))
(declare-fun a0 () (Array (_ BitVec 4) (_ BitVec 4)))
(declare-fun a1 () (Array (_ BitVec 4) (_ BitVec 4)))
(assert (and (= (bvadd (select a1 (select a1 (_ bv0 4))) (bvnot (bvadd (_ bv13 4) (_ bv2 4)))) (bvnot i0)) (= (select (store a0 (bvmul i3 (_ bv6 4)) (select a1 (_ bv1 4))) i3) (select a1 (bvadd (bvadd (_ bv0 4) i0) (bvadd (_ bv3 4) (_ bv9 4))))) (= (bvadd (bvmul (select a0 (_ bv9 4)) (_ bv5 4)) (bvmul (select a1 i0) (_ bv0 4))) i0)))
(check-sat)
(get-value ((select a1 (_ bv1 4)) (bvadd (bvadd (_ bv0 4) i0) (bvadd (_ bv3 4) (_ bv9 4))) (select a1 i0) (select a1 (bvadd (bvadd (_ bv0 4) i0) (bvadd (_ bv3 4) (_ bv9 4)))) a0 i0 (select (ite (= (store a0 (_ bv3 4) (_ bv13 4)) a0) (ite (= a0 a0) a0 a1) a0) i1)))
(assert (= (bvmul i1 (_ bv4 4)) i1))
(assert (= e0 (select ((as const (Array (_ BitVec 4) (_ BitVec 4))) (ite (= a0 a0) (_ bv13 4) (_ bv11 4))) (ite (= (ite (= (_ bv6 4) (_ bv4 4)) a1 a0) a0) (ite (= a0 a1) i1 i1) (ite (= (_ bv11 4) i1) (_ bv5 4) (_ bv5 4))))))
(check-sat)
(get-value ((_ bv11 4) (select ((as const (Array (_ BitVec 4) (_ BitVec 4))) (ite (= a0 a0) (_ bv13 4) (_ bv11 4))) (ite (= (ite (= (_ bv6 4) (_ bv4 4)) a1 a0) a0) (ite (= a0 a1) i1 i1) (ite (= (_ bv11 4) i1) (_ bv5 4) (_ bv5 4)))) (ite (= (_ bv11 4) i1) (_ bv5 4) (_ bv5 4)) (store a0 (_ bv0 4) (_ bv11 4)) a0 i0 (ite (bvule (select (store a1 (_ bv5 4) e1) (bvmul (_ bv2 4) (_ bv14 4))) (bvadd (select a0 (_ bv8 4)) (bvmul e0 (_ bv2 4)))) (bvadd (ite (= (_ bv7 4) (_ bv2 4)) (_ bv3 4) i3) (ite (= (_ bv4 4) (_ bv4 4)) (_ bv1 4) (_ bv12 4))) (_ bv0 4))))
(assert (or (not (= (store (store ((as const (Array (_ BitVec 4) (_ BitVec 4))) (_ bv6 4)) i1 (select a1 (_ bv10 4))) (select a0 (bvnot (_ bv5 4))) (bvmul (select a0 (_ bv10 4)) (_ bv7 4))) ((as const (Array (_ BitVec 4) (_ BitVec 4))) (select (store a1 (_ bv4 4) (_ bv8 4)) (select a0 (_ bv2 4)))))) (= a1 (store a1 (select a1 (bvadd (_ bv0 4) i1)) (select a0 (bvadd i0 (_ bv11 4))))) (= (store (store ((as const (Array (_ BitVec 4) (_ BitVec 4))) (_ bv6 4)) (bvmul i3 (_ bv10 4)) (bvadd (_ bv1 4) i2)) (ite (bvule i2 (bvadd i1 (_ bv1 4))) (select a1 (_ bv4 4)) (_ bv0 4)) (bvadd (select a1 (_ bv5 4)) i0)) (ite (= ((as const (Array (_ BitVec 4) (_ BitVec 4))) (bvmul (_ bv14 4) (_ bv4 4))) a1) (ite (= (select a1 i3) (_ bv15 4)) (store a1 (_ bv11 4) (_ bv12 4)) a0) (store (store a0 (_ bv12 4) (_ bv10 4)) (select a1 (_ bv5 4)) (select a0 (_ bv2 4)))))))
(assert (and (not (= (ite (bvule (bvnot (select a0 (_ bv3 4))) (select a0 (bvnot (_ bv3 4)))) (store a0 (bvnot (_ bv7 4)) (select a1 (_ bv15 4))) (store (ite (= (_ bv8 4) (_ bv12 4)) a0 a0) (ite (= e0 (_ bv8 4)) (_ bv11 4) (_ bv10 4)) (_ bv14 4))) (store (store (store a0 (_ bv14 4) (_ bv14 4)) i3 (select a1 i1)) (bvadd (bvmul (_ bv10 4) (_ bv0 4)) i0) (_ bv2 4)))) (= e1 (_ bv6 4)) (not (= (store (ite (bvule (ite (= (_ bv6 4) (_ bv3 4)) (_ bv13 4) (_ bv11 4)) e1) (ite (bvule (_ bv7 4) (_ bv8 4)) a0 a1) (store a1 (_ bv3 4) (_ bv2 4))) (bvadd (bvnot (_ bv0 4)) (bvnot (_ bv9 4))) (select (ite (= (_ bv6 4) (_ bv9 4)) a1 a0) (select a1 i0))) a1))))
(assert (or (= (store a1 i0 (select a1 (bvnot (_ bv15 4)))) a0) (not (= (store a1 (bvmul (select a0 i0) (_ bv10 4)) (bvadd (ite (= a1 a1) (_ bv2 4) e1) e1)) (store a0 i0 (select (store a1 (_ bv11 4) (_ bv12 4)) (bvnot (_ bv9 4)))))) (not (= (store (store (store a0 i2 (_ bv12 4)) (_ bv0 4) (select a1 (_ bv13 4))) (bvadd (bvnot (_ bv15 4)) (bvmul i1 (_ bv8 4))) e0) ((as const (Array (_ BitVec 4) (_ BitVec 4))) (ite (= ((as const (Array (_ BitVec 4) (_ BitVec 4))) (_ bv14 4)) a1) (_ bv5 4) (select a0 (_ bv8 4))))))))
(check-sat)
(get-value ((store a1 (_ bv5 4) e1) i3 (select a1 i3) (_ bv13 4) a0 i0 (select (store (store a1 i3 i3) (bvadd (_ bv5 4) (_ bv15 4)) (bvadd (_ bv2 4) (_ bv1 4))) (bvnot (bvadd i2 (_ bv10 4))))))
)";
    std::string out = run(script, {{"theory.arr.mode", "2"}, {"theory.eq_propagation", "false"}});
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
    size_t sats = 0;
    for (size_t p = out.find("sat\n"); p != std::string::npos; p = out.find("sat\n", p + 1))
        sats += p == 0 || out[p - 1] == '\n';
    EXPECT_EQ(sats, 3u) << out;
}

// Free inputs at the edges of the rules: a strict signed comparison of a
// free input with the extreme signed value on the wrong side has one truth
// value only (it was replaced by a proxy, and an unsatisfiable script
// answered sat); a write whose index is also its element holds that value
// there (replaced as if it took any array value, the model was invalid);
// and an if-then-else whose condition was not free chose its branch before
// the condition's inputs had values.
TEST(ArrayScripts, FreeInputsAtTheEdgesOfTheRules)
{
    const std::pair<std::string, std::string> free = {"preprocessor.free_input_propagation", "true"};
    const char *bv = "(set-logic QF_BV)\n(declare-fun x () (_ BitVec 8))\n(declare-fun y () (_ BitVec 2))\n";
    const char *unsat[] = {
        "(bvsgt x #x7f)", "(bvslt x #x80)", "(not (bvsle x #x7f))", "(bvsgt (bvneg x) #x7f)", "(bvsgt y #b01)",
        "(not (bvsge x #x80))", "(not (bvsle #x80 x))", "(bvugt x #xff)", "(bvult x #x00)", "(not (bvule x #xff))",
    };
    for (const char *m : modes)
        for (const char *f : unsat)
            EXPECT_EQ(run(std::string(bv) + "(assert " + f + ")\n(check-sat)\n", {free, {"theory.arr.mode", m}}),
                      "unsat\n")
                << f << " mode " << m;
    expect_model(bv, "(bvsgt x #x7e)", {free});
    expect_model(bv, "(not (bvsle #x81 x))", {free});
    const char *fp = "(set-logic QF_ABVFP)\n(declare-fun f0 () (_ FloatingPoint 3 5))\n"
                     "(declare-fun c0 () (Array (_ FloatingPoint 3 5) (_ BitVec 2)))\n";
    for (const char *m : modes)
        EXPECT_EQ(run(std::string(fp) + "(assert (not (bvsle (select c0 f0) #b01)))\n(check-sat)\n",
                      {free, {"theory.arr.mode", m}}),
                  "unsat\n")
            << "mode " << m;

    const char *lia = "(set-logic QF_ALIA)\n(declare-fun k () Int)\n(declare-fun a () (Array Int Int))\n"
                      "(declare-fun b () (Array Int Int))\n";
    expect_model(lia, "(not (= b (store a k k)))", {free});
    const char *abv = "(set-logic QF_ABV)\n(declare-fun k0 () (_ BitVec 4))\n"
                      "(declare-fun a1 () (Array (_ BitVec 4) (_ BitVec 4)))\n";
    expect_model(abv,
                 "(not (= (store ((as const (Array (_ BitVec 4) (_ BitVec 4))) #b0011) #b0000 #b1110) "
                 "(store a1 k0 k0)))",
                 {free});
    const char *bvite = "(set-logic QF_BV)\n(declare-fun b0 () (_ BitVec 4))\n(declare-fun b2 () (_ BitVec 4))\n"
                        "(declare-fun w0 () (_ BitVec 8))\n(declare-fun w1 () (_ BitVec 8))\n"
                        "(declare-fun o0 () (_ BitVec 1))\n(declare-fun t0 () (_ BitVec 3))\n";
    expect_model(bvite,
                 "(and (and (= (concat #b01 #b00) ((_ rotate_left 4) (ite (bvugt ((_ extract 3 1) b0) "
                 "((_ extract 3 1) b2)) b2 b0))) (bvult ((_ rotate_left 2) #b01100110) (ite (bvule "
                 "((_ zero_extend 2) o0) (ite (= t0 #b100) #b010 t0)) w1 w0))) (= ((_ rotate_right 0) "
                 "((_ extract 6 3) #b10101011)) ((_ zero_extend 1) (bvxor t0 (bvmul #b000 t0)))))",
                 {free});
    // The same with top-level propagation off, so that the if-then-else
    // and the pinned branch reach the free coder as written.
    const char *ite = "(set-logic QF_BV)\n(declare-fun c () Bool)\n(declare-fun u () (_ BitVec 1))\n"
                      "(declare-fun k () (_ BitVec 1))\n(declare-fun z () (_ BitVec 1))\n"
                      "(declare-fun r () (_ BitVec 1))\n";
    expect_model(ite, "(and (and (= (ite c u z) r) (= r #b1)) (and (= u k) (= k #b0)))",
                 {free, {"preprocessor.toplevel_propagation", "false"}});

    // b frees the disequality only once the sum has been replaced (the sum
    // was b's other parent): the disequality's calculator ties b to the
    // concatenation, and the sum's calculator chose b afresh as if b freed
    // the sum too.
    const char *ufbv = "(set-logic QF_UFBV)\n(declare-fun bf ((_ BitVec 2)) (_ BitVec 2))\n"
                       "(declare-fun v () (_ BitVec 2))\n(declare-fun u () (_ BitVec 6))\n"
                       "(declare-fun w () (_ BitVec 6))\n(declare-fun b () (_ BitVec 6))\n";
    expect_model(ufbv,
                 "(and (or (bvslt #b111111 (concat #b0001 v)) (distinct (concat (bf #b10) #b0000) b)) "
                 "(bvuge (bvadd b u) w))",
                 {free, {"preprocessor.toplevel_propagation", "false"}});

    // A read of an array of arrays stands for an array value: replaced by a
    // proxy, the model wrote the outer array with a value completed apart
    // from the read's own constraints (invalid models in every mode).
    const char *nested = "(set-logic QF_AX)\n(declare-sort I 0)\n(declare-sort E 0)\n(declare-fun i0 () I)\n"
                         "(declare-fun i2 () I)\n(declare-fun i3 () I)\n(declare-fun e0 () E)\n"
                         "(declare-fun e1 () E)\n(declare-fun a1 () (Array I E))\n"
                         "(declare-fun o () (Array I (Array I E)))\n";
    expect_model(nested,
                 "(= (select o i0) (store (ite (= i3 i0) ((as const (Array I E)) e1) ((as const (Array I E)) e0)) "
                 "i2 (select (store a1 i2 e0) i3)))",
                 {free});

    // Cores by labels: each assertion is asserted as (or (not L) A) and L
    // is assumed. The label occurs once, but it is no free input: coded
    // away, the assertions held no more (sat, and an invalid model).
    const std::pair<std::string, std::string> labels = {"unsat_core_generation", "3"};
    const char *uf = "(set-logic QF_UF)\n(declare-sort U 0)\n(declare-sort W 0)\n(declare-fun a1 () U)\n"
                     "(declare-fun w0 () W)\n(declare-fun h (U) W)\n";
    EXPECT_EQ(run(std::string(uf) + "(assert (= (h a1) w0))\n(assert (not (= (h a1) w0)))\n(check-sat)\n",
                  {free, labels}),
              "unsat\n");
    expect_model(uf, "(= (h a1) w0)", {free, labels});
}

// Arrays that are equal only as values of one function at equal arguments
// (f(x) and f(y) once x = y), with no equality between them asserted: a
// read of a write over f(x) must agree with the read of f(y) at the same
// index.
TEST(ArrayScripts, ReadsFollowArraysEqualByCongruence)
{
    const std::string s = "(set-logic QF_AUFLIA)\n(declare-fun f (Int) (Array Int Int))\n(declare-fun x () Int)\n"
                          "(declare-fun y () Int)\n(assert (= x y))\n"
                          "(assert (not (= (select (store (f x) 1 5) 0) (select (f y) 0))))\n(check-sat)\n";
    for (const char *m : modes)
        EXPECT_EQ(run(s, {{"theory.arr.mode", m}}), "unsat\n") << "mode " << m;
}

// An array of arrays whose read a[i] is in one class with a write over
// another array holding a[i][i] at i: the write was valued first, and the
// read a[i][i] of the array under completion took a fresh element where
// it had to wait for the class's value, which the outer array gives
// ("Invalid model" with eager interface equalities).
TEST(ArrayScripts, ReadsOfAnArrayUnderCompletionWaitForItsValue)
{
    const char *decls = "(set-logic QF_AX)\n(declare-sort I 0)\n(declare-sort E 0)\n(declare-fun i0 () I)\n"
                        "(declare-fun i1 () I)\n(declare-fun i2 () I)\n(declare-fun e0 () E)\n"
                        "(declare-fun e1 () E)\n(declare-fun a0 () (Array I E))\n(declare-fun a1 () (Array I E))\n"
                        "(declare-fun o () (Array I (Array I E)))\n";
    const char *formula =
        "(and (= (select o i1) (store a0 i0 e0)) (= a0 (select o i0))"
        " (= (ite (= (store a1 i0 (select (select o i0) i0)) (select o i0)) (select (select o i2) i2)"
        " (select (select o i1) i1)) (select a0 i2))"
        " (= (store o i1 a1) (store o i0 (store (store (select o i0) i1 e1) i0 e0))))";
    std::string s = std::string("(set-option :produce-models true)\n") + decls + "(assert " + formula +
                    ")\n(check-sat)\n(get-model)\n";
    for (const char *m : modes) {
        std::string out = run(s, {{"theory.arr.mode", m}, {"theory.interface_eq_policy", "1"}});
        EXPECT_EQ(check_printed_model(decls, formula, out), "") << "mode " << m << "\n" << out;
    }
}

// Floating-point reads at unconstrained indices: when the indices get one
// value, the reads' equality reaches the floating-point engine, whose
// fp.eq must then be decided over equal words (a NaN element).
TEST(ArrayScripts, FloatingPointReadsAtIndicesOfOneValue)
{
    const char *decls = "(set-logic QF_ABVFP)\n(declare-fun f1 () (_ BitVec 2))\n(declare-fun f2 () (_ BitVec 2))\n"
                        "(declare-fun a1 () (Array (_ BitVec 2) (_ FloatingPoint 3 3)))\n";
    const char *formula = "(not (fp.eq (select a1 f1) (select a1 f2)))";
    std::string s = std::string("(set-option :produce-models true)\n") + decls + "(assert " + formula +
                    ")\n(check-sat)\n(get-model)\n";
    for (const char *free : {"false", "true"}) {
        std::string out = run(s, {{"preprocessor.free_input_propagation", free}});
        EXPECT_EQ(out.rfind("sat\n", 0), 0u) << out;
        EXPECT_EQ(out.find("error"), std::string::npos) << out;
        EXPECT_EQ(check_printed_model(decls, formula, out), "") << out;
    }
}

// With EUF off or interface equalities off every mode still decides a
// read over a write at another index (with EUF off the weak-equivalence
// modes hand over to lemmas on demand, whose check would otherwise never
// run: the script came out sat).
TEST(ArrayScripts, ReadOverWriteWithoutEufOrInterfaceEqualities)
{
    const std::string s = "(set-logic QF_AX)\n(declare-sort I 0)\n(declare-sort E 0)\n(declare-fun a () (Array I E))\n"
                          "(declare-fun b () (Array I E))\n(declare-fun i () I)\n(declare-fun j () I)\n"
                          "(declare-fun e () E)\n(assert (= b (store a i e)))\n(assert (not (= i j)))\n"
                          "(assert (not (= (select b j) (select a j))))\n(check-sat)\n";
    for (const char *m : modes)
        for (auto o : {std::pair<std::string, std::string>{"theory.euf.enabled", "false"},
                       std::pair<std::string, std::string>{"theory.interface_eq_policy", "3"}})
            EXPECT_EQ(run(s, {{"theory.arr.mode", m}, o}), "unsat\n") << "mode " << m << " " << o.first;
}

// The array theory's value of c0 is written over reads at witness indices
// of extensionality lemmas, and that of d0 over a read at another witness
// index; no atom of the problem names those reads or indices. Their theory
// values are part of the model: valued apart, the index .idx read u0 where
// the model had u2 there, merging u0 and u2 against the distinct, and
// get-model answered "Invalid model" after sat.
TEST(ArrayScripts, WitnessReadsInArrayValuesKeepTheirValues)
{
    const std::string script =
        "(set-option :produce-models true)\n"
        "(set-logic QF_AUFLIA)\n"
        "(declare-sort U 0)\n"
        "(define-sort Arr (X Y) (Array X Y))\n"
        "(declare-fun i0 () Int)\n"
        "(declare-const i1 Int)\n"
        "(declare-fun i2 () Int)\n"
        "(declare-fun u0 () U)\n"
        "(declare-const u1 U)\n"
        "(declare-fun u2 () U)\n"
        "(declare-fun b0 () (Array Int Int))\n"
        "(declare-const c0 (Arr Int U))\n"
        "(declare-fun d0 () (Array U Int))\n"
        "(declare-const n0 (Array Int (Array Int Int)))\n"
        "(declare-fun p0 () Bool)\n"
        "(declare-fun f (Int) U)\n"
        "(declare-fun g (U) Int)\n"
        "(declare-fun fa ((Array Int Int)) Int)\n"
        "(declare-const s0 Bool)\n"
        "(declare-const s1 Bool)\n"
        "(declare-const s2 Bool)\n"
        "(define-fun m0 ((z0 Int) (z1 Int)) Bool (distinct (g (ite s1 u1 u1)) (+ i0 (ite (< i0 z0) i2 i0))))\n"
        "(assert (! (distinct (store (store (store ((as const (Array Int U)) u1) (- i0 i1) u2) (- i0 i1) u2) i0 (ite (< i0 i2) u1 u1)) (ite s0 (store (store (store c0 i2 u2) 5 u2) i0 u1) (ite s2 c0 (ite (distinct i0 i0) (store (store (store c0 i2 u2) 5 u2) i0 u1) (ite (< (- i0 i1) i2) c0 (store (store (store ((as const (Array Int U)) u1) (- i0 i1) u2) (- i0 i1) u2) i0 (ite (< i0 i2) u1 u1)))))) (store (store c0 i1 (f i2)) i1 (ite (= i1 i0) u2 (ite s2 u1 u2))) (store (store (store (store c0 i0 u2) i1 u2) (g u0) u2) (- i0 i1) (f i2)) c0) :named A0))\n"
        "(assert (! (= (ite (m0 (ite p0 i1 i1) i0) (fa (store b0 i1 i1)) (ite s1 (- 3) (ite (distinct i1 i0) (g u0) (select d0 u2)))) i1) :named A1))\n"
        "(assert (! (=> s1 (xor s1 (= (store (store (select n0 i2) (ite (m0 (ite p0 i1 i1) i0) (fa (store b0 i1 i1)) (ite s1 (- 3) (ite (distinct i1 i0) (g u0) (select d0 u2)))) (fa b0)) (ite (> (ite p0 i1 i1) i2) (ite p0 i1 i1) i1) (fa ((as const (Array Int Int)) (- 4)))) (store b0 (ite s2 i1 i0) (select d0 u2))))) :named A2))\n"
        "(assert (! (=> (! s1 :named B3) (> i0 (- 2))) :named A4))\n"
        "(assert (distinct (store (store (store c0 i1 u2) i2 u0) i2 u2) (store (store c0 i1 u2) i0 (f i2)) (store (store (store (store (store (store c0 i0 u1) i0 u2) i2 u2) 0 u0) (g u0) u0) (g u1) u1) (store (store c0 (select b0 i1) u1) (fa b0) u0) (store (store (store c0 (ite s2 i1 i0) u0) i2 u2) (ite s2 i1 i0) u1) c0 (store (store c0 i0 u2) i1 u2)))\n"
        "(check-sat-assuming (s2 s0 (= u1 u0)))\n"
        "(get-model)\n";
    std::string out = run(script, {});
    EXPECT_EQ(out.compare(0, 4, "sat\n"), 0) << out;
    EXPECT_EQ(out.find("(error"), std::string::npos) << out;
    EXPECT_NE(out.find("(define-fun c0 "), std::string::npos) << out;
}

// a3 is replaced by a write over a constant array of a read of o, whose
// value holds reads of o itself: completed on its own, the replacement
// waits for o. It stays open (no abstract array constant is asserted for
// it) and the completion values the arrays after the other classes: in
// the classes' own order o, a3 and (select o i1) came before
// (select (select o i1) i2), were left open, and the model was refused
// ("Invalid model" after sat in two of the three modes).
TEST(ArrayScripts, ReplacementsOverOpenArraysStayOpenUntilCompleted)
{
    const char *decls =
        "(set-logic QF_AX)\n(declare-sort I 0)\n(declare-sort E 0)\n(declare-fun i0 () I)\n(declare-fun i1 () I)\n"
        "(declare-fun i2 () I)\n(declare-fun e0 () E)\n(declare-fun e1 () E)\n(declare-fun e2 () E)\n"
        "(declare-fun a0 () (Array I E))\n(declare-fun a1 () (Array I E))\n(declare-fun a2 () (Array I E))\n"
        "(declare-fun a3 () (Array I E))\n(declare-fun o () (Array I (Array I E)))\n";
    expect_model(decls,
                 "(and (= (select o i2) (store (store ((as const (Array I E)) e2) i0 e0) i1 e2)) "
                 "(not (= (store (ite (= o o) (ite (= e0 e0) a3 a2) (store a2 i2 e0)) i2 e2) a2)) "
                 "(not (= e0 (ite (= i2 i1) (ite (= i1 i2) (ite (= o o) e2 e2) (select (select o i1) i1)) "
                 "(ite (= o o) (select a3 i0) (select (select o i0) i1))))) "
                 "(or (= o (store o i1 ((as const (Array I E)) (select (select o i1) i1)))) (= i0 i0)) "
                 "(= (store (store a1 i1 e1) (ite (= a0 (store a2 i2 e2)) i1 i2) e1) (store a1 i2 e1)) "
                 "(= a3 (store ((as const (Array I E)) (select (select o i1) i2)) i2 (select (store a2 i2 e0) i1))))");
}

// After the push, a1 is replaced by a write over a read of o that its
// terminals' values leave open. The default of an array type (an abstract
// constant, no array value) was asserted for it: the second model defined
// a1 as (as @0 (Array I E)) and read an element @1 of E out of it.
TEST(ArrayScripts, OpenArrayReplacementsTakeNoAbstractDefault)
{
    const std::string decls =
        "(set-logic QF_AX)\n(declare-sort I 0)\n(declare-sort E 0)\n(declare-fun i0 () I)\n(declare-fun i1 () I)\n"
        "(declare-fun i2 () I)\n(declare-fun e0 () E)\n(declare-fun e1 () E)\n(declare-fun e2 () E)\n"
        "(declare-fun a0 () (Array I E))\n(declare-fun a1 () (Array I E))\n"
        "(declare-fun o () (Array I (Array I E)))\n";
    const std::string first =
        "(and (= (select o i2) a0) (or (not (= (select (ite (= i0 i1) (store (select o i1) i1 e0) "
        "(store (select o i1) i2 e1)) i2) (ite (= (select (store a0 i2 e0) i1) (select (ite (= e1 e0) a1 a0) i0)) "
        "(select a1 i2) (select a0 i1)))) (not (= e2 e0)) "
        "(not (= e1 (select (store (store a1 i1 e2) i2 (select a1 i0)) i0)))))";
    const std::string second =
        "(and (= a1 (store (select o i2) i1 e0)) (not (= (store (store (store (select o i2) i1 e0) i1 "
        "(ite (= e1 e1) e2 e1)) i1 e1) (store (store (store a1 i1 e0) i2 (select (select o i1) i1)) i1 "
        "(select (select o i1) (ite (= i1 i1) i1 i1))))))";
    const std::string script =
        "(set-option :produce-models true)\n" + decls + "(assert " + first + ")\n(check-sat)\n(get-model)\n" +
        "(get-value (e2 (ite (= e1 e0) a1 a0) (select o i1) (store (select o i1) i1 e0) a0 i0 (select a1 i0)))\n"
        "(push 1)\n(assert " + second + ")\n(check-sat)\n(get-model)\n";
    for (const char *m : modes) {
        std::string out = run(script, {{"theory.arr.mode", m}});
        size_t at = out.find("sat\n", out.find(")\n((") + 1);
        ASSERT_NE(at, std::string::npos) << "mode " << m << "\n" << out;
        EXPECT_EQ(out.find("(error"), std::string::npos) << "mode " << m << "\n" << out;
        EXPECT_EQ(check_printed_model(decls, "(and " + first + " " + second + ")", out.substr(at)), "")
            << "mode " << m << "\n" << out;
    }
}

} // namespace
} // namespace trux
