// CTIGAR: its modules (the predicate set, predecessor lifting to abstract
// cubes, the interpolating refinement step and the handling of abstract
// counterexamples, concrete model extraction and the proof-obligation
// manager) and the prover that runs the generic IC3 engine over them.
// Every module keeps its own solver contexts over the model's term
// manager, apart from the engine's main solver.
#include "ic3smt/ctigar.h"

#include "ic3smt/ic3log.h"
#include "ic3smt/ic3truxsolver.h"
#include "ic3smt/unroller.h"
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

// The solver factory the options name, else the SMT back end.
IC3SolverFactory *factory_of(OptionsManager *opts)
{
    IC3SolverFactory *f = IC3SolverFactory::get(opts);
    return f ? f : IC3SolverFactory::get("parvend");
}

// The conjunction of a cube's literals.
const Term_ *conjunction(TermManager *tm, const Cube &c)
{
    const Term_ *f = tm->true_term;
    for (const TheoryLit &l : c) f = tm->make_and(f, l.negated() ? tm->make_not(l.atom()) : l.atom());
    return f;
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

CTIGARInitializer::CTIGARInitializer(IC3SolverFactory *factory, ModelManager *model, OptionsManager *opts)
    : IC3SatInitializer(factory, true), model_(model), opts_(opts)
{
}

CTIGARInitializer::CTIGARInitializer(ModelManager *model, OptionsManager *opts)
    : CTIGARInitializer(factory_of(opts), model, opts)
{
}

// The main solver is the labelled SMT solver behind the solver interface,
// not a back end of the factory: cubes are over predicates, compound
// formulas among them (the initial formula is one), which the labelled
// solver takes as assumptions under names of its own, and the factory's
// back end takes literals only ("assumptions can only be literals" on the
// first cube over the initial formula, such as (and (= x 0) (= y 0) (not
// b)) of the "counter pair" of tests/ic3smt/ctigar_test.cpp).
void CTIGARInitializer::operator()()
{
    IC3State &s = *state;
    delete s.solver;
    s.solver = nullptr;
    const int reset_frequency = opts_->parvend.reset_frequency;
    s.solver = new IC3LabelledSolverAdapter(model_->term_manager(), reset_frequency,
                                        &opts_->parvendopts(OptionsManager::IC3SOLVER).config);
    s.reset_frequency = static_cast<uint64_t>(std::max(reset_frequency, 0));
    s.init_label = s.solver->new_var();
    s.trans_label = s.solver->new_var();
    s.bad_label = s.solver->new_var();
    s.cex.clear();
    do_initialize();
}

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
    IC3SatInitializer::init(st);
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
    lift_solver.reset();
}

void CTIGARModelGeneralizer::init(IC3State *st)
{
    IC3ModelGeneralizer::init(st);
    init(st->prop ? st->prop : model_->properties().at(st->prop_idx).formula);
}

void CTIGARModelGeneralizer::operator()(int k, const Cube &cube, const Cube &inputs, const Cube *succ, Cube &out)
{
    (void)k;
    TimeScope ts(state->generalize_model_time);
    (*this)(cube, inputs, succ, extractor->next_state, out);
}

void CTIGARModelGeneralizer::reset_solver()
{
    solver_uses = 0;
    lift_solver.reset();
    names_.clear();
    lift_solver.reset(factory->new_satsolver(model_, opts_, true, true));
    lift_trans_label = lift_solver->new_var();
    lift_prop_label = lift_solver->new_var();
    lift_solver->add_formula(model_->term_manager()->make_not(model_->trans()), lift_trans_label);
    lift_solver->add_formula(prop_, lift_prop_label);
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
    TheoryLit n = lift_solver->new_var();
    names_[a] = n;
    lift_solver->add_formula(tm->make_iff(n.atom(), a), TheoryLit());
    return TheoryLit(n.atom(), l.negated());
}

lbool CTIGARModelGeneralizer::lift_check() { return lift_solver->solve_approx(lift_assumptions, 0); }

