// The SMT IC3 library's function API: handle record, error capture at the
// boundary, the search-bound adapter and the marshalling of results.
#include "ic3smt/truxic3.h"

#include "ic3smt/environment.h"
#include "smt/api/parvendinternal.h"

#include <gmp.h>
#include <memory>
#include <sstream>

namespace {

// Adapter that lets the prover call a plain C function: any non-zero answer becomes true and zero
// becomes false.
class CSearchBoundCallback : public trux::ic3::Prover::SearchBoundCallback {
public:
    // f must not be null, because the call operator uses it unchecked;
    // trux_ic3_set_search_bound_callback builds an adapter only for a non-null function. The data
    // pointer is handed back on each call and is never read or freed here.
    CSearchBoundCallback(trux_ic3_search_bound_fn f, void *d) : fn_(f), data_(d) {}
    bool operator()(int bound) const override { return fn_(bound, data_) != 0; }

private:
    trux_ic3_search_bound_fn fn_;
    void *data_;
};

// Serves two C callbacks through one object that shares a single data pointer; the argument type,
// term or int, selects the overload. Either function may be null, and a null one answers true, so
// a caller interested only in layers does not stop the run at a region.
class CParamRegionCallback : public trux::ic3::Prover::ParamRegionCallback {
public:
    CParamRegionCallback(trux_ic3_region_fn r, trux_ic3_layer_fn l, void *d) : region_(r), layer_(l), data_(d)
    {
    }
    bool operator()(const trux::Term_ *bad) const override
    {
        return !region_ || region_(trux::api::mk(bad), data_) != 0;
    }
    bool operator()(int layer) const override { return !layer_ || layer_(layer, data_) != 0; }

private:
    trux_ic3_region_fn region_;
    trux_ic3_layer_fn layer_;
    void *data_;
};

// Copies a string into a malloc block that the C caller owns and releases with trux_free. The size
// includes the terminator: a text of 3 characters takes 4 bytes.
char *dup_text(const std::string &s)
{
    char *p = static_cast<char *>(std::malloc(s.size() + 1));
    if (!p) throw std::bad_alloc();
    std::memcpy(p, s.c_str(), s.size() + 1);
    return p;
}

} // namespace

// The object behind the opaque handle. It owns the callback adapters because env receives them as
// raw pointers, so they must stay alive for as long as env may call them.
struct trux_ic3_handle {
    explicit trux_ic3_handle(trux::Environment *solver) : env(solver) {}
    trux::ic3::Environment env;
    // Written when a call fails and not cleared by a later success, so it means something only
    // right after an error return.
    std::string last_error;
    std::unique_ptr<CSearchBoundCallback> search_bound_adapter;
    std::unique_ptr<CParamRegionCallback> param_region_adapter;
};

namespace {
using trux::api::mk;
using trux::api::T;

// Runs f; a library exception becomes the last error and the error value.
template <class R, class F>
R guard(trux_ic3 h, R error_value, F f)
{
    // This test lets the lambdas below dereference ic3 freely. A null handle yields the error
    // value with no message, since there is no record to store one in.
    if (!h) return error_value;
    try {
        return f();
    } catch (const trux::Exception &e) {
        // The text is copied because the exception object ends with the handler, while the caller
        // asks for the message later.
        h->last_error = e.what();
        return error_value;
    }
}
} // namespace

namespace trux::ic3 {
// The handle keeps ownership of the returned environment, so the pointer is valid only until
// trux_destroy_ic3.
Environment *env_of(trux_ic3 ic3) { return ic3 ? &ic3->env : nullptr; }
} // namespace trux::ic3

