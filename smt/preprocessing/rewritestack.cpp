// Rewrite stack: ownership and backtracking of preprocessing steps.
#include "smt/preprocessing/rewritestack.h"

namespace trux {

RewriteStack::~RewriteStack()
{
    for (RewriteStep *s : steps_) {
        if (s) s->destroy();
    }
}

void RewriteStack::pop_backtrack_point()
{
    while (!steps_.empty()) {
        RewriteStep *s = steps_.back();
        steps_.pop_back();
        if (!s) return;
        s->undo();
        s->destroy();
    }
}

} // namespace trux
