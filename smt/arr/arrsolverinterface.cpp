// The array theory front: mode 1 runs lemmas on demand, every other mode
// the weak-equivalence engine (2 with frugal read-over-write lemmas).
#include "smt/arr/arrsolverinterface.h"

#include "smt/arr/arraysolverlod.h"
#include "smt/arr/arrinterpolator.h"
#include "smt/arr/arrsolver.h"
#include "smt/arr/arrproofs.h"
#include "smt/euf/eufsolverinterface.h"
#include "smt/proof/proofmanager.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/logger.h"

#include <string>

namespace trux {

// After construction the engine pointer, not mode, tells which engine runs, since mode keeps the
// configured value even when lemmas on demand step in. Mode 2 with EUF disabled, for instance,
// gives we = false and creates lod_solver. The other methods therefore branch on solver or
// lod_solver and never on mode.
ArrSolverInterface::ArrSolverInterface(Configuration::Theory::Arr *config, TermManager *mgr, TheorySolver *euf)
    : TheorySolver(mgr), config(config), mode(config->mode)
{
    // The cast is unchecked, so the caller must pass the EUF front itself and not just any theory
    // solver.
    EufSolverInterface *e = static_cast<EufSolverInterface *>(euf);
    // The weak-equivalence engine reads the classes of the EUF solver and
    // checks only after the theory manager built the abstract model, which
    // it never does with EUF off (every check would pass: an unsatisfiable
    // store/select problem came out sat); lemmas on demand, with a closure
    // of their own, decide then.
    Configuration::Theory *th = config->theory.get();
    bool we = mode != 1 && (!th || th->euf.enabled);
    if (we) {
        solver = new arr::Solver(config, mgr, &e->get_solver());
    } else {
        lod_solver = new arr::ArraySolverLOD(config, mgr, e);
        lod_solver->set_logger(logger);
    }
}

ArrSolverInterface::~ArrSolverInterface()
{
    // One of the engine pointers is null, and the interpolator is null unless an interpolant was
    // asked for; delete accepts null.
    delete interpolator;
    delete solver;
    delete lod_solver;
}

void ArrSolverInterface::set_logger(Logger *l)
{
    // The base call comes first because the engine is handed the logger member, not the argument.
    TheorySolver::set_logger(l);
    if (solver)
        solver->set_logger(logger);
    else
        lod_solver->set_logger(logger);
}

void ArrSolverInterface::set_termination_test(const TerminationTest *t)
{
    if (solver)
        solver->set_termination_test(t);
    else
        lod_solver->set_termination_test(t);
}

void ArrSolverInterface::set_polarity_checker(const PolarityChecker *p)
{
    polarity_checker = p;
    if (solver)
        solver->set_polarity_checker(p);
}

void ArrSolverInterface::set_model_computer(arr::ModelComputer *m)
{
    // Lemmas on demand get the model computer unconditionally. The weak-equivalence engine gets it
    // only when model generation is on, and the links up to the parent configuration are tested
    // for null before that flag is read.
    if (lod_solver)
        lod_solver->set_model_computer(m);
    else if (config->theory.get() && config->theory->parent.get() && config->theory->parent->model_generation)
        solver->set_model_computer(m);
}

bool ArrSolverInterface::should_own(const Term_ *atom) const
{
    const Type *t = nullptr;
    // The equality test must come first: it guarantees that children[0] exists. Looking at one
    // side is enough, since both sides of an equality have the same sort.
    return term_manager->is_equality(atom->symbol, &t) && arr::is_array_term(term_manager, atom->children[0]);
}

TheorySolver::TellResult ArrSolverInterface::tell_atom(const Term_ *atom)
{
    const bool logging = logger->verbosity() >= 4;
    if (logging)
        log(4, "ARR") << "tell_atom: " << atom->to_shallow_str() << endlog;
    if (lod_solver)
        return lod_solver->tell_atom(atom);
    TellResult r;
    r.own = should_own(atom);
    // Ownership and interest are separate answers. An equality between elements such as read(a, i)
    // = x is not owned, yet the engine may still want its value because it registers the array
    // terms inside.
    r.wants_values = solver->tell_atom(atom);
    if (logging)
        log(4, "ARR") << "tell_atom: " << atom->to_str() << ": " << (r.own ? "owned" : "pass")
                      << (r.wants_values ? "/handled" : "") << endlog;
    return r;
}

void ArrSolverInterface::retract_atom(const Term_ *atom)
{
    if (solver)
        solver->retract_atom(atom);
    else
        lod_solver->retract_atom(atom);
}

void ArrSolverInterface::new_decision_level()
{
    // A new level makes the abstract model out of date, so check treats its lemmas as local again
    // until build_abstract_model runs.
    abstract_model_built = false;
    if (lod_solver)
        lod_solver->new_decision_level();
}

void ArrSolverInterface::cancel_until(int level)
{
    abstract_model_built = false;
    if (lod_solver)
        lod_solver->cancel_until(level);
    else
        solver->set_ready(false);
}

void ArrSolverInterface::push_backtrack_point()
{
    if (lod_solver)
        lod_solver->push_backtrack_point();
}

void ArrSolverInterface::pop_backtrack_point()
{
    if (lod_solver)
        lod_solver->pop_backtrack_point();
}

bool ArrSolverInterface::assume(TheoryLit l)
{
    if (lod_solver)
        lod_solver->assume(l);
    // No conflict is ever reported from here; an inconsistency shows up later, through check or as
    // lemmas.
    return true;
}

bool ArrSolverInterface::check(bool approx)
{
    // An approximate check, or one before the abstract model exists, is restricted to local
    // lemmas. Only a complete check after build_abstract_model lifts the restriction. The engine
    // is told so only under interpolation; otherwise its setting is left alone.
    bool local = approx || !abstract_model_built;
    if (config->theory->parent->interpolation) {
        if (solver)
            solver->set_only_local_lemmas(local);
        else
            lod_solver->set_only_local_lemmas(local);
    }
    return solver ? solver->check(approx) : lod_solver->check(approx);
}

void ArrSolverInterface::get_conflict(std::vector<TheoryLit> &out)
{
    // With the weak-equivalence engine out stays untouched, since that engine speaks only through
    // lemmas.
    if (lod_solver)
        lod_solver->get_conflict(out);
}

bool ArrSolverInterface::has_lemmas()
{
    return solver ? solver->has_lemmas() : lod_solver->has_lemmas();
}

TheorySolver::LemmaResult ArrSolverInterface::get_lemma(std::vector<TheoryLit> &out)
{
    return solver ? solver->get_lemma(out) : lod_solver->get_lemma(out);
}

proof::Proof *ArrSolverInterface::get_lemma_proof(void *handle)
{
    // The handle is ignored here, so the proof has to be fetched before another lemma is taken.
    if (solver)
        return solver->get_last_lemma_proof();
    return lod_solver->get_lemma_proof(handle);
}

void ArrSolverInterface::retract_lemma(void *handle)
{
    if (solver)
        solver->retract_lemma(handle);
    else
        lod_solver->retract_lemma(handle);
}

void ArrSolverInterface::build_model()
{
    if (solver)
        solver->build_model();
    else
        lod_solver->build_model();
}

const Term_ *ArrSolverInterface::get_model_value(const Term_ *t)
{
    return solver ? solver->get_model_value(t) : lod_solver->get_model_value(t);
}

void ArrSolverInterface::build_abstract_model()
{
    // The flag is set for both engines because check reads it for both, although only the
    // weak-equivalence engine has a model to build.
    abstract_model_built = true;
    if (solver) {
        solver->set_ready(true);
        solver->build_abstract_model();
    }
}

lbool ArrSolverInterface::equal_in_model(const Term_ *a, const Term_ *b)
{
    if (solver)
        return solver->equal_in_model(a, b) ? l_True : l_False;
    return lbool(static_cast<uint8_t>(2));
}

bool ArrSolverInterface::is_alien(const Term_ *t)
{
    TermManager *m = term_manager;
    const Symbol *s = t->symbol;
    bool alien;
    const Type *et = nullptr;
    if (m->is_equality(s, &et)) {
        alien = !arr::is_array_term(m, t->children[0]);
    } else if (m->is_term_ite(s) || m->is_constant(s)) {
        // An if-then-else or constant is judged by its sort alone: alien when the sort has a
        // finite domain, native otherwise.
        alien = m->is_finite_domain_type(s->get_output_type());
    } else if (m->is_array_read(s) || m->is_array_write(s) || m->is_array_const(s)) {
        alien = false;
    } else {
        const Type *ty = s->get_output_type();
        // What is left is native only as a nullary symbol of array sort, whose type has three
        // components headed by the array constructor. A function application that returns an array
        // has a positive arity and so is alien.
        alien = !(s->arity == 0 && ty->components.size() == 3 && ty->components[0] == m->array_ctor_type);
    }
    if (logger->verbosity() >= 4)
        log(4, "ARR") << (alien ? "is_alien: " : "is_native: ") << t->to_shallow_str() << endlog;
    return alien;
}

std::vector<std::pair<std::string, std::string>> ArrSolverInterface::get_stats() const
{
    return solver ? solver->get_stats() : lod_solver->get_stats();
}

void ArrSolverInterface::set_classifier(itp::AtomClassifier *c)
{
    classifier = c;
    if (solver)
        solver->set_classifier(c);
    else
        lod_solver->set_classifier(c);
}

const Term_ *ArrSolverInterface::get_theory_interpolant(itp::TheoryAtomClassifier *c, proof::Proof *p)
{
    // Created on first use and then kept for later calls; the destructor frees it.
    if (!interpolator)
        interpolator = new arr::Interpolator(term_manager);
    // The interpolator tells the array proof classes apart (and refuses
    // any other).
    return interpolator->get_interpolant(c, static_cast<arr::LemmaProof *>(p));
}

ExternalProof *ArrSolverInterface::get_external_proof(ProofManager *m, proof::Proof *p)
{
    // A null proof and a proof of no known array class both give null, so callers must be ready
    // for that result.
    if (!p)
        return nullptr;
    std::vector<ExternalProof *> kids;
    if (auto *w = dynamic_cast<arr::WriteProof *>(p)) {
        kids = {m->get_term_proof(w->write), m->get_term_proof(w->index)};
        return m->new_ExternalProof("arr-write", kids);
    }
    if (auto *c = dynamic_cast<arr::ConstProof *>(p)) {
        kids = {m->get_term_proof(c->premise), m->get_term_proof(c->conclusion)};
        return m->new_ExternalProof("arr-const", kids);
    }
    if (auto *e = dynamic_cast<arr::ExtProof *>(p)) {
        kids = {m->get_term_proof(e->first), m->get_term_proof(e->second)};
        // The lemmas-on-demand engine makes no witness of its own.
        if (e->index)
            kids.push_back(m->get_term_proof(e->index));
        return m->new_ExternalProof("arr-ext", kids);
    }
    if (auto *r = dynamic_cast<arr::RoWProof *>(p)) {
        for (const TheoryLit &l : r->literals)
            kids.push_back(m->get_term_proof(l.negated() ? term_manager->make_not(l.atom()) : l.atom()));
        return m->new_ExternalProof("arr-row", kids);
    }
    return nullptr;
}

} // namespace trux
