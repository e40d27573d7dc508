// Bit-vector lemma interpolation: the split, equality substitution and the
// bit-level refutation with its propositional interpolant.
#include "smt/bv/bvinterpolator.h"

#include "smt/bv/aigwordclausifier.h"
#include "smt/bv/bvliainterpolator.h"
#include "smt/aig/clausesink.h"
#include "smt/dpll/dpllsolver.h"
#include "smt/preprocessing/eqsubstinterpolator.h"
#include "smt/itp/atomclassifier.h"
#include "smt/combination/interpolator.h"
#include "smt/printer/smtlibtermprinter.h"
#include "smt/terms/termmanager.h"
#include "smt/theory/theorysolver.h"

#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>

namespace trux {
namespace bv {

namespace {

// Clauses of one side into the private engine, recorded in the side's
// interpolation group with their variables.
class DpllResSink : public ClauseSink {
public:
    DpllResSink(DpllSolver *d, itp::AtomClassifier *c, int g) : solver(d), classifier(c), group(g) {}
    BvLit new_atom() override { return BvLit::of_var(solver->new_var()); }
    bool get_proxy(const Term_ *, BvLit *) override { return false; }
    void add_clause() override
    {
        std::vector<dpll::Lit> ls;
        for (BvLit l : lits) {
            if (l == l_true) {
                lits.clear();
                return;
            }
            if (l == l_false)
                continue;
            ls.push_back(l.dpll_lit());
        }
        lits.clear();
        for (dpll::Lit l : ls)
            classifier->add_atom(dpll::var(l), group);
        if (ls.empty())
            throw Interpolator::error("bit-vector lemma side is false by itself");
        if (dpll::Clause *c = solver->add_clause_inplace(ls, false, true))
            classifier->add_clause(c, group);
    }

private:
    DpllSolver *solver;
    itp::AtomClassifier *classifier;
    int group;
};

void leaves(const TermManager *m, const Term_ *t, std::set<const Term_ *> &out)
{
    std::vector<const Term_ *> st{t};
    std::set<const Term_ *> seen;
    while (!st.empty()) {
        const Term_ *u = st.back();
        st.pop_back();
        if (!seen.insert(u).second)
            continue;
        if (!m->is_interpreted(u->symbol) && (m->is_bv_type(u->symbol->get_output_type()) || u->arity() == 0))
            out.insert(u);
        for (uint64_t i = 0; i < u->arity(); ++i)
            st.push_back(u->children[i]);
    }
}

} // namespace

void Interpolator::partition(itp::TheoryAtomClassifier *c, const std::vector<TheoryLit> &lemma,
                             std::vector<TheoryLit> &a, std::vector<TheoryLit> &b) const
{
    for (const TheoryLit &l : lemma) {
        auto s = c->classify_atom(l.atom());
        if (s == itp::TheoryAtomClassifier::UNKNOWN)
            s = c->classify(l.atom(), false);
        if (itp::TheoryAtomClassifier::is_B_colorable(s))
            b.push_back(l);
        else if (itp::TheoryAtomClassifier::is_A_colorable(s))
            a.push_back(l);
        else {
            std::ostringstream msg;
            msg << "Bad classification for lit " << outtlit{mgr, l} << ": " << itp::TheoryAtomClassifier::to_str(s);
            throw error(msg.str());
        }
    }
}

const Term_ *Interpolator::get_interpolant(itp::TheoryAtomClassifier *c, const std::vector<TheoryLit> &lemma)
{
    std::vector<TheoryLit> a, b;
    partition(c, lemma, a, b);
    if (a.empty())
        return mgr->true_term;
    if (b.empty())
        return mgr->false_term;
    // The order of the interpolators by "theory.bv.interpolation_mode":
    // 0 equality substitution, integers, bits; 1 integers, bits; 2 bits;
    // 3 integers, equality substitution, bits; 4 equality substitution,
    // bits. Each but the bit level may give up.
    int v = config ? config->interpolation_mode : 0;
    if (v < 1 || v > 4)
        v = 0;
    bool eq = v == 0 || v == 3 || v == 4, ints = v == 0 || v == 1 || v == 3;
    auto try_eq = [&]() -> const Term_ * {
        if (!eq)
            return nullptr;
        itp::EqSubstInterpolator eqs(mgr, c);
        return eqs.get_interpolant(a, b);
    };
    auto try_ints = [&]() -> const Term_ * {
        if (!ints)
            return nullptr;
        lazy::LiaInterpolator li(mgr);
        li.init(c, lemma);
        return li.get_interpolant();
    };
    const Term_ *t = v == 3 ? try_ints() : try_eq();
    if (!t)
        t = v == 3 ? try_eq() : try_ints();
    return t ? t : bit_level(a, b);
}

const Term_ *Interpolator::bit_level(const std::vector<TheoryLit> &a, const std::vector<TheoryLit> &b)
{
    Configuration cfg;
    cfg.proof_generation = true;
    DpllSolver solver(&cfg.dpll, mgr);
    itp::AtomClassifier classifier;
    classifier.solver = &solver;
    int ga = classifier.new_group_index(), gb = classifier.new_group_index();
    DpllResSink sink_a(&solver, &classifier, ga), sink_b(&solver, &classifier, gb);
    std::unique_ptr<WordClausifierInterface> blast_a(new AigWordClausifier(mgr, config, false));
    std::unique_ptr<WordClausifierInterface> blast_b(new AigWordClausifier(mgr, config, false));
    for (auto *bl : {blast_a.get(), blast_b.get()}) {
        bl->bit_blast(mgr->true_term, bl == blast_a.get() ? static_cast<ClauseSink *>(&sink_a) : &sink_b);
        sink_a.lits.clear();
        sink_b.lits.clear();
    }
    // The uninterpreted terms of both sides share their bits, each bit a
    // variable of the engine standing for ((_ extract i i) t) = #b1 (a
    // Boolean term stands for itself).
    std::set<const Term_ *> la, lb;
    for (const TheoryLit &l : a)
        leaves(mgr, l.atom(), la);
    for (const TheoryLit &l : b)
        leaves(mgr, l.atom(), lb);
    for (const Term_ *t : la) {
        if (!lb.count(t))
            continue;
        BvLitList bits;
        unsigned long w = 0;
        if (mgr->is_bv_type(t->symbol->get_output_type(), &w)) {
            for (unsigned long i = 0; i < w; ++i) {
                const Term_ *bit = mgr->make_equal(mgr->make_bv_extract(i, i, t), mgr->make_bv_number(1, 1));
                int v = -1;
                solver.make_proxy(bit, &v);
                bits.push_back(BvLit::of_var(v));
            }
        } else if (t->symbol->get_output_type() == mgr->bool_type) {
            int v = -1;
            solver.make_proxy(t, &v);
            bits.push_back(BvLit::of_var(v));
        } else {
            continue;
        }
        blast_a->set_bits(t, &sink_a, bits);
        blast_b->set_bits(t, &sink_b, bits);
    }
    auto side = [&](const std::vector<TheoryLit> &lits, WordClausifierInterface *bl, DpllResSink &sink) {
        for (const TheoryLit &l : lits) {
            BvLit x = bl->bit_blast(l.atom(), &sink);
            sink.lits.clear();
            sink.lits.push_back(l.negated() ? BvLit(-x.value()) : x);
            sink.add_clause();
        }
    };
    side(a, blast_a.get(), sink_a);
    side(b, blast_b.get(), sink_b);
    if (solver.solve())
        throw error("bit-vector lemma not refuted at the bit level");
    proof::Proof *p = solver.get_unsat_proof();
    if (!p)
        throw error("no bit-level refutation of the bit-vector lemma");
    classifier.set_A_groups({ga});
    itp::Interpolator interpolator(&solver, nullptr, &classifier);
    return interpolator.get_interpolant(p, itp::Interpolator::MCMILLAN);
}

namespace {
const Term_ *lit_formula(TermManager *mgr, TheoryLit l) { return l.negated() ? mgr->make_not(l.atom()) : l.atom(); }

const Term_ *conjunction(TermManager *mgr, const std::vector<TheoryLit> &lits)
{
    const Term_ *f = mgr->true_term;
    for (TheoryLit l : lits)
        f = mgr->make_and(f, lit_formula(mgr, l));
    return f;
}
} // namespace

void Interpolator::dump_interpolation_problem(itp::TheoryAtomClassifier *c, const std::vector<TheoryLit> &lemma)
{
    static int counter = 0;
    std::vector<TheoryLit> a, b;
    partition(c, lemma, a, b);
    std::ofstream out("itp_query." + std::to_string(++counter) + ".smt");
    // The declarations and definitions of the whole lemma, without its
    // assertion; then each side's formulas in their groups.
    std::ostringstream text;
    SmtLib2TermPrinter(mgr, nullptr, "", "", true, nullptr).print_formula(text, conjunction(mgr, lemma));
    std::istringstream lines(text.str());
    for (std::string line; std::getline(lines, line) && line.compare(0, 7, "(assert") != 0;)
        out << line << "\n";
    SmtLib2TermPrinter printer(mgr, nullptr, "", "", true, nullptr);
    auto side = [&](const std::vector<TheoryLit> &lits, const char *group) {
        for (TheoryLit l : lits) {
            out << "(assert (! ";
            printer.print_term(out, lit_formula(mgr, l), false);
            out << " :interpolation-group " << group << "))\n";
        }
    };
    out << "; A\n";
    side(a, ".gA");
    out << "; B\n";
    side(b, ".gB");
    out << "\n(check-sat)\n(get-interpolant (gA))\n";
}

void Interpolator::dump_interpolation_check(itp::TheoryAtomClassifier *c, const std::vector<TheoryLit> &lemma,
                                            const Term_ *itp)
{
    static int counter = 0;
    std::vector<TheoryLit> a, b;
    partition(c, lemma, a, b);
    const std::string n = std::to_string(++counter);
    auto write = [&](const std::string &name, const std::vector<TheoryLit> &lits, const char *what,
                     const Term_ *asserted) {
        std::ofstream out(name + "." + n + ".smt");
        SmtLib2TermPrinter printer(mgr, nullptr, "", "", true, nullptr);
        printer.print_formula(out, conjunction(mgr, lits));
        out << "; " << what << "\n(assert\n";
        printer.print_term(out, asserted, true);
        out << ")\n(check-sat)\n";
    };
    write("a_implies_itp", a, "negated interpolant", mgr->make_not(itp));
    write("b_and_itp", b, "interpolant", itp);
}

} // namespace bv
} // namespace trux
