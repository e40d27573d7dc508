// Interpolation of partitioned array problems whose refutations use array
// lemmas over terms of both sides (the lemmas of the complete check need
// not be local). Each script, shrunk from a random campaign, was refused
// before: a lemma whose reads cross the sides ("uncolorable Array proof"),
// an array lemma inside a sub-proof over mixed interface equalities ("arr:
// proof splitting not supported"), a lemma of the complete check over an
// index of one side where the class of that index holds a common term, a
// sub-proof whose lemmas waited for an equality that no lemma of the cut
// splits, lemmas proving an equality of an A-local and a B-local index
// where two common arrays differ ("can't split an Array lemma that proves
// a mixed equality"), a split at a read of a witness index, an index equal
// to a witness placed on the other side, and a sub-proof with an input
// clause. Every interpolant must name common symbols only and is checked
// with z3 (A and not I, I and B both unsatisfiable).
#include "smt/arr/arrinterpolator.h"
#include "smt/arr/arrproofs.h"
#include "smt/dpll/dpllsolver.h"
#include "smt/itp/tclassifier.h"
#include "smt/solver/smtlib2runner.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"
#include "smt/utils/configurationsetter.h"

#include "oracles.h"
#include "peer_session.h"
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace trux {
namespace {

struct Fixture {
    const char *what;
    std::vector<std::pair<std::string, std::string>> options;
    const char *decls;
    // The groups g0, g1, ... in order; one interpolant per cut.
    std::vector<std::vector<std::string>> groups;
};

std::string script(const Fixture &f)
{
    std::string s = f.decls;
    for (size_t g = 0; g < f.groups.size(); ++g)
        for (size_t i = 0; i < f.groups[g].size(); ++i)
            s += i ? "(assert " + f.groups[g][i] + ")\n"
                   : "(assert (! " + f.groups[g][i] + " :interpolation-group g" + std::to_string(g) + "))\n";
    s += "(check-sat)\n";
    for (size_t j = 1; j < f.groups.size(); ++j) {
        s += "(get-interpolant (";
        for (size_t g = 0; g < j; ++g)
            s += (g ? " g" : "g") + std::to_string(g);
        s += "))\n";
    }
    return s;
}

std::vector<std::string> run(const Fixture &f)
{
    ConfigurationSetter setter;
    setter.initialize_options();
    setter.set_option("interpolation", "true", 0);
    for (auto &o : f.options)
        setter.set_option(o.first, o.second, 0);
    Configuration config;
    setter.update_config(&config);
    std::ostringstream out;
    SmtLib2Runner r(out, 20, &config);
    std::istringstream in(script(f));
    try {
        r.run_script(in);
    } catch (std::exception &e) {
        out << "(error \"" << e.what() << "\")\n";
    }
    std::vector<std::string> lines;
    std::istringstream ls(out.str());
    for (std::string l; std::getline(ls, l);)
        lines.push_back(l);
    return lines;
}

std::set<std::string> words(const std::string &text)
{
    std::set<std::string> out;
    std::regex w("[A-Za-z_][A-Za-z0-9_]*");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), w); it != std::sregex_iterator(); ++it)
        out.insert(it->str());
    return out;
}

// The names that the declarations declare.
std::set<std::string> declared(const std::string &decls)
{
    std::set<std::string> out;
    std::regex d("declare-fun ([A-Za-z_][A-Za-z0-9_]*)");
    for (auto it = std::sregex_iterator(decls.begin(), decls.end(), d); it != std::sregex_iterator(); ++it)
        out.insert((*it)[1].str());
    return out;
}

// z3's answer to the declarations and one assertion.
std::string z3_answer(const std::string &decls, const std::string &formula)
{
    std::string answer = zelk_test::z3_output(decls + "(assert " + formula + ")\n(check-sat)\n", 30);
    while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r'))
        answer.pop_back();
    return answer;
}

std::string conj(const std::vector<std::string> &fs)
{
    std::string s = "(and true";
    for (const auto &f : fs)
        s += " " + f;
    return s + ")";
}

