// Incremental linearization for IC3 with implicit abstraction. The
// abstraction turns every non-linear product into an application of the
// uninterpreted function ".{fmul_nra}" and every division into one of
// ".{fdiv_nra}" (integer products additionally into integer variables tied
// to their application), so the abstract system is linear and
// over-approximates the concrete one. The refiner checks an abstract
// counterexample by a bounded unrolling of the abstract system in a fresh
// solver and removes spurious ones with valid lemmas about multiplication
// (tangent planes, monotonicity, sign, zero, ... from the templates of
// axioms.h), which then enter the abstract model as initial or transition
// constraints: incremental linearization of non-linear arithmetic, made
// lazy by counterexamples.
//
// Life of a refiner:  init -> refine_initial -> { refine }*  (each refine
// works in a new solver environment; lemmas already in the model are
// asserted again at its start).
#pragma once

#include "ic3smt/axioms.h"
#include "ic3smt/ic3types.h"
#include "ic3smt/linutils.h"
#include "smt/na/powerseries.h"
#include "smt/na/rationalapproximator.h"
#include "smt/utils/hashtable.h"

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

namespace trux {
class Environment;
class ModelStore;
class Configuration;
class TermNormalizer;
struct Symbol;
} // namespace trux

namespace trux::ic3 {

class ModelManager;
class OptionsManager;
class TransitionSystem;
class Unroller;

// The distinct applications of f in t, ascending by term id.
std::vector<const Term_ *> get_fterms(TermManager *tm, const Term_ *t, const Symbol *f);

class NraAbstractor {
public:
    NraAbstractor(Logger *logger, OptionsManager *opts, ModelManager *model);
    ~NraAbstractor();
    NraAbstractor(const NraAbstractor &) = delete;
    NraAbstractor &operator=(const NraAbstractor &) = delete;

    void init(const TransitionSystem &ts, ModelManager *model);
    const Term_ *abstract(const Term_ *t);
    // Multiplication applications back to products; division applications
    // and integer product variables stay.
    const Term_ *conc(const Term_ *t);
    std::vector<const Term_ *> get_fmuls(const Term_ *t);
    const Term_ *get_div_axioms(const Term_ *t);

    class Abstractor;
    class Concretizer;

    Logger *logger; // not owned; no message is written here
    OptionsManager *options;
    TermManager *manager;
    const TransitionSystem *concrete_ts = nullptr;
    TransitionSystem *abstract_ts = nullptr;
    const Symbol *fmul_symbol;
    const Symbol *fdiv_symbol;
    std::vector<std::pair<const Term_ *, const Term_ *>> int_products;
    // Every integer product variable ever made, with its application.
    hsh::HashMap<const Term_ *, const Term_ *> int_product_defs;
    hsh::HashMap<const Term_ *, const Term_ *> abs_cache;
    hsh::HashMap<const Term_ *, const Term_ *> conc_cache;
    std::vector<bool> marks;
};

// The transcendental abstraction: exp, sin and log become applications of
// ".{fexp}", ".{fsin}" and ".{flog}", pi the frozen state variable ".{pi}";
// cos and tan are tied to the abstract sine by rewrite axioms, and every
// sine application F(x) gets a shifted twin F(s) with s in [-pi, pi).
class NtaAbstractor {
public:
    NtaAbstractor(Logger *logger, OptionsManager *opts, ModelManager *model);
    ~NtaAbstractor();
    NtaAbstractor(const NtaAbstractor &) = delete;
    NtaAbstractor &operator=(const NtaAbstractor &) = delete;

    void init(const TransitionSystem &ts, ModelManager *model);
    const Term_ *abstract(const Term_ *t);
    const Term_ *conc(const Term_ *t);
    const Term_ *get_rewrite_axioms(const Term_ *t);
    void add_pi();
    void add_shift_vars();
    std::vector<const Term_ *> get_fexps(const Term_ *t);
    std::vector<const Term_ *> get_fsins(const Term_ *t);
    bool contains_trig_fun(const Term_ *t);
    Logger &log5() const;

