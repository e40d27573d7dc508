// The function API: handles over the environment and the term manager,
// exceptions caught at the boundary.
#include "smt/api/parvend.h"

#include "smt/api/environment.h"
#include "smt/api/parvendinternal.h"
#include "smt/parser/smtlib2parser.h"
#include "smt/parser/smtlibtermparser.h"
#include "smt/printer/smtlibtermprinter.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"
#include "smt/utils/configurationsetter.h"
#include "smt/utils/version.h"

#include <algorithm>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>
#include "base/Sort.h"

namespace trux {
namespace api {

// Copies size() + 1 bytes so that the terminating zero comes along. The caller owns the result and
// releases it with trux_free.
char *copy_text(const std::string &s)
{
    char *p = static_cast<char *>(checked_malloc(s.size() + 1, 1));
    std::memcpy(p, s.c_str(), s.size() + 1);
    return p;
}

// Throws instead of returning null, so callers need no check of their own. A request for zero
// elements still allocates one byte, because malloc(0) may return null and would look like a
// failure.
void *checked_malloc(size_t n, size_t size)
{
    void *p = std::malloc(n == 0 ? 1 : n * size);
    if (!p) {
        throw Exception("malloc() failed", true);
    }
    return p;
}

namespace {

// A text argument the caller gave as null is refused with the solver's
// exception (a string built from it would abort the process).
const char *text_arg(const char *s, const char *what)
{
    // The what text names the argument in the message, for example "invalid type name: null text".
    if (!s) {
        throw Exception(std::string("invalid ") + what + ": null text", true);
    }
    return s;
}

// Shared by both ways of creating an environment: with a null shared manager the environment is
// built without one being passed in. Failures give a null handle, and no message is kept because
// there is no environment to hold it.
trux_env make_env(trux_config cfg, TermManager *shared)
{
    ApiConfig *c = cfg_of(cfg);
    if (!c) {
        return trux_env{nullptr};
    }
    try {
        // Options set through the API sit in the setter until this call carries them into the
        // Configuration, so it must come before the Environment is built.
        c->setter.update_config(&c->config);
        ApiEnv *a = new ApiEnv();
        try {
            a->env = shared ? new Environment(&c->config, shared, true) : new Environment(&c->config, true);
        } catch (...) {
            // The wrapper is released first, then the exception goes on to the outer handler,
            // which turns it into a null handle.
            delete a;
            throw;
        }
        return trux_env{a};
    } catch (const std::exception &) {
        return trux_env{nullptr};
    }
}

} // namespace
} // namespace api
} // namespace trux

using namespace trux;
using namespace trux::api;

extern "C" {

const char *trux_get_version_id(void)
{
    // Built once, on the first call, and kept for the life of the program. The caller must not
    // free the returned pointer, unlike the text of trux_get_version.
    static const std::string id = program_version_id();
    return id.c_str();
}

char *trux_get_version(void)
{
    try {
        return copy_text(program_version());
    } catch (const Exception &) {
        return nullptr;
    }
}

// The pointer leads into the environment's own message, so it is not to be freed, and should be
// copied if it is needed after further calls or after the environment is destroyed.
const char *trux_last_error_message(trux_env env)
{
    return api_of(env)->last_error.c_str();
}

// Releases texts and arrays returned by the API; they come from malloc, so delete would not match.
// Null is accepted.
void trux_free(void *mem)
{
    std::free(mem);
}

// The returned handle owns the configuration until trux_destroy_config is called.
trux_config trux_create_config(void)
{
    ApiConfig *c = new ApiConfig();
    c->setter.initialize_options();
    return trux_config{c};
}

trux_config trux_create_default_config(const char *logic)
{
    if (!logic) {
        return trux_config{nullptr};
    }
    trux_config c = trux_create_config();
    try {
        // The defaults are loaded before the logic is selected. If either step throws, the
        // half-built configuration is destroyed and the caller gets a null handle.
        cfg_of(c)->setter.load_default();
        cfg_of(c)->setter.set_active_config(logic);
    } catch (const std::exception &) {
        trux_destroy_config(c);
        return trux_config{nullptr};
    }
    return c;
}

trux_config trux_parse_config(const char *text)
{
    if (!text) {
        return trux_config{nullptr};
    }
    trux_config c = trux_create_config();
    try {
        std::istringstream in(text);
        cfg_of(c)->setter.load(in, 2);
    } catch (const std::exception &) {
        trux_destroy_config(c);
        return trux_config{nullptr};
    }
    return c;
}

// Reads from the current position until fread returns nothing, then hands the text to
// trux_parse_config. The stream is left open for the caller. The text passes as a C string, so
// parsing ends at the first zero byte.
trux_config trux_parse_config_file(FILE *f)
{
    if (!f) {
        return trux_config{nullptr};
    }
    std::string text;
    char buf[8192];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        text.append(buf, n);
    }
    return trux_parse_config(text.c_str());
}

