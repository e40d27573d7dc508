// Interface-equality-local proofs: binary copies of the sub-proofs that
// resolve on mixed literals, the raising of those steps towards the leaves,
// and the rebuilding of the proof above the rewritten sub-proofs.
#include "smt/itp/ielocalproofbuilder.h"

#include "smt/dpll/dpllproof.h"
#include "smt/dpll/dpllsolver.h"
#include "smt/itp/atomclassifier.h"
#include "smt/terms/termmanager.h"

#include <iostream>

namespace trux {
namespace itp {

using dpll::Lit;
using dpll::proof::BooleanResolutionChain;
using dpll::proof::ClauseHyp;
using dpll::proof::TheoryLemma;

// Without a solver, or for a variable that has no atom term, the literal counts as an ordinary one
// and its step is not raised.
bool IeLocalProofBuilder::must_raise(Lit l) const
{
    if (!classifier->solver)
        return false;
    const Term_ *t = classifier->solver->var_term(dpll::var(l));
    return t && classifier->term_is_mixed(t);
}

void IeLocalProofBuilder::log_proof(Proof *p, int indent)
{
    hsh::HashMap<Proof *, int> numbers;
    int counter = 1;
    do_log_proof(p, indent, numbers, counter);
    std::cout << std::endl;
}

// A literal with an atom term as that term ("!" before a negative one); a
// pivot without its sign, in brackets, ending the line.
void IeLocalProofBuilder::log_lit(std::ostream &out, Lit l, bool pivot)
{
    DpllSolver *s = classifier->solver;
    const Term_ *t = s ? s->var_term(dpll::var(l)) : nullptr;
    if (pivot) out << " [";
    if (t) {
        if (!pivot && dpll::sign(l)) out << "!";
        out << outshallowterm{s->get_term_manager(), t};
    } else {
        out << "<" << (dpll::sign(l) ? "~" : "") << dpll::var(l) << ">";
    }
    if (pivot) out << "]\n";
}

void IeLocalProofBuilder::do_log_proof(Proof *p, int depth, hsh::HashMap<Proof *, int> &numbers, int &counter)
{
    std::ostream &out = std::cout;
    out << std::string(static_cast<size_t>(depth), ' ');
    auto it = numbers.find(p);
    if (it != numbers.end()) {
        out << "#" << it->second;
        return;
    }
    numbers[p] = ++counter;
    out << "@" << counter;
    if (auto *h = dynamic_cast<ClauseHyp *>(p)) {
        out << "(HYP: ";
        for (Lit l : *h->get_clause()) {
            log_lit(out, l, false);
            out << " ";
        }
        out << ")";
    } else if (auto *ch = dynamic_cast<BooleanResolutionChain *>(p)) {
        out << "(RES:\n";
        do_log_proof(ch->get_start(), depth + 1, numbers, counter);
        for (const auto &st : ch->get_steps()) {
            log_lit(out, st.first, true);
            do_log_proof(st.second, depth + 1, numbers, counter);
        }
        out << ")";
    } else if (auto *tl = dynamic_cast<TheoryLemma *>(p)) {
        out << "(TLEMMA: ";
        for (Lit l : *tl->get_clause()) {
            log_lit(out, l, false);
            out << " ";
        }
        out << ")";
    } else {
        out << "(PROOF: " << static_cast<const void *>(p) << ")";
    }
    out.flush();
}

void IeLocalProofBuilder::reset()
{
    rewrite_map.clear();
    lit_sets.clear();
    raised_map.clear();
    binary_map.clear();
    // Newest first, since a later chain may hold references to earlier ones. Only the creation
    // reference goes; a chain that is shared elsewhere lives on.
    for (size_t i = created_chains.size(); i-- > 0;)
        proof::release(created_chains[i]);
    created_chains.clear();
}

bool IeLocalProofBuilder::is_binary_chain(Proof *p)
{
    auto *c = dynamic_cast<Chain *>(p);
    return c && c->get_steps().size() == 1;
}

proof::Proof *IeLocalProofBuilder::get_first(Chain *c)
{
    return c->get_start();
}

// Valid for a binary chain only, like get_pivot: both read step 0 without a check.
proof::Proof *IeLocalProofBuilder::get_second(Chain *c)
{
    return c->get_steps()[0].second;
}

Lit IeLocalProofBuilder::get_pivot(Chain *c)
{
    return c->get_steps()[0].first;
}

// Takes over the reference to start, hence the proof::share at the calls. The list keeps the
// creation reference until reset, so the caller gets a borrowed pointer.
BooleanResolutionChain *IeLocalProofBuilder::new_res(Proof *start)
{
    auto *c = new Chain(start);
    created_chains.push_back(c);
    return c;
}

proof::Proof *IeLocalProofBuilder::get_raised(Proof *p)
{
    auto it = raised_map.find(p);
    return it == raised_map.end() ? p : it->second;
}

// A node may go from itself to a new result, or get the same result again. A second, different
// result is refused, because other nodes may already be built on the first.
void IeLocalProofBuilder::set_raised(Proof *p, Proof *r)
{
    auto it = raised_map.find(p);
    if (it != raised_map.end() && it->second != p && it->second != r)
        throw error("set_raised on an already-raised proof");
    raised_map[p] = r;
}

void IeLocalProofBuilder::update_lit_set(Proof *p, const dpll::Clause &c)
{
    proof::ProofLitSet &s = lit_sets[p];
    for (Lit l : c)
        s.insert(l);
}

// The set is copied first because indexing lit_sets by the target may insert an entry and grow the
// table under a reference to the source.
void IeLocalProofBuilder::update_lit_set(Proof *source, Proof *target)
{
    proof::ProofLitSet s = lit_sets[source];
    lit_sets[target].insert(s);
}

// Both signs go, since the merged set of two premises holds the pivot and its negation: {~p, a}
// and {p, b} merge to {~p, a, p, b}, which leaves {a, b}.
void IeLocalProofBuilder::remove_pivot_from_lit_set(Proof *p, Lit l)
{
    proof::ProofLitSet &s = lit_sets[p];
    s.erase(l);
    s.erase(dpll::neg(l));
}

static const dpll::Clause *leaf_clause(proof::Proof *p)
{
    if (auto *h = dynamic_cast<ClauseHyp *>(p))
        return h->get_clause();
    if (auto *t = dynamic_cast<TheoryLemma *>(p))
        return t->get_clause();
    return nullptr;
}

// Works bottom-up with an explicit stack, so the depth of the proof does not matter to the call
// stack. An existing entry counts as finished, and has_lit creates an empty one just by looking,
// so a set must be built before it is queried.
void IeLocalProofBuilder::build_lit_set(Proof *root)
{
    std::vector<Proof *> stack{root};
    while (!stack.empty()) {
        Proof *p = stack.back();
        if (lit_sets.find(p) != lit_sets.end()) {
            stack.pop_back();
            continue;
        }
        if (auto *c = dynamic_cast<Chain *>(p)) {
            bool ready = true;
            auto need = [&](Proof *q) {
                if (lit_sets.find(q) == lit_sets.end()) {
                    stack.push_back(q);
                    ready = false;
                }
            };
            need(c->get_start());
            for (const auto &s : c->get_steps())
                need(s.second);
            if (!ready)
                continue;
            stack.pop_back();
            update_lit_set(c->get_start(), p);
            for (const auto &s : c->get_steps()) {
                update_lit_set(s.second, p);
                remove_pivot_from_lit_set(p, s.first);
            }
            continue;
        }
        if (!dynamic_cast<ClauseHyp *>(p) && !dynamic_cast<TheoryLemma *>(p))
            throw error("unrecognized proof step");
        stack.pop_back();
        // Creates the entry even for an empty clause; otherwise the leaf would never count as done
        // and its parent would push it again without end.
        lit_sets[p];
        if (const dpll::Clause *cl = leaf_clause(p))
            update_lit_set(p, *cl);
    }
}

// Matches each literal of n with the next unread literal of x or y, skipping ~p in x and p in y,
// so it relies on the three sets being walked in one common order. A literal that both x and y
// have moves only xi: with x {1, 2}, y {1, 3} and n {1, 2, 3}, yi still stands on 1 when 3 comes,
// and the answer is false. For stitch, false only means that it computes the set from the
// premises.
bool IeLocalProofBuilder::lit_set_contained(Proof *n, Proof *x, Lit p, Proof *y)
{
    proof::ProofLitSet sn = lit_sets[n], sx = lit_sets[x], sy = lit_sets[y];
    const Lit *xi = sx.begin(), *xe = sx.end(), *yi = sy.begin(), *ye = sy.end();
    Lit np = dpll::neg(p);
    for (Lit l : sn) {
        if (xi != xe && *xi == np)
            ++xi;
        if (yi != ye && *yi == p)
            ++yi;
        if (xi != xe && *xi == l)
            ++xi;
        else if (yi != ye && *yi == l)
            ++yi;
        else
            return false;
    }
    return true;
}

// Collects each chain with at least one mixed pivot, premises before the chains that use them.
// rewrite_map serves as the visited set during this walk.
void IeLocalProofBuilder::find_subproofs_to_rewrite(Chain *root, std::vector<Proof *> &out)
{
    std::vector<Proof *> stack{root};
    while (!stack.empty()) {
        Proof *p = stack.back();
        if (rewrite_map.find(p) != rewrite_map.end()) {
            stack.pop_back();
            continue;
        }
        auto *c = dynamic_cast<Chain *>(p);
        if (c) {
            bool ready = true;
            auto need = [&](Proof *q) {
                if (rewrite_map.find(q) == rewrite_map.end()) {
                    stack.push_back(q);
                    ready = false;
                }
            };
            need(c->get_start());
            for (const auto &s : c->get_steps())
                need(s.second);
            if (!ready)
                continue;
        }
        stack.pop_back();
        rewrite_map[p] = p;
        if (c) {
            const auto &steps = c->get_steps();
            for (size_t i = steps.size(); i-- > 0;) {
                if (must_raise(steps[i].first)) {
                    out.push_back(p);
                    break;
                }
            }
        }
    }
    // The identity entries of this walk must go, or make_ie_local would take the nodes above the
    // sub-proofs for already rewritten and never rebuild them.
    rewrite_map.clear();
}

// Turns a chain of n steps into n nested one-step chains: start, (p, q), (r, s) becomes ((start p
// q) r s). binary_map lasts until reset, so a part that several sub-proofs share is copied once.
// The result carries a reference for the caller.
proof::Proof *IeLocalProofBuilder::make_binary(Proof *s)
{
    std::vector<Proof *> stack{s};
    while (!stack.empty()) {
        Proof *p = stack.back();
        if (binary_map.find(p) != binary_map.end()) {
            stack.pop_back();
            continue;
        }
        auto *c = dynamic_cast<Chain *>(p);
        if (!c) {
            stack.pop_back();
            binary_map[p] = p;
            if (const dpll::Clause *cl = leaf_clause(p))
                update_lit_set(p, *cl);
            continue;
        }
        bool ready = true;
        auto need = [&](Proof *q) {
            if (binary_map.find(q) == binary_map.end()) {
                stack.push_back(q);
                ready = false;
            }
        };
        need(c->get_start());
        for (const auto &st : c->get_steps())
            need(st.second);
        if (!ready)
            continue;
        stack.pop_back();
        Proof *f = binary_map[c->get_start()];
        Chain *b = new Chain(proof::share(f));
        update_lit_set(f, b);
        const auto &steps = c->get_steps();
        for (size_t i = 0; i < steps.size(); ++i) {
            Proof *q = binary_map[steps[i].second];
            b->add_to_chain(steps[i].first, proof::share(q));
            update_lit_set(q, b);
            remove_pivot_from_lit_set(b, steps[i].first);
            // The next chain takes over the creation reference of b. Only the last chain of the
            // copy therefore goes into created_chains; an inner one listed there too would be
            // released twice.
            if (i + 1 < steps.size()) {
                Chain *nb = new Chain(b);
                update_lit_set(b, nb);
                b = nb;
            }
        }
        binary_map[p] = b;
        created_chains.push_back(b);
    }
    return proof::share(binary_map[s]);
}

proof::Proof *IeLocalProofBuilder::stitch(Proof *x, Lit p, Proof *y, Proof *replaced)
{
    // A premise without its side of the pivot proves a clause at least as
    // strong as the resolvent on its own: it comes back with a reference
    // of its own.
    if (!has_lit(x, dpll::neg(p)))
        return proof::share(x);
    if (!has_lit(y, p))
        return proof::share(y);
    Chain *r = new_res(proof::share(x));
    r->add_to_chain(p, proof::share(y));
    // The set of the node that r stands in for is reused when lit_set_contained accepts it against
    // the premises; if not, it is cleared and rebuilt from them.
    if (replaced) {
        proof::ProofLitSet rs = lit_sets[replaced];
        lit_sets[r] = rs;
        if (lit_set_contained(r, x, p, y))
            return r;
        lit_sets[r].clear();
    }
    update_lit_set(x, r);
    update_lit_set(y, r);
    remove_pivot_from_lit_set(r, p);
    return r;
}

// Pushes the resolution at the top of P above the resolutions of its
// premises (see the header). Each recursive call works on premises nearer
// the leaves, so it ends; a shared node that a recursive raise meets again
// is raised again, and set_raised refuses a second, different result.
proof::Proof *IeLocalProofBuilder::do_raise(Proof *P)
{
    if (!is_binary_chain(P)) {
        set_raised(P, P);
        return P;
    }
    auto *pc = static_cast<Chain *>(P);
    Proof *A = get_first(pc), *B = get_second(pc);
    Lit c = get_pivot(pc);
    bool swapped = false;
    // From here on c is positive, A is the premise with nc and B the one with c. Swapping the
    // premises and negating the pivot together leaves the resolution the same.
    if (dpll::sign(c)) {
        std::swap(A, B);
        c = dpll::neg(c);
        swapped = true;
    }
    Lit nc = dpll::neg(c);
    auto raise = [&](Proof *x) { return do_raise(x); };
    auto st = [&](Proof *x, Lit l, Proof *y) { return stitch(x, l, y, nullptr); };
    Proof *result;
    bool a_res = is_binary_chain(A), b_res = is_binary_chain(B);
    // A resolves e, which holds nd, with f, which holds d. The exchange resolves on c first and on
    // d afterwards: with e {~d, ~c, a}, f {d, ~c, b} and B {c, g}, P proves {a, b, g}; the new
    // steps prove {~d, a, g} and {d, b, g}, and resolving these on d gives {a, b, g} again. If the
    // pivot of A is itself mixed, A is left in place.
    if (a_res && !must_raise(get_pivot(static_cast<Chain *>(A)))) {
        auto *ac = static_cast<Chain *>(A);
        Lit d = get_pivot(ac), nd = dpll::neg(d);
        Proof *e = get_first(ac), *f = get_second(ac);
        bool e_has = has_lit(e, nc), f_has = has_lit(f, nc);
        if (e_has && f_has) {
            // If B holds nd, so does the clause of P, and e resolved with B is enough: its nd
            // needs no step on d. With d in B the same is true of f.
            if (has_lit(B, nd))
                result = raise(st(e, c, B));
            else if (has_lit(B, d))
                result = raise(st(f, c, B));
            else
                result = stitch(raise(st(e, c, B)), d, raise(st(f, c, B)), P);
        } else if (e_has) {
            // f lacks nc, so c is resolved on the side of e only. When B holds d, f alone proves a
            // clause within that of P, and neither e nor B is needed.
            if (has_lit(B, nd))
                result = raise(st(e, c, B));
            else if (has_lit(B, d))
                result = raise(f);
            else
                result = stitch(raise(st(e, c, B)), d, f, P);
        } else {
            // Here the new first premise holds d, so the pivot given to stitch is nd, the literal
            // that e holds.
            if (has_lit(B, d))
                result = raise(st(f, c, B));
            else if (has_lit(B, nd))
                result = raise(e);
            else
                result = stitch(raise(st(f, c, B)), nd, e, P);
        }
    } else if (b_res) {
        // The same exchange inside B, with c in place of nc. The pivot of B is not tested, so a
        // step on a mixed literal in B is exchanged too, while one in A stays.
        auto *bc = static_cast<Chain *>(B);
        Lit d = get_pivot(bc), nd = dpll::neg(d);
        Proof *e = get_first(bc), *f = get_second(bc);
        bool e_has = has_lit(e, c), f_has = has_lit(f, c);
        if (e_has && f_has) {
            if (has_lit(A, nd))
                result = raise(st(A, c, e));
            else if (has_lit(A, d))
                result = raise(st(A, c, f));
            else
                result = stitch(raise(st(A, c, e)), d, raise(st(A, c, f)), P);
        } else if (e_has) {
            if (has_lit(A, nd))
                result = raise(st(A, c, e));
            else if (has_lit(A, d))
                result = raise(f);
            else
                result = stitch(raise(st(A, c, e)), d, f, P);
        } else {
            if (has_lit(A, d))
                result = raise(st(A, c, f));
            else if (has_lit(A, nd))
                result = raise(e);
            else
                result = stitch(raise(st(A, c, f)), nd, e, P);
        }
    } else if (a_res) {
        result = P;
    } else if (!swapped) {
        result = P;
    } else {
        // Rule 4 with a negative pivot: the same resolution with the
        // positive pivot, the premise that holds its negation first.
        Chain *r = new_res(proof::share(A));
        r->add_to_chain(c, proof::share(B));
        proof::ProofLitSet ps = lit_sets[P];
        lit_sets[r] = ps;
        result = r;
    }
    set_raised(P, result);
    return result;
}

// Goes bottom-up: a step is handled once both premises have an entry in raised_map, so do_raise
// starts from premises that are already raised. The map is kept between sub-proofs, so shared
// parts are not done again.
void IeLocalProofBuilder::do_make_ie_local(Proof *s)
{
    Proof *b = make_binary(s);
    std::vector<Proof *> stack{b};
    while (!stack.empty()) {
        Proof *x = stack.back();
        if (raised_map.find(x) != raised_map.end()) {
            stack.pop_back();
            continue;
        }
        if (!is_binary_chain(x)) {
            stack.pop_back();
            set_raised(x, x);
            continue;
        }
        auto *xc = static_cast<Chain *>(x);
        Proof *F = get_first(xc), *Q = get_second(xc);
        bool ready = true;
        for (Proof *q : {Q, F})
            if (raised_map.find(q) == raised_map.end()) {
                stack.push_back(q);
                ready = false;
            }
        if (!ready)
            continue;
        stack.pop_back();
        Proof *F2 = raised_map[F], *Q2 = raised_map[Q];
        Lit p = get_pivot(xc);
        Proof *d;
        if (must_raise(p)) {
            d = stitch(F2, p, Q2, x);
            // When stitch gives back a premise, the pivot was gone from it and no resolution is
            // left to raise; that premise has been raised before.
            if (d != F2 && d != Q2)
                d = do_raise(d);
        } else if (F2 == F && Q2 == Q) {
            d = x;
        } else {
            d = stitch(F2, p, Q2, x);
        }
        set_raised(x, d);
    }
    rewrite_map[s] = get_raised(b);
    // Only the reference from make_binary goes; created_chains still holds the copy until reset.
    if (rewrite_map[s] != b)
        proof::release(b);
}

// Works in three passes: find the chains with mixed pivots, rewrite each of them, then rebuild
// what lies above. With nothing to rewrite, root itself comes back with one more reference, so the
// caller releases the result in the same way.
BooleanResolutionChain *IeLocalProofBuilder::make_ie_local(Chain *root)
{
    reset();
    std::vector<Proof *> subs;
    find_subproofs_to_rewrite(root, subs);
    if (subs.empty()) {
        proof::share(root);
        return root;
    }
    for (Proof *s : subs)
        do_make_ie_local(s);
    // The rewritten sub-proofs already have their entries, so this walk stops at them and does not
    // go down into the old steps.
    std::vector<Proof *> stack{root};
    while (!stack.empty()) {
        Proof *w = stack.back();
        if (rewrite_map.find(w) != rewrite_map.end()) {
            stack.pop_back();
            continue;
        }
        auto *c = dynamic_cast<Chain *>(w);
        if (!c) {
            if (!dynamic_cast<ClauseHyp *>(w) && !dynamic_cast<TheoryLemma *>(w))
                throw error("unrecognized proof rule");
            stack.pop_back();
            rewrite_map[w] = w;
            continue;
        }
        bool ready = true;
        auto need = [&](Proof *q) {
            if (rewrite_map.find(q) == rewrite_map.end()) {
                stack.push_back(q);
                ready = false;
            }
        };
        need(c->get_start());
        for (const auto &s : c->get_steps())
            need(s.second);
        if (!ready)
            continue;
        stack.pop_back();
        std::vector<Proof *> children{rewrite_map[c->get_start()]};
        bool changed = children[0] != c->get_start();
        for (const auto &s : c->get_steps()) {
            children.push_back(rewrite_map[s.second]);
            changed = changed || children.back() != s.second;
        }
        if (!changed) {
            rewrite_map[w] = w;
            continue;
        }
        // One child with a literal set is enough to turn the checks on: it was met in the
        // rewriting, so its clause may have become smaller and a pivot of this chain may be
        // missing. The sets of the other children are then built for comparison.
        bool checked = false;
        for (Proof *ch : children)
            checked = checked || lit_sets.find(ch) != lit_sets.end();
        if (checked)
            for (Proof *ch : children)
                build_lit_set(ch);
        Chain *r = new_res(proof::share(children[0]));
        if (checked)
            update_lit_set(children[0], r);
        const auto &steps = c->get_steps();
        for (size_t i = 0; i < steps.size(); ++i) {
            Lit p = steps[i].first;
            Proof *ch = children[i + 1];
            if (!checked) {
                r->add_to_chain(p, proof::share(ch));
                continue;
            }
            // A resolvent without ~p is already strong enough, so the step is dropped. If the
            // start {~p, a} was rewritten to {a}, the step on p with {p, b} would only add b.
            if (!has_lit(r, dpll::neg(p)))
                continue;
            // Without p, ch alone proves all that this step could, so the resolvent so far is
            // given up and the chain starts anew from ch.
            if (!has_lit(ch, p)) {
                r = new_res(proof::share(ch));
                update_lit_set(ch, r);
                continue;
            }
            r->add_to_chain(p, proof::share(ch));
            update_lit_set(ch, r);
            remove_pivot_from_lit_set(r, p);
        }
        // A chain that lost all its steps gives way to its start, so no parent gets a wrapper
        // without steps.
        rewrite_map[w] = r->get_steps().empty() ? r->get_start() : r;
    }
    // A proof that shrank to one leaf is not a chain: the caller gets null,
    // and the reference taken for it goes back.
    Proof *res = proof::share(rewrite_map[root]);
    // Must come after the share above: reset drops the creation references and clears the map that
    // res was read from.
    reset();
    auto *chain = dynamic_cast<Chain *>(res);
    if (!chain)
        proof::release(res);
    return chain;
}

} // namespace itp
} // namespace trux
