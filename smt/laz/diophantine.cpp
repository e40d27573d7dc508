// Diophantine equation systems: gcd test, elimination with fresh variables,
// unsatisfiability proofs over the input equations, substitution of the
// definitions into other constraints, and model read-back.
#include "smt/laz/diophantine.h"

#include "smt/la/termmapper.h"
#include "smt/utils/terminationtest.h"

#include <algorithm>
#include <iostream>

namespace trux {
namespace laz {

// A definition of v holds v with coefficient -1, so replacing v amounts to adding c times the
// definition. c is read first because v is gone after the base class call, and the constant still
// needs it.
Equation &Equation::substitute_var(int v, const Equation &def)
{
    QNumber c = get_coefficient(v);
    la::Equation::substitute_var(v, def);
    if (!c.is_zero() && def.has_const()) set_const(get_const() + c * def.get_const());
    return *this;
}

void Equation::comb_with(const Equation &o, const QNumber &c)
{
    for (const VarCoeff &vc : o) add_var(vc.coeff * c, vc.var);
    // Only pairs that cancel are dropped; a constant that sums to zero
    // stays present.
    if (o.has_const()) set_const(get_const() + o.get_const() * c);
}

// Computes c1 * this + c2 * o. o must be another object, because this one is already scaled when o
// is read.
void Equation::comb_with(const QNumber &c1, const Equation &o, const QNumber &c2)
{
    mult(c1);
    comb_with(o, c2);
}

std::string Equation::to_str() const
{
    // An equation whose constant is present but zero is not EMPTY; it prints as "0 = 0".
    if (empty() && !has_const()) return "EMPTY";
    std::string s;
    for (const VarCoeff &vc : *this) s += vc.coeff.to_str() + "*x" + std::to_string(vc.var) + " + ";
    if (has_const()) s += get_const().to_str() + " + ";
    s.resize(s.size() - 3);
    return s + " = 0";
}

std::ostream &operator<<(std::ostream &out, const Equation &e)
{
    return out << e.to_str();
}

int TermMapperFreshVarProvider::new_var()
{
    // Reuses freed numbers, the last freed first. freed_set decides whether an entry of the stack
    // still counts.
    while (!freed_stack.empty()) {
        int v = freed_stack.back();
        freed_stack.pop_back();
        if (freed_set.find(v) != freed_set.end()) {
            freed_set.erase(v);
            // A freed number at or above next_var_ is dropped: the mapper's counter has been moved
            // below it and will issue that number itself. With 9 freed and next_var_ at 7, the
            // result is 7.
            if (v < mapper->next_var_) {
                handed_out.insert(v);
                return v;
            }
        }
    }
    handed_out.insert(mapper->next_var_);
    return mapper->next_var_++;
}

void TermMapperFreshVarProvider::free_var(int v)
{
    // Only a number this provider still holds is taken back: one handed out
    // before the mapper's numbering was reset below it may by now stand for
    // a new term, and handing it out again would give that term's variable
    // to a system as a fresh one.
    if (handed_out.find(v) == handed_out.end()) return;
    // Once erased here, a second free_var for the same number has no effect.
    handed_out.erase(v);
    freed_stack.push_back(v);
    freed_set.insert(v);
}

// Goes with a reset of the mapper's numbering to n: a later free_var for a number from n upward is
// then ignored. The numbers are collected first so that the set is not changed while it is walked.
void TermMapperFreshVarProvider::forget_from(int n)
{
    std::vector<int> stale;
    for (int v : handed_out)
        if (v >= n) stale.push_back(v);
    for (int v : stale) handed_out.erase(v);
}

// Without inc, equations are collected by add_equation and solved together by check. With inc,
// each one is solved as it is added and pop_equation takes the latest one back.
DiophantineSystem::DiophantineSystem(FreshVarProvider *provider, bool inc) : var_provider(provider), incremental(inc) {}

namespace {

// Zero is handled apart, as the neutral element: the result is then the absolute value of the
// other number.
QNumber qgcd(const QNumber &a, const QNumber &b)
{
    if (a.is_zero()) return abs(b);
    if (b.is_zero()) return abs(a);
    return gcd(abs(a), abs(b));
}

} // namespace

// The gcd test. The constant is divided by the gcd of the coefficients and
// must give an integer: testing only its numerator for divisibility would
// call 2x + 2/3 = 0 feasible (2 divides 2), which has no integer solution.
bool DiophantineSystem::infeasible(const Equation &e)
{
    QNumber g;
    for (const la::Equation::VarCoeff &vc : e) {
        // Negative variables are labels that record which input equations were combined. They are
        // not unknowns and must not enter the gcd.
        if (vc.var < 0 || vc.coeff.is_zero()) continue;
        g = g.is_zero() ? abs(vc.coeff) : qgcd(g, vc.coeff);
    }
    // For 4x + 6y + 3 = 0 the gcd is 2 and 3/2 is no integer, so there is no integer solution.
    if (!g.is_zero()) return e.has_const() && !(e.get_const() / g).is_integer();
    // No unknown is left, so the equation reads constant = 0.
    return e.has_const() && !e.get_const().is_zero();
}

// in_model selects the copy taken by build_model, which answers for the saved model even after the
// system has changed.
bool DiophantineSystem::is_artificial_var(int v, bool in_model) const
{
    if (v <= 0) return false;
    const hsh::HashSet<int> &s = in_model ? model_artificial_vars : artificial_vars;
    return s.find(v) != s.end();
}

// last_added is a position in equations_stack, not an id. An empty stack gives 0.
int DiophantineSystem::get_last_added_equation() const
{
    return last_added < equations_stack.size() ? equations_stack[last_added] : 0;
}

bool DiophantineSystem::rewrite(Equation &e, const hsh::HashMap<int, int> &vars, const hsh::HashMap<int, Equation> &eqs)
{
    bool applied = false;
    // Starts the scan again after each replacement, because substitute_var changes the pairs being
    // walked and a definition can bring in other defined variables. This ends because a variable
    // is removed from the open equations once it is defined, so later definitions do not mention
    // it and the chain only runs forward.
    for (;;) {
        int pick = 0;
        const Equation *def = nullptr;
        for (const la::Equation::VarCoeff &vc : e) {
            if (vc.coeff.is_zero()) continue;
            auto it = vars.find(vc.var);
            if (it == vars.end()) continue;
            auto et = eqs.find(it->second);
            if (et == eqs.end()) continue;
            pick = vc.var;
            def = &et->second;
            break;
        }
        if (!def) break;
        e.substitute_var(pick, *def);
        applied = true;
    }
    return applied;
}

bool DiophantineSystem::do_apply_substitution(const Equation &in, Equation *out)
{
    *out = in;
    return rewrite(*out, substituted_vars, equations);
}

// Stores the equation under id. A false result means a conflict that get_unsat_proof can explain;
// in incremental mode the equation is on the stack even then, so pop_equation must still remove
// it.
bool DiophantineSystem::add_equation(int id, const Equation &e)
{
    Equation &D = equations[id];
    if (incremental) {
        // Existing definitions were applied only to equations present at that time, so a new one
        // has to be brought up to date first.
        do_apply_substitution(e, &D);
    } else {
        D = e;
    }
    // The label of this equation, with coefficient 1. It is scaled and added along with everything
    // else, so at any point the labels tell how an equation was built from the inputs.
    D.add_var(QNumber(1L), -id);
    assert_ok(D);
    if (incremental) {
        last_added = equations_stack.size();
        equations_stack.push_back(id);
        // A negative marker below the fresh variables this equation will create; pop_equation
        // frees variables down to it.
        artificial_stack.push_back(-id);
        if (id < 0) artificial_vars.insert(-id);
    }
    sat = !infeasible(D);
    if (!sat) {
        conflict_eq = D;
        return false;
    }
    // Only the gcd test has been made so far; elimination waits for check.
    if (!incremental) return sat;
    push_var(D, id);
    return do_check();
}

bool DiophantineSystem::check()
{
    if (!incremental) init_var_queue();
    return do_check();
}

namespace {

// Heap order: the element taken first has the smallest |coeff|, then the
// smallest variable, then the smallest equation id.
struct HeapLess {
    // The standard heap keeps the greatest element in front, so the comparison is reversed: an
    // element with |coeff| 3 counts as less than one with 2, and 2 is taken first.
    bool operator()(const DiophantineSystem::HeapElem &a, const DiophantineSystem::HeapElem &b) const
    {
        QNumber x = abs(a.coeff), y = abs(b.coeff);
        if (x != y) return y < x;
        if (a.var != b.var) return a.var > b.var;
        return a.eq_id > b.eq_id;
    }
};

} // namespace

void DiophantineSystem::heap_push(const HeapElem &e)
{
    var_queue.push_back(e);
    std::push_heap(var_queue.begin(), var_queue.end(), HeapLess());
}

DiophantineSystem::HeapElem DiophantineSystem::heap_pop()
{
    std::pop_heap(var_queue.begin(), var_queue.end(), HeapLess());
    HeapElem e = var_queue.back();
    var_queue.pop_back();
    return e;
}

// Queues one candidate per equation, the unknown with the smallest |coeff|: 6x - 2y + 4z offers y.
// Older entries of the same equation stay in the heap and are sorted out by do_check. An equation
// without unknowns adds nothing.
void DiophantineSystem::push_var(const Equation &e, int id)
{
    const la::Equation::VarCoeff *best = nullptr;
    for (const la::Equation::VarCoeff &vc : e) {
        if (vc.var < 0 || vc.coeff.is_zero()) continue;
        if (!best || abs(vc.coeff) < abs(best->coeff)) best = &vc;
    }
    if (best) heap_push(HeapElem{best->coeff, best->var, id});
}

// Collects all candidates and orders them once, which is cheaper than pushing them one at a time.
void DiophantineSystem::init_var_queue()
{
    var_queue.clear();
    for (auto it = equations.begin(); it != equations.end(); ++it) {
        const la::Equation::VarCoeff *best = nullptr;
        for (const la::Equation::VarCoeff &vc : it->second) {
            if (vc.var < 0 || vc.coeff.is_zero()) continue;
            if (!best || abs(vc.coeff) < abs(best->coeff)) best = &vc;
        }
        if (best) var_queue.push_back(HeapElem{best->coeff, best->var, it->first});
    }
    std::make_heap(var_queue.begin(), var_queue.end(), HeapLess());
}

bool DiophantineSystem::do_check()
{
    if (var_queue.empty()) {
        sat = true;
        return true;
    }
    bool conflict = false;
    while (!var_queue.empty()) {
        if (termination_test) (*termination_test)();
        HeapElem top = heap_pop();
        int x = top.var, id = top.eq_id;
        // Entries can be out of date: x may have been eliminated or the equation used as a
        // definition since they were queued.
        if (substituted_vars.find(x) != substituted_vars.end() || substituted_eqs.find(id) != substituted_eqs.end())
            continue;
        auto it = equations.find(id);
        if (it == equations.end()) continue;
        Equation &D = it->second;
        // The equation was rewritten and x has cancelled. substitute queued a new candidate at
        // that time, so nothing is lost here.
        if (D.get_coefficient(x).is_zero()) continue;
        int t = 0;
        // After this call D defines x. If the division left a remainder, R is a further equation
        // over the fresh variable t and is solved later under the id -t.
        Equation R = decompose(x, D, &t);
        if (t != 0) {
            Equation &slot = equations[-t];
            slot = R;
            push_var(slot, -t);
            if (incremental) equations_stack.push_back(-t);
        }
        // equations[-t] may have rehashed: look D up again.
        if (!substitute(x, id, equations[id])) {
            // An empty queue ends the loop; conflict_eq was set by substitute.
            var_queue.clear();
            conflict = true;
        }
    }
    sat = !conflict;
    return sat;
}

// Turns D into a definition of x, with coefficient -1 for x and integers for the other unknowns,
// by dividing by -a and moving the fractional parts to R. Take -3x + 5y + 7 = 0: with 5/3 split as
// 1 + 2/3 and 7/3 as 2 + 1/3, D becomes -x + y + t + 2 = 0 and R, multiplied back by 3, becomes 2y
// - 3t + 1 = 0.
Equation DiophantineSystem::decompose(int x, Equation &D, int *fresh)
{
    *fresh = 0;
    QNumber a = D.get_coefficient(x);
    // D already reads x = rest, so it serves as the definition unchanged.
    if (a == -1L) return Equation();
    QNumber c = -a;
    QNumber inv = c.inv();
    Equation R;
    for (la::Equation::VarCoeff &vc : D) {
        QNumber f = vc.coeff * inv;
        // The integer part replaces the coefficient in place and can be zero, which is why loops
        // over an equation test is_zero.
        vc.coeff = f.self_decompose();
        if (!f.is_zero()) R.add_var(f, vc.var);
    }
    if (D.has_const()) {
        QNumber f = D.get_const() * inv;
        D.clear_const();
        QNumber q0 = f.self_decompose();
        if (!q0.is_zero()) D.set_const(q0);
        if (!f.is_zero()) R.set_const(f);
    }
    bool has_var = false;
    for (const la::Equation::VarCoeff &vc : R) {
        if (vc.var >= 0) {
            has_var = true;
            break;
        }
    }
    // The fresh variable t stands for the sum of all fractional parts. It is added to D and
    // subtracted in R, so the two together say the same as the old D.
    if (has_var) {
        int t = var_provider->new_var();
        artificial_stack.push_back(t);
        if (t > 0) artificial_vars.insert(t);
        D.add_var(QNumber(1L), t);
        R.add_var(QNumber(-1L), t);
        R.mult(c);
        *fresh = t;
        return R;
    }
    // Here a divides the coefficient of every unknown. For an equation that passed the gcd test
    // the constant divides too, so only labels can have fractions.
    if (!R.empty()) {
        // Labels only: D's label coefficients become the exact quotients.
        for (const la::Equation::VarCoeff &vc : R) D.add_var(vc.coeff, vc.var);
    }
    return Equation();
}

bool DiophantineSystem::substitute(int x, int id, const Equation &def)
{
    // The two maps are inverse to each other and are changed together, here and in
    // undo_definition.
    substituted_vars[x] = id;
    substituted_eqs[id] = x;
    for (auto it = equations.begin(); it != equations.end(); ++it) {
        int j = it->first;
        // Definitions, including the one just registered, keep their form. That is why rewrite has
        // to follow chains, and why pop_equation can drop later equations without repairing
        // earlier ones.
        if (substituted_eqs.find(j) != substituted_eqs.end()) continue;
        Equation &E = it->second;
        if (E.get_coefficient(x).is_zero()) continue;
        E.substitute_var(x, def);
        assert_ok(E);
        if (infeasible(E)) {
            conflict_eq = E;
            return false;
        }
        // The coefficients have changed, so the equation needs a new candidate.
        push_var(E, j);
    }
    return true;
}

// The labels left in the conflict give the combination of inputs that is infeasible. From x - 2y =
// 0 (id 1) and x - 2z - 1 = 0 (id 2) elimination reaches 2y - 2z - 1 = 0, with coefficient -1 for
// id 1 and 1 for id 2. Both vectors are appended to, in matching order.
void DiophantineSystem::get_unsat_proof(std::vector<int> *ids, std::vector<QNumber> *coeffs) const
{
    for (const la::Equation::VarCoeff &vc : conflict_eq) {
        if (vc.var >= 0 || vc.coeff.is_zero()) continue;
        ids->push_back(-vc.var);
        if (coeffs) coeffs->push_back(vc.coeff);
    }
}

// Replaces defined variables and divides the result by the gcd of its coefficients, so 4x + 6y + 3
// comes out as 2x + 3y + 3/2 with divisor 2. The constant may become a fraction. The label
// coefficients belong to the equation before the division. out should come in empty, since the
// scaling also reaches what it already holds.
bool DiophantineSystem::apply_substitution(const Equation &in, Equation *out, std::vector<int> *ids, QNumber *divisor,
                                           std::vector<QNumber> *coeffs)
{
    Equation copy = in;
    bool applied = rewrite(copy, substituted_vars, equations);
    if (ids) ids->clear();
    QNumber g;
    for (const la::Equation::VarCoeff &vc : copy) {
        if (vc.coeff.is_zero()) continue;
        if (vc.var < 0) {
            if (ids) ids->push_back(-vc.var);
            if (coeffs) coeffs->push_back(vc.coeff);
        } else {
            out->add_var(vc.coeff, vc.var);
            g = g.is_zero() ? abs(vc.coeff) : qgcd(g, vc.coeff);
        }
    }
    // Zero here means that no variable is left, in which case out is not scaled.
    if (divisor) *divisor = g;
    if (copy.has_const()) out->set_const(out->get_const() + copy.get_const());
    if (!g.is_zero()) out->mult(g.inv());
    return applied;
}

// Copies the definitions, keyed by variable, so that the model can still be read after equations
// are popped or the system is reset.
void DiophantineSystem::build_model()
{
    model_eqs.clear();
    for (auto it = substituted_vars.begin(); it != substituted_vars.end(); ++it) {
        auto et = equations.find(it->second);
        if (et != equations.end()) model_eqs[it->first] = et->second;
    }
    model_artificial_vars.clear();
    for (auto it = artificial_vars.begin(); it != artificial_vars.end(); ++it) model_artificial_vars.insert(*it);
}

namespace {

bool rewrite_model(Equation &e, const hsh::HashMap<int, Equation> &defs)
{
    bool applied = false;
    for (;;) {
        int pick = 0;
        const Equation *def = nullptr;
        for (const la::Equation::VarCoeff &vc : e) {
            if (vc.coeff.is_zero()) continue;
            auto it = defs.find(vc.var);
            if (it == defs.end()) continue;
            pick = vc.var;
            def = &it->second;
            break;
        }
        if (!def) break;
        e.substitute_var(pick, *def);
        applied = true;
    }
    return applied;
}

} // namespace

// Expresses v by variables without a definition plus a constant, which are added to out; labels
// are left out. False means that v has no definition in the saved model.
bool DiophantineSystem::get_model_value(int v, Equation *out) const
{
    auto it = model_eqs.find(v);
    if (it == model_eqs.end()) return false;
    Equation e = it->second;
    // Cancels the -v of the definition and leaves the right-hand side: -v + y + 2 becomes y + 2.
    e.add_var(QNumber(1L), v);
    rewrite_model(e, model_eqs);
    for (const la::Equation::VarCoeff &vc : e) {
        if (vc.var >= 0 && !vc.coeff.is_zero()) out->add_var(vc.coeff, vc.var);
    }
    if (e.has_const()) out->set_const(out->get_const() + e.get_const());
    return true;
}

// Works on a copy that carries the constant through the substitutions, then writes variables and
// constant back into e without the labels.
bool DiophantineSystem::apply_model(la::Equation &e) const
{
    Equation copy(e);
    bool applied = rewrite_model(copy, model_eqs);
    e.clear_vars();
    for (const la::Equation::VarCoeff &vc : copy) {
        if (vc.var >= 0 && !vc.coeff.is_zero()) e.add_var(vc.coeff, vc.var);
    }
    e.clear_const();
    if (copy.has_const()) e.set_const(copy.get_const());
    return applied;
}

void DiophantineSystem::undo_definition(int id)
{
    auto it = substituted_eqs.find(id);
    if (it == substituted_eqs.end()) return;
    substituted_vars.erase(it->second);
    substituted_eqs.erase(id);
}

// Takes back the latest input equation with everything derived from it and returns its id. The
// stack must not be empty. With the stack 1, -9, 2, -10 it removes -10 and 2 and makes 1 the
// latest again.
int DiophantineSystem::pop_equation()
{
    int target = equations_stack[last_added];
    while (!equations_stack.empty() && equations_stack.back() != target) {
        int id = equations_stack.back();
        equations.erase(id);
        equations_stack.pop_back();
        undo_definition(id);
    }
    // Frees the fresh variables created since that equation was added; its marker is popped as
    // well and ends the loop.
    while (!artificial_stack.empty()) {
        int a = artificial_stack.back();
        artificial_stack.pop_back();
        if (a > 0) {
            artificial_vars.erase(a);
            var_provider->free_var(a);
        } else {
            break;
        }
    }
    equations.erase(target);
    if (!equations_stack.empty()) equations_stack.pop_back();
    undo_definition(target);
    last_added = 0;
    // Looks for the nearest positive id, since negative ids belong to equations made by decompose.
    for (size_t i = equations_stack.size(); i-- > 0;) {
        if (equations_stack[i] > 0) {
            last_added = i;
            break;
        }
    }
    return target;
}

void DiophantineSystem::reset()
{
    sat = true;
    conflict_eq = Equation();
    equations.clear();
    var_queue.clear();
    substituted_vars.clear();
    substituted_eqs.clear();
    // Frees the newest first, so a provider that reuses the last freed number starts again with
    // the oldest. The saved model is not touched by reset.
    for (size_t i = artificial_stack.size(); i-- > 0;) var_provider->free_var(artificial_stack[i]);
    artificial_stack.clear();
}

// The result still contains v itself, with coefficient -1, and points into equations, so it must
// not be kept across a change of the system.
const Equation *DiophantineSystem::definition(int v) const
{
    auto it = substituted_vars.find(v);
    if (it == substituted_vars.end()) return nullptr;
    auto et = equations.find(it->second);
    return et == equations.end() ? nullptr : &et->second;
}

void DiophantineSystem::dump_tableau(std::ostream &out) const
{
    out << "BEGIN DIOPHANTINE TABLEAU\n" << "equations:\n";
    for (auto it = equations.begin(); it != equations.end(); ++it) out << it->first << " : " << it->second.to_str() << "\n";
    out << "\nsubstituted_vars:\n";
    for (auto it = substituted_vars.begin(); it != substituted_vars.end(); ++it) out << it->first << " : " << it->second << "\n";
    out << "\nsubstituted_eqs:\n";
    for (auto it = substituted_eqs.begin(); it != substituted_eqs.end(); ++it) out << it->first << " : " << it->second << "\n";
    out << "\nvar_queue:\n";
    // Entries appear in heap layout, not in the order in which they will be taken.
    for (const HeapElem &e : var_queue) out << "var: " << e.var << ", coeff: " << e.coeff << ", eq_id: " << e.eq_id << "\n";
    out << "\nequations_stack:\n";
    for (int id : equations_stack) out << id << "\n";
    out << "END DIOPHANTINE TABLEAU" << std::endl;
}

void DiophantineSystem::dump_tableau() const
{
    dump_tableau(std::cout);
}

} // namespace laz
} // namespace trux
