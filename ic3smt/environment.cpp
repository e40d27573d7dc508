// The SMT IC3 environment: model building with argument checks, the
// initialisation for a mode, proofs with a fresh prover, witnesses and
// statistics, and VMT reading and writing.
#include "ic3smt/environment.h"

#include "ic3smt/ic3log.h"

#include "ic3smt/horn.h"
#include "ic3smt/hornmanager.h"
#include "ic3smt/hornparser.h"
#include "ic3smt/ic3solver.h"
#include "ic3smt/invreduce.h"
#include "ic3smt/smtmodelparser.h"
#include "ic3smt/witnesschecker.h"
#include "smt/api/environment.h"
#include "smt/printer/smtlibtermprinter.h"
#include "smt/terms/signature.h"
#include "smt/terms/stdtermsimplifier.h"
#include "smt/terms/termmanager.h"
#include "smt/termsimplifications/termsimpl.h"
#include "smt/utils/configuration.h"
#include "smt/utils/logger.h"
#include "smt/utils/rusage.h"
#include "base/Sort.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iostream>
#include <iterator>
#include <istream>
#include <ostream>
#include <sstream>

namespace trux::ic3 {

namespace {
// Runs f; a failure of the parts the environment calls is raised again as
// its own error (code -1) with the same text.
template <class F>
void as_prover_error(F f)
{
    try {
        f();
    } catch (Prover::error &) {
        throw;
    } catch (Exception &e) {
        throw Prover::error(e.what());
    }
}
} // namespace

ProverState::ProverState(TermManager *t)
    : tm(t), model(new ModelManager(t)), ts(new TransitionSystem(t))
{
    logger.set_stream(&std::cerr);
    logger.enable_section("IC3");
    options.update_options(0);
}

// The prover first (it reads the model and the options), the learnt
// information last; the callbacks are the caller's.
ProverState::~ProverState()
{
    prover.reset();
    witness.clear();
    ts.reset();
    model.reset();
    learnt_info.reset();
}

void ProverState::reset()
{
    // What the previous prover learnt about the model seeds the next (the
    // first one starts from what the caller handed in); with
    // bmc.incremental the prover stays and goes on where it stopped.
    std::unique_ptr<Prover::LearntInfo> carried;
    if (!options.bmc.incremental && prover) {
        carried.reset(prover->get_learnt_info());
        prover.reset();
    } else {
        carried = std::move(learnt_info);
    }
    if (!prover) {
        prover.reset(new_ic3_prover(&logger, model.get(), &options, mode));
        if (search_bound_callback) prover->set_search_bound_callback(search_bound_callback);
        if (param_region_callback) prover->set_param_region_callback(param_region_callback);
    }
    last_result = l_Undef;
    last_property = -1;
    witness.clear();
    loopback = -1;
    if (carried) prover->set_learnt_info(carried.get());
}

Environment::Environment(trux::Environment *solver) : st_(new ProverState(solver->get_term_manager())) {}

Environment::~Environment() = default;

void Environment::set_option(const std::string &name, const std::string &value)
{
    // A name without a dot is an option of no section.
    size_t dot = name.find('.');
    try {
        if (dot == std::string::npos) st_->options.set_option("", name, value);
        else st_->options.set_option(name.substr(0, dot), name.substr(dot + 1), value);
    } catch (Prover::error &) {
        throw;
    } catch (Exception &e) {
        throw Prover::error(e.what());
    }
}

void Environment::parse_options(const std::string &text)
{
    std::istringstream in(text);
    bool ok = false;
    as_prover_error([&] { ok = st_->options.load(in); });
    if (!ok) throw Prover::error("Error reading configuration");
}

std::string Environment::options_help() const
{
    std::ostringstream out;
    st_->options.print_help(out);
    return out.str();
}

namespace {
bool is_bool(TermManager *tm, const Term_ *t) { return t && t->symbol->get_output_type() == tm->bool_type; }
} // namespace

void Environment::add_state_var(const Term_ *cur, const Term_ *next)
{
    // A pair that is no pair of distinct variables of one type is refused
    // when the model is loaded.
    if (!cur || !next) throw Prover::error("Invalid state var arguments");
    as_prover_error([&] { st_->ts->add_state_var(cur, next); });
}

void Environment::set_init(const Term_ *t)
{
    if (!t) throw Prover::error("Invalid init formula");
    st_->ts->set_init(t);
}

void Environment::set_trans(const Term_ *t)
{
    if (!t) throw Prover::error("Invalid trans formula");
    st_->ts->set_trans(t);
}


int Environment::add_property(const Term_ *t, int kind)
{
    // 2 is liveness; any other kind but 0 counts as an invariant.
    if (kind == 0) throw Prover::error("invalid property kind");
    if (!t) throw Prover::error("invalid property formula");
    int k = kind == LIVENESS ? Property::LIVENESS : Property::INVARIANT;
    // A property the model refuses takes no index: checked before either
    // list grows, so the system's and the model's indexes stay the same.
    if (st_->initialized) as_prover_error([&] { st_->model->check_good(t, true, false, false); });
    st_->ts->add_property(t, k);
    if (st_->initialized) as_prover_error([&] { st_->model->add_property(Property(t, k)); });
    return static_cast<int>(st_->ts->properties.size()) - 1;
}

void Environment::add_param(const Term_ *p)
{
    // A parameter is a variable: a compound term such as p + 1 would be
    // kept constant while p itself stayed free, and the synthesis of
    // x' = p, x <= 5 over p + 1 would report every valuation bad although
    // p <= 5 is good.
    if (!p || !st_->tm->is_constant(p->symbol)) throw Prover::error("invalid param formula");
    st_->ts->add_parameter(p);
}

void Environment::add_predicate(const Term_ *p)
{
    // A predicate is an atom of the abstraction: a constant, a boolean
    // connective or a negation on top is none. The one negation kept is
    // that of an order atom: the term manager has no strict comparison and
    // writes x > 0 as not (x <= 0), which refusing would turn away the
    // arithmetic atom x > 0 (for instance a VMT predicate (> x 0)).
    const Symbol *s = p ? p->symbol : nullptr;
    const bool strict_order =
        s == st_->tm->not_symbol && st_->tm->get_tag(p->children[0]->symbol) == SymbolTag::LEQ;
    if (!is_bool(st_->tm, p) || s == st_->tm->true_symbol || s == st_->tm->false_symbol || s == st_->tm->and_symbol ||
        s == st_->tm->or_symbol || s == st_->tm->iff_symbol || (s == st_->tm->not_symbol && !strict_order)) {
        throw Prover::error("invalid predicate formula");
    }
    st_->ts->add_predicate(p);
}


// Constraints after initialisation reach the transition system (for the
// VMT writer) and the model the provers work on.
void Environment::add_init_constraint(const Term_ *t)
{
    if (!st_->initialized) throw Prover::error("state not initialized");
    // The system keeps the constraint also when the model refuses it.
    as_prover_error([&] {
        st_->ts->add_init(t);
        st_->model->check_good(t, true, false, false);
        st_->model->add_init_constraint(t);
    });
}

void Environment::add_trans_constraint(const Term_ *t)
{
    if (!st_->initialized) throw Prover::error("state not initialized");
    as_prover_error([&] {
        st_->ts->add_trans(t);
        st_->model->check_good(t, true, true, true);
        st_->model->add_trans_constraint(t);
    });
}

void Environment::add_step_constraint(const Term_ *t, int step)
{
    if (!st_->initialized) throw Prover::error("state not initialized");
    as_prover_error([&] { st_->model->add_step_constraint(t, step); });
}

const Term_ *Environment::get_param(int idx) const
{
    if (idx < 0 || static_cast<size_t>(idx) >= st_->ts->params.size()) throw Prover::error("invalid index for param");
    return st_->ts->params[idx];
}

const Term_ *Environment::get_predicate(int idx) const
{
    if (idx < 0 || static_cast<size_t>(idx) >= st_->ts->predicates.size()) {
        throw Prover::error("invalid index for predicate");
    }
    return st_->ts->predicates[idx];
}

Prover::LearntInfo *Environment::get_learnt_info() const { return st_->prover ? st_->prover->get_learnt_info() : nullptr; }

void Environment::set_learnt_info(const Prover::LearntInfo *info)
{
    if (st_->initialized) throw Prover::error("invalid state");
    st_->learnt_info.reset(info ? info->clone() : nullptr);
}

void Environment::set_kzeno_time_var(const Term_ *v)
{
    // The model refuses a time variable that is no state variable when
    // it is loaded.
    if (!v) throw Prover::error("invalid kzeno time var");
    st_->ts->set_kzeno_time_var(v);
}

void Environment::set_kzeno_bound(int prop_idx, const Term_ *bound)
{
    // Any index: the model checks it against its properties when loaded.
    if (!bound) throw Prover::error("invalid kzeno bound");
    st_->ts->add_kzeno_bound(static_cast<uint64_t>(prop_idx), bound);
}

void Environment::add_diverging_var_predicate(const Term_ *v, const Term_ *p)
{
    if (!v) throw Prover::error("invalid term");
    if (!p) throw Prover::error("invalid predicate");
    st_->ts->add_diverging_var_predicate(v, p);
}

size_t Environment::num_state_vars() const
{
    if (!st_->initialized) throw Prover::error("prover not initialized");
    return st_->ts->statevars.size();
}

void Environment::get_state_var(int idx, const Term_ **cur, const Term_ **next) const
{
    if (!st_->initialized) throw Prover::error("prover not initialized");
    if (idx < 0 || static_cast<size_t>(idx) >= st_->ts->statevars.size()) throw Prover::error("invalid index for state var");
    *cur = st_->ts->statevars[idx].first;
    *next = st_->ts->statevars[idx].second;
}

const Term_ *Environment::get_property(int idx) const
{
    if (idx < 0 || static_cast<size_t>(idx) >= st_->ts->properties.size()) {
        throw Prover::error("invalid index for property");
    }
    return st_->ts->properties[idx].formula;
}

int Environment::get_property_kind(int idx) const
{
    if (idx < 0 || static_cast<size_t>(idx) >= st_->ts->properties.size()) {
        throw Prover::error("invalid index for property");
    }
    return st_->ts->properties[idx].kind == Property::INVARIANT ? INVARIANT : LIVENESS;
}

namespace {
// Maps a counterexample of the model the prover worked on to the caller's
// variables: literals over what the caller does not know (the library's
// own variables, applications over them) are dropped, and the trace is
// replayed transition by transition with a solver: each step is completed
// with the values of the caller's state variables that it leaves open,
// taken from a model of the transition into it, and a step that the model
// cannot take is "invalid counterexample". The inputs of the last step are
// dropped (no transition reads them).
class VisibleVarsWitnessBuilder : public PropertyWitnessBuilder {
public:
    VisibleVarsWitnessBuilder(const int &mode, OptionsManager &opts, const TransitionSystem &ts)
        : mode_(mode), opts_(opts), visible_vars_(ts.visible_vars), visible_ufs_(ts.visible_ufs),
          statevars_(ts.statevars)
    {
    }

