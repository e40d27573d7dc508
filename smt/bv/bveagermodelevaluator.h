// Model values of bit-blasted terms read back from the bits in the main
// CDCL engine; terms without bits are evaluated from the values of their
// sub-terms by folding their operators over numerals.
#pragma once

#include "smt/bv/eagerclausesink.h"
#include "smt/bv/wordclausifier.h"
#include "smt/numbers/bvnumber.h"

namespace trux {

class TermManager;
struct Term_;

namespace bv {
namespace eager {

// The value of a division or remainder of two numerals by zero, as the
// bit-blasters compute it when the bit-vector options give division by zero
// its hardware semantics (div_by_zero_mode 0; nothing without a config):
// bvudiv all ones, bvurem the dividend, bvsdiv 1 for a negative dividend and
// all ones otherwise, bvsrem the dividend. Null for any other term. The
// term manager's folding leaves these applications open.
const Term_ *fold_division_by_zero(TermManager *mgr, const Configuration::Theory::Bv *config, const Symbol *s,
                                   const std::vector<const Term_ *> &args);

class EagerBVModelEvaluator {
public:
    EagerBVModelEvaluator(TermManager *m, WordClausifierInterface *b, EagerClauseSink *s,
                          const Configuration::Theory::Bv *c = nullptr)
        : mgr(m), blaster(b), sink(s), config(c)
    {
    }
    // The value of t as a numeral (bit-vector), an FP numeral or a rounding
    // mode constant (with allow_fp), or null.
    const Term_ *operator()(const Term_ *t, bool eval_subterms, bool from_model, bool allow_fp);
    const Term_ *evaluate_with_current_model(const Term_ *t, bool from_model);
    // The term visitor of evaluate_with_current_model.
    class EvaluatorVisitor;

    TermManager *mgr;
    WordClausifierInterface *blaster;
    EagerClauseSink *sink;
    const Configuration::Theory::Bv *config;
};

// The value of a bit vector read from a truth assignment: bit i counts when
// its literal is true (constants by their value, undefined as 0).
template <class ValueOf>
QNumber bits_value(const BvLitList &bits, ValueOf value_of_var)
{
    QNumber v(0);
    for (size_t i = bits.size(); i-- > 0;) {
        BvLit b = bits[i];
        bool one = b == l_true;
        if (b.is_var()) one = (value_of_var(b.var()) == l_True) != b.negative();
        if (one) v += BVNumber::pow2(i);
    }
    return v;
}

} // namespace eager
} // namespace bv
} // namespace trux
