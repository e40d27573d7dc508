// The optimisation part of the function API over OptEnvironment.
#include "smt/opt/quilvane.h"

#include "smt/api/parvendinternal.h"
#include "smt/opt/optenvironment.h"
#include "smt/opt/optsearch.h"
#include "smt/opt/pbmanager.h"
#include "smt/terms/termmanager.h"

using namespace trux;
using namespace trux::api;

namespace {

const trux_objective error_objective{nullptr};

opt::OptEnvironment *opt_env_of(trux_env env)
{
    // The cast yields null for an environment of another kind, so each function here that goes
    // through this helper refuses a handle made for a plain environment.
    auto *e = dynamic_cast<opt::OptEnvironment *>(env_of(env));
    if (!e) throw Exception("not an optimisation environment");
    return e;
}

opt::OptSearch *search_of(trux_objective o)
{
    if (!o.object) throw Exception("invalid objective: the error objective of a failed call");
    // The cast cannot check its argument. The handle has to come from one of the trux_make_
    // functions and must not have been destroyed, and it is not compared with the environment it
    // is used with.
    return static_cast<opt::OptSearch *>(o.object);
}

const Term_ *checked(trux_term t)
{
    return T(t);
}

trux_objective single(trux_env env, trux_term t, bool maximize, bool sgn)
{
    return guard(env, error_objective, [&] {
        opt::OptEnvironment *e = opt_env_of(env);
        opt::OptSearch *s = maximize ? e->make_maximize(checked(t), "", sgn) : e->make_minimize(checked(t), "", sgn);
        // The handle is the search pointer itself, without a wrapper, so copies of it all refer to
        // one search and are all dead once trux_destroy_objective has been called on any of them.
        return trux_objective{s};
    });
}

trux_objective several(trux_env env, size_t n, trux_term *terms, bool maxmin, bool sgn)
{
    return guard(env, error_objective, [&] {
        opt::OptEnvironment *e = opt_env_of(env);
        std::vector<const Term_ *> ts;
        // All terms are converted before a search is requested. The array is not touched when n is
        // 0, so it may be null then.
        for (size_t i = 0; i < n; ++i) ts.push_back(checked(terms[i]));
        opt::OptSearch *s = maxmin ? e->make_maxmin(ts, "", sgn) : e->make_minmax(ts, "", sgn);
        // A null search would already look like the error objective; throwing also gives the
        // failure a message.
        if (!s) throw Exception("no terms for the objective");
        return trux_objective{s};
    });
}

} // namespace

extern "C" {

trux_env trux_create_opt_env(trux_config cfg)
{
    ApiConfig *c = cfg_of(cfg);
    if (!c) return trux_env{nullptr};
    try {
        // The settings have to reach c->config before the environment is constructed from it on
        // the lines below.
        c->setter.update_config(&c->config);
        ApiEnv *a = new ApiEnv();
        try {
            a->env = new opt::OptEnvironment(&c->config, true);
        } catch (...) {
            // No handle has been given out yet, so the wrapper must be deleted here. The outer
            // handler then turns the failure into a null handle, as there is no environment that
            // could keep an error message.
            delete a;
            throw;
        }
        return trux_env{a};
    } catch (const std::exception &) {
        return trux_env{nullptr};
    }
}

trux_objective trux_make_minimize(trux_env env, trux_term t) { return single(env, t, false, false); }
trux_objective trux_make_minimize_signed(trux_env env, trux_term t) { return single(env, t, false, true); }
trux_objective trux_make_maximize(trux_env env, trux_term t) { return single(env, t, true, false); }
trux_objective trux_make_maximize_signed(trux_env env, trux_term t) { return single(env, t, true, true); }

trux_objective trux_make_minmax(trux_env env, size_t n, trux_term *terms)
{
    return several(env, n, terms, false, false);
}
trux_objective trux_make_minmax_signed(trux_env env, size_t n, trux_term *terms)
{
    return several(env, n, terms, false, true);
}
trux_objective trux_make_maxmin(trux_env env, size_t n, trux_term *terms)
{
    return several(env, n, terms, true, false);
}
trux_objective trux_make_maxmin_signed(trux_env env, size_t n, trux_term *terms)
{
    return several(env, n, terms, true, true);
}

int trux_assert_objective(trux_env env, trux_objective o)
{
    return guard(env, -1, [&] {
        opt_env_of(env)->assert_optsearch(search_of(o));
        return 0;
    });
}

int trux_destroy_objective(trux_env env, trux_objective o)
{
    return guard(env, -1, [&] {
        opt_env_of(env)->destroy_optsearch(search_of(o));
        return 0;
    });
}

int trux_load_objective_model(trux_env env, trux_objective o)
{
    return guard(env, -1, [&] {
        opt_env_of(env)->load_objective_model(search_of(o), false);
        return 0;
    });
}

int trux_assert_soft_formula(trux_env env, trux_term formula, trux_term weight, const char *id)
{
    return guard(env, -1, [&] {
        opt::OptEnvironment *e = opt_env_of(env);
        TermManager *m = e->get_term_manager();
        std::string group = id && *id ? id : "I";
        const Term_ *w = weight.object ? checked(weight) : m->make_number(1);
        opt::PBManager *pb = e->get_pb_manager();
        bool known = false;
        // This has to be found out before the assertion, which may itself create the group. Names
        // are compared because a new group has no id term to look up yet.
        for (const Term_ *x : pb->id_terms()) known = known || group == x->symbol->name;
        e->assert_soft_formula(checked(formula), w, group);
        // A second formula for group "g" stops here, so the group does not get a second objective.
        // When a pop has removed the group in between, it counts as new and the next formula
        // brings an objective again.
        if (known) return 0;
        // The first formula of a group brings the objective minimising the
        // group's weight of violated formulas; a replayed trace makes it the
        // same way, so it is not recorded.
        for (const Term_ *x : pb->id_terms()) {
            if (group != x->symbol->name) continue;
            // Each way out of the block below has to switch recording on again, or objectives the
            // caller makes later would be absent from the trace.
            e->set_trace_objectives(false);
            try {
                opt::OptSearch *s = e->make_minimize(x, "", false);
                try {
                    e->assert_optsearch(s);
                } catch (...) {
                    e->destroy_optsearch(s);
                    throw;
                }
                // The pointer is not handed to the caller, so the search is destroyed here after
                // success, just as the inner handler does after a failed assertion.
                e->destroy_optsearch(s);
            } catch (...) {
                e->set_trace_objectives(true);
                throw;
            }
            e->set_trace_objectives(true);
        }
        return 0;
    });
}
}
