// Theory manager: construction, atom dispatch, backtracking, checks,
// conflicts, implied literals, explanations and lemmas.
#include "smt/combination/theorymanager.h"

#include "smt/dpll/dpllproof.h"
#include "smt/dpll/dpllsolver.h"
#include "smt/dpll/ghostfilter.h"
#include "smt/euf/cardinalitychecker.h"
#include "smt/euf/eufsolverinterface.h"
#include "smt/terms/polaritychecker.h"
#include "smt/printer/smtlibtermprinter.h"
#include "smt/terms/termmanager.h"
#include "smt/theory/theoryeqpropagator.h"
#include "smt/utils/logger.h"
#include "smt/utils/terminationtest.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <limits>
#include <map>

namespace trux {

using dpll::Lit;

namespace {

const char *const solver_names[TheoryManager::NUM_SOLVERS] = {"euf", "la", "bv", "fp", "arr", "na"};

// Stands for a solver that is not available in this build; never enabled.
class UnavailableSolver : public TheorySolver {
public:
    UnavailableSolver(TermManager *m, const char *n) : TheorySolver(m), name(n) {}
    const char *get_name() const override { return name; }

private:
    const char *name;
};

} // namespace

// --- construction ------------------------------------------------------------

TheoryManager::TheoryManager(Configuration::Theory *c, TermManager *m, DpllSolver *d, TheorySolverFactory factory)
    : config(c), term_manager(m), dpll(d), logger(new Logger), owns_logger(true), detector(this),
      detector_walker(&detector)
{
    TheorySolverContext ctx;
    ctx.config = config;
    ctx.mgr = term_manager;
    ctx.dpll = dpll;
    // The factory gets the context while it is still being filled: a solver can see those with
    // lower indices and finds null for the rest.
    for (TheorySolver *&s : ctx.solvers)
        s = nullptr;
    ctx.model_computer = nullptr;
    ctx.logger = logger;
    // EUF is built here rather than by the factory, so its slot holds an EufSolverInterface
    // whether or not the theory is enabled; the cast in get_euf_solver rests on that.
    ctx.solvers[EUF] = new EufSolverInterface(&config->euf, term_manager);
    solvers[EUF] = ctx.solvers[EUF];
    for (int i = 1; i < NUM_SOLVERS; ++i) {
        if (i == ARR) {
            // The array solver's context must already carry the model computer; solvers with lower
            // indices are built with a null one.
            model_computer = new TManagerModelComputer(this, ARR);
            ctx.model_computer = model_computer;
        }
        // Every solver is built, enabled or not: a disabled one still gets
        // the setters and the retraction of interface terms. The factory
        // answers null only for a solver it cannot build; a placeholder of
        // that name stands in for it and never takes part.
        TheorySolver *s = factory(ctx, i);
        bool available = s != nullptr;
        if (!s)
            s = new UnavailableSolver(term_manager, solver_names[i]);
        ctx.solvers[i] = s;
        solvers[i] = s;
        enabled[i] = available;
    }
    // The loop above sets no flag for EUF, hence the separate test for it. From here on, any other
    // solver is enabled when it could be built and its configuration turns it on; for EUF the
    // configuration alone decides.
    for (int i = 0; i < NUM_SOLVERS; ++i)
        enabled[i] = (i == EUF || enabled[i]) && theory_enabled(i);
    if (config->eq_propagation)
        eq_propagator = new TheoryEqPropagator();
    if (config->arr.enabled) {
        get_euf_solver()->add_dyn_ack_tag(SymbolTag::ARRAY_READ);
        get_euf_solver()->add_dyn_ack_tag(SymbolTag::ARRAY_WRITE);
    }
    for (int i = 0; i < NUM_SOLVERS; ++i) {
        stats.push_back(TSBasicStats());
        if (eq_propagator && enabled[i]) {
            solvers[i]->set_eq_propagator(eq_propagator);
            eq_propagator->subscribe(solvers[i]);
        }
    }
    // The checker works on the EUF engine, so it is created just when EUF is enabled.
    // boolean_model_found relies on this when it returns early with EUF off.
    if (enabled[EUF]) {
        cardinality_checker = new CardinalityChecker(&get_euf_solver()->get_solver());
        for (int i = 1; i < NUM_SOLVERS; ++i)
            if (enabled[i])
                cardinality_checker->add_theory_solver(solvers[i]);
    }
    fp_bv_combination = connect_theory_solvers(ctx);
    interface_eq_batch_limit = config->interface_eq_batch_size != 0
                                   ? static_cast<uint64_t>(config->interface_eq_batch_size)
                                   : std::numeric_limits<uint64_t>::max();
}

bool TheoryManager::theory_enabled(int index) const
{
    switch (index) {
    case EUF:
        return config->euf.enabled;
    case LA:
        return config->la.enabled;
    case BV:
        return config->bv.enabled;
    case FP:
        return config->fp.enabled;
    case ARR:
        return config->arr.enabled;
    case NA:
        return config->na.enabled;
    default:
        return false;
    }
}

TheoryManager::~TheoryManager()
{
    // The checker was given the EUF engine and the other solvers, so it is deleted before them;
    // the propagator, which the solvers were handed, is deleted after them.
    delete cardinality_checker;
    for (TheorySolver *s : solvers)
        delete s;
    delete eq_propagator;
    delete_fp_bv_combination(fp_bv_combination);
    delete model_computer;
    if (owns_logger)
        delete logger;
}

EufSolverInterface *TheoryManager::get_euf_solver() const
{
    return static_cast<EufSolverInterface *>(solvers[EUF]);
}

TheorySolver *TheoryManager::get_tsolver(const char *name) const
{
    for (int i = 0; i < NUM_SOLVERS; ++i)
        if (enabled[i] && std::string(solvers[i]->get_name()) == name)
            return solvers[i];
    return nullptr;
}

void TheoryManager::set_logger(Logger *l)
{
    // Only a logger made by the constructor is freed here. The new one stays the caller's and has
    // to live as long as the manager and its solvers use it.
    if (owns_logger)
        delete logger;
    logger = l;
    owns_logger = false;
    for (TheorySolver *s : solvers)
        s->set_logger(l);
    if (cardinality_checker)
        cardinality_checker->set_logger(l);
    if (fp_bv_combination)
        set_fp_bv_combination_logger(fp_bv_combination, l);
}

void TheoryManager::set_termination_test(const TerminationTest *t)
{
    termination_test = t;
    for (TheorySolver *s : solvers)
        s->set_termination_test(t);
}

void TheoryManager::set_polarity_checker(PolarityChecker *p)
{
    polarity_checker = p;
    for (TheorySolver *s : solvers)
        s->set_polarity_checker(p);
}

void TheoryManager::set_classifier(itp::AtomClassifier *c)
{
    classifier = c;
    for (TheorySolver *s : solvers)
        s->set_classifier(c);
}

Logger &TheoryManager::log(int level)
{
    return (*logger)("TMANAGER") << loglevel(level) << "TMANAGER - ";
}

bool TheoryManager::model_generation() const
{
    return config->parent.get() && config->parent->model_generation;
}

bool TheoryManager::interpolation() const
{
    return config->parent.get() && config->parent->interpolation;
}

// --- atoms -------------------------------------------------------------------

void TheoryManager::tell_atom(const Term_ *t, int v)
{
    // Growth at least doubles the vectors, so they can be longer than the number of variables:
    // with 4 entries, v = 4 gives max(5, 8) = 8. The spare entries read as atoms without a theory.
    if (static_cast<size_t>(v) >= non_theory_vars.size()) {
        size_t n = std::max(static_cast<size_t>(v) + 1, 2 * non_theory_vars.size());
        non_theory_vars.resize(n, true);
        var_solvers.resize(n, 0);
    }
    non_theory_vars[v] = true;
    // A variable index is reused after a pop: nothing of the old variable's
    // last assignment holds for the new one.
    if (static_cast<size_t>(v) < held_back_vars.size())
        held_back_vars[v] = false;
    if (!t)
        return;
    const Symbol *f = t->symbol;
    // Terms without a Boolean result, Boolean constants, true, false and the connectives are not
    // given to a theory. Their variable stays marked as non-theory, so retract_atom tells no
    // solver about them.
    const Type *out = f->get_output_type();
    if (out != term_manager->bool_type || (f->arity == 0) || f == term_manager->true_term->symbol ||
        f == term_manager->false_term->symbol || f == term_manager->and_symbol || f == term_manager->or_symbol ||
        f == term_manager->not_symbol || f == term_manager->iff_symbol)
        return;
    non_theory_vars[v] = false;
    uint8_t bits = 0;
    // Every enabled solver is told of the atom, but do_assume passes assignments just to those
    // that want values. If solvers 0 and 2 do, bits is 1 | 4 = 5.
    for (int i = 0; i < NUM_SOLVERS; ++i) {
        if (!enabled[i])
            continue;
        if (solvers[i]->tell_atom(t).wants_values)
            bits |= static_cast<uint8_t>(1u << i);
    }
    var_solvers[v] = bits;
    // A frame of kind 0 marks where this atom's entries begin. It must be pushed before
    // update_interface_terms, because retract_atom undoes frames down to the nearest marker.
    tcomb_trail.push_back(TCombUndoFrame{v, nullptr, nullptr, 0});
    // An equality made for the combination brings in no interface terms of its own. get_lemma
    // enters its variable in interface_eq_vars after make_proxy returns, so during creation the
    // flag is what identifies it.
    if (!creating_interface_eqs && !interface_eq_vars.count(v))
        update_interface_terms(t);
}

void TheoryManager::retract_atom(const Term_ *t, int v)
{
    // These entries are dropped without telling a solver, so theory atoms have to be retracted
    // from the highest variable down. With 8 entries and v = 4, three go here and v's own goes at
    // the end, leaving 4.
    while (non_theory_vars.size() > static_cast<size_t>(v) + 1) {
        non_theory_vars.pop_back();
        var_solvers.pop_back();
    }
    if (static_cast<size_t>(v) < non_theory_vars.size() && !non_theory_vars[v]) {
        // EUF hears of each theory atom's retraction, even of one whose values it did not want;
        // the others hear of it by their bit in var_solvers.
        if (enabled[EUF])
            solvers[EUF]->retract_atom(t);
        for (int i = 1; i < NUM_SOLVERS; ++i)
            if ((var_solvers[v] >> i) & 1)
                solvers[i]->retract_atom(t);
        interface_eq_vars.erase(v);
        // Frames are undone newest first, so each step finds the tables as they were right after
        // the change it takes back. The atom's own marker is popped too.
        while (!tcomb_trail.empty()) {
            TCombUndoFrame f = tcomb_trail.back();
            tcomb_trail.pop_back();
            if (f.frame_kind == 0)
                break;
            undo_frame(f);
        }
    }
    if (static_cast<size_t>(v) < non_theory_vars.size()) {
        non_theory_vars.pop_back();
        var_solvers.pop_back();
    }
    interface_terms_changed = true;
}

void TheoryManager::undo_frame(const TCombUndoFrame &f)
{
    // Kinds 1 to 4 take back an interface term, a solver's mark on a term, an argument position
    // and an equality in the constant index. Map entries that become empty are erased, so finding
    // a key means that something is still recorded for it.
    switch (f.frame_kind) {
    case 1:
        for (TheorySolver *s : solvers)
            s->retract_interface_term(f.term);
        interface_terms.erase(f.term);
        break;
    case 2: {
        auto it = term_marks.find(f.term);
        if (it == term_marks.end())
            break;
        TSolverIndexSet &m = it->second;
        // The bit is tested so that count stays the number of bits set in mask: with mask 5, count
        // 2 and num 2, mask becomes 1 and count 1.
        if ((m.mask >> f.num) & 1) {
            m.mask = static_cast<uint16_t>(m.mask & ~(1u << f.num));
            if (--m.count == 0)
                term_marks.erase(f.term);
        }
        break;
    }
    case 3: {
        auto it = arg_positions.find(f.term);
        if (it == arg_positions.end())
            break;
        it->second.erase(ArgPos{f.symbol, f.num});
        if (it->second.empty())
            arg_positions.erase(f.term);
        break;
    }
    case 4: {
        const Term_ *e = f.term;
        const_eqs.erase(e);
        for (int i = 0; i < 2; ++i) {
            auto it = const_eq_index.find(e->children[i]);
            if (it == const_eq_index.end())
                continue;
            it->second.erase(e);
            if (it->second.empty())
                const_eq_index.erase(e->children[i]);
        }
        break;
    }
    default:
        break;
    }
}

// --- literals ----------------------------------------------------------------

TheoryLit TheoryManager::to_tlit(Lit l) const
{
    return TheoryLit(dpll->var_term(dpll::var(l)), dpll::sign(l) != 0);
}

Lit TheoryManager::to_lit(TheoryLit l) const
{
    return dpll::mk_lit(dpll->proxy_for_term(l.atom()), l.negated());
}

// The relevance filter: literals whose value cannot matter are withheld
// from the theories (never at level 0).
bool TheoryManager::filtered(Lit l, int v) const
{
    if (dpll->var_level(v) == 0)
        return false;
    const Configuration *all = config->parent.get();
    if (all && all->dpll.ghost_filtering) {
        // A ghost must have been propagated by a learnt clause; a literal without a reason does
        // not qualify. The theory placeholder is recognised by its address before learnt() is
        // asked.
        dpll::Clause *r = dpll->var_reason(v);
        dpll::GhostFilter *g = dpll->get_ghost_filter();
        if (g && r && r != dpll->get_theory_reason_placeholder() && r->learnt() && g->is_ghost(l, true))
            return true;
    }
    if (config->pure_literal_filtering && polarity_checker) {
        // An atom is withheld when its value is the opposite of the one polarity it occurs with,
        // since no clause needs that value: one that occurs just positively is withheld when
        // false.
        unsigned p = (*polarity_checker)(dpll->var_term(v));
        bool negated = dpll::sign(l) != 0;
        if ((p == POLARITY_NEGATIVE && !negated) || (p == POLARITY_POSITIVE && negated))
            return true;
    }
    return false;
}

void TheoryManager::do_assume(Lit l, bool filter)
{
    int v = dpll::var(l);
    TheoryLit tl = to_tlit(l);
    const bool held = filter && filtered(l, v);
    // The flag is written when the literal is held back or when an older mark on the variable must
    // be cleared. A variable that was not held back thus does not make the vector grow.
    if (held || (static_cast<size_t>(v) < held_back_vars.size() && held_back_vars[v])) {
        if (static_cast<size_t>(v) >= held_back_vars.size())
            held_back_vars.resize(std::max(static_cast<size_t>(v) + 1, 2 * held_back_vars.size()), false);
        held_back_vars[v] = held;
    }
    if (held) {
        log(2) << "filtering out " << outtlit{term_manager, tl} << endlog;
        return;
    }
    uint8_t bits = static_cast<size_t>(v) < var_solvers.size() ? var_solvers[v] : 0;
    // The first solver to refuse the literal ends the loop and is remembered. While
    // conflict_solver is set, later literals and checks reach no solver, until cancel_until clears
    // it.
    for (int i = 0; i < NUM_SOLVERS && conflict_solver == -1; ++i) {
        if (!((bits >> i) & 1))
            continue;
        if (!solvers[i]->assume(tl)) {
            ++stats[i].conflicts;
            conflict_solver = i;
        }
    }
}

// --- levels ------------------------------------------------------------------

// A solver can derive equalities while it opens the level (the EUF engine
// tells again, inside the new checkpoint, the atoms a backtrack removed, and
// their congruences merge classes there). Those equalities belong to the new
// level: the hub holds them until every solver has opened it, so that no
// receiver records them one level lower than their source keeps them and
// uses them after the source dropped them (forwarding the level without
// the hold, Combination.CongruenceFoundWhileOpeningALevelStaysAtThatLevel
// keeps f(x) = f(y) after the backjump to level 0, and the array script of
// ArrayScripts.EqualitiesFoundWhileOpeningALevelUnderABacktrackPoint read
// a premise the trail did not hold).
void TheoryManager::new_decision_level()
{
    if (eq_propagator)
        eq_propagator->hold();
    for (int i = 0; i < NUM_SOLVERS; ++i)
        if (enabled[i])
            solvers[i]->new_decision_level();
    if (eq_propagator)
        eq_propagator->flush();
}

void TheoryManager::cancel_until(int level)
{
    if (eq_propagator)
        eq_propagator->hold();
    for (int i = 0; i < NUM_SOLVERS; ++i)
        if (enabled[i])
            solvers[i]->cancel_until(level);
    // The conflict belongs to the assignments just undone. get_conflict and get_conflict_proof
    // index the solvers with this value, so they must be called before the backjump; afterwards it
    // is -1 and selects no solver.
    conflict_solver = -1;
    if (eq_propagator)
        eq_propagator->flush();
}

void TheoryManager::push_backtrack_point()
{
    for (int i = 0; i < NUM_SOLVERS; ++i)
        if (enabled[i])
            solvers[i]->push_backtrack_point();
}

void TheoryManager::pop_backtrack_point()
{
    for (int i = 0; i < NUM_SOLVERS; ++i)
        if (enabled[i])
            solvers[i]->pop_backtrack_point();
}

// --- checks ------------------------------------------------------------------

void TheoryManager::check_approx()
{
    // With low priority for EUF the other solvers go first, and a conflict of theirs ends the
    // check before EUF has run. If they find none, the second loop runs EUF and then the others
    // again.
    bool low = config->euf.low_priority;
    if (low && NUM_SOLVERS > 1) {
        for (int i = 1; i < NUM_SOLVERS && conflict_solver == -1; ++i) {
            if (!enabled[i])
                continue;
            ++stats[i].total_calls;
            if (!solvers[i]->check(true)) {
                ++stats[i].conflicts;
                conflict_solver = i;
            }
        }
    }
    for (int i = 0; i < NUM_SOLVERS && conflict_solver == -1; ++i) {
        if (!enabled[i])
            continue;
        ++stats[i].total_calls;
        if (!solvers[i]->check(true)) {
            ++stats[i].conflicts;
            conflict_solver = i;
        }
    }
    // Sets the cursor with which get_next_implied walks up the solvers. That walk does not turn
    // back, so a start at 1 leaves EUF out of it.
    next_implied_solver = low ? 1 : 0;
}

void TheoryManager::check_complete()
{
    for (int i = 0; i < NUM_SOLVERS && conflict_solver == -1; ++i) {
        if (!enabled[i])
            continue;
        ++stats[i].total_calls;
        ++stats[i].complete_calls;
        if (!solvers[i]->check(false)) {
            ++stats[i].conflicts;
            conflict_solver = i;
        }
    }
    next_implied_solver = config->euf.low_priority ? 1 : 0;
}

void TheoryManager::get_conflict(trux::ReallocVector<Lit> &out)
{
    // The buffer is shared with get_explanation and get_lemma, so each of them clears it first.
    // The literals go out as the solver gives them: they cannot hold together, and are not negated
    // into a clause here.
    scratch_lits.clear();
    solvers[conflict_solver]->get_conflict(scratch_lits);
    out.clear();
    out.reserve(scratch_lits.size());
    for (const TheoryLit &l : scratch_lits)
        out.push_back(to_lit(l));
    if (logger->verbosity() >= 1) {
        Logger &lg = log(1) << "Conflict: ";
        for (size_t i = 0; i < out.size(); ++i) {
            if (dpll::sign(out[i]))
                lg << "~";
            lg << dpll::var(out[i]);
            if (i + 1 < out.size())
                lg << " ";
        }
        lg << " .." << endlog;
    }
    if (config->parent.get() && config->parent->debug.dump_theory_lemmas)
        dump_tlemma(tlit_Undef, scratch_lits, false);
}

proof::Proof *TheoryManager::get_conflict_proof()
{
    TheorySolver *s = solvers[conflict_solver];
    return new dpll::proof::TheoryProof(s, s->get_conflict_proof());
}

Lit TheoryManager::get_next_implied()
{
    while (next_implied_solver < static_cast<uint64_t>(NUM_SOLVERS)) {
        int i = static_cast<int>(next_implied_solver);
        if (!enabled[i]) {
            ++next_implied_solver;
            continue;
        }
        TheoryLit tl = solvers[i]->get_next_implied();
        if (tl == tlit_Undef) {
            ++next_implied_solver;
            continue;
        }
        Lit l = to_lit(tl);
        int v = dpll::var(l);
        // An assigned variable is passed over whichever value it has, and so is a filtered
        // literal. The cursor stays where it is, so the same solver is asked again until it has
        // nothing left.
        if (dpll->value(v) != l_Undef)
            continue;
        if (filtered(l, v))
            continue;
        ++stats[i].implications;
        // get_explanation and get_implied_proof find the solver to ask through this entry; a later
        // implication of the same literal overwrites it.
        implied_by[tl] = i;
        return l;
    }
    return dpll::lit_Undef;
}

bool TheoryManager::get_explanation(Lit l, bool required, trux::ReallocVector<Lit> &out)
{
    TheoryLit tl = to_tlit(l);
    auto it = implied_by.find(tl);
    if (it == implied_by.end())
        throw error("explanation asked for a literal no theory implied");
    int i = it->second;
    scratch_lits.clear();
    // On a false answer out keeps its old content and the explanation is not counted.
    if (!solvers[i]->get_explanation(tl, required, scratch_lits))
        return false;
    ++stats[i].explanations;
    out.clear();
    out.reserve(scratch_lits.size());
    for (const TheoryLit &r : scratch_lits)
        out.push_back(to_lit(r));
    if (config->parent.get() && config->parent->debug.dump_theory_lemmas)
        dump_tlemma(tl, scratch_lits, false);
    return true;
}

proof::Proof *TheoryManager::get_implied_proof(Lit l)
{
    TheoryLit tl = to_tlit(l);
    TheorySolver *s = solvers[implied_by[tl]];
    return new dpll::proof::TheoryProof(s, s->get_implied_proof(tl));
}

// --- lemmas ------------------------------------------------------------------

bool TheoryManager::has_lemmas()
{
    // Besides answering, this call chooses the source for get_lemma: the first enabled solver with
    // a lemma, or null when the lemma is the cardinality checker's. get_lemma must therefore
    // follow a call that returned true.
    lemma_source = nullptr;
    for (int i = 0; i < NUM_SOLVERS; ++i) {
        if (enabled[i] && solvers[i]->has_lemmas()) {
            lemma_source = solvers[i];
            return true;
        }
    }
    return cardinality_checker && cardinality_checker->has_lemmas();
}

unsigned TheoryManager::next_lemma_number()
{
    // Ids of retracted lemmas are reused, the latest first: after retracting 3 and then 7, the
    // next lemmas get 7, then 3, then a fresh number.
    if (!free_lemma_ids.empty()) {
        unsigned id = free_lemma_ids.back();
        free_lemma_ids.pop_back();
        return id;
    }
    return next_lemma_id++;
}

unsigned TheoryManager::get_lemma(trux::ReallocVector<Lit> &out, bool *tracked, bool *permanent)
{
    scratch_lits.clear();
    unsigned id = next_lemma_number();
    TheorySolver::LemmaResult r;
    if (lemma_source)
        r = lemma_source->get_lemma(scratch_lits);
    else
        r = cardinality_checker->get_lemma(scratch_lits);
    // The id given to the caller maps to the lemma's maker and the maker's own handle; a null
    // solver stands for the cardinality checker, here and in get_lemma_proof and retract_lemma.
    lemmas[id] = TLemmaInfo{lemma_source, r.handle};
    out.clear();
    out.reserve(scratch_lits.size());
    *permanent = (r.flags & TheorySolver::LemmaResult::LEMMA_PERMANENT) != 0;
    *tracked = *permanent && !(r.flags & TheorySolver::LemmaResult::LEMMA_NO_GHOST);
    // Variable on which the decisions of the lemma's new atoms depend, or -1 for none. Atoms that
    // existed before the lemma are not given this dependency.
    int dep = -1;
    if ((r.flags & TheorySolver::LemmaResult::LEMMA_DECISION_DEP) && r.term)
        dep = dpll->proxy_for_term(r.term);
    for (const TheoryLit &l : scratch_lits) {
        // tell_atom reads this flag, so it has to be up before make_proxy and is lowered again
        // before the next literal.
        creating_interface_eqs = (r.flags & TheorySolver::LemmaResult::LEMMA_INTERFACE_EQ) != 0;
        // The lemma is a new occurrence of the atom. Without this step, filtered would judge by
        // older polarities and could withhold a value that the lemma needs.
        if (polarity_checker)
            polarity_checker->add_literal(l.atom(), l.negated());
        int v;
        if (dpll->make_proxy(l.atom(), &v)) {
            // The non-linear solver's model search leaves out atoms that only
            // lemmas brought in; without the mark, its incremental check of
            // the non-linear tests' "not shut out of the origin" problem
            // answers unknown at its time limit instead of sat.
            dpll->set_lemma_var(v);
            if (creating_interface_eqs)
                interface_eq_vars.insert(v);
            if (dep >= 0)
                dpll->set_decision_var_dep(v, dep);
            if (classifier && (r.flags & TheorySolver::LemmaResult::LEMMA_CLASSIFY_ATOMS))
                classify_new_atom(v, l.atom(), r.term);
            if ((r.flags & TheorySolver::LemmaResult::LEMMA_PROBLEM_VARS) && model_generation())
                dpll->set_problem_var(v, true);
        } else if (!dpll->is_decision_var(v) && interface_eq_vars.count(v)) {
            eager_lits.push_back(v);
        }
        creating_interface_eqs = false;
        // A split at a box bound is decided first, inner side first: without
        // it, branch and bound on the mixed problem of the arithmetic
        // scripts' drifting-branch test follows an unbounded ray until the
        // time limit and answers unknown.
        if (out.empty() && (r.flags & TheorySolver::LemmaResult::LEMMA_PREFER_FIRST)) {
            // out is empty at the first literal alone, so at most one literal is preferred. The
            // polarity makes that literal true: for a negated one the atom is set to false.
            dpll->add_preferred_for_branching(v);
            dpll->set_polarity(v, l.negated() ? l_False : l_True);
        }
        out.push_back(dpll::mk_lit(v, l.negated()));
    }
    // Interface equalities made eagerly are no decision variables: the
    // search leaves them to the theories' implications. A clause with two
    // of them or more can stay open under every Boolean model the search
    // calls complete (with one, the others false propagate it), and the
    // solver that made it would make it again at each one: the search must
    // settle them. They are branched on like atoms the lemma made, without
    // the preference for true of the equalities the theories' models
    // disagree on.
    if (eager_lits.size() > 1) {
        for (int v : eager_lits) {
            dpll->set_decision_var(v, true);
            dpll->set_polarity(v, l_Undef);
        }
    }
    eager_lits.clear();
    if (config->parent.get() && config->parent->debug.dump_theory_lemmas)
        dump_tlemma(tlit_Undef, scratch_lits, true);
    return id;
}

proof::Proof *TheoryManager::get_lemma_proof(unsigned id)
{
    TLemmaInfo &info = lemmas[id];
    proof::Proof *p = info.solver ? info.solver->get_lemma_proof(info.handle)
                                  : cardinality_checker->get_lemma_proof(info.handle);
    return new dpll::proof::TheoryProof(info.solver, p);
}

void TheoryManager::retract_lemma(unsigned id)
{
    auto it = lemmas.find(id);
    // An unknown id is ignored, so retracting a lemma twice in a row cannot put its id on the free
    // list twice and hand it to two lemmas.
    if (it == lemmas.end())
        return;
    TLemmaInfo info = it->second;
    if (info.solver)
        info.solver->retract_lemma(info.handle);
    else if (cardinality_checker)
        cardinality_checker->retract_lemma(info.handle);
    free_lemma_ids.push_back(id);
    lemmas.erase(id);
}

int TheoryManager::boolean_model_found()
{
    if (termination_test)
        (*termination_test)();
    bool added = false;
    int level = generate_interface_equalities(&added);
    if (level < 0 && model_computer)
        model_computer->stale = true;
    // Cardinalities are checked when the model called for no new interface equality, and just with
    // EUF, as the checker does not exist without it. The result is logged and leaves level alone;
    // has_lemmas asks the checker for its lemma.
    if (added || !enabled[EUF])
        return level;
    log(2) << "checking cardinality..." << endlog;
    do_build_model();
    bool violation = cardinality_checker->check();
    log(2) << (violation ? "    FOUND" : "    no violation") << endlog;
    return level;
}

// --- debug dumps ---------------------------------------------------------------

void TheoryManager::dump_tlemma(TheoryLit l, const std::vector<TheoryLit> &lits, bool negate)
{
    if (!config->parent.get() || !config->parent->debug.dump_theory_lemmas)
        return;
    TermManager *m = term_manager;
    // The file is unsatisfiable when the theory step is right. A conflict is written as the
    // conjunction of its literals; an explanation b for a as not a and b; a lemma, with negate
    // set, as the conjunction of its negated literals, so a or not b gives not a and b.
    auto as_term = [&](TheoryLit x, bool neg) {
        bool n = x.negated() != neg;
        return n ? m->make_not(x.atom()) : x.atom();
    };
    const Term_ *f = l == tlit_Undef ? m->true_term : as_term(l, true);
    for (const TheoryLit &x : lits)
        f = m->make_and(f, as_term(x, negate));
    char name[64];
    std::snprintf(name, sizeof name, "tlemma_%d.smt2", dump_counter++);
    std::ofstream out(name);
    if (!out)
        return;
    // Declarations of the sorts and symbols of f, its shared subterms as
    // define-fun commands, then the assertion.
    SmtLib2TermPrinter printer(m, nullptr, "", "", true, nullptr);
    printer.print_formula(out, f);
    out << "(check-sat)\n";
}

} // namespace trux
