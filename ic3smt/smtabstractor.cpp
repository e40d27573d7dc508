// Implicit predicate abstraction of terms.
#include "ic3smt/smtabstractor.h"

#include "ic3smt/modelmanager.h"
#include "smt/terms/termmanager.h"

namespace trux::ic3 {

SmtAbstractor::SmtAbstractor(ModelManager *model, bool abstract_bool_vars)
    : model_(model), abstract_bool_vars_(abstract_bool_vars)
{
}

const Term_ *SmtAbstractor::get_abstract_var(const Term_ *v)
{
    auto it = memo_.find(v);
    if (it != memo_.end() && it->second && it->second != v) return it->second;
    const Term_ *a = model_->aux_var(".anext", model_->cur(v));
    abstract_vars_.insert(a);
    memo_[v] = a;
    return a;
}

void SmtAbstractor::sync_vars()
{
    TermManager *tm = model_->term_manager();
    const std::vector<const Term_ *> &next = model_->nextstatevars();
    for (; vars_seen_ < next.size(); ++vars_seen_) {
        const Term_ *n = next[vars_seen_];
        if (abstract_bool_vars_ || n->symbol->get_output_type() != tm->bool_type) get_abstract_var(n);
    }
}

const Term_ *SmtAbstractor::abstract(const Term_ *t)
{
    auto it = memo_.find(t);
    if (it != memo_.end() && it->second) return it->second;
    sync_vars();
    // The memo is the substitution map: the copies as keys' images, and
    // every rebuilt subterm memoised in it by the substitution.
    return model_->term_manager()->substitute(t, memo_, marks_, false);
}

} // namespace trux::ic3