void CTIGARModelGeneralizer::core_of(const Cube &lits, size_t first, Cube &out)
{
    out.clear();
    lift_core.clear();
    lift_solver->get_unsat_core(lift_core);
    for (size_t i = 0; i < lits.size(); ++i) {
        if (lift_core.count(~lift_assumptions[first + i])) out.push_back(lits[i]);
    }
}

void CTIGARModelGeneralizer::operator()(const Cube &cube, const Cube &inputs, const Cube *succ, const Cube &next,
                                        Cube &out)
{
    TimeScope ts(time);
    if (!lift_solver) {
        reset_solver();
    } else if (solver_uses++ > 10) {
        reset_solver();
    }
    TermManager *tm = model_->term_manager();
    lift_assumptions.clear();
    // With a successor cube: the step to the successor state fails, or it
    // leaves the cube, switched on by a fresh activation literal (and off
    // for good before returning). Unsatisfiable under a cube exactly when
    // each of its states, with the inputs, has the transition to the
    // successor state, which lies in the cube.
    TheoryLit act;
    if (succ) {
        act = lift_solver->new_var();
        const Term_ *fails = lift_trans_label.atom();
        for (const TheoryLit &l : *succ) fails = tm->make_or(fails, lit_to_term(tm, ~l));
        lift_solver->add_formula(fails, act);
        lift_assumptions.push_back(act);
        for (const TheoryLit &l : next) lift_assumptions.push_back(assumable(l));
    } else {
        lift_assumptions.push_back(lift_prop_label);
    }
    // The activation clause is switched off for good on every way out.
    struct Off {
        IC3SatSolver *solver;
        TheoryLit act;
        ~Off()
        {
            if (act.atom()) solver->add_clause(~act);
        }
    } off{lift_solver.get(), act};
    for (const TheoryLit &l : inputs) lift_assumptions.push_back(assumable(l));
    size_t first = lift_assumptions.size();
    for (const TheoryLit &l : cube) lift_assumptions.push_back(assumable(l));
    lift_core.clear();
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
    lift_assumptions.resize(first);
    for (const TheoryLit &l : abs) lift_assumptions.push_back(assumable(l));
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

// --- counterexample handling ---------------------------------------------------------------------

CTIGARCexHandler::CTIGARCexHandler(ModelManager *model, OptionsManager *opts)
    : CTIGARCexHandler(factory_of(opts), model, opts)
{
}

const Term_ *CTIGARCexHandler::property() const
{
    return state->prop ? state->prop : model_->properties().at(state->prop_idx).formula;
}

// An abstract chain from the initial states without consecution
// abstraction failures (count 0 at its top) is a counterexample. One with
// failures is first checked on the concrete model (realised, it stands)
// and then refined at its failures; a chain the concrete model does not
// realise and whose refinement added no predicate is refined by the atoms
// of sequence interpolants (see refine_by_interpolants). Refined, the
// queue is emptied. The concrete checks keep the search sound and ending:
// a chain taken as real whenever no refinement step ran makes the safe
// "defined inputs" system of tests/ic3smt/ctigar_test.cpp unsafe under a
// negative ctigar.refine_max_steps, and on the unsafe "bound hit" system
// of the same tests (ctigar.refine_max_steps=4294967295) the replay of
// the unrealised chain throws "model generation not enabled"; refining a real chain at its failures
// instead of reporting it, or a spurious one only there, adds one
// predicate per round without end on the unsafe "drifting pair" and the
// safe "coupled growth" systems of the same tests; and emptying the queue
// after refinement steps that added no predicate leaves the unsafe systems
// of seeds 409 and 419 of tests/ic3smt/random_check.py (CTIGAR)
// unanswered, which the interpolants answer at once.
bool CTIGARCexHandler::operator()(ProofObligationQueue &queue)
{
    const auto *po = static_cast<const CTIGARProofObligation *>(queue.top());
    state->cex.clear();
    for (const ProofObligation *p = po; p; p = p->next) state->cex.push_back(*p->cube);
    if (po->caf_count <= 0) return true;
    if (realised()) return true;
    int before = initializer->num_predicates;
    bool refined = refine_abstraction(po);
    if (refined && ic3_verbosity(state->logger) >= 3) {
        ic3log(state->logger, 3) << "CTIGAR: refinement " << num_refinements << ", " << initializer->num_predicates
                         << " predicates" << endlog;
    }
    if (refined && initializer->num_predicates > before) {
        if (refine_by_interpolants(false)) return true;
        queue.clear();
        return false;
    }
    if (refine_by_interpolants(true)) return true;
    queue.clear();
    return false;
}

bool CTIGARCexHandler::realised()
{
    const Witness &cex = state->cex;
    if (cex.empty()) return false;
    TermManager *tm = model_->term_manager();
    Configuration config(opts_->parvendopts(OptionsManager::IC3SOLVER).config);
    config.model_generation = true;
    Environment env(&config, tm, false);
    Unroller u(model_);
    int n = static_cast<int>(cex.size());
    env.assert_formula(u.at_time(model_->init(), 0));
    for (int i = 0; i < n; ++i) {
        if (i > 0) env.assert_formula(u.at_time(model_->trans(), i - 1));
        env.assert_formula(u.at_time(conjunction(tm, cex[i]), i));
    }
    env.assert_formula(u.at_time(tm->make_not(property()), n - 1));
    return env.check() == 1;
}

// Group i holds the initial formula (i = 0) or the transition from step
// i-1 to i, and cube i; the last group also the bad states.
bool CTIGARCexHandler::refine_by_interpolants(bool must_add)
{
    TermManager *tm = model_->term_manager();
    Witness &cex = state->cex;
    int n = static_cast<int>(cex.size());
    Configuration config(opts_->parvendopts(OptionsManager::ITPGEN).config);
    Environment env(&config, tm, false);
    Unroller u(model_);
    std::vector<int> groups;
    for (int i = 0; i < n; ++i) groups.push_back(env.new_interpolation_group());
    for (int i = 0; i < n; ++i) {
        env.set_interpolation_group(groups[i]);
        if (i == 0) env.assert_formula(u.at_time(model_->init(), 0));
        else env.assert_formula(u.at_time(model_->trans(), i - 1));
        env.assert_formula(u.at_time(conjunction(tm, cex[i]), i));
        if (i == n - 1) env.assert_formula(u.at_time(tm->make_not(property()), i));
    }
    ++interpolant_checks_;
    int r = env.check();
    if (r == 1) return true;
    if (r != 0) throw Prover::error("refinement failure (the SMT solver answered unknown)", -5);
    std::vector<const Term_ *> found;
    try {
        std::vector<int> a;
        for (int i = 0; i + 1 < n; ++i) {
            a.push_back(groups[i]);
            const Term_ *itp = env.get_interpolant(a);
            if (!itp) continue;
            if (ic3_verbosity(state->logger) >= 4) {
                ic3log(state->logger, 4) << "CTIGAR: interpolant " << i << ": " << tm->to_shallow_str_literal(u.untime(itp))
                                 << endlog;
            }
            PredExtractor cb(tm, &found, true);
            TermVisitor<PredExtractor> v(&cb);
            v.visit(u.untime(itp), true);
        }
    } catch (Prover::error &) {
        throw;
    } catch (Exception &e) {
        throw Prover::error(std::string("refinement failure: ") + e.what(), -5);
    }
    std::vector<const Term_ *> fresh;
    for (const Term_ *p : found) {
        if (!initializer->contains(p) && model_->is_state_predicate(p, false)) fresh.push_back(p);
    }
    sortimpl::sort(fresh.data(), fresh.size(), term_lt);
    fresh.erase(std::unique(fresh.begin(), fresh.end()), fresh.end());
    if (fresh.empty()) {
        if (must_add) throw Prover::error("refinement failure (no new predicate found)", -5);
        cex.clear();
        return false;
    }
    if (ic3_verbosity(state->logger) >= 3) {
        ic3log(state->logger, 3) << "CTIGAR: refinement " << interpolant_checks_ << ", " << fresh.size()
                         << " new predicates" << endlog;
    }
    initializer->add_predicates(fresh);
    cex.clear();
    return false;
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
        pending_concrete.clear();
        pending_caf_count = 0;
    }
    auto *o = new CTIGARProofObligation(cube, level, seq, pending_concrete, pending_caf_count);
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
    pending_caf_count = count;
    set_concrete_cube(cube);
}

