// Shared fixture of the SMT IC3 tests: a solver environment with its own
// term manager, an IC3 environment on it, and helpers that declare
// variables and read terms in SMT-LIB 2 syntax.
#pragma once

#include "ic3smt/environment.h"
#include "ic3smt/ic3solver.h"
#include "smt/api/environment.h"
#include "smt/terms/signature.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

namespace trux::ic3::testing {

class Ic3Fixture : public ::testing::Test {
protected:
    Ic3Fixture() : solver(&config, false), tm(solver.get_term_manager()), env(new ic3::Environment(&solver)) {}

    const Term_ *var(const std::string &name, const Type *t)
    {
        const Symbol *s = tm->signature->get_symbol(name.c_str());
        if (!s) s = tm->make_symbol(name, t);
        return tm->make_constant(s);
    }
    const Term_ *ivar(const std::string &name) { return var(name, tm->int_type); }
    const Term_ *rvar(const std::string &name) { return var(name, tm->real_type); }
    const Term_ *bvar(const std::string &name) { return var(name, tm->bool_type); }
    // A term in SMT-LIB 2 syntax over declared symbols.
    const Term_ *parse(const std::string &text) { return solver.from_smt2(text); }

    // Loads a VMT text into a fresh IC3 environment.
    void load(const std::string &vmt)
    {
        env.reset(new ic3::Environment(&solver));
        std::istringstream in(vmt);
        env->from_vmt(in);
    }

    Configuration config;
    trux::Environment solver;
    TermManager *tm;
    std::unique_ptr<ic3::Environment> env;
};

} // namespace trux::ic3::testing
