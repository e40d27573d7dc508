// The function API: handles over the environment and the term manager,
// exceptions caught at the boundary.
#include "smt/api/parvend.h"

#include "smt/api/environment.h"
#include "smt/parser/smtlib2parser.h"
#include "smt/parser/smtlibtermparser.h"
#include "smt/printer/smtlibtermprinter.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"
#include "smt/utils/configurationsetter.h"
#include "smt/utils/version.h"

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace trux {
namespace {

struct ApiConfig {
    Configuration config;
    ConfigurationSetter setter;
};

struct ApiEnv {
    Environment *env;
    std::string last_error;
};

struct ApiModelIterator {
    std::vector<std::pair<const Term_ *, const Term_ *>> entries;
    size_t pos = 0;
};

ApiConfig *cfg_of(trux_config c) { return static_cast<ApiConfig *>(c.object); }
ApiEnv *api_of(trux_env e) { return static_cast<ApiEnv *>(e.object); }
Environment *env_of(trux_env e) { return api_of(e)->env; }
TermManager *mgr_of(trux_env e) { return env_of(e)->get_term_manager(); }
const Term_ *T(trux_term t) { return static_cast<const Term_ *>(t.object); }
const Type *Ty(trux_type t) { return static_cast<const Type *>(t.object); }
const Symbol *D(trux_decl d) { return static_cast<const Symbol *>(d.object); }
trux_term mk(const Term_ *t) { return trux_term{const_cast<Term_ *>(t)}; }
trux_type mk(const Type *t) { return trux_type{const_cast<Type *>(t)}; }
trux_decl mk(const Symbol *s) { return trux_decl{const_cast<Symbol *>(s)}; }

const trux_term error_term{nullptr};
const trux_type error_type{nullptr};
const trux_decl error_decl{nullptr};

// Runs f; a solver exception becomes the environment's last error message
// and the error value.
template <class R, class F>
R guard(trux_env env, R error_value, F f)
{
    try {
        return f();
    } catch (const Exception &e) {
        api_of(env)->last_error = e.what();
        return error_value;
    }
}

char *copy_text(const std::string &s)
{
    char *p = static_cast<char *>(std::malloc(s.size() + 1));
    if (!p) {
        throw Exception("malloc() failed", true);
    }
    std::memcpy(p, s.c_str(), s.size() + 1);
    return p;
}

template <class E>
E *copy_array(const std::vector<E> &v)
{
    E *p = static_cast<E *>(std::malloc(v.empty() ? 1 : v.size() * sizeof(E)));
    if (!p) {
        throw Exception("malloc() failed", true);
    }
    for (size_t i = 0; i < v.size(); ++i) {
        p[i] = v[i];
    }
    return p;
}

trux_env make_env(trux_config cfg, TermManager *shared)
{
    ApiConfig *c = cfg_of(cfg);
    try {
        c->setter.update_config(&c->config);
        ApiEnv *a = new ApiEnv();
        try {
            a->env = shared ? new Environment(&c->config, shared, true) : new Environment(&c->config, true);
        } catch (...) {
            delete a;
            throw;
        }
        return trux_env{a};
    } catch (const std::exception &) {
        return trux_env{nullptr};
    }
}

} // namespace
} // namespace trux

using namespace trux;

