// Value calculators of the bit-vector operators for the model store. The
// free-input eliminator replaces an operator application whose arguments
// are unconstrained inputs by a proxy constant; once the proxy has a model
// value, the calculator of the operator gives the free arguments values
// under which the application takes that value (an inverse computation per
// operator; multiplication by an odd factor through its modular inverse).
#pragma once

#include "smt/preprocessing/modelstore.h"
#include "smt/utils/exception.h"

namespace trux {

class FreeCoder;
class ModelStore;
class TermManager;

namespace adhoccalculator {

// Base of the calculators that classify their arguments with is_free:
// helpers for the values and widths they read and the numerals they make.
class BvAdHocCalculator : public AdHocCalculator {
public:
    using AdHocCalculator::AdHocCalculator;

protected:
    [[noreturn]] void not_free() const;
    QNumber value_of(const Term_ *v) const;
    unsigned long width_of(const Term_ *t) const;
    const Term_ *bv(const QNumber &n, unsigned long w) const;
};

// Twos-complement wrap of an integer in [-2^w, 2^w) into [0, 2^w).
QNumber twos_complement(const QNumber &n, unsigned long w);

} // namespace adhoccalculator

// Registers the calculators of every bit-vector operator with the store.
void register_bv_ad_hoc_rules(ModelStore *store, TermManager *mgr, FreeCoder *coder);

} // namespace trux
