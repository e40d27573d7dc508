// The function API's assertions, checks and models, and its term utilities
// (garbage collection, simplification, substitution, term visits).
#include "smt/api/parvend.h"

#include "smt/api/parvendinternal.h"
#include "smt/dpll/allsathook.h"
#include "smt/dpll/dpllclause.h"
#include "smt/proof/proofmanager.h"
#include "smt/proof/unsatcore.h"

#include <cstdlib>
#include <sstream>
#include <unordered_set>

using namespace trux;
using namespace trux::api;

namespace {

// Builds the iterator record for a model snapshot and passes ownership of it to the handle.
// Exceptions leave this function, so a caller must catch them before they reach the C boundary, as
// trux_model_create_iterator does.
trux_model_iterator make_iterator(ModelStore *store)
{
    // Both positions start at the end, so the record is complete before begin() runs. If begin()
    // throws, the record can simply be deleted.
    ApiModelIterator *it = new ApiModelIterator{store->end(), store->end()};
    try {
        it->pos = store->begin();
        // Reading the first pair now makes a failure show up while the iterator is being created,
        // not at the first trux_model_iterator_next. An empty model skips the read, since the end
        // position must not be dereferenced.
        if (it->pos != it->end) {
            *it->pos;
        }
    } catch (...) {
        // No handle refers to the record yet, so it has to be freed here before the exception goes
        // on.
        delete it;
        throw;
    }
    return trux_model_iterator{it};
}

// The caller's visit callback with its environment and user data, as the
// callback of the term visitor: process descends, skip leaves the
// subterms out, any other answer ends the walk.
struct CTermVisitorCallback {
    // Kept because the C callback expects the environment as its first argument, while the visitor
    // passes just the term and the phase.
    trux_env env;
    trux_visit_term_callback func;
    void *user_data;

    int visit(const Term_ *t, bool preorder)
    {
        // The callback sees a term with 1 before its subterms and with 0 after them.
        int r = func(env, mk(t), preorder ? 1 : 0, user_data);
        // Only the two named answers let the walk go on. A callback that returns an unknown number
        // therefore stops it instead of descending by accident.
        return r == TRUX_VISIT_PROCESS ? DESCEND : r == TRUX_VISIT_SKIP ? SKIP_CHILDREN : STOP;
    }
};

} // namespace

