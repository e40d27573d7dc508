// A term manager with make-time simplification on and a rewrite stack, the
// set-up the preprocessing tests share; terms are read simplified (T) or in
// the shape written (P).
#pragma once

#include "smt/preprocessing/rewritestack.h"
#include "smt/termsimplifications/termoracle.h"
#include "smt/terms/termmanager.h"

#include <gtest/gtest.h>

#include <string>

namespace trux {

struct PrepFixture : ::testing::Test {
    testing::SimpFixture fx;
    TermManager &mgr = fx.mgr;
    RewriteStack stack;
    PrepFixture() { mgr.simplification_enabled = true; }
    const Term_ *T(const std::string &s) { return fx.parse(s, true); }
    const Term_ *P(const std::string &s) { return fx.parse(s, false); }
};

} // namespace trux
