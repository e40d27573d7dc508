// The private interpolating context of cube generalisation and its
// parameter-synthesis extension. The interpolant comes straight from the
// CDCL engine's refutation (McMillan's system), with the primed cube as
// the A side.
#include "ic3smt/smtgeneralizer.h"

#include "ic3smt/modelmanager.h"
#include "ic3smt/optionsmanager.h"

#include "smt/api/environment.h"
#include "smt/combination/interpolator.h"
#include "smt/dpll/dpllsolver.h"
#include "smt/itp/atomclassifier.h"
#include "smt/utils/hashtable.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"

namespace trux::ic3 {

// Generalises a cube by interpolation: one solver keeps the transition relation, and each query
// adds a frame and a primed cube that are dropped afterwards. A query runs begin_compute, then
// add_init or add_frame_cube, then compute, then end_compute. If the check is unsatisfiable, the
// interpolant is turned back into a current-state cube.
SmtGeneralizer::SmtGeneralizer(ModelManager *model, OptionsManager *opts)
    : config_(new Configuration(opts->parvendopts(OptionsManager::ITPGEN).config)), model_(model), opts_(opts),
      trans_(model->trans()), init_(model->init())
{
    env_.reset(new Environment(config_.get(), model->term_manager(), true));
    trans_group_ = env_->new_interpolation_group();
    env_->set_interpolation_group(trans_group_);
    env_->assert_formula(trans_);
}

SmtGeneralizer::~SmtGeneralizer() = default;

// Call it outside a query, or end_compute drops the constraint on transitions. The initial part is
// only remembered, until add_init asserts it.
void SmtGeneralizer::add_constraints(const Term_ *init_c, const Term_ *trans_c)
{
    init_ = model_->term_manager()->make_and(init_, init_c);
    env_->set_interpolation_group(trans_group_);
    env_->assert_formula(trans_c);
}

void SmtGeneralizer::begin_compute()
{
    env_->push_backtrack_point();
    frame_group_ = env_->new_interpolation_group();
    env_->set_interpolation_group(frame_group_);
}

// Uses the group selected last, so it belongs between begin_compute and compute.
void SmtGeneralizer::add_init() { env_->assert_formula(init_); }

// The cube is a blocked region, so its negation is asserted.
void SmtGeneralizer::add_frame_cube(const Cube &cube) { env_->assert_formula(cube2term(cube, true, false)); }

bool SmtGeneralizer::compute(const Cube &cube, Cube *out)
{
    if (!opts_->ic3smt.cubegen_use_itp || cube.empty()) return false;
    int a = env_->new_interpolation_group();
    env_->set_interpolation_group(a);
    env_->assert_formula(cube2term(cube, false, true));
    // A satisfiable or undecided check has no refutation to interpolate.
    if (env_->check() != 0) return false;
    const Term_ *itp = nullptr;
    try {
        DpllSolver *dpll = env_->get_engine();
        proof::Proof *proof = dpll->get_unsat_proof();
        itp::AtomClassifier *classifier = env_->get_atom_classifier();
        // Everything but the primed cube is the B side. The interpolant is thus implied by the
        // cube and still contradicts the frame and the transitions.
        classifier->set_A_groups({a});
        itp::Interpolator interpolator(dpll, env_->get_theory_manager(), classifier);
        itp = interpolator.get_interpolant(proof, itp::Interpolator::MCMILLAN);
    } catch (Exception &) {
        // A failed interpolation only means that there is no generalisation.
        return false;
    }
    if (!itp) return false;
    return term2cube(itp, true, *out);
}

void SmtGeneralizer::end_compute() { env_->pop_backtrack_point(); }

const Term_ *SmtGeneralizer::cube2term(const Cube &cube, bool negate, bool prime) const
{
    TermManager *tm = model_->term_manager();
    const Term_ *f = tm->true_term;
    for (const TheoryLit &l : cube) {
        const Term_ *a = prime ? model_->next(l.atom()) : l.atom();
        f = tm->make_and(f, l.negated() ? tm->make_not(a) : a);
    }
    return negate ? tm->make_not(f) : f;
}

// Accepts only a conjunction of literals: x' > 2 and not b' becomes {x > 2, not b}. On false, out
// may be partly filled and must not be used.
bool SmtGeneralizer::term2cube(const Term_ *t, bool unprime, Cube &out) const
{
    TermManager *tm = model_->term_manager();
    out.clear();
    hsh::HashSet<const Term_ *> seen;
    std::vector<const Term_ *> stack{t};
    while (!stack.empty()) {
        const Term_ *f = stack.back();
        stack.pop_back();
        if (!seen.insert(f).second) continue;
        if (f->symbol == tm->and_symbol) {
            // Pushed in reverse, so that literals come out left to right.
            for (uint64_t i = f->arity(); i-- > 0;) stack.push_back(f->children[i]);
            continue;
        }
        bool negated = false;
        while (f->symbol == tm->not_symbol) {
            negated = !negated;
            f = f->children[0];
        }
        const Symbol *s = f->symbol;
        // Checked after stripping negations, so a negated conjunction, really a disjunction, is
        // refused too.
        if (s->get_output_type() != tm->bool_type || s == tm->true_symbol || s == tm->false_symbol ||
            s == tm->and_symbol || s == tm->or_symbol || s == tm->not_symbol || s == tm->iff_symbol) {
            return false;
        }
        const Term_ *a = unprime ? model_->cur(f) : f;
        out.push_back(TheoryLit(a, negated));
    }
    return true;
}

// Joins the transition's group and so constrains later queries, provided no query is open.
void SmtParamGeneralizer::block_param_region(const Term_ *t)
{
    env_->set_interpolation_group(trans_group_);
    env_->assert_formula(t);
}

} // namespace trux::ic3
