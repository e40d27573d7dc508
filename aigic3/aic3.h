// IC3 with localisation abstraction, algorithm "aic3". The engine runs
// IC3's own loop on an abstract transition relation in which, at every
// frame, only the visible latches keep their next-state functions; the
// others are free. It starts with no visible latch. A chain of proof
// obligations that reaches the initial states is checked on the concrete
// model, by a backward bounded unrolling through the frames (default) or by
// an inner concrete IC3 run ("-aic3-ref-bmc" 0); a spurious chain makes the
// latches of the refutation visible, a real one is the counterexample.
//
// Invariants: visible has one entry per frame and each entry contains the
// one before it; latches never become invisible again.
#pragma once

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "aigic3/bmcunroll.h"
#include "aigic3/cnf.h"
#include "aigic3/ic3.h"

namespace grendal {

class AbsIC3 : public IC3 {
public:
    AbsIC3(const Options& opts, Model* model, uint64_t prop_index);
    ~AbsIC3() override;

    Stats get_stats() override;
    const std::vector<std::unordered_set<Aig>>& get_visible() const { return visible; }
    uint64_t get_num_refinements() const { return num_refinements; }

protected:
    void new_frame() override;
    void get_next(const Cube& c, std::vector<Aig>& out, int frame) override;
    bool is_cex(ProofObligationQueue& q) override;
    int extend_k_liveness() override;

    bool refine_cex(ProofObligation* o);
    void init_bmc_sink();
    void refine_bmc_add_frame(SatSolver* s, CnfConv* c, int k);
    bool refine_cex_bmc(ProofObligation* o);
    Aig get_frame_formula(const std::vector<std::vector<FrameCube>>& fr, int k, bool primed);
    bool refine_cex_ic3(ProofObligation* o);
    void make_visible(size_t latch, size_t from);
    int tvar(Aig x);

    std::vector<std::unordered_set<Aig>> visible;
    BmcCnfSink* bmc_sink = nullptr;
    std::vector<SatLit> trans_lits;
    uint64_t num_refinements = 0;
    double refinement_time = 0;
};

void register_aic3_engine();

}  // namespace grendal
