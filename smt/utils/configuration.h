// Plain record of one solver configuration: general switches, debugging
// switches and one nested section per engine. Each section keeps a
// non-owning link to the record that contains it; links always point inside
// the same record (assignment copies values, never links), so a copy is
// independent of its source. Values are written by the configuration setter
// and read by the engines.
#pragma once

#include "smt/utils/qnumber.h"

#include <string>
#include <vector>

namespace trux {

// Link from a section to its enclosing record. Assigning a section copies
// its values only: the link keeps pointing to the section's own container.
template <class T>
class ParentLink {
public:
    explicit ParentLink(T *p) : ptr_(p) {}
    ParentLink(const ParentLink &) = delete;
    ParentLink &operator=(const ParentLink &) { return *this; }
    T *get() const { return ptr_; }
    void set(T *p) { ptr_ = p; }
    T *operator->() const { return ptr_; }

private:
    T *ptr_;
};

class Configuration {
public:
    class Debug {
    public:
        explicit Debug(Configuration *parent);
        int api_call_trace = 0;
        std::string api_call_trace_filename;
        bool api_call_trace_dump_config = true;
        bool dump_theory_lemmas = false;
        // Empty: every logging section; the default names only "".
        std::vector<std::string> log_sections{std::string()};
        bool solver_enabled = true;
        bool term_simplifications = true;
        // The call tracer also writes the plain calls made for soft formulas
        // and the temporary assertions of an optimising check (no key).
        bool trace_opt_internals = false;
        ParentLink<Configuration> parent;
    };

    class Preprocessor {
    public:
        explicit Preprocessor(Configuration *parent);
        bool toplevel_propagation = true;
        int toplevel_propagation_limit = 0; // 0: unlimited
        int simplification = 55;            // bit set, every kind but global (8)
        bool free_input_propagation = false;
        bool ite_minimization = false;
        int ite_minimization_call_limit = 150000;
        bool interpolation_ite_elimination = false;
        bool partial_nnf_conversion = false;
        bool full_cnf_conversion = false;
        ParentLink<Configuration> parent;
    };

    class Dpll {
    public:
        class Preprocessor {
        public:
            explicit Preprocessor(Dpll *parent);
            int mode = 0;
            int clause_size_limit = 20;
            int subsumption_size_limit = 1000;
            int elimination_grow_limit = 0;
            int elimination_phase = 1;
            bool elimination_recent_vars_only = false;
            bool try_reelimination = true;
            ParentLink<Dpll> parent;
        };

        explicit Dpll(Configuration *parent);
        // Copies every value (preprocessor included) into target; the
        // target keeps its own links.
        void copy_to(Dpll *target) const;

        double var_bump_factor = 1.0 / 0.95;
        double clause_bump_factor = 1.0 / 0.999;
        double branching_random_frequency = 0.001;
        int restart_strategy = 0;
        int restart_initial = 200;
        double restart_geometric_factor = 1.5;
        double agility_decay = 0.9999;
        double agility_high = 0.2;
        double agility_low = 0.15;
        double tlemma_activity_weight = 1.6;
        // No option keys: recursive learnt-clause minimisation, and
        // dropping satisfied clauses and root units without a clause object.
        bool deep_minimization = true;
        bool drop_satisfied_clauses = true;
        bool store_tlemmas = false;
        int branching_initial_phase = 0;
        int branching_cache_phase = 2;
        bool branching_random_invalidate_phase_cache = false;
        bool branching_random_ignore_polarity = true;
        bool ghost_filtering = false;
        bool minimize_model = false;
        bool allsat_minimize_model = false;
        bool pop_btpoint_reset_var_order = true;
        bool glucose_var_activity = false;
        bool glucose_learnt_minimization = false;
        int interpolation_mode = 0;
        bool proof_simplification = false;
        bool allsat_allow_duplicates = false;
        Preprocessor preprocessor;
        ParentLink<Configuration> parent;
    };

    class Theory {
    public:
        class Euf {
        public:
            explicit Euf(Theory *parent);
            bool enabled = true;
            bool all_atoms = false;
            int dyn_ack = 0;
            unsigned dyn_ack_threshold = 1;
            unsigned dyn_ack_limit = 1000;
            bool low_priority = false;
            ParentLink<Theory> theory; // the enclosing theory record
        };

        class La {
        public:
            explicit La(Theory *parent);
            bool enabled = true;
            unsigned lazy_expl_threshold = 10;
            bool split_rat_eq = true;
            bool delay_alien = false;
            int pivoting_greedy_threshold = 0;
            int interpolation_mode = 0;
            bool interpolation_laz_use_floor = true;
            bool pure_equality_filtering = true;
            bool detect_euf_fragment = false;
            bool deduction_enabled = true;
            bool interpolation_laz_split_mixed_eq = true;
            int opt_eps_exponent = 6;   // model epsilon of an objective search: 10^-this
            int opt_inf_exponent = 9;   // number standing for infinity: 10^this
            bool laz_equality_elimination = true;
            bool laz_internal_branch_and_bound = true;
            int laz_internal_branch_and_bound_limit = 1;
            int laz_cuts_from_proofs_mode = 3;
            bool laz_enabled = true;
            bool laz_unit_cube_test = true;
            bool flag_param1 = false;
            // Lemma learning of the difference-logic engine (no option key).
            int dl_lemma_mode = 3;
            float dl_lemma_threshold = 0.5f;
            bool dl_lemma_filter_duplicates = false;
            ParentLink<Theory> parent;
        };

