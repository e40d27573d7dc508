// Stabilising constraints for liveness properties. Signals that can change
// at most once (monotonic) and signals that must end with one value because
// the other one rules out a fairness target (fixed) stabilise on every fair
// path; their conjunction S holds from some point on forever there, so the
// accepting states of the property may be required to satisfy S without
// changing the answer. The extractor finds such signals with a two-step
// unrolling and strengthens the property of the model it is given.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "aigic3/aig.h"
#include "aigic3/opts.h"
#include "aigic3/unroll.h"

namespace grendal {

class Model;
class SatSolver;
class CnfConv;

class LiveConstraintExtractor {
public:
    struct TrailElem {
        Aig lit;      // monotonic: the literal that never falls; fixed: the value kept
        int fixed;    // 0 monotonic, 1 fixed
        Aig target;   // fixed: the fairness target the other value rules out
    };

    LiveConstraintExtractor(Options opts, Model* model);
    ~LiveConstraintExtractor();

    void operator()(uint64_t prop);
    Aig extract_stabilizing_constraint(uint64_t prop);
    bool find_monotonic(std::vector<Aig>& candidates, std::vector<Aig>& monotonic, bool negative);
    bool find_fixed(const std::vector<Aig>& targets, std::vector<Aig>& monotonic, std::vector<Aig>& constants);
    void add_stabilizing_constraint(uint64_t prop, Aig S);

    const std::vector<TrailElem>& get_trail() const { return trail; }
    const std::vector<std::pair<Aig, Aig>>& get_fairness() const { return fairness; }
    const std::vector<Aig>& get_candidates() const { return candidates; }
    Model* get_model() const { return model; }
    bool changed() const { return property_changed; }
    // The stabilising constraint S added to the property (true when none).
    Aig get_constraint() const { return stab; }
    int get_encoding() const { return options.live_extract_encoding; }
    // Encoding 0: the monitor latches (S held since the guess; the guess
    // has been made) and the guess input; 0 with the other encodings.
    Aig get_monitor_ok() const { return monitor_ok; }
    Aig get_monitor_on() const { return monitor_on; }
    Aig get_monitor_guess() const { return monitor_guess; }

private:
    std::pair<SatLit, SatLit>& lits(Aig node);

    Options options;
    Model* model;
    ModelUnroll unroller;
    SatSolver* solver = nullptr;
    CnfConv* conv = nullptr;
    std::vector<Aig> candidates;
    std::vector<SatLit> assumptions;
    std::vector<std::pair<SatLit, SatLit>> step_lits;  // by node id
    std::vector<TrailElem> trail;
    std::vector<std::pair<Aig, Aig>> fairness;
    Aig monitor_ok = 0, monitor_on = 0, monitor_guess = 0;
    Aig stab = 0;
    bool property_changed = false;
};

}  // namespace grendal
