// Independent checking of inductive invariants (certificates of proofs).
// A clause list Inv certifies that property P holds when, with C the
// invariant constraint and T the transition relation:
//   Init and C implies Inv;  Inv and C and T and C' implies Inv';
//   Inv and C implies P.
// Each obligation is one fresh SAT query on a copy of the model.
#pragma once

#include <iosfwd>
#include <stdexcept>
#include <string>
#include <vector>

#include "aigic3/aig.h"
#include "aigic3/miscutils.h"

namespace grendal {

class Options;
class Model;
class SeqSimpl;

class ProofChecker {
public:
    class invalid : public std::exception {
    public:
        explicit invalid(std::string m) : msg(std::move(m)) {}
        const char* what() const noexcept override { return msg.c_str(); }
        std::string msg;
    };
    virtual ~ProofChecker() {}
    virtual void check(const Options& opts, Model& model, size_t prop,
                       const std::vector<std::vector<Aig>>& inv) = 0;
    virtual void dump_smt2(std::ostream& out, const Options& opts, Model& model, size_t prop,
                           const std::vector<std::vector<Aig>>& inv) = 0;
    virtual Stats get_stats() const { return stats; }

protected:
    Stats stats;
};

class InvarProofChecker : public ProofChecker {
public:
    explicit InvarProofChecker(SeqSimpl* simplifier) : simpl(simplifier) {}
    void check(const Options& opts, Model& model, size_t prop,
               const std::vector<std::vector<Aig>>& inv) override;
    void dump_smt2(std::ostream& out, const Options& opts, Model& model, size_t prop,
                   const std::vector<std::vector<Aig>>& inv) override;

private:
    SeqSimpl* simpl;
};

}  // namespace grendal
