// The state behind one handle of the function interface and its proving
// pipeline: copy (or simplify) the loaded model into a working model, make
// the engine named by "-a", run it, and map its witness back.
#pragma once

#include <string>
#include <vector>

#include "aigic3/model.h"
#include "aigic3/opts.h"
#include "aigic3/prover.h"

struct aiger;

namespace grendal {

class SeqSimpl;
class ProofChecker;
class InvariantReducer;
class LiveConstraintExtractor;

class CSearchBoundCallback : public Prover::SearchBoundCallback {
public:
    CSearchBoundCallback(int (*f)(int, void*), void* d) : fn(f), user_data(d) {}
    int operator()(int bound) const override { return fn(bound, user_data); }
    int (*fn)(int, void*);
    void* user_data;
};

class CParamRegionCallback : public Prover::ParamRegionCallback {
public:
    CParamRegionCallback(int (*r)(const int*, void*), int (*l)(int, void*), void* d)
        : region_fn(r), layer_fn(l), user_data(d) {}
    bool operator()(const std::vector<Aig>& region) override;
    bool operator()(int layer) override;
    int (*region_fn)(const int*, void*);
    int (*layer_fn)(int, void*);
    std::vector<int> buf;
    void* user_data;
};

class ProverState {
public:
    ProverState();
    ~ProverState();
    ProverState(const ProverState&) = delete;
    ProverState& operator=(const ProverState&) = delete;

    void prove(int index);
    bool compute_witness();
    bool invariant_fits_loaded_model();

    Options options;
    Model model;
    Model work_model;
    Prover* prover = nullptr;
    int result = -1;
    bool initialised = false;
    int property_index = -1;
    std::string option_text;
    CSearchBoundCallback* bound_callback = nullptr;
    CParamRegionCallback* region_callback = nullptr;
    SeqSimpl* simplifier = nullptr;
    LiveConstraintExtractor* live_extractor = nullptr;  // of the last prove
    std::vector<std::vector<Aig>> initial_clauses;
    std::string last_error;
    ProofChecker* checker = nullptr;
    InvariantReducer* reducer = nullptr;  // of the last witness computation
    std::vector<std::vector<Aig>> witness;
    int witness_loop = -2;
    bool witness_taken = false;
};

}  // namespace grendal

struct grendal_state : grendal::ProverState {};
