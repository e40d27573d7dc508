// LA theory solver: models and values, equality in the model, alien and
// interface terms, queueing of equality splits, leaving EUF-fragment mode,
// statistics and the optimisation hooks.
#include "smt/arith/lasolverinterface.h"

#include "smt/opt/laoptsearch.h"

#include "smt/dl/dlsolver.h"
#include "smt/itp/atomclassifier.h"
#include "smt/terms/polaritychecker.h"
#include "smt/terms/term.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/logger.h"

#include <algorithm>
#include <ostream>

namespace trux {

namespace {

class IntVarTest : public la::IntVarPredicate {
public:
    IntVarTest(const TermManager *m, const la::LinearTermMapper *mp) : mgr_(m), mapper_(mp) {}
    bool operator()(int v) const override
    {
        const Term_ *t = mapper_->term(v);
        return t && t->symbol->get_output_type() == mgr_->int_type;
    }

private:
    const TermManager *mgr_;
    const la::LinearTermMapper *mapper_;
};

// Collects, in the order first met, every walked subterm that has an LA
// variable of its own.
class VarSubtermCollector : public TermVisitorCallback {
public:
    VarSubtermCollector(la::LinearTermMapper *mp, std::vector<const Term_ *> *from,
                        hsh::HashSet<const Term_ *> *collected)
        : mapper_(mp), from_(from), collected_(collected)
    {
    }
    int visit(const Term_ *t, bool preorder) override
    {
        if (preorder && mapper_->variable(t, true) != 0 && collected_->insert(t).second) from_->push_back(t);
        return DESCEND;
    }

private:
    la::LinearTermMapper *mapper_;
    std::vector<const Term_ *> *from_;
    hsh::HashSet<const Term_ *> *collected_;
};

} // namespace

// The integer solver has a model only once a check has settled its
// integral state; a check it did not decide (pending lemmas, an approximate
// check) leaves the state open, and asking it for a model then fails: the
// simplex's assignment is the model until then. The abstract model and the
// concrete one below follow the same rule. (Asked whenever the integer
// solver exists, the IC3 run of seed 15 of tests/ic3smt/random_check.py
// stopped with "unexpected call to laz::Solver::build_model()".)
bool LaSolverInterface::model_value(int var, QNumber *out)
{
    if (laz_solver_ && laz_solver_->integral_state() != 0) return laz_solver_->get_model_value(var, out);
    return la_solver_->get_value(var, out);
}

bool LaSolverInterface::abstract_value(int var, la::DNumber *out)
{
    if (laz_solver_) return laz_solver_->get_abstract_model_value(var, out);
    return la_solver_->get_abstract_value(var, out);
}

void LaSolverInterface::build_model()
{
    if (euf_fragment_) return;
    if (laz_solver_ && laz_solver_->integral_state() != 0) {
        laz_solver_->build_model(model_eqs_);
    } else {
        la_solver_->build_model(model_eqs_);
    }
}

const Term_ *LaSolverInterface::number_term(const QNumber &q)
{
    return term_manager->make_number(q);
}

const Term_ *LaSolverInterface::get_model_value(const Term_ *t)
{
    if (euf_fragment_ || !is_arith(t)) return nullptr;
    int v = mapper_.variable(t, true);
    if (v == 0) return do_eval_model(t);
    QNumber q;
    if (!model_value(v, &q)) q = QNumber(0L);
    return number_term(q);
}

const Term_ *LaSolverInterface::do_eval_model(const Term_ *t)
{
    la::LinearTerm lt;
    if (!mapper_.get_linear(t, lt)) return nullptr;
    QNumber v = -lt.constant;
    for (const la::Equation::VarCoeff &vc : lt.eq) {
        QNumber x;
        if (model_value(vc.var, &x)) v += vc.coeff * x;
    }
    return number_term(v);
}

void LaSolverInterface::build_abstract_model()
{
    model_eqs_.clear();
    if (euf_fragment_) return;
    model_frozen_ = last_check_ok_ && pending_.empty();
    // The model mutation moves values within the asserted bounds only: the
    // delayed alien equalities, which the last full check asserted for its
    // own duration, are asserted again while it runs, or it would separate
    // terms that those equalities keep equal (f(z) = f(y) with both terms
    // interface terms in [0, 10]: test MutatedModelKeepsDelayedAlienEqualities).
    // The simplex alone holds them; its assignment is left as the mutation
    // made it.
    size_t held = 0;
    bool held_ok = true;
    for (int c : delayed_alien_) {
        if (c == -1) continue;
        ++held;
        if (!la_solver_->push_constraint(c)) {
            held_ok = false;
            break;
        }
    }
    if (held_ok) {
        if (laz_solver_ && laz_solver_->integral_state() != 0) {
            laz_solver_->build_abstract_model(interface_terms_);
        } else if (!la_solver_->interface_vars_.empty()) {
            la_solver_->do_model_mutation(IntVarTest(term_manager, &mapper_));
            la_solver_->adjust_model_for_disequalities();
        }
    }
    for (size_t i = 0; i < held; ++i) la_solver_->pop_constraint();
}

lbool LaSolverInterface::equal_in_model(const Term_ *a, const Term_ *b)
{
    if (euf_fragment_) return l_Undef;
    int va = mapper_.variable(a, true), vb = mapper_.variable(b, true);
    if (va && vb) {
        // A variable that the assignment does not cover (one that occurs
        // only under uninterpreted functions) takes the value 0 in the
        // concrete model (get_model_value): compare it as 0 here too, or
        // two such terms, or one and a term at 0, would end up equal in
        // the model while EUF keeps their classes, and their applications,
        // apart (regression uf_argument_only_model.smt2: "Invalid model").
        la::DNumber x, y;
        bool hx = abstract_value(va, &x), hy = abstract_value(vb, &y);
        if (!hx || !hy) {
            return la::cmp(hx ? x : la::DNumber(), hy ? y : la::DNumber(), true) == 0 ? l_True : l_False;
        }
        bool eq = laz_solver_ ? laz_solver_->equal_in_model(va, vb) : la_solver_->are_equal(va, vb);
        return eq ? l_True : l_False;
    }
    if (!is_arith(a)) return l_Undef;
    const Term_ *e = term_manager->make_equal(a, b);
    if (e == term_manager->true_term) return l_True;
    if (e == term_manager->false_term) return l_False;
    la::LinearTerm lt;
    if (!mapper_.get_linear(e, lt)) return l_True;
    la::DNumber s;
    for (const la::Equation::VarCoeff &vc : lt.eq) {
        la::DNumber x;
        if (!abstract_value(vc.var, &x)) return l_True;
        s += x * vc.coeff;
    }
    if (la::cmp(s, la::DNumber(lt.constant, 0), true) == 0) return l_True;
    la::Equation eq = lt.eq;
    eq.set_const(-lt.constant);
    model_eqs_.push_back(eq);
    return l_False;
}

bool LaSolverInterface::is_alien(const Term_ *t)
{
    const Symbol *s = t->symbol;
    if (s == term_manager->leq_rat_symbol || s == term_manager->leq_int_symbol) return false;
    if (term_manager->is_equality(s)) {
        if (is_alien(t->children[0])) return true;
        return is_alien(t->children[1]);
    }
    if (!is_arith(t)) return !term_manager->is_int_modular_congruence(s);
    if (term_manager->is_term_ite(s) || term_manager->is_constant(s)) return false;
    if (term_manager->is_uninterpreted_function(s)) return true;
    SymbolTag::tag tag = term_manager->get_tag(s);
    return tag == SymbolTag::ARRAY_READ || tag == SymbolTag::EXP || tag == SymbolTag::SIN || tag == SymbolTag::LOG;
}

void LaSolverInterface::notify_interface_term(const Term_ *t)
{
    if (!is_arith(t)) return;
    ensure_mapped(t);
    SymbolTag::tag tag = term_manager->get_tag(t->symbol);
    bool number = term_manager->is_number(t->symbol);
    if (tag != SymbolTag::PLUS && tag != SymbolTag::TIMES && !number)
        la_solver_->interface_vars_.insert(mapper_.variable(t, false));
    interface_terms_.insert(t);
    if (euf_fragment_ && !number) {
        euf_fragment_ = false;
        push_euf_fragment();
    }
}

void LaSolverInterface::retract_interface_term(const Term_ *t)
{
    interface_terms_.erase(t);
}

bool LaSolverInterface::is_interesting_interface_equality(const Term_ *a, const Term_ *b)
{
    if (!is_arith(a)) return false;
    auto unary_uf = [this](const Term_ *t) {
        return term_manager->is_uninterpreted_function(t->symbol) && t->symbol->arity == 1;
    };
    bool na = term_manager->is_number(a->symbol), nb = term_manager->is_number(b->symbol);
    return (na && unary_uf(b)) || (nb && unary_uf(a));
}

void LaSolverInterface::check_split_eqs()
{
    bool queued = false;
    for (auto it = split_info_.begin(); it != split_info_.end(); ++it) {
        if ((it->second & 3u) != 3u) continue;
        if (polarity_only_positive(it->first)) continue;
        eqs_to_split_.push_back(it->first);
        it->second &= ~SplitInfo(2);
        queued = true;
    }
    if (queued || !has_int_ || !config_->laz_enabled) return;
    // With "theory.la.interpolation_laz_split_mixed_eq" on every candidate
    // becomes a split equality now. With it off an equality mixed between
    // the interpolation partitions stays unsplit while it is not assumed
    // false: its negation is a disequality, which the simplex keeps apart
    // over the rationals only, so an integral assignment may still give its
    // two sides one value, and answering consistent on it would be wrong
    // (the parity problem of the interpolation test
    // SplittingOfMixedIntegerEqualities answered sat with the option off).
    // New split equalities are queued at once: this check answers
    // consistent, and the next complete check may keep the model without
    // looking at the split equalities again (left for a later call,
    // (not (= x 0.0)), -0.5 <= x <= 0.5 and x = (to_real n) answered sat:
    // arithmetic script test
    // RationalDisequalitiesToldBeforeIntegersAreSplitWhenTheyJoin).
    size_t kept = 0;
    for (const Term_ *a : split_candidates_) {
        if (!config_->interpolation_laz_split_mixed_eq && classifier && classifier->term_is_mixed(a) &&
            !asserted_false(a)) {
            split_candidates_[kept++] = a;
            continue;
        }
        SplitInfo &info = split_info_[a];
        info = 3;
        if (polarity_only_positive(a)) continue;
        eqs_to_split_.push_back(a);
        info &= ~SplitInfo(2);
    }
    split_candidates_.resize(kept);
}

bool LaSolverInterface::asserted_false(const Term_ *eq) const
{
    int nid = mapper_.lit_to_constraint(TheoryLit(eq, true));
    if (nid == 0) return false;
    const std::vector<int> &d = la_solver_->diseqs_;
    return std::find(d.begin(), d.end(), nid) != d.end();
}

void LaSolverInterface::push_euf_fragment()
{
    // Levels are numbered 0 (the ordinary level the mode's levels were
    // opened on) to k; the queue's -1 markers separate them. The pushes made
    // at once at the mode's levels lie above that ordinary level's own
    // pushes on the engines' stacks: from the first level that has a queued
    // constraint on, they are taken off the engines and pushed again right
    // after their level is opened below, so that each level keeps its own
    // constraints and the stacks keep the order of the levels.
    const size_t k = euf_push_counts_.size();
    std::vector<int> counts(k + 1, 0);
    for (size_t j = 1; j <= k; ++j) counts[j] = j < k ? euf_push_counts_[j] : num_pushed_;
    size_t first = k + 1, level = 0;
    for (size_t i = 0; i < euf_queue_.size() && first > k; ++i) {
        if (euf_queue_[i] == -1) {
            ++level;
        } else {
            first = level;
        }
    }
    std::vector<std::vector<int>> again(k + 1);
    for (size_t j = k; j >= std::max<size_t>(first, 1) && j > 0; --j) {
        again[j].resize(static_cast<size_t>(counts[j]));
        for (size_t i = again[j].size(); i-- > 0;) again[j][i] = pop_pushed();
    }
    if (k > 0) num_pushed_ = euf_push_counts_[0];
    euf_push_counts_.clear();
    auto push = [this](int c) {
        ++num_pushed_;
        la_solver_->push_constraint(c);
        if (laz_solver_) laz_solver_->notify_pushed_constraint(c);
        if (dl_solver_) dl_solver_->push_constraint(c);
    };
    level = 0;
    while (!euf_queue_.empty()) {
        int x = euf_queue_.front();
        euf_queue_.pop_front();
        if (x != -1) {
            push(x);
            continue;
        }
        new_decision_level();
        ++level;
        if (level < first) {
            num_pushed_ = counts[level];
        } else {
            for (int c : again[level]) push(c);
        }
    }
    euf_levels_ = 0;
    if (split_info_.size() == 0) return;
    for (auto &p : told_atoms_) {
        auto si = split_info_.find(p.first);
        if (si == split_info_.end() || (si->second & 3u) != 3u) continue;
        if (polarity_only_positive(p.first)) continue;
        eqs_to_split_.push_back(p.first);
        si->second &= ~SplitInfo(2);
    }
}

std::vector<std::pair<std::string, std::string>> LaSolverInterface::get_stats() const
{
    std::vector<std::pair<std::string, std::string>> out;
    out.emplace_back("num equalities split", std::to_string(num_eqs_split_));
    la_solver_->get_stats(out);
    if (laz_solver_) laz_solver_->get_stats(out);
    if (dl_solver_) dl_solver_->get_stats(out);
    return out;
}

void LaSolverInterface::print_extra_stats(std::ostream &out) const
{
    la_solver_->print_stats(out);
    if (dl_solver_) dl_solver_->print_stats(out);
}

bool LaSolverInterface::optimization_set(opt::OptSearch *s)
{
    opt_search_ = nullptr;
    if (!s) return false;
    opt_search_ = dynamic_cast<opt::LaOptSearch *>(s);
    if (!opt_search_) return false;
    // The objective is optimised over the simplex variable of its term.
    opt_var_ = mapper_.variable(opt_search_->get_objective()->term, true);
    if (opt_var_ < 1) {
        opt_search_ = nullptr;
        return false;
    }
    if (la_solver_->optimization_set(opt_search_, opt_var_)) {
        if (!has_int_) return true;
        create_laz_solver_if_needed();
        // With the integer layer off no integer solver exists, and the
        // search over integers is refused.
        if (laz_solver_ && laz_solver_->optimization_set(opt_search_, opt_var_)) return true;
    }
    la_solver_->optimization_unset();
    if (laz_solver_) laz_solver_->optimization_unset();
    return false;
}

bool LaSolverInterface::optimization_unset()
{
    opt_search_ = nullptr;
    opt_var_ = -1;
    la_solver_->optimization_unset();
    if (laz_solver_) laz_solver_->optimization_unset();
    return true;
}

bool LaSolverInterface::optimization_store_optimum()
{
    if (!opt_search_) return false;
    la_solver_->optimization_store_optimum();
    if (!laz_solver_) return true;
    // With integers the optimum is the integer solver's abstract value of
    // the objective's variable.
    build_abstract_model();
    la::DNumber value;
    if (!laz_solver_->get_abstract_model_value(opt_var_, &value)) value = la::DNumber();
    opt_search_->candidate_optimum_store(value, opt::LaOptSearch::from_theory_keep_unbounded);
    return true;
}

bool LaSolverInterface::check_nonlinear_model()
{
    build_model();
    // The subterms with a variable of their own, over every product (the
    // products themselves left out), in the order first met.
    // Each walk visits a term once, over the term manager's shared marks,
    // which it clears when it ends.
    std::vector<const Term_ *> from;
    hsh::HashSet<const Term_ *> collected;
    VarSubtermCollector collector(&mapper_, &from, &collected);
    TermVisitor<VarSubtermCollector> walker(&collector, &term_manager->scratch_flags);
    for (int v : mapper_.nonlinear_vars_) {
        const Term_ *t = mapper_.term(v);
        if (!t) continue;
        walker.visit(t, true);
        if (collected.find(t) != collected.end()) {
            collected.erase(t);
            from.erase(std::remove(from.begin(), from.end(), t), from.end());
        }
    }
    std::vector<const Term_ *> to;
    to.reserve(from.size());
    for (const Term_ *u : from) to.push_back(get_model_value(u));
    for (int v : mapper_.nonlinear_vars_) {
        const Term_ *t = mapper_.term(v);
        if (!t) continue;
        const Term_ *m = get_model_value(t);
        const Term_ *sub = term_manager->substitute(t, from, to);
        if (sub == m) continue;
        if (logger->verbosity() >= 2 && logger->section_enabled("LA"))
            (*logger)("LA") << loglevel(2) << "LA - " << "eval_nonlinear: evaluation of " << t->to_shallow_str()
                            << " gives " << sub->to_shallow_str() << ", but expected is "
                            << (m ? m->to_shallow_str() : std::string("(none)")) << endlog;
        return false;
    }
    return true;
}

} // namespace trux
