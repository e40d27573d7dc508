// The function API's term transformations outside the assert-and-check
// cycle (and-inverter-graph simplification, negation normal form, the
// eliminations) and its file-descriptor and subprocess helpers.
#include "smt/api/parvend.h"

#include "smt/api/parvendinternal.h"
#include "smt/api/environment.h"
#include "smt/existelim/existelim.h"
#include "smt/preprocessing/nnfgenerator.h"
#include "smt/terms/termaig.h"
#include "smt/utils/osutils.h"

using namespace trux;
using namespace trux::api;

namespace {

// The caller's subprocess callback as the solver's process interface.
class CSubprocessCommunicateFunc : public os::SubprocessCommunicateFunc {
public:
    // Keeps the function pointer and the user data pointer exactly as given. Neither is copied or
    // released here, so what data_ points to must stay valid for as long as the callback can run.
    CSubprocessCommunicateFunc(trux_subprocess_callback f, void *d) : func_(f), data_(d) {}
    // The descriptors are passed on in the order in, out, err with the user data last, and the
    // callback's int result is returned unchanged.
    int operator()(int in_fd, int out_fd, int err_fd) override { return func_(in_fd, out_fd, err_fd, data_); }

private:
    trux_subprocess_callback func_;
    void *data_;
};

} // namespace

extern "C" {

trux_term trux_aig_simplify(trux_env env, trux_term t)
{
    return guard(env, error_term, [&] {
        existelim::AigBoolSimplifier simplifier(mgr_of(env));
        return mk(simplifier(T(t)));
    });
}

trux_term trux_to_nnf(trux_env env, trux_term formula)
{
    return guard(env, error_term, [&] {
        NNFGenerator nnf(mgr_of(env));
        return mk(nnf(T(formula)));
    });
}

trux_term trux_lra_simplify(trux_env env, trux_term formula)
{
    return guard(env, error_term, [&] {
        // Declared before the formula simplifier, which is given its address. Locals are destroyed
        // in reverse order, so aig outlives its user.
        existelim::AigBoolSimplifier aig(mgr_of(env));
        existelim::FormulaSimplifier simplifier(mgr_of(env), &env_of(env)->get_logger(), &aig);
        return mk(simplifier(T(formula)));
    });
}

trux_term trux_exist_elim(trux_env env, trux_term formula, trux_term *vars, size_t num_vars, int algorithm,
                          trux_exist_elim_options options)
{
    // Checked before guard is entered, so an unknown algorithm number gives error_term without env
    // being touched. The choice of algorithm below relies on this: 0 selects FM, and anything else
    // that gets there can only be 1, which selects VTS.
    if (algorithm != 0 && algorithm != 1) {
        return error_term;
    }
    return guard(env, error_term, [&] {
        std::vector<const Term_ *> vs;
        vs.reserve(num_vars);
        for (size_t i = 0; i < num_vars; ++i) {
            vs.push_back(T(vars[i]));
        }
        existelim::ExistElimOptions o;
        // The option fields become flags by comparison with 0, so a value such as 2 or -1 turns an
        // option on just as 1 does.
        o.toplevel_propagation = options.toplevel_propagation != 0;
        o.boolean_simplifications = options.boolean_simplifications != 0;
        o.remove_redundant_constraints = options.remove_redundant_constraints != 0;
        // Fixed here and not taken from the caller's options.
        o.max_models = -1;
        return mk(existelim::exist_elim(mgr_of(env), &env_of(env)->get_logger(), T(formula), vs,
                                        algorithm == 0 ? existelim::FM : existelim::VTS, o));
    });
}

trux_term trux_exist_elim_model(trux_env env, trux_term formula, trux_term *vars, size_t num_vars,
                                trux_term *model_terms, trux_term *model_values, size_t model_size)
{
    return guard(env, error_term, [&] {
        // The handles are unwrapped into a vector in the caller's order. With num_vars 0 the vars
        // array is not read and vs stays empty.
        std::vector<const Term_ *> vs;
        vs.reserve(num_vars);
        for (size_t i = 0; i < num_vars; ++i) {
            vs.push_back(T(vars[i]));
        }
        // A term given twice keeps its later value.
        hsh::HashMap<const Term_ *, const Term_ *> model;
        // The two arrays run in parallel, so both need at least model_size entries. Terms x, y, x
        // with values a, b, c leave x mapped to c and y to b.
        for (size_t i = 0; i < model_size; ++i) {
            model[T(model_terms[i])] = T(model_values[i]);
        }
        return mk(existelim::exist_elim_model(mgr_of(env), &env_of(env)->get_logger(), T(formula), vs, model));
    });
}

// The descriptor helpers take no environment and so go straight to the os layer, without guard;
// its results are returned as they are.
FILE *trux_open_fd(int fd, const char *mode) { return os::open_fd(fd, mode); }
int trux_get_fd(FILE *f) { return os::get_fd(f); }
int trux_close_fd(int fd) { return os::close_fd(fd); }

int trux_subprocess_popen(const char *path, char **argv, trux_subprocess_callback func, void *user_data, int flags,
                          char **envp)
{
    // The adapter and the options live on this stack frame, so they last only until the call below
    // returns.
    CSubprocessCommunicateFunc adapter(func, user_data);
    os::SubprocessOpts opts;
    // The caller's flags go on unaltered as the pipe selection, with no range check here.
    opts.pipes = flags;
    opts.env = envp;
    opts.search_path = false;
    return os::subprocess_popen(path, argv, adapter, opts);
}
}
