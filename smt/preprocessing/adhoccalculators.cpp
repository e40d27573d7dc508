// Value calculators of free-coded terms: given a term the free coder
// replaced by a proxy and the proxy's value, they choose values for the
// term's free inputs so that the term takes that value. The connectives,
// if-then-else, equality and array reads and writes are handled here;
// operators without a calculator leave the term as it evaluates (the final
// model check then reports a model that does not hold).
#include "smt/preprocessing/modelstore.h"

#include "smt/preprocessing/bvadhoccalculators.h"

#include "smt/euf/eufsolver.h"
#include "smt/preprocessing/freecoder.h"
#include "smt/terms/termmanager.h"
#include "smt/termsimplifications/termsimpl.h"
#include "smt/theory/iesimplifier.h"

namespace trux {
namespace adhoccalculator {

bool AdHocCalculator::is_free(const Term_ *a, const Term_ *t) const
{
    // Only the inputs that freed t: an argument that became free through
    // t's own replacement (it lost t as a parent) frees another replaced
    // term, whose calculator (the newer record, so the earlier call) has
    // given or tied its value. A value it has already stands.
    return coder_ && coder_->frees(a, t) && !store_->is_good_model_value(store_->get_normalized(a));
}

void AdHocCalculator::set(const Term_ *a, const Term_ *value)
{
    if (a->symbol->get_output_type() == mgr_->bool_type && mgr_->is_constant(a->symbol)) {
        store_->fix_value(a, value);
        return;
    }
    const Term_ *e = make_interface_equality(mgr_, a, value);
    if (e != mgr_->true_term)
        store_->add_model_constraint(e, true);
    // A term that has no value yet (the other side of an equality made
    // true) ties a to its class, which completion values: fixed as it is,
    // it would reach the model as a name.
    if (store_->is_good_model_value(value))
        store_->fix_value(a, value);
}

namespace {

// The Boolean connectives: the admitted shapes have their arguments free
// (iff: one of them), any other shape is refused.
class AndAdHocCalculator : public BvAdHocCalculator {
public:
    using BvAdHocCalculator::BvAdHocCalculator;
    void operator()(const Term_ *t, const Term_ *v) override
    {
        const Term_ *x = t->children[0], *y = t->children[1];
        const Term_ *ox = x, *oy = y;
        bool fx = is_free(x), fy = is_free(y);
        if (!fx || !fy) not_free();
        const Term_ *b = v->symbol == mgr_->true_symbol ? mgr_->true_term : mgr_->false_term;
        calculated_value(ox, b);
        calculated_value(oy, b);
    }
};

class OrAdHocCalculator : public AndAdHocCalculator {
public:
    using AndAdHocCalculator::AndAdHocCalculator;
    void operator()(const Term_ *t, const Term_ *v) override { AndAdHocCalculator::operator()(t, v); }
};

class NotAdHocCalculator : public BvAdHocCalculator {
public:
    using BvAdHocCalculator::BvAdHocCalculator;
    void operator()(const Term_ *t, const Term_ *v) override
    {
        const Term_ *x = t->children[0];
        if (!is_free(x)) not_free();
        calculated_value(x, v->symbol == mgr_->true_symbol ? mgr_->false_term : mgr_->true_term);
    }
};

class IffAdHocCalculator : public BvAdHocCalculator {
public:
    using BvAdHocCalculator::BvAdHocCalculator;
    void operator()(const Term_ *t, const Term_ *v) override
    {
        const bool want = v->symbol == mgr_->true_symbol;
        const Term_ *T = mgr_->true_term, *F = mgr_->false_term;
        const Term_ *x = t->children[0], *y = t->children[1];
        const Term_ *ox = x, *oy = y;
        bool fx = is_free(x), fy = is_free(y);
        if (fx && fy) {
            calculated_value(ox, T);
            calculated_value(oy, want ? T : F);
        } else if (fx) {
            calculated_value(ox, ((y == T) == want) ? T : F);
        } else if (fy) {
            calculated_value(oy, ((x == T) == want) ? T : F);
        } else {
            not_free();
        }
    }
};

class IteAdHocCalculator : public BvAdHocCalculator {
public:
    using BvAdHocCalculator::BvAdHocCalculator;
    void operator()(const Term_ *t, const Term_ *v) override
    {
        const Term_ *c = t->children[0], *a = t->children[1], *b = t->children[2];
        const Term_ *oc = c, *oa = a, *ob = b;
        bool fc = is_free(c), fa = is_free(a), fb = is_free(b);
        if (int(fc) + int(fa) + int(fb) < 2) not_free();
        if (!fc) {
            calculated_value(oa, v);
            calculated_value(ob, v);
            return;
        }
        // The condition selects a free branch, which takes the value: the
        // other branch may be any term (a numeral, a constant array, a
        // term with other uses) whose value is already given. Choosing by
        // whether a branch is a numeral would, for ite(d, const-array(0), f)
        // wanted as const-array(1), select the valued then-branch and leave
        // the if-then-else at const-array(0).
        if (fa) {
            calculated_value(oc, mgr_->true_term);
            calculated_value(oa, v);
            if (fb)
                calculated_value(ob, v);
        } else {
            calculated_value(oc, mgr_->false_term);
            calculated_value(ob, v);
        }
    }
};

// Equality: the free coder replaces only bit-vector equalities, so a free
// argument of another sort gets a value only where the equality holds.
class EqAdHocCalculator : public BvAdHocCalculator {
public:
    using BvAdHocCalculator::BvAdHocCalculator;
    bool is_array(const Type *T) const { return T->components.size() == 3 && T->get_component(0) == mgr_->array_ctor_type; }
    void operator()(const Term_ *t, const Term_ *v) override
    {
        const bool want = v == mgr_->true_term;
        const Term_ *x = t->children[0], *y = t->children[1];
        const Term_ *ox = x, *oy = y;
        const bool fx = is_free(x), fy = is_free(y);
        if (fx && fy) {
            const Type *T = ox->symbol->get_output_type();
            if (is_array(T) || !mgr_->is_bv_type(T)) throw error("asked to create non supported type..\n");
            const unsigned long w = width_of(ox);
            calculated_value(ox, bv(want ? 0 : 1, w));
            calculated_value(oy, bv(0, w));
            return;
        }
        if (!fx && !fy) not_free();
        const Term_ *f = fx ? ox : oy, *c = fx ? y : x;
        if (want) {
            calculated_value(f, c);
            return;
        }
        const Type *T = f->symbol->get_output_type();
        if (is_array(T)) throw error("arrays are not yet supported..\n");
        if (!mgr_->is_bv_type(T)) throw error("asked to create non supported type..\n");
        const unsigned long w = width_of(f);
        termsimpl::BVAddSimpl add;
        calculated_value(f, add(mgr_, mgr_->make_bv_add_symbol(w), {c, bv(1, w)}));
    }
};

// A read from a free array takes the wanted value: the array holds it at
// the read's index over a constant array (the array has no other use).
class ArrayReadCalculator : public AdHocCalculator {
public:
    using AdHocCalculator::AdHocCalculator;
    void operator()(const Term_ *t, const Term_ *v) override
    {
        const Term_ *a = t->children[0];
        if (!is_free(a, t))
            return;
        const Term_ *iv = store_->complete_forced(t->children[1]);
        const Type *T = a->symbol->get_output_type();
        const Term_ *k = mgr_->make_constant(mgr_->make_unique_symbol(".free-array-elem", T->get_component(2)));
        const Term_ *d = store_->complete_forced(k);
        if (!iv || !d)
            return;
        set(a, store_->normal_value(mgr_->make_array_write(mgr_->make_array_const(T, d), iv, v)));
    }
};

// A write of a free element at a free index into a free array takes any
// array value: the array is that value, the element its value at the
// index the index takes.
class ArrayWriteCalculator : public AdHocCalculator {
public:
    using AdHocCalculator::AdHocCalculator;
    void operator()(const Term_ *t, const Term_ *v) override
    {
        const Term_ *a = t->children[0], *i = t->children[1], *e = t->children[2];
        if (!is_free(a, t) || !is_free(i, t) || !is_free(e, t))
            return;
        const Term_ *iv = store_->complete_forced(i);
        if (!iv)
            return;
        set(e, store_->normal_value(mgr_->make_array_read(v, iv)));
        set(a, v);
    }
};

} // namespace

} // namespace adhoccalculator

void ModelStore::register_ad_hoc_rules()
{
    using namespace adhoccalculator;
    register_ad_hoc_rule(SymbolTag::AND, new AndAdHocCalculator(manager, this, free_coder));
    register_ad_hoc_rule(SymbolTag::OR, new OrAdHocCalculator(manager, this, free_coder));
    register_ad_hoc_rule(SymbolTag::NOT, new NotAdHocCalculator(manager, this, free_coder));
    register_ad_hoc_rule(SymbolTag::IFF, new IffAdHocCalculator(manager, this, free_coder));
    register_ad_hoc_rule(SymbolTag::ITE, new IteAdHocCalculator(manager, this, free_coder));
    register_ad_hoc_rule(SymbolTag::EQ, new EqAdHocCalculator(manager, this, free_coder));
    // The free coder also replaces array reads and writes; without their
    // calculators the read of a free array in
    // (and (> (select a i) 5) (< x (select a i))) keeps a value that
    // contradicts the proxy's, and the model is invalid.
    register_ad_hoc_rule(SymbolTag::ARRAY_READ, new ArrayReadCalculator(manager, this, free_coder));
    register_ad_hoc_rule(SymbolTag::ARRAY_WRITE, new ArrayWriteCalculator(manager, this, free_coder));
    register_bv_ad_hoc_rules(this, manager, free_coder);
    for (const auto &f : calculator_factories)
        register_ad_hoc_rule(f.first, f.second(manager, this, free_coder));
}

} // namespace trux
