// Abstract conflict-driven clause learning: a CDCL search whose
// assignments are elements of an abstract domain, whose propagation is a
// deduction manager over the domain's constraints, and whose learnt
// clauses are disjunctions of domain elements.
//
// The engine owns the trail positions (reasons, decision levels, the
// propagation head), conflict analysis by first unique implication point
// over generalised explanations, learning, backjumping, restarts and the
// reference-counted proof tree of every constraint. What an element means
// and how it narrows the trail is the traits' business:
//
//   Element, Domain, Constraint, Trail, DeductionManager,
//   ConstraintDepManager, DecisionHeuristic, AbductionManager,
//   ChoiceHeuristic, ProofManager   the collaborator types;
//   push(trail, e) -> bool          appends e, true when it tightened;
//   pop(trail)                      undoes and removes the last element;
//   size(trail), at(trail, p), set_at(trail, p, e);
//   key(e)                          a word identifying e's term and side
//                                   (entailment between elements of one
//                                   key is monotone along the trail);
//   copy(domain, e), negate(domain, e), asserting(domain, learnt);
//   deps(cdeps, e)                  the constraints to wake for e, or null;
//   set_root_size(choice, n)        the trail size at decision level 0;
//   print(out, e), print(out, c).
//
// The engine lives for one search: constraints are added, the search runs
// once, the owner reads the result and destroys the engine.
#pragma once

#include "base/ScopeGuard.h"
#include "smt/dpll/proof.h"
#include "smt/utils/exception.h"
#include "smt/utils/hashtable.h"
#include "smt/utils/logger.h"
#include "smt/utils/terminationtest.h"

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>
#include "base/Sort.h"

namespace trux {
namespace acdcl {

template <class Traits>
class Acdcl {
public:
    using Element = typename Traits::Element;
    using Domain = typename Traits::Domain;
    using Constraint = typename Traits::Constraint;
    using Trail = typename Traits::Trail;
    using DeductionManager = typename Traits::DeductionManager;
    using ConstraintDepManager = typename Traits::ConstraintDepManager;
    using DecisionHeuristic = typename Traits::DecisionHeuristic;
    using AbductionManager = typename Traits::AbductionManager;
    using ChoiceHeuristic = typename Traits::ChoiceHeuristic;
    using ProofManager = typename Traits::ProofManager;

    struct Stats {
        uint64_t decisions = 0, conflicts = 0, propagations = 0, learnts = 0, restarts = 0;
    };

    // Which input constraints a constraint rests on: a leaf names an input
    // constraint, an inner node the proofs it combines. Trees are shared
    // by reference counts (the proof of a learnt constraint is a premise
    // of later proofs).
    // One header word: bit 63 says the node is a leaf, bits 0 to 62 count
    // its references (one at creation).
    class InternalProof {
    public:
        // A leaf standing for the input constraint c.
        explicit InternalProof(const Constraint *c) : header(LEAF | 1) { payload.leaf = c; }
        // An inner node, its premises added by add_premise.
        InternalProof() : header(1) { payload.premises = new std::vector<InternalProof *>(); }
        ~InternalProof()
        {
            if (!is_leaf()) delete payload.premises;
        }
        InternalProof(const InternalProof &) = delete;
        InternalProof &operator=(const InternalProof &) = delete;

        bool is_leaf() const { return (header & LEAF) != 0; }
        uint64_t refcount() const { return header & ~LEAF; }
        void incref() { ++header; }
        // The input constraint of a leaf; null for an inner node.
        const Constraint *leaf() const { return is_leaf() ? payload.leaf : nullptr; }
        // The premises of an inner node (none for a leaf).
        const std::vector<InternalProof *> &premises() const
        {
            static const std::vector<InternalProof *> none;
            return is_leaf() ? none : *payload.premises;
        }
        // Takes over one reference of p.
        void add_premise(InternalProof *p) { payload.premises->push_back(p); }