const char *const ints = "(declare-fun s0 () Int)\n(declare-fun s1 () Int)\n(declare-fun a0 () Int)\n"
                         "(declare-fun a1 () Int)\n(declare-fun b0 () Int)\n(declare-fun b1 () Int)\n"
                         "(declare-fun M0 () (Array Int Int))\n(declare-fun M1 () (Array Int Int))\n"
                         "(declare-fun P () (Array Int Int))\n(declare-fun Q () (Array Int Int))\n";

// Every cut of every fixture gets an interpolant over common symbols that
// z3 confirms (when it is installed), except the cuts named in refused
// ("what, cut j"), which are refused with the message given there: an
// array lemma that mixes the sides beyond equality substitution, a lemma
// over an interface equality of both sides that the array solver cannot
// split, or a sub-proof over such equalities that the interpolator cannot
// combine.
const char *const no_split = "arr: proof splitting not supported";
const char *const no_ie_local = "can't build ie-local interpolant";

void expect_interpolants(const std::vector<Fixture> &fixtures, const std::map<std::string, std::string> &refused = {})
{
    bool z3 = zelk_test::have_oracle("z3");
    for (const Fixture &f : fixtures) {
        std::vector<std::string> out = run(f);
        ASSERT_FALSE(out.empty()) << f.what;
        ASSERT_EQ(out[0], "unsat") << f.what;
        ASSERT_EQ(out.size(), f.groups.size()) << f.what;
        for (size_t j = 1; j < f.groups.size(); ++j) {
            const std::string &I = out[j];
            auto r = refused.find(std::string(f.what) + ", cut " + std::to_string(j));
            if (r != refused.end()) {
                EXPECT_EQ(I.rfind("(error \"get-interpolant: " + r->second + " (line: ", 0), 0u)
                    << f.what << ", cut " << j << ": " << I;
                continue;
            }
            if (I.rfind("(error", 0) == 0) {
                ADD_FAILURE() << f.what << ", cut " << j << ": " << I;
                continue;
            }
            std::vector<std::string> A, B;
            for (size_t g = 0; g < f.groups.size(); ++g)
                (g < j ? A : B).insert((g < j ? A : B).end(), f.groups[g].begin(), f.groups[g].end());
            std::set<std::string> wa = words(conj(A)), wb = words(conj(B)), names = declared(f.decls);
            for (const std::string &w : words(I))
                EXPECT_TRUE(!names.count(w) || (wa.count(w) && wb.count(w)))
                    << f.what << ", cut " << j << ": " << w << " in " << I;
            if (!z3)
                continue;
            EXPECT_EQ(z3_answer(f.decls, "(and " + conj(A) + " (not " + I + "))"), "unsat")
                << f.what << ", cut " << j << ": A does not imply " << I;
            EXPECT_EQ(z3_answer(f.decls, "(and " + I + " " + conj(B) + ")"), "unsat")
                << f.what << ", cut " << j << ": " << I << " does not refute B";
        }
    }
}

