// Splitting linear-arithmetic proofs around mixed interface equalities.
//
// A disequality conflict a != b with a A-local and b B-local proves
// Gamma -> a = b. Read as flat Farkas sums, its two branches are
//   branch 1: A_1 + B_1 + q_1 * H_1,   branch 2: A_2 + B_2 + q_2 * H_2,
// each a contradiction, where H_i = rho_i * (a - b) - eps is the strict side
// of the disequality used in branch i and A_i, B_i are the sums of its A-
// and B-side hypotheses. With mu_i = q_i * rho_i the A-local variables of A_1
// cancel against mu_1 * a, so c := a + A_1 / mu_1 (without its strictness)
// is a linear term over common variables, and
//   a = c:  (a on the far side of c) + A_1 / |mu_1|                 and
//           (a on the near side)     + (A_2 + B_2) / |mu_2| + B_1 / |mu_1|
//   b = c:  (b on the far side)      + B_1 / |mu_1|                 and
//           (b on the near side)     + (A_2 + B_2) / |mu_2| + A_1 / |mu_1|
// are again Farkas refutations (of Gamma and a != c, of Gamma and b != c).
// The interpolator recomputes and checks every total, so a proof of an
// unexpected shape is refused rather than turned into a wrong interpolant.
// Later lemmas that assume a = b get the halves a = c and c = b instead.
#include "base/ScopeGuard.h"
#include "smt/dpll/eqitpmap.h"
#include "smt/itp/lemmaoracle.h"
#include "smt/la/lainterpolator_internal.h"
#include "smt/la/laproof.h"
#include "smt/la/lazproof.h"
#include "smt/terms/termmanager.h"
#include "smt/theory/iesimplifier.h"
#include "smt/utils/terminationtest.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <tuple>
#include <typeinfo>
#include <unordered_set>