// Answers 0 on success and -1 for a null argument or a refused option. The option reaches an
// environment's configuration when make_env updates it.
int trux_set_option(trux_config cfg, const char *key, const char *value)
{
    if (!cfg.object || !key || !value) {
        return -1;
    }
    try {
        cfg_of(cfg)->setter.set_option(key, value, 0);
        return 0;
    } catch (const std::exception &) {
        return -1;
    }
}

void trux_destroy_config(trux_config cfg)
{
    delete cfg_of(cfg);
}

trux_env trux_create_env(trux_config cfg)
{
    return make_env(cfg, nullptr);
}

// Only the sibling's term manager is taken over, so both environments build their terms in the
// same place. The sibling's assertions are not copied here.
trux_env trux_create_shared_env(trux_config cfg, trux_env sibling)
{
    if (!sibling.object) {
        return trux_env{nullptr};
    }
    return make_env(cfg, mgr_of(sibling));
}

void trux_destroy_env(trux_env env)
{
    if (!env.object) {
        return;
    }
    // The environment goes first: it may hold a pointer to the termination adapter, which lives
    // inside the ApiEnv deleted next.
    delete api_of(env)->env;
    delete api_of(env);
}

int trux_set_termination_test(trux_env env, trux_termination_test func, void *user_data)
{
    // The adapter is installed also without a callback (it then never asks
    // to stop); a failure records no message.
    try {
        ApiEnv *a = api_of(env);
        // The adapter is filled in before it is installed. It belongs to the ApiEnv, so a later
        // call overwrites the same callback and data. user_data is stored as a bare pointer and
        // must stay valid while checks can poll it.
        a->termination.func = func;
        a->termination.user_data = user_data;
        a->env->set_termination_test(&a->termination);
        return 0;
    } catch (const Exception &) {
        return -1;
    }
}


// --- types ----------------------------------------------------------------------------

trux_type trux_get_bool_type(trux_env env) { return mk(mgr_of(env)->bool_type); }
trux_type trux_get_rational_type(trux_env env) { return mk(mgr_of(env)->real_type); }
trux_type trux_get_integer_type(trux_env env) { return mk(mgr_of(env)->int_type); }
trux_type trux_get_fp_roundingmode_type(trux_env env) { return mk(mgr_of(env)->get_fprounding_type()); }

trux_type trux_get_bv_type(trux_env env, size_t width)
{
    // guard runs the body and turns an exception into the given error value, recording the message
    // as the environment's last error. The other guarded calls work the same way.
    return guard(env, error_type, [&] { return mk(mgr_of(env)->get_bv_type(width)); });
}

trux_type trux_get_array_type(trux_env env, trux_type index, trux_type element)
{
    return guard(env, error_type, [&] { return mk(mgr_of(env)->get_array_type(Ty(index), Ty(element))); });
}

trux_type trux_get_fp_type(trux_env env, size_t exp_width, size_t mant_width)
{
    return guard(env, error_type, [&] { return mk(mgr_of(env)->get_fp_type(exp_width, mant_width)); });
}

trux_type trux_get_simple_type(trux_env env, const char *name)
{
    // The null check runs inside the guarded body, so a null name also ends up as the last error
    // message.
    return guard(env, error_type, [&] { return mk(mgr_of(env)->get_simple_type(text_arg(name, "type name"))); });
}

trux_type trux_get_function_type(trux_env env, trux_type *args, size_t n, trux_type result)
{
    // A function type needs at least one argument. This refusal happens before guard, so it leaves
    // the last error message as it was.
    if (n == 0) {
        return error_type;
    }
    return guard(env, error_type, [&] {
        std::vector<const Type *> a;
        for (size_t i = 0; i < n; ++i) a.push_back(Ty(args[i]));
        return mk(mgr_of(env)->get_function_type(a, Ty(result)));
    });
}

trux_type trux_get_enum_type(trux_env env, const char *name, size_t n, const char **values)
{
    return guard(env, error_type, [&] {
        // Checked first because name is passed on as text further down, and the names in values
        // are checked one by one in the loop. A null array is accepted when n is 0.
        text_arg(name, "type name");
        if (n > 0 && !values) {
            throw Exception("invalid enum type: null array of value names", true);
        }
        std::vector<std::string> v;
        for (size_t i = 0; i < n; ++i) {
            v.push_back(text_arg(values[i], "enum value name"));
        }
        return mk(mgr_of(env)->get_enum_type(name, v));
    });
}

// Types are compared by pointer, so the handle must come from this environment's term manager. A
// null handle answers 0.
int trux_is_bool_type(trux_env env, trux_type t) { if (!t.object) return 0; return Ty(t) == mgr_of(env)->bool_type; }
int trux_is_rational_type(trux_env env, trux_type t) { if (!t.object) return 0; return Ty(t) == mgr_of(env)->real_type; }
int trux_is_integer_type(trux_env env, trux_type t) { if (!t.object) return 0; return Ty(t) == mgr_of(env)->int_type; }
int trux_is_fp_roundingmode_type(trux_env env, trux_type t) { if (!t.object) return 0; return Ty(t) == mgr_of(env)->get_fprounding_type(); }

