// Refinement predicate minimisation by unsat cores over assumption labels.
#include "ic3smt/predrefminimizer.h"

#include "ic3smt/modelmanager.h"
#include "ic3smt/optionsmanager.h"
#include "ic3smt/smtabstractor.h"
#include "ic3smt/unroller.h"
#include "smt/api/environment.h"
#include "smt/terms/signature.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"

#include <cstdio>

namespace trux::ic3 {

PredRefMinimizer::PredRefMinimizer(ModelManager *model, OptionsManager *opts, SmtAbstractor *abstractor,
                                   Unroller *unroller)
    : model_(model), opts_(opts), abstractor_(abstractor), unroller_(unroller),
      config_(new Configuration(opts->parvendopts(OptionsManager::SOLVER).config))
{
    // The environment gets a raw pointer to config_, so config_ must be built first and outlive
    // it; the member order in the class ensures both.
    env_.reset(new Environment(config_.get(), model->term_manager(), false));
}

// Defined here because the header only forward-declares Configuration and Environment, and
// unique_ptr needs the complete types to delete them.
PredRefMinimizer::~PredRefMinimizer() = default;

const Term_ *PredRefMinimizer::create_assumption_label(int k)
{
    TermManager *tm = model_->term_manager();
    char name[32];
    std::snprintf(name, sizeof name, ".al%d", k);
    // Looking the name up first is what makes repeated calls yield one symbol, so label k is
    // shared by successive minimisations.
    const Symbol *s = tm->signature->get_symbol(name);
    if (!s) s = tm->make_symbol(name, tm->bool_type);
    return tm->make_constant(s);
}

const Term_ *PredRefMinimizer::link_of(const Term_ *p)
{
    const Term_ *n = model_->next(p);
    return model_->make_eq(n, abstractor_->abstract(n));
}

bool PredRefMinimizer::operator()(const Witness &trace, const Term_ *trans, const hsh::HashSet<const Term_ *> &preds,
                                  std::vector<const Term_ *> &cands)
{
    TermManager *tm = model_->term_manager();
    const Term_ *link = tm->true_term;
    // Starting from true, an empty predicate set gives a link that constrains nothing.
    for (const Term_ *p : preds) link = tm->make_and(link, link_of(p));
    return (*this)(trace, trans, link, cands);
}

bool PredRefMinimizer::operator()(const Witness &trace, const Term_ *trans, const Term_ *link,
                                  std::vector<const Term_ *> &cands)
{
    TermManager *tm = model_->term_manager();
    Unroller &u = *unroller_;
    num_candidates += cands.size();
    // Labels are reused between calls, so a clause left from an earlier call would tie .al0 to an
    // old candidate as well.
    env_->reset_assertions();
    int n = static_cast<int>(trace.size());
    const Term_ *abs_trans = abstractor_->abstract(trans);
    for (int i = 0; i < n; ++i) {
        for (const TheoryLit &l : trace[i]) env_->assert_formula(u.at_time(lit_to_term(tm, l), i));
        // The last cube has no outgoing step: with n = 3, cubes hold at times 0, 1 and 2,
        // transitions and links at 0 and 1.
        if (i + 1 < n) {
            env_->assert_formula(u.at_time(abs_trans, i));
            env_->assert_formula(u.at_time(link, i));
        }
    }
    std::vector<const Term_ *> labels;
    for (size_t k = 0; k < cands.size(); ++k) {
        const Term_ *label = create_assumption_label(static_cast<int>(k));
        const Term_ *e = link_of(cands[k]);
        // j - 1 runs over 0 to n - 2, the same steps as the transitions. One label guards all of
        // them, so a core keeps or drops a candidate as a whole.
        for (int j = 1; j < n; ++j) {
            const Term_ *step = u.at_time(e, j - 1);
            env_->assert_formula(tm->make_or(tm->make_not(label), step));
        }
        labels.push_back(label);
    }
    int maxiter = opts_->vexil.refine_minimize_preds_maxiter;
    int maxfail = opts_->vexil.refine_minimize_preds_maxfail;
    // A negative limit counts as no limit (a failure still ends the loop
    // when the failure count has no limit: nothing has changed since).
    if (maxiter == 0 || maxfail == 0) return true;
    // Every iteration checks under the labels of all the candidates; a
    // candidate dropped by an earlier core is not assumed again.
    std::vector<Environment::Literal> assumptions;
    for (const Term_ *l : labels) assumptions.push_back({l, false});
    for (int iter = 0, fails = 0;;) {
        ++num_checks;
        // On a later round this return leaves cands as already shrunk by the earlier ones.
        if (env_->check_with_assumptions(assumptions) != 0) return false;
        std::vector<Environment::Literal> core;
        env_->get_unsat_assumptions(core);
        hsh::HashSet<const Term_ *> in_core;
        for (const Environment::Literal &l : core) in_core.insert(l.term);
        if (in_core.size() < cands.size()) {
            std::vector<const Term_ *> kept, kept_labels;
            for (size_t k = 0; k < cands.size(); ++k) {
                if (!in_core.count(labels[k])) continue;
                kept.push_back(cands[k]);
                kept_labels.push_back(labels[k]);
            }
            // An empty core means the trace is blocked without any candidate; cands then stays as
            // it was and num_removed is not increased.
            if (kept.empty()) return true;
            num_removed += cands.size() - kept.size();
            // Both lists are filtered alike, so labels[k] still belongs to cands[k], though its
            // number may differ from k: once .al0 is dropped, labels[0] may be .al1.
            cands.swap(kept);
            labels.swap(kept_labels);
            assumptions.clear();
            for (const Term_ *l : labels) assumptions.push_back({l, false});
        } else {
            // The core named every candidate. Failures add up over the whole loop and are not
            // reset by a round that shrinks the list.
            ++fails;
            // Without a failure limit the same question would be asked
            // again and again.
            if (maxfail < 0) break;
        }
        ++iter;
        // With maxiter = 3 and maxfail = 1, the loop ends at the first round that drops nothing,
        // or after the third round.
        if ((maxiter > 0 && iter >= maxiter) || (maxfail > 0 && fails >= maxfail)) break;
    }
    return true;
}

} // namespace trux::ic3