        // Drops one reference; a node whose last reference goes drops the
        // references of its premises in turn and is deleted with its
        // premise vector. A work list stands for the recursion, since proof
        // chains can be long.
        void unref()
        {
            if ((--header & ~LEAF) != 0) return;
            std::vector<InternalProof *> dead{this};
            while (!dead.empty()) {
                InternalProof *q = dead.back();
                dead.pop_back();
                if (!q->is_leaf())
                    for (InternalProof *r : *q->payload.premises)
                        if ((--r->header & ~LEAF) == 0) dead.push_back(r);
                delete q;
            }
        }

        static constexpr uint64_t LEAF = uint64_t(1) << 63;
        uint64_t header;

    private:
        union {
            const Constraint *leaf;
            std::vector<InternalProof *> *premises;
        } payload;
    };

    // The owner's last word when the decision heuristic has nothing left
    // to decide: null when the assignment is a solution, else an input
    // constraint that it violates (analysed as a conflict).
    class FinalCheck {
    public:
        virtual ~FinalCheck() {}
        virtual const Constraint *violated() = 0;
    };

    Acdcl(Logger *logger, Domain *domain, DeductionManager *deduction, Trail *trail, ConstraintDepManager *cdeps,
          DecisionHeuristic *decision, AbductionManager *abduction, ChoiceHeuristic *choice)
        : logger(logger), domain(domain), deduction(deduction), trail(trail), cdeps(cdeps), decision(decision),
          abduction(abduction), choice(choice)
    {
    }
    Acdcl(const Acdcl &) = delete;
    Acdcl &operator=(const Acdcl &) = delete;

    ~Acdcl()
    {
        // The trail and its elements stay with the owner (the domain takes
        // back what is left on it).
        clear_marking();
        if (unsat_proof) unsat_proof->unref();
        for (auto &kv : proofs)
            if (kv.second) kv.second->unref();
        for (size_t i = constraints.size(); i-- > 0;) delete constraints[i];
    }

    // Appends c to list, makes proof (the caller's reference) the proof of
    // c and registers c for propagation. Nothing is propagated here.
    void do_add_constraint(Constraint *c, InternalProof *proof, std::vector<Constraint *> &list)
    {
        list.push_back(c);
        auto it = proofs.find(c);
        if (it != proofs.end()) {
            if (it->second) it->second->unref();
            it->second = proof;
        } else {
            proofs[c] = proof;
        }
        cdeps->register_constraint(c);
        if (proof_mgr) proof_mgr->set_proof(*c);
        if (log_on(4)) log(4) << "added constraint: " << text(c) << endlog;
    }

