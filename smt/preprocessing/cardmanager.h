// Cardinality constraints as pure Boolean formulas: "at most k of these
// terms are true" through Batcher's odd-even merge sorting network. A
// comparator of x and y is (or(x, y), and(x, y)); output j of a sorted
// sequence says that at least j + 1 inputs are true. Terms are hash-consed,
// so building the same network twice gives the same terms; no cache is kept.
#pragma once

#include <vector>

namespace trux {

class TermManager;
struct Term_;

class CardManager {
public:
    using Terms = std::vector<const Term_ *>;

    // inputs must outlive the manager.
    CardManager(TermManager *mgr, const Terms &inputs, bool negate_inputs)
        : mgr_(mgr), inputs(inputs), negate_inputs(negate_inputs)
    {
    }

    // True exactly when at most k inputs (negated first when negate_inputs)
    // are true.
    const Term_ *make_atmost(unsigned k);

    // Sorted network outputs of an input list (empty for an empty list).
    // The recursion depth is logarithmic in the list length.
    static void make_sorting(TermManager *mgr, const Terms &in, Terms &out);
    // Sorted merge of two sorted lists, |a| + |b| outputs.
    static void make_merge(TermManager *mgr, const Terms &a, const Terms &b, Terms &out);

private:
    TermManager *mgr_;

public:
    const Terms &inputs;
    bool negate_inputs;
};

} // namespace trux
