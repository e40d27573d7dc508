// Under-approximated preimage of a target cube at one concrete step of the
// SMT IC3 search. The caller hands over three cubes that hold in the
// solver's model: the state cube (literals over current-state atoms), the
// transition literals (the literals of every other atom the search knows:
// atoms over inputs or next-state variables, alone or mixed with state
// variables) and the target cube over next-state variables. Their
// conjunction is an implicant of state & trans & target'; projecting the
// inputs and next-state variables out of it gives a cube over the state
// that contains the predecessor and whose every state has a successor in
// the target.
//
// The projection runs in an environment of its own (the qelim solver
// role's configuration over the model's term manager, made at the first
// call): model-based virtual term substitution of the whole conjunction
// (the default, and always for models with integer arithmetic), or, with
// ic3smt.preimage_use_vts off, Fourier-Motzkin elimination of the first
// model that all-SAT enumeration finds, bounded by
// ic3smt.preimage_qelim_maxpivots simplex pivots (negative: no bound).
// With ic3smt.preimage_use_qelim off, when the bound stops the
// elimination, or when the model-based projection is no conjunction of
// literals, the result is the concrete current state of the model.
#pragma once

#include "ic3smt/ic3types.h"
#include "smt/utils/configuration.h"
#include "smt/utils/hashtable.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace trux {
class Environment;
}

namespace trux::ic3 {

class ModelManager;
class OptionsManager;

class SmtPreimage {
public:
    SmtPreimage(ModelManager *mgr, OptionsManager *opts);
    ~SmtPreimage();
    SmtPreimage(const SmtPreimage &) = delete;
    SmtPreimage &operator=(const SmtPreimage &) = delete;

    // out is cleared first and receives the preimage cube.
    void operator()(const std::vector<TheoryLit> &state, const std::vector<TheoryLit> &trans,
                    const std::vector<TheoryLit> &target, std::vector<TheoryLit> *out);

private:
    using TermMap = hsh::HashMap<const Term_ *, const Term_ *>;

    void initialize();
    const Term_ *cube2term(const std::vector<TheoryLit> &cube, bool split);
    bool conj2cube(const Term_ *t, std::vector<TheoryLit> &out);
    void compute_fm(const std::vector<TheoryLit> &state, const std::vector<TheoryLit> &trans,
                    const std::vector<TheoryLit> &target, std::vector<TheoryLit> *out);
    void compute_vts(const std::vector<TheoryLit> &state, const std::vector<TheoryLit> &trans,
                     const std::vector<TheoryLit> &target, std::vector<TheoryLit> *out);
    void get_model_map(TermMap &out, bool with_statevars);
    // One Boolean literal or two bounds per state variable at the model.
    void concrete_state(std::vector<TheoryLit> *out);
    // The caller's value of a variable, else the environment's.
    const Term_ *model_value(const Term_ *v);
    void collect_vars_in_disequalities(const std::vector<TheoryLit> &cube, std::vector<const Term_ *> &out);
    int64_t get_fmelim_pivot_limit();

    Configuration config_;
    ModelManager *mgr_;
    OptionsManager *opts_;
    Environment *env_ = nullptr;
    bool int_arith_;
    std::vector<const Term_ *> vars_;

public:
    // The values of the caller's model (null: none), read in place of the
    // environment's own model, which need not be the caller's: by the
    // model map, the values fixed for disequality variables and the
    // concrete state. The model-based projection needs them: at the
    // environment's own model of a formula over uninterpreted product and
    // quotient functions (the linearized integer products of
    // tests/e2e/zelk/ic3_mixed_split.cmd) it fails, and the search fails
    // with it.
    std::function<const Term_ *(const Term_ *)> caller_value;
};

} // namespace trux::ic3
