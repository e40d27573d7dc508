// Options of the SMT IC3 library: one typed table (ic3options.def) from
// which the ten section parsers, the copy into the records and the help
// are generated, and the SMT
// solver's own options, kept as configuration text by section ("parvend"
// for every solver role, "parvend-solver", "parvend-qelim", "parvend-itp",
// "parvend-itpgen", "parvend-ic3solver" for one each) and turned into one
// solver configuration per role at every refresh. set_option checks IC3
// option names and values at once and stores solver options unchecked;
// nothing reaches the records or the role configurations before
// update_options, which also validates the stored solver options.
#pragma once

#include "smt/utils/configuration.h"
#include "smt/utils/configurationsetter.h"
#include "smt/utils/hashtable.h"
#include "smt/utils/optionparser.h"

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace trux {
class Logger;
}

namespace trux::ic3 {

struct IC3CoreOptions {
    bool use_relind = true;
    // Read, used by no engine.
    bool try_norelind = false;
    bool short_cex = false;
    bool use_ctg = false;
    // Limits of model generalisation by unsat cores (negative: none).
    int genmodel_maxfail = 2;
    int genmodel_maxiter = 32;
    // Read, used by no engine: cores of bad cubes are taken on the
    // one-rail encoding.
    bool genmodel_dr = false;
    std::string solver = "parvend";
    // Decision limit of the queries whose refutation alone is used (0: all
    // precise); an undecided one counts as satisfiable.
    int solve_approx_limit = 0;
    int max_frames = 0;
    int indgen_down_maxfail = 3;
    int indgen_maxiter = 0;
    bool debug_check_witness = false;
    // 0 none; 1 shrink proofs' invariants with trimmed cores, 2 and above
    // with minimal unsatisfiable subsets.
    int reduce_inv = 0;
};

// The preimage of the SMT engine: use_qelim off gives the concrete state;
// split_eq writes each equality of a preimage as two bounds; use_vts off
// (models without integers) eliminates by Fourier-Motzkin, given up after
// qelim_maxpivots simplex pivots; on that path diseq_mode 0 splits
// disequalities into two strict inequalities, 1 fixes the eliminated
// variables of disequalities over state variables to their model values, 2
// leaves them to the eliminator (checked to be 0 to 2).
struct SmtPreimageOptions {
    bool preimage_use_qelim = true;
    bool preimage_split_eq = true;
    int preimage_diseq_mode = 0;
    int preimage_qelim_maxpivots = 1000;
    bool preimage_use_vts = true;
};
// Cube generalisation by interpolation.
struct SmtGeneralizerOptions {
    bool cubegen_use_itp = true;
};
// With semantic subsumption of cubes.
struct IC3SmtOptions : SmtPreimageOptions, SmtGeneralizerOptions {
    bool cube_semsub = true;
};

// Implicit abstraction and the vexil engine: the model transformations of
// the vexil engine (max_init_preds, make_simple_property, add_initial_reset),
// and shrinking the predicates of each refinement to those an unsat core
// needs, with its limits (0: no shrinking check). With implicit
// abstraction: abstract_bool_vars off keeps Boolean state variables
// concrete, refinement_mode picks how the abstract trace is
// checked (whole, growing prefixes, growing suffixes), and
// refine_consider_trace off leaves its intermediate cubes out. abstract_cex
// makes counterexamples valuations of the predicates.
struct AbsRefinerOptions {
    bool refine_consider_trace = true;
    bool refine_minimize_preds = true;
    int max_init_preds = 0;
    int refine_minimize_preds_maxiter = 1;
    int refine_minimize_preds_maxfail = 1;
    int refinement_mode = 0;
};
struct IC3SmtAbsOptions : AbsRefinerOptions {
    bool add_initial_reset = false;
    bool make_simple_property = false;
    bool abstract_bool_vars = true;
    bool abstract_cex = false;
};

// CTIGAR: in-place refinement after this many consecution abstraction
// failures on a chain (0 never), interpolant atoms as extra predicates,
// unsat-core lifting of predecessors, the number of initial predicates (0
// or negative: all), refinement steps per abstract counterexample (0
// unbounded, negative: none).
struct CTIGAROptions {
    int refine_caf_threshold = 3;
    bool refine_add_extra_preds = true;
    bool use_lifting = true;
    int max_init_preds = 0;
    int refine_max_steps = 1;
};

// Reading constrained Horn clauses: the level of the clause rewriter.
struct HornClausesOptions {
    int optimization_level = 2;
};

struct BmcOptions {
    bool use_kliveness = false;
    bool incremental = false;
    int max_k = 0;
};

// Liveness: mode 0 none, 1 liveness to safety with abstraction, 2
// k-liveness (k-zeno when the model has a time variable). klive_min_k is
// parsed and kept; no engine reads it (k-liveness starts at k = 1).
struct LivenessOptions {
    int mode = 2;
    bool l2s_use_ranking = true;
    bool l2s_use_klive = true;
    int l2s_max_unroll = 10;
    int l2s_max_lassos = 20;
    bool l2s_eager_refine = true;
    bool l2s_use_bmc = true;
    bool l2s_refine_ranktemplates = true;
    bool klive_use_bmc = false;
    // No option reaches it: with a time variable in the model the engines
    // ask for the k-zeno monitor only while it is set.
    bool use_kzeno = true;
    int klive_min_k = 0;
    int klive_max_k = 0;
    int kzeno_increment = -1;
    int kzeno_increment_frequency = -1;
    bool klive_use_counter = true;
    // No option reaches it: the decision limit of each check with which the
    // linearization refiner decides a counterexample to a k-liveness bound
    // (0: none); a check that reaches it leaves that counterexample
    // undecided, which only raises the bound. A caller that asks again
    // another way when the search ends without an answer sets it, so that
    // checks that would not return within a long time do not hold it up.
    unsigned long klive_refine_decisions = 0;
};

// K-induction: implicit predicate abstraction of models that are not
// purely Boolean. max_k is read and left unused (bmc.max_k bounds the
// search).
struct KInductionOptions {
    bool use_abstraction = false;
    int max_k = 0;
};

// Parameter synthesis: the region extraction's record (the length limit
// and pivot budget of trace projections, region minimisation, monotonic
// (Boolean, true favourable) parameters with an optional bound on the
// number of false ones (negative: none) and layering by that number;
// use_fm_elimination, which no option sets, lets a first cube's region be
// projected by Fourier-Motzkin elimination directly), extended by the
// provers' trace blocking and queue flushing.
struct ParamRegionOptions {
    bool use_fm_elimination = true;
    int param_blktrace_maxlen = 0;
    int param_blktrace_maxpiv = 0;
    bool param_minreg = true;
    bool param_monotonic = false;
    bool param_monotonic_layering = false;
    int param_monotonic_atmost = -1;
};
struct IC3SmtParamOptions : ParamRegionOptions {
    bool param_blk_ptrace = true;
    bool param_blk_preg_qflush = false;
};

// Incremental linearization of non-linear and transcendental terms (the
// implicit-abstraction engine on such models).
struct LinearizationOptions {
    int refine_mode = 0;
    int refine_add_initial_axioms = 8191;
    bool refine_monotone = true;
    bool refine_tangent = true;
    bool refine_tangent_triple = true;
    bool refine_tangent_rounding = true;
    bool refine_tangent_frontier = true;
    bool refine_secant = true;
    bool refine_preprocess_bounds = true;
    bool refine_sat_strategy = true;
    bool refine_sat_strategy_reduced_assignment = true;
    bool refine_reduced_assignment = false;
    bool refine_axioms_unsatcore = true;
    bool refine_reduce_axioms = true;
    bool refine_reuse_axioms = true;
    int refine_rational_approx = 0;
    int refine_trig_initial_precision = 1;
    int refine_exp_initial_precision = 1;
};

// Options common to every IC3 solver back end: after how many disposable
// activation literals an engine resets its main solver's heuristics (0:
// never).
struct IC3SatSolverOptions {
    int reset_frequency = 250;
};

// The record of a back end over the Boolean SAT solver; no engine makes
// such a back end, so it adds nothing.
struct ZsatOptions : IC3SatSolverOptions {};

// The SMT back end's record: the solver option reset_frequency, and the
// configuration of the role last asked for with parvendopts.
struct ParvendOptions : IC3SatSolverOptions {
    ParvendOptions() { reset_frequency = 1000; }
    Configuration config;
};

class OptionsManager : public ConfigurationSetter {
    // Owned configurations, deep-copied with the manager.
    struct RoleConfigs {
        std::vector<std::unique_ptr<Configuration>> v;
        RoleConfigs() = default;
        RoleConfigs(const RoleConfigs &o) { *this = o; }
        RoleConfigs &operator=(const RoleConfigs &o)
        {
            if (this == &o) return *this;
            v.clear();
            for (const auto &c : o.v) {
                v.emplace_back(new Configuration());
                c->copy_to(v.back().get());
            }
            return *this;
        }
        std::unique_ptr<Configuration> &operator[](size_t i) { return v[i]; }
        const std::unique_ptr<Configuration> &operator[](size_t i) const { return v[i]; }
    };

public:
    // The jobs the engines give the solver, each with its configuration.
    enum ParvendMode { SOLVER = 0, QELIM = 1, ITP = 2, ITPGEN = 3, IC3SOLVER = 4 };
    static constexpr int NUM_ROLES = 5;

