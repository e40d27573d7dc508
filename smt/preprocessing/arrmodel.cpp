// Array model building and evaluation.
#include "smt/preprocessing/arrmodel.h"

#include "smt/euf/eufsolver.h"
#include "smt/terms/termmanager.h"
#include "smt/theory/modelcomputer.h"

#include <algorithm>
#include "base/Sort.h"

namespace trux {
namespace arr {

const Term_ *make_read(TermManager *mgr, const Term_ *a, const Term_ *i)
{
    if (mgr->get_tag(a->symbol) == SymbolTag::ARRAY_CONST)
        return a->children[0];
    bool saved = mgr->simplification_enabled;
    mgr->simplification_enabled = false;
    const Term_ *r;
    try {
        r = mgr->make_array_read(a, i);
    } catch (...) {
        mgr->simplification_enabled = saved;
        throw;
    }
    mgr->simplification_enabled = saved;
    return r;
}

bool is_array_term(const TermManager *mgr, const Term_ *t)
{
    const Type *ty = t->symbol->get_output_type();
    return ty->components.size() == 3 && ty->components[0] == mgr->array_ctor_type;
}

bool read_idx_lt(const std::pair<const Term_ *, const Term_ *> &p, const std::pair<const Term_ *, const Term_ *> &q)
{
    // Index values are ordered by their symbols' ids; the writes of a value
    // then come outermost-first in that order.
    return p.first->symbol->id < q.first->symbol->id;
}

// --- ModelBuilder ------------------------------------------------------------

ModelBuilder::ModelBuilder(TermManager *mgr, ModelComputer *mc, euf::Solver *euf)
    : mgr(mgr), model_computer(mc), euf(euf)
{
}

void ModelBuilder::add_read(const Term_ *read, const Term_ *array)
{
    reads_of[array].push_back(read);
}

void ModelBuilder::add_base_value(const Term_ *base, const Term_ *array)
{
    base_of[array] = base;
}

void ModelBuilder::build_model()
{
    class_of.clear();
    classes.clear();
    class_base.clear();
    std::vector<const Term_ *> reps;
    if (euf)
        euf->get_all_representatives(reps);
    for (const Term_ *r : reps) {
        if (!is_array_term(mgr, r))
            continue;
        classes.emplace_back();
        euf->get_congruence_class(r, classes.back());
        for (const Term_ *m : classes.back())
            class_of[m] = classes.size() - 1;
        class_base.push_back(get_base_value(classes.back()));
    }
    for (auto &e : reads_of) {
        if (class_of.count(e.first))
            continue;
        classes.push_back({e.first});
        class_of[e.first] = classes.size() - 1;
        class_base.push_back(get_base_value(classes.back()));
    }
}

const Term_ *ModelBuilder::get_base_value(const std::vector<const Term_ *> &cls) const
{
    for (const Term_ *t : cls) {
        auto it = base_of.find(t);
        if (it != base_of.end())
            return it->second;
        SymbolTag::tag tag = mgr->get_tag(t->symbol);
        if (tag == SymbolTag::ARRAY_WRITE) {
            const Term_ *a = t->children[0];
            while (mgr->get_tag(a->symbol) == SymbolTag::ARRAY_WRITE)
                a = a->children[0];
            if (mgr->get_tag(a->symbol) == SymbolTag::ARRAY_CONST)
                return a;
        } else if (tag == SymbolTag::ARRAY_CONST) {
            return t;
        }
    }
    return nullptr;
}

const Term_ *ModelBuilder::get_value(const Term_ *t)
{
    if (!model_computer || !is_array_term(mgr, t))
        return nullptr;
    auto ci = class_of.find(t);
    if (ci == class_of.end())
        return nullptr;
    return class_value(t, ci->second);
}

const Term_ *ModelBuilder::class_value(const Term_ *t, uint64_t c)
{
    std::vector<const Term_ *> reads;
    for (const Term_ *u : classes[c]) {
        auto it = reads_of.find(u);
        if (it != reads_of.end())
            reads.insert(reads.end(), it->second.begin(), it->second.end());
    }
    // A write over an array of another class: the value is that array's
    // value with the writes and reads of this class on top, so that a
    // write over a write keeps the inner element (an engine need not have
    // recorded it as a read of the outer class).
    // Valuing the class only by its recorded reads over its base, without
    // the write targets' values and the writes' own elements, gives an
    // invalid model: the fourth check of
    // tests/smt/arr/models/write_targets_take_their_base.smt2 with
    // theory.arr.mode=1 ("Invalid model (line: 32)").
    const Term_ *b = nullptr;
    valuing.insert(c);
    for (const Term_ *u : classes[c]) {
        if (mgr->get_tag(u->symbol) != SymbolTag::ARRAY_WRITE)
            continue;
        auto bi = class_of.find(u->children[0]);
        if (bi == class_of.end() || valuing.count(bi->second))
            continue;
        if ((b = get_value(u->children[0])))
            break;
    }
    valuing.erase(c);
    const Term_ *d = nullptr;
    if (!b) {
        b = class_base[c];
        if (!b)
            b = model_computer->get_base_array_value(t->symbol->get_output_type());
        d = mgr->get_tag(b->symbol) == SymbolTag::ARRAY_CONST ? b->children[0] : nullptr;
    }
    if (d) {
        // The element of a recorded base is a term of the formula: the
        // value is the constant array of its model value when that is a
        // value. A class member that stands for the element's class (the
        // model of an uninterpreted sort) leaves the formula's element: the
        // model is evaluated over the formula's terms, which need not relate
        // that member to the element, and the two would be valued apart
        // (the element of the formula's const(d) and the reads of the array).
        const Term_ *dv = is_array_term(mgr, d) ? get_value(d) : (*model_computer)(d);
        bool value = dv && dv->arity() == 0 && (mgr->is_interpreted(dv->symbol) || dv->symbol->name[0] == '@');
        if (dv && dv != d && (is_array_term(mgr, d) || value)) {
            d = dv;
            b = mgr->make_array_const(t->symbol->get_output_type(), d);
        }
    }
    std::vector<std::pair<const Term_ *, const Term_ *>> pairs;
    for (const Term_ *r : reads) {
        const Term_ *iv = (*model_computer)(r->children[1]);
        const Term_ *ev = is_array_term(mgr, r) ? get_value(r) : (*model_computer)(r);
        if (iv && ev && ev != d)
            pairs.emplace_back(iv, ev);
    }
    // A write of the class holds its element at its index, whether or not
    // an engine recorded that read.
    for (const Term_ *u : classes[c]) {
        if (mgr->get_tag(u->symbol) != SymbolTag::ARRAY_WRITE)
            continue;
        const Term_ *iv = (*model_computer)(u->children[1]);
        const Term_ *e = u->children[2];
        const Term_ *ev = is_array_term(mgr, e) ? get_value(e) : (*model_computer)(e);
        if (iv && ev && ev != d)
            pairs.emplace_back(iv, ev);
    }
    if (pairs.empty())
        return b;
    trux::sortimpl::sort(pairs.data(), pairs.size(), read_idx_lt);
    const Term_ *after = nullptr;
    for (size_t k = pairs.size(); k-- > 0;) {
        if (pairs[k].first == after)
            continue;
        after = pairs[k].first;
        b = mgr->make_array_write(b, pairs[k].first, pairs[k].second);
    }
    return b;
}

// --- ModelEvaluator ----------------------------------------------------------

int ModelEvaluator::visit(const Term_ *t, bool preorder)
{
    if (value_cache.count(t))
        return SKIP_CHILDREN;
    if (preorder)
        return mgr->is_term_ite(t->symbol) ? SKIP_CHILDREN : DESCEND;
    const Term_ *value;
    if (mgr->is_number(t->symbol) || t == mgr->true_term || t == mgr->false_term) {
        value = t;
    } else if (const Term_ *v = model_computer(t); v && (v != t || (known && known->has_node(t)))) {
        value = v;
    } else if (mgr->is_term_ite(t->symbol)) {
        value = t;
    } else {
        arg_values.clear();
        for (uint64_t k = 0; k < t->arity(); ++k)
            arg_values.push_back(value_cache[t->children[k]]);
        value = mgr->make_term(t->symbol, arg_values);
    }
    value_cache[t] = value;
    return DESCEND;
}

} // namespace arr
} // namespace trux
