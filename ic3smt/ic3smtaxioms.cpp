// IC3 with implicit abstraction and incremental linearization (operating
// mode 1 on models with non-linear arithmetic). IC3 with implicit predicate
// abstraction runs on the linearized model; each counterexample it finds
// there goes to the linearization refiner, whose lemmas strengthen the
// running IC3 (model, solver and predicates; the frames are kept) until a
// counterexample is real or the property is proved. Lemmas are valid for
// real multiplication, so the linearized model always over-approximates
// the concrete one and a proof carries over.
#include "ic3smt/ic3smt.h"
#include "ic3smt/linearization.h"
#include "ic3smt/modelmanager.h"
#include "ic3smt/optionsmanager.h"
#include "ic3smt/transitionsystem.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/rusage.h"

#include <iostream>

namespace trux::ic3 {

namespace {

class FreeVarCollector : public TermVisitorCallback {
public:
    FreeVarCollector(TermManager *tm, std::vector<const Term_ *> &out) : tm_(tm), out_(out) {}
    int visit(const Term_ *t, bool preorder) override
    {
        if (preorder && t->arity() == 0 && tm_->is_constant(t->symbol) && !tm_->is_interpreted(t->symbol) &&
            !tm_->is_number(t->symbol)) {
            out_.push_back(t);
        }
        return DESCEND;
    }

private:
    TermManager *tm_;
    std::vector<const Term_ *> &out_;
};

void collect_free_vars(TermManager *tm, const Term_ *t, std::vector<const Term_ *> &out)
{
    FreeVarCollector cb(tm, out);
    TermVisitor<FreeVarCollector> v(&cb);
    v.visit(t, true);
}
// The counterexample filter of the IC3 run: every counterexample of the
// linearized model goes to the linearization refiner; when it is spurious
// the new lemmas strengthen the running IC3 (its frames stay valid) and the
// search goes on.
class LinearizationCexFilter : public IC3Smt::CexFilter {
public:
    enum Outcome { NONE, REAL, UNDECIDED, STALE };

    LinearizationCexFilter(LinearizationRefiner *r, OptionsManager *o, double *t, unsigned long *n)
        : refiner(r), opts(o), time(t), count(n)
    {
        for (const Term_ *l : r->init_lemmas_in_model_list()) given_init.insert(l);
        for (const Term_ *l : r->trans_lemmas_in_model_list()) given_trans.insert(l);
    }

    bool operator()(IC3Smt &engine, const Witness &trace) override
    {
        double t0 = get_cpu_time_sec();
        ++*count;
        bool spurious = refiner->refine(trace);
        *time += get_cpu_time_sec() - t0;
        if (!spurious) {
            outcome = refiner->undecided() ? UNDECIDED : REAL;
            return true;
        }
        unsigned added = 0;
        for (const Term_ *l : refiner->init_lemmas) {
            if (!given_init.insert(l).second) continue;
            if (opts->verbosity >= 4) std::cerr << "adding init lemma: " << l->to_str() << "\n";
            engine.add_init_constraint(l);
            ++added;
        }
        for (const Term_ *l : refiner->trans_lemmas) {
            if (!given_trans.insert(l).second) continue;
            if (opts->verbosity >= 4) std::cerr << "adding trans lemma: " << l->to_str() << "\n";
            engine.add_trans_constraint(l);
            ++added;
        }
        if (opts->verbosity >= 3) {
            std::cerr << "...... [+" << refiner->init_lemmas.size() << "|+" << refiner->trans_lemmas.size() << "]\n";
        }
        if (added == 0) {
            // Nothing new: the same counterexample would come back.
            outcome = STALE;
            return true;
        }
        outcome = NONE;
        return false;
    }