    OptionsManager();
    ~OptionsManager() override;
    // A copy has copies of the role configurations.
    OptionsManager(const OptionsManager &) = default;
    OptionsManager &operator=(const OptionsManager &) = default;

    // Raises trux::Exception: "unknown options section S", "unknown
    // option", "bad value for option" (a text not of the option's type). A
    // value out of an option's range is stored and refused by the refresh.
    void set_option(const std::string &section, const std::string &option, const std::string &value);
    // Configuration text ("[section]" headers, possibly several names
    // separated by ","; "key = value" lines; "#" comments): fresh role
    // configurations, the text stored, then a refresh with feature word 0.
    // False when the text is malformed or the refresh fails.
    bool load(std::istream &in);
    // The same on the named file. A file that cannot be opened reads as
    // an empty text, and so does the empty name.
    bool load(const std::string &filename);
    // The refresh: the solver option table rebuilt, the IC3 sections'
    // values copied into the records (with their range checks, e.g.
    // "invalid liveness mode: N" for live.mode above 2), and the five role
    // configurations built for the model's feature word. Raises on a bad
    // stored value.
    void update_options(unsigned features);
    void update_ic3_options(unsigned features);
    // The stored text entries of one IC3 section applied to its options.
    void do_parse_config(const std::string &section);
    std::ostream &print_help(std::ostream &out) const;
    std::ostream &print_help(std::ostream &out, bool ic3, bool solver) const;
    // Fresh default configurations for the five roles.
    void reset();

