// Proofs of the lemmas the array engines produce. Each records just enough
// to restate its lemma: the proof export and the array interpolator read
// them. Terms belong to the term manager.
#pragma once

#include "smt/dpll/allsathook.h"
#include "smt/dpll/proof.h"

#include <vector>

namespace trux {

struct Term_;

namespace arr {

class LemmaProof : public proof::Proof {
public:
    ~LemmaProof() override {}
};

// read(write, index) = the written value.
class WriteProof : public LemmaProof {
public:
    WriteProof(const Term_ *w, const Term_ *i) : write(w), index(i) {}
    const Term_ *write;
    const Term_ *index;
};

// (not premise) or conclusion.
class ConstProof : public LemmaProof {
public:
    ConstProof(const Term_ *p, const Term_ *c) : premise(p), conclusion(c) {}
    const Term_ *premise;
    const Term_ *conclusion;
};

// Extensionality between two arrays; index is the witness (null when the
// engine made none of its own).
class ExtProof : public LemmaProof {
public:
    ExtProof(const Term_ *a, const Term_ *b, const Term_ *i) : first(a), second(b), index(i) {}
    const Term_ *first;
    const Term_ *second;
    const Term_ *index;
};

// A lemma told by its clause.
class RoWProof : public LemmaProof {
public:
    explicit RoWProof(const std::vector<TheoryLit> &l) : literals(l) {}
    std::vector<TheoryLit> literals;
};

} // namespace arr
} // namespace trux
