// Implicit predicate abstraction at the level of terms: the engines keep
// the concrete transition relation T(X, X') and redirect its next-state
// side to fresh copies X^ of the next-state variables; X' is tied to X^
// only through the predicates (next(p) <-> p(X^), added by whoever
// registers p). The abstractor makes the copies (".anext" followed by the
// current-state variable's name, not variables of the model) and the
// substitution, memoised for its lifetime: a next-state variable has one
// copy, and a term is rebuilt at most once.
#pragma once

#include "ic3smt/ic3types.h"
#include "smt/utils/hashtable.h"


namespace trux::ic3 {

class ModelManager;

class SmtAbstractor {
public:
    // abstract_bool_vars false: Boolean next-state variables stay concrete.
    SmtAbstractor(ModelManager *model, bool abstract_bool_vars);

    // t with every abstracted next-state variable replaced by its copy;
    // every other subterm is kept. Memoised.
    const Term_ *abstract(const Term_ *t);
    // The copy of next-state variable v (made on first request, when an
    // abstraction meets v or when asked here); raises the model manager's
    // "aux var clashing with model var" when a model variable has its
    // name.
    const Term_ *get_abstract_var(const Term_ *v);
    bool is_abstract_var(const Term_ *t) const { return abstract_vars_.count(t) != 0; }
    ModelManager *model() const { return model_; }

private:
    ModelManager *model_;
    bool abstract_bool_vars_;
    // Term -> abstraction, shared by abstract and get_abstract_var (a
    // next-state variable has one copy for the abstractor's lifetime). A
    // null value marks a term whose abstraction was started and not
    // finished (an exception left it so); it is simply done again.
    hsh::HashMap<const Term_ *, const Term_ *> memo_;
    hsh::HashSet<const Term_ *> abstract_vars_;
};

} // namespace trux::ic3
