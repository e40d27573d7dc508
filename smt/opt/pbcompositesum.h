// The composite soft-formula sum: soft entries are grouped by weight; the
// entries of one weight feed one counting circuit (or, with a size limit
// on sequential counters, a chain of them) with the negations of their
// literals, and the id term equals the sum of the circuits' output
// constants. pb_sum_encoding 1 makes sequential counters, 2 sorting
// networks; pb_circuit_size_limit (counters only) closes a circuit once it
// holds that many inputs plus one.
#pragma once

#include "smt/opt/pbsum.h"

#include <map>
#include <vector>

namespace trux {
namespace opt {

class Circuit;

class PBCompositeSum : public PBSum {
public:
    PBCompositeSum(OptEnvironment *env, const Term_ *id_term);
    ~PBCompositeSum() override;
    bool is_empty() const override { return circuit_sum == nullptr; }
    void push() override;
    void assert_soft_formula(const Term_ *clause, const Term_ *weight) override;
    void pop() override;
    bool has_pending_push(const Term_ *&out) override;
    bool has_pending_assumptions(const std::vector<TheoryLit> &) override { return false; }
    void do_push_soft_clause(const SoftEntry &e) override;
    void do_pop_soft_clause(const SoftEntry &e) override;
    virtual Circuit *new_circuit(const Term_ *weight);

    // The circuits of a weight, oldest first (null when the weight has no
    // list).
    const std::vector<Circuit *> *get_circuits(const Term_ *weight) const;
    const Term_ *get_circuit_sum() const { return circuit_sum; }

private:
    struct TermLt {
        bool operator()(const Term_ *a, const Term_ *b) const;
    };
    std::map<const Term_ *, std::vector<Circuit *>, TermLt> circuits;
    const Term_ *circuit_sum = nullptr;
    SavedSums saved_sums;
    int circuit_kind;
    size_t circuit_bound;
    bool bounded_circuits;
};

} // namespace opt
} // namespace trux
