// The staged refinement of the non-linear solver: the initial axioms of
// the conflicting products, then monotonicity and tangent lemmas; the
// clauses are made by the multiplication axioms.
#include "smt/na/nasolverinterface.h"

#include "smt/terms/termmanager.h"
#include "smt/utils/logger.h"
#include "smt/utils/rusage.h"

#include <algorithm>

namespace trux {

void NaSolverInterface::extract_bounds()
{
    var_bounds.clear();
    TermManager *m = term_manager;
    for (const TheoryLit &l : trail) {
        const Term_ *a = l.atom();
        SymbolTag::tag tag = m->get_tag(a->symbol);
        if ((tag != SymbolTag::LEQ && tag != SymbolTag::EQ) || a->arity() != 2)
            continue;
        const Type *ty = a->children[0]->symbol->get_output_type();
        if (ty != m->real_type && ty != m->int_type)
            continue;
        // c1 * x + k1 against c2 * x + k2, or a numeral on one side.
        const Term_ *var = nullptr;
        QNumber coeff[2], k[2];
        bool ok = true;
        for (int side = 0; side < 2 && ok; ++side) {
            std::vector<std::pair<const Term_ *, QNumber>> stack{{a->children[side], QNumber(1L)}};
            while (!stack.empty() && ok) {
                auto [u, f] = stack.back();
                stack.pop_back();
                QNumber q;
                if (is_num(u, &q)) {
                    k[side] += f * q;
                } else if (is_plus(u)) {
                    stack.emplace_back(u->children[0], f);
                    stack.emplace_back(u->children[1], f);
                } else if (is_times(u) && is_num(u->children[0], &q)) {
                    stack.emplace_back(u->children[1], f * q);
                } else if (is_times(u) && is_num(u->children[1], &q)) {
                    stack.emplace_back(u->children[0], f * q);
                } else if (!var || var == u) {
                    var = u;
                    coeff[side] += f;
                } else {
                    ok = false;
                }
            }
        }
        QNumber c = coeff[0] - coeff[1];
        if (!ok || !var || c == QNumber(0L))
            continue;
        std::vector<QNumber> &bs = var_bounds[var];
        QNumber v = (k[1] - k[0]) / c;
        bool seen = false;
        for (const QNumber &o : bs)
            seen = seen || o == v;
        if (!seen && bs.size() < 8)
            bs.push_back(v);
    }
}

size_t NaSolverInterface::add_tangent_mul_lemmas(const Term_ *t)
{
    const Term_ *x = t->children[0], *y = t->children[1];
    QNumber a, b;
    if (!get_value(x, a, false) || !get_value(y, b, false))
        return 0;
    // Points with small digits near the model value first: lemmas at such
    // points keep the numbers of later models small. The exact point (with
    // its equality lemmas) only when none of them cuts the model off.
    size_t n = 0;
    auto digits = [](const QNumber &q) { return q.get_num().num_bits() + q.get_den().num_bits(); };
    if (digits(a) > 64 || digits(b) > 64) {
        std::vector<QNumber> ax = rat_approx.convergents(a, 24), bx = rat_approx.convergents(b, 24);
        for (size_t k = 1; k < std::max(ax.size(), bx.size()) && n == 0; ++k) {
            const QNumber &p = ax[std::min(k, ax.size() - 1)], &q = bx[std::min(k, bx.size() - 1)];
            if (digits(p) > 64 || digits(q) > 64)
                break;
            n = axioms.make_tangent_lemma(t, p, q, false, lemmas, lemma_proofs);
        }
    }
    if (n == 0)
        n = axioms.make_tangent_lemma(t, a, b, true, lemmas, lemma_proofs);
    if (x == y)
        return n;
    // Tangent planes at the corners given by the asserted bounds of the
    // factors: they bound the product on a whole region, where the planes
    // at model points only approach it.
    std::vector<QNumber> xs{a}, ys{b};
    auto bx = var_bounds.find(x), by = var_bounds.find(y);
    if (bx != var_bounds.end())
        xs.insert(xs.end(), bx->second.begin(), bx->second.end());
    if (by != var_bounds.end())
        ys.insert(ys.end(), by->second.begin(), by->second.end());
    for (const QNumber &p : xs)
        for (const QNumber &q : ys)
            if (!(p == a && q == b))
                n += axioms.make_tangent_lemma(t, p, q, true, lemmas, lemma_proofs);
    return n;
}

namespace {
class CpuTimer {
public:
    explicit CpuTimer(double &acc) : acc(acc), start(get_cpu_time_sec()) {}
    ~CpuTimer() { acc += get_cpu_time_sec() - start; }

private:
    double &acc;
    double start;
};
} // namespace

bool NaSolverInterface::add_lemmas(int mode)
{
    CpuTimer timer(axiom_check_time);
    size_t before = lemmas.size();
    if (mode == 0) {
        for (const Term_ *p : conflicts) {
            size_t n = axioms.make_initial_axioms(config->eager_lemmas, p, lemmas, lemma_proofs);
            if (n > 0)
                log(3, "NA") << "NA - added " << n << " initial axioms for [" << p->id << "] " << p->to_str()
                             << endlog;
        }
        return lemmas.size() > before;
    }
    bool want_nested = mode == 1;
    std::vector<const Term_ *> q;
    for (const Term_ *p : conflicts) {
        auto it = term_info.find(p);
        if (it != term_info.end() && it->second.nested == want_nested)
            q.push_back(p);
    }
    extract_bounds();
    for (size_t i = 0; i < q.size(); ++i)
        for (size_t j = i + 1; j < q.size(); ++j)
            axioms.make_monotonicity_lemma(q[i], q[j], lemmas, lemma_proofs);
    if (lemmas.size() > before || !config->tangent_lemmas_enabled)
        return lemmas.size() > before;
    for (const Term_ *p : q) {
        size_t n = add_tangent_mul_lemmas(p);
        if (n > 0)
            log(3, "NA") << "NA - added " << n << " tangent axioms for [" << p->id << "] " << p->to_str() << endlog;
        if (config->tangent_lemmas_limit > 0 &&
            lemmas.size() - before >= static_cast<size_t>(config->tangent_lemmas_limit))
            break;
    }
    return lemmas.size() > before;
}

} // namespace trux