    // true: no conflict and nothing left to decide, the trail holds the
    // final intervals; false: unsatisfiable, unsat_proof holds the proof
    // (null in the decisions-only mode).
    bool do_search()
    {
        for (size_t i = 0; i < constraints.size() && !conflict; ++i) propagate(constraints[i]);
        uint64_t restart_limit = 10, since_restart = 0, level_props = 0;
        for (;;) {
            copy_stats();
            if (stop) (*stop)();
            if (!conflict) {
                if (qhead < Traits::size(*trail)) {
                    if (++level_props > level_propagation_limit) {
                        qhead = Traits::size(*trail);
                        continue;
                    }
                    Element e = Traits::at(*trail, qhead++);
                    if (log_on(4)) log(4) << "propagating: " << text(e) << endlog;
                    const std::vector<const Constraint *> *d = Traits::deps(*cdeps, e);
                    if (!d) continue;
                    for (size_t k = 0; k < d->size(); ++k)
                        if (!propagate((*d)[k])) break;
                    if (!conflict) continue;
                    ++n_conflicts;
                } else {
                    // Everything is propagated: the next decision opens a
                    // level.
                    level_starts.push_back(Traits::size(*trail));
                    Element e = decision->decide();
                    if (e == domain->top()) {
                        if (log_on(4)) log(4) << "no decision possible" << endlog;
                        level_starts.pop_back();
                        conflict = final_check ? final_check->violated() : nullptr;
                        if (!conflict) {
                            copy_stats();
                            return true;
                        }
                        ++n_conflicts;
                    } else {
                        if (log_on(2)) log(2) << "got decision: " << text(e) << endlog;
                        enqueue(e, nullptr);
                        ++n_decisions;
                        level_props = 0;
                        if (!conflict) continue;
                    }
                }
            }
            // A conflict of the initial propagation is not counted.
            if (level_starts.empty()) {
                unsat_proof = build_unsat_proof();
                copy_stats();
                return false;
            }
            deduced.clear();
            InternalProof *proof = nullptr;
            long level = analyze(deduced, proof);
            if (level < 0) {
                release_all(deduced);
                unsat_proof = proof;
                copy_stats();
                return false;
            }
            for (Element &e : deduced) {
                Element n = Traits::negate(*domain, e);
                domain->release_element(e);
                e = n;
            }
            domain->remove_redundant(deduced, proof_mgr);
            Constraint *c = domain->get_constraint(deduced);
            release_all(deduced);
            if (log_on(4)) log(4) << "learnt constraint: " << text(c) << endlog;
            do_add_constraint(c, proof, constraints);
            ++n_learnts;
            backtrack(static_cast<size_t>(level));
            conflict = nullptr;
            enqueue(Traits::asserting(*domain, c), c);
            level_props = 0;
            if (++since_restart >= restart_limit) {
                if (log_on(2)) log(2) << "restarting after " << n_conflicts << " conflicts" << endlog;
                restart_limit = static_cast<uint64_t>(static_cast<double>(restart_limit) * 1.5);
                backtrack(0);
                since_restart = 0;
                ++n_restarts;
            }
        }
    }

    void enqueue(Element e, const Constraint *reason)
    {
        if (log_on(4)) log(4) << "enqueuing: " << text(e) << " with reason: " << text(reason) << endlog;
        const bool tightened = Traits::push(*trail, e);
        reasons.push_back(reason);
        const size_t pos = Traits::size(*trail) - 1;
        const uintptr_t k = Traits::key(e);
        all_positions[k].push_back(pos);
        if (tightened) positions[k].push_back(pos);
        element_keys.push_back(std::make_pair(k, tightened));
        if (level_starts.empty()) Traits::set_root_size(*choice, Traits::size(*trail));
    }

    bool propagate(const Constraint *c)
    {
        if (log_on(4)) log(4) << "examining: " << text(c) << endlog;
        deduced.clear();
        if (!deduction->deduce(*trail, c, deduced)) {
            release_all(deduced);
            if (log_on(4)) log(4) << "conflict found" << endlog;
            conflict = c;
            qhead = Traits::size(*trail);
            return false;
        }
        for (Element e : deduced) {
            enqueue(e, c);
            ++n_propagations;
        }
        deduced.clear();
        return true;
    }

    void backtrack(size_t level)
    {
        if (log_on(2)) log(2) << "backtracking to level: " << level << endlog;
        if (level >= level_starts.size()) return;
        while (Traits::size(*trail) > level_starts[level]) pop_trail();
        qhead = Traits::size(*trail);
        level_starts.resize(level);
    }

    void pop_trail()
    {
        reasons.pop_back();
        const size_t pos = Traits::size(*trail) - 1;
        Element e = Traits::at(*trail, pos);
        const auto &k = element_keys.back();
        all_positions[k.first].pop_back();
        if (k.second) positions[k.first].pop_back();
        element_keys.pop_back();
        Traits::pop(*trail);
        domain->release_element(e);
    }