TEST(ArrayInterpolation, LemmasOverBothSidesAreInterpolatedOrRefused)
{
    const std::vector<Fixture> fixtures = {
        {"a read at an A-local index through a B store",
         {{"theory.la.laz_internal_branch_and_bound", "false"}},
         ints,
         {{"(not (= (select P a0) s1))"},
          {"(= (select M1 a0) s1)", "(not (= (select P a1) s1))",
           "(or (= (select P a1) s1) (not (= (select (store M0 s0 s1) s0) s1)) (= M0 P))",
           "(or (= (select M0 s0) s1) (not (= M0 (store M0 s1 a1))))"},
          {"(= (select M0 s0) s1)", "(= M0 (store M1 s0 b0))"}}},
        {"an A store against a B array equality",
         {{"theory.la.interpolation_laz_use_floor", "false"}},
         ints,
         {{"(not (= (select (store M1 s1 a0) a1) s1))", "(= (select (store M0 a0 a1) a0) s0)",
           "(= (select M0 s0) s1)", "(or (not (= s0 a1)) (= a1 a0))"},
          {"(= (store M1 s1 b0) M0)"}}},
        {"a read equality of several groups in a sub-proof over interface equalities",
         {},
         ints,
         {{"(= (select P s0) s1)", "(not (= (select P s1) s0))"},
          {"(= P (store M1 s1 a1))"},
          {"(= (select M1 s0) s0)"}}},
        {"an index equality split at a common index",
         {{"theory.la.laz_equality_elimination", "false"}, {"theory.la.interpolation_laz_use_floor", "false"}},
         ints,
         {{"(or (= (select M0 a1) a1) (= (select M1 a1) s1))", "(= (store M0 s0 s0) (store M0 a1 s1))"},
          {"(not (= (select M0 b1) b1))", "(= M0 M1)", "(= (select (store Q s0 b1) s0) s0)"}}},
        {"an index of the B side that the model equates with a common read",
         {},
         ints,
         {{"(or (= (select M0 s1) s1) (= (select M0 s1) s1))", "(= M1 (store M0 a0 s0))"},
          {"(not (= (select M0 b0) b0))", "(= (select (store M1 s1 s0) b0) s0)", "(= (select M1 s1) b0)"}}},
        {"sub-proof lemmas that assume an equality no lemma of the cut splits",
         {{"theory.la.laz_internal_branch_and_bound", "false"}},
         ints,
         {{"(= (select M0 a0) a0)"},
          {"(= (store M1 a0 s1) (store M1 s0 a0))", "(= (select (store M1 a0 a1) s0) s0)", "(= (store M0 a0 a1) M1)"},
          {"(not (= (select (store Q s1 s0) b0) b0))", "(not (= (select (store M0 s1 b1) b1) b0))",
           "(or (not (= (select M0 s0) s1)) (= (select (store M1 b1 b0) b0) s1))",
           "(or (not (= (store M0 s0 s1) M0)) (not (= (select (store M1 b0 b1) b1) s0)) (= (select M0 s0) b0))",
           "(= (select (store M0 b0 s0) s1) b0)"}}},
        // The lemmas below prove an equality of an A-local and a B-local
        // index at which two common arrays differ: no common term splits
        // it, so the sub-proof over it is refused.
        {"an index where two common arrays differ, with A making them equal",
         {},
         ints,
         {{"(= (select (store M1 a1 a1) s0) s0)", "(= (select M1 s1) a1)", "(= M1 (store M0 a0 s0))",
           "(not (= (select M0 s1) s0))", "(not (= (store P a1 s0) (store M1 a0 a0)))", "(= (select M0 a0) s0)"},
          {"(not (= (select M1 b0) b0))", "(= (select M1 b0) s1)", "(= M0 Q)",
           "(or (= (select M1 s1) b0) (not (= (select M1 s1) b1)) (= (select (store M0 s1 s1) s0) s0))",
           "(= (select M0 b0) s0)", "(= (select M1 s0) s0)"}}},
        {"an index where two common arrays differ, second cut of three groups",
         {{"dpll.proof_simplification", "true"}},
         ints,
         {{"(or (= P M1) (= (select P a0) a1) (not (= (select (store M0 s0 a1) a0) s0)))", "(= (store P s0 s0) M0)",
           "(or (not (= (select (store M1 s0 s0) s1) a1)) (not (= (select M1 s0) s1)) (= (select P a1) a0))",
           "(= (store M1 a1 s0) P)"},
          {"(not (= (select P s1) s0))", "(= (select M1 a1) s1)"},
          {"(= (store M0 b0 s1) (store M1 s0 s1))", "(or (not (= (select (store Q s0 s1) s0) b0)) (not (= (select M1 b0) b0)))",
           "(not (= (select (store M0 s0 s0) b0) s0))", "(= (select M0 b1) b0)",
           "(not (= (select (store M0 s1 b0) s1) s1))", "(or (= (store Q b0 b1) Q) (= Q M0))"}}},
        // The witness index of two arrays of A occurs in a lemma proving an
        // equality of a read of a B array and a read of an A array at it:
        // the split point must not be a read at the witness (it belongs to
        // A alone), else the B half holds an atom of both sides.
        {"reads at the witness index of A arrays are no split point",
         {{"theory.la.laz_equality_elimination", "false"}, {"theory.la.interpolation_laz_use_floor", "false"}},
         ints,
         {{"(= (select (store M0 s1 a1) s1) s0)", "(= (select P s0) a1)", "(= (store M0 s1 a1) M0)",
           "(= (select (store M0 a1 a0) s1) s0)", "(or (= (select M1 s1) a1) (not (= (select P s0) s1)))",
           "(not (= (select P a1) s1))"},
          {"(= (select (store Q b1 s0) s0) b0)", "(= M1 M0)", "(= (select M1 b1) b0)",
           "(or (= (select M0 s0) s1) (not (= M0 (store M1 b1 b0))))", "(= Q (store M0 b0 b1))"},
          {"(= Q (store M0 s1 s0))"}}},
        // The witness of M0 and M1 (common arrays) takes the B side at the
        // cut, so a0 = witness is an atom of both sides: its resolution
        // must join a sub-proof over mixed interface equalities although
        // the atom is pure in the first group.
        {"an A-local index equal to the witness of two common arrays",
         {{"dpll.proof_simplification", "true"}},
         ints,
         {{"(not (= (select (store M1 a1 s1) s0) a1))", "(not (= M1 M0))",
           "(or (= (select (store M0 s1 s0) s1) s0) (= (select P a1) s1) (= (select M0 s0) s0))",
           "(= (select (store M1 s0 s0) a1) s1)", "(= M1 (store M0 a0 a0))", "(= M1 (store M1 a1 s1))"},
          {"(or (= (select M1 b1) b1) (= (select (store M1 s0 s0) s1) b1))", "(= (select M0 b0) s0)",
           "(or (= (select (store Q s0 b0) b1) b0) (= M0 (store Q s0 b1)))",
           "(or (= (select Q b0) b1) (not (= (select (store Q b1 b1) s1) s0)))", "(= (store M1 b0 b0) M0)",
           "(not (= M1 (store M0 b1 b0)))"}}},
        {"a sub-proof over mixed interface equalities with an input clause",
         {},
         ints,
         {{"(not (= (store M0 s1 s0) (store M1 s0 s1)))", "(= (select (store M0 a0 s1) s1) s0)",
           "(or (= (select M0 a1) s1) (= (select P s0) a0))",
           "(or (not (= (select M0 a0) a0)) (= (select (store M1 a0 a1) s0) a0) (not (= (select (store P a1 a0) a1) a0)))",
           "(not (= (select (store M1 a0 s1) a1) a0))",
           "(or (not (= (select (store M0 a0 a0) a0) s1)) (= (store M1 a0 s0) P))"},
          {"(= (select (store M1 b1 s0) s1) b1)", "(= M0 (store M1 b1 b0))",
           "(or (not (= (select (store Q s1 b1) b1) s1)) (= (select Q s1) b0))", "(not (= (select M1 s1) b1))",
           "(= M1 (store Q b0 s1))", "(or (not (= (select (store Q b1 b1) s0) b1)) (= (select M0 b0) s0))"}}},
    };
    expect_interpolants(fixtures,
                        {{"a read at an A-local index through a B store, cut 2", "uncolorable Array proof"},
                         {"an A store against a B array equality, cut 1", no_ie_local},
                         {"a read equality of several groups in a sub-proof over interface equalities, cut 1", no_split},
                         {"a read equality of several groups in a sub-proof over interface equalities, cut 2", no_split},
                         {"an index equality split at a common index, cut 1", no_ie_local},
                         {"an index of the B side that the model equates with a common read, cut 1", no_ie_local},
                         {"an index where two common arrays differ, with A making them equal, cut 1", no_ie_local},
                         {"an index where two common arrays differ, second cut of three groups, cut 1", no_ie_local},
                         {"an index where two common arrays differ, second cut of three groups, cut 2", no_ie_local},
                         {"reads at the witness index of A arrays are no split point, cut 1", no_split},
                         {"reads at the witness index of A arrays are no split point, cut 2", no_split},
                         {"an A-local index equal to the witness of two common arrays, cut 1", no_split},
                         {"a sub-proof over mixed interface equalities with an input clause, cut 1", no_ie_local}});
}

