// Model manager: loading and checking a transition system, variable kinds,
// current/next translation, auxiliary constants and verdict storage.
#include "ic3smt/modelmanager.h"

#include "smt/terms/signature.h"
#include "smt/terms/termmanager.h"

#include <algorithm>
#include <sstream>

namespace trux::ic3 {

ModelManager::ModelManager(TermManager *tm) : tm_(tm) {}

namespace {
class VarCollector : public TermVisitorCallback {
public:
    VarCollector(TermManager *tm, std::vector<const Term_ *> *out) : tm_(tm), out_(out) {}
    int visit(const Term_ *t, bool preorder) override
    {
        if (preorder && tm_->is_constant(t->symbol)) out_->push_back(t);
        return DESCEND;
    }

private:
    TermManager *tm_;
    std::vector<const Term_ *> *out_;
};

class FeatureCollector : public TermVisitorCallback {
public:
    FeatureCollector(TermManager *tm, unsigned *f) : tm_(tm), f_(f) {}
    int visit(const Term_ *t, bool preorder) override
    {
        if (!preorder) return DESCEND;
        const Type *ty = t->symbol->get_output_type();
        if (ty == tm_->int_type) *f_ |= FEAT_ARITH | FEAT_INT;
        else if (ty == tm_->real_type) *f_ |= FEAT_ARITH | FEAT_REAL;
        else if (tm_->is_bv_type(ty)) *f_ |= FEAT_BV;
        else if (tm_->is_fp_type(ty)) *f_ |= FEAT_FP;
        if (tm_->is_uninterpreted_function(t->symbol)) *f_ |= FEAT_UF;
        if (tm_->is_array_read(t->symbol) || tm_->is_array_write(t->symbol)) *f_ |= FEAT_ARRAY;
        SymbolTag::tag tag = tm_->get_tag(t->symbol);
        if (tag == SymbolTag::TIMES && !tm_->is_number(t->children[0]->symbol) &&
            !tm_->is_number(t->children[1]->symbol)) {
            *f_ |= FEAT_NONLINEAR;
        }
        if (tag == SymbolTag::EXP || tag == SymbolTag::SIN || tag == SymbolTag::LOG || tag == SymbolTag::POW ||
            tag == SymbolTag::ASIN || tag == SymbolTag::PI) {
            *f_ |= FEAT_TRANSCENDENTAL;
        }
        return DESCEND;
    }

private:
    TermManager *tm_;
    unsigned *f_;
};
} // namespace

void ModelManager::collect_vars(const Term_ *t, std::vector<const Term_ *> &out)
{
    VarCollector cb(tm_, &out);
    TermVisitor<VarCollector> v(&cb, &marks_);
    v.visit(t, true);
}

void ModelManager::record_features(const Term_ *t)
{
    FeatureCollector cb(tm_, &features_);
    TermVisitor<FeatureCollector> v(&cb, &marks_);
    v.visit(t, true);
}

void ModelManager::init(const TransitionSystem &ts)
{
    init_ = ts.init;
    trans_ = ts.trans;
    for (const auto &p : ts.statevars) {
        if (statevar_set_.count(p.first)) continue;
        if (!tm_->is_constant(p.first->symbol) || !tm_->is_constant(p.second->symbol) ||
            p.first->symbol->get_output_type() != p.second->symbol->get_output_type() || p.first == p.second ||
            is_nextstatevar(p.first) || is_statevar(p.second) || is_nextstatevar(p.second)) {
            throw error("invalid state var");
        }
        statevars_.push_back(p.first);
        nextstatevars_.push_back(p.second);
        statevar_set_.insert(p.first);
        nextstatevar_set_.insert(p.second);
        cur2next_[p.first] = p.second;
        next2cur_[p.second] = p.first;
    }
    for (const Term_ *p : ts.params) {
        // A parameter is a state variable that never changes.
        if (!statevar_set_.count(p)) {
            const Term_ *n = aux_var(".next.", p);
            statevars_.push_back(p);
            nextstatevars_.push_back(n);
            statevar_set_.insert(p);
            nextstatevar_set_.insert(n);
            cur2next_[p] = n;
            next2cur_[n] = p;
            trans_ = tm_->make_and(trans_, tm_->make_equal(n, p));
        }
        params_.push_back(p);
    }
    // The substitution memos start from the variable maps.
    next_cache_ = cur2next_;
    cur_cache_ = next2cur_;
    remove_ites();
    std::vector<const Term_ *> vars;
    collect_vars(trans_, vars);
    std::sort(vars.begin(), vars.end(), [](const Term_ *a, const Term_ *b) { return a->id < b->id; });
    for (const Term_ *v : vars) {
        if (!has_var(v)) {
            inputs_.push_back(v);
            input_set_.insert(v);
        }
    }
    vars.clear();
    collect_vars(init_, vars);
    for (const Term_ *v : vars) {
        if (!is_statevar(v)) throw error("init formula can't contain next-state vars or inputs");
    }
    for (const Property &p : ts.properties) {
        vars.clear();
        collect_vars(p.formula, vars);
        for (const Term_ *v : vars) {
            if (!is_statevar(v)) throw error("property formula can't contain next-state vars or inputs");
        }
        properties_.push_back(Property(p.formula, p.kind));
    }
    for (const Term_ *p : ts.predicates) {
        if (p != tm_->true_term && p != tm_->false_term) predicates_.push_back(p);
    }
    features_ = 0;
    record_features(init_);
    record_features(trans_);
    for (const Property &p : properties_) record_features(p.formula);
    boolean_model_ = true;
    for (const Term_ *v : statevars_) boolean_model_ &= v->symbol->get_output_type() == tm_->bool_type;
    for (const Term_ *v : inputs_) boolean_model_ &= v->symbol->get_output_type() == tm_->bool_type;
    if (boolean_model_) features_ = FEAT_BOOL;
    if (features_ == 0) features_ = FEAT_BOOL;
}

namespace {
class IteCollector : public TermVisitorCallback {
public:
    IteCollector(TermManager *tm, std::vector<const Term_ *> *out) : tm_(tm), out_(out) {}
    int visit(const Term_ *t, bool preorder) override
    {
        if (!preorder && tm_->is_term_ite(t->symbol)) out_->push_back(t);
        return DESCEND;
    }

private:
    TermManager *tm_;
    std::vector<const Term_ *> *out_;
};
} // namespace

void ModelManager::remove_ites()
{
    std::vector<const Term_ *> ites;
    {
        IteCollector cb(tm_, &ites);
        TermVisitor<IteCollector> v(&cb, &marks_);
        v.visit(trans_, true);
    }
    if (ites.empty()) return;
    // Post-order: the children of an if-then-else are replaced before it.
    hsh::HashMap<const Term_ *, const Term_ *> map;
    const Term_ *constraints = tm_->true_term;
    for (const Term_ *t : ites) {
        hsh::HashMap<const Term_ *, const Term_ *> m = map;
        const Term_ *c = tm_->substitute(t->children[0], m, marks_, false);
        const Term_ *a = tm_->substitute(t->children[1], m, marks_, false);
        const Term_ *b = tm_->substitute(t->children[2], m, marks_, false);
        std::string name = tm_->get_unused_symbol_name(".ite" + std::to_string(map.size()));
        const Term_ *v = tm_->make_constant(tm_->make_symbol(name, t->symbol->get_output_type()));
        constraints = tm_->make_and(constraints, tm_->make_or(tm_->make_not(c), tm_->make_equal(v, a)));
        constraints = tm_->make_and(constraints, tm_->make_or(c, tm_->make_equal(v, b)));
        map[t] = v;
        internal_.insert(v);
    }
    trans_ = tm_->make_and(tm_->substitute(trans_, map, marks_, false), constraints);
}

bool ModelManager::has_var(const std::string &name) const
{
    const Symbol *s = tm_->signature->get_symbol(name.c_str());
    if (!s) return false;
    if (s->arity > 0) return true;
    return has_var(tm_->make_constant(s));
}

const Term_ *ModelManager::next_var(const Term_ *v) const
{
    auto it = cur2next_.find(v);
    return it == cur2next_.end() ? nullptr : it->second;
}

const Term_ *ModelManager::cur_var(const Term_ *v) const
{
    auto it = next2cur_.find(v);
    return it == next2cur_.end() ? nullptr : it->second;
}

const Term_ *ModelManager::next(const Term_ *t)
{
    if (const Term_ *n = next_var(t)) return n;
    auto it = next_cache_.find(t);
    if (it != next_cache_.end()) return it->second;
    return tm_->substitute(t, next_cache_, marks_, false);
}

const Term_ *ModelManager::cur(const Term_ *t)
{
    if (const Term_ *c = cur_var(t)) return c;
    auto it = cur_cache_.find(t);
    if (it != cur_cache_.end()) return it->second;
    return tm_->substitute(t, cur_cache_, marks_, false);
}

bool ModelManager::is_state_predicate(const Term_ *t, bool inputs_allowed)
{
    auto it = state_pred_cache_.find(t);
    int bits;
    if (it != state_pred_cache_.end()) {
        bits = it->second;
    } else {
        std::vector<const Term_ *> vars;
        collect_vars(t, vars);
        bits = 0;  // bit 0: a non-state, non-input variable; bit 1: an input
        for (const Term_ *v : vars) {
            if (is_inputvar(v)) bits |= 2;
            else if (!is_statevar(v)) bits |= 1;
        }
        state_pred_cache_[t] = bits;
    }
    return !(bits & 1) && (inputs_allowed || !(bits & 2));
}

bool ModelManager::is_input_predicate(const Term_ *t)
{
    is_state_predicate(t, true);
    return state_pred_cache_.find(t)->second & 2;
}

const Term_ *ModelManager::aux_var(const std::string &prefix, const Term_ *t)
{
    std::string name = prefix + t->symbol->name;
    if (has_var(name)) throw error("aux var clashing with model var");
    const Symbol *s = tm_->make_symbol(name, t->symbol->get_output_type());
    return tm_->make_constant(s);
}

void ModelManager::set_witness(int prop_idx, int status, const Witness &w, int loopback)
{
    Property &p = properties_.at(prop_idx);
    p.status = status;
    p.set_witness(w, loopback);
}

std::string ModelManager::stats_str() const
{
    std::ostringstream s;
    s << "state vars: " << statevars_.size() << ", inputs: " << inputs_.size()
      << ", properties: " << properties_.size() << ", features: 0x" << std::hex << features_;
    return s.str();
}

} // namespace trux::ic3
