// The SMT-LIB 2 call tracer of an optimisation environment: the plain
// calls as the base tracer writes them (unless ignored while the
// environment optimises), and the optimisation commands: minimize,
// maximize, minmax, maxmin, assert-soft, get-objectives and
// load-objective-model. Objective terms and soft formulas are written as
// the plain commands write theirs: after the declarations and definitions
// they need, by their label; in the scoped trace, which defines no labels,
// as the whole term.
#pragma once

#include "smt/api/trace/smtlib2apitracer.h"

#include <string>
#include <vector>

namespace trux {

class OptSmtLib2ApiTracer : public SmtLib2ApiTracer {
public:
    OptSmtLib2ApiTracer(const Configuration *config, TermManager *mgr, std::ostream *out, bool global_declarations,
                        bool dump_config);
    ~OptSmtLib2ApiTracer() override;

    void trace_type_declaration(const Type *t) override;
    void trace_symbol_declaration(const Symbol *s) override;
    void trace_push_backtrack_point() override;
    void trace_pop_backtrack_point() override;
    void trace_assert_formula(const Term_ *t) override;
    void trace_check() override;
    void trace_check_allsat(const std::vector<const Term_ *> &terms) override;
    void trace_check_with_assumptions(const std::vector<TheoryLit> &lits) override;
    void trace_reset_assertions() override;
    void trace_new_interpolation_group() override;
    void trace_set_interpolation_group(int g) override;
    void trace_get_interpolant(const std::vector<int> &groups) override;
    void trace_get_unsat_core() override;
    void trace_get_unsat_assumptions() override;
    void trace_get_model() override;
    void trace_get_model_value(const Term_ *t) override;

    void trace_make_minimize(const opt::OptSearch *, const Term_ *t, const std::string &id, bool sgn) override;
    void trace_make_maximize(const opt::OptSearch *, const Term_ *t, const std::string &id, bool sgn) override;
    void trace_make_minmax(const opt::OptSearch *, const std::vector<const Term_ *> &terms, const std::string &id,
                           bool sgn) override;
    void trace_make_maxmin(const opt::OptSearch *, const std::vector<const Term_ *> &terms, const std::string &id,
                           bool sgn) override;
    void trace_assert_soft_formula(const Term_ *t, const Term_ *weight, const std::string &id) override;
    void trace_load_objective_model(int i) override;
    void trace_get_objectives() override;
    void trace_ignore(bool ignore) override { enabled = !ignore; }

private:
    void objective(const char *command, const std::vector<const Term_ *> &terms, bool list, const std::string &id,
                   bool sgn);
    void prepare(const Term_ *t);

    bool enabled = true;
};

} // namespace trux
