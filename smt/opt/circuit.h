// A counting circuit of a composite soft-formula sum: its inputs (one per
// soft entry of one weight w, true when the soft clause is violated) are
// counted, and its output constant t is tied to w times the number of true
// inputs. The counting and output constraints are the circuit's pending
// definition, asserted with the sum's before each check.
#pragma once

#include <cstddef>
#include <vector>

namespace trux {

class TermManager;
class TheoryLit;
struct Term_;

namespace opt {

class OptEnvironment;

class Circuit {
public:
    Circuit(OptEnvironment *env, const Term_ *out, const Term_ *weight);
    virtual ~Circuit() {}
    Circuit(const Circuit &) = delete;
    Circuit &operator=(const Circuit &) = delete;

    virtual size_t size() const = 0;
    virtual bool is_empty() const = 0;
    virtual void push_clause(const Term_ *x) = 0;
    virtual void pop_clause() = 0;
    // The counting and output constraints; false with no input.
    virtual bool has_pending_push(const Term_ *&out) = 0;
    virtual bool has_pending_assumptions(const std::vector<TheoryLit> &assumptions) = 0;
    // The range of the output for n inputs: [0, w * n], or [w * n, 0] for a
    // negative weight; t = 0 for no input.
    const Term_ *make_circuit_bounded(size_t n);

    const Term_ *get_out_term() const { return out_term; }

protected:
    // Conjoins to acc what makes t equal w times the number of true values
    // among the sorted outputs o (true ones first).
    const Term_ *circuit_connector(const Term_ *acc, const std::vector<const Term_ *> &o);

    OptEnvironment *env;
    TermManager *mgr;
    const Term_ *out_term;
    const Term_ *weight;
    const Term_ *zero;
    bool non_negative;
};

} // namespace opt
} // namespace trux
