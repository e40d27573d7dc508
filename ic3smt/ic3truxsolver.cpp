// Incremental trux solver with activation labels for the IC3 engines.
#include "ic3smt/ic3truxsolver.h"
#include "ic3smt/optionsmanager.h"

#include "ic3smt/smtabsrefiner.h"

#include "smt/api/environment.h"
#include "smt/dpll/dpllsolver.h"
#include "smt/preprocessing/constraintencoder.h"
#include "smt/terms/polaritychecker.h"
#include "smt/terms/signature.h"
#include "smt/terms/termmanager.h"
#include "smt/theory/theorysolver.h"
#include "smt/utils/configuration.h"
#include "smt/utils/rusage.h"
#include "smt/utils/terminationtest.h"

#include <cstdlib>
#include <cstring>
#include <fstream>

namespace trux::ic3 {

namespace {
// Stops a check once it has used its CPU time (polled by the solver's
// search and its theory solvers). CPU time rather than wall-clock time, so
// that where a step query stops does not depend on the machine's load.
class CheckDeadline : public TerminationTest {
public:
    explicit CheckDeadline(double seconds) : deadline_(seconds) {}
    void operator()() const override
    {
        if (deadline_.passed()) throw terminated("time limit of the check reached");
    }

private:
    CpuDeadline deadline_;
};
} // namespace

IC3LabelledSolver::IC3LabelledSolver(TermManager *tm, int reset_frequency, const Configuration *config)
    : tm_(tm), config_(config ? new Configuration(*config) : new Configuration()), reset_frequency_(reset_frequency)
{
    config_->model_generation = true;
    env_.reset(new Environment(config_.get(), tm_, false));
}

IC3LabelledSolver::~IC3LabelledSolver() = default;

const Term_ *IC3LabelledSolver::new_var()
{
    std::string name = tm_->get_unused_symbol_name(".!" + std::to_string(++label_counter_));
    return tm_->make_constant(tm_->make_symbol(name, tm_->bool_type));
}

void IC3LabelledSolver::add(const Term_ *f)
{
    apply_kills();
    formulas_.emplace_back(nullptr, f);
    env_->assert_formula(f);
}

void IC3LabelledSolver::add_labelled(const Term_ *label, const Term_ *f)
{
    apply_kills();
    formulas_.emplace_back(label, f);
    env_->assert_formula(tm_->make_or(tm_->make_not(label), f));
}

TheoryLit IC3LabelledSolver::assumable(const TheoryLit &l)
{
    const Term_ *a = l.atom();
    SymbolTag::tag tag = tm_->get_tag(a->symbol);
    bool compound = tag == SymbolTag::AND || tag == SymbolTag::OR || tag == SymbolTag::IFF || tag == SymbolTag::NOT ||
                    (tag == SymbolTag::ITE && a->symbol->get_output_type() == tm_->bool_type);
    if (!compound) return l;
    auto it = names_.find(a);
    if (it != names_.end()) return TheoryLit(it->second, l.negated());
    const Term_ *n = new_var();
    names_[a] = n;
    add(tm_->make_iff(n, a));
    return TheoryLit(n, l.negated());
}

void IC3LabelledSolver::kill(const Term_ *label)
{
    // Applied at the next check, so that the model of the last check stays
    // readable until then.
    pending_kills_.push_back(label);
}

void IC3LabelledSolver::forget(const Term_ *label, const Term_ *f)
{
    ++forgotten_[tm_->make_or(tm_->make_not(label), f)];
}

void IC3LabelledSolver::apply_kills()
{
    for (const Term_ *label : pending_kills_) {
        dead_.insert(label);
        env_->assert_formula(tm_->make_not(label));
        ++dead_since_reset_;
    }
    pending_kills_.clear();
    if (reset_frequency_ > 0 && dead_since_reset_ >= reset_frequency_) rebuild();
}

void IC3LabelledSolver::rebuild()
{
    ++num_resets_;
    dead_since_reset_ = 0;
    env_.reset(new Environment(config_.get(), tm_, false));
    std::vector<std::pair<const Term_ *, const Term_ *>> kept;
    for (const auto &f : formulas_) {
        if (f.first && dead_.count(f.first)) continue;
        const Term_ *t = f.first ? tm_->make_or(tm_->make_not(f.first), f.second) : f.second;
        if (f.first && !forgotten_.empty()) {
            auto it = forgotten_.find(t);
            if (it != forgotten_.end() && it->second > 0) {
                --it->second;
                continue;
            }
        }
        kept.push_back(f);
        env_->assert_formula(t);
    }
    formulas_.swap(kept);
    dead_.clear();
    forgotten_.clear();
    for (const auto &p : preferred_) env_->add_preferred_for_branching(p.first, p.second ? 0 : 1);
}

void IC3LabelledSolver::prefer(const Term_ *atom, bool value)
{
    // Polarity 0 tries true first, 1 false.
    env_->add_preferred_for_branching(atom, value ? 0 : 1);
    preferred_.emplace_back(atom, value);
}

lbool IC3LabelledSolver::solve_limited(const std::vector<TheoryLit> &assumptions, uint64_t decision_limit)
{
    env_->set_decision_budget(decision_limit);
    lbool r;
    try {
        r = solve(assumptions);
    } catch (...) {
        env_->set_decision_budget(0);
        throw;
    }
    env_->set_decision_budget(0);
    return r;
}

// A check the solver cannot decide is an unknown answer (-1), not a
// failure: the non-linear theory gives up with its "unknown" error, and a
// satisfiable query over exp, sin and the like has no model the solver
// can build ("unimplemented: model generation with transcendental
// functions"), so neither a state nor a trace can be read from it. Both
// ended the k-induction and CTIGAR runs on x' = exp(x + i) with an error
// (exp-grows of the transcendental table); an undecided query makes those
// engines answer unknown instead.
static int check_or_unknown(Environment *env, std::vector<Environment::Literal> &lits)
{
    try {
        return env->check_with_assumptions(lits);
    } catch (TheorySolver::unknown &) {
        return -1;
    } catch (Exception &e) {
        if (!is_transcendental_model_refusal(e)) throw;
        return -1;
    }
}

lbool IC3LabelledSolver::solve(const std::vector<TheoryLit> &assumptions)
{
    ++num_solves_;
    apply_kills();
    core_.clear();
    std::vector<Environment::Literal> lits;
    lits.reserve(assumptions.size());
    for (const TheoryLit &a : assumptions) lits.push_back({a.atom(), a.negated()});
    if (const char *dump = std::getenv("TRUX_IC3_DUMP_QUERY")) {
        // Debugging aid: the query about to be solved, as one script.
        std::vector<const Term_ *> all;
        env_->get_asserted_formulas(all);
        const Term_ *f = tm_->true_term;
        for (const Term_ *t : all) f = tm_->make_and(f, t);
        for (const TheoryLit &a : assumptions) f = tm_->make_and(f, lit_to_term(tm_, a));
        std::ofstream out(dump);
        env_->to_smt2_script(out, f, "", true);
        out << "(check-sat)\n";
    }
    timed_out_ = false;
    env_->set_model_suspended(model_suspended_);
    int r;
    if (time_limit_ > 0) {
        CheckDeadline deadline(time_limit_);
        env_->set_termination_test(&deadline);
        try {
            r = check_or_unknown(env_.get(), lits);
        } catch (TerminationTest::terminated &) {
            // The environment rebuilds its engine from the asserted
            // formulas at the next check.
            r = -1;
            timed_out_ = true;
        } catch (...) {
            env_->set_termination_test(nullptr);
            throw;
        }
        env_->set_termination_test(nullptr);
    } else {
        r = check_or_unknown(env_.get(), lits);
    }
    if (r == 1) return l_True;
    if (r != 0) return l_Undef;
    std::vector<Environment::Literal> out;
    env_->get_unsat_assumptions(out);
    for (const auto &l : out) core_.insert(TheoryLit(l.term, l.negated));
    return l_False;
}

lbool IC3LabelledSolver::model_value(const Term_ *t)
{
    // An atom of the engine reads its value from the engine's assignment:
    // the theory model is completed only for the atoms that lack one.
    lbool b = env_->get_engine_model_value(t);
    if (b != l_Undef) return b;
    const Term_ *v = env_->get_model_value(t);
    if (v == tm_->true_term) return l_True;
    if (v == tm_->false_term) return l_False;
    return l_Undef;
}

const Term_ *IC3LabelledSolver::value(const Term_ *t) { return env_->get_model_value(t); }

bool is_transcendental_model_refusal(const Exception &e)
{
    return std::strcmp(e.what(), "unimplemented: model generation with transcendental functions") == 0;
}

const Term_ *IC3LabelledSolver::value_if_exact(const Term_ *t)
{
    try {
        return env_->get_model_value(t);
    } catch (Exception &e) {
        if (!is_transcendental_model_refusal(e)) throw;
        return nullptr;
    }
}

// --- the labelled solver behind the solver interface -------------------------------------------

IC3LabelledSolverAdapter::IC3LabelledSolverAdapter(TermManager *tm, int reset_frequency, const Configuration *config)
    : tm_(tm), solver_(new IC3LabelledSolver(tm, reset_frequency, config))
{
}

IC3LabelledSolverAdapter::~IC3LabelledSolverAdapter() = default;

TheoryLit IC3LabelledSolverAdapter::new_var()
{
    const Term_ *v = solver_->new_var();
    labels_.insert(v);
    return TheoryLit(v, false);
}

void IC3LabelledSolverAdapter::add_formula(const Term_ *f, TheoryLit label)
{
    if (label.atom() && label.negated()) throw Prover::error("IC3 solver: a formula label must be positive");
    if (temp_label_ && perm_depth_ == 0) f = tm_->make_or(tm_->make_not(temp_label_), f);
    if (label.atom()) solver_->add_labelled(label.atom(), f);
    else solver_->add(f);
}

const void *IC3LabelledSolverAdapter::add_clause(const std::vector<TheoryLit> &clause)
{
    // A clause led by the complement of one of the adapter's labels is the
    // rest of the clause under that label (frame clauses, the negated cube
    // of a relative-induction query), so that the labelled solver can drop
    // it once the label dies or the clause is collected. The unit
    // complement of such a guard retires the guard for good.
    size_t first = 0;
    const Term_ *guard = nullptr;
    if (!clause.empty() && clause[0].negated() && labels_.count(clause[0].atom())) {
        guard = clause[0].atom();
        first = 1;
        if (clause.size() == 1 && guards_.count(guard)) {
            guards_.erase(guard);
            solver_->kill(guard);
            return nullptr;
        }
    }
    const Term_ *f = tm_->false_term;
    for (size_t i = first; i < clause.size(); ++i) {
        atoms_.insert(clause[i].atom());
        f = tm_->make_or(f, lit_to_term(tm_, clause[i]));
    }
    if (!guard || clause.size() == 1) {
        if (guard) f = tm_->make_not(guard);
        add_formula(f, TheoryLit());
        return nullptr;
    }
    guards_.insert(guard);
    if (temp_label_ && perm_depth_ == 0) f = tm_->make_or(tm_->make_not(temp_label_), f);
    solver_->add_labelled(guard, f);
    return f;
}

const std::vector<TheoryLit> &IC3LabelledSolverAdapter::with_group(const std::vector<TheoryLit> &assumptions)
{
    // A label of the adapter only guards formulas (label implies formula):
    // left free, the solver switches them off by itself, so the complement
    // of a label is not assumed. The query is the same, and so are the
    // cores over the positive assumptions, but the search is the labelled
    // solver's own (assuming the complements too changes it, on some
    // systems far to the worse). The labels go first, the other literals
    // (cube literals) after them in their order: the solver decides the
    // assumptions in order, and a cube literal that the labelled formulas
    // refute alone then makes a core of its own.
    scratch_.clear();
    if (temp_label_) scratch_.push_back(TheoryLit(temp_label_, false));
    for (const TheoryLit &a : assumptions) {
        if (!a.negated() && labels_.count(a.atom())) scratch_.push_back(a);
    }
    for (const TheoryLit &a : assumptions) {
        if (labels_.count(a.atom())) continue;
        // A compound formula goes in under the solver's name for it; cores
        // name the formula again.
        TheoryLit b = solver_->assumable(a);
        if (b.atom() != a.atom()) named_[b.atom()] = a.atom();
        scratch_.push_back(b);
    }
    return scratch_;
}

namespace {
// The adapter's wish for the check in progress: a model or none; every
// later check of the labelled solver builds one again.
struct ModelSwitch {
    ModelSwitch(IC3LabelledSolver &s, bool &wanted) : solver(s)
    {
        solver.set_model_suspended(!wanted);
        wanted = true;
    }
    ~ModelSwitch() { solver.set_model_suspended(false); }
    IC3LabelledSolver &solver;
};
} // namespace

bool IC3LabelledSolverAdapter::solve(const std::vector<TheoryLit> &assumptions)
{
    for (const TheoryLit &a : assumptions) atoms_.insert(a.atom());
    ModelSwitch models(*solver_, model_wanted_);
    lbool r = solver_->solve(with_group(assumptions));
    if (r == l_Undef) throw Prover::error("IC3: the SMT solver answered unknown", -4);
    return r == l_True;
}

bool IC3LabelledSolverAdapter::add_preferred_for_branching(TheoryLit l)
{
    solver_->prefer(l.atom(), !l.negated());
    return true;
}

lbool IC3LabelledSolverAdapter::solve_approx(const std::vector<TheoryLit> &assumptions, uint64_t decision_limit)
{
    for (const TheoryLit &a : assumptions) atoms_.insert(a.atom());
    ModelSwitch models(*solver_, model_wanted_);
    return solver_->solve_limited(with_group(assumptions), decision_limit);
}

lbool IC3LabelledSolverAdapter::get_model_value(TheoryLit l)
{
    lbool v = solver_->model_value(l.atom());
    if (v == l_Undef) return l_Undef;
    return (v == l_True) != l.negated() ? l_True : l_False;
}

void IC3LabelledSolverAdapter::get_unsat_core(hsh::HashSet<TheoryLit> &out)
{
    out.clear();
    for (const TheoryLit &a : solver_->core()) {
        if (temp_label_ && a.atom() == temp_label_) continue;
        auto it = named_.find(a.atom());
        out.insert(it == named_.end() ? ~a : ~TheoryLit(it->second, a.negated()));
    }
}

void IC3LabelledSolverAdapter::begin_temp_clauses()
{
    if (temp_label_) return;  // one level: an open group stays open
    temp_label_ = solver_->new_var();
}

void IC3LabelledSolverAdapter::end_temp_clauses()
{
    if (!temp_label_) return;
    solver_->kill(temp_label_);
    temp_label_ = nullptr;
}

void IC3LabelledSolverAdapter::end_perm_clauses()
{
    if (perm_depth_ > 0) --perm_depth_;
}

const void *IC3LabelledSolverAdapter::gc_mark_clause(const void *handle, const std::vector<TheoryLit> *clause, bool keep)
{
    (void)clause;
    // A collected clause stays in force until the next rebuild, which
    // leaves it out (the clauses that subsumed it imply it meanwhile).
    if (!keep && handle && gc_label_) solver_->forget(gc_label_, static_cast<const Term_ *>(handle));
    return handle;
}

const Term_ *IC3LabelledSolverAdapter::get_smt_model_value(const Term_ *t) { return solver_->value(t); }

bool IC3LabelledSolverAdapter::has_var(const Term_ *t) { return atoms_.count(t) != 0; }

void IC3LabelledSolverAdapter::ensure_var(const Term_ *t) { atoms_.insert(t); }

} // namespace trux::ic3

