// Constraint encoder driver: registration of the operator encoders, the
// encoding walk, and the constr abstraction with its rewrite records.
#include "smt/preprocessing/constraintencoder.h"

#include "smt/itp/atomclassifier.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/terminationtest.h"

#include <string>

namespace trux {

namespace {

// The record of one replacement made by the constraint encoder.
class ConstrElimRewriteStep : public RewriteStep {
public:
    ConstrElimRewriteStep(const Term_ *s, const Term_ *d) : src_(s), dst_(d) {}
    void undo() override {}
    const Term_ *src() const override { return src_; }
    const Term_ *dst() const override { return dst_; }
    RewriteStep *new_copy() const override { return new ConstrElimRewriteStep(src_, dst_); }
    void destroy() override { delete this; }
    bool is_adhoc() const override { return false; }

private:
    const Term_ *src_;
    const Term_ *dst_;
};

} // namespace

ConstraintEncoder::chain_enc::~chain_enc()
{
    for (enc_fun *e : encoders) delete e;
}

bool ConstraintEncoder::chain_enc::operator()(TermManager *mgr, const Term_ *t, const Term_ *&out,
                                              TermList &cs, TermSet &added)
{
    bool answer = false;
    const Term_ *cur = t;
    for (enc_fun *e : encoders) {
        out = nullptr;
        bool ok = (*e)(mgr, cur, out, cs, added);
        if (out) cur = out;
        answer = answer || ok;
        if (answer && !apply_all) return answer;
    }
    return answer;
}

ConstraintEncoder::ConstraintEncoder(TermManager *m, const config &c, RewriteStack *stack)
    : mgr(m), cfg(c), rewrite_stack(stack), termination_test(nullptr), ite_encoder(nullptr),
      classifier(nullptr), visitor(this, &m->scratch_flags)
{
    ite_encoder = new TermIteEncoder(mgr, cfg.ite_minimization, cfg.ite_minimization_call_limit,
                                     cfg.ite_simplification);
    install(ite_encoder);
    install(new IntModCongrEncoder());
    install(new FloorEncoder());
    if (cfg.times_zero_line) {
        chain_enc *chain = new chain_enc(SymbolTag::TIMES, false);
        chain->encoders.push_back(new TimesIteEncoder());
        chain->encoders.push_back(new TimesZeroLineEncoder());
        install(chain);
    } else {
        install(new TimesIteEncoder());
    }
    install(new DivideEncoder(cfg.div_by_zero_uf));
    if (!cfg.div_by_zero_uf) install(new RemainderByZeroEncoder());
    install(new IntToBvEncoder());
    install(new IntFromBvEncoder(SymbolTag::INT_FROM_UBV));
    install(new IntFromBvEncoder(SymbolTag::INT_FROM_SBV));
    install(new LogEncoder());
    if (cfg.fp_to_bv_overflow_uf) {
        install(new FpToBvEncoder(SymbolTag::FP_TO_SBV));
        install(new FpToBvEncoder(SymbolTag::FP_TO_UBV));
    }
    if (cfg.bv_div_by_zero_uf) {
        for (SymbolTag::tag t : {SymbolTag::BV_UDIV, SymbolTag::BV_SDIV, SymbolTag::BV_UREM, SymbolTag::BV_SREM}) {
            install(new BvDivEncoder(t));
        }
    }
    if (cfg.fp_minmax_zero_uf) {
        install(new FpMinMaxEncoder(SymbolTag::FP_MIN));
        install(new FpMinMaxEncoder(SymbolTag::FP_MAX));
    }
    install(new PowEncoder());
    install(new ASinEncoder());
}

ConstraintEncoder::~ConstraintEncoder()
{
    for (auto &kv : encoders) delete kv.second;
}

void ConstraintEncoder::install(enc_fun *e)
{
    enc_fun *&slot = encoders[static_cast<int>(e->get_tag())];
    delete slot;
    slot = e;
}

void ConstraintEncoder::set_termination_test(const TerminationTest *t)
{
    termination_test = t;
    ite_encoder->set_termination_test(t);
}

void ConstraintEncoder::reset(RewriteStack *stack)
{
    ite_encoder = new TermIteEncoder(mgr, cfg.ite_minimization, cfg.ite_minimization_call_limit,
                                     cfg.ite_simplification);
    install(ite_encoder);
    results.clear();
    own_marks.clear();
    added_constants.clear();
    constraints.clear();
    defining.clear();
    abstracted.clear();
    rewrite_stack = stack;
}

int ConstraintEncoder::visit(const Term_ *t, bool preorder)
{
    if (!preorder) return DESCEND;
    auto it = encoders.find(static_cast<int>(mgr->get_tag(t->symbol)));
    if (it == encoders.end()) return DESCEND;
    if (overrides_poll(termination_test)) (*termination_test)();
    const Term_ *out = nullptr;
    defining.resize(constraints.size(), false);
    bool ok = (*it->second)(mgr, t, out, constraints, added_constants);
    defining.resize(constraints.size(), out != nullptr);
    if (ok && cfg.constr_abstraction) abstracted.push_back(t);
    if (out) {
        results[t] = out;
        if (rewrite_stack) rewrite_stack->push_rewrite(ConstrElimRewriteStep(t, out));
    }
    return DESCEND;
}

const Term_ *ConstraintEncoder::make_constr_const(const Term_ *t)
{
    std::string name = ".constr" + std::to_string(t->id);
    if (classifier) name += "@" + std::to_string(classifier->cur_group);
    const Term_ *k = mgr->make_constant(mgr->make_symbol(name, t->symbol->get_output_type()));
    added_constants.insert(k);
    return k;
}

// Replaces the abstracted terms by their constr constants in f and in the
// entries of extra from position from on.
const Term_ *ConstraintEncoder::abstract(const Term_ *f, TermList *extra, size_t from)
{
    hsh::HashMap<const Term_ *, const Term_ *> map;
    for (const Term_ *s : abstracted) {
        const Term_ *k = make_constr_const(s);
        map[s] = k;
        if (rewrite_stack) rewrite_stack->push_rewrite(ConstrElimRewriteStep(s, k));
    }
    if (map.empty()) return f;
    const Term_ *r = mgr->substitute(f, map, mgr->scratch_flags, false);
    if (extra) {
        for (size_t i = from; i < extra->size(); ++i) {
            (*extra)[i] = mgr->substitute((*extra)[i], map, mgr->scratch_flags, false);
        }
    }
    return r;
}

// A replaced term (a conversion that becomes a function application) may
// occur in the constraints of other encoders, the if-then-else definitions
// above it among them: they are made of the terms as written, and must speak
// of the replacement as the formula does, else the rebuilt if-then-else in
// the formula is a term that nothing defines (y >= to_fp_unsigned(ite(y < 7.0,
// fp.to_sbv 4 RTP y, #b0000)) with 0 < y < 0.5 was answered sat).
const Term_ *ConstraintEncoder::replace_results(const Term_ *f)
{
    if (results.empty()) return f;
    subst_map_.clear();
    for (auto &kv : results) subst_map_[kv.first] = kv.second;
    f = mgr->substitute(f, subst_map_, mgr->scratch_flags, false);
    for (size_t i = 0; i < constraints.size(); ++i)
        if (i >= defining.size() || !defining[i])
            constraints[i] = mgr->substitute(constraints[i], subst_map_, mgr->scratch_flags, false);
    return f;
}

const Term_ *ConstraintEncoder::operator()(const Term_ *t)
{
    const Term_ *f = ite_encoder->simplify(t);
    results.clear();
    constraints.clear();
    defining.clear();
    abstracted.clear();
    visitor.visit(f, true);
    f = replace_results(f);
    for (const Term_ *c : constraints) f = mgr->make_and(f, c);
    constraints.clear();
    if (!cfg.constr_abstraction) return f;
    return abstract(f, nullptr, 0);
}

const Term_ *ConstraintEncoder::encode(const Term_ *t, TermList *out)
{
    const Term_ *f = ite_encoder->simplify(t);
    results.clear();
    constraints.clear();
    defining.clear();
    abstracted.clear();
    TermVisitor<ConstraintEncoder> walker(this, &own_marks);
    walker.visit(f, true);
    // The replacements reach the returned term as they reach a formula given
    // to operator(): an assumed atom over an out-of-range conversion must
    // speak of the function application that the asserted one speaks of
    // (with y = 100.0 and fp.to_sbv 4 RTZ y = #x3 asserted, assuming that
    // same atom was answered unsat).
    f = replace_results(f);
    // Without a vector the constraints are not collected (the caller has
    // them from an earlier call over the same operators).
    size_t n = out ? out->size() : 0;
    if (out) out->insert(out->end(), constraints.begin(), constraints.end());
    constraints.clear();
    if (cfg.constr_abstraction) f = abstract(f, out, n);
    return f;
}

} // namespace trux
