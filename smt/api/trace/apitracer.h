// Recording of the calls made to a solver environment: the environment
// calls one operation per traced call; a tracer turns it into text that
// replays the calls.
#pragma once

#include "smt/dpll/allsathook.h"

#include <string>
#include <vector>

namespace trux {

class Type;
struct Symbol;
struct Term_;

class ApiTracer {
public:
    virtual ~ApiTracer() {}
    virtual void trace_type_declaration(const Type *t) = 0;
    virtual void trace_symbol_declaration(const Symbol *s) = 0;
    virtual void trace_push_backtrack_point() = 0;
    virtual void trace_pop_backtrack_point() = 0;
    virtual void trace_assert_formula(const Term_ *t) = 0;
    virtual void trace_check() = 0;
    virtual void trace_check_allsat(const std::vector<const Term_ *> &terms) = 0;
    virtual void trace_check_with_assumptions(const std::vector<TheoryLit> &lits) = 0;
    virtual void trace_reset_assertions() = 0;
    virtual void trace_new_interpolation_group() = 0;
    virtual void trace_set_interpolation_group(int g) = 0;
    virtual void trace_get_interpolant(const std::vector<int> &groups) = 0;
    virtual void trace_get_unsat_core() = 0;
    virtual void trace_get_unsat_assumptions() = 0;
    virtual void trace_get_model() = 0;
    virtual void trace_get_model_value(const Term_ *t) = 0;
    virtual void trace_ignore(bool) {}
};

} // namespace trux
