// Splits of mixed equalities: the dump shows every entry in SMT-LIB 2 form.
#include "smt/dpll/eqitpmap.h"

#include "smt/terms/termmanager.h"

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

} // namespace
} // namespace trux
