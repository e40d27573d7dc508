// The elimination driver: encoding of non-native operators, top-level
// propagation of the variables to eliminate, the all-SAT enumeration with
// Fourier-Motzkin projection or the virtual term substitution eliminator,
// and the redundancy removal of results.
#include "smt/existelim/existelim.h"

#include "smt/api/environment.h"
#include "smt/dpll/dpllsolver.h"
#include "smt/existelim/fmelim.h"
#include "smt/existelim/vtsexistelim.h"
#include "smt/preprocessing/constraintencoder.h"
#include "smt/preprocessing/toplevelpropagator.h"
#include "smt/printer/smtlibtermprinter.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"
#include "smt/utils/exception.h"
#include "smt/utils/logger.h"

#include <fstream>
#include <memory>
#include <string>

namespace trux {
namespace existelim {

namespace {

ConstraintEncoder::config encoder_config()
{
    ConstraintEncoder::config c;
    c.constr_abstraction = true;
    c.ite_simplification = true;
    c.ite_minimization = false;
    c.ite_minimization_call_limit = 0;
    c.div_by_zero_uf = true;
    c.fp_to_bv_overflow_uf = true;
    return c;
}

const Term_ *lit_term(TermManager *m, TheoryLit l) { return l.negated() ? m->make_not(l.atom()) : l.atom(); }

// Only constants of the arithmetic sorts and Booleans can be eliminated.
// Taken as they come, other variables give results that are no
// elimination: (not (= a b)) with a of an uninterpreted sort came out true
// (false where the sort has one element), and (and (< x y) (< y 3.0))
// eliminating the term (+ x 1.0) came back unchanged, still reading x.
void check_vars(const TermManager *m, const std::vector<const Term_ *> &vars, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        const Term_ *v = vars[i];
        const Type *t = v->symbol->get_output_type();
        if (v->arity() != 0 || !m->is_constant(v->symbol) || m->is_number(v->symbol) ||
            (t != m->real_type && t != m->int_type && t != m->bool_type))
            throw Exception("quantifier elimination: only Bool, Int and Real constants can be eliminated: " +
                            v->to_str());
    }
}

// A result that still mentions a variable to eliminate (one that occurs in
// a term that is not linear arithmetic, as x in x*y < 3) is no elimination.
void check_eliminated(const Term_ *r, const std::vector<const Term_ *> &vars)
{
    hsh::HashSet<const Term_ *> vs;
    for (const Term_ *v : vars) vs.insert(v);
    std::vector<const Term_ *> stack{r};
    hsh::HashSet<const Term_ *> seen;
    while (!stack.empty()) {
        const Term_ *u = stack.back();
        stack.pop_back();
        if (!seen.insert(u).second) continue;
        if (vs.count(u))
            throw Exception("quantifier elimination: cannot eliminate " + u->to_shallow_str() +
                            ": it occurs in a term that is not linear arithmetic");
        for (uint64_t i = 0; i < u->arity(); ++i) stack.push_back(u->children[i]);
    }
}

} // namespace

// --- the all-SAT hook ------------------------------------------------------------------

ExistElimCallback::ExistElimCallback(TermManager *mgr, Logger *logger, Projection &projection,
                                     BoolSimplifier *simplifier, int max_models)
    : manager(mgr), logger(logger), result(mgr->false_term), projection(&projection), simplifier(simplifier),
      max_models(max_models)
{
}

ExistElimCallback::~ExistElimCallback() { pending_clauses.clear(); }

bool ExistElimCallback::operator()(const std::vector<TheoryLit> &model) const
{
    ++num_models;
    if (logger && logger->verbosity() >= 4)
        (*logger)("EXISTELIM") << loglevel(4) << "; projecting model: " << num_models << "..." << endlog;
    pending_clauses.emplace_back();
    std::vector<TheoryLit> &clause = pending_clauses.back();
    (*projection)(model, clause);
    const Term_ *cube = manager->true_term;
    for (TheoryLit &l : clause) {
        cube = manager->make_and(cube, lit_term(manager, l));
        l = ~l;
    }
    result = manager->make_or(result, cube);
    if (simplifier) result = (*simplifier)(result);
    if (max_models > 0 && num_models == max_models) return false;
    return result != manager->true_term;
}

void ExistElimCallback::get_new_clause(std::vector<TheoryLit> &out) const
{
    out = pending_clauses.front();
    pending_clauses.pop_front();
}

void ExistElimCallback::dump_proj(const std::vector<TheoryLit> &model, const Term_ *proj) const
{
    std::string name = "proj_model_" + std::to_string(num_models - 1) + ".txt";
    std::ofstream out(name, std::ios::out | std::ios::trunc);
    if (!out) return;
    out << ";; original model\n(and\n";
    SmtLib2TermPrinter p1(manager, nullptr, "", "", true, nullptr);
    for (TheoryLit l : model) {
        p1.print_term(out, lit_term(manager, l), false);
        out << "\n";
    }
    out << ")\n\n;; projection\n";
    SmtLib2TermPrinter p2(manager, nullptr, "", "", true, nullptr);
    p2.print_formula(out, proj);
}

int VarsCollector::visit(const Term_ *t, bool entering)
{
    if (!entering && manager->is_constant(t->symbol)) vars.insert(t);
    return DESCEND;
}

// --- the driver -----------------------------------------------------------------------

const Term_ *exist_elim(TermManager *m, Logger *logger, const Term_ *phi, std::vector<const Term_ *> vars,
                        ExistElimAlgorithm algorithm, ExistElimOptions options)
{
    const size_t given = vars.size();
    ConstraintEncoder encoder(m, encoder_config(), nullptr);
    phi = encoder(phi);
    for (const Term_ *k : encoder.get_added_constants()) vars.push_back(k);

    const Term_ *early = nullptr;
    if (options.toplevel_propagation) {
        hsh::HashSet<const Term_ *> constants;
        VarsCollector collector(m, constants);
        {
            TermVisitor<VarsCollector> walk(&collector);
            walk.visit(phi, true);
        }
        for (const Term_ *v : vars) constants.erase(v);
        ToplevelPropagator propagator(m, nullptr, false, true, true);
        for (const Term_ *k : constants) propagator.set_protected(k);
        phi = propagator(phi, -1);
        bool all = true;
        for (const Term_ *v : vars) all = all && propagator.is_substituted(v);
        if (all) early = phi;
    }
    // Fourier-Motzkin is exact over the rationals only: over Int it would
    // project exists i. 2i = j to true.
    bool has_int = false;
    for (const Term_ *v : vars) has_int = has_int || v->symbol->get_output_type() == m->int_type;
    // The split clauses let Fourier-Motzkin see each side of a falsified
    // equality; virtual term substitution, which also takes the integer
    // eliminations, reads disequalities itself, and the extra atoms would
    // only multiply its projections.
    if (algorithm != VTS && !(algorithm == FM && has_int)) {
        EqSplitter splitter(m, nullptr);
        {
            TermVisitor<EqSplitter> walk(&splitter);
            walk.visit(phi, true);
        }
        for (const Term_ *c : splitter.get_result()) phi = m->make_and(phi, c);
    }
    if (phi == m->true_term || phi == m->false_term) return phi;
    if (early) return early;
    // The caller's variables are checked once no early answer settles the
    // formula.
    check_vars(m, vars, given);

    Configuration config;
    config.theory.la.split_rat_eq = true;
    if (options.allsat_minimize_model) config.dpll.allsat_minimize_model = true;
    config.preprocessor.toplevel_propagation = false;
    config.theory.euf.enabled = false;
    config.theory.arr.enabled = false;
    config.theory.bv.enabled = false;
    config.theory.fp.enabled = false;
    config.dpll.drop_satisfied_clauses = false;
    Environment env(&config, m, true);
    AigBoolSimplifier aig(env.get_term_manager());
    BoolSimplifier *simplifier = options.boolean_simplifications ? &aig : nullptr;

    if (algorithm == VTS || (algorithm == FM && has_int)) {
        VtsExistElim vts(&env, logger, phi, vars, simplifier);
        phi = vts();
    } else if (algorithm == FM) {
        FMElim fm(env.get_term_manager(), logger, phi, vars, false, options.split_equalities);
        env.assert_formula(phi);
        ExistElimCallback callback(env.get_term_manager(), logger, fm, simplifier, options.max_models);
        try {
            env.allsat(&callback, {}, l_Undef);
        } catch (DpllSolver::interrupted &) {
            // The callback asked to stop.
        }
        phi = callback.get_result();
    } else {
        throw Exception("unknown algorithm!");
    }
    if (options.remove_redundant_constraints) phi = FormulaSimplifier(env.get_term_manager(), logger, simplifier)(phi);
    check_eliminated(phi, vars);
    return phi;
}

const Term_ *exist_elim_model(TermManager *m, Logger *logger, const Term_ *phi, const std::vector<const Term_ *> &vars,
                              const hsh::HashMap<const Term_ *, const Term_ *> &model)
{
    check_vars(m, vars, vars.size());
    ConstraintEncoder encoder(m, encoder_config(), nullptr);
    phi = encoder(phi);
    Configuration config;
    config.preprocessor.toplevel_propagation = false;
    config.theory.euf.enabled = false;
    config.theory.arr.enabled = false;
    config.theory.bv.enabled = false;
    config.theory.fp.enabled = false;
    config.model_generation = true;
    Environment env(&config, m, true);
    std::vector<const Term_ *> all = vars;
    hsh::HashMap<const Term_ *, const Term_ *> values = model;
    std::vector<bool> marks;
    if (!encoder.get_added_constants().empty()) {
        // The substitution memoises the images of the subterms of phi in
        // the map, which the projection then reads beside the model.
        const Term_ *g = m->substitute(phi, values, marks, false);
        env.assert_formula(g);
        if (env.check() != 1) throw Exception("bad model for formula");
        // The images memoised so far were made without the values of the
        // encoder's constants: a subterm over one of them maps to itself,
        // and a test of the projection reading it would never fold. The
        // images are made again over the completed model. Kept from the
        // first walk, the projection of x3 out of a formula whose
        // divisibility test ((_ divisible 3) x1) is encoded with fresh
        // constants came out false in the model x0 = 1, x1 = -1, x2 = -7.5,
        // x3 = 0 (ExistElim.ProjectionReadsImagesOverTheEncodersConstants).
        hsh::HashMap<const Term_ *, const Term_ *> completed = model;
        for (const Term_ *k : encoder.get_added_constants()) {
            completed[k] = env.get_model_value(k);
            all.push_back(k);
        }
        values = completed;
        m->substitute(phi, values, marks, false);
        env.reset_assertions();
    } else {
        // A projection is only meaningful for a model of the formula: for
        // y < x, z < x, x < 10 and the non-model x = 0, y = 1, z = 3 the
        // projection would be false, which fails in the model although
        // some x exists there.
        hsh::HashMap<const Term_ *, const Term_ *> copy = model;
        if (m->substitute(phi, copy, marks, false) == m->false_term) throw Exception("bad model for formula");
    }
    VtsExistElim vts(&env, logger, phi, all, nullptr);
    return vts(values);
}

} // namespace existelim
} // namespace trux
