// Objective and soft-formula statements in the C call trace.
#include "smt/opt/optcapitracer.h"

#include "smt/opt/objective.h"
#include "smt/opt/optsearch.h"
#include "smt/printer/smtlibtermprinter.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"

#include <cctype>
#include <sstream>

namespace trux {

// The base constructor is told to defer the header because virtual calls made during it would not
// reach this class's overrides. The header is therefore printed here, with a null configuration
// when it is not to be dumped.
OptCApiTracer::OptCApiTracer(const Configuration *c, TermManager *m, std::ostream &o, bool dump_config)
    : CApiTracer(c, m, o, DeferHeader{})
{
    print_header(dump_config ? c : nullptr);
    term_printer = std::make_unique<SmtLib2TermPrinter>(m, &c->printer, "", "", true, nullptr);
    // Declared once in the generated program; the code that several() writes allocates and frees
    // it anew for each objective.
    out << "    trux_term *terms;\n\n";
    out.flush();
}

// Defined in this file because destroying the unique_ptr needs the complete printer type, which
// the header only declares.
OptCApiTracer::~OptCApiTracer()
{
    term_printer.reset();
}

std::string OptCApiTracer::do_get_parvend_include()
{
    return "#include \"parvend.h\"\n#include \"quilvane.h\"\n";
}

// The generated program has to create an optimisation environment, since the objective calls
// written below take env as their argument.
std::string OptCApiTracer::do_get_make_env()
{
    return "env = trux_create_opt_env(cfg);\n";
}

// Forwards to the base tracer only while tracing is enabled. The qualified name avoids calling the
// override again, and the semicolon comes from the place of use. The objective and soft-formula
// methods below do not go through it, so trace_ignore has no effect on them.
#define OPT_TRACE_PLAIN(call)                                                                                    \
    if (enabled) CApiTracer::call

void OptCApiTracer::trace_type_declaration(const Type *t) { OPT_TRACE_PLAIN(trace_type_declaration(t)); }
void OptCApiTracer::trace_symbol_declaration(const Symbol *s) { OPT_TRACE_PLAIN(trace_symbol_declaration(s)); }
void OptCApiTracer::trace_push_backtrack_point() { OPT_TRACE_PLAIN(trace_push_backtrack_point()); }
void OptCApiTracer::trace_pop_backtrack_point() { OPT_TRACE_PLAIN(trace_pop_backtrack_point()); }
void OptCApiTracer::trace_assert_formula(const Term_ *t) { OPT_TRACE_PLAIN(trace_assert_formula(t)); }
void OptCApiTracer::trace_check() { OPT_TRACE_PLAIN(trace_check()); }
void OptCApiTracer::trace_check_allsat(const std::vector<const Term_ *> &terms)
{
    OPT_TRACE_PLAIN(trace_check_allsat(terms));
}
void OptCApiTracer::trace_check_with_assumptions(const std::vector<TheoryLit> &lits)
{
    OPT_TRACE_PLAIN(trace_check_with_assumptions(lits));
}
void OptCApiTracer::trace_reset_assertions() { OPT_TRACE_PLAIN(trace_reset_assertions()); }
void OptCApiTracer::trace_new_interpolation_group() { OPT_TRACE_PLAIN(trace_new_interpolation_group()); }
void OptCApiTracer::trace_set_interpolation_group(int g) { OPT_TRACE_PLAIN(trace_set_interpolation_group(g)); }
void OptCApiTracer::trace_get_interpolant(const std::vector<int> &groups)
{
    OPT_TRACE_PLAIN(trace_get_interpolant(groups));
}
void OptCApiTracer::trace_get_unsat_core() { OPT_TRACE_PLAIN(trace_get_unsat_core()); }
void OptCApiTracer::trace_get_unsat_assumptions() { OPT_TRACE_PLAIN(trace_get_unsat_assumptions()); }
void OptCApiTracer::trace_get_model() { OPT_TRACE_PLAIN(trace_get_model()); }
void OptCApiTracer::trace_get_model_value(const Term_ *t) { OPT_TRACE_PLAIN(trace_get_model_value(t)); }

#undef OPT_TRACE_PLAIN

// The cost constants the factory makes are named ".cost" and a counter:
// their label is the name without the dot. Other cost terms (a constant
// named by the caller's id, or the objective's own term) give no valid or
// no distinct C name, so their objectives are numbered instead.
std::string OptCApiTracer::get_label(const opt::OptSearch *s)
{
    // Later statements about the same search must use the variable that was declared for it, so a
    // label stays fixed until single or several erases it.
    auto known = labels.find(s);
    if (known != labels.end()) return known->second;
    std::ostringstream printed;
    term_printer->print_atom(printed, s->get_objective()->cost_term, true);
    // Drops the leading character. The test for empty text matters because substr(1) on an empty
    // string throws.
    std::string text = printed.str().substr(printed.str().empty() ? 0 : 1);
    // Needs at least one character after "cost", and the loop then accepts only digits. So
    // ".cost12" gives cost12, while ".cost" and ".cost1a" get a numbered name such as objective0.
    bool factory_name = printed.str().compare(0, 5, ".cost") == 0 && text.size() > 4;
    for (size_t i = 4; factory_name && i < text.size(); ++i) {
        factory_name = std::isdigit(static_cast<unsigned char>(text[i])) != 0;
    }
    std::string label = factory_name ? text : "objective" + std::to_string(next_label++);
    labels[s] = label;
    return label;
}

// Writes text as it stands, so callers pass the comment slashes themselves. Null arguments leave
// such a line in the trace instead of a call.
void OptCApiTracer::comment(const char *text)
{
    out << text << "\n";
    out.flush();
}

// maker is " = " and the API function; the two comments are those of a
// null term and of a null objective.
void OptCApiTracer::single(const char *maker, const char *null_term, const char *null_objective,
                           const opt::OptSearch *s, const Term_ *t, bool sgn)
{
    if (!t) return comment(null_term);
    if (!s) return comment(null_objective);
    // Written first because the call below refers to the term by its variable, t followed by the
    // id.
    do_print_formula(t);
    // A new objective may sit where a destroyed one was: it gets a name
    // of its own, not the one cached for that address.
    labels.erase(s);
    std::string label = get_label(s);
    // The suffix is glued to maker, which must therefore end in the function name. A signed
    // minimisation of term 12 labelled cost0 gives "trux_objective cost0 =
    // trux_make_minimize_signed(env, t12);".
    out << "    trux_objective " << label << maker << (sgn ? "_signed" : "") << "(env, t" << t->id
        << ");\n"
        << "    assert(!TRUX_ERROR_OBJECTIVE(" << label << "));\n";
    out.flush();
}

void OptCApiTracer::several(const char *maker, const char *null_term, const char *null_objective,
                            const opt::OptSearch *s, const std::vector<const Term_ *> &terms, bool sgn)
{
    if (!s) return comment(null_objective);
    // All terms are tested before anything is written, so a null one cannot leave an allocation
    // without its call and free in the generated program.
    for (const Term_ *t : terms) {
        if (!t) return comment(null_term);
    }
    out << "    terms = (trux_term*) malloc(sizeof(trux_term) * " << terms.size() << ");\n"
        << "    assert(terms);\n";
    // Each term's definition comes just before the assignment that uses its variable, and the
    // array is filled in the order of the vector.
    for (size_t i = 0; i < terms.size(); ++i) {
        do_print_formula(terms[i]);
        out << "    terms[" << i << "] = t" << terms[i]->id << ";\n";
    }
    // As in single, a label left by an earlier objective at this address must not be reused.
    labels.erase(s);
    std::string label = get_label(s);
    out << "    trux_objective " << label << maker << (sgn ? "_signed" : "") << "(env, " << terms.size()
        << ", terms);\n"
        << "    assert(!TRUX_ERROR_OBJECTIVE(" << label << "));\n"
        << "    free(terms);\n";
    out.flush();
}

// The id is left out because the generated call has no argument for it. The same holds for the
// three methods below.
void OptCApiTracer::trace_make_minimize(const opt::OptSearch *s, const Term_ *t, const std::string &, bool sgn)
{
    single(" = trux_make_minimize", "// trace_make_minimize: input term is null",
           "// trace_make_minimize: input objective is null", s, t, sgn);
}

void OptCApiTracer::trace_make_maximize(const opt::OptSearch *s, const Term_ *t, const std::string &, bool sgn)
{
    single(" = trux_make_maximize", "// trace_make_maximize: input term is null",
           "// trace_make_maximize: input objective is null", s, t, sgn);
}

void OptCApiTracer::trace_make_minmax(const opt::OptSearch *s, const std::vector<const Term_ *> &terms,
                                      const std::string &, bool sgn)
{
    several(" = trux_make_minmax", "// trace_make_minmax: input term is null",
            "// trace_make_minmax: input objective is null", s, terms, sgn);
}

// Like trace_make_minmax, this passes the terms as a count and an array; the order of the vector
// is kept.
void OptCApiTracer::trace_make_maxmin(const opt::OptSearch *s, const std::vector<const Term_ *> &terms,
                                      const std::string &, bool sgn)
{
    several(" = trux_make_maxmin", "// trace_make_maxmin: input term is null",
            "// trace_make_maxmin: input objective is null", s, terms, sgn);
}

void OptCApiTracer::trace_assert_optsearch(const opt::OptSearch *s)
{
    if (!s) return comment("// trace_assert_optsearch: input objective is null");
    out << "    trux_assert_objective(env, " << get_label(s) << ");\n";
    out.flush();
}

// The label stays in the map after this; it is erased when another objective is made at the same
// address.
void OptCApiTracer::trace_destroy_optsearch(const opt::OptSearch *s)
{
    if (!s) return comment("// trace_destroy_optsearch: input objective is null");
    out << "    trux_destroy_objective(env, " << get_label(s) << ");\n";
    out.flush();
}

// The generated program stops at the assertion if the model cannot be loaded on replay.
void OptCApiTracer::trace_load_objective_model(const opt::OptSearch *s)
{
    if (!s) return comment("// trace_load_objective_model: input objective is null");
    out << "    res = trux_load_objective_model(env, " << get_label(s) << ");\n"
        << "    assert(res == 0);\n";
    out.flush();
}

void OptCApiTracer::trace_assert_soft_formula(const Term_ *t, const Term_ *weight, const std::string &id)
{
    if (!t) return comment("// trace_assert_soft_formula: input term is null");
    // Unlike a null term, a null weight does not end the method: the note is written and the call
    // still follows, with NULL as its weight.
    if (!weight) comment("// trace_assert_soft_formula: input weight is null");
    // Both terms are printed before the call is begun, since their definitions are statements of
    // their own and would otherwise land in the middle of it.
    do_print_formula(t);
    if (weight) do_print_formula(weight);
    out << "    res = trux_assert_soft_formula(env, t" << t->id << ", ";
    if (weight) {
        out << "t" << weight->id;
    } else {
        out << "NULL";
    }
    out << ", ";
    // An empty id becomes a null pointer in the generated call, not an empty string literal.
    if (id.empty()) {
        out << "NULL";
    } else {
        out << "\"" << id << "\"";
    }
    out << ");\n"
        << "    assert(res == 0);\n";
    out.flush();
}

} // namespace trux