extern "C" {

const char *trux_get_version_id(void)
{
    return "000000000000";
}

char *trux_get_version(void)
{
    try {
        std::ostringstream s;
        s << "Parvend5 version " << trux_get_version_id() << " (" << __DATE__ << " " << __TIME__ << ", gmp "
          << __GNU_MP_VERSION << "." << __GNU_MP_VERSION_MINOR << "." << __GNU_MP_VERSION_PATCHLEVEL << ", gcc "
          << __GNUC__ << "." << __GNUC_MINOR__ << "." << __GNUC_PATCHLEVEL__ << ", 64-bit)";
        return copy_text(s.str());
    } catch (const Exception &) {
        return nullptr;
    }
}

const char *trux_last_error_message(trux_env env)
{
    return api_of(env)->last_error.c_str();
}

void trux_free(void *mem)
{
    std::free(mem);
}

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

int trux_set_option(trux_config cfg, const char *key, const char *value)
{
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

trux_env trux_create_shared_env(trux_config cfg, trux_env sibling)
{
    return make_env(cfg, mgr_of(sibling));
}

void trux_destroy_env(trux_env env)
{
    if (!env.object) {
        return;
    }
    delete api_of(env)->env;
    delete api_of(env);
}

int trux_reset_env(trux_env env)
{
    return guard(env, -1, [&] {
        env_of(env)->reset_assertions();
        return 0;
    });
}

// --- types ----------------------------------------------------------------------------

trux_type trux_get_bool_type(trux_env env) { return mk(mgr_of(env)->bool_type); }
trux_type trux_get_rational_type(trux_env env) { return mk(mgr_of(env)->real_type); }
trux_type trux_get_integer_type(trux_env env) { return mk(mgr_of(env)->int_type); }
trux_type trux_get_fp_roundingmode_type(trux_env env) { return mk(mgr_of(env)->get_fprounding_type()); }

trux_type trux_get_bv_type(trux_env env, size_t width)
{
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
    return guard(env, error_type, [&] { return mk(mgr_of(env)->get_simple_type(name)); });
}

trux_type trux_get_function_type(trux_env env, trux_type *args, size_t n, trux_type result)
{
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
        std::vector<std::string> v(values, values + n);
        return mk(mgr_of(env)->get_enum_type(name, v));
    });
}

int trux_is_bool_type(trux_env env, trux_type t) { return Ty(t) == mgr_of(env)->bool_type; }
int trux_is_rational_type(trux_env env, trux_type t) { return Ty(t) == mgr_of(env)->real_type; }
int trux_is_integer_type(trux_env env, trux_type t) { return Ty(t) == mgr_of(env)->int_type; }

int trux_is_bv_type(trux_env env, trux_type t, size_t *width)
{
    unsigned long w = 0;
    if (!mgr_of(env)->is_bv_type(Ty(t), &w)) return 0;
    if (width) *width = w;
    return 1;
}

int trux_is_array_type(trux_env env, trux_type t, trux_type *index, trux_type *element)
{
    const Type *ty = Ty(t);
    if (ty->components.size() != 3 || ty->components[0] != mgr_of(env)->array_ctor_type) return 0;
    if (index) *index = mk(ty->components[1]);
    if (element) *element = mk(ty->components[2]);
    return 1;
}

int trux_is_fp_type(trux_env env, trux_type t, size_t *exp_width, size_t *mant_width)
{
    size_t e = 0, m = 0;
    if (!mgr_of(env)->is_fp_type(Ty(t), &e, &m)) return 0;
    if (exp_width) *exp_width = e;
    if (mant_width) *mant_width = m;
    return 1;
}

int trux_type_equals(trux_type a, trux_type b) { return a.object == b.object; }
size_t trux_type_id(trux_type t) { return Ty(t)->id; }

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
    return guard(env, error_decl, [&] { return mk(env_of(env)->declare_function(name, Ty(type))); });
}

trux_decl trux_find_decl(trux_env env, const char *name)
{
    const Symbol *s = env_of(env)->get_symbol(name);
    return s ? mk(s) : error_decl;
}

trux_decl trux_term_get_decl(trux_term t) { return mk(T(t)->symbol); }
size_t trux_decl_id(trux_decl d) { return D(d)->id; }
size_t trux_decl_get_arity(trux_decl d) { return D(d)->arity; }

trux_type trux_decl_get_arg_type(trux_decl d, size_t i)
{
    if (i >= D(d)->arity) return error_type;
    return mk(D(d)->type->components[i + 1]);
}

trux_type trux_decl_get_return_type(trux_decl d) { return mk(D(d)->get_output_type()); }

char *trux_decl_get_name(trux_decl d)
{
    try {
        return copy_text(D(d)->name);
    } catch (const Exception &) {
        return nullptr;
    }
}

