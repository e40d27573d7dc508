// The function API's term transformations outside the assert-and-check
// cycle (and-inverter-graph simplification, negation normal form, the
// eliminations) and its file-descriptor and subprocess helpers.
#include "smt/api/parvend.h"

#include "smt/api/parvendinternal.h"
#include "smt/preprocessing/nnfgenerator.h"
#include "smt/terms/termaig.h"
#include "smt/utils/osutils.h"

using namespace trux;
using namespace trux::api;

namespace {

// The caller's subprocess callback as the solver's process interface.
class CSubprocessCommunicateFunc : public os::SubprocessCommunicateFunc {
public:
    // The adapter stores the plain C function pointer with the caller's opaque pointer, which is
    // handed back untouched as the callback's fourth argument.
    CSubprocessCommunicateFunc(trux_subprocess_callback f, void *d) : func_(f), data_(d) {}
    int operator()(int in_fd, int out_fd, int err_fd) override { return func_(in_fd, out_fd, err_fd, data_); }

private:
    trux_subprocess_callback func_;
    void *data_;
};

} // namespace

extern "C" {

trux_term trux_aig_simplify(trux_env env, trux_term t)
{
    // The simplifier is built for this one call inside the guarded body; its result goes through
    // mk before the simplifier is destroyed.
    return guard(env, error_term, [&] {
        TermAigSimplifier simplifier(mgr_of(env));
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

// Removing redundant linear constraints needs the arithmetic solvers.
trux_term trux_lra_simplify(trux_env env, trux_term)
{
    // The return type is spelled out because the body does nothing but throw; it would otherwise
    // be deduced as void, which cannot stand beside error_term.
    return guard(env, error_term, [&]() -> trux_term {
        throw Exception("removal of redundant linear constraints is not supported yet", true);
    });
}

trux_term trux_exist_elim(trux_env env, trux_term, trux_term *, size_t, int algorithm, trux_exist_elim_options)
{
    // The algorithm is checked before the guard: 2 yields error_term at once without an exception,
    // while 0 and 1 reach the throw below.
    if (algorithm != 0 && algorithm != 1) {
        return error_term;
    }
    return guard(env, error_term, [&]() -> trux_term {
        throw Exception("quantifier elimination is not supported yet", true);
    });
}

trux_term trux_exist_elim_model(trux_env env, trux_term, trux_term *, size_t, trux_term *, trux_term *, size_t)
{
    return guard(env, error_term, [&]() -> trux_term {
        throw Exception("quantifier elimination is not supported yet", true);
    });
}

FILE *trux_open_fd(int fd, const char *mode) { return os::open_fd(fd, mode); }
int trux_get_fd(FILE *f) { return os::get_fd(f); }
int trux_close_fd(int fd) { return os::close_fd(fd); }

int trux_subprocess_popen(const char *path, char **argv, trux_subprocess_callback func, void *user_data, int flags,
                          char **envp)
{
    // The adapter lives on this stack frame, so it serves the callback for the duration of this
    // call and must not be kept by anyone beyond it.
    CSubprocessCommunicateFunc adapter(func, user_data);
    os::SubprocessOpts opts;
    opts.pipes = flags;
    opts.env = envp;
    opts.search_path = false;
    return os::subprocess_popen(path, argv, adapter, opts);
}
}
