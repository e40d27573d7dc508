/*
 * Builds, shares and checks resolution proofs over bound literals while conflicts are analysed.
 * Between begin_proof and end_proof, resolved and marked bounds add steps to chain and
 * marking_steps, and end_proof folds these into one node held in pending. From there
 * notify_redundant may extend the node, set_proof files it under its constraint, or
 * set_unsat_proof keeps it as the refutation. Later analyses fetch filed proofs through get_proof
 * and use them as premises. Nodes are reference counted, and the debug functions print a proof,
 * write out its lemmas or recompute its clauses.
 */
#include "smt/fp/fpicproof.h"

#include "smt/printer/smtlibtermprinter.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <sstream>
#include "base/Sort.h"

namespace trux {
namespace fp {

// Null term and word 0, so is_theory_lit() holds for it and the printing code tests for word 0
// before reading an atom. It stands in as pivot when a step derives bottom and there is no bound
// to resolve on.
const FpBoundLit boundlit_Undef;

// fp.le orders values as the packed order does except at the zeros, which it treats as equal, and
// at NaN, where it is false. Those constants therefore get cases of their own.
TheoryLit FpBoundLit::to_lit(TermManager *mgr) const
{
    if (is_theory_lit()) return theory_lit();
    const Term_ *c = value_term();
    IEEEFloat::format f = term_format(mgr, c);
    QNumber bits;
    mgr->is_number(c->symbol, &bits);
    IEEEFloat v = IEEEFloat::from_bits(bits, f);
    const Term_ *atom;
    // NaN is lowest in the packed order, so t >= NaN holds for every t, and the negated literal
    // becomes false.
    if (v.is_nan()) {
        atom = mgr->true_term;
    } else if (v.is_zero()) {
        const Term_ *pz = mgr->make_fp_bits_number(QNumber(0L), f.exp_width, f.mant_width);
        // For -0, fp.le(+0, t) is already right: it accepts both zeros and everything above them.
        if (v.get_sign()) {
            atom = mgr->make_fp_le(pz, term);
        } else {
            // For +0, fp.le(+0, t) would also accept t = -0, which lies just below +0 in the
            // packed order, so that single value is excluded by an extra conjunct.
            IEEEFloat n(v);
            n.set_sign(true);
            const Term_ *nz = mgr->make_fp_bits_number(n.get_bits(), f.exp_width, f.mant_width);
            atom = mgr->make_and(mgr->make_fp_le(pz, term), mgr->make_not(mgr->make_equal(term, nz)));
        }
    } else {
        // When t is NaN this atom is false, which agrees with NaN lying below c.
        atom = mgr->make_fp_le(c, term);
    }
    return TheoryLit(atom, negated());
}

std::string FpBoundLit::to_str() const
{
    std::ostringstream out;
    if (is_theory_lit()) {
        if (word == 0) return "tlit_Undef";
        if (negated()) out << "~";
        out << value_term()->id;
        return out.str();
    }
    if (negated()) out << "~";
    out << "[" << term->id << " >= " << value_term()->id << "]";
    return out.str();
}

std::string FpBoundLit::to_term_str() const
{
    if (is_theory_lit()) {
        if (word == 0) return "tlit_Undef";
        return (negated() ? "~" : "") + value_term()->to_str();
    }
    // The packed order is total, so the negation of >= can be printed as <.
    return "[" + term->to_str() + (negated() ? " < " : " >= ") + value_term()->to_str() + "]";
}

// ------------------------------------------------------------ nodes

namespace {
std::string lit_text(const FpBoundLit &l, bool as_terms) { return as_terms ? l.to_term_str() : l.to_str(); }
} // namespace

// Prints nothing. A node class that does not override this, such as FpIntervalSymbolicRounding,
// leaves no text in a dump.
void FpIntervalProof::debug_dump_rec(std::ostream &, int, bool) const {}

void FpIntervalProof::debug_dump(bool as_terms) const
{
    debug_dump_rec(std::cout, 0, as_terms);
    std::cout << "\n";
}

void FpIntervalHyp::debug_dump_rec(std::ostream &out, int indent, bool as_terms) const
{
    out << std::string(indent, ' ') << "(HYP " << lit_text(FpBoundLit(lit), as_terms) << ")";
}

void FpIntervalLemma::debug_dump_rec(std::ostream &out, int indent, bool as_terms) const
{
    out << std::string(indent, ' ') << "(LEMMA";
    // Lemmas of a theory constraint keep their theory literal at index 0, so a bound literal there
    // means the lemma relates bounds only.
    if (!lits.empty() && !lits[0].is_theory_lit()) out << "-BOUNDS";
    for (const FpBoundLit &l : lits) out << " " << lit_text(l, as_terms);
    out << ")";
}

// Each stored pointer accounts for one reference, so a premise used in two steps must have been
// counted twice.
FpIntervalRes::~FpIntervalRes()
{
    proof::release(first);
    for (auto &s : steps) proof::release(s.second);
}

void FpIntervalRes::debug_dump_rec(std::ostream &out, int indent, bool as_terms) const
{
    out << std::string(indent, ' ') << "(RES\n";
    first->debug_dump_rec(out, indent + 1, as_terms);
    for (auto &s : steps) {
        out << " " << lit_text(s.first, as_terms) << "\n";
        s.second->debug_dump_rec(out, indent + 1, as_terms);
    }
    out << ")";
}

// ------------------------------------------------------------ manager

bool FpIntervalProofManager::Lemma_lt::operator()(const FpBoundLit &a, const FpBoundLit &b) const
{
    if (a.negated() != b.negated()) return a.negated();
    // Theory literals all have a null term, so two of them are compared here by the id of their
    // atoms. The undefined literal has no atom and must not be compared with one of them.
    if (a.term == b.term) return a.value_term()->id < b.value_term()->id;
    if (!a.term) return true;
    if (!b.term) return false;
    return a.term->id < b.term->id;
}

size_t FpIntervalProofManager::Lemma_hash_eq::operator()(const FpIntervalLemma *l) const
{
    // The hash depends on the order of the literals, as does the vector comparison used for
    // equality. Lemmas are shared only if they are built in a fixed literal order.
    uint64_t h = 0;
    for (const FpBoundLit &x : l->lits)
        h ^= (h << 6) + (h >> 2) + static_cast<uint64_t>(x.word) + (x.term ? (x.term->id << 32) : 0);
    return static_cast<size_t>(h);
}

bool FpIntervalProofManager::Lemma_hash_eq::operator()(const FpIntervalLemma *a, const FpIntervalLemma *b) const
{
    return a->lits == b->lits;
}

FpIntervalProofManager::FpIntervalProofManager(TermManager *t, FpIntervalDomain *d) : tm(t), domain(d) {}

FpIntervalProofManager::~FpIntervalProofManager()
{
    // A chain left by an analysis that did not finish still owns its premises.
    for (auto &e : chain) proof::release(e.second);
    for (auto &kv : marking_steps)
        for (auto &s : kv.second) proof::release(s.second);
    proof::release(unsat_proof);
    proof::release(pending);
    for (auto &kv : proof_map) proof::release(kv.second);
    // These are the references the lemma table itself holds, separate from those held by proofs.
    for (FpIntervalLemma *l : lemma_table_order) proof::release(l);
}

void FpIntervalProofManager::begin_proof()
{
    chain.clear();
    for (auto &kv : marking_steps)
        for (auto &s : kv.second) proof::release(s.second);
    marking_steps.clear();
    // The set holds plain pointers without references, so there is nothing to release.
    used_marking_lemmas.clear();
    pending = nullptr;
}

// Gives the literal for a bound, or its complement when negated is set. Only >= literals exist, so
// an upper bound t <= u is written as not (t >= v), with v the value following u.
FpBoundLit FpIntervalProofManager::make_pivot_lit(const FpBoundElement *const &e, bool negated)
{
    const IEEEFloat::format &f = e->value.get_format();
    if (e->is_lower()) {
        const Term_ *c = tm->make_fp_bits_number(e->value.get_bits(), f.exp_width, f.mant_width);
        return FpBoundLit(e->term(), reinterpret_cast<uintptr_t>(c) | (negated ? 1u : 0u));
    }
    IEEEFloat w(e->value);
    if (w.is_inf() && !w.get_sign()) {
        // t <= +infinity holds for every value, NaN included: it is t >= NaN.
        // The pattern after +infinity is a NaN, and not (t >= NaN) is false.
        w.self_nan();
        const Term_ *c = tm->make_fp_bits_number(w.get_bits(), f.exp_width, f.mant_width);
        return FpBoundLit(e->term(), reinterpret_cast<uintptr_t>(c) | (negated ? 1u : 0u));
    }
    // With the upper bound t <= -0 the next value is +0, so the result is not [t >= +0]. The low
    // bit is therefore set when negated is false, the reverse of the lower bound case.
    w.packed_next(true);
    const Term_ *c = tm->make_fp_bits_number(w.get_bits(), f.exp_width, f.mant_width);
    return FpBoundLit(e->term(), reinterpret_cast<uintptr_t>(c) | (negated ? 0u : 1u));
}

// Takes over a freshly allocated lemma and returns the shared one with a reference for the caller.
// The creation reference of a new lemma stays with the table, while a duplicate is deleted at once
// because nothing else points to it. Equal lemmas thus have equal addresses.
FpIntervalLemma *FpIntervalProofManager::intern(FpIntervalLemma *l)
{
    size_t h = Lemma_hash_eq()(l);
    std::vector<FpIntervalLemma *> &bucket = lemma_table[h];
    for (FpIntervalLemma *o : bucket)
        if (Lemma_hash_eq()(o, l)) {
            delete l;
            o->incref();
            return o;
        }
    bucket.push_back(l);
    lemma_table_order.push_back(l);
    l->incref();
    return l;
}

// The lemma that p implies q, as the clause {not p, q}. For p = [x >= 3] and q = [x >= 2] it is
// {~[x >= 3], [x >= 2]}. The caller owns one reference.
FpIntervalLemma *FpIntervalProofManager::new_tlemma(const FpBoundElement *const &p, const FpBoundElement *const &q)
{
    FpIntervalLemma *l = new FpIntervalLemma();
    l->lits.push_back(make_pivot_lit(p, true));
    l->lits.push_back(make_pivot_lit(q, false));
    return intern(l);
}

// The lemma that constraint c and the antecedents together imply q.
FpIntervalLemma *FpIntervalProofManager::new_tlemma(const FpBoundElement *const &q,
                                                    const std::vector<const FpBoundElement *> &antecedents,
                                                    const FpTLitConstraint *c)
{
    FpIntervalLemma *l = new FpIntervalLemma();
    l->lits.push_back(FpBoundLit(~c->lit));
    for (const FpBoundElement *a : antecedents) l->lits.push_back(make_pivot_lit(a, true));
    // Bottom has no literal. Leaving it out makes the clause say that c and the antecedents
    // contradict each other.
    if (q != domain->bottom()) l->lits.push_back(make_pivot_lit(q, false));
    // Sorting starts at index 1 to keep the theory literal in front. It makes the lemma
    // independent of the order of the antecedents, so that intern can find an equal one.
    trux::sortimpl::sort(l->lits.data() + 1, l->lits.size() - 1, Lemma_lt());
    return intern(l);
}

// Takes over the caller's references to both premises without adding any. The clause of first must
// contain the complement of pivot, and that of premise the pivot itself.
FpIntervalRes *FpIntervalProofManager::new_res(FpIntervalProof *first, FpBoundLit pivot, FpIntervalProof *premise)
{
    FpIntervalRes *r = new FpIntervalRes(first);
    r->steps.emplace_back(pivot, premise);
    return r;
}

void FpIntervalProofManager::add_res_proof(size_t index, const FpBoundElement *const &p, const FpBoundElement *const &q,
                                           const FpConstraint &reason,
                                           const std::vector<const FpBoundElement *> &antecedents)
{
    // Only the first entry of the chain may have the undefined pivot, since end_proof drops the
    // pivot of that entry alone.
    FpBoundLit pivot = q == domain->bottom() ? boundlit_Undef : make_pivot_lit(q, false);
    FpIntervalProof *premise;
    if (const FpTLitConstraint *t = dynamic_cast<const FpTLitConstraint *>(&reason)) {
        // The reason must already have a proof from set_proof; get_proof would otherwise return
        // null. The extra reference is needed because proof_map keeps its own.
        FpIntervalProof *hyp = get_proof(&reason);
        hyp->incref();
        premise = new_res(new_tlemma(q, antecedents, t), FpBoundLit(t->lit), hyp);
    } else {
        premise = get_proof(&reason);
        premise->incref();
        if (q != domain->bottom()) {
            // The reason's clause proves p, while the running clause contains not q. Resolving {p,
            // r} with {not p, q} gives {q, r}, which fits the pivot. If both bounds give the same
            // literal the lemma would be a tautology, so the step is left out.
            FpBoundLit pp = make_pivot_lit(p, false);
            if (pp != pivot) premise = new_res(new_tlemma(p, q), pp, premise);
        }
    }
    auto m = marking_steps.find(index);
    // These steps can bring the negation of this index's bound into the running clause, so they
    // must precede the resolution that removes it. Their references move into the chain.
    if (m != marking_steps.end()) {
        for (auto &s : m->second) chain.push_back(s);
        marking_steps.erase(m);
    }
    chain.emplace_back(pivot, premise);
}

// Records that a marked bound q follows from p. Resolving on q replaces not q by not p in the
// running clause: ~[x >= 2] becomes ~[x >= 3] when p is [x >= 3].
void FpIntervalProofManager::add_marking_proof(size_t index, const FpBoundElement *const &p,
                                               const FpBoundElement *const &q)
{
    FpBoundLit pq = make_pivot_lit(q, false);
    if (make_pivot_lit(p, false) == pq) return;
    FpIntervalLemma *l = new_tlemma(p, q);
    // Interned lemmas can be recognised by address. Once a step has replaced not q, repeating it
    // would find no literal to resolve on, so the duplicate only gives back its reference.
    if (!used_marking_lemmas.insert(l).second) {
        proof::release(l);
        return;
    }
    marking_steps[index].emplace_back(pq, l);
}

// Needs at least one recorded step, because the first chain entry is read unconditionally.
void FpIntervalProofManager::end_proof()
{
    proof::release(pending);
    pending = nullptr;
    std::vector<uint64_t> keys;
    for (auto &kv : marking_steps) keys.push_back(kv.first);
    // The hash map has no useful iteration order; sorting the indices fixes the order of the
    // remaining steps.
    trux::sortimpl::sort(keys.data(), keys.size(), [](const auto &x, const auto &y) { return x < y; });
    for (uint64_t k : keys)
        for (auto &s : marking_steps[k]) chain.push_back(s);
    marking_steps.clear();
    if (chain.size() == 1) {
        pending = chain[0].second;
    } else {
        // The first premise starts the running clause and each later entry resolves against it.
        FpIntervalRes *r = new FpIntervalRes(chain[0].second);
        for (size_t i = 1; i < chain.size(); ++i) r->steps.push_back(chain[i]);
        pending = r;
    }
    // No release here: the references now belong to pending.
    chain.clear();
}

// Replaces p by the bound q it implies in the clause just proved, by resolving the lemma {not p,
// q} with the pending proof on p. The new node takes over the pending reference.
void FpIntervalProofManager::notify_redundant(const FpBoundElement *const &p, const FpBoundElement *const &q)
{
    if (!pending) return;
    pending = new_res(new_tlemma(p, q), make_pivot_lit(p, false), pending);
}

// A theory constraint is its own hypothesis; any other constraint takes ownership of the pending
// proof. The key is the constraint's address, and a proof already stored there is released.
void FpIntervalProofManager::set_proof(const FpConstraint &c)
{
    FpIntervalProof *p;
    if (const FpTLitConstraint *t = dynamic_cast<const FpTLitConstraint *>(&c)) {
        p = new FpIntervalHyp(t->lit);
    } else {
        p = pending;
        pending = nullptr;
    }
    auto it = proof_map.find(&c);
    if (it != proof_map.end()) {
        proof::release(it->second);
        it->second = p;
    } else {
        proof_map[&c] = p;
    }
}

// The pointer is borrowed from the map, so a caller that stores it has to add a reference.
FpIntervalProof *FpIntervalProofManager::get_proof(const FpConstraint *c)
{
    auto it = proof_map.find(c);
    return it == proof_map.end() ? nullptr : it->second;
}

void FpIntervalProofManager::set_unsat_proof()
{
    proof::release(unsat_proof);
    unsat_proof = pending;
    pending = nullptr;
}

void FpIntervalProofManager::debug_dump_proof(FpIntervalProof *p)
{
    std::cout << "BEGIN PROOF\n";
    p->debug_dump_rec(std::cout, 0, false);
    std::cout << "\nEND PROOF" << std::endl;
}

void FpIntervalProofManager::debug_dump_proof(FpIntervalProof *p, std::ostream &out, int indent)
{
    p->debug_dump_rec(out, indent, false);
}

void FpIntervalProofManager::debug_dump_lemmas(FpIntervalProof *p)
{
    std::vector<FpIntervalLemma *> lemmas;
    hsh::HashSet<const FpIntervalProof *> seen;
    std::vector<FpIntervalProof *> stack{p};
    while (!stack.empty()) {
        FpIntervalProof *n = stack.back();
        stack.pop_back();
        // Premises are shared, so without this test a lemma would be written once for each path
        // that leads to it.
        if (!n || !seen.insert(n).second) continue;
        if (auto *l = dynamic_cast<FpIntervalLemma *>(n)) {
            lemmas.push_back(l);
        } else if (auto *r = dynamic_cast<FpIntervalRes *>(n)) {
            stack.push_back(r->first);
            for (auto &st : r->steps) stack.push_back(st.second);
        }
    }
    Configuration config;
    for (size_t i = 0; i < lemmas.size(); ++i) {
        // False is the neutral start of the disjunction, so a lemma without literals yields the
        // clause false.
        const Term_ *clause = tm->false_term;
        for (const FpBoundLit &b : lemmas[i]->lits) {
            TheoryLit l = b.to_lit(tm);
            clause = tm->make_or(clause, l.negated() ? tm->make_not(l.atom()) : l.atom());
        }
        std::ofstream out("iclemma_" + std::to_string(i) + ".smt2");
        // A file that cannot be opened is skipped silently; the numbers of the others do not
        // change.
        if (!out) continue;
        out << ";; lemma: " << static_cast<const void *>(lemmas[i]) << "\n";
        SmtLib2TermPrinter printer(tm, &config.printer, "", "", false, nullptr);
        printer.print_formula(out, tm->make_not(clause));
        out << "(check-sat)\n";
    }
}

void FpIntervalProofManager::debug_sort_for_check(std::vector<FpBoundLit> &lits)
{
    // Clauses are compared as vectors, so sets of literals need one canonical form. Sorting also
    // puts equal literals side by side, as std::unique requires.
    trux::sortimpl::sort(lits.data(), lits.size(), Lemma_lt());
    lits.erase(std::unique(lits.begin(), lits.end()), lits.end());
}

namespace {
void debug_out_litlist(const std::vector<FpBoundLit> &l)
{
    for (const FpBoundLit &x : l) std::cout << x.to_str() << " ";
    std::cout << "\n";
}
} // namespace

// Walks the proof with an explicit stack, leaving a node on it until the clauses of all its
// premises are known. The check covers the resolution steps only; hypotheses and lemmas are taken
// as given.
bool FpIntervalProofManager::debug_check_unsat_proof(FpIntervalProof *root, const std::vector<FpBoundLit> *expected)
{
    hsh::HashMap<const FpIntervalProof *, std::vector<FpBoundLit>> clauses;
    std::vector<FpIntervalProof *> stack{root};
    std::vector<FpBoundLit> want;
    if (expected) {
        want = *expected;
        debug_sort_for_check(want);
    }
    auto fail = [&](const std::vector<FpBoundLit> &got) {
        std::cout << "ERROR, expected: ";
        if (expected)
            debug_out_litlist(want);
        else
            std::cout << "<empty>";
        std::cout << ", GOT: ";
        debug_out_litlist(got);
        std::cout << "\n";
        return false;
    };
    auto contains = [](const std::vector<FpBoundLit> &c, const FpBoundLit &l) {
        return std::find(c.begin(), c.end(), l) != c.end();
    };
    while (!stack.empty()) {
        FpIntervalProof *n = stack.back();
        if (clauses.count(n)) {
            stack.pop_back();
            continue;
        }
        std::vector<FpBoundLit> c;
        if (auto *h = dynamic_cast<FpIntervalHyp *>(n)) {
            c.push_back(FpBoundLit(h->lit));
        } else if (auto *l = dynamic_cast<FpIntervalLemma *>(n)) {
            c = l->lits;
        } else if (auto *r = dynamic_cast<FpIntervalRes *>(n)) {
            bool ready = true;
            if (!clauses.count(r->first)) {
                stack.push_back(r->first);
                ready = false;
            }
            for (auto &s : r->steps)
                if (!clauses.count(s.second)) {
                    stack.push_back(s.second);
                    ready = false;
                }
            if (!ready) continue;
            c = clauses[r->first];
            for (auto &s : r->steps) {
                const std::vector<FpBoundLit> &pc = clauses[s.second];
                // The pivot must occur in opposite polarities in the two clauses, and in one
                // polarity only in each. Resolving {~a, b} with {a, d} on pivot a then gives {b,
                // d}.
                if (!contains(c, ~s.first) || contains(c, s.first) || !contains(pc, s.first) ||
                    contains(pc, ~s.first))
                    return fail({});
                c.erase(std::remove(c.begin(), c.end(), ~s.first), c.end());
                for (const FpBoundLit &x : pc)
                    if (x != s.first && !contains(c, x)) c.push_back(x);
            }
        } else {
            // Reached for node kinds not handled above and for a null node, since dynamic_cast of
            // null yields null.
            return fail({});
        }
        debug_sort_for_check(c);
        clauses[n] = c;
        stack.pop_back();
    }
    const std::vector<FpBoundLit> &got = clauses[root];
    // Without an expected clause want is empty, so the root must have derived the empty clause.
    if (got != want) return fail(got);
    return true;
}

} // namespace fp
} // namespace trux