char *trux_decl_repr(trux_decl d)
{
    try {
        return copy_text(std::string(D(d)->name) + ":" + D(d)->type->to_str());
    } catch (const Exception &) {
        return nullptr;
    }
}

// --- term constructors -----------------------------------------------------------------

#define TRUX_TERM_CALL(expr) return guard(env, error_term, [&] { TermManager *m = mgr_of(env); (void)m; return mk(expr); })

trux_term trux_make_true(trux_env env) { return mk(mgr_of(env)->true_term); }
trux_term trux_make_false(trux_env env) { return mk(mgr_of(env)->false_term); }
trux_term trux_make_constant(trux_env env, trux_decl d) { TRUX_TERM_CALL(m->make_constant(D(d))); }
trux_term trux_make_variable(trux_env env, const char *name, trux_type type)
{
    TRUX_TERM_CALL(m->make_named_variable(name, Ty(type)));
}
trux_term trux_make_uf(trux_env env, trux_decl d, trux_term *args)
{
    return guard(env, error_term, [&] {
        std::vector<const Term_ *> a;
        for (size_t i = 0; i < D(d)->arity; ++i) a.push_back(T(args[i]));
        return mk(mgr_of(env)->make_uninterpreted_function(D(d), a));
    });
}
trux_term trux_make_and(trux_env env, trux_term a, trux_term b) { TRUX_TERM_CALL(m->make_and(T(a), T(b))); }
trux_term trux_make_or(trux_env env, trux_term a, trux_term b) { TRUX_TERM_CALL(m->make_or(T(a), T(b))); }
trux_term trux_make_not(trux_env env, trux_term a) { TRUX_TERM_CALL(m->make_not(T(a))); }
trux_term trux_make_iff(trux_env env, trux_term a, trux_term b) { TRUX_TERM_CALL(m->make_iff(T(a), T(b))); }
trux_term trux_make_term_ite(trux_env env, trux_term c, trux_term a, trux_term b)
{
    TRUX_TERM_CALL(m->make_term_ite(T(c), T(a), T(b)));
}
trux_term trux_make_equal(trux_env env, trux_term a, trux_term b) { TRUX_TERM_CALL(m->make_equal(T(a), T(b))); }
trux_term trux_make_eq(trux_env env, trux_term a, trux_term b)
{
    TRUX_TERM_CALL(T(a)->symbol->get_output_type() == m->bool_type ? m->make_iff(T(a), T(b))
                                                                   : m->make_equal(T(a), T(b)));
}
trux_term trux_make_leq(trux_env env, trux_term a, trux_term b) { TRUX_TERM_CALL(m->make_leq(T(a), T(b))); }
trux_term trux_make_plus(trux_env env, trux_term a, trux_term b) { TRUX_TERM_CALL(m->make_plus(T(a), T(b))); }
trux_term trux_make_times(trux_env env, trux_term a, trux_term b) { TRUX_TERM_CALL(m->make_times(T(a), T(b))); }
trux_term trux_make_divide(trux_env env, trux_term a, trux_term b) { TRUX_TERM_CALL(m->make_divide(T(a), T(b))); }
trux_term trux_make_floor(trux_env env, trux_term a) { TRUX_TERM_CALL(m->make_floor(T(a))); }
trux_term trux_make_number(trux_env env, const char *text) { TRUX_TERM_CALL(m->make_number(QNumber::from_str(text))); }
trux_term trux_make_int_number(trux_env env, int value) { TRUX_TERM_CALL(m->make_number(value)); }
trux_term trux_make_mpq_number(trux_env env, mpq_t value)
{
    TRUX_TERM_CALL(m->make_number(QNumber(mpq_numref(value), mpq_denref(value))));
}
trux_term trux_make_bv_number(trux_env env, const char *text, size_t width, int base)
{
    return guard(env, error_term, [&] {
        if (base == 10) {
            return mk(mgr_of(env)->make_bv_number(QNumber::from_str(text), width));
        }
        SmtLibTermParser builder(mgr_of(env), false);
        return mk(builder.make_number_term(text, width, static_cast<unsigned>(base)));
    });
}
trux_term trux_make_bv_int_number(trux_env env, int value, size_t width) { TRUX_TERM_CALL(m->make_bv_number(value, width)); }
trux_term trux_make_bv_extract(trux_env env, size_t msb, size_t lsb, trux_term t)
{
    TRUX_TERM_CALL(m->make_bv_extract(msb, lsb, T(t)));
}
trux_term trux_make_bv_concat(trux_env env, trux_term a, trux_term b) { TRUX_TERM_CALL(m->make_bv_concat(T(a), T(b))); }
trux_term trux_make_bv_plus(trux_env env, trux_term a, trux_term b) { TRUX_TERM_CALL(m->make_bv_add(T(a), T(b))); }
trux_term trux_make_bv_ult(trux_env env, trux_term a, trux_term b) { TRUX_TERM_CALL(m->make_bv_ult(T(a), T(b))); }
trux_term trux_make_array_read(trux_env env, trux_term a, trux_term i) { TRUX_TERM_CALL(m->make_array_read(T(a), T(i))); }
trux_term trux_make_array_write(trux_env env, trux_term a, trux_term i, trux_term v)
{
    TRUX_TERM_CALL(m->make_array_write(T(a), T(i), T(v)));
}
trux_term trux_make_forall(trux_env env, trux_term var, trux_term body) { TRUX_TERM_CALL(m->make_forall(T(var), T(body))); }
trux_term trux_make_exists(trux_env env, trux_term var, trux_term body) { TRUX_TERM_CALL(m->make_exists(T(var), T(body))); }
trux_term trux_make_copy_from(trux_env env, trux_term t, trux_env src)
{
    if (mgr_of(env) == mgr_of(src)) return t;
    TRUX_TERM_CALL(m->copy_term(mgr_of(src), T(t)));
}