    bool operator()(ModelManager *m, Property &prop, Witness &w, int &) override
    {
        if (mode_ == -1 || prop.status != 0) return true;
        TermManager *tm = m->term_manager();
        Configuration config(opts_.parvendopts(OptionsManager::SOLVER).config);
        config.model_generation = true;
        trux::Environment s(&config, tm, false);
        s.check();
        hsh::HashSet<const Term_ *> assigned(31);
        if (w.empty()) return true;
        // Bounded model checking's traces are models of the unrolled
        // system: they are not replayed.
        const bool replay = mode_ != static_cast<int>(Mode::BMC);
        const Term_ *c = m->init();
        Cube kept;
        for (const TheoryLit &l : w[0]) {
            const Term_ *t = lit_to_term(tm, l);
            if (is_internal_assignment(m, t, assigned)) continue;
            kept.push_back(l);
            if (replay) c = tm->make_and(c, t);
        }
        w[0].swap(kept);
        if (w.size() == 1) {
            s.assert_formula(c);
            if (s.check() != 1) throw Exception("invalid counterexample");
            filter_initial_trace_elem(m, s, w[0], assigned, false);
            return true;
        }
        for (size_t i = 1; i < w.size(); ++i) {
            Cube &step = w[i];
            assigned.clear();
            if (replay) {
                s.push_backtrack_point();
                s.assert_formula(c);
                s.assert_formula(m->trans());
            }
            c = tm->true_term;
            Cube out;
            const bool last = i + 1 == w.size();
            for (const TheoryLit &l : step) {
                const Term_ *t = lit_to_term(tm, l);
                const bool input = assigns_input(m, t);
                if (replay && !is_internal_assignment(m, t, assigned)) {
                    if (!input) s.assert_formula(m->next(t));
                    c = tm->make_and(c, t);
                }
                // The inputs of the last step are dropped before they are
                // looked at: the step's unassigned state variables then get
                // their values from the model.
                if (last && input) continue;
                if (is_internal_assignment(m, t, assigned)) continue;
                out.push_back(l);
            }
            if (replay && s.check() != 1) throw Exception("invalid counterexample");
            for (const auto &sv : statevars_) {
                if (!visible_vars_.count(sv.first) || assigned.count(sv.first)) continue;
                const Term_ *value = s.get_model_value(m->next(sv.first));
                if (!value) continue;
                const Term_ *eq = m->make_eq(sv.first, value);
                out.push_back(term_to_lit(tm, eq));
                if (replay) c = tm->make_and(c, eq);
            }
            step.swap(out);
            if (i == 1) {
                hsh::HashSet<const Term_ *> first(31);
                filter_initial_trace_elem(m, s, w[0], first, true);
            }
            if (replay) s.pop_backtrack_point();
        }
        return true;
    }

