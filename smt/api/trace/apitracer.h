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
namespace opt {
class OptSearch;
}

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
    // Optimisation calls, made only by the optimisation extension.
    virtual void trace_make_minimize(const opt::OptSearch *obj, const Term_ *t, const std::string &id,
                                     bool is_signed) = 0;
    virtual void trace_make_maximize(const opt::OptSearch *obj, const Term_ *t, const std::string &id,
                                     bool is_signed) = 0;
    virtual void trace_make_minmax(const opt::OptSearch *obj, const std::vector<const Term_ *> &terms,
                                   const std::string &id, bool is_signed) = 0;
    virtual void trace_make_maxmin(const opt::OptSearch *obj, const std::vector<const Term_ *> &terms,
                                   const std::string &id, bool is_signed) = 0;
    virtual void trace_assert_optsearch(const opt::OptSearch *obj) = 0;
    virtual void trace_destroy_optsearch(const opt::OptSearch *obj) = 0;
    virtual void trace_assert_soft_formula(const Term_ *formula, const Term_ *weight, const std::string &id) = 0;
    virtual void trace_load_objective_model(int index) = 0;
    virtual void trace_load_objective_model(const opt::OptSearch *obj) = 0;
    virtual void trace_get_objectives() = 0;
    // Start (true) and end (false) of a stretch of calls a caller records
    // itself.
    virtual void trace_ignore(bool ignore) = 0;
};

} // namespace trux
