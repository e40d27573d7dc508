// Test harness: connects one theory solver to the CDCL engine (the part of
// the theory manager's job that one solver needs: atoms by variable,
// assumptions, checks, conflicts, implications, lemmas with new atoms), and
// records the model values of the solver's terms when the engine finds a
// model.
#pragma once

#include "smt/arith/lasolverinterface.h"
#include "smt/dpll/dpllsolver.h"
#include "smt/dpll/dplltheory.h"
#include "smt/terms/term.h"
#include "smt/terms/termmanager.h"

#include <map>
#include <vector>

namespace trux {
namespace latest {

// Keeps two inverse maps between engine variables and atoms, and translates literals through them
// in both directions with the polarity unchanged. A failed assumption or check sets a conflict
// flag that stays up until the engine backtracks. The manager, engine and theory solver are
// borrowed, so they must outlive this object.
class OneTheory : public DpllTheoryInterface {
public:
    OneTheory(TermManager *mgr, DpllSolver *s, TheorySolver *th) : mgr_(mgr), solver_(s), th_(th) {}

    // Only atoms the theory claims as its own are recorded. Variables may arrive with gaps, which
    // are filled with null and read as not being theory atoms.
    void tell_atom(const Term_ *t, int var) override
    {
        TheorySolver::TellResult r = th_->tell_atom(t);
        if (!r.own) return;
        if (atoms_.size() <= static_cast<size_t>(var)) atoms_.resize(var + 1, nullptr);
        atoms_[var] = t;
        vars_[t] = var;
    }
    // The null test skips variables the theory never claimed, so it is not asked to retract them.
    void retract_atom(const Term_ *t, int var) override
    {
        if (static_cast<size_t>(var) < atoms_.size() && atoms_[var]) {
            th_->retract_atom(t);
            atoms_[var] = nullptr;
            vars_.erase(t);
        }
    }
    bool is_theory_atom(int var) const override
    {
        return var >= 0 && static_cast<size_t>(var) < atoms_.size() && atoms_[var];
    }
    // Expects the variable of a recorded atom, as the lookup is unchecked. Once a conflict is
    // pending, further assumptions are not passed on.
    void do_assume(dpll::Lit l, bool) override
    {
        if (conflict_) return;
        if (!th_->assume(TheoryLit(atoms_[dpll::var(l)], dpll::sign(l)))) conflict_ = true;
    }
    void check_approx() override
    {
        if (!conflict_ && !th_->check(true)) conflict_ = true;
    }
    void check_complete() override
    {
        if (!conflict_ && !th_->check(false)) conflict_ = true;
    }
    bool conflict() const override { return conflict_; }
    void get_conflict(trux::ReallocVector<dpll::Lit> &out) override
    {
        tl_.clear();
        th_->get_conflict(tl_);
        to_lits(tl_, out);
    }
    bool get_explanation(dpll::Lit l, bool eager, trux::ReallocVector<dpll::Lit> &out) override
    {
        tl_.clear();
        if (!th_->get_explanation(TheoryLit(atoms_[dpll::var(l)], dpll::sign(l)), eager, tl_)) return false;
        to_lits(tl_, out);
        return true;
    }
    // Drains the theory's implications until one is useful. Atoms no longer or never recorded are
    // skipped, as are those the engine has already assigned; the latter still count in
    // implied_count.
    dpll::Lit get_next_implied() override
    {
        for (;;) {
            TheoryLit t = th_->get_next_implied();
            if (!t.atom()) return dpll::lit_Undef;
            auto it = vars_.find(t.atom());
            if (it == vars_.end()) continue;
            ++implied_count;
            if (solver_->value(it->second) == l_Undef) return dpll::mk_lit(it->second, t.negated());
        }
    }
    bool has_lemmas() override { return th_->has_lemmas(); }
    unsigned get_lemma(trux::ReallocVector<dpll::Lit> &out, bool *tracked, bool *permanent) override
    {
        tl_.clear();
        TheorySolver::LemmaResult r = th_->get_lemma(tl_);
        out.clear();
        for (const TheoryLit &l : tl_) {
            int v;
            // A lemma may mention atoms without an engine variable yet, so the variable comes from
            // the engine here and not from vars_.
            solver_->make_proxy(l.atom(), &v);
            out.push_back(dpll::mk_lit(v, l.negated()));
        }
        *tracked = true;
        *permanent = (r.flags & 1) != 0;
        handles_.push_back(r.handle);
        ++lemmas;
        // Ids start at 1: the first handle sits at index 0 and gets id 1. Handles are not removed
        // on retraction, so earlier ids keep their meaning.
        return static_cast<unsigned>(handles_.size());
    }
    void retract_lemma(unsigned id) override
    {
        if (id >= 1 && id <= handles_.size()) th_->retract_lemma(handles_[id - 1]);
    }
    void new_decision_level() override { th_->new_decision_level(); }
    void cancel_until(int level) override
    {
        // Any backtrack clears the flag, whatever the level, so assumptions and checks reach the
        // theory again.
        conflict_ = false;
        th_->cancel_until(level);
    }
    void push_backtrack_point() override { th_->push_backtrack_point(); }
    void pop_backtrack_point() override { th_->pop_backtrack_point(); }
    int boolean_model_found() override { return -1; }
    // Values are rebuilt from scratch for each model. Children 0 and 1 of each recorded atom are
    // read without an arity check, so atoms must have at least two.
    void build_model() override
    {
        th_->build_model();
        values.clear();
        for (auto &p : vars_) {
            for (int i = 0; i < 2; ++i) {
                const Term_ *side = p.first->children[i];
                collect(side);
            }
        }
    }

    std::map<const Term_ *, QNumber> values;
    uint64_t lemmas = 0;
    uint64_t implied_count = 0;

private:
    // Records numeric values for a term and all its subterms. A term with no numeric value is left
    // out of the map, but its children are still visited.
    void collect(const Term_ *t)
    {
        if (values.count(t)) return;
        const Term_ *v = th_->get_model_value(t);
        QNumber q;
        if (v && mgr_->is_number(v->symbol, &q)) values[t] = q;
        for (uint64_t i = 0; i < t->arity(); ++i) collect(t->children[i]);
    }
    void to_lits(const std::vector<TheoryLit> &tl, trux::ReallocVector<dpll::Lit> &out)
    {
        out.clear();
        // The at lookup throws if the theory names an atom that was not recorded, instead of
        // silently inventing variable 0.
        for (const TheoryLit &l : tl) out.push_back(dpll::mk_lit(vars_.at(l.atom()), l.negated()));
    }

    TermManager *mgr_;
    DpllSolver *solver_;
    TheorySolver *th_;
    std::vector<const Term_ *> atoms_;
    std::map<const Term_ *, int> vars_;
    // Scratch buffer shared by conflicts, explanations and lemmas; each use clears it first.
    std::vector<TheoryLit> tl_;
    std::vector<void *> handles_;
    bool conflict_ = false;
};

} // namespace latest
} // namespace trux