    // Whether the caller does not know t: a variable it never gave, or an
    // application of a function it never used (with values: an argument
    // that is neither a value nor a known application).
    bool is_internal_term(ModelManager *m, const Term_ *t, bool values) const
    {
        TermManager *tm = m->term_manager();
        if (!tm->is_uninterpreted_function(t->symbol) || t->arity() == 0) {
            if (values) return !termsimpl::is_value(tm, t, true);
            return !visible_vars_.count(t);
        }
        if (!visible_ufs_.count(t->symbol)) return true;
        for (uint64_t i = 0; i < t->arity(); ++i) {
            if (is_internal_term(m, t->children[i], true)) return true;
        }
        return false;
    }

    // True when the literal's term speaks of what the caller does not know;
    // otherwise the term it assigns goes into `assigned`.
    bool is_internal_assignment(ModelManager *m, const Term_ *t, hsh::HashSet<const Term_ *> &assigned) const
    {
        TermManager *tm = m->term_manager();
        if (tm->is_equality(t->symbol)) {
            const Term_ *x = t->children[0], *y = t->children[1];
            if (!is_internal_term(m, x, false)) {
                assigned.insert(x);
                return false;
            }
            if (!is_internal_term(m, y, false)) {
                assigned.insert(y);
                return false;
            }
            return true;
        }
        if (tm->get_tag(t->symbol) == SymbolTag::NOT) t = t->children[0];
        if (is_internal_term(m, t, false)) return true;
        assigned.insert(t);
        return false;
    }

