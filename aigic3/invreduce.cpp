/*
 * Drops the clauses a proof can do without. reduce moves the literals into the model's manager and
 * fills next_subst, then passes a set of clause indices from initial through nec to feas; the last
 * two start from the set they are given and only add to it. The clauses themselves are moved once
 * all three passes have succeeded, so an index means the same clause throughout. A pass returns
 * false when a solver answer contradicts what an inductive invariant must satisfy, and reduce then
 * keeps the list at its full length.
 */
#include "aigic3/invreduce.h"

#include <algorithm>
#include <iostream>
#include <memory>

#include "aigic3/card.h"
#include "aigic3/cnf.h"
#include "aigic3/ic3.h"
#include "aigic3/ic3helpers.h"
#include "aigic3/model.h"
#include "aigic3/opts.h"

namespace grendal {

namespace {

// Trims the core of the last unsatisfiable query by re-solving under its
// own literals in a shuffled order until it stops shrinking.
void mus(SatSolver& s, SatLitSet& core) {
    // The last query must have been unsatisfiable. Core literals are negated assumptions, so -l
    // gives back the assumption to solve under. Sizes 5, 3, 3 end the loop at the second 3; a
    // single literal ends it at once, an empty core after one more solve. The fixed seed makes the
    // shuffles repeatable.
    uint64_t rng = 42;
    std::vector<SatLit> L;
    for (;;) {
        core.clear();
        s.get_unsat_core(core);
        if (core.size() == 1) return;
        L.clear();
        for (SatLit l : core) L.push_back(-l);
        random_shuffle(L, rng);
        s.solve(L);
        core.clear();
        s.get_unsat_core(core);
        if (L.size() == core.size()) return;
    }
}

std::string clause_text(AigManager& m, const std::vector<Aig>& c) {
    std::string r = "found:";
    for (Aig l : c) r += " " + m.aig2str(l);
    return r;
}

}  // namespace

InvariantReducer::InvariantReducer(const Options& opts, Model* m, const RLiveData* rl)
    : options(opts), model(m), rlive(rl), verbosity(opts.verb) {
    // A null factory is accepted here; reduce throws for it once the property is of a kind it
    // handles.
    solver_factory = SatSolverFactory::get(opts.solver);
}

Stats InvariantReducer::get_stats() const {
    Stats s;
    add_stat(s, "invariant_reduction_time", reduction_time);
    add_stat(s, "invariant_orig_size", orig_size);
    add_stat(s, "invariant_reduced_size", reduced_size);
    return s;
}

// Moves a one step on by putting model->next(x) in place of each state variable x. The
// substitution is filled by reduce, so a pass called on its own depends on an earlier reduce for
// it.
Aig InvariantReducer::next(Aig a) { return model->aigmgr().apply_subst(a, next_subst); }

// Builds the disjunction from AND and NOT: acc OR l is NOT(NOT acc AND NOT l). An empty clause
// gives false.
Aig InvariantReducer::clause_aig(const std::vector<Aig>& c) {
    AigManager& m = model->aigmgr();
    Aig acc = m.aig_false();
    for (Aig l : c) acc = AigManager::aig_not(m.aig_and(AigManager::aig_not(acc), AigManager::aig_not(l)));
    return acc;
}

void InvariantReducer::add_unit(CnfConv& conv, SatSolver& s, Aig a) { s.add_clause(conv.clausify(a)); }

bool InvariantReducer::reduce(int prop, Clauses& clauses) {
    reduction_time = 0;
    orig_size = reduced_size = 0;
    double start = get_cpu_time_sec();
    bool result = false;
    const Property& P = model->properties()[(size_t)prop];
    if (P.kind == Property::INVARIANT || rlive) {
        if (!solver_factory) throw Prover::error("unknown solver `" + options.solver + "'");
        AigManager& m = model->aigmgr();
        // The literals are rebuilt from their variable index in this model's manager, with l & 1
        // carrying the sign over. This happens before the passes, so it stays done even when
        // reduce returns false.
        for (auto& c : clauses)
            for (Aig& l : c) l = m.aig_var(AigManager::var_index(l)) ^ (l & 1);
        next_subst.clear();
        for (Aig l : model->statevars()) next_subst[l] = model->next(l);
        if (verbosity > 0)
            std::cout << "trying to reduce inductive invariant with " << clauses.size() << " clauses" << std::endl;
        IndexSet n0, n1;
        result = initial(prop, clauses, n0);
        if (result && verbosity > 0) std::cout << "found " << n0.size() << " initial necessary clauses" << std::endl;
        if (result) result = nec(clauses, n0, n1);
        if (result && verbosity > 0) std::cout << "found " << n1.size() << " necessary clauses" << std::endl;
        // n0 serves again as the output set: feas overwrites it with n1 before adding to it.
        if (result) result = feas(clauses, n1, n0);
        if (result && verbosity > 0) std::cout << "reduced to " << n0.size() << " clauses" << std::endl;
        // The sizes are set on success alone; after a failed reduction the statistics report 0 for
        // both. The kept clauses stay in their old order.
        if (result) {
            orig_size = (int)clauses.size();
            Clauses kept;
            for (size_t i = 0; i < clauses.size(); ++i)
                if (n0.count(i)) kept.push_back(std::move(clauses[i]));
            clauses.swap(kept);
            reduced_size = (int)clauses.size();
        }
    }
    reduction_time = std::max(0.0, get_cpu_time_sec() - start);
    return result;
}

bool InvariantReducer::initial(int prop, const Clauses& clauses, IndexSet& necessary) {
    std::unique_ptr<SatSolver> s(solver_factory->new_satsolver(false));
    CnfConv conv(model->aig_manager_ptr(), s.get(), options.cnf_algo, false, false);
    AigManager& m = model->aigmgr();
    // The clauses must imply the property as the certificate states it:
    // where the constraint holds. Asking for the property literal alone
    // refuses the invariant of every proof that needs the constraint, and
    // the proof loses its witness: with "-reduce-inv", a proved constrained
    // model whose property !y holds only under the constraint !y ends in
    // "error computing witness" (test PropertyIsNeededOnlyUnderTheConstraint;
    // the constrained circuits of ReducedInvariantsStayCertified).
    Aig p = model->prop_formula((size_t)prop);
    if (verbosity > 1)
        std::cout << "discovering initial necessary clauses from prop: " << m.aig2str(p) << std::endl;
    // The query looks for a state that breaks the property although the clauses hold, so an
    // unsatisfiable answer means they imply it.
    add_unit(conv, *s, AigManager::aig_not(p));
    if (rlive) {
        add_unit(conv, *s, model->trans_relation());
        add_unit(conv, *s, AigManager::aig_not(next(rlive->shoals)));
    }
    std::vector<SatLit> assumptions, c;
    for (const auto& cl : clauses) {
        // Each clause is added as (-a OR clause) and switched on by assuming a. If the core comes
        // back as the single literal -a of the second clause, only index 1 is necessary. If the
        // negated property is unsatisfiable by itself, the core is empty and the whole reduction
        // ends with no clauses.
        SatLit a = s->new_var();
        c.clear();
        c.push_back(-a);
        for (Aig l : cl) c.push_back(conv.clausify(l));
        s->add_clause(c);
        assumptions.push_back(a);
    }
    if (s->solve(assumptions)) return false;
    SatLitSet core;
    mus(*s, core);
    for (size_t i = 0; i < clauses.size(); ++i)
        if (core.count(-assumptions[i])) {
            necessary.insert(i);
            if (verbosity > 1) std::cout << clause_text(m, clauses[i]) << std::endl;
        }
    return true;
}

bool InvariantReducer::nec(const Clauses& clauses, const IndexSet& in, IndexSet& out) {
    std::unique_ptr<SatSolver> s(solver_factory->new_satsolver(false));
    CnfConv conv(model->aig_manager_ptr(), s.get(), options.cnf_algo, false, false);
    AigManager& m = model->aigmgr();
    // The selectors take variable indices from the model's next free one upwards, counted in a
    // local copy.
    int32_t v = model->next_var_index;
    std::vector<Aig> negsel;
    std::vector<int64_t> owner(clauses.size(), -1);  // clause -> index into negsel
    std::vector<SatLit> c;
    for (size_t i = 0; i < clauses.size(); ++i) {
        if (in.count(i)) {
            c.clear();
            for (Aig l : clauses[i]) c.push_back(conv.clausify(l));
            s->add_clause(c);
        } else {
            Aig g = m.aig_var(v++);
            conv.clausify(g);
            Aig ci = clause_aig(clauses[i]);
            // eq says g holds exactly when the clause does. An implication would not do: a model
            // could then make g false while the clause is true, and the clause would be taken for
            // a violated one.
            Aig eq = AigManager::aig_not(m.aig_and(AigManager::aig_not(m.aig_and(g, ci)),
                                                   AigManager::aig_not(m.aig_and(AigManager::aig_not(g),
                                                                                 AigManager::aig_not(ci)))));
            add_unit(conv, *s, eq);
            owner[i] = (int64_t)negsel.size();
            negsel.push_back(AigManager::aig_not(g));
        }
    }
    // With at most one outside clause false, a step that breaks clause k puts the blame on that
    // one clause. If two could be false at once, neither would be shown to be necessary.
    add_unit(conv, *s, make_atmost(*model, negsel, 1, false));
    add_unit(conv, *s, model->trans_relation());
    if (rlive) {
        add_unit(conv, *s, AigManager::aig_not(rlive->shoals));
        add_unit(conv, *s, AigManager::aig_not(next(rlive->shoals)));
    }
    out = in;
    IndexSet W = in;
    std::vector<SatLit> A;
    if (verbosity > 1) std::cout << "applying NEC" << std::endl;
    while (!W.empty()) {
        uint64_t k = *W.begin();
        W.erase(W.begin());
        s->push();
        // Asks for a step after which clause k is false. The push keeps this goal apart from the
        // lasting clauses, while A is kept from one k to the next.
        add_unit(conv, *s, AigManager::aig_not(next(clause_aig(clauses[k]))));
        for (;;) {
            if (!s->solve(A)) {
                s->pop();
                break;
            }
            size_t found = clauses.size();
            for (size_t i = 0; i < clauses.size(); ++i) {
                if (owner[i] < 0) continue;
                SatLit sl = conv.lookup(negsel[(size_t)owner[i]]);
                if (s->get_model_value(sl) == satValue_True) {
                    found = i;
                    // -sl is the selector itself, so the found clause is enforced in later queries
                    // and cannot be found twice. Each index therefore enters W at most once, which
                    // bounds both loops.
                    A.push_back(-sl);
                    break;
                }
            }
            // The model satisfies all clauses and still steps to a state that breaks clause k, so
            // the set given was not inductive.
            if (found == clauses.size()) {
                if (verbosity) std::cout << "ERROR: no necessary clause found!" << std::endl;
                return false;
            }
            out.insert(found);
            W.insert(found);
            if (verbosity > 1) std::cout << clause_text(m, clauses[found]) << std::endl;
        }
    }
    return true;
}

bool InvariantReducer::feas(const Clauses& clauses, const IndexSet& in, IndexSet& out) {
    std::unique_ptr<SatSolver> s(solver_factory->new_satsolver(false));
    CnfConv conv(model->aig_manager_ptr(), s.get(), options.cnf_algo, false, false);
    AigManager& m = model->aigmgr();
    out = in;
    IndexSet W = in;
    add_unit(conv, *s, model->trans_relation());
    if (rlive) {
        add_unit(conv, *s, AigManager::aig_not(rlive->shoals));
        add_unit(conv, *s, AigManager::aig_not(next(rlive->shoals)));
    }
    std::vector<SatLit> act(clauses.size(), satLit_Undef), c;
    for (size_t i = 0; i < clauses.size(); ++i) {
        c.clear();
        for (Aig l : clauses[i]) c.push_back(conv.clausify(l));
        // Clauses already in the set are asserted for good; the others hold only while their
        // selector is assumed.
        if (!out.count(i)) {
            act[i] = s->new_var();
            c.push_back(-act[i]);
        }
        s->add_clause(c);
    }
    std::vector<SatLit> A;
    SatLitSet core;
    while (!W.empty()) {
        // d becomes the OR of the negated next-state clauses of W, so one query covers the whole
        // batch: can a step break at least one of them?
        Aig d = m.aig_false();
        for (size_t i = 0; i < clauses.size(); ++i)
            if (W.count(i))
                d = AigManager::aig_not(m.aig_and(AigManager::aig_not(d), next(clause_aig(clauses[i]))));
        s->push();
        add_unit(conv, *s, d);
        A.clear();
        for (size_t i = 0; i < clauses.size(); ++i)
            if (!out.count(i)) A.push_back(act[i]);
        if (s->solve(A)) {
            if (verbosity) std::cout << "ERROR: unexpected sat in feas" << std::endl;
            return false;
        }
        // The core must be read and trimmed before the pop, because it depends on d.
        mus(*s, core);
        s->pop();
        W.clear();
        for (size_t i = 0; i < clauses.size(); ++i)
            if (act[i] != satLit_Undef && !out.count(i) && core.count(-act[i])) {
                out.insert(i);
                // Added after the pop, the unit clause lasts for the later rounds. The new clauses
                // form the next batch, since they too must survive a step. When a core brings in
                // nothing new, W is empty and every batch has been shown to be preserved by
                // clauses now in out.
                s->add_clause(act[i]);
                W.insert(i);
            }
    }
    return true;
}

}  // namespace grendal
