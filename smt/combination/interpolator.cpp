// The resolution-proof interpolator: colours, leaf rules, the bottom-up
// walk and the interface-equality-local sub-proofs.
#include "base/ScopeGuard.h"
#include "smt/combination/interpolator.h"

#include "smt/combination/theorymanager.h"
#include "smt/dpll/dpllproof.h"
#include "smt/dpll/dpllsolver.h"
#include "smt/dpll/eqitpmap.h"
#include "smt/itp/tclassifier.h"
#include "smt/terms/termmanager.h"
#include "smt/theory/iesimplifier.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <tuple>
#include <unordered_map>

namespace trux {
namespace itp {

using dpll::Clause;
using dpll::Lit;
using dpll::proof::BooleanResolutionChain;
using dpll::proof::ClauseHyp;
using dpll::proof::TheoryLemma;
using dpll::proof::TheoryProof;

Interpolator::Interpolator(DpllSolver *s, TheoryManager *tm, AtomClassifier *c)
    : solver(s), theory_manager(tm), classifier(c)
{
}

Interpolator::~Interpolator()
{
    release_split_proofs();
}

bool Interpolator::is_btpoint_atom(int var) const
{
    return classifier->btpoint_atoms.count(var) != 0;
}

Interpolator::Color Interpolator::color_mcmillan(int v) const
{
    return classifier->atom_is_of_B(v) ? COLOR_B : COLOR_A;
}

Interpolator::Color Interpolator::color_symmetric(int v) const
{
    if (classifier->atom_is_of_A(v))
        return classifier->atom_is_of_B(v) ? COLOR_AB : COLOR_A;
    return is_btpoint_atom(v) ? COLOR_A : COLOR_B;
}

Interpolator::Color Interpolator::color_mcmillan_prime(int v) const
{
    return classifier->atom_is_of_A(v) || is_btpoint_atom(v) ? COLOR_A : COLOR_B;
}

Interpolator::Color Interpolator::color(int v) const
{
    switch (algorithm) {
    case MCMILLAN:
        return color_mcmillan(v);
    case SYMMETRIC:
        return color_symmetric(v);
    case MCMILLAN_PRIME:
        return color_mcmillan_prime(v);
    default:
        return COLOR_NONE;
    }
}

const Term_ *Interpolator::literal_term(int lit) const
{
    const Term_ *a = solver->var_term(dpll::var(lit));
    if (!a)
        return nullptr;
    return dpll::sign(lit) ? solver->get_term_manager()->make_not(a) : a;
}

const Term_ *Interpolator::get_projection(const ClauseHyp *p, Color c)
{
    TermManager *m = solver->get_term_manager();
    const Term_ *res = nullptr;
    for (Lit l : *p->get_clause()) {
        int v = dpll::var(l);
        if (!leq(color(v), c))
            continue;
        // A backtrack-point atom without a term of its own (an engine
        // level's selector) is no formula: it is left out.
        const Term_ *t = literal_term(l);
        if (!t) {
            if (is_btpoint_atom(v))
                continue;
            throw error("Invalid proxy for global atom");
        }
        res = res ? m->make_or(res, t) : t;
    }
    return res ? res : m->false_term;
}

const Term_ *Interpolator::get_term(const Clause *c) const
{
    TermManager *m = solver->get_term_manager();
    const Term_ *res = m->false_term;
    for (Lit l : *c) {
        if (const Term_ *t = literal_term(l))
            res = m->make_or(res, t);
    }
    return res;
}

const Term_ *Interpolator::find_in_cache(proof::Proof *p) const
{
    auto it = cache.find(p);
    return it == cache.end() ? nullptr : it->second;
}

const Term_ *Interpolator::hypothesis_interpolant(ClauseHyp *h)
{
    TermManager *m = solver->get_term_manager();
    const Clause *c = h->get_clause();
    if (classifier->is_of_A(c))
        return get_projection(h, COLOR_B);
    if (classifier->is_of_B(c))
        return m->make_not(get_projection(h, COLOR_A));
    if (!dynamic_cast<dpll::proof::AssumptionHyp *>(h) || c->size() == 0)
        throw error("Hypothesis belongs neither to A nor to B");
    int v = dpll::var((*c)[0]);
    if (is_btpoint_atom(v))
        return m->false_term;
    switch (color(v)) {
    case COLOR_B:
        return m->make_not(get_projection(h, COLOR_A));
    case COLOR_A:
        return get_projection(h, COLOR_B);
    case COLOR_AB:
        throw error("Assumption literal shared by A and B");
    default:
        throw error("Unclassified assumption literal");
    }
}

const Term_ *Interpolator::get_interpolant(proof::Proof *root, Algorithm alg)
{
    algorithm = alg;
    TermManager *m = solver->get_term_manager();
    std::vector<proof::Proof *> stack{root};
    while (!stack.empty()) {
        proof::Proof *p = stack.back();
        if (find_in_cache(p)) {
            stack.pop_back();
            continue;
        }
        if (auto *h = dynamic_cast<ClauseHyp *>(p)) {
            stack.pop_back();
            store_in_cache(p, hypothesis_interpolant(h));
        } else if (auto *ch = dynamic_cast<BooleanResolutionChain *>(p)) {
            const auto &steps = ch->get_steps();
            if (!steps.empty()) {
                int v0 = dpll::var(steps[0].first);
                if (!classifier->has_atom(v0) && !is_btpoint_atom(v0)) {
                    store_in_cache(p, get_ie_local_interpolant(ch));
                    continue;
                }
            }
            const Term_ *i0 = find_in_cache(ch->get_start());
            bool pushed = false;
            if (!i0) {
                stack.push_back(ch->get_start());
                pushed = true;
            }
            if (steps.empty() && i0) {
                stack.pop_back();
                store_in_cache(p, i0);
                continue;
            }
            for (const auto &s : steps) {
                if (!find_in_cache(s.second)) {
                    stack.push_back(s.second);
                    pushed = true;
                }
            }
            if (pushed)
                continue;
            stack.pop_back();
            const Term_ *I = i0;
            for (const auto &s : steps) {
                const Term_ *J = find_in_cache(s.second);
                int v = dpll::var(s.first);
                if (is_btpoint_atom(v)) {
                    I = m->make_or(I, J);
                    continue;
                }
                switch (color(v)) {
                case COLOR_A:
                    I = m->make_or(I, J);
                    break;
                case COLOR_B:
                    I = m->make_and(I, J);
                    break;
                case COLOR_AB: {
                    const Term_ *t = solver->var_term(v);
                    if (!t)
                        throw error("Invalid proxy for global atom");
                    if (!dpll::sign(s.first))
                        t = m->make_not(t);
                    I = m->make_and(m->make_or(t, I), m->make_or(m->make_not(t), J));
                    break;
                }
                default:
                    throw error("Unclassified pivot variable");
                }
            }
            store_in_cache(p, I);
        } else if (auto *lem = dynamic_cast<TheoryLemma *>(p)) {
            stack.pop_back();
            store_in_cache(p, lemma_interpolant(lem));
        } else {
            throw error("Unexpected proof node");
        }
    }
    const Term_ *res = find_in_cache(root);
    cache.clear();
    return res;
}

// A theory that cannot interpolate its lemma raises its error, which the
// caller gets.
const Term_ *Interpolator::lemma_interpolant(TheoryLemma *lem)
{
    TheoryAtomClassifier tc(classifier);
    tc.add_clause(*lem->get_clause(), false);
    return theory_manager->get_theory_interpolant(&tc, lem->get_theory_proof());
}

void Interpolator::release_split_proofs()
{
    for (size_t i = split_proofs.size(); i-- > 0;)
        proof::release(split_proofs[i]);
    split_proofs.clear();
}

namespace {

// Functions from the choices of halves of split atoms to terms, as reduced
// ordered decision diagrams: a node tests variable var (lo: the A half,
// hi: the B half) and a leaf holds a term. Variables are ordered by their
// numbers; equal nodes are one node, so a function that does not depend on
// a choice holds no node for it.
class ChoiceDiagram {
public:
    enum Op { AND, OR };

