// The elimination driver: cube enumeration with a solver environment that
// shares the caller's term manager, projection of each cube, and the
// redundancy removal of results.
#include "smt/existelim/existelim.h"

#include "smt/api/environment.h"
#include "smt/existelim/fmelim.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"
#include "smt/utils/exception.h"
#include "smt/utils/logger.h"

#include <memory>

namespace trux {
namespace existelim {

namespace {

bool is_arith_type(const TermManager *m, const Type *t) { return t == m->real_type || t == m->int_type; }

bool is_connective(const TermManager *m, const Term_ *t)
{
    switch (m->get_tag(t->symbol)) {
    case SymbolTag::AND:
    case SymbolTag::OR:
    case SymbolTag::NOT:
    case SymbolTag::IFF:
        return true;
    default:
        return false;
    }
}

// The atoms of the Boolean structure (each once, in first-visit order) and
// the constants of the formula.
void collect(const TermManager *m, const Term_ *f, std::vector<const Term_ *> &atoms,
             std::vector<const Term_ *> &constants)
{
    hsh::HashSet<const Term_ *> seen;
    std::vector<std::pair<const Term_ *, bool>> stack{{f, true}};
    while (!stack.empty()) {
        auto [t, boolean] = stack.back();
        stack.pop_back();
        if (!seen.insert(t).second)
            continue;
        bool conn = boolean && is_connective(m, t);
        if (boolean && !conn && t != m->true_term && t != m->false_term)
            atoms.push_back(t);
        if (m->is_constant(t->symbol) && !m->is_number(t->symbol) && is_arith_type(m, t->symbol->get_output_type()))
            constants.push_back(t);
        for (uint64_t i = t->arity(); i-- > 0;)
            stack.emplace_back(t->children[i], conn);
    }
}

bool contains_any(const Term_ *t, const hsh::HashSet<const Term_ *> &vars)
{
    std::vector<const Term_ *> stack{t};
    hsh::HashSet<const Term_ *> seen;
    while (!stack.empty()) {
        const Term_ *u = stack.back();
        stack.pop_back();
        if (!seen.insert(u).second)
            continue;
        if (vars.count(u))
            return true;
        for (uint64_t i = 0; i < u->arity(); ++i)
            stack.push_back(u->children[i]);
    }
    return false;
}

std::unique_ptr<Environment> make_env(TermManager *mgr)
{
    Configuration c;
    c.model_generation = true;
    c.preprocessor.toplevel_propagation = false;
    return std::make_unique<Environment>(&c, mgr, false);
}

// Projects the cube of the model over the atoms; arithmetic atoms become
// constraints, the others stay literals (they may not mention V).
const Term_ *project_cube(TermManager *m, const std::vector<const Term_ *> &atoms,
                          const std::vector<bool> &values, const std::vector<const Term_ *> &vars,
                          const hsh::HashSet<const Term_ *> &varset, const ValueMap *model)
{
    std::vector<LinCons> cons;
    const Term_ *cube = m->true_term;
    for (size_t i = 0; i < atoms.size(); ++i) {
        LinCons c;
        if (literal_constraint(m, atoms[i], !values[i], c)) {
            for (const auto &vc : c.coeffs)
                if (vc.first->arity() > 0 && contains_any(vc.first, varset))
                    throw Exception("quantifier elimination: non-linear term " + vc.first->to_str());
            cons.push_back(std::move(c));
            continue;
        }
        if (contains_any(atoms[i], varset))
            throw Exception("quantifier elimination: unsupported atom " + atoms[i]->to_str());
        cube = m->make_and(cube, values[i] ? atoms[i] : m->make_not(atoms[i]));
    }
    project(cons, vars, model);
    for (const LinCons &c : cons)
        cube = m->make_and(cube, constraint_term(m, c));
    return cube;
}

// Replaces every arithmetic if-then-else term of f by a fresh constant k
// (of the term's sort), conjoined with its definition (c -> k = a) and
// (not c -> k = b); the fresh constants go to the end of fresh. Every cube
// of the result makes one definition an equality, so eliminating k over
// the reals is exact whatever its sort.
const Term_ *lift_ites(TermManager *m, const Term_ *f, std::vector<const Term_ *> &fresh)
{
    hsh::HashMap<const Term_ *, const Term_ *> done;
    const Term_ *defs = m->true_term;
    std::vector<std::pair<const Term_ *, bool>> stack{{f, false}};
    while (!stack.empty()) {
        auto [t, expanded] = stack.back();
        if (done.count(t)) {
            stack.pop_back();
            continue;
        }
        if (!expanded) {
            stack.back().second = true;
            for (uint64_t i = 0; i < t->arity(); ++i)
                if (!done.count(t->children[i]))
                    stack.emplace_back(t->children[i], false);
            continue;
        }
        stack.pop_back();
        std::vector<const Term_ *> args;
        bool changed = false;
        for (uint64_t i = 0; i < t->arity(); ++i) {
            args.push_back(done[t->children[i]]);
            changed = changed || args.back() != t->children[i];
        }
        const Term_ *u = changed ? m->make_term(t->symbol, args) : t;
        if (u->arity() == 3 && m->is_term_ite(u->symbol) && is_arith_type(m, u->symbol->get_output_type())) {
            const Term_ *k = m->make_constant(m->make_unique_symbol(".qe_ite", u->symbol->get_output_type()));
            const Term_ *c = u->children[0];
            defs = m->make_and(defs, m->make_and(m->make_or(m->make_not(c), m->make_equal(k, u->children[1])),
                                                 m->make_or(c, m->make_equal(k, u->children[2]))));
            fresh.push_back(k);
            u = k;
        }
        done[t] = u;
    }
    return fresh.empty() ? f : m->make_and(done[f], defs);
}

void check_vars(const TermManager *m, const std::vector<const Term_ *> &vars)
{
    for (const Term_ *v : vars) {
        if (v->symbol->get_output_type() != m->real_type)
            throw Exception("quantifier elimination: only real variables can be eliminated: " + v->to_str());
    }
}

} // namespace

const Term_ *exist_elim(TermManager *m, Logger *logger, const Term_ *phi, std::vector<const Term_ *> vars,
                        ExistElimAlgorithm algorithm, ExistElimOptions options)
{
    if (algorithm != FM && algorithm != VTS)
        throw Exception("unknown algorithm!");
    check_vars(m, vars);
    if (phi == m->true_term || phi == m->false_term)
        return phi;
    // If-then-else terms become constants that are eliminated too.
    std::vector<const Term_ *> fresh;
    phi = lift_ites(m, phi, fresh);
    vars.insert(vars.end(), fresh.begin(), fresh.end());
    hsh::HashSet<const Term_ *> varset;
    for (const Term_ *v : vars)
        varset.insert(v);
    std::vector<const Term_ *> atoms, constants;
    collect(m, phi, atoms, constants);
    // Split every arithmetic equality over V: a cube that falsifies it also
    // says on which side the difference lies.
    const Term_ *f = phi;
    size_t n = atoms.size();
    for (size_t i = 0; i < n; ++i) {
        const Term_ *a = atoms[i];
        if (m->get_tag(a->symbol) != SymbolTag::EQ || !is_arith_type(m, a->children[0]->symbol->get_output_type()) ||
            !contains_any(a, varset))
            continue;
        const Term_ *l = a->children[0], *r = a->children[1];
        const Term_ *lr = m->make_leq(r, l), *rl = m->make_leq(l, r);
        f = m->make_and(f, m->make_or(a, m->make_or(m->make_not(lr), m->make_not(rl))));
        atoms.push_back(lr);
        atoms.push_back(rl);
    }
    std::unique_ptr<Environment> env = make_env(m);
    env->assert_formula(f);
    const Term_ *result = m->false_term;
    int models = 0;
    for (;;) {
        int r = env->check();
        if (r == 0)
            break;
        if (r != 1)
            throw Exception("quantifier elimination: the enumeration check was not decided");
        ValueMap model;
        for (const Term_ *c : constants) {
            const Term_ *v = env->get_model_value(c);
            QNumber q;
            if (!v || !m->is_number(v->symbol, &q))
                throw Exception("quantifier elimination: no model value for " + c->to_str());
            model[c] = q;
        }
        std::vector<bool> values;
        for (const Term_ *a : atoms) {
            LinCons c;
            if (literal_constraint(m, a, false, c)) {
                for (const auto &vc : c.coeffs)
                    if (!model.count(vc.first)) {
                        const Term_ *v = env->get_model_value(vc.first);
                        QNumber q;
                        if (!v || !m->is_number(v->symbol, &q))
                            throw Exception("quantifier elimination: no model value for " + vc.first->to_str());
                        model[vc.first] = q;
                    }
                values.push_back(c.holds(model));
            } else {
                values.push_back(env->get_model_value(a) == m->true_term);
            }
        }
        const Term_ *cube = project_cube(m, atoms, values, vars, varset, algorithm == VTS ? &model : nullptr);
        if (logger && logger->verbosity() >= 4)
            (*logger)("EXISTELIM") << loglevel(4) << "; projecting model: " << models + 1 << "..." << endlog;
        result = m->make_or(result, cube);
        ++models;
        if (result == m->true_term || (options.max_models > 0 && models >= options.max_models))
            break;
        env->assert_formula(m->make_not(cube));
    }
    if (options.remove_redundant_constraints)
        result = FormulaSimplifier(m, logger)(result);
    return result;
}

namespace {
const Term_ *project_model(TermManager *m, const Term_ *phi, const std::vector<const Term_ *> &vars,
                           const hsh::HashMap<const Term_ *, const Term_ *> &model);
} // namespace

const Term_ *exist_elim_model(TermManager *m, Logger *, const Term_ *phi,
                              const std::vector<const Term_ *> &vars,
                              const hsh::HashMap<const Term_ *, const Term_ *> &model)
{
    check_vars(m, vars);
    std::vector<const Term_ *> fresh;
    const Term_ *lifted = lift_ites(m, phi, fresh);
    if (!fresh.empty()) {
        // The constants of the if-then-else terms take their values from a
        // check of the formula at the model; they are eliminated too.
        std::unique_ptr<Environment> env = make_env(m);
        env->assert_formula(lifted);
        for (const auto &[c, v] : model) {
            if (!m->is_constant(c->symbol) || m->is_number(c->symbol))
                continue;
            env->assert_formula(c->symbol->get_output_type() == m->bool_type ? m->make_iff(c, v) : m->make_equal(c, v));
        }
        if (env->check() != 1)
            throw Exception("bad model for formula");
        hsh::HashMap<const Term_ *, const Term_ *> extended = model;
        for (const Term_ *k : fresh)
            extended[k] = env->get_model_value(k);
        std::vector<const Term_ *> all = vars;
        all.insert(all.end(), fresh.begin(), fresh.end());
        return project_model(m, lifted, all, extended);
    }
    return project_model(m, phi, vars, model);
}

namespace {

const Term_ *project_model(TermManager *m, const Term_ *phi, const std::vector<const Term_ *> &vars,
                           const hsh::HashMap<const Term_ *, const Term_ *> &model)
{
    hsh::HashSet<const Term_ *> varset;
    for (const Term_ *v : vars)
        varset.insert(v);
    std::vector<const Term_ *> atoms, constants;
    collect(m, phi, atoms, constants);
    ValueMap values;
    for (const Term_ *c : constants) {
        auto it = model.find(c);
        QNumber q;
        if (it == model.end() || !m->is_number(it->second->symbol, &q))
            throw Exception("bad model for formula");
        values[c] = q;
    }
    // Truth of every atom, then of the formula, in the model.
    hsh::HashMap<const Term_ *, bool> truth;
    std::vector<bool> vals;
    for (const Term_ *a : atoms) {
        LinCons c;
        bool v;
        if (literal_constraint(m, a, false, c)) {
            for (const auto &vc : c.coeffs)
                if (!values.count(vc.first))
                    throw Exception("bad model for formula");
            v = c.holds(values);
        } else {
            auto it = model.find(a);
            if (it == model.end())
                throw Exception("bad model for formula");
            v = it->second == m->true_term;
        }
        truth[a] = v;
        vals.push_back(v);
    }
    std::vector<std::pair<const Term_ *, bool>> stack{{phi, false}};
    while (!stack.empty()) {
        auto [t, done] = stack.back();
        stack.pop_back();
        if (truth.count(t))
            continue;
        if (t == m->true_term || t == m->false_term) {
            truth[t] = t == m->true_term;
            continue;
        }
        if (!done) {
            stack.emplace_back(t, true);
            for (uint64_t i = 0; i < t->arity(); ++i)
                stack.emplace_back(t->children[i], false);
            continue;
        }
        switch (m->get_tag(t->symbol)) {
        case SymbolTag::NOT:
            truth[t] = !truth[t->children[0]];
            break;
        case SymbolTag::AND:
            truth[t] = truth[t->children[0]] && truth[t->children[1]];
            break;
        case SymbolTag::OR:
            truth[t] = truth[t->children[0]] || truth[t->children[1]];
            break;
        default:
            truth[t] = truth[t->children[0]] == truth[t->children[1]];
            break;
        }
    }
    if (!truth[phi])
        throw Exception("bad model for formula");
    return project_cube(m, atoms, vals, vars, varset, &values);
}

} // namespace

// --- redundancy removal ---------------------------------------------------------

namespace {

void flatten(const TermManager *m, const Term_ *t, SymbolTag::tag tag, std::vector<const Term_ *> &out)
{
    std::vector<const Term_ *> stack{t};
    while (!stack.empty()) {
        const Term_ *u = stack.back();
        stack.pop_back();
        if (m->get_tag(u->symbol) == tag) {
            stack.push_back(u->children[1]);
            stack.push_back(u->children[0]);
        } else {
            out.push_back(u);
        }
    }
}

const Term_ *join(TermManager *m, const std::vector<const Term_ *> &ts, bool conj, size_t skip = SIZE_MAX)
{
    const Term_ *r = conj ? m->true_term : m->false_term;
    for (size_t i = 0; i < ts.size(); ++i)
        if (i != skip)
            r = conj ? m->make_and(r, ts[i]) : m->make_or(r, ts[i]);
    return r;
}

} // namespace

const Term_ *FormulaSimplifier::operator()(const Term_ *formula)
{
    std::unique_ptr<Environment> env = make_env(mgr);
    auto unsat = [&](const Term_ *f) {
        env->reset_assertions();
        env->assert_formula(f);
        return env->check() == 0;
    };
    std::vector<const Term_ *> disj;
    flatten(mgr, formula, SymbolTag::OR, disj);
    for (const Term_ *&d : disj) {
        std::vector<const Term_ *> lits;
        flatten(mgr, d, SymbolTag::AND, lits);
        for (size_t i = 0; i < lits.size();) {
            if (unsat(mgr->make_and(join(mgr, lits, true, i), mgr->make_not(lits[i]))))
                lits.erase(lits.begin() + static_cast<long>(i));
            else
                ++i;
        }
        d = join(mgr, lits, true);
    }
    for (size_t i = 0; i < disj.size();) {
        if (disj.size() > 1 && unsat(mgr->make_and(disj[i], mgr->make_not(join(mgr, disj, false, i)))))
            disj.erase(disj.begin() + static_cast<long>(i));
        else
            ++i;
    }
    (void)logger;
    return join(mgr, disj, false);
}

} // namespace existelim
} // namespace trux