    static bool assigns_input(ModelManager *m, const Term_ *t)
    {
        TermManager *tm = m->term_manager();
        if (tm->is_equality(t->symbol)) {
            return m->is_inputvar(t->children[0]) || m->is_inputvar(t->children[1]);
        }
        if (tm->get_tag(t->symbol) == SymbolTag::NOT) return m->is_inputvar(t->children[0]);
        return m->is_inputvar(t);
    }

    // The first step: drops what the caller does not know (and, unless
    // asked to keep them, inputs), then adds the values of the caller's
    // state variables it leaves open from the solver's current model.
    void filter_initial_trace_elem(ModelManager *m, trux::Environment &s, Cube &step,
                                   hsh::HashSet<const Term_ *> &assigned, bool keep_inputs) const
    {
        TermManager *tm = m->term_manager();
        Cube out;
        for (const TheoryLit &l : step) {
            const Term_ *t = lit_to_term(tm, l);
            if (!keep_inputs && assigns_input(m, t)) continue;
            if (is_internal_assignment(m, t, assigned)) continue;
            out.push_back(l);
        }
        for (const auto &sv : statevars_) {
            if (!visible_vars_.count(sv.first) || assigned.count(sv.first)) continue;
            const Term_ *value = s.get_model_value(sv.first);
            if (value) out.push_back(term_to_lit(tm, m->make_eq(sv.first, value)));
        }
        step.swap(out);
    }

private:
    const int &mode_;
    OptionsManager &opts_;
    const hsh::HashSet<const Term_ *> &visible_vars_;
    const hsh::HashSet<const Symbol *> &visible_ufs_;
    const std::vector<std::pair<const Term_ *, const Term_ *>> &statevars_;
};
// Rewrites each step of a counterexample into the valuation of the
// predicates that the step decides: the step's assignments of state
// variables are substituted into every predicate (in ascending term id),
// and those that become true or false are kept, negated when false.
class AbstractWitnessBuilder : public PropertyWitnessBuilder {
public:
    AbstractWitnessBuilder(TermManager *tm, const std::vector<const Term_ *> &preds) : tm_(tm), predicates_(preds) {}
    bool operator()(ModelManager *model, Property &prop, Witness &w, int &) override
    {
        if (prop.status != 0) return true;
        sortimpl::sort(predicates_.data(), predicates_.size(), [](const Term_ *a, const Term_ *b) { return a->id < b->id; });
        TermManager::TermMap map;
        std::vector<bool> marks;
        for (Cube &step : w) {
            map.clear();
            for (const TheoryLit &l : step) {
                const Term_ *t = l.atom();
                if (!l.negated() && t->arity() == 2 && tm_->get_tag(t->symbol) == SymbolTag::EQ) {
                    const Term_ *x = t->children[0], *y = t->children[1];
                    if (model->is_statevar(x)) map[x] = y;
                    else if (model->is_statevar(y)) map[y] = x;
                } else if (model->is_statevar(t)) {
                    map[t] = l.negated() ? tm_->false_term : tm_->true_term;
                }
            }
            step.clear();
            for (const Term_ *p : predicates_) {
                marks.clear();
                const Term_ *v = tm_->substitute(p, map, marks, false);
                if (v == tm_->true_term) step.push_back(TheoryLit(p, false));
                else if (v == tm_->false_term) step.push_back(TheoryLit(p, true));
            }
        }
        return true;
    }

private:
    TermManager *tm_;
    std::vector<const Term_ *> predicates_;
};
} // namespace

void Environment::initialize(int mode)
{
    if (st_->initialized) throw Prover::error("already initialized");
    try {
        st_->model.reset(new ModelManager(st_->tm));
        st_->model->init(*st_->ts);
        if (st_->logger.verbosity() >= 3) ic3log(&st_->logger, 3) << "input model statistics:\n" << st_->model->stats_str() << endlog;
        if (mode > 6) throw Prover::error("unknown operating mode");
        st_->options.update_options(st_->model->features());
        // Counterexamples show the visible variables, or with
        // vexil.abstract_cex the valuations of the predicates.
        if (st_->options.vexil.abstract_cex) {
            st_->model->add_witness_builder(new AbstractWitnessBuilder(st_->tm, st_->ts->predicates), true);
        } else {
            st_->model->add_witness_builder(new VisibleVarsWitnessBuilder(st_->mode, st_->options, *st_->ts), true);
        }
    } catch (Exception &e) {
        throw Prover::error(e.what());
    }
    st_->mode = mode;
    st_->initialized = true;
}

bool Environment::prove(int prop_idx)
{
    if (prop_idx < 0 || static_cast<size_t>(prop_idx) >= st_->ts->properties.size()) {
        throw Prover::error("invalid property index", -2);
    }
    if (!st_->initialized) throw Prover::error("solver not initialized", -3);
    try {
        st_->reset();
        const double t0 = get_cpu_time_sec();
        const int64_t m0 = get_mem_used_bytes();
        lbool r = st_->prover->prove(prop_idx);
        st_->prove_time = get_cpu_time_sec() - t0;
        const int64_t m1 = get_mem_used_bytes();
        st_->prove_mem = m1 >= m0 ? static_cast<uint64_t>(m1 - m0) : 0;
        if (r == l_Undef) {
            st_->last_result = l_Undef;
            throw Prover::error("selected algorithm returned unknown", -4);
        }
        st_->last_result = r;
        st_->last_property = prop_idx;
        return r == l_True;
    } catch (Prover::error &) {
        st_->last_property = -1;
        throw;
    } catch (Exception &e) {
        st_->last_property = -1;
        throw Prover::error(e.what());
    }
}

const Witness &Environment::witness()
{
    st_->witness.clear();
    st_->loopback = -1;
    if (st_->last_result == l_Undef || !st_->prover) throw Prover::error("prover status is undef");
    try {
        if (st_->last_result == l_True) {
            if (!st_->prover->get_final_invariant(st_->witness)) throw Prover::error("error retrieving witness");
            if (get_property_kind(st_->last_property) == INVARIANT && st_->options.ic3core.reduce_inv != 0) {
                InvariantReducer reducer(st_->model.get(), &st_->options, &st_->logger);
                if (!reducer.reduce(st_->last_property, st_->witness)) throw Prover::error("error in reducing invariant");
            }
        } else {
            st_->loopback = st_->prover->get_counterexample_trace(st_->witness);
            if (st_->loopback == -2) {
                // Values of exp, sin and the like have no exact model: the
                // verdict stands, the trace is not given.
                if (st_->model->features() & FEAT_TRANSCENDENTAL)
                    throw Prover::error("no counterexample trace: the values of transcendental functions have no "
                                        "exact model");
                throw Prover::error("error computing counterexample trace");
            }
        }
        // After a witness that failed the property index is gone: the
        // model manager does not check the index it is given.
        if (st_->last_property < 0) throw Prover::error("invalid index for property");
        st_->model->set_witness(st_->last_property, st_->last_result == l_True ? 1 : 0, st_->witness, st_->loopback);
        if (st_->options.ic3core.debug_check_witness) {
            if (st_->logger.verbosity() >= 3) ic3log(&st_->logger, 3) << "DEBUG: checking witness correctness" << endlog;
            // A proof of the parameter modes hands out a region of the
            // parameters, no invariant: the invariant checker refuses it
            // ("invalid witness" for x growing from 0 to 5 and staying
            // there, x <= 5, in mode 2), so the region is checked by
            // proving the property again from the initial states inside it.
            const bool region = st_->last_result == l_True && (st_->mode == static_cast<int>(Mode::PARAM) ||
                                                      st_->mode == static_cast<int>(Mode::PARAM_ABS));
            bool ok;
            if (region) {
                ok = check_param_region(st_->last_property, witness_clauses_formula(st_->tm, st_->witness));
            } else {
                ok = WitnessChecker(st_->model.get(), IC3SolverFactory::get(&st_->options)).check(st_->last_property);
            }
            if (!ok) throw Prover::error("invalid witness");
        }
    } catch (Exception &e) {
        st_->last_property = -1;
        throw Prover::error(e.what());
    }
    return st_->witness;
}

bool Environment::check_param_region(int prop_idx, const Term_ *region)
{
    TransitionSystem ts(*st_->ts);
    ts.remove_properties();
    ts.remove_kzeno_bounds();
    ts.add_property(get_property(prop_idx), Property::INVARIANT);
    ts.set_init(st_->tm->make_and(ts.init, region));
    ModelManager sub(st_->tm);
    sub.init(ts);
    OptionsManager opts(st_->options);
    opts.ic3core.debug_check_witness = false;
    opts.update_options(sub.features());
    // Implicit abstraction takes every theory; a Boolean model goes to the
    // Boolean engine.
    std::unique_ptr<Prover> prover(new_ic3_prover(&st_->logger, &sub, &opts, static_cast<int>(Mode::IA)));
    if (prover->prove(0) != l_True) return false;
    Witness w;
    if (!prover->get_final_invariant(w)) return false;
    return WitnessChecker(&sub, IC3SolverFactory::get(&opts)).check_safe(0, w);
}

std::vector<const Term_ *> Environment::flat_witness()
{
    const Witness &w = witness();
    std::vector<const Term_ *> out;
    for (const Cube &c : w) {
        for (const TheoryLit &l : c) out.push_back(lit_to_term(st_->tm, l));
        out.push_back(nullptr);
    }
    out.push_back(nullptr);
    return out;
}

int Environment::witness_loopback() const
{
    if (st_->loopback < 0) throw Prover::error("invalid loopback");
    return st_->loopback;
}

std::vector<const Term_ *> Environment::witness_diverging_vars() const
{
    std::vector<const Term_ *> out;
    if (st_->prover) st_->prover->get_counterexample_diverging_vars(out);
    return out;
}

Stats Environment::stats() const
{
    if (!st_->prover) throw Prover::error("undefined prover status");
    Stats s = st_->prover->get_stats();
    add_stat(s, "total_time", st_->prove_time);
    add_stat(s, "mem_used_mb", static_cast<unsigned long>(st_->prove_mem / 1048576));
    return s;
}

// --- VMT ------------------------------------------------------------------------------------

namespace {
class ConstCollector : public TermVisitorCallback {
public:
    ConstCollector(TermManager *tm, std::vector<const Term_ *> *out) : tm_(tm), out_(out) {}
    int visit(const Term_ *t, bool preorder) override
    {
        if (preorder && tm_->is_constant(t->symbol)) out_->push_back(t);
        return DESCEND;
    }

private:
    TermManager *tm_;
    std::vector<const Term_ *> *out_;
};

std::vector<const Term_ *> constants_of(TermManager *tm, const Term_ *t)
{
    std::vector<const Term_ *> out;
    ConstCollector cb(tm, &out);
    TermVisitor<ConstCollector> v(&cb);
    v.visit(t, true);
    return out;
}

std::string smtlib_name(const std::string &name)
{
    static const char *extra = "~!@$%^&*_-+=<>.?/";
    bool plain = !name.empty() && !std::isdigit(static_cast<unsigned char>(name[0]));
    for (char c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && !std::strchr(extra, c)) plain = false;
    }
    return plain ? name : "|" + name + "|";
}

} // namespace

