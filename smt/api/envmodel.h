// Values of terms in the model of a satisfiable check, built from the
// engine's Boolean assignment and the congruence classes of the equality
// solver, with the preprocessing rewrites replayed (a term the
// preprocessor replaced has the value of its replacement). Terms of
// uninterpreted sorts get abstract values, one per congruence class;
// applications the solver never saw are looked up in the function tables
// of the applications it did see, else given a fresh abstract value.
#pragma once

#include "smt/utils/configuration.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace trux {

class DpllSolver;
class RewriteStack;
class TermManager;
class TheoryManager;
struct Symbol;
struct Term_;
class Type;

class EnvModel {
public:
    // Takes the snapshot: the engine must still hold its satisfying trail.
    EnvModel(TermManager *mgr, DpllSolver *dpll, TheoryManager *tm, const RewriteStack *stack,
             const Configuration::Theory *theory_config = nullptr);
    const Term_ *get_value(const Term_ *t);
    // Declared constants and the known applications of declared functions,
    // with their values.
    void get_entries(std::vector<std::pair<const Term_ *, const Term_ *>> &out);

private:
    const Term_ *fresh_value(const Type *t);
    const Term_ *eval_node(const Term_ *t, const std::vector<const Term_ *> &child_values);
    const Term_ *apply_rewrites(const Term_ *t);
public:
    struct AppKey {
        const Symbol *symbol;
        std::vector<const Term_ *> args;
        bool operator==(const AppKey &o) const { return symbol == o.symbol && args == o.args; }
    };
    struct AppKeyHash {
        size_t operator()(const AppKey &k) const;
    };

private:

    TermManager *mgr_;
    TheoryManager *tm_;
    const Configuration::Theory *theory_config_;
    std::unordered_map<const Term_ *, bool> bool_values_;       // atoms the engine assigned
    std::unordered_map<const Term_ *, const Term_ *> classes_;  // term -> abstract value of its class
    std::unordered_map<const Term_ *, const Term_ *> rewrites_; // preprocessing: src -> dst
    std::unordered_map<AppKey, const Term_ *, AppKeyHash> table_;
    std::unordered_map<const Term_ *, const Term_ *> cache_;
    std::unordered_map<const Type *, int32_t> next_abstract_;
    std::vector<const Term_ *> known_apps_;
};

} // namespace trux