    class Abstractor;
    class Concretizer;

    Logger *logger;
    OptionsManager *options;
    ModelManager *model_manager;
    TermManager *manager;
    const TransitionSystem *concrete_ts = nullptr;
    TransitionSystem *abstract_ts = nullptr;
    const Symbol *fexp_symbol, *fsin_symbol, *flog_symbol, *pi_symbol;
    const Symbol *cos_symbol, *tan_symbol;
    const Term_ *pi_var, *pi_next_var;
    std::vector<std::pair<const Term_ *, const Term_ *>> arg_definitions;
    // Unshifted sine application to its shifted twin, in creation order.
    std::vector<std::pair<const Term_ *, const Term_ *>> shift_list;
    hsh::HashMap<const Term_ *, const Term_ *> shift_map;
    hsh::HashMap<const Term_ *, const Term_ *> abs_cache;
    hsh::HashMap<const Term_ *, const Term_ *> conc_cache;
    std::vector<bool> marks;
};

// Whether an uninterpreted constant / an application of s occurs in t.
bool contains_var(TermManager *tm, const Term_ *t, const Symbol *s);
bool contains_fun(TermManager *tm, const Term_ *t, const Symbol *s);

class LinearizationAbstractor {
public:
    LinearizationAbstractor(Logger *logger, ModelManager *model, OptionsManager *opts);
    ~LinearizationAbstractor();
    LinearizationAbstractor(const LinearizationAbstractor &) = delete;
    LinearizationAbstractor &operator=(const LinearizationAbstractor &) = delete;

    void init(const Term_ *property);
    const Term_ *abstract(const Term_ *t);
    const Term_ *conc(const Term_ *t);
    std::vector<const Term_ *> get_fmuls(const Term_ *t);
    std::vector<const Term_ *> get_fexps(const Term_ *t);
    std::vector<const Term_ *> get_fsins(const Term_ *t);
    // Counts of the abstracted applications of init, trans and property.
    void print_ts_stats();
    ModelManager *concrete_model() const { return model_manager; }
    const TransitionSystem *abstract_system() const { return abs_ts; }
    const Symbol *fmul_symbol() const { return nra_abstractor.fmul_symbol; }
    const Symbol *fdiv_symbol() const { return nra_abstractor.fdiv_symbol; }
    // The defining application of an integer product variable, or null.
    const Term_ *int_product_def(const Term_ *v) const;
    const Symbol *fexp_symbol() const { return nta_abstractor.fexp_symbol; }
    const Symbol *fsin_symbol() const { return nta_abstractor.fsin_symbol; }
    const Symbol *flog_symbol() const { return nta_abstractor.flog_symbol; }
    const Symbol *pi_symbol() const { return nta_abstractor.pi_symbol; }
    const Symbol *cos_symbol() const { return nta_abstractor.cos_symbol; }
    const Symbol *tan_symbol() const { return nta_abstractor.tan_symbol; }
    const Term_ *pi_var() const { return nta_abstractor.pi_var; }
    // The sine pair table: unshifted sine application to its shifted twin.
    const hsh::HashMap<const Term_ *, const Term_ *> &sin_shift_map() const { return nta_abstractor.shift_map; }

private:
    OptionsManager *options;
    ModelManager *model_manager;
    TransitionSystem *abs_ts = nullptr;
    NraAbstractor nra_abstractor;
    NtaAbstractor nta_abstractor;
    // The preprocessor's product-chain and distributivity rules only.
    std::unique_ptr<TermNormalizer> normalizer;
    const Term_ *property = nullptr;
};

class LinearizationRefiner;

class NraRefiner {
public:
    struct FmulData {
        const Term_ *term;
        QNumber x_val, y_val, fmul_val, gap;
        uint64_t step;
    };
    struct TangentFrontier {
        QNumber x_min, x_max, y_min, y_max;
    };
    using Point = std::pair<QNumber, QNumber>;

