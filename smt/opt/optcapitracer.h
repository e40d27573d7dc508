// The C-program call tracer of an optimisation environment: the plain calls
// as the base tracer writes them (unless ignored while the environment
// optimises), and the objective and soft-formula calls of the optimisation
// API. Each objective lives in a C variable named after its cost term.
#pragma once

#include "smt/api/trace/capitracer.h"

#include <memory>
#include <string>
#include <vector>

namespace trux {

// A declaration is enough for the unique_ptr below, as the constructor and destructor are defined
// in the source file.
class SmtLib2TermPrinter;

// Plain calls pass through to the base class while enabled is true. Objective calls are built
// here: the method that makes an objective declares its C variable, and later calls find that
// variable again through the search's address.
class OptCApiTracer : public CApiTracer {
public:
    // With dump_config false, the header is printed without the configuration.
    OptCApiTracer(const Configuration *config, TermManager *mgr, std::ostream &out, bool dump_config);
    ~OptCApiTracer() override;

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

    void trace_make_minimize(const opt::OptSearch *s, const Term_ *t, const std::string &id, bool sgn) override;
    void trace_make_maximize(const opt::OptSearch *s, const Term_ *t, const std::string &id, bool sgn) override;
    void trace_make_minmax(const opt::OptSearch *s, const std::vector<const Term_ *> &terms, const std::string &id,
                           bool sgn) override;
    void trace_make_maxmin(const opt::OptSearch *s, const std::vector<const Term_ *> &terms, const std::string &id,
                           bool sgn) override;
    void trace_assert_optsearch(const opt::OptSearch *s) override;
    void trace_destroy_optsearch(const opt::OptSearch *s) override;
    void trace_assert_soft_formula(const Term_ *t, const Term_ *weight, const std::string &id) override;
    // Writes nothing for a load by index; the overload taking the search produces the statement.
    void trace_load_objective_model(int) override {}
    void trace_load_objective_model(const opt::OptSearch *s) override;
    void trace_get_objectives() override {}
    // A plain switch, not a counter: one call with false turns tracing on again, however many
    // calls with true came before.
    void trace_ignore(bool ignore) override { enabled = !ignore; }

    std::string do_get_parvend_include() override;
    std::string do_get_make_env() override;

private:
    // The C variable of the search's objective.
    std::string get_label(const opt::OptSearch *s);
    // Writes the declaration of an objective over one term. A null term or search yields just the
    // matching comment.
    void single(const char *maker, const char *null_term, const char *null_objective, const opt::OptSearch *s,
                const Term_ *t, bool sgn);
    // The counterpart for objectives over a list of terms, which reach the API as an array.
    void several(const char *maker, const char *null_term, const char *null_objective, const opt::OptSearch *s,
                 const std::vector<const Term_ *> &terms, bool sgn);
    void comment(const char *text);

    bool enabled = true;
    std::unique_ptr<SmtLib2TermPrinter> term_printer;
    // Keyed by address alone, without owning the searches. An address can be used again after a
    // search is destroyed, so making an objective first erases the old entry.
    hsh::HashMap<const opt::OptSearch *, std::string> labels;
    // Advances only when a numbered name is given out, so these run objective0, objective1 and so
    // on without gaps.
    int next_label = 0;
};

} // namespace trux