// Answers 1 for an enum type, 0 for another type and -1 on an exception. For another type the
// count becomes 0 and values is left untouched. Both outputs are optional.
int trux_is_enum_type(trux_env env, trux_type t, size_t *n, trux_decl **values)
{
    return guard(env, -1, [&] {
        TermManager::SymbolSet vals;
        if (!mgr_of(env)->is_enum_type(Ty(t), &vals)) {
            if (n) *n = 0;
            return 0;
        }
        std::vector<const Symbol *> sorted;
        for (const Symbol *v : vals) sorted.push_back(v);
        // Ordering by id gives the caller a sequence that does not depend on the iteration order
        // of the set.
        trux::sortimpl::sort(sorted.data(), sorted.size(), [](const Symbol *a, const Symbol *b) { return a->id < b->id; });
        if (n) *n = sorted.size();
        if (values) {
            std::vector<trux_decl> out;
            for (const Symbol *v : sorted) out.push_back(mk(v));
            *values = copy_array(out);
        }
        return 1;
    });
}

// The width is written only when the answer is 1.
int trux_is_bv_type(trux_env env, trux_type t, size_t *width)
{
    if (!t.object) return 0;
    unsigned long w = 0;
    if (!mgr_of(env)->is_bv_type(Ty(t), &w)) return 0;
    if (width) *width = w;
    return 1;
}

int trux_is_array_type(trux_env env, trux_type t, trux_type *index, trux_type *element)
{
    if (!t.object) return 0;
    const Type *ty = Ty(t);
    // An array type has three components: the array constructor, the index type and the element
    // type. An array from integers to Booleans thus has the integer type at 1 and the Boolean type
    // at 2.
    if (ty->components.size() != 3 || ty->components[0] != mgr_of(env)->array_ctor_type) return 0;
    if (index) *index = mk(ty->components[1]);
    if (element) *element = mk(ty->components[2]);
    return 1;
}

int trux_is_fp_type(trux_env env, trux_type t, size_t *exp_width, size_t *mant_width)
{
    if (!t.object) return 0;
    size_t e = 0, m = 0;
    if (!mgr_of(env)->is_fp_type(Ty(t), &e, &m)) return 0;
    if (exp_width) *exp_width = e;
    if (mant_width) *mant_width = m;
    return 1;
}

// Identity of the underlying objects decides, so two null handles count as equal.
int trux_type_equals(trux_type a, trux_type b) { return a.object == b.object; }
size_t trux_type_id(trux_type t) { if (!t.object) return 0; return Ty(t)->id; }

char *trux_type_repr(trux_type t)
{
    try {
        return copy_text(Ty(t)->to_str());
    } catch (const Exception &) {
        return nullptr;
    }
}

// --- declarations ------------------------------------------------------------------------

trux_decl trux_declare_function(trux_env env, const char *name, trux_type type)
{
    return guard(env, error_decl, [&] { return mk(env_of(env)->declare_function(text_arg(name, "symbol name"), Ty(type))); });
}

// An unknown name gives the error handle without recording a message, so a caller can use this to
// test whether a symbol exists.
trux_decl trux_find_decl(trux_env env, const char *name)
{
    if (!name) {
        return error_decl;
    }
    const Symbol *s = env_of(env)->get_symbol(name);
    return s ? mk(s) : error_decl;
}

trux_decl trux_term_get_decl(trux_term t) { if (!t.object) return trux_decl{nullptr}; return mk(T(t)->symbol); }
size_t trux_decl_id(trux_decl d) { if (!d.object) return 0; return D(d)->id; }
int trux_decl_get_tag(trux_env env, trux_decl d) { if (!d.object) return 0; return static_cast<int>(mgr_of(env)->get_tag(D(d))); }
size_t trux_decl_get_arity(trux_decl d) { if (!d.object) return 0; return D(d)->arity; }

trux_type trux_decl_get_arg_type(trux_decl d, size_t i)
{
    if (!d.object) return trux_type{nullptr};
    // Arguments start at component 1, hence the shift by one below. For a function of arity 2,
    // index 1 reads component 2 and index 2 is refused.
    if (i >= D(d)->arity) return error_type;
    return mk(D(d)->type->components[i + 1]);
}

trux_type trux_decl_get_return_type(trux_decl d) { if (!d.object) return trux_type{nullptr}; return mk(D(d)->get_output_type()); }

char *trux_decl_get_name(trux_decl d)
{
    try {
        return copy_text(D(d)->name);
    } catch (const Exception &) {
        return nullptr;
    }
}

// Gives the name, a colon and the type as one text, which the caller frees; null if an Exception
// is thrown.
char *trux_decl_repr(trux_decl d)
{
    try {
        return copy_text(std::string(D(d)->name) + ":" + D(d)->type->to_str());
    } catch (const Exception &) {
        return nullptr;
    }
}

}
