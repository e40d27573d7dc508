// The EUF model: every class of the engine gets one of its own terms as its
// value, preferring a relevant term, then a constant, then an if-then-else.
#include "smt/euf/eufsolverinterface.h"

#include "smt/terms/termmanager.h"
#include "smt/utils/logger.h"

namespace trux {

// Rebuilds both maps from the solver's current classes. The vectors held by model_classes are
// owned here, so a pointer returned by get_model_congruence_class dies with the next call.
void EufSolverInterface::build_model(const hsh::HashSet<const Term_ *> &relevant)
{
    model_values.clear();
    for (auto &e : model_classes)
        delete e.second;
    model_classes.clear();
    std::vector<const Term_ *> reps;
    solver.get_all_representatives(reps);
    log(2, "EUF") << "build_model - CONGRUENCE CLASSES:" << endlog;
    auto is_const = [](const Term_ *t) { return t->symbol->arity == 0; };
    for (const Term_ *r : reps) {
        auto *cls = new std::vector<const Term_ *>();
        solver.get_congruence_class(r, *cls);
        const Term_ *v = r;
        size_t start = 0;
        bool only_relevant = false;
        // When a member is relevant, only relevant ones may become the value: either r itself, or
        // the first one found, after which the scan goes on from the next index.
        if (relevant.count(r)) {
            only_relevant = true;
        } else {
            for (size_t i = 0; i < cls->size(); ++i) {
                if (relevant.count((*cls)[i])) {
                    v = (*cls)[i];
                    start = i + 1;
                    only_relevant = true;
                    break;
                }
            }
        }
        // Stops at the first constant. With f(a), an ite and c all allowed and v starting at f(a),
        // the value moves to the ite and then to c; a later ite does not replace an ite.
        for (size_t i = start; i < cls->size() && !is_const(v); ++i) {
            const Term_ *c = (*cls)[i];
            if (only_relevant && !relevant.count(c))
                continue;
            if (is_const(c) || (term_manager->is_term_ite(c->symbol) && !term_manager->is_term_ite(v->symbol)))
                v = c;
        }
        if (logger->verbosity() >= 2) {
            log(2, "EUF") << "---" << r->to_str() << "---\n";
            for (const Term_ *t : *cls)
                log(2, "EUF") << t->to_str() << " ";
            log(2, "EUF") << "\n-------------------------" << endlog;
        }
        for (const Term_ *t : *cls)
            model_values[t] = v;
        // Filed under the chosen value, not under r; classes are disjoint, so no key comes twice.
        model_classes[v] = cls;
    }
}

const Term_ *EufSolverInterface::get_model_value(const Term_ *t)
{
    auto it = model_values.find(t);
    return it == model_values.end() ? nullptr : it->second;
}

const std::vector<const Term_ *> *EufSolverInterface::get_model_congruence_class(const Term_ *value) const
{
    auto it = model_classes.find(value);
    return it == model_classes.end() ? nullptr : it->second;
}

} // namespace trux
