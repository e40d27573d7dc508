// Bounded model checking and k-induction over the model's unrolling.
#include "ic3smt/bmc.h"

#include "ic3smt/ic3truxsolver.h"
#include "ic3smt/modelmanager.h"
#include "ic3smt/optionsmanager.h"
#include "ic3smt/unroller.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/rusage.h"

#include <iostream>

namespace trux::ic3 {

Cube model_step_values(ModelManager *model, Unroller &u, IC3TruxSolver &solver, int step, bool inputs)
{
    TermManager *tm = model->term_manager();
    Cube out;
    auto add = [&](const Term_ *v) {
        const Term_ *val = solver.value(u.at_time(v, step));
        if (!val) return;
        const Term_ *eq = v->symbol->get_output_type() == tm->bool_type ? tm->make_iff(v, val) : tm->make_equal(v, val);
        out.push_back(term_to_lit(tm, eq));
    };
    for (const Term_ *v : model->statevars()) add(v);
    if (inputs) {
        for (const Term_ *v : model->inputs()) {
            if (!model->is_internal(v)) add(v);
        }
    }
    return out;
}

namespace {
const Property &invariant_property(ModelManager *model, int prop_idx, const char *engine)
{
    if (prop_idx < 0 || static_cast<size_t>(prop_idx) >= model->properties().size()) {
        throw Prover::error("invalid property index", -2);
    }
    const Property &p = model->properties()[prop_idx];
    if (p.kind != Property::INVARIANT) throw Prover::error(std::string(engine) + " supports only INVAR properties");
    return p;
}
} // namespace

// --- BMC -----------------------------------------------------------------------------------------

BmcProver::BmcProver(ModelManager *model, OptionsManager *opts) : model_(model), opts_(opts) {}
BmcProver::~BmcProver() = default;

lbool BmcProver::prove(int prop_idx)
{
    const Property &p = invariant_property(model_, prop_idx, "BMC engine");
    TermManager *tm = model_->term_manager();
    solver_.reset(new IC3TruxSolver(tm));
    unroller_.reset(new Unroller(model_));
    solver_->add(unroller_->at_time(model_->init(), 0));
    have_cex_ = false;
    for (int k = 0;; ++k) {
        reached_k_ = k;
        const Term_ *v = solver_->new_var();
        solver_->add_labelled(v, unroller_->at_time(tm->make_not(p.formula), k));
        double t0 = get_cpu_time_sec();
        lbool r = solver_->solve({TheoryLit(v, false)});
        solve_time_ += get_cpu_time_sec() - t0;
        if (r == l_Undef) throw Prover::error("BMC: the SMT solver answered unknown", -4);
        if (opts_->verbosity >= 3) std::cerr << "BMC: " << k << (r == l_True ? " counterexample" : "") << "\n";
        if (r == l_True) {
            have_cex_ = true;
            return l_False;
        }
        solver_->kill(v);
        solver_->add(unroller_->at_time(model_->trans(), k));
        // No path of k + 1 transitions: every path has been checked.
        if (solver_->solve({}) == l_False) return l_True;
        if (opts_->bmc.max_k > 0 && k + 1 > opts_->bmc.max_k) return l_Undef;
        if (search_bound_cb_ && !(*search_bound_cb_)(k)) return l_Undef;
    }
}

int BmcProver::counterexample(Witness &trace)
{
    trace.clear();
    if (!have_cex_) return -2;
    // The model of the last check is still there: the label of the bound
    // was killed only on an unsatisfiable answer.
    for (int t = 0; t <= reached_k_; ++t) {
        trace.push_back(model_step_values(model_, *unroller_, *solver_, t, t < reached_k_));
    }
    return -1;
}

bool BmcProver::invariant(Witness &) { return false; }

void BmcProver::get_stats(Stats &out) const
{
    add_stat(out, "reached_k", static_cast<unsigned long>(reached_k_ < 0 ? 0 : reached_k_));
    add_stat(out, "solve_time", solve_time_);
}

// --- k-induction ---------------------------------------------------------------------------------

KInductionProver::KInductionProver(ModelManager *model, OptionsManager *opts) : model_(model), opts_(opts) {}
KInductionProver::~KInductionProver() = default;

bool KInductionProver::states_are_equal(int i, int j)
{
    for (const Term_ *s : model_->statevars()) {
        const Term_ *a = solver_->value(unroller_->at_time(s, i));
        const Term_ *b = solver_->value(unroller_->at_time(s, j));
        if (a && b && a != b) return false;
    }
    return true;
}

void KInductionProver::add_simple_path_constraint(int i, int j)
{
    TermManager *tm = model_->term_manager();
    const Term_ *c = tm->false_term;
    for (const Term_ *s : model_->statevars()) {
        const Term_ *a = unroller_->at_time(s, i), *b = unroller_->at_time(s, j);
        const Term_ *eq = s->symbol->get_output_type() == tm->bool_type ? tm->make_iff(a, b) : tm->make_equal(a, b);
        c = tm->make_or(c, tm->make_not(eq));
    }
    solver_->add_labelled(path_label_, c);
    ++num_simple_path_;
}

lbool KInductionProver::prove(int prop_idx)
{
    const Property &p = invariant_property(model_, prop_idx, "K-induction engine");
    TermManager *tm = model_->term_manager();
    solver_.reset(new IC3TruxSolver(tm));
    unroller_.reset(new Unroller(model_));
    init_label_ = solver_->new_var();
    path_label_ = solver_->new_var();
    solver_->add_labelled(init_label_, unroller_->at_time(model_->init(), 0));
    have_cex_ = false;
    int bound = opts_->bmc.max_k;
    for (int c = 0;; ++c) {
        int k = k_ = c;
        const Term_ *g = solver_->new_var();
        solver_->add(tm->make_iff(g, unroller_->at_time(tm->make_not(p.formula), k)));
        std::vector<TheoryLit> as = {TheoryLit(path_label_, false), TheoryLit(g, false), TheoryLit(init_label_, false)};
        double t0 = get_cpu_time_sec();
        lbool r = solver_->solve(as);
        solve_init_time_ += get_cpu_time_sec() - t0;
        if (r == l_Undef) throw Prover::error("k-induction: the SMT solver answered unknown", -4);
        if (r == l_True) {
            have_cex_ = true;
            return l_False;
        }
        as.back() = TheoryLit(init_label_, true);
        for (;;) {
            t0 = get_cpu_time_sec();
            r = solver_->solve(as);
            solve_step_time_ += get_cpu_time_sec() - t0;
            if (r == l_Undef) throw Prover::error("k-induction: the SMT solver answered unknown", -4);
            if (r == l_False) return l_True;
            if (k < 1) break;
            bool added = false;
            for (int i = 0; i < k; ++i) {
                for (int j = i + 1; j <= k; ++j) {
                    if (states_are_equal(i, j)) {
                        add_simple_path_constraint(i, j);
                        added = true;
                    }
                }
            }
            if (!added) break;
        }
        if (opts_->verbosity >= 3) std::cerr << "k-induction: " << k << "\n";
        solver_->add(tm->make_not(g));
        solver_->add(unroller_->at_time(model_->trans(), k));
        if (search_bound_cb_ && !(*search_bound_cb_)(c)) return l_Undef;
        if (bound > 0 && c + 1 > bound) return l_Undef;
    }
}

int KInductionProver::counterexample(Witness &trace)
{
    trace.clear();
    if (!have_cex_) return -2;
    for (int t = 0; t <= k_; ++t) trace.push_back(model_step_values(model_, *unroller_, *solver_, t, t < k_));
    return -1;
}

bool KInductionProver::invariant(Witness &) { return false; }

void KInductionProver::get_stats(Stats &out) const
{
    add_stat(out, "k", static_cast<unsigned long>(k_ < 0 ? 0 : k_));
    add_stat(out, "num_simple_path_constraints", num_simple_path_);
    add_stat(out, "solve_init_time", solve_init_time_);
    add_stat(out, "solve_step_time", solve_step_time_);
}

} // namespace trux::ic3
