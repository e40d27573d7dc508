// Debugging aids of the resolution-proof interpolator: literal sets of
// clauses and resolvents, the input clauses under a chain, and the files
// with which an external solver checks a partial interpolant.
#include "smt/combination/interpolator.h"

#include "smt/dpll/dpllproof.h"
#include "smt/dpll/dpllsolver.h"
#include "smt/itp/atomclassifier.h"
#include "smt/printer/smtlibtermprinter.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <vector>
#include "base/Sort.h"

namespace trux {
namespace itp {

using dpll::proof::BooleanResolutionChain;
using dpll::proof::ClauseHyp;

Interpolator::LitSet Interpolator::get_lit_set(const dpll::Clause *c)
{
    LitSet s;
    for (dpll::Lit l : *c)
        s.insert(l);
    return s;
}

void Interpolator::dump_lit_set(const LitSet &s)
{
    // A hash set has no fixed iteration order, so the literals are copied and sorted by integer
    // value; two dumps of equal sets then print the same line.
    std::vector<int> lits;
    for (int l : s)
        lits.push_back(l);
    trux::sortimpl::sort(lits.data(), lits.size(), [](const auto &x, const auto &y) { return x < y; });
    for (int l : lits)
        std::cout << (dpll::sign(l) ? "~" : "") << dpll::var(l) << " ";
    std::cout << std::endl;
}

// The resolvent of a chain: the first antecedent's literals, then per step
// the pivot's complement out, the antecedent's literals in, the pivot out.
Interpolator::LitSet Interpolator::get_resolution(BooleanResolutionChain *ch, const LitSetMap &sets)
{
    LitSet r;
    // A premise without an entry in sets adds nothing, here and in the steps, so the caller has to
    // supply sets for the start and for every antecedent.
    auto it = sets.find(ch->get_start());
    if (it != sets.end())
        for (int l : *it->second)
            r.insert(l);
    for (const auto &s : ch->get_steps()) {
        // Step (p, D) expects ~p in the running clause and p in D: {~p, q} with D = {p, r} becomes
        // {q}, then {q, p, r}, then {q, r}. Erasing p before the insertion would let D's p
        // survive.
        r.erase(dpll::neg(s.first));
        auto jt = sets.find(s.second);
        if (jt != sets.end())
            for (int l : *jt->second)
                r.insert(l);
        r.erase(s.first);
    }
    return r;
}

// Collects the input clauses by a walk over the proof graph. Theory lemmas end the walk and join
// neither formula, and a side without clauses stays true.
std::pair<const Term_ *, const Term_ *> Interpolator::get_AB(BooleanResolutionChain *ch) const
{
    TermManager *m = solver->get_term_manager();
    const Term_ *A = m->true_term, *B = m->true_term;
    hsh::HashSet<proof::Proof *> seen;
    std::vector<proof::Proof *> stack{ch};
    while (!stack.empty()) {
        proof::Proof *p = stack.back();
        stack.pop_back();
        // Subproofs can be shared, so each node is expanded once; otherwise its clauses would be
        // conjoined again for every path that leads to it.
        if (!p || !seen.insert(p).second)
            continue;
        if (auto *c = dynamic_cast<BooleanResolutionChain *>(p)) {
            stack.push_back(c->get_start());
            for (const auto &s : c->get_steps())
                stack.push_back(s.second);
        } else if (auto *h = dynamic_cast<ClauseHyp *>(p)) {
            // A clause of both sides goes into both formulas.
            if (classifier->is_of_A(h->get_clause()))
                A = m->make_and(A, get_term(h->get_clause()));
            if (classifier->is_of_B(h->get_clause()))
                B = m->make_and(B, get_term(h->get_clause()));
        }
    }
    return {A, B};
}

void Interpolator::debug_dump_res_check(const Term_ *A, const Term_ *B, BooleanResolutionChain *ch,
                                        const LitSetMap &sets, const Term_ *I)
{
    static int counter = 0;
    TermManager *m = solver->get_term_manager();
    const Term_ *a_part = m->false_term, *b_part = m->false_term;
    for (int l : get_resolution(ch, sets)) {
        int v = dpll::var(l);
        const Term_ *t = literal_term(l);
        // B is asked first, so an atom of both sides counts in b_part alone. The purity tests then
        // sort atoms the classifier gives to neither side; a literal that passes none of the
        // tests, or has no term, is left out.
        if (classifier->atom_is_of_B(v)) {
            if (t)
                b_part = m->make_or(b_part, t);
        } else if (classifier->atom_is_of_A(v) || (t && classifier->term_is_A_pure(t))) {
            if (t)
                a_part = m->make_or(a_part, t);
        } else if (t && classifier->term_is_B_pure(t)) {
            b_part = m->make_or(b_part, t);
        }
    }
    int n = counter++;
    Configuration config;
    auto write = [&](const char *pattern, const Term_ *f) {
        char name[64];
        std::snprintf(name, sizeof name, pattern, n);
        std::ofstream out(name);
        if (!out)
            return;
        SmtLib1TermPrinter printer(m, &config.printer, "", "");
        printer.print_formula(out, f);
    };
    // For the empty clause a_part and b_part are both false, and the two files come down to A and
    // not I, and to B and I.
    write("res_a.%04d.smt", m->make_and(A, m->make_not(m->make_or(I, a_part))));
    write("res_b.%04d.smt", m->make_and(m->make_and(B, I), m->make_not(b_part)));
}

} // namespace itp
} // namespace trux
