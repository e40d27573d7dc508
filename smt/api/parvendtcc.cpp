// The function API of the TCC constraint store.
#include "smt/api/parvend.h"

#include "smt/api/parvendinternal.h"
#include "smt/api/tccenvironment.h"

using namespace trux;
using namespace trux::api;

namespace {

// A plain cast without a null test. Deleting a null store does nothing, but the operations below
// need a handle from a successful trux_create_tcc_env.
TCCEnvironment *S(trux_tcc_env t) { return static_cast<TCCEnvironment *>(t.object); }

// Runs f; a solver exception gives -1 (no message is recorded).
template <class F>
int tcc_guard(F f)
{
    try {
        return f();
    } catch (const Exception &) {
        return -1;
    }
}

} // namespace

trux_tcc_env trux_create_tcc_env(trux_env env, int)
{
    try {
        // The store is built on the caller's environment, and the unnamed int argument has no
        // effect. An exception gives the null handle.
        return trux_tcc_env{new TCCEnvironment(env_of(env))};
    } catch (const Exception &) {
        return trux_tcc_env{nullptr};
    }
}

void trux_destroy_tcc_env(trux_tcc_env tcc)
{
    delete S(tcc);
}

int trux_tcc_add_constraint(trux_tcc_env tcc, trux_term t)
{
    return tcc_guard([&] {
        S(tcc)->add_constraint(T(t));
        return 0;
    });
}

int trux_tcc_assert_formula(trux_tcc_env tcc, trux_term f)
{
    return tcc_guard([&] {
        S(tcc)->assert_formula(T(f));
        return 0;
    });
}

int trux_tcc_assume(trux_tcc_env tcc, trux_term t, int value)
{
    return tcc_guard([&] {
        // Any nonzero value assumes t as true; 0 assumes it as false.
        S(tcc)->assume(T(t), value != 0);
        return 0;
    });
}

int trux_tcc_undo(trux_tcc_env tcc, trux_term t)
{
    return tcc_guard([&] {
        S(tcc)->undo(T(t));
        return 0;
    });
}

int trux_tcc_undo_all(trux_tcc_env tcc)
{
    return tcc_guard([&] {
        S(tcc)->undo_all();
        return 0;
    });
}

int trux_tcc_check(trux_tcc_env tcc, int, trux_term *explanation)
{
    return tcc_guard([&] {
        const Term_ *out = nullptr;
        int r = S(tcc)->check(&out);
        // The explanation is written for result 0 alone, and a null pointer declines it. With
        // result 1 the caller's variable keeps its old content.
        if (r == 0 && explanation) *explanation = mk(out);
        // Results other than 0 and 1 become -1, the same answer as for an exception.
        return r == 0 || r == 1 ? r : -1;
    });
}

int trux_tcc_get_value(trux_tcc_env tcc, trux_term t)
{
    return tcc_guard([&] { return S(tcc)->get_value(T(t)); });
}

int trux_tcc_solve(trux_tcc_env tcc, trux_term *explanation)
{
    return tcc_guard([&] {
        const Term_ *out = nullptr;
        int r = S(tcc)->solve(&out);
        if (r == 0 && explanation) *explanation = mk(out);
        // Uses the same result mapping as trux_tcc_check.
        return r == 0 || r == 1 ? r : -1;
    });
}
