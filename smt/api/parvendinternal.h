// What the source files of the function API share: the records behind the
// handles, the conversions between handles and solver objects, the
// boundary guard and the allocation of texts and arrays handed out.
#pragma once

#include "smt/api/environment.h"
#include "smt/api/parvend.h"
#include "smt/dpll/externaldpllenginehook.h"
#include "smt/preprocessing/modelstore.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"
#include "smt/utils/configurationsetter.h"
#include "smt/utils/terminationtest.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace trux {
namespace api {

// The configuration setter owned by an API configuration.
class CConfigurationSetter : public ConfigurationSetter {
};

struct ApiConfig {
    Configuration config;
    CConfigurationSetter setter;
};

// The caller's termination callback as a termination test.
class CTerminationTest : public TerminationTest {
public:
    trux_termination_test func = nullptr;
    void *user_data = nullptr;
    void operator()() const override
    {
        if (func && func(user_data) != 0) {
            throw terminated("user-requested termination");
        }
    }
};

// The caller's engine table as the solver's external SAT engine. The
// callback handle (the solver's event sink and a buffer for the clauses
// handed back to the engine) is what the engine's trux_dpll_callback
// designates.
class CExternalDpllInterface : public dpll::ExternalDpllInterface {
public:
    struct CallbackHandle {
        dpll::DpllCallbackEvents *sink = nullptr;
        std::vector<int> buffer;
    };

    bool add_clause(std::vector<int> &clause, bool flag, bool in_callback) override;
    bool solve(std::vector<int> &assumptions, std::vector<int> &answer) override;
    int model_value(int var) override;
    void set_decision_var(int var, bool decision) override;
    void set_frozen(int var, bool frozen) override;
    int new_var(bool a, bool b) override;
    void enqueue_assignment(int lit) override;
    void remove_clauses_containing(int var) override;
    void reset_interface() override;
    void set_callback_sink(dpll::DpllCallbackEvents *events) override;

    CallbackHandle callback;
    trux_dpll_callback handle{nullptr};
    trux_ext_dpll_interface *table = nullptr;
};

struct ApiEnv {
    Environment *env = nullptr;
    std::string last_error;
    CTerminationTest termination;
    CExternalDpllInterface external_dpll;
    // Marks of term visits, lent to one traversal at a time (two bits per
    // term id, all clear between traversals).
    std::vector<bool> marks;
    bool marks_free = true;
};

struct ApiModelIterator {
    ModelStore::ModelIterator pos;
    ModelStore::ModelIterator end;
};

inline ApiConfig *cfg_of(trux_config c) { return static_cast<ApiConfig *>(c.object); }
inline ApiEnv *api_of(trux_env e) { return static_cast<ApiEnv *>(e.object); }
inline Environment *env_of(trux_env e) { return api_of(e)->env; }
inline TermManager *mgr_of(trux_env e) { return env_of(e)->get_term_manager(); }
// The handle's object; the error handle of a failed call is refused with
// the solver's exception, which the calling entry point reports.
inline const Term_ *T(trux_term t)
{
    if (!t.object) throw Exception("invalid term: the error term of a failed call", true);
    return static_cast<const Term_ *>(t.object);
}
inline const Type *Ty(trux_type t)
{
    if (!t.object) throw Exception("invalid type: the error type of a failed call", true);
    return static_cast<const Type *>(t.object);
}
inline const Symbol *D(trux_decl d)
{
    if (!d.object) throw Exception("invalid declaration: the error declaration of a failed call", true);
    return static_cast<const Symbol *>(d.object);
}
inline ModelStore *M(trux_model m) { return static_cast<ModelStore *>(m.object); }
inline trux_term mk(const Term_ *t) { return trux_term{const_cast<Term_ *>(t)}; }
inline trux_type mk(const Type *t) { return trux_type{const_cast<Type *>(t)}; }
inline trux_decl mk(const Symbol *s) { return trux_decl{const_cast<Symbol *>(s)}; }

const trux_term error_term{nullptr};
const trux_type error_type{nullptr};
const trux_decl error_decl{nullptr};
// The error values of model snapshots and model iterators.
const trux_model trux_error_model{nullptr};
const trux_model_iterator trux_error_model_iterator{nullptr};

// Runs f; a solver exception becomes the environment's last error message
// and the error value.
template <class R, class F>
R guard(trux_env env, R error_value, F f)
{
    try {
        return f();
    } catch (const Exception &e) {
        api_of(env)->last_error = e.get_msg();
        return error_value;
    }
}

// Text and arrays for the caller, from the system allocator (one byte for
// an empty result); an allocation failure is the solver's exception.
char *copy_text(const std::string &s);
void *checked_malloc(size_t n, size_t size);

template <class E>
E *copy_array(const std::vector<E> &v)
{
    E *p = static_cast<E *>(checked_malloc(v.size(), sizeof(E)));
    for (size_t i = 0; i < v.size(); ++i) {
        p[i] = v[i];
    }
    return p;
}

} // namespace api
} // namespace trux
