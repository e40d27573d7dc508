// Invariant certificate checker over the model the invariant was stated for.
#include "aigic3/proof.h"

#include <memory>

#include "aigic3/cnf.h"
#include "aigic3/model.h"
#include "aigic3/opts.h"
#include "aigic3/satsolver.h"
#include "aigic3/seqsimpl.h"

namespace grendal {

namespace {

Aig clauses_to_aig(AigManager& m, const std::vector<std::vector<Aig>>& inv, const AigMap* rename) {
    Aig b = m.aig_true();
    for (const auto& c : inv) {
        Aig d = m.aig_false();
        for (Aig l : c) {
            Aig x = l;
            if (rename) x = rename->at(AigManager::node(l)) ^ (l & 1);
            d = AigManager::aig_not(m.aig_and(AigManager::aig_not(d), AigManager::aig_not(x)));
        }
        b = m.aig_and(b, d);
    }
    return b;
}

// True when the conjunction of the literals is satisfiable.
bool satisfiable(const Options& opts, AigManager& m, const std::vector<Aig>& conj, uint64_t& calls) {
    ++calls;
    SatSolverFactory* f = SatSolverFactory::get(opts.solver);
    if (!f) f = SatSolverFactory::get("zsat");
    std::unique_ptr<SatSolver> s(f->new_satsolver(false));
    CnfConv conv(&m, s.get(), opts.cnf_algo);
    std::vector<SatLit> as;
    for (Aig a : conj) as.push_back(conv.clausify(a));
    return s->solve(as);
}

}  // namespace

void InvarProofChecker::check(const Options& opts, Model& model, size_t prop,
                              const std::vector<std::vector<Aig>>& inv) {
    double time = 0;
    uint64_t calls = 0;
    struct Record {
        InvarProofChecker* c;
        double& time;
        uint64_t& calls;
        ~Record() {
            c->stats.clear();
            add_stat(c->stats, "cert_check_sat_calls", calls);
            add_stat(c->stats, "cert_check_time", time);
        }
    } record{this, time, calls};
    TimeKeeper tk(time);
    // Work on a copy, so the relation nodes stay out of the caller's model.
    Model work;
    model.copy_to(work);
    AigManager& m = work.aigmgr();
    AigMap cur;
    for (Aig v : work.inputs()) cur[AigManager::node(model.aigmgr().aig_var(AigManager::var_index(v)))] = v;
    for (Aig v : work.statevars()) cur[AigManager::node(model.aigmgr().aig_var(AigManager::var_index(v)))] = v;
    for (const auto& c : inv)
        for (Aig l : c)
            if (!cur.count(AigManager::node(l)))
                throw invalid("invariant literal outside the model's inputs and latches");
    Aig I = clauses_to_aig(m, inv, &cur);
    Aig C = work.constraint();
    Aig P = work.properties().at(prop).aig;
    // Next-state copies of the invariant and the constraint.
    AigMap nxt;
    for (Aig l : work.statevars()) nxt[AigManager::node(l)] = work.next(l);
    for (Aig v : work.inputs()) nxt[AigManager::node(v)] = work.new_var();
    Aig In = m.apply_subst(I, nxt);
    AigMap nxt2 = nxt;
    Aig Cn = m.apply_subst(C, nxt2);
    Aig init = work.init_relation();
    Aig trans = work.trans_relation();
    if (satisfiable(opts, m, {init, C, AigManager::aig_not(I)}, calls))
        throw invalid("invariant does not contain the initial states");
    if (satisfiable(opts, m, {I, C, trans, Cn, AigManager::aig_not(In)}, calls))
        throw invalid("invariant is not inductive");
    if (satisfiable(opts, m, {I, C, AigManager::aig_not(P)}, calls))
        throw invalid("invariant does not imply the property");
}

void InvarProofChecker::dump_smt2(std::ostream&, const Options&, Model&, size_t,
                                  const std::vector<std::vector<Aig>>&) {
    throw std::runtime_error("SMT-LIB2 certificate dumps are not available");
}

}  // namespace grendal