void CTIGARProofObligationManager::set_concrete_cube(const Cube *cube)
{
    if (!cube) pending_concrete.clear();
    else if (cube != &pending_concrete) pending_concrete = *cube;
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

// --- the prover ------------------------------------------------------------------------------------

CTIGAR::CTIGAR(Logger *logger, ModelManager *model, OptionsManager *opts)
    : factory_(factory_of(opts)), initializer_(factory_, model, opts),
      model_gen_(factory_, model, opts, &initializer_), cex_handler_(factory_, model, opts),
      cube_blocker_(opts->ic3smt.cube_semsub),
      core_(logger, model, opts, &initializer_, &extractor_, &model_gen_, &cube_gen_, &cex_handler_,
            &cube_blocker_, nullptr, &po_manager_, nullptr, nullptr)
{
    model_gen_.po_manager = &po_manager_;
    po_manager_.extractor = &extractor_;
    po_manager_.initializer = &initializer_;
    po_manager_.cex_handler = &cex_handler_;
    cex_handler_.initializer = &initializer_;
    // The lifting of a predecessor holds the step to the successor state
    // of its model (see CTIGARModelGeneralizer).
    extractor_.keep_next = true;
    model_gen_.extractor = &extractor_;
    // Bound to the engine's state from the start, so that a trace asked
    // for before any proof is none.
    cex_handler_.init(&core_.state);
    // Blocked cubes are pushed forward up to the top frame, as in the SMT
    // engine.
    core_.push_to_top = true;
}

CTIGAR::~CTIGAR() = default;

lbool CTIGAR::prove(int prop_idx)
{
    // Refused here: the initializer's look-up of the property would fail
    // with an error of the standard library instead.
    if (prop_idx < 0 || static_cast<size_t>(prop_idx) >= core_.model->properties().size()) {
        throw Prover::error("invalid property index", -2);
    }
    // A proof starts from fresh frames: those of an earlier proof hold
    // clauses over that proof's solver, which the new solver lacks.
    core_.state.frames.clear();
    core_.state.frame_labels.clear();
    core_.state.frame_inactive.clear();
    last_ = l_Undef;
    // Concrete states travel with the abstract cubes, and the solver has
    // no model of a query over exp, sin and the like: every satisfiable
    // query is undecided, and the unsatisfiable ones may make it refine its
    // approximations without end (x' = exp(-x) from x = 0, 0 <= x <= 1, ran
    // on for ever). Such a model gets no verdict.
    if (core_.model->features() & FEAT_TRANSCENDENTAL) {
        if (ic3_verbosity(core_.state.logger) >= 1) {
            ic3log(core_.state.logger, 1) << "CTIGAR: no concrete states with transcendental functions" << endlog;
        }
        return l_Undef;
    }
    last_ = core_.prove(prop_idx);
    return last_;
}

int CTIGAR::get_counterexample_trace(Witness &trace)
{
    trace.clear();
    return core_.get_counterexample_trace(trace);
}

// Only a proof that held has an invariant: the frames of one cut off by
// the frame limit make none.
bool CTIGAR::get_final_invariant(Witness &clauses)
{
    if (last_ != l_True) return false;
    clauses.clear();
    return core_.get_final_invariant(clauses);
}

void CTIGAR::set_search_bound_callback(const SearchBoundCallback *cb) { core_.set_search_bound_callback(cb); }

Stats CTIGAR::get_stats() const
{
    Stats out = core_.get_stats();
    add_stat(out, "num_predicates", static_cast<unsigned long>(initializer_.num_predicates));
    add_stat(out, "num_refinements", static_cast<unsigned long>(cex_handler_.num_refinements));
    add_stat(out, "refinement_time", cex_handler_.refinement_time);
    add_stat(out, "num_lifting_abstraction_successes", static_cast<unsigned long>(model_gen_.num_lift_successes));
    add_stat(out, "num_lifting_abstraction_failures", static_cast<unsigned long>(model_gen_.num_lift_failures));
    add_stat(out, "num_consecution_abstraction_failures", static_cast<unsigned long>(po_manager_.num_cafs));
    return out;
}

} // namespace trux::ic3
