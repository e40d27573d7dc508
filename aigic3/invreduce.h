// Reduction of an inductive invariant to a subset of its clauses that is
// still inductive relative to the transition relation and still implies the
// property. Three passes, each over a fresh SAT solver with clause selectors:
// the clauses that imply the property (initial), the clauses that those need
// to be preserved by a step (nec), and then clauses added until the set is
// inductive (feas). With repeated-reachability data every query is limited
// to states outside the shoals found so far.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "aigic3/aig.h"
#include "aigic3/miscutils.h"
#include "aigic3/satsolver.h"

namespace grendal {

class Options;
class Model;
struct RLiveData;

class InvariantReducer {
public:
    typedef std::vector<std::vector<Aig>> Clauses;
    typedef std::unordered_set<uint64_t> IndexSet;

    InvariantReducer(const Options& opts, Model* model, const RLiveData* rlive);

    // Rewrites the list in place; true when it was reduced (possibly to the
    // same length).
    bool reduce(int prop, Clauses& clauses);
    Stats get_stats() const;

    bool initial(int prop, const Clauses& clauses, IndexSet& necessary);
    bool nec(const Clauses& clauses, const IndexSet& in, IndexSet& out);
    bool feas(const Clauses& clauses, const IndexSet& in, IndexSet& out);
    Aig next(Aig a);

private:
    Aig clause_aig(const std::vector<Aig>& c);
    void add_unit(CnfConv& conv, SatSolver& s, Aig a);

    const Options& options;
    Model* model;
    SatSolverFactory* solver_factory;
    AigMap next_subst;
    const RLiveData* rlive;
    int verbosity;
    double reduction_time = 0;
    int orig_size = 0;
    int reduced_size = 0;
};

}  // namespace grendal