void Environment::to_vmt(std::ostream &out)
{
    try {
        std::vector<const Term_ *> terms;
        SmtLib2TermPrinter::Annotations ann;
        hsh::HashSet<const Term_ *> cur;
        auto list = [&](const Term_ *t, const char *key, const std::string &value) {
            terms.push_back(t);
            ann[t].emplace_back(key, value);
        };
        list(st_->ts->init, "init", "");
        list(st_->ts->trans, "trans", "");
        for (const auto &sv : st_->ts->statevars) {
            list(sv.first, "next", smtlib_name(sv.second->symbol->name));
            cur.insert(sv.first);
        }
        for (size_t i = 0; i < st_->ts->properties.size(); ++i) {
            const Property &p = st_->ts->properties[i];
            list(p.formula, p.kind == Property::LIVENESS ? "live-property" : "invar-property", std::to_string(i));
        }
        for (const Term_ *p : st_->ts->params) list(p, "param", "");
        for (const Term_ *p : st_->ts->predicates) list(p, "predicate", "");
        // The time variable and the bounds are annotated but not listed: they
        // reach the file only on a term that is listed anyway.
        if (st_->ts->kzeno_time_var) ann[st_->ts->kzeno_time_var].emplace_back("kzeno-time-var", "");
        for (const auto &kb : st_->ts->kzeno_bounds) ann[kb.second].emplace_back("kzeno-bound", std::to_string(kb.first));
        for (const Term_ *v : constants_of(st_->tm, st_->ts->init)) {
            if (!cur.count(v)) throw Exception("init formula can't contain inputs");
        }
        for (size_t i = 0; i < st_->ts->properties.size(); ++i) {
            for (const Term_ *v : constants_of(st_->tm, st_->ts->properties[i].formula)) {
                if (!cur.count(v)) throw Exception("invar property " + std::to_string(i) + " can't contain inputs");
            }
        }
        // A term listed twice is defined once: the printer writes its label
        // the second time.
        std::ostringstream text;
        SmtLib2TermPrinter printer(st_->tm, nullptr, "", "", true, &ann);
        printer.print_terms(text, terms);
        out << text.str();
        out.flush();
    } catch (Prover::error &) {
        throw;
    } catch (Exception &e) {
        throw Prover::error(e.what());
    }
}