    // The role's configuration copied into `parvend`, which is returned
    // (the same record at every call).
    ParvendOptions &parvendopts(ParvendMode role);
    const Configuration &role_config(ParvendMode role) const { return *parvend_configs[role]; }
    const std::string &role_section(ParvendMode role) const { return parvend_config_names[role]; }
    // The stored entries of a solver section given to the solver option
    // table ("unknown option", "bad value for option" on a bad one).
    void activate_trux_config(const std::string &section);
    // The role's defaults, set before the user's values, and its forced
    // settings, set after them.
    void init_config(Configuration *config, ParvendMode role, unsigned features);
    void finish_config(Configuration *config, ParvendMode role, unsigned features);
    void update_trux_options(ParvendMode role, unsigned features);
    // Every IC3 option registered in its section parser (the "ic3core"
    // parser cleared first).
    void initialize_ic3_options();
    void initialize_trux_options();

    // The option sections' records, the role configurations and their
    // section names, and one typed option parser per IC3 section, in this
    // order.
    IC3CoreOptions ic3core;
    IC3SmtOptions ic3smt;
    IC3SmtAbsOptions vexil;
    IC3SmtParamOptions ic3param;
    CTIGAROptions ctigar;
    KInductionOptions kind;
    RoleConfigs parvend_configs;
    std::vector<std::string> parvend_config_names;
    ParvendOptions parvend;
    HornClausesOptions horn;
    LivenessOptions live;
    BmcOptions bmc;
    LinearizationOptions linearization;
    hsh::HashMap<std::string, OptionParser> parsers{31};

private:
    // One value given to an IC3 section's parser. Raises "unknown option"
    // or "bad value for option" (the message alone).
    static void parse_ic3(OptionParser &parser, const std::string &option, const std::string &value, int priority);
};

} // namespace trux::ic3
