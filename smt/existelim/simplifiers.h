// What shapes the input and the output of quantifier elimination: Boolean
// simplifiers (an and-inverter-graph round trip), the equality splitter
// that adds (a = b) or (a < b) or (b < a) for the arithmetic equalities of
// a formula, and the removal of redundant arithmetic atoms from a result.
#pragma once

#include "smt/utils/hashtable.h"

#include <sstream>
#include <utility>
#include <vector>

namespace trux {

class TerminationTest;

class Logger;
class PolarityChecker;
class TermAigSimplifier;
class TermManager;
struct Term_;

namespace existelim {

class BoolSimplifier {
public:
    virtual ~BoolSimplifier() {}
    // An equivalent Boolean term.
    virtual const Term_ *operator()(const Term_ *t) = 0;
};

// Simplifies through an and-inverter graph whose inputs are the Boolean
// variables and the non-Boolean atoms; keeps its graph for its lifetime.
class AigBoolSimplifier : public BoolSimplifier {
public:
    explicit AigBoolSimplifier(TermManager *mgr);
    ~AigBoolSimplifier() override;
    AigBoolSimplifier(const AigBoolSimplifier &) = delete;
    AigBoolSimplifier &operator=(const AigBoolSimplifier &) = delete;
    const Term_ *operator()(const Term_ *t) override;

private:
    TermAigSimplifier *simplifier_;
};

// A term-walk callback collecting, for every Int or Real equality a = b
// under the Boolean structure that may occur negatively, the clause
// (a = b) or (a < b) or (b < a).
class EqSplitter {
public:
    EqSplitter(TermManager *mgr, PolarityChecker *polarity) : manager(mgr), polarity(polarity) {}
    int visit(const Term_ *t, bool entering);
    const std::vector<const Term_ *> &get_result() const { return clauses; }
    bool occurs_negatively(const Term_ *atom) const;

    TermManager *manager;
    PolarityChecker *polarity;
    std::vector<const Term_ *> clauses;
};

// Removes the arithmetic atoms whose truth the other atoms of a formula
// already decide: greedily, one atom at a time, by checks of
// not (f <=> f') where f' is f over primed copies of the Int and Real
// constants and each kept atom is tied to its copy; the formula over the
// kept atoms is then an interpolant computed on a Boolean abstraction of f
// and the theory lemmas of those checks. The result is equivalent to f.
class FormulaSimplifier {
public:
    FormulaSimplifier(TermManager *mgr, Logger *logger, BoolSimplifier *simplifier)
        : manager(mgr), logger(logger), simplifier(simplifier)
    {
    }
    // The formula without its redundant atoms.
    const Term_ *operator()(const Term_ *formula);

    using AtomPairs = std::vector<std::pair<const Term_ *, const Term_ *>>;

    // Builds the primed copy of a formula and lists its arithmetic atoms.
    class Visitor {
    public:
        Visitor(TermManager *mgr, hsh::HashMap<const Term_ *, const Term_ *> *newvars, AtomPairs *atoms)
            : manager(mgr), newvars(newvars), atoms(atoms)
        {
        }
        int visit(const Term_ *t, bool entering);
        const Term_ *get_newvar(const Term_ *c);

        TermManager *manager;
        hsh::HashMap<const Term_ *, const Term_ *> *newvars;
        AtomPairs *atoms;
        hsh::HashMap<const Term_ *, const Term_ *> copies;
        std::vector<const Term_ *> args;
        // Builds the names of the primed constants.
        std::ostringstream name;
    };

    // Pairs the new arithmetic atoms of the theory lemmas with their primed
    // copies.
    class ExtraConstrVisitor {
    public:
        ExtraConstrVisitor(TermManager *mgr, hsh::HashSet<const Term_ *> *known,
                           const hsh::HashMap<const Term_ *, const Term_ *> *copies, AtomPairs *atoms)
            : manager(mgr), known(known), copies(copies), atoms(atoms)
        {
        }
        int visit(const Term_ *t, bool entering);

        TermManager *manager;
        hsh::HashSet<const Term_ *> *known;
        const hsh::HashMap<const Term_ *, const Term_ *> *copies;
        AtomPairs *atoms;
        hsh::HashMap<const Term_ *, const Term_ *> cache;
        std::vector<std::pair<const Term_ *, bool>> stack;
        std::vector<const Term_ *> args;
    };

    TermManager *manager;
    Logger *logger;
    BoolSimplifier *simplifier;

private:
    const Term_ *simplify(const Term_ *formula);
};

// An arithmetic atom: an equality of non-Boolean terms, or <= over Int or
// Real.
bool is_arith_atom(const TermManager *mgr, const Term_ *t);

} // namespace existelim
} // namespace trux
