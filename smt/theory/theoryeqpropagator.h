// Hub that carries equalities derived by one theory solver to the others
// (each subscriber other than the source receives assume(TheoryEq)), and the
// proof of a conflict that relied on such equalities. While the hub is held
// (the theory manager holds it during backtracking) equalities are queued as
// copies and delivered in propagation order by flush; a non-empty queue also
// queues, so that order is kept while flush is still delivering.
#pragma once

#include "smt/dpll/proof.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace trux {

class TheorySolver;
class TheoryEq;

namespace dpll {
namespace proof {
class TheoryProof;
}
} // namespace dpll

class TheoryEqPropagator {
public:
    TheoryEqPropagator() = default;
    ~TheoryEqPropagator();
    TheoryEqPropagator(const TheoryEqPropagator &) = delete;
    TheoryEqPropagator &operator=(const TheoryEqPropagator &) = delete;

    void subscribe(TheorySolver *s) { subscribers.push_back(s); }
    void unsubscribe(TheorySolver *s);
    // False when a subscriber rejected the equality (it is then in conflict).
    bool propagate(TheorySolver *source, const TheoryEq &eq);
    void hold() { held = true; }
    bool flush();

    bool is_held() const { return held; }
    size_t num_pending() const { return pending.size(); }
    const std::vector<TheorySolver *> &get_subscribers() const { return subscribers; }

private:
    std::vector<TheorySolver *> subscribers;
    std::vector<std::pair<TheorySolver *, TheoryEq *>> pending;
    bool held = false;
};

namespace proof {

// Proof of a conflict that used equalities received from other solvers: the
// reporting solver's theory proof plus, per equality, the proof its source
// gave for it. The chain owns the equalities and one reference per proof.
class TheoryCombinationChain : public Proof {
public:
    explicit TheoryCombinationChain(dpll::proof::TheoryProof *root) : root_proof(root) {}
    ~TheoryCombinationChain() override;
    void add_to_chain(TheoryEq *eq, dpll::proof::TheoryProof *p) { steps.emplace_back(eq, p); }
    dpll::proof::TheoryProof *get_root_proof() const { return root_proof; }
    const std::vector<std::pair<TheoryEq *, dpll::proof::TheoryProof *>> &get_steps() const { return steps; }

private:
    dpll::proof::TheoryProof *root_proof;
    std::vector<std::pair<TheoryEq *, dpll::proof::TheoryProof *>> steps;
};

} // namespace proof
} // namespace trux
