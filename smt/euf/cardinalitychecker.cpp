/*
 * Finds finite sorts for which the congruence closure has more classes than the sort has values,
 * and resolves the clash. It first tries to merge classes through the values the theories give
 * them, inside a checkpoint that is undone again; if that is consistent, the equalities are kept
 * and replayed while a model is built. Otherwise it queues lemmas, with a matching queue of proofs
 * when proofs are enabled, for the caller to fetch one by one. A flag set by the last successful
 * trial ties the check to the two model building calls.
 */
#include "smt/euf/cardinalitychecker.h"

#include "smt/euf/eufsolver.h"
#include "smt/itp/tclassifier.h"
#include "smt/terms/termmanager.h"
#include "smt/theory/iesimplifier.h"
#include "smt/utils/logger.h"

#include <algorithm>

namespace trux {

CardinalityChecker::CardinalityChecker(euf::Solver *s)
    : euf_solver(s), manager(&s->get_term_manager()), logger(new Logger)
{
}

// Releases the proofs that nobody fetched; those handed out belong to the caller.
CardinalityChecker::~CardinalityChecker()
{
    if (owns_logger)
        delete logger;
    for (proof::Proof *p : lemma_proofs)
        proof::release(p);
}

// A logger passed in is borrowed: clearing owns_logger keeps the destructor from deleting it.
void CardinalityChecker::set_logger(Logger *l)
{
    if (owns_logger)
        delete logger;
    logger = l;
    owns_logger = false;
}

Logger &CardinalityChecker::log(int level)
{
    return (*logger)("CARDINALITY") << loglevel(level) << "CARDINALITY - ";
}

namespace {

// Clears the closure's re-telling and equality propagation for a scope.
struct QuietScope {
    euf::Solver *s;
    bool keep;
    euf::EqPropagator *prop;
    // Saves both settings so that the destructor can restore them on every way out. The trial
    // equalities are not real assertions and must not reach the rest of the solver as such.
    explicit QuietScope(euf::Solver *solver) : s(solver), keep(solver->keep_told), prop(solver->get_eq_propagator())
    {
        s->keep_told = false;
        s->set_eq_propagator(nullptr);
    }
    ~QuietScope()
    {
        s->keep_told = keep;
        s->set_eq_propagator(prop);
    }
};

} // namespace

// Returns true only if new lemmas were queued. Bool is left out of the count, and lemmas are tried
// only after the repair by model values has failed.
bool CardinalityChecker::check()
{
    std::vector<const Term_ *> reps;
    euf_solver->get_all_representatives(reps);
    log(2) << "Number of representants = " << reps.size() << endlog;
    OccMap occ;
    for (const Term_ *r : reps) {
        const Type *t = sort_of(r);
        if (t != manager->bool_type && manager->is_finite_domain_type(t))
            ++occ[t];
    }
    if (do_check_fix_euf_model(reps, occ))
        return false;
    return do_check_generate_lemmas(reps, occ);
}

// Asserts for each class of an overfull sort that it equals its model value, then asks the closure
// whether this is consistent. If no sort is overfull, it succeeds with an empty list. The
// checkpoint is undone on success too, as only the list of equalities is wanted.
bool CardinalityChecker::do_check_fix_euf_model(const std::vector<const Term_ *> &reps, const OccMap &occ)
{
    model_fixed = false;
    QuietScope quiet(euf_solver);
    bool opened = false;
    std::vector<const Term_ *> forced;
    for (const auto &e : occ) {
        log(2) << "MAXCARD[" << e.first->to_str() << "] = " << e.second << endlog;
        QNumber v;
        manager->is_finite_domain_type(e.first, &v);
        // A sort of 4 values with 4 classes is fine; with 5 classes it is overfull.
        if (!(v < QNumber(static_cast<long>(e.second))))
            continue;
        log(2) << "   Spells trouble" << endlog;
        if (!opened) {
            // Opened once and shared by all overfull sorts, so a single backtrack removes
            // everything, also when a later sort fails.
            euf_solver->push_checkpoint();
            opened = true;
        }
        for (const Term_ *r : reps) {
            if (sort_of(r) != e.first)
                continue;
            const Term_ *m = get_value(r);
            if (m == r)
                continue;
            const Term_ *eq = make_interface_equality(manager, r, m);
            forced.push_back(eq);
            if (!euf_solver->has_node(eq))
                euf_solver->tell_atom(eq);
            euf_solver->push_constraint(eq, true);
        }
        if (!euf_solver->check()) {
            euf_solver->backtrack(1);
            return false;
        }
    }
    if (opened)
        euf_solver->backtrack(1);
    model_equalities.swap(forced);
    model_fixed = true;
    return true;
}

// Uses one of two kinds of lemma per overfull sort. If the sort is small and its values can be
// listed, each class gets a clause saying that it equals one of them; otherwise one clause over
// all pairs says that two classes are equal.
bool CardinalityChecker::do_check_generate_lemmas(const std::vector<const Term_ *> &reps, const OccMap &occ)
{
    bool result = false;
    for (const auto &e : occ) {
        const Type *T = e.first;
        log(2) << "MAXCARD[" << T->to_str() << "] = " << e.second << endlog;
        QNumber v;
        manager->is_finite_domain_type(T, &v);
        if (!(v < QNumber(static_cast<long>(e.second)))) {
            log(2) << "Added " << lemmas.size() << " clauses" << endlog;
            continue;
        }
        log(2) << "   Spells trouble" << endlog;
        std::vector<const Term_ *> rs;
        for (const Term_ *r : reps)
            if (sort_of(r) == T)
                rs.push_back(r);
        std::vector<const Term_ *> values;
        bool small = v < QNumber(static_cast<long>(small_domain_limit));
        if (small) {
            // k stays 0 if the size does not fit the range. A bit-vector sort then lists no values
            // and falls through to the pairwise lemma.
            uint64_t k = 0;
            long kv = 0;
            if (v.get_long(&kv) && kv > 0 && kv < (1L << 31))
                k = static_cast<uint64_t>(kv);
            create_numbers(T, k, values);
        }
        if (small && !values.empty()) {
            log(2) << "Special case" << endlog;
            for (const Term_ *r : rs) {
                // A term is instantiated once over the life of the checker, so repeated checks do
                // not queue the same clause again.
                if (!instantiated_terms.insert(r).second)
                    continue;
                log(2) << "forcing instantiation of " << r->to_shallow_str() << endlog;
                std::vector<TheoryLit> lemma;
                bool trivial = false;
                for (const Term_ *w : values) {
                    const Term_ *eq = manager->make_equal(r, w);
                    if (eq == manager->true_term) {
                        trivial = true;
                        break;
                    }
                    // An equality that is already false adds nothing to the clause and is dropped;
                    // one that is already true makes the whole clause superfluous.
                    if (eq != manager->false_term)
                        lemma.push_back(TheoryLit(eq, false));
                }
                if (trivial)
                    continue;
                lemmas.push_back(std::move(lemma));
                if (euf_solver->proofs_enabled)
                    lemma_proofs.push_back(new CardValueProof(r));
                result = true;
            }
        } else {
            // Pigeonhole: two of the classes coincide. Also for finite sorts
            // whose values cannot be listed.
            std::vector<TheoryLit> lemma;
            Logger &lg = log(2) << "   Clause [ ";
            bool trivial = false;
            // The clause grows with the square of the number of classes: 5 classes give up to 10
            // equalities.
            for (size_t i = 0; i < rs.size() && !trivial; ++i) {
                for (size_t j = i + 1; j < rs.size(); ++j) {
                    const Term_ *eq = manager->make_equal(rs[i], rs[j]);
                    if (eq == manager->true_term) {
                        trivial = true;
                        break;
                    }
                    if (eq == manager->false_term)
                        continue;
                    lg << eq->id << " ";
                    lemma.push_back(TheoryLit(eq, false));
                }
            }
            if (trivial)
                lg << endlog; // the sort is dropped: two of its classes are one
            else
                lg << "] " << lemma.size() << endlog;
            if (!trivial) {
                lemmas.push_back(std::move(lemma));
                if (euf_solver->proofs_enabled)
                    lemma_proofs.push_back(new CardMergeProof());
                result = true;
            }
        }
        log(2) << "Added " << lemmas.size() << " clauses" << endlog;
    }
    return result;
}

// Appends the values of t to out. k matters only for bit-vectors, where the values are 0 to k - 1:
// k = 4 gives 0, 1, 2 and 3. For a sort of no listed kind nothing is added, which the caller takes
// as a sign to use the pairwise lemma.
void CardinalityChecker::create_numbers(const Type *t, uint64_t k, std::vector<const Term_ *> &out)
{
    out.reserve(out.size() + k);
    unsigned long w;
    if (manager->is_bv_type(t, &w)) {
        for (uint64_t i = 0; i < k; ++i)
            out.push_back(manager->make_bv_number(QNumber(static_cast<long>(i)), w));
    } else if (t == manager->get_fprounding_type()) {
        out.push_back(manager->make_constant(manager->get_fprounding_even()));
        out.push_back(manager->make_constant(manager->get_fprounding_zero()));
        out.push_back(manager->make_constant(manager->get_fprounding_plus_inf()));
        out.push_back(manager->make_constant(manager->get_fprounding_minus_inf()));
    } else if (is_enum_type(t)) {
        for (const Symbol *s : enum_values)
            out.push_back(manager->make_constant(s));
    }
}

// Has a side effect that callers need: after it returns true, enum_values holds the values of t.
// The last enum sort is remembered to spare the lookup.
bool CardinalityChecker::is_enum_type(const Type *t)
{
    if (t == last_enum_type)
        return true;
    if (manager->is_enum_type(t, &enum_values)) {
        last_enum_type = t;
        return true;
    }
    return false;
}

const Term_ *CardinalityChecker::get_value(const Term_ *t)
{
    if (is_enum_type(sort_of(t))) {
        if (manager->is_enum_value(t->symbol))
            return t;
        for (const Symbol *s : enum_values) {
            const Term_ *c = manager->make_constant(s);
            return c ? c : t;
        }
        return t;
    }
    // The solvers are asked in order and the first value found wins. Returning t itself means that
    // no value is known, and do_check_fix_euf_model then forces nothing for that class.
    for (TheorySolver *s : theory_solvers)
        if (const Term_ *v = s->get_model_value(t))
            return v;
    return t;
}

// The queue must not be empty, as front is taken without a test. Lemmas leave in the order in
// which they were queued.
TheorySolver::LemmaResult CardinalityChecker::get_lemma(std::vector<TheoryLit> &out)
{
    out.clear();
    out.swap(lemmas.front());
    lemmas.pop_front();
    TheorySolver::LemmaResult r;
    r.handle = nullptr;
    r.term = nullptr;
    r.flags = TheorySolver::LemmaResult::LEMMA_PERMANENT | TheorySolver::LemmaResult::LEMMA_INTERFACE_EQ |
              TheorySolver::LemmaResult::LEMMA_CLASSIFY_ATOMS;
    return r;
}

// The proofs are matched to the lemmas by order alone, so with proofs enabled one call must follow
// each get_lemma. The reference passes to the caller; null means that no proof is queued.
proof::Proof *CardinalityChecker::get_lemma_proof(void *)
{
    if (lemma_proofs.empty())
        return nullptr;
    proof::Proof *p = lemma_proofs.front();
    lemma_proofs.pop_front();
    return p;
}

// Replays the equalities found by the last check and leaves the checkpoint open, so that the model
// is read from the merged classes. end_build_model must follow before the next check, which resets
// the flag that tells it to backtrack.
void CardinalityChecker::begin_build_model()
{
    if (!model_fixed)
        return;
    QuietScope quiet(euf_solver);
    euf_solver->push_checkpoint();
    for (const Term_ *eq : model_equalities) {
        // Tested afresh, since atoms told during the trial may have gone with its backtrack.
        if (!euf_solver->has_node(eq))
            euf_solver->tell_atom(eq);
        euf_solver->push_constraint(eq, true);
    }
    model_equalities.clear();
}

void CardinalityChecker::end_build_model()
{
    {
        // The inner block makes the backtrack run while the closure is still quiet and restores
        // the settings right after it.
        QuietScope quiet(euf_solver);
        if (model_fixed)
            euf_solver->backtrack(1);
    }
    model_fixed = false;
    model_equalities.clear();
}

// Works only for the lemma that lists the values of a single term, since the side of that term
// then decides for the whole lemma: true if it is local to B, false if it is local to A or common.
// The pairwise lemma may mix terms of both sides and is refused.
const Term_ *CardinalityChecker::get_theory_interpolant(itp::TheoryAtomClassifier *c, proof::Proof *p)
{
    auto *vp = dynamic_cast<CardValueProof *>(p);
    if (!vp)
        throw error("interpolation not supported for cardinality constraints");
    auto s = c->classify(vp->term, false);
    if (s == itp::TheoryAtomClassifier::B_LOCAL)
        return manager->true_term;
    if (s == itp::TheoryAtomClassifier::A_LOCAL || s == itp::TheoryAtomClassifier::AB_COMMON)
        return manager->false_term;
    throw error("uncolorable term in cardinality constraint");
}

} // namespace trux
