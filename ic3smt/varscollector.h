// The variables of a term: a term-visitor callback that collects every
// uninterpreted constant once, in the order in which the walk meets them.
// The classifier picks which of them are kept.
#pragma once

#include "smt/terms/termmanager.h"

#include <vector>

namespace trux::ic3 {

// Keeps every variable.
struct TrueVarsClassifier {
    bool operator()(const Term_ *) const { return true; }
};

template <class Classifier>
class VarsCollector : public TermVisitorCallback {
public:
    VarsCollector(TermManager *tm, std::vector<const Term_ *> &out, Classifier c = Classifier())
        : tm_(tm), out_(out), classify_(c)
    {
    }
    int visit(const Term_ *t, bool preorder) override
    {
        if (preorder && t->symbol->arity == 0 && tm_->is_constant(t->symbol) && classify_(t)) out_.push_back(t);
        return DESCEND;
    }

private:
    TermManager *tm_;
    std::vector<const Term_ *> &out_;
    Classifier classify_;
};

// The variables of t kept by the classifier, each once, in walk order.
template <class Classifier = TrueVarsClassifier>
std::vector<const Term_ *> vars_in_order(TermManager *tm, const Term_ *t, Classifier c = Classifier())
{
    std::vector<const Term_ *> out;
    VarsCollector<Classifier> cb(tm, out, c);
    TermVisitor<VarsCollector<Classifier>> v(&cb);
    v.visit(t, true);
    return out;
}

} // namespace trux::ic3