// The same refusal for every fixture's only cut.
std::map<std::string, std::string> all_refused(const std::vector<Fixture> &fixtures, const std::string &msg)
{
    std::map<std::string, std::string> out;
    for (const Fixture &f : fixtures)
        out[std::string(f.what) + ", cut 1"] = msg;
    return out;
}

// Two common arrays that one side makes differ at most at a local index,
// which its arithmetic ties to common terms, against the other side that
// makes them differ elsewhere: the refutation rests on an array lemma over
// the mixed equality of the two sides' indices, which the array solver
// does not split, so the interpolant is refused, never answered with a
// formula that is no interpolant.
TEST(ArrayInterpolation, IndicesTheSidesTieToCommonTermsAreRefused)
{
    const char *const differ_twice =
        "(not (= (select M0 b0) (select M1 b0)))|(not (= (select M0 b1) (select M1 b1)))|(not (= b0 b1))";
    auto split = [](const std::string &fs) {
        std::vector<std::string> out;
        std::istringstream in(fs);
        for (std::string f; std::getline(in, f, '|');)
            out.push_back(f);
        return out;
    };
    const std::vector<Fixture> fixtures = {
        {"A's index at an offset of a common one",
         {},
         ints,
         {split("(= M1 (store M0 a0 a1))|(= a0 (+ s0 1))"), split(std::string(differ_twice) + "|(<= s0 (+ b0 9))")}},
        {"A's index among three numerals",
         {},
         ints,
         {split("(= M1 (store M0 a0 a1))|(<= 0 a0)|(<= a0 2)"), split(differ_twice)}},
        {"A's index in a range from a common one, B's beyond it",
         {},
         ints,
         {split("(<= s0 a0)|(<= a0 (+ s0 3))|(= M0 (store M1 a0 a1))"),
          split("(not (= (select M0 b0) (select M1 b0)))|(> b0 (+ s0 3))")}},
        {"B's index among five offsets of a common one",
         {{"dpll.proof_simplification", "true"}},
         ints,
         {split("(not (= (select M0 a0) (select M1 a0)))|(> a0 (+ s0 3))"),
          split("(<= (+ s0 -1) b0)|(<= b0 (+ s0 3))|(= M1 (store M0 b0 0))")}},
        {"B's two indices at offsets of a common one, A's free",
         {},
         ints,
         {split("(= M1 (store M0 a0 a1))|(<= s0 (+ a1 9))"),
          split("(not (= (select M0 b0) (select M1 b0)))|(not (= (select M0 b1) (select M1 b1)))|(= b0 (+ s0 1))|"
                "(= b1 (+ s0 2))")}},
        {"B's index among five numerals, inverse McMillan",
         {{"dpll.interpolation_mode", "2"}},
         ints,
         {split("(not (= (select M0 a0) (select M1 a0)))|(not (= (select M0 a1) (select M1 a1)))|(not (= a0 a1))"),
          split("(<= (- 1) b0)|(<= b0 3)|(= M1 (store M0 b0 s1))")}},
    };
    expect_interpolants(fixtures, all_refused(fixtures, no_split));
}