namespace trux {
namespace la {

Sum sum_of_equation(const Equation &e)
{
    Sum s;
    for (const auto &vc : e) {
        if (vc.var == -1)
            s.eps += vc.coeff;
        else
            s.add_var(vc.var, vc.coeff);
    }
    s.k = e.get_const();
    return s;
}

Equation *equation_of_sum(const Sum &s)
{
    auto *e = new Equation();
    e->add_var(s.eps, -1);
    for (const auto &vc : s.coeffs)
        e->add_var(vc.second, vc.first);
    e->add_const(s.k);
    return e;
}

Interpolator::~Interpolator()
{
    clear_split_cache();
    clear_cache();
    proof::release(zero_proof_);
}

proof::Proof *Interpolator::zero_proof()
{
    if (!zero_proof_)
        zero_proof_ = new LaHyp(mapper->get_zero_constraint(), 0);
    return zero_proof_;
}

// ---- linear expressions ---------------------------------------------------

void Interpolator::step_sides(Ctx &ctx, laz::LaZTighteningProof *tp, NodeSums &ns, bool &both, bool &none,
                              bool &all)
{
    auto defs = ctx.tight_defs;
    auto conds = ctx.side_conditions;
    step_sums(ctx, tp, ns);
    both = ctx.tight_defs.size() != defs.size() || ctx.side_conditions.size() != conds.size();
    ctx.tight_defs = std::move(defs);
    ctx.side_conditions = std::move(conds);
    none = ns.a.coeffs.empty() && ns.a.k.is_zero() && ns.a.eps.is_zero();
    all = ns.a.coeffs == ns.total.coeffs && ns.a.k.equals(ns.total.k) && ns.a.eps.equals(ns.total.eps);
}

void Interpolator::do_make_linear_expr(const Term_ *t, Equation &e)
{
    std::vector<QNumber> mults{QNumber(1L)};
    collect_stack.clear();
    collect_stack.push_back(t);
    QNumber acc(0L);
    while (!collect_stack.empty()) {
        const Term_ *u = collect_stack.back();
        collect_stack.pop_back();
        QNumber m = mults.back();
        mults.pop_back();
        if (int x = mapper->to_variable(u, false)) {
            e.add_var(m, x);
            continue;
        }
        QNumber k;
        SymbolTag::tag tag = mgr->get_tag(u->symbol);
        if (tag == SymbolTag::PLUS) {
            for (int i = 0; i < 2; ++i) {
                collect_stack.push_back(u->children[i]);
                mults.push_back(m);
            }
        } else if (tag == SymbolTag::TIMES) {
            if (mgr->is_number(u->children[0]->symbol, &k)) {
                collect_stack.push_back(u->children[1]);
                mults.push_back(m * k);
            } else if (mgr->is_number(u->children[1]->symbol, &k)) {
                collect_stack.push_back(u->children[0]);
                mults.push_back(m * k);
            }
            // A product of two non-numerals is outside linear arithmetic.
        } else if (mgr->is_number(u->symbol, &k)) {
            acc += m * k;
        } else {
            // A term the solver never saw stands as a fake variable.
            int x = mapper->to_variable(u, true);
            e.add_var(m, x ? x : mapper->get_fake_variable(u));
        }
    }
    if (!acc.is_zero())
        e.add_const(acc);
}

void Interpolator::add_to_linear(LinearTerm &l, const Equation &e, bool subtract)
{
    for (const auto &vc : e) {
        QNumber a = subtract ? QNumber(0L) - vc.coeff : vc.coeff;
        l.eq.add_var(a, vc.var);
    }
    if (e.has_const()) {
        if (subtract)
            l.constant += e.get_const();
        else
            l.constant -= e.get_const();
    }
}

void Interpolator::sub_equation(Equation &e1, const Equation &e2)
{
    add_equation(e1, QNumber(-1L), e2);
}

void Interpolator::add_equation(Equation &e1, const QNumber &q, const Equation &e2)
{
    for (const auto &vc : e2)
        e1.add_var(q * vc.coeff, vc.var);
    if (e2.has_const())
        e1.add_const(q * e2.get_const());
}

bool Interpolator::linear_equal(const LinearTerm &l1, const LinearTerm &l2)
{
    if (l1.eq.size() != l2.eq.size() || l1.cmp != l2.cmp || !l1.constant.equals(l2.constant))
        return false;
    for (const auto &vc : l1.eq)
        if (!l2.eq.get_coefficient(vc.var).equals(vc.coeff))
            return false;
    return true;
}

Equation *Interpolator::build_equation(CoeffList &list)
{
    if (list.empty()) {
        // Nothing to fold: the empty sum.
        owned_equations.push_back(new Equation());
        return owned_equations.back();
    }
    while (list.size() > 1) {
        auto last = list.back();
        list.pop_back();
        auto prev = list.back();
        list.pop_back();
        list.emplace_back(nullptr, get_comb(last.first, last.second, prev.first, prev.second));
    }
    Equation *r = list[0].second->new_copy();
    owned_equations.push_back(r);
    if (list[0].first)
        r->mult(*list[0].first);
    return r;
}

std::string Interpolator::coefflist_to_str(const CoeffList &list)
{
    std::string s;
    for (const auto &entry : list) {
        s += "{ ";
        s += entry.first ? entry.first->to_str() : std::string("<NULL>");
        s += ", ";
        s += entry.second->to_str(true);
        s += " }";
    }
    return s;
}

bool Interpolator::make_linear_exprs(const Term_ *t1, const Term_ *t2, const LinearTerm &lt, Equation &e1,
                                     Equation &e2)
{
    do_make_linear_expr(t1, e1);
    do_make_linear_expr(t2, e2);
    LinearTerm l;
    l.cmp = lt.cmp;
    l.constant = QNumber(0L);
    add_to_linear(l, e1, true);
    add_to_linear(l, e2, false);
    return linear_equal(l, lt);
}

// ---- splitting ---------------------------------------------------------------

namespace {

using error = Interpolator::error;

Sum linear_sum(Interpolator &itp, const Term_ *t)
{
    Equation e;
    itp.do_make_linear_expr(t, e);
    return sum_of_equation(e);
}

// rho with H = rho * D + kappa over the variables (D has variables).
QNumber ratio(const Sum &H, const Sum &D)
{
    if (D.coeffs.empty() || H.coeffs.size() != D.coeffs.size())
        throw error("unexpected hypothesis on a split equality");
    const auto &first = *D.coeffs.begin();
    auto it = H.coeffs.find(first.first);
    if (it == H.coeffs.end())
        throw error("unexpected hypothesis on a split equality");
    QNumber rho = it->second / first.second;
    for (const auto &vc : D.coeffs) {
        auto h = H.coeffs.find(vc.first);
        if (h == H.coeffs.end() || !h->second.equals(rho * vc.second))
            throw error("unexpected hypothesis on a split equality");
    }
    return rho;
}

Sum diff(const Sum &x, const Sum &y)
{
    Sum r = x;
    r.add(y, QNumber(-1L));
    return r;
}

// The leaves of a Farkas proof with their total multipliers: the proof DAG
// is walked parents before children, so every node's multiplier is final
// when it is passed on.
struct Leaf {
    proof::Proof *node;
    QNumber lambda;
};

std::vector<Leaf> flatten(proof::Proof *root)
{
    std::vector<proof::Proof *> order, stack{root};
    hsh::HashSet<proof::Proof *> seen;
    // Post-order by an explicit stack: a node is emitted once its children are.
    hsh::HashSet<proof::Proof *> expanded;
    while (!stack.empty()) {
        proof::Proof *p = stack.back();
        if (seen.count(p)) {
            stack.pop_back();
            continue;
        }
        auto *cb = dynamic_cast<LaComb *>(p);
        if (cb && !expanded.count(p)) {
            expanded.insert(p);
            for (proof::Proof *q : {cb->proof1, cb->proof2})
                if (!seen.count(q))
                    stack.push_back(q);
            continue;
        }
        stack.pop_back();
        seen.insert(p);
        // Tightening steps stand as leaves: each states one tightened
        // constraint, which the integers entail from the step's own
        // constraints.
        if (!cb && !dynamic_cast<LaHyp *>(p) && !dynamic_cast<LaFakeHyp *>(p) &&
            !dynamic_cast<laz::LaZTighteningProof *>(p)) {
            if (dynamic_cast<LaCombImp *>(p))
                throw error("can't split a LaCombImp");
            throw Exception(std::string("Unexpected proof rule to split: ") + typeid(proof::Proof *).name(), false);
        }
        order.push_back(p);
    }
    std::unordered_map<proof::Proof *, QNumber> mult;
    mult[root] = QNumber(1L);
    std::vector<Leaf> leaves;
    for (size_t i = order.size(); i-- > 0;) {
        proof::Proof *p = order[i];
        auto it = mult.find(p);
        if (it == mult.end() || it->second.is_zero())
            continue;
        QNumber m = it->second;
        if (auto *cb = dynamic_cast<LaComb *>(p)) {
            mult[cb->proof1] += cb->coeff1 ? m * *cb->coeff1 : m;
            mult[cb->proof2] += cb->coeff2 ? m * *cb->coeff2 : m;
        } else {
            leaves.push_back(Leaf{p, m});
        }
    }
    return leaves;
}

} // namespace

static std::pair<const Term_ *, const Term_ *> ab_sides(Classifier *cls, const Term_ *e);
static bool bb_tree_leaves(proof::Proof *root, std::unordered_set<int> &branch, std::vector<proof::Proof *> &leaves);

namespace {

// The halves of a split equality as literals: a = c and b = c.
std::pair<const Term_ *, const Term_ *> half_atoms(TermManager *mgr, const itp::EqItpInfo &info)
{
    return {make_interface_equality(mgr, info.a_term, info.c_term), make_interface_equality(mgr, info.b_term, info.c_term)};
}

// Walks a linear-arithmetic proof from the given nodes down to its premises,
// each node once: `implied` gets the constraint a LaCombImp step implies,
// `constraint` every hypothesis and tightening premise. Any other step is
// refused with the given message.
template <class Implied, class Constraint>
void walk_la_premises(std::vector<proof::Proof *> stack, Implied &&implied, Constraint &&constraint, const char *refused)
{
    hsh::HashSet<proof::Proof *> seen;
    while (!stack.empty()) {
        proof::Proof *p = stack.back();
        stack.pop_back();
        if (!seen.insert(p).second)
            continue;
        if (auto *cb = dynamic_cast<LaComb *>(p)) {
            stack.push_back(cb->proof1);
            stack.push_back(cb->proof2);
        } else if (auto *ci = dynamic_cast<LaCombImp *>(p)) {
            stack.push_back(ci->proof);
            implied(ci->constraint);
        } else if (auto *h = dynamic_cast<LaHyp *>(p)) {
            constraint(h->constraint);
        } else if (auto *fh = dynamic_cast<LaFakeHyp *>(p)) {
            constraint(fh->constraint);
        } else if (auto *tp = dynamic_cast<laz::LaZTighteningProof *>(p)) {
            for (int k : tp->constraints)
                constraint(k);
        } else {
            throw error(refused);
        }
    }
}

} // namespace

// A hypothesis H >= 0 on a split atom becomes the sum of its halves:
// rho * (a - c) over the A half and rho * (c - b) over the B half, with
// H = rho * (a - b) + kappa.
proof::Proof *Interpolator::halves_of(Ctx &, const Sum &H, const itp::EqItpInfo &info, int side)
{
    Sum Ea = linear_sum(*this, info.a_term), Eb = linear_sum(*this, info.b_term);
    Sum Ec = linear_sum(*this, info.c_term);
    Sum D = diff(Ea, Eb);
    QNumber rho = ratio(H, D);
    Sum Fa = diff(Ea, Ec), Fb = diff(Ec, Eb);
    Fa.scale(rho);
    Fb.scale(rho);
    Fb.k += H.k - rho * D.k;
    Fb.eps += H.eps;
    auto halves = half_atoms(mgr, info);
    int ka = mapper->new_fake_constraint(TheoryLit(halves.first, false));
    int kb = mapper->new_fake_constraint(TheoryLit(halves.second, false));
    return new LaComb(nullptr, new LaFakeHyp(ka, side, equation_of_sum(Fa)), nullptr,
                      new LaFakeHyp(kb, side, equation_of_sum(Fb)), 0, 0, 0);
}

// An interface equality u = v between an A-side and a B-side term that
// the theories derived from what the lemma assumes (its equalities, and the
// halves of split ones): u and v are rewritten into a common term c, each
// with its own side's equalities and by congruence; when both reach the
// same c, the halves u = c and c = v follow from each side alone.
const Term_ *Interpolator::common_form(Ctx &ctx, const Term_ *t, bool a_side, const std::vector<std::pair<const Term_ *, const Term_ *>> &eqs, int depth)
{
    Status st = ctx.c->classify(t, false);
    if (st == Classifier::AB_COMMON)
        return t;
    if (depth > 4)
        return nullptr;
    for (const auto &e : eqs) {
        const Term_ *o = e.first == t ? e.second : e.second == t ? e.first : nullptr;
        if (!o)
            continue;
        if (const Term_ *r = common_form(ctx, o, a_side, eqs, depth + 1))
            return r;
    }
    if (t->symbol->arity == 0)
        return nullptr;
    if (!mgr->is_interpreted(t->symbol) && ctx.c->classify_symbol(t->symbol) != Classifier::AB_COMMON)
        return nullptr;
    std::vector<const Term_ *> args;
    for (uint64_t i = 0; i < t->symbol->arity; ++i) {
        const Term_ *r = common_form(ctx, t->children[i], a_side, eqs, depth + 1);
        if (!r)
            return nullptr;
        args.push_back(r);
    }
    return mgr->make_term(t->symbol, args);
}

bool Interpolator::congruence_halves(Ctx &ctx, const Term_ *e, itp::EqItpMap &map, itp::EqItpInfo &out)
{
    if (!mgr->is_equality(e->symbol) || ctx.status_of(e) != Classifier::AB_MIXED)
        return false;
    std::pair<const Term_ *, const Term_ *> sides;
    try {
        sides = ab_sides(ctx.c, e);
    } catch (const Exception &) {
        return false;
    }
    std::vector<std::pair<const Term_ *, const Term_ *>> eqs_a, eqs_b;
    for (const auto &en : map.entries) {
        eqs_a.emplace_back(en.second.a_term, en.second.c_term);
        eqs_b.emplace_back(en.second.b_term, en.second.c_term);
    }
    const Term_ *ca = common_form(ctx, sides.first, true, eqs_a, 0);
    const Term_ *cb = ca ? common_form(ctx, sides.second, false, eqs_b, 0) : nullptr;
    if (!ca || ca != cb)
        return false;
    out = itp::EqItpInfo{sides.first, sides.second, ca};
    const Term_ *ha = make_interface_equality(mgr, sides.first, ca);
    const Term_ *hb = make_interface_equality(mgr, sides.second, ca);
    if (!Classifier::is_A_colorable(ctx.c->classify(ha, false)) || !Classifier::is_B_colorable(ctx.c->classify(hb, false)))
        return false;
    ctx.c->add_A_atom(ha);
    ctx.c->add_B_atom(hb);
    return true;
}

// Replaces every hypothesis on an atom of the map by its two halves.
proof::Proof *Interpolator::rewrite_mixed(Ctx &ctx, proof::Proof *root, itp::EqItpMap &map)
{
    if (map.entries.empty())
        return proof::share(root);
    std::unordered_map<proof::Proof *, proof::Proof *> done;
    std::vector<proof::Proof *> stack{root};
    while (!stack.empty()) {
        proof::Proof *p = stack.back();
        if (done.count(p)) {
            stack.pop_back();
            continue;
        }
        proof::Proof *r = nullptr;
        if (auto *cb = dynamic_cast<LaComb *>(p)) {
            bool ready = true;
            for (proof::Proof *q : {cb->proof2, cb->proof1})
                if (!done.count(q)) {
                    stack.push_back(q);
                    ready = false;
                }
            if (!ready)
                continue;
            proof::Proof *n1 = done[cb->proof1], *n2 = done[cb->proof2];
            if (n1 == cb->proof1 && n2 == cb->proof2)
                r = proof::share(p);
            else
                r = new LaComb(cb->coeff1 ? new QNumber(*cb->coeff1) : nullptr, proof::share(n1),
                               cb->coeff2 ? new QNumber(*cb->coeff2) : nullptr, proof::share(n2), 0, 0, 0);
        } else if (auto *ci = dynamic_cast<LaCombImp *>(p)) {
            if (!done.count(ci->proof)) {
                stack.push_back(ci->proof);
                continue;
            }
            TheoryLit l = ctx.to_lit(ci->constraint);
            const itp::EqItpInfo *info = l.atom() ? map.lookup(l.atom()) : nullptr;
            proof::Proof *s = done[ci->proof];
            if (info)
                throw error("constraint implied by LaCombImp is in the EqItpMap");
            else
                r = s == ci->proof ? proof::share(p) : new LaCombImp(ci->constraint, ci->eq_side, proof::share(s));
        } else if (auto *h = dynamic_cast<LaHyp *>(p)) {
            TheoryLit l = h->constraint > 0 ? ctx.to_lit(h->constraint) : TheoryLit();
            const itp::EqItpInfo *info = l.atom() ? map.lookup(l.atom()) : nullptr;
            itp::EqItpInfo cong;
            if (!info && l.atom() && !l.negated() && congruence_halves(ctx, l.atom(), map, cong))
                info = &cong;
            if (!info) {
                r = proof::share(p);
            } else {
                if (!l.negated())
                    r = halves_of(ctx, summand(ctx.linear_term(h->constraint), h->eq_side), *info, h->eq_side);
                else
                    throw error("can't handle negated AB-mixed equality");
            }
        } else {
            r = proof::share(p);
        }
        stack.pop_back();
        done[p] = r;
    }
    proof::Proof *res = proof::share(done[root]);
    clear_split_cache(done);
    return res;
}

void Interpolator::clear_split_cache(std::unordered_map<proof::Proof *, proof::Proof *> &cache)
{
    for (auto &e : cache)
        proof::release(e.second);
    cache.clear();
}

struct Interpolator::LeafPart {
    const std::vector<Leaf> *leaves;
    QNumber scale;
};

// The leaves of one refutation, split into hypotheses on the atom being
// split (h), A-side and B-side ones.
struct Interpolator::SplitBranch {
    std::vector<Leaf> a_leaves, b_leaves;
    Sum A, B, H;
    QNumber q, mu;
    int side = 0;
    // Some fact of A or B has no proof node of its own (the two parts of a
    // tightening step over both sides): the halves are then given without
    // Farkas proofs.
    bool synthetic = false;
    // The split hypothesis entered through a tightening step with divisor
    // d: the step's equalities of each side (E_A, E_B, at the step's scale).
    bool modular = false;
    QNumber d;
    Sum EA, EB;
};

void Interpolator::analyse_branch(Ctx &ctx, proof::Proof *p, int h_constraint, const Term_ *h_atom, SplitBranch &B)
{
    bool have_side = false;
    for (const Leaf &lf : flatten(p)) {
        TheoryLit hl;
        Sum S;
        int side = 0;
        bool is_h = false;
        if (auto *h = dynamic_cast<LaHyp *>(lf.node)) {
            if (h->constraint <= 0)
                continue;
            hl = ctx.to_lit(h->constraint);
            if (!hl.atom())
                throw error("unknown constraint in LaHyp");
            S = summand(ctx.linear_term(h->constraint), h->eq_side);
            side = h->eq_side;
            is_h = h->constraint == h_constraint || hl.atom() == h_atom;
            if (is_h && !hl.negated() && h->constraint != h_constraint)
                throw error("can't handle negated AB-mixed equality");
        } else if (auto *tp = dynamic_cast<laz::LaZTighteningProof *>(lf.node)) {
            // The step's fact goes to the side whose part the interpolator
            // gives it: all of it (A) or none of it (B). A step over both
            // sides, or over an atom being split, has no place in a half.
            bool over_h = false;
            for (size_t i = 0; i < tp->constraints.size(); ++i) {
                TheoryLit l = ctx.to_lit(tp->constraints[i]);
                if (!l.atom())
                    throw error("unknown constraint in LaZTighteningProof");
                bool h = tp->constraints[i] == h_constraint || l.atom() == h_atom;
                if (h && i + 1 == tp->constraints.size() && l.negated()) {
                    over_h = true;
                    continue;
                }
                if (h || ctx.status_of(l.atom()) == Classifier::AB_MIXED)
                    throw error("tightening step over an AB-mixed atom");
            }
            if (over_h) {
                if (have_side || B.modular)
                    throw error("tightening step over an AB-mixed atom");
                expand_step(ctx, tp, lf.lambda, B);
                have_side = true;
                continue;
            }
            NodeSums ns;
            bool both, none, all;
            step_sides(ctx, tp, ns, both, none, all);
            if (none && all)
                throw error("tightening step over both sides of a split");
            if (!both && none != all) {
                (all ? B.A : B.B).add(ns.total, lf.lambda);
                (all ? B.a_leaves : B.b_leaves).push_back(lf);
                continue;
            }
            // A step over both sides, with floors: its A part F is what
            // the A constraints give after rounding over common terms, and
            // the rest T - F of its fact T follows from the B constraints
            // over the integers (F rounds the A part down by less than 1
            // and T - F is integral), provided both are read at the scale
            // of the step's divisor: the gcd of T's coefficients is 1.
            // Atoms common to both sides without a recorded colour might
            // count on either side: such a step is refused. The halves are
            // given without proofs, so the floor rule applies whichever
            // rule the interpolator uses for its own steps (a rounded
            // common term holds floors in either case).
            step_sums_floor(ctx, tp, ns);
            QNumber g(0L);
            for (const auto &e : ns.total.coeffs)
                g = gcd(g, e.second);
            if (!g.equals(QNumber(1L)) || !ns.total.eps.is_zero() || !ns.a.eps.is_zero())
                throw error("tightening step over both sides of a split");
            for (const auto &e : ns.total.coeffs) {
                const Term_ *x = ctx.var_term(e.first);
                if (!x || x->symbol->get_output_type() != mgr->int_type)
                    throw error("tightening step over both sides of a split");
            }
            for (int ci : tp->constraints)
                if (ctx.status_of(ctx.to_lit(ci).atom()) == Classifier::AB_COMMON)
                    throw error("tightening step over both sides of a split");
            Sum rest = ns.total;
            rest.add(ns.a, QNumber(-1L));
            B.A.add(ns.a, lf.lambda);
            B.B.add(rest, lf.lambda);
            B.synthetic = true;
            continue;
        } else {
            auto *f = static_cast<LaFakeHyp *>(lf.node);
            hl = ctx.to_lit(f->constraint);
            if (!hl.atom())
                throw error("unknown constraint in LaFakeHyp");
            S = sum_of_equation(*f->rhs);
            side = f->eq_side;
            is_h = f->constraint == h_constraint;
        }
        if (is_h) {
            if (have_side && side != B.side)
                throw error("both sides of a disequality in one branch");
            B.side = side;
            B.H = S;
            have_side = true;
            B.q += lf.lambda;
            continue;
        }
        Status st = ctx.status_of(hl.atom());
        if (Classifier::is_B_colorable(st)) {
            B.B.add(S, lf.lambda);
            B.b_leaves.push_back(lf);
        } else if (Classifier::is_A_colorable(st)) {
            B.A.add(S, lf.lambda);
            B.a_leaves.push_back(lf);
        } else {
            throw error("AB-mixed term not found in eq_itp map");
        }
    }
    if (!have_side || B.q.sign() <= 0)
        throw error("no hypothesis on the split equality");
}

// The split hypothesis H tightened with equalities of both sides: the
// step states T = (H + E_A + E_B)/d rounded, which is (H + E_A + E_B)/d
// less a rounding gain. Its parts enter H, A and B with the step's
// multiplier over d; the gain is left out, and the split uses the
// congruences that the equalities give instead (see modular_term).
void Interpolator::expand_step(Ctx &ctx, laz::LaZTighteningProof *tp, const QNumber &lambda, SplitBranch &B)
{
    QNumber d = tp->divisor.is_zero() ? QNumber(1L) : tp->divisor;
    if (d.sign() < 0 || !d.is_integer() || tp->coeffs.size() + 1 < tp->constraints.size())
        throw error("unsupported tightening step in LaZTighteningProof");
    QNumber w = lambda / d;
    int cn = tp->constraints.back();
    LinearTerm ltn = ctx.linear_term(cn);
    Sum S = summand(ltn, 0);
    B.H = S;
    B.q += w;
    B.side = 0;
    for (size_t i = 0; i + 1 < tp->constraints.size(); ++i) {
        const QNumber &lam = tp->coeffs[i];
        if (lam.is_zero())
            continue;
        int side = 0;
        if (ltn.cmp == LinearTerm::LE) side = lam.sign() < 0 ? 1 : -1;
        if (ltn.cmp == LinearTerm::GE) side = lam.sign() < 0 ? -1 : 1;
        int ci = tp->constraints[i];
        if (ctx.linear_term(ci).cmp != LinearTerm::EQ)
            throw error("unsupported tightening step in LaZTighteningProof");
        Sum R = summand(ctx.linear_term(ci), side);
        QNumber al = abs(lam);
        S.add(R, al);
        Status st = ctx.status_of(ctx.to_lit(ci).atom());
        if (Classifier::is_B_colorable(st)) {
            B.B.add(R, w * al);
            B.EB.add(R, al);
        } else if (Classifier::is_A_colorable(st)) {
            B.A.add(R, w * al);
            B.EA.add(R, al);
        } else {
            throw error("AB-mixed term not found in eq_itp map");
        }
    }
    // Rounding needs an integral sum: integer variables and coefficients
    // that the divisor divides.
    if (!S.eps.is_zero())
        throw error("unsupported tightening step in LaZTighteningProof");
    for (const auto &e : S.coeffs) {
        const Term_ *x = ctx.var_term(e.first);
        if (!x || x->symbol->get_output_type() != mgr->int_type || !(e.second / d).is_integer())
            throw error("unsupported tightening step in LaZTighteningProof");
    }
    B.d = d;
    B.modular = true;
    B.synthetic = true;
}

// With H = rho (a - b) + kappa inside a tightening step by d, A gives
// rho a = rho Ea + E_A exactly (E_A sums equalities), so a is congruent
// to Q = rho P_A modulo d, P_A being rho Ea + E_A without its A-local
// variables (whose coefficients d divides). Likewise B makes b congruent
// to rho P_B; when d divides P_A - P_B (coefficients and constant), both
// are congruent to Q. A gives sigma (C - a) >= 0, so a is at most (at
// least) c = Q + sigma d floor(sigma (C - Q) / d), the value of Q's class
// next to C on a's side; B gives sigma (b - C) >= -r, and r < d puts b
// beyond c. Returns c, or raises when a condition fails.
const Term_ *Interpolator::modular_term(Ctx &ctx, const Term_ *a, const Term_ *b, SplitBranch &B, const Sum &Ea,
                                        const Sum &Eb)
{
    auto fail = [&]() { return error("no integer split of a mixed inequality"); };
    auto is_int = [&](int v) {
        const Term_ *x = ctx.var_term(v);
        return x && x->symbol->get_output_type() == mgr->int_type;
    };
    if (a->symbol->get_output_type() != mgr->int_type || b->symbol->get_output_type() != mgr->int_type)
        throw fail();
    QNumber sigma(static_cast<long>(B.mu.sign()));
    const QNumber &d = B.d;
    if (!abs(B.mu).equals(B.q))
        throw fail();
    Sum C = B.A;
    C.scale(QNumber(1L) / B.mu);
    C.add(Ea, QNumber(1L));
    C.eps = QNumber(0L);
    for (const auto &e : C.coeffs)
        if (!is_int(e.first) || ctx.c->classify(ctx.var_term(e.first), false) != Classifier::AB_COMMON)
            throw fail();
    // The class of each side: its sum of equalities without the local
    // variables, which d must divide.
    auto class_of = [&](const Sum &Ex, const Sum &E, bool a_side) {
        Sum U = Ex;
        U.scale(sigma);
        U.add(E, QNumber(a_side ? 1L : -1L));
        Sum P;
        P.k = U.k;
        for (const auto &e : U.coeffs) {
            if (!is_int(e.first) || !e.second.is_integer())
                throw fail();
            if (ctx.c->classify(ctx.var_term(e.first), false) == Classifier::AB_COMMON)
                P.coeffs[e.first] = e.second;
            else if (!(e.second / d).is_integer())
                throw fail();
        }
        if (!P.k.is_integer())
            throw fail();
        return P;
    };
    Sum PA = class_of(Ea, B.EA, true), PB = class_of(Eb, B.EB, false);
    Sum D = diff(PA, PB);
    if (!(D.k / d).is_integer())
        throw fail();
    for (const auto &e : D.coeffs)
        if (!(e.second / d).is_integer())
            throw fail();
    Sum Q = PA;
    Q.scale(sigma);
    Sum RB = B.B;
    RB.scale(QNumber(1L) / abs(B.mu));
    RB.add(diff(C, Eb), sigma);
    if (!RB.coeffs.empty() || !(RB.k.less(d) || (RB.k.equals(d) && RB.eps.sign() < 0)))
        throw fail();
    // c = Q + sigma d floor(Y), Y = sigma (C - Q) / d, written as
    // floor((1/L) (L Y)) with L clearing Y's denominators.
    Sum Y = diff(C, Q);
    Y.scale(sigma / d);
    QNumber L = lcm_of_dens(Y, true);
    bool simp = mgr->simplification_enabled;
    mgr->simplification_enabled = false;
    auto term_of = [&](const Sum &s, const QNumber &m) {
        const Term_ *t = nullptr;
        for (const auto &e : s.coeffs) {
            const Term_ *u = mgr->make_times(mgr->make_number(e.second * m), ctx.var_term(e.first));
            t = t ? mgr->make_plus(t, u) : u;
        }
        if (!t || !s.k.is_zero()) {
            const Term_ *k = mgr->make_number(s.k * m);
            t = t ? mgr->make_plus(t, k) : k;
        }
        return t;
    };
    const Term_ *fl = mgr->make_floor(mgr->make_times(mgr->make_number(QNumber(1L) / L), term_of(Y, L)));
    const Term_ *ct = mgr->make_plus(term_of(Q, QNumber(1L)), mgr->make_times(mgr->make_number(sigma * d), fl));
    mgr->simplification_enabled = simp;
    return ct;
}

// c := a + A / mu as a term over common symbols. With round set (an
// integer a) a fractional c is rounded towards the side of a that A proves
// (floor for a <= c, ceiling for c <= a), and *rounded tells whether that
// happened; without it a fractional c over the integers is refused.
const Term_ *Interpolator::common_term(Ctx &ctx, const Term_ *a, const Sum &A, const QNumber &mu, const Sum &Ea,
                                       int round, bool *rounded)
{
    Sum C = A;
    C.scale(QNumber(1L) / mu);
    C.add(Ea, QNumber(1L));
    C.eps = QNumber(0L);
    bool is_int = a->symbol->get_output_type() == mgr->int_type;
    bool fractional = is_int && !lcm_of_dens(C, true).equals(QNumber(1L));
    if (rounded)
        *rounded = false;
    if (fractional && !round)
        throw error("non-integral common term for a split equality");
    // Rounding up is minus the floor of -C.
    if (fractional && round > 0)
        C.scale(QNumber(-1L));
    const Term_ *ct = nullptr;
    bool simp = mgr->simplification_enabled;
    if (fractional)
        mgr->simplification_enabled = false;
    for (const auto &vc : C.coeffs) {
        const Term_ *x = ctx.var_term(vc.first);
        if (!x || !is_common(ctx, x)) {
            mgr->simplification_enabled = simp;
            throw error("no common term for a split equality");
        }
        const Term_ *t = vc.second.equals(QNumber(1L)) ? x : mgr->make_times(mgr->make_number(vc.second), x);
        ct = ct ? mgr->make_plus(ct, t) : t;
    }
    if (!ct || !C.k.is_zero()) {
        const Term_ *k = mgr->make_number(C.k);
        ct = ct ? mgr->make_plus(ct, k) : k;
    }
    mgr->simplification_enabled = simp;
    if (fractional) {
        QNumber L = lcm_of_dens(C, true);
        // floor(C) as floor((1/L) * (L * C)), a term over common symbols.
        const Term_ *scaled = nullptr;
        mgr->simplification_enabled = false;
        for (const auto &vc : C.coeffs) {
            const Term_ *t = mgr->make_times(mgr->make_number(vc.second * L), ctx.var_term(vc.first));
            scaled = scaled ? mgr->make_plus(scaled, t) : t;
        }
        if (!C.k.is_zero() || !scaled) {
            const Term_ *k = mgr->make_number(C.k * L);
            scaled = scaled ? mgr->make_plus(scaled, k) : k;
        }
        mgr->simplification_enabled = simp;
        ct = mgr->make_floor(mgr->make_times(mgr->make_number(QNumber(1L) / L), scaled));
        if (round > 0)
            ct = mgr->make_times(mgr->make_number(-1), ct);
        if (rounded)
            *rounded = true;
    }
    return ct;
}

// The sides of a mixed atom: the A-colourable one first.
static std::pair<const Term_ *, const Term_ *> ab_sides(Classifier *cls, const Term_ *e)
{
    const Term_ *a = e->children[0], *b = e->children[1];
    if (!Classifier::is_B_colorable(cls->classify(b, false)))
        std::swap(a, b);
    if (!Classifier::is_B_colorable(cls->classify(b, false)) || !Classifier::is_A_colorable(cls->classify(a, false)))
        throw Interpolator::error("AB-mixed term not found in eq_itp map");
    return {a, b};
}

// The sides of a mixed arithmetic atom t0 <= t1 (or t0 = t1) whose two
// terms are not each of one side, as the integer solver makes them over
// sums of both sides: t0 - t1 is split into its A-local monomials a and
// the rest, whose negation is b (common monomials and the constant go to
// b), so that the atom reads a <= b (a = b).
std::pair<const Term_ *, const Term_ *> Interpolator::linear_sides(Ctx &ctx, const Term_ *e)
{
    Sum L = diff(linear_sum(*this, e->children[0]), linear_sum(*this, e->children[1]));
    const Term_ *a = nullptr, *b = nullptr;
    auto add = [&](const Term_ *&acc, const QNumber &q, const Term_ *x) {
        const Term_ *t = mgr->make_times(mgr->make_number(q), x);
        acc = acc ? mgr->make_plus(acc, t) : t;
    };
    for (const auto &vc : L.coeffs) {
        const Term_ *x = ctx.var_term(vc.first);
        if (!x)
            throw error("AB-mixed term not found in eq_itp map");
        Status st = ctx.c->classify(x, false);
        if (Classifier::is_B_colorable(st))
            add(b, QNumber(0L) - vc.second, x);
        else if (Classifier::is_A_colorable(st))
            add(a, vc.second, x);
        else
            throw error("AB-mixed term not found in eq_itp map");
    }
    if (!a || !b)
        throw error("AB-mixed term not found in eq_itp map");
    if (!L.k.is_zero())
        b = mgr->make_plus(b, mgr->make_number(QNumber(0L) - L.k));
    return {a, b};
}

proof::Proof *Interpolator::comb_with(proof::Proof *hyp, std::initializer_list<LeafPart> parts)
{
    proof::Proof *acc = proof::share(zero_proof());
    for (const LeafPart &pt : parts)
        for (const Leaf &lf : *pt.leaves)
            acc = new LaComb(new QNumber(lf.lambda * pt.scale), proof::share(lf.node), nullptr, acc, 0, 0, 0);
    return new LaComb(nullptr, hyp, nullptr, acc, 0, 0, 0);
}

std::pair<proof::Proof *, proof::Proof *> Interpolator::split_mixed_proof_by_sums(itp::TheoryAtomClassifier *c,
                                                                                  proof::Proof *p,
                                                                                  itp::EqItpMap &map)
{
    WalkScope scope(*this);
    Ctx ctx(*this, c);
    if (auto *sp = dynamic_cast<LaEqSplitLemma *>(p))
        return split_eq_lemma(ctx, sp, map);
    // A lemma split off before (the half of an equality proved inside a
    // combination step, read again with the chain) is over coloured
    // literals and the halves of split atoms: it stays as it is.
    if (auto *cl = dynamic_cast<LaCheckedLemma *>(p)) {
        for (TheoryLit l : cl->conflict) {
            Status st = l.atom() ? ctx.status_of(l.atom()) : Classifier::UNKNOWN;
            if (!l.atom() || map.lookup(l.atom()) || st == Classifier::AB_MIXED || st == Classifier::UNKNOWN)
                throw error("can't split a LaCheckedLemma");
        }
        return {proof::share(p), nullptr};
    }
    // Integer lemmas without a Farkas sum (branch and bound, equality
    // elimination) are kept when they touch no mixed atom; a tree of
    // internal branch and bound gets its leaves rewritten.
    auto refuse_mixed = [&](TheoryLit l, const char *what) {
        if (l.atom() && (map.lookup(l.atom()) || ctx.status_of(l.atom()) == Classifier::AB_MIXED))
            throw error(std::string("can't split a ") + what);
    };
    if (auto *bl = dynamic_cast<laz::LaZBBLemma *>(p)) {
        for (TheoryLit l : {bl->lit1, bl->lit2, bl->lit3})
            refuse_mixed(l, "LaZBBLemma");
        return {proof::share(p), nullptr};
    }
    if (auto *es = dynamic_cast<laz::LaZEqSubProof *>(p)) {
        // Equalities without an integer solution, some of them split
        // before (an interface equality that congruence proved across the
        // sides, say): each split one stands for its two halves, which
        // imply it, and the conflict over the halves goes to the private
        // solver, which checks what it gives. One that is still mixed, or
        // split and proved here, is refused.
        std::vector<TheoryLit> gamma;
        bool halves = false, unknown = false;
        auto add = [&](TheoryLit l) {
            if (std::find(gamma.begin(), gamma.end(), l) == gamma.end())
                gamma.push_back(l);
        };
        for (int ci : es->constraints) {
            TheoryLit l = ctx.to_lit(ci);
            const itp::EqItpInfo *info = l.atom() ? map.lookup(l.atom()) : nullptr;
            if (info && !l.negated()) {
                auto h = half_atoms(mgr, *info);
                add(TheoryLit(h.first, false));
                add(TheoryLit(h.second, false));
                halves = true;
                continue;
            }
            refuse_mixed(l, "LaZEqSubProof");
            if (l.atom())
                add(l);
            else
                unknown = true;
        }
        if (!halves)
            return {proof::share(p), nullptr};
        if (unknown)
            throw error("can't split a LaZEqSubProof");
        return {new LaCheckedLemma(gamma), nullptr};
    }
    if (auto *bb = dynamic_cast<laz::LaZInternalBBProof *>(p)) {
        // A tree whose leaves are disequality conflicts over a mixed
        // equality proves that equality from the other premises.
        std::unordered_set<int> branch;
        std::vector<proof::Proof *> leaves;
        if (bb_tree_leaves(bb, branch, leaves))
            for (proof::Proof *lf : leaves)
                if (auto *n = dynamic_cast<LaNeq *>(lf)) {
                    const Term_ *e = ctx.to_lit(n->constraint).atom();
                    if (e && mgr->is_equality(e->symbol) &&
                        (map.lookup(e) || ctx.status_of(e) == Classifier::AB_MIXED))
                        return checked_neq_split(ctx, e, bb, map);
                }
        proof::Proof *r = nullptr;
        try {
            r = rewrite_bb(ctx, bb, map);
        } catch (const Interpolator::error &) {
            // A leaf proves a mixed literal: when the tree is one cut over
            // both sides, it is split as that cut.
            proof::Proof *cut = bb_as_cut(ctx, bb);
            if (!cut)
                throw error("can't split a LaZInternalBBProof");
            struct Release {
                proof::Proof *p;
                ~Release() { proof::release(p); }
            } release_cut{cut};
            return split_mixed_proof_by_sums(c, cut, map);
        }
        return {r, nullptr};
    }
    auto *neq = dynamic_cast<LaNeq *>(p);
    if (!neq) {
        proof::Proof *r = rewrite_mixed(ctx, p, map);
        struct Release {
            proof::Proof *p;
            ~Release() { proof::release(p); }
        } release_r{r};
        // An implied literal l: the refutation is the sub-proof together
        // with not l.
        auto *imp = dynamic_cast<LaCombImp *>(r);
        proof::Proof *body = imp ? imp->proof : r;
        // A refutation that uses the negation of a mixed inequality, or
        // implies a mixed literal, would prove a mixed atom other than an
        // equality: only mixed equalities are split.
        for (const Leaf &lf : flatten(body)) {
            int hc = 0;
            if (auto *tp = dynamic_cast<laz::LaZTighteningProof *>(lf.node)) {
                // A mixed atom inside a tightening step can only be the
                // tightened constraint.
                for (size_t i = 0; i + 1 < tp->constraints.size(); ++i) {
                    TheoryLit l = ctx.to_lit(tp->constraints[i]);
                    if (l.atom() && ctx.status_of(l.atom()) == Classifier::AB_MIXED)
                        throw error("tightening step over an AB-mixed atom");
                }
                if (!tp->constraints.empty())
                    hc = tp->constraints.back();
            } else if (auto *h = dynamic_cast<LaHyp *>(lf.node)) {
                hc = h->constraint;
            }
            if (hc <= 0)
                continue;
            TheoryLit l = ctx.to_lit(hc);
            if (l.atom() && l.negated() && mgr->get_tag(l.atom()->symbol) == SymbolTag::LEQ &&
                ctx.status_of(l.atom()) == Classifier::AB_MIXED)
                throw error("Only AB-mixed equalities can be split");
        }
        if (imp) {
            TheoryLit il = ctx.to_lit(imp->constraint);
            if (!il.atom())
                throw error("unkonwn constraint in LaCombImp");
            if (map.lookup(il.atom()) || ctx.status_of(il.atom()) == Classifier::AB_MIXED)
                throw error(mgr->get_tag(il.atom()->symbol) == SymbolTag::LEQ && !il.negated()
                                ? "Only AB-mixed equalities can be split"
                                : "can't split a LaCombImp");
        }
        return {proof::share(r), nullptr};
    }
    TheoryLit l = ctx.to_lit(neq->constraint);
    if (!l.atom())
        throw error("unmapped neq in a LaNeq rule");
    const Term_ *e = l.atom();
    Status s = ctx.status_of(e);
    if (s == Classifier::UNKNOWN)
        throw error("atom unknown to the classifier");
    if (s == Classifier::AB_MIXED) {
        if (!mgr->is_equality(e->symbol))
            throw error("Only AB-mixed equalities can be split");
        if (map.lookup(e))
            return checked_neq_split(ctx, e, neq, map);
        try {
            auto r = split_neq(ctx, neq->constraint, e, neq->proof1, neq->proof2, map);
            // Halves rounded over the integers may hold only through
            // integer reasoning that the Farkas walk does not see: each half
            // must have an interpolant, else the split is made again with
            // the private solver.
            try {
                get_interpolant(c, r.first);
                get_interpolant(c, r.second);
            } catch (const TerminationTest::terminated &) {
                proof::release(r.first);
                proof::release(r.second);
                throw;
            } catch (const Exception &) {
                proof::release(r.first);
                proof::release(r.second);
                map.entries.erase(e);
                return checked_neq_split(ctx, e, neq, map);
            }
            return r;
        } catch (const TerminationTest::terminated &) {
            throw;
        } catch (const Exception &) {
            if (map.lookup(e))
                throw;
            return checked_neq_split(ctx, e, neq, map);
        }
    }
    if (c->classify_atom(e) == Classifier::UNKNOWN) {
        if (Classifier::is_B_colorable(s))
            c->add_B_atom(e);
        else
            c->add_A_atom(e);
    }
    proof::Proof *b1 = rewrite_mixed(ctx, neq->proof1, map);
    proof::Proof *b2 = rewrite_mixed(ctx, neq->proof2, map);
    return {new LaNeq(neq->constraint, b1, b2), nullptr};
}

// The leaves of a branch-and-bound tree rewritten over the halves of the
// map's atoms. A leaf that still holds a mixed atom (it would prove a mixed
// literal under the branch constraints) is refused: each leaf would need
// a common term of its own.
proof::Proof *Interpolator::rewrite_bb(Ctx &ctx, laz::LaZInternalBBProof *bb, itp::EqItpMap &map)
{
    proof::Proof *kids[2] = {nullptr, nullptr};
    struct Release {
        proof::Proof **p;
        ~Release()
        {
            proof::release(p[0]);
            proof::release(p[1]);
        }
    } release{kids};
    proof::Proof *src[2] = {bb->proof1, bb->proof2};
    for (int i = 0; i < 2; ++i) {
        if (!src[i])
            throw error("incomplete LaZInternalBBProof");
        if (auto *sub = dynamic_cast<laz::LaZInternalBBProof *>(src[i])) {
            kids[i] = rewrite_bb(ctx, sub, map);
            continue;
        }
        kids[i] = rewrite_mixed(ctx, src[i], map);
        for (const Leaf &lf : flatten(kids[i])) {
            std::vector<int> cs;
            if (auto *h = dynamic_cast<LaHyp *>(lf.node))
                cs.push_back(h->constraint);
            else if (auto *tp = dynamic_cast<laz::LaZTighteningProof *>(lf.node))
                cs = tp->constraints;
            for (int c : cs) {
                TheoryLit l = c >= 0 ? ctx.to_lit(c) : TheoryLit();
                if (l.atom() && ctx.status_of(l.atom()) == Classifier::AB_MIXED)
                    throw error("can't split a LaZInternalBBProof");
            }
        }
    }
    if (kids[0] == bb->proof1 && kids[1] == bb->proof2)
        return proof::share(bb);
    auto *node = new laz::LaZInternalBBProof(kids[0], kids[1], bb->constraint1, bb->constraint2, bb->term1, bb->term2);
    // The node took over both references.
    kids[0] = kids[1] = nullptr;
    return node;
}

// A copy of a Farkas proof with every hypothesis on constraint k replaced
// by the given proof.
static proof::Proof *replace_hypothesis(proof::Proof *root, int k, proof::Proof *by)
{
    std::unordered_map<proof::Proof *, proof::Proof *> done;
    std::vector<proof::Proof *> stack{root};
    while (!stack.empty()) {
        proof::Proof *p = stack.back();
        if (done.count(p)) {
            stack.pop_back();
            continue;
        }
        proof::Proof *r = nullptr;
        if (auto *cb = dynamic_cast<LaComb *>(p)) {
            bool ready = true;
            for (proof::Proof *q : {cb->proof2, cb->proof1})
                if (!done.count(q)) {
                    stack.push_back(q);
                    ready = false;
                }
            if (!ready)
                continue;
            r = new LaComb(cb->coeff1 ? new QNumber(*cb->coeff1) : nullptr, proof::share(done[cb->proof1]),
                           cb->coeff2 ? new QNumber(*cb->coeff2) : nullptr, proof::share(done[cb->proof2]), 0, 0, 0);
        } else if (auto *h = dynamic_cast<LaHyp *>(p); h && h->constraint == k) {
            r = proof::share(by);
        } else {
            r = proof::share(p);
        }
        stack.pop_back();
        done[p] = r;
    }
    proof::Proof *res = proof::share(done[root]);
    for (auto &e : done)
        proof::release(e.second);
    return res;
}

// A branch-and-bound node over a term T of both sides whose one branch
// is refuted from the negation H of a mixed inequality and equalities
// alone: that branch is a cut, (H + the equalities)/d rounded, which gives
// the other branch constraint (or a stronger one). The node then reads as
// the other branch's refutation with the cut in place of its branch
// constraint, which splits like any refutation through a cut over the
// split hypothesis. Null when the tree has no such shape.
proof::Proof *Interpolator::bb_as_cut(Ctx &ctx, laz::LaZInternalBBProof *bb)
{
    // The tree's own branch literals, apart from those of any tree being
    // read around this one.
    WalkScope scope(*this);
    Ctx bctx(*this, ctx.c);
    in_bb_proof = true;
    proof::Proof *res = bb_as_cut_in(bctx, bb);
    // The result must not lean on any branch constraint of the tree.
    if (res)
        for (const Leaf &lf : flatten(res))
            if (auto *hy = dynamic_cast<LaHyp *>(lf.node); hy && bctx.bb_lits.count(hy->constraint)) {
                proof::release(res);
                return nullptr;
            }
    return res;
}

// Nested trees are read from the leaves up: an inner node that reads as a
// cut becomes a refutation that the outer node can use as a leaf.
proof::Proof *Interpolator::bb_as_cut_in(Ctx &bctx, laz::LaZInternalBBProof *bb)
{
    if (!bb->proof1 || !bb->proof2)
        return nullptr;
    map_laz_bb_tlit(bctx, bb->constraint1, bb->term1);
    map_laz_bb_tlit(bctx, bb->constraint2, bb->term2);
    proof::Proof *kids[2] = {nullptr, nullptr};
    struct Release {
        proof::Proof **p;
        ~Release()
        {
            proof::release(p[0]);
            proof::release(p[1]);
        }
    } release_kids{kids};
    proof::Proof *src[2] = {bb->proof1, bb->proof2};
    for (int i = 0; i < 2; ++i) {
        if (auto *sub = dynamic_cast<laz::LaZInternalBBProof *>(src[i])) {
            kids[i] = bb_as_cut_in(bctx, sub);
            if (!kids[i])
                return nullptr;
        } else {
            kids[i] = proof::share(src[i]);
        }
    }
    for (int cut = 0; cut < 2; ++cut) {
        proof::Proof *cp = kids[cut], *other = kids[1 - cut];
        int kc = cut ? bb->constraint2 : bb->constraint1, ko = cut ? bb->constraint1 : bb->constraint2;
        std::vector<Leaf> leaves;
        try {
            leaves = flatten(cp);
        } catch (const Exception &) {
            continue;
        }
        struct Eq {
            int c, side;
            QNumber lambda;
        };
        std::vector<Eq> eqs;
        int h = 0;
        QNumber mh(0L);
        bool ok = true;
        for (const Leaf &lf : leaves) {
            auto *hy = dynamic_cast<LaHyp *>(lf.node);
            if (!hy) {
                ok = false;
                break;
            }
            if (hy->constraint == kc || hy->constraint <= 0)
                continue;
            TheoryLit l = bctx.to_lit(hy->constraint);
            if (!l.atom()) {
                ok = false;
                break;
            }
            if (l.negated() && mgr->get_tag(l.atom()->symbol) == SymbolTag::LEQ &&
                bctx.status_of(l.atom()) == Classifier::AB_MIXED) {
                if ((h && h != hy->constraint) || hy->eq_side != 0) {
                    ok = false;
                    break;
                }
                h = hy->constraint;
                mh += lf.lambda;
                continue;
            }
            if (bctx.linear_term(hy->constraint).cmp != LinearTerm::EQ || hy->eq_side == 0) {
                ok = false;
                break;
            }
            eqs.push_back(Eq{hy->constraint, hy->eq_side, lf.lambda});
        }
        if (!ok || !h || mh.sign() <= 0)
            continue;
        LinearTerm ltn = bctx.linear_term(h);
        if (ltn.cmp != LinearTerm::LE && ltn.cmp != LinearTerm::GE)
            continue;
        // The step's sum S = H + the equalities at the leaf's scale over H.
        Sum S = summand(ltn, 0);
        std::vector<int> cons;
        std::vector<QNumber> coeffs;
        for (const Eq &e : eqs) {
            QNumber m = e.lambda / mh;
            bool neg = ltn.cmp == LinearTerm::LE ? e.side == 1 : e.side == -1;
            cons.push_back(e.c);
            coeffs.push_back(neg ? QNumber(0L) - m : m);
            S.add(summand(bctx.linear_term(e.c), e.side), m);
        }
        cons.push_back(h);
        if (!S.eps.is_zero() || S.coeffs.empty() || !lcm_of_dens(S, false).equals(QNumber(1L)))
            continue;
        QNumber d(0L);
        for (const auto &e : S.coeffs)
            d = gcd(d, abs(e.second));
        Sum F = S;
        F.k = QNumber(0L);
        F.scale(QNumber(1L) / d);
        F.k = (S.k / d).floor();
        // The other branch's constraint O = rho F + kappa: F must be at
        // least as strong (rho F.k <= O.k).
        LinearTerm lto = bctx.linear_term(ko);
        if (lto.cmp != LinearTerm::LE && lto.cmp != LinearTerm::GE)
            continue;
        Sum O = summand(lto, 0);
        QNumber rho;
        try {
            rho = ratio(O, F);
        } catch (const Exception &) {
            continue;
        }
        if (rho.sign() <= 0 || !O.eps.is_zero() || O.k.less(rho * F.k))
            continue;
        auto *tp = new laz::LaZTighteningProof();
        tp->constraints = cons;
        tp->coeffs = coeffs;
        tp->divisor = d;
        tp->tight_var = bctx.tight_var();
        proof::Proof *scaled = new LaComb(new QNumber(rho), tp, nullptr, proof::share(zero_proof()), 0, 0, 0);
        proof::Proof *res = replace_hypothesis(other, ko, scaled);
        proof::release(scaled);
        // The result must not lean on the branch constraints any more.
        bool clean = true;
        for (const Leaf &lf : flatten(res))
            if (auto *hy = dynamic_cast<LaHyp *>(lf.node))
                clean = clean && hy->constraint != kc && hy->constraint != ko;
        if (clean)
            return res;
        proof::release(res);
    }
    return nullptr;
}

// Questions to the private solver per split, beyond which candidates
// count as failed.
static const int max_split_questions = 2000;

// Candidate common terms for splitting a mixed literal of type ty under
// the hypotheses G, in runs c(j) over the integers j, each c(j) never less
// than c(j - 1): the common terms x of G (and their negations) and the
// numerals, x + j; over the integers also values of a residue class near a
// bound, x + m floor((y - x + j) / m) for the moduli m that G's
// coefficients give (the floor written as the tightening steps write
// theirs), and quotients floor((y + j) / m), where a side holds m x = y.
// Each is only a candidate: the caller asks a private solver which of them
// G makes lie between the two sides.
std::vector<Interpolator::CandidateRun> Interpolator::candidate_runs(Ctx &ctx, const std::vector<const Term_ *> &atoms,
                                                                     const Type *ty)
{
    std::vector<const Term_ *> bases{nullptr};
    {
        std::vector<const Term_ *> st = atoms;
        hsh::HashSet<const Term_ *> visited;
        while (!st.empty()) {
            const Term_ *t = st.back();
            st.pop_back();
            if (!visited.insert(t).second)
                continue;
            for (uint64_t i = 0; i < t->arity(); ++i)
                st.push_back(t->children[i]);
            // Common to the lemma's sides, or to the groups' (a symbol of
            // both groups that the lemma meets on one side only).
            if (t->symbol->get_output_type() == ty && !mgr->is_interpreted(t->symbol) &&
                (ctx.c->classify(t, false) == Classifier::AB_COMMON || ctx.c->group_common(t)))
                bases.push_back(t);
        }
    }
    // Their negations, for sides that hold a term with coefficient -1.
    for (size_t i = 1, n = bases.size(); i < n; ++i)
        bases.push_back(mgr->make_times(mgr->make_number(-1), bases[i]));
    std::vector<CandidateRun> runs;
    for (const Term_ *x : bases)
        runs.push_back(CandidateRun{0, x, nullptr, 0});
    if (ty != mgr->int_type)
        return runs;
    std::vector<long> moduli;
    for (const Term_ *atom : atoms) {
        std::vector<const Term_ *> st{atom};
        while (!st.empty()) {
            const Term_ *t = st.back();
            st.pop_back();
            for (uint64_t i = 0; i < t->arity(); ++i)
                st.push_back(t->children[i]);
            QNumber k;
            if (mgr->get_tag(t->symbol) == SymbolTag::TIMES && mgr->is_number(t->children[0]->symbol, &k)) {
                long v = 0;
                if (abs(k).get_long(&v) && v >= 2 && v <= 6 && std::find(moduli.begin(), moduli.end(), v) == moduli.end())
                    moduli.push_back(v);
            }
        }
    }
    for (long mod : moduli)
        for (const Term_ *x : bases)
            for (const Term_ *y : bases)
                if (y && y != x)
                    runs.push_back(CandidateRun{1, x, y, mod});
    for (long mod : moduli)
        for (const Term_ *y : bases)
            if (y)
                runs.push_back(CandidateRun{2, nullptr, y, mod});
    return runs;
}

const Term_ *Interpolator::candidate_at(const CandidateRun &r, long j)
{
    auto plus = [&](const Term_ *x, long k) {
        if (!x)
            return mgr->make_number(k);
        return k ? mgr->make_plus(x, mgr->make_number(k)) : x;
    };
    auto floor_div = [&](const Term_ *d) {
        return mgr->make_floor(mgr->make_times(mgr->make_number(QNumber(1L) / QNumber(r.mod)), d));
    };
    switch (r.kind) {
    case 0:
        return plus(r.x, j);
    case 1: {
        const Term_ *d = r.x ? mgr->make_plus(r.y, mgr->make_times(mgr->make_number(-1), r.x)) : r.y;
        const Term_ *c = mgr->make_times(mgr->make_number(r.mod), floor_div(plus(d, j)));
        return r.x ? mgr->make_plus(r.x, c) : c;
    }
    default:
        return floor_div(plus(r.y, j));
    }
}

// The terms of the runs at the offsets near 0, run by run.
std::vector<const Term_ *> Interpolator::candidate_terms(Ctx &ctx, const std::vector<const Term_ *> &atoms, const Type *ty)
{
    const long reach = 6;
    std::vector<const Term_ *> terms;
    for (const CandidateRun &r : candidate_runs(ctx, atoms, ty))
        for (long j = -reach; j <= reach; ++j)
            terms.push_back(candidate_at(r, j));
    return terms;
}

// The largest j (with below set; the smallest without) at which a
// condition holds that holds for all j up to some j* (from some j* on),
// searched by doubling and halving within a bound; false when it holds
// nowhere within the bound.
bool Interpolator::extreme_offset(const std::function<bool(long)> &holds, bool below, long &out)
{
    const long bound = 1L << 24;
    auto at = [&](long j) { return holds(below ? j : -j); };
    long lo, hi; // at(lo) holds, at(hi) does not, lo < hi
    if (at(0)) {
        lo = 0;
        long step = 1;
        while (step <= bound && at(step)) {
            lo = step;
            step *= 2;
        }
        if (step > bound) {
            out = below ? lo : -lo;
            return true;
        }
        hi = step;
    } else {
        hi = 0;
        long step = 1;
        while (step <= bound && !at(-step)) {
            hi = -step;
            step *= 2;
        }
        if (step > bound)
            return false;
        lo = -step;
    }
    while (hi - lo > 1) {
        long mid = lo + (hi - lo) / 2;
        if (at(mid))
            lo = mid;
        else
            hi = mid;
    }
    out = below ? lo : -lo;
    return true;
}

// The leaves of a branch-and-bound tree (the root itself when it is no
// branch node) and the constraints its branches split on; false when a
// branch lacks one of its two proofs.
static bool bb_tree_leaves(proof::Proof *root, std::unordered_set<int> &branch, std::vector<proof::Proof *> &leaves)
{
    std::vector<laz::LaZInternalBBProof *> nodes;
    if (auto *bb = dynamic_cast<laz::LaZInternalBBProof *>(root))
        nodes.push_back(bb);
    else
        leaves.push_back(root);
    while (!nodes.empty()) {
        laz::LaZInternalBBProof *n = nodes.back();
        nodes.pop_back();
        branch.insert(n->constraint1);
        branch.insert(n->constraint2);
        for (proof::Proof *q : {n->proof1, n->proof2}) {
            if (!q)
                return false;
            if (auto *sub = dynamic_cast<laz::LaZInternalBBProof *>(q))
                nodes.push_back(sub);
            else
                leaves.push_back(q);
        }
    }
    return true;
}

// Whether a term is over symbols of both sides, by the lemma's atoms.
bool Interpolator::is_common(Ctx &ctx, const Term_ *t)
{
    return ctx.c->classify(t, false) == Classifier::AB_COMMON;
}

// The equality split (t1 = t2) or not (t1 <= t2) or not (t2 <= t1): kept
// as it is over coloured atoms; over a mixed equality its inequalities are
// mixed too, and only mixed equalities are split.
std::pair<proof::Proof *, proof::Proof *> Interpolator::split_eq_lemma(Ctx &ctx, LaEqSplitLemma *sp, itp::EqItpMap &)
{
    if (ctx.status_of(sp->eq) != Classifier::AB_MIXED)
        return {proof::share(sp), nullptr};
    throw error("AB-mixed term not found in eq_itp map");
}

// A disequality conflict over a mixed equality a = b that proves it from
// its other premises G, read without its Farkas sums: the branch-and-bound
// trees that integer branches take, premises over both sides that no sum
// separates, or an equality split before by another lemma (which keeps its
// common term, so that every lemma reads the atom through the same
// halves). A common c with G implying a = c and b = c is searched among the
// common terms of G (as for inequalities proved by trees), every candidate
// decided by a private solver; the halves become lemmas of their own (G
// and not a = c, G and not b = c), whose interpolants the private solver
// gives and checks.
std::pair<proof::Proof *, proof::Proof *> Interpolator::checked_neq_split(Ctx &ctx, const Term_ *e, proof::Proof *root,
                                                                          itp::EqItpMap &map)
{
    const char *refused = map.lookup(e) ? "AB-mixed equality proved twice" : "can't split a disequality conflict";
    const itp::EqItpInfo *known = map.lookup(e);
    std::vector<TheoryLit> gamma;
    // Mixed inequalities whose negations the conflict assumes as well: it
    // proves their disjunction with e.
    std::vector<const Term_ *> leqs;
    auto assume = [&](TheoryLit l) {
        if (!l.atom())
            throw error(refused);
        const itp::EqItpInfo *other = map.lookup(l.atom());
        if (l.negated() && mgr->get_tag(l.atom()->symbol) == SymbolTag::LEQ && l.atom() != e && !other &&
            ctx.status_of(l.atom()) == Classifier::AB_MIXED) {
            if (std::find(leqs.begin(), leqs.end(), l.atom()) == leqs.end())
                leqs.push_back(l.atom());
            return;
        }
        if (other) {
            // A split atom assumed: it stands for its two halves.
            if (l.negated())
                throw error(refused);
            auto hs = half_atoms(mgr, *other);
            for (const Term_ *h : {hs.first, hs.second})
                if (std::find(gamma.begin(), gamma.end(), TheoryLit(h, false)) == gamma.end())
                    gamma.push_back(TheoryLit(h, false));
            return;
        }
        Status st = ctx.status_of(l.atom());
        if (st == Classifier::AB_MIXED || st == Classifier::UNKNOWN)
            throw error(refused);
        if (std::find(gamma.begin(), gamma.end(), l) == gamma.end())
            gamma.push_back(l);
    };
    // The refutations under the branch-and-bound nodes and the
    // disequality conflicts over e; their branch constraints and the
    // disequality itself are no premises.
    std::unordered_set<int> skip;
    std::vector<proof::Proof *> leaves, stack{root};
    while (!stack.empty()) {
        proof::Proof *p = stack.back();
        stack.pop_back();
        if (!p)
            throw error(refused);
        if (auto *bb = dynamic_cast<laz::LaZInternalBBProof *>(p)) {
            skip.insert(bb->constraint1);
            skip.insert(bb->constraint2);
            stack.push_back(bb->proof1);
            stack.push_back(bb->proof2);
        } else if (auto *n = dynamic_cast<LaNeq *>(p)) {
            if (ctx.to_lit(n->constraint).atom() != e)
                throw error(refused);
            skip.insert(n->constraint);
            stack.push_back(n->proof1);
            stack.push_back(n->proof2);
        } else {
            leaves.push_back(p);
        }
    }
    auto constraint = [&](int kc) {
        if (kc != 0 && kc != -1 && kc != mapper->get_zero_constraint() && !skip.count(kc))
            assume(ctx.to_lit(kc));
    };
    walk_la_premises(std::move(leaves), [&](int kc) { assume(~ctx.to_lit(kc)); }, constraint, refused);
    // The conflict also assumes the negation of a mixed inequality: only
    // mixed equalities are split.
    if (!leqs.empty())
        throw error("Only AB-mixed equalities can be split");
    const Term_ *a, *b;
    if (known) {
        a = known->a_term;
        b = known->b_term;
    } else {
        try {
            std::tie(a, b) = ab_sides(ctx.c, e);
        } catch (const Exception &) {
            throw error(refused);
        }
    }
    itp::LemmaOracle o(mgr);
    std::vector<const Term_ *> q;
    for (TheoryLit l : gamma)
        q.push_back(l.negated() ? mgr->make_not(l.atom()) : l.atom());
    q.push_back(nullptr);
    int questions = 0;
    auto implied = [&](const Term_ *f) {
        if (++questions > max_split_questions)
            return false;
        q.back() = mgr->make_not(f);
        return o.unsat(q);
    };
    auto trivial = [&](const Term_ *h) { return h == mgr->true_term || h == mgr->false_term; };
    auto halves_hold = [&](const Term_ *c) {
        const Term_ *ha = make_interface_equality(mgr, a, c), *hb = make_interface_equality(mgr, b, c);
        return !trivial(ha) && !trivial(hb) && implied(ha) && implied(hb);
    };
    const Term_ *ct = known ? known->c_term : nullptr;
    if (ct) {
        if (!halves_hold(ct))
            throw error(refused);
    } else {
        const Type *ty = a->symbol->get_output_type();
        std::vector<const Term_ *> atoms;
        for (TheoryLit l : gamma)
            atoms.push_back(l.atom());
        for (const Term_ *c : candidate_terms(ctx, atoms, ty))
            if (halves_hold(c)) {
                ct = c;
                break;
            }
        // Further away: per run, the least c with a <= c implied is the only
        // one of the run that can equal a.
        for (const CandidateRun &run : ct ? std::vector<CandidateRun>() : candidate_runs(ctx, atoms, ty)) {
            long j;
            if (!extreme_offset(
                    [&](long i) {
                        const Term_ *h = mgr->make_leq(a, candidate_at(run, i));
                        return !trivial(h) && implied(h);
                    },
                    false, j))
                continue;
            if (halves_hold(candidate_at(run, j))) {
                ct = candidate_at(run, j);
                break;
            }
        }
        if (!ct)
            throw error(refused);
        map.insert(e, itp::EqItpInfo{a, b, ct});
        ctx.c->add_A_atom(make_interface_equality(mgr, a, ct));
        ctx.c->add_B_atom(make_interface_equality(mgr, b, ct));
    }
    auto lemma = [&](const Term_ *half) {
        std::vector<TheoryLit> conflict = gamma;
        conflict.push_back(TheoryLit(half, true));
        return new LaCheckedLemma(conflict);
    };
    return {lemma(make_interface_equality(mgr, a, ct)), lemma(make_interface_equality(mgr, b, ct))};
}

std::pair<proof::Proof *, proof::Proof *> Interpolator::split_neq(Ctx &ctx, int k, const Term_ *e, proof::Proof *below,
                                                                  proof::Proof *above, itp::EqItpMap &map)
{
    Classifier *cls = ctx.c;
    if (map.lookup(e))
        throw error("AB-mixed equality proved twice");
    const Term_ *a, *b;
    try {
        std::tie(a, b) = ab_sides(cls, e);
    } catch (const Exception &) {
        std::tie(a, b) = linear_sides(ctx, e);
    }
    SplitBranch br[2];
    proof::Proof *rewritten[2] = {nullptr, nullptr};
    struct Release {
        proof::Proof **p;
        ~Release()
        {
            proof::release(p[0]);
            proof::release(p[1]);
        }
    } release_branches{rewritten};
    Sum Ea = linear_sum(*this, a), Eb = linear_sum(*this, b);
    Sum D = diff(Ea, Eb);
    proof::Proof *subs[2] = {below, above};
    for (int i = 0; i < 2; ++i) {
        rewritten[i] = rewrite_mixed(ctx, subs[i], map);
        analyse_branch(ctx, rewritten[i], k, e, br[i]);
        br[i].mu = br[i].q * ratio(br[i].H, D);
    }
    if (br[0].mu.sign() == br[1].mu.sign())
        throw error("unexpected hypothesis on a split equality");
    QNumber sigma(static_cast<long>(br[0].mu.sign()));
    // Over the integers a fractional c is rounded towards the side of a
    // that A_1 proves: floor(C) when A_1 gives a <= C, the ceiling when it
    // gives C <= a.
    auto is_int = [&](const Term_ *t) { return t->symbol->get_output_type() == mgr->int_type; };
    bool rounded = false;
    const Term_ *ct = common_term(ctx, a, br[0].A, br[0].mu, Ea, is_int(a) && is_int(b) ? (sigma.sign() > 0 ? -1 : 1) : 0,
                                  &rounded);
    Sum Ec = linear_sum(*this, ct);
    Sum Ga = diff(Ea, Ec), Gb = diff(Eb, Ec);
    const Term_ *eq_a = make_interface_equality(mgr, a, ct), *eq_b = make_interface_equality(mgr, b, ct);
    if (eq_a == mgr->true_term || eq_b == mgr->true_term || eq_a == mgr->false_term || eq_b == mgr->false_term)
        throw error("trivial halves of a split equality");
    int ka = mapper->new_fake_constraint(TheoryLit(eq_a, true));
    int kb = mapper->new_fake_constraint(TheoryLit(eq_b, true));

    auto fake = [&](int kf, const Sum &G, const QNumber &sg) {
        Sum F = G;
        F.scale(sg);
        F.eps = QNumber(-1L);
        return new LaFakeHyp(kf, sg.sign() > 0 ? 1 : -1, equation_of_sum(F));
    };
    QNumber s1 = QNumber(1L) / abs(br[0].mu), s2 = QNumber(1L) / abs(br[1].mu);
    QNumber msigma = QNumber(0L) - sigma;
    // With c rounded to the integer c' next to C on A_1's side, the two
    // facts of rounding, F1: sigma (C - c') >= 0 and F2: sigma (c' - C) + 1
    // > 0, are valid and over common symbols (they count as B and add
    // nothing to the A sums). On the far sides, sigma (a - c') > 0 and
    // sigma (b - c') > 0 are integer facts, read as sigma (x - c') - 1 >= 0:
    // with F2 the far branches close as before, the near ones with F1.
    auto far = [&](int kf, const Sum &G) {
        if (!rounded) return static_cast<proof::Proof *>(fake(kf, G, sigma));
        Sum F = G;
        F.scale(sigma);
        F.k -= QNumber(1L);
        return static_cast<proof::Proof *>(new LaFakeHyp(kf, sigma.sign() > 0 ? 1 : -1, equation_of_sum(F)));
    };
    Sum C = br[0].A;
    C.scale(QNumber(1L) / br[0].mu);
    C.add(Ea, QNumber(1L));
    C.eps = QNumber(0L);
    Sum F1 = diff(C, Ec), F2 = diff(Ec, C);
    F1.scale(sigma);
    F2.scale(sigma);
    F2.k += QNumber(1L);
    F2.eps = QNumber(-1L);
    int kf1 = 0, kf2 = 0;
    if (rounded) {
        auto sum_term = [&](const Sum &x) {
            const Term_ *t = mgr->make_number(x.k);
            for (const auto &vc : x.coeffs)
                t = mgr->make_plus(t, mgr->make_times(mgr->make_number(vc.second), ctx.var_term(vc.first)));
            return t;
        };
        bool simp = mgr->simplification_enabled;
        mgr->simplification_enabled = false;
        const Term_ *f1 = mgr->make_leq(mgr->make_number(0), sum_term(F1));
        const Term_ *f2 = mgr->make_leq(sum_term(F2), mgr->make_number(0));
        mgr->simplification_enabled = simp;
        kf1 = mapper->new_fake_constraint(TheoryLit(f1, false));
        kf2 = mapper->new_fake_constraint(TheoryLit(f2, true));
    }
    auto with_fact = [&](proof::Proof *p, int kf, const Sum &F) {
        if (!rounded) return p;
        return static_cast<proof::Proof *>(new LaComb(nullptr, new LaFakeHyp(kf, 0, equation_of_sum(F)), nullptr, p, 0, 0, 0));
    };
    proof::Proof *x1 = with_fact(comb_with(far(ka, Ga), {{&br[0].a_leaves, s1}}), kf2, F2);
    proof::Proof *x2 = with_fact(
        comb_with(fake(ka, Ga, msigma), {{&br[1].a_leaves, s2}, {&br[1].b_leaves, s2}, {&br[0].b_leaves, s1}}), kf1,
        F1);
    proof::Proof *y1 = with_fact(comb_with(fake(kb, Gb, msigma), {{&br[0].b_leaves, s1}}), kf1, F1);
    proof::Proof *y2 = with_fact(
        comb_with(far(kb, Gb), {{&br[1].a_leaves, s2}, {&br[1].b_leaves, s2}, {&br[0].a_leaves, s1}}), kf2, F2);
    proof::Proof *first = new LaNeq(ka, x1, x2);
    proof::Proof *second = new LaNeq(kb, y1, y2);
    map.insert(e, itp::EqItpInfo{a, b, ct});
    cls->add_A_atom(eq_a);
    cls->add_B_atom(eq_b);
    return {first, second};
}

} // namespace la
} // namespace trux
