#include "smt/fp/fpicacdclsolver.h"

#include "smt/dpll/dpllproof.h"
#include "smt/euf/eufsolver.h"
#include "smt/fp/fpicinterpolator.h"
#include "smt/fp/fpsolverhelpers.h"
#include "smt/proof/proofmanager.h"
#include "smt/theory/theoryeqpropagator.h"
#include "smt/terms/termmanager.h"
#include "smt/theory/iesimplifier.h"
#include "smt/utils/cachecleaner.h"
#include "smt/utils/logger.h"
#include "smt/utils/terminationtest.h"

#include <algorithm>
#include <iostream>
#include <sstream>
#include "base/Sort.h"

namespace trux {
namespace fp {

namespace {

// Propagations allowed at one decision level before the search decides
// again: narrowing one representable value at a time (x < y and y < x)
// would otherwise take as many steps as the format has values. Stopping
// early is sound: conflicts need empty intervals, and a consistent answer
// needs every literal to hold exactly.
const uint64_t kLevelPropagationLimit = 2000;

bool is_rounding(TermManager *mgr, const Term_ *t) { return t->symbol->get_output_type() == mgr->fprounding_type; }

// The mode of a rounding constant (as IEEEFloat numbers them), 4 for any
// other symbol.
int to_concrete_rounding(TermManager *mgr, const Symbol *s)
{
    if (mgr->is_fprounding_even(s)) return IEEEFloat::ROUND_NEAREST_EVEN;
    if (mgr->is_fprounding_zero(s)) return IEEEFloat::ROUND_ZERO;
    if (mgr->is_fprounding_plus_inf(s)) return IEEEFloat::ROUND_PLUS_INF;
    if (mgr->is_fprounding_minus_inf(s)) return IEEEFloat::ROUND_MINUS_INF;
    return 4;
}

bool is_fp(TermManager *mgr, const Term_ *t) { return mgr->is_fp_type(t->symbol->get_output_type()); }

} // namespace

FpValueInterval &FpBoundsTrail::get_interval(const Term_ *t)
{
    FpValueInterval &i = intervals[t];
    if (!i.initialized()) i.init(mgr, t);
    return i;
}

void FpBoundsTrail::debug_dump(bool leaves_only) const
{
    std::cout << "BEGIN VALUE DOMAIN\n";
    std::vector<const Term_ *> terms;
    for (auto &kv : intervals)
        if (!leaves_only || is_leaf_symbol(mgr, kv.first)) terms.push_back(kv.first);
    trux::sortimpl::sort(terms.data(), terms.size(), [](const Term_ *a, const Term_ *b) { return a->id < b->id; });
    for (const Term_ *t : terms) std::cout << " " << t->to_shallow_str() << " := " << intervals.find(t)->second << std::endl;
    std::cout << "END VALUE DOMAIN" << std::endl;
}

bool FpIntervalDeductionManager::deduce(FpBoundsTrail &trail, const FpConstraint *c,
                                        std::vector<const FpBoundElement *> &out)
{
    if (stats_ptr) ++stats_ptr->calls;
    if (trail.conflict_term) return false;
    if (!icp.check_sat(trail.intervals, *c, 1, true)) return false;
    out.clear();
    for (auto &kv : icp.get_changes()) {
        const Term_ *t = kv.first;
        // Bounds of the operations inside the constraint stay in the
        // propagation; only the variables' bounds go on the trail.
        if (!is_terminal(mgr, t) || mgr->is_number(t->symbol)) continue;
        const FpValueInterval &n = kv.second;
        FpValueInterval &o = trail.get_interval(t);
        // A bound whose bit pattern changed becomes an element.
        if (!packed_eq(o.lo(), n.lo())) out.push_back(domain->new_element(t, true, n.lo()));
        if (!packed_eq(o.hi(), n.hi())) out.push_back(domain->new_element(t, false, n.hi()));
    }
    return true;
}

int FpIntervalConstraintDepManager::DepVisitor::visit(const Term_ *t, bool preorder)
{
    if (!preorder) return DESCEND;
    if (!is_terminal(index->mgr, t)) return DESCEND;
    index->deps[t].push_back(c);
    return SKIP_CHILDREN;
}

void FpIntervalConstraintDepManager::register_constraint(const FpConstraint *c)
{
    if (const FpBoundsConstraint *b = dynamic_cast<const FpBoundsConstraint *>(c)) {
        for (const FpBoundElement &e : *b) deps[e.term()].push_back(c);
        return;
    }
    DepVisitor cb(this, c);
    TermVisitor<DepVisitor> walk(&cb);
    walk.visit(static_cast<const FpTLitConstraint *>(c)->lit.atom(), true);
}

// ------------------------------------------------------------ search

bool FpAcdclTraits::push(Trail &trail, Element e)
{
    trail.marks.push_back(trail.changed.size());
    trail.elements.push_back(e);
    const Term_ *t = e->term();
    FpValueInterval &i = trail.get_interval(t);
    bool tightened = false;
    if (e->is_lower()) {
        if (packed_lt(i.lo(), e->value)) {
            i.info.push_back(FpValueInterval::INFO_LOWER);
            i.lower.push_back(e->value);
            trail.changed.push_back(t);
            tightened = true;
        }
    } else if (packed_lt(e->value, i.hi())) {
        i.info.push_back(FpValueInterval::INFO_UPPER);
        i.upper.push_back(e->value);
        trail.changed.push_back(t);
        tightened = true;
    }
    if (i.empty()) trail.conflict_term = t;
    return tightened;
}

void FpAcdclTraits::pop(Trail &trail)
{
    size_t m = trail.marks.back();
    trail.marks.pop_back();
    while (trail.changed.size() > m) {
        const Term_ *t = trail.changed.back();
        trail.changed.pop_back();
        FpValueInterval &i = trail.intervals[t];
        if (i.info.back() == FpValueInterval::INFO_LOWER)
            i.lower.pop_back();
        else
            i.upper.pop_back();
        i.info.pop_back();
    }
    trail.conflict_term = nullptr;
    trail.elements.pop_back();
}

FpAcdclTraits::Element FpAcdclTraits::negate(Domain &d, Element e)
{
    FpBoundElement n = negate_bound(*e);
    return d.new_element(n.term(), n.is_lower(), n.value);
}

FpAcdclTraits::Element FpAcdclTraits::asserting(Domain &d, const Constraint *learnt)
{
    const FpBoundElement &a = (*static_cast<const FpBoundsConstraint *>(learnt))[0];
    return d.new_element(a.term(), a.is_lower(), a.value);
}

void FpAcdclTraits::print(std::ostream &out, Element e) { e->print(out); }

void FpAcdclTraits::print(std::ostream &out, const Constraint *c)
{
    if (c)
        c->print(out);
    else
        out << "NULL";
}

FpAcdclSearch::FpAcdclSearch(TermManager *m, FpDecDepManager &dec_dep, const TerminationTest *s, Logger *logger,
                             int generalization, int generalization_limit, bool fair, bool proofs,
                             int single_propagation_limit)
    : mgr(m), domain(m), trail(domain), deduction(logger, &domain, single_propagation_limit),
      abduction(logger, domain, generalization == 2 || generalization == 3 ? 1 : 0, false, generalization != 3,
                generalization_limit, !fair),
      cdeps(m, &domain), decision(domain, trail, dec_dep), choice(domain, trail),
      engine(logger, &domain, &deduction, &trail, &cdeps, &decision, &abduction, &choice)
{
    engine.decisions_only = generalization == 0;
    engine.stats = &stats;
    engine.stop = s;
    engine.final_check = this;
    engine.level_propagation_limit = kLevelPropagationLimit;
    abduction.set_stats(abduction_stats);
    abduction.set_termination_test(s);
    // The proof manager is made for every check; the engine records into
    // it only under proof generation.
    proof_mgr = new FpIntervalProofManager(m, &domain);
    if (proofs) engine.proof_mgr = proof_mgr;
}

FpAcdclSearch::~FpAcdclSearch() { delete proof_mgr; }

void FpAcdclSearch::set_rounding_value(const Term_ *r, IEEEFloat::rounding_mode m)
{
    rounding[r] = m;
    deduction.set_rounding_value(r, m);
    abduction.set_rounding_value(r, m);
}

void FpAcdclSearch::collect_terms(const Term_ *atom, std::vector<const Term_ *> &terms)
{
    hsh::HashSet<const Term_ *> seen;
    std::vector<const Term_ *> stack{atom};
    while (!stack.empty()) {
        const Term_ *t = stack.back();
        stack.pop_back();
        if (!seen.insert(t).second) continue;
        if (is_fp(mgr, t)) terms.push_back(t);
        if (t != atom && is_terminal(mgr, t)) continue;
        for (uint64_t i = 0; i < t->arity(); ++i) stack.push_back(t->children[i]);
    }
}

void FpAcdclSearch::add_literal(TheoryLit l)
{
    literals.push_back(l);
    FpTLitConstraint *c = new FpTLitConstraint(l);
    engine.do_add_constraint(c, new InternalProof(c), engine.constraints);
    std::vector<const Term_ *> terms;
    collect_terms(l.atom(), terms);
    for (const Term_ *t : terms)
        if (is_interval_variable(mgr, t) && variable_set.insert(t).second) variables.push_back(t);
}

// The decision terms are the dependency manager's order, both tiers, over
// every atom it was told. A variable of an assigned literal outside it (its
// atom never told) comes last: left undecided, the final check would refute
// a consistent assignment it never completed. Input: assume
// fp.eq (fp.add RNE x y) 3.0 without telling its atom; the check answered
// false.
void FpAcdclSearch::set_decision_order()
{
    decision.extra.clear();
    hsh::HashSet<const Term_ *> placed;
    for (const Term_ *t : decision.dec_dep->decision_order) placed.insert(t);
    for (const Term_ *t : variables)
        if (placed.insert(t).second) decision.extra.push_back(t);
}

bool FpAcdclSearch::search()
{
    return engine.do_search();
}

uint32_t FpIntervalDecisionHeuristic::draw()
{
    seed = (seed * 25214903917ULL + 11) & ~(uint64_t(1) << 49);
    return static_cast<uint32_t>(seed >> 16);
}

bool FpIntervalDecisionHeuristic::singleton(const Term_ *t)
{
    FpValueInterval &i = trail->get_interval(t);
    if (!i.initialized()) return false;
    return packed_eq(i.lo(), i.hi());
}

IEEEFloat FpIntervalDecisionHeuristic::pick_mid_point(const Term_ *t)
{
    FpValueInterval &i = trail->get_interval(t);
    return utils::pick_mid_avg(IEEEFloat(i.lo()), IEEEFloat(i.hi()));
}

const FpBoundElement *FpIntervalDecisionHeuristic::remember(const FpBoundElement *e)
{
    last.word_ = e->word_;
    last.value = e->value;
    return e;
}

// Splits settle the special values first: NaN, then the infinities, then
// the sign; only then is an interval halved at its midpoint (the
// candidates in turn, the side at random).
const FpBoundElement *FpIntervalDecisionHeuristic::decide()
{
    const std::vector<const Term_ *> &terms = dec_dep->decision_order;
    const size_t first_tier = std::min(dec_dep->order_split, terms.size());
    std::vector<const Term_ *> &cands = candidates;
    cands.clear();
    for (size_t k = 0; k < first_tier; ++k)
        if (!singleton(terms[k])) cands.push_back(terms[k]);
    if (cands.empty()) {
        if (first_tier >= terms.size() && extra.empty()) return domain->top();
        for (size_t k = first_tier; k < terms.size(); ++k)
            if (!singleton(terms[k])) cands.push_back(terms[k]);
        for (const Term_ *t : extra)
            if (!singleton(t)) cands.push_back(t);
        if (cands.empty()) return domain->top();
    }
    // NaN precedes -infinity in the packed order: t >= -infinity excludes it.
    for (const Term_ *t : cands) {
        FpValueInterval &i = trail->get_interval(t);
        if (i.get_nan() != l_False) {
            IEEEFloat v = i.lo();
            v.self_inf(true);
            return remember(domain->new_element(t, true, v));
        }
    }
    for (const Term_ *t : cands) {
        FpValueInterval &i = trail->get_interval(t);
        if (i.lo().is_inf()) {
            IEEEFloat v = i.lo();
            v.packed_next(true);
            return remember(domain->new_element(t, true, v));
        }
        if (i.hi().is_inf()) {
            IEEEFloat v = i.hi();
            v.packed_next(false);
            return remember(domain->new_element(t, false, v));
        }
    }
    for (const Term_ *t : cands) {
        FpValueInterval &i = trail->get_interval(t);
        if (i.lo().get_sign() != i.hi().get_sign()) {
            // The side at random, not always t >= +0: a search that tries
            // the positive side first refutes all of it before it looks at
            // the other, and fp.leq x y, fp.leq y x, x != y (x = +0,
            // y = -0 is its only kind of solution) then refutes about 2^31
            // points one conflict each before it answers.
            IEEEFloat z = i.lo();
            z.self_zero(false);
            if (draw() & 1u) return remember(domain->new_element(t, true, z));
            z.set_sign(true);
            return remember(domain->new_element(t, false, z));
        }
    }
    const uint32_t n = static_cast<uint32_t>(cands.size());
    size_t k = n;
    if (last.has_term())
        for (size_t j = 0; j < cands.size(); ++j)
            if (cands[j] == last.term()) {
                k = (j + 1) % n;
                break;
            }
    if (k == n) k = draw() % n;
    const Term_ *t = cands[k];
    IEEEFloat v = pick_mid_point(t);
    if (draw() & 1u) return remember(domain->new_element(t, true, v));
    return remember(domain->new_element(t, false, v));
}

// With every variable fixed, each literal must hold under the exact IEEE
// evaluation of its terms: the first literal that fails is the conflict.
const FpConstraint *FpAcdclSearch::violated()
{
    values_.clear();
    for (const Term_ *t : variables) values_[t] = trail.get_interval(t).lo();
    ScopedValue simplify(mgr->simplification_enabled, true);
    hsh::HashMap<const Term_ *, const Term_ *> cache;
    std::vector<const Term_ *> args;
    for (size_t k = 0; k < literals.size(); ++k) {
        TheoryLit l = literals[k];
        std::vector<std::pair<const Term_ *, bool>> stack{{l.atom(), false}};
        while (!stack.empty()) {
            auto [s, done] = stack.back();
            stack.pop_back();
            if (cache.count(s)) continue;
            if (!done) {
                auto v = values_.find(s);
                if (v != values_.end()) {
                    cache[s] = deduction.icp.value_term(v->second);
                    continue;
                }
                if (is_rounding(mgr, s) && !is_concrete_rounding(mgr, s)) {
                    auto r = rounding.find(s);
                    if (r == rounding.end()) throw FpIcp::error("rounding mode without a value: " + s->to_shallow_str());
                    cache[s] = deduction.icp.rounding_term(r->second);
                    continue;
                }
                if (s->arity() == 0) {
                    cache[s] = s;
                    continue;
                }
                stack.push_back({s, true});
                for (uint64_t i = s->arity(); i-- > 0;) stack.push_back({s->children[i], false});
                continue;
            }
            args.clear();
            for (uint64_t i = 0; i < s->arity(); ++i) args.push_back(cache[s->children[i]]);
            const Term_ *z = fold_minmax_zeros(mgr, s->symbol, args, minmax_zero_mode);
            cache[s] = z ? z : mgr->make_term(s->symbol, args);
        }
        const Term_ *r = cache[l.atom()];
        if (r != mgr->true_term && r != mgr->false_term)
            throw FpIcp::error("cannot evaluate " + l.atom()->to_shallow_str() + " on a model");
        if ((r == mgr->true_term) == l.negated()) return engine.constraints[k];
    }
    return nullptr;
}

void FpAcdclSearch::model_values(hsh::HashMap<const Term_ *, IEEEFloat> &out) const
{
    out.clear();
    for (auto &kv : trail.intervals) {
        const Term_ *t = kv.first;
        if (!kv.second.initialized() || !is_terminal(mgr, t) || mgr->is_number(t->symbol) || !is_fp(mgr, t)) continue;
        out[t] = kv.second.lo();
    }
}

void FpAcdclSearch::used_literals(std::vector<TheoryLit> &out) const
{
    out.clear();
    if (!engine.unsat_proof) {
        for (const FpConstraint *c : engine.constraints)
            if (const FpTLitConstraint *t = dynamic_cast<const FpTLitConstraint *>(c)) out.push_back(t->lit);
        return;
    }
    hsh::HashSet<const InternalProof *> seen;
    std::vector<const InternalProof *> stack{engine.unsat_proof};
    while (!stack.empty()) {
        const InternalProof *p = stack.back();
        stack.pop_back();
        if (!seen.insert(p).second) continue;
        if (p->leaf()) {
            if (const FpTLitConstraint *t = dynamic_cast<const FpTLitConstraint *>(p->leaf())) out.push_back(t->lit);
            continue;
        }
        for (const InternalProof *q : p->premises()) stack.push_back(q);
    }
}

// ------------------------------------------------------------ theory solver

int AcdclConstr_lt::rank(TermManager *mgr, TheoryLit l)
{
    const bool neg = l.negated();
    switch (mgr->get_tag(l.atom()->symbol)) {
    case SymbolTag::EQ: return neg ? 1000 : 1;
    case SymbolTag::FP_EQ: return neg ? 1000 : 2;
    case SymbolTag::FP_ISNAN: return neg ? 3 : 4;
    case SymbolTag::FP_ISINF:
    case SymbolTag::FP_ISZERO:
    case SymbolTag::FP_ISSUBNORMAL: return neg ? 6 : 5;
    case SymbolTag::FP_LT:
    case SymbolTag::FP_LE: return neg ? 11 : 10;
    default: return 1000;
    }
}

FpAcdclSolver::FpAcdclSolver(Configuration::Theory::Fp *c, TermManager *m) : TheorySolver(m), config(c), dec_dep(m) {}

FpAcdclSolver::~FpAcdclSolver()
{
    proof::release(conflict_proof);
    delete rounding_solver;
    delete interpolator;
}

// The equality sub-solver of rounding modes, made on first use with the
// six distinctness facts of the four constants below every checkpoint;
// each check then adds its rounding equalities above one checkpoint.
//
// The rounding equalities of a check go above that checkpoint when
// symbolic roundings are known, and also for a rounding equality assumed
// while none is (it is checked all the same); otherwise there is no
// checkpoint and no rounding check.
void FpAcdclSolver::init_rounding_solver_if_needed()
{
    rounding_checkpoint = !known_roundings.empty();
    for (size_t k = 0; k < assumptions.size() && !rounding_checkpoint; ++k) {
        const Term_ *r = nullptr;
        int mode = 4;
        rounding_checkpoint = assumptions[k] != tlit_Undef && is_rounding_eq(assumptions[k], r, mode);
    }
    if (!rounding_checkpoint) return;
    if (!rounding_solver) {
        rounding_solver = new euf::Solver(*term_manager);
        rounding_solver->proofs_enabled = config->parent->parent->proof_generation;
        const Term_ *modes[4] = {term_manager->make_fprounding_even(), term_manager->make_fprounding_zero(),
                                 term_manager->make_fprounding_plus_inf(), term_manager->make_fprounding_minus_inf()};
        for (int i = 0; i < 4; ++i)
            for (int j = i + 1; j < 4; ++j) {
                const Term_ *q = make_interface_equality(term_manager, modes[i], modes[j]);
                rounding_solver->tell_atom(q);
                rounding_solver->push_constraint(q, false);
            }
    }
    rounding_solver->push_checkpoint();
}

bool FpAcdclSolver::log_on(int level) const { return logger->verbosity() >= level && logger->section_enabled("FP"); }

bool FpAcdclSolver::is_alien(const Term_ *t) { return fp::is_alien(term_manager, t); }

// Each distinct subterm is examined when the walk enters it and when it
// leaves it: a symbolic rounding new to the solver is recorded on entry and
// listed on leaving (once), a known one is listed both times (twice). The
// list is the atom's, and each of its terms gets a case-split lemma.
void FpAcdclSolver::collect_symbolic_roundings(const Term_ *atom)
{
    collected.clear();
    auto examine = [this](const Term_ *t) {
        if (!is_rounding(term_manager, t) || to_concrete_rounding(term_manager, t->symbol) != 4) return;
        if (known_roundings.count(t))
            collected.push_back(t);
        else
            known_roundings.insert(t);
    };
    // Bit 2 id: entered; bit 2 id + 1: done. The cleaner resets the bits of
    // every term marked, also when the walk is left by an exception.
    CacheCleaner<Term_, std::vector<bool>, TermIdOf> cleaner(&walk_marks, &walk_touched);
    auto mark = [this](const Term_ *t, size_t bit) {
        const size_t k = 2 * static_cast<size_t>(t->id) + bit;
        if (walk_marks.size() <= k) walk_marks.resize(2 * k + 2, false);
        if (!walk_marks[2 * t->id] && !walk_marks[2 * t->id + 1]) walk_touched.push_back(t);
        walk_marks[k] = true;
    };
    auto marked = [this](const Term_ *t, size_t bit) {
        const size_t k = 2 * static_cast<size_t>(t->id) + bit;
        return k < walk_marks.size() && walk_marks[k];
    };
    std::vector<const Term_ *> stack{atom};
    while (!stack.empty()) {
        const Term_ *t = stack.back();
        if (marked(t, 1)) {
            stack.pop_back();
            continue;
        }
        if (!marked(t, 0)) {
            mark(t, 0);
            examine(t);
            const size_t before = stack.size();
            for (uint64_t i = 0; i < t->arity(); ++i)
                if (!marked(t->children[i], 1)) stack.push_back(t->children[i]);
            if (stack.size() != before) continue;
        }
        examine(t);
        mark(t, 1);
        stack.pop_back();
    }
    if (collected.empty()) return;
    atom_roundings[atom] = collected;
    pending_lemmas.insert(pending_lemmas.end(), collected.begin(), collected.end());
}

TheorySolver::TellResult FpAcdclSolver::tell_atom(const Term_ *atom)
{
    TellResult r;
    if (!should_handle(term_manager, atom)) return r;
    collect_symbolic_roundings(atom);
    dec_dep.tell_atom(atom);
    r.own = r.wants_values = true;
    return r;
}

// The atom's symbolic roundings are forgotten, also those that other atoms
// still hold: an atom told later treats them as new.
void FpAcdclSolver::retract_atom(const Term_ *atom)
{
    auto it = atom_roundings.find(atom);
    if (it == atom_roundings.end()) return;
    for (const Term_ *t : it->second) known_roundings.erase(t);
    atom_roundings.erase(it);
}

void FpAcdclSolver::new_decision_level()
{
    assumptions.push_back(tlit_Undef);
    ++decision_level;
}

// Removing only separators keeps the outcome of the last check.
void FpAcdclSolver::cancel_until(int level)
{
    while (!assumptions.empty() && (level < 0 || decision_level > static_cast<size_t>(level))) {
        const TheoryLit l = assumptions.back();
        assumptions.pop_back();
        if (l == tlit_Undef) {
            --decision_level;
        } else {
            status = l_Undef;
            conflict.clear();
        }
    }
}

bool FpAcdclSolver::assume(TheoryLit l)
{
    assumptions.push_back(l);
    status = l_Undef;
    return true;
}

// The search reasons over FP literals only: an equality of the
// combination is accepted and not kept.
bool FpAcdclSolver::assume(TheoryEq *) { return true; }

bool FpAcdclSolver::has_lemmas() { return !pending_lemmas.empty(); }

// A rounding-mode term takes one of the four modes (appended to out).
TheorySolver::LemmaResult FpAcdclSolver::get_lemma(std::vector<TheoryLit> &out)
{
    const Term_ *r = pending_lemmas.back();
    pending_lemmas.pop_back();
    const Term_ *modes[4] = {term_manager->make_fprounding_even(), term_manager->make_fprounding_zero(),
                             term_manager->make_fprounding_plus_inf(), term_manager->make_fprounding_minus_inf()};
    for (const Term_ *m : modes) out.emplace_back(term_manager->make_equal(r, m), false);
    LemmaResult res;
    res.handle = const_cast<Term_ *>(r);
    // Its atoms are new: they get interpolation colours from their symbols,
    // and they are problem variables (the model reads the mode off them).
    res.flags = LemmaResult::LEMMA_PERMANENT | LemmaResult::LEMMA_CLASSIFY_ATOMS | LemmaResult::LEMMA_PROBLEM_VARS;
    return res;
}

proof::Proof *FpAcdclSolver::get_lemma_proof(void *handle)
{
    return new FpRoundingLemma(static_cast<const Term_ *>(handle));
}

// A case split is retracted with the frame it was added in, while atoms
// over its rounding term told before the frame stay: it is queued again,
// else the next checks would meet a rounding term that no equality can fix
// and stop with "rounding mode without a value". Input: assert
// (fp.eq (fp.add r x x) 2.0), then push, check-sat, pop, assert
// (fp.eq x 1.0) and check-sat again.
void FpAcdclSolver::retract_lemma(void *handle)
{
    const Term_ *r = static_cast<const Term_ *>(handle);
    if (known_roundings.count(r)) pending_lemmas.push_back(r);
}

// A float shared with another theory would need the combination, which
// the interval search does not take part in.
void FpAcdclSolver::notify_interface_term(const Term_ *t)
{
    if (term_manager->is_fp_type(t->symbol->get_output_type())) unimplemented();
}

void FpAcdclSolver::retract_interface_term(const Term_ *t)
{
    if (term_manager->is_fp_type(t->symbol->get_output_type())) unimplemented();
}

// An equality of rounding modes; when exactly one side is a mode constant,
// the other side and that constant's mode (else null and 4).
bool FpAcdclSolver::is_rounding_eq(TheoryLit l, const Term_ *&t, int &mode) const
{
    const Term_ *a = l.atom();
    if (term_manager->get_tag(a->symbol) != SymbolTag::EQ || !is_rounding(term_manager, a->children[0])) return false;
    t = nullptr;
    mode = 4;
    int x = to_concrete_rounding(term_manager, a->children[0]->symbol);
    int y = to_concrete_rounding(term_manager, a->children[1]->symbol);
    if ((x == 4) != (y == 4)) {
        t = x == 4 ? a->children[0] : a->children[1];
        mode = x == 4 ? y : x;
    }
    return true;
}

// The rounding-mode equalities of this check, above the checkpoint
// init_rounding_solver_if_needed opened: false with the conflict filled
// when they contradict each other or the distinctness of the four modes.
bool FpAcdclSolver::check_rounding_eqs()
{
    if (!rounding_checkpoint) return true;
    rounding_checkpoint = false;
    const bool consistent = rounding_solver->check();
    if (!consistent) {
        std::vector<const Term_ *> atoms;
        bool negated_first = false;
        euf::EqProof *p = rounding_solver->get_conflict(atoms, negated_first);
        for (size_t i = 0; i < atoms.size(); ++i) {
            const Term_ *a = atoms[i];
            // The distinctness facts are no literals of the search.
            if (is_concrete_rounding(term_manager, a->children[0]) &&
                is_concrete_rounding(term_manager, a->children[1]))
                continue;
            conflict.push_back(TheoryLit(a, i == 0 && negated_first));
        }
        if (config->parent->parent->proof_generation) {
            proof::release(conflict_proof);
            conflict_proof = nullptr;
            if (p) conflict_proof = new FpRoundingEqProof(rounding_solver, p);
        }
    }
    rounding_solver->backtrack(1);
    return consistent;
}

void FpAcdclSolver::add_rounding_eq(TheoryLit l)
{
    const Term_ *a = l.atom();
    if (!rounding_solver->has_node(a)) rounding_solver->tell_atom(a);
    rounding_solver->push_constraint(a, !l.negated());
}

bool FpAcdclSolver::check(bool approx)
{
    if (approx) return true;
    // Nothing was assumed or retracted since the last complete search.
    if (status != l_Undef) return status == l_True;
    const bool proofs = config->parent->parent->proof_generation;
    // The engine objects of this check.
    FpAcdclSearch s(term_manager, dec_dep, termination_test, logger, config->acdcl_conflict_generalization,
                    config->acdcl_single_generalization_limit, config->acdcl_generalization_fair, proofs,
                    config->acdcl_single_propagation_limit);
    s.minmax_zero_mode = config->minmax_zero_mode;
    // The propagation counters of every check add up in the solver's record.
    s.set_icp_stats(icp_totals);
    init_rounding_solver_if_needed();
    // Rounding-mode equalities go to the equality sub-solver, which knows
    // that the four modes differ; a positive one between a symbolic
    // rounding and a constant fixes that rounding's mode for the search
    // (the last such literal wins). Every other literal is a constraint.
    rounding_lits.clear();
    dec_dep.active_lits.clear();
    std::vector<std::pair<TheoryLit, size_t>> candidates;
    for (size_t k = 0; k < assumptions.size(); ++k) {
        const TheoryLit l = assumptions[k];
        if (l == tlit_Undef) continue;
        const Term_ *r = nullptr;
        int mode = 4;
        if (is_rounding_eq(l, r, mode)) {
            add_rounding_eq(l);
            if (!l.negated() && r) {
                s.set_rounding_value(r, static_cast<IEEEFloat::rounding_mode>(mode));
                rounding_lits[r] = l;
            }
            continue;
        }
        dec_dep.active_lits.insert(l.word());
        candidates.emplace_back(l, k);
    }
    // The literals enter the search by kind, each kind in assignment order.
    sortimpl::sort(candidates.data(), candidates.size(), AcdclConstr_lt(term_manager));
    std::vector<TheoryLit> lits;
    lits.reserve(candidates.size());
    for (const auto &c : candidates) lits.push_back(c.first);
    for (TheoryLit l : lits) s.add_literal(l);
    dec_dep.compute_order();
    s.set_decision_order();
    if (!check_rounding_eqs()) return false;
    // Intervals narrow a cycle of comparisons one representable value at a
    // time; the cycle itself is the conflict. Left to the search,
    // (fp.lt x y) and (fp.lt y x) over Float32 are not refuted within 30 s.
    // Its proof is the theory lemma
    // that the cycle's literals do not hold together, resolved with each of
    // them.
    std::vector<const Term_ *> sources;
    if (order_cycle(lits, conflict, sources)) {
        if (proofs) {
            auto *lemma = new FpIntervalLemma();
            for (TheoryLit l : conflict) lemma->lits.push_back(~FpBoundLit(l));
            auto *res = new FpOrderCycle(lemma, sources);
            for (TheoryLit l : conflict) res->steps.emplace_back(FpBoundLit(l), new FpIntervalHyp(l));
            proof::release(conflict_proof);
            conflict_proof = res;
        }
        model.clear();
        status = l_False;
        return false;
    }
    bool sat;
    try {
        sat = s.search();
    } catch (...) {
        add_totals(s);
        throw;
    }
    add_totals(s);
    if (sat) {
        s.model_values(model);
        status = l_True;
        return true;
    }
    // No model survives an unsatisfiable search.
    conflict.clear();
    model.clear();
    rounding_conflict_lits.clear();
    // The conflict: the literals the refutation used, then the
    // rounding-mode equalities that fixed the modes of their rounding terms.
    std::vector<TheoryLit> used;
    s.used_literals(used);
    for (TheoryLit l : used) {
        conflict.push_back(l);
        auto ar = atom_roundings.find(l.atom());
        if (ar == atom_roundings.end()) continue;
        for (const Term_ *t : ar->second) {
            auto m = rounding_lits.find(t);
            if (m != rounding_lits.end()) rounding_conflict_lits.push_back(m->second);
        }
    }
    conflict.insert(conflict.end(), rounding_conflict_lits.begin(), rounding_conflict_lits.end());
    status = l_False;
    proof::release(conflict_proof);
    conflict_proof = nullptr;
    if (proofs) {
        FpIntervalProof *u = s.unsat_interval_proof();
        if (u) {
            u->incref();
            if (!rounding_conflict_lits.empty()) {
                std::vector<const Term_ *> eqs;
                for (TheoryLit r : rounding_conflict_lits) eqs.push_back(r.atom());
                u = new FpIntervalSymbolicRounding(u, eqs);
            }
            conflict_proof = u;
        }
    }
    return false;
}

// Positive fp.lt, fp.leq and fp.eq literals order their arguments (none of
// which is then NaN): a cycle through a strict edge cannot hold.
bool FpAcdclSolver::order_cycle(const std::vector<TheoryLit> &lits, std::vector<TheoryLit> &out,
                                std::vector<const Term_ *> &sources)
{
    struct Edge {
        const Term_ *to;
        TheoryLit lit;
    };
    hsh::HashMap<const Term_ *, std::vector<Edge>> succ;
    std::vector<std::pair<const Term_ *, Edge>> strict;
    for (TheoryLit l : lits) {
        if (l.negated()) continue;
        const Term_ *a = l.atom();
        SymbolTag::tag tag = term_manager->get_tag(a->symbol);
        if (a->arity() != 2 || (tag != SymbolTag::FP_LT && tag != SymbolTag::FP_LE && tag != SymbolTag::FP_EQ)) continue;
        const Term_ *x = a->children[0], *y = a->children[1];
        succ[x].push_back({y, l});
        if (tag == SymbolTag::FP_EQ) succ[y].push_back({x, l});
        if (tag == SymbolTag::FP_LT) strict.push_back({x, {y, l}});
    }
    for (auto &st : strict) {
        // A path from the strict edge's head back to its tail.
        const Term_ *from = st.second.to, *to = st.first;
        hsh::HashMap<const Term_ *, std::pair<const Term_ *, TheoryLit>> parent;
        std::vector<const Term_ *> queue{from};
        parent[from] = {nullptr, TheoryLit()};
        for (size_t k = 0; k < queue.size() && !parent.count(to); ++k) {
            auto it = succ.find(queue[k]);
            if (it == succ.end()) continue;
            for (const Edge &e : it->second)
                if (!parent.count(e.to)) {
                    parent[e.to] = {queue[k], e.lit};
                    queue.push_back(e.to);
                }
        }
        if (from != to && !parent.count(to)) continue;
        // The cycle in its order: the strict edge x -> y, then the path
        // from y back to x; sources[i] is where edge i starts.
        out.clear();
        sources.clear();
        std::vector<std::pair<const Term_ *, TheoryLit>> back;
        for (const Term_ *t = to; t != from;) {
            auto &p = parent[t];
            back.push_back({p.first, p.second});
            t = p.first;
        }
        out.push_back(st.second.lit);
        sources.push_back(st.first);
        for (size_t k = back.size(); k-- > 0;) {
            out.push_back(back[k].second);
            sources.push_back(back[k].first);
        }
        return true;
    }
    return false;
}

void FpAcdclSolver::add_totals(const FpAcdclSearch &s)
{
    // The search counters are those of the most recent search; the others
    // add up over the solver's life.
    totals = s.stats;
    abduction_totals.calls += s.abduction_stats.calls;
    abduction_totals.search_attempts += s.abduction_stats.search_attempts;
    abduction_totals.search_generalizations += s.abduction_stats.search_generalizations;
    abduction_totals.syntactic_generalizations += s.abduction_stats.syntactic_generalizations;
    abduction_totals.time += s.abduction_stats.time;
}

proof::Proof *FpAcdclSolver::get_conflict_proof()
{
    proof::Proof *p = conflict_proof;
    conflict_proof = nullptr;
    return p;
}

const Term_ *FpAcdclSolver::get_theory_interpolant(itp::TheoryAtomClassifier *c, proof::Proof *p)
{
    if (!interpolator) {
        int v = config->interpolation_mode;
        auto a = static_cast<itp::Interpolator::Algorithm>(v <= 1 ? 0 : v <= 3 ? 1 : v <= 5 ? 2 : 0);
        interpolator = new FpIntervalInterpolator(term_manager, v % 2 == 0, a);
    }
    return interpolator->get_interpolant(c, dynamic_cast<FpIntervalProof *>(p));
}

void FpAcdclSolver::get_conflict(std::vector<TheoryLit> &out)
{
    out = conflict;
    if (!log_on(2)) return;
    Logger &l = log(2, "FP") << "conflict: " << "[ ";
    for (TheoryLit c : conflict) {
        if (c.negated())
            l << "(not " << outterm{term_manager, c.atom()} << ") ";
        else
            l << outterm{term_manager, c.atom()} << " ";
    }
    l << "]" << endlog;
}

const Term_ *FpAcdclSolver::get_model_value(const Term_ *t)
{
    // Rounding-mode, Boolean and other terms get no value from here (the
    // modes are read off the case-split atoms in the Boolean model).
    if (!term_manager->is_fp_type(t->symbol->get_output_type())) return nullptr;
    auto it = model.find(t);
    if (it != model.end()) {
        const IEEEFloat &v = it->second;
        return term_manager->make_fp_bits_number(v.get_bits(), v.get_format().exp_width, v.get_format().mant_width);
    }
    return evaluate_with_model(term_manager, model, t);
}

lbool FpAcdclSolver::equal_in_model(const Term_ *a, const Term_ *b)
{
    const Term_ *va = get_model_value(a), *vb = get_model_value(b);
    if (!va || !vb) return l_Undef;
    return va == vb ? l_True : l_False;
}

std::vector<std::pair<std::string, std::string>> FpAcdclSolver::get_stats() const
{
    // Each value as a stream writes it by default (the time too: "0", not
    // a fixed number of decimals).
    auto text = [](auto v) {
        std::ostringstream o;
        o << v;
        return o.str();
    };
    return {{"acdcl decisions", text(totals.decisions)},
            {"acdcl conflicts", text(totals.conflicts)},
            {"acdcl propagations", text(totals.propagations)},
            {"acdcl learnts", text(totals.learnts)},
            {"acdcl restarts", text(totals.restarts)},
            {"interval propagation calls", text(icp_totals.calls)},
            {"interval propagation attempts", text(icp_totals.attempts)},
            {"interval propagations", text(icp_totals.propagations)},
            {"conflict generalization calls", text(abduction_totals.calls)},
            {"conflict search generalization attempts", text(abduction_totals.search_attempts)},
            {"conflict search generalizations", text(abduction_totals.search_generalizations)},
            {"conflict syntactic generalizations", text(abduction_totals.syntactic_generalizations)},
            {"conflict generalization time", text(abduction_totals.time)}};
}

// Bottom-up with an explicit stack: a node is converted once the nodes it
// needs are in the manager's cache, else those go on the stack first and
// the node is met again. A node of another class ends the conversion.
ExternalProof *FpAcdclSolver::get_external_proof(ProofManager *pm, proof::Proof *root)
{
    auto term_of = [this](TheoryLit l) { return l.negated() ? term_manager->make_not(l.atom()) : l.atom(); };
    std::vector<proof::Proof *> stack{root};
    std::vector<ExternalProof *> children;
    while (!stack.empty()) {
        proof::Proof *p = stack.back();
        if (pm->find_in_cache(p)) {
            stack.pop_back();
            continue;
        }
        children.clear();
        const char *rule = nullptr;
        if (auto *h = dynamic_cast<FpIntervalHyp *>(p)) {
            rule = "fp-hyp";
            children.push_back(pm->get_term_proof(term_of(h->lit)));
        } else if (auto *l = dynamic_cast<FpIntervalLemma *>(p)) {
            rule = "fp-icp-lemma";
            for (const FpBoundLit &b : l->lits) children.push_back(pm->get_term_proof(term_of(b.to_lit(term_manager))));
        } else if (auto *r = dynamic_cast<FpIntervalRes *>(p)) {
            const size_t before = stack.size();
            if (!pm->find_in_cache(r->first)) stack.push_back(r->first);
            for (auto &st : r->steps)
                if (!pm->find_in_cache(st.second)) stack.push_back(st.second);
            if (stack.size() != before) continue;
            rule = "fp-acdcl-res";
            children.push_back(pm->find_in_cache(r->first));
            for (auto &st : r->steps) {
                children.push_back(pm->get_term_proof(term_of(st.first.to_lit(term_manager))));
                children.push_back(pm->find_in_cache(st.second));
            }
        } else if (auto *k = dynamic_cast<FpRoundingLemma *>(p)) {
            rule = "fp-rounding-lemma";
            children.push_back(pm->get_term_proof(k->term));
        } else if (auto *s = dynamic_cast<FpIntervalSymbolicRounding *>(p)) {
            if (!pm->find_in_cache(s->inner)) {
                stack.push_back(s->inner);
                continue;
            }
            rule = "fp-rounding-proof";
            children.push_back(pm->find_in_cache(s->inner));
            for (const Term_ *e : s->atoms) children.push_back(pm->get_term_proof(e));
        } else if (dynamic_cast<FpRoundingEqProof *>(p)) {
            rule = "fp-rounding-eqproof";
        } else {
            break;
        }
        pm->store_in_cache(p, pm->new_ExternalProof(rule, children));
        stack.pop_back();
    }
    return pm->find_in_cache(root);
}

void FpAcdclSolver::unimplemented() { throw TheorySolver::error("unimplemented"); }

std::pair<proof::Proof *, proof::Proof *> FpAcdclSolver::split_mixed_proof(itp::TheoryAtomClassifier *,
                                                                          proof::Proof *, itp::EqItpMap &)
{
    unimplemented();
}

void FpAcdclSolver::fp_bv_comb_notify_tell(const Term_ *) { unimplemented(); }
void FpAcdclSolver::fp_bv_comb_notify_retract(const Term_ *) { unimplemented(); }
void FpAcdclSolver::fp_bv_comb_get_bits(const Term_ *, bv::BvLitList &) { unimplemented(); }

} // namespace fp
} // namespace trux
