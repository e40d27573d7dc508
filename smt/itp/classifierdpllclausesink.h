// The clause sink of the Tseitin clausifier while interpolation is on: it
// forwards every request to the DPLL clause sink it wraps and records, in
// the classifier's current group, every atom of a literal (labels too) and
// every clause the engine keeps. It never chooses a group itself.
#pragma once

#include "smt/dpll/dpllclause.h"
#include "smt/dpll/tseitincnfgenerator.h"

namespace trux {

class TermManager;
struct Term_;

namespace itp {

class AtomClassifier;

class AtomClassifierSink {
public:
    AtomClassifierSink(TermManager *mgr, AtomClassifier *classifier, DpllClauseSink *sink)
        : mgr(mgr), classifier(classifier), sink(sink)
    {
    }
    void begin_clause(bool b);
    int create_label(const Term_ *t);
    dpll::Lit add_literal(const Term_ *t, bool negated);
    // The clause the engine keeps (also recorded in the current group), or
    // null.
    dpll::Clause *end_clause();

    TermManager *mgr;
    AtomClassifier *classifier;
    DpllClauseSink *sink;
};

} // namespace itp

extern template class TseitinCNFGenerator<itp::AtomClassifierSink>;

} // namespace trux
