// Bad parameter regions from counterexamples: one model of the
// counterexample formula, its atom cube, and the exact projection of that
// cube onto the parameters (or the parameters' point when the projection
// is not exact).
#include "ic3smt/paramregion.h"

#include "ic3smt/modelmanager.h"
#include "ic3smt/optionsmanager.h"
#include "ic3smt/unroller.h"
#include "smt/api/environment.h"
#include "smt/existelim/fmelim.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"

#include <algorithm>

namespace trux::ic3 {

namespace {

bool is_connective(const TermManager *tm, const Term_ *t)
{
    switch (tm->get_tag(t->symbol)) {
    case SymbolTag::AND:
    case SymbolTag::OR:
    case SymbolTag::NOT:
    case SymbolTag::IFF:
        return true;
    default:
        return false;
    }
}

bool is_var(const TermManager *tm, const Term_ *t) { return tm->is_constant(t->symbol) && !tm->is_number(t->symbol); }

// The atoms of the Boolean structure of f, each once, in first-visit order.
void collect_atoms(const TermManager *tm, const Term_ *f, std::vector<const Term_ *> &atoms)
{
    hsh::HashSet<const Term_ *> seen;
    std::vector<const Term_ *> stack{f};
    while (!stack.empty()) {
        const Term_ *t = stack.back();
        stack.pop_back();
        if (!seen.insert(t).second) continue;
        if (!is_connective(tm, t)) {
            if (t != tm->true_term && t != tm->false_term) atoms.push_back(t);
            continue;
        }
        for (uint64_t i = t->arity(); i-- > 0;) stack.push_back(t->children[i]);
    }
}

// The variables of t, each once.
void collect_vars(const TermManager *tm, const Term_ *t, hsh::HashSet<const Term_ *> &out)
{
    hsh::HashSet<const Term_ *> seen;
    std::vector<const Term_ *> stack{t};
    while (!stack.empty()) {
        const Term_ *u = stack.back();
        stack.pop_back();
        if (!seen.insert(u).second) continue;
        if (is_var(tm, u)) out.insert(u);
        for (uint64_t i = 0; i < u->arity(); ++i) stack.push_back(u->children[i]);
    }
}

bool only_kept(const TermManager *tm, const Term_ *t, const hsh::HashSet<const Term_ *> &keep)
{
    hsh::HashSet<const Term_ *> vars;
    collect_vars(tm, t, vars);
    for (const Term_ *v : vars) {
        if (!keep.count(v)) return false;
    }
    return true;
}

} // namespace

const Term_ *project_one_model(TermManager *tm, const Term_ *phi, const std::vector<const Term_ *> &keep,
                               bool monotonic, const Configuration *base)
{
    Configuration config(base ? *base : Configuration());
    config.model_generation = true;
    config.preprocessor.toplevel_propagation = false;
    Environment env(&config, tm, false);
    env.assert_formula(phi);
    int r = env.check();
    if (r == 0) return nullptr;
    if (r != 1) throw Exception("parameter region: the counterexample formula was not decided");

    hsh::HashSet<const Term_ *> keepset;
    for (const Term_ *k : keep) keepset.insert(k);

    // The value of a kept constant as a literal or an equality (null when
    // the model leaves it free).
    auto point_literal = [&](const Term_ *k) -> const Term_ * {
        const Term_ *v = env.get_model_value(k);
        if (!v) return nullptr;
        if (k->symbol->get_output_type() == tm->bool_type) {
            if (v == tm->true_term) return k;
            if (v == tm->false_term) return tm->make_not(k);
            return nullptr;
        }
        return tm->make_equal(k, v);
    };

    if (monotonic) {
        // Every valuation that fails at least the parameters this one
        // fails is bad as well.
        hsh::HashSet<const Term_ *> vars;
        collect_vars(tm, phi, vars);
        const Term_ *region = tm->true_term;
        for (const Term_ *k : keep) {
            if (!vars.count(k)) continue;  // free: true is as good
            if (env.get_model_value(k) == tm->false_term) region = tm->make_and(region, tm->make_not(k));
        }
        return region;
    }

    std::vector<const Term_ *> atoms;
    collect_atoms(tm, phi, atoms);
    existelim::ValueMap values;
    auto number_value = [&](const Term_ *t, QNumber &q) {
        const Term_ *v = env.get_model_value(t);
        return v && tm->is_number(v->symbol, &q);
    };
    const Term_ *kept = tm->true_term;
    std::vector<existelim::LinCons> cons;
    hsh::HashSet<const Term_ *> elim_set;
    std::vector<const Term_ *> elim;
    bool exact = true;
    for (const Term_ *a : atoms) {
        // The atom's truth in the model: arithmetic atoms by their linear
        // form over the model's values, the others from the model.
        existelim::LinCons c;
        bool linear = tm->get_tag(a->symbol) != SymbolTag::IFF && existelim::literal_constraint(tm, a, false, c);
        bool value;
        if (linear) {
            bool ok = true;
            for (const auto &vc : c.coeffs) {
                QNumber q;
                if (!values.count(vc.first)) {
                    if (!number_value(vc.first, q)) {
                        ok = false;
                        break;
                    }
                    values[vc.first] = q;
                }
            }
            if (!ok) {
                exact = false;
                break;
            }
            value = c.holds(values);
        } else {
            const Term_ *v = env.get_model_value(a);
            if (v != tm->true_term && v != tm->false_term) {
                exact = false;
                break;
            }
            value = v == tm->true_term;
        }
        if (only_kept(tm, a, keepset)) {
            kept = tm->make_and(kept, value ? a : tm->make_not(a));
            continue;
        }
        if (is_var(tm, a)) continue;  // a Boolean state variable: free
        existelim::LinCons lit;
        if (!linear || !existelim::literal_constraint(tm, a, !value, lit)) {
            exact = false;
            break;
        }
        for (const auto &vc : lit.coeffs) {
            const Term_ *x = vc.first;
            if (only_kept(tm, x, keepset)) continue;
            // Only real state terms are eliminated exactly.
            if (!is_var(tm, x) || x->symbol->get_output_type() != tm->real_type) {
                exact = false;
                break;
            }
            if (elim_set.insert(x).second) elim.push_back(x);
        }
        if (!exact) break;
        cons.push_back(std::move(lit));
    }
    if (exact) {
        std::sort(elim.begin(), elim.end(), [](const Term_ *a, const Term_ *b) { return a->id < b->id; });
        existelim::project(cons, elim, nullptr);
        const Term_ *region = kept;
        for (const existelim::LinCons &c : cons) region = tm->make_and(region, existelim::constraint_term(tm, c));
        if (only_kept(tm, region, keepset)) return region;
    }
    const Term_ *region = tm->true_term;
    for (const Term_ *k : keep) {
        const Term_ *l = point_literal(k);
        if (l) region = tm->make_and(region, l);
    }
    return region;
}

ParamRegionExtractor::ParamRegionExtractor(ModelManager *model, OptionsManager *opts)
    : model_(model), opts_(opts), tm_(model->term_manager()), unroller_(new Unroller(model)),
      good_region_(model->term_manager()->true_term), monotonic_(opts->ic3param.param_monotonic)
{
}

ParamRegionExtractor::~ParamRegionExtractor() = default;

void ParamRegionExtractor::initialize(const Term_ *property, const std::vector<const Term_ *> &params)
{
    property_ = property;
    params_ = params;
    bool_params_ = true;
    for (const Term_ *p : params_) {
        if (p->symbol->get_output_type() != tm_->bool_type) {
            bool_params_ = false;
            if (monotonic_) throw Exception("non-Boolean parameters incompatible with monotonic option");
            break;
        }
    }
}

void ParamRegionExtractor::restrict_region(const Term_ *c) { good_region_ = tm_->make_and(good_region_, c); }

const Term_ *ParamRegionExtractor::cube2term(const Cube &c) const
{
    const Term_ *f = tm_->true_term;
    for (const TheoryLit &l : c) f = tm_->make_and(f, lit_to_term(tm_, l));
    return f;
}

const Term_ *ParamRegionExtractor::extract_region(const Witness &trace, bool use_cube)
{
    if (trace.empty()) throw Exception("parameter region of an empty trace. This should not happen");
    const Term_ *bad;
    if (use_cube) {
        // Every state of the first cube reaches the bad states.
        const Term_ *f = tm_->make_and(tm_->make_and(model_->init(), good_region_), cube2term(trace[0]));
        bad = project_one_model(tm_, f, params_, monotonic_, &opts_->parvendopts(OptionsManager::QELIM).config);
    } else {
        // The whole trace unrolled from an initial state to a bad one.
        int n = static_cast<int>(trace.size());
        const Term_ *f = unroller_->at_time(tm_->make_and(model_->init(), good_region_), 0);
        for (int i = 0; i < n; ++i) {
            if (i > 0) f = tm_->make_and(f, unroller_->at_time(model_->trans(), i - 1));
            f = tm_->make_and(f, unroller_->at_time(cube2term(trace[i]), i));
        }
        const Term_ *target = unroller_->at_time(tm_->make_not(property_), n - 1);
        f = tm_->make_and(f, target);
        std::vector<const Term_ *> keep;
        for (const Term_ *p : params_) keep.push_back(unroller_->at_time(p, 0));
        bad = project_one_model(tm_, f, keep, monotonic_, &opts_->parvendopts(OptionsManager::QELIM).config);
        if (bad) bad = unroller_->untime(bad);
    }
    if (!bad) return nullptr;
    const Term_ *c = tm_->make_not(bad);
    good_region_ = tm_->make_and(good_region_, c);
    return c;
}

} // namespace trux::ic3