    // First-UIP analysis over generalised explanations: the conflict's
    // elements (the implication point first) and the backjump level, or -1
    // when the conflict holds at level 0.
    long analyze(std::vector<Element> &out, InternalProof *&proof)
    {
        if (decisions_only) {
            proof = nullptr;
            for (size_t l = level_starts.size(); l-- > 0;)
                out.push_back(Traits::copy(*domain, Traits::at(*trail, level_starts[l])));
            return out.size() == 1 ? 0 : static_cast<long>(level_starts.size()) - 1;
        }
        if (proof_mgr) proof_mgr->begin_proof();
        clear_marking();
        int n_current = 0;
        size_t bt_level = 0;
        release_all(explanation);
        generalize(Traits::size(*trail) - 1, domain->bottom(), conflict, false, explanation);
        update_marking(explanation, n_current, bt_level);
        if (n_current == 0) {
            clear_marking();
            backtrack(bt_level);
            bt_level = 0;
            update_marking(explanation, n_current, bt_level);
        }
        InternalProof *root = new InternalProof();
        proof = root;
        // Released when the analysis is stopped (its termination test) or
        // fails; a finished analysis hands it to the caller.
        ScopeGuard guard{[root] { root->unref(); }};
        root->add_premise(proof_of(conflict));
        if (proof_mgr)
            proof_mgr->add_res_proof(Traits::size(*trail), domain->bottom(), domain->bottom(), *conflict, explanation);
        release_all(explanation);
        for (size_t p = Traits::size(*trail); n_current > 0 && p-- > 0;) {
            if (stop && (p & 255) == 0) (*stop)();
            auto mk = marking.find(p);
            if (mk == marking.end()) {
                pop_trail();
                continue;
            }
            if (n_current == 1) break;
            --n_current;
            Element m = mk->second;
            marking.erase(mk);
            const Constraint *r = reasons[p];
            if (!r) throw Exception("conflict analysis: a decision above the implication point", true);
            Element orig = Traits::at(*trail, p);
            Traits::set_at(*trail, p, domain->bottom());
            pop_trail();
            generalize(p - 1, m, r, false, explanation);
            update_marking(explanation, n_current, bt_level);
            root->add_premise(proof_of(r));
            if (proof_mgr) proof_mgr->add_res_proof(p, orig, m, *r, explanation);
            domain->release_element(orig);
            domain->release_element(m);
            release_all(explanation);
        }
        marked.clear();
        for (auto &kv : marking) marked.emplace_back(kv.first, kv.second);
        trux::sortimpl::sort(marked.data(), marked.size(), [](const auto &a, const auto &b) {
            if (a.first != b.first) return a.first > b.first;
            return a.second < b.second;
        });
        for (auto &pm : marked) out.push_back(Traits::copy(*domain, pm.second));
        // The conflict holds at level 0: every remaining mark, and every
        // mark its explanation adds below it, is resolved down to the input
        // constraints, so that the refutation rests on all of them (the
        // marks below the implication point are facts of level 0 too).
        if (level_starts.empty()) resolve_to_root(root, n_current, bt_level);
        if (proof_mgr) proof_mgr->end_proof();
        clear_marking();
        guard.dismiss();
        if (level_starts.empty()) {
            if (proof_mgr) proof_mgr->set_unsat_proof();
            return -1;
        }
        return out.size() == 1 ? 0 : static_cast<long>(bt_level);
    }

