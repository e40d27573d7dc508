// The free coder's per-theory tests: under which operand conditions an
// application of a bit-vector, Boolean or array operator can take any value
// of its type.
#include "smt/preprocessing/freecoder.h"

#include "smt/terms/termmanager.h"

namespace trux {

bool apply_freerulers(std::vector<FreeCoder::test_fun *> &tests, const Term_ *t, bool declaration)
{
    for (FreeCoder::test_fun *f : tests) {
        if ((*f)(t, declaration)) return true;
    }
    return false;
}

namespace {

bool odd_numeral(const TermManager *m, const Term_ *t)
{
    QNumber v;
    if (!m->is_number(t->symbol, &v)) return false;
    QNumber q, r;
    v.get_num().divmod(QNumber(2), q, r);
    return !r.is_zero();
}

} // namespace

bool BVFreeCoderTest::counts(const Term_ *t, unsigned i, bool declaration)
{
    const Term_ *o = t->children[i];
    if (declaration) return coder->is_free_in_this_session(o);
    return manager->is_constant(o->symbol) && coder->child_still_frees_parent_in_current_session(o, t);
}
bool BoolFreeCoderTest::counts(const Term_ *t, unsigned i, bool declaration)
{
    const Term_ *o = t->children[i];
    if (declaration) return coder->is_free_in_this_session(o);
    return manager->is_constant(o->symbol) && coder->child_still_frees_parent_in_current_session(o, t);
}
bool ArrayFreeCoderTest::counts(const Term_ *t, unsigned i, bool declaration)
{
    const Term_ *o = t->children[i];
    if (declaration) return coder->is_free_in_this_session(o);
    return manager->is_constant(o->symbol) && coder->child_still_frees_parent_in_current_session(o, t);
}

bool BVFreeCoderTest::operator()(const Term_ *t, bool d)
{
    const TermManager *m = manager;
    auto both = [&] { return counts(t, 0, d) && counts(t, 1, d); };
    auto one = [&] {
        bool a = counts(t, 0, d);
        bool b = counts(t, 1, d);
        return a || b;
    };
    switch (m->get_tag(t->symbol)) {
    case SymbolTag::BV_CONCAT:
    case SymbolTag::BV_UDIV:
    case SymbolTag::BV_SDIV:
    case SymbolTag::BV_LSHL:
    case SymbolTag::BV_LSHR:
    case SymbolTag::BV_ASHR:
        return t->children[0] != t->children[1] && both();
    case SymbolTag::BV_EXTRACT:
    case SymbolTag::BV_NOT:
    case SymbolTag::BV_NEG:
    case SymbolTag::BV_ROL:
    case SymbolTag::BV_ROR:
        return counts(t, 0, d);
    case SymbolTag::BV_AND:
    case SymbolTag::BV_OR:
        return both();
    case SymbolTag::BV_XOR:
    case SymbolTag::BV_COMP:
    case SymbolTag::BV_ADD:
    case SymbolTag::BV_SUB:
        return t->children[0] != t->children[1] && one();
    case SymbolTag::BV_ULT:
    case SymbolTag::BV_SLT:
    case SymbolTag::BV_ULE:
    case SymbolTag::BV_SLE: {
        const Term_ *x = t->children[0], *y = t->children[1];
        bool cx = counts(t, 0, d), cy = counts(t, 1, d);
        bool nx = m->is_number(x->symbol), ny = m->is_number(y->symbol);
        return (cx && (cy || ny)) || (cy && nx);
    }
    case SymbolTag::BV_MUL: {
        const Term_ *x = t->children[0], *y = t->children[1];
        bool cx = counts(t, 0, d), cy = counts(t, 1, d);
        return (cx && odd_numeral(m, y)) || (cy && odd_numeral(m, x)) || (cx && cy && x != y);
    }
    default:
        return false;
    }
}

bool BoolFreeCoderTest::operator()(const Term_ *t, bool d)
{
    const TermManager *m = manager;
    switch (m->get_tag(t->symbol)) {
    case SymbolTag::AND:
    case SymbolTag::OR: {
        bool a = counts(t, 0, d);
        bool b = counts(t, 1, d);
        return a && b;
    }
    case SymbolTag::NOT:
        return counts(t, 0, d);
    case SymbolTag::IFF:
    case SymbolTag::EQ: {
        if (!m->is_bv_type(t->children[0]->symbol->get_output_type())) return false;
        bool a = counts(t, 0, d);
        bool b = counts(t, 1, d);
        return a || b;
    }
    case SymbolTag::ITE: {
        int n = counts(t, 0, d) + counts(t, 1, d) + counts(t, 2, d);
        return n > 1;
    }
    default:
        return false;
    }
}

bool ArrayFreeCoderTest::operator()(const Term_ *t, bool d)
{
    switch (manager->get_tag(t->symbol)) {
    case SymbolTag::ARRAY_READ:
        return counts(t, 0, d);
    case SymbolTag::ARRAY_WRITE:
        // The element too: a write holds its element at its index, so it
        // can take any array value only when the element is free as well.
        return counts(t, 0, d) && counts(t, 1, d) && counts(t, 2, d);
    default:
        return false;
    }
}

} // namespace trux
