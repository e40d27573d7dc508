// Array model building and evaluation, shared by the array engines.
// ModelBuilder collects which reads hold on which array during a check and
// turns each congruence class of arrays into a closed value: a constant
// array with one write per relevant read, ordered by index. ModelEvaluator
// evaluates any term bottom-up under the current model. make_read is the
// read constructor of every array lemma.
#pragma once

#include "smt/utils/hashtable.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace trux {

struct Term_;
class TermManager;

namespace euf {
class Solver;
}

namespace arr {

class ModelComputer;

// The element d for a constant array const(d); otherwise the plain read
// term, made without make-time simplification.
const Term_ *make_read(TermManager *mgr, const Term_ *a, const Term_ *i);

// True when the type of t is an array type.
bool is_array_term(const TermManager *mgr, const Term_ *t);

// Order of (index value, element value) pairs: by the symbol id of the
// index value.
bool read_idx_lt(const std::pair<const Term_ *, const Term_ *> &p, const std::pair<const Term_ *, const Term_ *> &q);

class ModelBuilder {
public:
    ModelBuilder(TermManager *mgr, ModelComputer *mc, euf::Solver *euf);
    void add_read(const Term_ *read, const Term_ *array);
    void add_base_value(const Term_ *base, const Term_ *array);
    // Rebuilds the classes from the current congruence closure.
    void build_model();
    // The value of an array term, or null.
    const Term_ *get_value(const Term_ *t);
    const Term_ *get_base_value(const std::vector<const Term_ *> &cls) const;

private:
    const Term_ *class_value(const Term_ *t, uint64_t c);
    TermManager *mgr;
    ModelComputer *model_computer;
    euf::Solver *euf;
    hsh::HashMap<const Term_ *, uint64_t> class_of;
    std::vector<std::vector<const Term_ *>> classes;
    std::vector<const Term_ *> class_base;
    hsh::HashMap<const Term_ *, std::vector<const Term_ *>> reads_of;
    hsh::HashMap<const Term_ *, const Term_ *> base_of;
    // Classes whose value get_value is computing (writes over writes of
    // one another end there).
    hsh::HashSet<uint64_t> valuing;
};

class ModelEvaluator {
public:
    ModelEvaluator(TermManager *mgr, hsh::HashMap<const Term_ *, const Term_ *> &cache, ModelComputer &mc)
        : mgr(mgr), value_cache(cache), model_computer(mc)
    {
    }
    // The congruence closure whose classes the model follows: a term it
    // knows that is its own model value (the term standing for its class)
    // keeps that value instead of being rebuilt from its arguments, so that
    // every member of a class gets the same value. Rebuilding such a term
    // from its arguments gives class members different values and the
    // lemmas-on-demand engine repeats one lemma until it gives up: the
    // script of ArrayScripts.ExtensionalityIndicesOfArrayValues (an array of
    // arrays n, mode 1) answered unknown instead of sat.
    void set_known(const euf::Solver *s) { known = s; }
    int visit(const Term_ *t, bool preorder);

private:
    TermManager *mgr;
    hsh::HashMap<const Term_ *, const Term_ *> &value_cache;
    ModelComputer &model_computer;
    const euf::Solver *known = nullptr;
    std::vector<const Term_ *> arg_values;
};

} // namespace arr
} // namespace trux