    // Marks, for each element, the lowest trail position that entails it.
    void update_marking(const std::vector<Element> &elems, int &n_current, size_t &bt_level)
    {
        if (log_on(4)) log(4) << "decomposed: " << text(elems) << endlog;
        const size_t size = Traits::size(*trail);
        for (Element e : elems) {
            if (log_on(4)) log(4) << "looking at: " << text(e) << endlog;
            // The lowest position whose element entails e. The tightenings
            // of one side of a term are monotone along the trail, so a
            // binary search finds the first of them that entails e; an
            // element below it that tightened nothing can entail e only
            // when the term's initial bound already did, and the elements
            // of e's term and side before it are searched for that one.
            size_t p = size;
            const uintptr_t key = Traits::key(e);
            auto pos = positions.find(key);
            if (pos != positions.end()) {
                const std::vector<size_t> &ps = pos->second;
                size_t lo = 0, hi = ps.size();
                while (lo < hi) {
                    const size_t mid = (lo + hi) / 2;
                    if (domain->leq(Traits::at(*trail, ps[mid]), e))
                        hi = mid;
                    else
                        lo = mid + 1;
                }
                if (lo < ps.size()) p = ps[lo];
            }
            auto all = all_positions.find(key);
            if (all != all_positions.end())
                for (size_t q : all->second) {
                    if (q >= p) break;
                    if (domain->leq(Traits::at(*trail, q), e)) {
                        p = q;
                        break;
                    }
                }
            // An element that no trail element entails is a fact of the
            // root: it goes to position 0 at level 0.
            size_t level = 0;
            if (p == size)
                p = 0;
            else
                while (level < level_starts.size() && level_starts[level] <= p) ++level;
            auto m = marking.find(p);
            if (m != marking.end()) {
                if (log_on(4)) log(4) << "updating marking of " << p << " from " << text(m->second) << endlog;
                if (domain->leq(e, m->second)) {
                    if (proof_mgr) proof_mgr->add_marking_proof(p, e, m->second);
                    domain->release_element(m->second);
                    m->second = Traits::copy(*domain, e);
                } else if (proof_mgr) {
                    proof_mgr->add_marking_proof(p, m->second, e);
                }
                if (log_on(4)) log(4) << "   updated to " << text(m->second) << endlog;
                continue;
            }
            if (level >= level_starts.size()) {
                ++n_current;
            } else if (bt_level < level) {
                if (log_on(4)) log(4) << "updated backtrack level from " << bt_level << " to " << level << endlog;
                bt_level = level;
            }
            if (log_on(4)) log(4) << "marking " << p << " with " << text(e) << endlog;
            marking[p] = Traits::copy(*domain, e);
        }
    }

    void generalize(size_t pos, Element e, const Constraint *reason, bool final, std::vector<Element> &out)
    {
        if (log_on(2))
            log(2) << "updating marking from deduction: " << text(e) << ", reason: " << text(reason) << endlog;
        abduction->abduce(*choice, *trail, pos, e, *reason, final, out);
        if (log_on(2)) log(2) << "generalized to " << text(out) << endlog;
    }

    // The proof of a conflict at level 0, resolving every mark down to the
    // input constraints.
    InternalProof *build_unsat_proof()
    {
        if (decisions_only) return nullptr;
        if (proof_mgr) proof_mgr->begin_proof();
        clear_marking();
        release_all(explanation);
        int n = 0;
        size_t bt = 0;
        const size_t size = Traits::size(*trail);
        generalize(size == 0 ? 0 : size - 1, domain->bottom(), conflict, true, explanation);
        update_marking(explanation, n, bt);
        InternalProof *root = new InternalProof();
        root->add_premise(proof_of(conflict));
        if (proof_mgr) proof_mgr->add_res_proof(size, domain->bottom(), domain->bottom(), *conflict, explanation);
        release_all(explanation);
        resolve_to_root(root, n, bt);
        clear_marking();
        if (proof_mgr) {
            proof_mgr->end_proof();
            proof_mgr->set_unsat_proof();
        }
        return root;
    }

    // The message head of the engine's detailed messages.
    Logger &log(int level) { return (*logger)("ACDCL") << loglevel(level) << "ACDCL - "; }

    Logger *logger;
    Domain *domain;
    DeductionManager *deduction;
    Trail *trail;
    ConstraintDepManager *cdeps;
    DecisionHeuristic *decision;
    AbductionManager *abduction;
    ChoiceHeuristic *choice;
    ProofManager *proof_mgr = nullptr;
    std::vector<Constraint *> constraints;
    size_t qhead = 0;
    const Constraint *conflict = nullptr;
    std::vector<const Constraint *> reasons;
    std::vector<size_t> level_starts;
    hsh::HashMap<const Constraint *, InternalProof *> proofs;
    InternalProof *unsat_proof = nullptr;
    bool decisions_only = false;
    hsh::HashMap<size_t, Element> marking;
    std::vector<Element> deduced;
    std::vector<Element> explanation;
    std::vector<std::pair<size_t, Element>> marked;
    Stats *stats = nullptr;
    uint64_t n_propagations = 0, n_conflicts = 0, n_decisions = 0, n_learnts = 0, n_restarts = 0;

