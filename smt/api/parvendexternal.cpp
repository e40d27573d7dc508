// The function API's external SAT engine: the adapter over the caller's
// table, its installation, and the functions through which the engine
// reports to the solver during its search.
#include "smt/api/parvendinternal.h"

using namespace trux;
using namespace trux::api;

namespace {

void status_or_fail(int status, const char *message)
{
    // Zero is the only success value, so positive and negative codes both throw. The message is
    // fixed by the caller and the code itself is dropped.
    if (status != 0) throw Exception(message);
}

CExternalDpllInterface::CallbackHandle *handle_of(trux_dpll_callback cb)
{
    // The cast is the inverse of set_callback_sink, which stores the address of a CallbackHandle
    // in the object field. A null object stays null, which the callers test for.
    return static_cast<CExternalDpllInterface::CallbackHandle *>(cb.object);
}

// One of the three reports that hand a clause back: the sink's clause (if
// any) and a terminating 0 in the handle's buffer. -1 for a null output or
// a failure, before the outputs are touched.
template <class F>
int with_buffer(trux_dpll_callback cb, int **out, int *status, F event)
{
    CExternalDpllInterface::CallbackHandle *h = handle_of(cb);
    if (!h || !h->sink || !out) return -1;
    try {
        // The buffer is reused by every clause report on this handle, so a pointer handed out
        // earlier must not be read once another such report starts.
        h->buffer.clear();
        int answer = event(h);
        h->buffer.push_back(0);
        *out = h->buffer.data();
        // The sink's answer is renumbered for the engine: 0 stays 0, 2 becomes 1, and anything
        // else becomes -1. The return value separately tells whether the report itself went
        // through.
        if (status) *status = answer == 0 ? 0 : answer == 2 ? 1 : -1;
        return 0;
    } catch (...) {
        return -1;
    }
}

} // namespace

namespace trux {
namespace api {

void CExternalDpllInterface::set_callback_sink(dpll::DpllCallbackEvents *events)
{
    callback.sink = events;
    // The handle carries the address of a member of this adapter, so the adapter must stay in
    // place for as long as the engine may report through it.
    handle.object = &callback;
    status_or_fail(table->set_callback(table, handle), "error reported by the external SAT solver on set_callback");
}

void CExternalDpllInterface::reset_interface()
{
    status_or_fail(table->reset(table), "error reported by the external SAT solver on reset");
}

void CExternalDpllInterface::remove_clauses_containing(int var)
{
    status_or_fail(table->remove_clauses_containing(table, var),
                   "error reported by the external SAT solver on remove_clauses_containing");
}

void CExternalDpllInterface::enqueue_assignment(int lit)
{
    status_or_fail(table->enqueue_assignment(table, lit),
                   "error reported by the external SAT solver on enqueue_assignment");
}

void CExternalDpllInterface::set_frozen(int var, bool frozen)
{
    status_or_fail(table->set_frozen(table, var, frozen), "error reported by the external SAT solver on set_frozen");
}

void CExternalDpllInterface::set_decision_var(int var, bool decision)
{
    status_or_fail(table->set_decision_var(table, var, decision),
                   "error reported by the external SAT solver on set_decision_var");
}

int CExternalDpllInterface::new_var(bool a, bool b) { return table->new_var(table, a, b); }

int CExternalDpllInterface::model_value(int var)
{
    int v = table->model_value(table, var);
    // Maps the engine's 1/0 truth values to 1/-1; any other result becomes 0, meaning no value.
    return v == 1 ? 1 : v == 0 ? -1 : 0;
}

bool CExternalDpllInterface::add_clause(std::vector<int> &clause, bool flag, bool in_callback)
{
    // The engine reads a 0-terminated array, so {3, -5} is passed as {3, -5, 0}. The terminator
    // stays in the caller's vector. Failure is returned as false here, not thrown.
    clause.push_back(0);
    return table->add_clause(table, clause.data(), flag, in_callback) == 0;
}

bool CExternalDpllInterface::solve(std::vector<int> &assumptions, std::vector<int> &answer)
{
    assumptions.push_back(0);
    // Starting from null lets an engine that sets no conflict produce an empty answer.
    int *conflict = nullptr;
    int r = table->solve(table, assumptions.data(), &conflict);
    answer.clear();
    if (r == -1) throw Exception("external SAT solver returned unknown");
    if (r == 0 && conflict) {
        // Copies up to, but not including, the terminator: 4, -7, 0 gives {4, -7}.
        for (int *p = conflict; *p != 0; ++p) answer.push_back(*p);
    }
    return r == 1;
}

} // namespace api
} // namespace trux

extern "C" {

int trux_set_external_dpll_engine(trux_env env, trux_ext_dpll_interface *engine)
{
    return guard(env, -1, [&] {
        if (!engine) throw Exception("no external SAT solver given");
        ApiEnv *a = api_of(env);
        // Only the pointer is stored, so the table must outlive its use by the environment. It is
        // set before the adapter is handed over, since the adapter's methods dereference it
        // unchecked.
        a->external_dpll.table = engine;
        a->env->set_external_solver(&a->external_dpll);
        return 0;
    });
}

int trux_dpll_callback_notify_assignment(trux_dpll_callback cb, int lit)
{
    CExternalDpllInterface::CallbackHandle *h = handle_of(cb);
    if (!h || !h->sink) return -1;
    try {
        h->sink->inform_hook_of_assignment(lit);
        // Exceptions are turned into -1 because these functions are called from the engine,
        // through a C interface that cannot be relied on to unwind them.
        return 0;
    } catch (...) {
        return -1;
    }
}

int trux_dpll_callback_notify_new_level(trux_dpll_callback cb)
{
    CExternalDpllInterface::CallbackHandle *h = handle_of(cb);
    if (!h || !h->sink) return -1;
    try {
        h->sink->inform_hook_of_new_level();
        return 0;
    } catch (...) {
        return -1;
    }
}

int trux_dpll_callback_notify_backtrack(trux_dpll_callback cb, int level)
{
    CExternalDpllInterface::CallbackHandle *h = handle_of(cb);
    if (!h || !h->sink) return -1;
    try {
        h->sink->inform_hook_of_backtrack(level);
        return 0;
    } catch (...) {
        return -1;
    }
}

int trux_dpll_callback_ask_theory_reason(trux_dpll_callback cb, int lit, int **reason)
{
    // There is no status to report here, hence the null pointer and the constant 0.
    return with_buffer(cb, reason, nullptr, [&](CExternalDpllInterface::CallbackHandle *h) {
        h->sink->ask_hook_for_theory_reason(lit, h->buffer);
        return 0;
    });
}

int trux_dpll_callback_no_conflict_after_bcp(trux_dpll_callback cb, int *status, int **clause)
{
    // Checked here because with_buffer treats a null status as optional and would drop the answer
    // silently.
    if (!status) return -1;
    return with_buffer(cb, clause, status, [&](CExternalDpllInterface::CallbackHandle *h) {
        return h->sink->no_conflict_ater_bcp(h->buffer);
    });
}

int trux_dpll_callback_model_found(trux_dpll_callback cb, int *status, int **clause)
{
    if (!status) return -1;
    return with_buffer(cb, clause, status, [&](CExternalDpllInterface::CallbackHandle *h) {
        return h->sink->model_found(h->buffer);
    });
}
}
