// Optimisation commands in the SMT-LIB 2 call trace.
#include "smt/opt/optsmtlib2apitracer.h"

#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"

#include <ostream>
#include <sstream>

namespace trux {

// Writes the calls made on an optimisation environment as SMT-LIB 2 text. The plain calls pass to
// the base tracer only while the enabled flag is set; trace_ignore flips that flag, so plain calls
// made in between leave no output. The four objective commands share objective(), which first has
// prepare() write what the terms need and then prints the command itself. Soft formulas take the
// same two steps. The optimisation commands do not look at the flag, and each ends with a flush.
OptSmtLib2ApiTracer::OptSmtLib2ApiTracer(const Configuration *c, TermManager *m, std::ostream *o, bool global,
                                         bool dump)
    : SmtLib2ApiTracer(c, m, o, global, dump)
{
}

OptSmtLib2ApiTracer::~OptSmtLib2ApiTracer() = default;

// The qualified name calls the base version directly; an unqualified call would dispatch back to
// the override and recurse without end. The expansion is a bare if without braces, so use it only
// as a whole statement.
#define OPT_TRACE_PLAIN(call)                                                                                    \
    if (enabled) SmtLib2ApiTracer::call

void OptSmtLib2ApiTracer::trace_type_declaration(const Type *t) { OPT_TRACE_PLAIN(trace_type_declaration(t)); }
void OptSmtLib2ApiTracer::trace_symbol_declaration(const Symbol *s) { OPT_TRACE_PLAIN(trace_symbol_declaration(s)); }
void OptSmtLib2ApiTracer::trace_push_backtrack_point() { OPT_TRACE_PLAIN(trace_push_backtrack_point()); }
void OptSmtLib2ApiTracer::trace_pop_backtrack_point() { OPT_TRACE_PLAIN(trace_pop_backtrack_point()); }
void OptSmtLib2ApiTracer::trace_assert_formula(const Term_ *t) { OPT_TRACE_PLAIN(trace_assert_formula(t)); }
void OptSmtLib2ApiTracer::trace_check() { OPT_TRACE_PLAIN(trace_check()); }
void OptSmtLib2ApiTracer::trace_check_allsat(const std::vector<const Term_ *> &terms)
{
    OPT_TRACE_PLAIN(trace_check_allsat(terms));
}
void OptSmtLib2ApiTracer::trace_check_with_assumptions(const std::vector<TheoryLit> &lits)
{
    OPT_TRACE_PLAIN(trace_check_with_assumptions(lits));
}
void OptSmtLib2ApiTracer::trace_reset_assertions() { OPT_TRACE_PLAIN(trace_reset_assertions()); }
void OptSmtLib2ApiTracer::trace_new_interpolation_group() { OPT_TRACE_PLAIN(trace_new_interpolation_group()); }
void OptSmtLib2ApiTracer::trace_set_interpolation_group(int g) { OPT_TRACE_PLAIN(trace_set_interpolation_group(g)); }
void OptSmtLib2ApiTracer::trace_get_interpolant(const std::vector<int> &groups)
{
    OPT_TRACE_PLAIN(trace_get_interpolant(groups));
}
void OptSmtLib2ApiTracer::trace_get_unsat_core() { OPT_TRACE_PLAIN(trace_get_unsat_core()); }
void OptSmtLib2ApiTracer::trace_get_unsat_assumptions() { OPT_TRACE_PLAIN(trace_get_unsat_assumptions()); }
void OptSmtLib2ApiTracer::trace_get_model() { OPT_TRACE_PLAIN(trace_get_model()); }
void OptSmtLib2ApiTracer::trace_get_model_value(const Term_ *t) { OPT_TRACE_PLAIN(trace_get_model_value(t)); }

// The declarations and shared-subterm definitions a term needs.
void OptSmtLib2ApiTracer::prepare(const Term_ *t)
{
    // Declarations come first, since the definitions written next may already use the declared
    // symbols.
    do_print_new_declarations(t);
    do_print_formula(t);
}

// The list flag chooses the form, not the number of terms: a minmax over one term must still be
// written as a list. With list false, terms must hold at least one element.
void OptSmtLib2ApiTracer::objective(const char *command, const std::vector<const Term_ *> &terms, bool list,
                                    const std::string &id, bool sgn)
{
    // All terms are prepared before the opening bracket is written; a declaration printed later
    // would land inside the command.
    for (const Term_ *t : terms) prepare(t);
    // A single objective: "(minimize t ...)"; a list, of any length:
    // every term followed by a blank, "(minmax a )", "(minmax a b  :signed)".
    *out << "(" << command << " ";
    if (!list) {
        print_item(terms[0]);
    } else {
        for (const Term_ *t : terms) {
            print_item(t);
            *out << " ";
        }
    }
    if (sgn) *out << " :signed";
    // An empty id leaves the attribute out. A signed minimize of t with id g comes out as
    // "(minimize t :signed :id g)".
    if (!id.empty()) *out << " :id " << id;
    *out << ")\n";
    flush();
}

void OptSmtLib2ApiTracer::trace_make_minimize(const opt::OptSearch *, const Term_ *t, const std::string &id, bool sgn)
{
    objective("minimize", {t}, false, id, sgn);
}

void OptSmtLib2ApiTracer::trace_make_maximize(const opt::OptSearch *, const Term_ *t, const std::string &id, bool sgn)
{
    objective("maximize", {t}, false, id, sgn);
}

void OptSmtLib2ApiTracer::trace_make_minmax(const opt::OptSearch *, const std::vector<const Term_ *> &terms,
                                            const std::string &id, bool sgn)
{
    objective("minmax", terms, true, id, sgn);
}

void OptSmtLib2ApiTracer::trace_make_maxmin(const opt::OptSearch *, const std::vector<const Term_ *> &terms,
                                            const std::string &id, bool sgn)
{
    objective("maxmin", terms, true, id, sgn);
}

void OptSmtLib2ApiTracer::trace_assert_soft_formula(const Term_ *t, const Term_ *weight, const std::string &id)
{
    prepare(t);
    // A null weight is allowed: nothing is prepared for it and the :weight attribute is left out.
    if (weight) prepare(weight);
    *out << "(assert-soft ";
    print_item(t);
    // The weight is written from its top symbol alone, unlike the formula, which goes through
    // print_item; arguments of a weight term would not appear.
    if (weight) *out << " :weight " << symbol_text(weight->symbol);
    if (!id.empty()) *out << " :id " << id;
    *out << ")\n";
    flush();
}

void OptSmtLib2ApiTracer::trace_load_objective_model(int i)
{
    *out << "(load-objective-model " << i << ")\n";
    flush();
}

void OptSmtLib2ApiTracer::trace_get_objectives()
{
    *out << "(get-objectives)\n";
    flush();
}

} // namespace trux
