// The free coder's per-theory tests: under which operand conditions an
// application of a bit-vector, Boolean or array operator can take any value
// of its type.
#include "smt/preprocessing/freecoder.h"

#include "smt/numbers/bvnumber.h"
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

// Whether an ordering with a free operand and a numeral on the other side
// can still take both truth values. Against the extreme value of its
// order it cannot: x <u 0 and x <s min are false, x <=u max and
// x <=s max true, whatever x is (and the same with the numeral on the
// left against the other extreme).
bool ordering_open(const TermManager *m, SymbolTag::tag tag, const Term_ *num, bool num_on_left)
{
    QNumber v;
    unsigned long w = 0;
    m->is_number(num->symbol, &v);
    m->is_bv_type(num->symbol->get_output_type(), &w);
    bool is_signed = tag == SymbolTag::BV_SLT || tag == SymbolTag::BV_SLE;
    bool strict = tag == SymbolTag::BV_ULT || tag == SymbolTag::BV_SLT;
    QNumber lo = is_signed ? BVNumber::pow2(w - 1) : QNumber(0);
    QNumber hi = is_signed ? BVNumber::pow2(w - 1) - QNumber(1) : BVNumber::pow2(w) - QNumber(1);
    // x < c needs c above the least value; x <= c, c below the greatest;
    // c < x, c below the greatest; c <= x, c above the least.
    const QNumber &bad = (strict != num_on_left) ? lo : hi;
    return v != bad;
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

bool BVFreeCoderTest::check_operand_free(const Term_ *t, bool d) { return counts(t, 0, d); }

bool BVFreeCoderTest::check_both_operands_free(const Term_ *t, bool d) { return counts(t, 0, d) && counts(t, 1, d); }

bool BVFreeCoderTest::check_one_operand_free(const Term_ *t, bool d)
{
    bool a = counts(t, 0, d);
    bool b = counts(t, 1, d);
    return a || b;
}

bool BVFreeCoderTest::check_both_operands_free_and_not_equal(const Term_ *t, bool d)
{
    return t->children[0] != t->children[1] && check_both_operands_free(t, d);
}

bool BVFreeCoderTest::check_one_operand_free_and_not_equal(const Term_ *t, bool d)
{
    return t->children[0] != t->children[1] && check_one_operand_free(t, d);
}

// Two free operands only when they are different terms (x < x is false,
// x <= x true); a numeral only when it is not the extreme value that fixes
// the answer (bvult x #b0000 is false whatever x is, so a free proxy for it
// would let the formula hold where it cannot).
bool BVFreeCoderTest::check_bv_lt_operands(const Term_ *t, bool d)
{
    const TermManager *m = manager;
    const Term_ *x = t->children[0], *y = t->children[1];
    SymbolTag::tag tag = m->get_tag(t->symbol);
    bool cx = counts(t, 0, d), cy = counts(t, 1, d);
    bool nx = m->is_number(x->symbol), ny = m->is_number(y->symbol);
    return (cx && ((cy && x != y) || (ny && ordering_open(m, tag, y, false)))) ||
           (cy && nx && ordering_open(m, tag, x, true));
}

bool BVFreeCoderTest::check_multiplication(const Term_ *t, bool d)
{
    const Term_ *x = t->children[0], *y = t->children[1];
    bool cx = counts(t, 0, d), cy = counts(t, 1, d);
    return (cx && odd_numeral(manager, y)) || (cy && odd_numeral(manager, x)) || (cx && cy && x != y);
}

bool BVFreeCoderTest::operator()(const Term_ *t, bool d)
{
    switch (manager->get_tag(t->symbol)) {
    case SymbolTag::BV_CONCAT:
    case SymbolTag::BV_UDIV:
    case SymbolTag::BV_SDIV:
    case SymbolTag::BV_LSHL:
    case SymbolTag::BV_LSHR:
    case SymbolTag::BV_ASHR:
        return check_both_operands_free_and_not_equal(t, d);
    case SymbolTag::BV_EXTRACT:
    case SymbolTag::BV_NOT:
    case SymbolTag::BV_NEG:
    case SymbolTag::BV_ROL:
    case SymbolTag::BV_ROR:
        return check_operand_free(t, d);
    case SymbolTag::BV_AND:
    case SymbolTag::BV_OR:
        return check_both_operands_free(t, d);
    case SymbolTag::BV_XOR:
    case SymbolTag::BV_COMP:
    case SymbolTag::BV_ADD:
    case SymbolTag::BV_SUB:
        return check_one_operand_free_and_not_equal(t, d);
    case SymbolTag::BV_ULT:
    case SymbolTag::BV_SLT:
    case SymbolTag::BV_ULE:
    case SymbolTag::BV_SLE:
        return check_bv_lt_operands(t, d);
    case SymbolTag::BV_MUL:
        return check_multiplication(t, d);
    default:
        return false;
    }
}

bool BoolFreeCoderTest::check_operand_free(const Term_ *t, bool d) { return counts(t, 0, d); }

bool BoolFreeCoderTest::check_both_operands_free(const Term_ *t, bool d)
{
    bool a = counts(t, 0, d);
    bool b = counts(t, 1, d);
    return a && b;
}

bool BoolFreeCoderTest::check_one_operand_free(const Term_ *t, bool d)
{
    bool a = counts(t, 0, d);
    bool b = counts(t, 1, d);
    return a || b;
}

// Two of condition, then and else free: the free condition picks a free
// branch, or the two free branches give any value whatever the condition.
bool BoolFreeCoderTest::check_term_ite(const Term_ *t, bool d)
{
    int n = counts(t, 0, d) + counts(t, 1, d) + counts(t, 2, d);
    return n > 1;
}

bool BoolFreeCoderTest::operator()(const Term_ *t, bool d)
{
    switch (manager->get_tag(t->symbol)) {
    case SymbolTag::AND:
    case SymbolTag::OR:
        return check_both_operands_free(t, d);
    case SymbolTag::NOT:
        return check_operand_free(t, d);
    case SymbolTag::IFF:
    case SymbolTag::EQ:
        if (!manager->is_bv_type(t->children[0]->symbol->get_output_type())) return false;
        // x = x is true whatever x is.
        if (t->children[0] == t->children[1]) return false;
        return check_one_operand_free(t, d);
    case SymbolTag::ITE:
        return check_term_ite(t, d);
    default:
        return false;
    }
}

// A read from a free array takes any value, whatever the index.
bool ArrayFreeCoderTest::is_read_free(const Term_ *t, bool d)
{
    return counts(t, 0, d);
}

// The element too: a write holds its element at its index, so it can take
// any array value only when the element is free as well, and is not the
// index itself ((store a k k) holds k at k).
bool ArrayFreeCoderTest::is_write_free(const Term_ *t, bool d)
{
    if (t->children[1] == t->children[2] || t->children[0] == t->children[1] || t->children[0] == t->children[2])
        return false;
    return counts(t, 0, d) && counts(t, 1, d) && counts(t, 2, d);
}

bool ArrayFreeCoderTest::operator()(const Term_ *t, bool d)
{
    switch (manager->get_tag(t->symbol)) {
    case SymbolTag::ARRAY_READ:
        return is_read_free(t, d);
    case SymbolTag::ARRAY_WRITE:
        return is_write_free(t, d);
    default:
        return false;
    }
}

} // namespace trux
