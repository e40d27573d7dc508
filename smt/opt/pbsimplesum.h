// The plain soft-formula sum: each soft formula gets a weight variable x,
// defined to be the weight w when its soft literal is false and 0 when it
// is true; the id term equals the sum of the weight variables (the pending
// definition). Switches of pb_encoding_flags: bit 0 or 1 range_bounds (x
// lies between 0 and w), bit 1 bound_encoding (x is defined by two
// implications, l or x at w, not l or x at 0, instead of x = ite(l, 0, w)),
// bit 2 exclusion_lemma (x is not at both ends at once).
#pragma once

#include "smt/opt/pbsum.h"

#include <vector>

namespace trux {
namespace opt {

class PBSimpleSum : public PBSum {
public:
    PBSimpleSum(OptEnvironment *env, const Term_ *id_term);
    bool is_empty() const override { return sum_term == nullptr; }
    void push() override;
    void assert_soft_formula(const Term_ *clause, const Term_ *weight) override;
    void pop() override;
    bool has_pending_push(const Term_ *&out) override;
    bool has_pending_assumptions(const std::vector<TheoryLit> &) override { return false; }

    // The sum of the weight variables so far (null while there is none).
    const Term_ *get_sum_term() const { return sum_term; }

private:
    const Term_ *sum_term = nullptr;
    SavedSums saved_sums;
    bool bound_encoding;
    bool range_bounds;
    bool exclusion_lemma;
};

} // namespace opt
} // namespace trux
