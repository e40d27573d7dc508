// Debugging aids of the linear-arithmetic interpolator: an LA proof as
// nested parenthesised text, and the check files with which an external
// solver confirms that a term is an interpolant of a proof's hypotheses.
// Nothing here is on the interpolation path.
#include "smt/la/lainterpolator.h"

#include "smt/la/lainterpolator_internal.h"
#include "smt/la/laproof.h"
#include "smt/la/lazproof.h"
#include "smt/printer/smtlibtermprinter.h"
#include "smt/utils/configuration.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <unordered_set>

namespace trux {
namespace la {

namespace {

// The text of the summand of constraint k on the given equality side.
std::string summand_text(Interpolator::Ctx &ctx, int k, int side)
{
    // Constraints -1 and 0 are shown as an empty equation, and the context is never asked for
    // their linear term.
    if (k == -1 || k == 0) return Equation().to_str(true);
    // The equation built here belongs to this function and is freed on return; only its text
    // leaves.
    std::unique_ptr<Equation> e(equation_of_sum(summand(ctx.linear_term(k), side)));
    return e->to_str(true);
}

} // namespace

// Starts the recursion at depth 0 and adds the final newline, which the recursive part leaves out.
// The returned stream is standard output, so a caller can go on writing to it.
std::ostream &Interpolator::debug_dump(proof::Proof *p, itp::TheoryAtomClassifier *c)
{
    do_debug_dump(p, 0, c ? c : classifier);
    std::cout << "\n";
    std::cout.flush();
    return std::cout;
}

// Prints one node, then calls itself for the subproofs with one more space of indentation. No
// newline follows the closing parenthesis; the parent places the line breaks. Visited nodes are
// not remembered, so a subproof shared by two parents is printed twice and the text can grow far
// larger than the proof.
std::ostream &Interpolator::do_debug_dump(proof::Proof *p, int depth, itp::TheoryAtomClassifier *c)
{
    std::ostream &out = std::cout;
    if (!c) c = classifier;
    WalkScope scope(*this);
    Ctx ctx(*this, c);
    out << std::string(static_cast<size_t>(depth), ' ');
    // The literal of a constraint and the colour of its atom, when a
    // classifier is given.
    auto lit_and_colour = [&](int k) {
        if (!c) return;
        TheoryLit l = mapper->to_lit(k);
        // Some constraints have no atom; they print without literal or colour.
        if (!l.atom()) return;
        out << " ";
        if (l.negated())
            out << "(not " << l.atom()->to_str() << ")";
        else
            out << l.atom()->to_str();
        out << " " << itp::TheoryAtomClassifier::to_str(c->classify(l.atom(), false));
    };
    if (auto *h = dynamic_cast<LaHyp *>(p)) {
        out << "(LAHYP: " << h->constraint << " " << static_cast<int>(h->eq_side) << " -> "
            << summand_text(ctx, h->constraint, h->eq_side);
        lit_and_colour(h->constraint);
        out << ")";
    } else if (auto *cb = dynamic_cast<LaComb *>(p)) {
        // A null coefficient stands for 1, so it is printed as 1.
        QNumber one(1L);
        out << "(LACOMB: " << (cb->coeff1 ? *cb->coeff1 : one) << " " << (cb->coeff2 ? *cb->coeff2 : one) << "\n";
        do_debug_dump(cb->proof1, depth + 1, c);
        out << "\n";
        do_debug_dump(cb->proof2, depth + 1, c);
        out << ")";
    } else if (auto *tp = dynamic_cast<laz::LaZTighteningProof *>(p)) {
        out << "(LATIGHTHYP: ";
        // The last constraint comes first, then the coefficient-constraint pairs up to the shorter
        // list. With constraints 4, 7, 9 and coefficients 2, 3 the text is "9 2*4 3*7 ".
        if (!tp->constraints.empty()) out << tp->constraints.back() << " ";
        for (size_t i = 0; i < tp->coeffs.size() && i < tp->constraints.size(); ++i)
            out << tp->coeffs[i] << "*" << tp->constraints[i] << " ";
        out << ")";
    } else if (auto *ci = dynamic_cast<LaCombImp *>(p)) {
        out << "(LACOMBIMP: " << ci->constraint << " " << ci->eq_side << " -> " << summand_text(ctx, ci->constraint, ci->eq_side)
            << "\n";
        do_debug_dump(ci->proof, depth + 1, c);
        out << ")";
    } else if (auto *n = dynamic_cast<LaNeq *>(p)) {
        out << "(LANEQ: " << n->constraint << "\n";
        do_debug_dump(n->proof1, depth + 1, c);
        out << "\n";
        do_debug_dump(n->proof2, depth + 1, c);
        out << ")";
    } else if (auto *f = dynamic_cast<LaFakeHyp *>(p)) {
        out << "(LAFAKEHYP: " << f->constraint << " " << f->eq_side << " "
            << (f->rhs ? f->rhs->to_str(true) : Equation().to_str(true)) << ")";
    } else {
        // A node of a kind not tested above shows only its address, and its subproofs are not
        // entered.
        out << "(UNKNOWN: " << static_cast<const void *>(p) << ")";
    }
    out.flush();
    return out;
}

// Walks the proof with an explicit stack, conjoins the literals it meets into A or B by the colour
// of their atoms, and then writes the five files from these two formulas and the given term.
void Interpolator::debug_dump_interpolation_check(itp::TheoryAtomClassifier *c, proof::Proof *root,
                                                  const Term_ *itp)
{
    WalkScope scope(*this);
    Ctx ctx(*this, c);
    // True is neutral for conjunction, so a side that receives no literal stays true.
    const Term_ *A = mgr->true_term, *B = mgr->true_term;
    auto term_of = [&](TheoryLit l) { return l.negated() ? mgr->make_not(l.atom()) : l.atom(); };
    // B is tested first: an atom of both sides counts as B. An atom of
    // neither side is left out.
    auto add = [&](const Term_ *atom, const Term_ *t) {
        if (!c) return;
        // The side is chosen by the atom, while the term conjoined may be its negation.
        Status s = ctx.status_of(atom);
        if (Classifier::is_B_colorable(s))
            B = mgr->make_and(B, t);
        else if (Classifier::is_A_colorable(s))
            A = mgr->make_and(A, t);
    };
    auto add_lit = [&](TheoryLit l) {
        if (l.atom()) add(l.atom(), term_of(l));
    };
    // Each node is handled once, however many parents share it, so its literals are not conjoined
    // again; null entries are dropped by the same test.
    std::unordered_set<proof::Proof *> seen;
    // The stack is the member to_process, and the assignment discards whatever it held.
    std::vector<proof::Proof *> &stack = to_process;
    stack.assign(1, root);
    while (!stack.empty()) {
        proof::Proof *p = stack.back();
        stack.pop_back();
        if (!p || !seen.insert(p).second) continue;
        if (auto *h = dynamic_cast<LaHyp *>(p)) {
            add_lit(mapper->to_lit(h->constraint));
        } else if (auto *cb = dynamic_cast<LaComb *>(p)) {
            stack.push_back(cb->proof1);
            stack.push_back(cb->proof2);
        } else if (auto *n = dynamic_cast<LaNeq *>(p)) {
            stack.push_back(n->proof1);
            stack.push_back(n->proof2);
            TheoryLit l = mapper->to_lit(n->constraint);
            // The atom is added negated whatever the sign of the literal: for an equality a = b,
            // the conjunct is (not (= a b)).
            if (l.atom()) add(l.atom(), mgr->make_not(l.atom()));
        } else if (auto *ci = dynamic_cast<LaCombImp *>(p)) {
            stack.push_back(ci->proof);
            TheoryLit l = mapper->to_lit(ci->constraint);
            // Unlike a hypothesis, this literal enters with its sign flipped: for (not p) the
            // conjunct is p.
            if (l.atom()) add(l.atom(), term_of(~l));
        } else if (auto *tp = dynamic_cast<laz::LaZTighteningProof *>(p)) {
            for (int k : tp->constraints) add_lit(mapper->to_lit(k));
        } else if (auto *f = dynamic_cast<LaFakeHyp *>(p)) {
            add_lit(mapper->to_lit(f->constraint));
        } else if (auto *e = dynamic_cast<LaEqSplitLemma *>(p)) {
            // The lemma is a valid clause, so its negation is unsatisfiable by itself. The side
            // that owns the equality therefore becomes false, replacing the conjuncts gathered so
            // far, and anything conjoined later keeps it unsatisfiable.
            if (!c) continue;
            Status s = ctx.status_of(e->eq);
            if (Classifier::is_B_colorable(s))
                B = mgr->false_term;
            else if (Classifier::is_A_colorable(s))
                A = mgr->false_term;
        }
    }
    // The number is taken once, so the five files of one call share it. The pattern pads to three
    // digits: 7 gives 007, while 1000 is written in full.
    int n = dump_counter_++;
    Configuration config;
    auto write = [&](const char *pattern, const Term_ *f, bool check) {
        char name[64];
        std::snprintf(name, sizeof name, pattern, n);
        std::ofstream out(name);
        // A file that cannot be opened is skipped without a message, and the remaining ones are
        // still attempted.
        if (!out) return;
        SmtLib2TermPrinter printer(mgr, &config.printer, "QF_LRA", "", false, nullptr);
        printer.print_formula(out, f);
        if (check) out << "(check-sat)\n";
    };
    // If a solver answers sat on the first file, A does not imply the term; sat on the second
    // means the term is consistent with B.
    write("la_a_imp_itp.%03d.smt2", mgr->make_and(A, mgr->make_not(itp)), true);
    write("la_b_and_itp.%03d.smt2", mgr->make_and(B, itp), true);
    // These three get no check-sat command: they are for reading the formulas separately, and
    // their satisfiability alone does not decide whether the term is an interpolant.
    write("la_a.%03d.smt2", A, false);
    write("la_b.%03d.smt2", B, false);
    write("la_itp.%03d.smt2", itp, false);
}

} // namespace la
} // namespace trux