    explicit ChoiceDiagram(TermManager *m) : mgr(m) {}
    int leaf(const Term_ *t)
    {
        auto it = leaves.find(t);
        if (it != leaves.end())
            return it->second;
        nodes.push_back(Node{-1, -1, -1, t});
        return leaves[t] = static_cast<int>(nodes.size()) - 1;
    }
    const Term_ *leaf_term(int f) const { return nodes[f].var < 0 ? nodes[f].term : nullptr; }
    // f with variable x fixed to side.
    int restrict(int f, int x, int side)
    {
        const Node n = nodes[f];
        if (n.var < 0 || n.var > x)
            return f;
        if (n.var == x)
            return side ? n.hi : n.lo;
        auto key = std::make_tuple(f, x, side);
        auto it = restricted.find(key);
        if (it != restricted.end())
            return it->second;
        int r = node(n.var, restrict(n.lo, x, side), restrict(n.hi, x, side));
        restricted[key] = r;
        return r;
    }
    // The function that is lo where x takes its A half, hi where it takes
    // its B half.
    int select(int x, int lo, int hi)
    {
        int top = std::min(var_of(lo), var_of(hi));
        if (top >= x)
            return node(x, restrict(lo, x, 0), restrict(hi, x, 1));
        auto key = std::make_tuple(x, lo, hi);
        auto it = selected.find(key);
        if (it != selected.end())
            return it->second;
        int r = node(top, select(x, restrict(lo, top, 0), restrict(hi, top, 0)),
                     select(x, restrict(lo, top, 1), restrict(hi, top, 1)));
        selected[key] = r;
        return r;
    }
    // The pointwise conjunction or disjunction of f and g.
    int apply(Op op, int f, int g)
    {
        if (nodes[f].var < 0 && nodes[g].var < 0)
            return leaf(op == AND ? mgr->make_and(nodes[f].term, nodes[g].term)
                                  : mgr->make_or(nodes[f].term, nodes[g].term));
        auto key = std::make_tuple(static_cast<int>(op), f, g);
        auto it = applied.find(key);
        if (it != applied.end())
            return it->second;
        int top = std::min(var_of(f), var_of(g));
        int r = node(top, apply(op, restrict(f, top, 0), restrict(g, top, 0)),
                     apply(op, restrict(f, top, 1), restrict(g, top, 1)));
        applied[key] = r;
        return r;
    }

private:
    struct Node {
        int var, lo, hi;
        const Term_ *term;
    };
    struct KeyHash {
        size_t operator()(const std::tuple<int, int, int> &k) const
        {
            return std::hash<int>()(std::get<0>(k)) * 1000003u ^ std::hash<int>()(std::get<1>(k)) * 7919u ^
                   std::hash<int>()(std::get<2>(k));
        }
    };
    int var_of(int f) const { return nodes[f].var < 0 ? std::numeric_limits<int>::max() : nodes[f].var; }
    int node(int x, int lo, int hi)
    {
        if (lo == hi)
            return lo;
        auto key = std::make_tuple(x, lo, hi);
        auto it = unique.find(key);
        if (it != unique.end())
            return it->second;
        nodes.push_back(Node{x, lo, hi, nullptr});
        return unique[key] = static_cast<int>(nodes.size()) - 1;
    }

