// Detection of the shape a relational encoding of a transition system
// leaves in an AIG: an initialisation latch that turns true after the first
// step (and a latch delaying it), a valid latch read by the property whose
// next-state function is a disjunction of two conjunctions, and latches
// that only store an input. The detector only reads the model.
#pragma once

#include <unordered_map>

#include "aigic3/aig.h"

namespace grendal {

class Options;
class Model;

class PatternRel2Fn {
public:
    PatternRel2Fn(Options& opts, Model& model);

    void find_l2i_pairs();
    void find_init();
    void find_del_init();
    void find_valid();

    Options& options;
    Model& model;
    int prop_index;
    std::unordered_map<Aig, Aig> l2i;  // input node -> node of a latch storing it
    bool init_flag = false;
    Aig init_latch = 0;
    bool del_init_flag = false;
    Aig del_init_latch = 0;
    bool valid_flag = false;
    Aig valid_latch = 0;  // with the sign it has in the property
};

}  // namespace grendal
