// Explanations for the conflict analysis of the interval search: a set of
// bounds that hold on the trail and that, with a constraint, imply the
// bound being resolved (or make the constraint fail, for the conflict
// itself). Without generalisation they are the current bounds of the
// constraint's terms (the search keeps bounds of operation terms on its
// trail as well as of leaves); with generalisation they are weakened first, each candidate
// being accepted only when interval propagation of the constraint alone
// still reproduces the conflict.
#pragma once

#include "smt/fp/fpicdomain.h"
#include "smt/fp/fpicheuristics.h"
#include "smt/fp/fpicp.h"

#include <cstdint>
#include <deque>
#include <vector>

namespace trux {

class Logger;
class TerminationTest;

namespace fp {
namespace utils {

// The arithmetic midpoint of two values of one format (rounded down);
// the packed midpoint when an end is NaN.
IEEEFloat pick_mid_avg(IEEEFloat a, IEEEFloat b);
// The midpoint of the packed positions of x and y.
IEEEFloat pick_mid_packed(const IEEEFloat &x, const IEEEFloat &y);

} // namespace utils

// The leaves of the interval search: variables and the terms whose value
// propagation treats as opaque.
bool is_leaf_symbol(TermManager *mgr, const Term_ *t);

// The bound that holds exactly where b does not.
FpBoundElement negate_bound(const FpBoundElement &b);

class FpIntervalAbductionManager {
public:
    struct stats {
        uint64_t calls = 0;
        uint64_t search_attempts = 0;
        uint64_t search_generalizations = 0;
        uint64_t syntactic_generalizations = 0;
        double time = 0;
    };

    FpIntervalAbductionManager(Logger *logger, FpIntervalDomain &domain, int level, bool proof, bool cheap,
                               int limit, bool unfair);

    void set_stats(stats &s) { stats_ = &s; }
    void set_termination_test(const TerminationTest *t) { stop = t; }
    void set_rounding_value(const Term_ *t, IEEEFloat::rounding_mode m) { icp.set_rounding_value(t, m); }
    void abduce(FpIntervalChoiceHeuristic &heuristic, FpBoundsTrail &trail, uint64_t pos,
                const FpBoundElement *const &bound, const FpConstraint &constraint, bool proof_mode,
                std::vector<const FpBoundElement *> &out);
    void generalize(FpIntervalChoiceHeuristic &heuristic, bool proof_mode);
    const hsh::HashSet<const Term_ *> &get_dependencies(const FpConstraint *c);
    void push_bound(FpValueElement &values, const FpBoundElement &b);
    bool debug_is_conflict(const std::vector<FpIntervalSearchFrame> &frames, FpValueElement &values);
    bool debug_is_generalization(const std::vector<FpIntervalSearchFrame> &frames, const FpValueElement &values) const;

private:
    void generalize_syntactically();
    void generalize_with_search(FpIntervalChoiceHeuristic &heuristic, bool proof_mode);
    void try_relaxing(FpValueElement &values, std::vector<FpIntervalSearchFrame> &frames, size_t k);
    // One conflict test: pushes the bounds of every frame but skip (all
    // when skip is the frame count) and undoes them afterwards.
    bool conflict_test(FpValueElement &values, const std::vector<FpIntervalSearchFrame> &frames, size_t skip);
    void undo(FpValueElement &values);

    Logger *logger;
    FpIntervalDomain *domain;
    TermManager *tm;
    int generalize_level;
    bool generalize_in_proofs;
    int icp_rounds = 1;
    bool cheap_search;
    int generalization_limit;
    bool unfair;
    FpIcp icp;
    hsh::HashMap<const Term_ *, hsh::HashSet<const Term_ *>> dep_cache;
    hsh::HashSet<const Term_ *> bound_terms;
    FpValueElement saved_intervals;
    const FpConstraint *constraint = nullptr;
    const FpBoundElement *bound = nullptr;
    std::vector<const Term_ *> change_trail;
    stats *stats_;
    stats own_stats;
    const TerminationTest *stop = nullptr;
};

} // namespace fp
} // namespace trux
