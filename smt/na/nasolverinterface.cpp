// Registration, backtracking, the check loop, evaluation, the linearised
// satisfiability check and lemma delivery of the non-linear solver.
#include "smt/na/nasolverinterface.h"

#include "smt/api/environment.h"
#include "smt/dpll/dpllsolver.h"
#include "smt/arith/lasolverinterface.h"
#include "smt/preprocessing/normalizer.h"
#include "smt/terms/termmanager.h"
#include "smt/terms/termnormalizer.h"
#include "smt/proof/proofmanager.h"
#include "smt/utils/logger.h"
#include "smt/utils/rusage.h"
#include "smt/utils/terminationtest.h"

#include <cstdio>
#include <typeinfo>

#include <sstream>

namespace trux {

// The LA model, or, once the linearised satisfiability check has accepted
// the problem, that environment's model.
class NaSolverInterface::NaModelEvaluator : public na::LinearModelEvaluator {
public:
    using LinearModelEvaluator::LinearModelEvaluator;
    void reset() override
    {
        LinearModelEvaluator::reset();
        satenv = nullptr;
    }
    bool get_model(const Term_ *t, QNumber &out) override
    {
        if (!satenv)
            return LinearModelEvaluator::get_model(t, out);
        const Term_ *v = satenv->get_model_value(t);
        return v && mgr->is_number(v->symbol, &out);
    }
    Environment *satenv = nullptr;
};

NaSolverInterface::NaSolverInterface(Configuration::Theory::Na *c, TermManager *mgr, LaSolverInterface *l)
    : TheorySolver(mgr), config(c), la(l), model_evaluator(new NaModelEvaluator(mgr, l)), axioms(mgr, model_evaluator),
      nta(c, mgr, logger, l, model_evaluator)
{
    normalizer.reset(new TermNormalizer(mgr));
    if (c->parent->parent->proof_generation)
        lemma_proofs = new na::ProofList();
    // The product-chain rules of the preprocessor, so that the products the
    // bound lemmas build are the ones the problem holds.
    Configuration rules;
    rules.preprocessor.simplification = 16;
    register_preprocessing_normalizations(&rules, normalizer.get(), nullptr);
}

na::ModelEvaluator *NaSolverInterface::evaluator() { return model_evaluator; }

size_t NaSolverInterface::evaluator_cache_size() const { return model_evaluator->cache_size(); }

void NaSolverInterface::drop_lemmas()
{
    lemmas.clear();
    if (lemma_proofs) {
        for (proof::Proof *p : *lemma_proofs)
            proof::release(p);
        lemma_proofs->clear();
    }
}

void NaSolverInterface::set_axioms_filter(na::AxiomsFilter *f)
{
    axioms_filter = f;
    axioms.set_axioms_filter(f);
    nta.set_axioms_filter(f);
}

void NaSolverInterface::set_logger(Logger *l)
{
    TheorySolver::set_logger(l);
    nta.set_logger(logger);
}

int NaSolverInterface::logger_verbosity() const { return logger ? logger->verbosity() : 0; }

NaSolverInterface::~NaSolverInterface()
{
    for (TheoryEq *e : eqs)
        e->destroy();
    delete satenv;
    drop_lemmas();
    delete lemma_proofs;
    delete interpolator;
    delete model_evaluator;
}

bool NaSolverInterface::is_times(const Term_ *t) const
{
    return t->symbol == term_manager->times_rat_symbol || t->symbol == term_manager->times_int_symbol;
}

bool NaSolverInterface::is_plus(const Term_ *t) const
{
    return t->symbol == term_manager->plus_rat_symbol || t->symbol == term_manager->plus_int_symbol;
}

bool NaSolverInterface::is_num(const Term_ *t, QNumber *q) const { return term_manager->is_number(t->symbol, q); }

// --- registration ------------------------------------------------------------

TheorySolver::TellResult NaSolverInterface::tell_atom(const Term_ *atom)
{
    if (update_relevant(atom, true) && logger->verbosity() >= 4)
        log(4, "NA") << "tell_atom: nonlinear multiplications found: [" << atom->id << "] " << atom->to_str()
                     << endlog;
    nta.tell_atom(atom);
    TellResult r;
    r.own = false;
    r.wants_values = true;
    return r;
}

void NaSolverInterface::retract_atom(const Term_ *atom)
{
    nta.retract_atom(atom);
    update_relevant(atom, false);
}

bool NaSolverInterface::update_relevant(const Term_ *atom, bool adding) { return update_relevant_mul(atom, adding); }

// Post-order walk of the atom's DAG, each distinct subterm once.
bool NaSolverInterface::update_relevant_mul(const Term_ *atom, bool adding)
{
    MulVisitor cb{false, this, adding, atom};
    TermVisitor<MulVisitor> walk(&cb, &walk_marks);
    walk.visit(atom, true);
    return cb.found;
}

int NaSolverInterface::MulVisitor::visit(const Term_ *u, bool preorder)
{
    if (preorder) return DESCEND;
    if (owner->is_times(u)) {
        const Term_ *x = u->children[0], *y = u->children[1];
        if (!owner->is_num(x) && !owner->is_num(y)) {
            found = true;
            auto it = owner->term_info.find(u);
            if (adding) {
                if (it == owner->term_info.end())
                    it = owner->term_info.insert(std::make_pair(u, TermInfo())).first;
                ++it->second.atoms[atom];
                owner->la->ensure_mapped(x);
                owner->la->ensure_mapped(y);
            } else if (it != owner->term_info.end()) {
                auto a = it->second.atoms.find(atom);
                if (a != it->second.atoms.end() && --a->second == 0)
                    it->second.atoms.erase(a);
                if (it->second.atoms.empty())
                    owner->term_info.erase(it);
            }
            update_var2monomial(u);
            return DESCEND;
        }
        update_var2monomial(u);
    } else if (owner->term_manager->get_tag(u->symbol) == SymbolTag::DIVIDE) {
        auto it = owner->div_terms.find(u);
        if (adding)
            ++owner->div_terms[u];
        else if (it != owner->div_terms.end() && --it->second == 0)
            owner->div_terms.erase(it);
    }
    if (!owner->term_info.empty()) {
        for (uint64_t i = 0; i < u->arity(); ++i) {
            auto it = owner->term_info.find(u->children[i]);
            if (it != owner->term_info.end())
                it->second.nested = true;
        }
    }
    return DESCEND;
}

const Term_ *NaSolverInterface::MulVisitor::remove_constant_factors(const Term_ *u)
{
    const Term_ *acc = owner->term_manager->make_number(1);
    std::vector<const Term_ *> stack{u};
    while (!stack.empty()) {
        const Term_ *t = stack.back();
        stack.pop_back();
        if (owner->is_times(t)) {
            stack.push_back(t->children[1]);
            stack.push_back(t->children[0]);
        } else if (!owner->is_num(t)) {
            acc = owner->term_manager->make_times(acc, t);
        }
    }
    return acc;
}

void NaSolverInterface::MulVisitor::update_var2monomial(const Term_ *u)
{
    // Every leaf of the constant-free monomial counts it once per
    // occurrence.
    const Term_ *m = remove_constant_factors(u);
    std::vector<const Term_ *> stack{m};
    while (!stack.empty()) {
        const Term_ *v = stack.back();
        stack.pop_back();
        if (owner->is_times(v)) {
            stack.push_back(v->children[1]);
            stack.push_back(v->children[0]);
            continue;
        }
        if (owner->is_num(v)) continue;
        if (adding) {
            ++owner->var2monomial[v][m];
            continue;
        }
        auto it = owner->var2monomial.find(v);
        if (it == owner->var2monomial.end())
            continue;
        auto c = it->second.find(m);
        if (c != it->second.end() && --c->second == 0)
            it->second.erase(c);
        if (it->second.empty())
            owner->var2monomial.erase(it);
    }
}

bool NaSolverInterface::is_alien(const Term_ *t)
{
    switch (term_manager->get_tag(t->symbol)) {
    case SymbolTag::DIVIDE:
    case SymbolTag::EXP:
    case SymbolTag::SIN:
    case SymbolTag::LOG:
        return false;
    default:
        return true;
    }
}

// --- trail -------------------------------------------------------------------

bool NaSolverInterface::assume(TheoryLit l)
{
    trail.push_back(l);
    return true;
}

bool NaSolverInterface::assume(TheoryEq *e)
{
    const Type *t = e->lhs->symbol->get_output_type();
    if (t == term_manager->real_type || t == term_manager->int_type)
        eqs.push_back(e->new_copy());
    return true;
}

void NaSolverInterface::new_decision_level()
{
    abstract_model_built = false;
    levels.emplace_back(trail.size(), eqs.size());
}

void NaSolverInterface::cancel_until(int level)
{
    while (levels.size() > static_cast<size_t>(static_cast<unsigned>(level))) {
        auto [t, e] = levels.back();
        trail.resize(t);
        while (eqs.size() > e) {
            eqs.back()->destroy();
            eqs.pop_back();
        }
        levels.pop_back();
    }
}

// --- evaluation --------------------------------------------------------------

bool NaSolverInterface::get_value(const Term_ *t, QNumber &out, bool exact)
{
    eval_stack.clear();
    eval_stack.push_back(t);
    while (!eval_stack.empty()) {
        const Term_ *u = eval_stack.back();
        if (value_cache.count(u)) {
            eval_stack.pop_back();
            continue;
        }
        QNumber q;
        bool times = is_times(u);
        if (times && !exact && model_evaluator->get_model(u, q)) {
            value_cache[u] = q;
            eval_stack.pop_back();
            continue;
        }
        if (times || is_plus(u)) {
            auto a = value_cache.find(u->children[0]);
            auto b = value_cache.find(u->children[1]);
            if (a != value_cache.end() && b != value_cache.end()) {
                value_cache[u] = times ? a->second * b->second : a->second + b->second;
                eval_stack.pop_back();
                continue;
            }
            // The first argument is pushed first, so the second one is
            // evaluated first.
            if (a == value_cache.end())
                eval_stack.push_back(u->children[0]);
            if (b == value_cache.end())
                eval_stack.push_back(u->children[1]);
            continue;
        }
        if (!model_evaluator->get_model(u, q)) {
            eval_stack.clear();
            return false;
        }
        value_cache[u] = q;
        eval_stack.pop_back();
    }
    out = value_cache[t];
    return true;
}

bool NaSolverInterface::is_conflict(const Term_ *t)
{
    auto it = term_info.find(t);
    if (it == term_info.end())
        return false;
    bool violated = false;
    for (const auto &ac : it->second.atoms) {
        const Term_ *atom = ac.first;
        auto p = atom_polarity.find(atom);
        bool pol = p != atom_polarity.end() && p->second;
        SymbolTag::tag tag = term_manager->get_tag(atom->symbol);
        if (tag == SymbolTag::LEQ || tag == SymbolTag::EQ) {
            QNumber l, r;
            if (!get_value(atom->children[0], l, true) || !get_value(atom->children[1], r, true))
                continue;
            bool truth = tag == SymbolTag::EQ ? l == r : l <= r;
            if (truth != pol) {
                violated = true;
                break;
            }
            continue;
        }
        violated = true;
        break;
    }
    if (!violated)
        return false;
    QNumber vx, vy, vt;
    if (!get_value(t->children[0], vx, true) || !get_value(t->children[1], vy, true) ||
        !model_evaluator->get_model(t, vt))
        return true;
    return vx * vy != vt;
}

// --- the check ---------------------------------------------------------------

bool NaSolverInterface::check(bool approx)
{
    if (approx)
        return true;
    // Model values come from the linearized problem only when this check
    // accepts its model: a check that returns early (no products left after
    // a pop, pending linear lemmas) leaves the linear solver's model (an x
    // of x*y = 6 kept its value 11/2 there after the pop, against x > 20).
    satenv_model = false;
    if (!abstract_model_built)
        return true;
    const bool trans = nta.needed();
    if (term_info.empty() && !trans)
        return true;
    if (la->has_lemmas()) {
        log(2, "NA") << "linear lemmas pending, skipping non-linear check" << endlog;
        return true;
    }
    ++axiom_check_count;
    log(2, "NA") << "checking " << term_info.size() << " non-linear multiplications" << endlog;
    la->build_model();
    model_evaluator->reset();
    value_cache.clear();
    conflicts.clear();
    atom_polarity.clear();
    const bool trace = logger_verbosity() >= 4;
    for (const TheoryLit &l : trail) {
        atom_polarity[l.atom()] = !l.negated();
        if (trace) {
            if (l.negated())
                log(4, "NA") << "constraint: (not " << l.atom()->to_str() << ")" << endlog;
            else
                log(4, "NA") << "constraint: " << l.atom()->to_str() << endlog;
        }
    }
    for (const auto &e : term_info) {
        // The exact values of the products and their atoms grow with the
        // refinement to numbers of a great many digits, whose arithmetic
        // is slow: the time limit is polled before each product.
        if (overrides_poll(termination_test))
            (*termination_test)();
        if (is_conflict(e.first)) {
            log(3, "NA") << " conflict on [" << e.first->id << "] " << e.first->to_str() << endlog;
            conflicts.insert(e.first);
        }
    }
    bool no_conflict = conflicts.empty();
    if (no_conflict)
        log(2, "NA") << "no conflict found!" << endlog;
    // A real model near the linear one, confirmed with its factors pinned.
    // Not tried when every product is over the integers: the refinement
    // decides those quickly, and a check ended by a repaired point lacks
    // the lemmas the refinement would have learnt on the way to its own
    // model, which the next incremental check then misses (a second check
    // that took 0.02 s refined past its time limit). The repaired point
    // knows nothing of exp, sin and pi, so it is not tried with them.
    bool sat = false;
    bool all_int = true;
    for (const auto &e : term_info)
        all_int = all_int && e.first->symbol->get_output_type() == term_manager->int_type;
    if (!no_conflict && !trans && config->sat_check_enabled && !all_int) {
        hsh::HashMap<const Term_ *, QNumber> pins;
        std::vector<const Term_ *> free;
        std::vector<std::vector<const Term_ *>> open;
        // The search may spend a fixed allowance of evaluations of
        // candidate points and about a tenth of an allowance per check
        // after it, so that problems the refinement decides quickly stay
        // quick. The budget counts evaluations, not time: the same
        // problem takes the same steps in any build and on any machine
        // (a time budget skipped the repair in a slower build and left the
        // refinement chasing a model it never reached).
        ++repair_checks;
        if (repair_evaluations <= repair_first_evaluations + repair_check_evaluations * repair_checks) {
            repair_model(pins, free, open);
            sat = !pins.empty() && check_pinned(pins, free, open);
        }
    }
    // The initial axioms of the conflicting products, then the linearised
    // satisfiability check, then the other lemma families.
    const bool initial = !sat && add_lemmas(0, conflicts);
    value_cache.clear();
    // With exp, sin or pi present the linearised check is not run: it knows
    // nothing of them, and each of its successes dropped the product lemmas
    // of the check, so that (>= x 1.0) with (< (* (exp x) (exp x)) 7.0)
    // refined the transcendental terms for ever and never the product.
    if (sat || no_conflict) {
    } else if (initial) {
        if (!trans && sat_check_allowed && term_info.size() <= 899)
            sat = check_sat();
    } else {
        sat = !trans && check_sat();
        if (!sat) {
            value_cache.clear();
            if (!add_lemmas(1, conflicts))
                add_lemmas(2, conflicts);
            if (config->tangent_lemmas_enabled && !lemma_proofs)
                add_factored_tangent_lemmas();
            if (config->nta_eager)
                nta.check(false, trail, lemmas, lemma_proofs);
        }
    }
    if (sat) {
        satenv_model = true;
        sat_check_allowed = !trans;
        model_evaluator->satenv = satenv;
        drop_lemmas();
    }
    if (sat || no_conflict) {
        // The transcendental terms decide: lemmas, a confirmed model, or,
        // when neither, unknown (a model it could not confirm is no answer:
        // taken as one, (> x 6.42) (< x 6.52) (< (sin x) 0.126) was sat).
        if (trans && nta.check(true, trail, lemmas, lemma_proofs) == na::NtaSolver::Result::UNKNOWN)
            throw error("unknown (no new lemma discovered)");
        return true;
    }
    if (lemmas.empty())
        throw error("unknown (no new lemma discovered)");
    return true;
}

const Term_ *NaSolverInterface::make_proxy(const Term_ *t, const char *prefix)
{
    std::string name = std::string(".") + prefix + std::to_string(t->id);
    return term_manager->make_constant(term_manager->make_symbol(name, t->symbol->get_output_type()));
}

bool NaSolverInterface::check_sat()
{
    if (!config->sat_check_enabled)
        return false;
    const double start = get_cpu_time_sec();
    struct AddTime {
        double &acc;
        double start;
        ~AddTime() { acc += get_cpu_time_sec() - start; }
    } add_time{sat_check_time, start};
    ++sat_check_count;
    sat_check_allowed = false;
    if (satenv)
        satenv->reset_assertions();
    else
        init_satenv();
    satenv->set_termination_test(termination_test);
    TermManager *m = term_manager;
    TermManager::TermMap subst;
    std::vector<const Term_ *> extra;
    const Term_ *zero = m->make_number(0), *one = m->make_number(1), *mone = m->make_number(-1);
    for (const auto &e : term_info) {
        // As in the search for conflicts, before each product.
        if (overrides_poll(termination_test))
            (*termination_test)();
        const Term_ *t = e.first;
        const Term_ *x = t->children[0], *y = t->children[1];
        const Term_ *p = make_proxy(t, "{na-fmul}");
        subst[t] = p;
        QNumber vx, vy;
        if (!get_value(x, vx, true) || !get_value(y, vy, true)) {
            log(2, "NA") << "check_sat: failure to get model value for [" << t->id << "] " << t->to_str()
                         << endlog;
            return false;
        }
        auto special = [](const QNumber &q) { return q == QNumber(0L) || q == QNumber(1L) || q == QNumber(-1L); };
        auto implies = [&](const Term_ *a, const Term_ *b) { return m->make_or(m->make_not(a), b); };
        bool two = x != y;
        // The value a factor may be fixed to besides 0, 1 and -1: its model
        // value.
        auto candidates = [&](const QNumber &v) {
            std::vector<QNumber> out;
            if (!special(v))
                out.push_back(v);
            return out;
        };
        std::vector<QNumber> cx = candidates(vx), cy = two ? candidates(vy) : std::vector<QNumber>();
        for (const QNumber &q : cx)
            extra.push_back(implies(m->make_equal(x, m->make_number(q)), m->make_equal(p, m->make_times(m->make_number(q), y))));
        for (const QNumber &q : cy)
            extra.push_back(implies(m->make_equal(y, m->make_number(q)), m->make_equal(p, m->make_times(m->make_number(q), x))));
        extra.push_back(implies(m->make_equal(x, zero), m->make_equal(p, zero)));
        extra.push_back(implies(m->make_equal(x, one), m->make_equal(p, y)));
        extra.push_back(implies(m->make_equal(x, mone), m->make_equal(p, m->make_times(mone, y))));
        if (two) {
            extra.push_back(implies(m->make_equal(y, zero), m->make_equal(p, zero)));
            extra.push_back(implies(m->make_equal(y, one), m->make_equal(p, x)));
            extra.push_back(implies(m->make_equal(y, mone), m->make_equal(p, m->make_times(mone, x))));
        }
        const Term_ *split = m->make_or(m->make_or(m->make_equal(x, zero), m->make_equal(x, one)), m->make_equal(x, mone));
        for (const QNumber &q : cx)
            split = m->make_or(split, m->make_equal(x, m->make_number(q)));
        if (two) {
            split = m->make_or(split, m->make_equal(y, zero));
            split = m->make_or(split, m->make_equal(y, one));
            split = m->make_or(split, m->make_equal(y, mone));
            for (const QNumber &q : cy)
                split = m->make_or(split, m->make_equal(y, m->make_number(q)));
        }
        extra.push_back(split);
    }
    int r = run_satenv(subst, extra);
    log(2, "NA") << "check_sat: " << (r == 1 ? "ok!" : "fail") << endlog;
    return r == 1;
}

// The satisfiability environment of the linearised problem: models on,
// no top-level propagation (the trail's literals are asserted as they
// are), and no non-linear theory of its own.
void NaSolverInterface::init_satenv()
{
    Configuration c;
    c.model_generation = true;
    c.preprocessor.toplevel_propagation = false;
    c.theory.na.enabled = false;
    Environment *e = create_environment(&c, term_manager);
    delete satenv;
    satenv = e;
}

Environment *NaSolverInterface::create_environment(const Configuration *c, TermManager *m) const
{
    return new Environment(c, m, true);
}

int NaSolverInterface::run_satenv(TermManager::TermMap &subst, const std::vector<const Term_ *> &extra)
{
    TermManager *m = term_manager;
    for (const auto &d : div_terms)
        subst[d.first] = make_proxy(d.first, "{na-fdiv}");
    std::vector<bool> marks;
    auto apply = [&](const Term_ *f) {
        TermManager::TermMap local = subst;
        return m->substitute(f, local, marks, false);
    };
    // The literals of inequalities that only theory lemmas brought in are
    // left out: their signs were fixed by the search on the linear
    // abstraction (tangent planes around the last model point, splits of
    // equalities), so keeping them would confine the search to a cell
    // around that point, where often no solution with a pinned factor
    // lies. The lemmas are valid clauses of arithmetic, so a model with
    // exact products satisfies them whatever their atoms' values; every
    // atom of the problem and of the assumptions keeps its sign, and so
    // does every true equality (see keeps_in_sat_check).
    hsh::HashSet<int> assumed;
    if (dpll) {
        for (dpll::Lit a : dpll->get_assumptions())
            assumed.insert(dpll::var(a));
    }
    size_t left_out = 0;
    for (const TheoryLit &l : trail) {
        if (!keeps_in_sat_check(l, assumed)) {
            ++left_out;
            continue;
        }
        satenv->assert_formula(apply(l.negated() ? m->make_not(l.atom()) : l.atom()));
    }
    if (left_out)
        log(2, "NA") << "check_sat: " << left_out << " lemma literals left out" << endlog;
    for (TheoryEq *e : eqs)
        satenv->assert_formula(apply(m->make_equal(e->lhs, e->rhs)));
    for (const Term_ *f : extra)
        satenv->assert_formula(apply(f));
    add_goal_to_satenv();
    return satenv->check_with_assumptions({});
}

// --- lemma delivery, models, statistics --------------------------------------------

bool NaSolverInterface::keeps_in_sat_check(TheoryLit lit, const hsh::HashSet<int> &assumed,
                                           bool all_equalities) const
{
    // True equalities stay: the model of the other theories (the classes
    // of equal terms) is built from their values on the trail. A false
    // equality merges nothing, and those of the tangent lemmas (t = a * y,
    // false for every earlier tangent point a) all pass through the origin:
    // kept, they would shut the search out of the point where every factor
    // is 0, the first one it tries. They stay too while arithmetic shares
    // terms with another theory, whose model may rest on two of them
    // being different (f(a) != f(b) with a != b from a congruence lemma).
    const Term_ *atom = lit.atom();
    if (term_manager->get_tag(atom->symbol) == SymbolTag::EQ &&
        (all_equalities || !lit.negated() || !la->interface_terms().empty()))
        return true;
    return !from_lemmas_only(atom, assumed);
}

bool NaSolverInterface::from_lemmas_only(const Term_ *atom, const hsh::HashSet<int> &assumed) const
{
    if (!dpll)
        return false;
    const int v = dpll->proxy_for_term(atom);
    return v >= 0 && dpll->is_lemma_var(v) && !dpll->is_problem_var(v) && assumed.count(v) == 0;
}

TheorySolver::LemmaResult NaSolverInterface::get_lemma(std::vector<TheoryLit> &out)
{
    out = std::move(lemmas.back());
    lemmas.pop_back();
    if (axioms_listener)
        (*axioms_listener)(out);
    LemmaResult r;
    r.flags = config->permanent_lemmas ? 3 : 19;
    return r;
}

const Term_ *NaSolverInterface::get_model_value(const Term_ *t)
{
    if (nta.needed())
        throw Exception("unimplemented: model generation with transcendental functions");
    if (!satenv_model || !satenv)
        return nullptr;
    return satenv->get_model_value(t);
}

const Term_ *NaSolverInterface::get_approximate_value(const Term_ *)
{
    if (nta.needed())
        throw Exception("unimplemented: model generation with transcendental functions");
    return nullptr;
}

proof::Proof *NaSolverInterface::get_lemma_proof(void *)
{
    if (!lemma_proofs || lemma_proofs->empty())
        return nullptr;
    proof::Proof *p = lemma_proofs->back();
    lemma_proofs->pop_back();
    return p;
}

ExternalProof *NaSolverInterface::get_external_proof(ProofManager *m, proof::Proof *p)
{
    auto *np = dynamic_cast<na::NaProof *>(p);
    if (!np)
        return nullptr;
    std::vector<ExternalProof *> kids;
    for (const TheoryLit &l : np->clause)
        kids.push_back(m->get_term_proof(l.negated() ? term_manager->make_not(l.atom()) : l.atom()));
    return m->new_ExternalProof(np->get_external_name(), kids);
}

const Term_ *NaSolverInterface::get_theory_interpolant(itp::TheoryAtomClassifier *c, proof::Proof *p)
{
    if (!interpolator)
        interpolator = new na::Interpolator(term_manager);
    auto *np = dynamic_cast<na::NaProof *>(p);
    if (!np)
        throw na::Interpolator::error(std::string("unknown proof type: ") + (p ? typeid(*p).name() : "null"));
    return interpolator->get_interpolant(c, np);
}

std::vector<std::pair<std::string, std::string>> NaSolverInterface::get_stats() const
{
    auto time = [](double t) {
        char buf[64];
        snprintf(buf, sizeof buf, "%.3f", t);
        return std::string(buf);
    };
    std::vector<std::pair<std::string, std::string>> r = {
        {"num_nonlinear_multiplications", std::to_string(term_info.size())},
        {"num_axiom_checks", std::to_string(axiom_check_count)}};
    for (auto &p : axioms.get_stats())
        r.push_back(std::move(p));
    r.emplace_back("num_sat_checks", std::to_string(sat_check_count));
    r.emplace_back("axiom_check_time", time(axiom_check_time));
    r.emplace_back("sat_check_time", time(sat_check_time));
    if (nta.needed())
        for (auto &p : nta.get_stats())
            r.push_back(std::move(p));
    return r;
}

} // namespace trux