    NraRefiner(Logger *logger, OptionsManager *opts, LinearizationRefiner *owner);

    void init();
    void repopulate_fmul_terms();
    bool requires_refinement() const;
    void add_starting_lemma(unsigned long k);
    bool smt_refine(unsigned long k);
    bool try_find_model(unsigned long k);
    void print_stats() const;

    FmulData get_fmul_data(const Term_ *t, unsigned long j);
    bool smt_refine_tangent(const FmulData &d);
    bool smt_refine_monotone(unsigned long k);
    bool is_monotone_conflict(const FmulData &d1, const FmulData &d2) const;
    void update_tangent_frontier(const Term_ *t, unsigned long j, const QNumber &p, const QNumber &q);
    void cover_tangent_frontier(const Term_ *t, unsigned long j, const std::vector<Point> &points);
    void add_bound_tangent_lemma(unsigned long k);
    // The tangent lemmas at the bound points (the constants the factors are
    // compared with) of the products of state variables, untimed; valid for
    // every state, so a model may hold them from the start.
    std::vector<const Term_ *> state_bound_tangent_lemmas();
    Point mult_point_rat_approx(const Point &point, const QNumber &v, int n);

    // Not owned; the lines go out through ic3log, which writes to it.
    Logger *logger;

private:
    bool nonlinear() const;
    bool occurs(const Term_ *t, unsigned long j);

    OptionsManager *options;
    LinearizationRefiner *refiner;
    std::unique_ptr<MultAxioms> axioms;
    hsh::HashMap<const Term_ *, FmulData> fmul_data_cache;
    std::vector<const Term_ *> fmul_terms;
    hsh::HashSet<const Term_ *> cex_fmuls;
    hsh::HashSet<const Term_ *> reduced_fmuls;
    hsh::HashMap<const Term_ *, TangentFrontier> frontiers;
    // Lemmas handed over in this refinement.
    unsigned tangent_lemmas_count = 0;
    unsigned mono_lemmas_count = 0;
};

// Refinement of the abstract exponential and sine (and of pi): in a model
// of the refinement formula, tangent, secant, monotonicity and period-shift
// lemmas that the model violates, computed from exact rational enclosures of
// the true function values, are handed to the owner; try_check_sat proves a
// model real when its Boolean assignment holds for every function value
// inside those enclosures.
class NtaRefiner {
public:
    struct FData {
        const Term_ *term = nullptr;
        QNumber point, abstract_value;
        Bounds value_bounds, slope_bounds;
        unsigned long step = 0;
    };

    NtaRefiner(Logger *logger, OptionsManager *opts, LinearizationRefiner *owner);
    ~NtaRefiner();

    void init();
    void add_starting_lemma(unsigned long k);
    bool requires_refinement() const;
    bool smt_refine(unsigned long k);
    bool try_check_sat(unsigned long k, bool main);
    void print_stats() const;

    void repopulate_f_terms();
    FData get_fterm_data(const Term_ *u, unsigned long i);
    bool smt_refine_tangent(const Term_ *u, unsigned long i);
    bool smt_refine_secant(const Term_ *u, unsigned long i);
    bool smt_refine_exp_lin(unsigned long k);
    bool smt_refine_sin_lin(unsigned long k);
    bool smt_refine_monotone(const Symbol *f, unsigned long k);
    bool smt_refine_sin_monotone(unsigned long k);
    bool is_monotone_conflict(const Term_ *t1, const Term_ *t2);
    bool smt_refine_sin_shift(const Term_ *u, const Term_ *us, unsigned long i);
    bool is_sin_shift_conflict(const Term_ *tu, const Term_ *tus, QNumber *k_out);
    QNumber get_pi_num();
    QNumber get_pi_lb();
    QNumber get_pi_ub();
    void smt_refine_pi();
    bool contains_shift_vars(const Term_ *t, const hsh::HashSet<const Term_ *> &vars);

