// Boolean simplification by an and-inverter graph, equality splitting, and
// redundancy removal over a Boolean abstraction with interpolation.
#include "smt/existelim/simplifiers.h"

#include "smt/api/environment.h"
#include "smt/terms/polaritychecker.h"
#include "smt/terms/termaig.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"
#include "smt/utils/exception.h"
#include "smt/utils/logger.h"
#include "smt/utils/rusage.h"
#include "smt/utils/terminationtest.h"

#include <memory>
#include <string>

namespace trux {
namespace existelim {

// Splits arithmetic equalities into order clauses and drops arithmetic atoms that a formula's
// other atoms already decide. The removal walks the formula to build a primed copy and a list of
// atom pairs, then asks a solver which pairs need not agree. The theory lemmas of those checks
// contribute further pairs, and every pair becomes Boolean constants in a second environment whose
// interpolant, mapped back, is the result. Positions in the pair list link these phases, so it may
// grow at its end but must not be reordered.
bool is_arith_atom(const TermManager *mgr, const Term_ *t)
{
    const Symbol *s = t->symbol;
    if (s == mgr->leq_rat_symbol || s == mgr->leq_int_symbol) return true;
    // An equality between Booleans is structure to descend into; one between terms of another type
    // counts as an atom, even when that type is neither Int nor Real.
    return mgr->is_equality(s) && t->arity() == 2 && t->children[0]->symbol->get_output_type() != mgr->bool_type;
}

// --- Boolean simplification -------------------------------------------------------

AigBoolSimplifier::AigBoolSimplifier(TermManager *mgr) : simplifier_(new TermAigSimplifier(mgr)) {}

// The class of simplifier_ is only forward declared in the header, so the deletion has to stand
// here, where termaig.h is included.
AigBoolSimplifier::~AigBoolSimplifier() { delete simplifier_; }

const Term_ *AigBoolSimplifier::operator()(const Term_ *t) { return (*simplifier_)(t); }

// --- equality splitting -----------------------------------------------------------

bool EqSplitter::occurs_negatively(const Term_ *atom) const
{
    // Without a polarity checker the atom is taken to occur negatively and so gets its clause.
    if (!polarity) return true;
    return (*polarity)(atom) != POLARITY_POSITIVE;
}

int EqSplitter::visit(const Term_ *t, bool entering)
{
    if (!entering) return DESCEND;
    if (t->symbol->get_output_type() != manager->bool_type) return SKIP_CHILDREN;
    if (manager->is_equality(t->symbol) && t->arity() == 2) {
        const Type *ty = t->children[0]->symbol->get_output_type();
        if ((ty == manager->int_type || ty == manager->real_type) && occurs_negatively(t)) {
            const Term_ *a = t->children[0], *b = t->children[1];
            // Here a < b is written as not (b <= a), and b < a as not (a <= b). The clause holds
            // for all a and b; when a = b is false it forces one strict order.
            clauses.push_back(manager->make_or(t, manager->make_or(manager->make_not(manager->make_leq(b, a)),
                                                                   manager->make_not(manager->make_leq(a, b)))));
        }
    }
    return DESCEND;
}

// --- redundancy removal -------------------------------------------------------------

const Term_ *FormulaSimplifier::Visitor::get_newvar(const Term_ *c)
{
    auto it = newvars->find(c);
    if (it != newvars->end()) return it->second;
    name.str("");
    name << "." << c->symbol->name << "_primed";
    const Term_ *p = manager->make_constant(manager->make_symbol(name.str(), c->symbol->get_output_type()));
    (*newvars)[c] = p;
    return p;
}

int FormulaSimplifier::Visitor::visit(const Term_ *t, bool entering)
{
    // The copy is built on leaving a term, when the copies of its children are already in the map.
    if (entering) return DESCEND;
    const Type *ty = t->symbol->get_output_type();
    if (t->arity() == 0) {
        bool arith = ty == manager->int_type || ty == manager->real_type;
        // Numerals and Boolean constants stand for themselves, so x <= 3 gets a copy with a primed
        // x and the same 3.
        copies[t] = arith && manager->is_constant(t->symbol) && !manager->is_number(t->symbol) ? get_newvar(t) : t;
        return DESCEND;
    }
    args.clear();
    bool changed = false;
    for (uint64_t i = 0; i < t->arity(); ++i) {
        const Term_ *a = copies[t->children[i]];
        changed = changed || a != t->children[i];
        args.push_back(a);
    }
    const Term_ *c = changed ? manager->make_term(t->symbol, args) : t;
    copies[t] = c;
    if (is_arith_atom(manager, t)) atoms->emplace_back(t, c);
    return DESCEND;
}

int FormulaSimplifier::ExtraConstrVisitor::visit(const Term_ *t, bool entering)
{
    if (!entering) return DESCEND;
    if (!is_arith_atom(manager, t)) return DESCEND;
    if (known->count(t)) return SKIP_CHILDREN;
    known->insert(t);
    cache.clear();
    bool touched = false;
    stack.clear();
    stack.emplace_back(t, false);
    while (!stack.empty()) {
        // The entry is copied, not referenced, because the pushes below may reallocate the stack.
        auto [u, expanded] = stack.back();
        if (cache.count(u)) {
            stack.pop_back();
            continue;
        }
        auto c = copies->find(u);
        if (c != copies->end()) {
            cache[u] = c->second;
            touched = true;
            stack.pop_back();
            continue;
        }
        if (!expanded && u->arity() > 0) {
            stack.back().second = true;
            for (uint64_t i = 0; i < u->arity(); ++i) stack.emplace_back(u->children[i], false);
            continue;
        }
        stack.pop_back();
        if (u->arity() == 0) {
            cache[u] = u;
            continue;
        }
        args.clear();
        bool changed = false;
        for (uint64_t i = 0; i < u->arity(); ++i) {
            const Term_ *a = cache[u->children[i]];
            changed = changed || a != u->children[i];
            args.push_back(a);
        }
        cache[u] = changed ? manager->make_term(u->symbol, args) : u;
    }
    // An atom that shares no subterm with the original formula has no primed counterpart and adds
    // no pair.
    if (touched) atoms->emplace_back(t, cache[t]);
    return SKIP_CHILDREN;
}

const Term_ *FormulaSimplifier::operator()(const Term_ *phi0)
{
    return simplify(simplifier ? (*simplifier)(phi0) : phi0);
}

const Term_ *FormulaSimplifier::simplify(const Term_ *f)
{
    auto log = [&](int level) -> Logger & { return (*logger)("EXISTELIM") << loglevel(level); };
    // The logger may be null and log dereferences it, so each use is guarded by this flag.
    bool logging = logger && logger->verbosity() >= 4;
    Configuration c1;
    c1.theory.arr.enabled = false;
    c1.theory.bv.enabled = false;
    c1.dpll.store_tlemmas = true;
    Environment e1(&c1, manager, false);

    hsh::HashMap<const Term_ *, const Term_ *> newvars;
    AtomPairs pairs;
    Visitor copier(manager, &newvars, &pairs);
    {
        TermVisitor<Visitor> walk(&copier);
        walk.visit(f, true);
    }
    const Term_ *fp = copier.copies[f];
    // Asserted below the first backtrack point, so it survives each pop. If it is unsatisfiable
    // together with some ties, those atoms alone fix the truth of f.
    e1.assert_formula(manager->make_not(manager->make_iff(f, fp)));
    size_t n = pairs.size();
    std::vector<const Term_ *> ties;
    for (const auto &p : pairs) ties.push_back(manager->make_iff(p.first, p.second));
    if (logging) log(4) << "; checking redundancy of constraints..." << endlog;
    std::vector<bool> redundant(n, false);
    size_t marked = 0;
    e1.push_backtrack_point();
    for (size_t i = 0; i < n; ++i) {
        e1.pop_backtrack_point();
        e1.push_backtrack_point();
        for (size_t k = 0; k < n; ++k) {
            if (k != i && !redundant[k]) e1.assert_formula(ties[k]);
        }
        // For f = (x <= 3 and x <= 5), tying only x <= 5 leaves x = 3 with copy 4, which is
        // satisfiable, so x <= 3 stays. Tying only x <= 3 is unsatisfiable, so x <= 5 is
        // redundant. Later trials leave out the ties already marked, so two atoms that imply each
        // other are not both dropped.
        if (e1.check() == 0) {
            redundant[i] = true;
            ++marked;
        }
    }
    if (n == 0 || marked == 0) {
        if (logging) log(4) << "; no redundant constraint found..." << endlog;
        return f;
    }
    if (logging) log(4) << "; removing " << marked << " / " << n << " redundant constraints..." << endlog;
    for (size_t k = 0; k < n; ++k) {
        if (!redundant[k]) e1.assert_formula(ties[k]);
    }
    // Run for the lemmas it may add; its answer is not used.
    e1.check();

    if (logging) log(4) << ";  creating formulas for interpolation..." << endlog;
    std::vector<const Term_ *> lemmas;
    e1.get_theory_lemmas(lemmas);
    const Term_ *L = manager->true_term;
    for (const Term_ *l : lemmas) L = manager->make_and(L, l);
    if (logging) log(4) << ";  added " << lemmas.size() << " theory lemmas..." << endlog;
    hsh::HashSet<const Term_ *> known;
    for (const auto &p : pairs) {
        known.insert(p.first);
        known.insert(p.second);
    }
    {
        ExtraConstrVisitor extra(manager, &known, &copier.copies, &pairs);
        TermVisitor<ExtraConstrVisitor> walk(&extra);
        walk.visit(L, true);
    }
    // Both sides carry the lemmas because the abstraction forgets arithmetic. In the example
    // above, only the lemma that x <= 3 implies x <= 5 makes the two sides contradict each other.
    const Term_ *A = manager->make_and(f, L);
    const Term_ *B = manager->make_and(manager->make_not(f), L);

    Configuration c2;
    c2.preprocessor.toplevel_propagation = false;
    c2.proof_generation = true;
    c2.interpolation = true;
    Environment e2(&c2, false);
    TermManager *m2 = e2.get_term_manager();
    TermManager::TermMap map_a, map_b, map_back;
    for (size_t k = 0; k < pairs.size(); ++k) {
        std::string idx = std::to_string(k);
        const Term_ *b = m2->make_constant(m2->make_symbol("._b_" + idx, m2->bool_type));
        const Term_ *bp = m2->make_constant(m2->make_symbol("._b_prime_" + idx, m2->bool_type));
        map_a[pairs[k].first] = b;
        map_a[pairs[k].second] = b;
        // Pairs appended from lemmas lie past the end of redundant, hence the test k < n; they
        // stay shared. A redundant atom gets different constants on the two sides, so it cannot
        // occur in the interpolant, which uses only common symbols.
        bool red = k < n && redundant[k];
        map_b[pairs[k].first] = red ? bp : b;
        map_b[pairs[k].second] = red ? bp : b;
        map_back[b] = pairs[k].first;
        map_back[bp] = pairs[k].first;
    }
    const Term_ *a2 = m2->copy_term_with_subst(manager, A, map_a);
    const Term_ *b2 = m2->copy_term_with_subst(manager, B, map_b);
    if (logging) log(4) << ";  computing interpolant..." << endlog;
    int ga = e2.new_interpolation_group();
    int gb = e2.new_interpolation_group();
    e2.set_interpolation_group(ga);
    e2.assert_formula(a2);
    e2.set_interpolation_group(gb);
    e2.assert_formula(b2);
    // The abstraction is unsatisfiable when the lemmas of the checks cover
    // the refutation; when they do not there is no interpolant, and the
    // environment's refusal goes to the caller.
    e2.check();
    const Term_ *itp = e2.get_interpolant({ga});
    if (logging) log(4) << ";  reconstructing reduced formula..." << endlog;
    // The interpolant is a term of the second manager and must be copied back before e2 goes out
    // of scope.
    const Term_ *r = manager->copy_term_with_subst(m2, itp, map_back);
    if (simplifier) r = (*simplifier)(r);
    return r;
}

} // namespace existelim
} // namespace trux
