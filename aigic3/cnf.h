// Incremental conversion of AIG cones into clauses. A converter remembers
// the SAT variable of every node it encoded (or was told about) and encodes
// only the part of a cone without variables, either by Tseitin definitions of
// multi-input ANDs (simple) or by covers of 4-input cuts (the default).
#pragma once

#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "aigic3/aig.h"

namespace grendal {

// Receiver of clauses; the SAT solvers derive from it.
class CnfSink {
public:
    virtual ~CnfSink() {}
    virtual int new_var() = 0;
    virtual bool add_clause(const std::vector<SatLit>& c) = 0;
    virtual void set_frozen(int var, bool b) = 0;
    bool add_clause(SatLit unit) {
        clause.clear();
        clause.push_back(unit);
        return add_clause(clause);
    }
    std::vector<SatLit> clause;
};

class CnfConv;

// The writer through which both encodings emit the definition of one node.
class CnfClauseSink {
public:
    explicit CnfClauseSink(CnfConv* c) : conv(c) {}
    void set_label(Aig node, int unused = 0);
    void begin_clause();
    void add_literal(Aig node, bool negated);
    void end_clause();
    void toplevel_literal(Aig node, bool negated);
    void update_relevant(Aig) {}
    bool has_var(Aig node) const;
    // Gives a leaf its variable while another node's definition is written.
    void label_leaf(Aig node);

    SatLit result = satLit_Undef;
    CnfConv* conv;
    Aig label = 0;
};

class CnfConv {
public:
    typedef CnfClauseSink ClauseSink;
    typedef std::unordered_set<int> VarSet;

    CnfConv(AigManager* mgr, CnfSink* sink, bool simple = false, bool freeze = false,
            bool relevance = false);
    ~CnfConv();
    CnfConv(const CnfConv&) = delete;
    CnfConv& operator=(const CnfConv&) = delete;

    SatLit clausify(Aig a);
    SatLit lookup(Aig a);
    void set_label(Aig a, int var);
    const VarSet& relevant(Aig a) const;
    void gc();
    void set_cnfdata(AigManager::CnfData d);
    AigManager::CnfData get_cnfdata() const { return cnfdata; }
    CnfSink* get_sink() const { return sink; }

    AigManager* mgr;
    CnfSink* sink;
    AigManager::CnfData cnfdata;
    bool simple;
    bool freeze;
    bool relevance;
    bool owns_cnfdata;
    AigIdMap<int> varmap;
    std::unordered_map<Aig, VarSet> relevant_vars;
    std::vector<SatLit> clause_buf;

private:
    void simple_encode(Aig a, ClauseSink& cs);
    void write_and(Aig n, ClauseSink& cs);
};

}  // namespace grendal
