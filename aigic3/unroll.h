// Time-step copies of model expressions: at step 0 latches and inputs stand
// for themselves; at step k > 0 a latch is its next-state function at step
// k - 1 and an input is a fresh variable per step. Images are cached per
// (node, step).
#pragma once

#include <unordered_map>
#include <vector>

#include "aigic3/aig.h"

namespace grendal {

class Model;

class ModelUnroll {
public:
    struct Key {
        Aig node;
        int step;
        bool operator==(const Key& o) const { return node == o.node && step == o.step; }
    };
    struct Hasher {
        size_t operator()(const Key& k) const { return (size_t)(k.node + (uint64_t)k.step); }
    };

    ModelUnroll(Model* model, bool use_own_mgr);
    Aig unroll(Aig a, int k);
    AigManager& dest();

protected:
    Model* model;
    AigManager own_mgr;
    bool use_own_mgr;
    std::unordered_map<Key, Aig, Hasher> cache;
    int next_var;
    std::vector<Key> stack;
};

}  // namespace grendal