        class Arr {
        public:
            explicit Arr(Theory *parent);
            bool enabled = true;
            int mode = 0;
            bool lazy_lemmas = false;
            int max_ext_lemmas = 0;
            bool enable_ext_polarity = true;
            bool enable_ext_arg = true;
            bool enable_witness = true;
            ParentLink<Theory> theory; // the enclosing theory record
        };

        class Bv {
        public:
            explicit Bv(Theory *parent);
            bool enabled = true;
            bool delay_propagated_eqs = true;
            bool eager = true;
            int bit_blast_mode = 1;
            int interpolation_mode = 0;
            int div_by_zero_mode = 0;
            bool proof_simplification = false;
            bool opt_set_phase = true;
            bool opt_prefer_branching = false;
            int opt_engine = 2;              // 0 generic search, 1 OBVWA, 2 OBVBS
            Dpll lazydpll; // linked to the whole record
            ParentLink<Theory> parent;
        };

        class Fp {
        public:
            explicit Fp(Theory *parent);
            bool enabled = true;
            int mode = 1;
            bool bv_combination_enabled = true;
            int acdcl_conflict_generalization = 2;
            int interpolation_mode = 0;
            int acdcl_single_propagation_limit = 0;
            int acdcl_single_generalization_limit = 0;
            bool acdcl_generalization_fair = true;
            int minmax_zero_mode = 1;
            int to_bv_overflow_mode = 0;
            bool opt_set_phases = true;
            bool opt_prefer_bits = false;
            bool opt_attractor_limit = true;
            int opt_engine = 1;              // 0 generic search, 1 OFPBS, 2 OFPBLS
            Bv bv; // bit-blasting of floating-point constraints
            ParentLink<Theory> parent;
        };

        class Na {
        public:
            explicit Na(Theory *parent);
            bool enabled = true;
            bool permanent_lemmas = true;
            bool eager_lemmas = false;
            bool enable_tangent_lemmas_frontier = true;
            int tangent_lemmas_rat_approx = 0;
            int tangent_lemmas_limit = 0;
            bool tangent_lemmas_enabled = true;
            bool sat_check_enabled = true;
            bool bound_lemmas_enabled = true;
            bool nta_enabled = true;
            int nta_rat_approx = 3;
            int nta_rat_approx_limit = 10;
            int nta_sat_mode = 1;
            bool nta_eager = true;
            int div_by_zero_mode = 1;
            ParentLink<Theory> parent;
        };

        explicit Theory(Configuration *parent);
        int interface_eq_policy = 2;
        bool pairwise_interface_eq = true;
        bool eq_propagation = true;
        bool pure_literal_filtering = false;
        int interface_eq_batch_size = 100;
        ParentLink<Configuration> parent;
        Euf euf;
        La la;
        Arr arr;
        Bv bv;
        Fp fp;
        Na na;
    };

    class Printer {
    public:
        explicit Printer(Configuration *parent);
        int bv_number_format = 0;
        int fp_number_format = 1;
        std::string defines_prefix;
        bool model_as_formula = false;
        ParentLink<Configuration> parent;
    };

    // Settings of the optimisation engine; no configuration key reaches
    // them, the engine gives them their meaning.
    class Optimization {
    public:
        class Dpll {
        public:
            explicit Dpll(Optimization *parent);
            int search_strategy = 1;         // 0 linear, 1 binary, 2 adaptive
            bool search_logging = false;
            int bin_step_unsat_limit = 1;
            float pivot_ratio_approx = 0.5f;  // no search reads it yet
            QNumber pivot_ratio{1, 2};
            QNumber abs_threshold{0};
            bool pivot_on_model_value = false;  // no search reads it yet
            ParentLink<Optimization> parent;
        };
        class MaxDpll {
        public:
            explicit MaxDpll(Optimization *parent);
            bool maxsat_learnt_clauses = false;
            ParentLink<Optimization> parent;
        };

        explicit Optimization(Configuration *parent);
        // Held for the engines with their place and default; none of the
        // engines reads the two values marked so.
        int objective_strategy = 2;          // not read
        int priority = 0;                    // 0 box, 1 lexicographic, 2 Pareto
        int pb_encoding_flags = 127;
        int pb_sum_encoding = 2;             // 0 plain, 1 counters, 2 sorting networks
        int maxsmt_engine = 0;               // 0 none, 1 maximum resolution, 2 lemma lifting
        int pb_circuit_size_limit = 20;
        int box_strategy = 0;
        bool box_shuffle = true;
        bool box_incr_step_labels = true;
        int lex_engine = 1;                  // 0 UniLexEngine, 1 IteLexEngine
        int pareto_engine = 1;               // 0 ParetoGiaEngine, 1 ParetoLexEngine
        int pareto_mode = 0;                 // 0 incremental, 1 callback
        bool objective_reuse = true;         // not read
        ParentLink<Configuration> parent;
        Dpll dpll;
        MaxDpll max_dpll;
    };

    Configuration();
    Configuration(const Configuration &other);
    Configuration &operator=(const Configuration &other) = default;
    ~Configuration();

    // Assigns this record to target; every link inside target points into
    // target itself.
    void copy_to(Configuration *target) const;

    unsigned verbosity = 0;
    bool proof_generation = false;
    bool interpolation = false;
    bool model_generation = false;
    bool bool_model_generation = false;
    bool allow_bool_function_args = false;
    int unsat_core_generation = 0;
    bool shallow_incrementality = false;
    int random_seed = 91648253;
    Debug debug;
    Preprocessor preprocessor;
    Dpll dpll;
    Theory theory;
    Printer printer;
    Optimization optimization;
};

} // namespace trux
