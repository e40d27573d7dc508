// The sequential circuit every engine works on: inputs, latches with initial
// values and next-state functions, one invariant constraint and a list of
// properties, all literals of one AIG store owned by the model. Each latch
// has a separate next-state variable for writing transition relations.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "aigic3/aig.h"

struct aiger;

namespace grendal {

class Options;

class Property {
public:
    enum kind { INVARIANT = 0, LIVENESS = 1 };
    typedef std::vector<std::pair<Aig, Aig>> FairnessList;  // (signal, monitor latch or 0)
    typedef std::vector<std::vector<Aig>> Steps;

    Property(Aig p, enum kind k) : aig(p), kind(k) {}
    Property(const Property& o);
    Property& operator=(const Property& o);
    ~Property();

    void set_fairness(const FairnessList& pairs);
    void set_witness(const Steps& steps);

    Aig aig;
    enum kind kind;
    Steps* witness = nullptr;
    FairnessList* fairness = nullptr;
};

class Model {
public:
    explicit Model(Options* opts = nullptr);
    ~Model();
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    AigManager* aig_manager_ptr() const { return aig_manager; }
    AigManager& aigmgr() { return *aig_manager; }
    Options* get_options() const { return options; }

    const std::vector<Aig>& inputs() const { return input_vars; }
    const std::vector<Aig>& statevars() const { return state_vars; }
    const std::vector<Property>& properties() const { return props; }
    std::vector<Property>& properties() { return props; }
    Aig constraint() const { return constraint_lit; }
    bool is_statevar(Aig v) const { return cur2next.count(v) != 0; }
    bool is_inputvar(Aig v) const { return input_set.count(v) != 0; }
    bool is_nextstatevar(Aig v) const { return next2cur.count(v) != 0; }
    Aig init_value(Aig l) const;
    Aig next_value(Aig l) const;
    Aig next(Aig l) const;
    Aig cur(Aig n) const;
    Aig init_formula(Aig l);
    Aig init_relation();
    Aig trans_relation();
    Aig prop_formula(size_t i);

    void add_aiger_input(Aig v);
    void add_aiger_latch(Aig l, Aig init, Aig next);
    void add_aiger_constraint(Aig c);
    void set_aiger_constraint(Aig c);
    void add_aiger_property(Aig p, enum Property::kind k);
    Aig multi_fairness_degeneralisation(Property::FairnessList& pairs, int encoding);

    // Loads a record into an empty model; false when aiger_check rejects it.
    bool init_from_aiger(aiger* record);
    bool init_from_aiger(const char* file_name);

    void copy_to(Model& target) const;
    void transfer_to(Model& target);
    void to_aiger(std::ostream& out) const;
    void debug_dump_aiger() const;
    void debug_dump(bool short_dump) const;

    // A fresh AIG variable with the next free index.
    Aig new_var() { return aig_manager->aig_var(next_var_index++); }

private:
    Aig equiv(Aig a, Aig b);

    AigManager* aig_manager;
    Options* options;
    std::vector<Aig> input_vars;
    std::vector<Aig> state_vars;
    std::vector<Property> props;
    std::unordered_map<Aig, std::pair<Aig, Aig>> latch_info;
    std::unordered_map<Aig, Aig> cur2next;
    std::unordered_map<Aig, Aig> next2cur;
    std::unordered_set<Aig> input_set;
    Aig constraint_lit;

public:
    // Whoever creates a fresh variable takes next_var_index and increases
    // it; aiger_maxvar is the maximal index of the record the model was
    // loaded from (0 for a model not loaded from one).
    int32_t next_var_index = 0;
    int32_t aiger_maxvar = 0;
};

}  // namespace grendal
