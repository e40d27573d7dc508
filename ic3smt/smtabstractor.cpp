// Implicit predicate abstraction of terms.
#include "ic3smt/smtabstractor.h"

#include "ic3smt/modelmanager.h"
#include "smt/terms/termmanager.h"

#include <vector>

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

const Term_ *SmtAbstractor::abstract(const Term_ *t)
{
    auto it = memo_.find(t);
    if (it != memo_.end() && it->second) return it->second;
    TermManager *tm = model_->term_manager();
    // Depth first over the DAG, each new subterm rebuilt once from the
    // images of its arguments; a subterm with an image is not entered.
    // The arguments are walked first to last, so that the copies of the
    // next-state variables are made in the order they occur. The term
    // visitor walks them last to first: the copies then get other term ids,
    // and the refinement check of tests/e2e/zelk/hybrid_square_clock.cmd
    // ('square_late') no longer ends (stopped after 300 CPU seconds,
    // against about 10 with this order).
    struct Item {
        const Term_ *t;
        bool post;
    };
    std::vector<Item> stack{{t, false}};
    hsh::HashSet<const Term_ *> entered;
    std::vector<const Term_ *> args;
    while (!stack.empty()) {
        Item item = stack.back();
        stack.pop_back();
        const Term_ *s = item.t;
        auto m = memo_.find(s);
        if (m != memo_.end() && m->second) continue;
        if (m == memo_.end()) memo_[s] = nullptr;
        if (!item.post) {
            if (!entered.insert(s).second) continue;
            stack.push_back({s, true});
            for (uint64_t i = s->arity(); i-- > 0;) stack.push_back({s->children[i], false});
            continue;
        }
        const Term_ *image = s;
        if (s->arity() == 0 && tm->is_constant(s->symbol)) {
            if (model_->is_nextstatevar(s) && (abstract_bool_vars_ || s->symbol->get_output_type() != tm->bool_type)) {
                image = get_abstract_var(s);
            }
        } else {
            // Made again from the images of the arguments: the term manager
            // gives s back when none of them changed.
            args.clear();
            for (uint64_t i = 0; i < s->arity(); ++i) args.push_back(memo_.find(s->children[i])->second);
            image = tm->make_term(s->symbol, args);
        }
        memo_[s] = image;
    }
    return memo_.find(t)->second;
}

} // namespace trux::ic3