// --- the SMT back end of the solver interface ---------------------------------------------------

#include "ic3smt/modelmanager.h"

namespace trux::ic3 {

IC3TruxSolver::IC3TruxSolver(ModelManager *model, const Configuration *config)
    : model_(model), tm_(model_->term_manager()), config_(new Configuration(*config))
{
    // API tracing as the configuration has it.
    env_.reset(new Environment(config_.get(), tm_, true));
}

IC3TruxSolver::~IC3TruxSolver() = default;

TheoryLit IC3TruxSolver::new_var()
{
    names_.str("");
    names_ << ".!" << next_var_++;
    const Term_ *v = tm_->make_constant(env_->declare_function(names_.str(), tm_->bool_type));
    return TheoryLit(v, false);
}

void IC3TruxSolver::add_formula(const Term_ *f, TheoryLit label)
{
    if (label.atom() == nullptr) {
        env_->assert_formula(f);
        return;
    }
    env_->assert_formula(tm_->make_or(lit_to_term(tm_, ~label), f));
}

// The clause goes straight into the context's CDCL database, past its
// assertion stack and preprocessing: at the CDCL solver's current depth, so
// a temporary group opened since the last check does not hold it. An atom
// new to the CDCL solver gets its variable here, and the definitions its
// encoding needs are asserted through the context (from the next check on).
const void *IC3TruxSolver::add_clause(const std::vector<TheoryLit> &clause)
{
    DpllSolver *engine = env_->get_engine();
    ConstraintEncoder *encoder = env_->get_constraint_encoder();
    PolarityChecker *pc = env_->get_polarity_checker();
    clause_buf_.clear();
    defs_.clear();
    for (const TheoryLit &l : clause) {
        const Term_ *atom = l.atom();
        const bool sign = l.negated();
        // The polarity record learns the sign, so that a model value which
        // no clause depends on reads as undefined.
        if (pc) pc->add_literal(atom, sign);
        int v = -1;
        if (engine->make_proxy(atom, &v) && encoder) encoder->encode(atom, &defs_);
        clause_buf_.push_back(static_cast<dpll::Lit>(2 * v + (sign ? 1 : 0)));
    }
    for (const Term_ *d : defs_) env_->assert_formula(d);
    return engine->add_clause_inplace(clause_buf_, false, true);
}

int IC3TruxSolver::check(const std::vector<TheoryLit> &assumptions)
{
    std::vector<Environment::Literal> lits;
    lits.reserve(assumptions.size());
    for (const TheoryLit &a : assumptions) lits.push_back({a.atom(), a.negated()});
    return env_->check_with_assumptions(lits);
}

// A precise check the context leaves undecided raises Prover::error (-4),
// as the labelled back end does: read as "unsatisfiable" it becomes a
// refutation, and the engines turn it into a proof. Input: a system whose
// every state is bad after one step (a := true from not a, property not a)
// with "debug.solver_enabled=false" in the IC3 solver role's section was
// called safe in modes 0, 1 and 5; also init 0 <= x <= 2 with the query
// exp x = 3, which x = ln 3 satisfies, answered unsatisfiable.
bool IC3TruxSolver::solve(const std::vector<TheoryLit> &assumptions)
{
    int r = check(assumptions);
    if (r != 0 && r != 1) throw Prover::error("IC3: the SMT solver answered unknown", -4);
    return r == 1;
}

// One full check whatever the decision limit. An undecided check answers
// l_Undef, not l_False: read as a refutation it would be reported as one,
// e.g. the parameter layer check would call an undecided layer safe and the
// invariant reducer would take the core of a check that refuted nothing.
// Input: a context that decides nothing ("debug.solver_enabled" false in
// the role's section), IC3SolverTest.BackEndUndecidedApproximateQuery.
lbool IC3TruxSolver::solve_approx(const std::vector<TheoryLit> &assumptions, uint64_t decision_limit)
{
    (void)decision_limit;
    int r = check(assumptions);
    return r == 1 ? l_True : r == 0 ? l_False : l_Undef;
}

lbool IC3TruxSolver::get_model_value(TheoryLit l)
{
    // The value is the CDCL assignment's.
    DpllSolver *engine = env_->get_engine();
    int var = engine->proxy_for_term(l.atom());
    if (var < 0) return l_Undef;
    lbool v = engine->get_model_value(var);
    if (v == l_Undef) return v;
    if (l.negated()) v = v == l_True ? l_False : l_True;
    // A Boolean variable's value is its own.
    if (tm_->is_constant(l.atom()->symbol)) return v;
    // A theory atom recorded with one sign only need not have the other
    // value in the theory's model (nothing forced it): that value says
    // nothing about the state and reads as undefined.
    const PolarityChecker *pc = env_->get_polarity_checker();
    if (!pc) return v;
    Polarity p = (*pc)(l.atom());
    if (p == POLARITY_POSITIVE && v == l_False) return l_Undef;
    if (p == POLARITY_NEGATIVE && v == l_True) return l_Undef;
    return v;
}

void IC3TruxSolver::get_unsat_core(hsh::HashSet<TheoryLit> &out)
{
    out.clear();
    for (auto it = env_->unsat_assumptions_begin(), end = env_->unsat_assumptions_end(); it != end; ++it) {
        out.insert(~*it);
    }
}

// Forgets what the search learnt and how it ranked its variables: every
// learnt clause goes and the branching order starts afresh.
void IC3TruxSolver::reset_heuristics()
{
    DpllSolver *engine = env_->get_engine();
    if (!engine) return;
    engine->remove_learnt_clauses();
    engine->reset_var_order();
}

void IC3TruxSolver::begin_temp_clauses() { env_->push_backtrack_point(); }
void IC3TruxSolver::end_temp_clauses() { env_->pop_backtrack_point(); }

void IC3TruxSolver::begin_perm_clauses()
{
    if (env_->num_backtrack_points() > 0) {
        reopen_ = true;
        env_->pop_backtrack_point();
    }
}

void IC3TruxSolver::end_perm_clauses()
{
    if (reopen_) env_->push_backtrack_point();
    reopen_ = false;
}

const void *IC3TruxSolver::gc_mark_clause(const void *handle, const std::vector<TheoryLit> *clause, bool keep)
{
    (void)clause;
    if (handle && !keep) removal_.insert(static_cast<const dpll::Clause *>(handle));
    return handle;
}

TheoryLit IC3TruxSolver::end_gc_clauses()
{
    if (!removal_.empty()) {
        env_->get_engine()->remove_clauses(removal_);
        removal_.clear();
    }
    return TheoryLit();
}

bool IC3TruxSolver::add_preferred_for_branching(TheoryLit l)
{
    // The literal's polarity; the context refuses atoms that are not
    // Boolean constants.
    env_->add_preferred_for_branching(l.atom(), l.negated() ? l_False : l_True);
    return true;
}

bool IC3TruxSolver::build_smt_model() { return config_->model_generation; }

const Term_ *IC3TruxSolver::get_smt_model_value(const Term_ *t)
{
    if (!config_->model_generation) return nullptr;
    return env_->get_model_value(t);
}

bool IC3TruxSolver::has_var(const Term_ *t) { return env_->get_engine()->proxy_for_term(t) >= 0; }

void IC3TruxSolver::ensure_var(const Term_ *t)
{
    int v = -1;
    env_->get_engine()->make_proxy(t, &v);
}

IC3SatSolver *IC3TruxSolverFactory::new_satsolver(ModelManager *model, OptionsManager *opts, bool use_ic3_role,
                                                  bool force_model)
{
    // The main solver of the IC3 loop, or a solver for plain checks;
    // force_model turns on the full SMT model for this back end only: the
    // role's setting is put back once the back end has its own copy.
    Configuration &config =
        opts->parvendopts(use_ic3_role ? OptionsManager::IC3SOLVER : OptionsManager::SOLVER).config;
    const bool model_generation = config.model_generation;
    if (force_model) config.model_generation = true;
    IC3SatSolver *solver = nullptr;
    try {
        solver = new IC3TruxSolver(model, &config);
    } catch (...) {
        config.model_generation = model_generation;
        throw;
    }
    config.model_generation = model_generation;
    return solver;
}

IC3SatSolverOptions *IC3TruxSolverFactory::get_solveropts(OptionsManager *opts)
{
    return &opts->parvendopts(OptionsManager::SOLVER);
}

SmtAbsRefiner *IC3TruxSolverFactory::new_absrefiner(SmtAbstractor *abstractor, OptionsManager *opts)
{
    return new SmtItpAbsRefiner(abstractor, opts);
}

} // namespace trux::ic3
