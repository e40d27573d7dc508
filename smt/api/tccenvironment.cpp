// TCC constraint store over a private environment's CDCL engine.
#include "smt/api/tccenvironment.h"

#include "smt/api/environment.h"
#include "smt/dpll/dpllsolver.h"
#include "smt/terms/termmanager.h"

#include <algorithm>

namespace trux {

// Takes a copy of the configuration, so the options switched off below do not affect the
// environment it came from. The private environment receives a pointer to this copy; config is
// declared before env in the class and is therefore destroyed after it.
TCCEnvironment::TCCEnvironment(const Environment *from) : config(from->get_config())
{
    config.preprocessor.toplevel_propagation = false;
    config.proof_generation = false;
    config.interpolation = false;
    config.unsat_core_generation = 0;
    env = std::make_unique<Environment>(&config, from->get_term_manager(), true);
}

// Defined here because the header only forward-declares Environment, and unique_ptr needs the
// complete type to delete it.
TCCEnvironment::~TCCEnvironment() = default;

// Strips leading negations and reports in odd whether their number was odd. For not(not(not a)) it
// returns a with odd = true; for not(not a), a with odd = false.
const Term_ *TCCEnvironment::atom_of(const Term_ *t, bool *odd) const
{
    const TermManager *m = env->get_term_manager();
    *odd = false;
    while (t->symbol == m->not_symbol) {
        t = t->children[0];
        *odd = !*odd;
    }
    return t;
}

int TCCEnvironment::var_of(const Term_ *atom) const
{
    return env->get_engine()->proxy_for_term(atom);
}

// Reaches only the variables that exist at the time of the call, which is why add_constraint and
// assert_formula call it again after giving the engine new material.
void TCCEnvironment::enable_dpll_branching(bool allowed)
{
    DpllSolver *d = env->get_engine();
    for (int v = 0; v < d->next_var(); ++v) {
        d->set_decision_var(v, allowed);
    }
}

void TCCEnvironment::add_constraint(const Term_ *t)
{
    bool odd;
    const Term_ *a = atom_of(t, &odd);
    // Keyed by the atom but storing the term as given, negations included, so that check and solve
    // can report the caller's own constraint. Registering the same atom again replaces the entry.
    constraints[a] = t;
    int v = -1;
    env->get_engine()->make_proxy(a, &v);
    enable_dpll_branching(false);
}

void TCCEnvironment::assert_formula(const Term_ *f)
{
    asserted.push_back(f);
    env->assert_formula(f);
    enable_dpll_branching(false);
    env->check();
}

void TCCEnvironment::assume(const Term_ *t, bool value)
{
    bool odd;
    const Term_ *a = atom_of(t, &odd);
    // The literal is negative when value and odd agree. Assuming not a to be true has value = odd
    // = true; with variable 5 for a, the literal is 2 * 5 + 1 = 11.
    bool negative = value == odd;
    int v = var_of(a);
    if (v < 0) {
        // An atom the engine has not seen gets its variable now (an
        // assumption needs one).
        env->get_engine()->make_proxy(a, &v);
    }
    if (constraints.find(a) == constraints.end()) {
        constraints[a] = t;
    }
    assumptions.push_back(2 * v + (negative ? 1 : 0));
}

// Pops the newest assumptions up to and including the one on t's variable, whatever its sign. t
// must be on the stack, as the loop otherwise runs until the stack is empty.
void TCCEnvironment::undo(const Term_ *t)
{
    bool odd;
    int v = var_of(atom_of(t, &odd));
    while (!assumptions.empty()) {
        int32_t l = assumptions.back();
        assumptions.pop_back();
        if (l >> 1 == v) {
            break;
        }
    }
    // Keeps the prefix within the stack, which check relies on when it uses the prefix as an
    // index.
    consistent_prefix = std::min<uint64_t>(consistent_prefix, assumptions.size());
}

void TCCEnvironment::undo_all()
{
    assumptions.clear();
    consistent_prefix = 0;
}

int TCCEnvironment::check(const Term_ **out)
{
    DpllSolver *d = env->get_engine();
    if (d->solve(std::vector<dpll::Lit>(assumptions.begin(), assumptions.end()))) {
        consistent_prefix = assumptions.size();
        return 1;
    }
    // Nothing was assumed since the last consistent check, so there is no assumption to report and
    // out is not written.
    if (consistent_prefix >= assumptions.size()) {
        return 0;
    }
    // With a prefix of 2 and 4 assumptions, the literal at index 2 is reported, the first one
    // added since the last consistent check.
    const Term_ *a = d->var_term(assumptions[consistent_prefix] >> 1);
    if (a) {
        auto it = constraints.find(a);
        if (it != constraints.end()) {
            *out = it->second;
        }
    }
    return 0;
}

int TCCEnvironment::get_value(const Term_ *t)
{
    bool odd;
    int v = var_of(atom_of(t, &odd));
    if (v < 0) {
        return -1;
    }
    lbool b = env->get_engine()->value(v);
    if (b == l_Undef) {
        return -1;
    }
    // An odd number of negations flips the atom's value: for not a with a true, the result is 0.
    return (b == l_True) != odd ? 1 : 0;
}

int TCCEnvironment::solve(const Term_ **out)
{
    // The destructor switches branching off again on each way out, exceptions included, because
    // check expects to run without it.
    struct Off {
        TCCEnvironment *s;
        ~Off() { s->enable_dpll_branching(false); }
    } off{this};
    enable_dpll_branching(true);
    DpllSolver *d = env->get_engine();
    if (d->solve(std::vector<dpll::Lit>(assumptions.begin(), assumptions.end()))) {
        consistent_prefix = assumptions.size();
        return 1;
    }
    const auto &conflict = d->get_conflict();
    for (size_t i = assumptions.size(); i-- > 0;) {
        // The conflict holds assumptions negated, hence the flipped lowest bit: assumption 11 is
        // looked up as 10. Walking from the back finds the newest one first.
        if (std::find(conflict.begin(), conflict.end(), assumptions[i] ^ 1) != conflict.end()) {
            if (const Term_ *a = d->var_term(assumptions[i] >> 1)) {
                auto it = constraints.find(a);
                if (it != constraints.end()) {
                    *out = it->second;
                }
            }
            break;
        }
    }
    return 0;
}

} // namespace trux