// --- term queries ------------------------------------------------------------------------

size_t trux_term_id(trux_term t) { return T(t)->id; }
size_t trux_term_arity(trux_term t) { return T(t)->symbol->arity; }
trux_term trux_term_get_arg(trux_term t, size_t i) { return i < T(t)->symbol->arity ? mk(T(t)->children[i]) : error_term; }
trux_type trux_term_get_type(trux_term t) { return mk(T(t)->symbol->get_output_type()); }

char *trux_term_repr(trux_term t)
{
    try {
        return copy_text(T(t)->to_str());
    } catch (const Exception &) {
        return nullptr;
    }
}

int trux_term_to_number(trux_env env, trux_term t, mpq_t value)
{
    QNumber q;
    if (!mgr_of(env)->is_number(T(t)->symbol, &q)) return -1;
    q.get_mpz_num(mpq_numref(value));
    q.get_mpz_den(mpq_denref(value));
    return 0;
}

static SymbolTag::tag tag_of(trux_env env, trux_term t) { return mgr_of(env)->get_tag(T(t)->symbol); }

int trux_term_is_true(trux_env env, trux_term t) { return T(t)->symbol == mgr_of(env)->true_symbol; }
int trux_term_is_false(trux_env env, trux_term t) { return T(t)->symbol == mgr_of(env)->false_symbol; }
int trux_term_is_and(trux_env env, trux_term t) { return tag_of(env, t) == SymbolTag::AND; }
int trux_term_is_or(trux_env env, trux_term t) { return tag_of(env, t) == SymbolTag::OR; }
int trux_term_is_not(trux_env env, trux_term t) { return tag_of(env, t) == SymbolTag::NOT; }
int trux_term_is_iff(trux_env env, trux_term t) { return tag_of(env, t) == SymbolTag::IFF; }
int trux_term_is_equal(trux_env env, trux_term t) { return tag_of(env, t) == SymbolTag::EQ; }
int trux_term_is_term_ite(trux_env env, trux_term t) { return tag_of(env, t) == SymbolTag::ITE; }
int trux_term_is_atom(trux_env env, trux_term t)
{
    SymbolTag::tag g = tag_of(env, t);
    return T(t)->symbol->get_output_type() == mgr_of(env)->bool_type && g != SymbolTag::AND && g != SymbolTag::OR &&
           g != SymbolTag::NOT && g != SymbolTag::IFF && g != SymbolTag::TRUE && g != SymbolTag::FALSE;
}
int trux_term_is_number(trux_env env, trux_term t) { return mgr_of(env)->is_number(T(t)->symbol); }
int trux_term_is_constant(trux_env env, trux_term t)
{
    const Symbol *s = T(t)->symbol;
    TermManager *m = mgr_of(env);
    return s->arity == 0 && !m->is_number(s) && !m->is_enum_value(s) && s->name[0] != '`' && s->name[0] != '\'';
}
int trux_term_is_boolean_constant(trux_env env, trux_term t)
{
    return trux_term_is_constant(env, t) && T(t)->symbol->type == mgr_of(env)->bool_type;
}
int trux_term_is_uf(trux_env, trux_term t) { return T(t)->symbol->arity > 0 && T(t)->symbol->name[0] != '`'; }
int trux_term_is_variable(trux_env, trux_term t) { return T(t)->symbol->arity == 0 && T(t)->symbol->name[0] == '\''; }
int trux_term_is_quantifier(trux_env env, trux_term t) { return mgr_of(env)->is_quantifier(T(t)->symbol); }
int trux_term_equals(trux_term a, trux_term b) { return a.object == b.object; }

