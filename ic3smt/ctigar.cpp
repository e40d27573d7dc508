// CTIGAR modules: the predicate set, predecessor lifting to abstract cubes,
// the interpolating refinement step, concrete model extraction and the
// proof-obligation manager (the generic IC3 engine drives them, bound in
// ic3smt.cpp). Every module keeps its own solver contexts over the
// model's term manager, apart from the engine's main solver.
#include "ic3smt/ctigar.h"

#include "ic3smt/ic3truxsolver.h"
#include "ic3smt/liveness.h"
#include "ic3smt/modelmanager.h"
#include "ic3smt/smtabsrefiner.h"
#include "ic3smt/smtabstractor.h"
#include "ic3smt/smtgeneralizer.h"
#include "ic3smt/optionsmanager.h"
#include "smt/api/environment.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"
#include "smt/utils/rusage.h"
#include "base/Sort.h"

#include <algorithm>

namespace trux::ic3 {

namespace {
const Term_ *strip_not(TermManager *tm, const Term_ *t)
{
    while (t->symbol == tm->not_symbol) t = t->children[0];
    return t;
}

// Adds the CPU time of a scope to a counter, also when an exception leaves it.
struct TimeScope {
    double &acc;
    double t0;
    explicit TimeScope(double &a) : acc(a), t0(get_cpu_time_sec()) {}
    ~TimeScope() { acc += get_cpu_time_sec() - t0; }
};
} // namespace

// --- predicate set -------------------------------------------------------------------------------

CTIGARInitializer::CTIGARInitializer(ModelManager *model, OptionsManager *opts) : model_(model), opts_(opts) {}

bool CTIGARInitializer::insert(const Term_ *t) { return insert_as_is(strip_not(model_->term_manager(), t)); }

bool CTIGARInitializer::insert_as_is(const Term_ *t)
{
    if (!preds_.insert(t).second) return false;
    list_.push_back(t);
    num_predicates = static_cast<int>(preds_.size());
    return true;
}

void CTIGARInitializer::init(IC3State *st)
{
    state = st;
    const Property &p = model_->properties().at(st->prop_idx);
    if (p.kind == Property::LIVENESS) throw Prover::error("liveness not yet supported by CTIGAR", -1);
    // The model is kept as it is: the functional form would rewrite the
    // library's model in place, and the witness, read back over the user's
    // variables, could then no longer be checked against it. Lifting copes
    // with a relational model (see CTIGARModelGeneralizer). Made functional
    // here, the "counter pair" of tests/ic3smt/ctigar_test.cpp (x, y from 0
    // up to 10 together, x <= 10 and x = y) fails its proof with "invalid
    // witness" under ic3core.debug_check_witness.
    const Property &fp = p;
    insert(model_->init());
    insert(fp.formula);
    if (opts_->ctigar.refine_add_extra_preds) {
        // The initial predicates of implicit abstraction, from a refiner
        // made for the purpose, the first ctigar.max_init_preds of them
        // when that is positive.
        SmtAbstractor abstractor(model_, true);
        SmtAbsRefiner refiner(&abstractor, opts_);
        refiner.initialize(fp.formula);
        const std::vector<const Term_ *> &extra = refiner.get_initial_predicates();
        size_t n = extra.size();
        int m = opts_->ctigar.max_init_preds;
        if (m > 0 && static_cast<size_t>(m) < n) n = static_cast<size_t>(m);
        for (size_t i = 0; i < n; ++i) insert_as_is(extra[i]);
    }
    num_predicates = static_cast<int>(preds_.size());
}

void CTIGARInitializer::add_predicates(const std::vector<const Term_ *> &terms)
{
    for (const Term_ *t : terms) insert(t);
}

// --- lifting ---------------------------------------------------------------------------------------

CTIGARModelGeneralizer::CTIGARModelGeneralizer(IC3SolverFactory *f, ModelManager *model, OptionsManager *opts,
                                               const CTIGARInitializer *initializer)
    : factory(f), model_(model), opts_(opts), initializer_(initializer)
{
}

CTIGARModelGeneralizer::~CTIGARModelGeneralizer() = default;

void CTIGARModelGeneralizer::init(const Term_ *prop)
{
    prop_ = prop;
    solver_.reset();
}

void CTIGARModelGeneralizer::reset_solver()
{
    solver_uses_ = 0;
    solver_.reset();
    names_.clear();
    solver_.reset(factory->new_satsolver(model_, opts_, true, true));
    step_fails_label_ = solver_->new_var();
    prop_label_ = solver_->new_var();
    solver_->add_formula(model_->term_manager()->make_not(model_->trans()), step_fails_label_);
    solver_->add_formula(prop_, prop_label_);
}

TheoryLit CTIGARModelGeneralizer::assumable(const TheoryLit &l)
{
    TermManager *tm = model_->term_manager();
    const Term_ *a = l.atom();
    SymbolTag::tag tag = tm->get_tag(a->symbol);
    bool compound = tag == SymbolTag::AND || tag == SymbolTag::OR || tag == SymbolTag::IFF || tag == SymbolTag::NOT ||
                    (tag == SymbolTag::ITE && a->symbol->get_output_type() == tm->bool_type);
    if (!compound) return l;
    auto it = names_.find(a);
    if (it != names_.end()) return TheoryLit(it->second.atom(), l.negated());
    TheoryLit n = solver_->new_var();
    names_[a] = n;
    solver_->add_formula(tm->make_iff(n.atom(), a), TheoryLit());
    return TheoryLit(n.atom(), l.negated());
}

lbool CTIGARModelGeneralizer::lift_check() { return solver_->solve_approx(assumptions_, 0); }

void CTIGARModelGeneralizer::core_of(const Cube &lits, size_t first, Cube &out)
{
    out.clear();
    solver_->get_unsat_core(core_);
    for (size_t i = 0; i < lits.size(); ++i) {
        if (core_.count(~assumptions_[first + i])) out.push_back(lits[i]);
    }
}

void CTIGARModelGeneralizer::operator()(const Cube &cube, const Cube &inputs, const Cube *succ, const Cube &next,
                                        Cube &out)
{
    TimeScope ts(time);
    if (!solver_) {
        reset_solver();
    } else if (solver_uses_++ > 10) {
        reset_solver();
    }
    TermManager *tm = model_->term_manager();
    assumptions_.clear();
    // With a successor cube: the step to the successor state fails, or it
    // leaves the cube, switched on by a fresh activation literal (and off
    // for good before returning). Unsatisfiable under a cube exactly when
    // each of its states, with the inputs, has the transition to the
    // successor state, which lies in the cube.
    TheoryLit act;
    if (succ) {
        act = solver_->new_var();
        const Term_ *fails = step_fails_label_.atom();
        for (const TheoryLit &l : *succ) fails = tm->make_or(fails, lit_to_term(tm, ~l));
        solver_->add_formula(fails, act);
        assumptions_.push_back(act);
        for (const TheoryLit &l : next) assumptions_.push_back(assumable(l));
    } else {
        assumptions_.push_back(prop_label_);
    }
    // The activation clause is switched off for good on every way out.
    struct Off {
        IC3SatSolver *solver;
        TheoryLit act;
        ~Off()
        {
            if (act.atom()) solver->add_clause(~act);
        }
    } off{solver_.get(), act};
    for (const TheoryLit &l : inputs) assumptions_.push_back(assumable(l));
    size_t first = assumptions_.size();
    for (const TheoryLit &l : cube) assumptions_.push_back(assumable(l));
    Cube lifted;
    // Unsatisfiable when the state and inputs make the step to the
    // successor state (or violate the property); should the model's values
    // not be one step, the state is kept whole.
    if (opts_->ctigar.use_lifting && lift_check() == l_False) {
        core_of(cube, first, lifted);
    } else {
        lifted = cube;
    }
    if (!succ) {
        // The predicates need not decide the property on the lifted state
        // (a term the substitution leaves open, such as an if-then-else
        // whose condition only the solver decides): the violated property
        // joins the cube, which would otherwise hold states that are not
        // bad.
        extract_abstract_cube(lifted, out);
        TheoryLit bad = term_to_lit(tm, tm->make_not(prop_));
        if (std::find(out.begin(), out.end(), bad) == out.end()) {
            out.push_back(bad);
            sortimpl::sort(out.data(), out.size(), tlit_lt);
        }
        return;
    }
    if (po_manager) po_manager->set_concrete_cube(&lifted);
    Cube abs;
    extract_abstract_cube(lifted, abs);
    assumptions_.resize(first);
    for (const TheoryLit &l : abs) assumptions_.push_back(assumable(l));
    lbool r = lift_check();
    if (r == l_False) {
        core_of(abs, first, out);
        if (po_manager) po_manager->set_concrete_cube(nullptr);
        ++num_lift_successes;
    } else {
        out = abs;
        ++num_lift_failures;
    }
}

void CTIGARModelGeneralizer::extract_abstract_cube(const Cube &cube, Cube &out)
{
    TermManager *tm = model_->term_manager();
    subst_.clear();
    for (const TheoryLit &l : cube) {
        const Term_ *t = lit_to_term(tm, l);
        if (t->arity() == 2 && tm->is_equality(t->symbol)) {
            const Term_ *a = t->children[0], *b = t->children[1];
            if (model_->is_statevar(a)) subst_[a] = b;
            else subst_[b] = a;
        } else if (t->symbol == tm->not_symbol) {
            subst_[t->children[0]] = tm->false_term;
        } else {
            subst_[t] = tm->true_term;
        }
    }
    out.clear();
    for (const Term_ *p : initializer_->predicates()) {
        const Term_ *v = tm->substitute(p, subst_, marks_, false);
        if (v == tm->true_term) out.push_back(TheoryLit(p, false));
        else if (v == tm->false_term) out.push_back(TheoryLit(p, true));
    }
    sortimpl::sort(out.data(), out.size(), tlit_lt);
}

// --- refinement step ---------------------------------------------------------------------------------

bool CTIGARCexHandler::refine_step(const Cube &abstract_cube, const Cube &concrete, int k,
                                   std::vector<const Term_ *> &conjuncts, std::vector<const Term_ *> *atoms)
{
    (void)abstract_cube;
    ++num_refinements;
    TimeScope ts(refinement_time);
    TermManager *tm = model_->term_manager();
    // The interpolating cube generaliser: its first group holds the
    // transition relation; the frame (or the initial states) and the
    // negated concrete cube go into the group begin_compute opens, the
    // concrete cube over next-state variables into a group of its own.
    SmtGeneralizer gen(model_, opts_);
    Environment &env = *gen.environment();
    gen.begin_compute();
    if (k <= 1) {
        gen.add_init();
    } else {
        for (size_t j = static_cast<size_t>(k - 1); j < state->frames.size(); ++j) {
            for (const FrameCube &fc : state->frames[j]) {
                if (fc.active) gen.add_frame_cube(fc.lits);
            }
        }
    }
    gen.add_frame_cube(concrete);
    int xg = env.new_interpolation_group();
    env.set_interpolation_group(xg);
    env.assert_formula(gen.cube2term(concrete, false, true));
    if (env.check() != 0) {
        gen.end_compute();
        return false;
    }
    const Term_ *itp = env.get_interpolant({xg});
    if (!itp) {
        gen.end_compute();
        return false;
    }
    std::vector<const Term_ *> stack{itp};
    while (!stack.empty()) {
        const Term_ *t = stack.back();
        stack.pop_back();
        if (t->symbol == tm->and_symbol) {
            for (uint64_t i = 0; i < t->arity(); ++i) stack.push_back(t->children[i]);
            continue;
        }
        conjuncts.push_back(model_->cur(t));
    }
    if (atoms && opts_->ctigar.refine_add_extra_preds) {
        hsh::HashSet<const Term_ *> found;
        get_predicates(tm, itp, found, true);
        for (const Term_ *a : found) atoms->push_back(model_->cur(a));
        if (atoms != &conjuncts) sortimpl::sort(atoms->data(), atoms->size(), term_lt);
    }
    sortimpl::sort(conjuncts.data(), conjuncts.size(), term_lt);
    gen.end_compute();
    return true;
}

bool CTIGARCexHandler::refine_abstraction(const CTIGARProofObligation *p)
{
    int a = p->caf_count;
    if (a <= 0) return false;
    int m = opts_->ctigar.refine_max_steps;
    if (m < 0) return false;
    int i = 0;
    bool result = false;
    std::vector<const Term_ *> v;
    for (const CTIGARProofObligation *q = p->succ(); q && a > 0 && !(m > 0 && i >= m); q = q->succ()) {
        // A drop of the count means q's concrete cube was tested; one
        // without a concrete cube has nothing to refine.
        if (q->caf_count >= a || q->concrete_cube.empty()) continue;
        v.clear();
        refine_step(*q->cube, q->concrete_cube, q->level, v, &v);
        initializer->add_predicates(v);
        a = q->caf_count;
        ++i;
        result = true;
    }
    return result;
}

// --- model extraction ------------------------------------------------------------------------------

void CTIGARModelExtractor::extract_next(Cube &next)
{
    for (const Term_ *v : state->model->nextstatevars()) add(v, next);
    sortimpl::sort(next.data(), next.size(), cube_lt);
}

void CTIGARModelExtractor::add(const Term_ *v, Cube &out)
{
    TermManager *tm = state->model->term_manager();
    const Term_ *val = state->solver->get_smt_model_value(v);
    if (!val) return;
    const Term_ *eq = v->symbol->get_output_type() == tm->bool_type ? tm->make_iff(v, val) : tm->make_equal(v, val);
    out.push_back(TheoryLit(eq, false));
}

bool CTIGARModelExtractor::operator()(int k, Cube &cube, Cube &inputs)
{
    (void)k;
    state->solver->build_smt_model();
    for (const Term_ *v : state->model->statevars()) add(v, cube);
    for (const Term_ *v : state->model->inputs()) add(v, inputs);
    sortimpl::sort(cube.data(), cube.size(), cube_lt);
    sortimpl::sort(inputs.data(), inputs.size(), cube_lt);
    if (keep_next) {
        next_state.clear();
        extract_next(next_state);
    }
    return true;
}

// --- proof obligations ---------------------------------------------------------------------------

ProofObligation *CTIGARProofObligationManager::operator()(const Cube *cube, int level, int seq, ProofObligation *next)
{
    if (!next) {
        pending_concrete_.clear();
        pending_caf_count_ = 0;
    }
    auto *o = new CTIGARProofObligation(cube, level, seq, pending_concrete_, pending_caf_count_);
    o->next = next;
    return o;
}

lbool CTIGARProofObligationManager::operator()(const ProofObligation *o, int k, Cube &pred, Cube &inputs, Cube &succ)
{
    const auto &co = static_cast<const CTIGARProofObligation &>(*o);
    int c = co.caf_count;
    if (co.concrete_cube.empty() || !try_concrete_consecution(&co.concrete_cube, k, pred, inputs, succ)) {
        set_info(&pred, c);
        return l_False;
    }
    ++num_cafs;
    int t = state->options->ctigar.refine_caf_threshold;
    Cube refined;
    if (t != 0 && c + 1 > t &&
        (refine_stub ? refine_stub(co, refined) : refine_cube(k, *co.cube, co.concrete_cube, refined))) {
        pred.swap(refined);
        refined_core = pred;
        set_info(&co.concrete_cube, c);
        return l_True;
    }
    set_info(&pred, c + 1);
    return l_False;
}

void CTIGARProofObligationManager::operator()(const ProofObligation *o, int level)
{
    (void)level;
    const auto &co = static_cast<const CTIGARProofObligation &>(*o);
    set_info(co.concrete_cube.empty() ? nullptr : &co.concrete_cube, co.caf_count);
}

bool CTIGARProofObligationManager::refine_cube(int k, const Cube &cube, const Cube &concrete, Cube &out)
{
    TermManager *tm = state->model->term_manager();
    std::vector<const Term_ *> conj, atoms;
    cex_handler->refine_step(cube, concrete, k, conj, &atoms);
    state->solver->end_temp_clauses();
    out = cube;
    for (const Term_ *c : conj) out.push_back(term_to_lit(tm, c));
    state->solver->begin_temp_clauses();
    initializer->add_predicates(conj);
    initializer->add_predicates(atoms);
    sortimpl::sort(out.data(), out.size(), cube_lt);
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return !conj.empty();
}

void CTIGARProofObligationManager::set_info(const Cube *cube, int count)
{
    pending_caf_count_ = count;
    set_concrete_cube(cube);
}

void CTIGARProofObligationManager::set_concrete_cube(const Cube *cube)
{
    if (!cube) pending_concrete_.clear();
    else if (cube != &pending_concrete_) pending_concrete_ = *cube;
}

// The cube's next-state version against frame k - 1 (the initial states
// at k = 1, with every frame switched on) and the transition relation, the
// cube's own negation joining the frame under a fresh activation literal,
// which a unit clause switches off for good afterwards.
bool CTIGARProofObligationManager::try_concrete_consecution(const Cube *cube, int k, Cube &pred, Cube &inputs,
                                                            Cube &succ)
{
    Cube sorted = *cube;
    sortimpl::sort(sorted.data(), sorted.size(), cube_lt);
    if (concrete_blocked) {
        if (concrete_blocked(sorted, k)) return true;
        pred.clear();
        inputs.clear();
        succ.clear();
        if (extract) extract(pred, inputs);
        else (*extractor)(k - 1, pred, inputs);
        for (const TheoryLit &l : sorted) succ.push_back(TheoryLit(state->model->next(l.atom()), l.negated()));
        return false;
    }
    IC3State &s = *state;
    s.assumptions.clear();
    s.assumptions.push_back(~s.bad_label);
    s.assumptions.push_back(k == 1 ? s.init_label : ~s.init_label);
    s.assumptions.push_back(s.trans_label);
    for (size_t i = 0; i < s.frames.size(); ++i) {
        s.assumptions.push_back(static_cast<int>(i) < k - 1 ? ~s.frame_labels[i] : s.frame_labels[i]);
    }
    Cube primed;
    primed.reserve(sorted.size());
    for (const TheoryLit &l : sorted) primed.push_back(TheoryLit(s.model->next(l.atom()), l.negated()));
    s.assumptions.insert(s.assumptions.end(), primed.begin(), primed.end());
    TheoryLit a = s.solver->new_var();
    ++s.num_act_vars;
    s.add_cube_as_clause(sorted, ~a);
    s.assumptions.push_back(a);
    bool sat = s.solve(s.assumptions, false);
    if (sat) {
        pred.clear();
        inputs.clear();
        if (extract) extract(pred, inputs);
        else (*extractor)(k - 1, pred, inputs);
        succ = primed;
    }
    s.solver->add_clause(~a);
    return !sat;
}

bool CTIGARProofObligationManager::debug_is_refined(int k, const Cube &cube)
{
    Cube pred, inputs, succ;
    return try_concrete_consecution(&cube, k, pred, inputs, succ);
}

} // namespace trux::ic3