    int exp_precision = 1;
    int sin_precision = 1;
    bool pi_refinement_requested = false;
    bool has_pi = false;
    hsh::HashSet<const Term_ *> fterms_in_formula;
    hsh::HashSet<const Term_ *> fterms_in_assignment;
    std::vector<const Term_ *> exp_terms;
    // A copy of the abstraction's sine pair table, walked in table order.
    hsh::HashMap<const Term_ *, const Term_ *> sin_pairs;
    unsigned exp_tangent_count = 0, exp_secant_count = 0, exp_mono_count = 0;
    unsigned sin_shift_count = 0, sin_mono_count = 0, sin_tangent_count = 0, sin_secant_count = 0;

private:
    bool transcendental() const;
    bool relevant(const Term_ *u, unsigned long i);
    QNumber value(const Term_ *t);
    Logger &log(int level) const;

    Logger *logger;
    OptionsManager *options;
    LinearizationRefiner *refiner;
    std::unique_ptr<ExpAxioms> exp_axioms;
    std::unique_ptr<SinAxioms> sin_axioms;
    std::unique_ptr<PiAxioms> pi_axioms;
    std::unique_ptr<na::PowerSeriesApproximator> approximator;
    hsh::HashMap<const Term_ *, FData> fdata_cache;
    hsh::HashMap<const Term_ *, std::set<QNumber>> secant_points;
    hsh::HashMap<const Term_ *, std::set<QNumber>> approx_points;
    std::vector<bool> marks_;
};

class LinearizationRefiner {
public:
    LinearizationRefiner(Logger *logger, LinearizationAbstractor *abs, ModelManager *abstract_model, OptionsManager *opts);
    ~LinearizationRefiner();
    LinearizationRefiner(const LinearizationRefiner &) = delete;
    LinearizationRefiner &operator=(const LinearizationRefiner &) = delete;

    void init();
    // bad: the abstracted bad-state formula.
    bool refine_initial(const Term_ *bad);
    // True: the trace is spurious and init_lemmas / trans_lemmas hold new
    // constraints (already added to the abstract model). False: the trace
    // is real (or nothing to refine); undecided() tells a refinement that
    // gave up.
    bool refine(const Witness &abstract_trace);
    int get_counterexample_trace(Witness &out) const;
    void print_stats() const;
    bool undecided() const { return undecided_; }
    // The tangent lemmas at the bound points of the products of state
    // variables of the linearized system (NraRefiner), untimed; empty for a
    // linear model or with the bound tangents switched off.
    std::vector<const Term_ *> state_bound_lemmas();
    // The lemmas added to the abstract model since init, in order.
    const std::vector<const Term_ *> &init_lemmas_in_model_list() const { return init_lemmas_in_model_order; }
    const std::vector<const Term_ *> &trans_lemmas_in_model_list() const { return trans_lemmas_in_model_order; }

    // --- services for the sub-refiners ---
    void add_lemma(const std::vector<const Term_ *> &lemmas, unsigned long t);
    const Term_ *get_model_value(const Term_ *t, bool main);
    QNumber get_model_num(const Term_ *t, bool main);
    const Term_ *eval_in_model(const Term_ *t, unsigned long step, bool main);
    bool is_cur(const Term_ *t);
    bool has_input(const Term_ *t);
    const Term_ *lin_init_relation() const;
    const Term_ *lin_trans_relation() const;
    const Term_ *lin_prop() const { return prop; }