// --- assertions, solving, models ------------------------------------------------------

int trux_push_backtrack_point(trux_env env)
{
    return guard(env, -1, [&] {
        env_of(env)->push_backtrack_point();
        return 0;
    });
}

int trux_pop_backtrack_point(trux_env env)
{
    return guard(env, -1, [&] {
        env_of(env)->pop_backtrack_point();
        return 0;
    });
}

size_t trux_num_backtrack_points(trux_env env) { return static_cast<size_t>(env_of(env)->num_backtrack_points()); }

int trux_assert_formula(trux_env env, trux_term formula)
{
    return guard(env, -1, [&] {
        env_of(env)->assert_formula(T(formula));
        return 0;
    });
}

trux_result trux_solve(trux_env env)
{
    return guard(env, TRUX_UNKNOWN, [&] { return static_cast<trux_result>(env_of(env)->check()); });
}

trux_result trux_solve_with_assumptions(trux_env env, trux_term *assumptions, size_t n)
{
    return guard(env, TRUX_UNKNOWN, [&] {
        std::vector<Environment::Literal> lits;
        for (size_t i = 0; i < n; ++i) lits.push_back(Environment::Literal{T(assumptions[i]), false});
        return static_cast<trux_result>(env_of(env)->check_with_assumptions(lits));
    });
}

trux_term *trux_get_unsat_assumptions(trux_env env, size_t *n)
{
    return guard(env, static_cast<trux_term *>(nullptr), [&] {
        std::vector<Environment::Literal> core;
        env_of(env)->get_unsat_assumptions(core);
        std::vector<trux_term> out;
        for (const auto &l : core) out.push_back(mk(l.negated ? mgr_of(env)->make_not(l.term) : l.term));
        *n = out.size();
        return copy_array(out);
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
        return copy_array(out);
    });
}

trux_term trux_get_model_value(trux_env env, trux_term t)
{
    TRUX_TERM_CALL(env_of(env)->get_model_value(T(t)));
}