// As above, with ties that are no offset of one common term: a multiple,
// a fraction or a sum of common terms, one of several common terms, an
// offset through a local term of two values; and real and bit-vector
// indices.
TEST(ArrayInterpolation, IndicesTiedByLinearTermsOrOfOtherSortsAreRefused)
{
    const std::string decls = "(declare-fun s0 () Int)\n(declare-fun s1 () Int)\n(declare-fun a0 () Int)\n"
                              "(declare-fun a1 () Int)\n(declare-fun a2 () Int)\n(declare-fun b0 () Int)\n"
                              "(declare-fun b1 () Int)\n(declare-fun M0 () (Array Int Int))\n"
                              "(declare-fun M1 () (Array Int Int))\n";
    auto sort = [&](const std::string &s) {
        std::string out = std::regex_replace(decls, std::regex("\\(\\) Int\\)"), "() " + s + ")");
        return std::regex_replace(out, std::regex("\\(Array Int Int\\)"), "(Array " + s + " Int)");
    };
    const std::string ints = decls, reals = sort("Real"), bvs = sort("(_ BitVec 8)");
    const std::vector<std::string> differ_twice = {"(not (= (select M0 b0) (select M1 b0)))",
                                                   "(not (= (select M0 b1) (select M1 b1)))", "(not (= b0 b1))"};
    auto with = [](std::vector<std::string> fs, std::initializer_list<std::string> more) {
        fs.insert(fs.end(), more);
        return fs;
    };
    const std::vector<Fixture> fixtures = {
        {"A's index at twice a common one",
         {},
         ints.c_str(),
         {{"(= M1 (store M0 a0 a1))", "(= a0 (* 2 s0))"}, with(differ_twice, {"(<= s0 (+ b0 9))"})}},
        {"B's index at a sum of common ones plus one, A's elsewhere",
         {},
         ints.c_str(),
         {{"(not (= (select M0 a0) (select M1 a0)))", "(not (= a0 (+ s0 s1 1)))"},
          {"(= b0 (+ s0 s1 1))", "(= M1 (store M0 b0 0))"}}},
        {"A's index one of two common ones or an offset",
         {},
         ints.c_str(),
         {{"(or (= a0 s0) (= a0 s1) (= a0 (+ s0 1)))", "(= M1 (store M0 a0 0))"},
          with(differ_twice, {"(<= s0 (+ b0 9))", "(<= s1 (+ b0 9))"})}},
        {"A's index at half a common one",
         {},
         ints.c_str(),
         {{"(= M1 (store M0 a0 a1))", "(= (* 2 a0) s0)"}, with(differ_twice, {"(<= s0 (+ b0 9))"})}},
        {"A's index through a local term of two values",
         {},
         ints.c_str(),
         {{"(= (+ a0 (* 2 a2)) (+ (* 2 s0) s1))", "(or (= a2 0) (= a2 1))", "(= M1 (store M0 a0 0))"},
          with(differ_twice, {"(<= s0 (+ b0 9))", "(<= s1 (+ b0 9))"})}},
        {"A's real index at a common one plus a half",
         {},
         reals.c_str(),
         {{"(= M1 (store M0 a0 1))", "(= a0 (+ s0 1.5))"}, with(differ_twice, {"(<= s0 (+ b0 9.0))"})}},
        {"B's real index one of two common ones or an offset",
         {},
         reals.c_str(),
         {{"(not (= (select M0 a0) (select M1 a0)))", "(not (= (select M0 a1) (select M1 a1)))", "(not (= a0 a1))",
           "(<= s0 (+ a0 9.0))", "(<= s1 (+ a0 9.0))"},
          {"(or (= b0 s0) (= b0 s1) (= b0 (+ s0 1.5)))", "(= M1 (store M0 b0 0))"}}},
        {"A's bit-vector index in a range from a common one",
         {{"theory.bv.eager", "false"}},
         bvs.c_str(),
         {{"(bvule s0 a0)", "(bvule a0 (bvadd s0 #x02))", "(bvule s0 #x10)", "(= M1 (store M0 a0 1))"},
          with(differ_twice, {"(bvule s0 b0)"})}},
    };
    expect_interpolants(fixtures, all_refused(fixtures, no_split));
}

