// Pivot recycling over a binary view of the proof DAG.
#include "smt/dpll/proofsimplifier.h"

#include "smt/dpll/dpllproof.h"
#include "smt/utils/exception.h"

#include <iostream>
#include <string>

namespace trux {
namespace proof {

using dpll::Lit;
using dpll::proof::BooleanResolutionChain;

// A node owns one reference to each premise it still holds. Cutting an edge nulls the pointer and
// leaves the release to the DETACH step, so the destructor does not drop the same reference twice.
ProofSimplifier::BinRes::~BinRes()
{
    release(neg_premise);
    release(pos_premise);
}

namespace {
// Yields null for a leaf and also for a cut premise, as dynamic_cast maps null to null; callers
// rely on this instead of testing first.
ProofSimplifier::BinRes *as_binres(Proof *p) { return dynamic_cast<ProofSimplifier::BinRes *>(p); }
} // namespace

// Takes over the caller's references to both premises, which is why make_bin shares them
// beforehand. parent_count counts edges from binary parents, apart from the reference count, so
// that do_step can compare it with the visits.
ProofSimplifier::BinRes *ProofSimplifier::new_binres(Proof *first, Lit pivot, Proof *second)
{
    auto *n = new BinRes();
    n->pivot_lit = pivot;
    n->neg_premise = first;
    n->pos_premise = second;
    if (BinRes *b = as_binres(first))
        ++b->parent_count;
    if (BinRes *b = as_binres(second))
        ++b->parent_count;
    return n;
}

void ProofSimplifier::reset()
{
    visit_count.clear();
    work_stack.clear();
    status_stack.clear();
    lit_sets.clear();
    rebuilt_map.clear();
    binres_map.clear();
}

Proof *ProofSimplifier::simplify(Proof *p)
{
    if (!p || !dynamic_cast<BooleanResolutionChain *>(p))
        return share(p);
    Proof *b = make_bin(p);
    Proof *result = nullptr;
    try {
        // If no edge was cut, the binary view is thrown away and the input returned, so an
        // unchanged proof keeps its chains instead of being split into single steps.
        result = do_simplify(b) ? rebuild_proof(b) : share(p);
    } catch (...) {
        // A throw from rebuild_proof leaves finished chains in created_nodes, each with its
        // creation reference. They are dropped newest first, so a chain goes before the ones it
        // uses.
        for (size_t i = created_nodes.size(); i-- > 0;)
            release(created_nodes[i]);
        created_nodes.clear();
        release(b);
        reset();
        throw;
    }
    release(b);
    reset();
    return result;
}

// Uses an explicit stack instead of recursion and maps each input node once, so shared subproofs
// stay shared. A chain with start C0 and steps (x, C1), (~y, C2) becomes two nodes: pivot x with
// C0 as negative and C1 as positive premise, then pivot y with C2 as negative premise and the
// first node as positive one.
Proof *ProofSimplifier::make_bin(Proof *p)
{
    work_stack.assign(1, p);
    while (!work_stack.empty()) {
        Proof *q = work_stack.back();
        if (binres_map.count(q)) {
            work_stack.pop_back();
            continue;
        }
        auto *ch = dynamic_cast<BooleanResolutionChain *>(q);
        if (!ch) {
            work_stack.pop_back();
            binres_map[q] = q;
            continue;
        }
        bool ready = true;
        if (!binres_map.count(ch->get_start())) {
            work_stack.push_back(ch->get_start());
            ready = false;
        }
        for (const auto &st : ch->get_steps())
            if (!binres_map.count(st.second)) {
                work_stack.push_back(st.second);
                ready = false;
            }
        // The chain stays on the stack below its premises and is looked at again once they are
        // mapped.
        if (!ready)
            continue;
        work_stack.pop_back();
        Proof *cur = binres_map[ch->get_start()];
        for (const auto &st : ch->get_steps()) {
            Proof *r = binres_map[st.second];
            share(cur);
            share(r);
            // The negative premise holds the negation of the pivot.
            if (!dpll::sign(st.first))
                cur = new_binres(cur, st.first, r);
            else
                cur = new_binres(r, dpll::neg(st.first), cur);
            created_nodes.push_back(cur);
        }
        binres_map[q] = cur;
    }
    // The root needs a reference of its own before the creation references go, or the loop below
    // would free it and, through its destructor, the nodes under it.
    Proof *root = share(binres_map[p]);
    // Every binary node is then held by its binary parents only.
    for (size_t i = created_nodes.size(); i-- > 0;)
        release(created_nodes[i]);
    created_nodes.clear();
    binres_map.clear();
    return root;
}

// Runs a state machine over two parallel stacks: the status at an index belongs to the node at the
// same index. The root starts with an empty safe set, since nothing is resolved away below it.
bool ProofSimplifier::do_simplify(Proof *b)
{
    work_stack.assign(1, b);
    status_stack.assign(1, CHECK_NEG_PREMISE);
    changed = false;
    lit_sets[b];
    while (!work_stack.empty())
        do_step(work_stack.back(), status_stack.back());
    return changed;
}

// The first parent to arrive sets the safe literals to its own plus the edge literal; later
// parents can only narrow them. With {a, b} and {b, c} arriving over edges that both carry x, b
// and x stay safe.
void ProofSimplifier::update_recycled(Proof *m, const ProofLitSet &safe, Lit edge, bool seen)
{
    ProofLitSet &s = lit_sets[m];
    if (seen) {
        s.intersect(safe, edge);
    } else {
        s = safe;
        s.insert(edge);
    }
}

// n must be the top stack entry. A resolution goes through the two checks and then PROPAGATE_SAFE;
// a cut premise is pushed above it and dealt with before the node itself goes on.
void ProofSimplifier::do_step(Proof *n, SimplStatus s)
{
    size_t top = work_stack.size() - 1;
    auto push = [this](Proof *p, SimplStatus st) {
        work_stack.push_back(p);
        status_stack.push_back(st);
    };
    auto pop = [this] {
        work_stack.pop_back();
        status_stack.pop_back();
    };
    BinRes *r = as_binres(n);
    switch (s) {
    case CHECK_NEG_PREMISE: {
        if (!r) {
            pop();
            return;
        }
        status_stack[top] = CHECK_POS_PREMISE;
        if (lit_sets[n].find(r->pivot_lit)) {
            // The pivot is resolved away below anyway: the premise that
            // holds its negation is not needed.
            Proof *m = r->neg_premise;
            r->neg_premise = nullptr;
            if (BinRes *mb = as_binres(m))
                --mb->parent_count;
            // Only the edge count has dropped so far; the reference that r held passes to the
            // DETACH entry, which releases it.
            push(m, DETACH);
        }
        return;
    }
    case CHECK_POS_PREMISE: {
        status_stack[top] = PROPAGATE_SAFE;
        // Requires the negative premise to be still there: if both x and ~x are safe, only the
        // negative premise is cut. A node in use thus keeps at least one premise, on which
        // rebuild_proof relies.
        if (r->neg_premise && lit_sets[n].find(dpll::neg(r->pivot_lit))) {
            Proof *m = r->pos_premise;
            r->pos_premise = nullptr;
            if (BinRes *mb = as_binres(m))
                --mb->parent_count;
            push(m, DETACH);
        }
        return;
    }
    case PROPAGATE_SAFE: {
        // A copy, because update_recycled may add entries to lit_sets while these literals are
        // still being read.
        ProofLitSet safe = lit_sets[n];
        Lit v = r->pivot_lit;
        if (!safe.find(v) && r->neg_premise) {
            uint32_t &c = visit_count[r->neg_premise];
            update_recycled(r->neg_premise, safe, dpll::neg(v), c != 0);
            ++c;
        }
        if (!safe.find(dpll::neg(v)) && r->pos_premise) {
            uint32_t &c = visit_count[r->pos_premise];
            update_recycled(r->pos_premise, safe, v, c != 0);
            ++c;
        }
        pop();
        BinRes *np = as_binres(r->neg_premise), *pp = as_binres(r->pos_premise);
        // A premise is expanded only when its visits equal its remaining edges. Expanding it
        // sooner could cut something that a parent yet to arrive still needs.
        if (np && visit_count[np] == np->parent_count)
            push(np, CHECK_NEG_PREMISE);
        if (pp && visit_count[pp] == pp->parent_count)
            push(pp, CHECK_NEG_PREMISE);
        return;
    }
    case DETACH: {
        changed = true;
        if (!n) {
            pop();
            return;
        }
        if (!r) {
            pop();
            release(n);
            return;
        }
        if (r->parent_count == 0) {
            // Cut from its last parent: its own premises go too.
            pop();
            Proof *a = r->neg_premise, *b = r->pos_premise;
            r->neg_premise = r->pos_premise = nullptr;
            push(a, DETACH);
            push(b, DETACH);
        } else if (visit_count[n] == r->parent_count) {
            // The cut edge was the last one being waited for, so the node is expanded now from the
            // sets its other parents have passed.
            status_stack[top] = CHECK_NEG_PREMISE;
        } else {
            pop();
        }
        // Gives back the reference of the cut edge. It comes last because it may free the node,
        // which the branches above still read.
        release(n);
        return;
    }
    }
}

void ProofSimplifier::init_lit_set(Proof *leaf)
{
    const dpll::Clause *c = nullptr;
    if (auto *h = dynamic_cast<dpll::proof::ClauseHyp *>(leaf))
        c = h->get_clause();
    else if (auto *l = dynamic_cast<dpll::proof::TheoryLemma *>(leaf))
        c = l->get_clause();
    if (!c)
        throw Exception("unknown proof node", false);
    ProofLitSet &s = lit_sets[leaf];
    s.clear();
    for (Lit l : *c)
        s.insert(l);
}

// Computes the literals of the clause that the rebuilt form of n proves. A side of -1 or 1 means
// the negative or positive premise stands in for n, so its set is taken whole; 0 means a real
// resolution, where {~x, a} and {x, b} give {a, b}.
void ProofSimplifier::update_lit_set(BinRes *n, int side)
{
    ProofLitSet &s = lit_sets[n];
    auto take = [&](Proof *p, bool &moved) {
        BinRes *b = as_binres(p);
        ProofLitSet &ps = lit_sets[p];
        if (!moved && b && b->parent_count == 1) {
            // Its only parent: the set moves instead of being copied.
            ProofLitSet rest;
            rest.swap(s);
            s.swap(ps);
            s.insert(rest);
            moved = true;
        } else {
            s.insert(ps);
        }
    };
    // At most one set is moved, which leaves that premise's entry empty. rebuild_proof must
    // therefore test the premises for the pivot before it calls this.
    bool moved = false;
    if (side < 0) {
        take(n->neg_premise, moved);
    } else if (side > 0) {
        take(n->pos_premise, moved);
    } else {
        take(n->neg_premise, moved);
        take(n->pos_premise, moved);
        s.erase(n->pivot_lit);
        s.erase(dpll::neg(n->pivot_lit));
    }
}

Proof *ProofSimplifier::rebuild_proof(Proof *b)
{
    // The two maps change roles here: lit_sets now holds clause literals instead of safe ones, and
    // visit_count holds proof sizes instead of visits.
    clear_lit_sets();
    visit_count.clear();
    work_stack.assign(1, b);
    while (!work_stack.empty()) {
        Proof *p = work_stack.back();
        if (rebuilt_map.count(p)) {
            work_stack.pop_back();
            continue;
        }
        BinRes *n = as_binres(p);
        if (!n) {
            work_stack.pop_back();
            rebuilt_map[p] = p;
            init_lit_set(p);
            visit_count[p] = 1;
            continue;
        }
        Proof *N = n->neg_premise, *P = n->pos_premise;
        bool ready = true;
        if (N && !rebuilt_map.count(N)) {
            work_stack.push_back(N);
            ready = false;
        }
        if (P && !rebuilt_map.count(P)) {
            work_stack.push_back(P);
            ready = false;
        }
        if (!ready)
            continue;
        work_stack.pop_back();
        // A cut premise counts as zero, and a shared subproof counts once per use: sizes 3 and 5
        // give 9. The size only steers the choice between two premises that both lack the pivot.
        uint32_t sn = N ? visit_count[N] : 0, sp = P ? visit_count[P] : 0;
        visit_count[p] = 1 + sn + sp;
        Lit v = n->pivot_lit;
        int side;
        if (!N) {
            rebuilt_map[p] = rebuilt_map[P];
            side = 1;
        } else if (!P) {
            rebuilt_map[p] = rebuilt_map[N];
            side = -1;
        } else {
            bool a = lit_sets[N].find(dpll::neg(v)), c = lit_sets[P].find(v);
            if (a && c) {
                // The orientation is that of make_bin: the start holds the negated pivot and the
                // step's premise the pivot. The chain gets references of its own, since a rebuilt
                // premise may also serve other chains.
                auto *ch = new BooleanResolutionChain(share(rebuilt_map[N]));
                ch->add_to_chain(v, share(rebuilt_map[P]));
                created_nodes.push_back(ch);
                rebuilt_map[p] = ch;
                side = 0;
            } else if (c) {
                // The negative premise lacks the negated pivot: it alone
                // proves a stronger clause.
                rebuilt_map[p] = rebuilt_map[N];
                side = -1;
            } else if (a) {
                rebuilt_map[p] = rebuilt_map[P];
                side = 1;
            } else {
                // Neither clause holds the pivot, so either one will do; the smaller proof wins
                // and a tie goes to the positive premise.
                side = sn < sp ? -1 : 1;
                rebuilt_map[p] = rebuilt_map[side < 0 ? N : P];
            }
        }
        update_lit_set(n, side);
    }
    // Shared before the creation references go, so the result survives the loop, while chains that
    // no later step took up are freed by it.
    Proof *result = share(rebuilt_map[b]);
    for (size_t i = created_nodes.size(); i-- > 0;)
        release(created_nodes[i]);
    created_nodes.clear();
    rebuilt_map.clear();
    return result;
}

void ProofSimplifier::debug_dump(Proof *p)
{
    debug_dump_rec(std::cout, p, 0);
    std::cout << std::endl;
}

// Prints the proof as a tree, so a shared subproof appears once per use. It accepts both input
// chains and the binary view, where a cut premise shows as <NULL>.
void ProofSimplifier::debug_dump_rec(std::ostream &out, Proof *p, int indent)
{
    // Shifting by one lets the sign show for variable 0, which prints as 1 or -1.
    auto lit = [](Lit l) { return std::to_string(dpll::sign(l) ? -(dpll::var(l) + 1) : dpll::var(l) + 1); };
    out << std::string(static_cast<size_t>(indent), ' ');
    if (!p) {
        out << "<NULL>";
        return;
    }
    if (BinRes *r = as_binres(p)) {
        out << "(res\n";
        debug_dump_rec(out, r->neg_premise, indent + 2);
        out << " " << lit(r->pivot_lit) << "\n";
        debug_dump_rec(out, r->pos_premise, indent + 2);
    } else if (auto *ch = dynamic_cast<BooleanResolutionChain *>(p)) {
        out << "(res\n";
        debug_dump_rec(out, ch->get_start(), indent + 2);
        for (const auto &st : ch->get_steps()) {
            out << " " << lit(st.first) << "\n";
            debug_dump_rec(out, st.second, indent + 2);
        }
    } else {
        out << "(leaf";
        const dpll::Clause *c = nullptr;
        if (auto *h = dynamic_cast<dpll::proof::ClauseHyp *>(p))
            c = h->get_clause();
        else if (auto *l = dynamic_cast<dpll::proof::TheoryLemma *>(p))
            c = l->get_clause();
        if (c)
            for (Lit l : *c)
                out << " " << lit(l);
    }
    out << ")";
}

} // namespace proof
} // namespace trux