trux_model_iterator trux_create_model_iterator(trux_env env)
{
    return guard(env, trux_model_iterator{nullptr}, [&] {
        ApiModelIterator *it = new ApiModelIterator();
        try {
            env_of(env)->get_model(it->entries);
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
    return i->pos < i->entries.size();
}

int trux_model_iterator_next(trux_model_iterator it, trux_term *term, trux_term *value)
{
    ApiModelIterator *i = static_cast<ApiModelIterator *>(it.object);
    if (i->pos >= i->entries.size()) return -1;
    *term = mk(i->entries[i->pos].first);
    *value = mk(i->entries[i->pos].second);
    ++i->pos;
    return 0;
}

void trux_destroy_model_iterator(trux_model_iterator it)
{
    delete static_cast<ApiModelIterator *>(it.object);
}

// --- SMT-LIB 2 text ------------------------------------------------------------------------

trux_term trux_from_string(trux_env env, const char *text) { TRUX_TERM_CALL(env_of(env)->from_smt2(text)); }

trux_term trux_from_smtlib2(trux_env env, const char *text)
{
    return guard(env, error_term, [&] {
        std::istringstream in(text);
        return mk(env_of(env)->from_smt2_script(in));
    });
}

trux_term trux_from_smtlib2_file(trux_env env, FILE *f)
{
    return guard(env, error_term, [&] {
        std::string text;
        char buf[8192];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
        std::istringstream in(text);
        return mk(env_of(env)->from_smt2_script(in));
    });
}

char *trux_to_smtlib2_ext(trux_env env, trux_term formula, const char *logic, int use_defines)
{
    return guard(env, static_cast<char *>(nullptr), [&] {
        std::ostringstream out;
        SmtLib2TermPrinter p(mgr_of(env), &env_of(env)->get_config().printer, logic ? logic : "", "",
                             use_defines != 0, nullptr);
        p.print_formula(out, T(formula));
        return copy_text(out.str());
    });
}

char *trux_to_smtlib2(trux_env env, trux_term formula)
{
    return trux_to_smtlib2_ext(env, formula, "", 1);
}

int trux_to_smtlib2_file(trux_env env, trux_term formula, FILE *f)
{
    char *s = trux_to_smtlib2(env, formula);
    if (!s) return -1;
    int r = std::fputs(s, f) < 0 ? -1 : 0;
    trux_free(s);
    return r;
}

int trux_named_list_from_smtlib2(trux_env env, const char *text, size_t *n, char ***names, trux_term **terms)
{
    return guard(env, -1, [&] {
        SmtLib2Parser p(mgr_of(env), true);
        std::istringstream in(text);
        const auto &named = p.parse_named(in);
        std::vector<char *> ns;
        std::vector<trux_term> ts;
        try {
            for (const auto &e : named) {
                ns.push_back(copy_text(e.name));
                ts.push_back(mk(e.term));
            }
            *names = copy_array(ns);
            *terms = copy_array(ts);
        } catch (...) {
            for (char *s : ns) std::free(s);
            throw;
        }
        *n = named.size();
        return 0;
    });
}

int trux_annotated_list_from_smtlib2(trux_env env, const char *text, size_t *n, trux_term **terms,
                                     char ***annotations)
{
    return guard(env, -1, [&] {
        std::vector<const Term_ *> ts;
        std::vector<std::pair<std::string, std::string>> as;
        std::istringstream in(text);
        env_of(env)->from_smt2_script(in, ts, as);
        std::vector<trux_term> out;
        std::vector<char *> texts;
        try {
            for (size_t i = 0; i < ts.size(); ++i) {
                out.push_back(mk(ts[i]));
                texts.push_back(copy_text(as[i].first));
                texts.push_back(copy_text(as[i].second));
            }
            *terms = copy_array(out);
            *annotations = copy_array(texts);
        } catch (...) {
            for (char *s : texts) std::free(s);
            throw;
        }
        *n = ts.size();
        return 0;
    });
}

// --- term utilities -----------------------------------------------------------------------

trux_term trux_apply_substitution(trux_env env, trux_term t, trux_term *from, trux_term *to, size_t n)
{
    return guard(env, error_term, [&] {
        std::vector<const Term_ *> f, g;
        for (size_t i = 0; i < n; ++i) {
            f.push_back(T(from[i]));
            g.push_back(T(to[i]));
        }
        return mk(mgr_of(env)->substitute(T(t), f, g));
    });
}

int trux_gc_env(trux_env env, trux_term *to_keep, size_t n)
{
    (void)to_keep;
    (void)n;
    api_of(env)->last_error = "garbage collection of an environment is not supported yet";
    return -1;
}
}
