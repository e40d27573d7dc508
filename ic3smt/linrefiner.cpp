// Linearization refinement loop: an abstract counterexample of length k is
// checked on the unrolling of the linearized system in a fresh solver
// environment. While that formula is satisfiable the multiplication refiner
// compares the model's values of the abstract products with the real ones
// and asserts lemmas, each under a label; an unsatisfiable formula proves
// the counterexample spurious and the lemmas of its unsat core become
// constraints of the abstract model. A model with correct products (or one
// found by the search along the multiplication lines) is a real
// counterexample.
#include "ic3smt/linearization.h"
#include "ic3smt/ic3log.h"

#include "ic3smt/linutils.h"
#include "ic3smt/modelmanager.h"
#include "ic3smt/optionsmanager.h"
#include "ic3smt/transitionsystem.h"
#include "ic3smt/unroller.h"
#include "smt/api/environment.h"
#include "smt/preprocessing/modelstore.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"
#include "base/Sort.h"

#include <algorithm>
#include <set>

namespace trux::ic3 {

namespace {

bool term_id_lt(const Term_ *a, const Term_ *b) { return a->id < b->id; }

[[noreturn]] void fail(const std::string &msg) { throw Prover::error(msg, -1); }

} // namespace

LinearizationRefiner::LinearizationRefiner(Logger *logger, LinearizationAbstractor *abs, ModelManager *abstract_model,
                                           OptionsManager *opts)
    : logger(logger), abstractor(abs), model_manager(abstract_model), options(opts), term_manager(abstract_model->term_manager()),
      unroller(new Unroller(abstract_model)), nra_refiner(logger, opts, this), nta_refiner(logger, opts, this)
{
}

LinearizationRefiner::~LinearizationRefiner()
{
    // The held models go before the environments, which go before their
    // configuration.
    take_model(refine_model, nullptr);
    take_model(sat_model, nullptr);
    refine_env.reset();
    sat_env.reset();
}

void LinearizationRefiner::take_model(ModelStore *&slot, Environment *env)
{
    if (slot) slot->unref();
    slot = env ? env->get_model_store() : nullptr;
    if (slot) slot->ref();
}

void LinearizationRefiner::init()
{
    cur_cache.clear();
    input_cache.clear();
    cex_trace.clear();
    bool_assignment.clear();
    reduced_assignment.clear();
    simple_bounds.clear();
    var_bounds.clear();
    bound_links.clear();
    linear_equalities_seen.clear();
    init_lemmas_in_model.clear();
    trans_lemmas_in_model.clear();
    init_lemmas_in_model_order.clear();
    trans_lemmas_in_model_order.clear();
    asserted_lemmas.clear();
    lemma_labels.clear();
    lemmas.clear();
    init_lemmas.clear();
    trans_lemmas.clear();
    prop = nullptr;
    refine_formula = nullptr;
}

const Term_ *LinearizationRefiner::lin_init_relation() const { return abstractor->abstract_system()->init; }

const Term_ *LinearizationRefiner::lin_trans_relation() const { return abstractor->abstract_system()->trans; }

static bool active(const LinearizationAbstractor *a)
{
    return (a->concrete_model()->features() & (FEAT_NONLINEAR | FEAT_TRANSCENDENTAL)) != 0;
}

const Term_ *LinearizationRefiner::cube2term(const Cube &c, int step)
{
    const Term_ *res = term_manager->true_term;
    for (const TheoryLit &l : c) {
        const Term_ *t = lit_to_term(term_manager, l);
        res = term_manager->make_and(res, step < 0 ? t : unroller->at_time(t, step));
    }
    return res;
}

bool LinearizationRefiner::refine_initial(const Term_ *bad)
{
    if (!active(abstractor)) return false;
    TermManager *tm = term_manager;
    prop = tm->make_not(bad);
    if (ic3_verbosity(logger) >= 4) ic3log(logger, 4) << "Linearization Refiner: refining initial state " << endlog;
    const Term_ *i0 = unroller->at_time(lin_init_relation(), 0);
    refine_formula = tm->make_and(tm->make_and(tm->true_term, i0), unroller->at_time(bad, 0));
    // Without products in the initial states and the bad states there is
    // nothing to refine there (exponentials and sines included).
    if (abstractor->get_fmuls(lin_init_relation()).empty() && abstractor->get_fmuls(prop).empty()) return true;
    return do_refine(0);
}

// The refinement asks for a path of the trace's length from an initial
// state to a bad state of the property in force (with refine_mode 1 through
// the trace's states): the trace's last state need not lie inside the bad
// states (the bound of a k-liveness question is no predicate of the
// abstraction), and a path to it alone would be no counterexample.
bool LinearizationRefiner::refine(const Witness &trace)
{
    if (!active(abstractor) || trace.empty()) return false;
    TermManager *tm = term_manager;
    prop = bad_prop ? bad_prop : model_manager->properties().at(prop_index).formula;
    refine_formula = tm->true_term;
    unsigned long k = trace.size() - 1;
    ++num_refinements;
    if (ic3_verbosity(logger) >= 4) ic3log(logger, 4) << "Linearization Refiner: refining cex of length " << trace.size() << endlog;
    refine_formula = tm->make_and(refine_formula, unroller->at_time(lin_init_relation(), 0));
    for (unsigned long i = 0; i < k; ++i) {
        refine_formula = tm->make_and(refine_formula, unroller->at_time(lin_trans_relation(), static_cast<int>(i)));
    }
    if (options->linearization.refine_mode == 1) {
        for (unsigned long i = 0; i <= k; ++i) {
            refine_formula = tm->make_and(refine_formula, cube2term(trace[i], static_cast<int>(i)));
        }
    }
    refine_formula = tm->make_and(refine_formula, unroller->at_time(tm->make_not(prop), static_cast<int>(k)));
    return do_refine(k);
}

bool LinearizationRefiner::do_refine(unsigned long k)
{
    undecided_ = false;
    // The model of the last check goes with its environment.
    take_model(refine_model, nullptr);
    refine_env.reset();
    refine_config.reset(new Configuration(options->parvendopts(OptionsManager::SOLVER).config));
    refine_config->model_generation = true;
    // Two settings of the role are not taken here. Equalities over the
    // rationals are split into two inequalities: kept whole, the models
    // that avoid their negations drift towards irrational points (a
    // fixpoint of a sine, say), and the loop adds tangent lemmas at ever
    // longer rationals without end. The arithmetic simplifications (bit 16
    // of preprocessor.simplification) stay on: they bring products into the
    // normal form the non-linear solver works on, and without them the
    // refinements of a k-zeno check over a non-linear hybrid model ran for
    // minutes instead of a second.
    refine_config->theory.la.split_rat_eq = true;
    refine_config->preprocessor.simplification |= 16;
    refine_env.reset(new Environment(refine_config.get(), term_manager, false));
    refine_env->set_decision_budget(check_decisions);
    asserted_lemmas.clear();
    lemma_labels.clear();
    lemmas.clear();
    init_lemmas.clear();
    trans_lemmas.clear();
    cex_trace.clear();
    refine_env->assert_formula(refine_formula);
    nra_refiner.init();
    nta_refiner.init();
    bool r = check_unsat(k);
    if (r) {
        extract_init_trans_lemmas(k);
        update_lin_model();
    }
    return r;
}

// The SMT loop: every satisfiable answer goes to the sub-refiners, which
// assert lemmas the model violates (or raise the precision of their
// enclosures) until the formula is unsatisfiable or a model is found real.
// Two ends are ours to choose: an answer that is neither satisfiable nor
// unsatisfiable would come again unchanged, and so would the model of an
// iteration in which no sub-refiner made progress; both end the refinement
// undecided. A caller may also give a cap on the checks (max_iterations).
bool LinearizationRefiner::check_unsat(unsigned long k)
{
    collect_simp_bounds();
    add_starting_lemma(k);
    const LinearizationOptions &o = options->linearization;
    for (unsigned i = 0;; ++i) {
        if (ic3_verbosity(logger) >= 4) ic3log(logger, 4) << "Linearization Refiner: SMT Loop Iterartion " << i << endlog;
        print_stats();
        int res;
        if (o.refine_axioms_unsatcore) {
            std::vector<Environment::Literal> assumps;
            assumps.reserve(lemma_labels.size());
            for (const Term_ *l : lemma_labels) assumps.push_back({l, false});
            res = refine_env->check_with_assumptions(assumps);
        } else {
            res = refine_env->check();
        }
        if (res == 0) return true;
        if (res != 1 || (max_iterations > 0 && i >= max_iterations)) {
            undecided_ = true;
            return false;
        }
        take_model(refine_model, refine_env.get());
        collect_bool_assignment();
        bool nra = nra_refiner.requires_refinement(), nta = nta_refiner.requires_refinement();
        if (!nra && !nta) {
            // Nothing abstract in this unrolling: the model is real.
            build_cex_trace(k, true);
            return false;
        }
        const size_t lemmas_before = asserted_lemmas.size();
        const int exp_before = nta_refiner.exp_precision, sin_before = nta_refiner.sin_precision;
        if (nra) {
            if (!nra_refiner.smt_refine(k) && !nta) {
                build_cex_trace(k, true);
                return false;
            }
            if (o.refine_sat_strategy && nra_refiner.try_find_model(k)) {
                if (ic3_verbosity(logger) >= 4) {
                    ic3log(logger, 4) << "Linearization Refiner: Found NRA Model with SAT strategy " << endlog;
                }
                take_model(sat_model, sat_env.get());
                // The trace of a confirmed model is kept, also when the
                // transcendental side confirmed it: the violation found
                // would otherwise have no trace to show.
                if (!nta || nta_refiner.try_check_sat(k, false)) {
                    build_cex_trace(k, false);
                    return false;
                }
            }
        }
        if (nta) {
            nta_refiner.smt_refine(k);
            if (o.refine_sat_strategy && !nra && nta_refiner.try_check_sat(k, true)) {
                build_cex_trace(k, true);
                return false;
            }
            // Each tangent at the model's point makes the next model's
            // point longer (about three times its digits with y' = exp(x),
            // x' = x + i, i in [0, 1], y < 2, whose violations all need an
            // irrational value): past a size the checks only slow down,
            // and the refinement ends undecided.
            if (nta_refiner.points_too_large) {
                undecided_ = true;
                return false;
            }
        }
        if (asserted_lemmas.size() == lemmas_before && nta_refiner.exp_precision == exp_before &&
            nta_refiner.sin_precision == sin_before) {
            undecided_ = true;
            return false;
        }
    }
}

// The atoms of f, each once, sorted by term id.
void LinearizationRefiner::get_atoms(const Term_ *f, std::vector<const Term_ *> &atoms)
{
    atoms.clear();
    AtomCollector cb(term_manager, &atoms);
    TermVisitor<AtomCollector> v(&cb);
    v.visit(f, true);
    sortimpl::sort(atoms.data(), atoms.size(), term_id_lt);
    atoms.erase(std::unique(atoms.begin(), atoms.end()), atoms.end());
}

void LinearizationRefiner::collect_bool_assignment()
{
    bool_assignment.clear();
    reduced_assignment.clear();
    std::vector<const Term_ *> atoms;
    get_atoms(refine_formula, atoms);
    for (const Term_ *a : atoms) {
        const Term_ *val = get_model_value(a, true);
        if (val == term_manager->true_term) {
            bool_assignment.push_back(a);
        } else if (val == term_manager->false_term) {
            bool_assignment.push_back(term_manager->make_not(a));
        } else {
            fail("Linearization refinement failure: This should not happen");
        }
    }
    const LinearizationOptions &o = options->linearization;
    if (o.refine_sat_strategy_reduced_assignment || o.refine_reduced_assignment) {
        AssignmentReducer red(nullptr, options, term_manager);
        red(refine_formula, bool_assignment, reduced_assignment);
    }
}

const Term_ *LinearizationRefiner::create_assumption_label(size_t j)
{
    std::string name = ".lr" + std::to_string(j);
    const Symbol *s = term_manager->signature->get_symbol(name.c_str());
    if (!s) s = term_manager->make_symbol(name, term_manager->bool_type);
    return term_manager->make_constant(s);
}

void LinearizationRefiner::add_lemma(const std::vector<const Term_ *> &ls, unsigned long t)
{
    for (const Term_ *l : ls) {
        const Term_ *lt = unroller->at_time(l, static_cast<int>(t));
        if (!asserted_lemmas.insert(lt).second) continue;
        if (ic3_verbosity(logger) >= 5) ic3log(logger, 5) << "[add_lemma:1] " << lt->to_str() << endlog;
        size_t j = lemmas.size();
        lemmas.push_back(l);
        const Term_ *label = create_assumption_label(j);
        lemma_labels.push_back(label);
        if (options->linearization.refine_axioms_unsatcore) {
            refine_env->assert_formula(term_manager->make_or(term_manager->make_not(label), lt));
        } else {
            refine_env->assert_formula(lt);
        }
    }
}

void LinearizationRefiner::add_starting_lemma(unsigned long k)
{
    if (options->linearization.refine_reuse_axioms) {
        add_lemma(init_lemmas_in_model_order, 0);
        for (unsigned long i = 0; i < k; ++i) add_lemma(trans_lemmas_in_model_order, i);
    }
    nra_refiner.add_starting_lemma(k);
    nta_refiner.add_starting_lemma(k);
}

void LinearizationRefiner::extract_init_trans_lemmas(unsigned long k)
{
    const LinearizationOptions &o = options->linearization;
    hsh::HashSet<const Term_ *> core;
    if (o.refine_axioms_unsatcore) {
        std::vector<Environment::Literal> u;
        refine_env->get_unsat_assumptions(u);
        for (const auto &l : u) {
            if (!l.negated) core.insert(l.term);
        }
    }
    std::vector<const Term_ *> init_c, trans_c;
    for (size_t j = 0; j < lemmas.size(); ++j) {
        if (o.refine_axioms_unsatcore && (core.empty() || !core.count(lemma_labels[j]))) continue;
        const Term_ *l = lemmas[j];
        if (k == 0 && is_cur(l) && !has_input(l)) {
            init_c.push_back(l);
        } else {
            trans_c.push_back(l);
        }
    }
    if (ic3_verbosity(logger) >= 4) {
        if (o.refine_axioms_unsatcore) {
            ic3log(logger, 4) << "Linearization Refiner: SMT Lemmas Total|UnsatCore = " << lemmas.size() << "|" << core.size() << endlog;
        } else {
            ic3log(logger, 4) << "Linearization Refiner: SMT Lemmas = " << asserted_lemmas.size() << endlog;
        }
    }
    sortimpl::sort(init_c.data(), init_c.size(), term_id_lt);
    sortimpl::sort(trans_c.data(), trans_c.size(), term_id_lt);
    init_lemmas.clear();
    trans_lemmas.clear();
    if (o.refine_reduce_axioms && !(init_c.empty() && trans_c.empty())) {
        AxiomsReducer red(nullptr, options, term_manager, unroller.get());
        red(refine_formula, k, init_c, trans_c, init_lemmas, trans_lemmas);
    } else {
        init_lemmas = init_c;
        trans_lemmas = trans_c;
    }
    size_t n = trans_lemmas.size();
    for (size_t i = 0; i < n; ++i) {
        if (is_cur(trans_lemmas[i])) trans_lemmas.push_back(model_manager->next(trans_lemmas[i]));
    }
    sortimpl::sort(init_lemmas.data(), init_lemmas.size(), term_id_lt);
    sortimpl::sort(trans_lemmas.data(), trans_lemmas.size(), term_id_lt);
}

void LinearizationRefiner::update_lin_model()
{
    for (const Term_ *l : init_lemmas) {
        if (init_lemmas_in_model.insert(l).second) {
            init_lemmas_in_model_order.push_back(l);
            model_manager->add_init_constraint(l);
            ++num_lemmas_added;
        }
    }
    for (const Term_ *l : trans_lemmas) {
        if (trans_lemmas_in_model.insert(l).second) {
            trans_lemmas_in_model_order.push_back(l);
            model_manager->add_trans_constraint(l);
            ++num_lemmas_added;
        }
    }
}

void LinearizationRefiner::add_to_cex(const std::vector<const Term_ *> &terms, Cube &state, unsigned long i, bool main)
{
    TermManager *tm = term_manager;
    for (const Term_ *v : terms) {
        const Term_ *vi = unroller->at_time(v, static_cast<int>(i));
        if (!vi) continue;
        const Term_ *val = get_model_value(vi, main);
        if (!val) continue;
        if (tm->is_uninterpreted_function(v->symbol)) {
            if (v->symbol == abstractor->fmul_symbol()) continue;
            v = eval_in_model(v, i, main);
        }
        state.push_back(term_to_lit(tm, model_manager->make_eq(v, val)));
    }
}

void LinearizationRefiner::build_cex_trace(unsigned long k, bool main)
{
    cex_trace.clear();
    std::vector<const Term_ *> a, b, init_only;
    model_manager->get_init_uninterpreted_functions(a);
    model_manager->get_trans_uninterpreted_functions(b, true);
    for (const Term_ *t : a) {
        if (!std::binary_search(b.begin(), b.end(), t, term_id_lt)) init_only.push_back(t);
    }
    for (unsigned long i = 0; i <= k; ++i) {
        cex_trace.emplace_back();
        add_to_cex(model_manager->statevars(), cex_trace.back(), i, main);
        add_to_cex(model_manager->inputs(), cex_trace.back(), i, main);
        if (i == 0) add_to_cex(init_only, cex_trace.back(), i, main);
        add_to_cex(b, cex_trace.back(), i, main);
    }
}

int LinearizationRefiner::get_counterexample_trace(Witness &out) const
{
    if (cex_trace.empty()) return -2;
    out = cex_trace;
    return -1;
}

void LinearizationRefiner::print_stats() const
{
    if (!active(abstractor) || ic3_verbosity(logger) < 4) return;
    ic3log(logger, 4) << "* total_lemmas_cnt = " << asserted_lemmas.size() << endlog;
    if (nra_refiner.requires_refinement()) nra_refiner.print_stats();
    if (nta_refiner.requires_refinement()) nta_refiner.print_stats();
}

const Term_ *LinearizationRefiner::get_model_value(const Term_ *t, bool main)
{
    try {
        if (main) {
            if (!refine_model) throw ModelStore::error("no model");
            return refine_model->get_value(t);
        }
        if (!sat_model) throw ModelStore::error("no model");
        TermManager *stm = sat_env->get_term_manager();
        const Term_ *v = sat_model->get_value(stm->copy_term(term_manager, t));
        return term_manager->copy_term(stm, v);
    } catch (Exception &e) {
        fail(std::string("Linearization refinement failure: Error getting model") + e.what());
    }
}

QNumber LinearizationRefiner::get_model_num(const Term_ *t, bool main)
{
    const Term_ *v = get_model_value(t, main);
    QNumber q;
    if (!v || !term_manager->is_number(v->symbol, &q)) fail("Linearization refinement failure: Error getting model value for a variable ");
    return q;
}

const Term_ *LinearizationRefiner::eval_in_model(const Term_ *t, unsigned long step, bool main)
{
    if (!term_manager->is_uninterpreted_function(t->symbol) || t->arity() == 0) {
        return get_model_value(unroller->at_time(t, static_cast<int>(step)), main);
    }
    std::vector<const Term_ *> args;
    for (uint64_t i = 0; i < t->arity(); ++i) args.push_back(eval_in_model(t->children[i], step, main));
    if (t->symbol == abstractor->fmul_symbol()) return term_manager->make_times(args[0], args[1]);
    return term_manager->make_term(t->symbol, args);
}

bool LinearizationRefiner::vars_test(const Term_ *t, bool next_test)
{
    std::vector<const Term_ *> vars;
    UninterpretedConstantCollector cb(term_manager, vars);
    TermVisitor<UninterpretedConstantCollector> v(&cb, &marks_);
    v.visit(t, true);
    for (const Term_ *x : vars) {
        if (next_test && model_manager->is_nextstatevar(x)) return false;
        if (!next_test && model_manager->is_inputvar(x)) return true;
    }
    return next_test;
}

bool LinearizationRefiner::is_cur(const Term_ *t)
{
    auto it = cur_cache.find(t);
    if (it != cur_cache.end()) return it->second;
    bool r = vars_test(t, true);
    cur_cache[t] = r;
    return r;
}

bool LinearizationRefiner::has_input(const Term_ *t)
{
    auto it = input_cache.find(t);
    if (it != input_cache.end()) return it->second;
    bool r = vars_test(t, false);
    input_cache[t] = r;
    return r;
}

namespace {
void bound_of(TermManager *tm, const Term_ *a, const Term_ *b,
              hsh::HashMap<const Term_ *, hsh::HashSet<const Term_ *>> &out)
{
    bool na = tm->is_number(a->symbol), nb = tm->is_number(b->symbol);
    if (na == nb) return;
    if (na) std::swap(a, b);
    out[a].insert(b);
}

// Comparisons of a term with a numeral, collected as in the predicate
// extraction of the implicit abstraction, and the arithmetic equalities.
class BoundCollector : public TermVisitorCallback {
public:
    BoundCollector(TermManager *tm, hsh::HashMap<const Term_ *, hsh::HashSet<const Term_ *>> &out,
                   hsh::HashSet<const Term_ *> &eqs)
        : tm_(tm), out_(out), eqs_(eqs)
    {
    }
    int visit(const Term_ *t, bool preorder) override
    {
        if (!preorder) return DESCEND;
        if (t->symbol == tm_->leq_rat_symbol || t->symbol == tm_->leq_int_symbol) {
            bound_of(tm_, t->children[0], t->children[1], out_);
        } else if (t->symbol == tm_->eq_rat_symbol || t->symbol == tm_->eq_int_symbol) {
            eqs_.insert(t);
        }
        return DESCEND;
    }

private:
    TermManager *tm_;
    hsh::HashMap<const Term_ *, hsh::HashSet<const Term_ *>> &out_;
    hsh::HashSet<const Term_ *> &eqs_;
};

// At most this many bound constants are kept for one variable.
constexpr size_t kMaxVarBounds = 8;

bool add_var_bound(hsh::HashMap<const Term_ *, std::set<QNumber>> &vb, const Term_ *v, const QNumber &c)
{
    std::set<QNumber> &s = vb[v];
    if (s.size() >= kMaxVarBounds) return false;
    return s.insert(c).second;
}
} // namespace

void LinearizationRefiner::collect_simp_bounds()
{
    hsh::HashSet<const Term_ *> eqs;
    BoundCollector cb(term_manager, simple_bounds, eqs);
    for (const Term_ *f : {lin_init_relation(), lin_trans_relation(), prop}) {
        if (!f) continue;
        TermVisitor<BoundCollector> v(&cb);
        v.visit(f, true);
    }
    // Equalities between two variables, in ascending term ids so that runs
    // repeat, kept until init.
    std::vector<const Term_ *> new_eqs;
    for (const Term_ *e : eqs) {
        if (linear_equalities_seen.insert(e).second) new_eqs.push_back(e);
    }
    sortimpl::sort(new_eqs.data(), new_eqs.size(), term_id_lt);
    for (const Term_ *e : new_eqs) {
        LinearForm d = linear_form(term_manager, e->children[0], e->children[1]);
        if (d.terms.size() == 2) bound_links.push_back(std::move(d));
    }
    // The constants that the comparisons give to single variables: a bound
    // a * v + a0 <= c (or c <= a * v + a0) bounds v at (c - a0) / a; an
    // equality between two variables, e1 * v1 + e2 * v2 + e0 = 0, carries
    // the constants of one over to the other (so a rate bound through the
    // derivative it defines reaches the rate's factors).
    std::vector<const Term_ *> bounded;
    for (const auto &e : simple_bounds) bounded.push_back(e.first);
    sortimpl::sort(bounded.data(), bounded.size(), term_id_lt);
    var_bounds.clear();
    for (const Term_ *b : bounded) {
        LinearForm f = linear_form(term_manager, b);
        if (f.terms.size() != 1) continue;
        std::set<QNumber> cs;
        for (const Term_ *c : simple_bounds[b]) {
            QNumber q;
            if (term_manager->is_number(c->symbol, &q)) cs.insert(q);
        }
        for (const QNumber &q : cs) add_var_bound(var_bounds, f.terms[0].first, (q - f.constant) / f.terms[0].second);
    }
    // A few rounds carry constants along chains of equalities.
    for (int round = 0; round < 3; ++round) {
        bool changed = false;
        for (const LinearForm &l : bound_links) {
            for (int i = 0; i < 2; ++i) {
                const auto &to = l.terms[i], &from = l.terms[1 - i];
                auto it = var_bounds.find(from.first);
                if (it == var_bounds.end()) continue;
                const std::set<QNumber> values = it->second;
                for (const QNumber &c : values) {
                    changed = add_var_bound(var_bounds, to.first, -(from.second * c + l.constant) / to.second) ||
                              changed;
                }
            }
        }
        if (!changed) break;
    }
}

std::vector<const Term_ *> LinearizationRefiner::state_bound_lemmas()
{
    // The bounds of the system and of its properties.
    const Term_ *saved = prop;
    collect_simp_bounds();
    for (const Property &p : abstractor->abstract_system()->properties) {
        prop = p.formula;
        collect_simp_bounds();
    }
    prop = saved;
    return nra_refiner.state_bound_tangent_lemmas();
}

std::set<QNumber> LinearizationRefiner::simple_bound_constants(const Term_ *factor)
{
    std::set<QNumber> out;
    auto it = simple_bounds.find(factor);
    if (it != simple_bounds.end()) {
        for (const Term_ *c : it->second) {
            QNumber q;
            if (!term_manager->is_number(c->symbol, &q)) {
                throw Prover::error("Linearization refinement failure: error adding tangent lemmas for simple bounds",
                                    -1);
            }
            out.insert(q);
        }
    }
    return out;
}

std::set<QNumber> LinearizationRefiner::bound_constants(const Term_ *factor)
{
    std::set<QNumber> out = simple_bound_constants(factor);
    LinearForm f = linear_form(term_manager, factor);
    if (f.terms.size() == 1) {
        auto vb = var_bounds.find(f.terms[0].first);
        if (vb != var_bounds.end()) {
            for (const QNumber &c : vb->second) out.insert(f.terms[0].second * c + f.constant);
        }
    }
    return out;
}

} // namespace trux::ic3
