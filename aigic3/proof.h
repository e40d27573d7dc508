// Independent checking of proof certificates. A check poses a fixed
// sequence of proof obligations (formulas that must be valid) and decides
// each by one SAT query on its negation; the first that fails raises
// ProofChecker::invalid.
//
// An invariant certificate Inv (a clause list over latches) of property P,
// with init the initial relation (with the constraint), T the transition
// relation (with the constraint) and X e the next-state copy of e:
//   init -> Inv;   Inv and T -> X Inv;   Inv -> P
// When the model was simplified with temporal decomposition of depth d, the
// first d steps are discharged by unrolling and the simplification
// invariants on which the simplified model relies are checked as well.
#pragma once

#include <iosfwd>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "aigic3/aig.h"
#include "aigic3/ic3helpers.h"
#include "aigic3/miscutils.h"

namespace grendal {

class Options;
class Model;
class SeqSimpl;
class LiveConstraintExtractor;
struct KLiveSink;

class ProofChecker {
public:
    class invalid : public std::exception {};
    virtual ~ProofChecker() {}
    virtual void check(const Options& opts, Model& model, int prop,
                       const std::vector<std::vector<Aig>>& inv) = 0;
    virtual void dump_smt2(std::ostream& out, const Options& opts, Model& model, int prop,
                           const std::vector<std::vector<Aig>>& inv) = 0;
    virtual Stats get_stats() const { return Stats(); }
};

class InvarProofChecker : public ProofChecker {
public:
    explicit InvarProofChecker(SeqSimpl* simplifier) : simpl(simplifier) {}
    void check(const Options& opts, Model& model, int prop,
               const std::vector<std::vector<Aig>>& inv) override;
    void dump_smt2(std::ostream& out, const Options& opts, Model& model, int prop,
                   const std::vector<std::vector<Aig>>& inv) override;
    Stats get_stats() const override;

private:
    SeqSimpl* simpl;
    double check_time = 0;
};

// Certificate of a liveness property proved with a k-liveness counter of K
// latches and F fairness constraints: levels inv[i][j] (counter value i, j
// constraints seen) obtained by substituting constants for the counter and
// monitor latches in the certificate; with several monitored signals a
// level also takes the states that are further on (more of the monitors
// set, or a larger counter value), since the engine's certificate describes
// the monitors as they are set, in any order. With more signals, or when a
// stabilising constraint changed which states accept, the one fairness
// constraint is the event that the counter counted, the monitors are state
// like the other latches, and level i takes the counter values from i on.
// When the property was strengthened by a stabilising constraint, the facts
// it was derived from are checked too.
class KLiveProofChecker : public ProofChecker {
public:
    KLiveProofChecker(const KLivenessCounter& counter, LiveConstraintExtractor* extractor, SeqSimpl* simplifier)
        : counter(counter), extractor(extractor), simpl(simplifier) {}
    void check(const Options& opts, Model& model, int prop,
               const std::vector<std::vector<Aig>>& inv) override;
    void dump_smt2(std::ostream& out, const Options& opts, Model& model, int prop,
                   const std::vector<std::vector<Aig>>& inv) override;
    Stats get_stats() const override;

    void getsubst(Model& model, uint32_t k, uint32_t j, AigMap& map);
    Aig instantiate(Model& model, uint32_t k, uint32_t j, Aig a);

private:
    KLivenessCounter counter;
    std::vector<std::pair<Aig, Aig>> fairness;
    // Obligations of check and dump alike, handed to a receiver of them.
    void run(KLiveSink& sink, Model& model, int prop, const std::vector<std::vector<Aig>>& inv);

    LiveConstraintExtractor* extractor;  // of the proof, or null
    SeqSimpl* simpl;
    AigMap subst;
    double check_time = -1.0;
    double dump_time = -1.0;
};

// The certificate as one AIG over the model's variables of the same indexes.
Aig get_inv(Model& model, const std::vector<std::vector<Aig>>& inv);

}  // namespace grendal
