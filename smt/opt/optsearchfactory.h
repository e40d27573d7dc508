// Turns a request (minimise, maximise, minmax, maxmin of terms, with an id
// and a signedness flag) into an objective and the search of its theory.
// Every made search holds one reference, owned by the caller.
#pragma once

#include "smt/opt/objective.h"

#include <string>
#include <vector>

namespace trux {

class Environment;
class TermManager;
class Type;
class OptModelFoundHook;
struct Term_;

namespace opt {

class OptSearch;

class OptSearchFactory {
public:
    explicit OptSearchFactory(Environment *env);
    OptSearch *make_minimize(const Term_ *t, const std::string &id, bool is_signed);
    OptSearch *make_maximize(const Term_ *t, const std::string &id, bool is_signed);
    OptSearch *make_minmax(const std::vector<const Term_ *> &terms, const std::string &id, bool is_signed);
    OptSearch *make_maxmin(const std::vector<const Term_ *> &terms, const std::string &id, bool is_signed);
    bool have_compatible_type(const Type *t, const std::vector<const Term_ *> &terms) const;
    const Term_ *make_cost_var(const Type *t, const std::string &id);
    OptSearch *do_make_optsearch(enum Objective::goal g, const Term_ *t, const std::string &id, bool is_signed,
                                 const Term_ *side);

    OptModelFoundHook *partial_model_handler = nullptr;

private:
    void protect(const Term_ *t, const Term_ *cost);
    OptSearch *do_make_la_optsearch(enum Objective::goal g, const Term_ *t, const std::string &id, const Term_ *side);
    OptSearch *do_make_bv_optsearch(enum Objective::goal g, const Term_ *t, const std::string &id, bool is_signed,
                                    const Term_ *side);
    OptSearch *do_make_fp_optsearch(enum Objective::goal g, const Term_ *t, const std::string &id, const Term_ *side);
    OptSearch *make_list_objective(bool is_minmax, const std::vector<const Term_ *> &terms, const std::string &id,
                                   bool is_signed);

    Environment *env;
    TermManager *mgr;
    const Term_ *true_term;
};

} // namespace opt
} // namespace trux