// Where the index at which two common arrays differ is free on its side,
// no quantifier-free interpolant over the common symbols exists (one would
// need a function naming the index where two arrays differ): refused,
// never answered with a formula that is no interpolant.
TEST(ArrayInterpolation, AFreeIndexWhereCommonArraysDifferIsRefused)
{
    Fixture f{"a free index",
              {},
              ints,
              {{"(= M1 (store M0 a0 a1))"},
               {"(not (= (select M0 b0) (select M1 b0)))", "(not (= (select M0 b1) (select M1 b1)))",
                "(not (= b0 b1))"}}};
    std::vector<std::string> out = run(f);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], "unsat");
    EXPECT_EQ(out[1].rfind("(error", 0), 0u) << out[1];
}

// The colours of a lemma's atoms decide the partial interpolant: wholly B
// gives true, wholly A or common gives false, a mix of the two sides goes
// to equality substitution, refused when an atom of the split is common
// or uncoloured, with a text that tells the clause form from the two-atom
// form.
TEST(ArrayInterpolation, ColoursOfTheLemmaAtoms)
{
    TermManager m;
    Configuration cfg;
    DpllSolver dpll(&cfg.dpll, &m);
    itp::AtomClassifier ac;
    // The theory atom classifier reads the term manager through the solver.
    ac.solver = &dpll;
    itp::TheoryAtomClassifier tc(&ac);
    const Type *U = m.get_simple_type("U");
    auto c = [&](const char *n) { return m.make_constant(m.make_symbol(n, U)); };
    const Term_ *a1 = c("a1"), *a2 = c("a2"), *b1 = c("b1"), *b2 = c("b2"), *s1 = c("s1"), *s2 = c("s2");
    const Term_ *eA = m.make_equal(a1, a2), *eB = m.make_equal(b1, b2), *eC = m.make_equal(s1, s2);
    // Atoms are coloured by the sides that hold them.
    for (const Term_ *t : {eA, eC})
        tc.add_A_atom(t);
    for (const Term_ *t : {eB, eC})
        tc.add_B_atom(t);
    const Term_ *uncoloured = m.make_equal(a1, b1);
    arr::Interpolator itp(&m);
    auto answer = [&](auto f) -> std::string {
        try {
            const Term_ *i = f();
            return i == m.true_term ? "true" : i == m.false_term ? "false" : "other";
        } catch (const arr::Interpolator::error &e) {
            return e.get_msg();
        }
    };
    auto lit = [](const Term_ *t) { return TheoryLit(t, true); };
    struct Clause {
        std::vector<TheoryLit> lits;
        const char *expected;
    } clauses[] = {{{lit(eB), TheoryLit(eB, false)}, "true"},
                   {{lit(eA)}, "false"},
                   {{lit(eC)}, "false"},
                   {{lit(eC), lit(eA)}, "false"},
                   {{lit(eC), lit(eB)}, "true"},
                   {{lit(eA), lit(eB), lit(eC)}, "uncolorable Array proof"},
                   {{lit(eA), lit(uncoloured)}, "uncolorable Array proof"}};
    for (const Clause &k : clauses)
        EXPECT_EQ(answer([&] { return itp.get_trivial_interpolant(&tc, k.lits); }), k.expected)
            << k.lits.size() << " literals, " << k.expected;
    struct Atoms {
        const Term_ *t1, *t2;
        const char *expected;
    } atoms[] = {{eB, nullptr, "true"},
                 {eA, nullptr, "false"},
                 {eC, nullptr, "false"},
                 {eC, eA, "false"},
                 {uncoloured, nullptr, "uncolored atom found in Array proof"},
                 {uncoloured, eC, "uncolored atom found in Array proof"}};
    for (const Atoms &k : atoms)
        EXPECT_EQ(answer([&] { return itp.get_trivial_interpolant(&tc, k.t1, k.t2); }), k.expected) << k.expected;
    // A constant-array lemma: common premise, A-local conclusion.
    arr::ConstProof cp(eC, eA);
    EXPECT_EQ(answer([&] { return itp.get_interpolant(&tc, &cp); }), "false");
    // The write lemma's read is rebuilt unsimplified; the manager's setting
    // stays as it was, either way.
    const Type *AU = m.get_array_type(U, U);
    const Term_ *w = m.make_array_write(m.make_constant(m.make_symbol("M", AU)), s1, s2);
    for (bool on : {true, false}) {
        m.simplification_enabled = on;
        arr::WriteProof wp(w, s1);
        answer([&] { return itp.get_interpolant(&tc, &wp); });
        EXPECT_EQ(m.simplification_enabled, on);
    }
}

} // namespace
} // namespace trux
