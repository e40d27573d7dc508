// Pieces of model reconstruction that stand without the model solver: the
// make-time simplifier that gives operators their model semantics (division
// by zero, fp.min/fp.max of opposite zeros, out-of-range conversions, by
// the configured theory options), the numerals and default values of a type,
// and the abstract values ("@...") that stand for elements of types without
// numerals.
#pragma once

#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"
#include "smt/utils/qnumber.h"

#include <cstdint>
#include <vector>

namespace trux {

// Installed as the term manager's simplifier for its lifetime; the previous
// simplifier (next) decides every case not listed here and is put back on
// destruction.
class ModelTermSimplifier : public TermSimplifier {
public:
    ModelTermSimplifier(TermManager *mgr, const Configuration::Theory *theory_config);
    ~ModelTermSimplifier() override;
    ModelTermSimplifier(const ModelTermSimplifier &) = delete;
    ModelTermSimplifier &operator=(const ModelTermSimplifier &) = delete;
    const Term_ *operator()(const Symbol *s, const std::vector<const Term_ *> &args) override;

    TermManager *manager;
    const Configuration::Theory *theory_config;
    TermSimplifier *next;

private:
    const Term_ *call_next(const Symbol *s, const std::vector<const Term_ *> &args);
};

// A value term: numerals, true/false, enumeration values, constant arrays
// of values, rounding modes and "@" abstract values.
bool is_good_model_value(TermManager *mgr, const Term_ *t);
// A division of a value by the numeral 0: it reads as a value (is_value)
// but its value is the one the semantics of division by zero gives it.
bool is_quotient_by_zero(const TermManager *mgr, const Term_ *t);
// The numeral q of type T: Int/Real, bit-vector, or an IEEE bit pattern.
const Term_ *model_make_number(TermManager *mgr, const QNumber &q, const Type *t);
// The symbol "@<n>.<T>" of type T, n increased past names taken by symbols
// of other types.
const Symbol *get_abstract(TermManager *mgr, const Type *t, int32_t &n);

// One default value per type: true for Bool, 0 for numeric types, else an
// abstract constant "@<i>" made once per type.
class AbstractValues {
public:
    explicit AbstractValues(TermManager *m) : mgr_(m) {}
    const Term_ *get_abstract_model_value(const Term_ *t);

private:
    TermManager *mgr_;
    hsh::HashMap<const Type *, const Term_ *> values_;
};

} // namespace trux
