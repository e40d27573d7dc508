// The engine interface of the AIG engine library and the registry that
// creates an engine from its algorithm name.
//
// Results of prove(): 1 the property holds, 0 it is violated, anything else
// undecided. Counterexample traces: -2 none, -1 finite, k >= 0 lasso with
// its loop starting at step k.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "aigic3/aig.h"
#include "aigic3/miscutils.h"

namespace grendal {

class Options;
class Model;

class Prover {
public:
    class SearchBoundCallback {
    public:
        virtual ~SearchBoundCallback() {}
        virtual int operator()(int bound) const = 0;
    };
    class ParamRegionCallback {
    public:
        virtual ~ParamRegionCallback() {}
        virtual bool operator()(const std::vector<Aig>& region) = 0;
        virtual bool operator()(int layer) = 0;
    };
    class error : public std::exception {
    public:
        explicit error(std::string m) : msg(std::move(m)) {}
        const char* what() const noexcept override { return msg.c_str(); }
        std::string msg;
    };

    virtual ~Prover() {}
    virtual int prove() = 0;
    virtual Stats get_stats() = 0;
    virtual bool set_search_bound_callback(const SearchBoundCallback*) { return false; }
    virtual bool set_param_region_callback(ParamRegionCallback*) { return false; }
    virtual int get_counterexample_trace(std::vector<std::vector<Aig>>* out) = 0;
    virtual bool get_final_invariant(std::vector<std::vector<Aig>>* out) = 0;
    virtual bool set_initial_clauses(const std::vector<std::vector<Aig>>&) { return false; }

    static std::vector<std::string> getnames();

    // A new engine for the named algorithm, or null. The engine gets a copy
    // of the options and keeps the model (not owned) and the property index.
    static Prover* get(const std::string& name, const Options& opts, Model* model, uint64_t prop);

    // Engines register their constructors by algorithm name; a name of
    // getnames() without a registered constructor yields null. The
    // liveness-to-safety wrapper registers under "l2s-" and receives the
    // full name, so it can create the engine it wraps.
    typedef Prover* (*Factory)(const std::string& name, const Options& opts, Model* model,
                               uint64_t prop);
    static void set_factory(const std::string& name, Factory f);
};

}  // namespace grendal
