// EUF interpolation: the congruence graph of a conflict proof, its
// colouring, the interpolant read off it, and the splitting of proofs whose
// equality mixes the two sides.
#include "smt/euf/eufinterpolator.h"

#include "smt/dpll/eqitpmap.h"
#include "smt/euf/eufsolver.h"
#include "smt/itp/tclassifier.h"
#include "smt/printer/smtlibtermprinter.h"
#include "smt/terms/termmanager.h"
#include "smt/theory/iesimplifier.h"
#include "smt/utils/cachecleaner.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

namespace trux {
namespace euf {

using itp::TheoryAtomClassifier;

// The graph owns its main path and the premise paths. One premise path can hang below several
// edges, so the pointers go through a set and each is freed once.
EufItpGraph::~EufItpGraph()
{
    hsh::HashSet<EufItpPath *> distinct;
    for (auto &e : parents)
        for (EufItpPath *p : e.second)
            if (p && p != path)
                distinct.insert(p);
    delete path;
    for (EufItpPath *p : distinct)
        delete p;
}

// Two private solvers are needed because split_mixed_proof can reach recompute_proof through
// make_graph while its own checkpoint on split_solver is still open.
Interpolator::Interpolator(TermManager *m, Solver *s)
    : mgr(m), solver(s), recompute_solver(new Solver(*m)), split_solver(new Solver(*m))
{
    // Both solvers serve only to explain equalities, so they record proofs and leave atom
    // propagation off.
    recompute_solver->atom_propagation = 0;
    recompute_solver->proofs_enabled = true;
    split_solver->atom_propagation = 0;
    split_solver->proofs_enabled = true;
}

Interpolator::~Interpolator()
{
    clear_caches();
    delete recompute_solver;
    delete split_solver;
}

int Interpolator::term_status(const Term_ *t) const
{
    return classifier->classify(t, true);
}

bool Interpolator::b_colorable_term(const Term_ *t) const
{
    return TheoryAtomClassifier::is_B_colorable(static_cast<TheoryAtomClassifier::status>(term_status(t)));
}

// --- graph ---------------------------------------------------------------------------

void Interpolator::extract_constraints(EqProof *p, hsh::HashSet<const Term_ *> &out)
{
    // Walks the proof with an explicit stack and gathers the atoms of its hypotheses. Disequality
    // and numeric conflict nodes are not accepted, so callers pass the equality proof beneath
    // them.
    std::vector<EqProof *> stack{p};
    hsh::HashSet<EqProof *> seen;
    while (!stack.empty()) {
        EqProof *q = stack.back();
        stack.pop_back();
        if (!q)
            throw error("unexpected proof step in extract_constraints");
        // Sub-proofs are shared; without this set a shared one would be walked again for every
        // path that leads to it.
        if (!seen.insert(q).second)
            continue;
        if (auto *h = dynamic_cast<EqHyp *>(q)) {
            out.insert(h->atom);
        } else if (auto *t = dynamic_cast<EqTrans *>(q)) {
            for (EqProof *s : t->steps)
                stack.push_back(s);
        } else if (auto *c = dynamic_cast<EqCongr *>(q)) {
            // A null congruence argument stands for identical terms and adds no atom, whereas a
            // null transitivity step reaches the check above and throws.
            for (EqProof *s : c->args)
                if (s)
                    stack.push_back(s);
        } else {
            throw error("unexpected proof step in extract_constraints");
        }
    }
}

namespace {

// Collects the terms below the visited ones into a set, but not the
// arguments of a term-level if-then-else (the if-then-else itself counts).
struct SubtermExtractor : TermVisitorCallback {
    TermManager *mgr;
    hsh::HashSet<const Term_ *> *out;
    SubtermExtractor(TermManager *m, hsh::HashSet<const Term_ *> *o) : mgr(m), out(o) {}
    int visit(const Term_ *t, bool preorder) override
    {
        // Terms are recorded on the way down only; the second visit has nothing to add.
        if (!preorder)
            return DESCEND;
        out->insert(t);
        return mgr->is_term_ite(t->symbol) ? SKIP_CHILDREN : DESCEND;
    }
};

} // namespace

// Turns each proof step into a path: a hypothesis gives one coloured edge, a transitivity joins
// the paths of its steps, and a congruence gives one edge whose premises, one path per argument,
// go into g.parents. Returns false with g emptied when a congruence uses a term outside the
// permitted set, and throws on a step it cannot place.
bool Interpolator::do_make_graph(const Term_ *atom, EqProof *p, EufItpGraph &g,
                                 const hsh::HashSet<const Term_ *> *allowed_in)
{
    hsh::HashSet<const Term_ *> allowed;
    // One walker for the whole attempt: a term met again is skipped; its
    // marks are cleared when the attempt ends.
    SubtermExtractor extractor(mgr, &allowed);
    TermVisitor<SubtermExtractor> walker(&extractor);
    CacheCleaner<Term_, std::vector<bool>, TermIdOf> cleaner(walker.marks, &walker.touched);
    if (allowed_in) {
        for (const Term_ *t : *allowed_in)
            walker.visit(t, false);
    } else if (atom) {
        walker.visit(atom, false);
    }
    // Owns every path made in this attempt until it enters kept; from then on the graph owns it.
    hsh::HashMap<EqProof *, EufItpPath *> paths;
    hsh::HashSet<EufItpPath *> kept;
    std::vector<const Term_ *> congr_terms;
    std::vector<EqProof *> stack{p};
    // Runs before each throw. Paths already in kept hang in g.parents and are left to the graph's
    // destructor.
    auto fail_cleanup = [&]() {
        for (auto &e : paths)
            if (!kept.count(e.second))
                delete e.second;
    };
    while (!stack.empty()) {
        EqProof *q = stack.back();
        if (!q) {
            fail_cleanup();
            throw error("Unrecognized proof step");
        }
        // A step used by several parents may be stacked more than once; its path is built the
        // first time.
        if (paths.count(q)) {
            stack.pop_back();
            continue;
        }
        if (auto *h = dynamic_cast<EqHyp *>(q)) {
            stack.pop_back();
            int s = classifier->classify_atom(h->atom);
            // Colouring starts from the hypotheses, so each of them must belong to a definite
            // side.
            if (s == TheoryAtomClassifier::AB_MIXED || s == TheoryAtomClassifier::UNKNOWN) {
                fail_cleanup();
                throw error("AB-mixed or UNKNOWN basic edge");
            }
            EufItpEdge e{h->get_left(), h->get_right()};
            paths[q] = new EufItpPath{e};
            // The colour is true for B. An atom that both sides may use counts as B here whenever
            // the classifier calls it B-colourable.
            g.edge_colors[e] = TheoryAtomClassifier::is_B_colorable(static_cast<TheoryAtomClassifier::status>(s));
            // Without a given set, the permitted terms grow with each hypothesis met. That is why
            // the congruence terms are only checked after the loop.
            if (!allowed_in)
                walker.visit(h->atom, false);
        } else if (auto *t = dynamic_cast<EqTrans *>(q)) {
            bool ready = true;
            // The step stays on the stack until all its sub-steps have paths. A null step is
            // pushed too and ends in the error above.
            for (EqProof *s : t->steps)
                if (!paths.count(s)) {
                    stack.push_back(s);
                    ready = false;
                }
            if (!ready)
                continue;
            stack.pop_back();
            auto *np = new EufItpPath();
            // Holds the term the joined path has reached, so that each following step can be laid
            // in the right direction.
            const Term_ *end = t->get_left();
            for (EqProof *s : t->steps) {
                EufItpPath *sp = paths[s];
                if (sp->empty())
                    continue;
                // A step may have been proved from right to left. From a to c with steps a-b and
                // c-b, the first is appended as it is and moves the end to b; the second starts at
                // c, so it is turned into b-c.
                if ((*sp)[0].first == end) {
                    for (const EufItpEdge &e : *sp)
                        np->push_back(e);
                } else {
                    for (size_t i = sp->size(); i-- > 0;)
                        np->push_back(EufItpEdge{(*sp)[i].second, (*sp)[i].first});
                }
                end = np->back().second;
            }
            paths[q] = np;
        } else if (auto *c = dynamic_cast<EqCongr *>(q)) {
            bool ready = true;
            for (EqProof *s : c->args)
                if (s && !paths.count(s)) {
                    stack.push_back(s);
                    ready = false;
                }
            if (!ready)
                continue;
            stack.pop_back();
            congr_terms.push_back(c->get_left());
            congr_terms.push_back(c->get_right());
            EufItpEdge e{c->get_left(), c->get_right()};
            std::vector<EufItpPath *> &plist = g.parents[e];
            // A second congruence step over the same two terms keeps the
            // premises of the first, so that the list stays one entry per
            // argument and the premise paths of the second step are freed.
            if (plist.empty()) {
                for (EqProof *s : c->args) {
                    // Null keeps the slot of an argument that is the same on both sides;
                    // make_colored relies on the position to find the argument.
                    EufItpPath *sp = s ? paths[s] : nullptr;
                    plist.push_back(sp);
                    if (sp)
                        kept.insert(sp);
                }
            }
            // Seen from above a congruence is a single edge; its premises are reached only through
            // g.parents.
            paths[q] = new EufItpPath{e};
        } else {
            fail_cleanup();
            throw error("Unrecognized proof step");
        }
    }
    bool suitable = true;
    // An explanation can pass through terms that occur in none of the conflict's atoms. One such
    // congruence term is enough to make the graph unsuitable.
    for (const Term_ *t : congr_terms)
        suitable = suitable && allowed.count(t);
    if (suitable) {
        g.path = paths[p];
        kept.insert(g.path);
    } else {
        // Leaves g blank so that make_graph can fill it again. Clearing kept hands the premise
        // paths back to the loop below, which frees them now that no parent list holds them.
        g.path = nullptr;
        g.parents.clear();
        g.edge_colors.clear();
        kept.clear();
    }
    for (auto &e : paths)
        if (!kept.count(e.second))
            delete e.second;
    return suitable;
}

// Asserts the hypotheses of p afresh in a solver that has been told just these atoms, then asks it
// for a new explanation. The atoms are also put into allowed for the second graph attempt. The
// caller must release the returned proof; null means that no usable one was found.
EqProof *Interpolator::recompute_proof(const Term_ *atom, EqProof *p, hsh::HashSet<const Term_ *> &allowed)
{
    recompute_solver->push_checkpoint();
    std::vector<EqProof *> stack{p};
    hsh::HashSet<EqProof *> seen;
    while (!stack.empty()) {
        EqProof *q = stack.back();
        stack.pop_back();
        // Null congruence arguments are pushed with the others and dropped here, as they
        // contribute no hypothesis.
        if (!q || !seen.insert(q).second)
            continue;
        if (auto *h = dynamic_cast<EqHyp *>(q)) {
            recompute_solver->tell_atom(h->atom);
            recompute_solver->push_constraint(h->atom, true);
            allowed.insert(h->atom);
        } else if (auto *t = dynamic_cast<EqTrans *>(q)) {
            for (EqProof *s : t->steps)
                stack.push_back(s);
        } else if (auto *c = dynamic_cast<EqCongr *>(q)) {
            for (EqProof *s : c->args)
                stack.push_back(s);
        } else {
            // The checkpoint must be undone before leaving, or the next use would start with the
            // hypotheses of this one.
            recompute_solver->backtrack(1);
            throw error("Unrecognized proof step");
        }
    }
    if (atom) {
        // The ends to be explained may occur only in the refuted atom and not in a hypothesis, so
        // the solver needs its terms as well.
        if (!recompute_solver->has_node(atom))
            recompute_solver->tell_atom(atom);
        allowed.insert(atom);
    }
    bool ok = recompute_solver->check();
    reason_buffer.clear();
    EqProof *result;
    // If the hypotheses are consistent, the two ends of p are explained directly. Otherwise they
    // already clash among themselves, and only a clash of numeric terms gives an equality proof
    // that can replace p.
    if (ok) {
        result = recompute_solver->get_congruence_reason(p->get_left(), p->get_right(), reason_buffer);
    } else {
        bool nf;
        EqProof *c = recompute_solver->get_conflict(reason_buffer, nf);
        auto *nn = dynamic_cast<EqNumericNeq *>(c);
        result = nn ? nn->proof : nullptr;
        // The inner proof is held by the conflict node, so it needs its own reference before that
        // node is released.
        proof::share(result);
        proof::release(c);
    }
    recompute_solver->backtrack(1);
    return result;
}

// Tries the proof as given first, and only when its congruences stray outside the permitted terms
// pays for a second proof. A mixed or unrecognised step throws at once and is not retried.
void Interpolator::make_graph(const Term_ *atom, EqProof *p, EufItpGraph &g)
{
    if (do_make_graph(atom, p, g, nullptr))
        return;
    hsh::HashSet<const Term_ *> allowed;
    EqProof *p2 = recompute_proof(atom, p, allowed);
    if (!p2)
        throw error("impossible to build a suitable congruence graph!");
    bool ok;
    try {
        // The recomputed proof is needed just while the graph is built, since the graph refers to
        // terms and not to proof nodes. Its reference is therefore dropped on both exits.
        ok = do_make_graph(atom, p2, g, &allowed);
    } catch (...) {
        p2->decref();
        throw;
    }
    p2->decref();
    if (!ok)
        throw error("impossible to build a suitable congruence graph!");
}

// --- colouring -----------------------------------------------------------------------------

bool Interpolator::are_compatible(const Term_ *t, const Term_ *u)
{
    // Tells whether one side alone can state an equality between the two terms. With a local to A
    // and b local to B, f(a) and f(b) give false, and make_colored has to route that edge through
    // a shared term.
    int s = term_status(t), v = term_status(u);
    if (s == TheoryAtomClassifier::UNKNOWN || v == TheoryAtomClassifier::UNKNOWN)
        throw error("UKNOWN reported by the classifier");
    // A term that itself mixes both sides fits with nothing, not even with itself.
    if (s == TheoryAtomClassifier::AB_MIXED || v == TheoryAtomClassifier::AB_MIXED)
        return false;
    auto S = static_cast<TheoryAtomClassifier::status>(s), V = static_cast<TheoryAtomClassifier::status>(v);
    if (TheoryAtomClassifier::is_B_colorable(S) && TheoryAtomClassifier::is_B_colorable(V))
        return true;
    return TheoryAtomClassifier::is_A_colorable(S) && TheoryAtomClassifier::is_A_colorable(V);
}

// Cuts the path at the first edge start that both sides may mention and returns that term. For
// a-c-b with c shared, left becomes a-c, right becomes c-b and c is returned. The halves are new
// paths that the caller must keep or free; an empty half stays null.
const Term_ *Interpolator::split_AB_mixed_path(const EufItpPath *p, EufItpPath *&left, EufItpPath *&right)
{
    left = right = nullptr;
    for (size_t k = 0; k < p->size(); ++k) {
        const Term_ *t = (*p)[k].first;
        int s = term_status(t);
        bool interp_const = t->symbol->arity == 0 && mgr->is_interpreted(t->symbol);
        // An interpreted constant such as a number belongs to no side, so it can serve as the cut
        // even when the classifier does not know it.
        if (s == TheoryAtomClassifier::AB_COMMON || (s == TheoryAtomClassifier::UNKNOWN && interp_const)) {
            // With the cut at the first term there is nothing to its left, and the whole path
            // becomes the right half.
            if (k > 0)
                left = new EufItpPath(p->begin(), p->begin() + static_cast<long>(k));
            right = new EufItpPath(p->begin() + static_cast<long>(k), p->end());
            return t;
        }
    }
    // The loop looks only at the start of each edge. If none fits, the cut falls at the path's
    // last term: all edges go left, right stays null, and an empty path gives no term.
    left = new EufItpPath(*p);
    return p->empty() ? nullptr : p->back().second;
}

// Builds the application without simplification, so that a middle term keeps the same argument
// positions as the two terms it links. The simplified twin is noted in simplification_map, from
// which get_interpolant rewrites the final result.
const Term_ *Interpolator::make_term_nosimpl(const Symbol *s, const std::vector<const Term_ *> &args)
{
    const Symbol *sym = s;
    auto type = [](const Term_ *t) { return t->symbol->get_output_type(); };
    // The middle term of an integer argument can be rational (a path
    // through an equality between an integer and a rational term): an
    // integer operation over it, one argument or both, becomes the
    // rational one. Switching only on differing argument types leaves an
    // integer sum of two rational middle terms, a type error that refuses
    // the whole interpolant (tests/smt/itp/scripts/int_defined_by_real_term.smt2).
    auto rational = [&](const Term_ *t) { return type(t) == mgr->real_type; };
    switch (mgr->get_tag(s)) {
    case SymbolTag::PLUS:
        if (type(args[0]) != type(args[1]) || rational(args[0]))
            sym = mgr->plus_rat_symbol;
        break;
    case SymbolTag::TIMES:
        if (type(args[0]) != type(args[1]) || rational(args[0]))
            sym = mgr->times_rat_symbol;
        break;
    case SymbolTag::LEQ:
        if (type(args[0]) != type(args[1]) || rational(args[0]))
            sym = mgr->leq_rat_symbol;
        break;
    case SymbolTag::EQ:
        // The subtype test keeps equalities over non-numeric sorts on their own symbol; only
        // integer and rational ones are switched.
        if ((type(args[0]) != type(args[1]) || rational(args[0])) && mgr->is_subtype(type(args[0]), mgr->real_type))
            sym = mgr->make_equality_symbol(mgr->real_type);
        break;
    case SymbolTag::ITE:
        // Argument 0 is the condition, so the sorts of the two branches at 1 and 2 decide.
        if ((type(args[1]) != type(args[2]) || rational(args[1])) && mgr->is_subtype(type(args[1]), mgr->real_type))
            sym = mgr->make_term_ite_symbol(mgr->real_type);
        break;
    default:
        break;
    }
    std::vector<const Term_ *> copy = args;
    const Term_ *simp = mgr->make_term(sym, copy);
    // The flag belongs to the shared term manager, so it must be restored also when make_term
    // throws on badly typed arguments.
    bool saved = mgr->simplification_enabled;
    mgr->simplification_enabled = false;
    const Term_ *r;
    try {
        r = mgr->make_term(sym, args);
    } catch (...) {
        mgr->simplification_enabled = saved;
        throw;
    }
    mgr->simplification_enabled = saved;
    if (simp != r)
        simplification_map[r] = simp;
    return r;
}

// Copies the graph so that no congruence edge joins terms of incompatible sides. For f(a)-f(b)
// with premise a-c-b and c shared, it builds f(c) and replaces the edge by f(a)-f(c) with premise
// a-c and f(c)-f(b) with premise c-b. Premises are handled before the paths above them, and the
// input graph is left as it was.
bool Interpolator::make_colored(EufItpGraph &in, EufItpGraph &out)
{
    // Maps each input path to its coloured copy. Copies that end up in the output graph are also
    // put into kept; the others are freed at the end.
    hsh::HashMap<EufItpPath *, EufItpPath *> copies;
    hsh::HashSet<EufItpPath *> kept;
    std::vector<EufItpPath *> stack{in.path};
    while (!stack.empty()) {
        EufItpPath *P = stack.back();
        if (copies.count(P)) {
            stack.pop_back();
            continue;
        }
        bool ready = true;
        for (const EufItpEdge &e : *P) {
            auto it = in.parents.find(e);
            // An edge without premises is a hypothesis, which already has a side and needs no
            // split.
            if (it == in.parents.end())
                continue;
            for (EufItpPath *q : it->second)
                if (q && !copies.count(q)) {
                    stack.push_back(q);
                    ready = false;
                }
        }
        if (!ready)
            continue;
        stack.pop_back();
        auto *NP = new EufItpPath();
        for (const EufItpEdge &e : *P) {
            auto it = in.parents.find(e);
            // Hypothesis edges are carried over with the colour given by their atom.
            if (it == in.parents.end()) {
                NP->push_back(e);
                out.edge_colors[e] = in.color(e);
                continue;
            }
            const Term_ *t = e.first, *u = e.second;
            if (are_compatible(t, u)) {
                NP->push_back(e);
                // The copies are appended: an edge met again keeps the
                // premises it has (they may be halves of a split path, which
                // only this graph owns).
                std::vector<EufItpPath *> &pl = out.parents[e];
                for (EufItpPath *q : it->second) {
                    EufItpPath *c = q ? copies[q] : nullptr;
                    pl.push_back(c);
                    if (c)
                        kept.insert(c);
                }
                // A congruence edge is B when both of its ends are B-colourable, so an edge
                // between two shared terms counts as B.
                out.edge_colors[e] = b_colorable_term(t) && b_colorable_term(u);
                continue;
            }
            std::vector<const Term_ *> middle;
            std::vector<EufItpPath *> L, R;
            const std::vector<EufItpPath *> &prem = it->second;
            for (size_t j = 0; j < t->arity(); ++j) {
                EufItpPath *q = j < prem.size() ? prem[j] : nullptr;
                // Both terms have the same argument here, so it passes into the middle term
                // unchanged and neither new edge needs a premise for it.
                if (!q) {
                    middle.push_back(t->children[j]);
                    L.push_back(nullptr);
                    R.push_back(nullptr);
                    continue;
                }
                // The coloured copy is split rather than the input path, because its edges are the
                // ones that have colours and premises in the output graph.
                EufItpPath *qc = copies[q];
                EufItpPath *l, *r;
                const Term_ *m = split_AB_mixed_path(qc, l, r);
                // The premise may run from the argument of u to that of t, as the edge can be
                // walked either way. For f(a)-f(b) and a premise b-c-a, the cut gives b-c and c-a;
                // after the swap c-a supports the edge that starts at f(a).
                if (!qc->empty() && (*qc)[0].first != t->children[j])
                    std::swap(l, r);
                // An empty premise path has no term to cut at, so the argument of t is used.
                middle.push_back(m ? m : t->children[j]);
                L.push_back(l);
                R.push_back(r);
            }
            const Term_ *w = make_term_nosimpl(t->symbol, middle);
            EufItpEdge e1{t, w}, e2{w, u};
            // Gives an edge its premises once. If the same edge was made before, its list stays
            // and the new halves, which nobody else holds, are freed.
            auto install = [&](const EufItpEdge &ed, std::vector<EufItpPath *> &halves) {
                auto pit = out.parents.find(ed);
                if (pit == out.parents.end()) {
                    std::vector<EufItpPath *> &pl = out.parents[ed];
                    pl = halves;
                    for (EufItpPath *h : halves)
                        if (h)
                            kept.insert(h);
                } else {
                    for (EufItpPath *h : halves)
                        delete h;
                }
            };
            install(e1, L);
            install(e2, R);
            NP->push_back(e1);
            NP->push_back(e2);
            // The middle term is put together to suit both sides, so the outer end alone decides
            // the colour of each new edge.
            out.edge_colors[e1] = b_colorable_term(t);
            out.edge_colors[e2] = b_colorable_term(u);
        }
        copies[P] = NP;
    }
    out.path = copies[in.path];
    kept.insert(out.path);
    // A copy whose every use was split is no longer needed, as the halves hold edges of their own.
    for (auto &e : copies)
        if (!kept.count(e.second))
            delete e.second;
    return true;
}

// --- interpolants ----------------------------------------------------------------------------

const Term_ *Interpolator::path_to_term(const EufItpPath *p)
{
    // The meaning of a path is the equality of its first and last term. An empty path says nothing
    // and becomes true.
    if (!p || p->empty())
        return mgr->true_term;
    const Term_ *x = p->front().first, *y = p->back().second;
    // Between Boolean terms the equality is written as an equivalence.
    if (x->symbol->get_output_type() == mgr->bool_type)
        return mgr->make_iff(x, y);
    return make_interface_equality(mgr, x, y);
}

Interpolator::Factorization *Interpolator::find_in_factorization_cache(EufItpPath *p) const
{
    auto it = factorization_cache.find(p);
    return it == factorization_cache.end() ? nullptr : it->second;
}

// Enters an empty factorisation under the path's address and leaves it to the caller to fill. The
// cache owns it, and the entry must go before the path does, since a new path could get the same
// address.
Interpolator::Factorization *Interpolator::store_in_factorization_cache(EufItpPath *p)
{
    auto *F = new Factorization();
    factorization_cache[p] = F;
    return F;
}

// A factorisation owns the segment paths it made.
void Interpolator::delete_factorization(Factorization *F)
{
    for (Segment &s : *F)
        delete s.first;
    delete F;
}

void Interpolator::clear_factorization_cache()
{
    for (auto &e : factorization_cache)
        delete_factorization(e.second);
    factorization_cache.clear();
}

Interpolator::PremiseSet *Interpolator::find_in_premise_cache(EufItpPath *p) const
{
    auto it = premise_cache.find(p);
    return it == premise_cache.end() ? nullptr : it->second;
}

// Works like the factorisation cache: keyed by address, filled by the caller and owned here. The
// paths inside a set are only borrowed.
Interpolator::PremiseSet *Interpolator::store_in_premise_cache(EufItpPath *p)
{
    auto *S = new PremiseSet();
    premise_cache[p] = S;
    return S;
}

void Interpolator::clear_premise_cache()
{
    for (auto &e : premise_cache)
        delete e.second;
    premise_cache.clear();
}

void Interpolator::clear_caches()
{
    clear_premise_cache();
    clear_factorization_cache();
}

// Cuts a path into its longest runs of one colour, in order. Colours A A B A give three segments:
// edges 0-1 as A, edge 2 as B and edge 3 as A.
const Interpolator::Factorization &Interpolator::get_factorization(EufItpGraph &g, EufItpPath *p)
{
    if (const Factorization *cached = find_in_factorization_cache(p))
        return *cached;
    Factorization *F = store_in_factorization_cache(p);
    // An empty path has no segments, so path_operands reports it as SEVERAL with no operands,
    // which leads to an empty premise set and a B-interpolant of true.
    if (p->empty())
        return *F;
    bool c = g.color((*p)[0]);
    size_t start = 0;
    for (size_t i = 1; i < p->size(); ++i) {
        bool ci = g.color((*p)[i]);
        if (ci != c) {
            F->emplace_back(new EufItpPath(p->begin() + static_cast<long>(start), p->begin() + static_cast<long>(i)),
                            c);
            start = i;
            c = ci;
        }
    }
    // The colour never changed. A null segment path stands for the whole of p, which saves a copy;
    // path_operands then reads only the colour.
    if (start == 0)
        F->emplace_back(nullptr, c);
    else
        F->emplace_back(new EufItpPath(p->begin() + static_cast<long>(start), p->end()), c);
    return *F;
}

// The paths whose premise sets (kind ONE_A, SEVERAL) or B-interpolants make
// up those of p, in order; a single B run is its own B-premise.
Interpolator::PathKind Interpolator::path_operands(EufItpGraph &g, EufItpPath *p, std::vector<EufItpPath *> &ops)
{
    ops.clear();
    const Factorization &F = get_factorization(g, p);
    // With a single run the operands are the premise paths below its edges. Hypothesis edges have
    // none, so a run made only of hypotheses yields an empty list.
    if (F.size() == 1) {
        for (const EufItpEdge &e : *p) {
            auto pit = g.parents.find(e);
            if (pit == g.parents.end())
                continue;
            for (EufItpPath *q : pit->second)
                if (q)
                    ops.push_back(q);
        }
        return F[0].second ? ONE_B : ONE_A;
    }
    for (const Segment &s : F)
        ops.push_back(s.first);
    return SEVERAL;
}

// Collects the B-coloured paths on which the A parts of p rest. It goes down through A runs into
// their premises and stops at each B run, which enters the set as a whole. For an A edge f(x)-f(y)
// whose premise is a B path x-y, the set is just that path.
const Interpolator::PremiseSet &Interpolator::get_B_premise_set(EufItpGraph &g, EufItpPath *p)
{
    if (const PremiseSet *cached = find_in_premise_cache(p))
        return *cached;
    // Premise chains can be deep: a path whose operands are not all cached
    // pushes them and is visited again.
    std::vector<EufItpPath *> stack{p}, ops;
    while (!stack.empty()) {
        EufItpPath *q = stack.back();
        if (find_in_premise_cache(q)) {
            stack.pop_back();
            continue;
        }
        if (path_operands(g, q, ops) == ONE_B) {
            stack.pop_back();
            // A pure B path stands for itself; what lies below it is left to get_B_interpolant.
            store_in_premise_cache(q)->push_back(q);
            continue;
        }
        bool ready = true;
        for (EufItpPath *r : ops)
            if (!find_in_premise_cache(r)) {
                stack.push_back(r);
                ready = false;
            }
        if (!ready)
            continue;
        stack.pop_back();
        // Keeps the order of first appearance and drops repeats. The order matters because the
        // conjunctions built from the set create terms in this sequence.
        PremiseSet acc;
        for (EufItpPath *r : ops)
            for (EufItpPath *x : *find_in_premise_cache(r))
                if (std::find(acc.begin(), acc.end(), x) == acc.end())
                    acc.push_back(x);
        store_in_premise_cache(q)->swap(acc);
    }
    // The set is allocated separately, so the reference stays good while the cache grows, but not
    // after the entry is cleared.
    return *find_in_premise_cache(p);
}

// States what A contributes: if all B premises of p hold, then the equality of p holds. With one
// premise x-y below f(x)-f(y), the result is the clause not (x = y) or f(x) = f(y).
const Term_ *Interpolator::get_A_justification(EufItpGraph &g, EufItpPath *p)
{
    const Term_ *C = mgr->true_term;
    PremiseSet prem = get_B_premise_set(g, p);
    for (EufItpPath *q : prem)
        C = mgr->make_and(C, path_to_term(q));
    // (the path's term first, as the call's arguments were once evaluated:
    // the order in which terms are made decides their ids, hence the search)
    const Term_ *justified = path_to_term(p);
    return mgr->make_or(mgr->make_not(C), justified);
}

// Memoised within the call only; an explicit stack as for the premise sets.
const Term_ *Interpolator::get_B_interpolant(EufItpGraph &g, EufItpPath *p)
{
    // A B run takes the interpolants of its premises, an A run adds its justification to those of
    // its B premises, and a path of several runs joins those of its segments. For a B edge
    // g(u)-g(v) whose premise is the A hypothesis u = v, the A path has no B premises, so the
    // result amounts to u = v.
    hsh::HashMap<EufItpPath *, const Term_ *> memo;
    std::vector<EufItpPath *> stack{p}, ops;
    while (!stack.empty()) {
        EufItpPath *q = stack.back();
        if (memo.count(q)) {
            stack.pop_back();
            continue;
        }
        PathKind kind = path_operands(g, q, ops);
        // For an A run the direct premises are not enough: A steps may lie below A steps, and
        // get_A_justification has already covered these, so the walk continues at the B premises.
        if (kind == ONE_A)
            ops = get_B_premise_set(g, q);
        bool ready = true;
        for (EufItpPath *r : ops)
            if (!memo.count(r)) {
                stack.push_back(r);
                ready = false;
            }
        if (!ready)
            continue;
        stack.pop_back();
        // Only A runs add a formula of their own; B runs and mixed paths just join what their
        // operands yield.
        const Term_ *I = kind == ONE_A ? get_A_justification(g, q) : mgr->true_term;
        for (EufItpPath *r : ops)
            I = mgr->make_and(I, memo[r]);
        memo[q] = I;
    }
    return memo[p];
}

// Used when the refuted disequality belongs to A. The path is cut into an A prefix, a middle from
// the first to the last B edge, and an A suffix. The result joins the B-interpolants of the middle
// and of the outer premises with the claim that those premises and the middle equality cannot all
// hold.
const Term_ *Interpolator::get_A_interpolant(EufItpGraph &g)
{
    EufItpPath *P = g.path;
    long n = static_cast<long>(P->size());
    // These starting values mean that no B edge was found. With colours A B A both indices become
    // 1, so that each of the three parts has one edge.
    long i0 = n, j1 = -1;
    for (long i = 0; i < n; ++i)
        if (g.color((*P)[i])) {
            if (i0 == n)
                i0 = i;
            j1 = i;
        }
    // (an empty path also starts and ends with a B edge)
    if (i0 == 0 && j1 == n - 1)
        return mgr->make_and(get_B_interpolant(g, P), mgr->make_not(path_to_term(P)));
    // Without a B edge the prefix and the suffix are both the whole path.
    EufItpPath prefix(P->begin(), P->begin() + i0);
    EufItpPath middle;
    if (j1 >= i0)
        middle.assign(P->begin() + i0, P->begin() + j1 + 1);
    EufItpPath suffix(P->begin() + (j1 + 1), P->end());
    const Term_ *M = middle.empty() ? mgr->true_term : get_B_interpolant(g, &middle);
    // Prefix and suffix can bring the same premise, above all when there is no B edge and they are
    // equal. A repeat merely repeats a conjunct.
    PremiseSet Q;
    if (!prefix.empty()) {
        const PremiseSet &s = get_B_premise_set(g, &prefix);
        Q.insert(Q.end(), s.begin(), s.end());
    }
    if (!suffix.empty()) {
        const PremiseSet &s = get_B_premise_set(g, &suffix);
        Q.insert(Q.end(), s.begin(), s.end());
    }
    // T gathers what A must supply below the outer premises, E the premises themselves. E is
    // negated together with the middle equality because A, which holds the disequality, refutes
    // their combination.
    const Term_ *T = mgr->true_term, *E = mgr->true_term;
    for (EufItpPath *q : Q)
        T = mgr->make_and(T, get_B_interpolant(g, q));
    for (EufItpPath *q : Q)
        E = mgr->make_and(E, path_to_term(q));
    const Term_ *em = middle.empty() ? mgr->true_term : path_to_term(&middle);
    const Term_ *result =
        mgr->make_and(M, mgr->make_and(T, mgr->make_or(mgr->make_not(E), mgr->make_not(em))));
    // The temporary paths are cache keys: forget them before they go.
    for (EufItpPath *k : {&prefix, &middle, &suffix}) {
        if (Factorization *F = find_in_factorization_cache(k)) {
            delete_factorization(F);
            factorization_cache.erase(k);
        }
        if (PremiseSet *S = find_in_premise_cache(k)) {
            delete S;
            premise_cache.erase(k);
        }
    }
    return result;
}

// Builds the graph, colours it and reads the interpolant off the coloured copy; the side that
// holds the disequality decides which of the two constructions is used. Throws when the conflict
// cannot be assigned to a side or is of an unsupported kind.
const Term_ *Interpolator::get_interpolant(itp::TheoryAtomClassifier *c, EqProof *p)
{
    set_classifier(c);
    // Only middle terms made during this call may be rewritten at the end.
    simplification_map.clear();
    EufItpGraph G;
    bool b_side;
    if (auto *n = dynamic_cast<EqNeq *>(p)) {
        int s = classifier->classify_atom(n->atom);
        if (s == TheoryAtomClassifier::AB_MIXED || s == TheoryAtomClassifier::UNKNOWN)
            throw error("AB-mixed term in get_interpolant");
        b_side = TheoryAtomClassifier::is_B_colorable(static_cast<TheoryAtomClassifier::status>(s));
        make_graph(n->atom, n->proof, G);
    } else if (auto *nn = dynamic_cast<EqNumericNeq *>(p)) {
        // A numeric conflict has no disequality atom, so the two clashing terms decide the side.
        // For the same reason make_graph gets no atom and permits only the terms of the
        // hypotheses.
        b_side = b_colorable_term(nn->left) && b_colorable_term(nn->right);
        make_graph(nullptr, nn->proof, G);
    } else if (dynamic_cast<EqNumericRel *>(p)) {
        throw error("EqNumericRel unsupported");
    } else {
        throw error("unrecognized proof");
    }
    EufItpGraph G2;
    make_colored(G, G2);
    // The caches are keyed by path address, and paths of an earlier graph may have lived at the
    // same addresses. They are cleared again after use, while the paths of G2 still exist.
    clear_caches();
    const Term_ *I;
    try {
        I = b_side ? get_B_interpolant(G2, G2.path) : get_A_interpolant(G2);
    } catch (...) {
        clear_caches();
        throw;
    }
    clear_caches();
    if (!simplification_map.empty()) {
        // Keys and values are copied out first because the map itself is also handed to
        // substitute.
        std::vector<const Term_ *> K, V;
        for (auto &e : simplification_map) {
            K.push_back(e.first);
            V.push_back(e.second);
        }
        I = mgr->substitute(I, K, V, simplification_map, mgr->scratch_flags);
        simplification_map.clear();
    }
    return I;
}

// --- mixed-proof splitting ------------------------------------------------------------------

std::pair<proof::Proof *, proof::Proof *> Interpolator::split_mixed_proof(itp::TheoryAtomClassifier *c, EqProof *p,
                                                                          itp::EqItpMap &map)
{
    // There are three outcomes. A pure conflict with no hypothesis split before comes back as it
    // is; a pure one that uses split equalities is proved again from their halves; a mixed
    // disequality is split at a shared term into an A proof and a B proof.
    set_classifier(c);
    constraints.clear();
    simplification_map.clear();
    const Term_ *x = nullptr;
    bool mixed = false;
    EqNeq *neq = dynamic_cast<EqNeq *>(p);
    if (neq) {
        x = neq->atom;
        int s = classifier->classify(x, false);
        if (s == TheoryAtomClassifier::UNKNOWN)
            throw error("UNKNOWN status returned by the classifier");
        mixed = s == TheoryAtomClassifier::AB_MIXED;
        if (mixed && !mgr->is_equality(x->symbol))
            throw error("only equalities can be split");
        // The atom may be new to the classifier although its terms have a side. It is registered
        // now, so that later classify_atom calls accept it; a shared one goes to B.
        if (!mixed && classifier->classify_atom(x) == TheoryAtomClassifier::UNKNOWN) {
            if (TheoryAtomClassifier::is_B_colorable(static_cast<TheoryAtomClassifier::status>(s)))
                classifier->add_B_atom(x);
            else
                classifier->add_A_atom(x);
        }
        extract_constraints(neq->proof, constraints);
    } else if (auto *nn = dynamic_cast<EqNumericNeq *>(p)) {
        extract_constraints(nn->proof, constraints);
    } else {
        throw error("unkown proof step");
    }
    // A hypothesis found in the map was mixed and has been split by an earlier call, so this proof
    // can no longer rest on it directly.
    bool uses_split = false;
    for (const Term_ *k : constraints)
        uses_split = uses_split || map.lookup(k);
    if (!mixed && !uses_split) {
        // The returned proof carries a reference of its own, as the newly built ones do.
        p->incref();
        return {p, nullptr};
    }
    Solver &S = *split_solver;
    S.push_checkpoint();
    // Hypotheses can share terms with each other and with the splits, so a term that already has a
    // node is not told again.
    auto tell = [&](const Term_ *t) {
        if (!S.has_node(t))
            S.tell_atom(t);
    };
    // All terms get their nodes in this loop, before the next one asserts the first equality.
    for (const Term_ *k : constraints) {
        if (const itp::EqItpInfo *r = map.lookup(k)) {
            tell(r->a_term);
            tell(r->b_term);
            tell(r->c_term);
        } else {
            tell(k);
        }
    }
    for (const Term_ *k : constraints) {
        if (const itp::EqItpInfo *r = map.lookup(k)) {
            // A split equality a = b is replaced by a = c and b = c. Each half belongs to one
            // side, which do_make_graph requires of every hypothesis.
            S.push_constraint(r->a_term, r->c_term, true);
            S.push_constraint(r->b_term, r->c_term, true);
        } else {
            S.push_constraint(k, true);
        }
    }
    bool ok = S.check();
    // The ends of the refuted atom need nodes before they can be explained, even if no hypothesis
    // mentions them.
    if (x)
        tell(x);
    std::pair<proof::Proof *, proof::Proof *> result{nullptr, nullptr};
    try {
        if (ok) {
            reason_buffer.clear();
            EqProof *reason = S.get_congruence_reason(p->get_left(), p->get_right(), reason_buffer);
            if (!mixed) {
                // The same disequality is kept, but its proof now rests on the halves.
                result.first = new EqNeq(neq ? neq->atom : nullptr, reason, neq ? neq->other : nullptr);
            } else {
                EufItpGraph G, G2;
                make_graph(x, reason, G);
                make_colored(G, G2);
                // The graph has taken the terms it needs, so the explanation can go.
                reason->decref();
                const Term_ *a = x->children[0], *b = x->children[1];
                const Term_ *aend = a, *bend = b;
                // Sorts the two ends so that aend lies on the A side and bend on the B side.
                if (b_colorable_term(a)) {
                    aend = b;
                    bend = a;
                }
                const Term_ *m = nullptr;
                EufItpPath &P = *G2.path;
                // Searches from the A end for the first term that B may mention. In aend-s-bend
                // with s shared, the first edge already ends in s. If the path starts at the other
                // end, the second loop walks it backwards and finds the same s.
                if (!P.empty() && P[0].first == aend) {
                    for (size_t i = 0; i < P.size() && !m; ++i)
                        if (b_colorable_term(P[i].second))
                            m = P[i].second;
                } else {
                    for (size_t i = P.size(); i-- > 0 && !m;)
                        if (b_colorable_term(P[i].first))
                            m = P[i].first;
                }
                // A middle term of the coloured path may carry another symbol
                // than the ends (an integer product over a rational argument
                // is built as a rational one): arithmetic makes it equal to
                // them, congruence does not, and the split needs both halves
                // explained here. A shared term of the ends' class serves.
                // Asking for its class needs the candidate's node.
                if (m)
                    tell(m);
                if (m && S.get_representative(m) != S.get_representative(aend)) {
                    m = nullptr;
                    for (auto it = S.congruence_class_begin(aend); it != S.congruence_class_end(aend) && !m; ++it)
                        if (b_colorable_term(*it))
                            m = *it;
                }
                if (!m)
                    m = bend; // no common term on the path: split at the B end
                const Term_ *eqA = make_interface_equality(mgr, aend, m);
                const Term_ *eqB = make_interface_equality(mgr, bend, m);
                // Records the split of x. When a later proof uses x as a hypothesis, the lookups
                // above replace it by its two halves.
                map.insert(x, itp::EqItpInfo{aend, bend, m});
                tell(m);
                // The reasons buffer is shared by all explanation calls, so it is emptied before
                // each one.
                reason_buffer.clear();
                EqProof *pA = S.get_congruence_reason(aend, m, reason_buffer);
                reason_buffer.clear();
                EqProof *pB = S.get_congruence_reason(bend, m, reason_buffer);
                // The order is fixed: the A half comes first, the B half second.
                result.first = new EqNeq(eqA, pA, nullptr);
                result.second = new EqNeq(eqB, pB, nullptr);
                // The two new equalities are registered with their sides, since later conflicts
                // may contain them and do_make_graph rejects atoms of unknown status.
                classifier->add_A_atom(eqA);
                classifier->add_B_atom(eqB);
            }
        } else {
            // A mixed split needs hypotheses that are consistent on their own; only then can both
            // ends be explained up to the middle term.
            if (mixed)
                throw error("unexpected conflict in splitting a proof");
            reason_buffer.clear();
            bool nf;
            EqProof *cp = S.get_conflict(reason_buffer, nf);
            // Without a mixed atom the hypotheses may clash by themselves, but only by merging
            // numeric terms. That conflict then is the result, and nothing is split.
            if (!dynamic_cast<EqNumericNeq *>(cp)) {
                proof::release(cp);
                throw error("unexpected conflict in splitting a proof");
            }
            result.first = cp;
        }
    } catch (...) {
        // The hypotheses must leave split_solver on failure too, as the next call reuses it.
        S.backtrack(1);
        throw;
    }
    S.backtrack(1);
    return result;
}

void Interpolator::dump_edge(const EufItpEdge &e, std::ostream &out) const
{
    out << "(" << mgr->to_shallow_str_literal(e.first) << " -- " << mgr->to_shallow_str_literal(e.second) << ")";
}

// A null path prints like an empty one, which in a premise list marks an argument that is the same
// on both sides.
void Interpolator::dump_path(const EufItpPath *p, std::ostream &out) const
{
    out << "[ ";
    if (p) {
        for (const EufItpEdge &e : *p) {
            dump_edge(e, out);
            out << " ";
        }
    }
    out << "]";
}

// Prints the main path, then the premises of each congruence edge by argument, then the edge
// colours. The order of edges is that of the hash maps.
void Interpolator::dump_graph(const EufItpGraph &g, std::ostream &out) const
{
    out << "BEGIN GRAPH\n";
    dump_path(g.path, out);
    out << "\nPARENTS\n";
    for (const auto &kv : g.parents) {
        dump_edge(kv.first, out);
        out << " := {\n";
        for (const EufItpPath *p : kv.second) {
            out << "    ";
            dump_path(p, out);
            out << "\n";
        }
        out << "  }\n";
    }
    out << "EDGE COLORS\n";
    for (const auto &kv : g.edge_colors) {
        dump_edge(kv.first, out);
        out << " " << (kv.second ? "B" : "A") << "\n";
    }
    out << "END GRAPH" << std::endl;
}

std::string Interpolator::edge_to_str(const EufItpEdge &e) const
{
    std::ostringstream out;
    dump_edge(e, out);
    return out.str();
}

std::string Interpolator::path_to_str(const EufItpPath *p) const
{
    std::ostringstream out;
    dump_path(p, out);
    return out.str();
}

std::string Interpolator::graph_to_str(const EufItpGraph &g) const
{
    std::ostringstream out;
    dump_graph(g, out);
    return out.str();
}

// Prints one line per step, indented by one space per level, straight to standard output. It
// recurses, and a shared sub-proof is printed in full at each use.
void Interpolator::do_dump_proof(const EqProof *p, int depth) const
{
    std::ostream &out = std::cout;
    out << std::string(static_cast<size_t>(depth), ' ');
    // Null is how a congruence marks an argument that needs no proof.
    if (!p) {
        out << "(REFL)" << std::flush;
        return;
    }
    auto sides = [&]() {
        return "<" + mgr->to_shallow_str_literal(p->get_left()) + " : " + mgr->to_shallow_str_literal(p->get_right()) +
               ">";
    };
    if (dynamic_cast<const EqHyp *>(p)) {
        out << "(EQHYP: (= " << mgr->to_shallow_str_literal(p->get_left()) << " "
            << mgr->to_shallow_str_literal(p->get_right()) << "))";
    } else if (const EqTrans *t = dynamic_cast<const EqTrans *>(p)) {
        out << "(EQTRANS: " << sides();
        for (const EqProof *c : t->steps) {
            out << "\n";
            do_dump_proof(c, depth + 1);
        }
        out << ")";
    } else if (const EqCongr *c = dynamic_cast<const EqCongr *>(p)) {
        out << "(EQCONGR: " << sides();
        for (const EqProof *a : c->args) {
            out << "\n";
            do_dump_proof(a, depth + 1);
        }
        out << ")";
    } else if (const EqNeq *n = dynamic_cast<const EqNeq *>(p)) {
        out << "(EQNEQ: " << sides() << "\n";
        do_dump_proof(n->proof, depth + 1);
        out << ")";
    } else if (const EqNumericNeq *n = dynamic_cast<const EqNumericNeq *>(p)) {
        out << "(EQNUMNEQ: " << sides() << "\n";
        do_dump_proof(n->proof, depth + 1);
        out << ")";
    } else {
        out << "(UNKNOWN: " << static_cast<const void *>(p) << ")";
    }
    out << std::flush;
}

void Interpolator::dump_proof(const EqProof *p) const
{
    do_dump_proof(p, 0);
    std::cout << std::endl;
}

// Writes two problems for an outside solver: the A constraints with the negated interpolant, and
// the B constraints with the interpolant. Both must be unsatisfiable for a correct interpolant.
void Interpolator::debug_dump_interpolation_check(EqProof *p, const Term_ *interpolant)
{
    // One counter serves all interpolators of the process, so each call gets its own pair of
    // files: the first ends in 000, the second in 001.
    static int counter = 0;
    hsh::HashSet<const Term_ *> cons;
    if (EqNeq *n = dynamic_cast<EqNeq *>(p)) {
        extract_constraints(n->proof, cons);
        // The refuted disequality is part of the conflict but not of the equality proof, so it is
        // added by hand. A numeric conflict has none to add.
        cons.insert(mgr->make_not(n->atom));
    } else if (EqNumericNeq *n = dynamic_cast<EqNumericNeq *>(p)) {
        extract_constraints(n->proof, cons);
    }
    const Term_ *a = mgr->true_term, *b = mgr->true_term;
    for (const Term_ *c : cons) {
        const Term_ *atom = c;
        while (atom->symbol == mgr->not_symbol) atom = atom->children[0];
        // The side is that of the atom beneath any negations. Without a classifier every
        // constraint is of unknown status and goes into neither formula.
        int s = classifier ? classifier->classify_atom(atom) : itp::TheoryAtomClassifier::UNKNOWN;
        // Shared atoms are counted with B.
        if (s == itp::TheoryAtomClassifier::B_LOCAL || s == itp::TheoryAtomClassifier::AB_COMMON) {
            b = mgr->make_and(b, c);
        } else if (s == itp::TheoryAtomClassifier::A_LOCAL) {
            a = mgr->make_and(a, c);
        }
    }
    int n = counter++;
    char name[256];
    std::snprintf(name, sizeof name, "euf_a_imp_itp.%03d.smt", n);
    {
        // The inner scope closes the first file before the second is opened under the reused name
        // buffer.
        std::ofstream f(name, std::ios::out | std::ios::trunc);
        SmtLib1TermPrinter pr(mgr, nullptr, "QF_UF", "unknown");
        pr.print_formula(f, mgr->make_and(a, mgr->make_not(interpolant)));
    }
    std::snprintf(name, sizeof name, "euf_b_and_itp.%03d.smt", n);
    std::ofstream f(name, std::ios::out | std::ios::trunc);
    SmtLib1TermPrinter pr(mgr, nullptr, "QF_UF", "unknown");
    pr.print_formula(f, mgr->make_and(b, interpolant));
}

} // namespace euf
} // namespace trux
