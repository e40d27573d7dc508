// The optimisation part of the function API: an environment that optimises,
// objectives over terms and soft formulas. Objectives are handles over the
// environment's searches; a check of an environment with asserted
// objectives optimises them, and the model of each one can be loaded. The
// conventions are those of the solver's function API: the error objective
// has a null object, statuses are 0 or -1, a failure's message becomes the
// environment's last error message.
#pragma once

#include "smt/api/parvend.h"

extern "C" {

struct trux_objective {
    void *object;
};

#define TRUX_ERROR_OBJECTIVE(x) ((x).object == NULL)

trux_env trux_create_opt_env(trux_config cfg);

trux_objective trux_make_minimize(trux_env env, trux_term t);
trux_objective trux_make_minimize_signed(trux_env env, trux_term t);
trux_objective trux_make_maximize(trux_env env, trux_term t);
trux_objective trux_make_maximize_signed(trux_env env, trux_term t);
// The largest (minmax) or the smallest (maxmin) of n terms as objective.
trux_objective trux_make_minmax(trux_env env, size_t n, trux_term *terms);
trux_objective trux_make_minmax_signed(trux_env env, size_t n, trux_term *terms);
trux_objective trux_make_maxmin(trux_env env, size_t n, trux_term *terms);
trux_objective trux_make_maxmin_signed(trux_env env, size_t n, trux_term *terms);

int trux_assert_objective(trux_env env, trux_objective o);
int trux_destroy_objective(trux_env env, trux_objective o);
// Makes the model of the objective's last search the environment's model.
int trux_load_objective_model(trux_env env, trux_objective o);
// A soft formula with a weight (the error term for weight 1) and the id of
// its group (null or empty for the default group "I"). The first formula
// of a group also asserts the objective minimising the group's weight of
// violated formulas.
int trux_assert_soft_formula(trux_env env, trux_term formula, trux_term weight, const char *id);
}

// The same without a weight (call traces write NULL for it).
inline int trux_assert_soft_formula(trux_env env, trux_term formula, const void *no_weight, const char *id)
{
    (void)no_weight;
    return trux_assert_soft_formula(env, formula, trux_term{nullptr}, id);
}
