// Sharing of bit literals between the floating-point and the bit-vector
// theories when both bit-blast into the main CDCL engine. A theory that
// meets a term of the other theory's sort tells the hub; the hub has the
// owner of that sort (its listener) bit-blast the term and keeps the
// literals it hands over, so the term has one set of bits. Told terms are
// kept on a trail and retracted in reverse order at backtrack points.
#pragma once

#include "smt/aig/clausesink.h"
#include "smt/utils/exception.h"
#include "smt/utils/hashtable.h"

#include <vector>

namespace trux {

class DpllSolver;
class Logger;
class TermManager;
struct Term_;

class FpBvCombination {
public:
    class error : public Exception {
    public:
        explicit error(const std::string &msg) : Exception(msg, true) {}
    };
    virtual ~FpBvCombination() {}
    virtual void tell_term(const Term_ *t) = 0;
    virtual void retract_term(const Term_ *t) = 0;
    virtual void get_bits(const Term_ *t, bv::BvLitList &out) = 0;
    virtual void push_backtrack_point() = 0;
    virtual void pop_backtrack_point() = 0;
};

// Implemented by the theory solvers that own bit-blasted terms of one sort.
class FpBvCombListener {
public:
    virtual ~FpBvCombListener() {}
    virtual void set_fp_bv_combination(FpBvCombination *c) = 0;
    virtual void fp_bv_comb_notify_tell(const Term_ *t) = 0;
    virtual void fp_bv_comb_notify_retract(const Term_ *t) = 0;
    virtual void fp_bv_comb_get_bits(const Term_ *t, bv::BvLitList &out) = 0;
};

// The hub over the main CDCL engine: bit-vector terms belong to the
// bit-vector listener, floating-point terms to the floating-point one.
class FpBvDpllCombination : public FpBvCombination {
public:
    FpBvDpllCombination(TermManager *mgr, DpllSolver *dpll, Logger *logger);
    ~FpBvDpllCombination() override;

    void set_fp_listener(FpBvCombListener *l) { fp_listener = l; }
    void set_bv_listener(FpBvCombListener *l) { bv_listener = l; }

    void tell_term(const Term_ *t) override;
    void retract_term(const Term_ *t) override;
    void get_bits(const Term_ *t, bv::BvLitList &out) override;
    void push_backtrack_point() override { trail.push_back(nullptr); }
    void pop_backtrack_point() override;

    TermManager *mgr;
    DpllSolver *dpll;
    Logger *logger;
    FpBvCombListener *fp_listener = nullptr;
    FpBvCombListener *bv_listener = nullptr;
    // Whether the configuration lets the two theories share bits (both
    // eager); tell_term refuses otherwise.
    bool supported = true;
    hsh::HashMap<const Term_ *, bv::BvLitList> bits_of;
    // Told terms in order; null marks a backtrack point.
    std::vector<const Term_ *> trail;

private:
    FpBvCombListener *owner(const Term_ *t) const;
};

} // namespace trux
