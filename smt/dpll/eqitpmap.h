// Splits of mixed interface equalities for interpolation: a = b between an
// A-only term a and a B-only term b becomes a = c on the A side and c = b on
// the B side through a shared middle term c. Keyed by the equality, so that
// every later lemma mentioning it reuses the same middle term; the halves
// are registered with the current theory atom classifier.
#pragma once

#include "smt/dpll/allsathook.h"
#include "smt/terms/term.h"
#include "smt/utils/hashtable.h"

#include <iosfwd>
#include <vector>

namespace trux {

class TermManager;

namespace proof {
class Proof;
}

namespace itp {

class TheoryAtomClassifier;

// a_half and b_half are the halves of a split inequality (a <= c and
// c <= b, or the other way round); null for an equality, whose halves are
// the interface equalities a = c and b = c.
struct EqItpInfo {
    const Term_ *a_term;
    const Term_ *b_term;
    const Term_ *c_term;
    const Term_ *a_half = nullptr;
    const Term_ *b_half = nullptr;
};

class EqItpMap {
public:
    explicit EqItpMap(TermManager *mgr) : mgr(mgr) {}
    void insert(const Term_ *key, const EqItpInfo &info);
    void set_classifier(TheoryAtomClassifier *c);
    TheoryAtomClassifier *get_classifier() const { return classifier; }
    const EqItpInfo *lookup(const Term_ *key) const
    {
        auto it = entries.find(key);
        return it == entries.end() ? nullptr : &it->second;
    }
    std::ostream &debug_dump();

    hsh::HashMap<const Term_ *, EqItpInfo> entries;
    // The equalities the lemma being split assumes (its negative literals),
    // from which a theory may rebuild interface equalities it derived.
    std::vector<const Term_ *> assumed;
    // The literals the lemma being split assumes (the negation of its
    // clause), for a theory that splits it from those alone.
    std::vector<TheoryLit> conflict;
    // A lemma that proves several mixed atoms at once is split one atom at
    // a time, into a decision list: the theory lists the atoms in split
    // order in multi_atoms (each also inserted as usual), in multi_sides
    // the half that the split of each implies (0 the A half, 1 the B one),
    // and in multi_variants n + 1 proofs, and returns a null pair. A choice
    // of halves is proved by proof t when atom t is the first whose choice
    // is its implied half, by proof n when there is none. Whoever reads
    // them takes the references of the proofs and empties all three.
    std::vector<const Term_ *> multi_atoms;
    std::vector<int> multi_sides;
    std::vector<proof::Proof *> multi_variants;

private:
    void register_halves(const EqItpInfo &info);

    TermManager *mgr;
    TheoryAtomClassifier *classifier = nullptr;
};

} // namespace itp
} // namespace trux
