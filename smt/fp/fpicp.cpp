#include "smt/fp/fpicp.h"

#include "smt/fp/fpsolverhelpers.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/logger.h"

#include <algorithm>

namespace trux {
namespace fp {

bool is_interval_variable(TermManager *mgr, const Term_ *t)
{
    if (mgr->is_number(t->symbol)) return false;
    if (t->arity() == 0 && mgr->is_interpreted(t->symbol)) return false;
    return is_terminal(mgr, t);
}

FpIcp::FpIcp(Logger *l, FpIntervalDomain &d, bool inverse, int s)
    : logger(l), interval_domain(&d), mgr(d.mgr), inverse_projections(inverse), setting(s)
{
}

FpIcp::FpIcp(TermManager *m) : mgr(m) {}

bool FpIcp::log_on(int level) const
{
    return logger && logger->verbosity() >= level && logger->section_enabled("FPACDCL");
}

Logger &FpIcp::log(int level) { return (*logger)("FPACDCL") << loglevel(level); }

// ------------------------------------------------------------ set-up

FpIcp::ProjConstr *FpIcp::new_proj(Projection p, const ProjData &d, TheoryLit lit, bool inverse)
{
    ProjConstr *c = proj_pool.alloc();
    c->proj = p;
    c->data = d;
    c->lit = lit;
    c->inverse = inverse;
    return c;
}

void FpIcp::ensure_domain(const Term_ *t)
{
    if (t && current) domain(t);
}

bool FpIcp::ProjConstr_lt::operator()(const ProjConstr *a, const ProjConstr *b) const
{
    if (a->inverse != b->inverse) return b->inverse;
    const bool ra = a->data.result != nullptr, rb = b->data.result != nullptr;
    if (ra != rb) return ra;
    if (ra) return a->data.result->id < b->data.result->id;
    return a->data.first && b->data.first && a->data.first->id < b->data.first->id;
}

namespace {

// Whether the bit-vector term t reads a bit-vector leaf that is not a
// numeral (a variable, a function application, an if-then-else), looking
// through bit-vector operations down to the floats they take bits of.
bool reads_bv_leaf(TermManager *mgr, const Term_ *t)
{
    std::vector<const Term_ *> stack{t};
    hsh::HashSet<const Term_ *> seen;
    while (!stack.empty()) {
        const Term_ *s = stack.back();
        stack.pop_back();
        if (!seen.insert(s).second) continue;
        const Type *ty = s->symbol->get_output_type();
        if (mgr->is_fp_type(ty) || ty == mgr->fprounding_type) continue;
        if (is_terminal(mgr, s)) {
            if (mgr->is_bv_type(ty) && !mgr->is_number(s->symbol)) return true;
            continue;
        }
        for (uint64_t i = 0; i < s->arity(); ++i) stack.push_back(s->children[i]);
    }
    return false;
}

}  // namespace

// Called before and after the children of every distinct term below the
// atom; leaves are not entered, and an operation's projections are made
// before its children are walked. A term the engine cannot read raises the
// error (the caller then keeps nothing of the walk).
int FpIcp::ProjVisitor::visit(const Term_ *t, bool pre)
{
    TermManager *mgr = icp->mgr;
    const Term_ *root = lit.atom();
    if (t != root && is_terminal(mgr, t)) {
        const Type *ty = t->symbol->get_output_type();
        // An if-then-else is tied to its branches by the equalities its
        // encoding asserts, so it is a variable like any other (of rounding
        // sort, a symbolic rounding); so are a function application and an
        // array read, whose values the equality and array solvers keep
        // congruent. A conversion from a bit-vector is refused: nothing ties
        // such a leaf to the bit-vector's value, so a model of the intervals
        // alone could be no model at all (taken as a free leaf, b < 2 with
        // ((_ to_fp_unsigned 3 5) RNE b) > 4.0 was answered sat).
        const SymbolTag::tag tag = mgr->get_tag(t->symbol);
        if (t->arity() != 0 && (mgr->is_fp_type(ty) || ty == mgr->fprounding_type) && tag != SymbolTag::ITE &&
            tag != SymbolTag::ARRAY_READ && !mgr->is_uninterpreted_function(t->symbol))
            throw error("the interval floating-point engine does not reason about " + t->to_shallow_str());
        return SKIP_CHILDREN;
    }
    // The reinterpretation of bits as a float is refused, for the reason
    // the conversions above are, when the bits read a bit-vector leaf:
    // (fp b #b000 d) over bit-vector variables, walked through as an
    // operation without projections, was searched over as if free and only
    // the model evaluation stopped on it ("cannot evaluate (fp.lt ...) on a
    // model"). Bits of floats of the formula (fp.to_ieee_bv of an addition)
    // have values in the model and are walked through.
    if (pre && mgr->get_tag(t->symbol) == SymbolTag::FP_FROM_IEEEBV && reads_bv_leaf(mgr, t->children[0]))
        throw error("the interval floating-point engine does not reason about " + t->to_shallow_str());
    // An operation's projections are made when the walk enters it (the
    // list is sorted by result afterwards, innermost first).
    if (!pre || t == root) return DESCEND;
    // Any other operation gets no projection; the walk goes on below it.
    const Type *ty = t->symbol->get_output_type();
    if (!mgr->is_fp_type(ty) || t->arity() == 0) return DESCEND;
    ProjData d;
    d.result = t;
    Projection dir = nullptr, inv1 = nullptr, inv2 = nullptr;
    // Absolute value and square root get projections as well, with the
    // point check of the operation (a fixed argument fixes the result).
    // Without them their results are free leaves and the search steps
    // through the values of the argument: in binary32 neither
    // (fp.isInfinite (fp.mul RNE x y)) with (fp.abs x) and (fp.abs y)
    // below 2.0, nor (= (fp.sqrt RNE x) 3.0), is decided within 30 s: the
    // check gives up with "unknown" (FpAcdcl test
    // ScriptsAnswerLikeBitBlasting).
    Projection point_dir = nullptr, point_inv = nullptr;
    switch (mgr->get_tag(t->symbol)) {
    case SymbolTag::FP_NEG:
        d.first = t->children[0];
        dir = &FpIcp::proj_neg_direct;
        inv1 = &FpIcp::proj_neg_inv;
        break;
    case SymbolTag::FP_ADD:
    case SymbolTag::FP_SUB:
    case SymbolTag::FP_MUL:
    case SymbolTag::FP_DIV: {
        d.rounding = t->children[0];
        d.first = t->children[1];
        d.second = t->children[2];
        SymbolTag::tag g = mgr->get_tag(t->symbol);
        if (g == SymbolTag::FP_ADD) {
            dir = &FpIcp::proj_add_direct, inv1 = &FpIcp::proj_add_inv1, inv2 = &FpIcp::proj_add_inv2;
        } else if (g == SymbolTag::FP_SUB) {
            dir = &FpIcp::proj_sub_direct, inv1 = &FpIcp::proj_sub_inv1, inv2 = &FpIcp::proj_sub_inv2;
        } else if (g == SymbolTag::FP_MUL) {
            dir = &FpIcp::proj_mul_direct, inv1 = &FpIcp::proj_mul_inv1, inv2 = &FpIcp::proj_mul_inv2;
        } else {
            dir = &FpIcp::proj_div_direct, inv1 = &FpIcp::proj_div_inv1, inv2 = &FpIcp::proj_div_inv2;
        }
        break;
    }
    case SymbolTag::FP_CAST:
        d.rounding = t->children[0];
        d.first = t->children[1];
        dir = &FpIcp::proj_cast_direct;
        inv1 = &FpIcp::proj_cast_inv;
        break;
    case SymbolTag::FP_ABS:
        d.first = t->children[0];
        point_dir = &FpIcp::proj_generic_direct, point_inv = &FpIcp::proj_generic_inv;
        dir = &FpIcp::proj_abs_direct;
        inv1 = &FpIcp::proj_abs_inv;
        break;
    case SymbolTag::FP_SQRT:
        d.rounding = t->children[0];
        d.first = t->children[1];
        point_dir = &FpIcp::proj_generic_direct, point_inv = &FpIcp::proj_generic_inv;
        dir = &FpIcp::proj_sqrt_direct;
        inv1 = &FpIcp::proj_sqrt_inv;
        break;
    case SymbolTag::FP_MIN:
    case SymbolTag::FP_MAX:
    case SymbolTag::FP_ROUND_TO_INT:
        // No projections; the walk still reaches the operations below.
        return DESCEND;
    default:
        return DESCEND;
    }
    if (point_dir) made.push_back(icp->new_proj(point_dir, d, lit, false));
    made.push_back(icp->new_proj(dir, d, lit, false));
    if (inverse) {
        if (point_inv) made.push_back(icp->new_proj(point_inv, d, lit, true));
        made.push_back(icp->new_proj(inv1, d, lit, true));
        if (inv2) made.push_back(icp->new_proj(inv2, d, lit, true));
    }
    icp->ensure_domain(t);
    icp->ensure_domain(d.first);
    icp->ensure_domain(d.second);
    return DESCEND;
}

// The projections of a literal are built at its first set-up and kept:
// its own predicate projections under the literal, the operation
// projections below its atom under the atom's positive literal (shared by
// both literals). Every set-up refills the queue: the direct operation
// projections, the literal's, then the inverse ones.
void FpIcp::init_propagation(TheoryLit lit)
{
    const TheoryLit p(lit.atom(), false);
    auto is_pred = [](const ProjConstr *c) { return c->data.result == nullptr; };
    auto own = lit_projs.find(lit);
    bool set_up = own != lit_projs.end() && std::any_of(own->second.begin(), own->second.end(), is_pred);
    if (!set_up) {
        const bool had_ops = lit_projs.count(p) != 0;
        const Term_ *a = lit.atom();
        ProjData d;
        d.first = a->arity() > 0 ? a->children[0] : nullptr;
        d.second = a->arity() > 1 ? a->children[1] : nullptr;
        const bool neg = lit.negated();
        Projection p1 = nullptr, p2 = nullptr;
        const SymbolTag::tag tag = mgr->get_tag(a->symbol);
        switch (tag) {
        case SymbolTag::EQ:
            p1 = neg ? &FpIcp::proj_eq_neg_arg1 : &FpIcp::proj_eq_arg1;
            p2 = neg ? &FpIcp::proj_eq_neg_arg2 : &FpIcp::proj_eq_arg2;
            break;
        case SymbolTag::FP_EQ:
            p1 = neg ? &FpIcp::proj_fpeq_neg_arg1 : &FpIcp::proj_fpeq_arg1;
            p2 = neg ? &FpIcp::proj_fpeq_neg_arg2 : &FpIcp::proj_fpeq_arg2;
            break;
        case SymbolTag::FP_LT:
            p1 = neg ? &FpIcp::proj_lt_neg_arg1 : &FpIcp::proj_lt_arg1;
            p2 = neg ? &FpIcp::proj_lt_neg_arg2 : &FpIcp::proj_lt_arg2;
            break;
        case SymbolTag::FP_LE:
            p1 = neg ? &FpIcp::proj_le_neg_arg1 : &FpIcp::proj_le_arg1;
            p2 = neg ? &FpIcp::proj_le_neg_arg2 : &FpIcp::proj_le_arg2;
            break;
        case SymbolTag::FP_ISNAN: p1 = neg ? &FpIcp::proj_isnan_neg : &FpIcp::proj_isnan; break;
        case SymbolTag::FP_ISINF: p1 = neg ? &FpIcp::proj_isinf_neg : &FpIcp::proj_isinf; break;
        case SymbolTag::FP_ISZERO: p1 = neg ? &FpIcp::proj_iszero_neg : &FpIcp::proj_iszero; break;
        case SymbolTag::FP_ISSUBNORMAL: p1 = neg ? &FpIcp::proj_issubnormal_neg : &FpIcp::proj_issubnormal; break;
        case SymbolTag::FP_ISNORMAL: p1 = neg ? &FpIcp::proj_isnormal_neg : &FpIcp::proj_isnormal; break;
        default:
            // The nested class composes the message; what is raised is the
            // plain exception.
            throw Exception(error("unsupported operation: " + std::to_string(static_cast<int>(tag))));
        }
        // The walk runs before anything is stored, so that a refused term
        // leaves no trace and is refused again at the next set-up.
        std::vector<ProjConstr *> ops;
        if (!had_ops) {
            ProjVisitor v(this, p, inverse_projections);
            TermVisitor<ProjVisitor> walker(&v);
            walker.visit(a, true);
            ops = std::move(v.made);
        }
        std::vector<ProjConstr *> &mine = lit_projs[lit];
        mine.push_back(new_proj(p1, d, lit, false));
        if (p2) mine.push_back(new_proj(p2, d, lit, false));
        ensure_domain(d.first);
        ensure_domain(d.second);
        std::vector<ProjConstr *> &under_p = lit_projs[p];
        under_p.insert(under_p.end(), ops.begin(), ops.end());
        std::stable_sort(under_p.begin(), under_p.end(), ProjConstr_lt());
    }
    queue.clear();
    const std::vector<ProjConstr *> &under_p = lit_projs[p];
    for (ProjConstr *c : under_p)
        if (c->data.result && !c->inverse) queue.push_back(c);
    for (ProjConstr *c : lit_projs[lit])
        if (!c->data.result) queue.push_back(c);
    for (ProjConstr *c : under_p)
        if (c->data.result && c->inverse) queue.push_back(c);
}

// ------------------------------------------------------------ store

FpValueInterval &FpIcp::domain(const Term_ *t)
{
    auto c = changes.find(t);
    if (c != changes.end()) return c->second;
    FpValueInterval &i = (*current)[t];
    if (!i.initialized()) i.init(mgr, t);
    return i;
}

FpValueInterval &FpIcp::get_domain(const Term_ *t)
{
    auto c = changes.find(t);
    if (c != changes.end()) return c->second;
    FpValueInterval &cur = (*current)[t];
    if (!cur.initialized()) cur.init(mgr, t);
    FpValueInterval copy;
    copy.init(mgr, t);
    copy.lower.back() = cur.lower.back();
    copy.upper.back() = cur.upper.back();
    return changes.insert(std::make_pair(t, std::move(copy))).first->second;
}

void FpIcp::set_nan(const Term_ *t, bool nan)
{
    FpValueInterval &i = get_domain(t);
    IEEEFloat::format f = i.lower.back().get_format();
    if (nan) {
        // NaN lies below every other value: an interval without it has
        // no NaN left to keep, and making it NaN would widen it. A NaN
        // operand of an addition whose result is held to [1, 2] so became
        // the result NaN instead of a conflict (test StoreAndPointChecks).
        if (!i.lower.back().is_nan()) {
            set_empty(t);
            return;
        }
        IEEEFloat v(f, IEEEFloat::ROUND_NEAREST_EVEN);
        v.self_nan();
        i.lower.back() = v;
        i.upper.back() = v;
    } else if (i.lower.back().is_nan()) {
        IEEEFloat v(f, IEEEFloat::ROUND_NEAREST_EVEN);
        v.self_inf(true);
        i.lower.back() = v;
    }
}

void FpIcp::set_empty(const Term_ *t)
{
    FpValueInterval &i = get_domain(t);
    IEEEFloat z(term_format(mgr, t), IEEEFloat::ROUND_NEAREST_EVEN);
    z.self_zero(false);
    i.upper.back() = z;
    z.packed_next(true);
    i.lower.back() = z;
}

IEEEFloat FpIcp::special(const IEEEFloat::format &f, specialval s) const
{
    IEEEFloat v(f, IEEEFloat::ROUND_NEAREST_EVEN);
    switch (s) {
    case SPECIAL_NAN:
        v.self_nan();
        break;
    case SPECIAL_PLUS_INF:
        v.self_inf(false);
        break;
    case SPECIAL_MINUS_INF:
        v.self_inf(true);
        break;
    case SPECIAL_PLUS_ZERO:
        v.self_zero(false);
        break;
    case SPECIAL_MINUS_ZERO:
        v.self_zero(true);
        break;
    }
    return v;
}

const Term_ *FpIcp::check_set_special(const Term_ *t, specialval s)
{
    FpValueInterval &i = domain(t);
    IEEEFloat v = special(i.lower.back().get_format(), s);
    if (i.contains(v)) {
        if (i.singleton()) return nullptr;
        set_lower(t, v);
        set_upper(t, v);
        return t;
    }
    set_empty(t);
    return t;
}

namespace {

void apply(FpIcp::operation op, IEEEFloat &v, const IEEEFloat &b)
{
    switch (op) {
    case FpIcp::OP_ADD:
        v += b;
        break;
    case FpIcp::OP_SUB:
        v -= b;
        break;
    case FpIcp::OP_MUL:
        v *= b;
        break;
    case FpIcp::OP_DIV:
        v /= b;
        break;
    }
}

IEEEFloat rounded(FpIcp::operation op, const IEEEFloat &a, const IEEEFloat &b, IEEEFloat::rounding_mode m)
{
    IEEEFloat v(a);
    v.set_rounding_mode(m);
    apply(op, v, b);
    return v;
}

bool is_zero_value(const IEEEFloat &v) { return !v.is_nan() && v.is_zero(); }

} // namespace

const Term_ *FpIcp::check_op_conflict(operation op, const Term_ *t, const ProjData &d, bool assign)
{
    FpValueInterval &R = domain(d.result);
    FpValueInterval &X = domain(d.first);
    FpValueInterval &Y = domain(d.second);
    if (!X.singleton() || !Y.singleton()) return nullptr;
    IEEEFloat::rounding_mode m = get_rounding(d.rounding, true);
    if (m != get_rounding(d.rounding, false)) return nullptr;
    IEEEFloat v = rounded(op, X.lo(), Y.lo(), m);
    if (R.contains(v)) {
        if (!assign || R.singleton()) return nullptr;
        set_lower(t, v);
        set_upper(t, v);
        return t;
    }
    set_empty(t);
    return t;
}

const Term_ *FpIcp::check_cast_conflict(const Term_ *t, const ProjData &d, bool assign)
{
    FpValueInterval &R = domain(d.result);
    FpValueInterval &X = domain(d.first);
    if (!X.singleton()) return nullptr;
    IEEEFloat::rounding_mode m = get_rounding(d.rounding, true);
    if (m != get_rounding(d.rounding, false)) return nullptr;
    IEEEFloat v(X.lo());
    v.set_rounding_mode(m);
    v.set_format(R.lo().get_format());
    if (R.contains(v)) {
        if (assign && !R.singleton()) {
            set_lower(t, v);
            set_upper(t, v);
            return t;
        }
        return nullptr;
    }
    set_empty(t);
    return t;
}

const Term_ *FpIcp::check_neg_conflict(const Term_ *t, const ProjData &d, bool assign)
{
    FpValueInterval &R = domain(d.result);
    FpValueInterval &X = domain(d.first);
    if (!X.singleton()) return nullptr;
    IEEEFloat v(X.lo());
    v.self_neg();
    if (!R.contains(v)) {
        set_empty(t);
        return t;
    }
    if (!assign || R.singleton()) return nullptr;
    set_lower(t, v);
    set_upper(t, v);
    return t;
}

IEEEFloat::rounding_mode FpIcp::get_rounding(const Term_ *r, bool for_lower) const
{
    if (r) {
        const Symbol *s = r->symbol;
        if (mgr->is_fprounding_even(s)) return IEEEFloat::ROUND_NEAREST_EVEN;
        if (mgr->is_fprounding_zero(s)) return IEEEFloat::ROUND_ZERO;
        if (mgr->is_fprounding_plus_inf(s)) return IEEEFloat::ROUND_PLUS_INF;
        if (mgr->is_fprounding_minus_inf(s)) return IEEEFloat::ROUND_MINUS_INF;
        auto it = rounding_values.find(r);
        if (it != rounding_values.end()) return it->second;
    }
    return for_lower ? IEEEFloat::ROUND_MINUS_INF : IEEEFloat::ROUND_PLUS_INF;
}

// ------------------------------------------------------------ loop

bool FpIcp::propagate(int rounds, bool single)
{
    if (log_on(3)) log(3) << "------------------ BEGIN PROPAGATION -------------" << endlog;
    if (rounds < 0) return true;
    int round = 0;
    for (;;) {
        if (queue.empty()) return true;
        bool changed = false;
        for (size_t i = 0; i < queue.size(); ++i) {
            const ProjConstr &c = *queue[i];
            ++stats_ptr->attempts;
            const Term_ *t = (this->*c.proj)(c.data);
            if (!t) continue;
            ++stats_ptr->propagations;
            if (domain(t).empty()) {
                queue.clear();
                chain_term = nullptr;
                chain_length = 0;
                return false;
            }
            if (single && is_interval_variable(mgr, t)) {
                if (t != chain_term) {
                    chain_length = 0;
                    chain_term = t;
                    queue.clear();
                    return true;
                }
                ++chain_length;
                if (chain_limit <= 0 || chain_length <= chain_limit) {
                    queue.clear();
                    return true;
                }
                // The same variable narrowed once more in a row than the
                // limit allows: the narrowing is dropped, and the later
                // projections read its interval as the caller holds it.
                if (log_on(3))
                    log(3) << "Not deducing " << t->to_shallow_str() << " because detected chain of size " << chain_length
                           << " (limit is " << chain_limit << ")" << endlog;
                changes.erase(t);
            }
            changed = true;
        }
        ++round;
        if (!changed) return true;
        if (rounds != 0 && round >= rounds) return true;
    }
}

lbool FpIcp::element_value(const FpValueElement &v, const FpBoundElement &e)
{
    auto it = v.find(e.term());
    if (it == v.end() || !it->second.initialized()) return l_True;
    const FpValueInterval &i = it->second;
    if (e.is_lower()) {
        if (packed_lt(i.hi(), e.value)) return l_False;
        if (packed_lt(i.lo(), e.value)) return l_Undef;
        return l_True;
    }
    if (packed_lt(e.value, i.lo())) return l_False;
    if (packed_lt(e.value, i.hi())) return l_Undef;
    return l_True;
}

bool FpIcp::check_sat(FpValueElement &value, const FpConstraint &c, int rounds, bool single)
{
    changes.clear();
    current = &value;
    const FpBoundsConstraint *b = dynamic_cast<const FpBoundsConstraint *>(&c);
    if (!b) {
        init_propagation(static_cast<const FpTLitConstraint &>(c).lit);
        return propagate(rounds, single);
    }
    if (b->empty()) return false;
    const FpBoundElement *open = nullptr;
    for (const FpBoundElement &e : *b) {
        lbool v = element_value(value, e);
        if (v == l_True) return true;
        if (v == l_Undef) {
            if (open) return true;
            open = &e;
        }
    }
    if (!open) return false;
    const Term_ *t = open->term();
    FpValueInterval &i = domain(t);
    if (open->is_lower()) {
        if (packed_lt(i.lo(), open->value)) set_lower(t, open->value);
    } else if (packed_lt(open->value, i.hi())) {
        set_upper(t, open->value);
    }
    return !domain(t).empty();
}

bool FpIcp::is_unit(const FpValueElement &value, const FpConstraint &c) const
{
    const FpBoundsConstraint *b = dynamic_cast<const FpBoundsConstraint *>(&c);
    if (!b) return true;
    if (b->empty()) return false;
    bool open = false;
    for (const FpBoundElement &e : *b) {
        lbool v = element_value(value, e);
        if (v == l_True) return false;
        if (v == l_Undef) {
            if (open) return false;
            open = true;
        }
    }
    return open;
}

// ------------------------------------------------------------ shared routines

IEEEFloat FpIcp::theta_round(operation op, bool above, const IEEEFloat &a, const IEEEFloat &b, bool step_first)
{
    // A zero operand makes a sum or a difference exact. A product or a
    // quotient with a zero result may have underflowed, so those step like
    // any other operand: with z = x * y, Z = {+0} and Y = {1/2}, the least
    // subnormal x gives +0 under nearest-even, and an exact +0 / (1/2)
    // would narrow X to [+0, +0].
    if ((op == OP_ADD || op == OP_SUB) && (is_zero_value(a) || is_zero_value(b)))
        return rounded(op, a, b, above ? IEEEFloat::ROUND_PLUS_INF : IEEEFloat::ROUND_MINUS_INF);
    IEEEFloat p(a), q(b);
    IEEEFloat &s = step_first ? p : q;
    s.next_representable(!above);
    IEEEFloat up = rounded(op, p, q, IEEEFloat::ROUND_PLUS_INF);
    IEEEFloat down = rounded(op, p, q, IEEEFloat::ROUND_MINUS_INF);
    if (packed_eq(up, down)) {
        if (up.is_inf() || up.is_nan()) return up;
        if (above) {
            if (is_zero_value(up) && up.get_sign())
                up.set_sign(false);
            else
                up.next_representable(true);
        } else {
            if (is_zero_value(up) && !up.get_sign())
                up.set_sign(true);
            else
                up.next_representable(false);
        }
        return up;
    }
    return above ? up : down;
}

IEEEFloat FpIcp::get_min(const IEEEFloat &a, const IEEEFloat &b) { return packed_lt(a, b) ? a : b; }
IEEEFloat FpIcp::get_max(const IEEEFloat &a, const IEEEFloat &b) { return packed_lt(b, a) ? a : b; }
bool FpIcp::is_nan(const FpValueInterval &i) { return i.get_nan() == l_True; }

lbool FpIcp::is_inf(const FpValueInterval &i)
{
    if (packed_eq(i.lo(), i.hi())) return i.lo().is_inf() ? l_True : l_False;
    if (i.lo().is_nan() || i.lo().is_inf() || i.hi().is_inf()) return l_Undef;
    return l_False;
}

lbool FpIcp::get_sign(const FpValueInterval &i)
{
    if (!i.initialized()) return l_Undef;
    bool sl = i.lo().get_sign(), su = i.hi().get_sign();
    if (!i.empty() && (i.lo().is_nan() || i.hi().is_nan())) return l_Undef;
    if (sl == su) return sl ? l_True : l_False;
    return l_Undef;
}

bool FpIcp::contains_zero(const IEEEFloat &lo, const IEEEFloat &hi)
{
    return lo.get_sign() != hi.get_sign() || is_zero_value(lo) || is_zero_value(hi);
}

// ------------------------------------------------------------ folding

const Term_ *FpIcp::value_term(const IEEEFloat &v)
{
    const IEEEFloat::format &f = v.get_format();
    return mgr->make_fp_bits_number(v.get_bits(), f.exp_width, f.mant_width);
}

const Term_ *FpIcp::rounding_term(IEEEFloat::rounding_mode m)
{
    switch (m) {
    case IEEEFloat::ROUND_NEAREST_EVEN:
        return mgr->make_fprounding_even();
    case IEEEFloat::ROUND_ZERO:
        return mgr->make_fprounding_zero();
    case IEEEFloat::ROUND_PLUS_INF:
        return mgr->make_fprounding_plus_inf();
    default:
        return mgr->make_fprounding_minus_inf();
    }
}

const Term_ *FpIcp::fold(const Term_ *t, const std::vector<const Term_ *> &args)
{
    bool old = mgr->simplification_enabled;
    mgr->simplification_enabled = true;
    const Term_ *r = nullptr;
    try {
        r = mgr->make_term(t->symbol, args);
    } catch (...) {
        mgr->simplification_enabled = old;
        throw;
    }
    mgr->simplification_enabled = old;
    return r;
}

// The arguments of t as constants when every FP argument is a single value
// and every rounding argument is known; false otherwise.
const Term_ *FpIcp::generic_check(const ProjData &d, const Term_ *target, bool assign)
{
    const Term_ *t = d.result;
    std::vector<const Term_ *> args;
    for (uint64_t i = 0; i < t->arity(); ++i) {
        const Term_ *c = t->children[i];
        if (c->symbol->get_output_type() == mgr->fprounding_type) {
            IEEEFloat::rounding_mode m = get_rounding(c, true);
            if (m != get_rounding(c, false)) return nullptr;
            args.push_back(rounding_term(m));
            continue;
        }
        FpValueInterval &X = domain(c);
        if (!X.singleton()) return nullptr;
        args.push_back(value_term(X.lo()));
    }
    const Term_ *r = fold(t, args);
    QNumber bits;
    if (!r || !mgr->is_number(r->symbol, &bits)) return nullptr;
    IEEEFloat v = IEEEFloat::from_bits(bits, term_format(mgr, t));
    FpValueInterval &R = domain(t);
    if (!R.contains(v)) {
        set_empty(target);
        return target;
    }
    if (!assign || R.singleton()) return nullptr;
    set_lower(t, v);
    set_upper(t, v);
    return t;
}

const Term_ *FpIcp::proj_generic_direct(const ProjData &d) { return generic_check(d, d.result, true); }
const Term_ *FpIcp::proj_generic_inv(const ProjData &d)
{
    // A mismatch of fixed arguments empties the first FP argument: the
    // conflict shows on a term of the operation either way.
    const Term_ *t = d.result;
    const Term_ *target = t;
    for (uint64_t i = 0; i < t->arity(); ++i)
        if (mgr->is_fp_type(t->children[i]->symbol->get_output_type())) {
            target = t->children[i];
            break;
        }
    return generic_check(d, target, false);
}

} // namespace fp
} // namespace trux