    Logger *logger; // not owned; ic3log writes the refiner's lines to it
    LinearizationAbstractor *abstractor;
    ModelManager *model_manager;
    OptionsManager *options;
    TermManager *term_manager;
    std::unique_ptr<Configuration> refine_config;
    std::unique_ptr<Environment> refine_env;
    std::unique_ptr<Environment> sat_env;
    // The models values are read from, one reference held on each: that of
    // refine_env after its last satisfiable check, and that of sat_env
    // after the last successful model search. Each is released before it
    // is replaced and at destruction (sat_model before sat_env, whose term
    // manager its terms belong to); refine_model also when a refinement
    // makes refine_env anew.
    ModelStore *refine_model = nullptr;
    ModelStore *sat_model = nullptr;
    // Releases the model held in slot and takes the current one of env.
    static void take_model(ModelStore *&slot, Environment *env);
    std::unique_ptr<Unroller> unroller;
    // The property of the abstract model whose bad states a refinement asks
    // for, and the property in force when it is another one (the k-liveness
    // bound of a liveness proof; null: that of prop_index).
    int prop_index = 0;
    const Term_ *bad_prop = nullptr;
    // A caller's cap on the checks of one refinement (0: none); a
    // refinement that reaches it ends undecided.
    unsigned max_iterations = 0;
    // A caller's decision limit of each check of a refinement (0: none); a
    // check that reaches it leaves the refinement undecided.
    uint64_t check_decisions = 0;
    const Term_ *prop = nullptr;
    const Term_ *refine_formula = nullptr;
    std::vector<const Term_ *> bool_assignment;
    std::vector<const Term_ *> reduced_assignment;
    hsh::HashMap<const Term_ *, hsh::HashSet<const Term_ *>> simple_bounds;
    // The constants of simple_bounds carried over to single variables
    // (through scaling and equalities between two variables).
    hsh::HashMap<const Term_ *, std::set<QNumber>> var_bounds;
    // The constants at which a factor of a product is compared: those of
    // its own simple bounds and, for a multiple of one variable plus a
    // constant, the variable's, mapped through the factor.
    std::set<QNumber> bound_constants(const Term_ *factor);
    // The numerals of the factor's own simple bounds, ascending.
    std::set<QNumber> simple_bound_constants(const Term_ *factor);
    na::RationalApproximator rat_approx;
    std::vector<const Term_ *> init_lemmas;
    std::vector<const Term_ *> trans_lemmas;
    // Counters over the whole run.
    unsigned long num_refinements = 0;
    unsigned long num_lemmas_added = 0;

private:
    bool do_refine(unsigned long k);
    bool check_unsat(unsigned long k);
    void collect_simp_bounds();
    void collect_bool_assignment();
    void get_atoms(const Term_ *f, std::vector<const Term_ *> &atoms);
    void add_starting_lemma(unsigned long k);
    void extract_init_trans_lemmas(unsigned long k);
    void update_lin_model();
    void build_cex_trace(unsigned long k, bool main);
    void add_to_cex(const std::vector<const Term_ *> &terms, Cube &state, unsigned long i, bool main);
    const Term_ *cube2term(const Cube &c, int step);
    const Term_ *create_assumption_label(size_t j);
    bool vars_test(const Term_ *t, bool next_test);

    NraRefiner nra_refiner;
    NtaRefiner nta_refiner;
    hsh::HashMap<const Term_ *, bool> cur_cache;
    hsh::HashMap<const Term_ *, bool> input_cache;
    Witness cex_trace;
    std::vector<const Term_ *> init_lemmas_in_model_order, trans_lemmas_in_model_order;
    hsh::HashSet<const Term_ *> init_lemmas_in_model;
    hsh::HashSet<const Term_ *> trans_lemmas_in_model;
    hsh::HashSet<const Term_ *> asserted_lemmas;
    std::vector<const Term_ *> lemma_labels;
    std::vector<const Term_ *> lemmas;
    bool undecided_ = false;
    std::vector<bool> marks_;
    // The arithmetic equalities met so far, and the linear forms of those
    // between two variables.
    hsh::HashSet<const Term_ *> linear_equalities_seen;
    std::vector<LinearForm> bound_links;
};

} // namespace trux::ic3
