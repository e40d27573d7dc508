// A cardinality circuit: its inputs are sorted (true values first) by an
// odd-even merge sorting network, built anew with fresh comparator outputs
// when the pending definition is asked for after a change.
#pragma once

#include "smt/opt/circuit.h"

namespace trux {
namespace opt {

class CardConstr : public Circuit {
public:
    using Circuit::Circuit;
    size_t size() const override { return inputs.size(); }
    bool is_empty() const override { return inputs.empty(); }
    void push_clause(const Term_ *x) override;
    void pop_clause() override;
    bool has_pending_push(const Term_ *&out) override;
    bool has_pending_assumptions(const std::vector<TheoryLit> &) override { return false; }

    // The networks, conjoining each comparator's clauses to the pending
    // term; the results are sorted with true values first.
    std::vector<const Term_ *> sorting_network(const std::vector<const Term_ *> &in);
    std::vector<const Term_ *> merge_network(std::vector<const Term_ *> a, std::vector<const Term_ *> b);
    // Appends y1 = a or b and y2 = a and b.
    void two_comparator(const Term_ *a, const Term_ *b, std::vector<const Term_ *> &out);

private:
    std::vector<const Term_ *> inputs;
    const Term_ *pending = nullptr;
};

} // namespace opt
} // namespace trux
