// The simplifying solver: the CDCL solver plus preprocessing of the problem
// clauses by backward subsumption, self-subsuming resolution, optional
// asymmetric branching and bounded variable elimination. Eliminated clauses are recorded so that a model can be extended
// to the eliminated variables.
//
// Simplification state:   on --(eliminate(true) / solve_(_, true))--> off
// While on, problem clauses carry abstraction words, occurrence lists are
// kept, satisfied problem clauses stay, and released variables are never
// reused. Frozen variables (and assumption variables during a solve) are
// never eliminated.
#pragma once

#include "sat/zsat/Solver.h"

namespace Zsat {

class SimpSolver : public Solver {
public:
    SimpSolver();
    ~SimpSolver() override;

    Var newVar(lbool upol = l_Undef, bool dvar = true);
    void releaseVar(Lit l);
    bool addClause_(vec<Lit>& ps);
    bool addClause(const vec<Lit>& ps) { ps.copyTo(add_buffer); return addClause_(add_buffer); }
    bool addClause(Lit p) { add_buffer.clear(); add_buffer.push(p); return addClause_(add_buffer); }
    bool addClause(Lit p, Lit q) { add_buffer.clear(); add_buffer.push(p); add_buffer.push(q); return addClause_(add_buffer); }
    bool addClause(Lit p, Lit q, Lit r) {
        add_buffer.clear(); add_buffer.push(p); add_buffer.push(q); add_buffer.push(r);
        return addClause_(add_buffer);
    }
    bool substitute(Var v, Lit x);

    // Variables that callers will mention again must be frozen.
    void setFrozen(Var v, bool b) {
        frozen[v] = (char)b;
        if (use_simplification && !b) updateElimHeap(v);
    }
    bool isEliminated(Var v) const { return eliminated[v]; }

    bool eliminate(bool turn_off_elim = false);
    lbool solve_(bool do_simp = true, bool turn_off_simp = false);

    // The input-side add buffer, for the function interface.
    vec<Lit>& addBuffer() { return add_buffer; }

    void garbageCollect() override;

    // Mode of operation.
    int grow;
    int clause_lim;
    int subsumption_lim;
    double simp_garbage_frac;
    bool use_asymm;
    bool use_rcheck;
    bool use_elim;
    bool extend_model = true;

    // Statistics.
    int merges = 0;
    int asymm_lits = 0;
    int eliminated_vars = 0;

protected:
    struct ElimLt {
        const vec<int>& n_occ;
        explicit ElimLt(const vec<int>& no) : n_occ(no) {}
        uint64_t cost(Var x) const { return (uint64_t)n_occ[toInt(mkLit(x))] * (uint64_t)n_occ[toInt(~mkLit(x))]; }
        bool operator()(Var x, Var y) const { return cost(x) < cost(y); }
    };

    struct ClauseDeleted {
        const ClauseAllocator& ca;
        explicit ClauseDeleted(const ClauseAllocator& c) : ca(c) {}
        bool operator()(const CRef& cr) const { return ca[cr].mark() == 1; }
    };

    bool use_simplification = true;
    Var max_simp_var = 0;
    vec<uint32_t> elim_clauses;
    vec<char> touched;
    OccLists<Var, vec<CRef>, ClauseDeleted> occurs;
    vec<int> n_occ;
    Heap<ElimLt> elim_heap;
    Queue<CRef> subsumption_queue;
    vec<char> frozen;
    vec<char> eliminated;
    int bwdsub_assigns = 0;
    int n_touched = 0;
    CRef unit_probe;

    // Scratch for merges during elimination.
    vec<Lit> resolvent;
    vec<CRef> pos;
    vec<CRef> neg;

    void updateElimHeap(Var v) {
        if (elim_heap.inHeap(v) || (!frozen[v] && !isEliminated(v) && value(v) == l_Undef)) elim_heap.update(v);
    }
    void gatherTouchedClauses();
    bool merge(const Clause& _ps, const Clause& _qs, Var v, vec<Lit>& out_clause);
    bool merge(const Clause& _ps, const Clause& _qs, Var v, int& size);
    bool backwardSubsumptionCheck(bool verbose = false);
    bool eliminateVar(Var v);
    void extendModel();

    void removeClause(CRef cr);
    bool strengthenClause(CRef cr, Lit l);
    bool implied(const vec<Lit>& c);
    bool asymm(Var v, CRef cr);
    bool asymmVar(Var v);
    void relocAll(ClauseAllocator& to);
};

}  // namespace Zsat
