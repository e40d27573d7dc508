// Cardinality networks: recursive sorting networks built
// from Batcher's odd-even merges, and simplified merges that keep only the
// first c outputs. Recursion depth is logarithmic in the list length.
#include "aigic3/card.h"

#include "aigic3/model.h"

namespace grendal {

namespace {

// Builds AIG circuits that count the true literals of a list. The network path sorts with true
// values first, so output j, counted from 1, is true exactly when at least j literals are;
// make_card keeps the first c outputs by merging the results of two halves. The adder path sums
// the literals into a binary number and compares it with a bound. The functions that take a number
// k settle the trivial bounds first, which keeps empty lists and c = 0 away from the recursions.
typedef std::vector<Aig> Lits;

void comparator(AigManager& m, Aig x, Aig y, Aig& hi, Aig& lo) {
    hi = AigManager::aig_not(m.aig_and(AigManager::aig_not(x), AigManager::aig_not(y)));
    lo = m.aig_and(x, y);
}

Aig or2(AigManager& m, Aig x, Aig y) {
    return AigManager::aig_not(m.aig_and(AigManager::aig_not(x), AigManager::aig_not(y)));
}

void split(const Lits& a, size_t parity, Lits& out) {
    out.clear();
    for (size_t i = parity; i < a.size(); i += 2) out.push_back(a[i]);
}

// Merges two lists sorted true-first. Even and odd positions are merged apart, then W[i - 1] and
// V[i] go through a comparator. What is left over depends on parity: sizes 3 and 1 give V three
// entries and W one, hence V[0], one compared pair and V[2].
void make_merge(AigManager& m, Lits A, Lits B, Lits& out) {
    out.clear();
    if (A.size() == 1 && B.size() == 1) {
        Aig h, l;
        comparator(m, A[0], B[0], h, l);
        out = {h, l};
        return;
    }
    if (A.empty()) { out = B; return; }
    if (B.empty()) { out = A; return; }
    if ((A.size() % 2 == 1) && (B.size() % 2 == 0)) std::swap(A, B);
    Lits ae, be, ao, bo, V, W;
    split(A, 0, ae);
    split(B, 0, be);
    split(A, 1, ao);
    split(B, 1, bo);
    make_merge(m, ae, be, V);
    make_merge(m, ao, bo, W);
    out.push_back(V[0]);
    bool both_odd = (A.size() % 2 == 1) && (B.size() % 2 == 1);
    size_t upto = both_odd ? V.size() - 1 : V.size();
    for (size_t i = 1; i < upto; ++i) {
        Aig h, l;
        comparator(m, W[i - 1], V[i], h, l);
        out.push_back(h);
        out.push_back(l);
    }
    if (both_odd) out.push_back(V.back());
    else if (A.size() % 2 == 0 && B.size() % 2 == 0) out.push_back(W.back());
}

// X must not be empty: an empty list would split into two empty halves without end.
void make_sorting(AigManager& m, const Lits& X, Lits& out) {
    size_t n = X.size();
    if (n == 1) { out = X; return; }
    if (n == 2) {
        Aig h, l;
        comparator(m, X[0], X[1], h, l);
        out = {h, l};
        return;
    }
    Lits a(X.begin(), X.begin() + n / 2), b(X.begin() + n / 2, X.end()), sa, sb;
    make_sorting(m, a, sa);
    make_sorting(m, b, sb);
    make_merge(m, sa, sb, out);
}

// Gives the first min(c, n + k) outputs of the merge. Entries past the first c of a sorted list
// cannot affect these, so longer lists are cut and the tests run again.
void make_smerge(AigManager& m, size_t c, Lits A, Lits B, Lits& out) {
    out.clear();
    for (;;) {
        size_t n = A.size(), k = B.size();
        if (n == 1 && k == 1) {
            if (c == 1) out = {or2(m, A[0], B[0])};
            else if (c > 1) make_merge(m, A, B, out);
            return;
        }
        if (c >= n + k) { make_merge(m, A, B, out); return; }
        if (c < std::max(n, k)) {
            if (c == 0) return;
            A.resize(std::min(c, n));
            B.resize(std::min(c, k));
            continue;
        }
        break;
    }
    // Here max(n, k) <= c < n + k, and the sub-merges supply just enough. For c = 4 they give 3
    // and 2 outputs, used as V[0], one pair and an OR; for c = 3 they give 2 and 1, used as V[0]
    // and one pair.
    size_t c1 = (c % 2) ? (c + 1) / 2 : c / 2 + 1;
    size_t c2 = (c % 2) ? (c - 1) / 2 : c / 2;
    Lits ae, be, ao, bo, V, W;
    split(A, 0, ae);
    split(B, 0, be);
    split(A, 1, ao);
    split(B, 1, bo);
    make_smerge(m, c1, ae, be, V);
    make_smerge(m, c2, ao, bo, W);
    out.push_back(V[0]);
    if (c % 2) {
        for (size_t i = 1; i < V.size(); ++i) {
            Aig h, l;
            comparator(m, W[i - 1], V[i], h, l);
            out.push_back(h);
            out.push_back(l);
        }
    } else if (V.size() <= 2) {
        out.push_back(or2(m, V.back(), W.back()));
    } else {
        for (size_t i = 1; i + 1 < V.size(); ++i) {
            Aig h, l;
            comparator(m, W[i - 1], V[i], h, l);
            out.push_back(h);
            out.push_back(l);
        }
        out.push_back(or2(m, V.back(), W.back()));
    }
}

void make_card(AigManager& m, size_t c, const Lits& X, Lits& out) {
    size_t n = X.size();
    if (c >= n) { make_sorting(m, X, out); return; }
    Lits a(X.begin(), X.begin() + n / 2), b(X.begin() + n / 2, X.end()), ca, cb;
    make_card(m, c, a, ca);
    make_card(m, c, b, cb);
    make_smerge(m, c, ca, cb, out);
}

// Ripple-carry sum, lowest bit first, with x as a xor b. The carry out of the top bit is dropped,
// so the width must hold the sum; B needs at least as many bits as A.
void make_adder(AigManager& m, const Lits& A, const Lits& B, Lits& out) {
    auto NOT = AigManager::aig_not;
    out.resize(A.size());
    Aig c = m.aig_false();
    for (size_t i = 0; i < A.size(); ++i) {
        Aig a = A[i], b = B[i];
        Aig t1 = m.aig_and(NOT(a), NOT(b)), t2 = m.aig_and(a, b);
        Aig x = m.aig_and(NOT(t2), NOT(t1));
        Aig h = m.aig_and(x, c);
        Aig cn = NOT(m.aig_and(NOT(m.aig_and(a, b)), NOT(h)));
        Aig u1 = m.aig_and(NOT(x), NOT(c)), u2 = m.aig_and(x, c);
        out[i] = m.aig_and(NOT(u2), NOT(u1));
        c = cn;
    }
}

}  // namespace

void make_number(AigManager& mgr, uint64_t value, std::vector<Aig>& bits) {
    // The i < 64 test comes first because shifting a 64-bit value by 64 or more is undefined.
    for (size_t i = 0; i < bits.size(); ++i)
        bits[i] = (i < 64 && ((value >> i) & 1)) ? mgr.aig_true() : mgr.aig_false();
}

// Smallest width, at least 1, that holds the full count: 4 literals need 3 bits, as 4 >> 2 is 1
// and 4 >> 3 is 0.
unsigned get_atmost_num_bits(const std::vector<Aig>& lits) {
    unsigned n = 1;
    size_t len = lits.size();
    while (len >> n) ++n;
    return n;
}

Aig make_atmost(Model& model, const std::vector<Aig>& L, const std::vector<Aig>& B) {
    AigManager& m = model.aigmgr();
    auto NOT = AigManager::aig_not;
    size_t w = B.size();
    Lits S(w, m.aig_false()), D(w, m.aig_false());
    S[0] = L[0];
    for (size_t i = 1; i < L.size(); ++i) {
        D.assign(w, m.aig_false());
        D[0] = L[i];
        Lits T;
        make_adder(m, S, D, T);
        S.swap(T);
    }
    Aig r = m.aig_true();
    // Runs from the lowest bit up, so the highest differing bit decides; starting from true lets
    // equality pass. Sum 2 against bound 1 gives true after bit 0 and false after bit 1.
    for (size_t i = 0; i < w; ++i) {
        Aig s = S[i], d = B[i];
        Aig t1 = m.aig_and(NOT(s), NOT(d)), t2 = m.aig_and(s, d);
        Aig e = NOT(m.aig_and(NOT(t2), NOT(t1)));
        Aig lt = m.aig_and(NOT(e), d);
        Aig keep = m.aig_and(e, r);
        r = NOT(m.aig_and(NOT(keep), NOT(lt)));
    }
    return r;
}

Aig make_atmost(Model& model, const std::vector<Aig>& L, unsigned k, bool adder) {
    AigManager& m = model.aigmgr();
    if (k >= L.size()) return m.aig_true();
    if (k == 0) {
        Aig r = m.aig_true();
        for (Aig x : L) r = m.aig_and(r, AigManager::aig_not(x));
        return r;
    }
    if (adder) {
        Lits B(get_atmost_num_bits(L));
        make_number(m, k, B);
        return make_atmost(model, L, B);
    }
    Lits O;
    // k < L.size() here, so k + 1 outputs come back and the last one means "more than k". For k =
    // 2 of 5 literals it is output 3, negated.
    make_card(m, k + 1, L, O);
    return AigManager::aig_not(O.back());
}

Aig make_atleast(Model& model, const std::vector<Aig>& L, unsigned k, bool adder) {
    AigManager& m = model.aigmgr();
    if (k == 0) return m.aig_true();
    if (L.size() < k) return m.aig_false();
    if (k == L.size()) {
        Aig r = m.aig_true();
        for (Aig x : L) r = m.aig_and(r, x);
        return r;
    }
    if (adder) {
        Lits B(get_atmost_num_bits(L));
        // At least k is the negation of at most k - 1; k is not 0 here, so the subtraction cannot
        // wrap.
        make_number(m, k - 1, B);
        return AigManager::aig_not(make_atmost(model, L, B));
    }
    Lits O;
    make_card(m, k, L, O);
    return O.back();
}

}  // namespace grendal
