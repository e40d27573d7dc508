/*
 * Computes an interpolant by dispatching on the kind of the proof's root. Rounding-mode roots are
 * answered directly or by the equality interpolator, and a symbolic-rounding root by substituting
 * in the interpolant of its inner proof. Other proofs try equality substitution when it is
 * enabled, then take either the ordering-cycle rule or a colouring pass followed by a bottom-up
 * evaluation with one cached result per node. These phases share the colour maps, the cache and
 * the work stack, so each relies on the state the one before it leaves.
 */
#include "smt/fp/fpicinterpolator.h"

#include "smt/api/trace/smtlib2apitracer.h"
#include "smt/euf/eufinterpolator.h"
#include "smt/itp/tclassifier.h"
#include "smt/preprocessing/eqsubstinterpolator.h"
#include "smt/printer/smtlibtermprinter.h"
#include "smt/terms/termmanager.h"
#include "smt/theory/iesimplifier.h"
#include "smt/utils/configuration.h"

#include <fstream>

namespace trux {
namespace fp {

namespace {
const int A = 0, B = 1, AB = 2;
}

FpIntervalInterpolator::FpIntervalInterpolator(TermManager *m, bool eq, itp::Interpolator::Algorithm a)
    : mgr(m), eq_inlining(eq), algorithm(a)
{
}

// Resolves a shared colour when it is read, so the maps keep the classifier's answer and only this
// function depends on the algorithm. Algorithm 1 keeps a shared literal shared, for the pivot rule
// in handle_res(), but turns a shared proof node into B's, because the leaf handlers accept only A
// or B.
int FpIntervalInterpolator::effective(int stored, bool for_node) const
{
    if (stored != AB) return stored;
    switch (static_cast<int>(algorithm)) {
    case 0: return B;
    case 1: return for_node ? B : AB;
    case 2: return A;
    default: return AB;
    }
}

int FpIntervalInterpolator::color(TheoryLit l) const
{
    // Keyed by atom, so both polarities share a colour. Only hypotheses fill this map.
    auto it = lit_colors.find(l.atom());
    if (it == lit_colors.end()) throw error("uncolored lit");
    return effective(it->second, false);
}

int FpIntervalInterpolator::color(const FpBoundLit &b) const
{
    if (b.is_theory_lit()) return color(b.to_lit(mgr));
    // The key drops the lowest bit of the word and must be built exactly as in assign_colors(), or
    // the lookup throws.
    auto it = bound_colors.find({b.term, b.word & ~uintptr_t(1)});
    if (it == bound_colors.end()) throw error("uncolored bound");
    return effective(it->second, false);
}

int FpIntervalInterpolator::color(const FpIntervalProof *n) const
{
    auto it = proof_colors.find(n);
    if (it == proof_colors.end()) throw error("uncolored proof");
    return effective(it->second, true);
}

const Term_ *FpIntervalInterpolator::lit_term(TheoryLit l) const
{
    return l.negated() ? mgr->make_not(l.atom()) : l.atom();
}

// Null means either never reached or reached but not yet computed: the walk in assign_colors()
// leaves null entries behind as visited marks.
const Term_ *FpIntervalInterpolator::find_in_cache(const FpIntervalProof *p) const
{
    auto it = itp_cache.find(p);
    return it == itp_cache.end() ? nullptr : it->second;
}

const Term_ *FpIntervalInterpolator::get_interpolant(itp::TheoryAtomClassifier *c, FpIntervalProof *proof)
{
    // Colours and partial results belong to one classifier and one proof, so they are dropped;
    // rounding_eqs survives, since it holds only facts about the mode constants.
    itp_cache.clear();
    to_process.clear();
    lit_colors.clear();
    bound_colors.clear();
    proof_colors.clear();
    classifier = c;
    if (!proof) return do_get_interpolant(nullptr);
    if (auto *r = dynamic_cast<FpRoundingLemma *>(proof)) {
        // The lemma says the variable takes one of the four modes. Over a
        // variable of one side its negation is all on that side; over a
        // shared one it splits between the sides by the colours of its
        // literals, which the lemma's clause knows, not this proof, so no
        // constant answers for every split. True is wrong for A: rs != RNE,
        // rs != RTZ and B: rs != RUP, rs != RDN: the negated clause puts the
        // first two modes on A's side and the other two on B's, which
        // rs = RNE satisfies, and the whole interpolant comes out true. The
        // request is refused instead.
        int s = classifier->classify(r->term, false);
        if (s == A) return mgr->false_term;
        if (s == B) return mgr->true_term;
        if (s == AB) throw error("split lemma over a shared rounding variable");
        throw error("uncolorable rounding variable");
    }
    if (auto *s = dynamic_cast<FpIntervalSymbolicRounding *>(proof)) {
        const Term_ *i = do_get_interpolant(s->inner);
        std::vector<const Term_ *> from, to;
        for (const Term_ *eq : s->atoms) {
            const Term_ *x = eq->children[0], *y = eq->children[1];
            const Symbol *sx = x->symbol;
            // Orients each equality so that a mode constant becomes the replacement: both (= RNE
            // r) and (= r RNE) replace r by RNE in the inner interpolant.
            if (mgr->is_fprounding_even(sx) || mgr->is_fprounding_zero(sx) || mgr->is_fprounding_plus_inf(sx) ||
                mgr->is_fprounding_minus_inf(sx))
                std::swap(x, y);
            from.push_back(x);
            to.push_back(y);
        }
        return mgr->substitute(i, from, to);
    }
    if (auto *r = dynamic_cast<FpRoundingEqProof *>(proof)) {
        // The distinctness of the four modes is known to both sides.
        if (rounding_eqs.empty()) {
            const Term_ *modes[4] = {mgr->make_fprounding_even(), mgr->make_fprounding_zero(),
                                     mgr->make_fprounding_plus_inf(), mgr->make_fprounding_minus_inf()};
            for (int i = 0; i < 4; ++i)
                for (int j = i + 1; j < 4; ++j) rounding_eqs.push_back(make_interface_equality(mgr, modes[i], modes[j]));
        }
        for (const Term_ *q : rounding_eqs) {
            classifier->add_A_atom(q);
            classifier->add_B_atom(q);
        }
        euf::Interpolator itp(mgr, r->solver);
        return itp.get_interpolant(classifier, r->proof);
    }
    return do_get_interpolant(proof);
}

const Term_ *FpIntervalInterpolator::do_get_interpolant(FpIntervalProof *proof)
{
    // A term from the equality route ends the request here. Null falls through with the cache and
    // the node colours emptied again, as the colouring below requires.
    if (eq_inlining) {
        const Term_ *r = get_eq_interpolant(proof);
        if (r) return r;
    }
    // The lemma of an ordering cycle mixes literals of both sides, which no
    // colour of the labelled system takes: the cycle has its own rule.
    if (auto *cyc = dynamic_cast<FpOrderCycle *>(proof)) return cycle_interpolant(cyc);
    assign_colors(proof);
    to_process.push_back(proof);
    // Post-order evaluation without recursion, so a deep proof does not use up the call stack. A
    // resolution node stays on the stack until its premises are cached. A premise with several
    // parents may be pushed more than once; the repeat is popped when its result is found.
    for (;;) {
        if (to_process.empty()) return find_in_cache(proof);
        FpIntervalProof *n = to_process.back();
        if (n && find_in_cache(n)) {
            to_process.pop_back();
            continue;
        }
        if (auto *h = dynamic_cast<FpIntervalHyp *>(n))
            handle_hyp(h);
        else if (auto *l = dynamic_cast<FpIntervalLemma *>(n))
            handle_lemma(l);
        else if (auto *r = dynamic_cast<FpIntervalRes *>(n))
            handle_res(r);
        else
            throw error("unknown proof step");
    }
}

// Only the hypotheses matter here: the conflict's literals split into A
// and B. A hypothesis of both sides has no place on this route: the
// request fails with that error rather than trying the labelled system.
const Term_ *FpIntervalInterpolator::get_eq_interpolant(FpIntervalProof *proof)
{
    itp::EqSubstInterpolator eq(mgr, classifier);
    std::vector<TheoryLit> alits, blits;
    to_process.push_back(proof);
    while (!to_process.empty()) {
        FpIntervalProof *n = to_process.back();
        to_process.pop_back();
        // The cache serves as the visited set: nodes enter it empty.
        if (!itp_cache.insert(std::make_pair(n, static_cast<const Term_ *>(nullptr))).second) continue;
        if (auto *h = dynamic_cast<FpIntervalHyp *>(n)) {
            int s = classifier->classify_atom(h->lit.atom());
            if (s == A) {
                alits.push_back(h->lit);
                // The colour outlives a successful run of this route, because
                // debug_dump_interpolation_check() reads it to sort the hypotheses.
                proof_colors[n] = A;
            } else if (s == B) {
                blits.push_back(h->lit);
                proof_colors[n] = B;
            } else {
                throw error("bad status hyp");
            }
        } else if (auto *r = dynamic_cast<FpIntervalRes *>(n)) {
            to_process.push_back(r->first);
            for (auto &st : r->steps) to_process.push_back(st.second);
        }
    }
    // The visited marks must go before the proof is walked again: assign_colors() uses the same
    // map, and leftover entries would make it skip those nodes and leave them uncoloured.
    itp_cache.clear();
    const Term_ *r = eq.get_interpolant(alits, blits);
    if (!r) proof_colors.clear();
    return r;
}

void FpIntervalInterpolator::assign_colors(FpIntervalProof *proof)
{
    to_process.push_back(proof);
    while (!to_process.empty()) {
        FpIntervalProof *n = to_process.back();
        to_process.pop_back();
        if (!itp_cache.insert(std::make_pair(n, static_cast<const Term_ *>(nullptr))).second) continue;
        if (auto *h = dynamic_cast<FpIntervalHyp *>(n)) {
            const Term_ *a = h->lit.atom();
            // The node takes its colour from classify_atom(), the literal from classify(). The two
            // may differ only when the latter says shared: a hypothesis of A may have a literal of
            // colour AB, which handle_hyp() then treats as the algorithm demands.
            int v = classifier->classify_atom(a);
            if (v > AB) throw error("unclassifiable hyp");
            proof_colors[n] = v;
            int w = classifier->classify(a, false);
            if (w == B || w == A) {
                if (v != w) throw error("mismatch between hyp and lit color");
                lit_colors[a] = w;
            } else if (w == AB) {
                lit_colors[a] = AB;
            } else {
                throw error("uncolorable atom in hyp");
            }
        } else if (auto *m = dynamic_cast<FpIntervalLemma *>(n)) {
            if (m->lits.empty()) {
                proof_colors[n] = A;
                continue;
            }
            const FpBoundLit &b0 = m->lits[0];
            const Term_ *a = b0.to_lit(mgr).atom();
            int l;
            size_t start;
            if (b0.is_theory_lit()) {
                l = classifier->classify_atom(a);
                start = 1;
            } else {
                l = classifier->classify(a, false);
                start = 0;
            }
            if (l > AB) throw error("uncolorable atom in lemma");
            proof_colors[n] = l;
            for (size_t i = start; i < m->lits.size(); ++i) {
                const FpBoundLit &b = m->lits[i];
                if (b.is_theory_lit()) throw error("uncolorable bound in lemma");
                // The first literal fixes the lemma's side: a lemma of A refuses bounds of B and
                // the reverse, while shared bounds fit either. When the first literal is itself
                // shared, bounds of both sides are accepted.
                int c = classifier->classify(b.term, false);
                std::pair<const Term_ *, uintptr_t> key{b.term, b.word & ~uintptr_t(1)};
                if (c == B) {
                    if (l == A) throw error("mixed lemma");
                    bound_colors[key] = B;
                } else if (c == AB) {
                    bound_colors[key] = AB;
                } else if (c == A) {
                    if (l == B) throw error("mixed lemma");
                    bound_colors[key] = A;
                } else {
                    throw error("uncolorable bound in lemma");
                }
            }
        } else if (auto *r = dynamic_cast<FpIntervalRes *>(n)) {
            to_process.push_back(r->first);
            for (auto &st : r->steps) to_process.push_back(st.second);
        }
    }
}

void FpIntervalInterpolator::handle_hyp(FpIntervalHyp *h)
{
    to_process.pop_back();
    int nc = color(h);
    int lc = color(h->lit);
    const Term_ *r;
    // The partial interpolant depends on the node's side and on how its literal counts. For a
    // shared literal p in a hypothesis of A, algorithms 0 and 1 store p and algorithm 2 stores
    // false; in a hypothesis of B, algorithm 0 stores true while 1 and 2 store the negation of p.
    if (nc == A)
        r = lc == A ? mgr->false_term : lit_term(h->lit);
    else if (nc == B)
        r = lc == B ? mgr->true_term : mgr->make_not(lit_term(h->lit));
    else
        throw error("bad color for hyp");
    store_in_cache(h, r);
}

void FpIntervalInterpolator::handle_lemma(FpIntervalLemma *m)
{
    to_process.pop_back();
    int nc = color(m);
    if (nc != A && nc != B) throw error("bad color for lemma");
    // A lemma of A yields the disjunction of its literals that are B's or shared, a lemma of B the
    // negated disjunction of those that are A's or shared. With nothing taken, that is false for A
    // and the negation of false for B.
    const Term_ *acc = mgr->false_term;
    for (const FpBoundLit &b : m->lits) {
        int c = color(b);
        if (c != A && c != B && c != AB) throw error("bad status for literal in lemma");
        bool take = nc == A ? (c == B || c == AB) : (c == A || c == AB);
        if (take) acc = mgr->make_or(acc, lit_term(b.to_lit(mgr)));
    }
    store_in_cache(m, nc == A ? acc : mgr->make_not(acc));
}

void FpIntervalInterpolator::handle_res(FpIntervalRes *r)
{
    bool pushed = false;
    if (!find_in_cache(r->first)) {
        to_process.push_back(r->first);
        pushed = true;
    }
    for (auto &st : r->steps)
        if (!find_in_cache(st.second)) {
            to_process.push_back(st.second);
            pushed = true;
        }
    if (pushed) return;
    to_process.pop_back();
    const Term_ *i = find_in_cache(r->first);
    for (auto &st : r->steps) {
        const Term_ *ik = find_in_cache(st.second);
        // Steps are folded in order, each acting on the result so far. A shared pivot makes a
        // choice on q, the complement of the pivot literal: where q is false the new formula
        // reduces to i, and where q is true it reduces to ik.
        int c = color(st.first);
        if (c == A) {
            i = mgr->make_or(i, ik);
        } else if (c == B) {
            i = mgr->make_and(i, ik);
        } else if (c == AB) {
            const Term_ *q = lit_term((~st.first).to_lit(mgr));
            i = mgr->make_and(mgr->make_or(q, i), mgr->make_or(mgr->make_not(q), ik));
        } else {
            throw error("bad status for pivot");
        }
    }
    store_in_cache(r, i);
}


// A cycle of orderings through a strict one. Each maximal run of A's
// literals along the cycle, from u to v, gives u <= v (u < v when the run
// holds a strict one): A implies their conjunction, and with B's literals
// they close the cycle again. The ends of a run are where B's literals
// meet it, so they are shared. A literal of both sides counts as B's.
const Term_ *FpIntervalInterpolator::cycle_interpolant(FpOrderCycle *cyc)
{
    // Step i leads from sources[i] to sources[i + 1], and the last one back to sources[0], hence
    // the equal sizes.
    const size_t n = cyc->steps.size();
    if (n == 0 || cyc->sources.size() != n) throw error("malformed ordering cycle");
    std::vector<char> in_a(n), strict(n);
    size_t a_count = 0;
    for (size_t i = 0; i < n; ++i) {
        auto *h = dynamic_cast<FpIntervalHyp *>(cyc->steps[i].second);
        if (!h) throw error("malformed ordering cycle");
        int s = classifier->classify_atom(h->lit.atom());
        if (s != A && s != B && s != AB) throw error("uncolorable literal in ordering cycle");
        // A shared literal counts as A's only under algorithm 2; otherwise it stays outside the
        // runs, together with B's.
        s = effective(s, false);
        in_a[i] = s == A;
        a_count += in_a[i];
        strict[i] = mgr->get_tag(h->lit.atom()->symbol) == SymbolTag::FP_LT;
    }
    // Past these two cases there is a literal inside and one outside A's runs, so the search for
    // start ends and each run has an end.
    if (a_count == n) return mgr->false_term;
    if (a_count == 0) return mgr->true_term;
    // Start right after a literal of B, so that no run wraps around.
    size_t start = 0;
    while (in_a[start]) ++start;
    const Term_ *itp = mgr->true_term;
    // Visits each position once and acts only on the first literal of a run. With n = 4 and
    // literals 0, 2 and 3 in A, start is 1 and the run 2, 3, 0 gives one conjunct, from sources[2]
    // to sources[1]; positions 3 and 0 are skipped because their predecessor is in A.
    for (size_t k = 1; k <= n; ++k) {
        const size_t i = (start + k) % n;
        if (!in_a[i] || in_a[(i + n - 1) % n]) continue;
        bool lt = false;
        size_t j = i;
        for (;; j = (j + 1) % n) {
            lt = lt || strict[j];
            if (!in_a[(j + 1) % n]) break;
        }
        const Term_ *u = cyc->sources[i], *v = cyc->sources[(j + 1) % n];
        itp = mgr->make_and(itp, lt ? mgr->make_fp_lt(u, v) : mgr->make_fp_le(u, v));
    }
    return itp;
}

// The hypotheses of a proof, each node once.
static void proof_hypotheses(FpIntervalProof *proof, std::vector<FpIntervalHyp *> &out)
{
    // A visited set of its own lets this run without disturbing itp_cache. Nodes that are neither
    // hypotheses nor resolutions are passed over, so lemmas do not show up in the dumps.
    hsh::HashSet<const FpIntervalProof *> seen;
    std::vector<FpIntervalProof *> stack{proof};
    while (!stack.empty()) {
        FpIntervalProof *n = stack.back();
        stack.pop_back();
        if (!n || !seen.insert(n).second) continue;
        if (auto *h = dynamic_cast<FpIntervalHyp *>(n)) {
            out.push_back(h);
        } else if (auto *r = dynamic_cast<FpIntervalRes *>(n)) {
            stack.push_back(r->first);
            for (auto &st : r->steps) stack.push_back(st.second);
        }
    }
}

void FpIntervalInterpolator::debug_dump_interpolation_query(FpIntervalProof *proof, const std::string &file)
{
    std::vector<FpIntervalHyp *> hyps;
    proof_hypotheses(proof, hyps);
    std::vector<const Term_ *> a, b;
    for (FpIntervalHyp *h : hyps) {
        int s = classifier->classify_atom(h->lit.atom());
        if (s != A && s != B && s != AB) throw error("bad status hyp");
        // The side comes straight from the classifier, without the algorithm's bias, so a shared
        // hypothesis is asserted in both groups.
        if (s == A || s == AB) a.push_back(lit_term(h->lit));
        if (s == B || s == AB) b.push_back(lit_term(h->lit));
    }
    std::ofstream out(file);
    if (!out) return;
    SmtLib2ApiTracer tracer(nullptr, mgr, &out, true, false);
    tracer.trace_set_interpolation_group(1);
    for (const Term_ *t : a) tracer.trace_assert_formula(t);
    tracer.trace_set_interpolation_group(2);
    for (const Term_ *t : b) tracer.trace_assert_formula(t);
    tracer.trace_check();
    tracer.trace_get_interpolant({1});
}

void FpIntervalInterpolator::debug_dump_interpolation_check(FpIntervalProof *proof, const Term_ *itp)
{
    // One counter serves all instances, so a later dump in the same process gets new file names.
    static int counter = 0;
    to_process.clear();
    itp_cache.clear();
    std::vector<FpIntervalHyp *> hyps;
    proof_hypotheses(proof, hyps);
    const Term_ *a = mgr->true_term, *b = mgr->true_term;
    for (FpIntervalHyp *h : hyps) {
        // Reads the recorded node colours instead of asking the classifier, so the proof must be
        // the one last interpolated: a hypothesis without a colour throws. A shared hypothesis
        // goes only to the side that the interpolation gave it.
        int c = color(h);
        if (c == A)
            a = mgr->make_and(a, lit_term(h->lit));
        else if (c == B)
            b = mgr->make_and(b, lit_term(h->lit));
        else
            throw error("bad status hyp");
    }
    const int n = ++counter;
    Configuration config;
    auto write = [&](const std::string &name, const Term_ *f) {
        std::ofstream out(name + std::to_string(n) + ".smt2");
        if (!out) return;
        SmtLib2TermPrinter printer(mgr, &config.printer, "", "", false, nullptr);
        printer.print_formula(out, f);
        out << "(check-sat)\n";
    };
    write("a_impl_itp_", mgr->make_and(a, mgr->make_not(itp)));
    write("b_and__itp_", mgr->make_and(b, itp));
}

} // namespace fp
} // namespace trux
