// Encodes constrained Horn clauses as the transition system of a model
// manager. After rewriting, the clauses must speak of one relation R: the
// fact R(a) <- I gives the initial states, the clause R(h) <- R(b) and T
// the transition relation (b the state variables, h their next-state
// copies), and the query false <- R(c) and B the bad states, whose
// negation becomes the one invariant property. The clauses hold (have a
// model) exactly when the property does.
#pragma once

#include "ic3smt/horn.h"
#include "smt/utils/hashtable.h"

#include <iosfwd>

namespace trux {
class Logger;
}

namespace trux::ic3 {

class ModelManager;
class OptionsManager;

class HornManager {
public:
    using TermMap = hsh::HashMap<const Term_ *, const Term_ *>;

    HornManager(Logger *logger, ModelManager *model, OptionsManager *options)
        : logger(logger), model(model), options(options)
    {
    }

    // Reads a Horn script and initialises the model manager from it.
    void parse(std::istream &in);
    // Rewrites, checks and encodes clauses living in clause_manager.
    void init(TermManager *clause_manager, const std::vector<HornClause> &clauses, const TermMap &param_map);

    void add_extra_init_vars(TermManager *tm, TermMap &statevars, const Term_ *&init, const Term_ *&trans,
                             const Term_ *&bad);
    void add_extra_prop_vars(TermManager *tm, TermMap &statevars, const Term_ *&init, const Term_ *&trans,
                             const Term_ *&bad);
    void add_extra_state_vars(TermManager *tm, TermMap &statevars, const Term_ *&init, const Term_ *&trans,
                              const Term_ *&bad, bool is_init);
    void encode_constraints(TermManager *tm, const Term_ *&init, const Term_ *&trans, const Term_ *&bad);

    Logger *logger;
    ModelManager *model;
    OptionsManager *options;

private:
    // Order of insertion of the state variable map (its iteration order
    // carries no meaning, but a stable one keeps runs reproducible).
    std::vector<const Term_ *> statevar_order_;
};

} // namespace trux::ic3
