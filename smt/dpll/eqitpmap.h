// Splits of mixed interface equalities for interpolation: a = b between an
// A-only term a and a B-only term b becomes a = c on the A side and c = b on
// the B side through a shared middle term c. Keyed by the equality, so that
// every later lemma mentioning it reuses the same middle term; the halves
// are registered with the current theory atom classifier.
#pragma once

#include "smt/terms/term.h"
#include "smt/utils/hashtable.h"

#include <iosfwd>

namespace trux {

class TermManager;

namespace itp {

class TheoryAtomClassifier;

struct EqItpInfo {
    const Term_ *a_term;
    const Term_ *b_term;
    const Term_ *c_term;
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

private:
    void register_halves(const EqItpInfo &info);

    TermManager *mgr;
    TheoryAtomClassifier *classifier = nullptr;
};

} // namespace itp
} // namespace trux