void Environment::from_vmt(std::istream &in)
{
    try {
        st_->options.update_options(0);
        SmtModelParser parser(&st_->logger, st_->tm, &st_->options);
        parser.parse(in);
        st_->ts.reset(new TransitionSystem(st_->tm));
        for (const auto &sv : parser.statevars) add_state_var(sv.first, sv.second);
        set_init(parser.init);
        set_trans(parser.trans);
        for (const SmtModelParser::ReadProperty &p : parser.properties) {
            add_property(p.formula, p.kind == Property::LIVENESS ? LIVENESS : INVARIANT);
        }
        for (const Term_ *p : parser.params) add_param(p);
        for (const Term_ *p : parser.predicates) add_predicate(p);
        if (parser.time_var) set_kzeno_time_var(parser.time_var);
        for (const auto &kb : parser.kzeno_bounds) set_kzeno_bound(kb.second, kb.first);
    } catch (Prover::error &) {
        throw;
    } catch (Exception &e) {
        throw Prover::error(e.what());
    }
}

} // namespace trux::ic3

namespace trux::ic3 {

void Environment::to_horn(std::ostream &out)
{
    try {
        // A term manager of its own, with its default refusal of function
        // types over Boolean arguments: a model with a Boolean state variable
        // has no Horn form here.
        TermManager priv;
        std::vector<const Type *> src_sorts, sorts;
        for (const auto &sv : st_->ts->statevars) src_sorts.push_back(sv.first->symbol->get_output_type());
        priv.copy_types(st_->tm, src_sorts, sorts);
        const Term_ *init = priv.copy_term(st_->tm, st_->ts->init);
        const Term_ *trans = priv.copy_term(st_->tm, st_->ts->trans);
        if (st_->ts->properties.size() != 1 || st_->ts->properties[0].kind != Property::INVARIANT) {
            throw Exception("Horn conversion supports only 1 invar property");
        }
        const Term_ *prop = priv.copy_term(st_->tm, st_->ts->properties[0].formula);
        const Type *rel_type = sorts.empty() ? priv.bool_type : priv.get_function_type(sorts, priv.bool_type);
        const Symbol *inv = priv.make_unique_symbol(".inv", rel_type);
        std::vector<const Term_ *> cur, next;
        for (const auto &sv : st_->ts->statevars) cur.push_back(priv.copy_term(st_->tm, sv.first));
        for (const auto &sv : st_->ts->statevars) next.push_back(priv.copy_term(st_->tm, sv.second));
        auto app = [&](const std::vector<const Term_ *> &args) {
            return args.empty() ? priv.make_constant(inv) : priv.make_uninterpreted_function(inv, args);
        };
        std::vector<HornClause> clauses(3);
        clauses[0].constraint = init;
        clauses[0].head = app(cur);
        clauses[1].constraint = trans;
        clauses[1].body = {app(cur)};
        clauses[1].head = app(next);
        clauses[2].constraint = priv.make_not(prop);
        clauses[2].body = {app(cur)};
        HornPrinter printer(&priv);
        std::ostringstream text;
        printer.print(text, clauses);
        out << text.str();
        out.flush();
    } catch (Prover::error &) {
        throw;
    } catch (Exception &e) {
        throw Prover::error(e.what());
    }
}

} // namespace trux::ic3