    // Set by the owner: the termination test polled by the search, the
    // final check of a complete assignment, and the number of
    // propagations allowed at one decision level before the search
    // decides again (narrowing one value at a time can otherwise take as
    // many steps as the domain has values; stopping early is sound, since
    // conflicts need empty intervals and a solution passes the final
    // check).
    const TerminationTest *stop = nullptr;
    FinalCheck *final_check = nullptr;
    uint64_t level_propagation_limit = UINT64_MAX;

private:
    bool log_on(int level) const { return logger && logger->verbosity() >= level && logger->section_enabled("ACDCL"); }

    template <class T>
    static std::string text(const T &x)
    {
        std::ostringstream s;
        Traits::print(s, x);
        return s.str();
    }
    static std::string text(const std::vector<Element> &v)
    {
        std::ostringstream s;
        s << "[";
        for (Element e : v) {
            s << " ";
            Traits::print(s, e);
        }
        s << " ]";
        return s.str();
    }

    void copy_stats()
    {
        if (!stats) return;
        stats->decisions = n_decisions;
        stats->conflicts = n_conflicts;
        stats->propagations = n_propagations;
        stats->learnts = n_learnts;
        stats->restarts = n_restarts;
    }

    void release_all(std::vector<Element> &v)
    {
        for (Element e : v) domain->release_element(e);
        v.clear();
    }

    void clear_marking()
    {
        for (auto &kv : marking) domain->release_element(kv.second);
        marking.clear();
    }

    // Walks the trail from the top down to position 0: an unmarked position
    // is popped; a marked one is explained from below by its reason, whose
    // proof joins the root's premises. Marks are not removed; those the
    // explanations add lower down are met by the walk in turn. Position 0
    // has nothing below it: it is resolved without an explanation and stays
    // on the trail (as bottom under a proof manager).
    void resolve_to_root(InternalProof *root, int &n, size_t &bt)
    {
        for (size_t p = Traits::size(*trail); p-- > 0;) {
            if (stop && (p & 255) == 0) (*stop)();
            auto mk = marking.find(p);
            if (mk == marking.end()) {
                pop_trail();
                continue;
            }
            Element m = mk->second;
            const Constraint *r = reasons[p];
            if (!r) throw Exception("conflict analysis: a decision at level 0", true);
            Element orig = Traits::at(*trail, p);
            if (proof_mgr) Traits::set_at(*trail, p, domain->bottom());
            release_all(explanation);
            if (p > 0) {
                pop_trail();
                generalize(p - 1, m, r, true, explanation);
                update_marking(explanation, n, bt);
            }
            root->add_premise(proof_of(r));
            if (proof_mgr) {
                proof_mgr->add_res_proof(p, orig, m, *r, explanation);
                domain->release_element(orig);
            }
            release_all(explanation);
        }
    }

    InternalProof *proof_of(const Constraint *c)
    {
        auto it = proofs.find(c);
        if (it == proofs.end()) throw Exception("conflict analysis: a constraint without a proof", true);
        it->second->incref();
        return it->second;
    }

    // Trail positions by key (a term and a side), in trail order: of the
    // elements that tightened their side, and of all elements; and the key
    // of each position with whether it tightened.
    hsh::HashMap<uintptr_t, std::vector<size_t>> positions;
    hsh::HashMap<uintptr_t, std::vector<size_t>> all_positions;
    std::vector<std::pair<uintptr_t, bool>> element_keys;
};

} // namespace acdcl
} // namespace trux
