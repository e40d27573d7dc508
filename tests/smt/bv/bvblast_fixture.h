// Shared fixture of the bit-blaster tests: builds a term over variables,
// bit-blasts an atom tying it to a result variable into a CDCL engine,
// fixes the inputs by assumptions and reads the result from the model.
// The expected values come from exact integer arithmetic on QNumbers and
// BVNumber, or from IEEEFloat for floating-point conversions.
#pragma once

#include "smt/bv/aigwordclausifier.h"
#include "smt/bv/eagerclausesink.h"
#include "smt/bv/wordclausifier.h"
#include "smt/dpll/dpllsolver.h"
#include "smt/numbers/bvnumber.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace trux {
namespace bvtest {

using bv::BvLit;
using bv::BvLitList;

// One bit-blasting problem in its own engine: mode 0 direct CNF, 1 AIG
// with Tseitin conversion, 2 AIG with cut-based conversion.
struct Blast {
    Configuration cfg;
    std::unique_ptr<DpllSolver> dpll;
    std::unique_ptr<bv::eager::EagerClauseSink> sink;
    std::unique_ptr<bv::WordClausifierInterface> wc;
    TermManager *mgr;

    Blast(TermManager *m, int mode, int div_by_zero_mode = 0) : mgr(m)
    {
        cfg.theory.bv.bit_blast_mode = mode;
        cfg.theory.bv.div_by_zero_mode = div_by_zero_mode;
        dpll.reset(new DpllSolver(&cfg.dpll, m));
        sink.reset(new bv::eager::EagerClauseSink(dpll.get()));
        sink->enable_proxy(false);
        if (mode == 0) {
            wc.reset(new bv::WordClausifier(m, &cfg.theory.bv));
        } else {
            wc.reset(new bv::AigWordClausifier(m, &cfg.theory.bv, false));
        }
    }

    // Bit-blasts a Boolean atom and asserts it (or its negation).
    void assert_atom(const Term_ *atom, bool positive = true)
    {
        BvLit l = wc->bit_blast(atom, sink.get());
        sink->lits.clear();
        sink->lits.push_back(positive ? l : -l);
        sink->add_clause();
    }

    BvLitList bits(const Term_ *t)
    {
        BvLitList b;
        wc->get_bits(t, b);
        return b;
    }

    // Assumptions fixing the bits of t to value v (unlabelled bits skipped).
    void fix(const Term_ *t, const QNumber &v, std::vector<dpll::Lit> &assumps)
    {
        BvLitList b = bits(t);
        for (size_t i = 0; i < b.size(); ++i) {
            bool one = bv::number_bit(v, i);
            BvLit l = b[i];
            if (!l.is_var()) continue;
            assumps.push_back((one ? l : -l).dpll_lit());
        }
    }

    // The value of t's bits in the model; unlabelled bits read as 0.
    QNumber value(const Term_ *t)
    {
        BvLitList b = bits(t);
        QNumber v(0);
        for (size_t i = 0; i < b.size(); ++i) {
            BvLit l = b[i];
            bool one = l == bv::l_true;
            if (l.is_var()) one = (dpll->get_model_value(l.var()) == l_True) != l.negative();
            if (one) v += BVNumber::pow2(i);
        }
        return v;
    }
};

// Two's-complement view of a w-bit value.
inline QNumber signed_of(const QNumber &v, unsigned long w)
{
    return bv::number_bit(v, w - 1) ? v - BVNumber::pow2(w) : v;
}

inline QNumber mod2w(const QNumber &v, unsigned long w)
{
    QNumber m = BVNumber::pow2(w);
    QNumber q, r;
    QNumber x = v;
    while (x < QNumber(0)) x += m;
    x.divmod(m, q, r);
    return r;
}

inline QNumber random_bv(std::mt19937_64 &rng, unsigned long w)
{
    QNumber v(0);
    for (unsigned long i = 0; i < w; ++i)
        if (rng() & 1) v += BVNumber::pow2(i);
    return v;
}

} // namespace bvtest
} // namespace trux