    LinearizationRefiner *refiner;
    OptionsManager *opts;
    double *time;
    unsigned long *count;
    hsh::HashSet<const Term_ *> given_init, given_trans;
    Outcome outcome = NONE;
};
} // namespace

IC3SmtAbsAxioms::IC3SmtAbsAxioms(ModelManager *model, OptionsManager *opts) : model_(model), opts_(opts) {}

IC3SmtAbsAxioms::~IC3SmtAbsAxioms()
{
    refiner_.reset();
    abs_model_.reset();
    abstractor_.reset();
}

lbool IC3SmtAbsAxioms::prove(int prop_idx)
{
    if (prop_idx < 0 || static_cast<size_t>(prop_idx) >= model_->properties().size()) {
        throw Prover::error("invalid property index", -2);
    }
    has_invariant_ = has_trace_ = false;
    fallback_.reset();
    if (model_->properties()[prop_idx].kind != Property::INVARIANT) {
        fallback_.reset(new IC3Smt(model_, opts_, true));
        if (search_bound_cb_) fallback_->set_search_bound_callback(search_bound_cb_);
        return fallback_->prove(prop_idx);
    }
    TermManager *tm = model_->term_manager();
    const Term_ *prop = model_->properties()[prop_idx].formula;
    abstractor_.reset(new LinearizationAbstractor(opts_, model_));
    abstractor_->init(prop);
    abstractor_->print_ts_stats();
    abs_model_.reset(new ModelManager(tm));
    abs_model_->init(*abstractor_->abstract_system());
    refiner_.reset(new LinearizationRefiner(abstractor_.get(), abs_model_.get(), opts_));
    refiner_->init();
    refiner_->prop_index = prop_idx;
    {
        // The initial states first: lemmas that exclude spurious bad
        // initial states.
        double t0 = get_cpu_time_sec();
        refiner_->refine_initial(abstractor_->abstract(tm->make_not(prop)));
        refine_time_ += get_cpu_time_sec() - t0;
    }
    {
        // One IC3 run on the linearized model; the filter strengthens it
        // with the lemmas of each refinement.
        TransitionSystem ts(abs_model_.get());
        ModelManager round(tm);
        round.init(ts);
        // Implicit abstraction first (without predicate minimisation, whose
        // blocking check is not reliable on predicates over abstract
        // products); when its predicate refinement fails, plain IC3 on the
        // same round.
        LinearizationCexFilter filter(refiner_.get(), opts_, &refine_time_, &cex_refinements_);
        std::unique_ptr<IC3Smt> ic3(new IC3Smt(&round, opts_, true));
        if (search_bound_cb_) ic3->set_search_bound_callback(search_bound_cb_);
        ic3->set_cex_filter(&filter);
        ++ic3_runs_;
        lbool r;
        bool saved_minimize = opts_->vexil.refine_minimize_preds;
        opts_->vexil.refine_minimize_preds = false;
        try {
            r = ic3->prove(prop_idx);
            opts_->vexil.refine_minimize_preds = saved_minimize;
        } catch (Prover::error &e) {
            opts_->vexil.refine_minimize_preds = saved_minimize;
            if (e.code() != -5) throw;
            ++ic3_fallbacks_;
            ic3.reset(new IC3Smt(&round, opts_, false));
            if (search_bound_cb_) ic3->set_search_bound_callback(search_bound_cb_);
            ic3->set_cex_filter(&filter);
            r = ic3->prove(prop_idx);
        } catch (...) {
            opts_->vexil.refine_minimize_preds = saved_minimize;
            throw;
        }
        if (r == l_Undef) return l_Undef;
        if (r == l_True) {
            Witness abs_inv;
            if (!ic3->invariant(abs_inv)) return l_Undef;
            invariant_.clear();
            // Products and divisions back, integer product variables
            // replaced by the product they stand for (they equal it in
            // every reachable state of the linearized model).
            hsh::HashMap<const Term_ *, const Term_ *> subst_map;
            for (const Term_ *v : abs_model_->statevars()) {
                if (const Term_ *d = abstractor_->int_product_def(v)) subst_map[v] = abstractor_->conc(d);
            }
            for (const Cube &c : abs_inv) {
                Cube out;
                for (const TheoryLit &l : c) {
                    const Term_ *t = abstractor_->conc(lit_to_term(tm, l));
                    // Divisions back too (nested ones over the rounds).
                    for (int i = 0; i < 8; ++i) {
                        TermManager::TermMap m(subst_map);
                        for (const Term_ *d : get_fterms(tm, t, abstractor_->fdiv_symbol())) {
                            m[d] = tm->make_divide(d->children[0], d->children[1]);
                        }
                        if (m.empty()) break;
                        std::vector<bool> marks;
                        const Term_ *u = tm->substitute(t, m, marks, false);
                        if (u == t) break;
                        t = u;
                    }
                    out.push_back(term_to_lit(tm, t));
                }
                invariant_.push_back(out);
            }
            // Shift variables of the sine and named arguments of nested
            // transcendental functions have no concrete counterpart: an
            // invariant over them is no proof for the concrete model.
            if (model_->features() & FEAT_TRANSCENDENTAL) {
                std::vector<const Term_ *> vars;
                for (const Cube &c : invariant_) {
                    for (const TheoryLit &l : c) collect_free_vars(tm, lit_to_term(tm, l), vars);
                }
                for (const Term_ *v : vars) {
                    if (!model_->has_var(v)) return l_Undef;
                }
            }
            has_invariant_ = true;
            return l_True;
        }
        // A counterexample stands only when the refiner found it real.
        if (filter.outcome != LinearizationCexFilter::REAL) return l_Undef;
        Witness cex;
        if (refiner_->get_counterexample_trace(cex) < -1) return l_Undef;
        // Only the concrete model's variables: the integer product
        // variables of the linearization have no place there.
        trace_.clear();
        for (const Cube &c : cex) {
            Cube out;
            for (const TheoryLit &l : c) {
                const Term_ *a = lit_to_term(tm, l);
                const Term_ *atom = a;
                while (atom->symbol == tm->not_symbol) atom = atom->children[0];
                const Term_ *v = atom->arity() == 2 ? atom->children[0] : atom;
                if (model_->has_var(v)) out.push_back(l);
            }
            trace_.push_back(out);
        }
        has_trace_ = true;
        return l_False;
    }
}

int IC3SmtAbsAxioms::counterexample(Witness &trace)
{
    if (fallback_) return fallback_->counterexample(trace);
    if (!has_trace_) return -2;
    trace = trace_;
    return -1;
}

bool IC3SmtAbsAxioms::invariant(Witness &clauses)
{
    if (fallback_) return fallback_->invariant(clauses);
    if (!has_invariant_) return false;
    clauses = invariant_;
    return true;
}

void IC3SmtAbsAxioms::get_stats(Stats &out) const
{
    if (fallback_) {
        fallback_->get_stats(out);
        return;
    }
    add_stat(out, "num_ic3_runs", ic3_runs_);
    add_stat(out, "num_ic3_fallbacks", ic3_fallbacks_);
    add_stat(out, "num_cex_refinements", cex_refinements_);
    add_stat(out, "num_linearization_refinements", refiner_ ? refiner_->num_refinements : 0ul);
    add_stat(out, "num_linearization_lemmas", refiner_ ? refiner_->num_lemmas_added : 0ul);
    add_stat(out, "linearization_refinement_time", refine_time_);
}

} // namespace trux::ic3
