// Boolean structure of a formula through an and-inverter graph and back:
// and, or, not and iff become AIG nodes (structural hashing and the AIG's
// simplifications make equal structure identical); every other term is an
// input. The way back rebuilds conjunctions, disjunctions and negations
// over the same atoms with the manager's constructors. Atoms keep their
// variable index for the simplifier's life.
#pragma once

#include "smt/terms/termmanager.h"

#include <string>

namespace trux {

class AigManager;

class TermAigSimplifier {
public:
    // A null AIG manager: the simplifier creates and owns its own.
    TermAigSimplifier(TermManager *mgr, AigManager *aig = nullptr);
    ~TermAigSimplifier();
    TermAigSimplifier(const TermAigSimplifier &) = delete;
    TermAigSimplifier &operator=(const TermAigSimplifier &) = delete;

    const Term_ *operator()(const Term_ *t) { return aig2term(term2aig(t)); }
    unsigned long term2aig(const Term_ *t);
    const Term_ *aig2term(unsigned long e);
    unsigned long aig_var(const Term_ *t);
    const Term_ *aig_term(int v) const;
    std::string aig2str(unsigned long e) const;
    AigManager *aig() const { return aig_; }

private:
    TermManager *mgr_;
    hsh::HashMap<int, const Term_ *> var2term_;
    hsh::HashMap<const Term_ *, int> term2var_;
    AigManager *aig_;
    int next_var_;
    bool owns_aig_;
};

} // namespace trux
