// Internal state of the linear-arithmetic interpolator, shared by its
// Farkas walk (lainterpolator.cpp) and its splitting of proofs around
// mixed interface equalities (lasplit.cpp). Not a public header.
#pragma once

#include "smt/itp/tclassifier.h"
#include "smt/la/laitpmapper.h"
#include "smt/la/lainterpolator.h"
#include "smt/la/termmapper.h"
#include "smt/terms/termmanager.h"

#include <map>
#include <unordered_map>
#include <vector>

namespace trux {
namespace la {

using Status = itp::TheoryAtomClassifier::status;
using Classifier = itp::TheoryAtomClassifier;

// The summand of a constraint read as E >= 0; orientation for = and != by
// side (-1: the <= half or the < branch).
inline Sum summand(const LinearTerm &lt, int side)
{
    Sum s;
    LinearTerm::op op = lt.cmp;
    bool less = op == LinearTerm::LT || op == LinearTerm::LE ||
                ((op == LinearTerm::EQ || op == LinearTerm::NE) && side == -1);
    bool strict = op == LinearTerm::LT || op == LinearTerm::NE || op == LinearTerm::GT;
    for (const auto &vc : lt.eq) {
        if (vc.coeff.is_zero()) continue;
        s.coeffs[vc.var] = less ? QNumber(0L) - vc.coeff : vc.coeff;
    }
    s.k = less ? lt.constant : QNumber(0L) - lt.constant;
    if (strict) s.eps = QNumber(-1L);
    return s;
}

// Summand <-> equation with the epsilon variable -1 as an entry.
Sum sum_of_equation(const Equation &e);
Equation *equation_of_sum(const Sum &s);

inline QNumber lcm_of_dens(const Sum &s, bool with_const)
{
    QNumber l(1L);
    for (const auto &e : s.coeffs) l = lcm(l, e.second.get_den());
    if (with_const) l = lcm(l, s.k.get_den());
    return l;
}

struct Interpolator::NodeSums {
    Sum a, total;
};

// View of one interpolant computation: the classifier of the call, and
// the interpolator's walk state (branch constraints of an internal
// branch-and-bound proof, which the term mapper does not know; tightening
// variables and side conditions), which lives in the interpolator. Fake
// variables (floor terms, tightening variables) come from the
// interpolation mapper.
struct Interpolator::Ctx {
    Ctx(Interpolator &owner, Classifier *cls)
        : mgr(owner.mgr), mapper(owner.mapper), c(cls), bb_lits(owner.bb_local_lits),
          in_bb_proof(owner.in_bb_proof), use_floor(owner.use_floor), tight_defs(owner.tight_defs),
          side_conditions(owner.side_conditions)
    {
    }
    TermManager *mgr;
    LaItpMapper *mapper;
    Classifier *c;
    std::unordered_map<int, TheoryLit> &bb_lits;
    bool &in_bb_proof;
    bool use_floor = true;
    // Tightening variables of the current walk: bound R_t and definition
    // E_t; and the B parts of tightening steps that guard the interpolant.
    std::map<int, std::pair<QNumber, Sum>> &tight_defs;
    std::vector<Sum> &side_conditions;

    Status status_of(const Term_ *atom) const
    {
        Status s = c->classify_atom(atom);
        return s == Classifier::UNKNOWN ? c->classify(atom, false) : s;
    }
    // True for the A side; common atoms count as B.
    bool side_of(const Term_ *atom, const char *what) const
    {
        Status s = status_of(atom);
        if (Classifier::is_B_colorable(s)) return false;
        if (Classifier::is_A_colorable(s)) return true;
        throw error(std::string("AB-mixed term in ") + what);
    }
    TheoryLit to_lit(int k) const
    {
        if (in_bb_proof) {
            auto it = bb_lits.find(k);
            if (it != bb_lits.end()) return it->second;
        }
        return mapper->to_lit(k);
    }
    LinearTerm linear_term(int k)
    {
        if (in_bb_proof) {
            auto it = bb_lits.find(k);
            if (it != bb_lits.end()) {
                if (!it->second.atom()) throw error("unknown constraint in the ItpMapper");
                return mapper->make_linear(it->second);
            }
        }
        return mapper->linear_term(k);
    }
    const Term_ *var_term(int v) const { return v == -1 ? nullptr : mapper->to_term(v); }
    // A fresh fake variable without a term (a tightening variable).
    int tight_var() { return mapper->new_termless_variable(); }
    int fake_var(const Term_ *t) { return mapper->get_fake_variable(t); }
    Status bb_status(const Term_ *atom) const
    {
        Status s = c->classify_atom(atom);
        if (s != Classifier::UNKNOWN) return s;
        s = c->classify(atom, false);
        if (s == Classifier::UNKNOWN) throw error("impossible to classify BB constraint in LaZInternalBBProof");
        return s;
    }
    // Whether a variable's term is over symbols both sides may use. A
    // B-local term is not: a summand of B's own variables may not guard an
    // interpolant.
    bool var_is_common(int v) const
    {
        const Term_ *t = var_term(v);
        if (!t) throw error("unknown variable in LA(Z) Equation");
        Status s = c->classify(t, false);
        return Classifier::is_A_colorable(s) && Classifier::is_B_colorable(s);
    }
};

// Saves the interpolator's walk state on entry and puts it back on exit, so
// that a computation started while another one is under way (a split that
// checks its halves, the cut reading of a branch-and-bound tree, the export
// of a proof) leaves the outer one's branch literals, tightening variables
// and side conditions as they were. The state is empty inside.
struct Interpolator::WalkScope {
    explicit WalkScope(Interpolator &i)
        : owner(i), classifier(i.classifier), tight_defs(std::move(i.tight_defs)),
          side_conditions(std::move(i.side_conditions)), bb_local_lits(std::move(i.bb_local_lits)),
          in_bb_proof(i.in_bb_proof)
    {
        i.tight_defs.clear();
        i.side_conditions.clear();
        i.bb_local_lits.clear();
        i.in_bb_proof = false;
    }
    ~WalkScope()
    {
        owner.classifier = classifier;
        owner.tight_defs = std::move(tight_defs);
        owner.side_conditions = std::move(side_conditions);
        owner.bb_local_lits = std::move(bb_local_lits);
        owner.in_bb_proof = in_bb_proof;
    }
    WalkScope(const WalkScope &) = delete;
    WalkScope &operator=(const WalkScope &) = delete;
    Interpolator &owner;
    itp::TheoryAtomClassifier *classifier;
    std::map<int, std::pair<QNumber, Sum>> tight_defs;
    std::vector<Sum> side_conditions;
    std::unordered_map<int, TheoryLit> bb_local_lits;
    bool in_bb_proof;
};

// The interpolant of an A-side sum that holds tightening variables: the
// disjunction, over every combination of their values, of the congruences
// saying each definition can reach its value and the inequality left.
const Term_ *eliminate_tight_vars(Interpolator::Ctx &ctx, const Sum &s);

} // namespace la
} // namespace trux
