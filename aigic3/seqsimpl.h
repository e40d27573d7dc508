// Sequential simplifier interface used by the proving pipeline: it produces
// the model an engine runs on and maps counterexamples back to complete
// traces over the model it was created for.
//
// The simplifications themselves (ternary simulation, latch equivalences,
// temporal decomposition) are not built yet: simplify() returns a copy of
// the model and no decomposition applies. Trace completion is in place.
#pragma once

#include <vector>

#include "aigic3/aig.h"
#include "aigic3/opts.h"

namespace grendal {

class Model;

class SeqSimpl {
public:
    SeqSimpl(const Options& opts, Model* model);
    ~SeqSimpl();
    SeqSimpl(const SeqSimpl&) = delete;
    SeqSimpl& operator=(const SeqSimpl&) = delete;

    Model* simplify();
    int get_td_depth() const { return td_depth; }
    Model* td();
    void get_trace(size_t prop, const std::vector<std::vector<Aig>>& trace, int loop,
                   std::vector<std::vector<Aig>>& out, int& out_loop);
    Aig get_simpl_invariant(bool inductive) const;

private:
    Options opts;
    Model* model;
    Model* simplified = nullptr;
    int td_depth = -1;
};

// Completes a trace by simulating the model: inputs and initial latch values
// are taken from the trace where it mentions them (by variable index), the
// rest defaults to false (uninitialised latches) or the latch's initial
// value; every step lists every input and latch of the model.
void simulate_trace(Model& model, const std::vector<std::vector<Aig>>& trace,
                    std::vector<std::vector<Aig>>& out);

}  // namespace grendal
