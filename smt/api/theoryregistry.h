// Which theories the solver can decide, and how their solvers join the
// theory manager. Equality with uninterpreted functions is built into the
// theory manager; every other theory becomes available by filling its entry
// of the table in theoryregistry.cpp (available = true, and an attach
// function when its solver must be added to each new theory manager).
// Until then the environment refuses formulas that use the theory, naming
// the operator, and the SMT-LIB front ends refuse logics that need it.
#pragma once

#include <string>

namespace trux {

class Configuration;
class ModelStore;
class TermManager;
class TheoryManager;
struct Term_;

enum class TheoryKind {
    UF,         // uninterpreted sorts and functions
    LRA,        // linear real arithmetic
    LIA,        // linear integer arithmetic
    NA,         // non-linear and transcendental arithmetic
    BV,         // bit-vectors
    FP,         // floating point
    AX,         // arrays
    QUANT,      // quantifiers
    NUM_KINDS
};

// Adds the theory's solver to a new theory manager (called by the
// environment each time it builds its pipeline).
using TheoryAttach = void (*)(TheoryManager &tm, TermManager &mgr, const Configuration &config);

// Gives a new model store the value calculators of the theory's own
// operators (ModelStore::add_calculator_factory), so that terms the free
// coder replaced get values for their inputs. Called by the environment for
// every store it makes.
using TheoryModelCalculators = void (*)(ModelStore &store);

struct TheoryEntry {
    const char *name;      // as it appears in messages
    bool available;
    TheoryAttach attach;   // may be null
    TheoryModelCalculators model_calculators = nullptr;
};

const TheoryEntry &theory_entry(TheoryKind k);
bool theory_available(TheoryKind k);
// For tests and tools: switch a theory on or off at run time.
void set_theory_available(TheoryKind k, bool on, TheoryAttach attach = nullptr);

// The theory an interpreted operator, or a term of a given sort, belongs
// to; UF for connectives, equality on uninterpreted sorts and uninterpreted
// symbols.
TheoryKind theory_of_term(const TermManager &mgr, const Term_ *t);

// Empty when every theory the SMT-LIB logic name needs is available;
// otherwise the message that refuses it. Unknown logic names are refused.
std::string check_logic(const std::string &logic);

// Logarithm, power and arc sine belong to the non-linear theory but are
// refused until their solver is switched on (exponential, sine and pi are
// decided by the non-linear solver).
void set_transcendentals_available(bool on);
bool transcendentals_available();

// Empty when every operator of the formula belongs to an available theory;
// otherwise the message naming the first unsupported operator met.
std::string check_formula(const TermManager &mgr, const Term_ *formula);

} // namespace trux
