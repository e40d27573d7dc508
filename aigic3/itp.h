// The interpolation layer shared by the interpolation engines.
//
// ItpUnroll: a relational unrolling; every step has its own copy of each
// latch and input, and the transition relation at step k links the step-k
// copies to the latch copies of step k + 1. `base` maps an expression over
// copies back onto the model's variables.
//
// ItpManager: formulas of one AIG store loaded into one proof-producing SAT
// solver in numbered clause groups. After an unsatisfiable solve, the
// refutation becomes a Craig interpolant (the strong labelling: shared literals count as B) whose B side is
// a list of groups: a proof leaf is a B clause when all its variables occur
// in those groups. AIG variables get one SAT variable shared by all groups;
// gate variables belong to one group's converter alone.
#pragma once

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "aigic3/aig.h"
#include "aigic3/cnf.h"
#include "aigic3/satsolver.h"
#include "aigic3/unroll.h"

namespace grendal {

class Model;

class ItpUnroll : public ModelUnroll {
public:
    explicit ItpUnroll(Model* model);
    ItpUnroll(const ItpUnroll&) = delete;
    ItpUnroll& operator=(const ItpUnroll&) = delete;

    // The relational copy: latches and inputs of every step are variables of
    // their own (this hides the functional unrolling of the base).
    Aig unroll(Aig e, int k);
    Aig base(Aig e);
    // Debugging checks by a SAT solver of their own, true when they hold:
    // base of the copy of e at step k is e again; the copies of e at steps
    // j and k agree once the copies of the variables of e's cone at the two
    // steps are equated. The engines do not call them.
    bool debug_check_base(Aig e, int k);
    bool debug_check_unroll(Aig e, int j, int k);
    AigManager& own() { return own_mgr; }
    Model* get_model() const { return model; }

private:
    AigIdMap<Aig> map_back;
    std::vector<Aig> nstack;
};

class ItpSatSolver;

// One conversion into a group, kept to be written again into other groups
// over other leaves: the leaves of the converted cone in order, then the
// writes of the conversion (0: a new gate variable; 2 n l1 .. ln: a
// clause), literals numbered by template variable: 1 .. L the leaves, L + 1
// the group's constant, then the gate variables in the order they came.
struct ItpTemplate {
    std::vector<Aig> leaves;
    std::vector<int32_t> ops;
    SatLit result = 0;
    bool valid = false;
};

class ItpManager {
public:
    ItpManager(AigManager* mgr, SatSolver* solver, bool cnf_flag);
    ~ItpManager();
    ItpManager(const ItpManager&) = delete;
    ItpManager& operator=(const ItpManager&) = delete;

    int new_group();
    SatLit clausify(Aig a, int group);
    // clausify into a group that holds no gate of a's cone yet, kept in t
    // (left invalid when the conversion wrote a variable it cannot number).
    SatLit clausify_recorded(Aig a, int group, ItpTemplate& t);
    // The kept conversion written into a group with leaves[k] in place of
    // t.leaves[k]: the CNF of the formula with the leaves substituted, with
    // gate variables of the group's own (its converter does not learn the
    // gates, which a later conversion into the group encodes again).
    SatLit clausify_replayed(const ItpTemplate& t, const std::vector<Aig>& leaves, int group);
    SatLit lookup(Aig a, int group);
    void set_group(int var, int group);
    bool solve(const std::vector<SatLit>& assumptions);
    Aig interpolant(uint64_t root, const std::vector<int>& b_groups);
    Aig interpolant_base(uint64_t root, const std::vector<int>& b_groups, ItpUnroll* unroll);
    void gc();
    int num_groups() const { return (int)convs.size(); }
    // With a log given, every variable that joins a group from then on is
    // appended to it as (variable, group), in the order they join; the
    // caller reads and empties it (nullptr: no log, the default).
    void set_member_log(std::vector<std::pair<int, int>>* log) { member_log = log; }
    SatSolver* get_solver() const { return solver; }

    // Asserts a literal as part of a group: through a fresh variable of the
    // group, so that the unit never counts as a clause of another side even
    // when its variable is shared.
    void assert_in_group(SatLit lit, int group);

private:
    void add_vars(Aig a, int group, std::vector<Aig>* leaves = nullptr);
    int leaf_var(Aig n, int group);
    void setup_groups_mask(const std::vector<int>& groups);
    // Reads the mask, which must have been set up for the same groups.
    bool in_groups(SatLit l, const std::vector<int>& groups) const;
    Aig getvar(SatLit l, ItpUnroll* unroll);

    AigManager* mgr;
    SatSolver* solver;
    bool cnf_flag;
    AigIdMap<int> node_var;
    std::unordered_map<int, Aig> var_node;
    std::vector<Aig> cone_stack;
    std::vector<CnfConv*> convs;
    std::vector<std::unordered_set<int>*> group_vars;
    std::vector<ItpSatSolver*> sinks;
    std::unordered_set<Aig> visited;
    std::vector<bool> mask;
    std::vector<std::pair<int, int>>* member_log = nullptr;
    std::vector<SatLit> replay_vars, replay_clause;
    int max_var = 0;
};

}  // namespace grendal
