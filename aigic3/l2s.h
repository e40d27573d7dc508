// Liveness to safety: a liveness property (p eventually always true; a state
// where p is false is accepting) becomes a safety property of an extended
// copy of the model, checked by another engine. The extension remembers one
// state of the path and records an accepting state after it; the safety
// property fails when the path comes back to the remembered state with an
// accepting state in between. "-l2s-kind" picks the encoding: 0 saves the
// state on a free input, 1 and 2 guess it in free initial values (tested on
// the next, respectively the current state). A finite counterexample of the
// inner engine maps back to a lasso of the given model.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "aigic3/model.h"
#include "aigic3/opts.h"
#include "aigic3/prover.h"

namespace grendal {

class L2S : public Prover {
public:
    L2S(const std::string& inner_name, Options opts, Model* model, uint64_t prop);
    ~L2S() override;

    int prove() override;
    Stats get_stats() override;
    bool set_search_bound_callback(const SearchBoundCallback* cb) override {
        search_bound_callback = cb;
        return true;
    }
    int get_counterexample_trace(std::vector<std::vector<Aig>>* out) override;
    bool get_final_invariant(std::vector<std::vector<Aig>>*) override { return false; }

protected:
    bool initialize();
    Aig encode_0();
    Aig encode_1();
    Aig encode_2();
    void encode_guess(Aig& eq, Aig& seen);

    std::string inner_name;
    Options options;
    Model* model;
    uint64_t prop_index;
    const SearchBoundCallback* search_bound_callback = nullptr;
    Model l2s_model;
    std::unique_ptr<Prover> inner;
    std::vector<Aig> copies;
    Aig oracle = 0;
};

}  // namespace grendal
