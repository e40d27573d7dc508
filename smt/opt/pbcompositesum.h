// Soft-formula groups counted by circuits: the entries of one weight feed
// one circuit (or, with a size limit on sequential counters, a chain of
// them) with the negations of their literals; a circuit's output constant
// equals the weight times the number of its true inputs, and the id term
// equals the sum of the outputs. Circuits: a sequential unary counter
// whose registers are asserted as inputs arrive, or an odd-even merge
// sorting network built when the pending definition is asked for.
#pragma once

#include "smt/opt/pbsum.h"

#include <map>
#include <vector>

namespace trux {
namespace opt {

class Circuit {
public:
    Circuit(OptEnvironment *env, const Term_ *out, const Term_ *weight);
    virtual ~Circuit() {}
    virtual size_t size() const = 0;
    virtual bool is_empty() const { return size() == 0; }
    virtual void push_clause(const Term_ *x) = 0;
    virtual void pop_clause() = 0;
    // The circuit's counting and output constraints; false with no input.
    virtual bool has_pending_push(const Term_ *&out) = 0;
    // The range of the output for n inputs.
    const Term_ *make_circuit_bounded(size_t n);

protected:
    // Ties the output to the weight times the number of true outputs o.
    const Term_ *circuit_connector(const Term_ *acc, const std::vector<const Term_ *> &o);

    OptEnvironment *env;
    TermManager *mgr;
    const Term_ *out_term;
    const Term_ *weight;
    const Term_ *zero;
    bool non_negative;
};

class SeqCounter : public Circuit {
public:
    using Circuit::Circuit;
    size_t size() const override { return num_inputs; }
    void push_clause(const Term_ *x) override;
    void pop_clause() override;
    bool has_pending_push(const Term_ *&out) override;

private:
    // R(k, j), 1 <= j <= k: at least j of the first k inputs are true.
    const Term_ *reg(size_t k, size_t j) const { return registers[k * (k - 1) / 2 + j - 1]; }

    std::vector<const Term_ *> registers;
    size_t num_inputs = 0;
    const Term_ *pending = nullptr;
};

class CardConstr : public Circuit {
public:
    using Circuit::Circuit;
    size_t size() const override { return inputs.size(); }
    void push_clause(const Term_ *x) override;
    void pop_clause() override;
    bool has_pending_push(const Term_ *&out) override;

private:
    std::vector<const Term_ *> sorting_network(const std::vector<const Term_ *> &in);
    std::vector<const Term_ *> merge_network(std::vector<const Term_ *> a, std::vector<const Term_ *> b);
    void two_comparator(const Term_ *a, const Term_ *b, std::vector<const Term_ *> &out);

    std::vector<const Term_ *> inputs;
    const Term_ *pending = nullptr;
    const Term_ *acc = nullptr;
};

class PBCompositeSum : public PBSum {
public:
    PBCompositeSum(OptEnvironment *env, const Term_ *id_term);
    ~PBCompositeSum() override;
    bool is_empty() const override { return circuit_sum == nullptr; }
    void push() override;
    void pop() override;
    const Term_ *pending_definition() override;
    virtual Circuit *new_circuit(const Term_ *weight);

protected:
    void do_push_soft_clause(const Entry &e) override;
    void do_pop_soft_clause(const Entry &e) override;

private:
    struct TermLt {
        bool operator()(const Term_ *a, const Term_ *b) const;
    };
    std::map<const Term_ *, std::vector<Circuit *>, TermLt> circuits;
    const Term_ *circuit_sum = nullptr;
    std::vector<const Term_ *> saved_sums;
    int circuit_kind;
    size_t circuit_bound;
    bool bounded_circuits;
};

} // namespace opt
} // namespace trux
