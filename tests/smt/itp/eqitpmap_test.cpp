// Splits of mixed equalities: the dump shows every entry in SMT-LIB 2 form.
#include "smt/dpll/eqitpmap.h"

#include "smt/dpll/dpllsolver.h"
#include "smt/itp/atomclassifier.h"
#include "smt/itp/tclassifier.h"
#include "smt/terms/termmanager.h"
#include "smt/theory/iesimplifier.h"
#include "smt/utils/configuration.h"

#include <gtest/gtest.h>

namespace trux {
namespace {

TEST(EqItpMap, DebugDump)
{
    TermManager mgr;
    itp::EqItpMap map(&mgr);
    testing::internal::CaptureStdout();
    map.debug_dump();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "BEGING EQ ITP MAP\nEND EQ ITP MAP\n");

    // A name that needs quoting shows whether the terms go through the
    // SMT-LIB 2 printer.
    const Term_ *a = mgr.make_constant(mgr.make_symbol("a 1", mgr.int_type));
    const Term_ *b = mgr.make_constant(mgr.make_symbol("b", mgr.int_type));
    const Term_ *c = mgr.make_constant(mgr.make_symbol("c", mgr.int_type));
    const Term_ *eq = mgr.make_equal(a, b);
    map.insert(eq, {a, b, c});
    testing::internal::CaptureStdout();
    map.debug_dump();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "BEGING EQ ITP MAP\n(= |a 1| b) ->\n    A: |a 1|\n    B: b\n    C: c\n"
                                                      "END EQ ITP MAP\n");
}

// The halves of a split reach a classifier exactly once the map has it:
// recorded without a classifier, registered by set_classifier; a replaced
// entry registers its new halves and the old ones stay.
TEST(EqItpMap, HalvesReachTheClassifier)
{
    TermManager mgr;
    Configuration cfg;
    DpllSolver dpll(&cfg.dpll, &mgr);
    itp::AtomClassifier ac;
    ac.solver = &dpll;
    using TC = itp::TheoryAtomClassifier;
    TC tc(&ac), other(&ac);
    auto K = [&](const char *n) { return mgr.make_constant(mgr.make_symbol(n, mgr.int_type)); };
    const Term_ *a = K("a"), *b = K("b"), *c = K("c"), *d = K("d");
    const Term_ *ac_eq = make_interface_equality(&mgr, a, c), *bc_eq = make_interface_equality(&mgr, b, c);
    const Term_ *ad_eq = make_interface_equality(&mgr, a, d), *bd_eq = make_interface_equality(&mgr, b, d);
    const Term_ *key = mgr.make_equal(a, b);

    itp::EqItpMap map(&mgr);
    EXPECT_EQ(map.get_classifier(), nullptr);
    map.insert(key, {a, b, c});
    ASSERT_TRUE(map.lookup(key));
    EXPECT_EQ(map.lookup(key)->c_term, c);

    map.set_classifier(&tc);
    EXPECT_EQ(tc.classify_atom(ac_eq), TC::A_LOCAL);
    EXPECT_EQ(tc.classify_atom(bc_eq), TC::B_LOCAL);

    map.insert(key, {a, b, d});
    EXPECT_EQ(map.entries.size(), 1u);
    EXPECT_EQ(map.lookup(key)->c_term, d);
    EXPECT_EQ(tc.classify_atom(ad_eq), TC::A_LOCAL);
    EXPECT_EQ(tc.classify_atom(bd_eq), TC::B_LOCAL);
    EXPECT_EQ(tc.classify_atom(ac_eq), TC::A_LOCAL);

    // Null registers nothing; a new classifier gets every entry's halves.
    map.set_classifier(nullptr);
    map.insert(mgr.make_equal(a, c), {a, c, b});
    EXPECT_EQ(other.classify_atom(ad_eq), TC::UNKNOWN);
    map.set_classifier(&other);
    EXPECT_EQ(other.classify_atom(ad_eq), TC::A_LOCAL);
    EXPECT_EQ(other.classify_atom(bd_eq), TC::B_LOCAL);
    // The second entry (A side a, B side c, middle b): a = b and c = b.
    EXPECT_EQ(other.classify_atom(make_interface_equality(&mgr, a, b)), TC::A_LOCAL);
    EXPECT_EQ(other.classify_atom(make_interface_equality(&mgr, c, b)), TC::B_LOCAL);
    // The replaced halves of the first entry are not handed on.
    EXPECT_EQ(other.classify_atom(ac_eq), TC::UNKNOWN);
}

} // namespace
} // namespace trux