extern "C" {

trux_ic3 trux_create_ic3(trux_env env)
{
    // Both the wrapper's object and the solver environment behind it must exist before a handle is
    // built on them.
    if (!env.object || !trux::api::env_of(env)) return nullptr;
    try {
        return new trux_ic3_handle(trux::api::env_of(env));
    } catch (const trux::Exception &) {
        // No handle exists at this point, so the message is dropped and null is the only sign of
        // failure.
        return nullptr;
    }
}

// Null is accepted, as delete ignores it. The adapters go with the handle, but the callers'
// user_data does not.
void trux_destroy_ic3(trux_ic3 ic3) { delete ic3; }

// Points into the handle's own string: don't free it, and copy it if it must outlive the next
// failing call or the handle. It is an empty text, not null, when nothing has failed yet.
const char *trux_ic3_last_error_message(trux_ic3 ic3) { return ic3 ? ic3->last_error.c_str() : nullptr; }

// Static text that must not be freed, unlike the result of trux_ic3_get_version.
const char *trux_ic3_get_version_id(void) { return "0c3a5e1d2b40"; }

char *trux_ic3_get_version(void)
{
    // The build date as month, day and year separated by single blanks
    // (the compiler pads a day below 10 with a second blank).
    std::istringstream date(__DATE__);
    std::string month, day, year;
    // Extraction with >> skips runs of blanks, which is what removes the padding in front of a
    // one-digit day.
    date >> month >> day >> year;
    std::ostringstream s;
    // The date and time are those at which this source was compiled, so they do not change when
    // only other sources are rebuilt.
    s << "truxic3 version " << trux_ic3_get_version_id() << " (" << month << " " << day << " " << year << " "
      << __TIME__ << ", Parvend "
      << trux_get_version_id() << ", gmp " << __GNU_MP_VERSION << "." << __GNU_MP_VERSION_MINOR << "."
      << __GNU_MP_VERSION_PATCHLEVEL << ", gcc " << __GNUC__ << "." << __GNUC_MINOR__ << "." << __GNUC_PATCHLEVEL__
      << ", 64-bit)";
    return dup_text(s.str());
}

int trux_ic3_set_verbosity(trux_ic3 ic3, int level)
{
    return guard(ic3, -1, [&] {
        ic3->env.set_verbosity(level);
        return 0;
    });
}

int trux_ic3_set_klive_refine_decisions(trux_ic3 ic3, unsigned long decisions)
{
    return guard(ic3, -1, [&] {
        // Written straight into the options, not through set_option, because the value has no
        // option name.
        ic3->env.options().live.klive_refine_decisions = decisions;
        return 0;
    });
}

int trux_ic3_setopt(trux_ic3 ic3, const char *name, const char *value)
{
    // Rejected before guard runs, so -1 for a null name or value leaves the last error text as it
    // was.
    if (!name || !value) return -1;
    return guard(ic3, -1, [&] {
        ic3->env.set_option(name, value);
        return 0;
    });
}

int trux_ic3_parse_opts(trux_ic3 ic3, const char *text)
{
    if (!text) return -1;
    return guard(ic3, -1, [&] {
        ic3->env.parse_options(text);
        return 0;
    });
}

char *trux_ic3_opthelp(trux_ic3 ic3)
{
    // The cast fixes guard's result type as char *; a bare nullptr would make it deduce
    // std::nullptr_t, which the lambda's result cannot convert to.
    return guard(ic3, static_cast<char *>(nullptr), [&] { return dup_text(ic3->env.options_help()); });
}

int trux_ic3_add_state_var(trux_ic3 ic3, trux_term cur, trux_term next)
{
    // T unwraps an API term into the library's Term_ pointer and mk wraps one for the way back;
    // the other term functions rely on the same pair.
    return guard(ic3, -1, [&] {
        ic3->env.add_state_var(T(cur), T(next));
        return 0;
    });
}

int trux_ic3_set_init(trux_ic3 ic3, trux_term t)
{
    return guard(ic3, -1, [&] {
        ic3->env.set_init(T(t));
        return 0;
    });
}

int trux_ic3_set_trans(trux_ic3 ic3, trux_term t)
{
    return guard(ic3, -1, [&] {
        ic3->env.set_trans(T(t));
        return 0;
    });
}

int trux_ic3_add_invar_property(trux_ic3 ic3, trux_term t) { return trux_ic3_add_property(ic3, t, 1); }

int trux_ic3_add_property(trux_ic3 ic3, trux_term t, int kind)
{
    // Passes on the environment's own result where the neighbouring setters return 0, so callers
    // should test for -1 and not for a non-zero value.
    return guard(ic3, -1, [&] { return ic3->env.add_property(T(t), kind); });
}

int trux_ic3_add_param(trux_ic3 ic3, trux_term t)
{
    return guard(ic3, -1, [&] {
        ic3->env.add_param(T(t));
        return 0;
    });
}

int trux_ic3_add_predicate(trux_ic3 ic3, trux_term t)
{
    return guard(ic3, -1, [&] {
        ic3->env.add_predicate(T(t));
        return 0;
    });
}

int trux_ic3_add_init_constraint(trux_ic3 ic3, trux_term t)
{
    return guard(ic3, -1, [&] {
        ic3->env.add_init_constraint(T(t));
        return 0;
    });
}

int trux_ic3_add_trans_constraint(trux_ic3 ic3, trux_term t)
{
    return guard(ic3, -1, [&] {
        ic3->env.add_trans_constraint(T(t));
        return 0;
    });
}

int trux_ic3_add_step_constraint(trux_ic3 ic3, trux_term t, int step)
{
    return guard(ic3, -1, [&] {
        ic3->env.add_step_constraint(T(t), step);
        return 0;
    });
}

int trux_ic3_num_params(trux_ic3 ic3)
{
    return guard(ic3, -1, [&] { return static_cast<int>(ic3->env.num_params()); });
}

trux_term trux_ic3_get_param(trux_ic3 ic3, int idx)
{
    // The index is not checked here. If the environment rejects it with a library exception, the
    // caller gets the error term and the message is kept.
    return guard(ic3, trux::api::error_term, [&] { return mk(ic3->env.get_param(idx)); });
}

int trux_ic3_num_predicates(trux_ic3 ic3)
{
    return guard(ic3, -1, [&] { return static_cast<int>(ic3->env.num_predicates()); });
}

trux_term trux_ic3_get_predicate(trux_ic3 ic3, int idx)
{
    return guard(ic3, trux::api::error_term, [&] { return mk(ic3->env.get_predicate(idx)); });
}

// A null handle gets nothing (and fails to set): the record has no error
// text to keep.
trux_ic3_learnt_info trux_ic3_get_learnt_info(trux_ic3 ic3)
{
    // The C type is only an opaque name for Prover::LearntInfo. This function, the setter and the
    // destroy function must all cast to that same type.
    return guard(ic3, static_cast<trux_ic3_learnt_info>(nullptr),
                 [&] { return reinterpret_cast<trux_ic3_learnt_info>(ic3->env.get_learnt_info()); });
}

int trux_ic3_set_learnt_info(trux_ic3 ic3, trux_ic3_learnt_info info)
{
    // The error value is 1 here, not -1, and a null handle gives 1 as well.
    return guard(ic3, 1, [&] {
        ic3->env.set_learnt_info(reinterpret_cast<const trux::ic3::Prover::LearntInfo *>(info));
        return 0;
    });
}

void trux_ic3_destroy_learnt_info(trux_ic3_learnt_info info)
{
    // The cast back to the real type is needed for delete to run the right destructor; null is
    // harmless.
    delete reinterpret_cast<trux::ic3::Prover::LearntInfo *>(info);
}

int trux_ic3_set_kzeno_time_var(trux_ic3 ic3, trux_term v)
{
    return guard(ic3, -1, [&] {
        ic3->env.set_kzeno_time_var(T(v));
        return 0;
    });
}

int trux_ic3_set_kzeno_bound(trux_ic3 ic3, int prop_idx, trux_term bound)
{
    return guard(ic3, -1, [&] {
        ic3->env.set_kzeno_bound(prop_idx, T(bound));
        return 0;
    });
}

int trux_ic3_add_diverging_var(trux_ic3 ic3, trux_term v, unsigned n, const trux_term *preds)
{
    // Tested before guard, so n = 0 succeeds even with a null handle, and preds may then be null.
    if (n == 0) return 0;
    return guard(ic3, -1, [&] {
        // Predicates are added one at a time with no rollback: if the third of five is refused,
        // the result is -1 but the first two stay registered.
        for (unsigned i = 0; i < n; ++i) ic3->env.add_diverging_var_predicate(T(v), T(preds[i]));
        return 0;
    });
}

int trux_ic3_num_state_vars(trux_ic3 ic3)
{
    return guard(ic3, -1, [&] { return static_cast<int>(ic3->env.num_state_vars()); });
}

int trux_ic3_get_state_var(trux_ic3 ic3, int idx, trux_term *cur, trux_term *next)
{
    return guard(ic3, -1, [&] {
        // Fetched into locals first, so a failing lookup leaves the caller's variables untouched.
        // Either output pointer may be null when only one of the pair is wanted.
        const trux::Term_ *c, *n;
        ic3->env.get_state_var(idx, &c, &n);
        if (cur) *cur = mk(c);
        if (next) *next = mk(n);
        return 0;
    });
}

trux_term trux_ic3_get_init(trux_ic3 ic3)
{
    return guard(ic3, trux::api::error_term, [&] { return mk(ic3->env.get_init()); });
}

trux_term trux_ic3_get_trans(trux_ic3 ic3)
{
    return guard(ic3, trux::api::error_term, [&] { return mk(ic3->env.get_trans()); });
}

int trux_ic3_num_properties(trux_ic3 ic3)
{
    return guard(ic3, -1, [&] { return static_cast<int>(ic3->env.num_properties()); });
}

trux_term trux_ic3_get_property(trux_ic3 ic3, int idx)
{
    return guard(ic3, trux::api::error_term, [&] { return mk(ic3->env.get_property(idx)); });
}

int trux_ic3_get_property_kind(trux_ic3 ic3, int idx)
{
    // Failure gives 0 here, so a test for a negative result does not notice it.
    return guard(ic3, 0, [&] { return ic3->env.get_property_kind(idx); });
}

int trux_ic3_init(trux_ic3 ic3, int mode)
{
    return guard(ic3, -1, [&] {
        ic3->env.initialize(mode);
        return 0;
    });
}

int trux_ic3_set_search_bound_callback(trux_ic3 ic3, trux_ic3_search_bound_fn fn, void *user_data)
{
    return guard(ic3, -1, [&] {
        // A null fn removes the callback. The reset destroys the previous adapter, to which env
        // still points until the next line, so nothing that could call back may come between the
        // two.
        ic3->search_bound_adapter.reset(fn ? new CSearchBoundCallback(fn, user_data) : nullptr);
        ic3->env.set_search_bound_callback(ic3->search_bound_adapter.get());
        return 0;
    });
}

int trux_ic3_set_param_region_callbacks(trux_ic3 ic3, trux_ic3_region_fn region, trux_ic3_layer_fn layer,
                                        void *user_data)
{
    return guard(ic3, -1, [&] {
        // The condition groups as (region || layer), so one function is enough to get an adapter
        // and only two nulls remove it. As with the search bound, env must receive the new pointer
        // at once.
        ic3->param_region_adapter.reset(region || layer ? new CParamRegionCallback(region, layer, user_data) : nullptr);
        ic3->env.set_param_region_callback(ic3->param_region_adapter.get());
        return 0;
    });
}

int trux_ic3_prove(trux_ic3 ic3, int prop_idx)
{
    // Does not use guard, which has a single error value, because the distinct negative codes must
    // reach the caller.
    if (!ic3) return -1;
    try {
        // The boolean is turned round: true, the property holds, becomes 0 and false becomes 1.
        return ic3->env.prove(prop_idx) ? 0 : 1;
    } catch (const trux::ic3::Prover::error &e) {
        ic3->last_error = e.what();
        return e.code();
    } catch (const trux::Exception &e) {
        ic3->last_error = e.what();
        return -1;
    }
}

trux_term *trux_ic3_witness(trux_ic3 ic3)
{
    return guard(ic3, static_cast<trux_term *>(nullptr), [&] {
        // The list already contains the null separators, so nothing is appended here. Steps of two
        // terms and one term give a, b, null, c, null, null: six entries.
        std::vector<const trux::Term_ *> flat = ic3->env.flat_witness();
        trux_term *out = static_cast<trux_term *>(std::malloc(flat.size() * sizeof(trux_term)));
        if (!out) throw std::bad_alloc();
        for (size_t i = 0; i < flat.size(); ++i) out[i] = mk(flat[i]);
        return out;
    });
}

int trux_ic3_witness_loopback(trux_ic3 ic3)
{
    return guard(ic3, -1, [&] { return ic3->env.witness_loopback(); });
}

trux_term *trux_ic3_witness_diverging_vars(trux_ic3 ic3)
{
    return guard(ic3, static_cast<trux_term *>(nullptr), [&] {
        std::vector<const trux::Term_ *> vars = ic3->env.witness_diverging_vars();
        // One slot more than there are variables, for the closing null: 3 variables take 4 slots.
        // With no variables the result is still a block holding just the null term, which differs
        // from the null pointer returned on failure.
        trux_term *out = static_cast<trux_term *>(std::malloc((vars.size() + 1) * sizeof(trux_term)));
        if (!out) throw std::bad_alloc();
        for (size_t i = 0; i < vars.size(); ++i) out[i] = mk(vars[i]);
        out[vars.size()] = mk(static_cast<const trux::Term_ *>(nullptr));
        return out;
    });
}

char **trux_ic3_stats(trux_ic3 ic3)
{
    return guard(ic3, static_cast<char **>(nullptr), [&] {
        trux::ic3::Stats s = ic3->env.stats();
        // Two pointers for each entry plus the closing null: 2 statistics take 5 slots, with names
        // at 0 and 2, values at 1 and 3 and null at 4.
        char **out = static_cast<char **>(std::malloc((2 * s.size() + 1) * sizeof(char *)));
        if (!out) throw std::bad_alloc();
        for (size_t i = 0; i < s.size(); ++i) {
            // Each text is a separate allocation, so the caller frees the texts one by one before
            // the block.
            out[2 * i] = dup_text(s[i].first);
            out[2 * i + 1] = dup_text(s[i].second);
        }
        out[2 * s.size()] = nullptr;
        return out;
    });
}

// The model-file functions catch only the library's own errors.
int trux_ic3_from_vmtlib(trux_ic3 ic3, const char *text)
{
    try {
        // A null text is read as an empty model.
        std::istringstream in(text ? text : "");
        ic3->env.from_vmt(in);
        return 0;
    } catch (const trux::ic3::Prover::error &e) {
        ic3->last_error = e.what();
        return -1;
    }
}

int trux_ic3_from_vmtlib_file(trux_ic3 ic3, FILE *f)
{
    try {
        trux::file_istream in(f);
        ic3->env.from_vmt(in);
        return 0;
    } catch (const trux::ic3::Prover::error &e) {
        ic3->last_error = e.what();
        return -1;
    }
}

char *trux_ic3_to_vmtlib(trux_ic3 ic3)
{
    try {
        std::ostringstream out;
        ic3->env.to_vmt(out);
        return dup_text(out.str());
    } catch (const trux::ic3::Prover::error &e) {
        ic3->last_error = e.what();
        return nullptr;
    }
}

int trux_ic3_to_vmtlib_file(trux_ic3 ic3, FILE *f)
{
    try {
        // The whole model is rendered in memory first, so an error raised by to_vmt leaves f
        // without a partial model.
        std::ostringstream out;
        ic3->env.to_vmt(out);
        trux::file_ostream fo(f);
        fo << out.str();
        // Pushes the buffered text out before the call returns, as the caller goes on using f
        // directly.
        fo.flush();
        return 0;
    } catch (const trux::ic3::Prover::error &e) {
        ic3->last_error = e.what();
        return -1;
    }
}
}

extern "C" {

char *trux_ic3_to_smtlib2_horn(trux_ic3 ic3)
{
    try {
        std::ostringstream out;
        ic3->env.to_horn(out);
        return dup_text(out.str());
    } catch (const trux::ic3::Prover::error &e) {
        ic3->last_error = e.what();
        return nullptr;
    }
}

int trux_ic3_to_smtlib2_horn_file(trux_ic3 ic3, FILE *f)
{
    try {
        // Rendered in memory before f is touched, for the same reason as in
        // trux_ic3_to_vmtlib_file.
        std::ostringstream out;
        ic3->env.to_horn(out);
        trux::file_ostream fo(f);
        fo << out.str();
        fo.flush();
        return 0;
    } catch (const trux::ic3::Prover::error &e) {
        ic3->last_error = e.what();
        return -1;
    }
}
}
