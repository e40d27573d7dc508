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
    if (it != memo_.end() && it->second) return it->second;
    memo_[v] = nullptr;
    const Term_ *a = model_->aux_var(".anext", model_->cur(v));
    abstract_vars_.insert(a);
    memo_[v] = a;
    return a;
}

// Depth first over the DAG by the term visitor: each subterm without an
// image yet is rebuilt once, after its arguments, from their images (the
// generic constructor gives the subterm back when no argument changed).
const Term_ *SmtAbstractor::abstract(const Term_ *t)
{
    auto it = memo_.find(t);
    if (it != memo_.end() && it->second) return it->second;
    memo_[t] = nullptr;
    ProcessCallback cb(this, abstract_bool_vars_);
    TermVisitor<ProcessCallback> v(&cb);
    v.visit(t, true);
    return memo_.find(t)->second;
}

int SmtAbstractor::ProcessCallback::visit(const Term_ *s, bool preorder)
{
    auto &memo = owner_->memo_;
    auto m = memo.find(s);
    if (m != memo.end()) {
        if (m->second) return SKIP_CHILDREN;
    } else {
        memo[s] = nullptr;
    }
    if (preorder) return DESCEND;
    ModelManager *model = owner_->model_;
    TermManager *tm = model->term_manager();
    const Term_ *image = s;
    if (tm->is_constant(s->symbol)) {
        if (model->is_nextstatevar(s) && (abstract_bool_vars_ || s->symbol->get_output_type() != tm->bool_type)) {
            image = owner_->get_abstract_var(s);
        }
    } else {
        args_.clear();
        for (uint64_t i = 0; i < s->arity(); ++i) args_.push_back(memo.find(s->children[i])->second);
        image = tm->make_term(s->symbol, args_);
    }
    memo[s] = image;
    return DESCEND;
}

} // namespace trux::ic3