    TermManager *mgr;
    std::vector<Node> nodes;
    std::unordered_map<const Term_ *, int> leaves;
    std::unordered_map<std::tuple<int, int, int>, int, KeyHash> unique, restricted, applied, selected;
};

} // namespace

// An ie-local sub-proof: theory lemmas resolved on mixed interface
// equalities only. A lemma that proves a mixed equality a = b is split by
// its theory around a common term c into a lemma for a = c (an A-local
// atom) and one for b = c (B-local); the lemmas that assume a = b are
// rewritten to assume both halves. Resolving a rewritten clause with the
// two halves, on an A-local and then on a B-local pivot, gives
// (I ∨ I_ac) ∧ I_bc. A node whose clause still holds split atoms
// positively keeps an interpolant per choice of their halves, as a decision
// diagram over those choices. A lemma its theory cannot split, or a step
// the walk cannot combine, ends the computation with an error.
const Term_ *Interpolator::get_ie_local_interpolant(BooleanResolutionChain *root)
{
    ScopeGuard release{[this] { release_split_proofs(); }};
    TermManager *m = solver->get_term_manager();
    auto mixed_term = [&](Lit l) -> const Term_ * {
        const Term_ *t = solver->var_term(dpll::var(l));
        return t && classifier->term_is_mixed(t) ? t : nullptr;
    };
    // The lemmas of the sub-proof.
    std::vector<TheoryLemma *> lemmas;
    {
        hsh::HashSet<proof::Proof *> seen;
        std::vector<proof::Proof *> stack{root};
        while (!stack.empty()) {
            proof::Proof *p = stack.back();
            stack.pop_back();
            if (!seen.insert(p).second)
                continue;
            if (auto *lem = dynamic_cast<TheoryLemma *>(p)) {
                lemmas.push_back(lem);
            } else if (auto *ch = dynamic_cast<BooleanResolutionChain *>(p)) {
                stack.push_back(ch->get_start());
                for (const auto &s : ch->get_steps()) {
                    if (!mixed_term(s.first))
                        throw error("can't build ie-local interpolant");
                    stack.push_back(s.second);
                }
            } else {
                throw error("Unexpected proof node in a ie-local subproof");
            }
        }
    }
    // The interpolants of a clause that still holds split atoms positively
    // (eqs): a function from the choice of their halves to an interpolant,
    // as a node of `choices`. A clause without them has a leaf.
    struct Part {
        std::vector<const Term_ *> eqs;
        int f = -1;
    };
    ChoiceDiagram choices(m);
    // Split atoms as diagram variables, in the order first met.
    hsh::HashMap<const Term_ *, int> var_of;
    auto var = [&](const Term_ *t) {
        auto it = var_of.find(t);
        if (it != var_of.end())
            return it->second;
        int v = static_cast<int>(var_of.size());
        var_of[t] = v;
        return v;
    };
    hsh::HashMap<proof::Proof *, Part> parts;
    EqItpMap eqmap(m);
    // Lemmas in an order that splits an equality before the lemmas that
    // assume it are rewritten.
    std::vector<bool> done(lemmas.size(), false);
    for (size_t left = lemmas.size(); left > 0; --left) {
        size_t pick = lemmas.size();
        for (size_t i = 0; i < lemmas.size() && pick == lemmas.size(); ++i) {
            if (done[i])
                continue;
            // An equality mixed across the groups may still lie on one side
            // of this cut: no lemma splits it, and the lemmas that assume it
            // wait for nothing.
            bool ready = true;
            for (Lit l : *lemmas[i]->get_clause()) {
                const Term_ *t = dpll::sign(l) ? mixed_term(l) : nullptr;
                if (t && !eqmap.lookup(t) && !classifier->term_is_A_pure(t) && !classifier->term_is_B_pure(t))
                    ready = false;
            }
            if (ready)
                pick = i;
        }
        if (pick == lemmas.size())
            throw error("can't build ie-local interpolant");
        done[pick] = true;
        TheoryLemma *lem = lemmas[pick];
        auto tc = std::make_unique<TheoryAtomClassifier>(classifier);
        tc->add_clause(*lem->get_clause(), true);
        eqmap.set_classifier(tc.get());
        struct Detach {
            EqItpMap &m;
            ~Detach() { m.set_classifier(nullptr); }
        } detach{eqmap};
        auto sp = theory_manager->split_mixed_proof(tc.get(), lem->get_theory_proof(), eqmap);
        if (sp.first)
            split_proofs.push_back(sp.first);
        if (sp.second)
            split_proofs.push_back(sp.second);
        Part pt;
        if (!sp.first)
            throw error("can't build ie-local interpolant");
        const Term_ *I1 = theory_manager->get_theory_interpolant(tc.get(), sp.first);
        pt.f = choices.leaf(I1);
        if (sp.second) {
            const Term_ *I2 = theory_manager->get_theory_interpolant(tc.get(), sp.second);
            for (Lit l : *lem->get_clause()) {
                const Term_ *t = dpll::sign(l) ? nullptr : mixed_term(l);
                if (t && eqmap.lookup(t))
                    pt.eqs.assign(1, t);
            }
            if (pt.eqs.empty())
                throw error("can't build ie-local interpolant");
            pt.f = choices.select(var(pt.eqs[0]), choices.leaf(I1), choices.leaf(I2));
        }
        parts[lem] = pt;
    }
    std::vector<proof::Proof *> stack{root};
    while (!stack.empty()) {
        proof::Proof *p = stack.back();
        if (parts.find(p) != parts.end()) {
            stack.pop_back();
            continue;
        }
        auto *ch = static_cast<BooleanResolutionChain *>(p);
        bool ready = true;
        if (parts.find(ch->get_start()) == parts.end()) {
            stack.push_back(ch->get_start());
            ready = false;
        }
        for (const auto &s : ch->get_steps()) {
            if (parts.find(s.second) == parts.end()) {
                stack.push_back(s.second);
                ready = false;
            }
        }
        if (!ready)
            continue;
        stack.pop_back();
        Part cur = parts[ch->get_start()];
        for (const auto &s : ch->get_steps()) {
            Part q = parts[s.second];
            const Term_ *t = solver->var_term(dpll::var(s.first));
            auto holds = [&](const Part &x) { return std::find(x.eqs.begin(), x.eqs.end(), t) != x.eqs.end(); };
            // The atoms of the resolvent: those of both premises, the pivot
            // left out.
            auto merged = [&](const Part &x, const Part &y) {
                Part r;
                for (const Part *z : {&x, &y})
                    for (const Term_ *e : z->eqs)
                        if (e != t && std::find(r.eqs.begin(), r.eqs.end(), e) == r.eqs.end())
                            r.eqs.push_back(e);
                return r;
            };
            if (eqmap.lookup(t)) {
                // The step's proof holds the pivot literal: a positive
                // pivot is proved there, a negative one in the chain so far.
                // Resolving the halves, on an A-local and then on a
                // B-local pivot, gives (I ∨ I_ac) ∧ I_bc per choice. (The
                // shorter I ∧ (I_ac ∨ I_bc) is no interpolant: the reference solver refutes it
                // on the generated problems of
                // MixedInterfaceEqualities.IntegerRoundingAndImpliedBounds...)
                const Part &pos = dpll::sign(s.first) ? cur : q;
                const Part &neg = dpll::sign(s.first) ? q : cur;
                if (!holds(pos) || holds(neg))
                    throw error("can't build ie-local interpolant");
                Part r = merged(pos, neg);
                int x = var(t);
                int ia = choices.restrict(pos.f, x, 0), ib = choices.restrict(pos.f, x, 1);
                r.f = choices.apply(ChoiceDiagram::AND, choices.apply(ChoiceDiagram::OR, neg.f, ia), ib);
                cur = r;
                continue;
            }
            bool b_side = classifier->term_is_B_pure(t);
            if (!b_side && !classifier->term_is_A_pure(t))
                throw error("cur_eq unknown to the classifier");
            Part r = merged(cur, q);
            r.f = choices.apply(b_side ? ChoiceDiagram::AND : ChoiceDiagram::OR, cur.f, q.f);
            cur = r;
        }
        parts[p] = cur;
    }
    const Part &res = parts[root];
    const Term_ *I = res.eqs.empty() ? choices.leaf_term(res.f) : nullptr;
    if (!I)
        throw error("can't build ie-local interpolant");
    return I;
}

} // namespace itp
} // namespace trux
