// Model manager: loading and checking a transition system, variable kinds,
// current/next translation, auxiliary constants and verdict storage.
#include "ic3smt/modelmanager.h"

#include "smt/terms/signature.h"
#include "smt/terms/termmanager.h"

#include "smt/preprocessing/constraintencoder.h"
#include "smt/preprocessing/rewritestack.h"
#include "smt/printer/smtlibtermprinter.h"
#include "base/Sort.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <sstream>

namespace trux::ic3 {

ModelManager::ModelManager(TermManager *tm) : tm_(tm) {}

ModelManager::~ModelManager()
{
    // The manager owns the chain of witness builders, which is linked through the builders' own
    // next fields. The head is therefore moved on before the builder is deleted; reading b->next
    // afterwards would touch freed memory.
    while (witness_builders_) {
        PropertyWitnessBuilder *b = witness_builders_;
        witness_builders_ = b->next;
        delete b;
    }
}

namespace {
class VarCollector : public TermVisitorCallback {
public:
    VarCollector(TermManager *tm, std::vector<const Term_ *> *out) : tm_(tm), out_(out) {}
    int visit(const Term_ *t, bool preorder) override
    {
        // Collecting on the way down only lists a constant once per walk; without the preorder
        // test the return visit would add it again.
        if (preorder && tm_->is_constant(t->symbol)) out_->push_back(t);
        return DESCEND;
    }

private:
    TermManager *tm_;
    std::vector<const Term_ *> *out_;
};

// The feature bits of each term: its sort before the arguments, the
// non-linear operators after them.
class FeatureClassifier : public TermVisitorCallback {
public:
    FeatureClassifier(ModelManager *m, TermManager *tm) : model_(m), tm_(tm) {}
    int visit(const Term_ *t, bool preorder) override
    {
        const Symbol *s = t->symbol;
        SymbolTag::tag tag = tm_->get_tag(s);
        if (preorder) {
            const Type *y = s->get_output_type();
            if (tm_->is_bv_type(y)) {
                features |= FEAT_BV;
            } else if (y->components.size() == 3 && tm_->get_array_type(y->get_component(1), y->get_component(2)) == y) {
                // A type with three components counts as an array only when the array type rebuilt
                // from components 1 and 2 is the very same object. Types are compared by pointer
                // here, so other three-component types go on to the tests below.
                features |= FEAT_ARRAY;
            } else if (y == tm_->int_type) {
                // Integer numerals and plain sums do not set the arithmetic bits by themselves;
                // the integer variables under them do, or one of the listed conversion operators.
                // In x + 1 <= 3 it is x that sets FEAT_ARITH and FEAT_INT. Real-sorted terms below
                // have no such filter.
                if ((tag == SymbolTag::UNKNOWN && !tm_->is_number(s)) || tag == SymbolTag::FLOOR ||
                    tag == SymbolTag::INT_MOD_CONGR || tag == SymbolTag::INT_FROM_UBV || tag == SymbolTag::INT_FROM_SBV) {
                    features |= FEAT_ARITH | FEAT_INT;
                }
            } else if (y == tm_->real_type) {
                features |= FEAT_ARITH | FEAT_REAL;
            } else if (tm_->is_fp_type(y)) {
                features |= FEAT_FP;
            } else if (tm_->is_enum_type(y)) {
                features |= FEAT_UF;
            }
            if (model_->is_transcendental(s)) features |= FEAT_TRANSCENDENTAL | FEAT_UF;
            if (tm_->is_uninterpreted_function(s)) features |= FEAT_UF;
            return DESCEND;
        }
        if (tag == SymbolTag::TIMES) {
            // A product is non-linear once two of its factors are not numerals, so the count stops
            // at two: 3 * x stays linear, x * y does not. A division is classed as non-linear
            // whatever its operands are.
            int factors = 0;
            for (uint64_t i = 0; i < s->arity && factors < 2; ++i) {
                if (!tm_->is_number(t->children[i]->symbol)) ++factors;
            }
            if (factors >= 2) features |= FEAT_NONLINEAR;
        } else if (tag == SymbolTag::DIVIDE) {
            features |= FEAT_NONLINEAR;
        }
        return DESCEND;
    }
    unsigned features = 0;

private:
    ModelManager *model_;
    TermManager *tm_;
};

// Counts the distinct subterms of a term.
class NodeCounter : public TermVisitorCallback {
public:
    int visit(const Term_ *, bool preorder) override
    {
        if (preorder) ++count;
        return DESCEND;
    }
    size_t count = 0;
};
} // namespace

// Appends to out without clearing it. Two calls with the same vector can list a shared variable
// twice, so callers either put the result into a set, only test each entry, or pass an empty
// vector for a single term.
void ModelManager::collect_vars(const Term_ *t, std::vector<const Term_ *> &out)
{
    VarCollector cb(tm_, &out);
    TermVisitor<VarCollector> v(&cb, &tm_->scratch_flags);
    v.visit(t, true);
}

// Returns the bits found in this term alone and does not touch features_. A term built from
// Boolean variables and connectives gives 0, since FEAT_BOOL is set by init and not by the
// classifier; add_initial_reset relies on this to recognise a purely Boolean initial formula.
unsigned ModelManager::extract_features(const Term_ *t)
{
    FeatureClassifier cb(this, tm_);
    TermVisitor<FeatureClassifier> v(&cb, &tm_->scratch_flags);
    v.visit(t, true);
    return cb.features;
}

const Symbol *ModelManager::get_sin_symbol() const
{
    return tm_->sin_symbol;
}

const Symbol *ModelManager::get_exp_symbol() const
{
    return tm_->exp_symbol;
}

const Symbol *ModelManager::get_ln_symbol() const
{
    return tm_->log_symbol;
}

const Symbol *ModelManager::get_pi_symbol() const
{
    return tm_->pi_symbol;
}

// Tangent and cosine are looked up by name and type, unlike the functions above that have a symbol
// field in the term manager. The pointer comparisons in is_transcendental need make_symbol to give
// back the same symbol on each call. The call may create the symbol, hence no const.
const Symbol *ModelManager::get_tan_symbol()
{
    return tm_->make_symbol("tan", tm_->get_function_type({tm_->real_type}, tm_->real_type));
}

const Symbol *ModelManager::get_cos_symbol()
{
    return tm_->make_symbol("cos", tm_->get_function_type({tm_->real_type}, tm_->real_type));
}

// Built-in operators are recognised by their tag; the same functions may also appear as
// uninterpreted symbols, which are then compared one by one. Pi takes no argument, so in that form
// it is met as a variable.
bool ModelManager::is_transcendental(const Symbol *s)
{
    SymbolTag::tag tag = tm_->get_tag(s);
    if (tag == SymbolTag::PI || tag == SymbolTag::EXP || tag == SymbolTag::SIN || tag == SymbolTag::LOG) return true;
    if (tm_->is_uninterpreted_function(s)) {
        return s == get_sin_symbol() || s == get_cos_symbol() || s == get_tan_symbol() || s == get_exp_symbol() ||
               s == get_ln_symbol();
    }
    if (tm_->is_variable(s)) return s == get_pi_symbol();
    return false;
}

void ModelManager::init(const TransitionSystem &ts)
{
    boolean_model_ = true;
    functional_ = false;
    features_ = FEAT_BOOL;
    properties_ = ts.properties;
    init_ = ts.init;
    trans_ = ts.trans;
    // Sized before the k-zeno bounds are read at the end of init, because set_kzeno_bound rejects
    // an index that has no record here.
    klive_data_.resize(properties_.size());
    // Every variable of the initial formula and of the transition relation
    // that is not a state variable of the system is an input.
    std::vector<const Term_ *> vars;
    collect_vars(init_, vars);
    collect_vars(trans_, vars);
    statevar_set_.clear();
    input_set_.clear();
    nextstatevar_set_.clear();
    for (const auto &p : ts.statevars) {
        statevar_set_.insert(p.first);
        nextstatevar_set_.insert(p.second);
    }
    // A parameter given without a state pair gets one whose next-state
    // variable keeps its value: left an input, it could change at every
    // step and the parameter region would be that of another system.
    std::vector<std::pair<const Term_ *, const Term_ *>> param_pairs;
    for (const Term_ *p : ts.params) {
        // A parameter that already has a state pair keeps the next-state variable the system gave
        // it, and no constraint is added for it.
        if (statevar_set_.count(p)) continue;
        const Term_ *n = aux_var(".next.", p);
        // Both sets must know the new pair before the loop over vars below, or a parameter used in
        // the formulas would be classified as an input there.
        statevar_set_.insert(p);
        nextstatevar_set_.insert(n);
        param_pairs.emplace_back(p, n);
        trans_ = tm_->make_and(trans_, make_eq(n, p));
    }
    for (const Term_ *v : vars) {
        // The first variable of another sort ends the Boolean classification and also clears
        // FEAT_BOOL. The feature bits are collected from the formulas further down, so nothing
        // found there is lost by the reset to 0.
        if (boolean_model_ && v->symbol->get_output_type() != tm_->bool_type) {
            boolean_model_ = false;
            features_ = 0;
        }
        if (!statevar_set_.count(v) && !nextstatevar_set_.count(v)) input_set_.insert(v);
    }
    // The initial formula and the properties speak of current states only.
    vars.clear();
    collect_vars(init_, vars);
    for (const Property &p : properties_) collect_vars(p.formula, vars);
    for (const Term_ *v : vars) {
        if (input_set_.count(v)) throw Exception("init and properties can't contain inputs: " + v->to_shallow_str());
        if (nextstatevar_set_.count(v)) throw error("init and properties can't contain nexts");
        // Every variable of the initial formula was sorted into one of the three sets above, so
        // this is reached by a variable that occurs in a property only and belongs neither to the
        // states nor to the transition relation.
        if (!statevar_set_.count(v)) throw error("unknown variable in init or properties");
    }
    statevars_.clear();
    nextstatevars_.clear();
    inputs_.clear();
    cur2next_.clear();
    next2cur_.clear();
    next_cache_.clear();
    cur_cache_.clear();
    for (const Term_ *v : input_set_) inputs_.push_back(v);
    // The set is walked in hash order; sorting gives the input list an order that does not depend
    // on it.
    sortimpl::sort(inputs_.data(), inputs_.size(), term_lt);
    for (const auto &p : ts.statevars) {
        // statevars_ and nextstatevars_ are parallel: index i holds the two halves of one pair.
        // Code that adds or reorders entries has to treat both vectors alike.
        statevars_.push_back(p.first);
        nextstatevars_.push_back(p.second);
        cur2next_[p.first] = p.second;
        next2cur_[p.second] = p.first;
    }
    for (const auto &p : param_pairs) {
        statevars_.push_back(p.first);
        nextstatevars_.push_back(p.second);
        cur2next_[p.first] = p.second;
        next2cur_[p.second] = p.first;
    }
    // The substitution memos of next and cur start from the variable maps.
    next_cache_ = cur2next_;
    cur_cache_ = next2cur_;
    features_ |= extract_features(init_);
    features_ |= extract_features(trans_);
    for (const Property &p : properties_) features_ |= extract_features(p.formula);
    params_ = ts.params;
    predicates_ = ts.predicates;
    kzeno_time_var_ = ts.kzeno_time_var;
    if (kzeno_time_var_) {
        // Needs properties_ and klive_data_ to be in place already. An index that is out of range
        // or names a property that is not a liveness property throws.
        for (const auto &kb : ts.kzeno_bounds) set_kzeno_bound(static_cast<int>(kb.first), kb.second);
    }
    diverging_var_predicates_ = ts.diverging_var_predicates;
}

bool ModelManager::has_var(const std::string &name) const
{
    const Symbol *s = tm_->signature->get_symbol(name.c_str());
    if (!s) return false;
    // A function symbol occupies its name in any case. For a constant, being known to the
    // signature is not enough; the overload on terms decides whether the name is taken.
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

// Replaces the current-state variables of t by their next-state ones. The cache serves both as the
// substitution, since it holds the variable pairs, and as the memo for whole terms. cur2next_
// stays separate so that next_var answers for variables only and gives null for other terms.
const Term_ *ModelManager::next(const Term_ *t)
{
    if (const Term_ *n = next_var(t)) return n;
    auto it = next_cache_.find(t);
    if (it != next_cache_.end()) return it->second;
    return tm_->substitute(t, next_cache_, tm_->scratch_flags, false);
}

const Term_ *ModelManager::cur(const Term_ *t)
{
    if (const Term_ *c = cur_var(t)) return c;
    auto it = cur_cache_.find(t);
    if (it != cur_cache_.end()) return it->second;
    return tm_->substitute(t, cur_cache_, tm_->scratch_flags, false);
}

// The kinds of variables a term mentions, memoised per term: bit 0 a
// variable that is neither a state variable nor an input, bit 1 an input,
// bit 2 a current-state variable. The memo keeps the kinds rather than one
// answer, since the plain engine asks of one atom with and without inputs
// allowed: a cached "true" for x + i > 0 with inputs allowed would
// otherwise also answer the question without them.
int ModelManager::var_kinds(const Term_ *t)
{
    // The bits are not recomputed once stored, so the variables of t should be registered as state
    // variables or inputs before the first question about it.
    auto it = state_pred_cache_.find(t);
    if (it != state_pred_cache_.end()) return it->second;
    std::vector<const Term_ *> vars;
    collect_vars(t, vars);
    int bits = 0;
    for (const Term_ *v : vars) {
        if (is_inputvar(v)) bits |= 2;
        else if (is_statevar(v)) bits |= 4;
        else bits |= 1;
    }
    state_pred_cache_[t] = bits;
    return bits;
}

// For x + i > 0 with state variable x and input i the bits are 4 | 2 = 6: accepted with inputs
// allowed, refused without. A next-state variable sets bit 0 and is refused either way, while a
// term without variables has bits 0 and is accepted.
bool ModelManager::is_state_predicate(const Term_ *t, bool inputs_allowed)
{
    const int bits = var_kinds(t);
    return !(bits & 1) && (inputs_allowed || !(bits & 2));
}

bool ModelManager::is_input_predicate(const Term_ *t)
{
    // The mask 5 covers bits 0 and 2, so only inputs may occur: i > 0 has bits 2 and passes, x + i
    // > 0 has 6 and 6 & 5 = 4 refuses it. A term without variables passes too.
    return is_inputvar(t) || (var_kinds(t) & 5) == 0;
}

const Term_ *ModelManager::aux_var(const std::string &prefix, const Term_ *t)
{
    return aux_var(prefix + t->symbol->name, t->symbol->get_output_type());
}

void ModelManager::set_witness(int prop_idx, int status, const Witness &w, int loopback)
{
    Witness copy = w;
    // The non-const copy selects the other overload, whose builders rewrite the witness and the
    // loop-back step in place; the caller's witness stays as it was.
    set_witness(prop_idx, status, copy, loopback);
}

void ModelManager::set_witness(int prop_idx, int status, Witness &w, int &loopback)
{
    Property &p = properties_.at(prop_idx);
    // The status is stored before the builders run because the ones that drop a reset step read it
    // to tell a trace from an invariant. Each builder works on what the one before it left, and
    // the property receives the result of the last.
    p.status = status;
    for (PropertyWitnessBuilder *b = witness_builders_; b; b = b->next) (*b)(this, p, w, loopback);
    p.set_witness(w, loopback);
}

// Takes ownership of b; the destructor deletes it. The position in the chain matters: a builder
// placed in front runs before those registered earlier, so the most recent rewriting is undone
// first and the terms it brings back can still be translated by the older builders.
void ModelManager::add_witness_builder(PropertyWitnessBuilder *b, bool at_front)
{
    if (at_front || !witness_builders_) {
        b->next = witness_builders_;
        witness_builders_ = b;
        return;
    }
    PropertyWitnessBuilder *last = witness_builders_;
    while (last->next) last = last->next;
    b->next = nullptr;
    last->next = b;
}

// --- model building after init ----------------------------------------------------------------

const Term_ *ModelManager::aux_var(const std::string &name, const Type *type)
{
    // A clash is an error here, whereas new_state_var looks for another name.
    if (has_var(name)) throw Exception("aux var clashing with model var");
    return tm_->make_constant(tm_->make_symbol(name, type));
}

void ModelManager::add_state_var(const Term_ *cur, const Term_ *next)
{
    // Both variables are checked before anything is stored, so a clash leaves the model unchanged.
    if (has_var(cur) || has_var(next)) throw Exception("variable already in the model");
    statevars_.push_back(cur);
    nextstatevars_.push_back(next);
    statevar_set_.insert(cur);
    nextstatevar_set_.insert(next);
    cur2next_[cur] = next;
    next2cur_[next] = cur;
    // The memos need the pair as well as the maps: next and cur hand these caches to substitute,
    // and a variable absent from them would be left as it is inside a larger term.
    next_cache_[cur] = next;
    cur_cache_[next] = cur;
}

const Term_ *ModelManager::new_state_var(const Type *type, const std::string &name)
{
    // Tries the plain name first, then appends the counter, which is shared by all names of this
    // manager and does not restart. If ".{sv}" is taken and the counter is 4, the next candidate
    // is ".{sv}4", and its partner starts from ".{sv}4.next".
    std::string cand = name;
    while (has_var(cand)) cand = name + std::to_string(name_counter_++);
    const Term_ *cur = tm_->make_constant(tm_->make_symbol(cand, type));
    std::string ncand = name + ".next";
    while (has_var(ncand)) ncand = name + ".next" + std::to_string(name_counter_++);
    const Term_ *next = tm_->make_constant(tm_->make_symbol(ncand, type));
    add_state_var(cur, next);
    internal_.insert(cur);
    internal_.insert(next);
    return cur;
}

const Term_ *ModelManager::new_state_var(const std::string &name)
{
    return new_state_var(tm_->bool_type, ".{" + name + "}");
}

const Term_ *ModelManager::new_state_var(const std::string &prefix, const Term_ *t)
{
    return new_state_var(t->symbol->get_output_type(), prefix + t->symbol->name);
}

// Appends without a check for duplicates and without sorting, so v must not be registered yet.
// make_functional sorts the list again after adding its own inputs.
void ModelManager::add_input_var(const Term_ *v)
{
    input_set_.insert(v);
    inputs_.push_back(v);
}

void ModelManager::add_property(const Property &p)
{
    check_good(p.formula, true, false, false);
    // The rewritings that add a reset or validity variable weaken the properties present at that
    // time. One added later has to get the same premise, or it would also be checked in states
    // that are not states of the original system.
    const Term_ *premise = get_property_premise();
    properties_.push_back(Property(premise ? tm_->make_or(premise, p.formula) : p.formula, p.kind));
}

void ModelManager::add_init_constraint(const Term_ *t)
{
    check_good(t, true, false, false);
    if (reset_var_) {
        // With a reset variable the first real state is the one after the reset step, so an
        // initial constraint becomes a condition on the next state of that step. Added to init_,
        // it would constrain only the artificial state before it.
        trans_ = tm_->make_and(trans_, tm_->make_or(tm_->make_not(reset_var_), next(t)));
    } else {
        init_ = tm_->make_and(init_, t);
    }
}

void ModelManager::add_trans_constraint(const Term_ *t)
{
    check_good(t, true, true, true);
    // The reset step is exempt: its source is the artificial state, whose variables need not
    // satisfy the transition relation of the system.
    if (reset_var_) t = tm_->make_or(reset_var_, t);
    trans_ = tm_->make_and(trans_, t);
}

// Equality between Booleans has to be built as an equivalence; the other sorts use the equality
// term.
const Term_ *ModelManager::make_eq(const Term_ *a, const Term_ *b)
{
    return a->symbol->get_output_type() == tm_->bool_type ? tm_->make_iff(a, b) : tm_->make_equal(a, b);
}

// --- preprocessing ---------------------------------------------------------------------------------

namespace {
// Literals on the property variable become literals on its formula.
class SimplePropertyWitnessBuilder : public PropertyWitnessBuilder {
public:
    SimplePropertyWitnessBuilder(TermManager *tm, const Term_ *var, const Term_ *formula)
        : var(var), formula(formula), tm_(tm)
    {
    }
    bool operator()(ModelManager *, Property &, Witness &w, int &) override
    {
        for (Cube &c : w) {
            for (TheoryLit &l : c) {
                // The polarity moves into the term before it is turned into a literal: a negated
                // literal on the variable becomes the literal of the negated formula.
                if (l.atom() == var) l = term_to_lit(tm_, l.negated() ? tm_->make_not(formula) : formula);
            }
        }
        return true;
    }

    const Term_ *var, *formula;

private:
    TermManager *tm_;
};

// Removes the reset step: a trace loses its first state (and the loop-back
// step moves down by one); an invariant reads the literal L as false (L is
// the reset variable, or the validity variable negated): L vanishes from
// its clauses and a clause holding the opposite literal is dropped.
void drop_reset_step(const TheoryLit &L, int status, Witness &w, int &loopback)
{
    if (w.empty()) return;
    bool armed = false;
    if (status == 0) {
        // The reset state is emptied here and removed with the empty cubes below. With cubes 0, 1,
        // 2 and loop-back 2, cube 0 goes and the loop-back step becomes 1, still the same state; a
        // negative value means no loop and is left alone.
        w[0].clear();
        armed = true;
    }
    for (Cube &c : w) {
        Cube kept;
        bool drop_clause = false;
        for (const TheoryLit &l : c) {
            // In a trace the literals on this variable go in either polarity. In an invariant
            // (status 1) the cubes are read as clauses: L is false and merely vanishes, while its
            // opposite is true and makes the whole clause redundant.
            if (l.atom() != L.atom()) kept.push_back(l);
            else if (!(l == L) && status == 1) drop_clause = true;
        }
        if (drop_clause) {
            kept.clear();
            armed = true;
        }
        c.swap(kept);
    }
    if (armed) {
        w.erase(std::remove_if(w.begin(), w.end(), [](const Cube &c) { return c.empty(); }), w.end());
        if (loopback >= 0) --loopback;
    }
}

class InitialResetWitnessBuilder : public PropertyWitnessBuilder {
public:
    explicit InitialResetWitnessBuilder(const Term_ *var) : var(var) {}
    bool operator()(ModelManager *, Property &p, Witness &w, int &loopback) override
    {
        // L is the reset variable itself, so an invariant clause R or x > 0 becomes x > 0.
        drop_reset_step(TheoryLit(var, false), p.status, w, loopback);
        return true;
    }

    const Term_ *var;
};

// The reset step of the functional form, with L the validity variable
// negated; a trace also loses the literals on the reset variable.
class FunctionalWitnessBuilder : public PropertyWitnessBuilder {
public:
    FunctionalWitnessBuilder(TheoryLit lit, const Term_ *reset) : lit(lit), reset(reset) {}
    bool operator()(ModelManager *, Property &p, Witness &w, int &loopback) override
    {
        drop_reset_step(lit, p.status, w, loopback);
        if (p.status != 0) return true;
        for (Cube &c : w) {
            c.erase(std::remove_if(c.begin(), c.end(), [&](const TheoryLit &l) { return l.atom() == reset; }),
                    c.end());
        }
        return true;
    }

    TheoryLit lit;
    const Term_ *reset;
};

// Maps the constants that named if-then-else terms (and the other encoded
// operators) back to those terms: the atom of every literal is replaced by
// its image, the polarity kept.
class TermIteWitnessBuilder : public PropertyWitnessBuilder {
public:
    explicit TermIteWitnessBuilder(TermManager *tm) : tm_(tm) {}
    bool operator()(ModelManager *, Property &, Witness &w, int &) override
    {
        hsh::HashMap<const Term_ *, const Term_ *> map;
        std::vector<bool> marks;
        for (RewriteStep *step : stack) {
            const Term_ *dst = step->dst();
            // Only steps that introduced a named constant are of use for translating back; the
            // others are skipped.
            if (!dst || dst->arity() != 0 || !tm_->is_constant(dst->symbol)) continue;
            // substitute works on a copy, so map keeps the named constants only. Images found so
            // far are applied to each source: if c1 names ite(a, x, y) and a later c2 names ite(b,
            // c1, z), then c2 maps to ite(b, ite(a, x, y), z), with c1 gone.
            hsh::HashMap<const Term_ *, const Term_ *> m = map;
            map[dst] = tm_->substitute(step->src(), m, marks, false);
        }
        if (map.empty()) return true;
        for (Cube &c : w) {
            for (TheoryLit &l : c) {
                hsh::HashMap<const Term_ *, const Term_ *> m = map;
                const Term_ *a = tm_->substitute(l.atom(), m, marks, false);
                l = TheoryLit(a, l.negated());
            }
        }
        return true;
    }

    // Filled by the encoder in remove_ites and read when a witness arrives, so it has to live as
    // long as the builder.
    RewriteStack stack;

private:
    TermManager *tm_;
};

} // namespace

void ModelManager::save_original()
{
    // The first call wins. Later rewritings start from an already changed model, and saving again
    // would replace the system as given; callers must therefore call this before they assign
    // init_, trans_ or a property.
    if (orig_init_) return;
    orig_init_ = init_;
    orig_trans_ = trans_;
    orig_props_.clear();
    for (const Property &p : properties_) orig_props_.push_back(p.formula);
}

const Term_ *ModelManager::checked_property(int prop_idx) const
{
    // Properties added after the snapshot have no entry in it, and without a snapshot the list is
    // empty; in both cases the present formula is the one to check.
    if (prop_idx >= 0 && static_cast<size_t>(prop_idx) < orig_props_.size()) return orig_props_[prop_idx];
    return properties_.at(prop_idx).formula;
}

void ModelManager::make_simple_property(int prop_idx)
{
    Property &prop = properties_.at(prop_idx);
    const Term_ *p = prop.formula;
    const Term_ *q = get_property_premise();
    if (q) {
        hsh::HashMap<const Term_ *, const Term_ *> m;
        // Setting the premise to false strips it from the property: from R or phi this leaves phi.
        // The variable then stands for phi alone, and the premise is put back around it below.
        m[q] = tm_->false_term;
        std::vector<bool> marks;
        p = tm_->substitute(p, m, marks, false);
    }
    if (is_statevar(p)) return;
    save_original();
    std::string name = tm_->make_unique_symbol(".prop" + std::to_string(prop_idx), tm_->bool_type)->name;
    const Term_ *P = new_state_var(tm_->bool_type, name);
    prop.formula = P;
    const Term_ *pn = next(p);
    // With a premise the initial state is the artificial one and init_ is left alone; the
    // transition relation defines the variable there as well.
    if (!q) init_ = tm_->make_and(init_, tm_->make_iff(P, p));
    else prop.formula = tm_->make_or(q, P);
    // The definition is stated for both ends of the step. With the current-state half alone the
    // variable would be free in the last state of a trace, where no further step constrains it.
    trans_ = tm_->make_and(trans_, tm_->make_and(tm_->make_iff(P, p), tm_->make_iff(next(P), pn)));
    functional_ = false;
    add_witness_builder(new SimplePropertyWitnessBuilder(tm_, P, p), true);
}

void ModelManager::add_initial_reset()
{
    unsigned f = extract_features(init_);
    // A purely Boolean initial formula is left as it is, and a model that already has a reset
    // variable does not get a second one.
    if (reset_var_ || f == 0 || f == FEAT_BOOL) return;
    save_original();
    std::string name = tm_->make_unique_symbol(".reset", tm_->bool_type)->name;
    const Term_ *R = new_state_var(tm_->bool_type, name);
    for (Property &p : properties_) p.formula = tm_->make_or(R, p.formula);
    const Term_ *init_next = next(init_);
    init_ = R;
    const Term_ *trans_params = tm_->true_term;
    // The shifted initial formula speaks of next states only, so without these equalities a
    // parameter could have one value in the reset state and another from the first real state on.
    for (const Term_ *p : params_) trans_params = tm_->make_and(trans_params, make_eq(p, next(p)));
    // R holds in the initial state only, as no step leads to a state with R. A step from R must
    // reach a state satisfying the old initial formula; any other step follows the old relation.
    // For x = 0 and x' = x + 1 the run is: reset with x arbitrary, then 0, 1, 2.
    trans_ = tm_->make_and(tm_->make_not(next(R)),
                           tm_->make_and(tm_->make_or(tm_->make_not(R), tm_->make_and(init_next, trans_params)),
                                         tm_->make_or(R, trans_)));
    functional_ = false;
    reset_var_ = R;
    add_witness_builder(new InitialResetWitnessBuilder(R), false);
}

void ModelManager::remove_ites()
{
    TermIteWitnessBuilder *builder = new TermIteWitnessBuilder(tm_);
    std::vector<const Term_ *> defs, added, trans_only;
    // The encoding works on local copies, and the model is assigned only after the encoder has
    // finished. If it throws, the builder is deleted and the formulas of the model are unchanged.
    const Term_ *init = init_, *trans = trans_;
    std::vector<const Term_ *> props;
    try {
        ConstraintEncoder::config cfg;
        cfg.constr_abstraction = true;
        cfg.ite_simplification = true;
        cfg.div_by_zero_uf = true;
        cfg.fp_to_bv_overflow_uf = true;
        ConstraintEncoder enc(tm_, cfg, &builder->stack);
        // The initial formula and the properties are encoded first, with their definitions
        // collected in defs. The constants known at this point belong to states; the first n
        // entries of added mark them off from those that the transition relation brings in
        // afterwards.
        init = enc.encode(init_, &defs);
        for (const Property &p : properties_) props.push_back(enc.encode(p.formula, &defs));
        for (const Term_ *a : enc.get_added_constants()) added.push_back(a);
        const size_t n = added.size();
        trans = enc(trans_);
        for (const Term_ *a : enc.get_added_constants()) {
            if (std::find(added.begin(), added.begin() + n, a) == added.begin() + n) trans_only.push_back(a);
        }
    } catch (...) {
        delete builder;
        throw;
    }
    // The constants of the transition relation alone are inputs of their
    // step (their definitions speak of both states of it), not state pairs
    // (see the header: as state pairs a liveness witness fails its check).
    for (const Term_ *a : trans_only) {
        add_input_var(a);
        internal_.insert(a);
    }
    // Without new constants there is nothing to translate back. If only the transition relation
    // produced some, the function still runs to its end, with an empty added list, so that the
    // builder gets registered.
    if (added.empty() && trans_only.empty()) delete builder;
    else save_original();
    init_ = init;
    trans_ = trans;
    for (size_t i = 0; i < props.size(); ++i) properties_[i].formula = props[i];
    if (added.empty() && trans_only.empty()) return;
    sortimpl::sort(added.data(), added.size(), term_lt);
    for (const Term_ *a : added) {
        const Term_ *an =
            tm_->make_constant(tm_->make_symbol(std::string(a->symbol->name) + ".next", a->symbol->get_output_type()));
        statevars_.push_back(a);
        nextstatevars_.push_back(an);
        statevar_set_.insert(a);
        nextstatevar_set_.insert(an);
        cur2next_[a] = an;
        next2cur_[an] = a;
        next_cache_[a] = an;
        cur_cache_[an] = a;
        internal_.insert(a);
        internal_.insert(an);
        ite_vars_.insert(a);
    }
    // The state pairs in ascending id of their current-state variables.
    std::vector<std::pair<const Term_ *, const Term_ *>> pairs;
    for (size_t i = 0; i < statevars_.size(); ++i) pairs.emplace_back(statevars_[i], nextstatevars_[i]);
    // Sorting pairs instead of the two vectors separately keeps each next-state variable at the
    // index of its current-state one.
    std::stable_sort(pairs.begin(), pairs.end(), [](const std::pair<const Term_ *, const Term_ *> &a,
                                                    const std::pair<const Term_ *, const Term_ *> &b) {
        return a.first->id < b.first->id;
    });
    for (size_t i = 0; i < pairs.size(); ++i) {
        statevars_[i] = pairs[i].first;
        nextstatevars_[i] = pairs[i].second;
    }
    sortimpl::sort(defs.data(), defs.size(), term_lt);
    defs.erase(std::unique(defs.begin(), defs.end()), defs.end());
    const Term_ *d = tm_->true_term;
    for (const Term_ *c : defs) d = tm_->make_and(d, c);
    // The definitions are over current states, so the transition relation enforces them at the
    // source of each step but not in the last state of a trace. The properties are weakened for
    // that state: if c names the absolute value of x, a state with x = 3 and c = -1 must not count
    // as violating c >= 0.
    init_ = tm_->make_and(init_, d);
    trans_ = tm_->make_and(trans_, d);
    for (Property &p : properties_) p.formula = tm_->make_or(tm_->make_not(d), p.formula);
    add_witness_builder(builder, true);
}

void ModelManager::make_functional()
{
    if (functional_) return;
    if (reset_var_) {
        // The functional form is already in place, although a later rewriting may have cleared
        // functional_. A reset variable without a validity premise comes from add_initial_reset,
        // and a second reset on top of it is refused.
        if (valid_premise_) return;
        throw error("initial reset detected, can't make functional");
    }
    const Term_ *C = tm_->true_term;
    std::vector<const Term_ *> vars = statevars_;
    for (const Term_ *x : vars) {
        if (std::find(params_.begin(), params_.end(), x) != params_.end()) continue;
        // Each state variable except the parameters gets an input that supplies its next value, so
        // the next state is determined by the present state and the inputs. Parameters keep their
        // value through trans_params instead.
        const Term_ *xi = aux_var(".input", x);
        internal_.insert(xi);
        add_input_var(xi);
        C = tm_->make_and(C, make_eq(next(x), xi));
    }
    sortimpl::sort(inputs_.data(), inputs_.size(), [](const Term_ *a, const Term_ *b) { return a->id < b->id; });
    const Term_ *init_next = next(init_);
    const Term_ *R = new_state_var(tm_->bool_type, tm_->make_unique_symbol(".reset", tm_->bool_type)->name);
    const Term_ *V = new_state_var(tm_->bool_type, tm_->make_unique_symbol(".valid", tm_->bool_type)->name);
    init_ = tm_->make_and(R, tm_->make_not(V));
    // Validity replaces the constraint: a step that breaks the old relation is allowed but makes V
    // false. From the reset state V' says whether the initial formula holds next; afterwards V'
    // needs V and a proper step. For x' = x + 1, going from 0 to 2 makes V false, and it stays
    // false from then on.
    const Term_ *o = tm_->make_and(tm_->make_or(tm_->make_not(R), init_next), tm_->make_or(R, tm_->make_and(V, trans_)));
    const Term_ *trans_params = tm_->true_term;
    for (const Term_ *p : params_) trans_params = tm_->make_and(trans_params, make_eq(p, next(p)));
    trans_ = tm_->make_and(
        tm_->make_and(tm_->make_and(tm_->make_not(next(R)), tm_->make_iff(next(V), o)), C), trans_params);
    features_ |= FEAT_FUNCTIONAL;
    functional_ = true;
    // States reached through a broken step satisfy the property by the premise, so only runs of
    // the old system can violate it.
    for (Property &p : properties_) p.formula = tm_->make_or(tm_->make_not(V), p.formula);
    reset_var_ = R;
    valid_premise_ = tm_->make_not(V);
    add_witness_builder(new FunctionalWitnessBuilder(TheoryLit(V, true), R), true);
}

// --- k-liveness and k-zeno set-up ---------------------------------------------------------------

void ModelManager::set_kzeno_time_var(const Term_ *v)
{
    if (!is_statevar(v)) throw error("time var should be a state variable");
    kzeno_time_var_ = v;
}

void ModelManager::set_kzeno_bound(int prop_idx, const Term_ *bound)
{
    if (prop_idx < 0 || static_cast<size_t>(prop_idx) >= properties_.size() ||
        static_cast<size_t>(prop_idx) >= klive_data_.size() || properties_[prop_idx].kind != Property::LIVENESS) {
        throw error("bad property index");
    }
    KLiveData &d = klive_data_[prop_idx];
    // setup_klive builds the bound into the transition relation, so a change after that would have
    // no effect on the formulas.
    if (d.initialized) throw error("property already initialized, can't set kzeno bound");
    d.bound = bound;
}

ModelManager::KLiveData ModelManager::get_klive_data(int prop_idx) const
{
    if (prop_idx < 0 || static_cast<size_t>(prop_idx) >= klive_data_.size()) return KLiveData();
    return klive_data_[prop_idx];
}

void ModelManager::set_klive_data(int prop_idx, const KLiveData &d)
{
    if (prop_idx < 0) throw error("invalid klive property index");
    // Grows the table as needed; the records skipped over are default ones. get_klive_data
    // likewise answers an index outside the table with a default record and does not throw.
    if (static_cast<size_t>(prop_idx) >= klive_data_.size()) klive_data_.resize(prop_idx + 1);
    klive_data_[prop_idx] = d;
}

// k-liveness counts the steps at which the signal holds: K starts at 0 and
// grows by one at each such step, so "K <= k" for every reachable state
// means the signal holds at most k times on any path. Without k-zeno the
// signal is the negated property. With k-zeno it is the save variable W,
// which may be true only where the property is false and the time T has
// moved past the saved copy C by more than the bound; the copies of T and
// of the bound's variables are then saved again from the next state.
void ModelManager::setup_klive(int prop_idx, bool kzeno, bool fixed_bound)
{
    if (prop_idx < 0 || static_cast<size_t>(prop_idx) >= klive_data_.size()) {
        throw error("invalid klive property index");
    }
    KLiveData &d = klive_data_[prop_idx];
    if (kzeno && !d.bound) throw error("no kzeno bound for the property");
    if (d.initialized) throw error("klive data already initialized for property");
    const Term_ *formula = properties_[prop_idx].formula;
    // The formula's id goes into the variable names so that the copies and counters of different
    // properties can be told apart.
    std::string id = std::to_string(formula->id);
    const Term_ *signal = tm_->make_not(formula);
    KLiveData rec;
    if (kzeno) {
        const Term_ *T = kzeno_time_var_;
        if (!T) throw error("no kzeno time var");
        const Term_ *B = d.bound;
        const Term_ *C = new_state_var(T->symbol->get_output_type(), ".{kz-T}" + id);
        const Term_ *F = nullptr, *G = nullptr;
        // Without a fixed bound there are two more state variables: G stands for the bound in the
        // comparison below, and F, while it holds, freezes the saved copies.
        if (!fixed_bound) {
            F = new_state_var(tm_->bool_type, ".{kz-T-set}" + id);
            G = new_state_var(C->symbol->get_output_type(), ".{kz-B}" + id);
        }
        std::vector<const Term_ *> bvars;
        collect_vars(B, bvars);
        for (const Term_ *v : bvars) {
            if (!is_statevar(v)) throw error("non-state var found in kzeno bound");
            // The copies are compared with make_equal, which is for the other sorts; see make_eq
            // for the Boolean case.
            if (v->symbol->get_output_type() == tm_->bool_type) throw error("Boolean var found in kzeno bound");
        }
        // A says that the copies equal the present values, S that the copies do not change over
        // the step. They constrain nothing until they are built into the transition relation
        // below.
        const Term_ *A = tm_->make_equal(T, C);
        const Term_ *S = tm_->make_equal(C, next(C));
        std::vector<const Term_ *> copies;
        for (const Term_ *v : bvars) {
            const Term_ *cv = new_state_var(v->symbol->get_output_type(), std::string(".{kz-") + v->symbol->name + "}" + id);
            copies.push_back(cv);
            A = tm_->make_and(A, tm_->make_equal(v, cv));
            S = tm_->make_and(S, tm_->make_equal(cv, next(cv)));
        }
        // Rewritten over the copies, the bound keeps the value it had at the last save even if its
        // variables have changed since.
        if (!bvars.empty()) B = tm_->substitute(B, bvars, copies);
        if (F) trans_ = tm_->make_and(trans_, tm_->make_or(tm_->make_not(F), S));
        // The comparison is strict: with C = 1 and a bound of 2, T = 3 is not enough but T = 3.5
        // is.
        const Term_ *X = tm_->make_and(
            signal, tm_->make_not(tm_->make_leq(T, tm_->make_plus(C, G ? G : B))));
        const Term_ *W = new_state_var("sv");
        const Term_ *Wn = next(W);
        // W starts false, so the initial state does not count as a save.
        init_ = tm_->make_and(init_, tm_->make_not(W));
        // Built inside out, the last operand first: the order of creation
        // fixes the terms' ids, and with them the solver's choices.
        const Term_ *saved = tm_->make_and(X, next(A));
        const Term_ *when_saved = tm_->make_or(tm_->make_not(Wn), saved);
        // Each step either sets W or keeps the copies. Setting W requires X in the present state
        // and copies that match the originals in the next one. With C = 0, a bound of 2 and T = 3
        // where the property is false, W' may become true, and then C' = T'.
        trans_ = tm_->make_and(trans_, tm_->make_and(tm_->make_or(Wn, S), when_saved));
        signal = W;
        rec.time_copy = C;
        rec.bound_copy = G;
        rec.bound = B;
        rec.save_var = W;
        rec.time_set = F ? F : S;
    }
    // The counter takes integer values only; as an integer it keeps the
    // engines' point predecessors (and with them their lemmas) integral:
    // as a real counter the k-zeno refinement proof of a clock's square
    // (e2e hybrid_square_clock) no longer ends.
    const Term_ *K = new_state_var(tm_->int_type, ".{kz-K}" + id);
    const Term_ *Kn = next(K);
    init_ = tm_->make_and(init_, tm_->make_equal(K, tm_->make_number(0)));
    const Term_ *stays = tm_->make_or(signal, tm_->make_equal(Kn, K));
    const Term_ *counts = tm_->make_equal(Kn, tm_->make_plus(K, tm_->make_number(1)));
    // The two clauses fix the next counter value in both cases. If the signal holds at steps 0 and
    // 2 but not at step 1, K takes the values 0, 1, 1, 2.
    trans_ = tm_->make_and(trans_, tm_->make_and(tm_->make_or(tm_->make_not(signal), counts), stays));
    rec.counter = K;
    rec.initialized = true;
    // Stored as a whole at the end, so a record marked initialized has its counter. With k-zeno,
    // its bound is the one over the copies and no longer the one given to set_kzeno_bound.
    d = rec;
}

std::string ModelManager::stats_str() const
{
    std::ostringstream s;
    s << "statevars = " << statevars_.size() << "\ninputs = " << inputs_.size() << "\ntheories = ";
    if (boolean_model_) {
        s << "bool";
    } else {
        static const struct {
            unsigned bit;
            const char *name;
        } theories[] = {{FEAT_UF, "uf "},  {FEAT_ARITH, "la "},     {FEAT_BV, "bv "},           {FEAT_FP, "fp "},
                        {FEAT_ARRAY, "arr "}, {FEAT_NONLINEAR, "na "}, {FEAT_TRANSCENDENTAL, "tran "}};
        for (const auto &t : theories) {
            if (features_ & t.bit) s << t.name;
        }
    }
    NodeCounter cb;
    // Before init there is no transition relation, and the size is then reported as 0.
    if (trans_) {
        TermVisitor<NodeCounter> v(&cb);
        v.visit(trans_, true);
    }
    s << "\ntrans size = " << cb.count;
    return s.str();
}

bool ModelManager::dump_smt2(const std::string &path)
{
    std::ofstream file;
    std::ostream *out = &std::cout;
    if (path != "-") {
        file.open(path, std::ios::out | std::ios::trunc);
        if (!file) return false;
        out = &file;
    }
    SmtLib2TermPrinter::Annotations ann;
    std::vector<const Term_ *> terms;
    auto add = [&](const Term_ *t, const std::string &key, const std::string &value) {
        // A term with several roles is listed once but collects all its annotations, for example a
        // Boolean state variable that is also the property.
        if (ann.find(t) == ann.end()) terms.push_back(t);
        ann[t].emplace_back(key, value);
    };
    // The printer gets a pointer to ann, which is filled only afterwards; all annotations have to
    // be entered before print_terms runs.
    SmtLib2TermPrinter printer(tm_, nullptr, "", "", true, &ann);
    add(init_, "init", "true");
    add(trans_, "trans", "true");
    // Only the property at index 0 is written, along with the initial formula, the transition
    // relation and the state variables with their next-state names.
    if (!properties_.empty()) add(properties_[0].formula, "invar-property", "0");
    for (const Term_ *x : statevars_) add(x, "next", printer.to_smtlib(next_var(x)->symbol));
    printer.print_terms(*out, terms);
    out->flush();
    return true;
}

} // namespace trux::ic3

namespace trux::ic3 {

// Throws at the first variable of a kind that is not allowed and changes nothing, so the functions
// that extend the model call it first. A variable of no known kind is refused whatever the flags
// say.
void ModelManager::check_good(const Term_ *t, bool allow_state, bool allow_inputs, bool allow_next)
{
    std::vector<const Term_ *> vars;
    collect_vars(t, vars);
    for (const Term_ *v : vars) {
        if (is_inputvar(v) || is_statevar(v)) {
            if (is_inputvar(v) && !allow_inputs) throw error("formula can't contain inputs");
            if (is_statevar(v) && !allow_state) throw error("formula can't contain state vars");
        } else if (!is_nextstatevar(v)) {
            throw error("unknown variable " + v->to_shallow_str() + " in formula");
        } else if (!allow_next) {
            throw error("formula can't contain nexts");
        }
    }
}

void ModelManager::add_step_constraint(const Term_ *t, int k)
{
    check_good(t, true, false, false);
    // One constraint is kept per step: a second one for the same k replaces the first. max_step_
    // is the largest k given so far.
    step_constraints_[k] = t;
    if (k > max_step_) max_step_ = k;
}

namespace {
class UfCollector : public TermVisitorCallback {
public:
    UfCollector(TermManager *tm, std::vector<const Term_ *> *out) : tm_(tm), out_(out) {}
    int visit(const Term_ *t, bool preorder) override
    {
        // Only applications with arguments are collected; a constant is not listed even if its
        // symbol were uninterpreted.
        if (preorder && t->arity() > 0 && tm_->is_uninterpreted_function(t->symbol)) out_->push_back(t);
        return DESCEND;
    }

private:
    TermManager *tm_;
    std::vector<const Term_ *> *out_;
};

void sort_by_id(std::vector<const Term_ *> &out)
{
    sortimpl::sort(out.data(), out.size(), [](const Term_ *a, const Term_ *b) { return a->id < b->id; });
}
} // namespace

void ModelManager::collect_ufs(const Term_ *t, std::vector<const Term_ *> &out)
{
    UfCollector cb(tm_, &out);
    TermVisitor<UfCollector> v(&cb, &tm_->scratch_flags);
    v.visit(t, true);
}

void ModelManager::get_init_uninterpreted_functions(std::vector<const Term_ *> &out)
{
    // Appends to what the caller already has and then sorts the whole vector, so earlier entries
    // may move; duplicates between them and the new ones remain.
    collect_ufs(init_, out);
    sort_by_id(out);
}

void ModelManager::get_trans_uninterpreted_functions(std::vector<const Term_ *> &out, bool with_properties)
{
    // Each walk lists an application once; one shared by the transition
    // relation and a property (or by two properties) is listed once too.
    std::vector<const Term_ *> found;
    collect_ufs(trans_, found);
    if (with_properties) {
        for (const Property &p : properties_) collect_ufs(p.formula, found);
    }
    sort_by_id(found);
    // std::unique removes neighbours only, which is why the list is sorted by id first. Entries
    // that out held before the call are not compared with the new ones.
    found.erase(std::unique(found.begin(), found.end()), found.end());
    out.insert(out.end(), found.begin(), found.end());
    sort_by_id(out);
}

} // namespace trux::ic3
