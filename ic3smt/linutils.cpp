// Unsat-core reducers of lemmas and Boolean assignments.
#include "ic3smt/linutils.h"
#include "ic3smt/ic3log.h"

#include "ic3smt/optionsmanager.h"
#include "ic3smt/unroller.h"
#include "smt/api/environment.h"
#include "smt/terms/signature.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"
#include "smt/utils/hashtable.h"
#include "base/Sort.h"

#include <algorithm>
#include <string>

namespace trux::ic3 {

namespace {

// Adds scale * t to out, pushing the scale down through sums and numeral factors. For 3 * (x + 2)
// with scale 1, the product recurses with scale 3, which appends (x, 3) and adds 6 to the
// constant. Repeated subterms are appended again each time; linear_form merges them.
void add_linear(TermManager *tm, const Term_ *t, const QNumber &scale, LinearForm &out)
{
    QNumber q;
    const Symbol *s = t->symbol;
    if (tm->is_number(s, &q)) {
        out.constant += scale * q;
        return;
    }
    if (s == tm->plus_rat_symbol || s == tm->plus_int_symbol) {
        for (uint64_t i = 0; i < t->arity(); ++i) add_linear(tm, t->children[i], scale, out);
        return;
    }
    // Only a binary product with a numeral child is opened. With no numeral child, as in x * y,
    // the product falls through and becomes one opaque term.
    if ((s == tm->times_rat_symbol || s == tm->times_int_symbol) && t->arity() == 2) {
        for (int i = 0; i < 2; ++i) {
            if (tm->is_number(t->children[i]->symbol, &q)) {
                add_linear(tm, t->children[1 - i], scale * q, out);
                return;
            }
        }
    }
    out.terms.emplace_back(t, scale);
}

} // namespace

LinearForm linear_form(TermManager *tm, const Term_ *t) { return linear_form(tm, t, nullptr); }

LinearForm linear_form(TermManager *tm, const Term_ *a, const Term_ *b)
{
    LinearForm f;
    f.constant = QNumber(0L);
    add_linear(tm, a, QNumber(1L), f);
    // Scale -1 subtracts b in the same walk: for a = 2 * x + 3 and b = x + 5 the entries are (x,
    // 2) and (x, -1) and the constant is -2, which merges to x - 2.
    if (b) add_linear(tm, b, QNumber(-1L), f);
    // The merge below compares only neighbours, so equal subterms must first be brought together
    // by id.
    sortimpl::sort(f.terms.data(), f.terms.size(), [](const auto &a, const auto &b) { return a.first->id < b.first->id; });
    // Merge repeated subterms and drop those that cancel.
    size_t n = 0;
    // Merges in place: the first n entries are the finished prefix, and n never exceeds i, so no
    // unread entry is overwritten.
    for (size_t i = 0; i < f.terms.size(); ++i) {
        if (n > 0 && f.terms[n - 1].first == f.terms[i].first) {
            f.terms[n - 1].second += f.terms[i].second;
        } else {
            f.terms[n++] = f.terms[i];
        }
    }
    f.terms.resize(n);
    // Zeros can go only after the merge, since a sum may pass through zero, as 1, -1, 2 does. A
    // numeral factor 0 also leaves such an entry.
    f.terms.erase(std::remove_if(f.terms.begin(), f.terms.end(),
                                 [](const auto &e) { return e.second == QNumber(0L); }),
                  f.terms.end());
    return f;
}

namespace {

// Looks the name up first, so a label made by an earlier call is reused and a symbol is created
// only once per name.
const Term_ *bool_label(TermManager *tm, const std::string &name)
{
    const Symbol *s = tm->signature->get_symbol(name.c_str());
    if (!s) s = tm->make_symbol(name, tm->bool_type);
    return tm->make_constant(s);
}

// Runs the check under the labels and marks the labels of the core.
void labels_in_core(Environment &env, const std::vector<const Term_ *> &labels, std::vector<bool> &in_core,
                    const char *failure)
{
    std::vector<Environment::Literal> assumps;
    assumps.reserve(labels.size());
    for (const Term_ *l : labels) assumps.push_back({l, false});
    // Result 0 is the unsatisfiable answer, the only one that has a core to read; anything else
    // throws. With no labels, the assertions alone must be unsatisfiable.
    if (env.check_with_assumptions(assumps) != 0) throw Prover::error(failure, -1);
    std::vector<Environment::Literal> core;
    env.get_unsat_assumptions(core);
    hsh::HashSet<const Term_ *> set;
    for (const auto &l : core) {
        if (!l.negated) set.insert(l.term);
    }
    // The flags are parallel to labels, so callers can map position i back to their own formula.
    in_core.assign(labels.size(), false);
    for (size_t i = 0; i < labels.size(); ++i) in_core[i] = set.count(labels[i]) != 0;
}

} // namespace

AxiomsReducer::AxiomsReducer(Logger *logger, OptionsManager *opts, TermManager *tm, Unroller *unroller)
    : opts_(opts), logger_(logger), tm_(tm), unroller_(unroller)
{
}

// Defined here because the header only forward-declares Configuration and Environment, and the
// unique_ptr members need the complete types to delete them.
AxiomsReducer::~AxiomsReducer() = default;

const Term_ *AxiomsReducer::create_assumption_label(unsigned long n) { return bool_label(tm_, ".lm" + std::to_string(n)); }

void AxiomsReducer::operator()(const Term_ *formula, unsigned long k, const std::vector<const Term_ *> &init_lemmas,
                               const std::vector<const Term_ *> &trans_lemmas, std::vector<const Term_ *> &out_init,
                               std::vector<const Term_ *> &out_trans)
{
    // The context is built on the first call and later only emptied. It holds a raw pointer to
    // config_, which is declared before env_ and so outlives it.
    if (!env_) {
        config_.reset(new Configuration(opts_->parvendopts(OptionsManager::SOLVER).config));
        env_.reset(new Environment(config_.get(), tm_, true));
    } else {
        env_->reset_assertions();
    }
    // Asserted without a label, so the formula is always in force and never counts as a candidate
    // for removal.
    env_->assert_formula(formula);
    std::vector<const Term_ *> labels;
    labels.reserve(init_lemmas.size() + trans_lemmas.size());
    for (const Term_ *a : init_lemmas) {
        const Term_ *l = create_assumption_label(labels.size());
        labels.push_back(l);
        env_->assert_formula(tm_->make_iff(l, unroller_->at_time(a, 0)));
    }
    for (const Term_ *a : trans_lemmas) {
        const Term_ *inst = unroller_->at_time(a, 0);
        // One label covers the whole conjunction, so a transition lemma is kept or dropped for all
        // steps together. For k = 2 it stands for the instances at 0, 1 and 2.
        for (unsigned long i = 1; i <= k; ++i) inst = tm_->make_and(inst, unroller_->at_time(a, static_cast<int>(i)));
        // Numbering runs on from the initial lemmas: with two of those, the first transition lemma
        // gets .lm2. The offset used to read keep relies on this order.
        const Term_ *l = create_assumption_label(labels.size());
        labels.push_back(l);
        env_->assert_formula(tm_->make_iff(l, inst));
    }
    std::vector<bool> keep;
    labels_in_core(*env_, labels, keep, "Linearization refinement failure: Axiom Reducer failed ");
    for (size_t i = 0; i < init_lemmas.size(); ++i) {
        if (keep[i]) out_init.push_back(init_lemmas[i]);
    }
    for (size_t i = 0; i < trans_lemmas.size(); ++i) {
        if (keep[init_lemmas.size() + i]) out_trans.push_back(trans_lemmas[i]);
    }
    if (ic3_verbosity(logger_) >= 4) {
        ic3log(logger_, 4) << "Linearization Refiner: Reduced axioms init|trans from " << init_lemmas.size() << "|"
                  << trans_lemmas.size() << " to " << out_init.size() << "|" << out_trans.size() << endlog;
    }
}

AssignmentReducer::AssignmentReducer(Logger *logger, OptionsManager *opts, const TermManager *tm)
    : opts_(opts), logger_(logger), tm_(tm)
{
}

AssignmentReducer::~AssignmentReducer() = default;

// Makes the label in the term manager of env_, so env_ must already exist; operator() creates it
// before asking for labels.
const Term_ *AssignmentReducer::create_assumption_label(unsigned long n)
{
    return bool_label(env_->get_term_manager(), ".am" + std::to_string(n));
}

void AssignmentReducer::operator()(const Term_ *formula, const std::vector<const Term_ *> &assignment,
                                   std::vector<const Term_ *> &out)
{
    if (!env_) {
        config_.reset(new Configuration(opts_->parvendopts(OptionsManager::SOLVER).config));
        env_.reset(new Environment(config_.get(), true));
    } else {
        env_->reset_assertions();
    }
    TermManager *etm = env_->get_term_manager();
    // Terms of tm_ are copied before use, because every term asserted here must belong to the
    // context's own manager. Asserting the negation makes unsatisfiability mean that the
    // assignment implies the formula.
    env_->assert_formula(etm->make_not(etm->copy_term(tm_, formula)));
    std::vector<const Term_ *> labels;
    labels.reserve(assignment.size());
    for (const Term_ *a : assignment) {
        const Term_ *l = create_assumption_label(labels.size());
        labels.push_back(l);
        // One direction is enough, since the label is only ever assumed true: that forces the
        // literal, and nothing needs the label to follow from it.
        env_->assert_formula(etm->make_or(etm->make_not(l), etm->copy_term(tm_, a)));
    }
    std::vector<bool> keep;
    labels_in_core(*env_, labels, keep, "Linearization refinement: Assignment Reducer failed ");
    for (size_t i = 0; i < assignment.size(); ++i) {
        // Returns the caller's own term, not the copy, so the result stays usable with tm_.
        if (keep[i]) out.push_back(assignment[i]);
    }
    if (ic3_verbosity(logger_) >= 4) {
        ic3log(logger_, 4) << "Linearization Refiner: Reduced boolean assignments from " << assignment.size() << " to "
                  << out.size() << endlog;
    }
}

// An empty list gives "()"; the separator is put before every term but the first.
std::string term_list_str(const std::vector<const Term_ *> &ts)
{
    std::string out = "(";
    for (size_t i = 0; i < ts.size(); ++i) out += (i ? " " : "") + ts[i]->to_str();
    return out + ")";
}

} // namespace trux::ic3
