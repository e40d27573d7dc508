// A sequential unary counter: register R(k, j) holds when at least j of the
// first k inputs are true. The k-th input brings k fresh registers, defined
// and asserted at once; the first input is R(1, 1) itself.
#pragma once

#include "smt/opt/circuit.h"

namespace trux {
namespace opt {

class SeqCounter : public Circuit {
public:
    SeqCounter(OptEnvironment *env, const Term_ *out, const Term_ *weight);
    size_t size() const override { return num_inputs; }
    bool is_empty() const override { return num_inputs == 0; }
    void push_clause(const Term_ *x) override;
    void pop_clause() override;
    bool has_pending_push(const Term_ *&out) override;
    bool has_pending_assumptions(const std::vector<TheoryLit> &) override { return false; }

    // R(k, j), 1 <= j <= k <= size().
    const Term_ *reg(size_t k, size_t j) const { return registers[k * (k - 1) / 2 + j - 1]; }

private:
    // Row k of the registers starts at k(k - 1) / 2.
    std::vector<const Term_ *> registers;
    size_t num_inputs = 0;
    const Term_ *false_term;
    const Term_ *pending = nullptr;
};

} // namespace opt
} // namespace trux