extern "C" {

// --- assertion stack and checks --------------------------------------------------------------

int trux_push_backtrack_point(trux_env env)
{
    return guard(env, -1, [&] {
        // The cast gives null for an environment that keeps no objectives. In that case just the
        // assertion stack moves; otherwise both stacks must grow together so that a later pop
        // finds matching levels.
        if (auto *opt = dynamic_cast<ObjectiveBacktracking *>(env_of(env))) opt->push_obj_backtrack_point();
        env_of(env)->push_backtrack_point();
        return 0;
    });
}

int trux_pop_backtrack_point(trux_env env)
{
    return guard(env, -1, [&] {
        // Mirrors trux_push_backtrack_point: the same test decides whether the objective stack
        // takes part, so the two stacks keep equal depth.
        if (auto *opt = dynamic_cast<ObjectiveBacktracking *>(env_of(env))) opt->pop_obj_backtrack_point();
        env_of(env)->pop_backtrack_point();
        return 0;
    });
}

size_t trux_num_backtrack_points(trux_env env) { return static_cast<size_t>(env_of(env)->num_backtrack_points()); }

int trux_reset_env(trux_env env)
{
    return guard(env, -1, [&] {
        env_of(env)->reset_assertions();
        return 0;
    });
}

int trux_assert_formula(trux_env env, trux_term formula)
{
    return guard(env, -1, [&] {
        // T runs inside the guarded function, so an error handle from a failed constructor ends as
        // -1 with a recorded message.
        env_of(env)->assert_formula(T(formula));
        return 0;
    });
}

// The caller's numbering is the reverse of the environment's: 1 asks for true and is passed as 0,
// 0 asks for false and is passed as 1. Any other value, such as -1, becomes 2, no preference.
// Passing polarity through unchanged would swap the phases.
int trux_add_preferred_for_branching(trux_env env, trux_term boolean_constant, int polarity)
{
    return guard(env, -1, [&] {
        // The environment's polarity: 0 true, 1 false, 2 none.
        int p = polarity == 1 ? 0 : polarity == 0 ? 1 : 2;
        env_of(env)->add_preferred_for_branching(T(boolean_constant), p);
        return 0;
    });
}

int trux_clear_preferred_for_branching(trux_env env)
{
    return guard(env, -1, [&] {
        env_of(env)->clear_preferred_for_branching();
        return 0;
    });
}

trux_result trux_solve(trux_env env)
{
    return guard(env, TRUX_UNKNOWN, [&] {
        int r = env_of(env)->check();
        // The environment answers 0 for unsatisfiable and 1 for satisfiable; other numbers mean
        // undecided. An exception gives TRUX_UNKNOWN as well, and in that case guard also stores
        // its message in last_error.
        return r == 0 ? TRUX_UNSAT : r == 1 ? TRUX_SAT : TRUX_UNKNOWN;
    });
}

trux_result trux_solve_with_assumptions(trux_env env, trux_term *assumptions, size_t n)
{
    return guard(env, TRUX_UNKNOWN, [&] {
        TermManager *m = mgr_of(env);
        std::vector<Environment::Literal> lits;
        for (size_t i = 0; i < n; ++i) {
            const Term_ *a = T(assumptions[i]);
            // A literal is an atom with a sign, so an outer negation is taken off and turned into
            // the flag. For example, not p becomes {p, true} and p becomes {p, false}. One
            // negation is removed, not a whole chain.
            if (a->symbol == m->not_symbol) {
                lits.push_back(Environment::Literal{a->children[0], true});
            } else {
                lits.push_back(Environment::Literal{a, false});
            }
        }
        // An empty list is a check without assumptions, still made (and
        // traced) as a check with assumptions.
        int r = env_of(env)->check_with_assumptions(lits);
        return r == 0 ? TRUX_UNSAT : r == 1 ? TRUX_SAT : TRUX_UNKNOWN;
    });
}

// Returns a new array that the caller owns. It holds the failed assumptions as terms, with the
// sign of each literal turned back into a negation.
trux_term *trux_get_unsat_assumptions(trux_env env, size_t *n)
{
    return guard(env, static_cast<trux_term *>(nullptr), [&] {
        Environment *e = env_of(env);
        std::vector<TheoryLit> core;
        // The literals are collected first because the array needs their number before it can be
        // allocated.
        for (auto it = e->unsat_assumptions_begin(), end = e->unsat_assumptions_end(); it != end; ++it) core.push_back(*it);
        *n = core.size();
        auto *r = static_cast<trux_term *>(checked_malloc(core.size(), sizeof(trux_term)));
        try {
            for (size_t i = 0; i < core.size(); ++i) {
                const TheoryLit &l = core[i];
                r[i] = mk(l.negated() ? mgr_of(env)->make_not(l.atom()) : l.atom());
            }
        } catch (...) {
            // make_not may throw after some entries are filled. The array has not reached the
            // caller yet, so nobody else could free it.
            std::free(r);
            throw;
        }
        return r;
    });
}

namespace {

// The caller's core callback as the environment's Boolean core extractor.
class CBooleanUnsatCoreExtractor : public BooleanUnsatCoreExtractor {
public:
    CBooleanUnsatCoreExtractor(trux_ext_unsat_core_extractor f, void *d) : func(f), user_data(d) {}
    // Hands the clauses to the C callback as one flat list in which 0 ends each clause, and takes
    // the chosen groups back in place. The clauses {1, -2} and {3} become 1 -2 0 3 0. Literals are
    // never 0 in this encoding, so the callback can find the clause borders without a length
    // table.
    bool operator()(const std::vector<std::vector<int>> &clauses, const std::vector<int> &groups,
                    std::vector<int> &core) override
    {
        std::vector<int> flat;
        for (const auto &c : clauses) {
            flat.insert(flat.end(), c.begin(), c.end());
            flat.push_back(0);
        }
        // The core list starts as the groups, one per clause; the callback
        // keeps the core's groups at its front and sets their number.
        core.assign(groups.begin(), groups.end());
        // The size goes in as the number of clauses and comes out as the number of groups kept.
        size_t size = clauses.size();
        // A nonzero answer means failure. A size larger than the list is refused too, because the
        // resize below would otherwise pad the core with zeros that name no chosen group.
        if (func(flat.data(), core.data(), &size, user_data) != 0 || size > core.size()) {
            return false;
        }
        // Cuts off the tail behind the groups the callback moved to the front. With four groups
        // and a returned size of 2, the first two remain.
        core.resize(size);
        return true;
    }

private:
    trux_ext_unsat_core_extractor func;
    void *user_data;
};

// Shared by both core functions. It lets exceptions pass and so has to be called inside guard.
trux_term *core_array(trux_env env, size_t *n)
{
    // The end position first, then the begin position (the traced request,
    // which computes the core when the last check has not).
    Environment *e = env_of(env);
    auto end = e->unsat_core_end();
    auto begin = e->unsat_core_begin();
    size_t count = 0;
    // The length is found by walking the range once; the second walk below fills an array of
    // exactly that size.
    for (auto it = begin; it != end; ++it) ++count;
    *n = count;
    auto *r = static_cast<trux_term *>(checked_malloc(count, sizeof(trux_term)));
    size_t i = 0;
    for (auto it = begin; it != end; ++it) r[i++] = mk(*it);
    return r;
}

} // namespace

namespace {

// The caller's all-SAT callback: each model as an array of literals.
class CAllSatModelFoundHook : public AllSatModelFoundHook {
public:
    CAllSatModelFoundHook(Environment *e, trux_all_sat_model_callback f, void *d) : env(e), func(f), user_data(d) {}
    bool operator()(const std::vector<TheoryLit> &model) const override
    {
        TermManager *mgr = env->get_term_manager();
        // The buffer is reused for every model to save allocations. The array given to the
        // callback is therefore valid during that call alone, and a callback that wants to keep a
        // model must copy it.
        buf.clear();
        buf.reserve(model.size());
        // Negative literals are handed out as negated terms, so the callback needs no separate
        // sign array.
        for (const TheoryLit &l : model) buf.push_back(mk(l.negated() ? mgr->make_not(l.atom()) : l.atom()));
        return func(buf.data(), static_cast<int>(buf.size()), user_data) != 0;
    }

private:
    Environment *env;
    trux_all_sat_model_callback func;
    void *user_data;
    mutable std::vector<trux_term> buf;
};

// The caller's diversification callback, given an iterator over the
// model; the first pair is read at once, as for every model iterator.
class CModelFoundHook : public Environment::ModelFoundHook {
public:
    CModelFoundHook(Environment *e, trux_solve_diversify_model_callback f, void *d) : env(e), func(f), user_data(d) {}
    bool operator()(ModelStore::ModelIterator begin, ModelStore::ModelIterator end) const override
    {
        // The record lives on the stack, so the handle ends with this call. The callback may step
        // through it but must neither keep it nor pass it to trux_destroy_model_iterator, which
        // would delete memory that was not allocated with new.
        ApiModelIterator it{begin, end};
        if (it.pos != it.end) {
            *it.pos;
        }
        return func(trux_model_iterator{&it}, user_data) != 0;
    }

    // Not used by the call: the environment whose model the store holds.
    Environment *env;

private:
    trux_solve_diversify_model_callback func;
    void *user_data;
};

} // namespace

trux_proof_manager trux_get_proof_manager(trux_env env)
{
    return guard(env, trux_proof_manager{nullptr}, [&] {
        ProofManager *m = env_of(env)->new_proof_manager();
        // Having no proof manager is not an exception: the caller gets the null handle and
        // last_error stays as it was.
        if (!m) return trux_proof_manager{nullptr};
        // The proof is translated now, while the engine that reads its
        // literals is the one that made it: a later reset or rebuild of the
        // pipeline frees that engine, and after a pop its variables name
        // other atoms.
        try {
            m->get();
        } catch (...) {
            // The handle is not given out when translation fails, so the manager is deleted here,
            // and guard then records the message.
            delete m;
            throw;
        }
        return trux_proof_manager{m};
    });
}

void trux_destroy_proof_manager(trux_proof_manager m)
{
    delete static_cast<ProofManager *>(m.object);
}

// There is no environment argument and so no place for a message. Both a null manager and a solver
// exception give the null proof.
trux_proof trux_get_proof(trux_proof_manager m)
{
    if (!m.object) return trux_proof{nullptr};
    try {
        return trux_proof{static_cast<ProofManager *>(m.object)->get()};
    } catch (const Exception &) {
        return trux_proof{nullptr};
    }
}

namespace {
// Unlike T, this conversion lets null through without an exception. The proof queries below run
// without guard and test the handle themselves, answering 0 or null for a null proof.
const ExternalProof *P(trux_proof p) { return static_cast<const ExternalProof *>(p.object); }
} // namespace

size_t trux_proof_id(trux_proof p) { if (!p.object) return 0; return P(p) ? P(p)->get_id() : 0; }
int trux_proof_is_term(trux_proof p) { if (!p.object) return 0; return P(p) && P(p)->is_term() ? 1 : 0; }
trux_term trux_proof_get_term(trux_proof p) { if (!p.object) return trux_term{nullptr}; return mk(P(p) ? P(p)->get_term() : nullptr); }
const char *trux_proof_get_name(trux_proof p) { if (!p.object) return nullptr; return P(p) ? P(p)->get_name() : nullptr; }
size_t trux_proof_get_arity(trux_proof p) { if (!p.object) return 0; return P(p) ? P(p)->get_arity() : 0; }
trux_proof trux_proof_get_child(trux_proof p, size_t i) { if (!p.object) return trux_proof{nullptr}; return trux_proof{P(p) ? P(p)->get_child(i) : nullptr}; }

int trux_create_itp_group(trux_env env)
{
    return guard(env, -1, [&] { return env_of(env)->new_interpolation_group(); });
}

int trux_set_itp_group(trux_env env, int group)
{
    return guard(env, -1, [&] {
        env_of(env)->set_interpolation_group(group);
        return 0;
    });
}

trux_term trux_get_interpolant(trux_env env, int *groups_of_a, size_t n)
{
    return guard(env, error_term, [&] {
        // Copies the n group numbers, so the caller's array is not needed after the call. The
        // numbers are those returned by trux_create_itp_group.
        std::vector<int> groups(groups_of_a, groups_of_a + n);
        return mk(env_of(env)->get_interpolant(groups));
    });
}

int trux_all_sat_ext(trux_env env, trux_term *important, size_t n, int block_polarity,
                     trux_all_sat_model_callback func, void *user_data)
{
    return guard(env, -1, [&] {
        // The hook is a local object whose address goes to allsat, so it has to stay alive until
        // that call returns.
        CAllSatModelFoundHook hook(env_of(env), func, user_data);
        std::vector<const Term_ *> atoms;
        for (size_t i = 0; i < n; ++i) atoms.push_back(T(important[i]));
        // 1 selects l_True and 0 selects l_False. Any other value, such as the -1 sent by
        // trux_all_sat, leaves the polarity open as l_Undef.
        lbool pol = block_polarity == 1 ? l_True : block_polarity == 0 ? l_False : l_Undef;
        return env_of(env)->allsat(&hook, atoms, pol);
    });
}

int trux_all_sat(trux_env env, trux_term *important, size_t n, trux_all_sat_model_callback func, void *user_data)
{
    // No guard is needed here, since the extended function already turns exceptions into -1.
    return trux_all_sat_ext(env, important, n, -1, func, user_data);
}

int trux_solve_diversify(trux_env env, trux_term *diversifiers, size_t n, trux_solve_diversify_model_callback func,
                         void *user_data)
{
    return guard(env, -1, [&] {
        CModelFoundHook hook(env_of(env), func, user_data);
        std::vector<const Term_ *> ds;
        for (size_t i = 0; i < n; ++i) ds.push_back(T(diversifiers[i]));
        return env_of(env)->diversify(&hook, ds);
    });
}

trux_term trux_existentially_quantify(trux_env env, trux_term formula, trux_term *constants, size_t n)
{
    return guard(env, error_term, [&] {
        std::vector<const Term_ *> vars;
        for (size_t i = 0; i < n; ++i) vars.push_back(T(constants[i]));
        return mk(mgr_of(env)->existentially_quantify(T(formula), vars));
    });
}

trux_term *trux_get_unsat_core(trux_env env, size_t *n)
{
    return guard(env, static_cast<trux_term *>(nullptr), [&] { return core_array(env, n); });
}

trux_term *trux_get_unsat_core_ext(trux_env env, size_t *n, trux_ext_unsat_core_extractor func, void *user_data)
{
    return guard(env, static_cast<trux_term *>(nullptr), [&] {
        CBooleanUnsatCoreExtractor extractor(func, user_data);
        // The environment now points to a local object. It must be detached on both ways out of
        // this function, or a later core request would call through a dangling pointer.
        env_of(env)->set_external_core_extractor(&extractor);
        try {
            trux_term *r = core_array(env, n);
            env_of(env)->set_external_core_extractor(nullptr);
            return r;
        } catch (...) {
            // The failing path detaches the extractor as well before guard sees the exception.
            env_of(env)->set_external_core_extractor(nullptr);
            throw;
        }
    });
}

trux_term *trux_get_asserted_formulas(trux_env env, size_t *n)
{
    return guard(env, static_cast<trux_term *>(nullptr), [&] {
        std::vector<const Term_ *> fs;
        env_of(env)->get_asserted_formulas(fs);
        std::vector<trux_term> out;
        for (const Term_ *f : fs) out.push_back(mk(f));
        *n = out.size();
        // An empty list still yields a non-null pointer, because the allocator hands out one byte.
        // A null result thus means failure, while success with no formulas shows as a count of 0.
        return copy_array(out);
    });
}

trux_term *trux_get_theory_lemmas(trux_env env, size_t *n)
{
    return guard(env, static_cast<trux_term *>(nullptr), [&] {
        Environment *e = env_of(env);
        size_t count = 0;
        // First walk, for the count. The second walk must meet the same lemmas, so nothing that
        // changes them may be placed between the two.
        for (auto it = e->theory_lemmas_begin(), end = e->theory_lemmas_end(); it != end; ++it) ++count;
        *n = count;
        trux_term *r = static_cast<trux_term *>(checked_malloc(count, sizeof(trux_term)));
        try {
            size_t i = 0;
            for (auto it = e->theory_lemmas_begin(), end = e->theory_lemmas_end(); it != end; ++it) r[i++] = mk(*it);
        } catch (...) {
            std::free(r);
            throw;
        }
        return r;
    });
}

char *trux_get_search_stats(trux_env env)
{
    return guard(env, static_cast<char *>(nullptr), [&] {
        std::ostringstream out;
        env_of(env)->print_stats(out, "");
        return copy_text(out.str());
    });
}

// --- models -------------------------------------------------------------------------------

trux_term trux_get_model_value(trux_env env, trux_term t)
{
    return guard(env, error_term, [&] { return mk(env_of(env)->get_model_value(T(t))); });
}

trux_model_iterator trux_create_model_iterator(trux_env env)
{
    return guard(env, trux_error_model_iterator, [&] {
        // The end position first, then the begin position (the traced
        // request); the first pair is read at once.
        Environment *e = env_of(env);
        ModelStore::ModelIterator end = e->model_end();
        ModelStore::ModelIterator begin = e->model_begin();
        // The record is allocated after both positions are known, so an exception from model_end
        // or model_begin leaves nothing to free.
        ApiModelIterator *it = new ApiModelIterator{end, end};
        try {
            it->pos = begin;
            if (it->pos != it->end) {
                *it->pos;
            }
        } catch (...) {
            delete it;
            throw;
        }
        return trux_model_iterator{it};
    });
}

int trux_model_iterator_has_next(trux_model_iterator it)
{
    ApiModelIterator *i = static_cast<ApiModelIterator *>(it.object);
    // A null handle answers 0, so a loop over the error iterator ends at once.
    return i && i->pos != i->end;
}

int trux_model_iterator_next(trux_model_iterator it, trux_term *term, trux_term *value)
{
    ApiModelIterator *i = static_cast<ApiModelIterator *>(it.object);
    // A null handle and an exhausted iterator both give -1, and the output terms are left
    // untouched.
    if (!i || i->pos == i->end) return -1;
    try {
        const std::pair<const Term_ *, const Term_ *> &p = *i->pos;
        *term = mk(p.first);
        *value = mk(p.second);
        // The position advances after both halves of the pair are copied out, because p refers to
        // what the old position designates. If reading the pair throws, the iterator stays where
        // it was.
        ++i->pos;
        return 0;
    } catch (const Exception &) {
        return -1;
    }
}

// Meant for iterators created by trux_create_model_iterator and trux_model_create_iterator, which
// are allocated with new. A null handle is harmless.
void trux_destroy_model_iterator(trux_model_iterator it)
{
    delete static_cast<ApiModelIterator *>(it.object);
}

trux_model trux_get_model(trux_env env)
{
    return guard(env, trux_error_model, [&] {
        ModelStore *store = env_of(env)->get_model_store();
        if (!store) {
            throw Environment::error("no model available");
        }
        // The handle holds a reference of its own, released by trux_destroy_model. Without it the
        // environment could drop the store while the caller still uses the snapshot.
        store->ref();
        return trux_model{store};
    });
}

void trux_destroy_model(trux_model model)
{
    if (model.object) {
        M(model)->unref();
    }
}

trux_term trux_model_eval(trux_model model, trux_term t)
{
    // A null model is tested by hand because M, unlike T, does not refuse it. Failures here return
    // the error term without a message, as no environment is given.
    if (!model.object) return error_term;
    try {
        return mk(M(model)->get_value(T(t)));
    } catch (const Exception &) {
        return error_term;
    }
}

trux_model_iterator trux_model_create_iterator(trux_model model)
{
    if (!model.object) return trux_error_model_iterator;
    try {
        // No reference to the store is taken here, so keep the model handle until the iterator is
        // destroyed.
        return make_iterator(M(model));
    } catch (const Exception &) {
        return trux_error_model_iterator;
    }
}

// --- term utilities -------------------------------------------------------------------------

int trux_gc_env(trux_env env, trux_term *to_keep, size_t n)
{
    return guard(env, -1, [&] {
        Environment::TermSet roots;
        // The keep list is converted completely before gc starts, so an error handle in it ends
        // the call with nothing collected. Repeated terms merge in the set.
        for (size_t i = 0; i < n; ++i) roots.insert(T(to_keep[i]));
        env_of(env)->gc(roots);
        // Marks of collected terms are gone with them; ids are not reused
        // while marks are clear, so nothing needs resetting.
        return 0;
    });
}

trux_term trux_simplify(trux_env env, trux_term formula, trux_term *to_protect, size_t n)
{
    return guard(env, error_term, [&] {
        std::vector<const Term_ *> protect;
        if (to_protect) {
            for (size_t i = 0; i < n; ++i) protect.push_back(T(to_protect[i]));
        }
        // The last argument separates a missing list from an empty one: a null to_protect passes
        // false, while a non-null pointer with n equal to 0 passes true and an empty list. With
        // null, n is ignored.
        return mk(env_of(env)->simplify(T(formula), protect, to_protect != nullptr));
    });
}

trux_term trux_apply_substitution(trux_env env, trux_term t, size_t n, trux_term *to_replace,
                                  trux_term *replacements)
{
    ApiEnv *a = api_of(env);
    return guard(env, error_term, [&] {
        std::vector<const Term_ *> from, to;
        // The two lists are parallel: entry i of to_replace is exchanged for entry i of
        // replacements, so both need n entries.
        for (size_t i = 0; i < n; ++i) {
            from.push_back(T(to_replace[i]));
            to.push_back(T(replacements[i]));
        }
        // The shared marks are in use, for example when a visit callback asks for a substitution.
        // Using them here would mix two traversals, so this call goes without them.
        if (!a->marks_free) {
            return mk(a->env->apply_substitution(T(t), from, to));
        }
        a->marks_free = false;
        struct Give {
            ApiEnv *a;
            // Runs on return and on exceptions alike. Setting true is right because this path is
            // reached only when the marks were free.
            ~Give() { a->marks_free = true; }
        } give{a};
        return mk(a->env->apply_substitution(T(t), from, to, &a->marks));
    });
}

int trux_visit_term(trux_env env, trux_term root, trux_visit_term_callback func, void *user_data)
{
    ApiEnv *a = api_of(env);
    return guard(env, -1, [&] {
        CTermVisitorCallback callback{env, func, user_data};
        // The environment record's marks when they are free, else private
        // ones (a visit from inside another visit's callback). The walk
        // cleans the marks it set, also when an exception passes.
        bool lent = a->marks_free;
        struct Give {
            ApiEnv *a;
            bool old;
            // Restores the earlier state instead of setting true. In a nested visit the old value
            // is false, so the marks stay reserved for the outer visit until its own destructor
            // sets them free.
            ~Give() { a->marks_free = old; }
        } give{a, a->marks_free};
        // Must come after give has saved the old value and before the walk starts, since callbacks
        // may call back into this API.
        a->marks_free = false;
        TermVisitor<CTermVisitorCallback> visitor(&callback);
        if (lent) {
            visitor.marks = &a->marks;
        }
        visitor.visit(T(root), true);
        return 0;
    });
}
}
