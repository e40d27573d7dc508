// Integer-based interpolation of bit-vector lemmas.
#include "smt/bv/bvliainterpolator.h"

#include "smt/api/environment.h"
#include "smt/bv/bvinterpolator.h"
#include "smt/bv/bvliaencoder.h"
#include "smt/itp/atomclassifier.h"
#include "smt/terms/termaig.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"

#include <sstream>

namespace trux {
namespace bv {
namespace lazy {

namespace {
void symbols_of(const TermManager &m, const Term_ *t, std::set<const Symbol *> &out)
{
    std::vector<const Term_ *> st{t};
    std::set<const Term_ *> seen;
    while (!st.empty()) {
        const Term_ *u = st.back();
        st.pop_back();
        if (!seen.insert(u).second) continue;
        if (!m.is_interpreted(u->symbol)) out.insert(u->symbol);
        for (uint64_t i = 0; i < u->arity(); ++i) st.push_back(u->children[i]);
    }
}

bool subset(const std::set<const Symbol *> &a, const std::set<const Symbol *> &b)
{
    for (const Symbol *s : a)
        if (!b.count(s)) return false;
    return true;
}
} // namespace

LiaInterpolator::LiaInterpolator(TermManager *m) : mgr(m) {}

LiaInterpolator::~LiaInterpolator()
{
    encoder.reset();
    lia.reset();
}

void LiaInterpolator::init(itp::TheoryAtomClassifier *c, const std::vector<TheoryLit> &lits)
{
    const Term_ *a = mgr->true_term, *b = mgr->true_term;
    for (const TheoryLit &l : lits) {
        const Term_ *t = l.negated() ? mgr->make_not(l.atom()) : l.atom();
        if (literal_is_of_B(mgr, c, l))
            b = mgr->make_and(b, t);
        else
            a = mgr->make_and(a, t);
    }
    init(a, b);
}

void LiaInterpolator::init(const Term_ *a, const Term_ *b)
{
    encoder.reset();
    lia.reset();
    ready = nullptr;
    syms_a.clear();
    syms_b.clear();
    symbols_of(*mgr, a, syms_a);
    symbols_of(*mgr, b, syms_b);
    if (a == mgr->true_term) ready = mgr->true_term;
    else if (b == mgr->true_term) ready = mgr->false_term;
    else if (subset(syms_a, syms_b)) ready = a;
    else if (subset(syms_b, syms_a)) ready = mgr->make_not(b);
    if (ready) return;
    A = a;
    B = b;
    Configuration cfg;
    cfg.proof_generation = true;
    cfg.interpolation = true;
    cfg.model_generation = false;
    cfg.preprocessor.toplevel_propagation = false;
    cfg.theory.la.interpolation_laz_use_floor = true;
    cfg.theory.bv.enabled = false;
    cfg.theory.arr.enabled = false;
    lia.reset(new Environment(&cfg, false));
    encoder.reset(new BvLiaEncoder(mgr, lia->get_term_manager()));
    encode_into_lia();
    TermManager &d = *lia->get_term_manager();
    if (enc_a == d.true_term) ready = mgr->true_term;
    else if (enc_b == d.true_term) ready = mgr->false_term;
}

bool LiaInterpolator::common(const Term_ *t)
{
    std::set<const Symbol *> s;
    symbols_of(*mgr, t, s);
    return !s.empty() && subset(s, syms_a) && subset(s, syms_b);
}

void LiaInterpolator::encode_into_lia()
{
    TermManager &d = *lia->get_term_manager();
    enc_a = (*encoder)(A).first;
    // A compound term over shared symbols gets one integer name, equal to
    // its encoding on each side, so that the interpolant may mention it.
    std::vector<std::pair<const Term_ *, const Term_ *>> names;
    for (auto &[k, v] : encoder->cache()) {
        if (k->arity() == 0 || !encoder->get_width(k) || !common(k)) continue;
        const Term_ *c = d.make_constant(d.make_unique_symbol(".shared", d.int_type));
        names.push_back({k, c});
        enc_a = d.make_and(enc_a, d.make_equal(c, v));
    }
    encoder->clear_nonconst_cache();
    enc_b = (*encoder)(B).first;
    for (auto &[k, c] : names) {
        auto it = encoder->cache().find(k);
        if (it != encoder->cache().end()) enc_b = d.make_and(enc_b, d.make_equal(c, it->second));
        encoder->set_back(c, k);
    }
}

const Term_ *LiaInterpolator::make_bv_interpolant(const Term_ *li) { return encoder->make_bv(li, true); }

const Term_ *LiaInterpolator::get_interpolant()
{
    last_failure = 0;
    last_ready = ready != nullptr;
    if (ready) return ready;
    const Term_ *li = nullptr;
    try {
        int ga = lia->new_interpolation_group(), gb = lia->new_interpolation_group();
        lia->set_interpolation_group(ga);
        lia->assert_formula(enc_a);
        lia->set_interpolation_group(gb);
        lia->assert_formula(enc_b);
        int r = lia->check();
        if (r != 0) {
            last_failure = 1;
            return nullptr;
        }
        li = lia->get_interpolant({ga});
    } catch (const Exception &e) {
        last_error = e.what();
        last_failure = 2;
        return nullptr;
    }
    const Term_ *I = make_bv_interpolant(li);
    if (!I) {
        // No translation word by word: with integer semantics, if any.
        I = encoder->make_bv_wide(li);
        if (!I) {
            last_failure = 3;
            return nullptr;
        }
    }
    TermAigSimplifier simp(mgr);
    I = simp(I);
    if (check_bv_interpolant(I)) return I;
    // The integer interpolant may hold only thanks to the ranges of the
    // values (a sum that would wrap, a value below 0): translated again
    // with integer semantics in wider words.
    if (const Term_ *W = encoder->make_bv_wide(li)) {
        W = simp(W);
        if (check_bv_interpolant(W)) return W;
    }
    last_failure = 4;
    return nullptr;
}

bool LiaInterpolator::check_bv_interpolant(const Term_ *I)
{
    Configuration cfg;
    cfg.theory.la.enabled = false;
    cfg.theory.arr.enabled = false;
    cfg.model_generation = false;
    cfg.preprocessor.simplification = mgr->simplification_enabled ? 3 : 0;
    cfg.preprocessor.free_input_propagation = true;
    Environment env(&cfg, mgr, false);
    env.assert_formula(mgr->make_or(mgr->make_and(A, mgr->make_not(I)), mgr->make_and(B, I)));
    return env.check() == 0;
}

} // namespace lazy
} // namespace bv
} // namespace trux
